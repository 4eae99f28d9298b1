// The polyphase synthesis filter bank: 32 subband samples in, 32 PCM samples out.
//
// For each time slot the 32 subband samples S[k] (Q17) are matrixed into the
// 64-value vector V[i] = sum_k cos((16 + i)(2k + 1) pi / 64) S[k]. All 64
// values follow from the 32-point cosine transform X[m] = sum_k S[k]
// cos((2k + 1) m pi / 64): V[0..15] = X[16..31], V[16] = 0, V[17..31] =
// -X[31..17], V[32..47] = -X[16..1], V[48..63] = -X[0..15]. The transform is
// Lee's fast factorisation: X = DCT_N(x) splits into DCT_N/2 of the sums
// x[k] + x[N-1-k] (even outputs) and of the differences times 1/(2 cos((2k+1)
// pi / 2N)) (odd outputs, each the sum of two neighbours), down to N = 1.
// V values are shifted to Q15 and saturated to 16 bits.
//
// Each output sample j is the sum of 16 products of V values from the last 16
// time slots with the window D: from slot t - 2i the value V[j] with D[64i +
// j], from slot t - 2i - 1 the value V[32 + j] with D[64i + 32 + j]. Two
// buffers of 16 slots per channel hold, for slot s, V[0..31] in buffer s & 1
// and V[32..63] in the other; so the 16 values sample j needs at slot t all
// lie in buffer t & 1, and the window is stored rearranged by write position
// (Mp3Computed.cpp). The sum (at most 1.47e9 for 16-bit V and Q14 D) fits in
// 32 bits; it is shifted right by 10 and by the output shift and saturated.
// Where the processor has AVX2 the transforms of four consecutive slots run
// side by side in 64-bit lanes (the same source, Mp3Dct.h; with AVX-512's
// 64-bit multiply and shift where it has them too) and the window sums take
// eight samples at a time; otherwise, with SSE2, the transforms of two slots
// side by side in doubles holding whole numbers exactly (subband samples
// within +-2^25; the 64-bit one slot at a time past that) and the window
// sums by SSE2 pairwise multiply-adds. Integer sums are exact, so every
// build gives the same samples.
#include "KTCommon/KTMp3Player.h"

#include "Mp3Tables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace mp3;

namespace {

constexpr int kGuardBits = 8;

std::int16_t Saturate16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// One time slot's transform in 64-bit integers.
#define MP3_KERNEL
namespace scalar {
using TValue = std::int64_t;
inline TValue Add(TValue a, TValue b) {
    return a + b;
}
inline TValue Sub(TValue a, TValue b) {
    return a - b;
}
inline TValue MulShift13(TValue a, std::int32_t c) {
    return (a * c) >> 13;
}
inline TValue Zero() {
    return 0;
}
#include "Mp3Dct.h"
} // namespace scalar
#undef MP3_KERNEL

// The V values of a slot from its transform: (X + 2^(guard - 1)) >> guard >> 2,
// saturated to 16 bits.
std::int16_t ToV(std::int64_t X) {
    return Saturate16((X + (std::int64_t(1) << (kGuardBits - 1))) >> kGuardBits >> 2);
}

#if defined(__SSE2__)
#define MP3_KERNEL
// Two consecutive time slots' transforms side by side in the two doubles of
// an SSE2 register, for subband samples within +-2^25 (256.0 in Q17; real
// signals stay far below it). Every value is then a whole number exactly
// held by a double: the inputs with their guard bits are below 2^33, the
// products a x c below 2^52 and the transform's values below 2^41 (the
// bounds of Lee's recursion with these constants). The floor of a product
// over 2^13 is a multiple of 2^-13 rounded to the nearest whole number after
// 0.5 - 2^-14 is taken off (never halfway), by adding and taking away
// 1.5 x 2^52; so the values are those of the 64-bit build. Needs the default
// rounding (to nearest) and no trap on an inexact result: DoublesExact.
namespace sse2 {
using TValue = __m128d;
constexpr double kWhole = 0x1.8p52; // adding and taking it away rounds to a whole number
inline TValue Add(TValue a, TValue b) {
    return _mm_add_pd(a, b);
}
inline TValue Sub(TValue a, TValue b) {
    return _mm_sub_pd(a, b);
}
inline TValue MulShift13(TValue a, double scaled) {
    const TValue p = _mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(scaled)), _mm_set1_pd(-0.5 + 0x1p-14));
    return _mm_sub_pd(_mm_add_pd(p, _mm_set1_pd(kWhole)), _mm_set1_pd(kWhole));
}
inline TValue Zero() {
    return _mm_setzero_pd();
}
#include "Mp3Dct.h"

