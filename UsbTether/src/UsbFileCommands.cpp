// File, sector, block and parameter-data commands, and the open-handle marks.
//
// Files on the unit are opened by 8-bit names and then addressed by the
// unit's handle. Reads and writes of any length are split into chunks of
// 153600 bytes, one exchange each; every other command moves at most one chunk
// (a longer transfer ends with code 4). Handles 0 to 127 opened here are
// marked, so that UsbDisconnectAll can close what the caller left open.
#include "UsbInternal.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

namespace usb::detail {

namespace {

constexpr int kMarkCount = 128;
constexpr std::size_t kNarrowNameBytes = 256; // names of at most 255 units

std::mutex g_marksMutex;
BYTE g_openMarks[kMarkCount] = {};

void MarkHandle(int h) {
    std::lock_guard lock(g_marksMutex);
    if (h >= 0 && h < kMarkCount && !g_openMarks[h])
        g_openMarks[h] = 1;
}

void UnmarkHandle(int h) {
    std::lock_guard lock(g_marksMutex);
    if (h >= 0 && h < kMarkCount && g_openMarks[h])
        g_openMarks[h] = 0;
}

DWORD ClampBytes(std::uint64_t bytes) {
    return static_cast<DWORD>(std::min<std::uint64_t>(bytes, std::numeric_limits<DWORD>::max()));
}

TUsbCmdBlock Block(BYTE opcode, BYTE direction, WORD word = 0, DWORD length = 0, DWORD param1 = 0,
                   DWORD param2 = 0) {
    return TUsbCmdBlock{opcode, direction, word, length, param1, param2};
}

int Read(const TUsbCmdBlock& block, void* buffer, DWORD length, int failure) {
    TExchangePlan plan;
    plan.read = buffer;
    plan.readLength = length;
    return Run(block, plan, failure);
}

int Write(const TUsbCmdBlock& block, const void* data, DWORD length, int failure) {
    TExchangePlan plan;
    plan.write = data;
    plan.writeLength = length;
    return Run(block, plan, failure);
}

// One chunk of UsbRead / UsbWrite: the unit's count, or -1.
int ReadChunk(int handle, BYTE* buffer, DWORD n) {
    return Read(Block(OP_READ, kDirUnitToPc, static_cast<WORD>(handle), n), buffer, n, -1);
}
int WriteChunk(int handle, const BYTE* data, DWORD n) {
    return Write(Block(OP_WRITE, kDirPcToUnit, static_cast<WORD>(handle), n), data, n, -1);
}

// Moves length bytes in chunks of kChunkBytes. A negative chunk result is
// returned at once; a result of 0 or above the chunk ends the transfer early.
template <class TBuffer, class TChunk>
int Chunked(int handle, TBuffer* buffer, DWORD length, TChunk chunk) {
    if (length == 0)
        return 0;
    // Counted unsigned: a total past 2 GiB wraps into the negative result
    // that the 32-bit interface gives, instead of overflowing.
    DWORD total = 0;
    DWORD remaining = length;
    while (remaining > kChunkBytes) {
        const int r = chunk(handle, buffer, kChunkBytes);
        if (r < 0)
            return r;
        if (r == 0 || static_cast<DWORD>(r) > kChunkBytes)
            return static_cast<int>(total);
        total += static_cast<DWORD>(r);
        buffer += r;
        remaining -= static_cast<DWORD>(r);
    }
    const int r = chunk(handle, buffer, remaining);
    if (r < 0)
        return r;
    if (static_cast<DWORD>(r) <= remaining)
        total += static_cast<DWORD>(r);
    return static_cast<int>(total);
}

} // namespace

void ClearOpenMarks() {
    std::lock_guard lock(g_marksMutex);
    std::fill(std::begin(g_openMarks), std::end(g_openMarks), BYTE{0});
}

int FirstMarkedHandle() {
    std::lock_guard lock(g_marksMutex);
    for (int h = 0; h < kMarkCount; ++h)
        if (g_openMarks[h])
            return h;
    return -1;
}

int UsbOpen(const char* name, int flags) {
    if (!name || !*name)
        return -1;
    const DWORD length = NarrowNameBytes(name);
    const int handle =
        Write(Block(OP_OPEN, kDirPcToUnit, static_cast<WORD>(flags), length), name, length, -1);
    if (handle != -1)
        MarkHandle(handle);
    return handle;
}

int UsbOpenW(const WCHAR* name, int flags) {
    if (!name)
        return -1;
    // Keep the low byte of every unit; a name that does not fit the 256-byte
    // buffer is refused instead of overrunning it.
    char narrow[kNarrowNameBytes];
    std::size_t n = 0;
    for (; name[n] != 0; ++n) {
        if (n + 1 >= kNarrowNameBytes)
            return -1;
        narrow[n] = static_cast<char>(name[n] & 0xFF);
    }
    narrow[n] = 0;
    // Only the low byte of the flags counts, sign-extended: 0x8101 sends 0x0001.
    const auto word = static_cast<std::int16_t>(static_cast<std::int8_t>(flags & 0xFF));
    return UsbOpen(narrow, word);
}

int UsbRead(int handle, void* buffer, DWORD length) {
    if (handle == -1 || (!buffer && length))
        return -1;
    return Chunked(handle, static_cast<BYTE*>(buffer), length, ReadChunk);
}

int UsbWrite(int handle, const void* data, DWORD length) {
    if (handle == -1 || (!data && length))
        return -1;
    return Chunked(handle, static_cast<const BYTE*>(data), length, WriteChunk);
}

int UsbLseek(int handle, LONG offset, int origin) {
    if (handle == -1)
        return -1;
    return Run(Block(OP_LSEEK, kDirPcToUnit, static_cast<WORD>(handle), static_cast<DWORD>(offset),
                     static_cast<DWORD>(origin & 0xFF)),
               TExchangePlan{}, -1);
}

int UsbNotSupported() {
    return -1;
}

int UsbClose(int handle) {
    UnmarkHandle(handle);
    if (handle == -1)
        return -1;
    return Run(Block(OP_CLOSE, kDirPcToUnit, static_cast<WORD>(handle), 0), TExchangePlan{}, -1);
}

int UsbReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) {
    if (!buffer && count)
        return -1;
    const DWORD param1 = a | (static_cast<DWORD>(c) << 8) | (static_cast<DWORD>(d) << 16);
    return Read(Block(OP_READ_PHY_SECT, kDirUnitToPc, b, count, param1), buffer,
                ClampBytes(std::uint64_t{count} * kSectorBytes), -1);
}

