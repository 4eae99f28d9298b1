// Internal interface of the transport library: the per-process state, the
// exchange procedure shared by every command, and the operations of each
// table slot. Nothing here is exported; the tables are the library's interface.
#pragma once

#include "UsbTether/UsbProtocol.h"
#include "UsbTether/UsbTether.h"
#include "platform/types.h"

#include <cstdint>

namespace usb::detail {

// UsbLastError codes: how the last exchange ended.
inline constexpr int kErrNone = 0;
inline constexpr int kErrCommand = 2;    // the IOCTL_UNIT_COMMAND call failed
inline constexpr int kErrRead = 3;       // the data read failed
inline constexpr int kErrLength = 4;     // the data phase moved another count, or payload too long
inline constexpr int kErrStatusCall = 5; // the IOCTL_UNIT_STATUS call failed
inline constexpr int kErrStatus = 6;     // the status block's status was not 0
inline constexpr int kErrWrite = 7;      // the data write failed

// UsbBusyState values.
inline constexpr int kIdle = 0;
inline constexpr int kInExchange = 1;
inline constexpr int kFailed = 2;

// UsbCurrentIndex when no unit is held.
inline constexpr int kNoIndex = 8;

// ---- Exchange layer (UsbExchange.cpp) ----

int LastError();
void SetLastError(int code);
int BusyState();
void SetBusyState(int state);

/// Sets UsbDevicePath to "\\.\edict<index>", or to the empty text for a negative index.
void SetDevicePath(int index);
const char* DevicePath();
/// Records the open handle of the exchange in progress (INVALID_HANDLE_VALUE: none).
void RecordOpenHandle(HANDLE h);
/// Records the current process and its present priority class as the saved class.
void RecordProcessPriority();

/// Enters and leaves the process lock (recursive), also used for the record cache.
void LockProcess();
void UnlockProcess();

/// Polls the tick count until at least milliseconds have passed.
void UsbSpinWait(DWORD milliseconds);
/// Slot 25: 0 when no exchange is open, -1 when one stays open or the state is failed.
int UsbWaitNotBusy();
/// Opens one exchange: the device handle with the process lock held, or
/// INVALID_HANDLE_VALUE (lock released) when refused.
HANDLE UsbBeginExchange();
/// Ends the exchange: latches code, closes the handle(s), leaves the lock.
/// Returns the result of the last handle close.
BOOL UsbEndExchange(HANDLE h, int code);
/// One data phase through the bounce buffer (at most one chunk); the result of the system call.
BOOL UsbWriteData(HANDLE h, const void* source, DWORD length, DWORD* written);
BOOL UsbReadData(HANDLE h, void* destination, DWORD length, DWORD* read);
/// Sends a command block with IOCTL_UNIT_COMMAND.
bool SendCommandBlock(HANDLE h, const TUsbCmdBlock& block);
/// Reads the status block with IOCTL_UNIT_STATUS.
bool ReadStatusBlock(HANDLE h, TUsbStatusBlock* status);

/// How a command's data phase and status are checked.
struct TExchangePlan {
    const void* write = nullptr; // data to the unit (first phase)
    DWORD writeLength = 0;
    void* read = nullptr; // data from the unit (second phase)
    DWORD readLength = 0;
    int writeFailCode = kErrWrite;   // code of a failed write
    int shortWriteCode = kErrLength; // code of a write that moved another count
    int readFailCode = kErrRead;
    int shortReadCode = kErrLength;
    bool checkStatus = true; // false: the status value is not examined
};

/// Runs one whole command: open, command block, data phases, status, close.
/// True with the status block's result in *result; false when the exchange
/// was refused or failed (the code is latched).
bool RunCommand(const TUsbCmdBlock& block, const TExchangePlan& plan, DWORD* result);
/// Runs a command: the unit's result, or failure when the exchange failed.
inline int Run(const TUsbCmdBlock& block, const TExchangePlan& plan, int failure) {
    DWORD result = 0;
    return RunCommand(block, plan, &result) ? static_cast<int>(result) : failure;
}

/// Length of a zero-ended text in bytes with its terminator, clamped to the
/// largest 32-bit value (a data phase that long fails with code 4 anyway).
DWORD NarrowNameBytes(const char* name);
DWORD WidePathBytes(const WCHAR* path);

// ---- Claims and connection (UsbConnection.cpp) ----

int UsbConnectNext();
int UsbDisconnectAll();
int UsbGetUnitVersion(char* buffer, DWORD length);
int UsbConnectUnit();
int UsbRelease();
int UsbKeepConnection();
/// UsbCurrentIndex (kNoIndex when none).
int CurrentIndex();

// ---- File and sector commands (UsbFileCommands.cpp) ----

void ClearOpenMarks();
/// First marked handle, -1 when none.
int FirstMarkedHandle();

int UsbOpen(const char* name, int flags);
int UsbOpenW(const WCHAR* name, int flags);
int UsbRead(int handle, void* buffer, DWORD length);
int UsbWrite(int handle, const void* data, DWORD length);
int UsbLseek(int handle, LONG offset, int origin);
int UsbNotSupported();
int UsbClose(int handle);
int UsbReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d);
int UsbWritePhySect(BYTE a, WORD b, BYTE c, const void* data, DWORD count);
int UsbFileToSectors(const char* name, void* bitmap, DWORD n);
int UsbSdReadBlk(DWORD block, void* buffer);
int UsbReadBytes(void* buffer, DWORD n);
int UsbSDCardDetect();
int UsbReadParamData(void* buffer, DWORD n, DWORD parameter);
int UsbGetParamDataSize(DWORD parameter);
int UsbReadParamDataAll(void* buffer, DWORD value, DWORD parameter);
int UsbWriteParamData(const void* data, DWORD n, DWORD parameter);

// ---- Wide-file commands (UsbWideFile.cpp) ----

/// Releases every cached record and the cache table.
void FreeRecordCache();
const TWideFileTable* UsbGetWideFileTable();

} // namespace usb::detail
