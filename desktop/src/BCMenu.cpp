// The owner-drawn menu kit: conversion of loaded menus, measuring, drawing
// and mnemonic search over the kit's UTF-16 item texts.
#include "desktop/BCMenu.h"

#include "desktop/Resource.h"
#include "platform/resource.h"

#include <algorithm>
#include <set>

namespace desk {

using namespace plat;

namespace {

// DrawItem starts the text this far right of the item's left edge, and DrawCheck centres its mark
// in this column.
constexpr int kCheckColumn = 20; // the layer adds it in front of the measured width
constexpr int kGap = 16;         // before the accelerator text and for the pop-up arrow
constexpr int kSDMarkWidth = 23; // the SD mark (IDB_SDMARK), between the check and the text
constexpr int kSDMarkGap = 4;

// 0 fills a hot item with the system highlight colour; 1 fills it with a lightened highlight and
// frames it. SetMenuDrawMode stores any nonzero mode as 1.
int g_drawMode = 0;

/// Every live item record of the kit; an item's data is the kit's only when listed here.
std::set<const BCMenu::TItem*>& Items() {
    static std::set<const BCMenu::TItem*> items;
    return items;
}

// Handles of every menu and pop-up loaded or converted by a live BCMenu; FindKeyboardShortcut
// answers only for menus listed here.
std::set<HMENU>& KitMenus() {
    static std::set<HMENU> menus;
    return menus;
}

// The pointer is only compared against the live set and never dereferenced here, so zero, data
// from other menus and records of destroyed kits all give nullptr.
const BCMenu::TItem* KitItem(std::uintptr_t data) {
    const auto* item = reinterpret_cast<const BCMenu::TItem*>(data);
    return item && Items().count(item) ? item : nullptr;
}

HFONT KitFont() {
    // Created once from the system's menu font and kept for the process's life; MeasureItem and
    // DrawItem both select it, so measured widths match the drawn text.
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        return CreateFontIndirectW(&metrics.lfMenuFont);
    }();
    return font;
}

// Splits at the first tab: "Copy\tCtrl+C" gives {"Copy", "Ctrl+C"}; without a tab the accelerator
// is empty.
std::pair<std::u16string, std::u16string> SplitAccelerator(const std::u16string& text) {
    const std::size_t tab = text.find(u'\t');
    if (tab == std::u16string::npos)
        return {text, u""};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

SIZE TextExtent(HDC dc, const std::u16string& text) {
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    return SIZE{r.right, r.bottom};
}

/// The mnemonic letter of a label ("接続(&C)" gives 'c'), 0 when it has none.
char16_t Mnemonic(const std::u16string& text) {
    // "&&" is a literal ampersand and is skipped, so "A&&B" gives 0. A trailing '&' is never
    // looked at. Only ASCII capitals are lowered: 'C' becomes 'c'; any other character is returned
    // as it is.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        const char16_t c = text[i + 1];
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    return 0;
}

void DrawCheck(HDC dc, const RECT& r, COLORREF colour) {
    const int cx = r.left + kCheckColumn / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 7; ++i) {
        // x runs from cx-3 to cx+3 while y goes cy-1, cy, cy+1, cy+2, then back through cy+1 and
        // cy to cy-1; each column is two pixels high.
        const int y = i < 3 ? cy - 1 + i : cy + 3 - (i - 2);
        for (int k = 0; k < 2; ++k)
            SetPixel(dc, cx - 3 + i, y + k, colour);
    }
}

void DrawArrow(HDC dc, const RECT& r, COLORREF colour) {
    // Columns 7, 5, 3 and 1 pixels high make a right-pointing triangle inside the kGap reserved at
    // the right edge.
    const int x = r.right - kGap / 2 - 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i)
        for (int y = cy - 3 + i; y <= cy + 3 - i; ++y)
            SetPixel(dc, x + i, y, colour);
}

} // namespace

BCMenu::~BCMenu() {
    // Unregisters this menu's handles and item records before the records are freed.
    DestroyMenu();
}

BOOL BCMenu::LoadMenu(UINT id) {
    // Clears any earlier load first, so its records leave the kit sets. Only the top-level pop-ups
    // are converted; Convert handles deeper ones itself.
    DestroyMenu();
    if (!CMenu::LoadMenu(id))
        return 0;
    KitMenus().insert(m_hMenu);
    for (int i = 0, n = GetMenuItemCount(m_hMenu); i < n; ++i)
        if (HMENU popup = plat::GetSubMenu(m_hMenu, i))
            Convert(popup);
    return 1;
}

