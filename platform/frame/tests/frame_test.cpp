// Frame bases: a frame lays out its rebar, status bar and splitter; the
// splitter's columns follow their ideal and minimum widths and the dragged
// bar; a derived splitter can collapse its first column through the hooks.
#include "platform/framebase.h"
#include "platform/headless.h"
#include "platform/resource.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

class CPane : public CView {
public:
    void OnDraw(HDC dc) override {
        RECT r;
        GetClientRect(m_hWnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        ++m_draws;
    }
    int m_draws = 0;
};

// A splitter whose first column collapses to nothing and cannot be dragged then.
class CCollapsing : public CSplitterWnd {
public:
    void SetCollapsed(bool on) {
        m_collapsed = on;
        SetColumnInfo(0, on ? 0 : 150, on ? 0 : 60);
        m_cxSplitter = on ? 1 : 7;
        RecalcLayout();
    }
    int HitTest(POINT p) const override { return m_collapsed ? 0 : CSplitterWnd::HitTest(p); }
    bool m_collapsed = false;
};

TEST(FrameTest, TheFrameLaysOutRebarStatusBarAndSplitter) {
    RegisterStringResource(61206, u"一括検索");
    RegisterStringResource(61207, u"本体をVARDELINモードにして接続して下さい。");
    CFrameWnd frame;
    RECT r{0, 0, 640, 480};
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), u"frame",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, r, nullptr, 0));
    CReBar rebar;
    ASSERT_TRUE(rebar.Create(&frame));
    CStatic bar;
    RECT br{0, 0, 600, 40};
    ASSERT_TRUE(bar.Create(u"bar", SS_LEFT | WS_VISIBLE, br, &frame, 164));
    ASSERT_TRUE(rebar.AddBar(&bar, RBBS_BREAK | RBBS_FIXEDBMP | RBBS_NOGRIPPER));
    CStatusBar status;
    ASSERT_TRUE(status.Create(&frame));
    const UINT indicators[2] = {61206, 61207};
    ASSERT_TRUE(status.SetIndicators(indicators, 2));
    status.SetPaneInfo(0, 61206, SBPS_STRETCH, 0);
    status.SetPaneText(1, u"接続中です。");
    EXPECT_EQ(status.GetPaneText(1), u"接続中です。");
    CCollapsing splitter;
    ASSERT_TRUE(splitter.CreateStatic(&frame, 1, 2));
    auto* list = new CPane;
    auto* text = new CPane;
    ASSERT_TRUE(splitter.CreateView(0, 0, list, SIZE{231, 100}));
    ASSERT_TRUE(splitter.CreateView(0, 1, text, SIZE{100, 100}));
    splitter.SetColumnInfo(0, 231, 120);
    splitter.SetColumnInfo(1, 260, 200);
    frame.RecalcLayout();
    splitter.RecalcLayout();
    RECT rebarRect, statusRect, splitRect, client;
    GetClientRect(frame.m_hWnd, &client);
    GetWindowRect(rebar.m_hWnd, &rebarRect);
    GetWindowRect(status.m_hWnd, &statusRect);
    GetWindowRect(splitter.m_hWnd, &splitRect);
    EXPECT_EQ(rebarRect.bottom - rebarRect.top, 40);
    EXPECT_EQ(splitRect.top, rebarRect.bottom);
    EXPECT_EQ(splitRect.bottom, statusRect.top);
    EXPECT_EQ(splitRect.right - splitRect.left, client.right);
    int cur = 0, min = 0;
    splitter.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 231);
    RECT listRect, textRect;
    GetWindowRect(list->m_hWnd, &listRect);
    GetWindowRect(text->m_hWnd, &textRect);
    EXPECT_EQ(textRect.left - listRect.right, splitter.m_cxSplitter);
    EXPECT_EQ(textRect.right, splitRect.right - splitter.m_cxBorder);
    // Dragging the bar: held to the minimum and to what the next column can give.
    const int barX = listRect.right + 3, y = (listRect.top + listRect.bottom) / 2;
    EXPECT_EQ(WindowFromPoint(POINT{barX, y}), splitter.m_hWnd);
    headless::MouseDown(barX, y);
    PumpMessages();
    EXPECT_EQ(GetCapture(), splitter.m_hWnd);
    headless::MouseMove(splitRect.left + 50, y);
    headless::MouseUp(splitRect.left + 50, y);
    PumpMessages();
    splitter.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 120);
    // Collapsed: the first column has no width and its bar cannot be dragged.
    splitter.SetCollapsed(true);
    splitter.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    EXPECT_FALSE(IsWindowVisible(list->m_hWnd));
    GetWindowRect(text->m_hWnd, &textRect);
    headless::MouseDown(textRect.left - 1, y);
    headless::MouseMove(textRect.left + 100, y);
    headless::MouseUp(textRect.left + 100, y);
    PumpMessages();
    splitter.GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 0);
    splitter.SetCollapsed(false);
    EXPECT_TRUE(IsWindowVisible(list->m_hWnd));
    UpdateWindow(frame.m_hWnd);
    EXPECT_GT(list->m_draws, 0);
    frame.DestroyWindow();
    delete list;
    delete text;
}

} // namespace
