// Headword index builder: sorts a word list by the index's collation and
// writes a headword index (the 2048-byte header, the code-pair table, the
// primary and secondary key tables, the blocks of front-coded words, the
// entry table in any of the three packings, the line-offset table and list
// and the derived-word bits), and index containers holding such indexes.
// The inverse of CKTSearchComm and CKTNormalSearch; every offset comes from
// KTCommon/HeadwordIndexLayout.h.
//
// Collation: a Latin index sorts by the word's letters A-Z (upper-cased, other
// characters left out), then by the whole upper-cased word; a kana index by
// the words' kana comparison bytes (fifty-sound class a character, the
// long-vowel mark taking the vowel before it), then by the bytes; a kanji
// index by the bytes of its double-byte codes.
#pragma once

#include "KTCommon/KTWordCodes.h"
#include "tools/DictBuilder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictbuild {

struct THeadword {
    std::string word;               // Latin letters (stored upper-case), Shift-JIS kana or kanji
    std::uint32_t dwEntry = 0;      // entry number in the data file
    std::uint16_t wLineOffset = 0;  // line inside the entry (0 = first)
    std::uint16_t wLineOffset2 = 0; // second line offset (0 = none)
    bool bDerived = false;
    std::uint16_t wDictID = 0xFFFF; // dictionary of the word (multi-dictionary indexes)
};

struct THeadwordIndexShape {
    bool bKana = false;          // kana words (else Latin)
    bool bKanji = false;         // kanji words: double-byte Shift-JIS codes (wins over bKana)
    std::uint16_t wKind = 0;     // index kind code (0 Latin, 1 kana, 8 derived, 29/30 ...)
    std::uint8_t bPacking = 0;   // entry table: 0 plain, 1 segment/offset, 2 step
    std::uint8_t bPackWidth = 2; // nibbles of a word-length value in a block record (1-4)
    bool bExtension = false;     // word-length table in front of each block
    bool bLineOffsets = false;   // line-offset table and derived-word bits
    bool bLineList = false;      // line-offset list (second line offsets)
    std::uint16_t wGroupLength = 256;
    std::uint8_t bPriKeyLen = 4; // bytes (even for kanji: two bytes a character)
    std::uint8_t bSecKeyLen = 8;
    std::uint8_t bNumWidth = 3;   // bytes of a key-table number (the container's, 1-4)
    std::uint8_t bFrontMarks = 0; // positions of the front-mark records (0: no mark tables)
    std::uint8_t bBackMarks = 0;  // positions of the back-mark records
    std::uint8_t bLengthBits = 0; // bits of a length record (a multiple of 8; 0: no length table)
    // With bExtension: at most this many postfix table entries (0: no table), the endings of two
    // or more characters shared by the most words, each with the mask of the blocks holding
    // words that end in it.
    std::uint16_t wPostfixEntries = 0;
    // Non-empty: a multi-dictionary index of these dictionaries (1-10; the container's
    // dictionary count must be their number), with a line-offset table and list a dictionary
    // and the word-to-dictionary table. One search number a word and dictionary.
    std::vector<std::uint16_t> multiDicts;
    // With multiDicts, kana only: a word of several dictionaries (equal stored words) is stored
    // once in the blocks and key tables, its dictionaries' search numbers reached through its
    // run (run base and count by word); without it every search number is a word of its own.
    bool bSharedWords = false;
    // With bExtension the reverse index is written too: one record a headword in the order of
    // the reversed words, with reverse key tables of the forward key lengths.
};

struct TBuiltIndex {
    ByteVector bytes;                 // the index, header first
    std::vector<std::uint32_t> order; // search number -> position of the word in the input list
    std::vector<std::string> words;   // search number -> the word as stored
    std::uint16_t wBlockCount = 0;
    // Word number of each block's first word, then the word count (a word is a search number
    // unless shared words are stored once).
    std::vector<std::uint32_t> blockFirst;
    // Reverse record -> word number (with the extension flag).
    std::vector<std::uint32_t> reverse;
    // Postfix table entries in table order (zero-padded to the entry width).
    std::vector<std::string> postfixes;
};

/// Latin sort key of a word: its letters A-Z, upper-cased.
std::string LatinIndexKey(const std::string& word);
/// Kana comparison bytes of a Shift-JIS kana word (one a character).
std::string KanaIndexKey(const std::string& word);
/// Mark class of a stored character (one byte Latin, two bytes kana): letter - 'A' (26 classes)
/// or the kana class of the second byte of its hiragana (85 classes); -1 for a character without a
/// class.
int MarkClass(const std::string& ch, bool kana);

