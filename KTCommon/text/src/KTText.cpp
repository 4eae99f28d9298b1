// The entry layout's text object: construction, preparing an entry
// (InitText, InitFullText), the example start line, the list type, building
// the text from the start position (Build), the title head, and the
// operations that forward to the control-code tests (KTCtrlCode.h).
//
// Build first settles the kind of unit the start line belongs to (main text,
// an example or idiom block, an explanation) from the domains open at that
// line, then appends tag lines walked with that kind until one screen line
// more than the window shows exists. A line joined to its predecessor
// (LNKPREV_LN) is always laid out with it, even past the window's end.
#include "KTCommon/KTText.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTIdiomSearch.h"
#include "KTCommon/KTPhases.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "TextShared.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

using kttext::kNoLine;

// Tested against m_Entry.dwFlags in InitText, InitTagListType and Build, and in each place the
// test is skipped when the text type is 8; kEntryExample is tested the same way.
constexpr DWORD kEntryIdiomText = 0x200000; // the entry is shown as idiom text
constexpr DWORD kEntryExample = 0x2000;     // the entry was reached as an example

/// The text object each text window shows a file in, for walks in idiom text: a walk knows
/// only its file number, and crosses idiom entries through the idiom search of the text object
/// of the window that is current while it runs. A text object enters itself when it prepares
/// an entry (in the window current then) and leaves when it is deleted.
class CTextCrossing : public IKTIdiomTextCrossing {
public:
    // Every key already mapped to this text is erased before the new key is set, so one text
    // object sits under at most one (project, file, window) key. A second text entering the same
    // key replaces the first one in the map.
    void Enter(CKTCommText* text, CKTProject* project, WORD fileNo, WORD window) {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Texts.begin(); it != m_Texts.end();)
            it = it->second == text ? m_Texts.erase(it) : std::next(it);
        m_Texts[{project, fileNo, window}] = text;
    }
    // Erases every key mapped to this text. The destructor calls it, so after deletion a lookup
    // finds nothing for the object.
    void Leave(const CKTCommText* text) {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (auto it = m_Texts.begin(); it != m_Texts.end();)
            it = it->second == text ? m_Texts.erase(it) : std::next(it);
    }
    // Returns null when no text object is entered for this project, file and the project's current
    // text type.
    CKTSearch* IdiomSearch(CKTProject* project, WORD fileNo) override {
        CKTCommText* text = Current(project, fileNo);
        return text ? text->GetIdiomSearch() : nullptr;
    }
    // Gives 0 when no text object is entered or it has no idiom search.
    DWORD IdiomRecordCount(CKTProject* project, WORD fileNo) override {
        CKTCommText* text = Current(project, fileNo);
        return text && text->GetIdiomSearch() ? text->GetIdiomSearch()->GetCount() : 0;
    }
    // Does nothing when no text object is entered for the project and file.
    void SetIdiomEntry(CKTProject* project, WORD fileNo, DWORD entry) override {
        if (CKTCommText* text = Current(project, fileNo))
            text->SetIdiomEntry(entry);
    }

private:
    // The window part of the key is the project's GetTextType(), or 0 without a project. It
    // matches the value InitCommon passes to Enter. The project is asked before the lock is taken,
    // and the lock covers only the lookup.
    CKTCommText* Current(CKTProject* project, WORD fileNo) {
        const WORD window = project ? project->GetTextType() : 0;
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto it = m_Texts.find({project, fileNo, window});
        return it == m_Texts.end() ? nullptr : it->second;
    }
    std::mutex m_Lock;
    // Keyed by project, file number and window. A key may hold a null project, since InitCommon
    // enters itself even without one.
    std::map<std::tuple<CKTProject*, WORD, WORD>, CKTCommText*> m_Texts;
};

/// Never deleted: text objects may outlive the end of static destruction order.
CTextCrossing& TextCrossing() {
    // Created on first use. Initialisation of a function-local static is done once, even when
    // several threads make the first call together.
    static CTextCrossing* crossing = new CTextCrossing;
    return *crossing;
}

} // namespace

// Maps font sizes 0 to 5 to a line height in the table, so size 2 gives 28. Any size of 6 or more
// gives 0.
WORD KTTextLineHeight(DWORD size) {
    static const WORD kHeights[6] = {13, 17, 28, 37, 57, 111};
    return size < 6 ? kHeights[size] : 0;
}

// The decoder and font display fall back to the project's own only when null is passed and a
// project exists. The node manager and idiom search are always created here and deleted in the
// destructor.
CKTCommText::CKTCommText(CKTProject* project, CKTDecodeDict* decoder, CFontDisplay* font)
    : m_pProject(project), m_pFontDisplay(font), m_pDecodeDict(decoder) {
    m_pNodeMng = new CKTNodeMng();
    m_pIdiomSearch = new CKTIdiomSearch(project);
    if (project && !m_pDecodeDict)
        m_pDecodeDict = project->GetDecodeDict();
    if (project && !m_pFontDisplay)
        m_pFontDisplay = project->GetFontDisplay();
}

// Delegates with the default project object; the decoder and font display take their declared
// defaults.
CKTCommText::CKTCommText() : CKTCommText(CKTProject::GetDefaultObject()) {}

// Leaves the crossing before its parts are freed, so the map no longer points at this object while
// they go.
CKTCommText::~CKTCommText() {
    TextCrossing().Leave(this);
    delete m_pNodeMng;
    m_pNodeMng = nullptr;
    delete m_pIdiomSearch;
}

// ---------------------------------------------------------------------------
// Measuring

DWORD CKTCommText::BodyFontStyle() const {
    return m_dwBodyFontSize;
}

