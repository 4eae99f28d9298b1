// The installer's programs as a user runs them: vardelin-pack builds an
// archive, vardelin-setup installs it into a scratch HOME, the installed
// uninstaller removes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SetupTestSupport.h"

using setuptest::Exists;
using setuptest::ReadText;
using setuptest::ScratchDir;

namespace {

struct Result {
    int rc = -1;
    std::string out, err;
};

// Runs `command` with HOME and the runtime folder inside `dir`, in `cwd`, with `input` on stdin.
Result RunIn(const ScratchDir& dir, const std::string& cwd, const std::string& command,
             const std::string& input = "") {
    setuptest::WriteText(dir / "stdin", input);
    const std::string shell = "cd '" + cwd + "' && env -u XDG_DATA_HOME -u XDG_DESKTOP_DIR HOME='" +
                              dir / "home" + "' XDG_RUNTIME_DIR='" + dir / "run" + "' " + command +
                              " <'" + dir / "stdin" + "' >'" + dir / "out" + "' 2>'" + dir / "err" +
                              "'";
    Result r;
    const int status = std::system(shell.c_str());
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(dir / "out");
    r.err = ReadText(dir / "err");
    return r;
}

class SetupCli : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir((dir / "home").c_str(), 0755);
        mkdir((dir / "run").c_str(), 0700);
        mkdir((dir / "media").c_str(), 0755);
        mkdir((dir / "files").c_str(), 0755);
        mkdir((dir / "busy").c_str(), 0755);
        mkdir((dir / "bad").c_str(), 0755);
        setuptest::WriteText(dir / "files/VARDELIN", "#!/bin/sh\necho VARDELIN\n");
        setuptest::WriteText(dir / "files/readme.txt", "VARDELIN");
        const Result r = RunIn(dir, dir.path(),
                               std::string(VARDELIN_PACK) +
                                   " media/VARDELIN.cab files/VARDELIN files/readme.txt " +
                                   VARDELIN_UNINSTALLER + " " + VARDELIN_UNINSTALL_LIB);
        ASSERT_EQ(r.rc, 0) << r.err;
    }
    ScratchDir dir;
    std::string SetupCommand(const std::string& args) {
        return std::string(VARDELIN_SETUP) + " " + args;
    }
    std::string Desktop() { return dir / "home/Desktop"; }
    std::string Menu() { return dir / "home/.local/share/applications/KVN VARDELIN"; }
    std::string Record() { return dir / "home/.local/share/VARDELIN/uninstall/VARDELIN-HV-R20514"; }
};

} // namespace

