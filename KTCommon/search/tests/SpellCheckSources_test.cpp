// The spelling check with its other sources on an in-memory unit: a
// multi-dictionary request over the system's multi-index file (two
// dictionaries, with an inflection index), the card's and two user
// dictionaries, against the checks of each source alone merged by hand (exact
// results and base forms in group order, near results by cost, the earlier
// group first on equal costs, the card's group first when it is searched
// first); base forms of inflected input from an inflection index built by
// the library (single and multi-dictionary requests); a menu request of search
// kind 22 whose class filter keeps the words of one class.
#include "EngineAnswers.h"
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/KTMenuSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSpellChkSearch.h"
#include "tools/ExampleIndexBuilder.h"
#include "tools/MenuBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <tuple>

namespace {

using namespace hwsearch;
namespace db = tools::dictbuild;

constexpr WORD kSysA = 0x0101, kSysB = 0x0102, kCardDict = 0x0201, kSingle = 0x0150;
constexpr WORD kUser1 = 0x3000, kUser2 = 0x3001;
constexpr WORD kUserAttr = kDataFileAttr | 0x10, kCardAttr = 0x200;
constexpr WORD kSpellInflection = kt::inflindex::kKindSpellInflection;

/// A spelling check whose engine answers (card, card first, user dictionaries) the test sets.
struct CSourcesSpell : CEngineAnswers<CKTSpellChkSearch> {
    explicit CSourcesSpell(CKTProject* project) : CEngineAnswers(project) {}
};

/// Words every source shares some of, so that one input finds words in several sources.
const char* const kShared[] = {"RIVER",  "LIVER",   "RIVERS",  "DELIVER", "RIBBON", "RECEIVE",
                               "RECIPE", "DECEIVE", "BELIEVE", "TAKE",    "TAKEN",  "MOUSE",
                               "CAT",    "CART",    "COAT",    "GO",      "LEAVE"};

/// One source's words: the shared words it holds (every `step`-th from `from`) and filler.
std::vector<THeadword> SourceWords(std::vector<WORD> dicts, std::size_t from, std::size_t step,
                                   std::size_t filler, std::uint32_t seed, DWORD entryBase) {
    std::vector<THeadword> out;
    std::set<std::string> seen;
    std::mt19937 rng(seed);
    auto add = [&](const std::string& w) {
        THeadword h{w, entryBase + DWORD(out.size()), 0, 0, false};
        h.wDictID = dicts[rng() % dicts.size()];
        out.push_back(h);
    };
    for (std::size_t i = from; i < std::size(kShared); i += step)
        if (seen.insert(kShared[i]).second) {
            add(kShared[i]);
            if (dicts.size() > 1) { // the word in the other dictionary too
                out.push_back(out.back());
                out.back().wDictID = out.back().wDictID == dicts[0] ? dicts[1] : dicts[0];
                out.back().dwEntry += 50000;
            }
        }
    for (const std::string& w : LatinHeadwords(filler, seed))
        if (w != "TOOK" && w != "MICE" && w != "LEFT" && seen.insert(w).second)
            add(w);
    return out;
}

struct TSource {
    TBuiltIndex built;
    std::vector<THeadword> words;
    /// (dictionary, entry) of a search number.
    std::pair<WORD, DWORD> At(DWORD n) const {
        const THeadword& h = words[built.order[n]];
        return {h.wDictID, h.dwEntry};
    }
};

/// Builds a source's index; `lineOffsets` adds the line-offset tables and with them the table
/// of derived-word codes, which marks the words whose `bDerived` is set.
bool Build(std::vector<THeadword> words, std::vector<WORD> multi, TSource& out,
           bool lineOffsets = false) {
    THeadwordIndexShape s = SearchShape(false);
    s.wKind = multi.empty() ? 0 : 11;
    s.bLineOffsets = lineOffsets;
    s.multiDicts = std::move(multi);
    if (!s.multiDicts.empty())
        s.bFrontMarks = s.bBackMarks = s.bLengthBits = 0; // mark tables stay with single indexes
    out.words = std::move(words);
    std::string error;
    if (!db::BuildHeadwordIndex(s, out.words, out.built, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

/// The inflection pairs of the unit: TOOK and TAKEN are TAKE's, MICE is MOUSE's, LEFT is
/// LEAVE's and also a word of its own with a form (LEFTS). Base forms are numbered in the
/// Latin index `headwords` (by search number).
Bytes Inflections(BYTE dictCount, const std::vector<std::string>& headwords) {
    const std::vector<db::TInflection> pairs = {{"TOOK", "TAKE"},
                                                {"TAKEN", "TAKE"},
                                                {"MICE", "MOUSE"},
                                                {"LEFT", "LEAVE"},
                                                {"LEFTS", "LEFT"}};
    db::TInflectionIndexShape shape;
    shape.wKind = kSpellInflection;
    shape.bDictCount = dictCount;
    shape.headwords = headwords;
    db::TBuiltInflectionIndex built;
    std::string error;
    EXPECT_TRUE(db::BuildInflectionIndex(shape, pairs, built, error)) << error;
    return built.bytes;
}

/// The unit: the system's multi-index file (dictionaries A and B, and the inflection index),
/// the card's multi-index file, two user dictionaries and a single dictionary's data file.
struct CSourcesUnit {
    CDataFileHost host{64};
    TSource sys, card, user1, user2, single;
    WORD dictList[KT_SEARCH_DICTLIST_IDS + 1];

    /// `marked`: headwords of the system file (word, dictionary) its index marks in the table
    /// of derived-word codes (the file then has line-offset tables).
    explicit CSourcesUnit(const std::set<std::pair<std::string, WORD>>& marked = {}) {
        std::fill(std::begin(dictList), std::end(dictList), WORD(0xFFFF));
        dictList[0] = kSysA;
        dictList[1] = kSysB;
        dictList[2] = kCardDict;
        std::vector<THeadword> sysWords = SourceWords({kSysA, kSysB}, 0, 1, 900, 31, 0);
        for (THeadword& h : sysWords)
            h.bDerived = marked.count({h.word, h.wDictID}) != 0;
        if (!Build(sysWords, {kSysA, kSysB}, sys, !marked.empty()) ||
            !Build(SourceWords({kCardDict}, 0, 2, 400, 32, 10000), {kCardDict}, card) ||
            !Build(SourceWords({kUser1}, 1, 2, 300, 33, 20000), {}, user1) ||
            !Build(SourceWords({kUser2}, 0, 3, 200, 34, 30000), {}, user2) ||
            !Build(SourceWords({kSingle}, 0, 1, 500, 35, 40000), {}, single))
            return;
        host.Add(
            "SYS.IDX",
            db::BuildIndexContainer(
                {{11, sys.built.bytes}, {kSpellInflection, Inflections(2, sys.built.words)}}, 3, 2),
            4099, 0);
        host.Add("CARD.IDX", db::BuildIndexContainer({{11, card.built.bytes}}, 3, 1), 4104,
                 kCardAttr);
        for (const auto& [name, src, id] :
             {std::tuple{"U1.USR", &user1, kUser1}, std::tuple{"U2.USR", &user2, kUser2}}) {
            const Bytes bytes =
                DataFileWithContainer(db::BuildIndexContainer({{0, src->built.bytes}}, 3));
            host.AddUser(name, bytes, id, kUserAttr);
        }
        host.Add("SINGLE.DAT",
                 DataFileWithContainer(db::BuildIndexContainer({{0, single.built.bytes}}, 3)),
                 kSingle);
        host.Open();
    }

    /// A request over the system's multi-index file (mode 1: the multi-dictionary check).
    tagNormalSearchInfo MultiReq(const std::string& input, BYTE mode = 1) {
        tagNormalSearchInfo r = Request(0xFFF3, 1, input);
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = mode;
        r.wSplBlockAmount = 3;
        r.SetDictList(dictList);
        return r;
    }
};

std::vector<tagEntryInfo> Check(CKTSpellChkSearch& spell, tagNormalSearchInfo r) {
    spell.InitSearch(&r);
    spell.StartSearch();
    return spell.GetResultList();
}

bool IsHint(const tagEntryInfo& r) {
    return (r.dwFlags & KTENTRY_HINTLINE) != 0;
}

using TRec = std::tuple<WORD, DWORD, DWORD, DWORD>; // dictionary, entry, search number, flags

TRec RecOf(const tagEntryInfo& r) {
    return {r.wDictID, r.dwEntryNo, r.dwSearchNo, r.dwFlags};
}

/// The results of a list without its hints.
std::vector<TRec> Results(const std::vector<tagEntryInfo>& list) {
    std::vector<TRec> out;
    for (const tagEntryInfo& r : list)
        if (!IsHint(r))
            out.push_back(RecOf(r));
    return out;
}

TEST(SpellCheckMulti, TheMergedListIsTheMergeOfEachSourcesOwnCheck) {
    CSourcesUnit u;
    CSourcesSpell merged(u.host.project), alone(u.host.project);
    merged.users = {kUser1, kUser2};
    const WORD cardAmount = u.host.project->SetSDCardMulSplChckBlockAmout();
    bool manySources = false;
    for (const auto& [card, cardFirst] : {std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 0}})
        for (const std::string input :
             {"RIVER", "RIVR", "LIVERS", "RECIEVE", "TAKE", "BELEIVE", "TOOK", "QXQXQXJ"}) {
            SCOPED_TRACE(input + " card " + std::to_string(card) + std::to_string(cardFirst));
            merged.card = card;
            merged.cardFirst = cardFirst;
            const std::vector<tagEntryInfo> list = Check(merged, u.MultiReq(input));
            // Each source checked alone, in merge order.
            std::vector<tagNormalSearchInfo> requests;
            tagNormalSearchInfo sys = u.MultiReq(input, 0), cardReq = sys;
            cardReq.wMultiIndexSel = 0x1008;
            cardReq.wSplBlockAmount = cardAmount ? cardAmount : 3;
            if (card && cardFirst)
                requests.push_back(cardReq);
            requests.push_back(sys);
            if (card && !cardFirst)
                requests.push_back(cardReq);
            for (WORD id : {kUser1, kUser2}) {
                tagNormalSearchInfo r = Request(id, 1, input);
                r.bMultiMode = 5;
                r.wInflectSearchNo = kSpellInflection;
                r.wSplBlockAmount = 3;
                requests.push_back(r);
            }
            std::vector<TRec> exact, base;
            std::vector<std::pair<int, TRec>> nearby; // cost, record
            std::set<WORD> sources;
            for (const tagNormalSearchInfo& r : requests)
                for (const tagEntryInfo& e : Check(alone, r)) {
                    if (IsHint(e))
                        continue;
                    sources.insert(e.wDictID);
                    TRec rec = RecOf(e);
                    if (e.dwFlags == KTENTRY_EXACT)
                        exact.push_back(rec);
                    else if (e.dwFlags == KTENTRY_BASEFORM)
                        base.push_back(rec);
                    else
                        nearby.push_back({e.wIndexKind, rec});
                }
            manySources = manySources || sources.size() >= 4;
            std::stable_sort(nearby.begin(), nearby.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // 30 results: exact ones, base forms (while fewer than 30 are exact), near ones.
            std::vector<TRec> want;
            for (const TRec& r : exact)
                if (want.size() < 30)
                    want.push_back(r);
            if (exact.size() < 30)
                for (const TRec& r : base)
                    if (want.size() < 30)
                        want.push_back(r);
            for (const auto& [cost, r] : nearby)
                if (want.size() < 30)
                    want.push_back(r);
            ASSERT_EQ(Results(list), want);
            // The hints and the cleared second field.
            ASSERT_FALSE(list.empty());
            EXPECT_EQ(list[0].dwFlags, !exact.empty()                 ? KTSPELL_HINT_EXACT
                                       : base.empty() && want.empty() ? KTSPELL_HINT_NOTFOUND
                                       : base.empty()                 ? KTSPELL_HINT_NOTFOUND
                                                                      : KTSPELL_HINT_BASEFORM);
            for (const tagEntryInfo& e : list)
                EXPECT_EQ(e.wIndexKind, 0xFFFF);
            if (want.empty()) {
                EXPECT_EQ(list.size(), 1u);
            }
        }
    EXPECT_TRUE(manySources) << "no input found words in four sources";
}

/// The (dictionary, entry) pairs of the base forms of a list, in list order.
std::vector<std::pair<WORD, DWORD>> BaseForms(const std::vector<tagEntryInfo>& list) {
    std::vector<std::pair<WORD, DWORD>> out;
    for (const tagEntryInfo& r : list)
        if (r.dwFlags == KTENTRY_BASEFORM)
            out.push_back({r.wDictID, r.dwEntryNo});
    return out;
}

/// Every (dictionary, entry) of `word` in a source, in index order, of the dictionaries given.
std::vector<std::pair<WORD, DWORD>> Headwords(const TSource& s, const std::string& word,
                                              std::set<WORD> dicts) {
    std::vector<std::pair<WORD, DWORD>> out;
    for (DWORD n = 0; n < s.built.words.size(); ++n)
        if (s.built.words[n] == word && dicts.count(s.At(n).first))
            out.push_back(s.At(n));
    return out;
}

TEST(SpellCheckBaseForms, AnInflectedInputListsItsBaseFormsFromTheInflectionIndex) {
    CSourcesUnit u;
    CSourcesSpell spell(u.host.project);
    // The system's multi-index file: each base form's headwords (the inflection index's entry
    // table numbers them in the file's Latin index), in every dictionary asked for.
    for (const auto& [input, base] : std::vector<std::pair<std::string, std::string>>{
             {"TOOK", "TAKE"}, {"MICE", "MOUSE"}, {"LEFT", "LEAVE"}}) {
        SCOPED_TRACE(input);
        for (const WORD inflection : {WORD(0xFFFF), kSpellInflection}) {
            tagNormalSearchInfo r = u.MultiReq(input, 0);
            r.wInflectSearchNo = inflection;
            const std::vector<tagEntryInfo> list = Check(spell, r);
            auto got = BaseForms(list);
            auto want = Headwords(u.sys, base, {kSysA, kSysB});
            ASSERT_FALSE(want.empty());
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
            ASSERT_GE(list.size(), 2u);
            EXPECT_EQ(list[0].dwFlags, KTSPELL_HINT_BASEFORM) << "no exact result: no first hint";
            // With an inflection index named, only exact results and base forms are listed.
            if (inflection != 0xFFFF) {
                EXPECT_EQ(list.size(), 1 + want.size());
            }
        }
    }
    // A base form's inflected forms are not its base forms: TAKE is exact and nothing more.
    tagNormalSearchInfo take = u.MultiReq("TAKE", 0);
    take.wInflectSearchNo = kSpellInflection;
    for (const tagEntryInfo& e : Check(spell, take))
        EXPECT_NE(e.dwFlags, KTENTRY_BASEFORM);
    // An inflection kind the unit has not: no base forms.
    tagNormalSearchInfo other = u.MultiReq("TOOK", 0);
    other.wInflectSearchNo = 25;
    EXPECT_TRUE(BaseForms(Check(spell, other)).empty());
    // A dictionary that is not one of the file's: its base forms are the file's dictionaries'
    // headwords, none of them asked for.
    tagNormalSearchInfo single = Request(kSingle, 1, "TOOK");
    single.wSplBlockAmount = 3;
    EXPECT_TRUE(BaseForms(Check(spell, single)).empty());

    // Only the dictionaries asked for.
    tagNormalSearchInfo multi = u.MultiReq("TOOK", 0);
    WORD onlyA[KT_SEARCH_DICTLIST_IDS + 1];
    std::fill(std::begin(onlyA), std::end(onlyA), WORD(0xFFFF));
    onlyA[0] = kSysA;
    multi.SetDictList(onlyA);
    const auto a = BaseForms(Check(spell, multi));
    EXPECT_EQ(a, Headwords(u.sys, "TAKE", {kSysA}));
    EXPECT_EQ(a.size(), 1u);
}

TEST(SpellCheckBaseForms, ABaseFormTheIndexMarksToPassOverIsSkipped) {
    // The system file's index marks TAKE of dictionary B and both MOUSE headwords; LEAVE and
    // TAKE of dictionary A are not marked.
    const std::set<std::pair<std::string, WORD>> marked = {
        {"TAKE", kSysB}, {"MOUSE", kSysA}, {"MOUSE", kSysB}};
    CSourcesUnit u(marked);
    CSourcesSpell spell(u.host.project);
    for (const auto& [input, base, kept] :
         std::vector<std::tuple<std::string, std::string, std::size_t>>{{"TOOK", "TAKE", 1},
                                                                        {"TAKEN", "TAKE", 1},
                                                                        {"MICE", "MOUSE", 0},
                                                                        {"LEFT", "LEAVE", 2}}) {
        SCOPED_TRACE(input);
        tagNormalSearchInfo r = u.MultiReq(input, 0);
        r.wInflectSearchNo = kSpellInflection;
        const std::vector<tagEntryInfo> list = Check(spell, r);
        auto got = BaseForms(list);
        std::vector<std::pair<WORD, DWORD>> want;
        for (const auto& [dict, entry] : Headwords(u.sys, base, {kSysA, kSysB}))
            if (!marked.count({base, dict}))
                want.push_back({dict, entry});
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.size(), kept);
        // With every base form passed over no base-form hint is listed.
        EXPECT_EQ(
            std::count_if(list.begin(), list.end(),
                          [](const tagEntryInfo& e) { return e.dwFlags == KTSPELL_HINT_BASEFORM; }),
            kept ? 1 : 0);
    }
}

/// Menu words: the shared words and 900 generated ones, each once, entries numbered from
/// `firstEntry`; `classify(word, rng)` gives each its class or class list in list order.
template <class F>
std::vector<db::TMenuWord> MenuWords(std::uint32_t seed, std::uint32_t firstEntry, F classify) {
    std::vector<db::TMenuWord> words;
    std::mt19937 rng(seed);
    std::set<std::string> seen;
    std::vector<std::string> list(std::begin(kShared), std::end(kShared));
    for (const std::string& w : LatinHeadwords(900, seed + 1))
        list.push_back(w);
    for (const std::string& w : list) {
        if (!seen.insert(w).second)
            continue;
        db::TMenuWord m;
        m.word = w;
        m.dwEntry = firstEntry + static_cast<std::uint32_t>(words.size());
        classify(m, rng);
        words.push_back(m);
    }
    return words;
}

/// A spelling-check request over menu 2 of a menu dictionary (search kind 22).
tagNormalSearchInfo MenuRequest(WORD dict, const std::string& input, DWORD filter,
                                WORD inflection) {
    tagNormalSearchInfo r = Request(dict, 1, input, 22);
    r.wMenuNo = 2;
    r.dwClassFilter = filter;
    r.wSplBlockAmount = 3;
    r.wInflectSearchNo = inflection;
    return r;
}

TEST(SpellCheckMenu, AClassFilterKeepsTheWordsOfItsClass) {
    const std::vector<db::TMenuWord> words =
        MenuWords(41, 7000, [](db::TMenuWord& m, std::mt19937& rng) {
            const std::string& w = m.word;
            m.dwClass = w == "RIVER" || w == "LIVER" ? 3 : w == "RIVERS" ? 7 : 3 + 4 * (rng() % 3);
        });
    db::TBuiltMenu menu;
    std::string error;
    ASSERT_TRUE(db::BuildMenu(db::TMenuShape{}, words, menu, error)) << error;
    constexpr WORD kMenuDict = 0x0145;
    CDataFileHost host{16};
    host.Add("MENU.DAT", AssembleDataFile({{3, menu.bytes}}), kMenuDict);
    host.Open();
    CSourcesSpell spell(host.project);
    auto check = [&](const std::string& input, DWORD filter, WORD inflection) {
        return Check(spell, MenuRequest(kMenuDict, input, filter, inflection));
    };
    for (const std::string input : {"RIVR", "RIVER", "LIVR", "COT"}) {
        SCOPED_TRACE(input);
        // An inflection number is named: near results stay only because of the class filter.
        const std::vector<tagEntryInfo> three = check(input, 3, kSpellInflection);
        const std::vector<tagEntryInfo> all = check(input, 0xFFFFFFFF, 0xFFFF);
        std::set<DWORD> got;
        for (const tagEntryInfo& e : three) {
            if (IsHint(e))
                continue;
            const db::TMenuWord& w = words[menu.order[e.dwSearchNo]];
            EXPECT_EQ(w.dwClass, 3u) << w.word;
            EXPECT_EQ(e.dwEntryNo, w.dwEntry);
            EXPECT_EQ(e.wDictID, kMenuDict);
            got.insert(e.dwSearchNo);
        }
        EXPECT_FALSE(got.empty());
        // Every word of the class the unfiltered check lists is listed (it had fewer words of
        // the class before it).
        bool other = false;
        for (const tagEntryInfo& e : all) {
            if (IsHint(e))
                continue;
            if (words[menu.order[e.dwSearchNo]].dwClass == 3) {
                EXPECT_TRUE(got.count(e.dwSearchNo)) << words[menu.order[e.dwSearchNo]].word;
            } else {
                other = true;
            }
        }
        EXPECT_TRUE(other) << "the unfiltered check lists words of other classes";
    }
    // A class no word has: the not-found hint alone.
    const std::vector<tagEntryInfo> none = check("RIVER", 99, kSpellInflection);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].dwFlags, KTSPELL_HINT_NOTFOUND);
}

TEST(SpellCheckMenu, AClassSetFilterKeepsTheWordsMeetingEverySelectedSet) {
    // A menu in the special class mode: each word a list of class values; the filter is a
    // registered class-set record.
    const std::vector<db::TMenuWord> words =
        MenuWords(43, 9000, [](db::TMenuWord& m, std::mt19937& rng) {
            for (int k = static_cast<int>(rng() % 4); k > 0; --k)
                m.classList.push_back(static_cast<std::uint16_t>(1 + rng() % 6));
            if (m.word == "RIVER" || m.word == "LIVER")
                m.classList = {1, 4};
        });
    db::TMenuShape shape;
    shape.bClassSets = true;
    db::TBuiltMenu menu;
    std::string error;
    ASSERT_TRUE(db::BuildMenu(shape, words, menu, error)) << error;
    constexpr WORD kMenuDict = 0x0146;
    CDataFileHost host{16};
    host.Add("MENU.DAT", AssembleDataFile({{3, menu.bytes}}), kMenuDict);
    host.Open();
    CSourcesSpell spell(host.project);
    auto record = std::make_unique<tagMenuClassSets>();
    record->dwSetMask = 0x3; // a value of {1, 2} and a value of {4}
    record->wSetCount = 2;
    record->wValueCount[0] = 2;
    record->wValues[0][0] = 1;
    record->wValues[0][1] = 2;
    record->wValueCount[1] = 1;
    record->wValues[1][0] = 4;
    const DWORD handle = KTRegisterMenuClassSets(*record);
    ASSERT_NE(handle, 0u);
    auto passes = [](const std::vector<std::uint16_t>& l) {
        auto has = [&](std::uint16_t v) { return std::find(l.begin(), l.end(), v) != l.end(); };
        return (has(1) || has(2)) && has(4);
    };
    for (const std::string input : {"RIVR", "RIVER", "LIVR"}) {
        SCOPED_TRACE(input);
        std::size_t results = 0;
        for (const tagEntryInfo& e :
             Check(spell, MenuRequest(kMenuDict, input, handle, kSpellInflection))) {
            if (IsHint(e))
                continue;
            const db::TMenuWord& w = words[menu.order[e.dwSearchNo]];
            EXPECT_TRUE(passes(w.classList)) << w.word;
            EXPECT_EQ(e.dwEntryNo, w.dwEntry);
            ++results;
        }
        EXPECT_GT(results, 0u);
    }
    KTReleaseMenuClassSets(handle);
}

} // namespace
