// Scan conversion and rasterisation: the documented cases, and FreeType's
// rasteriser (FT_Outline_Get_Bitmap) as the oracle on the same outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <tuple>

#include "FontRasterLine.h"
#include "RasterHarness.h"

using namespace rastertest;

namespace {

int CountLevel(const std::vector<std::uint8_t>& px, int level) {
    return int(std::count(px.begin(), px.end(), std::uint8_t(level)));
}

// A rectangle in 24.8 units given directly as an outline (y downwards).
void Rect256(TGlyphOutline* o, int x0, int y0, int x1, int y1, bool clockwise = true,
             std::uint8_t flags = kContourLast) {
    const int start = o->pointCount;
    const int xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        const int i = clockwise ? k : 3 - k;
        o->x[o->pointCount] = xs[i];
        o->y[o->pointCount] = ys[i];
        o->kind[o->pointCount++] = kPointOn;
    }
    (void)start;
    o->contourEnd[o->contourCount] = std::uint16_t(o->pointCount - 1);
    o->contourFlags[o->contourCount++] = flags;
}

struct TDirect {
    CRenderer renderer;
    std::unique_ptr<TGlyphOutline> outline = std::make_unique<TGlyphOutline>();
    std::vector<std::uint8_t> bits;
    TRenderRequest req;
    explicit TDirect(int width, int rows, bool oneBit = false, std::uint32_t pool = 8u << 20)
        : renderer(oneBit, pool) {
        *outline = TGlyphOutline{};
        const int pitch = oneBit ? (width + 7) / 8 : width;
        bits.assign(std::size_t(pitch) * rows, 0);
        req.bits = bits.data();
        req.pitch = pitch;
        req.width = oneBit ? pitch * 8 : width;
        req.rows = rows;
        req.xSize = req.ySize = rows;
        req.outline = outline.get();
        req.flags = kReqAssembly;
        req.gammaRow = 0;
        renderer.Table()->setSize(renderer.State(), std::max(width, rows));
        renderer.Table()->setBox(renderer.State(), width, rows, 0);
    }
    int Render() { return renderer.Table()->render(renderer.State(), &req); }
    std::uint8_t At(int x, int y) const { return bits[std::size_t(y) * req.pitch + x]; }
    bool Bit(int x, int y) const {
        return (bits[std::size_t(y) * req.pitch + x / 8] >> (7 - x % 8)) & 1;
    }
};

TEST(FontRaster, GridSquareFillsExactlyItsPixelsAtFullLevel) {
    TDirect d(16, 16);
    d.req.gammaRow = 10;
    Rect256(d.outline.get(), 3 * 256, 2 * 256, 13 * 256, 12 * 256);
    EXPECT_EQ(d.Render(), 0);
    EXPECT_EQ(CountLevel(d.bits, 255), 100);
    EXPECT_EQ(CountLevel(d.bits, 0), 256 - 100);
    EXPECT_EQ(d.At(3, 2), 255);
    EXPECT_EQ(d.At(12, 11), 255);
    EXPECT_EQ(d.At(13, 11), 0);
}

TEST(FontRaster, HalfPixelEdgesGiveHalfLevelsBeforeAndAfterTheDefaultGammaRow) {
    for (const auto& [row, expect] : std::vector<std::pair<int, int>>{{0, 128}, {10, 127}}) {
        for (bool clockwise : {true, false}) {
            TDirect d(4, 2);
            d.req.gammaRow = row;
            Rect256(d.outline.get(), 128, 0, 384, 256, clockwise);
            d.Render();
            EXPECT_EQ(d.At(0, 0), expect) << "row " << row << " cw " << clockwise;
            EXPECT_EQ(d.At(1, 0), expect);
            EXPECT_EQ(d.At(2, 0), 0);
            EXPECT_EQ(d.At(0, 1), 0);
        }
    }
}

