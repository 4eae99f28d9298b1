// Layout of the per-character tables of a font package and of a dictionary
// file's external-image area, shared by the glyph server's readers
// (CodeAttr.cpp, ExtCharTable.cpp) and the table builders in
// tools/fonttables. Reader above, builder helpers below.
//
// The tables sit in a font package (layout of its head in FontArchiveLayout.h;
// offsets count from the head, 0xFFFFFFFF meaning absent):
//   code-attribute table   8-byte character-type record per glyph index
//   extended attributes    bytes 4-5: record width w in nibbles; from byte 8
//                          the records packed nibble after nibble (high first)
//   step-code index        4 bytes per glyph index: n, then a 24-bit big-endian
//                          offset into the step-code strings (n big-endian u16)
//   external characters    u32 entries E, u16 record length c, then records of
//                          c bytes holding two entries each (the last one only
//                          one when E is odd); an entry is 4 + 5n nibbles:
//                          display code, then n x {flag nibble, 16-bit unit}
// The external-image area (data item 14) has the 58-byte head below and two
// packed indexes of {number, data offset, width, height} entries.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fonttables {

// The package head and its table offsets: KTCommon/FontArchiveLayout.h.
inline constexpr DWORD kAbsent = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Per-character tables.
inline constexpr DWORD kCodeTypeBytes = 8;
inline constexpr DWORD kExtAttrWidthAt = 4; // u16 width in nibbles
inline constexpr DWORD kExtAttrRecords = 8;
/// The reader's work buffer: a record of at most 40 nibbles (37 for an odd width,
/// whose shifted read takes one byte more).
inline constexpr DWORD kExtAttrBufferBytes = 20;
inline constexpr DWORD kStepIndexBytes = 4;
inline constexpr int kRepStrUnits = 256; // room of Code2RepStr_Cmn's output

inline constexpr DWORD kExtCharCountAt = 0;  // u32 E
inline constexpr DWORD kExtCharRecordAt = 4; // u16 c
inline constexpr DWORD kExtCharRecords = 8;
/// Units of an entry for a record length c: (c - 4) / 5.
inline constexpr int ExtCharUnits(WORD recordBytes) {
    return recordBytes >= 4 ? (recordBytes - 4) / 5 : 0;
}
/// Nibbles of one entry of n units.
inline constexpr int ExtCharEntryNibbles(int units) {
    return 4 + 5 * units;
}

// ---------------------------------------------------------------------------
// External-image area.
inline constexpr DWORD kExtImageHeadBytes = 58;
inline constexpr DWORD kExtImageLargeFlag = 0;   // u8
inline constexpr DWORD kExtImageN1 = 1;          // u16 nibbles of the image number
inline constexpr DWORD kExtImageN2 = 3;          // u16 nibbles of the data offset
inline constexpr DWORD kExtImageN3 = 5;          // u16 nibbles of width and height (0 = 4)
inline constexpr DWORD kExtImageSmallIndex = 26; // u32 offset, u32 length
inline constexpr DWORD kExtImageSmallData = 34;  // u32 offset, u32 length
inline constexpr DWORD kExtImageLargeIndex = 42;
inline constexpr DWORD kExtImageLargeData = 50;

/// One unpacked index entry (tagExtImageIdx).
struct tagExtImageIdx {
    DWORD m_dwNumber = 0;
    DWORD m_dwOffset = 0;
    DWORD m_dwWidth = 0;
    DWORD m_dwHeight = 0;
};

/// Nibbles of the width and height fields: n3, or 4 when stored as 0.
inline constexpr int ExtImageSizeNibbles(WORD n3) {
    return n3 == 0 ? 4 : n3;
}
/// Longest index the reader unpacks (about 1.6 million entries of the smallest kind).
inline constexpr DWORD kExtImageIndexMaxBytes = 4u << 20;
/// Widest field the index reader accepts (a u32 holds 8 nibbles).
inline constexpr int kExtImageFieldMaxNibbles = 8;

// ---------------------------------------------------------------------------
// Readers over bytes already read (no unit access; fuzzed).

/// Number of entries an index of `lengthBytes` bytes holds: trunc(length x 2 / entry
/// nibbles); 0 when a field width is 0 or above 8 nibbles.
std::size_t ExtImageIndexCount(DWORD lengthBytes, WORD n1, WORD n2, WORD n3);
/// Unpacks `count` entries of a packed index (fields big-endian, high nibble first) from
/// `data` of `size` bytes; entries that would run past the data are not produced.
std::vector<tagExtImageIdx> UnpackExtImageIndex(const BYTE* data, std::size_t size,
                                                std::size_t count, WORD n1, WORD n2, WORD n3);
/// Takes the record that starts at nibble `firstNibble` of `src` (which holds the
/// (w + 1) / 2 + 1 bytes from the record's first byte on; the extra byte is read only for
/// an odd start) into out[(w + 1) / 2], the first nibble high. w at most 40.
void ExtractNibbleRecord(const BYTE* src, bool oddStart, int widthNibbles, BYTE* out);

/// One decoded entry of an external-character record.
struct TExtCharEntry {
    WORD m_wCode = 0;
    std::vector<BYTE> m_flags;
    std::vector<WORD> m_units;
};
/// Decodes entry `which` (0 or 1) of one record of `recordBytes` bytes.
TExtCharEntry DecodeExtCharEntry(const BYTE* record, WORD recordBytes, int which);
/// The same into the caller's room for ExtCharUnits(recordBytes) flags and units; the display
/// code.
WORD DecodeExtCharEntryTo(const BYTE* record, WORD recordBytes, int which, BYTE* flags,
                          WORD* units);

// ---------------------------------------------------------------------------
// Builder helpers.

/// Appends nibbles high nibble first.
class CNibbleWriter {
public:
    void Put(unsigned nibble);
    /// A big-endian field of `nibbles` nibbles.
    void PutField(std::uint64_t value, int nibbles);
    /// The bytes, the last low nibble 0 when the count is odd.
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    std::size_t Nibbles() const { return m_nibbles; }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_nibbles = 0;
};

} // namespace fonttables
