// Words and numbers of the builder's readable inputs (data-file sources,
// rules blocks, menu lists): blanks trimmed, blank-separated words, decimal or
// 0x-hexadecimal numbers; code points as UTF-16.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace tools::dictbuild {

/// The text without blanks (and a CR) at either end.
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

/// Appends a code point as UTF-16 (a surrogate pair above the basic plane).
inline void AppendUtf16(std::u16string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

/// Splits off the first blank-separated word.
inline std::string_view NextWord(std::string_view& s) {
    s = TrimBlanks(s);
    std::size_t n = 0;
    while (n < s.size() && s[n] != ' ' && s[n] != '\t')
        ++n;
    std::string_view word = s.substr(0, n);
    s.remove_prefix(n);
    return word;
}

/// A decimal or 0x-hexadecimal number up to max; false otherwise.
inline bool ParseNumber(std::string_view s, std::uint64_t max, std::uint64_t& out) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && out <= max;
}

} // namespace tools::dictbuild
