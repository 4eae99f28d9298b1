// The packed bitmap format shared by every reader and writer of the drawing
// layer: the bitmap file image ("BM" file header, information header, colour
// table, rows) and the bare packed DIB (information header first). Reader
// above (layout of a block, checked against its length when the length is
// known), builder below (headers written field by field). Blocks of pixels
// come from one heap (DibAlloc / DibFree), since the node that takes a block
// frees it.
//
// All multi-byte fields are little-endian and read by copy: the information
// header of a file image sits at offset 14, so it is never 4-byte aligned.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ktdib {

inline constexpr std::size_t FILE_HEADER_SIZE = 14;
inline constexpr std::size_t INFO_HEADER_SIZE = 40;
/// File header and information header of an image without colour table.
inline constexpr std::size_t PLAIN_HEADERS_SIZE = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
inline constexpr std::size_t PALETTE_ENTRY_SIZE = 4;

// Offsets of the information header's fields.
inline constexpr std::size_t IH_SIZE = 0, IH_WIDTH = 4, IH_HEIGHT = 8, IH_PLANES = 12,
                             IH_BITCOUNT = 14, IH_COMPRESSION = 16, IH_SIZEIMAGE = 20,
                             IH_CLRUSED = 32;
// Offsets of the file header's fields.
inline constexpr std::size_t FH_SIZE = 2, FH_OFFBITS = 10;

/// Largest side and pixel count of any bitmap the layer accepts (the window
/// layer's coordinates are 16-bit signed; 2^28 pixels is its DIB limit).
inline constexpr std::int64_t MAX_SIDE = 0x7FFF;
inline constexpr std::int64_t MAX_PIXELS = std::int64_t{1} << 28;

inline WORD GetU16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD GetU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline std::int32_t GetI32(const BYTE* p) {
    return static_cast<std::int32_t>(GetU32(p));
}
inline void PutU16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void PutU32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}
inline void PutI32(BYTE* p, std::int32_t v) {
    PutU32(p, static_cast<DWORD>(v));
}

/// Bytes of one row, 4-byte aligned, for 1, 4, 8, 16, 24 or 32 bits a pixel.
inline std::int64_t Stride(std::int64_t width, int bits) {
    if (width < 0)
        width = -width;
    return (width * bits + 31) / 32 * 4;
}

/// Colour-table entries of a bit count: 2, 16, 256, else none.
inline int ColourCount(int bits) {
    return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
}

/// Where the parts of a bitmap block lie.
struct TDibLayout {
    std::size_t m_info = 0; // offset of the information header
    std::size_t m_headerSize = 0;
    std::int32_t m_width = 0;  // as stored
    std::int32_t m_height = 0; // as stored (negative: top-down rows)
    int m_bits = 0;
    int m_colours = 0;         // colour-table entries
    std::size_t m_palette = 0; // offset of the colour table
    std::size_t m_data = 0;    // offset of the pixel rows
    std::size_t m_stride = 0;
    std::size_t m_rowsBytes = 0; // stride x |height|
    DWORD m_imageSize = 0;       // the header's image-size field
    bool m_fileImage = false;
};

/// Reads the layout of a block: a file image ("BM") or a bare packed DIB
/// (first byte 40). `length` is the block's size when known (outside data):
/// then headers, colour table and all rows must lie inside it. Without a
/// length the block is trusted to hold what its header says. Sizes beyond
/// MAX_SIDE / MAX_PIXELS, a header shorter than 40 bytes and a negative width
/// are refused. Returns false for anything else.
inline bool ReadLayout(const BYTE* block, std::size_t length, TDibLayout& out) {
    out = TDibLayout{};
    if (!block || length < 1)
        return false;
    if (length >= 2 && block[0] == 'B' && block[1] == 'M') {
        out.m_info = FILE_HEADER_SIZE;
        out.m_fileImage = true;
    } else if (block[0] != INFO_HEADER_SIZE) {
        return false;
    }
    if (length < out.m_info + INFO_HEADER_SIZE)
        return false;
    const BYTE* h = block + out.m_info;
    out.m_headerSize = GetU32(h + IH_SIZE);
    out.m_width = GetI32(h + IH_WIDTH);
    out.m_height = GetI32(h + IH_HEIGHT);
    out.m_bits = GetU16(h + IH_BITCOUNT);
    out.m_imageSize = GetU32(h + IH_SIZEIMAGE);
    if (out.m_headerSize < INFO_HEADER_SIZE || out.m_headerSize > 0x10000 || out.m_width < 0)
        return false;
    const std::int64_t w = out.m_width;
    const std::int64_t hgt = out.m_height < 0 ? -std::int64_t{out.m_height} : out.m_height;
    if (w > MAX_SIDE || hgt > MAX_SIDE || w * hgt > MAX_PIXELS)
        return false;
    out.m_colours = ColourCount(out.m_bits);
    out.m_palette = out.m_info + out.m_headerSize;
    out.m_data = out.m_palette + PALETTE_ENTRY_SIZE * static_cast<std::size_t>(out.m_colours);
    const int bits = out.m_bits;
    const bool known =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    out.m_stride = known ? static_cast<std::size_t>(Stride(w, bits)) : 0;
    out.m_rowsBytes = out.m_stride * static_cast<std::size_t>(hgt);
    if (length != static_cast<std::size_t>(-1) && length < out.m_data + out.m_rowsBytes)
        return false;
    return true;
}

/// A block of the bitmap heap; null when memory runs out or bytes is 0.
BYTE* DibAlloc(std::size_t bytes);
/// Frees a block of the bitmap heap (null is allowed).
void DibFree(BYTE* block);

/// Writes a file header: "BM", total size, reserved 0, data offset.
inline void PutFileHeader(BYTE* p, DWORD total, DWORD dataOffset) {
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + FH_SIZE, total);
    PutU32(p + 6, 0);
    PutU32(p + FH_OFFBITS, dataOffset);
}

/// Writes a 40-byte information header (one plane, uncompressed, no resolution).
inline void PutInfoHeader(BYTE* p, std::int32_t width, std::int32_t height, int bits,
                          DWORD imageSize) {
    std::memset(p, 0, INFO_HEADER_SIZE);
    PutU32(p + IH_SIZE, INFO_HEADER_SIZE);
    PutI32(p + IH_WIDTH, width);
    PutI32(p + IH_HEIGHT, height);
    PutU16(p + IH_PLANES, 1);
    PutU16(p + IH_BITCOUNT, static_cast<WORD>(bits));
    PutU32(p + IH_SIZEIMAGE, imageSize);
}

} // namespace ktdib
