// Kanji input through kanji-pick maps on an in-memory unit: the system's and
// the card's multi-index files (kana indexes with their kanji-pick maps, whose
// entries are kana search numbers) and user dictionaries (a kanji-pick index
// of their own, whose entries are entry numbers). The headword search over a
// user dictionary and the multi-dictionary search over all sources, paged
// forward and back, against a brute-force filter of the kanji headwords; maps
// that are missing or damaged deliver nothing; the builder's command line.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/KTMultiSearch.h"
#include "MultiSearchSupport.h"
#include "RunProgram.h"
#include "tools/ExampleIndexBuilder.h"
#include "tools/MultiIndexBuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>

#include <unistd.h>

namespace {

using namespace hwsearch;
using namespace mssearch;
using tools::dictbuild::BuildIndexContainer;
using tools::dictbuild::BuildKanjiPickIndex;
using tools::dictbuild::BuildMultiIndexFile;
using tools::dictbuild::TMultiIndexDict;

constexpr WORD kSysA = 0x0101, kSysB = 0x0102, kCardDict = 0x0201;
constexpr WORD kUser1 = 0x3000, kUser2 = 0x3001;
constexpr WORD kUserAttr = kDataFileAttr | 0x10, kCardAttr = 0x200;
constexpr WORD kSysFileID = 4099, kCardFileID = 4104;

/// One kanji headword of a source: word, dictionary, entry.
struct TKanjiWord {
    std::string word;
    WORD dict;
    DWORD entry;
};

/// Kanji words for the dictionaries (each word once a dictionary, some shared between them),
/// entry numbers from `entryBase`, and the shared word "一一" in every dictionary.
std::vector<TKanjiWord> KanjiWords(std::size_t n, std::uint32_t seed,
                                   const std::vector<WORD>& dicts, DWORD entryBase) {
    const std::vector<std::string> base = KanjiHeadwords(n, seed);
    std::mt19937 rng(seed);
    std::vector<TKanjiWord> out;
    DWORD entry = entryBase;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const WORD d = dicts[rng() % dicts.size()];
        out.push_back({base[i], d, entry++});
        if (dicts.size() > 1 && i % 7 == 0) // the same word in the other dictionary too
            out.push_back({base[i], d == dicts[0] ? dicts[1] : dicts[0], entry++});
    }
    for (WORD d : dicts)
        out.push_back({"\x88\xea\x88\xea", d, entry++});
    return out;
}

/// A multi-index file of the words: every entry gets a kana word (some entries two, so that the
/// map's target is not simply the entry's place) and the kanji words make its kanji-pick map.
Bytes MultiIndexOf(const std::vector<TKanjiWord>& words, const std::vector<WORD>& dicts,
                   std::uint32_t seed, bool withKanji = true) {
    std::vector<TMultiIndexDict> list;
    for (WORD d : dicts) {
        list.push_back({});
        list.back().wDictID = d;
    }
    const std::vector<std::string> kana = KanaHeadwords(words.size() * 2, seed);
    std::size_t k = 0;
    for (const TKanjiWord& w : words) {
        TMultiIndexDict& d = *std::find_if(list.begin(), list.end(), [&](const TMultiIndexDict& x) {
            return x.wDictID == w.dict;
        });
        d.kana.push_back({kana[k++], w.entry, 0, 0, false});
        if (w.entry % 3 == 0)
            d.kana.push_back({kana[k++], w.entry, 0, 0, false});
        if (withKanji)
            d.kanji.push_back({w.word, w.entry, 0, 0, false});
    }
    Bytes out;
    std::string error;
    EXPECT_TRUE(BuildMultiIndexFile(list, out, error)) << error;
    return out;
}

/// A user dictionary's data file with its kanji-pick index (entries are entry numbers).
Bytes UserFileOf(const std::vector<TKanjiWord>& words) {
    std::vector<THeadword> list;
    for (const TKanjiWord& w : words)
        list.push_back({w.word, w.entry, 0, 0, false});
    TBuiltIndex built;
    std::string error;
    EXPECT_TRUE(BuildKanjiPickIndex(list, kt::exindex::kKindKanjiPick, 3, 0, built, error))
        << error;
    return DataFileWithContainer(
        BuildIndexContainer({{kt::exindex::kKindKanjiPick, built.bytes}}, 3));
}

