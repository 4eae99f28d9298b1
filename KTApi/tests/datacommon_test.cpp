// CDataCommon: kana collation tables against a derivation from the
// fifty-sound order, kana conversions, Shift-JIS string walking (cut
// characters and length limits included) and the pinyin helpers.
#include "KTApi/DataCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An exact-size heap copy of the bytes (terminator included by the caller), so
// that the sanitizer build sees any read past the end.
struct CBuf {
    explicit CBuf(const Bytes& bytes, std::size_t room = 0)
        : size(std::max(bytes.size(), room)), data(new unsigned char[size]()) {
        std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    unsigned char* get() { return data.get(); }
    Bytes all() const { return Bytes(data.get(), data.get() + size); }
    std::size_t size;
    std::unique_ptr<unsigned char[]> data;
};

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// The bytes of s with its terminator.
Bytes Z(const std::string& s) {
    Bytes b = B(s);
    b.push_back(0);
    return b;
}
std::string S(const unsigned char* s) {
    return reinterpret_cast<const char*>(s);
}

// ---- Collation tables, derived independently from the fifty-sound order ----

// The Shift-JIS hiragana 0x829F-0x82F2 in code order ("x" = small kana).
const char* const kHiragana = "xa a xi i xu u xe e xo o ka ga ki gi ku gu ke ge ko go "
                              "sa za si zi su zu se ze so zo ta da ti di xtu tu du te de to do "
                              "na ni nu ne no ha ba pa hi bi pi hu bu pu he be pe ho bo po "
                              "ma mi mu me mo xya ya xyu yu xyo yo ra ri ru re ro "
                              "xwa wa wi we wo n vu";

std::vector<std::string> Split(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Collation code of a kana from its reading: row and vowel column, variant.
WORD Expected(std::string r) {
    if (r == "-")
        return 0; // unused code
    if (r == "n")
        return 0xA001;
    int variant = 0x01;
    if (r[0] == 'x') {
        variant = 0x00;
        r.erase(0, 1);
    }
    const int column = static_cast<int>(std::string("aiueo").find(r.back()));
    const std::string consonant = r.substr(0, r.size() - 1);
    struct TRow {
        const char* consonant;
        int row, variant; // variant 0: keep small/plain
    };
    static const TRow kRows[] = {
        {"", 0, 0},     {"k", 1, 0}, {"g", 1, 0x11}, {"s", 2, 0},    {"z", 2, 0x11}, {"t", 3, 0},
        {"d", 3, 0x11}, {"n", 4, 0}, {"h", 5, 0},    {"b", 5, 0x11}, {"p", 5, 0x21}, {"m", 6, 0},
        {"y", 7, 0},    {"r", 8, 0}, {"w", 9, 0},    {"v", 0, 0x11}, // vu: the voiced u
    };
    for (const TRow& row : kRows)
        if (consonant == row.consonant)
            return static_cast<WORD>(((row.row * 16 + column) << 8) |
                                     (row.variant ? row.variant : variant));
    ADD_FAILURE() << "unknown reading " << r;
    return 0xFFFF;
}

TEST(DataCommonTables, FollowTheFiftySoundOrder) {
    const std::vector<std::string> hira = Split(kHiragana);
    ASSERT_EQ(hira.size(), 84u);
    // The katakana block: the hiragana order with an unused code after mi,
    // then vu, small ka, small ke and one more unused code.
    std::vector<std::string> kata(hira.begin(), hira.begin() + 63);
    kata.push_back("-");
    kata.insert(kata.end(), hira.begin() + 63, hira.begin() + 83);
    for (const char* r : {"vu", "xka", "xke", "-"})
        kata.push_back(r);
    ASSERT_EQ(kata.size(), 88u);

    for (std::size_t i = 0; i < hira.size(); ++i) {
        EXPECT_EQ(CDataCommon::m_HataCode[i], Expected(hira[i])) << hira[i] << " at " << i;
        EXPECT_EQ(CDataCommon::GetJpnCmpCode(static_cast<WORD>(0x829F + i)), Expected(hira[i]));
    }
    for (std::size_t i = 0; i < kata.size(); ++i) {
        EXPECT_EQ(CDataCommon::m_KanaCode[i], Expected(kata[i])) << kata[i] << " at " << i;
        EXPECT_EQ(CDataCommon::GetJpnCmpCode(static_cast<WORD>(0x8340 + i)), Expected(kata[i]));
    }
}

TEST(DataCommonTables, GoldenValuesAndSpecialCodes) {
    struct {
        WORD code, key;
    } const cases[] = {
        // table entries
        {0x829F, 0x0000},
        {0x82A0, 0x0001},
        {0x82A9, 0x1001},
        {0x82AA, 0x1011},
        {0x82CE, 0x5011},
        {0x82CF, 0x5021},
        {0x82F1, 0xA001},
        {0x82F2, 0x0211},
        {0x837F, 0x0000},
        {0x8394, 0x0211},
        {0x8395, 0x1000},
        {0x8396, 0x1300},
        {0x8397, 0x0000},
        // codes outside the tables with their own keys
        {0xF75E, 0x0211},
        {0xF67C, 0x1000},
        {0xF67D, 0x1300},
        // not kana: 0, never a read outside the tables
        {0x0000, 0},
        {0x0041, 0},
        {0x815B, 0},
        {0x829E, 0},
        {0x82F3, 0},
        {0x833F, 0},
        {0x8398, 0},
        {0x889F, 0},
        {0xFFFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDataCommon::GetJpnCmpCode(c.code), c.key) << std::hex << c.code;
}

// ---- Kana keys and conversions ----

TEST(DataCommonKana, CompCodes) {
    EXPECT_EQ(CDataCommon::GetCompCode(0xA982), 0x11); // ka as stored: 0x82 0xA9
    EXPECT_EQ(CDataCommon::GetCompCode(0x4183), 0x01); // small a (katakana) sorts with a
    EXPECT_EQ(CDataCommon::GetCompCode(0x0041), 0x01); // not kana

    struct {
        Bytes in, out;
    } const cases[] = {
        {{0x82, 0xA9, 0x81, 0x5B, 0}, {0x11, 0x01, 0}},             // ka, long vowel
        {{0x81, 0x5B, 0x82, 0xA9, 0}, {13, 0x11, 0}},               // long vowel first
        {{0x83, 0x4C, 0x81, 0x5B, 0x81, 0x5B, 0}, {0x12, 2, 2, 0}}, // ki, long, long
        {{0x82, 0xF1, 0x81, 0x5B, 0}, {0xA1, 0x01, 0}},             // n, long
        {{0x82, 0xA9, 0x82, 0}, {0x11, 0}},                         // cut character
        {{0}, {0}},
    };
    for (const auto& c : cases) {
        CBuf in(c.in);
        unsigned char out[8];
        std::memset(out, 0xEE, sizeof out);
        CDataCommon::GetStrCompCode(in.get(), out);
        EXPECT_EQ(Bytes(out, out + c.out.size()), c.out);
        // In place: one byte out for every two in.
        CDataCommon::GetStrCompCode(in.get(), in.get());
        EXPECT_EQ(Bytes(in.get(), in.get() + c.out.size()), c.out);
    }
}

TEST(DataCommonKana, IsJapanessAndToHirakana) {
    for (WORD code : {0x829F, 0x82F1, 0x8340, 0x837F, 0x8396, 0x815B, 0xF67C, 0xF67D})
        EXPECT_EQ(CDataCommon::IsJapaness(code), 1) << std::hex << code;
    for (WORD code : {0x0000, 0x0041, 0x829E, 0x82F2, 0x833F, 0x8397, 0xF75E, 0x889F})
        EXPECT_EQ(CDataCommon::IsJapaness(code), 0) << std::hex << code;

    struct {
        WORD in, out;
    } const cases[] = {
        {0x8340, 0x829F}, {0x837E, 0x82DD}, {0x8380, 0x82DE}, {0x8393, 0x82F1},
        {0x837F, 0x837F}, {0x8394, 0x8394}, {0x833F, 0x833F}, {0x82A0, 0x82A0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDataCommon::ToHirakana(c.in), c.out) << std::hex << c.in;
    // Every katakana maps to the hiragana of the same sound.
    for (WORD k = 0x8340; k <= 0x8393; ++k) {
        if (k != 0x837F) {
            EXPECT_EQ(CDataCommon::GetJpnCmpCode(CDataCommon::ToHirakana(k)),
                      CDataCommon::GetJpnCmpCode(k))
                << std::hex << k;
        }
    }
}

TEST(DataCommonKana, ConvertKata2Hira) {
    struct {
        Bytes in, out;
    } const cases[] = {
        // a * ka(katakana) ? space mu(katakana) vu(katakana): vu has no hiragana here
        {{0x83, 0x41, '*', 0x83, 0x4A, '?', 0x20, 0x00, 0x83, 0x80, 0x83, 0x94, 0, 0},
         {0x82, 0xA0, '*', 0x82, 0xA9, '?', 0x20, 0x00, 0x82, 0xDE, 0x83, 0x94, 0}},
        // any other pair with a zero trail byte ends the string: nothing after it is read
        {{0x83, 0x41, 0x61, 0x00, 0x83, 0x80, 0, 0}, {0x82, 0xA0, 0}},
        {{0x83, 0x41, 0x83, 0}, {0x82, 0xA0, 0}}, // cut character: dropped
        {{0}, {0}},
    };
    for (const auto& c : cases) {
        CBuf in(c.in);
        std::vector<unsigned char> out(c.out.size() + 4, 0xEE);
        CDataCommon::ConvertKata2Hira(in.get(), out.data());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.out.size()), c.out);
        EXPECT_EQ(out[c.out.size()], 0xEE); // nothing written after the zero byte
        CDataCommon::ConvertKata2Hira(in.get(), in.get());
        EXPECT_EQ(Bytes(in.get(), in.get() + c.out.size()), c.out);
    }
}

TEST(DataCommonKana, JscTran) {
    struct {
        BYTE in, out;
    } const cases[] = {
        {0x40, 0}, {0x5B, 0x53}, {0x9F, 0}, {0xA0, 1}, {0xF1, 0x52}, {0x94, 0x54},
        {0x9E, 0}, {0xF2, 0},    {0x00, 0}, {0x41, 0}, {0xFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDataCommon::JSC_tran(c.in), c.out) << std::hex << int(c.in);
}

// ---- Mixed and double-byte strings ----

TEST(DataCommonStrings, SkipAscii) {
    struct {
        Bytes in;
        std::size_t offset; // of the returned position
    } const cases[] = {
        {Z("ab\x82\xA0"), 2},                // to the first kana
        {Z("a\x88\x9F\x89\x40\x81\x5B"), 5}, // past two kanji to the long-vowel mark
        {Z("ab\xB1\x83\x40"), 3},            // half-width kana is skipped as a byte
        {Z("abc"), 3},                       // none: the end
        {Z("a\x88\x9F"), 3},
        {Z("a\x88"), 2}, // cut character: the end, not past it
        {Z("\x88\x9F"
           "a"),
         3}, // a 1-byte character followed by the end
    };
    for (const auto& c : cases) {
        CBuf in(c.in);
        EXPECT_EQ(CDataCommon::SkipAscii(in.get()) - in.get(), static_cast<long>(c.offset));
    }
}

TEST(DataCommonStrings, Lengths) {
    struct {
        Bytes in;
        int mixed, dbyte;
    } const cases[] = {
        {Z(""), 0, 0},
        {Bytes{'a', 'b', 'c', 0, 0}, 3, 1}, // "c" and its zero end the pairs
        {Z("a\x82\xA0"
           "b"),
         3, 2},
        {Z("\x82\xA0\x82\xA2"), 2, 2},
        {Bytes{0x82, 0xA0, 0x20, 0x00, 0x82, 0xA2, 0, 0}, 2, 3}, // double-byte space
        {Z("ab\x82"), 2, 1},                                     // cut character
        {Z("\x82"), 0, 0},
    };
    for (const auto& c : cases) {
        CBuf in(c.in);
        EXPECT_EQ(CDataCommon::DByteStrLength(in.get()), c.mixed);
        EXPECT_EQ(CDataCommon::GetMultiStrLen(in.get()), c.mixed);
        EXPECT_EQ(CDataCommon::DByteFullStrLen(in.get()), c.dbyte);
    }
}

TEST(DataCommonStrings, FilterAndTranslate) {
    // Long-vowel marks out of ka - a - long: in place and to another buffer.
    CBuf in(Bytes{0x82, 0xA9, 0x81, 0x5B, 0x82, 0xA0, 0x81, 0x5B, 0});
    const Bytes filtered{0x82, 0xA9, 0x82, 0xA0, 0};
    unsigned char out[16];
    CDataCommon::UcharFilterSpecialCode(in.get(), out, 0x815B);
    EXPECT_EQ(Bytes(out, out + 5), filtered);
    CDataCommon::UcharFilterSpecialCode(in.get(), in.get(), 0x815B);
    EXPECT_EQ(Bytes(in.get(), in.get() + 5), filtered);
    CBuf cut(Bytes{0x82, 0xA9, 0x81, 0});
    CDataCommon::UcharFilterSpecialCode(cut.get(), out, 0x815B);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x82, 0xA9, 0}));

