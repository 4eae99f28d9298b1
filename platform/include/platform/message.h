// Thread message queues of the platform layer, numbered as in Win32.
//
// Every thread has a queue once it has an ID (GetCurrentThreadId or
// CreateThread). Message targets made by CreateMessageWindow belong to the
// thread that made them; PostMessage to one queues the message on that
// thread, PostMessage to a null window queues it on the calling thread.
#pragma once

#include "platform/types.h"

namespace plat {

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
};

/// Queues a message for a thread. FALSE when the thread has no queue (unknown or ended).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
/// Queues a message for a window's thread (the calling thread for a null window).
/// FALSE for a window that does not exist.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Queues WM_QUIT with the exit code on the calling thread.
void PostQuitMessage(int exitCode);
/// Waits for a message in [min, max] (0, 0: any) for the window (null: any).
/// FALSE when it took WM_QUIT, TRUE otherwise.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);
/// Like GetMessageW without waiting; TRUE when a message was found.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);
/// Waits until the calling thread's queue holds a message or the time has
/// passed: WAIT_OBJECT_0 or WAIT_TIMEOUT. (The Win32 form also waits on
/// handles; this layer needs only the queue.)
DWORD MsgWaitForMessage(DWORD milliseconds);

/// Makes a window without a picture that only receives messages (the Win32
/// message-only window); it belongs to the calling thread.
HWND CreateMessageWindow();
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
/// ID of the thread that owns the window, 0 for an unknown window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

} // namespace plat
