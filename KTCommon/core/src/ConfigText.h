// Small UTF-16 text helpers of the configuration reader over std::u16string:
// trimming and number reading (through CWString), the strict number test of
// configuration values, ASCII case folding for section, key and keyword names,
// and the comma lists of codes and names. Internal to the engine core.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace ktcore {

/// Units before the terminator of a zero-ended string (0 for null).
std::size_t WLen(const WCHAR* s);
/// `s` without leading and trailing TAB, space and U+3000 (CWString::WStrTrim).
std::u16string Trim(std::u16string_view s);
/// ASCII-folded equality (A-Z equal a-z); other units compare as they are.
bool IEqual(std::u16string_view a, std::u16string_view b);
/// `s` with A-Z turned into a-z (the folding IEqual compares by); other units as they are.
std::u16string FoldAscii(std::u16string_view s);
/// CWString::WStrToInt of a text: empty gives -1; "0x" starts hexadecimal, else decimal;
/// a unit that is not a digit counts with its code value.
int WStrToInt(std::u16string_view s);
/// True when `s` is "0x"/"0X" and at least one hexadecimal digit, or only decimal digits.
bool IsNumberText(std::u16string_view s);
/// Value of a text for which IsNumberText holds, cut to 16 bits.
WORD NumberTextValue(std::u16string_view s);
/// Splits at "," and U+FF0C, trims each piece and keeps the non-empty ones in order.
std::vector<std::u16string> SplitList(std::u16string_view s);
/// Codes of a comma list: every non-empty piece through WStrToInt, cut to 16 bits.
std::vector<WORD> CodeList(std::u16string_view s);

} // namespace ktcore
