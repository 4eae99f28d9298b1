// The headword search on the demo unit (scripts/demo-unit: GCIDE, FreeDict
// English-Japanese and Japanese-English, built from Debian's dictd files):
// the image is built (or reused), served by the unit emulator program and
// loaded by the engine from its configuration; then, for each dictionary, 200
// random prefixes of its real headwords are searched and their results, paged
// forward and back, must equal a brute-force prefix filter of the
// dictionary's headword list in index order, with the entry of each word.
//
// The index order and the entry of each search number come from rebuilding
// the index from the headword list the image was built from (the test first
// checks that the rebuilt index is the one inside the data file); the filter
// itself knows nothing of the index.
//
// Wildcard inputs ("???", "*NESS", "A?C", "*MID*", "?" in JE) must equal a
// filter over the same lists: the indexes carry length tables, marks and the
// reverse index.
//
// The multi-dictionary search on the same image: random prefixes of the Latin
// headwords, searched over the unit's multi-index file and its user
// dictionary, must give the brute-force merge of the three Latin headword
// lists (GCIDE, EJ and the user dictionary's), sorted by the index collation
// and then by source; kana prefixes give the kana headwords of JE, the
// file's kana index; kanji prefixes give JE's kanji headwords through the
// file's kanji-pick map (the user dictionary has none). The merged list of
// the program's multi-dictionary mode, paged forward to its end and back to
// its start, retraces itself record by record (an entry reached from several
// headwords is shown once, under the same headword both ways), and its last
// record is marked as such however many records a fetch asks for.
#include "DemoUnitFixture.h"
#include "HeadwordSearchSupport.h"

#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTMultiSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

namespace {

using namespace hwsearch;
using demounit::Slurp;
using tools::dictbuild::EHeadwordScript;

struct TDemoDict {
    const char* name;
    WORD dictID;
    const char* file; // the data file in the image
    const char* list; // the headword list in the work folder
    EHeadwordScript script;
    WORD kind;     // index kind in the container
    BYTE language; // input language of the requests
};

const TDemoDict kDicts[] = {
    {"GCIDE", 0x0101, "GCIDE.dat", "gcide.latin", EHeadwordScript::Latin, 0, 1},
    {"EJ", 0x0102, "EJ.dat", "ej.latin", EHeadwordScript::Latin, 0, 1},
    {"JE kana", 0x0103, "JE.dat", "je.kana", EHeadwordScript::Kana, 1, 4},
    {"JE kanji", 0x0103, "JE.dat", "je.kanji", EHeadwordScript::Kanji, 10, 5},
};

/// The bytes of index `kind` in the container of a data file; empty when there is none.
std::string IndexInFile(const std::string& file, WORD kind) {
    auto u16 = [&](std::size_t at) {
        return at + 2 <= file.size() ? static_cast<unsigned>(static_cast<BYTE>(file[at]) |
                                                             static_cast<BYTE>(file[at + 1]) << 8)
                                     : 0u;
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t container = u32(7 * 16 + 2); // item 6 of the directory
    unsigned slot = 0;
    for (int k = 0; k < kt::hwindex::kDirSlots; ++k) {
        const unsigned code = u16(container + kt::hwindex::kDirKinds + 2 * k);
        if (code == kt::hwindex::kEmptySlot)
            continue;
        if (code == kind) {
            const std::size_t at = container + u32(container + kt::hwindex::kDirOffsets + 4 * slot);
            return at < file.size() ? file.substr(at) : std::string();
        }
        ++slot;
    }
    return {};
}

/// The comparison characters of every word (Latin bytes, kana reading keys, kanji codes).
std::vector<std::vector<int>> AllChars(const TBuiltIndex& b, int script) {
    std::vector<std::vector<int>> out;
    out.reserve(b.words.size());
    for (const std::string& w : b.words)
        out.push_back(Chars(w, script));
    return out;
}

/// Search numbers of the words that begin with the prefix, in index order; a word whose entry
/// an earlier word of the list already led to is left out (a list shows an entry once).
std::vector<DWORD> PrefixFilter(const std::vector<std::vector<int>>& words,
                                const std::vector<DWORD>& entryOf, const std::vector<int>& prefix) {
    std::vector<DWORD> out;
    std::set<DWORD> entries;
    for (DWORD s = 0; s < words.size(); ++s)
        if (words[s].size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), words[s].begin()) &&
            entries.insert(entryOf[s]).second)
            out.push_back(s);
    return out;
}

