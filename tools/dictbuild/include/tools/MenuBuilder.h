// Menu builder: writes a menu item of a dictionary data file (items 1-4): a
// word index of the menu's words (built as a headword index and moved under
// the menu's header), the class records with one block mask a class, the
// class-type table and, when words have them, list and line offsets. In the
// special class mode each word has a list of class values in place of one
// class. Words are Latin, kana or kanji. The inverse of CKTMenuSearch; every
// offset comes from KTCommon/MenuLayout.h.
#pragma once

#include "tools/IndexBuilder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools::dictbuild {

struct TMenuWord {
    TMenuWord() = default;
    TMenuWord(std::string w, std::uint32_t entry, std::uint32_t cls, std::uint16_t line = 0,
              std::uint16_t list = 0)
        : word(std::move(w)), dwEntry(entry), dwClass(cls), wLineOffset(line), wLineOffset2(list) {}
    std::string word;               // Latin letters, Shift-JIS kana or kanji, as in a headword list
    std::uint32_t dwEntry = 0;      // entry number in the data file
    std::uint32_t dwClass = 0;      // class of the word (0 .. 0xFFFFFFFE)
    std::uint16_t wLineOffset = 0;  // line inside the entry (0 = first)
    std::uint16_t wLineOffset2 = 0; // the list offset (second line offset)
    std::vector<std::uint16_t> classList; // special class mode: the word's class values
};

struct TMenuShape {
    bool bKana = false;
    bool bKanji = false;       // kanji words (wins over bKana); key lengths then even (bytes)
    bool bClassSets = false;   // special class mode: class lists (classList) instead of classes
    std::uint8_t bPacking = 0; // entry table: 0 plain, 1 segment/offset, 2 step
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

/// How a menu list is read.
struct TMenuListOptions {
    EHeadwordScript script = EHeadwordScript::Latin;
    bool bClassSets = false; // CLASS is a comma-separated list of 0-65535 ("-" or empty: none)
};

/// Parses a menu list: one "WORD<TAB>ENTRY<TAB>CLASS[<TAB>LINE[<TAB>LIST]]" a line (UTF-8;
/// blank lines and lines starting with '#' are ignored); false with a message naming the line.
bool ParseMenuList(std::string_view text, const TMenuListOptions& options,
                   std::vector<TMenuWord>& out, std::string& error);

/// Reads a menu list file and builds its menu; false with a message naming the file and line.
bool BuildMenuFromFile(const std::string& path, const TMenuListOptions& options, ByteVector& out,
                       std::string& error);

} // namespace tools::dictbuild
