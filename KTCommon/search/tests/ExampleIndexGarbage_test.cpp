// Garbage input for the example, inflection, kanji-pick and kanji phrase index
// readers and the idiom search: random files and built indexes with random
// bytes changed are opened and read through every reader; each call must
// return (a failure value, some record or nothing), never read outside its
// buffers or hang. Runs the fuzz target's entry over a fixed set of inputs.
#include "ExampleIndexFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(ExampleIndexGarbage, RandomFilesAndDamagedIndexes) {
    std::mt19937 rng(9);
    for (int i = 0; i < 30; ++i) {
        Bytes data(static_cast<std::size_t>(rng() % 3000), 0);
        for (BYTE& c : data)
            c = static_cast<BYTE>(rng());
        ExampleIndexFuzzOne(data.data(), data.size());
    }
    std::vector<Bytes> seeds = ExampleIndexSeeds();
    seeds.push_back(WideExampleSeed());
    ASSERT_EQ(seeds.size(), 3u);
    ASSERT_FALSE(seeds.back().empty());
    for (const Bytes& seed : seeds) {
        EXPECT_TRUE(ExampleIndexFuzzOne(seed.data(), seed.size())) << int(seed[0]);
        for (int i = 0; i < 50; ++i) {
            Bytes damaged = seed;
            const int changes = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < changes; ++k) {
                // Most damage goes to the directory and the headers.
                const std::size_t at = rng() % 2
                                           ? rng() % std::min<std::size_t>(damaged.size(), 2400)
                                           : rng() % damaged.size();
                damaged[at] = static_cast<BYTE>(rng());
            }
            ExampleIndexFuzzOne(damaged.data(), damaged.size());
        }
    }
}

/// Writes the seed corpus of the fuzz target when VARDELIN_WRITE_EXAMPLE_SEEDS names a folder.
TEST(ExampleIndexGarbage, WritesTheSeedCorpusOnRequest) {
    const char* dir = std::getenv("VARDELIN_WRITE_EXAMPLE_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set VARDELIN_WRITE_EXAMPLE_SEEDS to write the seeds";
    int n = 0;
    std::vector<Bytes> seeds = ExampleIndexSeeds();
    seeds.push_back(WideExampleSeed());
    for (const Bytes& seed : seeds) {
        const std::string path = std::string(dir) + "/example-" + std::to_string(n++) + ".bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

} // namespace