int CKTCommText::IsUnicodeFile() {
    // Gives 0 without a project or its file cache application; otherwise the project decides from
    // the current file number.
    return m_pProject && m_pProject->GetFileCacheApp() ? m_pProject->IsUnicodeFileNo(m_wFileNo) : 0;
}

// Gives width 0 without a font display. A negative width becomes 0 and any width above 0xFFFF
// becomes 0xFFFF, so the WORD never wraps.
WORD CKTCommText::GetFontWidth(WORD code, DWORD style) {
    int w = 0, h = 0;
    if (m_pFontDisplay)
        m_pFontDisplay->GetFontInfo(m_wFileNo, code, style, &w, &h);
    return static_cast<WORD>(std::clamp(w, 0, 0xFFFF));
}

WORD CKTCommText::GetSpaceFontWidth(DWORD style) {
    const int w = m_pFontDisplay ? m_pFontDisplay->GetSpaceFontWidthUI(style) : 0;
    // A zero space width would stop no padding loop; one pixel does.
    return static_cast<WORD>(std::clamp(w, 1, 0xFFFF));
}

// Without a font display, the static style processing is used, and it does not take the file
// number.
int CKTCommText::ProcessFontStyleBoth(WORD code, DWORD* style) {
    if (m_pFontDisplay)
        return m_pFontDisplay->ProcessFontStyleBoth(m_wFileNo, code, style);
    return CFontDisplay::ProcessFontStyle(code, style);
}

// Gives 0 when no split-word object was found for the dictionary.
DWORD CKTCommText::GetCharType(WORD code) {
    return m_pSplitWord ? m_pSplitWord->GetCharType(code, m_wFileNo) : 0;
}

// The tag rule takes precedence over the decoder. With neither, kNoLine is returned, which every
// caller here treats as "no such line".
WORD CKTCommText::GetTagCode(DWORD entry, WORD line) {
    if (m_pTagRule)
        return m_pTagRule->Tag_GetTagCode(entry, line);
    return m_pDecodeDict ? m_pDecodeDict->GetTagCode(m_wFileNo, entry, line) : kNoLine;
}

// Only records the requested size. A font size above 5 is stored as 5, so a request of 9 becomes
// 5.
void CKTCommText::RequestTextGeometry(WORD width, WORD height, DWORD fontSize) {
    m_nReqFont = static_cast<int>(std::min<DWORD>(fontSize, 5));
    m_wReqWidth = width;
    m_wReqHeight = height;
}

// Applies the size at once and also records it as requested. The line count counts a partly
// visible last line only when a glyph fits in it. With line height 17, glyph height 14 and height
// 100, it gives (17 − 14 + 100) / 17 = 6. A line height of 0 gives 0 lines instead of a division
// by zero.
void CKTCommText::SetTextGeometry(WORD width, WORD height, DWORD fontSize) {
    RequestTextGeometry(width, height, fontSize);
    fontSize = std::min<DWORD>(fontSize, 5);
    m_dwBodyFontSize = m_dwTitleFontSize = fontSize;
    m_StartPos.dwFontSize = fontSize;
    m_wWidth = width;
    m_wHeight = height;
    m_wLineHeight = GetLineHeight(fontSize);
    const int high = CFontDisplay::GetFontHigh(fontSize);
    const int lines = m_wLineHeight ? (m_wLineHeight - high + m_wHeight) / m_wLineHeight : 0;
    m_wScreenLines = static_cast<WORD>(std::clamp(lines, 0, KT_MAX_SCREEN_LINES - 1));
}

// ---------------------------------------------------------------------------
// Preparing an entry

