// The nibble codes of Latin headword letters, as the builders of headword and
// example indexes write them: a letter's position in the frequency alphabet,
// positions 0-12 and 14 in one nibble, 16-31 after the escape 13, 32 and up
// after 13 15.
#pragma once

#include "KTCommon/KTWordCodes.h"

#include <cstdint>

namespace tools::dictbuild {

/// Position of a character in the Latin frequency alphabet; -1 when it has none.
inline int LatinAlphabetPos(char c) {
    for (int k = 0; k < 46; ++k)
        if (k != 13 && k != 15 && k != 31 && kKTCompresCharSequ[k] == static_cast<std::uint8_t>(c))
            return k;
    return -1;
}

/// Writes the nibble code of alphabet position `k` to a nibble writer (anything with Put).
template <typename Writer> void PutLatinAlphabetPos(Writer& n, int k) {
    if (k <= 12 || k == 14)
        n.Put(static_cast<unsigned>(k));
    else if (k < 32) {
        n.Put(13);
        n.Put(static_cast<unsigned>(k - 16));
    } else {
        n.Put(13);
        n.Put(15);
        n.Put(static_cast<unsigned>(k - 32));
    }
}

} // namespace tools::dictbuild
