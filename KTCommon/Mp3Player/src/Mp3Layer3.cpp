// Layer III decoding: from the bit reservoir to 32 subbands of 18 samples.
//
// Per frame, after the main data has been gathered in the bit reservoir, each
// granule runs these steps:
//   1. per channel: scale factors (MPEG-1, or the low-sampling-rate scheme of
//      MPEG-2), Huffman decoding of the quantised lines (pairs in up to three
//      regions, then quadruples up to the end of the channel's part 2/3), and
//      requantisation: |q|^(4/3) * 2^((global_gain - 210) / 4) scaled by the
//      scale factors, in Q17;
//   2. stereo processing: mid/side and intensity stereo for joint-stereo frames;
//   3. per decoded channel: reordering of short blocks, alias reduction
//      between long subbands, the IMDCT (36 points for long blocks, three of 12
//      for short ones) with overlap-add into the previous granule, frequency
//      inversion of odd subbands, then the synthesis filter (Mp3Synthesis.cpp).
// All arithmetic is integer; products by constants are 64-bit products shifted
// right. Requantised values are held to +-2^26 (512.0 in Q17, far above a real
// signal) so that no later sum can overflow on damaged data.
// The long-block IMDCT and the requantisation each have an AVX2 kernel beside
// the plain one (used where the processor has AVX2): the same exact 64-bit
// products and sums, shifts and clamps, four lanes at a time. The plain
// build's SSE2 kernels take the IMDCTs in doubles that hold whole numbers
// exactly (for lines small enough, as any real signal's; the 64-bit code
// takes the others) and the requantisation in 64-bit SSE2 lanes.
#include "KTCommon/KTMp3Player.h"

#include "Mp3Tables.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace mp3;

namespace {

constexpr std::int32_t kValueLimit = 1 << 26;
constexpr int kMidSide = 5793; // 1/sqrt(2) in Q13
constexpr std::int64_t kHalfQ30 = std::int64_t(1) << 29;

std::int32_t Clamp(std::int64_t v, std::int32_t limit) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -limit, limit));
}

bool IsShort(const gr_info_s& g) {
    return g.window_switching_flag && g.block_type == 2;
}

// Output line i of a long block's 36 takes cosine sum kRawRow[i] times
// kRawSign[i]: x[17-i] = -x[i] and x[35-i] = x[18+i] for i < 9.
constexpr int kRawRow[36] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  8,  7,  6,  5,  4,  3,  2,  1,  0,
                             9, 10, 11, 12, 13, 14, 15, 16, 17, 17, 16, 15, 14, 13, 12, 11, 10, 9};
constexpr int kRawSign[36] = {1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  1};

// The 36-point IMDCT of one long-block subband: cosine sums in Q32 (exact
// 64-bit sums), each output times its window (Q15) with one rounded shift to
// Q17, then overlap-add: x gets the first half plus keep, keep the second half.
void ImdctLongPlain(std::int32_t* x, std::int32_t* keep, const std::int32_t* window,
                    const TComputed& t) {
    std::int64_t sums[18];
    for (int row = 0; row < 18; ++row) {
        std::int64_t sum = 0;
        for (int k = 0; k < 18; ++k)
            sum += std::int64_t(x[k]) * t.imdctCos[row][k];
        sums[row] = sum;
    }
    std::int64_t raw[36];
    for (int i = 0; i < 36; ++i)
        raw[i] = (kRawSign[i] * sums[kRawRow[i]] * window[i] + kHalfQ30) >> 30;
    for (int i = 0; i < 18; ++i) {
        x[i] = Clamp(raw[i] + keep[i], 1 << 30);
        keep[i] = Clamp(raw[18 + i], 1 << 29);
    }
}

#if defined(__SSE2__)
namespace sse2 {
// ImdctLongPlain for lines within +-2^23 whose cosine sums are below 2^36 in
// magnitude (real signals stay far below both); false, with nothing done,
// for others. Each line is split into high x 2^12 + low, both parts within
// +-2^11, and the 18 sums of each part's products with the 16-bit cosines
// (below 18 x 2^11 x 2^15 < 2^31) are taken by pairwise multiply-adds, four
// rows at a time. The sum high x 2^12 + low, its product with the signed
// window over 2^30 (the product below 2^51) and that plus 2^-31 are whole
// numbers or halves exactly held by doubles, and the last rounded to the
// nearest whole number (never halfway) is the floor of (product + 2^29) /
// 2^30. The outputs are then below 2^22, and the overlap-add's clamps
// cannot take hold.
bool ImdctLong(std::int32_t* x, std::int32_t* keep, int type, const TComputed& t) {
    std::int32_t bits = 0;
    for (int k = 0; k < 18; ++k)
        bits |= x[k] ^ (x[k] >> 31); // |x| - 1 for negative x
    if (bits >= (1 << 23))
        return false;
    alignas(16) std::int16_t parts[2][18];
    for (int k = 0; k < 18; ++k) {
        const std::int32_t low = ((x[k] + 2048) & 4095) - 2048;
        parts[0][k] = static_cast<std::int16_t>((x[k] - low) >> 12);
        parts[1][k] = static_cast<std::int16_t>(low);
    }
    __m128i high[5], low[5];
    for (int g = 0; g < 5; ++g)
        high[g] = low[g] = _mm_setzero_si128();
    for (int j = 0; j < 9; ++j) {
        std::int32_t h, l;
        std::memcpy(&h, parts[0] + 2 * j, sizeof h);
        std::memcpy(&l, parts[1] + 2 * j, sizeof l);
        const __m128i hj = _mm_set1_epi32(h), lj = _mm_set1_epi32(l);
        for (int g = 0; g < 5; ++g) {
            const __m128i c =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.imdctCosPairs[j][g]));
            high[g] = _mm_add_epi32(high[g], _mm_madd_epi16(hj, c));
            low[g] = _mm_add_epi32(low[g], _mm_madd_epi16(lj, c));
        }
    }
    // |high| < 2^24 keeps the sums below 2^36 + 2^31.
    __m128i any = _mm_setzero_si128();
    for (int g = 0; g < 5; ++g)
        any = _mm_or_si128(any, _mm_xor_si128(high[g], _mm_srai_epi32(high[g], 31)));
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(any, _mm_set1_epi32((1 << 24) - 1))) != 0)
        return false;
    alignas(16) double sums[20];
    const __m128d scale = _mm_set1_pd(4096.0);
    for (int g = 0; g < 5; ++g) {
        const __m128i h2 = _mm_shuffle_epi32(high[g], _MM_SHUFFLE(1, 0, 3, 2));
        const __m128i l2 = _mm_shuffle_epi32(low[g], _MM_SHUFFLE(1, 0, 3, 2));
        _mm_store_pd(sums + 4 * g, _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(high[g]), scale),
                                              _mm_cvtepi32_pd(low[g])));
        _mm_store_pd(sums + 4 * g + 2,
                     _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(h2), scale), _mm_cvtepi32_pd(l2)));
    }
    const double* window = t.imdctWindowSigned[type];
    const __m128d half = _mm_set1_pd(0x1p-31);
    alignas(16) std::int32_t raw[36];
    for (int i = 0; i < 36; i += 4) {
        __m128i r[2];
        for (int u = 0; u < 2; ++u) {
            const __m128d s = _mm_setr_pd(sums[kRawRow[i + 2 * u]], sums[kRawRow[i + 2 * u + 1]]);
            r[u] =
                _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(s, _mm_loadu_pd(window + i + 2 * u)), half));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(raw + i), _mm_unpacklo_epi64(r[0], r[1]));
    }
    for (int i = 0; i < 18; ++i) {
        x[i] = raw[i] + keep[i];
        keep[i] = raw[18 + i];
    }
    return true;
}

