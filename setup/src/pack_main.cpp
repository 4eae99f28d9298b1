// vardelin-pack: builds the installer archive "VARDELIN.cab" from files.
#include "tools/Cli.h"
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/stat.h>

#include "setup/Archive.h"
#include "setup/Install.h"

int main(int argc, char** argv) {
    std::string output;
    std::vector<std::string> files;
    CLI::App app{
        "vardelin-pack: builds the installer archive from files; each is stored under its\n"
        "file name (at most 32 bytes in code page 932) with its modification time.",
        "vardelin-pack"};
    app.add_option("OUTPUT", output, "The archive to write (e.g. VARDELIN.cab)")->required();
    app.add_option("FILE", files, "Files to store, installed into the destination folder")
        ->required()
        ->check(CLI::ExistingFile);
    tools::cli::AddVersion(app);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    std::vector<setup::TPackItem> items;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        struct stat st {};
        if (!in || stat(file.c_str(), &st) != 0) {
            std::fprintf(stderr, "vardelin-pack: cannot read %s\n", file.c_str());
            return 1;
        }
        setup::TPackItem item;
        const std::size_t slash = file.rfind('/');
        item.name = slash == std::string::npos ? file : file.substr(slash + 1);
        item.stamp = setup::StampOfTime(st.st_mtime);
        item.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        items.push_back(std::move(item));
    }
    std::vector<std::uint8_t> archive;
    std::string error;
    if (!setup::BuildArchive(items, archive, error)) {
        std::fprintf(stderr, "vardelin-pack: %s\n", error.c_str());
        return 1;
    }
    if (!setup::WriteFileReplacing(output, std::string(archive.begin(), archive.end()), 0644)) {
        std::fprintf(stderr, "vardelin-pack: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("vardelin-pack: wrote %s (%zu files, %zu bytes)\n", output.c_str(), items.size(),
                archive.size());
    return 0;
}
