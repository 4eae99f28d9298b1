// Direct 1-bit stroke drawing: paths (full runs, the short-line rule,
// curves, the corner staircase), pens, mirror images of the hint
// instructions, erasing, and the path limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "KTCommon/FontStrokeDraw.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

Pixels Of(const TPixelPath& p) {
    Pixels v;
    for (int i = 0; i < p.count; ++i)
        v.push_back({p.x[i], p.y[i]});
    return v;
}

// A 64 x 64 1-bit canvas; at size 256 with cell offsets -1 a byte coordinate
// b maps to the pixel b (and through the whole-em zones of shape 58 to b + 1).
struct TCanvas {
    std::vector<std::uint8_t> bits = std::vector<std::uint8_t>(8 * 64, 0);
    std::vector<TStrokeSegment> segments;
    TPartDraw d;
    TCanvas() {
        d.bits = bits.data();
        d.pitch = 8;
        d.width = 64;
        d.rows = 64;
        d.xSize = d.ySize = 256;
        d.offsetX = d.offsetY = -1;
        d.pens[0] = d.pens[1] = 256; // one pixel
    }
    int Draw(TStrokeHints* hints = nullptr, int part = 0) {
        d.segments = segments.data();
        d.count = int(segments.size());
        return DrawPartStrokes(&d, hints, part);
    }
    bool At(int x, int y) const { return (bits[std::size_t(y) * 8 + x / 8] >> (7 - x % 8)) & 1; }
    std::set<std::pair<int, int>> Set() const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (At(x, y))
                    s.insert({x, y});
        return s;
    }
};

TEST(StrokeDraw, DefaultPenSizes) {
    for (auto [size, pen] :
         {std::pair{16, 1}, std::pair{31, 1}, std::pair{32, 2}, std::pair{40, 2}, std::pair{64, 2},
          std::pair{65, 3}, std::pair{88, 3}, std::pair{112, 4}}) {
        EXPECT_EQ(DefaultPenSize(size), pen) << size;
    }
    // Without pen values a path pixel at 40 pixels is a 2 x 2 square (byte 0
    // maps to ((0 + 1) x 40 + 256) >> 8 = 1, plus the cell offset 10, less 1).
    TCanvas c;
    c.d.xSize = c.d.ySize = 40;
    c.d.offsetX = c.d.offsetY = 10;
    c.d.pens[0] = c.d.pens[1] = 0;
    c.segments = {{0, 0, 0, kSegmentStraight, 0, 0}};
    c.Draw();
    EXPECT_EQ(c.Set(), (std::set<std::pair<int, int>>{{10, 10}, {11, 10}, {10, 11}, {11, 11}}));
}

TEST(StrokeDraw, HorizontalSegmentIsItsFullRun) {
    TCanvas c;
    c.segments = {{3, 5, 0, kSegmentStraight, 12, 5}};
    EXPECT_EQ(c.Draw(), 10);
    std::set<std::pair<int, int>> expect;
    for (int x = 3; x <= 12; ++x)
        expect.insert({x, 5});
    EXPECT_EQ(c.Set(), expect);
    EXPECT_EQ(c.d.inkLeft, 3);
    EXPECT_EQ(c.d.inkRight, 12);
    EXPECT_EQ(c.d.inkTop, 5);
}

TEST(StrokeDraw, ShortLineSpreadsTheLongerRunsSymmetrically) {
    // 10 columns over 4 rows: runs 3, 2, 2, 3.
    TPixelPath p;
    LinePath(&p, 0, 0, 9, 3, true);
    EXPECT_EQ(
        Of(p),
        (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}, {9, 3}}));
    // The long-line rule with a short extent of 4 rows: the first runs longer.
    TPixelPath q;
    LinePath(&q, 0, 0, 9, 3, false);
    EXPECT_EQ(
        Of(q),
        (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 3}, {9, 3}}));
}

