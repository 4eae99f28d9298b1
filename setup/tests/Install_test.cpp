// The installation step: destination rules, desktop entries, the progress
// bar and the worker's log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "SetupTestSupport.h"
#include "setup/Install.h"

using namespace setup;
using setuptest::ScratchDir;

namespace {

// Points every location the installer writes (desktop, menu, uninstall record, default
// destination) into the scratch folder, so the tests never touch the real home.
TInstallPaths PathsIn(const ScratchDir& dir) {
    TInstallPaths p;
    p.desktopDir = dir / "home/Desktop";
    p.programsDir = dir / "home/.local/share/applications";
    p.recordPath = dir / "home/.local/share/VARDELIN/uninstall/VARDELIN-HV-R20514";
    p.defaultDestination = dir / "home/.local/share/VARDELIN/HV-R20514";
    return p;
}

} // namespace

// Each case pairs typed text with whether PrepareDestination accepts it and, if so, the folder it
// hands back. Leading spaces are dropped and trailing and doubled slashes collapse. Root and
// relative paths are refused, and so is a folder holding other files unless the record names it.
TEST(Destination, ValidAndInvalidFolders) {
    ScratchDir dir;
    mkdir((dir / "empty").c_str(), 0755);
    mkdir((dir / "full").c_str(), 0755);
    setuptest::WriteText(dir / "full/other", "x");
    // A folder with the program's files is taken only when the uninstall record names it:
    // "user" merely holds a file of the uninstaller's name among the user's own.
    const TInstallPaths paths = PathsIn(dir);
    // Both folders get the same two files; only the record written next tells them apart.
    for (const char* d : {"previous", "user"}) {
        mkdir((dir / d).c_str(), 0755);
        setuptest::WriteText(dir / (std::string(d) + "/uninstaller"), "x");
        setuptest::WriteText(dir / (std::string(d) + "/notes"), "x");
    }
    // Records "previous" as an installation with "uninstaller" among its files, which makes it the
    // one non-empty folder the cases accept.
    ASSERT_TRUE(WriteUninstallRecord(paths, dir / "previous", "KVN", {"uninstaller"}));
    // A plain file, so the "file" and "file/sub" cases put a non-folder at the end and in the
    // middle of a path.
    setuptest::WriteText(dir / "file", "x");
    struct Case {
        std::string typed;
        bool valid;
        std::string folder;
    };
    const Case cases[] = {
        {"", false, ""},
        {"   ", false, ""},
        {"relative/dir", false, ""},
        {"/", false, ""},
        {"//", false, ""},
        {"/.", false, ""},
        {dir / "full", false, ""},
        {dir / "file", false, ""},
        {dir / "file/sub", false, ""},
        {dir / "bad\nname", false, ""},
        {"  " + dir / "empty", true, dir / "empty"},
        {dir / "previous/", true, dir / "previous"},
        {dir / "user", false, ""},
        {dir / "new//deep/level/", true, dir / "new/deep/level"},
    };
    for (const Case& c : cases) {
        std::string folder;
        // The record is consulted through &paths; folder is compared only on success, since a
        // refused path hands back no folder to check.
        EXPECT_EQ(PrepareDestination(c.typed, folder, nullptr, &paths), c.valid) << c.typed;
        if (c.valid) {
            EXPECT_EQ(folder, c.folder);
        }
    }
    // The accepted "new//deep/level" case must have created all its levels, while the refused
    // "file/sub" must have created nothing.
    struct stat st {};
    EXPECT_EQ(stat((dir / "new/deep/level").c_str(), &st), 0);
    EXPECT_FALSE(setuptest::Exists(dir / "file/sub"));
}

TEST(Destination, SpaceTexts) {
    // 3 MiB plus 104858 bytes is about 3.1 MiB, shown with one decimal. A relative or empty path
    // gives the bare label, while an absolute path not yet created still starts with the label and
    // a space.
    EXPECT_EQ(RequiredSpaceText(3 * 1048576 + 104858), "必要容量: 3.1 MB");
    EXPECT_EQ(FreeSpaceText("relative"), "空き容量:");
    EXPECT_EQ(FreeSpaceText(""), "空き容量:");
    EXPECT_EQ(FreeSpaceText("/tmp/does/not/exist/yet").rfind("空き容量: ", 0), 0u);
}

