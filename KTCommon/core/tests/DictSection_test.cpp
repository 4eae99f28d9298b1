// Tests of the dictionary sections: numbers and icons, code lists, the
// conditions for making a dictionary, user dictionaries, search languages and
// their lists, clean-list rules, dictionary libraries and the SD-card IDs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ConfigFakeHost.h"
#include "KTCommon/DictIcon.h"

using namespace cfgtest;

namespace {

// Each test builds a configuration from an in-memory source and a fake host. The host records
// every dictionary the section reader asks it to make.
class DictSectionTest : public ::testing::Test {
protected:
    // The icon table is shared by all tests, so clearing it makes the first label code in each
    // test 0xE102.
    void SetUp() override { CDictIconTable::GetInstance().Clear(); }

    /// Loads a unit configuration with the card (DataPath "D") and `sections`; returns
    /// ReadDictionaryInfo of section `name`.
    int Read(std::u16string_view sections, const char16_t* name = u"X") {
        // The card's DataPath is "D", so a single dictionary's FileName resolves under
        // "/e-dict/D/". The sections are appended straight after an empty [DICTLIST], so loading
        // the card makes no dictionary from them.
        PutUnitProfile(source, u"[CARDINFO]\r\nCardNo = 1\r\nCardName = C\r\nCardVersion = QVGA\r\nDataPath = D\r\n"
                               u"[DICTLIST]\r\n" + std::u16string(sections));
        // A new configuration is made on every call. The host and the source persist across calls,
        // and the source's file is replaced each time.
        config = std::make_unique<CTestConfig>(nullptr, &host, &source);
        EXPECT_EQ(config->LoadCard(1), 1);
        // Clearing the list after LoadCard leaves in host.dicts only what ReadDictionaryInfo of
        // `name` creates.
        host.dicts.clear();
        return config->ReadDictionaryInfo(name);
    }

    // Checks that exactly one dictionary was made and returns it for inspection.
    CFakeHost::TDict& Only() {
        EXPECT_EQ(host.dicts.size(), 1u);
        return host.dicts.front();
    }

    CMemorySource source;
    CFakeHost host;
    std::unique_ptr<CTestConfig> config;
};

/// A minimal valid section "X" followed by `extra` lines.
std::u16string Section(std::u16string_view extra, std::u16string_view multi = u"SingleDict") {
    // The section holds the keys that WhatMakesNoDictionary shows are required (DictID, DictName,
    // IsMulti, SearchLangCount), plus one KANJI language, so `extra` lines only add to a section
    // that already reads.
    return u"[X]\r\nDictID = 0x21\r\nDictName = Name\r\nIsMulti = " + std::u16string(multi) +
           u"\r\nSearchType = NormalSearch\r\nFileName = x.bin\r\nSearchLangCount = 1\r\nSearchLangType01 = KANJI\r\n" +
           std::u16string(extra);
}

} // namespace

TEST_F(DictSectionTest, DefaultsOfAMinimalSection) {
    ASSERT_EQ(Read(Section(u"")), 1);
    const TKTDictInfo& info = Only().info;
    EXPECT_EQ(info.m_DictID, 0x21);
    // FileMapNo and DictIcon keep 0xFFFF when they have no key. IgnoreCodeByExpandHeadWord becomes
    // 0xFFFF here, although TKTDictInfo itself starts it at 0.
    EXPECT_EQ(info.m_FileMapNo, 0xFFFF);
    EXPECT_EQ(info.m_DictIcon, 0xFFFF);
    EXPECT_EQ(info.m_IgnoreCodeByExpandHeadWord, 0xFFFF);
    EXPECT_EQ(info.m_DictSelectList, 0);
    EXPECT_EQ(info.m_NonsupportFont12, 0);
    EXPECT_EQ(info.m_TaskID, 0);
    // Version 1 and CardType 1 come from the card read with LoadCard(1), not from keys in the
    // section.
    EXPECT_EQ(info.m_Version, 1);
    EXPECT_EQ(info.m_CardType, 1);
    EXPECT_EQ(info.m_FileName, u"/e-dict/D/x.bin");
    EXPECT_TRUE(info.m_ExmCode.empty());
    // The KANJI language is found under language number 3.
    const CKTSearchLangInfo* kanji = Only().search->GetLangInfo(3);
    ASSERT_NE(kanji, nullptr);
    EXPECT_EQ(kanji->GetSearchNo(), 0xFFFF);
    EXPECT_EQ(kanji->GetSearchInfNo(), 0xFFFF);
    EXPECT_EQ(kanji->GetMultiFlag(), 0);
    EXPECT_EQ(kanji->GetSpellChkFlag(), 0);
    // With no SpellCheckBlockAmout key the block amount is 3, and the code type is 0xFF.
    EXPECT_EQ(kanji->GetSpllChckBlockAmout(), 3);
    EXPECT_EQ(kanji->GetCodeType(), 0xFF);
    EXPECT_EQ(kanji->GetSearchId(), 0);
    EXPECT_EQ(kanji->GetSearchDictList(), nullptr);
}

