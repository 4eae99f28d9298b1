// The program run by its own test scripts against a served laid-out unit
// (label e2e): every case through the command line, headless, in a folder of
// its own; one frame per script line, checked against reviewed PNGs where the
// case names one.
#include "AutoTestRun.h"
#include "cli/Cli.h"

#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"
#include "desktop/Resource.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/KTProject.h"
#include "platform/clipboard.h"
#include "tools/UnitImage.h"

#include <chrono>
#include <memory>

using namespace autotest;

namespace {

/// The program run by a script in this process, noting as each line's frame is taken which
/// frame is in use, whether the mini window's input box is where typed keys go (the focus
/// window the script types to, and the keyboard), and the input box text of the frame in use.
class CNotingApp : public desk::CDictionaryApp {
public:
    struct TNote {
        bool mini = false;
        bool miniTakesKeys = false;
        std::u16string input;
    };
    BOOL PreTranslateMessage(plat::MSG* msg) override {
        if (!msg->hwnd && msg->message == desk::WM_DICT_TESTCAPTURE + desk::kTestMessageOffset)
            m_notes.push_back(Note());
        return CDictionaryApp::PreTranslateMessage(msg);
    }
    std::vector<TNote> m_notes;

private:
    TNote Note() {
        TNote n;
        desk::CSimpleFrm* mini = GetSimpleFrame();
        n.mini = mini && GetActiveFrame() == mini;
        if (auto* frame = dynamic_cast<desk::CFrameKT*>(GetActiveFrame()))
            if (plat::CComboBox* box = frame->GetInputBox()) {
                WCHAR text[512] = {};
                plat::GetWindowTextW(box->m_hWnd, text, 511);
                n.input = text;
            }
        plat::CComboBox* box = mini ? mini->GetInputBox() : nullptr;
        const plat::CWnd* focusWnd = GetFocusWnd();
        const HWND focus = plat::GetFocus();
        n.miniTakesKeys = box && focusWnd && focusWnd->m_hWnd == box->m_hWnd && focus &&
                          (focus == box->m_hWnd || plat::IsChild(box->m_hWnd, focus));
        return n;
    }
};

class FixtureUnit : public AutoTestRun {
protected:
    void SetUp() override {
        AutoTestRun::SetUp();
        tools::TUnitImage image;
        for (int i = 1; i <= 3; ++i) {
            tools::TMkDictionary dict;
            const std::string number = std::to_string(i);
            dict.section = "D" + number;
            dict.id = static_cast<std::uint16_t>(0x0100 + i);
            dict.name = "Dict " + number;
            dict.file = "edData/D" + number + ".bin";
            image.dictionaries.push_back(dict);
        }
        std::string error;
        ASSERT_TRUE(tools::BuildUnitImage(image, (m_dir / "image").string(), error)) << error;
        ServeUnit(m_dir / "image");
    }
    static fs::path Golden(const char* name) {
        return fs::path(VARDELIN_SOURCE_DIR) / "desktop/tests/golden" / name;
    }
    /// Runs a script of `lines` lines in the test mode in this process, as the program's loop
    /// runs it, on the served unit; what was noted at each line's frame.
    std::vector<CNotingApp::TNote> RunHere(const std::string& script, std::size_t lines) {
        const fs::path path = m_dir / "here.txt";
        std::ofstream(path, std::ios::binary) << script;
        setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
        CKTProject* project = CKTProject::GetDefaultObject();
        project->EnableAutoTest();
        desk::TestOptions().Reset();
        std::string arg = "-T:" + path.string(), mode = "/S";
        char name[] = "vardelin";
        char* argv[] = {name, arg.data(), mode.data()};
        desk::ParseTestCommandLine(3, argv);
        auto app = std::make_unique<CNotingApp>();
        EXPECT_TRUE(app->InitInstance());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (bool quit = false; !quit && std::chrono::steady_clock::now() < end;) {
            plat::MSG msg;
            bool handled = false;
            while (!quit && plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
                handled = true;
                quit = msg.message == 0x0012; // WM_QUIT
                if (!quit && !app->PreTranslateMessage(&msg)) {
                    plat::TranslateMessage(&msg);
                    plat::DispatchMessageW(&msg);
                }
            }
            if (app->m_notes.size() >= lines && !plat::PeekMessageW(&msg, nullptr, 0, 0, 0))
                break; // the last frame is taken
            if (!handled) {
                for (LONG n = 0; app->OnIdle(n); ++n) {
                }
                plat::Sleep(1);
            }
        }
        std::vector<CNotingApp::TNote> notes = std::move(app->m_notes);
        app.reset();
        project->DisconnectUSB();
        project->CleanSoftException();
        desk::TestOptions().Reset();
        desk::g_nTestMode = 0;
        plat::SetShellTestMode(false);
        plat::MSG msg;
        while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
        return notes;
    }
};

} // namespace

