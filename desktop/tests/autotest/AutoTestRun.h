// The automatic-test harness: each case runs in a fresh temporary folder, where
// a unit image is served by the unit emulator program (vardelin-unit,
// sessions without a lapse), the script is written, and the program runs it
// headless as a user would start it (vardelin -T:case.txt /S) under a time
// limit. The result is the exit status, the message boxes the program
// answered (it lists them on stderr in the test mode) and the decoded dump.
#pragma once

#include "DemoUnitImage.h"
#include "desktop/TestDump.h"
#include "KTCommon/HistMemoFormat.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace autotest {

namespace fs = std::filesystem;

/// The text of the lost-unit box as the program lists it.
inline const char kUnitLost[] =
    "USB\xE3\x82\xB1\xE3\x83\xBC\xE3\x83\x96\xE3\x83\xAB\xE3\x81\x8C\xE5\x8F\x96\xE3\x82\x8A"
    "\xE5\xA4\x96\xE3\x81\x95\xE3\x82\x8C\xE3\x81\x9F\xE3\x81\x8B\xE3\x80\x81\xE6\x9C\xAC"
    "\xE4\xBD\x93\xE3\x81\xAEVARDELIN\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x89\xE3\x81\x8C\xE7"
    "\xB5\x82\xE4\xBA\x86\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3"
    "\x80\x82";

/// One finished test run.
struct TScriptRun {
    testsupport::TRun run;
    std::vector<std::string> boxes; // texts of the message boxes the program answered
    desk::dump::TDumpFile dump;
    bool dumpRead = false;
    std::string dumpError;

    /// Frame i (0-based) as an RGB picture for the PNG comparison.
    plat::TImage Frame(std::size_t i) const {
        plat::TImage image;
        std::vector<std::uint8_t> pixels;
        if (!dump.Frame(i, pixels))
            return image;
        image.m_width = dump.m_header.m_nWidth;
        image.m_height = dump.m_header.m_nHeight;
        for (std::uint8_t v : pixels)
            image.m_pixels.push_back(v * 0x010101u);
        return image;
    }
    int Pixel(std::size_t frame, int x, int y) const {
        std::vector<std::uint8_t> pixels;
        if (!dump.Frame(frame, pixels))
            return -1;
        return pixels[static_cast<std::size_t>(y) * dump.m_header.m_nWidth +
                      static_cast<std::size_t>(x)];
    }
};

