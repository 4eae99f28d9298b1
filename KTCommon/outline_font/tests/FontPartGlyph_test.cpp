// Glyphs whose outline records are stored as parts, drawn through RenderGlyph from faces of the
// outline font builder: where a component puts its parts, the stroke ends of the face's stroke
// style, the variant's adjustment streams and pens, part level codes, the renderer's finish
// and the dot patches of bold outlined glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "GlyphTestSupport.h"
#include "KTCommon/FontGlyph.h"

using enginetest::TEngine;
using glyphtest::Draw;
using glyphtest::TDrawn;

namespace {

tools::TFaceSpec Parse(const std::string& text) {
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    EXPECT_TRUE(tools::ParseOutlineDescription(text, &faces, &error)) << error;
    return faces.empty() ? tools::TFaceSpec{} : faces[0];
}

// One horizontal open stroke from (40, 128) to (80, 128) on the 256-unit em, one pixel thick
// (weights of one pixel); glyph records follow.
const char* const kStrokeFace = "face 0\nunits-per-em 256\nweights 1 1 1\nrecords parts\n"
                                "outline 0 40,128 80,128\n";

constexpr int kSize = 32, kPitch = 8, kRows = 40;

bool Bit(const TDrawn& d, int x, int y) {
    return (d.bits[std::size_t(y) * d.pitch + x / 8] >> (7 - x % 8)) & 1;
}

std::uint8_t Gray(const TDrawn& d, int x, int y) {
    return d.bits[std::size_t(y) * d.pitch + x];
}

// Pixels of a byte coordinate b with the part origin o at the size: the plain mapping of the
// direct 1-bit drawing, ((b + o + 1) x size + 256) / 256 - 1.
int Plain(int b, int o) {
    return (((b + o + 1) * kSize + 256) >> 8) - 1;
}

// Every set bit of a 1-bit drawing lies on `row` between from and to, and all of those are set.
void ExpectRun(const TDrawn& d, int row, int from, int to) {
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kPitch * 8; ++x)
            EXPECT_EQ(Bit(d, x, y), y == row && x >= from && x <= to) << x << "," << y;
}

// The stroke's em coordinates as the builder stored them (its y downwards from the top).
struct TStroke {
    int x0, x1, y;
};
TStroke StrokeOf(TEngine& t) {
    std::uint8_t parts[kRecordBufferSize];
    t->xSize = t->ySize = kSize;
    t->renderMode = 0;
    EXPECT_GE(ApplySelection(t.get()), 0);
    EXPECT_GT(ReadPartRecord(t.get(), 0, parts), 4 + 6);
    EXPECT_EQ(parts[4 + 2], parts[4 + 6]) << "a horizontal segment";
    return {parts[4 + 1], parts[4 + 5], parts[4 + 2]};
}

// Rows of column x whose coverage is above half.
int InkedRows(const TDrawn& d, int x) {
    int n = 0;
    for (int y = 0; y < kRows; ++y)
        n += Gray(d, x, y) > 128;
    return n;
}

} // namespace

TEST(PartGlyphs, TheComponentPositionAndTheOffsetWordsPlaceTheParts) {
    // Glyph 1 places the stroke half an em right (64 of 128), glyph 2 a quarter em down; glyph 3
    // is glyph 0 with the offset words (32, -16) of its tuning record (em bytes).
    const std::string text = std::string(kStrokeFace) +
                             "glyph 0 1:0,0\nglyph 1 1:64,0\nglyph 2 1:0,32\nglyph 3 1:0,0\n"
                             "map 0x41=0 0x42=1 0x43=2 0x44=3\n"
                             "tuning-size 32 32\ntuning-size 160 160\n"
                             "tuning 3 255 255 6 0 24 32 0 240 255\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const struct {
        std::uint32_t code;
        int ox, oy; // part origin, em bytes
    } cases[] = {{0x41, 0, 0}, {0x42, 128, 0}, {0x43, 0, 64}, {0x44, 32, -16}};
    const TStroke k = StrokeOf(t);
    const TDrawn gray0 = Draw(t, 0x41, kSize, 2, 64, kRows);
    ASSERT_GE(gray0.result, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TDrawn mono = Draw(t, c.code, kSize, 0, kPitch, kRows);
        ASSERT_GE(mono.result, 0);
        ExpectRun(mono, Plain(k.y, c.oy), Plain(k.x0, c.ox), Plain(k.x1, c.ox));
        // Gray mode draws glyph 0's coverage moved by the origin in whole pixels.
        const TDrawn gray = Draw(t, c.code, kSize, 2, 64, kRows);
        ASSERT_GE(gray.result, 0);
        const int dx = c.ox * kSize / 256, dy = c.oy * kSize / 256;
        int inked = 0;
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < 64; ++x) {
                const int sx = x - dx, sy = y - dy;
                const bool inside = sx >= 0 && sy >= 0 && sx < 64 && sy < kRows;
                EXPECT_EQ(Gray(gray, x, y), inside ? Gray(gray0, sx, sy) : 0) << x << "," << y;
                inked += Gray(gray, x, y) != 0;
            }
        EXPECT_GT(inked, 5);
    }
}

