// A multi-dictionary kana index that stores a word shared by several
// dictionaries once, its dictionaries reached through the word's run (run
// base and run count by word; entry, line-offset and run-order tables by
// search number), as vardelin-dictbuild writes it with --multi-shared-kana:
// the tables of a worked example read straight from the file's bytes; the
// multi-dictionary search (typed, and restored from the jump history) and
// one dictionary's search over the file (typed, and as a jump) against a
// brute-force merge of the source lists, where every shared word is listed
// for each of its dictionaries; kanji input through the file's kanji-pick
// map; the second-line mark of run records; and the same lists from a file
// built once a dictionary.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTMultiSearch.h"
#include "MultiSearchSupport.h"
#include "RunProgram.h"
#include "tools/MultiIndexBuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <tuple>

// A named namespace: the test program is built as one unit with the other multi-search tests.
namespace sharedruns {

using namespace hwsearch;
using namespace mssearch;
using namespace kt::hwindex;
using tools::dictbuild::BuildIndexContainer;
using tools::dictbuild::BuildMultiIndexFile;
using tools::dictbuild::KanaIndexKey;
using tools::dictbuild::TMultiIndexDict;

constexpr WORD kDictA = 0x0101, kDictB = 0x0102, kUser = 0x3000;
constexpr WORD kUserAttr = kDataFileAttr | 0x10;
constexpr WORD kSysFileID = 4099;

const std::string kKou = "\x82\xb1\x82\xa4";

/// One record of a source list: word (Shift-JIS), dictionary, entry, kanji word (may be empty).
struct TWord {
    std::string word;
    WORD dict;
    DWORD entry;
    std::string kanji;
    WORD line2 = 0;
};

/// Kana words of two dictionaries: each word in one of them, every fourth in both, one word
/// twice in dictionary A (two entries), "こう" 18 times in both, and "かき" in both; unique
/// entries. Some records carry a kanji word and a second line offset.
std::vector<TWord> SourceWords(std::size_t n, std::uint32_t seed) {
    const std::vector<std::string> kana = KanaHeadwords(n, seed);
    const std::vector<std::string> kanji = KanjiHeadwords(n, seed + 1);
    std::mt19937 rng(seed);
    std::vector<TWord> out;
    DWORD entry = 1;
    for (std::size_t i = 0; i < kana.size(); ++i) {
        const WORD d = rng() % 2 ? kDictA : kDictB;
        out.push_back({kana[i], d, entry++, i % 3 == 0 ? kanji[i] : "", WORD(i % 5 == 0 ? 3 : 0)});
        if (i % 4 == 0)
            out.push_back({kana[i], d == kDictA ? kDictB : kDictA, entry++,
                           i % 6 == 0 ? kanji[i + 1] : "", WORD(i % 8 == 0 ? 2 : 0)});
    }
    out.push_back({kana[7], kDictA, entry++, ""}); // a second entry of one word in A
    // "こう", a word of many entries (the demo's Japanese dictionary has 45): a run of 18.
    for (int k = 0; k < 18; ++k)
        out.push_back({kKou, k % 3 ? kDictA : kDictB, entry++, ""});
    const std::string kaki = "\x82\xa9\x82\xab";
    out.push_back({kaki, kDictA, entry++, ""});
    out.push_back({kaki, kDictB, entry++, ""});
    return out;
}

std::vector<TMultiIndexDict> Lists(const std::vector<TWord>& words) {
    std::vector<TMultiIndexDict> list(2);
    list[0].wDictID = kDictA;
    list[1].wDictID = kDictB;
    for (const TWord& w : words) {
        TMultiIndexDict& d = list[w.dict == kDictA ? 0 : 1];
        d.kana.push_back({w.word, w.entry, 0, 0, false});
        if (!w.kanji.empty())
            d.kanji.push_back({w.kanji, w.entry, 0, 0, false});
    }
    return list;
}

/// A user dictionary of kana words (some equal to the system's), its data file.
Bytes UserFile(const std::vector<TWord>& words) {
    std::vector<THeadword> list;
    for (const TWord& w : words)
        list.push_back({w.word, w.entry, 0, 0, false});
    TBuiltIndex built;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::BuildHeadwordIndex(SearchShape(true), list, built, error))
        << error;
    return DataFileWithContainer(BuildIndexContainer({{1, built.bytes}}, 3));
}

