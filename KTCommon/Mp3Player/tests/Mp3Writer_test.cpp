// Streams of our own frame writer for what lame does not make -- intensity
// stereo (alone and with mid/side), mixed and short blocks with subblock gains
// and scale factors, the largest escape values -- decoded by ours and by
// mpg123; and frames that break the bounds of the format.
#include "KTCommon/KTMp3Player.h"
#include "Mp3FrameWriter.h"
#include "Mp3KernelTest.h"
#include "Mp3Tables.h"
#include "Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace mp3test;

class CLcg {
public:
    explicit CLcg(std::uint32_t seed) : m_state(seed) {}
    /// A value in [-1, 1).
    double Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / double(1 << 23) - 1.0;
    }

private:
    std::uint32_t m_state;
};

/// Lines up to `top` with magnitudes decaying from `peak`.
void Fill(TGranuleSpec& g, CLcg& random, int top, double peak) {
    for (int i = 0; i < top; ++i)
        g.q[i] = static_cast<int>(std::lround(peak * std::exp(-i / 80.0) * random.Next()));
}

std::vector<std::int16_t> Mpg123(const std::vector<std::uint8_t>& stream, const std::string& name) {
    const std::string base = FixtureDir() + "/own-" + name;
    std::ofstream(base + ".mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()),
               static_cast<std::streamsize>(stream.size()));
    const std::string command = "mpg123 -q --no-gapless -s '" + base + ".mp3' > '" + base + ".raw'";
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadPcm(base + ".raw");
}

struct TCase {
    const char* name;
    std::function<void(std::vector<TFrameSpec>&, CLcg&)> make;
};

