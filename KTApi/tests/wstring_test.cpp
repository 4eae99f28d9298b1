// CWString: copying, comparing, removal, folding, numbers and the web-address
// encoders. The encoders are checked against glibc iconv, which converts whole
// strings with its own tables, and the code conversions against iconv over
// the whole Basic Multilingual Plane.
#include "KTApi/WString.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using std::u16string;

constexpr DWORD kLess = 0xFFFFFFFFu;
constexpr WCHAR kGuard = 0xAAAA;

// Runs f on a copy of text in a buffer of room + 1 units with a guard unit
// after it, checks the guard, and returns the result string.
template <class F> u16string InPlace(const u16string& text, F f) {
    std::vector<WCHAR> buf(text.begin(), text.end());
    buf.push_back(0);
    buf.push_back(kGuard);
    f(buf.data());
    EXPECT_EQ(buf.back(), kGuard) << "wrote past the string";
    return u16string(buf.data());
}

// Calls an encoder with room n and checks that nothing lands beyond dst[n].
u16string Encode(void (*encoder)(const WCHAR*, WCHAR*, DWORD), const u16string& src, DWORD n) {
    std::vector<WCHAR> dst(n + 2, kGuard);
    encoder(src.c_str(), dst.data(), n);
    EXPECT_EQ(dst[n + 1], kGuard) << "wrote past the room";
    return u16string(dst.data());
}

// glibc iconv from UTF-16LE; Convert returns false when iconv cannot convert.
struct TIconv {
    iconv_t cd;
    explicit TIconv(const char* to) : cd(iconv_open(to, "UTF-16LE")) {}
    ~TIconv() {
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }
    bool Convert(const u16string& s, std::string& out) {
        std::string in(reinterpret_cast<const char*>(s.data()), s.size() * 2);
        char buf[256];
        char* ip = in.data();
        size_t il = in.size();
        char* op = buf;
        size_t ol = sizeof(buf);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
            return false;
        out.assign(buf, op);
        return true;
    }
    // The code of one character in the UNI2SJIS form, 0 when iconv has none
    // or uses more than two bytes.
    WORD Code(WCHAR u) {
        std::string b;
        if (!Convert(u16string(1, u), b) || b.empty() || b.size() > 2)
            return 0;
        const WORD hi = static_cast<unsigned char>(b[0]);
        return static_cast<WORD>(hi << 8 | (b.size() == 2 ? static_cast<unsigned char>(b[1]) : 0));
    }
};

// Bytes to the web-address form: ASCII characters as they are, the bytes of
// every other character as %XX. In Shift_JIS a lead byte (0x81-0x9F,
// 0xE0-0xFC) takes the next byte with it, which may lie in the ASCII range.
u16string PercentEncode(const std::string& bytes, bool shiftJis) {
    static const char* hex = "0123456789ABCDEF";
    u16string out;
    bool trail = false;
    for (unsigned char b : bytes) {
        if (b < 0x80 && !trail) {
            out += static_cast<WCHAR>(b);
            continue;
        }
        out += u'%';
        out += static_cast<WCHAR>(hex[b >> 4]);
        out += static_cast<WCHAR>(hex[b & 15]);
        trail = !trail && shiftJis && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
    }
    return out;
}

// ---- Copy, compare and search ----

TEST(WString, CopyAppendAndLength) {
    WCHAR buf[16];
    EXPECT_EQ(CWString::WStrLen(u""), 0u);
    EXPECT_EQ(CWString::WStrLen(u"東京x"), 3u);
    EXPECT_EQ(CWString::WStrCpy(buf, u"ab"), buf);
    EXPECT_EQ(CWString::WStrCpyEx(buf, u"abc"), buf + 3);
    EXPECT_EQ(u16string(CWString::WStrCat(buf, u"de")), u"abcde");
    EXPECT_EQ(u16string(CWString::WStrNCat(buf, u"fgh", 2)), u"abcdefg");
    EXPECT_EQ(u16string(CWString::WStrNCat(buf, u"z", 5)), u"abcdefgz");
}

