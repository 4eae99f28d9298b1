// Search control of the engine root: SetActivedDict's result codes and the
// request it fills, the search thread with its done message, stopping a
// running search at its next read, the spelling-check state, and the mends
// (a search that cannot start says so, a stopped or earlier search's done
// message never reaches the next one, long input is cut).
//
// The dictionaries are test subclasses made through the program's factory
// table; the search is a test search over a word list whose every step is a
// "read" that behaves like the block cache's (it ends the search thread while
// the terminate flag is set).
#include "fake_fixture.h"

#include "KTApi/WString.h"
#include "KTCommon/DictSeams.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTAndSearch.h"
#include "KTCommon/KTMultiExamSearch.h"
#include "KTCommon/KTRecordSearch.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

/// A step of the test search: ends the search thread while a stop is asked, as a block read does.
void TestRead() {
    CKTProject* project = CKTProject::GetDefaultObject();
    if (project->NeedTerminateSearch()) {
        CKTThread* thread = project->GetActivedThread();
        if (thread && thread->IsWorkerThread())
            thread->TerminateKTThread();
    }
    plat::SafePoint();
}

/// Prefix search over a word list; a run can be made to block until it is stopped.
class CTestSearch : public CKTSearch {
public:
    std::vector<std::string> words;
    std::atomic<bool> blockNext{false};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    tagNormalSearchInfo request{};
    std::vector<DWORD> hits;

    void InitSearch(tagNormalSearchInfo* r) override { request = *r; }
    void StartSearch() override {
        ++started;
        const bool block = blockNext.exchange(false);
        const std::string key(reinterpret_cast<const char*>(request.bInput));
        std::vector<DWORD> found;
        for (DWORD i = 0; i < words.size(); ++i) {
            TestRead();
            if (words[i].compare(0, key.size(), key) == 0)
                found.push_back(i);
        }
        while (block) {
            TestRead();
            plat::Sleep(1);
        }
        hits = found;
        ++finished;
    }
};

/// A dictionary whose search configuration the test sets.
class CTestDict : public CKTDictionary {
public:
    CTestDict(const TKTDictInfo* info, CKTProject* project)
        : CKTDictionary(info, nullptr, project) {}
    BYTE searchType = 1;
    BYTE multiKind = 1;
    BYTE cardType = 1;
    std::vector<BYTE> languages{1, 2};
    std::vector<WORD> list;
    CKTSearch* search = nullptr;
    CKTSearch* spellSearch = nullptr;

    BYTE GetSearchType() override { return searchType; }
    BYTE GetIsMultiSearch() override { return multiKind; }
    BYTE GetDictCardType() override { return cardType; }
    int SupportSearch(BYTE language) override {
        for (BYTE l : languages)
            if (l == language)
                return 1;
        return 0;
    }
    int SupportSplChck(BYTE) override { return 1; }
    WORD GetSpllChckBlockAmout(BYTE) override { return 9; }
    WORD GetSearchNo(BYTE language) override { return static_cast<WORD>(0x70 + language); }
    WORD GetSearchInfNo(BYTE) override { return 0xFFFF; }
    WORD GetMultiFlag(BYTE) override { return 0; }
    WORD GetSearchDictList(BYTE, BYTE, WORD* out) override {
        std::size_t n = 0;
        for (; n < list.size(); ++n)
            out[n] = list[n];
        out[n] = 0xFFFF;
        out[n + 1] = 0;
        return static_cast<WORD>(n);
    }
    CKTSearch* GetSearch(WORD, WORD) override { return search; }
    CKTSearch* GetSplChkSearch(WORD) override { return spellSearch; }
};

CTestDict* g_nextDict = nullptr;
CKTDictionary* NextDict(TKTDictInfo*, CKTCard*, CKTProject*) {
    return g_nextDict;
}
const TCustomDict kFactories[] = {{0x11, &NextDict},
                                  {0x22, &NextDict},
                                  {0x33, &NextDict},
                                  {0xF001, &NextDict},
                                  {0xFFFF, nullptr}};

class SearchControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = CKTProject::GetDefaultObject();
        project->DisableAutoTest();
        project->CleanSoftException();
        CKTProjectTestAccess::FreeObject(project);
        project->RestoreActivedSearch(nullptr, 0, 0);
        CKTProjectTestAccess::SetSearchThread(project, new CKTThread);
        project->LoadCustomDictTbl(kFactories);
        search.words = {"AA", "AB", "ABA", "ABC", "ABCD", "AC", "B", "BAB"};
        spell.words = search.words;
        for (WORD id : {WORD{0x11}, WORD{0x22}, WORD{0x33}})
            AddDict(id)->list = {id};
        dicts[2]->languages = {2}; // 0x33 searches kana only
        DrainMessages();
    }
    void TearDown() override {
        project->TerminatedSearch();
        CKTProjectTestAccess::FreeObject(project);
        project->RestoreActivedSearch(nullptr, 0, 0);
        project->GetDictionaryApp()->FreeObject();
        project->LoadCustomDictTbl(nullptr);
        DrainMessages();
        project->EnableAutoTest();
    }
    CTestDict* AddDict(WORD id) {
        TKTDictInfo info;
        info.m_DictID = id;
        info.m_CardType = 1;
        g_nextDict = new CTestDict(&info, project);
        g_nextDict->search = &search;
        g_nextDict->spellSearch = &spell;
        project->GetDictionaryApp()->GetUnitNewDictionary(&info, nullptr);
        dicts.push_back(g_nextDict);
        return g_nextDict;
    }
    /// Waits up to 5 s for the search thread to end; the done messages that arrived.
    int WaitDone() {
        int done = 0;
        for (int i = 0; i < 500 && (done == 0 || project->GetCurrentKTThread()); ++i) {
            plat::MsgWaitForMessage(10);
            done += DrainMessages().searchDone;
        }
        return done;
    }
    std::string Key() const {
        return reinterpret_cast<const char*>(project->GetActSearchInfo()->bInput);
    }

    CKTProject* project = nullptr;
    CTestSearch search;
    CTestSearch spell;
    std::vector<CTestDict*> dicts;
};

} // namespace

TEST_F(SearchControlTest, ResultCodesAndTheRequest) {
    EXPECT_EQ(project->SetActivedDict(0x11, nullptr, 0), 2) << "new dictionary, no text";
    EXPECT_EQ(project->GetActivedSearch(), &search);
    EXPECT_EQ(project->GetActivedSearchType(), 1);
    EXPECT_EQ(project->SetActivedDict(0x11, u"", 0), 0) << "same dictionary, empty text";
    EXPECT_EQ(search.started, 0);

    ASSERT_EQ(project->SetActivedDict(0x11, u"ab", 0), 1);
    EXPECT_EQ(project->GetStartSearchThread(), 1);
    EXPECT_EQ(WaitDone(), 1) << "the done message reaches the creating thread";
    EXPECT_EQ(project->SearchState(), 0);
    const tagNormalSearchInfo& r = search.request;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bInput)), "AB");
    EXPECT_EQ(r.wDictID, 0x11);
    EXPECT_EQ(r.bSearchKind, 19);
    EXPECT_EQ(r.bInputLang, 1);
    EXPECT_EQ(r.dwClassFilter, 0xFFFFFFFFu);
    EXPECT_EQ(r.wMenuNo, 0xFFFF);
    EXPECT_EQ(r.wSplBlockAmount, 9);
    EXPECT_EQ(r.wSearchNo, 0x71);
    EXPECT_EQ(r.wMultiIndexSel, 0x11);
    ASSERT_NE(r.GetDictList(), nullptr);
    EXPECT_EQ(r.GetDictList()[0], 0x11);
    EXPECT_EQ(r.GetDictList()[1], 0xFFFF);
    EXPECT_EQ(search.hits, (std::vector<DWORD>{1, 2, 3, 4}));
    EXPECT_EQ(project->GetActivedLangID(), 1);

    // Switching dictionaries and searching: 3. Spaces and case go from the key.
    ASSERT_EQ(project->SetActivedDict(0x22, u"  a b C", 0), 3);
    EXPECT_EQ(WaitDone(), 1);
    EXPECT_EQ(Key(), "ABC");
    EXPECT_EQ(search.request.wDictID, 0x22);

    // Input type 1 fills the request and starts nothing.
    const int before = search.started;
    EXPECT_EQ(project->SetActivedDict(0x11, u"cd", 1), 2);
    EXPECT_EQ(Key(), "CD");
    EXPECT_EQ(search.started, before);
    EXPECT_EQ(project->GetCurrentKTThread(), nullptr);

    // A dictionary that cannot search the input's language: switched, nothing started.
    EXPECT_EQ(project->SetActivedDict(0x33, u"ab", 0), 2);
    EXPECT_EQ(search.started, before);
    EXPECT_EQ(project->GetActivedLangID(), 3)
        << "Latin input for a kana-only dictionary is class 3";

    // The automatic-test mode runs the search on the calling thread.
    project->EnableAutoTest();
    EXPECT_EQ(project->SetActivedDict(0x11, u"abc", 0), 4);
    EXPECT_EQ(search.hits, (std::vector<DWORD>{3, 4}));
    EXPECT_EQ(project->GetCurrentKTThread(), nullptr);
    project->DisableAutoTest();
    EXPECT_EQ(DrainMessages().searchDone, 0);
}

