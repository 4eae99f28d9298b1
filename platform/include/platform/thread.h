// Threads of the platform layer.
//
// Linux cannot suspend or kill another thread, so suspension and termination
// are cooperative: SuspendThread and TerminateThread only record a request,
// and the target thread honours it at its next safe point (SafePoint), which
// the engine reaches at every unit read. A thread that ends itself
// (ExitThread) unwinds its stack with CThreadExit, so local objects are
// destroyed on the way out; nothing else catches that exception.
#pragma once

#include "platform/types.h"

namespace plat {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x4;

inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;

inline constexpr DWORD STILL_ACTIVE = 259;

/// Thrown by ExitThread and at a safe point of a thread asked to terminate;
/// caught only by the thread's own entry.
struct CThreadExit {
    DWORD m_exitCode;
};

/// Starts a thread running start(parameter). The stack size is a minimum.
/// With CREATE_SUSPENDED the routine waits for ResumeThread before it starts.
/// Returns the thread's handle and writes its ID, null on failure.
HANDLE CreateThread(void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);

/// Asks the thread to hold at its next safe point (immediately when it is the
/// caller). Returns the previous suspend count, 0xFFFFFFFF for a bad handle.
DWORD SuspendThread(HANDLE thread);
/// Lowers the suspend count; at 0 a held thread goes on. Returns the previous
/// count, 0xFFFFFFFF for a bad handle.
DWORD ResumeThread(HANDLE thread);
/// Ends the calling thread when it is the target; otherwise the target ends at
/// its next safe point (a suspended target ends at once). FALSE for a bad handle.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
/// Ends the calling thread, which must have been made by CreateThread.
[[noreturn]] void ExitThread(DWORD exitCode);
/// Holds here while the calling thread is suspended, ends it here when it was
/// asked to terminate. Does nothing on threads not made by CreateThread.
void SafePoint();

/// Priorities are recorded and reported but do not change scheduling.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
/// Pseudo handle of the calling thread, as in Win32.
HANDLE GetCurrentThread();
/// ID of the calling thread; gives every thread (also those not made here) an
/// ID and a message queue on first use.
DWORD GetCurrentThreadId();
/// Exit code of an ended thread, STILL_ACTIVE while it runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

} // namespace plat
