// Handle table: a map from never-reused handle values to shared objects.
#include "platform/handle.h"
#include "platform/sync.h"

#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

struct CHandleTable {
    std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CKernelObject>> m_objects;
    // Values start at 0x100 and step by 4, and none is handed out twice, so a closed handle finds
    // nothing instead of a newer object.
    std::uintptr_t m_next = 0x100;
};

CHandleTable& Table() {
    static CHandleTable* table = new CHandleTable; // lives until exit; threads may outlive statics
    return *table;
}

} // namespace

// The default for objects that cannot be waited on.
DWORD CKernelObject::Wait(DWORD) { return WAIT_FAILED; }

HANDLE RegisterHandle(std::shared_ptr<CKernelObject> object) {
    CHandleTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    const std::uintptr_t value = t.m_next;
    t.m_next += 4;
    t.m_objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<CKernelObject> LookupHandle(HANDLE h) {
    CHandleTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    auto it = t.m_objects.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.m_objects.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE h) {
    std::shared_ptr<CKernelObject> object;
    {
        CHandleTable& t = Table();
        std::lock_guard lock(t.m_mutex);
        auto it = t.m_objects.find(reinterpret_cast<std::uintptr_t>(h));
        if (it == t.m_objects.end())
            return 0;
        // The entry is removed under the lock; any caller that got a shared pointer from
        // LookupHandle keeps the object alive until it drops it.
        object = std::move(it->second);
        t.m_objects.erase(it);
    }
    // OnClose runs after the table lock is released, so an object's close may block or call table
    // functions without holding up or deadlocking other handle calls.
    object->OnClose();
    return 1;
}

} // namespace plat
