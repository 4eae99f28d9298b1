// The program as a user starts it (headless, a configuration folder of its own,
// no unit) over a settings file that fails its checks: one changed byte, a file
// cut short, another version, bytes appended. Each file is set aside whole under
// a name beside it that says so (an older one set aside stays), one line on
// standard error names the file and says why, and the close that SIGTERM asks
// for writes a new file as before.
#include "SettingsBytes.h"
#include "desktop/Settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class DamagedSettingsRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-settings-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "sock"); // no unit is served there
        fs::create_directories(Folder());
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure())
            fs::remove_all(m_dir, ignored);
        else
            std::fprintf(stderr, "the failed case's folder is kept: %s\n", m_dir.c_str());
    }
    fs::path Folder() const { return m_dir / "config" / "vardelin"; }
    fs::path File() const { return Folder() / "VARDELIN.dat"; }

    /// Starts the program, waits (20 s at most) until `started` holds, ends it with SIGTERM and
    /// waits for its end; its standard error goes to `err`.
    void RunUntilSigterm(const std::function<bool()>& started, int& status, std::string& err) {
        setenv("VARDELIN_BACKEND", "headless", 1);
        setenv("VARDELIN_UNIT_DIR", (m_dir / "sock").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        const std::string program = VARDELIN_BIN_DIR "/vardelin";
        const std::string errPath = (m_dir / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The program keeps a signal ignored that it started with ignored: not here.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const char* argv[] = {program.c_str(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("VARDELIN_BACKEND");
        ASSERT_EQ(spawned, 0);
        for (int tries = 0; tries < 2000 && !started(); ++tries)
            usleep(10 * 1000);
        kill(pid, SIGTERM);
        pid_t ended = 0;
        for (int tries = 0; tries < 3000 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++tries)
            usleep(10 * 1000);
        if (ended != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the program did not end after SIGTERM";
        }
        std::ifstream in(errPath);
        err.assign(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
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
        {"bytes appended", [](auto& b) { b.insert(b.end(), {'x', 'y', 'z'}); },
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
