// CUCFontDisplay over Unicode font files written by tools/ucfont and by hand:
// glyphs of every size (raw, compressed with one and two value bytes) served
// pixel-exact by face with the face fallbacks, the file fallbacks of special
// characters and plane 1, the geta-mark fallback, the style codes, the
// per-character tables with their bounds, and the Shift_JIS conversions
// (golden values and the C library's code page 932).
#include "UCFontTestSupport.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>

using namespace ucfont;

namespace {

tools::TUcFontSource Source(std::vector<tools::TUcCode> codes, int sorted = 0) {
    tools::TUcFontSource src;
    src.sortedTable = sorted;
    src.codes = std::move(codes);
    return src;
}

/// The expected stored rows of a served pattern glyph.
Bytes Expected(WORD code, int face, int s) {
    const tools::TUcGlyph g = PatternGlyph(code, face, s);
    Bytes rows = g.rows;
    if (s >= 4) // large sizes hand out rows of (width + 7) / 8 bytes
        for (int r = 0; r < kPixelSize[s]; ++r)
            for (int b = (g.width + 7) / 8; b < kRowPitch[s]; ++b)
                rows[std::size_t(r) * kRowPitch[s] + b] = 0;
    return rows;
}

} // namespace

TEST(UCFontStyle, StyleAndControlCodes) {
    CUCFontDisplay uc(nullptr);
    struct Case {
        WORD code;
        DWORD before, after;
        int result;
    } cases[] = {
        {0xE006, 0x8000, 0x8400, 1},      // style code 4, bit 15 kept
        {0xE04E, 0x3B1FF, 0x100020FF, 1}, // bits 8, 12, 15, 16, 17 cleared, bit 28 set
        {0xE000, 0x7F05, 0x0205, 1},
        {0xE002, 0, 0x100, 1},
        {0xE004, 0, 0x300, 1},
        {0xE008, 0, 0x500, 1},
        {0xE00A, 0, 0x600, 1},
        {0xE00C, 0, 0x700, 1},
        {0xE00E, 0, 0x800, 1},
        {0xE010, 0, 0x900, 1},
        {0xE014, 0, 0xB00, 1},
        {0xE016, 0, 0xC00, 1},
        {0xE018, 0, 0xD00, 1},
        {0xE01A, 0, 0x1000, 1},
        {0xE01C, 0, 0x1100, 1},
        {0xE040, 0, 0xE00, 1},
        {0xE001, 0x8C00, 0x8000, 1}, // an end code clears bits 8-14 only
        {0xE044, 0x0500, 0, 1},      // other even codes leave style code 0
        {0xE012, 0, 0x8000, 1},
        {0xE042, 0, 0x8000, 1},
        {0xE013, 0x8100, 0x100, 1},
        {0xE043, 0x8000, 0, 1},
        {0xE01E, 0, 0x20000, 1},
        {0xE01F, 0x20000, 0, 1},
        {0xE049, 0x80000001, 1, 1},
        {0xE0FE, 0, 0x10000, 1},
        {0xE0FF, 0x10000, 0, 1},
        {0xE050, 0x1234, 0x1234, 1},
        {0xE0FD, 0x1234, 0x1234, 1},
        {0xE100, 0x1234, 0x1234, 0},
        {0xDFFF, 0x1234, 0x1234, 0},
        {0xFF00, 0x1234, 0x1234, 0},
    };
    for (const Case& c : cases) {
        DWORD s = c.before;
        EXPECT_EQ(uc.UCProcessFontStyle(c.code, &s), c.result) << std::hex << c.code;
        EXPECT_EQ(s, c.after) << std::hex << c.code;
    }
}