TEST(PartGlyphs, TheStrokeStylesEndBitsPullTheEndsAndDropTheCaps) {
    // The stroke's line and ends lie on pixel boundaries at 32 pixels per em; its part goes
    // there and back (two segments). Faces differ in their "GDMT" style number and parameter m.
    // A start cap lengthens the stroke by half a pixel, so the column left of its left end is
    // covered half a pixel wide over the stroke's whole height (128), and the stroke's end
    // column is half in each of the two rows around its line. With an end bit (1, 2 or 4) the
    // part's first start and last end, both at the left end, move towards their pixel's centre
    // by (128 - p) x m / 256 in x and y (p = 0 for a one-pixel pen): by 127 (m = 255) the end
    // pixel lies almost wholly in the row below the line and the end moves right by half a
    // pixel, its cap (now a sloped segment's, a quarter pixel) leaving the column left empty;
    // by 64 (m = 128) the end pixel is split about 1/4 to 3/4. Bit 0x10 drops the caps.
    const struct {
        int style, m;
        int leftCap;         // coverage of the column left of the stroke, both rows it spans
        int endAbove, endOn; // the end column above and below the stroke's line
    } cases[] = {{0, 255, 128, 128, 128}, {1, 255, 0, 4, 188},   {2, 128, 0, 67, 185},
                 {4, 255, 0, 4, 188},     {3, 0, 128, 128, 128}, {0x10, 255, 0, 128, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const std::string text =
            std::string(kStrokeFace) + "glyph 0 1:0,0\nmap 0x41=0\n" +
            "table GDMT pad:8 u32:0 u32:32 u32:32 pad:4 u8:32 u8:" + std::to_string(c.m) +
            " u8:64 u8:64 u8:64 u8:10 u16:" + std::to_string(c.style) + "\n";
        TEngine t(enginetest::Build({Parse(text)}));
        ASSERT_EQ(t.result, 1);
        const TStroke k = StrokeOf(t);
        ASSERT_EQ(k.y * kSize % 256, 0);
        ASSERT_EQ(k.x0 * kSize % 256, 0);
        const int row = k.y * kSize / 256, left = k.x0 * kSize / 256;
        const TDrawn d = Draw(t, 0x41, kSize, 2, 64, kRows);
        ASSERT_GE(d.result, 0);
        EXPECT_NEAR(Gray(d, left - 1, row - 1) + Gray(d, left - 1, row), c.leftCap, 1);
        EXPECT_NEAR(Gray(d, left, row - 1), c.endAbove, 1);
        EXPECT_NEAR(Gray(d, left, row), c.endOn, 1);
        EXPECT_EQ(Gray(d, left - 2, row - 1) + Gray(d, left - 2, row), 0);
        EXPECT_EQ(Gray(d, left + 1, row - 2) + Gray(d, left + 1, row + 1), 0);
    }
}

TEST(PartGlyphs, AVariantsStreamsMoveItsStrokesAndItsPensSetTheirWidths) {
    // Tuning records (every size) of the component of glyphs 1-5, each drawing the stroke of
    // glyph 0. Per-point values (kind 20: point, x, y) fill the adjustment streams, taken in
    // turn by the part's points (its two segments: points 0-3); the two tuning bytes (kind
    // 19) are x and y offsets added to every stream byte. Weights (kind 14: the component's
    // three, then per stroke entries, entry 1 serving part 0) are the pens (8.8 pixels).
    const std::string text = std::string(kStrokeFace) +
                             "glyph 0 1:0,0\nglyph 1 1:0,0\nglyph 2 1:0,0\nglyph 3 1:0,0\n"
                             "glyph 4 1:0,0\nglyph 5 1:0,0\n"
                             "map 0x41=0 0x42=1 0x43=2 0x44=3 0x45=4 0x46=5\n"
                             "tuning-size 32 32\ntuning-size 160 160\n"
                             "tuning 1 255 255 15 1 20 4 0 0 2 1 0 2 2 0 2 3 0 2\n"
                             "tuning 2 255 255 4 1 19 0 1\n"
                             "tuning 3 255 255 19 1 20 4 0 0 2 1 0 2 2 0 2 3 0 2 1 19 0 1\n"
                             "tuning 4 255 255 6 1 14 4 4 4 0\n"
                             "tuning 5 255 255 10 1 14 4 4 4 1 1 2 2 2\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const TStroke k = StrokeOf(t);
    const int mid = Plain((k.x0 + k.x1) / 2, 0);
    const struct {
        std::uint32_t code;
        int down;  // rows the stroke moves
        int width; // its pen height in pixels
    } cases[] = {{0x41, 0, 1}, {0x42, 2, 1}, {0x43, 1, 1},
                 {0x44, 3, 1}, {0x45, 0, 4}, {0x46, 0, 2}};
    const TDrawn gray0 = Draw(t, 0x41, kSize, 2, 64, kRows);
    ASSERT_GE(gray0.result, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TDrawn mono = Draw(t, c.code, kSize, 0, kPitch, kRows);
        ASSERT_GE(mono.result, 0);
        int first = -1, rows = 0;
        for (int y = 0; y < kRows; ++y) {
            if (Bit(mono, mid, y)) {
                first = first < 0 ? y : first;
                ++rows;
            }
        }
        EXPECT_EQ(rows, c.width);
        if (c.width == 1)
            ExpectRun(mono, Plain(k.y, 0) + c.down, Plain(k.x0, 0), Plain(k.x1, 0));
        const TDrawn gray = Draw(t, c.code, kSize, 2, 64, kRows);
        ASSERT_GE(gray.result, 0);
        EXPECT_EQ(InkedRows(gray, mid), c.width);
        if (c.width == 1) {
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < 64; ++x)
                    EXPECT_EQ(Gray(gray, x, y), y >= c.down ? Gray(gray0, x, y - c.down) : 0)
                        << x << "," << y;
        }
    }
}

