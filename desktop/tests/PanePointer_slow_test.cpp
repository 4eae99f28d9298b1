// The pointer over the panes on the demo unit: the mouse wheel scrolls the
// pane under the pointer, whichever pane has the keyboard (a wheel over the
// entry text never moves the list's selection); over an in-line picture the
// text pane shows the program's own picture cursor, not the hand of the
// other references.
#include "DesktopFixture.h"

#include "KTCommon/KTTextViewDataMng.h"
#include "platform/headless.h"
#include "platform/resource.h"

#include <cstring>

using namespace plat;

namespace {

constexpr UINT kPictureCursor = 142;

class PanePointerTest : public DemoPanesTest {
protected:
    /// A long entry ("Take, v.t.", the list's second row) in the text pane.
    void ShowLongEntry() {
        Type(u"take");
        SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        Settle(50);
        ASSERT_GT(m_text->GetTotalLines(), m_text->GetPaneLines());
    }
    /// One notch of the wheel towards the user over the middle of a pane.
    void WheelDownOver(HWND pane) {
        RECT r;
        GetWindowRect(pane, &r);
        headless::Wheel(-1, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle(50);
    }
    /// A client point of the text pane over an in-line picture, paging down until one shows.
    bool FindPicture(POINT& at) {
        CKTTextViewDataMng* model = m_text->GetModel();
        if (!model)
            return false;
        RECT r;
        GetClientRect(m_text->m_hWnd, &r);
        for (int page = 0; page < 30; ++page) {
            for (int y = 2; y < r.bottom; y += 3)
                for (int x = 2; x < r.right; x += 3)
                    if (model->IsReferArea(static_cast<DWORD>(x) | static_cast<DWORD>(y) << 16) ==
                        2) {
                        at = POINT{x, y};
                        return true;
                    }
            const int before = m_text->GetFirstLine();
            m_text->PageDown();
            if (m_text->GetFirstLine() == before)
                break;
        }
        return false;
    }
};

} // namespace

TEST_F(PanePointerTest, TheWheelScrollsThePaneUnderThePointerNotTheOneWithTheKeyboard) {
    ShowLongEntry();
    // The list has the keyboard; the wheel turns over the entry text.
    SetFocus(m_list->m_hWnd);
    Settle(30);
    const int row = m_list->GetSelectedIndex();
    const tagEntryInfo shown = m_text->GetShownEntry();
    ASSERT_EQ(m_text->GetFirstLine(), 0);
    WheelDownOver(m_text->m_hWnd);
    EXPECT_EQ(m_text->GetFirstLine(), 1) << "the text scrolled one line";
    EXPECT_EQ(m_list->GetSelectedIndex(), row) << "the list's selection stayed";
    EXPECT_EQ(std::memcmp(&m_text->GetShownEntry(), &shown, sizeof shown), 0)
        << "the entry shown stayed";
    EXPECT_EQ(GetFocus(), m_list->m_hWnd) << "the keyboard stays where it was";
    // The text pane has the keyboard; the wheel turns over the list.
    SetFocus(m_text->m_hWnd);
    Settle(30);
    WheelDownOver(m_list->m_hWnd);
    EXPECT_EQ(m_list->GetSelectedIndex(), row + 1) << "the list moved one line";
    EXPECT_EQ(GetFocus(), m_text->m_hWnd);
}

TEST_F(PanePointerTest, AnInLinePictureShowsThePictureCursor) {
    const HCURSOR picture = LoadCursorW(nullptr, MAKEINTRESOURCEW(kPictureCursor));
    ASSERT_NE(picture, nullptr) << "the program registers its picture cursor";
    ASSERT_NE(picture, LoadCursorW(nullptr, IDC_HAND));
    const std::vector<BYTE>* image = CursorImage(picture);
    ASSERT_NE(image, nullptr);
    BITMAPINFOHEADER h{};
    ASSERT_GE(image->size(), sizeof h);
    std::memcpy(&h, image->data(), sizeof h);
    EXPECT_EQ(h.biWidth, 32);
    EXPECT_EQ(h.biBitCount, 32);

    Type(u"triangle");
    POINT at{};
    bool found = false;
    for (int i = 0; i < 30 && !(found = FindPicture(at)); ++i) {
        SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        Settle(30);
    }
    ASSERT_TRUE(found) << "triangle shows a picture in its text";
    ClientToScreen(m_text->m_hWnd, &at);
    headless::MouseMove(at.x, at.y);
    Settle(30);
    EXPECT_EQ(GetCursor(), picture);
    // Off the picture, on the pane's empty corner: the arrow.
    RECT r;
    GetWindowRect(m_text->m_hWnd, &r);
    headless::MouseMove(r.right - 30, r.bottom - 3);
    Settle(30);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}