TEST_F(DictSectionTest, EveryNumberKeyFillsItsMember) {
    ASSERT_EQ(Read(Section(u"FileMapNo=1\r\nDictSelectList=2\r\nDictFullText=3\r\nIdiomType=4\r\nDisplayIcon=5\r\n"
                           u"PinyinSearch=6\r\nHWAndListFlag=7\r\nExchangeExmLst=8\r\nExchangeJapExmLst=9\r\n"
                           u"NotDisplayHeadStrInExam=10\r\nDisplayAllTextInExam=11\r\nJumpToPhraseShowIcon=12\r\n"
                           u"DisplayUnderLineInList=13\r\nIgnoreCodeByExpandHeadWordInExam=14\r\n"
                           u"ExamListHasMultiLine=15\r\nIsPinyinDictID=16\r\nNonsupportFont12=17\r\nTaskID=18\r\n"
                           u"NormalSearchId=19\r\nPhrSearchId=20\r\nDictFullName = Full Name\r\n")),
              1);
    const TKTDictInfo& i = Only().info;
    const WORD got[] = {i.m_FileMapNo, i.m_DictSelectList, i.m_FullText, i.m_IdiomType, i.m_DisplayIcon,
                        i.m_PinyinSearch, i.m_HWAndListFlag, i.m_ExchangeExmLst, i.m_ExchangeJapExmLst,
                        i.m_NotDisplayHeadStrInExam, i.m_DisplayAllTextInExam, i.m_JumpToPhraseShowIcon,
                        i.m_DisplayUnderLineInList, i.m_IgnoreCodeByExpandHeadWord, i.m_ExamListHasMultiLine,
                        i.m_IsPinyinDictID, i.m_NonsupportFont12, i.m_TaskID, i.m_NormalSearchId, i.m_PhrSearchId};
    // Each key is given its position (1 to 20) in the order of the `got` array, so got[n] == n + 1
    // ties every key to its own member and would catch two members being swapped.
    for (WORD n = 0; n < 20; ++n) EXPECT_EQ(got[n], n + 1);
    EXPECT_EQ(i.m_DictFullName, u"Full Name");
}

// A DictIcon value that reads as a hex or decimal number is used as the code directly. Anything
// else, including "0x12G", becomes the label of a new icon.
TEST_F(DictSectionTest, DictIconNumbersAndLabels) {
    struct {
        const char16_t* value;
        WORD expected;
        const char16_t* label; // null: no icon made
    } const cases[] = {
        {u"0xE0C1", 0xE0C1, nullptr},
        {u"57537", 57537, nullptr},
        {u"Ko", 0xE102, u"Ko"},                   // the first label takes 0xE102 after the default
        {u"\"Ko Jp\"", 0xE102, u"Ko Jp"},         // surrounding quotes are dropped
        {u"\"x", 0xE102, u""},                    // first and last unit go, whatever they are
        {u"0x12G", 0xE102, u"0x12G"},
        {u"ABCDEFGHIJKLMNOPQRST", 0xE102, u"ABCDEFGHIJKLMNO"}, // a label keeps 15 units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        // Clearing before each case makes every label case get 0xE102.
        CDictIconTable::GetInstance().Clear();
        ASSERT_EQ(Read(Section(u"DictIcon = " + std::u16string(c.value) + u"\r\n")), 1);
        EXPECT_EQ(Only().info.m_DictIcon, c.expected);
        CDictIconTable& icons = CDictIconTable::GetInstance();
        if (c.label == nullptr) {
            // A numeric code creates no table entry, so the count stays 0.
            EXPECT_EQ(icons.GetCount(), 0u);
        } else {
            EXPECT_EQ(std::u16string(icons.FindLabel(c.expected)), c.label);
            // Making the first label icon also makes the default 0xE101 entry.
            EXPECT_EQ(std::u16string(icons.FindLabel(0xE101)), u"ユーザー");
            // 0x21 is the DictID written by Section.
            EXPECT_EQ(icons.FindEntry(c.expected)->m_DictID, 0x21); // the icon is bound to the dictionary
        }
    }
}

