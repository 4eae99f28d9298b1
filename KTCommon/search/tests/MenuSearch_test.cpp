// The menu search over built menus on an in-memory unit: results with and
// without a class filter, paged forward and back, against a brute-force
// filter of the menu's words (generated menus, several seeds and packings);
// the class narrowing of the block range; search kind 21; list and line
// offsets of menu words; a kana menu; the builder's command line.
#include "HeadwordSearchSupport.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTMenuSearch.h"
#include "MenuFuzzEntry.h"
#include "tools/MenuBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace hwsearch;
using tools::dictbuild::TBuiltMenu;
using tools::dictbuild::TMenuShape;
using tools::dictbuild::TMenuWord;

constexpr WORD kMenuDictID = 0x0145;

/// Words with classes drawn from a few values, one class rare (a handful of blocks).
std::vector<TMenuWord> MenuWords(const std::vector<std::string>& words, std::uint32_t seed) {
    std::mt19937 rng(seed);
    static const std::uint32_t kClasses[] = {3, 7, 12, 0x1234, 0x1235};
    std::vector<TMenuWord> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        TMenuWord w;
        w.word = words[i];
        w.dwEntry = static_cast<std::uint32_t>(i); // entry = place in the list, as the oracle
        w.dwClass = rng() % 40 == 0 ? 99 : kClasses[rng() % 5];
        out.push_back(w);
    }
    return out;
}

/// A built menu served as menu `menuNo` of a data file.
struct CMenuHost {
    CDataFileHost host{16};
    CKTMenuSearch search{host.project};
    TBuiltMenu menu;
    std::vector<TMenuWord> words;
    CMenuHost(std::vector<TMenuWord> w, const TMenuShape& shape, WORD menuNo = 2)
        : words(std::move(w)) {
        std::string error;
        if (!tools::dictbuild::BuildMenu(shape, words, menu, error)) {
            ADD_FAILURE() << error;
            return;
        }
        host.Add("MENU.DAT", AssembleDataFile({{1 + menuNo, menu.bytes}}), kMenuDictID);
        host.Open();
    }
    /// The class of search number n.
    std::uint32_t ClassOf(DWORD n) const { return words[menu.order[n]].dwClass; }
    /// The block of search number n.
    WORD BlockOf(DWORD n) const {
        const auto& f = menu.index.blockFirst;
        return static_cast<WORD>(std::upper_bound(f.begin(), f.end(), n) - f.begin() - 1);
    }
};

tagNormalSearchInfo MenuRequest(const std::string& input, BYTE kind, DWORD filter, WORD menuNo = 2,
                                BYTE lang = 1) {
    tagNormalSearchInfo r = Request(kMenuDictID, lang, input, kind);
    r.dwClassFilter = filter;
    r.wMenuNo = menuNo;
    return r;
}

/// Runs the search and checks its search numbers, paged forward and back, against `expected`.
void CheckMenu(CMenuHost& h, const std::string& input, BYTE kind, DWORD filter,
               const std::vector<DWORD>& expected, BYTE lang = 1) {
    SCOPED_TRACE("input " + input + " kind " + std::to_string(kind) + " class " +
                 std::to_string(filter));
    tagNormalSearchInfo r = MenuRequest(input, kind, filter, 2, lang);
    h.search.InitSearch(&r);
    h.search.StartSearch();
    const std::vector<tagEntryInfo> fwd = PageForward(h.search);
    std::vector<DWORD> got;
    for (const tagEntryInfo& e : fwd) {
        got.push_back(e.dwSearchNo);
        ASSERT_LT(e.dwSearchNo, h.menu.order.size());
        EXPECT_EQ(e.dwEntryNo, h.words[h.menu.order[e.dwSearchNo]].dwEntry);
        EXPECT_EQ(e.wDictID, kMenuDictID);
    }
    ASSERT_EQ(got, expected);
    if (fwd.empty())
        return;
    EXPECT_TRUE(fwd.front().dwFlags & KTENTRY_FIRST);
    EXPECT_TRUE(fwd.back().dwFlags & KTENTRY_LAST);
    const std::vector<tagEntryInfo> back = PageBackward(h.search, fwd.back());
    std::vector<DWORD> gotBack;
    for (auto it = back.rbegin(); it != back.rend(); ++it)
        gotBack.push_back(it->dwSearchNo);
    gotBack.push_back(fwd.back().dwSearchNo);
    EXPECT_EQ(gotBack, expected);
}

