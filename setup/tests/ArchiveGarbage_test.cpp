// Garbage and mutated archives through every check and the extraction: the
// same entry as the fuzz target, deterministic.
#include <gtest/gtest.h>

#include <random>

#include "ArchiveFuzzEntry.h"
#include "SetupTestSupport.h"

TEST(ArchiveGarbage, RandomAndMutatedArchives) {
    std::mt19937 rng(20261214);
    std::vector<std::uint8_t> base;
    std::string error;
    ASSERT_TRUE(setup::BuildArchive(
        {setuptest::Item("VARDELIN", "#!/bin/sh\n"), setuptest::Item("b", "bbbb")}, base, error));
    for (int i = 0; i < 300; ++i) {
        std::vector<std::uint8_t> input;
        if (i % 3 == 0) {
            input.resize(rng() % 600);
            for (auto& b : input)
                b = static_cast<std::uint8_t>(rng());
        } else {
            input = base;
            for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n; ++k)
                input[rng() % input.size()] = static_cast<std::uint8_t>(rng());
            if (i % 3 == 2)
                setuptest::Reseal(input); // passes the CRC: exercises the extraction
        }
        archfuzz::RunArchiveInput(input.data(), input.size());
    }
}
