// The outline path over the real outline font engine: outline strings of
// requests (display codes, Unicode, special characters, plane 1, icon labels
// with marks, the file's Unicode map), the single-precision sizes, reduced
// glyphs, the geta fallback, composed labels with their frame, underline
// bands, where the ink lands against FreeType, and the font's life cycle. The
// outline font is IPA Gothic's first 900 glyphs converted by tools/outline and
// served as file 4121 of an in-memory unit; expectations are computed with a
// second engine over the same font where they depend on the font.
#include "DataFileTestSupport.h"
#include "UCFontTestSupport.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/FontLibMbf.h"
#include "KTCommon/OutlineGlyphs.h"
#include "tools/OutlineFontBuilder.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

namespace {

struct OutlineUnit {
    CDataFileHost host;
    std::unique_ptr<COutlineGlyphs> og;
    explicit OutlineUnit(bool withFont = true) {
        if (withFont)
            host.Add("mbf.bin", IpaFont(), 4121, 0x1);
        host.Add("dict.bin", Bytes(1024, 0), 0x20);
        host.Open();
        og = std::make_unique<COutlineGlyphs>(host.project);
    }
};

std::vector<DWORD> Points(const CMbfString* s) {
    return std::vector<DWORD>(s->m_pCodes.get(), s->m_pCodes.get() + s->m_nCount);
}

/// A code map over a hand-written Unicode map at byte 64 of a file: five entries,
/// glyph index = code - 0x100 (codes below 0x100 are their own index).
class CFakeMap : public IOutlineCodeMap {
public:
    DWORD UnicodeMapAddress(WORD) override { return 64; }
    int GlyphIndex(WORD, WORD code) override { return code >= 0x100 ? code - 0x100 : code; }
    WCHAR MapToUnicode(WORD, WORD code, DWORD) override { return code == 0x21 ? 0xFF01 : 0x3013; }
};

} // namespace

TEST(MbfString, TextMarksAndLength) {
    CMbfString s;
    s.SetText(u"A#(BC)#D");
    EXPECT_EQ(Points(&s), (std::vector<DWORD>{u'A', u'B', u'C', u'D'}));
    EXPECT_EQ(s.m_dwMarkMask, 0x6u);
    s.SetText(u"x#y(z)");
    EXPECT_EQ(s.m_nCount, 6); // no "#(": copied as it stands
    EXPECT_EQ(s.m_dwMarkMask, 0u);
    s.m_nLabel = 1;
    s.SetText(nullptr);
    EXPECT_EQ(s.m_nCount, 0);
    EXPECT_EQ(s.m_nLabel, 0);
    EXPECT_EQ(s.SetLength(-1), 0);
    s.SetText(u"ab");
    ASSERT_EQ(s.SetLength(3), 1);
    EXPECT_EQ(Points(&s), (std::vector<DWORD>{u'a', u'b', 0}));
    ASSERT_EQ(s.SetLength(1), 1);
    EXPECT_EQ(Points(&s), (std::vector<DWORD>{u'a'}));
    s.m_dwMarkMask = 5;
    EXPECT_EQ(s.SetLength(0), 1);
    EXPECT_EQ(s.m_dwMarkMask, 0u);
}

TEST(OutlineStrings, SpecialCharacters) {
    struct Case {
        WORD code;
        DWORD point;
    } cases[] = {{0xF821, 0x2460},  {0xF834, 0x2473},  {0xF835, 0x3013},  {0xC041, 0x5E624},
                 {0xF766, 0x27A1},  {0xF77B, 0x5E06A}, {0xF820, 0x24EA},  {0xF857, 0x4E411},
                 {0xF8A2, 0x21E8},  {0xF9CA, 0x5E004}, {0xF9DD, 0x5E089}, {0xFD69, 0x25C6},
                 {0xFE3B, 0x5E0DE}, {0xFE41, 0x25A0},  {0xFFFF, 0x3013},  {0x0041, 0x3013}};
    for (const Case& c : cases)
        EXPECT_EQ(COutlineGlyphs::MapUcSpChar(c.code), c.point) << std::hex << c.code;
}

