// The example search over example indexes on an in-memory unit: prefix and
// whole words, repeated words, inflected forms through the system
// multi-index file's inflection index, results paged as the list model does
// against a brute-force filter of the examples (hand-picked inputs and 100
// random two-word inputs), the ordered mode with marked groups over a
// multi-index file, and the dictionary filter of a multi-index result.
#include "AndSearchSupport.h"

#include "KTCommon/UserSetting.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <random>

namespace {

using namespace andsearch;

constexpr WORD kDict = 0x0123;
constexpr WORD kSystemMultiIndex = 4099;

const std::vector<std::vector<std::string>> kFamilies = {
    {"TAKE", "TAKES", "TOOK", "TAKEN", "TAKING"},
    {"GO", "GOES", "WENT", "GONE", "GOING"},
};

/// Counts the mask steps of the ordinary path.
class CCountingSearch : public CKTAndSearch {
public:
    using CKTAndSearch::CKTAndSearch;
    int andSetMaskForMatch(const BYTE* word) override {
        ++steps;
        return CKTAndSearch::andSetMaskForMatch(word);
    }
    int steps = 0;
};

/// A dictionary with an example index and the system multi-index file with the inflection
/// index; the search object over them.
struct CAndHost {
    CDataFileHost host{64};
    TAndIndex idx;
    std::unique_ptr<CCountingSearch> search;
    CAndHost(const std::vector<std::vector<std::string>>& examples,
             const std::vector<std::vector<std::string>>& families = kFamilies,
             const std::map<std::string, std::vector<DWORD>>& listOrder = {}) {
        if (!BuildAndIndex(examples, idx, {}, false, {}, listOrder))
            return;
        host.Add("EX.DAT",
                 DataFileWithContainer(tools::dictbuild::BuildIndexContainer(
                     {{kt::exindex::kKindExampleLatin, idx.bytes}}, 3)),
                 kDict);
        if (!families.empty())
            host.Add("SYS.IDX",
                     tools::dictbuild::BuildIndexContainer(
                         {{kt::exindex::kKindInflection, BuildInflectionIndex(families)}}, 3),
                     kSystemMultiIndex, 0);
        host.Open();
        search = std::make_unique<CCountingSearch>(host.project);
    }
    std::vector<tagEntryInfo> Run(const std::string& input) {
        tagNormalSearchInfo r = AndRequest(kDict, input);
        search->steps = 0;
        search->InitSearch(&r);
        search->StartSearch();
        return PageAll(*search);
    }
};

/// Examples over a small vocabulary with the cases the Part names.
std::vector<std::vector<std::string>> HandExamples() {
    return {
        {"TAKE", "OFF", "YOUR", "HAT"}, // 0
        {"TAKE", "AN", "OFFER"},        // 1: OFF as a prefix
        {"TOOK", "IT", "OFF"},          // 2: an inflected form of TAKE
        {"GO", "HOME"},                 // 3
        {"GO", "GO", "GO"},             // 4
        {"WENT", "OFF"},                // 5
        {"OFF", "WE", "GO"},            // 6
        {"TAKEN", "ABACK"},             // 7
        {"TAKEOVER", "OF", "OFFICE"},   // 8: TAKE only as a prefix
        {"TAKE", "OF"},                 // 9
    };
}

TEST(AndSearch, RightmostWordIsAPrefixUnlessTheInputEndsWithASpace) {
    CAndHost h(HandExamples());
    ASSERT_TRUE(h.search);
    struct Case {
        std::string input;
        std::vector<DWORD> expected;
    };
    const std::vector<Case> cases = {
        // TAKE (and its forms) as a whole word, OFF as a prefix: OFF, OFFER.
        {"TAKE OFF", {0, 1, 2}},
        // Both whole words: OFFER no longer fits.
        {"TAKE OFF ", {0, 2}},
        {"TAKE", {0, 1, 2, 7, 8, 9}},
        {"TAKE ", {0, 1, 2, 7, 9}},
        // Two spaces: only the word right of them counts.
        {"HAT  OFF ", {0, 2, 5, 6}},
        {"TAKE ZZZ", {}}, // a word without match empties everything
        {"ZZZ TAKE", {}},
        {" ", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input '" + c.input + "'");
        const std::vector<tagEntryInfo> recs = h.Run(c.input);
        EXPECT_EQ(SearchNumbers(recs), c.expected);
        EXPECT_EQ(SearchNumbers(recs), Expected(h.idx, c.input, kFamilies));
        EXPECT_EQ(h.search->GetAndSearchSum(), c.expected.size());
        for (const tagEntryInfo& r : recs) {
            EXPECT_EQ(r.wDictID, kDict);
            EXPECT_EQ(r.dwEntryNo, TAndIndex::Entry(r.dwSearchNo));
            EXPECT_EQ(r.wLineOffset, TAndIndex::Line(r.dwSearchNo));
            EXPECT_EQ(r.wIndexKind, kt::exindex::kKindExampleLatin);
            EXPECT_EQ(r.wLineOffset2, 0xFFFF);
        }
        if (recs.size() == 1) {
            EXPECT_EQ(recs[0].dwFlags, (0x1010u | KTENTRY_FIRST | KTENTRY_LAST) & ~KTENTRY_RESULT);
        } else if (recs.size() > 1) {
            EXPECT_EQ(recs.front().dwFlags, 0x0010u | KTENTRY_FIRST);
            EXPECT_EQ(recs.back().dwFlags, 0x0010u | KTENTRY_LAST);
            EXPECT_EQ(recs[1].dwFlags & 0xFFFF, recs.size() > 2 ? 0x1010u : 0x0810u);
        }
    }
}

TEST(AndSearch, ARepeatedWordChangesTheMaskOnce) {
    CAndHost h(HandExamples());
    ASSERT_TRUE(h.search);
    const auto once = SearchNumbers(h.Run("GO "));
    EXPECT_EQ(h.search->steps, 1);
    const auto twice = SearchNumbers(h.Run("GO GO "));
    EXPECT_EQ(h.search->steps, 1);
    EXPECT_EQ(twice, once);
    EXPECT_EQ(twice, (std::vector<DWORD>{3, 4, 5, 6}));
    // The left occurrence still adds its forms to the matched-word list: "GO" heads a group
    // once, its forms follow it, and each group is closed.
    const auto words = h.search->MatchedWords();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(std::string(words[0].begin(), words[0].end()), "GO");
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                            [](const auto& w) {
                                return w == std::vector<BYTE>{'G', 'O'};
                            }),
              1 + 2); // the input word, and the form GO of each occurrence
    EXPECT_GE(std::count_if(words.begin(), words.end(),
                            [](const auto& w) { return w == std::vector<BYTE>{0xFF}; }),
              2);
}

