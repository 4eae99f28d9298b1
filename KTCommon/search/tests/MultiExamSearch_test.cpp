// The multi-dictionary example search over built sources on an in-memory
// unit: the system's multi-index file (two dictionaries), the card's
// multi-index file (one) and two user dictionaries, each with an example index
// made by the example index builder and the inflection index in both
// multi-index files. Results paged both ways against a brute-force filter of
// every source's examples, concatenated in list order; the card first; a
// result only in the user dictionaries; an index of kind 14 (no user group);
// no card; a user dictionary without an example index; the budgets of the
// ordered mode; the engine's choice of the search.
#include "AndSearchSupport.h"
#include "EngineAnswers.h"
#include "KTCommon/KTMultiExamSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/ProjectSeams.h"
#include "KTCommon/UserSetting.h"
#include "RunProgram.h"
#include "tools/ExampleIndexBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <tuple>

namespace {

using namespace andsearch;
namespace db = tools::dictbuild;

constexpr WORD kSysA = 0x0101, kSysB = 0x0102, kCardDict = 0x0201;
constexpr WORD kUser1 = 0x3000, kUser2 = 0x3001, kUserNoIndex = 0x3002;
constexpr WORD kUserAttr = kDataFileAttr | 0x10, kCardAttr = 0x200;
constexpr WORD kSystemFile = 4099, kCardFile = 4104;

const std::vector<std::vector<std::string>> kFamilies = {
    {"TAKE", "TAKES", "TOOK", "TAKEN", "TAKING"},
    {"GO", "GOES", "WENT", "GONE", "GOING"},
};

/// A search whose engine answers (card present, card first, user dictionaries) the test sets.
using CTestSearch = CEngineAnswers<CKTMultiExamSearch>;

/// One source: its built index and its examples' words by example number.
struct TSource {
    WORD dict = 0;           // the dictionary of a user source (0 for a multi-index source)
    std::vector<WORD> dicts; // multi-index source: its dictionaries in file order
    db::TBuiltExampleIndex built;
    std::vector<std::vector<std::string>> words;
};

/// Random texts to examples of `dicts` (spread over them), entries from entryBase.
bool BuildSource(const std::vector<std::vector<std::string>>& texts, std::vector<WORD> dicts,
                 bool multi, DWORD entryBase, WORD kind, TSource& out) {
    std::vector<db::TExample> examples;
    for (std::size_t e = 0; e < texts.size(); ++e) {
        db::TExample x;
        x.dwEntry = entryBase + DWORD(e / 2);
        x.wLineOffset = WORD(e % 2);
        x.wDictID = dicts[e % dicts.size()];
        for (const std::string& w : texts[e])
            x.text += w + " ";
        examples.push_back(x);
    }
    db::TExampleIndexShape shape;
    shape.wKind = kind;
    if (multi)
        shape.multiDicts = dicts;
    std::string error;
    if (!db::BuildExampleIndex(shape, examples, out.built, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    out.dicts = dicts;
    out.dict = multi ? 0 : dicts[0];
    for (const db::TExample& e : out.built.examples)
        out.words.push_back(db::ExampleWords(e.text));
    return true;
}

using TKey = std::tuple<WORD, DWORD, WORD>; // dictionary, entry, line

TKey KeyOf(const tagEntryInfo& r) {
    return {r.wDictID, r.dwEntryNo, r.wLineOffset};
}

struct CMexHost {
    CDataFileHost host{256};
    TSource sys, card, user1, user2;
    std::vector<std::string> vocab;
    std::map<std::string, std::set<std::string>> forms;
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    std::unique_ptr<CTestSearch> s;

    /// `texts` replaces the random examples of a source when given (sys, card, user1, user2).
    explicit CMexHost(WORD kind = kt::exindex::kKindExampleMulti,
                      std::vector<std::vector<std::vector<std::string>>> texts = {}) {
        if (texts.empty()) {
            texts.push_back(RandomExamples(1500, 41, &vocab));
            texts.push_back(RandomExamples(800, 42, &vocab));
            texts.push_back(RandomExamples(500, 43, &vocab));
            texts.push_back(RandomExamples(400, 44, &vocab));
        }
        if (!BuildSource(texts[0], {kSysA, kSysB}, true, 0, kind, sys) ||
            !BuildSource(texts[1], {kCardDict}, true, 20000, kind, card) ||
            !BuildSource(texts[2], {kUser1}, false, 40000, 9, user1) ||
            !BuildSource(texts[3], {kUser2}, false, 60000, 9, user2))
            return;
        std::vector<db::TInflection> pairs;
        for (const auto& f : kFamilies)
            for (std::size_t i = 1; i < f.size(); ++i)
                pairs.push_back({f[i], f[0]});
        std::string error;
        // A user dictionary's inflection index is in its own container.
        db::TBuiltInflectionIndex userInfl;
        if (!db::BuildInflectionIndex({}, pairs, userInfl, error)) {
            ADD_FAILURE() << error;
            return;
        }
        for (const auto& [file, src, id, attr] :
             {std::tuple{"SYS.IDX", &sys, kSystemFile, WORD(0)},
              std::tuple{"CARD.IDX", &card, kCardFile, kCardAttr}}) {
            db::TInflectionIndexShape ishape;
            ishape.bDictCount = std::uint8_t(src->dicts.size());
            db::TBuiltInflectionIndex infl;
            if (!db::BuildInflectionIndex(ishape, pairs, infl, error)) {
                ADD_FAILURE() << error;
                return;
            }
            for (std::size_t w = 0; w < infl.words.size(); ++w)
                forms[infl.words[w]].insert(infl.forms[w].begin(), infl.forms[w].end());
            host.Add(file,
                     db::BuildIndexContainer(
                         {{kind, src->built.bytes}, {kt::exindex::kKindInflection, infl.bytes}}, 3,
                         std::uint8_t(src->dicts.size())),
                     id, attr);
        }
        // The card's dictionary is known to the engine as a card dictionary.
        host.Add("CARDDICT.DAT", DataFileWithContainer(db::BuildIndexContainer({}, 3)), kCardDict,
                 kCardAttr);
        for (const auto& [name, src, id] :
             {std::tuple{"U1.USR", &user1, kUser1}, std::tuple{"U2.USR", &user2, kUser2}}) {
            const Bytes bytes = DataFileWithContainer(db::BuildIndexContainer(
                {{9, src->built.bytes}, {kt::exindex::kKindInflection, userInfl.bytes}}, 3));
            host.AddUser(name, bytes, id, kUserAttr);
        }
        // A user dictionary without an example index.
        const Bytes plain = DataFileWithContainer(db::BuildIndexContainer({}, 3));
        host.AddUser("U3.USR", plain, kUserNoIndex, kUserAttr);
        host.Open();
        s = std::make_unique<CTestSearch>(host.project);
        s->users = {kUser1, kUser2};
        SetList({kSysA, kSysB, kCardDict});
    }

    void SetList(std::vector<WORD> dicts) {
        std::fill(std::begin(list), std::end(list), 0xFFFF);
        std::copy(dicts.begin(), dicts.end(), list);
        list[KT_SEARCH_DICTLIST_IDS] = WORD(dicts.size());
    }

    tagNormalSearchInfo Request(const std::string& input, WORD kind = 0xFFFF) {
        tagNormalSearchInfo r = AndRequest(0xFFF2, input);
        r.bMultiMode = 2;
        r.wSearchNo = kind;
        r.SetDictList(list);
        return r;
    }

    void Start(const std::string& input, WORD kind = 0xFFFF) {
        tagNormalSearchInfo r = Request(input, kind);
        s->InitSearch(&r);
        s->StartSearch();
    }

    /// The examples of one source holding every input word, as keys in example order
    /// (restricted to the dictionaries in `dicts` for a multi-index source, in that order).
    std::vector<TKey> Matches(const TSource& src, const std::string& input,
                              std::vector<WORD> dicts) {
        const auto words = InputWords(input);
        std::vector<TKey> out;
        for (WORD d : dicts)
            for (std::size_t e = 0; e < src.words.size() && !words.empty(); ++e) {
                const db::TExample& x = src.built.examples[e];
                if ((src.dict ? src.dict : x.wDictID) != d)
                    continue;
                bool all = true;
                for (const auto& [w, exact] : words) {
                    std::set<std::string> ok{w};
                    if (forms.count(w))
                        ok.insert(forms[w].begin(), forms[w].end());
                    bool found = false;
                    for (const std::string& t : src.words[e])
                        found = found || ok.count(t) || (!exact && t.compare(0, w.size(), w) == 0);
                    all = all && found;
                }
                if (all)
                    out.push_back({d, x.dwEntry, x.wLineOffset});
            }
        return out;
    }

    /// The whole list: the groups in order (card only when present), users in list order.
    std::vector<TKey> Expect(const std::string& input) {
        std::vector<TKey> builtIn = Matches(sys, input, {kSysA, kSysB});
        std::vector<TKey> cardKeys =
            s->card ? Matches(card, input, {kCardDict}) : std::vector<TKey>{};
        std::vector<TKey> out = s->cardFirst ? cardKeys : builtIn;
        const auto& second = s->cardFirst ? builtIn : cardKeys;
        out.insert(out.end(), second.begin(), second.end());
        for (WORD u : s->users)
            for (const TSource* src : {&user1, &user2})
                if (src->dict == u) {
                    const auto m = Matches(*src, input, {u});
                    out.insert(out.end(), m.begin(), m.end());
                }
        return out;
    }

    std::vector<tagEntryInfo> Forward() { return PageAll(*s); }

    std::vector<tagEntryInfo> Backward() {
        std::vector<tagEntryInfo> out;
        tagEntryInfo cur, rec;
        KTEntryInfoSetNull(&cur);
        while (out.size() < 20000 && s->GetPrevRecord(&rec, &cur, 1) == 1) {
            out.push_back(rec);
            cur = rec;
        }
        std::reverse(out.begin(), out.end());
        return out;
    }
};

std::vector<TKey> Keys(const std::vector<tagEntryInfo>& recs) {
    std::vector<TKey> out;
    for (const tagEntryInfo& r : recs)
        out.push_back(KeyOf(r));
    return out;
}

/// Only the list's first record carries 0x400 and only its last 0x800.
void ExpectEnds(const std::vector<tagEntryInfo>& recs) {
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ((recs[i].dwFlags & KTENTRY_FIRST) != 0, i == 0) << "record " << i;
        EXPECT_EQ((recs[i].dwFlags & KTENTRY_LAST) != 0, i + 1 == recs.size()) << "record " << i;
    }
}

TEST(MultiExamSearch, RandomTwoWordInputsEqualTheBruteForceFilterOverAllGroups) {
    CMexHost h;
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 0);
    std::mt19937 rng(18);
    int nonEmpty = 0, spanning = 0;
    for (int q = 0; q < 100; ++q) {
        // Every other input from the words all sources share (the vocabularies' first 14).
        std::string input = RandomInput(rng, h.vocab);
        if (q % 2 == 0) {
            input = h.vocab[rng() % 14] + " " + h.vocab[rng() % 14];
            if (rng() % 2)
                input += " ";
        }
        SCOPED_TRACE("input '" + input + "'");
        h.s->cardFirst = q % 4 == 3;
        h.Start(input);
        const auto want = h.Expect(input);
        const auto recs = h.Forward();
        ASSERT_EQ(Keys(recs), want);
        ExpectEnds(recs);
        if (q % 5 == 0) {
            ASSERT_EQ(Keys(h.Backward()), want);
        }
        EXPECT_EQ(h.s->GetAndSearchSum(), want.size());
        std::set<int> groups;
        for (const tagEntryInfo& r : recs)
            groups.insert(r.wDictID >= kUser1 ? 2 : r.wDictID == kCardDict ? 1 : 0);
        spanning += groups.size() == 3;
        nonEmpty += want.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 30);
    EXPECT_GT(spanning, 10);
}

TEST(MultiExamSearch, GroupsFollowEachOtherInListOrder) {
    // "GO" is in every source: built-in A and B, the card, then the user dictionaries.
    const std::vector<std::vector<std::string>> sys = {{"GO"}, {"GO", "HOME"}, {"HOME"}, {"GO"}},
                                                card = {{"GO", "ON"}, {"ON"}},
                                                u1 = {{"GO"}, {"OFF"}}, u2 = {{"OFF"}, {"GO"}};
    CMexHost h(kt::exindex::kKindExampleMulti, {sys, card, u1, u2});
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 0);
    h.Start("GO ");
    auto recs = h.Forward();
    std::vector<WORD> dicts;
    for (const tagEntryInfo& r : recs)
        dicts.push_back(r.wDictID);
    // Examples alternate between A and B: A has the first "GO", B the other two.
    EXPECT_EQ(dicts, (std::vector<WORD>{kSysA, kSysB, kSysB, kCardDict, kUser1, kUser2}));
    EXPECT_EQ(h.s->GetAndSearchSum(), 6u);
    EXPECT_EQ(h.s->GroupKept(0), 3);
    EXPECT_EQ(h.s->GroupKept(1), 1);
    EXPECT_EQ(h.s->GroupKept(2), 2);
    // From the last built-in record: the card's first; from it back: the built-in last.
    tagEntryInfo next;
    ASSERT_EQ(h.s->GetNextRecord(&next, &recs[2], 1), 1u);
    EXPECT_EQ(KeyOf(next), KeyOf(recs[3]));
    tagEntryInfo prev;
    ASSERT_EQ(h.s->GetPrevRecord(&prev, &recs[3], 1), 1u);
    EXPECT_EQ(KeyOf(prev), KeyOf(recs[2]));
    EXPECT_EQ(h.s->GetPrevRecord(&prev, &recs[0], 1), 0u);
    EXPECT_EQ(h.s->GetNextRecord(&next, &recs[5], 1), 0u);
    // The list names B before A: B's examples first.
    h.SetList({kSysB, kCardDict, kSysA});
    h.Start("GO ");
    dicts.clear();
    for (const tagEntryInfo& r : h.Forward())
        dicts.push_back(r.wDictID);
    EXPECT_EQ(dicts, (std::vector<WORD>{kSysB, kSysB, kSysA, kCardDict, kUser1, kUser2}));

