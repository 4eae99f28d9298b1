// The display codes of a dictionary whose codes are Unicode units (see
// UnicodeCodes.h): characters that cannot be their own code get the next free
// code from 0xD800 up, the same code at every place they occur.
#include "tools/UnicodeCodes.h"
#include "tools/SourceWords.h"

namespace tools::dictbuild {

namespace {
/// The backslash is drawn as the set minus, which the demo's outline font draws as a
/// backslash: the glyph server draws the full-width reverse solidus U+FF3C with the
/// half-width glyph of 0x5C (the yen sign of Japanese fonts), and the reverse solidus
/// operator U+29F5 is in none of its fonts.
constexpr std::uint32_t kBackslash = 0x5C, kBackslashDrawn = 0x2216;
/// A source writes the characters U+FF00-U+FFFF this far up (plane 16).
constexpr std::uint32_t kControlRangeCharacters = 0x10FF00, kControlRangeShift = 0x100000;
} // namespace

bool CUnicodeCodes::Append(std::uint32_t cp, std::u16string& out) {
    const bool move = cp == kBackslash || cp > 0xFFFF ||
                      (cp < 0x3000 && m_Reserved.count(static_cast<char16_t>(cp)));
    if (!move) {
        out.push_back(static_cast<char16_t>(cp));
        return true;
    }
    if (const auto it = m_CodeOf.find(cp); it != m_CodeOf.end()) {
        out.push_back(it->second);
        return true;
    }
    const std::size_t next = kFirstMoved + m_Moved.size();
    if (next > kLastMoved)
        return false;
    const char16_t code = static_cast<char16_t>(next);
    TMoved& moved = m_Moved[code];
    const std::uint32_t character = cp >= kControlRangeCharacters ? cp - kControlRangeShift : cp;
    moved.drawn = character == kBackslash ? kBackslashDrawn : character;
    AppendUtf16(moved.copied, character);
    m_CodeOf[cp] = code;
    out.push_back(code);
    return true;
}

} // namespace tools::dictbuild
