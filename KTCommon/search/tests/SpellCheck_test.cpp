// The spelling check over built indexes on an in-memory unit: the English
// check's list (hints, exact results, base forms from a stand-in source, near
// results by cost) on a Latin headword index, the placement of words in their
// blocks against the builder's block table, and the Japanese check over a
// spelling index built by the library and through vardelin-dictbuild, against
// a plain filter of the readings.
#include "HeadwordIndexSupport.h"
#include "HeadwordSearchSupport.h"
#include "RunProgram.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTSpellChkSearch.h"
#include "KTCommon/SpellIndexLayout.h"
#include "tools/SpellIndexBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace hwsearch;

// The flags a record gets from where it stands when the list is paged; the tests mask them out so
// the rest of dwFlags can be compared whole.
constexpr DWORD kPlacement = KTENTRY_RESULT | KTENTRY_FIRST | KTENTRY_LAST;

// Only forwards the project to the base class; every test in this file runs its checks through
// this type.
class CTestSpell : public CKTSpellChkSearch {
public:
    explicit CTestSpell(CKTProject* project) : CKTSpellChkSearch(project) {}
};

/// Base forms handed out by word, as an inflection index would.
class CFakeBaseForms : public ISpellBaseFormSource {
public:
    // Looks the word up as a NUL-terminated string, ignoring the request; a miss returns 0 and
    // leaves out as it was, while a hit appends the stored forms after whatever out already holds
    // and returns how many were added.
    int GetBaseForms(const tagNormalSearchInfo&, const BYTE* word,
                     std::vector<TSpellBaseForm>& out) override {
        const auto it = forms.find(reinterpret_cast<const char*>(word));
        if (it == forms.end())
            return 0;
        out.insert(out.end(), it->second.begin(), it->second.end());
        return static_cast<int>(it->second.size());
    }
    // Keyed by the typed word; a test fills it before running the check.
    std::map<std::string, std::vector<TSpellBaseForm>> forms;
};

// Words the tests search for or expect back: RIVER and LIVER differ by one letter, WENT and GO
// serve the base-form test, and several are the targets of the misspellings.
const char* const kWords[] = {"RIVER",   "LIVER",  "DELIVER", "RECEIVE", "RECEIPT", "DECEIVE",
                              "BELIEVE", "GO",     "GONE",    "CAT",     "CART",    "COAT",
                              "KITE",    "RIVERS", "RIBBON",  "SEPARATE"};

// Builds a Latin headword index, adds it as IDX.DAT under kIndexDictID and opens the host. The
// words member keeps insertion order, so a word's position there is its entry number, while
// built.words holds the index's order, which gives search numbers.
struct CEnglishHost {
    CDataFileHost host{64};
    // Declared after host, so host.project already exists when the check is constructed.
    CTestSpell spell{host.project};
    TBuiltIndex built;
    std::vector<std::string> words;
    CEnglishHost() {
        // The kWords go in first, so their entry numbers are fixed whatever the generated list
        // holds; seen drops any generated word that repeats one.
        std::set<std::string> seen;
        for (const char* w : kWords)
            if (seen.insert(w).second)
                words.push_back(w);
        // WENT is kept out so the base-form test's input has no exact headword of its own.
        for (const std::string& w : LatinHeadwords(1500, 31))
            if (w != "WENT" && seen.insert(w).second)
                words.push_back(w);
        Bytes container;
        // On a failed build the host is neither given the file nor opened, so every later check
        // runs without an index.
        if (!BuildSearchIndex(words, SearchShape(false), built, container))
            return;
        host.Add("IDX.DAT", DataFileWithContainer(container), kIndexDictID);
        host.Open();
    }
    /// Runs the check; the whole list.
    const std::vector<tagEntryInfo>& Run(const std::string& input, WORD inflection = 0xFFFF) {
        tagNormalSearchInfo r = Request(kIndexDictID, 1, input);
        r.wSplBlockAmount = 3;
        r.wInflectSearchNo = inflection;
        spell.InitSearch(&r);
        spell.StartSearch();
        return spell.GetResultList();
    }
    // Position of w in the index's order, or 0xFFFFFFFF when the index lacks it.
    DWORD SearchNo(const std::string& w) const {
        for (DWORD s = 0; s < built.words.size(); ++s)
            if (built.words[s] == w)
                return s;
        return 0xFFFFFFFF;
    }
    // Position of w in insertion order; a word not added gives words.size().
    DWORD Entry(const std::string& w) const {
        return static_cast<DWORD>(std::find(words.begin(), words.end(), w) - words.begin());
    }
};

