// The standard controls driven as a user drives them (headless input): combo
// box typing and choosing, button clicks that count only when released on the
// button, a 10,000-row owner-drawn list box that draws only what shows, edit
// limits and clipboard keys, scroll bars, status bar, progress bar, tool tips.
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/headless.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace plat;

namespace {

struct TNote {
    HWND m_from;
    int m_id;
    WORD m_code;
};

std::vector<TNote> g_notes;
std::vector<UINT> g_drawn;    // item IDs of WM_DRAWITEM
std::vector<WPARAM> g_scroll; // WM_VSCROLL codes
// Row height that CALLBACK_Parent returns for WM_MEASUREITEM; the owner-drawn list test sets it to
// 20 and then checks it through LB_GETITEMHEIGHT.
UINT g_itemHeight = 20;

// Procedure of the parent class every test uses: it records notifications, draw requests and
// scroll codes in the globals above and answers the owner-draw questions.
LRESULT CALLBACK_Parent(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_COMMAND:
        // A nonzero lParam marks a notification from a child control; WM_COMMAND from a menu or
        // accelerator carries none and is not recorded.
        if (lp)
            g_notes.push_back(TNote{reinterpret_cast<HWND>(lp), LOWORD(wp), HIWORD(wp)});
        return 0;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = g_itemHeight;
        return 1;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        // Each repaint appends the row IDs it drew, so one row can appear more than once;
        // drawnRange in the list test folds them into a set.
        g_drawn.push_back(di->itemID);
        // Selected rows take the highlight brush, so a selection shows in what is drawn.
        FillRect(di->hDC, &di->rcItem,
                 GetSysColorBrush((di->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        return 1;
    }
    case WM_VSCROLL:
        // Only the scroll code is kept; the thumb position in the high word is dropped.
        g_scroll.push_back(LOWORD(wp));
        return 0;
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs once per test, so the class is registered once per process through a
        // function-local static and not again under the same name.
        static const bool once = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = CALLBACK_Parent;
            wc.lpszClassName = u"ControlsTestParent";
            // A system-color index plus one stands for that color's brush, as Win32 defines it.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(once);
        m_parent =
            CreateWindowExW(0, u"ControlsTestParent", u"controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            100, 100, 500, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        // The globals live across tests, so every test starts with empty records.
        g_notes.clear();
        g_drawn.clear();
        g_scroll.clear();
        // Handles the messages that creating and showing the parent queued, so they are not
        // counted by the test.
        PumpMessages();
    }
    void TearDown() override {
        DestroyWindow(m_parent);
        // The pump lets the messages that destruction queues be handled before the next SetUp
        // creates a new parent.
        PumpMessages();
    }
    // The control ID travels in the HMENU argument, as for any child window. EXPECT is used rather
    // than ASSERT because gtest's ASSERT macros only work in functions returning void.
    HWND Child(const WCHAR* cls, const WCHAR* text, DWORD style, int id, int x, int y, int w, int h,
               DWORD ex = 0) {
        HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_parent,
                                 reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                                 nullptr);
        EXPECT_NE(c, nullptr);
        return c;
    }
    // The centre of a child in screen coordinates.
    POINT Centre(HWND c) {
        RECT r;
        GetWindowRect(c, &r);
        // Screen coordinates, which the headless mouse calls take.
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Matches on control ID and code only; the sending window in the note is ignored.
    int Count(int id, WORD code) {
        int n = 0;
        for (const TNote& note : g_notes)
            n += note.m_id == id && note.m_code == code;
        return n;
    }
    // Text longer than 511 units comes back cut; the longest text read here, the 40-line log of
    // 320 units, fits.
    std::u16string Text(HWND h) {
        WCHAR buffer[512];
        GetWindowTextW(h, buffer, 512);
        return buffer;
    }
    HWND m_parent = nullptr;
};

TEST_F(ControlsTest, EachTypedCharacterInAComboEditSendsOneEditChange) {
    HWND combo = Child(WC_COMBOBOXW, u"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 1001, 10, 10,
                       200, 150);
    // The combo's edit is looked up by COMBO_EDIT_ID; the assertion message expects it to share
    // the combo's ID 1001, which is also the ID the counts below use.
    HWND edit = GetDlgItem(combo, COMBO_EDIT_ID);
    ASSERT_NE(edit, nullptr) << "the combo's edit has control ID 1001";
    // Focus given to the combo is expected to pass on to its edit, which is what TypeText then
    // reaches.
    SetFocus(combo);
    EXPECT_EQ(GetFocus(), edit);
    g_notes.clear();
    // Five characters, one at a time, so each gives one CBN_EDITUPDATE and one CBN_EDITCHANGE.
    headless::TypeText(u"abcde");
    PumpMessages();
    EXPECT_EQ(Count(1001, CBN_EDITCHANGE), 5);
    EXPECT_EQ(Count(1001, CBN_EDITUPDATE), 5);
    EXPECT_EQ(Text(combo), u"abcde");
    // Texts the program sets itself notify nothing.
    g_notes.clear();
    SetWindowTextW(combo, u"set by the program");
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"first"));
    // Choosing row 0 puts its text into the edit, replacing the program's text, and still notifies
    // no edit change.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(Count(1001, CBN_EDITCHANGE), 0);
    EXPECT_EQ(Text(combo), u"first");
    // Paste is a user's change: one edit change.
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    // The clipboard text holds a CRLF, so only "pasted", before the line break, can land in the
    // single-line edit.
    headless::SetClipboardTextFromOutside(u"pasted\r\nsecond line");
    SendMessageW(combo, WM_PASTE, 0, 0);
    EXPECT_EQ(Count(1001, CBN_EDITCHANGE), 1);
    EXPECT_EQ(Text(combo), u"pasted") << "a single-line field takes the first line only";
}

TEST_F(ControlsTest, KeysSentToAComboWithAnEditFieldEditItsTextAndVerticalKeysStepTheList) {
    HWND combo = Child(WC_COMBOBOXW, u"", CBS_DROPDOWN | WS_VSCROLL, 1001, 10, 10, 200, 150);
    for (const char16_t* s : {u"alpha", u"beta"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // "apple" is not a row of the list, so no row is selected at this point.
    SetWindowTextW(combo, u"apple");
    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    // Right collapses the selection to its end; Left then Delete take the last letter.
    for (WPARAM vk : {VK_RIGHT, VK_LEFT, VK_DELETE})
        SendMessageW(combo, WM_KEYDOWN, vk, 1);
    EXPECT_EQ(Text(combo), u"appl");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "the list was not stepped";
    // Home moves the caret in front of "a", so Delete leaves "ppl".
    SendMessageW(combo, WM_KEYDOWN, VK_HOME, 1);
    SendMessageW(combo, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(Text(combo), u"ppl");
    // With no row selected, Down selects row 0, and its text replaces the edited text.
    SendMessageW(combo, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(Text(combo), u"alpha") << "Down still steps the list";
}

TEST_F(ControlsTest, AComboListIsChosenWithTheMouseAndClosesWithItsNotifications) {
    HWND combo = Child(WC_COMBOBOXW, u"", CBS_DROPDOWN | WS_VSCROLL, 1001, 10, 10, 200, 150);
    for (const char16_t* s : {u"alpha", u"beta", u"gamma"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The list is opened by message, not by a press on the combo, so the release below is the only
    // mouse input the list gets.
    SendMessageW(combo, CB_SHOWDROPDOWN, 1, 0);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Finds the popup list by its class; with a single combo alive it is that combo's list.
    HWND list = FindWindowW(u"ComboLBox", nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT item;
    // The rectangle of row 1 ("beta") comes in the list's client coordinates and is converted to
    // screen coordinates for the mouse.
    SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(list, &p);
    g_notes.clear();
    headless::MouseMove(p.x, p.y);
    // A release over a row of an open list chooses it, without a press before it.
    headless::MouseUp(p.x, p.y);
    PumpMessages();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(combo), u"beta");
    std::vector<WORD> codes;
    for (const TNote& n : g_notes)
        codes.push_back(n.m_code);
    // Every note is compared in order, so an extra or reordered notification fails the test.
    EXPECT_EQ(codes, (std::vector<WORD>{CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    EXPECT_EQ(Count(1001, CBN_EDITCHANGE), 0);
    // Escape on a dropped list closes it without a choice.
    SetFocus(combo);
    SendMessageW(combo, CB_SHOWDROPDOWN, 1, 0);
    g_notes.clear();
    // Down only moves the highlight inside the open list; Escape then drops it, keeping row 1
    // selected and sending one CBN_SELENDCANCEL.
    headless::KeyPress(VK_DOWN);
    headless::KeyPress(VK_ESCAPE);
    PumpMessages();
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Count(1001, CBN_SELENDCANCEL), 1);
}

TEST_F(ControlsTest, ADroppedComboListShowsWholeRowsOnly) {
    // Runs once without and once with CBS_NOINTEGRALHEIGHT; each pass creates, checks and destroys
    // its own combo.
    for (const DWORD integral : {0u, static_cast<DWORD>(CBS_NOINTEGRALHEIGHT)}) {
        HWND combo = Child(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_VSCROLL | integral, 1001, 10,
                           10, 200, 157);
        for (int i = 0; i < 20; ++i) {
            // Twenty rows, "row a" to "row t", more than the list can show at once.
            const std::u16string row = u"row " + std::u16string(1, static_cast<char16_t>(u'a' + i));
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
        SendMessageW(combo, CB_SHOWDROPDOWN, 1, 0);
        HWND list = FindWindowW(u"ComboLBox", nullptr);
        ASSERT_NE(list, nullptr);
        const int item = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        // The rows within the list's one-pixel border.
        RECT r;
        GetWindowRect(list, &r);
        // Window height minus the top and bottom border pixels; an item height of 16 would pass
        // the whole-row check with 96 pixels of rows but not with 100.
        const int rows = r.bottom - r.top - 2;
        ASSERT_GT(item, 0);
        ASSERT_GT(rows, item);
        if (integral)
            EXPECT_GT(rows % item, 0) << "the list keeps the height it was given";
        else
            EXPECT_EQ(rows % item, 0) << "a row is cut at the list's bottom";
        // Closing and destroying the combo leaves no "ComboLBox" behind for FindWindowW to find in
        // the second pass.
        SendMessageW(combo, CB_SHOWDROPDOWN, 0, 0);
        DestroyWindow(combo);
    }
}

TEST_F(ControlsTest, AButtonClicksOnlyWhenReleasedOverIt) {
    HWND button = Child(WC_BUTTONW, u"OK", BS_PUSHBUTTON, 10, 20, 20, 80, 26);
    const POINT in = Centre(button);
    RECT r;
    // The rectangle gives a point 40 pixels right of the button for the moves away from it.
    GetWindowRect(button, &r);
    headless::MouseDown(in.x, in.y);
    PumpMessages();
    // The press captures the mouse, so the button keeps getting the moves and the release made
    // outside it.
    EXPECT_EQ(GetCapture(), button);
    EXPECT_TRUE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    headless::MouseMove(r.right + 40, in.y);
    PumpMessages();
    EXPECT_FALSE(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) << "shown up while outside";
    // Releasing outside ends the capture without a click.
    headless::MouseUp(r.right + 40, in.y);
    PumpMessages();
    EXPECT_EQ(Count(10, BN_CLICKED), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // Back over the button before the release: a click.
    headless::MouseDown(in.x, in.y);
    headless::MouseMove(r.right + 40, in.y);
    headless::MouseMove(in.x, in.y);
    headless::MouseUp(in.x, in.y);
    PumpMessages();
    EXPECT_EQ(Count(10, BN_CLICKED), 1);
    // A release on the button without a press there is no click either.
    headless::MouseUp(in.x, in.y);
    PumpMessages();
    EXPECT_EQ(Count(10, BN_CLICKED), 1);
    // The space bar clicks too.
    SetFocus(button);
    headless::KeyPress(VK_SPACE);
    PumpMessages();
    EXPECT_EQ(Count(10, BN_CLICKED), 2);
}

TEST_F(ControlsTest, CheckBoxesAndRadioButtonsKeepTheirStates) {
    HWND check = Child(WC_BUTTONW, u"check", BS_AUTOCHECKBOX | WS_TABSTOP, 20, 10, 10, 120, 20);
    // WS_GROUP starts a group of r1, r2 and r3; the next radio with WS_GROUP starts another group.
    HWND r1 = Child(WC_BUTTONW, u"one", BS_AUTORADIOBUTTON | WS_GROUP, 21, 10, 40, 120, 20);
    HWND r2 = Child(WC_BUTTONW, u"two", BS_AUTORADIOBUTTON, 22, 10, 60, 120, 20);
    HWND r3 = Child(WC_BUTTONW, u"three", BS_AUTORADIOBUTTON, 23, 10, 80, 120, 20);
    HWND other =
        Child(WC_BUTTONW, u"other group", BS_AUTORADIOBUTTON | WS_GROUP, 24, 10, 100, 120, 20);
    // "other" starts checked, so the check below proves clicks in the first group never clear it.
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    // Each click toggles the auto check box: checked, then unchecked.
    headless::Click(Centre(check).x, Centre(check).y);
    PumpMessages();
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    headless::Click(Centre(check).x, Centre(check).y);
    PumpMessages();
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    headless::Click(Centre(r1).x, Centre(r1).y);
    // Clicking r3 after r1 clears r1 and leaves r3 as the only checked button of its group.
    headless::Click(Centre(r3).x, Centre(r3).y);
    PumpMessages();
    EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED))
        << "a radio button of another group is left alone";
    // BM_SETCHECK with the indeterminate state checks a two-state box.
    SendMessageW(check, BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
}

TEST_F(ControlsTest, AnOwnerDrawnListOfTenThousandRowsScrollsAndDrawsOnlyVisibleRows) {
    // Reset, as an earlier test could have left another height in the global.
    g_itemHeight = 20;
    HWND list =
        Child(WC_LISTBOXW, u"", LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL,
              30, 10, 10, 200, 204, WS_EX_CLIENTEDGE);
    for (int i = 0; i < 10000; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10000);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 20) << "the owner measured the rows";
    // Fields in order: size, mask, minimum, maximum, page, position, track position.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    // The range runs 0 to count - 1 = 9999.
    EXPECT_EQ(si.nMax, 9999);
    EXPECT_EQ(si.nPage, 10u) << "200 pixels of client area hold ten rows";
    // Invalidates the whole list, repaints it at once and returns the distinct row IDs drawn by
    // that repaint.
    auto drawnRange = [&] {
        g_drawn.clear();
        InvalidateRect(list, nullptr, 0);
        UpdateWindow(list);
        return std::set<UINT>(g_drawn.begin(), g_drawn.end());
    };
    // Rows top to top + 10 may be drawn, as the eleventh row can show in part; at most 11 rows in
    // all.
    auto expectOnly = [&](int top) {
        const std::set<UINT> drawn = drawnRange();
        ASSERT_FALSE(drawn.empty());
        EXPECT_GE(*drawn.begin(), static_cast<UINT>(top));
        EXPECT_LE(*drawn.rbegin(), static_cast<UINT>(top + 10)) << "only rows that show are drawn";
        EXPECT_LE(drawn.size(), 11u);
    };
    expectOnly(0);
    SetFocus(list);
    // With no selection yet, the first Down selects row 0.
    headless::KeyPress(VK_DOWN);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    // Page Down moves a page less one row: 0 to 9, then 9 to 18, which scrolls the top to 9 so
    // that row 18 is the last one showing.
    headless::KeyPress(VK_NEXT);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 9);
    headless::KeyPress(VK_NEXT);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 18);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 9);
    // At least one selection change per key press so far.
    EXPECT_GE(Count(30, LBN_SELCHANGE), 3);
    headless::KeyPress(VK_END);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 9999);
    // The last page starts at 10000 - 10 = 9990.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 9990);
    expectOnly(9990);
    // Only the position is asked for this time.
    si.fMask = SIF_POS;
    GetScrollInfo(list, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 9990);
    // The wheel scrolls three rows a notch and leaves the selection alone.
    const POINT c = Centre(list);
    // One notch up scrolls three rows: 9990 to 9987.
    headless::Wheel(1, c.x, c.y);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 9987);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 9999);
    expectOnly(9987);
    headless::KeyPress(VK_HOME);
    PumpMessages();
    // After Home puts the top at 0, two notches down scroll six rows: top 6.
    headless::Wheel(-2, c.x, c.y);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6);
    expectOnly(6);
    // A click selects the row under the pointer.
    RECT r;
    // Row 8 shows, since rows 6 to 15 are on screen; the point 5 pixels inside its corner lies
    // within it.
    SendMessageW(list, LB_GETITEMRECT, 8, reinterpret_cast<LPARAM>(&r));
    POINT p{r.left + 5, r.top + 5};
    ClientToScreen(list, &p);
    headless::Click(p.x, p.y);
    PumpMessages();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 8);
}

TEST_F(ControlsTest, AnEditLimitedTo250UnitsRefusesThe251st) {
    HWND edit = Child(WC_EDITW, u"", ES_AUTOHSCROLL, 40, 10, 10, 200, 24, WS_EX_CLIENTEDGE);
    SendMessageW(edit, EM_LIMITTEXT, 250, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 250);
    SetFocus(edit);
    // One unit more than the limit: 250 are taken, each with an EN_CHANGE, and the refused one
    // sends a single EN_MAXTEXT.
    headless::TypeText(std::u16string(251, u'x'));
    PumpMessages();
    EXPECT_EQ(GetWindowTextLengthW(edit), 250);
    EXPECT_EQ(Count(40, EN_CHANGE), 250);
    EXPECT_EQ(Count(40, EN_MAXTEXT), 1);
    // A paste into a full field changes nothing; one replacing the selection is cut to fit.
    headless::SetClipboardTextFromOutside(u"0123456789");
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextLengthW(edit), 250);
    // Replacing the last 5 units with 10 would give 255; only 5 fit, so "01234" is kept and the
    // length stays 250.
    SendMessageW(edit, EM_SETSEL, 245, 250);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextLengthW(edit), 250);
    EXPECT_EQ(Text(edit).substr(245), u"01234");
}

