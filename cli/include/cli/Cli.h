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
inline void AddVersion(CLI::App& app) {
    app.set_version_flag("--version", app.get_name() + " " + Version(),
                         "Print the program's version and exit");
}

/// "1 frame", "35 frames": a count and its noun, singular or plural, for a program's report.
inline std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// Prints "PROGRAM: message" and a pointer to --help on standard error; kUsageError.
inline int UsageError(const CLI::App& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", app.get_name().c_str(),
                 message.c_str(), app.get_name().c_str());
    return kUsageError;
}

/// Parses the command line into `app`: -1 when the program goes on; otherwise the status to
/// exit with: 0 after --help or --version (printed to standard output), kUsageError after a
/// usage error (reported by UsageError).
inline int Parse(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e); // help to standard output, status 0
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        // Requirements are checked before leftover arguments, so an unknown option would hide
        // behind "X is required"; the unknown option is the user's first mistake.
        if (const std::vector<std::string> extras = app.remaining(true); !extras.empty())
            return UsageError(app, CLI::ExtrasError(extras).what());
        if (app.get_require_subcommand_min() > 0 && app.get_subcommands().empty()) {
            std::string names;
            const CLI::App& self = app;
            for (const CLI::App* sub : self.get_subcommands({}))
                names += (names.empty() ? "" : ", ") + sub->get_name();
            return UsageError(app, "a subcommand is required, one of: " + names);
        }
        return UsageError(app, e.what());
    } catch (const CLI::ParseError& e) {
        return UsageError(app, e.what());
    }
    return -1;
}

/// A check that a number is more than 0 and at most `max`; its message names the value and
/// the allowed range (CLI::Range serves whole numbers: "Value 10000 not in range 0 to 9999").
inline CLI::Validator PositiveUpTo(double max) {
    char top[32];
    std::snprintf(top, sizeof top, "%g", max);
    const std::string range = std::string("more than 0 and at most ") + top;
    return CLI::Validator(
        [max, range](std::string& value) -> std::string {
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            if (value.empty() || end == nullptr || *end != 0 || !(number > 0 && number <= max))
                return "Value " + value + " not in range: " + range;
            return {};
        },
        std::string("NUMBER in (0 - ") + top + "]");
}

} // namespace tools::cli
