// Cards, dictionaries and the dictionary list: the files a card registers,
// the verify-files suffix match, the factories and their caches, the
// preparation of records for the history and word collection, and the list's
// queries.
#include "KTCommon/Card.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KeyText.h"
#include "KTCommon/SearchInfo.h"

#include <gtest/gtest.h>

namespace {

// CTestDict re-exports the constructors and the protected GetDataTypeByEntryInfo so the tests can
// call it; its dynamic type also lets the factory tests tell a factory-made dictionary from a
// plain CKTDictionary.
class CTestDict : public CKTDictionary {
public:
    using CKTDictionary::CKTDictionary;
    using CKTDictionary::GetDataTypeByEntryInfo;
};

// Info builds a dictionary description that shows in the dictionary list, because m_DictSelectList
// is 1 (the hidden dictionary below sets it to 0), and has a fixed name; the card type defaults to
// 1 and the English name to "EJ".
TKTDictInfo Info(WORD id, BYTE cardType = 1, const char16_t* english = u"EJ") {
    TKTDictInfo info;
    info.m_DictID = id;
    info.m_CardType = cardType;
    info.m_EnglishName = english;
    info.m_DictSelectList = 1;
    info.m_DictName = u"name";
    return info;
}

// Entry starts from empty entry bytes for dictionary 0x11, then writes the flags and puts the line
// number as a 16-bit value at the kLine offset.
TKTEntryBytes Entry(DWORD flags, WORD line) {
    TKTEntryBytes e = TKTEntryBytes::Empty();
    e.SetDictID(0x11);
    e.SetFlags(flags);
    KTPutU16(&e.b[TKTEntryBytes::kLine], line);
    return e;
}

// The returned pointer aims into e.b, so the TKTEntryBytes must outlive every use of it.
tagEntryInfo* AsEntry(TKTEntryBytes& e) {
    return reinterpret_cast<tagEntryInfo*>(e.b.data());
}

} // namespace

// The lambda collects only the file IDs of the rows, in the order they come back.
TEST(CardFiles, RowsByTypeAndVersion) {
    const auto ids = [](BYTE type, BYTE version) {
        std::vector<WORD> out;
        for (const TKTCardFileRow& r : KTCardFileRows(type, version))
            out.push_back(r.fileID);
        return out;
    };
    // Type 1 version 2 gives ten rows, ending with 1024 (attribute 4); type 1 version 1 falls back
    // to the same rows as type 2 version 1; the unknown type 3 gives no rows at all.
    EXPECT_EQ(ids(1, 2),
              (std::vector<WORD>{0xFFF4, 4096, 4107, 4108, 4121, 4118, 4119, 4120, 4099, 1024}));
    EXPECT_EQ(ids(2, 2), (std::vector<WORD>{0xFFF5, 4109, 4111, 4110, 4122, 4104, 0x8400}));
    EXPECT_EQ(ids(2, 1), (std::vector<WORD>{0xFFF5, 4105, 4101, 4102, 4103, 4104, 0x8400}));
    EXPECT_EQ(ids(1, 1), ids(2, 1));
    EXPECT_TRUE(ids(3, 2).empty());
    EXPECT_EQ(KTCardFileRows(1, 2).back().attribute, 4);
    EXPECT_EQ(KTCardFileRows(2, 2).front().attribute, 513);
}

TEST(CardFiles, VerifyFilesNamesMatchByTheirEnds) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool match;
    } cases[] = {
        {u"Data/EJ.dat", u"/e-dict/Data/EJ.dat", true},
        {u"Data\\EJ.dat", u"/e-dict/Data/EJ.dat", true},
        {u"C:\\unit\\e-dict\\Data\\EJ.dat", u"/e-dict/Data/EJ.dat",
         true}, // a longer path ending in it
        {u"/e-dict/Data/EJ.dat", u"\\e-dict\\Data\\EJ.dat", true},
        {u"J.dat", u"/e-dict/Data/EJ.dat", true}, // the shorter is the longer's end
        {u"XEJ.dat", u"EJ.dat", true},
        {u"EJ.dax", u"EJ.dat", false},
        {u"", u"EJ.dat", false},
    };
    // The extra text names the empty case, whose path would print as nothing.
    for (const auto& c : cases)
        EXPECT_EQ(KTFileNamesMatch(c.a, c.b), c.match) << (c.a[0] ? "" : "empty");
}

