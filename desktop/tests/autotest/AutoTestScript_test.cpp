// The automatic test's pieces without a running program: the dump file's
// run-length code against its worked vectors, file names and roll-over; the
// command line; the script language as the messages each script yields
// (window handles aside: no window exists here); the address list.
#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"

#include "KTCommon/UserSetting.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace desk;

namespace {

// Sizes the buffer with MaxRecordLength for the worst case, then shrinks it to the length
// PackFrame returns. The tests show that length counts the 4-byte length field ahead of the runs,
// so the result is a whole record.
std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> out(dump::MaxRecordLength(pixels.size()));
    out.resize(dump::PackFrame(pixels.data(), pixels.size(), out.data()));
    return out;
}

std::vector<std::uint8_t> Repeat(std::size_t n, std::uint8_t v) {
    return std::vector<std::uint8_t>(n, v);
}

// Reads in binary mode so CR LF pairs and UTF-16 bytes come back exactly as written.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture for tests that touch files or the shared test options: each test gets a fresh directory
// under /tmp, and both the options held by TestOptions() and the headless message-box log start
// empty.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-autotest-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern holds the created directory's name
        // afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        TestOptions().Reset();
        plat::headless::ClearMessageBoxLog();
    }
    // ParseTestCommandLine also sets the global g_nTestMode, so it is put back to 0 along with the
    // options. remove_all takes an error_code so a failed cleanup cannot throw out of teardown.
    void TearDown() override {
        TestOptions().Reset();
        g_nTestMode = 0;
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    fs::path m_dir;
};

} // namespace

// Expected runs for the 800x600 white frame: 480000 pixels are 234 runs of 2047 plus a last run of
// 1002, so 234 equal two-byte pairs and one closing pair.
TEST(TestDump, WorkedVectorsPack) {
    struct TCase {
        const char* name;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> runs;
    };
    std::vector<std::uint8_t> white;
    for (int i = 0; i < 234; ++i)
        white.insert(white.end(), {0xFF, 0xFF});
    white.insert(white.end(), {0xFB, 0xEA});
    // 2047 is the longest run the cases show in one pair; the 0x34 after it is a new value.
    std::vector<std::uint8_t> longRun = Repeat(2047, 0x12);
    longRun.push_back(0x34);
    const TCase cases[] = {
        {"800x600 of 0xFF", Repeat(800 * 600, 0xFF), white},
        {"2047 x 0x12 then 0x34", longRun, {0x1F, 0xFF, 0x10, 0x31}},
        {"0x12 0x13 0x13", {0x12, 0x13, 0x13}, {0x11, 0x12}},
        {"eight 0xA0", Repeat(8, 0xA0), {0xA8, 0x08}},
        {"2047 equal then equal again", Repeat(2048, 0x50), {0x5F, 0xFF, 0x51}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = Pack(c.pixels);
        // Every record is its runs plus a 4-byte length field, and that field holds the record's
        // own total size.
        ASSERT_EQ(record.size(), c.runs.size() + 4);
        EXPECT_EQ(dump::GetU32(record.data()), record.size());
        EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 4, record.end()), c.runs);
        // Read back, every pixel comes back as its upper four bits widened.
        std::vector<std::uint8_t> back(c.pixels.size());
        ASSERT_TRUE(
            dump::UnpackFrame(record.data() + 4, record.size() - 4, back.data(), back.size()));
        // Only the upper four bits survive: 0x80 reads back as 8 × 17 = 136, that is 0x88, and
        // 0x50 as 0x55.
        for (std::size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i], (c.pixels[i] >> 4) * 17) << i;
    }
    // The white case has 234 × 2 + 2 = 470 bytes of runs, and the 4-byte length makes 474.
    EXPECT_EQ(Pack(Repeat(800 * 600, 0xFF)).size(), 474u);
}

