// The panes and the input box on the demo unit: a word search from a double
// click that the full jump history refuses shows its warning once and takes
// the text's selection away, and the next double click on a new selection
// tries again; the input box taking the focus clears the text's selection; the
// mouse wheel turned while a bar button has the keyboard scrolls the pane that
// was the focus window.
#include "DesktopFixture.h"

#include "KTCommon/KTHistory.h"

using namespace plat;

namespace {

class FocusDemoTest : public DemoPanesTest {
protected:
    /// A long entry ("Take, v.t.") in the text pane.
    void ShowLongEntry() {
        Type(u"take");
        SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        Settle(50);
        ASSERT_GT(m_text->GetTotalLines(), m_text->GetPaneLines());
    }
    int LineY() { return m_project->GetLineHeight() / 2; }
    /// Selects the first line's text from x 1 to 120 with a drag of the mouse.
    void SelectOnFirstLine() {
        const int y = LineY();
        SendMessageW(m_text->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, y));
        SendMessageW(m_text->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(120, y));
        SendMessageW(m_text->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(120, y));
        Settle(30);
    }
    HWND MenuButton() { return m_frame->GetMainBar().GetMenuButton(0)->m_hWnd; }
};

} // namespace

TEST_F(FocusDemoTest, AFullJumpHistoryRefusesTheWordSearchOnceAndTakesTheSelection) {
    Type(u"take");
    ASSERT_NE(m_text->GetModel(), nullptr);
    // The jump history is filled with word searches until it takes no more.
    TKTHistUnit* step = TKTHistUnit::NewObject();
    step->StepKind = desk::WM_DICT_SEARCHWORD;
    int pushed = 0;
    while (pushed < 1000 && m_project->PushJumpHistory(step))
        ++pushed;
    TKTHistUnit::DeleteObject(step);
    ASSERT_GT(pushed, 0);
    ASSERT_LT(pushed, 1000);
    const std::u16string full = u"これ以上ジャンプできません。";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SelectOnFirstLine();
        ASSERT_EQ(m_text->HasSelection(), 1);
        DoubleClickAt(m_text->m_hWnd, POINT{40, LineY()});
        Settle(100);
        EXPECT_EQ(BoxesWith(full), attempt) << "one warning for each refused search";
        EXPECT_EQ(m_text->HasSelection(), 0) << "the refused step took the selection";
        std::u16string input;
        m_frame->GetInputText(input);
        EXPECT_EQ(input, u"take") << "nothing was searched";
    }
}

TEST_F(FocusDemoTest, TheInputBoxTakingTheFocusClearsTheTextSelection) {
    Type(u"take");
    SelectOnFirstLine();
    ASSERT_EQ(m_text->HasSelection(), 1);
    // A bar button takes the keyboard from the text pane: the selection stays.
    SetFocus(MenuButton());
    Settle(30);
    ASSERT_EQ(m_text->HasSelection(), 1);
    SetFocus(m_frame->GetMainBar().GetInputBox()->GetEditHwnd());
    Settle(30);
    EXPECT_EQ(m_text->HasSelection(), 0);
}

TEST_F(FocusDemoTest, TheWheelOverTheBarScrollsThePaneThatHadTheFocus) {
    ShowLongEntry();
    SetFocus(m_text->m_hWnd);
    Settle(30);
    SetFocus(MenuButton());
    Settle(30);
    ASSERT_EQ(m_text->GetFirstLine(), 0);
    RECT r;
    GetWindowRect(MenuButton(), &r);
    headless::Wheel(-1, r.left + 2, r.top + 2);
    Settle(50);
    EXPECT_EQ(m_text->GetFirstLine(), 1);
    EXPECT_EQ(GetFocus(), MenuButton()) << "the keyboard stays where it was";
}
