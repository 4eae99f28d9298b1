// The program as a user starts it (headless, a configuration folder of its own,
// no unit) over a settings file that fails its checks: one changed byte, a file
// cut short, another version, bytes appended. Each file is set aside whole under
// a name beside it that says so (an older one set aside stays), one line on
// standard error names the file and says why, and the close that SIGTERM asks
// for writes a new file as before. A settings file kept as a symbolic link (a user's
// dotfiles) is read and written through the link, which stays.
#include "AutoTestRun.h"
#include "SettingsBytes.h"
#include "desktop/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

/// Whether the program has taken SIGTERM in hand (blocked, for its loop to handle).
bool CatchesSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    return false;
}

class DamagedSettingsRun : public autotest::AutoTestRun {
protected:
    void SetUp() override {
        AutoTestRun::SetUp(); // a temporary folder with an empty "sock": no unit is served
        fs::create_directories(Folder());
    }
    fs::path Folder() const { return m_dir / "config" / "vardelin"; }
    fs::path File() const { return Folder() / "VARDELIN.dat"; }

    /// Starts the program, waits (20 s at most) until `started` holds, ends it with SIGTERM and
    /// waits for its end; its standard error goes to `err`.
    void RunUntilSigterm(const std::function<bool()>& started, int& status, std::string& err) {
        setenv("VARDELIN_BACKEND", "headless", 1);
        setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        const std::string errPath = (m_dir / "err.txt").string();
        const pid_t pid =
            testsupport::SpawnWithDefaultSignals(VARDELIN_BIN_DIR "/vardelin", {}, errPath);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("VARDELIN_BACKEND");
        ASSERT_GT(pid, 0);
        for (int tries = 0; tries < 2000 && !(started() && CatchesSigterm(pid)); ++tries)
            usleep(10 * 1000);
        const bool ended = testsupport::EndBySignal(pid, SIGTERM, 30, status);
        std::ifstream in(errPath);
        err.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_TRUE(ended) << "the program did not end after SIGTERM";
    }
};

std::vector<BYTE> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, const std::vector<BYTE>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(DamagedSettingsRun, AFileThatFailsItsChecksIsSetAsideAndTheCloseWritesANewOne) {
    // What the user had: colours, a history, a site of their own.
    desk::TSettingsData users;
    users.colours[0] = 0x00203040u;
    users.mainHistory = {u"kept word", u"語"};
    users.sites.Add(u"Mine", u"https://mine.example/?q=", u"", 2);
    const std::vector<BYTE> good = desk::EncodeSettings(users);
    struct TCase {
        const char* what;
        std::function<void(std::vector<BYTE>&)> edit;
        const char* why;
    };
    const TCase cases[] = {
        {"one changed byte", [](auto& b) { b[60] ^= 0x10; },
         "its check sum does not match its bytes"},
        {"cut short", [](auto& b) { b.resize(b.size() - 10); }, "(cut short or lengthened)"},
        {"another version",
         [](auto& b) {
             b[11] = '0';
             settingsbytes::Reseal(b);
         },
         "it is not of version V1.1"},
        {"bytes appended",
         [](auto& b) {
             b.insert(b.end(), {'x', 'y', 'z'});
         },
         "(cut short or lengthened)"},
    };
    std::vector<std::vector<BYTE>> setAside;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> damaged = good;
        c.edit(damaged);
        WriteBytes(File(), damaged);
        // Earlier cases' files keep their names: this one takes the next free one.
        const fs::path aside = File().string() + ".damaged" +
                               (setAside.empty() ? "" : "-" + std::to_string(setAside.size() + 1));
        int status = -1;
        std::string err;
        RunUntilSigterm([&] { return fs::exists(aside); }, status, err);
        ASSERT_TRUE(WIFEXITED(status)) << err;
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        EXPECT_EQ(ReadBytes(aside), damaged) << "the user's file is set aside whole, as " << aside;
        setAside.push_back(damaged);
        // One line names the file, where it went, and why.
        EXPECT_EQ(Count(err, "set aside"), 1) << err;
        EXPECT_NE(err.find("vardelin: the settings file " + File().string() + " was set aside as " +
                           aside.string() + ": "),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        // The close wrote a new file of the defaults, as before.
        desk::TSettingsData written;
        EXPECT_TRUE(desk::ReadSettingsFile(File().string(), 100, written)) << err;
        EXPECT_TRUE(written.mainHistory.empty());
    }
    for (std::size_t i = 0; i < setAside.size(); ++i) {
        const fs::path aside =
            File().string() + ".damaged" + (i == 0 ? "" : "-" + std::to_string(i + 1));
        EXPECT_EQ(ReadBytes(aside), setAside[i]) << aside << " stays as it was set aside";
    }
}

