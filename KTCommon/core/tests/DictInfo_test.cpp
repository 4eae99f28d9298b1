// Tests of the card and dictionary descriptions: defaults and copies.
#include <gtest/gtest.h>

#include <memory>

#include "KTCommon/CardInfo.h"
#include "KTCommon/DictInfo.h"
#include "KTCommon/SearchInfo.h"

// A default card leaves every file slot unmapped (0xFFFF) and unnamed. It numbers new user
// dictionaries from 0x3000 and holds no library pointer.
TEST(Descriptions, CardDefaults) {
    const TKTCardInfo card;
    for (int i = 0; i < KT_CARD_FILE_COUNT; ++i) {
        EXPECT_EQ(card.m_MapNo[i], 0xFFFF);
        EXPECT_TRUE(card.m_FileName[i].empty());
    }
    EXPECT_EQ(card.m_CardNo, 0);
    EXPECT_EQ(card.m_UserDictIcon, 0xE0BE);
    EXPECT_EQ(card.m_NextUserDictID, 0x3000);
    EXPECT_EQ(card.m_CardVersion, 1);
    EXPECT_EQ(card.m_CardType, 0);
    EXPECT_EQ(card.m_pDllFile, nullptr);
}

TEST(Descriptions, DictDefaults) {
    const TKTDictInfo d;
    EXPECT_EQ(d.m_DictID, 0xFFFF);
    EXPECT_EQ(d.m_Spare, 0xFFFF);
    EXPECT_EQ(d.m_FileMapNo, 0xFFFF);
    EXPECT_EQ(d.m_DictIcon, 0xFFFF);
    // The zero-default flag members are gathered into one array, so a single loop checks every one
    // of them.
    const WORD zero[] = {d.m_TaskID, d.m_Attribute, d.m_DictSelectList, d.m_CardType, d.m_Version,
                         d.m_IgnoreCodeByExpandHeadWord, d.m_FullText, d.m_IdiomType, d.m_DisplayIcon,
                         d.m_PinyinSearch, d.m_HWAndListFlag, d.m_ExchangeExmLst, d.m_ExchangeJapExmLst,
                         d.m_NotDisplayHeadStrInExam, d.m_DisplayAllTextInExam, d.m_JumpToPhraseShowIcon,
                         d.m_DisplayUnderLineInList, d.m_ExamListHasMultiLine, d.m_IsPinyinDictID,
                         d.m_NonsupportFont12, d.m_NormalSearchId, d.m_PhrSearchId};
    for (WORD v : zero) EXPECT_EQ(v, 0);
    EXPECT_EQ(d.m_pSearchInfo, nullptr);
    EXPECT_EQ(d.m_pCleanRules, nullptr);
}

// Copying or assigning a description gives it its own strings, while the search info pointer is
// copied as a plain pointer.
TEST(Descriptions, CopiesShareNoStringsAndOwnNoObjects) {
    auto search = std::make_unique<CKTSearchInfo>(2, 3);
    TKTDictInfo original;
    original.m_DictName = u"Name";
    original.m_ExmCode = u"\xFF10";
    original.m_pSearchInfo = search.get();
    {
        TKTDictInfo copy(original);
        // Writing into the copy's name leaves the original's "Name" as it was, which shows the
        // text is not shared.
        copy.m_DictName[0] = u'X';
        EXPECT_EQ(original.m_DictName, u"Name");
        EXPECT_EQ(copy.m_pSearchInfo, search.get());
        TKTDictInfo assigned;
        assigned = copy;
        EXPECT_EQ(assigned.m_DictName, u"Xame");
        EXPECT_EQ(assigned.m_ExmCode, u"\xFF10");
    }
    // `search` is still the only owner of the object, and the object is freed only when that
    // unique_ptr goes out of scope at the end of the test.
    EXPECT_EQ(search->GetIsMultiSearch(), 2); // destroying the copies left the object alive
    TKTCardInfo card;
    card.m_FileName[3] = u"a";
    // The file-name slots of a card are copied the same way: changing slot 3 in the copy keeps "a"
    // in the original.
    TKTCardInfo cardCopy = card;
    cardCopy.m_FileName[3] = u"b";
    EXPECT_EQ(card.m_FileName[3], u"a");
}
