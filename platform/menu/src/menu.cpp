// Menus: the menu objects behind the handles, the pop-up menu windows (class
// "#32768"), the tracking loop shared by TrackPopupMenu and the menu bar, and
// the menu bar drawn above a top-level window's client area.
//
// The tracking loop works as the system's: the first pop-up takes the mouse
// capture and the loop reads every message itself. Keys (arrows, Enter,
// Escape, letters) and mouse messages drive the open pop-ups; everything else
// (paint, timers, posted messages) is dispatched as usual; each time the
// queue runs empty the owner gets WM_ENTERIDLE (MSGF_MENU, pop-up). Each
// pop-up, when it opens, first sends WM_INITMENUPOPUP to the owner (so update
// handlers can check and gray items), then measures its items (WM_MEASUREITEM
// for owner-drawn ones) and draws them (WM_DRAWITEM for owner-drawn ones).
#include "platform/menu.h"

#include "../../controls/src/ctlcommon.h"
#include "../../window/src/winstate.h"
#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/gdi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

namespace {

struct TItem {
    UINT m_flags = 0;
    UINT m_id = 0;
    std::u16string m_text;
    HMENU m_sub = nullptr;
    // Application data for an owner-drawn entry. MakeItem fills it from the text pointer when
    // MF_OWNERDRAW is set, and it is handed back to the owner in MEASUREITEMSTRUCT and
    // DRAWITEMSTRUCT.
    std::uintptr_t m_data = 0;
};

// The object behind an HMENU. Its items are read and written under the registry's recursive mutex;
// readers elsewhere copy m_items under the lock and then work on the copy.
struct CMenuObj {
    std::vector<TItem> m_items;
    // Set for CreatePopupMenu menus, and for any menu once MakeItem attaches it to a pop-up entry.
    bool m_popup = false;
};

// Maps handles to menu objects. Handles come from m_next, which grows by 4 per menu and is never
// reset, so a destroyed handle is never handed out again within the process.
struct CMenus {
    std::recursive_mutex m_mutex;
    std::map<HMENU, std::shared_ptr<CMenuObj>> m_menus;
    std::uintptr_t m_next = 0x50000;
};

// The registry is allocated once and never deleted, so it stays usable from code that runs during
// static destruction.
CMenus& M() {
    static auto* m = new CMenus;
    return *m;
}

// Returns shared ownership, so an object fetched here stays alive even if DestroyMenu erases its
// handle while the caller still uses it. An unknown handle gives nullptr.
std::shared_ptr<CMenuObj> Obj(HMENU menu) {
    std::lock_guard lock(M().m_mutex);
    auto it = M().m_menus.find(menu);
    return it == M().m_menus.end() ? nullptr : it->second;
}

HMENU Make(bool popup) {
    std::lock_guard lock(M().m_mutex);
    HMENU h = reinterpret_cast<HMENU>(M().m_next);
    M().m_next += 4;
    auto obj = std::make_shared<CMenuObj>();
    obj->m_popup = popup;
    M().m_menus.emplace(h, obj);
    return h;
}

// The index of an item by position or by command (searching pop-ups too); the
// menu that holds it comes back in `holder`.
int Locate(HMENU menu, UINT position, UINT flags, HMENU& holder) {
    // A lookup by command first scans this menu's own command items, then descends into each
    // pop-up in order, so the first match in a depth-first walk wins. Pop-up entries never match
    // by command. An unknown menu returns -1 and leaves holder untouched.
    auto obj = Obj(menu);
    if (!obj)
        return -1;
    if (flags & MF_BYPOSITION) {
        // By position, holder is set even when the position is out of range, so callers must check
        // for -1 before they trust holder.
        holder = menu;
        return position < obj->m_items.size() ? static_cast<int>(position) : -1;
    }
    for (std::size_t i = 0; i < obj->m_items.size(); ++i) {
        const TItem& it = obj->m_items[i];
        if (!(it.m_flags & MF_POPUP) && it.m_id == position) {
            holder = menu;
            return static_cast<int>(i);
        }
    }
    for (const TItem& it : obj->m_items)
        if (it.m_sub) {
            // The nested call overwrites holder only when it finds the item.
            const int found = Locate(it.m_sub, position, flags, holder);
            if (found >= 0)
                return found;
        }
    return -1;
}

// Builds an item from AppendMenu-style arguments. idOrMenu is a sub-menu handle when MF_POPUP is
// set and a command id otherwise.
TItem MakeItem(UINT flags, std::uintptr_t idOrMenu, const WCHAR* text) {
    TItem item;
    // MF_BYPOSITION only says how a call addresses an item, so it is not stored.
    item.m_flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP) {
        item.m_sub = reinterpret_cast<HMENU>(idOrMenu);
        if (auto sub = Obj(item.m_sub))
            sub->m_popup = true;
    } else {
        item.m_id = static_cast<UINT>(idOrMenu);
    }
    // For an owner-drawn item the third argument is opaque data rather than a string. A separator
    // keeps no text.
    if (flags & MF_OWNERDRAW)
        item.m_data = reinterpret_cast<std::uintptr_t>(text);
    else if (text && !(flags & MF_SEPARATOR))
        item.m_text = text;
    return item;
}

bool Disabled(const TItem& it) {
    return (it.m_flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

// Only separators are excluded here. Grayed items still count, and Disabled filters them out where
// that matters.
bool Selectable(const TItem& it) {
    return !(it.m_flags & MF_SEPARATOR);
}

} // namespace

HMENU CreateMenu() {
    return Make(false);
}

HMENU CreatePopupMenu() {
    return Make(true);
}

// Removes the handle from the registry under the lock, then destroys each sub-menu outside it. A
// handle that is already gone returns 0, which also ends the recursion for a sub-menu that was
// destroyed earlier.
BOOL DestroyMenu(HMENU menu) {
    std::shared_ptr<CMenuObj> obj;
    {
        std::lock_guard lock(M().m_mutex);
        auto it = M().m_menus.find(menu);
        if (it == M().m_menus.end())
            return 0;
        obj = it->second;
        M().m_menus.erase(it);
    }
    for (const TItem& it : obj->m_items)
        if (it.m_sub)
            DestroyMenu(it.m_sub);
    return 1;
}

BOOL IsMenu(HMENU menu) {
    return Obj(menu) ? 1 : 0;
}

// Appends to the end of the given menu only; nested menus are not searched.
BOOL AppendMenuW(HMENU menu, UINT flags, std::uintptr_t idOrMenu, const WCHAR* text) {
    auto obj = Obj(menu);
    if (!obj)
        return 0;
    std::lock_guard lock(M().m_mutex);
    obj->m_items.push_back(MakeItem(flags, idOrMenu, text));
    return 1;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrMenu,
                 const WCHAR* text) {
    auto obj = Obj(menu);
    if (!obj)
        return 0;
    HMENU holder = menu;
    // Position -1 means append. Otherwise the item is found by position or by command, possibly in
    // a nested pop-up, and the new item goes in front of it in the menu that holds it. When
    // nothing is found, the new item is appended to the top-level menu.
    int at = position == static_cast<UINT>(-1) ? -1 : Locate(menu, position, flags, holder);
    auto target = Obj(holder);
    std::lock_guard lock(M().m_mutex);
    if (at < 0) {
        obj->m_items.push_back(MakeItem(flags, idOrMenu, text));
        return 1;
    }
    target->m_items.insert(target->m_items.begin() + at, MakeItem(flags, idOrMenu, text));
    return 1;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, std::uintptr_t idOrMenu,
                 const WCHAR* text) {
    HMENU holder = menu;
    // The whole item is replaced: text, id, sub-menu and flags. A checked or grayed state survives
    // only if it is passed again in flags.
    const int at = Locate(menu, position, flags, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj)
        return 0;
    std::lock_guard lock(M().m_mutex);
    obj->m_items[static_cast<std::size_t>(at)] = MakeItem(flags, idOrMenu, text);
    return 1;
}

namespace {

// Shared body of DeleteMenu and RemoveMenu. The item is erased from the menu that holds it, and
// its sub-menu is destroyed only when destroy is true. After RemoveMenu the caller still owns a
// live sub-menu handle.
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
    HMENU holder = menu;
    const int at = Locate(menu, position, flags, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj)
        return 0;
    HMENU sub;
    {
        std::lock_guard lock(M().m_mutex);
        sub = obj->m_items[static_cast<std::size_t>(at)].m_sub;
        obj->m_items.erase(obj->m_items.begin() + at);
    }
    // DestroyMenu runs only after the lock block has ended.
    if (destroy && sub)
        DestroyMenu(sub);
    return 1;
}

} // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return Remove(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return Remove(menu, position, flags, false);
}

