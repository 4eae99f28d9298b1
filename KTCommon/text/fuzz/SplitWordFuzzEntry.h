// Fuzz entry of the word splitter, shared by the fuzz target and
// SplitWord_test.cpp: the bytes are read as 16-bit codes (little-endian), the
// first byte choosing the address length, and split as display text and as
// Unicode text over the fixture's character table. Every split must tile the
// text from its first code without gaps or overlaps and stay inside it.
#pragma once

#include "SplitWordFixture.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

inline void SplitWordFuzzOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const WORD addrLen = data[0] % 12;
    std::vector<WORD> text;
    for (std::size_t i = 1; i + 1 < size && text.size() < 4000; i += 2) {
        const WORD c = static_cast<WORD>(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    splitfix::CTableSplitWord display(addrLen);
    splitfix::CTableUCSplitWord unicode(addrLen);
    if (!splitfix::Tiles(splitfix::Split(display, text), text.size()) ||
        !splitfix::Tiles(splitfix::Split(unicode, text), text.size()))
        std::abort();
}