// ImdctShortPlain for lines within +-2^19 (false, with nothing done, for
// others), two outputs at a time in doubles: each product of a line and the
// table (below 2^49) and the six products' sum over 2^30 plus 2^-31 (below
// 2^22) are exactly held, and the last rounded to the nearest whole number
// (never halfway) is the floor of (sum + 2^29) / 2^30. The outputs are then
// below 2^22, and the overlap-add's clamps cannot take hold.
bool ImdctShort(std::int32_t* x, std::int32_t* keep, const TComputed& t) {
    std::int32_t bits = 0;
    for (int k = 0; k < 18; ++k)
        bits |= x[k] ^ (x[k] >> 31);
    if (bits >= (1 << 19))
        return false;
    alignas(16) std::int32_t e[3][12];
    const __m128d half = _mm_set1_pd(0x1p-31);
    for (int w = 0; w < 3; ++w) {
        __m128d acc[6];
        for (int v = 0; v < 6; ++v)
            acc[v] = half;
        for (int k = 0; k < 6; ++k) {
            const __m128d xk = _mm_set1_pd(x[3 * k + w]);
            for (int v = 0; v < 6; ++v)
                acc[v] =
                    _mm_add_pd(acc[v], _mm_mul_pd(xk, _mm_loadu_pd(t.imdctShortScaled[k] + 2 * v)));
        }
        for (int v = 0; v < 6; v += 2)
            _mm_store_si128(
                reinterpret_cast<__m128i*>(e[w] + 2 * v),
                _mm_unpacklo_epi64(_mm_cvtpd_epi32(acc[v]), _mm_cvtpd_epi32(acc[v + 1])));
    }
    for (int i = 0; i < 6; ++i) {
        x[6 + i] = e[0][i] + keep[6 + i];
        x[12 + i] = e[0][6 + i] + e[1][i] + keep[12 + i];
    }
    for (int i = 0; i < 6; ++i) {
        x[i] = keep[i];
        keep[i] = e[1][6 + i] + e[2][i];
        keep[6 + i] = e[2][6 + i];
        keep[12 + i] = 0;
    }
    return true;
}

// The requantised magnitudes of two lines in the even 32-bit lanes of power
// and scales, each line's floor taken on its magnitude: rounded up for a
// negative line (all ones in the even 32-bit lane of negative), whose rounding
// terms are belowGain (2^shift - 1) and 2^24 - 1, 0 for others. The
// product of the power and the gain, rounded and shifted right, takes up to
// 47 bits, its product with the scale up to 71: that one is taken as the low
// 32 bits' product, rounded and shifted right by 24, plus the high bits'
// moved up by 8 (exact, as the high part's product is a multiple of 2^24).
// The result is held to the value limit by testing its bits from 26 on.
inline __m128i Magnitudes(__m128i power, __m128i scales, __m128i negative, __m128i belowGain,
                          __m128i gains, __m128i shift) {
    const __m128i roundGain = _mm_and_si128(negative, belowGain);
    const __m128i roundScale = _mm_and_si128(negative, _mm_set1_epi64x((1 << 24) - 1));
    const __m128i v = _mm_srl_epi64(_mm_add_epi64(_mm_mul_epu32(power, gains), roundGain), shift);
    const __m128i m =
        _mm_add_epi64(_mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(v, scales), roundScale), 24),
                      _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), scales), 8));
    const __m128i over = _mm_shuffle_epi32(
        _mm_cmpgt_epi32(_mm_srli_epi64(m, 26), _mm_setzero_si128()), _MM_SHUFFLE(2, 2, 0, 0));
    return _mm_or_si128(_mm_andnot_si128(over, m),
                        _mm_and_si128(over, _mm_set1_epi64x(kValueLimit)));
}

// RequantisePlain eight lines at a time (n a multiple of 8), as the AVX2
// kernel takes them: unsigned 32 x 32 -> 64-bit products of the magnitudes
// (the gain below 2^31, the powers below 2^25, the scales at most 2^24), the
// even and the odd lines apart. A negative line's value is floored as the
// line's sign is given to it before each shift, which on the magnitude m is
// -ceil(m / 2^k): 2^k - 1 is added before each shift and the sign given
// after the clamp. Eight lines that are all zero are stored as zeros.
void Requantise(const std::int16_t* q, const std::int32_t* scale, std::int32_t* out, int n,
                std::int64_t gain, int shift, const TComputed& t) {
    const __m128i gains = _mm_set1_epi64x(gain);
    const __m128i shiftBy = _mm_cvtsi32_si128(shift);
    const __m128i belowGain = _mm_set1_epi64x((std::int64_t(1) << shift) - 1);
    for (int i = 0; i < n; i += 8) {
        const __m128i q16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(q16, _mm_setzero_si128())) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_setzero_si128());
            continue;
        }
        // |q| held to the table (the negation saturates: -(-32768) is 32767).
        const __m128i mag16 =
            _mm_min_epi16(_mm_max_epi16(q16, _mm_subs_epi16(_mm_setzero_si128(), q16)),
                          _mm_set1_epi16(kPowerEntries - 1));
        alignas(16) std::int16_t m[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(m), mag16);
        const __m128i negative16 = _mm_srai_epi16(q16, 15);
        for (int h = 0; h < 2; ++h) {
            const __m128i power = _mm_setr_epi32(t.power[m[4 * h]], t.power[m[4 * h + 1]],
                                                 t.power[m[4 * h + 2]], t.power[m[4 * h + 3]]);
            const __m128i scales =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(scale + i + 4 * h));
            const __m128i negative = h == 0 ? _mm_unpacklo_epi16(negative16, negative16)
                                            : _mm_unpackhi_epi16(negative16, negative16);
            const __m128i even = Magnitudes(power, scales, negative, belowGain, gains, shiftBy);
            const __m128i odd = Magnitudes(_mm_srli_epi64(power, 32), _mm_srli_epi64(scales, 32),
                                           _mm_srli_epi64(negative, 32), belowGain, gains, shiftBy);
            const __m128i r = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4 * h),
                             _mm_sub_epi32(_mm_xor_si128(r, negative), negative));
        }
    }
}
} // namespace sse2
#endif

// Requantisation of lines q[0..n), line i with its scale[i]: the line's sign
// given to gain x |q|^(4/3), shifted right, times the scale, shifted right by
// 24 and held to the value limit (Q17). Every shift floors the signed value,
// so a negative line can lie a step or two further from zero than the
// positive one. Zero lines stay zero (the power of 0 is 0).
void RequantisePlain(const std::int16_t* q, const std::int32_t* scale, std::int32_t* out, int n,
                     std::int64_t gain, int shift, const TComputed& t) {
    for (int i = 0; i < n; ++i) {
        const int v16 = q[i];
        const int mag = std::min(v16 < 0 ? -v16 : v16, kPowerEntries - 1);
        const std::int64_t p = gain * t.power[mag]; // below 2^56
        const std::int64_t v = (v16 < 0 ? -p : p) >> shift;
        // v x scale can take 71 bits: the product of v's high bits (a
        // multiple of 2^32, so of 2^24) and that of its low 32 bits apart.
        const std::int64_t high = v >> 32, low = v & 0xFFFFFFFF;
        out[i] = Clamp(high * scale[i] * 256 + ((low * scale[i]) >> 24), kValueLimit);
    }
}