    struct {
        Bytes in;
        int n;
        std::vector<WORD> out; // with the zero unit
    } const cases[] = {
        {Z("a\x82\xA0"
           "b"),
         10,
         {'a', 0x82A0, 'b', 0}},
        {Z("a\x82\xA0"
           "b"),
         2,
         {'a', 0x82A0, 0}},
        {Z("a\x82\xA0"
           "b"),
         0,
         {0}},
        {Z("a\x82"), 10, {'a', 0}}, // cut character
    };
    for (const auto& c : cases) {
        CBuf s(c.in);
        std::vector<WORD> units(c.out.size() + 2, 0xEEEE);
        CDataCommon::TranUcstrToUstr(s.get(), units.data(), c.n);
        EXPECT_EQ(std::vector<WORD>(units.begin(), units.begin() + c.out.size()), c.out);
        EXPECT_EQ(units[c.out.size()], 0xEEEE);
    }
}

TEST(DataCommonStrings, Reversals) {
    // Mixed strings: by bytes and by characters.
    struct {
        Bytes in, byBytes, byChars;
    } const mixed[] = {
        {Z("abc"), Z("cba"), Z("cba")},
        {Z("a\x82\xA0"
           "b"),
         Z("b\xA0\x82"
           "a"),
         Z("b\x82\xA0"
           "a")},
        {Z("\x82\xA0\x82\xA2"), Z("\xA2\x82\xA0\x82"), Z("\x82\xA2\x82\xA0")},
        {Z("ab\x82"),
         Z("\x82"
           "ba"),
         Z("ba\x82")}, // a cut character stays last
        {Z(""), Z(""), Z("")},
    };
    for (const auto& c : mixed) {
        CBuf s1(c.in), s2(c.in);
        EXPECT_EQ(CDataCommon::StrReverse(s1.get()), s1.get());
        EXPECT_EQ(s1.all(), c.byBytes);
        EXPECT_EQ(CDataCommon::MultiStrRev(s2.get()), s2.get());
        EXPECT_EQ(s2.all(), c.byChars);
    }

    // Double-byte strings: by 2-byte characters.
    struct {
        Bytes in, out;
    } const pairs[] = {
        {Z("\x82\xA0\x82\xA2\x88\x9F"), Z("\x88\x9F\x82\xA2\x82\xA0")},
        {Bytes{0x82, 0xA0, 0x20, 0x00, 0x82, 0xA2, 0, 0},
         Bytes{0x82, 0xA2, 0x20, 0x00, 0x82, 0xA0, 0, 0}},
        {Bytes{0x82, 0xA2, 0x82, 0xA0, 0x61, 0x00, 0x82, 0xA4, 0, 0}, // "a" 0 ends it
         Bytes{0x82, 0xA0, 0x82, 0xA2, 0x61, 0x00, 0x82, 0xA4, 0, 0}},
        {Z("\x82\xA0\x82\xA2\x82"), Z("\x82\xA2\x82\xA0\x82")}, // cut character stays last
        {Z(""), Z("")},
    };
    for (const auto& c : pairs) {
        CBuf s(c.in);
        EXPECT_EQ(CDataCommon::DByteFullStrRev(s.get()), s.get());
        EXPECT_EQ(s.all(), c.out);
    }

    // To 16-bit units, high byte first; the buffer gets the room the expansion needs.
    struct {
        Bytes in;
        std::size_t room;
        Bytes out;
    } const units[] = {
        {Z("\x82\xA0\x82\xA2"), 5, Z("\x82\xA2\x82\xA0")},
        {Z("\x82\xA0"
           "a"),
         5, Bytes{0x00, 'a', 0x82, 0xA0, 0}},
        {Z("\x82\xA0\x82\xA2\x82"), 6, Bytes{0x82, 0xA2, 0x82, 0xA0, 0, 0}}, // cut: dropped
        {Z("a\x82\xA0"), 4, Z("a\x82\xA0")},                                 // no lead byte first
        {Z("\x82\xA0"), 3, Z("\x82\xA0")},                                   // one character
        {Z("\x82\xA0\x82"), 4, Z("\x82\xA0\x82")},                           // one, then cut
    };
    for (const auto& c : units) {
        CBuf s(c.in, c.room);
        EXPECT_EQ(CDataCommon::DByteStrReverse(s.get()), s.get());
        EXPECT_EQ(s.all(), c.out);
    }
}