// The buffer holds eight pixels, and "eight 0xA0" packs to A8 08. Each input here is refused,
// named for giving too many pixels, ending inside a run, or giving too few.
TEST(TestDump, RunsThatDoNotFillTheFrameAreRefused) {
    std::vector<std::uint8_t> out(8);
    const std::uint8_t tooMany[] = {0xA8, 0x09};
    const std::uint8_t cut[] = {0xA8};
    const std::uint8_t few[] = {0xA7};
    EXPECT_FALSE(dump::UnpackFrame(tooMany, 2, out.data(), out.size()));
    EXPECT_FALSE(dump::UnpackFrame(cut, 1, out.data(), out.size()));
    EXPECT_FALSE(dump::UnpackFrame(few, 1, out.data(), out.size()));
}

// Index 0 adds no suffix, and any other index adds four upper-case hex digits, so 10 becomes 000A.
// An empty base falls back to "Dump".
TEST(TestDump, FileNames) {
    EXPECT_EQ(dump::DumpFileName("/t/case", 0), "/t/case.bin");
    EXPECT_EQ(dump::DumpFileName("/t/case", 10), "/t/case000A.bin");
    EXPECT_EQ(dump::DumpFileName("", 0), "Dump.bin");
    EXPECT_EQ(dump::DumpFileName("", 0x1F), "Dump001F.bin");
}

// 513 frames of 16 pixels are written with a roll-over size of 100. The checks show that the first
// file took 512 frames and the 513th began case0001.bin.
TEST_F(TempDir, ARollOverWritesTheClosedFilesFrameCountIntoItsHeader) {
    TestOptions().SetScriptPath((m_dir / "case.txt").string());
    CAutoTestRunner runner;
    runner.SetFrameSize(8, 2);
    runner.SetRollOverBytes(100);
    const auto frame = Repeat(16, 0x80);
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(runner.WriteFrame(frame.data(), frame.size()), 1) << i;
    TestOptions().CloseDump();
    dump::TDumpFile first, second;
    std::string error;
    ASSERT_TRUE(first.Load((m_dir / "case.bin").string(), error)) << error;
    ASSERT_TRUE(second.Load((m_dir / "case0001.bin").string(), error)) << error;
    // The first file, closed at the roll-over, carries its count of 512 in its header; the second,
    // still open at the end, keeps 0 although its one record reads back.
    EXPECT_EQ(first.m_header.m_nFrameCount, 512u);
    EXPECT_EQ(first.m_records.size(), 512u);
    EXPECT_EQ(first.m_header.m_nWidth, 8);
    EXPECT_EQ(first.m_header.m_nHeight, 2);
    EXPECT_EQ(second.m_header.m_nFrameCount, 0u); // still open when the run ended
    EXPECT_EQ(second.m_records.size(), 1u);
    // The counter runs across files, so it totals every frame of the run.
    EXPECT_EQ(TestOptions().m_nFrameCounter, 513u);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(second.Frame(0, pixels));
    EXPECT_EQ(pixels, Repeat(16, 0x88));
}

