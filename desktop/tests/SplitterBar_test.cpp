// The splitter bar between the panes follows the pointer: after a drag its left edge (the
// list pane's right edge) lies where the pointer let go, whichever pixel of the bar was
// grabbed, and the list column keeps its least width and leaves the text column its own.
#include "DesktopFixture.h"

using namespace plat;

namespace {

class SplitterBarTest : public DesktopTest {
protected:
    /// Presses at (from, y), moves to (to, y) and lets go, each step handled before the next.
    void Drag(int from, int to, int y) {
        headless::MouseDown(from, y);
        Settle(20);
        headless::MouseMove(to, y);
        Settle(20);
        headless::MouseUp(to, y);
        Settle(20);
    }
};

} // namespace

TEST_F(SplitterBarTest, ADraggedSplitterBarLandsUnderThePointer) {
    ConnectLaidOut(1);
    desk::CSplitterWndEx& splitter = m_frame->m_wndSplitter;
    HWND list = m_frame->GetListPane()->m_hWnd;
    HWND text = m_frame->GetTextPane()->m_hWnd;
    RECT listRect, textRect, splitterRect;
    GetWindowRect(list, &listRect);
    GetWindowRect(text, &textRect);
    GetWindowRect(splitter.m_hWnd, &splitterRect);
    ASSERT_LT(listRect.right, textRect.left) << "a bar lies between the panes";
    const int y = (splitterRect.top + splitterRect.bottom) / 2;
    int current = 0, least = 0;
    splitter.GetColumnInfo(0, current, least);
    struct TDrag {
        int grab;  // pixels into the bar
        int shift; // how far the pointer moves
    } const drags[] = {{0, 60}, {textRect.left - listRect.right - 1, -40}, {1, 25}};
    for (const TDrag& d : drags) {
        GetWindowRect(list, &listRect);
        const int from = listRect.right + d.grab, to = from + d.shift;
        Drag(from, to, y);
        Settle(50);
        GetWindowRect(list, &listRect);
        EXPECT_EQ(listRect.right, to) << "grabbed " << d.grab << " px into the bar";
    }
    // Dragged far to the left, the list keeps its least width.
    Drag(listRect.right, splitterRect.left + 1, y);
    Settle(50);
    splitter.GetColumnInfo(0, current, least);
    EXPECT_EQ(current, least);
}