// Strings past the documented limits are left unchanged; at the limit they are reversed.
TEST(DataCommonStrings, ReversalLimits) {
    auto kana = [](std::size_t count) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i)
            s += {'\x82', static_cast<char>(0xA0 + i % 80)};
        return s;
    };
    auto reversedKana = [](const std::string& s) {
        std::string r;
        for (std::size_t i = s.size(); i >= 2; i -= 2)
            r += s.substr(i - 2, 2);
        return r;
    };
    for (std::size_t chars : {250, 251}) {
        std::string text(1, 'a'); // 2 x chars bytes
        text += kana(chars - 1);
        text += 'b';
        CBuf mixed(Z(text));
        CDataCommon::MultiStrRev(mixed.get());
        CBuf pairs(Z(kana(chars)));
        CDataCommon::DByteFullStrRev(pairs.get());
        if (chars == 250) {
            std::string expected(1, 'b');
            expected += reversedKana(kana(chars - 1));
            expected += 'a';
            EXPECT_EQ(S(mixed.get()), expected);
            EXPECT_EQ(S(pairs.get()), reversedKana(kana(chars)));
        } else {
            EXPECT_EQ(S(mixed.get()), text);
            EXPECT_EQ(S(pairs.get()), kana(chars));
        }
    }
    for (std::size_t chars : {252, 253}) {
        CBuf s(Z(kana(chars)));
        CDataCommon::DByteStrReverse(s.get());
        EXPECT_EQ(S(s.get()), chars == 252 ? reversedKana(kana(chars)) : kana(chars));
    }
}