bool IsHint(const tagEntryInfo& r) {
    return (r.dwFlags & KTENTRY_HINTLINE) != 0;
}

// The paged list runs: exact hint, the exact record, near hint, then near records.
TEST(SpellCheck, AnExactWordGivesTheExactHintThenTheWordThenNearWordsByCost) {
    CEnglishHost h;
    h.Run("RIVER");
    const std::vector<tagEntryInfo> recs = PageForward(h.spell);
    ASSERT_GE(recs.size(), 4u);
    // Hint records carry the inner-line flag, as every record whose line offset is not 0.
    EXPECT_EQ(recs[0].dwFlags & ~kPlacement, KTSPELL_HINT_EXACT | KTENTRY_INNERLINE);
    EXPECT_TRUE(recs[0].dwFlags & KTENTRY_FIRST);
    EXPECT_EQ(recs[0].dwSearchNo, KTSPELL_HINTNO_FIRST);
    EXPECT_EQ(recs[0].wDictID, 0xFFF2); // an English list's hints stand for no dictionary
    EXPECT_EQ(recs[2].wDictID, 0xFFF2);
    EXPECT_EQ(recs[2].dwSearchNo, KTSPELL_HINTNO_LAST);
    // The exact record has no FIRST or LAST bit, only RESULT, so it is compared whole.
    EXPECT_EQ(recs[1].dwFlags, KTENTRY_EXACT | KTENTRY_RESULT);
    EXPECT_EQ(recs[1].dwEntryNo, h.Entry("RIVER"));
    EXPECT_EQ(recs[1].dwSearchNo, h.SearchNo("RIVER"));
    EXPECT_EQ(recs[1].wDictID, kIndexDictID);
    EXPECT_EQ(recs[2].dwFlags & ~kPlacement, KTSPELL_HINT_NEAR | KTENTRY_INNERLINE);
    EXPECT_TRUE(recs.back().dwFlags & KTENTRY_LAST);
    // Near results: rising costs in the second field, one record a headword, LIVER among them.
    std::set<DWORD> entries;
    // Starts at 1, because a cost of 0 would be an exact match and belongs before the near hint.
    int cost = 1;
    bool liver = false;
    for (std::size_t i = 3; i < recs.size(); ++i) {
        ASSERT_FALSE(IsHint(recs[i])) << i;
        EXPECT_EQ(recs[i].dwFlags & ~kPlacement, KTENTRY_NEAR);
        // Costs never fall from one near record to the next.
        EXPECT_GE(recs[i].wIndexKind, cost);
        EXPECT_LE(recs[i].wIndexKind, ktspell::kMaxCost);
        cost = recs[i].wIndexKind;
        EXPECT_TRUE(entries.insert(recs[i].dwEntryNo).second) << "repeated entry";
        liver = liver || recs[i].dwEntryNo == h.Entry("LIVER");
    }
    EXPECT_TRUE(liver);
    // Everything but the two hints counts here: the exact record plus the near ones stay within
    // 30.
    EXPECT_LE(recs.size() - 2, 30u);
    // Backwards from the last record: the same records in reverse order.
    const std::vector<tagEntryInfo> back = PageBackward(h.spell, recs.back());
    // Paging back from the last record leaves that record out, so one fewer comes back.
    ASSERT_EQ(back.size(), recs.size() - 1);
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i].dwSearchNo, recs[recs.size() - 2 - i].dwSearchNo);
    // The hint's text.
    std::basic_string<unsigned short> text;
    // Language 1 gives the English text of the exact hint.
    CKTSpellChkSearch::GetHintString(text, recs[0].dwFlags, 1);
    EXPECT_EQ(text,
              std::basic_string<unsigned short>(ktspell::m_gEngGaiDan, ktspell::m_gEngGaiDan + 3));
}

