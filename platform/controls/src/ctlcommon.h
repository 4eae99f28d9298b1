// Internal: what the standard controls share — their per-window state kept
// in the window's extra bytes, notifications to the parent, colours from the
// parent, the control font, and the 3-D edges of the classic look.
#pragma once

#include "platform/controls.h"
#include "platform/message.h"

#include <string>

namespace plat::ctl {

/// The combo box sets its edit's text with this message: no EN_CHANGE follows.
inline constexpr UINT kEditSilentSetText = WM_USER + 0x7F0;

/// Registers one control class whose windows keep a state pointer in their extra bytes.
void RegisterControlClass(const WCHAR* name, WNDPROC proc, UINT style, HCURSOR cursor = nullptr);

/// The state object of a control window (null before WM_NCCREATE or after WM_NCDESTROY).
template <class T> T* Get(HWND hwnd) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}
template <class T> void Set(HWND hwnd, T* state) {
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
}
/// The state of a control for a message: made at WM_NCCREATE, deleted at
/// WM_NCDESTROY (null then, and before creation). A procedure passes both
/// messages and a null state on to DefWindowProcW.
template <class T> T* Lifetime(HWND hwnd, UINT message) {
    if (message == 0x0081 /* WM_NCCREATE */)
        Set(hwnd, new T);
    T* state = Get<T>(hwnd);
    if (message == 0x0082 /* WM_NCDESTROY */) {
        delete state;
        Set<T>(hwnd, nullptr);
        return nullptr;
    }
    return state;
}

/// Height of a line of text in the font (the GUI font for null).
int FontHeight(HWND hwnd, HFONT font);
/// The window's text.
std::u16string WindowText(HWND hwnd);
/// The control's style bits.
inline DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
}
/// Has the whole control painted again, with no erase.
inline void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, 0);
}

/// WM_COMMAND (MAKEWPARAM(id, code), hwnd) to the control's parent.
void Notify(HWND hwnd, WORD code);
/// The parent's WM_CTLCOLOR* answer for the control (text and background colours set on dc).
HBRUSH ParentColour(HWND hwnd, HDC dc, UINT message);
/// The font a control draws with: the one WM_SETFONT gave, else the GUI font.
HFONT FontOr(HFONT font);
/// Sends WM_DRAWITEM to the owner; TRUE when it answered.
BOOL DrawItem(HWND owner, DRAWITEMSTRUCT& item);

/// A raised (button) or sunken (field) 2-pixel edge inside r.
void DrawEdge3D(HDC dc, const RECT& r, bool raised);
/// Fills r with a system colour.
void FillSys(HDC dc, const RECT& r, int colour);
/// Draws a one-line text with the control's font in r (DT_* format).
void DrawLabel(HDC dc, HFONT font, const std::u16string& text, RECT r, UINT format,
               COLORREF colour);
/// A dotted focus rectangle.
void DrawFocus(HDC dc, const RECT& r);
/// A small triangle pointing down (1), up (0), left (2) or right (3) centred in r.
void DrawArrow(HDC dc, const RECT& r, int direction, bool enabled);

/// Sends a notification to the parent of a tool tip or other common control (WM_NOTIFY).
LRESULT NotifyParent(HWND hwnd, NMHDR& header);

/// Runs the scroll-bar tracking loop for a scroll-bar control (SB_CTL) or a window bar.
void TrackBar(HWND hwnd, int bar, POINT screen);
/// Paints a scroll-bar control's whole client area.
void PaintBarControl(HWND hwnd, HDC dc);

/// Registers every control class (called once when the layer loads).
void RegisterButton();
void RegisterEdit();
void RegisterStatic();
void RegisterListBox();
void RegisterComboBox();
void RegisterScrollBar();
void RegisterCommon();

/// TRUE for a window of the "Button" class.
bool IsButtonClass(HWND hwnd);

/// The list box of a dropped combo: the combo that owns it (null for a plain list box).
HWND ComboOfList(HWND list);
/// Closes a combo box's list, choosing its selection (ok) or not.
void CloseComboList(HWND combo, bool ok);

} // namespace plat::ctl
