// The decoder against mpg123's output on fixtures made at test time.
#include "KTCommon/KTMp3Player.h"
#include "KTCommon/Mp3Layout.h"
#include "Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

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

namespace {

/// Byte offsets of the frames of a stream without garbage.
std::vector<std::size_t> FrameOffsets(const std::vector<std::uint8_t>& mp3) {
    std::vector<std::size_t> at;
    std::size_t p = 0;
    while (p + 4 <= mp3.size() && mp3[p] == 0xFF && (mp3[p + 1] & 0xE0) == 0xE0) {
        at.push_back(p);
        const unsigned version = (mp3[p + 1] >> 3) & 1, index = mp3[p + 2] >> 4,
                       freq = (mp3[p + 2] >> 2) & 3;
        const unsigned padding = (mp3[p + 2] >> 1) & 1;
        p += (version ? 144 : 72) * mp3::kBitrates[version][2][index] /
                 mp3::kFrequencies[version][freq] +
             padding;
    }
    return at;
}

std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& mp3, bool* ok = nullptr) {
    CKTMp3Player player(nullptr);
    std::vector<std::int16_t> pcm;
    const bool result = player.DecodeMemory(mp3.data(), mp3.size(), pcm);
    if (ok)
        *ok = result;
    return pcm;
}

TEST(Mp3Decode, LayerIIAndMpeg25PlayNothing) {
    ASSERT_FALSE(FixtureDir().empty());
    bool ok = false;
    EXPECT_TRUE(Decode(ReadBytes(FixtureDir() + "/layer2.mp2"), &ok).empty());
    EXPECT_TRUE(ok); // a Layer II first header opens the output, nothing is decoded
    EXPECT_TRUE(Decode(ReadBytes(FixtureDir() + "/mpeg25.mp3"), &ok).empty());
    EXPECT_FALSE(ok); // the 11-bit sync of MPEG 2.5 is no header here
}

TEST(Mp3Decode, GarbageAndForeignFramesArePassedOver) {
    ASSERT_FALSE(FixtureDir().empty());
    const std::vector<std::uint8_t> stereo = ReadBytes(FixtureDir() + "/joint44-vbr.mp3");
    const std::vector<std::uint8_t> mono = ReadBytes(FixtureDir() + "/mono44-cbr128.mp3");
    const std::vector<std::int16_t> clean = Decode(stereo);
    // Garbage (with a lone 0xFF) before the first frame.
    std::vector<std::uint8_t> prefixed = {'g', 'a', 0xFF, 0x12, 'r', 'b', 'a', 'g', 'e'};
    prefixed.insert(prefixed.end(), stereo.begin(), stereo.end());
    EXPECT_EQ(Decode(prefixed), clean);
    // A single-channel frame between two stereo frames fails the strict search.
    const std::vector<std::size_t> s = FrameOffsets(stereo), m = FrameOffsets(mono);
    ASSERT_GT(s.size(), 20u);
    ASSERT_GT(m.size(), 2u);
    std::vector<std::uint8_t> spliced(stereo.begin(),
                                      stereo.begin() + static_cast<std::ptrdiff_t>(s[10]));
    spliced.insert(spliced.end(), mono.begin() + static_cast<std::ptrdiff_t>(m[1]),
                   mono.begin() + static_cast<std::ptrdiff_t>(m[2]));
    spliced.insert(spliced.end(), stereo.begin() + static_cast<std::ptrdiff_t>(s[10]),
                   stereo.end());
    EXPECT_EQ(Decode(spliced), clean);
}

TEST(Mp3Decode, AFirstFrameReachingBackIntoTheReservoirGivesNoOutput) {
    ASSERT_FALSE(FixtureDir().empty());
    const std::vector<std::uint8_t> mp3 = ReadBytes(FixtureDir() + "/mono44-vbr.mp3");
    const std::vector<std::size_t> at = FrameOffsets(mp3);
    // The first frame (after the first) whose main data begins in an earlier frame.
    std::size_t k = 1;
    while (k < at.size() && ((mp3[at[k] + 4] << 1) | (mp3[at[k] + 5] >> 7)) == 0)
        ++k;
    ASSERT_LT(k, at.size());
    const std::vector<std::uint8_t> tail(mp3.begin() + static_cast<std::ptrdiff_t>(at[k]),
                                         mp3.end());
    const std::vector<std::int16_t> clean = Decode(mp3), cut = Decode(tail);
    // Frames whose main data lies before the cut give nothing, not silence;
    // two frames after the first that plays, the output is the clean one.
    ASSERT_EQ(cut.size() % 1152, 0u);
    ASSERT_LE(cut.size(), (at.size() - k - 1) * 1152);
    ASSERT_GT(cut.size(), 2 * 1152u);
    EXPECT_TRUE(std::equal(cut.begin() + 2 * 1152, cut.end(),
                           clean.end() - static_cast<std::ptrdiff_t>(cut.size()) + 2 * 1152));
}

TEST(Mp3Decode, ASideInformationStoppedEarlyGlitchesOnlyItsFrameAndTheNext) {
    ASSERT_FALSE(FixtureDir().empty());
    // MPEG-1 single channel without CRC: the side information is 17 bytes after the header;
    // granule 1's window-switching flag is its bit 110 (9 + 5 + 4 bits, granule 0's 59, then
    // 33 bits of granule 1).
    const std::vector<std::uint8_t> mp3 = ReadBytes(FixtureDir() + "/mono44-cbr128.mp3");
    const std::vector<std::size_t> at = FrameOffsets(mp3);
    ASSERT_GT(at.size(), 40u);
    auto bit = [](const std::vector<std::uint8_t>& b, std::size_t frame, int n) {
        return (b[frame + 4 + n / 8] >> (7 - n % 8)) & 1;
    };
    auto mainDataBegin = [&](std::size_t frame) {
        return (mp3[frame + 4] << 1) | (mp3[frame + 5] >> 7);
    };
    // A frame in the middle without window switching in granule 1, whose main data the next
    // frame reaches back into.
    std::size_t k = 20;
    while (k + 2 < at.size() && (bit(mp3, at[k], 110) || mainDataBegin(at[k + 1]) == 0))
        ++k;
    ASSERT_LT(k + 2, at.size());
    // Damage: window switching on with block type 0, which stops the side information 3 bits
    // before its end (its main data must still be taken from after the whole of it).
    std::vector<std::uint8_t> damaged = mp3;
    for (const auto& [n, v] : {std::pair{110, 1}, {111, 0}, {112, 0}}) {
        std::uint8_t& b = damaged[at[k] + 4 + n / 8];
        b = std::uint8_t(v ? b | (0x80 >> (n % 8)) : b & ~(0x80 >> (n % 8)));
    }
    const std::vector<std::int16_t> clean = Decode(mp3), glitched = Decode(damaged);
    ASSERT_EQ(glitched.size(), clean.size());
    std::set<std::size_t> frames; // output frames (1,152 samples) that differ
    for (std::size_t i = 0; i < clean.size(); ++i)
        if (clean[i] != glitched[i])
            frames.insert(i / 1152);
    ASSERT_FALSE(frames.empty());
    // The damaged frame, and the next through the overlap of the transform and the filter bank.
    EXPECT_LE(*frames.rbegin() - *frames.begin(), 1u) << frames.size() << " frames differ";
}

} // namespace
