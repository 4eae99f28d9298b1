// The web-site list of the インターネット検索 dialog is a drop-down list: with it
// dropped, Escape closes only the list and Enter chooses its row and closes
// only the list, as a combo box does; with it closed they act on the dialog.
#include "DesktopFixture.h"

#include "desktop/WebSearch.h"

using namespace plat;

TEST_F(DesktopTest, EscapeAndEnterInTheDroppedSiteListCloseOnlyTheList) {
    StartProgram();
    desk::CWebSearchList& list = m_frame->m_WebSearchList;
    list.Clear();
    list.Add(u"one", u"https://one.example/?q=", u"", 2);
    list.Add(u"two", u"https://two.example/?q=", u"", 2);
    list.SetCurrent(0);
    desk::CWebSearchDlg dialog(&list, m_frame);
    int step = 0;
    bool openAfterEscape = false, openAfterEnter = false;
    int chosen = -1;
    auto onIdle = [&](WPARAM, LPARAM lp) -> LRESULT {
        const HWND dlg = reinterpret_cast<HWND>(lp);
        const HWND combo = GetDlgItem(dlg, desk::IDC_WS_LIST);
        if (!combo)
            return 0;
        const bool dropped = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
        switch (step) {
        case 0: // drop the list (F4) and let Escape go
            ++step;
            SetFocus(combo);
            headless::KeyPress(VK_F4);
            headless::KeyPress(VK_ESCAPE);
            break;
        case 1:
            ++step;
            openAfterEscape = IsWindow(dlg) && !dropped;
            headless::KeyPress(VK_F4);
            headless::KeyPress(VK_DOWN);
            headless::KeyPress(VK_RETURN);
            break;
        case 2:
            ++step;
            openAfterEnter = IsWindow(dlg) && !dropped;
            chosen = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
            headless::KeyPress(VK_ESCAPE); // the list is closed: the dialog is cancelled
            break;
        default:
            break;
        }
        return 0;
    };
    m_frame->HandleMessage(WM_ENTERIDLE, onIdle);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(step, 3) << "the dialog closed early";
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(chosen, 1) << "Enter chose the row the list showed selected";
}
