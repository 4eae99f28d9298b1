// The hinting interpreter on worked cases: each program runs over a few points
// (x only, y 0) and the points, reference points, stack depth and result are
// checked against values worked out by hand. With 64 units per em for each pixel of
// the size, one font unit is one 26.6 unit, so the points' numbers read directly.
#include <gtest/gtest.h>

#include <vector>

#include "KTCommon/FontGlyph.h"

namespace {

struct THintCase {
    const char* name;
    std::vector<std::uint8_t> program;
    std::vector<std::int32_t> x;       // points (one contour), font units
    std::vector<std::int16_t> cvt;     // control values, font units
    int size;                          // pixels
    int result;                        // RunHintProgram's result
    std::vector<std::int32_t> expectX; // x after the run (26.6), empty: not checked
    int rp0, depth;                    // -1: not checked
};

struct TRun {
    int result;
    std::vector<std::int32_t> x;
    THintTrace trace;
};

TRun RunCase(const std::vector<std::uint8_t>& program, std::vector<std::int32_t> xs,
             const std::vector<std::int16_t>& cvt, int size) {
    const std::int32_t n = std::int32_t(xs.size());
    xs.resize(xs.size() + 4, 0);
    std::vector<std::int32_t> ys(xs.size(), 0);
    const std::uint16_t end[1] = {std::uint16_t(n - 1)};
    THintPoints points{xs.data(), ys.data(), n, end, n > 0 ? 1 : 0};
    std::int32_t lsb = 0, advance = 512;
    TRun run{};
    run.result = RunHintProgramTraced(&points, size * 64, size * 64, 512 * size / 8, program.data(),
                                      std::int32_t(program.size()), cvt.data(),
                                      std::int32_t(cvt.size()), &lsb, &advance, &run.trace);
    xs.resize(std::size_t(n));
    run.x = xs;
    return run;
}

} // namespace