TEST(StrokeDraw, BresenhamLineAndCurveAreConnected) {
    auto connected = [](const TPixelPath& p) {
        for (int i = 1; i < p.count; ++i) {
            if (std::abs(p.x[i] - p.x[i - 1]) > 1 || std::abs(p.y[i] - p.y[i - 1]) > 1)
                return false;
            if (p.x[i] == p.x[i - 1] && p.y[i] == p.y[i - 1])
                return false;
        }
        return true;
    };
    TPixelPath line;
    LinePath(&line, 2, 1, 30, 12, false);
    EXPECT_TRUE(connected(line));
    EXPECT_EQ(line.count, 29);
    EXPECT_EQ(Of(line).back(), (std::pair<int, int>{30, 12}));
    TPixelPath curve;
    CurvePath(&curve, 0, 0, 20, 0, 20, 20);
    EXPECT_TRUE(connected(curve));
    EXPECT_EQ(Of(curve).front(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(Of(curve).back(), (std::pair<int, int>{20, 20}));
    TPixelPath dot;
    CurvePath(&dot, 5, 6, 9, 9, 5, 6);
    EXPECT_EQ(Of(dot), (Pixels{{5, 6}}));
}

TEST(StrokeDraw, CornerStaircaseOfTheWorkedExample) {
    // Type 22 from (0, 0) to (9, 9), pattern 0: six steps split 3, 2, 2, 1, 1, 1.
    const Pixels expect = {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6},
                           {3, 7}, {4, 7}, {5, 8}, {6, 8}, {7, 9}, {8, 9}, {9, 9}};
    TPixelPath p;
    StaircasePath(&p, 0, 0, 9, 9, 22, 0);
    EXPECT_EQ(Of(p), expect);
    // The same run through a part: one curved segment listed as a corner run
    // at a y size of 20 (shape 58 maps byte 115 to pixel 9).
    TCanvas c;
    c.d.xSize = c.d.ySize = 20;
    c.d.offsetX = c.d.offsetY = 0;
    c.d.pens[0] = c.d.pens[1] = 0;
    c.segments = {{0, 0, 115, 0, 115, 115}};
    TStrokeHints h{};
    h.kind = 58;
    h.recordCount = 1;
    h.records[0].listCount = 1;
    h.records[0].lists[0] = {22, 2, {0, 1}};
    c.Draw(&h);
    const std::set<std::pair<int, int>> expectSet(expect.begin(), expect.end());
    EXPECT_EQ(c.Set(), expectSet);
    // Type 21 lays the same run horizontal first.
    TPixelPath q;
    StaircasePath(&q, 0, 0, 9, 9, 21, 0);
    EXPECT_EQ(Of(q).at(1), (std::pair<int, int>{1, 0}));
    EXPECT_EQ(Of(q).back(), (std::pair<int, int>{9, 9}));
}

TEST(StrokeDraw, MirrorInstructions) {
    // Op 2 about the plain x of segment 1's start (column 10): the pixel
    // (7, 4) comes with (13, 4); segment 1 lies outside the op's range and is
    // not drawn.
    TCanvas c;
    c.segments = {{6, 3, 0, kSegmentStraight, 6, 3}, {10, 20, 0, kSegmentStraight, 30, 20}};
    TStrokeHints h{};
    h.kind = 58;
    h.recordCount = 1;
    h.records[0].instructionCount = 1;
    const std::uint8_t op2[8] = {2, 0, 1, 1};
    std::copy(op2, op2 + 8, h.records[0].instructions[0]);
    c.Draw(&h);
    EXPECT_EQ(c.Set(), (std::set<std::pair<int, int>>{{7, 4}, {13, 4}}));

    // Op 1 in centred mode (op 8: x zone [3, 8]): x = 4 comes with x = 7.
    TCanvas d;
    d.segments = {{4, 4, 0, kSegmentStraight, 4, 4}};
    TStrokeHints k{};
    k.kind = 0;
    k.recordCount = 1;
    k.records[0].instructionCount = 2;
    const std::uint8_t op8[8] = {8, 3, 8, 0, 10};
    const std::uint8_t op1[8] = {1, 0, 1, 1};
    std::copy(op8, op8 + 8, k.records[0].instructions[0]);
    std::copy(op1, op1 + 8, k.records[0].instructions[1]);
    d.Draw(&k);
    EXPECT_EQ(d.Set(), (std::set<std::pair<int, int>>{{4, 4}, {7, 4}}));
}

TEST(StrokeDraw, ErasingClearsTheStampedPixels) {
    TCanvas c;
    std::fill(c.bits.begin(), c.bits.end(), 0xFF);
    c.d.erase = true;
    c.segments = {{3, 5, 0, kSegmentStraight, 12, 5}};
    c.Draw();
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(c.At(x, 5), x < 3 || x > 12) << x;
    EXPECT_TRUE(c.At(5, 4));
}

TEST(StrokeDraw, PathsStopAtTheirLimitAndPixelsOutsideAreDropped) {
    TPixelPath p;
    LinePath(&p, 0, 0, 900, 0, false);
    EXPECT_EQ(p.count, kDrawPathMax);
    TCanvas c;
    c.segments = {{200, 5, 0, kSegmentStraight, 250, 5}, {0, 250, 0, kSegmentStraight, 0, 200}};
    EXPECT_GT(c.Draw(), 0);
    EXPECT_TRUE(c.Set().empty());
}

TEST(StrokeDraw, SegmentsMarkedNotDrawnStartNoCornerRun) {
    // One curved segment listed as a corner run (as in the worked example) but marked not
    // drawn: by op 7, or by a mirror instruction whose range leaves it out. Nothing is drawn.
    const std::uint8_t op7[8] = {7};
    const std::uint8_t op2[8] = {2, 1, 2, 1};
    for (const std::uint8_t* op : {op7, op2}) {
        TCanvas c;
        c.d.xSize = c.d.ySize = 20;
        c.d.offsetX = c.d.offsetY = 0;
        c.d.pens[0] = c.d.pens[1] = 0;
        c.segments = {{0, 0, 115, 0, 115, 115}};
        TStrokeHints h{};
        h.kind = 58;
        h.recordCount = 1;
        h.records[0].listCount = 1;
        h.records[0].lists[0] = {22, 2, {0, 1}};
        h.records[0].instructionCount = 1;
        std::copy(op, op + 8, h.records[0].instructions[0]);
        c.Draw(&h);
        EXPECT_TRUE(c.Set().empty()) << int(op[0]);
    }
}

TEST(StrokeDraw, AMirrorAxisLeftOfTheCellIsItsOwnColumn) {
    // Op 1 without zone mode about the plain x of segment 1's start: with a cell offset of
    // -21 that column is 10 + 1 - 21 = -10, left of the cell; the pixel mapped to 7 comes
    // with 2 x -10 - 7 = -27, both moved 30 right when stamped: (37, 4) and (3, 4).
    TCanvas c;
    c.d.offsetX = -21;
    c.d.cellX = 30;
    c.segments = {{6, 3, 0, kSegmentStraight, 6, 3}, {10, 20, 0, kSegmentStraight, 30, 20}};
    TStrokeHints h{};
    h.kind = 58;
    h.recordCount = 1;
    h.records[0].instructionCount = 1;
    const std::uint8_t op1[8] = {1, 0, 1, 1};
    std::copy(op1, op1 + 8, h.records[0].instructions[0]);
    c.Draw(&h);
    EXPECT_EQ(c.Set(), (std::set<std::pair<int, int>>{{37, 4}, {3, 4}}));
}

} // namespace
