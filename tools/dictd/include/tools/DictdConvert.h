// Conversion of a dictd dictionary (the plain-text dictionaries Debian ships
// under /usr/share/dictd: a ".index" file and a ".dict" or dictzip ".dict.dz"
// file) into a dictionary source for the data file builder and headword lists
// for its index builder.
//
// A dictd index line is "HEADWORD<TAB>OFFSET<TAB>LENGTH", OFFSET and LENGTH
// being byte positions in the uncompressed ".dict" text written in base 64
// (digits "A-Za-z0-9+/", most significant first). Several headwords may name
// the same text; each distinct text becomes one entry, numbered in the order
// of the texts in the ".dict" file, and each headword a record of a headword
// list naming its entry.
//
// Entry text becomes tag-coded lines:
//   tag 1  the entry's head: its first line (or first paragraph)
//   tag 2  a numbered sense: a line beginning "1." ... or "(a)" ...
//   tag 3  any other text
//   tag 4  a source note: a line that is one bracketed text, "[1913 Webster]"
//   tag 15 the rest of a line cut to fit a line of the data file
// In the paragraph style (dictionaries whose text is wrapped to a column, such
// as GCIDE) the lines of a paragraph are joined with single blanks, a new sense
// or a source note starting a new line; in the line style every non-blank line
// stays a line. Lines longer than a line of the data file can hold are cut at
// a blank, the rest following as continued lines (tag 15) that go on the screen
// line of the piece before them, except after a source note, whose rest is a
// further source note. A line with its prefix (the sense's "• ") must fit the
// layout's line, so the prefix's codes are kept free.
#pragma once

#include "tools/DictBuilder.h"

#include "KTCommon/DictDataLayout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictd {

struct TDictdIndexLine {
    std::string word;         // the headword as written (UTF-8)
    std::uint64_t offset = 0; // byte offset of its text in the uncompressed ".dict"
    std::uint64_t length = 0; // byte length of its text
};

/// Parses a dictd index; false with a message naming the line when a line is malformed.
bool ParseDictdIndex(std::string_view text, std::vector<TDictdIndexLine>& out, std::string& error);
/// Decodes a dictd base-64 number; false when it is empty, holds another character or
/// exceeds 48 bits.
bool DecodeDictdNumber(std::string_view digits, std::uint64_t& out);
/// Largest dictd index, ".dict" file and uncompressed text vardelin-dictd reads (512 MiB).
inline constexpr std::uint64_t kMaxDictdBytes = 512u << 20;
/// Reads a whole ".dict" file, uncompressing a gzip or dictzip file; false with the
/// reason (the system's where there is one) after the path: a file that is not a regular
/// file or larger than `maxBytes`, a text larger than `maxBytes`, or one holding NUL bytes
/// (no dictd text does).
bool ReadDictdData(const std::string& path, std::string& out, std::string& error,
                   std::uint64_t maxBytes = kMaxDictdBytes);

enum class ETextStyle { Lines, Paragraphs };

/// Most lines an entry's text holds.
inline constexpr std::size_t kMaxLines = static_cast<std::size_t>(kt::dictfile::kMaxEntryLines);
/// Tag codes of the entry lines.
inline constexpr std::uint16_t kTagHead = 1;
inline constexpr std::uint16_t kTagSense = 2;
inline constexpr std::uint16_t kTagText = 3;
inline constexpr std::uint16_t kTagSource = 4;
/// Tag codes of the lines the layout mark-up adds (tools/DictdMarkup.h).
inline constexpr std::uint16_t kTagSeparator = 5;
inline constexpr std::uint16_t kTagExampleBegin = 6;
inline constexpr std::uint16_t kTagExampleEnd = 7;
inline constexpr std::uint16_t kTagExample = 8;
inline constexpr std::uint16_t kTagIdiomBegin = 9;
inline constexpr std::uint16_t kTagIdiomEnd = 10;
inline constexpr std::uint16_t kTagPhrase = 11;
/// The attribute line that opens an entry with phrases (it marks the entry as one with
/// idioms); tags 12 and 13 are the references' picture lines (tools/DictdReferences.h).
inline constexpr std::uint16_t kTagAttribute = 14;
/// The rest of a sense or text line that was cut to fit a line of the data file: it goes
/// on the screen line of the text before it (tools/DictdMarkup.h).
inline constexpr std::uint16_t kTagContinued = 15;