int CKTCommText::InitCommon(tagEntryInfo* entry) {
    // The entry must not be null; both callers return early on null. The file number comes from
    // the dictionary ID, or 0 without a project.
    m_Entry = *entry;
    m_wDictID = entry->wDictID;
    m_wFileNo = m_pProject ? m_pProject->FileID2No(m_wDictID) : 0;

    // The canvas size is preferred. Without a canvas, the project's text screen size is used, and
    // without a project the size is 0.
    m_pCanvas = m_pProject ? m_pProject->GetTextCanvas() : nullptr;
    int cw = 0, ch = 0;
    if (m_pCanvas) {
        cw = m_pCanvas->GetCanvasWidth();
        ch = m_pCanvas->GetCanvasHeight();
    } else if (m_pProject) {
        tagRect r{};
        m_pProject->GetTextScreenSize(&r);
        cw = r.width;
        ch = r.height;
    }
    // The text starts one pixel in on each axis. Width and height lose that pixel but stop at 0,
    // so a zero-sized canvas does not wrap to 65535.
    m_wXOrigin = m_wYOrigin = 1;
    m_wWidth = static_cast<WORD>(std::max(cw - m_wXOrigin, 0));
    m_wHeight = static_cast<WORD>(std::max(ch - m_wYOrigin, 0));
    // The font size defaults to 1 without a project and is clamped to 0–5 for both body and title.
    const int size = m_pProject ? m_pProject->GetFontSize() : 1;
    m_dwBodyFontSize = m_dwTitleFontSize = static_cast<DWORD>(std::clamp(size, 0, 5));
    m_wLineHeight = GetLineHeight(m_dwBodyFontSize);
    m_wTitleLines = m_wBodyLines = 0;

    std::memset(m_LineBuf, 0, sizeof m_LineBuf);
    InitCharStack();
    m_bStateFlags = 0;
    m_bNewEntryByte = 0;
    // The tag rule and split word are replaced only when the dictionary returns one. Otherwise the
    // pointers set for an earlier entry stay in place.
    if (m_pProject && m_pProject->GetFileCacheApp()) {
        CKTDictionary* dict = m_pProject->GetDictionaryByDictID(m_wDictID);
        if (dict) {
            m_pDictionary = dict;
            if (CKTTagRuleSet* rule = dict->GetTagRule(m_wDictID, m_pProject->GetTextType()))
                m_pTagRule = rule;
            if (CKTSplitWord* split = dict->GetSplitWord(m_wDictID))
                m_pSplitWord = split;
        }
    }
    // The decoder packs the entry-number width in the high byte and the line-offset width in the
    // low byte. For 0x0302 that is 3 and 2, and the control text gets 5.
    const WORD widths = m_pDecodeDict ? m_pDecodeDict->GetEntryNo_LineOffsetWidth(m_wFileNo) : 0;
    m_bEntryNoWidth = static_cast<BYTE>(widths >> 8);
    m_bLineOffsetWidth = static_cast<BYTE>(widths & 0xFF);
    m_CtrlText.SetTextFile(static_cast<WORD>(m_bEntryNoWidth + m_bLineOffsetWidth), IsUnicodeFile());

    // The start position is rebuilt from the entry. Its kind stays kNoLine until InitText or Build
    // settles it.
    m_StartPos = {};
    m_StartPos.wDictID = m_wDictID;
    m_StartPos.wTopLine = entry->wLineOffset;
    m_StartPos.dwSearchNo = entry->dwSearchNo;
    m_StartPos.dwEntryNo = entry->dwEntryNo;
    m_StartPos.wKind = kNoLine;
    m_StartPos.dwFontSize = m_dwBodyFontSize;
    m_wKind = kNoLine;
    if (m_pSplitWord)
        m_pSplitWord->GetwwOrderInfo(m_wFileNo);
    m_dwFillActive = 0;
    m_wFillMode = m_wFillLeft = m_wFillRight = m_wFillUnit = 0;
    // Text type 9 is handled as type 0 throughout.
    m_bTextType = m_pProject ? m_pProject->GetActivedTextType() : 0;
    if (m_bTextType == 9)
        m_bTextType = 0;
    // Walks in idiom text reach this object's idiom search through its file and window.
    TextCrossing().Enter(this, m_pProject, m_wFileNo, m_pProject ? m_pProject->GetTextType() : 0);
    // Installs the same single crossing object each time an entry is prepared.
    KTSetIdiomTextCrossing(&TextCrossing());
    return 0;
}

void CKTCommText::InitText(tagEntryInfo* entry) {
    // The phase scope covers the whole preparation. A null entry leaves the object unchanged.
    kt::CPhaseScope phase("layout");
    if (!entry)
        return;
    InitCommon(entry);
    // Same screen-line formula as SetTextGeometry, now using the canvas size and font that
    // InitCommon set.
    const int high = CFontDisplay::GetFontHigh(m_dwBodyFontSize);
    const int lines = m_wLineHeight ? (m_wLineHeight - high + m_wHeight) / m_wLineHeight : 0;
    // The screen-line table has 100 entries; one more line than the window shows is built.
    m_wScreenLines = static_cast<WORD>(std::clamp(lines, 0, KT_MAX_SCREEN_LINES - 1));

    // Keeps the start position's kind and m_wKind equal. The domains are looked up only when a tag
    // rule exists, so without one both stay 0.
    auto setDomain = [this](WORD kind) {
        m_StartPos.wKind = kind;
        m_wKind = kind;
        if (m_pTagRule) {
            m_StartPos.wBgnDomain = m_pTagRule->GetBgnDomain(kind);
            m_StartPos.wEndDomain = m_pTagRule->GetEndDomain(kind);
        }
    };
    WORD listType = 0;
    bool idiomText = false;
    // Text type 3 tries kind 32 first. When the rule has no begin domain for it, or there is no
    // rule (the domain stays 0), the kind falls back to 1.
    switch (m_bTextType) {
    case 2:
        setDomain(2);
        break;
    case 3:
        setDomain(32);
        if (m_StartPos.wBgnDomain == 0)
            setDomain(1);
        break;
    // Idiom text uses kind 16 and list type 3. StartIdiomText may then move the start to the first
    // idiom of the entry.
    case 1:
        idiomText = true;
        setDomain(16);
        listType = 3;
        if (m_pProject && m_pProject->GetSDCardNo() == 0x2030 && m_wDictID == 0x8117)
            setDomain(1);
        StartIdiomText();
        break;
    default:
        break;
    }
    // IsQuickViewFullMode reads the m_wKind just set by the switch. Full mode gives list type 1
    // even for idiom text, and otherwise non-idiom text gets 0.
    if (IsQuickViewFullMode())
        listType = 1;
    else if (!idiomText)
        listType = 0;
    m_bQVMode = 0;
    // Entry flags override the list type unless the text type is 8. The idiom-text flag wins over
    // the example flag. An example switches to kind 1024, and its start line moves to where
    // AdjustExampleOffset says the example begins. Quick-view mode is set only when neither flag
    // applies, so it is 0 for flagged entries.
    if (m_bTextType != 8 && (m_Entry.dwFlags & kEntryIdiomText)) {
        listType = 3;
    } else if (m_bTextType != 8 && (m_Entry.dwFlags & kEntryExample)) {
        listType = 2;
        setDomain(1024);
        m_Entry.wLineOffset = AdjustExampleOffset(&m_Entry);
        m_StartPos.wTopLine = m_Entry.wLineOffset;
    } else {
        m_bQVMode = IsQuickViewFullMode();
    }
    // The rule receives the list type and quick-view mode before InitTagRule runs.
    if (m_pTagRule) {
        m_pTagRule->SetActTagListType(listType);
        m_pTagRule->SetQVMode(m_bQVMode);
        m_pTagRule->InitTagRule();
    }
    // Reference, narrowing, pending change-line and continued-table state is cleared for each
    // entry.
    m_bReferType = m_bLayoutReferType = 0;
    m_bNarrowed = m_bPendingChgLine = 0;
    m_wContTable = m_wContTableIndent = 0;
}

