// The main bar and the main window's keyboard as a user drives them (headless
// input) over a laid-out unit: typing posts one input-changed message per
// edit and searches the normalised text; Escape empties the box; leaving the
// box keeps a repeated text once, at the top, 100 at most; Ctrl+Tab cycles
// input, list and text; Alt+F/E/R/O open the menus under their buttons; the
// about box leaves the modal depth as it was; the dictionary drop-down opens
// at most 15 rows (upward near the screen's bottom), chooses on Enter,
// closes without a choice on Escape or a click outside, and posts
// the mode change once per choice; it shows every row whole beside its scroll
// bar, takes the keys while open and lets them go on after acting once; a click
// on a bar button leaves the keyboard where it was; a box closed with Escape
// gives the keyboard back; the menu buttons' captions stand on their colours.
#include "DesktopFixture.h"

#include "desktop/DictDrop.h"
#include "platform/menu.h"

using namespace plat;
using desk::CMainBar;

namespace {

HWND InputEdit(CMainBar& bar) {
    return bar.GetInputBox()->GetEditHwnd();
}

std::vector<std::u16string> HistoryItems(CMainBar& bar) {
    std::vector<std::u16string> items;
    CComboBox* box = bar.GetInputBox();
    for (int i = 0; i < box->GetCount(); ++i) {
        WCHAR buffer[300] = {};
        SendMessageW(box->m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(buffer));
        items.push_back(buffer);
    }
    return items;
}

} // namespace

TEST_F(DesktopTest, TypingPostsOneInputChangeAnEditAndSearchesTheNormalisedText) {
    ConnectLaidOut(2);
    CMainBar& bar = m_frame->GetMainBar();
    SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, 7, 0); // the first dictionary
    SetFocus(InputEdit(bar));
    Settle(50);
    const int before = m_app->Count(desk::WM_DICT_INPUTCHANGED);
    const std::u16string typed = u"\u3000 ＡＢｃ  d";
    headless::TypeText(typed);
    Settle(200);
    EXPECT_EQ(m_app->Count(desk::WM_DICT_INPUTCHANGED) - before, static_cast<int>(typed.size()));
    desk::CListerView* list = m_frame->GetListPane();
    EXPECT_EQ(list->m_strSearchText, u"ABc d") << "leading spaces gone, full-width folded";
    EXPECT_EQ(WindowText(bar.GetInputBox()->m_hWnd), typed) << "the box keeps what was typed";
    // A text put in from outside is cut at 250 units.
    m_frame->SetInputText(std::u16string(300, u'x').c_str(), 0);
    Settle(100);
    EXPECT_EQ(list->m_strSearchText, std::u16string(250, u'x'));
    // Escape empties the box and searches again.
    SetFocus(InputEdit(bar));
    const int beforeEscape = m_app->Count(desk::WM_DICT_INPUTCHANGED);
    headless::KeyPress(VK_ESCAPE);
    Settle(100);
    EXPECT_EQ(WindowText(bar.GetInputBox()->m_hWnd), u"");
    EXPECT_EQ(m_app->Count(desk::WM_DICT_INPUTCHANGED) - beforeEscape, 1);
}

TEST_F(DesktopTest, LeavingTheBoxKeepsARepeatedTextOnceAtTheTopAndAHundredAtMost) {
    ConnectLaidOut(1);
    CMainBar& bar = m_frame->GetMainBar();
    HWND list = m_frame->GetListPane()->m_hWnd;
    auto enterAndLeave = [&](const char16_t* text) {
        SetFocus(InputEdit(bar));
        SetWindowTextW(bar.GetInputBox()->m_hWnd, text);
        SetFocus(list);
        Settle(20);
    };
    enterAndLeave(u"one");
    enterAndLeave(u"two");
    enterAndLeave(u"one");
    EXPECT_EQ(HistoryItems(bar), (std::vector<std::u16string>{u"one", u"two"}));
    for (int i = 0; i < 98; ++i) {
        WCHAR item[8] = u"old";
        item[3] = static_cast<WCHAR>(u'A' + i % 26);
        bar.GetInputBox()->AddString(item);
    }
    ASSERT_EQ(bar.GetInputBox()->GetCount(), 100);
    enterAndLeave(u"three");
    const auto items = HistoryItems(bar);
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items.front(), u"three");
    EXPECT_EQ(items[1], u"one");
}