/// The oracle: words that fit the input; kind 22 keeps the words of the class, any other kind
/// the words in blocks holding a word of the class (the class mask narrows blocks only). A
/// class no word has narrows nothing.
std::vector<DWORD> Oracle(const CMenuHost& h, const std::string& input, BYTE kind, DWORD filter,
                          int script = kLatin) {
    std::set<WORD> blocks;
    bool known = false;
    for (DWORD n = 0; n < h.menu.order.size(); ++n)
        if (h.ClassOf(n) == filter) {
            blocks.insert(h.BlockOf(n));
            known = true;
        }
    std::vector<DWORD> out;
    for (DWORD n : Expected(h.menu.index, input, script)) {
        if (filter == 0xFFFFFFFF)
            out.push_back(n);
        else if (kind == 22) {
            if (h.ClassOf(n) == filter)
                out.push_back(n);
        } else if (!known || blocks.count(h.BlockOf(n)))
            out.push_back(n);
    }
    return out;
}

struct TMenuCase {
    std::uint32_t seed;
    BYTE packing, classPacking;
    bool extension;
};

TEST(MenuSearch, ResultsWithAClassFilterEqualTheBruteForceFilter) {
    for (const TMenuCase& c :
         {TMenuCase{21, 0, 0, true}, TMenuCase{22, 2, 2, true}, TMenuCase{23, 0, 2, false}}) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        TMenuShape shape;
        shape.bPacking = c.packing;
        shape.bClassPacking = c.classPacking;
        shape.bExtension = c.extension;
        CMenuHost h(MenuWords(LatinHeadwords(700, c.seed), c.seed), shape);
        ASSERT_GT(h.menu.index.wBlockCount, 10);
        // Class 12 alone has more fitting words for "" than the window holds.
        ASSERT_GT(Oracle(h, "*", 22, 12).size(), std::size_t(KT_WINDOW_RECORDS));
        for (const char* input : {"AB", "*", "A?C", "*ING", "ABC", "Z", "?B*", "QQQQQ"})
            for (DWORD filter : {DWORD(12), DWORD(0x1235), DWORD(99), DWORD(0xFFFFFFFF)})
                for (BYTE kind : {BYTE(22), BYTE(19)})
                    CheckMenu(h, input, kind, filter, Oracle(h, input, kind, filter));
    }
}

TEST(MenuSearch, LatinInputIsSearchedAsTypedInADictionarySearchedByPinyin) {
    CMenuHost h(MenuWords(LatinHeadwords(700, 41), 41), TMenuShape{});
    TKTDictInfo info;
    info.m_DictID = kMenuDictID;
    info.m_PinyinSearch = 1; // its headword search turns Latin letters into a pinyin key
    h.host.project->GetDictionaryApp()->GetNewDictionary(&info, nullptr);
    ASSERT_NE(h.host.project->IsPinyinSearch(kMenuDictID), 0);
    for (const char* input : {"AB", "A?C", "Z"})
        CheckMenu(h, input, 22, 0xFFFFFFFF, Oracle(h, input, 22, 0xFFFFFFFF));
    h.host.project->GetDictionaryApp()->FreeObject();
}

TEST(MenuSearch, AClassThatNamesNoClassLeavesTheRangeUnnarrowed) {
    CMenuHost h(MenuWords(LatinHeadwords(700, 31), 31), TMenuShape{});
    // Every word fits "*", so the walk clears no block: the mask is the one set up.
    auto mask = [&](DWORD filter) {
        tagNormalSearchInfo r = MenuRequest("*", 19, filter);
        h.search.InitSearch(&r);
        h.search.StartSearch();
        std::vector<int> bits;
        for (WORD b = 0; b < h.menu.index.wBlockCount; ++b)
            bits.push_back(h.search.GetBlkNoMask(b));
        return bits;
    };
    const std::vector<int> all = mask(0xFFFFFFFF);
    EXPECT_EQ(std::count(all.begin(), all.end(), 1), h.menu.index.wBlockCount);
    EXPECT_EQ(mask(5), all); // 5 is no word's class
    EXPECT_EQ(h.search.SetClassInf(1), 0);
    // The rare class narrows the range to its own blocks.
    const std::vector<int> rare = mask(99);
    std::vector<int> own(all.size(), 0);
    for (DWORD n = 0; n < h.menu.order.size(); ++n)
        if (h.ClassOf(n) == 99)
            own[h.BlockOf(n)] = 1;
    EXPECT_EQ(rare, own);
    EXPECT_LT(std::count(rare.begin(), rare.end(), 1), h.menu.index.wBlockCount);
    // With combine 0 a missing class marks every block, a present one replaces the mask.
    tagNormalSearchInfo r = MenuRequest("*", 21, 5);
    h.search.InitSearch(&r);
    EXPECT_EQ(h.search.SetClassInf(0), 0);
    EXPECT_EQ(h.search.GetBlkNoMask(0), 1);
    r.dwClassFilter = 99;
    h.search.InitSearch(&r);
    EXPECT_EQ(h.search.SetClassInf(0), 1);
    for (WORD b = 0; b < h.menu.index.wBlockCount; ++b)
        EXPECT_EQ(h.search.GetBlkNoMask(b), own[b]) << b;
}

