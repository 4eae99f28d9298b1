// Ending the program on SIGTERM, SIGINT and SIGHUP as the user's own close
// does: the first of them asks the main window to close (WM_CLOSE), so the
// window's close path runs (settings written, the unit released); a second
// one ends the process by the signal's default action, for a program that no
// longer answers.
#pragma once

#include "platform/types.h"

namespace plat {

/// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread (and so in every thread it starts
/// later) and has a watcher read them from a signalfd; one the process started with ignored
/// (nohup, a script's background job) stays ignored. Call first thing in main, before any
/// thread starts. FALSE (nothing changed) when the signalfd or the watcher cannot be made.
bool CatchEndSignals();
/// The window a caught signal closes; a signal that came while none was set closes the next
/// one set. Null clears it.
void SetEndSignalWindow(HWND hwnd);
/// The first ending signal caught (SIGTERM, SIGINT or SIGHUP), or 0 while none came.
int CaughtEndSignal();

namespace headless {
/// Handles a signal number as the watcher does a caught one (tests; the first signal only).
void InjectEndSignal(int signo);
} // namespace headless

} // namespace plat
