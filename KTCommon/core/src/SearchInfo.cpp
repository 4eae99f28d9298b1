// Search configuration of a dictionary: languages, search numbers and the
// lists of dictionaries that a search in a language covers. A list is read as
// names and resolved to dictionary IDs once every dictionary exists.
#include "KTCommon/SearchInfo.h"

#include <new>

#include "ConfigText.h"

namespace {

// Shared by every list in the process. While it is null, every name counts as unresolved, so
// InitialObject fails for any list that holds a name, and FindUnknownListName reports the first
// name it reaches.
PFN_KTDictIDByEngName g_resolver = nullptr;

} // namespace

// ---- CKTSearchDictList ----

CKTSearchDictList::CKTSearchDictList(BYTE listIndex, const WCHAR* text) : m_IndexNo(listIndex) {
    // A null text gives a list with no names. The names are only stored here; no ID exists until
    // InitialObject resolves them against a project.
    if (text == nullptr) return;
    for (const std::u16string& name : ktcore::SplitList(text)) AddOneDictStr(name);
}

// Replaces the resolver for all lists at once and returns the one it replaces, so a caller can put
// the earlier resolver back afterwards.
PFN_KTDictIDByEngName CKTSearchDictList::SetDictIDResolver(PFN_KTDictIDByEngName resolver) {
    const PFN_KTDictIDByEngName previous = g_resolver;
    g_resolver = resolver;
    return previous;
}

// Duplicate names are not filtered out. Each copy is resolved and stored as its own ID.
void CKTSearchDictList::AddOneDictStr(const std::u16string& name) { m_Names.push_back(name); }

// A list holds at most 100 IDs (the most a search merges from one card); further
// names of a configuration are not searched, so no caller's list buffer is passed.
void CKTSearchDictList::AddOneDict(WORD dictID) {
    // Names past the hundredth must still resolve for InitialObject to succeed, even though their
    // IDs are dropped here.
    if (m_IDs.size() < 100) m_IDs.push_back(dictID);
}

int CKTSearchDictList::InitialObject(CKTProject* project) {
    // Clearing first means that calling this again rebuilds the list instead of adding to it.
    m_IDs.clear();
    for (const std::u16string& name : m_Names) {
        const WORD id = g_resolver != nullptr ? g_resolver(project, name.c_str()) : 0xFFFF;
        // Stops at the first name that does not resolve and keeps the IDs gathered so far.
        // Example: with names A, B and C where only B is unknown, m_IDs holds A's ID and the call
        // returns 0.
        if (id == 0xFFFF) return 0;
        AddOneDict(id);
    }
    return 1;
}

WORD CKTSearchDictList::GetSearchDictList(WORD* out) const {
    // out needs room for the IDs plus two more WORDs: 0xFFFF, then 0. With at most 100 IDs that is
    // 102 WORDs. An empty list writes {0xFFFF, 0} and returns 0. The count returned leaves out
    // both terminators.
    std::size_t n = 0;
    for (WORD id : m_IDs) out[n++] = id;
    out[n] = 0xFFFF;
    out[n + 1] = 0;
    return static_cast<WORD>(m_IDs.size());
}

// ---- CKTSearchDictListSet ----

CKTSearchDictListSet::CKTSearchDictListSet(const WCHAR* text) {
    if (text != nullptr) AddOneList(text);
}

int CKTSearchDictListSet::AddOneList(const WCHAR* text) {
    // The index number is the list's position at the moment it is added: 0 for the first list, 1
    // for the second, and so on. Nothing here removes a list, so these numbers stay equal to the
    // positions.
    m_Lists.push_back(std::make_unique<CKTSearchDictList>(static_cast<BYTE>(m_Lists.size()), text));
    return 1;
}

int CKTSearchDictListSet::InitialObject(CKTProject* project) {
    for (auto& list : m_Lists) {
        // The first list that fails ends the pass, and the lists after it keep their old IDs.
        if (list->InitialObject(project) == 0) return 0;
    }
    return 1;
}

WORD CKTSearchDictListSet::GetSearchDictList(BYTE listIndex, WORD* out) const {
    for (const auto& list : m_Lists) {
        // Lists are found by index number. A missing index and an empty list both return 0, but
        // for a missing index out is not written at all.
        if (list->GetIndexNo() == listIndex) return list->GetSearchDictList(out);
    }
    return 0;
}

// ---- CKTSearchLangInfo ----

CKTSearchLangInfo::CKTSearchLangInfo(BYTE language, WORD searchNo, WORD searchInfNo, WORD multiFlag,
                                     WORD spellCheckFlag, WORD blockAmount)
    : m_LangType(language), m_SearchNo(searchNo), m_SearchInfNo(searchInfNo), m_MultiFlag(multiFlag),
      m_SpellChkFlag(spellCheckFlag), m_BlockAmount(blockAmount) {}

// The block amount is left as the constructor set it; only the other five values are replaced.
int CKTSearchLangInfo::SetLangInfo(BYTE language, WORD searchNo, WORD searchInfNo, WORD multiFlag,
                                   WORD spellCheckFlag) {
    m_LangType = language;
    m_SearchNo = searchNo;
    m_SearchInfNo = searchInfNo;
    m_MultiFlag = multiFlag;
    m_SpellChkFlag = spellCheckFlag;
    return 1;
}

