// The "ListBox" control: single selection, rows of one height (the owner
// answers WM_MEASUREITEM once for an owner-drawn fixed list box), text rows or
// owner-drawn rows (WM_DRAWITEM for each row that is visible, nothing for the
// others), a vertical scroll bar whose page is the number of whole rows shown,
// the keyboard (arrows, pages, Home, End, and a typed character that selects
// the next row starting with it), the wheel (three rows a notch) and
// the mouse. LBN_* notifications go to the parent with LBS_NOTIFY.
//
// The same class serves as the drop-down list of a combo box: it then selects
// the row under the pointer while it holds the capture and closes the list on
// a release (choosing) or on a press outside it (cancelling).
#include "ctlcommon.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

namespace {

using ctl::Style;
using ctl::Redraw;

// Runs a list box whose rows live in a vector of TItem inside a TList kept for each window and
// fetched by ctl::Lifetime on every message. The window procedure turns keyboard, mouse, scroll
// and LB_* messages into changes of m_sel and m_top. Visible, MaxTop, SetTop and EnsureVisible
// keep m_top in range and the scroll bar in step with it. User actions select through Choose,
// which notifies the parent, while LB_SETCURSEL selects without notifying. When WM_CREATE finds a
// combo handle, owner messages go to the combo's parent and LBN_* notifications are suppressed.
struct TItem {
    std::u16string m_text;
    std::uintptr_t m_data = 0;
};

struct TList {
    std::vector<TItem> m_items;
    // Index of the selected row, or -1 for none; cleared when that row is deleted and shifted when
    // rows are inserted or deleted before it.
    int m_sel = -1;
    // Index of the first row drawn at the client top; SetTop keeps it between 0 and MaxTop.
    int m_top = 0;
    // One height for every row, at least 1, even with LBS_OWNERDRAWVARIABLE.
    int m_itemHeight = 16;
    bool m_focus = false;
    bool m_tracking = false; // mouse selection under way
    HFONT m_font = nullptr;
    HWND m_combo = nullptr; // set for a combo box's drop-down list
    bool m_vbar = false;    // made with WS_VSCROLL (the bar hides itself when not needed)
};

// Either owner-draw style counts, and both are drawn as fixed-height rows.
bool OwnerDraw(HWND hwnd) {
    return (Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}

// Text is stored unless the list is owner-drawn without LBS_HASSTRINGS; such rows keep the lParam
// of LB_ADDSTRING as their data instead.
bool HasStrings(HWND hwnd) {
    return !OwnerDraw(hwnd) || (Style(hwnd) & LBS_HASSTRINGS);
}

// Counts only whole rows: a 100-pixel client with 16-pixel rows gives 6, and a client shorter than
// one row still gives 1.
int Visible(HWND hwnd, const TList& l) {
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, static_cast<int>(r.bottom) / std::max(1, l.m_itemHeight));
}

// With 10 rows and 6 visible the top can go to 4; with fewer rows than fit it stays 0.
int MaxTop(HWND hwnd, const TList& l) {
    return std::max(0, static_cast<int>(l.m_items.size()) - Visible(hwnd, l));
}

void UpdateBar(HWND hwnd, TList& l) {
    if (!l.m_vbar)
        return;
    // Range 0..count-1 with a page of the visible rows limits the thumb to count-page, which is
    // MaxTop, so the bar position and m_top agree: 10 rows, page 6, top at most 4.
    SCROLLINFO si{sizeof si,
                  SIF_ALL | ((Style(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u),
                  0,
                  std::max(0, static_cast<int>(l.m_items.size()) - 1),
                  static_cast<UINT>(Visible(hwnd, l)),
                  l.m_top,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, 1);
}

void SetTop(HWND hwnd, TList& l, int top) {
    // Out-of-range requests clamp rather than fail. The bar is refreshed even when the top stays
    // the same, because the page size may have changed after a resize or new rows.
    top = std::clamp(top, 0, MaxTop(hwnd, l));
    if (top != l.m_top) {
        l.m_top = top;
        Redraw(hwnd);
    }
    UpdateBar(hwnd, l);
}

// Scrolls the least needed: with top 0 and 6 visible rows, index 8 makes the top 3, so row 8
// becomes the last row shown.
void EnsureVisible(HWND hwnd, TList& l, int index) {
    if (index < 0)
        return;
    const int vis = Visible(hwnd, l);
    if (index < l.m_top)
        SetTop(hwnd, l, index);
    else if (index >= l.m_top + vis)
        SetTop(hwnd, l, index - vis + 1);
}

// Owner-draw messages from a combo's list go to the combo's parent, the window that owns the
// combo.
HWND Owner(HWND hwnd, const TList& l) {
    return l.m_combo ? GetParent(l.m_combo) : GetParent(hwnd);
}

// Draws rows from m_top while they start inside the client, so a partial last row is drawn, then
// fills the unused space below.
void Paint(HWND hwnd, HDC dc, TList& l) {
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = ctl::ParentColour(hwnd, dc, WM_CTLCOLORLISTBOX);
    const int count = static_cast<int>(l.m_items.size());
    const bool owner = OwnerDraw(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    int y = 0;
    for (int i = l.m_top; i < count && y < client.bottom; ++i, y += l.m_itemHeight) {
        RECT row{0, y, client.right, y + l.m_itemHeight};
        const bool selected = i == l.m_sel;
        if (owner) {
            // In combo mode the item reports the combo's type and control ID, so the owner sees
            // its combo, but hwndItem is still this list.
            DRAWITEMSTRUCT di{static_cast<UINT>(l.m_combo ? ODT_COMBOBOX : ODT_LISTBOX),
                              static_cast<UINT>(GetDlgCtrlID(l.m_combo ? l.m_combo : hwnd)),
                              static_cast<UINT>(i),
                              ODA_DRAWENTIRE,
                              static_cast<UINT>((selected ? ODS_SELECTED : 0) |
                                                (selected && l.m_focus ? ODS_FOCUS : 0) |
                                                (enabled ? 0 : ODS_DISABLED)),
                              hwnd,
                              dc,
                              row,
                              l.m_items[static_cast<std::size_t>(i)].m_data};
            // Saving and restoring the DC around each call keeps any fonts, colours or clipping
            // the owner selects from reaching the next row.
            const int saved = SaveDC(dc);
            ctl::DrawItem(Owner(hwnd, l), di);
            RestoreDC(dc, saved);
            continue;
        }
        if (selected)
            ctl::FillSys(dc, row, COLOR_HIGHLIGHT);
        else
            FillRect(dc, &row, back);
        RECT text = row;
        text.left += 2;
        ctl::DrawLabel(dc, l.m_font, l.m_items[static_cast<std::size_t>(i)].m_text, text,
                       DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX,
                       !enabled   ? GetSysColor(COLOR_GRAYTEXT)
                       : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                  : GetSysColor(COLOR_WINDOWTEXT));
        if (selected && l.m_focus)
            ctl::DrawFocus(dc, row);
    }
    // Covers the space below the last row, which WM_ERASEBKGND leaves unpainted.
    if (y < client.bottom) {
        RECT rest{0, y, client.right, client.bottom};
        FillRect(dc, &rest, back);
    }
}

void NotifyLb(HWND hwnd, const TList& l, WORD code) {
    // A combo's list never notifies, and a stand-alone list notifies only with LBS_NOTIFY.
    if (!l.m_combo && (Style(hwnd) & LBS_NOTIFY))
        ctl::Notify(hwnd, code);
}

// Selects a row from the user's side; notifies when it changed.
void Choose(HWND hwnd, TList& l, int index, bool notify = true) {
    const int count = static_cast<int>(l.m_items.size());
    if (count == 0)
        return;
    // Any index is clamped into range, so callers can pass cur-5 or count+5 without checks.
    index = std::clamp(index, 0, count - 1);
    EnsureVisible(hwnd, l, index);
    // Scrolling comes before the same-row test, so choosing the current row still brings it into
    // view, but without a redraw or notification.
    if (index == l.m_sel)
        return;
    l.m_sel = index;
    Redraw(hwnd);
    if (notify)
        NotifyLb(hwnd, l, LBN_SELCHANGE);
}

// Has no lower bound below the client: a y at or past the last row's bottom gives an index past
// the end, which callers must check. With top 2 and 16-pixel rows, y=40 gives row 4; any y above 0
// gives m_top-1, which is -1 when the top is 0.
int RowAt(HWND hwnd, const TList& l, POINT p) {
    (void)hwnd;
    if (p.y < 0)
        return l.m_top - 1;
    return l.m_top + p.y / std::max(1, l.m_itemHeight);
}

void DeleteItem(HWND hwnd, TList& l, std::size_t index) {
    // The owner is told before the row is erased, so it can still read the row's data. Only
    // owner-drawn lists send this, and the ID is always this window's own.
    if (OwnerDraw(hwnd)) {
        DELETEITEMSTRUCT ds{static_cast<UINT>(l.m_combo ? ODT_COMBOBOX : ODT_LISTBOX),
                            static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(index), hwnd,
                            l.m_items[index].m_data};
        if (HWND owner = Owner(hwnd, l))
            SendMessageW(owner, WM_DELETEITEM, ds.CtlID, reinterpret_cast<LPARAM>(&ds));
    }
    l.m_items.erase(l.m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

// Tests each row once, starting after the row `after` and wrapping around. A negative `after`
// starts at row 0. With 5 rows and after=3 the order is 4, 0, 1, 2, 3. An empty list skips the
// loop, so the modulo never divides by zero.
int FindString(const TList& l, int after, const WCHAR* text, bool exact) {
    if (!text)
        return static_cast<int>(LB_ERR);
    const std::u16string t = text;
    // Only ASCII A-Z are folded, so other letters match only in their exact case.
    auto lower = [](std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
        return s;
    };
    const std::u16string key = lower(t);
    const int n = static_cast<int>(l.m_items.size());
    for (int k = 1; k <= n; ++k) {
        const int i = ((after < 0 ? -1 : after) + k) % n;
        const std::u16string item = lower(l.m_items[static_cast<std::size_t>(i)].m_text);
        if (exact ? item == key : item.compare(0, key.size(), key) == 0)
            return i;
    }
    return static_cast<int>(LB_ERR);
}

LRESULT CALLBACK_List(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* l = ctl::Lifetime<TList>(hwnd, m);
    // With no state, and always for WM_NCCREATE, the message gets default processing.
    if (!l || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    switch (m) {
    case WM_CREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        l->m_vbar = cs && (static_cast<DWORD>(cs->style) & WS_VSCROLL);
        // A window made without WS_CHILD and given a creation parameter is taken to be a combo's
        // drop-down list, and that parameter is the combo.
        if (cs && cs->lpCreateParams && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0)
            l->m_combo = static_cast<HWND>(cs->lpCreateParams); // a combo's list
        // Two pixels of padding above the font's height; WM_SETFONT recomputes this for text
        // lists.
        l->m_itemHeight = std::max(1, ctl::FontHeight(hwnd, l->m_font) + 2);
        if (Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
            // The structure is seeded with the text height, so an owner that leaves itemHeight
            // alone keeps that default. It is sent once, and the answer applies to every row.
            MEASUREITEMSTRUCT mi{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0,
                                 0,           static_cast<UINT>(l->m_itemHeight),    0};
            if (HWND owner = Owner(hwnd, *l))
                SendMessageW(owner, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
            l->m_itemHeight = std::max<int>(1, static_cast<int>(mi.itemHeight));
        }
        UpdateBar(hwnd, *l);
        return 0;
    }
    case WM_SIZE:
        // A new client height changes the number of visible rows, so the top is clamped again.
        // SetTop redraws only when the top moves, hence the explicit redraw.
        SetTop(hwnd, *l, l->m_top);
        Redraw(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc, *l);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claiming the erase avoids flicker, since Paint covers the whole client itself.
        return 1;
    case WM_SETFONT:
        l->m_font = reinterpret_cast<HFONT>(wp);
        // Owner-drawn lists keep the height their owner measured when the font changes.
        if (!OwnerDraw(hwnd)) {
            l->m_itemHeight = std::max(1, ctl::FontHeight(hwnd, l->m_font) + 2);
            UpdateBar(hwnd, *l);
        }
        // A nonzero lParam asks for an immediate repaint.
        if (lp)
            Redraw(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(l->m_font);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        l->m_focus = true;
        Redraw(hwnd);
        NotifyLb(hwnd, *l, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        l->m_focus = false;
        Redraw(hwnd);
        NotifyLb(hwnd, *l, LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(hwnd);
        return 0;
    case WM_KEYDOWN: {
        const int vis = Visible(hwnd, *l);
        const int count = static_cast<int>(l->m_items.size());
        if (count == 0)
            return 0;
        // Without a selection the arrow keys select the top row itself instead of moving from it.
        const int cur = l->m_sel < 0 ? l->m_top : l->m_sel;
        switch (wp) {
        case VK_UP:
        case VK_LEFT:
            Choose(hwnd, *l, l->m_sel < 0 ? cur : cur - 1);
            break;
        case VK_DOWN:
        case VK_RIGHT:
            Choose(hwnd, *l, l->m_sel < 0 ? cur : cur + 1);
            break;
        case VK_PRIOR:
            // Paging moves one row less than a page, so one row stays in view: with 6 visible rows
            // it moves 5. Choose clamps at the ends.
            Choose(hwnd, *l, cur - std::max(1, vis - 1));
            break;
        case VK_NEXT:
            Choose(hwnd, *l, cur + std::max(1, vis - 1));
            break;
        case VK_HOME:
            Choose(hwnd, *l, 0);
            break;
        case VK_END:
            Choose(hwnd, *l, count - 1);
            break;
        case VK_RETURN:
        case VK_ESCAPE:
            // Return closes the combo's list choosing the row, and Escape closes it cancelling; a
            // stand-alone list ignores both.
            if (l->m_combo)
                ctl::CloseComboList(l->m_combo, wp == VK_RETURN);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_CHAR: {
        // A typed character selects the next row (after the selection, wrapping)
        // whose text starts with it, case aside; rows without strings and
        // control characters are passed over.
        if (!HasStrings(hwnd) || wp < 0x20 || l->m_items.empty())
            return 0;
        const WCHAR key[2] = {static_cast<WCHAR>(wp), 0};
        // The search starts after the current selection, so repeated presses of one letter cycle
        // through the rows beginning with it; with no selection it starts at row 0.
        const int row = FindString(*l, l->m_sel, key, false);
        if (row != static_cast<int>(LB_ERR))
            Choose(hwnd, *l, row);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Integer division drops partial notches, so touchpad deltas under WHEEL_DELTA never
        // scroll. Wheeling forward gives positive notches and moves the top up: two notches raise
        // it six rows.
        const int notches = static_cast<short>(HIWORD(wp)) / WHEEL_DELTA;
        if (notches)
            SetTop(hwnd, *l, l->m_top - 3 * notches);
        return 0;
    }
    case WM_VSCROLL: {
        const int vis = Visible(hwnd, *l);
        switch (LOWORD(wp)) {
        case SB_LINEUP:
            SetTop(hwnd, *l, l->m_top - 1);
            break;
        case SB_LINEDOWN:
            SetTop(hwnd, *l, l->m_top + 1);
            break;
        case SB_PAGEUP:
            // Scroll-bar paging moves a whole page, unlike PageUp and PageDown keys, which keep
            // one row.
            SetTop(hwnd, *l, l->m_top - vis);
            break;
        case SB_PAGEDOWN:
            SetTop(hwnd, *l, l->m_top + vis);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // During a drag the position arrives only in nTrackPos; SetTop clamps it like any
            // other value.
            SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(hwnd, SB_VERT, &si);
            SetTop(hwnd, *l, si.nTrackPos);
            break;
        }
        case SB_TOP:
            SetTop(hwnd, *l, 0);
            break;
        case SB_BOTTOM:
            SetTop(hwnd, *l, MaxTop(hwnd, *l));
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT client;
        GetClientRect(hwnd, &client);
        // For a combo's list, a press outside the client closes the list cancelling the choice.
        if (l->m_combo && !PtInRect(&client, p)) {
            ctl::CloseComboList(l->m_combo, false);
            return 0;
        }
        if (!l->m_combo && GetFocus() != hwnd)
            SetFocus(hwnd);
        const int row = RowAt(hwnd, *l, p);
        // A click below the last row or above the top changes nothing.
        if (row >= 0 && row < static_cast<int>(l->m_items.size()))
            Choose(hwnd, *l, row);
        // Only a stand-alone list starts tracking and takes the capture; a combo's list follows
        // the pointer whenever it already holds the capture.
        if (!l->m_combo) {
            l->m_tracking = true;
            SetCapture(hwnd);
        }
        if (m == WM_LBUTTONDBLCLK)
            NotifyLb(hwnd, *l, LBN_DBLCLK);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Moves select only while tracking or in combo mode, and only while this window holds the
        // capture.
        if (!(l->m_tracking || l->m_combo) || GetCapture() != hwnd)
            return 0;
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT client;
        GetClientRect(hwnd, &client);
        // Moves outside the client are ignored rather than scrolling the list.
        if (!PtInRect(&client, p))
            return 0;
        const int row = RowAt(hwnd, *l, p);
        if (row >= 0 && row < static_cast<int>(l->m_items.size()))
            Choose(hwnd, *l, row);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (l->m_combo) {
            const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            RECT client;
            GetClientRect(hwnd, &client);
            // A combo's list chooses only when released inside it; a release outside leaves it
            // open.
            if (PtInRect(&client, p))
                ctl::CloseComboList(l->m_combo, true);
            return 0;
        }
        if (l->m_tracking) {
            l->m_tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture by any route ends tracking, so later moves no longer select.
        l->m_tracking = false;
        return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        TItem item;
        if (HasStrings(hwnd)) {
            if (const auto* t = reinterpret_cast<const WCHAR*>(lp))
                item.m_text = t;
        } else {
            item.m_data = static_cast<std::uintptr_t>(lp);
        }
        std::size_t at = l->m_items.size();
        // A negative wParam appends and a too-large one is clamped to the end. Sorted adds use
        // upper_bound, so equal texts go after the existing ones; the ordering compares UTF-16
        // code units and is case-sensitive.
        if (m == LB_INSERTSTRING && static_cast<int>(wp) >= 0)
            at = std::min<std::size_t>(wp, l->m_items.size());
        else if (m == LB_ADDSTRING && (Style(hwnd) & LBS_SORT) && HasStrings(hwnd))
            at = static_cast<std::size_t>(std::upper_bound(l->m_items.begin(), l->m_items.end(),
                                                           item,
                                                           [](const TItem& a, const TItem& b) {
                                                               return a.m_text < b.m_text;
                                                           }) -
                                          l->m_items.begin());
        l->m_items.insert(l->m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
        // Rows at or after the insertion point shift down one, so the selection moves with its
        // row.
        if (l->m_sel >= static_cast<int>(at))
            ++l->m_sel;
        UpdateBar(hwnd, *l);
        Redraw(hwnd);
        return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING: {
        // wParam is unsigned, so -1 is rejected here as a huge index.
        if (wp >= l->m_items.size())
            return LB_ERR;
        DeleteItem(hwnd, *l, wp);
        if (l->m_sel == static_cast<int>(wp))
            l->m_sel = -1;
        else if (l->m_sel > static_cast<int>(wp))
            --l->m_sel;
        // Fewer rows can lower MaxTop, so the top is clamped again.
        SetTop(hwnd, *l, l->m_top);
        Redraw(hwnd);
        return static_cast<LRESULT>(l->m_items.size());
    }
    case LB_RESETCONTENT:
        // Deleting from the end keeps each index reported in WM_DELETEITEM valid at the time it is
        // sent.
        while (!l->m_items.empty())
            DeleteItem(hwnd, *l, l->m_items.size() - 1);
        l->m_sel = -1;
        l->m_top = 0;
        UpdateBar(hwnd, *l);
        Redraw(hwnd);
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(l->m_items.size());
    case LB_GETCURSEL:
        return l->m_sel;
    case LB_SETCURSEL: {
        const int i = static_cast<int>(wp);
        // An out-of-range index such as -1 clears the selection and returns LB_ERR; neither
        // outcome notifies the parent.
        if (i < 0 || i >= static_cast<int>(l->m_items.size())) {
            l->m_sel = -1;
            Redraw(hwnd);
            return LB_ERR;
        }
        l->m_sel = i;
        EnsureVisible(hwnd, *l, i);
        Redraw(hwnd);
        return i;
    }
    case LB_GETSEL:
        return wp < l->m_items.size() ? (static_cast<int>(wp) == l->m_sel ? 1 : 0) : LB_ERR;
    case LB_GETTEXT: {
        if (wp >= l->m_items.size() || !lp)
            return LB_ERR;
        if (!HasStrings(hwnd)) {
            *reinterpret_cast<std::uintptr_t*>(lp) = l->m_items[wp].m_data;
            return sizeof(std::uintptr_t);
        }
        const std::u16string& t = l->m_items[wp].m_text;
        auto* out = reinterpret_cast<WCHAR*>(lp);
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = 0;
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN:
        if (wp >= l->m_items.size())
            return LB_ERR;
        return HasStrings(hwnd) ? static_cast<LRESULT>(l->m_items[wp].m_text.size())
                                : static_cast<LRESULT>(sizeof(std::uintptr_t));
    case LB_GETITEMDATA:
        return wp < l->m_items.size() ? static_cast<LRESULT>(l->m_items[wp].m_data) : LB_ERR;
    case LB_SETITEMDATA:
        if (wp >= l->m_items.size())
            return LB_ERR;
        l->m_items[wp].m_data = static_cast<std::uintptr_t>(lp);
        return 0;
    case LB_GETTOPINDEX:
        return l->m_top;
    case LB_SETTOPINDEX:
        // On an empty list any index is accepted, and SetTop clamps it to 0.
        if (wp >= l->m_items.size() && !l->m_items.empty())
            return LB_ERR;
        SetTop(hwnd, *l, static_cast<int>(wp));
        return 0;
    case LB_GETITEMHEIGHT:
        return l->m_itemHeight;
    case LB_SETITEMHEIGHT:
        // Only the low word of lParam is read as the height, and a zero height is refused.
        // Owner-drawn lists accept it too.
        if (LOWORD(static_cast<std::uintptr_t>(lp)) == 0)
            return LB_ERR;
        l->m_itemHeight = LOWORD(static_cast<std::uintptr_t>(lp));
        UpdateBar(hwnd, *l);
        Redraw(hwnd);
        return 0;
    case LB_GETITEMRECT: {
        if (wp >= l->m_items.size() || !lp)
            return LB_ERR;
        RECT client;
        GetClientRect(hwnd, &client);
        // Rows above the top get negative coordinates and are not clipped: with top 3, row 1 and
        // 16-pixel rows, y is -32.
        const int y = (static_cast<int>(wp) - l->m_top) * l->m_itemHeight;
        *reinterpret_cast<RECT*>(lp) = RECT{0, y, client.right, y + l->m_itemHeight};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        RECT client;
        GetClientRect(hwnd, &client);
        const int row = RowAt(hwnd, *l, p);
        // The high word flags a point outside the client or past the last row; the low word is
        // always clamped to a real row, or 0 when the list is empty.
        const bool outside = !PtInRect(&client, p) || row >= static_cast<int>(l->m_items.size());
        const int clamped =
            std::clamp(row, 0, std::max(0, static_cast<int>(l->m_items.size()) - 1));
        return MAKELPARAM(clamped, outside ? 1 : 0);
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return FindString(*l, static_cast<int>(wp), reinterpret_cast<const WCHAR*>(lp),
                    m == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        // Selects through LB_SETCURSEL with a prefix search, so the parent gets no LBN_SELCHANGE.
        const int i = FindString(*l, static_cast<int>(wp), reinterpret_cast<const WCHAR*>(lp), false);
        if (i >= 0)
            SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        return i;
    }
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

HWND ctl::ComboOfList(HWND list) {
    // Gives null both for a stand-alone list and for a window without list state.
    auto* l = ctl::Get<TList>(list);
    return l ? l->m_combo : nullptr;
}

void ctl::RegisterListBox() {
    // Both classes share this procedure; CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive and
    // raise LBN_DBLCLK.
    RegisterControlClass(WC_LISTBOXW, CALLBACK_List, CS_DBLCLKS);
    // The drop-down list of combo boxes (a top-level pop-up of the same kind).
    RegisterControlClass(u"ComboLBox", CALLBACK_List, CS_DBLCLKS);
}

} // namespace plat
