// Focus, activation and capture, and the routing of keyboard and mouse input
// that the back-ends report; key and button state.
#include "winstate.h"
#include "platform/backend.h"
#include "platform/thread.h"
#include "../../src/queues.h"

#include <algorithm>

namespace plat {

using namespace win;

namespace win {

// Moves the activation from the current active window to hwnd; a null hwnd deactivates. The old
// window hears WM_NCACTIVATE(0) and WM_ACTIVATE(WA_INACTIVE) while m_active still names it. The
// new window hears its messages only after m_active, the owners' m_lastActive and the stacking
// have been updated. Because m_active is already set, a SetFocus(hwnd) made by the default
// WM_ACTIVATE handling finds the root active and does not activate again. Asking for the window
// that is already active sends nothing.
void Activate(HWND hwnd, WORD how) {
    CState& s = State();
    // Taken before any message goes out, because the handlers below may call back into the
    // activation code.
    const HWND old = s.m_active;
    if (old == hwnd)
        return;
    // The old window may have been destroyed since it was activated; it is then told nothing.
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, 0, 0);
        // The high word carries the minimized flag, and lParam names the window that takes over.
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                     reinterpret_cast<LPARAM>(hwnd));
        // Only losing the activation to nothing counts as leaving the program; a switch between
        // two of its windows sends no WM_ACTIVATEAPP.
        if (!hwnd)
            SendMessageW(old, WM_ACTIVATEAPP, 0, 0);
    }
    {
        std::lock_guard lock(s.m_mutex);
        s.m_active = hwnd;
        // Every owner up the chain remembers its last active pop-up.
        if (auto w = Find(hwnd)) {
            w->m_lastActive = hwnd;
            // The walk stops after 64 owners, which bounds it even if the owner links ever form a
            // loop. Example: pop-up P owned by box D, which is owned by main window M: P, D and M
            // all remember P, so GetLastActivePopup(M) can return P.
            int depth = 0;
            for (auto o = Find(w->m_owner); o && depth < 64; o = Find(o->m_owner), ++depth)
                o->m_lastActive = hwnd;
        }
    }
    // Only a window that takes the activation is raised; deactivating leaves the stacking order as
    // it is.
    if (hwnd) {
        RaiseTopLevel(hwnd);
        SyncStacking();
    }
    // A null hwnd, or one destroyed by the old window's handlers, ends the change here, with the
    // focus dropped and no activation messages sent.
    if (!hwnd || !IsWindow(hwnd)) {
        Focus(nullptr);
        return;
    }
    if (IsWindowVisible(hwnd))
        Backend().OnActivate(hwnd);
    // With no window active before, this activation is the program's return, so the program-level
    // message comes first.
    if (!old)
        SendMessageW(hwnd, WM_ACTIVATEAPP, 1, 0);
    SendMessageW(hwnd, WM_NCACTIVATE, 1, 0);
    SendMessageW(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0),
                 reinterpret_cast<LPARAM>(old));
    // The focus stays inside the active window (or nowhere).
    const HWND focus = s.m_focus;
    // A WM_ACTIVATE handler may have activated yet another window, hence the m_active check. The
    // focus is cleared only when it lies outside hwnd and its descendants.
    if (s.m_active == hwnd && focus && focus != hwnd && !IsChild(hwnd, focus))
        Focus(nullptr);
}

// Moves the keyboard focus without touching the activation or checking whether hwnd is enabled,
// and returns the previous focus. The old window gets WM_KILLFOCUS naming the new one, and the new
// one gets WM_SETFOCUS naming the old one.
HWND Focus(HWND hwnd) {
    CState& s = State();
    const HWND old = s.m_focus;
    if (old == hwnd)
        return old;
    if (old && IsWindow(old))
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // A handler may have moved the focus elsewhere meanwhile; the last word counts.
    if (s.m_focus != old)
        return old;
    {
        std::lock_guard lock(s.m_mutex);
        // A null or destroyed hwnd leaves the program with no focus, and no WM_SETFOCUS is then
        // sent.
        s.m_focus = hwnd && IsWindow(hwnd) ? hwnd : nullptr;
    }
    if (s.m_focus)
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

// Clears both 256-entry tables: m_async holds the state the back-end reports, and m_sync holds the
// state as of the messages retrieved so far, including its toggle bits.
void ResetInputState() {
    CState& s = State();
    std::lock_guard lock(s.m_mutex);
    std::fill(std::begin(s.m_async), std::end(s.m_async), 0);
    std::fill(std::begin(s.m_sync), std::end(s.m_sync), 0);
}

} // namespace win

