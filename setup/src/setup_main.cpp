// vardelin-setup: installs VARDELIN from the archive "VARDELIN.cab" in the
// current folder (or, when there is none, the one beside the program), with
// the wizard's pages on the terminal.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "setup/Wizard.h"
#include "cli/Cli.h"

#ifndef VARDELIN_PUBLISHER
#define VARDELIN_PUBLISHER "KVN"
#endif

namespace {

enum class Lock { Held, Busy, None };

// One installer at a time: a lock on a file of this user's in the runtime folder, else in
// the temporary folder ($TMPDIR or /tmp; a runtime folder left over from another user, as
// after su, is no place for it). Only a lock another installer holds ends the program;
// with no place for a lock at all the installer goes on and says why on standard error.
Lock TakeInstanceLock(std::ostream& err) {
    std::vector<std::string> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        folders.push_back(runtime);
    const char* temp = std::getenv("TMPDIR");
    folders.push_back(temp && temp[0] == '/' ? temp : "/tmp");
    const std::string file = "/vardelin-setup-" + std::to_string(getuid()) + ".lock";
    std::string why;
    for (const std::string& folder : folders) {
        const std::string path = folder + file;
        // O_NONBLOCK: a fifo in the lock's place must not hold the installer.
        const int fd =
            open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st {};
        int error = errno;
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
        why += (why.empty() ? "" : "; ") + path + ": " + std::strerror(error);
    }
    err << "vardelin-setup: no lock keeps a second installer out (" << why
        << "); going on without it\n";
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