BOOL BCMenu::DestroyMenu() {
    for (HMENU popup : m_popups)
        KitMenus().erase(popup);
    if (m_hMenu)
        KitMenus().erase(m_hMenu);
    m_popups.clear();
    // Records are removed from the set before m_items frees them, so KitItem never matches a freed
    // address.
    for (const auto& item : m_items)
        Items().erase(item.get());
    m_items.clear();
    return CMenu::DestroyMenu();
}

void BCMenu::Convert(HMENU popup) {
    // Each non-separator item gets a record, becomes owner-drawn and loses its text. Pop-ups are
    // converted depth first, and each is listed in m_popups so AppendODMenu accepts it.
    m_popups.push_back(popup);
    KitMenus().insert(popup);
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        WCHAR text[256] = {};
        info.dwTypeData = text;
        info.cch = 256;
        if (!GetMenuItemInfoW(popup, static_cast<UINT>(i), 1, &info) ||
            (info.fType & MF_SEPARATOR))
            continue;
        auto item = std::make_unique<TItem>();
        item->m_text = text;
        // Only the kSDItem bit of the item type is kept.
        item->m_flags = info.fType & kSDItem;
        item->m_menu = info.hSubMenu;
        // The item keeps no text of its own: the kit draws it and answers its mnemonic.
        static WCHAR empty[1] = {0};
        MENUITEMINFOW od{};
        od.cbSize = sizeof od;
        od.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STRING;
        od.fType = (info.fType & ~MF_SEPARATOR) | MF_OWNERDRAW;
        // The record's address becomes the item data that KitItem later recognises.
        od.dwItemData = reinterpret_cast<std::uintptr_t>(item.get());
        od.dwTypeData = empty;
        SetMenuItemInfoW(popup, static_cast<UINT>(i), 1, &od);
        Items().insert(item.get());
        m_items.push_back(std::move(item));
        if (info.hSubMenu)
            Convert(info.hSubMenu);
    }
}

BOOL BCMenu::AppendODMenu(HMENU popup, const WCHAR* text, UINT flags, UINT id) {
    // Only pop-ups converted by this object are accepted. If AppendMenuW fails, the record is
    // freed without ever being registered.
    if (std::find(m_popups.begin(), m_popups.end(), popup) == m_popups.end())
        return 0;
    auto item = std::make_unique<TItem>();
    item->m_text = text ? text : u"";
    item->m_flags = flags & kSDItem;
    // kSDItem is kept in the record and removed from the flags. With MF_OWNERDRAW, the last
    // argument is taken as item data, so the record's address goes there.
    if (!AppendMenuW(popup, (flags & ~kSDItem) | MF_OWNERDRAW, id,
                     reinterpret_cast<const WCHAR*>(item.get())))
        return 0;
    Items().insert(item.get());
    m_items.push_back(std::move(item));
    return 1;
}

BOOL BCMenu::GetMenuText(HMENU popup, UINT item, std::u16string& text, UINT flags) const {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    // MF_BYPOSITION chooses between a position and a command id. The text returned includes any
    // tab and accelerator.
    if (!GetMenuItemInfoW(popup, item, (flags & MF_BYPOSITION) ? 1 : 0, &info))
        return 0;
    const TItem* kit = KitItem(info.dwItemData);
    if (!kit)
        return 0;
    text = kit->m_text;
    return 1;
}

void BCMenu::SetMenuDrawMode(int mode) {
    g_drawMode = mode ? 1 : 0;
}

int BCMenu::GetMenuDrawMode() {
    return g_drawMode;
}

bool BCMenu::IsKitMenu(HMENU menu) {
    return menu && KitMenus().count(menu) != 0;
}

bool BCMenu::ContextMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_MEASUREITEM:
        *result = 1;
        return MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM:
        *result = 1;
        return DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    case WM_MENUCHAR:
        *result =
            FindKeyboardShortcut(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return true;
    default:
        return false;
    }
}

