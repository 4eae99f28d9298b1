// The plain build's synthesis transform in doubles against the same
// transform in 64-bit integers, on subband samples up to the limit of the
// doubles' range: every one of the 32 values must be the same whole number
// (the samples are then the same bit for bit).
#include "Mp3Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

constexpr std::int32_t kHigh = (1 << 25) - 1, kLow = -(1 << 25);

// Both ways on work (two slots from slot 0), compared value by value.
void ExpectSameTransform(const std::int32_t* work) {
    std::int64_t doubles[2][32], integers[2][32];
    mp3::SynthesisTransform(work, 0, true, doubles);
    mp3::SynthesisTransform(work, 0, false, integers);
    for (int slot = 0; slot < 2; ++slot)
        for (int m = 0; m < 32; ++m)
            ASSERT_EQ(doubles[slot][m], integers[slot][m]) << "slot " << slot << ", value " << m;
}

TEST(Mp3Synthesis, TransformInDoublesIsExactUpToItsLimit) {
    std::int32_t work[576] = {};
    // The largest samples with the signs of each cosine row (the largest
    // values of that output and of the sums leading to it), and negated; also
    // with the largest multiple of 32 (the first products are whole numbers
    // then, which a rounding error past the limit shows in).
    for (int row = 0; row < 128; ++row) {
        SCOPED_TRACE(row);
        const std::int32_t high = row < 64 ? kHigh : kHigh & ~31;
        for (int k = 0; k < 32; ++k) {
            const bool up = std::cos((2 * k + 1) * (row % 32) * M_PI / 64) >= 0;
            work[18 * k] = up != (row % 64 >= 32) ? high : kLow;
            work[18 * k + 1] = up != (row % 64 >= 32) ? kLow : high;
        }
        ExpectSameTransform(work);
    }
    // Random signs at the limits, and random samples across the range.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        for (int k = 0; k < 32; ++k)
            for (int slot = 0; slot < 2; ++slot)
                work[18 * k + slot] = round % 2
                                          ? (random() & 1 ? kHigh : kLow)
                                          : static_cast<std::int32_t>(random() % (1u << 26)) + kLow;
        ExpectSameTransform(work);
    }
}

} // namespace