TEST(OutlineStrings, RequestsBecomeCodePoints) {
    OutlineUnit unit(false);
    COutlineGlyphs& og = *unit.og;
    struct Case {
        WORD code;
        DWORD style;
        DWORD point;
    } cases[] = {
        {0x4000, 0x00000002, 0x3013},  // display code without a map entry
        {0x4000, 0x80000002, 0x4000},  // Unicode
        {0x4000, 0x80020002, 0x14000}, // plane 1
        {0xF821, 0x80010002, 0x2460},  // special character
        {0xF821, 0x80030002, 0x2460},  // special wins over plane 1
        {0xEF00, 0x00000002, 0xEF00},  {0xEF01, 0x10000002, 0xEF01},
        {0x0041, 0x00000002, 0x3013}, // display code 1-0x2FFF without a table: geta mark
    };
    for (const Case& c : cases) {
        const CMbfString* s = og.DispCodeToMbfString(0x20, c.code, c.style);
        EXPECT_EQ(Points(s), std::vector<DWORD>{c.point}) << std::hex << c.code << " " << c.style;
        EXPECT_EQ(s->m_nLabel, 0);
    }
}

TEST(OutlineStrings, FileMapAndExternalCharacters) {
    Bytes file(1024, 0);
    PutLe32(file, 64, 5);
    PutBytes(file, 72, {0x00, 0x30, 0x42, 0x01, 0x00, 0x00, 0x02, 0x00, 0x0B});
    CDataFileHost host;
    const WORD no = host.Add("map.bin", file, 0x30);
    host.Open();
    CFakeMap map;
    COutlineGlyphs og(host.project);
    og.SetCodeMap(&map);
    CMbfString s;
    EXPECT_EQ(og.DispCodeToMbfString(&s, no, 0x100), 1);
    EXPECT_EQ(Points(&s), std::vector<DWORD>{0x3042});
    EXPECT_EQ(og.DispCodeToMbfString(&s, no, 0x102), 1);
    EXPECT_EQ(Points(&s), std::vector<DWORD>{0x2000B});
    EXPECT_EQ(og.DispCodeToMbfString(&s, no, 0x101), 0);     // second and third bytes 0
    EXPECT_EQ(og.DispCodeToMbfString(&s, no, 0x105), 0);     // index past the count
    EXPECT_EQ(og.DispCodeToMbfString(&s, no, 0x2), 0);       // index equal to the code
    EXPECT_EQ(og.DispCodeToMbfString(&s, 0xFFFF, 0x100), 0); // an absent file has no map
    // Through a request: the map first, then the external characters, then the geta mark.
    EXPECT_EQ(Points(og.DispCodeToMbfString(no, 0x102, 2)), std::vector<DWORD>{0x2000B});
    EXPECT_EQ(Points(og.DispCodeToMbfString(no, 0x21, 2)), std::vector<DWORD>{0xFF01});
    EXPECT_EQ(Points(og.DispCodeToMbfString(no, 0x3001, 2)), std::vector<DWORD>{0x3013});
}

TEST(OutlineStrings, IconLabels) {
    OutlineUnit unit(false);
    CDictIconTable& icons = CDictIconTable::GetInstance();
    icons.Clear();
    const WORD code = icons.AddIcon(u"a#(bc)#d");
    COutlineGlyphs& og = *unit.og;
    const CMbfString* s = og.DispCodeToMbfString(0x20, code, FONTSTYLE_ICON | 2);
    EXPECT_EQ(Points(s), (std::vector<DWORD>{u'a', u'b', u'c', u'd'}));
    EXPECT_EQ(s->m_dwMarkMask, 0x6u);
    EXPECT_EQ(s->m_nLabel, 1);
    EXPECT_EQ(og.DispCodeToMbfString(0x20, code + 1, FONTSTYLE_ICON | 2)->m_nCount, 0);
    // The kept code was cleared: the same display code is rebuilt, as one code point.
    s = og.DispCodeToMbfString(0x20, code, 2);
    EXPECT_EQ(Points(s), std::vector<DWORD>{0x3013});
    EXPECT_EQ(s->m_nLabel, 0);
    icons.Clear();
}

TEST(OutlineSizes, SpaceWidthsWithAndWithoutFont) {
    for (bool withFont : {false, true}) {
        OutlineUnit unit(withFont);
        const int want[6] = {5, 6, 10, 13, 19, 38};
        for (DWORD s = 0; s < 6; ++s) {
            int advance = 0, cell = 0;
            EXPECT_EQ(unit.og->GetFontInfoMbf(0xEF00, s, &advance, &cell), 0);
            EXPECT_EQ(advance, want[s]) << "size " << s << " font " << withFont;
        }
    }
}

