// The multi-index and user-dictionary options of vardelin-dictbuild, kept
// apart from the data-file options of dictbuild_main.cpp:
//   --multi-index OUT --multi-latin ID=LIST ... --multi-kana ID=LIST ...
//       [--multi-kanji ID=LIST ...]
//       builds a multi-index file (no SOURCE): each LIST is a headword list of
//       dictionary ID (decimal or 0x-hexadecimal), Latin, kana or kanji words
//       (the kanji words make the file's kanji-pick map); with --multi-shared-kana
//       the kana index stores a word of several dictionaries once;
//   --multi-examples ID=LIST [--multi-example-kind N]
//       adds one example (AND) index over the dictionaries' example lists
//       (ENTRY<TAB>LINE<TAB>TEXT a line) to the multi-index file;
//   --multi-japanese-examples ID=LIST
//       adds the two Japanese example indexes over the dictionaries' Japanese
//       example lists (the same form): kind 19 of the kana words and kind 20 of
//       the other (kanji) words, beside the example index or alone;
//   --user-dict TAG [--user-kind N] [--user-attribute N] [--user-format 1|2]
//       writes OUTPUT as a user-dictionary file with text tag TAG.
#pragma once

#include "tools/IndexBuilder.h"

#include "cli/Options.h"

#include <functional>
#include <string>
#include <vector>

namespace tools::dictbuild {

struct TMultiOptions {
    std::string multiOut;
    std::vector<std::string> latin, kana, kanji; // ID=LIST
    std::vector<std::string> examples;           // ID=LIST (example lists)
    int exampleKind = 16;
    std::vector<std::string> phrases; // ID=LIST (phrase lists): the phrase index
    int phraseKind = 17;
    std::vector<std::string> japaneseExamples; // ID=LIST: kind 19 (kana), 20 (kanji) indexes
    std::string userTag;
    int userKind = 1, userAttribute = 1, userFormat = 1;
    bool skipUncoded = false;
    bool sharedKana = false; // the kana index stores a word of several dictionaries once
};

/// Registers the options.
void AddMultiOptions(tools::cli::CApp& app, TMultiOptions& o);
/// Indexes that follow the headword indexes of a multi-index file, built for its dictionary
/// count; false after saying why.
using TExtraSlots = std::function<bool(std::uint8_t dictCount, std::vector<TContainerSlot>&,
                                       const std::vector<std::string>& latinWords)>;

/// Builds the multi-index file (with the `extra` indexes after its headword indexes); 0, 1 on a
/// file or format error, 2 on a bad ID=LIST value.
int RunMultiIndex(const tools::cli::CApp& app, const TMultiOptions& o,
                  const TExtraSlots& extra = {});
/// The data file wrapped as a user-dictionary file; false with a message when it is too long.
bool WrapUserDict(const TMultiOptions& o, ByteVector& bytes, std::string& error);

} // namespace tools::dictbuild
