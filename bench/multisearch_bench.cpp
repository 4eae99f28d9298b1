// vardelin-bench-multisearch: speed of the multi-dictionary headword search
// (CKTMultiSearch) on the demo unit (built by scripts/demo-unit), served by
// the unit emulator in this process through the real transport and the
// engine's block cache. The search merges the unit's multi-index file (its
// Latin index over GCIDE and EJ, its kana index over JE) with the unit's user
// dictionary, as the program's multi-dictionary mode does.
//
// For --inputs random prefixes of the dictionaries' real headwords (Latin from
// GCIDE's and EJ's lists, kana from JE's, every other input of each), with a
// warm cache (every input searched once before the timed pass), it times:
//   first page  the request handed to the search, the search run and the first
//               --page records fetched one at a time, as the list pane does;
//   scroll      from the end of that page, --scroll records further one at a
//               time, then as many back (where the list has them).
// It prints the median and 95th percentile of each, by script.
#include "BenchDemoUnit.h"
#include "BenchStats.h"
#include "KTCommon/KTMultiSearch.h"
#include "cli/Cli.h"
#include "tools/IndexBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kName = "vardelin-bench-multisearch";
constexpr WORD kMultiID = 0xFFF3;
// The demo unit's dictionaries in its multi-index file: GCIDE, EJ (Latin), JE (kana).
constexpr WORD kDicts[] = {0x0101, 0x0102, 0x0103};

struct TOptions {
    std::string image;
    unsigned inputs = 400;
    unsigned page = 10;
    unsigned scroll = 100;
    unsigned seed = 16;
};

using bench::Millis;
using bench::Percentiles;

WORD g_dictList[KT_SEARCH_DICTLIST_IDS + 1];

/// The request of the program's multi-dictionary mode: the pseudo dictionary, mode 1, over the
/// unit's dictionaries.
tagNormalSearchInfo Request(const std::string& input, BYTE lang) {
    tagNormalSearchInfo r = bench::HeadwordRequest(kMultiID, lang, input);
    r.wMultiIndexSel = kMultiID;
    r.bMultiMode = 1;
    r.SetDictList(g_dictList);
    return r;
}

/// One input of the benchmark.
struct TInput {
    std::string text;
    BYTE lang;
};

/// Figures of one script.
struct TFigures {
    std::vector<double> first, scroll;
    std::uint64_t records = 0, scrolled = 0;
};

/// The search started on `in` up to its first page (records fetched one at a time); the last
/// record fetched into `last` (the empty record when none); how many.
unsigned FirstPage(CKTMultiSearch& search, const TInput& in, unsigned page, tagEntryInfo* last) {
    tagNormalSearchInfo r = Request(in.text, in.lang);
    search.InitSearch(&r);
    search.StartSearch();
    KTEntryInfoSetNull(last);
    tagEntryInfo rec;
    unsigned n = 0;
    while (n < page && search.GetNextRecord(&rec, last, 1) == 1) {
        *last = rec;
        ++n;
    }
    return n;
}

/// `count` records forward from `from` one at a time, then as many back; how many moved.
unsigned Scroll(CKTMultiSearch& search, tagEntryInfo from, unsigned count) {
    tagEntryInfo rec;
    unsigned n = 0, ahead = 0;
    while (ahead < count && search.GetNextRecord(&rec, &from, 1) == 1) {
        from = rec;
        ++ahead;
    }
    n += ahead;
    for (unsigned k = 0; k < ahead && search.GetPrevRecord(&rec, &from, 1) == 1; ++k) {
        from = rec;
        ++n;
    }
    return n;
}

void Measure(CKTProject* project, const std::vector<TInput>& inputs, const TOptions& o,
             TFigures& latin, TFigures& kana) {
    CKTMultiSearch search(project);
    tagEntryInfo last;
    // Warm: every input once untimed, then timed.
    for (const TInput& in : inputs)
        if (FirstPage(search, in, o.page, &last) > 0)
            Scroll(search, last, o.scroll);
    for (const TInput& in : inputs) {
        TFigures& f = in.lang == 1 ? latin : kana;
        auto t0 = Clock::now();
        f.records += FirstPage(search, in, o.page, &last);
        f.first.push_back(Millis(Clock::now() - t0));
        if (last.dwSearchNo == 0xFFFFFFFF)
            continue;
        t0 = Clock::now();
        f.scrolled += Scroll(search, last, o.scroll);
        f.scroll.push_back(Millis(Clock::now() - t0));
    }
}