// A second call with the same target returns the same file, and a new target takes the next free
// number. Calling again for b finds its "(2)" rather than adding "(4)".
TEST(Shortcuts, SameTargetOverwrittenOtherTargetNumbered) {
    ScratchDir dir;
    const std::string f = dir.path();
    const std::string a = CreateShortcut(f, "KVN VARDELIN", "/opt/a/VARDELIN", "/opt/a");
    EXPECT_EQ(a, f + "/KVN VARDELIN.desktop");
    EXPECT_EQ(CreateShortcut(f, "KVN VARDELIN", "/opt/a/VARDELIN", "/opt/a"), a);
    EXPECT_EQ(CreateShortcut(f, "KVN VARDELIN", "/opt/b/VARDELIN", "/opt/b"),
              f + "/KVN VARDELIN(2).desktop");
    EXPECT_EQ(CreateShortcut(f, "KVN VARDELIN", "/opt/c/VARDELIN", "/opt/c"),
              f + "/KVN VARDELIN(3).desktop");
    EXPECT_EQ(CreateShortcut(f, "KVN VARDELIN", "/opt/b/VARDELIN", "/opt/b"),
              f + "/KVN VARDELIN(2).desktop");
    // An entry that cannot be read makes the shortcut fail.
    setuptest::WriteText(f + "/KVN uninstaller.desktop", "[Desktop Entry]\nName=x\n");
    // The existing entry of this name has no target to read, so the call returns an empty path
    // rather than a numbered one.
    EXPECT_EQ(CreateShortcut(f, "KVN uninstaller", "/opt/a/uninstaller", "/opt/a"), "");
}

TEST(Shortcuts, TargetsWithSpecialCharactersReadBack) {
    ScratchDir dir;
    // Space, quotes, dollar, backtick and backslash all need escaping in a desktop entry's Exec
    // line, and reading back must undo exactly what writing applied.
    const std::string target = "/opt/my dir/\"q\"$x`y\\z/VARDELIN";
    const std::string path = CreateShortcut(dir.path(), "KVN VARDELIN", target, "/opt/my dir");
    ASSERT_FALSE(path.empty());
    std::string back;
    ASSERT_TRUE(ReadShortcutTarget(path, back));
    EXPECT_EQ(back, target);
}

TEST(TextProgress, RedrawsOnlyWhenTheWidthChanges) {
    std::vector<std::string> drawn;
    // Ten cells, with each redrawn line passed to the callback. SetPos returns the previous
    // position, so SetPos(10) returns the 5 set before it.
    CTextProgressCtrl bar(10, [&](const std::string& s) { drawn.push_back(s); });
    EXPECT_EQ(bar.SetPos(0), 0);
    EXPECT_EQ(bar.SetPos(5), 0); // 0.5 cell: same width, no redraw
    EXPECT_EQ(bar.SetPos(10), 5);
    for (int p = 11; p <= 100; ++p)
        bar.SetPos(p);
    // Eleven lines, one for each fill width from 0 to 10 cells, reached at positions 0, 10, and so
    // on up to 100; the positions between change no width.
    EXPECT_EQ(drawn.size(), 11u);
    EXPECT_EQ(drawn.front(), "[....0%....]");
    EXPECT_EQ(drawn.back(), "[###100%###]");
    // Moving back to 50 changes the width from 10 to 5 cells, so it redraws.
    bar.SetPos(50);
    EXPECT_EQ(drawn.back(), "[###50%....]"); // the text is drawn over both parts
    // A range whose ends are equal paints an empty string; after Destroy, SetPos reports -1.
    bar.SetRange(10, 10);
    EXPECT_EQ(bar.Paint(), "");
    bar.Destroy();
    EXPECT_EQ(bar.SetPos(3), -1);
}

