// vardelin-bench-search: speed of the headword search on the demo unit's
// largest dictionary (GCIDE, built by scripts/demo-unit), served by the unit
// emulator in this process through the real transport and the engine's block
// cache.
//
// For --prefixes random prefixes of the dictionary's real headwords (a random
// headword, cut after a random number of its characters), it measures the time
// from the start of a search to its first page of results (the request handed
// to the search, the search run, the first --page records fetched):
//   warm  the cache already holds what the search reads (every prefix was
//         searched once before the timed pass);
//   cold  the engine was connected afresh just before the search, so every
//         block comes from the unit.
// It prints the median and 95th percentile of each, and for the cold pass the
// unit exchanges per search (the emulator's count) against the distinct
// 512-byte blocks the search touched (the cache's misses: with a fresh cache
// and no eviction, every block touched is missed exactly once). In the same
// run it times the floor: a binary search over the sorted headwords in memory
// that finds the same first page.
#include "BenchStats.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "tools/Cli.h"
#include "tools/IndexBuilder.h"
#include "unit/UnitServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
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
    unsigned page = 10;
    int delayMs = 0;
    unsigned seed = 16;
};

using bench::Millis;
using bench::Percentiles;

tagNormalSearchInfo Request(const std::string& input) {
    tagNormalSearchInfo r{};
    r.wDictID = kDictID;
    r.bSearchKind = 19;
    r.bInputLang = 1;
    r.dwClassFilter = 0xFFFFFFFF;
    r.wMenuNo = 0xFFFF;
    r.wSearchNo = 0xFFFF;
    r.wInflectSearchNo = 0xFFFF;
    std::copy(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 499), r.bInput);
    return r;
}

