// The "Static" control: text (left, centred, right, with or without word
// wrap, vertically centred with SS_CENTERIMAGE), pictures (SS_BITMAP with
// STM_SETIMAGE, SS_ICON), filled and framed rectangles, etched lines and
// owner-drawn statics. Colours come from the parent's WM_CTLCOLORSTATIC;
// SS_NOTIFY reports clicks (STN_CLICKED, STN_DBLCLK).
#include "ctlcommon.h"

#include "platform/resource.h"

#include <string>

namespace plat {

namespace {

struct TStatic {
    HFONT m_font = nullptr;
    HANDLE m_image = nullptr;
};

void Paint(HWND hwnd, HDC dc, TStatic& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD kind = style & SS_TYPEMASK;
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    switch (kind) {
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT di{ODT_STATIC,
                          static_cast<UINT>(GetDlgCtrlID(hwnd)),
                          0,
                          ODA_DRAWENTIRE,
                          enabled ? 0u : static_cast<UINT>(ODS_DISABLED),
                          hwnd,
                          dc,
                          r,
                          0};
        ctl::DrawItem(GetParent(hwnd), di);
        return;
    }
    case SS_BLACKRECT:
        ctl::FillSys(dc, r, COLOR_WINDOWFRAME);
        return;
    case SS_GRAYRECT:
        ctl::FillSys(dc, r, COLOR_BTNSHADOW);
        return;
    case SS_WHITERECT:
        ctl::FillSys(dc, r, COLOR_WINDOW);
        return;
    default:
        break;
    }
    HBRUSH back = ctl::ParentColour(hwnd, dc, WM_CTLCOLORSTATIC);
    const COLORREF colour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    FillRect(dc, &r, back);
    switch (kind) {
    case SS_BLACKFRAME:
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        return;
    case SS_ETCHEDHORZ:
        ctl::FillSys(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
        ctl::FillSys(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, COLOR_BTNHIGHLIGHT);
        return;
    case SS_ETCHEDFRAME:
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    case SS_BITMAP:
    case SS_ICON: {
        if (!s.m_image)
            return;
        BITMAP bm{};
        if (kind == SS_BITMAP && GetObjectW(s.m_image, sizeof bm, &bm)) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, s.m_image);
            int x = 0, y = 0;
            if (style & SS_CENTERIMAGE) {
                x = (r.right - bm.bmWidth) / 2;
                y = (r.bottom - bm.bmHeight) / 2;
            }
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        return;
    }
    default:
        break;
    }
    UINT format = DT_NOCLIP;
    if (kind == SS_CENTER)
        format |= DT_CENTER;
    else if (kind == SS_RIGHT)
        format |= DT_RIGHT;
    if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE || (style & SS_CENTERIMAGE))
        format |= DT_SINGLELINE;
    else
        format |= DT_WORDBREAK;
    if (style & SS_CENTERIMAGE)
        format |= DT_VCENTER;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    ctl::DrawLabel(dc, s.m_font, ctl::WindowText(hwnd), r, format, colour);
}

LRESULT CALLBACK_Static(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* s = ctl::Lifetime<TStatic>(hwnd, m);
    if (!s || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        s->m_font = reinterpret_cast<HFONT>(wp);
        if (lp)
            InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->m_font);
    case WM_SETTEXT:
    case WM_ENABLE: {
        const LRESULT r = DefWindowProcW(hwnd, m, wp, lp);
        InvalidateRect(hwnd, nullptr, 0);
        return m == WM_SETTEXT ? r : 0;
    }
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        return (GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTCLIENT;
    case WM_LBUTTONDOWN:
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOTIFY)
            ctl::Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_NOTIFY)
            ctl::Notify(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE old = s->m_image;
        s->m_image = reinterpret_cast<HANDLE>(m == STM_SETICON ? wp : static_cast<WPARAM>(lp));
        InvalidateRect(hwnd, nullptr, 0);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(s->m_image);
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

void ctl::RegisterStatic() {
    RegisterControlClass(WC_STATICW, CALLBACK_Static, CS_DBLCLKS);
}

} // namespace plat