// The script's folder does not exist, so the dump file beside it cannot be created.
TEST_F(TempDir, ADumpThatCannotBeCreatedWritesNothingAndSaysSoOnce) {
    TestOptions().SetScriptPath((m_dir / "no" / "such" / "case.txt").string());
    CAutoTestRunner runner;
    runner.SetFrameSize(8, 1);
    const auto frame = Repeat(8, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner.WriteFrame(frame.data(), frame.size()), 0);
    EXPECT_EQ(runner.WriteFrame(frame.data(), frame.size()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("case.bin"), std::string::npos) << err;
    // When find and rfind land on the same place, the file name appears once in the error output,
    // although two frames failed.
    EXPECT_EQ(err.find("case.bin"), err.rfind("case.bin")) << err;
}

TEST_F(TempDir, AFailedFlushClosesTheDumpAndIsSaidOnce) {
    TestOptions().SetScriptPath((m_dir / "case.txt").string());
    // /dev/full opens, but every write to it fails for lack of space, so the first flush of a
    // frame fails.
    TestOptions().m_pDumpFile = std::fopen("/dev/full", "wb");
    ASSERT_NE(TestOptions().m_pDumpFile, nullptr);
    CAutoTestRunner runner;
    runner.SetFrameSize(8, 1);
    const auto frame = Repeat(8, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner.WriteFrame(frame.data(), frame.size()), 0);
    EXPECT_EQ(TestOptions().m_pDumpFile, nullptr);
    // The frame that failed is not counted.
    EXPECT_EQ(TestOptions().m_nFrameCounter, 0u);
    // The next frame opens the dump file again; it is not said twice.
    TestOptions().m_pDumpFile = std::fopen("/dev/full", "wb");
    EXPECT_EQ(runner.WriteFrame(frame.data(), frame.size()), 0);
    // With no file open, the dump is not made again (that would empty the frames it took).
    EXPECT_EQ(runner.WriteFrame(frame.data(), frame.size()), 0);
    // No dump file was ever made at the script's base name: the test supplied /dev/full, and no
    // new file was created after the failures.
    EXPECT_FALSE(fs::exists(m_dir / "case.bin"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be written"), std::string::npos) << err;
    // The program's prefix appears once, so one report covers all three failed frames.
    EXPECT_EQ(err.find("vardelin:"), err.rfind("vardelin:")) << err;
}

TEST_F(TempDir, AFullDiskCutsTheHalfWrittenFrameAwayAndTheWholeOnesStayReadable) {
    // A file-size limit stands in for a full disk: the limit falls inside the fourth frame.
    TestOptions().SetScriptPath((m_dir / "case.txt").string());
    CAutoTestRunner runner;
    // Six 64x64 frames, each with its own pattern, so every frame packs to a different record.
    runner.SetFrameSize(64, 64);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int k = 0; k < 6; ++k) {
        frames.push_back(Repeat(64 * 64, 0));
        for (std::size_t i = 0; i < frames.back().size(); ++i)
            frames.back()[i] = static_cast<std::uint8_t>((i * (k + 3)) % 7 * 0x22);
    }
    std::vector<std::uint8_t> record(dump::MaxRecordLength(64 * 64));
    // full is the file size after three whole frames: the preamble plus three packed records, each
    // record counted with its length field.
    std::size_t full = dump::kPreambleLength;
    for (int k = 0; k < 3; ++k)
        full += dump::PackFrame(frames[k].data(), frames[k].size(), record.data());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ keeps the process alive when a write passes RLIMIT_FSIZE. The write then
    // fails instead, which is how the full disk is shown.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = full + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::internal::CaptureStderr();
    int written = 0;
    for (const auto& frame : frames)
        written += runner.WriteFrame(frame.data(), frame.size());
    const std::string err = testing::internal::GetCapturedStderr();
    // The old limit and signal handler come back before the checks below, so a failed expectation
    // cannot leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(TestOptions().m_nDumpFailed, 2);
    EXPECT_NE(err.find("a frame cannot be written"), std::string::npos) << err;
    // The file ends exactly after the third record: the part of the fourth that got written was
    // cut away.
    EXPECT_EQ(fs::file_size(m_dir / "case.bin"), full);
    dump::TDumpFile dump;
    std::string error;
    ASSERT_TRUE(dump.Load((m_dir / "case.bin").string(), error)) << error;
    // An empty damage string means the reader found no broken tail.
    EXPECT_EQ(dump.m_strDamage, "");
    ASSERT_EQ(dump.m_records.size(), 3u);
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(dump.Frame(2, pixels));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], frames[2][i] / 16 * 17) << i;
}