TEST(FontRaster, GammaRows) {
    const std::uint8_t* row10 = GammaRow(10);
    const std::vector<std::pair<int, int>> cases10 = {{0, 0},     {1, 0},     {32, 31},  {33, 33},
                                                      {34, 33},   {64, 63},   {65, 64},  {66, 66},
                                                      {128, 127}, {132, 132}, {255, 255}};
    for (const auto& [in, out] : cases10)
        EXPECT_EQ(row10[in], out) << in;
    EXPECT_EQ(GammaRow(20)[128], 64); // floor(255 x (128/255)^2)
    EXPECT_EQ(GammaRow(5)[64], 127);  // floor(255 x sqrt(64/255))
    EXPECT_EQ(GammaRow(20)[255], 255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(GammaRow(0)[i], i);
}

TEST(FontRaster, OverlappingContoursOfOneGroupRenderLikeOne) {
    TDirect one(8, 4), two(8, 4);
    Rect256(one.outline.get(), 256, 0, 6 * 256, 768);
    Rect256(two.outline.get(), 256, 0, 6 * 256, 768, true, 0);
    Rect256(two.outline.get(), 256, 0, 6 * 256, 768);
    one.Render();
    two.Render();
    EXPECT_EQ(one.bits, two.bits);
}

TEST(FontRaster, AnErasingGroupLowersExistingPixels) {
    TDirect d(8, 2);
    Rect256(d.outline.get(), 0, 0, 8 * 256, 512, true, kContourLast);
    Rect256(d.outline.get(), 2 * 256, 0, 4 * 256 + 64, 512, true, kContourLast | kContourErase);
    d.Render();
    EXPECT_EQ(d.At(0, 0), 255);
    EXPECT_EQ(d.At(2, 0), 0);
    EXPECT_EQ(d.At(3, 1), 0);
    EXPECT_EQ(d.At(4, 0), 255 - 64);
    EXPECT_EQ(d.At(5, 0), 255);
}

TEST(FontRaster, ACurveFlatterThanOnePixelIsTwoLinesThroughItsMidpoint) {
    TDirect curve(16, 16), lines(16, 16);
    // |y0 + y1 - 2 cy| = 200 units: a deviation under one pixel.
    const int x0 = 256, y0 = 3840, cx = 2048, cy = 3740, x1 = 3840, y1 = 3840;
    TGlyphOutline* c = curve.outline.get();
    const int px[4] = {x0, cx, x1, 2048}, py[4] = {y0, cy, y1, 256};
    const std::uint8_t kinds[4] = {kPointOn, kPointControl, kPointOn, kPointOn};
    for (int i = 0; i < 4; ++i) {
        c->x[i] = px[i];
        c->y[i] = py[i];
        c->kind[i] = kinds[i];
    }
    c->pointCount = 4;
    c->contourEnd[0] = 3;
    c->contourFlags[0] = kContourLast;
    c->contourCount = 1;
    TGlyphOutline* l = lines.outline.get();
    const int mx = (x0 + 2 * cx + x1) >> 2, my = (y0 + 2 * cy + y1) >> 2;
    const int lx[4] = {x0, mx, x1, 2048}, ly[4] = {y0, my, y1, 256};
    for (int i = 0; i < 4; ++i) {
        l->x[i] = lx[i];
        l->y[i] = ly[i];
        l->kind[i] = kPointOn;
    }
    l->pointCount = 4;
    l->contourEnd[0] = 3;
    l->contourFlags[0] = kContourLast;
    l->contourCount = 1;
    curve.Render();
    lines.Render();
    EXPECT_EQ(curve.bits, lines.bits);
}

TEST(FontRaster, RowsFrom1024OnAreCutOff) {
    TDirect d(4, 1100);
    Rect256(d.outline.get(), 0, 1000 * 256, 2 * 256, 1050 * 256);
    d.Render();
    EXPECT_EQ(d.At(0, 1000), 255);
    EXPECT_EQ(d.At(1, 1023), 255);
    EXPECT_EQ(d.At(0, 1024), 0);
    EXPECT_EQ(d.At(0, 1049), 0);
}

TEST(FontRaster, ShapesLeftOfTheBitmapKeepTheirWinding) {
    // A rectangle from x = -5000 to 3 pixels fills columns 0-2 only.
    TDirect d(8, 2);
    Rect256(d.outline.get(), -5000 * 256, 0, 3 * 256, 512);
    d.Render();
    EXPECT_EQ(d.At(0, 0), 255);
    EXPECT_EQ(d.At(2, 1), 255);
    EXPECT_EQ(d.At(3, 0), 0);
}

TEST(FontRaster, BoldExtraWidensSpansAndTheInkBox) {
    TDirect d(12, 4);
    d.renderer.Table()->setBox(d.renderer.State(), 12, 4, 2 * 256);
    d.req.inkWanted = true;
    Rect256(d.outline.get(), 2 * 256, 256, 3 * 256, 3 * 256);
    d.Render();
    EXPECT_EQ(d.At(1, 1), 0);
    EXPECT_EQ(d.At(2, 1), 255);
    EXPECT_EQ(d.At(4, 2), 255);
    EXPECT_EQ(d.At(5, 2), 0);
    EXPECT_EQ(d.req.inkXMin, 2);
    EXPECT_EQ(d.req.inkXMax, 4);
    EXPECT_EQ(d.req.inkYMin, 1);
    EXPECT_EQ(d.req.inkYMax, 2);
}

TEST(FontRaster, MonoThresholdsCoverageAndSizeThresholdComesFromCompactParts) {
    // Level 40 (5/32 of a pixel) at y size 8: drawn under the size threshold (35), not under 127.
    TDirect plain(8, 8, true);
    Rect256(plain.outline.get(), 0, 0, 40, 256);
    plain.Render();
    EXPECT_FALSE(plain.Bit(0, 0));

    TDirect part(8, 8, true);
    // Compact filled part: em bytes x 8 pixels = 1/32 pixel steps.
    const std::uint8_t segs[1 + 4 * 6] = {4, 0,  0, 0,   255, 5,  0, 5,  0, 0,   255, 5, 32,
                                          5, 32, 0, 255, 0,   32, 0, 32, 0, 255, 0,   0};
    part.req.flags = kReqFilled | kReqLastPart;
    part.req.part = segs;
    part.req.partLength = sizeof segs;
    part.req.xSize = part.req.ySize = 8;
    part.Render();
    EXPECT_TRUE(part.Bit(0, 0));
    EXPECT_FALSE(part.Bit(1, 0));
    EXPECT_FALSE(part.Bit(0, 1));
    // The state keeps the size threshold for later requests.
    Rect256(part.outline.get(), 256 * 3, 256 * 3, 256 * 3 + 40, 256 * 4);
    part.req.flags = kReqAssembly;
    part.Render();
    EXPECT_TRUE(part.Bit(3, 3));
}

TEST(FontRaster, MonoSpansSetWholeBytesAndEdgeMasks) {
    TDirect d(24, 1, true);
    Rect256(d.outline.get(), 3 * 256, 0, 21 * 256, 256);
    d.Render();
    EXPECT_EQ(d.bits[0], 0x1F);
    EXPECT_EQ(d.bits[1], 0xFF);
    EXPECT_EQ(d.bits[2], 0xF8);
}

TEST(FontRaster, RunningOutOfCellsReportsMinusOneAndDrawsWhatItHas) {
    // A pool with room for the renderer and a few hundred cells only.
    TDirect d(400, 400, false, std::uint32_t(sizeof(TRasterState) + kStrokeAreaSize + 4096));
    Rect256(d.outline.get(), 10, 10, 390 * 256 + 7, 390 * 256 + 9);
    EXPECT_EQ(d.Render(), -1);
    EXPECT_GT(CountLevel(d.bits, 255), 0);
}

// Where the cells run out must not move with the way lines are walked: a
// shape of horizontal, vertical and sloped edges is rendered with room for
// every number of cells from none to all, and each result and bitmap is
// folded into one checksum (recorded from the general line walk, before
// horizontal and vertical lines had paths of their own).
TEST(FontRaster, RunningOutAtEachCellDrawsWhatTheGeneralWalkDrew) {
    const std::uint32_t base = std::uint32_t(sizeof(TRasterState) + kStrokeAreaSize);
    std::uint32_t sum = 2166136261u;
    int shortOfCells = 0, complete = 0;
    for (std::uint32_t extra = 0; extra <= 2400; extra += 4) {
        if (CRenderer(false, base + extra).State() == nullptr)
            continue; // too small for the renderer itself
        TDirect d(40, 40, false, base + extra);
        TGlyphOutline* o = d.outline.get();
        Rect256(o, 3 * 256 + 128, 2 * 256 + 64, 30 * 256 + 192, 35 * 256 + 128, true, 0);
        const int xs[3] = {20 * 256 + 17, 37 * 256 + 3, 6 * 256 + 200};
        const int ys[3] = {1 * 256 + 90, 30 * 256 + 77, 38 * 256 + 5};
        for (int k = 0; k < 3; ++k) {
            o->x[o->pointCount] = xs[k];
            o->y[o->pointCount] = ys[k];
            o->kind[o->pointCount++] = kPointOn;
        }
        o->contourEnd[o->contourCount] = std::uint16_t(o->pointCount - 1);
        o->contourFlags[o->contourCount++] = kContourLast;
        const int r = d.Render();
        (r == -1 ? shortOfCells : complete) += 1;
        sum = (sum ^ std::uint32_t(r + 2)) * 16777619u;
        for (auto b : d.bits)
            sum = (sum ^ b) * 16777619u;
    }
    EXPECT_EQ(shortOfCells, 590);
    EXPECT_EQ(complete, 8);
    EXPECT_EQ(sum, 0xfff468fau);
}

TEST(FontRaster, InitNeedsRoomAndARepeatedInitReusesItsRegion) {
    static std::uint8_t small[16000], large[1 << 16];
    TPoolHeader pool;
    PoolInit(&pool, small, sizeof small);
    TRasterState* state = nullptr;
    EXPECT_EQ(kGrayRenderer.init(&state, &pool), -1);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(pool.free, sizeof small - 4); // nothing taken
    PoolInit(&pool, large, sizeof large);
    ASSERT_EQ(kMonoRenderer.init(&state, &pool), 0);
    const std::uint32_t after = pool.free;
    EXPECT_LT(after, sizeof large - kStrokeAreaSize);
    ASSERT_EQ(kGrayRenderer.init(&state, &pool), 0);
    EXPECT_EQ(pool.free, after);
    EXPECT_FALSE(state->oneBit);
}

TEST(FontRaster, IntegerSquareRoot) {
    for (const auto& [a, r] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0},
                                                              {1, 1},
                                                              {3, 1},
                                                              {4, 2},
                                                              {99, 9},
                                                              {100, 10},
                                                              {65535, 255},
                                                              {65536, 256},
                                                              {0xFFFFFFFFu, 65535}}) {
        EXPECT_EQ(IntSqrt(a), r) << a;
    }
}

