// vardelin-bench-search: speed of the headword search on the demo unit's
// largest dictionary (GCIDE, built by scripts/demo-unit), served by the unit
// emulator in this process through the real transport and the engine's block
// cache.
//
// For --prefixes random prefixes of the dictionary's real headwords (a random
// headword, cut after a random number of its characters), and for --patterns
// inputs with '*' and '?' made from real headwords ("*" and a word's ending,
// a letter, '?' and a letter, a word with one letter as '?', "*" inner
// letters "*", only '?'), it measures the time from the start of a search to
// its first page of results (the request handed to the search, the search
// run, the first --page records fetched):
//   warm  the cache already holds what the search reads (every input was
//         searched once before the timed pass);
//   cold  the engine was connected afresh just before the search, so every
//         block comes from the unit.
// It prints the median and 95th percentile of each, and for the cold pass the
// unit exchanges per search (the emulator's count) against the distinct
// 4,096-byte pages and 512-byte blocks the search touched (recorded by the
// cache: a page is what one exchange reads). In the same run it times the
// floor, the same first page found in memory (a binary search over the sorted
// headwords for a prefix, a scan for a pattern), and prints the ratio of the
// medians to it.
#include "BenchDemoUnit.h"
#include "BenchStats.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "cli/Cli.h"
#include "tools/IndexBuilder.h"
#include "unit/UnitServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kName = "vardelin-bench-search";
constexpr WORD kDictID = 0x0101; // GCIDE in the demo unit
constexpr const char* kList = "gcide.latin";

struct TOptions {
    std::string image;
    unsigned prefixes = 1000;
    unsigned patterns = 200;
    bool oneBlock = false;
    unsigned page = 10;
    int delayMs = 0;
    unsigned seed = 16;
};

using bench::Millis;
using bench::Percentiles;

/// One search up to its first page of records; the number of records fetched.
unsigned SearchFirstPage(CKTNormalSearch& search, const std::string& input, unsigned page) {
    tagNormalSearchInfo r = bench::HeadwordRequest(kDictID, 1, input);
    search.InitSearch(&r);
    search.StartSearch();
    tagEntryInfo cur, rec;
    KTEntryInfoSetNull(&cur);
    unsigned n = 0;
    while (n < page && search.GetNextRecord(&rec, &cur, 1) == 1) {
        cur = rec;
        ++n;
    }
    return n;
}

/// Figures of one set of inputs.
struct TFigures {
    std::vector<double> warm, cold, floor, exchanges, blocks, pages;
    std::uint64_t records = 0, floorRecords = 0;
};

/// Whether a headword fits a wildcard input as the search takes it: the whole word, '?' one
/// character, '*' one or more.
bool Fits(const char* p, const char* w) {
    if (!*p)
        return !*w;
    if (!*w)
        return false;
    if (*p != '*')
        return (*p == '?' || *p == *w) && Fits(p + 1, w + 1);
    for (const char* k = w + 1;; ++k) {
        if (Fits(p + 1, k))
            return true;
        if (!*k)
            return false;
    }
}

/// A wildcard input made from a real headword: kind 0 "*" and its last 3-4 letters, 1 its
/// first letter, '?' and its third letter, 2 the word with one inner letter as '?', 3 "*",
/// 2-3 of its inner letters and "*", 4 as many '?' as it has letters (at most 5).
std::string Pattern(const std::string& w, unsigned kind, std::mt19937& rng) {
    const std::size_t n = w.size();
    switch (n < 4 ? 4 : kind) {
    case 0:
        return "*" + w.substr(n - 3 - rng() % 2);
    case 1:
        return w.substr(0, 1) + "?" + w.substr(2, 1);
    case 2: {
        std::string p = w;
        p[1 + rng() % (n - 2)] = '?';
        return p;
    }
    case 3:
        return "*" + w.substr(1 + rng() % (n - 3), 2 + rng() % 2).substr(0, n - 2) + "*";
    default:
        return std::string(std::min<std::size_t>(n, 5), '?');
    }
}

