// Cooperative threads.
//
// Each thread made by CreateThread has a control block: its suspend count, a
// pending termination, its end state and exit code. SuspendThread and
// TerminateThread change the block; the thread itself looks at it in
// SafePoint, holding on a condition variable while suspended and unwinding
// with CThreadExit when asked to end. The block is the handle's object, so a
// closed handle leaves a running thread running, as in Win32.
#include "platform/thread.h"
#include "platform/handle.h"
#include "platform/sync.h"
#include "queues.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace plat {

namespace {

class CThreadObject : public CKernelObject {
public:
    DWORD m_id = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    DWORD m_suspendCount = 0;
    bool m_terminate = false;
    DWORD m_terminateCode = 0;
    bool m_finished = false;
    DWORD m_exitCode = STILL_ACTIVE;
    std::atomic<int> m_priority{THREAD_PRIORITY_NORMAL};

    DWORD Wait(DWORD ms) override {
        std::unique_lock lock(m_mutex);
        auto done = [this] { return m_finished; };
        if (ms == INFINITE)
            m_cv.wait(lock, done);
        else if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), done))
            return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
};

// The calling thread's control block (null on threads not made here) and ID.
thread_local std::shared_ptr<CThreadObject> tls_self;
thread_local DWORD tls_id = 0;

// Drops the queue of a thread not made here when that thread ends.
struct CForeignThreadGuard {
    DWORD m_id = 0;
    ~CForeignThreadGuard() {
        if (m_id)
            detail::UnregisterQueue(m_id);
    }
};
thread_local CForeignThreadGuard tls_foreign;

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

std::shared_ptr<CThreadObject> Resolve(HANDLE h) {
    if (h == kCurrentThreadPseudo)
        return tls_self;
    return LookupHandleAs<CThreadObject>(h);
}

void RunThread(std::shared_ptr<CThreadObject> self, LPTHREAD_START_ROUTINE start, void* param) {
    tls_self = self;
    tls_id = self->m_id;
    DWORD code = 0;
    try {
        SafePoint(); // a thread made suspended waits here for its first ResumeThread
        code = start(param);
    } catch (const CThreadExit& e) {
        code = e.m_exitCode;
    }
    detail::UnregisterQueue(self->m_id);
    {
        std::lock_guard lock(self->m_mutex);
        self->m_finished = true;
        self->m_exitCode = code;
    }
    self->m_cv.notify_all();
    tls_self.reset();
}

} // namespace

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId) {
    if (!start)
        return nullptr;
    auto object = std::make_shared<CThreadObject>();
    object->m_id = detail::NewThreadId();
    object->m_suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    detail::RegisterQueue(object->m_id);
    try {
        // The default stack (8 MiB) is larger than any size the system asks for.
        std::thread(RunThread, object, start, parameter).detach();
    } catch (const std::system_error&) {
        detail::UnregisterQueue(object->m_id);
        return nullptr;
    }
    if (threadId)
        *threadId = object->m_id;
    return RegisterHandle(object);
}

DWORD SuspendThread(HANDLE thread) {
    auto t = Resolve(thread);
    if (!t)
        return 0xFFFFFFFFu;
    DWORD previous;
    {
        std::lock_guard lock(t->m_mutex);
        previous = t->m_suspendCount++;
    }
    if (t == tls_self)
        SafePoint();
    return previous;
}

DWORD ResumeThread(HANDLE thread) {
    auto t = Resolve(thread);
    if (!t)
        return 0xFFFFFFFFu;
    DWORD previous;
    {
        std::lock_guard lock(t->m_mutex);
        previous = t->m_suspendCount;
        if (t->m_suspendCount > 0)
            --t->m_suspendCount;
    }
    t->m_cv.notify_all();
    return previous;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
    auto t = Resolve(thread);
    if (!t)
        return 0;
    if (t == tls_self)
        ExitThread(exitCode);
    {
        std::lock_guard lock(t->m_mutex);
        if (!t->m_terminate) {
            t->m_terminate = true;
            t->m_terminateCode = exitCode;
        }
    }
    t->m_cv.notify_all();
    return 1;
}

void ExitThread(DWORD exitCode) { throw CThreadExit{exitCode}; }

void SafePoint() {
    CThreadObject* self = tls_self.get();
    if (!self)
        return;
    DWORD code;
    {
        std::unique_lock lock(self->m_mutex);
        self->m_cv.wait(lock, [self] { return self->m_suspendCount == 0 || self->m_terminate; });
        if (!self->m_terminate)
            return;
        code = self->m_terminateCode;
    }
    throw CThreadExit{code};
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto t = Resolve(thread);
    if (!t)
        return 0;
    t->m_priority = priority;
    return 1;
}

int GetThreadPriority(HANDLE thread) {
    auto t = Resolve(thread);
    return t ? t->m_priority.load() : THREAD_PRIORITY_NORMAL;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudo; }

DWORD GetCurrentThreadId() {
    if (tls_id == 0) {
        tls_id = detail::NewThreadId();
        detail::RegisterQueue(tls_id);
        tls_foreign.m_id = tls_id;
    }
    return tls_id;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto t = Resolve(thread);
    if (!t || !exitCode)
        return 0;
    std::lock_guard lock(t->m_mutex);
    *exitCode = t->m_exitCode;
    return 1;
}

} // namespace plat