TEST(MenuSearch, SearchKind21LeavesTheWindowEmpty) {
    CMenuHost h(MenuWords(LatinHeadwords(300, 41), 41), TMenuShape{});
    for (DWORD filter : {DWORD(12), DWORD(0xFFFFFFFF)}) {
        tagNormalSearchInfo r = MenuRequest("A", 21, filter);
        h.search.InitSearch(&r);
        h.search.StartSearch();
        EXPECT_EQ(h.search.GetWindowCount(), 0);
        tagEntryInfo empty, out;
        KTEntryInfoSetNull(&empty);
        EXPECT_EQ(h.search.GetNextRecord(&out, &empty, 1), 0u);
    }
    // The same request with kind 22 fills it.
    tagNormalSearchInfo r = MenuRequest("A", 22, 12);
    h.search.InitSearch(&r);
    h.search.StartSearch();
    EXPECT_GT(h.search.GetWindowCount(), 0);
}

TEST(MenuSearch, ListAndLineOffsetsOfMenuWords) {
    std::vector<TMenuWord> words = {{"APPLE", 4, 1, 0, 0},
                                    {"APRICOT", 5, 1, 3, 2},
                                    {"AVOCADO", 6, 2, 0, 7},
                                    {"BANANA", 7, 1, 12, 0},
                                    {"APEX", 8, 1, 0, 0}};
    CMenuHost h(words, TMenuShape{}, 0);
    tagNormalSearchInfo r = MenuRequest("*", 22, 1, 0);
    h.search.InitSearch(&r);
    h.search.StartSearch();
    const std::vector<tagEntryInfo> got = PageForward(h.search);
    // Class 1 in index order: APEX, APPLE, APRICOT, BANANA.
    ASSERT_EQ(got.size(), 4u);
    const DWORD entries[] = {8, 4, 5, 7};
    const WORD lines[] = {0, 0, 3, 12}, lists[] = {0, 0, 2, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].dwEntryNo, entries[i]);
        EXPECT_EQ(got[i].wLineOffset, lines[i]);
        EXPECT_EQ(got[i].wLineOffset2, lists[i]);
        EXPECT_EQ(bool(got[i].dwFlags & KTENTRY_INNERLINE), lines[i] != 0);
    }
    EXPECT_EQ(got.front().dwFlags & (KTENTRY_FIRST | KTENTRY_RESULT), KTENTRY_FIRST);
    EXPECT_EQ(got.back().dwFlags & (KTENTRY_LAST | KTENTRY_RESULT), KTENTRY_LAST);
    // Absent menus and menu numbers outside 0-3 leave the search empty.
    for (WORD menuNo : {WORD(1), WORD(4), WORD(0xFFFF)}) {
        r.wMenuNo = menuNo;
        h.search.InitSearch(&r);
        h.search.StartSearch();
        EXPECT_EQ(PageForward(h.search).size(), 0u) << menuNo;
    }
}

