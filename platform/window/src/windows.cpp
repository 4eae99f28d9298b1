// Windows: classes, creation and destruction, the window tree, placement,
// show and hide, text, properties and window values, coordinate mapping.
#include "winstate.h"
#include "platform/backend.h"
#include "platform/thread.h"
#include "../../src/queues.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace win {

// Shared window state: the table of windows by handle, classes, the top-level z-order list, focus,
// capture and the active window. It is heap-allocated once, and most functions below lock its
// m_mutex before reading or changing these fields.
CState& State() {
    static CState* state = new CState; // lives until exit; threads may outlive statics
    return *state;
}

// Looks up a handle under the lock and returns a shared owner, so the CWindow stays alive for the
// caller even if DestroyWindow erases it from the table meanwhile. An unknown or already erased
// handle gives null.
std::shared_ptr<CWindow> Find(HWND hwnd) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    auto it = s.m_windows.find(hwnd);
    return it == s.m_windows.end() ? nullptr : it->second;
}

// Builds the case-insensitive key used for classes, window properties and registered messages. An
// integer atom (IS_INTRESOURCE) becomes '#' plus its decimal value, so atom 49153 gives u"#49153".
// A null name gives an empty key, which RegisterClassW rejects.
std::u16string ClassKey(const WCHAR* name) {
    std::u16string key;
    if (!name)
        return key;
    if (IS_INTRESOURCE(name))
        return u"#" + [&] {
            std::u16string n;
            for (char c : std::to_string(reinterpret_cast<std::uintptr_t>(name)))
                n += static_cast<char16_t>(c);
            return n;
        }();
    for (; *name; ++name)
        key += (*name >= u'A' && *name <= u'Z') ? static_cast<char16_t>(*name + 32) : *name;
    return key;
}

// Border thickness in pixels on each side. Only child windows get one, and a client edge wins over
// a plain border: 2 for WS_EX_CLIENTEDGE, else 1 for WS_BORDER or WS_EX_STATICEDGE, else 0. A
// top-level window's m_rect is therefore all client area apart from menu and scroll bars.
int FrameWidth(const CWindow& w) {
    if (!(w.m_style & WS_CHILD))
        return 0;
    if (w.m_exStyle & WS_EX_CLIENTEDGE)
        return 2;
    if ((w.m_style & WS_BORDER) || (w.m_exStyle & WS_EX_STATICEDGE))
        return 1;
    return 0;
}

int ScrollBarSize() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// Only a non-child window with a menu has a menu bar; its height is the SM_CYMENU metric.
int MenuBarHeight(const CWindow& w) {
    return (w.m_menu && !(w.m_style & WS_CHILD)) ? GetSystemMetrics(SM_CYMENU) : 0;
}

// Client rectangle in client coordinates, so left and top are always 0. Example with a 17-pixel
// scroll bar metric: a 100x80 child with WS_BORDER and WS_VSCROLL gives right = 100 - 2 - 17 = 81
// and bottom = 80 - 2 = 78. Each side is clamped at 0 when the frame and bars exceed the window.
RECT ClientRect(const CWindow& w) {
    const int f = FrameWidth(w);
    const int v = (w.m_style & WS_VSCROLL) ? ScrollBarSize() : 0;
    const int h = (w.m_style & WS_HSCROLL) ? ScrollBarSize() : 0;
    return RECT{0, 0, std::max(0, (w.m_rect.right - w.m_rect.left) - 2 * f - v),
                std::max(0, (w.m_rect.bottom - w.m_rect.top) - 2 * f - h - MenuBarHeight(w))};
}

// Rectangle of a scroll bar in window coordinates. Bar 1 is the vertical bar, just right of the
// client area; bar 0 is the horizontal bar, just below it. Both start after the frame and the menu
// bar. An empty rectangle comes back when the style lacks that bar or bar is another value.
RECT NonClientBarRect(const CWindow& w, int bar) {
    const int f = FrameWidth(w);
    const RECT c = ClientRect(w);
    const int top = f + MenuBarHeight(w);
    if (bar == 1 && (w.m_style & WS_VSCROLL))
        return RECT{f + c.right, top, f + c.right + ScrollBarSize(), top + c.bottom};
    if (bar == 0 && (w.m_style & WS_HSCROLL))
        return RECT{f, top + c.bottom, f + c.right, top + c.bottom + ScrollBarSize()};
    return RECT{0, 0, 0, 0};
}

