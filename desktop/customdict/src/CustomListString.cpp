// List-string subclasses of the custom dictionaries.
//
// Every builder works in a zeroed 512-code buffer (the decoder writes at most
// 511 codes and the 0), cleans it by the common rule and copies at most
// size - 1 codes and the 0 into the caller's buffer. A record without flag
// 0x40000 (not one line inside an entry) gets the base line where the
// dictionary differs only for such records. Forward walks over the entry's
// lines stop at its end (tag 0xFFFF), so an entry without the line a walk
// looks for cannot send it past the entry.
#include "customdict/CustomListString.h"

#include "KTCommon/CleanList.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "CustomShared.h"

#include <algorithm>
#include <vector>

namespace {

using customdict::kNoLine;

constexpr DWORD kFlagInside = 0x8;
constexpr DWORD kFlagLine = 0x40000;
constexpr DWORD kFlagCleanList = 0x2000000;
constexpr unsigned kRoom = CKTListString::kLineRoom;

/// The rule interface's null answers, for a list string without rules.
CKTTagRuleSet g_NoRules;

DWORD Length(const WORD* s) {
    DWORD n = 0;
    while (s[n])
        ++n;
    return n;
}

/// Copies at most room - 1 codes and the 0; the length written.
DWORD CopyBounded(WORD* dst, const WORD* src, DWORD room) {
    if (room == 0)
        return 0;
    DWORD n = 0;
    for (; n + 1 < room && src[n]; ++n)
        dst[n] = src[n];
    dst[n] = 0;
    return n;
}

/// Empties the caller's buffer; false when there is no buffer, no room or no record.
bool Start(const tagEntryInfo* record, WORD* out, unsigned size) {
    if (!out || size == 0)
        return false;
    out[0] = 0;
    return record != nullptr;
}

} // namespace

// ---- Shared helpers -------------------------------------------------------------------------

unsigned short CCustomListStringBase::TagAt(unsigned long entryNo, unsigned short line) {
    // The rule object reads the same tag codes from the same file (its slot, so a rule
    // object over lines of its own answers here too).
    if (line == kNoLine)
        return kNoLine;
    if (m_pTagRule)
        return m_pTagRule->Tag_GetTagCode(static_cast<DWORD>(entryNo), line);
    if (!m_pDecodeDict)
        return kNoLine;
    return m_pDecodeDict->GetTagCode(m_FileNo, static_cast<DWORD>(entryNo), line);
}

unsigned short CCustomListStringBase::DecodeAt(unsigned long entryNo, unsigned short line,
                                               unsigned short* out) {
    out[0] = 0;
    if (!m_pDecodeDict || line == kNoLine)
        return kNoLine;
    const WORD tag = m_pDecodeDict->GetAbsLine(m_FileNo, static_cast<DWORD>(entryNo), line, out);
    out[kRoom - 1] = 0;
    return tag;
}

CKTTagRuleSet* CCustomListStringBase::Rules() {
    return m_pTagRule ? m_pTagRule : &g_NoRules;
}

bool CCustomListStringBase::StartLineRecord(const tagEntryInfo* record, unsigned short* out,
                                            unsigned int size, unsigned short* length) {
    *length = 0;
    if (record && !(record->dwFlags & kFlagLine)) {
        *length = CKTListString::GetNormalListStr(record, out, size);
        return false;
    }
    return Start(record, out, size);
}

unsigned short CCustomListStringBase::Finish(unsigned short* work, unsigned short* out,
                                             unsigned int size) {
    work[kRoom - 1] = 0;
    CleanStringByCommonRule(work);
    return static_cast<unsigned short>(CopyBounded(out, work, size));
}

unsigned short CCustomListStringBase::WalkToListLine(const tagEntryInfo* record,
                                                     unsigned short* lastTag) {
    CKTTagRuleSet* rule = Rules();
    const DWORD entry = record->dwEntryNo;
    WORD l = record->wLineOffset;
    WORD t = TagAt(entry, l);
    if (t == kNoLine || (rule->TAG_GET_ATTR(t, 0x42) == 0 && rule->ISDOMAIN(t) == 0)) {
        *lastTag = t;
        // A list line shown for a record on it is the line above, unless it is a title.
        if (t != kNoLine && rule->LST_LN(t) && !rule->TITLE_LN(t) && l > 0)
            return static_cast<WORD>(l - 1);
        return l;
    }
    // From a title, not-displayed or domain line down to the list (or XML) line; the walk
    // ends with the entry's lines and then shows the record's own line.
    while (l < kNoLine - 1) {
        t = TagAt(entry, ++l);
        if (t == kNoLine)
            break;
        if (rule->LST_LN(t) || rule->XML_LN(t)) {
            *lastTag = t;
            return l;
        }
    }
    *lastTag = kNoLine;
    return record->wLineOffset;
}

// ---- 385 -------------------------------------------------------------------------------------

CCustomListString385::~CCustomListString385() = default;

