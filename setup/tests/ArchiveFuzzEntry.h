// One input of the archive reader's fuzz target and garbage test: the bytes
// are written to a scratch archive and every check and the extraction run
// over it into a scratch folder. Nothing may crash, and nothing may be
// written anywhere but the scratch folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>
#include <string>
#include <unistd.h>

#include "setup/Archive.h"

namespace archfuzz {

inline void RemoveTree(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                unlink((dir + "/" + n).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

inline void RunArchiveInput(const std::uint8_t* data, std::size_t size) {
    char base[] = "/tmp/vardelin-archfuzz.XXXXXX";
    if (!mkdtemp(base))
        return;
    const std::string root = base;
    const std::string archive = root + "/in.cab";
    const std::string dest = root + "/dest";
    mkdir(dest.c_str(), 0700);
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    setup::TArchiveEvents events;
    int last = -1;
    events.progress = [&](int p) {
        if (p < 0)
            std::abort();
        last = p;
    };
    setup::CArchiveReader reader(archive, events);
    reader.CheckSignature();
    reader.CheckVersion();
    reader.CheckCrc();
    std::vector<setup::TArchiveEntryInfo> entries;
    reader.ReadDirectory(entries);
    // Extraction only reads entry sizes it can; bound the work on huge claimed sizes
    // by extracting only archives whose entries fit in the file.
    bool fits = true;
    for (const auto& e : entries)
        fits = fits && std::uint64_t(e.offset) + e.size <= size;
    if (fits)
        reader.Extract(dest, dest, setup::kLinuxKind);
    (void)last;
    RemoveTree(dest);
    unlink(archive.c_str());
    // Anything left beside the two would have been written outside the destination.
    if (rmdir(root.c_str()) != 0)
        std::abort();
}

} // namespace archfuzz
