// The line builders of CKTListString: which line of an entry stands for a
// result (headword, list, example, phrase, Japanese-example, derived-word,
// Unicode and title lines) and how it is joined with its continuation lines.
// The cleaning steps they share are in KTListStringClean.cpp.
//
// Every builder works in zeroed 512-code buffers, each bounded at 511 codes
// and its 0, and copies its result into the caller's buffer with at most
// size - 1 codes and the terminating 0. The domain stack of the rule object is
// saved and emptied on entry and restored on every way out (CStackGuard), soft
// exceptions from unit reads included.
#include "KTCommon/KTListString.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "ListStringCodes.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace ktlist;

namespace {

/// The rule interface's null answers, for an object without rules.
CKTTagRuleSet g_NoRules;

/// Saves and empties the rule object's domain stack; restores it when it goes out of scope.
class CStackGuard {
public:
    // Saves the domain stack into m_saved before emptying it, so every builder starts from an
    // empty stack.
    explicit CStackGuard(CKTTagRuleSet* rule) : m_rule(rule) {
        m_rule->PushStack(&m_saved);
        m_rule->EmptyStack();
    }
    // Runs on every return and while an exception unwinds, putting the saved stack back.
    ~CStackGuard() { m_rule->PopStack(&m_saved); }
    CStackGuard(const CStackGuard&) = delete;
    CStackGuard& operator=(const CStackGuard&) = delete;

private:
    // Never null: callers pass Rule(), which falls back to g_NoRules.
    CKTTagRuleSet* m_rule;
    TDomainStack m_saved;
};

/// Empties the caller's buffer; false when there is no buffer, no room or no record.
bool StartLine(const tagEntryInfo* record, WORD* out, unsigned size) {
    // The buffer is emptied before the record is checked, so a null record still leaves an empty
    // line.
    if (!out || size == 0)
        return false;
    out[0] = 0;
    return record != nullptr;
}

/// The byte at offset 4, the byte at 5 and the u16 at 6 of a record.
BYTE SearchByte4(const tagEntryInfo* r) {
    // These helpers read dwHistKey: the low byte here, the next byte in SearchByte5 and the high
    // u16 in SearchWord6.
    return static_cast<BYTE>(r->dwHistKey & 0xFF);
}
BYTE SearchByte5(const tagEntryInfo* r) {
    return static_cast<BYTE>(r->dwHistKey >> 8 & 0xFF);
}
WORD SearchWord6(const tagEntryInfo* r) {
    return static_cast<WORD>(r->dwHistKey >> 16);
}

} // namespace

// Pair tables, each ended by a {0xFFFF, 0xFFFF} row.
const tagPairCode CKTListString::kCommonRulePairs[] = {
    {0xFF52, 0xFF53}, {0xFF62, 0xFF63}, {0xFFFF, 0xFFFF}};
// The pairs whose stretches WStrDelBetween deletes from a derived-word line.
const tagPairCode CKTListString::kDeriveWordPairs[] = {
    {0xFF52, 0xFF53}, {0x31D1, 0x31D2}, {0x31D3, 0x31D4}, {0x34, 0x35},
    {0x3175, 0x3176}, {0x3182, 0x3183}, {0xFFFF, 0xFFFF}};

// ---- Binding ------------------------------------------------------------------------------

CKTListString::CKTListString(unsigned short dictID)
    : m_DictID(0xFFFF), m_FileNo(0xFFFF), m_pDictionary(nullptr),
      m_pProject(CKTProject::GetDefaultObject()), m_pDecodeDict(nullptr), m_pTagRule(nullptr) {
    // The dictionary's own rule object (window 0) lives as long as the dictionary; a pop-up
    // level's object is deleted when the level closes, while this object lives on.
    Bind(dictID, 0);
}

CKTListString::~CKTListString() = default;

// Takes a file number only in a file-cache application, else 0xFFFF, and the rule object of the
// given window. Without a dictionary m_pTagRule stays null and Rule() answers g_NoRules. The
// decoder's text server is set up only for a real file number.
void CKTListString::Bind(unsigned short dictID, unsigned short window) {
    m_DictID = dictID;
    m_FileNo = m_pProject->GetFileCacheApp() ? m_pProject->FileID2No(dictID) : 0xFFFF;
    m_pDictionary = m_pProject->GetDictionaryByDictID(dictID);
    m_pDecodeDict = m_pProject->GetDecodeDict();
    m_pTagRule = m_pDictionary ? m_pDictionary->GetTagRule(dictID, window) : nullptr;
    if (m_pDecodeDict && m_FileNo != 0xFFFF)
        m_pDecodeDict->InitTextDataSrv(m_FileNo);
}

unsigned short CKTListString::GetDictID() {
    return m_DictID;
}

// Rebinds only when the dictionary changes, and always to window 0.
void CKTListString::InitObject(unsigned short dictID) {
    if (dictID != m_DictID)
        Bind(dictID, 0);
}

// ---- Helpers ------------------------------------------------------------------------------

CKTTagRuleSet* CKTListString::Rule() {
    // Never null, so rule tests need no check; g_NoRules is shared by every object without rules.
    return m_pTagRule ? m_pTagRule : &g_NoRules;
}

unsigned short CKTListString::TagOf(unsigned long entryNo, unsigned short line) {
    // 0xFFFF is answered both for a missing decoder and, by the decoder, past an entry's last
    // line. Every line walk here stops on that value.
    if (!m_pDecodeDict || line == 0xFFFF)
        return 0xFFFF;
    return m_pDecodeDict->GetTagCode(m_FileNo, static_cast<DWORD>(entryNo), line);
}

unsigned short CKTListString::Decode(unsigned long entryNo, unsigned short line,
                                     unsigned short* out) {
    // The decoder writes at most kLineRoom codes; out is such a buffer.
    if (!m_pDecodeDict || line == 0xFFFF)
        return 0xFFFF;
    // The forced 0 at kLineRoom - 1 keeps a full line terminated; the decoder's tag is answered.
    const WORD tag = m_pDecodeDict->GetAbsLine(m_FileNo, static_cast<DWORD>(entryNo), line, out);
    out[kLineRoom - 1] = 0;
    return tag;
}

