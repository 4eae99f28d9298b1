// The list pane on a laid-out unit with a list model of known lines in place
// of the engine's: the page starts on the best match, and Down, Up, PgDn,
// PgUp, the wheel, clicks, double clicks and the scroll bar move the selection
// and tell the text pane; a line the model cannot give is told as no entry;
// repeated scroll steps stop when a step does not move; shrinking the pane
// keeps the selected line; typed letters go to the input box.
#include "DesktopFixture.h"

#include "FakeListModel.h"

#include <vector>

using namespace plat;
using desk::CListerView;

namespace {

/// Stands in for the text pane: records the entries the list pane shows.
class CShownEntries : public CView {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == desk::WM_DICT_SHOWENTRY) {
            auto* info = reinterpret_cast<tagEntryInfo*>(wParam);
            m_shown.push_back(info ? static_cast<int>(info->dwEntryNo) : -1 - static_cast<int>(lParam));
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
    int Last() const { return m_shown.empty() ? -100 : m_shown.back(); }
    std::vector<int> m_shown;
};

class ListPaneTest : public DesktopTest {
protected:
    void Show(int total, int best, int missing = -1) {
        ConnectLaidOut(1);
        Settle(200);
        m_list = m_frame->GetListPane();
        ASSERT_NE(m_list, nullptr);
        ASSERT_TRUE(m_shown.Create(0, RECT{0, 0, 10, 10}, m_frame, 9999));
        m_list->m_hTextPane = m_shown.m_hWnd;
        m_model = std::make_unique<CFakeListModel>(m_project, total, best, missing);
        m_list->SetListModel(m_model.get());
        ASSERT_GT(m_list->GetRows(), 3) << "the pane holds a few rows";
        m_list->ShowResults(1);
    }
    void TearDown() override {
        if (m_list) {
            m_list->m_pListModel = nullptr;
            m_list->m_hTextPane = nullptr;
        }
        m_shown.DestroyWindow();
        DesktopTest::TearDown();
        m_model.reset();
    }
    void Key(UINT vk) { SendMessageW(m_list->m_hWnd, WM_KEYDOWN, vk, 0); }
    void Wheel(int delta) {
        SendMessageW(m_list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
    }
    LPARAM RowPoint(int row) {
        return MAKELPARAM(20, row * m_project->GetLineHeight() + 2);
    }
    int Selected() { return m_list->GetSelectedIndex(); }
    /// Width of the bar drawn in a row (the index of the line drawn there + 1).
    int BarInRow(int row) {
        CCanvas& canvas = m_list->GetCanvas();
        // The bar's second pixel row: a marked row's dashed frame covers its first.
        const int y = row * m_project->GetLineHeight() + 2;
        int n = 0;
        while (2 + n < canvas.GetCanvasWidth() && Pixel(canvas, 2 + n, y) == 0x0000FF)
            ++n;
        return n;
    }
    static COLORREF Pixel(CCanvas& canvas, int x, int y) {
        canvas.GetLCD()->UpdateScreen(nullptr, 1);
        return GetPixel(canvas.GetDC(), x, y);
    }

    CListerView* m_list = nullptr;
    std::unique_ptr<CFakeListModel> m_model;
    CShownEntries m_shown;
};

} // namespace

TEST_F(ListPaneTest, ThePageStartsOnTheBestMatchAndKeysMoveTheSelection) {
    Show(500, 2);
    const int rows = m_list->GetRows();
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(m_shown.Last(), 2);
    EXPECT_EQ(BarInRow(0), 1) << "line 0 drawn on row 0";
    EXPECT_EQ(BarInRow(rows - 1), rows);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(m_shown.Last(), 3);
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(Selected(), 1);
    // PgDn: the next page, its first row selected.
    Key(VK_NEXT);
    EXPECT_EQ(m_list->GetTopLine(), rows);
    EXPECT_EQ(Selected(), rows);
    EXPECT_EQ(m_shown.Last(), rows);
    EXPECT_EQ(BarInRow(0), rows + 1);
    // Down on the last row scrolls one line; the scrolled page shows the next lines.
    for (int i = 0; i < rows; ++i)
        Key(VK_DOWN);
    EXPECT_EQ(m_list->GetTopLine(), rows + 1);
    EXPECT_EQ(Selected(), 2 * rows);
    EXPECT_EQ(BarInRow(rows - 1), 2 * rows + 1);
    EXPECT_EQ(BarInRow(0), rows + 2);
    // PgUp: a page back (top line 1), then the first page.
    Key(VK_PRIOR);
    EXPECT_EQ(m_list->GetTopLine(), 1);
    EXPECT_EQ(Selected(), 1);
    Key(VK_PRIOR);
    EXPECT_EQ(m_list->GetTopLine(), 0);
    // Up at the first line with top line 0 stays and does not tell the text pane again.
    Key(VK_UP);
    Key(VK_UP);
    ASSERT_EQ(Selected(), 0);
    const std::size_t told = m_shown.m_shown.size();
    Key(VK_UP);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(m_shown.m_shown.size(), told);
}

TEST_F(ListPaneTest, TheWheelMovesOneLineForOneNotchOnly) {
    Show(50, 0);
    struct {
        int delta;
        int expected;
    } cases[] = {{-120, 1}, {-120, 2}, {120, 1}, {240, 1}, {-240, 1}, {-60, 1}};
    for (const auto& c : cases) {
        Wheel(c.delta);
        EXPECT_EQ(Selected(), c.expected) << "delta " << c.delta;
    }
}

TEST_F(ListPaneTest, ClicksSelectRowsAndDoubleClicksOpenTheEntry) {
    Show(6, 0);
    ASSERT_GT(m_list->GetRows(), 6) << "the six lines leave rows below them";
    SendMessageW(m_list->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(3));
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(m_shown.Last(), 3);
    EXPECT_EQ(m_list->GetSelectedLine(), 3);
    // A click below the last line does not move the selection.
    SendMessageW(m_list->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(6));
    EXPECT_EQ(Selected(), 3);
    // A double click below the lines opens nothing; on another line it selects and opens it.
    m_list->m_nEntryOpened = 0;
    SendMessageW(m_list->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(6));
    EXPECT_EQ(m_frame->IsListAside(), 0);
    SendMessageW(m_list->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, RowPoint(5));
    EXPECT_EQ(Selected(), 5);
    Settle(100);
    EXPECT_EQ(m_list->m_nEntryOpened, 1) << "the frame was asked to open the entry";
    // With the entry opened, keys and the wheel do nothing.
    Key(VK_UP);
    Wheel(120);
    EXPECT_EQ(Selected(), 5);
}

TEST_F(ListPaneTest, ALineTheModelCannotGiveIsNoEntryForTheTextPane) {
    Show(20, 0, 4);
    EXPECT_EQ(BarInRow(4), 0);
    EXPECT_EQ(BarInRow(5), 6);
    for (int i = 0; i < 4; ++i)
        Key(VK_DOWN);
    EXPECT_EQ(Selected(), 4);
    EXPECT_EQ(m_shown.Last(), -2) << "no record: wParam 0, lParam 1";
    Key(VK_DOWN);
    EXPECT_EQ(m_shown.Last(), 5);
}

TEST_F(ListPaneTest, ScrollBarStepsStopWhenAStepDoesNotMove) {
    Show(1000, 0);
    const int rows = m_list->GetRows();
    // Thumb tracking far beyond the lines the model holds: pages are fetched until the
    // model has no more, then the loop stops.
    SendMessageW(m_list->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30000), 0);
    EXPECT_EQ(m_model->m_loaded, 1000);
    EXPECT_GT(m_list->GetTopLine() + rows, 999);
    EXPECT_EQ(Selected(), m_list->GetTopLine());
    // Back to the start.
    SendMessageW(m_list->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
    EXPECT_LE(m_list->GetTopLine(), rows);
    SendMessageW(m_list->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
    EXPECT_EQ(m_list->GetTopLine(), 0);
    // Bottom goes to the page's last row, top to its first.
    SendMessageW(m_list->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(m_list->GetSelectedRow(), rows - 1);
    SendMessageW(m_list->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(m_list->GetSelectedRow(), 0);
    SendMessageW(m_list->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(ListPaneTest, ShrinkingThePaneKeepsTheSelectedLine) {
    Show(200, 0);
    const int rows = m_list->GetRows();
    for (int i = 0; i < rows - 1; ++i)
        Key(VK_DOWN);
    ASSERT_EQ(Selected(), rows - 1);
    RECT r{};
    GetClientRect(m_list->m_hWnd, &r);
    const int lh = m_project->GetLineHeight();
    MoveWindow(m_list->m_hWnd, 0, 0, r.right, r.bottom - 3 * lh, 1);
    EXPECT_EQ(m_list->GetRows(), rows - 3);
    EXPECT_EQ(Selected(), rows - 1) << "the same line, now on the last row";
    EXPECT_EQ(m_list->GetSelectedRow(), rows - 4);
}

TEST_F(ListPaneTest, TypedLettersGoToTheInputBoxAndControlCharactersDoNot) {
    Show(20, 0);
    HWND box = m_frame->GetInputBox()->m_hWnd;
    SetFocus(m_list->m_hWnd);
    for (UINT ignored : {9u, 0x1Bu, 0x7Fu, 0x0Du}) {
        SendMessageW(m_list->m_hWnd, WM_CHAR, ignored, 0);
        EXPECT_EQ(WindowText(box), u"") << ignored;
    }
    SendMessageW(m_list->m_hWnd, WM_CHAR, 'a', 0);
    EXPECT_EQ(WindowText(box), u"a");
    EXPECT_EQ(GetFocus(), GetWindow(box, GW_CHILD)) << "the input box's edit takes the focus";
    // The caret stands after the letter: the next one follows it.
    SendMessageW(GetFocus(), WM_CHAR, 'b', 0);
    EXPECT_EQ(WindowText(box), u"ab");
}