TEST(AndSearch, AnInflectedFormReachesTheExamplesOfItsFamily) {
    CAndHost h(HandExamples());
    ASSERT_TRUE(h.search);
    // "TOOK" reaches 0 and 1 (TAKE), 7 (TAKEN) and 2 (TOOK itself).
    EXPECT_EQ(SearchNumbers(h.Run("TOOK ")), (std::vector<DWORD>{0, 1, 2, 7, 9}));
    EXPECT_EQ(SearchNumbers(h.Run("WENT OFF ")), (std::vector<DWORD>{5, 6}));
    // Without the inflection index a word only finds itself.
    CAndHost bare(HandExamples(), {});
    ASSERT_TRUE(bare.search);
    EXPECT_EQ(SearchNumbers(bare.Run("TOOK ")), (std::vector<DWORD>{2}));
}

TEST(AndSearch, AListThatStartsAgainLowerStaysInsideTheScratchWindow) {
    // A damaged example list of A: 17000 moves the window to 16,384; 9000 comes lower and
    // restarts at window 0, from where it lies a whole window further on. The search must not
    // write past its 8,192-number scratch (the bounds check of the sanitizer build catches it),
    // and lists only examples that hold both words.
    std::vector<std::vector<std::string>> ex(17001, {"X"});
    ex[9000] = {"A", "BIT"};
    ex[17000] = {"A", "BIT"};
    for (const std::vector<DWORD>& order :
         {std::vector<DWORD>{17000, 9000}, std::vector<DWORD>{17000, 9000, 17000},
          std::vector<DWORD>{9000, 17000, 5, 16999, 1}}) {
        CAndHost h(ex, {}, {{"A", order}});
        ASSERT_TRUE(h.search);
        for (const std::string in : {"A BIT", "BIT A ", "A BIT "}) {
            SCOPED_TRACE(in);
            for (DWORD n : SearchNumbers(h.Run(in)))
                EXPECT_TRUE(n == 9000 || n == 17000) << n;
        }
    }
}

