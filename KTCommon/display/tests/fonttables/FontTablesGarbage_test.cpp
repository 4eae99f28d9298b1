// Deterministic garbage for the glyph server's table readers (the fuzz
// target's entry, run by CI with gcc): random bytes, built table packages and
// external-image areas with flipped bytes and cut short; and the writer of the
// fuzz target's seed corpus.
#include "FontTablesFuzzEntry.h"

#include "tools/FontTablesBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

namespace ftb = tools::fonttables;

std::vector<std::pair<std::string, Bytes>> Seeds() {
    ftb::TTablePackage p;
    p.extWidth = 5;
    for (WORD code : {WORD(0x0041), WORD(0x2422), WORD(0x2423), WORD(0x4000)}) {
        ftb::TCodeRecord r;
        r.code = code;
        r.hasType = true;
        r.type[0] = static_cast<BYTE>(code);
        r.extNibbles = {1, 2, 3, 4, 5};
        r.rep = {static_cast<WORD>(code + 1)};
        r.unicode = {static_cast<WORD>(code + 0x1000), 0x3099};
        p.codes.push_back(r);
    }
    Bytes package, area;
    std::string error;
    ftb::BuildTablePackage(p, package, error);
    ftb::TExtImageArea a;
    a.small = {{1, 8, 8, {1, 2, 3}}, {3, 16, 16, {4, 5}}};
    a.large = {{7, 64, 64, Bytes(40, 9)}};
    a.largeSet = true;
    ftb::BuildExtImageArea(a, area, error);
    return {{"package.bin", package}, {"extimage.bin", area}};
}

} // namespace

TEST(FontTablesGarbage, RandomAndDamagedTablesNeverCrash) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 60; ++round) {
        Bytes data(rng() % 400);
        for (BYTE& b : data)
            b = static_cast<BYTE>(rng());
        FuzzFontTablesInput(data.data(), data.size());
    }
    for (const auto& [name, seed] : Seeds()) {
        for (int round = 0; round < 80; ++round) {
            Bytes data = seed;
            for (int flips = 1 + static_cast<int>(rng() % 5); flips > 0; --flips)
                data[rng() % data.size()] = static_cast<BYTE>(rng());
            if (round % 4 == 0)
                data.resize(rng() % data.size());
            FuzzFontTablesInput(data.data(), data.size());
        }
    }
    FuzzFontTablesInput(nullptr, 0);
}

// Writes the fuzz target's seed corpus into the folder named by VARDELIN_FONTTABLES_CORPUS.
TEST(FontTablesGarbage, SeedCorpus) {
    const char* dir = std::getenv("VARDELIN_FONTTABLES_CORPUS");
    if (!dir)
        GTEST_SKIP() << "set VARDELIN_FONTTABLES_CORPUS to a folder to write the seed corpus";
    for (const auto& [name, data] : Seeds()) {
        const std::string path = std::string(dir) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
}
