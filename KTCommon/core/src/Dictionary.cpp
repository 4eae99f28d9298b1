// CKTDictionary: description getters, cached objects from the card, data-file
// registration and the preparation of records for the history and the word
// collection.
//
// Entry records are handled as their 32 stored bytes (EntryBytes.h): the
// record type itself belongs to the searches.
#include "KTCommon/Dictionary.h"

#include "KTCommon/Card.h"
#include "KTCommon/CleanList.h"
#include "KTCommon/DictSeams.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/KTDllFile.h"
#include "KTCommon/KTIdiomSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/KeyText.h"
#include "KTCommon/SearchInfo.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Attribute bit read by IsUnicodeDictID, the icon getters and InitialObject. A dictionary with
// this bit and no search info is still registered in the file cache, and counts as a user
// dictionary in CKTDictionaryApp's passes and lookups.
constexpr WORD kAttrUserCustom = 0x10;
constexpr DWORD kFlagInside = 0x8;
constexpr DWORD kFlagPhrase = 0x10;
constexpr DWORD kFlagExample = 0x2000;
constexpr DWORD kFlagReference = 0x20000;
// kFlagListType3 and kFlagPhrase together make up the 0x200010 that the phrase branch of
// ModifyHistEntryInfo ORs in. A record marked that way never passes the example test in
// GetDataTypeByEntryInfo.
constexpr DWORD kFlagListType3 = 0x200000;
constexpr WORD kKindExample = 0x400;
// Fixed history key given to every phrase record by ModifyHistEntryInfo, in place of the key built
// from a dictionary ID, task and search ID.
constexpr DWORD kIdiomHistKey = 0xFFF25204;
// Task ID that GetTaskID reports for a user dictionary instead of m_TaskID.
constexpr BYTE kUserTaskID = 0x58;

/// Reads and writes back the 32 bytes of a record around an edit.
class CEntryEdit {
public:
    // Copies the record's bytes on construction. Edits made through e reach the record only when
    // the destructor writes them back, so reads of the record in the meantime still see the old
    // bytes.
    explicit CEntryEdit(tagEntryInfo* entry) : m_pEntry(entry), e(TKTEntryBytes::From(entry)) {}
    ~CEntryEdit() { e.To(m_pEntry); }
    // A copy would write its own bytes back to the same record a second time, overwriting the
    // first write-back.
    CEntryEdit(const CEntryEdit&) = delete;
    CEntryEdit& operator=(const CEntryEdit&) = delete;

private:
    tagEntryInfo* m_pEntry;

public:
    TKTEntryBytes e;
};

// Writes the line field straight into the record's bytes, with no TKTEntryBytes copy; it is seen
// at once by later reads.
void SetLine(tagEntryInfo* entry, WORD line) {
    KTPutU16(reinterpret_cast<BYTE*>(entry) + TKTEntryBytes::kLine, line);
}
WORD GetLine(tagEntryInfo* entry) {
    return KTGetU16(reinterpret_cast<BYTE*>(entry) + TKTEntryBytes::kLine);
}

} // namespace

// m_pDictInfo points at this object's own m_DictInfo. All cached object pointers start null and
// are fetched from the card on first request.
CKTDictionary::CKTDictionary()
    : m_pDictInfo(&m_DictInfo), m_pCard(nullptr), m_pProject(nullptr), m_pSearch(nullptr),
      m_pSplChkSearch(nullptr), m_pMainText(nullptr), m_pText{},
      m_pMainTagRule(nullptr), m_pTagRule{}, m_pSplitWord(nullptr), m_pListString(nullptr),
      m_pListViewDataMng(nullptr), m_pMainTextViewDataMng(nullptr), m_pTextViewDataMng{} {
    m_bFileType = 0;
}

// Copies the description and then nulls the three owned pointers, so nothing taken from dictInfo
// is deleted by this dictionary. The search info, clean rules and library are created later
// through the GetNew* methods.
CKTDictionary::CKTDictionary(const TKTDictInfo* dictInfo, CKTCard* card, CKTProject* project)
    : CKTDictionary() {
    if (dictInfo)
        m_DictInfo = *dictInfo;
    m_DictInfo.m_pSearchInfo = nullptr;
    m_DictInfo.m_pCleanRules = nullptr;
    m_DictInfo.m_pDllFile = nullptr;
    m_pCard = card;
    m_pProject = project;
}

CKTDictionary::~CKTDictionary() {
    delete m_DictInfo.m_pSearchInfo;
    m_DictInfo.m_pSearchInfo = nullptr;
    // Only the main window's tag rule is deleted here; the pop-up slots in m_pTagRule are left
    // alone, because ForgetTagRule and DestroyPopWindow treat them as shared.
    if (m_pMainTagRule)
        KTDeleteTagRule(m_pMainTagRule);
    m_pMainTagRule = nullptr;
    delete m_DictInfo.m_pCleanRules;
    m_DictInfo.m_pCleanRules = nullptr;
    // The library object is deleted by the dictionary list, after the dictionary.
}

// The ID argument is ignored; the single file name of the description is returned.
const WCHAR* CKTDictionary::GetFileNameByID(WORD) {
    return m_DictInfo.m_FileName.c_str();
}
int CKTDictionary::GetFileType() {
    return 0;
}
// The ID argument is ignored. The result depends only on the user-custom attribute bit, which
// CKTDictionaryApp uses to tell user dictionaries apart.
int CKTDictionary::IsUnicodeDictID(WORD) {
    return (m_DictInfo.m_Attribute & kAttrUserCustom) ? 1 : 0;
}