TEST(AndSearch, PagingBothWaysAndInBatches) {
    CAndHost h(HandExamples());
    ASSERT_TRUE(h.search);
    tagNormalSearchInfo r = AndRequest(kDict, "TAKE");
    h.search->InitSearch(&r);
    h.search->StartSearch();
    tagEntryInfo from, out[10];
    KTEntryInfoSetNull(&from);
    ASSERT_EQ(h.search->GetNextRecord(out, &from, 4), 4u);
    EXPECT_EQ(SearchNumbers({out, out + 4}), (std::vector<DWORD>{0, 1, 2, 7}));
    EXPECT_TRUE(out[0].dwFlags & KTENTRY_FIRST);
    EXPECT_FALSE(out[3].dwFlags & KTENTRY_LAST);
    // The rest: fewer than asked, the last marked.
    tagEntryInfo last = out[3];
    ASSERT_EQ(h.search->GetNextRecord(out, &last, 10), 2u);
    EXPECT_EQ(out[0].dwSearchNo, 8u);
    EXPECT_TRUE(out[1].dwFlags & KTENTRY_LAST);
    // Backwards from the end: nearest first.
    KTEntryInfoSetNull(&from);
    ASSERT_EQ(h.search->GetPrevRecord(out, &from, 10), 6u);
    EXPECT_EQ(SearchNumbers({out, out + 6}), (std::vector<DWORD>{9, 8, 7, 2, 1, 0}));
    EXPECT_TRUE(out[5].dwFlags & KTENTRY_FIRST);
    EXPECT_TRUE(out[0].dwFlags & KTENTRY_LAST);
    // Counting without output.
    KTEntryInfoSetNull(&from);
    EXPECT_EQ(h.search->GetNextRecord(nullptr, &from, 100), 6u);
}

TEST(AndSearch, RandomTwoWordInputsEqualTheBruteForceFilter) {
    std::vector<std::string> vocab;
    CAndHost h(RandomExamples(3000, 5, &vocab));
    ASSERT_TRUE(h.search);
    std::mt19937 rng(9);
    int nonEmpty = 0;
    for (int q = 0; q < 100; ++q) {
        const std::string input = RandomInput(rng, vocab);
        SCOPED_TRACE("input '" + input + "'");
        const std::vector<DWORD> expected = Expected(h.idx, input, kFamilies);
        ASSERT_EQ(SearchNumbers(h.Run(input)), expected);
        nonEmpty += expected.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 50);
}

// ---- Multi-index file: ordered mode and the dictionary filter ----

constexpr WORD kDictA = 0x0201, kDictB = 0x0202;

