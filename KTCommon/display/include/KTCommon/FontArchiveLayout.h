// The layout of the unit's bitmap font packages, shared by the archive reader
// (CFontArchive) and the package builder (tools/bmfont). One package is item 7
// of a dictionary or font file; a font file starts with the item.
//
//   item preface        byte 25: u32 offset of the package head from the item
//   package head        84 bytes: index type, index tables, three code ranges,
//                       the size table and the tables of the code attributes
//   size table          record of size index 6 (pictures) first, then sizes 0-5,
//                       176 bytes each
//   per size            head-index table (mode 0 or 1), face lists (mode 1) or a
//                       code/face table (mode 2), the font-head table, and per
//                       head type a data base, an offset table and a pack header
//   font head           8 bytes big-endian: type << 12 | height, width, address word
//
// Every offset stored in the head and the size records is relative to the
// package head; ABSENT_OFFSET marks a table or range that is not there.
// Integers are little-endian unless the name says BE. Choices the format
// leaves open are fixed here once (docs/decisions.md, "Bitmap font archives"):
//  - 1-bit rows: most significant bit first, bit 1 = ink; 4-bit rows: the
//    left pixel in the high nibble, levels of the gray palette (0 black, 15
//    white). 4-bit pictures of size index 6 keep the left pixel in the low
//    nibble (the canvas swaps them when it draws a picture).
//  - Nibble streams are read high nibble first.
//  - The two value bytes of a 2-byte byte-run entry are the row's right and
//    left byte: the run writes the second byte first.
//  - Pack headers hold five limit and five base entries; limits L0-L3 are
//    entries 0-3, bases B1-B4 entries 1-4 (entry 0 is written 0). Limits
//    beyond the stored count read as 16, bases as 0.
//  - Built packages end with PACKAGE_TAIL_PAD zero bytes, so that a reader
//    that takes a compressed glyph's whole input window (2 x pitch x height
//    bytes) still reads inside the file.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

