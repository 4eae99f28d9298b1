// A program's command line: its options, flags, positional arguments and subcommands, and the
// checks on their values. The parser behind it (CLI11, header only and heavy to compile) is
// compiled once, in src/Options.cpp: a program's main sees only these small classes, which
// hold a pointer to the parser's own objects and hand every call on to them.
//
//   tools::cli::CApp app("What the program does.", "vardelin-tool");
//   app.Option("--dict", dict, "Dictionary ID").Required().Range(0u, 0xFFFFu);
//   app.Flag("--all", all, "Every entry");
//
// Option and Flag take the variable the value goes into; the value types a program may use
// are the ones src/Options.cpp lists (another type is a link error until it is added there).
// The checks, the type names in --help and the messages are the parser's own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace tools::cli {

/// One option or positional argument of a command line; each call returns it again, so that
/// the calls chain.
class COption {
public:
    explicit COption(CLI::Option* option) : m_option(option) {}

    /// The option must be given.
    COption& Required();
    /// The name of the value in --help ("DIR", "FILE").
    COption& TypeName(const std::string& name);
    /// A list value may also be given as one argument split at `separator`.
    COption& Delimiter(char separator);
    /// This option and `other` may not both be given.
    COption& Excludes(const COption& other);
    /// The number of values one use of the option takes.
    COption& Expected(int count);
    COption& Expected(int min, int max);
    /// Whether the option takes further values from the arguments after it.
    COption& AllowExtraArgs(bool allow);
    /// Every use of the option adds its values (rather than an error for the second use).
    COption& TakeAll();
    /// Calls `each` with every value given.
    COption& Each(std::function<void(const std::string&)> each);

    /// The value (each value of a list) is a whole number from `min` to `max`; the bounds'
    /// type names the value in --help ("INT in [0 - 9]", "UINT in [0 - 9]").
    COption& Range(int min, int max);
    COption& Range(unsigned min, unsigned max);
    COption& Range(long long min, long long max);
    /// The value is one of `values`.
    COption& IsMember(const std::vector<std::string>& values);
    COption& IsMember(const std::vector<int>& values);
    /// The value is a number more than 0 and at most `max`; its message names the value and
    /// the allowed range.
    COption& PositiveUpTo(double max);

private:
    CLI::Option* m_option;
};

/// A program's command line (or one of its subcommands).
class CApp {
public:
    explicit CApp(const std::string& description, const std::string& name = {});
    ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    /// An option ("--name", "-n,--name") or, for a name without dashes, a positional argument,
    /// whose value goes into `value`.
    template <class T>
    COption Option(const std::string& name, T& value, const std::string& help = {});
    /// A flag: `value` becomes true (or counts the uses) when it is given.
    template <class T>
    COption Flag(const std::string& name, T& value, const std::string& help = {});

    /// A subcommand, owned by this command line.
    CApp& Subcommand(const std::string& name, const std::string& description);
    /// How many subcommands a command line takes (0 for max: any number).
    void RequireSubcommand(int count);
    void RequireSubcommand(std::size_t min, std::size_t max);
    /// Text printed after the options in --help.
    void Footer(const std::string& text);

    /// The program's name.
    const std::string& Name() const;
    /// This subcommand was given.
    bool Parsed() const;

    /// The parser (for src/Options.cpp).
    CLI::App& Parser() const { return *m_app; }

private:
    explicit CApp(CLI::App* app);

    std::unique_ptr<CLI::App> m_owned;
    CLI::App* m_app;
    std::vector<std::unique_ptr<CApp>> m_subcommands;
};

} // namespace tools::cli
