// The example search's logic on hand-made states: the in-order test of
// marked item streams with its backtracking (and its bounded stack), the
// walk of set bits in display-sort order, and the dictionary filter of a
// multi-index result.
#include "KTCommon/KTAndSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

/// Opens the protected state of the search for hand-made cases.
class CLogicSearch : public CKTAndSearch {
public:
    CLogicSearch() : CKTAndSearch(nullptr) {}
    using CKTAndSearch::andResetMask;
    using CKTAndSearch::FilterMaskByDispSort;
    using CKTAndSearch::m_MainIndex;
    using CKTAndSearch::m_wDictList;
    using CKTAndSearch::SetExampleBit;
    /// Word record r (1-based) matching exactly the word numbers listed.
    void SetRecord(int r, std::vector<int> words) {
        int* rec = m_MainIndex.nWordRec[r];
        std::fill(rec, rec + KT_AND_WORD_RECORD_INTS, -1);
        rec[0] = rec[1] = words[0];
        for (std::size_t i = 1; i < words.size(); ++i)
            rec[1 + i] = words[i];
    }
    std::vector<long> WalkAll(bool forward) {
        std::vector<long> out;
        long from = -1, got = -1;
        tagDispSort* t = &m_MainIndex.DispSort;
        while ((forward ? GetNextBitMasks(t, from, 1, &got) : GetPrevBitMasks(t, from, 1, &got)) ==
               1) {
            out.push_back(got);
            from = got;
            if (out.size() > 1000)
                break;
        }
        return out;
    }
};

/// A nibble stream of items of `width` nibbles.
std::vector<BYTE> Stream(const std::vector<DWORD>& items, int width) {
    std::vector<BYTE> b((items.size() * width + 1) / 2 + 4, 0);
    for (std::size_t n = 0; n < items.size(); ++n)
        for (int d = 0; d < width; ++d) {
            const std::size_t pos = n * width + d;
            const BYTE nib = BYTE((items[n] >> (4 * (width - 1 - d))) & 15);
            b[pos / 2] |= pos % 2 ? nib : BYTE(nib << 4);
        }
    return b;
}

constexpr DWORD G = 0x8000, A = 0x4000; // group and alternative marks of 4-nibble items

TEST(AndSearchOrder, MarkedGroupsAreAlternativesTriedInTurn) {
    auto s = std::make_unique<CLogicSearch>();
    // Input "W10 W30": the leftmost word has the highest record.
    s->SetRecord(2, {10});
    s->SetRecord(1, {30});
    struct Case {
        const char* name;
        std::vector<DWORD> items;
        int expected;
    };
    const std::vector<Case> cases = {
        {"in order", {10, 5, 30}, 2},
        {"out of order", {30, 5, 10}, 1},
        {"second word missing", {10, 5, 6}, 1},
        // Group {10 20 | 10 30}: the first alternative takes word 10 and leaves 30 unmatched
        // (its rest is skipped); backing up, the second alternative matches both.
        {"second alternative after backing up", {G | 10, 20, A | 10, G | 30}, 2},
        // Group {10 20 | 11 30}: no alternative holds both words in order.
        {"no alternative fits", {G | 10, 20, A | 11, G | 30}, 1},
        // After a matched alternative the group's rest is skipped, the item after it counts.
        {"word after the group", {G | 10, A | 11, G | 12, 30}, 2},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> b = Stream(c.items, 4);
        EXPECT_EQ(s->FixDataSelectExamplSrch(4, b.data(), int(c.items.size()), 0, 2), c.expected)
            << c.name;
        // The same stream starting at an odd nibble.
        std::vector<DWORD> shifted = c.items;
        std::vector<BYTE> odd = Stream(shifted, 4);
        std::vector<BYTE> o(odd.size() + 1, 0);
        for (std::size_t i = 0; i < odd.size(); ++i) {
            o[i] |= odd[i] >> 4;
            o[i + 1] |= BYTE(odd[i] << 4);
        }
        EXPECT_EQ(s->FixDataSelectExamplSrch(4, o.data(), int(c.items.size()), 1, 2), c.expected)
            << c.name << " (odd start)";
    }
    EXPECT_EQ(s->FixDataSelectExamplSrch(4, nullptr, 0, 0, 0), 2); // no words: passes
}

