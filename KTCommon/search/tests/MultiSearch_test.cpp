// The multi-dictionary headword search over built sources on an in-memory
// unit: the system's multi-index file (two dictionaries), the card's
// multi-index file and two user dictionaries. Results paged forward and back
// against a brute-force merge of the sources' fitting words (sorted by the
// index collation, then by slot order); one headword in all four sources; the
// card first when preferred; a restore from the jump history; the word
// numbering (run base, run count, run order) of a built multi-dictionary index.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTMultiSearch.h"
#include "MultiSearchSupport.h"
#include "KTCommon/UserDictFormat.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

namespace {

using namespace hwsearch;
using namespace mssearch;
using namespace kt::hwindex;
using tools::dictbuild::BuildHeadwordIndex;
using tools::dictbuild::BuildIndexContainer;
using tools::dictbuild::LatinIndexKey;

constexpr WORD kSysA = 0x0101, kSysB = 0x0102, kCardDict = 0x0201;
constexpr WORD kUser1 = 0x3000, kUser2 = 0x3001;
constexpr WORD kUserAttr = kDataFileAttr | 0x10, kCardAttr = 0x200;

/// One source's words: (word, dictionary, entry).
struct TSourceWord {
    std::string word;
    WORD dict;
    DWORD entry;
};

/// A built source and its words by search number.
struct TSource {
    TBuiltIndex built;
    std::vector<THeadword> input;
    std::vector<WORD> dictOf; // by search number
    std::vector<DWORD> entryOf;
};

THeadwordIndexShape Shape(std::vector<WORD> multi, WORD kind) {
    THeadwordIndexShape s = SearchShape(false);
    s.wKind = kind;
    s.multiDicts = std::move(multi);
    if (!s.multiDicts.empty()) { // mark tables stay with single indexes
        s.bFrontMarks = s.bBackMarks = s.bLengthBits = 0;
    }
    return s;
}

bool Build(const std::vector<TSourceWord>& words, const THeadwordIndexShape& shape, TSource& out) {
    out.input.clear();
    for (const TSourceWord& w : words) {
        THeadword h{w.word, w.entry, 0, 0, false};
        h.wDictID = w.dict;
        out.input.push_back(h);
    }
    std::string error;
    if (!BuildHeadwordIndex(shape, out.input, out.built, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    for (std::uint32_t i : out.built.order) {
        out.dictOf.push_back(out.input[i].wDictID);
        out.entryOf.push_back(out.input[i].dwEntry);
    }
    return true;
}

std::vector<TSourceWord> Words(std::size_t n, std::uint32_t seed, std::vector<WORD> dicts,
                               DWORD entryBase) {
    std::vector<TSourceWord> out;
    std::mt19937 rng(seed);
    const std::vector<std::string> base = LatinHeadwords(n, seed);
    for (std::size_t i = 0; i < base.size(); ++i) {
        out.push_back({base[i], dicts[rng() % dicts.size()], entryBase + DWORD(i)});
        // Every tenth word also in the other dictionary of a multi-dictionary source: a run.
        if (dicts.size() > 1 && i % 10 == 0)
            out.push_back({base[i], out.back().dict == dicts[0] ? dicts[1] : dicts[0],
                           entryBase + 5000 + DWORD(i)});
    }
    // Shared with the other sources.
    out.push_back({"COMMON", dicts[0], entryBase + 9000});
    out.push_back({"ABACUS", dicts.back(), entryBase + 9001});
    return out;
}

using TKey = std::tuple<WORD, DWORD, DWORD>; // dictionary, entry, search number

TKey KeyOf(const tagEntryInfo& r) {
    return {r.wDictID, r.dwEntryNo, r.dwSearchNo};
}

struct CMultiFixture {
    CDataFileHost host{64};
    TSource sys, card, user1, user2;
    WORD dictList[KT_SEARCH_DICTLIST_IDS + 1];

    /// cardDict: the card index's dictionary (an ill-made card names a system dictionary).
    explicit CMultiFixture(WORD cardDict = kCardDict) {
        std::fill(std::begin(dictList), std::end(dictList), WORD(0xFFFF));
        dictList[0] = kSysA;
        dictList[1] = kSysB;
        dictList[2] = cardDict == kCardDict ? kCardDict : 0xFFFF;
        if (!Build(Words(700, 21, {kSysA, kSysB}, 0), Shape({kSysA, kSysB}, 11), sys) ||
            !Build(Words(300, 22, {cardDict}, 20000), Shape({cardDict}, 11), card) ||
            !Build(Words(200, 23, {kUser1}, 40000), Shape({}, 0), user1) ||
            !Build(Words(150, 24, {kUser2}, 60000), Shape({}, 0), user2))
            return;
        host.Add("SYS.IDX", BuildIndexContainer({{11, sys.built.bytes}}, 3, 2), 4099, 0);
        host.Add("CARD.IDX", BuildIndexContainer({{11, card.built.bytes}}, 3, 1), 4104, kCardAttr);
        // User files are opened by their UTF-16 names.
        for (const auto& [name, src, id] :
             {std::tuple{"U1.USR", &user1, kUser1}, std::tuple{"U2.USR", &user2, kUser2}}) {
            const Bytes bytes =
                DataFileWithContainer(BuildIndexContainer({{0, src->built.bytes}}, 3));
            host.AddUser(name, bytes, id, kUserAttr);
        }
        host.Open();
    }

    tagNormalSearchInfo Req(const std::string& input) {
        tagNormalSearchInfo r = Request(0xFFF3, 1, input);
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = 1;
        r.SetDictList(dictList);
        return r;
    }

    /// The brute-force merge: every fitting word of the sources in slot order, sorted by the
    /// index collation (letters, then the word), then by slot, then by place in its source.
    std::vector<TKey> Expect(const std::string& input, bool card1, bool cardFirst,
                             std::vector<const TSource*> users) {
        std::vector<const TSource*> order;
        if (card1 && cardFirst)
            order.push_back(&card);
        order.push_back(&sys);
        if (card1 && !cardFirst)
            order.push_back(&card);
        for (const TSource* u : users)
            order.push_back(u);
        std::vector<TMergeItem> items;
        for (int rank = 0; rank < int(order.size()); ++rank) {
            const TSource& s = *order[static_cast<std::size_t>(rank)];
            for (DWORD n = 0; n < s.built.words.size(); ++n)
                if (Fits(input, s.built.words[n], kLatin))
                    items.push_back({s.built.words[n], rank, n, s.dictOf[n], s.entryOf[n], n});
        }
        // Dictionary and entry name a record here; its search number is its place.
        std::vector<TKey> out;
        for (const auto& key : MergeLatin(items)) {
            const auto it = std::find_if(items.begin(), items.end(), [&](const TMergeItem& i) {
                return i.dict == key.first && i.entry == key.second;
            });
            out.push_back({key.first, key.second, it->number});
        }
        return out;
    }
};

std::vector<TKey> Keys(const std::vector<tagEntryInfo>& recs) {
    std::vector<TKey> out;
    for (const tagEntryInfo& r : recs)
        out.push_back(KeyOf(r));
    return out;
}

TEST(MultiSearch, ResultsEqualTheBruteForceMergePagedBothWays) {
    CMultiFixture f;
    CTestMultiSearch search(f.host.project);
    search.users = {kUser1, kUser2};
    for (const char* input : {"AB", "A", "COMMON", "*ING", "A?C", "Q", "ZZZZZ", "*"}) {
        SCOPED_TRACE(input);
        tagNormalSearchInfo r = f.Req(input);
        search.InitSearch(&r);
        search.StartSearch();
        const std::vector<TKey> expect = f.Expect(input, true, false, {&f.user1, &f.user2});
        // Forward, back from the last record, and from the end backwards (the empty record).
        ExpectListBothWays(search, expect, KeyOf, {1, 5, 124});
    }
}

TEST(MultiSearch, OneHeadwordInFourSourcesListsFourTimesInSlotOrder) {
    CMultiFixture f;
    CTestMultiSearch search(f.host.project);
    search.users = {kUser1, kUser2};
    for (int cardFirst : {0, 1}) {
        search.cardFirst = cardFirst;
        tagNormalSearchInfo r = f.Req("COMMON");
        search.InitSearch(&r);
        search.StartSearch();
        const std::vector<tagEntryInfo> got = Forward(search, 1);
        std::vector<WORD> dicts;
        for (const tagEntryInfo& e : got)
            if (e.dwEntryNo % 20000 == 9000)
                dicts.push_back(e.wDictID);
        const std::vector<WORD> want = cardFirst
                                           ? std::vector<WORD>{kCardDict, kSysA, kUser1, kUser2}
                                           : std::vector<WORD>{kSysA, kCardDict, kUser1, kUser2};
        EXPECT_EQ(dicts, want) << "card first " << cardFirst;
        EXPECT_EQ(Keys(got), f.Expect("COMMON", true, cardFirst, {&f.user1, &f.user2}));
    }
}

TEST(MultiSearch, ChangingDirectionInsideTheListRetracesIt) {
    CMultiFixture f;
    CTestMultiSearch search(f.host.project);
    search.users = {kUser2, kUser1}; // list order decides between user dictionaries
    tagNormalSearchInfo r = f.Req("A");
    search.InitSearch(&r);
    search.StartSearch();
    const std::vector<TKey> expect = f.Expect("A", true, false, {&f.user2, &f.user1});
    ASSERT_GT(expect.size(), 200u);
    // Forward 150 records one at a time, back 100, forward again to the end.
    std::vector<tagEntryInfo> seen;
    tagEntryInfo from;
    KTEntryInfoSetNull(&from);
    tagEntryInfo rec;
    for (int i = 0; i < 150 && search.GetNextRecord(&rec, &from, 1) == 1; ++i)
        seen.push_back(from = rec);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(search.GetPrevRecord(&rec, &from, 1), 1u);
        from = rec;
        ASSERT_EQ(KeyOf(rec), expect[static_cast<std::size_t>(148 - i)]) << i;
    }
    std::vector<TKey> rest;
    while (search.GetNextRecord(&rec, &from, 1) == 1)
        rest.push_back(KeyOf(from = rec));
    EXPECT_EQ(rest, std::vector<TKey>(expect.begin() + 50, expect.end()));
}

/// The records of the "AB" list at which a restore from the jump history, put back and turned
/// back, goes on as the list does: the first, one inside, the last, and every card record.
void ExpectRestoresRecreateTheList(WORD cardDict) {
    CMultiFixture f(cardDict);
    CTestMultiSearch search(f.host.project);
    search.users = {kUser1, kUser2};
    tagNormalSearchInfo r = f.Req("AB");
    search.InitSearch(&r);
    search.StartSearch();
    const std::vector<tagEntryInfo> all = Forward(search, 7);
    ASSERT_EQ(Keys(all), f.Expect("AB", true, false, {&f.user1, &f.user2}));
    ASSERT_GT(all.size(), 60u);
    std::vector<std::size_t> places = {0, 37, all.size() - 1};
    for (std::size_t at = 1; at < all.size(); ++at)
        if (all[at].dwEntryNo >= 20000 && all[at].dwEntryNo < 40000) // the card's
            places.push_back(at);
    ASSERT_GT(places.size(), 20u);
    int wrongAfter = 0, wrongBefore = 0, wrongTurn = 0;
    for (std::size_t at : places) {
        // The list's top line is saved with the step, the user scrolls elsewhere, then goes back.
        CKTHistory history(f.host.project);
        CKTSearch* back = JumpBackTo(history, search, all[at]);
        ASSERT_NE(back, nullptr);
        wrongAfter += Keys(After(*back, all[at])) != Keys({all.begin() + long(at) + 1, all.end()});
        // And backwards from the restored record.
        tagEntryInfo top = all[at];
        back->msSetRectPosForFontLay8(&top);
        std::vector<tagEntryInfo> before = Backward(*back, top);
        std::reverse(before.begin(), before.end());
        wrongBefore += Keys(before) != Keys({all.begin(), all.begin() + long(at)});
        // Forward to the record one at a time, then one back.
        if (at == 0)
            continue;
        search.InitSearch(&r);
        search.StartSearch();
        tagEntryInfo from, rec;
        KTEntryInfoSetNull(&from);
        for (std::size_t i = 0; i <= at && search.GetNextRecord(&rec, &from, 1) == 1; ++i)
            from = rec;
        wrongTurn += search.GetPrevRecord(&rec, &from, 1) != 1 || KeyOf(rec) != KeyOf(all[at - 1]);
    }
    EXPECT_EQ(wrongAfter, 0) << "of " << places.size();
    EXPECT_EQ(wrongBefore, 0) << "of " << places.size();
    EXPECT_EQ(wrongTurn, 0) << "of " << places.size();
    // A new search object of the history, started on the same request, restores too.
    CTestMultiSearch other(f.host.project);
    other.users = search.users;
    other.InitSearch(&r);
    other.StartSearch();
    other.msSetRectPosForFontLay8(const_cast<tagEntryInfo*>(&all[40]));
    tagEntryInfo from = all[40], rec;
    ASSERT_EQ(other.GetNextRecord(&rec, &from, 1), 1u);
    EXPECT_EQ(KeyOf(rec), KeyOf(all[41]));
}

TEST(MultiSearch, ARestoreFromTheJumpHistoryRecreatesTheList) {
    ExpectRestoresRecreateTheList(kCardDict);
}

TEST(MultiSearch, ADictionaryNamedByBothFilesIsPutBackAtTheRecordOfTheRightFile) {
    // The card's index names a dictionary of the system's index: its records in the list are
    // the card's, and a restore or a turn at one finds it in the card's file, not the system's.
    ExpectRestoresRecreateTheList(kSysA);
}

TEST(MultiSearch, MissingSourcesAndTheUserDictionaryCap) {
    CMultiFixture f;
    CTestMultiSearch search(f.host.project);
    // No card, a user dictionary that does not exist: the others still merge.
    search.card = 0;
    search.users = {0x3055, kUser2};
    tagNormalSearchInfo r = f.Req("AB");
    search.InitSearch(&r);
    search.StartSearch();
    EXPECT_EQ(Keys(Forward(search, 3)), f.Expect("AB", false, false, {&f.user2}));
    EXPECT_EQ(search.GetUserDictCount(), 1);
    // More user dictionaries than the merge has room for: the list is cut at 101.
    search.users.assign(250, kUser1);
    search.InitSearch(&r);
    search.StartSearch();
    EXPECT_EQ(search.GetUserDictCount(), CKTMultiSearch::kMaxUserDicts);
    // Nothing fits: every fetch gives 0.
    tagNormalSearchInfo q = f.Req("QQQQQQQ");
    search.users = {kUser1};
    search.InitSearch(&q);
    search.StartSearch();
    tagEntryInfo none, rec;
    KTEntryInfoSetNull(&none);
    EXPECT_EQ(search.GetNextRecord(&rec, &none, 1), 0u);
    EXPECT_EQ(search.GetPrevRecord(&rec, &none, 1), 0u);
}

TEST(MultiSearch, AUserDictionarysRepeatsAreTheMergesToDecideAsTheSystemFilesAre) {
    // A user dictionary with two pairs of headwords that lead to one entry line each: "AAAAB"
    // and "AAAAC" next to each other in the merged list, "AAAAA" and "AZZZZ" more than 247
    // records apart. The merge's position table decides for every source, as for the
    // system's file: the near one is a repeat, the far one is listed again.
    std::vector<TSourceWord> sysWords;
    DWORD entry = 0;
    for (const std::string& w : LatinHeadwords(2000, 41))
        sysWords.push_back({w, kSysA, entry++});
    const std::vector<TSourceWord> userWords = {{"AAAAA", kUser1, 5},
                                                {"AAAAB", kUser1, 6},
                                                {"AAAAC", kUser1, 6},
                                                {"AMMMM", kUser1, 7},
                                                {"AZZZZ", kUser1, 5}};
    TSource sys, user;
    ASSERT_TRUE(Build(sysWords, Shape({kSysA}, 11), sys));
    ASSERT_TRUE(Build(userWords, Shape({}, 0), user));
    CDataFileHost host{64};
    host.Add("SYS.IDX", BuildIndexContainer({{11, sys.built.bytes}}, 3, 1), 4099, 0);
    host.AddUser("U1.USR", DataFileWithContainer(BuildIndexContainer({{0, user.built.bytes}}, 3)),
                 kUser1, kUserAttr);
    host.Open();
    CTestMultiSearch search(host.project);
    search.card = 0;
    search.users = {kUser1};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    tagNormalSearchInfo r = Request(0xFFF3, 1, "A");
    search.InitSearch(&AsMultiRequest(r, list, {kSysA}));
    search.StartSearch();
    std::vector<TMergeItem> items;
    for (const auto& [src, rank] : {std::pair{&sys, 0}, std::pair{&user, 1}})
        for (DWORD n = 0; n < src->built.words.size(); ++n)
            if (Fits("A", src->built.words[n], kLatin))
                items.push_back({src->built.words[n], rank, n, src->dictOf[n], src->entryOf[n], n});
    std::size_t repeats = 0;
    const std::vector<std::pair<WORD, DWORD>> expect = MergeLatin(items, &repeats);
    EXPECT_EQ(repeats, 1u); // AAAAC
    const auto at = [&](DWORD e) {
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < expect.size(); ++i)
            if (expect[i] == std::pair{kUser1, e})
                places.push_back(i);
        return places;
    };
    ASSERT_EQ(at(5).size(), 2u);
    ASSERT_GT(at(5)[1] - at(5)[0], 247u);
    ASSERT_EQ(at(6).size(), 1u);
    std::vector<std::pair<WORD, DWORD>> got;
    for (const tagEntryInfo& e : Forward(search, 1))
        got.push_back({e.wDictID, e.dwEntryNo});
    EXPECT_EQ(got, expect);
}

/// Requests over the system multi-index file's two dictionaries (the list they point at).
struct TSysRequest {
    WORD list[KT_SEARCH_DICTLIST_IDS + 1];
    TSysRequest() {
        std::fill(std::begin(list), std::end(list), WORD(0xFFFF));
        list[0] = kSysA;
        list[1] = kSysB;
    }
    tagNormalSearchInfo Make(BYTE lang, const std::string& input) {
        tagNormalSearchInfo r = Request(0xFFF3, lang, input);
        r.wMultiIndexSel = 0xFFF3;
        r.bMultiMode = 1;
        r.SetDictList(list);
        return r;
    }
};

TEST(MultiSearch, AKanaRunOfTwoSpellingsStaysTogetherAmongOtherSources) {
    // A kana multi-dictionary index whose run-base table makes one run of the hiragana and the
    // katakana spelling of one reading (the builder's runs are equal words): every member of
    // the run is merged by the run's word, so a user dictionary's hiragana word goes before or
    // after the whole run, never between its members.
    const std::string hira = "\x82\xa9\x82\xab", kata = "\x83\x4a\x83\x4c"; // ka ki
    THeadwordIndexShape shape = SearchShape(true);
    shape.wKind = 12;
    shape.multiDicts = {kSysA, kSysB};
    shape.bFrontMarks = shape.bBackMarks = shape.bLengthBits = 0;
    TSource sys, user;
    ASSERT_TRUE(
        Build({{"\x82\xa0", kSysA, 1}, {hira, kSysA, 2}, {kata, kSysB, 3}, {"\x82\xad", kSysB, 4}},
              shape, sys));
    THeadwordIndexShape userShape = SearchShape(true);
    ASSERT_TRUE(Build({{hira, kUser1, 7}, {"\x82\xb1", kUser1, 8}}, userShape, user));
    const std::vector<std::string>& words = sys.built.words;
    const DWORD first =
        static_cast<DWORD>(std::find(words.begin(), words.end(), hira) - words.begin());
    ASSERT_LT(first + 1, words.size());
    ASSERT_EQ(words[first + 1], kata);
    // The run base of the katakana word becomes the hiragana word's number.
    int width = 0;
    PlainRunBaseTable(sys.built.bytes, 2, &width);
    ASSERT_GT(width, 0);
    SetPlainRunBase(sys.built.bytes, 2, first + 1, first);
    CDataFileHost host{64};
    host.Add("SYS.IDX", BuildIndexContainer({{12, sys.built.bytes}}, 3, 2), 4099, 0);
    host.AddUser("U1.USR", DataFileWithContainer(BuildIndexContainer({{1, user.built.bytes}}, 3)),
                 kUser1, kUserAttr);
    host.Open();
    CTestMultiSearch search(host.project);
    search.card = 0;
    search.users = {kUser1};
    TSysRequest sysRequest;
    tagNormalSearchInfo r = sysRequest.Make(4, "\x82\xa9"); // ka
    search.InitSearch(&r);
    search.StartSearch();
    std::vector<std::pair<WORD, DWORD>> got;
    for (const tagEntryInfo& e : Forward(search, 1))
        got.push_back({e.wDictID, e.dwEntryNo});
    ASSERT_EQ(got.size(), 3u);
    const auto at = [&](std::pair<WORD, DWORD> key) {
        return std::find(got.begin(), got.end(), key) - got.begin();
    };
    EXPECT_EQ(std::abs(at({kSysA, 2}) - at({kSysB, 3})), 1);
    EXPECT_LT(at({kUser1, 7}), 3);
    // Back from the end the same list.
    tagEntryInfo none;
    KTEntryInfoSetNull(&none);
    std::vector<std::pair<WORD, DWORD>> back;
    for (const tagEntryInfo& e : Backward(search, none))
        back.insert(back.begin(), {e.wDictID, e.dwEntryNo});
    EXPECT_EQ(back, got);
}

// ---- Through vardelin-dictbuild's command line ----

namespace fs = std::filesystem;

struct CTempDir {
    fs::path path;
    CTempDir() {
        char pattern[] = "/tmp/vardelin-multi-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~CTempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return (path / name).string();
    }
    Bytes Read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

std::string ListText(const std::vector<TSourceWord>& words, WORD dict) {
    std::string text;
    for (const TSourceWord& w : words)
        if (w.dict == dict)
            text += w.word + "\t" + std::to_string(w.entry) + "\n";
    return text;
}

TEST(MultiSearchCommandLine, BuiltFilesMergeLikeTheBruteForceMerge) {
    CTempDir dir;
    const std::vector<TSourceWord> sysWords = Words(400, 31, {kSysA, kSysB}, 0);
    const std::vector<TSourceWord> userWords = Words(120, 32, {kUser1}, 0);
    const std::string listA = dir.Write("a.latin", ListText(sysWords, kSysA));
    const std::string listB = dir.Write("b.latin", ListText(sysWords, kSysB));
    const std::string kana = dir.Write("k.kana", "\xe3\x81\x82\xe3\x81\x84\t0\n"); // a-i
    testsupport::TRun run = testsupport::RunProgram(
        VARDELIN_DICTBUILD,
        {"--multi-index", (dir.path / "MultiIdx.bin").string(), "--multi-latin", "0x0101=" + listA,
         "--multi-latin", "258=" + listB, "--multi-kana", "0x0103=" + kana});
    ASSERT_EQ(run.status, 0) << run.err;
    // A user dictionary: its entries and headword list, built and wrapped.
    std::string source;
    for (std::size_t i = 0; i < 9100; ++i)
        source += "entry\n1|word\n";
    const std::string userList = dir.Write("u.latin", ListText(userWords, kUser1));
    run = testsupport::RunProgram(VARDELIN_DICTBUILD,
                                  {"--headwords", userList, "--user-dict", "MINE-0001",
                                   "--user-kind", "7", "--user-format", "2",
                                   dir.Write("u.src", source), (dir.path / "u.usr").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes usr = dir.Read("u.usr");
    // The user-dictionary header and trailer as the list check reads them.
    ASSERT_GE(usr.size(), 16u + 64u);
    const std::size_t blocks = usr[1] | usr[2] << 8, trailer = (blocks + 1) * 16;
    ASSERT_EQ(usr.size(), trailer + ktud::kFileTrailerBytes);
    EXPECT_EQ(usr[3] & 1, 1);
    EXPECT_EQ(usr[8], 7);
    EXPECT_EQ(DWORD(usr[trailer + 32] | usr[trailer + 33] << 8 | usr[trailer + 34] << 16 |
                    DWORD(usr[trailer + 35]) << 24),
              usr.size());
    EXPECT_EQ(std::string(usr.begin() + long(trailer) + 36, usr.begin() + long(trailer) + 47),
              ktud::kFormatTags[1]);
    EXPECT_EQ(std::string(usr.begin() + long(trailer) + 48, usr.begin() + long(trailer) + 57),
              "MINE-0001");

    // Both files on the unit; the merge equals the brute-force merge of the lists.
    CDataFileHost host{64};
    host.Add("MultiIdx.bin", dir.Read("MultiIdx.bin"), 4099, 0);
    host.AddUser("u.usr", usr, kUser1, kUserAttr);
    host.Open();
    CTestMultiSearch search(host.project);
    search.card = 0;
    search.users = {kUser1};
    TSysRequest sysRequest;
    for (const char* input : {"AB", "C", "COMMON", "*S"}) {
        SCOPED_TRACE(input);
        tagNormalSearchInfo r = sysRequest.Make(1, input);
        search.InitSearch(&r);
        search.StartSearch();
        std::vector<TMergeItem> items;
        std::size_t place = 0;
        for (const auto* words : {&sysWords, &userWords})
            for (WORD d : {kSysA, kSysB, kUser1})
                for (const TSourceWord& w : *words)
                    if (w.dict == d && Fits(input, w.word, kLatin))
                        items.push_back({w.word, d == kUser1 ? 1 : 0, place++, d, w.entry, 0});
        const std::vector<std::pair<WORD, DWORD>> expect = MergeLatin(items);
        std::vector<std::pair<WORD, DWORD>> got;
        for (const tagEntryInfo& e : Forward(search, 9))
            got.push_back({e.wDictID, e.dwEntryNo});
        EXPECT_EQ(got, expect);
    }
}

TEST(MultiSearchCommandLine, BadOptionsAreUsageErrorsNamingTheOption) {
    CTempDir dir;
    const std::string list = dir.Write("a.latin", "ABC\t0\n");
    const std::string out = (dir.path / "m.bin").string();
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--multi-index", out, "--multi-latin", "nonumber=" + list}, "--multi-latin"},
        {{"--multi-index", out, "--multi-kana", "0x0101"}, "--multi-kana"},
        {{"--multi-index", out}, "--multi-index"},
        {{"--multi-latin", "1=" + list, "s.src", out}, "--multi-index"},
        {{"--user-dict", "SEVENTEEN-BYTES-X", "s.src", out}, "--user-dict"},
        {{"--user-format", "3", "s.src", out}, "--user-format"},
    };
    for (const auto& c : cases) {
        const testsupport::TRun run = testsupport::RunProgram(VARDELIN_DICTBUILD, c.args);
        EXPECT_EQ(run.status, 2) << c.named;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
    // A list that cannot be read is a file error.
    const testsupport::TRun missing = testsupport::RunProgram(
        VARDELIN_DICTBUILD, {"--multi-index", out, "--multi-latin", "1=/nonexistent/list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(out));
}

// ---- Word numbering ----

TEST(MultiWordNumbering, RunsOfABuiltIndexGiveBaseCountOrderAndDictionary) {
    CMultiFixture f;
    CIndexHost h(
        BuildIndexContainer({{11, f.sys.built.bytes}}, 3, 2),
        [&] {
            tagNormalSearchInfo r = f.Req("");
            return r;
        }(),
        true);
    ASSERT_EQ(h.opened, 1);
    ASSERT_GT(h.search.m_Index.RunValues[0].bCount, 0);
    ASSERT_GT(h.search.m_Index.RunValues[1].bCount, 0);
    ASSERT_EQ(h.Header().bMultiValues[kMvOrderFlag], 1);
    const std::vector<std::string>& words = f.sys.built.words;
    std::size_t runs3 = 0;
    for (DWORD s = 0; s < words.size();) {
        DWORD e = s;
        while (e < words.size() && words[e] == words[s])
            ++e;
        runs3 += e - s >= 2;
        for (DWORD q = s; q < e; ++q) {
            ASSERT_EQ(h.search.GetMulSearchBase(q), s) << q;
            WORD n = 0;
            ASSERT_EQ(h.search.GetMulSearchNum(q, 1, &n), 1);
            EXPECT_EQ(n, e - s) << q;
            EXPECT_EQ(h.search.GetDictIDBySearNo(q), f.sys.dictOf[q]) << q;
        }
        std::vector<WORD> order(e - s);
        ASSERT_EQ(h.search.GetMulSearchOrder(s, int(e - s), order.data()), int(e - s)) << s;
        for (DWORD q = s; q < e; ++q)
            EXPECT_EQ(order[q - s], f.sys.dictOf[q] == kSysA ? 0 : 1);
        s = e;
    }
    EXPECT_GT(runs3, 0u); // COMMON and ABACUS at least are shared
    // Many values at once across segments equal one at a time.
    std::vector<WORD> all(words.size());
    ASSERT_EQ(h.search.GetMulSearchNum(0, int(all.size()), all.data()), int(all.size()));
    WORD one = 0;
    h.search.GetMulSearchNum(123, 1, &one);
    EXPECT_EQ(all[123], one);
    // The run-count switch turns the counts off.
    h.Header().bMultiValues[kMvRunSwitch] = 1;
    EXPECT_EQ(h.search.GetMulSearchNum(0, 1, &one), 0);
    EXPECT_EQ(h.search.GetMulSearchOrder(0, 1, &one), 0);
    // Helpers of the dictionary list.
    const WORD list[] = {kSysA, 0xFFFF};
    EXPECT_EQ(CKTNormalSearch::IsNotNeedID(nullptr, kSysA), 1);
    EXPECT_EQ(CKTNormalSearch::IsNotNeedID(list, kSysA), 0);
    EXPECT_EQ(CKTNormalSearch::IsNotNeedID(list, kSysB), 1);
}

} // namespace
