// Scrolling laid-out text: line and page moves against the ends of the
// entry, a round trip of k lines down and k lines up, text laid out in front
// of the head while scrolling back, and a font switch that keeps the top tag
// line.
#include "TextLayoutTestSupport.h"

namespace {

using namespace layouttest;

class CTextScroll : public CLayoutFixture {
protected:
    /// 60 tag lines; every fifth one wraps onto a second screen line (240 pixels).
    void SetUp() override {
        CLayoutFixture::SetUp();
        std::vector<TLine> entry;
        for (int i = 0; i < 60; ++i)
            entry.push_back({0, i % 5 == 0 ? "long line " + std::to_string(i) +
                                                 " aaaa bbbb cccc dddd eeee ffff gggg"
                                           : "line " + std::to_string(i)});
        BuildFile({entry});
    }
    /// {top tag line, screen offset, first shown node's x}.
    std::tuple<int, int, int> Top() {
        const auto& pos = text.GetStartPos();
        return {pos.wTopLine, pos.wScrOffset, text.GetNodeMng()->m_pScrFirst->wX};
    }
};

TEST_F(CTextScroll, LinesDownThenUpRestoreTheTop) {
    ASSERT_EQ(Lay(0, 240, 169), 0);
    const WORD shown = text.GetBodyLines();
    ASSERT_EQ(shown, 10);
    for (int k : {1, 3, 17, 40}) {
        const auto before = Top();
        tagTextDataNode* first = text.GetNodeMng()->m_pScrFirst;
        for (int i = 0; i < k; ++i)
            ASSERT_EQ(text.LineDown(shown), 0) << k << " " << i;
        for (int i = 0; i < k; ++i)
            ASSERT_EQ(text.LineUp(shown), 0) << k << " " << i;
        EXPECT_EQ(Top(), before) << k;
        EXPECT_EQ(text.GetNodeMng()->m_pScrFirst, first);
    }
    EXPECT_EQ(text.LineUp(shown), -1); // the first screen line of the unit
}

TEST_F(CTextScroll, PagesReachTheEndAndTheTop) {
    ASSERT_EQ(Lay(0, 240, 169), 0);
    const WORD shown = text.GetBodyLines();
    int pages = 0;
    while (text.PageDown(shown) == 0)
        ASSERT_LT(++pages, 100);
    EXPECT_GT(pages, 3);
    CKTNodeMng* mng = text.GetNodeMng();
    EXPECT_TRUE(mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM);
    EXPECT_EQ(mng->m_pScrLast->wLineNo, 59);
    EXPECT_EQ(text.GetStateFlags() & 0x02, 0);
    EXPECT_EQ(text.LineDown(shown), -1);
    while (text.PageUp(shown) == 0)
        ASSERT_GT(pages--, -100);
    EXPECT_EQ(std::get<0>(Top()), 0);
    EXPECT_TRUE(mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
}

TEST_F(CTextScroll, ScrollingBackLaysOutTheLinesBeforeTheHead) {
    // Built from tag line 20: nothing before it is laid out until the window moves up.
    ASSERT_EQ(Lay(0, 240, 169, 1, 20), 0);
    CKTNodeMng* mng = text.GetNodeMng();
    EXPECT_EQ(mng->m_pHead->wLineNo, 20);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01);
    ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
    EXPECT_EQ(std::get<0>(Top()), 19);
    EXPECT_EQ(mng->m_pHead->wLineNo, 19);
    ASSERT_EQ(text.PageUp(text.GetBodyLines()), 0);
    // Ten screen lines before line 19: 18 down to 11, both of line 15 and the second one of
    // line 10, whose tag line came in front as a whole.
    EXPECT_EQ(mng->m_pHead->wLineNo, 10);
    EXPECT_EQ(std::get<0>(Top()), 10);
    EXPECT_GT(std::get<1>(Top()), 0);
    EXPECT_EQ(mng->m_pScrFirst, mng->m_pHead->pNext);
    int total = 0, first = 0, head = 0;
    text.GetCurrTextInfo(&total, &first, &head);
    EXPECT_EQ(head, 0);
    EXPECT_GT(total, first);
}

TEST_F(CTextScroll, FontSwitchKeepsTheTopTagLine) {
    ASSERT_EQ(Lay(0, 240, 300), 0);
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(text.LineDown(text.GetBodyLines()), 0);
    const int top = std::get<0>(Top());
    for (DWORD size : {4u, 1u}) {
        text.RequestTextGeometry(240, 300, size);
        ASSERT_EQ(text.FontSwitch(), 0) << size;
        EXPECT_EQ(std::get<0>(Top()), top) << size;
        EXPECT_EQ(text.GetLineHeightPx(), CKTCommText::GetLineHeight(size));
        EXPECT_EQ(text.GetNodeMng()->m_pScrFirst->wLineNo, top);
    }
}

} // namespace
