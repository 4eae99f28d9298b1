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

} // namespace testsupport