TEST_F(ControlsTest, EditKeysSelectCutCopyPasteAndUndo) {
    HWND edit =
        Child(WC_EDITW, u"hello world", ES_AUTOHSCROLL, 41, 10, 10, 200, 24, WS_EX_CLIENTEDGE);
    SetFocus(edit);
    // Selects "hello", the first five units, for the cut below.
    SendMessageW(edit, EM_SETSEL, 0, 5);
    DWORD s0 = 0, s1 = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s0), reinterpret_cast<LPARAM>(&s1));
    EXPECT_EQ(s0, 0u);
    EXPECT_EQ(s1, 5u);
    headless::KeyDown(VK_CONTROL);
    headless::KeyPress('X');
    // Ctrl+X cuts the selection to the clipboard, leaving " world".
    headless::KeyUp(VK_CONTROL);
    PumpMessages();
    EXPECT_EQ(Text(edit), u" world");
    // End puts the caret after " world", so Ctrl+V appends "hello".
    headless::KeyPress(VK_END);
    headless::KeyDown(VK_CONTROL);
    headless::KeyPress('V');
    headless::KeyUp(VK_CONTROL);
    PumpMessages();
    EXPECT_EQ(Text(edit), u" worldhello");
    // Shift+Home from the end selects the whole text, so Backspace clears it.
    headless::KeyDown(VK_SHIFT);
    headless::KeyPress(VK_HOME);
    headless::KeyUp(VK_SHIFT);
    headless::KeyPress(VK_BACK);
    PumpMessages();
    EXPECT_EQ(Text(edit), u"");
    // Ctrl+Z takes back the last change only, the deletion, and restores " worldhello".
    headless::KeyDown(VK_CONTROL);
    headless::KeyPress('Z');
    headless::KeyUp(VK_CONTROL);
    PumpMessages();
    EXPECT_EQ(Text(edit), u" worldhello");
    // Input-method text arrives as characters, surrogate pairs included.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // U+2000B lies outside the 16-bit range and arrives as a surrogate pair of two units.
    headless::TypeText(u"辞書\U0002000B");
    PumpMessages();
    EXPECT_EQ(Text(edit), u"辞書\U0002000B");
}