/// Unsigned byte order of two strings.
bool BytesBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<BYTE>(x) < static_cast<BYTE>(y);
    });
}

/// A fitting record of the merge oracle.
struct TItem {
    std::string word;
    int rank;       // 0 the system's file, 1 the user dictionary
    int place;      // the dictionary's place in the file (the user dictionary: 0)
    std::size_t at; // place in its source list
    WORD dict;
    DWORD entry;
};

using TKey = std::pair<WORD, DWORD>; // dictionary, entry

/// The brute-force merge, from the source lists alone: the records whose word fits the input
/// (as `script` reads it), sorted by the kana index order (reading keys, then bytes), then the
/// source, then the dictionary's place in the file, then the place in the list.
std::vector<TKey> Merge(const std::vector<TWord>& sys, const std::vector<TWord>& user,
                        const std::string& input, int script = kKana) {
    std::vector<TItem> items;
    for (int rank = 0; rank < 2; ++rank) {
        const std::vector<TWord>& src = rank == 0 ? sys : user;
        for (std::size_t i = 0; i < src.size(); ++i) {
            const std::string& w = script == kKanji ? src[i].kanji : src[i].word;
            if (!w.empty() && Fits(input, w, script))
                items.push_back(
                    {w, rank, src[i].dict == kDictB ? 1 : 0, i, src[i].dict, src[i].entry});
        }
    }
    std::sort(items.begin(), items.end(), [&](const TItem& a, const TItem& b) {
        const std::string ka = script == kKanji ? a.word : KanaIndexKey(a.word);
        const std::string kb = script == kKanji ? b.word : KanaIndexKey(b.word);
        if (ka != kb)
            return BytesBefore(ka, kb);
        if (a.word != b.word)
            return BytesBefore(a.word, b.word);
        return std::tie(a.rank, a.place, a.at) < std::tie(b.rank, b.place, b.at);
    });
    std::vector<TKey> out;
    for (const TItem& it : items)
        out.push_back({it.dict, it.entry});
    return out;
}

TKey KeyOf(const tagEntryInfo& r) {
    return {r.wDictID, r.dwEntryNo};
}

std::vector<TKey> Keys(const std::vector<tagEntryInfo>& recs) {
    std::vector<TKey> out;
    for (const tagEntryInfo& r : recs)
        out.push_back(KeyOf(r));
    return out;
}

/// Inputs of a list: prefixes of its words, '?' and '*' patterns, the shared "かき".
std::vector<std::string> Inputs(const std::vector<TWord>& words) {
    std::vector<std::string> out = {"\x82\xa9",  "\x82\xa9\x82\xab", "??", "*\x82\xa0",
                                    "\x82\xa0?", "\x82\xa9*",        kKou};
    std::mt19937 rng(5);
    for (int i = 0; i < 12; ++i) {
        const std::string& w = words[rng() % words.size()].word;
        out.push_back(w.substr(0, 2 * (1 + rng() % (w.size() / 2))));
    }
    return out;
}

struct CSharedFixture {
    CDataFileHost host{64};
    std::vector<TWord> sys = SourceWords(300, 61), user;
    WORD dictList[KT_SEARCH_DICTLIST_IDS + 1];

    explicit CSharedFixture(bool shared = true) {
        for (std::size_t i = 0; i < sys.size(); i += 9)
            user.push_back({sys[i].word, kUser, 90000 + DWORD(i), ""});
        Bytes file;
        std::string error;
        EXPECT_TRUE(BuildMultiIndexFile(Lists(sys), file, error, {}, shared)) << error;
        host.Add("SYS.IDX", file, kSysFileID, 0);
        host.AddUser("U.USR", UserFile(user), kUser, kUserAttr);
        host.Open();
    }