// Moves the record's line to the first key line of the phrase domain around it. The result is what
// GetPhrNoByEntryInfo matches on.
void CKTDictionary::AdjustPhraseOffset(tagEntryInfo* entry) {
    CKTTagRuleSet* rule =
        GetTagRule(m_DictInfo.m_DictID, m_pProject ? m_pProject->GetTextType() : 0);
    const DWORD entryNo = TKTEntryBytes::From(entry).EntryNo();
    WORD line = GetLine(entry);
    int depth = 0;
    // Walk back to the start of the phrase domain the line lies in (nested domains counted).
    while (line > 0) {
        --line;
        const WORD domain = KTTagRuleIsDomain(rule, KTTagRuleGetTagCode(rule, entryNo, line));
        if (domain == 0)
            continue;
        if (!(domain & 0x100)) {
            ++depth;
        } else if (depth == 0) {
            break;
        } else {
            --depth;
        }
    }
    // Forward to the first key line; a tag code of 0xFFFF is past the entry's last line.
    for (WORD tag = KTTagRuleGetTagCode(rule, entryNo, line);
         tag != 0xFFFF && !KTTagRuleKeyLine(rule, tag);
         tag = KTTagRuleGetTagCode(rule, entryNo, ++line)) {
    }
    // If no key line was found, this stores the line whose tag code was 0xFFFF.
    SetLine(entry, line);
}

void CKTDictionary::AdjustDerivativeOffset(tagEntryInfo* entry) {
    // Steps the line back by one. A line of 0 wraps to 0xFFFF through the WORD cast.
    SetLine(entry, static_cast<WORD>(GetLine(entry) - 1));
}

DWORD CKTDictionary::GetPhrNoByEntryInfo(tagEntryInfo* entry) {
    // The entry's phrases from the start, in the idiom search's order; the first at the entry's
    // line gives its record number. They are taken in one call: a walk record by record finds
    // its place by line offset, so two phrases on one line would send it round forever.
    if (!entry)
        return 0xFFFFFFFF;
    CKTIdiomSearch search(m_pProject);
    tagIdiomSearchInfo request{};
    request.Entry = *entry;
    request.bMode = 1;
    search.InitSearch(&request);
    search.StartSearch();
    const WORD count = search.GetCount();
    if (count == 0)
        return 0xFFFFFFFF;
    // The buffer is sized to the count, so the single GetNextRecord call can return every phrase.
    // The i < count test also bounds a larger returned count.
    std::vector<tagEntryInfo> records(count);
    tagEntryInfo from;
    KTEntryInfoSetNull(&from);
    const unsigned long got = search.GetNextRecord(records.data(), &from, count);
    for (unsigned long i = 0; i < got && i < count; ++i)
        if (records[i].wLineOffset == entry->wLineOffset)
            return records[i].dwSearchNo;
    return 0xFFFFFFFF;
}

// Gives the record's kind: kKindExample from the flags alone, or else the attribute of the current
// domain at the record's line.
WORD CKTDictionary::GetDataTypeByEntryInfo(tagEntryInfo* entry) {
    const TKTEntryBytes e = TKTEntryBytes::From(entry);
    const DWORD flags = e.Flags();
    // Example flag set and neither list-type-3 nor phrase flag set: the tag rule is not consulted,
    // and the line plays no part.
    if ((flags & kFlagExample) && !(flags & (kFlagListType3 | kFlagPhrase)))
        return kKindExample;
    CKTTagRuleSet* rule = GetTagRule(e.DictID(), m_pProject ? m_pProject->GetTextType() : 0);
    KTTagRuleBuildDomainStack(rule, e.EntryNo(), e.Line());
    return KTTagRuleDomainAttr(rule, KTTagRuleCurrDomain(rule));
}

