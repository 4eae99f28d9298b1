// vardelin-setup: installs VARDELIN from the archive "VARDELIN.cab" in the
// current folder (or, when there is none, the one beside the program), with
// the wizard's pages on the terminal.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "setup/Wizard.h"
#include "cli/Cli.h"

#ifndef VARDELIN_PUBLISHER
#define VARDELIN_PUBLISHER "KVN"
#endif

namespace {

enum class Lock { Held, Busy, None };

// The user's home: $HOME when it is an absolute path, else the password entry's.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? pw->pw_dir : "";
}

// One installer of a user at a time: a lock on "~/.local/state/vardelin-setup.lock", a
// place every installer of the user finds whatever its environment (runtime and temporary
// folders differ between a desktop terminal and an su - shell, so a lock there let two
// installers run at once). Only a lock another installer holds ends the program; with no
// place for the lock the installer goes on and says why on standard error.
Lock TakeInstanceLock(std::ostream& err) {
    const std::string home = HomeFolder();
    std::string path = home + "/.local/state/vardelin-setup.lock";
    int error = ENOENT;
    if (!home.empty()) {
        // The folders leading to it, made for the user alone where missing.
        for (const char* level : {"/.local", "/.local/state"})
            mkdir((home + level).c_str(), 0700);
        // O_NONBLOCK: a fifo in the lock's place must not hold the installer.
        const int fd =
            open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st {};
        error = errno;
        if (fd >= 0 && fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != getuid()))
            error = !S_ISREG(st.st_mode) ? EINVAL : EPERM; // not a lock file of this user's
        else if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Lock::Held; // held until the process ends
        else if (fd >= 0)
            error = errno;
        if (fd >= 0)
            close(fd);
        if (error == EWOULDBLOCK)
            return Lock::Busy;
    } else {
        path = "~/.local/state/vardelin-setup.lock";
    }
    err << "vardelin-setup: no lock keeps a second installer out (" << path << ": "
        << std::strerror(error) << "); going on without it\n";
    return Lock::None;
}

// The archive: "VARDELIN.cab" in the current folder, else the one beside this program,
// so the wizard can be started from any folder; the current folder's name when neither
// exists (the wizard then says which archive it looked for).
std::string FindArchive() {
    struct stat st {};
    char* cwd = getcwd(nullptr, 0);
    const std::string here = std::string(cwd ? cwd : ".") + "/" + setup::kArchiveName;
    std::free(cwd);
    if (lstat(here.c_str(), &st) == 0)
        return here;
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, static_cast<std::size_t>(n));
        beside.erase(beside.rfind('/') + 1);
        beside += setup::kArchiveName;
        if (lstat(beside.c_str(), &st) == 0)
            return beside;
    }
    return here;
}

} // namespace

int main(int argc, char** argv) {
    setup::TWizardOptions options;
    tools::cli::CApp app{
        "vardelin-setup: installs VARDELIN (HV-R20514) from \"VARDELIN.cab\" in the "
        "current folder,\nor else the one beside this program.\n"
        "Exit status: 0 installed, 1 failed, 2 bad command line, 3 cancelled or another\n"
        "installer running.",
        "vardelin-setup"};
    app.Option("--dest", options.destination,
               "Destination folder (an absolute path; default: $XDG_DATA_HOME/VARDELIN/HV-R20514)");
    app.Flag("--yes,-y", options.unattended,
             "Answer every page with yes (unattended installation)");
    tools::cli::AddVersion(app);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status == tools::cli::kUsageError ? setup::kExitUsage : status;
    if (TakeInstanceLock(std::cerr) == Lock::Busy)
        return setup::kExitCancelled; // another installer runs: end silently
    options.publisher = VARDELIN_PUBLISHER;
    options.paths = setup::UserInstallPaths();
    options.archive = FindArchive();
    return setup::RunWizard(options, std::cin, std::cout, std::cerr);
}
