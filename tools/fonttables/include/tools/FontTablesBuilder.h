// Builders of the per-character font tables and of the external-image area,
// the inverse of the glyph server's readers (CodeAttr.cpp, ExtCharTable.cpp);
// every offset and packing comes from KTCommon/FontTablesFormat.h.
//
// Table package description (UTF-8, one statement a line, '#' starts a comment):
//   ext-width N                      extended-attribute record width in nibbles (0-40)
//   code XXXX [type B0 .. B7] [ext NIBBLES] [rep XXXX,...] [uc XXXX,...]
//     XXXX: a display code in hexadecimal; type: the 8 bytes of its character-type
//     record (hexadecimal); ext: its extended-attribute record as hexadecimal nibbles
//     (exactly ext-width of them); rep: its replacement string (at most 255 units);
//     uc: the Unicode units of its external character.
// The package written is a font file (its package head at byte 32, found through the
// preface's offset at byte 25) with a sorted code list (index type 2) of the codes in
// ascending order, so a code's glyph index is its position.
//
// External-image area description:
//   widths N1 N2 N3                  nibbles of the number, data offset, width/height (1-8;
//                                    N3 0 stores 0 and means 4)
//   small NUMBER WIDTH HEIGHT FILE   an image of the small set (FILE: its encoded bytes,
//   large NUMBER WIDTH HEIGHT FILE   relative to the description); numbers ascend per set
// Each index ends with a closing entry (number all ones, the data's end as offset), since
// an image's data runs to the next entry's offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::fonttables {

/// Largest description or image file vardelin-mkfonttables reads (64 MiB).
inline constexpr std::uint64_t kMaxInputBytes = 64u << 20;

using ByteVector = std::vector<std::uint8_t>;

struct TCodeRecord {
    std::uint16_t code = 0;
    bool hasType = false;
    std::uint8_t type[8] = {};
    std::vector<std::uint8_t> extNibbles; // empty: no record (zeros)
    std::vector<std::uint16_t> rep;
    std::vector<std::uint16_t> unicode;
};

struct TTablePackage {
    int extWidth = 0;
    std::vector<TCodeRecord> codes;
    bool withExtChar = true; // write the external-character table (when any code has units)
};

/// Parses a table package description; false with "line N: ..." in error.
bool ParseTablePackage(const std::string& text, TTablePackage& out, std::string& error);
/// Writes the font file; false with a message when a limit of the format is broken.
bool BuildTablePackage(const TTablePackage& package, ByteVector& out, std::string& error);
/// The external-character table alone (E, c, records), for n units an entry (n at least
/// the widest entry's count).
ByteVector BuildExtCharTable(const std::vector<TCodeRecord>& codes, int units);

struct TExtImage {
    std::uint32_t number = 0;
    std::uint32_t width = 0, height = 0;
    ByteVector data;
};

struct TExtImageArea {
    std::uint16_t n1 = 4, n2 = 6, n3 = 4;
    std::vector<TExtImage> small, large;
    bool largeSet = false; // set the large-image flag (also when `large` is empty)
};

/// Parses an external-image description; files are read relative to baseDir.
bool ParseExtImageArea(const std::string& text, const std::string& baseDir, TExtImageArea& out,
                       std::string& error);
/// Writes the area (data item 14 of a dictionary file).
bool BuildExtImageArea(const TExtImageArea& area, ByteVector& out, std::string& error);

} // namespace tools::fonttables