TEST_F(SetupCli, InstallTwiceElsewhereThenUninstallBoth) {
    const Result r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "inst"));
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    // The log lines in their order, then the completion box.
    std::size_t at = 0;
    for (const std::string line :
         {"Check Data File...", "Create \"VARDELIN\"...", "Create \"readme.txt\"...",
          "Create \"uninstaller\"...", "Create \"libUninstall.so\"...", "Create shortcut...",
          "Install successfully!", "インストール完了", " VARDELINのｾｯﾄｱｯﾌﾟが完了しました。"}) {
        const std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r.out;
        at = found + line.size();
    }
    EXPECT_EQ(ReadText(dir / "inst/readme.txt"), "VARDELIN");
    EXPECT_EQ(access((dir / "inst/VARDELIN").c_str(), X_OK), 0);
    EXPECT_TRUE(Exists(Desktop() + "/KVN VARDELIN.desktop"));
    EXPECT_TRUE(Exists(Menu() + "/KVN VARDELIN.desktop"));
    EXPECT_TRUE(Exists(Menu() + "/KVN uninstaller.desktop"));
    EXPECT_NE(ReadText(Record()).find("UninstallString=" + dir / "inst/uninstaller\n"),
              std::string::npos);

    // Again into the same folder: one shortcut per target. Elsewhere: "(2)".
    ASSERT_EQ(RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "inst")).rc, 0);
    EXPECT_FALSE(Exists(Desktop() + "/KVN VARDELIN(2).desktop"));
    ASSERT_EQ(RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "inst2")).rc, 0);
    EXPECT_TRUE(Exists(Desktop() + "/KVN VARDELIN(2).desktop"));
    EXPECT_TRUE(Exists(Menu() + "/KVN uninstaller(2).desktop"));

    // A link the user put in the folder to something outside: the uninstall removes the
    // installed files only, so the link and its target stay, and so does the folder.
    setuptest::WriteText(dir / "keep.txt", "keep");
    ASSERT_EQ(symlink((dir / "keep.txt").c_str(), (dir / "inst/link").c_str()), 0);
    Result u = RunIn(dir, dir.path(), dir / "inst/uninstaller");
    EXPECT_EQ(u.rc, 0) << u.err;
    for (const char* name : {"VARDELIN", "readme.txt", "uninstaller", "libUninstall.so"})
        EXPECT_FALSE(Exists(dir / "inst" + "/" + name)) << name;
    EXPECT_EQ(ReadText(dir / "inst/link"), "keep");
    EXPECT_EQ(ReadText(dir / "keep.txt"), "keep");
    EXPECT_FALSE(Exists(Desktop() + "/KVN VARDELIN.desktop"));
    EXPECT_TRUE(Exists(Desktop() + "/KVN VARDELIN(2).desktop"));
    EXPECT_TRUE(Exists(Record())); // the record names the second installation
    u = RunIn(dir, dir.path(), dir / "inst2/uninstaller");
    EXPECT_EQ(u.rc, 0) << u.err;
    EXPECT_FALSE(Exists(dir / "inst2"));
    EXPECT_FALSE(Exists(Record()));
    EXPECT_FALSE(Exists(Desktop() + "/KVN VARDELIN(2).desktop"));
    EXPECT_FALSE(Exists(Menu()));
}

TEST_F(SetupCli, AUserFolderIsNeverAdoptedAndItsFilesOutliveTheUninstall) {
    // The user's folder holds a file named like the uninstaller among their own: the
    // installer refuses it and changes nothing there.
    mkdir((dir / "mine").c_str(), 0755);
    setuptest::WriteText(dir / "mine/uninstaller", "my script");
    setuptest::WriteText(dir / "mine/letter.txt", "dear");
    Result r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "mine"));
    EXPECT_EQ(r.rc, 1) << r.out << r.err;
    EXPECT_EQ(ReadText(dir / "mine/uninstaller"), "my script");
    EXPECT_FALSE(Exists(dir / "mine/VARDELIN"));
    EXPECT_FALSE(Exists(Record()));
    // Into new levels: files the user adds later stay with their folder; installing there
    // again (the record names it) keeps the levels the first installation made.
    ASSERT_EQ(RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "new/deep")).rc, 0);
    setuptest::WriteText(dir / "new/deep/notes.txt", "mine");
    r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "new/deep"));
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    Result u = RunIn(dir, dir.path(), dir / "new/deep/uninstaller");
    EXPECT_EQ(u.rc, 0) << u.err;
    EXPECT_EQ(ReadText(dir / "new/deep/notes.txt"), "mine");
    EXPECT_FALSE(Exists(dir / "new/deep/VARDELIN"));
    EXPECT_FALSE(Exists(Record()));
    // Without the user's file the levels the installer made go too.
    ASSERT_EQ(RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "other/deep")).rc, 0);
    u = RunIn(dir, dir.path(), dir / "other/deep/uninstaller");
    EXPECT_EQ(u.rc, 0) << u.err;
    EXPECT_FALSE(Exists(dir / "other"));
}

