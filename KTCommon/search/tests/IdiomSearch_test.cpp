// The idiom and phrase search: the phrases of an entry from a built phrase
// (example) index, first and last marks, the 1,000-result cap, a multi-index
// file's runs, empty runs, the kanji phrases of an entry from a built
// kanji phrase index, and a dictionary's phrase number of an entry's line.
#include "HeadwordIndexSupport.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTIdiomSearch.h"
#include "tools/ExampleIndexBuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace tools::dictbuild;

// kDictA holds the phrase indexes of most tests; kDictB is the second dictionary of the
// multi-index file and, in the kanji test, a dictionary with only a forwarding phrase index.
constexpr WORD kDictA = 0x0141, kDictB = 0x0142;

// Only the multi-index test passes a dictionary ID; the others keep the 0xFFFF default.
TExample Phrase(DWORD entry, WORD line, const std::string& text, WORD dict = 0xFFFF) {
    TExample e;
    e.dwEntry = entry;
    e.wLineOffset = line;
    e.text = text;
    e.wDictID = dict;
    return e;
}

tagIdiomSearchInfo IdiomRequest(WORD dict, DWORD entry, BYTE mode = 1) {
    tagIdiomSearchInfo r{};
    KTEntryInfoSetNull(&r.Entry);
    r.Entry.wDictID = dict;
    r.Entry.dwEntryNo = entry;
    r.Entry.wLineOffset = 0;
    r.Entry.dwFlags = 0x1000;
    r.bMode = mode;
    return r;
}

/// Walks every result from the start, one record a call.
std::vector<tagEntryInfo> WalkForward(CKTIdiomSearch& s) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo from, rec;
    KTEntryInfoSetNull(&from);
    // Starting from a null record gives the first result; the 5000 bound ends the loop even if the
    // search keeps returning records.
    while (s.GetNextRecord(&rec, &from, 1) == 1 && out.size() < 5000) {
        out.push_back(rec);
        from = rec;
    }
    return out;
}

// Sorted by entry, the records are: entry 2 (record 0), entry 5 (records 1-3), entry 9 (1500
// lines, 0-1499), then entry 11. Entries 0, 3 and 12 have none.
struct CPhraseFixture : ::testing::Test {
    CDataFileHost host;
    void SetUp() override {
        std::vector<TExample> ex;
        for (WORD k = 1; k <= 3; ++k)
            ex.push_back(Phrase(5, static_cast<WORD>(10 * k), "take off number"));
        ex.push_back(Phrase(2, 4, "go away"));
        for (WORD k = 0; k < 1500; ++k)
            ex.push_back(Phrase(9, k, "run"));
        ex.push_back(Phrase(11, 1, "last one"));
        TExampleIndexShape shape;
        TBuiltExampleIndex built;
        std::string error;
        // A failed ASSERT only leaves SetUp; the test is still reported as failed.
        ASSERT_TRUE(BuildExampleIndex(shape, ex, built, error)) << error;
        host.Add("PH.DAT", DataFileWithContainer(BuildIndexContainer({{4, built.bytes}}, 3)),
                 kDictA);
        host.Open();
    }
};

TEST_F(CPhraseFixture, ThreePhrasesCarryFirstMiddleAndLastFlags) {
    CKTIdiomSearch s(host.project);
    tagIdiomSearchInfo r = IdiomRequest(kDictA, 5);
    s.InitSearch(&r);
    s.StartSearch();
    ASSERT_EQ(s.GetCount(), 3);
    std::vector<tagEntryInfo> recs = WalkForward(s);
    ASSERT_EQ(recs.size(), 3u);
    // Going by the test's name, these are the first, middle and last records' flags; all three
    // share 0x10, where the kanji phrase test below has 0x20.
    const DWORD flags[] = {0x1410, 0x1010, 0x0810};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recs[i].dwFlags, flags[i]) << i;
        EXPECT_EQ(recs[i].wLineOffset, 10 * (i + 1));
        EXPECT_EQ(recs[i].dwEntryNo, 5u);
        EXPECT_EQ(recs[i].wDictID, kDictA);
    }
    // Record numbers: entry 2's phrase is record 0, so entry 5's are 1-3.
    EXPECT_EQ(recs[0].dwSearchNo, 1u);
    EXPECT_EQ(recs[2].dwSearchNo, 3u);
    // Backwards from the empty record: nearest first; nothing before the first.
    tagEntryInfo from, back[3];
    KTEntryInfoSetNull(&from);
    ASSERT_EQ(s.GetPrevRecord(back, &from, 3), 3u);
    EXPECT_EQ(back[0].wLineOffset, 30);
    EXPECT_EQ(back[2].wLineOffset, 10);
    EXPECT_EQ(s.GetPrevRecord(back, &recs[0], 1), 0u);
    EXPECT_EQ(s.GetNextRecord(back, &recs[2], 1), 0u);
    // A record that is not a result: nothing after it, everything before it.
    tagEntryInfo stranger = recs[1];
    stranger.wLineOffset = 77;
    EXPECT_EQ(s.GetNextRecord(back, &stranger, 1), 0u);
    EXPECT_EQ(s.GetPrevRecord(back, &stranger, 3), 3u);
}