unsigned short CCustomListString385::GetNormalListStr(const tagEntryInfo* record,
                                                      unsigned short* out, unsigned int size) {
    unsigned short length = 0;
    if (!StartLineRecord(record, out, size, &length))
        return length;
    WORD last = 0;
    const WORD show = WalkToListLine(record, &last);
    WORD work[kRoom] = {};
    DecodeAt(record->dwEntryNo, show, work);
    return Finish(work, out, size);
}

// ---- 410 -------------------------------------------------------------------------------------

CCustomListString410::~CCustomListString410() = default;

unsigned short CCustomListString410::GetTitleHeadStr(const tagEntryInfo* record,
                                                     unsigned short* out, unsigned int size) {
    if (!out || size == 0)
        return 0;
    tagEntryInfo copy{};
    if (record)
        copy = *record;
    const WORD icon =
        m_pDictionary ? m_pDictionary->GetDictIconID(static_cast<WORD>(m_pProject->GetFontSize()),
                                                     record ? &copy : nullptr)
                      : 0xFFFF;
    const WORD head[] = {0xFF4E, icon, 0xFF4F, 0};
    CopyBounded(out, head, size);
    return 3;
}

unsigned short CCustomListString410::GetNormalListStr(const tagEntryInfo* record,
                                                      unsigned short* out, unsigned int size) {
    unsigned short length = 0;
    if (!StartLineRecord(record, out, size, &length))
        return length;
    CKTTagRuleSet* rule = Rules();
    const DWORD entry = record->dwEntryNo;
    WORD last = 0;
    WORD show = WalkToListLine(record, &last);
    if (last == kNoLine) {
        // No list line: the first changing line from the top that is no domain or picture.
        show = 0;
        for (WORD t; (t = TagAt(entry, show)) != kNoLine && show < kNoLine - 1; ++show)
            if (rule->ISDOMAIN(t) == 0 && rule->CHG_LN(t) && !rule->BMP_LN(t))
                break;
    }
    WORD work[kRoom] = {};
    DecodeAt(entry, show, work);
    CleanStringByCommonRule(work);
    const TKTDictInfo* info = m_pDictionary ? m_pDictionary->GetDictInfo() : nullptr;
    if (info && info->m_pCleanRules && (record->dwFlags & kFlagCleanList))
        info->m_pCleanRules->DoAllClean(reinterpret_cast<WCHAR*>(work), record->wDictID);
    work[kRoom - 1] = 0;
    return static_cast<unsigned short>(CopyBounded(out, work, size));
}

// ---- 322 -------------------------------------------------------------------------------------

CCustomListString322::~CCustomListString322() = default;

unsigned short CCustomListString322::GetNormalListStr(const tagEntryInfo* record,
                                                      unsigned short* out, unsigned int size) {
    unsigned short length = 0;
    if (!StartLineRecord(record, out, size, &length))
        return length;
    WORD work[kRoom] = {};
    if (record->wLineOffset2 != kNoLine)
        DecodeAt(record->dwEntryNo, record->wLineOffset2, work);
    else if (record->wLineOffset != 0)
        DecodeAt(record->dwEntryNo, record->wLineOffset, work);
    else
        GetTagLine(record, 0x100, work, 1);
    // The copy keeps to the caller's size (the line may be longer than its buffer).
    return Finish(work, out, size);
}

// ---- 319 -------------------------------------------------------------------------------------

CCustomListString319::~CCustomListString319() = default;

unsigned short CCustomListString319::GetNormalListStr(const tagEntryInfo* record,
                                                      unsigned short* out, unsigned int size) {
    if (!Start(record, out, size))
        return 0;
    const DWORD entry = record->dwEntryNo;
    WORD work[kRoom] = {};
    if (record->wLineOffset2 != kNoLine) {
        DecodeAt(entry, record->wLineOffset2, work);
    } else if (record->dwFlags & kFlagLine) {
        WORD l = record->wLineOffset;
        if (record->bCodeType != 1 && !(record->dwFlags & kFlagCleanList))
            l = 3;
        if (l != 0)
            DecodeAt(entry, l, work);
        else
            GetTagLine(record, 0x100, work, 1);
    } else {
        CKTTagRuleSet* rule = Rules();
        WORD h = record->wLineOffset;
        for (WORD t = TagAt(entry, h); t != kNoLine && !rule->HW_LN(t) && h < kNoLine - 1;)
            t = TagAt(entry, ++h);
        const bool below = (m_pProject->GetActivedLangID() != 1) || record->bCodeType == 4;
        DecodeAt(entry, below && h < kNoLine - 2 ? static_cast<WORD>(h + 2) : h, work);
    }
    return Finish(work, out, size);
}

// ---- 412 -------------------------------------------------------------------------------------

CCustomListString412::~CCustomListString412() = default;

