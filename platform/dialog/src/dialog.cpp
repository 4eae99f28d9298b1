// Dialogs: templates registered in code, creation in dialog units of the
// template's font, the dialog class's default procedure, the dialog
// manager's keyboard (IsDialogMessageW), modal runs on the window layer's
// modal loop, and the class library's CDialog.
//
// Tab order is creation order: the controls of a template are made in the
// order listed (the window list keeps the newest child first, so the order
// is read from its end).
#include "platform/dialog.h"

#include "../../controls/src/ctlcommon.h"
#include "platform/backend.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

namespace {

// Made by CreateDialogIndirectParamW, kept in the window's extra bytes and deleted at
// WM_NCDESTROY. m_units are the base units every dialog-unit conversion of this dialog uses, and
// m_defId stays 0 until a default button is known.
struct TDialogState {
    HFONT m_font = nullptr;
    bool m_ownFont = false;
    SIZE m_units{8, 16};
    int m_defId = 0;
    HWND m_savedFocus = nullptr;
};

// The fourth 8-byte slot of the class's 32 extra bytes, after DWLP_MSGRESULT, DWLP_DLGPROC and
// DWLP_USER.
constexpr int kStateOffset = 24;

TDialogState* State(HWND hwnd) {
    return reinterpret_cast<TDialogState*>(GetWindowLongPtrW(hwnd, kStateOffset));
}

std::mutex& ResourceMutex() {
    // Heap objects that are never deleted, so they exist for callers during static initialisation
    // and destruction.
    static auto* m = new std::mutex;
    return *m;
}

std::map<UINT, TDialogTemplate>& Resources() {
    static auto* r = new std::map<UINT, TDialogTemplate>;
    return *r;
}

// Rounds to the nearest whole number, ties away from zero. MulDiv(5, 7, 4) is 8.75, giving 9, and
// MulDiv(-5, 7, 4) gives -9. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
    return static_cast<int>(q);
}

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> all;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        all.insert(all.begin(), c); // creation order
    return all;
}

bool Usable(HWND c) {
    return IsWindowVisible(c) && IsWindowEnabled(c);
}

DWORD StyleOf(HWND c) {
    return static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
}

// The control of the dialog that holds the window (the window itself, or the
// combo box around an edit).
HWND DirectChild(HWND dialog, HWND hwnd) {
    // Climbs through WS_CHILD ancestors, so an edit inside a combo box maps to the combo box. A
    // window outside the dialog, a pop-up, or null gives null.
    while (hwnd && GetParent(hwnd) != dialog && (StyleOf(hwnd) & WS_CHILD))
        hwnd = GetParent(hwnd);
    return hwnd && GetParent(hwnd) == dialog ? hwnd : nullptr;
}

void FocusControl(HWND dialog, HWND control) {
    if (!control)
        return;
    SetFocus(control);
    // Controls reporting DLGC_HASSETSEL get all their text selected. The control is remembered so
    // that reactivation comes back to it.
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
    if (auto* s = State(dialog))
        s->m_savedFocus = control;
}

int DefaultId(HWND dialog) {
    // An answer without DC_HASDEFID in its high word means no default, and IDOK is used instead.
    const LRESULT r = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(static_cast<std::uintptr_t>(r)) == DC_HASDEFID
               ? LOWORD(static_cast<std::uintptr_t>(r))
               : IDOK;
}

LRESULT CALLBACK_Dialog(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    return DefDlgProcW(hwnd, m, wp, lp);
}

// Registered during static initialisation. The 32 extra bytes hold the four slots, and CS_DBLCLKS
// makes the dialog receive double-click messages.
const bool g_registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_Dialog;
    wc.cbWndExtra = 32;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpszClassName = WC_DIALOGW;
    RegisterClassW(&wc);
    return true;
}();

HFONT TemplateFont(const TDialogTemplate& t, bool& own) {
    own = false;
    // The stock system font is not owned, so it is never deleted.
    if (!(t.m_style & DS_SETFONT) || t.m_pointSize == 0)
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTW lf{};
    // Points to pixels at 96 per inch: 9 points gives MulDiv(9, 96, 72) = 12, and the negative
    // height asks for a 12-pixel character height.
    lf.lfHeight = -MulDiv(t.m_pointSize, 96, 72);
    lf.lfWeight = t.m_weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The face is cut to LF_FACESIZE - 1 units; lf was zeroed, so it stays terminated.
    const std::size_t n = std::min<std::size_t>(t.m_face.size(), LF_FACESIZE - 1);
    std::copy_n(t.m_face.begin(), n, lf.lfFaceName);
    own = true;
    return CreateFontIndirectW(&lf);
}

} // namespace