TEST_F(DamagedSettingsRun, ASettingsFileKeptAsALinkIsWrittenThroughIt) {
    // What the user keeps in their dotfiles: a history, and a font size out of range that the
    // program clamps, so the close's file differs from it.
    desk::TSettingsData users;
    users.fontSize = 9;
    users.mainHistory = {u"kept word"};
    const std::vector<BYTE> kept = desk::EncodeSettings(users);
    const fs::path dotfiles = m_dir / "dotfiles", target = dotfiles / "VARDELIN.dat";
    struct TCase {
        const char* what;
        std::function<void()> lay; // lays the link (and what it points at)
        fs::path written;          // the file the close writes through the link ("": none)
        std::vector<std::u16string> history; // the history it holds
        std::string says;                    // on standard error ("": nothing about the file)
    };
    const TCase cases[] = {
        {"a link to the file, through a second link",
         [&] {
             fs::create_directories(dotfiles);
             WriteBytes(target, kept);
             fs::create_symlink("VARDELIN.dat", dotfiles / "second");
             fs::create_symlink("../../dotfiles/second", File());
         },
         target,
         {u"kept word"},
         ""},
        {"a dangling link into a folder",
         [&] {
             fs::create_directories(dotfiles);
             fs::create_symlink(target, File());
         },
         target,
         {},
         ""},
        {"a damaged file behind the link",
         [&] {
             fs::create_directories(dotfiles);
             std::vector<BYTE> damaged = kept;
             damaged[60] ^= 0x10;
             WriteBytes(target, damaged);
             fs::create_symlink(target, File());
         },
         target,
         {},
         "was set aside as " + target.string() + ".damaged: its check sum"},
        {"a dangling link into a missing folder",
         [&] { fs::create_symlink(m_dir / "gone" / "VARDELIN.dat", File()); },
         {},
         {},
         ": No such file or directory"},
        {"a link that loops",
         [&] {
             fs::create_symlink("loop", File());
             fs::create_symlink("VARDELIN.dat", Folder() / "loop");
         },
         {},
         {},
         ": Too many levels of symbolic links"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dotfiles);
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        c.lay();
        const fs::path link = fs::read_symlink(File());
        int status = -1;
        std::string err;
        RunUntilSigterm([] { return true; }, status, err);
        ASSERT_TRUE(WIFEXITED(status)) << err;
        // The link stays as the user made it.
        if (!fs::is_symlink(File())) {
            ADD_FAILURE() << "the link was replaced; " << err;
            continue;
        }
        EXPECT_EQ(fs::read_symlink(File()), link);
        if (!c.written.empty()) {
            desk::TSettingsData written;
            ASSERT_TRUE(desk::ReadSettingsFile(c.written.string(), 100, written)) << err;
            if (!c.history.empty()) {
                EXPECT_EQ(written.fontSize, 4) << "the close's file, not the user's";
            }
            EXPECT_EQ(written.mainHistory, c.history);
            EXPECT_EQ(fs::status(c.written).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
        if (!c.says.empty()) {
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find(File().string()), std::string::npos) << err;
        }
        // No temporary file is left beside the link or its target.
        for (const fs::path& folder : {Folder(), dotfiles}) {
            if (!fs::exists(folder))
                continue;
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name.find("VARDELIN.dat.") == std::string::npos ||
                            e.path().extension() == ".damaged")
                    << e.path();
            }
        }
    }
}