TEST_F(TempDir, TheReaderKeepsTheWholeFramesBeforeADamagedTail) {
    TestOptions().SetScriptPath((m_dir / "case.txt").string());
    CAutoTestRunner runner;
    runner.SetFrameSize(8, 1);
    // Three eight-pixel frames, each of one value, so frame 1 reads back as 0x55 in every damage
    // case below.
    for (std::uint8_t v : {0x00, 0x50, 0xF0}) {
        const auto frame = Repeat(8, v);
        ASSERT_EQ(runner.WriteFrame(frame.data(), frame.size()), 1);
    }
    TestOptions().CloseDump();
    dump::TDumpFile whole;
    std::string error;
    ASSERT_TRUE(whole.Load((m_dir / "case.bin").string(), error)) << error;
    ASSERT_EQ(whole.m_records.size(), 3u);
    // m_nOffset points past a record's 4-byte length field, so third is where the third record's
    // length field starts.
    const std::size_t third = whole.m_records[2].m_nOffset - 4;
    // Each case damages a copy of the file's bytes. The reader should keep the whole frames before
    // the damage and name the damaged record and its byte in m_strDamage.
    struct TCase {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::size_t frames;
        std::string where;
    } cases[] = {
        {"cut inside the last record", [&](auto& b) { b.erase(b.end() - 1); }, 2,
         "frame record 3 is cut short at byte " + std::to_string(third)},
        {"cut inside the last length",
         [&](auto& b) { b.erase(b.begin() + std::ptrdiff_t(third) + 2, b.end()); }, 2,
         "frame record 3 is cut short at byte " + std::to_string(third)},
        {"a zero length", [&](auto& b) { dump::PutU32(b.data() + third, 0); }, 2,
         "frame record 3 has a bad length at byte " + std::to_string(third)},
        {"nothing wrong", [](auto&) {}, 3, ""},
    };
    for (const TCase& c : cases) {
        dump::TDumpFile d;
        d.m_data = whole.m_data;
        c.damage(d.m_data);
        // Parse still returns true on a damaged tail; the damage shows only in m_strDamage and in
        // fewer records.
        ASSERT_TRUE(d.Parse(error)) << c.name;
        EXPECT_EQ(d.m_records.size(), c.frames) << c.name;
        EXPECT_EQ(d.m_strDamage, c.where) << c.name;
        std::vector<std::uint8_t> pixels;
        // Frame 1 lies before every damage, so it stays readable in each case.
        EXPECT_TRUE(d.Frame(1, pixels)) << c.name;
        EXPECT_EQ(pixels, Repeat(8, 0x55)) << c.name;
    }
}

TEST_F(TempDir, TheDumpStopsAtItsSizeLimitAndSaysSo) {
    TestOptions().SetScriptPath((m_dir / "case.txt").string());
    TestOptions().m_nDumpLimitBytes = 40; // three records of 8 differing pixels (12 bytes each)
    CAutoTestRunner runner;
    runner.SetFrameSize(8, 1);
    std::vector<std::uint8_t> frame(8);
    // i*0x20 gives every pixel a different upper four bits, so no two neighbours share a run.
    for (std::size_t i = 0; i < 8; ++i)
        frame[i] = static_cast<std::uint8_t>(i * 0x20);
    testing::internal::CaptureStderr();
    int written = 0;
    for (int k = 0; k < 5; ++k)
        written += runner.WriteFrame(frame.data(), frame.size());
    const std::string err = testing::internal::GetCapturedStderr();
    // Only three of the five frames fit under the limit.
    EXPECT_EQ(written, 3);
    EXPECT_EQ(TestOptions().m_nDumpFailed, 3);
    EXPECT_NE(err.find("size limit"), std::string::npos) << err;
    // The size limit is reported once, although more than one frame was turned away.
    EXPECT_EQ(err.find("vardelin:"), err.rfind("vardelin:")) << err;
    dump::TDumpFile d;
    std::string error;
    ASSERT_TRUE(d.Load((m_dir / "case.bin").string(), error)) << error;
    EXPECT_EQ(d.m_records.size(), 3u);
    EXPECT_EQ(d.m_strDamage, "");
}

