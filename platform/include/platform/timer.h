// Timers of the platform layer (window and thread timers), as in Win32.
//
// A timer never queues anything: when its thread retrieves messages and
// nothing else is waiting, a due timer yields one WM_TIMER (wParam the ID,
// lParam the timer procedure or 0), so a thread that does not pump messages
// never sees its timers, and a timer killed before the next retrieval never
// fires. DispatchMessage of a WM_TIMER with a procedure calls that procedure.
// A timer that fell far behind (more than four intervals) restarts from now
// rather than firing a burst.
#pragma once

#include "platform/types.h"

#include <cstdint>

using UINT_PTR = std::uintptr_t;

namespace plat {

using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

/// Sets a timer. With a window: the window's timer `id` (an existing one with
/// that ID is replaced), returns id (1 when id is 0); 0 for an unknown window.
/// Without a window: a thread timer on the calling thread with a new nonzero
/// ID (the given ID is ignored), which is returned. An interval of 0 counts as 1 ms.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
/// Removes a timer; FALSE when no such timer is set.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
/// Number of thread timers set and not yet killed (for tests and diagnostics).
std::size_t ThreadTimerCount();

} // namespace plat