// Whether every subband sample is within the range above.
bool InRange(const std::int32_t* work) {
    std::int32_t bits = 0;
    for (int i = 0; i < 576; ++i)
        bits |= work[i] ^ (work[i] >> 31); // |v| - 1 for negative v
    return bits < (1 << 25);
}

// ToV of two slots' X: (X + 2^7) / 2^10 less 0.5 - 2^-11, held to 16 bits and
// rounded to the nearest whole number, is the floor; the two values as the
// low two 32-bit lanes.
inline __m128i ToV(TValue X) {
    const TValue y =
        _mm_add_pd(_mm_mul_pd(X, _mm_set1_pd(0x1p-10)), _mm_set1_pd(0.125 - 0.5 + 0x1p-11));
    return _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(y, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0)));
}

// The transform values X of slots from and from + 1 (one slot a lane).
inline void Transform(const std::int32_t* work, int from, const double* constants, TValue* X) {
    TValue in[32];
    for (int k = 0; k < 32; ++k)
        in[k] = _mm_mul_pd(_mm_cvtepi32_pd(_mm_loadl_epi64(
                               reinterpret_cast<const __m128i*>(work + 18 * k + from))),
                           _mm_set1_pd(1 << kGuardBits));
    Dct<32>(in, X, constants);
}

// The transforms of slots from and from + 1 to their 32 saturated values each.
void Slots(const std::int32_t* work, int from, const double* constants, std::int16_t (*x)[32]) {
    TValue X[32];
    Transform(work, from, constants, X);
    for (int m = 0; m < 32; m += 8) {
        // r[i]: slot from's values m + 2i and m + 2i + 1, then the other slot's.
        __m128i r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = _mm_shuffle_epi32(_mm_unpacklo_epi64(ToV(X[m + 2 * i]), ToV(X[m + 2 * i + 1])),
                                     _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(x[0] + m),
            _mm_packs_epi32(_mm_unpacklo_epi64(r[0], r[1]), _mm_unpacklo_epi64(r[2], r[3])));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(x[1] + m),
            _mm_packs_epi32(_mm_unpackhi_epi64(r[0], r[1]), _mm_unpackhi_epi64(r[2], r[3])));
    }
}
} // namespace sse2
#undef MP3_KERNEL
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define MP3_KERNEL __attribute__((target("avx2")))
// Four consecutive time slots' transforms side by side, one 64-bit lane each,
// built for AVX2 only here and used only when the processor has it.
namespace avx2 {
#include "Mp3Avx2.h"
using TValue = TLanes;
MP3_KERNEL inline TValue Add(TValue a, TValue b) {
    return _mm256_add_epi64(a, b);
}
MP3_KERNEL inline TValue Sub(TValue a, TValue b) {
    return _mm256_sub_epi64(a, b);
}
MP3_KERNEL inline TValue MulShift13(TValue a, std::int32_t c) {
    return MulShiftRight(a, _mm256_set1_epi64x(c), _mm256_setzero_si256(), 13);
}
MP3_KERNEL inline TValue Zero() {
    return _mm256_setzero_si256();
}
#include "Mp3Dct.h"

// The subband samples of slots from..from+3 (18 a subband) with the guard
// bits, one slot a lane.
MP3_KERNEL inline void SlotInputs(const std::int32_t* work, int from, TValue* in) {
    for (int k = 0; k < 32; ++k)
        in[k] = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_loadu_si128(
                                      reinterpret_cast<const __m128i*>(work + 18 * k + from))),
                                  kGuardBits);
}

