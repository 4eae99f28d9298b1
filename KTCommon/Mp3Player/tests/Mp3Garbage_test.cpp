// Garbage-input test of the frame reader and the Layer III decoder: inputs
// from a fixed seed -- random bytes, random bytes strewn with frame headers of
// every field value, and mutations (bit flips, cut-outs, truncations, spliced
// headers) of real streams -- go through the fuzz target's entry.
#include "Mp3FuzzEntry.h"
#include "Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace mp3test;

/// The standard's 64-bit Mersenne Twister: the same sequence on every platform.
class CRandom {
public:
    explicit CRandom(std::uint64_t seed) : m_engine(seed) {}
    std::uint64_t Next() { return m_engine(); }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

private:
    std::mt19937_64 m_engine;
};

void PutHeader(std::vector<std::uint8_t>& data, std::size_t at, CRandom& random) {
    if (at + 4 > data.size())
        return;
    const std::uint32_t h = 0xFFE00000u | static_cast<std::uint32_t>(random.Next() & 0x1FFFFF);
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
}

TEST(Mp3Garbage, RandomAndStrewnBytesDecodeSafely) {
    CRandom random(27);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> data(random.Below(20000));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random.Next());
        const std::size_t headers = round % 2 ? random.Below(60) : 0;
        for (std::size_t i = 0; i < headers; ++i)
            PutHeader(data, random.Below(data.size() + 1), random);
        DecodeAnything(data.data(), data.size());
    }
}

TEST(Mp3Garbage, MutatedStreamsDecodeSafely) {
    ASSERT_FALSE(FixtureDir().empty());
    CRandom random(2027);
    for (const char* name :
         {"joint44-vbr", "stereo44-crc", "joint22-cbr64", "clicks44-cbr128", "mono16-vbr"}) {
        const std::vector<std::uint8_t> clean = ReadBytes(FixtureDir() + "/" + name + ".mp3");
        ASSERT_FALSE(clean.empty());
        for (int round = 0; round < 40; ++round) {
            std::vector<std::uint8_t> data = clean;
            const std::size_t cut = random.Below(data.size());
            switch (round % 4) {
            case 0: // bit flips
                for (int i = 0; i < 200; ++i)
                    data[random.Below(data.size())] ^=
                        static_cast<std::uint8_t>(1u << random.Below(8));
                break;
            case 1: // a hole
                data.erase(data.begin() + static_cast<std::ptrdiff_t>(cut),
                           data.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(data.size(), cut + random.Below(3000))));
                break;
            case 2: // cut short
                data.resize(cut);
                break;
            default: // side information and headers overwritten
                for (int i = 0; i < 50; ++i) {
                    const std::size_t at = random.Below(data.size());
                    PutHeader(data, at, random);
                    for (std::size_t k = at + 4; k < std::min(data.size(), at + 36); ++k)
                        data[k] = static_cast<std::uint8_t>(random.Next());
                }
                break;
            }
            DecodeAnything(data.data(), data.size());
        }
    }
}

} // namespace
