// The test frame writer (see Mp3FrameWriter.h). Huffman code words are read
// off the decoder's own trees (the path to each leaf), so a stream written
// here decodes only if those trees are the standard's; mpg123 checks that.
#include "Mp3FrameWriter.h"

#include "KTCommon/Mp3Layout.h"
#include "Mp3Tables.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace mp3test {
namespace {

// A code word: its bits sit in the low `length` bits, first bit of the word highest.
struct TCode {
    std::uint32_t bits = 0;
    int length = 0;
};

/// Code words of one tree by leaf value.
std::map<int, TCode> Codes(const mp3::THuffTable& table) {
    std::map<int, TCode> codes;
    struct Walk {
        const BYTE (*tree)[2];
        std::map<int, TCode>& out;
        void Go(int p, std::uint32_t bits, int length) {
            // A row whose first entry is 0 is a leaf; its second entry is the value, which pair
            // tables hold as (x << 4) | y.
            if (tree[p][0] == 0) {
                out[tree[p][1]] = {bits, length};
                return;
            }
            for (int b = 0; b < 2; ++b) {
                int q = p, d = tree[p][b];
                // Entries of 250 or more are chained jumps: each is added to the row, and the same
                // column of the row reached is read again until a smaller offset remains.
                while (d >= 250) {
                    q += d;
                    d = tree[q][b];
                }
                Go(q + d, (bits << 1) | b, length + 1);
            }
        }
    };
    Walk{table.tree, codes}.Go(0, 0, 0);
    return codes;
}

// Packs bits most significant first into bytes; a zero byte is appended whenever the count reaches
// a byte boundary, so Put(5, 3) on an empty writer gives {0xA0} with Bits() 3.
class CBits {
public:
    void Put(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bit % 8 == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1)
                m_bytes.back() |= static_cast<std::uint8_t>(0x80 >> (m_bit % 8));
            ++m_bit;
        }
    }
    std::size_t Bits() const { return m_bit; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_bit = 0;
};

// The side information this writer derives for one granule and channel. region0 and region1 stay 7
// unless the granule switches windows.
struct TSide {
    int part23 = 0, bigValues = 0, table[3] = {0, 0, 0}, region0 = 7, region1 = 7;
};

bool Switched(const TGranuleSpec& g) {
    return g.blockType != 0;
}

/// A pair table fit for magnitudes up to m: 13 without escapes, else the
/// first of 16 to 23 whose escape bits reach.
int TableFor(int m) {
    // All-zero regions take table 0, which writes no bits. Otherwise the first escape table t with
    // m - 15 < 2^linbits is chosen, and 23 when none reaches.
    if (m == 0)
        return 0;
    if (m <= 15)
        return 13;
    for (int t = 16; t <= 23; ++t)
        if (m - 15 < (1 << mp3::kHuffTables[t].linbits))
            return t;
    return 23;
}

void PutPair(CBits& out, int table, int x, int y) {
    if (table == 0)
        return;
    static std::map<int, std::map<int, TCode>> cache;
    const mp3::THuffTable& h = mp3::kHuffTables[table];
    // Tables that share a tree with another table (ref not 0xFFFF) share that table's cache entry.
    auto& codes = cache[h.ref == 0xFFFF ? table : h.ref];
    if (codes.empty())
        codes = Codes(h);
    const int ax = std::abs(x), ay = std::abs(y);
    // Magnitudes are capped at 15 to pick the leaf. The excess goes out as linbits right after the
    // code word, in the order: code, x escape, x sign, y escape, y sign. A zero line carries no
    // sign bit.
    const int cx = std::min(ax, 15), cy = std::min(ay, 15);
    const TCode c = codes.at((cx << 4) | cy);
    out.Put(c.bits, c.length);
    if (h.linbits && cx == 15)
        out.Put(static_cast<std::uint32_t>(ax - 15), h.linbits);
    if (x)
        out.Put(x < 0, 1);
    if (h.linbits && cy == 15)
        out.Put(static_cast<std::uint32_t>(ay - 15), h.linbits);
    if (y)
        out.Put(y < 0, 1);
}

/// Four lines of magnitude 0 or 1 with quadruple table A (0) or B (1).
void PutQuad(CBits& out, int table, const int* q) {
    static std::map<int, TCode> codes[2];
    if (codes[table].empty())
        codes[table] = Codes(mp3::kHuffTables[32 + table]);
    // Line k sets bit 3 - k: {1, 0, -1, 0} is value 10, followed by the sign bits 0 and 1.
    int value = 0;
    for (int k = 0; k < 4; ++k)
        value |= (q[k] != 0) << (3 - k);
    const TCode c = codes[table].at(value);
    out.Put(c.bits, c.length);
    for (int k = 0; k < 4; ++k)
        if (q[k])
            out.Put(q[k] < 0, 1);
}

