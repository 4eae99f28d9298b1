// The frame's two panes: the splitter's first column collapses while an entry
// is open (no bar to drag, the list comes back at its width, narrowed to fit a
// smaller window), and both panes are copied to the clipboard as one bitmap
// with a one-pixel frame and a four-pixel gap between them; a search shows the
// wait cursor until it ends. A drag of the frame's border stops at its minimum,
// narrows the list column, and the panes wait for the end of the drag to lay
// themselves out.
#include "DesktopFixture.h"

#include "platform/clipboard.h"

using namespace plat;

namespace {

int ClientWidth(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.right;
}

} // namespace

TEST_F(DesktopTest, TheListColumnCollapsesWhileAnEntryIsOpenAndComesBackAtItsWidth) {
    ConnectLaidOut(1);
    desk::CSplitterWndEx& splitter = m_frame->m_wndSplitter;
    HWND list = m_frame->GetListPane()->m_hWnd;
    HWND text = m_frame->GetTextPane()->m_hWnd;
    // A wide list column: the frame's least width is too narrow for it and the text column.
    splitter.SetColumnInfo(0, 420, 120);
    splitter.RecalcLayout();
    Settle(50);
    const int width = ClientWidth(list);
    ASSERT_GT(width, 0);
    m_frame->SetListAside();
    Settle(50);
    EXPECT_EQ(splitter.IsCollapsed(), 1);
    EXPECT_EQ(m_frame->IsListAside(), 1);
    int current = -1, least = -1;
    splitter.GetColumnInfo(0, current, least);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(least, 0);
    RECT textRect, splitterRect;
    GetWindowRect(text, &textRect);
    GetWindowRect(splitter.m_hWnd, &splitterRect);
    EXPECT_LE(textRect.left - splitterRect.left, 4) << "the text pane takes the whole width";
    // The bar cannot be dragged while collapsed.
    const int y = (splitterRect.top + splitterRect.bottom) / 2;
    headless::MouseDown(textRect.left - 1, y);
    headless::MouseMove(textRect.left + 150, y);
    headless::MouseUp(textRect.left + 150, y);
    Settle(50);
    splitter.GetColumnInfo(0, current, least);
    EXPECT_EQ(current, 0);
    m_frame->BringListBack();
    Settle(50);
    EXPECT_EQ(splitter.IsCollapsed(), 0);
    EXPECT_EQ(ClientWidth(list), width);
    // In a window too narrow for the saved width and the text column's least width the
    // list comes back narrower, never negative.
    m_frame->SetListAside();
    RECT frame;
    GetWindowRect(m_frame->m_hWnd, &frame);
    SetWindowPos(m_frame->m_hWnd, nullptr, 0, 0, width + 150, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    Settle(50);
    ASSERT_LT(ClientWidth(m_frame->m_hWnd), width + 200) << "narrower than both columns";
    m_frame->BringListBack();
    Settle(50);
    splitter.GetColumnInfo(0, current, least);
    EXPECT_GE(current, 0);
    EXPECT_LT(current, width);
    int textWidth = 0;
    splitter.GetColumnInfo(1, textWidth, least);
    EXPECT_GE(ClientWidth(splitter.m_hWnd), current + least) << "the text column keeps its least";
}

TEST_F(DesktopTest, BothPanesAreCopiedAsOneFramedBitmap) {
    ConnectLaidOut(1);
    HWND list = m_frame->GetListPane()->m_hWnd;
    HWND text = m_frame->GetTextPane()->m_hWnd;
    RECT rl, rt;
    GetClientRect(list, &rl);
    GetClientRect(text, &rt);
    // Mark each pane's canvas (what it copies) so that the copy shows which is where.
    UpdateWindow(m_frame->m_hWnd);
    m_frame->GetListPane()->GetCanvas().FillRect(RECT{0, 0, 1, 1}, RGB(255, 0, 0));
    m_frame->GetTextPane()->GetCanvas().FillRect(RECT{0, 0, 1, 1}, RGB(0, 0, 255));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    m_app->CopyPanesToClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto* bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    const int wl = rl.right, hl = rl.bottom, wt = rt.right;
    EXPECT_EQ(bm.bmWidth, wl + wt + 6);
    EXPECT_EQ(bm.bmHeight, hl + 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0)) << "the list pane at (1, 1)";
    EXPECT_EQ(GetPixel(dc, wl + 5, 1), RGB(0, 0, 255)) << "the text pane at (wl + 5, 1)";
    const COLORREF background = CUserSetting::GetInstance()->GetCustomColor(0);
    EXPECT_EQ(GetPixel(dc, wl, hl), background);
    EXPECT_EQ(GetPixel(dc, wl + wt + 4, hl), background);
    for (POINT p : {POINT{0, 0}, POINT{0, hl + 1}, POINT{wl + 1, 5}, POINT{wl + 4, 5},
                    POINT{wl + wt + 5, 5}, POINT{wl + 10, hl + 1}})
        EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(0, 0, 0)) << p.x << ", " << p.y;
    SelectObject(dc, old);
    DeleteDC(dc);
    CloseClipboard();
}

