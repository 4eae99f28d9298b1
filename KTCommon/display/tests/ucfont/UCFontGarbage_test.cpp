// The Unicode font reader on damaged files: the fuzz entry runs over built fonts
// with bytes of the header, pair table and glyph tables changed, over cut
// files and over random bytes (fixed seeds, so every run is the same). It must
// neither crash nor read outside its buffers (the sanitizer build watches).
// SeedCorpus writes the fuzz target's seed corpus.
#include "UCFontFuzzEntry.h"
#include "UCFontTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

Bytes SmallFont(int valueWidth, bool raw24) {
    tools::TUcFontSource src;
    src.codes = {PatternCode(0x41, {31, 28}), PatternCode(0x3013, {31}),
                 PatternCode(0x3042, {31, 30})};
    src.valueWidth = valueWidth;
    src.raw24 = raw24;
    src.codeTypes[0x41] = {1, 2, 3, 4, 5, 6, 7, 8};
    src.commonCodes[0x41] = 0x141;
    src.replace[0xC0] = {0x41, 0x300};
    src.replaceFirst = 0x30;
    src.replaceDirect = {0x31, 0x32};
    src.extAttrSize = 4;
    src.extAttrs[0x41] = {1, 2, 3, 4};
    src.sjis = {{0x82A0, 0x3042}, {0x8140, 0x3000}};
    return tools::BuildUCFont(src);
}

} // namespace

TEST(UCFontGarbage, DamagedFontsAreReadSafely) {
    std::mt19937 random(4118);
    for (const Bytes& font : {SmallFont(1, false), SmallFont(2, true)}) {
        for (int round = 0; round < 60; ++round) {
            Bytes damaged = font;
            const int changes = 1 + round % 8;
            for (int i = 0; i < changes; ++i) {
                // Mostly the header and pairs, where one byte moves a whole table.
                const std::size_t at =
                    (round % 3 == 0) ? random() % damaged.size() : random() % ucfont::kHeaderBytes;
                damaged[at] = BYTE(random());
            }
            if (round % 5 == 4)
                damaged.resize(random() % damaged.size());
            FuzzUCFontInput(damaged.data(), damaged.size());
        }
    }
    for (int round = 0; round < 20; ++round) {
        Bytes noise(std::size_t(random() % 4096));
        for (BYTE& b : noise)
            b = BYTE(random());
        // Pairs that point inside the file, so the noise is read as tables.
        for (std::size_t p = 0; p < ucfont::kPairCount && noise.size() > 400; ++p) {
            PutLe32(noise, ucfont::kPairsOffset + 8 * p, DWORD(212 + random() % 100));
            PutLe32(noise, ucfont::kPairsOffset + 8 * p + 4, DWORD(random() % 4096));
        }
        FuzzUCFontInput(noise.data(), noise.size());
    }
    FuzzUCFontInput(nullptr, 0);
}

TEST(UCFontGarbage, SeedCorpus) {
    const char* dir = std::getenv("VARDELIN_UCFONT_CORPUS");
    if (!dir)
        GTEST_SKIP() << "set VARDELIN_UCFONT_CORPUS to a folder to write the seed corpus";
    const std::pair<const char*, Bytes> seeds[] = {{"bytes.ucf", SmallFont(1, false)},
                                                   {"pairs-raw24.ucf", SmallFont(2, true)}};
    for (const auto& [name, data] : seeds) {
        const std::string path = std::string(dir) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
}