CKTSearchDictListSet* CKTSearchLangInfo::GetNewSearchDictList() {
    // The set is created on the first call only. Later calls return the same set, so the lists
    // added through it accumulate.
    if (!m_pDictLists) m_pDictLists = std::make_unique<CKTSearchDictListSet>();
    return m_pDictLists.get();
}

int CKTSearchLangInfo::InitialObject(CKTProject* project) {
    // A language that never received a list set fails here, and that failure makes
    // CKTSearchInfo::InitialObject fail too.
    return m_pDictLists ? m_pDictLists->InitialObject(project) : 0;
}

// ---- CKTSearchInfo ----

int CKTSearchInfo::SetSearchMulti(BYTE multiType) {
    m_MultiType = multiType;
    return 1;
}

int CKTSearchInfo::SetSearchType(BYTE searchType) {
    m_SearchType = searchType;
    return 1;
}

CKTSearchLangInfo* CKTSearchInfo::GetNewSearchLangnfo(BYTE language, WORD searchNo, WORD searchInfNo,
                                                      WORD multiFlag, WORD spellCheckFlag, WORD blockAmount) {
    // If allocation fails, the call returns null and adds nothing. The same language can be added
    // twice, but GetLangInfo only ever finds the entry added first.
    auto* entry = new (std::nothrow)
        CKTSearchLangInfo(language, searchNo, searchInfNo, multiFlag, spellCheckFlag, blockAmount);
    if (entry == nullptr) return nullptr;
    m_Langs.emplace_back(entry);
    return entry;
}

int CKTSearchInfo::InitialObject(CKTProject* project) {
    // Every language must resolve all of its lists; the first one that fails ends the pass and the
    // call returns 0.
    for (auto& lang : m_Langs) {
        if (lang->InitialObject(project) == 0) return 0;
    }
    return 1;
}

// Walks languages in the order they were added, then lists in order, then names in order. lang and
// list receive 1-based positions, not the language type or the index number. Example: an unknown
// name in the second list of the first language sets *lang = 1 and *list = 2. When every name
// resolves, the result is empty and the outputs are left unchanged.
std::u16string CKTSearchInfo::FindUnknownListName(CKTProject* project, int* lang, int* list) const {
    for (std::size_t n = 0; n < m_Langs.size(); ++n) {
        const CKTSearchDictListSet* lists = m_Langs[n]->GetSearchDictList();
        for (std::size_t m = 0; lists && m < lists->GetListCount(); ++m) {
            for (const std::u16string& name : lists->GetList(m)->GetNames()) {
                if (g_resolver != nullptr && g_resolver(project, name.c_str()) != 0xFFFF)
                    continue;
                if (lang)
                    *lang = static_cast<int>(n + 1);
                if (list)
                    *list = static_cast<int>(m + 1);
                return name;
            }
        }
    }
    return {};
}

CKTSearchLangInfo* CKTSearchInfo::GetLangInfo(BYTE language) const {
    for (const auto& lang : m_Langs) {
        // When a language appears more than once, the first entry wins.
        if (lang->GetLangType() == language) return lang.get();
    }
    return nullptr;
}

CKTSearchLangInfo* CKTSearchInfo::GetDefaultLangInfo() const {
    // The default language is the one added first.
    return m_Langs.empty() ? nullptr : m_Langs.front().get();
}

int CKTSearchInfo::SupportSearch(BYTE language) const { return GetLangInfo(language) != nullptr ? 1 : 0; }

WORD CKTSearchInfo::GetSearchNo(BYTE language) const {
    const CKTSearchLangInfo* lang = GetLangInfo(language);
    // An absent language gives 0xFFFF for both search numbers, 0 for the two flags and 3 for the
    // block amount.
    return lang != nullptr ? lang->GetSearchNo() : 0xFFFF;
}

WORD CKTSearchInfo::GetSearchInfNo(BYTE language) const {
    const CKTSearchLangInfo* lang = GetLangInfo(language);
    return lang != nullptr ? lang->GetSearchInfNo() : 0xFFFF;
}

WORD CKTSearchInfo::GetMultiFlag(BYTE language) const {
    const CKTSearchLangInfo* lang = GetLangInfo(language);
    return lang != nullptr ? lang->GetMultiFlag() : 0;
}

WORD CKTSearchInfo::GetSpellChkFlag(BYTE language) const {
    const CKTSearchLangInfo* lang = GetLangInfo(language);
    return lang != nullptr ? lang->GetSpellChkFlag() : 0;
}

WORD CKTSearchInfo::GetSpllChckBlockAmout(BYTE language) const {
    const CKTSearchLangInfo* lang = GetLangInfo(language);
    return lang != nullptr ? lang->GetSpllChckBlockAmout() : 3;
}

WORD CKTSearchInfo::GetSearchDictList(BYTE language, BYTE listIndex, WORD* out) const {
    const CKTSearchLangInfo* lang = GetLangInfo(language);
    // Returns 0 when the language is absent or has no list set; out is not written in either case.
    if (lang == nullptr || lang->GetSearchDictList() == nullptr) return 0;
    return lang->GetSearchDictList()->GetSearchDictList(listIndex, out);
}

WORD CKTSearchInfo::CleanListString(BYTE, WCHAR* text, WORD) {
    // The text is left unchanged. The call returns its length, and the language and size arguments
    // are ignored.
    return static_cast<WORD>(ktcore::WLen(text));
}
