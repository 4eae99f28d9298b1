// Thread timers of the platform layer (timers without a window).
//
// In Win32 a timer set without a window posts WM_TIMER to the thread that set
// it, and its procedure runs only when that thread dispatches the message. The
// one user so far, the transport's busy wait, sets such a timer and then polls
// the tick count without dispatching messages, and kills the timer before it
// returns: the procedure can never run. The timers here are therefore recorded
// and never fire, which is exactly what that caller sees. Window timers that
// post WM_TIMER arrive with the window system, which takes these calls over.
#pragma once

#include "platform/types.h"

#include <cstdint>

using UINT_PTR = std::uintptr_t;

namespace plat {

using TIMERPROC = void (*)(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

/// Sets a thread timer (hwnd must be null; the given ID is ignored, as Win32
/// does without a window). Returns the new timer's nonzero ID, 0 for a window timer.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
/// Removes a thread timer; FALSE when no such timer is set.
BOOL KillTimer(HWND hwnd, UINT_PTR id);
/// Number of thread timers set and not yet killed (for tests and diagnostics).
std::size_t ThreadTimerCount();

} // namespace plat