// Each input is a swap of two neighbours, a wrong vowel or a dropped doubled letter.
TEST(SpellCheck, MisspellingsFindTheirWords) {
    CEnglishHost h;
    for (const auto& [typed, meant] :
         std::vector<std::pair<std::string, std::string>>{{"RECIEVE", "RECEIVE"},
                                                          {"BELEIVE", "BELIEVE"},
                                                          {"SEPERATE", "SEPARATE"},
                                                          {"DELIVAR", "DELIVER"},
                                                          {"RIBON", "RIBBON"}}) {
        SCOPED_TRACE(typed);
        const std::vector<tagEntryInfo>& list = h.Run(typed);
        ASSERT_FALSE(list.empty());
        // The list as built carries no placement bits, so its hint flags compare whole, unlike the
        // paged records in the first test.
        EXPECT_EQ(list[0].dwFlags, KTSPELL_HINT_NOTFOUND) << "no exact result";
        const DWORD entry = h.Entry(meant);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const tagEntryInfo& r) {
            return !IsHint(r) && r.dwEntryNo == entry;
        }));
    }
}

// A word with nothing near it yields only the not-found hint. Paging from a null record gives no
// records in either direction, because a list holding only hints has nothing to hand out.
TEST(SpellCheck, NothingAlikeGivesTheNotFoundHintAlone) {
    CEnglishHost h;
    const std::vector<tagEntryInfo>& list = h.Run("QJQXJQXJQXZQJ");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dwFlags, KTSPELL_HINT_NOTFOUND);
    tagEntryInfo from, out;
    KTEntryInfoSetNull(&from);
    EXPECT_EQ(h.spell.GetNextRecord(&out, &from, 1), 0u);
    EXPECT_EQ(h.spell.GetPrevRecord(&out, &from, 1), 0u);
}

// With an inflection index number given, near results are left out, so RIVER yields just its hint
// and its exact record.
TEST(SpellCheck, WithAnInflectionIndexOnlyExactResultsAndBaseFormsAreListed) {
    CEnglishHost h;
    const std::vector<tagEntryInfo>& list = h.Run("RIVER", 24);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].dwFlags, KTSPELL_HINT_EXACT);
    EXPECT_EQ(list[1].dwEntryNo, h.Entry("RIVER"));
}

TEST(SpellCheck, BaseFormsComeFromTheSourceAndAnExactWordReplacesItsBaseForm) {
    CEnglishHost h;
    CFakeBaseForms forms;
    h.spell.SetBaseFormSource(&forms);
    // The four forms test that only one base-form record survives: a form in a dictionary not
    // asked for, a repeat of GO, and GO given by its text.
    forms.forms["WENT"] = {{h.SearchNo("GO"), kIndexDictID, ""},
                           {h.SearchNo("CAT"), 0x0777, ""},      // a dictionary not asked for
                           {h.SearchNo("GO"), kIndexDictID, ""}, // the same headword again
                           {0xFFFFFFFF, 0xFFFF, "GO"}};          // and by its text
    forms.forms["RIVER"] = {{h.SearchNo("RIVER"), kIndexDictID, ""}};
    const std::vector<tagEntryInfo>& list = h.Run("WENT");
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0].dwFlags, KTSPELL_HINT_BASEFORM) << "base forms and no exact result";
    EXPECT_EQ(list[0].dwSearchNo, 0xC0000000u);
    EXPECT_EQ(list[1].dwFlags, KTENTRY_BASEFORM);
    EXPECT_EQ(list[1].dwEntryNo, h.Entry("GO"));
    // A hint follows the single base-form record.
    EXPECT_TRUE(IsHint(list[2]));
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const tagEntryInfo& r) { return r.dwFlags == KTENTRY_BASEFORM; }),
              1);

    // RIVER is both an exact headword and its own base form. The exact record takes the place of
    // the base form, and no base-form hint appears.
    const std::vector<tagEntryInfo>& river = h.Run("RIVER");
    ASSERT_GE(river.size(), 2u);
    EXPECT_EQ(river[1].dwFlags, KTENTRY_EXACT);
    EXPECT_EQ(river[1].dwEntryNo, h.Entry("RIVER"));
    EXPECT_TRUE(std::none_of(river.begin(), river.end(), [](const tagEntryInfo& r) {
        return r.dwFlags == KTSPELL_HINT_BASEFORM || r.dwFlags == KTENTRY_BASEFORM;
    }));
}

