// The settings file as the program writes and reads it: a full round trip,
// the documented layout at its documented offsets, every kind of bad file
// ignored whole (also with a correct sum, so the field's own test is what
// catches it), clamping, the safe write that leaves the old file when the
// new one cannot be written, and the test settings' INI text. Through the main
// window: a damaged file is set aside at the start and a new one written at the
// close, and a stored placement that hides or minimises the window still shows it.
#include "DesktopFixture.h"
#include "SettingsBytes.h"

#include "desktop/Settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

using desk::TSettingsData;

namespace {

// Gives each test its own folder under /tmp, so the settings file, its temporary name and any
// set-aside copy never meet those of another test or run.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array
        // rather than a string literal.
        char pattern[] = "/tmp/vardelin-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Write permission comes back before removal because AFailedWriteLeavesTheOldFile makes
        // the folder read-only, and remove_all could not delete its entries otherwise. The
        // error_code overloads keep a failing clean-up from throwing out of TearDown.
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
    }
    std::string Path() const { return (m_dir / "VARDELIN.dat").string(); }
    fs::path m_dir;
};

// Moves the fields away from a default TSettingsData, so that a round trip compared with == shows
// that those values were written and read back.
TSettingsData Sample() {
    TSettingsData d;
    d.fontSize = 3;
    d.miniFontSize = 2;
    d.examOrder = 1;
    d.examPrio = 2;
    d.searchFirst = 1;
    d.fullTextMode = 1;
    d.cbViewInvalid = 0;
    for (int i = 0; i < 9; ++i)
        d.colours[i] = 0x00102030u + static_cast<COLORREF>(i);
    d.miniChoices[0] = 3;
    d.miniChoices[1] = 1;
    d.mainPlacement.length = d.miniPlacement.length = 44;
    d.mainPlacement.showCmd = 1;
    d.mainPlacement.rcNormalPosition = RECT{10, 20, 810, 620};
    d.miniPlacement.showCmd = 1;
    d.miniPlacement.rcNormalPosition = RECT{600, 400, 1000, 640};
    d.mainListWidth = 250;
    d.miniListWidth = 120;
    d.popWidth = 400;
    d.popHeight = 300;
    // The 250-unit entry sits exactly at the entry bound: ABadFileIsIgnoredWhole turns this length
    // into 251 and the file is refused.
    d.mainHistory = {u"apple", u"日本語", std::u16string(250, u'x')};
    d.miniHistory = {u"mini"};
    d.sites.Add(u"One", u"https://one.example/?q=", u"&x=1", 2);
    d.sites.Add(u"Two", u"http://two.example/s/", u"", 1);
    d.sites.SetCurrent(1);
    return d;
}

// Little-endian, the counterpart of WriteU32. The top byte is widened to DWORD before the shift by
// 24 because a BYTE promotes to int, and 0xFF << 24 would overflow a signed int.
DWORD ReadU32(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<DWORD>(b[at + 3]) << 24;
}

using settingsbytes::Reseal;
using settingsbytes::WriteU32;

// The 100 is the history count limit: a count of 101 at offset 188 is refused below.
bool Decodes(const std::vector<BYTE>& b) {
    TSettingsData out;
    return desk::DecodeSettings(b.data(), b.size(), 100, out);
}

} // namespace