const TCase kCases[] = {
    {"intensity",
     [](std::vector<TFrameSpec>& frames, CLcg& random) {
         for (int f = 0; f < 40; ++f) {
             TFrameSpec& s = frames.emplace_back();
             s.mode = 1;
             s.modeExt = 1;
             for (auto& gr : s.gr) {
                 gr[0].globalGain = gr[1].globalGain = 174;
                 Fill(gr[0], random, 320, 14);
                 Fill(gr[1], random, 36, 10); // the right channel ends at long band 8
                 for (int b = 8; b < 21; ++b)
                     gr[1].sfl[b] = (b + f) % 6; // positions 0 to 5
             }
         }
     }},
    {"intensity-midside",
     [](std::vector<TFrameSpec>& frames, CLcg& random) {
         for (int f = 0; f < 40; ++f) {
             TFrameSpec& s = frames.emplace_back();
             s.mode = 1;
             s.modeExt = 3;
             for (auto& gr : s.gr) {
                 gr[0].globalGain = gr[1].globalGain = 174;
                 Fill(gr[0], random, 300, 14);
                 Fill(gr[1], random, 52, 6);
                 for (int b = 11; b < 21; ++b)
                     gr[1].sfl[b] = (2 * b + f) % 6;
             }
         }
     }},
    {"mixed-and-short",
     [](std::vector<TFrameSpec>& frames, CLcg& random) {
         for (int f = 0; f < 40; ++f) {
             TFrameSpec& s = frames.emplace_back();
             s.mode = 3;
             // long, start | mixed, short | short, stop | long, long
             const int types[4][2] = {{0, 1}, {2, 2}, {2, 3}, {0, 0}};
             for (int gr = 0; gr < 2; ++gr) {
                 TGranuleSpec& g = s.gr[gr][0];
                 g.blockType = types[f % 4][gr];
                 g.mixed = f % 4 == 1 && gr == 0;
                 g.globalGain = 176;
                 g.scalefacScale = f % 2;
                 for (int w = 0; w < 3; ++w) {
                     g.subblockGain[w] = (w + f) % 3;
                     for (int b = 0; b < 12; ++b)
                         g.sfs[w][b] = (b * 3 + w + f) % 5;
                 }
                 for (int b = 0; b < 21; ++b)
                     g.sfl[b] = (b + f) % 4;
                 Fill(g, random, 400, 14);
             }
         }
     }},
    {"every-table",
     // Every code of every pair table with a tree, with both signs and, in the
     // tables with escapes, escape values across their range; then quadruples
     // of table A or B.
     [](std::vector<TFrameSpec>& frames, CLcg& random) {
         const int tables[] = {1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
         for (int round = 0; round < 2; ++round)
             for (const int table : tables) {
                 TFrameSpec& s = frames.emplace_back();
                 s.mode = 3;
                 const mp3::THuffTable& h = mp3::kHuffTables[table];
                 const int sizes = h.xlen * h.ylen;
                 for (int gr = 0; gr < 2; ++gr) {
                     TGranuleSpec& g = s.gr[gr][0];
                     g.table = table;
                     g.count1Table = round;
                     g.quadsFrom = 256;
                     int i = 0;
                     for (int v = gr * sizes / 2; v < (gr + 1) * sizes / 2; ++v, i += 2) {
                         int x = v / h.ylen, y = v % h.ylen;
                         const int escapes = (1 << h.linbits) - 1;
                         if (h.linbits && x == 15)
                             x += (v * 37 + round * 1000) % (escapes + 1);
                         if (h.linbits && y == 15)
                             y += (v * 91 + round * 3000) % (escapes + 1);
                         g.q[i] = random.Next() < 0 ? -x : x;
                         g.q[i + 1] = random.Next() < 0 ? -y : y;
                     }
                     for (i = 256; i < 256 + 96; ++i) {
                         const double r = random.Next();
                         g.q[i] = r < -0.3 ? -1 : r > 0.3 ? 1 : 0;
                     }
                     g.q[256 + 95] = 1;
                     // As loud as the largest magnitude allows without clipping.
                     const int top = *std::max_element(g.q.begin(), g.q.end(), [](int a, int b) {
                         return std::abs(a) < std::abs(b);
                     });
                     g.globalGain = static_cast<int>(
                         std::lround(170 + 4 * std::log2(37 / std::pow(std::abs(top), 4.0 / 3))));
                 }
             }
     }},
    {"largest-escapes",
     [](std::vector<TFrameSpec>& frames, CLcg& random) {
         const int big[] = {8206, 8191, 8000, 4096, 1000, 300, 16, 15};
         for (int f = 0; f < 40; ++f) {
             TFrameSpec& s = frames.emplace_back();
             s.mode = 3;
             for (int gr = 0; gr < 2; ++gr) {
                 TGranuleSpec& g = s.gr[gr][0];
                 g.globalGain = 130;
                 Fill(g, random, 64, 20);
                 g.q[3 + (f % 5)] = (f % 2 ? -1 : 1) * big[(f + gr) % 8];
                 g.q[40 + f % 7] = big[(f + gr + 3) % 8];
             }
         }
     }},
};

// Bit-identity: checksums of the samples of each written stream (printed
// when they differ; replaced only by a change meant to alter the output).
TEST(Mp3Writer, OwnStreamSamplesAreUnchanged) {
    const std::pair<const char*, std::uint64_t> expect[] = {
        {"intensity", 0xc47f50300f3bbc47ull},       {"intensity-midside", 0x25c08c150669c924ull},
        {"mixed-and-short", 0xf450edd25a9433afull}, {"every-table", 0xa0250ddeebd686e2ull},
        {"largest-escapes", 0xe5784ebe9dbcec6cull},
    };
    ASSERT_EQ(std::size(expect), std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        const TCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        std::vector<TFrameSpec> frames;
        CLcg random(77);
        c.make(frames, random);
        const std::vector<std::uint8_t> stream = WriteLayer3(frames);
        ASSERT_FALSE(stream.empty());
        DecodeWithEachKernel(stream, [&](bool decoded, const std::vector<std::int16_t>& pcm) {
            EXPECT_TRUE(decoded);
            const std::uint64_t sum = Checksum(pcm);
            if (sum != expect[i].second)
                std::printf("        {\"%s\", 0x%016llxull},\n", c.name, (unsigned long long)sum);
            EXPECT_EQ(sum, expect[i].second);
        });
    }
}

// Each written stream within 60 dB of mpg123's output; each figure is printed.
TEST(Mp3Writer, OwnStreamsMatchMpg123) {
    ASSERT_FALSE(FixtureDir().empty());
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<TFrameSpec> frames;
        CLcg random(77);
        c.make(frames, random);
        const std::vector<std::uint8_t> stream = WriteLayer3(frames);
        ASSERT_FALSE(stream.empty()) << "main data does not fit";
        const std::vector<std::int16_t> reference = Mpg123(stream, c.name);
        ASSERT_FALSE(reference.empty());
        CKTMp3Player player(nullptr);
        std::vector<std::int16_t> pcm;
        ASSERT_TRUE(player.DecodeMemory(stream.data(), stream.size(), pcm));
        EXPECT_EQ(pcm.size(), reference.size());
        int peak = 0;
        for (std::int16_t s : reference)
            peak = std::max(peak, std::abs(int(s)));
        const double snr = SnrAfterGainFit(reference, pcm);
        std::printf("SNR own-%-16s %6.1f dB (peak %d)\n", c.name, snr, peak);
        EXPECT_GE(snr, 60.0);
        EXPECT_LT(peak, 32767) << "the reference clips";
    }
}