/// Whether a line is body text: a sense, other text, or the continued rest of a line.
inline bool IsBodyText(std::uint16_t tag) {
    return tag == kTagSense || tag == kTagText || tag == kTagContinued;
}

/// The prefix the layout puts before every sense line (tools/DictdMarkup.h).
inline constexpr std::u16string_view kSensePrefix = u"\u2022 ";
/// The codes a laid-out line holds with its prefix: the layout's line buffer less its ending 0.
inline constexpr std::size_t kLaidOutLineCodes = 511;
/// The most codes a line of the tag holds: a data file's line, and with the tag's prefix no
/// more than a laid-out line.
std::size_t MaxLineCodes(std::uint16_t tag);
/// Appends a line, cut at blanks into lines a data file can hold, each within its tag's
/// MaxLineCodes: the rest of a source note as further source notes, the rest of any other line
/// as continued lines (tag 15), the piece before which keeps the blank that parted them, since
/// the rest goes on the same screen line. A blank inside a pair of control codes (a jump and its
/// label and address, a style or colour span, a sound mark, a URL) is no place to cut.
void AppendCutLine(std::vector<dictbuild::TSourceLine>& out, std::uint16_t tag,
                   std::u16string text);

/// The line number of an entry's head line: its first line, or the second when the first
/// is the attribute line.
inline std::size_t HeadLineOf(const dictbuild::TSourceEntry& entry) {
    return !entry.lines.empty() && entry.lines.front().wTag == kTagAttribute ? 1 : 0;
}

/// The tag-coded lines of one entry's text (UTF-8; invalid bytes become U+FFFD, tabs and
/// other control characters blanks). At most the data file's line count, each line at most
/// its line length; `cut` (when given) tells whether lines past the count were left out.
std::vector<dictbuild::TSourceLine> EntryLines(std::string_view text, ETextStyle style,
                                               bool* cut = nullptr);

/// Headwords of more characters are left out of every list.
inline constexpr std::size_t kMaxHeadwordLength = 64;

/// Which headword list a headword goes to.
enum class EHeadwordKind {
    Latin, // letters, digits and the few signs a Latin index holds (accents folded)
    Kana,  // hiragana, katakana and the long-vowel mark only
    Kanji, // Japanese text holding at least one kanji, every character in code page 932
    None   // nothing an index can hold (empty, too long, other scripts, dictd's own entries)
};

/// The Latin index form of a headword: accents folded to their letters (e -> e for é,
/// "ae" for æ), lower case; empty when a character has no place in a Latin index.
std::string LatinHeadword(std::string_view utf8);
/// The kind of a headword (Latin when LatinHeadword gives a form).
EHeadwordKind ClassifyHeadword(std::string_view utf8);
/// Whether a headword names one of dictd's own entries ("00-database-info", "00databaseurl").
bool IsDictdInfoHeadword(std::string_view utf8);

/// One record of a headword list: the word as the list holds it, its entry and the line of the
/// entry it points at (0 its start, else a phrase line of the word, tools/DictdExamples.h).
struct THeadwordRecord {
    std::string word;
    std::uint32_t entry = 0;
    std::uint16_t line = 0;
};

struct TConverted {
    dictbuild::TDictSource source;
    std::vector<THeadwordRecord> latin, kana, kanji; // in index order, duplicates left out
    std::size_t skippedHeadwords = 0;                // headwords no list can hold
    std::size_t cutLines = 0;                        // entries cut at the line limit
};

/// Converts a parsed index over the uncompressed text into a source and headword lists;
/// false with a message when an index line points outside the text.
bool ConvertDictd(const std::vector<TDictdIndexLine>& index, std::string_view data,
                  ETextStyle style, TConverted& out, std::string& error);

/// A headword list as text: one "WORD<TAB>ENTRY" a line, "WORD<TAB>ENTRY<TAB>LINE" for a record
/// that points at a line past the entry's start.
std::string WriteHeadwordList(const std::vector<THeadwordRecord>& records);

} // namespace tools::dictd
