// A window holding one of each standard control, laid out the same way for
// the headless screenshot test and the end-to-end test on the sdl back-end.
#pragma once

#include "platform/controls.h"

namespace gallery {

// Control IDs of the gallery's children; tests find each control with GetDlgItem and these IDs.
inline constexpr int kButton = 100, kDefault = 101, kCheck = 102, kRadio1 = 103, kRadio2 = 104,
                     kGroup = 105, kEdit = 106, kCombo = 107, kDropList = 108, kList = 109,
                     kStatic = 110, kLine = 111, kScroll = 112, kProgress = 113, kStatus = 114,
                     kLog = 115;

// Class procedure used when Make is given none; it leaves everything to DefWindowProcW.
inline LRESULT CALLBACK_Gallery(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    return plat::DefWindowProcW(hwnd, m, wp, lp);
}

/// Makes the window at (x, y) with its controls; procedure may replace the default one.
inline HWND Make(int x, int y, plat::WNDPROC procedure = nullptr) {
    using namespace plat;
    // Registered once per process; the result is only kept to silence an unused-variable warning,
    // and Make checks nothing.
    static const bool once = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &CALLBACK_Gallery;
        wc.lpszClassName = u"ControlGallery";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        return RegisterClassW(&wc) != 0;
    }();
    (void)once;
    // Created hidden, so all the controls exist before the window first shows.
    HWND w = CreateWindowExW(0, u"ControlGallery", u"controls", WS_OVERLAPPEDWINDOW, x, y, 480, 320,
                             nullptr, nullptr, nullptr, nullptr);
    // The procedure is swapped after creation, so messages sent while creating the window reach
    // CALLBACK_Gallery, and only later ones, such as the children's notifications, reach the
    // caller's procedure.
    if (procedure)
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Makes one visible child with its ID in the HMENU argument and gives it the shared stock
    // font.
    auto add = [&](const WCHAR* cls, const WCHAR* text, DWORD style, int id, int cx, int cy, int cw,
                   int ch, DWORD ex = 0) {
        HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, cx, cy, cw, ch, w,
                                 reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                                 nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        return c;
    };
    add(WC_BUTTONW, u"ボタン", BS_PUSHBUTTON | WS_TABSTOP, kButton, 10, 10, 90, 26);
    add(WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, kDefault, 110, 10, 90, 26);
    HWND check =
        add(WC_BUTTONW, u"チェック", BS_AUTOCHECKBOX | WS_TABSTOP, kCheck, 10, 44, 120, 20);
    // Starting states are set here so the check box and the first radio button show checked.
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    add(WC_BUTTONW, u"グループ", BS_GROUPBOX, kGroup, 210, 4, 120, 66);
    HWND r1 = add(WC_BUTTONW, u"英和", BS_AUTORADIOBUTTON | WS_GROUP, kRadio1, 220, 22, 100, 18);
    add(WC_BUTTONW, u"和英", BS_AUTORADIOBUTTON, kRadio2, 220, 44, 100, 18);
    SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
    add(WC_EDITW, u"edit テキスト", ES_AUTOHSCROLL | WS_TABSTOP, kEdit, 10, 74, 190, 22,
        WS_EX_CLIENTEDGE);
    HWND combo = add(WC_COMBOBOXW, u"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                     kCombo, 10, 104, 190, 120);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"apple"));
    // Set after adding "apple", so the edit shows text that is not a row of the list.
    SetWindowTextW(combo, u"入力");
    HWND dropList = add(WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kDropList,
                        10, 136, 190, 120);
    for (const char16_t* s : {u"一括検索", u"例文検索"})
        SendMessageW(dropList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(dropList, CB_SETCURSEL, 1, 0);
    HWND list = add(WC_LISTBOXW, u"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                    kList, 340, 10, 120, 100, WS_EX_CLIENTEDGE);
    for (int i = 0; i < 9; ++i) {
        const std::u16string item = u"項目 " + std::u16string(1, static_cast<char16_t>(u'1' + i));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    add(WC_STATICW, u"静的テキスト", SS_LEFT, kStatic, 210, 80, 120, 18);
    add(WC_STATICW, u"", SS_ETCHEDHORZ, kLine, 210, 102, 120, 2);
    HWND scroll = add(WC_SCROLLBARW, u"", SBS_HORZ, kScroll, 210, 112, 120, 16);
    // Range 0 to 99, page 20, position 40: the thumb sits partway along the bar.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 40, 0};
    SetScrollInfo(scroll, SB_CTL, &si, 1);
    HWND progress = add(PROGRESS_CLASSW, u"", 0, kProgress, 210, 136, 120, 16);
    SendMessageW(progress, PBM_SETPOS, 60, 0);
    HWND log = add(WC_EDITW, u"", ES_MULTILINE | ES_READONLY | WS_VSCROLL, kLog, 10, 168, 450, 96,
                   WS_EX_CLIENTEDGE);
    SetWindowTextW(log, u"1 行目: ログ\r\n2 行目: notice\r\n3\r\n4\r\n5\r\n6\r\n7");
    // Created with zero size; the status bar places itself at the window's bottom edge.
    HWND status = add(STATUSCLASSNAMEW, u"", 0, kStatus, 0, 0, 0, 0);
    const int parts[2] = {150, -1};
    SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"一括検索"));
    SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"接続中です。"));
    ShowWindow(w, SW_SHOW);
    // Focus goes to the top-level window itself rather than to one of its controls.
    SetFocus(w);
    return w;
}

} // namespace gallery