// Rewrites a record into its history form: the second line field, the line, the flags, the history
// key and the code type. The branch taken depends on the reference flag, the record's kind and the
// active search type.
void CKTDictionary::ModifyHistEntryInfo(tagEntryInfo* entry, int) {
    if (!entry)
        return;
    CKTDictionary* active = m_pProject ? m_pProject->GetActivedDict() : nullptr;
    const WORD searchType = m_pProject ? m_pProject->GetActivedSearchType() : 0;
    const BYTE language = m_pProject ? static_cast<BYTE>(m_pProject->GetActivedLangID()) : 0;
    const BYTE inputLanguage = KTGetRequestInputLanguage(m_pProject);
    auto put32 = [entry](int offset, DWORD v) {
        KTPutU32(reinterpret_cast<BYTE*>(entry) + offset, v);
    };
    auto key = [](WORD high, BYTE task, BYTE search) {
        return (static_cast<DWORD>(high) << 16) | (static_cast<DWORD>(task) << 8) | search;
    };
    // GetCodeType reports 0xFF when no language info exists; the request's input language is used
    // then.
    auto codeOr = [&](BYTE fallback) {
        const BYTE code = GetCodeType(entry, language);
        return code != 0xFF ? code : fallback;
    };
    BYTE* bytes = reinterpret_cast<BYTE*>(entry);
    // Set for every non-null record, whichever branch follows, including the early return for
    // search type 6.
    KTPutU16(bytes + TKTEntryBytes::kLine2, 0xFFFF);

    if (TKTEntryBytes::From(entry).Flags() & kFlagReference) {
        WORD kind = GetDataTypeByEntryInfo(entry);
        if (kind == kKindExample && GetLine(entry) != 0) {
            const WORD line = GetLine(entry);
            SetLine(entry, 0);
            kind = GetDataTypeByEntryInfo(entry);
            SetLine(entry, line);
        }
        // Whole-entry kinds. The key packs the dictionary ID, task ID and normal search ID.
        // Example: ID 0x1234, task 0x05 and search 0x02 give 0x12340502. The normal search ID is
        // cut to its low byte.
        if (kind == 1 || kind == 2 || kind == 32) {
            SetLine(entry, 0);
            KTPutU16(bytes + TKTEntryBytes::kIndexKind, 0xFFFF);
            put32(TKTEntryBytes::kHistKey, key(m_DictInfo.m_DictID, GetTaskID(),
                                               static_cast<BYTE>(GetPickNormalSearchID(entry))));
            bytes[TKTEntryBytes::kCodeType] = codeOr(inputLanguage);
            return;
        }
        // Phrase kind. The line must be moved to the phrase's key line before GetPhrNoByEntryInfo
        // runs, since that method matches records by line offset.
        if (kind == 16) {
            AdjustPhraseOffset(entry);
            DWORD flags = TKTEntryBytes::From(entry).Flags();
            // Clears the inside flag and sets the phrase and list-type-3 bits (0x200010), which
            // also keeps later GetDataTypeByEntryInfo calls off the example shortcut.
            flags = (flags & ~kFlagInside) | 0x200010;
            put32(TKTEntryBytes::kFlags, flags);
            put32(TKTEntryBytes::kSearchNo2, GetPhrNoByEntryInfo(entry));
            put32(TKTEntryBytes::kHistKey, kIdiomHistKey);
            bytes[TKTEntryBytes::kCodeType] = codeOr(inputLanguage);
            return;
        }
        // Derivative kind: the line is stepped back one, and the record then goes on through the
        // common path below.
        if (kind == 4)
            AdjustDerivativeOffset(entry);
    }
    // Search type 6 leaves the code type and history key as they were.
    if (searchType == 6)
        return;
    bytes[TKTEntryBytes::kCodeType] = inputLanguage;
    // Search types 2 to 4 with an active dictionary get a key with high word 0xFFF2 and the active
    // dictionary's task and search IDs. The code type stays the input language.
    if (searchType >= 2 && searchType <= 4 && active) {
        put32(TKTEntryBytes::kHistKey,
              key(0xFFF2, active->GetTaskID(), active->GetSearchID(entry, language)));
        return;
    }
    // Unlike the whole-entry branch, this uses the dictionary ID stored in the record, not
    // m_DictInfo.m_DictID.
    put32(TKTEntryBytes::kHistKey,
          key(TKTEntryBytes::From(entry).DictID(), GetTaskID(), GetSearchID(entry, language)));
    bytes[TKTEntryBytes::kCodeType] = codeOr(inputLanguage);
}

void CKTDictionary::ModifyMemoEntryInfo(tagEntryInfo* entry, int flag) {
    if (!entry)
        return;
    {
        CEntryEdit edit(entry);
        if (edit.e.Flags() & kFlagInside) {
            KTPutU16(&edit.e.b[TKTEntryBytes::kLine], 0);
            edit.e.SetFlags(edit.e.Flags() & ~kFlagInside);
        }
    }
    ModifyHistEntryInfo(entry, flag);
}

WORD CKTDictionary::GetDictionaryDictID() {
    return m_DictInfo.m_DictID;
}
BYTE CKTDictionary::GetDictionaryCardType(WORD) {
    return m_DictInfo.m_CardType;
}
BYTE CKTDictionary::GetDictionaryVersion(WORD) {
    return m_DictInfo.m_Version;
}
const WCHAR* CKTDictionary::GetDictionaryName(WORD) {
    return m_DictInfo.m_DictName.c_str();
}
const WCHAR* CKTDictionary::GetDictEnglishName() {
    return m_DictInfo.m_EnglishName.c_str();
}
const WCHAR* CKTDictionary::GetDictFullName() {
    return m_DictInfo.m_DictFullName.c_str();
}

// Without clean rules or text, this returns the text's length up to its terminator and ignores
// length. A null text gives 0.
WORD CKTDictionary::CleanListString(WORD length, BYTE language, BYTE search, WCHAR* text) {
    if (m_DictInfo.m_pCleanRules && text)
        return m_DictInfo.m_pCleanRules->CleanListString(language, search, text, length);
    WORD n = 0;
    while (text && text[n])
        ++n;
    return n;
}

int CKTDictionary::SupportSearchList() {
    return m_DictInfo.m_DictSelectList == 1 ? 1 : 0;
}
BYTE CKTDictionary::GetDictCardType() {
    return m_DictInfo.m_CardType;
}
WORD CKTDictionary::GetDictAttribute() {
    return m_DictInfo.m_Attribute;
}
WORD CKTDictionary::GetDisplayIcon() {
    return m_DictInfo.m_DisplayIcon;
}

// Without the user-custom bit, the stored icon is returned for any kind. With it, m_DictIcon is a
// bit mask. Example: an icon of 0x6 gives 130 for kind 2, and 0xFFFF for kind 3.
WORD CKTDictionary::GetDictIconID(WORD kind, tagEntryInfo*) {
    const WORD flags = m_DictInfo.m_Attribute;
    if (!(flags & kAttrUserCustom))
        return m_DictInfo.m_DictIcon;
    const WORD icon = m_DictInfo.m_DictIcon;
    if ((icon & 0x2) && kind == 1)
        return 129;
    if ((icon & 0x4) && kind == 2)
        return 130;
    if ((icon & 0x8) && kind == 3)
        return 131;
    if ((icon & 0x10) && kind == 4)
        return 132;
    return 0xFFFF;
}