// Does nothing without an idiom search; then the start position is left as InitText set it.
void CKTCommText::StartIdiomText() {
    if (!m_pIdiomSearch)
        return;
    // The idioms of the shown entry: phrases at lines of the entry, or (idiom type 1) entries
    // of their own. The text starts at the first of them.
    const bool ownEntries = m_pDictionary && m_pDictionary->GetIdiomType() == 1;
    tagIdiomSearchInfo request{};
    request.Entry = m_Entry;
    request.bMode = ownEntries ? 5 : 1;
    m_pIdiomSearch->InitSearch(&request);
    m_pIdiomSearch->StartSearch();
    // The position GetNextRecord starts from is the shown entry with its entry number (own
    // entries) or its line offset (phrases) set to all ones.
    tagEntryInfo from = m_Entry;
    if (ownEntries)
        from.dwEntryNo = 0xFFFFFFFF;
    else
        from.wLineOffset = 0xFFFF;
    tagEntryInfo first{};
    // Anything but exactly one record leaves m_Entry and the start position untouched.
    if (m_pIdiomSearch->GetNextRecord(&first, &from, 1) != 1)
        return; // no idioms: the entry is shown from its own line
    // A phrase entry's number comes in the record's search number; the record keeps the
    // entry number of the entry whose phrases were asked for.
    if (ownEntries)
        first.dwEntryNo = first.dwSearchNo;
    // m_Entry now holds the first idiom, so IsExistIdiom later hands this record out.
    m_Entry = first;
    m_StartPos.wTopLine = first.wLineOffset;
    m_StartPos.dwEntryNo = first.dwEntryNo;
}

void CKTCommText::InitFullText(tagEntryInfo* entry) {
    if (!entry)
        return;
    tagEntryInfo copy = *entry;
    copy.wLineOffset = 0;
    InitCommon(&copy);
    // The screen-line count comes from the project's text line count, capped at
    // KT_MAX_SCREEN_LINES − 1, not from the canvas height. It is 0 without a project.
    m_wScreenLines = m_pProject ? std::min<WORD>(m_pProject->GetTextLines(), KT_MAX_SCREEN_LINES - 1)
                                : 0;
    m_bQVMode = IsQuickViewFullMode();
    if (m_pTagRule) {
        // The list type is the quick-view mode itself, so it is 1 in full mode and 0 otherwise.
        m_pTagRule->SetActTagListType(m_bQVMode);
        m_pTagRule->SetQVMode(m_bQVMode);
        m_pTagRule->InitTagRule();
    }
    m_bReferType = m_bLayoutReferType = 0;
    m_bNarrowed = m_bPendingChgLine = 0;
    m_wContTable = m_wContTableIndent = 0;
}

void CKTCommText::InitTagListType(DWORD entryFlags) {
    // Applies the same list-type order as InitText without changing the kind. For example, text
    // type 1 with the example flag gives 2, because the flag is tested last. Without a tag rule it
    // does nothing.
    if (!m_pTagRule)
        return;
    WORD type = 0;
    if (m_bTextType == 1)
        type = 3;
    if (IsQuickViewFullMode())
        type = 1;
    if (m_bTextType != 8) {
        if (entryFlags & kEntryIdiomText)
            type = 3;
        else if (entryFlags & kEntryExample)
            type = 2;
    }
    m_pTagRule->SetActTagListType(type);
}

WORD CKTCommText::AdjustExampleOffset(tagEntryInfo* entry) {
    // Returns the line an example's display starts at; without a tag rule, the entry's own line
    // offset.
    const WORD n = entry->wLineOffset;
    CKTTagRuleSet* rule = m_pTagRule;
    if (!rule)
        return n;
    const DWORD e = entry->dwEntryNo;
    if (m_pDictionary && m_pDictionary->GetDisplayAllTextInExam()) {
        if (!rule->ISDOMAIN(GetTagCode(e, 0)))
            return 0;
        for (WORD l = 1; l != kNoLine; ++l) {
            const WORD tag = GetTagCode(e, l);
            if (tag == kNoLine)
                return l;
            if (!rule->ISDOMAIN(tag))
                return l;
        }
        return 0;
    }
    const bool unitFiles = m_pProject && m_pProject->GetFileCacheApp();
    // A card read from all cards keeps its offset unchanged.
    if (unitFiles && m_pProject->IsCardFileNo(m_wFileNo) && m_pProject->ReadDataFromAllCards())
        return n; // a card read from the card catalogue
    if (unitFiles && m_pProject->IsUserCustomFileNo(m_wFileNo)) {
        if (n == 0)
            return 0;
        for (int l = n - 1; l >= 0; --l) {
            const WORD tag = GetTagCode(e, static_cast<WORD>(l));
            if (rule->ISDOMAIN(tag) || (rule->ND_LN(tag) && rule->TAG_GET_ATTR(tag, 0x40000000)))
                return static_cast<WORD>(l + 1);
        }
        return 0;
    }
    // Offsets 0 and kNoLine are kept as they are.
    if (n == 0 || n == kNoLine)
        return n;
    for (int l = n - 1; l >= 0; --l) {
        const WORD tag = GetTagCode(e, static_cast<WORD>(l));
        if (l == 0)
            return 1;
        if (rule->ISDOMAIN(tag) || rule->TITLE_LN(tag) || rule->XML_LN(tag))
            return static_cast<WORD>(l + 1);
    }
    return n;
}

