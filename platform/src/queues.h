// Internal: the registry of thread message queues, shared by the thread and
// message parts of the layer.
#pragma once

#include "platform/message.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace plat::detail {

struct CMsgQueue {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<MSG> m_messages;
};

/// Gives a thread ID its queue (called when a thread first gets its ID).
void RegisterQueue(DWORD threadId);
/// Drops a thread's queue when the thread ends; later posts to it fail.
void UnregisterQueue(DWORD threadId);
std::shared_ptr<CMsgQueue> FindQueue(DWORD threadId);
/// A fresh thread ID, never reused.
DWORD NewThreadId();

} // namespace plat::detail