/// Checks the records delivered forward (ascending search numbers) against the filter: every
/// expected record in order, and every other record a word that fits (`fits`) and repeats an
/// entry the list already showed. The search remembers the records it delivered last (at most
/// 247), so on long lists an entry reached from two distant headwords can come again.
void CheckForward(const std::vector<DWORD>& got, const std::vector<DWORD>& expected,
                  const std::vector<DWORD>& entryOf, const std::function<bool(DWORD)>& fits) {
    std::set<DWORD> shown;
    std::size_t next = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const DWORD s = got[i];
        ASSERT_TRUE(i == 0 || got[i - 1] < s) << "record " << i << " out of order: " << s;
        if (next < expected.size() && s == expected[next]) {
            ++next;
        } else {
            ASSERT_TRUE(fits(s)) << "record " << i << " (" << s << ") does not fit the input";
            ASSERT_TRUE(shown.count(entryOf[s])) << "record " << i << " (" << s << ") is no repeat";
        }
        shown.insert(entryOf[s]);
    }
    ASSERT_EQ(next, expected.size())
        << "missing search number " << (next < expected.size() ? expected[next] : 0) << " after "
        << got.size() << " records";
}

/// Checks the records delivered backward (descending search numbers): each fits, and they show
/// exactly the entries of the expected records (going backward, the later of two headwords of
/// one entry is the one shown).
void CheckBackward(const std::vector<DWORD>& got, const std::vector<DWORD>& expected,
                   const std::vector<DWORD>& entryOf, const std::function<bool(DWORD)>& fits) {
    std::set<DWORD> shown, wanted;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(i == 0 || got[i - 1] > got[i]) << "record " << i << " out of order: " << got[i];
        ASSERT_TRUE(fits(got[i])) << "record " << i << " (" << got[i] << ") does not fit the input";
        shown.insert(entryOf[got[i]]);
    }
    for (DWORD s : expected)
        wanted.insert(entryOf[s]);
    ASSERT_EQ(shown, wanted);
}

/// Runs a search and checks its records, paged forward and back, against the filter.
void CheckPrefix(CKTNormalSearch& search, const tagNormalSearchInfo& request,
                 const std::vector<DWORD>& entryOf, const std::vector<DWORD>& expected,
                 const std::function<bool(DWORD)>& fits) {
    tagNormalSearchInfo r = request;
    search.InitSearch(&r);
    search.StartSearch();
    const std::vector<tagEntryInfo> fwd = PageForward(search);
    std::vector<DWORD> got;
    for (const tagEntryInfo& e : fwd) {
        got.push_back(e.dwSearchNo);
        ASSERT_LT(e.dwSearchNo, entryOf.size());
        ASSERT_EQ(e.dwEntryNo, entryOf[e.dwSearchNo]) << e.dwSearchNo;
        ASSERT_EQ(e.wDictID, request.wDictID);
    }
    CheckForward(got, expected, entryOf, fits);
    ASSERT_FALSE(fwd.empty());
    EXPECT_TRUE(fwd.front().dwFlags & KTENTRY_FIRST);
    EXPECT_TRUE(fwd.back().dwFlags & KTENTRY_LAST);
    const std::vector<tagEntryInfo> back = PageBackward(search, fwd.back());
    std::vector<DWORD> gotBack = {fwd.back().dwSearchNo};
    for (const tagEntryInfo& e : back) {
        gotBack.push_back(e.dwSearchNo);
        ASSERT_LT(e.dwSearchNo, entryOf.size());
        ASSERT_EQ(e.dwEntryNo, entryOf[e.dwSearchNo]) << e.dwSearchNo;
    }
    CheckBackward(gotBack, expected, entryOf, fits);
    if (!back.empty()) {
        EXPECT_TRUE(back.back().dwFlags & KTENTRY_FIRST);
    }
}

