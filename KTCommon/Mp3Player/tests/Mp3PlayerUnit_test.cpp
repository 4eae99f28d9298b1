// The player end to end: the pronunciation area of a data file (its
// directory's sound item) on the unit emulator, read through the engine's
// block cache and the real transport, played into the memory sink of wave-out
// and into the WAV-file sink.
#include "DataFileTestSupport.h"
#include "KTCommon/KTMp3Player.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/Mp3Layout.h"
#include "Mp3TestSupport.h"
#include "platform/message.h"
#include "platform/sync.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace mp3test;

namespace {

void PutBig32(std::vector<BYTE>& out, std::size_t at, DWORD v) {
    out[at] = static_cast<BYTE>(v >> 24);
    out[at + 1] = static_cast<BYTE>(v >> 16);
    out[at + 2] = static_cast<BYTE>(v >> 8);
    out[at + 3] = static_cast<BYTE>(v);
}

/// A data file whose sound item is the pronunciation area: its head, its index and the sounds.
/// The stored length of the last sound has its high byte flipped when damageLast is set.
std::vector<BYTE> BuildDataFile(const std::vector<std::vector<BYTE>>& sounds,
                                bool damageLast = false) {
    const std::size_t indexEnd = mp3::kSoundAreaHead + mp3::kSoundEntrySize * sounds.size();
    std::vector<BYTE> area(indexEnd, 0);
    for (std::size_t n = 0; n < sounds.size(); ++n) {
        PutBig32(area, mp3::kSoundAreaHead + mp3::kSoundEntrySize * n,
                 static_cast<DWORD>(area.size()));
        PutBig32(area, mp3::kSoundAreaHead + mp3::kSoundEntrySize * n + 4,
                 static_cast<DWORD>(sounds[n].size()));
        area.insert(area.end(), sounds[n].begin(), sounds[n].end());
    }
    if (damageLast)
        area[mp3::kSoundAreaHead + mp3::kSoundEntrySize * (sounds.size() - 1) + 4] ^= 0xFF;
    return AssembleDataFile({{kt::dictfile::ITEM_SOUND, area}});
}

/// The first `frames` frames of a constant-bitrate stream without padding changes.
std::vector<BYTE> FirstFrames(const std::vector<BYTE>& mp3, int frames) {
    std::size_t at = 0;
    for (int f = 0; f < frames && at + 4 <= mp3.size(); ++f) {
        const DWORD h = (DWORD(mp3[at]) << 24) | (DWORD(mp3[at + 1]) << 16) |
                        (DWORD(mp3[at + 2]) << 8) | mp3[at + 3];
        const DWORD version = (h >> 19) & 1, bitrate = mp3::kBitrates[version][2][(h >> 12) & 15];
        const DWORD freq = mp3::kFrequencies[version][(h >> 10) & 3];
        at += (version ? 144 : 72) * bitrate / freq + ((h >> 9) & 1);
    }
    return {mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(std::min(at, mp3.size()))};
}

std::vector<std::int16_t> Decode(const std::vector<BYTE>& mp3) {
    CKTMp3Player player(nullptr);
    std::vector<std::int16_t> pcm;
    player.DecodeMemory(mp3.data(), mp3.size(), pcm);
    return pcm;
}

class PlayerUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(FixtureDir().empty());
        long_ = ReadBytes(FixtureDir() + "/clicks22-cbr48.mp3"); // 12 KB: the ring refills
        short_ = FirstFrames(ReadBytes(FixtureDir() + "/mono24-cbr40.mp3"), 20);
        layer2_ = ReadBytes(FixtureDir() + "/layer2.mp2");
        // Long enough that the decoder waits for the device before its end.
        speech_ = ReadBytes(FixtureDir() + "/mono44-cbr128.mp3");
        // Stereo over more than three output buffers of 32 frames, the last one part full.
        stereo_ = FirstFrames(ReadBytes(FixtureDir() + "/joint22-cbr64.mp3"), 110);
        char pattern[] = "/tmp/vardelin-player-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        temp_ = pattern;
        fs::create_directories(temp_ / "image/e-dict");
        fs::create_directories(temp_ / "image/data/data/com.malvorin.dict");
        setenv("VARDELIN_UNIT_DIR", (temp_ / "sock").c_str(), 1);
        unsetenv("VARDELIN_PLUGIN_DIR");
        const std::vector<BYTE> data =
            BuildDataFile({long_, short_, layer2_, {}, speech_, stereo_, long_}, true);
        const std::vector<BYTE> mute = AssembleDataFile({}); // no sound item
        for (const auto& [name, bytes] : {std::pair{"voice.dat", &data}, {"mute.dat", &mute}})
            std::ofstream(temp_ / "image/e-dict" / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()),
                       static_cast<std::streamsize>(bytes->size()));

        project_ = CKTProject::GetDefaultObject();
        project_->EnableAutoTest(); // no keep-alive thread
        project_->CleanSoftException();
        unit::TUnitOptions options;
        options.root = (temp_ / "image").string();
        options.socketDir = (temp_ / "sock").string();
        server_ = std::make_unique<unit::CUnitServer>(options);
        ASSERT_TRUE(server_->Start()) << server_->LastError();
        ASSERT_EQ(project_->ConnectUSB("QM27", 1), 1);
        TKTFileInfo info;
        info.m_wFileID = 7;
        info.m_dwSize = static_cast<DWORD>(data.size());
        info.m_strFileName = u"/e-dict/voice.dat";
        fileNo_ = project_->GetFileCacheApp()->AddOneDictFile(&info);
        ASSERT_NE(fileNo_, 0xFFFF);
        info.m_wFileID = 8;
        info.m_dwSize = static_cast<DWORD>(mute.size());
        info.m_strFileName = u"/e-dict/mute.dat";
        muteNo_ = project_->GetFileCacheApp()->AddOneDictFile(&info);
        ASSERT_NE(muteNo_, 0xFFFF);
        project_->GetFileCacheApp()->InitialObject();
        project_->DisableAutoTest(); // the player plays nothing in the automatic test mode

        memory_ = std::make_shared<plat::CWaveMemory>();
        plat::SetWaveOutBackend(plat::EWaveBackend::Memory, {}, memory_);
        player_ = project_->GetMp3Player();
        player_->SetDeviceTimeout(30000);
    }
    void TearDown() override {
        project_->TerminatedMp3Player();
        project_->DisconnectUSB();
        project_->CleanSoftException();
        plat::MSG msg{};
        while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
        if (server_)
            server_->Stop();
        std::error_code ignored;
        fs::remove_all(temp_, ignored);
    }
    void WaitUntilQuiet() {
        for (int i = 0; i < 3000 && player_->IsPlaying(); ++i)
            plat::Sleep(5);
        ASSERT_FALSE(player_->IsPlaying());
    }

    std::vector<BYTE> long_, short_, layer2_, speech_, stereo_;
    fs::path temp_;
    std::unique_ptr<unit::CUnitServer> server_;
    CKTProject* project_ = nullptr;
    CKTMp3Player* player_ = nullptr;
    WORD fileNo_ = 0xFFFF, muteNo_ = 0xFFFF;
    std::shared_ptr<plat::CWaveMemory> memory_;
};