int GetMenuItemCount(HMENU menu) {
    auto obj = Obj(menu);
    std::lock_guard lock(M().m_mutex);
    // An unknown handle gives -1, which callers can tell apart from 0 for an empty menu.
    return obj ? static_cast<int>(obj->m_items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto obj = Obj(menu);
    std::lock_guard lock(M().m_mutex);
    if (!obj || position < 0 || static_cast<std::size_t>(position) >= obj->m_items.size())
        return static_cast<UINT>(-1);
    const TItem& it = obj->m_items[static_cast<std::size_t>(position)];
    // Pop-up entries have no command id and report -1, as do out-of-range positions.
    return (it.m_flags & MF_POPUP) ? static_cast<UINT>(-1) : it.m_id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    auto obj = Obj(menu);
    std::lock_guard lock(M().m_mutex);
    if (!obj || position < 0 || static_cast<std::size_t>(position) >= obj->m_items.size())
        return nullptr;
    return obj->m_items[static_cast<std::size_t>(position)].m_sub;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    HMENU holder = menu;
    const int at = Locate(menu, id, flags, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj)
        return static_cast<UINT>(-1);
    std::lock_guard lock(M().m_mutex);
    const TItem& it = obj->m_items[static_cast<std::size_t>(at)];
    // Only the low 16 flag bits are returned. A pop-up entry adds MF_POPUP and puts its sub-menu's
    // item count in bits 8 and up: a sub-menu with 3 items gives 0x300 | MF_POPUP plus the entry's
    // state bits.
    UINT state = it.m_flags & 0xFFFF & ~static_cast<UINT>(MF_POPUP);
    if (it.m_sub)
        state |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(it.m_sub)) << 8);
    return state;
}

int GetMenuStringW(HMENU menu, UINT id, WCHAR* buffer, int maxCount, UINT flags) {
    HMENU holder = menu;
    const int at = Locate(menu, id, flags, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj)
        return 0;
    std::lock_guard lock(M().m_mutex);
    const std::u16string& t = obj->m_items[static_cast<std::size_t>(at)].m_text;
    // With no buffer the full length is returned, so the caller can size one. Otherwise the text
    // is cut to maxCount - 1 characters and always terminated: "Open" with maxCount 3 writes "Op"
    // and returns 2.
    if (!buffer || maxCount <= 0)
        return static_cast<int>(t.size());
    const int n = std::min<int>(static_cast<int>(t.size()), maxCount - 1);
    std::copy_n(t.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    HMENU holder = menu;
    // The check argument is both the MF_BYPOSITION selector and the new state, and only its
    // MF_CHECKED bit is applied. The previous MF_CHECKED bit is returned, or -1 when the item is
    // not found.
    const int at = Locate(menu, id, check, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj)
        return static_cast<DWORD>(-1);
    std::lock_guard lock(M().m_mutex);
    TItem& it = obj->m_items[static_cast<std::size_t>(at)];
    const DWORD old = it.m_flags & MF_CHECKED;
    it.m_flags = (it.m_flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    HMENU holder = menu;
    // Only MF_GRAYED and MF_DISABLED are copied from enable, so passing neither clears both. The
    // previous pair of bits is returned, or -1 when the item is not found.
    const int at = Locate(menu, id, enable, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj)
        return -1;
    std::lock_guard lock(M().m_mutex);
    TItem& it = obj->m_items[static_cast<std::size_t>(at)];
    const BOOL old = static_cast<BOOL>(it.m_flags & (MF_GRAYED | MF_DISABLED));
    it.m_flags = (it.m_flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Works on the direct items of menu only, keyed by position or by id. Example by position with
// first 0, last 2, check 1: item 1 gets MF_CHECKED and MFT_RADIOCHECK, items 0 and 2 lose
// MF_CHECKED, later items are untouched, and the result is 1.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    auto obj = Obj(menu);
    if (!obj)
        return 0;
    std::lock_guard lock(M().m_mutex);
    bool found = false;
    for (std::size_t i = 0; i < obj->m_items.size(); ++i) {
        TItem& it = obj->m_items[i];
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : it.m_id;
        if (key < first || key > last)
            continue;
        if (key == check) {
            it.m_flags |= MF_CHECKED | MFT_RADIOCHECK;
            found = true;
        } else {
            it.m_flags &= ~MF_CHECKED;
        }
    }
    return found ? 1 : 0;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
    HMENU holder = menu;
    const int at = Locate(menu, item, byPosition ? MF_BYPOSITION : 0, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj || !info)
        return 0;
    std::lock_guard lock(M().m_mutex);
    const TItem& it = obj->m_items[static_cast<std::size_t>(at)];
    // Each field is filled only when its MIIM_ bit is set in fMask; every other field keeps what
    // the caller put there.
    if (info->fMask & MIIM_FTYPE)
        info->fType = it.m_flags & (MF_SEPARATOR | MF_OWNERDRAW | MFT_RADIOCHECK | 0x80000000u);
    if (info->fMask & MIIM_STATE)
        info->fState = it.m_flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (info->fMask & MIIM_ID)
        info->wID = it.m_id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it.m_sub;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.m_data;
    if (info->fMask & MIIM_STRING) {
        // cch holds the buffer size on entry and the full text length on exit, even when the copy
        // was cut short or no buffer was given.
        if (info->dwTypeData && info->cch > 0) {
            const std::size_t n = std::min<std::size_t>(it.m_text.size(), info->cch - 1);
            std::copy_n(it.m_text.begin(), n, info->dwTypeData);
            info->dwTypeData[n] = 0;
        }
        info->cch = static_cast<UINT>(it.m_text.size());
    }
    return 1;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    HMENU holder = menu;
    const int at = Locate(menu, item, byPosition ? MF_BYPOSITION : 0, holder);
    auto obj = Obj(holder);
    if (at < 0 || !obj || !info)
        return 0;
    std::lock_guard lock(M().m_mutex);
    TItem& it = obj->m_items[static_cast<std::size_t>(at)];
    // Type bits and state bits are replaced as separate groups, so MIIM_STATE alone leaves the
    // separator, owner-draw and radio bits alone.
    if (info->fMask & MIIM_FTYPE)
        it.m_flags = (it.m_flags & ~(MF_SEPARATOR | MF_OWNERDRAW | MFT_RADIOCHECK | 0x80000000u)) |
                     (info->fType & (MF_SEPARATOR | MF_OWNERDRAW | MFT_RADIOCHECK | 0x80000000u));
    if (info->fMask & MIIM_STATE)
        it.m_flags =
            (it.m_flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT)) |
            (info->fState & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT));
    if (info->fMask & MIIM_ID)
        it.m_id = info->wID;
    // MF_POPUP is kept in step with m_sub, since other code tests one or the other to decide
    // whether an item opens a pop-up.
    if (info->fMask & MIIM_SUBMENU) {
        it.m_sub = info->hSubMenu;
        if (it.m_sub)
            it.m_flags |= MF_POPUP;
        else
            it.m_flags &= ~MF_POPUP;
    }
    if (info->fMask & MIIM_DATA)
        it.m_data = info->dwItemData;
    // A null dwTypeData leaves the text unchanged even when MIIM_STRING is set.
    if ((info->fMask & MIIM_STRING) && info->dwTypeData)
        it.m_text = info->dwTypeData;
    return 1;
}

namespace {

// Builds depth-first from the template. Each pop-up entry's sub-menu is built as a pop-up menu
// before the entry is appended to its parent, and the top level is a bar menu when popup is false.
HMENU Build(const std::vector<TMenuTemplateItem>& items, bool popup) {
    HMENU menu = Make(popup);
    for (const TMenuTemplateItem& t : items) {
        if (t.m_flags & MF_POPUP)
            AppendMenuW(menu, t.m_flags, reinterpret_cast<std::uintptr_t>(Build(t.m_items, true)),
                        t.m_text.c_str());
        else
            AppendMenuW(menu, t.m_flags, t.m_id, t.m_text.c_str());
    }
    return menu;
}

} // namespace

HMENU LoadMenuW(HINSTANCE, const WCHAR* name) {
    // The name is taken as an integer resource id, the form MAKEINTRESOURCEW produces. When no
    // template has that id, nullptr comes back.
    const auto* items = FindMenuResource(static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)));
    return items ? Build(*items, false) : nullptr;
}

