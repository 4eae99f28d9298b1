// The handle table of the platform layer.
//
// Every kernel-like object (event, thread, device connection, loaded library)
// is a CKernelObject held by the table under an opaque HANDLE. A handle value
// is never reused while the process runs, so a stale handle finds nothing
// instead of somebody else's object.
#pragma once

#include "platform/types.h"

#include <memory>

namespace plat {

class CKernelObject {
public:
    virtual ~CKernelObject() = default;
    /// Waits until the object is signalled: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD Wait(DWORD milliseconds);
    /// Called once when the handle is closed (the object may live on).
    virtual void OnClose() {}
};

/// Adds an object to the table and returns its new handle.
HANDLE RegisterHandle(std::shared_ptr<CKernelObject> object);
/// The object behind a handle, null when the handle is not open.
std::shared_ptr<CKernelObject> LookupHandle(HANDLE h);

template <class T> std::shared_ptr<T> LookupHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

} // namespace plat