// Samples per output buffer: 32 frames of the stream's frame length.
std::size_t BufferSamples(int samplesPerFrame, int channels) {
    return std::size_t(32) * samplesPerFrame * channels;
}

TEST_F(PlayerUnitTest, PlaysASoundFromTheAreaIntoTheSink) {
    project_->PlayMp3Data(fileNo_, 0);
    WaitUntilQuiet();
    const std::vector<std::int16_t> want = Decode(long_);
    const std::vector<std::int16_t> got = memory_->Samples();
    const std::size_t buffer = BufferSamples(576, 1);
    ASSERT_FALSE(want.empty());
    // Whole buffers: the decoded samples, then the padding of the last one.
    EXPECT_EQ(got.size(), (want.size() + buffer - 1) / buffer * buffer);
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(want.size()), got.end(),
                            [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(memory_->Format().nSamplesPerSec, 22050u);
    EXPECT_EQ(memory_->Format().nChannels, 1);
    EXPECT_EQ(memory_->Opens(), 1);
    EXPECT_EQ(memory_->Closes(), 1);
    EXPECT_EQ(memory_->Written(), memory_->Done());
}

TEST_F(PlayerUnitTest, AStereoSoundsLastBufferIsPaddedWithSilence) {
    // The output buffers are used in turn, so the last one holds samples of an earlier
    // buffer until the padding clears them: both channels, from the first slot not written.
    project_->PlayMp3Data(fileNo_, 5);
    WaitUntilQuiet();
    const std::vector<std::int16_t> want = Decode(stereo_);
    const std::vector<std::int16_t> got = memory_->Samples();
    const std::size_t buffer = BufferSamples(576, 2);
    ASSERT_GT(want.size(), 3 * buffer);
    ASSERT_NE(want.size() % buffer, 0u);
    EXPECT_EQ(memory_->Format().nChannels, 2);
    EXPECT_EQ(got.size(), (want.size() + buffer - 1) / buffer * buffer);
    ASSERT_GT(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    const auto tail = got.begin() + static_cast<std::ptrdiff_t>(want.size());
    EXPECT_EQ(std::count_if(tail, got.end(), [](std::int16_t s) { return s != 0; }), 0)
        << "first padding samples " << tail[0] << ", " << tail[1];
}

TEST_F(PlayerUnitTest, PlaysASoundIntoTheWavFileSink) {
    // As VARDELIN_SOUND=wav:PATH chooses it: the file holds the decoded samples of the MP3.
    const fs::path wav = temp_ / "sound.wav";
    plat::SetWaveOutBackend(plat::EWaveBackend::WavFile, wav.string());
    project_->PlayMp3Data(fileNo_, 1);
    WaitUntilQuiet();
    const std::vector<BYTE> file = ReadBytes(wav.string());
    ASSERT_GT(file.size(), 44u);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    ASSERT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(file[22], 1); // mono
    const DWORD rate = file[24] | file[25] << 8 | file[26] << 16 | DWORD(file[27]) << 24;
    EXPECT_EQ(rate, 24000u);
    std::vector<std::int16_t> got((file.size() - 44) / 2);
    std::memcpy(got.data(), file.data() + 44, got.size() * 2);
    const std::vector<std::int16_t> want = Decode(short_);
    ASSERT_FALSE(want.empty());
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
}

TEST_F(PlayerUnitTest, ARequestWhilePlayingPlaysAfterTheCurrentSound) {
    memory_->SetPaceMs(40); // a device playing in real time, roughly
    project_->PlayMp3Data(fileNo_, 4);
    ASSERT_TRUE(player_->IsPlaying());
    project_->PlayMp3Data(fileNo_, 2); // replaced by the next one before it plays
    project_->PlayMp3Data(fileNo_, 1);
    WaitUntilQuiet();
    EXPECT_EQ(memory_->Opens(), 2);
    EXPECT_EQ(memory_->Closes(), 2);
    const std::vector<std::int16_t> first = Decode(speech_);
    const std::vector<std::int16_t> second = Decode(short_);
    const std::vector<std::int16_t> got = memory_->Samples();
    // The second sound is shorter than a buffer: one padded buffer at the end.
    const std::size_t buffer = BufferSamples(576, 1);
    ASSERT_LT(second.size(), buffer);
    ASSERT_GE(got.size(), buffer);
    const auto tail = got.begin() + static_cast<std::ptrdiff_t>(got.size() - buffer);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), tail));
    // The first sound was cut short after its current frame; what it played is its start.
    const std::size_t played = got.size() - buffer;
    ASSERT_GT(played, 0u);
    EXPECT_LT(played, first.size());
    const std::size_t nonzero = std::min(played, first.size());
    std::size_t same = 0;
    while (same < nonzero && got[same] == first[same])
        ++same;
    EXPECT_GE(same, 576u);
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<std::ptrdiff_t>(same), tail,
                            [](std::int16_t s) { return s == 0; }));
}