TEST(Cards, DescriptionGettersAndUserIDs) {
    TKTCardInfo info;
    info.m_CardType = 1;
    info.m_CardVersion = 2;
    info.m_CardName = u"Card";
    info.m_FileName[KT_CARD_UCFONT] = u"/e-dict/UCFont.bin";
    info.m_FileName[KT_CARD_CPRT] = u"/e-dict/CPRT.bin";
    // The same info object is changed and reused for the later cards, so each card is built from
    // the values set just before it.
    CKTCard card(&info, nullptr);
    EXPECT_EQ(card.GetFileType(), 1);
    EXPECT_EQ(std::u16string(card.GetFileNameByID(4118)), u"/e-dict/UCFont.bin");
    EXPECT_EQ(card.GetFileNameByID(1024), nullptr); // the notices file answers for itself
    EXPECT_EQ(card.GetFileNameByID(77), nullptr);
    EXPECT_EQ(card.IsUnicodeDictID(4119), 1);
    EXPECT_EQ(card.IsUnicodeDictID(4121), 0);
    // User dictionary IDs come out one after another: 0x3000 on the first call, 0x3001 on the
    // second.
    EXPECT_EQ(card.GetUserDictID(), 0x3000);
    EXPECT_EQ(card.GetUserDictID(), 0x3001);
    EXPECT_EQ(card.GetSearch(0x11, 1), nullptr); // no library, no default search yet
    EXPECT_EQ(card.GetCustomedObject(1, nullptr), nullptr);
    EXPECT_EQ(card.InitialObject(), 1);

    info.m_CardType = 1;
    info.m_CardVersion = 1;
    CKTCard s2OnUnit(&info, nullptr);
    EXPECT_EQ(s2OnUnit.GetFileNameByID(4101), nullptr); // S2 names answer on SD cards only

    CKTCardApp cards(nullptr);
    EXPECT_EQ(cards.GetCardByCardType(2), nullptr);
    EXPECT_EQ(cards.GetCardVersion(2), 0);
    info.m_CardType = 3;
    info.m_CardVersion = 2;
    // Type 3 is the user card; once added, both lookups by card type find it.
    CKTCard* user = cards.GetNewCard(&info);
    EXPECT_EQ(cards.GetCardByCardType(3), user);
    EXPECT_EQ(cards.GetCardVersion(3), 2);
    EXPECT_EQ(cards.InitialObject(), 1); // a user card registers nothing
    // FreeObject drops every card, which leaves a count of 0.
    cards.FreeObject();
    EXPECT_EQ(cards.GetCount(), 0u);
}

