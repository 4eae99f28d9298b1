// The decoder against mpg123's output on fixtures made at test time.
#include "KTCommon/KTMp3Player.h"
#include "Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace mp3test;

struct TFixture {
    const char* name;
    int channels;
    int rate;
};

const TFixture kFixtures[] = {
    {"mono44-cbr128", 1, 44100},   {"mono44-vbr", 1, 44100},      {"joint44-vbr", 2, 44100},
    {"stereo44-crc", 2, 44100},    {"stereo48-cbr192", 2, 48000}, {"joint32-cbr96", 2, 32000},
    {"mono24-cbr40", 1, 24000},    {"joint22-cbr64", 2, 22050},   {"mono16-vbr", 1, 16000},
    {"clicks44-cbr128", 1, 44100}, {"clicks22-cbr48", 1, 22050},
};

// Every fixture within 60 dB of mpg123's output; each figure is printed.
TEST(Mp3Decode, FixturesMatchMpg123) {
    const std::string& dir = FixtureDir();
    ASSERT_FALSE(dir.empty()) << "fixture tools failed";
    double lowest = 1e9;
    for (const TFixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<std::uint8_t> mp3 = ReadBytes(dir + "/" + f.name + ".mp3");
        const std::vector<std::int16_t> reference = ReadPcm(dir + "/" + f.name + ".raw");
        ASSERT_FALSE(mp3.empty());
        CKTMp3Player player(nullptr);
        std::vector<std::int16_t> pcm;
        int channels = 0, rate = 0;
        ASSERT_TRUE(player.DecodeMemory(mp3.data(), mp3.size(), pcm, &channels, &rate));
        EXPECT_EQ(channels, f.channels);
        EXPECT_EQ(rate, f.rate);
        // Same length up to the last frame's worth.
        EXPECT_NEAR(double(pcm.size()), double(reference.size()), 1152.0 * f.channels);
        const double snr = SnrAfterGainFit(reference, pcm);
        std::printf("SNR %-18s %6.1f dB\n", f.name, snr);
        lowest = std::min(lowest, snr);
        EXPECT_GE(snr, 60.0);
    }
    std::printf("SNR lowest             %6.1f dB\n", lowest);
}

} // namespace