// Subbands without input: the outputs are the stored overlap, which becomes 0.
void Silent(std::int32_t* x, std::int32_t* keep, int subbands) {
    std::memcpy(x, keep, 18 * sizeof(std::int32_t) * static_cast<std::size_t>(subbands));
    std::memset(keep, 0, 18 * sizeof(std::int32_t) * static_cast<std::size_t>(subbands));
}

// The outputs e[w][i] of a short-block subband's three windows placed at
// 6 + 6w + i of its 36 and overlap-added as for long blocks: the first 18
// plus the stored overlap (held to 2^29) are the output, the last 18 stored.
void ShortCombine(std::int32_t* x, std::int32_t* keep, const std::int64_t (*e)[12]) {
    for (int i = 0; i < 6; ++i) {
        x[6 + i] = Clamp(e[0][i] + keep[6 + i], 1 << 30);
        x[12 + i] = Clamp(e[0][6 + i] + e[1][i] + keep[12 + i], 1 << 30);
    }
    for (int i = 0; i < 6; ++i) {
        x[i] = keep[i]; // no window reaches outputs 0 to 5
        keep[i] = Clamp(e[1][6 + i] + e[2][i], 1 << 29);
        keep[6 + i] = Clamp(e[2][6 + i], 1 << 29);
        keep[12 + i] = 0;
    }
}

// The three 12-point IMDCTs of one short-block subband (x[3k + w] is line k
// of window w), each output times its window with one rounded shift from
// Q32 to Q17. Output i of window w is the sum over k of x[3k + w] times the
// table's product of sign, cosine and window: the same integer as the
// cosine sum times the window (below 2^60 for values held to 2^27).
void ImdctShortPlain(std::int32_t* x, std::int32_t* keep, const TComputed& t) {
    std::int64_t e[3][12];
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            std::int64_t sum = 0;
            for (int k = 0; k < 6; ++k)
                sum += std::int64_t(x[3 * k + w]) * t.imdctShortT[k][i];
            e[w][i] = (sum + kHalfQ30) >> 30;
        }
    ShortCombine(x, keep, e);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define MP3_KERNEL __attribute__((target("avx2")))
namespace avx2 {
#include "Mp3Avx2.h"

// The 18 cosine sums of ImdctLongPlain (rows 0 to 17, then two zeros) in
// five vectors: signed 32 x 32 -> 64-bit products of x[k] with a column of
// the transposed table.
MP3_KERNEL inline void LongSums(const std::int32_t* x, const TComputed& t, TLanes* acc) {
    for (int g = 0; g < 5; ++g)
        acc[g] = _mm256_setzero_si256();
    for (int k = 0; k < 18; ++k) {
        const TLanes xk = _mm256_set1_epi32(x[k]);
        for (int g = 0; g < 5; ++g)
            acc[g] = _mm256_add_epi64(acc[g], _mm256_mul_epi32(xk, Load32(t.imdctCosT[k] + 4 * g)));
    }
}

// The overlap-add of a long block's 36 windowed outputs, four a vector
// (raw[v] holds outputs 4v to 4v + 3), as in ImdctLongPlain, in registers:
// the stored overlap's vectors (outputs 18 + 4i on) straddle two of them.
MP3_KERNEL inline void LongOverlapAdd(const TLanes* raw, std::int32_t* x, std::int32_t* keep) {
    TLanes later[4];
    for (int i = 0; i < 4; ++i)
        later[i] = _mm256_permute2x128_si256(raw[4 + i], raw[5 + i], 0x21);
    for (int i = 0; i < 4; ++i)
        Store32(x + 4 * i, Clamp(_mm256_add_epi64(raw[i], Load32(keep + 4 * i)), 1 << 30));
    alignas(32) std::int64_t ends[2][4];
    _mm256_store_si256(reinterpret_cast<TLanes*>(ends[0]), raw[4]); // outputs 16 and 17
    _mm256_store_si256(reinterpret_cast<TLanes*>(ends[1]), raw[8]); // outputs 34 and 35
    for (int i = 16; i < 18; ++i)
        x[i] = ::Clamp(ends[0][i - 16] + keep[i], 1 << 30);
    for (int i = 0; i < 4; ++i)
        Store32(keep + 4 * i, Clamp(later[i], 1 << 29));
    for (int i = 16; i < 18; ++i)
        keep[i] = ::Clamp(ends[1][i - 16 + 2], 1 << 29);
}

// Lanes p0 to p3 of a, then the lanes of b where `fromB` (one bit a 32-bit
// half) is set, at q0 to q3 of b.
template <int p0, int p1, int p2, int p3, int q0, int q1, int q2, int q3, int fromB>
MP3_KERNEL inline TLanes Pick(TLanes a, TLanes b) {
    return _mm256_blend_epi32(_mm256_permute4x64_epi64(a, p0 | p1 << 2 | p2 << 4 | p3 << 6),
                              _mm256_permute4x64_epi64(b, q0 | q1 << 2 | q2 << 4 | q3 << 6), fromB);
}

// Lanes negated where `negative` is all ones.
MP3_KERNEL inline TLanes Negate(TLanes a, std::int64_t n0, std::int64_t n1, std::int64_t n2,
                                std::int64_t n3) {
    const TLanes negative = _mm256_setr_epi64x(n0, n1, n2, n3);
    return _mm256_sub_epi64(_mm256_xor_si256(a, negative), negative);
}

// The same as ImdctLongPlain four lanes at a time: the sums (acc[g] holds
// rows 4g to 4g + 3), put in output order with their signs as kRawRow and
// kRawSign say by permutes and blends, then the window products and floors
// and the overlap-add.
MP3_KERNEL void ImdctLong(std::int32_t* x, std::int32_t* keep, const std::int32_t* window,
                          const TComputed& t) {
    TLanes acc[5];
    LongSums(x, t, acc);
    constexpr std::int64_t o = -1;
    TLanes raw[9] = {
        acc[0],                                                                 // rows 0 1 2 3
        acc[1],                                                                 // 4 5 6 7
        Negate(Pick<0, 0, 0, 0, 0, 0, 3, 2, 0xF0>(acc[2], acc[1]), 0, o, o, o), // 8 -8 -7 -6
        Negate(Pick<1, 0, 0, 0, 0, 0, 3, 2, 0xF0>(acc[1], acc[0]), o, o, o, o), // -5 -4 -3 -2
        Negate(Pick<1, 0, 0, 0, 0, 0, 1, 2, 0xF0>(acc[0], acc[2]), o, o, 0, 0), // -1 -0 9 10
        Pick<3, 0, 0, 0, 0, 0, 1, 2, 0xFC>(acc[2], acc[3]),                     // 11 12 13 14
        Pick<3, 0, 0, 0, 0, 0, 1, 1, 0xFC>(acc[3], acc[4]),                     // 15 16 17 17
        Pick<0, 0, 0, 0, 0, 3, 2, 1, 0xFC>(acc[4], acc[3]),                     // 16 15 14 13
        Pick<0, 0, 0, 0, 0, 3, 2, 1, 0xFC>(acc[3], acc[2]),                     // 12 11 10 9
    };
    const TLanes half = _mm256_set1_epi64x(kHalfQ30);
    for (int v = 0; v < 9; ++v)
        raw[v] = MulShiftRight(raw[v], Load32(window + 4 * v), half, 30);
    LongOverlapAdd(raw, x, keep);
}

// The requantised magnitudes of four lines in 64-bit lanes from the low 32
// bits of each lane of power and scales, as the SSE2 kernel's Magnitudes:
// each floor taken on the magnitude, rounded up for a negative line (all ones
// in the low 32 bits of its lane of negative) by the rounding terms belowGain
// (2^shift - 1) and 2^24 - 1, 0 for others; the product with the scale as its
// low and high 32 bits' parts;
// held to the value limit. The line's sign is given to the result after.
MP3_KERNEL inline TLanes Magnitudes(TLanes power, TLanes scales, TLanes negative,
                                    TLanes belowGain, TLanes gains, __m128i shift) {
    const TLanes roundGain = _mm256_and_si256(negative, belowGain);
    const TLanes roundScale = _mm256_and_si256(negative, _mm256_set1_epi64x((1 << 24) - 1));
    const TLanes limit = _mm256_set1_epi64x(kValueLimit);
    const TLanes v =
        _mm256_srl_epi64(_mm256_add_epi64(_mm256_mul_epu32(power, gains), roundGain), shift);
    const TLanes m = _mm256_add_epi64(
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(v, scales), roundScale), 24),
        _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), scales), 8));
    return _mm256_blendv_epi8(m, limit, _mm256_cmpgt_epi64(m, limit));
}