TEST_F(SettingsTest, WhatIsWrittenReadsBackIdentically) {
    const TSettingsData d = Sample();
    ASSERT_TRUE(desk::WriteSettingsFile(Path(), d));
    TSettingsData back;
    ASSERT_TRUE(desk::ReadSettingsFile(Path(), 100, back));
    EXPECT_TRUE(back == d);
    EXPECT_EQ(back.mainHistory, d.mainHistory);
    EXPECT_EQ(back.sites.GetCurrentIndex(), 1);
    EXPECT_EQ(back.sites.GetCurrent()->prefix, u"http://two.example/s/");
    EXPECT_EQ(back.miniPlacement.rcNormalPosition.right, 1000);
    // Only the file itself is left: the temporary name was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

// Empty histories but one, and no sites, give a short file whose offsets can be checked by hand.
// Colours take 9 x 4 bytes from 40 to 76. Each placement takes 44 bytes, so they lie at 84 and 128
// and the widths begin at 172. The entry "ab" is its length 2 at 192, then three UTF-16 units with
// the zero, bytes 196 to 201. The file ends with the sum at 214, for 218 bytes in all.
TEST_F(SettingsTest, TheFieldsLieAtTheirDocumentedOffsets) {
    TSettingsData d = Sample();
    d.mainHistory = {u"ab"};
    d.miniHistory.clear();
    d.sites.Clear();
    const std::vector<BYTE> b = desk::EncodeSettings(d);
    EXPECT_EQ(ReadU32(b, 0), b.size());
    EXPECT_EQ(ReadU32(b, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8]), 4), "V1.1");
    EXPECT_EQ(ReadU32(b, 12), 3u);          // font size
    EXPECT_EQ(ReadU32(b, 36), 0u);          // clipboard search off
    EXPECT_EQ(ReadU32(b, 40), 0x00102030u); // colour 0
    EXPECT_EQ(ReadU32(b, 76), 3u);          // alphabet menu choice
    EXPECT_EQ(ReadU32(b, 84), 44u);         // main placement length
    EXPECT_EQ(ReadU32(b, 128), 44u);        // mini placement length
    EXPECT_EQ(ReadU32(b, 172), 250u);       // main list width
    EXPECT_EQ(ReadU32(b, 184), 300u);       // pop-up height
    EXPECT_EQ(ReadU32(b, 188), 1u);         // main history: one entry "ab" with its zero
    EXPECT_EQ(ReadU32(b, 192), 2u);
    EXPECT_EQ((std::vector<BYTE>(b.begin() + 196, b.begin() + 202)),
              (std::vector<BYTE>{'a', 0, 'b', 0, 0, 0}));
    EXPECT_EQ(ReadU32(b, 202), 0u);          // mini history count
    EXPECT_EQ(ReadU32(b, 206), 0u);          // site count
    EXPECT_EQ(ReadU32(b, 210), 0xFFFFFFFFu); // no current site
    EXPECT_EQ(b.size(), 218u);
    // The sum covers bytes 4 to 213: neither the length field at 0 nor the sum itself. Reseal
    // bounds its loop the same way, with i + 4 < size.
    DWORD sum = 0;
    for (std::size_t i = 4; i < 214; ++i)
        sum += b[i];
    EXPECT_EQ(ReadU32(b, 214), sum);
}

// Cases with reseal false must be caught by the length or sum check. Resealed cases carry a right
// length and sum, so only the edited field's own check can refuse them.
TEST_F(SettingsTest, ABadFileIsIgnoredWhole) {
    const std::vector<BYTE> good = desk::EncodeSettings(Sample());
    ASSERT_TRUE(Decodes(good));
    struct TCase {
        const char* what;
        std::function<void(std::vector<BYTE>&)> edit;
        bool reseal;
    };
    const TCase cases[] = {
        {"one changed byte", [](auto& b) { b[100] ^= 1; }, false},
        {"one changed byte in the sites", [](auto& b) { b[b.size() - 10] ^= 0x40; }, false},
        {"version V1.0", [](auto& b) { b[11] = '0'; }, true},
        {"version length 4000", [](auto& b) { WriteU32(b, 4, 4000); }, true},
        {"version length 3", [](auto& b) { WriteU32(b, 4, 3); }, true},
        {"history count above the limit", [](auto& b) { WriteU32(b, 188, 101); }, true},
        {"entry length 1,000,000", [](auto& b) { WriteU32(b, 192, 1000000); }, true},
        {"entry length 251", [](auto& b) { WriteU32(b, 192, 251); }, true},
        {"entry without its zero", [](auto& b) { b[196 + 10] = 'z'; }, true},
        {"cut short", [](auto& b) { b.erase(b.end() - 9, b.end()); }, true},
        {"cut short, length kept",
         [](auto& b) {
             // The length field at 0 still gives the size before the cut, so it no longer matches
             // the file. A zero is written into the new last four bytes, and the case is not
             // resealed.
             b.erase(b.end() - 9, b.end());
             WriteU32(b, b.size() - 4, 0);
         },
         false},
        {"length field too large",
         [](auto& b) { WriteU32(b, 0, static_cast<DWORD>(b.size() + 1)); }, false},
        {"bytes after the sites", [](auto& b) { b.insert(b.end() - 4, 7, 0); }, true},
        {"site count huge",
         [](auto& b) {
             b.erase(b.begin() + 202, b.end() - 4);
             b.insert(b.end() - 4, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0});
         },
         true},
        {"empty file", [](auto& b) { b.clear(); }, false},
    };
    // Each case edits a fresh copy of the good bytes, so one edit never leaks into the next.
    for (const TCase& c : cases) {
        std::vector<BYTE> b = good;
        c.edit(b);
        // Reseal writes at 0 and at size - 4; below 8 bytes those two fields would overlap or
        // underflow, so short buffers are left as edited.
        if (c.reseal && b.size() >= 8)
            Reseal(b);
        EXPECT_FALSE(Decodes(b)) << c.what;
    }
}