// Screen position of the window's top-left corner. A child's m_rect is relative to its parent's
// client area, so the parent's client origin is added, recursing up through ClientOrigin until a
// top-level window whose m_rect is already in screen terms. It reads m_windows without locking, so
// it expects the caller to hold the state lock, as GetWindowRect and ClientToScreen do.
POINT WindowOrigin(const CWindow& w) {
    POINT p{w.m_rect.left, w.m_rect.top};
    if ((w.m_style & WS_CHILD) && w.m_parent) {
        auto parent = State().m_windows.find(w.m_parent);
        if (parent != State().m_windows.end()) {
            const POINT o = ClientOrigin(*parent->second);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

// Screen position of client (0,0): the window origin moved in by the frame on both axes and down
// by the menu bar as well.
POINT ClientOrigin(const CWindow& w) {
    POINT p = WindowOrigin(w);
    const int f = FrameWidth(w);
    return POINT{p.x + f, p.y + f + MenuBarHeight(w)};
}

// Follows parent links of child windows up to the first window that is not a child, or whose
// parent is missing from the table, and returns it. Owner links are not followed. A null input
// gives null.
std::shared_ptr<CWindow> Root(const std::shared_ptr<CWindow>& w) {
    auto cur = w;
    while (cur && (cur->m_style & WS_CHILD) && cur->m_parent) {
        auto it = State().m_windows.find(cur->m_parent);
        if (it == State().m_windows.end())
            break;
        cur = it->second;
    }
    return cur;
}

// True only when the window and every ancestor up to its top-level window have WS_VISIBLE. A child
// whose parent is missing from the table counts as hidden.
bool Shown(const CWindow& w) {
    const CWindow* cur = &w;
    for (;;) {
        if (!(cur->m_style & WS_VISIBLE))
            return false;
        if (!(cur->m_style & WS_CHILD) || !cur->m_parent)
            return true;
        auto it = State().m_windows.find(cur->m_parent);
        if (it == State().m_windows.end())
            return false;
        cur = it->second.get();
    }
}

// The part of the window, or only of its client area when client is true, that may be painted. It
// is given in the root's surface coordinates, that is, relative to the root window's origin. The
// result is empty when the root has no surface or the window is not shown.
gdi::CRegion VisibleRegion(const std::shared_ptr<CWindow>& w, bool client) {
    gdi::CRegion region;
    auto root = Root(w);
    if (!root || !root->m_surface || !Shown(*w))
        return region;
    const POINT base = WindowOrigin(*root);
    // Moves a rectangle given relative to a screen point into surface coordinates. Example: with
    // the root at (100,50) and a client origin at (130,90), the rectangle {0,0,20,10} becomes
    // {30,40,50,50}.
    auto toSurface = [&](POINT screen, RECT r) {
        OffsetRect(&r, screen.x - base.x, screen.y - base.y);
        return r;
    };
    const POINT origin = client ? ClientOrigin(*w) : WindowOrigin(*w);
    RECT own = client
                   ? ClientRect(*w)
                   : RECT{0, 0, w->m_rect.right - w->m_rect.left, w->m_rect.bottom - w->m_rect.top};
    region.Set(toSurface(origin, own));
    // Cut to every ancestor's client area; clip siblings and children as the styles ask.
    auto cur = w;
    while ((cur->m_style & WS_CHILD) && cur->m_parent) {
        auto parentIt = State().m_windows.find(cur->m_parent);
        if (parentIt == State().m_windows.end())
            break;
        auto parent = parentIt->second;
        region.Intersect(toSurface(ClientOrigin(*parent), ClientRect(*parent)));
        if (cur->m_style & WS_CLIPSIBLINGS) {
            // New children are inserted at the front of m_children, so siblings earlier in the
            // list lie above this window. Only those are subtracted, and the scan stops on
            // reaching the window itself.
            for (HWND sib : parent->m_children) {
                if (sib == cur->m_hwnd)
                    break;
                auto s = State().m_windows.find(sib);
                if (s != State().m_windows.end() && (s->second->m_style & WS_VISIBLE)) {
                    const POINT so = WindowOrigin(*s->second);
                    region.Subtract(
                        toSurface(so, RECT{0, 0, s->second->m_rect.right - s->second->m_rect.left,
                                           s->second->m_rect.bottom - s->second->m_rect.top}));
                }
            }
        }
        cur = parent;
    }
    // WS_CLIPCHILDREN removes each visible child from the client region so the window's own
    // painting leaves its children alone. The whole-window region keeps them.
    if (client && (w->m_style & WS_CLIPCHILDREN)) {
        for (HWND child : w->m_children) {
            auto c = State().m_windows.find(child);
            if (c != State().m_windows.end() && (c->second->m_style & WS_VISIBLE)) {
                const POINT co = WindowOrigin(*c->second);
                region.Subtract(
                    toSurface(co, RECT{0, 0, c->second->m_rect.right - c->second->m_rect.left,
                                       c->second->m_rect.bottom - c->second->m_rect.top}));
            }
        }
    }
    return region;
}

// Moves a top-level window toward the front of m_topLevels, where the front is the top of the
// z-order. A handle that is not in the list is left alone.
void RaiseTopLevel(HWND hwnd) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    auto& tops = s.m_topLevels;
    if (std::find(tops.begin(), tops.end(), hwnd) == tops.end())
        return;
    // The window goes up with the windows it owns above it (in their order),
    // and always-on-top windows stay above all others.
    std::vector<HWND> group{hwnd};
    // Breadth-first closure over ownership. The group grows while it is scanned, so windows owned
    // by owned windows join too; the find check keeps duplicates out and ends the scan on cycles.
    for (std::size_t i = 0; i < group.size(); ++i)
        for (HWND t : tops) {
            auto it = s.m_windows.find(t);
            if (it != s.m_windows.end() && it->second->m_owner == group[i] &&
                std::find(group.begin(), group.end(), t) == group.end())
                group.push_back(t);
        }
    // owned is the group without hwnd; rest is every top-level window outside the group, in its
    // current order.
    std::vector<HWND> owned(group.begin() + 1, group.end());
    std::vector<HWND> rest;
    for (HWND t : tops)
        if (std::find(group.begin(), group.end(), t) == group.end())
            rest.push_back(t);
    // The new order is the owned windows, then hwnd, then the rest. Example: tops = [A, B, X, C]
    // with B owned by X becomes [B, X, A, C] when X is raised.
    std::vector<HWND> order;
    for (HWND t : tops) // owned windows keep their relative order
        if (std::find(owned.begin(), owned.end(), t) != owned.end())
            order.push_back(t);
    order.push_back(hwnd);
    order.insert(order.end(), rest.begin(), rest.end());
    // stable_partition then lifts WS_EX_TOPMOST windows to the front without changing the order
    // inside either group. In the example above, if C is topmost the final list is [C, B, X, A].
    std::stable_partition(order.begin(), order.end(), [&](HWND t) {
        auto it = s.m_windows.find(t);
        return it != s.m_windows.end() && (it->second->m_exStyle & WS_EX_TOPMOST);
    });
    tops = order;
}

// Sends the backend the visible top-level windows in z-order, but only when that list differs from
// the last one sent (m_stacking), so frequent calls after ShowWindow or SetWindowPos cost only a
// comparison. Restack runs after the lock is released.
void SyncStacking() {
    CState& s = State();
    std::vector<HWND> shown;
    {
        std::lock_guard lock(s.m_mutex);
        for (HWND t : s.m_topLevels) {
            auto it = s.m_windows.find(t);
            if (it != s.m_windows.end() && (it->second->m_style & WS_VISIBLE))
                shown.push_back(t);
        }
        if (shown == s.m_stacking)
            return;
        s.m_stacking = shown;
    }
    Backend().Restack(shown);
}

// Records a top-level window in m_dirty; DestroyWindow removes destroyed handles from this set
// again.
void MarkDirty(HWND topLevel) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    s.m_dirty.insert(topLevel);
}

// Adds a rectangle in client coordinates to the window's update region, clipped to the client
// rect; a null rect means the whole client area. An empty or fully outside rectangle does nothing.
// erase is only ever OR-ed in here, so one erasing call keeps it set. The window's thread is woken
// so it can paint.
void Invalidate(const std::shared_ptr<CWindow>& w, const RECT* rect, bool erase) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    const RECT client = ClientRect(*w);
    RECT r = client;
    if (rect && !IntersectRect(&r, rect, &client))
        return;
    if (IsRectEmpty(&r))
        return;
    gdi::CRegion add;
    add.Set(r);
    w->m_update.Union(add);
    w->m_erase = w->m_erase || erase;
    detail::Wake(w->m_thread);
    if (w->m_style & WS_CLIPCHILDREN)
        return;
    // Without WS_CLIPCHILDREN the parent paints over its children, so they are painted again too.
    for (HWND child : w->m_children) {
        auto c = s.m_windows.find(child);
        if (c == s.m_windows.end() || !(c->second->m_style & WS_VISIBLE))
            continue;
        // A child's m_rect is in the parent's client coordinates, like r, so the overlap is found
        // directly and then moved into the child's client coordinates. Example: child
        // {10,10,60,40} with border 1 and r = {0,0,30,30}: hit {10,10,30,30} becomes
        // {-1,-1,19,19}, which the recursive call clips to {0,0,19,19}.
        RECT cr = c->second->m_rect;
        RECT hit;
        if (!IntersectRect(&hit, &cr, &r))
            continue;
        const int f = FrameWidth(*c->second);
        OffsetRect(&hit, -cr.left - f, -cr.top - f);
        Invalidate(c->second, &hit, erase);
    }
}

// Builds default MINMAXINFO and lets the window procedure adjust it through WM_GETMINMAXINFO
// before returning it. The maximized size is the screen plus one sizing frame on each side, placed
// so that frame falls just outside the screen edges.
MINMAXINFO TrackLimits(HWND hwnd) {
    MINMAXINFO mmi{};
    const SIZE screen = ScreenSize();
    const int frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
    mmi.ptMaxSize = POINT{screen.cx + 2 * frameX, screen.cy + 2 * frameY};
    mmi.ptMaxPosition = POINT{-frameX, -frameY};
    // No largest size unless the window sets one: a window may be larger than a small screen.
    mmi.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

// Only the minimum and maximum tracking sizes reach the backend; ptMaxSize and ptMaxPosition are
// not passed on.
void TellLimits(HWND hwnd, const MINMAXINFO& limits) {
    Backend().OnLimits(hwnd, SIZE{limits.ptMinTrackSize.x, limits.ptMinTrackSize.y},
                       SIZE{limits.ptMaxTrackSize.x, limits.ptMaxTrackSize.y});
}

// Size limits apply to any resizable window (WS_THICKFRAME) and to overlapped windows, those that
// are neither popup nor child. A fixed-size popup or child may take any size.
bool KeepsTrackLimits(DWORD style) {
    return (style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD));
}

// Clamps a size into [min, max] on each axis. The upper bound is raised to the minimum when a
// window reports a maximum below its minimum, which keeps std::clamp's requirement low <= high.
// Example: min 100x50, max 80x400 and a request of 300x20 give 100x50.
SIZE WithinLimits(const MINMAXINFO& limits, LONG cx, LONG cy) {
    const POINT& low = limits.ptMinTrackSize;
    const POINT& high = limits.ptMaxTrackSize;
    return SIZE{std::clamp(cx, low.x, std::max(low.x, high.x)),
                std::clamp(cy, low.y, std::max(low.y, high.y))};
}