// RequantisePlain eight lines at a time, for n a multiple of 8. The gain
// (below 2^31), the powers (below 2^25) and the scales (at most 2^24) are
// not negative, so the products are taken on magnitudes with unsigned 32 x
// 32 -> 64-bit multiplies, the even and the odd lines apart; a negative
// line's floors, -ceil(m / 2^k), are taken by adding 2^k - 1 before each
// shift and negating after the clamp.
MP3_KERNEL void Requantise(const std::int16_t* q, const std::int32_t* scale, std::int32_t* out,
                           int n, std::int64_t gain, int shift, const TComputed& t) {
    const TLanes gains = _mm256_set1_epi64x(gain);
    const __m128i shiftBy = _mm_cvtsi32_si128(shift);
    const TLanes largest = _mm256_set1_epi32(kPowerEntries - 1);
    const TLanes belowGain = _mm256_set1_epi64x((std::int64_t(1) << shift) - 1);
    for (int i = 0; i < n; i += 8) {
        const TLanes q32 =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i)));
        const TLanes mag = _mm256_min_epi32(_mm256_abs_epi32(q32), largest);
        // The table look-ups one by one (faster than a gather here).
        alignas(32) std::int32_t m[8];
        _mm256_store_si256(reinterpret_cast<TLanes*>(m), mag);
        const TLanes power =
            _mm256_setr_epi32(t.power[m[0]], t.power[m[1]], t.power[m[2]], t.power[m[3]],
                              t.power[m[4]], t.power[m[5]], t.power[m[6]], t.power[m[7]]);
        const TLanes scales = _mm256_loadu_si256(reinterpret_cast<const TLanes*>(scale + i));
        const TLanes negative = _mm256_srai_epi32(q32, 31);
        const TLanes even = Magnitudes(power, scales, negative, belowGain, gains, shiftBy);
        const TLanes odd = Magnitudes(_mm256_srli_epi64(power, 32), _mm256_srli_epi64(scales, 32),
                                      _mm256_srli_epi64(negative, 32), belowGain, gains, shiftBy);
        const TLanes r = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
        _mm256_storeu_si256(reinterpret_cast<TLanes*>(out + i),
                            _mm256_sub_epi32(_mm256_xor_si256(r, negative), negative));
    }
}

// Mid/side stereo of eight lines (as layer3_stereo), in 32-bit lanes: the
// lines are held to the value limit (2^26) by the requantisation, so l + r
// and l - r fit in 32 bits, and so does each product by kMidSide shifted
// right by 13 (below 2^27): the low 32 bits of the 64-bit product shifted
// logically are the arithmetic shift's. (a x f) >> n per lane, held to the
// value limit.
MP3_KERNEL inline TLanes StereoLanes(TLanes a, TLanes f, int n) {
    const TLanes even = _mm256_srli_epi64(_mm256_mul_epi32(a, f), n);
    const TLanes odd = _mm256_slli_epi64(
        _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(f, 32)), 32 - n);
    const TLanes v = _mm256_blend_epi32(even, odd, 0xAA);
    return _mm256_max_epi32(_mm256_min_epi32(v, _mm256_set1_epi32(kValueLimit)),
                            _mm256_set1_epi32(-kValueLimit));
}
MP3_KERNEL inline TLanes Lines(const std::int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const TLanes*>(p));
}
MP3_KERNEL inline void StoreLines(std::int32_t* p, TLanes a) {
    _mm256_storeu_si256(reinterpret_cast<TLanes*>(p), a);
}
// Mid/side: left (l + r) x kMidSide >> 13, right (l - r) x kMidSide >> 13.
MP3_KERNEL void MidSide(const std::int32_t* l, const std::int32_t* r, std::int32_t* left,
                        std::int32_t* right) {
    const TLanes a = Lines(l), b = Lines(r), factor = _mm256_set1_epi32(kMidSide);
    StoreLines(left, StereoLanes(_mm256_add_epi32(a, b), factor, 13));
    StoreLines(right, StereoLanes(_mm256_sub_epi32(a, b), factor, 13));
}
} // namespace avx2
#undef MP3_KERNEL

#define MP3_KERNEL __attribute__((target("avx2,avx512vl,avx512dq")))
// The long-block IMDCT with AVX-512 (VL, DQ) on 256-bit registers: the 36
// outputs' sums put in place by two-source permutes, their signs by a
// negation, and the window products and floors by the 64-bit multiply and
// arithmetic shift, instead of the AVX2 kernel's pairs of permutes and its
// products in two halves; the same integers.
namespace avx512 {
using avx2::TLanes;

MP3_KERNEL void ImdctLong(std::int32_t* x, std::int32_t* keep, const std::int32_t* window,
                          const TComputed& t) {
    TLanes acc[5];
    avx2::LongSums(x, t, acc);
    // Outputs 4v to 4v + 3: lanes of sums vectors kFrom[v] (index 0 to 3)
    // and kAlso[v] (4 to 7), as kRawRow says, negated where kRawSign is -1.
    static constexpr int kFrom[9] = {0, 1, 2, 1, 0, 2, 3, 4, 3};
    static constexpr int kAlso[9] = {0, 1, 1, 0, 2, 3, 4, 3, 2};
    alignas(32) static constexpr std::int64_t kIndex[9][4] = {
        {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 0, 7, 6}, {1, 0, 7, 6}, {1, 0, 5, 6},
        {3, 4, 5, 6}, {3, 4, 5, 5}, {0, 7, 6, 5}, {0, 7, 6, 5}};
    const TLanes half = _mm256_set1_epi64x(kHalfQ30);
    TLanes raw[9];
    for (int v = 0; v < 9; ++v) {
        TLanes sums = _mm256_permutex2var_epi64(
            acc[kFrom[v]], _mm256_load_si256(reinterpret_cast<const TLanes*>(kIndex[v])),
            acc[kAlso[v]]);
        const TLanes negative =
            _mm256_cmpgt_epi64(_mm256_setzero_si256(), avx2::Load32(kRawSign + 4 * v));
        sums = _mm256_sub_epi64(_mm256_xor_si256(sums, negative), negative);
        const TLanes product = _mm256_mullo_epi64(sums, avx2::Load32(window + 4 * v));
        raw[v] = _mm256_srai_epi64(_mm256_add_epi64(product, half), 30);
    }
    avx2::LongOverlapAdd(raw, x, keep);
}
} // namespace avx512
#undef MP3_KERNEL
#endif