TEST_F(SetupCli, InteractivePagesCancelAndBadInput) {
    // Cancel on the welcome page asks first; "n" keeps the wizard, then end of input cancels.
    Result r = RunIn(dir, dir / "media", SetupCommand(""), "c\nn\n");
    EXPECT_EQ(r.rc, 3);
    EXPECT_NE(r.out.find("インストールを中止してもよろしいですか?"), std::string::npos);
    // Through every page by typing; an invalid path is refused and the page stays.
    r = RunIn(dir, dir / "media", SetupCommand(""), "\ny\nb\ny\ny\n/\n\n" + dir / "typed" + "\n\n");
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("このパスは無効です。"), std::string::npos);
    EXPECT_NE(r.out.find("必要容量: "), std::string::npos);
    EXPECT_TRUE(Exists(dir / "typed/VARDELIN"));
    // A folder that holds other files (one an uninstall left a file of the user's in) is no
    // destination: the wizard says why and what to do, in its own words, and another folder
    // typed then is taken.
    setuptest::WriteText(dir / "busy/file", "x");
    const std::string why = "このフォルダーには他のファイルがあり、以前のインストールもありません。"
                            "空のフォルダーか、まだないフォルダー(インストール時に作られます)を指定"
                            "してください。";
    r = RunIn(dir, dir / "media", SetupCommand(""),
              "\ny\ny\n" + dir / "busy" + "\n\n" + dir / "typed2" + "\n\n");
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("[VARDELIN ｾｯﾄｱｯﾌﾟ] このパスは無効です。\n" + why + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(Exists(dir / "typed2/VARDELIN"));
    EXPECT_EQ(ReadText(dir / "busy/file"), "x");
    // The same buttons' marks on every page.
    EXPECT_EQ(r.out.find("<戻る "), std::string::npos) << r.out;
    // Unattended: one line on stderr.
    r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "busy"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "vardelin-setup: " + dir / "busy" + ": このパスは無効です。 " + why + "\n");
    EXPECT_EQ(r.out.find("このパスは無効です。"), std::string::npos) << "said once, on stderr";
    // A file where a folder would be.
    r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "busy/file/inst"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("このパスは無効です。 パスの途中にフォルダーではないファイルがあります。別"
                         "のフォルダーを指定してください。"),
              std::string::npos)
        << r.err;
    // No archive in the current folder.
    r = RunIn(dir, dir.path(), SetupCommand("--yes --dest " + dir / "x"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("ﾃﾞｰﾀﾌｧｲﾙが見つかりません。ｾｯﾄｱｯﾌﾟを開始出来ません。"), std::string::npos);
    EXPECT_EQ(r.out, "");
    // A damaged archive: the message, a failed status, nothing installed.
    setuptest::WriteText(dir / "bad/VARDELIN.cab", "QM27 and nothing else");
    r = RunIn(dir, dir / "bad", SetupCommand("--yes --dest " + dir / "y"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("/VARDELIN.cab: ﾃﾞｰﾀﾌｧｲﾙが壊れています。"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "y/VARDELIN"));
}

// One installer of a user at a time, whatever its environment: a second one started while
// the first waits at its first page ends silently (status 3, nothing installed), though the
// two were given different runtime and temporary folders (one of them gone, as after su -).
TEST_F(SetupCli, OneInstallerAtATimeWhateverTheEnvironment) {
    mkdir((dir / "tmp").c_str(), 0700);
    mkfifo((dir / "hold").c_str(), 0600);
    const std::string gone = dir / "no-such-run";
    const struct {
        std::string first, second; // the environments of the waiting and the second installer
    } cases[] = {
        {"XDG_RUNTIME_DIR='" + dir / "run" + "'",
         "XDG_RUNTIME_DIR='" + gone + "' TMPDIR='" + dir / "tmp" + "'"},
        {"XDG_RUNTIME_DIR='" + gone + "'", "XDG_RUNTIME_DIR='" + dir / "run" + "'"},
        {"-u XDG_RUNTIME_DIR TMPDIR='" + dir / "tmp" + "'", "-u XDG_RUNTIME_DIR TMPDIR=/tmp"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " then " + c.second);
        const std::string firstDest = dir / ("first" + std::to_string(n)),
                          dest = dir / ("z" + std::to_string(n++));
        // The first installer waits on its first page, reading a fifo this test holds open. Its
        // shell empties the page file only after the fifo opens, so the case before's page goes
        // first: read in that gap it ended the wait before this installer held the lock.
        unlink((dir / "out1").c_str());
        const std::string first = "cd '" + dir / "media" + "' && exec env " + c.first + " HOME='" +
                                  dir / "home" + "' " + SetupCommand("--dest " + firstDest) +
                                  " <'" + dir / "hold" + "' >'" + dir / "out1" + "' 2>&1";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", first.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const int hold = open((dir / "hold").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(hold, 0);
        for (int tries = 0; tries < 2000 && ReadText(dir / "out1").empty(); ++tries)
            usleep(10 * 1000);
        ASSERT_NE(ReadText(dir / "out1"), "") << "the first installer showed no page";
        const Result r = RunIn(dir, dir / "media",
                               "env " + c.second + " " + SetupCommand("--yes --dest " + dest));
        close(hold); // the first installer reads the end of its input and is cancelled
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(r.rc, 3) << r.err;
        EXPECT_TRUE(r.out.empty() && r.err.empty()) << "the second installer said something";
        EXPECT_FALSE(Exists(dest)) << "the second installer installed while the first ran";
        EXPECT_FALSE(Exists(firstDest + "/VARDELIN"));
    }
    // Without another installer the same environments install.
    const Result r = RunIn(dir, dir / "media",
                           "env XDG_RUNTIME_DIR='" + gone + "' " +
                               SetupCommand("--yes --dest " + dir / "alone"));
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_TRUE(Exists(dir / "alone/VARDELIN"));
    EXPECT_EQ(r.err.find("vardelin-setup:"), std::string::npos) << r.err;
}

// The lock lies in the user's home ($HOME/.local/state, made when missing). A lock file of
// someone else's there is no installer of this user's; with no place for a lock at all the
// installer says why on standard error and goes on.
TEST_F(SetupCli, TheLockInTheHomeAndNoPlaceForIt) {
    const std::string lock = dir / "home/.local/state/vardelin-setup.lock";
    // A folder in the lock's place.
    std::system(("mkdir -p '" + dir / "home2/.local/state/vardelin-setup.lock" + "'").c_str());
    struct Case {
        std::string home;
        std::string says; // on standard error ("" = nothing at all)
    };
    std::vector<Case> cases = {
        {dir / "home", ""},
        {dir / "home2",
         "vardelin-setup: no lock keeps a second installer out (" + dir / "home2" +
             "/.local/state/vardelin-setup.lock: Is a directory); going on without it\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        const std::string dest = dir / ("z" + std::to_string(n++));
        const Result r = RunIn(dir, dir / "media",
                               "env HOME='" + c.home + "' " + SetupCommand("--yes --dest " + dest));
        EXPECT_EQ(r.rc, 0) << r.out << r.err;
        EXPECT_TRUE(Exists(dest + "/VARDELIN"));
        EXPECT_EQ(r.err.find("vardelin-setup: no lock") != std::string::npos, !c.says.empty())
            << r.err;
        if (!c.says.empty()) {
            EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        }
    }
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Someone else's file in the lock's place, locked, holds no installer of this user's back.
    if (chown(lock.c_str(), 65534, 65534) == 0) {
        const int fd = open(lock.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const Result r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "other"));
        close(fd);
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_TRUE(Exists(dir / "other/VARDELIN"));
    }
}

TEST_F(SetupCli, CommandLines) {
    struct Case {
        std::string command;
        int rc;
        std::string says;
    };
    const Case cases[] = {
        {SetupCommand("--help"), 0, "--dest"},
        {SetupCommand("--bogus"), 2, "--bogus"},
        {SetupCommand("--dest"), 2, "--dest"},
        {std::string(VARDELIN_PACK) + " --help", 0, "OUTPUT"},
        {std::string(VARDELIN_PACK) + " out.cab no-such-file", 1, "no-such-file"},
        {std::string(VARDELIN_PACK) + " --frobnicate out.cab stdin", 2, "--frobnicate"},
        {std::string(VARDELIN_UNINSTALLER) + " --help", 0, "uninstaller"},
        {std::string(VARDELIN_UNINSTALLER) + " --bogus", 2, "--bogus"},
    };
    for (const Case& c : cases) {
        const Result r = RunIn(dir, dir.path(), c.command);
        EXPECT_EQ(r.rc, c.rc) << c.command << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.command << "\n"
                                                                   << r.out << r.err;
        if (c.rc == 0) {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << "help goes to stdout";
        }
    }
    setuptest::WriteText(dir / std::string(40, 'n'), "x");
    const Result r =
        RunIn(dir, dir.path(), std::string(VARDELIN_PACK) + " o.cab " + std::string(40, 'n'));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("longer than 32 bytes"), std::string::npos);
}