// ---- drawing and measuring items ----

namespace {

// Pop-up row layout in pixels. kCheckWidth is the left column for check marks, and kTextRight is
// the gap after the label and after the accelerator; the sub-menu arrow sits in that last gap.
// kBarPadding goes on each side of a bar item's text.
constexpr int kCheckWidth = 20, kTextRight = 16, kSeparatorHeight = 8, kBarPadding = 8;

// Per-window data of a "#32768" pop-up. Open fills m_menu, m_owner and m_rects after the window is
// created; m_hot is the highlighted row, -1 for none.
struct TPopup {
    HMENU m_menu = nullptr;
    HWND m_owner = nullptr;
    int m_hot = -1;
    std::vector<RECT> m_rects;
    HWND m_child = nullptr; // the open pop-up of the hot item
};

// Splits item text at its first tab into the label and the accelerator text, which is drawn
// right-aligned. With no tab the accelerator part is empty.
std::pair<std::u16string, std::u16string> Split(const std::u16string& text) {
    const std::size_t tab = text.find(u'\t');
    if (tab == std::u16string::npos)
        return {text, u""};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

// Created on first use from the system's menu font and kept for the life of the process. Measuring
// and drawing use this one font, so their sizes agree.
HFONT MenuFont() {
    static HFONT font = [] {
        NONCLIENTMETRICSW m{};
        m.cbSize = sizeof m;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
        return CreateFontIndirectW(&m.lfMenuFont);
    }();
    return font;
}

SIZE TextSize(HDC dc, const std::u16string& text) {
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only measures, so r's right and bottom become the text's width and height.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right, r.bottom};
}

// Item rectangles of a pop-up, in its client coordinates; its size in `size`.
std::vector<RECT> Measure(HMENU menu, HWND owner, SIZE& size) {
    auto obj = Obj(menu);
    std::vector<RECT> rects;
    if (!obj)
        return rects;
    // The items are copied under the lock because WM_MEASUREITEM goes out to the owner during the
    // loop below.
    std::vector<TItem> items;
    {
        std::lock_guard lock(M().m_mutex);
        items = obj->m_items;
    }
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    // Each text row is at least the system menu height, and at least the font height plus 4.
    const int rowHeight =
        std::max(GetSystemMetrics(SM_CYMENU), static_cast<int>(TextSize(dc, u"Ag").cy) + 4);
    int width = 0, y = 1;
    std::vector<int> heights;
    for (const TItem& it : items) {
        int w = 0, h = rowHeight;
        if (it.m_flags & MF_SEPARATOR) {
            h = kSeparatorHeight;
        } else if (it.m_flags & MF_OWNERDRAW) {
            // itemHeight starts at the text row height, so an owner that leaves it alone gets a
            // standard row. The width the owner returns gets the check column added.
            MEASUREITEMSTRUCT mi{ODT_MENU, 0, it.m_id, 0, static_cast<UINT>(rowHeight), it.m_data};
            if (owner)
                SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
            w = static_cast<int>(mi.itemWidth) + kCheckWidth;
            h = static_cast<int>(mi.itemHeight);
        } else {
            auto [label, accel] = Split(it.m_text);
            // A text row needs the check column, the label and a gap, plus the accelerator and
            // another gap when there is one. A 50-wide label with a 30-wide accelerator gives 20 +
            // 50 + 16 + 30 + 16 = 132.
            w = kCheckWidth + TextSize(dc, label).cx + kTextRight +
                (accel.empty() ? 0 : TextSize(dc, accel).cx + kTextRight);
        }
        width = std::max(width, w);
        heights.push_back(h);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // Two pixels are added for the border, and no pop-up is narrower than 60.
    width = std::max(width + 4, 60);
    for (int h : heights) {
        // Rows begin at y 1, inside the 1-pixel border, and span x 1 to width - 1. Two rows of 20
        // and a separator give rows at 1 and 21, a separator at 41 ending at 49, and a window
        // height of 50.
        rects.push_back(RECT{1, y, width - 1, y + h});
        y += h;
    }
    size = SIZE{width, y + 1};
    return rects;
}

void DrawItem(HDC dc, HWND owner, HMENU menu, const TItem& it, const RECT& r, bool hot) {
    if (it.m_flags & MF_SEPARATOR) {
        // A separator is a 1-pixel shadow line above a 1-pixel highlight line at the row's middle,
        // inset 2 pixels at each end.
        const int y = (r.top + r.bottom) / 2;
        ctl::FillSys(dc, RECT{r.left + 2, y - 1, r.right - 2, y}, COLOR_BTNSHADOW);
        ctl::FillSys(dc, RECT{r.left + 2, y, r.right - 2, y + 1}, COLOR_BTNHIGHLIGHT);
        return;
    }
    const bool disabled = Disabled(it);
    if (it.m_flags & MF_OWNERDRAW) {
        DRAWITEMSTRUCT di{ODT_MENU,
                          0,
                          it.m_id,
                          ODA_DRAWENTIRE,
                          static_cast<UINT>((hot ? ODS_SELECTED : 0) |
                                            ((it.m_flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                                            ((it.m_flags & MF_DISABLED) ? ODS_DISABLED : 0) |
                                            ((it.m_flags & MF_CHECKED) ? ODS_CHECKED : 0)),
                          reinterpret_cast<HWND>(menu),
                          dc,
                          r,
                          it.m_data};
        // RestoreDC undoes whatever the owner changed in the DC, so it does not carry over to the
        // next item painted. The menu handle travels in hwndItem.
        if (owner) {
            const int saved = SaveDC(dc);
            SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
            RestoreDC(dc, saved);
        }
        return;
    }
    ctl::FillSys(dc, r, hot ? COLOR_HIGHLIGHT : COLOR_MENU);
    // Disabled text wins over highlight, so a hot grayed item draws gray text on the highlight
    // colour.
    const COLORREF colour = disabled ? GetSysColor(COLOR_GRAYTEXT)
                            : hot    ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : GetSysColor(COLOR_MENUTEXT);
    if (it.m_flags & MF_CHECKED) {
        const int cx = r.left + kCheckWidth / 2, cy = (r.top + r.bottom) / 2;
        if (it.m_flags & MFT_RADIOCHECK) {
            // Draws a filled disc: the 5x5 block minus its four corners, 21 pixels.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx * dx + dy * dy <= 5)
                        SetPixel(dc, cx + dx, cy + dy, colour);
        } else {
            // Draws a tick two pixels thick. Columns cx-3 to cx+3 go down from cy-1 to cy+2 over
            // steps 0 to 3, then climb back to cy-1 at step 6.
            for (int i = 0; i < 7; ++i) {
                const int ty = i < 3 ? cy - 1 + i : cy + 3 - (i - 2);
                for (int k = 0; k < 2; ++k)
                    SetPixel(dc, cx - 3 + i, ty + k, colour);
            }
        }
    }
    auto [label, accel] = Split(it.m_text);
    // Label and accelerator share one rectangle: the label aligns left after the check column, and
    // the accelerator aligns right, ending kTextRight short of the edge where the arrow goes.
    RECT t{r.left + kCheckWidth, r.top, r.right - kTextRight, r.bottom};
    ctl::DrawLabel(dc, MenuFont(), label, t, DT_SINGLELINE | DT_VCENTER | DT_LEFT, colour);
    if (!accel.empty())
        ctl::DrawLabel(dc, MenuFont(), accel, t,
                       DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, colour);
    // The arrow is drawn in its normal form only when the item is enabled.
    if (it.m_sub)
        ctl::DrawArrow(dc, RECT{r.right - kTextRight, r.top, r.right, r.bottom}, 3, !disabled);
}

LRESULT CALLBACK_Popup(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    // p stays null until the data is attached, so a paint can run with only the frame to draw.
    auto* p = ctl::Lifetime<TPopup>(hwnd, m);
    switch (m) {
    // The pop-up must never take activation: the owner stays active while the tracking loop reads
    // messages for it.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // WM_PAINT fills the whole client area, so background erasing is skipped.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        ctl::FillSys(dc, c, COLOR_MENU);
        ctl::DrawEdge3D(dc, c, true);
        if (p) {
            auto obj = Obj(p->m_menu);
            std::vector<TItem> items;
            if (obj) {
                // The items are copied so the lock is not held while DrawItem sends WM_DRAWITEM to
                // the owner.
                std::lock_guard lock(M().m_mutex);
                items = obj->m_items;
            }
            for (std::size_t i = 0; i < items.size() && i < p->m_rects.size(); ++i) {
                // Rows lose one more pixel on each side, so the highlight stays off the 3D edge.
                RECT r = p->m_rects[i];
                r.left += 1;
                r.right -= 1;
                DrawItem(dc, p->m_owner, p->m_menu, items[i], r, static_cast<int>(i) == p->m_hot);
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

// Registers the pop-up class during static initialisation, before any menu can be tracked.
const bool g_registered = [] {
    ctl::RegisterControlClass(u"#32768", CALLBACK_Popup, CS_SAVEBITS);
    return true;
}();

// ---- the tracking loop ----

struct TTracker {
    // Receives every notification of the session and the final WM_COMMAND.
    HWND m_owner = nullptr;
    // The TrackPopupMenu flags; zero in a bar session, so a bar session always notifies.
    UINT m_flags = 0;
    std::vector<HWND> m_popups; // open pop-ups, the first one at the bottom
    bool m_done = false;
    // The chosen command id; it stays 0 when the menu is cancelled.
    UINT m_result = 0;
    HWND m_bar = nullptr;     // the window whose menu bar is tracked, if any
    int m_barIndex = -1;      // the bar item whose pop-up is open (or is highlighted)
    bool m_cancelBar = false; // a press on the open bar item closes the menu
};

// The session now running, or null. TrackPopupMenu and TrackMenuBar refuse to start while it is
// set, and PaintMenuBar and GetMenuItemRect read it to find the open bar item and pop-ups.
TTracker* g_tracker = nullptr;

// Copies a menu's items under the lock; an unknown handle gives an empty list.
std::vector<TItem> Items(HMENU menu) {
    auto obj = Obj(menu);
    std::lock_guard lock(M().m_mutex);
    return obj ? obj->m_items : std::vector<TItem>{};
}

// Sends WM_MENUSELECT for a newly highlighted item. Pop-up entries are reported by index and
// commands by id, with the item's low 16 flag bits in the high word. An index outside the menu,
// such as -1 for no highlight, sends flags 0xFFFF and no menu.
void SelectNotify(TTracker& t, HMENU menu, int index) {
    if (t.m_flags & TPM_NONOTIFY)
        return;
    const std::vector<TItem> items = Items(menu);
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        SendMessageW(t.m_owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        return;
    }
    const TItem& it = items[static_cast<std::size_t>(index)];
    const UINT key = it.m_sub ? static_cast<UINT>(index) : it.m_id;
    SendMessageW(t.m_owner, WM_MENUSELECT,
                 MAKEWPARAM(static_cast<int>(key), static_cast<int>(it.m_flags & 0xFFFF)),
                 reinterpret_cast<LPARAM>(menu));
}

// Destroys pop-ups from the top down until only keep remain, and sends WM_UNINITMENUPOPUP for
// each. Capture is released from a window being destroyed and then put back on the bottom pop-up,
// so while any pop-up is open the mouse stays with the loop.
void CloseAbove(TTracker& t, std::size_t keep) {
    while (t.m_popups.size() > keep) {
        HWND top = t.m_popups.back();
        t.m_popups.pop_back();
        HMENU menu = nullptr;
        if (auto* p = ctl::Get<TPopup>(top))
            menu = p->m_menu;
        if (GetCapture() == top)
            ReleaseCapture();
        DestroyWindow(top);
        if (!(t.m_flags & TPM_NONOTIFY))
            SendMessageW(t.m_owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    if (!t.m_popups.empty()) {
        // The new top has no open child any more, which lets Mouse clear its highlight when the
        // pointer leaves it.
        if (auto* p = ctl::Get<TPopup>(t.m_popups.back()))
            p->m_child = nullptr;
    }
    if (!t.m_popups.empty() && GetCapture() != t.m_popups.front())
        SetCapture(t.m_popups.front());
}

HWND Open(TTracker& t, HMENU menu, int x, int y, UINT align, int position, const RECT* avoid) {
    // WM_INITMENUPOPUP goes out before measuring, so items the owner adds, removes or grays there
    // are counted in the size. position is the entry's index in its parent.
    if (!(t.m_flags & TPM_NONOTIFY))
        SendMessageW(t.m_owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(position, 0));
    SIZE size{0, 0};
    std::vector<RECT> rects = Measure(menu, t.m_owner, size);
    // Alignment makes the point the pop-up's right edge, centre, bottom or middle; with neither
    // flag it is the top-left corner.
    if (align & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (align & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (align & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (align & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    const SIZE screen = ScreenSize();
    // A pop-up that would run off the right goes left of avoid if given, else flush right. On a
    // 1024-wide screen, a 150-wide child at x 950 whose parent's left is 800 moves to x 650. It
    // goes above avoid only when that stays on screen.
    if (x + size.cx > screen.cx)
        x = avoid ? avoid->left - size.cx : screen.cx - size.cx;
    if (y + size.cy > screen.cy)
        y = avoid && avoid->top - size.cy >= 0 ? avoid->top - size.cy : screen.cy - size.cy;
    x = std::max(0, x);
    y = std::max(0, y);
    // The pop-up is owned by the owner's top-level window.
    HWND owner = t.m_owner ? GetAncestor(t.m_owner, GA_ROOT) : nullptr;
    HWND popup =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, u"#32768", u"",
                        WS_POPUP, x, y, size.cx, size.cy, owner, nullptr, nullptr, nullptr);
    if (!popup)
        return nullptr;
    if (auto* p = ctl::Get<TPopup>(popup)) {
        p->m_menu = menu;
        p->m_owner = t.m_owner;
        p->m_rects = std::move(rects);
    }
    SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (!t.m_popups.empty())
        if (auto* parent = ctl::Get<TPopup>(t.m_popups.back()))
            parent->m_child = popup;
    t.m_popups.push_back(popup);
    // Capture stays on the first pop-up for the whole session. Mouse finds the target pop-up from
    // screen coordinates, not from the capturing window.
    SetCapture(t.m_popups.front());
    UpdateWindow(popup);
    return popup;
}

// Changing the hot item repaints the pop-up and sends WM_MENUSELECT. Setting the same index again
// does nothing, so no repeat notification goes out.
void SetHot(TTracker& t, HWND popup, int index) {
    auto* p = ctl::Get<TPopup>(popup);
    if (!p || p->m_hot == index)
        return;
    p->m_hot = index;
    InvalidateRect(popup, nullptr, 0);
    SelectNotify(t, p->m_menu, index);
}

// Opens the pop-up of the hot item of a pop-up (closing deeper ones first).
void OpenChild(TTracker& t, std::size_t level) {
    HWND popup = t.m_popups[level];
    auto* p = ctl::Get<TPopup>(popup);
    if (!p)
        return;
    // Deeper pop-ups are closed even when the hot item turns out to have no sub-menu.
    CloseAbove(t, level + 1);
    const std::vector<TItem> items = Items(p->m_menu);
    if (p->m_hot < 0 || static_cast<std::size_t>(p->m_hot) >= items.size())
        return;
    const TItem& it = items[static_cast<std::size_t>(p->m_hot)];
    if (!it.m_sub || Disabled(it))
        return;
    // The child opens at the parent's right edge, overlapping it by 2 pixels, with its first row
    // level with the hot item. The parent's window rect is passed as avoid, so the child flips to
    // the parent's left when it would run off screen.
    RECT r = p->m_rects[static_cast<std::size_t>(p->m_hot)];
    RECT wr;
    GetWindowRect(popup, &wr);
    OffsetRect(&r, wr.left, wr.top);
    RECT avoid = wr;
    Open(t, it.m_sub, wr.right - 2, r.top - 1, 0, p->m_hot, &avoid);
}

// Separators, grayed items and disabled items do nothing. A pop-up entry is highlighted and its
// child opened, and a command ends the loop with its id as the result.
void Choose(TTracker& t, HWND popup, int index) {
    auto* p = ctl::Get<TPopup>(popup);
    if (!p)
        return;
    const std::vector<TItem> items = Items(p->m_menu);
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        return;
    const TItem& it = items[static_cast<std::size_t>(index)];
    if (!Selectable(it) || Disabled(it))
        return; // a grayed or disabled item keeps the menu open
    if (it.m_sub) {
        SetHot(t, popup, index);
        // OpenChild works by level, so the pop-up's level is looked up first.
        for (std::size_t level = 0; level < t.m_popups.size(); ++level)
            if (t.m_popups[level] == popup)
                OpenChild(t, level);
        return;
    }
    t.m_result = it.m_id;
    t.m_done = true;
}

// Hit-tests in the pop-up's client coordinates. Points on the border give -1.
int ItemAt(HWND popup, POINT screen) {
    auto* p = ctl::Get<TPopup>(popup);
    if (!p)
        return -1;
    POINT c = screen;
    ScreenToClient(popup, &c);
    for (std::size_t i = 0; i < p->m_rects.size(); ++i)
        if (PtInRect(&p->m_rects[i], c))
            return static_cast<int>(i);
    return -1;
}

// Steps from `from` in direction step, wrapping around, to the next item that is not a separator.
// Grayed items can be reached. An empty menu, or one with only separators, gives -1. With 5 items,
// from 4 and step 1 wraps to 0, and from -1 and step 1 gives 0.
int NextSelectable(HMENU menu, int from, int step) {
    const std::vector<TItem> items = Items(menu);
    const int n = static_cast<int>(items.size());
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = ((i + step) % n + n) % n;
        if (Selectable(items[static_cast<std::size_t>(i)]))
            return i;
    }
    return -1;
}

// ---- the menu bar ----

std::vector<RECT> BarRects(HWND hwnd, HMENU menu) {
    // Bar items run left to right from x 0, one row of the system menu height, in window
    // coordinates. Each is its text width plus kBarPadding on both sides, so text 30 wide gives a
    // 46-pixel item.
    std::vector<RECT> rects;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = 0;
    const int h = GetSystemMetrics(SM_CYMENU);
    for (const TItem& it : Items(menu)) {
        const int w = TextSize(dc, it.m_text).cx + 2 * kBarPadding;
        rects.push_back(RECT{x, 0, x + w, h});
        x += w;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    (void)hwnd;
    return rects;
}

// Closes every pop-up, moves the bar highlight to index and repaints the bar. An index outside the
// bar stops there; otherwise the owner is notified, and the item's pop-up opens below it unless
// the item is a command or disabled.
void OpenBarItem(TTracker& t, int index) {
    CloseAbove(t, 0);
    const HMENU bar = GetMenu(t.m_bar);
    t.m_barIndex = index;
    detail::PaintMenuBar(t.m_bar);
    const std::vector<TItem> items = Items(bar);
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        return;
    const TItem& it = items[static_cast<std::size_t>(index)];
    SelectNotify(t, bar, index);
    if (!it.m_sub || Disabled(it))
        return;
    // The item's rectangle in screen coordinates. The pop-up opens at its bottom-left, and the
    // rectangle is passed as avoid so a pop-up too near the screen bottom opens above the bar
    // item.
    RECT r = BarRects(t.m_bar, bar)[static_cast<std::size_t>(index)];
    RECT wr;
    GetWindowRect(t.m_bar, &wr);
    OffsetRect(&r, wr.left, wr.top);
    Open(t, it.m_sub, r.left, r.bottom, 0, index, &r);
}

// Returns the bar item under a screen point, or -1 when no bar is tracked or no item is hit.
int BarItemAt(TTracker& t, POINT screen) {
    if (!t.m_bar)
        return -1;
    RECT wr;
    GetWindowRect(t.m_bar, &wr);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    const std::vector<RECT> rects = BarRects(t.m_bar, GetMenu(t.m_bar));
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p))
            return static_cast<int>(i);
    return -1;
}

void Key(TTracker& t, UINT vk) {
    // With no pop-up open only the bar reacts. Left and Right move its highlight with wrap-around,
    // so Left from 0 on a 4-item bar gives 3. Down or Enter opens the highlighted item, and
    // Escape, Alt or F10 end the session; the bar is repainted after every key.
    if (t.m_popups.empty()) {
        if (!t.m_bar)
            return;
        const int n = GetMenuItemCount(GetMenu(t.m_bar));
        if (vk == VK_LEFT || vk == VK_RIGHT)
            t.m_barIndex = n ? ((t.m_barIndex + (vk == VK_LEFT ? -1 : 1)) % n + n) % n : -1;
        else if (vk == VK_DOWN || vk == VK_RETURN)
            OpenBarItem(t, t.m_barIndex);
        else if (vk == VK_ESCAPE || vk == VK_MENU || vk == VK_F1 + 9)
            t.m_done = true;
        detail::PaintMenuBar(t.m_bar);
        return;
    }
    // Otherwise keys act on the deepest pop-up.
    const std::size_t level = t.m_popups.size() - 1;
    HWND top = t.m_popups.back();
    auto* p = ctl::Get<TPopup>(top);
    if (!p)
        return;
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
        // Down with nothing highlighted starts before item 0, so the first non-separator item gets
        // the highlight.
        SetHot(t, top,
               NextSelectable(p->m_menu, p->m_hot < 0 && vk == VK_DOWN ? -1 : p->m_hot,
                              vk == VK_UP ? -1 : 1));
        break;
    case VK_RIGHT: {
        const std::vector<TItem> items = Items(p->m_menu);
        // Right on a pop-up entry opens it and highlights its first non-separator item. On
        // anything else in a bar session it moves to the next bar item, with wrap-around.
        if (p->m_hot >= 0 && items[static_cast<std::size_t>(p->m_hot)].m_sub) {
            OpenChild(t, level);
            if (t.m_popups.size() > level + 1)
                SetHot(t, t.m_popups.back(),
                       NextSelectable(items[static_cast<std::size_t>(p->m_hot)].m_sub, -1, 1));
        } else if (t.m_bar) {
            const int n = GetMenuItemCount(GetMenu(t.m_bar));
            OpenBarItem(t, n ? (t.m_barIndex + 1) % n : -1);
        }
        break;
    }
    case VK_LEFT:
        // Left closes the deepest pop-up; at the first level of a bar session it moves to the
        // previous bar item instead.
        if (level > 0)
            CloseAbove(t, level);
        else if (t.m_bar) {
            const int n = GetMenuItemCount(GetMenu(t.m_bar));
            OpenBarItem(t, n ? ((t.m_barIndex - 1) % n + n) % n : -1);
        }
        break;
    case VK_RETURN:
        if (p->m_hot >= 0)
            Choose(t, top, p->m_hot);
        break;
    case VK_ESCAPE:
        // Escape closes only the deepest pop-up. At the first level of a bar session this leaves
        // the bar highlighted with nothing open, so later keys go to the bar branch above. Only a
        // plain pop-up session ends here.
        if (level > 0 || t.m_bar)
            CloseAbove(t, level);
        if (level == 0 && !t.m_bar)
            t.m_done = true;
        break;
    // Alt and F10 end the whole session from any level, with no result.
    case VK_MENU:
    case VK_F1 + 9:
        t.m_done = true;
        break;
    default:
        break;
    }
}

// Mnemonics: the first item whose character after its first '&' matches c is highlighted and
// chosen. The match ignores case for ASCII letters only. A pop-up entry opens instead of ending
// the loop.
void Letter(TTracker& t, char16_t c) {
    if (t.m_popups.empty())
        return;
    HWND top = t.m_popups.back();
    auto* p = ctl::Get<TPopup>(top);
    if (!p)
        return;
    auto lower = [](char16_t ch) {
        return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
    };
    const std::vector<TItem> items = Items(p->m_menu);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::u16string& text = items[i].m_text;
        const std::size_t amp = text.find(u'&');
        if (amp != std::u16string::npos && amp + 1 < text.size() &&
            lower(text[amp + 1]) == lower(c)) {
            SetHot(t, top, static_cast<int>(i));
            Choose(t, top, static_cast<int>(i));
            return;
        }
    }
    // No item claims the letter: the owner may (owner-drawn menus keep their texts themselves).
    const LRESULT r = SendMessageW(t.m_owner, WM_MENUCHAR, MAKEWPARAM(c, MF_POPUP),
                                   reinterpret_cast<LPARAM>(p->m_menu));
    // The owner's reply holds an item index in the low word and the action in the high word. Any
    // other action beeps and changes nothing.
    const int index = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(r)));
    switch (HIWORD(static_cast<std::uintptr_t>(r))) {
    case MNC_EXECUTE:
        SetHot(t, top, index);
        Choose(t, top, index);
        break;
    case MNC_SELECT:
        SetHot(t, top, index);
        break;
    case MNC_CLOSE:
        t.m_done = true;
        break;
    default:
        MessageBeep(0);
        break;
    }
}

// Handles one mouse message at a screen point. Points outside every pop-up are checked against the
// bar; points inside a pop-up move its highlight, and a release there chooses an item.
void Mouse(TTracker& t, UINT message, POINT screen) {
    // The deepest open pop-up under the pointer.
    int level = -1;
    for (int i = static_cast<int>(t.m_popups.size()) - 1; i >= 0; --i) {
        RECT wr;
        GetWindowRect(t.m_popups[static_cast<std::size_t>(i)], &wr);
        if (PtInRect(&wr, screen)) {
            level = i;
            break;
        }
    }
    // Presses and double-clicks count as presses. Releases count for the left button, and for the
    // right one only with TPM_RIGHTBUTTON, so without that flag a right-button release never
    // chooses.
    const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                      message == WM_LBUTTONDBLCLK || message == WM_NCLBUTTONDOWN;
    const bool up = message == WM_LBUTTONUP ||
                    (message == WM_RBUTTONUP && (t.m_flags & TPM_RIGHTBUTTON)) ||
                    message == WM_NCLBUTTONUP;
    if (level < 0) {
        const int bar = BarItemAt(t, screen);
        if (bar >= 0) {
            if (down && bar == t.m_barIndex && !t.m_popups.empty()) {
                t.m_done = true; // a second press on the open bar item closes the menu
                return;
            }
            // While a pop-up is open, moving onto another bar item switches to it. With nothing
            // open, a press on a bar item opens it even when it is already highlighted.
            if ((down || !t.m_popups.empty()) && bar != t.m_barIndex)
                OpenBarItem(t, bar);
            else if (down && t.m_popups.empty())
                OpenBarItem(t, bar);
            // A release over a bar item with no pop-up open chooses it directly, if it has no
            // sub-menu and is enabled.
            if (up && t.m_popups.empty()) {
                const std::vector<TItem> items = Items(GetMenu(t.m_bar));
                const TItem& it = items[static_cast<std::size_t>(bar)];
                if (!it.m_sub && !Disabled(it)) {
                    t.m_result = it.m_id;
                    t.m_done = true;
                }
            }
            return;
        }
        if (down)
            t.m_done = true; // a press outside every pop-up cancels
        if (!t.m_popups.empty() && message == WM_MOUSEMOVE) {
            // Leaving the deepest pop-up unhighlights its item unless it opened a child.
            auto* p = ctl::Get<TPopup>(t.m_popups.back());
            if (p && !p->m_child)
                SetHot(t, t.m_popups.back(), -1);
        }
        return;
    }
    HWND popup = t.m_popups[static_cast<std::size_t>(level)];
    const int index = ItemAt(popup, screen);
    // Moving or pressing onto a different row highlights it, closes deeper pop-ups and opens the
    // row's child if it has one. Staying on the same row does nothing, so an open child is not
    // reopened.
    if (message == WM_MOUSEMOVE || down) {
        auto* p = ctl::Get<TPopup>(popup);
        if (p && index != p->m_hot) {
            SetHot(t, popup, index);
            CloseAbove(t, static_cast<std::size_t>(level) + 1);
            if (index >= 0)
                OpenChild(t, static_cast<std::size_t>(level));
        }
    }
    // A release over a row chooses it; releases over the border or a separator do nothing.
    if (up && index >= 0)
        Choose(t, popup, index);
}

// Runs the session's message loop until it is done or nothing is left to track. Sessions can nest
// through dispatched messages, so the outer g_tracker is saved here and restored at the end.
UINT Run(TTracker& t) {
    const CNestedLoop nested;
    TTracker* outer = g_tracker;
    g_tracker = &t;
    bool idleSent = false;
    while (!t.m_done) {
        // A pop-up session whose pop-ups are all closed has nothing left to drive.
        if (!t.m_bar && t.m_popups.empty())
            break;
        MSG msg;
        // WM_ENTERIDLE goes out once each time the queue runs empty; afterwards GetMessage blocks
        // until something arrives.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && !idleSent && t.m_owner &&
            IsWindow(t.m_owner)) {
            idleSent = true;
            SendMessageW(
                t.m_owner, WM_ENTERIDLE, MSGF_MENU,
                reinterpret_cast<LPARAM>(t.m_popups.empty() ? nullptr : t.m_popups.back()));
            continue;
        }
        // WM_QUIT ends the session and is posted again, so the application's own loop sees it too.
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Timers and paints do not re-arm the idle notice, so they alone never bring a fresh
        // WM_ENTERIDLE.
        if (msg.message != WM_TIMER && msg.message != WM_PAINT)
            idleSent = false;
        const bool mouse = (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONUP) ||
                           (msg.message >= WM_NCMOUSEMOVE && msg.message <= 0x00A9);
        if (mouse) {
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // Client-area messages carry coordinates relative to msg.hwnd and are converted here;
            // non-client ones already carry screen coordinates.
            if (msg.message >= WM_MOUSEMOVE && msg.hwnd)
                ClientToScreen(msg.hwnd, &p);
            Mouse(t, msg.message, p);
            continue;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            Key(t, static_cast<UINT>(msg.wParam));
            continue;
        }
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            if (msg.wParam >= 0x20)
                Letter(t, static_cast<char16_t>(msg.wParam));
            continue;
        }
        // Key releases and wheel turns are swallowed, so no window gets them while the menu is up.
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_MOUSEWHEEL)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // After this every pop-up is gone and its capture released.
    CloseAbove(t, 0);
    if (GetCapture())
        for (HWND p : t.m_popups)
            if (GetCapture() == p)
                ReleaseCapture();
    g_tracker = outer;
    return t.m_result;
}

} // namespace

// Returns 0 if the menu or owner is invalid or a menu is already being tracked. With TPM_RETURNCMD
// the chosen id comes back, 0 on cancel. Otherwise a choice is posted to the owner as WM_COMMAND
// and 1 returned, 0 on cancel. The rectangle and reserved arguments are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu) || !IsWindow(owner) || g_tracker)
        return 0;
    TTracker t;
    t.m_owner = owner;
    t.m_flags = flags;
    if (!(flags & TPM_NONOTIFY)) {
        SendMessageW(owner, WM_ENTERMENULOOP, 1, 0);
        SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    }
    // The first pop-up uses the caller's alignment flags and has no rectangle to avoid.
    if (!Open(t, menu, x, y, flags, 0, nullptr))
        return 0;
    const UINT result = Run(t);
    if (!(flags & TPM_NONOTIFY)) {
        // A final closed-menu WM_MENUSELECT goes out before WM_EXITMENULOOP, whether or not an
        // item was chosen.
        SendMessageW(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageW(owner, WM_EXITMENULOOP, 1, 0);
    }
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(result);
    if (!result)
        return 0;
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(result), 0), 0);
    return 1;
}

// The parameter block is not used.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// item is a position. Open pop-ups showing menu are searched first, from the bottom; if none
// matches and menu is hwnd's bar, the bar item's rectangle is returned. Both results are in screen
// coordinates.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, RECT* rect) {
    if (!rect)
        return 0;
    if (g_tracker)
        for (HWND popup : g_tracker->m_popups)
            if (auto* p = ctl::Get<TPopup>(popup);
                p && p->m_menu == menu && item < p->m_rects.size()) {
                RECT wr;
                GetWindowRect(popup, &wr);
                *rect = p->m_rects[item];
                OffsetRect(rect, wr.left, wr.top);
                return 1;
            }
    if (hwnd && GetMenu(hwnd) == menu) {
        const std::vector<RECT> rects = BarRects(hwnd, menu);
        if (item >= rects.size())
            return 0;
        RECT wr;
        GetWindowRect(hwnd, &wr);
        *rect = rects[item];
        OffsetRect(rect, wr.left, wr.top);
        return 1;
    }
    return 0;
}

// Ends the current session with no result. WM_NULL is posted to the thread so a loop blocked in
// GetMessage wakes up and sees m_done.
BOOL EndMenu() {
    if (!g_tracker)
        return 0;
    g_tracker->m_done = true;
    g_tracker->m_result = 0;
    PostMessageW(nullptr, WM_NULL, 0, 0);
    return 1;
}

// Refused for child windows and for handles that are not menus; null removes the bar. Setting the
// same menu again returns 1 and does nothing else.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    auto w = win::Find(hwnd);
    if (!w || (w->m_style & WS_CHILD) || (menu && !IsMenu(menu)))
        return 0;
    {
        std::lock_guard lock(win::State().m_mutex);
        if (w->m_menu == menu)
            return 1;
        w->m_menu = menu;
        win::Invalidate(w, nullptr, true);
    }
    RECT c;
    GetClientRect(hwnd, &c);
    // The window gets WM_SIZE with its current client size so its layout can react to the changed
    // bar; then the bar is drawn.
    SendMessageW(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(c.right, c.bottom));
    DrawMenuBar(hwnd);
    return 1;
}