    // The card first: the first record is the card's, and nothing precedes it.
    h.SetList({kSysA, kSysB, kCardDict});
    h.s->cardFirst = 1;
    h.Start("GO ");
    recs = h.Forward();
    ASSERT_EQ(recs.size(), 6u);
    EXPECT_EQ(recs[0].wDictID, kCardDict);
    EXPECT_TRUE(recs[0].dwFlags & KTENTRY_FIRST);
    EXPECT_EQ(recs[1].wDictID, kSysA);
    EXPECT_EQ(h.s->GetPrevRecord(&prev, &recs[0], 1), 0u);
    EXPECT_EQ(Keys(h.Backward()), Keys(recs));
    EXPECT_EQ(h.s->CurrentGroup(), 1);

    // A word only in the user dictionaries starts the list with the user group.
    h.s->cardFirst = 0;
    h.Start("OFF ");
    recs = h.Forward();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].wDictID, kUser1);
    EXPECT_EQ(recs[0].dwFlags & (KTENTRY_FIRST | KTENTRY_LAST), KTENTRY_FIRST);
    EXPECT_EQ(recs[1].wDictID, kUser2);
    EXPECT_EQ(recs[1].dwFlags & (KTENTRY_FIRST | KTENTRY_LAST), KTENTRY_LAST);

    // One result: both marks.
    h.Start("HOME ");
    recs = h.Forward();
    ASSERT_EQ(recs.size(), 2u);
    h.Start("HOME GO ");
    recs = h.Forward();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].dwFlags & (KTENTRY_FIRST | KTENTRY_LAST | KTENTRY_RESULT),
              KTENTRY_FIRST | KTENTRY_LAST);

    // Nothing anywhere.
    h.Start("NOWHERE ");
    EXPECT_TRUE(h.Forward().empty());
    EXPECT_EQ(h.s->GetAndSearchSum(), 0u);
}

