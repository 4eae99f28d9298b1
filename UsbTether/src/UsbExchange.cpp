// The exchange: the one procedure behind every command of the transport.
//
// An exchange opens the unit's device, sends one 16-byte command block,
// optionally moves one data phase (at most one chunk of 153600 bytes, always
// through the 64 KiB-aligned bounce buffer), reads the 8-byte status block and
// closes the device again. The process lock is held from the open to the close,
// so the exchanges of all threads of a process run one at a time, and the
// process runs at high priority for exactly that span.
//
// How an exchange ends is latched in UsbLastError. While it is not 0 every
// exchange is refused before the device is touched; only UsbRelease clears it.
// UsbBusyState (0 idle, 1 in an exchange, 2 failed) can be read by any thread
// without the lock (slot 25); once it is 2 every exchange is refused until the
// next unit scan resets it.
#include "UsbInternal.h"

#include "platform/device.h"
#include "platform/sync.h"
#include "platform/timer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

namespace usb::detail {

namespace {

constexpr DWORD kOpenTries = 3;
constexpr DWORD kOpenRetryWaitMs = 500;
constexpr UINT kBusyTimerMs = 10000;
constexpr DWORD kBusyPollMs = 50;
// The poll count, not the timer, bounds the busy wait: the thread never
// dispatches the timer's message while it polls (402 x 50 ms, about 20 s).
constexpr int kBusyPolls = 402;
constexpr UINT_PTR kNoTimer = static_cast<UINT_PTR>(-1);
constexpr std::size_t kBounceAlign = 65536;

// The longest path formed is "\\.\edict7"; room for any int index.
char g_devicePath[24] = "";
std::atomic<int> g_busyState{kIdle};
std::atomic<int> g_lastError{kErrNone};
std::atomic<UINT_PTR> g_waitTimer{kNoTimer};
HANDLE g_openHandle = plat::INVALID_HANDLE_VALUE;
HANDLE g_process = nullptr;
DWORD g_savedPriorityClass = plat::NORMAL_PRIORITY_CLASS;

// The process lock: a static object, so it exists before the first exchange
// and is never re-created while the library stays loaded.
plat::CRITICAL_SECTION g_processLock;

// The bounce buffer: the usable chunk starts at the first 64 KiB boundary of
// the static area.
BYTE g_bounceArea[kChunkBytes + kBounceAlign];

BYTE* BounceBuffer() {
    const auto address = reinterpret_cast<std::uintptr_t>(g_bounceArea);
    const std::uintptr_t aligned = (address + kBounceAlign - 1) & ~(kBounceAlign - 1);
    return g_bounceArea + (aligned - address);
}

void UsbWaitTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    g_busyState = kFailed;
}

void KillWaitTimer() {
    const UINT_PTR timer = g_waitTimer.exchange(kNoTimer);
    if (timer != kNoTimer)
        plat::KillTimer(nullptr, timer);
}

void RestorePriority() {
    plat::SetPriorityClass(g_process, g_savedPriorityClass);
}

} // namespace

int LastError() {
    return g_lastError;
}
void SetLastError(int code) {
    g_lastError = code;
}
int BusyState() {
    return g_busyState;
}
void SetBusyState(int state) {
    g_busyState = state;
}

void SetDevicePath(int index) {
    if (index < 0)
        g_devicePath[0] = 0;
    else
        std::snprintf(g_devicePath, sizeof g_devicePath, "\\\\.\\edict%d", index);
}

const char* DevicePath() {
    return g_devicePath;
}

void RecordOpenHandle(HANDLE h) {
    g_openHandle = h;
}

void RecordProcessPriority() {
    g_process = plat::GetCurrentProcess();
    g_savedPriorityClass = plat::GetPriorityClass(g_process);
}

void LockProcess() {
    plat::EnterCriticalSection(&g_processLock);
}
void UnlockProcess() {
    plat::LeaveCriticalSection(&g_processLock);
}

void UsbSpinWait(DWORD milliseconds) {
    const DWORD start = plat::GetTickCount();
    while (plat::GetTickCount() - start < milliseconds) {
    }
}

int UsbWaitNotBusy() {
    KillWaitTimer();
    if (g_busyState == kIdle)
        return 0;
    const UINT_PTR timer = plat::SetTimer(nullptr, 0, kBusyTimerMs, UsbWaitTimerProc);
    g_waitTimer = timer ? timer : kNoTimer;
    for (int polls = 0; g_busyState == kInExchange;) {
        UsbSpinWait(kBusyPollMs);
        if (++polls == kBusyPolls) {
            // Give up on an exchange that is still open; one that ended during
            // the last poll is not turned into a failure.
            int open = kInExchange;
            g_busyState.compare_exchange_strong(open, kFailed);
            break;
        }
    }
    KillWaitTimer();
    // A wait on another thread may have replaced the recorded timer with its
    // own in the meantime; this wait's timer is then killed here.
    if (timer)
        plat::KillTimer(nullptr, timer);
    return g_busyState == kIdle ? 0 : -1;
}