unsigned char CKTListString::Language() {
    return static_cast<unsigned char>(m_pProject->GetActivedLangID() & 0xFF);
}

unsigned char CKTListString::SearchKind() {
    return static_cast<unsigned char>(m_pProject->GetActivedSearchType() & 0xFF);
}

// True only for a card dictionary of the given id in a file-cache application.
bool CKTListString::SDDict(const tagEntryInfo* record, unsigned short id) {
    return record->wDictID == id && m_pProject->GetFileCacheApp() &&
           m_pProject->IsSDCardDict(id) != 0;
}

void CKTListString::CleanList(unsigned char language, unsigned char kind, unsigned short* s) {
    if (m_pDictionary)
        m_pDictionary->CleanListString(m_DictID, language, kind, reinterpret_cast<WCHAR*>(s));
}

// ---- The list line of a result --------------------------------------------------------------

unsigned short CKTListString::GetIdxListStr(const tagEntryInfo* record, unsigned short* out,
                                            unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    const BYTE textType = m_pProject->GetActivedTextType();
    WORD kind = m_pProject->GetActivedSearchType();
    auto typeOf = [&](WORD id) -> WORD {
        CKTDictionary* d = m_pProject->GetDictionaryByDictID(id);
        return d ? d->GetSearchType() : 0;
    };
    // Picks the builder kind: text type 1 or search kind 5 gives kind 1, and kind 6 is decided per
    // record below.
    if (textType == 1 || kind == 5) {
        kind = 1;
    } else if (kind == 6) {
        // Records with byte 5 0x52 and word 0xFFF2 take the search type of a fixed dictionary
        // chosen by byte 4: 0xFFFB for 3, 0xF003 for 4, 0xFFF2 for any other value.
        if (SearchByte5(record) == 0x52 && SearchWord6(record) == 0xFFF2) {
            const BYTE b4 = SearchByte4(record);
            kind = typeOf(b4 == 3 ? 0xFFFB : b4 == 4 ? 0xF003 : 0xFFF2);
        } else {
            // Index kinds map to 4 (Japanese-example builder), 3 (example) and 2 (phrase). Any
            // other kind takes the search type of the dictionary named by the record's high word.
            // Example: index kind 9 gives 3 and the example builder.
            switch (record->wIndexKind) {
            case 0x13:
            case 0x14:
            case 5:
                kind = 4;
                break;
            case 0x10:
            case 9:
                kind = 3;
                break;
            case 0x0D:
            case 4:
                kind = 2;
                break;
            default:
                kind = typeOf(SearchWord6(record));
                break;
            }
        }
    }
    // The guard spans both paths. The card type 3 path answers its builder's length directly and
    // skips every cleaning step below.
    CStackGuard guard(Rule());
    if (m_pDictionary && m_pDictionary->GetDictCardType() == 3) {
        switch (kind) {
        case 2:
            return GetUcPhraseListStr(record, out, size);
        case 3:
            return GetUcExampleListStr(record, out, size);
        case 4:
            return GetUcJapExamListStr(record, out, size);
        default:
            return GetUcNormalListStr(record, out, size);
        }
    }
    switch (kind) {
    case 2:
        GetPhraseListStr(record, out, size);
        break;
    case 3:
        GetExampleListStr(record, out, size);
        break;
    case 4:
        GetJapExamListStr(record, out, size);
        break;
    default:
        GetNormalListStr(record, out, size);
        break;
    }
    out[size - 1] = 0; // a subclass's builder may have written to the end
    BYTE language = Language();
    // Language 0x80 is replaced by one derived from the record's code type.
    if (language == 0x80)
        language = Ime2CleanLangType(record->bCodeType);
    CleanList(language, static_cast<BYTE>(kind), out);
    if (m_pDictionary)
        if (const WCHAR* head = m_pDictionary->GetNoDisplayCharAtStringHead())
            CWString::RemoveAnyCodeInHead(reinterpret_cast<WCHAR*>(out), head);
    if (m_pProject->GetActivedLangID() == 3 && m_pProject->GetActivedSearchType() == 1 &&
        textType != 1)
        ClearKanjiStr(out);
    // Spaces: all leading ones; else the run after a leading control code; else one at the end.
    DWORD n = Len(out);
    // Example: {1, 1, a} becomes {a}, {0xFF02, 1, 1, a} becomes {0xFF02, a}, and {a, b, 1} becomes
    // {a, b}; only one trailing space goes.
    if (n > 0 && out[0] == 1) {
        DWORD k = 0;
        while (out[k] == 1)
            ++k;
        // n - k + 1 codes move, so the terminator moves with them.
        std::memmove(out, out + k, (n - k + 1) * sizeof *out);
    } else if (n > 1 && out[0] >= 0xFF00 && out[1] == 1) {
        DWORD k = 1;
        while (out[k] == 1)
            ++k;
        std::memmove(out + 1, out + k, (n - k + 1) * sizeof *out);
    } else if (n > 0 && out[n - 1] == 1) {
        out[n - 1] = 0;
    }
    RemoveBgnEndPariCode(out);
    SDSpaceFilter(record, out);
    if (m_pDictionary)
        if (const WCHAR* tail = m_pDictionary->GetNoDisplayCharAtStringTail())
            CWString::RemoveAnyCodeInTail(reinterpret_cast<WCHAR*>(out), tail);
    CheckSpaces(out);
    // The length is counted after every filter, so it matches what out holds.
    return static_cast<unsigned short>(Len(out));
}

// Drops a space code when the next code is 4, a control code followed by 4, or 0x2F, or when the
// last kept code is 0x2E. Kept codes are compacted, with w trailing r.
void CKTListString::SDSpaceFilter(const tagEntryInfo* record, unsigned short* s) {
    // One card's derived-word lines carry spaces around their markers that the list drops.
    if (!SDDict(record, 0x8042) || m_pProject->GetSDCardNo() != 0x1023)
        return;
    DWORD w = 0;
    for (DWORD r = 0; s[r]; ++r) {
        if (s[r] == 1) {
            const WORD next = s[r + 1];
            // after is read only when next is not the terminator, so the lookahead never passes
            // the 0.
            const WORD after = next ? s[r + 2] : 0;
            // prev comes from the kept output, so a dropped code never counts as the previous
            // code.
            const WORD prev = w > 0 ? s[w - 1] : 0;
            if (next == 4 || (next >= 0xFF00 && after == 4) || prev == 0x2E || next == 0x2F)
                continue;
        }
        s[w++] = s[r];
    }
    s[w] = 0;
}

