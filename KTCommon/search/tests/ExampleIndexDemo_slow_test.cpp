// The demo unit's example, idiom and inflection indexes (scripts/demo-unit):
// GCIDE's example index is read record by record against the example list it
// was built from, the idiom search of entries with phrases gives the list's
// records of those entries, and the card's multi-index file leads inflected
// forms to their base forms; a dictionary's phrase number of an entry's line is
// the list's number of that phrase. The image is built first when needed
// (DemoImage.h).
#include "HeadwordIndexSupport.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTIdiomSearch.h"

#include "DemoImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
constexpr WORD kGcide = 0x0101;

/// Reaches the dictionary's phrase number of an entry's line.
struct CPhraseDict : CKTDictionary {
    using CKTDictionary::CKTDictionary;
    using CKTDictionary::GetPhrNoByEntryInfo;
};

Bytes Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ExampleIndexDemo, GcideExamplesIdiomsAndInflections) {
    const fs::path dir = demoimage::DemoUnitDir();
    const fs::path data = dir / "image/e-dict/Data";
    if (!fs::exists(data / "GCIDE.dat") || !fs::exists(dir / "work/gcide.examples"))
        FAIL() << "no demo image in " << dir << " (scripts/demo-unit)";
    // The list: entry -> line offsets, in list order (entry, then line).
    std::map<DWORD, std::vector<WORD>> lines;
    std::ifstream list(dir / "work/gcide.examples");
    std::string row;
    std::size_t total = 0;
    while (std::getline(list, row)) {
        const std::size_t t1 = row.find('\t'), t2 = row.find('\t', t1 + 1);
        lines[std::stoul(row.substr(0, t1))].push_back(
            static_cast<WORD>(std::stoul(row.substr(t1 + 1, t2 - t1 - 1))));
        ++total;
    }
    CDataFileHost host(4096);
    host.Add("GCIDE.dat", Slurp(data / "GCIDE.dat"), kGcide);
    host.Add("MultiIdx.bin", Slurp(data / "MultiIdx.bin"), 4099, 0);
    host.Open();
    CKTSearchComm* comm = CKTSearchComm::GetDefaultObject(host.project);
    tagNormalSearchInfo r = HeadwordRequest(kGcide, 1, "", 15);
    r.wInflectSearchNo = 0xFFFF;
    tagAndIndexHeader x;
    ASSERT_EQ(comm->AndCreateDataMap(&r, &x), 1);
    ASSERT_EQ(x.dwTotalExamples, total);
    DWORD n = 0;
    for (const auto& [entry, offsets] : lines)
        for (WORD line : offsets) {
            WORD got = 0;
            ASSERT_EQ(comm->andGetEntryNoByPhNo(n, &got, nullptr, &x.Phs), entry) << n;
            ASSERT_EQ(got, line) << n;
            ++n;
        }
    // The idiom search of every 500th entry with examples.
    CKTIdiomSearch idiom(host.project);
    int k = 0;
    for (const auto& [entry, offsets] : lines) {
        if (k++ % 500)
            continue;
        tagIdiomSearchInfo q{};
        KTEntryInfoSetNull(&q.Entry);
        q.Entry.wDictID = kGcide;
        q.Entry.dwEntryNo = entry;
        q.bMode = 1;
        idiom.InitSearch(&q);
        idiom.StartSearch();
        EXPECT_EQ(idiom.GetCount(), std::min<std::size_t>(offsets.size(), 1000)) << entry;
    }
    // The dictionary's phrase number of a line is the list's number of that phrase (the first
    // one at that line of the entry); a line without a phrase has none.
    TKTDictInfo info;
    info.m_DictID = kGcide;
    CPhraseDict dict(&info, nullptr, host.project);
    std::map<std::pair<DWORD, WORD>, DWORD> numbers;
    n = 0;
    for (const auto& [entry, offsets] : lines) {
        DWORD i = 0;
        for (WORD line : offsets) {
            if (i++ < 1000)
                numbers.emplace(std::make_pair(entry, line), n);
            ++n;
        }
    }
    int checked = 0;
    for (const auto& [key, number] : numbers) {
        if (checked++ % 97)
            continue;
        tagEntryInfo e;
        KTEntryInfoSetNull(&e);
        e.wDictID = kGcide;
        e.dwEntryNo = key.first;
        e.wLineOffset = key.second;
        ASSERT_EQ(dict.GetPhrNoByEntryInfo(&e), number) << key.first << ":" << key.second;
        e.wLineOffset = 0xFFFE;
        EXPECT_EQ(dict.GetPhrNoByEntryInfo(&e), 0xFFFFFFFFu) << key.first;
    }
    EXPECT_GT(checked, 100);
    // Inflections of the head lines.
    tagInflectionInfo infl;
    for (const char* w : {"TOOK", "WENT", "MICE", "CHILDREN"}) {
        DWORD count = 0;
        EXPECT_NE(comm->GetInfSearNoSum(&r, &infl, reinterpret_cast<const BYTE*>(w), &count, 25),
                  0xFFFFFFFFu)
            << w;
        EXPECT_GE(count, 1u) << w;
    }
}

} // namespace
