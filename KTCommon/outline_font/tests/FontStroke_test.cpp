// Stroke programs: the interpreter on hand-written instruction words (sizes,
// generators, edges, normals, close, limits), whole stroke glyphs drawn
// through the engine from a stroke font source, size adjustment and stroke
// separation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GlyphTestSupport.h"
#include "KTCommon/FontRaster.h"
#include "KTCommon/FontStroke.h"
#include "tools/StrokeAssembler.h"

namespace {

constexpr std::int32_t kMark = std::int32_t(0x80000000u);

// A program: header with its parameter words, then the instruction words.
std::vector<std::uint8_t> Program(std::vector<std::uint16_t> params,
                                  std::vector<std::uint16_t> words) {
    std::vector<std::uint8_t> p;
    auto put = [&](std::uint32_t v) {
        p.push_back(std::uint8_t(v));
        p.push_back(std::uint8_t(v >> 8));
    };
    const std::size_t length = 8 + 2 * (params.size() + words.size());
    put(std::uint32_t(length));
    put(0);
    put(1);
    put(std::uint32_t(params.size()));
    for (auto v : params)
        put(v);
    for (auto v : words)
        put(v);
    return p;
}

std::uint16_t W(std::int32_t v) {
    return std::uint16_t(std::int16_t(v));
}

struct TInterp {
    TStrokeInterp s{};
    std::int32_t buffer[kStrokeOutlineValues];
    TGlyphOutline out{};
    explicit TInterp(int size = 24) {
        StrokeInit(&s, buffer);
        StrokeSetSize(&s, size, size);
    }
    int Run(const std::vector<std::uint8_t>& program) {
        return RunStrokeProgram(&s, program.data(), std::uint32_t(program.size()), &out);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> Points() const {
        std::vector<std::pair<std::int32_t, std::int32_t>> v;
        for (int i = 0; i < out.pointCount; ++i)
            v.push_back({out.x[i], out.y[i]});
        return v;
    }
};

// SETY r1 w ; SETX r1 w
std::vector<std::uint16_t> Set(int r, std::int32_t y, std::int32_t x) {
    return {std::uint16_t(0x1300 | r << 4), W(y), std::uint16_t(0x1400 | r << 4), W(x)};
}
std::vector<std::uint16_t> Cat(std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(StrokeInterp, SizeSetupScalesTheEm) {
    struct {
        int y, x;
        std::int32_t sy, sx;
        bool small;
        int shift, d;
    } cases[] = {
        {24, 24, 3072, 3072, true, 0, 0},    {126, 100, 16128, 12800, true, 0, 0},
        {200, 200, 1600, 1600, false, 4, 0}, {127, 24, 1016, 192, false, 4, 0},
        {2048, 100, 2048, 100, false, 4, 3}, {4096, 4096, 8192, 8192, false, 4, 2},
        {100, 3000, 100, 3000, false, 4, 3}, {20000, 20000, 20000 >> 1, 20000 >> 1, false, 4, 4},
    };
    for (const auto& c : cases) {
        TStrokeInterp s{};
        std::int32_t buffer[kStrokeOutlineValues];
        StrokeInit(&s, buffer);
        StrokeSetSize(&s, c.y, c.x);
        EXPECT_EQ(s.sy, c.sy) << c.y << "x" << c.x;
        EXPECT_EQ(s.sx, c.sx) << c.y << "x" << c.x;
        EXPECT_EQ(s.small, c.small);
        EXPECT_EQ(s.outShift, c.shift);
        EXPECT_EQ(s.sizeShift, c.d);
        EXPECT_EQ(s.wm, std::max(c.sy, c.sx));
    }
}

TEST(StrokeInterp, OneEmAtTwentyFourAndTwoHundredPixels) {
    // SETY r1 8192 is one em: 24 x 128 units at 24 pixels; 1600 at 200 pixels,
    // emitted shifted by 4 (25,600 = 200 pixels at 128 units a pixel).
    const auto prog = Program({}, Cat({Set(1, 8192, 0),
                                       Set(2, 8192, 8192),
                                       Set(3, 0, 8192),
                                       {0x2A00, 0x2701, 0x2702, 0x2803, 0x2B00, 0x2D00}}));
    TInterp small(24);
    ASSERT_EQ(small.Run(prog), 1);
    EXPECT_EQ(small.s.r[1].y, 3072);
    TInterp large(200);
    ASSERT_EQ(large.Run(prog), 1);
    EXPECT_EQ(large.s.r[1].y, 1600);
    // The outline is in 1/256 pixel: one em at 200 pixels is 51,200.
    std::int32_t maxY = 0;
    for (auto [x, y] : large.Points())
        maxY = std::max(maxY, y);
    EXPECT_EQ(maxY, 25600 * 2);
}

TEST(StrokeInterp, EarlyStopWordWritesNothing) {
    TInterp t;
    EXPECT_EQ(t.Run(Program({}, {0x0FFF, 0x2A00, 0x2B00})), 0);
    EXPECT_EQ(t.out.pointCount, 0);
    EXPECT_EQ(t.out.contourCount, 0);
}

TEST(StrokeInterp, GeneratorWithoutNegativeCountReadsNoPairs) {
    for (std::int32_t count : {0, 3}) {
        TInterp t;
        // BEGIN r0; AXISA r0 r1 count; END (read as the next instruction).
        const auto prog = Program({}, Cat({Set(1, 0, 4096), {0x2A00, 0x3001, W(count), 0x2D00}}));
        EXPECT_EQ(t.Run(prog), 0) << count;
        EXPECT_EQ(t.s.error, 0);
        EXPECT_EQ(t.s.done, 2) << "END was executed";
        EXPECT_EQ(t.s.sideA, 4);
    }
}

TEST(StrokeInterp, OddPointLiesHalfwayBetweenItsPairs) {
    // Axis frame from (0, 0) to (0, 3072) at 24 pixels: a count of -3 reads two
    // pairs and writes three points on side A from value 4.
    TInterp t;
    const auto prog =
        Program({}, Cat({Set(1, 0, 3072 * 8192 / 3072),
                         {0x2A00, 0x3001, W(-3), 4096, W(2000), 12288, W(-2000), 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 0);
    ASSERT_EQ(t.s.sideA, 10);
    const std::int32_t* b = t.buffer;
    EXPECT_EQ(b[4], -375);
    EXPECT_EQ(b[5], 768);
    EXPECT_EQ(b[6], 0);
    EXPECT_EQ(b[7], 1536);
    EXPECT_EQ(b[8], 375);
    EXPECT_EQ(b[9], 2304);
}

TEST(StrokeInterp, AxisFrameOfOnePointRepeatsItAndSkipsThePairs) {
    TInterp t;
    const auto prog = Program(
        {},
        Cat({Set(1, 1000, 2000), Set(2, 1000, 2000), {0x2A00, 0x3012, W(-3), 1, 2, 3, 4, 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 0);
    EXPECT_EQ(t.s.error, 0);
    ASSERT_EQ(t.s.sideA, 10);
    for (int at : {4, 6, 8}) {
        EXPECT_EQ(t.buffer[at], t.s.r[1].y);
        EXPECT_EQ(t.buffer[at + 1], t.s.r[1].x);
    }
}

TEST(StrokeInterp, RectangleClosesIntoOneContour) {
    // BEGIN r0; ANCHA r1; ANCHA r2; ANCHB r3; CLOSE 0; END: the corners in
    // order, every one on the outline, the last contour flagged.
    TInterp t;
    const auto prog = Program({}, Cat({Set(0, 0, 0),
                                       Set(1, 0, 8192),
                                       Set(2, 4096, 8192),
                                       Set(3, 4096, 0),
                                       {0x2A00, 0x2701, 0x2702, 0x2803, 0x2B00, 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 1);
    using P = std::pair<std::int32_t, std::int32_t>;
    // (x, y) in 1/256 pixel: 3072 units (24 pixels) become 6144.
    EXPECT_EQ(t.Points(), (std::vector<P>{{0, 0}, {6144, 0}, {6144, 3072}, {0, 3072}}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.out.kind[i], 1);
    EXPECT_EQ(t.out.contourEnd[0], 3);
    EXPECT_EQ(t.out.contourFlags[0], kContourLast);
    EXPECT_EQ(t.out.groupCount, 1);
}

TEST(StrokeInterp, CloseWithSideAEmptyUsesSideBAndTheStart) {
    TInterp t;
    const auto prog = Program({}, Cat({Set(0, 0, 0),
                                       Set(1, 0, 8192),
                                       Set(2, 4096, 8192),
                                       {0x2A00, 0x2802, 0x2801, 0x2B01, 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 1);
    using P = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(t.Points(), (std::vector<P>{{6144, 0}, {6144, 3072}, {0, 0}}));
    // A close style other than 0 erases.
    EXPECT_EQ(t.out.contourFlags[0], kContourErase | kContourLast);
}

TEST(StrokeInterp, CurveControlPointsAlternateWithOnCurvePoints) {
    // BEGIN r0; AXISAE r0 r1 with one pair: a control point then r1 on-curve.
    TInterp t;
    const auto prog =
        Program({}, Cat({Set(0, 0, 0),
                         Set(1, 0, 8192),
                         Set(2, 4096, 0),
                         {0x2A00, 0x3101, W(-1), 8192, W(-4096), 0x2802, 0x2B00, 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 1);
    ASSERT_EQ(t.out.pointCount, 4);
    EXPECT_EQ(t.out.kind[0], 1);
    EXPECT_EQ(t.out.kind[1], 0); // the control point of the curve to r1
    EXPECT_EQ(t.out.kind[2], 1);
    // Halfway along; u = -4096 along the normal (-dX, dY) = (-3072, 0) puts it a
    // quarter of the length below the axis (y grows downwards).
    EXPECT_EQ(t.out.x[1], 3072);
    EXPECT_EQ(t.out.y[1], 768 * 2);
}

TEST(StrokeInterp, HorizontalEdgeWidthRounding) {
    // HEDGE r4 r1 r2 with style bit 8: a half width of 100 becomes 128, 200
    // becomes 256. At 16 pixels one em is 2048 units: Y(w) = w / 4.
    for (auto [h, used] : {std::pair{100, 128}, std::pair{200, 256}}) {
        TInterp t(16);
        StrokeSetStyle(&t.s, 8, 255);
        const auto prog =
            Program({}, Cat({Set(1, 8192, 4096), {0x1320, W(h * 4)}, {0x7412, 0x2D00}}));
        ASSERT_EQ(t.Run(prog), 0);
        ASSERT_EQ(t.s.r[2].y, h);
        EXPECT_EQ(t.s.r[4].y, 2048 - used) << h;
        EXPECT_EQ(t.s.r[5].y, 2048 + used) << h;
        EXPECT_EQ(t.s.r[4].x, 1024);
    }
    // Without the bit the half width stays.
    TInterp t(16);
    StrokeSetStyle(&t.s, 0, 255);
    ASSERT_EQ(t.Run(Program({}, Cat({Set(1, 8192, 4096), {0x1320, W(400)}, {0x7412, 0x2D00}}))), 0);
    EXPECT_EQ(t.s.r[4].y, 2048 - 100);
}

TEST(StrokeInterp, NormalPointWithZeroWidthIsTheStart) {
    // NORMPT r1 r2 into r3, width from r4.x (0): the start itself.
    TInterp t(16);
    const auto prog = Program(
        {}, Cat({Set(1, 1000, 1000), Set(2, 1000, 5000), Set(4, 0, 0), {0x2F12, 0x0403, 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 0);
    EXPECT_EQ(t.s.r[3].y, t.s.r[1].y);
    EXPECT_EQ(t.s.r[3].x, t.s.r[1].x);
    // A width of 64 units moves it 64 across a horizontal axis (upwards: the
    // normal of travel in +x is -y); bit 15 moves it the other way.
    for (auto [w, dy] : {std::pair{0x0403, -64}, std::pair{0x8403, 64}}) {
        TInterp u(16);
        const auto p2 = Program({}, Cat({Set(1, 1000, 1000),
                                         Set(2, 1000, 5000),
                                         Set(4, 0, 256),
                                         {0x2F12, std::uint16_t(w), 0x2D00}}));
        ASSERT_EQ(u.Run(p2), 0);
        EXPECT_EQ(u.s.r[3].y, u.s.r[1].y + dy);
        EXPECT_EQ(u.s.r[3].x, u.s.r[1].x);
    }
}

// r[a] += r[a], n times (ADDY32).
std::vector<std::uint16_t> Doubled(int r, int n) {
    return std::vector<std::uint16_t>(std::size_t(n), std::uint16_t(0xB400 | r << 4 | r));
}

TEST(StrokeInterp, FullSumsAreHeldToTheRegisterBound) {
    // At 24 pixels SETY 1000 gives 375: doubled 23 times it passes 32 bits, 22 times it
    // nearly reaches them. The full-sum instructions stop at +-2^24; the sums, normals and
    // frames over such registers are exact.
    const std::int32_t bound = 1 << 24;
    TInterp t;
    const auto prog =
        Program({}, Cat({Set(1, 1000, 0),
                         Doubled(1, 23),
                         Set(2, 1000, 0),
                         Doubled(2, 22),
                         Set(3, -1000, 0),
                         Doubled(3, 22),
                         {0xB802, 0xBA03}, // UPY r2, DOWNY r3: both stay at the bound
                         {0x1241, 0xB142, 0x12C2, 0xB5C3}, // r4 = r1 SUBU r2; r12 = r2 SUBY r3
                         // NORMPT from (0, 0) to r1, width r6.x = 256, into r7.
                         Set(5, 0, 0),
                         Set(6, 0, 683),
                         {0x2F51, 0x0607},
                         // The foot frame of P = r10 = (70000, 300) on the line from C = r9 = (0,
                         // 0) through D = r8 = r2: F = (70000, 0), the point t = 1, u = 1/2 of it
                         // is (70000, 150), written with its low 16 bits (4464).
                         {0x1282},
                         Set(9, 0, 0),
                         Set(10, 23334, 800),
                         Doubled(10, 3),
                         {0x2A09, 0x40A8, W(-1), 16384, 8192, 0x2D00}}));
    ASSERT_EQ(t.Run(prog), 0);
    EXPECT_EQ(t.s.r[1].y, bound);
    EXPECT_EQ(t.s.r[2].y, bound);
    EXPECT_EQ(t.s.r[3].y, -bound);
    EXPECT_EQ(t.s.r[4].y, 16);
    EXPECT_EQ(t.s.r[12].y, 0); // 2^25 keeps no low 16 bits
    EXPECT_EQ(t.s.r[7].y, 0);
    EXPECT_EQ(t.s.r[7].x, 256);
    EXPECT_EQ(t.s.r[10].y, 70000);
    EXPECT_EQ(t.buffer[4], 70000 - 65536);
    EXPECT_EQ(t.buffer[5], 150);
}

TEST(StrokeInterp, TheNormalsRootIsExactOverSixtyFourBits) {
    const std::uint64_t top = 0xFFFFFFFFu;
    for (auto [a, r] : {std::pair<std::uint64_t, std::uint64_t>{0, 0},
                        {1, 1},
                        {3, 1},
                        {4, 2},
                        {0xFFFFFFFFu, 0xFFFF},
                        {0x100000000u, 0x10000},
                        {1ull << 62, 1ull << 31},
                        {top * top - 1, top - 1},
                        {top * top, top},
                        {~0ull, top}})
        EXPECT_EQ(IntSqrt64(a), r) << a;
}

TEST(StrokeInterp, ParameterLoadsScaleStrokePointsAndWidths) {
    TInterp t;
    TGlyphComponent c{};
    c.x = 64;
    c.y = 32;
    c.points = 2;
    c.pointX[0] = 128;
    c.pointY[0] = 0;
    c.widths = 1;
    c.width[0] = 16;
    StrokeLoadComponent(&t.s, c);
    // LOADP -3: p:r0 (P0), p:r1 (P1), wmx:r2 (Q0).
    const auto prog = Program({0, 1, 0}, {0x29FD, 0x0001, 0x5200, 0x2D00});
    ASSERT_EQ(t.Run(prog), 0);
    EXPECT_EQ(t.s.r[0].y, 32 * 3072 / 128);
    EXPECT_EQ(t.s.r[0].x, 64 * 3072 / 128);
    EXPECT_EQ(t.s.r[1].x, 3072);
    EXPECT_EQ(t.s.r[2].x, 3072 * 16 / 256);
    EXPECT_EQ(t.s.r[2].y, 0);
}

TEST(StrokeInterp, ProgramsBeyondTheirLimitsStopWithAnError) {
    std::vector<std::uint16_t> pushes(37, 0x2500);
    pushes.push_back(0x2D00);
    std::vector<std::uint16_t> sides = {0x2A00};
    for (int i = 0; i < 60; ++i)
        sides.push_back(0x2700);
    sides.push_back(0x2D00);
    struct {
        const char* what;
        std::vector<std::uint8_t> program;
        int error;
    } cases[] = {
        {"unknown opcode", Program({}, {0xBC00, 0x2D00}), kStrokeErrOpcode},
        {"opcode 0xFF", Program({}, {0xFF00}), kStrokeErrOpcode},
        {"pop of an empty stack", Program({}, {0x2601, 0x2D00}), kStrokeErrStack},
        {"37 pushes", Program({}, pushes), kStrokeErrStack},
        {"immediate past the end", Program({}, {0x1300}), kStrokeErrOverrun},
        {"no END", Program({}, {0x1200}), kStrokeErrOverrun},
        {"edge pair past r15", Program({}, {0x7F00, 0x2D00}), kStrokeErrRegister},
        {"NEXTADD into r16", Program({}, {0xA2F0, 0x2D00}), kStrokeErrRegister},
        {"loader kind 9", Program({0}, {0x29FF, 0x9100, 0x2D00}), kStrokeErrLoader},
        {"load count 0", Program({0}, {0x2900, 0x2D00}), kStrokeErrLoader},
        {"parameter cursor past n", Program({0}, {0x29FE, 0x0001, 0x2D00}), kStrokeErrParameter},
        {"stroke point index 15", Program({15}, {0x29FF, 0x0000, 0x2D00}), kStrokeErrParameter},
        {"even point count",
         Program({}, Cat({Set(1, 0, 100), {0x3001, W(-2), 0, 0, 0, 0, 0x2D00}})), kStrokeErrCount},
        {"sides meet", Program({}, sides), kStrokeErrSide},
    };
    for (const auto& c : cases) {
        TInterp t;
        EXPECT_EQ(t.Run(c.program), c.error) << c.what;
    }
    TInterp t;
    std::vector<std::uint8_t> shortProgram = {6, 0, 0, 0, 0, 0};
    EXPECT_EQ(t.Run(shortProgram), kStrokeErrHeader);
    auto tooManyParams = Program(std::vector<std::uint16_t>(31, 0), {0x2D00});
    EXPECT_EQ(t.Run(tooManyParams), kStrokeErrParameter);
}

// ---- whole glyphs through the engine ----

std::string DemoSource() {
    const char* path = STROKE_DEMO_SOURCE;
    std::FILE* f = std::fopen(path, "rb");
    std::string text;
    if (f == nullptr)
        return text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

std::vector<std::uint8_t> BuildStrokeFont(const std::string& source) {
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    EXPECT_TRUE(tools::ParseStrokeSource(source, &faces, &error)) << error;
    return tools::BuildOutlineFont(faces);
}

// The drawn glyph as rows of '#' and '.', glyphWidth x glyphRows (1-bit mode).
std::vector<std::string> Picture(const glyphtest::TDrawn& d) {
    std::vector<std::string> rows;
    for (int r = 0; r < d.request.glyphRows; ++r) {
        std::string row;
        for (int c = 0; c < d.request.glyphWidth && c < d.pitch * 8; ++c)
            row += (d.bits[std::size_t(r) * d.pitch + c / 8] >> (7 - c % 8)) & 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::string Join(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows)
        s += r + "\n";
    return s;
}

TEST(StrokeGlyph, CrossOfTwoBarsAtSixteenPixels) {
    // Bars from (16, 64) to (112, 64) and from (64, 12) to (64, 116) on the
    // 128-unit em, half width 12/256 of the em (0.75 pixel at 16 pixels): the
    // horizontal bar covers y 7.25-8.75 and x 2-14, the vertical one x
    // 7.25-8.75 and y 1.5-14.5. A 1-bit pixel is set when the stroke covers
    // more than half of it, so the vertical bar's half-covered end rows 1 and
    // 14 stay clear. The glyph box starts at pixel (2, 1).
    enginetest::TEngine t(BuildStrokeFont(DemoSource()));
    ASSERT_EQ(t.result, 1);
    const glyphtest::TDrawn d = glyphtest::Draw(t, 0x5341, 16, 0, 4, 40);
    ASSERT_GE(d.result, 0);
    const std::vector<std::string> expect = {
        "............", ".....##.....", ".....##.....", ".....##.....", ".....##.....",
        ".....##.....", "############", "############", ".....##.....", ".....##.....",
        ".....##.....", ".....##.....", ".....##.....", "............",
    };
    auto picture = Picture(d);
    ASSERT_GE(picture.size(), expect.size());
    for (auto& row : picture)
        row.resize(12);
    picture.resize(14);
    EXPECT_EQ(Join(picture), Join(expect));
    EXPECT_EQ(d.request.originX, -2); // the pen lies two columns left of the bitmap
}

TEST(StrokeGlyph, EveryDemoGlyphDrawsInBothModes) {
    enginetest::TEngine t(BuildStrokeFont(DemoSource()));
    ASSERT_EQ(t.result, 1);
    for (std::uint32_t code : {0x5341u, 0x53E3u, 0x4EBAu, 0x30CEu, 0x4E09u}) {
        for (int size : {12, 16, 24, 48, 200}) {
            for (std::uint16_t mode : {0, 2}) {
                const glyphtest::TDrawn d = glyphtest::Draw(t, code, size, mode, 80, 220);
                ASSERT_GE(d.result, 0) << std::hex << code << " " << size;
                int ink = 0;
                for (auto b : d.bits)
                    ink += b != 0;
                EXPECT_GT(ink, 0) << std::hex << code << std::dec << " at " << size;
                EXPECT_GT(d.request.inkWidth, size / 4);
            }
        }
    }
}

TEST(StrokeGlyph, ComponentOutsideTheStrokeRangeOrWithBadProgramFails) {
    std::string source = DemoSource();
    // A second component whose code has no program draws nothing; one past
    // the range fails; a program that stops with an error fails with -64.
    source += "stroke-glyph 6 1@16,64+112,64/10,0,0 40@1,1\n";
    source += "map 0x41=6 0x42=7 0x43=8\n";
    source += "stroke-range 1 31\n";
    source += "program 3 1\nPOP r1\nEND\nend\nstroke-glyph 7 3@1,1\n";
    source += "stroke-glyph 8 1@16,64+112,64/10,0,0 9@1,1\n";
    enginetest::TEngine t(BuildStrokeFont(source));
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(glyphtest::Draw(t, 0x41, 16, 0, 4, 40).result, kErrStrokeRange);
    EXPECT_EQ(glyphtest::Draw(t, 0x42, 16, 0, 4, 40).result, kErrStrokeFailed);
    EXPECT_GE(glyphtest::Draw(t, 0x43, 16, 0, 4, 40).result, 0);
}

// The demo's straight bar (program 1) after a prelude that drives registers to 32-bit
// values: a register doubled 17 times from the largest SETY (about 1.6e9 at 24 pixels) and its
// negative, a normal over the segment between them, SUBU and SUBY of them and a foot frame
// with the point and the reference that far apart.
std::string HostileBarProgram(int number, int normals) {
    std::string p = "program " + std::to_string(number) + " 2\n  params 0 1 0\n" +
                    "  LOADP p:r0 p:r1 wmx:r2\n  SETY r8 32767\n  SETY r9 -32768\n";
    for (int i = 0; i < 17; ++i)
        p += "  ADDY32 r8 r8\n  ADDY32 r9 r9\n";
    p += "  SETX r10 512\n";
    for (int i = 0; i < normals; ++i)
        p += "  NORMPT r9 r8 0x0A0B\n";
    p += "  CPY r12 r8\n  SUBU r12 r9\n  CPY r13 r8\n  SUBY r13 r9\n"
         "  SETY r14 0\n  SETX r14 0\n  CPY r15 r9\n  FOOTA r8 r14 16384 8192\n"
         "  NORMPAIR r0 r1 0x0253\n  SUMDIF r6 r1 r5\n  BEGIN r3\n  ANCHA r6\n  ANCHA r7\n"
         "  ANCHB r4\n  CLOSE 0\n  END\nend\n";
    return p;
}

TEST(StrokeGlyph, RegistersDrivenToThirtyTwoBitsLeaveTheStrokeAsItIs) {
    const std::string source = DemoSource() + HostileBarProgram(3, 1) +
                               "stroke-glyph 6 1@16,64+112,64/12,0,0\n"
                               "stroke-glyph 7 3@16,64+112,64/12,0,0\nmap 0x41=6 0x42=7\n";
    enginetest::TEngine t(BuildStrokeFont(source));
    ASSERT_EQ(t.result, 1);
    for (int size : {16, 24, 200}) {
        for (std::uint16_t mode : {0, 2}) {
            SCOPED_TRACE(testing::Message() << size << " mode " << mode);
            const glyphtest::TDrawn plain = glyphtest::Draw(t, 0x41, size, mode, 80, 220);
            const glyphtest::TDrawn hostile = glyphtest::Draw(t, 0x42, size, mode, 80, 220);
            ASSERT_GE(plain.result, 0);
            EXPECT_EQ(hostile.result, plain.result);
            EXPECT_EQ(hostile.bits, plain.bits);
            EXPECT_EQ(hostile.request.glyphWidth, plain.request.glyphWidth);
        }
    }
}

TEST(StrokeGlyph, AnEmbeddedBitmapIsDrawnBeforeTheSizeAdjustment) {
    // Glyph 1's stroke program fails (-64), and its gray size adjustment at 12 pixels strokes
    // it in a trial pass (stroke separation). At 12 pixels its embedded strike stands for the
    // glyph before any adjustment; at 16 pixels (no strike) the program's failure shows.
    const std::string source =
        "face 1\nfirst-glyph 0\nmetrics units=256 ascent=224 descent=32\nmap 0x41=1\n"
        "stroke-range 1 4\nprogram 3 1\nPOP r1\nEND\nend\nstroke-glyph 1 3@16,16\n"
        "gray-bitmap indexed 12 1 fff/f0f/fff\n"
        "adjust-range 1 1 0\nadjust 1\n  gray 12 separate-y+\nend\n";
    enginetest::TEngine t(BuildStrokeFont(source));
    ASSERT_EQ(t.result, 1);
    const glyphtest::TDrawn strike = glyphtest::Draw(t, 0x41, 12, 2, 40, 40);
    EXPECT_EQ(strike.result, 1);
    EXPECT_EQ(strike.bits[0], 240);
    EXPECT_EQ(strike.bits[40 + 1], 0);
    EXPECT_EQ(strike.bits[2 * 40 + 2], 240);
    EXPECT_EQ(glyphtest::Draw(t, 0x41, 16, 2, 40, 40).result, kErrStrokeFailed);
}

TEST(StrokeGlyph, PatchesScaleWeightsAndHideContours) {
    // Glyph 1 (two bars) at 24 pixels with patch data: op 8 scales component
    // 0's weights by (64 + 128) / 128, op 13 hides contour 1 of group 1.
    auto extents = [](const std::string& source) {
        enginetest::TEngine t(BuildStrokeFont(source));
        EXPECT_EQ(t.result, 1);
        const glyphtest::TDrawn d = glyphtest::Draw(t, 0x5341, 24, 2, 40, 40);
        EXPECT_GE(d.result, 0);
        const TGlyphOutline& o = t->outline;
        std::int32_t lo = 1 << 30, hi = -(1 << 30);
        for (int p = 0; p <= o.contourEnd[0]; ++p) {
            lo = std::min(lo, o.y[p]);
            hi = std::max(hi, o.y[p]);
        }
        return std::pair{hi - lo, o.contourCount > 1 ? o.contourFlags[1] : -1};
    };
    const auto plain = extents(DemoSource());
    const auto patched = extents(DemoSource() + "patch 24 24 1 8 0 64 13 1 1\n");
    EXPECT_NEAR(patched.first, plain.first * 3 / 2, 4);
    EXPECT_EQ(plain.second & kContourHidden, 0);
    EXPECT_EQ(patched.second & kContourHidden, kContourHidden);
}

// ---- size adjustment ----

struct TAdjustFixture {
    enginetest::TEngine t;
    explicit TAdjustFixture(const std::string& entries, int points = 3)
        : t(BuildStrokeFont(Source(entries, points))) {}
    static std::string Source(const std::string& entries, int points) {
        std::string s = "face 1\nfirst-glyph 0\nmetrics units=256 ascent=224 descent=32\n"
                        "map 0x41=1\nstroke-range 1 4\n";
        s += "program 1 " + std::to_string(points) + "\nparams 0\nEND\nend\n";
        std::string comp = "1@10,20";
        for (int k = 1; k < points; ++k) {
            comp += '+';
            comp += std::to_string(30 + 10 * k);
            comp += ',';
            comp += std::to_string(50 + 10 * k);
        }
        comp += "/7";
        s += "stroke-glyph 1 " + comp + " " + comp + "\n";
        s += "adjust-range 1 1 10\nadjust 1\n" + entries + "\nend\n";
        return s;
    }
    // Loads glyph 1 at the size and mode and returns the adjustment's result.
    int Load(int size, std::uint16_t mode = 2) {
        t->renderMode = mode;
        t->xSize = t->ySize = std::uint16_t(size);
        if (ApplySelection(t.get()) < 0)
            return -1000;
        t->glyph = TGlyphState{};
        t->glyph.renderFlags = kRenderMeasure;
        const int r = LoadGlyphRecord(t.get(), 1);
        if (r < 0)
            return r;
        return 0;
    }
    TGlyphComponent& C(int i) { return reinterpret_cast<TGlyphComponent*>(t->components)[i]; }
};

TEST(StrokeAdjust, SizeRangesSelectTheEntries) {
    // Base size 10. "12": only at 12; "-14": every size up to 14; an entry for
    // sizes up to 10 met at 12 ends the program.
    struct {
        const char* entries;
        int size;
        int x0;
    } cases[] = {
        {"gray 12 move 0 0 5 0", 12, 15},
        {"gray 12 move 0 0 5 0", 13, 10},
        {"gray 12 move 0 0 5 0", 11, 10},
        {"gray -14 move 0 0 5 0", 3, 15},
        {"gray -14 move 0 0 5 0", 14, 15},
        {"gray -14 move 0 0 5 0", 15, 10},
        {"gray 11-13 move 0 0 5 0", 13, 15},
        {"gray 11-13 move 0 0 5 0", 10, 10},
        {"gray 10 move 0 0 1 0\ngray 12 move 0 0 5 0", 12, 10},
        {"gray 14 move 0 0 1 0\ngray 12 move 0 0 5 0", 12, 15},
        {"gray 30-40 move 0 0 1 0\ngray 12 move 0 0 5 0", 12, 15},
    };
    for (const auto& c : cases) {
        TAdjustFixture f(c.entries);
        ASSERT_EQ(f.Load(c.size), 0) << c.entries;
        EXPECT_EQ(f.C(0).x, c.x0) << c.entries << " at " << c.size;
    }
}

TEST(StrokeAdjust, OneBitModeUsesOnlyItsOwnEntries) {
    TAdjustFixture gray("gray 12 move 0 0 5 0");
    ASSERT_EQ(gray.Load(12, 0), 0);
    EXPECT_EQ(gray.C(0).x, 10) << "no 1-bit entries: nothing adjusted";
    TAdjustFixture both("gray 12 move 0 0 5 0\nmono 12 move 0 0 0 3");
    ASSERT_EQ(both.Load(12, 0), 0);
    EXPECT_EQ(both.C(0).x, 10);
    EXPECT_EQ(both.C(0).y, 23);
    ASSERT_EQ(both.Load(12, 2), 0);
    EXPECT_EQ(both.C(0).x, 15);
    EXPECT_EQ(both.C(0).y, 20);
}

TEST(StrokeAdjust, PointOps) {
    // Loaded points of each component: P0 (10, 20), P1 (40, 60), P2 (50, 70).
    struct {
        const char* entries;
        int comp, point, x, y;
    } cases[] = {
        {"gray 12 same-y 0 2", 0, 2, 50, 60},  // partner of point 2 is point 1
        {"gray 12 same-x 0 0", 0, 0, 40, 20},  // partner of point 0 is point 1
        {"gray 12 mid 0 0 1 2", 1, 2, 30, 45}, // midpoint of (10,20) and (50,70)
        {"gray 12 mid-x 0 0 1 2", 1, 2, 30, 70},
        {"gray 12 copy 0 1 1 0", 1, 0, 40, 60},
        {"gray 12 copy-y 0 1 1 0", 1, 0, 10, 60},
        {"gray 12 keep 0 1", 0, 1, 10, 20}, // point 1 takes point 0's place
        {"gray 12 move 0 2 -3 4", 0, 2, 47, 74},
        {"gray 12 move 0 2 -3 4\ngray 12 move 0 2 1 1", 0, 2, 48, 75},
        {"gray 12 diagonal 0 1", 0, 1, 10 + 35, 20 + 35}, // |(30, 40)| = 50, 50 / sqrt 2
    };
    for (const auto& c : cases) {
        TAdjustFixture f(c.entries);
        ASSERT_EQ(f.Load(12), 0) << c.entries;
        const TGlyphComponent& g = f.C(c.comp);
        const int x = c.point == 0 ? g.x : g.pointX[c.point - 1];
        const int y = c.point == 0 ? g.y : g.pointY[c.point - 1];
        EXPECT_EQ(x, c.x) << c.entries;
        EXPECT_EQ(y, c.y) << c.entries;
    }
}

TEST(StrokeAdjust, RampAddsOnlyTheStepThatLandsOnTheSize) {
    // Range 10-20 from the lower size 10: steps of 2 land on 12, 14, ...; a
    // step that passes the requested size without landing on it adds nothing.
    for (auto [size, x] : {std::pair{12, 11}, std::pair{14, 12}, std::pair{13, 10},
                           std::pair{16, 10}, std::pair{19, 13}}) {
        TAdjustFixture f("gray 10-20 move 0 0 0 0 ramp 2:1:0 2:2:0 5:3:0");
        ASSERT_EQ(f.Load(size), 0);
        EXPECT_EQ(f.C(0).x, x) << size;
    }
}

TEST(StrokeAdjust, LeaveOutEndStyleAndCancel) {
    TAdjustFixture f("gray 12 leave 1\ngray 12 end-style-2 0 77");
    ASSERT_EQ(f.Load(12), 0);
    EXPECT_EQ(f.C(1).skip, 1);
    EXPECT_EQ(f.C(0).endStyle, 2);
    EXPECT_EQ(f.C(0).endParameter, 77);
    // Cancel clears what earlier ops set and applies nothing.
    TAdjustFixture g("gray 12 leave 1\ngray 12 move 0 0 5 0\ngray 12 cancel");
    ASSERT_EQ(g.Load(12), 0);
    EXPECT_EQ(g.C(1).skip, 0);
    EXPECT_EQ(g.C(0).x, 10);
    // Without an entry for the size, no flag is left over from the last glyph.
    ASSERT_EQ(f.Load(13), 0);
    EXPECT_EQ(f.C(1).skip, 0);
}

TEST(StrokeAdjust, WidthsAndPixelSnaps) {
    // Widths are bytes: the loaded 7 plus 5 is 12; a byte above 127 narrows (250 acts as -6),
    // and the sum wraps like a byte at every step.
    for (const auto& [entries, width] :
         {std::pair{"gray 12 width 0 0 5", 12}, std::pair{"gray 12 width 0 0 250", 1},
          std::pair{"gray 12 width 0 0 249", 0},
          std::pair{"gray 12 width 0 0 255\ngray 12 width 0 0 255", 5},
          std::pair{"gray 12 width 0 0 200\ngray 12 width 0 0 60", 11}}) {
        TAdjustFixture f(entries);
        ASSERT_EQ(f.Load(12), 0) << entries;
        EXPECT_EQ(f.C(0).width[0], width) << entries;
        EXPECT_EQ(f.C(1).width[0], 7) << entries;
    }
    // Snap: x1 = 10 at 12 pixels: 10 x 12 mod 256 = 120, (120 - 128) / 12 = 0.
    // At 20 pixels: 200 - 128 = 72, / 20 = 3: point (1, 0) moves left 3.
    TAdjustFixture g("gray -30 snap-x 0 0 1 0");
    ASSERT_EQ(g.Load(20), 0);
    EXPECT_EQ(g.C(1).x, 7);
}

TEST(StrokeAdjust, ALateSnapMeasuresAPointMovedFarOut) {
    // 660 moves of 32,767 take point (0, 0) from y 20 to 21,626,240 (written back as 255): at
    // 100 pixels that times the size passes 32 bits. 21,626,240 x 100 mod 256 is 0, so the late
    // snap moves point (1, 1) from 60 by (128 - 0) / 100 = 1.
    std::string entries;
    for (int i = 0; i < 660; ++i)
        entries += "gray 100 move 0 0 0 32767\n";
    TAdjustFixture f(entries + "gray 100 snap-y-late 0 0 1 1");
    ASSERT_EQ(f.Load(100), 0);
    EXPECT_EQ(f.C(0).y, 255);
    EXPECT_EQ(f.C(1).pointY[0], 61);
    EXPECT_EQ(f.C(0).pointY[0], 60);
}

// ---- separation ----

TEST(StrokeSeparation, TrackerMarksNeighboursOnePixelApart) {
    // Rows of 256 units. Three horizontal strokes: rows 4 (along 0-1000), 5
    // (500-2000) and 9 (0-100).
    auto record = [](TStrokeTracker* t) {
        RecordStroke(t, 4 * 256 + 10, 0);
        RecordStroke(t, 4 * 256 + 10, 1000);
        RecordStroke(t, 5 * 256 + 10, 500);
        RecordStroke(t, 5 * 256 + 10, 2000);
        RecordStroke(t, 9 * 256, 0);
        RecordStroke(t, 9 * 256, 100);
    };
    auto nudges = [](TStrokeTracker* t) {
        std::vector<std::int32_t> v;
        for (int i = 0; i < 6; ++i) {
            v.push_back(NudgeStroke(t, 0));
            RecordStroke(t, 0, 0);
        }
        return v;
    };
    TStrokeTracker t{};
    ResetTracker(&t, 1 | 8);
    record(&t);
    EXPECT_EQ(NudgeStroke(&t, 0), 0) << "nothing is nudged while recording";
    FinishTracker(&t);
    EXPECT_EQ(t.mode, 1);
    // Direction 1: the stroke on row 4 has a neighbour on row 5 and moves away.
    EXPECT_EQ(nudges(&t), (std::vector<std::int32_t>{-128, -128, 0, 0, 0, 0}));
    // Direction 2 marks the one on row 5 instead, nudged the other way.
    ResetTracker(&t, 2 | 8);
    record(&t);
    FinishTracker(&t);
    EXPECT_EQ(nudges(&t), (std::vector<std::int32_t>{0, 0, 128, 128, 0, 0}));
    // Extents that do not overlap are no neighbours.
    ResetTracker(&t, 1 | 8);
    RecordStroke(&t, 4 * 256, 0);
    RecordStroke(&t, 4 * 256, 100);
    RecordStroke(&t, 5 * 256, 200);
    RecordStroke(&t, 5 * 256, 300);
    FinishTracker(&t);
    EXPECT_EQ(nudges(&t), (std::vector<std::int32_t>(6, 0)));
}

// Two horizontal bars of a straight-bar program from x 16 to 112 at heights y1 and y2 (128-unit
// em), half width w/256 of the em, with one size adjustment entry, drawn at 16 pixels in 1-bit
// mode.
struct TTwoBars {
    enginetest::TEngine t;
    glyphtest::TDrawn d;
    TTwoBars(int y1, int y2, int w, const std::string& entry)
        : t(BuildStrokeFont(Source(y1, y2, w, entry))) {
        EXPECT_EQ(t.result, 1);
        d = glyphtest::Draw(t, 0x41, 16, 0, 4, 40);
        EXPECT_GE(d.result, 0);
    }
    static std::string Source(int y1, int y2, int w, const std::string& entry) {
        auto bar = [w](int y) {
            const std::string h = std::to_string(y);
            return "1@16," + h + "+112," + h + "/" + std::to_string(w) + ",0,0";
        };
        return "face 1\nfirst-glyph 0\nmetrics units=256 ascent=224 descent=32\nmap 0x41=1\n"
               "stroke-range 1 4\n"
               "program 1 2\nparams 0 1 0\nLOADP p:r0 p:r1 wmy:r2\n"
               "HEDGE r3 r0 r2\nHEDGE r5 r1 r2\n"
               "BEGIN r3\nANCHA r5\nANCHA r6\nANCHB r4\nCLOSE 0\nEND\nend\n"
               "stroke-glyph 1 " +
               bar(y1) + " " + bar(y2) + "\nadjust-range 1 1 0\nadjust 1\n" + entry + "\nend\n";
    }
    // The outline's distance from the first bar's bottom to the second bar's top (1/256 pixel).
    std::int32_t Gap() {
        const TGlyphOutline& o = t->outline;
        EXPECT_EQ(o.contourCount, 2);
        std::int32_t bottom1 = -1 << 30, top2 = 1 << 30;
        for (int p = 0; p <= o.contourEnd[0]; ++p)
            bottom1 = std::max(bottom1, o.y[p]);
        for (int p = o.contourEnd[0] + 1; p <= o.contourEnd[1]; ++p)
            top2 = std::min(top2, o.y[p]);
        return top2 - bottom1;
    }
    // The bitmap's rows from the first inked one to the last: '#' inked, '.' blank.
    std::string Rows() const {
        std::string s;
        for (const std::string& row : Picture(d))
            s += row.find('#') != std::string::npos ? '#' : '.';
        const auto first = s.find('#'), last = s.rfind('#');
        return first == std::string::npos ? s : s.substr(first, last - first + 1);
    }
};

TEST(StrokeSeparation, TouchingStrokesAreNudgedApart) {
    // Two horizontal bars on neighbouring tracker rows (centres at 896 and
    // 1152 units at 16 pixels, where the edge snapping leaves them): with
    // "separate-y+" the upper one moves 128 units away from the lower one,
    // 256 in the outline's 1/256 pixel.
    const std::int32_t plain = TTwoBars(56, 72, 6, "mono 16 nothing 0 0 0").Gap();
    EXPECT_EQ(plain, 2 * (256 - 2 * 48));
    EXPECT_EQ(TTwoBars(56, 72, 6, "mono 16 separate-y+").Gap(), plain + 256);
    EXPECT_EQ(TTwoBars(56, 72, 6, "mono 15 separate-y+").Gap(), plain) << "no entry for the size";
}

TEST(StrokeSeparation, BarsOnePixelApartKeepTheirGapInTheBitmap) {
    // Two bars one pixel thick (half width 8/256 of the em) on neighbouring tracker rows, one
    // blank pixel row between them. Either direction marks one bar (the upper one looking
    // beyond, the lower one looking before) and moves it one pixel away from the other: the
    // blank row becomes two. Moved the other way (+128 for direction 1, -128 for direction 2)
    // the marked bar lands on the blank row and the bars merge ("##").
    EXPECT_EQ(TTwoBars(60, 76, 8, "mono 16 nothing 0 0 0").Rows(), "#.#");
    EXPECT_EQ(TTwoBars(60, 76, 8, "mono 16 separate-y+").Rows(), "#..#");
    EXPECT_EQ(TTwoBars(60, 76, 8, "mono 16 separate-y-").Rows(), "#..#");
}

} // namespace

// ---- garbage ----

#include "OutlineFuzzEntry.h"
#include "StrokeFuzzEntry.h"

namespace {

TEST(StrokeGarbage, RandomProgramsAndDamagedStrokeFonts) {
    // Deterministic garbage: random programs (some with a valid header and
    // instruction words from the instruction set), then the demo font with
    // bytes flipped, through the whole engine.
    std::uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> p(8 + next() % 200);
        for (auto& b : p)
            b = std::uint8_t(next());
        if (round % 2) {
            p[0] = std::uint8_t(p.size());
            p[1] = 0;
            p[6] = std::uint8_t(next() % 4);
            p[7] = 0;
            for (std::size_t i = 8 + 2 * p[6] + 1; i < p.size(); i += 2)
                p[i] = std::uint8_t(0x10 + next() % 0xAC);
        }
        FuzzStrokeProgram(p.data(), p.size());
    }
    const std::vector<std::uint8_t> font = BuildStrokeFont(DemoSource());
    ASSERT_FALSE(font.empty());
    for (int round = 0; round < 40; ++round) {
        std::vector<std::uint8_t> damaged = font;
        for (int k = 0; k < 1 + round % 8; ++k)
            damaged[next() % damaged.size()] = std::uint8_t(next());
        FuzzOutlineFont(damaged.data(), damaged.size());
    }
}

} // namespace