TEST_F(TempDir, CommandLine) {
    // The folder name holds a dot so the cases can show that only the file's own extension is
    // stripped. The ".2" of the folder stays in every base name, and "tour" with no dot keeps its
    // whole path.
    fs::create_directories(m_dir / "v1.2");
    const std::string script = (m_dir / "v1.2" / "tour.txt").string();
    const std::string noDot = (m_dir / "v1.2" / "tour").string();
    std::ofstream(script) << "COPY\n";
    std::ofstream(noDot) << "COPY\n";
    // A named pipe, which the cases below must refuse as a script.
    ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0600), 0);
    struct TCase {
        std::vector<std::string> args;
        int taken, mode, capture;
        std::string base;
    };
    // In the first case -T: and /S are taken, giving capture 2, and --version is left, so 2
    // arguments are taken. "-d:normal" alone is taken but sets no mode, and a missing file, a
    // folder, a fifo or a leading --help takes nothing.
    const TCase cases[] = {
        {{"-T:" + script, "/S", "--version"}, 2, 1, 2, (m_dir / "v1.2" / "tour").string()},
        {{"-t:" + noDot, "/w"}, 2, 1, 1, noDot},
        {{"-D:Normal", "-T:" + script}, 2, 3, 0, (m_dir / "v1.2" / "tour").string()},
        {{"-d:normal"}, 1, 0, 0, ""},
        {{"/x", "-T:" + script}, 2, 1, 0, (m_dir / "v1.2" / "tour").string()},
        {{"-T:" + (m_dir / "missing.txt").string(), "/S"}, 0, 0, 0, ""},
        // A folder or a fifo is no script (a fifo without a writer must not hold the program).
        {{"-T:" + m_dir.string(), "/S"}, 0, 0, 0, ""},
        {{"-T:" + (m_dir / "fifo").string(), "/S"}, 0, 0, 0, ""},
        {{"--help", "-T:" + script}, 0, 0, 0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TestOptions().Reset();
        // argv[0] carries a program name as a real command line does, so the script arguments
        // follow it.
        std::vector<char*> argv{const_cast<char*>("vardelin")};
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(ParseTestCommandLine(static_cast<int>(argv.size()), argv.data()), c.taken);
        EXPECT_EQ(TestOptions().m_nTestMode, c.mode);
        EXPECT_EQ(g_nTestMode, c.mode);
        EXPECT_EQ(TestOptions().m_nCaptureMode, c.capture);
        EXPECT_EQ(TestOptions().m_strBaseName, c.base);
        // The address list sits beside the script, with "_url.txt" after the base name.
        if (!c.base.empty()) {
            EXPECT_EQ(TestOptions().m_strUrlPath, c.base + "_url.txt");
        }
    }
}

TEST_F(TempDir, AnAddressListHoldsEachAddressInUtf16WithCrLf) {
    TestOptions().SetScriptPath((m_dir / "case.txt").string());
    // Each LogUrl returns 1 when the address was written.
    ASSERT_EQ(TestOptions().LogUrl(u"https://example.org/あ"), 1);
    ASSERT_EQ(TestOptions().LogUrl(u"http://b"), 1);
    // Reset closes the address file, so its contents are on disk before it is read back.
    TestOptions().Reset();
    // The expected file is a byte order mark and then each address ending in CR LF, turned into
    // little-endian UTF-16 bytes below.
    const std::u16string expected = u"\xFEFFhttps://example.org/あ\r\nhttp://b\r\n";
    std::string bytes;
    for (char16_t u : expected) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    EXPECT_EQ(ReadAll(m_dir / "case_url.txt"), bytes);
}

namespace {

/// One message as the tests compare it: number, wParam, lParam.
struct TMsg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const TMsg& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};
// Lets gtest print a message as its three numbers when a comparison fails.
std::ostream& operator<<(std::ostream& os, const TMsg& m) {
    return os << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
}

// In the expected lists, kEnd, the capture message, closes each script line; Key gives a key
// message with lParam 1.
constexpr UINT kKey = 0x100, kEnd = WM_DICT_TESTCAPTURE;
TMsg Key(WPARAM vk) {
    return {kKey, vk, 1};
}
const TMsg E{kEnd, 0, 0};

/// Every message of every command of a script, in order.
std::vector<TMsg> Messages(const std::string& bytes,
                           std::vector<std::u16string>* inputs = nullptr) {
    CTestScript script;
    script.OpenBytes(bytes);
    std::vector<TMsg> out;
    // guard stops after 10000 commands, so a script that never ended cannot hang the test.
    for (int guard = 0; guard < 10000; ++guard) {
        std::unique_ptr<CTestCommand> command(script.NextCommand());
        if (!command)
            break;
        // Only input commands carry text, and it is collected only when the caller passed a vector
        // for it.
        if (auto* input = dynamic_cast<CTestInputCommand*>(command.get()); input && inputs)
            inputs->push_back(input->m_strText);
        TTestMessage m;
        // A command yields its messages one step at a time until GetMessage returns false.
        for (int step = 0; command->GetMessage(m, step); ++step)
            out.push_back({m.message, m.wParam, m.lParam});
    }
    return out;
}

