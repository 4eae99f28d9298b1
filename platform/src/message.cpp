// Thread message queues: posting, sending across threads and retrieval.
//
// Each thread's queue holds its posted messages and the messages other
// threads sent to its windows. A cross-thread SendMessage queues a record on
// the target thread and waits on its own queue until the target has handled
// it; while waiting it handles messages sent to itself, so two threads that
// send to each other do not deadlock. Painting and timer messages are never
// queued: retrieval makes them when nothing else is waiting (as Win32 does),
// through the window system's SynthesizeMessage.
#include "platform/message.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "queues.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>

namespace plat {

namespace detail {

namespace {

struct CRegistry {
    std::mutex m_mutex;
    std::unordered_map<DWORD, std::shared_ptr<CMsgQueue>> m_queues;
};

CRegistry& Registry() {
    static CRegistry* registry = new CRegistry; // lives until exit; threads may outlive statics
    return *registry;
}

std::atomic<DWORD> g_nextThreadId{0x100};
thread_local int tls_inSend = 0;

} // namespace

DWORD NewThreadId() {
    return g_nextThreadId.fetch_add(4);
}

void RegisterQueue(DWORD threadId) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_mutex);
    r.m_queues.emplace(threadId, std::make_shared<CMsgQueue>());
}

void UnregisterQueue(DWORD threadId) {
    std::shared_ptr<CMsgQueue> queue;
    {
        CRegistry& r = Registry();
        std::lock_guard lock(r.m_mutex);
        auto it = r.m_queues.find(threadId);
        if (it == r.m_queues.end())
            return;
        queue = it->second;
        r.m_queues.erase(it);
    }
    // Senders still waiting on this thread get 0 instead of waiting forever.
    std::deque<std::shared_ptr<TSentMessage>> pending;
    {
        std::lock_guard lock(queue->m_mutex);
        pending.swap(queue->m_sent);
    }
    for (auto& sent : pending) {
        std::lock_guard lock(sent->m_sender->m_mutex);
        sent->m_done = true;
        sent->m_sender->m_cv.notify_all();
    }
}

std::shared_ptr<CMsgQueue> FindQueue(DWORD threadId) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_mutex);
    auto it = r.m_queues.find(threadId);
    return it == r.m_queues.end() ? nullptr : it->second;
}

void Wake(DWORD threadId) {
    if (auto queue = FindQueue(threadId)) {
        std::lock_guard lock(queue->m_mutex);
        queue->m_wake = true;
        queue->m_cv.notify_all();
    }
}

BOOL PostFront(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = FindQueue(threadId);
    if (!queue)
        return 0;
    {
        std::lock_guard lock(queue->m_mutex);
        queue->m_messages.push_front(MSG{hwnd, message, wParam, lParam, GetTickCount()});
    }
    queue->m_cv.notify_all();
    return 1;
}

BOOL PostKeyboard(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = FindQueue(threadId);
    if (!queue)
        return 0;
    {
        std::lock_guard lock(queue->m_mutex);
        queue->m_messages.push_back(MSG{kKeyboardFocus, message, wParam, lParam, GetTickCount()});
    }
    queue->m_cv.notify_all();
    return 1;
}

} // namespace detail

namespace {

BOOL Post(DWORD threadId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto queue = detail::FindQueue(threadId);
    if (!queue)
        return 0;
    {
        std::lock_guard lock(queue->m_mutex);
        queue->m_messages.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount()});
    }
    queue->m_cv.notify_all();
    return 1;
}

// The calling thread's queue. A thread whose queue is already gone (it is
// ending: thread-local destructors may run after its queue was dropped) gets
// an empty queue of its own that nobody can post to, never a null one.
std::shared_ptr<detail::CMsgQueue> OwnQueue() {
    if (auto queue = detail::FindQueue(GetCurrentThreadId()))
        return queue;
    return std::make_shared<detail::CMsgQueue>();
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    // Keyboard input has no window until it is taken: only an unfiltered look finds it.
    if (hwnd && m.hwnd != hwnd)
        return false;
    if (lo == 0 && hi == 0)
        return true;
    return m.message >= lo && m.message <= hi;
}

// Takes (or copies) the first matching message; caller holds the queue lock.
bool Take(detail::CMsgQueue& q, MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    for (auto it = q.m_messages.begin(); it != q.m_messages.end(); ++it) {
        // WM_QUIT is delivered whatever the filter, as in Win32.
        if (it->message == WM_QUIT || Matches(*it, hwnd, lo, hi)) {
            *msg = *it;
            if (remove)
                q.m_messages.erase(it);
            return true;
        }
    }
    return false;
}

