// Critical sections, events, waits and the tick count.
#include "platform/sync.h"
#include "platform/handle.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace plat {

// The section's m_mutex is part of the CRITICAL_SECTION itself and lives and dies with it, so
// setting up and tearing down have nothing left to do.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->m_mutex.lock(); }
// Never waits: 1 when the lock was free and the caller now holds it, 0 when another holder has it.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->m_mutex.try_lock() ? 1 : 0; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->m_mutex.unlock(); }

namespace {

// Event object behind a handle: a manual-reset event stays signaled for every waiter until Reset,
// while an auto-reset event is used up by the one waiter that takes it.
class CEvent : public CKernelObject {
public:
    CEvent(bool manual, bool initial) : m_manual(manual), m_signaled(initial) {}

    void Set() {
        std::lock_guard lock(m_mutex);
        m_signaled = true;
        // A manual event wakes all waiters because the flag stays set for each of them; an auto
        // event wakes one, since only one waiter can clear it.
        if (m_manual)
            m_cv.notify_all();
        else
            m_cv.notify_one();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_signaled = false;
    }
    DWORD Wait(DWORD ms) override {
        std::unique_lock lock(m_mutex);
        auto ready = [this] { return m_signaled; };
        // With a finite time, the predicate form returns false only if the flag is still clear
        // when time runs out, so a ms of 0 just tests the flag.
        if (ms == INFINITE)
            m_cv.wait(lock, ready);
        else if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), ready))
            return WAIT_TIMEOUT;
        // Cleared under the same lock as the check, so if two waiters wake together only the first
        // returns WAIT_OBJECT_0 and the other sees false and waits on.
        if (!m_manual)
            m_signaled = false;
        return WAIT_OBJECT_0;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    const bool m_manual;
    bool m_signaled;
};

} // namespace

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const WCHAR*) {
    return RegisterHandle(std::make_shared<CEvent>(manualReset != 0, initialState != 0));
}

BOOL SetEvent(HANDLE event) {
    auto e = LookupHandleAs<CEvent>(event);
    if (!e)
        return 0;
    e->Set();
    return 1;
}

BOOL ResetEvent(HANDLE event) {
    auto e = LookupHandleAs<CEvent>(event);
    if (!e)
        return 0;
    e->Reset();
    return 1;
}

// Any kernel object waits in its own Wait; an unknown handle gives WAIT_FAILED without waiting.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    auto object = LookupHandle(h);
    return object ? object->Wait(milliseconds) : WAIT_FAILED;
}

DWORD GetTickCount() {
    using namespace std::chrono;
    // Steady-clock milliseconds cut to 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7
    // days; a difference of two ticks taken as a DWORD still comes out right across the wrap.
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace plat