TEST_F(DesktopTest, CtrlTabCyclesInputListAndText) {
    ConnectLaidOut(1);
    CMainBar& bar = m_frame->GetMainBar();
    m_frame->GetListPane()->SetLineCount(5); // the list shows rows
    SetFocus(InputEdit(bar));
    Settle(20);
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        headless::KeyDown(VK_CONTROL);
        headless::KeyPress(VK_TAB);
        headless::KeyUp(VK_CONTROL);
        Settle(30);
        seen.push_back(GetFocus());
    }
    EXPECT_EQ(seen[0], m_frame->GetListPane()->m_hWnd);
    EXPECT_EQ(seen[1], m_frame->GetTextPane()->m_hWnd);
    EXPECT_TRUE(seen[2] == bar.GetInputBox()->m_hWnd || seen[2] == InputEdit(bar));
}

namespace {
RECT g_menuRect;
bool g_menuSeen;
int g_textPixels;
} // namespace

TEST_F(DesktopTest, AltKeysOpenTheFourMenusUnderTheirButtons) {
    ConnectLaidOut(1);
    CMainBar& bar = m_frame->GetMainBar();
    const char keys[4] = {'F', 'E', 'R', 'O'};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i]);
        SetFocus(InputEdit(bar));
        g_menuSeen = false;
        g_textPixels = 0;
        static HMENU menu;
        static HWND owner;
        menu = GetSubMenu(m_frame->GetMenu(), i);
        owner = m_frame->m_hWnd;
        // The kit draws the items: its rows are owner-drawn and hold their texts.
        EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_OWNERDRAW);
        std::u16string first;
        EXPECT_TRUE(m_frame->m_menu.GetMenuText(menu, 0, first, MF_BYPOSITION));
        EXPECT_FALSE(first.empty());
        SetTimer(nullptr, 77, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
            if (!GetMenuItemRect(owner, menu, 0, &g_menuRect))
                return;
            g_menuSeen = true;
            KillTimer(nullptr, id);
            TImage screen;
            if (headless::ReadScreen(screen)) {
                const RECT& r = g_menuRect;
                const std::uint32_t back = screen.At(r.right - 3, r.top + 1);
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left + 20; x < r.right - 16; ++x)
                        g_textPixels += screen.At(x, y) != back;
            }
            EndMenu();
        });
        headless::KeyDown(VK_MENU);
        headless::KeyPress(static_cast<UINT>(keys[i]));
        headless::KeyUp(VK_MENU);
        PumpUntil([] { return g_menuSeen; }, 5000);
        KillTimer(nullptr, 77);
        ASSERT_TRUE(g_menuSeen);
        EXPECT_GT(g_textPixels, 20) << "the first item's text is drawn";
        RECT button;
        GetWindowRect(bar.GetMenuButton(i)->m_hWnd, &button);
        EXPECT_EQ(g_menuRect.left >= button.left && g_menuRect.left <= button.left + 4, true)
            << g_menuRect.left << " vs " << button.left;
        EXPECT_GE(g_menuRect.top, button.bottom + 1);
        EXPECT_LE(g_menuRect.top, button.bottom + 6);
    }
}