using TKey = std::pair<WORD, DWORD>; // dictionary, entry

struct CKanjiFixture {
    CDataFileHost host{64};
    std::vector<TKanjiWord> sys, card, user1, user2;
    WORD dictList[KT_SEARCH_DICTLIST_IDS + 1];

    explicit CKanjiFixture(bool sysMap = true) {
        std::fill(std::begin(dictList), std::end(dictList), WORD(0xFFFF));
        dictList[0] = kSysA;
        dictList[1] = kSysB;
        dictList[2] = kCardDict;
        sys = KanjiWords(500, 31, {kSysA, kSysB}, 0);
        card = KanjiWords(200, 32, {kCardDict}, 20000);
        user1 = KanjiWords(150, 33, {kUser1}, 40000);
        user2 = KanjiWords(120, 34, {kUser2}, 60000);
        host.Add("SYS.IDX", MultiIndexOf(sys, {kSysA, kSysB}, 41, sysMap), kSysFileID, 0);
        host.Add("CARD.IDX", MultiIndexOf(card, {kCardDict}, 42), kCardFileID, kCardAttr);
        for (const auto& [name, src, id] :
             {std::tuple{"U1.USR", &user1, kUser1}, std::tuple{"U2.USR", &user2, kUser2}}) {
            const Bytes bytes = UserFileOf(*src);
            host.AddUser(name, bytes, id, kUserAttr);
        }
        host.Open();
    }

    tagNormalSearchInfo Req(const std::string& input) {
        tagNormalSearchInfo r = Request(0xFFF3, 5, input);
        r.wSearchNo = 0xFFFF;
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = 1;
        r.SetDictList(dictList);
        return r;
    }

    /// The brute-force merge: the fitting kanji words of the sources in slot order, sorted by
    /// their bytes, then by slot, then by dictionary place inside a multi-index file.
    static std::vector<TKey> Expect(const std::string& input,
                                    const std::vector<const std::vector<TKanjiWord>*>& sources) {
        std::vector<std::tuple<std::string, int, int, TKey>> items;
        for (int rank = 0; rank < int(sources.size()); ++rank)
            for (const TKanjiWord& w : *sources[static_cast<std::size_t>(rank)])
                if (Fits(input, w.word, kKanji))
                    items.push_back({w.word, rank, w.dict, {w.dict, w.entry}});
        std::sort(items.begin(), items.end());
        std::vector<TKey> out;
        for (const auto& i : items)
            out.push_back(std::get<3>(i));
        return out;
    }
};

std::vector<TKey> Keys(const std::vector<tagEntryInfo>& recs) {
    std::vector<TKey> out;
    for (const tagEntryInfo& r : recs)
        out.push_back({r.wDictID, r.dwEntryNo});
    return out;
}

const std::vector<std::string> kInputs = {
    "\x88\x90",                 // one kanji: a prefix
    "\x88\xea\x88\xea",         // the word every source has
    "\x88\x91\x88\x92",         // two kanji
    "\x81\x96\x88\x93",         // '＊' then a kanji: a postfix
    "\x88\x94\x81\x48\x88\x95", // kanji '？' kanji
    "\x82\xa0",                 // a hiragana
    "\x89\x9f\x89\x9f",         // nothing has it
};

TEST(KanjiPickSearch, UserDictionaryThroughItsMapEqualsTheFilter) {
    CKanjiFixture f;
    CKTNormalSearch search(f.host.project);
    for (const std::string& input : kInputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        tagNormalSearchInfo r = Request(kUser1, 5, input);
        search.InitSearch(&r);
        search.StartSearch();
        const std::vector<tagEntryInfo> got = PageForward(search);
        const std::vector<TKey> expect = CKanjiFixture::Expect(input, {&f.user1});
        EXPECT_EQ(Keys(got), expect);
        if (&input - kInputs.data() < 2) {
            EXPECT_FALSE(expect.empty());
        }
        if (got.empty())
            continue;
        EXPECT_TRUE(got.front().dwFlags & KTENTRY_FIRST);
        EXPECT_TRUE(got.back().dwFlags & KTENTRY_LAST);
        std::vector<tagEntryInfo> back = PageBackward(search, got.back());
        std::reverse(back.begin(), back.end());
        back.push_back(got.back());
        EXPECT_EQ(Keys(back), Keys(got));
    }
}

