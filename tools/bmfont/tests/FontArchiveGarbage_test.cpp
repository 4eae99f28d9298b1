// Deterministic garbage for the bitmap font archive reader (the fuzz target's
// entry): small packages of every head type and index type built here, then
// the same with bytes changed, cut short, and plain noise. Also writes the
// fuzz target's seed corpus when VARDELIN_FONTARCHIVE_CORPUS names a folder:
//   VARDELIN_FONTARCHIVE_CORPUS=KTCommon/display/fuzz/fontarchive-corpus
//   build/bin/tools_bmfont_tests --gtest_filter=FontArchiveGarbage.*
#include <gtest/gtest.h>

#include "FontArchiveFuzzEntry.h"
#include "tools/BitmapFontBuilder.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

std::vector<BYTE> SmallPackage(int headType, int indexType, int mode) {
    std::mt19937 rng(std::uint32_t(headType * 31 + indexType));
    const int bits = headType == 4 || headType == 5 || headType == 6 ? 4 : 1;
    tools::TBmPackage pkg;
    pkg.indexType = indexType;
    for (int sizeIndex : {1, 5, 6}) {
        tools::TBmSize size;
        size.sizeIndex = sizeIndex;
        size.cell = 16;
        size.mode = mode;
        size.offsetTables = headType % 2 == 0;
        for (WORD code : {WORD(1), WORD(0x21), WORD(0x41), WORD(0x42), WORD(97), WORD(0x120)}) {
            tools::TBmGlyph g;
            g.width = 3 + int(rng() % 13);
            g.height = headType == 2 ? 16 : 2 + int(rng() % 14);
            g.bits = bits;
            g.rows.resize(g.Pitch() * std::size_t(g.height));
            for (BYTE& b : g.rows)
                b = rng() % 3 ? 0 : BYTE(rng());
            const WORD at = sizeIndex == 6 ? WORD(code % 8) : code;
            size.glyphs[at] = {{1, headType, g}};
            if (sizeIndex != 6)
                size.glyphs[at].push_back({9, headType, g});
        }
        pkg.sizes.push_back(size);
    }
    std::vector<BYTE> out;
    std::string error;
    EXPECT_TRUE(tools::BuildFontPackage(pkg, &out, &error)) << error;
    // The tail padding is for readers that read ahead; the fuzzer needs none.
    while (out.size() > 64 && out.back() == 0)
        out.pop_back();
    return out;
}

TEST(FontArchiveGarbage, PackagesChangedCutAndNoise) {
    std::mt19937 rng(2024);
    const char* corpus = std::getenv("VARDELIN_FONTARCHIVE_CORPUS");
    for (int headType : {0, 1, 2, 3, 4, 5, 6, 8, 9}) {
        const std::vector<BYTE> pkg = SmallPackage(headType, headType % 5, headType % 3);
        if (corpus) {
            std::ofstream(std::string(corpus) + "/package-type" + std::to_string(headType),
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(pkg.data()), long(pkg.size()));
        }
        FuzzFontArchiveInput(pkg.data(), pkg.size());
        for (int round = 0; round < 60; ++round) {
            std::vector<BYTE> bad = pkg;
            const int changes = 1 + int(rng() % 6);
            for (int c = 0; c < changes; ++c) {
                // Tables sit in the first part of a package: aim half the changes there.
                const std::size_t span =
                    rng() % 2 ? std::min<std::size_t>(bad.size(), 400) : bad.size();
                BYTE& b = bad[rng() % span];
                b = rng() % 2 ? BYTE(rng()) : BYTE(b ^ (1u << (rng() % 8)));
            }
            if (round % 5 == 0)
                bad.resize(rng() % bad.size());
            FuzzFontArchiveInput(bad.data(), bad.size());
        }
    }
    for (std::size_t n : {0u, 1u, 29u, 120u, 5000u}) {
        std::vector<BYTE> noise(n);
        for (BYTE& b : noise)
            b = BYTE(rng());
        if (n > 29) { // a preface pointing at a head just after it
            noise[25] = 32;
            noise[26] = noise[27] = noise[28] = 0;
        }
        FuzzFontArchiveInput(noise.data(), noise.size());
    }
}

} // namespace
