// The headword search over built indexes on an in-memory unit: results of
// prefixes and wildcard patterns, paged forward and back through the record
// window, against a brute-force filter of the source words in index order;
// block masks and the wildcard rules on hand-made cases; repeats of one
// entry; a stop request ending a search running on the search thread.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "KTApi/KTThread.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace hwsearch;

struct CSearchHost {
    CDataFileHost host{16};
    CKTNormalSearch search{host.project};
    TBuiltIndex built;
    CSearchHost(const std::vector<std::string>& words, const THeadwordIndexShape& shape) {
        Bytes container;
        if (!BuildSearchIndex(words, shape, built, container))
            return;
        host.Add("IDX.DAT", DataFileWithContainer(container), kIndexDictID);
        host.Open();
    }
};

// ---- Latin ----

class LatinSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_words = LatinHeadwords(); }
    static std::vector<std::string> s_words;
};
std::vector<std::string> LatinSearch::s_words;

TEST_F(LatinSearch, PrefixesAndPatternsEqualTheFilterPagedBothWays) {
    CSearchHost h(s_words, SearchShape(false));
    ASSERT_GT(h.built.wBlockCount, 40);
    // "AB" alone has more fitting words than the window holds, across many blocks.
    ASSERT_GT(Expected(h.built, "AB", false).size(), 2u * KT_WINDOW_RECORDS);
    for (const char* input : {"AB", "A?C", "AB*", "*ING", "ABC", "A", "Z", "*AB*", "???", "?B*",
                              "A*C", "ABQX", "*", "QQQQQ"}) {
        CheckSearch(h.search, h.built, kIndexDictID, 1, input, Expected(h.built, input, false));
    }
    // A postfix search: the words ending in the input.
    std::vector<DWORD> ing;
    for (DWORD s = 0; s < h.built.words.size(); ++s) {
        const std::string& w = h.built.words[s];
        if (w.size() >= 3 && w.compare(w.size() - 3, 3, "ING") == 0)
            ing.push_back(s);
    }
    CheckSearch(h.search, h.built, kIndexDictID, 1, "ING", ing, 20);
}

TEST_F(LatinSearch, BytesAfterTheInputsEndMarkAreNotPartOfIt) {
    // A reused request keeps an older input's bytes after the new one's end mark: "AB" then
    // "X*" lists what "AB" lists.
    CSearchHost h(s_words, SearchShape(false));
    CheckSearch(h.search, h.built, kIndexDictID, 1, std::string("AB\0X*", 5),
                Expected(h.built, "AB", false));
    CSearchHost few({"A", "AB", "ABC", "ABD", "B"}, SearchShape(false));
    CheckSearch(few.search, few.built, kIndexDictID, 1, std::string("AB\0X*", 5), {1, 2, 3});
}

TEST_F(LatinSearch, TheMaskKeepsOnlyBlocksWithFittingWords) {
    CSearchHost h(s_words, SearchShape(false));
    tagNormalSearchInfo r = Request(kIndexDictID, 1, "*ING");
    h.search.InitSearch(&r);
    h.search.StartSearch();
    // Every block that holds a fitting word is marked by the set-up; the walk cleared the
    // blocks it decoded without a fitting word.
    const std::vector<DWORD> fit = Expected(h.built, "*ING", false);
    std::set<WORD> blocks;
    for (DWORD s : fit)
        blocks.insert(static_cast<WORD>(
            std::upper_bound(h.built.blockFirst.begin(), h.built.blockFirst.end(), s) -
            h.built.blockFirst.begin() - 1));
    for (WORD b : blocks)
        EXPECT_TRUE(h.search.GetBlkNoMask(b)) << b;
    // The mark test narrowed: far fewer blocks than the index has are marked.
    int marked = 0;
    for (WORD b = 0; b < h.built.wBlockCount; ++b)
        marked += h.search.GetBlkNoMask(b);
    EXPECT_LT(marked, h.built.wBlockCount);
}

