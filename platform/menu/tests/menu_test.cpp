// Menus driven as a user drives them: TrackPopupMenu answering the chosen
// command, a frame's update handlers showing in the opened pop-up, grayed
// items that cannot be chosen, owner-drawn items and WM_MENUCHAR, cascading
// pop-ups, and the menu bar.
#include "platform/framework.h"
#include "platform/headless.h"
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace plat;

namespace {

// A frame whose idle handler plays the user's part while a menu is open.
class CTestFrame : public CFrameWnd {
public:
    // Registers the four handlers. Each WM_ENTERIDLE sent while a menu is open runs at most one
    // step, in order, and passes lp on as the window handle of the open pop-up. Once the steps run
    // out, later idles do nothing and the menu waits. m_step is not rewound by anything here, so a
    // test must reset it to 0 before it reuses the frame with new steps.
    CTestFrame() {
        HandleMessage(WM_ENTERIDLE, [this](WPARAM wp, LPARAM lp) -> LRESULT {
            if (wp == MSGF_MENU && m_step < m_steps.size())
                m_steps[m_step++](reinterpret_cast<HWND>(lp));
            return 0;
        });
        // Records each item's itemData in the order items are measured, and gives every
        // owner-drawn item the same 80 by 22 size.
        HandleMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM lp) -> LRESULT {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            m_measured.push_back(mi->itemData);
            mi->itemWidth = 80;
            mi->itemHeight = 22;
            return 1;
        });
        // Records the itemData of each item asked to be drawn. It paints nothing and still returns
        // 1.
        HandleMessage(WM_DRAWITEM, [this](WPARAM, LPARAM lp) -> LRESULT {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            m_drawn.push_back(di->itemData);
            return 1;
        });
        // Records every character the menu could not match. Only 'z' is answered, with MNC_EXECUTE
        // on the item at position 1. Any other character gets MNC_IGNORE, so the menu stays open
        // and the next idle runs the next step.
        HandleMessage(WM_MENUCHAR, [this](WPARAM wp, LPARAM) -> LRESULT {
            m_menuChars.push_back(static_cast<char16_t>(LOWORD(wp)));
            return LOWORD(wp) == u'z' ? MAKELPARAM(1, MNC_EXECUTE) : MAKELPARAM(0, MNC_IGNORE);
        });
    }
    // The user's actions, one for each WM_ENTERIDLE.
    std::vector<std::function<void(HWND)>> m_steps;
    // The index of the next step to run.
    std::size_t m_step = 0;
    // itemData values, in the order the WM_MEASUREITEM and WM_DRAWITEM messages brought them.
    std::vector<std::uintptr_t> m_measured, m_drawn;
    // Characters passed to WM_MENUCHAR, in the order they arrived.
    std::vector<char16_t> m_menuChars;
};

class MenuTest : public ::testing::Test {
protected:
    // Positions in m_menu are 0 = 101, 1 = separator, 2 = 102 and 3 = 103. The tests click by
    // position and expect by command, so this layout has to stay as it is. The pump lets the
    // messages from window creation be handled before any menu is tracked.
    void SetUp() override {
        RECT r{50, 50, 450, 350};
        ASSERT_TRUE(m_frame.CreateEx(0, AfxRegisterWndClass(0), u"menus",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, r, nullptr, 0));
        m_menu = CreatePopupMenu();
        AppendMenuW(m_menu, MF_STRING, 101, u"コピー(&C)\tCtrl+C");
        AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(m_menu, MF_STRING, 102, u"貼り付け(&P)");
        AppendMenuW(m_menu, MF_STRING, 103, u"クリア(&U)");
        PumpMessages();
    }
    // The menu is destroyed before the frame, and the pump then drains whatever the destruction
    // posted.
    void TearDown() override {
        DestroyMenu(m_menu);
        m_frame.DestroyWindow();
        PumpMessages();
    }
    // Clicks the centre of the item in screen coordinates, as given by GetMenuItemRect with a null
    // window. For example, a rect of 100..180 by 120..142 gives the point (140, 131). The move
    // comes first so the item is under the pointer before the press. A failed ASSERT leaves only
    // this helper.
    static void ClickItem(HMENU menu, UINT position) {
        RECT r;
        ASSERT_TRUE(GetMenuItemRect(nullptr, menu, position, &r));
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        headless::MouseMove(x, y);
        headless::MouseDown(x, y);
        headless::MouseUp(x, y);
    }
    // With TPM_RETURNCMD the chosen command is returned rather than posted, and a cancelled menu
    // returns 0.
    UINT Track(HMENU menu) {
        return static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTBUTTON, 100, 100, 0,
                                                m_frame.m_hWnd, nullptr));
    }
    CTestFrame m_frame;
    HMENU m_menu = nullptr;
};