    /// The multi-dictionary request of the program's multi-dictionary mode.
    tagNormalSearchInfo Multi(const std::string& input, BYTE lang = 4) {
        tagNormalSearchInfo r = Request(0xFFF3, lang, input);
        r.wSearchNo = 0xFFFF;
        return AsMultiRequest(r, dictList, {kDictA, kDictB});
    }
    /// A request of one dictionary searched through the file: its list names it alone.
    tagNormalSearchInfo One(WORD dict, const std::string& input, WORD* list) {
        std::fill(list, list + KT_SEARCH_DICTLIST_IDS + 1, WORD(0xFFFF));
        list[0] = dict;
        tagNormalSearchInfo r = Request(dict, 4, input);
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = 0;
        r.SetDictList(list);
        return r;
    }
};

// ---- The layout ----

TEST(SharedWordRuns, AWorkedExampleStoresTheSharedWordOnce) {
    // あ in A; かき in A and B; く in B: three words, four search numbers. かき is word 1, its
    // run search numbers 1 (A) and 2 (B); く is word 2, search number 3.
    const std::string a = "\x82\xa0", kaki = "\x82\xa9\x82\xab", ku = "\x82\xad";
    std::vector<TMultiIndexDict> lists(2);
    lists[0].wDictID = kDictA;
    lists[0].kana = {{kaki, 20, 0, 0, false}, {a, 10, 0, 0, false}};
    lists[1].wDictID = kDictB;
    lists[1].kana = {{ku, 40, 0, 0, false}, {kaki, 30, 0, 0, false}};
    tools::dictbuild::TBuiltIndex built;
    std::vector<THeadword> words;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::BuildMultiHeadwordIndex(lists, true, built, words, error, true))
        << error;
    const Bytes& x = built.bytes;
    auto le32 = [&](std::size_t at) {
        return DWORD(x[at] | x[at + 1] << 8 | x[at + 2] << 16 | DWORD(x[at + 3]) << 24);
    };
    // Read from the bytes: the header's word count, and the plain run-base table (one value of
    // the header's width a word, high nibble first).
    EXPECT_EQ(le32(kHdrWordCount), 3u);
    int width = 0;
    PlainRunBaseTable(x, 2, &width);
    ASSERT_GE(width, 1);
    std::vector<DWORD> bases;
    for (DWORD w = 0; w < 3; ++w)
        bases.push_back(PlainRunBase(x, 2, w));
    EXPECT_EQ(bases, (std::vector<DWORD>{0, 1, 3}));
    // Through the readers: run counts by word, order values and entries by search number.
    tagNormalSearchInfo r = Request(0xFFF3, 4, "");
    r.wMultiIndexSel = 0xFFF3;
    CIndexHost h(BuildIndexContainer({{tools::dictbuild::kMultiKindKana, x}}, 3, 2), r, true);
    ASSERT_EQ(h.opened, 1);
    WORD counts[3] = {};
    ASSERT_EQ(h.search.GetMulSearchNum(0, 3, counts), 3);
    EXPECT_EQ(std::vector<WORD>(counts, counts + 3), (std::vector<WORD>{1, 2, 1}));
    WORD order[4] = {};
    ASSERT_EQ(h.search.GetMulSearchOrder(0, 4, order), 4);
    EXPECT_EQ(std::vector<WORD>(order, order + 4), (std::vector<WORD>{0, 0, 1, 1}));
    const DWORD entries[4] = {10, 20, 30, 40};
    const WORD dicts[4] = {kDictA, kDictA, kDictB, kDictB};
    for (DWORD s = 0; s < 4; ++s) {
        EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(s, &h.Header()), entries[s]) << s;
        EXPECT_EQ(h.search.GetDictIDBySearNo(s), dicts[s]) << s;
    }
    EXPECT_EQ(h.search.IdsGetEntryNoBySearNo(4, &h.Header()), 0xFFFFFFFFu);
    // Built once a dictionary, the same lists give four words, each its own run's member.
    ASSERT_TRUE(tools::dictbuild::BuildMultiHeadwordIndex(lists, true, built, words, error))
        << error;
    EXPECT_EQ(built.bytes[kHdrWordCount], 4);
    // A Latin index cannot store a shared word once.
    THeadwordIndexShape latin;
    latin.multiDicts = {kDictA, kDictB};
    latin.bSharedWords = true;
    EXPECT_FALSE(tools::dictbuild::BuildHeadwordIndex(
        latin, {{"ABC", 1, 0, 0, false, kDictA}, {"ABC", 2, 0, 0, false, kDictB}}, built, error));
}

