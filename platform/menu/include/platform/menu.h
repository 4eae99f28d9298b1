// Menus of the window layer, shaped as Win32's: menu handles with items
// (commands, separators, pop-ups, owner-drawn items with their data), the
// menu bar of a top-level window (drawn above its client area), pop-up menus
// tracked with TrackPopupMenu, and the messages the owner window receives
// while a menu is open: WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP
// (where the class library's frames apply their update handlers),
// WM_MEASUREITEM / WM_DRAWITEM for owner-drawn items, WM_MENUSELECT,
// WM_MENUCHAR for a typed letter no item claims, WM_ENTERIDLE (MSGF_MENU)
// whenever the queue runs empty, WM_UNINITMENUPOPUP, WM_EXITMENULOOP.
//
// A grayed or disabled item cannot be chosen: clicking it or pressing Enter
// on it leaves the menu open.
#pragma once

#include "platform/controls.h"
#include "platform/resource.h"
#include "platform/window.h"

#include <string>

namespace plat {

inline constexpr UINT MF_HILITE = 0x80, MF_DEFAULT = 0x1000, MF_RIGHTJUSTIFY = 0x4000,
                      MFT_RADIOCHECK = 0x200, MF_UNHILITE = 0x0;
inline constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0x0,
                      TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0,
                      TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_NONOTIFY = 0x80,
                      TPM_RETURNCMD = 0x100;
inline constexpr WORD MNC_IGNORE = 0, MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;
inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_DATA = 0x20,
                      MIIM_STRING = 0x40, MIIM_FTYPE = 0x100;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    std::uintptr_t dwItemData;
    WCHAR* dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

/// An empty menu bar / pop-up menu; null never (handles are not reused).
HMENU CreateMenu();
HMENU CreatePopupMenu();
/// Destroys a menu and its pop-ups; FALSE for an unknown handle.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
/// Appends an item: a command (id), MF_SEPARATOR, or MF_POPUP (idOrMenu is the
/// pop-up's handle); MF_OWNERDRAW keeps `text` as the item's data instead of a
/// text. Other flags (MF_GRAYED, MF_CHECKED, ...) are kept with the item.
BOOL AppendMenuW(HMENU menu, UINT flags, std::uintptr_t idOrMenu, const WCHAR* text);
/// Inserts before an item found by position (MF_BYPOSITION) or command; -1 appends.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrMenu, const WCHAR* text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrMenu, const WCHAR* text);
/// Removes an item and destroys its pop-up.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
/// Removes an item and keeps its pop-up alive.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
/// Number of items, -1 for an unknown menu.
int GetMenuItemCount(HMENU menu);
/// The command of the item at a position; -1 for a pop-up or no item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
/// The item's flags (for a pop-up the item count in the high byte); -1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
/// Copies the item's text (cut, zero-ended); its length, 0 when none.
int GetMenuStringW(HMENU menu, UINT id, WCHAR* buffer, int maxCount, UINT flags);
/// Sets or clears MF_CHECKED; returns the previous check state, -1 for no item.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
/// Sets MF_ENABLED, MF_GRAYED or MF_DISABLED; returns the previous state, -1 for no item.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);
/// Checks one item of [first, last] with a radio mark and unchecks the others.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
/// A menu made from a registered menu resource (RegisterMenuResource); null when there is none.
HMENU LoadMenuW(HINSTANCE instance, const WCHAR* name);

/// Gives a top-level window a menu bar (null removes it); the client area shrinks by the bar.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);

/// Shows a pop-up menu at a screen point and runs its loop until an item is
/// chosen or the menu is cancelled. With TPM_RETURNCMD returns the chosen
/// command (0 when cancelled) and sends nothing; otherwise posts WM_COMMAND
/// (id, 0) to the owner and returns TRUE, or FALSE when cancelled.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void* params);
/// The screen rectangle of an item (by position) of an open pop-up menu or of
/// the window's menu bar; FALSE when the menu is not shown.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, RECT* rect);
/// Cancels the menu now being tracked.
BOOL EndMenu();

/// The class library's menu object: owns a menu handle it loaded or made.
class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    BOOL LoadMenu(UINT id);
    BOOL CreatePopupMenu();
    BOOL CreateMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL DestroyMenu();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    HMENU GetSubMenu(int position) const { return plat::GetSubMenu(m_hMenu, position); }
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* rect = nullptr) const {
        return plat::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, rect);
    }
    HMENU m_hMenu = nullptr;
};

} // namespace plat
