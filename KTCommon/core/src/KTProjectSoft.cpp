// CKTProject: soft exceptions, the keep-alive and the player's access.
//
// A lost unit is reported to the desktop program once: the first filter call
// after RaiseSoftException (or after a failed ping) posts ID_DISCONNECT to the
// main window, or WM_DICT_DISCONNECT to the creating thread while a search
// runs (the user-interface thread may then be the one waiting for it). The
// state stays set until CleanSoftException, which the program calls before
// each connect; meanwhile the keep-alive pings nothing and the unit file
// object does nothing.
//
// The keep-alive thread (started once per process) calls KeepUSBConnection
// every 1000 ms. A step pings only while connected and idle: not while a block
// is read, the unit object is busy, the unit is lost or a search is being
// stopped, and not within 800 ms of the last activity of the keep-alive or
// the player. A running search thread is held around the ping. The automatic
// test mode starts no keep-alive thread; its script asks through
// CheckUSBConnection, the same step without the 800 ms pause.
#include "KTCommon/KTProject.h"

#include "KTCommon/KTUsbFile.h"
#include "platform/message.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

constexpr std::size_t kKeepAliveStack = 0x50000;
constexpr DWORD kKeepAliveInterval = 1000;
/// The keep-alive's sleep is cut into slices with a safe point after each, so
/// that the thread ends promptly when the project goes away.
constexpr DWORD kKeepAliveSlice = 50;
constexpr DWORD kPlayerWaitStep = 5;

} // namespace

void CKTProject::RaiseSoftException(DWORD code) {
    m_bSoftException = 1;
    throw CKTSoftException(code);
}

int CKTProject::FilterSoftException() {
    if (m_bSoftException.load() != 1)
        return 1;
    // One report per loss, whichever thread gets here first.
    if (m_bSoftExceptionReported.exchange(1) != 0)
        return 1;
    SetDisplayErrorBox();
    if (m_nSearchState.load() != 0)
        plat::PostThreadMessageW(m_dwCreatorThreadId, WM_DICT_DISCONNECT, 0, 0);
    else
        plat::PostMessageW(m_hMainWnd.load(), plat::WM_COMMAND, ID_DISCONNECT, 0);
    return 1;
}

void CKTProject::CleanSoftException() {
    m_bSoftException = 0;
    m_bSoftExceptionReported = 0;
    m_bErrorBoxState = 0;
}

void CKTProject::SetDisplayErrorBox() {
    BYTE none = 0;
    m_bErrorBoxState.compare_exchange_strong(none, 1);
}

int CKTProject::NeedDisplayErrorBox() {
    BYTE due = 1;
    if (!m_bErrorBoxState.compare_exchange_strong(due, 2))
        return 0;
    TerminatedMp3Player();
    return 1;
}

int CKTProject::KeepUSBConnection() {
    return PingIdleUnit(true);
}

int CKTProject::CheckUSBConnection() {
    return PingIdleUnit(false);
}

int CKTProject::PingIdleUnit(bool skipRecentlyUsed) {
    std::lock_guard lock(m_keepAliveLock);
    if (GetConnectedState() != 1 || GetLockFlag() != 0 || GetBusyState() != 1 ||
        m_bSoftException.load() != 0 || m_bTerminateSearch.load() != 0)
        return 1;
    if (skipRecentlyUsed && KTUnitUsedRecently(plat::GetTickCount(), m_dwLastActivity.load()))
        return 1;
    CKTThread* search = m_pActivedThread;
    const bool holdSearch = search && search->GetCurrentKTThread();
    if (holdSearch)
        search->SuspendKTThread();
    const int result = m_pUsbFileApp->KeepUSBConnection();
    m_dwLastActivity = plat::GetTickCount();
    if (holdSearch)
        search->ResumeKTThread();
    if (result != 1) {
        // Reported from this thread without raising anything here.
        m_bSoftException = 1;
        FilterSoftException();
    }
    return result;
}

void CKTProject::StartKeepAliveThread() {
    if (m_nAutoTest || m_hKeepAliveThread)
        return;
    HANDLE thread = plat::CreateThread(nullptr, kKeepAliveStack, &CKTProject::KeepAliveThreadProc,
                                       nullptr, 0, nullptr);
    if (!thread)
        return;
    plat::SetThreadPriority(thread, plat::THREAD_PRIORITY_BELOW_NORMAL);
    m_hKeepAliveThread = thread;
}

DWORD CKTProject::KeepAliveThreadProc(void*) {
    CKTProject* project = CKTProject::GetDefaultObject();
    for (;;) {
        plat::SafePoint();
        project->KeepUSBConnection();
        for (DWORD slept = 0; slept < kKeepAliveInterval; slept += kKeepAliveSlice) {
            plat::Sleep(kKeepAliveSlice);
            plat::SafePoint();
        }
    }
}

void CKTProject::PlayMp3Data(WORD fileNo, DWORD soundIndex) {
    m_bMp3Terminate = 1;
    m_pMp3Player->PlayASentence(fileNo, soundIndex);
}

void CKTProject::TerminatedMp3Player() {
    m_bMp3Terminate = 1;
    m_pMp3Player->MP3_Terminate();
    m_bMp3Terminate = 0;
}

int CKTProject::NC_ReadExMp3(WORD fileNo, void* buffer, DWORD length, DWORD address) {
    while (GetConnectedState() == 1 && m_bMp3Terminate.load() == 0) {
        if (GetLockFlag() != 0 || GetBusyState() != 1) {
            plat::Sleep(kPlayerWaitStep);
            continue;
        }
        m_dwLastActivity = plat::GetTickCount();
        // The player's thread has no guard of its own: a unit lost under this
        // read is reported here and the read gives -1.
        return KTSoftGuard(this, -1, [&] {
            return m_pFileCacheApp->NC_ReadExMp3(fileNo, buffer, length, address);
        });
    }
    return -1;
}