HANDLE UsbBeginExchange() {
    LockProcess();
    plat::SetPriorityClass(g_process, plat::HIGH_PRIORITY_CLASS);
    if (UsbWaitNotBusy() == -1 || g_lastError != kErrNone) {
        g_busyState = kFailed;
        RestorePriority();
        UnlockProcess();
        return plat::INVALID_HANDLE_VALUE;
    }
    g_busyState = kInExchange;
    for (DWORD attempt = 0; attempt < kOpenTries; ++attempt) {
        const HANDLE h = plat::CreateFileA(g_devicePath, plat::GENERIC_READ | plat::GENERIC_WRITE,
                                           0, nullptr, plat::OPEN_EXISTING, 0, nullptr);
        g_openHandle = h;
        if (h != plat::INVALID_HANDLE_VALUE)
            return h;
        UsbSpinWait(kOpenRetryWaitMs);
    }
    g_busyState = kFailed;
    RestorePriority();
    UnlockProcess();
    return plat::INVALID_HANDLE_VALUE;
}

BOOL UsbEndExchange(HANDLE h, int code) {
    g_lastError = code;
    BOOL closed = 0;
    const bool valid = h != plat::INVALID_HANDLE_VALUE;
    if (valid)
        closed = plat::CloseHandle(h);
    if (g_openHandle != plat::INVALID_HANDLE_VALUE && g_openHandle != h) {
        closed = plat::CloseHandle(g_openHandle);
        g_busyState = kFailed;
    }
    g_openHandle = plat::INVALID_HANDLE_VALUE;
    if (valid)
        g_busyState = kIdle;
    RestorePriority();
    UnlockProcess();
    return closed;
}

BOOL UsbWriteData(HANDLE h, const void* source, DWORD length, DWORD* written) {
    const DWORD n = std::min(length, kChunkBytes);
    BYTE* bounce = BounceBuffer();
    std::memcpy(bounce, source, n);
    return plat::WriteFile(h, bounce, n, written, nullptr);
}

BOOL UsbReadData(HANDLE h, void* destination, DWORD length, DWORD* read) {
    const DWORD n = std::min(length, kChunkBytes);
    BYTE* bounce = BounceBuffer();
    DWORD got = 0;
    const BOOL ok = plat::ReadFile(h, bounce, n, &got, nullptr);
    if (ok)
        std::memcpy(destination, bounce, std::min(got, n));
    *read = got;
    return ok;
}

bool SendCommandBlock(HANDLE h, const TUsbCmdBlock& block) {
    const auto packed = PackCmdBlock(block);
    DWORD returned = 0;
    return plat::DeviceIoControl(h, IOCTL_UNIT_COMMAND, packed.data(), kCmdBlockBytes, nullptr, 0,
                                 &returned, nullptr) != 0;
}

bool ReadStatusBlock(HANDLE h, TUsbStatusBlock* status) {
    BYTE packed[kStatusBlockBytes] = {};
    DWORD returned = 0;
    if (!plat::DeviceIoControl(h, IOCTL_UNIT_STATUS, nullptr, 0, packed, kStatusBlockBytes,
                               &returned, nullptr) ||
        returned != kStatusBlockBytes)
        return false;
    *status = UnpackStatusBlock(packed);
    return true;
}

bool RunCommand(const TUsbCmdBlock& block, const TExchangePlan& plan, DWORD* result) {
    const HANDLE h = UsbBeginExchange();
    if (h == plat::INVALID_HANDLE_VALUE)
        return false;
    if (!SendCommandBlock(h, block)) {
        UsbEndExchange(h, kErrCommand);
        return false;
    }
    if (plan.writeLength != 0) {
        DWORD written = 0;
        if (!UsbWriteData(h, plan.write, plan.writeLength, &written)) {
            UsbEndExchange(h, plan.writeFailCode);
            return false;
        }
        if (written != plan.writeLength) {
            UsbEndExchange(h, plan.shortWriteCode);
            return false;
        }
    }
    if (plan.readLength != 0) {
        DWORD read = 0;
        if (!UsbReadData(h, plan.read, plan.readLength, &read)) {
            UsbEndExchange(h, plan.readFailCode);
            return false;
        }
        if (read != plan.readLength) {
            UsbEndExchange(h, plan.shortReadCode);
            return false;
        }
    }
    TUsbStatusBlock status;
    if (!ReadStatusBlock(h, &status)) {
        UsbEndExchange(h, kErrStatusCall);
        return false;
    }
    if (plan.checkStatus && status.status != 0) {
        UsbEndExchange(h, kErrStatus);
        return false;
    }
    UsbEndExchange(h, kErrNone);
    *result = status.result;
    return true;
}

DWORD NarrowNameBytes(const char* name) {
    const std::size_t n = std::strlen(name) + 1;
    return n > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                 : static_cast<DWORD>(n);
}

DWORD WidePathBytes(const WCHAR* path) {
    const std::size_t bytes = 2 * std::char_traits<WCHAR>::length(path) + 2;
    return bytes > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                     : static_cast<DWORD>(bytes);
}

} // namespace usb::detail