TEST_F(DesktopTest, AMnemonicLetterChoosesTheKitsMenuItem) {
    ConnectLaidOut(1);
    CMainBar& bar = m_frame->GetMainBar();
    SetFocus(InputEdit(bar));
    Settle(20);
    // Alt+F opens the connect menu; R is "切断(&R)", the disconnect.
    static bool opened;
    static HWND owner;
    static HMENU menu;
    opened = false;
    owner = m_frame->m_hWnd;
    menu = GetSubMenu(m_frame->GetMenu(), 0);
    SetTimer(nullptr, 79, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        RECT r;
        if (!GetMenuItemRect(owner, menu, 0, &r))
            return;
        opened = true;
        KillTimer(nullptr, id);
        headless::TypeText(u"r");
    });
    headless::KeyDown(VK_MENU);
    headless::KeyPress('F');
    headless::KeyUp(VK_MENU);
    EXPECT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 0; }, 5000));
    KillTimer(nullptr, 79);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(headless::MessageBoxLog().empty()) << "a disconnect asked for shows no box";
    // Letters the menu does not hold leave it open; Escape closes it.
    EXPECT_EQ(desk::BCMenu::FindKeyboardShortcut('Q', 0, menu), 0);
    EXPECT_EQ(HIWORD(desk::BCMenu::FindKeyboardShortcut('x', 0, menu)), MNC_EXECUTE);
    EXPECT_EQ(LOWORD(desk::BCMenu::FindKeyboardShortcut('x', 0, menu)), 3) << "after the separator";
}

TEST_F(DesktopTest, TheAboutBoxLeavesTheModalDepthAsItWas) {
    ConnectLaidOut(1);
    const int depth = m_app->GetModalDepth();
    static int depthInside;
    static desk::CDictionaryApp* app;
    app = m_app.get();
    depthInside = -1;
    static std::u16string name;
    SetTimer(nullptr, 78, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND box = GetActiveWindow();
        if (!box || !GetDlgItem(box, static_cast<int>(desk::IDC_ABOUT_NAME)))
            return;
        depthInside = app->GetModalDepth();
        WCHAR text[64] = {};
        GetDlgItemTextW(box, static_cast<int>(desk::IDC_ABOUT_NAME), text, 64);
        name = text;
        KillTimer(nullptr, id);
        EndDialog(box, IDOK);
    });
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_APP_ABOUT, 0);
    KillTimer(nullptr, 78);
    EXPECT_EQ(depthInside, depth + 1);
    EXPECT_EQ(name, u"VARDELIN for HV-R20514");
    EXPECT_EQ(m_app->GetModalDepth(), depth);
    EXPECT_EQ(m_app->IsModalOpen(), depth > 0 ? 1 : 0);
}

TEST_F(DesktopTest, ABoxClosedWithEscapeGivesTheKeyboardBackToTheMainWindow) {
    ConnectLaidOut(1);
    CMainBar& bar = m_frame->GetMainBar();
    SetFocus(InputEdit(bar));
    Settle(30);
    static HWND boxKeyboard;
    boxKeyboard = nullptr;
    SetTimer(nullptr, 79, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND box = GetActiveWindow();
        if (!box || !GetDlgItem(box, static_cast<int>(desk::IDC_ABOUT_NAME)))
            return;
        KillTimer(nullptr, id);
        boxKeyboard = headless::KeyboardWindow() == box ? box : nullptr;
        headless::KeyPress(VK_ESCAPE);
    });
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_APP_ABOUT, 0);
    KillTimer(nullptr, 79);
    EXPECT_NE(boxKeyboard, nullptr) << "the box had the keyboard";
    EXPECT_EQ(headless::KeyboardWindow(), m_frame->m_hWnd) << "the desktop gave it back";
    // What the user types next goes to the input box.
    headless::TypeText(u"ab");
    Settle(100);
    EXPECT_EQ(WindowText(InputEdit(bar)), u"ab");
}

TEST_F(DesktopTest, LettersTypedAfterAClickInAPaneFollowEachOtherInTheInputBox) {
    ConnectLaidOut(2);
    CMainBar& bar = m_frame->GetMainBar();
    SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, 7, 0);
    const struct {
        const char* name;
        HWND pane;
    } panes[] = {{"list", m_frame->GetListPane()->m_hWnd},
                 {"text", m_frame->GetTextPane()->m_hWnd}};
    for (const auto& c : panes) {
        SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_BACK, 0);
        SetWindowTextW(InputEdit(bar), u"");
        RECT r;
        GetClientRect(c.pane, &r);
        ClickAt(c.pane, POINT{r.right / 2, r.bottom / 2});
        Settle(50);
        // The first letter goes from the pane into the box; the next ones follow it.
        headless::TypeText(u"take");
        Settle(100);
        EXPECT_EQ(WindowText(InputEdit(bar)), u"take") << c.name;
    }
}

