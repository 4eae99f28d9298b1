// Builder of a dictionary's Japanese spelling index (index kind 28): a kana
// headword index whose words are readings a user may type, each leading to
// the entry it stands for and carrying a type code (0 exact, 1 near, 2 and 3
// further exact kinds) that picks the result's flags. The inverse of
// CKTSpellChkSearch::JapSplCreateDataMap: the header is that of a headword
// index with its key lengths stored halved, the code table's size given in
// bytes, and the type codes packed like derived-word bits (2 bits a search
// number at header offset 137, the width in header byte 21).
#pragma once

#include "tools/IndexBuilder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictbuild {

/// Parses a spelling list: one "READING<TAB>ENTRY[<TAB>CODE]" a line (UTF-8 kana; CODE 0-3,
/// 0 when left out; blank lines and lines starting with '#' are ignored). False with a message
/// naming the line when a line is malformed.
bool ParseSpellList(std::string_view text, std::vector<THeadword>& words,
                    std::vector<std::uint8_t>& codes, std::string& error);

/// Builds the spelling index of the readings (codes[i] is the type code of words[i]); false
/// with a message when a reading cannot be coded or a table breaks a limit of the format.
bool BuildJapaneseSpellIndex(const std::vector<THeadword>& words,
                             const std::vector<std::uint8_t>& codes, TBuiltIndex& out,
                             std::string& error);

} // namespace tools::dictbuild