TEST_F(FixtureUnit, ChooseTypeEscapeAndTheModeButtonsGiveOneFramePerLine) {
    const TScriptRun r = RunScript(": choose, type, Escape, history, word collection\n"
                                   "DICT(2)\n"
                                   "INPUT(\"abc\") \n"
                                   "ESC\n"
                                   "VIEWHIST\n"
                                   "VIEWMEMO\n");
    ExpectRan(r, 5);
    ExpectFrameMatches(r, 1, Golden("autotest-typed.png"));
    // The typed input's colour (white with the keyboard, else 0xCCCCCC) stands behind its
    // glyphs only: past them row 1 of the status band keeps the band's 0xDDDDDD.
    for (std::size_t i = 1; i < 3; ++i) {
        const plat::TImage frame = r.Frame(i);
        ASSERT_GT(frame.m_width, 500);
        EXPECT_EQ(frame.At(500, 20) & 0xFF, 0xDDu) << "frame " << i + 1;
    }
}

TEST_F(FixtureUnit, LoopsAreExpandedIntoFrames) {
    const TScriptRun r = RunScript("[LOOP]=2\nDICT(1)\nDICT(3)\n[END]\nLEFT(3) BS\n");
    ExpectRan(r, 6);
}

TEST_F(FixtureUnit, ALongLoopStopsAtTheDumpsSizeLimit) {
    // A frame of this unit takes a few KiB: a 1 MiB dump holds some hundreds, and the script
    // stops there instead of filling the disk with its 200,001 frames. (Under ThreadSanitizer
    // those frames take a few minutes, hence the long limit.)
    const TScriptRun r =
        RunScript("[LOOP]=100000\nDICT(1)\nDICT(3)\n[END]\n", 500, "/S", {"--dump-limit", "1"});
    EXPECT_FALSE(r.run.timedOut);
    EXPECT_EQ(r.run.status, 1);
    EXPECT_NE(r.run.err.find("size limit of 1 MiB"), std::string::npos) << r.run.err;
    ASSERT_TRUE(r.dumpRead) << r.dumpError;
    EXPECT_GT(r.dump.m_records.size(), 5u);
    EXPECT_LE(fs::file_size(m_dir / "case.bin"), (1u << 20) + desk::dump::kPreambleLength);
}