// ---- Headword lines -------------------------------------------------------------------------

unsigned short CKTListString::GetHWListLine(unsigned long entryNo, unsigned short line,
                                            unsigned short* out) {
    // Looks for the first line at or after line whose tag has attribute 0x100. Without one, the
    // record's own line is decoded and its tag answered.
    CKTTagRuleSet* rule = Rule();
    WORD l = line;
    WORD tag = TagOf(entryNo, l);
    while (tag != 0xFFFF && !rule->TAG_GET_ATTR(tag, 0x100))
        tag = TagOf(entryNo, ++l);
    if (tag == 0xFFFF) {
        tag = Decode(entryNo, line, out);
        return tag;
    }
    // The headword line takes each list line after it, until the entry ends or a tag whose
    // ISDOMAIN answer has bit 0x100 and a domain attribute other than 1 stops the walk. The tag
    // that stopped the walk is answered.
    Decode(entryNo, l, out);
    WORD buf[kLineRoom] = {};
    for (;;) {
        tag = TagOf(entryNo, ++l);
        if (tag == 0xFFFF)
            break;
        const WORD domain = rule->ISDOMAIN(tag);
        if ((domain & 0x100) && rule->DomainAttr(domain) != 1)
            break;
        if (rule->LST_LN(tag)) {
            buf[0] = 0;
            Decode(entryNo, l, buf);
            Append(out, kLineRoom, buf);
        }
    }
    return tag;
}

namespace {

/// The card-specific lines of the headword walk that count as extra lines after a list line.
bool CardExtraLine(CKTProject* project, const tagEntryInfo* record, WORD tag, BYTE language,
                   BYTE textType) {
    // Each case names a card and a tag, most also a dictionary id, the pinyin search and a
    // language. Every other combination answers false.
    const WORD card = project->GetSDCardNo();
    const WORD id = record->wDictID;
    const bool pinyin = project->IsPinyinSearch(id) != 0;
    const bool chineseOrIdiom = language == 3 || language == 1 || textType == 1;
    return (card == 0x1001 && pinyin && chineseOrIdiom && tag == 0x19) ||
           (card == 0x2030 && id == 0x8117 && pinyin && chineseOrIdiom && tag == 0x0D) ||
           (card == 0x1016 && id == 0x8155 && pinyin && language == 1 && tag == 0) ||
           (card == 0x1024 && id == 0x8086 && language == 1 && tag == 8);
}

} // namespace

// Decodes the record's line. A list line gets the next line appended when that line links to the
// previous one and the decoded line is shorter than size. A domain line is passed over, with any
// domain lines after it; a list line found there replaces the decoded text and takes each linked
// continuation line. Either way, the record line's tag is answered.
unsigned short CKTListString::ListLinePath(const tagEntryInfo* record, unsigned short* work,
                                           unsigned int size) {
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    work[0] = 0;
    const WORD tag = Decode(entry, line, work);
    const DWORD room = std::min<DWORD>(size, kLineRoom);
    WORD buf[kLineRoom] = {};
    if (tag != 0xFFFF && rule->LST_LN(tag)) {
        const WORD next = TagOf(entry, static_cast<WORD>(line + 1));
        const DWORD n = Len(work);
        if (next != 0xFFFF && rule->LNKPREV_LN(next) && n < size) {
            Decode(entry, static_cast<WORD>(line + 1), buf);
            Append(work, room, buf);
        }
    } else if (tag != 0xFFFF && rule->ISDOMAIN(tag)) {
        const DWORD recordLen = Len(work);
        WORD l = static_cast<WORD>(line + 1);
        WORD t = TagOf(entry, l);
        while (t != 0xFFFF && rule->ISDOMAIN(t))
            t = TagOf(entry, ++l);
        if (t != 0xFFFF && rule->LST_LN(t)) {
            work[0] = 0;
            Decode(entry, l, work);
            // Continuation lines within the caller's size less the record line's length.
            const DWORD limit = std::min<DWORD>(room, size > recordLen ? size - recordLen : 0);
            // Example: size 100 and a 30-code record line give a limit of min(room, 70); a record
            // line as long as size gives 0.
            while ((t = TagOf(entry, ++l)) != 0xFFFF && rule->LNKPREV_LN(t)) {
                buf[0] = 0;
                Decode(entry, l, buf);
                Append(work, limit, buf);
            }
        }
    }
    return tag;
}