TEST(FontRaster, OpenStrokesBecomePolygonsOfThePenWidth) {
    TDirect d(32, 32);
    d.req.xSize = d.req.ySize = 32;
    // One horizontal segment from (32, 128) to (224, 128) em bytes: pixels 4 to 28 on row 16.
    const std::uint8_t seg[7] = {1, 32, 128, 0, 255, 224, 128};
    d.req.flags = kReqNoCaps;
    d.req.part = seg;
    d.req.partLength = sizeof seg;
    d.req.pens[0] = d.req.pens[1] = d.req.pens[2] = 256; // one pixel each side
    d.Render();
    EXPECT_EQ(d.At(4, 15), 255);
    EXPECT_EQ(d.At(27, 16), 255);
    EXPECT_EQ(d.At(28, 16), 0);
    EXPECT_EQ(d.At(3, 16), 0);
    EXPECT_EQ(d.At(10, 14), 0);
    EXPECT_EQ(d.At(10, 17), 0);
}

TEST(FontRaster, CompactPartLimitsAndObliqueShear) {
    // 200 straight segments make 201 points: accepted; 130 curved ones make 261: -30.
    for (const auto& [count, control, expect] :
         std::vector<std::tuple<int, int, int>>{{200, 255, 0}, {130, 100, -30}}) {
        TDirect d(16, 16);
        std::vector<std::uint8_t> part(1 + 6 * std::size_t(count));
        part[0] = std::uint8_t(count);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t seg[6] = {std::uint8_t(i),     10, 0, std::uint8_t(control),
                                         std::uint8_t(i + 1), 200};
            std::copy(seg, seg + 6, part.begin() + 1 + 6 * i);
        }
        d.req.flags = kReqFilled;
        d.req.part = part.data();
        d.req.partLength = int(part.size());
        d.req.xSize = d.req.ySize = 16;
        EXPECT_EQ(d.Render(), expect) << count;
    }
    // A square part, upright and oblique: the oblique one's top rows move right.
    const std::uint8_t square[1 + 4 * 6] = {4,   64,  64,  0,   255, 192, 64, 192, 64,
                                            0,   255, 192, 192, 192, 192, 0,  255, 64,
                                            192, 64,  192, 0,   255, 64,  64};
    TDirect upright(16, 16), oblique(16, 16);
    for (TDirect* d : {&upright, &oblique}) {
        d->req.flags = kReqFilled | (d == &oblique ? std::uint32_t(kReqOblique) : 0u);
        d->req.part = square;
        d->req.partLength = sizeof square;
        d->req.xSize = d->req.ySize = 16;
        d->Render();
    }
    EXPECT_EQ(upright.At(4, 4), 255);
    EXPECT_EQ(upright.At(11, 4), 255);
    EXPECT_EQ(upright.At(12, 4), 0);
    EXPECT_EQ(oblique.At(4, 4), 0); // the top row moved right by about 3 pixels
    EXPECT_EQ(oblique.At(13, 4), 255);
    EXPECT_GT(oblique.At(14, 4), 200);
    EXPECT_EQ(oblique.At(12, 11), 255); // the bottom row by about 1
}