std::string Utf16Le(const std::u16string& text) {
    // FF FE is the UTF-16 little-endian byte order mark, and each unit follows low byte first.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

} // namespace

TEST_F(TempDir, ScriptLines) {
    // The case "FONT(+) at size index 0" relies on this size setting.
    CUserSetting::GetInstance()->SetFontSize(0);
    struct TCase {
        const char* name;
        std::string script;
        std::vector<TMsg> messages;
    };
    // Tracing "[LOOP]=2": the block runs twice, giving LEFT RIGHT LEFT RIGHT, then LEFT once more,
    // then UP after [END]. "BS(2)" sends its left-then-delete pair twice before one line end, and
    // of the history line's five words UNSIMPLE yields nothing here. Mouse positions pack as x + y
    // × 65536.
    const TCase cases[] = {
        {"a loop of 2 runs its block twice and its first line once more",
         "[LOOP]=2\nLEFT\nRIGHT\n[END]\nUP\n",
         {Key(37), E, Key(39), E, Key(37), E, Key(39), E, Key(37), E, Key(38), E}},
        {"loop lines skip comments and blank lines",
         "[LOOP] 1\n:c\n\nHOME\n[\nEND\n",
         {Key(36), E, Key(36), E, {WM_DICT_SPELLCHECK, 0, 0}, E}},
        {"a loop with no lines ends the script", "[LOOP]=3\n[END]\nLEFT\n", {}},
        {"a loop count of 0 ends the script", "[LOOP]=0\nLEFT\n[END]\nLEFT\n", {}},
        {"a count repeats a key", "LEFT(3)\n", {Key(37), Key(37), Key(37), E}},
        {"BS is left then delete",
         "BS\nBS(2)",
         {Key(37), Key(46), E, Key(37), Key(46), Key(37), Key(46), E}},
        {"FONT(+) at size index 0 sends nothing", "FONT(+)\n", {E}},
        {"comment and blank lines are skipped", ":LEFT\n\r\n\nRIGHT\n", {Key(39), E}},
        {"a '[' line ends the script", "UP\n[STOP]\nDOWN\n", {Key(38), E}},
        {"a word at the very end of the file", "ESC", {Key(27), E}},
        {"separators", "PGUP,PGDN\tENTER  DEL", {Key(33), Key(34), Key(13), Key(46), E}},
        {"commands to the main window",
         "COPY PASTE BACK FULLDISP PHRASE",
         {{0x111, 57634, 0},
          {0x111, 57637, 0},
          {0x111, 32817, 0},
          {0x111, 32820, 0},
          {0x111, 32821, 0},
          E}},
        {"argument words",
         "CARDFST(UNIT) CARDFST(CARD) WORDER(YES) DORDER(JE)",
         {{0x111, 32808, 0},
          {0x111, 32809, 0},
          {0x111, 32804, 0},
          {0x111, 32804, 0},
          {0x111, 32807, 0},
          {0x111, 32807, 0},
          E}},
        {"font sizes", "FONT(48) FONT(12) FONT(16)", {{0x111, 32790, 0}, {0x111, 32793, 0}, E}},
        {"DICT", "DICT(3)", {{WM_DICT_SELECTDICT, 3, -1}, E}},
        {"DICT with a menu has no window outside the mini window", "DICT(3,EN)", {E}},
        {"mouse",
         "MOUSEDOWN(LIST,LEFT,3,4) MOUSEUP(TV,RIGHT,0,0) MOUSEMOVE(LV,0,5,6)",
         {{7, 0, 0}, {0x201, 1, 3 + 4 * 65536}, {0x205, 2, 0}, {0x200, 0, 5 + 6 * 65536}, E}},
        {"a double click is a press first",
         "MOUSEDCK(TEXT,MID,1,2)",
         {{7, 0, 0}, {0x207, 16, 1 + 2 * 65536}, {7, 0, 0}, {0x209, 16, 1 + 2 * 65536}, E}},
        {"a pop-up target says nothing without a pop-up", "MOUSEDOWN(POP,LEFT,1,1)", {E}},
        {"history and memo",
         "VIEWHIST VIEWMEMO ADDMEMO WINSIMPLE UNSIMPLE",
         {{WM_DICT_VIEWHISTORY, 0, 0},
          {WM_DICT_VIEWMEMO, 0, 0},
          {WM_DICT_ADDMEMO, 0, 0},
          {WM_DICT_MINIMODE, 0, 0},
          E}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Messages(c.script), c.messages);
    }
    // No case showed a message box, so none of these scripts counted as a syntax error.
    EXPECT_TRUE(plat::headless::MessageBoxLog().empty());
}