// Sends WM_SIZE with the client size and a restored, minimized or maximized kind, then WM_MOVE
// with the client origin. For a child that origin is relative to the parent's client origin; for
// other windows it is in screen coordinates. Values are read under the lock and both messages are
// sent after it is released.
void SendSizeMove(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return;
    RECT client;
    POINT pos;
    WPARAM kind = SIZE_RESTORED;
    {
        std::lock_guard lock(State().m_mutex);
        client = ClientRect(*w);
        pos = ClientOrigin(*w);
        if ((w->m_style & WS_CHILD) && w->m_parent)
            if (auto p = State().m_windows.find(w->m_parent); p != State().m_windows.end()) {
                const POINT po = ClientOrigin(*p->second);
                pos.x -= po.x;
                pos.y -= po.y;
            }
        if (w->m_style & WS_MINIMIZE)
            kind = SIZE_MINIMIZED;
        else if (w->m_style & WS_MAXIMIZE)
            kind = SIZE_MAXIMIZED;
    }
    SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(client.right, client.bottom));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(pos.x, pos.y));
}

} // namespace win

using namespace win;

namespace {

// Per-thread hook that CreateWindowExW calls with the new handle before any creation message is
// sent; SetThreadCreateHook sets it.
thread_local CREATEHOOK tls_createHook = nullptr;

DWORD Me() {
    return GetCurrentThreadId();
}

// Creates the desktop's stand-in window once.
HWND Desktop() {
    // Built lazily under the lock. The desktop is a visible, screen-sized window kept in m_windows
    // but never in m_topLevels, so it takes no part in z-order, EnumWindows or WindowFromPoint.
    // Its handle comes from the same m_next counter as other windows, which steps by 4.
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    if (!s.m_desktop) {
        auto w = std::make_shared<CWindow>();
        w->m_hwnd = reinterpret_cast<HWND>(s.m_next);
        s.m_next += 4;
        w->m_thread = 1; // no thread: messages to it go nowhere
        w->m_style = WS_VISIBLE;
        const SIZE screen = ScreenSize();
        w->m_rect = RECT{0, 0, screen.cx, screen.cy};
        w->m_text = u"";
        auto cls = std::make_shared<TClass>();
        cls->m_name = u"#32769";
        w->m_class = cls;
        s.m_windows.emplace(w->m_hwnd, w);
        s.m_desktop = w->m_hwnd;
    }
    return s.m_desktop;
}

// Erase-remove idiom: removes every occurrence of h, and nothing when h is absent.
void RemoveFrom(std::vector<HWND>& v, HWND h) {
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
}

LRESULT Send(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return SendMessageW(h, m, wp, lp);
}

// Collects hwnd and its descendants in pre-order: each window comes before its children, and
// children come in m_children order, top to bottom. Children are copied under the lock and the
// recursion runs without it. A handle no longer in the table is skipped together with its subtree.
void DestroyTree(HWND hwnd, std::vector<HWND>& order) {
    auto w = Find(hwnd);
    if (!w)
        return;
    order.push_back(hwnd);
    std::vector<HWND> children;
    {
        std::lock_guard lock(State().m_mutex);
        children = w->m_children;
    }
    for (HWND c : children)
        DestroyTree(c, order);
}

} // namespace

void SetThreadCreateHook(CREATEHOOK hook) {
    tls_createHook = hook;
}

// Registers a class under its case-insensitive key. It returns 0 for a missing name or window
// procedure, or when a class with the same key exists already. The stored WNDCLASSW has its string
// pointers cleared so it keeps no pointer into the caller's memory; the name is copied into
// m_name.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    const std::u16string key = ClassKey(wc->lpszClassName);
    if (key.empty() || s.m_classes.count(key))
        return 0;
    auto cls = std::make_shared<TClass>();
    // An atom name has no string to copy, so its key form such as u"#49153" is stored as the name.
    cls->m_name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::u16string(wc->lpszClassName);
    cls->m_wc = *wc;
    cls->m_wc.lpszClassName = nullptr;
    cls->m_wc.lpszMenuName = nullptr;
    cls->m_extra.assign(static_cast<std::size_t>(std::max(0, wc->cbClsExtra)), 0);
    s.m_classes.emplace(key, cls);
    // The atom is 0xC000 plus the class count after insertion, so the first registration returns
    // 0xC001 and the second 0xC002.
    return static_cast<ATOM>(0xC000 + s.m_classes.size());
}

// Removes only the registry entry; windows already created hold their TClass through a shared
// pointer and keep using it.
BOOL UnregisterClassW(const WCHAR* className, HINSTANCE) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    return s.m_classes.erase(ClassKey(className)) ? 1 : 0;
}

BOOL GetClassInfoW(HINSTANCE, const WCHAR* className, WNDCLASSW* wc) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    auto it = s.m_classes.find(ClassKey(className));
    if (it == s.m_classes.end() || !wc)
        return 0;
    *wc = it->second->m_wc;
    // lpszClassName points into the stored m_name, so it stays valid only while the class remains
    // registered.
    wc->lpszClassName = it->second->m_name.c_str();
    return 1;
}

std::uintptr_t GetClassLongPtrW(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w || !w->m_class)
        return 0;
    std::lock_guard lock(State().m_mutex);
    switch (index) {
    case GCLP_HCURSOR:
        return reinterpret_cast<std::uintptr_t>(w->m_class->m_wc.hCursor);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<std::uintptr_t>(w->m_class->m_wc.hbrBackground);
    case GCL_STYLE:
        return w->m_class->m_wc.style;
    default:
        return 0;
    }
}

// Class values are shared: windows of one class hold the same TClass, so a change made through any
// window applies to all of them. An unknown index changes nothing and returns 0.
std::uintptr_t SetClassLongPtrW(HWND hwnd, int index, std::uintptr_t value) {
    auto w = Find(hwnd);
    if (!w || !w->m_class)
        return 0;
    std::lock_guard lock(State().m_mutex);
    std::uintptr_t old = 0;
    switch (index) {
    case GCLP_HCURSOR:
        old = reinterpret_cast<std::uintptr_t>(w->m_class->m_wc.hCursor);
        w->m_class->m_wc.hCursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_HBRBACKGROUND:
        old = reinterpret_cast<std::uintptr_t>(w->m_class->m_wc.hbrBackground);
        w->m_class->m_wc.hbrBackground = reinterpret_cast<HBRUSH>(value);
        break;
    case GCL_STYLE:
        old = w->m_class->m_wc.style;
        w->m_class->m_wc.style = static_cast<UINT>(value);
        break;
    default:
        break;
    }
    return old;
}