// The uninstaller removes only the installation its uninstall record names: copied with
// its library into another folder it refuses, says why and deletes nothing.
TEST_F(SetupCli, UninstallerRefusesAFolderTheRecordDoesNotName) {
    mkdir((dir / "elsewhere").c_str(), 0755);
    const std::string copy = "cp " + std::string(VARDELIN_UNINSTALLER) + " " +
                             VARDELIN_UNINSTALL_LIB + " '" + dir / "elsewhere" + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    setuptest::WriteText(dir / "elsewhere/notes.txt", "mine");
    // No record at all, then a record naming another installation.
    for (bool installed : {false, true}) {
        if (installed) {
            ASSERT_EQ(RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "inst")).rc,
                      0);
        }
        const Result u = RunIn(dir, dir.path(), dir / "elsewhere/uninstaller");
        EXPECT_EQ(u.rc, 1) << u.out << u.err;
        EXPECT_NE(u.err.find("uninstaller: " + dir / "elsewhere is not a VARDELIN installation"),
                  std::string::npos)
            << u.err;
        EXPECT_NE(u.err.find("nothing was removed"), std::string::npos);
        EXPECT_EQ(ReadText(dir / "elsewhere/notes.txt"), "mine");
        EXPECT_TRUE(Exists(dir / "elsewhere/uninstaller"));
        EXPECT_TRUE(Exists(dir / "elsewhere/libUninstall.so"));
    }
    EXPECT_TRUE(Exists(dir / "inst/uninstaller"));
    EXPECT_TRUE(Exists(Record()));
    EXPECT_TRUE(Exists(Desktop() + "/KVN VARDELIN.desktop"));
}