// ---- The searches ----

TEST(SharedWordRuns, TheMultiDictionarySearchListsASharedWordForEachDictionary) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared words stored once" : "stored once a dictionary");
        CSharedFixture f(shared);
        CTestMultiSearch search(f.host.project);
        search.card = 0;
        search.users = {kUser};
        for (const std::string& input : Inputs(f.sys)) {
            SCOPED_TRACE("input " + testing::PrintToString(input));
            tagNormalSearchInfo r = f.Multi(input);
            search.InitSearch(&r);
            search.StartSearch();
            const std::vector<TKey> expect = Merge(f.sys, f.user, input);
            if (input == "\x82\xa9\x82\xab") { // kaki: one word, in both dictionaries
                ASSERT_EQ(expect, (std::vector<TKey>{{kDictA, f.sys[f.sys.size() - 2].entry},
                                                     {kDictB, f.sys.back().entry}}));
            }
            ExpectListBothWays(search, expect, KeyOf, {1, 7});
        }
        EXPECT_FALSE(f.host.project->GetSoftExceptionState());
    }
}

TEST(SharedWordRuns, ScrollingBackInsideARunAndARestoreFromTheJumpHistory) {
    CSharedFixture f;
    CTestMultiSearch search(f.host.project);
    search.card = 0;
    search.users = {kUser};
    const std::string input = "\x82\xa0"; // a: its hiragana and katakana words
    tagNormalSearchInfo r = f.Multi(input);
    search.InitSearch(&r);
    search.StartSearch();
    const std::vector<tagEntryInfo> all = Forward(search, 1);
    const std::vector<TKey> expect = Merge(f.sys, f.user, input);
    ASSERT_EQ(Keys(all), expect);
    ASSERT_GT(all.size(), 12u);
    // Forward one at a time, back over the shared words' runs, forward again to the end.
    tagEntryInfo from, rec;
    KTEntryInfoSetNull(&from);
    for (std::size_t i = 0; i < 10; ++i) {
        ASSERT_EQ(search.GetNextRecord(&rec, &from, 1), 1u);
        from = rec;
    }
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(search.GetPrevRecord(&rec, &from, 1), 1u);
        from = rec;
        ASSERT_EQ(KeyOf(rec), expect[8 - i]) << i;
    }
    std::vector<TKey> rest;
    while (search.GetNextRecord(&rec, &from, 1) == 1)
        rest.push_back(KeyOf(from = rec));
    EXPECT_EQ(rest, std::vector<TKey>(expect.begin() + 3, expect.end()));
    // A record saved with a jump, restored after the list moved away.
    for (std::size_t at : {std::size_t(1), all.size() / 2, all.size() - 1}) {
        CKTHistory history(f.host.project);
        CKTSearch* back = JumpBackTo(history, search, all[at]);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Keys(After(*back, all[at])),
                  std::vector<TKey>(expect.begin() + long(at) + 1, expect.end()))
            << at;
    }
}

