// Character types of a font package's code-attribute and extended-attribute
// tables, derived from the code point a display code is rendered from: the
// classes (letter, digit, kana, kanji), the opening and closing signs and
// brackets, the joiners inside words (' and - between letters, . and ,
// between digits), adscripts and adhering signs. The bit positions are those
// the word splitter reads (display-code form of the 8-byte record; extended
// record of 3 bytes = 6 nibbles).
#pragma once

#include "platform/types.h"

#include <array>
#include <cstdint>

namespace tools {

inline constexpr int kCharTypeExtNibbles = 6;

struct TCharTypes {
    std::array<BYTE, 8> type{};
    std::array<BYTE, 3> ext{};
    /// False when the character has no class or sign (an unclassified code needs no record).
    bool any() const;
};

/// The records of the character at code point `cp`.
TCharTypes CharTypesOf(std::uint32_t cp);

} // namespace tools