TEST(UCFontStyle, FaceIndexAndFallbacks) {
    CUCFontDisplay uc(nullptr);
    auto mask = [](std::initializer_list<int> bits) {
        DWORD m = 0;
        for (int b : bits)
            m |= 1u << b;
        return m;
    };
    struct Case {
        DWORD styleCode;
        DWORD mask;
        int face;
    } cases[] = {
        {1, mask({31, 28}), 1},      // face bit 28 present: one face before it
        {0, mask({31, 28}), 0},      // bit 31
        {8, mask({31, 28}), 1},      // bit 18 falls back to 28
        {8, mask({31, 30}), 0},      // 18 -> 28 -> 31
        {6, mask({31, 23}), 1},      // bit 20 falls back to 23
        {11, mask({31, 29, 27}), 2}, // bit 25 falls back to 27, after 31 and 29
        {12, mask({31, 27}), 1},     // bit 26 too
        {16, mask({31, 15}), 1},     // bit 15 itself
        {17, mask({31, 30, 14}), 2}, // bit 14 itself, last face
        {0, mask({30, 28}), 0},      // bit 31 missing: no fallback, face index 0
        {2, mask({30}), 0},          // bit 30 present, first face
        {40, mask({31, 30}), 0},     // an unknown style code asks for bit 31
    };
    for (const Case& c : cases)
        EXPECT_EQ(uc.UCGetFontStyleAddrIdx(c.styleCode << 8, c.mask), c.face)
            << "style code " << c.styleCode;
    EXPECT_EQ(uc.UCGetNextFontType(31), -1);
    for (int bit : {23, 14, 15, 16, 19, 21, 22, 24, 27, 28, 29, 30})
        EXPECT_EQ(uc.UCGetNextFontType(bit), 31) << bit;
}

/// Every size of every face of every code comes back as stored; compressed sizes
/// with one and with two value bytes, 24 px raw and compressed.
TEST(UCFontGlyphs, EverySizeAndFaceRoundTrips) {
    for (int variant = 0; variant < 3; ++variant) {
        tools::TUcFontSource src =
            Source({PatternCode(0x41, {31}), PatternCode(0x3013, {31, 28}),
                    PatternCode(0x3042, {31, 30, 28, 23, 20}), PatternCode(0x4E9C, {31, 14})});
        src.raw24 = variant == 1;
        src.valueWidth = variant == 2 ? 2 : 1;
        CUCFontUnit unit(tools::BuildUCFont(src));
        struct Ask {
            WORD code;
            DWORD styleCode;
            int face; // face bit expected
        } asks[] = {{0x41, 0, 31},    {0x41, 1, 31},    {0x3013, 1, 28}, {0x3042, 2, 30},
                    {0x3042, 3, 23},  {0x3042, 6, 20},  {0x3042, 8, 28}, {0x3042, 4, 31},
                    {0x4E9C, 17, 14}, {0x4E9C, 16, 31}, {0x3042, 5, 31}};
        for (const Ask& a : asks)
            for (int s = 0; s < kSizeCount; ++s) {
                const DWORD style = 0x80000000u | a.styleCode << 8 | DWORD(s);
                const TKTFontUnitInfo* g = unit.uc->UCGetFontData(0, a.code, style);
                ASSERT_NE(g, nullptr) << variant << " " << a.code << " size " << s;
                const int width = PatternGlyph(a.code, a.face, s).width;
                EXPECT_EQ(g->m_wWidth, width);
                EXPECT_EQ(g->m_wHeight, kPixelSize[s]);
                EXPECT_EQ(g->m_bBits, 1);
                EXPECT_EQ(g->m_bPaletteKind, 0);
                EXPECT_EQ(g->m_nAdvance, 0);
                EXPECT_EQ(g->m_wPitch, s < 4 ? kRowPitch[s] : (width + 7) / 8);
                EXPECT_EQ(StoredRows(g, s), Expected(a.code, a.face, s))
                    << "variant " << variant << " code " << std::hex << a.code << std::dec
                    << " style code " << a.styleCode << " size " << s;
                int w = 0, h = 0;
                EXPECT_EQ(unit.uc->UCGetFontInfo(0, a.code, &w, &h, style), 0);
                EXPECT_EQ(w, width);
                EXPECT_EQ(h, kPixelSize[s]);
            }
    }
}

TEST(UCFontGlyphs, ExtraUnderlineSetsTheLastRowToTheWidth) {
    CUCFontUnit unit(tools::BuildUCFont(Source({PatternCode(0x41, {31})})));
    for (int s : {1, 4}) {
        const TKTFontUnitInfo* g = unit.uc->UCGetFontData(0, 0x41, 0x80008000u | DWORD(s));
        ASSERT_NE(g, nullptr);
        const int last = kPixelSize[s] - 1, width = g->m_wWidth;
        Bytes expected = Expected(0x41, 31, s);
        const Bytes got = StoredRows(g, s);
        for (int x = 0; x < width; ++x)
            expected[std::size_t(last) * kRowPitch[s] + x / 8] |= BYTE(0x80 >> (x % 8));
        EXPECT_EQ(got, expected) << "size " << s;
    }
}