TEST(WString, NCpyStopsAtSourceEndAndFillsThroughN) {
    struct Case {
        const char16_t* src;
        DWORD n;
        u16string expect; // dst[0..n]
    } cases[] = {
        {u"abcdef", 3, u16string(u"abc\0", 4)},
        {u"ab", 4, u16string(u"ab\0\0\0", 5)}, // shorter source: nothing read past its end
        {u"ab", 0, u16string(1, 0)},
    };
    for (const Case& c : cases) {
        // The source sits at the end of its own buffer, so a read past it is caught by the
        // sanitizer.
        std::vector<WCHAR> src(c.src, c.src + std::char_traits<char16_t>::length(c.src) + 1);
        std::vector<WCHAR> dst(c.n + 2, kGuard);
        EXPECT_EQ(CWString::WStrNCpy(dst.data(), src.data(), c.n), dst.data());
        EXPECT_EQ(u16string(dst.data(), c.n + 1), c.expect) << "n=" << c.n;
        EXPECT_EQ(dst[c.n + 1], kGuard);
    }
}

TEST(WString, CompareIsUnsignedAndPrefixIsSmaller) {
    struct Case {
        const char16_t *a, *b;
        DWORD n, cmp, ncmp;
    } cases[] = {
        {u"abc", u"abc", 9, 0, 0},
        {u"abc", u"abd", 2, kLess, 0},
        {u"ab", u"abc", 9, kLess, kLess},
        {u"abc", u"ab", 3, 1, 1},
        {u"", u"", 1, 0, 0},
        {u"\xFF21", u"a", 1, 1, 1},
        {u"a\xFFFF", u"a\x0001", 2, 1, 1},
        {u"x", u"y", 0, kLess, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWString::WStrCmp(c.a, c.b), c.cmp);
        EXPECT_EQ(CWString::WStrNCmp(c.a, c.b, c.n), c.ncmp);
    }
}

TEST(WString, SearchFunctions) {
    const WCHAR* s = u"abcab";
    EXPECT_EQ(CWString::WStrChr(s, u'b'), s + 1);
    EXPECT_EQ(CWString::WStrRChr(s, u'b'), s + 4);
    EXPECT_EQ(CWString::WStrChr(s, u'z'), nullptr);
    EXPECT_EQ(CWString::WStrChr(s, 0), nullptr);
    EXPECT_EQ(CWString::WStrRChr(s, 0), nullptr);
    EXPECT_EQ(CWString::WStrStr(s, u"ca"), s + 2);
    EXPECT_EQ(CWString::WStrStr(s, u""), s);
    EXPECT_EQ(CWString::WStrStr(s, u"abcabc"), nullptr);
    EXPECT_EQ(CWString::WStrStr(u"", u"a"), nullptr);
    EXPECT_EQ(CWString::WStrSpn(u"abax", u"ab"), 3u);
    EXPECT_EQ(CWString::WStrSpn(u"xab", u"ab"), 0u);
}

TEST(WString, ReverseWidenAndNarrow) {
    EXPECT_EQ(InPlace(u"abc", [](WCHAR* s) { EXPECT_EQ(CWString::WStrRev(s), s); }), u"cba");
    EXPECT_EQ(InPlace(u"abcd", [](WCHAR* s) { CWString::WStrRev(s); }), u"dcba");
    WCHAR buf[8];
    CWString::WStrRevEx(buf, u"xyz");
    EXPECT_EQ(u16string(buf), u"zyx");
    const unsigned char narrow[] = {'a', 0xE9, 0xFF, 0};
    CWString::UCHARToWCHAR(buf, narrow);
    EXPECT_EQ(u16string(buf), u"a\u00E9\u00FF");
    char name[8];
    EXPECT_EQ(CWString::WFileNameToCFileName(u"a.b\u0143", name), 4);
    EXPECT_STREQ(name, "a.b\x43");
}

// ---- Removal and trimming ----

