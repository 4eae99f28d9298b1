// The dictionary drop-down closes as a pop-up list does: when the user
// switches to another program (without a choice), and on a release of the
// button outside the rows after a press on one (choosing the row selected).
// Enter with no row selected closes without a choice. A move that leaves the
// rows below the last one shown steps the list on by one row.
#include "DesktopFixture.h"

#include "desktop/DictDrop.h"
#include "desktop/MainBar.h"

using namespace plat;

namespace {

class DropDownTest : public DesktopTest {
protected:
    void Open() {
        RECT button;
        GetWindowRect(Drop()->m_hWnd, &button);
        headless::Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        Settle(150); // timer 119 gives the list the capture and the focus
        ASSERT_TRUE(m_frame->GetMainBar().IsDropOpen());
    }
    desk::CDictDropButton* Drop() { return m_frame->GetMainBar().GetDropButton(); }
    int ModeChanges() { return m_app->Posted(desk::WM_DICT_MODECHANGED); }
};

} // namespace

TEST_F(DropDownTest, SwitchingToAnotherProgramClosesTheListWithoutAChoice) {
    ConnectLaidOut(5);
    Open();
    const int before = ModeChanges();
    const int selection = Drop()->GetSelection();
    headless::KeyPress(VK_DOWN);
    headless::SwitchToAnotherProgram();
    Settle(100);
    EXPECT_FALSE(m_frame->GetMainBar().IsDropOpen());
    EXPECT_EQ(Drop()->GetDropList(), nullptr);
    EXPECT_EQ(Drop()->GetSelection(), selection);
    EXPECT_EQ(ModeChanges(), before);
}

TEST_F(DropDownTest, AReleaseOutsideTheRowsChoosesTheSelectedRowAndCloses) {
    ConnectLaidOut(8);
    Open();
    desk::CDictListBox* rows = Drop()->GetDropList()->m_pList;
    RECT r;
    GetWindowRect(rows->m_hWnd, &r);
    const int h = rows->GetItemHeight(0);
    const POINT row3{r.left + 20, r.top + 3 * h + h / 2};
    const int before = ModeChanges();
    headless::MouseMove(row3.x, row3.y);
    headless::MouseDown(row3.x, row3.y);
    Settle(30);
    ASSERT_EQ(rows->GetCurSel(), 3);
    // Let go well to the left of the list, no move reported in between.
    headless::MouseUp(r.left - 40, row3.y);
    Settle(150);
    EXPECT_FALSE(m_frame->GetMainBar().IsDropOpen());
    EXPECT_EQ(Drop()->GetSelection(), 3);
    EXPECT_EQ(ModeChanges() - before, 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DropDownTest, EnterWithNoRowSelectedClosesWithoutAChoice) {
    ConnectLaidOut(5);
    Open();
    const int before = ModeChanges();
    const int selection = Drop()->GetSelection();
    Drop()->GetDropList()->m_pList->SetCurSel(-1);
    headless::KeyPress(VK_RETURN);
    Settle(100);
    EXPECT_FALSE(m_frame->GetMainBar().IsDropOpen());
    EXPECT_EQ(Drop()->GetSelection(), selection);
    EXPECT_EQ(ModeChanges(), before);
}

TEST_F(DropDownTest, LeavingBelowTheRowsStepsTheListOnByOneRow) {
    ConnectLaidOut(20);
    Open();
    desk::CDictDropList* list = Drop()->GetDropList();
    desk::CDictListBox* rows = list->m_pList;
    RECT r;
    GetWindowRect(rows->m_hWnd, &r);
    const int h = rows->GetItemHeight(0);
    const int top = rows->GetTopIndex(), shown = rows->GetVisibleRows();
    ASSERT_EQ(shown, 15);
    const int before = ModeChanges();
    // Onto the last row shown, then on down, out of the rows.
    headless::MouseMove(r.left + 20, r.top + (shown - 1) * h + h / 2);
    Settle(30);
    ASSERT_EQ(rows->GetCurSel(), top + shown - 1);
    headless::MouseMove(r.left + 20, r.bottom + 2);
    Settle(30);
    EXPECT_EQ(rows->GetCurSel(), top + shown) << "the row below the last one shown";
    EXPECT_EQ(rows->GetTopIndex(), top + 1) << "the list moved on by one row";
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(list->m_pScrollBar->m_hWnd, SB_CTL, &si);
    EXPECT_EQ(si.nPos, top + 1) << "the scroll bar follows";
    EXPECT_EQ(GetCapture(), list->m_hWnd) << "the drop list has the mouse again";
    // Further moves outside are the drop list's: the rows stay.
    headless::MouseMove(r.left + 20, r.bottom + 40);
    Settle(30);
    EXPECT_EQ(rows->GetCurSel(), top + shown);
    EXPECT_EQ(rows->GetTopIndex(), top + 1);
    EXPECT_TRUE(m_frame->GetMainBar().IsDropOpen());
    // Leaving beside a row keeps that row.
    headless::MouseMove(r.left + 20, r.top + 4 * h + h / 2);
    Settle(30);
    ASSERT_EQ(rows->GetCurSel(), top + 5);
    headless::MouseMove(r.left - 3, r.top + 4 * h + h / 2);
    Settle(30);
    EXPECT_EQ(rows->GetCurSel(), top + 5);
    EXPECT_EQ(rows->GetTopIndex(), top + 1);
    headless::KeyPress(VK_ESCAPE);
    Settle(100);
    EXPECT_FALSE(m_frame->GetMainBar().IsDropOpen());
    EXPECT_EQ(ModeChanges(), before) << "nothing was chosen";
}