TEST_F(DictSectionTest, CodeLists) {
    // Items are split at ',' or the fullwidth comma U+FF0C, blanks are trimmed, empty items are
    // skipped, and each item is read as hex or decimal. For example, 0x4E00 and 19968 are the same
    // unit, and " //pair" after a blank is a comment.
    ASSERT_EQ(Read(Section(u"DictExpCode = 1,0x2\xFF0C 3\r\nDictQinziCode = , \xFF0C ,\r\n"
                           u"ExchangeKanjiString = 0x4E00, 19968 //pair\r\nRemoveCodeAfterRefBook = 0xFF02,0xff03\r\n"
                           u"NoDispCharAtStringHead = 7\r\nNoDispCharAtStringTail = 8\r\nNoDispPairCtrlCodesInStrHT=9,10\r\n"
                           u"BeginWordOfIgnoreExmHeadStr = 11\r\nNoDispCodeInExheadInFull = 12\r\nDictExmCode = 13\r\n")),
              1);
    const TKTDictInfo& i = Only().info;
    EXPECT_EQ(i.m_ExpCode, u"\x0001\x0002\x0003");
    // A list made only of separators and blanks gives an empty string.
    EXPECT_TRUE(i.m_QinziCode.empty());
    EXPECT_EQ(i.m_ExchangeKanji, u"\x4E00\x4E00");
    EXPECT_EQ(i.m_RemoveCodeAfterRefBook, u"\xFF02\xFF03");
    EXPECT_EQ(i.m_NoDispCharAtHead, u"\x0007");
    EXPECT_EQ(i.m_NoDispCharAtTail, u"\x0008");
    EXPECT_EQ(i.m_NoDispPairCtrlCodes, u"\x0009\x000A");
    EXPECT_EQ(i.m_BeginWordOfIgnoreExmHead, u"\x000B");
    EXPECT_EQ(i.m_NoDispCodeInExheadInFull, u"\x000C");
    EXPECT_EQ(i.m_ExmCode, u"\x000D");
}

TEST_F(DictSectionTest, WhatMakesNoDictionary) {
    struct {
        const char* name;
        const char16_t* section;
    } const cases[] = {
        {"no SearchLangCount", u"[X]\r\nDictID=1\r\nDictName=N\r\nIsMulti=SingleDict\r\nSearchType=NormalSearch\r\n"},
        {"no DictName", u"[X]\r\nDictID=1\r\nSearchLangCount=1\r\nIsMulti=SingleDict\r\nSearchType=NormalSearch\r\n"},
        {"no DictID", u"[X]\r\nDictName=N\r\nSearchLangCount=1\r\nIsMulti=SingleDict\r\nSearchType=NormalSearch\r\n"},
        {"no IsMulti", u"[X]\r\nDictID=1\r\nDictName=N\r\nSearchLangCount=1\r\nSearchType=NormalSearch\r\n"},
        {"unknown IsMulti", u"[X]\r\nDictID=1\r\nDictName=N\r\nSearchLangCount=1\r\nIsMulti=Many\r\nSearchType=NormalSearch\r\n"},
        {"no section", u"[Y]\r\n"},
    };
    // Every case either lacks a required key or names an unknown IsMulti kind. Each returns 0
    // before the host is asked for a dictionary, so host.dicts stays empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.section), 0);
        EXPECT_TRUE(host.dicts.empty());
    }
    // An unknown search type gives 255, which is accepted (only 0 is refused).
    ASSERT_EQ(Read(u"[X]\r\nDictID=1\r\nDictName=N\r\nSearchLangCount=1\r\nSearchLangType01=ENGLISH\r\n"
                   u"IsMulti=SingleDict\r\n"),
              1);
    EXPECT_EQ(Only().search->GetSearchType(), 255);
}