// Position 2 is command 102, because the separator takes position 1.
TEST_F(MenuTest, TrackPopupMenuReturnsTheChosenCommand) {
    m_frame.m_steps = {[&](HWND) { ClickItem(m_menu, 2); }};
    EXPECT_EQ(Track(m_menu), 102u);
    // "#32768" is the class name of the pop-up menu window.
    EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr) << "the pop-up is gone";
    // From the keyboard: Down twice skips the separator; Enter chooses.
    m_frame.m_step = 0;
    m_frame.m_steps = {[](HWND) {
        headless::KeyPress(VK_DOWN);
        headless::KeyPress(VK_DOWN);
        headless::KeyPress(VK_RETURN);
    }};
    EXPECT_EQ(Track(m_menu), 102u);
    // A mnemonic chooses at once; Escape cancels with 0.
    m_frame.m_step = 0;
    // 'u' matches the &U mnemonic of item 103.
    m_frame.m_steps = {[](HWND) { headless::TypeText(u"u"); }};
    EXPECT_EQ(Track(m_menu), 103u);
    m_frame.m_step = 0;
    m_frame.m_steps = {[](HWND) { headless::KeyPress(VK_ESCAPE); }};
    EXPECT_EQ(Track(m_menu), 0u);
    // A press outside every pop-up cancels too.
    m_frame.m_step = 0;
    // (5, 5) is a screen point well away from the pop-up, which opens at (100, 100).
    m_frame.m_steps = {[](HWND) { headless::Click(5, 5); }};
    EXPECT_EQ(Track(m_menu), 0u);
}

// Without TPM_RETURNCMD the call returns nonzero, and the choice only arrives as a WM_COMMAND once
// messages are pumped.
TEST_F(MenuTest, WithoutReturnCmdTheChoiceIsPostedAsACommand) {
    UINT got = 0;
    m_frame.HandleCommand(103, [&] { got = 103; });
    m_frame.m_steps = {[&](HWND) { ClickItem(m_menu, 3); }};
    EXPECT_TRUE(TrackPopupMenu(m_menu, TPM_LEFTBUTTON, 100, 100, 0, m_frame.m_hWnd, nullptr));
    EXPECT_EQ(got, 0u) << "posted, not sent";
    PumpMessages();
    EXPECT_EQ(got, 103u);
}

// The update handlers run as the menu opens, so the states read inside the step already show them.
TEST_F(MenuTest, UpdateHandlersCheckAndGrayItemsOfTheOpenedMenu) {
    m_frame.HandleUpdate(101, [](CCmdUI* ui) { ui->SetCheck(1); });
    m_frame.HandleUpdate(102, [](CCmdUI* ui) { ui->Enable(0); });
    m_frame.HandleUpdate(103, [](CCmdUI* ui) { ui->SetText(u"消去(&E)"); });
    UINT state101 = 0, state102 = 0;
    WCHAR text[32] = {};
    m_frame.m_steps = {[&](HWND) {
        state101 = GetMenuState(m_menu, 101, MF_BYCOMMAND);
        state102 = GetMenuState(m_menu, 102, MF_BYCOMMAND);
        GetMenuStringW(m_menu, 103, text, 32, MF_BYCOMMAND);
        headless::KeyPress(VK_ESCAPE);
    }};
    EXPECT_EQ(Track(m_menu), 0u);
    EXPECT_TRUE(state101 & MF_CHECKED);
    EXPECT_TRUE(state102 & MF_GRAYED);
    EXPECT_EQ(std::u16string(text), u"消去(&E)");
}

// Each refused action leaves the menu open, which brings another WM_ENTERIDLE and so the next
// step. The third step, a click on position 0, ends the menu with 101.
TEST_F(MenuTest, AGrayedItemCannotBeChosen) {
    m_frame.HandleUpdate(102, [](CCmdUI* ui) { ui->Enable(0); });
    bool stillOpen = false;
    m_frame.m_steps = {[&](HWND) { ClickItem(m_menu, 2); }, // the click is refused
                       [&](HWND popup) {
                           stillOpen = IsWindow(popup) && IsWindowVisible(popup);
                           headless::KeyPress(VK_RETURN); // Enter on the grayed item too
                       },
                       [&](HWND) { ClickItem(m_menu, 0); }};
    EXPECT_EQ(Track(m_menu), 101u);
    EXPECT_TRUE(stillOpen);
    // Posted to the frame, a grayed command is dropped by its update handler.
    int ran = 0;
    m_frame.HandleCommand(102, [&] { ++ran; });
    m_frame.PostMessage(WM_COMMAND, MAKEWPARAM(102, 0), 0);
    PumpMessages();
    EXPECT_EQ(ran, 0);
}

