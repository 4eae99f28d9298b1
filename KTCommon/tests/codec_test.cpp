// UTF-8 conversions, the byte checksum and the update package's CRC.
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/TextCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Utf8(const std::u16string& text, int size) {
    char out[64];
    std::memset(out, 0x7E, sizeof out);
    const int n = UnicodeToUtf8(text.c_str(), out, size);
    EXPECT_EQ(out[n], 0) << "terminator after the output";
    return std::string(out, static_cast<std::size_t>(n));
}

} // namespace

TEST(TextCodec, UnicodeToUtf8GoldenVectors) {
    struct Case {
        std::u16string text;
        int size;
        std::string bytes;
    } cases[] = {
        {u"\u00E9", -1, "\xC3\xA9"},
        {u"\u3042", -1, "\xE3\x81\x82"},
        {u"abc\u3042", 5, "abc"},        // the 3-byte unit does not fit in the 2 bytes left
        {u"abc\u3042", 7, "abc\xE3\x81\x82"},
        {u"A\u07FF\u0800", -1, "A\xDF\xBF\xE0\xA0\x80"},
        {u"\xD83D\xDE00", -1, "\xED\xA0\xBD\xED\xB8\x80"}, // a surrogate pair: two 3-byte sequences
        {u"ab", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(c.text, c.size), c.bytes) << c.bytes.size();
}

TEST(TextCodec, UnicodeToUtf8EmptyNullAndMeasure) {
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(UnicodeToUtf8(nullptr, out, 4), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(UnicodeToUtf8(u"a\u3042", nullptr, 0), 4);
    out[0] = 'x';
    EXPECT_EQ(UnicodeToUtf8(u"abc", out, 0), 0);
    EXPECT_EQ(out[0], 'x') << "a size of 0 writes nothing";
}

TEST(TextCodec, Utf8ToUnicodeGoldenVectors) {
    WCHAR out[16];
    EXPECT_EQ(Utf8ToUnicode("\xE3\x81\x82\x41", out, -1), 6);
    EXPECT_EQ(std::u16string(out), u"\u3042A");
    EXPECT_EQ(out[2], 0);

    EXPECT_EQ(Utf8ToUnicode("ab", out, 1), 4);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);

    // Stray continuation bytes and 4-byte leads are skipped; tag bits are not checked.
    EXPECT_EQ(Utf8ToUnicode("\x80x\xF0y\xC3\x29", out, -1), 8);
    EXPECT_EQ(std::u16string(out), u"xy\u00E9");

    // A sequence cut short by the end of the text ends the conversion.
    EXPECT_EQ(Utf8ToUnicode("a\xE3\x81", out, -1), 4);
    EXPECT_EQ(std::u16string(out), u"a");

    EXPECT_EQ(Utf8ToUnicode("", out, 5), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Utf8ToUnicode("abc", nullptr, 1), 8) << "without output: the size of the whole text";
}

TEST(TextCodec, CheckSum) {
    const BYTE bytes[] = {0x01, 0x02, 0xFF};
    EXPECT_EQ(CheckSum(bytes, 3), 0x102u);
    EXPECT_EQ(CheckSum(bytes, 0), 0u);
}

TEST(TextCodec, Crc16X25ResidueOfAFileEndingWithItsCrc) {
    // CRC-16/X.25 of "123456789" is 0x906E (register inverted at the end).
    const BYTE text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const WORD reg = CKTUsbFileApp::Crc16X25Update(0xFFFF, text, sizeof text);
    EXPECT_EQ(static_cast<WORD>(~reg), 0x906E);
    const BYTE tail[] = {0x6E, 0x90};
    EXPECT_EQ(CKTUsbFileApp::Crc16X25Update(reg, tail, 2), 0xF0B8);
}
