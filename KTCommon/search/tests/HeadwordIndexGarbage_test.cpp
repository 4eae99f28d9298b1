// Garbage input for the index container and headword index readers: random
// files and built indexes with random bytes changed are opened and read
// through every reader; each call must return (a failure value or some word),
// never read outside its buffers or hang. Runs the fuzz target's entry over a
// fixed set of inputs.
#include "HeadwordIndexFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(HeadwordIndexGarbage, RandomFilesAndDamagedIndexes) {
    std::mt19937 rng(5);
    for (int i = 0; i < 40; ++i) {
        Bytes data(static_cast<std::size_t>(rng() % 3000), 0);
        for (BYTE& c : data)
            c = static_cast<BYTE>(rng());
        HeadwordIndexFuzzOne(data.data(), data.size());
    }
    for (const Bytes& seed : HeadwordIndexSeeds()) {
        EXPECT_TRUE(HeadwordIndexFuzzOne(seed.data(), seed.size())) << int(seed[0]);
        for (int i = 0; i < 60; ++i) {
            Bytes damaged = seed;
            const int changes = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < changes; ++k) {
                // Most damage goes to the directory, the header and the key tables.
                const std::size_t at = rng() % 2
                                           ? rng() % std::min<std::size_t>(damaged.size(), 2400)
                                           : rng() % damaged.size();
                damaged[at] = static_cast<BYTE>(rng());
            }
            HeadwordIndexFuzzOne(damaged.data(), damaged.size());
        }
    }
}

} // namespace

namespace {

/// Writes the seed corpus of the fuzz target when VARDELIN_WRITE_INDEX_SEEDS names a folder.
TEST(HeadwordIndexGarbage, WritesTheSeedCorpusOnRequest) {
    const char* dir = std::getenv("VARDELIN_WRITE_INDEX_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set VARDELIN_WRITE_INDEX_SEEDS to write the seeds";
    int n = 0;
    for (const Bytes& seed : HeadwordIndexSeeds()) {
        const std::string path = std::string(dir) + "/index-" + std::to_string(n++) + ".bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

} // namespace