// Handles every message other threads sent to the calling thread's windows.
void HandleSent(detail::CMsgQueue& q) {
    for (;;) {
        std::shared_ptr<detail::TSentMessage> sent;
        {
            std::lock_guard lock(q.m_mutex);
            if (q.m_sent.empty())
                return;
            sent = q.m_sent.front();
            q.m_sent.pop_front();
        }
        ++detail::tls_inSend;
        const LRESULT result =
            detail::CallWindow(sent->m_hwnd, sent->m_message, sent->m_wParam, sent->m_lParam);
        --detail::tls_inSend;
        std::lock_guard lock(sent->m_sender->m_mutex);
        sent->m_result = result;
        sent->m_done = true;
        sent->m_sender->m_cv.notify_all();
    }
}

// Finds the next message for GetMessage/PeekMessage in Win32's order.
bool Retrieve(detail::CMsgQueue& q, MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
    detail::PumpBackend();
    HandleSent(q);
    bool found = false;
    for (;;) {
        {
            std::lock_guard lock(q.m_mutex);
            found = Take(q, msg, hwnd, lo, hi, remove);
        }
        if (!found || msg->hwnd != detail::kKeyboardFocus)
            break;
        msg->hwnd = detail::KeyboardTarget();
        if (msg->hwnd)
            break;
        // Nobody takes the keys now (a disabled window has the focus): the key is dropped.
        if (!remove) {
            std::lock_guard lock(q.m_mutex);
            MSG dropped;
            Take(q, &dropped, hwnd, lo, hi, true);
        }
    }
    if (!found)
        found = detail::SynthesizeMessage(msg, hwnd, lo, hi, remove);
    if (found && remove)
        detail::OnMessageTaken(*msg);
    return found;
}

// Waits until something may have arrived, or at most the given time.
void WaitABit(detail::CMsgQueue& q, DWORD milliseconds) {
    const DWORD wake = std::min(milliseconds, detail::NextWakeMs());
    std::unique_lock lock(q.m_mutex);
    auto ready = [&] { return !q.m_messages.empty() || !q.m_sent.empty() || q.m_wake; };
    if (wake == INFINITE)
        q.m_cv.wait(lock, ready);
    else
        q.m_cv.wait_for(lock, std::chrono::milliseconds(wake), ready);
    q.m_wake = false;
}

} // namespace

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return Post(threadId, nullptr, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd)
        return Post(GetCurrentThreadId(), nullptr, message, wParam, lParam);
    const DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
    return owner ? Post(owner, hwnd, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
    Post(GetCurrentThreadId(), nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
    if (!owner)
        return 0;
    if (owner == GetCurrentThreadId())
        return detail::CallWindow(hwnd, message, wParam, lParam);
    auto target = detail::FindQueue(owner);
    if (!target)
        return 0;
    auto own = OwnQueue();
    auto sent = std::make_shared<detail::TSentMessage>(
        detail::TSentMessage{hwnd, message, wParam, lParam, 0, false, own});
    {
        std::lock_guard lock(target->m_mutex);
        target->m_sent.push_back(sent);
        target->m_cv.notify_all();
    }
    for (;;) {
        HandleSent(*own);
        std::unique_lock lock(own->m_mutex);
        own->m_cv.wait(lock, [&] { return sent->m_done || !own->m_sent.empty(); });
        if (sent->m_done)
            return sent->m_result;
    }
}

BOOL InSendMessage() {
    return detail::tls_inSend > 0 ? 1 : 0;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    auto queue = OwnQueue();
    while (!Retrieve(*queue, msg, hwnd, lo, hi, true))
        WaitABit(*queue, INFINITE);
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT removeMsg) {
    auto queue = OwnQueue();
    return Retrieve(*queue, msg, hwnd, lo, hi, (removeMsg & PM_REMOVE) != 0) ? 1 : 0;
}

DWORD MsgWaitForMessage(DWORD milliseconds) {
    auto queue = OwnQueue();
    const DWORD start = GetTickCount();
    for (;;) {
        MSG peek;
        if (Retrieve(*queue, &peek, nullptr, 0, 0, false))
            return WAIT_OBJECT_0;
        DWORD left = INFINITE;
        if (milliseconds != INFINITE) {
            const DWORD spent = GetTickCount() - start;
            if (spent >= milliseconds)
                return WAIT_TIMEOUT;
            left = milliseconds - spent;
        }
        WaitABit(*queue, left);
    }
}

} // namespace plat
