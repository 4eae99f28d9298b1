// CKTThread on the platform layer's cooperative threads.
#include "KTApi/KTThread.h"

#include "platform/message.h"
#include "platform/sync.h"

std::atomic<CKTThread::ThreadProc> CKTThread::m_gThreadProc{nullptr};

namespace {
constexpr std::size_t kWorkerStack = 0x60000;
constexpr DWORD kEndedExitCode = 0xFFFFFFFFu;
} // namespace

CKTThread::CKTThread()
    : m_hThread(nullptr), m_dwReserved(0), m_dwCreatorThreadId(plat::GetCurrentThreadId()),
      m_dwWorkerThreadId(0), m_bSuspended(0) {}

CKTThread::~CKTThread() {
    HANDLE h = m_hThread.exchange(nullptr);
    if (!h)
        return;
    m_bSuspended = 0;
    // Never ends the destroying thread: a worker still running is asked to end
    // at its next safe point.
    if (plat::GetCurrentThreadId() != m_dwWorkerThreadId.load())
        plat::TerminateThread(h, kEndedExitCode);
    plat::CloseHandle(h);
}

void CKTThread::SetThreadParameter(ThreadProc proc) { m_gThreadProc = proc; }

int CKTThread::CreateKTThread(ThreadProc proc) {
    if (!EnableThread())
        return 0;
    SetThreadParameter(proc);
    DWORD id = 0;
    HANDLE h = plat::CreateThread(nullptr, kWorkerStack, &CKTThread::KTThreadProc, nullptr,
                                  plat::CREATE_SUSPENDED, &id);
    if (!h)
        return 0;
    m_dwWorkerThreadId = id;
    m_hThread = h;
    m_bSuspended = 0;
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
    HANDLE h = m_hThread.load();
    if (!EnableThread() || !h || m_bSuspended.load())
        return;
    plat::SuspendThread(h);
    m_bSuspended = 1;
}

void CKTThread::ResumeKTThread() {
    HANDLE h = m_hThread.load();
    if (!EnableThread() || !h || !m_bSuspended.load())
        return;
    plat::ResumeThread(h);
    m_bSuspended = 0;
}

void CKTThread::KTTreadEnd() {
    HANDLE h = m_hThread.load();
    if (!EnableThread() || !h)
        return;
    plat::SetThreadPriority(h, plat::THREAD_PRIORITY_ABOVE_NORMAL);
    m_hThread = nullptr;
    m_bSuspended = 0;
    plat::CloseHandle(h);
    plat::PostThreadMessageW(m_dwCreatorThreadId, WM_DICT_SEARCHDONE, 1, 0);
    plat::ExitThread(kEndedExitCode);
}

void CKTThread::TerminateKTThread() {
    HANDLE h = m_hThread.load();
    if (!EnableThread() || !h)
        return;
    m_hThread = nullptr;
    m_bSuspended = 0;
    if (plat::GetCurrentThreadId() == m_dwWorkerThreadId.load()) {
        plat::CloseHandle(h);
        plat::ExitThread(kEndedExitCode);
    }
    plat::TerminateThread(h, kEndedExitCode);
    plat::CloseHandle(h);
}