// Copies at most maxCount - 1 characters, always adds the terminator and returns the count copied.
// Example: class "Button" with maxCount 4 fills "But" and returns 3.
int GetClassNameW(HWND hwnd, WCHAR* buffer, int maxCount) {
    auto w = Find(hwnd);
    if (!w || !w->m_class || !buffer || maxCount <= 0)
        return 0;
    const std::u16string& name = w->m_class->m_name;
    const int n = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

// A message-only window: the old light target, now a window of class "Message".
HWND CreateMessageWindow() {
    // The static local's initializer runs once per process, even with concurrent callers.
    // RegisterClassW's result is ignored, so an existing "Message" class does not stop the call.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"Message";
        RegisterClassW(&wc);
        return true;
    }();
    (void)registered;
    // HWND_MESSAGE makes CreateWindowExW mark the window message-only: never visible, no parent,
    // not in the top-level list and no surface.
    return CreateWindowExW(0, u"Message", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

// Picks how the backend presents a top-level window. A tooltip is chosen by class key, and a popup
// menu for a caption-less WS_POPUP tool window. WS_CAPTION holds both the border and the title
// bits; an owned window with both is a Dialog, and anything else is Normal. Example: an owned
// WS_POPUP|WS_CAPTION window without WS_EX_TOOLWINDOW is a Dialog.
EWindowKind WindowKind(std::u16string_view classKey, DWORD style, DWORD exStyle, HWND owner) {
    if (classKey == u"tooltips_class32")
        return EWindowKind::Tooltip;
    const bool caption = (style & WS_CAPTION) == WS_CAPTION;
    // Drop-down lists and menus: caption-less tool windows that pop up over their frame.
    if (!caption && (style & WS_POPUP) && (exStyle & WS_EX_TOOLWINDOW))
        return EWindowKind::PopupMenu;
    return owner && caption ? EWindowKind::Dialog : EWindowKind::Normal;
}

// Creation runs in phases. Under the lock it resolves the class, parent or owner, handle, style
// and rectangle and links the window into the tree. Without the lock it then runs the thread hook,
// tells the backend about a top-level window, applies size limits, and sends WM_NCCREATE,
// WM_CREATE, WM_SIZE, WM_MOVE and WM_PARENTNOTIFY. Last, it shows the window if asked. The window
// is in m_windows before the first message, so handlers can use the handle.
HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param) {
    CState& s = State();
    auto w = std::make_shared<CWindow>();
    {
        std::lock_guard lock(s.m_mutex);
        auto cls = s.m_classes.find(ClassKey(className));
        if (cls == s.m_classes.end())
            return nullptr;
        w->m_class = cls->second;
        w->m_proc = cls->second->m_wc.lpfnWndProc;
        w->m_extra.assign(static_cast<std::size_t>(std::max(0, cls->second->m_wc.cbWndExtra)), 0);
        // A message-only window drops WS_VISIBLE and WS_CHILD, so it is never shown and never
        // linked under a parent.
        if (parent == HWND_MESSAGE) {
            w->m_messageOnly = true;
            style &= ~(WS_VISIBLE | WS_CHILD);
        } else if (style & WS_CHILD) {
            auto p = s.m_windows.find(parent);
            if (p == s.m_windows.end())
                return nullptr;
            w->m_parent = parent;
            // For a child, the menu argument carries the control ID that GetDlgItem and
            // WM_PARENTNOTIFY use.
            w->m_id = reinterpret_cast<LONG_PTR>(menu);
        } else if (parent) {
            auto p = s.m_windows.find(parent);
            if (p == s.m_windows.end())
                return nullptr;
            // A parent argument without WS_CHILD becomes the owner, lifted to that window's
            // top-level root, so naming a child as owner records its top-level window.
            w->m_owner = Root(p->second)->m_hwnd;
        }
        w->m_hwnd = reinterpret_cast<HWND>(s.m_next);
        s.m_next += 4;
        w->m_thread = Me();
        // WS_VISIBLE is held back here and applied at the end through ShowWindow, so WM_SHOWWINDOW
        // and activation come after WM_CREATE.
        w->m_style = style & ~WS_VISIBLE;
        w->m_exStyle = exStyle;
        w->m_instance = instance;
        if (windowName)
            w->m_text = windowName;
        const SIZE screen = ScreenSize();
        if (!(style & WS_CHILD) && !w->m_messageOnly) {
            if (x == CW_USEDEFAULT) {
                // CW_USEDEFAULT cascades top-level windows in 26-pixel steps through 8 positions.
                // Example: with m_cascade at 10, 10 % 8 = 2 gives (52,52), and every ninth default
                // window lands at (0,0) again. The y argument is replaced as well.
                const int step = 26 * (s.m_cascade++ % 8);
                x = step;
                y = step;
            }
            if (width == CW_USEDEFAULT) {
                // The default size is three quarters of the screen, for example 1440x810 on a
                // 1920x1080 screen; the height argument is replaced too.
                width = screen.cx * 3 / 4;
                height = screen.cy * 3 / 4;
            }
        } else {
            if (x == CW_USEDEFAULT)
                x = y = 0;
            if (width == CW_USEDEFAULT)
                width = height = 0;
        }
        // Negative sizes become 0. m_restore starts equal to the rect, so a restore before any
        // resize keeps the window where it is.
        w->m_rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        w->m_restore = w->m_rect;
        // New children and new top-level windows go to the front of their list, that is, on top in
        // z-order.
        if (w->m_parent)
            s.m_windows[w->m_parent]->m_children.insert(
                s.m_windows[w->m_parent]->m_children.begin(), w->m_hwnd);
        else if (!w->m_messageOnly) {
            s.m_topLevels.insert(s.m_topLevels.begin(), w->m_hwnd);
            // Only top-level windows get a drawing surface, sized to the requested width and
            // height.
            w->m_surface = gdi::MakeSurface(width, height);
            w->m_surface->m_window = w->m_hwnd;
        }
        s.m_windows.emplace(w->m_hwnd, w);
        // The first thread that creates a top-level window is recorded as m_backendThread; later
        // creations leave it unchanged.
        if (!s.m_backendThread && !w->m_parent && !w->m_messageOnly)
            s.m_backendThread = Me();
    }
    const HWND hwnd = w->m_hwnd;
    const bool topLevel = !w->m_parent && !w->m_messageOnly;
    if (tls_createHook)
        tls_createHook(hwnd);
    if (topLevel) {
        TWindowDesc desc;
        desc.m_kind = WindowKind(ClassKey(w->m_class->m_name.c_str()), style, exStyle, w->m_owner);
        desc.m_owner = w->m_owner;
        desc.m_topmost = (exStyle & WS_EX_TOPMOST) != 0;
        desc.m_resizable = (style & WS_THICKFRAME) != 0;
        desc.m_decorated = (style & WS_CAPTION) == WS_CAPTION;
        desc.m_minimizeBox = (style & WS_MINIMIZEBOX) != 0;
        desc.m_maximizeBox = (style & WS_MAXIMIZEBOX) != 0;
        desc.m_closeBox = (style & WS_SYSMENU) != 0;
        Backend().OnCreate(hwnd, w->m_rect, w->m_text, desc);
    }

    // Fields follow CREATESTRUCTW's declared order, which lists height before width and y before
    // x. The values are those after CW_USEDEFAULT handling and before any size-limit clamp.
    CREATESTRUCTW cs{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (topLevel) {
        // The window's size limits hold from its creation on.
        const MINMAXINFO mmi = TrackLimits(hwnd);
        if (KeepsTrackLimits(style)) {
            TellLimits(hwnd, mmi);
            std::lock_guard lock(s.m_mutex);
            const LONG width = w->m_rect.right - w->m_rect.left;
            const LONG height = w->m_rect.bottom - w->m_rect.top;
            const SIZE size = WithinLimits(mmi, width, height);
            const LONG cx = size.cx, cy = size.cy;
            // Only a changed size resizes the surface and informs the backend; m_restore follows
            // so a later restore keeps the clamped size.
            if (cx != width || cy != height) {
                w->m_rect.right = w->m_rect.left + cx;
                w->m_rect.bottom = w->m_rect.top + cy;
                w->m_restore = w->m_rect;
                w->m_surface = gdi::ResizeSurface(w->m_surface, cx, cy);
                Backend().OnPlace(hwnd, w->m_rect);
            }
        }
    }
    // A zero result from WM_NCCREATE, or -1 from WM_CREATE, destroys the window and creation
    // returns null. The IsWindow checks catch a handler that destroyed the window itself.
    if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    // WM_SIZE and WM_MOVE follow WM_CREATE so the procedure sees the initial client size and
    // position.
    SendSizeMove(hwnd);
    if (w->m_parent)
        Send(w->m_parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<int>(w->m_id)),
             reinterpret_cast<LPARAM>(hwnd));
    if (style & WS_VISIBLE) {
        if (style & WS_MAXIMIZE)
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        else if (style & WS_MINIMIZE)
            ShowWindow(hwnd, SW_SHOWMINIMIZED);
        else
            ShowWindow(hwnd, SW_SHOW);
    }
    // Showing sends further messages whose handlers may destroy the window, in which case the
    // caller gets null.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Fails for an unknown handle, the desktop, a window already being destroyed, or a call from a
// thread other than the window's own. Owned top-level windows go first. Then the subtree is marked
// m_destroying, which stops re-entrant calls. The window is hidden; capture, focus and activation
// move away, and the parent is notified. WM_DESTROY and WM_NCDESTROY follow, then timers are
// killed and all handles are unlinked and erased.
BOOL DestroyWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w || w->m_thread != Me() || w->m_destroying || hwnd == State().m_desktop)
        return 0;
    CState& s = State();
    // Owned windows go first.
    std::vector<HWND> owned;
    {
        std::lock_guard lock(s.m_mutex);
        for (HWND t : s.m_topLevels) {
            auto o = s.m_windows.find(t);
            if (o != s.m_windows.end() && o->second->m_owner == hwnd)
                owned.push_back(t);
        }
    }
    // Recursive: each owned window first destroys the windows it owns and its own subtree.
    for (HWND o : owned)
        DestroyWindow(o);
    std::vector<HWND> order;
    DestroyTree(hwnd, order);
    for (HWND h : order)
        if (auto d = Find(h))
            d->m_destroying = true;
    if (w->m_style & WS_VISIBLE)
        ShowWindow(hwnd, SW_HIDE);
    // Focus, capture and activation leave the windows that go.
    auto inTree = [&](HWND h) {
        return h && std::find(order.begin(), order.end(), h) != order.end();
    };
    if (inTree(s.m_capture))
        ReleaseCapture();
    if (inTree(s.m_focus))
        Focus(nullptr);
    // Activation passes to a visible owner first, otherwise to the first visible, enabled
    // top-level window in z-order other than this one, or to nothing.
    if (s.m_active == hwnd) {
        HWND next = nullptr;
        {
            std::lock_guard lock(s.m_mutex);
            if (w->m_owner && IsWindowVisible(w->m_owner))
                next = w->m_owner;
            for (HWND t : s.m_topLevels)
                if (!next && t != hwnd && IsWindowVisible(t) && IsWindowEnabled(t))
                    next = t;
        }
        Activate(next, WA_ACTIVE);
    }
    // A child tells its parent before it goes (WM_DESTROY in the low word),
    // as it told it when it was made; its own children go with it unannounced.
    if (w->m_parent && IsWindow(w->m_parent))
        Send(w->m_parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<int>(w->m_id)),
             reinterpret_cast<LPARAM>(hwnd));
    // WM_DESTROY goes parent before children in pre-order. WM_NCDESTROY runs the list backwards,
    // so the last collected descendants receive it first and the window itself receives it last.
    for (HWND h : order)
        Send(h, WM_DESTROY, 0, 0);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        Send(*it, WM_NCDESTROY, 0, 0);
    for (HWND h : order)
        KillWindowTimers(h);
    {
        std::lock_guard lock(s.m_mutex);
        if (w->m_parent) {
            auto p = s.m_windows.find(w->m_parent);
            if (p != s.m_windows.end())
                RemoveFrom(p->second->m_children, hwnd);
        }
        RemoveFrom(s.m_topLevels, hwnd);
        // Erasing from m_windows drops the table's reference; the local w keeps this CWindow alive
        // until the function returns.
        for (HWND h : order) {
            s.m_windows.erase(h);
            s.m_dirty.erase(h);
        }
        // These are cleared again because handlers of the messages above may have put activation,
        // focus or the size-move window back onto a window of the tree.
        if (inTree(s.m_active))
            s.m_active = nullptr;
        if (inTree(s.m_focus))
            s.m_focus = nullptr;
        if (inTree(s.m_sizeMove))
            s.m_sizeMove = nullptr;
    }
    if (!w->m_parent && !w->m_messageOnly) {
        Backend().OnDestroy(hwnd);
        SyncStacking();
    }
    return 1;
}