namespace {

// A window that is being destroyed, or one of a box whose modal loop has ended, is going away:
// it takes neither the activation nor the focus. (The owner that a closing box activates may
// hand the focus to the window it last remembered, which is that box.)
bool Going(HWND hwnd) {
    // When hwnd is itself top-level it is checked twice, which is harmless. A handle that Find
    // does not know counts as going away.
    for (HWND h : {hwnd, GetAncestor(hwnd, GA_ROOT)})
        if (auto w = Find(h); !w || w->m_destroying || w->m_ended)
            return true;
    return false;
}

} // namespace

// A disabled (by its own style only), message-only or going window is refused with null rather
// than the previous focus. The root is activated first when needed, and its default activation may
// move the focus to the root; Focus then moves it on to hwnd. SetFocus(nullptr) clears the focus
// and leaves the activation alone.
HWND SetFocus(HWND hwnd) {
    if (hwnd) {
        auto w = Find(hwnd);
        if (!w || (w->m_style & WS_DISABLED) || w->m_messageOnly || Going(hwnd))
            return nullptr;
        const HWND root = GetAncestor(hwnd, GA_ROOT);
        if (root != State().m_active)
            Activate(root, WA_ACTIVE);
    }
    return Focus(hwnd);
}

HWND GetFocus() {
    return State().m_focus;
}

// Activation always goes to the root of hwnd, so passing a child activates its top-level window.
// An invalid or going window yields null and changes nothing.
HWND SetActiveWindow(HWND hwnd) {
    const HWND old = State().m_active;
    if (hwnd && (!IsWindow(hwnd) || Going(hwnd)))
        return nullptr;
    Activate(hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return State().m_active;
}
// There is no foreground separate from the activation, so this only activates and reports success
// for any live window.
BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd))
        return 0;
    SetActiveWindow(hwnd);
    return 1;
}
HWND GetForegroundWindow() {
    return State().m_active;
}

// The remembered pop-up is returned only while it is alive, visible and still has hwnd somewhere
// in its owner chain within 64 steps; otherwise hwnd itself comes back. Example: M remembers P,
// but P has been hidden, so M is returned.
HWND GetLastActivePopup(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    const HWND last = w->m_lastActive;
    if (!last || last == hwnd || !IsWindow(last) || !IsWindowVisible(last))
        return hwnd;
    // Still owned by this window (an owner may have changed since).
    int depth = 0;
    for (HWND o = GetWindow(last, GW_OWNER); o && depth < 64; o = GetWindow(o, GW_OWNER), ++depth)
        if (o == hwnd)
            return last;
    return hwnd;
}

