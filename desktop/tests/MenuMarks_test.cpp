// The menu kit's marks: a checked item shows the check mark in its column whether or not it
// is a dictionary of the SD card, and a card dictionary's item shows the SD mark after that
// column, before its text (the mini-dictionary submenus hold both kinds).
#include "DesktopFixture.h"

#include "desktop/BCMenu.h"
#include "desktop/MainFrame.h"

using namespace plat;

namespace {

class MenuMarksTest : public DesktopTest {
protected:
    /// Draws a kit item of `popup` (by position) into a 220 x 24 picture as the menu draws it.
    std::vector<COLORREF> Draw(HMENU popup, UINT position, bool checked) {
        constexpr int w = 220, h = 24;
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_ID;
        EXPECT_TRUE(GetMenuItemInfoW(popup, position, 1, &info));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_MENU;
        di.itemID = info.wID;
        di.itemState = checked ? ODS_CHECKED : 0;
        di.hDC = dc;
        di.rcItem = RECT{0, 0, w, h};
        di.itemData = info.dwItemData;
        EXPECT_TRUE(desk::BCMenu::DrawItem(&di));
        std::vector<COLORREF> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixels;
    }
    /// Pixels of columns [from, to) of a drawn row that differ from the menu's background.
    static int Ink(const std::vector<COLORREF>& row, int from, int to) {
        int n = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int x = static_cast<int>(i % 220);
            n += x >= from && x < to && row[i] != GetSysColor(COLOR_MENU);
        }
        return n;
    }
    static std::vector<COLORREF> Columns(const std::vector<COLORREF>& row, int from, int to) {
        std::vector<COLORREF> out;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (static_cast<int>(i % 220) >= from && static_cast<int>(i % 220) < to)
                out.push_back(row[i]);
        return out;
    }
};

} // namespace

TEST_F(MenuMarksTest, ACheckedCardDictionaryShowsTheCheckAndTheSDMark) {
    StartProgram();
    desk::BCMenu& kit = m_frame->m_menu;
    HMENU popup = GetSubMenu(m_frame->GetMenu(), 0);
    ASSERT_TRUE(desk::BCMenu::IsKitMenu(popup));
    const UINT first = static_cast<UINT>(GetMenuItemCount(popup));
    ASSERT_TRUE(kit.AppendODMenu(popup, u"Unit", 0, 40001));
    ASSERT_TRUE(kit.AppendODMenu(popup, u"Card", desk::BCMenu::kSDItem, 40002));
    const auto unitChecked = Draw(popup, first, true);
    const auto cardChecked = Draw(popup, first + 1, true);
    const auto cardUnchecked = Draw(popup, first + 1, false);
    constexpr int kCheckColumn = 20;
    ASSERT_GT(Ink(unitChecked, 0, kCheckColumn), 0) << "the check of a unit dictionary";
    EXPECT_EQ(Columns(cardChecked, 0, kCheckColumn), Columns(unitChecked, 0, kCheckColumn))
        << "a checked card dictionary shows the same check";
    EXPECT_EQ(Ink(cardUnchecked, 0, kCheckColumn), 0) << "no check when not chosen";
    // The SD mark (its dark blue panel) lies after the check column, before the text.
    const COLORREF panel = RGB(0x80, 0x60, 0x30);
    int marked = 0;
    for (std::size_t i = 0; i < cardChecked.size(); ++i)
        marked += cardChecked[i] == panel && static_cast<int>(i % 220) >= kCheckColumn;
    EXPECT_GT(marked, 50);
    EXPECT_EQ(Columns(cardUnchecked, kCheckColumn, 220), Columns(cardChecked, kCheckColumn, 220));
}
