// Garbage-input test of the history, word-collection and user-dictionary list
// readers: valid files of each kind, mutated from a fixed seed (bytes changed,
// cut short, lengthened, counts set past their limits), and random bytes go
// through the fuzz target's entry (CardsFuzzEntry.h); any finding fails.
#include "CardsFuzzEntry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CRandom {
public:
    explicit CRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t m_state;
};

std::vector<std::vector<BYTE>> Seeds() {
    TKTEntryBytes e = TKTEntryBytes::Empty();
    e.SetDictID(0x3001);
    TMemoUCFileInfo ref;
    std::strcpy(ref.m_szPath, "/l");
    ref.m_wDictID = 0x3001;
    kthm::THistFile hist;
    hist.userDicts = {ref};
    hist.entries = {e, e};
    kthm::TMemoFile memo;
    memo.userDicts = {ref};
    memo.folders = {kthm::DefaultFolder()};
    memo.folders[0].entries = {e};
    BYTE tag[16] = {'T'};
    return {
        kthm::BuildHistFile(kthm::kHistSignature, hist),
        kthm::BuildMemoFile(kthm::kMemoSignature, memo),
        ktud::BuildListFile({}, {ktud::BuildActiveRecord(u"l", u"/l", 0x3001, 0x10, 64, 1, tag)})};
}

/// Fixes the trailing sum so that a mutation reaches the checks behind it.
void Resum(std::vector<BYTE>& b) {
    if (b.size() < 4)
        return;
    DWORD sum = 0;
    for (std::size_t i = 0; i + 4 < b.size(); ++i)
        sum += b[i];
    KTPutU32(&b[b.size() - 4], sum);
}

} // namespace

TEST(CardsGarbage, MutatedAndRandomFilesNeverBreakTheReaders) {
    CRandom random(0xC0FFEE);
    const auto seeds = Seeds();
    int inputs = 0;
    for (const auto& seed : seeds) {
        EXPECT_TRUE(cardsfuzz::RunInput(seed.data(), seed.size()).empty());
        for (int round = 0; round < 60; ++round) {
            std::vector<BYTE> b = seed;
            const int edits = 1 + static_cast<int>(random.Below(4));
            for (int k = 0; k < edits && !b.empty(); ++k) {
                switch (random.Below(5)) {
                case 0:
                    b[random.Below(b.size())] = static_cast<BYTE>(random.Next());
                    break;
                case 1:
                    b.resize(random.Below(b.size()));
                    break;
                case 2:
                    b.insert(b.end(), random.Below(700), static_cast<BYTE>(random.Next()));
                    break;
                case 3: // a count or length field near the head set large
                    if (b.size() > 300)
                        KTPutU32(&b[46 + 4 * random.Below(60)], static_cast<DWORD>(random.Next()));
                    break;
                default:
                    std::memset(&b[random.Below(b.size())], 0xFF, 1);
                    break;
                }
            }
            if (random.Below(2))
                Resum(b);
            const auto faults = cardsfuzz::RunInput(b.data(), b.size());
            EXPECT_TRUE(faults.empty())
                << faults.front() << " (seed " << &seed - &seeds[0] << ", round " << round << ")";
            ++inputs;
        }
    }
    for (int round = 0; round < 40; ++round) {
        std::vector<BYTE> b(random.Below(2000));
        for (BYTE& v : b)
            v = static_cast<BYTE>(random.Next());
        EXPECT_TRUE(cardsfuzz::RunInput(b.data(), b.size()).empty());
        ++inputs;
    }
    EXPECT_EQ(inputs, 3 * 60 + 40);
}