TEST_F(LatinSearch, AWindowOfOneRecordAndAnEmptyResult) {
    CSearchHost h(s_words, SearchShape(false));
    // "ABC" fits "ABC" and longer; "ABCQZX" nothing.
    tagNormalSearchInfo r = Request(kIndexDictID, 1, "QQQQQ");
    h.search.InitSearch(&r);
    h.search.StartSearch();
    tagEntryInfo empty, out;
    KTEntryInfoSetNull(&empty);
    EXPECT_EQ(h.search.GetNextRecord(&out, &empty, 1), 0u);
    EXPECT_EQ(h.search.GetPrevRecord(&out, &empty, 1), 0u);
    // A single fitting word carries both marks and loses the result flag.
    std::string one;
    for (const std::string& w : h.built.words)
        if (Expected(h.built, w, false).size() == 1) {
            one = w;
            break;
        }
    ASSERT_FALSE(one.empty());
    r = Request(kIndexDictID, 1, one);
    h.search.InitSearch(&r);
    h.search.StartSearch();
    ASSERT_EQ(h.search.GetNextRecord(&out, &empty, 5), 1u);
    EXPECT_EQ(out.dwFlags & (KTENTRY_FIRST | KTENTRY_LAST | KTENTRY_RESULT),
              KTENTRY_FIRST | KTENTRY_LAST);
    tagEntryInfo next;
    EXPECT_EQ(h.search.GetNextRecord(&next, &out, 1), 0u);
}

TEST_F(LatinSearch, TheWindowDropsItsFirstRecordAndTheIndexGivesItBack) {
    CSearchHost h(s_words, SearchShape(false));
    tagNormalSearchInfo r = Request(kIndexDictID, 1, "AB");
    h.search.InitSearch(&r);
    h.search.StartSearch();
    EXPECT_EQ(h.search.GetWindowCount(), KT_WINDOW_RECORDS);
    const std::vector<DWORD> expected = Expected(h.built, "AB", false);
    tagEntryInfo cur, rec;
    KTEntryInfoSetNull(&cur);
    for (int i = 0; i < KT_WINDOW_RECORDS + 1; ++i) {
        ASSERT_EQ(h.search.GetNextRecord(&rec, &cur, 1), 1u);
        cur = rec;
    }
    // The 125th record pushed the first one out of the window.
    EXPECT_EQ(h.search.GetWindowRecord(0).dwSearchNo, expected[1]);
    tagEntryInfo second = h.search.GetWindowRecord(0);
    ASSERT_EQ(h.search.GetPrevRecord(&rec, &second, 1), 1u);
    EXPECT_EQ(rec.dwSearchNo, expected[0]);
    EXPECT_TRUE(rec.dwFlags & KTENTRY_FIRST);
}

TEST_F(LatinSearch, APostfixTableEntryMarksExactlyTheBlocksOfItsRecord) {
    // The built index with a postfix table of one entry, "ING", whose mask record names only
    // some of the blocks that hold words ending in ING.
    TBuiltIndex built;
    Bytes container;
    ASSERT_TRUE(BuildSearchIndex(s_words, SearchShape(false), built, container));
    std::set<WORD> ingBlocks;
    for (DWORD s : Expected(built, "*ING", false))
        ingBlocks.insert(static_cast<WORD>(
            std::upper_bound(built.blockFirst.begin(), built.blockFirst.end(), s) -
            built.blockFirst.begin() - 1));
    ASSERT_GT(ingBlocks.size(), 4u);
    std::set<WORD> named;
    for (WORD b : ingBlocks)
        if (named.size() < ingBlocks.size() / 2)
            named.insert(b);
    Bytes index = built.bytes;
    const std::size_t strAt = index.size();
    index.insert(index.end(), {'I', 'N', 'G', 0, 0});
    const std::size_t maskAt = index.size();
    Bytes mask((built.wBlockCount + 7) / 8 + 1, 0);
    for (WORD b : named)
        mask[b / 8] = static_cast<BYTE>(mask[b / 8] | 1 << (b % 8));
    index.insert(index.end(), mask.begin(), mask.end());
    PutLe16(index, kt::hwindex::kHdrPostfixCount, 1);
    PutLe32(index, kt::hwindex::kHdrPostfixStrAddr, static_cast<DWORD>(strAt));
    PutLe32(index, kt::hwindex::kHdrPostfixMaskAddr, static_cast<DWORD>(maskAt));
    CDataFileHost host{16};
    host.Add("IDX.DAT",
             DataFileWithContainer(tools::dictbuild::BuildIndexContainer({{0, index}}, 3)),
             kIndexDictID);
    host.Open();
    CKTNormalSearch search(host.project);
    for (const char* input : {"*ING", "*?ING"}) {
        tagNormalSearchInfo r = Request(kIndexDictID, 1, input);
        search.InitSearch(&r);
        search.StartSearch();
        std::vector<DWORD> expected;
        for (DWORD s : Expected(built, input, false))
            if (named.count(static_cast<WORD>(
                    std::upper_bound(built.blockFirst.begin(), built.blockFirst.end(), s) -
                    built.blockFirst.begin() - 1)))
                expected.push_back(s);
        std::vector<DWORD> got;
        for (const tagEntryInfo& e : PageForward(search))
            got.push_back(e.dwSearchNo);
        EXPECT_EQ(got, expected) << input;
    }
    // An ending longer than the entries has no entry: the mark test finds every such word.
    CheckSearch(search, built, kIndexDictID, 1, "*STING", Expected(built, "*STING", false));
}