// A window being destroyed still counts until DestroyWindow erases it from the table at the end.
BOOL IsWindow(HWND hwnd) {
    if (!hwnd)
        return 0;
    auto w = Find(hwnd);
    return w ? 1 : 0;
}

// Every window reports process 1; the thread is the one that created the window, or 0 for an
// unknown handle.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (processId)
        *processId = 1;
    auto w = Find(hwnd);
    return w ? w->m_thread : 0;
}

namespace detail {

// Calls the window's current procedure, which SetWindowLongPtrW(GWLP_WNDPROC) may have replaced.
// An unknown window, or one without a procedure, gives 0.
LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    if (!w || !w->m_proc)
        return 0;
    return w->m_proc(hwnd, message, wParam, lParam);
}

} // namespace detail

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// The named indexes select fixed fields. Any other non-negative index reads a LONG_PTR at that
// byte offset in the cbWndExtra bytes. Example: with cbWndExtra 16 and an 8-byte LONG_PTR, offsets
// 0 to 8 can be read and offset 9 gives 0.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard lock(State().m_mutex);
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->m_proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->m_instance);
    case GWLP_HWNDPARENT:
        // GWLP_HWNDPARENT gives the parent for a child and the owner for a window without a
        // parent.
        return reinterpret_cast<LONG_PTR>(w->m_parent ? w->m_parent : w->m_owner);
    case GWLP_ID:
        return w->m_id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->m_style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->m_exStyle);
    case GWLP_USERDATA:
        return w->m_userData;
    default:
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->m_extra.size()) {
            LONG_PTR v;
            // memcpy is used because the offset need not be aligned for LONG_PTR.
            std::memcpy(&v, w->m_extra.data() + index, sizeof v);
            return v;
        }
        return 0;
    }
}

// Each case returns the previous value. A null window procedure leaves the current one in place
// but still returns it.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    {
        std::lock_guard lock(State().m_mutex);
        switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->m_proc);
            if (value)
                w->m_proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->m_instance);
            w->m_instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->m_owner);
            // Only a non-child window takes a new owner; for a child the call just returns m_owner
            // unchanged.
            if (!(w->m_style & WS_CHILD))
                w->m_owner = reinterpret_cast<HWND>(value);
            return old;
        case GWLP_ID:
            old = w->m_id;
            w->m_id = value;
            return old;
        case GWL_STYLE:
            // Example: old style WS_CHILD|WS_VISIBLE|WS_BORDER with value WS_TABSTOP gives
            // WS_CHILD|WS_VISIBLE|WS_TABSTOP.
            old = static_cast<LONG_PTR>(w->m_style);
            // Visibility changes only through ShowWindow; the child bit is fixed at creation.
            w->m_style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_CHILD)) |
                         (w->m_style & (WS_VISIBLE | WS_CHILD));
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG_PTR>(w->m_exStyle);
            w->m_exStyle = static_cast<DWORD>(value);
            return old;
        case GWLP_USERDATA:
            old = w->m_userData;
            w->m_userData = value;
            return old;
        default:
            // An offset outside the extra bytes changes nothing and returns 0.
            if (index >= 0 &&
                static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->m_extra.size()) {
                std::memcpy(&old, w->m_extra.data() + index, sizeof old);
                std::memcpy(w->m_extra.data() + index, &value, sizeof value);
            }
            return old;
        }
    }
}

// Property names use the same case-insensitive keys as classes, so "Foo" and "FOO" name one
// property; an existing value is overwritten.
BOOL SetPropW(HWND hwnd, const WCHAR* name, void* data) {
    auto w = Find(hwnd);
    if (!w || !name)
        return 0;
    std::lock_guard lock(State().m_mutex);
    w->m_props[ClassKey(name)] = data;
    return 1;
}

void* GetPropW(HWND hwnd, const WCHAR* name) {
    auto w = Find(hwnd);
    if (!w || !name)
        return nullptr;
    std::lock_guard lock(State().m_mutex);
    auto it = w->m_props.find(ClassKey(name));
    return it == w->m_props.end() ? nullptr : it->second;
}

void* RemovePropW(HWND hwnd, const WCHAR* name) {
    auto w = Find(hwnd);
    if (!w || !name)
        return nullptr;
    std::lock_guard lock(State().m_mutex);
    auto it = w->m_props.find(ClassKey(name));
    if (it == w->m_props.end())
        return nullptr;
    void* data = it->second;
    w->m_props.erase(it);
    return data;
}