BYTE CKTCommText::IsExistIdiom(tagEntryInfo* out) {
    // The copy may be the first idiom StartIdiomText chose, not the entry passed in.
    if (out)
        *out = m_Entry;
    return m_StartPos.bIdiomExist;
}

// ---------------------------------------------------------------------------
// Building

WORD CKTCommText::BlockTitleLine(WORD kind, DWORD entry, WORD line) {
    // Returns the title line for the block, or kNoLine when none is found. The tag rule must be
    // set; Build checks it before calling.
    CKTTagRuleSet* rule = m_pTagRule;
    // Example blocks walk back with the block's own kind. The domain stack is saved and restored
    // around the walk, so Build's stack is unchanged. The walk stops when it ends, leaves the
    // entry, or takes 65534 steps.
    if (kind == 2) {
        // The nearest title line the block's own walk reaches going back.
        TDomainStack saved{};
        rule->PushStack(&saved);
        WORD found = kNoLine, flag = 0;
        // The walk writes into its own buffer, so m_LineBuf, where Build keeps the attribute line,
        // is left alone.
        std::vector<WORD> out(KT_NODE_CODES, 0);
        for (WORD guard = 0; ++guard != 0xFFFF;) {
            const DWORD e0 = entry;
            const WORD tag = rule->GetPrevTagLine(kind, &entry, &line, &flag, out.data());
            if (tag == kNoLine || entry != e0)
                break;
            if (rule->TITLE_LN(tag)) {
                found = line;
                break;
            }
        }
        rule->PopStack(&saved);
        return found;
    }
    // An explanation: the lines before it back to the nearest domain line or the entry start.
    for (int l = line - 1; l >= 0; --l) {
        const WORD tag = GetTagCode(entry, static_cast<WORD>(l));
        if (tag == kNoLine || rule->ISDOMAIN(tag))
            break;
        if (rule->TITLE_LN(tag))
            return static_cast<WORD>(l);
    }
    return kNoLine;
}

