// Window and thread timers. A timer keeps its next due time on the
// monotonic clock; retrieval makes one WM_TIMER for the earliest due timer of
// the calling thread and moves that timer on by its interval (so timers keep
// their order and rate while the thread keeps up), or restarts it from now
// when it fell more than four intervals behind.
#include "winstate.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "../../src/queues.h"

#include <chrono>
#include <vector>

namespace plat {

namespace {

using win::InRange;

struct TTimer {
    HWND m_hwnd;
    UINT_PTR m_id;
    UINT m_interval;
    TIMERPROC m_proc;
    DWORD m_thread;
    std::int64_t m_due;
};

struct CTimers {
    std::mutex m_mutex;
    std::vector<TTimer> m_timers;
    UINT_PTR m_nextThreadId = 1;
};

CTimers& Timers() {
    static CTimers* timers = new CTimers; // lives until exit; threads may outlive statics
    return *timers;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
    const UINT interval = milliseconds ? milliseconds : 1;
    CTimers& t = Timers();
    DWORD thread = GetCurrentThreadId();
    if (hwnd) {
        thread = GetWindowThreadProcessId(hwnd, nullptr);
        if (!thread)
            return 0;
        if (id == 0)
            id = 1;
    }
    {
        std::lock_guard lock(t.m_mutex);
        if (!hwnd) {
            id = t.m_nextThreadId++;
        } else {
            for (auto it = t.m_timers.begin(); it != t.m_timers.end(); ++it)
                if (it->m_hwnd == hwnd && it->m_id == id) {
                    t.m_timers.erase(it);
                    break;
                }
        }
        t.m_timers.push_back(TTimer{hwnd, id, interval, proc, thread, NowMs() + interval});
    }
    detail::Wake(thread);
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    CTimers& t = Timers();
    std::lock_guard lock(t.m_mutex);
    for (auto it = t.m_timers.begin(); it != t.m_timers.end(); ++it)
        if (it->m_hwnd == hwnd && it->m_id == id) {
            t.m_timers.erase(it);
            return 1;
        }
    return 0;
}

std::size_t ThreadTimerCount() {
    CTimers& t = Timers();
    std::lock_guard lock(t.m_mutex);
    std::size_t n = 0;
    for (const TTimer& timer : t.m_timers)
        n += timer.m_hwnd ? 0 : 1;
    return n;
}

namespace win {

void KillWindowTimers(HWND hwnd) {
    CTimers& t = Timers();
    std::lock_guard lock(t.m_mutex);
    std::erase_if(t.m_timers, [&](const TTimer& timer) { return timer.m_hwnd == hwnd; });
}

} // namespace win

/// True when a live timer has this procedure (a WM_TIMER's lParam is only called then).
bool IsTimerProc(TIMERPROC proc) {
    CTimers& t = Timers();
    std::lock_guard lock(t.m_mutex);
    for (const TTimer& timer : t.m_timers)
        if (timer.m_proc == proc)
            return true;
    return false;
}

bool TimerMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    if (!InRange(WM_TIMER, lo, hi))
        return false;
    CTimers& t = Timers();
    const DWORD me = GetCurrentThreadId();
    const std::int64_t now = NowMs();
    std::lock_guard lock(t.m_mutex);
    TTimer* best = nullptr;
    for (TTimer& timer : t.m_timers) {
        if (timer.m_thread != me || timer.m_due > now || (hwnd && timer.m_hwnd != hwnd))
            continue;
        if (!best || timer.m_due < best->m_due)
            best = &timer;
    }
    if (!best)
        return false;
    *msg = MSG{best->m_hwnd, WM_TIMER, best->m_id, reinterpret_cast<LPARAM>(best->m_proc),
               GetTickCount()};
    if (remove) {
        best->m_due += best->m_interval;
        if (best->m_due + 4 * static_cast<std::int64_t>(best->m_interval) < now)
            best->m_due = now + best->m_interval;
    }
    return true;
}

/// Milliseconds until the calling thread's next timer is due (INFINITE for none).
DWORD TimerWaitMs() {
    CTimers& t = Timers();
    const DWORD me = GetCurrentThreadId();
    const std::int64_t now = NowMs();
    std::lock_guard lock(t.m_mutex);
    std::int64_t best = -1;
    for (const TTimer& timer : t.m_timers)
        if (timer.m_thread == me) {
            const std::int64_t wait = std::max<std::int64_t>(0, timer.m_due - now);
            if (best < 0 || wait < best)
                best = wait;
        }
    return best < 0 ? INFINITE : static_cast<DWORD>(std::min<std::int64_t>(best, 0x7FFFFFFF));
}

} // namespace plat