TEST(OutlineSizes, CharacterSizesSinglePrecision) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    const int cells[7] = {12, 16, 24, 32, 48, 96, 24};
    const int plain[7] = {10, 13, 19, 26, 38, 77, 19};
    const int reduced[7] = {7, 9, 14, 19, 28, 57, 14};
    for (DWORD s = 0; s < 7; ++s)
        for (DWORD sc : {0u, 3u, 6u, 7u, 1u}) {
            int advance = 0, cell = 0;
            unit.og->GetFontInfoMbf(u'A', sc << 8 | s, &advance, &cell);
            const bool red = sc == 3 || sc == 6 || sc == 7;
            EXPECT_EQ(cell, cells[s]);
            EXPECT_EQ(unit.og->IsReducedSize(), red);
            EXPECT_EQ(unit.og->GetFontLibMbf(0)->Request()->height, red ? reduced[s] : plain[s])
                << "size " << s << " style code " << sc;
        }
}

TEST(OutlineGlyphs, SingleGlyphsAgainstTheEngine) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    COutlineOracle oracle;
    struct Case {
        DWORD style;
        int engineSize, drop, extra;
    } cases[] = {{0x002, 19, 0, 0}, {0x302, 14, 4, 1}, {0x300, 7, 2, 1},
                 {0x303, 19, 6, 0}, {0x605, 57, 0, 0}, {0x304, 28, 10, 0}};
    for (const Case& c : cases) {
        const TKTFontUnitInfo* g = unit.og->GetTtfFontData(0x20, u'A', 0x80000000u | c.style);
        ASSERT_NE(g, nullptr);
        oracle.lib.SetSizeAndStyle(c.engineSize, (c.style >> 8) == 6 ? 4 : 1);
        oracle.lib.SetCharSize(c.engineSize, c.engineSize);
        oracle.lib.SetGrayMode(1);
        const int advance = oracle.lib.GetCharAdvance(u'A', 0) + c.extra;
        const TGlyphBitmap* bm = oracle.lib.RenderChar(u'A', 0, std::int16_t(oracle.Baseline()));
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(g->m_bBits, 8);
        EXPECT_EQ(g->m_bPaletteKind, 2);
        EXPECT_EQ(g->m_wWidth, bm->width);
        EXPECT_EQ(g->m_wPitch, bm->width);
        EXPECT_EQ(g->m_nAdvance, advance) << std::hex << c.style;
        EXPECT_EQ(g->m_nYOffset, bm->top + c.drop) << std::hex << c.style;
        EXPECT_EQ(g->m_nXOrigin, bm->left);
        EXPECT_EQ(std::memcmp(g->m_pBits, bm->bits,
                              std::size_t(bm->Pitch()) * std::min<int>(bm->rows, g->m_wHeight)),
                  0);
    }
    const int cell[6] = {12, 16, 24, 32, 48, 96};
    for (DWORD s = 0; s < 6; ++s) {
        const TKTFontUnitInfo* g = unit.og->GetTtfFontData(0x20, 0x3042, 0x80000000u | s);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->m_wHeight, cell[s]);
    }
}

