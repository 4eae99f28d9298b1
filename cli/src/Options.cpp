// The command-line layer of cli/Options.h and the conventions of cli/Cli.h, on CLI11's parser.
// CLI11 is header only: this is the one source that includes it, so that its parser is
// compiled once rather than again in every program's main.
#include "cli/Cli.h"
#include "cli/Options.h"

#include <CLI/CLI.hpp>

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

void AddVersion(CApp& program) {
    CLI::App& app = program.Parser();
    app.set_version_flag("--version", app.get_name() + " " + Version(),
                         "Print the program's version and exit");
}

int UsageError(const CApp& app, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", app.Name().c_str(),
                 message.c_str(), app.Name().c_str());
    return kUsageError;
}

int Parse(CApp& program, int argc, char** argv) {
    CLI::App& app = program.Parser();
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
            return UsageError(program, ExtrasMessage(extras));
        if (app.get_require_subcommand_min() > 0 && app.get_subcommands().empty()) {
            std::string names;
            const CLI::App& self = app;
            for (const CLI::App* sub : self.get_subcommands({}))
                names += (names.empty() ? "" : ", ") + sub->get_name();
            return UsageError(program, "a subcommand is required, one of: " + names);
        }
        return UsageError(program, e.what());
    } catch (const CLI::ExtrasError&) {
        return UsageError(program, ExtrasMessage(Leftovers(app, argc, argv)));
    } catch (const CLI::ParseError& e) {
        return UsageError(program, e.what());
    }
    return -1;
}

COption& COption::PositiveUpTo(double max) {
    char top[32];
    std::snprintf(top, sizeof top, "%g", max);
    const std::string range = std::string("more than 0 and at most ") + top;
    m_option->check(CLI::Validator(
        [max, range](std::string& value) -> std::string {
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            if (value.empty() || end == nullptr || *end != 0 || !(number > 0 && number <= max))
                return "Value " + value + " not in range: " + range;
            return {};
        },
        std::string("NUMBER in (0 - ") + top + "]"));
    return *this;
}

COption& COption::Required() {
    m_option->required();
    return *this;
}

COption& COption::TypeName(const std::string& name) {
    m_option->type_name(name);
    return *this;
}

COption& COption::Delimiter(char separator) {
    m_option->delimiter(separator);
    return *this;
}

COption& COption::Excludes(const COption& other) {
    m_option->excludes(other.m_option);
    return *this;
}

COption& COption::Expected(int count) {
    m_option->expected(count);
    return *this;
}

COption& COption::Expected(int min, int max) {
    m_option->expected(min, max);
    return *this;
}

COption& COption::AllowExtraArgs(bool allow) {
    m_option->allow_extra_args(allow);
    return *this;
}

COption& COption::TakeAll() {
    m_option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    return *this;
}

COption& COption::Each(std::function<void(const std::string&)> each) {
    m_option->each([each = std::move(each)](std::string value) { each(value); });
    return *this;
}

COption& COption::Range(int min, int max) {
    m_option->check(CLI::Range(min, max));
    return *this;
}

COption& COption::Range(unsigned min, unsigned max) {
    m_option->check(CLI::Range(min, max));
    return *this;
}

COption& COption::Range(long long min, long long max) {
    m_option->check(CLI::Range(min, max));
    return *this;
}

COption& COption::IsMember(const std::vector<std::string>& values) {
    m_option->check(CLI::IsMember(values));
    return *this;
}

COption& COption::IsMember(const std::vector<int>& values) {
    m_option->check(CLI::IsMember(values));
    return *this;
}

CApp::CApp(const std::string& description, const std::string& name)
    : m_owned(std::make_unique<CLI::App>(description, name)), m_app(m_owned.get()) {}

CApp::CApp(CLI::App* app) : m_app(app) {}

CApp::~CApp() = default;

template <class T>
COption CApp::Option(const std::string& name, T& value, const std::string& help) {
    return COption(m_app->add_option(name, value, help));
}

template <class T> COption CApp::Flag(const std::string& name, T& value, const std::string& help) {
    return COption(m_app->add_flag(name, value, help));
}

CApp& CApp::Subcommand(const std::string& name, const std::string& description) {
    m_subcommands.push_back(
        std::unique_ptr<CApp>(new CApp(m_app->add_subcommand(name, description))));
    return *m_subcommands.back();
}

void CApp::RequireSubcommand(int count) {
    m_app->require_subcommand(count);
}

void CApp::RequireSubcommand(std::size_t min, std::size_t max) {
    m_app->require_subcommand(min, max);
}

void CApp::Footer(const std::string& text) {
    m_app->footer(text);
}

const std::string& CApp::Name() const {
    return m_app->get_name();
}

bool CApp::Parsed() const {
    return m_app->parsed();
}

// The value types the programs' options take (another type is a link error until it is added).
template COption CApp::Option(const std::string&, std::string&, const std::string&);
template COption CApp::Option(const std::string&, int&, const std::string&);
template COption CApp::Option(const std::string&, unsigned&, const std::string&);
template COption CApp::Option(const std::string&, long long&, const std::string&);
template COption CApp::Option(const std::string&, std::size_t&, const std::string&);
template COption CApp::Option(const std::string&, double&, const std::string&);
template COption CApp::Option(const std::string&, std::vector<std::string>&, const std::string&);
template COption CApp::Option(const std::string&, std::vector<int>&, const std::string&);
template COption CApp::Option(const std::string&, std::vector<unsigned>&, const std::string&);
template COption CApp::Flag(const std::string&, bool&, const std::string&);

} // namespace tools::cli
