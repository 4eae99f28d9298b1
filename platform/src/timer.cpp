// Thread timers: recorded, never fired (see timer.h for why that is faithful
// for the callers that use them).
#include "platform/timer.h"

#include <map>
#include <mutex>

namespace plat {

namespace {

struct TThreadTimer {
    UINT m_milliseconds;
    TIMERPROC m_proc;
};

struct CTimerTable {
    std::mutex m_mutex;
    std::map<UINT_PTR, TThreadTimer> m_timers;
    UINT_PTR m_next = 1;
};

CTimerTable& Timers() {
    static CTimerTable* table = new CTimerTable; // lives until exit; threads may outlive statics
    return *table;
}

} // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR, UINT milliseconds, TIMERPROC proc) {
    if (hwnd)
        return 0;
    CTimerTable& t = Timers();
    std::lock_guard lock(t.m_mutex);
    const UINT_PTR id = t.m_next++;
    t.m_timers.emplace(id, TThreadTimer{milliseconds, proc});
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (hwnd)
        return 0;
    CTimerTable& t = Timers();
    std::lock_guard lock(t.m_mutex);
    return t.m_timers.erase(id) ? 1 : 0;
}

std::size_t ThreadTimerCount() {
    CTimerTable& t = Timers();
    std::lock_guard lock(t.m_mutex);
    return t.m_timers.size();
}

} // namespace plat