TEST(HeadwordSearch, TwoWordsOfOneEntryGiveOneRecord) {
    // Entry numbers follow the list: "ABACI" and "ABACUS" share entry 1.
    std::vector<std::string> words = {"ABACA", "ABACUS", "ABAFT", "ABBEY", "ABACI", "ABBOT"};
    CDataFileHost host{16};
    std::vector<THeadword> hw;
    for (std::size_t i = 0; i < words.size(); ++i)
        hw.push_back({words[i], i == 4 ? 1u : static_cast<std::uint32_t>(i), 0, 0, false});
    TBuiltIndex built;
    std::string error;
    THeadwordIndexShape shape = SearchShape(false);
    ASSERT_TRUE(tools::dictbuild::BuildHeadwordIndex(shape, hw, built, error)) << error;
    host.Add("IDX.DAT",
             DataFileWithContainer(tools::dictbuild::BuildIndexContainer(
                 {{shape.wKind, built.bytes}}, shape.bNumWidth)),
             kIndexDictID);
    host.Open();
    CKTNormalSearch search(host.project);
    tagNormalSearchInfo r = Request(kIndexDictID, 1, "ABA");
    search.InitSearch(&r);
    search.StartSearch();
    std::vector<std::string> got;
    for (const tagEntryInfo& e : PageForward(search))
        got.push_back(built.words[e.dwSearchNo]);
    // Index order ABACA, ABACI, ABACUS, ABAFT: ABACUS repeats ABACI's entry.
    EXPECT_EQ(got, (std::vector<std::string>{"ABACA", "ABACI", "ABAFT"}));
    DWORD abacus = 0;
    while (built.words[abacus] != "ABACUS")
        ++abacus;
    EXPECT_TRUE(std::binary_search(search.m_dwSkip, search.m_dwSkip + KT_SKIP_RECORDS, abacus));
}

// ---- Kana ----

TEST(HeadwordSearchKana, PrefixesAndPatternsEqualTheFilterPagedBothWays) {
    const std::vector<std::string> words = KanaHeadwords();
    CSearchHost h(words, SearchShape(true));
    ASSERT_GT(h.built.wBlockCount, 10);
    // Inputs from the words themselves: their first one or two characters, wildcards around.
    std::mt19937 rng(3);
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        const std::string& w = words[rng() % words.size()];
        const std::string c1 = w.substr(0, 2), c2 = w.substr(0, std::min<std::size_t>(4, w.size()));
        inputs.push_back(c1);
        inputs.push_back(c2);
        inputs.push_back(c1 + "*");
        inputs.push_back(c1 + "?");
        inputs.push_back(std::string("*").append(w.substr(w.size() - 2)));
        if (w.size() >= 4) // the reverse index: two characters or more after the '*'
            inputs.push_back(std::string("*").append(w.substr(w.size() - 4)));
    }
    for (const std::string& in : inputs)
        CheckSearch(h.search, h.built, kIndexDictID, 4, in, Expected(h.built, in, true));
}

// ---- Kanji ----

TEST(HeadwordSearchKanji, PrefixesAndPatternsEqualTheFilterPagedBothWays) {
    const std::vector<std::string> words = KanjiHeadwords();
    CSearchHost h(words, SearchShape(false, true));
    ASSERT_GT(h.built.wBlockCount, 10);
    const std::string star = "\x81\x96", question = "\x81\x48";
    std::mt19937 rng(4);
    for (int i = 0; i < 10; ++i) {
        const std::string& w = words[rng() % words.size()];
        const std::string c1 = w.substr(0, 2);
        std::vector<std::string> inputs = {c1, w.substr(0, 4), c1 + star, c1 + question,
                                           star + w.substr(w.size() - 2)};
        if (w.size() >= 4)
            inputs.push_back(star + w.substr(w.size() - 4));
        for (const std::string& in : inputs)
            CheckSearch(h.search, h.built, kIndexDictID, 5, in, Expected(h.built, in, kKanji));
    }
    CheckSearch(h.search, h.built, kIndexDictID, 5, question + question,
                Expected(h.built, question + question, kKanji));
}