TEST_F(TempDir, SyntaxErrorsShowTheRestOfTheLineOnceAndEndTheScript) {
    struct TCase {
        std::string script;
        std::u16string box;
    };
    // Every script's first line is LEFT, so one key and one line end come out before the error
    // stops it. The box shows the line from where the error was found, which is why "UP 12" shows
    // only "12".
    const TCase cases[] = {
        {"LEFT\nFOO BAR\nRIGHT\n", u"FOO BAR"},  // a word outside the table
        {"LEFT\nUP 12\n", u"12"},                // not a word
        {"LEFT\nLEFT(65536)\n", u"LEFT(65536)"}, // numbers stop at 65535
        {"LEFT\nLEFT(0)\n", u"LEFT(0)"},
        {"LEFT\nLEFT()\n", u")"}, // empty parentheses go on at the ')'
        {"LEFT\nCARDFST(DISK)\n", u"CARDFST(DISK)"},
        {"LEFT\nFONT(13)\n", u"FONT(13)"},
        {"LEFT\nINPUT(\"\")\n", u"INPUT(\"\")"},
        {"LEFT\nINPUT(0x10000)\n", u"INPUT(0x10000)"},
        {"LEFT\nMOUSEDOWN(LIST,LEFT,40000,1)\n", u"MOUSEDOWN(LIST,LEFT,40000,1)"},
        {"LEFT\nMOUSEDOWN(LIST,0,1,1)\n", u"MOUSEDOWN(LIST,0,1,1)"},
        {"LEFT\nDICT(2,3)\n", u"DICT(2,3)"},
        {"LEFT\nUPPERCASEX\n", u"UPPERCASEX"},
        {"LEFT\n[LOOP]=100001\nUP\n[\n", u"[LOOP]=100001"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.script);
        // The log is cleared on each pass, so exactly one box is counted per script.
        plat::headless::ClearMessageBoxLog();
        // The line with the error runs nothing; the lines before it ran.
        EXPECT_EQ(Messages(c.script), (std::vector<TMsg>{Key(37), E}));
        const auto boxes = plat::headless::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].m_text, c.box);
    }
}

