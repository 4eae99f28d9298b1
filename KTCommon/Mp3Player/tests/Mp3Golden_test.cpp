// Bit-identity of the decoder: checksums of the samples it gives for the
// lame fixtures and the fuzz seed corpus. Any change of one sample changes a
// checksum; a change meant to alter the output must say so and replace the
// table (the test prints the new values). The fixtures are made at test time by Debian's lame: a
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
    {"mono44-cbr128", 0x4b246f9a62d758b9ull, 0xddd48c1e20d9d93full, 221184},
    {"mono44-vbr", 0x873e13453c13aa50ull, 0x9bffc33d2b52077cull, 221184},
    {"joint44-vbr", 0xaa243bbcd01d5b5aull, 0x2215bfc7d59f0a31ull, 442368},
    {"stereo44-crc", 0x849400a85ea85740ull, 0xe081cf2d249b5595ull, 442368},
    {"stereo48-cbr192", 0x153401f639c21492ull, 0x78f0fea84b35f187ull, 481536},
    {"joint32-cbr96", 0xfa852b2b44b4c4c9ull, 0x017dd33e5d10cc31ull, 322560},
    {"mono24-cbr40", 0x1c4d406e99a00fdbull, 0x892e13e32c4469e3ull, 120960},
    {"joint22-cbr64", 0xebbedfa3a406e2d7ull, 0x0a599d46351de05bull, 222336},
    {"mono16-vbr", 0x3787a8acf07cc984ull, 0xb2af0d239dac3156ull, 81216},
    {"clicks44-cbr128", 0x5551728078818699ull, 0x031e7185b055436eull, 89856},
    {"clicks22-cbr48", 0x781425817311e37bull, 0x8701269b15c97cdeull, 45504},
};

const TGolden kCorpus[] = {
    {"joint22-frames", 0xdeba717fa0afdbe5ull, 0xaf1b0c1d37c48956ull, 8064},
    {"mono24-frames", 0x066966b694bc5fbfull, 0xe5a5a6c4a52282c3ull, 7488},
    {"stereo44-crc-after-garbage", 0xe956888e37865da6ull, 0x05743d01ec1e16c0ull, 4608},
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