TEST_F(SearchControlTest, ASearchThatCannotStartSaysSo) {
    CKTProjectTestAccess::FreeObject(project); // no search thread object
    EXPECT_EQ(project->SetActivedDict(0x11, u"ab", 0), 2) << "switched, not started";
    EXPECT_EQ(project->SetActivedDict(0x11, u"abc", 0), 0);
    EXPECT_EQ(project->GetStartSearchThread(), 0);
    EXPECT_EQ(project->SearchState(), 0);
    EXPECT_EQ(search.started, 0);

    // While a soft exception stands nothing starts either.
    CKTProjectTestAccess::SetSearchThread(project, new CKTThread);
    try {
        project->RaiseSoftException(0xE0000001);
    } catch (const CKTSoftException&) {
    }
    EXPECT_EQ(project->SetActivedDict(0x11, u"ab", 0), 0);
    EXPECT_EQ(project->GetCurrentKTThread(), nullptr);
    project->CleanSoftException();
    DrainMessages();
}

TEST_F(SearchControlTest, InputLongerThan250UnitsIsCut) {
    const std::u16string longText(400, u'a');
    ASSERT_EQ(project->SetActivedDict(0x11, longText.c_str(), 0), 3);
    WaitDone();
    EXPECT_EQ(CWString::WStrLen(CKTProjectTestAccess::LastInput(project)), 250u);
    EXPECT_EQ(Key(), std::string(250, 'A'));
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(CKTProjectTestAccess::SearchKey(project))),
              250u);

    // Kana input of that length stays inside the key's room too.
    const std::u16string kana(400, u'\u30A2');
    WCHAR cleaned[252];
    EXPECT_EQ(project->CheckInputLanguage(kana.c_str(), cleaned, 0), 4);
    EXPECT_EQ(CWString::WStrLen(cleaned), 250u);
    BYTE key[502];
    WORD cls = 0;
    project->CleanInputString(kana.c_str(), key, &cls);
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(key[0], 0x82);
    EXPECT_EQ(key[1], 0xA0) << "katakana A becomes hiragana A";
    EXPECT_EQ(key[498], 0x82);
    EXPECT_EQ(key[500], 0);
    EXPECT_EQ(key[501], 0);
}

TEST_F(SearchControlTest, StoppingEndsTheSearchAtItsNextReadAndNothingMixes) {
    search.blockNext = true;
    ASSERT_EQ(project->SetActivedDict(0x11, u"a", 0), 3);
    for (int i = 0; i < 500 && search.started == 0; ++i)
        plat::Sleep(2);
    ASSERT_EQ(search.started, 1);
    EXPECT_EQ(project->SearchState(), 1);

    ASSERT_EQ(project->SetActivedDict(0x11, u"abc", 0), 1) << "the next search stops the first";
    EXPECT_EQ(WaitDone(), 1) << "only the next search tells of its end";
    EXPECT_EQ(search.started, 2);
    EXPECT_EQ(search.finished, 1) << "the stopped search never finished";
    EXPECT_EQ(search.hits, (std::vector<DWORD>{3, 4}));

    // A stop with nothing running returns at once.
    project->TerminatedSearch();
    EXPECT_EQ(project->NeedTerminateSearch(), 0);
    EXPECT_EQ(DrainMessages().searchDone, 0);
}

TEST_F(SearchControlTest, AnEarlierSearchsDoneMessageNeverReachesTheNext) {
    ASSERT_EQ(project->SetActivedDict(0x11, u"ab", 0), 3);
    for (int i = 0; i < 500 && project->GetCurrentKTThread(); ++i)
        plat::Sleep(2);
    ASSERT_EQ(project->GetCurrentKTThread(), nullptr)
        << "the first search has ended and told of it";
    // The program had no time to take the message before the next search starts.
    ASSERT_EQ(project->SetActivedDict(0x11, u"b", 0), 1);
    EXPECT_EQ(WaitDone(), 1);
    plat::Sleep(20);
    EXPECT_EQ(DrainMessages().searchDone, 0);
    EXPECT_EQ(search.hits, (std::vector<DWORD>{6, 7}));
}

