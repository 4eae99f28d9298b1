// The bitmap font archive reader against packages written byte by byte here
// (not by the package builder, so that builder and reader do not share a
// reading of the layout): the decoders' worked examples, glyph indexes of
// the index types, faces and their fallbacks, the font set and entrance
// rules, the fallback codes, underline effects, the large-glyph memory and
// files that are absent or corrupt.
#include <gtest/gtest.h>

#include "KTCommon/FontArchive.h"

#include <cstring>
#include <vector>

using namespace ktfont;

namespace {

// ---- decoders: the worked examples ----

tagPackInfo PackWithLimits(DWORD l0, DWORD l1, DWORD l2, DWORD l3) {
    tagPackInfo p;
    p.m_dwLimit[0] = l0;
    p.m_dwLimit[1] = l1;
    p.m_dwLimit[2] = l2;
    p.m_dwLimit[3] = l3;
    return p;
}

TEST(FontArchiveDecoders, WordNumberOfOneNibble) {
    const BYTE stream[] = {0x7A};
    CNibbleSource in(stream, 1, false);
    EXPECT_EQ(GetWordNo(in, PackWithLimits(8, 12, 14, 15)), 7);
    EXPECT_EQ(in.Taken(), 1u);
}

TEST(FontArchiveDecoders, WordNumberClasses) {
    // L = 8, 12, 14, 15; B1..B4 chosen to number the classes contiguously.
    tagPackInfo p = PackWithLimits(8, 12, 14, 15);
    p.m_dwBase[1] = 8 * 16 - 8;
    p.m_dwBase[2] = 12 * 256 - (8 + 4 * 16);
    p.m_dwBase[3] = 14 * 4096 - (8 + 4 * 16 + 2 * 256);
    p.m_dwBase[4] = 15 * 65536 - (8 + 4 * 16 + 2 * 256 + 4096);
    struct {
        std::vector<BYTE> bytes;
        bool low;
        long word;
        std::size_t nibbles;
    } cases[] = {
        {{0x80}, false, 8, 2},                // first word of class 1
        {{0xBF}, false, 8 + 63, 2},           // last of class 1
        {{0xC0, 0x00}, false, 72, 3},         // first of class 2
        {{0xE0, 0x00}, false, 584, 4},        // first of class 3
        {{0xF0, 0x00, 0x10}, false, 4681, 5}, // class 4: F 00 01, the second word of it
        {{0x08, 0x00}, true, 8, 2},           // starting at a low nibble
        {{0xC0}, false, -1, 0},               // cut short
    };
    for (const auto& c : cases) {
        CNibbleSource in(c.bytes.data(), c.bytes.size(), c.low);
        const long w = GetWordNo(in, p);
        EXPECT_EQ(w, c.word);
        if (c.word >= 0) {
            EXPECT_EQ(in.Taken(), c.nibbles);
        }
    }
}

TEST(FontArchiveDecoders, RowDeltaWorkedExample) {
    BYTE rows[] = {0x0F, 0xF0, 0x0F, 0xF0};
    ApplyRowDelta(rows, 2, 2);
    EXPECT_EQ(std::vector<BYTE>(rows, rows + 4), (std::vector<BYTE>{0x0F, 0xF0, 0x00, 0x00}));
}

TEST(FontArchiveDecoders, PackedBytesWorkedExampleAndBounds) {
    const BYTE in[] = {0x83, 0xAA, 0x02, 0x01, 0x02};
    BYTE out[5] = {};
    EXPECT_EQ(DecodePackedBytes(in, sizeof in, out, 5), 5u);
    EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{0xAA, 0xAA, 0xAA, 0x01, 0x02}));
    // Long forms, and runs longer than the output stop at its end.
    const BYTE longer[] = {0x80, 0x11, 0x05, 0x00, 0x00, 0x02, 0x00, 0x21, 0x22};
    BYTE big[9] = {};
    EXPECT_EQ(DecodePackedBytes(longer, sizeof longer, big, 7), 7u);
    EXPECT_EQ(std::vector<BYTE>(big, big + 9),
              (std::vector<BYTE>{0x11, 0x11, 0x11, 0x11, 0x11, 0x21, 0x22, 0, 0}));
    const BYTE huge[] = {0x80, 0x33, 0xFF, 0xFF};
    EXPECT_EQ(DecodePackedBytes(huge, sizeof huge, big, 3), 3u);
    EXPECT_EQ(big[3], 0x11); // untouched past the output
    // A literal run claiming more than the input stops at the input's end.
    const BYTE cut[] = {0x7F, 0x44};
    EXPECT_EQ(DecodePackedBytes(cut, sizeof cut, big, 9), 1u);
}

