// CKTProject: starting and stopping the search thread.
//
// A search runs on the project's CKTThread at below-normal priority; its
// procedure runs the active search inside a soft-exception guard, clears the
// search state and ends with KTTreadEnd, which posts WM_DICT_SEARCHDONE to the
// thread that made the thread object. Stopping holds the thread, sets the
// terminate flag and lets it run in 20 ms slices until it has ended (it ends
// at its next block read, or when its work is done).
#include "KTCommon/KTProject.h"

#include "platform/sync.h"

void CKTProjectSearch::SearchThreadProc() {
    CKTProject* project = CKTProject::GetDefaultObject();
    KTSoftGuard(project, 0, [project] {
        if (CKTSearch* search = project->m_pActivedSearch)
            search->StartSearch();
        return 0;
    });
    project->m_nSearchState = 0;
    if (CKTThread* thread = project->m_pActivedThread.load())
        thread->KTTreadEnd();
}

void CKTProject::StartSearch() {
    if (m_nAutoTest) {
        if (m_pActivedSearch)
            m_pActivedSearch->StartSearch();
        return;
    }
    CKTThread* thread = m_pActivedThread.load();
    if (m_bSoftException.load() != 0 || !thread)
        return;
    m_bStartSearchThread = 1;
    m_nSearchState = 1;
    thread->CreateKTThread(&CKTProjectSearch::SearchThreadProc);
    if (!thread->GetCurrentKTThread())
        m_nSearchState = 0; // no worker was made (or it has already ended): nothing runs
}

void CKTProject::TerminatedSearch() {
    if (m_nSearchState.load() == 1 && !m_nAutoTest)
        plat::Sleep(50);
    m_bTerminateSearch = 1;
    TerminatedMp3Player();
    if (CKTThread* thread = m_pActivedThread.load()) {
        thread->SuspendKTThread();
        while (thread->GetCurrentKTThread()) {
            m_bTerminateSearch = 1;
            thread->ResumeKTThread();
            plat::Sleep(20);
            thread->SuspendKTThread();
        }
    }
    m_bTerminateSearch = 0;
    m_nSearchState = 0;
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