// Both a fifo and a folder at the file's path must make the read fail rather than block or
// succeed.
TEST_F(SettingsTest, AFifoOrAFolderInThePlaceOfTheFileIsABadFile) {
    // Read without blocking: a fifo with no writer must not hold the program at start.
    ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0);
    desk::TSettingsData back;
    EXPECT_FALSE(desk::ReadSettingsFile(Path(), 100, back));
    // The fifo is removed first so that the same path can then hold a folder.
    fs::remove(Path());
    fs::create_directory(Path());
    EXPECT_FALSE(desk::ReadSettingsFile(Path(), 100, back));
}

TEST_F(SettingsTest, ASiteTextOverItsBoundMakesTheFileBad) {
    // 2047 units decode and 2048 do not, so the bound on a site's text lies between them.
    for (std::size_t units : {std::size_t{2047}, std::size_t{2048}}) {
        TSettingsData d;
        d.sites.Add(std::u16string(units, u'n'), u"https://x.example/", u"", 2);
        const std::vector<BYTE> b = desk::EncodeSettings(d);
        EXPECT_EQ(Decodes(b), units == 2047) << units;
    }
}

// Decoding clamps out-of-range values instead of refusing the file, as the ASSERT_TRUE shows.
// Traced: 9 becomes 4, -3 becomes 0, a priority of 7 becomes 2, and the colour loses its top byte.
// A width of -7 becomes -1 and 1 << 30 becomes 32767. A rectangle whose right edge lies left of
// its left edge gets right = left = 50.
TEST_F(SettingsTest, ValuesAreClampedToTheirRanges) {
    TSettingsData d = Sample();
    d.fontSize = 9;
    d.miniFontSize = -3;
    d.examPrio = 7;
    d.colours[4] = 0xFF123456u;
    d.mainListWidth = -7;
    d.popWidth = 1 << 30;
    d.mainPlacement.length = 12;
    d.miniPlacement.rcNormalPosition = RECT{50, 50, 10, 10};
    std::vector<BYTE> b = desk::EncodeSettings(d);
    TSettingsData out;
    ASSERT_TRUE(desk::DecodeSettings(b.data(), b.size(), 100, out));
    EXPECT_EQ(out.fontSize, 4);
    EXPECT_EQ(out.miniFontSize, 0);
    EXPECT_EQ(out.examPrio, 2);
    EXPECT_EQ(out.colours[4], 0x123456u);
    EXPECT_EQ(out.mainListWidth, -1);
    EXPECT_EQ(out.popWidth, 32767);
    EXPECT_EQ(out.mainPlacement.length, static_cast<UINT>(-1))
        << "a placement of the wrong length is unknown";
    EXPECT_EQ(out.miniPlacement.rcNormalPosition.right, 50);
}

