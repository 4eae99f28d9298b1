// Painting: invalid areas, WM_PAINT made at retrieval, paint and window
// device contexts, presenting surfaces, the screen's composed picture, and
// the default window procedure.
#include "winstate.h"
#include "platform/backend.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "../../src/queues.h"

#include <algorithm>
#include <cstring>

namespace plat {

using namespace win;

namespace {

using win::InRange;

// Searches depth-first, a parent before its children. A hidden window hides its whole subtree. A
// match must belong to the given thread and have a non-empty update region, and with a filter must
// be exactly that window, though the filter's descendants are still searched for it. The caller
// holds the lock, which is why m_windows is read directly.
std::shared_ptr<CWindow> FindPaintable(const std::shared_ptr<CWindow>& w, DWORD thread,
                                       HWND filter) {
    if (!(w->m_style & WS_VISIBLE))
        return nullptr;
    if (w->m_thread == thread && !w->m_update.m_rects.empty() && (!filter || filter == w->m_hwnd))
        return w;
    for (HWND c : w->m_children) {
        auto it = State().m_windows.find(c);
        if (it == State().m_windows.end())
            continue;
        if (auto found = FindPaintable(it->second, thread, filter))
            return found;
    }
    return nullptr;
}

// Top-level windows are visited in m_topLevels order.
std::shared_ptr<CWindow> NextToPaint(DWORD thread, HWND filter) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    for (HWND t : s.m_topLevels) {
        auto it = s.m_windows.find(t);
        if (it == s.m_windows.end())
            continue;
        if (auto found = FindPaintable(it->second, thread, filter))
            return found;
    }
    return nullptr;
}

} // namespace

// WM_PAINT is never queued; it is built whenever a retrieval's range covers it and a window has an
// invalid area. The region is left alone, so the message keeps coming until BeginPaint or
// ValidateRect empties it.
bool PaintMessage(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    if (!InRange(WM_PAINT, lo, hi))
        return false;
    auto w = NextToPaint(GetCurrentThreadId(), hwnd);
    if (!w)
        return false;
    *msg = MSG{w->m_hwnd, WM_PAINT, 0, 0, GetTickCount()};
    return true;
}

BOOL HasPendingPaint() {
    return NextToPaint(GetCurrentThreadId(), nullptr) ? 1 : 0;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        // All windows, as Win32 does for a null window.
        std::vector<HWND> tops;
        {
            std::lock_guard lock(State().m_mutex);
            tops = State().m_topLevels;
        }
        // Each top-level window is invalidated in full; the list is copied first so the calls run
        // without the lock.
        for (HWND t : tops)
            InvalidateRect(t, nullptr, erase);
        return 1;
    }
    auto w = Find(hwnd);
    if (!w)
        return 0;
    Invalidate(w, rect, erase != 0);
    return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard lock(State().m_mutex);
    if (rect)
        w->m_update.Subtract(*rect);
    else
        w->m_update.m_rects.clear();
    // The erase request is dropped only when nothing is left, so a partly validated window still
    // erases its remaining area.
    if (w->m_update.m_rects.empty())
        w->m_erase = false;
    return 1;
}

// Reports the bounding box of the update region without validating it. When asked to erase and
// erasing is pending, WM_ERASEBKGND goes out, and the erase flag is cleared only if the handler
// returns nonzero. The result is 1 exactly when the box is non-empty.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    RECT box;
    bool needErase;
    {
        std::lock_guard lock(State().m_mutex);
        box = w->m_update.Box();
        needErase = w->m_erase;
    }
    if (rect)
        *rect = box;
    if (erase && needErase && !IsRectEmpty(&box)) {
        HDC dc = GetDC(hwnd);
        if (SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) {
            std::lock_guard lock(State().m_mutex);
            w->m_erase = false;
        }
        ReleaseDC(hwnd, dc);
    }
    return IsRectEmpty(&box) ? 0 : 1;
}

// The whole subtree is listed before any painting, so paint handlers that create or destroy
// children do not disturb the walk, and windows already gone are skipped. WM_PAINT is sent
// directly. Example: a parent and a child that are both invalid are painted parent first.
BOOL UpdateWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    // This window and then its children, each once, as far as they need it.
    std::vector<HWND> order;
    std::function<void(HWND)> walk = [&](HWND h) {
        auto cw = Find(h);
        if (!cw)
            return;
        order.push_back(h);
        std::vector<HWND> children;
        {
            std::lock_guard lock(State().m_mutex);
            children = cw->m_children;
        }
        for (HWND c : children)
            walk(c);
    };
    walk(hwnd);
    for (HWND h : order) {
        auto cw = Find(h);
        bool need = false;
        {
            std::lock_guard lock(State().m_mutex);
            need = cw && !cw->m_update.m_rects.empty() && Shown(*cw);
        }
        if (need)
            SendMessageW(h, WM_PAINT, 0, 0);
    }
    return 1;
}