/// Every record a multi-dictionary search over the system's multi-index file gives for `r`,
/// with the demo unit's three dictionaries asked for, paged forward 50 at a time.
std::vector<tagEntryInfo> SearchMultiFile(CKTMultiSearch& search, tagNormalSearchInfo r) {
    static WORD dictList[KT_SEARCH_DICTLIST_IDS + 1];
    std::fill(std::begin(dictList), std::end(dictList), WORD(0xFFFF));
    dictList[0] = 0x0101;
    dictList[1] = 0x0102;
    dictList[2] = 0x0103;
    r.wMultiIndexSel = 0xFFF3;
    r.bMultiMode = 1;
    r.SetDictList(dictList);
    search.InitSearch(&r);
    search.StartSearch();
    std::vector<tagEntryInfo> got;
    tagEntryInfo from, page[50];
    KTEntryInfoSetNull(&from);
    unsigned long n = 0;
    while ((n = search.GetNextRecord(page, &from, 50)) > 0) {
        got.insert(got.end(), page, page + n);
        from = got.back();
    }
    return got;
}

/// (dictionary, entry) of each record.
std::vector<std::pair<WORD, DWORD>> Keys(const std::vector<tagEntryInfo>& records) {
    std::vector<std::pair<WORD, DWORD>> out;
    for (const tagEntryInfo& e : records)
        out.push_back({e.wDictID, e.dwEntryNo});
    return out;
}