TEST(MultiExamSearch, TheCardFirstKeepsItsMatchedWordsForTheGroupsAfterIt) {
    // The matched-word list (the words and forms found, for the view's highlight) runs over
    // all groups, whichever comes first: the card's words stay when the built-in group and the
    // user dictionaries follow it.
    const std::vector<std::vector<std::string>> sys = {{"TOOK", "IT"}, {"HOME"}},
                                                card = {{"TAKEN", "ON"}, {"ON"}}, u1 = {{"TAKES"}},
                                                u2 = {{"OFF"}};
    CMexHost h(kt::exindex::kKindExampleMulti, {sys, card, u1, u2});
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 0);
    auto matched = [&] {
        std::multiset<std::string> out;
        for (const auto& w : h.s->MatchedWords())
            out.insert(std::string(w.begin(), w.end()));
        return out;
    };
    h.Start("TAKE ");
    const auto builtInFirst = matched();
    ASSERT_EQ(h.s->GroupKept(1), 1);
    h.s->cardFirst = 1;
    h.Start("TAKE ");
    EXPECT_EQ(h.s->GroupKept(1), 1);
    EXPECT_EQ(matched(), builtInFirst);
}

TEST(MultiExamSearch, EmptyAndMissingGroups) {
    CMexHost h;
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 0);
    const std::string input = "GO OF";
    // No card: the card group is empty, the others are searched.
    h.s->card = 0;
    h.Start(input);
    ASSERT_FALSE(h.Expect(input).empty());
    EXPECT_EQ(Keys(h.Forward()), h.Expect(input));
    EXPECT_EQ(h.s->GroupFound(1), 0);
    // A user dictionary without an example index, and one not on the unit, are left out.
    h.s->card = 1;
    h.s->users = {kUserNoIndex, kUser2, 0x3999, kUser1};
    h.Start(input);
    EXPECT_EQ(h.s->UserDicts(), (std::vector<WORD>{kUser2, kUser1}));
    EXPECT_EQ(Keys(h.Forward()), h.Expect(input));
    EXPECT_EQ(Keys(h.Backward()), h.Expect(input));
    // No user dictionaries.
    h.s->users = {};
    h.Start(input);
    EXPECT_EQ(Keys(h.Forward()), h.Expect(input));
    // No dictionary of the list in the built-in file: the card and user groups still come.
    h.s->users = {kUser1, kUser2};
    h.SetList({kCardDict});
    h.Start(input);
    const auto recs = h.Forward();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].wDictID, kCardDict);
    EXPECT_EQ(h.s->GroupFound(0), 0);
}

