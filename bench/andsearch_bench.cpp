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
#include "tools/Cli.h"

#include <chrono>
#include <cstdio>
#include <random>

using bench::Clock;

namespace {

constexpr const char* kName = "vardelin-bench-andsearch";

using bench::Millis;
using bench::Percentiles;

} // namespace

int main(int argc, char** argv) {
    unsigned examples = 50000, queries = 200, seed = 7;
    CLI::App app("Speed of a two-word example search over a generated example index on an "
                 "in-memory unit (through the block cache), against a brute-force scan of the "
                 "same examples in memory, in one run.",
                 kName);
    tools::cli::AddVersion(app);
    app.add_option("--examples", examples, "Examples generated (default 50000)")
        ->check(CLI::Range(10, 1000000));
    app.add_option("--queries", queries, "Two-word inputs timed (default 200)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--seed", seed, "Seed of the examples and inputs (default 7)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    std::mt19937 rng(seed);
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
    std::vector<double> tSearch, tScan;
    std::size_t results = 0, mismatches = 0;
    for (int round = 0; round < 2; ++round) { // the first round warms the cache
        tSearch.clear();
        tScan.clear();
        for (const std::string& in : inputs) {
            auto t0 = Clock::now();
            tagNormalSearchInfo r = andsearch::AndRequest(0x0123, in);
            search->InitSearch(&r);
            search->StartSearch();
            const auto got = andsearch::SearchNumbers(andsearch::PageAll(*search));
            tSearch.push_back(Millis(Clock::now() - t0));
            t0 = Clock::now();
            const auto want = andsearch::Expected(idx, in);
            tScan.push_back(Millis(Clock::now() - t0));
            if (round == 1) {
                results += got.size();
                mismatches += got != want ? 1 : 0;
            }
        }
    }
    auto [sMed, s95] = Percentiles(tSearch);
    auto [bMed, b95] = Percentiles(tScan);
    std::printf("%s: %u examples, %zu words, %u two-word inputs, %.1f results on average\n", kName,
                examples, idx.words.size(), queries, double(results) / queries);
    std::printf("  search (start + every record)  median %.3f ms  p95 %.3f ms\n", sMed, s95);
    std::printf("  brute-force scan in memory     median %.3f ms  p95 %.3f ms\n", bMed, b95);
    std::printf("  inputs whose results differ: %zu\n", mismatches);
    return mismatches ? 1 : 0;
}
