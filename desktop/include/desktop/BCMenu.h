// BCMenu: the program's small owner-drawn menu kit. A menu loaded into the
// kit has every item of its pop-ups (all levels, separators aside) turned into
// an owner-drawn item whose data is the kit's record of the item's UTF-16
// text; the owner window hands the kit WM_MEASUREITEM, WM_DRAWITEM of menu
// items and WM_MENUCHAR, and the kit measures, draws and finds mnemonics from
// those texts. Texts stay UTF-16 throughout (no code-page round trip).
#pragma once

#include "platform/menu.h"

#include <memory>
#include <string>
#include <vector>

namespace desk {

class BCMenu : public plat::CMenu {
public:
    /// The extra item flag of a dictionary on the SD card (drawn with a mark).
    static constexpr UINT kSDItem = 0x80000000u;

    BCMenu() = default;
    ~BCMenu();
    /// Loads a menu resource and makes the items of its pop-ups owner-drawn.
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    /// Appends an owner-drawn command item to one of this kit's pop-ups.
    BOOL AppendODMenu(HMENU popup, const WCHAR* text, UINT flags, UINT id);
    /// The UTF-16 text of a kit item (by command, or by position with MF_BYPOSITION).
    BOOL GetMenuText(HMENU popup, UINT item, std::u16string& text, UINT flags) const;

    /// 0 the classic look (the row filled with the highlight colour), 1 the flat look
    /// (a light highlight with a frame). Applies to every kit menu.
    static void SetMenuDrawMode(int mode);
    static int GetMenuDrawMode();
    /// True for a pop-up of a menu loaded into the kit.
    static bool IsKitMenu(HMENU menu);
    /// WM_MEASUREITEM of a kit item; false when the item is not the kit's.
    static bool MeasureItem(plat::MEASUREITEMSTRUCT* item);
    /// WM_DRAWITEM of a kit item; false when the item is not the kit's.
    static bool DrawItem(plat::DRAWITEMSTRUCT* item);
    /// WM_MENUCHAR: MAKELRESULT(position, MNC_EXECUTE) for the item whose mnemonic is the
    /// letter (MNC_SELECT when several share it, the next after the hot one), else 0.
    static LRESULT FindKeyboardShortcut(UINT letter, UINT flags, HMENU menu);
    /// A window's WM_MEASUREITEM, WM_DRAWITEM or WM_MENUCHAR while its kit context menu is up:
    /// true with the answer in *result when the kit answers it, false to pass it on.
    static bool ContextMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    /// The kit's record of one owner-drawn item (the item's data).
    struct TItem {
        std::u16string m_text;
        UINT m_flags = 0;
        HMENU m_menu = nullptr;
    };

private:
    void Convert(HMENU popup);
    std::vector<HMENU> m_popups;
    std::vector<std::unique_ptr<TItem>> m_items;
};

} // namespace desk
