// Builders of the files a multi-dictionary search reads besides the
// dictionaries' own data files: the multi-index file (an index container
// holding one multi-dictionary headword index of the Latin words and one of
// the kana words of several dictionaries) and the user-dictionary file (a
// dictionary data file wrapped with the user-dictionary header and trailer).
#pragma once

#include "tools/IndexBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::dictbuild {

/// The headwords of one dictionary of a multi-index file.
struct TMultiIndexDict {
    std::uint16_t wDictID = 0xFFFF;
    std::vector<THeadword> latin; // Latin words (kind 11)
    std::vector<THeadword> kana;  // kana words (kind 12)
    // Kanji words (the kanji-pick map, kind 22): each leads to the first kana word of the
    // dictionary with its entry number and line offset.
    std::vector<THeadword> kanji;
};

/// Index kinds of a multi-index file.
inline constexpr std::uint16_t kMultiKindLatin = 11;
inline constexpr std::uint16_t kMultiKindKana = 12;

/// The multi-index file's Latin (or kana) headword index over the dictionaries' words (`words`
/// their list in dictionary order; nothing built when it is empty); false with a message. With
/// `sharedKana` a kana word of several dictionaries is stored once (THeadwordIndexShape's
/// bSharedWords).
bool BuildMultiHeadwordIndex(const std::vector<TMultiIndexDict>& dicts, bool kana,
                             TBuiltIndex& built, std::vector<THeadword>& words, std::string& error,
                             bool sharedKana = false);

/// Builds a multi-index file of 1-10 dictionaries: a container whose Latin index (kind 11) and
/// kana index (kind 12) each list every dictionary (in the given order) and hold their words
/// with the word numbering; an index without words is left out. Kanji words become the
/// kanji-pick map (kind 22), whose entry table holds the kana index's search number of each
/// kanji word (a kanji word without a kana word of its entry is an error). `extra` indexes (e.g.
/// the inflection index the engine looks for in the multi-index file) follow them in the container.
/// With `sharedKana` the kana index stores a word of several dictionaries once. False with a
/// message when a list breaks a limit of the format.
bool BuildMultiIndexFile(const std::vector<TMultiIndexDict>& dicts, ByteVector& out,
                         std::string& error, const std::vector<TContainerSlot>& extra = {},
                         bool sharedKana = false);

/// A user-dictionary file of a built data file: the data file's 16 lead bytes become the
/// user-dictionary header (block count, attribute byte, kind byte), the file is padded to a
/// multiple of 16 bytes and the 64-byte trailer (size, format tag 0 or 1, text tag) follows.
/// Empty when the data file is too long for the header's block count.
ByteVector WrapUserDictFile(const ByteVector& dataFile, std::uint8_t attributeByte,
                            std::uint8_t kind, int formatTag, const std::string& textTag);

} // namespace tools::dictbuild