// The same name, ignoring ASCII case, always gives the same id. New names count up from 0xC000 in
// the order they are registered, so the first is 0xC000 and the second 0xC001. A null or empty
// name gives 0.
UINT RegisterWindowMessageW(const WCHAR* name) {
    if (!name || !*name)
        return 0;
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    auto key = ClassKey(name);
    auto it = s.m_registered.find(key);
    if (it != s.m_registered.end())
        return it->second;
    const UINT id = 0xC000 + static_cast<UINT>(s.m_registered.size());
    s.m_registered.emplace(key, id);
    return id;
}

// The text goes through WM_SETTEXT so the window procedure stores it; a null text is sent as an
// empty string.
BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
    return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? 1 : 0;
}

int GetWindowTextW(HWND hwnd, WCHAR* buffer, int maxCount) {
    if (!buffer || maxCount <= 0)
        return 0;
    // The buffer is terminated first so it holds an empty string if the procedure copies nothing;
    // the count returned is whatever WM_GETTEXT answers.
    buffer[0] = 0;
    return static_cast<int>(
        Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
    return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    // Same rule as GWLP_HWNDPARENT: the parent for a child window, the owner otherwise.
    return (w->m_style & WS_CHILD) ? w->m_parent : w->m_owner;
}

// Only re-parents an existing child window to an existing window; otherwise it returns null. The
// child goes to the front of the new parent's list and the new parent is repainted. The child's
// m_rect is kept, so it sits at the same offset inside the new parent's client area.
HWND SetParent(HWND child, HWND newParent) {
    auto w = Find(child);
    if (!w || !(w->m_style & WS_CHILD) || !Find(newParent))
        return nullptr;
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    HWND old = w->m_parent;
    if (auto p = s.m_windows.find(old); p != s.m_windows.end())
        RemoveFrom(p->second->m_children, child);
    auto np = s.m_windows[newParent];
    np->m_children.insert(np->m_children.begin(), child);
    w->m_parent = newParent;
    Invalidate(np, nullptr, true);
    return old;
}

// GA_PARENT gives the desktop for a non-child window. GA_ROOTOWNER alternates root and owner steps
// until it reaches a root without an owner; for a child of dialog D owned by main window M, the
// result is M.
HWND GetAncestor(HWND hwnd, UINT flags) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard lock(State().m_mutex);
    switch (flags) {
    case GA_PARENT:
        return (w->m_style & WS_CHILD) ? w->m_parent : Desktop();
    case GA_ROOT:
        return Root(w)->m_hwnd;
    case GA_ROOTOWNER: {
        auto r = Root(w);
        while (r->m_owner) {
            auto o = Find(r->m_owner);
            if (!o)
                break;
            r = Root(o);
        }
        return r->m_hwnd;
    }
    default:
        return nullptr;
    }
}

// Siblings are the parent's child list for a child and the top-level list otherwise. Both lists
// run top to bottom, so GW_HWNDNEXT moves down in z-order. A handle missing from its list gives
// null for NEXT and PREV.
HWND GetWindow(HWND hwnd, UINT cmd) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    if (cmd == GW_OWNER)
        return w->m_owner;
    if (cmd == GW_CHILD)
        return w->m_children.empty() ? nullptr : w->m_children.front();
    const std::vector<HWND>* siblings = &s.m_topLevels;
    if ((w->m_style & WS_CHILD) && w->m_parent)
        siblings = &s.m_windows[w->m_parent]->m_children;
    if (siblings->empty())
        return nullptr;
    auto it = std::find(siblings->begin(), siblings->end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST:
        return siblings->front();
    case GW_HWNDLAST:
        return siblings->back();
    case GW_HWNDNEXT:
        return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

// A null handle gives the topmost top-level window; otherwise the result is the window's topmost
// child.
HWND GetTopWindow(HWND hwnd) {
    if (!hwnd) {
        CState& s = State();
        std::lock_guard lock(s.m_mutex);
        return s.m_topLevels.empty() ? nullptr : s.m_topLevels.front();
    }
    return GetWindow(hwnd, GW_CHILD);
}

// Walks up parent links only while windows have WS_CHILD, so a top-level window is never a child
// of anything and owners are not followed.
BOOL IsChild(HWND parent, HWND hwnd) {
    for (HWND cur = hwnd; cur;) {
        auto w = Find(cur);
        if (!w || !(w->m_style & WS_CHILD))
            return 0;
        if (w->m_parent == parent)
            return 1;
        cur = w->m_parent;
    }
    return 0;
}

// Searches direct children only, top to bottom, and returns the first whose ID matches.
HWND GetDlgItem(HWND parent, int id) {
    auto w = Find(parent);
    if (!w)
        return nullptr;
    std::lock_guard lock(State().m_mutex);
    for (HWND c : w->m_children) {
        auto cw = State().m_windows.find(c);
        if (cw != State().m_windows.end() && cw->second->m_id == id)
            return c;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Find(hwnd);
    // IDs count only for child windows; a top-level window gives 0 even after
    // SetWindowLongPtrW(GWLP_ID) stored a value.
    return w && (w->m_style & WS_CHILD) ? static_cast<int>(w->m_id) : 0;
}

// Uses DestroyTree only to collect the subtree in pre-order; entry 0 is the parent itself and is
// skipped. The list is built before any callback runs, so windows created during the walk are not
// visited and destroyed ones fail the IsWindow check. Returns 1 even when the callback stops
// early.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    auto w = Find(parent);
    if (!w || !proc)
        return 0;
    std::vector<HWND> all;
    DestroyTree(parent, all); // pre-order walk of the subtree
    for (std::size_t i = 1; i < all.size(); ++i)
        if (IsWindow(all[i]) && !proc(all[i], param))
            break;
    return 1;
}

// Works on a copy of m_topLevels so callbacks may create or destroy windows. Message-only windows
// and the desktop are not in this list.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    if (!proc)
        return 0;
    std::vector<HWND> tops;
    {
        std::lock_guard lock(State().m_mutex);
        tops = State().m_topLevels;
    }
    for (HWND h : tops)
        if (IsWindow(h) && !proc(h, param))
            break;
    return 1;
}

// Class names compare case-insensitively through ClassKey, window text compares exactly, and a
// null argument matches anything. The topmost match in z-order wins.
HWND FindWindowW(const WCHAR* className, const WCHAR* windowName) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    const std::u16string key = ClassKey(className);
    for (HWND h : s.m_topLevels) {
        auto w = s.m_windows[h];
        if (className && ClassKey(w->m_class->m_name.c_str()) != key)
            continue;
        if (windowName && w->m_text != windowName)
            continue;
        return h;
    }
    return nullptr;
}

HWND GetDesktopWindow() {
    return Desktop();
}

// Screen coordinates: the window origin plus the window's size.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    auto w = Find(hwnd);
    if (!w || !rect)
        return 0;
    std::lock_guard lock(State().m_mutex);
    const POINT o = WindowOrigin(*w);
    *rect = RECT{o.x, o.y, o.x + (w->m_rect.right - w->m_rect.left),
                 o.y + (w->m_rect.bottom - w->m_rect.top)};
    return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    auto w = Find(hwnd);
    if (!w || !rect)
        return 0;
    std::lock_guard lock(State().m_mutex);
    *rect = ClientRect(*w);
    return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    auto w = Find(hwnd);
    if (!w || !point)
        return 0;
    std::lock_guard lock(State().m_mutex);
    const POINT o = ClientOrigin(*w);
    point->x += o.x;
    point->y += o.y;
    return 1;
}

// Subtracts the same client origin that ClientToScreen adds, so the two calls undo each other.
BOOL ScreenToClient(HWND hwnd, POINT* point) {
    auto w = Find(hwnd);
    if (!w || !point)
        return 0;
    std::lock_guard lock(State().m_mutex);
    const POINT o = ClientOrigin(*w);
    point->x -= o.x;
    point->y -= o.y;
    return 1;
}

// A null handle stands for the screen. The shift is from's client origin minus to's; with origins
// (100,50) and (30,20), each point moves by (70,30). The return packs dx in the low word and dy in
// the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from && !ClientToScreen(from, &a))
        return 0;
    if (to && !ClientToScreen(to, &b))
        return 0;
    const int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELPARAM(dx, dy);
}