// RDW_ALLCHILDREN invalidates each child in full with the same flags minus RDW_UPDATENOW, and each
// child passes them on to its own children. RDW_VALIDATE validates hwnd alone.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void*, UINT flags) {
    if (!hwnd)
        hwnd = GetDesktopWindow();
    auto w = Find(hwnd);
    if (!w)
        return 0;
    if (flags & RDW_INVALIDATE) {
        Invalidate(w, rect, (flags & RDW_ERASE) != 0);
        if (flags & RDW_ALLCHILDREN) {
            std::vector<HWND> children;
            {
                std::lock_guard lock(State().m_mutex);
                children = w->m_children;
            }
            for (HWND c : children)
                RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
        }
    }
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rect);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return 1;
}

namespace {

// The DC draws into the surface of the top-level root, clipped to the window's visible region.
// Example: a root origin of (100,50) and a client origin of (110,80) put the client at (10,30) in
// the surface, and a limit region given in client coordinates is moved by that offset before the
// intersection. With no surface the result is null.
HDC MakeDC(HWND hwnd, bool client, const gdi::CRegion* limit) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard lock(State().m_mutex);
    auto root = Root(w);
    if (!root || !root->m_surface)
        return nullptr;
    gdi::CRegion visible = VisibleRegion(w, client);
    const POINT base = WindowOrigin(*root);
    const POINT origin = client ? ClientOrigin(*w) : WindowOrigin(*w);
    const POINT inSurface{origin.x - base.x, origin.y - base.y};
    if (limit) {
        gdi::CRegion l = *limit;
        l.Offset(inSurface.x, inSurface.y);
        visible.Intersect(l);
    }
    return gdi::MakeWindowDC(hwnd, root->m_surface, inSurface, visible);
}

} // namespace

HDC GetDC(HWND hwnd) {
    // The screen picture is built fresh on every call, so drawing into that DC never reaches any
    // window.
    if (!hwnd || hwnd == State().m_desktop) {
        TImage screen;
        SIZE size = ScreenSize();
        auto bmp = gdi::MakeSurface(size.cx, size.cy);
        // The desktop behind the windows, then each visible window from the bottom up.
        std::fill(bmp->Pixels32(), bmp->Pixels32() + bmp->m_width * bmp->m_height, 0x3A6EA5u);
        std::vector<HWND> tops;
        {
            std::lock_guard lock(State().m_mutex);
            tops = State().m_topLevels;
        }
        // The copy runs from the end of m_topLevels to its start, so windows nearer the front of
        // the list end up on top. Pixels that fall off the screen are skipped one by one.
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            auto w = Find(*it);
            if (!w || !IsWindowVisible(*it) || IsIconic(*it) || !w->m_surface)
                continue;
            auto surf = w->m_surface;
            for (int y = 0; y < surf->m_height; ++y) {
                const int sy = w->m_rect.top + y;
                if (sy < 0 || sy >= bmp->m_height)
                    continue;
                for (int x = 0; x < surf->m_width; ++x) {
                    const int sx = w->m_rect.left + x;
                    if (sx >= 0 && sx < bmp->m_width)
                        bmp->Pixels32()[sy * bmp->m_width + sx] =
                            surf->Pixels32()[y * surf->m_width + x];
                }
            }
        }
        return gdi::MakeScreenDC(bmp);
    }
    return MakeDC(hwnd, true, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
    // Covers the whole window including its frame; a null window gives the screen DC.
    return hwnd ? MakeDC(hwnd, false, nullptr) : GetDC(nullptr);
}

// Memory DCs are refused with 0. A window DC marks its window dirty, so the next PresentDirty
// sends the new pixels.
int ReleaseDC(HWND hwnd, HDC dc) {
    auto d = gdi::LookupAs<gdi::CDCObj>(dc);
    if (!d || d->m_type == gdi::CDCObj::EType::Memory)
        return 0;
    if (d->m_type == gdi::CDCObj::EType::Window && d->m_target && d->m_target->m_window)
        MarkDirty(d->m_target->m_window);
    (void)hwnd;
    gdi::Unregister(dc);
    return 1;
}