/// Scale factors and Huffman data of one granule and channel; fills side.
void PutGranule(CBits& out, const TGranuleSpec& g, int row, TSide& side) {
    const std::size_t start = out.Bits();
    // Both bit widths come from the same scalefac_compress entry. Short blocks write bands below 6
    // with slen1; long blocks write bands below 11 with slen1.
    const int slen1 = mp3::kSlen[0][g.scalefacCompress], slen2 = mp3::kSlen[1][g.scalefacCompress];
    if (Switched(g) && g.blockType == 2) {
        // A mixed block writes 8 long bands, then only short bands 3 to 11, window by window.
        if (g.mixed)
            for (int b = 0; b < 8; ++b)
                out.Put(static_cast<std::uint32_t>(g.sfl[b]), slen1);
        for (int b = g.mixed ? 3 : 0; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                out.Put(static_cast<std::uint32_t>(g.sfs[w][b]), b < 6 ? slen1 : slen2);
    } else {
        for (int b = 0; b < 21; ++b)
            out.Put(static_cast<std::uint32_t>(g.sfl[b]), b < 11 ? slen1 : slen2);
    }
    if (Switched(g) && g.blockType != 2) {
        side.region0 = 7; // implicit for switched long windows
        side.region1 = 13;
    }
    int last = -1;
    for (int i = 0; i < 576; ++i)
        if (g.q[i])
            last = i;
    side.bigValues = std::min((last + 2) / 2, g.quadsFrom / 2);
    const WORD* bands = mp3::kBandTables[row].l;
    const int r1 = Switched(g) && g.blockType == 2 ? 36 : bands[side.region0 + 1];
    const int r2 = Switched(g) && g.blockType == 2 ? 576 : bands[side.region0 + side.region1 + 2];
    int maxIn[3] = {0, 0, 0};
    for (int i = 0; i < 2 * side.bigValues; ++i)
        maxIn[i < r1   ? 0
              : i < r2 ? 1
                       : 2] = std::max(maxIn[i < r1   ? 0
                                             : i < r2 ? 1
                                                      : 2],
                                       std::abs(g.q[i]));
    for (int r = 0; r < 3; ++r)
        side.table[r] = g.table >= 0 ? g.table : TableFor(maxIn[r]);
    for (int i = 0; i < 2 * side.bigValues; i += 2)
        PutPair(out, side.table[i < r1 ? 0 : i < r2 ? 1 : 2], g.q[i], g.q[i + 1]);
    // Quadruples run from the end of the pairs up to the last nonzero line, and only while a whole
    // group of four fits.
    for (int i = 2 * side.bigValues; i <= last && i + 4 <= 576; i += 4)
        PutQuad(out, g.count1Table, &g.q[i]);
    // part2_3_length counts the scale factors as well as the Huffman bits.
    side.part23 = static_cast<int>(out.Bits() - start);
}

} // namespace

std::vector<std::uint8_t> WriteLayer3(const std::vector<TFrameSpec>& frames) {
    std::vector<std::uint8_t> stream;
    for (const TFrameSpec& f : frames) {
        const int channels = f.mode == 3 ? 1 : 2;
        const int row = f.freqIndex + 3;
        CBits main;
        TSide side[2][2];
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < channels; ++ch)
                PutGranule(main, f.gr[gr][ch], row, side[gr][ch]);
        // With no padding, the frame size in bytes is 144 * bitrate / rate; at 48 kHz this is 960.
        const DWORD size = 144 * 320000 / mp3::kFrequencies[1][f.freqIndex];
        const DWORD sideBytes = mp3::SideInfoBytes(1, channels == 1);
        // The whole stream is refused when the main data does not fit after the 4-byte header and
        // the side information, because main_data_begin 0 leaves no reservoir to borrow.
        if (main.Bytes().size() > size - 4 - sideBytes)
            return {};
        CBits frame;
        frame.Put(0xFFFu, 12);
        frame.Put(1, 1);  // MPEG-1
        frame.Put(1, 2);  // Layer III
        frame.Put(1, 1);  // no CRC
        frame.Put(14, 4); // 320 kbit/s
        frame.Put(static_cast<std::uint32_t>(f.freqIndex), 2);
        frame.Put(0, 2); // no padding, private
        frame.Put(static_cast<std::uint32_t>(f.mode), 2);
        frame.Put(static_cast<std::uint32_t>(f.modeExt), 2);
        frame.Put(0, 4); // copyright, original, emphasis
        frame.Put(0, 9); // main_data_begin
        // The private bits are 5 wide for one channel and 3 wide for two.
        frame.Put(0, channels == 1 ? 5 : 3);
        frame.Put(0, 4 * channels); // scfsi
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < channels; ++ch) {
                const TGranuleSpec& g = f.gr[gr][ch];
                const TSide& s = side[gr][ch];
                frame.Put(static_cast<std::uint32_t>(s.part23), 12);
                frame.Put(static_cast<std::uint32_t>(s.bigValues), 9);
                frame.Put(static_cast<std::uint32_t>(g.globalGain), 8);
                frame.Put(static_cast<std::uint32_t>(g.scalefacCompress), 4);
                frame.Put(Switched(g), 1);
                // Switched granules write only two table selectors and three subblock gains, where
                // other granules write a third table and the region counts.
                if (Switched(g)) {
                    frame.Put(static_cast<std::uint32_t>(g.blockType), 2);
                    frame.Put(g.mixed, 1);
                    frame.Put(static_cast<std::uint32_t>(s.table[0]), 5);
                    frame.Put(static_cast<std::uint32_t>(s.table[1]), 5);
                    for (int w = 0; w < 3; ++w)
                        frame.Put(static_cast<std::uint32_t>(g.subblockGain[w]), 3);
                } else {
                    for (int r = 0; r < 3; ++r)
                        frame.Put(static_cast<std::uint32_t>(s.table[r]), 5);
                    frame.Put(static_cast<std::uint32_t>(s.region0), 4);
                    frame.Put(static_cast<std::uint32_t>(s.region1), 3);
                }
                frame.Put(0, 1); // preflag
                frame.Put(static_cast<std::uint32_t>(g.scalefacScale), 1);
                frame.Put(static_cast<std::uint32_t>(g.count1Table), 1);
            }
        std::vector<std::uint8_t> bytes = frame.Bytes();
        bytes.insert(bytes.end(), main.Bytes().begin(), main.Bytes().end());
        // Zero bytes fill the rest of the frame to its fixed size, so the next header falls where
        // the frame length says.
        bytes.resize(size, 0);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

} // namespace mp3test
