// Wide-file commands: the operations of WideFileTable.
//
// Every operation is opcode 0x37 with its slot number as the sub-command in the
// block's word. Paths travel as UTF-16 with their terminator; copy and move
// send both paths in one packed payload (UsbPayload.h). Reads and writes of
// any length are split into chunks of 153600 bytes and always end with a
// final chunk for the rest, even when the rest is 0. The records of
// sub-command 23 are kept in a per-process cache of 128 slots of 24 bytes.
#include "UsbInternal.h"

#include "UsbTether/UsbPayload.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace usb::detail {

namespace {

constexpr int kRecordSlots = 128;
constexpr DWORD kDiskFreeBytes = 16;

using TRecord = std::array<BYTE, kWideRecordBytes>;
using TRecordTable = std::array<std::unique_ptr<TRecord>, kRecordSlots>;

// UsbRecordCache: made on first use, released by UsbDisconnectAll. Guarded by
// the process lock, as the exchanges that fill it are.
std::unique_ptr<TRecordTable> g_recordCache;

// Stores a record at index: the cached copy's address, null when the index is
// outside 0 to 127 or memory runs out.
void* StoreRecord(int index, const BYTE* record) {
    if (index < 0 || index >= kRecordSlots)
        return nullptr;
    LockProcess();
    void* stored = nullptr;
    if (!g_recordCache)
        g_recordCache.reset(new (std::nothrow) TRecordTable{});
    if (g_recordCache) {
        auto& slot = (*g_recordCache)[static_cast<std::size_t>(index)];
        if (!slot)
            slot.reset(new (std::nothrow) TRecord{});
        if (slot) {
            std::memcpy(slot->data(), record, kWideRecordBytes);
            stored = slot->data();
        }
    }
    UnlockProcess();
    return stored;
}

void FreeRecord(int index) {
    if (index < 0 || index >= kRecordSlots)
        return;
    LockProcess();
    if (g_recordCache)
        (*g_recordCache)[static_cast<std::size_t>(index)].reset();
    UnlockProcess();
}

bool BadPath(const WCHAR* path) {
    return !path || !path[0];
}

TUsbCmdBlock Wide(WORD sub, BYTE direction, DWORD length = 0, DWORD param1 = 0, DWORD param2 = 0) {
    return TUsbCmdBlock{OP_WIDE_FILE, direction, sub, length, param1, param2};
}

// How a path's write is checked: most sub-commands end a short write with
// code 4, some with code 7.
enum class EShortWrite { Length, Write };

// A sub-command that sends one path (and optionally reads a reply after it).
int PathCommand(WORD sub, const WCHAR* path, DWORD param1, int failure, EShortWrite shortWrite,
                void* reply = nullptr, DWORD replyLength = 0) {
    if (BadPath(path))
        return failure;
    const DWORD bytes = WidePathBytes(path);
    TExchangePlan plan;
    plan.write = path;
    plan.writeLength = bytes;
    plan.shortWriteCode = shortWrite == EShortWrite::Write ? kErrWrite : kErrLength;
    plan.read = reply;
    plan.readLength = replyLength;
    plan.shortReadCode = kErrRead;
    return Run(Wide(sub, kDirPcToUnit, bytes, param1), plan, failure);
}

// A sub-command that reads a reply of a fixed length (failed or short: code 3).
int ReadCommand(WORD sub, DWORD param1, void* reply, DWORD length, int failure) {
    TExchangePlan plan;
    plan.read = reply;
    plan.readLength = length;
    plan.shortReadCode = kErrRead;
    return Run(Wide(sub, kDirUnitToPc, length, param1), plan, failure);
}

// A sub-command without data phase.
int BareCommand(WORD sub, DWORD param1, int failure) {
    return Run(Wide(sub, kDirPcToUnit, 0, param1), TExchangePlan{}, failure);
}

// Copy (with value) and move: the two-path payload. A payload longer than
// 1024 bytes is announced by the command block and then not sent (code 4).
int TwoPathCommand(WORD sub, const WCHAR* path1, const WCHAR* path2, bool withValue, DWORD value) {
    if (BadPath(path1) || BadPath(path2))
        return 0;
    const std::uint64_t length = TwoPathPayloadLength(
        std::char_traits<WCHAR>::length(path1), std::char_traits<WCHAR>::length(path2), withValue);
    const TUsbCmdBlock block =
        Wide(sub, kDirPcToUnit,
             static_cast<DWORD>(std::min<std::uint64_t>(length, std::numeric_limits<DWORD>::max())),
             withValue ? kCopyArgCount : kMoveArgCount);
    std::vector<BYTE> payload;
    if (!BuildTwoPathPayload(path1, path2, withValue, value, payload)) {
        const HANDLE h = UsbBeginExchange();
        if (h == plat::INVALID_HANDLE_VALUE)
            return 0;
        UsbEndExchange(h, SendCommandBlock(h, block) ? kErrLength : kErrCommand);
        return 0;
    }
    TExchangePlan plan;
    plan.write = payload.data();
    plan.writeLength = static_cast<DWORD>(payload.size());
    return Run(block, plan, 0);
}

// One chunk of the wide read or write: true with the unit's count in *count,
// false when the exchange failed.
bool WideReadChunk(int handle, BYTE* buffer, DWORD n, DWORD* count) {
    TExchangePlan plan;
    plan.read = buffer;
    plan.readLength = n;
    return RunCommand(Wide(WF_READ_FILE, kDirUnitToPc, n, static_cast<DWORD>(handle)), plan, count);
}

bool WideWriteChunk(int handle, const BYTE* data, DWORD n, DWORD* count) {
    TExchangePlan plan;
    plan.write = data;
    plan.writeLength = n;
    return RunCommand(Wide(WF_WRITE_FILE, kDirPcToUnit, n, static_cast<DWORD>(handle)), plan,
                      count);
}

// Chunks of 153600 bytes while that many remain, then a final chunk for the
// rest (also when it is 0). A chunk that yields 0 or more than asked ends the
// transfer; a failed chunk ends it as a failure: 0, with the count moved so
// far in the out count. Otherwise 1 when anything moved.
template <class TBuffer, class TChunk>
int WideChunked(int handle, TBuffer* buffer, DWORD length, DWORD* outCount, TChunk chunk) {
    DWORD total = 0;
    DWORD remaining = length;
    auto finish = [&](int result) {
        if (outCount)
            *outCount = total;
        return result;
    };
    while (remaining >= kChunkBytes) {
        DWORD count = 0;
        if (!chunk(handle, buffer, kChunkBytes, &count))
            return finish(0);
        if (count == 0 || count > kChunkBytes)
            return finish(total != 0 ? 1 : 0);
        buffer += count;
        total += count;
        remaining -= count;
    }
    DWORD count = 0;
    if (!chunk(handle, buffer, remaining, &count))
        return finish(0);
    if (count <= remaining)
        total += count;
    return finish(total != 0 ? 1 : 0);
}

// ---- The operations, in slot order ----

int UsbWfCopyFile(const WCHAR* path1, const WCHAR* path2, DWORD value) {
    return TwoPathCommand(WF_COPY_FILE, path1, path2, true, value);
}

int UsbWfCreateDirectory(const WCHAR* path) {
    return PathCommand(WF_CREATE_DIRECTORY, path, 0, 0, EShortWrite::Length);
}

int UsbWfCreateFile(const WCHAR* path, DWORD, DWORD, DWORD, DWORD, DWORD value, DWORD) {
    return PathCommand(WF_CREATE_FILE, path, value, -1, EShortWrite::Length);
}

int UsbWfDeleteFile(const WCHAR* path) {
    return PathCommand(WF_DELETE_FILE, path, 0, 0, EShortWrite::Length);
}

int UsbWfFindClose(int findHandle) {
    return BareCommand(WF_FIND_CLOSE, static_cast<DWORD>(findHandle), 0);
}

int UsbWfFindFirstFile(const WCHAR* pattern, BYTE* record592) {
    if (!record592)
        return -1;
    return PathCommand(WF_FIND_FIRST_FILE, pattern, 0, -1, EShortWrite::Write, record592,
                       kFindRecordBytes);
}

int UsbWfFindNextFile(int findHandle, BYTE* record592) {
    if (findHandle == -1 || !record592)
        return 0;
    return ReadCommand(WF_FIND_NEXT_FILE, static_cast<DWORD>(findHandle), record592,
                       kFindRecordBytes, 0);
}

int UsbWfGetCurrentDirectory(DWORD length, WCHAR* buffer) {
    if (length == 0 || !buffer)
        return 0;
    return ReadCommand(WF_GET_CURRENT_DIRECTORY, 0, buffer, length, 0);
}

int UsbWfGetDiskFreeSpace(const WCHAR* path, DWORD* out1, DWORD* out2, DWORD* out3, DWORD* out4) {
    BYTE reply[kDiskFreeBytes] = {};
    if (BadPath(path))
        return 0;
    DWORD result = 0;
    const DWORD bytes = WidePathBytes(path);
    TExchangePlan plan;
    plan.write = path;
    plan.writeLength = bytes;
    plan.shortWriteCode = kErrWrite;
    plan.read = reply;
    plan.readLength = kDiskFreeBytes;
    plan.shortReadCode = kErrRead;
    if (!RunCommand(Wide(WF_GET_DISK_FREE_SPACE, kDirPcToUnit, bytes), plan, &result))
        return 0;
    DWORD* outs[4] = {out1, out2, out3, out4};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = GetU32(reply + 4 * i);
    return static_cast<int>(result);
}

int UsbWfGetFileAttributes(const WCHAR* path) {
    return PathCommand(WF_GET_FILE_ATTRIBUTES, path, 0, -1, EShortWrite::Write);
}

int UsbWfGetFileSize(int handle, DWORD* outSize) {
    if (handle == -1)
        return -1;
    BYTE reply[4] = {};
    const DWORD length = outSize ? 4 : 0;
    TExchangePlan plan;
    plan.read = reply;
    plan.readLength = length;
    plan.shortReadCode = kErrRead;
    DWORD result = 0;
    if (!RunCommand(Wide(WF_GET_FILE_SIZE, kDirUnitToPc, length, static_cast<DWORD>(handle)), plan,
                    &result))
        return -1;
    if (outSize)
        *outSize = GetU32(reply);
    return static_cast<int>(result);
}

int UsbWfMoveFile(const WCHAR* path1, const WCHAR* path2) {
    return TwoPathCommand(WF_MOVE_FILE, path1, path2, false, 0);
}

int UsbWfOpenFile(const WCHAR* path, void*, DWORD mode) {
    return PathCommand(WF_OPEN_FILE, path, mode, -1, EShortWrite::Length);
}

int UsbWfReadFile(int handle, void* buffer, DWORD length, DWORD* outCount, void*) {
    if (!buffer && length)
        return 0;
    return WideChunked(handle, static_cast<BYTE*>(buffer), length, outCount, WideReadChunk);
}

int UsbWfRemoveDirectory(const WCHAR* path) {
    return PathCommand(WF_REMOVE_DIRECTORY, path, 0, 0, EShortWrite::Length);
}

int UsbWfSetCurrentDirectory(const WCHAR* path) {
    return PathCommand(WF_SET_CURRENT_DIRECTORY, path, 0, 0, EShortWrite::Write);
}

int UsbWfSetFileAttributes(const WCHAR* path, DWORD value) {
    return PathCommand(WF_SET_FILE_ATTRIBUTES, path, value, 0, EShortWrite::Length);
}

int UsbWfWriteFile(int handle, const void* data, DWORD length, DWORD* outCount, void*) {
    if (!data && length)
        return 0;
    return WideChunked(handle, static_cast<const BYTE*>(data), length, outCount, WideWriteChunk);
}

int UsbWfCloseFile(int handle) {
    DWORD result = 0;
    if (!RunCommand(Wide(WF_CLOSE_FILE, kDirPcToUnit, 0, static_cast<DWORD>(handle)),
                    TExchangePlan{}, &result))
        return 0;
    if (result != 0)
        FreeRecord(handle);
    return static_cast<int>(result);
}

int UsbWfSeek(int handle, LONG offset, DWORD origin) {
    return Run(
        Wide(WF_SEEK, kDirPcToUnit, static_cast<DWORD>(offset), static_cast<DWORD>(handle), origin),
        TExchangePlan{}, -1);
}

int UsbWfCommand20(DWORD value) {
    return BareCommand(WF_COMMAND20, value & 0xFF, -1);
}
void UsbWfCommand21() {
    BareCommand(WF_COMMAND21, 0, 0);
}
void UsbWfCommand22() {
    BareCommand(WF_COMMAND22, 0, 0);
}

int UsbWfGetRecord(int index, void** outRecord) {
    if (index < 0)
        return 0;
    BYTE record[kWideRecordBytes] = {};
    DWORD result = 0;
    TExchangePlan plan;
    plan.read = record;
    plan.readLength = kWideRecordBytes;
    plan.shortReadCode = kErrRead;
    if (!RunCommand(Wide(WF_GET_RECORD, kDirUnitToPc, kWideRecordBytes, static_cast<DWORD>(index)),
                    plan, &result))
        return 0;
    if (outRecord)
        *outRecord = StoreRecord(index, record);
    return static_cast<int>(result);
}

void UsbWfCommand24() {
    BareCommand(WF_COMMAND24, 0, 0);
}
void UsbWfCommand25() {
    BareCommand(WF_COMMAND25, 0, 0);
}
void UsbWfCommand26() {
    BareCommand(WF_COMMAND26, 0, 0);
}
int UsbWfCommand27() {
    return BareCommand(WF_COMMAND27, 0, 0);
}
void UsbWfCommand28(DWORD value) {
    BareCommand(WF_COMMAND28, value & 0xFF, 0);
}
int UsbWfCommand29(DWORD value) {
    return BareCommand(WF_COMMAND29, value & 0xFF, 0);
}

const TWideFileTable kWideFileTable = {
    UsbWfCopyFile,
    UsbWfCreateDirectory,
    UsbWfCreateFile,
    UsbWfDeleteFile,
    UsbWfFindClose,
    UsbWfFindFirstFile,
    UsbWfFindNextFile,
    UsbWfGetCurrentDirectory,
    UsbWfGetDiskFreeSpace,
    UsbWfGetFileAttributes,
    UsbWfGetFileSize,
    UsbWfMoveFile,
    UsbWfOpenFile,
    UsbWfReadFile,
    UsbWfRemoveDirectory,
    UsbWfSetCurrentDirectory,
    UsbWfSetFileAttributes,
    UsbWfWriteFile,
    UsbWfCloseFile,
    UsbWfSeek,
    UsbWfCommand20,
    UsbWfCommand21,
    UsbWfCommand22,
    UsbWfGetRecord,
    UsbWfCommand24,
    UsbWfCommand25,
    UsbWfCommand26,
    UsbWfCommand27,
    UsbWfCommand28,
    UsbWfCommand29,
    nullptr,
};

} // namespace

void FreeRecordCache() {
    LockProcess();
    g_recordCache.reset();
    UnlockProcess();
}

const TWideFileTable* UsbGetWideFileTable() {
    return &kWideFileTable;
}

} // namespace usb::detail