SIZE DialogBaseUnitsOf(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, letters, 52, &ext);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Example: if the 52 letters are 364 pixels wide, 364 / 26 = 14, plus one, halved, gives 7. A
    // null font measures the system font.
    return SIZE{(ext.cx / 26 + 1) / 2, tm.tmHeight};
}

LONG GetDialogBaseUnits() {
    const SIZE u = DialogBaseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    return static_cast<LONG>(MAKELPARAM(u.cx, u.cy));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    auto* s = State(dialog);
    if (!s || !rect)
        return 0;
    // Example with base units 7 by 16: left 10 becomes MulDiv(10, 7, 4) = 18 pixels, and top 8
    // becomes 16 pixels.
    rect->left = MulDiv(rect->left, s->m_units.cx, 4);
    rect->right = MulDiv(rect->right, s->m_units.cx, 4);
    rect->top = MulDiv(rect->top, s->m_units.cy, 8);
    rect->bottom = MulDiv(rect->bottom, s->m_units.cy, 8);
    return 1;
}

void RegisterDialogResource(UINT id, TDialogTemplate dialog) {
    std::lock_guard lock(ResourceMutex());
    // A later registration under the same number replaces the earlier template.
    Resources()[id] = std::move(dialog);
}

const TDialogTemplate* FindDialogResource(UINT id) {
    std::lock_guard lock(ResourceMutex());
    auto it = Resources().find(id);
    return it == Resources().end() ? nullptr : &it->second;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const TDialogTemplate* t, HWND parent,
                                DLGPROC proc, LPARAM param) {
    if (!t)
        return nullptr;
    bool ownFont = false;
    HFONT font = TemplateFont(*t, ownFont);
    // The dialog and all its items are sized with these units, which are also kept in the state
    // for MapDialogRect.
    const SIZE units = DialogBaseUnitsOf(font);
    auto px = [&](int v) { return MulDiv(v, units.cx, 4); };
    auto py = [&](int v) { return MulDiv(v, units.cy, 8); };
    const bool child = (t->m_style & WS_CHILD) != 0;
    int x = px(t->m_x), y = py(t->m_y);
    const int w = px(t->m_cx), h = py(t->m_cy);
    // A child dialog's parent is the given window. A pop-up is owned by the root of parent, so a
    // dialog opened from a control is owned by its top-level window.
    HWND owner = child ? parent : (parent ? GetAncestor(parent, GA_ROOT) : nullptr);
    if (!child) {
        const SIZE screen = ScreenSize();
        // Centring uses the owner's window rectangle while the owner is visible, else the screen.
        // Without DS_CENTER the position counts from the owner's client origin, unless DS_ABSALIGN
        // makes it screen coordinates.
        if (t->m_style & DS_CENTER) {
            RECT around{0, 0, screen.cx, screen.cy};
            if (owner && IsWindowVisible(owner))
                GetWindowRect(owner, &around);
            x = (around.left + around.right - w) / 2;
            y = (around.top + around.bottom - h) / 2;
        } else if (owner && !(t->m_style & DS_ABSALIGN)) {
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            x += o.x;
            y += o.y;
        }
        // Pop-ups are kept on screen, and one wider than the screen is pinned at x 0. A child
        // dialog keeps its position in parent client pixels, unclamped.
        x = std::clamp(x, 0, std::max(0, static_cast<int>(screen.cx) - w));
        y = std::clamp(y, 0, std::max(0, static_cast<int>(screen.cy) - h));
    }
    // The dialog is made hidden and is shown only after its controls and WM_INITDIALOG, and only
    // if the template asked for WS_VISIBLE.
    const DWORD style = t->m_style & ~static_cast<DWORD>(WS_VISIBLE);
    HWND hwnd = CreateWindowExW(t->m_exStyle, WC_DIALOGW, t->m_caption.c_str(), style, x, y, w, h,
                                owner, nullptr, instance, nullptr);
    if (!hwnd) {
        if (ownFont)
            DeleteObject(font);
        return nullptr;
    }
    auto* state = new TDialogState;
    state->m_font = font;
    state->m_ownFont = ownFont;
    state->m_units = units;
    // The state goes in before WM_SETFONT, whose handler records the font in it, and before any
    // control exists.
    SetWindowLongPtrW(hwnd, kStateOffset, reinterpret_cast<LONG_PTR>(state));
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    for (const TDialogItemTemplate& item : t->m_items) {
        HWND c = CreateWindowExW(
            item.m_exStyle, item.m_class.c_str(), item.m_text.c_str(), item.m_style | WS_CHILD,
            px(item.m_x), py(item.m_y), px(item.m_cx), py(item.m_cy), hwnd,
            reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.m_id)), instance, nullptr);
        // On a failed control the half-made dialog is destroyed, and WM_NCDESTROY frees the state
        // and the owned font.
        if (!c) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // A button item with BS_DEFPUSHBUTTON becomes the default id; if several have it, the last
        // listed wins.
        if ((item.m_style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && ctl::IsButtonClass(c))
            state->m_defId = item.m_id;
    }
    // The first tab stop is WM_INITDIALOG's wParam. A nonzero answer makes it the saved focus,
    // which is focused at once only for a visible or child dialog and otherwise on activation.
    const HWND first = GetNextDlgTabItem(hwnd, nullptr, 0);
    if (SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) &&
        IsWindow(hwnd)) {
        state->m_savedFocus = first;
        if ((t->m_style & WS_VISIBLE) || child)
            FocusControl(hwnd, first);
    }
    if (IsWindow(hwnd) && (t->m_style & WS_VISIBLE))
        ShowWindow(hwnd, SW_SHOW);
    // The procedure may have destroyed the window during WM_INITDIALOG; null is then returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateDialogParamW(HINSTANCE instance, const WCHAR* name, HWND parent, DLGPROC proc,
                        LPARAM param) {
    // The name carries a template number in the pointer's value. An unregistered number finds no
    // template, so the answer is null.
    return CreateDialogIndirectParamW(
        instance, FindDialogResource(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name))),
        parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const TDialogTemplate* t, HWND owner,
                                DLGPROC proc, LPARAM param) {
    if (!t)
        return -1;
    // The copy always becomes a hidden pop-up, whatever WS_CHILD or WS_VISIBLE the template has.
    TDialogTemplate hidden = *t;
    hidden.m_style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
    hidden.m_style |= WS_POPUP;
    HWND hwnd = CreateDialogIndirectParamW(instance, &hidden, owner, proc, param);
    if (!hwnd)
        return -1;
    // IsDialogMessageW filters each message of the loop, which is how the dialog manager's keys
    // work in a modal run.
    const INT_PTR result =
        RunModalLoop(hwnd, [hwnd](MSG* msg) -> BOOL { return IsDialogMessageW(hwnd, msg); });
    // The window may already be gone if the procedure destroyed it.
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    return result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, const WCHAR* name, HWND owner, DLGPROC proc,
                        LPARAM param) {
    return DialogBoxIndirectParamW(
        instance, FindDialogResource(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name))),
        owner, proc, param);
}