TEST(KanjiPickSearch, HeadwordSearchOverAMultiIndexFileEqualsTheFilter) {
    // One request over the system's file (not the merge): its map's words, in map order.
    CKanjiFixture f;
    CKTNormalSearch search(f.host.project);
    for (const std::string& input : kInputs) {
        SCOPED_TRACE(testing::PrintToString(input));
        tagNormalSearchInfo r = f.Req(input);
        r.bMultiMode = 0;
        search.InitSearch(&r);
        search.StartSearch();
        const std::vector<tagEntryInfo> got = PageForward(search);
        EXPECT_EQ(Keys(got), CKanjiFixture::Expect(input, {&f.sys}));
        if (got.empty())
            continue;
        std::vector<tagEntryInfo> back = PageBackward(search, got.back());
        std::reverse(back.begin(), back.end());
        back.push_back(got.back());
        EXPECT_EQ(Keys(back), Keys(got));
    }
}

TEST(KanjiPickSearch, DamagedMapsNeverCrashOrHang) {
    // Random bytes of a user dictionary's map changed: the search may deliver anything or
    // nothing, but reads stay inside the file and every walk ends.
    std::vector<TKanjiWord> words = KanjiWords(300, 61, {kUser1}, 0);
    const Bytes good = UserFileOf(words);
    std::mt19937 rng(62);
    for (int round = 0; round < 60; ++round) {
        Bytes bytes = good;
        const int changes = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < changes; ++k)
            bytes[64 + rng() % (bytes.size() - 64)] = static_cast<BYTE>(rng());
        CDataFileHost host(16);
        host.AddUser("U1.USR", bytes, kUser1, kUserAttr);
        host.Open();
        CKTNormalSearch search(host.project);
        for (const char* input : {"\x88\x90", "\x81\x96\x88\x93", "\x81\x48\x81\x48"}) {
            tagNormalSearchInfo r = Request(kUser1, 5, input);
            search.InitSearch(&r);
            search.StartSearch();
            EXPECT_LE(PageForward(search).size(), 100000u);
        }
    }
}

TEST(KanjiPickSearch, MultiDictionaryMergeEqualsTheFilterPagedBothWays) {
    CKanjiFixture f;
    CTestMultiSearch search(f.host.project);
    search.users = {kUser1, kUser2};
    for (int cardFirst : {0, 1}) {
        search.cardFirst = cardFirst;
        for (const std::string& input : kInputs) {
            SCOPED_TRACE(testing::PrintToString(input) + " card first " +
                         std::to_string(cardFirst));
            tagNormalSearchInfo r = f.Req(input);
            search.InitSearch(&r);
            search.StartSearch();
            const std::vector<TKey> expect =
                cardFirst ? CKanjiFixture::Expect(input, {&f.card, &f.sys, &f.user1, &f.user2})
                          : CKanjiFixture::Expect(input, {&f.sys, &f.card, &f.user1, &f.user2});
            // The first inputs fit words of every source.
            if (&input - kInputs.data() < 2) {
                ASSERT_GT(expect.size(), 4u);
            }
            for (int step : {1, 9, 124}) {
                const std::vector<tagEntryInfo> got = Forward(search, step);
                ASSERT_EQ(Keys(got), expect) << "step " << step;
                if (got.empty())
                    continue;
                EXPECT_TRUE(got.front().dwFlags & KTENTRY_FIRST);
                EXPECT_TRUE(got.back().dwFlags & KTENTRY_LAST);
                // Records of a multi-index file carry their map number as the second number.
                for (const tagEntryInfo& e : got) {
                    if (e.wDictID != kUser1 && e.wDictID != kUser2) {
                        ASSERT_NE(e.dwSearchNo2, 0xFFFFFFFFu);
                    }
                }
                tagEntryInfo from = got.back(), rec;
                std::vector<TKey> back;
                while (back.size() < 50000 && search.GetPrevRecord(&rec, &from, 1) == 1)
                    back.push_back({(from = rec).wDictID, rec.dwEntryNo});
                std::reverse(back.begin(), back.end());
                back.push_back({got.back().wDictID, got.back().dwEntryNo});
                EXPECT_EQ(back, expect);
            }
        }
    }
}

