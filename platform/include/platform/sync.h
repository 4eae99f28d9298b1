// Critical sections, events and waits of the platform layer.
#pragma once

#include "platform/types.h"

#include <mutex>

namespace plat {

/// A recursive lock, as a Win32 critical section is: the owning thread may
/// enter it again and must leave it as often.
struct CRITICAL_SECTION {
    std::recursive_mutex m_mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
/// Enters when free or already owned; FALSE (without waiting) when another thread owns it.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

/// Scoped hold of a critical section.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~CCriticalSectionLock() { LeaveCriticalSection(m_cs); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

/// Makes an event; a manual-reset event stays signalled until ResetEvent,
/// an auto-reset one releases one waiter. Returns null on failure.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const WCHAR* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

/// Waits for an event or for a thread's end. WAIT_OBJECT_0, WAIT_TIMEOUT, or
/// WAIT_FAILED for a handle that is not waitable.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);

/// Releases a handle; the object lives on while others still use it
/// (a running thread keeps running). FALSE for an unknown handle.
BOOL CloseHandle(HANDLE h);

/// Milliseconds since an arbitrary start, wrapping at 2^32 like the Win32 tick count.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);

} // namespace plat