/// Warm, cold and floor figures of a set of inputs; throws 1 when the unit cannot be
/// connected again.
void Measure(CKTProject* project, unit::CUnitServer& server, const std::vector<std::string>& inputs,
             const std::vector<std::string>& sorted, unsigned page, TFigures& f) {
    // The floor: the first page found in memory (a binary search for a plain prefix, a scan of
    // the sorted headwords for a pattern), taken twice.
    for (int round = 0; round < 2; ++round) {
        f.floor.clear();
        for (const std::string& p : inputs) {
            const auto t0 = Clock::now();
            unsigned n = 0;
            if (p.find_first_of("*?") == std::string::npos) {
                for (auto it = std::lower_bound(sorted.begin(), sorted.end(), p);
                     it != sorted.end() && n < page && it->compare(0, p.size(), p) == 0; ++it)
                    ++n;
            } else {
                for (auto it = sorted.begin(); it != sorted.end() && n < page; ++it)
                    n += Fits(p.c_str(), it->c_str());
            }
            f.floor.push_back(Millis(Clock::now() - t0));
            f.floorRecords += n;
        }
    }
    CKTNormalSearch& search = *CKTNormalSearch::GetDefaultObject(project);
    // Warm: every input once untimed, then timed.
    for (const std::string& p : inputs)
        SearchFirstPage(search, p, page);
    for (const std::string& p : inputs) {
        const auto t0 = Clock::now();
        f.records += SearchFirstPage(search, p, page);
        f.warm.push_back(Millis(Clock::now() - t0));
    }
    // Cold: a fresh connection (and so a fresh cache) before each search; the blocks the
    // search moved onto are recorded, to count the distinct 512-byte blocks and 4,096-byte
    // pages it touched.
    std::vector<std::uint64_t> touched;
    for (const std::string& p : inputs) {
        project->DisconnectUSB();
        if (!bench::ConnectDemoUnit(project, kName))
            throw 1;
        auto* cache = static_cast<CKTFileCacheApp*>(project->GetFileCacheApp());
        touched.clear();
        cache->SetBlockRecorder(&touched);
        const int e0 = server.ExchangeCount();
        const auto t0 = Clock::now();
        SearchFirstPage(*CKTNormalSearch::GetDefaultObject(project), p, page);
        f.cold.push_back(Millis(Clock::now() - t0));
        f.exchanges.push_back(server.ExchangeCount() - e0);
        cache->SetBlockRecorder(nullptr);
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        f.blocks.push_back(static_cast<double>(touched.size()));
        for (std::uint64_t& b : touched)
            b >>= 12;
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        f.pages.push_back(static_cast<double>(touched.size()));
    }
}

double Sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

