// The command-line conventions of cli/Cli.h that use CLI11's parser, compiled once here:
// CLI11 is header-only, and each program's main compiled the parsing machinery again.
#include "cli/Cli.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tools::cli {

void AddVersion(CLI::App& app) {
    app.set_version_flag("--version", app.get_name() + " " + Version(),
                         "Print the program's version and exit");
}

int UsageError(const CLI::App& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", app.get_name().c_str(),
                 message.c_str(), app.get_name().c_str());
    return kUsageError;
}

int Parse(CLI::App& app, int argc, char** argv) {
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

CLI::Validator PositiveUpTo(double max) {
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