TEST(SpellCheck, EveryWordIsPlacedInTheBlockThatHoldsIt) {
    CEnglishHost h;
    h.Run("RIVER");
    // With more than ten blocks, the words checked fall in many different blocks.
    ASSERT_GT(h.built.wBlockCount, 10);
    for (DWORD s = 0; s < h.built.words.size(); s += 3) {
        // The block is that of the last block start not after s. With starts {0, 40, 80} and s =
        // 45, upper_bound lands on 80 at index 2, so the block is 1.
        const WORD block = static_cast<WORD>(
            std::upper_bound(h.built.blockFirst.begin(), h.built.blockFirst.end(), s) -
            h.built.blockFirst.begin() - 1);
        ASSERT_EQ(h.spell.FindSecIndex(reinterpret_cast<const BYTE*>(h.built.words[s].c_str())),
                  block)
            << h.built.words[s];
    }
    // Words before the first and after the last headword.
    EXPECT_EQ(h.spell.FindSecIndex(reinterpret_cast<const BYTE*>("A")), 0);
    EXPECT_EQ(h.spell.FindSecIndex(reinterpret_cast<const BYTE*>("ZZZZZZZZZZZZ")),
              h.built.wBlockCount - 1);
}

// A null request leaves the list empty. A dictionary with no file still gives the not-found hint.
TEST(SpellCheck, NoRequestOrNoIndexGivesNothing) {
    CEnglishHost h;
    h.spell.InitSearch(nullptr);
    h.spell.StartSearch();
    EXPECT_TRUE(h.spell.GetResultList().empty());
    tagNormalSearchInfo r = Request(0x0555, 1, "RIVER"); // a dictionary without a file
    h.spell.InitSearch(&r);
    h.spell.StartSearch();
    ASSERT_EQ(h.spell.GetResultList().size(), 1u);
    EXPECT_EQ(h.spell.GetResultList()[0].dwFlags, KTSPELL_HINT_NOTFOUND);
}

TEST(SpellCheck, TheEngineHandsOutTheSpellingCheck) {
    CKTProject* project = CKTProject::GetDefaultObject();
    EXPECT_NE(dynamic_cast<CKTSpellChkSearch*>(project->GetDefaultSearch(0, 5)), nullptr);
}

// ---- Japanese ----

struct TReading {
    std::string word;
    DWORD entry;
    BYTE code;
};

/// Kana readings with type codes; a few readings stand for two entries.
std::vector<TReading> Readings() {
    std::vector<TReading> out;
    const std::vector<std::string> kana = KanaHeadwords(400, 41);
    for (std::size_t i = 0; i < kana.size(); ++i) {
        out.push_back({kana[i], static_cast<DWORD>(i), static_cast<BYTE>(i % 4)});
        if (i % 10 == 0)
            out.push_back({kana[i], static_cast<DWORD>(1000 + i), static_cast<BYTE>((i / 10) % 4)});
    }
    return out;
}

/// The index container holding the spelling index of the readings.
Bytes SpellContainer(const std::vector<TReading>& readings, TBuiltIndex* built = nullptr) {
    std::vector<tools::dictbuild::THeadword> words;
    std::vector<std::uint8_t> codes;
    for (const TReading& t : readings) {
        words.push_back({t.word, t.entry, 0, 0, false});
        codes.push_back(t.code);
    }
    TBuiltIndex index;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from a function
    // returning void.
    EXPECT_TRUE(tools::dictbuild::BuildJapaneseSpellIndex(words, codes, index, error)) << error;
    if (built)
        *built = index;
    return tools::dictbuild::BuildIndexContainer({{kt::spellindex::kSpellIndexKind, index.bytes}},
                                                 3);
}

// The record flag expected for each type code. Code 0 is exact and code 1 near; codes 2 and 3 are
// expected as these raw bits in the exact part.
const DWORD kJapFlags[4] = {KTENTRY_EXACT, KTENTRY_NEAR, 0x4000, 0x8000};

