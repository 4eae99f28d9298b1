// vardelin-mkunit: lays out a unit image for vardelin-unit from a readable
// description (see tools/UnitImage.h for its format).
//
//   vardelin-mkunit DESCRIPTION OUTDIR
#include "cli/Cli.h"
#include "cli/FileIo.h"
#include "tools/UnitImage.h"

#include <cstdio>
#include <filesystem>

namespace {
constexpr const char* kName = "vardelin-mkunit";
} // namespace

// Returns 0 after a build and 1 when reading, parsing or building fails; the tests expect 0 from
// --help and 2 when both arguments are missing, statuses that come from Parse and UsageError.
int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Builds a unit image folder for vardelin-unit from a readable description.", kName};
    tools::cli::AddVersion(app);
    std::string description;
    std::string out;
    app.Option("DESCRIPTION", description, "the image description (UTF-8 text)");
    app.Option("OUTDIR", out,
               "the folder to lay the image out in (created when missing; a failed build "
               "leaves it as it was)");
    // The footer quotes the same description limit constant that ReadInputFile enforces below, so
    // the help text and the check cannot drift apart.
    app.Footer("The description is at most " +
               tools::files::LimitText(tools::kMaxUnitDescriptionBytes) +
               ", each built file it names (data = PATH) at most " +
               tools::files::LimitText(tools::kMaxDataFileBytes) +
               "; only regular files are read (others: status 1).");
    // A non-negative status means the run ends here (for example 0 after --help); a negative one
    // means go on with the build.
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (description.empty() || out.empty())
        return tools::cli::UsageError(app, "DESCRIPTION and OUTDIR are required");

    std::string text, error;
    // Read and parse errors go through FileError with the description's path, which gives messages
    // such as "missing.txt: No such file or directory" with status 1.
    if (!tools::files::ReadInputFile(description, tools::kMaxUnitDescriptionBytes, text, error))
        return tools::files::FileError(kName, description, error);
    tools::TUnitImage image;
    if (!tools::ParseUnitDescription(text, image, error))
        return tools::files::FileError(kName, description, error);
    // Relative data paths in the description are resolved from the description's own folder; a
    // bare file name gives an empty parent, which stands for the working folder.
    image.baseDir = std::filesystem::path(description).parent_path().string();
    if (!tools::BuildUnitImage(image, out, error)) {
        // Build errors are printed with only the program-name prefix, not the description path,
        // and exit with status 1 like the other failures.
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    std::printf("%s: %zu dictionaries, %zu user dictionaries in %s\n", kName,
                image.dictionaries.size(), image.userDicts.size(), out.c_str());
    return 0;
}
