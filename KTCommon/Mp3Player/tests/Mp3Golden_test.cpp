// Bit-identity of the decoder: checksums of the samples it gives for the
// lame fixtures and the fuzz seed corpus. Any change of one sample changes a
// checksum; a change meant to alter the output must say so and replace the
// table (the test prints the new values). The fixtures are made at test time
// by make-fixtures.sh, whose tools give the same bytes on every run; with the
// tool versions the table was taken with (kFixtureTools) every fixture's bytes
// and samples must match its entry, with other versions (another system) the
// fixtures are reported and not compared. Every stream is decoded with each
// kernel set the processor has (the vector kernels with AVX-512's products and
// without, the plain ones), and each set's samples must equal the first set's,
// whether or not the table holds the stream.
#include "KTCommon/KTMp3Player.h"
#include "Mp3KernelTest.h"
#include "Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace mp3test;

struct TGolden {
    const char* name;
    std::uint64_t input;   // checksum of the stream's bytes
    std::uint64_t samples; // checksum of the decoded samples
    std::size_t count;     // number of samples
};

// The fixture tools' versions (tools.txt of the fixture folder) the
// fixtures' entries were taken with.
const char kFixtureTools[] = "eSpeak NG text-to-speech: 1.51\n"
                             "SoX v14.4.2\n"
                             "LAME 64bits version 3.100\n";

const TGolden kFixtures[] = {
    {"mono44-cbr128", 0xf91001eee852a0a9ull, 0xf87d2aa272618785ull, 221184},
    {"mono44-vbr", 0x90586f219fa06cf7ull, 0x3aa7f55baec56fbcull, 221184},
    {"joint44-vbr", 0x2f96c3fb384fd8edull, 0xa490e6168d1e28e9ull, 442368},
    {"stereo44-crc", 0xbd33f2487dcdd64cull, 0x525d36be5bf775ecull, 442368},
    {"stereo48-cbr192", 0x160c600e9ede17a4ull, 0x43dc1a4b4b457c29ull, 481536},
    {"joint32-cbr96", 0xf1c1814784ad6e56ull, 0x2506efacde648be0ull, 322560},
    {"mono24-cbr40", 0x6fca92ed681b5208ull, 0xf42093f86e1cea49ull, 120960},
    {"joint22-cbr64", 0xc231dca183f23ed3ull, 0x2fe24b58a74cb656ull, 222336},
    {"mono16-vbr", 0x97d7d8b445e6a268ull, 0x11cdf60d70a9fb63ull, 81216},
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

// Decodes a stream with each kernel set and, when `compare`, checks its
// bytes and samples against the table's entry.
void CheckWithEachKernel(const TGolden& g, const std::vector<std::uint8_t>& mp3, bool compare) {
    const std::uint64_t input = Checksum(mp3.data(), mp3.size());
    if (compare) {
        EXPECT_EQ(input, g.input) << "the stream's bytes are not those of the table's entry";
    }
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
        if (compare) {
            EXPECT_EQ(pcm.size(), g.count);
            EXPECT_EQ(samples, g.samples);
        }
    });
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Mp3Golden, FixtureSamplesAreUnchanged) {
    const std::string& dir = FixtureDir();
    ASSERT_FALSE(dir.empty()) << "fixture tools failed";
    const std::string tools = ReadText(dir + "/tools.txt");
    ASSERT_FALSE(tools.empty());
    const bool compare = tools == kFixtureTools;
    if (!compare)
        std::printf("fixtures made by other tools, not compared:\n%s", tools.c_str());
    ASSERT_GT(std::size(kFixtures), 0u);
    for (const TGolden& g : kFixtures) {
        SCOPED_TRACE(g.name);
        const std::vector<std::uint8_t> mp3 = ReadBytes(dir + "/" + g.name + ".mp3");
        ASSERT_FALSE(mp3.empty());
        CheckWithEachKernel(g, mp3, compare);
    }
    if (!compare)
        GTEST_SKIP() << "the fixtures were made by other tool versions";
}

TEST(Mp3Golden, CorpusSamplesAreUnchanged) {
    ASSERT_GT(std::size(kCorpus), 0u);
    for (const TGolden& g : kCorpus) {
        SCOPED_TRACE(g.name);
        const std::vector<std::uint8_t> mp3 = ReadBytes(std::string(MP3_CORPUS_DIR) + "/" + g.name);
        ASSERT_FALSE(mp3.empty());
        CheckWithEachKernel(g, mp3, true);
    }
}