HWND SetCapture(HWND hwnd) {
    CState& s = State();
    const HWND old = s.m_capture;
    if (!IsWindow(hwnd))
        return old;
    // Stored before WM_CAPTURECHANGED goes out, so the old window's handler already sees the new
    // capture. Setting the same window again sends nothing.
    s.m_capture = hwnd;
    if (old && old != hwnd && IsWindow(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

// Succeeds even when nothing holds the capture; the old holder's WM_CAPTURECHANGED carries a null
// lParam.
BOOL ReleaseCapture() {
    CState& s = State();
    const HWND old = s.m_capture;
    s.m_capture = nullptr;
    if (old && IsWindow(old))
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return 1;
}

HWND GetCapture() {
    return State().m_capture;
}

// Reads the state as of retrieved messages. Bit 0x80 of the entry becomes 0x8000, which makes the
// short negative, and bit 1 is the toggle. Example: an entry of 0x81 gives 0x8001, pressed and
// toggled. Codes outside 0..255 give 0.
short GetKeyState(int vk) {
    if (vk < 0 || vk > 255)
        return 0;
    const BYTE b = State().m_sync[vk];
    return static_cast<short>(((b & 0x80) ? 0x8000 : 0) | (b & 1));
}

short GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255)
        return 0;
    // Reports only the pressed bit from the back-end's state, never the toggle.
    return static_cast<short>((State().m_async[vk] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return 0;
    *point = State().m_cursor;
    return 1;
}

// Only the stored position changes, and the next pointer report from the back-end overwrites it.
BOOL SetCursorPos(int x, int y) {
    State().m_cursor = POINT{x, y};
    return 1;
}

HCURSOR SetCursor(HCURSOR cursor) {
    CState& s = State();
    HCURSOR old = s.m_cursorShape;
    s.m_cursorShape = cursor;
    // The shape is always stored, but it is handed to the back-end only on the back-end's own
    // thread and only when it differs from the previous one.
    if (cursor != old && GetCurrentThreadId() == s.m_backendThread)
        Backend().SetCursorShape(reinterpret_cast<std::uintptr_t>(cursor));
    return old;
}

HCURSOR GetCursor() {
    return State().m_cursorShape;
}

BOOL MessageBeep(UINT) {
    return 1;
}

namespace {

// The one caret of the process. m_hide counts hides: creation sets it to 1, each HideCaret adds
// one, and each ShowCaret removes one but never goes below zero. Example: create (1), show (0),
// hide twice (2); two ShowCaret calls are then needed to reach zero again. m_blink is the period
// that GetCaretBlinkTime reports.
struct TCaret {
    HWND m_hwnd = nullptr;
    int m_width = 0, m_height = 0, m_hide = 1;
    POINT m_pos{0, 0};
    UINT m_blink = 530;
};

TCaret& Caret() {
    static TCaret caret;
    return caret;
}

} // namespace

BOOL CreateCaret(HWND hwnd, void*, int width, int height) {
    if (!IsWindow(hwnd))
        return 0;
    TCaret& c = Caret();
    const UINT blink = c.m_blink;
    // Replaces any existing caret, even one owned by another window. It keeps the blink time,
    // turns a zero width into 1, resets the position and starts hidden. The bitmap argument is not
    // used.
    c = TCaret{hwnd, width ? width : 1, height, 1, POINT{0, 0}, blink};
    return 1;
}

BOOL DestroyCaret() {
    TCaret& c = Caret();
    if (!c.m_hwnd)
        return 0;
    // Only the owner is cleared; the position stays and GetCaretPos still reports it.
    c.m_hwnd = nullptr;
    return 1;
}

BOOL ShowCaret(HWND hwnd) {
    TCaret& c = Caret();
    // A null hwnd matches whichever window owns the caret.
    if (!c.m_hwnd || (hwnd && hwnd != c.m_hwnd))
        return 0;
    if (c.m_hide > 0)
        --c.m_hide;
    return 1;
}

BOOL HideCaret(HWND hwnd) {
    TCaret& c = Caret();
    if (!c.m_hwnd || (hwnd && hwnd != c.m_hwnd))
        return 0;
    ++c.m_hide;
    return 1;
}

BOOL SetCaretPos(int x, int y) {
    TCaret& c = Caret();
    if (!c.m_hwnd)
        return 0;
    c.m_pos = POINT{x, y};
    return 1;
}

BOOL GetCaretPos(POINT* point) {
    if (!point)
        return 0;
    *point = Caret().m_pos;
    return 1;
}

UINT GetCaretBlinkTime() {
    return Caret().m_blink;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
    Caret().m_blink = milliseconds;
    return 1;
}

namespace {

// A window takes input only if it and each parent reached through WS_CHILD links are enabled. The
// walk stops at the first window without WS_CHILD, so a disabled owner does not block its pop-up,
// while a button in a disabled child panel is refused.
bool Accepts(HWND hwnd) {
    if (!IsWindow(hwnd))
        return false;
    for (HWND cur = hwnd; cur;
         cur = (GetWindowLongPtrW(cur, GWL_STYLE) & WS_CHILD) ? GetParent(cur) : nullptr)
        if (!IsWindowEnabled(cur))
            return false;
    return true;
}

// The focus window, or the active window when nothing has the focus. The result is null when the
// chosen window or its parent chain is disabled, and also when neither exists, because Accepts
// fails for a null handle.
HWND KeyTarget() {
    CState& s = State();
    HWND t = s.m_focus ? s.m_focus : s.m_active;
    return Accepts(t) ? t : nullptr;
}

// Built from the back-end's state at the time of posting, not from the state at retrieval.
WPARAM MouseKeys() {
    CState& s = State();
    WPARAM mk = 0;
    if (s.m_async[VK_LBUTTON] & 0x80)
        mk |= MK_LBUTTON;
    if (s.m_async[VK_RBUTTON] & 0x80)
        mk |= MK_RBUTTON;
    if (s.m_async[VK_MBUTTON] & 0x80)
        mk |= MK_MBUTTON;
    if (s.m_async[VK_SHIFT] & 0x80)
        mk |= MK_SHIFT;
    if (s.m_async[VK_CONTROL] & 0x80)
        mk |= MK_CONTROL;
    return mk;
}

HWND MouseTarget(POINT screen, HWND topLevel = nullptr) {
    CState& s = State();
    // The capture holder receives the pointer even when it is disabled; only windows found by
    // hit-testing must pass Accepts.
    if (s.m_capture && IsWindow(s.m_capture))
        return s.m_capture;
    HWND t = topLevel ? WindowInTopLevelAt(topLevel, screen) : WindowFromPoint(screen);
    return Accepts(t) ? t : nullptr;
}

// The layer's screen point of a pointer report: inside the top-level window the desktop chose,
// so that the children are hit-tested where the layer placed them.
POINT ScreenOf(const input::TPointer& at) {
    // Reports that carry no top-level window, such as those from the overloads taking a bare
    // point, use the screen point as given.
    if (!at.m_topLevel || !IsWindow(at.m_topLevel))
        return at.m_screen;
    POINT p = at.m_client;
    ClientToScreen(at.m_topLevel, &p);
    return p;
}

HWND KnownTopLevel(const input::TPointer& at) {
    // A hidden top-level window is ignored, so hit-testing falls back to the whole screen.
    return at.m_topLevel && IsWindowVisible(at.m_topLevel) ? at.m_topLevel : nullptr;
}

LPARAM ClientPoint(HWND hwnd, POINT screen) {
    ScreenToClient(hwnd, &screen);
    // MAKELPARAM keeps only 16 bits of each coordinate.
    return MAKELPARAM(screen.x, screen.y);
}

// The non-client part (scroll bar, menu bar) under a point of a window that
// does not hold the capture; HTNOWHERE inside the client area.
LRESULT NonClientHit(HWND hwnd, POINT screen) {
    // While a window holds the capture, all of it counts as client area, so a drag that leaves the
    // client rectangle keeps getting client messages.
    if (State().m_capture == hwnd)
        return HTNOWHERE;
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    RECT client;
    GetClientRect(hwnd, &client);
    if (PtInRect(&client, p))
        return HTNOWHERE;
    return detail::NonClientBarHit(hwnd, screen);
}

} // namespace

namespace input {

// The back-end's state is updated first, so a key is recorded even when no window takes it. Alt
// without Ctrl, or VK_F1 + 9 on its own, gives the WM_SYS* messages, while Ctrl+Alt presses go out
// as plain key messages. lParam carries a repeat count of 1, bit 29 while Alt is down, and bits
// 30–31 on release. Example: Alt+F4 pressed gives WM_SYSKEYDOWN with lParam 0x20000001, which
// DefWindowProcW checks.
void Key(UINT vk, bool down) {
    CState& s = State();
    if (vk > 255)
        return;
    {
        std::lock_guard lock(s.m_mutex);
        s.m_async[vk] = down ? 0x80 : 0;
    }
    HWND target = KeyTarget();
    if (!target)
        return;
    const bool alt = (s.m_async[VK_MENU] & 0x80) != 0;
    const bool ctrl = (s.m_async[VK_CONTROL] & 0x80) != 0;
    const DWORD thread = GetWindowThreadProcessId(target, nullptr);
    const bool sys = (alt && !ctrl) || vk == VK_F1 + 9;
    const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    LPARAM l = 1;
    if (alt)
        l |= LPARAM{1} << 29;
    if (!down)
        l |= static_cast<LPARAM>(0xC0000000u);
    // Only the target's thread is passed along with the message.
    detail::PostKeyboard(thread, msg, vk, l);
}

// Sends WM_SYSCHAR while Alt is down and WM_CHAR otherwise, each with a repeat count of 1.
void Char(char16_t unit) {
    HWND target = KeyTarget();
    if (!target)
        return;
    const bool alt = (State().m_async[VK_MENU] & 0x80) != 0;
    detail::PostKeyboard(GetWindowThreadProcessId(target, nullptr), alt ? WM_SYSCHAR : WM_CHAR,
                         unit, 1);
}

// Each UTF-16 unit goes out on its own, so a surrogate pair becomes two character messages in
// order. The target is looked up again for every unit.
void Text(std::u16string_view text) {
    for (char16_t c : text)
        Char(c);
}

void MouseMove(POINT screen) {
    // Without a top-level window the client point is never read, so the screen point fills both
    // fields.
    MouseMove(TPointer{nullptr, screen, screen});
}

// The cursor position is recorded even when no window takes the move. Over a bar, the move is
// posted with screen coordinates; over the client area, with client coordinates and the current
// button and modifier flags.
void MouseMove(const TPointer& at) {
    const POINT screen = ScreenOf(at);
    State().m_cursor = screen;
    HWND target = MouseTarget(screen, KnownTopLevel(at));
    if (!target)
        return;
    if (const LRESULT hit = NonClientHit(target, screen); hit != HTNOWHERE)
        PostMessageW(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit),
                     MAKELPARAM(screen.x, screen.y));
    else
        PostMessageW(target, WM_MOUSEMOVE, MouseKeys(), ClientPoint(target, screen));
}

void MouseButton(int button, bool down, POINT screen, bool doubleClick) {
    MouseButton(button, down, TPointer{nullptr, screen, screen}, doubleClick);
}

// The button number 0, 1 or 2 selects left, right or middle in the three tables. The cursor is
// recorded before the range check, so an out-of-range button still moves it. The state is updated
// before the target is chosen, so the posted flags already include this press: a left press
// carries MK_LBUTTON, and its release no longer does.
void MouseButton(int button, bool down, const TPointer& at, bool doubleClick) {
    CState& s = State();
    const POINT screen = ScreenOf(at);
    s.m_cursor = screen;
    static const UINT vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    if (button < 0 || button > 2)
        return;
    s.m_async[vks[button]] = down ? 0x80 : 0;
    HWND target = MouseTarget(screen, KnownTopLevel(at));
    if (!target)
        return;
    // A press activates the target's root only if the root is not already active, lacks
    // WS_EX_NOACTIVATE, and the answer to WM_MOUSEACTIVATE is not MA_NOACTIVATE. That query
    // carries HTCLIENT and the button's down message.
    if (down) {
        const HWND root = GetAncestor(target, GA_ROOT);
        if (root != s.m_active && !(GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE) &&
            SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                         MAKELPARAM(HTCLIENT, static_cast<int>(downs[button]))) != MA_NOACTIVATE)
            Activate(root, WA_CLICKACTIVE);
    }
    if (const LRESULT hit = NonClientHit(target, screen); hit != HTNOWHERE) {
        // Presses on a scroll bar or the menu bar (left button only).
        if (button == 0)
            PostMessageW(target,
                         down ? (doubleClick ? 0x00A3u /* WM_NCLBUTTONDBLCLK */ : WM_NCLBUTTONDOWN)
                              : 0x00A2u /* WM_NCLBUTTONUP */,
                         static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
        return;
    }
    UINT msg = down ? downs[button] : ups[button];
    // A double click becomes a double-click message only for the left or right button, and only in
    // a class with CS_DBLCLKS. Example: a right double click in a class without the style posts a
    // plain WM_RBUTTONDOWN.
    if (down && doubleClick && button != 2 && (GetClassLongPtrW(target, GCL_STYLE) & CS_DBLCLKS))
        msg = button == 0 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    PostMessageW(target, msg, MouseKeys(), ClientPoint(target, screen));
}

void Wheel(int delta, POINT screen) {
    Wheel(delta, TPointer{nullptr, screen, screen});
}

void Wheel(int delta, const TPointer& at) {
    CState& s = State();
    const POINT screen = ScreenOf(at);
    s.m_cursor = screen;
    // The window under the pointer scrolls, as X programs and current desktops do (the one
    // holding the capture while one does); over none of the program's windows, the focus
    // window. A disabled window under the pointer takes nothing, as with a click.
    HWND under = nullptr;
    if (s.m_capture && IsWindow(s.m_capture))
        under = s.m_capture;
    else if (const HWND top = KnownTopLevel(at))
        under = WindowInTopLevelAt(top, screen);
    else
        under = WindowFromPoint(screen);
    // A disabled window under the pointer gets nothing, while no window under the pointer hands
    // the wheel to the keyboard target. The flags go in the low word and the delta in the high
    // word, and the point stays in screen coordinates.
    const HWND target = under ? (Accepts(under) ? under : nullptr) : KeyTarget();
    if (target)
        PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys()), delta),
                     MAKELPARAM(screen.x, screen.y));
}