TEST_F(ControlsTest, AMultiLineReadOnlyLogScrollsButCannotBeTypedInto) {
    HWND log = Child(WC_EDITW, u"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 42,
                     10, 10, 300, 100, WS_EX_CLIENTEDGE);
    std::u16string text;
    // Forty lines "line A" onward, with the letter wrapping after Z through i % 26; each ends in
    // CRLF, so an empty 41st line follows the last.
    for (int i = 0; i < 40; ++i)
        text += u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\r\n";
    SetWindowTextW(log, text.c_str());
    EXPECT_EQ(SendMessageW(log, EM_GETLINECOUNT, 0, 0), 41);
    SetFocus(log);
    // Typing into a read-only edit changes nothing.
    headless::TypeText(u"typed");
    PumpMessages();
    EXPECT_EQ(Text(log), text);
    // Scrolls ten lines down; the first visible line and the scroll bar position both follow.
    SendMessageW(log, EM_LINESCROLL, 0, 10);
    EXPECT_EQ(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(log, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 10);
    // Appending at the end (as a log does) and scrolling to it.
    SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(text.size()),
                 static_cast<LPARAM>(text.size()));
    // The program can still replace text in a read-only edit; the flag only stops the user.
    SendMessageW(log, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"last"));
    // Scrolling to the caret on the last line is expected to put the first visible line past 30 in
    // a 100-pixel-high edit.
    SendMessageW(log, EM_SCROLLCARET, 0, 0);
    EXPECT_GT(SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), 30);
}