TEST_F(FixtureUnit, AFullDiskFailsTheRunAndKeepsTheWholeFrames) {
    // A file-size limit (as `ulimit -f` sets) stands in for the full disk: the program runs
    // under prlimit, which passes the limit on.
    const fs::path script = m_dir / "case.txt";
    std::ofstream(script) << "DICT(1)\nDICT(2)\nDICT(3)\nDICT(1)\nDICT(2)\nDICT(3)\n";
    setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
    setenv("VARDELIN_BACKEND", "headless", 1);
    constexpr std::uintmax_t kLimit = 5000;
    const testsupport::TRun run =
        testsupport::RunProgram("/usr/bin/prlimit",
                                {"--fsize=" + std::to_string(kLimit), VARDELIN_BIN_DIR "/vardelin",
                                 "-T:" + script.string(), "/S"},
                                120);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("a frame cannot be written"), std::string::npos) << run.err;
    desk::dump::TDumpFile dump;
    std::string error;
    ASSERT_TRUE(dump.Load((m_dir / "case.bin").string(), error)) << error;
    EXPECT_EQ(dump.m_strDamage, "");
    EXPECT_GE(dump.m_records.size(), 1u);
    EXPECT_LT(dump.m_records.size(), 6u);
    std::vector<std::uint8_t> pixels;
    EXPECT_TRUE(dump.Frame(dump.m_records.size() - 1, pixels));
    // The viewer shows them without complaint; with a torn record after them (as an older
    // recorder left it) it still shows them, and says where they stop.
    const std::string path = (m_dir / "case.bin").string();
    testsupport::TRun view =
        testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-dumpview", {"--info", path}, 60);
    EXPECT_EQ(view.status, 0) << view.err;
    std::ofstream(path, std::ios::binary | std::ios::app).write("\x40\x00\x00\x00\x12", 5);
    view = testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-dumpview",
                                   {"--png-dir", (m_dir / "png").string(), path}, 60);
    EXPECT_EQ(view.status, 1);
    const std::string whole = std::to_string(dump.m_records.size());
    EXPECT_NE(view.err.find("the frames stop after frame " + whole), std::string::npos) << view.err;
    EXPECT_NE(
        view.out.find(tools::cli::Count(dump.m_records.size(), "frame", "frames") + " written"),
        std::string::npos)
        << view.out;
}

TEST_F(FixtureUnit, AScriptThatStopsOnAnErrorFailsTheRunAndSaysWhere) {
    // A syntax error shows its box over the frames before it; bytes that are no script are
    // refused before the program starts. Either way the run ends with status 1 and the
    // script's name, the line and the reason on stderr.
    const struct {
        const char* name;
        std::string script;
        std::size_t frames;
        std::vector<std::string> boxes;
        std::string says;
    } cases[] = {
        {"an unknown word",
         "DICT(1)\nINPTU(\"x\")\nDICT(2)\n",
         1,
         {"INPTU(\"x\")"},
         "case.txt: line 2: syntax error at \"INPTU(\"x\")\""},
        {"an error on the first line",
         "ZAP\nDICT(2)\n",
         0,
         {"ZAP"},
         "case.txt: line 1: syntax error"},
        {"a number out of range",
         "DICT(1)\n: c\nDICT(99999999999)\n",
         1,
         {"DICT(99999999999)"},
         "case.txt: line 3: syntax error"},
        {"a line too long",
         "DICT(1)\n" + std::string(4096, 'A') + "\n",
         0,
         {},
         "case.txt: line 2 is longer than 4095 characters"},
        {"bytes that are not code page 932",
         "DICT(1)\nINPUT(\"\x94\x22)\n",
         0,
         {},
         "case.txt: line 2: the byte 0x94 is not code page 932"},
        {"a NUL byte",
         std::string("DICT(1)\nDICT(2)\0\n", 17),
         0,
         {},
         "case.txt: line 2: a NUL character"},
        {"an odd-length UTF-16 file",
         std::string("\xFF\xFE"
                     "D\0I\0C\0T\0(\0"
                     "1\0)\0\n",
                     17),
         0,
         {},
         "case.txt: the script is UTF-16 (it starts with a byte-order mark) but has an "
         "odd number of bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "case.bin");
        const TScriptRun r = RunScript(c.script);
        EXPECT_FALSE(r.run.timedOut);
        EXPECT_EQ(r.run.status, 1) << r.run.err;
        EXPECT_NE(r.run.err.find("vardelin: " + (m_dir / c.says).string()), std::string::npos)
            << r.run.err;
        EXPECT_EQ(r.boxes, c.boxes) << r.run.err;
        EXPECT_EQ(r.dumpRead ? r.dump.m_records.size() : 0u, c.frames);
    }
}

TEST_F(FixtureUnit, Utf16AndCodePage932ScriptsGiveTheSameFrames) {
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("DICT(2)\r\nINPUT(0x3042)\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    const TScriptRun a = RunScript(utf16);
    ExpectRan(a, 2);
    const TScriptRun b = RunScript("DICT(2)\r\nINPUT(\"\x82\xA0\")\r\n");
    ExpectRan(b, 2);
    EXPECT_EQ(a.dump.m_data, b.dump.m_data);
}

TEST_F(FixtureUnit, TheViewerRefusesFramesTheDumpDoesNotHold) {
    ExpectRan(RunScript("DICT(1)\nDICT(2)\n"), 2);
    const std::string dump = (m_dir / "case.bin").string(), png = (m_dir / "png").string();
    auto view = [&](const char* frames) {
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-dumpview",
                                       {dump, "--png-dir", png, "--frames", frames}, 60);
    };
    testsupport::TRun run = view("3");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("vardelin-dumpview: " + dump +
                           ": --frames 3: the dump holds only 2 "
                           "frames"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(png)) << "nothing is made for frames that are not there";
    // A range that reaches past the end writes the frames there are.
    run = view("2-20");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(m_dir / "png/frame-0002.png"));
    EXPECT_FALSE(fs::exists(m_dir / "png/frame-0001.png"));
}

