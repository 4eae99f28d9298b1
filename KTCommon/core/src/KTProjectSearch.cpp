// CKTProject: search control.
//
// SetActivedDict is the program's one way to search: it stops any running
// search, selects the dictionary with its search object and list model,
// cleans the input into a search key, fills the one search request and starts
// the search on the search thread.
//
// The search thread runs the active search inside a soft-exception guard,
// clears the search state and ends with KTTreadEnd, which posts
// WM_DICT_SEARCHDONE to the thread that made the thread object. Stopping holds
// the thread, sets the terminate flag and lets it run in 20 ms slices until it
// has ended (it ends at its next block read, or when its work is done).
//
// A stopped search tells nobody of its end: the thread decides between the
// done message and a silent end under m_searchEndLock, which the stop takes to
// set the terminate flag, and the stop then drops a done message already
// queued on the creating thread, so that the next search's list never takes
// the stopped one's message for its own.
#include "KTApi/WString.h"
#include "KTCommon/DictSeams.h"
#include "KTCommon/KTPhases.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTRecordSearch.h"
#include "KTCommon/ProjectSeams.h"
#include "KTCommon/UserSetting.h"
#include "platform/message.h"
#include "platform/sync.h"

#include <algorithm>
#include <cstring>

namespace {

/// Room of a dictionary list read from a search configuration, the room of the project's
/// list: a configuration value (260 units) names at most 130 dictionaries, so any one list
/// fits with its end marks.
constexpr int kListUnits = 250;

/// Number of units before the first 0 or 0xFFFF (at most `room`).
int ListLength(const WORD* list, int room) {
    int n = 0;
    while (n < room && list[n] != 0 && list[n] != 0xFFFF)
        ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Search objects

CKTSearch* CKTProject::GetDefaultNorSearch() {
    if (!m_pDefaultSearch[0])
        m_pDefaultSearch[0] = KTDefaultNormalSearch(this);
    return m_pDefaultSearch[0];
}

CKTSearch* CKTProject::GetDefaultMultiSearch() {
    if (!m_pDefaultSearch[2])
        m_pDefaultSearch[2] = KTDefaultMultiSearch(this);
    return m_pDefaultSearch[2];
}

CKTSearch* CKTProject::GetNewMultiSearch() {
    return KTNewMultiSearch(this);
}
CKTSearch* CKTProject::GetNewNormalSearch() {
    return KTNewNormalSearch(this);
}

CKTSearch* CKTProject::GetDefaultSearch(WORD dictID, WORD searchType) {
    if (searchType == 5) {
        if (!m_pDefaultSearch[4])
            m_pDefaultSearch[4] = KTDefaultSpellChkSearch(this);
        return m_pDefaultSearch[4];
    }
    if (searchType == 6)
        return CKTRecordSearch::GetDefaultObject();
    CKTDictionary* dict = GetDictionaryByDictID(dictID);
    if (!dict)
        return nullptr;
    const bool multi = dict->GetIsMultiSearch() == 2;
    if (searchType == 1)
        return multi ? GetDefaultMultiSearch() : GetDefaultNorSearch();
    CKTSearch*& slot = m_pDefaultSearch[multi ? 3 : 1];
    if (!slot)
        slot = multi ? KTDefaultMultiExamSearch(this) : KTDefaultAndSearch(this);
    return slot;
}

CKTSearch* KTGetDefaultSearch(CKTProject* project, WORD dictID, WORD searchType) {
    return project ? project->GetDefaultSearch(dictID, searchType) : nullptr;
}

BYTE KTGetRequestInputLanguage(CKTProject* project) {
    return project ? project->GetActSearchInfo()->bInputLang : 0;
}

int CKTProject::IsMultiCardSearch() {
    return m_pActivedDict && m_pActivedDict->GetIsMultiSearch() == 2 && ExistSDCard() ? 1 : 0;
}

int CKTProject::GetRecordSearchCount() {
    if (m_wActivedDictID == SYSDICT_MEMO)
        return GetMemoProxy()->GetCount();
    if (m_wActivedDictID == SYSDICT_HISTORY)
        return GetHistProxy()->GetCount();
    return m_nAndSearchCount;
}

// ---------------------------------------------------------------------------
// SetActivedDict and its steps

int CKTProject::SetActivedDict(WORD dictID, const WCHAR* text, WORD inputType) {
    kt::CPhaseScope phase("search");
    // The text is taken whole up to 250 units; anything longer is cut.
    WCHAR input[KT_INPUT_UNITS + 1] = {};
    if (text)
        CWString::WStrNCpy(input, text, KT_INPUT_UNITS);

    m_bStartSearchThread = 0;
    TerminatedSearch();
    m_nSplChkSearch = 0;
    m_wInputType = inputType;
    int restored = 0;
    if (m_wActivedSearchType == 5) {
        if (inputType == 3)
            return 0;
        m_wActivedSearchType = m_wSavedSearchType;
        restored = 1;
    }
    const bool respell = inputType == 3 && (CWString::WStrCmp(input, m_szLastInput) != 0 ||
                                            dictID != m_wActivedDictID);

    int result = 0;
    SetActivedSearch(dictID, inputType, restored, &result);

    if (inputType == 3) {
        if (m_dwInputCharClass & 1)
            return 0;
        m_pSplChkSavedSearch = m_pActivedSearch;
        m_wSavedSearchType = m_wActivedSearchType;
        m_nSplChkSearch = 1;
        m_wActivedSearchType = 5;
        m_pActivedSearch =
            m_pActivedDict ? m_pActivedDict->GetSplChkSearch(m_wActivedDictID) : nullptr;
        KTListDataMngInitObject(m_pActivedListDataMng, m_wActivedDictID, m_pActivedSearch);
    }
    if (!text || input[0] == 0)
        return result;

    // Runs the search (step 7.10): the result code of a started search, or the
    // provisional result when none could be started.
    const auto run = [this, &result]() -> int {
        CKTSearch* search = m_pActivedSearch;
        if (!search)
            return result;
        const bool started = KTSoftGuard(this, false, [&] {
            search->InitSearch(&m_ActSearchInfo);
            if (m_nAutoTest) {
                search->StartSearch();
                return true;
            }
            return m_bSoftException.load() == 0 && StartSearchThread();
        });
        if (m_nAutoTest)
            return 4;
        if (!started)
            return result;
        return result == 2 ? 3 : 1;
    };

    WORD cls = 0;
    const BYTE first =
        KTSoftGuard(this, BYTE{0}, [&] { return CleanInputString(input, m_szSearchKey, &cls); });
    if (!((first != 0 && inputType != 3) || respell))
        return inputType == 3 ? run() : result;

    CWString::WStrCpy(m_szLastInput, input);
    m_ActSearchInfo.dwClassFilter = 0xFFFFFFFF;
    m_ActSearchInfo.wMenuNo = 0xFFFF;
    std::memset(m_ActSearchInfo.bInput, 0, sizeof m_ActSearchInfo.bInput);
    if (m_wActivedSearchType == 4) {
        // The Japanese example search splits its input at the space and turns each word into
        // Shift-JIS (katakana as hiragana) itself: it reads the cleaned input as UTF-16 units,
        // not the Shift-JIS key.
        WCHAR cleaned[KT_INPUT_UNITS + 2] = {};
        KTSoftGuard(this, 0, [&] { return CheckInputLanguage(input, cleaned, 1); });
        for (std::size_t i = 0; cleaned[i] && 2 * i + 3 < sizeof m_ActSearchInfo.bInput; ++i) {
            m_ActSearchInfo.bInput[2 * i] = static_cast<BYTE>(cleaned[i] & 0xFF);
            m_ActSearchInfo.bInput[2 * i + 1] = static_cast<BYTE>(cleaned[i] >> 8);
        }
    } else if (cls == 1) {
        const std::size_t n = strnlen(reinterpret_cast<const char*>(m_szSearchKey),
                                      sizeof m_ActSearchInfo.bInput - 1);
        std::memcpy(m_ActSearchInfo.bInput, m_szSearchKey, n);
    } else {
        std::size_t n = 0;
        while (n + 3 < sizeof m_ActSearchInfo.bInput && (m_szSearchKey[n] || m_szSearchKey[n + 1]))
            n += 2;
        std::memcpy(m_ActSearchInfo.bInput, m_szSearchKey, n);
    }
    m_ActSearchInfo.bReserved3[0] = 0;
    if (respell)
        m_wActivedSearchType = m_wSavedSearchType;
    CKTDictionary* dict = m_pActivedDict;
    SetActivedSearchInfo(m_wActivedDictID, dict ? dict->GetIsMultiSearch() : 0);
    if (m_wActivedSearchType == 6)
        cls = 0x80;
    SetActivedLanguage(cls);
    if (respell)
        m_wActivedSearchType = 5;
    const BYTE language = static_cast<BYTE>(m_wActivedLangID);
    m_ActSearchInfo.wSplBlockAmount =
        dict && dict->SupportSplChck(language) ? dict->GetSpllChckBlockAmout(language) : 3;
    if (m_wActivedSearchType != 6) {
        if (!dict || dict->SupportSearch(language) == 0 || GetSearchDictList() < 2)
            return result;
        m_ActSearchInfo.wSearchNo = dict->GetSearchNo(language);
        m_ActSearchInfo.wInflectSearchNo = dict->GetSearchInfNo(language);
        m_ActSearchInfo.SetDictList(m_wSearchDictList);
        if (dict->GetMultiFlag(static_cast<BYTE>(cls)) == 1)
            m_ActSearchInfo.wMultiIndexSel =
                IsSDCardDict(m_ActSearchInfo.wDictID) ? 0x1008 : SYSDICT_MULTI_INDEX;
    }
    if (inputType == 1)
        return result;
    return run();
}

void CKTProject::SetActivedSearch(WORD dictID, WORD inputType, int restored, int* result) {
    // A word search runs on a search object of the jump history; once that history is cleared
    // the object is gone, and the next search of the same dictionary must not keep it.
    if (dictID != m_wActivedDictID || inputType == 2 ||
        (restored && m_wActivedDictID != SYSDICT_MULTI_1) ||
        m_pHistory->IsDeletedSearch(m_pActivedSearch)) {
        std::memset(m_szSearchKey, 0, sizeof m_szSearchKey);
        std::memset(&m_ActSearchInfo, 0, sizeof m_ActSearchInfo);
        m_wActivedDictID = dictID;
        m_pActivedDict = GetDictionaryByDictID(dictID);
        m_wActivedSearchType = m_pActivedDict ? m_pActivedDict->GetSearchType() : 0;
        if (inputType == 2)
            m_pActivedSearch =
                m_nSimpleMode ? m_pHistory->GetNewHistNorSearch() : m_pHistory->GetNewHistSearch();
        else
            m_pActivedSearch =
                m_pActivedDict ? m_pActivedDict->GetSearch(dictID, m_wActivedSearchType) : nullptr;
        m_pActivedListDataMng =
            m_pActivedDict ? m_pActivedDict->GetListViewDataMng(dictID) : nullptr;
        KTListDataMngInitObject(m_pActivedListDataMng, dictID, m_pActivedSearch);
        *result = 2;
    } else if (m_wActivedDictID == SYSDICT_MULTI_1 || m_nSimpleMode) {
        m_pActivedSearch = m_pActivedDict
                               ? m_pActivedDict->GetSearch(m_wActivedDictID, m_wActivedSearchType)
                               : nullptr;
        KTListDataMngInitObject(m_pActivedListDataMng, m_wActivedDictID, m_pActivedSearch);
    } else if (inputType == 1) {
        std::memset(&m_ActSearchInfo, 0, sizeof m_ActSearchInfo);
    }
}

void CKTProject::SetActivedSearchInfo(WORD dictID, BYTE multiKind) {
    BYTE kind = 0;
    BYTE multiMode = 0;
    WORD pseudoID = SYSDICT_MULTI_EXAMPLE;
    switch (m_wActivedSearchType) {
    case 1:
        kind = 19;
        multiMode = 1;
        pseudoID = SYSDICT_MULTI_INDEX;
        break;
    case 2:
        kind = 15;
        multiMode = 3;
        break;
    case 3:
        kind = 15;
        multiMode = 2;
        break;
    case 4:
        kind = 16;
        multiMode = 2;
        break;
    case 6:
        m_ActSearchInfo.wDictID = dictID;
        return;
    default:
        return;
    }
    m_ActSearchInfo.bSearchKind = kind;
    if (multiKind == 2 || multiKind == 3) {
        m_ActSearchInfo.bMultiMode = multiKind == 2 ? multiMode : 0;
        m_ActSearchInfo.wDictID = pseudoID;
        m_ActSearchInfo.wMultiIndexSel = SYSDICT_MULTI_INDEX;
    } else {
        m_ActSearchInfo.bMultiMode = 0;
        m_ActSearchInfo.wDictID = dictID;
        m_ActSearchInfo.wMultiIndexSel = dictID;
    }
}

void CKTProject::SetActivedLanguage(WORD cls) {
    if (m_wActivedSearchType == 4 || cls == 2) {
        // A Japanese example search searches kana whatever the input's class.
        m_ActSearchInfo.bInputLang = 4;
        m_wActivedLangID = 2;
    } else if (cls == 1) {
        m_ActSearchInfo.bInputLang = 1;
        m_wActivedLangID = 1;
    } else if (cls == 3) {
        m_ActSearchInfo.bInputLang = 5;
        m_wActivedLangID = 3;
        if (m_ActSearchInfo.wDictID != SYSDICT_MULTI_INDEX &&
            IsSDCardDict(m_ActSearchInfo.wDictID) == 1)
            m_ActSearchInfo.wMultiIndexSel = 0x1008;
    } else {
        m_wActivedLangID = cls;
    }
}

int CKTProject::GetSearchDictList() {
    std::fill(std::begin(m_wSearchDictList), std::end(m_wSearchDictList), WORD{0});
    const BYTE language = static_cast<BYTE>(m_wActivedLangID);
    WORD sdID = 0xFFFF;
    BYTE listIndex = 0;
    switch (m_wActivedDictID) {
    case SYSDICT_MULTI_1:
        sdID = SYSDICT_SD_MULTI_1;
        break;
    case SYSDICT_MULTI_EXAMPLE:
        sdID = SYSDICT_SD_MULTI_EXAMPLE;
        listIndex = static_cast<BYTE>(m_pUserSetting->GetExamPrio());
        break;
    case SYSDICT_MULTI_3:
        sdID = SYSDICT_SD_MULTI_3;
        break;
    case SYSDICT_MULTI_FB:
        sdID = SYSDICT_SD_MULTI_FB;
        break;
    default: {
        if (!m_pActivedDict)
            return 0;
        WORD list[kListUnits] = {};
        m_pActivedDict->GetSearchDictList(language, 0, list);
        const int n = ListLength(list, kListUnits - 2);
        std::copy(list, list + n, m_wSearchDictList);
        m_wSearchDictList[n] = 0xFFFF;
        m_wSearchDictList[n + 1] = 0;
        return n + 1;
    }
    }
    WORD unitList[kListUnits];
    WORD sdList[kListUnits];
    std::fill(std::begin(unitList), std::end(unitList), WORD{0xFFFF});
    std::fill(std::begin(sdList), std::end(sdList), WORD{0xFFFF});
    GetSearchDictList(sdID, listIndex, unitList, sdList);
    const bool sdFirst = m_pUserSetting->GetSearchFirst() == 1;
    const WORD* parts[2] = {sdFirst ? sdList : unitList, sdFirst ? unitList : sdList};
    // The merged list keeps room for its end marks in the member; what does not fit is left out.
    const int room = static_cast<int>(std::size(m_wSearchDictList)) - 2;
    int n = 0;
    for (const WORD* part : parts) {
        const int length = std::min(ListLength(part, kListUnits - 2), room - n);
        std::copy(part, part + length, m_wSearchDictList + n);
        n += length;
    }
    m_wSearchDictList[n] = 0xFFFF;
    m_wSearchDictList[n + 1] = 0;
    return n + 1;
}

void CKTProject::GetSearchDictList(WORD sdID, BYTE listIndex, WORD* unitList, WORD* sdList) {
    CKTDictionary* dict = m_pActivedDict;
    if (!dict)
        return;
    const BYTE language = static_cast<BYTE>(m_wActivedLangID);
    if (dict->GetDictCardType() == 1) {
        dict->GetSearchDictList(language, listIndex, unitList);
        if (ExistSDCard())
            if (CKTDictionary* sd = GetDictionaryByDictID(sdID))
                sd->GetSearchDictList(language, listIndex, sdList);
    } else {
        dict->GetSearchDictList(language, listIndex, sdList);
    }
}

// ---------------------------------------------------------------------------
// The search thread

void CKTProjectSearch::SearchThreadProc() {
    CKTProject* project = CKTProject::GetDefaultObject();
    KTSoftGuard(project, 0, [project] {
        if (CKTSearch* search = project->m_pThreadSearch.load())
            search->StartSearch();
        return 0;
    });
    project->m_nSearchState = 0;
    CKTThread* thread = project->m_pActivedThread.load();
    if (!thread)
        return;
    // Both ends leave the thread (the lock is let go as it unwinds).
    std::lock_guard end(project->m_searchEndLock);
    if (project->m_bTerminateSearch.load())
        thread->TerminateKTThread();
    thread->KTTreadEnd();
}

bool CKTProject::StartSearchThread() {
    CKTThread* thread = m_pActivedThread.load();
    if (!thread)
        return false;
    const DWORD previous = thread->GetWorkerThreadId();
    m_bStartSearchThread = 1;
    m_nSearchState = 1;
    m_pThreadSearch = m_pActivedSearch;
    thread->CreateKTThread(&CKTProjectSearch::SearchThreadProc);
    if (thread->GetWorkerThreadId() != previous)
        return true; // a worker was made (it may have ended already)
    m_bStartSearchThread = 0;
    m_nSearchState = 0;
    return false;
}

void CKTProject::StartSearch() {
    if (m_nAutoTest) {
        if (m_pActivedSearch)
            m_pActivedSearch->StartSearch();
        return;
    }
    if (m_bSoftException.load() != 0)
        return;
    StartSearchThread();
}

void CKTProject::TerminatedSearch() {
    if (m_nSearchState.load() == 1 && !m_nAutoTest)
        plat::Sleep(50);
    {
        std::lock_guard end(m_searchEndLock);
        m_bTerminateSearch = 1;
    }
    TerminatedMp3Player();
    if (CKTThread* thread = m_pActivedThread.load()) {
        thread->SuspendKTThread();
        while (thread->GetCurrentKTThread()) {
            m_bTerminateSearch = 1;
            thread->ResumeKTThread();
            plat::Sleep(20);
            thread->SuspendKTThread();
        }
        // A search that ended by itself just before the stop has told the
        // creating thread already; the next search must not take that message
        // for its own.
        { std::lock_guard end(m_searchEndLock); }
        if (plat::GetCurrentThreadId() == thread->GetCreatorThreadId()) {
            plat::MSG msg{};
            while (plat::PeekMessageW(&msg, nullptr, WM_DICT_SEARCHDONE, WM_DICT_SEARCHDONE,
                                      plat::PM_REMOVE)) {
            }
        }
    }
    m_bTerminateSearch = 0;
    m_nSearchState = 0;
}

void CKTProject::ReleaseSearch(const CKTSearch* search) {
    // The search thread holds no lock of the user-interface thread and waits for nothing
    // from it, so the stop (the same as before a new search) cannot wait on the caller.
    if (search && GetCurrentKTThread() && m_pThreadSearch.load() == search)
        TerminatedSearch();
}

void CKTProject::RestoreActivedSearch(CKTSearch* search, WORD language, WORD searchType) {
    m_pActivedSearch = search;
    m_wActivedLangID = language;
    m_wActivedSearchType = searchType;
}

HANDLE CKTProject::GetCurrentKTThread() const {
    CKTThread* thread = m_pActivedThread.load();
    return thread ? thread->GetCurrentKTThread() : nullptr;
}
