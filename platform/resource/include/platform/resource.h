// The program's resources, declared in code instead of compiled from a
// resource script: menus, strings, bitmaps, accelerator tables, cursors and
// icons, looked up by their numbers as the Win32 loaders do. The program
// registers its tables at start-up; the loaders below then find them.
#pragma once

#include "platform/gdi.h"
#include "platform/window.h"

#include <string>
#include <vector>

namespace plat {

inline constexpr UINT MF_STRING = 0x0, MF_ENABLED = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2,
                      MF_UNCHECKED = 0x0, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                      MF_MENUBREAK = 0x40, MF_OWNERDRAW = 0x100, MF_SEPARATOR = 0x800,
                      MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400;

/// One item of a menu template: a command (id), a separator (MF_SEPARATOR)
/// or a pop-up (its items).
struct TMenuTemplateItem {
    std::u16string m_text;
    UINT m_id = 0;
    UINT m_flags = 0;
    std::vector<TMenuTemplateItem> m_items;
};

inline const WCHAR* IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const WCHAR* IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline const WCHAR* IDC_WAIT = MAKEINTRESOURCEW(32514);
inline const WCHAR* IDC_CROSS = MAKEINTRESOURCEW(32515);
inline const WCHAR* IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline const WCHAR* IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline const WCHAR* IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline const WCHAR* IDC_NO = MAKEINTRESOURCEW(32648);
inline const WCHAR* IDC_HAND = MAKEINTRESOURCEW(32649);
inline const WCHAR* IDC_APPSTARTING = MAKEINTRESOURCEW(32650);
inline const WCHAR* IDI_APPLICATION = MAKEINTRESOURCEW(32512);

/// Registers (or replaces) a resource under its number.
void RegisterMenuResource(UINT id, std::vector<TMenuTemplateItem> items);
void RegisterStringResource(UINT id, std::u16string text);
/// A bitmap as a packed DIB: a bitmap file image ("BM" ...) or a bare DIB (header first).
void RegisterBitmapResource(UINT id, std::vector<BYTE> dib);
void RegisterAcceleratorResource(UINT id, std::vector<ACCEL> entries);
/// A cursor or icon drawn from a packed DIB (its pixels are kept for the back-end; hot spot for
/// cursors).
void RegisterCursorResource(UINT id, std::vector<BYTE> dib, POINT hotSpot);
void RegisterIconResource(UINT id, std::vector<BYTE> dib);

/// The items of a registered menu, null when there is none.
const std::vector<TMenuTemplateItem>* FindMenuResource(UINT id);
/// The text of a registered string, null when there is none.
const std::u16string* FindStringResource(UINT id);
/// Copies a string (cut to the buffer, zero-ended); returns its length, 0 when there is none.
int LoadStringW(HINSTANCE instance, UINT id, WCHAR* buffer, int maxCount);
/// A device bitmap (32-bit, or monochrome for a 1-bit resource) made from a registered bitmap; null
/// when there is none or it is malformed.
HBITMAP LoadBitmapW(HINSTANCE instance, const WCHAR* name);
/// A new accelerator table from a registered one; null when there is none.
HACCEL LoadAcceleratorsW(HINSTANCE instance, const WCHAR* name);
/// A system cursor (IDC_*, with a null instance) or a registered one; null when unknown.
HCURSOR LoadCursorW(HINSTANCE instance, const WCHAR* name);
HICON LoadIconW(HINSTANCE instance, const WCHAR* name);
inline constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0, LR_CREATEDIBSECTION = 0x2000, LR_SHARED = 0x8000;
/// A registered image: a bitmap (with LR_CREATEDIBSECTION a DIB section of the
/// resource's own depth and colour table, else as LoadBitmapW), or a cursor or
/// icon; null when there is none or it is malformed. Sizes are ignored.
HANDLE LoadImageW(HINSTANCE instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags);
/// The packed DIB behind a registered cursor or icon handle (for the back-ends); null for system
/// ones.
const std::vector<BYTE>* CursorImage(HCURSOR cursor);
/// The hot spot of a registered cursor; (0, 0) for any other handle.
POINT CursorHotSpot(HCURSOR cursor);

} // namespace plat