// The choices go in order. A second line offset wins. Dictionaries with the HW-and-list flag use
// the headword join, except one card's flagged language-3 records. One card takes the line after
// the record's. One card's flagged records are derived words: *derived is set and 0 answered.
// Otherwise the walk below runs.
unsigned short CKTListString::NormalLine(const tagEntryInfo* record, unsigned short* work,
                                         unsigned int size, bool* derived) {
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    const BYTE language = Language();
    const BYTE textType = m_pProject->GetActivedTextType();
    const WORD card = m_pProject->GetSDCardNo();
    *derived = false;
    if (record->wLineOffset2 != 0xFFFF)
        return Decode(entry, record->wLineOffset2, work);
    if (m_pDictionary && m_pDictionary->GetHWAndListFlag() == 1) {
        if (SDDict(record, 0x811A) && card == 0x1002 && (record->dwFlags & 0x8) && language == 3)
            return Decode(entry, line, work);
        return GetHWListLine(entry, line, work);
    }
    if (SDDict(record, 0x813F) && card == 0x1019 && language != 1)
        return Decode(entry, static_cast<WORD>(line + 1), work);
    if (SDDict(record, 0x8042) && card == 0x1023 && (record->dwFlags & 0x8)) {
        *derived = true;
        return 0;
    }
    // The walk down from the record's line to its headword line.
    WORD start = line;
    const WORD own = TagOf(entry, line);
    if (m_pProject->IsPinyinSearch(record->wDictID) && (language == 3 || textType == 1) &&
        m_pProject->GetFileCacheApp() && m_pProject->IsSDCardDict(record->wDictID)) {
        if (card == 0x1001 && (language == 3 || language == 1 || textType == 1) && own == 0x19)
            start = 0;
        else if (own != 0xFFFF && rule->LST_LN(own))
            return ListLinePath(record, work, size);
        else if (own != 0xFFFF && (rule->ND_LN(own) || rule->HW_LN(own)))
            start = 0;
    }
    int marker = -1;
    int extra = 0;
    for (WORD l = start;; ++l) {
        const WORD tag = TagOf(entry, l);
        if (tag == 0xFFFF)
            break;
        if (rule->TAG_GET_ATTR(tag, 0x100)) {
            const bool useMarker = marker >= 0 && (marker + 1 == l || marker + 1 + extra == l);
            return Decode(entry, useMarker ? static_cast<WORD>(marker) : l, work);
        }
        if (marker >= 0 && CardExtraLine(m_pProject, record, tag, language, textType))
            ++extra;
        else if (rule->LST_LN(tag))
            marker = l;
        else if (rule->ATTR_LN(tag))
            ++extra;
        else if (marker >= 0 && rule->ND_LN(tag))
            ++extra;
        // Stops before l wraps past 0xFFFF.
        if (l == 0xFFFE)
            break;
    }
    // An entry without a headword line falls back to the record's own line path.
    return ListLinePath(record, work, size);
}

unsigned short CKTListString::GetNormalListStr(const tagEntryInfo* record, unsigned short* out,
                                               unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    // work holds kLineRoom codes whatever size is; CopyN then cuts the result to the caller's
    // size.
    WORD work[kLineRoom] = {};
    bool derived = false;
    NormalLine(record, work, size, &derived);
    // A derived-word record is built again from the start by its own builder.
    if (derived)
        return GetDeriveWordStr(record, out, size);
    CleanStringByCommonRule(work);
    return static_cast<unsigned short>(CopyN(out, work, size));
}

// ---- Example, phrase and Japanese-example lines ----------------------------------------------

unsigned short CKTListString::GetExampleListStr(const tagEntryInfo* record, unsigned short* out,
                                                unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    CKTTagRuleSet* rule = Rule();
    // The rule's active list type is set to 2, the example-entry map, before any rule test.
    rule->SetActTagListType(2);
    const WORD multi = m_pDictionary ? m_pDictionary->GetHasMultiLineInExamList() : 0;
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    int chosen = -1;
    // When data is read from all cards, the walk is skipped and the fallback below picks the line.
    const bool allCards = m_pProject->GetFileCacheApp() && m_pProject->IsCardFileNo(m_FileNo) &&
                          m_pProject->ReadDataFromAllCards();
    if (!allCards) {
        // A list line is chosen. An ND or KEY line chooses its next line, unless that line links
        // to the previous one; then the walk goes on from it. Any other line is passed, and the
        // entry's end leaves nothing chosen.
        for (WORD l = line; chosen < 0;) {
            const WORD tag = TagOf(entry, l);
            if (tag == 0xFFFF)
                break;
            if (rule->LST_LN(tag)) {
                chosen = l;
            } else if (rule->ND_LN(tag) || rule->KEY_LN(tag)) {
                const WORD next = TagOf(entry, static_cast<WORD>(l + 1));
                if (next == 0xFFFF)
                    break;
                if (!rule->LNKPREV_LN(next))
                    chosen = l + 1;
                else
                    ++l; // the walk goes on from the continuation line
            } else {
                ++l;
            }
        }
    }
    if (chosen < 0) {
        // Dictionaries with the exchange flag take a line after the record's: two lines on one
        // card, the first non-ND line on another, else the next line. Other dictionaries take the
        // record's own line.
        if (m_pDictionary && m_pDictionary->GetExchageExamListFlag() == 1) {
            const WORD card = m_pProject->GetSDCardNo();
            if (record->wDictID == 0x813C && card == 0x1025) {
                chosen = line + 2;
            } else if (record->wDictID == 0x8151 && card == 0x1004) {
                WORD l = static_cast<WORD>(line + 1);
                WORD t;
                while ((t = TagOf(entry, l)) != 0xFFFF && rule->ND_LN(t))
                    ++l;
                chosen = l;
            } else {
                chosen = line + 1;
            }
        } else {
            chosen = line;
        }
    }
    WORD work[kLineRoom] = {};
    Decode(entry, static_cast<WORD>(chosen), work);
    if (multi) {
        // Following lines join while their attribute has a bit of 0x880001 and not 0x200. A
        // non-empty line with a bit of 0x800001 is preceded by a separator: 0x3000 in a Unicode
        // file and 1 otherwise.
        const WORD separator = IsUnicodeFile() ? 0x3000 : 1;
        WORD buf[kLineRoom] = {};
        for (WORD l = static_cast<WORD>(chosen + 1);; ++l) {
            const WORD tag = TagOf(entry, l);
            if (tag == 0xFFFF)
                break;
            const DWORD attr = rule->GET_TAG_ATTR(tag);
            if ((attr & 0x200) || !(attr & 0x880001))
                break;
            buf[0] = 0;
            Decode(entry, l, buf);
            DWORD n = Len(work);
            DWORD room = kLineRoom - 1 - n;
            if (buf[0] && (attr & 0x800001)) {
                if (room == 0)
                    break;
                work[n++] = separator;
                work[n] = 0;
                --room;
            }
            // A line longer than the room left is appended last and ends the join. Example: with
            // 10 places left, a 15-code line is appended and no more lines follow.
            if (Len(buf) > room) {
                Append(work, kLineRoom, buf);
                break;
            }
            Append(work, kLineRoom, buf);
        }
    }
    if (m_pDictionary && m_pDictionary->GetRemoveCodeAfterRefBook())
        RemoveCodeAfterRefBook(work);
    CleanStringByCommonRule(work);
    CleanList(Language(), SearchKind(), work);
    return static_cast<unsigned short>(CopyN(out, work, size));
}