// The long-block IMDCT; `doubles`: the plain build's SSE2 kernel may run
// (DoublesExact).
void ImdctLong(std::int32_t* x, std::int32_t* keep, int type, bool doubles, const TComputed& t) {
    const std::int32_t* window = t.imdctWindow[type];
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideKernels())
        return avx512::ImdctLong(x, keep, window, t);
    if (VectorKernels())
        return avx2::ImdctLong(x, keep, window, t);
#endif
#if defined(__SSE2__)
    if (doubles && sse2::ImdctLong(x, keep, type, t))
        return;
#endif
    (void)doubles;
    ImdctLongPlain(x, keep, window, t);
}

// The short-block IMDCT; `doubles` as for ImdctLong. The doubles serve also
// where the AVX2 kernels run: an AVX2 kernel in 64-bit lanes measured slower.
void ImdctShort(std::int32_t* x, std::int32_t* keep, bool doubles, const TComputed& t) {
#if defined(__SSE2__)
    if (doubles && sse2::ImdctShort(x, keep, t))
        return;
#endif
    (void)doubles;
    ImdctShortPlain(x, keep, t);
}

// Requantisation of lines [0, n), n a multiple of 8, at a global gain: 0
// for gains of 89 and below, else the gain's table entry with its shift (19
// below 210, 9 from 210 on). portable takes the kernel of a build without
// SSE2 (for tests).
void Requantise(const std::int16_t* q, const std::int32_t* scale, std::int32_t* out, int n,
                int globalGain, const TComputed& t, bool portable = false) {
    if (globalGain <= 89) {
        std::fill(out, out + n, 0);
        return;
    }
    const std::int64_t gain = t.gain[globalGain];
    const int shift = globalGain < 210 ? 19 : 9;
    if (portable)
        return RequantisePlain(q, scale, out, n, gain, shift, t);
#if defined(__x86_64__) && defined(__GNUC__)
    if (VectorKernels())
        return avx2::Requantise(q, scale, out, n, gain, shift, t);
#endif
#if defined(__SSE2__)
    return sse2::Requantise(q, scale, out, n, gain, shift, t);
#endif
    RequantisePlain(q, scale, out, n, gain, shift, t);
}

} // namespace

bool CKTMp3Player::OpenLayerIIIDecoder(e_channels which) {
    m_wGranules = m_dwVersion ? 2 : 1;
    m_dwWhich = which;
    m_dwBytesAppended = 0;
    m_wChannels = m_dwMode == kSingleChannel ? 1 : 2;
    m_wSfreq = static_cast<WORD>(m_dwFrequency + (m_dwVersion ? 3 : 0));
    if (m_wChannels == 1 || which == left || which == downmix) {
        m_wFirstChannel = m_wLastChannel = 0;
    } else if (which == right) {
        m_wFirstChannel = m_wLastChannel = 1;
    } else {
        m_wFirstChannel = 0;
        m_wLastChannel = 1;
    }
    std::memset(m_overlap, 0, sizeof m_overlap);
    m_wNonzero[0] = m_wNonzero[1] = 576;
    Open_Bit_Reserve();
    return true;
}

void CKTMp3Player::get_scale_factors(int ch, int gr) {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    III_scalefac_t& sf = m_scalefac[ch];
    const DWORD slen1 = kSlen[0][g.scalefac_compress & 15];
    const DWORD slen2 = kSlen[1][g.scalefac_compress & 15];
    if (IsShort(g)) {
        int sfb = 0;
        if (g.mixed_block_flag) {
            for (int b = 0; b < 8; ++b)
                sf.l[b] = static_cast<BYTE>(hgetbits(slen1));
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w)
                sf.s[w][sfb] = static_cast<BYTE>(hgetbits(sfb < 6 ? slen1 : slen2));
        for (int w = 0; w < 3; ++w)
            sf.s[w][12] = 0;
        return;
    }
    static const int kGroups[5] = {0, 6, 11, 16, 21};
    for (int i = 0; i < 4; ++i) {
        if (gr != 0 && m_si.ch[ch].scfsi[i])
            continue; // granule 0's values stay
        const DWORD len = i < 2 ? slen1 : slen2;
        for (int b = kGroups[i]; b < kGroups[i + 1]; ++b)
            sf.l[b] = static_cast<BYTE>(hgetbits(len));
    }
    sf.l[21] = sf.l[22] = 0;
}

void CKTMp3Player::get_LSF_scale_data(int ch, int gr) {
    gr_info_s& g = m_si.ch[ch].gr[gr];
    const DWORD sfc = g.scalefac_compress;
    const int blockType = IsShort(g) ? (g.mixed_block_flag ? 2 : 1) : 0;
    DWORD slen[4] = {0, 0, 0, 0};
    int blockNumber = 0;
    g.preflag = 0;
    if ((m_dwModeExt == 1 || m_dwModeExt == 3) && ch == 1) {
        const DWORD isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = isc / 36;
            slen[1] = (isc % 36) / 6;
            slen[2] = (isc % 36) % 6;
            blockNumber = 3;
        } else if (isc < 244) {
            const DWORD x = isc - 180;
            slen[0] = (x % 64) >> 4;
            slen[1] = (x % 16) >> 2;
            slen[2] = x % 4;
            blockNumber = 4;
        } else if (isc < 255) {
            const DWORD x = isc - 244;
            slen[0] = x / 3;
            slen[1] = x % 3;
            blockNumber = 5;
        }
    } else {
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc % 16) >> 2;
            slen[3] = sfc % 4;
        } else if (sfc < 500) {
            const DWORD x = sfc - 400;
            slen[0] = (x >> 2) / 5;
            slen[1] = (x >> 2) % 5;
            slen[2] = x % 4;
            blockNumber = 1;
        } else if (sfc < 512) {
            const DWORD x = sfc - 500;
            slen[0] = x / 3;
            slen[1] = x % 3;
            blockNumber = 2;
            g.preflag = 1;
        }
    }
    std::memset(m_lsfScale, 0, sizeof m_lsfScale);
    int k = 0;
    for (int part = 0; part < 4; ++part)
        for (int i = 0; i < kLsfBandsPerPartition[blockNumber][blockType][part] && k < 45; ++i, ++k)
            m_lsfScale[k] = slen[part] ? static_cast<std::int32_t>(hgetbits(slen[part])) : 0;
}

void CKTMp3Player::get_LSF_scale_factors(int ch, int gr) {
    get_LSF_scale_data(ch, gr);
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    III_scalefac_t& sf = m_scalefac[ch];
    int k = 0;
    if (IsShort(g)) {
        int sfb = 0;
        if (g.mixed_block_flag) {
            for (int b = 0; b < 8; ++b)
                sf.l[b] = static_cast<BYTE>(m_lsfScale[k++]);
            sfb = 3;
        }
        for (; sfb < 12; ++sfb)
            for (int w = 0; w < 3; ++w)
                sf.s[w][sfb] = static_cast<BYTE>(m_lsfScale[k++]);
        for (int w = 0; w < 3; ++w)
            sf.s[w][12] = 0;
    } else {
        for (int b = 0; b < 21; ++b)
            sf.l[b] = static_cast<BYTE>(m_lsfScale[k++]);
        sf.l[21] = sf.l[22] = 0;
    }
}