// The update region and the erase flag are taken and cleared first, so invalidations made while
// painting wait for the next WM_PAINT. Only windows with a frame, scroll bars or a menu bar get
// WM_NCPAINT. fErase ends up 1 only when erasing was due and the WM_ERASEBKGND handler returned 0.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    auto w = Find(hwnd);
    if (!w || !paint)
        return nullptr;
    gdi::CRegion update;
    bool erase;
    {
        std::lock_guard lock(State().m_mutex);
        update = w->m_update;
        erase = w->m_erase;
        w->m_update.m_rects.clear();
        w->m_erase = false;
    }
    std::memset(paint, 0, sizeof *paint);
    if (FrameWidth(*w) || (w->m_style & (WS_VSCROLL | WS_HSCROLL)) || MenuBarHeight(*w))
        SendMessageW(hwnd, WM_NCPAINT, 1, 0);
    HDC dc = MakeDC(hwnd, true, &update);
    paint->hdc = dc;
    paint->rcPaint = update.Box();
    paint->fErase = 1;
    if (erase && dc)
        paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? 0 : 1;
    else
        paint->fErase = 0;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint)
        return 0;
    // Releasing the DC is what marks the window for presenting.
    ReleaseDC(hwnd, paint->hdc);
    return 1;
}

namespace detail {

// Copies the client area of hwnd out of its root's surface; the client rectangle's right and
// bottom serve as the width and height. Pixels that fall outside the surface stay 0.
bool SurfaceImage(HWND hwnd, TImage& image) {
    auto w = Find(hwnd);
    if (!w)
        return false;
    std::lock_guard lock(State().m_mutex);
    auto root = Root(w);
    if (!root || !root->m_surface)
        return false;
    const POINT base = WindowOrigin(*root);
    const POINT o = ClientOrigin(*w);
    const RECT c = ClientRect(*w);
    image.m_width = c.right;
    image.m_height = c.bottom;
    image.m_pixels.assign(static_cast<std::size_t>(c.right) * c.bottom, 0);
    auto surf = root->m_surface;
    for (int y = 0; y < c.bottom; ++y)
        for (int x = 0; x < c.right; ++x) {
            const int sx = o.x - base.x + x, sy = o.y - base.y + y;
            if (sx >= 0 && sy >= 0 && sx < surf->m_width && sy < surf->m_height)
                image.m_pixels[static_cast<std::size_t>(y) * c.right + x] =
                    surf->Pixels32()[sy * surf->m_width + sx];
        }
    return true;
}

void PresentDirty() {
    std::set<HWND> dirty;
    {
        std::lock_guard lock(State().m_mutex);
        // Swapping the set out means windows marked while presenting wait for the next call.
        // Hidden or surfaceless windows lose their mark, and each present sends the whole surface.
        dirty.swap(State().m_dirty);
    }
    for (HWND h : dirty) {
        auto w = Find(h);
        if (!w || !w->m_surface || !IsWindowVisible(h))
            continue;
        auto surf = w->m_surface;
        Backend().Present(h, surf->Pixels32(), surf->m_width, surf->m_height);
    }
}

} // namespace detail

namespace {

// Scroll and menu bars are painted first, then the border.
void DrawFrame(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return;
    detail::PaintNonClientBars(hwnd);
    const int f = FrameWidth(*w);
    if (!f)
        return;
    HDC dc = GetWindowDC(hwnd);
    RECT r{0, 0, w->m_rect.right - w->m_rect.left, w->m_rect.bottom - w->m_rect.top};
    // Two one-pixel rings: the outer one shadow on top and left and light on bottom and right, the
    // inner one dark on top and left and face on bottom and right. Example: for a 100×50 window
    // the outer top line runs from (0,0) to (100,1).
    if (f == 2) {
        // A sunken edge: shadow outside, dark shadow inside, on top and left.
        HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW),
               dark = GetSysColorBrush(COLOR_3DDKSHADOW);
        HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT), face = GetSysColorBrush(COLOR_3DLIGHT);
        RECT t;
        SetRect(&t, r.left, r.top, r.right, r.top + 1), FillRect(dc, &t, shadow);
        SetRect(&t, r.left, r.top, r.left + 1, r.bottom), FillRect(dc, &t, shadow);
        SetRect(&t, r.left, r.bottom - 1, r.right, r.bottom), FillRect(dc, &t, light);
        SetRect(&t, r.right - 1, r.top, r.right, r.bottom), FillRect(dc, &t, light);
        SetRect(&t, r.left + 1, r.top + 1, r.right - 1, r.top + 2), FillRect(dc, &t, dark);
        SetRect(&t, r.left + 1, r.top + 1, r.left + 2, r.bottom - 1), FillRect(dc, &t, dark);
        SetRect(&t, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1), FillRect(dc, &t, face);
        SetRect(&t, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1), FillRect(dc, &t, face);
    } else {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    ReleaseDC(hwnd, dc);
}

} // namespace

