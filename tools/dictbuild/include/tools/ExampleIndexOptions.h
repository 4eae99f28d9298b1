// vardelin-dictbuild's options for the example (AND), inflection, kanji-pick
// and kanji phrase indexes, and the container slots they add.
#pragma once

#include "tools/IndexBuilder.h"

#include "cli/Options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools::dictbuild {

struct TExampleIndexOptions {
    std::string examples; // ENTRY<TAB>LINE<TAB>TEXT a line
    int exampleKind = 4;
    std::string examplePacking = "plain";
    std::string exampleScript = "latin"; // latin, kana or kanji words
    // A user dictionary's Japanese example indexes over one list: kind 128 of the kana words
    // and kind 129 of the other words.
    std::string japaneseExamples;
    std::string inflections;                 // INFLECTED<TAB>BASE a line
    std::vector<int> inflectionKinds = {25}; // the index is written once under each kind
    std::string inflectionFile;              // the inflection index goes to this file (a container)
    std::string kanjiPick;                   // WORD<TAB>ENTRY a line (kanji headwords)
    int kanjiPickKind = 22;
    std::string kanjiPhrases; // ENTRY<TAB>PHRASE-ENTRY ... a line
};

/// Adds the options to the program's command line.
void AddExampleIndexOptions(tools::cli::CApp& app, TExampleIndexOptions& options);

/// Builds the indexes the options ask for and appends them to the container's slots (numWidth
/// is the container's key-table number width: 3 when no index set it). Messages go to standard
/// error; false when a list cannot be read or built, or a kind is already taken. dictCount is
/// the container's dictionary count (a multi-index file's), which sizes the inflection index
/// header's ID list. latinWords are the words, by search number, of the Latin headword index
/// the inflection index sits beside (its entry table gives base forms' numbers there).
bool AddExampleIndexSlots(const TExampleIndexOptions& options, std::vector<TContainerSlot>& slots,
                          std::uint8_t& numWidth, bool skipUncoded, std::uint8_t dictCount = 0,
                          const std::vector<std::string>& latinWords = {});

} // namespace tools::dictbuild