/// The multi-index file holding an example index of two dictionaries (the first `split`
/// examples are A's) and the inflection index; requests of the pseudo dictionary 0xFFF2.
struct CMultiHost {
    CDataFileHost host{64};
    TAndIndex idx;
    CKTAndSearch search{nullptr};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    std::unique_ptr<CKTAndSearch> s;
    CMultiHost(const std::vector<std::vector<std::string>>& examples, DWORD split,
               const std::map<DWORD, TItems>& items, bool marked,
               const std::vector<std::vector<std::string>>& families = kFamilies) {
        if (!BuildAndIndex(examples, idx, items, marked,
                           {{kDictA, split}, {kDictB, DWORD(examples.size()) - split}}))
            return;
        host.Add("SYS.IDX",
                 tools::dictbuild::BuildIndexContainer(
                     {{kt::exindex::kKindExampleMulti, idx.bytes},
                      {kt::exindex::kKindInflection, BuildInflectionIndex(families, 2)}},
                     3, 2),
                 kSystemMultiIndex, 0);
        host.Open();
        s = std::make_unique<CKTAndSearch>(host.project);
    }
    std::vector<tagEntryInfo> Run(const std::string& input, std::vector<WORD> dicts) {
        std::fill(std::begin(list), std::end(list), 0xFFFF);
        std::copy(dicts.begin(), dicts.end(), list);
        list[KT_SEARCH_DICTLIST_IDS] = WORD(dicts.size());
        tagNormalSearchInfo r = AndRequest(0xFFF2, input);
        r.SetDictList(list);
        s->InitSearch(&r);
        s->StartSearch();
        return PageAll(*s);
    }
};

TEST(AndSearchMulti, OrderedModeDropsOutOfOrderExamplesAndBacksUpInMarkedGroups) {
    const std::vector<std::vector<std::string>> ex = {
        {"TAKE", "OFF"},           // 0: in order
        {"OFF", "TAKE"},           // 1: out of order
        {"TAKE", "X", "OFF"},      // 2: in order with a word between
        {"TAKE", "Y", "OFF"},      // 3: group {TAKE Y | TAKE OFF}: the second alternative
        {"OFF", "TAKE", "Y", "Z"}, // 4: group {TAKE | Y Z} after OFF: no order
        {"TOOK", "OFF"},           // 5: a form of TAKE in order
        {"OFF"},                   // 6: one word
    };
    TAndIndex probe;
    ASSERT_TRUE(BuildAndIndex(ex, probe));
    auto n = [&](const char* w) { return probe.number.at(w); };
    constexpr DWORD G = 0x8000, A = 0x4000;
    std::map<DWORD, TItems> items;
    for (DWORD e = 0; e < ex.size(); ++e)
        for (const std::string& w : ex[e])
            items[e].push_back(n(w.c_str()));
    items[3] = {G | n("TAKE"), n("Y"), A | n("TAKE"), G | n("OFF")};
    items[4] = {n("OFF"), G | n("TAKE"), A | n("Y"), G | n("Z")};
    CMultiHost h(ex, 4, items, true);
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 1);
    const std::vector<tagEntryInfo> recs = h.Run("TAKE OFF ", {kDictA, kDictB});
    EXPECT_EQ(SearchNumbers(recs), (std::vector<DWORD>{0, 2, 3, 5}));
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].wDictID, kDictA);
    EXPECT_EQ(recs[3].wDictID, kDictB);
    EXPECT_EQ(recs[1].dwFlags, 0x3000u); // example records of the multi-dictionary search
    // Without the setting every example with both words stays.
    COrderSetting off(h.host.project, 0);
    EXPECT_EQ(SearchNumbers(h.Run("TAKE OFF ", {kDictA, kDictB})),
              (std::vector<DWORD>{0, 1, 2, 3, 4, 5}));
}