void Print(const char* what, TFigures& f) {
    if (f.first.empty())
        return;
    const double n = static_cast<double>(f.first.size());
    const auto [firstMedian, first95] = Percentiles(f.first);
    const auto [scrollMedian, scroll95] = Percentiles(f.scroll);
    std::printf("%zu %s prefixes\n", f.first.size(), what);
    std::printf("  first page   median %8.3f ms   95th percentile %8.3f ms   (%.1f records)\n",
                firstMedian, first95, static_cast<double>(f.records) / n);
    std::printf("  scroll       median %8.3f ms   95th percentile %8.3f ms   (%.1f records moved "
                "over %zu lists)\n",
                scrollMedian, scroll95,
                f.scroll.empty()
                    ? 0.0
                    : static_cast<double>(f.scrolled) / static_cast<double>(f.scroll.size()),
                f.scroll.size());
}

/// The headwords of a list of the demo builder's work folder, as the index stores them.
bool ReadWords(const fs::path& list, bool kana, std::vector<std::string>& out) {
    std::vector<tools::dictbuild::THeadword> headwords;
    if (!bench::ReadDemoHeadwords(list, kana, headwords, kName))
        return false;
    // Latin words are searched as the index stores them, upper-case.
    for (tools::dictbuild::THeadword& h : headwords) {
        if (!kana)
            for (char& c : h.word)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        out.push_back(h.word);
    }
    return !out.empty();
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    tools::cli::CApp app(
        "Speed of the multi-dictionary headword search on the demo unit (its multi-index "
        "file and user dictionary): median and 95th-percentile time of a search to its first "
        "page and of scrolling on from there and back, over random Latin and kana prefixes of "
        "real headwords with a warm cache. Build the demo unit first with scripts/demo-unit: "
        "the benchmark reads its image and the headword lists beside it (work/).",
        kName);
    tools::cli::AddVersion(app);
    app.Option("--image", options.image,
               "The demo unit image (default: demo-unit/image of the build folder)");
    app.Option("--inputs", options.inputs, "Prefixes searched, half Latin, half kana (default 400)")
        .Range(2, 1000000);
    app.Option("--page", options.page, "Records of the first page (default 10)").Range(1, 124);
    app.Option("--scroll", options.scroll,
               "Records scrolled on from the first page and back (default 100)")
        .Range(0, 100000);
    app.Option("--seed", options.seed, "Seed of the random prefixes (default 16)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    const fs::path image = bench::DemoImage(options.image, argv[0], kName);
    if (image.empty())
        return 1;
    const fs::path work = image.parent_path() / "work";
    std::vector<std::string> latin, kana;
    if (!ReadWords(work / "gcide.latin", false, latin) ||
        !ReadWords(work / "ej.latin", false, latin) || !ReadWords(work / "je.kana", true, kana))
        return 1;
    std::mt19937 rng(options.seed);
    std::vector<TInput> inputs;
    for (unsigned i = 0; i < options.inputs; ++i) {
        const bool k = i % 2 == 1;
        const std::string& w = k ? kana[rng() % kana.size()] : latin[rng() % latin.size()];
        const std::size_t chars = k ? w.size() / 2 : w.size();
        const std::size_t take = 1 + rng() % std::min<std::size_t>(chars, 4);
        inputs.push_back({w.substr(0, k ? 2 * take : take), BYTE(k ? 4 : 1)});
    }
    std::fill(std::begin(g_dictList), std::end(g_dictList), WORD(0xFFFF));
    std::copy(std::begin(kDicts), std::end(kDicts), g_dictList);

    bench::CDemoUnitSession session(kName, image.string());
    if (!session.Start())
        return 1;
    CKTProject* project = session.Project();
    int result = 0;
    TFigures latinFigures, kanaFigures;
    try {
        if (!bench::ConnectDemoUnit(project, kName))
            throw 1;
        Measure(project, inputs, options, latinFigures, kanaFigures);
    } catch (int) {
        result = 1;
    } catch (const CKTSoftException& e) {
        std::fprintf(stderr, "%s: the unit was lost (0x%08X)\n", kName, e.GetCode());
        result = 1;
    }
    if (result)
        return result;
    std::printf("demo unit multi-dictionary search, first page of %u records, scroll %u, warm "
                "cache\n",
                options.page, options.scroll);
    Print("Latin", latinFigures);
    Print("kana", kanaFigures);
    return 0;
}
