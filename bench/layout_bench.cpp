// vardelin-bench-layout: speed of the entry layout.
//
// Builds a dictionary data file from the builder's sample source (--entries,
// default 2000) with a rules block (every other tag a change line), or from a
// given source with its own rules (--source, such as the demo unit's GCIDE, of
// which --entries entries spread evenly are laid out; the source is read line by
// line and only those entries are kept, so memory stays bounded whatever its
// size), serves it
// with the unit emulator in this process and connects the engine through the
// real transport. Glyph widths come from a fixed-width stand-in (8 pixels a
// code, 4 a space), so the figures measure the layout and not a font. After
// one pass that brings every block into the cache it lays every entry out
// (InitText and Build) in a --width x --height window (default 480 x 400) at
// font size 1, --rounds times (default 3), and prints entries per second and
// the 50th and 99th percentile per entry; then the decoder's own time for the
// lines those layouts read (GetAbsLine of each entry's lines up to the last
// one laid out), the floor under any layout; then the text view model's full redraw of each
// laid-out entry on a canvas of the window's size (glyphs drawn as 1-bit blocks), per entry.
#include "BenchDataFile.h"
#include "BenchStats.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/ProjectSeams.h"
#include "cli/Cli.h"
#include "cli/FileIo.h"
#include "tools/DictBuilder.h"
#include "unit/UnitServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CFixedGlyphs : public IGlyphSource {
public:
    CFixedGlyphs() {
        for (int r = 3; r < 13; ++r)
            block[r * 2] = 0xFE;
    }
    /// Every glyph a block of 7 x 10 pixels in its cell (1 bit a pixel, 2 bytes a row).
    TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style) override {
        int w = 0, h = 0;
        GetFontInfo(fileNo, code, style, &w, &h);
        glyph = TKTFontUnitInfo{};
        glyph.m_wWidth = static_cast<WORD>(w);
        glyph.m_wHeight = static_cast<WORD>(h);
        glyph.m_bBits = 1;
        glyph.m_wPitch = 2;
        glyph.m_pBits = block;
        return &glyph;
    }
    TKTFontUnitInfo glyph{};
    BYTE block[32] = {};
    void GetFontInfo(WORD, WORD code, DWORD, int* width, int* height) override {
        *width = (code == 1 || code == 0x20 || code == 0xEF00) ? 4 : code == 0xEF01 ? 1 : 8;
        *height = 16;
    }
};

const char kRules[] = "rules\n"
                      "domain 0x3 1\n"
                      "rule 0 0x1\n"
                      "rule 0 0x100\n"
                      "map default: 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1\n"
                      "domain-table: 0 0 0 0 0 0\n"
                      "end\n"
                      "entry\n0|x\n";