TEST(AndSearchMulti, OrderedModeKeepsThirteenInflectedFormsOfAWord) {
    // TAKE's inflection run holds TAKE and twelve more forms: the word record keeps all
    // thirteen besides TAKE's own range, so an example holding only the last form before
    // OFF is in order, as the examples of the other forms are; OFF before a form is not.
    std::vector<std::string> family = {"TAKE"};
    for (char c = 'A'; c < 'A' + 12; ++c)
        family.push_back(std::string("F") + c);
    std::vector<std::vector<std::string>> ex;
    for (const std::string& w : family)
        ex.push_back({w, "OFF"});
    ex.push_back({"OFF", family.back()});
    CMultiHost h(ex, 4, {}, false, {family});
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 1);
    std::vector<DWORD> inOrder(family.size());
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(SearchNumbers(h.Run("TAKE OFF ", {kDictA, kDictB})), inOrder);
}

TEST(AndSearchMulti, OrderedModeVerifiesLaterBatchesAsTheWalkGoes) {
    // 2,400 examples holding TAKE and OFF in random order: more in-order ones than the first
    // batch keeps, so later batches are verified while paging (both directions).
    std::mt19937 rng(3);
    std::vector<std::vector<std::string>> ex;
    std::vector<DWORD> inOrder;
    for (DWORD e = 0; e < 2400; ++e) {
        std::vector<std::string> w = {"A", "TAKE", "B", "OFF"};
        if (rng() % 3 == 0)
            std::swap(w[1], w[3]);
        else
            inOrder.push_back(e);
        ex.push_back(w);
    }
    CMultiHost h(ex, 1000, {}, false);
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 1);
    const std::vector<tagEntryInfo> recs = h.Run("TAKE OFF ", {kDictA, kDictB});
    ASSERT_GT(inOrder.size(), 1400u);
    EXPECT_EQ(SearchNumbers(recs), inOrder);
    // From the end backwards, after a fresh start.
    tagNormalSearchInfo r = AndRequest(0xFFF2, "TAKE OFF ");
    r.SetDictList(h.list);
    h.s->InitSearch(&r);
    h.s->StartSearch();
    std::vector<DWORD> back;
    tagEntryInfo cur, rec;
    KTEntryInfoSetNull(&cur);
    while (back.size() < 5000 && h.s->GetPrevRecord(&rec, &cur, 1) == 1) {
        back.push_back(rec.dwSearchNo);
        cur = rec;
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, inOrder);
}

TEST(AndSearchMulti, TheRequestListPicksAndOrdersTheDictionariesRuns) {
    const std::vector<std::vector<std::string>> ex = {{"GO"}, {"GO", "HOME"},   {"HOME"},
                                                      {"GO"}, {"WENT", "HOME"}, {"GO"}};
    CMultiHost h(ex, 3, {}, false);
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 0);
    EXPECT_EQ(SearchNumbers(h.Run("GO ", {kDictA, kDictB})), (std::vector<DWORD>{0, 1, 3, 4, 5}));
    // B's run first when the list names B first.
    EXPECT_EQ(SearchNumbers(h.Run("GO ", {kDictB, kDictA})), (std::vector<DWORD>{3, 4, 5, 0, 1}));
    const auto onlyB = h.Run("GO ", {kDictB});
    EXPECT_EQ(SearchNumbers(onlyB), (std::vector<DWORD>{3, 4, 5}));
    for (const tagEntryInfo& r : onlyB)
        EXPECT_EQ(r.wDictID, kDictB);
    // As many IDs as the file has dictionaries, one of them foreign: A's run is still dropped.
    EXPECT_EQ(SearchNumbers(h.Run("GO ", {kDictB, 0x0999})), (std::vector<DWORD>{3, 4, 5}));
}

} // namespace