TEST(PartGlyphs, PartLevelCodesEndAtTwoHundredAndFiftySix) {
    // A record of five open-stroke parts; glyph 0 names it 52 times (260 parts), glyph 1 51
    // times (255). With gray adjustment bytes ("GADJ", one byte a glyph) the glyph's parts
    // take level codes, four a byte: more than 256 fail with -23. Without them, and in 1-bit
    // mode, the parts draw.
    std::string text = "face 0\nunits-per-em 256\nweights 1 1 1\nrecords parts\n"
                       "outline 0 10,10 20,10 / 10,30 20,30 / 10,50 20,50 / 10,70 20,70 / "
                       "10,90 20,90\nmap 0x41=0 0x42=1\n";
    for (int glyph = 0; glyph < 2; ++glyph) {
        text += "glyph " + std::to_string(glyph);
        for (int k = 0; k < 52 - glyph; ++k)
            text += " 1:0,0";
        text += "\n";
    }
    const tools::TFaceSpec plain = Parse(text);
    tools::TFaceSpec levels = plain;
    levels.faceId = 1;
    tools::ByteVector g = tools::TableBytes(ofmt::kTables[ofmt::kTblGADJ].tag, 24 + 44);
    g[4] = 2; // version 2.0.0.0
    tools::Put32(g, 20, 1);
    const std::size_t rec = 24;
    tools::Put32(g, rec + 4, 1);   // glyphs 0-1
    tools::Put32(g, rec + 8, 20);  // index bytes
    tools::Put32(g, rec + 12, 24); // data
    g.resize(rec + 24 + 2, 0);
    g[rec + 21] = 1;
    g[rec + 22] = 2;
    levels.tables.emplace_back(ofmt::kTables[ofmt::kTblGADJ].tag, g);
    TEngine t(enginetest::Build({plain, levels}));
    ASSERT_EQ(t.result, 2);
    std::uint8_t parts[kRecordBufferSize];
    t->xSize = t->ySize = kSize;
    ASSERT_GE(ApplySelection(t.get()), 0);
    ASSERT_GT(ReadPartRecord(t.get(), 0, parts), 4);
    ASSERT_EQ(parts[3], 5);
    const struct {
        std::uint16_t face, mode;
        std::uint32_t code;
        bool refused;
    } cases[] = {{1, 2, 0x41, true}, {1, 2, 0x42, false}, {0, 2, 0x41, false}, {1, 0, 0x41, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.face << " " << c.mode << " " << c.code);
        t->face = c.face;
        const TDrawn d = Draw(t, c.code, kSize, c.mode, 64, kRows);
        if (c.refused) {
            EXPECT_EQ(d.result, kErrGrayAdjust);
        } else {
            EXPECT_GE(d.result, 0);
        }
        if (c.mode == 2 && c.face == 1) {
            EXPECT_EQ(t->data.grayAdjustCount, 1);
        }
    }
}

