// Tests of the search configuration: list parsing and numbering, name
// resolution, the language getters and their answers for missing languages.
#include <gtest/gtest.h>

#include <map>

#include "KTCommon/SearchInfo.h"

namespace {

std::map<std::u16string, WORD> g_ids;

// Looks the name up in g_ids and ignores the project. An unknown name gives 0xFFFF, and the tests
// below treat that as a failed resolution: "Nope" makes InitialObject return 0.
WORD Resolve(CKTProject*, const WCHAR* name) {
    auto it = g_ids.find(name);
    return it == g_ids.end() ? 0xFFFF : it->second;
}

class SearchInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ids = {{u"EJ", 0x11}, {u"JE", 0x12}, {u"KJ", 0x13}};
        // Keeps the resolver that was installed before so TearDown can put it back. Without that,
        // later tests would still resolve through g_ids.
        m_previous = CKTSearchDictList::SetDictIDResolver(&Resolve);
    }
    void TearDown() override { CKTSearchDictList::SetDictIDResolver(m_previous); }
    PFN_KTDictIDByEngName m_previous = nullptr;
};

} // namespace

TEST_F(SearchInfoTest, ListTextsAndResolution) {
    // Names are split at ASCII commas and at the fullwidth comma U+FF0C, and spaces, tabs and the
    // ideographic space U+3000 are trimmed, which gives three names. IDs stay empty until
    // InitialObject resolves them.
    CKTSearchDictList list(0, u" EJ ,\tJE\xFF0C\x3000KJ\x3000");
    EXPECT_EQ(list.GetNames(), (std::vector<std::u16string>{u"EJ", u"JE", u"KJ"}));
    EXPECT_TRUE(list.GetIDs().empty());
    ASSERT_EQ(list.InitialObject(nullptr), 1);
    WORD out[8] = {0};
    // The three IDs are written followed by a 0xFFFF terminator, and the count returned excludes
    // it. out[4] keeps its initial 0.
    EXPECT_EQ(list.GetSearchDictList(out), 3);
    EXPECT_EQ(std::vector<WORD>(out, out + 5), (std::vector<WORD>{0x11, 0x12, 0x13, 0xFFFF, 0}));

    // Text made only of separators and blanks yields no names. It still initialises, and its
    // output is just the terminator.
    CKTSearchDictList empty(1, u" , \xFF0C ,");
    EXPECT_TRUE(empty.GetNames().empty());
    EXPECT_EQ(empty.InitialObject(nullptr), 1);
    EXPECT_EQ(empty.GetSearchDictList(out), 0);
    EXPECT_EQ(out[0], 0xFFFF);
    EXPECT_EQ(out[1], 0);

    // Resolution stops at "Nope", so 0x11 stays and JE is never added.
    CKTSearchDictList unknown(2, u"EJ, Nope, JE");
    EXPECT_EQ(unknown.InitialObject(nullptr), 0);
    EXPECT_EQ(unknown.GetIDs(), (std::vector<WORD>{0x11})); // IDs found so far stay
    EXPECT_EQ(CKTSearchDictList(3, nullptr).GetNames().size(), 0u);
}

TEST_F(SearchInfoTest, ListSetNumbering) {
    // Lists are numbered in the order they are added: the constructor's text is list 0 and the two
    // AddOneList calls make lists 1 and 2.
    CKTSearchDictListSet set(u"EJ");
    set.AddOneList(u"JE");
    set.AddOneList(u"KJ, EJ");
    ASSERT_EQ(set.InitialObject(nullptr), 1);
    WORD out[8];
    for (BYTE i = 0; i < 3; ++i) EXPECT_EQ(set.GetList(i)->GetIndexNo(), i);
    EXPECT_EQ(set.GetSearchDictList(2, out), 2);
    EXPECT_EQ(out[0], 0x13);
    out[0] = 0x5555;
    EXPECT_EQ(set.GetSearchDictList(3, out), 0); // no list 3: nothing written
    EXPECT_EQ(out[0], 0x5555);
    // One unresolvable list makes the whole set fail, while a set with no lists initialises.
    set.AddOneList(u"Nope");
    EXPECT_EQ(set.InitialObject(nullptr), 0);
    EXPECT_EQ(CKTSearchDictListSet().InitialObject(nullptr), 1);
}