TEST_F(DesktopTest, TheDropDownShowsAtMostFifteenRowsAndChoosesOnEnterOnce) {
    ConnectLaidOut(20);
    CMainBar& bar = m_frame->GetMainBar();
    desk::CDictDropButton* drop = bar.GetDropButton();
    ASSERT_EQ(drop->GetItemCount(), 20);
    RECT button;
    GetWindowRect(drop->m_hWnd, &button);
    const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    headless::Click(centre.x, centre.y); // the button opens the list and chooses its mode
    Settle(150);                         // timer 119 gives the list the capture and the focus
    ASSERT_TRUE(bar.IsDropOpen());
    desk::CDictDropList* list = drop->GetDropList();
    const int rowHeight = list->m_pList->GetItemHeight(0);
    RECT r;
    GetWindowRect(list->m_hWnd, &r);
    EXPECT_EQ(r.bottom - r.top, 15 * rowHeight + 2);
    EXPECT_EQ(r.top, button.bottom) << "under its button";
    const int posted = m_app->Posted(desk::WM_DICT_MODECHANGED);
    headless::KeyPress(VK_DOWN);
    headless::KeyPress(VK_DOWN);
    headless::KeyPress(VK_RETURN);
    Settle(150);
    EXPECT_FALSE(bar.IsDropOpen());
    EXPECT_EQ(drop->GetSelection(), 2);
    EXPECT_EQ(m_app->Posted(desk::WM_DICT_MODECHANGED) - posted, 1);
    EXPECT_EQ(bar.GetChoiceID(bar.GetCurrentIndex()), 0x0103u);
    // Escape and a click outside close it without a choice.
    for (int way = 0; way < 2; ++way) {
        headless::Click(centre.x, centre.y);
        Settle(150);
        ASSERT_TRUE(bar.IsDropOpen());
        headless::KeyPress(VK_DOWN);
        if (way == 0)
            headless::KeyPress(VK_ESCAPE);
        else
            headless::Click(5, 5);
        Settle(150);
        EXPECT_FALSE(bar.IsDropOpen()) << way;
        EXPECT_EQ(drop->GetSelection(), 2) << way;
        EXPECT_EQ(m_app->Posted(desk::WM_DICT_MODECHANGED) - posted, 1) << way;
    }
}

TEST_F(DesktopTest, TheDropDownOpensUpwardNearTheScreensBottom) {
    ConnectLaidOut(5);
    CMainBar& bar = m_frame->GetMainBar();
    desk::CDictDropButton* drop = bar.GetDropButton();
    // Move the window so that the button sits near the screen's bottom.
    RECT button, frame;
    GetWindowRect(drop->m_hWnd, &button);
    GetWindowRect(m_frame->m_hWnd, &frame);
    const SIZE screen = ScreenSize();
    SetWindowPos(m_frame->m_hWnd, nullptr, frame.left, frame.top + (screen.cy - 30 - button.bottom),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Settle(50);
    GetWindowRect(drop->m_hWnd, &button);
    bar.ShowDrop(1);
    Settle(150);
    desk::CDictDropList* list = drop->GetDropList();
    ASSERT_NE(list, nullptr);
    RECT r;
    GetWindowRect(list->m_hWnd, &r);
    EXPECT_EQ(r.bottom, button.top) << "above its button";
    EXPECT_EQ(r.bottom - r.top, 5 * list->m_pList->GetItemHeight(0) + 2) << "five rows";
    // The keys move the selection; Enter chooses.
    const int posted = m_app->Posted(desk::WM_DICT_MODECHANGED);
    for (int i = 0; i < 3; ++i)
        headless::KeyPress(VK_DOWN);
    headless::KeyPress(VK_RETURN);
    Settle(150);
    EXPECT_FALSE(bar.IsDropOpen());
    EXPECT_EQ(drop->GetSelection(), 3);
    EXPECT_EQ(m_app->Posted(desk::WM_DICT_MODECHANGED) - posted, 1);
}

TEST_F(DesktopTest, SelectingADictionaryOutsideTheChoicesChangesNothing) {
    ConnectLaidOut(3);
    CMainBar& bar = m_frame->GetMainBar();
    ASSERT_EQ(SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, 8, 0), -1);
    Settle(50);
    const int index = bar.GetCurrentIndex();
    EXPECT_EQ(index, 7);
    for (WPARAM bad : {WPARAM{0}, WPARAM{10}, WPARAM{1000}}) {
        EXPECT_EQ(SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, bad, 0), -1);
        EXPECT_EQ(bar.GetCurrentIndex(), index) << bad;
    }
}