TEST_F(DesktopTest, ASearchShowsTheWaitCursorFromItsStartToItsEnd) {
    ConnectLaidOut(2);
    Settle(100);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), wait = LoadCursorW(nullptr, IDC_WAIT);
    SetCursor(arrow);
    // On the search thread, as outside the test mode: the end arrives as WM_DICT_SEARCHDONE.
    m_project->DisableAutoTest();
    m_frame->GetMainBar().SetBoxText(u"abc");
    SendMessageW(m_frame->m_hWnd, desk::WM_DICT_INPUTCHANGED, 0, 0);
    EXPECT_EQ(GetCursor(), wait) << "the search began the wait cursor";
    EXPECT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0 && GetCursor() == arrow; }));
    m_project->EnableAutoTest();
    // Results that come without a search thread end it at once.
    m_frame->GetMainBar().SetBoxText(u"abd");
    SendMessageW(m_frame->m_hWnd, desk::WM_DICT_INPUTCHANGED, 0, 0);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(m_app->GetWaitCursorCount(), 0);
}

TEST_F(DesktopTest, DraggingTheFramesBorderKeepsItsMinimumAndNarrowsTheListAtTheEnd) {
    ConnectLaidOut(1);
    HWND frame = m_frame->m_hWnd;
    desk::CSplitterWndEx& splitter = m_frame->m_wndSplitter;
    desk::CMainTextView* text = m_frame->GetTextPane();
    RECT r;
    GetWindowRect(frame, &r);
    // Dragged too small by the left and the top edges: those edges stop at 520 x 400.
    const RECT start = r;
    headless::DragBorder(frame, WMSZ_TOPLEFT,
                         {RECT{r.right - 300, r.bottom - 100, r.right, r.bottom}});
    GetWindowRect(frame, &r);
    EXPECT_EQ(r.right, start.right);
    EXPECT_EQ(r.bottom, start.bottom);
    EXPECT_EQ(r.right - r.left, 520);
    EXPECT_EQ(r.bottom - r.top, 400);
    SetWindowPos(frame, nullptr, start.left, start.top, start.right - start.left,
                 start.bottom - start.top, SWP_NOZORDER);
    Settle(50);

    // A wide list: dragging the right edge in narrows it so the text column keeps its least.
    splitter.SetColumnInfo(0, 500, 120);
    splitter.RecalcLayout();
    Settle(50);
    const int canvasWidth = text->GetCanvas().GetCanvasWidth();
    input::Sizing(frame, WMSZ_RIGHT, RECT{start.left, start.top, start.left + 700, start.bottom});
    Settle(50);
    int list = 0, least = 0, textWidth = 0, textLeast = 0;
    splitter.GetColumnInfo(0, list, least);
    splitter.GetColumnInfo(1, textWidth, textLeast);
    EXPECT_LT(list, 500);
    EXPECT_GE(ClientWidth(splitter.m_hWnd), list + textLeast) << "the text column keeps its least";
    // While the user drags, the panes wait: the text keeps its laid-out width.
    EXPECT_EQ(text->m_nSizing, 1);
    EXPECT_EQ(m_frame->GetListPane()->m_nSizing, 1);
    EXPECT_EQ(text->GetCanvas().GetCanvasWidth(), canvasWidth);
    // Letting go lays the text out at its new width.
    input::SizeMoveEnded(frame);
    Settle(50);
    EXPECT_EQ(text->m_nSizing, 0);
    EXPECT_EQ(m_frame->GetListPane()->m_nSizing, 0);
    EXPECT_EQ(text->GetCanvas().GetCanvasWidth(), ClientWidth(text->m_hWnd));
    EXPECT_LT(text->GetCanvas().GetCanvasWidth(), canvasWidth);
}