TEST(PartGlyphs, GrayPartsAreFinishedWithRoomForTwiceTheCellSquared) {
    // The renderer is finished after a gray glyph's last part: it needs more than 2 x s x s
    // free bytes of the pool for the cell size s it was set to, else the glyph fails with -1.
    // A 96 KiB pool has that room at 32 pixels, not at 160; 1-bit glyphs are not finished.
    const std::string text = std::string(kStrokeFace) + "glyph 0 1:0,0\nmap 0x41=0\n";
    TEngine t(enginetest::Build({Parse(text)}), 96 * 1024);
    ASSERT_EQ(t.result, 1);
    const struct {
        int size;
        std::uint16_t mode;
        bool refused;
    } cases[] = {{32, 2, false}, {160, 2, true}, {160, 0, false}, {32, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.mode);
        const TDrawn d = Draw(t, 0x41, c.size, c.mode, 64, kRows);
        const std::int64_t s = RendererCellSize(t.get());
        EXPECT_EQ(d.result == -1, c.refused) << d.result;
        if (c.mode == 2) {
            EXPECT_EQ(std::int64_t(t->poolHeader.free) <= 2 * s * s, c.refused) << s;
        }
    }
}

TEST(PartGlyphs, DotPatchesAreLeftOutOfGlyphsBothBoldAndOutlined) {
    // Glyph 1 is glyph 0 with a set dot at (2, 2) in its tuning record; both carry the bold
    // offset switch ("GBLT" kind 2, bit 11), without which 1-bit bold glyphs read no tuning.
    const std::string text = std::string(kStrokeFace) +
                             "glyph 0 1:0,0\nglyph 1 1:0,0\nmap 0x41=0 0x42=1\n"
                             "glyph-data GBLT 0 1 0 40\nglyph-data GBLT 1 1 0 40\n"
                             "tuning-size 32 32\ntuning 1 255 255 5 0 12 1 2 2\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const struct {
        std::uint32_t style;
        bool dotted;
    } cases[] = {{0, true}, {2, true}, {4, true}, {2 | 4, false}, {2 | 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const TDrawn plain = Draw(t, 0x41, kSize, 0, kPitch, kRows, c.style);
        const TDrawn dotted = Draw(t, 0x42, kSize, 0, kPitch, kRows, c.style);
        ASSERT_GE(plain.result, 0);
        ASSERT_GE(dotted.result, 0);
        EXPECT_EQ(plain.bits != dotted.bits, c.dotted);
        if (c.style == 0) {
            EXPECT_FALSE(Bit(plain, 2, 2));
            EXPECT_TRUE(Bit(dotted, 2, 2));
        }
    }
}