/// One search up to its first page of records; the number of records fetched.
unsigned SearchFirstPage(CKTNormalSearch& search, const std::string& input, unsigned page) {
    tagNormalSearchInfo r = Request(input);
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

/// Connects the engine to the unit and loads the dictionaries; false after saying why.
bool Connect(CKTProject* project) {
    project->CleanSoftException();
    if (project->ConnectUSB("QM27", 1) != 1) {
        std::fprintf(stderr, "%s: no connection (is libUsbTether.so beside the program?)\n", kName);
        return false;
    }
    if (KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); }) != 1) {
        std::fprintf(stderr, "%s: the engine does not load the unit's dictionaries\n", kName);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    CLI::App app("Speed of the headword search on the demo unit's largest dictionary (GCIDE): "
                 "median and 95th-percentile time from the start of a search to its first page "
                 "over random prefixes of real headwords with a warm and a cold cache, unit "
                 "exchanges per search against the distinct 512-byte blocks it touched, and a "
                 "binary search over the sorted headwords in memory (the floor). Build the "
                 "demo unit first with scripts/demo-unit.",
                 kName);
    tools::cli::AddVersion(app);
    app.add_option("--image", options.image,
                   "The demo unit image (default: demo-unit/image of the build folder)");
    app.add_option("--prefixes", options.prefixes, "Prefixes searched (default 1000)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--page", options.page, "Records of the first page (default 10)")
        ->check(CLI::Range(1, 124));
    app.add_option("--delay-ms", options.delayMs,
                   "The emulator waits N ms before answering each exchange (default 0)")
        ->check(CLI::Range(0, 600000));
    app.add_option("--seed", options.seed, "Seed of the random prefixes (default 16)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (options.image.empty())
        options.image = (fs::path(argv[0]).parent_path() / "../demo-unit/image").string();
    const fs::path image = fs::weakly_canonical(options.image);
    const fs::path list = image.parent_path() / "work" / kList;
    std::ifstream in(list, std::ios::binary);
    if (!fs::is_directory(image) || !in) {
        std::fprintf(stderr, "%s: no demo unit at %s (run scripts/demo-unit first)\n", kName,
                     image.c_str());
        return 1;
    }

    // The headwords in index order (the same index the data file holds).
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<tools::dictbuild::THeadword> headwords;
    tools::dictbuild::TBuiltIndex built;
    std::string error;
    if (!tools::dictbuild::ParseHeadwordList(text.str(), false, headwords, error) ||
        !tools::dictbuild::BuildHeadwordIndex({}, headwords, built, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kName, list.c_str(), error.c_str());
        return 1;
    }
    std::mt19937 rng(options.seed);
    std::vector<std::string> prefixes;
    for (unsigned i = 0; i < options.prefixes; ++i) {
        const std::string& w = built.words[rng() % built.words.size()];
        prefixes.push_back(w.substr(0, 1 + rng() % w.size()));
    }

    // The floor: a binary search over the sorted headwords, then the first page read off.
    std::vector<std::string> sorted = built.words;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> floor;
    std::size_t found = 0;
    for (int round = 0; round < 2; ++round) {
        floor.clear();
        for (const std::string& p : prefixes) {
            const auto t0 = Clock::now();
            auto it = std::lower_bound(sorted.begin(), sorted.end(), p);
            unsigned n = 0;
            for (; it != sorted.end() && n < options.page && it->compare(0, p.size(), p) == 0; ++it)
                ++n;
            floor.push_back(Millis(Clock::now() - t0));
            found += n;
        }
    }

    char pattern[] = "/tmp/vardelin-bench-search-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("vardelin-bench-search: mkdtemp");
        return 1;
    }
    const fs::path temp = pattern;
    unit::TUnitOptions unitOptions;
    unitOptions.root = image.string();
    unitOptions.socketDir = (temp / "sock").string();
    unitOptions.delayMs = options.delayMs;
    unitOptions.version = "QM27,0";
    unit::CUnitServer server(unitOptions);
    if (!server.Start()) {
        std::fprintf(stderr, "%s: the unit does not start: %s\n", kName,
                     server.LastError().c_str());
        return 1;
    }
    setenv("VARDELIN_UNIT_DIR", unitOptions.socketDir.c_str(), 1);
    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest(); // no keep-alive thread: nothing but the searches talks to the unit
    project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
    project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
    int result = 0;
    std::vector<double> warm, cold, exchanges, blocks;
    std::uint64_t records = 0;
    try {
        if (!Connect(project))
            throw 1;
        CKTNormalSearch& search = *CKTNormalSearch::GetDefaultObject(project);
        // Warm: every prefix once untimed, then timed.
        for (const std::string& p : prefixes)
            SearchFirstPage(search, p, options.page);
        for (const std::string& p : prefixes) {
            const auto t0 = Clock::now();
            records += SearchFirstPage(search, p, options.page);
            warm.push_back(Millis(Clock::now() - t0));
        }
        // Cold: a fresh connection (and so a fresh cache) before each search.
        for (const std::string& p : prefixes) {
            project->DisconnectUSB();
            if (!Connect(project))
                throw 1;
            auto* cache = static_cast<CKTFileCacheApp*>(project->GetFileCacheApp());
            const int e0 = server.ExchangeCount();
            const std::uint64_t l0 = cache->GetLookupCount(), h0 = cache->GetHitCount();
            const auto t0 = Clock::now();
            SearchFirstPage(*CKTNormalSearch::GetDefaultObject(project), p, options.page);
            cold.push_back(Millis(Clock::now() - t0));
            exchanges.push_back(server.ExchangeCount() - e0);
            blocks.push_back(
                static_cast<double>((cache->GetLookupCount() - l0) - (cache->GetHitCount() - h0)));
        }
    } catch (int) {
        result = 1;
    } catch (const CKTSoftException& e) {
        std::fprintf(stderr, "%s: the unit was lost (0x%08X)\n", kName, e.GetCode());
        result = 1;
    }
    project->DisconnectUSB();
    server.Stop();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    if (result)
        return result;

    double exchangeSum = 0, blockSum = 0;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        exchangeSum += exchanges[i];
        blockSum += blocks[i];
    }
    const auto [warmMedian, warm95] = Percentiles(warm);
    const auto [coldMedian, cold95] = Percentiles(cold);
    const auto [floorMedian, floor95] = Percentiles(floor);
    std::printf("GCIDE (%zu headwords), %zu prefixes, first page of %u records, unit delay %d ms\n",
                built.words.size(), prefixes.size(), options.page, options.delayMs);
    std::printf(
        "  warm cache   median %8.3f ms   95th percentile %8.3f ms   (%.1f records a page)\n",
        warmMedian, warm95, static_cast<double>(records) / prefixes.size());
    std::printf("  cold cache   median %8.3f ms   95th percentile %8.3f ms\n", coldMedian, cold95);
    std::printf(
        "  cold cache   %.1f unit exchanges a search, %.1f distinct 512-byte blocks touched "
        "(%.2f exchanges a block)\n",
        exchangeSum / prefixes.size(), blockSum / prefixes.size(),
        blockSum > 0 ? exchangeSum / blockSum : 0.0);
    std::printf("  floor        median %8.5f ms   95th percentile %8.5f ms   (binary search over "
                "the sorted headwords in memory; %.1f records a page)\n",
                floorMedian, floor95, static_cast<double>(found) / (2.0 * prefixes.size()));
    return 0;
}