TEST_F(DesktopTest, TheDropDownChoosesTheRowUnderThePointerOnRelease) {
    ConnectLaidOut(20);
    CMainBar& bar = m_frame->GetMainBar();
    desk::CDictDropButton* drop = bar.GetDropButton();
    RECT button;
    GetWindowRect(drop->m_hWnd, &button);
    headless::Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    Settle(150);
    ASSERT_TRUE(bar.IsDropOpen());
    desk::CDictListBox* rows = drop->GetDropList()->m_pList;
    RECT r;
    GetWindowRect(rows->m_hWnd, &r);
    const int rowHeight = rows->GetItemHeight(0);
    auto rowPoint = [&](int row) {
        return POINT{r.left + 30, r.top + row * rowHeight + rowHeight / 2};
    };
    const int posted = m_app->Posted(desk::WM_DICT_MODECHANGED);
    // The row under the pointer follows the mouse, from the first move onto the list on.
    for (int row : {1, 4, 3}) {
        const POINT p = rowPoint(row);
        headless::MouseMove(p.x, p.y);
        Settle(30);
        EXPECT_EQ(rows->GetCurSel(), row);
        EXPECT_TRUE(bar.IsDropOpen());
    }
    // Press on row 3, drag to row 5, release there: row 5 is the choice.
    POINT p = rowPoint(3);
    headless::MouseDown(p.x, p.y);
    Settle(30);
    EXPECT_TRUE(bar.IsDropOpen()) << "a press chooses nothing";
    p = rowPoint(5);
    headless::MouseMove(p.x, p.y);
    Settle(30);
    headless::MouseUp(p.x, p.y);
    Settle(150);
    EXPECT_FALSE(bar.IsDropOpen());
    EXPECT_EQ(drop->GetSelection(), 5);
    EXPECT_EQ(bar.GetChoiceID(bar.GetCurrentIndex()), 0x0106u);
    EXPECT_EQ(m_app->Posted(desk::WM_DICT_MODECHANGED) - posted, 1);
    // A quick move onto a row and a click there, handled together, choose that row.
    headless::Click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    Settle(150);
    ASSERT_TRUE(bar.IsDropOpen());
    rows = drop->GetDropList()->m_pList;
    const int seventh = rows->GetTopIndex() + 7; // the list opens scrolled to the choice
    p = rowPoint(7);
    headless::MouseMove(p.x, p.y);
    headless::Click(p.x, p.y);
    Settle(150);
    EXPECT_FALSE(bar.IsDropOpen());
    EXPECT_EQ(drop->GetSelection(), seventh);
    EXPECT_EQ(m_app->Posted(desk::WM_DICT_MODECHANGED) - posted, 2);
    // The drop-down's own messages are registered numbers, which the automatic test's filter
    // (posted numbers from 2048 up to 0xBFFF) never takes for its own.
    const desk::TDropMessages& dm = desk::DropMessages();
    for (UINT m : {dm.m_open, dm.m_close, dm.m_capture, dm.m_release, dm.m_choice})
        EXPECT_GE(m, 0xC000u);
    // The label names the chosen dictionary.
    const std::string name = "Dict " + std::to_string(seventh + 1);
    EXPECT_EQ(WindowText(GetDlgItem(bar.m_hWnd, static_cast<int>(desk::IDC_DICT_LABEL))),
              std::u16string(name.begin(), name.end()));
}