// The old file is written first, within any limit, so that a failed larger write has something to
// leave in place.
TEST_F(SettingsTest, AFailedWriteLeavesTheOldFile) {
    const TSettingsData old = Sample();
    ASSERT_TRUE(desk::WriteSettingsFile(Path(), old));
    const auto size = fs::file_size(Path());
    TSettingsData bigger = Sample();
    // A hundred entries of 250 units make the new file tens of thousands of bytes, far over the
    // 1000-byte limit below.
    bigger.mainHistory.assign(100, std::u16string(250, u'y'));

    // A file-size limit below the new file's size makes the write fail halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = desk::WriteSettingsFile(Path(), bigger);
    // The limit is restored before the checks, so that the later reads and writes in this test and
    // in later ones are not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(fs::file_size(Path()), size);
    TSettingsData back;
    ASSERT_TRUE(desk::ReadSettingsFile(Path(), 100, back));
    EXPECT_TRUE(back == old);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "the temporary file is removed";

    // A read-only folder (not for root, who may write anyway).
    if (geteuid() != 0) {
        // Read and search stay but write goes, so no temporary file can be made beside the old
        // one.
        fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(desk::WriteSettingsFile(Path(), bigger));
        fs::permissions(m_dir, fs::perms::owner_all);
        EXPECT_EQ(fs::file_size(Path()), size);
    }
}

