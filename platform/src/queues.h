// Internal: the registry of thread message queues, shared by the thread and
// message parts of the layer.
#pragma once

#include "platform/message.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace plat::detail {

struct CMsgQueue;

/// A message sent from one thread to a window of another; the sender waits
/// until m_done is set (under the sender's queue lock).
struct TSentMessage {
    HWND m_hwnd;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_result = 0;
    bool m_done = false;
    std::shared_ptr<CMsgQueue> m_sender;
};

struct CMsgQueue {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<MSG> m_messages;
    std::deque<std::shared_ptr<TSentMessage>> m_sent;
    /// Set by Wake (an invalidation or a timer from another thread); cleared by the waiter.
    bool m_wake = false;
};

/// Gives a thread ID its queue (called when a thread first gets its ID).
void RegisterQueue(DWORD threadId);
/// Drops a thread's queue when the thread ends; later posts to it fail.
void UnregisterQueue(DWORD threadId);
std::shared_ptr<CMsgQueue> FindQueue(DWORD threadId);
/// A fresh thread ID, never reused.
DWORD NewThreadId();
/// Queues a message at the front of a thread's queue (TranslateMessage's characters).
BOOL PostFront(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Stands for the window of a queued keyboard message until it is taken: keys go to the
/// window that has the focus when the program reads them, so a key that moves the focus
/// sends the keys typed after it to the new focus window.
inline HWND const kKeyboardFocus = reinterpret_cast<HWND>(~std::uintptr_t{7});
/// Queues keyboard input for the focus window (kKeyboardFocus) of a thread.
BOOL PostKeyboard(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
/// Wakes a thread waiting for messages so that it looks again (paint, timers).
void Wake(DWORD threadId);

// Provided by the window system (platform/window) for message retrieval.

/// Calls a window's procedure on the calling thread; 0 for an unknown window.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Makes a WM_PAINT or a WM_TIMER for the calling thread's windows and timers
/// when one is due and matches the filter. TRUE when a message was made.
bool SynthesizeMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove);
/// Milliseconds the calling thread may wait before a timer falls due or the
/// back-end needs its events pumped; INFINITE when nothing is pending.
DWORD NextWakeMs();
/// Moves the back-end's pending events into the queues (on the back-end's thread).
void PumpBackend();
/// Records the key and button state carried by an input message as it is taken.
void OnMessageTaken(const MSG& msg);
/// The window that takes keyboard input now (the focus, else the active window); null when
/// the input is to be dropped.
HWND KeyboardTarget();

} // namespace plat::detail
