// The custom dictionaries' walks over entries that lack the lines the walks
// look for: the fuzz target's entry (fuzz/WalkFuzzEntry.h) run over the
// fixture entries' tag lines and over many random entries. Each list line
// keeps to its size and each walk moves on at every step and stops at the
// entry's end (the entry aborts the test otherwise).
#include "FixtureSources.h"
#include "WalkFuzzEntry.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

unsigned Walk(const Bytes& b) {
    return walkfuzz::WalkFuzzOne(customdicttest::kRules, b.data(), b.size());
}

TEST(CustomWalks, FixtureEntriesAndTheirCutsEndAtTheEntry) {
    // The fixture's entries as tag lines (byte 0: quick view off, then on).
    const std::vector<Bytes> entries = {
        {0, 3, 1, 1, 4, 1},                         // title, plain, plain, list line
        {0, 3, 1, 1},                               // the same without its list line
        {0, 5, 1, 1, 1, 1, 14, 1, 1, 1, 12, 1},     // tag-14 line above a key line
        {0, 5, 1, 8, 1, 9, 1},                      // a domain-7 block
        {0, 5, 1, 10, 1, 11, 6, 1, 7},              // an idiom block, another block
        {0, 16, 1, 16, 1, 17, 1, 17, 1},            // nested domain-4 blocks
        {0, 16, 1, 6, 1, 7, 17, 1},                 // a block inside a domain-4 block
        {0, 16, 16, 16, 16, 16, 16, 16, 16, 16, 1}, // deeper than the stack holds
        {0, 17, 7, 9, 11, 1},                       // closing lines without their openings
    };
    for (Bytes b : entries) {
        Walk(b);
        b[0] = 1;
        Walk(b);
        // Every cut of the entry: the walks meet its end at every line.
        for (std::size_t n = 1; n < b.size(); ++n)
            Walk(Bytes(b.begin(), b.begin() + static_cast<long>(n)));
    }
    SUCCEED();
}

TEST(CustomWalks, RandomEntriesEndAtTheEntry) {
    std::mt19937 random(49);
    for (int i = 0; i < 400; ++i) {
        Bytes b(1 + random() % 40);
        for (auto& v : b)
            v = static_cast<std::uint8_t>(random());
        Walk(b);
    }
    SUCCEED();
}

} // namespace

namespace {

/// The lines an explanation walk (kind 32) visits forward from line 0, whose domain-4 block
/// is the walk's unit (the fixture's rules with domain 4 as the explanation domain).
// (The engine's rule object reads its lines through the decoder, so only 587's own walk, which
// reads them through the rule object's slot, can walk lines given here.)
template <class R> std::vector<WORD> ExplanationWalk(const std::vector<WORD>& tags) {
    std::string rules = customdicttest::kRules;
    rules.replace(rules.find("domain-table: 0 0 0"), 19, "domain-table: 0 0 4");
    const tagTagRuleInfo tables = walkfuzz::TablesOf(rules);
    walkfuzz::CLinesRule<R> rule(tables, tags);
    rule.SetActTagListType(0);
    rule.InitTagRule();
    rule.SetEffectDom(rule.GetBgnDomain(32), rule.GetEndDomain(32));
    rule.BuildDomainStack(0, 1);
    std::vector<WORD> found;
    DWORD entry = 0;
    WORD line = 0, flag = 0, out[CKTListString::kLineRoom] = {};
    while (rule.GetNextTagLine(32, &entry, &line, &flag, out) != 0xFFFF && found.size() < 20)
        found.push_back(line);
    return found;
}

TEST(CustomWalks, Dictionary587LowersTheStartDepthAfterAClosedDomain4Block) {
    // Lines: open 4, text, open 4, text, close 4, close 4, text. The engine's walk ends at the
    // block's own end (line 5); 587's, having just closed a domain-4 block, takes that end for
    // the inner block's and goes on to line 6.
    const std::vector<WORD> tags = {16, 1, 16, 1, 17, 17, 1};
    EXPECT_EQ(ExplanationWalk<CCustomTagRule587>(tags), (std::vector<WORD>{1, 6}));
    // A text line between the two closing lines clears the mark: the walk ends as the engine's.
    const std::vector<WORD> apart = {16, 1, 16, 1, 17, 1, 17, 1};
    EXPECT_EQ(ExplanationWalk<CCustomTagRule587>(apart), (std::vector<WORD>{1, 5}));
}

} // namespace
