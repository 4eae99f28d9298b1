// CKTThread on the platform layer's cooperative threads.
//
// The creator (starting, holding and releasing the worker), the keep-alive
// thread (holding the worker around its ping) and the worker (ending itself)
// all change the same few words. One process-wide lock makes each change
// whole: the suspended word always moves together with the worker's suspend
// count, and only one of the ending paths can take the recorded handle, so a
// worker's end is told at most once. The lock is never held while a thread
// holds or ends itself.
#include "KTApi/KTThread.h"

#include "platform/message.h"
#include "platform/sync.h"

#include <mutex>

std::atomic<CKTThread::ThreadProc> CKTThread::m_gThreadProc{nullptr};

namespace {
constexpr std::size_t kWorkerStack = 0x60000;
constexpr DWORD kEndedExitCode = 0xFFFFFFFFu;

std::mutex g_stateLock;
} // namespace

CKTThread::CKTThread()
    : m_hThread(nullptr), m_dwReserved(0), m_dwCreatorThreadId(plat::GetCurrentThreadId()),
      m_dwWorkerThreadId(0), m_bSuspended(0) {}

CKTThread::~CKTThread() {
    // Never ends the destroying thread: a worker still running is asked to end
    // at its next safe point (a held one ends without going on).
    bool onWorker = false;
    if (HANDLE h = TakeWorker(&onWorker)) {
        if (!onWorker)
            plat::TerminateThread(h, kEndedExitCode);
        plat::CloseHandle(h);
    }
}

HANDLE CKTThread::TakeWorker(bool* onWorker, std::optional<int> endPriority) {
    std::lock_guard lock(g_stateLock);
    HANDLE h = m_hThread.load();
    if (!h)
        return nullptr;
    *onWorker = plat::GetCurrentThreadId() == m_dwWorkerThreadId.load();
    if (endPriority)
        plat::SetThreadPriority(h, *endPriority);
    m_bSuspended = 0;
    m_hThread = nullptr;
    return h;
}

void CKTThread::EndWorker(HANDLE h, bool onWorker, DWORD creator, bool postDone) {
    // Called on another thread, the worker is asked to end at its next safe
    // point instead of ending the caller.
    if (!onWorker)
        plat::TerminateThread(h, kEndedExitCode);
    plat::CloseHandle(h);
    if (postDone)
        plat::PostThreadMessageW(creator, WM_DICT_SEARCHDONE, 1, 0);
    if (onWorker)
        plat::ExitThread(kEndedExitCode);
}

void CKTThread::SetThreadParameter(ThreadProc proc) {
    m_gThreadProc = proc;
}

int CKTThread::CreateKTThread(ThreadProc proc) {
    if (!EnableThread())
        return 0;
    SetThreadParameter(proc);
    DWORD id = 0;
    HANDLE h = plat::CreateThread(nullptr, kWorkerStack, &CKTThread::KTThreadProc, nullptr,
                                  plat::CREATE_SUSPENDED, &id);
    if (!h)
        return 0;
    std::lock_guard lock(g_stateLock);
    m_dwWorkerThreadId = id;
    m_bSuspended = 0;
    m_hThread = h;
    plat::SetThreadPriority(h, plat::THREAD_PRIORITY_BELOW_NORMAL);
    plat::ResumeThread(h);
    return 0;
}

DWORD CKTThread::KTThreadProc(void*) {
    if (ThreadProc proc = m_gThreadProc.load())
        proc();
    return 0;
}

void CKTThread::SuspendKTThread() {
    if (!EnableThread())
        return;
    std::unique_lock lock(g_stateLock);
    HANDLE h = m_hThread.load();
    if (!h || m_bSuspended.load())
        return;
    m_bSuspended = 1;
    if (plat::GetCurrentThreadId() == m_dwWorkerThreadId.load()) {
        lock.unlock(); // the worker holds itself here until it is resumed
        plat::SuspendThread(h);
        return;
    }
    plat::SuspendThread(h);
}

void CKTThread::ResumeKTThread() {
    if (!EnableThread())
        return;
    std::lock_guard lock(g_stateLock);
    HANDLE h = m_hThread.load();
    if (!h || !m_bSuspended.load())
        return;
    plat::ResumeThread(h);
    m_bSuspended = 0;
}

void CKTThread::KTTreadEnd() {
    if (!EnableThread())
        return;
    // Everything needed after the handle is cleared is read first: once the
    // creator sees no worker it may reuse or destroy this object.
    const DWORD creator = m_dwCreatorThreadId;
    bool onWorker = false;
    if (HANDLE h = TakeWorker(&onWorker, plat::THREAD_PRIORITY_ABOVE_NORMAL))
        EndWorker(h, onWorker, creator, true);
}

void CKTThread::TerminateKTThread() {
    if (!EnableThread())
        return;
    bool onWorker = false;
    if (HANDLE h = TakeWorker(&onWorker))
        EndWorker(h, onWorker, 0, false);
}