TEST_F(FixtureUnit, ModeZeroHasNoBand) {
    const TScriptRun r = RunScript("DICT(1)\n", 120, "/x");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_TRUE(r.dumpRead) << r.dumpError;
    ASSERT_EQ(r.dump.m_records.size(), 1u);
    // Row 0 is the panes' first row: the panes' background (white by default).
    EXPECT_EQ(r.Pixel(0, 0, 0), 0xFF);
}

TEST_F(FixtureUnit, ScreenModeCopiesTheWindowFromTheScreen) {
    const TScriptRun r = RunScript("DICT(1)\nESC\n", 120, "/W");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_TRUE(r.dumpRead) << r.dumpError;
    EXPECT_EQ(r.dump.m_records.size(), 2u);
    EXPECT_EQ(r.dump.m_header.m_nWidth % 8, 0);
    // Upright, the whole window: the bar's face at the top, the list pane's white below it, the
    // status bar's face at the bottom.
    EXPECT_NE(r.Pixel(1, 20, 20), 0xFF);
    EXPECT_EQ(r.Pixel(1, 20, 300), 0xFF);
    EXPECT_NE(r.Pixel(1, 20, r.dump.m_header.m_nHeight - 8), 0xFF);
}

TEST_F(FixtureUnit, AScriptWithoutAUnitRunsToItsEndAndFails) {
    StopUnit();
    const TScriptRun r = RunScript("DICT(1)\nESC\n");
    EXPECT_FALSE(r.run.timedOut);
    EXPECT_EQ(r.run.status, 1) << r.run.err;
    EXPECT_NE(r.run.err.find("vardelin: the unit could not be connected"), std::string::npos)
        << r.run.err;
    ASSERT_TRUE(r.dumpRead) << r.dumpError;
    EXPECT_EQ(r.dump.m_records.size(), 2u);
    // The failed connect's box was answered and listed.
    EXPECT_EQ(r.boxes.size(), 1u) << r.run.err;
}

TEST_F(FixtureUnit, TheMiniWindowComesAndGoesWithTheTypedText) {
    const TScriptRun r = RunScript("DICT(2)\nINPUT(\"abc\")\nWINSIMPLE\nUNSIMPLE\n");
    ExpectRan(r, 4);
    ASSERT_TRUE(r.dumpRead) << r.dumpError;
    std::vector<std::uint8_t> typed, back;
    ASSERT_TRUE(r.dump.Frame(1, typed));
    ASSERT_TRUE(r.dump.Frame(3, back));
    // This unit has no fonts, so the band's input row shows no cells of the input (nor its
    // colour); the mini window's entry and label are checked on the demo unit's tour.
    EXPECT_EQ(back, typed) << "the main window comes back with the text the mini window had";

    // Where typed keys go, read from the program itself: the mini window's input box takes
    // them (Right, then Backspace takes the last letter), and its text comes back.
    const std::vector<CNotingApp::TNote> notes =
        RunHere("DICT(2)\nINPUT(\"abc\")\nWINSIMPLE\nRIGHT BS\nUNSIMPLE\n", 5);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_TRUE(notes[2].mini);
    EXPECT_TRUE(notes[2].miniTakesKeys) << "the mini window's input box has the keyboard";
    EXPECT_EQ(notes[2].input, u"abc");
    EXPECT_TRUE(notes[3].mini);
    EXPECT_EQ(notes[3].input, u"ab") << "the typed keys reached the mini window's input box";
    EXPECT_FALSE(notes[4].mini);
    EXPECT_EQ(notes[4].input, u"ab");
}

