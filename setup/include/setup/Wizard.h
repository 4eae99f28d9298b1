// The installer's wizard on the terminal: welcome, software-use agreement,
// notice on the rights in the dictionary data, destination folder, and the
// copy page that runs the installation; then the completion box and the
// uninstall record.
#pragma once

#include <iosfwd>
#include <string>

#include "setup/Install.h"

namespace setup {

/// Exit statuses of the installer.
enum : int {
    kExitInstalled = 0,
    kExitFailed = 1,   ///< a check, the extraction or the destination failed
    kExitUsage = 2,    ///< bad command line
    kExitCancelled = 3 ///< cancelled, or another installer is running
};

struct TWizardOptions {
    std::string archive = kArchiveName; ///< the program passes the one it found
    std::string destination;            ///< --dest; empty: the default
    bool unattended = false;            ///< --yes: every page answered yes
    std::string publisher;
    TInstallPaths paths;
};

/// Runs the wizard with the given terminal streams; returns an exit status.
int RunWizard(const TWizardOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err);

// Page texts (fixed in the program).
extern const char* const kAgreementText;
extern const char* const kNoticeText;

} // namespace setup