TEST(SharedWordRuns, OneDictionaryTypedAndAsAJumpListsItsMemberOfEverySharedWord) {
    CSharedFixture f;
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    for (const WORD dict : {kDictA, kDictB}) {
        // Typed in the dictionary (its headword search over the file), and as a jump in it (the
        // jump history's own multi-dictionary search, over that dictionary alone).
        CKTNormalSearch typed(f.host.project);
        CTestMultiSearch jump(f.host.project);
        jump.card = 0;
        jump.users = {kUser};
        std::vector<TWord> own;
        for (const TWord& w : f.sys)
            if (w.dict == dict)
                own.push_back(w);
        for (const std::string& input : Inputs(f.sys)) {
            SCOPED_TRACE("dictionary " + std::to_string(dict) + ", input " +
                         testing::PrintToString(input));
            const std::vector<TKey> expect = Merge(own, {}, input);
            for (CKTSearch* search :
                 {static_cast<CKTSearch*>(&typed), static_cast<CKTSearch*>(&jump)}) {
                tagNormalSearchInfo r = f.One(dict, input, list);
                SCOPED_TRACE(search == &typed ? "typed" : "jump");
                search->InitSearch(&r);
                search->StartSearch();
                ExpectListBothWays(*search, expect, KeyOf, {1});
            }
        }
    }
}

TEST(SharedWordRuns, KanjiInputReachesEveryDictionaryThroughTheKanjiPickMap) {
    CSharedFixture f;
    CTestMultiSearch search(f.host.project);
    search.card = 0;
    search.users = {kUser}; // the user dictionary has no kanji-pick map
    std::mt19937 rng(9);
    std::vector<std::string> inputs;
    for (const TWord& w : f.sys)
        if (!w.kanji.empty() && rng() % 10 == 0)
            inputs.push_back(w.kanji.substr(0, 2));
    ASSERT_GT(inputs.size(), 5u);
    for (const std::string& input : inputs) {
        SCOPED_TRACE("kanji input " + testing::PrintToString(input));
        tagNormalSearchInfo r = f.Multi(input, 5);
        search.InitSearch(&r);
        search.StartSearch();
        EXPECT_EQ(Keys(Forward(search, 3)), Merge(f.sys, {}, input, kKanji));
    }
}

/// The multi-dictionary search "*" over one built kana index of dictionaries A and B, started.
struct CAllWords {
    CDataFileHost host{64};
    CTestMultiSearch search{host.project};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];

    CAllWords(const Bytes& index, WORD kind) {
        host.Add("SYS.IDX", BuildIndexContainer({{kind, index}}, 3, 2), kSysFileID, 0);
        host.Open();
        search.card = 0;
        tagNormalSearchInfo r = Request(0xFFF3, 4, "*");
        search.InitSearch(&AsMultiRequest(r, list, {kDictA, kDictB}));
        search.StartSearch();
    }
};

TEST(SharedWordRuns, RecordsOfARunKeepTheSecondLineMark) {
    // Both layouts of a kana index with a line-offset list: a record of a dictionary whose list
    // is not empty carries 0x80 and its second line offset (0xFFFF when it has none).
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared words stored once" : "stored once a dictionary");
        std::vector<TWord> src = SourceWords(120, 71);
        std::vector<THeadword> words;
        for (const TWord& w : src) {
            words.push_back({w.word, w.entry, 0, w.line2, false});
            words.back().wDictID = w.dict;
        }
        THeadwordIndexShape shape = SearchShape(true);
        shape.wKind = tools::dictbuild::kMultiKindKana;
        shape.multiDicts = {kDictA, kDictB};
        shape.bLineList = true;
        shape.bSharedWords = shared;
        TBuiltIndex built;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::BuildHeadwordIndex(shape, words, built, error)) << error;
        CAllWords f(built.bytes, shape.wKind);
        const std::vector<tagEntryInfo> got = Forward(f.search, 5);
        ASSERT_EQ(got.size(), src.size());
        std::map<TKey, WORD> line2;
        for (const TWord& w : src)
            line2[{w.dict, w.entry}] = w.line2;
        for (const tagEntryInfo& e : got) {
            EXPECT_TRUE(e.dwFlags & KTENTRY_LINE2) << e.dwEntryNo;
            const WORD want = line2[{e.wDictID, e.dwEntryNo}];
            EXPECT_EQ(e.wLineOffset2, want ? want : 0xFFFF) << e.dwEntryNo;
        }
    }
}