// out must hold six WCHARs for a user dictionary and four otherwise. The return value is the
// length without the terminator.
int CKTDictionary::GetDictIconString(WCHAR* out, tagEntryInfo*) {
    if (!out)
        return 0;
    if (m_DictInfo.m_Attribute & kAttrUserCustom) {
        const WCHAR s[] = {0xE052, 0xE04E, 0xE101, 0xFF4F, 0xE053, 0};
        std::copy(std::begin(s), std::end(s), out);
        return 5;
    }
    // The dictionary's icon code is wrapped between two fixed code units.
    out[0] = 0xFF4E;
    out[1] = m_DictInfo.m_DictIcon;
    out[2] = 0xFF4F;
    out[3] = 0;
    return 3;
}

// A user dictionary reports multi-search without consulting search info; otherwise 0 when there is
// none.
BYTE CKTDictionary::GetIsMultiSearch() {
    if (IsUserDict())
        return 1;
    return m_DictInfo.m_pSearchInfo ? m_DictInfo.m_pSearchInfo->GetIsMultiSearch() : 0;
}
BYTE CKTDictionary::GetSearchType() {
    if (IsUserDict())
        return 1;
    return m_DictInfo.m_pSearchInfo ? m_DictInfo.m_pSearchInfo->GetSearchType() : 0;
}
WORD CKTDictionary::IsPinyinSearch() {
    return m_DictInfo.m_PinyinSearch;
}
WORD CKTDictionary::GetHWAndListFlag() {
    return m_DictInfo.m_HWAndListFlag;
}
WORD CKTDictionary::GetExchageExamListFlag() {
    return m_DictInfo.m_ExchangeExmLst;
}
WORD CKTDictionary::GetExchageJapExamListFlag() {
    return m_DictInfo.m_ExchangeJapExmLst;
}
WORD CKTDictionary::GetNotDisplayHeadStrInExam() {
    return m_DictInfo.m_NotDisplayHeadStrInExam;
}
WORD CKTDictionary::GetDisplayAllTextInExam() {
    return m_DictInfo.m_DisplayAllTextInExam;
}
WORD CKTDictionary::GetJumpToPhraseShowIcon() {
    return m_DictInfo.m_JumpToPhraseShowIcon;
}
const WCHAR* CKTDictionary::GetBeginWordOfIgnoreExmHeadStr() {
    return CodeStr(m_DictInfo.m_BeginWordOfIgnoreExmHead);
}
WORD CKTDictionary::GetDisplayUnderLineInList() {
    return m_DictInfo.m_DisplayUnderLineInList;
}
WORD CKTDictionary::GetCodeByExpandHeadWordInExam() {
    return m_DictInfo.m_IgnoreCodeByExpandHeadWord;
}
const WCHAR* CKTDictionary::GetNoDisplayPariCtrlCodesInStrHeadTail() {
    return CodeStr(m_DictInfo.m_NoDispPairCtrlCodes);
}
const WCHAR* CKTDictionary::GetNoDisplayCharAtStringHead() {
    return CodeStr(m_DictInfo.m_NoDispCharAtHead);
}
const WCHAR* CKTDictionary::GetNoDisplayCharAtStringTail() {
    return CodeStr(m_DictInfo.m_NoDispCharAtTail);
}
const WCHAR* CKTDictionary::GetNoDispCodeInExheadInFull() {
    return CodeStr(m_DictInfo.m_NoDispCodeInExheadInFull);
}
const WCHAR* CKTDictionary::GetRemoveCodeAfterRefBook() {
    return CodeStr(m_DictInfo.m_RemoveCodeAfterRefBook);
}
WORD CKTDictionary::GetHasMultiLineInExamList() {
    return m_DictInfo.m_ExamListHasMultiLine;
}
WORD CKTDictionary::IsPinyinDictID() {
    return m_DictInfo.m_IsPinyinDictID;
}
WORD CKTDictionary::IsNonspportFont12() {
    return m_DictInfo.m_NonsupportFont12;
}

int CKTDictionary::SupportSearch(BYTE language) {
    // A user dictionary supports search languages 1 to 3 only.
    if (IsUserDict())
        return language >= 1 && language <= 3 ? 1 : 0;
    return m_DictInfo.m_pSearchInfo ? m_DictInfo.m_pSearchInfo->SupportSearch(language) : 0;
}

int CKTDictionary::SupportSplChck(BYTE language) {
    // These dictionary IDs never support the spelling check, whatever their search info says.
    switch (m_DictInfo.m_DictID) {
    case 0xF003:
    case 0xF005:
    case 0xF006:
    case 0xF007:
    case 0xF008:
    case 0xF009:
    case 0xFFF2:
    case 0xFFFB:
        return 0;
    default:
        break;
    }
    if (m_DictInfo.m_pSearchInfo)
        return m_DictInfo.m_pSearchInfo->GetSpellChkFlag(language) ? 1 : 0;
    // Without search info, only a user dictionary supports it, and only for language 1.
    return IsUserDict() && language == 1 ? 1 : 0;
}

