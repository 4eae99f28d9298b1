// Builder of the unit's Unicode font files (file IDs 4118, 4119, 4120): the
// inverse of CUCFontDisplay. Layout constants come from KTCommon/UCFontLayout.h.
//
// A font is a list of codes, each with the faces it has (face bits 31 down to
// 14) and, per face, a 1-bit glyph for every size the file stores. Glyph
// entries are numbered code after code, the faces of a code in the order bit
// 31, 30, ..., 14; a code's record holds its face mask and its first entry.
// Sizes 12 and 16 px are raw; 24 px is raw or compressed; 32, 48 and 96 px are
// compressed with the byte-run scheme (word numbers in a nibble prefix code
// over a dictionary of {count, value} runs, one or two value bytes).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

using UcBytes = std::vector<std::uint8_t>;

/// One 1-bit glyph of one size: a stored width and size rows of size / 8 bytes
/// (rounded up), most significant bit first. Empty rows with width 0xFF: no glyph.
struct TUcGlyph {
    int width = 0xFF;
    UcBytes rows;
};

/// One face of one code: its glyphs by size index (0-5).
struct TUcFace {
    int bit = 31;
    std::array<TUcGlyph, 6> sizes;
};

struct TUcCode {
    std::uint16_t code = 0;
    std::vector<TUcFace> faces; // any order; written in the order bit 31 .. 14
};

struct TUcFontSource {
    /// 0: the standard file (direct code table); 1: a sorted code table.
    int sortedTable = 0;
    /// Sizes the file stores (index 0-5).
    std::array<bool, 6> sizes = {true, true, true, true, true, true};
    /// 24 px stored raw (no pack header) instead of compressed.
    bool raw24 = false;
    /// Value bytes of a dictionary entry of the compressed sizes (1 or 2).
    int valueWidth = 1;
    std::vector<TUcCode> codes;

    // Tables (written when not empty).
    int codeTypeSize = 8;
    std::map<std::uint16_t, UcBytes> codeTypes; // code -> record (codeTypeSize bytes)
    std::map<std::uint16_t, std::uint16_t> commonCodes;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sjis; // {Shift_JIS, Unicode}
    /// {Unicode, Shift_JIS}; empty: the first Shift_JIS code of each code point in `sjis`.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ucToSjis;
    std::uint16_t replaceFirst = 0;           // direct replacement range
    std::vector<std::uint16_t> replaceDirect; // one unit per code from replaceFirst
    std::map<std::uint16_t, std::vector<std::uint16_t>> replace; // code -> units
    int extAttrSize = 0;                                         // bytes after the code (0: none)
    std::map<std::uint16_t, UcBytes> extAttrs;
};

/// Writes a Unicode font file. Throws std::runtime_error with the reason when
/// the source cannot be stored (a compressed dictionary too large, a glyph row
/// count that does not match its size, too many glyph entries).
UcBytes BuildUCFont(const TUcFontSource& source);

/// Stored rows of a size index: pixel size x row pitch bytes.
std::size_t UcGlyphBytes(int sizeIndex);

/// The prefix code of a word number with the builder's pack header (for tests).
std::vector<int> UcWordNibbles(std::uint32_t word);

/// Renders glyphs with FreeType from a TrueType/OpenType font: for every code of
/// `codes` that the font has (code point = code + pointOffset, or the code point
/// `points` gives the code), face 31 as drawn and each further face bit of `faces`
/// emboldened. Codes the font lacks are left out. Throws std::runtime_error when the
/// font cannot be opened.
std::vector<TUcCode> RenderUcCodes(const std::string& fontPath,
                                   const std::vector<std::uint16_t>& codes,
                                   std::uint32_t pointOffset, const std::vector<int>& faces,
                                   const std::array<bool, 6>& sizes,
                                   const std::map<std::uint16_t, std::uint32_t>& points = {});

/// The Shift_JIS (code page 932) double-byte codes and their Unicode values, from
/// the C library's converter (the user-defined rows left out); empty when it has
/// no such converter.
std::vector<std::pair<std::uint16_t, std::uint16_t>> Cp932Pairs();
/// The code points of `pairs` with the double-byte code the C library's converter
/// gives them ({Unicode, Shift_JIS}, the converter's choice where a code point has two).
std::vector<std::pair<std::uint16_t, std::uint16_t>>
Cp932Reverse(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs);

} // namespace tools