TEST(AndSearchOrder, TheBacktrackingStackIsBounded) {
    auto s = std::make_unique<CLogicSearch>();
    s->SetRecord(2, {10});
    s->SetRecord(1, {30});
    // 2,000 alternatives of a group all matching the first word, the second word never present:
    // far more saved states than the stack holds; the test ends and fails the example.
    std::vector<DWORD> items;
    items.push_back(G | 10);
    for (int i = 0; i < 2000; ++i)
        items.push_back(10);
    items.push_back(G | 11);
    const std::vector<BYTE> b = Stream(items, 4);
    EXPECT_EQ(s->FixDataSelectExamplSrch(4, b.data(), int(items.size()), 0, 2), 1);
    // Nested group marks that never close, with the second word at the end: found.
    items.back() = 30;
    const std::vector<BYTE> b2 = Stream(items, 4);
    EXPECT_EQ(s->FixDataSelectExamplSrch(4, b2.data(), int(items.size()), 0, 2), 2);
}

TEST(AndSearchMask, BitsAreWalkedInSegmentOrderBothWays) {
    auto s = std::make_unique<CLogicSearch>();
    tagAndIndex& x = s->m_MainIndex;
    x.Tables.dwTotal = 200;
    for (DWORD e : {3u, 31u, 32u, 64u, 95u, 120u, 150u, 199u})
        ASSERT_TRUE(s->SetExampleBit(e));
    EXPECT_FALSE(s->SetExampleBit(200));              // past the index's examples
    EXPECT_FALSE(s->SetExampleBit(KT_AND_MASK_BITS)); // past the mask
    // The second dictionary's run [100, 199] first, then the first's [0, 99].
    x.DispSort.bCount = 2;
    x.DispSort.Seg[0] = {100, 199};
    x.DispSort.Seg[1] = {0, 99};
    EXPECT_EQ(s->WalkAll(true), (std::vector<long>{120, 150, 199, 3, 31, 32, 64, 95}));
    EXPECT_EQ(s->WalkAll(false), (std::vector<long>{95, 64, 32, 31, 3, 199, 150, 120}));
    long last = -1;
    EXPECT_EQ(s->GetNextBitMasks(&x.DispSort, -1, 5, &last), 5);
    EXPECT_EQ(last, 31);
    EXPECT_EQ(s->GetNextBitMasks(&x.DispSort, 95, 1, &last), 0);
    EXPECT_EQ(s->GetNextBitMasks(&x.DispSort, 5000, 1, &last), 0); // in no segment
}

TEST(AndSearchMask, MultiIndexFilterKeepsExactlyTheListedDictionaries) {
    struct Case {
        const char* name;
        std::vector<WORD> list;
        std::vector<DWORD> kept;
    };
    // A file of three dictionaries with 10, 0 and 5 examples: runs [0,9], (none), [10,14].
    const std::vector<Case> cases = {
        {"every dictionary", {0x101, 0x102, 0x103}, {0, 9, 10, 14}},
        {"every dictionary, other order", {0x103, 0x101, 0x102}, {0, 9, 10, 14}},
        // As many IDs as the file has dictionaries, but one of them foreign: the missing
        // dictionary's run goes all the same.
        {"same count, one foreign", {0x101, 0x102, 0x999}, {0, 9}},
        {"the last only", {0x103}, {10, 14}},
        {"none of the file", {0x999}, {}},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<CLogicSearch>();
        tagAndIndex& x = s->m_MainIndex;
        x.Tables.bMultiIndex = 1;
        x.Tables.dwTotal = 15;
        x.Tables.DictIDs = {0x101, 0x102, 0x103};
        x.Tables.DictExamples = {10, 0, 5};
        std::fill(std::begin(s->m_wDictList), std::end(s->m_wDictList), 0xFFFF);
        std::copy(c.list.begin(), c.list.end(), s->m_wDictList);
        for (DWORD e : {0u, 9u, 10u, 14u})
            s->SetExampleBit(e);
        s->FilterMaskByDispSort();
        std::vector<DWORD> kept;
        for (DWORD e = 0; e < 64; ++e)
            if (s->Mask()[e >> 5] >> (e & 31) & 1)
                kept.push_back(e);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

} // namespace
