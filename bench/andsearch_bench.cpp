// vardelin-bench-andsearch: speed of a two-word example search.
//
// It generates --examples example sentences over a vocabulary with a skewed
// (Zipf-like) word frequency, builds their example index (word list, example
// lists, records, word-order data) into a data file on an in-memory unit
// read through the engine's block cache, and times for --queries random
// two-word inputs (the left word whole, the right one a prefix):
//   search  InitSearch, StartSearch and every record fetched one at a time,
//           as the list model pages through the results;
//   scan    a brute-force scan of the same examples in memory that finds the
//           same examples (the floor).
// It prints the median and 95th percentile of each and the mean result count,
// and checks that both found the same examples.
#include "AndSearchSupport.h"
#include "BenchStats.h"
#include "cli/Cli.h"
#include "tools/ExampleIndexBuilder.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <random>

using bench::Clock;

namespace {

constexpr const char* kName = "vardelin-bench-andsearch";

using bench::Millis;
using bench::Percentiles;

/// Reads a whole file; empty when it cannot be read.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Times one search and one scan per input; prints the figures; 0, or 1 when results differ.
int Measure(CKTAndSearch& search, WORD dictID, const andsearch::TAndIndex& idx,
            const std::vector<std::string>& inputs,
            const std::vector<std::vector<std::string>>& families, const char* what) {
    std::vector<double> tSearch, tScan;
    std::size_t results = 0, mismatches = 0;
    for (int round = 0; round < 2; ++round) { // the first round warms the cache
        tSearch.clear();
        tScan.clear();
        for (const std::string& in : inputs) {
            auto t0 = Clock::now();
            tagNormalSearchInfo r = andsearch::AndRequest(dictID, in);
            search.InitSearch(&r);
            search.StartSearch();
            const auto got = andsearch::SearchNumbers(andsearch::PageAll(search));
            tSearch.push_back(Millis(Clock::now() - t0));
            t0 = Clock::now();
            const auto want = andsearch::Expected(idx, in, families);
            tScan.push_back(Millis(Clock::now() - t0));
            if (round == 1) {
                results += got.size();
                mismatches += got != want ? 1 : 0;
            }
        }
    }
    auto [sMed, s95] = Percentiles(tSearch);
    auto [bMed, b95] = Percentiles(tScan);
    std::printf("%s: %s: %zu examples, %zu two-word inputs, %.1f results on average\n", kName, what,
                idx.texts.size(), inputs.size(), double(results) / double(inputs.size()));
    std::printf("  search (start + every record)  median %.3f ms  p95 %.3f ms\n", sMed, s95);
    std::printf("  brute-force scan in memory     median %.3f ms  p95 %.3f ms\n", bMed, b95);
    std::printf("  inputs whose results differ: %zu\n", mismatches);
    return mismatches ? 1 : 0;
}

/// The demo unit's GCIDE example index with the multi-index file's inflections.
int RunDemo(const std::string& dir, unsigned queries, std::mt19937& rng) {
    namespace db = tools::dictbuild;
    std::vector<db::TExample> examples;
    std::vector<db::TInflection> pairs;
    std::string error;
    if (!db::ParseExampleList(Slurp(dir + "/work/gcide.examples"), examples, error) ||
        examples.empty()) {
        std::fprintf(stderr, "%s: no demo example list in %s (run scripts/demo-unit)\n", kName,
                     dir.c_str());
        return 1;
    }
    db::ParseInflectionList(Slurp(dir + "/work/gcide.inflections"), pairs, error);
    std::stable_sort(examples.begin(), examples.end(), [](const auto& a, const auto& b) {
        return a.dwEntry != b.dwEntry ? a.dwEntry < b.dwEntry : a.wLineOffset < b.wLineOffset;
    });
    andsearch::TAndIndex idx;
    for (const db::TExample& e : examples)
        idx.texts.push_back(db::ExampleWords(e.text));
    std::vector<std::vector<std::string>> families;
    for (const db::TInflection& p : pairs) {
        const auto i = db::ExampleWords(p.inflected), b = db::ExampleWords(p.base);
        if (i.size() == 1 && b.size() == 1)
            families.push_back({i[0], b[0]});
    }
    const std::string data = Slurp(dir + "/image/e-dict/Data/GCIDE.dat");
    const std::string multi = Slurp(dir + "/image/e-dict/Data/MultiIdx.bin");
    CDataFileHost host(8192);
    host.Add("GCIDE.dat", Bytes(data.begin(), data.end()), 0x0101);
    host.Add("MultiIdx.bin", Bytes(multi.begin(), multi.end()), 4099, 0);
    host.Open();
    auto search = std::make_unique<CKTAndSearch>(host.project);
    std::vector<std::string> inputs;
    while (inputs.size() < queries) {
        const auto& a = idx.texts[rng() % idx.texts.size()];
        const auto& b = idx.texts[rng() % idx.texts.size()];
        if (a.empty() || b.empty())
            continue;
        std::string right = b[rng() % b.size()];
        if (rng() % 3 == 0 && right.size() > 2)
            right.resize(2 + rng() % (right.size() - 2));
        std::string input = a[rng() % a.size()];
        input += ' ';
        input += right;
        inputs.push_back(input);
    }
    return Measure(*search, 0x0101, idx, inputs, families, "demo unit GCIDE");
}

} // namespace