/// Largest dictionary source taken (it is read line by line, so this only bounds the
/// counting pass; the demo's GCIDE source is about 62 MiB).
constexpr std::uint64_t kMaxSourceBytes = 4096 * tools::files::kMiB;
/// The source at path with only `keep` of its entries, spread evenly, read line by line (a
/// source of any size is never held whole); its patches are left out, since they name entries
/// by their numbers. Empty when the file cannot be read.
std::string SampledSource(const std::string& path, std::size_t keep) {
    std::size_t total = 0;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return {};
        for (std::string line; std::getline(in, line);)
            total += line == "entry";
    }
    const std::size_t stride = std::max<std::size_t>(1, total / std::max<std::size_t>(keep, 1));
    std::ifstream in(path, std::ios::binary);
    std::string out;
    std::size_t entry = 0, kept = 0;
    bool inEntry = false, keeping = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "entry") {
            inEntry = true;
            keeping = entry % stride == 0 && kept < keep;
            kept += keeping;
            ++entry;
        } else if (inEntry && !line.empty() && line[0] >= '0' && line[0] <= '9') {
            // A line of the entry: kept with it.
        } else {
            inEntry = false;
            keeping = line.rfind("patch", 0) != 0;
        }
        if (keeping)
            out.append(line).push_back('\n');
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Times the entry layout over a warm block cache.",
                         "vardelin-bench-layout"};
    tools::cli::AddVersion(app);
    int entries = 2000, rounds = 3, width = 480, height = 400;
    app.Option("--entries", entries, "entries of the generated dictionary (default 2000)")
        .Range(8, 1000000);
    app.Option("--rounds", rounds, "timed passes (default 3)").Range(1, 1000);
    app.Option("--width", width, "usable width of the window (default 480)").Range(1, 4000);
    app.Option("--height", height, "usable height of the window (default 400)").Range(0, 4000);
    std::string sourcePath;
    app.Option("--source", sourcePath,
               "a dictionary source (vardelin-dictbuild's format, such as the demo unit's "
               "work/gcide.src) to build instead of the generated one; --entries of its "
               "entries, spread evenly, are laid out")
        .TypeName("FILE");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    tools::dictbuild::TDictSource src;
    std::string error;
    if (sourcePath.empty()) {
        src = tools::dictbuild::SampleSource(entries, 42);
        tools::dictbuild::TDictSource rules;
        if (!tools::dictbuild::ParseDictSource(kRules, rules, error)) {
            std::fprintf(stderr, "vardelin-bench-layout: %s\n", error.c_str());
            return 1;
        }
        src.rules = rules.rules;
    } else {
        if (!tools::files::CheckInputOrSay("vardelin-bench-layout", sourcePath, kMaxSourceBytes))
            return tools::files::kFileError;
        const std::string text = SampledSource(sourcePath, static_cast<std::size_t>(entries));
        if (!tools::dictbuild::ParseDictSource(text, src, error)) {
            std::fprintf(stderr, "vardelin-bench-layout: %s: %s\n", sourcePath.c_str(),
                         error.c_str());
            return 1;
        }
        entries = static_cast<int>(std::min<std::size_t>(entries, src.entries.size()));
        if (entries == 0) {
            std::fprintf(stderr, "vardelin-bench-layout: %s has no entries\n", sourcePath.c_str());
            return 1;
        }
    }
    // The entries laid out: every entry built (a given source keeps only its sample).
    std::vector<DWORD> sample(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < sample.size(); ++i)
        sample[i] = static_cast<DWORD>(i);
    tools::dictbuild::ByteVector file;
    if (!tools::dictbuild::BuildDictFile(src, file, error)) {
        std::fprintf(stderr, "vardelin-bench-layout: %s\n", error.c_str());
        return 1;
    }
    char pattern[] = "/tmp/vardelin-bench-layout-XXXXXX";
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
    std::unique_ptr<unit::CUnitServer> server;
    bench::TBenchDataFile served;
    if (!bench::ConnectBenchDataFile("vardelin-bench-layout", temp, options, server, served))
        return 1;
    CKTProject* project = served.project;
    CKTDecodeDict* dec = served.dec;
    const WORD no = served.no;

    CFixedGlyphs glyphs;
    CFontDisplay* font = CFontDisplay::GetDefaultObject(project);
    IGlyphSource* previous = font->SetGlyphSource(&glyphs);
    CKTTagRule rule(project);
    rule.ReadTagRuleInfo(no);
    CKTCommText text(project, dec, font);
    text.SetTextParts(&rule, nullptr);

    auto layOne = [&](DWORD e) {
        tagEntryInfo entry{};
        entry.wDictID = 0x200;
        entry.wIndexKind = 0xFFFF;
        entry.wLineOffset2 = 0xFFFF;
        entry.dwSearchNo = entry.dwSearchNo2 = 0xFFFFFFFF;
        entry.dwEntryNo = e;
        text.InitText(&entry);
        text.SetTextGeometry(static_cast<WORD>(width), static_cast<WORD>(height), 1);
        return text.Build();
    };
    // Warm-up: every entry once; the lines each layout read give the floor's work.
    std::vector<WORD> linesRead(static_cast<std::size_t>(entries), 0);
    int failed = 0;
    for (int e = 0; e < entries; ++e) {
        failed += layOne(sample[static_cast<std::size_t>(e)]) != 0;
        WORD last = 0;
        for (tagTextDataNode* n = text.GetNodeMng()->m_pHead; n; n = n->pNext)
            last = std::max<WORD>(last, static_cast<WORD>(n->wLineNo + 1));
        linesRead[static_cast<std::size_t>(e)] = last;
    }
    std::vector<double> perEntry;
    perEntry.reserve(static_cast<std::size_t>(entries * rounds));
    const auto start = bench::Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int e = 0; e < entries; ++e) {
            const auto t0 = bench::Clock::now();
            layOne(sample[static_cast<std::size_t>(e)]);
            perEntry.push_back(bench::Millis(bench::Clock::now() - t0));
        }
    const double total = bench::Millis(bench::Clock::now() - start) / 1000.0;
    std::sort(perEntry.begin(), perEntry.end());
    const auto at = [&](double q) {
        return perEntry[std::min(perEntry.size() - 1,
                                 static_cast<std::size_t>(q * (perEntry.size() - 1) + 0.5))];
    };

    WORD out[512];
    const auto floorStart = bench::Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int e = 0; e < entries; ++e)
            for (WORD l = 0; l < linesRead[static_cast<std::size_t>(e)]; ++l)
                dec->GetAbsLine(no, sample[static_cast<std::size_t>(e)], l, out);
    const double floor = bench::Millis(bench::Clock::now() - floorStart) / 1000.0;

    // Drawing: each entry laid out, then timed from the canvas clear to the last line drawn.
    std::unique_ptr<CKTTextViewDataMng, void (*)(CKTTextViewDataMng*)> model(
        KTNewTextViewDataMngObject(project), KTDeleteTextViewDataMng);
    CCanvas canvas;
    if (!model || canvas.Create(width + 2, height + 2, 7) != 1) {
        std::fprintf(stderr, "vardelin-bench-layout: no canvas\n");
        return 1;
    }
    std::vector<double> perDraw;
    perDraw.reserve(static_cast<std::size_t>(entries * rounds));
    double drawTotal = 0;
    for (int r = 0; r < rounds; ++r)
        for (int e = 0; e < entries; ++e) {
            layOne(static_cast<DWORD>(e));
            model->BindText(&text, no, 0);
            const auto t0 = bench::Clock::now();
            canvas.SetBkColor(0xFFFFFF);
            canvas.SetCurrColor(0);
            canvas.ClearScreen();
            model->UpdateText(&canvas);
            const double ms = bench::Millis(bench::Clock::now() - t0);
            perDraw.push_back(ms);
            drawTotal += ms / 1000.0;
        }
    std::sort(perDraw.begin(), perDraw.end());
    const auto drawAt = [&](double q) {
        return perDraw[std::min(perDraw.size() - 1,
                                static_cast<std::size_t>(q * (perDraw.size() - 1) + 0.5))];
    };

    const double n = static_cast<double>(entries) * rounds;
    std::printf("layout %dx%d font 1: %d entries x %d rounds (%d without a line to show)\n", width,
                height, entries, rounds, failed);
    std::printf("layout        %10.0f entries/s   p50 %.4f ms   p99 %.4f ms per entry\n", n / total,
                at(0.5), at(0.99));
    std::printf("decode-floor  %10.0f entries/s   (%.1f x floor)\n", n / floor,
                floor > 0 ? total / floor : 0.0);
    std::printf("draw          %10.0f entries/s   p50 %.4f ms   p99 %.4f ms per entry\n",
                drawTotal > 0 ? n / drawTotal : 0.0, drawAt(0.5), drawAt(0.99));

    font->SetGlyphSource(previous);
    project->DisconnectUSB();
    server->Stop();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return 0;
}
