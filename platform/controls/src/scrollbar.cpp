// Scroll bars: the bars of windows with WS_VSCROLL / WS_HSCROLL (drawn in the
// non-client area at the right and bottom edges) and the "ScrollBar" control.
//
// Geometry of a bar of length L along its axis: two arrow buttons of
// a = min(16, L / 2) pixels at the ends, the track between them. The thumb is
// page * track / (max - min + 1) long (at least 8 pixels; 16 without a page)
// and sits at a + (pos - min) * (track - thumb) / (limit - min), where
// limit = max - page + 1 is the largest position. Dragging inverts this.
//
// Tracking a press runs a small loop of its own, as the system's does: it
// takes the mouse messages of the window (which holds the capture), repeats
// arrow and page steps on a timer while the button stays down over the part
// pressed, and sends WM_VSCROLL / WM_HSCROLL (SB_THUMBTRACK while dragging,
// SB_THUMBPOSITION at the release, SB_ENDSCROLL last) to the window, or to the
// parent of a scroll-bar control with the control as lParam.
#include "ctlcommon.h"

#include "../../window/src/winstate.h"
#include "platform/thread.h"

#include <algorithm>

namespace plat {

using win::Find;
using win::State;

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFF7;

enum EPart { kNone, kArrowLow, kPageLow, kThumb, kPageHigh, kArrowHigh };

struct TGeometry {
    bool m_vertical = true;
    RECT m_rect{};   // the bar in the coordinates it is drawn in
    int m_arrow = 0; // arrow button length
    int m_thumbStart = 0, m_thumbLength = 0;
    int m_track = 0; // length between the arrows
};

int Limit(const win::TBarState& b) {
    return b.m_page ? std::max(b.m_min, b.m_max - static_cast<int>(b.m_page) + 1) : b.m_max;
}

bool Scrollable(const win::TBarState& b) {
    return b.m_page ? (b.m_max - b.m_min + 1) > static_cast<int>(b.m_page) : b.m_max > b.m_min;
}

TGeometry Geometry(const win::TBarState& b, RECT r, bool vertical) {
    TGeometry g;
    g.m_vertical = vertical;
    g.m_rect = r;
    const int length = vertical ? r.bottom - r.top : r.right - r.left;
    g.m_arrow = std::min(16, length / 2);
    g.m_track = std::max(0, length - 2 * g.m_arrow);
    const int range = b.m_max - b.m_min + 1;
    int thumb =
        b.m_page
            ? static_cast<int>(static_cast<long long>(g.m_track) * b.m_page / std::max(1, range))
            : 16;
    thumb = std::clamp(thumb, std::min(8, g.m_track), g.m_track);
    g.m_thumbLength = thumb;
    const int room = g.m_track - thumb;
    const int span = Limit(b) - b.m_min;
    const int pos = b.m_tracking ? b.m_trackPos : b.m_pos;
    g.m_thumbStart =
        g.m_arrow +
        (span > 0 ? static_cast<int>(static_cast<long long>(room) * (pos - b.m_min) / span) : 0);
    return g;
}

EPart HitPart(const TGeometry& g, POINT p) {
    if (!PtInRect(&g.m_rect, p))
        return kNone;
    const int along = g.m_vertical ? p.y - g.m_rect.top : p.x - g.m_rect.left;
    const int length =
        g.m_vertical ? g.m_rect.bottom - g.m_rect.top : g.m_rect.right - g.m_rect.left;
    if (along < g.m_arrow)
        return kArrowLow;
    if (along >= length - g.m_arrow)
        return kArrowHigh;
    if (along < g.m_thumbStart)
        return kPageLow;
    if (along < g.m_thumbStart + g.m_thumbLength)
        return kThumb;
    return kPageHigh;
}

void PaintBar(HDC dc, const win::TBarState& b, RECT r, bool vertical, bool enabled) {
    const TGeometry g = Geometry(b, r, vertical);
    ctl::FillSys(dc, r, COLOR_SCROLLBAR);
    const bool active = enabled && !b.m_disabled && Scrollable(b);
    RECT low = r, high = r;
    if (vertical) {
        low.bottom = r.top + g.m_arrow;
        high.top = r.bottom - g.m_arrow;
    } else {
        low.right = r.left + g.m_arrow;
        high.left = r.right - g.m_arrow;
    }
    for (const RECT& a : {low, high}) {
        ctl::FillSys(dc, a, COLOR_BTNFACE);
        ctl::DrawEdge3D(dc, a, true);
    }
    ctl::DrawArrow(dc, low, vertical ? 0 : 2, active);
    ctl::DrawArrow(dc, high, vertical ? 1 : 3, active);
    if (!active || g.m_track <= 0)
        return;
    RECT thumb = r;
    if (vertical) {
        thumb.top = r.top + g.m_thumbStart;
        thumb.bottom = thumb.top + g.m_thumbLength;
    } else {
        thumb.left = r.left + g.m_thumbStart;
        thumb.right = thumb.left + g.m_thumbLength;
    }
    ctl::FillSys(dc, thumb, COLOR_BTNFACE);
    ctl::DrawEdge3D(dc, thumb, true);
}

// A window bar (SB_HORZ, SB_VERT) or a control's own (SB_CTL).
bool IsControl(HWND hwnd) {
    WCHAR name[16];
    return GetClassNameW(hwnd, name, 16) && win::ClassKey(name) == u"scrollbar";
}

int BarIndex(HWND hwnd, int bar) {
    if (bar == SB_CTL)
        return IsControl(hwnd) ? 2 : -1;
    return bar == SB_HORZ || bar == SB_VERT ? bar : -1;
}

bool ControlVertical(HWND hwnd) {
    return (GetWindowLongPtrW(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// Redraws a bar where it is shown.
void RedrawBar(HWND hwnd, int index) {
    if (!IsWindowVisible(hwnd))
        return;
    if (index == 2) {
        InvalidateRect(hwnd, nullptr, 0);
        return;
    }
    detail::PaintNonClientBars(hwnd);
}

// Shows or hides a window's bar by its style bit; the client area changes size.
void SetBarShown(HWND hwnd, int index, bool show) {
    auto w = Find(hwnd);
    if (!w)
        return;
    const DWORD bit = index == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    {
        std::lock_guard lock(State().m_mutex);
        if (((w->m_style & bit) != 0) == show)
            return;
        if (show)
            w->m_style |= bit;
        else
            w->m_style &= ~bit;
        win::Invalidate(w, nullptr, true);
    }
    RECT c;
    GetClientRect(hwnd, &c);
    SendMessageW(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(c.right, c.bottom));
    detail::PaintNonClientBars(hwnd);
}

void Send(HWND hwnd, int index, WORD code, int pos) {
    const UINT msg =
        (index == 2 ? ControlVertical(hwnd) : index == SB_VERT) ? WM_VSCROLL : WM_HSCROLL;
    const WPARAM wp = MAKEWPARAM(code, static_cast<WORD>(pos));
    if (index == 2) {
        if (HWND parent = GetParent(hwnd))
            SendMessageW(parent, msg, wp, reinterpret_cast<LPARAM>(hwnd));
    } else {
        SendMessageW(hwnd, msg, wp, 0);
    }
}

// The bar's rectangle in screen coordinates.
RECT ScreenBarRect(HWND hwnd, int index) {
    RECT r{};
    if (index == 2) {
        GetClientRect(hwnd, &r);
        POINT o{0, 0};
        ClientToScreen(hwnd, &o);
        OffsetRect(&r, o.x, o.y);
        return r;
    }
    auto w = Find(hwnd);
    if (!w)
        return r;
    std::lock_guard lock(State().m_mutex);
    r = win::NonClientBarRect(*w, index);
    const POINT o = win::WindowOrigin(*w);
    OffsetRect(&r, o.x, o.y);
    return r;
}

bool Vertical(HWND hwnd, int index) {
    return index == 2 ? ControlVertical(hwnd) : index == SB_VERT;
}

} // namespace

namespace detail {

void PaintNonClientBars(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return;
    if (w->m_style & (WS_VSCROLL | WS_HSCROLL)) {
        HDC dc = GetWindowDC(hwnd);
        const bool enabled = IsWindowEnabled(hwnd) != 0;
        for (int bar : {SB_HORZ, SB_VERT}) {
            RECT r;
            win::TBarState b;
            {
                std::lock_guard lock(State().m_mutex);
                r = win::NonClientBarRect(*w, bar);
                b = w->m_bars[bar];
            }
            if (!IsRectEmpty(&r))
                PaintBar(dc, b, r, bar == SB_VERT, enabled);
        }
        if ((w->m_style & WS_VSCROLL) && (w->m_style & WS_HSCROLL)) {
            RECT v, h;
            {
                std::lock_guard lock(State().m_mutex);
                v = win::NonClientBarRect(*w, SB_VERT);
                h = win::NonClientBarRect(*w, SB_HORZ);
            }
            ctl::FillSys(dc, RECT{v.left, h.top, v.right, h.bottom}, COLOR_BTNFACE);
        }
        ReleaseDC(hwnd, dc);
    }
    PaintMenuBar(hwnd);
}

LRESULT NonClientBarHit(HWND hwnd, POINT screen) {
    for (int bar : {SB_VERT, SB_HORZ}) {
        const RECT r = ScreenBarRect(hwnd, bar);
        if (PtInRect(&r, screen))
            return bar == SB_VERT ? HTVSCROLL : HTHSCROLL;
    }
    if (MenuBarContains(hwnd, screen))
        return HTMENU;
    return HTNOWHERE;
}

void TrackScrollBar(HWND hwnd, int bar, POINT screen) {
    ctl::TrackBar(hwnd, bar, screen);
}

} // namespace detail

void ctl::TrackBar(HWND hwnd, int bar, POINT screen) {
    const int index = BarIndex(hwnd, bar);
    auto w = Find(hwnd);
    if (index < 0 || !w || !IsWindowEnabled(hwnd))
        return;
    const bool vertical = Vertical(hwnd, index);
    auto geometry = [&] {
        win::TBarState b;
        {
            std::lock_guard lock(State().m_mutex);
            b = w->m_bars[index];
        }
        return std::make_pair(b, Geometry(b, ScreenBarRect(hwnd, index), vertical));
    };
    auto [state, g] = geometry();
    if (state.m_disabled || !Scrollable(state))
        return;
    const EPart part = HitPart(g, screen);
    if (part == kNone)
        return;
    const int grab =
        (vertical ? screen.y - g.m_rect.top : screen.x - g.m_rect.left) - g.m_thumbStart;
    auto step = [&](EPart p) {
        switch (p) {
        case kArrowLow:
            Send(hwnd, index, SB_LINEUP, 0);
            break;
        case kArrowHigh:
            Send(hwnd, index, SB_LINEDOWN, 0);
            break;
        case kPageLow:
            Send(hwnd, index, SB_PAGEUP, 0);
            break;
        case kPageHigh:
            Send(hwnd, index, SB_PAGEDOWN, 0);
            break;
        default:
            break;
        }
    };
    SetCapture(hwnd);
    if (part == kThumb) {
        std::lock_guard lock(State().m_mutex);
        w->m_bars[index].m_tracking = true;
        w->m_bars[index].m_trackPos = w->m_bars[index].m_pos;
    } else {
        step(part);
        SetTimer(hwnd, kRepeatTimer, 350, nullptr);
    }
    POINT last = screen;
    bool done = false;
    const CNestedLoop nested;
    while (!done && IsWindow(hwnd) && GetCapture() == hwnd) {
        MSG msg;
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        const bool mine = msg.hwnd == hwnd;
        const bool client = msg.message >= WM_MOUSEMOVE && msg.message <= 0x020D;
        const bool nonClient = msg.message >= WM_NCMOUSEMOVE && msg.message <= 0x00A9;
        if (mine && (client || nonClient)) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            if (client)
                ClientToScreen(hwnd, &p);
            last = p;
            if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
                if (part == kThumb) {
                    auto [b, now] = geometry();
                    const int along =
                        (vertical ? p.y - now.m_rect.top : p.x - now.m_rect.left) - grab;
                    const int room = now.m_track - now.m_thumbLength;
                    const int span = Limit(b) - b.m_min;
                    int pos = b.m_min;
                    if (room > 0)
                        pos = b.m_min +
                              static_cast<int>(
                                  (static_cast<long long>(along - now.m_arrow) * span + room / 2) /
                                  room);
                    pos = std::clamp(pos, b.m_min, Limit(b));
                    if (pos != b.m_trackPos) {
                        {
                            std::lock_guard lock(State().m_mutex);
                            w->m_bars[index].m_trackPos = pos;
                        }
                        Send(hwnd, index, SB_THUMBTRACK, pos);
                        RedrawBar(hwnd, index);
                    }
                }
            } else if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) {
                done = true;
            }
            continue;
        }
        if (msg.message == WM_TIMER && mine && msg.wParam == kRepeatTimer) {
            SetTimer(hwnd, kRepeatTimer, 50, nullptr);
            auto [b, now] = geometry();
            (void)b;
            if (HitPart(now, last) == part)
                step(part);
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            done = true;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(hwnd, kRepeatTimer);
    if (!IsWindow(hwnd))
        return;
    if (part == kThumb) {
        int pos;
        {
            std::lock_guard lock(State().m_mutex);
            pos = w->m_bars[index].m_trackPos;
        }
        Send(hwnd, index, SB_THUMBPOSITION, pos);
        std::lock_guard lock(State().m_mutex);
        w->m_bars[index].m_tracking = false;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    Send(hwnd, index, SB_ENDSCROLL, 0);
    RedrawBar(hwnd, index);
}

void ctl::PaintBarControl(HWND hwnd, HDC dc) {
    auto w = Find(hwnd);
    if (!w)
        return;
    win::TBarState b;
    {
        std::lock_guard lock(State().m_mutex);
        b = w->m_bars[2];
    }
    RECT r;
    GetClientRect(hwnd, &r);
    PaintBar(dc, b, r, ControlVertical(hwnd), IsWindowEnabled(hwnd) != 0);
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    const int index = BarIndex(hwnd, bar);
    auto w = Find(hwnd);
    if (index < 0 || !w || !info)
        return 0;
    bool scrollable, keepDisabled;
    int pos;
    {
        std::lock_guard lock(State().m_mutex);
        win::TBarState& b = w->m_bars[index];
        if (info->fMask & SIF_RANGE) {
            b.m_min = info->nMin;
            b.m_max = std::max(info->nMin, info->nMax);
        }
        if (info->fMask & SIF_PAGE)
            b.m_page = std::min<UINT>(info->nPage, static_cast<UINT>(b.m_max - b.m_min + 1));
        if (info->fMask & SIF_POS)
            b.m_pos = info->nPos;
        b.m_pos = std::clamp(b.m_pos, b.m_min, Limit(b));
        scrollable = Scrollable(b);
        keepDisabled = (info->fMask & SIF_DISABLENOSCROLL) != 0;
        if (info->fMask & (SIF_RANGE | SIF_PAGE))
            b.m_disabled = !scrollable && keepDisabled;
        pos = b.m_pos;
    }
    if (index != 2 && (info->fMask & (SIF_RANGE | SIF_PAGE)))
        SetBarShown(hwnd, index, scrollable || keepDisabled);
    if (redraw)
        RedrawBar(hwnd, index);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    const int index = BarIndex(hwnd, bar);
    auto w = Find(hwnd);
    if (index < 0 || !w || !info)
        return 0;
    std::lock_guard lock(State().m_mutex);
    const win::TBarState& b = w->m_bars[index];
    if (info->fMask & SIF_RANGE) {
        info->nMin = b.m_min;
        info->nMax = b.m_max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = b.m_page;
    if (info->fMask & SIF_POS)
        info->nPos = b.m_pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = b.m_tracking ? b.m_trackPos : b.m_pos;
    return 1;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    const int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    return BarIndex(hwnd, bar) >= 0 && Find(hwnd) ? (SetScrollInfo(hwnd, bar, &si, redraw), 1) : 0;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hwnd, bar, &si))
        return 0;
    if (min)
        *min = si.nMin;
    if (max)
        *max = si.nMax;
    return 1;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!Find(hwnd))
        return 0;
    if (bar == SB_CTL)
        return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), 1;
    if (bar == SB_HORZ || bar == SB_BOTH)
        SetBarShown(hwnd, SB_HORZ, show != 0);
    if (bar == SB_VERT || bar == SB_BOTH)
        SetBarShown(hwnd, SB_VERT, show != 0);
    return 1;
}

BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    for (int b : {SB_HORZ, SB_VERT, SB_CTL}) {
        if (!(bar == b || (bar == SB_BOTH && b != SB_CTL)))
            continue;
        const int index = BarIndex(hwnd, b);
        if (index < 0)
            continue;
        {
            std::lock_guard lock(State().m_mutex);
            w->m_bars[index].m_disabled = arrows == ESB_DISABLE_BOTH;
        }
        RedrawBar(hwnd, index);
    }
    return 1;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN,
                   RECT* updateRect, UINT flags) {
    if (!Find(hwnd))
        return 0;
    RECT client;
    GetClientRect(hwnd, &client);
    RECT area = client;
    if (scroll)
        IntersectRect(&area, &area, scroll);
    if (clip)
        IntersectRect(&area, &area, clip);
    HDC dc = GetDC(hwnd);
    // Copy through a memory bitmap: source and destination overlap.
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w > 0 && h > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, w, h, dc, area.left, area.top, SRCCOPY);
        HRGN keep = CreateRectRgnIndirect(&area);
        SelectClipRgn(dc, keep);
        BitBlt(dc, area.left + dx, area.top + dy, w, h, mem, 0, 0, SRCCOPY);
        SelectClipRgn(dc, nullptr);
        DeleteObject(keep);
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    ReleaseDC(hwnd, dc);
    // The uncovered strips.
    RECT uncovered = area;
    if (dy > 0)
        uncovered.bottom = std::min(area.bottom, area.top + dy);
    else if (dy < 0)
        uncovered.top = std::max(area.top, area.bottom + dy);
    if (dx > 0)
        uncovered.right = std::min(area.right, area.left + dx);
    else if (dx < 0)
        uncovered.left = std::max(area.left, area.right + dx);
    if (!dx && !dy)
        SetRectEmpty(&uncovered);
    if (updateRect)
        *updateRect = uncovered;
    if ((flags & SW_INVALIDATE) && !IsRectEmpty(&uncovered))
        InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) ? 1 : 0);
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            GetWindowRect(c, &r);
            POINT p{r.left, r.top};
            ScreenToClient(hwnd, &p);
            SetWindowPos(c, nullptr, p.x + dx, p.y + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return 1;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

// ---- the ScrollBar control ----

namespace {

LRESULT CALLBACK_ScrollBar(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_CREATE: {
        auto w = Find(hwnd);
        if (w) {
            std::lock_guard lock(State().m_mutex);
            w->m_bars[2] = win::TBarState{};
        }
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ctl::PaintBarControl(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(hwnd, &p);
        ctl::TrackBar(hwnd, SB_CTL, p);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        // A focused bar asks its parent to scroll, as a click on its parts would;
        // the key's release ends the request (SB_ENDSCROLL).
        WORD code;
        switch (wp) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return 0;
        }
        if (IsWindowEnabled(hwnd))
            Send(hwnd, BarIndex(hwnd, SB_CTL), code, 0);
        return 0;
    }
    case WM_KEYUP:
        if (IsWindowEnabled(hwnd) &&
            (wp == VK_UP || wp == VK_LEFT || wp == VK_DOWN || wp == VK_RIGHT || wp == VK_PRIOR ||
             wp == VK_NEXT || wp == VK_HOME || wp == VK_END))
            Send(hwnd, BarIndex(hwnd, SB_CTL), SB_ENDSCROLL, 0);
        return 0;
    case SBM_SETPOS:
        return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wp), static_cast<BOOL>(lp));
    case SBM_GETPOS:
        return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        SetScrollRange(hwnd, SB_CTL, static_cast<int>(wp), static_cast<int>(lp),
                       m == SBM_SETRANGEREDRAW);
        return GetScrollPos(hwnd, SB_CTL);
    case SBM_GETRANGE:
        return GetScrollRange(hwnd, SB_CTL, reinterpret_cast<int*>(wp), reinterpret_cast<int*>(lp));
    case SBM_SETSCROLLINFO:
        return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<const SCROLLINFO*>(lp),
                             static_cast<BOOL>(wp));
    case SBM_GETSCROLLINFO:
        return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
    case SBM_ENABLE_ARROWS:
        return EnableScrollBar(hwnd, SB_CTL, static_cast<UINT>(wp));
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

void ctl::RegisterScrollBar() {
    RegisterControlClass(WC_SCROLLBARW, CALLBACK_ScrollBar, CS_DBLCLKS);
}

} // namespace plat