TEST_F(TempDir, AnErrorNamesTheLineOfTheFileItStandsOn) {
    // Loop lines keep their own line numbers on every pass; comments count as lines.
    const struct {
        std::string script, error;
    } cases[] = {
        {"LEFT\n: c\nZAP\n", "line 3: syntax error at \"ZAP\""},
        {"[LOOP]=2\nLEFT\n: c\nUP ZAP\n[END]\n", "line 4: syntax error at \"ZAP\""},
        {"LEFT\n[LOOP]=100001\nUP\n[\n", "line 2: syntax error at \"[LOOP]=100001\""},
        {"LEFT\nUP\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        CTestScript script;
        ASSERT_TRUE(script.OpenBytes(c.script));
        // Reading to the end runs the whole script so that any error is recorded; each command is
        // freed at once.
        while (std::unique_ptr<CTestCommand>(script.NextCommand())) {
        }
        EXPECT_EQ(script.GetError(), c.error);
    }
}

TEST_F(TempDir, BytesThatAreNoScriptAreRefusedWithTheirLine) {
    // Each case gives bytes that Decode must refuse, with part of the message it should give.
    const struct {
        std::string bytes, error;
    } cases[] = {
        {"LEFT\nINPUT(\"\x82\x20\")\n", "line 2: the byte 0x82 is not code page 932"},
        {"LEFT\r\nUP\r\n\xFD\n", "line 3: the byte 0xFD is not code page 932"},
        {std::string("LEFT\nUP\0\n", 9), "line 2: a NUL character"},
        {std::string("\xFF\xFEL\0\n\0\0\0", 8), "line 2: a NUL character"},
        {std::string("\xFE\xFF\0L\0", 5), "an odd number of bytes"},
        {"LEFT\n" + std::string(4096, 'A') + "\r\n", "line 2 is longer than 4095 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::u16string> lines;
        std::string error;
        EXPECT_FALSE(CTestScript::Decode(c.bytes, lines, error));
        // Only part of the message is checked, with find, so the text around it may differ.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The longest line, half-width katakana and a UTF-16 script without a line end are fine.
    std::vector<std::u16string> lines;
    std::string error;
    // 4095 characters plus CR LF is the longest line allowed, and 0xB1 alone is a half-width
    // katakana in code page 932.
    EXPECT_TRUE(CTestScript::Decode(std::string(4095, 'A') + "\r\n\xB1\n", lines, error));
    // Decoded lines keep their CR LF or LF ends as they stood in the bytes.
    EXPECT_EQ(lines, (std::vector<std::u16string>{std::u16string(4095, u'A') + u"\r\n", u"ｱ\n"}));
    // lines is reused, and the expectation below holds only "UP", so Decode replaces what the
    // vector held rather than adding to it.
    EXPECT_TRUE(CTestScript::Decode(std::string("\xFF\xFEU\0P\0", 6), lines, error));
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"UP"}));
}

TEST_F(TempDir, Utf16AndCodePage932ScriptsReadAlike) {
    const std::u16string text = u"INPUT(\"あいｱ漢\") INPUT(0x3042,0x61)\r\nLEFT\r\n";
    // The same script in code page 932 (あ 82A0, い 82A2, ｱ B1, 漢 8ABF).
    const std::string cp932 =
        "INPUT(\"\x82\xA0\x82\xA2\xB1\x8A\xBF\") INPUT(0x3042,0x61)\r\nLEFT\r\n";
    std::vector<std::u16string> a, b;
    const auto ma = Messages(Utf16Le(text), &a);
    const auto mb = Messages(cp932, &b);
    // INPUT takes a quoted string or code points, so 0x3042 and 0x61 give "あa".
    EXPECT_EQ(a, (std::vector<std::u16string>{u"あいｱ漢", u"あa"}));
    EXPECT_EQ(a, b);
    ASSERT_EQ(ma.size(), mb.size());
    EXPECT_EQ(ma.size(), 5u); // two inputs, the end of line, a key, the end of line
}

TEST_F(TempDir, TheRunnerHandsOutMessagesRaisedAndEndsWithTheScript) {
    const fs::path script = m_dir / "case.txt";
    // A two-key script written to disk, so that Start reads it from the path.
    std::ofstream(script) << "LEFT(2)\n";
    TestOptions().SetScriptPath(script.string());
    CAutoTestRunner runner;
    // Start returns 1 when the run has started.
    ASSERT_EQ(runner.Start(), 1);
    std::vector<UINT> got;
    TTestMessage m;
    // GetNextMessage returns false once the script has ended.
    while (runner.GetNextMessage(m))
        got.push_back(m.message);
    // Without windows only the frame capture has somewhere to go.
    EXPECT_EQ(got, (std::vector<UINT>{WM_DICT_TESTCAPTURE + 2048}));
    // A script gone since the command line read it: the run still starts (the engine goes into
    // its test mode, which keeps the user's settings file untouched), ends at once and fails
    // with the reason.
    const std::string gone = (m_dir / "missing.txt").string();
    TestOptions().SetScriptPath(gone);
    CAutoTestRunner missing;
    EXPECT_EQ(missing.Start(), 1);
    EXPECT_EQ(missing.GetNextMessage(m), 0);
    // The error pairs the path with the system's reason text.
    EXPECT_EQ(TestOptions().m_strScriptError, gone + ": No such file or directory");
}