TEST(KanjiPickSearch, TheSharedWordListsOncePerSourceInSlotOrder) {
    CKanjiFixture f;
    CTestMultiSearch search(f.host.project);
    search.users = {kUser2, kUser1};
    tagNormalSearchInfo r = f.Req("\x88\xea\x88\xea");
    search.InitSearch(&r);
    search.StartSearch();
    std::vector<WORD> dicts;
    for (const tagEntryInfo& e : Forward(search, 1))
        dicts.push_back(e.wDictID);
    // The word itself in every dictionary (longer words that begin with it may follow).
    ASSERT_GE(dicts.size(), 5u);
    EXPECT_EQ(std::vector<WORD>(dicts.begin(), dicts.begin() + 5),
              (std::vector<WORD>{kSysA, kSysB, kCardDict, kUser2, kUser1}));
}

TEST(KanjiPickSearch, AMissingOrDamagedMapDeliversNothing) {
    // The system's multi-index file has no map: its slot is passed over, the others remain.
    {
        CKanjiFixture f(false);
        CTestMultiSearch search(f.host.project);
        search.users = {kUser1, kUser2};
        const std::string input = "\x88\x90";
        tagNormalSearchInfo r = f.Req(input);
        search.InitSearch(&r);
        search.StartSearch();
        EXPECT_EQ(Keys(Forward(search, 5)),
                  CKanjiFixture::Expect(input, {&f.card, &f.user1, &f.user2}));
        // A plain headword search over that file delivers nothing for kanji input.
        CKTNormalSearch normal(f.host.project);
        normal.InitSearch(&r);
        normal.StartSearch();
        EXPECT_EQ(normal.GetWindowCount(), 0);
        EXPECT_TRUE(PageForward(normal).empty());
    }
    // A user dictionary whose map header is damaged, and one without a map.
    CDataFileHost host(16);
    std::vector<THeadword> list = {{"\x88\x90", 1, 0, 0, false}};
    TBuiltIndex built;
    std::string error;
    ASSERT_TRUE(BuildKanjiPickIndex(list, kt::exindex::kKindKanjiPick, 3, 0, built, error));
    Bytes damaged = built.bytes;
    // Key lengths and group geometry garbage: the header does not fit its file.
    for (std::size_t i = 12; i < 12 + 20; ++i)
        damaged[i] = 0xFF;
    const Bytes files[] = {
        DataFileWithContainer(BuildIndexContainer({{kt::exindex::kKindKanjiPick, damaged}}, 3)),
        DataFileWithContainer(BuildIndexContainer({{0, built.bytes}}, 3))};
    host.AddUser("D.USR", files[0], kUser1, kUserAttr);
    host.AddUser("N.USR", files[1], kUser2, kUserAttr);
    host.Open();
    CKTNormalSearch search(host.project);
    for (WORD id : {kUser1, kUser2}) {
        tagNormalSearchInfo r = Request(id, 5, "\x88\x90");
        search.InitSearch(&r);
        search.StartSearch();
        EXPECT_TRUE(PageForward(search).empty()) << id;
    }
}

// ---- The builder's command line ----

