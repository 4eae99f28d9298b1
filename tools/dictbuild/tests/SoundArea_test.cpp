// The sound item and the other ready-made items: the pronunciation area's layout, the
// cutting of one encoded stream of spoken words at its pauses (the stream made by lame at
// test time, as the demo unit makes it), and vardelin-dictbuild's --rules, --sounds,
// --sound-stream and --ext-images as users run them.
#include "RunProgram.h"
#include "KTCommon/DictDataLayout.h"
#include "tools/SoundArea.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace tools::dictbuild;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::uint32_t Big32(const ByteVector& b, std::size_t at) {
    // Big-endian; only the top byte is widened, because the others shifted by 16 or 8 stay within
    // int.
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

/// A 16-bit mono WAV at 22,050 Hz: tone bursts of the given lengths (seconds), each after
/// half a second of silence, and half a second after the last.
ByteVector SpeechWav(const std::vector<double>& bursts) {
    // For {0.2, 0.6, 0.3} the wave runs 0.5+0.2+0.5+0.6+0.5+0.3+0.5 = 3.1 seconds: silence as zero
    // samples, bursts as a 440 Hz sine of amplitude 8000.
    constexpr int kRate = 22050;
    std::vector<std::int16_t> pcm;
    for (double b : bursts) {
        pcm.resize(pcm.size() + kRate / 2, 0);
        for (int i = 0; i < static_cast<int>(b * kRate); ++i)
            pcm.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 2 * 3.14159 * 440 / kRate)));
    }
    pcm.resize(pcm.size() + kRate / 2, 0);
    ByteVector wav;
    // Writes v low byte first, the byte order that RIFF and WAV fields use.
    auto put = [&wav](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto data = static_cast<std::uint32_t>(pcm.size() * 2);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // 36 counts the header bytes after this size field: "WAVE" (4), the fmt chunk header (8), the
    // fmt body (16) and the data chunk header (8).
    put(36 + data, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The fmt body is PCM format 1, one channel, the rate, a byte rate of rate × 2, a block align
    // of 2 and 16 bits a sample.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (std::int16_t s : pcm)
        put(static_cast<std::uint16_t>(s), 2);
    return wav;
}

class SoundAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("sound-area-" + std::to_string(getpid()));
        // A directory left by an earlier run with the same process id is cleared first, so old
        // files cannot satisfy a test.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    /// Three bursts spoken into speech.wav and encoded by lame into speech.mp3.
    bool MakeStream() {
        const ByteVector wav = SpeechWav({0.2, 0.6, 0.3});
        std::ofstream(m_dir / "speech.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        const testsupport::TRun lame = testsupport::RunProgram(
            "/usr/bin/lame", {"--quiet", "--nores", "-t", "-m", "m", "-b", "32",
                              (m_dir / "speech.wav").string(), (m_dir / "speech.mp3").string()});
        // EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function returning
        // bool; callers ASSERT on the result.
        EXPECT_EQ(lame.status, 0) << lame.err;
        return lame.status == 0;
    }
    fs::path m_dir;
};

} // namespace