TEST(FontArchiveDecoders, ByteRunsPairsWriteSecondByteFirst) {
    // Dictionary: {count 2, values 0x12 0x34}; every word is 0 (L0 = 1).
    const BYTE dict[] = {0x02, 0x12, 0x34};
    tagPackInfo p = PackWithLimits(1, 16, 16, 16);
    p.m_bCountWidth = 1;
    p.m_bValueWidth = 2;
    p.m_dwEntries = 1;
    const BYTE stream[] = {0x00};
    CNibbleSource in(stream, 1, false);
    BYTE out[6] = {};
    EXPECT_EQ(DecodeByteRuns(in, p, dict, sizeof dict, out, 5), 5u);
    EXPECT_EQ(std::vector<BYTE>(out, out + 6),
              (std::vector<BYTE>{0x34, 0x12, 0x34, 0x12, 0x34, 0x00}));
}

TEST(FontArchiveDecoders, RunsStopAtBadWordsAndInputEnd) {
    const BYTE dict[] = {0x00, 0x05, 0xAB}; // nibble entry: count 5, value 0xAB
    tagPackInfo p = PackWithLimits(2, 16, 16, 16);
    p.m_bCountWidth = 4;
    p.m_bValueWidth = 2;
    p.m_dwEntries = 1;
    const BYTE words[] = {0x01}; // word 0, then word 1 which the dictionary lacks
    CNibbleSource in(words, 1, false);
    BYTE out[16] = {};
    EXPECT_EQ(DecodeNibbleRuns(in, p, dict, sizeof dict, out, sizeof out), 5u);
    // Zero-count entries cannot loop forever: the input runs out.
    const BYTE zeroDict[] = {0x00, 0x00, 0x11};
    const BYTE zeros[64] = {};
    CNibbleSource in2(zeros, sizeof zeros, false);
    EXPECT_EQ(DecodeNibbleRuns(in2, p, zeroDict, sizeof zeroDict, out, sizeof out), 0u);
}

TEST(FontArchiveDecoders, PackHeaderLimitsAndRefusals) {
    BYTE b[PACK_HEADER_READ] = {};
    b[PK_LIMIT_WIDTH] = 1;
    b[PK_COUNT] = 5;
    b[PK_BASE_WIDTH] = 2;
    b[PK_COUNT_WIDTH] = 4;
    b[PK_VALUE_WIDTH] = 2;
    PutLE32(b + PK_ENTRIES, 7);
    const BYTE limits[] = {3, 5, 9, 12, 16};
    std::memcpy(b + 16, limits, 5);
    PutLE16(b + 21 + 2, 0x1234); // base entry 1
    tagPackInfo p;
    ASSERT_TRUE(ParsePackInfo(b, 1000, &p));
    EXPECT_EQ(p.m_dwLimit[3], 12u);
    EXPECT_EQ(p.m_dwBase[1], 0x1234u);
    EXPECT_EQ(p.m_dwDict, 1000u + 16 + 15);
    b[PK_COUNT] = 8;
    b[PK_BASE_WIDTH] = 4; // 16 + 8 x 5 = 56 still fits
    EXPECT_TRUE(ParsePackInfo(b, 0, &p));
    b[PK_LIMIT_WIDTH] = 2; // 16 + 8 x 6 does not
    EXPECT_FALSE(ParsePackInfo(b, 0, &p));
    b[PK_LIMIT_WIDTH] = 5;
    b[PK_COUNT] = 1;
    EXPECT_FALSE(ParsePackInfo(b, 0, &p));
    b[PK_LIMIT_WIDTH] = 1;
    b[PK_COUNT] = 0;
    EXPECT_FALSE(ParsePackInfo(b, 0, &p));
}

// ---- packages written byte by byte ----