// big_values above 288 and intensity positions 8 to 15 stay inside the
// decoder's arrays and tables (the sanitizer build checks the bounds).
TEST(Mp3Writer, OutOfRangeSideInformationStaysInBounds) {
    std::vector<TFrameSpec> frames(3);
    CLcg random(5);
    for (TFrameSpec& s : frames) {
        s.mode = 1;
        s.modeExt = 1;
        for (auto& gr : s.gr) {
            Fill(gr[0], random, 200, 8);
            for (int b = 0; b < 21; ++b)
                gr[1].sfl[b] = b < 11 ? 8 + b % 8 : 7; // 4-bit bands hold 8 to 15
        }
    }
    std::vector<std::uint8_t> stream = WriteLayer3(frames);
    ASSERT_FALSE(stream.empty());
    CKTMp3Player player(nullptr);
    std::vector<std::int16_t> clean;
    ASSERT_TRUE(player.DecodeMemory(stream.data(), stream.size(), clean));
    // Positions 8 to 15 are not intensity-coded: the right channel stays silent.
    bool rightSilent = true;
    for (std::size_t i = 1; i < clean.size(); i += 2)
        rightSilent = rightSilent && clean[i] == 0;
    EXPECT_TRUE(rightSilent);
    // big_values of granule 0, channel 0 (bits 62 to 70 of a stereo frame) set to 511.
    for (std::size_t frame = 0; frame < stream.size(); frame += 1044) {
        const std::size_t bit = 8 * frame + 32 + 9 + 3 + 8 + 12;
        for (int k = 0; k < 9; ++k)
            stream[(bit + k) / 8] |= static_cast<std::uint8_t>(0x80 >> ((bit + k) % 8));
    }
    std::vector<std::int16_t> pcm;
    ASSERT_TRUE(player.DecodeMemory(stream.data(), stream.size(), pcm));
    EXPECT_EQ(pcm.size(), clean.size());
}

} // namespace

namespace {

std::vector<std::int16_t> DecodeOwn(const std::vector<TFrameSpec>& frames) {
    const std::vector<std::uint8_t> stream = WriteLayer3(frames);
    CKTMp3Player player(nullptr);
    std::vector<std::int16_t> pcm;
    player.DecodeMemory(stream.data(), stream.size(), pcm);
    return pcm;
}

// Granules that must come out silent: global_gain 89 and below, and no
// Huffman data at all (part2_3_length 0).
TEST(Mp3Writer, QuietGranulesAreSilent) {
    struct TQuiet {
        const char* name;
        int gain;
        bool lines;
    };
    for (const TQuiet& c :
         {TQuiet{"gain 89", 89, true}, TQuiet{"gain 0", 0, true}, TQuiet{"no data", 200, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<TFrameSpec> frames(4);
        CLcg random(9);
        for (TFrameSpec& s : frames)
            for (auto& gr : s.gr) {
                gr[0].globalGain = c.gain;
                gr[0].scalefacCompress = 0;
                if (c.lines)
                    Fill(gr[0], random, 100, 12);
            }
        const std::vector<std::int16_t> pcm = DecodeOwn(frames);
        ASSERT_EQ(pcm.size(), 4u * 1152);
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](std::int16_t v) { return v == 0; }));
    }
}

