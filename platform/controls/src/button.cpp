// The "Button" control: push buttons (default ones drawn with a dark
// border), check boxes and radio buttons (automatic ones check themselves and,
// for radio buttons, uncheck the others of their group), three-state boxes,
// group boxes and owner-drawn buttons (WM_DRAWITEM to the parent).
//
// A click is a press and a release of the left button (or the space bar) on
// the button: the press captures the mouse and shows the button pushed while
// the pointer stays over it; BN_CLICKED goes to the parent only when the
// release happens over the button, so a press dragged off and released
// outside does nothing.
#include "ctlcommon.h"

#include <string>

namespace plat {

namespace {

using ctl::Redraw;

// Per-window state for one button. m_pushed is only the drawn look, while m_pressing marks a press
// in progress. Dragging the pointer off the button clears m_pushed but keeps m_pressing, so moving
// back over it shows the button pushed again. m_check holds a BST_ value and changes only through
// BM_SETCHECK.
struct TButton {
    WPARAM m_check = BST_UNCHECKED;
    bool m_pushed = false;   // shown pressed
    bool m_pressing = false; // a press by mouse or space bar is under way
    bool m_focus = false;
    HFONT m_font = nullptr;
    HANDLE m_image = nullptr;
};

// The button types are values inside BS_TYPEMASK, not separate bits, so callers compare the result
// with == rather than testing bits.
DWORD Kind(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsCheck(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE;
}

bool IsRadio(DWORD kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// Picks one of four looks by type: owner-drawn (handed to the parent), group box, check or radio
// mark, and otherwise a push button. WM_ERASEBKGND erases nothing, so each branch paints its own
// background.
void Paint(HWND hwnd, HDC dc, TButton& b) {
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD kind = style & BS_TYPEMASK;
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    if (kind == BS_OWNERDRAW) {
        // Only ODA_DRAWENTIRE is ever sent, with the whole client rectangle and item ID and data
        // 0. The state bits are built from the fields, so a pushed, focused, enabled button gets
        // ODS_SELECTED | ODS_FOCUS.
        DRAWITEMSTRUCT di{ODT_BUTTON,
                          static_cast<UINT>(GetDlgCtrlID(hwnd)),
                          0,
                          ODA_DRAWENTIRE,
                          static_cast<UINT>((b.m_pushed ? ODS_SELECTED : 0) |
                                            (b.m_focus ? ODS_FOCUS : 0) |
                                            (enabled ? 0 : ODS_DISABLED)),
                          hwnd,
                          dc,
                          r,
                          0};
        ctl::DrawItem(GetParent(hwnd), di);
        return;
    }
    // Push buttons pass WM_CTLCOLORBTN to ParentColour and every other type passes
    // WM_CTLCOLORSTATIC.
    HBRUSH back = ctl::ParentColour(
        hwnd, dc,
        kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
    const COLORREF textColour = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const std::u16string text = ctl::WindowText(hwnd);
    if (kind == BS_GROUPBOX) {
        // Only the frame and the label: the controls inside the group show through.
        SIZE ext{0, 0};
        HGDIOBJ old = SelectObject(dc, ctl::FontOr(b.m_font));
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
        SelectObject(dc, old);
        // The frame starts half a text line down, so the label's middle sits on the top edge. With
        // a text height of 16 the frame's top is r.top + 8.
        RECT frame{r.left, r.top + ext.cy / 2, r.right, r.bottom};
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
        // A second frame, shifted one pixel right and down in the highlight colour, gives the
        // etched double line.
        OffsetRect(&frame, 1, 1);
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        // The label box is filled with the background so the frame line is hidden behind the text.
        // With a text width of 40 the box spans left+8 to left+52 and the text starts at left+10,
        // leaving two pixels on each side.
        RECT label{r.left + 8, r.top, r.left + 12 + ext.cx, r.top + ext.cy};
        FillRect(dc, &label, back);
        label.left += 2;
        ctl::DrawLabel(dc, b.m_font, text, label, DT_SINGLELINE | DT_LEFT | DT_TOP, textColour);
        return;
    }
    if (IsCheck(kind) || IsRadio(kind)) {
        FillRect(dc, &r, back);
        // The mark is a 13-pixel square centred vertically: a client height of 20 gives y = 3.
        // BS_LEFTTEXT moves the mark to the right edge.
        const int box = 13;
        const int y = (r.top + r.bottom - box) / 2;
        const bool left = (style & BS_LEFTTEXT) == 0;
        RECT mark = left ? RECT{r.left, y, r.left + box, y + box}
                         : RECT{r.right - box, y, r.right, y + box};
        if (IsRadio(kind)) {
            // A round mark: a sunken ring filled with the field colour.
            HPEN ring = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ oldPen = SelectObject(dc, ring);
            HGDIOBJ oldBrush = SelectObject(
                dc, GetSysColorBrush(b.m_pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW));
            Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(ring);
        } else {
            ctl::FillSys(dc, mark, b.m_pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
            ctl::DrawEdge3D(dc, mark, false);
        }
        const COLORREF tick = enabled ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT);
        // The check value drawn grey only appears on three-state kinds, because BM_SETCHECK turns
        // BST_INDETERMINATE into BST_CHECKED for all others.
        if (b.m_check == BST_CHECKED || b.m_check == BST_INDETERMINATE) {
            const COLORREF c = b.m_check == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : tick;
            if (IsRadio(kind)) {
                HBRUSH brush = CreateSolidBrush(c);
                HPEN pen = CreatePen(PS_SOLID, 1, c);
                HGDIOBJ oldBrush = SelectObject(dc, brush);
                HGDIOBJ oldPen = SelectObject(dc, pen);
                // The dot is inset four pixels on every side, leaving a 5-pixel disc in the
                // 13-pixel ring.
                Ellipse(dc, mark.left + 4, mark.top + 4, mark.right - 4, mark.bottom - 4);
                SelectObject(dc, oldPen);
                SelectObject(dc, oldBrush);
                DeleteObject(pen);
                DeleteObject(brush);
            } else {
                // Draws the tick as seven 3-pixel columns starting at mark.left+3. Their tops sit
                // at mark.top + 5, 6, 7, 8, 7, 6, 5, so the fourth column is the lowest point.
                for (int i = 0; i < 7; ++i) {
                    const int x = mark.left + 3 + i;
                    const int ty = i < 3 ? mark.top + 5 + i : mark.top + 9 - (i - 2);
                    for (int k = 0; k < 3; ++k)
                        SetPixel(dc, x, ty + k, c);
                }
            }
        }
        // The label keeps a 4-pixel gap from the mark, on whichever side BS_LEFTTEXT puts the
        // text.
        RECT label = left ? RECT{mark.right + 4, r.top, r.right, r.bottom}
                          : RECT{r.left, r.top, mark.left - 4, r.bottom};
        ctl::DrawLabel(dc, b.m_font, text, label, DT_SINGLELINE | DT_VCENTER | DT_LEFT, textColour);
        if (b.m_focus) {
            RECT f = label;
            // The focus rectangle is widened by one pixel and made one pixel shorter than the
            // label box.
            InflateRect(&f, 1, -1);
            ctl::DrawFocus(dc, f);
        }
        return;
    }
    // Push buttons (and push-like check boxes).
    ctl::FillSys(dc, r, COLOR_BTNFACE);
    RECT face = r;
    const bool isDefault = kind == BS_DEFPUSHBUTTON;
    // A default push button gets an extra dark one-pixel border, and everything else is drawn one
    // pixel further in.
    if (isDefault) {
        FrameRect(dc, &face, GetSysColorBrush(COLOR_3DDKSHADOW));
        InflateRect(&face, -1, -1);
    }
    // A pressed button, or a push-like button that is checked, is drawn flat with a shadow frame
    // instead of the raised edge.
    if (b.m_pushed || b.m_check == BST_CHECKED) {
        FrameRect(dc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        ctl::DrawEdge3D(dc, face, true);
    }
    RECT label = face;
    // While pushed the content moves one pixel right and down, so it looks pressed in.
    if (b.m_pushed)
        OffsetRect(&label, 1, 1);
    // The bitmap is drawn only when an image was set and the style has BS_BITMAP. It is centred on
    // the label area at its own size.
    if (b.m_image && (style & BS_BITMAP)) {
        BITMAP bm{};
        GetObjectW(b.m_image, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, b.m_image);
        BitBlt(dc, (label.left + label.right - bm.bmWidth) / 2,
               (label.top + label.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0,
               SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        ctl::DrawLabel(dc, b.m_font, text, label, DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                       textColour);
    }
    if (b.m_focus) {
        RECT f = face;
        // The focus rectangle sits three pixels inside the face.
        InflateRect(&f, -3, -3);
        ctl::DrawFocus(dc, f);
    }
}

// An automatic radio button unchecks the other radio buttons of its group
// (the siblings from the previous WS_GROUP item up to the next one).
void UncheckGroup(HWND hwnd) {
    const HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    std::vector<HWND> siblings; // in creation order
    // Each child is inserted at the front, so the vector holds the reverse of the GW_HWNDNEXT
    // walk.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        siblings.insert(siblings.begin(), c);
    std::size_t at = 0;
    while (at < siblings.size() && siblings[at] != hwnd)
        ++at;
    if (at == siblings.size())
        return;
    std::size_t first = at;
    // Walks back to the nearest sibling at or before this one that has WS_GROUP, or to index 0.
    // For example, take siblings [A with WS_GROUP, B, C, D with WS_GROUP] and C clicked. The walk
    // finds A, then the loop below runs over A and B and stops at D.
    while (first > 0 && !(GetWindowLongPtrW(siblings[first], GWL_STYLE) & WS_GROUP))
        --first;
    for (std::size_t i = first; i < siblings.size(); ++i) {
        if (i > first && (GetWindowLongPtrW(siblings[i], GWL_STYLE) & WS_GROUP))
            break;
        // Only radio types are unchecked. Using BM_SETCHECK means each one redraws and also loses
        // WS_TABSTOP.
        if (siblings[i] != hwnd && IsRadio(Kind(siblings[i])))
            SendMessageW(siblings[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void Click(HWND hwnd) {
    const DWORD kind = Kind(hwnd);
    // Indeterminate counts as not checked here, so it becomes checked.
    if (kind == BS_AUTOCHECKBOX)
        SendMessageW(
            hwnd, BM_SETCHECK,
            SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    else if (kind == BS_AUTO3STATE)
        SendMessageW(hwnd, BM_SETCHECK, (SendMessageW(hwnd, BM_GETCHECK, 0, 0) + 1) % 3, 0);
    else if (kind == BS_AUTORADIOBUTTON) {
        // The radio button checks itself before unchecking its group, and BM_SETCHECK also gives
        // it WS_TABSTOP.
        SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
        UncheckGroup(hwnd);
    }
    // BN_CLICKED is sent for every type, and only after the check has changed, so the parent reads
    // the new state.
    ctl::Notify(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM lp) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The point is in client coordinates. PtInRect leaves out the right and bottom edges.
    return PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != 0;
}

LRESULT CALLBACK_Button(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* b = ctl::Lifetime<TButton>(hwnd, m);
    // With no state object, or on WM_NCCREATE, the message goes untouched to DefWindowProcW.
    if (!b || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    const DWORD kind = Kind(hwnd);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc, *b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the background as erased. Paint draws its own, and a group box leaves its inside
        // unpainted on purpose.
        return 1;
    case WM_SETFONT:
        b->m_font = reinterpret_cast<HFONT>(wp);
        // The font is redrawn only when lParam asks for it, as WM_SETFONT defines.
        if (lp)
            Redraw(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(b->m_font);
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default handler stores the new text or enabled state first, so the redraw shows it.
        const LRESULT r = DefWindowProcW(hwnd, m, wp, lp);
        Redraw(hwnd);
        return r;
    }
    case WM_GETDLGCODE:
        if (kind == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (kind == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (IsRadio(kind))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (kind == BS_GROUPBOX)
            return DLGC_STATIC;
        return DLGC_BUTTON;
    case WM_SETFOCUS:
        b->m_focus = true;
        Redraw(hwnd);
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_NOTIFY)
            ctl::Notify(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->m_focus = false;
        // Losing focus in the middle of a press cancels it, and no click follows.
        if (b->m_pressing) {
            b->m_pressing = b->m_pushed = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        Redraw(hwnd);
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_NOTIFY)
            ctl::Notify(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (kind == BS_GROUPBOX)
            return 0;
        // The capture keeps mouse moves and the release coming to this button after the pointer
        // leaves it. A double-click is treated as just another press.
        SetCapture(hwnd);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        b->m_pressing = true;
        b->m_pushed = true;
        Redraw(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (b->m_pressing && GetCapture() == hwnd) {
            const bool in = Inside(hwnd, lp);
            // The pushed look follows the pointer in and out, and the button redraws only when
            // that changes.
            if (in != b->m_pushed) {
                b->m_pushed = in;
                Redraw(hwnd);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        // The release counts only for a press made on this button and only over it.
        const bool wasPressing = b->m_pressing;
        // m_pressing is cleared before ReleaseCapture, so the WM_CAPTURECHANGED this causes finds
        // no press to cancel.
        b->m_pressing = false;
        b->m_pushed = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        Redraw(hwnd);
        // wasPressing filters out releases with no press of ours behind them, such as one after a
        // press on a group box.
        if (wasPressing && Inside(hwnd, lp))
            Click(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // lParam is the window taking the capture. If another window takes it, the press is
        // dropped without a click.
        if (reinterpret_cast<HWND>(lp) != hwnd && b->m_pressing) {
            b->m_pressing = false;
            if (b->m_pushed) {
                b->m_pushed = false;
                Redraw(hwnd);
            }
        }
        return 0;
    case WM_KEYDOWN:
        // Key repeats are ignored because m_pressing is already set. A space press takes no
        // capture.
        if (wp == VK_SPACE && !b->m_pressing && kind != BS_GROUPBOX) {
            b->m_pressing = b->m_pushed = true;
            Redraw(hwnd);
        }
        return 0;
    case WM_KEYUP:
        // A space release clicks whatever the pointer position.
        if (wp == VK_SPACE && b->m_pressing) {
            b->m_pressing = b->m_pushed = false;
            Redraw(hwnd);
            Click(hwnd);
        }
        return 0;
    case WM_CHAR:
        return 0;
    case BM_GETCHECK:
        return static_cast<LRESULT>(b->m_check);
    case BM_SETCHECK: {
        WPARAM v = wp;
        // For example, BM_SETCHECK with BST_INDETERMINATE on a BS_AUTOCHECKBOX stores BST_CHECKED.
        if (kind != BS_3STATE && kind != BS_AUTO3STATE && v == BST_INDETERMINATE)
            v = BST_CHECKED;
        // Plain push buttons and group boxes keep no check state, so the message does nothing for
        // them.
        if (IsCheck(kind) || IsRadio(kind) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_PUSHLIKE)) {
            if (v != b->m_check) {
                b->m_check = v;
                Redraw(hwnd);
            }
            // A checked radio button is reached by Tab.
            if (IsRadio(kind)) {
                // The tab stop is updated even when the check value did not change.
                LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
                SetWindowLongPtrW(hwnd, GWL_STYLE,
                                  v == BST_CHECKED ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
            }
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check bits are combined with BST_PUSHED and BST_FOCUS. A checked, focused button
        // returns BST_CHECKED | BST_FOCUS.
        return static_cast<LRESULT>(b->m_check | (b->m_pushed ? BST_PUSHED : 0) |
                                    (b->m_focus ? BST_FOCUS : 0));
    case BM_SETSTATE:
        // Changes only the drawn pushed state. m_pressing is untouched, so no click can follow.
        if ((wp != 0) != b->m_pushed) {
            b->m_pushed = wp != 0;
            Redraw(hwnd);
        }
        return 0;
    case BM_SETSTYLE: {
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        // The low 16 bits, which hold the BS_ styles, are replaced by wParam's, and the WS_ bits
        // are kept. Kind reads the new type on the next message.
        SetWindowLongPtrW(hwnd, GWL_STYLE,
                          (style & ~static_cast<LONG_PTR>(0xFFFF)) |
                              static_cast<LONG_PTR>(wp & 0xFFFF));
        if (lp)
            Redraw(hwnd);
        return 0;
    }
    case BM_CLICK:
        // Runs the click directly, with no press and release, but not on a disabled button or a
        // group box.
        if (IsWindowEnabled(hwnd) && kind != BS_GROUPBOX)
            Click(hwnd);
        return 0;
    case BM_SETIMAGE: {
        // The previous handle goes back to the caller.
        HANDLE old = b->m_image;
        b->m_image = reinterpret_cast<HANDLE>(lp);
        Redraw(hwnd);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(b->m_image);
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

void ctl::RegisterButton() {
    // CS_DBLCLKS makes a quick second click arrive as WM_LBUTTONDBLCLK, which the button handles
    // as a press.
    RegisterControlClass(WC_BUTTONW, CALLBACK_Button, CS_DBLCLKS);
}

} // namespace plat
