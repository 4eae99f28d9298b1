// vardelin-pack: builds the installer archive "VARDELIN.cab" from files.
#include "cli/Cli.h"
#include "cli/FileIo.h"
#include <cstdio>
#include <sys/stat.h>

#include "setup/Archive.h"
#include "setup/Install.h"

namespace {

// Prefix of every error line and of the final summary.
constexpr const char* kName = "vardelin-pack";
/// Largest file the packer stores (the whole archive stays below 4 GiB).
constexpr std::uint64_t kMaxFileBytes = 512 * tools::files::kMiB;

} // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<std::string> files;
    tools::cli::CApp app{
        "vardelin-pack: builds the installer archive from files; each is stored under its\n"
        "file name (at most 32 bytes in code page 932) with its modification time.",
        kName};
    app.Option("OUTPUT", output, "The archive to write (e.g. VARDELIN.cab)");
    app.Option("FILE", files, "Files to store, installed into the destination folder");
    // The help footer states the per-file size limit that ReadInputFile enforces.
    app.Footer(tools::files::InputLimitHelp(kMaxFileBytes));
    tools::cli::AddVersion(app);
    // A non-negative status means the run ends at once with that status; parsing goes on to the
    // checks below only otherwise.
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (output.empty() || files.empty())
        return tools::cli::UsageError(app, "OUTPUT and at least one FILE are required");
    std::vector<setup::TPackItem> items;
    for (const std::string& file : files) {
        setup::TPackItem item;
        std::string error;
        struct stat st {};
        // Contents are read first and the modification time by a separate stat after; either
        // failing ends the run with the file named.
        if (!tools::files::ReadInputFile(file, kMaxFileBytes, item.data, error))
            return tools::files::FileError(kName, file, error);
        if (stat(file.c_str(), &st) != 0)
            return tools::files::FileError(kName, file, "cannot read its modification time");
        // Only the part after the last '/' is stored, e.g. data/dict.txt becomes dict.txt, so
        // files from different folders land side by side in the destination.
        const std::size_t slash = file.rfind('/');
        item.name = slash == std::string::npos ? file : file.substr(slash + 1);
        item.stamp = setup::StampOfTime(st.st_mtime);
        items.push_back(std::move(item));
    }
    std::vector<std::uint8_t> archive;
    std::string error;
    // BuildArchive checks names and stamps itself, e.g. refusing a name over 32 code-page-932
    // bytes, and puts its reason into error.
    if (!setup::BuildArchive(items, archive, error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    if (!tools::files::WriteOutputFile(output, archive.data(), archive.size(), error))
        return tools::files::FileError(kName, output, error);
    // The summary goes to standard output only after the archive file has been written.
    std::printf("%s: wrote %s (%s, %zu bytes)\n", kName, output.c_str(),
                tools::cli::Count(items.size(), "file", "files").c_str(), archive.size());
    return 0;
}