LRESULT DefDlgProcW(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    if (const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC))) {
        // Reset before each call, so a procedure that returns TRUE without setting it answers 0.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        const INT_PTR r = proc(hwnd, m, wp, lp);
        // For WM_INITDIALOG, the WM_CTLCOLOR messages and WM_COMPAREITEM the return value itself
        // is the answer: a focus flag, a brush or a comparison. For the rest TRUE means handled,
        // with the answer in DWLP_MSGRESULT.
        if (r) {
            switch (m) {
            case WM_INITDIALOG:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORSTATIC:
            case WM_CTLCOLORSCROLLBAR:
            case WM_COMPAREITEM:
                return r;
            default:
                return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
            }
        }
        // A FALSE answer is passed on as 0, so creation does not set the focus.
        if (m == WM_INITDIALOG)
            return 0;
    }
    auto* s = State(hwnd);
    switch (m) {
    case WM_NCDESTROY:
        if (s) {
            // Only a font the template made is deleted. The slot is zeroed, so State gives null
            // for any later message.
            if (s->m_ownFont)
                DeleteObject(s->m_font);
            delete s;
            SetWindowLongPtrW(hwnd, kStateOffset, 0);
        }
        return DefWindowProcW(hwnd, m, wp, lp);
    case WM_INITDIALOG:
        return 1;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        // The brush is what ctl::ParentColour yields for WM_CTLCOLORDLG, else the button face
        // colour.
        HBRUSH brush = ctl::ParentColour(hwnd, reinterpret_cast<HDC>(wp), WM_CTLCOLORDLG);
        FillRect(reinterpret_cast<HDC>(wp), &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CTLCOLORDLG:
        return DefWindowProcW(hwnd, m, wp, lp);
    case WM_SETFONT:
        if (s)
            s->m_font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return s ? reinterpret_cast<LRESULT>(s->m_font) : 0;
    case WM_CLOSE:
        // Closing becomes a posted IDCANCEL click, so it takes the same path as Cancel and Escape.
        // lParam is null when there is no IDCANCEL control.
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
    case DM_GETDEFID: {
        if (!s)
            return 0;
        // An explicit default wins. Otherwise the first control in creation order that reports
        // DLGC_DEFPUSHBUTTON is used, and 0 comes back when there is neither.
        int id = s->m_defId;
        if (!id)
            for (HWND c : Controls(hwnd))
                if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
                    id = GetDlgCtrlID(c);
                    break;
                }
        return id ? MAKELPARAM(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        if (!s)
            return 0;
        const int old = s->m_defId;
        // Each push button whose look disagrees with the new default is restyled and redrawn. A
        // wParam of 0 makes every one a plain push button.
        s->m_defId = static_cast<int>(wp);
        for (HWND c : Controls(hwnd)) {
            const LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                continue;
            const bool isDefault = GetDlgCtrlID(c) == s->m_defId;
            if (isDefault != ((code & DLGC_DEFPUSHBUTTON) != 0))
                SendMessageW(c, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 1);
        }
        (void)old;
        return 1;
    }
    case WM_NEXTDLGCTL: {
        HWND target = nullptr;
        // A nonzero lParam means wParam is the window to focus. Otherwise a nonzero wParam steps
        // back through the tab stops and zero steps forward.
        if (lp)
            target = reinterpret_cast<HWND>(wp);
        else
            target = GetNextDlgTabItem(hwnd, GetFocus(), wp != 0);
        FocusControl(hwnd, target);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE) {
            // On activation the focus goes back to the control saved when the dialog was last
            // left, if it still exists, else to the first tab stop, else to the dialog itself.
            // Deactivation records the focused child.
            HWND target = s && IsWindow(s->m_savedFocus) ? s->m_savedFocus
                                                         : GetNextDlgTabItem(hwnd, nullptr, 0);
            if (target && IsChild(hwnd, target))
                FocusControl(hwnd, target);
            else
                SetFocus(hwnd);
        } else if (s) {
            HWND f = GetFocus();
            if (f && IsChild(hwnd, f))
                s->m_savedFocus = f;
        }
        return 0;
    case WM_SETFOCUS:
        // Focus given to the dialog itself is passed on to the saved control.
        if (s && IsWindow(s->m_savedFocus) && IsChild(hwnd, s->m_savedFocus))
            SetFocus(s->m_savedFocus);
        return 0;
    case WM_COMMAND:
        // Commands the dialog procedure did not handle stop here with 0.
        return 0;
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> all = Controls(dialog);
    std::vector<HWND> stops;
    for (HWND c : all)
        if (Usable(c) && (StyleOf(c) & WS_TABSTOP))
            stops.push_back(c);
    // With no usable tab stop the answer is null.
    if (stops.empty())
        return nullptr;
    const HWND from = DirectChild(dialog, control);
    auto it = std::find(all.begin(), all.end(), from);
    // A control outside the dialog, or null, starts at the first stop, or at the last when going
    // back.
    if (it == all.end())
        return previous ? stops.back() : stops.front();
    const std::size_t at = static_cast<std::size_t>(it - all.begin());
    const std::size_t n = all.size();
    // Walks the whole list from the control, wrapping, and k = n reaches the control itself, so a
    // lone tab stop returns itself. Example: controls A, B, C with stops A and C: B forward gives
    // C, and A back gives C.
    for (std::size_t k = 1; k <= n; ++k) {
        const HWND c = all[previous ? (at + n - k) % n : (at + k) % n];
        if (Usable(c) && (StyleOf(c) & WS_TABSTOP))
            return c;
    }
    return from;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> all = Controls(dialog);
    const HWND from = DirectChild(dialog, control);
    auto it = std::find(all.begin(), all.end(), from);
    if (it == all.end())
        return nullptr;
    std::size_t first = static_cast<std::size_t>(it - all.begin());
    // The group starts at the nearest control at or before this one with WS_GROUP, or at the first
    // control, and ends before the next WS_GROUP. Example: R1 (WS_GROUP), R2, R3, OK (WS_GROUP):
    // going forward from R3 wraps to R1.
    while (first > 0 && !(StyleOf(all[first]) & WS_GROUP))
        --first;
    std::size_t last = first + 1;
    while (last < all.size() && !(StyleOf(all[last]) & WS_GROUP))
        ++last;
    std::vector<HWND> group(all.begin() + static_cast<std::ptrdiff_t>(first),
                            all.begin() + static_cast<std::ptrdiff_t>(last));
    const std::size_t at =
        static_cast<std::size_t>(std::find(group.begin(), group.end(), from) - group.begin());
    const std::size_t n = group.size();
    for (std::size_t k = 1; k <= n; ++k) {
        const HWND c = group[previous ? (at + n - k) % n : (at + k) % n];
        if (Usable(c))
            return c;
    }
    return from;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    // Messages for windows outside the dialog get FALSE and stay with the caller.
    if (!msg || !IsWindow(dialog) || !msg->hwnd ||
        (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    if (msg->message == WM_KEYDOWN) {
        // The control is asked with the message itself, so it can claim single keys;
        // DLGC_WANTALLKEYS keeps every key from the dialog manager.
        const LRESULT code =
            SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & DLGC_WANTALLKEYS)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB)
                    break;
                if (GetKeyState(VK_CONTROL) < 0)
                    break; // Ctrl+Tab stays with the window
                // Shift reverses the order, and the new control is focused with its text selected.
                FocusControl(dialog, GetNextDlgTabItem(dialog, GetFocus(), shift ? 1 : 0));
                return 1;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (code & DLGC_WANTARROWS)
                    break;
                HWND next = GetNextDlgGroupItem(dialog, GetFocus(),
                                                msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                if (next) {
                    FocusControl(dialog, next);
                    // An auto radio button reached by an arrow is clicked, so the check follows
                    // the focus. The key is used up even when there is no next control.
                    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                        (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                        SendMessageW(next, BM_CLICK, 0, 0);
                }
                return 1;
            }
            case VK_RETURN: {
                // Enter goes to the default button, or to the focused push button itself. A
                // disabled target beeps and nothing is sent. The command is sent even when no
                // control has the id.
                int id = DefaultId(dialog);
                if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
                    id = GetDlgCtrlID(msg->hwnd);
                HWND button = GetDlgItem(dialog, id);
                if (button && !IsWindowEnabled(button)) {
                    MessageBeep(0);
                    return 1;
                }
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
                return 1;
            }
            case VK_ESCAPE:
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return 1;
            default:
                break;
            }
        }
    }
    // The characters 9, 13 and 27 that Tab, Enter and Escape produce are dropped unless the
    // control wants characters or all keys. The tab character also needs DLGC_WANTTAB.
    if (msg->message == WM_CHAR && (msg->wParam == 9 || msg->wParam == 13 || msg->wParam == 27)) {
        const LRESULT code =
            SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTCHARS)) ||
            (msg->wParam == 9 && !(code & DLGC_WANTTAB)))
            return 1;
    }
    // Every other message is translated and dispatched here and TRUE comes back, so the caller
    // must not dispatch it again.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return 1;
}