// The installer's refusals: a fifo named like the archive, a destination that names a
// level it would create and then leave, an archive with a bad entry after good ones; none
// blocks, creates or leaves anything.
TEST_F(SetupCli, RefusedInstallationsLeaveNothing) {
    // No archive: the message box, and the archive looked for named on standard error.
    Result r = RunIn(dir, dir.path(), SetupCommand("--yes --dest " + dir / "x"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(
        r.err.rfind("vardelin-setup: " + dir / "VARDELIN.cab" + ": No such file or directory (", 0),
        0u)
        << r.err;
    // A fifo in its place (the test's own timeout catches a block).
    mkdir((dir / "fifo").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir / "fifo/VARDELIN.cab").c_str(), 0644), 0);
    r = RunIn(dir, dir / "fifo", SetupCommand("--yes --dest " + dir / "x"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "x"));
    // ".../new/.." is refused before "new" is created.
    r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "new/.."));
    EXPECT_EQ(r.rc, 1);
    EXPECT_FALSE(Exists(dir / "new"));
    // A bad entry after good ones: no file, no destination folder, no entries, no record.
    std::vector<std::uint8_t> archive;
    std::string error;
    ASSERT_TRUE(setup::BuildArchive({setuptest::Item("VARDELIN", "#!/bin/sh\n"),
                                     setuptest::Item("uninstaller", "x"),
                                     setuptest::Item("late", "abcdef")},
                                    archive, error));
    archive[setup::kHeaderSize + 2 * setup::kEntrySize + setup::kEntryDataSize] = 0x40;
    setuptest::Reseal(archive);
    setuptest::WriteBytes(dir / "bad/VARDELIN.cab", archive);
    r = RunIn(dir, dir / "bad", SetupCommand("--yes --dest " + dir / "fresh/inst"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("ﾃﾞｰﾀﾌｧｲﾙが壊れています。"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(dir / "fresh"));
    EXPECT_FALSE(Exists(Record()));
    EXPECT_FALSE(Exists(Desktop()));
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a folder holds: each name with its file (inode), mode, size and time (a folder's own
// listing): the very files, not copies of them.
std::string Snapshot(const std::string& folder) {
    std::string all;
    for (const std::string& name : Names(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        lstat(path.c_str(), &st);
        all += name + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_mode) + " " +
               std::to_string(st.st_size) + " " + std::to_string(st.st_mtime) +
               (S_ISDIR(st.st_mode) ? " [" + Snapshot(path) + "]" : "") + "\n";
    }
    return all;
}

} // namespace

// A new version installed over an earlier one fails partway, when a later file's name is
// taken by a folder of the user's: every file already replaced comes back, so the earlier
// installation stays whole (files, record, desktop and menu entries) and usable. Once the
// folder is gone, the new version installs and uninstalls cleanly.
TEST_F(SetupCli, AFailedInstallationOverAnEarlierOneLeavesItWhole) {
    ASSERT_EQ(RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "inst")).rc, 0);
    // The new version: the program changed (twice listed, as a careless packer might), a
    // file that follows it and one the user's folder is named like, then the rest.
    std::vector<setup::TPackItem> items = {
        setuptest::Item("VARDELIN", "#!/bin/sh\necho first\n"),
        setuptest::Item("readme.txt", "new readme"),
        setuptest::Item("VARDELIN", "#!/bin/sh\necho NEW\n"),
        setuptest::Item("later", "new file"),
        setuptest::Item("uninstaller", ReadText(VARDELIN_UNINSTALLER)),
        setuptest::Item("libUninstall.so", ReadText(VARDELIN_UNINSTALL_LIB)),
    };
    std::vector<std::uint8_t> archive;
    std::string error;
    ASSERT_TRUE(setup::BuildArchive(items, archive, error)) << error;
    mkdir((dir / "v2").c_str(), 0755);
    setuptest::WriteBytes(dir / "v2/VARDELIN.cab", archive);

    const std::string earlier = Snapshot(dir / "inst");
    const std::string record = ReadText(Record());
    const std::string entries = Snapshot(Desktop()) + Snapshot(Menu());
    // A folder in the way, empty or not; and a second run after the failure.
    mkdir((dir / "inst/later").c_str(), 0755);
    for (bool withFile : {true, false, false}) {
        if (withFile)
            setuptest::WriteText(dir / "inst/later/mine.txt", "mine");
        else
            unlink((dir / "inst/later/mine.txt").c_str());
        const std::string before = Snapshot(dir / "inst");
        const Result r = RunIn(dir, dir / "v2", SetupCommand("--yes --dest " + dir / "inst"));
        EXPECT_EQ(r.rc, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(setup::kMsgArchiveNotFound), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(dir / "inst"), before); // nothing replaced, nothing left over
        EXPECT_EQ(ReadText(Record()), record);
        EXPECT_EQ(Snapshot(Desktop()) + Snapshot(Menu()), entries);
        const Result run = RunIn(dir, dir.path(), dir / "inst/VARDELIN");
        EXPECT_EQ(run.out, "VARDELIN\n");
    }
    rmdir((dir / "inst/later").c_str());
    EXPECT_EQ(Snapshot(dir / "inst"), earlier);

    // Without the folder in the way the new version goes in whole, and out again.
    Result r = RunIn(dir, dir / "v2", SetupCommand("--yes --dest " + dir / "inst"));
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_EQ(RunIn(dir, dir.path(), dir / "inst/VARDELIN").out, "NEW\n");
    EXPECT_EQ(ReadText(dir / "inst/later"), "new file");
    EXPECT_EQ(Names(dir / "inst"), (std::vector<std::string>{"VARDELIN", "later", "libUninstall.so",
                                                             "readme.txt", "uninstaller"}));
    EXPECT_NE(ReadText(Record()).find("InstalledFile=" + dir / "inst/later\n"), std::string::npos);
    r = RunIn(dir, dir.path(), dir / "inst/uninstaller");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_FALSE(Exists(dir / "inst"));
    EXPECT_FALSE(Exists(Record()));
    EXPECT_FALSE(Exists(Desktop() + "/KVN VARDELIN.desktop"));
}