// ---- Masks and wildcards on hand-made cases ----

TEST(HeadwordSearchMask, GroupBitsNextBlockAndCapacity) {
    CKTNormalSearch s(nullptr);
    s.m_Index.Header.wBlockCount = 100;
    s.ResetBlkNo(0);
    s.SetBlkNoGroupMask(0xFF, 5, 20);
    for (WORD b = 0; b < 30; ++b)
        EXPECT_EQ(s.GetBlkNoMask(b), b >= 5 && b <= 20) << b;
    EXPECT_EQ(s.GetMinBlkNoFromMask(), 5);
    EXPECT_EQ(s.GetMaxBlkNoFromMask(), 20);
    s.SetBlkNoGroupMask(0, 9, 8); // last below first: nothing
    EXPECT_TRUE(s.GetBlkNoMask(9));
    // The walk stops at its last block even when later bits are set.
    s.m_Index.Walk.wFirstBlock = 5;
    s.m_Index.Walk.wLastBlock = 12;
    s.m_Index.wCurBlock = 12;
    EXPECT_EQ(s.GetNextMatBlkNo(), 0);
    s.m_Index.wCurBlock = 6;
    s.SetBlkNoMask(7, 0);
    EXPECT_EQ(s.GetNextMatBlkNo(), 1);
    EXPECT_EQ(s.m_Index.wCurBlock, 8);
    EXPECT_EQ(s.GetPreMatBlkNo(), 1);
    EXPECT_EQ(s.m_Index.wCurBlock, 6);
    // Blocks beyond the mask's room are neither set nor reported.
    s.SetBlkNoMask(KT_BLKMASK_BLOCKS, 1);
    s.SetBlkNoGroupMask(0xFF, KT_BLKMASK_BLOCKS - 2, 0xFFFE);
    EXPECT_EQ(s.GetBlkNoMask(KT_BLKMASK_BLOCKS), 0);
    EXPECT_EQ(s.GetMaxBlkNoFromMask(), KT_BLKMASK_BLOCKS - 1);
}

TEST(HeadwordSearchMask, AnIndexWithMoreBlocksThanTheMaskIsRefused) {
    std::vector<std::string> words;
    for (int i = 0; i < 60; ++i)
        words.push_back(std::string("W")
                            .append(1, static_cast<char>('A' + i % 26))
                            .append(1, static_cast<char>('A' + i / 26)));
    for (const WORD blocks : {WORD(KT_BLKMASK_BLOCKS), WORD(KT_BLKMASK_BLOCKS + 1)}) {
        TBuiltIndex built;
        Bytes container;
        ASSERT_TRUE(BuildSearchIndex(words, SearchShape(false), built, container));
        // The header claims `blocks` blocks.
        Bytes bytes = built.bytes;
        PutLe16(bytes, kt::hwindex::kHdrBlockCount, blocks);
        CDataFileHost host{16};
        host.Add("IDX.DAT",
                 DataFileWithContainer(tools::dictbuild::BuildIndexContainer({{0, bytes}}, 3)),
                 kIndexDictID);
        host.Open();
        CKTNormalSearch search(host.project);
        tagNormalSearchInfo r = Request(kIndexDictID, 1, "*");
        search.InitSearch(&r);
        EXPECT_EQ(search.m_Index.Walk.nStatus, blocks <= KT_BLKMASK_BLOCKS ? 1 : -1) << blocks;
        search.StartSearch();
        if (blocks > KT_BLKMASK_BLOCKS) {
            EXPECT_EQ(search.GetWindowCount(), 0);
            tagEntryInfo empty, out;
            KTEntryInfoSetNull(&empty);
            EXPECT_EQ(search.GetNextRecord(&out, &empty, 1), 0u);
        } else {
            // The mask's last block is the last one marked; the words still list.
            EXPECT_LE(search.GetMaxBlkNoFromMask(), KT_BLKMASK_BLOCKS - 1);
            EXPECT_GT(search.GetWindowCount(), 0);
        }
    }
}

