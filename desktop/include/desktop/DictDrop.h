// The dictionary drop-down of the main bar: CDictDropButton (a mode button
// that holds the list of dictionaries and the chosen one) opens CDictDropList
// under itself (above near the screen's bottom): a topmost bordered tool
// window with an owner-drawn list box (CDictListBox) and a scroll bar
// (CDictScrollBar). The list follows the mouse, takes the keys and the wheel
// through the button and closes on a release over it, Enter, Escape, a click
// outside or the application's deactivation. A choice posts the mode-changed
// message to the main window once.
//
// The drop-down's own messages (open, close, capture, release, choice) use
// numbers from RegisterWindowMessageW, so that the automatic test's filter,
// which lowers posted numbers from 2048 up, never takes them for its own.
#pragma once

#include "desktop/Buttons.h"

#include <string>
#include <vector>

namespace desk {

/// One dictionary of the drop-down.
struct TDictItem {
    DWORD m_id = 0xFFFFFFFF;
    DWORD m_sdCard = 0;
    std::u16string m_name;
};

/// The drop-down's registered message numbers.
struct TDropMessages {
    UINT m_open, m_close, m_capture, m_release, m_choice;
};
const TDropMessages& DropMessages();

class CDictDropButton;
class CDictScrollBar;

class CDictListBox : public plat::CListBox {
public:
    int AddItem(const TDictItem& item);
    int SelectRow(int index);
    void SetTopRow(int index, bool updateBar);
    int GetVisibleRows() const;
    int GetLastVisibleRow() const;
    void DrawItem(plat::DRAWITEMSTRUCT* item) override;
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CDictDropButton* m_pButton = nullptr;
    CDictScrollBar* m_pScrollBar = nullptr;
    int m_nLastTop = 0;
    HBITMAP m_hSDMark = nullptr;
    HFONT m_hFont = nullptr;
    std::vector<TDictItem*> m_rows;
};

class CDictScrollBar : public plat::CScrollBar {
public:
    void Attach(CDictListBox* list);
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CDictListBox* m_pList = nullptr;
};

class CDictDropList : public plat::CWnd {
public:
    CDictDropList(CDictDropButton* button, std::vector<TDictItem> items, HFONT font);
    ~CDictDropList() override;
    /// Makes the window at the button's bottom-left (0 high; the creation sizes it).
    BOOL CreateAt(POINT topLeft, int width);
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CDictListBox* m_pList = nullptr;
    RECT m_rcList{};
    CDictScrollBar* m_pScrollBar = nullptr;
    RECT m_rcScrollBar{};
    CDictDropButton* m_pButton;
    std::vector<TDictItem> m_items;
    HBITMAP m_hSDMark = nullptr;
    int m_nWidth = 0, m_nHeight = 0;
    HFONT m_hFont;

private:
    int OnCreate(POINT topLeft);
};

class CDictDropButton : public CRadioBtnST {
public:
    CDictDropButton();
    ~CDictDropButton() override;
    int AddItem(DWORD id, const WCHAR* name, DWORD sdCard);
    /// The item's ID, -1 when out of range.
    long GetItemID(int index) const;
    void GetItemName(int index, std::u16string& out) const;
    /// The previous selection; -1 (and no change) when out of range.
    int SelectItem(int index);
    int GetSelection() const { return m_nSelection; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    void ClearItems();
    int IsOpen() const { return static_cast<int>(m_nOpen); }
    CDictDropList* GetDropList() const { return m_pDropList; }
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DWORD m_nHover = 0;
    DWORD m_nOpen = 0;
    DWORD m_nChoice = 0;
    std::vector<TDictItem> m_items;
    int m_nSelection = -1;
    CDictDropList* m_pDropList = nullptr;
    int m_nWheelSum = 0;
    HFONT m_hFont = nullptr;

private:
    void Open();
    void Close();
};

} // namespace desk