int main(int argc, char** argv) {
    unsigned examples = 50000, queries = 200, seed = 7;
    tools::cli::CApp app(
        "Speed of a two-word example search over a generated example index on an "
        "in-memory unit (through the block cache), against a brute-force scan of the "
        "same examples in memory, in one run.",
        kName);
    tools::cli::AddVersion(app);
    app.Option("--examples", examples, "Examples generated (default 50000)").Range(10, 1000000);
    app.Option("--queries", queries, "Two-word inputs timed (default 200)").Range(1, 100000);
    app.Option("--seed", seed, "Seed of the examples and inputs (default 7)");
    std::string demo;
    app.Option("--demo", demo,
               "Search GCIDE's example index of this demo unit folder (scripts/demo-unit's "
               "output, e.g. build/demo-unit) instead of generated examples");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    std::mt19937 rng(seed);
    if (!demo.empty())
        return RunDemo(demo, queries, rng);
    std::vector<std::string> vocab;
    const std::string letters = "ABCDEFGHIKLMNOPRSTUWY";
    std::set<std::string> seen;
    while (vocab.size() < 5000) {
        std::string w;
        const int len = 2 + int(rng() % 8);
        for (int i = 0; i < len; ++i)
            w += letters[rng() % letters.size()];
        if (seen.insert(w).second)
            vocab.push_back(w);
    }
    // Rank r drawn with weight about 1 / (r + 1).
    std::vector<double> weights;
    for (std::size_t r = 0; r < vocab.size(); ++r)
        weights.push_back(1.0 / double(r + 1));
    std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
    std::vector<std::vector<std::string>> texts;
    for (unsigned e = 0; e < examples; ++e) {
        std::vector<std::string> t;
        const int len = 4 + int(rng() % 12);
        for (int i = 0; i < len; ++i)
            t.push_back(vocab[zipf(rng)]);
        texts.push_back(t);
    }
    andsearch::TAndIndex idx;
    if (!andsearch::BuildAndIndex(texts, idx)) {
        std::fprintf(stderr, "%s: the example index cannot be built\n", kName);
        return 1;
    }
    CDataFileHost host(4096);
    host.Add("EX.DAT",
             DataFileWithContainer(tools::dictbuild::BuildIndexContainer(
                 {{kt::exindex::kKindExampleLatin, idx.bytes}}, 3)),
             0x0123);
    host.Open();
    auto search = std::make_unique<CKTAndSearch>(host.project);

    std::vector<std::string> inputs;
    for (unsigned q = 0; q < queries; ++q) {
        const std::string a = vocab[zipf(rng)];
        std::string b = vocab[zipf(rng)];
        b.resize(1 + rng() % b.size());
        inputs.push_back(a + " " + b);
    }
    return Measure(*search, 0x0123, idx, inputs, {}, "generated");
}
