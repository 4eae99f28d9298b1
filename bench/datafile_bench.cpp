// vardelin-bench-datafile: speed of the entry-text decoder.
//
// Builds a dictionary data file from the builder's sample source (--entries,
// default 20000), serves it with the unit emulator in this process, connects
// the engine through the real transport and registers the file in the engine
// root's block cache. After one pass that brings every block into the cache
// it times, each for --rounds passes (default 3):
//   decode-walk    every line of every entry in order (GetAbsLine), the way a
//                  view walks an entry;
//   decode-random  the same lines in a shuffled order, each a jump to another
//                  entry (the entry is loaded again and its lines skipped);
//   copy-floor     a plain copy of the same decoded lines out of memory into a
//                  line buffer: what delivering the text costs at the least.
// It prints lines per second and codes per second for each, and how many
// times the floor each decoding phase takes.
#include "BenchDataFile.h"
#include "cli/Cli.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "tools/DictBuilder.h"
#include "unit/UnitServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct TLine {
    DWORD entry;
    WORD line;
};

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void Report(const char* phase, double seconds, std::size_t lines, std::size_t codes,
            double floorSeconds) {
    std::printf("%-14s %10.0f lines/s %12.0f codes/s", phase, lines / seconds, codes / seconds);
    if (floorSeconds > 0)
        std::printf("   %7.1f x floor", seconds / floorSeconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Times the entry-text decoder over a warm block cache.",
                         "vardelin-bench-datafile"};
    tools::cli::AddVersion(app);
    int entries = 20000, rounds = 3, delayMs = 0;
    app.Option("--entries", entries, "entries of the generated dictionary").Range(8, 1000000);
    app.Option("--rounds", rounds, "timed passes of each phase").Range(1, 1000);
    app.Option("--delay-ms", delayMs, "unit delay per exchange (only the first pass pays it)")
        .Range(0, 1000);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    const auto src = tools::dictbuild::SampleSource(entries, 42);
    tools::dictbuild::ByteVector file;
    std::string error;
    if (!tools::dictbuild::BuildDictFile(src, file, error)) {
        std::fprintf(stderr, "vardelin-bench-datafile: %s\n", error.c_str());
        return 1;
    }
    char pattern[] = "/tmp/vardelin-bench-datafile-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path temp = pattern;
    fs::create_directories(temp / "image/e-dict");
    std::ofstream(temp / "image/e-dict/bench.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    setenv("VARDELIN_UNIT_DIR", (temp / "sock").c_str(), 1);
    unsetenv("VARDELIN_PLUGIN_DIR");

    unit::TUnitOptions options;
    options.delayMs = delayMs;
    std::unique_ptr<unit::CUnitServer> server;
    bench::TBenchDataFile served;
    if (!bench::ConnectBenchDataFile("vardelin-bench-datafile", temp, options, server, served))
        return 1;
    CKTProject* project = served.project;
    CKTDecodeDict* dec = served.dec;
    const WORD no = served.no;

    std::vector<TLine> walk;
    for (DWORD e = 0; e < src.entries.size(); ++e)
        for (WORD l = 0; l < src.entries[e].lines.size(); ++l)
            walk.push_back({e, l});
    std::vector<TLine> shuffled = walk;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

    // Warm-up: every block into the cache; the decoded lines become the floor's text.
    std::vector<std::vector<WORD>> text;
    WORD out[512];
    const auto warm = Clock::now();
    std::size_t codes = 0;
    for (const TLine& t : walk) {
        dec->GetAbsLine(no, t.entry, t.line, out);
        const std::size_t n = std::char_traits<char16_t>::length(reinterpret_cast<char16_t*>(out));
        text.emplace_back(out, out + n + 1);
        codes += n;
    }
    std::printf("dictionary: %d entries, %zu lines, %zu codes, %zu bytes; first pass %.2f s\n",
                entries, walk.size(), codes, file.size(), Seconds(warm));

    auto decode = [&](const std::vector<TLine>& order) {
        const auto start = Clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const TLine& t : order)
                dec->GetAbsLine(no, t.entry, t.line, out);
        return Seconds(start);
    };
    volatile WORD sink = 0;
    const auto floorStart = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const auto& line : text) {
            std::memcpy(out, line.data(), line.size() * sizeof(WORD));
            sink = sink + out[0];
        }
    }
    const double floor = Seconds(floorStart);
    const double walked = decode(walk);
    const double jumped = decode(shuffled);
    const std::size_t lines = walk.size() * rounds;
    Report("decode-walk", walked, lines, codes * rounds, floor);
    Report("decode-random", jumped, lines, codes * rounds, floor);
    Report("copy-floor", floor, lines, codes * rounds, 0);

    project->DisconnectUSB();
    server->Stop();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return 0;
}