TEST_F(FixtureUnit, AScriptOrADumpThatCannotBeOpenedEndsTheProgramWithStatusOneAndWhy) {
    fs::create_directories(m_dir / "folder");
    setenv("VARDELIN_BACKEND", "headless", 1);
    const std::string program = VARDELIN_BIN_DIR "/vardelin";
    const struct {
        std::string script, expected;
    } cases[] = {
        {(m_dir / "missing.txt").string(), "missing.txt: No such file or directory"},
        {(m_dir / "folder").string(), "folder: is a folder, not a file"},
    };
    for (const auto& c : cases) {
        const testsupport::TRun run =
            testsupport::RunProgram(program, {"-T:" + c.script, "/S"}, 30);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not expected"), std::string::npos) << run.err;
    }
    // A dump file that cannot be made (a folder holds its name) fails the run.
    fs::create_directories(m_dir / "case.bin");
    const TScriptRun r = RunScript("DICT(1)\n", 60);
    EXPECT_FALSE(r.run.timedOut);
    EXPECT_EQ(r.run.status, 1) << r.run.err;
    EXPECT_NE(r.run.err.find("case.bin: cannot be created"), std::string::npos) << r.run.err;
}

TEST_F(FixtureUnit, WithoutADisplayTheProgramSaysWhyAndEndsOutsideTheTestMode) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("VARDELIN_BACKEND");
    setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
    const testsupport::TRun run = testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin", {}, 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    // A test script runs without one.
    ExpectRan(RunScript("DICT(1)\n"), 1);
}

TEST_F(FixtureUnit, AnEndingSignalStopsTheRunWithStatusOneAndKeepsItsWholeFrames) {
    // A script far longer than the case: each ending signal stops it after a few frames.
    const fs::path script = m_dir / "case.txt", dumpPath = m_dir / "case.bin";
    std::ofstream(script) << "[LOOP]=100000\nDICT(1)\nDICT(3)\n[END]\n";
    setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
    setenv("VARDELIN_BACKEND", "headless", 1);
    const std::string program = VARDELIN_BIN_DIR "/vardelin", arg = "-T:" + script.string(),
                      errPath = (m_dir / "err.txt").string();
    const struct {
        int signo;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dumpPath);
        const pid_t pid = testsupport::SpawnWithDefaultSignals(program, {arg, "/S"}, errPath);
        ASSERT_GT(pid, 0);
        // A few frames are written (the size grows past the header), then the signal comes.
        std::error_code error;
        for (int tries = 0; tries < 6000; ++tries) {
            const std::uintmax_t size = fs::file_size(dumpPath, error);
            if (!error && size > desk::dump::kPreambleLength + 4000)
                break;
            usleep(10 * 1000);
        }
        int status = 0;
        if (!testsupport::EndBySignal(pid, c.signo, 60, status))
            FAIL() << "the run did not end after " << c.name;
        std::ifstream in(errPath);
        const std::string err{std::istreambuf_iterator<char>(in), {}};
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_EQ(WEXITSTATUS(status), 1) << err;
        desk::dump::TDumpFile dump;
        std::string why;
        ASSERT_TRUE(dump.Load(dumpPath.string(), why)) << why;
        EXPECT_EQ(dump.m_strDamage, "");
        EXPECT_GT(dump.m_records.size(), 0u);
        // The line names the script, the signal and the frames the dump holds.
        const std::string said = script.string() + ": the run was stopped by " + c.name +
                                 " after " + std::to_string(dump.m_records.size()) + " frames";
        EXPECT_NE(err.find(said), std::string::npos) << err;
    }
}