void Print(const char* what, std::size_t count, TFigures& f) {
    if (count == 0)
        return;
    const double n = static_cast<double>(count);
    const double exchanges = Sum(f.exchanges), blocks = Sum(f.blocks), pages = Sum(f.pages);
    const auto [warmMedian, warm95] = Percentiles(f.warm);
    const auto [coldMedian, cold95] = Percentiles(f.cold);
    const auto [floorMedian, floor95] = Percentiles(f.floor);
    std::printf("%zu %s\n", count, what);
    std::printf(
        "  warm cache   median %8.3f ms   95th percentile %8.3f ms   (%.1f records a page)\n",
        warmMedian, warm95, static_cast<double>(f.records) / n);
    std::printf("  cold cache   median %8.3f ms   95th percentile %8.3f ms\n", coldMedian, cold95);
    std::printf("  cold cache   %.1f unit exchanges a search, %.1f distinct 4,096-byte pages and "
                "%.1f distinct 512-byte blocks touched (%.2f exchanges a page)\n",
                exchanges / n, pages / n, blocks / n, pages > 0 ? exchanges / pages : 0.0);
    std::printf("  floor        median %8.5f ms   95th percentile %8.5f ms   (the first page found "
                "in memory; %.1f records a page)\n",
                floorMedian, floor95, static_cast<double>(f.floorRecords) / (2.0 * n));
    std::printf("  ratio to the floor at the median: warm %.0f, cold %.0f\n",
                floorMedian > 0 ? warmMedian / floorMedian : 0.0,
                floorMedian > 0 ? coldMedian / floorMedian : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    tools::cli::CApp app(
        "Speed of the headword search on the demo unit's largest dictionary (GCIDE): "
        "median and 95th-percentile time from the start of a search to its first page "
        "over random prefixes of real headwords and inputs with '*' and '?' with a "
        "warm and a cold cache, unit exchanges per cold search against the distinct "
        "4,096-byte pages and 512-byte blocks it touched, and the same first page "
        "found in memory (the floor) with the ratio to it. Build the demo unit first "
        "with scripts/demo-unit: the benchmark reads its image and GCIDE's headword list "
        "beside it (work/gcide.latin).",
        kName);
    tools::cli::AddVersion(app);
    app.Option("--image", options.image,
               "The demo unit image (default: demo-unit/image of the build folder)");
    app.Option("--prefixes", options.prefixes, "Prefixes searched (default 1000)")
        .Range(1, 1000000);
    app.Option("--patterns", options.patterns,
               "Inputs with '*' and '?' made from real headwords (default 200)")
        .Range(0, 1000000);
    app.Flag("--one-block", options.oneBlock,
             "The cache keeps only the block asked for of each page read (for comparison)");
    app.Option("--page", options.page, "Records of the first page (default 10)").Range(1, 124);
    app.Option("--delay-ms", options.delayMs,
               "The emulator waits N ms before answering each exchange (default 0)")
        .Range(0, 600000);
    app.Option("--seed", options.seed, "Seed of the random prefixes (default 16)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    const fs::path image = bench::DemoImage(options.image, argv[0], kName);
    if (image.empty())
        return 1;
    const fs::path list = image.parent_path() / "work" / kList;
    // The prefixes come from GCIDE's headword list, which the demo builder keeps beside the
    // image in work/: its headwords in index order (the same index the data file holds).
    std::vector<tools::dictbuild::THeadword> headwords;
    tools::dictbuild::TBuiltIndex built;
    std::string error;
    if (!bench::ReadDemoHeadwords(list, false, headwords, kName))
        return 1;
    if (!tools::dictbuild::BuildHeadwordIndex({}, headwords, built, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kName, list.c_str(), error.c_str());
        return 1;
    }
    std::mt19937 rng(options.seed);
    std::vector<std::string> prefixes;
    for (unsigned i = 0; i < options.prefixes; ++i) {
        const std::string& w = built.words[rng() % built.words.size()];
        prefixes.push_back(w.substr(0, 1 + rng() % w.size()));
    }
    std::vector<std::string> patterns;
    for (unsigned i = 0; i < options.patterns; ++i)
        patterns.push_back(Pattern(built.words[rng() % built.words.size()], i % 5, rng));
    std::vector<std::string> sorted = built.words;
    std::sort(sorted.begin(), sorted.end());

    bench::CDemoUnitSession session(kName, image.string(), options.delayMs);
    if (!session.Start())
        return 1;
    CKTFileCacheApp::SetPageKeeping(!options.oneBlock);
    CKTProject* project = session.Project();
    int result = 0;
    TFigures plain, wild;
    try {
        if (!bench::ConnectDemoUnit(project, kName))
            throw 1;
        Measure(project, session.Server(), prefixes, sorted, options.page, plain);
        Measure(project, session.Server(), patterns, sorted, options.page, wild);
    } catch (int) {
        result = 1;
    } catch (const CKTSoftException& e) {
        std::fprintf(stderr, "%s: the unit was lost (0x%08X)\n", kName, e.GetCode());
        result = 1;
    }
    if (result)
        return result;

    std::printf("GCIDE (%zu headwords), first page of %u records, unit delay %d ms, %s\n",
                built.words.size(), options.page, options.delayMs,
                options.oneBlock ? "one block kept a page read" : "whole pages kept");
    Print("prefixes", prefixes.size(), plain);
    Print("patterns with '*' and '?'", patterns.size(), wild);
    return 0;
}
