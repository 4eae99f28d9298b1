// The spelling check on the demo unit (scripts/demo-unit): 100 common
// misspellings of English words are checked over GCIDE, built from Debian's
// dictd files, with the dictionary's configured block amount; the share that
// find the word meant among the first five suggestions is printed, with the
// cost of each miss (over every respelling) and how far the word meant lies
// from the blocks the respellings stand in. The word of each suggestion comes
// from rebuilding the index from the headword list the image was built from.
// Inflected words list their base forms from the unit's inflection index, in a
// request as the program makes it (no inflection index named) and started
// through SetActivedDict as the program starts it.
#include "DemoUnitFixture.h"
#include "HeadwordSearchSupport.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTSpellChkSearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using namespace hwsearch;
using demounit::Slurp;

/// 100 common misspellings of English words (none of them a GCIDE headword) and the word meant.
const std::pair<const char*, const char*> kMisspellings[] = {
    {"ACHEIVE", "ACHIEVE"},
    {"ACCOMODATE", "ACCOMMODATE"},
    {"ADRESS", "ADDRESS"},
    {"AGRESSION", "AGGRESSION"},
    {"APPARANT", "APPARENT"},
    {"ARGUEMENT", "ARGUMENT"},
    {"ATHIEST", "ATHEIST"},
    {"BEGINING", "BEGINNING"},
    {"BELEIVE", "BELIEVE"},
    {"BUISNESS", "BUSINESS"},
    {"CEMETARY", "CEMETERY"},
    {"COLLEGUE", "COLLEAGUE"},
    {"COMMING", "COMING"},
    {"COMMITEE", "COMMITTEE"},
    {"COMPLETLY", "COMPLETELY"},
    {"CONCIOUS", "CONSCIOUS"},
    {"CURIOUSITY", "CURIOSITY"},
    {"DEFINATELY", "DEFINITELY"},
    {"DILEMA", "DILEMMA"},
    {"DISSAPEAR", "DISAPPEAR"},
    {"DISSAPOINT", "DISAPPOINT"},
    {"EMBARASS", "EMBARRASS"},
    {"ENVIROMENT", "ENVIRONMENT"},
    {"EXISTANCE", "EXISTENCE"},
    {"FAMILAR", "FAMILIAR"},
    {"FINALY", "FINALLY"},
    {"FORIEGN", "FOREIGN"},
    {"FREIND", "FRIEND"},
    {"GOVERMENT", "GOVERNMENT"},
    {"GAURD", "GUARD"},
    {"HARRASS", "HARASS"},
    {"HIEGHT", "HEIGHT"},
    {"IDIOSYNCRACY", "IDIOSYNCRASY"},
    {"IMMEDIATLY", "IMMEDIATELY"},
    {"INDEPENDANT", "INDEPENDENT"},
    {"KNOWLEGE", "KNOWLEDGE"},
    {"LIBARY", "LIBRARY"},
    {"LISENSE", "LICENSE"},
    {"MAINTAINANCE", "MAINTENANCE"},
    {"MILLENIUM", "MILLENNIUM"},
    {"MISCHIEVIOUS", "MISCHIEVOUS"},
    {"NECCESSARY", "NECESSARY"},
    {"NIEGHBOR", "NEIGHBOR"},
    {"NOTICABLE", "NOTICEABLE"},
    {"OCCASSION", "OCCASION"},
    {"OCCURED", "OCCURRED"},
    {"OCCURENCE", "OCCURRENCE"},
    {"PERSISTANT", "PERSISTENT"},
    {"POSESSION", "POSSESSION"},
    {"PREFERED", "PREFERRED"},
    {"PROPOGANDA", "PROPAGANDA"},
    {"PUBLICALLY", "PUBLICLY"},
    {"RECIEVE", "RECEIVE"},
    {"RECCOMEND", "RECOMMEND"},
    {"REFERED", "REFERRED"},
    {"RELEVENT", "RELEVANT"},
    {"RELIGOUS", "RELIGIOUS"},
    {"REMEBER", "REMEMBER"},
    {"REPITITION", "REPETITION"},
    {"RYTHM", "RHYTHM"},
    {"SEPERATE", "SEPARATE"},
    {"SEIGE", "SIEGE"},
    {"SIEZE", "SEIZE"},
    {"SIMILIAR", "SIMILAR"},
    {"SINCERLY", "SINCERELY"},
    {"SPEACH", "SPEECH"},
    {"SUCCESFUL", "SUCCESSFUL"},
    {"SUPRISE", "SURPRISE"},
    {"TATOO", "TATTOO"},
    {"TENDANCY", "TENDENCY"},
    {"THRESHHOLD", "THRESHOLD"},
    {"TOMMOROW", "TOMORROW"},
    {"TOUNGE", "TONGUE"},
    {"TRUELY", "TRULY"},
    {"UNFORSEEN", "UNFORESEEN"},
    {"UNTILL", "UNTIL"},
    {"WIERD", "WEIRD"},
    {"WHEREEVER", "WHEREVER"},
    {"WRITTING", "WRITING"},
    {"ACCEPTIBLE", "ACCEPTABLE"},
    {"ACCIDENTLY", "ACCIDENTALLY"},
    {"AQUIRE", "ACQUIRE"},
    {"AMATUER", "AMATEUR"},
    {"BEAUTIFULL", "BEAUTIFUL"},
    {"CHEIF", "CHIEF"},
    {"CONCENSUS", "CONSENSUS"},
    {"DECIEVE", "DECEIVE"},
    {"DESPARATE", "DESPERATE"},
    {"DIFFRENT", "DIFFERENT"},
    {"ECSTACY", "ECSTASY"},
    {"EXCERCISE", "EXERCISE"},
    {"FOURTY", "FORTY"},
    {"GREATFUL", "GRATEFUL"},
    {"GUAGE", "GAUGE"},
    {"HYGENE", "HYGIENE"},
    {"INTRESTING", "INTERESTING"},
    {"LIASON", "LIAISON"},
    {"MEDEVAL", "MEDIEVAL"},
    {"MINITURE", "MINIATURE"},
    {"NEICE", "NIECE"},
};

