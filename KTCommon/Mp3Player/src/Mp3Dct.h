// The 32-point cosine transform of the synthesis filter (Lee's recursion, see
// Mp3Synthesis.cpp), written once over a value type: the file is included
// in a namespace that defines TValue and its operations Add, Sub,
// MulShift13 ((a x c) >> 13, c a positive constant) and Zero -- 64-bit
// integers for one time slot, or four of them side by side in a vector
// register, or two slots' whole numbers in doubles -- so every build of it
// performs the same integer operations. The constants are those of
// TComputed::dct, or the same divided by 2^13 as doubles.
// MP3_KERNEL gives the functions' target attribute (empty for the plain
// build). No include guard: it is included once per value type.

template <int N, typename TConstant>
[[gnu::always_inline]] MP3_KERNEL inline void Dct(const TValue* x, TValue* out,
                                                  const TConstant* c) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        TValue a[N / 2], b[N / 2], A[N / 2], B[N / 2 + 1];
        for (int k = 0; k < N / 2; ++k) {
            a[k] = Add(x[k], x[N - 1 - k]);
            b[k] = MulShift13(Sub(x[k], x[N - 1 - k]), c[k]);
        }
        Dct<N / 2>(a, A, c + N / 2);
        Dct<N / 2>(b, B, c + N / 2);
        B[N / 2] = Zero();
        for (int i = 0; i < N / 2; ++i) {
            out[2 * i] = A[i];
            out[2 * i + 1] = Add(B[i], B[i + 1]);
        }
    }
}