TEST(MenuSearch, AKanaMenu) {
    TMenuShape shape;
    shape.bKana = true;
    std::vector<TMenuWord> words;
    std::mt19937 rng(51);
    const std::vector<std::string> kana = KanaHeadwords(400, 51);
    for (std::size_t i = 0; i < kana.size(); ++i)
        words.push_back({kana[i], static_cast<std::uint32_t>(i), rng() % 3 ? 1u : 2u, 0, 0});
    CMenuHost h(words, shape);
    for (const char* input : {"\x82\xa0", "\x82\xa0*", "*\x82\xa0\x82\xa2", "\x82\xa0?"}) {
        SCOPED_TRACE(input);
        tagNormalSearchInfo r = MenuRequest(input, 22, 2, 2, 4);
        h.search.InitSearch(&r);
        h.search.StartSearch();
        std::vector<DWORD> got;
        for (const tagEntryInfo& e : PageForward(h.search))
            got.push_back(e.dwSearchNo);
        EXPECT_EQ(got, Oracle(h, input, 22, 2, kKana));
    }
}

// ---- Kanji menus ----

TEST(MenuSearchKanji, ResultsEqualTheBruteForceFilterPagedBothWays) {
    TMenuShape shape;
    shape.bKanji = true;
    shape.bPriKeyLen = 4;
    shape.bSecKeyLen = 8;
    const std::vector<std::string> kanji = KanjiHeadwords(500, 71);
    CMenuHost h(MenuWords(kanji, 71), shape);
    ASSERT_GT(h.menu.index.wBlockCount, 5);
    const std::string star = "\x81\x96", question = "\x81\x48";
    std::mt19937 rng(72);
    std::vector<std::string> inputs = {question + question, "\x88\x90\x88\x91\x88\x92\x88\x93"};
    for (int i = 0; i < 6; ++i) {
        const std::string& w = kanji[rng() % kanji.size()];
        inputs.push_back(w.substr(0, 2));
        inputs.push_back(w.substr(0, 4));
        inputs.push_back(star + w.substr(w.size() - 2));
        inputs.push_back(w.substr(0, 2) + question);
    }
    for (const std::string& input : inputs) {
        const std::vector<DWORD> fit = Expected(h.menu.index, input, kKanji);
        for (DWORD filter : {DWORD(12), DWORD(99), DWORD(0xFFFFFFFF)}) {
            // Kind 22 keeps the words of the class; a kanji menu's block range is never
            // narrowed by the class, so kind 19 lists every fitting word.
            std::vector<DWORD> of;
            for (DWORD n : fit)
                if (filter == 0xFFFFFFFF || h.ClassOf(n) == filter)
                    of.push_back(n);
            CheckMenu(h, input, 22, filter, of, 5);
            CheckMenu(h, input, 19, filter, fit, 5);
        }
    }
}

// ---- The special class mode: class sets ----

/// A menu in the special class mode: each word a list of 0-4 values from 1-20.
struct CSetMenu : CMenuHost {
    static std::vector<TMenuWord> Words(std::uint32_t seed) {
        std::vector<TMenuWord> words = MenuWords(LatinHeadwords(600, seed), seed);
        std::mt19937 rng(seed);
        for (TMenuWord& w : words) {
            w.dwClass = 0;
            for (int k = static_cast<int>(rng() % 5); k > 0; --k)
                w.classList.push_back(static_cast<std::uint16_t>(1 + rng() % 20));
        }
        return words;
    }
    static TMenuShape Shape() {
        TMenuShape s;
        s.bClassSets = true;
        return s;
    }
    explicit CSetMenu(std::uint32_t seed) : CMenuHost(Words(seed), Shape()) {}
    const std::vector<std::uint16_t>& ListOf(DWORD n) const {
        return words[menu.order[n]].classList;
    }
};

/// The oracle of a class-set record: the record read with at most 32 sets of 500 values; a
/// word passes when, for every selected set, one of its values is in that set.
bool PassesSets(const tagMenuClassSets& r, const std::vector<std::uint16_t>& list) {
    for (int i = 0; i < 32; ++i) {
        if (!(r.dwSetMask >> i & 1))
            continue;
        bool held = false;
        if (i < std::min<int>(r.wSetCount, 32))
            for (int k = 0; k < std::min<int>(r.wValueCount[i], 500) && !held; ++k)
                held = std::find(list.begin(), list.end(), r.wValues[i][k]) != list.end();
        if (!held)
            return false;
    }
    return true;
}

