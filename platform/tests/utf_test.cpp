// UTF-16 <-> UTF-8 conversion at the layer's edges.
#include "platform/utf.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(PlatformUtf, ConvertsBothWaysAndReplacesWhatIsMalformed) {
    struct TCase {
        std::u16string m_utf16;
        std::string m_utf8;
    };
    // Each pair must convert exactly both ways: empty, ASCII, two three-byte CJK characters, a
    // two-byte letter, and a code point above U+FFFF.
    const TCase roundTrips[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"辞書", "\xE8\xBE\x9E\xE6\x9B\xB8"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\U0002000B", "\xF0\xA0\x80\x8B"}, // a surrogate pair
    };
    for (const TCase& c : roundTrips) {
        EXPECT_EQ(Utf16ToUtf8(c.m_utf16), c.m_utf8);
        EXPECT_EQ(Utf8ToUtf16(c.m_utf8), c.m_utf16);
    }
    // A lone high surrogate becomes U+FFFD (EF BF BD) and the following 'a' is kept.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD"
                                                                       "a");
    // A lead byte cut off at the end gives one replacement character.
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
    // A stray continuation byte gives one replacement character, and decoding goes on with 'a'.
    EXPECT_EQ(Utf8ToUtf16("\x80"
                          "a"),
              u"\uFFFDa");
    // The whole three-byte sequence yields a single U+FFFD, not one per byte.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD") << "an encoded surrogate";
}