TEST_F(DictSectionTest, FactoryWithoutDictionaryFailsTheSection) {
    // The host's factory returns no dictionary, so even a complete section reads as 0.
    host.refuseDicts = true;
    EXPECT_EQ(Read(Section(u"")), 0);
}

TEST_F(DictSectionTest, SearchLanguagesAndLists) {
    // Multi-dictionary: a language without lists fails; a missing list fails.
    EXPECT_EQ(Read(Section(u"", u"MultiDicts")), 0);
    // The count promises two lists but only list 01 is present, which fails a multi-dictionary
    // section.
    EXPECT_EQ(Read(Section(u"SearchDictListCount01 = 2\r\nSearchDictList0101 = A\r\n", u"MultiDicts")), 0);
    EXPECT_EQ(Read(Section(u"SearchDictListCount01 = 0xFFFF\r\n", u"MultiDicts")), 0); // 0xFFFF counts as 0
    // Single dictionary: lists are optional, and a missing one is skipped.
    ASSERT_EQ(Read(Section(u"SearchDictListCount01 = 3\r\nSearchDictList0102 = A , B\xFF0C\x3000 C \r\n")), 1);
    const CKTSearchDictListSet* lists = Only().search->GetLangInfo(3)->GetSearchDictList();
    ASSERT_NE(lists, nullptr);
    ASSERT_EQ(lists->GetListCount(), 1u);
    // The only list read had key number 02, yet it gets index 0.
    EXPECT_EQ(lists->GetList(0)->GetIndexNo(), 0); // lists are numbered in the order they were added
    EXPECT_EQ(lists->GetList(0)->GetNames(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // The multi-dictionary file name is kept as written.
    ASSERT_EQ(Read(Section(u"SearchDictListCount01 = 1\r\nSearchDictList0101 = A\r\n", u"MultiDicts")), 1);
    // A single dictionary's name would be "/e-dict/D/x.bin" instead.
    EXPECT_EQ(Only().info.m_FileName, u"x.bin");
}

TEST_F(DictSectionTest, SingleDictionaryReadsOnlyThePresentListsUpToTheCount) {
    // The lists a single dictionary's section holds are read in the order of their numbers,
    // as the loop over every number up to the count reads them; keys that no number spells
    // ("01001", "011", a letter) are not lists. With a count of 0xFFFE each present list is
    // found without trying every number.
    const std::u16string lists = u"SearchDictList0150 = C\r\nSearchDictList0103 = A\r\n"
                                 u"SearchDictList01100 = D\r\nsearchdictlist0107 = B\r\nSearchDictList0107 = B2\r\n"
                                 u"SearchDictList01001 = X1\r\nSearchDictList011 = X2\r\nSearchDictList010x = X3\r\n"
                                 u"SearchDictList0100 = X4\r\nSearchDictList0203 = X5\r\nSearchDictList0160 = //\r\n";
    // Traced: 0107 gives B because the lowercase key comes first and key lookups ignore case. 0160
    // has an empty value (blank then "//"), so nothing is stored. 0100 (list 0) and 0203 (language
    // 02) are never reached. So 100 includes D, 99 stops before it, 50 still reaches C, 7 reaches
    // A and B, and 2 finds none.
    struct {
        const char16_t* count;
        std::vector<std::u16string> names;
    } const cases[] = {
        {u"0xFFFE", {u"A", u"B", u"C", u"D"}},
        {u"100", {u"A", u"B", u"C", u"D"}},
        {u"99", {u"A", u"B", u"C"}},
        {u"50", {u"A", u"B", u"C"}},
        {u"7", {u"A", u"B"}},
        {u"2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.count, c.count + std::char_traits<char16_t>::length(c.count)));
        ASSERT_EQ(Read(Section(u"SearchDictListCount01 = " + std::u16string(c.count) + u"\r\n" + lists)), 1);
        const CKTSearchDictListSet* set = Only().search->GetLangInfo(3)->GetSearchDictList();
        std::vector<std::u16string> names;
        // When no list is read the set can be null, so the loop tests `set` before counting.
        for (std::size_t i = 0; set != nullptr && i < set->GetListCount(); ++i) {
            names.push_back(set->GetList(i)->GetNames().at(0));
        }
        EXPECT_EQ(names, c.names);
    }
}

// ENGLISH turns spell checking on with 3 blocks by default. SpellCheckBlockAmout is taken only
// while the flag is nonzero, so a flag of 0 keeps 3 and plain KOREAN ignores the 5. KOREAN with
// flag 2 takes 5.
TEST_F(DictSectionTest, SpellingCheckSettings) {
    struct {
        const char16_t* lines;
        WORD flag;
        WORD blocks;
    } const cases[] = {
        {u"SearchLangType02 = ENGLISH\r\n", 1, 3},
        {u"SearchLangType02 = ENGLISH\r\nSpellCheckBlockAmout02 = 5\r\n", 1, 5},
        {u"SearchLangType02 = ENGLISH\r\nSearchCanSpellChk02 = 0\r\nSpellCheckBlockAmout02 = 5\r\n", 0, 3},
        {u"SearchLangType02 = KOREAN\r\nSpellCheckBlockAmout02 = 5\r\n", 0, 3},
        {u"SearchLangType02 = KOREAN\r\nSearchCanSpellChk02 = 2\r\nSpellCheckBlockAmout02 = 5\r\n", 2, 5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Read(u"[X]\r\nDictID=1\r\nDictName=N\r\nIsMulti=SingleDict\r\nSearchType=NormalSearch\r\n"
                       u"SearchLangCount=2\r\nSearchLangType01=JAPANESE\r\n" + std::u16string(c.lines)),
                  1);
        const CKTSearchInfo& search = *Only().search;
        // The second language is found under index 1 or index 4, and whichever of them exists is
        // checked.
        const CKTSearchLangInfo* lang = search.GetLangInfo(1) != nullptr ? search.GetLangInfo(1) : search.GetLangInfo(4);
        ASSERT_NE(lang, nullptr);
        EXPECT_EQ(lang->GetSpellChkFlag(), c.flag);
        EXPECT_EQ(lang->GetSpllChckBlockAmout(), c.blocks);
    }
}

TEST_F(DictSectionTest, MissingLanguageTypeFails) {
    // SearchLangCount is 2 but SearchLangType02 is missing, so the read returns 0.
    EXPECT_EQ(Read(u"[X]\r\nDictID=1\r\nDictName=N\r\nIsMulti=SingleDict\r\nSearchType=NormalSearch\r\n"
                   u"SearchLangCount=2\r\nSearchLangType01=JAPANESE\r\n"),
              0);
    EXPECT_EQ(host.dicts.size(), 1u); // the dictionary exists, its configuration is incomplete
}

TEST_F(DictSectionTest, CleanListRules) {
    // JAPANESE, PhraseSearch and RemovedBetweens each read as 2. RemovedBetweens turns its Defined
    // list into codes, while m_Defined keeps the raw text.
    ASSERT_EQ(Read(Section(u"CleanListStringCount = 2\r\n"
                           u"CleanListRuleLang01 = JAPANESE\r\nCleanListRuleSearch01 = PhraseSearch\r\n"
                           u"CleanListRuleType01 = RemovedBetweens\r\nCleanListRuleDefined01 = 0xFF08, 0xFF09\r\n"
                           u"CleanListRuleLang02 = ENGLISH\r\nCleanListRuleSearch02 = NormalSearch\r\n"
                           u"CleanListRuleType02 = RemovedAttr\r\nCleanListRuleDefined02 = 1, 2\r\n")),
              1);
    const CKTCleanListRuleSet& rules = *Only().rules;
    ASSERT_EQ(rules.GetRuleCount(), 2u);
    EXPECT_EQ(rules.GetRule(0)->m_Lang, 2);
    EXPECT_EQ(rules.GetRule(0)->m_SearchType, 2);
    EXPECT_EQ(rules.GetRule(0)->m_RemovedType, 2);
    EXPECT_EQ(rules.GetRule(0)->m_Codes, u"\xFF08\xFF09");
    EXPECT_EQ(rules.GetRule(1)->m_Defined, u"1, 2");
    EXPECT_TRUE(rules.GetRule(1)->m_Codes.empty()); // RemovedAttr keeps no codes
    // A rule with a key missing fails the section.
    EXPECT_EQ(Read(Section(u"CleanListStringCount = 1\r\nCleanListRuleLang01 = JAPANESE\r\n"
                           u"CleanListRuleSearch01 = PhraseSearch\r\nCleanListRuleType01 = RemovedCode\r\n")),
              0);
}

TEST_F(DictSectionTest, UserDictionarySection) {
    // IsMulti = UserDict is enough here, and SearchLangCount is not needed. The file name gets the
    // card's data path before the host checks it.
    ASSERT_EQ(Read(u"[X]\r\nDictID = 0x3001\r\nIsMulti = UserDict\r\nFileName = my.usr\r\nDictName = Mine\r\n"), 1);
    const CFakeHost::TDict& d = Only();
    EXPECT_EQ(host.userDictChecks, (std::vector<std::u16string>{u"/e-dict/D/my.usr"}));
    EXPECT_EQ(d.maker, "plain");
    EXPECT_EQ(d.card, nullptr); // no user card exists while the unit's configuration is read
    // Attribute 0x0410, icon 2 and card type 3 are fixed for a user dictionary rather than read
    // from keys.
    EXPECT_EQ(d.info.m_Attribute, 0x0410);
    EXPECT_EQ(d.info.m_DictIcon, 2);
    EXPECT_EQ(d.info.m_CardType, 3);
    EXPECT_EQ(d.info.m_Version, 1);
    EXPECT_FALSE(d.search); // nothing more is read for a user dictionary
    // When the host refuses the user file, the read returns 0 and no dictionary is made. This
    // second section also has no DictName line.
    host.acceptUserDict = false;
    EXPECT_EQ(Read(u"[X]\r\nDictID = 0x3001\r\nIsMulti = UserDict\r\nFileName = my.usr\r\n"), 0);
    EXPECT_TRUE(host.dicts.empty());
}

TEST_F(DictSectionTest, DictionaryLibrary) {
    // The resolved name is the full path of the name as written; a plug-in folder whose name is
    // not UTF-8 gives U+FFFD for the stray byte and keeps the rest of the path.
    const auto base = std::filesystem::temp_directory_path();
    struct {
        std::string folder;
        std::u16string expectedFolder;
    } const cases[] = {
        {"vardelin-dictlib-test", u"vardelin-dictlib-test"},
        {"vardelin-dictlib-caf\xE9-x", u"vardelin-dictlib-caf\xFFFD-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto dir = base / c.folder;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "libDictX.so") << "x";
        // A fresh host makes dictLibraries hold only this case's call and points its plug-in
        // folder at this case's directory.
        host = CFakeHost();
        host.pluginFolder = dir.string();
        ASSERT_EQ(Read(Section(u"CustomDictDLL = DictX.Dll\r\n")), 1);
        EXPECT_EQ(Only().maker, "library");
        EXPECT_EQ(host.dictLibraries,
                  (std::vector<std::u16string>{base.u16string() + u"/" + c.expectedFolder + u"/DictX.Dll"}));
        // No "libNone.so" exists, so the section fails and no dictionary is made.
        EXPECT_EQ(Read(Section(u"CustomDictDLL = None.Dll\r\n")), 0);
        EXPECT_TRUE(host.dicts.empty());
        EXPECT_EQ(Read(Section(u"CustomDictDLL = libDictX.so\r\n")), 0); // maps to "liblibDictX.so.so"
        std::filesystem::remove_all(dir);
    }
}

TEST_F(DictSectionTest, SDCardMultiCardIDs) {
    // The SD card's configuration (never reached from LoadCard, built lean): kind 2.
    const std::u16string card = u"[CARDINFO]\r\nCardNo = 1\r\nCardName = SD\r\nCardVersion = VGA\r\n[DICTLIST]\r\n";
    auto multi = [](const char16_t* id) {
        return u"[X]\r\nDictID = " + std::u16string(id) + u"\r\nDictName = M\r\nDictSelectList = 1\r\nIsMulti = MultiCards\r\n"
               u"SearchType = NormalSearch\r\nSearchLangCount = 1\r\nSearchLangType01 = ENGLISH\r\n"
               u"SearchDictListCount01 = 1\r\nSearchDictList0101 = A\r\n";
    };
    // Each case gives the DictID written in the section, whether the host already has it, the
    // DictID the dictionary ends up with, and its DictSelectList. When the host has the ID,
    // another ID is taken and DictSelectList becomes 0. When it doesn't, the written ID and
    // DictSelectList 1 are kept.
    struct {
        const char16_t* id;
        bool exists;
        WORD expected;
        WORD selectList;
    } const cases[] = {
        {u"0xF001", true, 0xF004, 0}, {u"0xF001", false, 0xF001, 1}, {u"0xF003", true, 0xF006, 0},
        {u"0xFFF2", true, 0xF005, 0}, {u"0xFFFB", true, 0xF007, 0},
    };
    for (const auto& c : cases) {
        host = CFakeHost();
        // The four hex digits after "0x" (characters 2 to 5) are parsed to register the ID as one
        // the host already has.
        if (c.exists) host.existingDicts.insert(static_cast<WORD>(std::stoi(std::string(c.id + 2, c.id + 6), nullptr, 16)));
        // LoadCardFrom(2, "/mnt/extsd/") reads the card from "edData/MI/ProjCard.bin" under that
        // root.
        source.files[u"/mnt/extsd/edData/MI/ProjCard.bin"] = Utf16(card + multi(c.id));
        CTestConfig sd(nullptr, &host, &source);
        ASSERT_EQ(sd.LoadCardFrom(2, u"/mnt/extsd/"), 1);
        ASSERT_EQ(host.dicts.size(), 0u); // DICTLIST is empty; read the section directly
        ASSERT_EQ(sd.ReadDictionaryInfo(u"X"), 1);
        EXPECT_EQ(Only().info.m_DictID, c.expected);
        EXPECT_EQ(Only().info.m_DictSelectList, c.selectList);
        EXPECT_EQ(Only().info.m_CardType, 2);
        EXPECT_EQ(Only().maker, "plain"); // kind 2 uses the plain factory
    }
}

TEST_F(DictSectionTest, SDCardContainerEntry) {
    // With an SD card number, the card's text comes from the container and no unit file is opened.
    const auto dir = std::filesystem::temp_directory_path() / "vardelin-container-config";
    std::filesystem::create_directories(dir);
    const Bytes text = Utf16(u"[CARDINFO]\r\nCardNo = 5\r\nCardName = FromContainer\r\n[DICTLIST]\r\n");
    // The header fields are little-endian. They give count 1, then one directory entry: card 5,
    // text offset 14 (4 count bytes plus one 10-byte entry) and the text's size, which is held in
    // its low byte only.
    Bytes file = {1, 0, 0, 0, 5, 0, 14, 0, 0, 0, static_cast<BYTE>(text.size()), 0, 0, 0};
    // Each text byte is XORed with kCardContainerKey, the same way ContainerTest::Write stores its
    // entries.
    for (BYTE b : text) file.push_back(static_cast<BYTE>(b ^ ktprofile::kCardContainerKey));
    std::ofstream((dir / "AllCard.dat").string(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    // The host reports SD card number 5, which selects the container's entry for card 5.
    host.sdCardNo = 5;
    CTestConfig sd(nullptr, &host, &source);
    sd.GetProfile()->SetContainerPath((dir / "AllCard.dat").string());
    ASSERT_EQ(sd.LoadCardFrom(2, u"/mnt/extsd/"), 1);
    // The card text came from the container, so the source never opened a file.
    EXPECT_EQ(source.opens, 0);
    ASSERT_EQ(host.cards.size(), 1u);
    EXPECT_EQ(host.cards[0].m_CardName, u"FromContainer");
    EXPECT_EQ(host.cards[0].m_CardType, 2);
    std::filesystem::remove_all(dir);
}