unsigned short CKTListString::GetPhraseListStr(const tagEntryInfo* record, unsigned short* out,
                                               unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    // The walk from the record's line chooses a list line itself, or the line after an ND or KEY
    // line. It stops with nothing chosen at the entry's end, or at a later line whose ISDOMAIN
    // answer has bit 0x100.
    int chosen = -1;
    WORD stop = line;
    for (WORD l = line;; ++l) {
        const WORD tag = TagOf(entry, l);
        stop = l;
        if (tag == 0xFFFF)
            break;
        if (rule->LST_LN(tag)) {
            chosen = l;
            break;
        }
        if (rule->ND_LN(tag) || rule->KEY_LN(tag)) {
            chosen = l + 1;
            break;
        }
        if (l != line && (rule->ISDOMAIN(tag) & 0x100))
            break;
        if (l == 0xFFFE)
            break;
    }
    WORD from;
    WORD work[kLineRoom] = {};
    if (chosen >= 0) {
        Decode(entry, static_cast<WORD>(chosen), work);
        from = static_cast<WORD>(chosen + 1);
    } else {
        // Without a choice the record's line is decoded, and continuation starts after the line
        // the walk stopped at.
        Decode(entry, line, work);
        from = static_cast<WORD>(stop + 1);
    }
    WORD buf[kLineRoom] = {};
    for (WORD l = from;; ++l) {
        const WORD tag = TagOf(entry, l);
        // Lines with attribute 0x80000 join until one lacks it, the entry ends, or work holds
        // kLineRoom - 1 codes.
        if (tag == 0xFFFF || !(rule->GET_TAG_ATTR(tag) & 0x80000) || Len(work) >= kLineRoom - 1)
            break;
        buf[0] = 0;
        Decode(entry, l, buf);
        Append(work, kLineRoom, buf);
    }
    CleanStringByCommonRule(work);
    // The list cleaning uses kind 2 here, not the active search kind.
    CleanList(Language(), 2, work);
    return static_cast<unsigned short>(CopyN(out, work, size));
}

unsigned short CKTListString::GetJapExamListStr(const tagEntryInfo* record, unsigned short* out,
                                                unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    const WORD own = TagOf(entry, line);
    // The record's line is used unless its tag is an ND or KEY line that is not a list line; that
    // case takes the next line.
    const bool ownList = own != 0xFFFF && rule->LST_LN(own);
    WORD chosen = line;
    if (own != 0xFFFF && (rule->ND_LN(own) || rule->KEY_LN(own)))
        chosen = ownList ? line : static_cast<WORD>(line + 1);
    if (m_pDictionary && m_pDictionary->GetExchageJapExamListFlag() == 1 && !ownList) {
        WORD l = static_cast<WORD>(chosen + 1);
        WORD t;
        while ((t = TagOf(entry, l)) != 0xFFFF && rule->LNKPREV_LN(t))
            ++l;
        chosen = l;
    }
    WORD work[kLineRoom] = {};
    Decode(entry, chosen, work);
    if (m_pDictionary && m_pDictionary->GetRemoveCodeAfterRefBook())
        RemoveCodeAfterRefBook(work);
    CleanStringByCommonRule(work);
    // Runs only when the dictionary names an expand code other than 0xFFFF.
    if (m_pDictionary && m_pDictionary->GetCodeByExpandHeadWordInExam() != 0xFFFF)
        XMPRemoveNotDispCodeByExpand(work);
    CleanList(Language(), SearchKind(), work);
    return static_cast<unsigned short>(CopyN(out, work, size));
}

// ---- Unicode lines ----------------------------------------------------------------------------

void CKTListString::MergeNxlTag(unsigned long entryNo, unsigned short line, unsigned short* buf,
                                unsigned short* pCount) {
    // With a buffer, it joins the line and the following lines whose tag has attribute 0x10000000,
    // within kMergeRoom. Without one, it only counts the following lines with attribute 0x80000.
    // In both modes *pCount is 1 plus the lines taken.
    CKTTagRuleSet* rule = Rule();
    WORD taken = 0;
    if (buf) {
        // The line and its continuation lines, cut at the buffer's end.
        WORD part[kLineRoom] = {};
        buf[0] = 0;
        Decode(entryNo, line, part);
        Append(buf, kMergeRoom, part);
        for (WORD l = static_cast<WORD>(line + 1);; ++l) {
            const WORD tag = TagOf(entryNo, l);
            if (tag == 0xFFFF || !rule->TAG_GET_ATTR(tag, 0x10000000))
                break;
            part[0] = 0;
            Decode(entryNo, l, part);
            Append(buf, kMergeRoom, part);
            ++taken;
            // Stops before l wraps past 0xFFFF.
            if (l == 0xFFFE)
                break;
        }
    } else {
        for (WORD l = static_cast<WORD>(line + 1);; ++l) {
            const WORD tag = TagOf(entryNo, l);
            if (tag == 0xFFFF || !rule->TAG_GET_ATTR(tag, 0x80000))
                break;
            ++taken;
            if (l == 0xFFFE)
                break;
        }
    }
    if (pCount)
        *pCount = static_cast<WORD>(1 + taken);
}

unsigned short CKTListString::GetUcNormalListStr(const tagEntryInfo* record, unsigned short* out,
                                                 unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    WORD work[kLineRoom] = {};
    if (line == 0) {
        WORD l = 0;
        WORD tag;
        while ((tag = TagOf(entry, l)) != 0xFFFF && !rule->TAG_GET_ATTR(tag, 0x100))
            ++l;
        Decode(entry, tag == 0xFFFF ? 0 : l, work);
        ClearUDictIdxList(work, out, m_DictID, size);
    } else if (const WORD own = TagOf(entry, line);
               own != 0xFFFF && rule->TAG_GET_ATTR(own, 0x10000000)) {
        WORD count = 1;
        MergeNxlTag(entry, line, nullptr, &count);
        // The merge buffers hold kMergeRoom codes on the heap; only the last step gets the
        // caller's size.
        std::vector<WORD> merged(kMergeRoom, 0), cleaned(kMergeRoom, 0);
        MergeNxlTag(entry, static_cast<WORD>(line + count), merged.data(), &count);
        ClearUDictIdxList(merged.data(), cleaned.data(), m_DictID, kMergeRoom);
        RemoveCtrExmKey(cleaned.data(), out, size);
    } else {
        Decode(entry, line, work);
        ClearUDictIdxList(work, out, m_DictID, size);
    }
    // The length is counted from out, after the cleaning.
    return static_cast<unsigned short>(Len(out));
}