/// Checks the Japanese list of `input` against the readings.
void CheckJapanese(CTestSpell& spell, const std::vector<TReading>& readings,
                   const std::string& input) {
    SCOPED_TRACE("reading of " + std::to_string(input.size()) + " bytes");
    tagNormalSearchInfo r = Request(kIndexDictID, 4, input);
    spell.InitSearch(&r);
    spell.StartSearch();
    std::multiset<std::pair<DWORD, DWORD>> exact, near, gotExact, gotNear;
    for (const TReading& t : readings)
        if (t.word == input)
            (t.code == 1 ? near : exact).insert({t.entry, kJapFlags[t.code]});
    const std::vector<tagEntryInfo>& list = spell.GetResultList();
    ASSERT_GE(list.size(), 2u);
    // The first hint says exact when any reading matches with a code other than 1, and not-found
    // otherwise.
    EXPECT_EQ(list[0].dwFlags, exact.empty() ? KTSPELL_HINT_NOTFOUND : KTSPELL_HINT_EXACT);
    EXPECT_EQ(list[0].dwSearchNo, KTSPELL_HINTNO_FIRST);
    EXPECT_EQ(list[0].wDictID, kIndexDictID); // the Japanese check's hints are the request's
    std::size_t i = 1;
    // The exact part runs up to the next hint; that hint must exist.
    for (; i < list.size() && !IsHint(list[i]); ++i)
        gotExact.insert({list[i].dwEntryNo, list[i].dwFlags});
    ASSERT_LT(i, list.size());
    // The second hint says near when code-1 readings match, and end otherwise.
    EXPECT_EQ(list[i].dwFlags, near.empty() ? KTSPELL_HINT_END : KTSPELL_HINT_NEAR);
    EXPECT_EQ(list[i].dwSearchNo, KTSPELL_HINTNO_LAST);
    for (++i; i < list.size(); ++i)
        gotNear.insert({list[i].dwEntryNo, list[i].dwFlags});
    EXPECT_EQ(gotExact, exact);
    EXPECT_EQ(gotNear, near);
}

TEST(SpellCheckJapanese, ReadingsGiveTheirEntriesByTypeCode) {
    const std::vector<TReading> readings = Readings();
    TBuiltIndex built;
    const Bytes container = SpellContainer(readings, &built);
    ASSERT_GT(built.wBlockCount, 5);
    CDataFileHost host;
    host.Add("JAP.DAT", DataFileWithContainer(container), kIndexDictID);
    host.Open();
    CTestSpell spell(host.project);
    // Checks every seventh reading, which covers all four codes and some of the doubled readings.
    for (std::size_t k = 0; k < readings.size(); k += 7)
        CheckJapanese(spell, readings, readings[k].word);
    CheckJapanese(spell, readings, "\x82\xF1\x82\xF1\x82\xF1"); // no such reading
    tagEntryInfo from, out;
    KTEntryInfoSetNull(&from);
    // The last list, for the missing reading, holds only its two hints.
    EXPECT_EQ(spell.GetNextRecord(&out, &from, 1), 0u) << "only hints";
}

// A plain kana search index has no spelling-index kind, so the list is just the not-found and end
// hints.
TEST(SpellCheckJapanese, ADictionaryWithoutSpellingIndexFindsNothing) {
    TBuiltIndex built;
    Bytes container;
    ASSERT_TRUE(BuildSearchIndex(KanaHeadwords(50), SearchShape(true), built, container));
    CDataFileHost host;
    host.Add("KANA.DAT", DataFileWithContainer(container), kIndexDictID);
    host.Open();
    CTestSpell spell(host.project);
    tagNormalSearchInfo r = Request(kIndexDictID, 4, built.words[3]);
    spell.InitSearch(&r);
    spell.StartSearch();
    ASSERT_EQ(spell.GetResultList().size(), 2u);
    EXPECT_EQ(spell.GetResultList()[0].dwFlags, KTSPELL_HINT_NOTFOUND);
    EXPECT_EQ(spell.GetResultList()[1].dwFlags, KTSPELL_HINT_END);
}