// Four slots' 32 saturated values from their transforms X (one slot a lane).
MP3_KERNEL inline void SlotOutputs(const TValue* X, std::int16_t (*x)[32]) {
    const TValue round = _mm256_set1_epi64x(std::int64_t(1) << (kGuardBits - 1));
    const TValue top = _mm256_set1_epi64x(32767), bottom = _mm256_set1_epi64x(-32768);
    // Words 0, 1, 4, 5, then 2, 3, 6, 7 of each 128-bit half.
    const TValue order = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, 0,
                                          1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    for (int m = 0; m < 32; m += 4) {
        TValue v[4];
        for (int i = 0; i < 4; ++i) {
            // Saturate16 of the shifted value: [-32768, 32767].
            v[i] = ShiftRight(_mm256_add_epi64(X[m + i], round), kGuardBits + 2);
            v[i] = _mm256_blendv_epi8(v[i], top, _mm256_cmpgt_epi64(v[i], top));
            v[i] = _mm256_blendv_epi8(v[i], bottom, _mm256_cmpgt_epi64(bottom, v[i]));
        }
        // The four values of each slot side by side, without going through
        // memory: the low halves of outputs m and m + 1 (and m + 2, m + 3)
        // interleaved, packed to 16 bits (each 128-bit half then holds two
        // slots' values of m, m + 1, m, m + 1, m + 2, m + 3, m + 2, m + 3)
        // and put in order, so that each 64 bits are one slot's four values.
        const TValue a = _mm256_blend_epi32(v[0], _mm256_slli_epi64(v[1], 32), 0xAA);
        const TValue b = _mm256_blend_epi32(v[2], _mm256_slli_epi64(v[3], 32), 0xAA);
        const TValue w = _mm256_shuffle_epi8(_mm256_packs_epi32(a, b), order);
        const __m128i low = _mm256_castsi256_si128(w), high = _mm256_extracti128_si256(w, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(x[0] + m), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(x[1] + m), _mm_unpackhi_epi64(low, low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(x[2] + m), high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(x[3] + m), _mm_unpackhi_epi64(high, high));
    }
}

// The transforms of slots from..from+3 to their 32 saturated values each.
MP3_KERNEL void Slots(const std::int32_t* work, int from, const std::int32_t* constants,
                      std::int16_t (*x)[32]) {
    TValue in[32], X[32];
    SlotInputs(work, from, in);
    Dct<32>(in, X, constants);
    SlotOutputs(X, x);
}

// The 32 windowed sums of a slot (see Window), eight samples at a time: one
// row of 16 V values and 16 window values is one register; the eight rows'
// pairwise products are added across by three levels of horizontal adds.
MP3_KERNEL void Window(const std::int16_t* v, const std::int16_t* d, int shift, std::int16_t* out) {
    __m256i sums[4];
    for (int j = 0; j < 32; j += 8) {
        __m256i s[8];
        for (int u = 0; u < 8; ++u)
            s[u] = _mm256_madd_epi16(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 16 * (j + u))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 16 * (j + u))));
        const __m256i a =
            _mm256_hadd_epi32(_mm256_hadd_epi32(s[0], s[1]), _mm256_hadd_epi32(s[2], s[3]));
        const __m256i b =
            _mm256_hadd_epi32(_mm256_hadd_epi32(s[4], s[5]), _mm256_hadd_epi32(s[6], s[7]));
        // a: rows 0-3 (low half: first 8 columns, high half: the last 8), b: rows 4-7.
        const __m256i sum = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                             _mm256_permute2x128_si256(a, b, 0x31));
        sums[j / 8] = _mm256_sra_epi32(sum, _mm_cvtsi32_si128(shift));
    }
    for (int k = 0; k < 2; ++k) {
        // packs works within 128-bit halves: put the halves back in order.
        const __m256i packed =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(sums[2 * k], sums[2 * k + 1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * k), packed);
    }
}
} // namespace avx2
#undef MP3_KERNEL

#define MP3_KERNEL __attribute__((target("avx2,avx512vl,avx512dq")))
// The same four slots with the 64-bit multiply and arithmetic shift that
// AVX-512 (VL, DQ) has for 256-bit registers in place of their AVX2
// emulation: the same products modulo 2^64 and the same floors, so the same
// values; used only where the processor has them.
namespace avx512 {
using avx2::Add, avx2::Sub, avx2::Zero, avx2::TValue;
MP3_KERNEL inline TValue MulShift13(TValue a, std::int32_t c) {
    return _mm256_srai_epi64(_mm256_mullo_epi64(a, _mm256_set1_epi64x(c)), 13);
}
#include "Mp3Dct.h"

MP3_KERNEL void Slots(const std::int32_t* work, int from, const std::int32_t* constants,
                      std::int16_t (*x)[32]) {
    TValue in[32], X[32];
    avx2::SlotInputs(work, from, in);
    Dct<32>(in, X, constants);
    avx2::SlotOutputs(X, x);
}
} // namespace avx512
#undef MP3_KERNEL
#endif

