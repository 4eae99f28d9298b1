// Deterministic garbage for the picture decoders and bitmap readers (the
// fuzz target's entry, run by CI with gcc): random bytes behind each format's
// signature, and valid pictures with flipped bytes and cut short.
#include "PictureFuzzEntry.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

TEST(PictureGarbage, RandomAndDamagedPicturesNeverCrash) {
    std::mt19937 rng(20261214);
    auto bytes = [&](std::size_t n) {
        std::vector<BYTE> v(n);
        for (BYTE& b : v)
            b = static_cast<BYTE>(rng());
        return v;
    };
    const std::vector<std::vector<BYTE>> signatures = {
        {0xFF, 0xD8, 0xFF, 0xE0}, {'G', 'I', 'F', '8', '9', 'a'}, {'B', 'M'}, {40, 0, 0, 0}};
    for (int round = 0; round < 400; ++round) {
        std::vector<BYTE> data = bytes(20 + rng() % 600);
        const auto& sig = signatures[static_cast<std::size_t>(round) % signatures.size()];
        std::copy(sig.begin(), sig.end(), data.begin());
        FuzzPictureInput(data.data(), data.size());
    }
    const testpic::TRaster bars = testpic::Bars(24, 12);
    const std::vector<std::vector<BYTE>> valid = {
        testpic::EncodeJpeg(bars),   testpic::EncodeJpeg(bars, false, true),
        testpic::EncodeGif(bars),    testpic::EncodeGif(bars, 3, true),
        testpic::EncodeBmp(bars, 8), testpic::EncodeBmp(bars, 24)};
    for (const auto& picture : valid) {
        for (int round = 0; round < 150; ++round) {
            std::vector<BYTE> data = picture;
            for (int flips = 1 + static_cast<int>(rng() % 6); flips > 0; --flips)
                data[rng() % data.size()] = static_cast<BYTE>(rng());
            if (round % 3 == 0)
                data.resize(rng() % data.size());
            FuzzPictureInput(data.data(), data.size());
        }
    }
    // The bare bitmap of a BMP file (after its file header) read as a block.
    const std::vector<BYTE> bmp = testpic::EncodeBmp(bars, 8);
    FuzzPictureInput(bmp.data() + 14, bmp.size() - 14);
    FuzzPictureInput(bmp.data() + 14, 40);
    FuzzPictureInput(nullptr, 0);
}

// Writes the fuzz target's seed corpus (small pictures of every form) into the
// folder named by VARDELIN_PICTURE_CORPUS; does nothing without it.
TEST(PictureGarbage, SeedCorpus) {
    const char* dir = std::getenv("VARDELIN_PICTURE_CORPUS");
    if (!dir)
        GTEST_SKIP() << "set VARDELIN_PICTURE_CORPUS to a folder to write the seed corpus";
    const testpic::TRaster bars = testpic::Bars(16, 8);
    const std::pair<const char*, std::vector<BYTE>> seeds[] = {
        {"bars.jpg", testpic::EncodeJpeg(bars)},
        {"bars-progressive.jpg", testpic::EncodeJpeg(bars, false, true)},
        {"gray.jpg", testpic::EncodeJpeg(bars, true)},
        {"bars.gif", testpic::EncodeGif(bars)},
        {"interlaced-transparent.gif", testpic::EncodeGif(bars, 2, true)},
        {"bars8.bmp", testpic::EncodeBmp(bars, 8)},
        {"bars24-topdown.bmp", testpic::EncodeBmp(bars, 24, true)}};
    for (const auto& [name, data] : seeds) {
        const std::string path = std::string(dir) + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
}
