// vardelin-setup: installs VARDELIN from the archive "VARDELIN.cab" in the
// current folder (or, when there is none, the one beside the program), with
// the wizard's pages on the terminal.
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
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

// One installer at a time: a lock on a file in the user's runtime folder.
bool TakeInstanceLock() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir = runtime && runtime[0] == '/' ? runtime : "/tmp";
    const std::string path = dir + "/vardelin-setup-" + std::to_string(getuid()) + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    return flock(fd, LOCK_EX | LOCK_NB) == 0; // held until the process ends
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
    if (!TakeInstanceLock())
        return setup::kExitCancelled; // another installer runs: end silently
    options.publisher = VARDELIN_PUBLISHER;
    options.paths = setup::UserInstallPaths();
    options.archive = FindArchive();
    return setup::RunWizard(options, std::cin, std::cout, std::cerr);
}