namespace {

// A reader of the bit reservoir (a 4096-byte ring) from a bit position, most
// significant bit first, through a 64-bit cache of the bits ahead. A refill
// loads eight ring bytes at once where they lie before the ring's end and
// tops the cache up to at least 56 bits; the bits below the valid ones are
// the following ring bits or zero, so loading them again changes nothing.
struct TResvBits {
    const BYTE* ring;
    DWORD next;             // the next byte to load (its ring index modulo 4096)
    std::uint64_t cache{0}; // the bits ahead, the next one in bit 63
    int have{0};            // valid bits in the cache

    TResvBits(const BYTE* r, DWORD pos) : ring(r), next(pos >> 3) {
        Refill();
        Skip(static_cast<int>(pos & 7));
    }
    void Refill() {
        const DWORD at = next & 4095;
        if (at <= 4096 - 8) {
            std::uint64_t word;
            std::memcpy(&word, ring + at, sizeof word);
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            cache |= word >> have;
            const int bytes = (63 - have) >> 3;
            next += static_cast<DWORD>(bytes);
            have += 8 * bytes;
            return;
        }
        while (have <= 56) {
            cache |= std::uint64_t(ring[next & 4095]) << (56 - have);
            ++next;
            have += 8;
        }
    }
    /// Tops the cache up when fewer than n bits (at most 56) are in it.
    void Need(int n) {
        if (have < n)
            Refill();
    }
    /// The bit position reached.
    DWORD Pos() const { return next * 8 - static_cast<DWORD>(have); }
    /// The next n bits (1 to 32), not taken; the cache holds them.
    DWORD Peek(int n) const { return static_cast<DWORD>(cache >> (64 - n)); }
    void Skip(int n) {
        cache <<= n;
        have -= n;
    }
    /// The next n bits (1 to 32); the cache holds them.
    DWORD Take(int n) {
        const DWORD v = Peek(n);
        Skip(n);
        return v;
    }
    /// One code of a table whose first level starts at root: its leaf value.
    /// Takes at most 32 bits (the walk's limit), which the cache must hold.
    int Code(const std::uint32_t* codes, std::uint32_t root) {
        std::uint32_t e = codes[root + Peek(kHuffFirstBits)];
        int level = kHuffFirstBits;
        while (e & kHuffLink) {
            Skip(level);
            level = HuffLinkBits(e);
            e = codes[HuffLinkStart(e) + Peek(level)];
        }
        Skip(HuffBits(e));
        return HuffValue(e);
    }
};

// One value of a pair: the escape bits when it reaches the table's largest
// value, then its sign (1 negative) when it is not 0. The cache holds the
// bits (at most 14).
int PairValue(TResvBits& bits, int v, int linbits, int escape) {
    if (linbits && v == escape)
        v += static_cast<int>(bits.Take(linbits));
    if (v && bits.Take(1))
        v = -v;
    return v;
}

} // namespace

void CKTMp3Player::huffman_decode(int ch, int gr) {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    const TComputed& t = Computed();
    const std::uint32_t* codes = t.huffCodes.data();
    const DWORD end = m_dwPart2Start + g.part2_3_length;
    const WORD* bands = kBandTables[m_wSfreq].l;
    int region1, region2;
    if (IsShort(g)) {
        region1 = 36;
        region2 = 576;
    } else {
        region1 = bands[std::min(g.region0_count + 1, 31)];
        region2 = bands[std::min(g.region0_count + g.region1_count + 2, 31)];
    }
    TResvBits bits(m_resv, m_dwResvBits);
    // More than 288 pairs would run past the 576 lines.
    const int pairs = std::min<int>(g.big_values, 288) * 2;
    int i = 0;
    for (int region = 0; region < 3; ++region) {
        const int regionEnd = std::min(pairs, region == 0   ? region1
                                              : region == 1 ? region2
                                                            : pairs);
        const int table = g.table_select[region] & 31;
        const THuffTable& h = kHuffTables[table];
        if (!h.tree) {
            // No codes: the pairs are 0, 0 and take no bits.
            for (; i < regionEnd; i += 2)
                m_is[i] = m_is[i + 1] = 0;
            continue;
        }
        const std::uint32_t root = t.huffRoot[table];
        const std::uint32_t* whole = t.huffWhole[table];
        const int linbits = h.linbits;
        for (; i < regionEnd; i += 2) {
            // A code takes at most 32 bits (the walk's limit), its escapes
            // and signs at most 28 more.
            bits.Need(32);
            const std::uint32_t e = whole[bits.Peek(kHuffFirstBits)];
            if (!(e & kHuffLink)) {
                bits.Skip(HuffPairBits(e));
                m_is[i] = static_cast<std::int16_t>(HuffPairX(e));
                m_is[i + 1] = static_cast<std::int16_t>(HuffPairY(e));
                continue;
            }
            const int v = bits.Code(codes, root);
            bits.Need(2 * (linbits + 1));
            m_is[i] = static_cast<std::int16_t>(PairValue(bits, v >> 4, linbits, h.xlen - 1));
            m_is[i + 1] = static_cast<std::int16_t>(PairValue(bits, v & 15, linbits, h.ylen - 1));
        }
    }
    const int quadTable = 32 + (g.count1table_select & 1);
    const std::uint32_t* quadWhole = t.huffWhole[quadTable];
    while (static_cast<std::int32_t>(bits.Pos() - end) < 0 && i + 4 <= 576) {
        bits.Need(32 + 4); // a code and its four sign bits
        const std::uint32_t e = quadWhole[bits.Peek(kHuffFirstBits)];
        if (!(e & kHuffLink)) {
            bits.Skip(HuffQuadBits(e));
            for (int k = 0; k < 4; ++k)
                m_is[i + k] = static_cast<std::int16_t>(HuffQuadValue(e, k));
        } else {
            const int v = bits.Code(codes, t.huffRoot[quadTable]);
            for (int k = 0; k < 4; ++k) {
                int value = (v >> (3 - k)) & 1;
                if (value && bits.Take(1))
                    value = -value;
                m_is[i + k] = static_cast<std::int16_t>(value);
            }
        }
        i += 4;
    }
    if (static_cast<std::int32_t>(bits.Pos() - end) > 0) {
        // Overrun: the surplus bits belong to what follows; the last
        // quadruple is dropped.
        i = std::max(i - 4, 0);
    }
    m_dwResvBits = end;
    m_wNonzero[ch] = static_cast<WORD>(i);
    std::fill(m_is + i, m_is + 576, std::int16_t{0});
}