// The user dictionary has card type 3 and attribute 0x10, and it answers from its own description
// without any search information.
TEST(Dictionaries, UserDictionariesAnswerForThemselves) {
    TKTDictInfo info = Info(0x3004, 3);
    info.m_Attribute = 0x10;
    info.m_DictIcon = 0x6; // icon flags
    CKTDictionary user(&info, nullptr, nullptr);
    WORD list[4] = {1, 1, 1, 1};
    // The list gets the dictionary's own ID followed by a 0xFFFF end mark, and the return value is
    // the count, 1.
    EXPECT_EQ(user.GetSearchDictList(1, 0, list), 1);
    EXPECT_EQ(list[0], 0x3004);
    EXPECT_EQ(list[1], 0xFFFF);
    EXPECT_EQ(user.GetSearchNo(1), 0xFFFF);
    EXPECT_EQ(user.GetSearchType(), 1);
    EXPECT_EQ(user.GetIsMultiSearch(), 1);
    EXPECT_EQ(user.GetTaskID(), 0x58);
    EXPECT_EQ(user.IsUnicodeDictID(0), 1);
    EXPECT_EQ(user.SupportSearch(3), 1);
    EXPECT_EQ(user.SupportSearch(4), 0);
    EXPECT_EQ(user.SupportSplChck(1), 1);
    // Icon IDs exist for selections 1 and 2 only; selection 3 gives 0xFFFF.
    EXPECT_EQ(user.GetDictIconID(1, nullptr), 129);
    EXPECT_EQ(user.GetDictIconID(2, nullptr), 130);
    EXPECT_EQ(user.GetDictIconID(3, nullptr), 0xFFFF);
    WCHAR icon[8];
    // The return value is the string length, 5, and index 5 holds the terminator.
    EXPECT_EQ(user.GetDictIconString(icon, nullptr), 5);
    EXPECT_EQ(icon[2], 0xE101);
    EXPECT_EQ(icon[5], 0);

    TKTDictInfo plain = Info(0x11);
    plain.m_DictIcon = 0xE105;
    CKTDictionary dict(&plain, nullptr, nullptr);
    EXPECT_EQ(dict.GetDictIconString(icon, nullptr), 3);
    EXPECT_EQ(icon[1], 0xE105);
    // InitialObject needs search information, so with none it returns 0.
    EXPECT_EQ(dict.InitialObject(), 0); // no search information: a failure
    EXPECT_EQ(dict.GetExampleCodeStr(), nullptr);
    EXPECT_EQ(dict.GetText(0x11, 10), nullptr); // window 10 is out of range
    EXPECT_EQ(dict.GetTextViewDataMng(0x11, 10), nullptr);
    dict.DestroyPopWindow(10);
    EXPECT_EQ(dict.SupportSplChck(1), 0);
    // A search information object is made once; a second call with other arguments gets the same
    // object back.
    CKTSearchInfo* search = dict.GetNewSearchInfo(1, 1);
    ASSERT_EQ(dict.GetNewSearchInfo(2, 2), search); // made once
    CKTSearchLangInfo* lang = search->GetNewSearchLangnfo(1, 7, 8, 0, 1, 3);
    lang->SetCodeType(4);
    lang->SetSearchId(9);
    // These lookups read back the values set through the language info: search number 7, search ID
    // 9 and code type 4.
    EXPECT_EQ(dict.GetSearchNo(1), 7);
    EXPECT_EQ(dict.GetSearchID(nullptr, 2), 9); // the default language's
    EXPECT_EQ(dict.GetCodeType(nullptr, 1), 4);
    // Spelling check now answers 1 because search information exists; dictionary 0xF009 still
    // answers 0.
    EXPECT_EQ(dict.SupportSplChck(1), 1);
    TKTDictInfo history = Info(0xF009);
    CKTDictionary historyDict(&history, nullptr, nullptr);
    EXPECT_EQ(historyDict.SupportSplChck(1), 0);
}

TEST(Dictionaries, RecordsPreparedForHistoryAndWordCollection) {
    TKTDictInfo info = Info(0x11);
    info.m_TaskID = 0x22;
    CTestDict dict(&info, nullptr, CKTProject::GetDefaultObject());
    CKTSearchInfo* search = dict.GetNewSearchInfo(1, 1);
    search->GetNewSearchLangnfo(0, 1, 1, 0, 0, 3)->SetSearchId(5);

    TKTEntryBytes example = Entry(0x3000, 4);
    // Flags 0x3000 map to data type 0x400.
    EXPECT_EQ(dict.GetDataTypeByEntryInfo(AsEntry(example)), 0x400);

    // Inside the entry: the word collection takes it from the entry's start.
    TKTEntryBytes inside = Entry(0x1008, 6);
    // The word-collection preparation sets the line to 0, clears flag 0x8 so 0x1008 becomes
    // 0x1000, sets the second line to 0xFFFF, and packs dictionary 0x11, task 0x22 and search ID 5
    // into the key 0x00112205.
    dict.ModifyMemoEntryInfo(AsEntry(inside), 0);
    EXPECT_EQ(inside.Line(), 0);
    EXPECT_EQ(inside.Flags(), 0x1000u);
    EXPECT_EQ(inside.Line2(), 0xFFFF);
    EXPECT_EQ(inside.HistKey(), 0x00112205u); // dictionary, task, search ID

    TKTEntryBytes history = Entry(0x1008, 6);
    // The history preparation keeps both the line and the flags.
    dict.ModifyHistEntryInfo(AsEntry(history), 0);
    EXPECT_EQ(history.Line(), 6);
    EXPECT_EQ(history.Flags(), 0x1008u);
}

