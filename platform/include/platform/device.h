// Device calls of the platform layer: the unit's driver and the process priority.
//
// The unit's kernel driver is replaced by a Unix-domain socket per unit (see
// unitwire.h). CreateFileA on "\\.\edictN" connects to the socket "edictN" in
// the unit socket folder and returns a device handle; DeviceIoControl sends
// the command block or reads the status block, ReadFile and WriteFile move the
// data phase, CloseHandle drops the connection. One connection carries one
// exchange, as the transport expects of the driver.
//
// Process priority classes are recorded and reported but change no scheduling,
// as thread priorities (thread.h).
#pragma once

#include "platform/types.h"

namespace plat {

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD OPEN_EXISTING = 3;

inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
inline constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;

/// Opens a unit device "\\.\edictN" (N a decimal index) by connecting to its
/// socket; other paths are not served. INVALID_HANDLE_VALUE when the path is
/// not a unit device or no unit listens there.
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);

/// Control call on a device handle: 0x222010 sends the 16-byte command block
/// (input, no output), 0x222014 reads the 8-byte status block (output). FALSE
/// when the handle is not a device, the sizes do not fit the code, the unit
/// refuses the command or the connection fails. The overlapped argument must be null.
BOOL DeviceIoControl(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out,
                     DWORD outSize, DWORD* bytesReturned, void* overlapped);

/// Data phase from the unit: reads at most n bytes; *done gets the count the
/// unit gave. FALSE when the handle is not a device or the connection fails.
BOOL ReadFile(HANDLE device, void* buffer, DWORD n, DWORD* done, void* overlapped);

/// Data phase to the unit: writes n bytes; *done gets the count the unit took.
/// FALSE when the handle is not a device or the connection fails.
BOOL WriteFile(HANDLE device, const void* buffer, DWORD n, DWORD* done, void* overlapped);

/// Milliseconds an exchange may take, from CreateFileA to its last call (30000 by default).
DWORD GetDeviceDeadlineMs();
/// Sets the exchange deadline for devices opened from now on (tests shorten it);
/// 0 restores the default. Returns the previous value.
DWORD SetDeviceDeadlineMs(DWORD ms);

/// Pseudo handle of the calling process, as in Win32 (the value -1).
HANDLE GetCurrentProcess();
/// The recorded priority class of the process (NORMAL_PRIORITY_CLASS at start); 0 for another
/// handle.
DWORD GetPriorityClass(HANDLE process);
/// Records the process priority class; FALSE for another handle or an unknown class.
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);

} // namespace plat