TEST(FontRaster, OpenStrokeCapsAndCurves) {
    TDirect capped(32, 32);
    capped.req.xSize = capped.req.ySize = 32;
    const std::uint8_t seg[7] = {1, 32, 128, 0, 255, 224, 128};
    capped.req.flags = 0;
    capped.req.part = seg;
    capped.req.partLength = sizeof seg;
    capped.req.pens[0] = capped.req.pens[1] = capped.req.pens[2] = 256;
    capped.Render();
    // Caps lengthen the segment by pen 2 at both ends.
    EXPECT_EQ(capped.At(3, 16), 255);
    EXPECT_EQ(capped.At(28, 16), 255);
    EXPECT_EQ(capped.At(2, 16), 0);
    EXPECT_EQ(capped.At(29, 16), 0);
    // A curved stroke bends towards its control point and keeps its width.
    TDirect curve(32, 32);
    curve.req.xSize = curve.req.ySize = 32;
    const std::uint8_t arc[7] = {1, 32, 200, 128, 40, 224, 200};
    curve.req.flags = kReqNoCaps;
    curve.req.part = arc;
    curve.req.partLength = sizeof arc;
    curve.req.pens[2] = 256;
    EXPECT_EQ(curve.Render(), 0);
    EXPECT_GT(curve.At(16, 14), 200); // the curve's middle at y = (200 + 80 + 200) / 4 / 8 = 15
    EXPECT_EQ(curve.At(16, 24), 0);
    EXPECT_EQ(curve.At(16, 5), 0);
}

