// CKTThread: runs one worker thread for its creator and tells the creator,
// with the thread message WM_DICT_SEARCHDONE, when the worker has finished.
//
// The engine runs its search on one of these. The worker can be held
// (SuspendKTThread) and ended from inside (KTTreadEnd, TerminateKTThread).
// Holding and ending from another thread take effect at the worker's next
// safe point (plat::SafePoint), which the engine reaches at every unit read.
#pragma once

#include "platform/thread.h"
#include "platform/types.h"

#include <atomic>
#include <optional>

/// Thread message posted to the creator when a worker ends through KTTreadEnd.
inline constexpr UINT WM_DICT_SEARCHDONE = 0x0400 + 771; // 1795

class CKTThread {
public:
    using ThreadProc = void (*)();

    /// Records the calling thread as the creator; no worker yet.
    CKTThread();
    /// Ends a recorded worker at its next safe point and forgets it.
    virtual ~CKTThread();

    /// Makes proc the procedure that the next worker runs.
    static void SetThreadParameter(ThreadProc proc);
    /// Starts a worker running proc at below-normal priority. Returns 0; when the
    /// thread cannot be made, no worker is recorded (GetCurrentKTThread is null).
    int CreateKTThread(ThreadProc proc);
    /// The worker's handle, null when there is none.
    HANDLE GetCurrentKTThread() const { return m_hThread.load(); }
    /// Holds the worker at its next safe point (once; a second call does nothing).
    void SuspendKTThread();
    /// Lets a held worker go on.
    void ResumeKTThread();
    /// Last act of the worker: posts WM_DICT_SEARCHDONE (wParam 1) to the creator
    /// and ends the calling worker. Called on another thread, it posts the same and
    /// ends the worker at its next safe point. Does nothing without a recorded worker.
    void KTTreadEnd();
    /// Ends the worker without a message: at once when called on the worker,
    /// else at the worker's next safe point. Does nothing without a recorded worker.
    void TerminateKTThread();
    /// Always 1.
    int EnableThread() const { return 1; }

    /// Thread entry: runs the process's thread procedure and returns 0.
    static DWORD KTThreadProc(void* parameter);

    /// ID of the thread that made the object, which receives WM_DICT_SEARCHDONE.
    DWORD GetCreatorThreadId() const { return m_dwCreatorThreadId; }
    /// ID of the last worker started, 0 before the first.
    DWORD GetWorkerThreadId() const { return m_dwWorkerThreadId.load(); }
    /// 1 when the calling thread is the recorded worker.
    bool IsWorkerThread() const {
        return m_hThread.load() && m_dwWorkerThreadId.load() == plat::GetCurrentThreadId();
    }
    /// True while the worker is held by SuspendKTThread.
    bool IsSuspended() const { return m_bSuspended.load() != 0; }

private:
    // The members are read by the creator and the worker without a lock;
    // atomics keep those word reads well-defined. Changes go through one
    // process-wide lock (KTThread.cpp).
    std::atomic<HANDLE> m_hThread;
    [[maybe_unused]] DWORD m_dwReserved; // kept for the layout; never read
    DWORD m_dwCreatorThreadId;
    std::atomic<DWORD> m_dwWorkerThreadId;
    std::atomic<DWORD> m_bSuspended;

    static std::atomic<ThreadProc> m_gThreadProc;

    /// Takes the recorded worker's handle (null when none) and forgets the worker;
    /// `endPriority`, when given, is recorded on the worker first. Tells whether the caller is it.
    HANDLE TakeWorker(bool* onWorker, std::optional<int> endPriority = std::nullopt);
    /// Ends a taken worker: the caller when it is the worker, else at the worker's next
    /// safe point; posts WM_DICT_SEARCHDONE to `creator` first when `postDone`.
    static void EndWorker(HANDLE h, bool onWorker, DWORD creator, bool postDone);
};
