// Test support: runs one of the project's programs the way a user would (no
// shell; the arguments reach it as given) and captures its exit status,
// standard output and standard error.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct TRun {
    int status = -1; // exit status; -1 when the program could not start or was killed
    bool timedOut = false;
    std::string out, err;
};

/// The content of an open file from its start (read whole at once: a program's output may
/// be hundreds of megabytes).
inline std::string ReadFd(int fd) {
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (ssize_t n; got < text.size() &&
                    (n = pread(fd, &text[got], text.size() - got, static_cast<off_t>(got))) > 0;)
        got += static_cast<std::size_t>(n);
    text.resize(got);
    // Anything written after the size was taken.
    char buffer[4096];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(got))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    return text;
}

/// Runs `program` with `args`; standard input is /dev/null. With `timeoutSeconds` set, a
/// program still running then is killed (status -1, `timedOut` set).
inline TRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       int timeoutSeconds = 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char outName[] = "/tmp/vardelin-run-XXXXXX";
    char errName[] = "/tmp/vardelin-run-XXXXXX";
    const int outFd = mkstemp(outName), errFd = mkstemp(errName);
    TRun run;
    if (outFd >= 0 && errFd >= 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            const int flags = timeoutSeconds > 0 ? WNOHANG : 0;
            for (long waited = 0;;) {
                const pid_t done = waitpid(pid, &status, flags);
                if (done == pid || (done < 0 && errno != EINTR))
                    break;
                if (done == 0) {
                    if (waited >= timeoutSeconds * 1000L) {
                        run.timedOut = true;
                        kill(pid, SIGKILL);
                        waitpid(pid, &status, 0);
                        break;
                    }
                    usleep(10 * 1000);
                    waited += 10;
                }
            }
            run.status = !run.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadFd(outFd);
        run.err = ReadFd(errFd);
    }
    for (int fd : {outFd, errFd})
        if (fd >= 0)
            close(fd);
    unlink(outName);
    unlink(errName);
    return run;
}

/// Starts `program` with `args` and leaves it running: standard input and output are
/// /dev/null, standard error goes to the file `errPath`. The ending signals start at their
/// default actions, since a program keeps ignoring a signal it started with ignored (a test run
/// in the background of a shell ignores SIGINT). -1 when it could not start.
inline pid_t SpawnWithDefaultSignals(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& errPath) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, signo);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

/// Sends `signo` to a program started above and waits up to `seconds` for its end, with its
/// wait status in `status`. False when it outlasts them: it is then killed.
inline bool EndBySignal(pid_t pid, int signo, int seconds, int& status) {
    kill(pid, signo);
    for (long waited = 0; waited < seconds * 1000L; waited += 10) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            return false;
        usleep(10 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

} // namespace testsupport
