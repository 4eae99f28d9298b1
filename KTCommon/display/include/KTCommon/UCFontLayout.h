// Layout of the unit's Unicode font files (file IDs 4118, 4119, 4120),
// declared once for the reader (CUCFontDisplay) and the builder
// (tools/ucfont). Integers are little-endian unless a field says big-endian.
//
// A file starts with seven u32 header values and 22 {u32 address, u32 length}
// pairs of file offsets; each pair locates one table. Glyphs are 1-bit rows,
// most significant bit first. Sizes 12 and 16 px (and 24 px without a pack
// header) are stored raw: per entry one width byte, then the rows. The other
// sizes are compressed with the byte-run scheme of the bitmap archives: an
// offset table of 4-byte records {width, 24-bit nibble address} into a nibble
// stream of word numbers, each selecting a dictionary entry {count of h bytes
// (little-endian), value of g bytes}.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ucfont {

/// File IDs of the three Unicode font files, in the reader's file order.
inline constexpr std::uint16_t kFileIds[3] = {4118, 4119, 4120};
/// Plane key of each file: the style bits 16-23 (without bit 19) it serves.
inline constexpr std::uint32_t kPlaneKeys[3] = {0, 0x10000, 0x20000};
inline constexpr int kFileCount = 3;
/// The standard file (direct code table; carries the shared tables).
inline constexpr int kStandardFile = 0;

// Header values (u32 each, bytes 0-27).
inline constexpr std::size_t kHeaderValues = 7;
inline constexpr int kHdrCodeTypeSize = 2; // size of a character-type record
inline constexpr int kHdrReplaceCount = 4; // number of replacement records
inline constexpr int kHdrExtAttrCount = 5; // number of extended-attribute records
inline constexpr int kHdrExtAttrSize2 = 6; // twice the size of an extended-attribute record
inline constexpr std::size_t kPairsOffset = 36;
inline constexpr int kPairCount = 22;
/// Bytes of the whole header: values, reserved bytes and pairs.
inline constexpr std::size_t kHeaderBytes = kPairsOffset + kPairCount * 8; // 212

// Pairs.
inline constexpr int kPairCodeTable = 0;
inline constexpr int kPair12 = 1;
inline constexpr int kPair16 = 2;
/// First pair {offset table, glyph data, pack header} of size index 2-5 (24, 32, 48, 96 px).
inline constexpr int kPairTriple[6] = {-1, -1, 3, 6, 9, 12};
inline constexpr int kPairCommonCodes = 15;
inline constexpr int kPairCodeTypes = 16;
inline constexpr int kPairSjisToUc = 17;
inline constexpr int kPairUcToSjis = 18;
inline constexpr int kPairReplace = 19;
inline constexpr int kPairReplaceDirect = 20;
inline constexpr int kPairExtAttr = 21;

// Code tables.
/// Direct table (standard file): per code {u24 BE style mask, u32 BE glyph index}.
inline constexpr std::size_t kDirectRecord = 7;
/// Sorted table: {u16 BE code, u24 BE style mask, u32 BE glyph index}, ascending codes.
inline constexpr std::size_t kSortedRecord = 9;
/// A stored mask of this value (or of 0: no face) marks a code without glyphs.
inline constexpr std::uint32_t kMaskAbsent = 0xFFFFFF;
/// Direct-table cache: blocks of 288 records; 228 blocks hold the whole table.
inline constexpr std::size_t kDirectBlockBytes = 2016;
inline constexpr std::size_t kDirectBlocks = 228;

// Sizes.
inline constexpr int kSizeCount = 6;
inline constexpr int kPixelSize[kSizeCount] = {12, 16, 24, 32, 48, 96};
/// Row pitch of the stored rows of each size (size / 8 rounded up).
inline constexpr int kRowPitch[kSizeCount] = {2, 2, 3, 4, 6, 12};
/// Entry size of raw glyphs: width byte + rows (12 px: two spare bytes at the end).
inline constexpr int kRawEntry12 = 27;
inline constexpr int kRawEntry16 = 33;
inline constexpr int kRawEntry24 = 73;
/// A stored width above this means no glyph.
inline constexpr int kMaxWidth = 128;

/// Face bit of each Unicode style code 0-17 (other codes: bit 31).
inline constexpr int kFaceBitOfStyle[18] = {31, 28, 30, 23, 21, 31, 20, 22, 18,
                                            29, 27, 25, 26, 31, 24, 31, 15, 14};
inline constexpr int kFirstFaceBit = 31;
inline constexpr int kLastFaceBit = 14;

/// The face a missing face falls back to; -1 for bit 31, which has none.
inline constexpr int NextFaceBit(int bit) {
    switch (bit) {
    case 18:
        return 28;
    case 20:
        return 23;
    case 25:
    case 26:
        return 27;
    case 31:
        return -1;
    default:
        return 31;
    }
}

// Compressed sizes: the pack header (the bitmap archives' form).
/// Bytes read for a pack header: 16 header bytes and both tables.
inline constexpr std::size_t kPackBlock = 56;
inline constexpr std::size_t kPackTablesOffset = 16;
inline constexpr int kPackMaxEntries = 8;
/// Largest dictionary ((h + g) x entries) a compressed size may have.
inline constexpr std::size_t kMaxDictionaryBytes = 51200;
/// Offset-table record: byte 0 width, bytes 1-3 the big-endian nibble address
/// of the glyph's word stream from the data address (odd: starts at a low nibble).
inline constexpr std::size_t kOffsetRecord = 4;

/// Conversion tables: {u16 BE key, u16 BE value}, ascending keys, at most 8192 records.
inline constexpr std::size_t kConvRecord = 4;
inline constexpr std::size_t kConvMaxRecords = 8192;

// Bounds of the callers' buffers.
/// Character-type record: the callers hold 8 bytes.
inline constexpr std::size_t kCodeTypeBytes = 8;
/// Extended attributes: the callers hold 20 bytes.
inline constexpr std::size_t kExtAttrBytes = 20;
/// Replacement strings: the callers hold 256 units (255 and the ending 0).
inline constexpr std::size_t kReplaceUnits = 256;

} // namespace ucfont
