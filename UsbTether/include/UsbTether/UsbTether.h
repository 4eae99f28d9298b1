// The transport library's tables of entry points.
//
// The engine loads libUsbTether.so at every connect, looks up the data export
// "DllExportTable" and calls every operation through it, so the slot order is
// the interface. Slot 24 hands out the second table, WideFileTable, of the
// wide-name file operations. All operations take and return 32-bit values
// (pointers are native pointers); failure values are per operation: -1 or 0,
// after which the transport refuses every exchange until UsbRelease.
#pragma once

#include "UsbTether/UsbProtocol.h"
#include "platform/types.h"

#include <cstdint>

struct TWideFileTable;

/// DllExportTable: 26 operations in slot order, then a null pointer.
struct TDllExportTable {
    int (*UsbConnectNext)();                                        // 0
    int (*UsbDisconnectAll)();                                      // 1
    int (*UsbOpen)(const char* name, int flags);                    // 2
    int (*UsbOpenW)(const WCHAR* name, int flags);                  // 3
    int (*UsbRead)(int handle, void* buffer, DWORD length);         // 4
    int (*UsbWrite)(int handle, const void* data, DWORD length);    // 5
    int (*UsbLseek)(int handle, LONG offset, int origin);           // 6
    int (*UsbNotSupported)();                                       // 7
    int (*UsbClose)(int handle);                                    // 8
    int (*UsbReadPhySect)(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d); // 9
    int (*UsbWritePhySect)(BYTE a, WORD b, BYTE c, const void* data, DWORD count);    // 10
    int (*UsbFileToSectors)(const char* name, void* bitmap, DWORD n);                 // 11
    int (*UsbSdReadBlk)(DWORD block, void* buffer);                 // 12
    int (*UsbReadBytes)(void* buffer, DWORD n);                     // 13
    int (*UsbSDCardDetect)();                                       // 14
    int (*UsbReadParamData)(void* buffer, DWORD n, DWORD parameter);          // 15
    int (*UsbGetParamDataSize)(DWORD parameter);                              // 16
    int (*UsbReadParamDataAll)(void* buffer, DWORD value, DWORD parameter);   // 17
    int (*UsbWriteParamData)(const void* data, DWORD n, DWORD parameter);     // 18
    int (*UsbUnused19)();                                           // 19 (not used)
    int (*UsbGetUnitVersion)(char* buffer, DWORD length);           // 20
    int (*UsbConnectUnit)();                                        // 21
    int (*UsbRelease)();                                            // 22
    int (*UsbKeepConnection)();                                     // 23
    const TWideFileTable* (*UsbGetWideFileTable)();                 // 24
    int (*UsbWaitNotBusy)();                                        // 25
    void* m_pEnd;                                                   // null
};

/// WideFileTable: 30 operations (slot = sub-command of opcode 0x37), then a null pointer.
struct TWideFileTable {
    int (*UsbWfCopyFile)(const WCHAR* path1, const WCHAR* path2, DWORD value);          // 0
    int (*UsbWfCreateDirectory)(const WCHAR* path);                                     // 1
    int (*UsbWfCreateFile)(const WCHAR* path, DWORD, DWORD, DWORD, DWORD, DWORD value,
                           DWORD);                                                      // 2
    int (*UsbWfDeleteFile)(const WCHAR* path);                                          // 3
    int (*UsbWfFindClose)(int findHandle);                                              // 4
    int (*UsbWfFindFirstFile)(const WCHAR* pattern, BYTE* record592);                   // 5
    int (*UsbWfFindNextFile)(int findHandle, BYTE* record592);                          // 6
    int (*UsbWfGetCurrentDirectory)(DWORD length, WCHAR* buffer);                       // 7
    int (*UsbWfGetDiskFreeSpace)(const WCHAR* path, DWORD* out1, DWORD* out2, DWORD* out3,
                                 DWORD* out4);                                          // 8
    int (*UsbWfGetFileAttributes)(const WCHAR* path);                                   // 9
    int (*UsbWfGetFileSize)(int handle, DWORD* outSize);                                // 10
    int (*UsbWfMoveFile)(const WCHAR* path1, const WCHAR* path2);                       // 11
    int (*UsbWfOpenFile)(const WCHAR* path, void* record136, DWORD mode);               // 12
    int (*UsbWfReadFile)(int handle, void* buffer, DWORD length, DWORD* outCount,
                         void* ignored);                                                // 13
    int (*UsbWfRemoveDirectory)(const WCHAR* path);                                     // 14
    int (*UsbWfSetCurrentDirectory)(const WCHAR* path);                                 // 15
    int (*UsbWfSetFileAttributes)(const WCHAR* path, DWORD value);                      // 16
    int (*UsbWfWriteFile)(int handle, const void* data, DWORD length, DWORD* outCount,
                          void* ignored);                                               // 17
    int (*UsbWfCloseFile)(int handle);                                                  // 18
    int (*UsbWfSeek)(int handle, LONG offset, DWORD origin);                            // 19
    int (*UsbWfCommand20)(DWORD value);                                                 // 20
    void (*UsbWfCommand21)();                                                           // 21
    void (*UsbWfCommand22)();                                                           // 22
    int (*UsbWfGetRecord)(int index, void** outRecord);                                 // 23
    void (*UsbWfCommand24)();                                                           // 24
    void (*UsbWfCommand25)();                                                           // 25
    void (*UsbWfCommand26)();                                                           // 26
    int (*UsbWfCommand27)();                                                            // 27
    void (*UsbWfCommand28)(DWORD value);                                                // 28
    int (*UsbWfCommand29)(DWORD value);                                                 // 29
    void* m_pEnd;                                                                       // null
};

static_assert(sizeof(TDllExportTable) == 27 * sizeof(void*));
static_assert(sizeof(TWideFileTable) == 31 * sizeof(void*));

/// Name of the data export that holds the entry table.
inline constexpr const char* kDllExportTableName = "DllExportTable";

extern "C" {
/// The entry table (exported as data).
extern const TDllExportTable DllExportTable;
/// Exported and called by nobody; does nothing.
void InitialDll();
}