int CKTCommText::Build() {
    // Returns 0 on success and −1 in these cases: there is no tag rule, the start line is missing,
    // no line is left after skipping, or an append fails. On a failed append the node list is
    // cleared again.
    kt::CPhaseScope phase("layout");
    // A text measures the same few dozen glyphs over and over.
    const CGlyphRun run;
    CKTNodeMng* mng = m_pNodeMng;
    // The node list and failure flag are reset first. m_nNodeFailed is tested after every Append.
    mng->InitTextNode();
    m_nNodeFailed = 0;
    CKTTagRuleSet* rule = m_pTagRule;
    if (!rule)
        return -1;
    rule->SetEffectDom(m_StartPos.wBgnDomain, m_StartPos.wEndDomain);
    DWORD entry = m_StartPos.dwEntryNo;
    WORD line = m_StartPos.wTopLine;
    WORD attrSeen = 0;
    WORD atTop = (line == 0 || m_StartPos.wBgnDomain != 0) ? 1 : 0;
    WORD tag = GetTagCode(entry, line);
    if (tag == kNoLine)
        return -1;
    WORD kind = m_StartPos.wKind;
    WORD flag = 0;
    // Both walks move entry and line in place, share the flag, and write line codes into
    // m_LineBuf.
    auto next = [&](WORD k) { return rule->GetNextTagLine(k, &entry, &line, &flag, m_LineBuf); };
    auto prev = [&](WORD k) { return rule->GetPrevTagLine(k, &entry, &line, &flag, m_LineBuf); };
    // A line that is not a change line continues the screen line of the lines before it: the
    // text starts at the nearest change line before it (at the line itself when none is).
    auto startAtChangeLine = [&](WORD k) {
        if (tag == kNoLine || rule->CHG_LN(tag))
            return;
        const DWORD e0 = entry;
        const WORD l0 = line;
        // The stack is built for the start line before walking back and again at the final
        // position, so it matches whichever line the text starts at. When no change line is found,
        // the original line is restored.
        rule->BuildDomainStack(entry, line);
        WORD t = kNoLine;
        for (WORD guard = 0; (t = prev(k)) != kNoLine && !rule->CHG_LN(t);) {
            if (++guard == 0xFFFF)
                break; // a walk that never reaches a change line
        }
        if (t == kNoLine) {
            entry = e0;
            line = l0;
        } else {
            tag = t;
            // The text now begins at a new line, so no scroll offset within it applies.
            m_StartPos.wScrOffset = 0;
        }
        rule->BuildDomainStack(entry, line);
    };
    // Kind, start domains and the rule's effective domains change together. setDomain in InitText,
    // by contrast, changes only the first two.
    auto setKind = [&](WORD k) {
        kind = k;
        m_StartPos.wBgnDomain = rule->GetBgnDomain(k);
        m_StartPos.wEndDomain = rule->GetEndDomain(k);
        rule->SetEffectDom(m_StartPos.wBgnDomain, m_StartPos.wEndDomain);
    };

    if (m_StartPos.wBgnDomain != 0) {
        // Block text: the unit is the block the start line lies in.
        const WORD d = rule->ISDOMAIN(tag);
        // A start line that itself opens a domain (bit 0x100) with the begin domain's attribute
        // starts the unit. The stack then holds only that domain, and the text starts at the next
        // line.
        if ((d & 0x100) && rule->DomainAttr(d) == rule->DomainAttr(m_StartPos.wBgnDomain)) {
            rule->EmptyStack();
            rule->PushDomain(d);
            m_StartPos.wBgnDomain = d;
            tag = next(kind);
        } else {
            // Otherwise the stack is rebuilt up to the start line. The branch below pops down to
            // the innermost domain with the begin domain's attribute, and finding none makes the
            // begin domain 0.
            rule->BuildDomainStack(entry, line);
            if (m_pProject && m_pProject->GetSDCardNo() == 0x2030 && m_bTextType == 3) {
                // That card's explanation pop-up shows the idiom or body unit the line lies
                // in.
                if (rule->DomainIsEmpty()) {
                    m_StartPos.wBgnDomain = 0;
                } else {
                    const WORD a = rule->DomainAttr(rule->CurrDomain());
                    if (a == 1 || a == 16)
                        setKind(a);
                }
            } else {
                while (!rule->DomainIsEmpty() && rule->DomainAttr(rule->CurrDomain()) !=
                                                     rule->DomainAttr(m_StartPos.wBgnDomain))
                    rule->PopDomain();
                m_StartPos.wBgnDomain = rule->DomainIsEmpty() ? 0 : rule->CurrDomain();
            }
        }
        // The begin domain is pushed on top. Lines for which ND_LN holds are then skipped, for at
        // most 65534 steps.
        rule->PushDomain(m_StartPos.wBgnDomain);
        for (WORD guard = 0; tag != kNoLine && rule->ND_LN(tag) && ++guard != 0xFFFF;)
            tag = next(kind);
    } else {
        // Plain text: the domains open at the start line decide the kind.
        rule->EmptyStack();
        for (WORD l = 0; l < line; ++l) {
            const WORD t = GetTagCode(entry, l);
            if (t == kNoLine)
                break;
            const WORD d = rule->ISDOMAIN(t);
            if (d & 0x100)
                rule->PushDomain(d);
            else if (d)
                rule->PopDomain();
            if (rule->ATTR_LN(t)) {
                attrSeen = 1;
                m_LineBuf[0] = l;
            }
        }
        const WORD d = rule->ISDOMAIN(tag);
        // The kind counts as main text while it is unsettled (kNoLine) or 0x200.
        const bool mainText = kind == kNoLine || kind == 0x200;
        // The start line is itself a domain line. An opening line pushes its domain and its
        // attribute chooses the kind. A closing line pops, and the enclosing domain's attribute
        // becomes the walk kind.
        if (d) {
            WORD walk = kind;
            if (d & 0x100) {
                rule->PushDomain(d);
                const WORD a = rule->DomainAttr(d);
                if (mainText) {
                    // Attribute 16 turns quick view off and the list type to 0. Attribute 2 gives
                    // kind 2 when the kind was 0x200 and 1024 otherwise.
                    if (a == 16) {
                        m_bQVMode = 0;
                        rule->SetActTagListType(0);
                        setKind(16);
                    } else if (a == 2) {
                        m_bQVMode = 0;
                        setKind(kind == 0x200 ? 2 : 1024);
                    } else if (a == 32) {
                        setKind(32);
                    } else {
                        kind = a;
                    }
                } else {
                    kind = a;
                    if (a == 2 || a == 16 || a == 32)
                        setKind(a);
                    // Outside main text, a kind with none of bits 0x01, 0x04 and 0x08 counts as
                    // the top. For example, kind 2 or 16 does, and kind 1 does not.
                    if ((kind & 0x0D) == 0)
                        atTop = 1;
                }
                walk = kind;
            } else {
                rule->PopDomain();
                walk = rule->DomainAttr(rule->CurrDomain());
                if (mainText)
                    kind = walk;
            }
            rule->SetQVMode(m_bQVMode);
            // The unit's text starts at the first line the walk finds past the domain line;
            // a further walk would leave that line out of the text.
            tag = next(walk);
            startAtChangeLine(walk);
        } else if (mainText) {
            // The innermost open domain decides. The match-data bit is tested first: when it is
            // set and the entry is not flagged as idiom text, the kind is 1 whatever the
            // attribute.
            const WORD cur = rule->CurrDomain();
            const WORD a = rule->DomainAttr(cur);
            const bool idiomFlag = m_bTextType != 8 && (m_Entry.dwFlags & kEntryIdiomText);
            const WORD jumpIcon = m_pDictionary ? m_pDictionary->GetJumpToPhraseShowIcon() : 0;
            bool idiomCase = false;
            bool titleOfBlock = false; // an example or explanation block shows its title line
            if ((rule->DomainMatchData(cur) & 1) && !idiomFlag) {
                kind = 1;
            } else if (a == 2 && OpenFullTextMode() && m_pProject && m_pProject->GetFullTextMode()) {
                kind = 1;
            } else if (a == 16) {
                // An idiom domain becomes idiom text only with jump icon 1 or the idiom-text flag;
                // otherwise it is main text.
                if (jumpIcon == 1 || idiomFlag)
                    idiomCase = true;
                else
                    kind = 1;
            } else if (a == 2) {
                m_bQVMode = 0;
                setKind(2);
                titleOfBlock = true;
            } else if (a == 32) {
                setKind(32);
                titleOfBlock = true;
            } else if (a == 0x80) {
                m_bQVMode = 0;
                rule->SetActTagListType(0);
                setKind(0x80);
            } else {
                kind = a;
            }
            if (idiomCase) {
                m_bQVMode = 0;
                rule->SetActTagListType(3);
                setKind(16);
            }
            rule->SetQVMode(m_bQVMode);
            rule->SetEffectDom(m_StartPos.wBgnDomain, m_StartPos.wEndDomain);
            // When an example or explanation block starts below its title line, that title is
            // appended first as a head with style 5. The start kind is recorded before the call.
            if (titleOfBlock && !rule->TITLE_LN(tag)) {
                const WORD titleLine = BlockTitleLine(kind, entry, line);
                if (titleLine != kNoLine) {
                    m_StartPos.wKind = kind;
                    WORD titleLines = 0;
                    AppendTitleHead(GetTagCode(entry, titleLine), entry, titleLine, &titleLines, 5);
                }
            }
            if (rule->ATTR_LN(tag)) {
                attrSeen = 1;
                m_LineBuf[0] = line;
            }
            // Leading lines for which ND_LN holds are skipped before the change-line search.
            for (WORD guard = 0; tag != kNoLine && rule->ND_LN(tag) && ++guard != 0xFFFF;)
                tag = next(kind);
            startAtChangeLine(kind);
        } else {
            for (WORD guard = 0; tag != kNoLine && rule->ND_LN(tag) && ++guard != 0xFFFF;)
                tag = next(kind);
        }
    }
    // Skipping ran out of lines, so there is nothing to lay out.
    if (tag == kNoLine)
        return -1;
    // The settled start is written back, so later builds begin from the same kind and line.
    m_StartPos.wKind = kind;
    m_wKind = kind;
    m_StartPos.wTopLine = line;
    m_StartPos.dwEntryNo = entry;
    if (m_pProject)
        m_pProject->SetFullTextFlag(OpenFullTextMode());

    WORD lines = 0;
    const WORD jumpIcon = m_pDictionary ? m_pDictionary->GetJumpToPhraseShowIcon() : 0;
    // A title head with style 5 comes first for examples (kind 1024), idiom text with jump icon 1,
    // idiom text type 1, and entries flagged as idiom text.
    if (kind == 1024 || (kind == 16 && jumpIcon == 1) || m_bTextType == 1 ||
        (m_bTextType != 8 && (m_Entry.dwFlags & kEntryIdiomText)))
        AppendTitleHead(tag, entry, 0, &lines, 5);

    // Screen-line ends are counted from the head up to the tail; nodes before the tail keep
    // their flags, so each pass counts only from where the last one stopped.
    int ends = 0;
    tagTextDataNode* counted = nullptr;
    for (;;) {
        // Stops once the lines pass m_wScreenLines, so with 6 screen lines it stops at 7. A line
        // linked to its predecessor is appended even then.
        if (lines > m_wScreenLines && !rule->LNKPREV_LN(tag))
            break;
        WORD style = 0;
        // Title lines get style 5 in kinds with bit 0x02 or 0x20 until the first title node
        // exists; in text type 3 every title line gets it.
        if (rule->TITLE_LN(tag) &&
            (((kind & 0x22) && !mng->m_pTitleFirst) || m_bTextType == 3))
            style = 5;
        if (rule->TBL_LN(tag))
            style |= TD_APP_TABLE;
        if (Append(tag, entry, line, &lines, style) < 0 || m_nNodeFailed) {
            mng->InitTextNode();
            return -1;
        }
        const DWORD e0 = entry;
        const WORD l0 = line;
        tag = next(kind);
        // When the walk ends or stays on the same line, the tail is marked as screen end and
        // bottom. Stopping on the line count leaves the tail unmarked.
        if (tag == kNoLine || (entry == e0 && line == l0)) {
            if (mng->m_pTail)
                mng->m_pTail->wLinkFlag |= TD_LNK_SCR_END | TD_LNK_BOTTOM;
            break;
        }
        ends += CountScrEnds(counted ? counted : mng->m_pHead, mng->m_pTail);
        counted = mng->m_pTail;
        // The count is capped at 0xFFFF so the WORD does not wrap.
        lines = static_cast<WORD>(std::min(ends, 0xFFFF));
    }
    UpdataScreenInfo(atTop, attrSeen);
    // Nothing from the start line on made a screen line (full text drops a last line that
    // holds only an example reference): the window shows the end of the unit instead of
    // nothing, with the text above it reachable.
    if (!mng->m_pHead && !atTop) {
        // Text is inserted before the start and the window filled to the end. Any failure clears
        // the node list.
        if (InsertBefore(false) < 0 || m_nNodeFailed || FillWindowToTheEnd() < 0) {
            mng->InitTextNode();
            return -1;
        }
    }
    return 0;
}