unsigned short CKTListString::GetUcExampleListStr(const tagEntryInfo* record, unsigned short* out,
                                                  unsigned int size) {
    // The three Unicode kinds share the normal builder.
    return GetUcNormalListStr(record, out, size);
}
unsigned short CKTListString::GetUcPhraseListStr(const tagEntryInfo* record, unsigned short* out,
                                                 unsigned int size) {
    return GetUcNormalListStr(record, out, size);
}
unsigned short CKTListString::GetUcJapExamListStr(const tagEntryInfo* record, unsigned short* out,
                                                  unsigned int size) {
    return GetUcNormalListStr(record, out, size);
}

// ---- Derived-word lines -----------------------------------------------------------------------

unsigned short CKTListString::GetDeriveWordStr(const tagEntryInfo* record, unsigned short* out,
                                               unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    const DWORD entry = record->dwEntryNo;
    WORD line[kLineRoom] = {};
    // The record's line, with the stretches of the derived-word pairs deleted, is filtered into
    // work below.
    Decode(entry, record->wLineOffset, line);
    WStrDelBetween(line, kDeriveWordPairs);
    PreDealIndexList(line);
    // The filter: marked stretches are skipped; every lookahead stops at the terminator.
    const DWORD keep = std::min<DWORD>(size, kLineRoom) - 1;
    WORD work[kLineRoom] = {};
    DWORD w = 0;
    bool skip = false;
    // Answers 0 when any of line[r] to line[r + k - 1] is the terminator. Example: on {0x2A, 0xBA,
    // 0}, rest(0, 3) answers 0 without reading past the 0.
    auto rest = [&](DWORD r, DWORD k) { // the code k places after r, 0 past the end
        for (DWORD i = 1; i <= k; ++i)
            if (line[r + i - 1] == 0)
                return WORD(0);
        return line[r + k];
    };
    for (DWORD r = 0; line[r] && w < keep; ++r) {
        const WORD c = line[r];
        // A 0x2A that opens one of two fixed sequences starts a skipped stretch, which 0x2B ends.
        // A 0x2E before a code in either range starts one that 0x2F ends, and drops a space just
        // kept.
        if (c == 0x2A && ((rest(r, 1) == 0xBA && rest(r, 2) == 0xBD && rest(r, 3) == 0x31B7) ||
                          (rest(r, 1) == 0xC6 && rest(r, 2) == 0xC7 && rest(r, 3) == 0xC7 &&
                           rest(r, 4) == 0x31B7))) {
            skip = true;
        } else if (c == 0x2B && skip) {
            skip = false;
        } else if (c == 0x2E &&
                   (InRange(rest(r, 1), 0xD2, 0x17A) || InRange(rest(r, 1), 0x289, 0x1B32))) {
            skip = true;
            if (w > 0 && work[w - 1] == 1)
                --w;
        } else if (c == 0x2F && skip) {
            skip = false;
        } else if (c == 0x31AE || c == 0x31E8 || c == 0xFF02 || c == 0xFF03) {
            // dropped
        } else if (c == 0xFF54) {
            // 0xFF54 is dropped itself, and starts a skipped stretch when it follows 0x31AE or
            // 0x31E8.
            if (r > 0 && (line[r - 1] == 0x31AE || line[r - 1] == 0x31E8))
                skip = true;
        } else if (c == 0xFF55) {
            // Dropped with its address.
            DWORD k;
            // k codes after 0xFF55 go: 13 after 0xFF58, through 0xFF5A after 0xFF59 (one fewer
            // when the text ends first), else 8. The advance stops at the terminator, and the
            // outer ++r passes the last code.
            if (line[r + 1] == 0xFF58) {
                k = 13;
            } else if (line[r + 1] == 0xFF59) {
                k = 1;
                while (line[r + k] && line[r + k] != 0xFF5A)
                    ++k;
                if (!line[r + k])
                    --k;
            } else {
                k = 8;
            }
            for (DWORD i = 0; i < k && line[r + 1]; ++i)
                ++r;
            // An address also ends any skipped stretch.
            skip = false;
        } else if (!skip) {
            work[w++] = c;
        }
    }
    work[w] = 0;
    // Trailing spaces and markers, down to a pair 5, 5 or the first code.
    while (w > 1) {
        // Example: {a, 1, 5} becomes {a}, while {a, 5, 5} is kept; work[0] is never removed.
        const WORD c = work[w - 1];
        if (c == 5 && work[w - 2] == 5)
            break;
        if (c != 1 && c != 5 && c != 0x2A && c != 0x2E)
            break;
        work[--w] = 0;
    }
    // w reaches 0 only when the filter kept nothing; out is then still empty from StartLine.
    if (w == 0)
        return 0; // the filter emptied the line: it stays empty
    CleanList(Language(), SearchKind(), work);
    CleanStringByCommonRule(work);
    // The entry's headword in brackets behind the derived word.
    w = Len(work);
    // The space and the opening bracket are added only while they fit within kLineRoom - 1 codes.
    if (w > 0 && work[w - 1] != 1 && w < kLineRoom - 1)
        work[w++] = 1;
    if (w < kLineRoom - 1)
        work[w++] = 0x31D6;
    work[w] = 0;
    CKTTagRuleSet* rule = Rule();
    WORD head[kLineRoom] = {};
    // The headword is the entry's first line with attribute 0x100; without one, head stays empty.
    for (WORD l = 0;; ++l) {
        const WORD tag = TagOf(entry, l);
        if (tag == 0xFFFF)
            break;
        if (rule->TAG_GET_ATTR(tag, 0x100)) {
            Decode(entry, l, head);
            break;
        }
        if (l == 0xFFFE)
            break;
    }
    Append(work, kLineRoom - 1, head); // one place left for the closing bracket
    w = Len(work);
    work[w++] = 0x31D7;
    work[w] = 0;
    CleanStringByCommonRule(work);
    CleanList(Language(), SearchKind(), work);
    w = Len(work);
    // Spaces the cleaning left before the closing bracket go: {x, 1, 1, 0x31D7} and {x, 1, 0x31D7}
    // both become {x, 0x31D7}.
    if (w >= 3 && work[w - 3] == 1 && work[w - 2] == 1 && work[w - 1] == 0x31D7) {
        work[w - 3] = 0x31D7;
        work[w - 2] = 0;
    } else if (w >= 2 && work[w - 2] == 1 && work[w - 1] == 0x31D7) {
        work[w - 2] = 0x31D7;
        work[w - 1] = 0;
    }
    return static_cast<unsigned short>(CopyN(out, work, size));
}