// A text of an odd number of bytes ends on a 1-byte character and its single zero byte: every
// double-byte walk stops at that zero (in an exact-size buffer the sanitizer build sees any read
// past it), and what lies after it is neither read nor copied.
TEST(DataCommonStrings, DoubleByteWalksStopAtAZeroInEitherHalfOfAPair) {
    struct {
        Bytes in;   // ka, then the bytes that end the text
        Bytes tail; // bytes after the first zero (not part of the string)
    } const cases[] = {
        {{0x82, 0xA9, 'a', 0}, {}},                    // ka "a": exactly four bytes
        {{0x82, 0xA9, 'a', 0}, {0x82, 0xA0, 0, 0}},    // more text after the zero
        {{0x82, 0xA9, 0x83, 0}, {'*', 0x83, 0x41, 0}}, // a cut character
        {{0x82, 0xA9, 0}, {0x83, 0x41, 0, 0}},         // a zero lead byte
    };
    for (const auto& c : cases) {
        Bytes all = c.in;
        all.insert(all.end(), c.tail.begin(), c.tail.end());
        SCOPED_TRACE(testing::PrintToString(all));
        unsigned char out[16];
        std::memset(out, 0xEE, sizeof out);
        CBuf s1(all);
        EXPECT_EQ(CDataCommon::DByteFullStrLen(s1.get()), 1);
        CDataCommon::GetStrCompCode(s1.get(), out);
        EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x11, 0, 0xEE}));
        std::memset(out, 0xEE, sizeof out);
        CDataCommon::ConvertKata2Hira(s1.get(), out);
        EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x82, 0xA9, 0, 0xEE}));
        std::memset(out, 0xEE, sizeof out);
        CDataCommon::UcharFilterSpecialCode(s1.get(), out, 0x815B);
        EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x82, 0xA9, 0, 0xEE}));
        // In place, the converters end the string after ka and leave the rest as it was.
        for (int f = 0; f < 3; ++f) {
            CBuf s(all);
            if (f == 0)
                CDataCommon::GetStrCompCode(s.get(), s.get());
            else if (f == 1)
                CDataCommon::ConvertKata2Hira(s.get(), s.get());
            else
                CDataCommon::UcharFilterSpecialCode(s.get(), s.get(), 0x815B);
            Bytes want = all;
            if (f == 0)
                want[0] = 0x11, want[1] = 0;
            else
                want[2] = 0;
            EXPECT_EQ(s.all(), want) << f;
        }
        // Reversed: one character, nothing moves.
        CBuf s2(all);
        CDataCommon::DByteFullStrRev(s2.get());
        EXPECT_EQ(s2.all(), all);
    }
    // Two characters before an odd end change places; the end stays where it is.
    CBuf s(Bytes{0x82, 0xA9, 0x82, 0xA0, 'a', 0});
    CDataCommon::DByteFullStrRev(s.get());
    EXPECT_EQ(s.all(), (Bytes{0x82, 0xA0, 0x82, 0xA9, 'a', 0}));
}