TEST(MultiExamSearch, AnIndexOfKind14SearchesNoUserDictionary) {
    CMexHost h(14);
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 0);
    const std::string input = "GO OF";
    h.Start(input, 14);
    std::vector<TKey> want = h.Matches(h.sys, input, {kSysA, kSysB});
    const auto cardKeys = h.Matches(h.card, input, {kCardDict});
    want.insert(want.end(), cardKeys.begin(), cardKeys.end());
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Keys(h.Forward()), want);
    EXPECT_EQ(h.s->GroupFound(2), 0);
}

TEST(MultiExamSearch, OrderedBudgetsShareOneThousandResultsBetweenTheGroups) {
    // 1,500 built-in and 300 card examples hold TAKE before OFF, the user ones after it.
    std::vector<std::vector<std::string>> sys(1500, {"TAKE", "X", "OFF"}),
        card(300, {"TAKE", "OFF"}), u1(50, {"OFF", "TAKE"}), u2(40, {"TAKE", "OFF"});
    sys[7] = {"OFF", "TAKE"}; // out of order: dropped
    CMexHost h(kt::exindex::kKindExampleMulti, {sys, card, u1, u2});
    ASSERT_TRUE(h.s);
    COrderSetting order(h.host.project, 1);
    h.Start("TAKE OFF ");
    // The built-in group verifies its 1,000 (the count passes the budget by the one it stops
    // at); the card has the budget 1; the user group the budget 1 per dictionary.
    EXPECT_EQ(h.s->GroupKept(0), 1001);
    EXPECT_EQ(h.s->GroupKept(1), 2);
    const auto recs = h.Forward();
    std::size_t builtIn = 0, cardN = 0;
    for (const tagEntryInfo& r : recs) {
        builtIn += r.wDictID == kSysA || r.wDictID == kSysB;
        cardN += r.wDictID == kCardDict;
    }
    // The walk verifies the rest as it goes.
    EXPECT_EQ(builtIn, 1499u);
    EXPECT_EQ(cardN, 300u);
    for (const tagEntryInfo& r : recs)
        EXPECT_NE(r.wDictID, kUser1); // out of order in user 1

    // The card first: the card keeps all of its 300, the built-in group has 700 left.
    h.s->cardFirst = 1;
    h.Start("TAKE OFF ");
    EXPECT_EQ(h.s->GroupKept(1), 300);
    EXPECT_EQ(h.s->GroupKept(0), 701);
}