// ---- Title lines ------------------------------------------------------------------------------

unsigned short CKTListString::GetTitleHeadStr(const tagEntryInfo* record, unsigned short* out,
                                              unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    const bool unicode = IsUnicodeFile();
    // StartLine makes size at least 1, so room never underflows.
    const DWORD room = size - 1; // codes the title may hold
    DWORD n = 0;
    // put writes only while room is left and always rewrites the terminator, so extra codes are
    // dropped and out stays terminated.
    auto put = [&](WORD c) {
        if (n < room)
            out[n++] = c;
        out[n] = 0;
    };
    bool endsAfterIcon = false;
    if (unicode) {
        // A Unicode title opens with this fixed 7-code prefix, cut to the room.
        for (WORD c : {0xE052, 0xE04E, 0xE101, 0xFF4F, 0x0020, 0xE053, 0xE054})
            put(c);
    } else {
        // In a card file, the icon group is wrapped in 0xFF4C and 0xFF4D.
        const bool card = m_pProject->GetFileCacheApp() && m_pProject->IsCardFileNo(m_FileNo);
        if (card)
            put(0xFF4C);
        put(0xFF4E);
        // GetDictIconID takes a non-const record, so it gets a copy of the const one.
        tagEntryInfo copy = *record;
        const WORD icon =
            m_pDictionary
                ? m_pDictionary->GetDictIconID(static_cast<WORD>(m_pProject->GetFontSize()), &copy)
                : 0;
        if (icon != 0)
            put(icon); // a 0 code would end the title here
        put(0xFF4F);
        if (card)
            put(0xFF4D);
        // Such dictionaries end the title after the icon group. Otherwise a space and 0xFF54
        // follow, the code addJumpForTitleHeadStr looks for at the title's end.
        if (m_pDictionary && m_pDictionary->GetNotDisplayHeadStrInExam() == 1) {
            endsAfterIcon = true;
        } else {
            put(0x0001);
            put(0xFF54);
        }
    }
    if (endsAfterIcon)
        return static_cast<unsigned short>(n);
    tagEntryInfo copy = *record;
    copy.dwFlags = 0;
    copy.wLineOffset = 0;
    copy.wLineOffset2 = 0xFFFF;
    // The domain stack is saved and emptied only for the headword path below.
    CStackGuard guard(Rule());
    WORD line[kLineRoom] = {};
    const WORD fileID =
        m_pProject->GetFileCacheApp() ? m_pProject->FileNo2ID(m_FileNo) : static_cast<WORD>(0xFFFF);
    if (fileID == 151) {
        if (n > 0)
            out[--n] = 0; // no jump to the entry itself
        Decode(copy.dwEntryNo, 0, line);
        for (DWORD i = 0; line[i]; ++i)
            put(line[i]);
        return static_cast<unsigned short>(n);
    }
    if (unicode) {
        GetUcNormalListStr(&copy, line, kLineRoom);
        // Example: size 100 cuts the line at 78 codes; a size of kLineRoom + 22 or more cuts it at
        // kLineRoom - 1.
        if (size >= 22)
            line[size - 22 < kLineRoom ? size - 22 : kLineRoom - 1] = 0;
    } else {
        GetNormalListStr(&copy, line, kLineRoom);
        SDSpaceFilter(&copy, line);
        const WCHAR* ignore =
            m_pDictionary ? m_pDictionary->GetBeginWordOfIgnoreExmHeadStr() : nullptr;
        if (ignore && *ignore) {
            const DWORD k = CWString::WStrLen(ignore);
            if (CWString::WStrNCmp(reinterpret_cast<const WCHAR*>(line), ignore, k) == 0)
                return static_cast<unsigned short>(n); // the prefix alone
        }
        CleanList(1, 1, line);
        CheckSpaces(line);
    }
    // Plain runs are wrapped in the not-displayed pair; the wrap codes count against the size.
    const WORD ctrlLow = unicode ? 0xE000 : 0xFF00;
    const WORD ctrlHigh = unicode ? 0xE04F : 0xFF4F;
    const WORD open = unicode ? 0xE002 : 0xFF02;
    const WORD close = unicode ? 0xE003 : 0xFF03;
    // state 0 is between runs, 1 is inside a wrapped plain run, and 2 follows one control code;
    // plain codes in state 2 stay unwrapped. Example: a b X c Y d, with X and Y control codes,
    // gives open a b close X c Y open d close.
    int state = 0;
    int depth = 0;
    for (DWORD i = 0; line[i] && i < kLineRoom - 1; ++i) {
        const WORD c = line[i];
        const bool ctrl = c >= ctrlLow && c <= ctrlHigh;
        // In Unicode, depth counts open control codes (even codes open, odd ones close). Wrap
        // codes are written only below depth 2, while state changes regardless.
        const bool wrap = !unicode || depth < 2;
        if (ctrl && unicode) {
            if (c % 2 == 0)
                ++depth;
            else if (depth > 0)
                --depth;
        }
        if (!ctrl && state == 0) {
            if (wrap)
                put(open);
            state = 1;
        } else if (ctrl && state == 1) {
            if (wrap)
                put(close);
            state = 2;
        } else if (ctrl && state == 2) {
            state = 0;
        } else if (ctrl && state == 0) {
            state = 2;
        }
        put(c);
    }
    // A run still open at the end gets its closing code.
    if (state == 1 && (!unicode || depth < 2)) {
        if (n == room && n > 0)
            --n; // the closing code replaces the last code rather than being lost
        put(close);
    }
    return static_cast<unsigned short>(n);
}