/// A package writer for the tests: one font item at address 0.
struct TPackage {
    std::vector<BYTE> bytes = std::vector<BYTE>(0x8000, 0);
    static constexpr DWORD H = 0x40; // package head
    static constexpr DWORD SIZES = 0x100;
    TPackage(int indexType) {
        PutLE32(&bytes[PREFACE_HEAD_OFFSET], H);
        for (std::size_t off = 8; off < PACKAGE_HEAD_SIZE; off += 4)
            PutLE32(&bytes[H + off], ABSENT_OFFSET);
        bytes[H + PH_INDEX_TYPE] = BYTE(indexType);
        PutLE32(&bytes[H + PH_SIZE_TABLE], SIZES);
    }
    void Range(int r, WORD first, WORD last, WORD base, WORD flag) {
        PutLE16(&bytes[H + PH_RANGE_CODES + 4 * r], first);
        PutLE16(&bytes[H + PH_RANGE_CODES + 4 * r + 2], last);
        PutLE16(&bytes[H + PH_RANGE_BASES + 4 * r], base);
        PutLE16(&bytes[H + PH_RANGE_BASES + 4 * r + 2], flag);
    }
    BYTE* Size(int s) { return &bytes[H + SIZES + SizeRecordOffset(s)]; }
    /// A size with mode 0; every offset absent but the ones set later.
    void SizeRecord(int s, int cell, int mode, DWORD heads) {
        BYTE* r = Size(s);
        for (std::size_t off = 8; off < SIZE_RECORD_SIZE; off += 4)
            PutLE32(r + off, ABSENT_OFFSET);
        r[SR_CELL] = BYTE(cell);
        r[SR_MODE] = BYTE(mode);
        PutLE32(r + SR_HEAD_COUNT, heads);
    }
    void Field(int s, std::size_t field, DWORD offset) { PutLE32(Size(s) + field, offset); }
    void Head(DWORD table, DWORD n, int type, int height, int width, DWORD addr) {
        BYTE* h = &bytes[H + table + 8 * n];
        PutBE16(h, WORD(type << 12 | height));
        PutBE16(h + 2, WORD(width));
        PutBE32(h + 4, addr);
    }
};

/// A standard font file (ID 4096) of one raw 8x8 type-8 glyph per code of
/// 0x2000-0x20FF and code 97, faces by mode 0 with font types 1, 4 and 9.
TPackage PrimaryPackage() {
    TPackage p(0);
    p.Range(0, 0x2000, 0x20FF, 10, 1);
    p.Range(1, 97, 97, 300, 1);
    p.SizeRecord(1, 8, 0, 3 * 301);
    p.Field(1, SR_HEAD_INDEX, 0x1000);
    p.Field(1, SR_FONT_HEADS, 0x2000);
    p.Field(1, kTypeFields[8].base, 0x400);
    for (DWORD i = 0; i < 301; ++i) {
        BYTE* rec = &p.bytes[TPackage::H + 0x1000 + 12 * i];
        PutBE32(rec, 3 * i);
        rec[4] = 0x48; // types 1 and 4
        rec[5] = 0x40; // type 9
        for (int f = 0; f < 3; ++f)
            p.Head(0x2000, 3 * i + f, 8, 8, 8, 0);
    }
    // glyph data: 8 rows, a distinct first byte per face (head address 8 x face)
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 8; ++y)
            p.bytes[TPackage::H + 0x400 + 8 * f + y] = BYTE(y == 0 ? 0x10 * (f + 1) : 0x81);
    for (DWORD i = 0; i < 301; ++i)
        for (int f = 0; f < 3; ++f)
            PutBE32(&p.bytes[TPackage::H + 0x2000 + 8 * (3 * i + f) + 4], DWORD(8 * f));
    return p;
}

struct FontArchiveTest : ::testing::Test {
    CMemoryFontArchiveHost host;
    CFontArchive archive;
    WORD primary = 0;
    void SetUpPrimary(TPackage p) {
        primary = host.AddFile({std::move(p.bytes), 4096, 0, false, false});
        archive.ResetObject(&host);
    }
};

TEST_F(FontArchiveTest, IndexTypeZeroRanges) {
    SetUpPrimary(PrimaryPackage());
    EXPECT_EQ(archive.GetFontIndex(primary, 0x2005), 15);
    EXPECT_EQ(archive.GetFontIndex(primary, 0x2100), -1); // not in range 1; range 2 is 97 only
    EXPECT_EQ(archive.GetFontIndex(primary, 97), 300);
    const TFontPackageHead* head = archive.GetFontPackageHead(primary);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->m_dwSizeTable, TPackage::H + TPackage::SIZES);
    EXPECT_EQ(head->m_dwCodeAttrTable, ABSENT_OFFSET);
}