TEST_F(DesktopTest, ADroppedTextIsSearchedCutAtItsLineEndAndAt250Units) {
    ConnectLaidOut(2);
    CMainBar& bar = m_frame->GetMainBar();
    SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, 7, 0); // the first dictionary
    desk::CListerView* list = m_frame->GetListPane();
    RECT box;
    GetWindowRect(bar.GetInputBox()->m_hWnd, &box);
    const POINT at{box.left + 20, (box.top + box.bottom) / 2};
    const struct {
        std::u16string dropped, shown, searched;
    } cases[] = {
        {u"  ａｐｐｌｅ pie\r\nsecond line", u"  ａｐｐｌｅ pie", u"apple pie"},
        {std::u16string(300, u'y'), std::u16string(250, u'y'), std::u16string(250, u'y')},
    };
    for (const auto& c : cases) {
        input::DropText(c.dropped, at);
        Settle(100);
        EXPECT_EQ(WindowText(bar.GetInputBox()->m_hWnd), c.shown);
        EXPECT_EQ(list->m_strSearchText, c.searched);
    }
}

TEST_F(DesktopTest, TheDropDownShowsEveryRowWholeAndEveryNameBesideItsScrollBar) {
    const std::vector<std::string> names = {"GCIDE English dictionary",
                                            "English-Japanese (FreeDict)",
                                            "Japanese-English (FreeDict)", "Mine"};
    ConnectLaidOut(4, names);
    CMainBar& bar = m_frame->GetMainBar();
    desk::CDictDropButton* drop = bar.GetDropButton();
    bar.ShowDrop(1);
    Settle(150);
    desk::CDictDropList* list = drop->GetDropList();
    ASSERT_NE(list, nullptr);
    desk::CDictListBox* rows = list->m_pList;
    RECT client, bar_;
    GetClientRect(rows->m_hWnd, &client);
    GetWindowRect(list->m_pScrollBar->m_hWnd, &bar_);
    const int rowHeight = rows->GetItemHeight(0);
    EXPECT_GE(client.bottom, 4 * rowHeight) << "the last row is whole";
    EXPECT_EQ(rows->GetVisibleRows(), 4);
    // Each name, drawn 2 pixels in, ends before the scroll bar.
    HDC dc = GetDC(rows->m_hWnd);
    HGDIOBJ old = SelectObject(dc, drop->m_hFont);
    POINT right{client.right, 0};
    ClientToScreen(rows->m_hWnd, &right);
    for (const std::string& name : names) {
        const std::u16string text(name.begin(), name.end());
        SIZE ext{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        EXPECT_LE(2 + ext.cx, client.right) << name;
    }
    SelectObject(dc, old);
    ReleaseDC(rows->m_hWnd, dc);
    EXPECT_LE(right.x, bar_.left) << "the scroll bar covers no row";
    // Nothing to scroll: the bar's page holds every row.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(list->m_pScrollBar->m_hWnd, SB_CTL, &si);
    EXPECT_EQ(static_cast<int>(si.nPage), si.nMax - si.nMin + 1);
    bar.ShowDrop(0);
}

TEST_F(DesktopTest, TheOpenDropDownTakesTheKeysAndPassesThemOnAfterActing) {
    ConnectLaidOut(8);
    CMainBar& bar = m_frame->GetMainBar();
    desk::CDictDropButton* drop = bar.GetDropButton();
    desk::CListerView* listPane = m_frame->GetListPane();
    SetFocus(InputEdit(bar));
    Settle(30);
    // Opened (as a click on its button does) and a key pressed at once, before the list took
    // the keyboard: the key is not the input box's (which hands Down to the list pane) but
    // the drop-down's, whose button takes the keyboard.
    bar.ShowDrop(1);
    headless::KeyPress(VK_DOWN);
    Settle(150);
    ASSERT_TRUE(bar.IsDropOpen());
    EXPECT_NE(GetFocus(), listPane->m_hWnd);
    desk::CDictListBox* rows = drop->GetDropList()->m_pList;
    const int start = rows->GetCurSel();
    // The list acts on a key, then lets it go on (it is not used up), and acts once only,
    // from whichever of its windows has the keyboard.
    for (HWND target : {drop->GetDropList()->m_hWnd, rows->m_hWnd}) {
        SetFocus(target);
        const int before = rows->GetCurSel();
        MSG key{target, WM_KEYDOWN, VK_DOWN, 0, 0};
        EXPECT_FALSE(m_app->PreTranslateMessage(&key));
        DispatchMessageW(&key);
        EXPECT_EQ(rows->GetCurSel(), before + 1);
    }
    EXPECT_EQ(rows->GetCurSel(), start + 2);
    const int posted = m_app->Posted(desk::WM_DICT_MODECHANGED);
    // Enter chooses and goes no further: the bar's own Enter would open the shown entry.
    MSG enter{rows->m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0};
    EXPECT_TRUE(m_app->PreTranslateMessage(&enter));
    Settle(100);
    EXPECT_FALSE(bar.IsDropOpen());
    EXPECT_EQ(drop->GetSelection(), start + 2);
    EXPECT_EQ(m_app->Posted(desk::WM_DICT_MODECHANGED) - posted, 1);
}

TEST_F(DesktopTest, AClickOnABarButtonGivesTheKeyboardBackToTheFocusWindow) {
    ConnectLaidOut(2);
    CMainBar& bar = m_frame->GetMainBar();
    desk::CListerView* list = m_frame->GetListPane();
    const int cbSearch = CUserSetting::GetInstance()->GetCBViewInvalid();
    RECT r;
    GetWindowRect(bar.FindButton(desk::IDC_BTN_CBSEARCH)->m_hWnd, &r);
    // The list or the input box has the keyboard; a click on a command button acts and
    // leaves the keyboard where it was, not on the button.
    for (HWND focus : {list->m_hWnd, InputEdit(bar)}) {
        SetFocus(focus);
        Settle(30);
        const int before = CUserSetting::GetInstance()->GetCBViewInvalid();
        headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle(100);
        EXPECT_NE(CUserSetting::GetInstance()->GetCBViewInvalid(), before) << "the click acted";
        EXPECT_EQ(GetFocus(), focus);
    }
    CUserSetting::GetInstance()->SetCBViewInvalid(cbSearch);
}

TEST_F(DesktopTest, TheMenuButtonsShowTheirCaptionsOnTheirColoursAndLightUnderThePointer) {
    ConnectLaidOut(1);
    CMainBar& bar = m_frame->GetMainBar();
    Settle(50);
    // Pixels of a colour inside a menu button, as the frame shows it.
    auto count = [&](int index, std::uint32_t rgb) {
        TImage shown;
        EXPECT_TRUE(headless::ReadWindow(m_frame->m_hWnd, shown));
        RECT r;
        GetWindowRect(bar.GetMenuButton(index)->m_hWnd, &r);
        POINT origin{0, 0};
        ClientToScreen(m_frame->m_hWnd, &origin);
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += shown.At(x - origin.x, y - origin.y) == rgb;
        return n;
    };
    constexpr std::uint32_t kInactive = 0x6F8C96, kActive = 0xC56A31; // the bar's two colours
    auto area = [&](int index) {
        RECT r;
        GetWindowRect(bar.GetMenuButton(index)->m_hWnd, &r);
        return (r.right - r.left) * (r.bottom - r.top);
    };
    // At rest each caption stands on the inactive colour over the bar's picture.
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(count(i, kInactive), 20) << i;
        EXPECT_EQ(count(i, kActive), 0) << i;
    }
    // The pointer over a button lights it, and it alone.
    RECT r;
    GetWindowRect(bar.GetMenuButton(1)->m_hWnd, &r);
    headless::MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Settle(50);
    EXPECT_GT(count(1, kActive), area(1) / 2);
    EXPECT_EQ(count(0, kActive), 0);
    // Moving on over the bar puts the light out.
    headless::MouseMove(r.right + 200, r.bottom + 10);
    Settle(50);
    EXPECT_EQ(count(1, kActive), 0);
}