unsigned short CCustomListString412::GetNormalListStr(const tagEntryInfo* record,
                                                      unsigned short* out, unsigned int size) {
    unsigned short length = 0;
    if (!StartLineRecord(record, out, size, &length))
        return length;
    const DWORD entry = record->dwEntryNo;
    WORD work[kRoom] = {};
    if (record->wLineOffset2 != kNoLine) {
        DecodeAt(entry, record->wLineOffset2, work);
    } else {
        CKTTagRuleSet* rule = Rules();
        WORD l = record->wLineOffset;
        for (WORD t = TagAt(entry, l);
             t != kNoLine && !rule->HW_LN(t) && !rule->LST_LN(t) && l < kNoLine - 1;)
            t = TagAt(entry, ++l);
        DecodeAt(entry, l, work);
    }
    return Finish(work, out, size);
}

unsigned short CCustomListString412::GetIdxListStr(const tagEntryInfo* record, unsigned short* out,
                                                   unsigned int size) {
    if (!record)
        return CKTListString::GetIdxListStr(record, out, size);
    // An index-kind-5 record of a search of kind 6 takes the search type of the dictionary
    // its search code names, as every unlisted index kind does: the base reads the index
    // kind nowhere else, so an unlisted kind gives exactly that.
    tagEntryInfo copy = *record;
    if (m_pProject->GetActivedSearchType() == 6 && copy.wIndexKind == 5)
        copy.wIndexKind = 0xFFFF;
    m_bInIdxList = true;
    const unsigned short n = CKTListString::GetIdxListStr(&copy, out, size);
    m_bInIdxList = false;
    return n;
}

unsigned char CCustomListString412::Ime2CleanLangType(unsigned char inputKind) {
    if (m_bInIdxList)
        return static_cast<unsigned char>(m_pProject->GetActivedLangID() & 0xFF);
    return CKTListString::Ime2CleanLangType(inputKind);
}

void CCustomListString412::ClearKanjiStr(unsigned short* s) {
    if (!s || !m_pDictionary)
        return;
    const DWORD n = Length(s);
    KTBracketGroup g;
    // Unlike the base: the first closing code after the opening one, and the pair's own codes.
    if (KTFindBracketGroup(s, n, m_pDictionary->GetExchangeKanjiStr(), false, g))
        KTExchangeBracketGroup(s, n, g.at, g.end, g.open, g.close);
}

// ---- 100 -------------------------------------------------------------------------------------

CCustomListString100::~CCustomListString100() = default;

unsigned short CCustomListString100::GetNormalListStr(const tagEntryInfo* record,
                                                      unsigned short* out, unsigned int size) {
    if (!Start(record, out, size))
        return 0;
    CKTTagRuleSet* rule = Rules();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    WORD work[kRoom] = {};
    if (record->wLineOffset2 != kNoLine) {
        if (DecodeAt(entry, record->wLineOffset2, work) == 13)
            DecodeAt(entry, static_cast<WORD>(record->wLineOffset2 + 1), work);
    } else if (m_pDictionary && m_pDictionary->GetHWAndListFlag() == 1) {
        GetHWListLine(entry, line, work);
    } else {
        // Down to the headword line; a list line just above it (with its attribute and
        // not-displayed lines between) stands for it.
        WORD last = kNoLine, count = 0;
        bool found = false;
        for (WORD l = line, t; l < kNoLine - 1 && (t = TagAt(entry, l)) != kNoLine; ++l) {
            if (rule->HW_LN(t)) {
                const bool useLast = last != kNoLine && (last + 1 == l || last + count + 1 == l);
                DecodeAt(entry, useLast ? last : l, work);
                found = true;
                break;
            }
            if (rule->LST_LN(t))
                last = l;
            else if (rule->ATTR_LN(t) || (last != kNoLine && rule->ND_LN(t)))
                ++count;
        }
        if (!found) {
            const WORD tag = DecodeAt(entry, line, work);
            const WORD next =
                line < kNoLine - 1 ? TagAt(entry, static_cast<WORD>(line + 1)) : kNoLine;
            const DWORD have = Length(work);
            if (tag != kNoLine && rule->LST_LN(tag) && next != kNoLine && rule->LNKPREV_LN(next) &&
                have < size) {
                WORD more[kRoom] = {};
                DecodeAt(entry, static_cast<WORD>(line + 1), more);
                const DWORD room = std::min<DWORD>(kRoom, size);
                for (DWORD i = 0, n = have; more[i] && n + 1 < room; ++i, ++n) {
                    work[n] = more[i];
                    work[n + 1] = 0;
                }
            }
        }
    }
    if (record->dwFlags & kFlagInside) {
        for (DWORD i = 0; work[i]; ++i)
            if (work[i] == 1 && (work[i + 1] == 0x30F2 || work[i + 1] == 0x78)) {
                work[i] = 0;
                break;
            }
    }
    return Finish(work, out, size);
}

// ---- 66 --------------------------------------------------------------------------------------

CCustomListString66::~CCustomListString66() = default;

unsigned short CCustomListString66::GetPickJumpListStr(tagEntryInfo* record, unsigned short* out,
                                                       unsigned int size) {
    if (!Start(record, out, size))
        return 0;
    WORD work[kRoom] = {};
    DecodeAt(record->dwEntryNo, record->wLineOffset, work);
    // The copy keeps to the caller's size (the line may be longer than its buffer).
    return Finish(work, out, size);
}
