// Text conversions of the unit: UTF-16 names from the wide commands, 8-bit
// names from the narrow ones, and the UTF-8 names of the files on disk.
#include "unit/UnitCore.h"

namespace unit {

// Encodes UTF-16 as UTF-8 one code point at a time. out is cleared first, so on false it keeps the
// bytes made before the bad unit. A high surrogate D800–DBFF must be followed by a low one
// DC00–DFFF, and a low one standing alone fails.
bool Utf16ToUtf8(const std::u16string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return false;
            // Joins the pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
            // ++i below skips the low unit.
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        // Picks one to four bytes by range. U+8F9E falls below 0x10000 and takes the three-byte
        // form E8 BE 9E.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// Decodes one well-formed UTF-8 sequence at in[i]; 0xFFFFFFFF when it is not one.
static char32_t DecodeUtf8(const std::string& in, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    const unsigned char c0 = b(i);
    std::size_t n;
    char32_t c, min;
    // n is the count of continuation bytes and min the smallest code point that length may carry.
    // An overlong form such as C0 80 therefore decodes to 0 and fails the check below.
    if (c0 < 0x80) {
        ++i;
        return c0;
    } else if ((c0 & 0xE0) == 0xC0) {
        n = 1, c = c0 & 0x1F, min = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        n = 2, c = c0 & 0x0F, min = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        n = 3, c = c0 & 0x07, min = 0x10000;
    } else {
        return 0xFFFFFFFF;
    }
    // All n continuation bytes must lie before the end. With i = 0 and n = 2, the string needs at
    // least 3 bytes.
    if (i + n >= in.size())
        return 0xFFFFFFFF;
    for (std::size_t k = 1; k <= n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0xFFFFFFFF;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and encoded surrogates, so the result always
    // fits a UTF-16 unit or pair.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFFFFFF;
    // i advances only on success. The caller stops at the first failure anyway.
    i += n + 1;
    return c;
}

bool Utf8ToUtf16(const std::string& in, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const char32_t c = DecodeUtf8(in, i);
        if (c == 0xFFFFFFFF)
            return false;
        // Splits a code point above U+FFFF back into a surrogate pair, the inverse of the join in
        // Utf16ToUtf8.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

// Valid UTF-8, including pure ASCII and the empty string, is returned unchanged. Otherwise each
// byte is taken as a Latin-1 code point, and a byte of 0x80 or more becomes two bytes: 0xE9 gives
// C3 A9.
std::string NarrowNameToUtf8(const std::string& in) {
    std::u16string probe;
    if (Utf8ToUtf16(in, probe))
        return in;
    // Not UTF-8: the bytes are Latin-1 characters (what narrowing a UTF-16 name
    // by dropping each unit's high byte leaves behind).
    std::string out;
    for (unsigned char c : in) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace unit
