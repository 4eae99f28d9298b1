// The texts the program and the engine draw from fixed display-code strings
// (the no-match notice, the idiom and phrase titles, the spelling-check hints,
// the colour dialog's preview), and the unit's compact numbering of JIS X 0208
// those codes are written in:
// the non-kanji rows 1-8 numbered from 1 over their assigned cells only (row 1
// cells 1-94 are codes 1-94, row 2's 53 signs follow, then the 62 digits and
// letters of row 3, and so on to the box-drawing row 8, code 524), and the kanji
// of rows 16-84 from 608 on, 94 a row ((row - 16) * 94 + cell - 1 + 608).
// The demo unit's primary bitmap font gives these codes the characters they
// stand for, and the dictionary builder keeps the demo dictionaries' own
// characters off them (their text codes are otherwise Unicode units).
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

/// The fixed texts, UTF-8, as the program shows them.
const std::vector<std::string>& FixedTexts();

/// The compact JIS X 0208 code of a character (code point), or 0 when the character
/// is not in JIS X 0208 or sits in a row without a compact number (9-15).
WORD CompactJisCode(std::uint32_t cp);

/// The codes of a UTF-8 text in the compact numbering (a character without one gives 0).
std::vector<WORD> CompactJisCodes(const std::string& utf8);

/// Every code of the fixed texts with the code point it stands for (code 1, the display
/// space, is not among them: it stays the space it is everywhere).
const std::map<WORD, std::uint32_t>& FixedTextCodes();

} // namespace tools
