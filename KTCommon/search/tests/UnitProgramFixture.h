// Fixture of the search module's end-to-end suites: the block-cache suites'
// emulator fixture (temporary image and socket folders, the engine root
// without its keep-alive thread), with the unit run as its program
// (vardelin-unit) instead of in this process.
#pragma once

#include "KTFileCacheEmulatorFixture.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/// Reaches the engine root's file count, which only its load sets.
struct CKTProjectTestAccess {
    static WORD& FileTotal(CKTProject* p) { return p->m_wFileTotal; }
};

/// The block-cache suites' emulator fixture (temporary image and socket folders, the engine
/// root without its keep-alive thread), with the unit run as its program instead.
class DataFileUnit : public FileCacheUnitTest {
protected:
    void TearDown() override {
        StopUnit();
        CKTProjectTestAccess::FileTotal(project) = 0;
        FileCacheUnitTest::TearDown();
    }

    /// Stops the unit program when one runs.
    void StopUnit() {
        if (m_pid > 0) {
            project->DisconnectUSB(); // before the unit goes away
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    /// Starts vardelin-unit on the image (waiting delayMs before each answer when above 0,
    /// with the further options given, its standard error into errFile when one is named) and
    /// waits for its ready line.
    void StartUnit(int delayMs = 0, const std::vector<std::string>& options = {},
                   const std::string& errFile = "") {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (!errFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The engine root here sends no keep-alive, so the session must not lapse while a
        // test computes what it compares with (seconds on a loaded machine).
        std::vector<std::string> args = {VARDELIN_UNIT_PROGRAM, "--root",
                                         (m_temp / "image").string(), "--socket-dir",
                                         (m_temp / "sock").string(), "--session-lapse-ms", "0"};
        if (delayMs > 0) {
            args.push_back("--delay-ms");
            args.push_back(std::to_string(delayMs));
        }
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(
            posix_spawn(&m_pid, VARDELIN_UNIT_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        char ch;
        while (read(out[0], &ch, 1) == 1 && ch != '\n')
            line.push_back(ch);
        close(out[0]);
        ASSERT_EQ(line.rfind("vardelin-unit: serving", 0), 0u) << line;
    }

    pid_t m_pid = -1;
};