TEST(PartGlyphs, FilledPartsBesideOpenStrokesArePlacedByTheirPositionToo) {
    // Glyphs of an open-stroke component and a filled square (pixels 8-15 at 32 pixels per
    // em, filled compact record); glyph 1 places the square half an em right. The part path
    // draws both, finishing the open run before the filled one in gray mode.
    tools::TOutlineGlyph square, bar;
    square.contours.push_back({{64, 64, true}, {128, 64, true}, {128, 128, true}, {64, 128, true}});
    bar.contours.push_back({{40, 200, true}, {80, 200, true}});
    tools::TFaceSpec f;
    f.hasOutlineTable = true;
    f.unitsPerEm = 256;
    f.compactWithPad = true;
    std::uint8_t filledFlags = 0, openFlags = 0;
    f.records.push_back({tools::EncodeCompactRecord(square, true, &filledFlags), filledFlags});
    f.records.push_back({tools::EncodeCompactRecord(bar, true, &openFlags, false), openFlags});
    f.glyphs.push_back(std::vector<tools::TComponentRef>{{2, 0, 0}, {1, 0, 0}});
    f.glyphs.push_back(std::vector<tools::TComponentRef>{{2, 0, 0}, {1, 64, 0}});
    f.charMap = tools::SegmentCharMap({{0x41, 0}, {0x42, 1}});
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    const TDrawn here = Draw(t, 0x41, kSize, 2, 64, kRows);
    const TDrawn moved = Draw(t, 0x42, kSize, 2, 64, kRows);
    ASSERT_GE(here.result, 0);
    ASSERT_GE(moved.result, 0);
    for (int y = 8; y < 16; ++y) {
        for (int x = 8; x < 16; ++x) {
            EXPECT_EQ(Gray(here, x, y), 255) << x << "," << y;
            EXPECT_EQ(Gray(moved, x, y), 0) << x << "," << y;
            EXPECT_EQ(Gray(moved, x + 16, y), 255) << x << "," << y;
        }
    }
    // The open stroke (at row 25) stays where it was.
    int ink = 0;
    for (int y = 20; y < kRows; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(Gray(moved, x, y), Gray(here, x, y)) << x << "," << y;
            ink += Gray(here, x, y) != 0;
        }
    EXPECT_GT(ink, 5);
}

TEST(PartGlyphs, BoldShiftsAVariantsPartPensByTheFacesBoldGrowth) {
    // 1-bit weights of "MWDT" set 1 (one pixel) and, for bold, set 4 (three pixels). Glyph 1's
    // variant gives part 0 a two-pixel pen; in bold it grows by the face's growth, 3 - 1. Both
    // glyphs carry the bold offset switch, so that bold glyphs read their tuning.
    const std::string text =
        "face 0\nunits-per-em 256\nrecords parts\noutline 0 40,128 80,128\n"
        "glyph 0 1:0,0\nglyph 1 1:0,0\nmap 0x41=0 0x42=1\n"
        "glyph-data GBLT 0 1 0 40\nglyph-data GBLT 1 1 0 40\n"
        "tuning-size 32 32\ntuning 1 255 255 10 1 14 0 0 0 1 1 2 2 2\n"
        "table MWDT u32:0 u32:1 u32:52 pad:24 u32:0 u32:1 u32:72 u32:1 u32:255 u32:1 u32:1 "
        "u32:1 u32:1 u32:255 u32:3 u32:3 u32:3\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const TStroke k = StrokeOf(t);
    const int mid = Plain((k.x0 + k.x1) / 2, 0);
    const struct {
        std::uint32_t code, style;
        int rows; // the pen's height
    } cases[] = {{0x41, 0, 1}, {0x41, 2, 3}, {0x42, 0, 2}, {0x42, 2, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.style);
        const TDrawn d = Draw(t, c.code, kSize, 0, kPitch, kRows, c.style);
        ASSERT_GE(d.result, 0);
        int rows = 0;
        for (int y = 0; y < kRows; ++y)
            rows += Bit(d, mid, y);
        EXPECT_EQ(rows, c.rows);
    }
}