/// あ in A; かき in A and B; く in B; け in A; こ in A and B, entries 10, 20, 21, 30, 40, 50, 51.
std::vector<TMultiIndexDict> FiveWords() {
    const std::string a = "\x82\xa0", kaki = "\x82\xa9\x82\xab", ku = "\x82\xad", ke = "\x82\xaf",
                      ko = "\x82\xb1";
    std::vector<TMultiIndexDict> lists(2);
    lists[0].wDictID = kDictA;
    lists[0].kana = {{a, 10, 0, 0, false},
                     {kaki, 20, 0, 0, false},
                     {ke, 40, 0, 0, false},
                     {ko, 50, 0, 0, false}};
    lists[1].wDictID = kDictB;
    lists[1].kana = {{kaki, 21, 0, 0, false}, {ku, 30, 0, 0, false}, {ko, 51, 0, 0, false}};
    return lists;
}

TEST(SharedWordRuns, RunsThatOverlapInADamagedFileAreDeliveredOnce) {
    // あ in A; かき in A and B; く in B; け in A; こ in A and B: runs 0, 1-2, 3, 4, 5-6. The
    // damaged run-base table puts く's run on search number 1, inside かき's: a walk takes the
    // runs in the order of their search numbers and leaves out a run that lies behind the one
    // before it, so no record comes twice and every list ends, also when the jump history puts
    // the list back at a user dictionary's word after it (the merge steps the file's walk
    // until it passes that word).
    const std::string sa = "\x82\xb3";
    const std::vector<TMultiIndexDict> lists = FiveWords();
    tools::dictbuild::TBuiltIndex built;
    std::vector<THeadword> words;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::BuildMultiHeadwordIndex(lists, true, built, words, error, true))
        << error;
    Bytes x = built.bytes;
    ASSERT_EQ(x[MhBlock(2) + kMbMultiValues + kMvRunBasePacking], 0); // plain values
    ASSERT_EQ(PlainRunBase(x, 2, 2), 3u);
    SetPlainRunBase(x, 2, 2, 1); // word 2 (く): base 1
    ASSERT_EQ(PlainRunBase(x, 2, 2), 1u);
    CDataFileHost host{64};
    host.Add("SYS.IDX", BuildIndexContainer({{tools::dictbuild::kMultiKindKana, x}}, 3, 2),
             kSysFileID, 0);
    host.AddUser("U.USR", UserFile({{sa, kUser, 90, ""}}), kUser, kUserAttr);
    host.Open();
    CTestMultiSearch search(host.project);
    search.card = 0;
    search.users = {kUser};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    tagNormalSearchInfo r = Request(0xFFF3, 4, "*");
    search.InitSearch(&AsMultiRequest(r, list, {kDictA, kDictB}));
    search.StartSearch();
    auto once = [](const std::vector<tagEntryInfo>& records) {
        std::set<std::tuple<DWORD, WORD, DWORD>> seen;
        for (const tagEntryInfo& e : records)
            if (!seen.insert({e.dwSearchNo, e.wDictID, e.dwEntryNo}).second)
                return false;
        return true;
    };
    // Forward the file's runs in order, く's left out; the user dictionary's word last.
    const std::vector<tagEntryInfo> forward = Forward(search, 1);
    ASSERT_EQ(Keys(forward), (std::vector<TKey>{{kDictA, 10},
                                                {kDictA, 20},
                                                {kDictB, 21},
                                                {kDictA, 40},
                                                {kDictA, 50},
                                                {kDictB, 51},
                                                {kUser, 90}}));
    tagEntryInfo none;
    KTEntryInfoSetNull(&none);
    const std::vector<tagEntryInfo> backward = Backward(search, none);
    ASSERT_LT(backward.size(), 20u);
    EXPECT_TRUE(once(backward));
    for (const std::vector<tagEntryInfo>* l : {&forward, &backward})
        for (const tagEntryInfo& at : *l) {
            CKTHistory history(host.project);
            ASSERT_NE(JumpBackTo(history, search, at), nullptr);
            const std::vector<tagEntryInfo> after = After(search, at);
            EXPECT_LT(after.size(), 20u);
            EXPECT_TRUE(once(after));
        }
    EXPECT_FALSE(host.project->GetSoftExceptionState());
}