TEST(HintInterpreter, WorkedCases) {
    std::vector<std::uint8_t> overflow;
    for (int k = 0; k < 5; ++k) {
        overflow.push_back(0x40);
        overflow.push_back(255);
        overflow.insert(overflow.end(), 255, 1);
    }
    const std::vector<THintCase> cases = {
        {"PUSHB 5, SRP0", {0xB0, 5, 0x10}, {0}, {}, 8, 1, {}, 5, 0},
        {"NPUSHB beyond the free stack", overflow, {0}, {}, 8, -3, {}, -1, 1020},
        {"CALL of another function", {0xB0, 5, 0x2B}, {0}, {}, 8, -5, {}, -1, -1},
        {"CALL 72 drops four more", {0xB5, 9, 1, 2, 3, 4, 72, 0x2B}, {0}, {}, 8, 1, {}, -1, 1},
        {"CALL 72 without four below", {0xB2, 1, 2, 72, 0x2B}, {0}, {}, 8, -2, {}, -1, -1},
        {"CALL 72 with exactly four below", {0xB4, 1, 2, 3, 4, 72, 0x2B}, {0}, {}, 8, 1, {}, -1, 0},
        {"NPUSHB of no bytes", {0x40, 0, 0xB0, 5, 0x10}, {0}, {}, 8, 1, {}, 5, 0},
        {"NPUSHW of no words", {0x41, 0, 0x01}, {0}, {}, 8, 1, {}, -1, 0},
        {"PUSHW 0xFFFF is -1: MIRP at distance 0",
         {0xB0, 0, 0x10, 0xB9, 0x00, 0x01, 0xFF, 0xFF, 0xE0},
         {0, 100},
         {},
         8,
         1,
         {0, 0},
         0,
         0},
        // DELTAP1 0x37 at base 9 and 12 pixels per em: -1 x 64 / 8; 0x38: +8.
        {"DELTAP1 0x37 at 12 ppem", {0xB2, 0x37, 0, 1, 0x5D}, {10}, {}, 12, 1, {10 - 8}, -1, 0},
        {"DELTAP1 0x38 at 12 ppem", {0xB2, 0x38, 0, 1, 0x5D}, {10}, {}, 12, 1, {10 + 8}, -1, 0},
        {"DELTAP1 at another size", {0xB2, 0x38, 0, 1, 0x5D}, {10}, {}, 13, 1, {}, -1, 0},
        {"DELTAP1 pairs run out", {0xB1, 0, 2, 0x5D}, {10}, {}, 12, -2, {}, -1, -1},
        {"DELTAP1 point out of range", {0xB2, 0x38, 9, 1, 0x5D}, {10}, {}, 12, -6, {}, -1, -1},
        {"SPVTCA", {0x02}, {0}, {}, 8, -4, {}, -1, -1},
        {"an instruction not implemented (DUP)", {0xB0, 1, 0x20}, {0}, {}, 8, -5, {}, -1, -1},
        {"PUSHB past the end", {0xB3, 1, 2}, {0}, {}, 8, -1, {}, -1, -1},
        {"SRP0 on an empty stack", {0x10}, {0}, {}, 8, -2, {}, -1, -1},
        {"MDAP[r] rounds to the grid", {0xB0, 0, 0x2F}, {70}, {}, 8, 1, {64}, 0, 0},
        {"MDAP out of range sets rp0", {0xB0, 9, 0x2F}, {70}, {}, 8, -6, {}, 9, -1},
        {"RTHG", {0x19, 0xB0, 0, 0x2F}, {70}, {}, 8, 1, {96}, -1, -1},
        {"RTDG", {0x3D, 0xB0, 0, 0x2F}, {70}, {}, 8, 1, {64}, -1, -1},
        {"RDTG", {0x7D, 0xB0, 0, 0x2F}, {127}, {}, 8, 1, {64}, -1, -1},
        {"RUTG", {0x7C, 0xB0, 0, 0x2F}, {70}, {}, 8, 1, {128}, -1, -1},
        {"ROFF", {0x7A, 0xB0, 0, 0x2F}, {70}, {}, 8, 1, {70}, -1, -1},
        {"MIAP[r] within the cut-in takes the value",
         {0xB1, 0, 0, 0x3F},
         {100},
         {160},
         8,
         1,
         {192},
         0,
         0},
        {"MIAP[r] beyond the cut-in keeps the point",
         {0xB1, 0, 0, 0x3F},
         {100},
         {300},
         8,
         1,
         {128},
         0,
         0},
        {"MIAP control value out of range", {0xB1, 0, 3, 0x3F}, {100}, {170}, 8, -6, {}, -1, -1},
        {"MDRP[min, round] from rp0", {0xB0, 1, 0xCC}, {0, 100}, {}, 8, 1, {0, 128}, 0, 0},
        {"MDRP keeps the minimum distance", {0xB0, 1, 0xC8}, {0, 10}, {}, 8, 1, {0, 64}, 0, 0},
        {"MDRP[rp0] sets rp0", {0xB0, 1, 0xD0}, {0, 100}, {}, 8, 1, {0, 100}, 1, 0},
        {"MIRP[round] with auto flip", {0xB1, 1, 0, 0xE4}, {0, -100}, {128}, 8, 1, {0, -128}, 0, 0},
        {"SHP[rp1] by the reference's move",
         {0xB1, 1, 0, 0x2F, 0x33},
         {70, 100},
         {},
         8,
         1,
         {64, 94},
         0,
         0},
        {"SHP with an empty stack", {0x33}, {70, 100}, {}, 8, -6, {}, -1, -1},
        {"IUP[x] interpolates and shifts",
         {0xB1, 2, 0, 0x2E, 0x2F, 0x31},
         {0, 50, 100, 150},
         {},
         8,
         1,
         {0, 64, 128, 178},
         -1,
         0},
        {"IUP[x] with one touched point shifts all",
         {0xB0, 0, 0x2F, 0x31},
         {70, 100, 140},
         {},
         8,
         1,
         {64, 94, 134},
         -1,
         0},
        {"IUP[y] leaves x alone",
         {0xB0, 0, 0x2F, 0x30},
         {70, 100, 140},
         {},
         8,
         1,
         {64, 100, 140},
         -1,
         0},
        {"SVTCA[y] moves y only", {0x00, 0xB0, 0, 0x2F}, {70}, {}, 8, 1, {70}, -1, 0},
    };
    for (const THintCase& c : cases) {
        const TRun run = RunCase(c.program, c.x, c.cvt, c.size);
        EXPECT_EQ(run.result, c.result) << c.name;
        if (!c.expectX.empty()) {
            EXPECT_EQ(run.x, c.expectX) << c.name;
        }
        if (c.rp0 >= 0) {
            EXPECT_EQ(run.trace.rp0, c.rp0) << c.name;
        }
        if (c.depth >= 0) {
            EXPECT_EQ(run.trace.depth, c.depth) << c.name;
        }
    }
}

