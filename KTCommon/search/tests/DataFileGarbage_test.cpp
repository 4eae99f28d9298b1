// Garbage-input test of the data-file readers: random files, hand-made
// hostile shapes and mutations of a valid built file go through the fuzz
// target's entry (DataFileFuzzEntry.h); any finding fails here.
#include "DataFileFuzzEntry.h"
#include "DataFileRoundTrip.h"

#include <gtest/gtest.h>

#include <random>

namespace {

void Expect(const Bytes& file, const std::string& what) {
    const std::string finding = datafuzz::RunDataFileInput(file.data(), file.size());
    EXPECT_TRUE(finding.empty()) << what << ": " << finding;
}

} // namespace

TEST(DataFileGarbage, RandomAndHostileFiles) {
    std::mt19937 rng(20261214);
    for (std::size_t size : {0, 1, 15, 16, 271, 272, 300, 1000, 5000}) {
        Bytes file(size);
        for (BYTE& b : file)
            b = static_cast<BYTE>(rng());
        Expect(file, "random " + std::to_string(size));
        Expect(Bytes(size, 0xFF), "all 0xFF " + std::to_string(size));
        Expect(Bytes(size, 0x00), "all 0 " + std::to_string(size));
    }
    // Every item present, each pointing at the same bytes of 0xEE (thresholds, widths and
    // counts all 14 or 0xEEEE...), and items pointing at the file's last byte.
    for (DWORD at : {300u, 4095u}) {
        Bytes file(4096, 0xEE);
        for (int i = 0; i < 16; ++i) {
            PutLe16(file, 16 + 16 * i, 0x1000);
            PutLe32(file, 16 + 16 * i + 2, at);
        }
        Expect(file, "shared item at " + std::to_string(at));
    }
}

TEST(DataFileGarbage, MutatedBuiltFiles) {
    auto src = roundtrip::MakeSource(40, 5);
    std::mt19937 rng(77);
    for (int scheme = 0; scheme < 3; ++scheme) {
        src.bScheme = static_cast<std::uint8_t>(scheme);
        tools::dictbuild::ByteVector built;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::BuildDictFile(src, built, error)) << error;
        const Bytes valid(built.begin(), built.end());
        Expect(valid, "valid");
        for (int round = 0; round < 60; ++round) {
            Bytes file = valid;
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int f = 0; f < flips; ++f) {
                // Mostly the directory and item headers, where one byte changes the most.
                const std::size_t span =
                    rng() % 3 == 0 ? file.size() : std::min<std::size_t>(file.size(), 1500);
                file[rng() % span] = static_cast<BYTE>(rng());
            }
            if (round % 10 == 9)
                file.resize(rng() % file.size());
            Expect(file, "scheme " + std::to_string(scheme) + " round " + std::to_string(round));
        }
    }
}