TEST(SharedWordRuns, ARunBasePastTheRunsGivesNoRecordForTheLastWordAsForAnyOther) {
    // あ in A; かき in A and B; く in B; け in A; こ in A and B. A damaged run-base table puts
    // one word's base past the last run: that word gives no record (the last word too, whose
    // run tells the layout and the runs' total), the others are listed as before; an index
    // built once a dictionary reads no run bases and keeps its whole list.
    const std::vector<TMultiIndexDict> lists = FiveWords();
    const std::vector<TKey> all = {{kDictA, 10}, {kDictA, 20}, {kDictB, 21}, {kDictB, 30},
                                   {kDictA, 40}, {kDictA, 50}, {kDictB, 51}};
    for (const bool shared : {true, false}) {
        tools::dictbuild::TBuiltIndex built;
        std::vector<THeadword> words;
        std::string error;
        ASSERT_TRUE(
            tools::dictbuild::BuildMultiHeadwordIndex(lists, true, built, words, error, shared))
            << error;
        const DWORD count = shared ? 5 : 7;
        ASSERT_EQ(built.bytes[kHdrWordCount], count);
        ASSERT_EQ(built.bytes[MhBlock(2) + kMbMultiValues + kMvRunBasePacking], 0); // plain
        // The last word (こ; stored once a dictionary: こ in B) and a middle one (stored once:
        // く), each moved two past the last run.
        for (const DWORD word : {count - 1, count - 3}) {
            SCOPED_TRACE(std::string(shared ? "stored once" : "once a dictionary") + ", word " +
                         std::to_string(word));
            Bytes x = built.bytes;
            SetPlainRunBase(x, 2, word, 9);
            ASSERT_EQ(PlainRunBase(x, 2, word), 9u);
            CAllWords f(x, tools::dictbuild::kMultiKindKana);
            std::vector<TKey> expect = all;
            if (shared)
                expect.erase(std::remove_if(expect.begin(), expect.end(),
                                            [&](const TKey& k) {
                                                return k.second / 10 == (word == 4 ? 5 : 3);
                                            }),
                             expect.end());
            ExpectListBothWays(f.search, expect, KeyOf, {1, 3});
        }
    }
}

