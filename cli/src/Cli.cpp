// The command-line conventions of cli/Cli.h that use CLI11's parser, compiled once here:
// CLI11 is header-only, and each program's main compiled the parsing machinery again.
#include "cli/Cli.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tools::cli {

namespace {

/// The arguments the parser left over, as the user wrote them: unknown options first (the
/// user's first mistake), then stray values, each group in command-line order. The parser
/// keeps them in an order of its own (values taken from the end of the line come first).
std::vector<std::string> Leftovers(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> left = app.remaining(true);
    std::vector<std::string> options, values;
    for (int i = 1; i < argc && !left.empty(); ++i) {
        std::string arg = argv[i];
        auto found = std::find(left.begin(), left.end(), arg);
        if (found == left.end())
            continue;
        left.erase(found);
        (arg.size() > 1 && arg[0] == '-' ? options : values).push_back(std::move(arg));
    }
    options.insert(options.end(), values.begin(), values.end());
    options.insert(options.end(), left.begin(), left.end()); // none the line holds as given
    return options;
}

/// The parser's message for left-over arguments, with them in the order of Leftovers (the
/// parser's own message lists them backwards).
std::string ExtrasMessage(const std::vector<std::string>& extras) {
    std::string text = extras.size() > 1 ? "The following arguments were not expected:"
                                         : "The following argument was not expected:";
    for (const std::string& arg : extras)
        text += " " + arg;
    return text;
}

} // namespace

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
        if (const std::vector<std::string> extras = Leftovers(app, argc, argv); !extras.empty())
            return UsageError(app, ExtrasMessage(extras));
        if (app.get_require_subcommand_min() > 0 && app.get_subcommands().empty()) {
            std::string names;
            const CLI::App& self = app;
            for (const CLI::App* sub : self.get_subcommands({}))
                names += (names.empty() ? "" : ", ") + sub->get_name();
            return UsageError(app, "a subcommand is required, one of: " + names);
        }
        return UsageError(app, e.what());
    } catch (const CLI::ExtrasError&) {
        return UsageError(app, ExtrasMessage(Leftovers(app, argc, argv)));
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
