// Command-line conventions shared by every VARDELIN program (the options themselves are
// declared through cli/Options.h):
// --help prints what the program is for and its options to standard output
// and exits 0; --version prints the program's version; both "--opt value" and
// "--opt=value" work; every usage error (unknown option, missing value, value
// out of range, a missing required option) is one line on standard error that
// names the option (and, for a bad value, the value and what is allowed),
// then exit status 2. Problems with files (cannot read, cannot write) are
// reported by the program with the system's error text, exit status 1.
#pragma once

#include "cli/Options.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tools::cli {

/// Exit status of a usage error.
inline constexpr int kUsageError = 2;

/// The version every program prints for --version.
inline const char* Version() {
#ifdef VARDELIN_VERSION
    return VARDELIN_VERSION;
#else
    return "unknown";
#endif
}

/// Adds --version (the program's name and version) to a program's options.
void AddVersion(CApp& app);

/// "1 frame", "35 frames": a count and its noun, singular or plural, for a program's report.
inline std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// Prints "PROGRAM: message" and a pointer to --help on standard error; kUsageError.
int UsageError(const CApp& app, const std::string& message);

/// Parses the command line into `app`: -1 when the program goes on; otherwise the status to
/// exit with: 0 after --help or --version (printed to standard output), kUsageError after a
/// usage error (reported by UsageError).
int Parse(CApp& app, int argc, char** argv);

} // namespace tools::cli