/// Codes missing from the file asked for fall back by plane key; 0x3013 of the
/// standard file stands in for codes no file has.
TEST(UCFontGlyphs, FileFallbacks) {
    const Bytes standard = tools::BuildUCFont(
        Source({PatternCode(0x41, {31}), PatternCode(0x3013, {31}), PatternCode(0x2460, {31})}));
    const Bytes special = tools::BuildUCFont(Source({PatternCode(0xF821, {31})}, 1));
    const Bytes plane1 = tools::BuildUCFont(Source({PatternCode(0x0B00, {31})}, 1));
    CUCFontUnit unit(standard, special, plane1);
    struct Case {
        const char* what;
        WORD code;
        DWORD style;
        WORD drawn; // pattern code expected
    } cases[] = {
        {"standard", 0x41, 0x80000001, 0x41},
        {"missing: geta mark", 0x42, 0x80000001, 0x3013},
        {"0xFFFF counts as 0x3013", 0xFFFF, 0x80000001, 0x3013},
        {"special file", 0xF821, 0x80010001, 0xF821},
        {"special, missing: geta mark, not the same code", 0x2460, 0x80010001, 0x3013},
        {"plane 1 file", 0x0B00, 0x80020001, 0x0B00},
        {"plane 1, missing: same code in the standard file", 0x2460, 0x80020001, 0x2460},
        {"plane 1 and special: special wins", 0xF821, 0x80030001, 0xF821},
        {"bit 18: the standard file", 0x41, 0x80040001, 0x41},
        {"bit 19 is not part of the key", 0x0B00, 0x800A0001, 0x0B00},
    };
    for (const Case& c : cases) {
        const TKTFontUnitInfo* g = unit.uc->UCGetFontData(0, c.code, c.style);
        ASSERT_NE(g, nullptr) << c.what;
        EXPECT_EQ(StoredRows(g, 1), Expected(c.drawn, 31, 1)) << c.what;
    }
    EXPECT_EQ(unit.uc->GetUCFontSysFileIdx(unit.uc->FileNoOf(1)), 1);
    EXPECT_EQ(unit.uc->GetUCFontSysFileIdx(0xFFFF), -1);
}

/// A code record whose style mask names no face still names its glyph: face index 0 is
/// drawn, in the direct table and in a sorted one. Only the mask 0xFFFFFF is "not found",
/// which the builder writes for a code without faces.
TEST(UCFontGlyphs, MaskWithoutFacesDrawsTheRecordsGlyph) {
    tools::TUcCode faceless;
    faceless.code = 0x44;
    Bytes standard =
        tools::BuildUCFont(Source({PatternCode(0x41, {31}), PatternCode(0x3013, {31}), faceless}));
    Bytes special = tools::BuildUCFont(Source({PatternCode(0xF821, {31})}, 1));
    auto table = [](const Bytes& f) {
        return std::size_t(f[kPairsOffset] | f[kPairsOffset + 1] << 8 | f[kPairsOffset + 2] << 16 |
                           DWORD(f[kPairsOffset + 3]) << 24);
    };
    const std::size_t direct = table(standard) + kDirectRecord * 0x41;
    const std::size_t sorted = table(special); // the file's one record
    ASSERT_EQ(standard[direct], 0x80);
    ASSERT_EQ(special[sorted + 2], 0x80);
    std::fill_n(standard.begin() + long(direct), 3, 0);
    std::fill_n(special.begin() + long(sorted) + 2, 3, 0);
    CUCFontUnit unit(standard, special);
    struct Case {
        WORD code;
        DWORD style;
        WORD drawn;
    } cases[] = {
        {0x41, 0x80000001, 0x41}, // face bit 31 asked
        {0x41, 0x80000101, 0x41}, // face bit 28 asked: falls back to 31, then face 0
        {0xF821, 0x80010001, 0xF821},
        {0x44, 0x80000001, 0x3013}, // no faces: written as absent, the geta mark
    };
    for (const Case& c : cases) {
        const TKTFontUnitInfo* g = unit.uc->UCGetFontData(0, c.code, c.style);
        ASSERT_NE(g, nullptr) << std::hex << c.code;
        EXPECT_EQ(StoredRows(g, 1), Expected(c.drawn, 31, 1)) << std::hex << c.code;
    }
}