TEST(WString, RemoveCodes) {
    const WCHAR* list = u"x-";
    EXPECT_EQ(CWString::IsRemoveCode(u'-', list), 1);
    EXPECT_EQ(CWString::IsRemoveCode(u'a', list), 0);
    EXPECT_EQ(CWString::IsRemoveCode(0, list), 0);
    struct Case {
        const char16_t *text, *any, *head, *tail;
    } cases[] = {
        {u"x-ax-bx", u"ab", u"ax-bx", u"x-ax-b"},
        {u"x", u"", u"", u"x"}, // the tail never loses the first unit
        {u"xx", u"", u"", u"x"},
        {u"ab", u"ab", u"ab", u"ab"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InPlace(c.text, [&](WCHAR* s) { CWString::RemoveAnyCode(s, list); }), c.any);
        EXPECT_EQ(InPlace(c.text, [&](WCHAR* s) { CWString::RemoveAnyCodeInHead(s, list); }),
                  c.head);
        EXPECT_EQ(InPlace(c.text, [&](WCHAR* s) { CWString::RemoveAnyCodeInTail(s, list); }),
                  c.tail);
    }
}

TEST(WString, DeleteAnyCodeKeepsAtMostN) {
    struct Case {
        const char* text;
        WORD n;
        const char* expect;
    } cases[] = {
        {"ab\r\ncd", 250, "abcd"}, {"ab\r\ncd", 3, "abc"}, {"\r\n", 5, ""}, {"abc", 0, ""}};
    for (const Case& c : cases) {
        u16string wide(c.text, c.text + std::strlen(c.text));
        std::vector<WCHAR> wdst(c.n + 2, kGuard);
        CWString::DeleteAnyCodeW(wide.c_str(), wdst.data(), u"\r\n", c.n);
        EXPECT_EQ(u16string(wdst.data()), u16string(c.expect, c.expect + std::strlen(c.expect)));
        EXPECT_EQ(wdst[c.n + 1], kGuard);
        std::vector<char> adst(c.n + 2, 'G');
        CWString::DeleteAnyCodeA(c.text, adst.data(), "\r\n", c.n);
        EXPECT_STREQ(adst.data(), c.expect);
        EXPECT_EQ(adst[c.n + 1], 'G');
    }
}

TEST(WString, TrimCutsTabSpaceAndIdeographicSpace) {
    struct Case {
        const char16_t *text, *expect;
    } cases[] = {
        {u"\t\u3000ab ", u"ab"},
        {u"a b", u"a b"},
        {u" \t\u3000 ", u""},
        {u"", u""},
        {u"\u3000x\u3000y\t", u"x\u3000y"},
    };
    for (const Case& c : cases) {
        WCHAR dst[16];
        EXPECT_EQ(u16string(CWString::WStrTrim(dst, c.text)), c.expect);
        EXPECT_EQ(InPlace(c.text, [](WCHAR* s) { CWString::WStrTrim(s, s); }), c.expect);
    }
}

