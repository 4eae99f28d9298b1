// Menu builder: writes a menu item of a dictionary data file (items 1-4): a
// word index of the menu's words (built as a headword index and moved under
// the menu's header), the class records with one block mask a class, the
// class-type table and, when words have them, list and line offsets. The
// inverse of CKTMenuSearch; every offset comes from KTCommon/MenuLayout.h.
#pragma once

#include "tools/IndexBuilder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictbuild {

struct TMenuWord {
    std::string word;               // Latin letters or Shift-JIS kana, as in a headword list
    std::uint32_t dwEntry = 0;      // entry number in the data file
    std::uint32_t dwClass = 0;      // class of the word (0 .. 0xFFFFFFFE)
    std::uint16_t wLineOffset = 0;  // line inside the entry (0 = first)
    std::uint16_t wLineOffset2 = 0; // the list offset (second line offset)
};

struct TMenuShape {
    bool bKana = false;
    std::uint8_t bPacking = 0;      // entry table: 0 plain, 1 segment/offset, 2 step
    std::uint8_t bClassPacking = 0; // class-type table: 0 plain, 2 step
    std::uint16_t wGroupLength = 128;
    std::uint8_t bPriKeyLen = 3, bSecKeyLen = 6;
    bool bExtension = true;       // length tables, reverse index
    bool bPrefixNarrowing = true; // a prefix narrows the block range
};

struct TBuiltMenu {
    ByteVector bytes;                 // the menu item
    TBuiltIndex index;                // the word index as built (search numbers, blocks)
    std::vector<std::uint32_t> order; // search number -> position of the word in the input
};

/// Builds a menu; false with a message when a word cannot be coded, a class is 0xFFFFFFFF or a
/// table breaks a limit of the format.
bool BuildMenu(const TMenuShape& shape, const std::vector<TMenuWord>& words, TBuiltMenu& out,
               std::string& error);

/// Parses a menu list: one "WORD<TAB>ENTRY<TAB>CLASS[<TAB>LINE[<TAB>LIST]]" a line (UTF-8;
/// blank lines and lines starting with '#' are ignored); false with a message naming the line.
bool ParseMenuList(std::string_view text, bool kana, std::vector<TMenuWord>& out,
                   std::string& error);

/// Reads a menu list file and builds its menu (Latin, or kana words with `kana`); false with a
/// message naming the file and line.
bool BuildMenuFromFile(const std::string& path, bool kana, ByteVector& out, std::string& error);

} // namespace tools::dictbuild
