// Dictionary data file builder: turns a readable source (entries as
// tag-coded lines of UTF-8 text) into a dictionary data file that the
// engine's CDataMng and CKTDecodeDict read. The inverse of those readers;
// every offset and width comes from KTCommon/DictDataLayout.h.
//
// What it writes: the item directory; the entry text (tag codes and lines of
// word numbers) with the web-address area; the entry table in any of the three
// address schemes (plain, segment/offset, step); the library selectors; the
// word libraries (front-coded words in groups, word numbers and character
// indexes in threshold classes chosen for the fewest nibbles); patches; packed
// 1-bit pictures. Items it does not build itself (the index container,
// menus, sounds) can be handed in ready-made with SetItem, so the index
// builders and the unit-image builder use it as a library.
//
// Source format (UTF-8, one statement a line; see tools/README.md):
//   # comment                      blank lines and comments are ignored
//   scheme plain|segment|step      entry address scheme (default segment)
//   words-per-group N              1-255 (default 16)
//   library N: TAG TAG ...         lines with these tag codes use word library N (1-16;
//                                  every other line uses library 1)
//   url TEXT                       the next web address (numbered from 0)
//   entry                          starts the next entry (numbered from 0)
//   TAG|TEXT                       a line of the current entry
//   patch ENTRY LINE TAG|TEXT      a replacement line
//   picture WIDTH HEIGHT           a 1-bit picture; HEIGHT rows of '#' (set) and '.' follow
//   rules [user] ... end           the mark-up rules (tools/RuleSource.h); without it the rule
//                                  item holds the library selectors only ("no rules")
// In TEXT, "\\" is a backslash and "\uXXXX" a 16-bit code given in hexadecimal; blanks at
// the end of a line (and around a url's text) are dropped, so "\u0020" keeps one. A
// character is its own code (U+FF00-U+FFFF are the style and control codes); with the
// builder's --unicode-map, characters that cannot be their own code take other codes
// (tools/UnicodeCodes.h), the full-width forms being written U+10FF00-U+10FFFF.
#pragma once

#include "tools/RuleSource.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictbuild {

using ByteVector = std::vector<std::uint8_t>;

struct TSourceLine {
    std::uint16_t wTag = 0;
    std::u16string text; // the line's 16-bit codes
};

struct TSourceEntry {
    std::vector<TSourceLine> lines;
};

struct TSourcePatch {
    std::uint32_t dwEntry = 0;
    std::uint16_t wLine = 0;
    TSourceLine line;
};

struct TSourcePicture {
    std::uint16_t wWidth = 0;
    std::uint16_t wHeight = 0;
    ByteVector rows; // height rows of (width + 7) / 8 bytes, most significant bit leftmost
};

struct TDictSource {
    std::uint8_t bScheme = 1; // 0 plain, 1 segment/offset, 2 step table
    std::uint8_t bWordsPerGroup = 16;
    std::map<std::uint16_t, int> tagLibrary; // tag code -> word library number (1-16)
    std::vector<TSourceEntry> entries;
    std::vector<TSourcePatch> patches;
    std::vector<std::u16string> urls;
    std::vector<TSourcePicture> pictures;
    TSourceRules rules;
};

class CUnicodeCodes;
/// Parses a UTF-8 source; false with a message naming the line when it is malformed. With
/// `unicode` (a text whose codes are Unicode units), the characters of entry and patch lines
/// take the display codes it gives them.
bool ParseDictSource(std::string_view text, TDictSource& out, std::string& error,
                     CUnicodeCodes* unicode = nullptr);
/// Writes a source as UTF-8 text that ParseDictSource reads back unchanged (codes that text
/// cannot carry, and blanks at either end of a text, are written as \uXXXX).
std::string WriteDictSource(const TDictSource& source);

/// The widths of a text address of the built file (what headword indexes store).
struct TTextAddressWidths {
    std::uint8_t bEntryNoWidth = 1; // nibbles of an entry number
    std::uint8_t bLineOffWidth = 1; // nibbles of a line offset
};
/// The text-address widths the builder gives a source's file.
TTextAddressWidths TextAddressWidths(const TDictSource& source);

/// The words a line is stored as: runs of letters and digits (at most 24 units) and
/// single other characters; their concatenation is the line.
std::vector<std::u16string> SplitLineWords(const std::u16string& text);

/// Picks first-nibble thresholds for symbols numbered by falling frequency:
/// `count` thresholds t1 < ... < tcount below `top`, class k (0..count) having
/// first nibbles [tk, tk+1) and k + 1 nibbles in all, covering freq.size()
/// symbols with the fewest nibbles. Also gives each class's base (the value
/// subtracted from its raw number; base 0 for class 0). False when no choice
/// covers every symbol.
bool ChooseClassThresholds(const std::vector<std::uint64_t>& freq, int count, int top,
                           std::vector<std::uint32_t>& thresholds,
                           std::vector<std::uint32_t>& bases);

class CDictFileBuilder {
public:
    explicit CDictFileBuilder(TDictSource source);
    /// Puts a ready-made item (index container, menus, sounds, ...) into the file under its
    /// expected tag; it replaces anything the builder would write for that item number.
    void SetItem(int item, ByteVector bytes);
    /// Builds the file; false with a message when the source breaks a limit of the format.
    bool Build(ByteVector& out, std::string& error);

private:
    TDictSource m_source;
    std::map<int, ByteVector> m_extraItems;
};

/// A generated source of `entries` entries (at least 1) for tests, benchmarks and demo images:
/// lines of many tag codes over four word libraries, patches, web addresses and pictures.
TDictSource SampleSource(int entries, std::uint32_t seed);

/// One call: build a source into a file.
bool BuildDictFile(const TDictSource& source, ByteVector& out, std::string& error);

/// Largest source or list file vardelin-dictbuild reads (256 MiB).
inline constexpr std::uint64_t kMaxInputBytes = 256u << 20;

} // namespace tools::dictbuild
