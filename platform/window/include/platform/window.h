// Windows of the platform layer, shaped as the Win32 window manager.
//
// A window belongs to the thread that made it; its procedure runs on that
// thread. Top-level windows own a 32-bit pixel surface that the back-end
// (headless or SDL, backend.h) shows; child windows draw into their top-level
// window's surface. The layer draws no frames or captions: a top-level
// window's caption and frame are the desktop's (SDL) or absent (headless), so
// its window and client rectangles are the same size; children with WS_BORDER
// or WS_EX_CLIENTEDGE get a 1- or 2-pixel frame the layer paints.
//
// Focus, activation and capture are process-wide (one user-interface thread
// in this system), not per thread as in Win32.
#pragma once

#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/timer.h"

#include <functional>

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
using HICON = HCURSOR;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HDC__;
using HDC = HDC__*;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using ATOM = WORD;

namespace plat {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Window messages (Win32 numbers).
inline constexpr UINT WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                      WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008,
                      WM_ENABLE = 0x000A, WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C,
                      WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
                      WM_CLOSE = 0x0010, WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015,
                      WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020,
                      WM_MOUSEACTIVATE = 0x0021, WM_GETMINMAXINFO = 0x0024, WM_DRAWITEM = 0x002B,
                      WM_MEASUREITEM = 0x002C, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
                      WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
                      WM_NOTIFY = 0x004E, WM_GETICON = 0x007F, WM_SETICON = 0x0080,
                      WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083,
                      WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086,
                      WM_GETDLGCODE = 0x0087, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1,
                      WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3, WM_KEYDOWN = 0x0100,
                      WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
                      WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_IME_STARTCOMPOSITION = 0x010D,
                      WM_IME_ENDCOMPOSITION = 0x010E, WM_IME_COMPOSITION = 0x010F,
                      WM_INITDIALOG = 0x0110, WM_SYSCOMMAND = 0x0112, WM_HSCROLL = 0x0114,
                      WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
                      WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120, WM_ENTERIDLE = 0x0121,
                      WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
                      WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSTATIC = 0x0138,
                      WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
                      WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                      WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
                      WM_MOUSEWHEEL = 0x020A, WM_PARENTNOTIFY = 0x0210, WM_ENTERMENULOOP = 0x0211,
                      WM_EXITMENULOOP = 0x0212, WM_SIZING = 0x0214, WM_CAPTURECHANGED = 0x0215,
                      WM_MOVING = 0x0216, WM_ENTERSIZEMOVE = 0x0231, WM_EXITSIZEMOVE = 0x0232,
                      WM_DROPFILES = 0x0233, WM_IME_CHAR = 0x0286, WM_MOUSELEAVE = 0x02A3,
                      WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
                      WM_UNDO = 0x0304, WM_DESTROYCLIPBOARD = 0x0307, WM_DRAWCLIPBOARD = 0x0308,
                      WM_CHANGECBCHAIN = 0x030D, WM_APP = 0x8000;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000,
                       WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                       WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                       WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                       WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                       WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000,
                       WS_TABSTOP = 0x00010000, WS_MINIMIZEBOX = 0x00020000,
                       WS_MAXIMIZEBOX = 0x00010000, WS_OVERLAPPEDWINDOW = 0x00CF0000,
                       WS_POPUPWINDOW = 0x80880000u;
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_ACCEPTFILES = 0x10,
                       WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80, WS_EX_WINDOWEDGE = 0x100,
                       WS_EX_CLIENTEDGE = 0x200, WS_EX_STATICEDGE = 0x20000,
                       WS_EX_NOACTIVATE = 0x08000000;
inline constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_OWNDC = 0x20,
                      CS_SAVEBITS = 0x800;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

/// WM_SETICON and WM_GETICON: which of a window's two icons.
inline constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
                     SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;
inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                      SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40,
                      SWP_HIDEWINDOW = 0x80, SWP_NOOWNERZORDER = 0x200;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(-3);

inline constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_ID = -12,
                     GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_USERDATA = -21;
inline constexpr int GCLP_HCURSOR = -12, GCLP_HBRBACKGROUND = -10, GCL_STYLE = -26;
inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
                      GW_OWNER = 4, GW_CHILD = 5;
inline constexpr UINT GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3;
inline constexpr WORD WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
/// The edge or corner a WM_SIZING drag moves.
inline constexpr WPARAM WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4,
                        WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6, WMSZ_BOTTOMLEFT = 7,
                        WMSZ_BOTTOMRIGHT = 8;
inline constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020,
                        SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
inline constexpr WPARAM MSGF_DIALOGBOX = 0, MSGF_MENU = 2;
inline constexpr LRESULT HTERROR = -2, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTMENU = 5,
                         HTHSCROLL = 6, HTVSCROLL = 7;
inline constexpr LRESULT MA_ACTIVATE = 1, MA_NOACTIVATE = 3;
inline constexpr UINT RDW_INVALIDATE = 0x1, RDW_INTERNALPAINT = 0x2, RDW_ERASE = 0x4,
                      RDW_VALIDATE = 0x8, RDW_NOERASE = 0x20, RDW_NOCHILDREN = 0x40,
                      RDW_ALLCHILDREN = 0x80, RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200,
                      RDW_FRAME = 0x400, RDW_NOFRAME = 0x800;

// Mouse key states (wParam of mouse messages) and virtual keys.
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8,
                        MK_MBUTTON = 0x10;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
                      VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                      VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
                      VK_KANA = 0x15, VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C,
                      VK_NONCONVERT = 0x1D, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
                      VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                      VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_LWIN = 0x5B,
                      VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_F4 = 0x73, VK_F10 = 0x79,
                      VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
                      VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F12 = 0x7B, VK_NUMLOCK = 0x90,
                      VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
                      VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA,
                      VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                      VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
                      VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_PROCESSKEY = 0xE5;

// Accelerators.
inline constexpr BYTE FVIRTKEY = 0x1, FNOINVERT = 0x2, FSHIFT = 0x4, FCONTROL = 0x8, FALT = 0x10;
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const WCHAR* lpszMenuName;
    const WCHAR* lpszClassName;
};