TEST_F(SettingsTest, TheFileLivesInTheUsersConfigurationFolder) {
    // getenv's string may be overwritten by the setenv calls below, so the values are copied into
    // strings before the loop.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keptConfig = savedConfig ? savedConfig : "";
    const std::string keptHome = savedHome ? savedHome : "";
    struct TCase {
        const char* config; // nullptr: unset
        const char* home;
        const char* folder;
    } const cases[] = {
        {"/cfg/x", "/home/u", "/cfg/x/vardelin"},
        {nullptr, "/home/u", "/home/u/.config/vardelin"},
        {"", "/home/u", "/home/u/.config/vardelin"},
        {"relative/cfg", "/home/u", "/home/u/.config/vardelin"}, // never the current folder
    };
    // Each case sets both variables afresh, so no case depends on the one before it.
    for (const TCase& c : cases) {
        if (c.config)
            setenv("XDG_CONFIG_HOME", c.config, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(desk::SettingsFolder(), c.folder) << (c.config ? c.config : "(unset)");
        EXPECT_EQ(desk::SettingsFilePath(), std::string(c.folder) + "/VARDELIN.dat");
    }
    // The environment is shared by the whole process, so it is put back for later tests.
    if (savedConfig)
        setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (savedHome)
        setenv("HOME", keptHome.c_str(), 1);

    // Missing folders are made for the user alone; one already there keeps its mode.
    fs::create_directories(m_dir / "a");
    fs::permissions(m_dir / "a",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path deep = m_dir / "a" / "b" / "vardelin";
    // Both b and vardelin are missing and are made with mode 0700. The already existing a keeps
    // the 0750 set above.
    ASSERT_TRUE(desk::MakeSettingsFolder(deep.string()));
    EXPECT_EQ(fs::status(m_dir / "a" / "b").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(deep).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(m_dir / "a").permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::ofstream(m_dir / "file") << "x";
    EXPECT_FALSE(desk::MakeSettingsFolder((m_dir / "file").string())) << "a file in its place";
    EXPECT_FALSE(desk::MakeSettingsFolder("relative")) << "only absolute folders";
}

// Traced: RGB(1,2,3) gives 0x00030201 with red in the low byte. RGB(300,0,7 without its closing
// bracket still gives 300 & 0xFF = 0x2C, so 0x0007002C. Left=10 with CurrWidth=500 gives right
// 510. The top of 100 and the bottom of 700 appear nowhere in the text, so they come from
// ApplyTestSettings itself.
TEST_F(SettingsTest, TheTestSettingsSetColoursAndSizes) {
    // UTF-16LE with its byte-order mark, as the profile functions read it.
    const std::u16string text =
        u"[ColorSetting]\r\nBackupground=RGB(1,2,3)\r\nForground=RGB(9,9)\r\n"
        u"Refjump = RGB(300,0,7\r\n[MainFrame]\r\nLeft=10\r\nCurrWidth=500\r\n"
        u"[ListView]\r\nCurrWidth=199\r\n[PopupView]\r\nCurrWidth=0\r\n";
    {
        // A byte-order mark FF FE, then each UTF-16 unit low byte first.
        std::ofstream out(m_dir / "VARDELIN.ini", std::ios::binary);
        out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
        for (char16_t c : text)
            out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
    }
    // The values preset here show which fields the file leaves alone: colour 1 survives a
    // two-number RGB, and the pop-up size survives a zero width.
    TSettingsData d;
    d.colours[1] = 0x00ABCDEFu;
    d.popWidth = 11;
    d.popHeight = 12;
    desk::ApplyTestSettings((m_dir / "VARDELIN.ini").string(), d);
    EXPECT_EQ(d.colours[0], 0x00030201u);
    EXPECT_EQ(d.colours[1], 0x00ABCDEFu) << "two numbers leave the colour";
    EXPECT_EQ(d.colours[2], 0x0007002Cu) << "each number taken as a byte";
    EXPECT_EQ(d.colours[3], 0x00008000u) << "a missing key takes its default";
    // The one [MainFrame] section fills both placements alike.
    for (const plat::WINDOWPLACEMENT* p : {&d.mainPlacement, &d.miniPlacement}) {
        EXPECT_EQ(p->length, 44u);
        EXPECT_EQ(p->rcNormalPosition.left, 10);
        EXPECT_EQ(p->rcNormalPosition.top, 100);
        EXPECT_EQ(p->rcNormalPosition.right, 510);
        EXPECT_EQ(p->rcNormalPosition.bottom, 700);
    }
    EXPECT_EQ(d.mainPlacement.showCmd, 5u);
    EXPECT_EQ(d.mainListWidth, 199);
    EXPECT_EQ(d.popWidth, 11) << "a zero pop-up width applies neither value";
    EXPECT_EQ(d.popHeight, 12);
}

// ---- through the main window ----

TEST_F(DesktopTest, TheMainWindowsSettingsReadBackIdentically) {
    StartProgram();
    // CUserSetting is a single process-wide instance, so the values set here outlive the test
    // unless put back at its end.
    CUserSetting* s = CUserSetting::GetInstance();
    s->SetFontSize(3);
    s->SetExamPrio(2);
    s->SetCBViewInvalid(0);
    s->SetCustomColor(5, 0x00123456u);
    for (const char16_t* item : {u"first", u"second", u"日本語"})
        m_frame->GetInputBox()->AddString(item);
    m_frame->m_MiniHistoryToSave = {u"mini one"};
    m_frame->m_MiniPlacement.length = 44;
    m_frame->m_MiniPlacement.rcNormalPosition = RECT{700, 500, 1100, 740};
    m_frame->m_nMiniListWidth = 99;
    m_frame->m_WebSearchList.Add(u"Mine", u"https://mine.example/?q=", u"", 2);
    m_frame->m_WebSearchList.SetCurrent(10);

    // The file goes to the user's configuration folder, made for the user alone, whatever the
    // current folder; a start from another folder reads it back.
    const fs::path config = m_temp / "config";
    // XDG_CONFIG_HOME points into the test's temporary folder, so the user's real settings are
    // never touched.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const fs::path cwd = fs::current_path();
    fs::create_directories(m_temp / "here");
    // Moving the current folder shows that the save uses no relative path: the folder must stay
    // empty.
    fs::current_path(m_temp / "here");
    // The settings are collected before saving, so they can be compared with what a fresh frame
    // reads back.
    const desk::TSettingsData written = m_frame->CollectSettings();
    m_frame->SaveSettings();
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(m_temp / "here")) << "nothing in the current folder";
    struct stat folder {
    }, file{};
    ASSERT_EQ(::stat((config / "vardelin").c_str(), &folder), 0);
    ASSERT_EQ(::stat((config / "vardelin" / "VARDELIN.dat").c_str(), &file), 0);
    // The mask 07777 keeps the permission bits and drops the file-type bits of st_mode.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    // Other values in between, so that only the file can bring them back.
    s->SetFontSize(1);
    s->SetExamPrio(0);
    s->SetCBViewInvalid(1);
    s->SetCustomColor(5, 0);
    // A fresh frame loads from the file. Since the values were changed in between, matching values
    // can only have come from the file.
    desk::CMainFrame fresh;
    fresh.LoadSettings();
    // The variable is unset only after LoadSettings, which finds the file through it.
    unsetenv("XDG_CONFIG_HOME");

    desk::TSettingsData read = fresh.CollectSettings();
    EXPECT_EQ(read.fontSize, 3);
    EXPECT_EQ(read.colours[5], 0x00123456u);
    EXPECT_EQ(read.mainHistory, (std::vector<std::u16string>{u"first", u"second", u"日本語"}));
    EXPECT_EQ(read.sites.GetCurrent()->name, u"Mine");
    EXPECT_EQ(read.mainPlacement.rcNormalPosition.right,
              written.mainPlacement.rcNormalPosition.right);
    EXPECT_EQ(std::list<std::u16string>{u"mini one"}, fresh.m_MiniHistory);
    EXPECT_EQ(read.miniHistory, std::vector<std::u16string>{u"mini one"})
        << "a run without the mini window writes back the mini history it read";
    EXPECT_TRUE(read == written);
    // The user settings are the process's: back to the engine's defaults for the next test.
    s->SetFontSize(1);
    s->SetExamPrio(0);
    s->SetCBViewInvalid(1);
    COLORREF defaults[9];
    CUserSetting::ResetCustomColor(defaults);
    s->SetCustomColor(5, defaults[5]);
}

TEST_F(DesktopTest, ClosingTheWindowSaysWhenTheSettingsCannotBeSaved) {
    // A folder in the settings file's place: the session's settings cannot be saved.
    StartProgram();
    const fs::path config = m_temp / "config";
    const fs::path file = config / "vardelin" / "VARDELIN.dat";
    // create_directories on the file's own path leaves a folder where the file would go, which
    // makes the save fail with EISDIR.
    fs::create_directories(file);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    m_project->DisableAutoTest(); // the test mode never writes the settings
    testing::internal::CaptureStderr();
    SendMessageW(m_frame->m_hWnd, WM_CLOSE, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    m_project->EnableAutoTest();
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_NE(err.find("the settings could not be saved to " + file.string() + ": Is a directory"),
              std::string::npos)
        << err;
    const auto boxes = plat::headless::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].m_text, u"VARDELIN.datファイルを生成できませんでした。");
    EXPECT_EQ(boxes[0].m_caption, u"VARDELIN");
    // 0xF0 keeps the icon bits of the box type, which is where MB_ICONERROR lies.
    EXPECT_EQ(boxes[0].m_type & 0xF0, static_cast<UINT>(MB_ICONERROR));
    // The failed save leaves the folder in the file's place as it was.
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(DesktopTest, PreferenceCommandsFollowTheirUpdateHandlers) {
    StartProgram();
    CUserSetting* s = CUserSetting::GetInstance();
    HWND frame = m_frame->m_hWnd;
    // Without a connection the font sizes are disabled: a sent command is dropped.
    plat::SendMessageW(frame, plat::WM_COMMAND, desk::ID_FONT_LARGE, 0);
    // Font size 1 is the starting value here; it stays because the update handler disables the
    // command without a connection.
    EXPECT_EQ(s->GetFontSize(), 1);
    s->SetUsbConectState(1);
    plat::SendMessageW(frame, plat::WM_COMMAND, desk::ID_FONT_LARGEST, 0);
    // Sizes run from 1 to 4, so at 4 the larger-font command is disabled.
    EXPECT_EQ(s->GetFontSize(), 4);
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_FONT_LARGER)) << "at the largest size";
    plat::SendMessageW(frame, plat::WM_COMMAND, desk::ID_FONT_SMALL, 0);
    EXPECT_EQ(s->GetFontSize(), 1);
    plat::SendMessageW(frame, plat::WM_COMMAND, desk::ID_CBSEARCH_ON, 0);
    // ID_CBSEARCH_ON sets CBViewInvalid to 0 and OFF sets it to 1: the flag is inverted.
    EXPECT_EQ(s->GetCBViewInvalid(), 0);
    plat::SendMessageW(frame, plat::WM_COMMAND, desk::ID_CBSEARCH_OFF, 0);
    EXPECT_EQ(s->GetCBViewInvalid(), 1);
    // Clearing the input history keeps the last input and empties the list.
    plat::CComboBox* box = m_frame->GetInputBox();
    box->AddString(u"older");
    box->AddString(u"oldest");
    // Eight units copy "current" together with its terminating zero.
    std::char_traits<char16_t>::copy(m_frame->m_szInput, u"current", 8);
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_CLEAR_HISTORY));
    plat::SendMessageW(frame, plat::WM_COMMAND, desk::ID_CLEAR_HISTORY, 0);
    EXPECT_EQ(box->GetCount(), 0);
    WCHAR text[64] = {};
    plat::GetWindowTextW(box->m_hWnd, text, 64);
    EXPECT_EQ(std::u16string(text), u"current");
    // The box is already empty, so once the mini history is emptied as well the command has
    // nothing left and is disabled.
    m_frame->m_MiniHistory.clear();
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_CLEAR_HISTORY)) << "nothing left to clear";
    // The connection state is shared through CUserSetting, so it is put back for later tests.
    s->SetUsbConectState(0);
}