TEST(HeadwordSearchMatch, WildcardRules) {
    struct TCase {
        const char* pattern;
        const char* word;
        int one; // StrMatch
    };
    const TCase cases[] = {
        {"", "ANY", 0},       {"AB", "ABC", 0},     {"AB", "AB", 0},    {"AB", "AC", -1},
        {"AB*", "AB", 0},     {"A?C", "ABC", 0},    {"A?C", "ABD", -1}, {"*ING", "SING", 0},
        {"*ING", "ING", 0},   {"*ING", "INGA", -1}, {"A*C", "AC", 0},   {"AB*BA", "ABA", -1},
        {"AB*BA", "ABBA", 0}, {"*?NG", "SING", 0},  {"A*", "B", -1},    {"ABC", "AB", -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CKTNormalSearch::StrMatch(reinterpret_cast<const BYTE*>(c.pattern),
                                            reinterpret_cast<const BYTE*>(c.word)),
                  c.one)
            << c.pattern << " " << c.word;
    const TCase many[] = {
        {"*AB*", "XABY", 0},
        {"*AB*", "ABY", -1},
        {"*AB*", "XAB", -1},
        {"*A*B*", "XAYBZ", 0},
        {"*A*B*", "XABZ", -1},
        {"*??A*", "XYZAQ", 0},
        {"*??A*", "XYAQ", -1},
        {"A*B*C", "AXBYC", 0},
        {"A*B*C", "AXBYCD", -1},
        {"*A*A*A*A*A*A*A*A*", "AAAAAAAAAAAAAAAAAB", 0},
        {"*A*A*A*A*A*A*A*A*", "AAAAAAAAAAAAAAAA", -1},
    };
    for (const TCase& c : many)
        EXPECT_EQ(CKTNormalSearch::StrMatchEx(reinterpret_cast<const BYTE*>(c.pattern),
                                              reinterpret_cast<const BYTE*>(c.word)),
                  c.one)
            << c.pattern << " " << c.word;
    // Pinyin tones: 1 matches 1 and 6, 0 matches any.
    EXPECT_EQ(CKTNormalSearch::PinyinStrMatch(reinterpret_cast<const BYTE*>("MA1"),
                                              reinterpret_cast<const BYTE*>("MA6")),
              0);
    EXPECT_EQ(CKTNormalSearch::PinyinStrMatch(reinterpret_cast<const BYTE*>("MA1"),
                                              reinterpret_cast<const BYTE*>("MA2")),
              -1);
    EXPECT_EQ(CKTNormalSearch::PinyinStrMatch(reinterpret_cast<const BYTE*>("MA0"),
                                              reinterpret_cast<const BYTE*>("MA3")),
              0);
}

// ---- Stopping ----

/// Reaches the engine root's search thread, which only its load makes.
std::atomic<CKTThread*>& SearchThreadOf(CKTProject* p) {
    return CKTProjectTestAccess::Thread(p);
}

TEST(HeadwordSearchStop, AStopRequestEndsARunningSearchAtItsNextRead) {
    // A cache of two blocks makes the walk read the unit again and again.
    const std::vector<std::string> words = LatinHeadwords(2000, 21);
    CDataFileHost host{2};
    TBuiltIndex built;
    Bytes container;
    ASSERT_TRUE(BuildSearchIndex(words, SearchShape(false), built, container));
    host.Add("IDX.DAT", DataFileWithContainer(container), kIndexDictID);
    host.Open();
    CKTProject* project = host.project;
    CKTThread thread;
    CKTThread* saved = SearchThreadOf(project).exchange(&thread);
    CKTNormalSearch search(project);

    // The search thread's third page read waits until the stop request is made.
    const DWORD self = plat::GetCurrentThreadId();
    std::atomic<int> reads{0}, readsAfterStop{0};
    std::atomic<bool> stopping{false};
    host.Unit().onPageRead = [&] {
        if (plat::GetCurrentThreadId() == self)
            return;
        if (stopping.load())
            ++readsAfterStop;
        if (++reads == 3) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!project->NeedTerminateSearch() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopping = true;
        }
    };
    // Contains "E": every block is decoded.
    tagNormalSearchInfo r = Request(kIndexDictID, 1, "*E*");
    search.InitSearch(&r);
    project->RestoreActivedSearch(&search, 0, 0);
    project->StartSearch();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reads.load() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(reads.load(), 3);
    project->TerminatedSearch();
    EXPECT_EQ(thread.GetCurrentKTThread(), nullptr);
    EXPECT_LE(readsAfterStop.load(), 1); // the read under way may finish its block
    EXPECT_LT(search.GetWindowCount(), KT_WINDOW_RECORDS);
    host.Unit().onPageRead = nullptr;

    // The next search starts afresh: nothing of the stopped one is in its results.
    CheckSearch(search, built, kIndexDictID, 1, "AB", Expected(built, "AB", false));
    project->RestoreActivedSearch(nullptr, 0, 0);
    SearchThreadOf(project) = saved;
}

} // namespace