struct CREATESTRUCTW {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const WCHAR* lpszName;
    const WCHAR* lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

/// Placement of a top-level window (44 bytes; stored by the program in its settings file).
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

/// The integer form of a resource name (a class atom, a cursor, a string ID).
inline const WCHAR* MAKEINTRESOURCEW(std::uintptr_t id) {
    return reinterpret_cast<const WCHAR*>(id);
}
inline bool IS_INTRESOURCE(const WCHAR* p) {
    return reinterpret_cast<std::uintptr_t>(p) < 0x10000;
}

// ---- classes and creation ----

/// Registers a window class for the process; 0 when the name is taken or missing.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(const WCHAR* className, HINSTANCE instance);
/// Copies a registered class's record; FALSE for an unknown class.
BOOL GetClassInfoW(HINSTANCE instance, const WCHAR* className, WNDCLASSW* wc);
std::uintptr_t GetClassLongPtrW(HWND hwnd, int index);
std::uintptr_t SetClassLongPtrW(HWND hwnd, int index, std::uintptr_t value);
/// Copies the class name (cut to the buffer, zero-ended); returns its length, 0 on failure.
int GetClassNameW(HWND hwnd, WCHAR* buffer, int maxCount);

/// Makes a window: WM_GETMINMAXINFO (top-level), WM_NCCREATE, WM_CREATE,
/// WM_SIZE, WM_MOVE, WM_PARENTNOTIFY to a child's parent, and with WS_VISIBLE
/// the show sequence (no WM_NCCALCSIZE: the frame follows the styles). A
/// child's hMenu is its control ID. Null when the class is unknown, a child
/// has no parent, or WM_NCCREATE / WM_CREATE refused (the window is then
/// destroyed). Position CW_USEDEFAULT places top-level windows in a fixed
/// cascade, so the headless screen stays deterministic.
HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param);
/// Destroys a window, its owned windows and its children: WM_PARENTNOTIFY
/// (WM_DESTROY) to a child's parent, WM_DESTROY parent first, WM_NCDESTROY
/// children first; focus, capture and activation move
/// away first. FALSE for an unknown window or one of another thread.
/// (Declared in message.h, which message-only windows also use.)
// BOOL DestroyWindow(HWND hwnd);

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Reads a window value (GWLP_*, or a byte offset into the class's extra bytes).
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
/// Sets a window value and returns the previous one (0 on failure);
/// GWLP_WNDPROC subclasses the window.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
BOOL SetPropW(HWND hwnd, const WCHAR* name, void* data);
void* GetPropW(HWND hwnd, const WCHAR* name);
void* RemovePropW(HWND hwnd, const WCHAR* name);
/// A process-wide message number (0xC000 and up) for a name; the same name gives the same number.
UINT RegisterWindowMessageW(const WCHAR* name);

// ---- text ----
BOOL SetWindowTextW(HWND hwnd, const WCHAR* text);
/// Copies the window's text (WM_GETTEXT); returns the units copied.
int GetWindowTextW(HWND hwnd, WCHAR* buffer, int maxCount);
int GetWindowTextLengthW(HWND hwnd);

// ---- tree and placement ----
/// The parent of a child, the owner of a top-level window (as Win32 does).
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
/// Top-level windows of the process, topmost first.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
/// A top-level window by class and/or caption (either may be null); null when none.
HWND FindWindowW(const WCHAR* className, const WCHAR* windowName);
/// The desktop: a window covering the screen, parent of nothing the program makes.
HWND GetDesktopWindow();

BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
/// Maps points from one window's client coordinates to another's (null: the screen).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
/// The widths (left, top, right, bottom) of the frame the desktop's window manager draws
/// around a top-level window, outside its window rectangle; for a null window, those of a
/// framed window as far as known. Zeros without a window manager or for a child window.
BOOL GetDesktopFrame(HWND hwnd, RECT* extents);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
/// The show state (SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED) and the
/// normal (restored) rectangle; FALSE for an unknown window or a null record.
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
/// Sets the normal rectangle and shows the window with the record's show
/// command. FALSE (and nothing changed) unless the record's length is 44, its
/// show command is known and its rectangle is not inverted.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL BringWindowToTop(HWND hwnd);
/// Shows, hides, minimises or maximises; returns whether it was visible before.
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
/// Enables or disables; returns TRUE when it was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
/// The deepest visible child (or the window itself) under a point in the parent's client
/// coordinates.
HWND ChildWindowFromPoint(HWND parent, POINT point);
/// The deepest visible window of the process under a screen point; null for none.
HWND WindowFromPoint(POINT point);

// ---- painting ----
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
/// Sends WM_PAINT now when the window (or a child) has an invalid area.
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);
/// Starts painting: sends WM_ERASEBKGND when asked, validates, returns a DC
/// clipped to the invalid area.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
/// A device context over the window's client area (null: the whole screen).
HDC GetDC(HWND hwnd);
/// A device context over the whole window, frame included.
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);

