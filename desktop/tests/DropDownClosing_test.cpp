// The dictionary drop-down closes as a pop-up list does: when the user
// switches to another program (without a choice), and on a release of the
// button outside the rows after a press on one (choosing the row selected).
// Enter with no row selected closes without a choice.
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
