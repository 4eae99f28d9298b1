// Builders of the example (AND), inflection, kanji-pick and kanji phrase
// indexes: the inverse of the readers in KTCommon/search (KTIndexHeaders.cpp,
// CKTIdiomSearch). Layout constants come from KTCommon/ExampleIndexLayout.h.
//
// The word lists of the example, inflection and kanji-pick indexes are built
// by BuildHeadwordIndex (a Latin or kanji headword index without entry data)
// and placed under the index's own header; their tables keep their offsets,
// since each header here takes the same 2048 bytes as a headword header.
//
// Words of an example are the runs of letters A-Z of its text (upper-cased;
// any other character separates words), so that the word list's order (the
// letters-only order of the headword index) is plain byte order.
#pragma once

#include "tools/DictBuilder.h"
#include "tools/IndexBuilder.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictbuild {

/// One word of an example's item stream with its marks (a marked stream: a group of
/// alternatives opens and closes with the group mark; each further alternative starts with the
/// alternative mark).
struct TExampleItem {
    std::string word; // Latin letters (upper-cased when built)
    bool bGroup = false;
    bool bAlt = false;
};

/// One example (or phrase): where it stands and its text.
struct TExample {
    std::uint32_t dwEntry = 0;      // entry number in the data file
    std::uint16_t wLineOffset = 0;  // line inside the entry
    std::string text;               // its words are the runs of letters
    std::uint32_t dwCode = 0;       // record code (with TExampleIndexShape::bCodeNibs)
    std::uint16_t wDictID = 0xFFFF; // dictionary (multi-index file)
    // Non-empty: the item stream as given (a marked stream), in place of the text's words.
    std::vector<TExampleItem> items;
};

struct TExampleIndexShape {
    std::uint16_t wKind = 4;    // index kind code (4 Latin examples, 16 multi-index file)
    std::uint8_t bPacking = 0;  // both number tables: 0 plain, 1 segment/offset, 2 step
    std::uint8_t bCodeNibs = 0; // nibbles of a record code (0: records carry none)
    bool bWordOrder = true;     // example-to-item table and item stream
    bool bMarked = false;       // the item stream carries group and alternative marks
    std::uint8_t bNumWidth = 3; // the container's key-table number width
    std::uint16_t wGroupLength = 256;
    // Non-empty: an index of a multi-index file over these dictionaries (1-10), examples
    // numbered dictionary by dictionary in this order.
    std::vector<std::uint16_t> multiDicts;
    // The multi-index file's dictionary count (its container's), when it lists more
    // dictionaries than have examples: the header's ID table has that many places, the unused
    // ones 0xFFFF. 0: as many as multiDicts.
    std::uint8_t bDictSlots = 0;
    // Words of the index: Latin letters (language 1), kana words with a code table (language
    // 4) or kanji words with the kanji coding (language 5). A Japanese example text is split at
    // spaces (U+0020, U+3000); a kana index takes the words of kana only (katakana as hiragana),
    // a kanji index every other word that has double-byte codes.
    EHeadwordScript script = EHeadwordScript::Latin;
};

struct TBuiltExampleIndex {
    ByteVector bytes;
    std::vector<std::string> words;                // word number -> word
    std::vector<TExample> examples;                // example number -> example (sorted)
    std::vector<std::vector<std::uint32_t>> lists; // word number -> its examples, ascending
    std::vector<std::vector<std::uint32_t>> items; // example number -> its word numbers
};

/// The words of an example text: its runs of letters A-Z, upper-cased, in text order.
std::vector<std::string> ExampleWords(std::string_view text);

/// The words of a Japanese example text for a kana or kanji index, as Shift-JIS.
std::vector<std::string> JapaneseExampleWords(std::string_view text, EHeadwordScript script);

/// Sorts the examples by dictionary (list order), entry and line offset and builds the index;
/// false with a message when there is no word, a value does not fit or the word list cannot be
/// built.
bool BuildExampleIndex(const TExampleIndexShape& shape, const std::vector<TExample>& examples,
                       TBuiltExampleIndex& out, std::string& error);

/// The two Japanese example indexes over one list of examples, numbered alike: kinds[0] of the
/// kana words (language 4) and kinds[1] of every other word (language 5), the rest of the shape
/// as given; false with a message when either index cannot be built (no word of its script).
bool BuildJapaneseExampleIndexes(TExampleIndexShape shape, const std::vector<TExample>& examples,
                                 const std::array<std::uint16_t, 2>& kinds,
                                 std::array<TBuiltExampleIndex, 2>& out, std::string& error);

/// Parses an example list: one "ENTRY<TAB>LINE<TAB>TEXT" a line (UTF-8; blank lines and lines
/// starting with '#' ignored); false with a message naming the line.
bool ParseExampleList(std::string_view text, std::vector<TExample>& out, std::string& error);

/// One inflected form and the base form it belongs to.
struct TInflection {
    std::string inflected, base;
};

struct TInflectionIndexShape {
    std::uint16_t wKind = 25;
    std::uint8_t bNumWidth = 3;
    std::uint8_t bDictCount = 0; // the container's dictionary count (IDs slots in the header)
    std::uint16_t wGroupLength = 256;
    // The words of the headword index the inflection index sits beside, by search number (as
    // stored: upper-case Latin); empty: no entry table (no base forms for the spelling check).
    std::vector<std::string> headwords;
};

struct TBuiltInflectionIndex {
    ByteVector bytes;
    std::vector<std::string> words;              // word number -> word
    std::vector<std::vector<std::string>> forms; // word number -> its forms, in stored order
};

/// Builds an inflection index: one word record for each (word, base form) pair (a base form
/// is also its own), equal words in a run; the entry table gives each
/// record its base form's search number in `shape.headwords` (their count when absent). The
/// first record of a run maps to the word's forms (a base form to its inflected forms, an
/// inflected form to its base forms; each form once, in byte order), later ones to none.
/// False with a message when a word holds a character outside the Latin alphabet or nothing
/// is given.
bool BuildInflectionIndex(const TInflectionIndexShape& shape, const std::vector<TInflection>& pairs,
                          TBuiltInflectionIndex& out, std::string& error);

/// Parses an inflection list: one "INFLECTED<TAB>BASE" a line; false with a message naming the
/// line.
bool ParseInflectionList(std::string_view text, std::vector<TInflection>& out, std::string& error);

/// Builds a kanji-pick index (kind 22 unless told otherwise) from kanji headwords: a kanji
/// headword index under the kanji-pick header. dictCount is the container's dictionary count.
bool BuildKanjiPickIndex(const std::vector<THeadword>& words, std::uint16_t kind,
                         std::uint8_t numWidth, std::uint8_t dictCount, TBuiltIndex& out,
                         std::string& error);

/// Builds a kanji phrase index (kind 2) for container slot `slot` (0-2): for each entry number,
/// the entry numbers of its phrases in the given order (an entry table and a plain
/// phrase-to-entry table). False with a message when nothing is given or the slot is past 2.
bool BuildKanjiPhraseIndex(const std::map<std::uint32_t, std::vector<std::uint32_t>>& phrases,
                           std::uint16_t slot, ByteVector& out, std::string& error);
/// Parses a kanji phrase list: one "ENTRY<TAB>PHRASE-ENTRY" a line (decimal numbers); false
/// with a message naming the line.
bool ParseKanjiPhraseList(std::string_view text,
                          std::map<std::uint32_t, std::vector<std::uint32_t>>& out,
                          std::string& error);

} // namespace tools::dictbuild