TEST(SpellCheckGarbage, CorruptIndexesGiveAListNeverACrash) {
    // A Latin headword index and a Japanese spelling index with random bytes changed: the check
    // ends with some list (at most 30 results and the hints), reading nothing outside its file.
    std::vector<std::string> latin;
    for (const char* w : kWords)
        latin.push_back(w);
    TBuiltIndex builtLatin;
    Bytes latinContainer;
    ASSERT_TRUE(BuildSearchIndex(latin, SearchShape(false), builtLatin, latinContainer));
    const std::vector<TReading> readings = Readings();
    const Bytes japContainer = SpellContainer(readings);
    // A fixed seed makes the corrupted bytes the same on every run.
    std::mt19937 rng(19);
    for (int round = 0; round < 120; ++round) {
        // Rounds alternate between the Latin index and the Japanese one.
        const bool jap = round % 2;
        Bytes container = jap ? japContainer : latinContainer;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int f = 0; f < flips; ++f) {
            // Mostly the header and the key tables, sometimes anywhere.
            const std::size_t span =
                rng() % 3 ? std::min<std::size_t>(container.size(), 700) : container.size();
            container[rng() % span] = static_cast<BYTE>(rng());
        }
        CDataFileHost host;
        host.Add("BAD.DAT", DataFileWithContainer(container), kIndexDictID);
        host.Open();
        CTestSpell spell(host.project);
        tagNormalSearchInfo r =
            jap ? Request(kIndexDictID, 4, readings[rng() % readings.size()].word)
                : Request(kIndexDictID, 1, latin[rng() % latin.size()]);
        r.wSplBlockAmount = 3;
        spell.InitSearch(&r);
        try {
            spell.StartSearch();
        } catch (const CKTSoftException&) {
            // A read the block cache refuses ends the check as a unit read failure does.
        }
        // Allows 30 results plus up to three hints.
        EXPECT_LE(spell.GetResultList().size(), 33u);
        // Clears the soft-exception state a refused read may have left on the project.
        host.project->CleanSoftException();
    }
}

TEST(SpellCheckJapanese, BuiltThroughTheCommandLine) {
    const fs::path dir = fs::temp_directory_path() / ("spell-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Three entries, numbered 0 to 2, for the readings to point at.
    std::ofstream(dir / "d.src") << "entry\n1|a\nentry\n1|b\nentry\n1|c\n";
    // あい -> entry 0 (exact), あい -> entry 2 (near), いえ -> entry 1 (code left out: exact).
    std::ofstream(dir / "spell.txt") << "# readings\n\xE3\x81\x82\xE3\x81\x84\t0\t0\n"
                                        "\xE3\x81\x82\xE3\x81\x84\t2\t1\n"
                                        "\xE3\x81\x84\xE3\x81\x88\t1\n";
    std::ofstream(dir / "bad.txt") << "\xE3\x81\x82\t0\n\xE3\x81\x84\t1\t7\n";
    const std::string src = (dir / "d.src").string();
    auto run = [&](const std::vector<std::string>& args) {
        return testsupport::RunProgram(VARDELIN_DICTBUILD, args);
    };
    const auto built =
        run({"--spell-index", (dir / "spell.txt").string(), src, (dir / "d.dat").string()});
    ASSERT_EQ(built.status, 0) << built.err;
    const auto bad =
        run({"--spell-index", (dir / "bad.txt").string(), src, (dir / "e.dat").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
    // Leaving out the output path exits with status 2.
    EXPECT_EQ(run({"--spell-index", src}).status, 2) << "OUTPUT is required";
    std::ifstream in(dir / "d.dat", std::ios::binary);
    // The file is read into memory before the temporary folder is removed.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    fs::remove_all(dir);

    CDataFileHost host;
    host.Add("JAP.DAT", file, kIndexDictID);
    host.Open();
    CTestSpell spell(host.project);
    // The same three readings as spell.txt, in the byte form the check's input takes.
    const std::vector<TReading> readings = {
        {"\x82\xA0\x82\xA2", 0, 0}, {"\x82\xA0\x82\xA2", 2, 1}, {"\x82\xA2\x82\xA6", 1, 0}};
    CheckJapanese(spell, readings, "\x82\xA0\x82\xA2");
    CheckJapanese(spell, readings, "\x82\xA2\x82\xA6");
}

} // namespace