TEST_F(FontArchiveTest, RangeTwoTakesWhatRangeOneLacks) {
    TPackage p(0);
    p.Range(0, 0x2000, 0x20FF, 10, 1);
    p.Range(1, 0x2100, 0x21FF, 500, 1);
    p.Range(2, 0x3000, 0x3000, 900, 0); // not present
    SetUpPrimary(std::move(p));
    EXPECT_EQ(archive.GetFontIndex(primary, 0x2100), 500);
    EXPECT_EQ(archive.GetFontIndex(primary, 0x3000), -1);
}

TEST_F(FontArchiveTest, ModeZeroFaceSetAndFallback) {
    SetUpPrimary(PrimaryPackage());
    const tagOneSizeFontInfo* size = archive.GetOneSizeFontInfo(primary, 1);
    ASSERT_NE(size, nullptr);
    const tagOneSizeFontInfo s = *size;
    const long i = archive.GetFontIndex(primary, 0x2005);
    EXPECT_EQ(archive.GetFontHeadIndex(primary, s, i, 0x2005, 9), 3 * 15 + 2);
    EXPECT_EQ(archive.GetFontHeadIndex(primary, s, i, 0x2005, 4), 3 * 15 + 1);
    EXPECT_EQ(archive.GetFontHeadIndex(primary, s, i, 0x2005, 2), -1);
    EXPECT_EQ(archive.GetFontHeadIndex(primary, s, i, 0x2005, 1), 3 * 15 + 0);
    // Style code 2 asks for font type 2, which falls back to type 1 (first byte 0x10).
    TKTFontUnitInfo* g = archive.GetRomFontData(primary, 0x2005, 1 | 2 << 8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_pBits[0], 0x10);
    // Style code 3 asks for type 9 (0x30), style code 1 for type 4 (0x20).
    EXPECT_EQ(archive.GetRomFontData(primary, 0x2005, 1 | 3 << 8)->m_pBits[0], 0x30);
    EXPECT_EQ(archive.GetRomFontData(primary, 0x2005, 1 | 1 << 8)->m_pBits[0], 0x20);
}

TEST_F(FontArchiveTest, UnderlineStyleDependsOnTheFaceFound) {
    TPackage p = PrimaryPackage();
    // Give glyph 0x2006 a face of type 5 as well: types 1, 4, 5, 9.
    BYTE* rec = &p.bytes[TPackage::H + 0x1000 + 12 * 16];
    rec[4] = 0x4C;
    for (DWORD i = 17; i < 301; ++i)
        PutBE32(&p.bytes[TPackage::H + 0x1000 + 12 * i], 3 * i + 1);
    PutLE32(p.Size(1) + SR_HEAD_COUNT, 3 * 301 + 1);
    for (DWORD n = 0; n < 3 * 301 + 1; ++n)
        p.Head(0x2000, n, 8, 8, 6, 8 * (n % 3));
    SetUpPrimary(std::move(p));
    // Style 11 wants type 7 -> 5: glyph 0x2006 has it, so no underline is added.
    TKTFontUnitInfo* g = archive.GetRomFontData(primary, 0x2006, 1 | 11 << 8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_pBits[7], 0x81);
    // Glyph 0x2005 falls back to type 1: the last row gets six bits set.
    g = archive.GetRomFontData(primary, 0x2005, 1 | 11 << 8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_pBits[7], 0x81 | 0xFC);
    // Style code 15: extra underline on the style-0 face.
    g = archive.GetRomFontData(primary, 0x2005, 1 | 15 << 8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_pBits[7], 0x81 | 0xFC);
}

TEST_F(FontArchiveTest, FallbackCodesAndAbsentFiles) {
    SetUpPrimary(PrimaryPackage());
    // A dictionary file without a font item: its codes fall back to code 97 of the primary file.
    const WORD dict = host.AddFile({std::vector<BYTE>(64, 0), 1, ABSENT_OFFSET, false, false});
    archive.ResetObject(&host);
    TKTFontUnitInfo* g = archive.GetRomFontData(dict, 0x4000, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_wWidth, 8);
    // Size 5 falls back to code 27575 in the entrance file; there is none here.
    EXPECT_EQ(archive.GetRomFontData(dict, 0x4000, 5), nullptr);
    // Files that are not registered are never read.
    EXPECT_EQ(archive.GetRomFontData(NO_FILE, 0x2005, 1)->m_wWidth, 8);
    EXPECT_EQ(archive.GetFontPackageHead(NO_FILE), nullptr);
    EXPECT_EQ(host.ReadsOf(NO_FILE), 0u);
}

