// The display codes of a dictionary whose text codes are Unicode units (the
// builder's --unicode-map): each character of the text is its own code, except
// the characters that cannot be, which are moved to codes of their own from
// 0xD800 up (the surrogate range, where no character stands alone):
// - the characters U+FF00-U+FFFF (the full-width forms), whose numbers are the
//   style and control codes: a source writes them as U+10FF00-U+10FFFF (a code
//   written U+FF00-U+FFFF is the control code, as the builder's writer and the
//   dictd converter write control codes);
// - other characters above the basic plane, which would take two codes (a
//   surrogate pair);
// - characters on the codes the program writes its fixed texts with (reserved
//   codes below 0x3000, whose glyphs and Unicode the primary font gives);
// - the backslash, which Japanese fonts draw as the yen sign at 0x5C: it is drawn
//   as the set minus U+2216 (a backslash in the demo's fonts) and copied as the
//   backslash.
// The data file's Unicode map gives a moved code the character it draws, and its
// external-character table the Unicode it copies as.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tools::dictbuild {

class CUnicodeCodes {
public:
    /// First and last code a moved character may take.
    static constexpr char16_t kFirstMoved = 0xD800, kLastMoved = 0xDFFF;

    struct TMoved {
        std::uint32_t drawn = 0; // the code point the outline font draws
        std::u16string copied;   // the Unicode text the code copies as
    };

    /// `reserved`: the codes below 0x3000 the program's fixed texts use.
    explicit CUnicodeCodes(std::set<char16_t> reserved = {}) : m_Reserved(std::move(reserved)) {}

    /// Appends the display code of character `cp` of the source to `out` (a code point
    /// U+FF00-U+FFFF, or in 0xE000-0xEFFF, is the code itself: a control or icon code); false
    /// when every code a moved character may take is taken.
    bool Append(std::uint32_t cp, std::u16string& out);

    /// The moved codes and what each stands for.
    const std::map<char16_t, TMoved>& Moved() const { return m_Moved; }

private:
    std::set<char16_t> m_Reserved;
    std::map<std::uint32_t, char16_t> m_CodeOf;
    std::map<char16_t, TMoved> m_Moved;
};

} // namespace tools::dictbuild