bool BCMenu::MeasureItem(MEASUREITEMSTRUCT* mi) {
    if (!mi || mi->CtlType != ODT_MENU)
        return false;
    const TItem* item = KitItem(mi->itemData);
    if (!item)
        return false;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KitFont());
    auto [label, accel] = SplitAccelerator(item->m_text);
    const SIZE l = TextExtent(dc, label);
    // Width is label + kGap, plus 27 with the SD mark, plus accelerator + kGap. For example, a 60
    // label, an SD mark and a 40 accelerator give 60+16+27+40+16 = 159.
    int width = l.cx + kGap;
    if (item->m_flags & kSDItem)
        width += kSDMarkWidth + kSDMarkGap;
    if (!accel.empty())
        width += TextExtent(dc, accel).cx + kGap;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    mi->itemWidth = static_cast<UINT>(width);
    // Height never shrinks below the system's proposal and is at least the label height + 6.
    mi->itemHeight = static_cast<UINT>(std::max<int>(static_cast<int>(mi->itemHeight), l.cy + 6));
    return true;
}

bool BCMenu::DrawItem(DRAWITEMSTRUCT* di) {
    if (!di || di->CtlType != ODT_MENU)
        return false;
    const TItem* item = KitItem(di->itemData);
    if (!item)
        return false;
    HDC dc = di->hDC;
    const RECT& r = di->rcItem;
    const bool disabled = (di->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    const bool hot = (di->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    COLORREF colour = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    if (hot) {
        if (g_drawMode == 0) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            if (!disabled)
                colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        } else {
            const COLORREF h = GetSysColor(COLOR_HIGHLIGHT);
            // Each channel moves two thirds of the way towards white: 51 becomes (51+510)/3 = 187.
            // The text keeps its normal colour in this mode.
            HBRUSH light = CreateSolidBrush(RGB((GetRValue(h) + 2 * 255) / 3,
                                                (GetGValue(h) + 2 * 255) / 3,
                                                (GetBValue(h) + 2 * 255) / 3));
            FillRect(dc, &r, light);
            DeleteObject(light);
            FrameRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
    }
    // The check mark stays in its column; a card dictionary's mark follows it, before the text.
    if (di->itemState & ODS_CHECKED)
        DrawCheck(dc, r, colour);
    int textLeft = r.left + kCheckColumn;
    if (item->m_flags & kSDItem) {
        if (HBITMAP mark = LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_SDMARK))) {
            BITMAP bm{};
            GetObjectW(mark, sizeof bm, &bm);
            // A 16-high mark in a 24-high item starts 4 pixels down; its drawn height is clipped
            // to the item.
            const int top = r.top + std::max(0, (r.bottom - r.top - bm.bmHeight) / 2);
            DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(mark), 0, textLeft, top,
                       kSDMarkWidth, std::min<int>(bm.bmHeight, r.bottom - top), DST_BITMAP);
            DeleteObject(mark);
        }
        // The text shifts even when the bitmap fails to load, so labels stay aligned.
        textLeft += kSDMarkWidth + kSDMarkGap;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    HGDIOBJ old = SelectObject(dc, KitFont());
    auto [label, accel] = SplitAccelerator(item->m_text);
    // The text box stops kGap short of the right edge, leaving room for the arrow. The label is
    // drawn without DT_NOPREFIX so its '&' underlines the mnemonic.
    RECT text{textLeft, r.top, r.right - kGap, r.bottom};
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!accel.empty())
        DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    SelectObject(dc, old);
    if (item->m_menu)
        DrawArrow(dc, r, colour);
    return true;
}

LRESULT BCMenu::FindKeyboardShortcut(UINT letter, UINT, HMENU menu) {
    if (!IsKitMenu(menu))
        return 0;
    char16_t c = static_cast<char16_t>(letter);
    if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c + 32);
    int found = -1, count = 0;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), 1, &info))
            continue;
        const TItem* item = KitItem(info.dwItemData);
        if (!item || Mnemonic(item->m_text) != c)
            continue;
        if (found < 0)
            found = i;
        ++count;
    }
    if (found < 0)
        return 0;
    // The first match wins. A single match runs at once, while several only select the first:
    // matches at positions 1 and 4 give position 1 with MNC_SELECT.
    const WORD code = count == 1 ? MNC_EXECUTE : MNC_SELECT;
    return static_cast<LRESULT>(MAKELPARAM(found, code));
}

} // namespace desk