namespace {

TEST(AndSearchGarbage, CorruptIndexesGiveResultsOrNoneButNeverFail) {
    // The hand index with random bytes changed (header, word list and tables alike): every
    // search ends and pages within the mask's bounds.
    TAndIndex base;
    ASSERT_TRUE(BuildAndIndex(HandExamples(), base));
    const Bytes infl = BuildInflectionIndex(kFamilies);
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        Bytes bytes = base.bytes;
        Bytes inflBytes = infl;
        const int changes = 1 + int(rng() % 8);
        for (int c = 0; c < changes; ++c) {
            Bytes& b = rng() % 4 ? bytes : inflBytes;
            // Mostly the header, where one byte changes a whole table.
            const std::size_t at = rng() % 2 ? rng() % 512 : rng() % b.size();
            b[at] = BYTE(rng());
        }
        CDataFileHost host{64};
        host.Add("EX.DAT",
                 DataFileWithContainer(tools::dictbuild::BuildIndexContainer(
                     {{kt::exindex::kKindExampleLatin, bytes}}, 3)),
                 kDict);
        host.Add(
            "SYS.IDX",
            tools::dictbuild::BuildIndexContainer({{kt::exindex::kKindInflection, inflBytes}}, 3),
            kSystemMultiIndex, 0);
        host.Open();
        auto s = std::make_unique<CKTAndSearch>(host.project);
        for (const char* input : {"TAKE OFF", "GO GO ", "TOOK ", "O"}) {
            tagNormalSearchInfo r = AndRequest(kDict, input);
            s->InitSearch(&r);
            s->StartSearch();
            const auto fwd = PageAll(*s);
            EXPECT_LE(fwd.size(), s->GetAndSearchSum());
            tagEntryInfo from, out[4];
            KTEntryInfoSetNull(&from);
            EXPECT_LE(s->GetPrevRecord(out, &from, 4), 4u);
        }
    }
}

} // namespace

#include "tools/ExampleIndexBuilder.h"

