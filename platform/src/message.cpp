// Thread message queues and message-only windows.
#include "platform/message.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "queues.h"

#include <atomic>
#include <chrono>
#include <unordered_map>

namespace plat {

namespace detail {

namespace {

struct CRegistry {
    std::mutex m_mutex;
    std::unordered_map<DWORD, std::shared_ptr<CMsgQueue>> m_queues;
    std::unordered_map<HWND, DWORD> m_windows;
    std::uintptr_t m_nextWindow = 0x10000;
};

CRegistry& Registry() {
    static CRegistry* registry = new CRegistry; // lives until exit; threads may outlive statics
    return *registry;
}

std::atomic<DWORD> g_nextThreadId{0x100};

} // namespace

DWORD NewThreadId() { return g_nextThreadId.fetch_add(4); }

void RegisterQueue(DWORD threadId) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_mutex);
    r.m_queues.emplace(threadId, std::make_shared<CMsgQueue>());
}

void UnregisterQueue(DWORD threadId) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_mutex);
    r.m_queues.erase(threadId);
}

std::shared_ptr<CMsgQueue> FindQueue(DWORD threadId) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_mutex);
    auto it = r.m_queues.find(threadId);
    return it == r.m_queues.end() ? nullptr : it->second;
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

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    auto queue = OwnQueue();
    std::unique_lock lock(queue->m_mutex);
    queue->m_cv.wait(lock, [&] { return Take(*queue, msg, hwnd, lo, hi, true); });
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT removeMsg) {
    auto queue = OwnQueue();
    std::lock_guard lock(queue->m_mutex);
    return Take(*queue, msg, hwnd, lo, hi, (removeMsg & PM_REMOVE) != 0) ? 1 : 0;
}

DWORD MsgWaitForMessage(DWORD milliseconds) {
    auto queue = OwnQueue();
    std::unique_lock lock(queue->m_mutex);
    auto any = [&] { return !queue->m_messages.empty(); };
    if (milliseconds == INFINITE) {
        queue->m_cv.wait(lock, any);
        return WAIT_OBJECT_0;
    }
    return queue->m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), any)
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
}

HWND CreateMessageWindow() {
    const DWORD owner = GetCurrentThreadId();
    auto& r = detail::Registry();
    std::lock_guard lock(r.m_mutex);
    HWND hwnd = reinterpret_cast<HWND>(r.m_nextWindow);
    r.m_nextWindow += 4;
    r.m_windows.emplace(hwnd, owner);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    auto& r = detail::Registry();
    std::lock_guard lock(r.m_mutex);
    return r.m_windows.erase(hwnd) ? 1 : 0;
}

BOOL IsWindow(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) != 0; }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (processId)
        *processId = 1;
    auto& r = detail::Registry();
    std::lock_guard lock(r.m_mutex);
    auto it = r.m_windows.find(hwnd);
    return it == r.m_windows.end() ? 0 : it->second;
}

} // namespace plat
