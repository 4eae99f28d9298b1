// The mini-dictionary menus: the two submenus of "設定(&R)" / "ミニ辞書(&M)"
// filled from the engine's candidate lists after a connect (one owner-drawn
// item a dictionary, the chosen one checked) and emptied at a disconnect (one
// disabled blank item).
#include "desktop/SimpleFrm.h"

#include "KTCommon/KTProject.h"

namespace desk {

using namespace plat;

namespace {

constexpr const char16_t* kSettingMenu = u"設定(&R)";
constexpr const char16_t* kMiniMenu = u"ミニ辞書(&M)";
constexpr const char16_t* kTypeMenus[2] = {u"ｱﾙﾌｧﾍﾞｯﾄ用(&A)", u"日本語用(&J)"};

void Empty(HMENU menu) {
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
}

} // namespace

CMiniMenuBuilder::CMiniMenuBuilder() : m_pProject(CKTProject::GetDefaultObject()) {}

CMiniMenuBuilder* CMiniMenuBuilder::GetInstance() {
    static CMiniMenuBuilder builder;
    return &builder;
}

int CMiniMenuBuilder::FindSubmenu(const BCMenu& kit, HMENU menu, const char16_t* text) {
    if (!menu || !text)
        return -1;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        std::u16string item;
        if (kit.GetMenuText(menu, static_cast<UINT>(i), item, MF_BYPOSITION) && item == text)
            return i;
    }
    return -1;
}

HMENU CMiniMenuBuilder::FindMiniMenu(const BCMenu& kit) {
    const HMENU top = kit.GetSafeHmenu();
    if (!top)
        return nullptr;
    // The top items are the kit's pop-ups too: their texts are read from the menu itself.
    HMENU setting = nullptr;
    for (int i = 0, n = GetMenuItemCount(top); i < n && !setting; ++i) {
        WCHAR text[64] = {};
        GetMenuStringW(top, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        if (std::u16string(text) == kSettingMenu)
            setting = GetSubMenu(top, i);
    }
    const int mini = FindSubmenu(kit, setting, kMiniMenu);
    return mini < 0 ? nullptr : GetSubMenu(setting, mini);
}

HMENU CMiniMenuBuilder::FindTypeMenu(const BCMenu& kit, DWORD type) {
    if (type > 1)
        return nullptr;
    const HMENU mini = FindMiniMenu(kit);
    const int at = FindSubmenu(kit, mini, kTypeMenus[type]);
    return at < 0 ? nullptr : GetSubMenu(mini, at);
}

void CMiniMenuBuilder::FillMenus(BCMenu& kit) {
    for (DWORD type = 0; type < 2; ++type)
        FillMenu(kit, type, FindTypeMenu(kit, type));
}

void CMiniMenuBuilder::ResetMenus(BCMenu& kit) {
    for (DWORD type = 0; type < 2; ++type)
        if (HMENU menu = FindTypeMenu(kit, type)) {
            Empty(menu);
            kit.AppendODMenu(menu, u" ", MF_GRAYED, ID_MINI_EMPTY);
        }
}

void CMiniMenuBuilder::FillMenu(BCMenu& kit, DWORD type, HMENU submenu) {
    if (type > 1 || !submenu)
        return;
    const std::vector<TSMMenuItem>& items = m_pProject->GetSMMenuItem(type);
    DWORD selection = m_pProject->GetSMMenuSel(type);
    if (items.empty() || selection == 0xFFFFFFFF || selection >= items.size()) {
        selection = m_pProject->GetDefaultSMMenuSel(type);
        m_pProject->SetSMMenuSel(type, selection);
    }
    // The placeholder (and whatever an earlier fill left) goes first.
    Empty(submenu);
    const UINT first = type == 0 ? ID_MINI_ALPHA_FIRST : ID_MINI_JAPAN_FIRST;
    const UINT last = type == 0 ? ID_MINI_ALPHA_LAST : ID_MINI_JAPAN_LAST;
    for (std::size_t k = 0; k < items.size() && first + k <= last; ++k)
        kit.AppendODMenu(submenu, items[k].pName ? items[k].pName : u"",
                         items[k].dwSDCard ? BCMenu::kSDItem : 0, first + static_cast<UINT>(k));
    if (selection < items.size())
        CheckMenuItem(submenu, selection, MF_BYPOSITION | MF_CHECKED);
}

} // namespace desk