TEST(MenuSearchClassSets, ResultsEqualTheBruteForceFilter) {
    CSetMenu h(81);
    auto record = std::make_unique<tagMenuClassSets>();
    auto set = [&](int i, std::vector<WORD> values) {
        record->wValueCount[i] = static_cast<WORD>(values.size());
        std::copy(values.begin(), values.end(), record->wValues[i]);
    };
    set(0, {1, 2, 3});
    set(1, {4, 5});
    set(2, {20});
    set(3, {});
    set(31, {6});
    struct TCase {
        const char* name;
        DWORD mask;
        WORD sets;
    };
    const TCase cases[] = {
        {"one set", 0x1, 4},
        {"every selected set held", 0x7, 4},
        {"a set no word meets (empty)", 0x9, 4},
        {"a selected set beyond the count", 0x11, 4},
        {"mask selecting none", 0x0, 4},
        {"oversize set count read as 32", 0x80000002u, 40},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        record->dwSetMask = c.mask;
        record->wSetCount = c.sets;
        const DWORD handle = KTRegisterMenuClassSets(*record);
        ASSERT_NE(handle, 0u);
        std::vector<DWORD> passing;
        for (DWORD n = 0; n < h.menu.order.size(); ++n)
            if (PassesSets(*record, h.ListOf(n)))
                passing.push_back(n);
        if (c.mask == 0) {
            EXPECT_EQ(passing.size(), h.menu.order.size());
        } else if (c.mask == 0x7) {
            EXPECT_GT(passing.size(), 0u);
            EXPECT_LT(passing.size(), h.menu.order.size());
        }
        for (const char* input : {"*", "AB", "?B*"}) {
            std::vector<DWORD> expected;
            const std::vector<DWORD> fit = Expected(h.menu.index, input, kLatin);
            std::set_intersection(fit.begin(), fit.end(), passing.begin(), passing.end(),
                                  std::back_inserter(expected));
            CheckMenu(h, input, 22, handle, expected);
            // Kind 19: the special mode narrows no block and tests no word.
            CheckMenu(h, input, 19, handle, fit);
        }
        // The test answers the filter itself or its complement.
        for (DWORD n = 0; n < h.menu.order.size(); n += 7)
            EXPECT_EQ(h.search.GetMenuClsType(n),
                      PassesSets(*record, h.ListOf(n)) ? handle : ~handle)
                << n;
        KTReleaseMenuClassSets(handle);
    }
}

TEST(MenuSearchClassSets, OversizeRecordsAreClampedAndUnknownFiltersPassNothing) {
    CSetMenu h(82);
    // A set whose count claims 900 values is read as its 500: a value written after them (in
    // the next set's room) is not part of set 0.
    auto record = std::make_unique<tagMenuClassSets>();
    record->dwSetMask = 1;
    record->wSetCount = 1;
    record->wValueCount[0] = 900;
    std::fill(std::begin(record->wValues[0]), std::end(record->wValues[0]), WORD(999));
    record->wValues[1][0] = 3; // the 501st value if the count were believed
    const DWORD handle = KTRegisterMenuClassSets(*record);
    tagNormalSearchInfo r = MenuRequest("*", 22, handle);
    h.search.InitSearch(&r);
    h.search.StartSearch();
    EXPECT_TRUE(PageForward(h.search).empty());
    // Released or never registered handles name no record: nothing passes.
    KTReleaseMenuClassSets(handle);
    for (DWORD filter : {handle, DWORD(0), DWORD(0x7FFFFFFF)}) {
        r = MenuRequest("*", 22, filter);
        h.search.InitSearch(&r);
        h.search.StartSearch();
        EXPECT_TRUE(PageForward(h.search).empty()) << filter;
        EXPECT_EQ(h.search.GetMenuClsType(0), ~filter);
    }
    // Handles are never given twice.
    const DWORD again = KTRegisterMenuClassSets(*record);
    EXPECT_NE(again, handle);
    KTReleaseMenuClassSets(again);
}

// ---- The class readers on a state of the caller's own ----