int UsbWritePhySect(BYTE a, WORD b, BYTE c, const void* data, DWORD count) {
    if (!data && count)
        return -1;
    const DWORD param1 = a | (static_cast<DWORD>(c) << 8);
    return Write(Block(OP_WRITE_PHY_SECT, kDirPcToUnit, b, count, param1), data,
                 ClampBytes(std::uint64_t{count} * kSectorBytes), -1);
}

int UsbFileToSectors(const char* name, void* bitmap, DWORD n) {
    if (!name || !*name || (!bitmap && n))
        return -1;
    const DWORD nameBytes = NarrowNameBytes(name);
    TExchangePlan plan;
    plan.write = name;
    plan.writeLength = nameBytes;
    plan.read = bitmap;
    plan.readLength = ClampBytes((std::uint64_t{n} + 31) / 32 * 4);
    return Run(Block(OP_FILE_TO_SECTORS, kDirPcToUnit, 0, nameBytes, n), plan, -1);
}

int UsbSdReadBlk(DWORD block, void* buffer) {
    if (!buffer)
        return -1;
    return Read(Block(OP_SD_READ_BLK, kDirUnitToPc, 0, kSectorBytes, block), buffer, kSectorBytes,
                -1);
}

int UsbReadBytes(void* buffer, DWORD n) {
    if (!buffer && n)
        return -1;
    return Read(Block(OP_READ_BYTES, kDirUnitToPc, 0, n), buffer, n, -1);
}

int UsbSDCardDetect() {
    return Run(Block(OP_SD_CARD_DETECT, kDirPcToUnit), TExchangePlan{}, -1);
}

int UsbReadParamData(void* buffer, DWORD n, DWORD parameter) {
    if (!buffer && n)
        return -1;
    return Read(Block(OP_READ_PARAM_DATA, kDirUnitToPc, 0, n, parameter), buffer, n, -1);
}

int UsbGetParamDataSize(DWORD parameter) {
    return Run(Block(OP_GET_PARAM_DATA_SIZE, kDirPcToUnit, 0, 0, parameter), TExchangePlan{}, 0);
}

int UsbReadParamDataAll(void* buffer, DWORD value, DWORD parameter) {
    if (!buffer)
        return -1;
    const int size = UsbGetParamDataSize(parameter);
    if (size <= 0)
        return -1;
    const auto length = static_cast<DWORD>(size);
    return Read(Block(OP_READ_PARAM_DATA_ALL, kDirUnitToPc, 0, length, value, parameter), buffer,
                length, -1);
}

int UsbWriteParamData(const void* data, DWORD n, DWORD parameter) {
    if (!data && n)
        return -1;
    return Write(Block(OP_WRITE_PARAM_DATA, kDirPcToUnit, 0, n, parameter), data, n, -1);
}

} // namespace usb::detail