WORD CKTDictionary::GetSpllChckBlockAmout(BYTE language) {
    // Three blocks is the figure used when no search info exists.
    return m_DictInfo.m_pSearchInfo ? m_DictInfo.m_pSearchInfo->GetSpllChckBlockAmout(language) : 3;
}
WORD CKTDictionary::GetSearchNo(BYTE language) {
    if (IsUserDict() || !m_DictInfo.m_pSearchInfo)
        return 0xFFFF;
    return m_DictInfo.m_pSearchInfo->GetSearchNo(language);
}
WORD CKTDictionary::GetSearchInfNo(BYTE language) {
    if (IsUserDict() || !m_DictInfo.m_pSearchInfo)
        return 0xFFFF;
    return m_DictInfo.m_pSearchInfo->GetSearchInfNo(language);
}
WORD CKTDictionary::GetMultiFlag(BYTE language) {
    if (IsUserDict() || !m_DictInfo.m_pSearchInfo)
        return 0;
    return m_DictInfo.m_pSearchInfo->GetMultiFlag(language);
}

// A user dictionary lists only itself. Three WORDs are written (its ID, a 0xFFFF terminator and a
// 0), so out needs room for three, and the count 1 is returned.
WORD CKTDictionary::GetSearchDictList(BYTE language, BYTE listIndex, WORD* out) {
    if (!out)
        return 0;
    if (IsUserDict()) {
        out[0] = m_DictInfo.m_DictID;
        out[1] = 0xFFFF;
        out[2] = 0;
        return 1;
    }
    return m_DictInfo.m_pSearchInfo
               ? m_DictInfo.m_pSearchInfo->GetSearchDictList(language, listIndex, out)
               : 0;
}

int CKTDictionary::SupportFullTextMode() {
    return m_DictInfo.m_FullText == 1 ? 1 : 0;
}
const WCHAR* CKTDictionary::GetExampleCodeStr() {
    return CodeStr(m_DictInfo.m_ExmCode);
}
const WCHAR* CKTDictionary::GetExplainCodeStr() {
    return CodeStr(m_DictInfo.m_ExpCode);
}
const WCHAR* CKTDictionary::GetQinziCodeStr() {
    return CodeStr(m_DictInfo.m_QinziCode);
}
const WCHAR* CKTDictionary::GetExchangeKanjiStr() {
    return CodeStr(m_DictInfo.m_ExchangeKanji);
}
WORD CKTDictionary::GetIdiomType() {
    return m_DictInfo.m_IdiomType;
}

// Cached after the first non-null result. Later calls return that object whatever dictID and
// searchType they pass.
CKTSearch* CKTDictionary::GetSearch(WORD dictID, WORD searchType) {
    if (!m_pSearch && m_pCard)
        m_pSearch = m_pCard->GetSearch(dictID, searchType);
    return m_pSearch;
}

CKTSearch* CKTDictionary::GetSplChkSearch(WORD dictID) {
    // Search type 5 is the spelling-check search; it is cached apart from m_pSearch.
    if (!m_pSplChkSearch && m_pCard)
        m_pSplChkSearch = m_pCard->GetSearch(dictID, 5);
    return m_pSplChkSearch;
}

// Window 0 uses the main slot, and any other window that ValidWindow accepts uses its own pop-up
// slot. Each slot is filled from the card once.
CKTText* CKTDictionary::GetText(WORD dictID, WORD window) {
    if (!ValidWindow(window))
        return nullptr;
    CKTText*& slot = window == 0 ? m_pMainText : m_pText[window];
    if (!slot && m_pCard)
        slot = m_pCard->GetText(dictID, window);
    return slot;
}

CKTTagRuleSet* CKTDictionary::GetTagRule(WORD dictID, WORD window) {
    if (!ValidWindow(window))
        return nullptr;
    CKTTagRuleSet*& slot = window == 0 ? m_pMainTagRule : m_pTagRule[window];
    if (!slot && m_pCard)
        slot = m_pCard->GetTagRule(dictID, window);
    // A pop-up level's object is shared with the other dictionaries shown at that level:
    // bound again at every request (at once when it holds this file's tables already).
    if (slot)
        KTTagRuleBindFile(slot, m_DictInfo.m_FileMapNo);
    return slot;
}

// Only pop-up slots are cleared; the main tag rule is owned and deleted by the destructor. A null
// rule clears nothing, even where slots are null.
void CKTDictionary::ForgetTagRule(const CKTTagRuleSet* rule) {
    for (CKTTagRuleSet*& slot : m_pTagRule)
        if (rule && slot == rule)
            slot = nullptr;
}

// Clears every slot that holds the model, the main slot included.
void CKTDictionary::ForgetTextViewDataMng(const CKTTextViewDataMng* model) {
    if (!model)
        return;
    if (m_pMainTextViewDataMng == model)
        m_pMainTextViewDataMng = nullptr;
    for (CKTTextViewDataMng*& slot : m_pTextViewDataMng)
        if (slot == model)
            slot = nullptr;
}

void CKTDictionary::ForgetText(const CKTText* text) {
    if (!text)
        return;
    if (m_pMainText == text)
        m_pMainText = nullptr;
    for (CKTText*& slot : m_pText)
        if (slot == text)
            slot = nullptr;
}

CKTSplitWord* CKTDictionary::GetSplitWord(WORD dictID) {
    if (!m_pSplitWord && m_pCard)
        m_pSplitWord = m_pCard->GetSplitWord(dictID);
    return m_pSplitWord;
}

CKTListString* CKTDictionary::GetListString(WORD dictID) {
    if (!m_pListString && m_pCard)
        m_pListString = m_pCard->GetListString(dictID);
    // The cached object is set to the requested ID when it differs, so a later caller with another
    // ID gets it rebound.
    if (m_pListString && KTListStringGetDictID(m_pListString) != dictID)
        KTListStringSetDictID(m_pListString, dictID);
    return m_pListString;
}

