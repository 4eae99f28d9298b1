// The device protocol between the transport library and the unit.
//
// One exchange: a 16-byte command block (sent with IOCTL_UNIT_COMMAND), an
// optional data phase (plain write or read on the device), an 8-byte status
// block (read with IOCTL_UNIT_STATUS). Both records are little-endian and are
// packed and unpacked field by field; the helpers below are the one place
// that knows their byte layout, shared by the transport and the unit emulator.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstring>

namespace usb {

inline constexpr DWORD IOCTL_UNIT_COMMAND = 0x222010;
inline constexpr DWORD IOCTL_UNIT_STATUS = 0x222014;

/// Largest data phase of one exchange.
inline constexpr DWORD kChunkBytes = 153600; // 0x25800
inline constexpr DWORD kSectorBytes = 512;
inline constexpr DWORD kMaxSectors = kChunkBytes / kSectorBytes; // 300
/// Largest two-path payload of the wide copy and move commands.
inline constexpr DWORD kMaxPathPayload = 1024;
/// Number of device indexes "\\.\edict0" to "\\.\edict7".
inline constexpr int kUnitCount = 8;

/// Direction byte: the data phase goes from the unit to the PC.
inline constexpr BYTE kDirUnitToPc = 0x00;
/// Direction byte: PC to unit, no data phase, or write first then read.
inline constexpr BYTE kDirPcToUnit = 0x80;

enum EUsbOpcode : BYTE {
    OP_OPEN = 0x25,
    OP_READ = 0x26,
    OP_WRITE = 0x27,
    OP_LSEEK = 0x28,
    OP_CLOSE = 0x29,
    OP_READ_BYTES = 0x30,
    OP_READ_PHY_SECT = 0x34,
    OP_WRITE_PHY_SECT = 0x35,
    OP_WIDE_FILE = 0x37,
    OP_FILE_TO_SECTORS = 0x38,
    OP_SD_READ_BLK = 0x39,
    OP_SD_CARD_DETECT = 0x3A,
    OP_READ_PARAM_DATA = 0x3B,
    OP_READ_PARAM_DATA_ALL = 0x3C,
    OP_WRITE_PARAM_DATA = 0x3D,
    OP_GET_PARAM_DATA_SIZE = 0x3E,
    OP_GET_UNIT_VERSION = 0x40,
    OP_RELEASE = 0x41,
    OP_CONNECT_UNIT = 0x42,
    OP_KEEP_CONNECTION = 0x43,
};

/// Sub-commands of OP_WIDE_FILE (the block's word); each equals its slot in WideFileTable.
enum EWideSubCommand : WORD {
    WF_COPY_FILE = 0,
    WF_CREATE_DIRECTORY = 1,
    WF_CREATE_FILE = 2,
    WF_DELETE_FILE = 3,
    WF_FIND_CLOSE = 4,
    WF_FIND_FIRST_FILE = 5,
    WF_FIND_NEXT_FILE = 6,
    WF_GET_CURRENT_DIRECTORY = 7,
    WF_GET_DISK_FREE_SPACE = 8,
    WF_GET_FILE_ATTRIBUTES = 9,
    WF_GET_FILE_SIZE = 10,
    WF_MOVE_FILE = 11,
    WF_OPEN_FILE = 12,
    WF_READ_FILE = 13,
    WF_REMOVE_DIRECTORY = 14,
    WF_SET_CURRENT_DIRECTORY = 15,
    WF_SET_FILE_ATTRIBUTES = 16,
    WF_WRITE_FILE = 17,
    WF_CLOSE_FILE = 18,
    WF_SEEK = 19,
    WF_COMMAND20 = 20,
    WF_COMMAND21 = 21,
    WF_COMMAND22 = 22,
    WF_GET_RECORD = 23,
    WF_COMMAND24 = 24,
    WF_COMMAND25 = 25,
    WF_COMMAND26 = 26,
    WF_COMMAND27 = 27,
    WF_COMMAND28 = 28,
    WF_COMMAND29 = 29,
    WF_COUNT = 30,
};

/// Open flags of OP_OPEN (C run-time bits).
inline constexpr WORD O_FLAG_BINARY = 0x8000;
inline constexpr WORD O_FLAG_CREATE = 0x0100;
inline constexpr WORD O_FLAG_WRONLY = 0x0001;
inline constexpr WORD O_FLAG_RDWR = 0x0002;

/// Open modes of WF_OPEN_FILE used by the engine.
inline constexpr DWORD WF_MODE_READ = 0;
inline constexpr DWORD WF_MODE_WRITE = 65;
inline constexpr DWORD WF_MODE_READ_WRITE = 66;

/// The 16-byte command block.
struct TUsbCmdBlock {
    BYTE opcode = 0;
    BYTE direction = 0;
    WORD word = 0;
    DWORD length = 0;
    DWORD param1 = 0;
    DWORD param2 = 0;
};
inline constexpr std::size_t kCmdBlockBytes = 16;

/// The 8-byte status block.
struct TUsbStatusBlock {
    DWORD status = 0;
    DWORD result = 0;
};
inline constexpr std::size_t kStatusBlockBytes = 8;

inline void PutU16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutU32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline WORD GetU16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD GetU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

inline std::array<BYTE, kCmdBlockBytes> PackCmdBlock(const TUsbCmdBlock& b) {
    std::array<BYTE, kCmdBlockBytes> out{};
    out[0] = b.opcode;
    out[1] = b.direction;
    PutU16(&out[2], b.word);
    PutU32(&out[4], b.length);
    PutU32(&out[8], b.param1);
    PutU32(&out[12], b.param2);
    return out;
}
inline TUsbCmdBlock UnpackCmdBlock(const BYTE* p) {
    return TUsbCmdBlock{p[0], p[1], GetU16(p + 2), GetU32(p + 4), GetU32(p + 8), GetU32(p + 12)};
}
inline std::array<BYTE, kStatusBlockBytes> PackStatusBlock(const TUsbStatusBlock& s) {
    std::array<BYTE, kStatusBlockBytes> out{};
    PutU32(&out[0], s.status);
    PutU32(&out[4], s.result);
    return out;
}
inline TUsbStatusBlock UnpackStatusBlock(const BYTE* p) {
    return TUsbStatusBlock{GetU32(p), GetU32(p + 4)};
}

/// The 592-byte find record of WF_FIND_FIRST_FILE / WF_FIND_NEXT_FILE, laid out
/// as the Win32 find-data record (little-endian).
inline constexpr std::size_t kFindRecordBytes = 592;
inline constexpr std::size_t kFindAttributes = 0;        // u32
inline constexpr std::size_t kFindCreationTime = 4;      // u64 (FILETIME)
inline constexpr std::size_t kFindLastAccessTime = 12;   // u64
inline constexpr std::size_t kFindLastWriteTime = 20;    // u64
inline constexpr std::size_t kFindSizeHigh = 28;         // u32
inline constexpr std::size_t kFindSizeLow = 32;          // u32
inline constexpr std::size_t kFindName = 44;             // 260 UTF-16 units
inline constexpr std::size_t kFindNameUnits = 260;
inline constexpr std::size_t kFindAltName = 564;         // 14 UTF-16 units
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
static_assert(kFindAltName + 14 * 2 == kFindRecordBytes);

/// Size of one record of WF_GET_RECORD.
inline constexpr std::size_t kWideRecordBytes = 24;

} // namespace usb