// The saturated transform values of all 18 slots of the subband samples
// when the vector build can make them; false otherwise.
bool AllSlots(const std::int32_t* work, const std::int32_t* constants, std::int16_t (*x)[32]) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (VectorKernels()) {
        const auto slots = WideKernels() ? avx512::Slots : avx2::Slots;
        for (int from : {0, 4, 8, 12})
            slots(work, from, constants, x + from);
        std::int16_t last[4][32];
        slots(work, 14, constants, last); // slots 14 to 17
        std::memcpy(x[16], last[2], 2 * sizeof last[2]);
        return true;
    }
#endif
#if defined(__SSE2__)
    // Two slots at a time in doubles where the samples allow.
    if (DoublesExact() && sse2::InRange(work)) {
        const double* scaled = Computed().dctScaled;
        for (int from = 0; from < 18; from += 2)
            sse2::Slots(work, from, scaled, x + from);
        return true;
    }
#endif
    (void)work, (void)constants, (void)x;
    return false;
}

// The 32 windowed sums of one time slot: sample j is the sum of the 16
// products v[16j + q] x d[16j + q] (exact in 32 bits), shifted right by 10 and
// by the output shift, saturated to 16 bits.
void Window(const std::int16_t* v, const std::int16_t* d, DWORD outputShift, std::int16_t* out) {
    // (sum >> 10) >> shift as one arithmetic shift (at most 31 places).
    const int shift = static_cast<int>(std::min<DWORD>(outputShift, 21)) + 10;
#if defined(__x86_64__) && defined(__GNUC__)
    if (VectorKernels())
        return avx2::Window(v, d, shift, out);
#endif
#if defined(__SSE2__)
    // Sixteen products of a sample as two pairwise multiply-adds; four
    // samples' partial sums are then added across in one transpose.
    __m128i sums[8];
    for (int j = 0; j < 32; j += 4) {
        __m128i s[4];
        for (int u = 0; u < 4; ++u) {
            const auto* vv = reinterpret_cast<const __m128i*>(v + 16 * (j + u));
            const auto* dd = reinterpret_cast<const __m128i*>(d + 16 * (j + u));
            s[u] = _mm_add_epi32(_mm_madd_epi16(_mm_loadu_si128(vv), _mm_loadu_si128(dd)),
                                 _mm_madd_epi16(_mm_loadu_si128(vv + 1), _mm_loadu_si128(dd + 1)));
        }
        const __m128i a =
            _mm_add_epi32(_mm_unpacklo_epi32(s[0], s[1]), _mm_unpackhi_epi32(s[0], s[1]));
        const __m128i b =
            _mm_add_epi32(_mm_unpacklo_epi32(s[2], s[3]), _mm_unpackhi_epi32(s[2], s[3]));
        const __m128i sum = _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        sums[j / 4] = _mm_sra_epi32(sum, _mm_cvtsi32_si128(shift));
    }
    for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * k),
                         _mm_packs_epi32(sums[2 * k], sums[2 * k + 1]));
#else
    for (int j = 0; j < 32; ++j) {
        std::int32_t sum = 0;
        for (int q = 0; q < 16; ++q)
            sum += std::int32_t(v[16 * j + q]) * d[16 * j + q];
        out[j] = Saturate16(sum >> shift);
    }
#endif
}

} // namespace

void mp3::SynthesisTransform(const std::int32_t* work, int from, bool doubles,
                             std::int64_t (*X)[32]) {
#if defined(__SSE2__)
    if (doubles) {
        sse2::TValue values[32];
        sse2::Transform(work, from, Computed().dctScaled, values);
        for (int m = 0; m < 32; ++m) {
            double lanes[2];
            _mm_storeu_pd(lanes, values[m]);
            X[0][m] = static_cast<std::int64_t>(lanes[0]);
            X[1][m] = static_cast<std::int64_t>(lanes[1]);
        }
        return;
    }
#endif
    (void)doubles;
    for (int slot = 0; slot < 2; ++slot) {
        std::int64_t in[32];
        for (int k = 0; k < 32; ++k)
            in[k] = std::int64_t(work[18 * k + from + slot]) << kGuardBits;
        scalar::Dct<32>(in, X[slot], Computed().dct);
    }
}