TEST(Installation, LogLinesInOrderAndShortcutFailure) {
    ScratchDir dir;
    const TInstallPaths paths = PathsIn(dir);
    // Installs once with the program file and once without it. Without it the shortcuts cannot be
    // made, yet the status stays 0, and the failure shows as one warning and a changed final log
    // line.
    for (bool withProgram : {true, false}) {
        const std::string dest = dir / (withProgram ? "with" : "without");
        mkdir(dest.c_str(), 0755);
        std::vector<TPackItem> items = {setuptest::Item("data.bin", "d")};
        if (withProgram)
            items.push_back(setuptest::Item("VARDELIN", "#!/bin/sh\n"));
        std::vector<std::uint8_t> archive;
        std::string error;
        ASSERT_TRUE(BuildArchive(items, archive, error));
        setuptest::WriteBytes(dir / "VARDELIN.cab", archive);
        std::string log;
        std::vector<std::string> warnings;
        TInstallEvents events;
        // Log pieces are appended as they arrive, so the expected text checks their order as well
        // as their content.
        events.log = [&](const std::string& s) { log += s; };
        events.warn = [&](const std::string& s) { warnings.push_back(s); };
        EXPECT_EQ(RunInstallation(dir / "VARDELIN.cab", dest, paths, events), 0);
        if (withProgram) {
            EXPECT_EQ(log, "Check Data File...\nCreate \"data.bin\"...\nCreate "
                           "\"VARDELIN\"...\nCreate shortcut..."
                           "\nInstall successfully!");
            EXPECT_TRUE(warnings.empty());
            EXPECT_TRUE(setuptest::Exists(paths.desktopDir + "/KVN VARDELIN.desktop"));
            EXPECT_TRUE(
                setuptest::Exists(paths.programsDir + "/KVN VARDELIN/KVN VARDELIN.desktop"));
        } else {
            EXPECT_EQ(log, "Check Data File...\nCreate \"data.bin\"...\nCreate shortcut..."
                           "\nInstall successfully, but create shortcut failed! ");
            EXPECT_EQ(warnings, std::vector<std::string>{kMsgShortcutFailed});
        }
    }
    // A damaged archive fails before anything is written.
    std::vector<std::uint8_t> archive = {'Q', 'M', '2', '7'};
    setuptest::WriteBytes(dir / "VARDELIN.cab", archive);
    TInstallEvents quiet;
    // quiet sets neither log nor warn, so this call also requires RunInstallation to cope with
    // unset callbacks.
    EXPECT_EQ(RunInstallation(dir / "VARDELIN.cab", dir / "with", paths, quiet), 1);
}

TEST(Installation, RecordAndRemovalOfEntries) {
    ScratchDir dir;
    const TInstallPaths paths = PathsIn(dir);
    // The program's name is matched without regard to case ("b" holds it as the archive
    // the build packs does).
    for (const char* d : {"a", "b"}) {
        mkdir((dir / d).c_str(), 0755);
        // The first folder holds the program as "VARDELIN", the second as "vardelin".
        setuptest::WriteText(dir / (std::string(d) + (*d == 'a' ? "/VARDELIN" : "/vardelin")),
                             "x");
        setuptest::WriteText(dir / (std::string(d) + "/uninstaller"), "x");
        // Both folders get shortcuts; the second's desktop entry becomes "KVN VARDELIN(2)" because
        // the first already holds the plain name.
        ASSERT_TRUE(CreateShortcuts(dir / d, paths));
    }
    ASSERT_TRUE(WriteUninstallRecord(paths, dir / "a", "KVN"));
    // The record is key=value lines: the uninstaller's path, the program file as icon, the
    // publisher and the installation folder.
    EXPECT_EQ(setuptest::ReadText(paths.recordPath),
              "DisplayName=KVN VARDELIN(HV-R20514)\nUninstallString=" + dir / "a/uninstaller" +
                  "\nDisplayIcon=" + dir / "a/VARDELIN" +
                  "\nPublisher=KVN\nInstallation=" + dir / "a" + "\n");
    // A second installation: the record names it as the latest and keeps the first.
    ASSERT_TRUE(WriteUninstallRecord(paths, dir / "b", "KVN"));
    // Installations are listed in the order recorded, while the keys describe the latest; its icon
    // keeps the file's own lower-case name.
    EXPECT_EQ(RecordedInstallations(paths), (std::vector<std::string>{dir / "a", dir / "b"}));
    EXPECT_NE(setuptest::ReadText(paths.recordPath).find("DisplayIcon=" + dir / "b/vardelin\n"),
              std::string::npos);
    EXPECT_TRUE(setuptest::Exists(paths.desktopDir + "/KVN VARDELIN(2).desktop"));
    // Removing the latest installation drops its entry and shortcuts and makes the record describe
    // "a" again.
    RemoveInstallEntries(paths, dir / "b");
    EXPECT_EQ(RecordedInstallations(paths), std::vector<std::string>{dir / "a"});
    EXPECT_NE(
        setuptest::ReadText(paths.recordPath).find("UninstallString=" + dir / "a/uninstaller\n"),
        std::string::npos);
    EXPECT_TRUE(setuptest::Exists(paths.desktopDir + "/KVN VARDELIN.desktop"));
    EXPECT_FALSE(setuptest::Exists(paths.desktopDir + "/KVN VARDELIN(2).desktop"));
    RemoveInstallEntries(paths, dir / "a");
    // With no installation left, the record file itself and the menu folder go.
    EXPECT_FALSE(setuptest::Exists(paths.recordPath));
    EXPECT_FALSE(setuptest::Exists(paths.desktopDir + "/KVN VARDELIN.desktop"));
    EXPECT_FALSE(setuptest::Exists(paths.programsDir + "/KVN VARDELIN"));
}
