// Tables of the Layer III decoder and the synthesis filter (internal).
//
// Fixed-point units used throughout the decoder:
//   Q17  spectral and subband values (1.0 = 2^17)
//   Q7   the power table n^(4/3)
//   Q24  the scale-factor gains 2^(-u/2)
//   Q20  the MPEG-1 intensity ratios
//   Q15  IMDCT cosine-and-window products; V values of the synthesis filter
//   Q14  the synthesis window
//   Q13  the matrixing constants of the fast cosine transform
//   Q12  the alias-reduction butterflies
// Every product by a constant is taken as a 64-bit product shifted right
// arithmetically (MulShift), which rounds towards minus infinity.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <vector>

namespace mp3 {

/// (a * b) >> shift with a 64-bit intermediate, rounding towards minus infinity.
inline std::int32_t MulShift(std::int64_t a, std::int64_t b, int shift) {
    return static_cast<std::int32_t>((a * b) >> shift);
}

/// One Huffman code table: name, sizes, escape bits and its tree (null for
/// the tables without codes).
struct THuffTable {
    char name[3];
    BYTE xlen;
    BYTE ylen;
    BYTE linbits;
    WORD linmax;
    WORD ref; // 0xFFFF, or the table whose tree this one shares
    WORD treelen;
    const BYTE (*tree)[2];
};
/// Pair tables "00" to "31", then the quadruple tables "92" (A) and "93" (B).
extern const THuffTable kHuffTables[34];

/// Scale-factor band boundaries of one sampling frequency, padded with zeros.
struct TBandTable {
    WORD l[32];
    WORD s[32];
};
extern const TBandTable kBandTables[6];

extern const BYTE kSlen[2][16];
extern const BYTE kLsfBandsPerPartition[6][3][4];
extern const BYTE kPretab[22];
extern const std::int32_t kAliasCs[8];
extern const std::int32_t kAliasCa[8];
extern const std::int16_t kSynthesisWindow[512];

/// Magnitudes reachable by escape codes: 15 + 8191 (13 linbits).
inline constexpr int kPowerEntries = 8207;
/// Scale-factor exponents: long (15 + 3) << 1 and short (15 << 1) + 4 * 7 fit.
inline constexpr int kScaleEntries = 68;

/// Huffman codes by table look-up: each tree is turned into a first table
/// indexed by the next kHuffFirstBits bits and, for longer codes, further
/// tables indexed by the bits after those. An entry is either a leaf (the
/// pair's or quadruple's value, and the bits of its level that the code
/// uses) or a link to the next level's table (its start and index width).
/// Every index is below its table's size by construction, whatever the bits.
inline constexpr int kHuffFirstBits = 8;
inline constexpr std::uint32_t kHuffLink = 0x80000000u;
/// A leaf: value, code bits used at its level.
constexpr std::uint32_t HuffLeaf(int value, int bits) {
    return static_cast<std::uint32_t>(value) | (static_cast<std::uint32_t>(bits) << 8);
}
constexpr int HuffValue(std::uint32_t e) {
    return static_cast<int>(e & 0xFF);
}
constexpr int HuffBits(std::uint32_t e) {
    return static_cast<int>((e >> 8) & 63);
}
/// A link: start of the next table, its index width.
constexpr std::uint32_t HuffLinkTo(std::uint32_t start, int bits) {
    return kHuffLink | (static_cast<std::uint32_t>(bits) << 24) | start;
}
constexpr std::uint32_t HuffLinkStart(std::uint32_t e) {
    return e & 0xFFFFFF;
}
constexpr int HuffLinkBits(std::uint32_t e) {
    return static_cast<int>((e >> 24) & 31);
}

/// Whole pairs and quadruples by one look-up of the next kHuffFirstBits bits:
/// where a code and the sign bits after it (and no escape bits) fit in them,
/// the entry holds the signed values and the bits they take; otherwise it is
/// marked kHuffLink and the value is decoded code by code.
/// A pair entry: x and y as signed bytes, then the bits.
constexpr std::uint32_t HuffPair(int x, int y, int bits) {
    return static_cast<std::uint32_t>(x & 0xFF) | (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           (static_cast<std::uint32_t>(bits) << 16);
}
constexpr int HuffPairX(std::uint32_t e) {
    return static_cast<std::int8_t>(e & 0xFF);
}
constexpr int HuffPairY(std::uint32_t e) {
    return static_cast<std::int8_t>((e >> 8) & 0xFF);
}
constexpr int HuffPairBits(std::uint32_t e) {
    return static_cast<int>((e >> 16) & 63);
}
/// A quadruple entry: the four magnitudes (bit 3 the first value), their
/// signs (bit 7 the first value's, 1 negative), then the bits.
constexpr std::uint32_t HuffQuad(int magnitudes, int negatives, int bits) {
    return static_cast<std::uint32_t>(magnitudes) | (static_cast<std::uint32_t>(negatives) << 4) |
           (static_cast<std::uint32_t>(bits) << 8);
}
constexpr int HuffQuadValue(std::uint32_t e, int k) {
    return static_cast<int>((e >> (3 - k)) & 1) - 2 * static_cast<int>((e >> (7 - k)) & 1);
}
constexpr int HuffQuadBits(std::uint32_t e) {
    return static_cast<int>((e >> 8) & 63);
}

/// Tables computed once from their formulas.
struct TComputed {
    std::int32_t power[kPowerEntries]; // Q7: n^(4/3) * 128, rounded
    std::int32_t gain[256];            // 2^((g-210)/4) * 2^29 (g < 210) or * 2^19
    std::int32_t scale[kScaleEntries]; // Q24: 2^(-u/2)
    std::int32_t lsfIntensity[2][32];  // Q17: 2^(-k/4), 2^(-k/2)
    std::int32_t ratio[7];             // Q20: tan(p * pi / 12), 1048.0 for p = 6
    WORD reorder[6][576];              // short-block source index per target line
    // The 36-point IMDCT has 18 distinct outputs: x[17-i] = -x[i] and
    // x[35-i] = x[18+i] for i < 9. Rows hold the cosines of outputs 0-8 and
    // 18-26.
    std::int32_t imdctCos[18][18];   // Q15
    std::int32_t imdctCosT[18][20];  // imdctCos transposed ([k][row]), rows 18 and 19 zero
    std::int32_t imdctWindow[4][36]; // Q15 by block type (2 unused)
    // Cosines of lines 2j and 2j + 1 side by side for rows 4g to 4g + 3
    // ([j][g], rows 18 and 19 zero), and each output's window with its sign
    // (as the long-block IMDCT takes them) over 2^30, for the plain build's
    // SSE2 IMDCT.
    std::int16_t imdctCosPairs[9][5][8];
    double imdctWindowSigned[4][36];
    // Output i of a 12-point IMDCT times its window as one sum over the
    // lines k: the sign and cosine of its distinct output (y[5-i] = -y[i],
    // y[11-i] = y[6+i] for i < 3; Q15) times the window of output i (Q15).
    std::int32_t imdctShortT[6][12];      // Q30, by line and output
    double imdctShortScaled[6][12];       // the same over 2^30 (exact)
    std::int32_t dct[31];                 // Q13: 16 + 8 + 4 + 2 + 1 matrixing constants
    double dctScaled[31];                 // the same divided by 2^13 (exact)
    std::int16_t window[16][32][16];      // Q14: window by write position, sample, V slot
    std::uint32_t huffRoot[34];           // start of each table's first level (tables with trees)
    std::vector<std::uint32_t> huffCodes; // the look-up tables of every tree
    // Whole pairs or quadruples by the next kHuffFirstBits bits, per table
    // (tables with trees), with the pair tables' escapes taken into account.
    std::uint32_t huffWhole[34][1 << kHuffFirstBits];
};
/// The computed tables, built on first use (thread-safe static).
const TComputed& Computed();

/// Whether the decoder's AVX2 kernels run (the IMDCT's cosine sums, four
/// slots' synthesis transforms at once); on by default when the processor
/// has AVX2. They give the same samples as the plain ones; tests turn them
/// off to prove it. Returns the previous setting; never on without AVX2.
bool UseVectorKernels(bool on);
/// Whether the AVX2 kernels run now.
bool VectorKernels();
/// Whether the AVX2 kernels of the synthesis transform and the long-block
/// IMDCT take their 64-bit products and shifts from AVX-512 (VL, DQ); on by
/// default when the processor has them. The same samples again; tests turn
/// it off to prove it. Returns the previous setting; never on without
/// AVX-512.
bool UseWideKernels(bool on);
/// Whether the AVX-512 products run now (only with the AVX2 kernels).
bool WideKernels();
/// Whether the plain build's SSE2 kernels that compute whole numbers in
/// doubles may run: SSE arithmetic rounds to the nearest (the default) and
/// an inexact result raises no signal. Checked once per granule and channel.
bool DoublesExact();

/// The synthesis transform's 32 values of time slots from and from + 1 of
/// the subband samples `work` (18 a subband, each within +-2^25), for tests:
/// as the plain build takes them in doubles where `doubles` (and SSE2 is
/// there), otherwise in 64-bit integers.
void SynthesisTransform(const std::int32_t* work, int from, bool doubles, std::int64_t (*X)[32]);

/// The requantised values (Q17) of the quantised lines q[0..n) (n at most
/// 576) at a global gain, line i with the scale-factor exponent exponents[i],
/// for tests: with the kernels the decoder runs now, or where `portable`
/// with those of a build without SSE2.
void RequantiseLines(const std::int16_t* q, const int* exponents, int n, int globalGain,
                     bool portable, std::int32_t* out);

} // namespace mp3