// With the default window procedure, SC_CLOSE becomes WM_CLOSE and then DestroyWindow, unless the
// window's own procedure handles either message first.
void CloseRequested(HWND hwnd) {
    if (IsWindow(hwnd))
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// A position the back-end reports is applied only when it differs, so an echo of the window's own
// placement does not start another round of position messages.
void Placed(HWND hwnd, const RECT& r) {
    RECT now;
    if (!GetWindowRect(hwnd, &now) || EqualRect(&now, &r))
        return;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Applies a maximize or restore made by the desktop to a shown top-level window. Maximizing saves
// the restore rectangle only when the window was not minimized, so a rectangle saved earlier
// survives the minimized state. Leaving the maximized state clears only the flag. Example: a
// window maximized at an unchanged size makes changed true and sized false, so SendSizeMove tells
// it the new state.
void ShowState(HWND hwnd, bool maximized, const RECT& r) {
    auto w = Find(hwnd);
    if (!w || w->m_parent || w->m_messageOnly)
        return;
    bool changed;
    {
        std::lock_guard lock(State().m_mutex);
        const bool was = (w->m_style & WS_MAXIMIZE) != 0;
        changed = was != maximized;
        if (maximized && !was) {
            if (!(w->m_style & WS_MINIMIZE))
                w->m_restore = w->m_rect;
            w->m_style = (w->m_style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        } else if (!maximized && was) {
            w->m_style &= ~WS_MAXIMIZE;
        }
    }
    RECT now;
    GetWindowRect(hwnd, &now);
    const bool sized =
        now.right - now.left != r.right - r.left || now.bottom - now.top != r.bottom - r.top;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // A new size tells the new state with WM_SIZE; the same size tells it here.
    if (changed && !sized && IsWindow(hwnd))
        SendSizeMove(hwnd);
}

// The first report for a window starts a size-move and ends the one running on any other window; a
// window destroyed by WM_ENTERSIZEMOVE stops the work here. Edges outside
// WMSZ_LEFT..WMSZ_BOTTOMRIGHT are refused.
void Sizing(HWND hwnd, UINT edge, const RECT& screenRect) {
    auto w = Find(hwnd);
    if (!w || w->m_parent || w->m_messageOnly || edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)
        return;
    CState& s = State();
    if (s.m_sizeMove != hwnd) {
        if (s.m_sizeMove)
            SizeMoveEnded(s.m_sizeMove);
        s.m_sizeMove = hwnd;
        SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
        if (!IsWindow(hwnd))
            return;
    }
    // The dragged edges stop where the window's size limits are reached; the others stay.
    RECT r = screenRect;
    // Example: the left edge is dragged to give left 100 and right 400, a width of 300. If the
    // limits make the width 350, the left edge becomes 50 and the right stays at 400.
    const SIZE size = WithinLimits(TrackLimits(hwnd), r.right - r.left, r.bottom - r.top);
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        r.left = r.right - size.cx;
    else
        r.right = r.left + size.cx;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        r.top = r.bottom - size.cy;
    else
        r.bottom = r.top + size.cy;
    // The WM_SIZING handler may change r, and its version is the one applied.
    SendMessageW(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&r));
    if (IsWindow(hwnd))
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void SizeMoveEnded(HWND hwnd) {
    CState& s = State();
    // Only the window in a size-move is ended, so a repeated end report sends WM_EXITSIZEMOVE
    // once.
    if (!hwnd || s.m_sizeMove != hwnd)
        return;
    s.m_sizeMove = nullptr;
    if (IsWindow(hwnd))
        SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

namespace {

bool g_appInactive = false; // another program has the keyboard (user-interface thread only)

/// Tells every shown top-level window that the program lost or got back the keyboard.
void TellTopLevels(WPARAM active) {
    // The list is copied under the lock and the messages are sent without it, so the handlers run
    // without the lock held.
    std::vector<HWND> tops;
    {
        CState& s = State();
        std::lock_guard lock(s.m_mutex);
        tops = s.m_topLevels;
    }
    for (HWND h : tops)
        if (IsWindow(h) && IsWindowVisible(h))
            SendMessageW(h, WM_ACTIVATEAPP, active, 0);
}

} // namespace

// Program-level activation comes first; a disabled window, such as the owner of a running modal
// box, then does not take the window activation.
void Activated(HWND hwnd) {
    AppActivated();
    if (IsWindow(hwnd) && IsWindowEnabled(hwnd))
        Activate(hwnd, WA_ACTIVE);
}

void AppDeactivated() {
    g_appInactive = true;
    TellTopLevels(0);
}

// Reacts only after AppDeactivated, so repeated activation reports send WM_ACTIVATEAPP(1) once.
void AppActivated() {
    if (!g_appInactive)
        return;
    g_appInactive = false;
    TellTopLevels(1);
}

// Only a window that has a surface is marked; PresentDirty later sends its pixels to the back-end.
void Exposed(HWND hwnd) {
    if (auto w = Find(hwnd); w && w->m_surface)
        MarkDirty(hwnd);
}

} // namespace input

namespace detail {

HWND KeyboardTarget() {
    return KeyTarget();
}

// Keeps m_sync in step with the messages retrieved, which is what GetKeyState reads. A key-down
// flips the toggle only when the key was up, so auto-repeat does not flip it. Example: 0, then a
// press gives 0x81, a repeat stays 0x81, a release gives 0x01, and the next press gives 0x80.
// Mouse messages copy the button bits from their MK flags and send WM_SETCURSOR to any window that
// does not hold the capture.
void OnMessageTaken(const MSG& msg) {
    CState& s = State();
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (msg.wParam < 256) {
            BYTE& b = s.m_sync[msg.wParam];
            if (!(b & 0x80))
                b ^= 1; // toggles on each fresh press
            b |= 0x80;
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (msg.wParam < 256)
            s.m_sync[msg.wParam] &= static_cast<BYTE>(~0x80);
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        s.m_sync[VK_LBUTTON] = (msg.wParam & MK_LBUTTON) ? 0x80 : 0;
        s.m_sync[VK_RBUTTON] = (msg.wParam & MK_RBUTTON) ? 0x80 : 0;
        s.m_sync[VK_MBUTTON] = (msg.wParam & MK_MBUTTON) ? 0x80 : 0;
        if (msg.hwnd && s.m_capture != msg.hwnd)
            SendMessageW(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                         MAKELPARAM(HTCLIENT, static_cast<int>(msg.message)));
        break;
    }
    default:
        break;
    }
}

} // namespace detail

} // namespace plat