// Far too loud a stream saturates at the 16-bit limits; nothing wraps round.
TEST(Mp3Writer, FullScaleSaturatesInsteadOfWrapping) {
    std::vector<TFrameSpec> frames(6);
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (auto& gr : frames[f].gr) {
            gr[0].globalGain = 230;
            gr[0].q[1] = 8206;
            gr[0].q[2] = f % 2 ? -8206 : 8206;
        }
    const std::vector<std::int16_t> pcm = DecodeOwn(frames);
    ASSERT_FALSE(pcm.empty());
    const auto [low, high] = std::minmax_element(pcm.begin(), pcm.end());
    EXPECT_EQ(*high, 32767);
    EXPECT_EQ(*low, -32768);
    for (std::size_t i = 1; i < pcm.size(); ++i)
        ASSERT_LT(std::abs(int(pcm[i]) - int(pcm[i - 1])), 50000) << "wrapped at sample " << i;
}

} // namespace

namespace {

// Loud granules whose subband samples run from well inside the range the
// plain synthesis transform takes in doubles to far past it (global gains 160
// to 236 on the largest lines) decode to the same samples with every kernel
// set, on both sides of that limit.
TEST(Mp3Writer, LoudGranulesDecodeAlikeWithEveryKernelSet) {
    std::vector<TFrameSpec> frames(40);
    CLcg random(31);
    for (std::size_t f = 0; f < frames.size(); ++f)
        for (int gr = 0; gr < 2; ++gr) {
            TGranuleSpec& g = frames[f].gr[gr][0];
            g.globalGain = static_cast<int>(160 + 2 * f + gr);
            Fill(g, random, 48, 6);
            for (int i = 0; i < 6; ++i)
                g.q[1 + 5 * i] = static_cast<int>(std::lround(8206 * random.Next()));
        }
    const std::vector<std::uint8_t> stream = WriteLayer3(frames);
    ASSERT_FALSE(stream.empty());
    std::vector<std::int16_t> first;
    DecodeWithEachKernel(stream, [&](bool decoded, const std::vector<std::int16_t>& pcm) {
        EXPECT_TRUE(decoded);
        if (first.empty())
            first = pcm;
        else
            EXPECT_TRUE(pcm == first) << "the samples differ from the first kernel set's";
    });
}

// The plain kernels that take whole numbers in doubles step aside when the
// caller has changed the rounding or unmasked the inexact result: the samples
// stay the same, and nothing traps.
TEST(Mp3Writer, SamplesDoNotDependOnTheFloatingPointMode) {
    std::vector<TFrameSpec> frames;
    CLcg random(77);
    kCases[2].make(frames, random); // long, short and mixed blocks
    const std::vector<std::uint8_t> stream = WriteLayer3(frames);
    ASSERT_FALSE(stream.empty());
    const bool vector = mp3::UseVectorKernels(false);
    auto decode = [&] {
        CKTMp3Player player(nullptr);
        std::vector<std::int16_t> pcm;
        EXPECT_TRUE(player.DecodeMemory(stream.data(), stream.size(), pcm));
        return pcm;
    };
    const std::vector<std::int16_t> expected = decode();
    ASSERT_FALSE(expected.empty());
    for (const int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        const std::vector<std::int16_t> pcm = decode();
        std::fesetround(FE_TONEAREST);
        EXPECT_TRUE(pcm == expected);
    }
#if defined(__GLIBC__)
    feenableexcept(FE_INEXACT);
    const std::vector<std::int16_t> pcm = decode();
    fedisableexcept(FE_INEXACT);
    EXPECT_TRUE(pcm == expected);
#endif
    mp3::UseVectorKernels(vector);
}

} // namespace