TEST_F(SearchInfoTest, LanguagesAndGetters) {
    CKTSearchInfo info(3, 2);
    EXPECT_EQ(info.GetIsMultiSearch(), 3);
    EXPECT_EQ(info.GetSearchType(), 2);
    EXPECT_EQ(CKTSearchInfo().GetIsMultiSearch(), 1);
    EXPECT_EQ(CKTSearchInfo().GetSearchType(), 1);
    EXPECT_EQ(info.GetDefaultLangInfo(), nullptr);

    CKTSearchLangInfo* first = info.GetNewSearchLangnfo(2, 10, 11, 1, 0, 4);
    // Lookups by language return the first entry added, so a second entry for language 2 is
    // unreachable through the getters.
    CKTSearchLangInfo* second = info.GetNewSearchLangnfo(2, 20, 21, 0, 1, 5); // same language: never found
    CKTSearchLangInfo* english = info.GetNewSearchLangnfo(1, 30, 31, 0, 1, 6);
    ASSERT_TRUE(first && second && english);
    EXPECT_EQ(info.GetLangInfo(2), first);
    EXPECT_EQ(info.GetDefaultLangInfo(), first);
    EXPECT_EQ(info.GetSearchNo(2), 10);
    EXPECT_EQ(info.GetSearchInfNo(2), 11);
    EXPECT_EQ(info.GetMultiFlag(2), 1);
    EXPECT_EQ(info.GetSpllChckBlockAmout(2), 4);
    EXPECT_EQ(info.GetSpellChkFlag(1), 1);
    EXPECT_EQ(info.SupportSearch(1), 1);
    // A language the configuration does not have.
    EXPECT_EQ(info.SupportSearch(4), 0);
    EXPECT_EQ(info.GetSpellChkFlag(4), 0);
    WORD out[4] = {0x5555};
    // A missing language and a language without a list set both return 0 and leave out untouched.
    EXPECT_EQ(info.GetSearchDictList(4, 0, out), 0);
    EXPECT_EQ(info.GetSearchDictList(2, 0, out), 0); // no list set
    EXPECT_EQ(out[0], 0x5555);
    EXPECT_EQ(info.GetSearchNo(4), 0xFFFF);

    // Every entry needs a list set to initialise.
    EXPECT_EQ(info.InitialObject(nullptr), 0);
    // GetNewSearchDictList creates the set on its first call and returns the same set afterwards.
    // English gets an empty set, which is enough because an empty set initialises.
    first->GetNewSearchDictList()->AddOneList(u"EJ");
    second->GetNewSearchDictList()->AddOneList(u"JE");
    english->GetNewSearchDictList();
    EXPECT_EQ(first->GetNewSearchDictList(), first->GetSearchDictList()); // made once
    EXPECT_EQ(info.InitialObject(nullptr), 1);
    EXPECT_EQ(info.GetSearchDictList(2, 0, out), 1);
    EXPECT_EQ(out[0], 0x11);

    WCHAR text[] = u"a\xFF10" u"b";
    EXPECT_EQ(info.CleanListString(1, text, 0), 3);
    EXPECT_EQ(std::u16string(text), u"a\xFF10" u"b");

    first->SetCodeType(7);
    first->SetSearchId(9);
    // Code type and block amount are outside SetLangInfo's five values, so 7 and 4 survive the
    // call.
    EXPECT_EQ(first->SetLangInfo(3, 1, 2, 3, 4), 1);
    EXPECT_EQ(first->GetLangType(), 3);
    EXPECT_EQ(first->GetCodeType(), 7);
    EXPECT_EQ(first->GetSpllChckBlockAmout(), 4); // not one of the five values
}

TEST(SearchLangInfo, ConstructorDefaults) {
    CKTSearchLangInfo lang;
    EXPECT_EQ(lang.GetLangType(), 0);
    // A default entry has 0xFFFF search numbers, a block amount of 3 and code type 0xFF. It fails
    // InitialObject because it has no list set.
    EXPECT_EQ(lang.GetSearchNo(), 0xFFFF);
    EXPECT_EQ(lang.GetSearchInfNo(), 0xFFFF);
    EXPECT_EQ(lang.GetMultiFlag(), 0);
    EXPECT_EQ(lang.GetSpellChkFlag(), 0);
    EXPECT_EQ(lang.GetSpllChckBlockAmout(), 3);
    EXPECT_EQ(lang.GetCodeType(), 0xFF);
    EXPECT_EQ(lang.GetSearchId(), 0);
    EXPECT_EQ(lang.InitialObject(nullptr), 0);
}
