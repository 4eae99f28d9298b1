// Latin folding of the builders: accented and other letters written in plain
// ASCII, as the Latin headword indexes store them and as typed text is keyed.
#pragma once

#include <string>
#include <string_view>

namespace tools {

/// UTF-8 text transliterated to ASCII by iconv in the C.UTF-8 locale (é -> e, æ -> ae,
/// ß -> ss, ł -> l); a character without transliteration comes out as '?'. Empty when
/// iconv or the locale is not available, or the text is not UTF-8.
std::string TransliterateToAscii(std::string_view utf8);

} // namespace tools