TEST(HintInterpreter, StepLimitAndPhantoms) {
    // 1,000,000 instructions run; one more stops the program.
    std::vector<std::uint8_t> steps(1000000, 0x01);
    EXPECT_EQ(RunCase(steps, {0}, {}, 8).result, 1);
    steps.push_back(0x01);
    EXPECT_EQ(RunCase(steps, {0}, {}, 8).result, -7);
    // No program: nothing runs. The advance phantom is rounded to whole pixels.
    EXPECT_EQ(RunCase({}, {0}, {}, 8).result, 0);
    std::vector<std::int32_t> xs = {10, 0, 0, 0, 0}, ys(5, 0);
    const std::uint16_t end[1] = {0};
    THintPoints points{xs.data(), ys.data(), 1, end, 1};
    std::int32_t lsb = 0, advance = 100; // 100 units at 1:1 -> 100 -> rounded 128
    const std::uint8_t program[] = {0x01};
    ASSERT_EQ(RunHintProgram(&points, 512, 512, 512, program, 1, nullptr, 0, &lsb, &advance), 1);
    EXPECT_EQ(lsb, 0);
    EXPECT_EQ(advance, 128);
}

TEST(HintInterpreter, PointsMovedFarBeyondTheGlyphStopAtTheBound) {
    // 400 points on a line (font units 0-399) of a 16-unit em at 48 pixels: each MIRP[rp0] of
    // the chain places the next point the control value 32,767 (6,291,264 in 26.6) past the
    // previous one, which becomes the reference. The chain would pass 2^31 at point 342; the
    // points stop at 2^26 (point 11 on). IUP then moves point 0, the one untouched, as its
    // neighbour point 1 moved (6,291,264 less the 192 it had).
    constexpr int kPoints = 400;
    std::vector<std::uint8_t> program = {0xB0, 0, 0x10}; // SRP0 0
    for (int k = 1; k < kPoints; ++k)
        program.insert(program.end(), {0xB9, std::uint8_t(k >> 8), std::uint8_t(k), 0, 0, 0xF0});
    program.push_back(0x31); // IUP[x]
    std::vector<std::int32_t> xs(kPoints + 4, 0), ys(kPoints + 4, 0);
    for (int k = 0; k < kPoints; ++k)
        xs[std::size_t(k)] = k;
    const std::uint16_t end[1] = {kPoints - 1};
    THintPoints points{xs.data(), ys.data(), kPoints, end, 1};
    const std::int16_t cvt[1] = {32767};
    std::int32_t lsb = 0, advance = 16;
    ASSERT_EQ(RunHintProgram(&points, 48 * 64, 48 * 64, 16, program.data(),
                             std::int32_t(program.size()), cvt, 1, &lsb, &advance),
              1);
    EXPECT_EQ(xs[0], 6291264 - 192);
    for (int k = 1; k < kPoints; ++k)
        ASSERT_EQ(xs[std::size_t(k)], std::min<std::int64_t>(6291264ll * k, 1 << 26)) << k;
    EXPECT_EQ(advance, 48 * 64);
}