CKTListViewDataMng* CKTDictionary::GetListViewDataMng(WORD dictID) {
    if (!m_pListViewDataMng && m_pCard)
        m_pListViewDataMng = m_pCard->GetListViewDataMng(dictID);
    return m_pListViewDataMng;
}

CKTTextViewDataMng* CKTDictionary::GetTextViewDataMng(WORD dictID, WORD window) {
    if (!ValidWindow(window))
        return nullptr;
    CKTTextViewDataMng*& slot = window == 0 ? m_pMainTextViewDataMng : m_pTextViewDataMng[window];
    if (!slot && m_pCard)
        slot = m_pCard->GetTextViewDataMng(dictID, window);
    return slot;
}

void* CKTDictionary::GetCustomedObject(WORD, void*) {
    return nullptr;
}

// Clears this dictionary's slots for the window, so the next Get* fetches from the card again.
// Window 0 keeps m_pMainTagRule, which the destructor deletes.
void CKTDictionary::DestroyPopWindow(WORD window) {
    if (!ValidWindow(window))
        return;
    if (window == 0) {
        m_pMainText = nullptr;
        m_pMainTextViewDataMng = nullptr;
    } else {
        m_pText[window] = nullptr;
        m_pTagRule[window] = nullptr;
        m_pTextViewDataMng[window] = nullptr;
    }
    if (m_pCard)
        m_pCard->DestroyPopWindow(window);
}

void* CKTDictionary::GetDefaultObject(WORD) {
    return nullptr;
}

// Registers the data file with the project's file cache and writes the returned number into
// dictInfo->m_FileMapNo. GetTagRule binds with that number, so registration must come first.
WORD CKTDictionary::AddOneDictToFileCache(TKTDictInfo* dictInfo) {
    TKTFileInfo file;
    file.m_wFileID = dictInfo->m_DictID;
    file.m_wMapNo = dictInfo->m_FileMapNo;
    file.m_strFileName = dictInfo->m_FileName;
    file.m_pOwner = this;
    // Card type 3 passes the dictionary's own attribute, type 2 passes 514, and any other type
    // passes 2.
    file.m_wAttr = dictInfo->m_CardType == 3   ? dictInfo->m_Attribute
                   : dictInfo->m_CardType == 2 ? 514
                                               : 2;
    file.m_dwSize = KTVerifiedFileSize(m_pProject, file.m_strFileName.c_str());
    // Without a project, 0xFFFF is stored as the map number.
    const WORD fileNo = m_pProject ? m_pProject->GetFileCacheApp()->AddOneDictFile(&file) : 0xFFFF;
    dictInfo->m_FileMapNo = fileNo;
    return fileNo;
}

// The library is made once. Later paths are ignored, and with a null or empty path and no library
// the result is nullptr. FreeObject deletes it after the dictionary.
CKTDllFile* CKTDictionary::GetNewDllFile(const WCHAR* path) {
    if (!m_DictInfo.m_pDllFile && path && path[0])
        m_DictInfo.m_pDllFile = new CKTDllFile(path, 0);
    return m_DictInfo.m_pDllFile;
}

// The arguments matter only on the first call, which creates the object.
CKTSearchInfo* CKTDictionary::GetNewSearchInfo(BYTE multiKind, BYTE searchType) {
    if (!m_DictInfo.m_pSearchInfo)
        m_DictInfo.m_pSearchInfo = new CKTSearchInfo(multiKind, searchType);
    return m_DictInfo.m_pSearchInfo;
}

// Sets up the search info, registering the file first for a multi-search dictionary, and reports a
// data fault for a list name that names no dictionary. Returns the set-up result. Without search
// info, only a user-custom dictionary is registered, and it succeeds.
int CKTDictionary::InitialObject() {
    if (CKTSearchInfo* info = m_DictInfo.m_pSearchInfo) {
        if (info->GetIsMultiSearch() == 1)
            AddOneDictToFileCache(&m_DictInfo);
        const int ok = info->InitialObject(m_pProject);
        int lang = 0, list = 0;
        // The search for an unknown name runs only after a failure and with a project. m_pProject
        // is used below only when a name was found, which needs a project.
        const std::u16string unknown = ok || !m_pProject
                                           ? std::u16string()
                                           : info->FindUnknownListName(m_pProject, &lang, &list);
        if (!unknown.empty()) {
            char key[32];
            // Example: language 3 and list 12 give the key "SearchDictList0312".
            std::snprintf(key, sizeof key, "SearchDictList%02d%02d", lang, list);
            m_pProject->AddDataFault(
                m_DictInfo.m_DictID,
                std::string(m_DictInfo.m_CardType == 2 ? "the memory card's" : "the unit's") +
                    " configuration: [" + plat::Utf16ToUtf8(m_DictInfo.m_EnglishName) + "] " + key +
                    ": \"" + plat::Utf16ToUtf8(unknown) + "\" names no dictionary of the configuration");
        }
        return ok;
    }
    if (!(m_DictInfo.m_Attribute & kAttrUserCustom))
        return 0;
    AddOneDictToFileCache(&m_DictInfo);
    return 1;
}

CKTCleanListRuleSet* CKTDictionary::GetNewCleanListRule() {
    if (!m_DictInfo.m_pCleanRules)
        m_DictInfo.m_pCleanRules = new CKTCleanListRuleSet;
    return m_DictInfo.m_pCleanRules;
}