TEST_F(FontArchiveTest, SizeFiveFallsBackToItsOwnCodeInTheEntranceFile) {
    SetUpPrimary(PrimaryPackage());
    TPackage p(0);
    p.Range(0, 27575, 27575, 0, 1);
    p.SizeRecord(5, 8, 0, 1);
    p.Field(5, SR_HEAD_INDEX, 0x1000);
    p.Field(5, SR_FONT_HEADS, 0x2000);
    p.Field(5, kTypeFields[8].base, 0x400);
    p.bytes[TPackage::H + 0x1000 + 4] = 0x40;
    p.Head(0x2000, 0, 8, 3, 5, 0);
    const WORD dict = host.AddFile({std::move(p.bytes), 1, 0});
    archive.ResetObject(&host);
    TKTFontUnitInfo* g = archive.GetRomFontData(dict, 0x4001, 5 | 4 << 8);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_wHeight, 3);
    EXPECT_EQ(g->m_wWidth, 5);
    // The primary file holds no size 5 and is not tried for the fallback code (above 0x2FFF).
    EXPECT_EQ(archive.GetRomFontData(primary, 0x2001, 5), nullptr);
}

TEST_F(FontArchiveTest, LargeGlyphIsDecodedOnce) {
    TPackage p(0);
    p.Range(0, 0x2000, 0x2000, 0, 1);
    p.SizeRecord(4, 48, 0, 1);
    p.Field(4, SR_HEAD_INDEX, 0x1000);
    p.Field(4, SR_FONT_HEADS, 0x2000);
    p.Field(4, kTypeFields[8].base, 0x3000);
    p.bytes[TPackage::H + 0x1000 + 4] = 0x40;
    p.Head(0x2000, 0, 8, 300, 400, 0);
    p.bytes.resize(0x3000 + TPackage::H + 50 * 300);
    std::fill(p.bytes.begin() + 0x3000 + TPackage::H, p.bytes.end(), 0x5A);
    SetUpPrimary(std::move(p));
    TKTFontUnitInfo* g = archive.GetRomFontData(primary, 0x2000, 4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_wPitch, 50);
    EXPECT_EQ(g->m_pBits[50 * 299], 0x5A);
    EXPECT_EQ(archive.GetDecodeCount(), 1u);
    ASSERT_NE(archive.GetRomFontData(primary, 0x2000, 4), nullptr);
    EXPECT_EQ(archive.GetDecodeCount(), 1u);
    // A style-15 request underlines the kept glyph; a plain request after it gets the glyph
    // without the underline again, and a second style-15 request gets it with.
    for (const DWORD style : {4u | 15u << 8, 4u, 4u | 15u << 8, 4u}) {
        g = archive.GetRomFontData(primary, 0x2000, style);
        ASSERT_NE(g, nullptr);
        const bool underlined = (style >> 8) == 15;
        EXPECT_EQ(g->m_pBits[50 * 299], underlined ? 0xFF : 0x5A) << std::hex << style;
        EXPECT_EQ(g->m_pBits[50 * 299 + 49], underlined ? 0xFF : 0x5A) << std::hex << style;
        EXPECT_EQ(g->m_pBits[50 * 298], 0x5A) << std::hex << style;
    }
    // A glyph too large for every buffer gives no glyph.
    archive.ResetObject(&host);
    host.File(primary).bytes[TPackage::H + 0x2000 + 2] = 0xFF; // width 0xFF90
    EXPECT_EQ(archive.GetRomFontData(primary, 0x2000, 4), nullptr);
}