// ---- Pinyin with tone digits ----

TEST(DataCommonPinyin, Editing) {
    struct {
        const char* in;
        const char* noDigits;
        int length;
        const char* alpha;
    } const cases[] = {
        {"zhong1guo2", "zhongguo", 8, "zhong1guo2"},
        {"a5b9", "ab", 4, "a5b9"},
        {"ma0", "ma", 2, "ma0"},
        {"o'clock-time", "o'clock-time", 12, "oclocktime"},
        {" a!b.c/d'-", " a!b.c/d'-", 10, "abcd"},
        {"", "", 0, ""},
    };
    for (const auto& c : cases) {
        CBuf s1(Z(c.in)), s2(Z(c.in));
        CDataCommon::RemovePinyin(s1.get());
        EXPECT_EQ(S(s1.get()), c.noDigits);
        EXPECT_EQ(CDataCommon::PinyinStrLength(s2.get()), c.length) << c.in;
        EXPECT_EQ(CDataCommon::IdsRemoveNonAlpha(s2.get()), s2.get());
        EXPECT_EQ(S(s2.get()), c.alpha);
    }
}

TEST(DataCommonPinyin, Compare) {
    struct {
        const char *a, *b;
        int result;
    } const cases[] = {
        {"ma1", "ma2", -1}, {"ma0", "ma2", 0},      {"ma2", "ma0", 1},       {"ma1", "ma1", 0},
        {"ma", "ma1", -1},  {"ma1", "ma", 1},       {"ma0", "ma", 0},        {"mb1", "ma2", 1},
        {"ma2", "mb1", -1}, {"ma1ma2", "mama", -1}, {"ma0ma0", "ma3ma4", 0}, {"", "", 0},
        {"a", "", 1},       {"", "a", -1},
    };
    for (const auto& c : cases) {
        CBuf a(Z(c.a)), b(Z(c.b));
        EXPECT_EQ(CDataCommon::PinyinStrCmp(a.get(), b.get()), c.result) << c.a << " " << c.b;
    }
    // Only the first 499 bytes of each string take part.
    const std::string head(498, 'a');
    CBuf a1(Z(head + "x")), b1(Z(head + "y"));
    EXPECT_EQ(CDataCommon::PinyinStrCmp(a1.get(), b1.get()), -1);
    CBuf a2(Z(head + "a" + "x")), b2(Z(head + "a" + "y1"));
    EXPECT_EQ(CDataCommon::PinyinStrCmp(a2.get(), b2.get()), 0);
}

} // namespace