// ---- FreeType as the oracle -------------------------------------------------

class FreeTypeOracle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&m_library), 0); }
    void TearDown() override { FT_Done_FreeType(m_library); }
    // Largest per-pixel difference between FreeType and the engine.
    int MaxDifference(const TShape& shape, int width, int rows, bool* fits = nullptr,
                      long long* sum = nullptr) {
        const std::vector<std::uint8_t> expect = FreeTypeRender(m_library, shape, width, rows);
        std::vector<std::uint8_t> got(expect.size(), 0);
        const int r = m_renderer.RenderShape(shape, got.data(), width, width, rows, 0);
        if (fits != nullptr)
            *fits = r != -100;
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const int d = std::abs(int(got[i]) - int(expect[i]));
            worst = std::max(worst, d);
            if (sum != nullptr)
                *sum += d;
        }
        return worst;
    }
    FT_Library m_library = nullptr;
    CRenderer m_renderer;
};

TEST_F(FreeTypeOracle, RectilinearPolygonsWithIntegerCornersArePixelExact) {
    // Overlapping rectangles of both orientations, some partly outside the bitmap.
    std::mt19937 random(24);
    for (int n = 0; n < 200; ++n) {
        TShape shape;
        const int count = 1 + int(random() % 4);
        for (int k = 0; k < count; ++k) {
            const int x0 = int(random() % 40) - 4, y0 = int(random() % 40) - 4;
            const int x1 = x0 + 1 + int(random() % 20), y1 = y0 + 1 + int(random() % 20);
            TShape r = Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
            // Clockwise (y upwards) as TrueType outlines: both rasterisers round
            // positive coverage alike.
            shape.push_back(r[0]);
        }
        EXPECT_EQ(MaxDifference(shape, 36, 36), 0) << "shape " << n;
    }
}

TEST_F(FreeTypeOracle, SlantedPolygonsWithIntegerCornersDifferByAtMostThreeLevels) {
    // FreeType places edge crossings with an approximate division (up to 1/256
    // pixel low) and takes the one's complement of negative coverage; the
    // engine divides exactly and negates.
    std::mt19937 random(24);
    int worst = 0;
    for (int n = 0; n < 300; ++n) {
        const int count = 3 + int(random() % 6);
        std::vector<std::pair<int, int>> corners;
        for (int k = 0; k < count; ++k) {
            // Drawn one after the other (the order of a call's arguments is unspecified, and
            // compilers differ): y first, then x.
            const int y = int(random() % 40) - 4;
            const int x = int(random() % 40) - 4;
            corners.emplace_back(x, y);
        }
        worst = std::max(worst, MaxDifference(Polygon(corners), 36, 36));
    }
    std::printf("slanted integer-corner polygons: largest per-pixel difference %d\n", worst);
    EXPECT_LE(worst, 3);
}

// ---- the walk of a sloped line, cell by cell -------------------------------

using TCellSums = std::map<std::pair<int, int>, std::pair<std::int64_t, std::int64_t>>;