TEST(MenuSearchReaders, ExFormsReadAMenuMapOfTheCallersState) {
    // One file: a plain menu 0 and a menu 2 of class lists.
    const std::vector<TMenuWord> plainWords = MenuWords(LatinHeadwords(300, 91), 91);
    const std::vector<TMenuWord> setWords = CSetMenu::Words(92);
    TBuiltMenu plain, sets;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::BuildMenu(TMenuShape{}, plainWords, plain, error)) << error;
    ASSERT_TRUE(tools::dictbuild::BuildMenu(CSetMenu::Shape(), setWords, sets, error)) << error;
    CDataFileHost host(16);
    host.Add("MENU.DAT", AssembleDataFile({{1, plain.bytes}, {3, sets.bytes}}), kMenuDictID);
    host.Open();
    CKTMenuSearch search(host.project);
    // The object searches the set menu; a state of our own reads the plain menu.
    auto record = std::make_unique<tagMenuClassSets>();
    record->dwSetMask = 1;
    record->wSetCount = 1;
    record->wValueCount[0] = 1;
    record->wValues[0][0] = 7;
    const DWORD handle = KTRegisterMenuClassSets(*record);
    tagNormalSearchInfo r = MenuRequest("*", 22, handle, 2);
    search.InitSearch(&r);
    tagNormalIndex state;
    state.Request = MenuRequest("*", 22, 12, 0);
    tagMenuInfo menu;
    ASSERT_EQ(search.NormalMenuCreateDataMap(&state, &menu), 1);
    for (DWORD n = 0; n < plain.order.size(); ++n) {
        EXPECT_EQ(search.GetMenuClsTypeEx(menu, n, 12), plainWords[plain.order[n]].dwClass) << n;
        EXPECT_EQ(search.MenuGetEntryNoBySearNoEx(state.Header, n),
                  plainWords[plain.order[n]].dwEntry);
    }
    EXPECT_EQ(search.MenuGetEntryNoBySearNoEx(state.Header, DWORD(plain.order.size())),
              0xFFFFFFFFu);
    // The object's own menu is still the set menu.
    for (DWORD n = 0; n < sets.order.size(); ++n) {
        const std::vector<std::uint16_t>& list = setWords[sets.order[n]].classList;
        const bool has7 = std::find(list.begin(), list.end(), 7) != list.end();
        EXPECT_EQ(search.GetMenuClsTypeEx(search.m_Menu, n, handle), has7 ? handle : ~handle);
        EXPECT_EQ(search.MenuClassList(search.m_Menu.Special, n),
                  std::vector<WORD>(list.begin(), list.end()));
    }
    KTReleaseMenuClassSets(handle);
}

// ---- The builder's command line ----

std::string Scratch(const std::string& name) {
    return ::testing::TempDir() + "menu-" + std::to_string(::getpid()) + "-" + name;
}