// Where a glyph's ink lands, drawn the way the canvas draws a record: column c at pen x +
// c - x origin, row r at the cell's top + y offset + r. FreeType places the same IPA
// Gothic glyph at the same pixel size independently: column c at pen x + bitmap_left + c,
// row r at the baseline - bitmap_top + r. The ink's centres must agree within half a
// pixel. Narrow Latin letters and the corner bracket have left bearings of several
// pixels, so a bearing taken with the wrong sign moves them by twice that.
TEST(OutlineGlyphs, InkLandsWhereFreeTypePlacesTheGlyph) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, IPA_GOTHIC, 0, &face), 0);
    struct Centre {
        double x = 0, y = 0, ink = 0;
        void Add(double cx, double cy, int v) {
            x += cx * v;
            y += cy * v;
            ink += v;
        }
    };
    // Size index: engine character size (single-precision rule of the outline path).
    for (auto [sizeIndex, px] : {std::pair{0u, 10}, std::pair{2u, 19}, std::pair{5u, 77}}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)), 0);
        for (char16_t code : {u'l', u'i', u'(', u'A', u'\u300C', u'\u3001', u'\u3042'}) {
            const TKTFontUnitInfo* g =
                unit.og->GetTtfFontData(0x20, WORD(code), 0x80000000u | sizeIndex);
            ASSERT_NE(g, nullptr) << std::hex << unsigned(code);
            const int baseline =
                int(float(unit.og->GetFontLibMbf(0)->GetFontLineHeight()) * 0.86f + 0.5f);
            Centre ours, theirs;
            for (int r = 0; r < g->m_wHeight; ++r)
                for (int c = 0; c < g->m_wWidth; ++c)
                    ours.Add(c - g->m_nXOrigin, g->m_nYOffset + r,
                             g->m_pBits[std::size_t(r) * g->m_wPitch + c]);
            ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
            const FT_GlyphSlot slot = face->glyph;
            for (unsigned r = 0; r < slot->bitmap.rows; ++r)
                for (unsigned c = 0; c < slot->bitmap.width; ++c)
                    theirs.Add(slot->bitmap_left + int(c), baseline - slot->bitmap_top + int(r),
                               slot->bitmap.buffer[r * unsigned(slot->bitmap.pitch) + c]);
            ASSERT_GT(ours.ink, 0) << std::hex << unsigned(code);
            ASSERT_GT(theirs.ink, 0) << std::hex << unsigned(code);
            EXPECT_NEAR(ours.x / ours.ink, theirs.x / theirs.ink, 0.5)
                << "code " << std::hex << unsigned(code) << std::dec << " at " << px << " px";
            EXPECT_NEAR(ours.y / ours.ink, theirs.y / theirs.ink, 0.5)
                << "code " << std::hex << unsigned(code) << std::dec << " at " << px << " px";
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(OutlineGlyphs, MissingCharactersDrawTheGetaMark) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    // U+2460 lies beyond the converted glyphs.
    int advance = 0, cell = 0, getaAdvance = 0;
    EXPECT_EQ(unit.og->GetFontInfoMbf(0x2460, 2, &advance, &cell), -1);
    EXPECT_EQ(unit.og->GetFontInfoMbf(0x3013, 2, &getaAdvance, &cell), 0);
    EXPECT_EQ(advance, getaAdvance);
    const TKTFontUnitInfo* g = unit.og->GetFontDataMbf(0x3013, 2, 1);
    ASSERT_NE(g, nullptr);
    const Bytes geta(g->m_pBits, g->m_pBits + std::size_t(g->m_wPitch) * g->m_wHeight);
    g = unit.og->GetTtfFontData(0x20, 0x2460, 0x80000002);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Bytes(g->m_pBits, g->m_pBits + std::size_t(g->m_wPitch) * g->m_wHeight), geta);
    EXPECT_EQ(unit.og->GetTtfFontData(0x20, 0xE100, 0x80000002), nullptr); // never an outline glyph
}

TEST(OutlineGlyphs, LabelsAreFramedThreeCellsWide) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    CDictIconTable& icons = CDictIconTable::GetInstance();
    icons.Clear();
    const WORD code = icons.AddIcon(u"あA");
    for (DWORD s : {2u, 1u}) {
        const int cell = s == 2 ? 24 : 16, W = 3 * cell;
        const TKTFontUnitInfo* g = unit.og->GetTtfFontData(0x20, code, FONTSTYLE_ICON | s);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->m_wWidth, W);
        ASSERT_EQ(g->m_wHeight, cell);
        EXPECT_EQ(g->m_wPitch, W);
        EXPECT_EQ(g->m_nAdvance, W);
        EXPECT_EQ(g->m_bBits, 8);
        auto at = [&](int x, int y) { return int(g->m_pBits[y * W + x]); };
        for (int x = 1; x <= W - 2; ++x) {
            EXPECT_EQ(at(x, 0), 128);
            EXPECT_EQ(at(x, cell - 1), 128);
        }
        for (int y = 1; y <= cell - 2; ++y) {
            EXPECT_EQ(at(0, y), 128);
            EXPECT_EQ(at(W - 1, y), 128);
        }
        EXPECT_EQ(at(0, 0), 0);
        EXPECT_EQ(at(W - 1, cell - 1), 0);
        if (cell > 16) {
            for (int x = 2; x <= W - 3; ++x)
                EXPECT_EQ(at(x, 1), 192);
            for (int y = 1; y <= cell - 2; ++y)
                EXPECT_EQ(at(1, y), 192);
            EXPECT_EQ(at(1, 0), 128);
        }
        int ink = 0;
        for (int y = 2; y < cell - 2; ++y)
            for (int x = 2; x < W - 2; ++x)
                ink += at(x, y) != 0;
        EXPECT_GT(ink, cell) << "the label's characters are drawn inside the frame";
    }
    // Without an outline font there is no label glyph.
    OutlineUnit bare(false);
    EXPECT_EQ(bare.og->GetTtfFontData(0x20, code, FONTSTYLE_ICON | 2), nullptr);
    icons.Clear();
}