TEST_F(FontArchiveTest, FontSetsAndEntrance) {
    SetUpPrimary(PrimaryPackage());
    const WORD secondary = host.AddFile({std::vector<BYTE>(64, 0), 4107, ABSENT_OFFSET});
    const WORD extra = host.AddFile({std::vector<BYTE>(64, 0), 4108, ABSENT_OFFSET});
    const WORD sdPrimary = host.AddFile({std::vector<BYTE>(64, 0), 4109, ABSENT_OFFSET, true});
    const WORD sdSecondary = host.AddFile({std::vector<BYTE>(64, 0), 4111, ABSENT_OFFSET, true});
    const WORD card = host.AddFile({std::vector<BYTE>(64, 0), 7, ABSENT_OFFSET, true});
    host.SetSDCard(true);
    archive.ResetObject(&host);
    archive.SwitchFontArchForDisp(primary, 1);
    EXPECT_EQ(archive.GetEntranceOfFontArch(secondary, 0xE005, 1), secondary);
    EXPECT_EQ(archive.GetEntranceOfFontArch(primary, 0x2005, 1), primary);
    EXPECT_EQ(archive.GetSlotFile(3), extra);
    archive.SwitchFontArchForDisp(card, 1); // a card file takes the SD set
    EXPECT_EQ(archive.GetEntranceOfFontArch(primary, 0x2005, 1), sdPrimary);
    EXPECT_EQ(archive.GetEntranceOfFontArch(secondary, 0xE005, 1), sdSecondary);
    EXPECT_EQ(archive.GetEntranceOfFontArch(card, 0x3005, FONTSTYLE_ICON | 1), sdSecondary);
    EXPECT_EQ(archive.GetEntranceOfFontArch(card, 0x2005, FONTSTYLE_ICON | 1), sdPrimary);
    EXPECT_EQ(archive.GetEntranceOfFontArch(card, 0x2005, FONTSTYLE_ICON | 6), sdSecondary);
    EXPECT_EQ(archive.GetSlotFile(3), NO_FILE); // the SD set has no extra file here
    archive.SwitchFontArchForDisp(card, FONTSTYLE_STDSET | 1);
    EXPECT_EQ(archive.GetSlotFile(0), primary);
    archive.SwitchFontArchForDisp(primary, FONTSTYLE_SDSET | 1);
    EXPECT_EQ(archive.GetSlotFile(0), sdPrimary);
    // Without an SD card nothing selects the SD set.
    host.SetSDCard(false);
    archive.ResetObject(&host);
    archive.SwitchFontArchForDisp(card, FONTSTYLE_SDSET | 1);
    EXPECT_EQ(archive.GetSlotFile(0), primary);
}

TEST_F(FontArchiveTest, FreeAndResetReadTheHeadAgain) {
    SetUpPrimary(PrimaryPackage());
    ASSERT_NE(archive.GetRomFontData(primary, 0x2005, 1), nullptr);
    const std::uint64_t reads = host.ReadsOf(primary);
    ASSERT_NE(archive.GetRomFontData(primary, 0x2005, 1), nullptr);
    EXPECT_LE(host.ReadsOf(primary) - reads, 1u); // a head-cache hit reads only the glyph
    archive.FreeObject();
    EXPECT_EQ(archive.GetRomFontData(primary, 0x2005, 1), nullptr);
    host.File(primary).bytes[PREFACE_HEAD_OFFSET] = 0; // the package is gone now
    archive.ResetObject(&host);
    EXPECT_EQ(archive.GetRomFontData(primary, 0x2005, 1), nullptr);
}

TEST_F(FontArchiveTest, PicturesAreSizeSixHeadsByCode) {
    TPackage p(2); // no codes listed: pictures need no glyph index
    p.SizeRecord(6, 0, 0, 3);
    p.Field(6, SR_FONT_HEADS, 0x2000);
    p.Field(6, kTypeFields[8].base, 0x400);
    p.Field(6, kTypeFields[4].base, 0x400);
    p.Head(0x2000, 2, 8, 2, 8, 0);
    p.Head(0x2000, 1, 4, 1, 4, 0);
    p.bytes[TPackage::H + 0x400] = 0x1F;
    p.bytes[TPackage::H + 0x401] = 0x80;
    SetUpPrimary(std::move(p));
    int w = 0, h = 0, pitch = 0, bits = 0;
    ASSERT_EQ(archive.GetBitmapSize(primary, 2, &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
    BYTE buf[4] = {};
    ASSERT_EQ(archive.GetBitmapData(primary, 2, &pitch, &bits, buf, sizeof buf), 0);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(buf[0], BYTE(~0xF1)); // nibbles swapped, bits complemented
    EXPECT_EQ(buf[1], BYTE(~0x08));
    ASSERT_EQ(archive.GetBitmapData(primary, 1, &pitch, &bits, buf, sizeof buf), 0);
    EXPECT_EQ(bits, 4);
    EXPECT_EQ(buf[0], 0x1F); // 4-bit pictures as stored
    EXPECT_EQ(archive.GetBitmapData(primary, 2, &pitch, &bits, buf, 1), -1); // too small
    EXPECT_EQ(archive.GetBitmapSize(primary, 3, &w, &h), -1);
}

} // namespace