TEST_F(ControlsTest, WindowScrollBarsTakeClientRoomAndReportEveryCode) {
    // A plain child of the parent's class, used as a pane with a vertical bar.
    HWND pane = Child(u"ControlsTestParent", u"", WS_VSCROLL, 50, 10, 10, 200, 150);
    RECT c;
    GetClientRect(pane, &c);
    // The bar takes its width from the right of the 200-pixel client area.
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 500, 0};
    // A position of 500 is held to 99 - 10 + 1 = 90, which SetScrollInfo returns.
    EXPECT_EQ(SetScrollInfo(pane, SB_VERT, &si, 1), 90) << "the position is held to max - page + 1";
    // A range that needs no scrolling hides the bar; SIF_DISABLENOSCROLL keeps it.
    si = SCROLLINFO{sizeof si, SIF_RANGE | SIF_PAGE, 0, 5, 10, 0, 0};
    SetScrollInfo(pane, SB_VERT, &si, 1);
    GetClientRect(pane, &c);
    EXPECT_EQ(c.right, 200);
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(pane, SB_VERT, &si, 1);
    GetClientRect(pane, &c);
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    // Restores a scrollable range with the position at 0, so the thumb sits at the top for the
    // presses below.
    si = SCROLLINFO{sizeof si, SIF_ALL, 0, 99, 10, 0, 0};
    SetScrollInfo(pane, SB_VERT, &si, 1);
    // A press on the lower arrow: one line down, then the end of scrolling.
    RECT w;
    GetWindowRect(pane, &w);
    // Eight pixels in from the pane's lower right corner lands on the lower arrow.
    const int x = w.right - 8, y = w.bottom - 8;
    g_scroll.clear();
    headless::MouseDown(x, y);
    headless::MouseUp(x, y);
    PumpMessages();
    EXPECT_EQ(g_scroll, (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
    // A press in the track below the thumb pages down.
    g_scroll.clear();
    // With the thumb at the top, a point 120 pixels down lies in the track below it.
    headless::MouseDown(x, w.top + 120);
    headless::MouseUp(x, w.top + 120);
    PumpMessages();
    EXPECT_EQ(g_scroll, (std::vector<WPARAM>{SB_PAGEDOWN, SB_ENDSCROLL}));
    // Dragging the thumb tracks and ends with the position.
    g_scroll.clear();
    // The thumb at the top sits just under the upper arrow; it is pressed there and dragged 50
    // pixels down.
    headless::MouseDown(x, w.top + 20);
    headless::MouseMove(x, w.top + 70);
    headless::MouseUp(x, w.top + 70);
    PumpMessages();
    // Any number of SB_THUMBTRACK codes may come, then SB_THUMBPOSITION and SB_ENDSCROLL last.
    ASSERT_GE(g_scroll.size(), 3u);
    EXPECT_EQ(g_scroll.front(), SB_THUMBTRACK);
    EXPECT_EQ(g_scroll[g_scroll.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(g_scroll.back(), SB_ENDSCROLL);
}

TEST_F(ControlsTest, StatusBarProgressAndToolTip) {
    // Created with zero size; the status bar places itself along its parent's bottom edge.
    HWND status = Child(STATUSCLASSNAMEW, u"", 0, 60, 0, 0, 0, 0);
    RECT pr, sr;
    GetClientRect(m_parent, &pr);
    GetWindowRect(status, &sr);
    // The bottom of the parent's client area in screen coordinates, to compare with the bar's
    // window rectangle.
    POINT bottom{0, pr.bottom};
    ClientToScreen(m_parent, &bottom);
    EXPECT_EQ(sr.bottom, bottom.y) << "the status bar keeps to its parent's bottom edge";
    // The first part ends at 120; -1 stretches the second part to the right edge.
    const int parts[2] = {120, -1};
    SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"接続中です。"));
    WCHAR buffer[64];
    // The low word of the result is the text length: six units.
    EXPECT_EQ(LOWORD(SendMessageW(status, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(buffer))), 6);
    EXPECT_EQ(std::u16string(buffer), u"接続中です。");

    HWND progress = Child(PROGRESS_CLASSW, u"", 0, 61, 10, 10, 200, 16);
    // The range is given as low in wParam and high in lParam: 0 to 1000.
    SendMessageW(progress, PBM_SETRANGE32, 0, 1000);
    // A position past the range is held to its top, 1000.
    SendMessageW(progress, PBM_SETPOS, 1500, 0);
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 1000);
    SendMessageW(progress, PBM_SETSTEP, 100, 0);
    SendMessageW(progress, PBM_SETPOS, 200, 0);
    // PBM_STEPIT returns the position before the step, 200, and moves it by the step of 100 to
    // 300.
    EXPECT_EQ(SendMessageW(progress, PBM_STEPIT, 0, 0), 200);
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 300);

    HWND button = Child(WC_BUTTONW, u"tip", BS_PUSHBUTTON, 62, 10, 40, 80, 26);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP, 0, 0, 0, 0, m_parent,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // Index 3 is the initial delay, cut to 10 ms so the tip shows after a short wait.
    SendMessageW(tip, TTM_SETDELAYTIME, 3, 10);
    // TTF_IDISHWND makes uId the handle of the tool window itself; TTF_SUBCLASS lets the tip see
    // that window's mouse messages without the parent relaying them.
    TOOLINFOW ti{sizeof ti,
                 TTF_IDISHWND | TTF_SUBCLASS,
                 m_parent,
                 reinterpret_cast<std::uintptr_t>(button),
                 RECT{},
                 nullptr,
                 const_cast<WCHAR*>(u"コピー"),
                 0,
                 nullptr};
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    const POINT c = Centre(button);
    headless::MouseMove(c.x, c.y);
    // Waits up to 100 rounds of at most 10 ms each for the tip to show.
    for (int i = 0; i < 100 && ToolTipShownText(tip).empty(); ++i) {
        MsgWaitForMessage(10);
        PumpMessages();
    }
    EXPECT_EQ(ToolTipShownText(tip), u"コピー");
    EXPECT_TRUE(IsWindowVisible(tip));
    headless::MouseMove(c.x + 300, c.y + 200);
    for (int i = 0; i < 100 && !ToolTipShownText(tip).empty(); ++i) {
        MsgWaitForMessage(10);
        PumpMessages();
    }
    EXPECT_EQ(ToolTipShownText(tip), u"") << "the tip goes when the pointer leaves the tool";

    // Nothing may show within ten show delays.
    const auto tipStaysAway = [tip] {
        for (int i = 0; i < 10; ++i) {
            MsgWaitForMessage(10);
            PumpMessages();
        }
        return ToolTipShownText(tip).empty() && !IsWindowVisible(tip);
    };
    // A press puts the tip away, also while the pointer stays on the tool.
    headless::MouseMove(c.x, c.y);
    // Over the tool again, the tip has to show first, or the press below would prove nothing.
    for (int i = 0; i < 100 && ToolTipShownText(tip).empty(); ++i) {
        MsgWaitForMessage(10);
        PumpMessages();
    }
    ASSERT_EQ(ToolTipShownText(tip), u"コピー");
    headless::Click(c.x, c.y);
    PumpMessages();
    EXPECT_FALSE(IsWindowVisible(tip)) << "the press put the tip away";
    // A move of one pixel inside the pressed tool must not bring the tip back.
    headless::MouseMove(c.x + 1, c.y);
    EXPECT_TRUE(tipStaysAway()) << "the tip came back over the pressed tool";

    // Over a window that is not the active one (a box's owner) no tip shows.
    headless::MouseMove(c.x + 300, c.y + 200);
    PumpMessages();
    // An owned popup that takes activation from the parent, which owns the tool.
    HWND other = CreateWindowExW(0, u"ControlsTestParent", u"box", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                 700, 600, 100, 80, m_parent, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), other);
    headless::MouseMove(c.x, c.y);
    EXPECT_TRUE(tipStaysAway()) << "a tip showed over an inactive window";
    DestroyWindow(other);
    DestroyWindow(tip);
}

} // namespace