constexpr WORD kGcideID = 0x0101;                 // GCIDE in the demo unit's configuration
constexpr const char* kGcideList = "gcide.latin"; // its headword list in the work folder

class DemoUnitSpell : public demounit::DemoUnitFixture {};

class CDemoSpell : public CKTSpellChkSearch {
public:
    explicit CDemoSpell(CKTProject* project) : CKTSpellChkSearch(project) {}
};

/// The GCIDE index as built from its headword list in the work folder (its words by search
/// number); false with a failure when the list cannot be read.
bool GcideIndex(const fs::path& work, TBuiltIndex& built, std::vector<THeadword>* list = nullptr) {
    std::vector<THeadword> local;
    std::vector<THeadword>& headwords = list ? *list : local;
    std::string error;
    const bool ok =
        tools::dictbuild::ParseHeadwordList(
            Slurp(work / kGcideList), tools::dictbuild::EHeadwordScript::Latin, headwords, error) &&
        tools::dictbuild::BuildHeadwordIndex(THeadwordIndexShape{}, headwords, built, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

TEST_F(DemoUnitSpell, CommonMisspellingsFindTheWordMeantAmongTheFirstFiveSuggestions) {
    static_assert(std::size(kMisspellings) == 100);
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // The words of the GCIDE index by search number, rebuilt from its headword list.
    TBuiltIndex built;
    ASSERT_TRUE(GcideIndex(work, built));
    CKTDictionary* dict = project->GetDictionaryByDictID(kGcideID);
    ASSERT_NE(dict, nullptr);
    const WORD amount = dict->SupportSplChck(1) ? dict->GetSpllChckBlockAmout(1) : 3;

    CDemoSpell spell(project);
    int found = 0;
    for (const auto& [typed, meant] : kMisspellings) {
        tagNormalSearchInfo r = Request(kGcideID, 1, typed);
        r.wSplBlockAmount = amount;
        spell.InitSearch(&r);
        spell.StartSearch();
        std::vector<std::string> suggestions; // the records' headwords in list order
        for (const tagEntryInfo& e : spell.GetResultList()) {
            if (e.dwFlags & KTENTRY_HINTLINE)
                continue;
            ASSERT_LT(e.dwSearchNo, built.words.size());
            suggestions.push_back(built.words[e.dwSearchNo]);
        }
        const auto at = std::find(suggestions.begin(), suggestions.end(), meant);
        if (at != suggestions.end() && at - suggestions.begin() < 5) {
            ++found;
            continue;
        }
        // A miss: the cost the check gives the word meant over every respelling, and how far
        // its block lies from the nearest block a respelling stands in.
        BYTE phone[ktspell::kMaxPhoneCodes + 1];
        const int n = ktspell::AscToPhone(meant, phone);
        const auto sn = std::find(built.words.begin(), built.words.end(), meant);
        const long block = std::upper_bound(built.blockFirst.begin(), built.blockFirst.end(),
                                            static_cast<std::uint32_t>(sn - built.words.begin())) -
                           built.blockFirst.begin() - 1;
        int best = 1000;
        long distance = 100000;
        for (const auto& v : spell.GetVariants()) {
            int c =
                ktspell::CmpPhStr(v.bPhone, sizeof v.bPhone, phone, sizeof phone, n, v.spell.cost);
            if (c <= ktspell::kMaxCost)
                c = ktspell::CmpPhStr(phone, sizeof phone, v.bPhone, sizeof v.bPhone, v.nLength, c);
            best = std::min(best, c);
            distance = std::min(distance, std::labs(block - long(v.wBlock)));
        }
        std::printf("miss: %s -> %s: cost %d, %s, %ld blocks from the nearest respelling; first "
                    "suggestions:",
                    typed, meant, best,
                    at != suggestions.end()
                        ? ("listed at " + std::to_string(at - suggestions.begin() + 1)).c_str()
                        : "not listed",
                    distance);
        for (std::size_t i = 0; i < suggestions.size() && i < 5; ++i)
            std::printf(" %s", suggestions[i].c_str());
        std::printf("\n");
    }
    std::printf("the word meant among the first 5 suggestions: %d of %zu\n", found,
                std::size(kMisspellings));
    RecordProperty("found_in_first_five", found);
    EXPECT_GT(found, 50) << "most misspellings find the word meant";
    EXPECT_FALSE(project->GetSoftExceptionState());
}

/// Whether the check's list holds a base form of GCIDE whose entry is one of `base`'s (base
/// forms are numbered in the multi-index file's Latin index: they are known by their entries).
bool ListsBaseForm(const CKTSpellChkSearch& spell, const char* base, const TBuiltIndex& built,
                   const std::vector<THeadword>& list) {
    std::set<DWORD> entries;
    for (std::size_t n = 0; n < built.words.size(); ++n)
        if (built.words[n] == base)
            entries.insert(list[built.order[n]].dwEntry);
    EXPECT_FALSE(entries.empty()) << base;
    bool listed = false;
    for (const tagEntryInfo& e : spell.GetResultList())
        if (e.dwFlags == KTENTRY_BASEFORM) {
            EXPECT_EQ(e.wDictID, kGcideID);
            listed = listed || entries.count(e.dwEntryNo);
        }
    return listed;
}

const std::pair<const char16_t*, const char*> kInflected[] = {
    {u"took", "TAKE"}, {u"mice", "MOUSE"}, {u"children", "CHILD"}};

TEST_F(DemoUnitSpell, InflectedFormsListTheirBaseForms) {
    // GCIDE names no inflection index: the check reads the unit's kind 24 (in its multi-index
    // file, from GCIDE's head lines).
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    TBuiltIndex built;
    std::vector<THeadword> list;
    ASSERT_TRUE(GcideIndex(work, built, &list));
    CDemoSpell spell(project);
    for (const auto& [typed, base] : kInflected) {
        SCOPED_TRACE(base);
        std::string upper;
        for (const char16_t* c = typed; *c; ++c)
            upper += static_cast<char>(*c - 'a' + 'A');
        tagNormalSearchInfo r = Request(kGcideID, 1, upper);
        r.wSplBlockAmount = 3;
        spell.InitSearch(&r);
        spell.StartSearch();
        EXPECT_TRUE(ListsBaseForm(spell, base, built, list)) << base << " is not listed";
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitSpell, BaseFormsThroughTheProgramsPath) {
    // As the program starts it: the word typed in GCIDE (SetActivedDict, automatic test mode,
    // so the search runs at once), then the spelling check of it.
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    TBuiltIndex built;
    std::vector<THeadword> list;
    ASSERT_TRUE(GcideIndex(work, built, &list));
    for (const auto& [typed, base] : kInflected) {
        SCOPED_TRACE(base);
        project->SetActivedDict(kGcideID, typed, 0);
        project->SetActivedDict(kGcideID, typed, 3);
        auto* spell = dynamic_cast<CKTSpellChkSearch*>(project->GetActivedSearch());
        ASSERT_NE(spell, nullptr) << "the spelling check is the active search";
        EXPECT_EQ(project->GetActSearchInfo()->wInflectSearchNo, 0xFFFF);
        EXPECT_TRUE(ListsBaseForm(*spell, base, built, list)) << base << " is not listed";
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

} // namespace