TEST(UCFontGlyphs, AbsentFilesAndGlyphs) {
    // No plane 1 file: plane 1 codes come from the standard file.
    tools::TUcFontSource src = Source({PatternCode(0x41, {31}), PatternCode(0x3013, {31})});
    tools::TUcCode blank;
    blank.code = 0x43;
    blank.faces.push_back({}); // face 31 with no glyph of any size (width 0xFF)
    src.codes.push_back(blank);
    src.sizes[5] = false;
    CUCFontUnit unit(tools::BuildUCFont(src));
    EXPECT_EQ(unit.uc->GetUCFontFileNo(0x20000), 0);
    const TKTFontUnitInfo* g = unit.uc->UCGetFontData(0, 0x41, 0x80020002);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(StoredRows(g, 2), Expected(0x41, 31, 2));
    EXPECT_EQ(unit.uc->UCGetFontData(0, 0x43, 0x80000001), nullptr); // width above 128
    int w = 7, h = 0;
    unit.uc->UCGetFontInfo(0, 0x43, &w, &h, 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(unit.uc->UCGetFontData(0, 0x41, 0x80000005), nullptr); // 96 px not stored
    EXPECT_EQ(unit.uc->UCGetFontData(0, 0x41, 0x80000007), nullptr); // no such size index

    // No Unicode font file at all.
    CUCFontUnit none{Bytes{}};
    EXPECT_EQ(none.uc->UCGetFontData(0, 0x41, 1), nullptr);
    EXPECT_EQ(none.uc->Unicode2Shift_Jis(0x3042), 0xFFFF);
    WCHAR out[4] = {1, 1, 1, 1};
    EXPECT_EQ(none.uc->UnicodeGetReplaceCode(0x41, out), 0xFFFF);
    EXPECT_EQ(out[0], 0);
}

/// A compressed 24 px glyph written byte by byte: pack header with limits 8, 12
/// (bases 0, 120), a dictionary of three runs and a stream starting at a low nibble.
TEST(UCFontGlyphs, CompressedGoldenStream) {
    Bytes f(kHeaderBytes, 0);
    auto pair = [&](int p, const Bytes& table) {
        while (f.size() % 4)
            f.push_back(0);
        PutLe32(f, kPairsOffset + 8 * p, DWORD(f.size()));
        PutLe32(f, kPairsOffset + 8 * p + 4, DWORD(table.size()));
        f.insert(f.end(), table.begin(), table.end());
    };
    // Code 0x3013: mask bit 31, glyph index 0 (direct record 7 x 0x3013).
    Bytes codes(7 * (0x3013 + 1), 0xFF);
    const std::size_t at = 7 * 0x3013;
    codes[at] = 0x80;
    codes[at + 1] = codes[at + 2] = 0;
    std::memset(&codes[at + 3], 0, 4);
    pair(kPairCodeTable, codes);
    pair(3, {20, 0x00, 0x00, 0x01}); // width 20, stream at nibble 1
    // Words: 0 = {36, 0xFF}, 1 = {36, 0x00}, 9 = {0, 0x55} (count 0 writes nothing).
    // Stream (from nibble 1): word 9 as (8 << 4 | 1) - 120, then words 0 and 1.
    pair(4, {0xA8, 0x10, 0x10, 0, 0, 0, 0, 0});
    Bytes pack = {1,           2,  1, 1, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, /*limits*/ 8, 12,
                  /*bases*/ 0, 120};
    for (int w = 0; w < 10; ++w) {
        const bool full = w == 0, empty = w == 1;
        pack.push_back(w == 9 ? 0 : 36);
        pack.push_back(full ? 0xFF : empty ? 0x00 : BYTE(w));
    }
    pair(5, pack);
    f.resize((f.size() + 511) / 512 * 512, 0);
    CUCFontUnit unit(f);
    const TKTFontUnitInfo* g = unit.uc->UCGetFontData(0, 0x3013, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_wWidth, 20);
    EXPECT_EQ(g->m_wPitch, 3);
    Bytes expected(72, 0);
    std::fill(expected.begin(), expected.begin() + 36, 0xFF); // rows 0-11 ink, 12-23 blank
    EXPECT_EQ(Bytes(g->m_pBits, g->m_pBits + 72), expected);

    // A word number beyond the dictionary ends the glyph: no glyph rather than stray bytes.
    Bytes bad = f;
    std::size_t data = 0;
    for (int i = 3; i >= 0; --i)
        data = data << 8 | bad[kPairsOffset + 32 + i];
    bad[data] = 0xAF; // nibble 1 is 15: a five-nibble word far past 10 entries
    CUCFontUnit broken(bad);
    EXPECT_EQ(broken.uc->UCGetFontData(0, 0x3013, 2), nullptr);
}

TEST(UCFontTables, CharacterTypesAttributesCommonCodes) {
    tools::TUcFontSource src = Source({PatternCode(0x3013, {31})});
    src.codeTypeSize = 10; // longer than the callers' 8 bytes: cut at 8
    src.codeTypes[0x41] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    src.codeTypes[0x3013] = {0x30, 0x13};
    src.commonCodes[0x41] = 0x0141;
    src.commonCodes[0x3013] = 0x2222;
    src.extAttrSize = 24; // longer than the callers' 20 bytes: cut at 20
    Bytes rec(24);
    for (int i = 0; i < 24; ++i)
        rec[i] = BYTE(i + 1);
    src.extAttrs[0x30] = {9};
    src.extAttrs[0x41] = rec;
    src.extAttrs[0x7000] = {7};
    CUCFontUnit unit(tools::BuildUCFont(src));
    CUCFontDisplay& uc = *unit.uc;

    BYTE type[12];
    std::memset(type, 0xEE, sizeof type);
    EXPECT_EQ(uc.GetUCCodeType(0, 0x41, type), 0);
    EXPECT_EQ(Bytes(type, type + 12), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(uc.GetUCCodeType(0, 0xFFFF, type), 0); // counts as 0x3013
    EXPECT_EQ(type[0], 0x30);
    EXPECT_EQ(uc.GetUCCodeType(0, 0x3014, type), 0xFFFF); // past the table

    BYTE attr[24];
    std::memset(attr, 0xEE, sizeof attr);
    EXPECT_EQ(uc.GetUCExtAttr(0, 0x41, attr), 0);
    EXPECT_EQ(Bytes(attr, attr + 21),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0xEE}));
    EXPECT_EQ(uc.GetUCExtAttr(0, 0x7000, attr), 0);
    EXPECT_EQ(attr[0], 7);
    EXPECT_EQ(uc.GetUCExtAttr(0, 0x42, attr), 0xFFFF);
    Bytes zeros(20, 0);
    zeros.push_back(0xEE);
    EXPECT_EQ(Bytes(attr, attr + 21), zeros);

    EXPECT_EQ(uc.Unicode2CommonCode(0x41), 0x0141);
    EXPECT_EQ(uc.Unicode2CommonCode(0xFFFF), 0x2222);
    EXPECT_EQ(uc.Unicode2CommonCode(0x9000), 0xFFFF); // past the table
    const WCHAR in[] = {0x41, 0x3013, 0};
    WCHAR out[3] = {1, 1, 1};
    EXPECT_EQ(uc.Unicode2CommonCodeString(in, out), 0);
    EXPECT_EQ(out[0], 0x0141);
    EXPECT_EQ(out[1], 0x2222);
    EXPECT_EQ(out[2], 0);
}

