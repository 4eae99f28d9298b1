// Bit-identity of the decoder: checksums of the samples it gives for the
// lame fixtures and the fuzz seed corpus, taken from the decoder as it stood
// before its speed work. Any change of one sample changes a checksum; a change
// meant to alter the output must say so and replace the table (the test prints
// the new values). The fixtures are made at test time by Debian's lame: a
// fixture whose bytes differ from those the table was taken on (another lame)
// is reported and its checksum not compared. Every stream is decoded with
// each kernel set the processor has (the vector kernels with AVX-512's
// products and without, the plain ones), and each set's samples must equal
// the first set's, whether or not the table holds the stream.
#include "KTCommon/KTMp3Player.h"
#include "Mp3KernelTest.h"
#include "Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

using namespace mp3test;

struct TGolden {
    const char* name;
    std::uint64_t input;   // checksum of the stream's bytes
    std::uint64_t samples; // checksum of the decoded samples
    std::size_t count;     // number of samples
};

const TGolden kFixtures[] = {
    {"mono44-cbr128", 0x2c1bf9ec2d0f2b38ull, 0x537481316d0e78a9ull, 221184},
    {"mono44-vbr", 0x4e46be9a3213c658ull, 0xfa9afa9dc63d8136ull, 221184},
    {"joint44-vbr", 0xbe54cb980abcfceaull, 0x0ad0aebca03b6606ull, 442368},
    {"stereo44-crc", 0x60754a1f109d65bdull, 0xca35006f21929874ull, 442368},
    {"stereo48-cbr192", 0x2ec85e8f5f02b589ull, 0x22b5906aaee02d68ull, 481536},
    {"joint32-cbr96", 0x9a9b9c6b381cf5eaull, 0x17bf31322f7d6627ull, 322560},
    {"mono24-cbr40", 0x822868b1276b2b34ull, 0x8e5b687bee53d673ull, 120960},
    {"joint22-cbr64", 0x096bc05b1e63fc8eull, 0x2c2365ccbea0abd1ull, 222336},
    {"mono16-vbr", 0xcb415f47bbedb891ull, 0x7293a55724d2236eull, 81216},
    {"clicks44-cbr128", 0x5551728078818699ull, 0x2ade03f2f9ff04c2ull, 89856},
    {"clicks22-cbr48", 0x781425817311e37bull, 0xa6b2b6dcd910d194ull, 45504},
};

const TGolden kCorpus[] = {
    {"joint22-frames", 0xdeba717fa0afdbe5ull, 0x32ee84928c8c9d09ull, 8064},
    {"mono24-frames", 0x066966b694bc5fbfull, 0xda3b199f706d325aull, 7488},
    {"stereo44-crc-after-garbage", 0xe956888e37865da6ull, 0x023c4ae659e5a3a7ull, 4608},
};

void Print(const char* name, std::uint64_t input, std::uint64_t samples, std::size_t count) {
    std::printf("    {\"%s\", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, %zu},\n", name, input,
                samples, count);
}

// Decodes a stream and compares its samples with the table's entry when the
// stream's bytes are those the entry was taken on; false when they are not.
bool CompareWithGolden(const TGolden& g, const std::vector<std::uint8_t>& mp3) {
    const std::uint64_t input = Checksum(mp3.data(), mp3.size());
    std::vector<std::int16_t> first;
    int set = 0;
    DecodeWithEachKernel(mp3, [&](bool, const std::vector<std::int16_t>& pcm) {
        if (set++ == 0)
            first = pcm;
        else
            EXPECT_TRUE(pcm == first) << "the samples differ from the first kernel set's";
        const std::uint64_t samples = Checksum(pcm);
        if (input != g.input || samples != g.samples || pcm.size() != g.count)
            Print(g.name, input, samples, pcm.size());
        if (input == g.input) {
            EXPECT_EQ(pcm.size(), g.count);
            EXPECT_EQ(samples, g.samples);
        }
    });
    return input == g.input;
}

} // namespace

TEST(Mp3Golden, FixtureSamplesAreUnchanged) {
    const std::string& dir = FixtureDir();
    ASSERT_FALSE(dir.empty()) << "fixture tools failed";
    int other = 0;
    ASSERT_GT(std::size(kFixtures), 0u);
    for (const TGolden& g : kFixtures) {
        SCOPED_TRACE(g.name);
        const std::vector<std::uint8_t> mp3 = ReadBytes(dir + "/" + g.name + ".mp3");
        ASSERT_FALSE(mp3.empty());
        if (!CompareWithGolden(g, mp3)) {
            std::printf("%s: made by another encoder version, not compared\n", g.name);
            ++other;
        }
    }
    if (other == int(std::size(kFixtures)))
        GTEST_SKIP() << "every fixture was made by another encoder version";
}

TEST(Mp3Golden, CorpusSamplesAreUnchanged) {
    ASSERT_GT(std::size(kCorpus), 0u);
    for (const TGolden& g : kCorpus) {
        SCOPED_TRACE(g.name);
        const std::vector<std::uint8_t> mp3 = ReadBytes(std::string(MP3_CORPUS_DIR) + "/" + g.name);
        ASSERT_FALSE(mp3.empty());
        EXPECT_TRUE(CompareWithGolden(g, mp3)) << "the seed's bytes changed";
    }
}
