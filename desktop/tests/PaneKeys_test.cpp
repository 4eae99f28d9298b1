// The panes and the input box as the keyboard and the mouse reach them, over a
// laid-out unit: F6 and Shift+F6 (keys and commands) move the active pane and
// the focus between the list and the text pane, passing over a list set aside,
// and go on from the pane a click gave the keyboard;
// the paste button follows the input box's focus (enabled there with something
// on the clipboard, disabled once the list or the text pane takes the focus)
// and pastes where the caret was when the box lost the focus; a narrower window
// set by the program narrows the list column so that the text keeps its least
// width.
#include "DesktopFixture.h"

#include "platform/clipboard.h"

using namespace plat;
using desk::CMainBar;

namespace {

constexpr UINT kF6 = VK_F1 + 5;

class PaneKeysTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // Clipboard search stays off: text put on the clipboard must not be searched here.
        m_cbViewInvalid = CUserSetting::GetInstance()->SetCBViewInvalid(1);
        ConnectLaidOut(1);
        m_list = m_frame->GetListPane()->m_hWnd;
        m_text = m_frame->GetTextPane()->m_hWnd;
        m_edit = m_frame->GetMainBar().GetInputBox()->GetEditHwnd();
    }
    void TearDown() override {
        CUserSetting::GetInstance()->SetCBViewInvalid(m_cbViewInvalid);
        DesktopTest::TearDown();
    }
    void Press(UINT vk, bool shift = false) {
        if (shift)
            headless::KeyDown(VK_SHIFT);
        headless::KeyPress(vk);
        if (shift)
            headless::KeyUp(VK_SHIFT);
        Settle(30);
    }
    bool PasteEnabled() {
        return IsWindowEnabled(m_frame->GetMainBar().FindButton(desk::IDC_BTN_PASTE)->m_hWnd) != 0;
    }
    void ClickPaste() {
        RECT r;
        GetWindowRect(m_frame->GetMainBar().FindButton(desk::IDC_BTN_PASTE)->m_hWnd, &r);
        headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle(50);
    }
    void ClickIn(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle(50);
    }
    DWORD Selection() { return static_cast<DWORD>(SendMessageW(m_edit, EM_GETSEL, 0, 0)); }

    int m_cbViewInvalid = 1;
    HWND m_list = nullptr, m_text = nullptr, m_edit = nullptr;
};

} // namespace

TEST_F(PaneKeysTest, F6AndShiftF6MoveTheActivePaneAndTheFocus) {
    int column = -1;
    SetFocus(m_list);
    Settle(30);
    // Keys from a pane and from the input box, and the commands as the menu sends them.
    Press(kF6);
    EXPECT_EQ(GetFocus(), m_text);
    m_frame->m_wndSplitter.GetActivePane(nullptr, &column);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(m_frame->GetActiveView(), static_cast<CWnd*>(m_frame->GetTextPane()));
    Press(kF6, true);
    EXPECT_EQ(GetFocus(), m_list);
    m_frame->m_wndSplitter.GetActivePane(nullptr, &column);
    EXPECT_EQ(column, 0);
    Press(kF6, true); // two panes: the previous one of the first is the last
    EXPECT_EQ(GetFocus(), m_text);
    SetFocus(m_edit);
    Settle(30);
    Press(kF6);
    EXPECT_EQ(GetFocus(), m_list) << "the next pane after the text pane, active before";
    PostMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_NEXT_PANE, 0);
    Settle(30);
    EXPECT_EQ(GetFocus(), m_text);
    PostMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_PREV_PANE, 0);
    Settle(30);
    EXPECT_EQ(GetFocus(), m_list);
    // With the list set aside the text pane is the only pane shown: F6 keeps it.
    m_frame->SetListAside();
    SetFocus(m_text);
    Settle(30);
    Press(kF6);
    EXPECT_EQ(GetFocus(), m_text);
    m_frame->BringListBack();
}