TEST(MultiExamSearch, TheEngineHandsItOutForTheMultiDictionaryExampleSearch) {
    CKTProject* p = CKTProject::GetDefaultObject();
    CKTSearch* s = KTDefaultMultiExamSearch(p);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<CKTMultiExamSearch*>(s), nullptr);
    EXPECT_EQ(s, CKTMultiExamSearch::GetDefaultObject(p));
    EXPECT_NE(s, KTDefaultAndSearch(p));
}

TEST(MultiExamSearchCommandLine, TheMultiIndexFileCarriesTheExampleIndexOfItsDictionaries) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vardelin-mexam-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    const std::string a = write("a.latin", "TAKE\t0\nGO\t1\n"), b = write("b.latin", "OFF\t0\n"),
                      c = write("c.latin", "HOME\t0\n");
    const std::string exA = write("a.ex", "0\t1\tTake it off.\n1\t2\tGo home.\n");
    const std::string exC = write("c.ex", "0\t3\tHe took it off.\n0\t1\tGone home.\n");
    const std::string infl = write("infl.txt", "took\ttake\ngone\tgo\n");
    const std::string out = (dir / "MultiIdx.bin").string();
    const std::vector<std::string> lists = {
        "--multi-index", out,           "--multi-latin", "0x0101=" + a,
        "--multi-latin", "0x0102=" + b, "--multi-latin", "0x0103=" + c};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = lists;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    testsupport::TRun run = testsupport::RunProgram(
        VARDELIN_DICTBUILD, with({"--multi-examples", "0x0103=" + exC, "--multi-examples",
                                  "0x0101=" + exA, "--inflections", infl}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("example index of 4 examples"), std::string::npos) << run.out;
    std::ifstream in(out, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        CDataFileHost host;
        host.Add("MultiIdx.bin", file, kSystemFile, 0);
        host.Open();
        // The header lists the dictionaries with examples, in the file's order.
        tagNormalSearchInfo r = AndRequest(0xFFF2, "");
        tagAndIndexHeader x;
        ASSERT_EQ(CKTSearchComm::GetDefaultObject(host.project)->AndCreateDataMap(&r, &x), 1);
        EXPECT_EQ(x.bListedDicts, 2);
        EXPECT_EQ(x.wDictIDs[0], 0x0101);
        EXPECT_EQ(x.wDictIDs[1], 0x0103);
        EXPECT_EQ(x.dwDictExamples[0], 2u);
        EXPECT_EQ(x.dwDictExamples[1], 2u);
        // "TAKE OFF" reaches "took it off" through the file's inflection index.
        CTestSearch s(host.project);
        s.card = 0;
        s.users = {};
        WORD list[KT_SEARCH_DICTLIST_IDS + 1];
        std::fill(std::begin(list), std::end(list), 0xFFFF);
        list[0] = 0x0103;
        list[1] = 0x0101;
        list[KT_SEARCH_DICTLIST_IDS] = 2;
        r = AndRequest(0xFFF2, "TAKE OFF ");
        r.bMultiMode = 2;
        r.SetDictList(list);
        s.InitSearch(&r);
        s.StartSearch();
        const auto recs = PageAll(s);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(KeyOf(recs[0]), TKey(0x0103, 0, 3));
        EXPECT_EQ(KeyOf(recs[1]), TKey(0x0101, 0, 1));
    }
    // Errors: a dictionary the file does not list, a bad value, a bad line, no --multi-index.
    run = testsupport::RunProgram(VARDELIN_DICTBUILD, with({"--multi-examples", "0x0999=" + exA}));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--multi-examples"), std::string::npos) << run.err;
    run = testsupport::RunProgram(VARDELIN_DICTBUILD, with({"--multi-examples", exA}));
    EXPECT_EQ(run.status, 2);
    run = testsupport::RunProgram(
        VARDELIN_DICTBUILD,
        with({"--multi-examples", "0x0101=" + write("bad.ex", "0\t1\tfine\nx\t1\tbroken\n")}));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    run = testsupport::RunProgram(VARDELIN_DICTBUILD, with({"--multi-examples", "0x0101=" + exA,
                                                            "--multi-example-kind", "11"}));
    EXPECT_EQ(run.status, 2);
    run = testsupport::RunProgram(VARDELIN_DICTBUILD,
                                  {"--multi-examples", "0x0101=" + exA, "s.src", "s.dat"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--multi-index"), std::string::npos) << run.err;
    fs::remove_all(dir);
}

TEST(MultiExamSearchCommandLine, JapaneseExamplesSwitchBetweenTheKanaAndKanjiIndexes) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vardelin-mjex-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.latin") << "TAKE\t0\n";
    std::ofstream(dir / "a.ex", std::ios::binary)
        << "0\t1\tねこ 日本\n1\t0\t日本 いぬ\n2\t0\tネコ　日本語\n3\t0\tねこ\n";
    // The file's Latin example index stands beside the two Japanese ones.
    std::ofstream(dir / "b.ex") << "4\t2\tTake it\n5\t0\tTo go\n";
    const std::string out = (dir / "MultiIdx.bin").string();
    const testsupport::TRun run = testsupport::RunProgram(
        VARDELIN_DICTBUILD,
        {"--multi-index", out, "--multi-latin", "0x0101=" + (dir / "a.latin").string(),
         "--multi-examples", "0x0101=" + (dir / "b.ex").string(), "--multi-japanese-examples",
         "0x0101=" + (dir / "a.ex").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* kind : {"(kind 16)", "(kind 19)", "(kind 20)"})
        EXPECT_NE(run.out.find(kind), std::string::npos) << run.out;
    std::ifstream in(out, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CDataFileHost host;
    host.Add("MultiIdx.bin", file, kSystemFile, 0);
    host.Open();
    CTestSearch s(host.project);
    s.card = 0;
    s.users = {};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    std::fill(std::begin(list), std::end(list), 0xFFFF);
    list[0] = 0x0101;
    list[KT_SEARCH_DICTLIST_IDS] = 1;
    // UTF-16 input: the kana word (katakana typed) and a kanji prefix.
    auto search = [&](const std::u16string& text) {
        tagNormalSearchInfo r = AndRequest(0xFFF2, "");
        r.bSearchKind = 16;
        r.bInputLang = 4;
        r.bMultiMode = 2;
        r.SetDictList(list);
        for (std::size_t i = 0; i < text.size(); ++i) {
            r.bInput[2 * i] = BYTE(text[i] & 0xFF);
            r.bInput[2 * i + 1] = BYTE(text[i] >> 8);
        }
        s.InitSearch(&r);
        s.StartSearch();
        std::vector<DWORD> entries;
        for (const tagEntryInfo& e : PageAll(s))
            entries.push_back(e.dwEntryNo);
        return entries;
    };
    EXPECT_EQ(search(u"ネコ 日本"), (std::vector<DWORD>{0, 2}));
    EXPECT_EQ(search(u"日本 いぬ "), (std::vector<DWORD>{1}));
    EXPECT_EQ(search(u"ねこ 日本 "), (std::vector<DWORD>{0}));
    EXPECT_TRUE(search(u"いぬ ねこ").empty());
    // The Latin example search reads its own index of the same file.
    tagNormalSearchInfo r = AndRequest(0xFFF2, "GO");
    r.bSearchKind = 16;
    r.bMultiMode = 2;
    r.SetDictList(list);
    s.InitSearch(&r);
    s.StartSearch();
    const std::vector<tagEntryInfo> latin = PageAll(s);
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_EQ(latin[0].dwEntryNo, 5u);
    // A Japanese list of a dictionary the file does not list is a usage error.
    EXPECT_EQ(testsupport::RunProgram(VARDELIN_DICTBUILD, {"--multi-index", out, "--multi-latin",
                                                           "0x0101=" + (dir / "a.latin").string(),
                                                           "--multi-japanese-examples",
                                                           "0x0102=" + (dir / "a.ex").string()})
                  .status,
              2);
    fs::remove_all(dir);
}

} // namespace