void AddPiece(TCellSums* sums, int cx, int cy, std::int64_t cover, std::int64_t area) {
    if (cover == 0 && area == 0)
        return;
    auto& c = (*sums)[{cx, cy}];
    c.first += cover;
    c.second += area;
}

// The renderer's walk of the line, its sums per cell (the last piece added as
// the renderer adds it after the walk).
template <typename T> TCellSums Walked(int x, int y, int tx, int ty) {
    struct TSink {
        TCellSums* sums;
        int cx, cy, sx, sy;
        bool Record(std::int32_t cover, std::int32_t area) {
            AddPiece(sums, cx, cy, cover, area);
            return true;
        }
        void Column() { cx += sx; }
        void Row() { cy += sy; }
    };
    TCellSums sums;
    TSink sink{&sums, TRUNC(x), TRUNC(y), tx > x ? 1 : -1, ty > y ? 1 : -1};
    rasterline::TLineWalkState w{0, 0, 0, 0};
    EXPECT_TRUE(rasterline::WalkSlopedLine<T>(x, y, tx, ty, w, sink));
    EXPECT_EQ(sink.cx, TRUNC(tx));
    EXPECT_EQ(sink.cy, TRUNC(ty));
    AddPiece(&sums, sink.cx, sink.cy, w.cover + FRACT(ty) - w.fy,
             w.area + std::int64_t(FRACT(ty) - w.fy) * (w.fx + FRACT(tx)));
    return sums;
}