void CKTMp3Player::deq_smp(std::int32_t* out, int ch, int gr) {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    const TComputed& t = Computed();
    const int nonzero = m_wNonzero[ch];
    const III_scalefac_t& sf = m_scalefac[ch];
    const TBandTable& bands = kBandTables[m_wSfreq];
    // Lines past the last decoded one are zero; the requantisation runs in
    // groups of 8 lines up to it, each line with the scale of its band and
    // window. In mixed blocks the short bands from 3 on take over the lines
    // that the long bands up to boundary 8 also cover.
    const int lines = std::min((nonzero + 7) & ~7, 576);
    alignas(32) std::int32_t scale[576];
    auto fill = [&](int from, int to, int u) {
        const std::int32_t s = t.scale[std::min(u, kScaleEntries - 1)];
        for (int i = from; i < std::min(to, lines); ++i)
            scale[i] = s;
    };
    auto longBands = [&](int fromBand, int toLine) {
        for (int sfb = fromBand; sfb < 22 && bands.l[sfb] < std::min(toLine, lines); ++sfb) {
            const int pre = g.preflag ? kPretab[sfb] : 0;
            fill(bands.l[sfb], std::min<int>(bands.l[sfb + 1], toLine),
                 (sf.l[sfb] + pre) << g.scalefac_scale);
        }
    };
    auto shortBands = [&](int fromBand) {
        for (int sfb = fromBand; sfb < 13 && 3 * bands.s[sfb] < lines; ++sfb) {
            const int start = bands.s[sfb], width = bands.s[sfb + 1] - bands.s[sfb];
            for (int w = 0; w < 3; ++w)
                fill(3 * start + w * width, 3 * start + w * width + width,
                     (sf.s[w][sfb] << g.scalefac_scale) + 4 * g.subblock_gain[w]);
        }
    };
    if (!IsShort(g)) {
        longBands(0, 576);
    } else if (g.mixed_block_flag) {
        longBands(0, bands.l[8]);
        shortBands(3);
    } else {
        shortBands(0);
    }
    Requantise(m_is, scale, out, lines, g.global_gain, t);
    std::fill(out + lines, out + 576, 0);
}

void mp3::RequantiseLines(const std::int16_t* q, const int* exponents, int n, int globalGain,
                          bool portable, std::int32_t* out) {
    const TComputed& t = Computed();
    n = std::clamp(n, 0, 576);
    alignas(32) std::int16_t lines[576] = {};
    alignas(32) std::int32_t scale[576] = {};
    alignas(32) std::int32_t values[576];
    for (int i = 0; i < n; ++i) {
        lines[i] = q[i];
        scale[i] = t.scale[std::clamp(exponents[i], 0, kScaleEntries - 1)];
    }
    Requantise(lines, scale, values, (n + 7) & ~7, globalGain, t, portable);
    std::copy(values, values + n, out);
}

void CKTMp3Player::dequantize_sample(std::int32_t* out, int ch, int gr) {
    deq_smp(out, ch, gr);
}

void CKTMp3Player::i_stereo_k_values(DWORD position, DWORD scale, int line) {
    const TComputed& t = Computed();
    const std::int32_t one = 1 << 17;
    if (position == 0) {
        m_kl[line] = m_kr[line] = one;
    } else if (position & 1) {
        m_kl[line] = t.lsfIntensity[scale & 1][std::min<DWORD>((position + 1) / 2, 31)];
        m_kr[line] = one;
    } else {
        m_kl[line] = one;
        m_kr[line] = t.lsfIntensity[scale & 1][std::min<DWORD>(position / 2, 31)];
    }
}

void CKTMp3Player::L3_stereo_procedure1(int gr) {
    const gr_info_s& g = m_si.ch[1].gr[gr];
    const III_scalefac_t& sf = m_scalefac[1];
    const TBandTable& bands = kBandTables[m_wSfreq];
    const std::int32_t* right = m_ro[1];
    const TComputed& t = Computed();

    auto mark = [&](int line, int position) {
        if (m_dwVersion == 1) {
            // Positions 7 and above are not intensity-coded (the ratio table
            // ends at 6; 4-bit scale factors can give 8 to 15).
            if (position >= 7)
                return;
            m_isPos[line] = static_cast<BYTE>(position);
            m_ratio[line] = t.ratio[position];
        } else {
            if (position == 7)
                return;
            m_isPos[line] = static_cast<BYTE>(position);
            i_stereo_k_values(static_cast<DWORD>(position), g.scalefac_compress & 1, line);
        }
    };
    auto shortPart = [&](int firstBand) {
        bool any = false;
        for (int w = 0; w < 3; ++w) {
            int last = firstBand - 1; // highest band of this window with a nonzero line
            for (int sfb = firstBand; sfb < 13; ++sfb) {
                const int start = bands.s[sfb], width = bands.s[sfb + 1] - bands.s[sfb];
                for (int j = 0; j < width; ++j)
                    if (right[3 * start + w * width + j] != 0) {
                        last = sfb;
                        break;
                    }
            }
            if (last >= firstBand)
                any = true;
            for (int sfb = last + 1; sfb < 13; ++sfb) {
                const int start = bands.s[sfb], width = bands.s[sfb + 1] - bands.s[sfb];
                const int position = sfb == 12 ? sf.s[w][11] : sf.s[w][sfb];
                for (int j = 0; j < width; ++j)
                    mark(3 * start + w * width + j, position);
            }
        }
        return any;
    };
    auto longPart = [&](int endBand) {
        int last = -1;
        for (int sfb = 0; sfb < endBand; ++sfb)
            for (int i = bands.l[sfb]; i < bands.l[sfb + 1]; ++i)
                if (right[i] != 0) {
                    last = sfb;
                    break;
                }
        for (int sfb = last + 1; sfb < endBand; ++sfb) {
            const int position = sfb == 21 ? sf.l[20] : sf.l[sfb];
            for (int i = bands.l[sfb]; i < bands.l[sfb + 1]; ++i)
                mark(i, position);
        }
    };
    if (IsShort(g)) {
        if (g.mixed_block_flag) {
            if (!shortPart(3))
                longPart(8);
        } else {
            shortPart(0);
        }
    } else {
        longPart(22);
    }
}

void CKTMp3Player::layer3_stereo(int gr) {
    if (m_wChannels == 1) {
        std::memcpy(m_lr[0], m_ro[0], sizeof m_lr[0]);
        return;
    }
    std::memset(m_isPos, 7, sizeof m_isPos);
    const bool joint = m_dwMode == kJointStereo;
    if (joint && (m_dwModeExt & 1))
        L3_stereo_procedure1(gr);
    if (!joint) {
        std::memcpy(m_lr, m_ro, sizeof m_lr);
        return;
    }
    const bool midSide = (m_dwModeExt & 2) != 0;
    auto line = [&](int i) {
        const std::int64_t l = m_ro[0][i], r = m_ro[1][i];
        if (m_isPos[i] == 7) {
            if (midSide) {
                m_lr[0][i] = Clamp(((l + r) * kMidSide) >> 13, kValueLimit);
                m_lr[1][i] = Clamp(((l - r) * kMidSide) >> 13, kValueLimit);
            } else {
                m_lr[0][i] = m_ro[0][i];
                m_lr[1][i] = m_ro[1][i];
            }
        } else if (m_dwVersion == 1) {
            const std::int64_t ratio = m_ratio[i];
            const std::int64_t rv =
                (l * (std::int64_t(1) << 20)) / (ratio + (std::int64_t(1) << 20));
            m_lr[1][i] = Clamp(rv, kValueLimit);
            m_lr[0][i] = Clamp((rv * ratio) >> 20, kValueLimit);
        } else {
            m_lr[0][i] = Clamp((l * m_kl[i]) >> 17, kValueLimit);
            m_lr[1][i] = Clamp((l * m_kr[i]) >> 17, kValueLimit);
        }
    };
#if defined(__x86_64__) && defined(__GNUC__)
    if (VectorKernels()) {
        // Eight lines at a time where none of them is intensity-coded.
        for (int i = 0; i < 576; i += 8) {
            std::uint64_t positions;
            std::memcpy(&positions, m_isPos + i, sizeof positions);
            const bool plain = positions == 0x0707070707070707u;
            if (plain && midSide) {
                avx2::MidSide(m_ro[0] + i, m_ro[1] + i, m_lr[0] + i, m_lr[1] + i);
            } else if (plain) {
                std::memcpy(m_lr[0] + i, m_ro[0] + i, 8 * sizeof(std::int32_t));
                std::memcpy(m_lr[1] + i, m_ro[1] + i, 8 * sizeof(std::int32_t));
            } else {
                for (int k = i; k < i + 8; ++k)
                    line(k);
            }
        }
        return;
    }
#endif
    for (int i = 0; i < 576; ++i)
        line(i);
}

