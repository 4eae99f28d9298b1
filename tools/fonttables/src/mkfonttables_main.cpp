// vardelin-mkfonttables: builds the per-character font tables (a table
// package: code types, extended attributes, replacement strings, external
// characters), a dictionary file's external-image area, and the glyph
// server's Shift_JIS table source (from iconv's code page 932).
//
//   vardelin-mkfonttables package DESCRIPTION -o OUT
//   vardelin-mkfonttables extimage DESCRIPTION -o OUT
//   vardelin-mkfonttables sjis-table -o OUT.cpp
#include "cli/Cli.h"
#include "cli/FileIo.h"
#include "tools/FontTablesBuilder.h"
#include "tools/SJisTableGen.h"

#include <cstdio>
#include <filesystem>

namespace {

using tools::fonttables::ByteVector;

constexpr const char* kName = "vardelin-mkfonttables";

// Reads under the same size limit as the image files; on failure, callers return 1 without
// printing anything more.
bool ReadText(const std::string& path, std::string& text) {
    return tools::files::ReadInputOrSay(kName, path, tools::fonttables::kMaxInputBytes, text);
}

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
    return tools::files::WriteOutputOrSay(kName, path, data, size);
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Builds font table packages, external-image areas and the Shift_JIS table source.",
        "vardelin-mkfonttables"};
    tools::cli::AddVersion(app);
    app.Footer(tools::files::InputLimitHelp(tools::fonttables::kMaxInputBytes));
    app.RequireSubcommand(0, 1);
    // The three subcommands bind the same description and out variables. main picks the action by
    // testing sjis-table, then package, and takes extimage otherwise.
    std::string description, out;
    tools::cli::CApp* package = &app.Subcommand(
        "package", "a font file holding code types, extended attributes, replacement strings "
                   "and external characters, from a description");
    package->Option("DESCRIPTION", description, "the description (UTF-8 text)");
    package->Option("-o,--output", out, "the font file to write");
    tools::cli::CApp* extimage =
        &app.Subcommand("extimage", "a dictionary file's external-image area (data item 14)");
    extimage->Option("DESCRIPTION", description, "the description (UTF-8 text)");
    extimage->Option("-o,--output", out, "the area to write");
    tools::cli::CApp* sjis = &app.Subcommand(
        "sjis-table", "the glyph server's Shift_JIS table as C++ source, from iconv's CP932");
    sjis->Option("-o,--output", out, "the source file to write");
    // A non-negative status from Parse ends the program with that status; a negative one lets it
    // go on.
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (!package->Parsed() && !extimage->Parsed() && !sjis->Parsed())
        return tools::cli::UsageError(app,
                                      "a subcommand is required: package, extimage or sjis-table");
    if (out.empty())
        return tools::cli::UsageError(app, "--output is required");
    // sjis-table reads no description, so only package and extimage require DESCRIPTION.
    if (!sjis->Parsed() && description.empty())
        return tools::cli::UsageError(app, "DESCRIPTION is required");

    std::string error;
    // sjis-table generates its table from the converter and writes C++ source, never touching a
    // description.
    if (sjis->Parsed()) {
        std::vector<std::uint16_t> table;
        if (!tools::fonttables::GenerateSJisTable(table, error)) {
            std::fprintf(stderr, "vardelin-mkfonttables: %s\n", error.c_str());
            return 1;
        }
        const std::string source = tools::fonttables::SJisTableSource(table);
        if (!WriteFile(out, source.data(), source.size()))
            return 1;
        std::printf("vardelin-mkfonttables: wrote %s\n", out.c_str());
        return 0;
    }
    std::string text;
    if (!ReadText(description, text))
        return 1;
    ByteVector bytes;
    bool ok;
    // Parsing and building are chained with &&, so the builder runs only on a parsed description,
    // and the message of whichever step fails lands in error.
    if (package->Parsed()) {
        tools::fonttables::TTablePackage p;
        ok = tools::fonttables::ParseTablePackage(text, p, error) &&
             tools::fonttables::BuildTablePackage(p, bytes, error);
    } else {
        tools::fonttables::TExtImageArea a;
        // Image files are found relative to the description's folder: for art/images.txt, FILE
        // a.bin is read as art/a.bin. A bare file name gives an empty base, so names are used as
        // given.
        const std::string base = std::filesystem::path(description).parent_path().string();
        ok = tools::fonttables::ParseExtImageArea(text, base, a, error) &&
             tools::fonttables::BuildExtImageArea(a, bytes, error);
    }
    if (!ok) {
        // Errors are prefixed with the description's path; parser errors already carry their line
        // number.
        std::fprintf(stderr, "vardelin-mkfonttables: %s: %s\n", description.c_str(), error.c_str());
        return 1;
    }
    if (!WriteFile(out, bytes.data(), bytes.size()))
        return 1;
    std::printf("vardelin-mkfonttables: wrote %s (%zu bytes)\n", out.c_str(), bytes.size());
    return 0;
}