// Copies src to out without the two pick-skip codes, appends the end code and answers the place of
// the new terminator. out must hold src's length plus two codes.
unsigned short* CKTListString::CleanCtrlPickSkip(unsigned short* out, const unsigned short* src,
                                                 int unicode) {
    const WORD skipA = unicode ? 0xE050 : 0xFF50;
    const WORD skipB = unicode ? 0xE051 : 0xFF51;
    for (; *src; ++src)
        if (*src != skipA && *src != skipB)
            *out++ = *src;
    *out++ = unicode ? 0xE055 : 0xFF55;
    *out = 0;
    return out;
}

// Writes digits most significant first: 0 to 9 and A to F in Unicode, 0x94 + d in display codes,
// which ConvDispCodeToNum reads back. Digits past the sixteenth from the right are 0. Example: 4
// digits of 0x1A3 give 0, 1, A, 3, or 0x94, 0x95, 0x9E, 0x97.
unsigned short* CKTListString::CloseJumpForTitleHeadStr(unsigned short* p, unsigned short digits,
                                                        unsigned long value, int unicode) {
    for (int i = digits - 1; i >= 0; --i) {
        const unsigned d = static_cast<unsigned>(i < 16 ? value >> (4 * i) & 0xF : 0);
        *p++ = unicode ? static_cast<WORD>(d < 10 ? '0' + d : 'A' + d - 10)
                       : static_cast<WORD>(0x94 + d);
    }
    *p = 0;
    return p;
}

void CKTListString::addJumpForTitleHeadStr(CKTText*, unsigned short* title, unsigned long entryNo,
                                           unsigned short) {
    if (!title)
        return;
    if (m_pDictionary && m_pDictionary->GetNotDisplayHeadStrInExam() == 1)
        return;
    if (m_pProject->GetFileCacheApp() && m_pProject->FileNo2ID(m_FileNo) == 151)
        return;
    const int unicode = IsUnicodeFile() ? 1 : 0;
    const WORD begin = unicode ? 0xE054 : 0xFF54;
    DWORD n = Len(title);
    // A title ending in the jump begin code has no headword after it. That code and the code
    // before it go, and no jump is closed.
    if (n > 0 && title[n - 1] == begin) {
        title[n - 1] = 0;
        if (n > 1)
            title[n - 2] = 0;
        return;
    }
    // The address digits: the text's entry-number and line-offset widths, which the text
    // object takes from the file's address widths.
    const WORD widths = m_pDecodeDict ? m_pDecodeDict->GetEntryNo_LineOffsetWidth(m_FileNo) : 0;
    // Example: widths 0x0804 give 8 entry digits and 4 line digits, so the tail is 13 codes.
    const WORD entryDigits = static_cast<WORD>(widths >> 8);
    const WORD lineDigits = static_cast<WORD>(widths & 0xFF);
    // The title buffer holds kLineRoom codes: the text gives way to the jump's close.
    WORD copy[kLineRoom] = {};
    const DWORD tail = 1u + entryDigits + lineDigits;
    if (tail >= kLineRoom)
        return;
    DWORD w = 0;
    // The title text is cut so that it, the end code and the digits fit in kLineRoom - 1 codes.
    // With a 13-code tail, 498 codes stay.
    for (DWORD i = 0; title[i] && w < kLineRoom - 1 - tail; ++i)
        copy[w++] = title[i];
    WORD* p = CleanCtrlPickSkip(title, copy, unicode);
    p = CloseJumpForTitleHeadStr(p, entryDigits, entryNo, unicode);
    // The line-offset digits are all 0.
    CloseJumpForTitleHeadStr(p, lineDigits, 0, unicode);
}

// ---- Pick-jump and rule-attribute lines ------------------------------------------------------

unsigned short CKTListString::GetPickJumpListStr(tagEntryInfo* record, unsigned short* out,
                                                 unsigned int size) {
    if (!StartLine(record, out, size))
        return 0;
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    const WORD line = record->wLineOffset;
    const WORD own = TagOf(entry, line);
    WORD chosen = line;
    // Only a list line that is not itself a headword line looks ahead, to the first headword line
    // after it. Every other record decodes its own line.
    if (own != 0xFFFF && rule->LST_LN(own) && !rule->TAG_GET_ATTR(own, 0x100)) {
        for (WORD l = static_cast<WORD>(line + 1);; ++l) {
            const WORD tag = TagOf(entry, l);
            if (tag == 0xFFFF)
                break;
            if (rule->TAG_GET_ATTR(tag, 0x100)) {
                chosen = l;
                break;
            }
        }
    }
    WORD work[kLineRoom] = {};
    Decode(entry, chosen, work);
    CleanStringByCommonRule(work);
    CheckSpaces(work);
    return static_cast<unsigned short>(CopyN(out, work, size));
}

int CKTListString::GetTagLine(const tagEntryInfo* record, unsigned long attrBits,
                              unsigned short* out, int direction) {
    // Answers -1 for no attribute bits, and 0 for a missing record or buffer, or when no line
    // matches before the entry's end. Answers 1 with the line decoded into out.
    if (attrBits == 0)
        return -1;
    if (!record || !out)
        return 0;
    CKTTagRuleSet* rule = Rule();
    const DWORD entry = record->dwEntryNo;
    for (long l = record->wLineOffset; l >= 0 && l<0xFFFF; l += direction> 0 ? 1 : -1) {
        const WORD tag = TagOf(entry, static_cast<WORD>(l));
        if (tag == 0xFFFF)
            return 0;
        if (rule->TAG_GET_ATTR(tag, static_cast<DWORD>(attrBits))) {
            Decode(entry, static_cast<WORD>(l), out);
            return 1;
        }
    }
    return 0;
}

// Code types 2 and 4 give 2, 5 gives 3, and any other type gives 1.
unsigned char CKTListString::Ime2CleanLangType(unsigned char inputKind) {
    switch (inputKind) {
    case 2:
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return 1;
    }
}
