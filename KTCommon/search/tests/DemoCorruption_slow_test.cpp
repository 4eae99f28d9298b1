// A corruption sweep over the demo unit's index containers (scripts/demo-unit:
// GCIDE, EJ and JE data files and the multi-index file): single bit flips and
// zeroed 4 KiB ranges at random places inside each container, each damaged
// container run through the readers and searches of the fuzz targets' entries
// (the headword index readers and walks for each input language, and the
// example, inflection, kanji-pick and idiom readers with the single- and
// multi-dictionary example searches). Every call must return; a word past its
// room or a search number past the mask aborts. Run it under the sanitize
// preset to catch reads and writes out of bounds. The number of damaged
// containers and of runs is printed.
#include "DemoImage.h"
#include "ExampleIndexFuzzEntry.h"
#include "HeadwordIndexFuzzEntry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

/// The bytes of a file; empty when it cannot be read.
Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
}

/// The index container of a data file (item 6) to the end of the file; empty when absent.
Bytes ContainerOfDataFile(const Bytes& file) {
    const std::size_t at = 7 * 16 + 2; // item 6's address in the directory
    if (file.size() < at + 4)
        return {};
    const std::size_t c =
        file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::size_t(file[at + 3]) << 24;
    return c < file.size() ? Bytes(file.begin() + std::ptrdiff_t(c), file.end()) : Bytes();
}

TEST(DemoCorruption, BitFlipsAndZeroedPagesInEveryIndexContainer) {
    const std::filesystem::path data = demoimage::DemoUnitDir() / "image/e-dict/Data";
    if (!std::filesystem::exists(data / "GCIDE.dat"))
        GTEST_SKIP() << "no demo unit image";
    const int cases =
        std::getenv("VARDELIN_SWEEP_CASES") ? std::atoi(std::getenv("VARDELIN_SWEEP_CASES")) : 24;
    struct TFile {
        const char* name;
        bool multi;              // the system's multi-index file (a container of its own)
        std::vector<BYTE> langs; // headword-entry picks: 1 Latin, 0 kana, 2 kanji
    } files[] = {{"GCIDE.dat", false, {1}},
                 {"EJ.dat", false, {1}},
                 {"JE.dat", false, {0, 2}},
                 {"MultiIdx.bin", true, {1, 0, 2}}};
    std::mt19937 rng(35);
    int damaged = 0, runs = 0;
    for (const TFile& f : files) {
        SCOPED_TRACE(f.name);
        const Bytes file = ReadAll(data / f.name);
        const Bytes container = f.multi ? file : ContainerOfDataFile(file);
        ASSERT_GT(container.size(), 4096u);
        for (int i = 0; i < cases; ++i) {
            Bytes input{0};
            input.insert(input.end(), container.begin(), container.end());
            const std::size_t at = 1 + rng() % container.size();
            if (i % 2 == 0) {
                input[at] ^= BYTE(1u << (rng() % 8));
            } else {
                const std::size_t from = 1 + ((at - 1) & ~std::size_t(4095));
                std::fill(input.begin() + std::ptrdiff_t(from),
                          input.begin() + std::ptrdiff_t(std::min(input.size(), from + 4096)),
                          BYTE(0));
            }
            ++damaged;
            for (BYTE lang : f.langs) {
                input[0] = BYTE(lang | (f.multi ? 8 : 0));
                HeadwordIndexFuzzOne(input.data(), input.size());
                ++runs;
            }
            for (BYTE pick : {BYTE(0), BYTE(1)}) {
                input[0] = pick;
                ExampleIndexFuzzOne(input.data(), input.size());
                ++runs;
            }
        }
    }
    std::printf("corruption sweep: %d damaged containers, %d runs\n", damaged, runs);
    RecordProperty("damaged_containers", damaged);
    RecordProperty("runs", runs);
}

} // namespace