// ---------------------------------------------------------------------------
// Full-text modes and forwards to the control-code tests

BYTE CKTCommText::IsQuickViewFullMode() {
    // Gives 1 only with a project, a dictionary and the user setting, and with full text mode both
    // on and supported. Then every kind but 2, 1024, 16 and 32 gives 1, kNoLine included. Kind 32
    // gives 1 only in text type 0, so kind 32 in text type 3 gives 0.
    if (!m_pProject || !m_pDictionary || !m_pProject->GetUserSetting())
        return 0;
    if (!m_pProject->GetFullTextMode() || !m_pDictionary->SupportFullTextMode())
        return 0;
    const WORD k = m_wKind;
    if (k != 2 && k != 1024 && k != 16 && k != 32)
        return 1;
    return k == 32 && m_bTextType == 0 ? 1 : 0;
}

// For text types other than 0, the answer is the project's flag as Build last set it. In type 0,
// kinds 2 and 32 need the user setting and full text mode, kinds 1024 and 16 give 0, and other
// kinds give 1.
BYTE CKTCommText::OpenFullTextMode() {
    if (!m_pProject || !m_pDictionary)
        return 0;
    if (m_bTextType != 0)
        return m_pProject->GetFullTextFlag() ? 1 : 0;
    if (!m_pDictionary->SupportFullTextMode())
        return 0;
    const WORD k = m_wKind;
    if (k == 2 || k == 32)
        return m_pProject->GetUserSetting() && m_pProject->GetFullTextMode() ? 1 : 0;
    if (k == 1024 || k == 16)
        return 0;
    return 1;
}