TEST(SharedWordRuns, ALastRunBasePastTheRunsKeepsTheLayoutOfAFewSharedWords) {
    // あ in A; かき in A and B; く in B (runs 0, 1-2, 3), and かき alone (run 0-1): few words
    // are shared, so the word before the last ends its run at or below the word count. The
    // last word's base past the runs, or equal to their total, takes no record and leaves the
    // layout: く finds nothing (not かき's record of B), かき both its records.
    const std::string a = "\x82\xa0", kaki = "\x82\xa9\x82\xab", ku = "\x82\xad";
    std::vector<TMultiIndexDict> three(2), one(2);
    three[0].wDictID = one[0].wDictID = kDictA;
    three[1].wDictID = one[1].wDictID = kDictB;
    three[0].kana = {{kaki, 20, 0, 0, false}, {a, 10, 0, 0, false}};
    three[1].kana = {{ku, 40, 0, 0, false}, {kaki, 30, 0, 0, false}};
    one[0].kana = {{kaki, 20, 0, 0, false}};
    one[1].kana = {{kaki, 30, 0, 0, false}};
    const std::vector<TKey> both = {{kDictA, 20}, {kDictB, 30}};
    const struct {
        const std::vector<TMultiIndexDict>* lists;
        DWORD word, base;
        std::vector<std::pair<std::string, std::vector<TKey>>> inputs;
    } cases[] = {
        {&three, 2, 9, {{"*", {{kDictA, 10}, {kDictA, 20}, {kDictB, 30}}}, {ku, {}}, {kaki, both}}},
        {&three, 2, 4, {{"*", {{kDictA, 10}, {kDictA, 20}, {kDictB, 30}}}, {ku, {}}, {kaki, both}}},
        {&one, 0, 9, {{"*", {}}, {kaki, {}}}},
        {&one, 0, 1, {{"*", {}}, {kaki, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("word " + std::to_string(c.word) + " base " + std::to_string(c.base));
        tools::dictbuild::TBuiltIndex built;
        std::vector<THeadword> words;
        std::string error;
        ASSERT_TRUE(
            tools::dictbuild::BuildMultiHeadwordIndex(*c.lists, true, built, words, error, true))
            << error;
        Bytes x = built.bytes;
        SetPlainRunBase(x, 2, c.word, c.base);
        ASSERT_EQ(PlainRunBase(x, 2, c.word), c.base);
        CDataFileHost host{64};
        host.Add("SYS.IDX", BuildIndexContainer({{tools::dictbuild::kMultiKindKana, x}}, 3, 2),
                 kSysFileID, 0);
        host.Open();
        CTestMultiSearch search(host.project);
        search.card = 0;
        WORD list[KT_SEARCH_DICTLIST_IDS + 1];
        for (const auto& [input, expect] : c.inputs) {
            SCOPED_TRACE("input " + testing::PrintToString(input));
            tagNormalSearchInfo r = Request(0xFFF3, 4, input);
            search.InitSearch(&AsMultiRequest(r, list, {kDictA, kDictB}));
            search.StartSearch();
            ExpectListBothWays(search, expect, KeyOf, {1, 2});
        }
    }
}

// ---- Through vardelin-dictbuild's command line ----

namespace fs = std::filesystem;

TEST(SharedWordRuns, TheCommandLineWritesEitherLayoutAndBothSearchAlike) {
    char pattern[] = "/tmp/vardelin-shared-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const std::vector<TWord> src = SourceWords(200, 81);
    // The lists as UTF-8 text, converted back from Shift-JIS through the kana code points.
    auto utf8 = [](const std::string& sjis) {
        std::string out;
        for (std::size_t i = 0; i + 1 < sjis.size(); i += 2) {
            const WORD c = WORD(BYTE(sjis[i]) << 8 | BYTE(sjis[i + 1]));
            char32_t u = c == 0x815B   ? U'\u30FC'
                         : c >= 0x8340 ? char32_t(0x30A1 + (c - 0x8340) - (c >= 0x8380 ? 1 : 0))
                                       : char32_t(0x3041 + (c - 0x829F));
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
        return out;
    };
    for (const WORD d : {kDictA, kDictB}) {
        std::ofstream list(dir / (std::to_string(d) + ".kana"));
        for (const TWord& w : src)
            if (w.dict == d)
                list << utf8(w.word) << "\t" << w.entry << "\n";
    }
    std::map<bool, Bytes> files;
    for (const bool shared : {true, false}) {
        std::vector<std::string> args = {"--multi-index", (dir / "m.bin").string()};
        for (const WORD d : {kDictA, kDictB}) {
            args.push_back("--multi-kana");
            args.push_back(std::to_string(d) + "=" +
                           (dir / (std::to_string(d) + ".kana")).string());
        }
        if (shared)
            args.push_back("--multi-shared-kana");
        const testsupport::TRun run = testsupport::RunProgram(VARDELIN_DICTBUILD, args);
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(dir / "m.bin", std::ios::binary);
        files[shared] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove_all(dir);
    EXPECT_LT(files[true].size(), files[false].size());
    for (const auto& [shared, file] : files) {
        SCOPED_TRACE(shared ? "--multi-shared-kana" : "once a dictionary");
        CDataFileHost host{64};
        host.Add("SYS.IDX", file, kSysFileID, 0);
        host.Open();
        CTestMultiSearch search(host.project);
        search.card = 0;
        WORD list[KT_SEARCH_DICTLIST_IDS + 1];
        for (const std::string& input : Inputs(src)) {
            SCOPED_TRACE("input " + testing::PrintToString(input));
            tagNormalSearchInfo r = Request(0xFFF3, 4, input);
            search.InitSearch(&AsMultiRequest(r, list, {kDictA, kDictB}));
            search.StartSearch();
            EXPECT_EQ(Keys(Forward(search, 4)), Merge(src, {}, input));
        }
    }
}

} // namespace sharedruns