TEST(SoundArea, HeadIndexAndSoundsAsThePlayerReadsThem) {
    ByteVector area;
    std::string error;
    ASSERT_TRUE(BuildSoundArea({{1, 2, 3}, {}, {9}}, area, error)) << error;
    // All numbers are big-endian, with offsets counted from the area's start. Eight head bytes and
    // eight per sound put sound 0 at 8 + 3×8 = 32. An empty sound still takes the next offset, 35,
    // with length 0.
    const ByteVector want = {'S', 'N', 'D', 0, 0, 0, 0, 3,  // head: the count
                             0, 0, 0, 32, 0, 0, 0, 3,       // sound 0 at 32, 3 bytes
                             0, 0, 0, 35, 0, 0, 0, 0,       // sound 1: empty
                             0, 0, 0, 35, 0, 0, 0, 1,       // sound 2 at 35
                             1, 2, 3, 9};
    EXPECT_EQ(area, want);
    std::vector<std::string> files;
    // Comments, blank lines and CRs are dropped; relative names are joined to the directory, and
    // absolute ones stay as they are.
    ASSERT_TRUE(ParseSoundList("# sounds\na.mp3\n\n/abs/b.mp3\r\n", "dir", files, error));
    EXPECT_EQ(files, (std::vector<std::string>{"dir/a.mp3", "/abs/b.mp3"}));
    // A name ending in a slash is refused, and its line is named.
    EXPECT_FALSE(ParseSoundList("a.mp3\nsub/\n", "dir", files, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST(SoundArea, SpokenRunsEndAtPausesOnly) {
    std::vector<std::int16_t> pcm(100, 0);
    pcm[10] = 1000;
    pcm[14] = -1000; // a gap of 3 quiet samples: one run
    pcm[40] = 500;
    pcm[99] = 400; // runs to the end
    // Each pair is the first and last loud sample, both inclusive. A lone loud sample gives a run
    // of one, {40, 40}. Three quiet samples keep 10 and 14 together, while the 25 between 14 and
    // 40 split them.
    EXPECT_EQ(SpokenRuns(pcm, 10),
              (std::vector<std::pair<std::size_t, std::size_t>>{{10, 14}, {40, 40}, {99, 99}}));
    EXPECT_TRUE(SpokenRuns(std::vector<std::int16_t>(50, 300), 10).empty()) << "at the threshold";
}

TEST_F(SoundAreaTest, AStreamIsCutIntoOneSoundAWord) {
    ASSERT_TRUE(MakeStream());
    const std::string wav = Slurp(m_dir / "speech.wav"), mp3 = Slurp(m_dir / "speech.mp3");
    const ByteVector w(wav.begin(), wav.end()), m(mp3.begin(), mp3.end());
    std::vector<ByteVector> sounds;
    std::string error;
    // The WAV gives the pauses, and the MPEG stream is what gets cut.
    ASSERT_TRUE(CutSoundStream(m, w, 3, sounds, error)) << error;
    ASSERT_EQ(sounds.size(), 3u);
    std::size_t total = 0;
    for (const ByteVector& s : sounds) {
        ASSERT_GE(s.size(), 4u);
        // 0xFFE00000 keeps the 11 sync bits that every MPEG audio frame header starts with.
        EXPECT_EQ(Big32(s, 0) & 0xFFE00000u, 0xFFE00000u) << "starts at a frame header";
        total += s.size();
    }
    // 32 kbit/s: 0.2 s of sound and four frames of margin take about 1.2 KB; the 0.6 s
    // word is longer than both others; none reaches into a neighbour's pause.
    EXPECT_GT(sounds[1].size(), sounds[0].size());
    EXPECT_GT(sounds[1].size(), sounds[2].size());
    // The pieces together are smaller than the stream because the pauses between the words are
    // left out.
    EXPECT_LT(total, m.size());
    // The middle piece appears byte for byte in the stream, so pieces are runs of the encoded
    // frames.
    EXPECT_NE(std::search(m.begin(), m.end(), sounds[1].begin(), sounds[1].end()), m.end());

    // Asking for 4 words when the speech holds 3 fails, and the error gives the count found.
    EXPECT_FALSE(CutSoundStream(m, w, 4, sounds, error));
    EXPECT_NE(error.find("3 words"), std::string::npos) << error;
    EXPECT_FALSE(CutSoundStream(w, w, 3, sounds, error)) << "a WAV is no MPEG stream";
    EXPECT_FALSE(CutSoundStream(m, m, 3, sounds, error)) << "an MPEG stream is no WAV";
}

TEST_F(SoundAreaTest, ItemOptionsAsUsersRunThem) {
    ASSERT_TRUE(MakeStream());
    const fs::path d = m_dir;
    std::ofstream(d / "a.src") << "entry\n1|hello\n";
    std::ofstream(d / "rules.src") << "rules\nrule 0 0\nrule 0 0x100\nend\n";
    std::ofstream(d / "bad-rules.src") << "rules\nrule 0 0\nend\nentry\n1|x\n";
    {
        std::ofstream(d / "one.mp3", std::ios::binary) << "\xFF\xF3sound-one";
        std::ofstream(d / "two.mp3", std::ios::binary) << "\xFF\xF3two";
        std::ofstream(d / "sounds.list") << "one.mp3\ntwo.mp3\n";
        std::ofstream(d / "pic.bin", std::ios::binary) << std::string(64, 'p');
        std::ofstream(d / "pictures.desc") << "widths 4 6 4\nsmall 1 8 8 pic.bin\n";
    }
    auto run = [](const std::vector<std::string>& args) {
        return testsupport::RunProgram(VARDELIN_DICTBUILD, args);
    };
    auto itemOf = [](const std::string& file, int item) {
        // Directory addresses are little-endian, unlike the big-endian sound area; the loop starts
        // at byte 3 so the highest byte ends up on top.
        const std::size_t at = kt::dictfile::kLeadBytes + kt::dictfile::kDirRecordBytes * item +
                               kt::dictfile::kDirRecAddr;
        std::uint32_t a = 0;
        for (int i = 3; i >= 0; --i)
            a = a << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
        return a;
    };
    // A list of files, the external images and the rules.
    testsupport::TRun r = run({"--sounds", (d / "sounds.list").string(), "--ext-images",
                               (d / "pictures.desc").string(), "--rules", (d / "rules.src").string(),
                               (d / "a.src").string(), (d / "a.dat").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = Slurp(d / "a.dat");
    std::uint32_t a = itemOf(file, kt::dictfile::ITEM_SOUND);
    // The area is 40 bytes: a head of 8, two index records of 8 making 24, then
    // "\xFF\xF3sound-one" (11) and "\xFF\xF3two" (5).
    ASSERT_LT(a + 40u, file.size());
    ByteVector area(file.begin() + a, file.begin() + a + 40);
    EXPECT_EQ(Big32(area, 4), 2u);
    // The first sound starts at area offset 24, right after the index, and is the 11 bytes of
    // one.mp3.
    EXPECT_EQ(Big32(area, 8), 24u);
    EXPECT_EQ(Big32(area, 12), 11u);
    EXPECT_EQ(file.substr(a + 24, 11), "\xFF\xF3sound-one");
    EXPECT_NE(itemOf(file, kt::dictfile::ITEM_EXTIMAGE), 0u);
    ASSERT_NE(itemOf(file, kt::dictfile::ITEM_TAGRULE), 0u);

    // One stream of spoken words.
    r = run({"--sound-stream", (d / "speech.mp3").string(), "--sound-speech",
             (d / "speech.wav").string(), "--sound-count", "3", (d / "a.src").string(),
             (d / "b.dat").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 sounds"), std::string::npos) << r.out;
    file = Slurp(d / "b.dat");
    a = itemOf(file, kt::dictfile::ITEM_SOUND);
    ASSERT_LT(a + 8u, file.size());
    // Only the head is read, and its count at byte 4 shows all three words were cut.
    EXPECT_EQ(Big32(ByteVector(file.begin() + a, file.begin() + a + 8), 4), 3u);

    // Refusals: a wrong word count, options that do not go together, a rules file with more.
    r = run({"--sound-stream", (d / "speech.mp3").string(), "--sound-speech",
             (d / "speech.wav").string(), "--sound-count", "2", (d / "a.src").string(),
             (d / "c.dat").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("3 words"), std::string::npos) << r.err;
    // A failed cut must leave no output file.
    EXPECT_FALSE(fs::exists(d / "c.dat"));
    r = run({"--sound-stream", (d / "speech.mp3").string(), (d / "a.src").string(),
             (d / "c.dat").string()});
    // A stream without its speech WAV is a usage error (2) that names the missing option.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--sound-speech"), std::string::npos) << r.err;
    r = run({"--rules", (d / "bad-rules.src").string(), (d / "a.src").string(),
             (d / "c.dat").string()});
    // A rules file holding anything after its rules block is refused.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("more than a 'rules' block"), std::string::npos) << r.err;
    r = run({"--sounds", (d / "missing.list").string(), (d / "a.src").string(),
             (d / "c.dat").string()});
    // An unreadable sound list exits with 1 and names its path.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.list"), std::string::npos) << r.err;
}
