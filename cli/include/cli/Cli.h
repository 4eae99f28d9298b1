// Command-line conventions shared by every VARDELIN program, on top of CLI11:
// --help prints what the program is for and its options to standard output
// and exits 0; --version prints the program's version; both "--opt value" and
// "--opt=value" work; every usage error (unknown option, missing value, value
// out of range, a missing required option) is one line on standard error that
// names the option (and, for a bad value, the value and what is allowed),
// then exit status 2. Problems with files (cannot read, cannot write) are
// reported by the program with the system's error text, exit status 1.
#pragma once

#include <CLI/CLI.hpp>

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
void AddVersion(CLI::App& app);

/// "1 frame", "35 frames": a count and its noun, singular or plural, for a program's report.
inline std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// Prints "PROGRAM: message" and a pointer to --help on standard error; kUsageError.
int UsageError(const CLI::App& app, const std::string& message);

/// Parses the command line into `app`: -1 when the program goes on; otherwise the status to
/// exit with: 0 after --help or --version (printed to standard output), kUsageError after a
/// usage error (reported by UsageError).
int Parse(CLI::App& app, int argc, char** argv);

/// A check that a number is more than 0 and at most `max`; its message names the value and
/// the allowed range (CLI::Range serves whole numbers: "Value 10000 not in range 0 to 9999").
CLI::Validator PositiveUpTo(double max);

} // namespace tools::cli