BOOL SetDlgItemTextW(HWND dialog, int id, const WCHAR* text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextW(c, text) : 0;
}

UINT GetDlgItemTextW(HWND dialog, int id, WCHAR* buffer, int maxCount) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        if (buffer && maxCount > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(c, buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // Signed output reads the bits as an int, so 0xFFFFFFFF becomes "-1".
    const std::string s =
        isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    std::u16string t(s.begin(), s.end());
    return SetDlgItemTextW(dialog, id, t.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned) {
    WCHAR buffer[32];
    GetDlgItemTextW(dialog, id, buffer, 32);
    std::size_t i = 0;
    while (buffer[i] == u' ')
        ++i;
    bool negative = false;
    if (isSigned && buffer[i] == u'-') {
        negative = true;
        ++i;
    }
    long long v = 0;
    const std::size_t start = i;
    // Digits stop adding once v reaches 2^32, so v cannot overflow. Any digits left then fail the
    // end-of-text check.
    while (buffer[i] >= u'0' && buffer[i] <= u'9' && v < 0x100000000LL)
        v = v * 10 + (buffer[i++] - u'0');
    while (buffer[i] == u' ')
        ++i;
    // Valid text is optional spaces, a '-' only when signed, at least one digit, optional spaces,
    // then the end. Signed allows up to 2147483647, or 2147483648 after a minus. Example: " 42 "
    // gives 42 with *ok TRUE; "12a" or an empty field gives 0 with *ok FALSE.
    const bool good =
        i > start && buffer[i] == 0 && v <= (isSigned ? 0x7FFFFFFFLL + negative : 0xFFFFFFFFLL);
    if (ok)
        *ok = good ? 1 : 0;
    if (!good)
        return 0;
    return static_cast<UINT>(negative ? -v : v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    return c ? (SendMessageW(c, BM_SETCHECK, check, 0), 1) : 0;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Each id from first to last inclusive is set, checked only when it equals check. Ids with no
    // control are skipped, and the answer is TRUE in every case.
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dialog, id))
            SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return 1;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageW(c, message, wParam, lParam) : 0;
}

// ---- CDialog ----

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

void CDialog::SetTemplate(const TDialogTemplate& dialog) {
    m_template = dialog;
    m_hasOwnTemplate = true;
}

const TDialogTemplate* CDialog::Template() const {
    // A template set in code wins over the registered number.
    return m_hasOwnTemplate ? &m_template : FindDialogResource(m_nIDTemplate);
}

INT_PTR CDialog::DoModal() {
    const TDialogTemplate* t = Template();
    // Answers -1 while the object already has a window, or when there is no template.
    if (!t || m_hWnd)
        return -1;
    TDialogTemplate hidden = *t;
    hidden.m_style &= ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD);
    hidden.m_style |= WS_POPUP;
    // The owner is the parent window, else the application's main window, else none.
    HWND owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd()
                              : (AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr);
    // Set before creation, so an EndDialog called during creation already takes the modal path.
    m_modal = true;
    AfxHookWindowCreate(this);
    HWND hwnd = CreateDialogIndirectParamW(nullptr, &hidden, owner, nullptr, 0);
    AfxUnhookWindowCreate();
    if (!hwnd) {
        m_modal = false;
        return -1;
    }
    const INT_PTR result = RunModalLoop(hwnd, [hwnd](MSG* msg) -> BOOL {
        // With an application, its PreTranslateMessage filters. Otherwise the target window and
        // its WS_CHILD ancestors are asked in turn, and the first attached object that handles the
        // message stops it.
        if (CWinApp* app = AfxGetApp())
            return app->PreTranslateMessage(msg);
        for (HWND h = msg->hwnd; h;
             h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? plat::GetParent(h) : nullptr)
            if (CWnd* wnd = CWnd::FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg))
                return 1;
        (void)hwnd;
        return 0;
    });
    if (IsWindow(hwnd))
        plat::DestroyWindow(hwnd);
    // Cleared only after the window is gone, so EndDialog keeps the modal path to the end of the
    // run.
    m_modal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    // A zero id or null parent keeps the constructor's values. The template's own WS_CHILD decides
    // whether the result is a child dialog.
    if (templateId)
        m_nIDTemplate = templateId;
    if (parent)
        m_pParentWnd = parent;
    const TDialogTemplate* t = Template();
    if (!t || m_hWnd)
        return 0;
    m_modal = false;
    AfxHookWindowCreate(this);
    HWND hwnd = CreateDialogIndirectParamW(
        nullptr, t, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr, nullptr, 0);
    AfxUnhookWindowCreate();
    return hwnd ? 1 : 0;
}

void CDialog::EndDialog(INT_PTR result) {
    if (!m_hWnd)
        return;
    // A modal dialog ends its loop with the result. A modeless one is destroyed, and the result is
    // dropped.
    if (m_modal)
        plat::EndDialog(m_hWnd, result);
    else
        plat::DestroyWindow(m_hWnd);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only keyboard messages from WM_KEYDOWN to WM_SYSCHAR for this dialog or its descendants go
    // to the dialog manager. Mouse and other messages are left for normal dispatch.
    if (!m_hWnd || !msg || msg->message < WM_KEYDOWN || msg->message > WM_SYSCHAR)
        return 0;
    if (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd))
        return 0;
    return IsDialogMessageW(m_hWnd, msg);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // A command-map handler for IDOK or IDCANCEL comes first. Only without one do OnOK or
        // OnCancel run, and Enter, Escape and closing all reach them as BN_CLICKED.
        if (!OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr)) {
            if (LOWORD(wParam) == IDOK)
                OnOK();
            else
                OnCancel();
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

} // namespace plat