TEST_F(PaneKeysTest, F6RightAfterAClickInAPaneMovesOnFromThatPane) {
    // The list is the active pane since the window was made; a click in the text pane of the
    // active window gives it the keyboard, and F6 goes on from there to the list, and back.
    SetFocus(m_edit);
    Settle(30);
    ClickIn(m_text);
    ASSERT_EQ(GetFocus(), m_text);
    Press(kF6);
    EXPECT_EQ(GetFocus(), m_list);
    ClickIn(m_text);
    Press(kF6, true);
    EXPECT_EQ(GetFocus(), m_list);
    ClickIn(m_list);
    Press(kF6);
    EXPECT_EQ(GetFocus(), m_text);
}

TEST_F(PaneKeysTest, ThePasteButtonFollowsTheInputFocusAndPastesWhereTheCaretWas) {
    headless::SetClipboardTextFromOutside(u"XY");
    SetFocus(m_list);
    Settle(30);
    SetFocus(m_edit);
    Settle(30);
    EXPECT_TRUE(PasteEnabled()) << "the box has the focus and the clipboard holds text";
    // The list and the text pane take the focus: nothing can be pasted there.
    for (HWND pane : {m_list, m_text}) {
        SetFocus(m_edit);
        Settle(30);
        ASSERT_TRUE(PasteEnabled());
        ClickIn(pane);
        EXPECT_EQ(GetFocus(), pane);
        EXPECT_FALSE(PasteEnabled())
            << "after the focus went to " << (pane == m_list ? "the list" : "the text");
    }
    // The box loses the focus with "bc" of "abcd" selected; the button pastes over it and
    // gives the box the focus back with the caret after the pasted text.
    SetFocus(m_edit);
    Settle(30);
    SetWindowTextW(m_frame->GetInputBox()->m_hWnd, u"abcd");
    SendMessageW(m_edit, EM_SETSEL, 1, 3);
    SetFocus(m_frame->GetMainBar().GetMenuButton(0)->m_hWnd);
    Settle(30);
    SendMessageW(m_edit, EM_SETSEL, 0, 0); // moved meanwhile; the saved selection counts
    ASSERT_TRUE(PasteEnabled()) << "a bar button is no pane: the button stays as it was";
    ClickPaste();
    EXPECT_EQ(WindowText(m_frame->GetInputBox()->m_hWnd), u"aXYd");
    EXPECT_EQ(GetFocus(), m_edit);
    EXPECT_EQ(Selection(), static_cast<DWORD>(3 | 3 << 16));
}

TEST_F(PaneKeysTest, ANarrowerWindowNarrowsTheListSoThatTheTextKeepsItsLeastWidth) {
    desk::CSplitterWndEx& splitter = m_frame->m_wndSplitter;
    splitter.SetColumnInfo(0, 600, 120);
    splitter.RecalcLayout();
    Settle(30);
    RECT frame;
    GetWindowRect(m_frame->m_hWnd, &frame);
    // The program sets the width (no border drag: no WM_SIZING comes before the WM_SIZE).
    SetWindowPos(m_frame->m_hWnd, nullptr, 0, 0, 700, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    Settle(50);
    int list = 0, listLeast = 0, text = 0, textLeast = 0;
    splitter.GetColumnInfo(0, list, listLeast);
    splitter.GetColumnInfo(1, text, textLeast);
    RECT pane;
    GetWindowRect(m_text, &pane);
    EXPECT_EQ(text, textLeast) << "the text column gives what it can above its least";
    EXPECT_EQ(pane.right - pane.left, textLeast);
    EXPECT_GE(list, listLeast);
    EXPECT_LT(list, 600);
    RECT splitterClient;
    GetClientRect(splitter.m_hWnd, &splitterClient);
    EXPECT_EQ(list + text + splitter.m_cxSplitter + 2 * splitter.m_cxBorder, splitterClient.right);
    // A window as wide again keeps the narrowed list; only the text column grows.
    SetWindowPos(m_frame->m_hWnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    Settle(50);
    int after = 0;
    splitter.GetColumnInfo(0, after, listLeast);
    EXPECT_EQ(after, list);
}
