// The dictionary drop-down on the desktop: the list window draws its one-pixel border itself
// (the desktop frames no such window), so its first row starts below the border, not flush
// with the button above it, and the rows fill the inside exactly.
#include "DesktopFixture.h"

#include "desktop/DictDrop.h"
#include "desktop/MainBar.h"

using namespace plat;

TEST_F(DesktopTest, TheDropDownDrawsItsBorderAroundWholeRows) {
    ConnectLaidOut(3);
    desk::CMainBar& bar = m_frame->GetMainBar();
    desk::CDictDropButton* drop = bar.GetDropButton();
    RECT button;
    GetWindowRect(drop->m_hWnd, &button);
    headless::Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    Settle(150);
    ASSERT_TRUE(bar.IsDropOpen());
    desk::CDictDropList* list = drop->GetDropList();
    const int rowHeight = list->m_pList->GetItemHeight(0);
    RECT window, rows, scroll;
    GetWindowRect(list->m_hWnd, &window);
    GetWindowRect(list->m_pList->m_hWnd, &rows);
    GetWindowRect(list->m_pScrollBar->m_hWnd, &scroll);
    EXPECT_EQ(window.bottom - window.top, 3 * rowHeight + 2);
    EXPECT_EQ(rows.top, window.top + 1);
    EXPECT_EQ(rows.left, window.left + 1);
    EXPECT_EQ(rows.bottom - rows.top, 3 * rowHeight) << "whole rows, nothing below them";
    EXPECT_EQ(scroll.right, window.right - 1);
    EXPECT_EQ(scroll.bottom, window.bottom - 1);
    // The border: the window's edge pixels are the frame colour; the selected first row (the
    // highlight) starts one pixel in.
    UpdateWindow(list->m_hWnd);
    Settle(50);
    TImage image;
    ASSERT_TRUE(headless::ReadWindow(list->m_hWnd, image));
    const std::uint32_t frame = GetSysColor(COLOR_WINDOWFRAME);
    auto rgb = [](COLORREF c) {
        return static_cast<std::uint32_t>(GetRValue(c)) << 16 |
               static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
    };
    const int w = image.m_width, h = image.m_height;
    ASSERT_GT(w, 20);
    for (const POINT p : {POINT{w / 2, 0}, POINT{0, h / 2}, POINT{w / 2, h - 1}, POINT{w - 1, 1}})
        EXPECT_EQ(image.At(p.x, p.y), rgb(frame)) << p.x << "," << p.y;
    EXPECT_EQ(image.At(10, 1), rgb(GetSysColor(COLOR_HIGHLIGHT))) << "the first row, whole";
    headless::KeyPress(VK_ESCAPE);
    Settle(100);
}