/// A copy of the demo image (in `copy`) whose history and word collection are empty: runs
/// on the shared image fill them.
inline fs::path FreshDemoImage(const fs::path& image, const fs::path& copy) {
    std::error_code error;
    fs::copy(image, copy, fs::copy_options::recursive, error);
    EXPECT_FALSE(error) << error.message();
    auto write = [&](const char* path, const std::vector<BYTE>& bytes) {
        std::ofstream(copy / std::string(path).substr(1), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    write(kthm::kHistPath, kthm::BuildHistFile(kthm::kHistSignature, {}));
    std::ifstream in(copy / std::string(kthm::kMemoPath).substr(1), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    kthm::TMemoFile memo;
    EXPECT_EQ(kthm::ParseMemoFile(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                  kthm::kMemoSignature, memo),
              1);
    for (kthm::TMemoFolder& folder : memo.folders)
        folder.entries.clear();
    write(kthm::kMemoPath, kthm::BuildMemoFile(kthm::kMemoSignature, memo));
    return copy;
}

class AutoTestRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-autotest-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "sock");
    }
    void TearDown() override {
        StopUnit();
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(m_dir, ignored);
        else
            std::fprintf(stderr, "the failed case's folder is kept: %s\n", m_dir.c_str());
    }

    /// Serves an image folder with the emulator program (with further options, e.g. "-v" or
    /// "--drop-after"); waits for its "serving" line. Its standard error goes to unit.err.
    void ServeUnit(const fs::path& image, const std::vector<std::string>& options = {}) {
        const std::string program = VARDELIN_BIN_DIR "/vardelin-unit";
        const std::string root = image.string(), sockets = (m_dir / "sock").string();
        const std::string log = (m_dir / "unit.log").string(), err = (m_dir / "unit.err").string();
        std::vector<const char*> argv{
            program.c_str(),      "--root", root.c_str(), "--socket-dir", sockets.c_str(),
            "--session-lapse-ms", "0"};
        for (const std::string& option : options)
            argv.push_back(option.c_str());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ASSERT_EQ(posix_spawn(&m_unit, program.c_str(), &actions, nullptr,
                              const_cast<char* const*>(argv.data()), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        for (int tries = 0; tries < 500; ++tries) {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find("serving") != std::string::npos)
                return;
            usleep(10 * 1000);
        }
        FAIL() << "vardelin-unit did not start serving " << root;
    }
    /// The demo unit's image, shared by the build's tests: a case that changes the unit
    /// serves CopyDemoImage().
    static fs::path DemoImage() { return desktoptest::DemoUnitImage(); }
    /// A copy of the demo unit's image in the case's folder, under `name`.
    fs::path CopyDemoImage(const char* name = "image") {
        const fs::path copy = m_dir / name;
        std::error_code error;
        fs::copy(DemoImage(), copy, fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << error.message();
        return copy;
    }
    /// The exchanges the unit logged with -v, in order (one line each).
    std::vector<std::string> UnitExchanges() const {
        std::ifstream in(m_dir / "unit.err");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void StopUnit() {
        if (m_unit > 0) {
            kill(m_unit, SIGTERM);
            int status = 0;
            waitpid(m_unit, &status, 0);
        }
        m_unit = -1;
    }

    /// Writes the script as case.txt (bytes as given) and runs it headless under a time limit.
    TScriptRun RunScript(const std::string& script, int seconds = 120, const char* mode = "/S",
                         const std::vector<std::string>& options = {}) {
        const fs::path path = m_dir / "case.txt";
        std::ofstream(path, std::ios::binary) << script;
        setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
        setenv("VARDELIN_BACKEND", "headless", 1);
        TScriptRun result;
        std::vector<std::string> args{"-T:" + path.string(), mode};
        args.insert(args.end(), options.begin(), options.end());
        result.run = testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin", args, seconds);
        std::istringstream err(result.run.err);
        const std::string prefix = "vardelin: message box: ";
        for (std::string line; std::getline(err, line);)
            if (line.rfind(prefix, 0) == 0)
                result.boxes.push_back(line.substr(prefix.size()));
        result.dumpRead = result.dump.Load((m_dir / "case.bin").string(), result.dumpError) &&
                          result.dump.m_strDamage.empty();
        if (result.dumpError.empty())
            result.dumpError = result.dump.m_strDamage;
        return result;
    }

    /// Compares frame i with a reviewed PNG; with VARDELIN_UPDATE_GOLDEN set, writes it instead.
    void ExpectFrameMatches(const TScriptRun& run, std::size_t i, const fs::path& golden) {
        const plat::TImage frame = run.Frame(i);
        ASSERT_GT(frame.m_width, 0) << "frame " << i + 1 << " cannot be decoded";
        if (std::getenv("VARDELIN_UPDATE_GOLDEN")) {
            ASSERT_TRUE(plat::headless::SavePng(frame, golden.string()));
            return;
        }
        plat::TImage expected;
        ASSERT_TRUE(plat::headless::ReadPng(golden.string(), expected)) << golden;
        POINT first{};
        const int differing = plat::headless::DifferingPixels(frame, expected, &first);
        if (differing != 0)
            plat::headless::SavePng(frame, (m_dir / golden.filename()).string());
        EXPECT_EQ(differing, 0) << "frame " << i + 1 << " differs from " << golden << " first at ("
                                << first.x << ", " << first.y << "); the frame is kept in "
                                << m_dir;
    }

    /// The common checks of a finished run: exit 0 in time, the boxes expected, one frame
    /// per script line, a width that is a multiple of 8 and the status band on top.
    void ExpectRan(const TScriptRun& r, std::size_t frames,
                   const std::vector<std::string>& boxes = {}) {
        EXPECT_FALSE(r.run.timedOut) << "the script did not end in time";
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        EXPECT_EQ(r.boxes, boxes) << r.run.err;
        ASSERT_TRUE(r.dumpRead) << r.dumpError;
        EXPECT_EQ(r.dump.m_records.size(), frames);
        EXPECT_EQ(r.dump.m_header.m_nWidth % 8, 0);
        EXPECT_GT(r.dump.m_header.m_nHeight, 68);
        EXPECT_EQ(r.dump.m_header.m_strBuildText.size(), 15u);
        for (std::size_t i = 0; i < r.dump.m_records.size(); ++i) {
            // The band: its background, its rules at rows 16, 33 and 50, its last row in the
            // text colour (black by default).
            EXPECT_EQ(r.Pixel(i, 0, 0), 0xDD) << i;
            for (int y : {16, 33, 50})
                EXPECT_EQ(r.Pixel(i, 0, y), 0xAA) << i;
            EXPECT_EQ(r.Pixel(i, 240, 20), 0xAA) << i;
            EXPECT_EQ(r.Pixel(i, 0, 67), 0x00) << i;
        }
    }

    fs::path m_dir;
    pid_t m_unit = -1;
};

} // namespace autotest
