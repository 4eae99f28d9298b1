// Internal: the window table and the state shared by the window system's
// files (windows, painting, focus and input, timers, modal loops).
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"
#include "../../gdi/src/gdiobj.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::win {

struct TClass {
    std::u16string m_name;
    WNDCLASSW m_wc{};
    std::vector<BYTE> m_extra;
};

/// Scroll state of one bar: a window's horizontal (0) or vertical (1) bar, or
/// a scroll-bar control's own (2).
struct TBarState {
    int m_min = 0;
    int m_max = 100;
    UINT m_page = 0;
    int m_pos = 0;
    int m_trackPos = 0;
    bool m_tracking = false;
    bool m_disabled = false;
};

struct CWindow {
    HWND m_hwnd = nullptr;
    DWORD m_thread = 0;
    std::shared_ptr<TClass> m_class;
    WNDPROC m_proc = nullptr;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    HWND m_parent = nullptr;     // children only
    HWND m_owner = nullptr;      // top-level only
    HWND m_lastActive = nullptr; // the owned window activated last (top-level only)
    bool m_messageOnly = false;
    std::vector<HWND> m_children; // Z-order, top first
    RECT m_rect{};                // parent's client coordinates (screen for top-level)
    RECT m_restore{};             // placement before minimise or maximise
    std::u16string m_text;
    HICON m_icons[2] = {}; // WM_SETICON: ICON_SMALL, ICON_BIG
    LONG_PTR m_userData = 0;
    LONG_PTR m_id = 0;
    HINSTANCE m_instance = nullptr;
    std::vector<BYTE> m_extra;
    std::map<std::u16string, void*> m_props;
    gdi::CRegion m_update; // client coordinates
    bool m_erase = false;
    bool m_destroying = false;
    std::shared_ptr<gdi::CBitmapObj> m_surface; // top-level windows
    bool m_modal = false;
    bool m_ended = false;
    INT_PTR m_result = 0;
    TBarState m_bars[3];
    HMENU m_menu = nullptr; // a top-level window's menu bar
};

struct CState {
    std::recursive_mutex m_mutex;
    std::unordered_map<HWND, std::shared_ptr<CWindow>> m_windows;
    std::map<std::u16string, std::shared_ptr<TClass>> m_classes;
    std::vector<HWND> m_topLevels; // Z-order, top first
    std::uintptr_t m_next = 0x10000;
    HWND m_focus = nullptr;
    HWND m_active = nullptr;
    HWND m_capture = nullptr;
    HWND m_desktop = nullptr;
    int m_cascade = 0;
    std::set<HWND> m_dirty; // top-level surfaces drawn since last presented
    std::map<std::u16string, UINT> m_registered;
    POINT m_cursor{0, 0};
    BYTE m_async[256] = {};
    BYTE m_sync[256] = {};
    HCURSOR m_cursorShape = nullptr;
    DWORD m_backendThread = 0;
    HWND m_sizeMove = nullptr;    // the top-level window the desktop is sizing
    std::vector<HWND> m_stacking; // the shown top-level windows as the back-end last heard
};

CState& State();
/// Whether a message lies in a message filter's range (0, 0 takes every message).
inline bool InRange(UINT m, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (m >= lo && m <= hi);
}
std::shared_ptr<CWindow> Find(HWND hwnd);
/// Lowercased class-name key.
std::u16string ClassKey(const WCHAR* name);

/// Offset of the client area inside the window (frame width).
int FrameWidth(const CWindow& w);
/// Width of a window's vertical bar / height of its horizontal bar while shown.
int ScrollBarSize();
/// Height of the menu bar a top-level window shows above its client area (0 without a menu).
int MenuBarHeight(const CWindow& w);
/// A shown bar's rectangle in window coordinates (empty when the window has no such bar).
RECT NonClientBarRect(const CWindow& w, int bar);
/// Client rectangle in the window's own client coordinates.
RECT ClientRect(const CWindow& w);
/// Screen position of the window's client origin / window origin. Caller holds the lock.
POINT ClientOrigin(const CWindow& w);
POINT WindowOrigin(const CWindow& w);
/// The top-level ancestor (itself for a top-level window). Caller holds the lock.
std::shared_ptr<CWindow> Root(const std::shared_ptr<CWindow>& w);
/// Visible part of the window (client or whole) in its top-level surface's coordinates.
gdi::CRegion VisibleRegion(const std::shared_ptr<CWindow>& w, bool client);
/// True when the window and all its ancestors are visible.
bool Shown(const CWindow& w);
void MarkDirty(HWND topLevel);
/// Brings a top-level window to the top with its owned windows above it.
void RaiseTopLevel(HWND hwnd);
/// Tells the back-end the order of the shown top-level windows when it changed.
void SyncStacking();
/// The deepest visible window of a shown top-level window under a screen point (the window
/// itself outside its children); null when the window is not a shown top-level window.
HWND WindowInTopLevelAt(HWND topLevel, POINT screen);

/// Invalidates part of the client area (null: all) and the children beneath it.
void Invalidate(const std::shared_ptr<CWindow>& w, const RECT* rect, bool erase);
/// Moves activation; sends the activation messages.
void Activate(HWND hwnd, WORD how);
/// Sets the focus with WM_KILLFOCUS / WM_SETFOCUS.
HWND Focus(HWND hwnd);
/// Timers of a window that is being destroyed.
void KillWindowTimers(HWND hwnd);
/// Starting state of the keyboard for tests.
void ResetInputState();
/// A top-level window's size limits: the defaults, then its WM_GETMINMAXINFO answer.
MINMAXINFO TrackLimits(HWND hwnd);
/// True when the window's size is held within its track limits (a sizing border, or an
/// overlapped window).
bool KeepsTrackLimits(DWORD style);
/// Tells the back-end a window's size limits (the desktop's resizing keeps them too).
void TellLimits(HWND hwnd, const MINMAXINFO& limits);
/// Sends WM_SIZE (with the window's show state) and WM_MOVE for its current place.
void SendSizeMove(HWND hwnd);
/// A size held within a window's track limits.
SIZE WithinLimits(const MINMAXINFO& limits, LONG cx, LONG cy);

} // namespace plat::win

namespace plat::detail {
/// Paints a window's scroll bars and menu bar (the controls and menu concerns).
void PaintNonClientBars(HWND hwnd);
/// Hit-tests a screen point against a window's bars: HTVSCROLL, HTHSCROLL, HTMENU or HTNOWHERE.
LRESULT NonClientBarHit(HWND hwnd, POINT screen);
/// Tracks a press on a window's scroll bar until the button is released.
void TrackScrollBar(HWND hwnd, int bar, POINT screen);
/// Opens the menu bar's item under a screen point (or the first one from the keyboard).
void TrackMenuBar(HWND hwnd, POINT screen, bool fromKeyboard);
/// Paints a top-level window's menu bar; tells whether a screen point lies on it.
void PaintMenuBar(HWND hwnd);
bool MenuBarContains(HWND hwnd, POINT screen);

} // namespace plat::detail
