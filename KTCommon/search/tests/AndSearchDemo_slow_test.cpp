// The example search on the demo unit (scripts/demo-unit): GCIDE's example
// index and the multi-index file's inflection index, 100 random two-word
// inputs (words of random examples, the right one sometimes cut to a prefix)
// against a brute-force filter of the example list the index was built from;
// the same inputs through the multi-dictionary example search over the
// multi-index file's example index (kind 16: GCIDE's quoted examples alone)
// and its phrase index (kind 17: GCIDE's phrases alone), each against the
// same filter of its own list.
// The image is built first when needed (DemoImage.h).
#include "AndSearchSupport.h"
#include "KTCommon/KTMultiExamSearch.h"
#include "tools/ExampleIndexBuilder.h"

#include "DemoImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>

namespace {

namespace fs = std::filesystem;
namespace db = tools::dictbuild;
constexpr WORD kGcide = 0x0101;

std::string Text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// An example list of the demo build and the words of each example, numbered as its index
/// numbers them (the list sorted by entry and line).
struct TDemoList {
    std::vector<db::TExample> examples;
    std::vector<std::vector<std::string>> words;
};

TDemoList ReadList(const fs::path& path) {
    TDemoList l;
    std::string error;
    EXPECT_TRUE(db::ParseExampleList(Text(path), l.examples, error)) << path << ": " << error;
    std::stable_sort(l.examples.begin(), l.examples.end(), [](const auto& a, const auto& b) {
        return a.dwEntry != b.dwEntry ? a.dwEntry < b.dwEntry : a.wLineOffset < b.wLineOffset;
    });
    for (const db::TExample& e : l.examples)
        l.words.push_back(db::ExampleWords(e.text));
    return l;
}

TEST(AndSearchDemo, RandomTwoWordInputsEqualTheBruteForceFilter) {
    const fs::path dir = demoimage::DemoUnitDir();
    const fs::path data = dir / "image/e-dict/Data";
    if (!fs::exists(data / "GCIDE.dat") || !fs::exists(dir / "work/gcide.examples"))
        FAIL() << "no demo image in " << dir << " (scripts/demo-unit)";
    std::string error;
    const TDemoList all = ReadList(dir / "work/gcide.examples");
    const TDemoList quotations = ReadList(dir / "work/gcide.quotations");
    const TDemoList phrases = ReadList(dir / "work/gcide.phrases");
    // The two parts of the whole list (the quotations only those on example lines).
    ASSERT_FALSE(quotations.examples.empty());
    ASSERT_FALSE(phrases.examples.empty());
    ASSERT_LE(quotations.examples.size() + phrases.examples.size(), all.examples.size());
    const std::vector<db::TExample>& examples = all.examples;
    const std::vector<std::vector<std::string>>& words = all.words;
    std::map<std::string, std::set<std::string>> forms;
    std::vector<db::TInflection> pairs;
    if (fs::exists(dir / "work/gcide.inflections") &&
        db::ParseInflectionList(Text(dir / "work/gcide.inflections"), pairs, error))
        for (const db::TInflection& p : pairs) {
            const auto i = db::ExampleWords(p.inflected), b = db::ExampleWords(p.base);
            if (i.size() == 1 && b.size() == 1) {
                forms[i[0]].insert(b[0]);
                forms[b[0]].insert(i[0]);
            }
        }

    CDataFileHost host(8192);
    std::ifstream gcide(data / "GCIDE.dat", std::ios::binary),
        multi(data / "MultiIdx.bin", std::ios::binary);
    host.Add("GCIDE.dat", Bytes(std::istreambuf_iterator<char>(gcide), {}), kGcide);
    host.Add("MultiIdx.bin", Bytes(std::istreambuf_iterator<char>(multi), {}), 4099, 0);
    host.Open();
    auto search = std::make_unique<CKTAndSearch>(host.project);
    auto multiSearch = std::make_unique<CKTMultiExamSearch>(host.project);
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    std::fill(std::begin(list), std::end(list), 0xFFFF);
    list[0] = 0x0101;
    list[1] = 0x0102;
    list[2] = 0x0103;
    list[KT_SEARCH_DICTLIST_IDS] = 3;

    std::mt19937 rng(18);
    int nonEmpty = 0, nonEmptyMulti = 0;
    for (int q = 0; q < 100; ++q) {
        const auto& a = words[rng() % words.size()];
        const auto& b = words[rng() % words.size()];
        if (a.empty() || b.empty())
            continue;
        std::string left = a[rng() % a.size()], right = b[rng() % b.size()];
        if (rng() % 3 == 0 && right.size() > 2)
            right.resize(2 + rng() % (right.size() - 2));
        const std::string input = left + " " + right + (rng() % 2 ? " " : "");
        SCOPED_TRACE("input '" + input + "'");
        const auto in = andsearch::InputWords(input);
        // The numbers of a list's examples that hold every word of the input (or a form of it).
        auto filter = [&](const TDemoList& list) {
            std::vector<DWORD> out;
            for (DWORD e = 0; e < list.words.size(); ++e) {
                bool every = true;
                for (const auto& [w, exact] : in) {
                    std::set<std::string> ok{w};
                    if (forms.count(w))
                        ok.insert(forms[w].begin(), forms[w].end());
                    bool found = false;
                    for (const std::string& t : list.words[e])
                        found = found || ok.count(t) || (!exact && t.compare(0, w.size(), w) == 0);
                    every = every && found;
                }
                if (every)
                    out.push_back(e);
            }
            return out;
        };
        const std::vector<DWORD> want = filter(all);
        tagNormalSearchInfo r = andsearch::AndRequest(kGcide, input);
        search->InitSearch(&r);
        search->StartSearch();
        const auto recs = andsearch::PageAll(*search);
        ASSERT_EQ(andsearch::SearchNumbers(recs), want);
        for (const tagEntryInfo& rec : recs)
            ASSERT_EQ(rec.dwEntryNo, examples[rec.dwSearchNo].dwEntry);
        // The example search (multi-dictionary mode 2) reads kind 16, the phrase search (mode
        // 3) kind 17, as the unit's pseudo entries name them.
        for (const auto& [kind, mode, sub] :
             {std::tuple<WORD, BYTE, const TDemoList*>{16, 2, &quotations}, {17, 3, &phrases}}) {
            SCOPED_TRACE("multi-index kind " + std::to_string(kind));
            r = andsearch::AndRequest(0xFFF2, input);
            r.bMultiMode = mode;
            r.wSearchNo = kind;
            r.SetDictList(list);
            multiSearch->InitSearch(&r);
            multiSearch->StartSearch();
            const auto multiRecs = andsearch::PageAll(*multiSearch);
            const std::vector<DWORD> subWant = filter(*sub);
            ASSERT_EQ(andsearch::SearchNumbers(multiRecs), subWant) << "multi-dictionary search";
            for (const tagEntryInfo& rec : multiRecs) {
                ASSERT_EQ(rec.wDictID, kGcide);
                ASSERT_EQ(rec.dwEntryNo, sub->examples[rec.dwSearchNo].dwEntry);
                ASSERT_EQ(rec.wLineOffset, sub->examples[rec.dwSearchNo].wLineOffset);
            }
            nonEmptyMulti += subWant.empty() ? 0 : 1;
        }
        nonEmpty += want.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 0);
    EXPECT_GT(nonEmptyMulti, 0);
}

} // namespace
