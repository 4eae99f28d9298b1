// Thread message queues of the platform layer, numbered as in Win32.
//
// Every thread has a queue once it has an ID (GetCurrentThreadId or
// CreateThread). Windows (window.h) and message-only windows belong to the
// thread that made them; PostMessage to one queues the message on that
// thread, PostMessage to a null window queues it on the calling thread.
//
// Retrieval order, as in Win32: messages sent from other threads are handled
// first (inside GetMessage, PeekMessage and a waiting SendMessage), then posted
// messages (input included) in order, then WM_PAINT for a window with an
// invalid area, then WM_TIMER for a timer that is due.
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

/// Sends a message to a window and returns its window procedure's result.
/// On the window's own thread the procedure is called at once; from another
/// thread the call waits until the window's thread handles it (meanwhile the
/// caller handles messages sent to itself). 0 for a window that does not exist
/// or whose thread ended before handling the message.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Calls the window procedure for a retrieved message (a WM_TIMER with a
/// timer procedure calls that procedure). Returns the procedure's result, 0
/// for a thread message.
LRESULT DispatchMessageW(const MSG* msg);
/// Queues WM_CHAR (or WM_SYSCHAR) for the control characters a key-down
/// carries (Backspace, Tab, Enter, Escape, Ctrl+letter). Printable text
/// arrives as WM_CHAR from the back-end's text input instead, so other keys
/// produce nothing. TRUE when a character was queued.
BOOL TranslateMessage(const MSG* msg);
/// TRUE when a message sent from another thread is being handled right now.
BOOL InSendMessage();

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