TEST(UCFontTables, ReplacementStrings) {
    tools::TUcFontSource src = Source({PatternCode(0x3013, {31})});
    src.replaceFirst = 0xFF01;
    src.replaceDirect = {0x21, 0x22, 0x23};
    src.replace[0x00C0] = {0x41, 0x300};
    src.replace[0x2026] = {0x2E, 0x2E, 0x2E};
    src.replace[0x3300] = std::vector<std::uint16_t>(300, 0x30A2); // longer than the room
    CUCFontUnit unit(tools::BuildUCFont(src));
    WCHAR out[kReplaceUnits + 8];
    EXPECT_EQ(unit.uc->UnicodeGetReplaceCode(0xFF02, out), 1);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(unit.uc->UnicodeGetReplaceCode(0xFF04, out), 0xFFFF); // past the direct range
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(unit.uc->UnicodeGetReplaceCode(0x2026, out), 3);
    EXPECT_EQ(std::u16string(out), u"...");
    EXPECT_EQ(unit.uc->UnicodeGetReplaceCode(0x00C0, out), 2);
    std::fill(std::begin(out), std::end(out), WCHAR(0x7777));
    EXPECT_EQ(unit.uc->UnicodeGetReplaceCode(0x3300, out), int(kReplaceUnits - 1));
    EXPECT_EQ(out[kReplaceUnits - 1], 0);
    EXPECT_EQ(out[kReplaceUnits], 0x7777); // nothing past the caller's 256 units
}