TEST_F(DesktopTest, ADamagedSettingsFileIsSetAsideAndTheCloseWritesANewOne) {
    // The user's file with one byte changed: the start sets it aside whole and says so once,
    // the program runs on the defaults, and its close writes a new file beside the old one.
    const fs::path config = m_temp / "config";
    const fs::path file = config / "vardelin" / "VARDELIN.dat";
    fs::create_directories(file.parent_path());
    desk::TSettingsData users;
    users.mainHistory = {u"kept word"};
    std::vector<BYTE> damaged = desk::EncodeSettings(users);
    // Flipping one bit at offset 100 breaks only the check sum, as the expected message says.
    damaged[100] ^= 1;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The damaged file must exist and the variable must be set before StartProgram, which reads
    // the settings at start.
    m_project->DisableAutoTest(); // the test mode never reads the settings
    testing::internal::CaptureStderr();
    StartProgram();
    const std::string said = testing::internal::GetCapturedStderr();
    const fs::path aside = file.string() + ".damaged";
    EXPECT_EQ(said, "vardelin: the settings file " + file.string() + " was set aside as " +
                        aside.string() +
                        ": its check sum does not match its bytes; the default settings are "
                        "used\n");
    // The file is renamed aside rather than left in place, so the close can write a new one at the
    // same path.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(m_frame->m_InputHistory.empty()) << "nothing of the refused file is applied";
    plat::SendMessageW(m_frame->m_hWnd, plat::WM_CLOSE, 0, 0);
    m_project->EnableAutoTest();
    unsetenv("XDG_CONFIG_HOME");
    std::ifstream in(aside, std::ios::binary);
    // The copy set aside holds the damaged bytes unchanged.
    EXPECT_EQ(std::vector<BYTE>(std::istreambuf_iterator<char>(in), {}), damaged);
    desk::TSettingsData written;
    EXPECT_TRUE(desk::ReadSettingsFile(file.string(), 100, written)) << "the close wrote anew";
}