TEST_F(CPhraseFixture, OnePhraseIsFirstAndResultAndManyAreCutAtAThousand) {
    CKTIdiomSearch s(host.project);
    struct Case {
        DWORD entry;
        WORD count;
    };
    // Entry 9's 1500 phrases are cut to 1000. Entry 3 lies between stored entries, 0 below them
    // and 12 above them; all three give a count of 0.
    for (const Case& c :
         {Case{2, 1}, Case{9, 1000}, Case{11, 1}, Case{3, 0}, Case{0, 0}, Case{12, 0}}) {
        tagIdiomSearchInfo r = IdiomRequest(kDictA, c.entry);
        s.InitSearch(&r);
        s.StartSearch();
        EXPECT_EQ(s.GetCount(), c.count) << c.entry;
    }
    tagIdiomSearchInfo r = IdiomRequest(kDictA, 2);
    s.InitSearch(&r);
    s.StartSearch();
    const std::vector<tagEntryInfo> recs = WalkForward(s);
    ASSERT_EQ(recs.size(), 1u);
    // A lone result carries the same flags as the first of three, with no separate last flag.
    EXPECT_EQ(recs[0].dwFlags, 0x1410u);
    // The 1,000 kept of entry 9 are its first records, in line order.
    r = IdiomRequest(kDictA, 9);
    s.InitSearch(&r);
    s.StartSearch();
    const std::vector<tagEntryInfo> many = WalkForward(s);
    ASSERT_EQ(many.size(), 1000u);
    // The cut makes record 999 the last: it carries the last-record flags though 500 more phrases
    // of entry 9 exist in the index.
    EXPECT_EQ(many[999].wLineOffset, 999);
    EXPECT_EQ(many[999].dwFlags, 0x0810u);
}

TEST(IdiomSearch, MultiIndexFileSearchesOnlyTheEntrysDictionaryRun) {
    CDataFileHost host;
    std::vector<TExample> ex = {Phrase(7, 1, "alpha", kDictA), Phrase(7, 2, "beta", kDictA),
                                Phrase(7, 5, "gamma", kDictB), Phrase(8, 1, "delta", kDictB)};
    TExampleIndexShape shape;
    shape.wKind = 16;
    shape.multiDicts = {kDictA, kDictB};
    TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(BuildExampleIndex(shape, ex, built, error)) << error;
    host.Add("SYS.IDX", BuildIndexContainer({{16, built.bytes}}, 3, 2), 4099, 0);
    // Each dictionary's own phrase index forwards to the multi-index file.
    const Bytes forward =
        DataFileWithContainer(BuildIndexContainer({{4, ForwardIndexHead(16)}}, 3));
    host.Add("A.DAT", forward, kDictA);
    host.Add("B.DAT", forward, kDictB);
    host.Add("C.DAT", forward, 0x0143);
    host.Open();
    CKTIdiomSearch s(host.project);
    tagIdiomSearchInfo r = IdiomRequest(kDictB, 7);
    s.InitSearch(&r);
    s.StartSearch();
    const std::vector<tagEntryInfo> recs = WalkForward(s);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].wLineOffset, 5);
    // Record numbers run on across the file, so B's first phrase is record 2, not 0.
    EXPECT_EQ(recs[0].dwSearchNo, 2u);
    r = IdiomRequest(kDictA, 7);
    s.InitSearch(&r);
    s.StartSearch();
    EXPECT_EQ(s.GetCount(), 2);
    // A dictionary the file does not hold has an empty run.
    r = IdiomRequest(0x0143, 7);
    s.InitSearch(&r);
    s.StartSearch();
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(IdiomSearch, AnIndexWithoutRecordsFindsNothing) {
    CDataFileHost host;
    TExampleIndexShape shape;
    TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(BuildExampleIndex(shape, {Phrase(0, 0, "word")}, built, error)) << error;
    // Total examples 0 (R = 12, the count at R + 18): the range is empty, not 0 .. 0xFFFFFFFF.
    PutLe32(built.bytes, 30, 0);
    host.Add("PH.DAT", DataFileWithContainer(BuildIndexContainer({{4, built.bytes}}, 3)), kDictA);
    host.Open();
    CKTIdiomSearch s(host.project);
    tagIdiomSearchInfo r = IdiomRequest(kDictA, 0);
    s.InitSearch(&r);
    s.StartSearch();
    EXPECT_EQ(s.GetCount(), 0);
    tagEntryInfo from, rec;
    KTEntryInfoSetNull(&from);
    // With a zero total, neither direction from the null record finds a result.
    EXPECT_EQ(s.GetNextRecord(&rec, &from, 1), 0u);
    EXPECT_EQ(s.GetPrevRecord(&rec, &from, 1), 0u);
}