int CKTCommText::IsTrueNullChangeLine(WORD tag, WORD* text, DWORD entry, WORD line) {
    // Gives 0 without a tag rule.
    return m_pTagRule ? m_CtrlText.IsTrueNullChangeLine(tag, text, entry, line, m_pTagRule) : 0;
}
int CKTCommText::IsQuickViewIgnoreLine(WORD tag) {
    // These static forwards receive the tag rule pointer as it is, which may be null.
    return CKTCtrlCodeText::IsQuickViewIgnoreLine(m_pTagRule, tag);
}
int CKTCommText::IsUserQuickViewIgnoreLine(WORD tag) {
    return CKTCtrlCodeText::IsUserQuickViewIgnoreLine(m_pTagRule, tag);
}
void CKTCommText::InitCharStack() {
    // Clears both the control text's stack and the copy kept in this object.
    m_CtrlText.InitCharStack();
    std::memset(m_CharStack, 0, sizeof m_CharStack);
    m_wCharStackDeep = 0;
}
int CKTCommText::IsAllIgnoreLine(WORD tag) {
    return CKTCtrlCodeText::IsAllIgnoreLine(m_pTagRule, tag);
}
int CKTCommText::IsAllCantFilterLine(WORD tag) {
    return CKTCtrlCodeText::IsAllCantFilterLine(m_pTagRule, tag);
}
void CKTCommText::UC_FilterExamKey(WORD* text) {
    CKTCtrlCodeText::UC_FilterExamKey(text);
}
void CKTCommText::FilterExamKey(WORD* text) {
    CKTCtrlCodeText::FilterExamKey(text);
}
int CKTCommText::IsFilterCharBgn(WORD code, const tagFilterPair* pairs) {
    return CKTCtrlCodeText::IsFilterCharBgn(code, pairs);
}
int CKTCommText::IsFilterCharEnd(WORD code, const tagFilterPair* pairs) {
    return CKTCtrlCodeText::IsFilterCharEnd(code, pairs);
}
int CKTCommText::IsEmptyCode(WORD code) {
    return CKTCtrlCodeText::IsEmptyCode(code);
}
int CKTCommText::IsUC_EmptyCode(WORD code) {
    return CKTCtrlCodeText::IsUC_EmptyCode(code);
}
int CKTCommText::PushCharStack(WORD code) {
    // After each push or pop, the copy and its depth are refreshed from the control text, so the
    // two stay in step. The copy takes sizeof m_CharStack bytes from CharStack().
    const int r = m_CtrlText.PushCharStack(code);
    m_wCharStackDeep = static_cast<WORD>(m_CtrlText.GetCharStackDeep());
    std::memcpy(m_CharStack, m_CtrlText.CharStack(), sizeof m_CharStack);
    return r;
}
int CKTCommText::PopCharStack(WORD code) {
    const int r = m_CtrlText.PopCharStack(code);
    m_wCharStackDeep = static_cast<WORD>(m_CtrlText.GetCharStackDeep());
    std::memcpy(m_CharStack, m_CtrlText.CharStack(), sizeof m_CharStack);
    return r;
}
int CKTCommText::IsUC_RefEndCode(WORD code) {
    return CKTCtrlCodeText::IsUC_RefEndCode(code);
}
int CKTCommText::GetCharStackDeep() {
    return m_CtrlText.GetCharStackDeep();
}
int CKTCommText::RemoveParentheses(WORD* text) {
    // Always gives 0, whatever the control text did.
    m_CtrlText.RemoveParentheses(text);
    return 0;
}
int CKTCommText::RemoveLittleBook(WORD* text) {
    m_CtrlText.RemoveLittleBook(text);
    return 0;
}
int CKTCommText::XMPRemoveNotDispCodeByExpand(WORD* text) {
    // Uses code 0xFFFF when there is no dictionary.
    const WORD code = m_pDictionary ? m_pDictionary->GetCodeByExpandHeadWordInExam() : 0xFFFF;
    CKTCtrlCodeText::XMPRemoveNotDispCodeByExpand(text, code);
    return 0;
}
BYTE CKTCommText::ConvDispCodeToNumBoth(WORD code, BYTE unicode) {
    // The control text's result is narrowed to a byte.
    return static_cast<BYTE>(CKTCtrlCodeText::ConvDispCodeToNumBoth(code, unicode));
}
BYTE CKTCommText::ConvDispCodeToNum(WORD code) {
    return static_cast<BYTE>(CKTCtrlCodeText::ConvDispCodeToNum(code));
}
int CKTCommText::IsMatedCtrlCodeEnd(WORD code) {
    return CKTCtrlCodeText::IsMatedCtrlCodeEnd(code);
}
int CKTCommText::UCNoPostChar(WORD* text) {
    return CKTCtrlCodeText::UCNoPostChar(text);
}
int CKTCommText::NoPostChar(WORD* text) {
    return CKTCtrlCodeText::NoPostChar(text);
}
int CKTCommText::QuickViewFilterData(WORD* text, WORD tag, WORD kind, WORD line, DWORD entry) {
    (void)kind;
    // Gives 1 without a tag rule. The hidden-code list is null without a dictionary, and entry is
    // passed before line.
    if (!m_pTagRule)
        return 1;
    const WCHAR* hidden = m_pDictionary ? m_pDictionary->GetNoDispCodeInExheadInFull() : nullptr;
    return m_CtrlText.QuickViewFilterData(text, tag, entry, line, m_pTagRule, IsQuickViewFullMode(),
                                          hidden);
}
WORD CKTCommText::GetNotSupporQuickViewType() {
    return CKTCtrlCodeText::GetNotSupporQuickViewType();
}