HMENU GetMenu(HWND hwnd) {
    auto w = win::Find(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard lock(win::State().m_mutex);
    return w->m_menu;
}

BOOL DrawMenuBar(HWND hwnd) {
    if (!win::Find(hwnd))
        return 0;
    detail::PaintMenuBar(hwnd);
    return 1;
}

namespace detail {

// Draws the bar into the window DC at the top of the window, using the same rectangles as
// hit-testing. The open item is highlighted only while a session tracks this window's bar.
void PaintMenuBar(HWND hwnd) {
    const HMENU menu = GetMenu(hwnd);
    if (!menu || !IsWindowVisible(hwnd))
        return;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    HDC dc = GetWindowDC(hwnd);
    const int h = GetSystemMetrics(SM_CYMENU);
    ctl::FillSys(dc, RECT{0, 0, wr.right - wr.left, h}, COLOR_MENU);
    const std::vector<RECT> rects = BarRects(hwnd, menu);
    const std::vector<TItem> items = Items(menu);
    const int open = g_tracker && g_tracker->m_bar == hwnd ? g_tracker->m_barIndex : -1;
    for (std::size_t i = 0; i < items.size() && i < rects.size(); ++i) {
        const bool hot = static_cast<int>(i) == open;
        if (hot)
            ctl::FillSys(dc, rects[i], COLOR_HIGHLIGHT);
        ctl::DrawLabel(dc, MenuFont(), items[i].m_text, rects[i],
                       DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                       Disabled(items[i]) ? GetSysColor(COLOR_GRAYTEXT)
                       : hot              ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                          : GetSysColor(COLOR_MENUTEXT));
    }
    ReleaseDC(hwnd, dc);
}

// True when the point lies in a band as tall as the window's menu bar at the top of its window
// rectangle. Unknown windows and a bar height of 0 give false.
bool MenuBarContains(HWND hwnd, POINT screen) {
    auto w = win::Find(hwnd);
    if (!w)
        return false;
    int height;
    {
        std::lock_guard lock(win::State().m_mutex);
        height = win::MenuBarHeight(*w);
    }
    if (!height)
        return false;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    wr.bottom = wr.top + height;
    return PtInRect(&wr, screen) != 0;
}

// A bar session runs without TPM flags, so every notification is sent. Keyboard entry highlights
// the first item without opening it; mouse entry opens the item under the point, or none.
void TrackMenuBar(HWND hwnd, POINT screen, bool fromKeyboard) {
    const HMENU menu = GetMenu(hwnd);
    if (!menu || g_tracker)
        return;
    TTracker t;
    t.m_owner = hwnd;
    t.m_bar = hwnd;
    SendMessageW(hwnd, WM_ENTERMENULOOP, 0, 0);
    SendMessageW(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    SetCapture(hwnd);
    // g_tracker is set only for the first paint and pop-up, so PaintMenuBar sees the highlighted
    // index. It is cleared again because Run installs it itself and restores the previous value
    // when done.
    g_tracker = &t;
    if (fromKeyboard) {
        t.m_barIndex = 0;
        PaintMenuBar(hwnd);
    } else {
        OpenBarItem(t, BarItemAt(t, screen));
    }
    g_tracker = nullptr;
    const UINT result = Run(t);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // With g_tracker restored by Run, this paint draws the bar with no highlight.
    t.m_barIndex = -1;
    PaintMenuBar(hwnd);
    SendMessageW(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(hwnd, WM_EXITMENULOOP, 0, 0);
    // Only a chosen command is posted; a cancelled session posts nothing.
    if (result)
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(result), 0), 0);
}

} // namespace detail

// ---- CMenu ----

BOOL CMenu::LoadMenu(UINT id) {
    // Any held menu is destroyed before loading, so after a failure the object holds none.
    DestroyMenu();
    m_hMenu = LoadMenuW(nullptr, MAKEINTRESOURCEW(id));
    return m_hMenu ? 1 : 0;
}

BOOL CMenu::CreatePopupMenu() {
    DestroyMenu();
    m_hMenu = plat::CreatePopupMenu();
    return 1;
}

BOOL CMenu::CreateMenu() {
    DestroyMenu();
    m_hMenu = plat::CreateMenu();
    return 1;
}

// Refused when a menu is already held, and when the handle is not a live menu.
BOOL CMenu::Attach(HMENU menu) {
    if (m_hMenu || !IsMenu(menu))
        return 0;
    m_hMenu = menu;
    return 1;
}

// Gives up the handle without destroying it; the caller now owns it.
HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

// Destroys the held menu along with its pop-ups and leaves the object empty. Returns 0 when
// nothing is held.
BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return 0;
    const BOOL r = plat::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return r;
}

} // namespace plat