// Grows a client rectangle to a window rectangle with the frame and menu rules of ClientRect;
// scroll bars are not added. A non-child style has frame 0, so only the menu bar changes the
// rectangle.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect)
        return 0;
    CWindow probe;
    probe.m_style = style;
    probe.m_exStyle = exStyle;
    const int f = FrameWidth(probe);
    InflateRect(rect, f, f);
    if (menu && !(style & WS_CHILD))
        rect->top -= GetSystemMetrics(SM_CYMENU);
    return 1;
}

// Child and message-only windows report zero extents; a top-level window or a null handle asks the
// backend.
BOOL GetDesktopFrame(HWND hwnd, RECT* extents) {
    if (!extents)
        return 0;
    *extents = RECT{0, 0, 0, 0};
    if (hwnd) {
        auto w = Find(hwnd);
        if (!w)
            return 0;
        if (w->m_parent || w->m_messageOnly)
            return 1;
    }
    *extents = Backend().FrameExtents(hwnd);
    return 1;
}

// Unchanged position or size is filled in first. WM_WINDOWPOSCHANGING may then edit wp, and size
// limits clamp it. Under the lock, the parent area that was covered is repainted, the rect is
// stored, the surface resized and the z-order changed. After the lock the backend hears of the new
// place, the show or hide flags apply, WM_WINDOWPOSCHANGED is sent when the window moved or
// changed size, and the window is activated and restacked.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Find(hwnd);
    if (!w || hwnd == State().m_desktop)
        return 0;
    CState& s = State();
    RECT oldRect;
    {
        std::lock_guard lock(s.m_mutex);
        oldRect = w->m_rect;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE) {
        wp.x = oldRect.left;
        wp.y = oldRect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = oldRect.right - oldRect.left;
        wp.cy = oldRect.bottom - oldRect.top;
    }
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    // The procedure may change any field of wp, including flags and hwndInsertAfter; the steps
    // below read wp, not the arguments.
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(hwnd))
        return 0;
    // A sizable top-level window keeps the size limits it answers to WM_GETMINMAXINFO.
    if (!(wp.flags & SWP_NOSIZE) && !w->m_parent && !w->m_messageOnly &&
        KeepsTrackLimits(static_cast<DWORD>(w->m_style))) {
        const SIZE size = WithinLimits(TrackLimits(hwnd), wp.cx, wp.cy);
        wp.cx = size.cx;
        wp.cy = size.cy;
    }
    const RECT newRect{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
    const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    const bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                       (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    const bool topLevel = !(w->m_style & WS_CHILD) && !w->m_messageOnly;
    {
        std::lock_guard lock(s.m_mutex);
        // The parent shows again what the window covered.
        if ((moved || sized) && w->m_parent && (w->m_style & WS_VISIBLE)) {
            auto p = s.m_windows.find(w->m_parent);
            if (p != s.m_windows.end()) {
                RECT old = oldRect;
                Invalidate(p->second, &old, true);
            }
        }
        w->m_rect = newRect;
        // wp.cx and wp.cy are non-negative here because of the clamps above.
        if (topLevel && sized)
            w->m_surface = gdi::ResizeSurface(w->m_surface, wp.cx, wp.cy);
        // Only a window already in its list is reordered. HWND_TOP, HWND_TOPMOST and
        // HWND_NOTOPMOST all move it to the front. Any other handle places it just below that
        // window, or at the front when that handle is not in the list.
        if (!(wp.flags & SWP_NOZORDER)) {
            std::vector<HWND>* list =
                w->m_parent ? &s.m_windows[w->m_parent]->m_children : &s.m_topLevels;
            if (std::find(list->begin(), list->end(), hwnd) != list->end()) {
                RemoveFrom(*list, hwnd);
                if (wp.hwndInsertAfter == HWND_BOTTOM)
                    list->push_back(hwnd);
                else if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST ||
                         wp.hwndInsertAfter == HWND_NOTOPMOST)
                    list->insert(list->begin(), hwnd);
                else {
                    auto at = std::find(list->begin(), list->end(), wp.hwndInsertAfter);
                    list->insert(at == list->end() ? list->begin() : at + 1, hwnd);
                }
                if (wp.hwndInsertAfter == HWND_TOPMOST)
                    w->m_exStyle |= WS_EX_TOPMOST;
                if (wp.hwndInsertAfter == HWND_NOTOPMOST)
                    w->m_exStyle &= ~WS_EX_TOPMOST;
            }
        }
        if ((moved || sized || !(wp.flags & SWP_NOZORDER)) && !(wp.flags & SWP_NOREDRAW))
            Invalidate(w, nullptr, true);
    }
    if (topLevel && (moved || sized))
        Backend().OnPlace(hwnd, newRect);
    if (wp.flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (wp.flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (wp.flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    if (moved || sized) {
        WINDOWPOS done = wp;
        if (!moved)
            done.flags |= SWP_NOMOVE;
        if (!sized)
            done.flags |= SWP_NOSIZE;
        Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    }
    // Activation needs a visible top-level window and a call that changes the z-order without
    // SWP_NOACTIVATE.
    if (topLevel && !(flags & SWP_NOACTIVATE) && !(flags & SWP_NOZORDER) && IsWindowVisible(hwnd))
        Activate(hwnd, WA_ACTIVE);
    if (topLevel)
        SyncStacking();
    return 1;
}

// Never changes z-order or activation. With repaint false, SWP_NOREDRAW stops the window's own
// invalidation but not the repaint of the parent area it left.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// While minimized or maximized, the normal position is the saved m_restore; otherwise it is the
// current rect. Minimized and maximized positions are always reported as (-1,-1).
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    auto w = Find(hwnd);
    if (!w || !placement)
        return 0;
    std::lock_guard lock(State().m_mutex);
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    placement->showCmd = (w->m_style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->m_style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                      : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition =
        (w->m_style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->m_restore : w->m_rect;
    return 1;
}

// Rejects a wrong length, a show command above 11 and an inverted rectangle. While minimized or
// maximized, only m_restore changes, so the window moves there on its next restore; otherwise it
// moves now. The show command runs in both cases.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    auto w = Find(hwnd);
    if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT) || placement->showCmd > 11)
        return 0;
    const RECT& r = placement->rcNormalPosition;
    if (r.right < r.left || r.bottom < r.top)
        return 0;
    bool minOrMax;
    {
        std::lock_guard lock(State().m_mutex);
        w->m_restore = r;
        minOrMax = (w->m_style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    }
    if (!minOrMax)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return 1;
}

BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before the call. Hiding sends WM_SHOWWINDOW first, clears
// WS_VISIBLE, repaints the parent area it covered and hands on activation or focus. Showing a
// hidden window sends WM_SHOWWINDOW, sets WS_VISIBLE and paints it. After that the command's
// maximize, minimize or restore change runs, then activation and restacking.
BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = Find(hwnd);
    if (!w || hwnd == State().m_desktop)
        return 0;
    CState& s = State();
    const bool was = (w->m_style & WS_VISIBLE) != 0;
    const bool topLevel = !(w->m_style & WS_CHILD) && !w->m_messageOnly;
    if (w->m_messageOnly)
        return 0;
    if (cmd == SW_HIDE) {
        if (!was)
            return 0;
        Send(hwnd, WM_SHOWWINDOW, 0, 0);
        {
            std::lock_guard lock(s.m_mutex);
            w->m_style &= ~WS_VISIBLE;
            if (w->m_parent) {
                auto p = s.m_windows.find(w->m_parent);
                if (p != s.m_windows.end()) {
                    RECT r = w->m_rect;
                    Invalidate(p->second, &r, true);
                }
            }
        }
        if (topLevel) {
            Backend().OnShow(hwnd, false);
            // Activation goes to a visible owner or to nothing; unlike DestroyWindow, no other
            // top-level window is chosen.
            if (s.m_active == hwnd) {
                HWND next = nullptr;
                if (w->m_owner && IsWindowVisible(w->m_owner))
                    next = w->m_owner;
                Activate(next, WA_ACTIVE);
            }
            SyncStacking();
        } else if (s.m_focus && (s.m_focus == hwnd || IsChild(hwnd, s.m_focus))) {
            Focus(nullptr);
        }
        return 1;
    }
    if (!was) {
        Send(hwnd, WM_SHOWWINDOW, 1, 0);
        // The procedure may destroy the window while it handles WM_SHOWWINDOW.
        if (!IsWindow(hwnd))
            return 0;
        {
            std::lock_guard lock(s.m_mutex);
            w->m_style |= WS_VISIBLE;
            Invalidate(w, nullptr, true);
        }
        if (topLevel) {
            // The desktop learns the size limits before it first shows the window.
            if (KeepsTrackLimits(static_cast<DWORD>(w->m_style)))
                TellLimits(hwnd, TrackLimits(hwnd));
            Backend().OnShow(hwnd, true);
            // A window the layer activated while it was hidden (a box whose set-up gave a
            // control the focus) takes the desktop's keyboard now that it shows.
            if (s.m_active == hwnd)
                Backend().OnActivate(hwnd);
        }
    }
    switch (cmd) {
    case SW_SHOWMAXIMIZED:
        if (!(w->m_style & WS_MAXIMIZE)) {
            {
                std::lock_guard lock(s.m_mutex);
                // m_restore is saved only from the normal state, so going from minimized to
                // maximized keeps the rect saved before minimizing.
                if (!(w->m_style & WS_MINIMIZE))
                    w->m_restore = w->m_rect;
                w->m_style = (w->m_style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            }
            if (topLevel) {
                Backend().OnMaximize(hwnd, true);
                // The window with its frame fills the work area.
                const RECT work = Backend().WorkArea();
                const RECT frame = Backend().FrameExtents(hwnd);
                // Example: work area {0,0,1920,1040} and frame extents {1,30,1,1} give position
                // (1,30) and size 1918x1009.
                SetWindowPos(hwnd, nullptr, work.left + frame.left, work.top + frame.top,
                             (work.right - work.left) - frame.left - frame.right,
                             (work.bottom - work.top) - frame.top - frame.bottom,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            SendSizeMove(hwnd);
        }
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!(w->m_style & WS_MINIMIZE)) {
            {
                std::lock_guard lock(s.m_mutex);
                if (!(w->m_style & WS_MAXIMIZE))
                    w->m_restore = w->m_rect;
                w->m_style = (w->m_style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            }
            // Minimizing keeps m_rect and reports a zero client size with SIZE_MINIMIZED.
            Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        if (w->m_style & (WS_MINIMIZE | WS_MAXIMIZE)) {
            RECT r;
            bool wasMaximized;
            {
                std::lock_guard lock(s.m_mutex);
                wasMaximized = (w->m_style & WS_MAXIMIZE) != 0;
                w->m_style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                r = w->m_restore;
            }
            if (topLevel && wasMaximized)
                Backend().OnMaximize(hwnd, false);
            // The window returns to m_restore through SetWindowPos, which applies size limits and
            // repaints; SendSizeMove then reports the restored state.
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            SendSizeMove(hwnd);
        }
        break;
    default:
        break;
    }
    // No activation for the no-activate commands, for minimizing, for child windows or for
    // WS_EX_NOACTIVATE windows. Otherwise the window and the windows it owns are raised before
    // activation.
    const bool activate = topLevel && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                          cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE &&
                          !(w->m_exStyle & WS_EX_NOACTIVATE);
    if (activate && IsWindow(hwnd)) {
        RaiseTopLevel(hwnd);
        Activate(hwnd, WA_ACTIVE);
    }
    if (topLevel && IsWindow(hwnd))
        SyncStacking();
    return was ? 1 : 0;
}

BOOL IsWindowVisible(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    std::lock_guard lock(State().m_mutex);
    return Shown(*w) ? 1 : 0;
}

BOOL IsIconic(HWND hwnd) {
    auto w = Find(hwnd);
    return w && (w->m_style & WS_MINIMIZE) ? 1 : 0;
}

BOOL IsZoomed(HWND hwnd) {
    auto w = Find(hwnd);
    return w && (w->m_style & WS_MAXIMIZE) ? 1 : 0;
}

// Returns the previous disabled state, nonzero if the window was disabled. A call that matches the
// current state returns early without WM_ENABLE. Disabling takes focus from the window and its
// descendants, and capture from the window itself.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    const bool wasDisabled = (w->m_style & WS_DISABLED) != 0;
    // wasDisabled == !enable means the state already matches, for example disabling a window that
    // is already disabled.
    if (wasDisabled == !enable)
        return wasDisabled ? 1 : 0;
    {
        std::lock_guard lock(State().m_mutex);
        if (enable)
            w->m_style &= ~WS_DISABLED;
        else
            w->m_style |= WS_DISABLED;
    }
    if (!enable) {
        HWND focus = State().m_focus;
        if (focus && (focus == hwnd || IsChild(hwnd, focus)))
            Focus(nullptr);
        if (State().m_capture == hwnd)
            ReleaseCapture();
    }
    Send(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Find(hwnd);
    return w && !(w->m_style & WS_DISABLED) ? 1 : 0;
}

namespace {

// Deepest visible child under a point in the window's client coordinates.
HWND DeepestAt(const std::shared_ptr<CWindow>& w, POINT p) {
    // Children are tested top to bottom, so of two overlapping siblings the upper one wins. The
    // point moves into the hit child's client coordinates, minus its position and frame, before
    // descending. Example: child {10,10,60,40} with border 1 and point (15,20) recurses with
    // (4,9). Returns w itself when no visible child contains the point.
    for (HWND c : w->m_children) {
        auto it = State().m_windows.find(c);
        if (it == State().m_windows.end() || !(it->second->m_style & WS_VISIBLE))
            continue;
        if (PtInRect(&it->second->m_rect, p)) {
            const int f = FrameWidth(*it->second);
            return DeepestAt(it->second, POINT{p.x - it->second->m_rect.left - f,
                                               p.y - it->second->m_rect.top - f});
        }
    }
    return w->m_hwnd;
}

} // namespace

// Looks only one level down and takes the point in the parent's client coordinates. Hidden
// children are skipped, and a point outside the client area gives null.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    auto w = Find(parent);
    if (!w)
        return nullptr;
    std::lock_guard lock(State().m_mutex);
    const RECT client = ClientRect(*w);
    if (!PtInRect(&client, point))
        return nullptr;
    for (HWND c : w->m_children) {
        auto it = State().m_windows.find(c);
        if (it != State().m_windows.end() && (it->second->m_style & WS_VISIBLE) &&
            PtInRect(&it->second->m_rect, point))
            return c;
    }
    return parent;
}

namespace win {

// Moves a screen point into the top-level window's client coordinates and descends to the deepest
// visible window there. A child, message-only or hidden window gives null.
HWND WindowInTopLevelAt(HWND topLevel, POINT screen) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    auto it = s.m_windows.find(topLevel);
    if (it == s.m_windows.end() || it->second->m_parent || it->second->m_messageOnly ||
        !(it->second->m_style & WS_VISIBLE))
        return nullptr;
    const POINT o = ClientOrigin(*it->second);
    return DeepestAt(it->second, POINT{screen.x - o.x, screen.y - o.y});
}

} // namespace win

// Top-level windows are scanned in z-order; their m_rect is in screen coordinates, so it is tested
// directly. The first visible, non-minimized window containing the point is searched for its
// deepest child. No match gives null.
HWND WindowFromPoint(POINT point) {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    for (HWND t : s.m_topLevels) {
        auto w = s.m_windows[t];
        if (!(w->m_style & WS_VISIBLE) || (w->m_style & WS_MINIMIZE) ||
            !PtInRect(&w->m_rect, point))
            continue;
        const POINT o = ClientOrigin(*w);
        return DeepestAt(w, POINT{point.x - o.x, point.y - o.y});
    }
    return nullptr;
}

} // namespace plat