// Installed through a link to its folder, then uninstalled: the folder, the desktop and
// menu entries and the record all go; the record's icon names a file that exists.
TEST_F(SetupCli, InstallThroughALinkThenUninstall) {
    mkdir((dir / "real").c_str(), 0755);
    ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "linked").c_str()), 0);
    const Result r = RunIn(dir, dir / "media", SetupCommand("--yes --dest " + dir / "linked/inst"));
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    const std::string record = ReadText(Record());
    EXPECT_NE(record.find("UninstallString=" + dir / "real/inst/uninstaller\n"), std::string::npos)
        << record;
    const std::size_t icon = record.find("DisplayIcon=");
    ASSERT_NE(icon, std::string::npos);
    EXPECT_TRUE(Exists(record.substr(icon + 12, record.find('\n', icon) - icon - 12)));
    const Result u = RunIn(dir, dir.path(), dir / "linked/inst/uninstaller");
    EXPECT_EQ(u.rc, 0) << u.err;
    EXPECT_FALSE(Exists(dir / "real/inst"));
    EXPECT_TRUE(Exists(dir / "linked"));
    EXPECT_FALSE(Exists(Record()));
    EXPECT_FALSE(Exists(Desktop() + "/KVN VARDELIN.desktop"));
    EXPECT_FALSE(Exists(Menu()));
}