CKTProject* CKTDictionary::GetProject() {
    return m_pProject;
}
CKTDllFile* CKTDictionary::SetDllInfo(CKTDllFile* library) {
    // Returns the library held before. That pointer is no longer referenced here, so it is no
    // longer deleted with this dictionary.
    return std::exchange(m_DictInfo.m_pDllFile, library);
}
CKTDllFile* CKTDictionary::ClearDllInfo() {
    return std::exchange(m_DictInfo.m_pDllFile, nullptr);
}
CKTDllFile* CKTDictionary::GetDllInfo() {
    return m_DictInfo.m_pDllFile;
}

BYTE CKTDictionary::GetSearchID(tagEntryInfo*, BYTE language) {
    // A user dictionary uses search ID 0 for language 1 and 1 for any other language.
    if (IsUserDict())
        return language == 1 ? 0 : 1;
    const CKTSearchInfo* info = m_DictInfo.m_pSearchInfo;
    if (!info)
        return 0;
    const CKTSearchLangInfo* lang = info->GetLangInfo(language);
    // An unknown language falls back to the default language info; with neither, the ID is 0.
    if (!lang)
        lang = info->GetDefaultLangInfo();
    return lang ? lang->GetSearchId() : 0;
}

WORD CKTDictionary::GetPickNormalSearchID(tagEntryInfo*) {
    return m_DictInfo.m_NormalSearchId;
}
WORD CKTDictionary::GetPickPhrSearchID(tagEntryInfo*) {
    return m_DictInfo.m_PhrSearchId;
}
int CKTDictionary::FuncReserve1(void*, void*) {
    return 0;
}
int CKTDictionary::FuncReserve2(void*, void*) {
    return 0;
}
int CKTDictionary::FuncReserve3(void*, void*) {
    return 0;
}
int CKTDictionary::FuncReserve4(void*, void*) {
    return 0;
}
int CKTDictionary::FuncReserve5(void*, void*) {
    return 0;
}

BYTE CKTDictionary::GetTaskID() {
    return IsUserDict() ? kUserTaskID : m_DictInfo.m_TaskID;
}

// 0xFF means no code type, and ModifyHistEntryInfo then falls back to the input language. A user
// dictionary always returns the request's input language.
BYTE CKTDictionary::GetCodeType(tagEntryInfo*, BYTE language) {
    if (IsUserDict())
        return KTGetRequestInputLanguage(m_pProject);
    const CKTSearchInfo* info = m_DictInfo.m_pSearchInfo;
    if (!info)
        return 0xFF;
    const CKTSearchLangInfo* lang = info->GetLangInfo(language);
    if (!lang)
        lang = info->GetDefaultLangInfo();
    return lang ? lang->GetCodeType() : 0xFF;
}

// ---------------------------------------------------------------------------
// CKTDictionaryApp

CKTDictionaryApp* CKTDictionaryApp::GetDefaultObject(CKTProject* project) {
    // Built on the first call with that call's project; the project argument of later calls is
    // ignored. FreeObject runs from the destructor at program exit.
    static CKTDictionaryApp object(project);
    return &object;
}

CKTDictionaryApp::CKTDictionaryApp(CKTProject* project) : m_pProject(project) {}
CKTDictionaryApp::~CKTDictionaryApp() {
    FreeObject();
}

void CKTDictionaryApp::FreeObject() {
    std::vector<CKTDictionary*> dicts;
    // The list is emptied before any deletion, so lookups made during a destructor find no
    // dictionary.
    dicts.swap(m_Dicts);
    for (CKTDictionary* dict : dicts) {
        // The library pointer is read before the dictionary is deleted, since the dictionary's
        // destructor leaves the library alone.
        CKTDllFile* library = dict->GetDllInfo();
        delete dict;
        delete library;
    }
}

CKTDictionary* CKTDictionaryApp::Append(CKTDictionary* dict) {
    // A null dictionary is returned but never added to the list.
    if (dict)
        m_Dicts.push_back(dict);
    return dict;
}

CKTDictionary* CKTDictionaryApp::GetNewDictionary(const TKTDictInfo* dictInfo, CKTCard* card) {
    return Append(new CKTDictionary(dictInfo, card, m_pProject));
}

CKTDictionary* CKTDictionaryApp::GetUnitNewDictionary(TKTDictInfo* dictInfo, CKTCard* card) {
    if (const TCustomDict* row = m_pProject ? m_pProject->GetCustomDictTbl() : nullptr) {
        // The custom table ends at a row with ID 0xFFFF. The first row with a matching ID and a
        // factory decides, and a null result from that factory is returned as is.
        for (; row->wDictID != 0xFFFF; ++row) {
            if (row->wDictID == dictInfo->m_DictID && row->pfnNewDictionary)
                return Append(row->pfnNewDictionary(dictInfo, card, m_pProject));
        }
    }
    return GetNewDictionary(dictInfo, card);
}

CKTDictionary* CKTDictionaryApp::GetNewDictionaryEx(TKTDictInfo* dictInfo, CKTCard* card,
                                                    CKTDllFile* library) {
    if (!library)
        return GetNewDictionary(dictInfo, card);
    CKTDictionary* dict = library->GetCustomedDictionary(dictInfo, card, m_pProject);
    // A null result from the library's factory gives nullptr, with no fallback to a plain
    // dictionary.
    if (!dict)
        return nullptr;
    // Attaching the library makes FreeObject delete it together with this dictionary.
    dict->SetDllInfo(library);
    return Append(dict);
}