TEST(OutlineGlyphs, ALabelTooWideForItsBoxIsDrawnAtHalfWidthInsideTheFrame) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    CDictIconTable& icons = CDictIconTable::GetInstance();
    icons.Clear();
    // Four full-width characters for a box three cells wide; two fit as they are.
    const WORD wide = icons.AddIcon(u"ユーザー"), narrow = icons.AddIcon(u"英英");
    for (DWORD s : {2u, 1u}) {
        const int cell = s == 2 ? 24 : 16, W = 3 * cell;
        // The label's ink (not the frame's two levels) column by column.
        auto inkColumns = [&](WORD code) {
            const TKTFontUnitInfo* g = unit.og->GetTtfFontData(0x20, code, FONTSTYLE_ICON | s);
            std::vector<int> columns;
            if (!g || g->m_wWidth != W)
                return columns;
            for (int x = 0; x < W; ++x) {
                int n = 0;
                for (int y = 2; y < cell - 2; ++y) {
                    const int v = g->m_pBits[y * W + x];
                    n += v != 0 && !((x <= 1 || x >= W - 2) && (v == 128 || v == 192));
                }
                columns.push_back(n);
            }
            return columns;
        };
        for (const WORD code : {wide, narrow}) {
            const std::vector<int> c = inkColumns(code);
            ASSERT_EQ(c.size(), static_cast<std::size_t>(W));
            int first = -1, last = -1;
            for (int x = 0; x < W; ++x)
                if (c[static_cast<std::size_t>(x)]) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            ASSERT_GE(first, 0) << "the label is drawn";
            EXPECT_GE(first, 3) << "cell " << cell << ": clear of the left frame";
            EXPECT_LE(last, W - 4) << "cell " << cell << ": clear of the right frame";
            EXPECT_GT(last - first, cell) << "cell " << cell << ": its characters side by side";
        }
    }
    icons.Clear();
}

TEST(OutlineGlyphs, UnderlineBands) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    COutlineOracle oracle;
    for (DWORD sc : {0u, 9u, 10u, 11u, 12u}) {
        const TKTFontUnitInfo* g = unit.og->GetTtfFontData(0x20, u'A', 0x80000002u | sc << 8);
        ASSERT_NE(g, nullptr);
        TLineDecoration line;
        CFontLibMbf* lib = unit.og->GetFontLibMbf(0);
        if (sc == 9)
            lib->GetSecondLineInfo(&line);
        else
            lib->GetUnderLineInfo(&line);
        const bool band = sc >= 9 && std::int16_t(line.rows) > 0;
        EXPECT_EQ(g->m_bBandRows, band ? line.rows : 0) << sc;
        if (band) {
            const int top = int(float(lib->GetFontLineHeight()) * float(-0.2 * 0.86 / 0.8) + 0.5f);
            EXPECT_EQ(g->m_bBand[0], BYTE(line.startCoverage));
            EXPECT_EQ(g->m_bBand[1], 255);
            EXPECT_EQ(g->m_bBand[2], BYTE(line.endCoverage));
            EXPECT_EQ(g->m_bBand[3], BYTE(top + line.row - 1));
        } else {
            EXPECT_EQ(g->m_bBand[3], 0);
        }
    }
}