int RunBuilder(const std::string& args) {
    const std::string cmd = std::string(VARDELIN_DICTBUILD) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(MenuBuildCommand, BuildsMenusAReaderSearches) {
    const std::string src = Scratch("src.txt"), m0 = Scratch("m0.txt"), m1 = Scratch("m1.txt"),
                      out = Scratch("out.dat");
    WriteText(src, "entry\n1|one\nentry\n1|two\nentry\n1|three\n");
    WriteText(m0, "# menu 0\nzebra\t0\t1\n");
    WriteText(m1, "apple\t2\t7\t1\t3\napricot\t1\t0x10\nbanana\t0\t7\n\navocado\t2\t7\n");
    ASSERT_EQ(RunBuilder(src + " " + out + " --menu " + m0 + " --menu " + m1), 0);
    std::ifstream in(out, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CDataFileHost host(16);
    host.Add("OUT.DAT", file, kMenuDictID);
    host.Open();
    CKTMenuSearch search(host.project);
    tagNormalSearchInfo r = MenuRequest("A", 22, 7, 1);
    search.InitSearch(&r);
    search.StartSearch();
    const std::vector<tagEntryInfo> got = PageForward(search);
    ASSERT_EQ(got.size(), 2u); // APPLE, AVOCADO; APRICOT is class 16
    EXPECT_EQ(got[0].dwEntryNo, 2u);
    EXPECT_EQ(got[0].wLineOffset, 1u);
    EXPECT_EQ(got[0].wLineOffset2, 3u);
    EXPECT_EQ(got[1].dwEntryNo, 2u);
    r = MenuRequest("Z", 22, 1, 0);
    search.InitSearch(&r);
    search.StartSearch();
    EXPECT_EQ(PageForward(search).size(), 1u);

    // Errors: a malformed line (status 1), a fifth menu (a usage error, status 2).
    WriteText(m1, "apple\t2\n");
    EXPECT_EQ(RunBuilder(src + " " + out + " --menu " + m1), 1);
    WriteText(m1, "apple\t2\tclass\n");
    EXPECT_EQ(RunBuilder(src + " " + out + " --menu " + m1), 1);
    EXPECT_EQ(
        RunBuilder(src + " " + out + " --menu " + m0 + " " + m0 + " " + m0 + " " + m0 + " " + m0),
        2);
    for (const std::string& p : {src, m0, m1, out})
        std::remove(p.c_str());
}

TEST(MenuBuildCommand, KanjiMenusAndClassLists) {
    const std::string src = Scratch("ksrc.txt"), m0 = Scratch("k0.txt"), out = Scratch("kout.dat");
    WriteText(src, "entry\n1|one\nentry\n1|two\nentry\n1|three\n");
    // Kanji words with class lists: 日本 {1,2}, 日本語 {2}, 日曜 none, 本 {1}.
    WriteText(m0, "\u65e5\u672c\t0\t1,2\n\u65e5\u672c\u8a9e\t1\t2\n"
                  "\u65e5\u66dc\t2\t-\n\u672c\t2\t0x1\n");
    ASSERT_EQ(RunBuilder(src + " " + out + " --menu " + m0 + " --menu-kanji --menu-class-sets"), 0);
    std::ifstream in(out, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CDataFileHost host(16);
    host.Add("OUT.DAT", file, kMenuDictID);
    host.Open();
    CKTMenuSearch search(host.project);
    auto record = std::make_unique<tagMenuClassSets>();
    record->dwSetMask = 1;
    record->wSetCount = 1;
    record->wValueCount[0] = 1;
    record->wValues[0][0] = 2;
    const DWORD handle = KTRegisterMenuClassSets(*record);
    auto entries = [&](const std::string& input, DWORD filter) {
        tagNormalSearchInfo r = MenuRequest(input, 22, filter, 0, 5);
        search.InitSearch(&r);
        search.StartSearch();
        std::vector<DWORD> got;
        for (const tagEntryInfo& e : PageForward(search))
            got.push_back(e.dwEntryNo);
        return got;
    };
    const std::string nichi = "\x93\xfa"; // 日 in Shift-JIS
    EXPECT_EQ(entries(nichi, handle), (std::vector<DWORD>{0, 1}));
    EXPECT_EQ(entries(nichi, 0xFFFFFFFF).size(), 3u);
    KTReleaseMenuClassSets(handle);

    // Errors: a bad class list (status 1); kana and kanji together (a usage error, status 2).
    WriteText(m0, "\u65e5\t0\t1,x\n");
    EXPECT_EQ(RunBuilder(src + " " + out + " --menu " + m0 + " --menu-kanji --menu-class-sets"), 1);
    WriteText(m0, "\u65e5\t0\t1\n");
    EXPECT_EQ(RunBuilder(src + " " + out + " --menu " + m0 + " --menu-kanji --menu-kana"), 2);
    for (const std::string& p : {src, m0, out})
        std::remove(p.c_str());
}

// ---- Garbage ----

TEST(MenuSearchGarbage, RandomFilesAndDamagedMenus) {
    std::mt19937 rng(61);
    for (int i = 0; i < 30; ++i) {
        Bytes data(static_cast<std::size_t>(rng() % 4000), 0);
        for (BYTE& c : data)
            c = static_cast<BYTE>(rng());
        MenuFuzzOne(data.data(), data.size());
    }
    for (const Bytes& seed : MenuSeeds()) {
        EXPECT_TRUE(MenuFuzzOne(seed.data(), seed.size()));
        for (int i = 0; i < 50; ++i) {
            Bytes damaged = seed;
            const int changes = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < changes; ++k) {
                // Most damage goes to the directory and the menu's headers.
                const std::size_t at = rng() % 2
                                           ? rng() % std::min<std::size_t>(damaged.size(), 2600)
                                           : rng() % damaged.size();
                damaged[at] = static_cast<BYTE>(rng());
            }
            MenuFuzzOne(damaged.data(), damaged.size());
        }
    }
}

/// Writes the seed corpus of the fuzz target when VARDELIN_WRITE_MENU_SEEDS names a folder.
TEST(MenuSearchGarbage, WritesTheSeedCorpusOnRequest) {
    const char* dir = std::getenv("VARDELIN_WRITE_MENU_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set VARDELIN_WRITE_MENU_SEEDS to write the seeds";
    int n = 0;
    for (const Bytes& seed : MenuSeeds()) {
        const std::string path = std::string(dir) + "/menu-" + std::to_string(n++) + ".dat";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
}

} // namespace