TEST_F(ControlsTest, ATypedCharacterSelectsTheNextListRowStartingWithIt) {
    HWND list = Child(WC_LISTBOXW, u"", LBS_NOTIFY | WS_VSCROLL, 1010, 10, 10, 200, 120);
    // The list is not sorted, so rows keep their order: apple 0, Banana 1, berry 2, cherry 3, bean
    // 4.
    for (const WCHAR* row : {u"apple", u"Banana", u"berry", u"cherry", u"bean"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    SetFocus(list);
    const auto typed = [&](char16_t c) {
        headless::TypeText(std::u16string(1, c));
        PumpMessages();
        return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    };
    // From row 1, B goes to berry 2; b then skips cherry to bean 4, and the next b wraps to Banana
    // 1.
    EXPECT_EQ(typed(u'b'), 1);
    EXPECT_EQ(typed(u'B'), 2) << "case aside, the search starts after the selection";
    EXPECT_EQ(typed(u'b'), 4);
    EXPECT_EQ(typed(u'b'), 1) << "and wraps";
    EXPECT_EQ(typed(u'z'), 1) << "no row starts with it: the selection stays";
    // Four changes for the four moves; the z that finds no row sends none.
    EXPECT_EQ(Count(1010, LBN_SELCHANGE), 4);
}

TEST_F(ControlsTest, AFocusedScrollBarControlAsksItsParentToScrollForItsKeys) {
    HWND bar = Child(WC_SCROLLBARW, u"", SBS_VERT, 1011, 10, 10, 17, 200);
    // Range 0 to 100 with a page of 10, so every key can scroll the bar.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 10, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, 1);
    SetFocus(bar);
    // Every key gives one scroll code and then SB_ENDSCROLL; on a vertical bar Left and Right act
    // like Up and Down.
    for (UINT vk : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_LEFT, VK_RIGHT})
        headless::KeyPress(vk);
    PumpMessages();
    EXPECT_EQ(g_scroll, (std::vector<WPARAM>{SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL,
                                             SB_PAGEUP, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL,
                                             SB_TOP, SB_ENDSCROLL, SB_BOTTOM, SB_ENDSCROLL,
                                             SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL}));
}
