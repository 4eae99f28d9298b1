// Requantisation against its formula, worked out here from the definitions
// of the tables it uses: a line q at global gain g (above 89) with the
// scale-factor exponent u is
//   v = floor(sign(q) x G(g) x P(|q|) / 2^k),  k = 19 below gain 210, else 9
//   value = floor(v x S(u) / 2^24), held to +-2^26
// with G(g) = 2^((g - 210) / 4) x 2^29 (below 210) or x 2^19, P(n) =
// n^(4/3) x 128 and S(u) = 2^(-u / 2) x 2^24, each rounded to the nearest
// whole number. The sign is given before the shifts, so a negative line
// floors away from zero. Each kernel set the processor has, and the kernel of
// a build without SSE2, over a table of gains, exponents and lines of both
// signs.
#include "Mp3KernelTest.h"
#include "Mp3Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace mp3test;

std::int64_t Nearest(double v) {
    return std::llround(v);
}

// floor(v / 2^k) for any sign, by division (not by the shift under test).
__int128 FloorDiv(__int128 v, int k) {
    const __int128 d = __int128(1) << k;
    __int128 r = v / d;
    if (v % d != 0 && v < 0)
        --r;
    return r;
}

std::int32_t Formula(int g, int q, int u) {
    if (g <= 89 || q == 0)
        return 0;
    const std::int64_t gain =
        Nearest(std::pow(2.0, (g - 210) / 4.0) * (g < 210 ? 536870912.0 : 524288.0));
    const int n = std::abs(q);
    const std::int64_t power = Nearest(n * std::cbrt(double(n)) * 128.0);
    const std::int64_t scale = Nearest(std::pow(2.0, -u / 2.0) * 16777216.0);
    const __int128 v = FloorDiv(__int128(q < 0 ? -gain : gain) * power, g < 210 ? 19 : 9);
    const __int128 value = FloorDiv(v * scale, 24);
    return static_cast<std::int32_t>(std::clamp<__int128>(value, -(1 << 26), 1 << 26));
}

struct TLine {
    int q, u;
};

// Lines of both signs at every exponent of the table, for one gain.
std::vector<TLine> Lines() {
    const int magnitudes[] = {1, 2, 3, 5, 7, 15, 16, 17, 100, 1000, 4097, 8191, 8206};
    const int exponents[] = {0, 1, 2, 3, 5, 8, 13, 24, 36, 47, 58};
    std::vector<TLine> lines;
    for (const int u : exponents) {
        lines.push_back({0, u});
        for (const int m : magnitudes) {
            lines.push_back({-m, u});
            lines.push_back({m, u});
        }
    }
    return lines;
}

// Requantises lines at gain g with the kernels switched on now (or the
// portable ones) and compares each value with the formula's.
void ExpectFormula(int g, const std::vector<TLine>& lines, bool portable) {
    std::vector<std::int16_t> q;
    std::vector<int> u;
    for (const TLine& l : lines) {
        q.push_back(static_cast<std::int16_t>(l.q));
        u.push_back(l.u);
    }
    std::vector<std::int32_t> out(lines.size());
    mp3::RequantiseLines(q.data(), u.data(), static_cast<int>(lines.size()), g, portable,
                         out.data());
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(out[i], Formula(g, lines[i].q, lines[i].u))
            << "global gain " << g << ", line " << lines[i].q << ", exponent " << lines[i].u;
}

TEST(Mp3Requantise, NegativeLinesFloorAsTheFormula) {
    // The worked case: gain 150 (G = 2^14), |q| 3 (P = 554): 16384 x 554 / 2^19
    // is 17.3, so 17 for the positive line and -18 for the negative one.
    ASSERT_EQ(Formula(150, 3, 0), 17);
    ASSERT_EQ(Formula(150, -3, 0), -18);
    const std::vector<TLine> lines = Lines();
    ASSERT_LE(lines.size(), 576u);
    const int gains[] = {89, 90, 91, 117, 150, 151, 176, 209, 210, 211, 233, 255};
    auto eachGain = [&](bool portable) {
        for (const int g : gains) {
            ExpectFormula(g, lines, portable);
            ExpectFormula(g, {{-3, 0}, {3, 0}, {-3, 1}}, portable); // fewer than 8 lines
        }
    };
    WithEachKernel([&] { eachGain(false); });
    SCOPED_TRACE("kernel of a build without SSE2");
    eachGain(true);
}

} // namespace