namespace ktfont {

/// Offset value of an absent table or range (and the absolute address kept for one).
inline constexpr DWORD ABSENT_OFFSET = 0xFFFFFFFF;
/// File number of a font file that is not registered.
inline constexpr WORD NO_FILE = 0xFFFF;

// ---- item preface ----
inline constexpr std::size_t PREFACE_HEAD_OFFSET = 25; // u32: package head from the item
inline constexpr std::size_t PREFACE_SIZE = 32;        // what the builder writes

// ---- package head (84 bytes) ----
inline constexpr std::size_t PACKAGE_HEAD_SIZE = 84;
inline constexpr std::size_t PH_INDEX_TYPE = 4;   // u8
inline constexpr std::size_t PH_DIRECT_TABLE = 8; // index types 1 and 3
inline constexpr std::size_t PH_CODE_LIST = 12;   // index types 2 and 4
inline constexpr std::size_t PH_RANGE_CODES = 20; // 3 x {u16 first, u16 last}
inline constexpr std::size_t PH_RANGE_BASES = 36; // 3 x {u16 base, u16 present / list count}
inline constexpr std::size_t PH_SIZE_TABLE = 52;
inline constexpr std::size_t PH_EXTCHAR_TABLE = 60;
inline constexpr std::size_t PH_EXTATTR_TABLE = 64;
inline constexpr std::size_t PH_CODEATTR_TABLE = 68;
inline constexpr std::size_t PH_STEP_INDEX = 72;
inline constexpr std::size_t PH_STEP_STRINGS = 76;
inline constexpr std::size_t PH_UNICODE_MAP = 80;
inline constexpr int RANGE_COUNT = 3;

// ---- size table ----
inline constexpr std::size_t SIZE_RECORD_SIZE = 176;
inline constexpr int SIZE_COUNT = 7; // size indexes 0-5 and 6 (pictures)
inline constexpr int PICTURE_SIZE_INDEX = 6;
/// Offset of a size index's record in the size table.
inline constexpr std::size_t SizeRecordOffset(int sizeIndex) {
    return sizeIndex == PICTURE_SIZE_INDEX ? 0 : std::size_t(sizeIndex + 1) * SIZE_RECORD_SIZE;
}
inline constexpr std::size_t SR_CELL = 0;       // u8
inline constexpr std::size_t SR_MODE = 1;       // u8 head-index mode 0, 1, 2
inline constexpr std::size_t SR_HEAD_COUNT = 4; // u32
inline constexpr std::size_t SR_HEAD_INDEX = 8; // modes 0 and 1
inline constexpr std::size_t SR_FACE_LISTS = 12;
inline constexpr std::size_t SR_CODE_FACE = 16;
inline constexpr std::size_t SR_FONT_HEADS = 24;
inline constexpr std::size_t SR_TYPE0_BASE = 32;
/// Head types with data (0-6, 8, 9); 7 and 10-15 decode nothing.
inline constexpr int HEAD_TYPE_COUNT = 10;
/// Byte offsets in a size record of each head type's data base, offset table and pack header
/// (0 where the type has none).
struct TTypeFields {
    std::size_t base, offsets, pack;
};
inline constexpr TTypeFields kTypeFields[HEAD_TYPE_COUNT] = {
    {32, 0, 0},     // 0 raw 1-bit, cell pitch
    {44, 48, 52},   // 1 byte runs (DecompressFont)
    {56, 60, 0},    // 2 raw 1-bit, cell rows
    {68, 72, 76},   // 3 byte runs (DecompressFont)
    {80, 84, 0},    // 4 raw 4-bit
    {92, 96, 100},  // 5 nibble runs with row delta, 4-bit
    {104, 108, 0},  // 6 packed bytes (DecompressBitmap_OJ), 4-bit
    {0, 0, 0},      // 7 nothing
    {128, 132, 0},  // 8 raw 1-bit
    {140, 144, 148} // 9 nibble runs with row delta, 1-bit
};
/// Bits a pixel of each head type's glyphs (0 = nothing decoded).
inline constexpr int HeadTypeBits(int type) {
    return type == 4 || type == 5 || type == 6 ? 4 : (type >= 0 && type <= 9 && type != 7) ? 1 : 0;
}

// ---- head-index structures ----
inline constexpr std::size_t MODE0_RECORD_SIZE = 12;    // BE u32 first head, 8-byte face set
inline constexpr std::size_t CODE_FACE_RECORD_SIZE = 3; // BE u16 code, u8 font type
inline constexpr int MAX_FONT_TYPE = 63;
/// Records scanned for a font type from the first record of a code (mode 2).
inline constexpr int MODE2_SCAN = 64;

// ---- font head (8 bytes, big-endian) ----
inline constexpr std::size_t FONT_HEAD_SIZE = 8;
inline constexpr int MAX_GLYPH_HEIGHT = 0x0FFF;

// ---- pack header ----
inline constexpr std::size_t PACK_HEADER_READ = 56; // read as one block
inline constexpr std::size_t PK_LIMIT_WIDTH = 0, PK_COUNT = 1, PK_BASE_WIDTH = 2,
                             PK_COUNT_WIDTH = 3, PK_ENTRIES = 4, PK_VALUE_WIDTH = 8, PK_TABLES = 16;
/// Limit and base entries the builder writes.
inline constexpr int PACK_CLASSES = 5;

// ---- built files ----
inline constexpr std::size_t PACKAGE_TAIL_PAD = 4096;

// ---- faces ----
/// Face (font type) wanted first for each style code.
inline constexpr BYTE kStyleFontType[16] = {1, 4, 2, 9, 11, 1, 12, 10, 14, 3, 5, 7, 6, 1, 8, 1};
/// The face tried when a font type has no glyph; -1 when there is none.
inline constexpr int NextFontType(int type) {
    switch (type) {
    case 6:
    case 7:
        return 5;
    case 12:
        return 9;
    case 14:
        return 4;
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 15:
        return 1;
    default:
        return -1;
    }
}

// ---- byte helpers ----
inline WORD GetLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD GetLE32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline WORD GetBE16(const BYTE* p) {
    return static_cast<WORD>(p[0] << 8 | p[1]);
}
inline DWORD GetBE32(const BYTE* p) {
    return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | DWORD(p[3]);
}
/// Little-endian value of 1-4 bytes.
inline DWORD GetLEn(const BYTE* p, int width) {
    DWORD v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}
inline void PutLE16(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
inline void PutLE32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
inline void PutBE16(BYTE* p, WORD v) {
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
}
inline void PutBE32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (24 - 8 * i));
}

} // namespace ktfont
