// 64-bit lane helpers of the decoder's AVX2 kernels, included inside the
// including file's own namespace with MP3_KERNEL defined as the AVX2 target
// attribute, so that these functions are built for AVX2 and called only from
// AVX2 kernels (which run only where the processor has it).
// No include guard: each kernel file includes it once.

using TLanes = __m256i;

/// Arithmetic shift right of 64-bit lanes by 0 <= n <= 32 (AVX2 has only the
/// logical one): the low half of each result is that of the logical shift,
/// the high half the high half of the lane shifted arithmetically.
MP3_KERNEL inline TLanes ShiftRight(TLanes a, int n) {
    return _mm256_blend_epi32(_mm256_srli_epi64(a, n), _mm256_srai_epi32(a, n), 0xAA);
}

/// floor((a x c + add) / 2^n) per lane for 0 <= c < 2^31, 0 <= add < 2^63 and
/// 0 <= n <= 32, wherever the plain build's 64-bit (a x c + add) >> n is
/// defined. With a = high x 2^32 + low (low unsigned) it is high x c x
/// 2^(32 - n) plus the floor of (low x c + add) / 2^n: the first term is whole
/// because n <= 32, and low x c + add (below 2^64) is shifted logically, so
/// no arithmetic shift of 64-bit lanes is needed; the sum modulo 2^64 is the
/// result itself.
MP3_KERNEL inline TLanes MulShiftRight(TLanes a, TLanes c, TLanes add, int n) {
    const TLanes high = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), c);
    const TLanes low = _mm256_add_epi64(_mm256_mul_epu32(a, c), add);
    return _mm256_add_epi64(_mm256_slli_epi64(high, 32 - n), _mm256_srli_epi64(low, n));
}

/// Each lane held to [-limit, limit].
MP3_KERNEL inline TLanes Clamp(TLanes a, std::int64_t limit) {
    const TLanes top = _mm256_set1_epi64x(limit), bottom = _mm256_set1_epi64x(-limit);
    a = _mm256_blendv_epi8(a, top, _mm256_cmpgt_epi64(a, top));
    return _mm256_blendv_epi8(a, bottom, _mm256_cmpgt_epi64(bottom, a));
}

/// Four 32-bit values sign-extended to 64-bit lanes.
MP3_KERNEL inline TLanes Load32(const std::int32_t* p) {
    return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

/// The low 32 bits of the four lanes stored as four 32-bit values.
MP3_KERNEL inline void Store32(std::int32_t* p, TLanes a) {
    const TLanes packed = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
}