TEST(WString, DelMidCountsNesting) {
    const u16string deep = u16string(200, u'(') + u"x" + u16string(200, u')') + u"y";
    struct Case {
        u16string text, expect;
    } cases[] = {
        {u"a(b(x)d)e", u"ae"},        {u"a)b(x)", u"a)b(x)"}, // the early close leaves the later
                                                              // pair unmatched
        {u"(a)(b)c", u"c"},           {u"a(b", u"a(b"},       {u"x(a)y)z(b)", u"xy)z(b)"},
        {u"a))(b)(c)", u"a))(b)(c)"}, {deep, u"y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InPlace(c.text, [](WCHAR* s) { CWString::WStrDelMid(s, u'(', u')'); }), c.expect)
            << std::string(c.text.begin(), c.text.end());

    // Pairs apply in list order: the bracket left open by the first pass stays.
    const tagPairCode pairs[] = {{u'(', u')'}, {u'[', u']'}, {0xFFFF, 0xFFFF}};
    EXPECT_EQ(InPlace(u"a(1)b[2]c", [&](WCHAR* s) { CWString::WStrDelBetween(s, pairs); }), u"abc");
    EXPECT_EQ(InPlace(u"[a(b]c)d", [&](WCHAR* s) { CWString::WStrDelBetween(s, pairs); }), u"[ad");
}

// ---- Case and width folding ----

TEST(WString, LettersAndLowerCase) {
    struct Case {
        WCHAR u;
        int alpha;
        WCHAR lower;
    } cases[] = {{u'A', 1, u'a'}, {u'z', 1, u'z'},     {0xFF21, 1, u'a'},   {0xFF5A, 1, u'z'},
                 {u'@', 0, u'@'}, {0xFF20, 0, 0xFF20}, {0xFF3B, 0, 0xFF3B}, {0x00C0, 0, 0x00C0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CWString::IsUC_Alpha(c.u), c.alpha) << unsigned(c.u);
        EXPECT_EQ(CWString::UC_ToLower(c.u), c.lower) << unsigned(c.u);
    }
}

TEST(WString, FoldingCompare) {
    struct Case {
        const char16_t *a, *b;
        DWORD n, icmp, incmp, incmpEx;
    } cases[] = {
        {u"\xFF21\xFF22\xFF01", u"ab!", 9, 0, 0, 1},
        {u"\u3000\xFF10\xFF5E", u" 0~", 9, 0, 0, 1},
        {u"ABC", u"abd", 2, kLess, 0, 0},
        {u"\xFF21", u"\xFF41", 9, 0, 0, 0},
        {u"ab", u"abc", 9, kLess, kLess, kLess},
        {u"b", u"A", 9, 1, 1, 1},
        {u"\xFF3B", u"[", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWString::UC_WStrICmp(c.a, c.b), c.icmp);
        EXPECT_EQ(CWString::UC_WStrINCmp(c.a, c.b, c.n), c.incmp);
        EXPECT_EQ(CWString::UC_WStrINCmpEx(c.a, c.b, c.n), c.incmpEx);
    }
    EXPECT_EQ(InPlace(u"a b~!\u3042", [](WCHAR* s) { CWString::Alpha2FullString(s); }),
              u"\xFF41 \xFF42\xFF5E\xFF01\u3042");
}

TEST(WString, HalfWidthVoicedKana) {
    struct Case {
        u16string text;
        WCHAR result;
        int advance;
    } cases[] = {
        {u"\xFF8D\xFF9E", 0x30D9, 2}, {u"\xFF8A\xFF9F", 0x30D1, 2},
        {u"\xFF73\xFF9E", 0x30F4, 2}, {u"\xFF84\xFF9E", 0x30C9, 2},
        {u"\xFF82\xFF9E", 0x30C5, 2}, {u"\xFF8E\xFF9F", 0x30DD, 2},
        {u"\xFF71\xFF9E", 0xFFFF, 0}, {u"\xFF76\xFF9F", 0xFFFF, 0},
        {u"\xFF8D", 0xFFFF, 0},       {u"", 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        const WCHAR* p = c.text.c_str();
        EXPECT_EQ(CWString::UC_Kata_half_Accent_Rep(&p), c.result);
        EXPECT_EQ(p, c.text.c_str() + c.advance);
    }
    WCHAR buf[] = u"\xFF76\xFF9Ex";
    WCHAR* q = buf;
    EXPECT_EQ(CWString::UC_Kata_half_Accent_Rep(&q), 0x30AC);
    EXPECT_EQ(*q, u'x');
}

// ---- Numbers ----

TEST(WString, Numbers) {
    struct Case {
        const char16_t* text;
        int value;
    } cases[] = {
        {u"0x1F", 31}, {u"0X1f", 31}, {u"", -1},     {u"-1", 451}, {u"123", 123},
        {u"0x", 0},    {u"1a", 107},  {u"0xg", 103}, {u"007", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWString::WStrToInt(c.text), c.value);
    EXPECT_EQ(CWString::WStrToInt(u"4294967297"), 1); // wraps, no overflow trap

    struct HexCase {
        const char* text;
        int value;
    } hexCases[] = {{"", 0}, {"1F", 31}, {"ff", 255}, {"g", 103}, {"\xFF", 255}};
    for (const HexCase& c : hexCases)
        EXPECT_EQ(CWString::HexStrToInt(c.text), c.value);

    const BYTE digits[] = {0, 9, 10, 15, 16, 255};
    const WCHAR chars[] = {u'0', u'9', u'A', u'F', 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CWString::WORD2WCHAR(digits[i]), chars[i]);
}

// ---- Web-address encoders ----

TEST(WString, UrlEncodersMatchIconv) {
    struct Case {
        void (*encoder)(const WCHAR*, WCHAR*, DWORD);
        const char* charset;
        u16string text;
    } cases[] = {
        {CWString::Unicode2UTF8URL, "UTF-8", u"東京 タワー&x"},
        {CWString::Unicode2SJISURL, "CP932", u"東京 タワー&x"},
        {CWString::Unicode2EUCURL, "EUC-JP", u"東京 タワー&x"},
        {CWString::Unicode2UTF8URL, "UTF-8", u"ｶﾞｲﾄﾞ 供京①é\U0001F600"},
        {CWString::Unicode2SJISURL, "CP932", u"ｶﾞｲﾄﾞ 供京①"},
        {CWString::Unicode2EUCURL, "EUC-JP-MS", u"ｶﾞｲﾄﾞ 供京①"},
    };
    for (const Case& c : cases) {
        TIconv cv(c.charset);
        std::string bytes;
        ASSERT_TRUE(cv.Convert(c.text, bytes)) << c.charset;
        const bool shiftJis = c.encoder == CWString::Unicode2SJISURL;
        EXPECT_EQ(Encode(c.encoder, c.text, 200), PercentEncode(bytes, shiftJis)) << c.charset;
    }
    // The worked value, written out.
    EXPECT_EQ(Encode(CWString::Unicode2SJISURL, u"東京 タワー&x", 200),
              u"%93%8C%8B%9E %83%5E%83%8F%81%5B&x");
    EXPECT_EQ(Encode(CWString::Unicode2EUCURL, u"東京 タワー&x", 200),
              u"%C5%EC%B5%FE %A5%BF%A5%EF%A1%BC&x");
}

TEST(WString, UrlEncodersStopBeforeWhatDoesNotFit) {
    auto* utf8 = CWString::Unicode2UTF8URL;
    auto* sjis = CWString::Unicode2SJISURL;
    auto* euc = CWString::Unicode2EUCURL;
    struct Case {
        void (*encoder)(const WCHAR*, WCHAR*, DWORD);
        u16string text;
        DWORD room;
        u16string expect;
    } cases[] = {
        {utf8, u"\u3042", 9, u"%E3%81%82"},
        {utf8, u"\u3042", 8, u""},
        {utf8, u"a\u00E9", 7, u"a%C3%A9"},
        {utf8, u"a\u00E9", 6, u"a"},
        {utf8, u"\u00E9a", 5, u""}, // stops, does not skip ahead to what would fit
        {utf8, u"ab", 1, u"a"},
        {utf8, u"ab", 0, u""},
        {utf8, u"\U0001F600", 12, u"%F0%9F%98%80"}, // a surrogate pair is one 4-byte character
        {utf8, u"\U0001F600", 11, u""},
        {utf8,
         u"a\xD800"
         u"b\xDC00"
         u"c",
         9, u"abc"}, // unpaired surrogates are dropped
        {utf8, u"\xDBFF", 9, u""},
        {sjis, u"a\xFF71", 4, u"a%B1"}, // half-width katakana: one byte, never %00
        {sjis, u"a\xFF71", 3, u"a"},
        {sjis, u"\u4EAC", 5, u""},
        {sjis, u"\u00A5\u203E\u2212", 20, u"%5C%7E%81%7C"},
        {sjis, u"a\u00E9\uE000\U0001F600\u301Cb", 20, u"ab"}, // no code page 932 form: dropped
        {euc, u"\xFF71", 6, u"%8E%B1"},
        {euc, u"\xFF71", 5, u""},
        {euc, u"\u00A5\u0080\u00E9x", 20, u"%5Cx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.encoder, c.text, c.room), c.expect)
            << "room " << c.room << " first unit " << std::hex << unsigned(c.text[0]);
}

TEST(WString, CodeConversionGoldens) {
    struct Case {
        WCHAR u;
        WORD sjis, euc;
    } cases[] = {
        {0x4EAC, 0x8B9E, 0xB5FE}, // last cell of an odd row: trail 0x9E
        {0x4F9B, 0x8B9F, 0xB6A1}, // first cell of the even row: trail 0x9F
        {0x3000, 0x8140, 0xA1A1},
        {0x9ED1, 0xFC4B, 0xFCEE},
        {0x9AD9, 0xFBFC, 0xFCE2}, // IBM extension; EUC-JP takes its NEC-selected copy
        {0x2170, 0xFA40, 0xFCF1},
        {0x2235, 0x81E6, 0xA2E8},
        {0x2460, 0x8740, 0xADA1},
        {0x2212, 0x817C, 0xA1DD},
        {0xFF71, 0xB100, 0x8EB1},
        {0x00A5, 0x5C00, 0x5C00},
        {0x0080, 0x8000, 0},
        {u'A', 0x4100, 0x4100},
        {0, 0, 0},
        {0x301C, 0, 0},
        {0xE000, 0, 0},
        {0xD800, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWString::UNI2SJIS(c.u), c.sjis) << std::hex << unsigned(c.u);
        EXPECT_EQ(CWString::UNI2EUC(c.u), c.euc) << std::hex << unsigned(c.u);
    }
}

// Every character of the plane against iconv. Code page 932 in glibc also
// maps a few characters one way only (U+301C to the code of U+FF5E, the
// private-use area to the user-defined rows); browsers send no code for
// those, so a code counts only when iconv decodes it back to the character.
TEST(WString, CodeConversionsAgreeWithIconvOverThePlane) {
    TIconv toSjis("CP932");
    TIconv toEuc("EUC-JP-MS");
    iconv_t fromSjis = iconv_open("UTF-16LE", "CP932");
    ASSERT_NE(fromSjis, reinterpret_cast<iconv_t>(-1));
    auto decodes = [&](WORD code, WCHAR u) {
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        char* ip = in;
        size_t il = (code & 0xFF) ? 2 : 1;
        WCHAR out[2] = {};
        char* op = reinterpret_cast<char*>(out);
        size_t ol = sizeof(out);
        iconv(fromSjis, nullptr, nullptr, nullptr, nullptr);
        return iconv(fromSjis, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == 2 &&
               out[0] == u;
    };
    int sjisChecked = 0;
    int eucChecked = 0;
    for (unsigned u = 0x81; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const WCHAR w = static_cast<WCHAR>(u);
        WORD expectSjis = toSjis.Code(w);
        if (expectSjis != 0 && !decodes(expectSjis, w) && u != 0x2212 && u != 0x00A5 && u != 0x203E)
            expectSjis = 0;
        if (u >= 0xE000 && u <= 0xF8FF)
            expectSjis = 0;
        EXPECT_EQ(CWString::UNI2SJIS(w), expectSjis) << std::hex << u;
        sjisChecked += expectSjis != 0;

        // Characters of the 94 JIS rows: the two-byte EUC-JP code (iconv gives
        // the IBM extensions three-byte codes, checked by the goldens instead).
        const WORD sjis = CWString::UNI2SJIS(w);
        const WORD expectEuc = toEuc.Code(w);
        if ((sjis & 0xFF) != 0 && sjis < 0xF040 && expectEuc >= 0xA1A1) {
            EXPECT_EQ(CWString::UNI2EUC(w), expectEuc) << std::hex << u;
            ++eucChecked;
        }
    }
    iconv_close(fromSjis);
    EXPECT_GT(sjisChecked, 7000); // the oracle did run over the code page
    EXPECT_GT(eucChecked, 6500);
}

} // namespace