// The wizard started from another folder finds the archive beside itself.
TEST_F(SetupCli, FindsTheArchiveBesideItself) {
    mkdir((dir / "kit").c_str(), 0755);
    const std::string copy = "cp " + std::string(VARDELIN_SETUP) + " '" +
                             dir / "media/VARDELIN.cab" + "' '" + dir / "kit" + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const Result r = RunIn(dir, dir / "home", dir / "kit/vardelin-setup --yes --dest " + dir / "k");
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_TRUE(Exists(dir / "k/uninstaller"));
}

TEST_F(SetupCli, TheArchiveOfTheBuildInstallsTheProgramWithADesktopEntryThatStartsIt) {
    // The files the vardelin-cab target packs, from the build's programs folder.
    std::string files;
    for (const char* f : {"vardelin", "libplatform.so", "libKTApi.so", "libKTCommon.so",
                          "libUsbTether.so", "uninstaller", "libUninstall.so"})
        files += std::string(" '") + VARDELIN_BIN_DIR + "/" + f + "'";
    mkdir((dir / "media2").c_str(), 0755);
    Result r = RunIn(dir, dir.path(), std::string(VARDELIN_PACK) + " media2/VARDELIN.cab" + files);
    ASSERT_EQ(r.rc, 0) << r.err;
    r = RunIn(dir, dir / "media2", SetupCommand("--yes --dest " + dir / "app"));
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    const std::string entry = ReadText(Desktop() + "/KVN VARDELIN.desktop");
    const std::string exec = "Exec=\"" + dir / "app/vardelin" + "\"\n";
    ASSERT_NE(entry.find(exec), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=" + dir / "app\n"), std::string::npos) << entry;
    // The entry's program starts from its folder with the libraries beside it.
    r = RunIn(dir, dir / "app", "'" + dir / "app/vardelin" + "' --version");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out.rfind("vardelin ", 0), 0u) << r.out;
}