std::int64_t Floor(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The same sums worked out from the line's crossings alone: every column and
// row boundary the line crosses, the other coordinate there floored from the
// exact line, in the order of the exact crossings along the line (a column
// first where both meet at a corner); each cell gets the pieces between them.
TCellSums Oracle(int x, int y, int tx, int ty) {
    const std::int64_t dx = std::int64_t(tx) - x, dy = std::int64_t(ty) - y;
    struct TCrossing {
        __int128 tNum, tDen; // where along the line: tNum / tDen (tDen > 0)
        bool column;
        std::int64_t px, py;
    };
    std::vector<TCrossing> crossings;
    for (std::int64_t c = std::min(TRUNC(x), TRUNC(tx)) + 1; c <= std::max(TRUNC(x), TRUNC(tx));
         ++c) {
        const std::int64_t bx = c * ONE_PIXEL;
        const __int128 sign = dx > 0 ? 1 : -1;
        crossings.push_back({(bx - x) * sign, dx * sign, true, bx,
                             Floor(std::int64_t(y) * dx + dy * (bx - x), dx)});
    }
    for (std::int64_t r = std::min(TRUNC(y), TRUNC(ty)) + 1; r <= std::max(TRUNC(y), TRUNC(ty));
         ++r) {
        const std::int64_t by = r * ONE_PIXEL;
        const __int128 sign = dy > 0 ? 1 : -1;
        crossings.push_back({(by - y) * sign, dy * sign, false,
                             Floor(std::int64_t(x) * dy + dx * (by - y), dy), by});
    }
    std::sort(crossings.begin(), crossings.end(), [](const TCrossing& a, const TCrossing& b) {
        const __int128 l = a.tNum * b.tDen, r = b.tNum * a.tDen;
        return l != r ? l < r : a.column && !b.column;
    });
    TCellSums sums;
    std::int64_t cx = TRUNC(x), cy = TRUNC(y), px = x, py = y;
    auto piece = [&](std::int64_t qx, std::int64_t qy) {
        const std::int64_t fx1 = px - cx * ONE_PIXEL, fy1 = py - cy * ONE_PIXEL;
        const std::int64_t fx2 = qx - cx * ONE_PIXEL, fy2 = qy - cy * ONE_PIXEL;
        AddPiece(&sums, int(cx), int(cy), fy2 - fy1, (fy2 - fy1) * (fx1 + fx2));
        px = qx;
        py = qy;
    };
    for (const TCrossing& c : crossings) {
        piece(c.px, c.py);
        if (c.column)
            cx += dx > 0 ? 1 : -1;
        else
            cy += dy > 0 ? 1 : -1;
    }
    piece(tx, ty);
    return sums;
}

TEST(FontRasterLine, SlopedLinesGiveTheCellsOfTheirExactFlooredCrossings) {
    struct TLine {
        int x, y, tx, ty;
    };
    std::vector<TLine> lines = {
        // One crossing of each kind, both directions of each axis.
        {10, 20, 300, 200},
        {300, 200, 10, 20},
        {300, 20, 10, 200},
        {10, 200, 300, 20},
        // Through cell corners exactly, and along a diagonal of whole pixels.
        {0, 0, 1024, 1024},
        {1024, 0, 0, 1024},
        {128, 128, 640, 384},
        {-256, 512, 256, 0},
        // Shallow and steep lines crossing many cells (the steps' carries).
        {3, 7, 5000, 301},
        {7, 3, 301, 5000},
        {4999, 300, 2, 6},
        {300, 4999, 6, 2},
        {1, 1, 255 * 40 + 77, 3 * 256 + 1},
        // Negative coordinates (left of the bitmap, above its top).
        {-700, -300, 900, 450},
        {-1, -1, -5000, 2000},
        {-256, 10, -255, 9000},
        // Lines just off horizontal and vertical.
        {0, 100, 20000, 101},
        {100, 0, 101, 20000},
        {20000, 255, 0, 256},
        // Long lines: products need 64 bits.
        {0, 0, 8 << 20, 3 << 20},
        {-(5 << 20), 7 << 20, 6 << 20, -(1 << 20)},
        {12345, 1 << 22, 54321, 0},
    };
    std::mt19937 random(69);
    // Random lines: short ones as curves give, longer ones, and a few whose
    // extents need 64-bit products (each crosses thousands of cells).
    for (int n = 0; n < 2060; ++n) {
        const int range = n < 1000 ? 600 : n < 2000 ? 6000 : 3 << 21;
        auto pick = [&] { return int(random() % unsigned(2 * range)) - range; };
        TLine l{};
        l.y = pick(), l.x = pick(), l.ty = pick(), l.tx = pick();
        if (l.x != l.tx && l.y != l.ty)
            lines.push_back(l);
    }
    for (const TLine& l : lines) {
        const TCellSums expect = Oracle(l.x, l.y, l.tx, l.ty);
        const std::int64_t ex = std::int64_t(l.tx) - l.x, ey = std::int64_t(l.ty) - l.y;
        const auto where = ::testing::Message() << "line (" << l.x << ", " << l.y << ") to ("
                                                << l.tx << ", " << l.ty << ")";
        if (std::abs(ex) < (1 << 22) && std::abs(ey) < (1 << 22)) {
            ASSERT_EQ(Walked<std::int32_t>(l.x, l.y, l.tx, l.ty), expect) << where;
        }
        ASSERT_EQ(Walked<std::int64_t>(l.x, l.y, l.tx, l.ty), expect) << where;
    }
}

// ---- whole contours: the walk on the grid against the general walk ---------

// A renderer over a bitmap of width x rows, reused from one shape to the next;
// a bitmap too large for the converter's grid keeps every cell linked, so that
// every line takes the general walk (clipping, then cell by cell) instead of
// the walk kept on the grid.
struct TContourTarget {
    CRenderer renderer;
    int width, rows;
    std::vector<std::uint8_t> bits;
    TContourTarget(int w, int r, std::uint32_t pool)
        : renderer(false, pool), width(w), rows(r), bits(std::size_t(w) * r) {}
    // Renders the outline; the result and the bytes of the first columns x rows.
    std::pair<int, std::vector<std::uint8_t>> Render(const TGlyphOutline* o, int columns,
                                                     int shown) {
        for (int r = 0; r < shown; ++r)
            std::fill_n(bits.begin() + std::ptrdiff_t(r) * width, columns, 0);
        TRenderRequest req;
        req.bits = bits.data();
        req.pitch = req.width = width;
        req.rows = rows;
        req.xSize = req.ySize = shown;
        req.outline = o;
        req.flags = kReqAssembly;
        req.gammaRow = 0;
        renderer.Table()->setSize(renderer.State(), std::max(width, rows));
        const int result = renderer.Table()->render(renderer.State(), &req);
        std::vector<std::uint8_t> seen;
        for (int r = 0; r < shown; ++r)
            seen.insert(seen.end(), bits.begin() + std::ptrdiff_t(r) * width,
                        bits.begin() + std::ptrdiff_t(r) * width + columns);
        return {result, seen};
    }
};

// Random contours of lines and curves: through cell corners (points on whole
// and half pixels), tiny (inside a pixel or two), huge (far off the bitmap on
// every side, some needing 64-bit products) and long (hundreds of lines in one
// contour), rendered with room for every cell and with the cells running out
// part way. The walk kept on the grid must give the results and bytes of the
// general walk.
TEST(FontRasterContour, TheWalkOnTheGridDrawsWhatTheGeneralWalkDraws) {
    constexpr int kSide = 40;
    CRenderer probe(false, 0x40000);
    const std::uint32_t state = 0x40000 - probe.Pool()->free;
    std::vector<int> limits = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
    std::vector<std::unique_ptr<TContourTarget>> grid, linked;
    for (const int cells : limits) {
        const std::uint32_t pool = state + std::uint32_t(cells + 1) * sizeof(TCell);
        grid.push_back(std::make_unique<TContourTarget>(kSide, kSide, pool));
        // 1100 x 960 slots exceed the grid.
        linked.push_back(std::make_unique<TContourTarget>(1100, 960, pool));
    }
    grid.push_back(std::make_unique<TContourTarget>(kSide, kSide, 8u << 20));
    linked.push_back(std::make_unique<TContourTarget>(1100, 960, 8u << 20));

    std::mt19937 random(4);
    auto uniform = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    auto outline = std::make_unique<TGlyphOutline>();
    int ranOut = 0, drawn = 0;
    for (int n = 0; n < 400; ++n) {
        const int kind = n % 5; // corners, curves, tiny, huge, long
        *outline = TGlyphOutline{};
        TGlyphOutline& o = *outline;
        const int contours = uniform(1, 3);
        const int tinyX = uniform(0, kSide - 2) * 256, tinyY = uniform(0, kSide - 2) * 256;
        for (int c = 0; c < contours; ++c) {
            const int points = kind == 4 ? uniform(150, 320) : uniform(3, 12);
            for (int k = 0; k < points; ++k) {
                int x = 0, y = 0;
                std::uint8_t pointKind = kPointOn;
                switch (kind) {
                case 0: // on whole and half pixels, a little past every edge
                    x = uniform(-4, 2 * kSide + 4) * 128;
                    y = uniform(-4, 2 * kSide + 4) * 128;
                    break;
                case 1: // lines and curves over the bitmap
                    x = uniform(-256, kSide * 256 + 256);
                    y = uniform(-256, kSide * 256 + 256);
                    pointKind = random() % 2 ? kPointOn : kPointControl;
                    break;
                case 2: // inside a pixel or two
                    x = tinyX + uniform(0, 511);
                    y = tinyY + uniform(0, 511);
                    pointKind = random() % 3 ? kPointOn : kPointControl;
                    break;
                case 3: // far off on every side; past 16,384 pixels now and then
                    x = n % 3 ? uniform(-3000 * 256, 3000 * 256) : uniform(-9000000, 9000000);
                    y = uniform(-600 * 256, 1500 * 256);
                    if (random() % 2) { // a point near the bitmap
                        x = uniform(0, kSide * 256);
                        y = uniform(0, kSide * 256);
                    }
                    pointKind = random() % 4 ? kPointOn : kPointControl;
                    break;
                default: // a long wandering contour of short lines and curves
                    x = k == 0 ? uniform(0, kSide * 256)
                               : o.x[o.pointCount - 1] + uniform(-300, 300);
                    y = k == 0 ? uniform(0, kSide * 256)
                               : o.y[o.pointCount - 1] + uniform(-300, 300);
                    pointKind = random() % 3 ? kPointOn : kPointControl;
                    break;
                }
                o.x[o.pointCount] = x;
                o.y[o.pointCount] = y;
                o.kind[o.pointCount++] = pointKind;
            }
            o.contourEnd[o.contourCount] = std::uint16_t(o.pointCount - 1);
            o.contourFlags[o.contourCount++] = c == contours - 1 ? kContourLast : 0;
        }
        for (std::size_t k = 0; k < grid.size(); ++k) {
            const auto onGrid = grid[k]->Render(&o, kSide, kSide);
            const auto general = linked[k]->Render(&o, kSide, kSide);
            ASSERT_EQ(onGrid.first, general.first) << "shape " << n << ", cells " << k;
            ASSERT_EQ(onGrid.second, general.second) << "shape " << n << ", cells " << k;
            ranOut += onGrid.first == -1;
            drawn += std::any_of(onGrid.second.begin(), onGrid.second.end(),
                                 [](std::uint8_t b) { return b != 0; });
        }
    }
    // Both the complete renderings and those cut short were compared, with ink.
    EXPECT_GT(ranOut, 1000);
    EXPECT_GT(drawn, 3000);
}

// The first 500 glyphs of IPA Gothic at three sizes (a fraction of a second).
TEST(IpaOracle, FirstGlyphsMatchFreeTypeWithinASmallDifference) {
    const TIpaComparison c = CompareIpaGlyphs(500);
    EXPECT_GT(c.compared, 1000);
    EXPECT_LE(c.worst, 32);
    EXPECT_LT(c.mean, 0.5);
}

} // namespace