TEST(OutlineGlyphs, AKeptGlyphOrAdvanceIsTheOneTheEngineGivesAndLeavesItAlike) {
    // The same requests twice on one outline path (the second time from its kept glyphs), and
    // each alone on a fresh path that has kept nothing: every record, and what the engine
    // answers after it, is the same.
    // The requests vary what the glyph depends on: size, style (reduced and half-width),
    // gray mode, a missing character (the geta mark) and underline bands.
    ASSERT_FALSE(IpaFont().empty());
    struct TRequest {
        DWORD code, style;
        int gray;
    };
    const TRequest requests[] = {{u'A', 2, 1},     {u'A', 2, 0},      {u'A', 1, 1},
                                 {u'A', 0x302, 1}, {u'A', 0xB02, 1},  {0x3042, 0x402, 1},
                                 {0x2460, 2, 1},   {u'g', 0x902, 1},  {u'A', 0x303, 1},
                                 {0x3042, 5, 0},   {0x2460, 0x302, 0}};
    auto ask = [](COutlineGlyphs& og, const TRequest& r) {
        const TKTFontUnitInfo* g =
            r.gray ? og.GetTtfFontData(0x20, WORD(r.code), 0x80000000u | r.style)
                   : og.GetFontDataMbf(r.code, r.style, 0);
        Bytes record;
        if (g) {
            for (int v :
                 {int(g->m_wWidth), int(g->m_wHeight), int(g->m_bBits), int(g->m_bPaletteKind),
                  int(g->m_wPitch), int(g->m_nAdvance), int(g->m_nYOffset), int(g->m_nXOrigin),
                  int(g->m_bBand[0]), int(g->m_bBand[1]), int(g->m_bBand[2]), int(g->m_bBand[3]),
                  int(g->m_bBandRows)})
                record.push_back(BYTE(v));
            record.insert(record.end(), g->m_pBits,
                          g->m_pBits + std::size_t(g->m_wPitch) * g->m_wHeight);
        }
        CFontLibMbf* lib = og.GetFontLibMbf(0);
        for (int v : {lib->GetFontLineHeight(), lib->GetCharAdvance(u'W', 0)})
            record.push_back(BYTE(v));
        return record;
    };
    OutlineUnit kept;
    std::vector<Bytes> first, again;
    for (const TRequest& r : requests)
        first.push_back(ask(*kept.og, r));
    EXPECT_GT(kept.og->KeptGlyphs(), 0u);
    EXPECT_GT(kept.og->KeptAdvances(), 0u);
    for (const TRequest& r : requests)
        again.push_back(ask(*kept.og, r));
    for (std::size_t i = 0; i < std::size(requests); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << requests[i].code << " " << requests[i].style
                                        << " gray " << requests[i].gray);
        COutlineGlyphs alone(kept.host.project);
        alone.SetCodeMap(nullptr);
        const Bytes single = ask(alone, requests[i]);
        EXPECT_GT(single.size(), 2u) << "a glyph";
        EXPECT_EQ(first[i], single);
        EXPECT_EQ(again[i], single);
    }
    kept.og->FreeObject();
    EXPECT_EQ(kept.og->KeptGlyphs(), 0u) << "the font freed forgets its glyphs";
    EXPECT_EQ(kept.og->KeptAdvances(), 0u);
}