TEST(KanjiPickCommandLine, MultiKanjiListsMakeTheFilesMap) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kanjipick-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // UTF-8 lists: 日本 and 日記 of dictionary 0x101, 本 of 0x102; kana words for every entry.
    const std::string kanjiA = write("a.kanji", "日本\t1\n日記\t2\n");
    const std::string kanaA = write("a.kana", "にほん\t1\nにっき\t2\n");
    const std::string kanjiB = write("b.kanji", "本\t7\n");
    const std::string kanaB = write("b.kana", "ほん\t7\n");
    const std::string out = (dir / "MULTI.IDX").string();
    testsupport::TRun run = testsupport::RunProgram(
        VARDELIN_DICTBUILD,
        {"--multi-index", out, "--multi-kana", "0x101=" + kanaA, "--multi-kana", "0x102=" + kanaB,
         "--multi-kanji", "0x101=" + kanjiA, "--multi-kanji", "0x102=" + kanjiB});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(out, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        CDataFileHost host(16);
        host.Add("SYS.IDX", bytes, kSysFileID, 0);
        host.Open();
        CTestMultiSearch search(host.project);
        search.card = 0;
        WORD list[KT_SEARCH_DICTLIST_IDS + 1];
        std::fill(std::begin(list), std::end(list), WORD(0xFFFF));
        list[0] = 0x101;
        list[1] = 0x102;
        tagNormalSearchInfo r = Request(0xFFF3, 5, "\x93\xfa"); // 日
        r.wSearchNo = 0xFFFF;
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = 1;
        r.SetDictList(list);
        search.InitSearch(&r);
        search.StartSearch();
        // 日記 (0x93FA 0x8B4C) sorts before 日本 (0x93FA 0x967B).
        EXPECT_EQ(Keys(Forward(search, 10)), (std::vector<TKey>{{0x101, 2}, {0x101, 1}}));
        r = Request(0xFFF3, 5, "\x96\x7b"); // 本
        r.wSearchNo = 0xFFFF;
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = 1;
        r.SetDictList(list);
        search.InitSearch(&r);
        search.StartSearch();
        EXPECT_EQ(Keys(Forward(search, 10)), (std::vector<TKey>{{0x102, 7}}));
    }
    // A user dictionary with its map from --kanji-pick, searched with kanji input.
    std::string source;
    for (int i = 0; i < 10; ++i)
        source += "entry\n1|word\n";
    const std::string usr = (dir / "u.usr").string();
    run = testsupport::RunProgram(VARDELIN_DICTBUILD,
                                  {"--kanji-pick", write("u.kanji", "日本\t3\n本\t5\n日\t8\n"),
                                   "--user-dict", "MINE-0001", write("u.src", source), usr});
    ASSERT_EQ(run.status, 0) << run.err;
    {
        std::ifstream uin(usr, std::ios::binary);
        const Bytes ubytes((std::istreambuf_iterator<char>(uin)), std::istreambuf_iterator<char>());
        CDataFileHost host(16);
        host.AddUser("u.usr", ubytes, kUser1, kUserAttr);
        host.Open();
        CKTNormalSearch search(host.project);
        tagNormalSearchInfo r = Request(kUser1, 5, "\x93\xfa"); // 日
        search.InitSearch(&r);
        search.StartSearch();
        EXPECT_EQ(Keys(PageForward(search)), (std::vector<TKey>{{kUser1, 8}, {kUser1, 3}}));
    }
    // A kanji word whose entry has no kana word, and --multi-kanji without --multi-index.
    const std::string orphan = write("o.kanji", "本\t9\n");
    run = testsupport::RunProgram(VARDELIN_DICTBUILD,
                                  {"--multi-index", out, "--multi-kana", "0x102=" + kanaB,
                                   "--multi-kanji", "0x102=" + orphan});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no kana headword"), std::string::npos) << run.err;
    run = testsupport::RunProgram(VARDELIN_DICTBUILD, {"--multi-kanji", "0x102=" + orphan});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--multi-kanji"), std::string::npos) << run.err;
    run = testsupport::RunProgram(VARDELIN_DICTBUILD, {"--multi-index", out, "--multi-kana",
                                                       "0x102=" + kanaB, "--kanji-pick", orphan});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--kanji-pick"), std::string::npos) << run.err;
    fs::remove_all(dir);
}

} // namespace