TEST_F(SearchControlTest, SpellingCheckStateEntersAndLeaves) {
    project->EnableAutoTest();
    ASSERT_EQ(project->SetActivedDict(0x11, u"\u6F22", 0), 2) << "kanji input, no class-3 support";
    EXPECT_EQ(project->SetActivedDict(0x11, u"\u6F22", 3), 0)
        << "a spelling check of kanji is refused";
    EXPECT_EQ(project->GetActivedSearchType(), 1);
    EXPECT_EQ(project->IsSplChkSearch(), 0);

    ASSERT_EQ(project->SetActivedDict(0x11, u"abx", 0), 4);
    EXPECT_EQ(project->SetActivedDict(0x11, u"abx", 3), 4);
    EXPECT_EQ(project->GetActivedSearchType(), 5);
    EXPECT_EQ(project->IsSplChkSearch(), 1);
    EXPECT_EQ(project->GetActivedSearch(), &spell);
    EXPECT_EQ(project->SplChkGetSearch(), &search);
    EXPECT_EQ(spell.started, 1);
    EXPECT_EQ(project->SetActivedDict(0x11, u"abx", 3), 0) << "again while it is active";

    // An ordinary search leaves it and restores the saved type and search.
    EXPECT_EQ(project->SetActivedDict(0x11, u"ab", 0), 4);
    EXPECT_EQ(project->GetActivedSearchType(), 1);
    EXPECT_EQ(project->IsSplChkSearch(), 0);
    EXPECT_EQ(project->GetActivedSearch(), &search);
}

TEST_F(SearchControlTest, SearchObjectsAndDictionaryLists) {
    EXPECT_EQ(project->GetDefaultSearch(0x1234, 6), CKTRecordSearch::GetDefaultObject());
    EXPECT_EQ(KTGetDefaultSearch(project, 0xF009, 6), CKTRecordSearch::GetDefaultObject());
    EXPECT_EQ(project->GetDefaultSearch(0x1234, 1), nullptr) << "no such dictionary";

    // Example and phrase searches: the multi-dictionary one for a dictionary of multi kind 2.
    dicts[0]->multiKind = 2;
    EXPECT_EQ(project->GetDefaultSearch(0x11, 2), CKTMultiExamSearch::GetDefaultObject(project));
    dicts[0]->multiKind = 1;
    EXPECT_EQ(project->GetDefaultSearch(0x11, 2), CKTAndSearch::GetDefaultObject(project));

    // A multi-dictionary ID merges its unit card's list (no SD card here), ended by 0xFFFF, 0.
    CTestDict* multi = AddDict(0xF001);
    multi->list = {0x11, 0x22};
    project->EnableAutoTest();
    EXPECT_EQ(project->SetActivedDict(0xF001, u"ab", 0), 4);
    const WORD* list = CKTProjectTestAccess::SearchDictList(project);
    EXPECT_EQ(std::vector<WORD>(list, list + 4), (std::vector<WORD>{0x11, 0x22, 0xFFFF, 0}));
    EXPECT_EQ(search.request.GetDictList(), list);

    // The longest lists a configuration value can name (130 dictionaries) are read whole, for a
    // multi-dictionary ID and for an ordinary dictionary.
    for (CTestDict* dict : {multi, dicts[0]}) {
        const WORD id = dict == multi ? WORD{0xF001} : WORD{0x11};
        SCOPED_TRACE(id);
        dict->list.clear();
        for (int i = 0; i < 130; ++i)
            dict->list.push_back(i % 2 ? WORD{0x22} : WORD{0x11});
        EXPECT_EQ(project->SetActivedDict(id, u"ab", 0), 4);
        std::vector<WORD> expected = dict->list;
        expected.push_back(0xFFFF);
        expected.push_back(0);
        EXPECT_EQ(std::vector<WORD>(list, list + expected.size()), expected);
    }

    // A dictionary whose list is empty searches nothing.
    dicts[1]->list.clear();
    const int before = search.started;
    EXPECT_EQ(project->SetActivedDict(0x22, u"ab", 0), 2);
    EXPECT_EQ(search.started, before);
}