TEST(UCFontShiftJis, StringConversionGoldenValues) {
    CUCFontUnit unit(tools::BuildUCFont(Source({PatternCode(0x3013, {31})})));
    const WCHAR in[] = {u'A', u'1', u' ', u'b', u'?', 0};
    WORD out[6];
    EXPECT_EQ(unit.uc->Unicode2Shift_JisString(in, out), 0);
    EXPECT_EQ(std::vector<WORD>(out, out + 6),
              (std::vector<WORD>{0x8260, 0x8250, 0x2000, 0x8282, 0x8148, 0}));
    const WCHAR star[] = {u'*', u'Z', u'z', u'0', 0};
    EXPECT_EQ(unit.uc->Unicode2Shift_JisString(star, out), 0);
    EXPECT_EQ(std::vector<WORD>(out, out + 5),
              (std::vector<WORD>{0x8196, 0x8279, 0x829A, 0x824F, 0}));

    WCHAR u[8];
    const BYTE kana[] = {0xB1, 0};
    EXPECT_EQ(unit.uc->Shift_Jis2UnicodeString(kana, u), 0);
    EXPECT_EQ(u[0], 0xFF71);
    EXPECT_EQ(u[1], 0);
    const BYTE lone[] = {0x82, 0};
    EXPECT_EQ(unit.uc->Shift_Jis2UnicodeString(lone, u), -1);
    EXPECT_EQ(u[0], 0xFFFF);
    EXPECT_EQ(u[1], 0);
    const BYTE mixed[] = {9, 'a', 0x7F, 0x80, 0xFF, 0x05, 0x82, 0x30, 0};
    EXPECT_EQ(unit.uc->Shift_Jis2UnicodeString(mixed, u), 0);
    EXPECT_EQ(std::u16string(u, u + 7),
              (std::u16string{9, u'a', 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x3013}));
    EXPECT_EQ(u[7], 0);
}

/// The tables the builder takes from code page 932, read back through the
/// font file and checked against the C library's converter and known codes.
TEST(UCFontShiftJis, TablesAgainstIconv) {
    tools::TUcFontSource src = Source({PatternCode(0x3013, {31})});
    src.sjis = tools::Cp932Pairs();
    src.ucToSjis = tools::Cp932Reverse(src.sjis);
    ASSERT_GT(src.sjis.size(), 7000u);
    ASSERT_LE(src.sjis.size(), kConvMaxRecords);
    CUCFontUnit unit(tools::BuildUCFont(src));
    CUCFontDisplay& uc = *unit.uc;
    // Known values, independent of the converter.
    struct Known {
        WORD sjis, uni;
    } known[] = {{0x82A0, 0x3042}, {0x889F, 0x4E9C}, {0x8140, 0x3000}, {0x8260, 0xFF21},
                 {0x8394, 0x30F4}, {0x81A6, 0x203B}, {0xEAA4, 0x7199}, {0x8740, 0x2460}};
    for (const Known& k : known) {
        EXPECT_EQ(uc.Shift_Jis2Unicode(k.sjis), k.uni) << std::hex << k.sjis;
        EXPECT_EQ(uc.Unicode2Shift_Jis(k.uni), k.sjis) << std::hex << k.uni;
    }
    EXPECT_EQ(uc.Shift_Jis2Unicode(0x85A0), 0xFFFF); // an unassigned code
    EXPECT_EQ(uc.Unicode2Shift_Jis(0x0041), 0xFFFF); // single-byte codes are not in the table

    // Every 97th pair against iconv, both directions (UTF-16 -> CP932 for the reverse).
    iconv_t to = iconv_open("CP932", "UTF-16LE");
    ASSERT_NE(to, iconv_t(-1));
    for (std::size_t i = 0; i < src.sjis.size(); i += 97) {
        const auto [sj, un] = src.sjis[i];
        EXPECT_EQ(uc.Shift_Jis2Unicode(sj), un) << std::hex << sj;
        char in[2] = {char(un & 0xFF), char(un >> 8)};
        char out[4];
        char* ip = in;
        char* op = out;
        std::size_t il = 2, ol = 4;
        iconv(to, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(iconv(to, &ip, &il, &op, &ol), std::size_t(-1));
        // Code points with two Shift_JIS codes (NEC and IBM rows) get the converter's choice.
        EXPECT_EQ(uc.Unicode2Shift_Jis(un), WORD(BYTE(out[0]) << 8 | BYTE(out[1])))
            << std::hex << un;
    }
    iconv_close(to);

    const BYTE text[] = {0x82, 0xA0, 'x', 0x88, 0x9F, 0xB1, 0x85, 0xA0, 0x82, 0x20, 0};
    WCHAR u[12];
    EXPECT_EQ(uc.Shift_Jis2UnicodeString(text, u), 0);
    EXPECT_EQ(std::u16string(u), (std::u16string{0x3042, u'x', 0x4E9C, 0xFF71, 0x3013, 0x3013}));
}
