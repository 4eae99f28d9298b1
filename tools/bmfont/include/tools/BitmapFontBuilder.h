// Builder of the unit's bitmap font packages (the inverse of CFontArchive):
// a package with any index type (0-4), sizes with any head-index mode (0-2),
// and glyph faces stored with any head type (0-9), the compressed ones
// encoded here (byte runs, nibble runs with row delta, packed bytes). The
// layout is KTCommon/FontArchiveLayout.h. The result is a font item that
// starts a font file (a dictionary builder can embed it as item 7).
//
// Also the FreeType converter: glyphs of a TrueType/OpenType font rendered at
// a pixel size into 1-bit or 4-bit unit glyphs.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

/// A glyph bitmap as the unit stores it: rows top to bottom; 1-bit rows of
/// (width + 7) / 8 bytes, most significant bit first, bit 1 = ink; 4-bit rows of
/// (width + 1) / 2 bytes, left pixel in the high nibble, gray levels (0 black).
struct TBmGlyph {
    int width = 0;
    int height = 0;
    int bits = 1;
    std::vector<BYTE> rows;
    std::size_t Pitch() const { return bits == 4 ? (width + 1) / 2 : (width + 7) / 8; }
};

/// One face of a code at one size.
struct TBmFace {
    int fontType = 1; // 0-63
    int headType = 0; // 0-9 (7 stores nothing)
    TBmGlyph glyph;
};

/// One size of a package.
struct TBmSize {
    int sizeIndex = 1;        // 0-5, 6 pictures (the code is the head number)
    int cell = 16;            // cell size in pixels
    int mode = 0;             // head-index mode 0, 1, 2
    bool offsetTables = true; // address words index offset tables (type 6 always has one)
    int runValueBytes = 1;    // byte runs (types 1, 3): value width g, 1 or 2
    std::map<WORD, std::vector<TBmFace>> glyphs; // faces by code
};

/// A code range of the package head.
struct TBmRange {
    WORD first = 0, last = 0;
};

/// A package: its index type, sizes and the tables of the code attributes.
struct TBmPackage {
    int indexType = 0;
    /// Ranges of index types 0, 3 (range 1 = direct-table range) and 4 (ranges 2-3);
    /// empty: chosen from the codes.
    std::vector<TBmRange> ranges;
    std::vector<TBmSize> sizes;
    /// Tables placed verbatim, by the byte offset of their field in the package head
    /// (60 external characters, 64 extended attributes, 68 code attributes, 72 step
    /// index, 76 step strings, 80 Unicode map).
    std::map<std::size_t, std::vector<BYTE>> tables;
    /// Character-type records by code: written as the code-attribute table (by glyph index)
    /// and the extended-attribute table (by glyph index, or by the code itself with
    /// extAttrByCode, as the glyph server reads the primary file's), unless `tables` holds
    /// them already. Codes without a glyph get no code-attribute record.
    std::map<WORD, std::array<BYTE, 8>> codeTypes;
    std::map<WORD, std::array<BYTE, 3>> extAttrs;
    bool extAttrByCode = false;
};

/// The font item (preface, package, padding); false with a message when the
/// package cannot be stored (a glyph larger than its head type allows, more than
/// 255 faces of a code, codes that the index type cannot reach, ...).
bool BuildFontPackage(const TBmPackage& package, std::vector<BYTE>* out, std::string* error);

/// The font item of a data file whose display codes first..last are characters of
/// the outline font: no glyphs, index type 0 with one range (glyph index = code -
/// first, so never the code itself when first > 0) and a Unicode map giving code c
/// the code point unicode[c - first] (0 = no entry: the code keeps its other routes).
/// `pictures` become the item's pictures (picture n the n-th; the size of in-line pictures),
/// stored as byte runs (head type 1) whose rows are the picture's own width, as the text view
/// reads a picture's rows;
/// `extCharTable`, when not empty, its external-character table (the Unicode text that copies
/// of the codes become); `typedCodes` codes of the range that get character types (the
/// records of tools/CharTypes.h) from the character each stands for (the item's table answers
/// before the font set's files, so a code left out of it is unclassified). false with a
/// message when the range is empty, starts at 0 or a point passes 0xFFFFFF.
bool BuildUnicodeMapItem(WORD first, WORD last, const std::vector<std::uint32_t>& unicode,
                         std::vector<BYTE>* out, std::string* error,
                         const std::vector<TBmGlyph>& pictures = {},
                         std::vector<BYTE> extCharTable = {},
                         const std::map<WORD, std::uint32_t>& typedCodes = {});

/// Word-number code and dictionary of a compressed scheme, exposed for tests.
struct TRunCode {
    DWORD limits[4];
    DWORD bases[5];
};
/// Limits and bases giving the fewest nibbles for entries used `uses` times each
/// (entries sorted by use, most used first).
TRunCode ChooseRunCode(const std::vector<std::size_t>& uses);
/// Appends the nibbles of word number `word` to a nibble string.
void PutWordNo(std::vector<BYTE>* nibbles, const TRunCode& code, DWORD word);

/// Renders codes of a font file through FreeType: code -> code point map,
/// pixel size, 1 or 4 bits. Glyphs the font lacks are left out. false with a
/// message when the font cannot be opened.
struct TConvertRange {
    WORD code = 0;             // first display code
    std::uint32_t unicode = 0; // its code point
    std::uint32_t count = 1;
};
bool RenderGlyphs(const std::string& fontPath, const std::vector<TConvertRange>& ranges,
                  int pixelSize, int cell, int bits, std::map<WORD, TBmGlyph>* out,
                  std::string* error);

} // namespace tools
