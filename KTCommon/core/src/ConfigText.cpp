// UTF-16 text helpers of the configuration reader (see ConfigText.h).
#include "ConfigText.h"

#include "KTApi/WString.h"

namespace ktcore {

std::size_t WLen(const WCHAR* s) {
    std::size_t n = 0;
    if (s != nullptr) {
        while (s[n] != 0) ++n;
    }
    return n;
}

std::u16string Trim(std::u16string_view s) {
    std::u16string text(s);
    // WStrTrim writes the trimmed text into the string's own buffer and ends it with a terminator,
    // so the resize cuts the string at that terminator: " ab " becomes "ab".
    CWString::WStrTrim(text.data(), text.c_str());
    text.resize(WLen(text.c_str()));
    return text;
}

// Only ASCII letters fold: adding 32 turns 'A' (0x41) into 'a' (0x61), and every other unit is
// returned unchanged.
static WCHAR FoldUnit(WCHAR u) { return (u >= u'A' && u <= u'Z') ? static_cast<WCHAR>(u + 32) : u; }

bool IEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldUnit(a[i]) != FoldUnit(b[i])) return false;
    }
    return true;
}

std::u16string FoldAscii(std::u16string_view s) {
    std::u16string folded(s);
    for (char16_t& u : folded) u = FoldUnit(u);
    return folded;
}

static int HexDigit(WCHAR u) {
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

int WStrToInt(std::u16string_view s) { return CWString::WStrToInt(std::u16string(s).c_str()); }

bool IsNumberText(std::u16string_view s) {
    // "0x" with nothing after it has only two units, so it falls to the decimal test, which
    // rejects the 'x'.
    if (s.size() >= 3 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        for (std::size_t i = 2; i < s.size(); ++i) {
            if (HexDigit(s[i]) < 0) return false;
        }
        return true;
    }
    if (s.empty()) return false;
    for (WCHAR u : s) {
        if (u < u'0' || u > u'9') return false;
    }
    return true;
}

WORD NumberTextValue(std::u16string_view s) {
    unsigned v = 0;
    if (s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        // Digits accumulate in unsigned and are cut to 16 bits at the end, so "70000" gives 70000
        // - 65536 = 4464.
        for (std::size_t i = 2; i < s.size(); ++i) v = v * 16u + static_cast<unsigned>(HexDigit(s[i]));
    } else {
        for (WCHAR u : s) v = v * 10u + static_cast<unsigned>(u - u'0');
    }
    return static_cast<WORD>(v);
}

std::vector<std::u16string> SplitList(std::u16string_view s) {
    std::vector<std::u16string> out;
    std::size_t start = 0;
    // Running i up to size() emits the last piece; U+FF0C is the fullwidth comma, so "1, ,2" gives
    // {"1", "2"}.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u',' || s[i] == 0xFF0C) {
            std::u16string piece = Trim(s.substr(start, i - start));
            if (!piece.empty()) out.push_back(std::move(piece));
            start = i + 1;
        }
    }
    return out;
}

std::vector<WORD> CodeList(std::u16string_view s) {
    std::vector<WORD> out;
    // Pieces are already trimmed and non-empty, so WStrToInt never sees an empty text here.
    for (const std::u16string& piece : SplitList(s)) out.push_back(static_cast<WORD>(WStrToInt(piece)));
    return out;
}

} // namespace ktcore