/// The index of a dictionary rebuilt from the headword list the image was built from, in the
/// shape vardelin-dictbuild gives it; false with a failure when the list cannot be read.
bool RebuildIndex(const fs::path& work, const TDemoDict& d, std::vector<THeadword>& headwords,
                  TBuiltIndex& built) {
    std::string error;
    THeadwordIndexShape shape;
    shape.bKana = d.script == EHeadwordScript::Kana;
    shape.bKanji = d.script == EHeadwordScript::Kanji;
    shape.wKind = d.kind;
    tools::dictbuild::SetFullSearchTables(shape);
    bool ok = tools::dictbuild::ParseHeadwordList(Slurp(work / d.list), d.script, headwords, error);
    // Records that point past their entry's first line (phrases) need the line-offset table.
    shape.bLineOffsets = ok && tools::dictbuild::HasLineOffsets(headwords);
    ok = ok && tools::dictbuild::BuildHeadwordIndex(shape, headwords, built, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

class DemoUnitSearch : public demounit::DemoUnitFixture {};

TEST_F(DemoUnitSearch, RandomPrefixesOfRealHeadwordsEqualTheBruteForceFilter) {
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    CKTNormalSearch search(project);
    std::mt19937 rng(16);
    for (const TDemoDict& d : kDicts) {
        SCOPED_TRACE(d.name);
        // The index as the image was built from the list (the data file must hold the same).
        std::vector<THeadword> headwords;
        TBuiltIndex built;
        ASSERT_TRUE(RebuildIndex(work, d, headwords, built));
        const std::string inFile =
            IndexInFile(Slurp(work.parent_path() / "image/e-dict/Data" / d.file), d.kind);
        ASSERT_GE(inFile.size(), built.bytes.size());
        const auto diff = std::mismatch(built.bytes.begin(), built.bytes.end(), inFile.begin(),
                                        [](BYTE a, char b) { return a == static_cast<BYTE>(b); });
        ASSERT_TRUE(diff.first == built.bytes.end())
            << "the rebuilt index differs at byte " << (diff.first - built.bytes.begin()) << " of "
            << built.bytes.size();

        const int script = d.script == EHeadwordScript::Latin  ? kLatin
                           : d.script == EHeadwordScript::Kana ? kKana
                                                               : kKanji;
        const bool twoByte = script != kLatin;
        const std::vector<std::vector<int>> chars = AllChars(built, script);
        std::vector<DWORD> entryOf;
        for (std::uint32_t position : built.order)
            entryOf.push_back(headwords[position].dwEntry);
        for (int i = 0; i < 200; ++i) {
            const DWORD s = static_cast<DWORD>(rng() % built.words.size());
            const std::string& word = built.words[s];
            const std::size_t length = 1 + rng() % chars[s].size();
            const std::string input = word.substr(0, twoByte ? 2 * length : length);
            const std::vector<int> prefix(chars[s].begin(),
                                          chars[s].begin() + static_cast<std::ptrdiff_t>(length));
            SCOPED_TRACE("input " + input);
            const auto fits = [&](DWORD n) {
                return chars[n].size() >= prefix.size() &&
                       std::equal(prefix.begin(), prefix.end(), chars[n].begin());
            };
            CheckPrefix(search, Request(d.dictID, d.language, input), entryOf,
                        PrefixFilter(chars, entryOf, prefix), fits);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitSearch, WildcardInputsEqualTheBruteForceFilter) {
    // The indexes carry length tables, front and back marks and the extension, so inputs of
    // only '?' (the length test alone), a leading '*' (the reverse index) and '?' inside a word
    // (the mark test) find what a filter over the headword list finds.
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    CKTNormalSearch search(project);
    const struct {
        const TDemoDict& dict;
        std::vector<std::string> inputs;
    } cases[] = {{kDicts[0], {"???", "*NESS", "A?C", "*MID*", "?", "??", "Q??N", "*OLOGY"}},
                 {kDicts[1], {"???", "*NESS", "A?C"}},
                 {kDicts[2], {"?", "??"}}};
    for (const auto& c : cases) {
        const TDemoDict& d = c.dict;
        SCOPED_TRACE(d.name);
        std::vector<THeadword> headwords;
        TBuiltIndex built;
        ASSERT_TRUE(RebuildIndex(work, d, headwords, built));
        const int script = d.script == EHeadwordScript::Latin ? kLatin : kKana;
        std::vector<DWORD> entryOf;
        for (std::uint32_t position : built.order)
            entryOf.push_back(headwords[position].dwEntry);
        const std::vector<std::vector<int>> chars = AllChars(built, script);
        for (const std::string& input : c.inputs) {
            SCOPED_TRACE("input " + input);
            const std::vector<int> typed = Chars(input, script);
            const auto fits = [&](DWORD n) { return FitsChars(typed, chars[n]); };
            std::vector<DWORD> expected;
            std::set<DWORD> entries;
            for (DWORD s = 0; s < built.words.size(); ++s)
                if (fits(s) && entries.insert(entryOf[s]).second)
                    expected.push_back(s);
            ASSERT_FALSE(expected.empty());
            CheckPrefix(search, Request(d.dictID, d.language, input), entryOf, expected, fits);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitSearch, MultiDictionaryResultsEqualTheBruteForceMergeOfTheLists) {
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // The user dictionary of the image was made at connect.
    int users = 0;
    const WORD* userList = project->GetAllUserDictList(users);
    ASSERT_EQ(users, 1);
    ASSERT_EQ(userList[0], 0x3000);
    // Every Latin headword of the three sources, with its source's rank and place.
    std::vector<TMergeItem> items;
    const struct {
        const char* list;
        WORD dict;
        int rank; // the system's multi-index file first, then the user dictionary
    } sources[] = {{"gcide.latin", 0x0101, 0}, {"ej.latin", 0x0102, 0}, {"mine.latin", 0x3000, 1}};
    for (const auto& src : sources) {
        std::vector<THeadword> words;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseHeadwordList(Slurp(work / src.list),
                                                        EHeadwordScript::Latin, words, error))
            << error;
        for (std::size_t i = 0; i < words.size(); ++i) {
            std::string w = words[i].word;
            for (char& c : w)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            // In the multi-index file a word's dictionaries follow their order in the file.
            const std::size_t place = (src.dict == 0x0102 ? 1u << 24 : 0) + i;
            items.push_back(
                {w, src.rank, place, src.dict, words[i].dwEntry, 0, words[i].wLineOffset});
        }
    }
    std::vector<std::vector<int>> itemChars;
    for (const TMergeItem& it : items)
        itemChars.push_back(Chars(it.word, kLatin));
    CKTMultiSearch search(project);
    std::mt19937 rng(17);
    for (int i = 0; i < 100; ++i) {
        const TMergeItem& pick = items[rng() % items.size()];
        const std::string input = pick.word.substr(0, 1 + rng() % pick.word.size());
        SCOPED_TRACE("input " + input);
        const std::vector<int> typed = Chars(input, kLatin);
        std::vector<TMergeItem> fitting;
        for (std::size_t k = 0; k < items.size(); ++k)
            if (FitsChars(typed, itemChars[k]))
                fitting.push_back(items[k]);
        std::size_t repeats = 0;
        const std::vector<std::pair<WORD, DWORD>> expected = MergeLatin(fitting, &repeats);
        const std::vector<tagEntryInfo> got = SearchMultiFile(search, Request(0xFFF3, 1, input));
        ASSERT_EQ(Keys(got), expected);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got.front().dwFlags & KTENTRY_FIRST);
        EXPECT_TRUE(got.back().dwFlags & KTENTRY_LAST);
        // Back from the last record over at most 300 records: the same ones in reverse.
        std::vector<std::pair<WORD, DWORD>> back;
        tagEntryInfo at = got.back(), rec;
        while (back.size() < 300 && search.GetPrevRecord(&rec, &at, 1) == 1) {
            back.push_back({rec.wDictID, rec.dwEntryNo});
            at = rec;
        }
        // Going back, the later of two headwords of one entry is the one shown: with repeats in
        // the list only the entries are compared.
        const std::set<std::pair<WORD, DWORD>> keys(expected.begin(), expected.end());
        for (std::size_t k = 0; k < back.size(); ++k)
            if (repeats == 0)
                ASSERT_EQ(back[k], expected[expected.size() - 2 - k]) << k;
            else
                ASSERT_TRUE(keys.count(back[k])) << k;
    }
    // Kana prefixes: the file's kana index holds JE's kana headwords (the user dictionary has
    // no kana index), every one a record, in the order of an index of those words; an entry
    // reached from two headwords is shown once.
    std::vector<THeadword> kana;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::ParseHeadwordList(Slurp(work / "je.kana"), EHeadwordScript::Kana,
                                                    kana, error))
        << error;
    THeadwordIndexShape shape;
    shape.bKana = true;
    shape.wKind = 1;
    TBuiltIndex built;
    ASSERT_TRUE(tools::dictbuild::BuildHeadwordIndex(shape, kana, built, error)) << error;
    const std::vector<std::vector<int>> chars = AllChars(built, kKana);
    for (int i = 0; i < 30; ++i) {
        const DWORD s = static_cast<DWORD>(rng() % built.words.size());
        const std::size_t length = 1 + rng() % chars[s].size();
        const std::string input = built.words[s].substr(0, 2 * length);
        SCOPED_TRACE("kana input " + input);
        std::vector<std::pair<WORD, DWORD>> expected;
        for (DWORD n = 0; n < built.words.size(); ++n)
            if (chars[n].size() >= length &&
                std::equal(chars[s].begin(), chars[s].begin() + static_cast<long>(length),
                           chars[n].begin()))
                AppendOnce(expected, {0x0103, kana[built.order[n]].dwEntry});
        ASSERT_EQ(Keys(SearchMultiFile(search, Request(0xFFF3, 4, input))), expected);
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitSearch, MultiDictionaryKanjiInputGoesThroughTheFilesKanjiPickMap) {
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // JE's kanji headwords in the order of an index of them: the map's order.
    std::vector<THeadword> kanji;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::ParseHeadwordList(Slurp(work / "je.kanji"),
                                                    EHeadwordScript::Kanji, kanji, error))
        << error;
    THeadwordIndexShape shape;
    shape.bKanji = true;
    shape.wKind = 22;
    TBuiltIndex built;
    ASSERT_TRUE(tools::dictbuild::BuildHeadwordIndex(shape, kanji, built, error)) << error;
    const std::vector<std::vector<int>> chars = AllChars(built, kKanji);
    CKTMultiSearch search(project);
    std::mt19937 rng(23);
    for (int i = 0; i < 40; ++i) {
        const DWORD s = static_cast<DWORD>(rng() % built.words.size());
        const std::size_t length = 1 + rng() % std::min<std::size_t>(chars[s].size(), 3);
        const std::string input = built.words[s].substr(0, 2 * length);
        SCOPED_TRACE("kanji input " + testing::PrintToString(input));
        std::vector<std::pair<WORD, DWORD>> expected;
        for (DWORD n = 0; n < built.words.size(); ++n)
            if (built.words[n].compare(0, input.size(), input) == 0)
                AppendOnce(expected, {0x0103, kanji[built.order[n]].dwEntry});
        tagNormalSearchInfo r = Request(0xFFF3, 5, input);
        r.wSearchNo = 0xFFFF;
        ASSERT_EQ(Keys(SearchMultiFile(search, r)), expected);
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

/// A record's identity in a list: dictionary, entry, line and search numbers.
std::tuple<WORD, DWORD, WORD, DWORD, DWORD> Identity(const tagEntryInfo& e) {
    return {e.wDictID, e.dwEntryNo, e.wLineOffset, e.dwSearchNo, e.dwSearchNo2};
}

/// Every record of a search fetched `count` at a time from the start.
std::vector<tagEntryInfo> FetchAll(CKTSearch& search, unsigned short count) {
    std::vector<tagEntryInfo> got;
    std::vector<tagEntryInfo> page(count);
    tagEntryInfo from;
    KTEntryInfoSetNull(&from);
    unsigned long n = 0;
    while (got.size() < 100000 && (n = search.GetNextRecord(page.data(), &from, count)) > 0) {
        got.insert(got.end(), page.begin(), page.begin() + static_cast<long>(n));
        from = got.back();
    }
    return got;
}

TEST_F(DemoUnitSearch, MultiDictionaryListRetracesWhenPagedBackAndMarksItsEnd) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    constexpr WORD kMultiID = 0xF001; // the program's multi-dictionary headword mode
    // Long lists with many entries reached from several headwords, far more records than the
    // merge remembers positions of.
    for (const std::u16string input : {u"COU", u"かい"}) {
        SCOPED_TRACE(input == u"COU" ? "COU" : "kana");
        ASSERT_EQ(project->SetActivedDict(kMultiID, input.c_str(), 0), 4);
        CKTSearch* search = project->GetActivedSearch();
        ASSERT_NE(search, nullptr);
        const std::vector<tagEntryInfo> fwd = PageForward(*search);
        ASSERT_GT(fwd.size(), 400u);
        EXPECT_TRUE(fwd.front().dwFlags & KTENTRY_FIRST);
        EXPECT_TRUE(fwd.back().dwFlags & KTENTRY_LAST);
        std::vector<tagEntryInfo> back = PageBackward(*search, fwd.back());
        ASSERT_FALSE(back.empty());
        EXPECT_TRUE(back.back().dwFlags & KTENTRY_FIRST);
        std::reverse(back.begin(), back.end());
        back.push_back(fwd.back());
        ASSERT_EQ(back.size(), fwd.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < fwd.size(); ++i)
            differ += Identity(back[i]) != Identity(fwd[i]);
        EXPECT_EQ(differ, 0u) << "places where paging back shows another record";
        // And forward again from the start, five at a time: the same list.
        const std::vector<tagEntryInfo> again = FetchAll(*search, 5);
        ASSERT_EQ(again.size(), fwd.size());
        differ = 0;
        for (std::size_t i = 0; i < fwd.size(); ++i)
            differ += Identity(again[i]) != Identity(fwd[i]);
        EXPECT_EQ(differ, 0u) << "places where the list paged forward again differs";
    }
    // A list whose last records are repeats of earlier ones: the last record shown is marked
    // the last whether the records are fetched one or five at a time.
    ASSERT_EQ(project->SetActivedDict(kMultiID, u"AARONIC", 0), 4);
    CKTSearch* search = project->GetActivedSearch();
    ASSERT_NE(search, nullptr);
    for (const unsigned short count : {1, 5}) {
        SCOPED_TRACE(count);
        const std::vector<tagEntryInfo> got = FetchAll(*search, count);
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got.back().dwFlags & KTENTRY_LAST);
        for (std::size_t i = 0; i + 1 < got.size(); ++i)
            EXPECT_FALSE(got[i].dwFlags & KTENTRY_LAST) << i;
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

} // namespace