// ---- focus, activation, capture, input state ----
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
/// The visible window owned (directly or through other owned windows) by `hwnd` that was
/// active last; `hwnd` itself when it was active last or owns no such window.
HWND GetLastActivePopup(HWND hwnd);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
/// State of a key as of the last input message taken from the queue: bit 15
/// down, bit 0 toggled.
short GetKeyState(int vk);
/// State of a key now: bit 15 down.
short GetAsyncKeyState(int vk);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL MessageBeep(UINT type);

// ---- carets (state only; the edit control draws it) ----
BOOL CreateCaret(HWND hwnd, void* bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT milliseconds);

// ---- accelerators ----
HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
/// For WM_KEYDOWN / WM_SYSKEYDOWN matching an entry (with Shift, Ctrl, Alt
/// exactly as the entry says), sends WM_COMMAND (MAKEWPARAM(cmd, 1), 0) to
/// the window and returns TRUE; FALSE otherwise.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, const MSG* msg);

// ---- modal loops ----
/// Runs a nested message loop for a modal window: disables the window's
/// owner, shows and activates the window, and dispatches messages until
/// EndDialog is called for it (or WM_QUIT arrives, which is posted again and
/// ends the loop with -1). Each time the queue runs empty after messages
/// (timers and paints included) were processed, the owner is sent
/// WM_ENTERIDLE (MSGF_DIALOGBOX, window). A window already ended (EndDialog
/// during WM_INITDIALOG) is not shown: its result comes back at once. The owner is enabled again
/// and activated before the result is returned; the caller destroys the window. preTranslate (may
/// be empty) sees each message first; TRUE swallows it.
INT_PTR RunModalLoop(HWND hwnd, const std::function<BOOL(MSG*)>& preTranslate = {});
/// Ends the modal loop of the window with the result; FALSE for an unknown window.
BOOL EndDialog(HWND hwnd, INT_PTR result);
/// Ends every modal loop of the calling thread's windows with the result, as EndDialog does
/// (each loop returns once the code it runs now comes back to it).
void EndModalLoops(INT_PTR result);
/// Counts, while it lives, a message loop the calling thread runs inside the handling of a
/// message: a box's, a menu's, a drag's (RunModalLoop and RunNestedLoop count theirs).
class CNestedLoop {
public:
    CNestedLoop();
    ~CNestedLoop();
    CNestedLoop(const CNestedLoop&) = delete;
    CNestedLoop& operator=(const CNestedLoop&) = delete;
};
/// How many such loops run now on the calling thread (0 in the main loop).
int NestedLoopDepth();
/// A nested loop for menus and drags: dispatches messages until done()
/// returns true, sending WM_ENTERIDLE (msgf, source) to the owner each time
/// the queue runs empty after messages were processed. FALSE when WM_QUIT ended it (WM_QUIT is
/// posted again).
BOOL RunNestedLoop(HWND owner, WPARAM msgf, HWND source, const std::function<bool()>& done);

/// A function the calling thread has called with each window it makes, before
/// the window's first message (the class library attaches its objects so).
using CREATEHOOK = void (*)(HWND hwnd);
void SetThreadCreateHook(CREATEHOOK hook);

/// Handles every message now pending on the calling thread (sent, posted,
/// paint and due timers) and returns without waiting; for tests and tools.
void PumpMessages();
/// Tells whether the window system has windows of the calling thread that need painting.
BOOL HasPendingPaint();

} // namespace plat