TEST_F(PlayerUnitTest, NothingPlaysForMissingOrEmptySoundsOrInTheTestMode) {
    project_->PlayMp3Data(fileNo_, 3); // length 0
    project_->PlayMp3Data(muteNo_, 0); // no pronunciation area
    project_->EnableAutoTest();
    project_->PlayMp3Data(fileNo_, 0);
    project_->DisableAutoTest();
    WaitUntilQuiet();
    EXPECT_EQ(memory_->Opens(), 0);
    EXPECT_FALSE(player_->IsPlaying());
}

TEST_F(PlayerUnitTest, ADamagedStoredLengthOrAShortReadEndsTheSound) {
    // Sound 6's stored length runs past the file's end: the sound is refused and the log says
    // which sound of which file, where reading on would have lasted for millions of reads.
    testing::internal::CaptureStderr();
    project_->PlayMp3Data(fileNo_, 6);
    WaitUntilQuiet();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memory_->Opens(), 0);
    EXPECT_NE(said.find("Sound 6 of /e-dict/voice.dat is damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("runs past the file's end"), std::string::npos) << said;
    // A read that reaches past the file's end is a short read, not one of zeros.
    const DWORD size = project_->GetFileCacheApp()->GetFileUnit(fileNo_)->m_dwSize.load();
    BYTE sound[64];
    EXPECT_EQ(project_->NC_ReadExMp3(fileNo_, sound, sizeof sound, size - 16), -1);
    EXPECT_EQ(project_->NC_ReadExMp3(fileNo_, sound, 16, size - 16), 0);
    EXPECT_EQ(project_->NC_ReadExMp3(fileNo_, sound, sizeof sound, size + 4096), -1);
}

TEST_F(PlayerUnitTest, ALayerIIStreamPlaysOneSilentBuffer) {
    project_->PlayMp3Data(fileNo_, 2);
    WaitUntilQuiet();
    const std::vector<std::int16_t> got = memory_->Samples();
    EXPECT_EQ(memory_->Opens(), 1);
    EXPECT_FALSE(got.empty());
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(PlayerUnitTest, ADeviceThatNeverAnswersIsGivenUp) {
    memory_->SetStalled(true);
    player_->SetDeviceTimeout(300);
    const DWORD start = plat::GetTickCount();
    project_->PlayMp3Data(fileNo_, 0);
    WaitUntilQuiet();
    EXPECT_LT(plat::GetTickCount() - start, 5000u);
    EXPECT_EQ(memory_->Closes(), 1);
    EXPECT_EQ(memory_->Done(), 0);
}

TEST_F(PlayerUnitTest, StoppingEndsTheThreadAndIsHarmlessWhenIdle) {
    project_->TerminatedMp3Player(); // idle: returns at once
    memory_->SetPaceMs(40);
    project_->PlayMp3Data(fileNo_, 0);
    project_->TerminatedMp3Player();
    EXPECT_FALSE(player_->IsPlaying());
    EXPECT_EQ(memory_->Closes(), 1);
}

} // namespace