TEST(OutlineGlyphs, FontLifeCycle) {
    ASSERT_FALSE(IpaFont().empty());
    OutlineUnit unit;
    ASSERT_NE(unit.og->GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    unit.og->FreeObject();
    EXPECT_EQ(unit.og->GetFontLibMbf(0)->Engine() != nullptr, true); // opened again on request
    ASSERT_NE(unit.og->GetTtfFontData(0x20, u'g', 0x80000002), nullptr);

    OutlineUnit none(false);
    EXPECT_EQ(none.og->GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    EXPECT_EQ(none.og->GetFontLibMbf(0)->Engine(), nullptr);

    // A damaged font file opens nothing and every request yields no glyph.
    // (A few cache blocks, so that every read of it reaches the unit.)
    CDataFileHost host(4);
    host.Add("bad.bin", Bytes(256 * 1024, 0x5A), 4121, 0x1);
    host.Open();
    COutlineGlyphs bad(host.project);
    EXPECT_EQ(bad.GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    // It is read once per connection, not again for every glyph asked of it ...
    const int reads = host.Unit().pageReads;
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad.GetTtfFontData(0x20, u'B', 0x80000002), nullptr);
    EXPECT_FALSE(bad.HasFont());
    EXPECT_EQ(host.Unit().pageReads, reads);
    // ... and tried again after the next connection.
    bad.FreeObject();
    EXPECT_EQ(bad.GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    EXPECT_GT(host.Unit().pageReads, reads);
}

TEST(OutlineGlyphs, TheFontIsHeldByTheEngineAloneNotAgainInTheBlockCache) {
    // A pool large enough to keep whole pages, as the program's is.
    CDataFileHost host(4096);
    const Bytes& font = IpaFont();
    ASSERT_GT(font.size(), 64u * 1024);
    host.Add("mbf.bin", font, 4121, 0x1);
    host.Open();
    COutlineGlyphs og(host.project);
    ASSERT_NE(og.GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    EXPECT_TRUE(og.HasFont());
    // The whole file was read once, a page per exchange on this unit, and no block of the
    // pool holds it.
    EXPECT_EQ(host.Unit().pageReads.load(), static_cast<int>((font.size() + 4095) / 4096));
    EXPECT_EQ(host.Cache().GetUsedBlockCount(), 0u);
}

TEST(OutlineGlyphs, AFontWithAPageThatCouldNotBeReadIsNotOpened) {
    static int boxes = 0;
    boxes = 0;
    CKTFileCacheApp::SetReadErrorBoxProc([](const char*) { ++boxes; });
    OutlineUnit unit;
    int reads = 0;
    unit.host.Unit().onPageRead = [&] {
        if (++reads == 3) // a page inside the glyph data, after the header
            unit.host.Unit().failPageReads = 1;
    };
    EXPECT_EQ(unit.og->GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    EXPECT_FALSE(unit.og->HasFont());
    EXPECT_EQ(boxes, 1);
    // Not read again for every glyph; read again, whole, after the next connection.
    const int after = reads;
    EXPECT_EQ(unit.og->GetTtfFontData(0x20, u'B', 0x80000002), nullptr);
    EXPECT_EQ(reads, after);
    unit.og->FreeObject();
    EXPECT_NE(unit.og->GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
    CKTFileCacheApp::SetReadErrorBoxProc(nullptr);
}

TEST(OutlineGlyphs, AUnitLostWhileTheFontIsReadLeavesItClosedAndNothingHeld) {
    // The image buffer read into when the unit goes away is freed (the sanitizer build
    // reports a leak otherwise), and the font opens at the next request.
    OutlineUnit unit;
    unit.host.Unit().raisePageReads = 1;
    EXPECT_THROW(unit.og->GetFontLibMbf(0), CKTSoftException);
    unit.host.project->CleanSoftException();
    EXPECT_TRUE(unit.og->HasFont());
    EXPECT_NE(unit.og->GetTtfFontData(0x20, u'A', 0x80000002), nullptr);
}

TEST(OutlineGlyphs, NoGlyphWhileTheFontRefusesTheSelection) {
    // A font whose "GPMT" names no gray size rightly refuses every gray selection (-48) and
    // draws 1-bit glyphs: a gray request after a 1-bit one gets no glyph, not one drawn with
    // the 1-bit selection the engine still holds.
    tools::TFaceSpec face;
    face.hasOutlineTable = true;
    tools::TOutlineGlyph square;
    square.contours.push_back({{32, 32, true}, {224, 32, true}, {224, 224, true}, {32, 224, true}});
    face.records.push_back({tools::EncodeSegmentRecord(square), 0});
    face.glyphs.push_back(std::vector<tools::TComponentRef>{{1, 0, 0}});
    face.charMap = tools::SegmentCharMap({{u'A', 0}, {0x3013, 0}});
    tools::ByteVector gpmt = tools::TableBytes(ofmt::kTables[ofmt::kTblGPMT].tag, 24 + 255 * 16);
    tools::Put32(gpmt, ofmt::kGpmtFirst, 1);
    tools::Put32(gpmt, ofmt::kGpmtLast, 255); // every entry names size 0
    face.tables.emplace_back(ofmt::kTables[ofmt::kTblGPMT].tag, gpmt);
    const tools::ByteVector font = tools::BuildOutlineFont({face});
    CDataFileHost host;
    host.Add("mbf.bin", Bytes(font.begin(), font.end()), 4121, 0x1);
    host.Add("dict.bin", Bytes(1024, 0), 0x20);
    host.Open();
    COutlineGlyphs og(host.project);
    ASSERT_NE(og.GetFontDataMbf(u'A', 2, 0), nullptr);
    EXPECT_EQ(og.GetTtfFontData(0x20, u'A', 0x80000002u), nullptr);
    EXPECT_NE(og.GetFontDataMbf(u'A', 2, 0), nullptr);
}
