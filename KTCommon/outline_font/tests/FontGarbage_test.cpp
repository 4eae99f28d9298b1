// Deterministic garbage input for the outline font reader (the fuzz target's
// entry, run by CI with gcc): damaged copies of built fonts, cut files and
// random bytes must give an error or a fallback, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "EngineFixture.h"
#include "OutlineFuzzEntry.h"

using namespace enginetest;
using namespace ofmt;

namespace {

std::vector<tools::ByteVector> Seeds() {
    tools::TFaceSpec full = SimpleFace(0);
    for (int id = 0; id < kTableCount; ++id) {
        tools::ByteVector t = tools::TableBytes(kTables[id].tag, 96);
        if (id == kTblKJHT)
            tools::Put32(t, kKjhtVersion, kKjhtVersionValue);
        if (id == kTblGDHT)
            tools::Put32(t, kGdhtVersion, 1);
        tools::Put32(t, 16, 3);
        tools::Put32(t, 20, 16);
        full.tables.emplace_back(kTables[id].tag, t);
    }
    full.hasOutlineTable = true;
    full.outlines.push_back({{{{0, 0, true}, {100, 0, true}, {50, 80, false}}}});
    tools::TFaceSpec second = SimpleFace(1);
    second.codePage = 1252;
    second.companion = 0;
    return {Build({full, second}), Build({SimpleFace(2)})};
}

TEST(OutlineFontGarbage, DamagedCutAndRandomFontsAreRefusedSafely) {
    std::mt19937 random(4121);
    int opened = 0;
    for (const tools::ByteVector& seed : Seeds()) {
        FuzzOutlineFont(seed.data(), seed.size());
        for (int round = 0; round < 150; ++round) {
            tools::ByteVector bytes = seed;
            const int changes = 1 + int(random() % 12);
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = random() % bytes.size();
                switch (random() % 4) {
                case 0:
                    bytes[at] = std::uint8_t(random());
                    break;
                case 1:
                    bytes[at] = 0xFF;
                    break;
                case 2: // a 32-bit field set to a large or "absent" value
                    for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
                        bytes[at + b] = 0xFF;
                    break;
                default:
                    bytes[at] = 0;
                    break;
                }
            }
            FuzzOutlineFont(bytes.data(), bytes.size());
            ++opened;
        }
        for (std::size_t cut : {std::size_t(4), std::size_t(64), std::size_t(190), seed.size() / 2,
                                seed.size() - 1}) {
            FuzzOutlineFont(seed.data(), std::min(cut, seed.size()));
        }
    }
    for (int round = 0; round < 50; ++round) {
        tools::ByteVector bytes(64 + random() % 4096);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        bytes[0] = 0xAA;
        bytes[1] = 0x55;
        FuzzOutlineFont(bytes.data(), bytes.size());
    }
    EXPECT_EQ(opened, 300);
}

} // namespace