/// Gives a headword index the search tables that the wildcard searches narrow their blocks
/// with: the extension (word-length tables, a postfix table of the 256 most shared endings and
/// the reverse index), front and back marks of 4 positions and a 32-bit length table (words of
/// 1-32 characters). A kanji index gets the extension only (its blocks are never narrowed by
/// marks or lengths). vardelin-dictbuild builds every headword index in this shape unless
/// told otherwise.
void SetFullSearchTables(THeadwordIndexShape& shape);

/// Sorts the words by the index's collation and builds the index; false with a message when a
/// word cannot be coded or a table breaks a limit of the format.
bool BuildHeadwordIndex(const THeadwordIndexShape& shape, const std::vector<THeadword>& words,
                        TBuiltIndex& out, std::string& error);

/// The script of a headword list.
enum class EHeadwordScript { Latin, Kana, Kanji };

/// Shift-JIS code of a kana code point (hiragana, katakana, the long-vowel mark); 0 for others.
unsigned KanaToSjis(char32_t u);
/// Double-byte code page 932 code of a code point of a kanji word (ASCII taken full-width); 0
/// when it has none.
unsigned KanjiToSjis(char32_t u);
/// The code points of UTF-8 text; false when it is not UTF-8.
bool DecodeUtf8(std::string_view s, std::u32string& out);

/// Parses a headword list: one "WORD<TAB>ENTRY" or "WORD<TAB>ENTRY<TAB>LINE" a line (UTF-8, LINE
/// the line of the entry the record points at; blank lines and lines starting with '#' are
/// ignored). Kana words (hiragana, katakana, the long-vowel mark) become Shift-JIS;
/// kanji words become double-byte Shift-JIS (code page 932), ASCII turned full-width first.
/// False with a message naming the line when a line is malformed or a character has no
/// double-byte code; with `skipped`, a word holding such a character is left out and counted
/// there instead.
bool ParseHeadwordList(std::string_view text, EHeadwordScript script, std::vector<THeadword>& out,
                       std::string& error, std::size_t* skipped = nullptr);
/// The same, Latin or kana.
inline bool ParseHeadwordList(std::string_view text, bool kana, std::vector<THeadword>& out,
                              std::string& error) {
    return ParseHeadwordList(text, kana ? EHeadwordScript::Kana : EHeadwordScript::Latin, out,
                             error);
}

/// Whether a record of the words points past its entry's first line, so that the index needs
/// its line-offset table.
bool HasLineOffsets(const std::vector<THeadword>& words);

/// Class thresholds of the kanji codes for characters of the given falling frequencies: the
/// X, T1..T4 that make the codes shortest; false when the characters are too many.
bool ChooseKanjiParams(const std::vector<std::uint64_t>& fallingFreq, TKanjiCodeParams& out);
/// Appends the nibbles of kanji code number k under the parameters (X is not 35).
void PutKanjiCode(std::vector<std::uint8_t>& nibbles, std::uint32_t k, const TKanjiCodeParams& p);

/// One slot of an index container (kind 0xFFFF: an empty slot, no bytes).
struct TContainerSlot {
    std::uint16_t wKind = 0xFFFF;
    ByteVector bytes;
};

/// An index container: the 80-byte directory, the offsets and the indexes, each at a 16-byte
/// boundary. dictCount is the multi-index dictionary count byte.
ByteVector BuildIndexContainer(const std::vector<TContainerSlot>& slots, std::uint8_t numWidth,
                               std::uint8_t dictCount = 0, std::uint8_t attr74 = 0,
                               std::uint8_t attr75 = 0);

/// The 20-byte head of an index that only forwards to kind `kind` of a multi-index file.
ByteVector ForwardIndexHead(std::uint8_t kind);

/// Packed forms of a number table (the entry-table schemes of a data file).
struct TPackedSegmentTable {
    ByteVector seg, off;
    std::uint8_t recordWidth = 1, shift = 4, highWidth = 1, lowWidth = 8;
};
/// The segment/offset form; the values must not fall.
TPackedSegmentTable PackSegmentTable(const std::vector<std::uint64_t>& values);
/// The step form: the table of segment positions and the step data; false when a value is too
/// wide.
bool PackStepTable(const std::vector<std::uint64_t>& values, ByteVector& table, ByteVector& data,
                   std::string& error);

} // namespace tools::dictbuild