void CKTMp3Player::do_downmix() {
    for (int i = 0; i < 576; ++i)
        m_lr[0][i] = static_cast<std::int32_t>((std::int64_t(m_lr[0][i]) + m_lr[1][i]) >> 1);
}

void CKTMp3Player::reorder(const std::int32_t* in, int ch, int gr) {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    if (!IsShort(g)) {
        std::memcpy(m_work, in, sizeof m_work);
        return;
    }
    if (!g.mixed_block_flag) {
        const WORD* source = Computed().reorder[m_wSfreq];
        for (int i = 0; i < 576; ++i)
            m_work[i] = in[source[i]];
        return;
    }
    std::memset(m_work, 0, sizeof m_work);
    std::memcpy(m_work, in, 36 * sizeof(std::int32_t));
    const WORD* s = kBandTables[m_wSfreq].s;
    for (int sfb = 3; sfb < 13; ++sfb) {
        const int start = s[sfb], width = s[sfb + 1] - s[sfb];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < width; ++j)
                m_work[3 * start + 3 * j + k] = in[3 * start + k * width + j];
    }
}

// Each butterfly output is its two 64-bit products' sum rounded once to Q17:
// flooring each product pulled the lines near every subband boundary down by
// up to two steps, which cost up to 1.8 dB against mpg123.
void CKTMp3Player::antialias_calc(int limit) {
    constexpr std::int64_t half = 1 << 11;
    for (int sb = 18; sb <= limit; sb += 18)
        for (int i = 0; i < 8; ++i) {
            const std::int64_t u = m_work[sb - 1 - i], d = m_work[sb + i];
            m_work[sb - 1 - i] =
                static_cast<std::int32_t>((u * kAliasCs[i] - d * kAliasCa[i] + half) >> 12);
            m_work[sb + i] =
                static_cast<std::int32_t>((d * kAliasCs[i] + u * kAliasCa[i] + half) >> 12);
        }
}

int CKTMp3Player::SpectrumEnd(int ch, int gr) const {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    // Stereo processing mixes the two channels' lines.
    int end = m_wChannels == 2 ? std::max(m_wNonzero[0], m_wNonzero[1]) : m_wNonzero[0];
    if (IsShort(g)) {
        // Reordering spreads a short band's lines over its three windows.
        const WORD* s = kBandTables[m_wSfreq].s;
        int band = 0;
        while (band < 13 && 3 * s[band] < end)
            ++band;
        end = 3 * s[band];
    }
    return end;
}

void CKTMp3Player::antialias(int ch, int gr) {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    if (IsShort(g) && !g.mixed_block_flag)
        return;
    // A boundary whose eight lines on either side are all zero is left as it is.
    antialias_calc(std::min(IsShort(g) ? 18 : 558, SpectrumEnd(ch, gr) + 7));
}

void CKTMp3Player::onchip_hybrid(int ch, int gr) {
    const gr_info_s& g = m_si.ch[ch].gr[gr];
    const TComputed& t = Computed();
    std::int32_t* overlap = m_overlap[ch];
    // The subbands from `active` on have no nonzero input: past the end of
    // the spectrum, and past the subband that alias reduction reaches.
    const bool aliased = !IsShort(g) || g.mixed_block_flag;
    const int active = std::min((SpectrumEnd(ch, gr) + 17) / 18 + (aliased ? 1 : 0), 32);
    const bool doubles = DoublesExact();
    for (int sb = 0; sb < active; ++sb) {
        std::int32_t* x = m_work + 18 * sb;
        std::int32_t* keep = overlap + 18 * sb;
        const int type = !g.window_switching_flag         ? 0
                         : (g.mixed_block_flag && sb < 2) ? 0
                                                          : g.block_type;
        std::int32_t any = 0;
        for (int k = 0; k < 18; ++k)
            any |= x[k];
        if (any == 0) {
            Silent(x, keep, 1);
        } else if (type != 2) {
            ImdctLong(x, keep, type, doubles, t);
        } else {
            ImdctShort(x, keep, doubles, t);
        }
    }
    Silent(m_work + 18 * active, overlap + 18 * active, 32 - active);
    // Frequency inversion: odd time samples of odd subbands change sign.
    for (int sb = 1; sb < 32; sb += 2)
        for (int i = 1; i < 18; i += 2)
            m_work[18 * sb + i] = -m_work[18 * sb + i];
}

void CKTMp3Player::hybrid(int ch, int gr) {
    onchip_hybrid(ch, gr);
}

void CKTMp3Player::decode() {
    get_side_info(); // a switched granule of block type 0 keeps earlier values and decodes all the
                     // same
    // The main data start after the whole side information (and the CRC word), also when its
    // reading stopped early: taken from inside it, the frame's main data would be shifted in
    // the reservoir and spoil the frames that reach back into it.
    const DWORD sideBytes =
        (m_dwProtection == 0 ? 2 : 0) + SideInfoBytes(m_dwVersion, m_dwMode == kSingleChannel);
    m_dwFrameBit = 8 * sideBytes;
    const DWORD inBody = m_dwBodyLength > sideBytes ? m_dwBodyLength - sideBytes : 0;
    const int mainBytes = static_cast<int>(std::min(m_dwMainDataSize, inBody));
    ReadMp3Data(mainBytes);
    if (m_dwResvBits & 7)
        hgetbits(8 - (m_dwResvBits & 7));
    const DWORD taken = m_dwResvBits >> 3;
    const std::int64_t discard =
        std::int64_t(m_dwBytesAppended) - std::int64_t(m_si.main_data_begin) - std::int64_t(taken);
    m_dwBytesAppended += static_cast<DWORD>(mainBytes);
    if (taken > 4096) {
        m_dwBytesAppended -= 4096;
        rewindNbytes(4096);
    }
    if (discard < 0)
        return; // the reservoir does not reach back far enough: no output
    m_dwResvBits += static_cast<DWORD>(std::min<std::int64_t>(discard, 4096)) * 8;

    for (int gr = 0; gr < m_wGranules; ++gr) {
        for (int ch = 0; ch < m_wChannels; ++ch) {
            m_dwPart2Start = m_dwResvBits;
            if (m_dwVersion)
                get_scale_factors(ch, gr);
            else
                get_LSF_scale_factors(ch, gr);
            huffman_decode(ch, gr);
            dequantize_sample(m_ro[ch], ch, gr);
        }
        layer3_stereo(gr);
        if (m_dwWhich == downmix && m_wChannels == 2)
            do_downmix();
        for (int ch = m_wFirstChannel; ch <= m_wLastChannel; ++ch) {
            reorder(m_lr[ch], ch, gr);
            antialias(ch, gr);
            hybrid(ch, gr);
            m_bChannel = static_cast<BYTE>(m_bTwoChannels ? ch : 0);
            Polyphase_Synthesis();
        }
    }
    write_buffer(1);
}