CKTDictionary* CKTDictionaryApp::GetDictionary(WORD id) {
    // The first dictionary with the ID wins, in the order they were appended.
    for (CKTDictionary* dict : m_Dicts) {
        if (dict->GetDictionaryDictID() == id)
            return dict;
    }
    return nullptr;
}

BYTE CKTDictionaryApp::GetDictionaryCardType(WORD id) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetDictionaryCardType(id) : 0;
}
BYTE CKTDictionaryApp::GetDictionaryVersion(WORD id) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetDictionaryVersion(id) : 0;
}
const WCHAR* CKTDictionaryApp::GetDictionaryName(WORD id) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetDictionaryName(id) : nullptr;
}
CKTSearch* CKTDictionaryApp::GetSearch(WORD id, WORD searchType) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetSearch(id, searchType) : nullptr;
}
CKTText* CKTDictionaryApp::GetText(WORD id, WORD window) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetText(id, window) : nullptr;
}
CKTTagRuleSet* CKTDictionaryApp::GetTagRule(WORD id, WORD window) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetTagRule(id, window) : nullptr;
}
CKTSplitWord* CKTDictionaryApp::GetSplitWord(WORD id) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetSplitWord(id) : nullptr;
}
CKTListString* CKTDictionaryApp::GetListString(WORD id) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetListString(id) : nullptr;
}
CKTListViewDataMng* CKTDictionaryApp::GetListViewDataMng(WORD id) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetListViewDataMng(id) : nullptr;
}
CKTTextViewDataMng* CKTDictionaryApp::GetTextViewDataMng(WORD id, WORD window) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetTextViewDataMng(id, window) : nullptr;
}
void* CKTDictionaryApp::GetCustomedObject(WORD id, void* parameter) {
    CKTDictionary* d = GetDictionary(id);
    return d ? d->GetCustomedObject(id, parameter) : nullptr;
}

// Case-insensitive only for ASCII letters, and the whole name must match. For example "Abc"
// matches "aBC", but "Ab" does not. User dictionaries are never matched.
WORD CKTDictionaryApp::GetDictIDByEngName(const WCHAR* name) {
    if (!name)
        return 0xFFFF;
    auto lower = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
    for (CKTDictionary* dict : m_Dicts) {
        if (dict->IsUnicodeDictID(dict->GetDictionaryDictID()))
            continue;
        const WCHAR* eng = dict->GetDictEnglishName();
        std::size_t i = 0;
        while (name[i] && eng[i] && lower(name[i]) == lower(eng[i]))
            ++i;
        if (!name[i] && !eng[i])
            return dict->GetDictionaryDictID();
    }
    return 0xFFFF;
}

int CKTDictionaryApp::GetDictListCount() {
    return static_cast<int>(std::count_if(m_Dicts.begin(), m_Dicts.end(), [](CKTDictionary* d) {
        return d->SupportSearchList() == 1;
    }));
}

// n counts from 1 among dictionaries that support the search list. For n = 2, the first such
// dictionary takes n to 1 and is skipped, and the second takes it to 0 and is returned. Others are
// skipped before n is decremented.
int CKTDictionaryApp::GetDictListItem(int n, WORD* outID, const WCHAR** outName) {
    if (n < 1)
        return 0;
    for (CKTDictionary* dict : m_Dicts) {
        if (dict->SupportSearchList() != 1 || --n > 0)
            continue;
        const WORD id = dict->GetDictionaryDictID();
        if (outID)
            *outID = id;
        if (outName)
            *outName = dict->GetDictionaryName(id);
        return 1;
    }
    return 0;
}

int CKTDictionaryApp::GetAllUserDictList(WORD* out, int searchFirst) {
    if (!out)
        return 0;
    CKTUsbFile* unit = m_pProject ? m_pProject->GetUsbFileApp() : nullptr;
    // Dictionaries marked with attribute 0x200 are listed only when a disk card exists or the
    // cards come from SD.
    const bool sd = unit && (unit->ExistUDiskCard() == 1 || unit->IsDictCardFromSD() != 0);
    int n = 0;
    // At most 200 user dictionaries exist; the bound keeps the caller's 250 slots safe.
    auto add = [&](bool onCard) {
        for (CKTDictionary* dict : m_Dicts) {
            if (dict->GetDictCardType() != 3 || ((dict->GetDictAttribute() & 0x200) != 0) != onCard)
                continue;
            // At most 248 IDs are stored, so with the terminator no more than 249 slots are
            // written. The return value is the count without the terminator.
            if (n < 248)
                out[n++] = dict->GetDictionaryDictID();
        }
    };
    // searchFirst == 1 puts the marked dictionaries before the others; any other value puts them
    // after.
    if (searchFirst == 1 && sd)
        add(true);
    add(false);
    if (searchFirst != 1 && sd)
        add(true);
    out[n] = 0xFFFF;
    return n;
}

int CKTDictionaryApp::InitialObject(int pass) {
    // Dictionaries made while initialising (none are) would not be visited.
    const std::vector<CKTDictionary*> dicts = m_Dicts;
    // A dictionary whose set-up fails (a damaged search list) leaves the others set up: their
    // files would otherwise never be registered and their searches find nothing.
    int result = 1;
    for (CKTDictionary* dict : dicts) {
        const bool user = dict->IsUnicodeDictID(dict->GetDictionaryDictID()) != 0;
        // Pass 1 sets up only user dictionaries, and any other pass only the rest. The result is 0
        // when any set-up in the pass failed.
        if (user != (pass == 1))
            continue;
        if (dict->InitialObject() == 0)
            result = 0;
    }
    return result;
}
