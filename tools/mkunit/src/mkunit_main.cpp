// vardelin-mkunit: lays out a unit image for vardelin-unit from a readable
// description (see tools/UnitImage.h for its format).
//
//   vardelin-mkunit DESCRIPTION OUTDIR
#include "tools/Cli.h"
#include "tools/UnitImage.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    CLI::App app{"Builds a unit image folder for vardelin-unit from a readable description.",
                 "vardelin-mkunit"};
    tools::cli::AddVersion(app);
    std::string description;
    std::string out;
    app.add_option("DESCRIPTION", description, "the image description (UTF-8 text)")
        ->check(CLI::ExistingFile);
    app.add_option("OUTDIR", out, "the folder to lay the image out in (created when missing)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (description.empty() || out.empty())
        return tools::cli::UsageError(app, "DESCRIPTION and OUTDIR are required");

    std::ifstream in(description, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    tools::TUnitImage image;
    std::string error;
    if (!in || !tools::ParseUnitDescription(text.str(), image, error)) {
        std::fprintf(stderr, "vardelin-mkunit: %s: %s\n", description.c_str(),
                     error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    image.baseDir = std::filesystem::path(description).parent_path().string();
    if (!tools::BuildUnitImage(image, out, error)) {
        std::fprintf(stderr, "vardelin-mkunit: %s\n", error.c_str());
        return 1;
    }
    std::printf("vardelin-mkunit: %zu dictionaries, %zu user dictionaries in %s\n",
                image.dictionaries.size(), image.userDicts.size(), out.c_str());
    return 0;
}