namespace {

TEST(AndSearchBuilt, RandomTwoWordInputsOverTheBuildersIndexesEqualTheBruteForceFilter) {
    // The same search over indexes made by the example and inflection index builders: a word
    // reaches its own examples and those of its forms (inflected to base and base to
    // inflected, as the builder maps them).
    namespace db = tools::dictbuild;
    std::vector<std::string> vocab;
    const auto texts = RandomExamples(2500, 21, &vocab);
    std::vector<db::TExample> examples;
    for (std::size_t e = 0; e < texts.size(); ++e) {
        db::TExample x;
        x.dwEntry = TAndIndex::Entry(DWORD(e));
        x.wLineOffset = TAndIndex::Line(DWORD(e));
        for (const std::string& w : texts[e])
            x.text += w + " ";
        examples.push_back(x);
    }
    db::TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(db::BuildExampleIndex({}, examples, built, error)) << error;
    std::vector<db::TInflection> pairs;
    for (const auto& f : kFamilies)
        for (std::size_t i = 1; i < f.size(); ++i)
            pairs.push_back({f[i], f[0]});
    db::TBuiltInflectionIndex infl;
    ASSERT_TRUE(db::BuildInflectionIndex({}, pairs, infl, error)) << error;
    std::map<std::string, std::vector<std::string>> forms;
    for (std::size_t w = 0; w < infl.words.size(); ++w)
        forms[infl.words[w]] = infl.forms[w];

    CDataFileHost host{64};
    host.Add("EX.DAT",
             DataFileWithContainer(
                 db::BuildIndexContainer({{kt::exindex::kKindExampleLatin, built.bytes}}, 3)),
             kDict);
    host.Add("SYS.IDX", db::BuildIndexContainer({{kt::exindex::kKindInflection, infl.bytes}}, 3),
             kSystemMultiIndex, 0);
    host.Open();
    auto s = std::make_unique<CKTAndSearch>(host.project);

    auto expected = [&](const std::string& input) {
        std::vector<DWORD> out;
        const auto words = InputWords(input);
        for (DWORD e = 0; e < built.examples.size() && !words.empty(); ++e) {
            const auto ew = db::ExampleWords(built.examples[e].text);
            bool all = true;
            for (const auto& [w, exact] : words) {
                std::set<std::string> ok{w};
                if (forms.count(w))
                    ok.insert(forms[w].begin(), forms[w].end());
                bool found = false;
                for (const std::string& t : ew)
                    found = found || ok.count(t) || (!exact && t.compare(0, w.size(), w) == 0);
                all = all && found;
            }
            if (all)
                out.push_back(e);
        }
        return out;
    };
    std::mt19937 rng(31);
    int nonEmpty = 0;
    for (int q = 0; q < 100; ++q) {
        const std::string input = RandomInput(rng, vocab);
        SCOPED_TRACE("input '" + input + "'");
        tagNormalSearchInfo r = AndRequest(kDict, input);
        s->InitSearch(&r);
        s->StartSearch();
        const auto recs = PageAll(*s);
        const auto want = expected(input);
        ASSERT_EQ(SearchNumbers(recs), want);
        for (const tagEntryInfo& rec : recs) {
            ASSERT_EQ(rec.dwEntryNo, built.examples[rec.dwSearchNo].dwEntry);
            ASSERT_EQ(rec.wLineOffset, built.examples[rec.dwSearchNo].wLineOffset);
        }
        nonEmpty += want.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 30);
    // "TOOK" reaches the examples of its base form.
    tagNormalSearchInfo r = AndRequest(kDict, "TOOK ");
    s->InitSearch(&r);
    s->StartSearch();
    const auto took = SearchNumbers(PageAll(*s));
    EXPECT_EQ(took, expected("TOOK "));
    EXPECT_TRUE(std::any_of(took.begin(), took.end(), [&](DWORD e) {
        const auto ew = db::ExampleWords(built.examples[e].text);
        return std::count(ew.begin(), ew.end(), "TAKE") &&
               !std::count(ew.begin(), ew.end(), "TOOK");
    }));
}

TEST(AndSearchBuilt, TypeCodesOfADictionarysOwnIndexFilterButNeverNameTheDictionary) {
    // A dictionary's own example index whose records carry type codes (one nibble each, two to
    // a record): the codes choose examples when the option word asks for a type (the input
    // order setting makes it 1), and every record is the request's dictionary either way.
    namespace db = tools::dictbuild;
    const char* texts[] = {"take it off", "take a walk", "go home",
                           "take off",    "take care",   "we go"};
    std::vector<db::TExample> examples;
    for (DWORD e = 0; e < 6; ++e) {
        db::TExample x;
        x.dwEntry = TAndIndex::Entry(e);
        x.wLineOffset = TAndIndex::Line(e);
        x.text = texts[e];
        x.dwCode = e % 2 ? 0x02 : 0x31; // types {0, 2} or {3, 1}
        examples.push_back(x);
    }
    db::TExampleIndexShape shape;
    shape.bCodeNibs = 2;
    db::TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(db::BuildExampleIndex(shape, examples, built, error)) << error;
    CDataFileHost host{64};
    host.Add("EX.DAT",
             DataFileWithContainer(
                 db::BuildIndexContainer({{kt::exindex::kKindExampleLatin, built.bytes}}, 3)),
             kDict);
    host.Open();
    auto s = std::make_unique<CKTAndSearch>(host.project);
    for (const int order : {0, 1}) {
        SCOPED_TRACE("order setting " + std::to_string(order));
        COrderSetting setting(host.project, order);
        std::vector<DWORD> want;
        for (DWORD e = 0; e < built.examples.size(); ++e) {
            const auto ew = db::ExampleWords(built.examples[e].text);
            if (std::count(ew.begin(), ew.end(), "TAKE") &&
                (order == 0 || (built.examples[e].dwCode & 0xF) == 1))
                want.push_back(e);
        }
        ASSERT_EQ(want.size(), order == 0 ? 4u : 2u);
        tagNormalSearchInfo r = AndRequest(kDict, "TAKE ");
        s->InitSearch(&r);
        s->StartSearch();
        const auto recs = PageAll(*s);
        EXPECT_EQ(SearchNumbers(recs), want);
        for (const tagEntryInfo& rec : recs)
            EXPECT_EQ(rec.wDictID, kDict) << rec.dwSearchNo;
    }
}

} // namespace
