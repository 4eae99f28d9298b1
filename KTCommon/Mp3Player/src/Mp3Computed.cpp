// The decoder tables that follow from formulas: power, gain, scale-factor and
// intensity tables, the short-block reorder table, the IMDCT constants, the
// matrixing constants and the synthesis window arranged by write position.
#include "Mp3Tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace mp3 {
namespace {

std::int32_t Round(double v) {
    return static_cast<std::int32_t>(std::lround(v));
}

// The Huffman trees as the decoder reads them: a pair whose first byte is
// 0 is a leaf; otherwise the next bit picks a forward distance, distances
// of 250 and more being chained. A walk that leaves the tree, or takes 32
// bits without reaching a leaf, gives the pair 0, 0.
constexpr int kHuffWalkLimit = 32;

bool IsLeaf(const THuffTable& h, int p) {
    return h.tree[p][0] == 0;
}

// The pair reached from pair p by one bit; -1 when the walk leaves the tree.
int HuffStep(const THuffTable& h, int p, int bit) {
    int d = h.tree[p][bit];
    while (d >= 250 && p + d < h.treelen) {
        p += d;
        d = h.tree[p][bit];
    }
    p += d;
    return p < h.treelen ? p : -1;
}

// Bits of the longest walk from pair p, at most limit.
int HuffDepth(const THuffTable& h, int p, int limit) {
    if (IsLeaf(h, p) || limit == 0)
        return 0;
    int depth = 0;
    for (int bit = 0; bit < 2; ++bit) {
        const int q = HuffStep(h, p, bit);
        depth = std::max(depth, q < 0 ? 1 : 1 + HuffDepth(h, q, limit - 1));
    }
    return depth;
}

// Appends the look-up table of the walk from pair p by the next `bits` bits,
// `used` bits having been taken before p, and the tables it links to; returns
// its start. Codes longer than the table's bits link to a table of the
// remaining bits of the longest one, so that no code takes more than two
// look-ups past the first level.
std::uint32_t HuffLevel(const THuffTable& h, int p, int bits, int used,
                        std::vector<std::uint32_t>& codes) {
    const std::size_t start = codes.size();
    codes.resize(start + (std::size_t(1) << bits));
    for (int prefix = 0; prefix < (1 << bits); ++prefix) {
        int q = p, n = 0;
        while (q >= 0 && !IsLeaf(h, q) && n < bits && used + n < kHuffWalkLimit)
            q = HuffStep(h, q, (prefix >> (bits - 1 - n++)) & 1);
        std::uint32_t entry;
        if (q >= 0 && IsLeaf(h, q)) {
            entry = HuffLeaf(h.tree[q][1], n);
        } else if (q < 0 || used + n >= kHuffWalkLimit) {
            entry = HuffLeaf(0, n); // the walk fails: pair 0, 0
        } else {
            const int next = HuffDepth(h, q, kHuffWalkLimit - used - n);
            entry = HuffLinkTo(HuffLevel(h, q, next, used + n, codes), next);
        }
        codes[start + static_cast<std::size_t>(prefix)] = entry;
    }
    return static_cast<std::uint32_t>(start);
}

void Build(TComputed& t) {
    const double pi = std::acos(-1.0);
    for (int n = 0; n < kPowerEntries; ++n)
        t.power[n] = Round(std::pow(n, 4.0 / 3.0) * 128.0);
    for (int g = 0; g < 256; ++g) {
        const double v = std::pow(2.0, (g - 210) / 4.0) * (g < 210 ? 536870912.0 : 524288.0);
        t.gain[g] = g < 90 ? 0 : Round(v);
    }
    for (int u = 0; u < kScaleEntries; ++u)
        t.scale[u] = Round(std::pow(2.0, -u / 2.0) * 16777216.0);
    for (int k = 0; k < 32; ++k) {
        t.lsfIntensity[0][k] = Round(std::pow(2.0, -k / 4.0) * 131072.0);
        t.lsfIntensity[1][k] = Round(std::pow(2.0, -k / 2.0) * 131072.0);
    }
    for (int p = 0; p < 6; ++p)
        t.ratio[p] = Round(std::tan(p * pi / 12.0) * 1048576.0);
    t.ratio[6] = Round(1048.0 * 1048576.0);

    // Short blocks arrive band by band, window after window; the IMDCT wants
    // the three windows of each frequency line side by side.
    for (int row = 0; row < 6; ++row) {
        const WORD* s = kBandTables[row].s;
        for (int band = 0; band < 13; ++band) {
            const int start = s[band], width = s[band + 1] - s[band];
            for (int w = 0; w < 3; ++w)
                for (int j = 0; j < width; ++j)
                    t.reorder[row][3 * start + 3 * j + w] =
                        static_cast<WORD>(3 * start + w * width + j);
        }
    }

    // Long-block windows by block type (2 is short and uses imdctShort).
    double win[4][36];
    for (int i = 0; i < 36; ++i)
        win[0][i] = std::sin(pi / 36 * (i + 0.5));
    for (int i = 0; i < 36; ++i) {
        win[1][i] = i < 18   ? std::sin(pi / 36 * (i + 0.5))
                    : i < 24 ? 1.0
                    : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5))
                             : 0.0;
        win[3][i] = i < 6    ? 0.0
                    : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5))
                    : i < 18 ? 1.0
                             : std::sin(pi / 36 * (i + 0.5));
        win[2][i] = 0.0;
    }
    for (int type = 0; type < 4; ++type)
        for (int i = 0; i < 36; ++i)
            t.imdctWindow[type][i] = Round(win[type][i] * 32768.0);
    for (int row = 0; row < 18; ++row) {
        const int i = row < 9 ? row : row + 9;
        for (int k = 0; k < 18; ++k)
            t.imdctCos[row][k] =
                Round(std::cos(pi / 72 * (2 * i + 1 + 18) * (2 * k + 1)) * 32768.0);
    }
    for (int k = 0; k < 18; ++k)
        for (int row = 0; row < 20; ++row)
            t.imdctCosT[k][row] = row < 18 ? t.imdctCos[row][k] : 0;
    for (int j = 0; j < 9; ++j)
        for (int row = 0; row < 20; ++row)
            for (int half = 0; half < 2; ++half)
                t.imdctCosPairs[j][row / 4][2 * (row % 4) + half] =
                    static_cast<std::int16_t>(row < 18 ? t.imdctCos[row][2 * j + half] : 0);
    for (int type = 0; type < 4; ++type)
        for (int i = 0; i < 36; ++i) // outputs 9 to 17 take their row negated
            t.imdctWindowSigned[type][i] =
                (i >= 9 && i < 18 ? -1.0 : 1.0) * t.imdctWindow[type][i] / 1073741824.0;
    for (int i = 0; i < 12; ++i) {
        const int distinct = i < 3 ? i : i < 6 ? 5 - i : i < 9 ? i : 17 - i;
        const std::int64_t sign = i >= 3 && i < 6 ? -1 : 1;
        const std::int64_t window = Round(std::sin(pi / 12 * (i + 0.5)) * 32768.0);
        for (int k = 0; k < 6; ++k)
            t.imdctShortT[k][i] = static_cast<std::int32_t>(
                sign * Round(std::cos(pi / 24 * (2 * distinct + 1 + 6) * (2 * k + 1)) * 32768.0) *
                window);
    }
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 12; ++i)
            t.imdctShortScaled[k][i] = t.imdctShortT[k][i] / 1073741824.0;

    // 1 / (2 cos((2k+1) pi / 2N)) for N = 32, 16, 8, 4, 2, truncated to Q13.
    int at = 0;
    for (int n = 32; n >= 2; n /= 2)
        for (int k = 0; k < n / 2; ++k)
            t.dct[at++] = static_cast<std::int32_t>(
                1.0 / (2.0 * std::cos((2 * k + 1) * pi / (2.0 * n))) * 8192.0);
    for (int i = 0; i < 31; ++i)
        t.dctScaled[i] = t.dct[i] / 8192.0;

    // Output sample j at write position p meets the V slot q of the current
    // buffer with the age a = (p - q) mod 16: an even age holds the first half
    // of that slot's V vector (window row 64 * a/2 + j), an odd age its second
    // half (row 64 * (a-1)/2 + 32 + j).
    for (int p = 0; p < 16; ++p)
        for (int j = 0; j < 32; ++j)
            for (int q = 0; q < 16; ++q) {
                const int age = (p - q) & 15;
                const int row = (age & 1) ? 64 * ((age - 1) / 2) + 32 + j : 64 * (age / 2) + j;
                t.window[p][j][q] = kSynthesisWindow[row];
            }

    // Huffman look-up tables, one set per tree (tables 16 to 23 share one
    // tree, as do 24 to 31).
    t.huffCodes.reserve(8192);
    for (int table = 0; table < 34; ++table) {
        const THuffTable& h = kHuffTables[table];
        t.huffRoot[table] = 0;
        if (!h.tree)
            continue;
        int same = 0;
        while (same < table && kHuffTables[same].tree != h.tree)
            ++same;
        t.huffRoot[table] =
            same < table ? t.huffRoot[same] : HuffLevel(h, 0, kHuffFirstBits, 0, t.huffCodes);
        // A whole pair or quadruple where the code's first level holds its
        // leaf and its sign bits follow within the same bits.
        for (int prefix = 0; prefix < (1 << kHuffFirstBits); ++prefix) {
            const std::uint32_t e = t.huffCodes[t.huffRoot[table] + prefix];
            std::uint32_t& whole = t.huffWhole[table][prefix];
            whole = kHuffLink;
            if (e & kHuffLink)
                continue;
            int used = HuffBits(e);
            auto sign = [&](int magnitude) {
                if (magnitude == 0 || used >= kHuffFirstBits)
                    return magnitude == 0 ? 0 : -1;
                return (prefix >> (kHuffFirstBits - 1 - used++)) & 1;
            };
            const int v = HuffValue(e);
            if (table >= 32) {
                int negatives = 0;
                bool fits = true;
                for (int k = 0; k < 4; ++k) {
                    const int s = sign((v >> (3 - k)) & 1);
                    fits = fits && s >= 0;
                    negatives |= (s > 0) << (3 - k);
                }
                if (fits)
                    whole = HuffQuad(v & 15, negatives, used);
                continue;
            }
            const int x = v >> 4, y = v & 15;
            if (h.linbits && (x == h.xlen - 1 || y == h.ylen - 1))
                continue; // escape bits follow
            const int sx = sign(x), sy = sign(y);
            if (sx >= 0 && sy >= 0)
                whole = HuffPair(sx ? -x : x, sy ? -y : y, used);
        }
    }
}

} // namespace

namespace {
bool AvxSupported() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}
bool Avx512Supported() {
#if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#else
    return false;
#endif
}
std::atomic<bool> g_vectorKernels{AvxSupported()};
std::atomic<bool> g_wideKernels{Avx512Supported()};
} // namespace

bool UseVectorKernels(bool on) {
    return g_vectorKernels.exchange(on && AvxSupported());
}

bool VectorKernels() {
    return g_vectorKernels.load(std::memory_order_relaxed);
}

bool UseWideKernels(bool on) {
    return g_wideKernels.exchange(on && Avx512Supported());
}

bool WideKernels() {
    return VectorKernels() && g_wideKernels.load(std::memory_order_relaxed);
}

bool DoublesExact() {
#if defined(__SSE2__)
    // Rounding to nearest (bits 13 and 14 clear), the inexact result masked (bit 12).
    return (_mm_getcsr() & 0x7000) == 0x1000;
#else
    return false;
#endif
}

const TComputed& Computed() {
    static const std::unique_ptr<TComputed> tables = [] {
        auto t = std::make_unique<TComputed>();
        Build(*t);
        return t;
    }();
    return *tables;
}

} // namespace mp3