void CKTMp3Player::OpenSynthesisFilter(int shift, int twoChannels) {
    m_dwShift = static_cast<DWORD>(shift);
    m_bChannel = 0;
    m_bTwoChannels = static_cast<BYTE>(twoChannels != 0);
    reset();
}

void CKTMp3Player::reset() {
    std::memset(m_V, 0, sizeof m_V);
    m_dwWritePos[0] = m_dwWritePos[1] = 0;
    m_dwActualPos = 0;
}

void CKTMp3Player::compute_new_v() {
    const TComputed& t = Computed();
    std::int64_t in[32], X[32];
    // The transform runs with kGuardBits more fraction bits than its Q17
    // input, so that the floor of each product costs nothing at Q15.
    for (int k = 0; k < 32; ++k)
        in[k] = std::int64_t(m_samples[k]) << kGuardBits;
    scalar::Dct<32>(in, X, t.dct);
    std::int16_t x[32];
    for (int m = 0; m < 32; ++m)
        x[m] = ToV(X[m]);
    StoreV(x);
}

void CKTMp3Player::StoreV(const std::int16_t* x) {
    // The negated values, saturated (-(-32768) is 32767), all at once.
    std::int16_t n[32];
    for (int m = 0; m < 32; ++m) // in 16 bits, so that the compiler vectorises it
        n[m] = x[m] == -32768 ? std::int16_t{32767} : static_cast<std::int16_t>(-x[m]);
    const int ch = m_bChannel;
    const DWORD pos = m_dwWritePos[ch];
    std::int16_t* lo = m_V[ch][pos & 1] + pos;
    std::int16_t* hi = m_V[ch][(pos & 1) ^ 1] + pos;
    for (int j = 0; j < 16; ++j)
        lo[16 * j] = x[16 + j];
    lo[16 * 16] = 0;
    for (int j = 17; j < 32; ++j)
        lo[16 * j] = n[48 - j];
    for (int j = 0; j < 16; ++j)
        hi[16 * j] = n[16 - j];
    for (int j = 16; j < 32; ++j)
        hi[16 * j] = n[j - 16];
}

void CKTMp3Player::compute_pcm_samples() {
    const TComputed& t = Computed();
    const int ch = m_bChannel;
    const DWORD pos = m_dwWritePos[ch];
    const DWORD outChannel = std::min<DWORD>(ch, m_dwChannels - 1);
    std::int16_t out[32];
    Window(m_V[ch][pos & 1], t.window[pos][0], m_dwShift, out);
    // The 32 samples straight into the fill buffer when they all fit, as
    // append would store them one by one.
    DWORD& at = m_dwBufPos[outChannel & 1];
    const DWORD step = 2 * m_dwChannels;
    if (m_ppWaveHdr && at + 31 * step + 2 <= m_dwBufferLength) {
        BYTE* p = reinterpret_cast<BYTE*>(m_ppWaveHdr[2]->lpData) + at;
        if constexpr (std::endian::native == std::endian::little) {
            if (step == 2)
                std::memcpy(p, out, sizeof out);
            else
                for (int j = 0; j < 32; ++j, p += step)
                    std::memcpy(p, out + j, 2);
        } else {
            for (int j = 0; j < 32; ++j, p += step) {
                const auto u = static_cast<std::uint16_t>(out[j]);
                p[0] = static_cast<BYTE>(u & 0xFF);
                p[1] = static_cast<BYTE>(u >> 8);
            }
        }
        at += 32 * step;
    } else {
        for (int j = 0; j < 32; ++j)
            append(outChannel, out[j]);
    }
}

void CKTMp3Player::Polyphase_Synthesis() {
    const int ch = m_bChannel;
    std::int16_t x[18][32];
    const bool ready = AllSlots(m_work, Computed().dct, x);
    for (int slot = 0; slot < 18; ++slot) {
        if (ready) {
            StoreV(x[slot]);
        } else {
            for (int s = 0; s < 32; ++s)
                m_samples[s] = m_work[18 * s + slot];
            compute_new_v();
        }
        compute_pcm_samples();
        m_dwWritePos[ch] = (m_dwWritePos[ch] + 1) & 15;
    }
    m_dwActualPos = m_dwWritePos[ch];
}