TEST(IdiomSearch, KanjiPhrasesOfAnEntry) {
    CDataFileHost host;
    std::map<std::uint32_t, std::vector<std::uint32_t>> phrases = {
        {3, {40}}, {7, {100, 101, 205}}, {12, {7, 8}}};
    ByteVector kanji;
    std::string error;
    ASSERT_TRUE(BuildKanjiPhraseIndex(phrases, 0, kanji, error)) << error;
    host.Add("KJ.DAT", DataFileWithContainer(BuildIndexContainer({{2, kanji}}, 3)), kDictA);
    // This file has only a forwarding phrase head and no kind-2 index.
    host.Add("NONE.DAT", DataFileWithContainer(BuildIndexContainer({{4, ForwardIndexHead(9)}}, 3)),
             kDictB);
    host.Open();
    CKTIdiomSearch s(host.project);
    tagIdiomSearchInfo r = IdiomRequest(kDictA, 7, 0);
    s.InitSearch(&r);
    s.StartSearch();
    const std::vector<tagEntryInfo> recs = WalkForward(s);
    ASSERT_EQ(recs.size(), 3u);
    const DWORD flags[] = {0x1420, 0x1020, 0x0820};
    const DWORD entries[] = {100, 101, 205};
    for (int i = 0; i < 3; ++i) {
        // The phrase's own entry comes back in dwSearchNo, while dwEntryNo keeps the searched
        // entry 7; line offsets are 0 and 0xFFFF for every record.
        EXPECT_EQ(recs[i].dwFlags, flags[i]);
        EXPECT_EQ(recs[i].dwSearchNo, entries[i]);
        EXPECT_EQ(recs[i].dwEntryNo, 7u);
        EXPECT_EQ(recs[i].wLineOffset, 0);
        EXPECT_EQ(recs[i].wLineOffset2, 0xFFFF);
    }
    tagEntryInfo from, back[3];
    KTEntryInfoSetNull(&from);
    // Backwards from a null record starts at the last phrase, 205.
    ASSERT_EQ(s.GetPrevRecord(back, &from, 3), 3u);
    EXPECT_EQ(back[0].dwSearchNo, 205u);
    // Entry 0 lies below the stored entries, 4 between them and 13 above them.
    for (DWORD entry : {0u, 4u, 13u}) {
        r = IdiomRequest(kDictA, entry, 0);
        s.InitSearch(&r);
        s.StartSearch();
        EXPECT_EQ(s.GetCount(), 0) << entry;
    }
    r = IdiomRequest(kDictA, 12, 0);
    s.InitSearch(&r);
    s.StartSearch();
    EXPECT_EQ(s.GetCount(), 2);
    // A dictionary without a kanji phrase index gives nothing.
    r = IdiomRequest(kDictB, 7, 0);
    s.InitSearch(&r);
    s.StartSearch();
    EXPECT_EQ(s.GetCount(), 0);
}

} // namespace

namespace {

/// Reaches the dictionary's phrase number of an entry's line.
struct CPhraseDict : CKTDictionary {
    using CKTDictionary::CKTDictionary;
    using CKTDictionary::GetPhrNoByEntryInfo;
};

} // namespace

TEST(IdiomPhraseNumber, ThePhraseAtALineAlsoAfterTwoPhrasesOnOneLine) {
    // Records by entry: (3, 1) is 0, (4, 7) are 1 and 2, (4, 9) is 3.
    CDataFileHost host;
    const std::vector<TExample> ex = {Phrase(3, 1, "a b"), Phrase(4, 7, "one"), Phrase(4, 7, "two"),
                                      Phrase(4, 9, "three")};
    TBuiltExampleIndex built;
    std::string error;
    ASSERT_TRUE(BuildExampleIndex(TExampleIndexShape{}, ex, built, error)) << error;
    host.Add("PH.DAT", DataFileWithContainer(BuildIndexContainer({{4, built.bytes}}, 3)), kDictA);
    host.Open();
    TKTDictInfo info;
    info.m_DictID = kDictA;
    // The dictionary reaches the phrase index only through kDictA in its info and the host's
    // project.
    CPhraseDict dict(&info, nullptr, host.project);
    tagEntryInfo e = IdiomRequest(kDictA, 4).Entry;
    for (const auto& [line, number] :
         std::map<WORD, DWORD>{{7, 1}, {9, 3}, {8, 0xFFFFFFFF}, {1, 0xFFFFFFFF}}) {
        e.wLineOffset = line;
        EXPECT_EQ(dict.GetPhrNoByEntryInfo(&e), number) << line;
    }
    e = IdiomRequest(kDictA, 3).Entry;
    e.wLineOffset = 1;
    EXPECT_EQ(dict.GetPhrNoByEntryInfo(&e), 0u);
    // Entry 5 has no phrases at any line, so the lookup gives the same all-ones value as a missing
    // line.
    e.dwEntryNo = 5; // no phrases
    EXPECT_EQ(dict.GetPhrNoByEntryInfo(&e), 0xFFFFFFFFu);
}