// An unknown window gets 0. Messages without a case here also return 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // An integer resource id is not stored as the title; returning 1 lets creation go on.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            std::lock_guard lock(State().m_mutex);
            w->m_text = cs->lpszName;
        }
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const WCHAR*>(lParam);
        {
            std::lock_guard lock(State().m_mutex);
            // Null text becomes empty; a top-level window's caption is also handed to the
            // back-end.
            w->m_text = text ? text : u"";
        }
        if (!(w->m_style & WS_CHILD) && !w->m_messageOnly)
            Backend().OnCaption(hwnd, w->m_text);
        return 1;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        std::lock_guard lock(State().m_mutex);
        // At most wParam - 1 units are copied before the terminator. Example: "Hello" with wParam
        // 4 gives "Hel" and returns 3.
        const std::size_t n = std::min<std::size_t>(w->m_text.size(), wParam - 1);
        std::copy_n(w->m_text.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(State().m_mutex);
        return static_cast<LRESULT>(w->m_text.size());
    }
    case WM_SETICON:
    case WM_GETICON: {
        // ICON_SMALL and ICON_BIG index m_icons. Both messages return the previous icon;
        // WM_GETICON only reads it.
        if (wParam > ICON_BIG)
            return 0;
        std::lock_guard lock(State().m_mutex);
        HICON& icon = w->m_icons[wParam];
        const HICON previous = icon;
        if (message == WM_SETICON)
            icon = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Painting empties the update region, which stops the WM_PAINT that is built at retrieval.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT:
        DrawFrame(hwnd);
        return 0;
    case WM_ERASEBKGND: {
        HBRUSH brush = w->m_class ? w->m_class->m_wc.hbrBackground : nullptr;
        // With no class brush, 0 is returned, so BeginPaint reports the background as still to be
        // erased.
        if (!brush)
            return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_ACTIVATE:
        // An activated window that is not minimized takes the focus itself.
        if (LOWORD(wParam) != WA_INACTIVE && !(w->m_style & WS_MINIMIZE))
            SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE:
        return 1;
    case WM_MOUSEACTIVATE:
        // A child asks its parent first, and any nonzero answer wins.
        if ((w->m_style & WS_CHILD) && w->m_parent) {
            const LRESULT r = SendMessageW(w->m_parent, message, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR:
        if ((w->m_style & WS_CHILD) && w->m_parent &&
            SendMessageW(w->m_parent, message, wParam, lParam))
            return 1;
        // The class cursor is set only in the client area, and only when the parent did not handle
        // the message.
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT && w->m_class &&
            w->m_class->m_wc.hCursor) {
            SetCursor(w->m_class->m_wc.hCursor);
            return 1;
        }
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel travels up the parent chain; the top-level window ends it with 0.
        if ((w->m_style & WS_CHILD) && w->m_parent)
            return SendMessageW(w->m_parent, message, wParam, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are ignored.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    case WM_SYSKEYDOWN:
        // Bit 29 is the Alt flag that input::Key sets. The close goes to the root, so Alt+F4 in
        // any child closes its top-level window, and F10 opens the root's menu bar only when it
        // has one.
        if (wParam == VK_F1 + 3 && (lParam & (1 << 29))) // Alt+F4
            PostMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F1 + 9) { // F10 opens the menu bar of the top-level window
            const HWND root = GetAncestor(hwnd, GA_ROOT);
            if (auto r = Find(root); r && MenuBarHeight(*r))
                detail::TrackMenuBar(root, POINT{0, 0}, true);
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        RECT c;
        {
            std::lock_guard lock(State().m_mutex);
            c = ClientRect(*w);
        }
        // A child learns its client origin in its parent's client coordinates, a top-level window
        // in screen coordinates.
        if (!(wp->flags & SWP_NOMOVE)) {
            POINT p{0, 0};
            ClientToScreen(hwnd, &p);
            if ((w->m_style & WS_CHILD) && w->m_parent)
                ScreenToClient(w->m_parent, &p);
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
        }
        if (!(wp->flags & SWP_NOSIZE)) {
            // WM_SIZE carries the client size together with the maximized, minimized or restored
            // kind taken from the style.
            const WPARAM kind = (w->m_style & WS_MAXIMIZE)   ? SIZE_MAXIMIZED
                                : (w->m_style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                             : SIZE_RESTORED;
            SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(c.right, c.bottom));
        }
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_NCHITTEST: {
        // Only the bars or the client area are reported; no caption or border codes are produced.
        const LRESULT bar =
            detail::NonClientBarHit(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return bar != HTNOWHERE ? bar : HTCLIENT;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (wParam == 7 /* HTVSCROLL */ || wParam == 6 /* HTHSCROLL */)
            detail::TrackScrollBar(hwnd, wParam == 7 ? 1 : 0, p);
        else if (wParam == 5 /* HTMENU */)
            detail::TrackMenuBar(hwnd, p, false);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace plat
