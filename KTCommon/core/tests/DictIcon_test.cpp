// Tests of the icon label table.
#include <gtest/gtest.h>

#include "KTCommon/DictIcon.h"

// The icon table is one shared instance, so the test clears it before it starts and again when it
// ends, which keeps its entries out of other tests.
TEST(DictIcon, CodesLabelsAndClear) {
    CDictIconTable& icons = CDictIconTable::GetInstance();
    icons.Clear();
    // On an empty table the first label gets 0xE102, and 0xE101 then holds the default label that
    // the next check reads.
    EXPECT_EQ(icons.CreateIcon(u"Ko"), 0xE102);
    EXPECT_EQ(std::u16string(icons.FindLabel(0xE101)), u"ユーザー");
    // The label is 20 units long and is stored cut to its first 15 units, so the lookup returns
    // "ABCDEFGHIJKLMNO".
    EXPECT_EQ(icons.CreateIcon(u"ABCDEFGHIJKLMNOPQRST"), 0xE103);
    EXPECT_EQ(std::u16string(icons.FindLabel(0xE103)), u"ABCDEFGHIJKLMNO");
    EXPECT_EQ(icons.AddIcon(u"Ko"), 0xE104); // labels need not differ
    EXPECT_EQ(icons.FindEntry(0xE100), nullptr);
    EXPECT_EQ(icons.FindEntry(0xE105), nullptr);
    // SetDictID returns 0 for a code that has no entry. It returns 1 when it binds. Entries it
    // does not touch keep DictID 0.
    EXPECT_EQ(icons.SetDictID(0xE105, 7), 0);
    EXPECT_EQ(icons.SetDictID(0xE102, 7), 1);
    EXPECT_EQ(icons.FindEntry(0xE102)->m_DictID, 7);
    EXPECT_EQ(icons.FindEntry(0xE103)->m_DictID, 0);
    icons.Clear();
    EXPECT_EQ(icons.GetCount(), 0u);
    // Clear also restarts the numbering, so the next label gets 0xE102 again.
    EXPECT_EQ(icons.CreateIcon(u"Ko"), 0xE102);
    icons.Clear();
}

TEST(DictIcon, CodesStayInTheIconRange) {
    CDictIconTable& icons = CDictIconTable::GetInstance();
    icons.Clear();
    WORD last = 0;
    // One AddIcon for each code from kFirstCode to kLastCode fills the range, so the last call
    // returns kLastCode and one call more returns 0xFFFF.
    for (int i = CDictIconTable::kFirstCode; i <= CDictIconTable::kLastCode; ++i) last = icons.AddIcon(u"x");
    EXPECT_EQ(last, CDictIconTable::kLastCode);
    EXPECT_EQ(icons.AddIcon(u"x"), 0xFFFF);
    EXPECT_EQ(icons.FindEntry(0xE800)->m_Code, 0xE800);
    icons.Clear();
}
