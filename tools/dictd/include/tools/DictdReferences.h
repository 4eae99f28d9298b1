// References, sound marks, colour spans, web addresses and pictures of a
// converted dictd dictionary: the control codes that make its entries more
// than text (run after the layout mark-up, tools/DictdMarkup.h).
//
// - Cross-references: a "{word}" of a paragraph of the body, a quotation or a phrase
//   (tags 2, 3, 8 and 11 with the continued lines after them, tag 15) that
//   names headwords of the dictionary's Latin list becomes a jump: 0xFF54,
//   the label (the word without its braces), 0xFF55 and the address of the
//   named entry (entry number and line 0 as hexadecimal display digits, codes
//   148-163, in the widths of the built file). A word naming several entries
//   gets a multi-jump list: 0xFF55 0xFF59, one address each (at most 100, and no
//   more than kMaxJumpListCodes codes), 0xFF5A. Braces are mark-up in a dictd
//   text: a word naming no entry, the head's braced words (inflected forms, names)
//   and a source note's are shown without them.
// - Example references: the line before each example block gets an exhead
//   reference to the block's begin line: 0xFF56, the kind code U+25B8, the
//   label "ex.", 0xFF57 and the address.
// - The head line's first word (the headword as the dictionary writes it) is
//   put in the style pair 0xFF02 / 0xFF03.
// - Sound marks: the head line of every entry a word of the sound list names
//   (in the Latin list) gets " " 0xFF62, the sound number as 8 decimal display digits
//   (148-157), U+266A and 0xFF63.
// - Web addresses: every `urlEvery`-th entry with a Latin headword gets a
//   last line (tag 3): a colour span (0xFF66, colour 0x1004 as 4 display
//   digits, "Web:", 0xFF67), a blank and a URL (0xFF20, the URL number as 8
//   hexadecimal display digits, the label, 0xFF21) naming the word's
//   Wiktionary page, added to the source's web addresses.
// - Pictures: the first entry each word of the picture list names gets a
//   picture line (tag 12,
//   an external image of kind 0x06: external and clickable, long form: the
//   kind byte and the number as 6 display digits) and a jump-picture line
//   (tag 13) of the same image.
// A paragraph (a line and the continued lines after it) is written whole and cut
// anew into lines a data file can hold, never inside a reference, so a reference
// never lacks room; the lines that moved are told (TLineMoves) so that the lists
// taken before can follow them. Headword records of the converted lists follow
// them here.
#pragma once

#include "tools/DictdConvert.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tools::dictd {

/// Tag codes of the lines the references add (rules in tools/DictdMarkup.h).
inline constexpr std::uint16_t kTagPicture = 12;
inline constexpr std::uint16_t kTagJumpPicture = 13;
/// The kind code after an example reference's begin code (the unit configuration's
/// example code string of the dictionary holds it, so a click opens the examples).
inline constexpr char16_t kExampleKindCode = 0x25B8;
/// The colour of the web-address line's label: fixed colour 4.
inline constexpr std::uint16_t kWebColour = 0x1004;
/// Kind byte of the demo's pictures: an external image (0x02) a click opens (0x04).
inline constexpr std::uint8_t kExternalPictureKind = 0x06;
/// Most targets of one multi-jump list, and most codes of its addresses (the layout keeps a
/// list in a buffer of 500 codes, and a jump goes on one line with its label).
inline constexpr std::size_t kMaxJumpTargets = 100;
inline constexpr std::size_t kMaxJumpListCodes = 256;

struct TReferenceOptions {
    std::map<std::string, std::uint32_t> soundWords;     // Latin headword -> sound number
    std::map<std::string, std::uint32_t> pictures;       // Latin headword -> external image number
    std::map<std::string, std::uint32_t> inlinePictures; // Latin headword -> picture of the
                                                         // source, shown in line with the text
    std::uint32_t urlEvery = 0;                          // 0: no web addresses
};

struct TReferenceCounts {
    std::size_t jumps = 0, multiJumps = 0, unresolved = 0, examples = 0, sounds = 0, urls = 0,
                pictures = 0, inlinePictures = 0;
};

/// Parses a "WORD<TAB>NUMBER" list (the word in its Latin list form); false with
/// "line N: ..." when a line is malformed.
bool ParseWordNumbers(const std::string& text, std::map<std::string, std::uint32_t>& out,
                      std::string& error);

/// The `count` words that occur most often in the entries' text (runs of letters A-Z,
/// lower-cased) among the Latin headwords of the dictionary (and of `among` when it is not
/// empty), most frequent first (ties in alphabetical order).
std::vector<std::string> CommonWords(const TConverted& converted, std::size_t count,
                                     const std::set<std::string>& among);

/// Where the lines of each entry went when the references cut its lines anew.
struct TLineMoves {
    std::vector<std::vector<std::uint16_t>> lines; // entry -> the new number of each line
    /// The new number of a line (the line itself past the lists).
    std::uint16_t operator()(std::uint32_t entry, std::uint16_t line) const;
};

/// Adds the references to the converted source (its headword lists name the entries, and their
/// records' lines follow the lines that moved); `moves` gets where the lines went.
TReferenceCounts AddReferences(TConverted& converted, const TReferenceOptions& options,
                               TLineMoves* moves = nullptr);

/// The display digits of `value` in `width` digits, most significant first (hexadecimal:
/// 148-157 for 0-9, 158-163 for A-F; decimal with `base` 10).
std::u16string DisplayDigits(std::uint64_t value, int width, int base = 16);

} // namespace tools::dictd