TEST_F(DesktopTest, AStoredPlacementThatHidesOrMinimisesTheWindowStillShowsIt) {
    const fs::path config = m_temp / "config";
    const fs::path file = config / "vardelin" / "VARDELIN.dat";
    fs::create_directories(file.parent_path());
    // A default frame's settings give a file in which only the main placement differs from what a
    // fresh start would use.
    desk::TSettingsData stored = desk::CMainFrame().CollectSettings(); // changes no preference
    stored.mainPlacement.length = 44;
    stored.mainPlacement.rcNormalPosition = RECT{100, 80, 900, 680};
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    for (UINT show : {UINT{plat::SW_HIDE}, UINT{plat::SW_SHOWMINIMIZED}, UINT{plat::SW_MINIMIZE},
                      UINT{plat::SW_SHOWMINNOACTIVE}, 11u}) {
        SCOPED_TRACE(show);
        stored.mainPlacement.showCmd = show;
        ASSERT_TRUE(desk::WriteSettingsFile(file.string(), stored));
        // The previous run's application is destroyed before the next start, so each show command
        // is read by a new program.
        m_app.reset();
        m_project->DisableAutoTest();
        StartProgram();
        m_project->EnableAutoTest();
        EXPECT_TRUE(plat::IsWindowVisible(m_frame->m_hWnd));
        EXPECT_FALSE(plat::IsIconic(m_frame->m_hWnd));
        RECT shown;
        plat::GetWindowRect(m_frame->m_hWnd, &shown);
        // The stored rectangle runs from 100 to 900, so a width of 800 shows that the stored place
        // was applied although the show command was overridden.
        EXPECT_EQ(shown.right - shown.left, 800) << "the stored place is taken";
    }
    unsetenv("XDG_CONFIG_HOME");
}