TEST(DictionaryList, FactoriesQueriesAndUserLists) {
    CKTProject* project = CKTProject::GetDefaultObject();
    CKTDictionaryApp dicts(project);
    // Static, because a lambda that converts to a plain factory pointer cannot capture anything.
    static bool made = false;
    // The table ends with ID 0xFFFF. A null factory (0x13) gives a plain dictionary, and a factory
    // that returns null (0x14) makes nothing.
    const TCustomDict factories[] = {
        {0x12,
         [](TKTDictInfo* i, CKTCard* c, CKTProject* p) -> CKTDictionary* {
             made = true;
             return new CTestDict(i, c, p);
         }},
        {0x13, nullptr},
        {0x14, [](TKTDictInfo*, CKTCard*, CKTProject*) -> CKTDictionary* { return nullptr; }},
        {0xFFFF, nullptr}};
    project->LoadCustomDictTbl(factories);
    TKTDictInfo a = Info(0x12, 1, u"Alpha"), b = Info(0x13, 1, u"Beta"), c = Info(0x14);
    EXPECT_NE(dynamic_cast<CTestDict*>(dicts.GetUnitNewDictionary(&a, nullptr)), nullptr);
    EXPECT_TRUE(made);
    EXPECT_EQ(dynamic_cast<CTestDict*>(dicts.GetUnitNewDictionary(&b, nullptr)),
              nullptr);                                          // null factory: plain
    EXPECT_EQ(dicts.GetUnitNewDictionary(&c, nullptr), nullptr); // nothing made, nothing appended
    // GetNewDictionaryEx still creates dictionary 0x14 even though its factory returns null.
    EXPECT_EQ(dicts.GetNewDictionaryEx(&c, nullptr, nullptr)->GetDictionaryDictID(), 0x14);
    TKTDictInfo user = Info(0x3000, 3, u"alpha");
    user.m_Attribute = 0x10;
    dicts.GetNewDictionary(&user, nullptr);
    TKTDictInfo hidden = Info(0x15, 1, u"Hidden");
    hidden.m_DictSelectList = 0;
    dicts.GetNewDictionary(&hidden, nullptr);
    // The table is cleared because the project is the shared default object, and later tests must
    // not pick up these factories.
    project->LoadCustomDictTbl(nullptr);

    // The name match ignores case, and the user dictionary "alpha" is passed over, so the result
    // is 0x12.
    EXPECT_EQ(dicts.GetDictIDByEngName(u"ALPHA"),
              0x12); // case ignored, the user dictionary skipped
    EXPECT_EQ(dicts.GetDictIDByEngName(u"gamma"), 0xFFFF);
    // The count is 4: 0x12, 0x13, 0x14 and 0x3000. The hidden dictionary is not counted.
    EXPECT_EQ(dicts.GetDictListCount(), 4);
    WORD id = 0;
    const WCHAR* name = nullptr;
    // Items are numbered from 1, so 0 and 5 fail, and item 4 is the user dictionary.
    EXPECT_EQ(dicts.GetDictListItem(0, &id, &name), 0);
    EXPECT_EQ(dicts.GetDictListItem(5, &id, &name), 0);
    ASSERT_EQ(dicts.GetDictListItem(4, &id, &name), 1);
    EXPECT_EQ(id, 0x3000);
    EXPECT_EQ(dicts.GetDictionaryName(0x99), nullptr);
    EXPECT_EQ(dicts.GetDictionaryCardType(0x3000), 3);
    WORD users[250];
    EXPECT_EQ(dicts.GetAllUserDictList(users, 1), 1); // no card in the unit: the unit's only
    EXPECT_EQ(users[0], 0x3000);
    EXPECT_EQ(users[1], 0xFFFF);
    EXPECT_EQ(dicts.InitialObject(1), 1); // the user dictionary registers its file
    EXPECT_EQ(dicts.InitialObject(0), 0); // the others have no search information
    dicts.FreeObject();
    EXPECT_EQ(dicts.GetCount(), 0u);
}

TEST(ProjectForwarding, WithoutAnSDCard) {
    CKTProject* project = CKTProject::GetDefaultObject();
    // Cards left by earlier tests on the shared project are freed first.
    project->GetCardApp()->FreeObject();
    EXPECT_EQ(project->GetCardByCardType(2), nullptr);
    // Without an SD card the block amount is 3; the SD card's own value, 5, is used once the card
    // is added.
    EXPECT_EQ(project->SetSDCardMulSplChckBlockAmout(), 3);
    EXPECT_EQ(project->ReadDataFromAllCards(), 0);
    TKTCardInfo sd;
    sd.m_CardType = 2;
    sd.m_ReadFromAllCards = 1;
    sd.m_SDSpellCheckBlocks = 5;
    project->GetCardApp()->GetNewCard(&sd);
    EXPECT_EQ(project->SetSDCardMulSplChckBlockAmout(), 5);
    EXPECT_EQ(project->ReadDataFromAllCards(), 1);
    project->GetCardApp()->FreeObject();
    int count = -1;
    // Even with a count of 0, the returned list holds the 0xFFFF end mark.
    const WORD* users = project->GetAllUserDictList(count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(users[0], 0xFFFF);
}