// The two small numbers stand in the text argument as each item's data, and they come back in
// m_measured in item order. 'q' is ignored and 'z' executes position 1, which is command 202.
TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwnerAndMenuCharReachesIt) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_OWNERDRAW, 201, reinterpret_cast<const WCHAR*>(std::uintptr_t{0xAA}));
    AppendMenuW(menu, MF_OWNERDRAW | 0x80000000u, 202,
                reinterpret_cast<const WCHAR*>(std::uintptr_t{0xBB}));
    m_frame.m_steps = {[](HWND) { headless::TypeText(u"q"); },
                       [](HWND) { headless::TypeText(u"z"); }};
    EXPECT_EQ(Track(menu), 202u) << "WM_MENUCHAR answered MNC_EXECUTE for item 1";
    EXPECT_EQ(m_frame.m_measured, (std::vector<std::uintptr_t>{0xAA, 0xBB}));
    EXPECT_FALSE(m_frame.m_drawn.empty());
    EXPECT_EQ(m_frame.m_menuChars, (std::vector<char16_t>{u'q', u'z'}));
    // -1 means no such item, so 202 is still in the menu after tracking ends.
    EXPECT_TRUE(GetMenuState(menu, 202, MF_BYCOMMAND) != static_cast<UINT>(-1));
    DestroyMenu(menu);
}

// The submenu is appended at position 4, after the four existing positions 0 to 3.
TEST_F(MenuTest, CascadingPopUpsOpenAndChooseInside) {
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 301, u"最大(&G)");
    AppendMenuW(sub, MF_STRING, 302, u"大(&L)");
    AppendMenuW(m_menu, MF_POPUP, reinterpret_cast<std::uintptr_t>(sub), u"文字サイズ(&X)");
    // SetRadio marks 302, and the test then checks that the mark is still there after the menu has
    // closed.
    m_frame.HandleUpdate(302, [](CCmdUI* ui) { ui->SetRadio(1); });
    m_frame.m_steps = {[&](HWND) {
                           RECT r;
                           // The pointer only hovers over the cascading item, which opens the
                           // submenu. The next idle then clicks inside it.
                           GetMenuItemRect(nullptr, m_menu, 4, &r);
                           headless::MouseMove(r.left + 10, (r.top + r.bottom) / 2);
                       },
                       [&](HWND) { ClickItem(sub, 1); }};
    EXPECT_EQ(Track(m_menu), 302u);
    EXPECT_TRUE(GetMenuState(sub, 302, MF_BYCOMMAND) & MF_CHECKED);
}

// A one-row menu bar takes SM_CYMENU off the bottom of the client rectangle.
TEST_F(MenuTest, TheMenuBarTakesClientRoomAndOpensItsPopUps) {
    RECT before, after;
    GetClientRect(m_frame.m_hWnd, &before);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, 401, u"接続(&C)");
    AppendMenuW(file, MF_STRING, 402, u"終了(&X)");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<std::uintptr_t>(file), u"接続(&F)");
    ASSERT_TRUE(SetMenu(m_frame.m_hWnd, bar));
    GetClientRect(m_frame.m_hWnd, &after);
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    UINT got = 0;
    m_frame.HandleCommand(402, [&] { got = 402; });
    m_frame.m_steps = {[&](HWND) { ClickItem(file, 1); }};
    RECT item;
    // Given the frame's window, GetMenuItemRect reports where the bar item lies on the screen.
    ASSERT_TRUE(GetMenuItemRect(m_frame.m_hWnd, bar, 0, &item));
    headless::Click((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // Pumps twice: the click on the bar opens its pop-up, where the step chooses 402, and the
    // posted command still has to be dispatched to the handler.
    PumpMessages();
    PumpMessages();
    EXPECT_EQ(got, 402u);
    // Detaches the bar before destroying it, so the frame is not left holding a destroyed menu.
    SetMenu(m_frame.m_hWnd, nullptr);
    DestroyMenu(bar);
}

// A template with one pop-up at the top level (id 0) that holds two commands.
TEST_F(MenuTest, MenusAreBuiltFromRegisteredResources) {
    RegisterMenuResource(139,
                         {TMenuTemplateItem{u"&Popup",
                                            0,
                                            MF_POPUP,
                                            {TMenuTemplateItem{u"コピー(&C)\tCtrl+C", 32827, 0, {}},
                                             TMenuTemplateItem{u"クリア(&U)", 32828, 0, {}}}}});
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(139));
    HMENU popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_EQ(GetMenuItemID(popup, 1), 32828u);
    // A pop-up item has no command of its own, so GetMenuItemID reports -1 for it.
    EXPECT_EQ(GetMenuItemID(menu.GetSafeHmenu(), 0), static_cast<UINT>(-1));
    EXPECT_TRUE(DeleteMenu(menu.GetSafeHmenu(), 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(popup)) << "deleting an item destroys its pop-up";
}

} // namespace
