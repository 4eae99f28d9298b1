// The "ComboBox" control: a field (an edit, control ID 1001, for
// CBS_DROPDOWN; the chosen item's text for CBS_DROPDOWNLIST), a button, and a
// drop-down list that is a top-level pop-up of class "ComboLBox" owned by the
// combo's top-level window.
//
// The height given at creation is the field and the dropped list together;
// the combo keeps the field's height and drops the list below itself (above
// when the screen ends). While the list is down it holds the capture: the row
// under the pointer is selected, a release on a row chooses it, a press
// outside closes it. The edit's changes by the user become CBN_EDITUPDATE and
// CBN_EDITCHANGE (one each per typed character); texts the combo sets itself
// (a chosen item, CB_SETCURSEL, WM_SETTEXT) notify nothing. Closing sends
// CBN_SELCHANGE when the selection changed, then CBN_SELENDOK or
// CBN_SELENDCANCEL, then CBN_CLOSEUP.
#include "ctlcommon.h"

#include <algorithm>
#include <string>

namespace plat {

namespace {

// The width of the drop button. Paint, Layout and the click test all use it.
constexpr int kButtonWidth = 17;

// Per-combo state. m_edit is null for CBS_DROPDOWNLIST. m_list is an owned pop-up, not a child, so
// WM_DESTROY has to destroy it. m_focus is used for the field highlight and follows EN_SETFOCUS
// and EN_KILLFOCUS when there is an edit.
struct TCombo {
    HWND m_edit = nullptr;
    HWND m_list = nullptr;
    // Set at creation to the created height minus the field height, but never below the field
    // height.
    int m_dropHeight = 100;
    int m_fieldHeight = 20;
    int m_sel = -1; // the selection as last chosen (the list may show another while dropped)
    bool m_dropped = false;
    bool m_focus = false;
    HFONT m_font = nullptr;
};

int FieldHeight(HWND hwnd, HFONT font) {
    // The font height plus 8 leaves room for the 3-pixel edit inset at top and bottom. A 16-pixel
    // font gives 24.
    return ctl::FontHeight(hwnd, font) + 8;
}

std::u16string ItemText(const TCombo& c, int i) {
    const LRESULT n = SendMessageW(c.m_list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // LB_GETTEXTLEN returns a negative value for a bad index, and that case yields an empty
    // string.
    if (n <= 0)
        return u"";
    // The buffer has one extra character for the terminator that LB_GETTEXT writes, and is then
    // cut back to the text.
    std::u16string t(static_cast<std::size_t>(n) + 1, u'\0');
    SendMessageW(c.m_list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<std::size_t>(n));
    return t;
}

void ShowText(HWND hwnd, TCombo& c) {
    const std::u16string t = c.m_sel >= 0 ? ItemText(c, c.m_sel) : u"";
    if (c.m_edit) {
        // The silent set keeps the edit from reporting a change, and the whole text is selected.
        SendMessageW(c.m_edit, ctl::kEditSilentSetText, 0, reinterpret_cast<LPARAM>(t.c_str()));
        SendMessageW(c.m_edit, EM_SETSEL, 0, -1);
    }
    // Without an edit, the field is redrawn from m_sel by Paint.
    InvalidateRect(hwnd, nullptr, 0);
}

void Layout(HWND hwnd, TCombo& c) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The edit sits 3 pixels in and ends short of the button. A 120×24 client gives an edit at
    // (3,3) of size 98×18.
    if (c.m_edit)
        MoveWindow(c.m_edit, 3, 3, std::max(0, static_cast<int>(r.right) - kButtonWidth - 5),
                   std::max(0, static_cast<int>(r.bottom) - 6), 1);
}

void Drop(HWND hwnd, TCombo& c) {
    if (c.m_dropped || !c.m_list)
        return;
    // CBN_DROPDOWN goes out before the rows are counted, so the parent can still fill the list.
    ctl::Notify(hwnd, CBN_DROPDOWN);
    RECT r;
    GetWindowRect(hwnd, &r);
    const int count = static_cast<int>(SendMessageW(c.m_list, LB_GETCOUNT, 0, 0));
    const int itemHeight = static_cast<int>(SendMessageW(c.m_list, LB_GETITEMHEIGHT, 0, 0));
    int height = c.m_dropHeight;
    // Unless told otherwise the list shows whole rows only: no row is cut at its bottom.
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & CBS_NOINTEGRALHEIGHT) && itemHeight > 0)
        height =
            std::min(std::max(1, (height - 2) / itemHeight), std::max(1, count)) * itemHeight + 2;
    height = std::max(height, itemHeight + 2);
    int y = r.bottom;
    // GetWindowRect gives screen coordinates. If the list would go past the bottom of the screen,
    // it opens above the combo.
    if (y + height > GetSystemMetrics(SM_CYSCREEN))
        y = r.top - height;
    // The list starts on the last chosen item, or has no selection when m_sel is -1.
    SendMessageW(c.m_list, LB_SETCURSEL, static_cast<WPARAM>(c.m_sel), 0);
    // The list takes the combo's width. It is made topmost and not activated, so the keyboard
    // focus stays where it was.
    SetWindowPos(c.m_list, HWND_TOPMOST, r.left, y, r.right - r.left, height,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    c.m_dropped = true;
    SetCapture(c.m_list);
    InvalidateRect(hwnd, nullptr, 0);
}

void Close(HWND hwnd, TCombo& c, bool ok) {
    if (!c.m_dropped)
        return;
    // Clearing the flag first makes any Close reached again during the release or the
    // notifications return at once.
    c.m_dropped = false;
    // The row is read before the list is hidden.
    const int chosen = static_cast<int>(SendMessageW(c.m_list, LB_GETCURSEL, 0, 0));
    if (GetCapture() == c.m_list)
        ReleaseCapture();
    ShowWindow(c.m_list, SW_HIDE);
    if (ok && chosen >= 0 && chosen != c.m_sel) {
        c.m_sel = chosen;
        ShowText(hwnd, c);
        ctl::Notify(hwnd, CBN_SELCHANGE);
    } else if (ok && chosen >= 0) {
        ShowText(hwnd, c);
    }
    ctl::Notify(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    ctl::Notify(hwnd, CBN_CLOSEUP);
    InvalidateRect(hwnd, nullptr, 0);
}

// Selects an item from the keyboard while the list is closed.
void Step(HWND hwnd, TCombo& c, int delta) {
    const int count = static_cast<int>(SendMessageW(c.m_list, LB_GETCOUNT, 0, 0));
    if (count == 0)
        return;
    // With no selection the first item is taken, whatever the step. For example, 5 items, m_sel 3
    // and a step of 10 give clamp(13, 0, 4) = 4.
    const int next = std::clamp(c.m_sel < 0 ? 0 : c.m_sel + delta, 0, count - 1);
    // Nothing is sent when the selection stays put, for example at either end.
    if (next == c.m_sel)
        return;
    c.m_sel = next;
    SendMessageW(c.m_list, LB_SETCURSEL, static_cast<WPARAM>(next), 0);
    ShowText(hwnd, c);
    ctl::Notify(hwnd, CBN_SELCHANGE);
}

void Paint(HWND hwnd, HDC dc, TCombo& c) {
    RECT r;
    GetClientRect(hwnd, &r);
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    HBRUSH back = ctl::ParentColour(hwnd, dc, WM_CTLCOLOREDIT);
    // The background comes from the parent's WM_CTLCOLOREDIT brush, or is the face colour when
    // disabled.
    FillRect(dc, &r, enabled ? back : GetSysColorBrush(COLOR_BTNFACE));
    ctl::DrawEdge3D(dc, r, false);
    RECT button{r.right - kButtonWidth - 2, r.top + 2, r.right - 2, r.bottom - 2};
    ctl::FillSys(dc, button, COLOR_BTNFACE);
    // While dropped the button is drawn flat, which looks pressed.
    if (c.m_dropped)
        FrameRect(dc, &button, GetSysColorBrush(COLOR_BTNSHADOW));
    else
        ctl::DrawEdge3D(dc, button, true);
    ctl::DrawArrow(dc, button, 1, enabled);
    // Without an edit the combo draws the chosen item's text itself. It is highlighted only while
    // focused and closed.
    if (!c.m_edit) {
        RECT field{r.left + 3, r.top + 3, button.left - 1, r.bottom - 3};
        const std::u16string t = c.m_sel >= 0 ? ItemText(c, c.m_sel) : u"";
        const bool hot = c.m_focus && !c.m_dropped;
        if (hot)
            ctl::FillSys(dc, field, COLOR_HIGHLIGHT);
        RECT text = field;
        text.left += 2;
        ctl::DrawLabel(dc, c.m_font, t, text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX,
                       !enabled ? GetSysColor(COLOR_GRAYTEXT)
                       : hot    ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                : GetSysColor(COLOR_WINDOWTEXT));
        if (hot)
            ctl::DrawFocus(dc, field);
    }
}

// Messages the combo hands to its list unchanged but for their numbers.
UINT ListMessage(UINT m) {
    switch (m) {
    case CB_ADDSTRING:
        return LB_ADDSTRING;
    case CB_INSERTSTRING:
        return LB_INSERTSTRING;
    case CB_GETCOUNT:
        return LB_GETCOUNT;
    case CB_GETLBTEXT:
        return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
        return LB_GETTEXTLEN;
    case CB_FINDSTRING:
        return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
        return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA:
        return LB_GETITEMDATA;
    case CB_SETITEMDATA:
        return LB_SETITEMDATA;
    default:
        // No forwarded list message is 0, so 0 means the message is handled here.
        return 0;
    }
}

LRESULT CALLBACK_Combo(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* c = ctl::Lifetime<TCombo>(hwnd, m);
    if (m == WM_NCCREATE) // the scroll-bar styles belong to the dropped list, not to the field
        SetWindowLongPtrW(hwnd, GWL_STYLE,
                          GetWindowLongPtrW(hwnd, GWL_STYLE) &
                              ~static_cast<LONG_PTR>(WS_VSCROLL | WS_HSCROLL));
    if (!c || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    if (const UINT lm = ListMessage(m)) {
        const LRESULT r = SendMessageW(c->m_list, lm, wp, lp);
        // An insert at or before the chosen item moves it, so m_sel is read again from the list's
        // own selection. With CBS_SORT, r is the sorted position.
        if (m == CB_INSERTSTRING || m == CB_ADDSTRING)
            if (c->m_sel >= static_cast<int>(r) && r >= 0)
                c->m_sel = static_cast<int>(SendMessageW(c->m_list, LB_GETCURSEL, 0, 0));
        return r;
    }
    switch (m) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        const DWORD style = static_cast<DWORD>(cs->style);
        // There is no font yet, so the height comes from the default font.
        c->m_fieldHeight = FieldHeight(hwnd, nullptr);
        // For example, cy 150 and a field height of 24 give 126. A cy of 20 gives 24.
        c->m_dropHeight = std::max(cs->cy - c->m_fieldHeight, c->m_fieldHeight);
        DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS;
        if (style & CBS_OWNERDRAWFIXED)
            listStyle |= LBS_OWNERDRAWFIXED;
        if (style & CBS_SORT)
            listStyle |= LBS_SORT;
        // The combo's root window owns the list, and the combo's handle goes as the creation
        // parameter.
        c->m_list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                    u"ComboLBox", u"", listStyle, 0, 0, cs->cx, c->m_dropHeight,
                                    GetAncestor(hwnd, GA_ROOT), nullptr, nullptr, hwnd);
        // The low two style bits hold the combo type. Both CBS_DROPDOWN and CBS_SIMPLE get an
        // edit.
        if ((style & 0x3) == CBS_DROPDOWN || (style & 0x3) == CBS_SIMPLE)
            c->m_edit = CreateWindowExW(
                0, WC_EDITW, u"",
                WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0u), 0, 0, 10,
                10, hwnd, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(COMBO_EDIT_ID)),
                nullptr, nullptr);
        // Returning -1 from WM_CREATE makes the creation fail when there is no list.
        if (!c->m_list)
            return -1;
        // The window shrinks to the field alone. The dropped list is placed outside it.
        SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, c->m_fieldHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Layout(hwnd, *c);
        return 0;
    }
    case WM_DESTROY:
        // The list is not a child, so it is not destroyed together with the combo.
        if (c->m_list)
            DestroyWindow(c->m_list);
        c->m_list = nullptr;
        return 0;
    case WM_SIZE:
        Layout(hwnd, *c);
        InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc, *c);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT: {
        c->m_font = reinterpret_cast<HFONT>(wp);
        // The edit gets the caller's redraw flag and the list never does. The field height then
        // follows the new font, and the width stays the same.
        if (c->m_edit)
            SendMessageW(c->m_edit, WM_SETFONT, wp, lp);
        SendMessageW(c->m_list, WM_SETFONT, wp, 0);
        c->m_fieldHeight = FieldHeight(hwnd, c->m_font);
        RECT r;
        GetClientRect(hwnd, &r);
        SetWindowPos(hwnd, nullptr, 0, 0, r.right, c->m_fieldHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(c->m_font);
    case WM_ENABLE:
        if (c->m_edit)
            EnableWindow(c->m_edit, static_cast<BOOL>(wp));
        // Disabling the combo closes an open list as cancelled.
        if (!wp)
            Close(hwnd, *c, false);
        InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_SETTEXT: {
        const auto* t = reinterpret_cast<const WCHAR*>(lp);
        if (c->m_edit)
            return SendMessageW(c->m_edit, ctl::kEditSilentSetText, 0, lp);
        // Without an edit, only an exact match, searched from the start, can be set. No match
        // returns CB_ERR and keeps the selection. No CBN_SELCHANGE is sent.
        const int i = static_cast<int>(SendMessageW(
            c->m_list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(t)));
        if (i < 0)
            return CB_ERR;
        c->m_sel = i;
        ShowText(hwnd, *c);
        return 1;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (c->m_edit)
            return SendMessageW(c->m_edit, m, wp, lp);
        const std::u16string t = c->m_sel >= 0 ? ItemText(*c, c->m_sel) : u"";
        if (m == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(t.size());
        auto* buffer = reinterpret_cast<WCHAR*>(lp);
        if (!buffer || !wp)
            return 0;
        // wParam counts the terminator. Copying "Apple" into wp = 4 gives "App" and returns 3.
        const std::size_t n = std::min<std::size_t>(t.size(), wp - 1);
        std::copy_n(t.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        // Clipboard and undo messages work only with an edit. Without one they return 0.
        return c->m_edit ? SendMessageW(c->m_edit, m, wp, lp) : 0;
    case WM_GETDLGCODE:
        // Enter and Escape belong to a dropped list (they close it), not to the dialog.
        if (c->m_dropped && (wp == VK_RETURN || wp == VK_ESCAPE))
            return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        // Focus is passed on to the edit, and CBN_SETFOCUS arrives later through EN_SETFOCUS.
        if (c->m_edit) {
            SetFocus(c->m_edit);
            // The focus given to the box from elsewhere selects its whole text, so that typing
            // replaces it; a click into the field goes to the edit itself and keeps its caret.
            if (reinterpret_cast<HWND>(wp) != c->m_edit)
                SendMessageW(c->m_edit, EM_SETSEL, 0, -1);
            return 0;
        }
        c->m_focus = true;
        InvalidateRect(hwnd, nullptr, 0);
        ctl::Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // With an edit, losing focus here is only the handoff to the edit, so nothing happens.
        if (!c->m_edit) {
            c->m_focus = false;
            Close(hwnd, *c, false);
            InvalidateRect(hwnd, nullptr, 0);
            ctl::Notify(hwnd, CBN_KILLFOCUS);
        }
        return 0;
    case WM_COMMAND:
        // Only notifications from this combo's own edit are turned into combo notifications.
        if (reinterpret_cast<HWND>(lp) == c->m_edit && c->m_edit) {
            switch (HIWORD(wp)) {
            case EN_CHANGE:
                ctl::Notify(hwnd, CBN_EDITCHANGE);
                break;
            case EN_UPDATE:
                ctl::Notify(hwnd, CBN_EDITUPDATE);
                break;
            case EN_SETFOCUS:
                c->m_focus = true;
                ctl::Notify(hwnd, CBN_SETFOCUS);
                break;
            case EN_KILLFOCUS:
                c->m_focus = false;
                Close(hwnd, *c, false);
                ctl::Notify(hwnd, CBN_KILLFOCUS);
                break;
            default:
                break;
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Any click while the list is down cancels it.
        if (c->m_dropped) {
            Close(hwnd, *c, false);
            return 0;
        }
        SetFocus(c->m_edit ? c->m_edit : hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // A drop-down list opens on a click anywhere. With an edit, only the button area opens it:
        // x ≥ 101 for a 120-pixel client.
        if (!c->m_edit || p.x >= r.right - kButtonWidth - 2)
            Drop(hwnd, *c);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // F4 and Alt+Up or Alt+Down toggle the list. Closing this way accepts the current row.
        if (wp == VK_F4 || (m == WM_SYSKEYDOWN && (wp == VK_DOWN || wp == VK_UP))) {
            if (c->m_dropped)
                Close(hwnd, *c, true);
            else
                Drop(hwnd, *c);
            return 0;
        }
        if (c->m_dropped) {
            if (wp == VK_RETURN || wp == VK_ESCAPE)
                Close(hwnd, *c, wp == VK_RETURN);
            else
                SendMessageW(c->m_list, WM_KEYDOWN, wp, lp);
            // Browsing shows the list's current row in the edit silently, so nothing is committed
            // until Close.
            if (c->m_edit && (wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT)) {
                const int i = static_cast<int>(SendMessageW(c->m_list, LB_GETCURSEL, 0, 0));
                const std::u16string t = i >= 0 ? ItemText(*c, i) : u"";
                SendMessageW(c->m_edit, ctl::kEditSilentSetText, 0,
                             reinterpret_cast<LPARAM>(t.c_str()));
                SendMessageW(c->m_edit, EM_SETSEL, 0, -1);
            }
            return 0;
        }
        // With an edit field, only the vertical keys step the list; the others (arrows,
        // Home, End, Delete) edit the text, as when the field has the keyboard focus.
        if (c->m_edit && wp != VK_UP && wp != VK_DOWN && wp != VK_PRIOR && wp != VK_NEXT)
            return SendMessageW(c->m_edit, m, wp, lp);
        // Left and Right step too when there is no edit. Page keys move 10 rows, and Home and End
        // clamp to the ends.
        if (wp == VK_UP || wp == VK_LEFT)
            Step(hwnd, *c, -1);
        else if (wp == VK_DOWN || wp == VK_RIGHT)
            Step(hwnd, *c, 1);
        else if (wp == VK_PRIOR)
            Step(hwnd, *c, -10);
        else if (wp == VK_NEXT)
            Step(hwnd, *c, 10);
        else if (wp == VK_HOME && !c->m_edit)
            Step(hwnd, *c, -1000000);
        else if (wp == VK_END && !c->m_edit)
            Step(hwnd, *c, 1000000);
        return 0;
    case CB_SHOWDROPDOWN:
        if (wp)
            Drop(hwnd, *c);
        else
            Close(hwnd, *c, false);
        // Returns 1 whether it opened or closed the list. Closing through this message counts as
        // cancel.
        return 1;
    case CB_GETDROPPEDSTATE:
        return c->m_dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT:
        if (auto* r = reinterpret_cast<RECT*>(lp)) {
            GetWindowRect(hwnd, r);
            // Uses the stored drop height, not the row-rounded height Drop may have used.
            r->bottom = r->top + c->m_fieldHeight + c->m_dropHeight;
        }
        return 1;
    case CB_GETCURSEL:
        return c->m_sel;
    case CB_SETCURSEL: {
        const int count = static_cast<int>(SendMessageW(c->m_list, LB_GETCOUNT, 0, 0));
        const int i = static_cast<int>(wp);
        // Any index out of range, -1 included, clears the selection. No CBN_SELCHANGE is sent.
        c->m_sel = (i >= 0 && i < count) ? i : -1;
        SendMessageW(c->m_list, LB_SETCURSEL, static_cast<WPARAM>(c->m_sel), 0);
        ShowText(hwnd, *c);
        return c->m_sel >= 0 ? c->m_sel : CB_ERR;
    }
    case CB_SELECTSTRING: {
        // A prefix search starting after wParam. A match then takes the same path as CB_SETCURSEL.
        const int i = static_cast<int>(SendMessageW(c->m_list, LB_FINDSTRING, wp, lp));
        if (i < 0)
            return CB_ERR;
        return SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    case CB_DELETESTRING: {
        const LRESULT r = SendMessageW(c->m_list, LB_DELETESTRING, wp, lp);
        if (r >= 0) {
            // For example, with m_sel 4, deleting row 2 makes it 3. Deleting row 4 clears it.
            if (c->m_sel == static_cast<int>(wp))
                c->m_sel = -1;
            else if (c->m_sel > static_cast<int>(wp))
                --c->m_sel;
        }
        return r;
    }
    case CB_RESETCONTENT:
        SendMessageW(c->m_list, LB_RESETCONTENT, 0, 0);
        c->m_sel = -1;
        if (c->m_edit)
            SendMessageW(c->m_edit, ctl::kEditSilentSetText, 0, reinterpret_cast<LPARAM>(u""));
        InvalidateRect(hwnd, nullptr, 0);
        return CB_OKAY;
    case CB_LIMITTEXT:
        // The comma expression sets the limit and then returns 1.
        return c->m_edit ? (SendMessageW(c->m_edit, EM_LIMITTEXT, wp, 0), 1) : CB_ERR;
    case CB_SETEDITSEL:
        if (!c->m_edit)
            return CB_ERR;
        // The start and end sit in lParam's low and high words, sign-extended, so 0xFFFF becomes
        // -1. For example, MAKELPARAM(0, -1) selects the whole text.
        SendMessageW(
            c->m_edit, EM_SETSEL,
            static_cast<WPARAM>(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lp)))),
            static_cast<LPARAM>(static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lp)))));
        return 1;
    case CB_GETEDITSEL:
        return c->m_edit ? SendMessageW(c->m_edit, EM_GETSEL, wp, lp) : CB_ERR;
    case CB_SETITEMHEIGHT:
        // A wParam of -1 sets the field height, at least 1, and resizes the combo. Any other
        // wParam sets the list's row height, and the index is ignored.
        if (static_cast<int>(wp) == -1) {
            c->m_fieldHeight = std::max(1, static_cast<int>(lp));
            RECT r;
            GetClientRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right, c->m_fieldHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        return SendMessageW(c->m_list, LB_SETITEMHEIGHT, 0, lp);
    case CB_GETITEMHEIGHT:
        // A wParam of -1 means the field, and anything else the list's rows.
        return static_cast<int>(wp) == -1 ? c->m_fieldHeight
                                          : SendMessageW(c->m_list, LB_GETITEMHEIGHT, 0, 0);
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

void ctl::CloseComboList(HWND combo, bool ok) {
    // Does nothing for a window without combo state.
    if (auto* c = ctl::Get<TCombo>(combo))
        Close(combo, *c, ok);
}

void ctl::RegisterComboBox() {
    RegisterControlClass(WC_COMBOBOXW, CALLBACK_Combo, CS_DBLCLKS);
}

} // namespace plat
