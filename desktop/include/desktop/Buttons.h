// The bars' owner-drawn buttons: CButtonST (a bitmap button made from a row
// of a button table, five looks over the bar's background picture, optionally
// a check box), CRadioBtnST with CRadioGroup (exactly the current member shows
// checked: the main bar's mode buttons), and CMenuBtn with CMenuBtnGroup
// (caption buttons that open a pop-up menu under themselves, standing in for
// the main window's menu bar). All draw through an off-screen copy of the
// item's context and never let the system erase their background.
#pragma once

#include "platform/framebase.h"
#include "platform/menu.h"

#include <vector>

namespace desk {

/// One row of a button table: control ID, style (0 push button, 2 check box), the bitmaps
/// of the normal, hover, pressed and disabled looks (0 = the normal one) and the mask (0 = none).
struct TButtonRow {
    UINT m_id;
    UINT m_style;
    UINT m_normal, m_hover, m_pressed, m_disabled, m_mask;
};
static_assert(sizeof(TButtonRow) == 28);

class CButtonST : public plat::CButton {
public:
    CButtonST();
    ~CButtonST() override;
    /// Makes the button window from a row at the rectangle, shown and enabled; FALSE on failure.
    BOOL Setup(const TButtonRow* row, const RECT& rect, plat::CWnd* parent);
    /// Check-box mode only: stores the state, repaints when redraw is non-zero.
    void SetCheck(int on, int redraw);
    int GetCheck() const { return static_cast<int>(m_nChecked); }
    void SetInactiveBkColor(COLORREF colour, int redraw);
    void SetActiveBkColor(COLORREF colour, int redraw);
    /// The button's bottom-right corner in its parent's window coordinates.
    POINT GetBottomRightInParent() const;
    /// The button that holds the mouse (the last accepted press), null when none.
    static CButtonST* GetPressedButton();
    const TButtonRow* GetRow() const { return m_pRow; }
    UINT GetID() const { return m_pRow ? m_pRow->m_id : 0; }
    void DrawItem(plat::DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    const TButtonRow* m_pRow = nullptr;
    DWORD m_nShowCaption = 1;
    DWORD m_nMouseOn = 0;
    DWORD m_nCheckBox = 0;
    DWORD m_nChecked = 0;
    HBITMAP m_hBitmaps[5] = {};
    BYTE m_nBitmapWidth = 0, m_nBitmapHeight = 0;
    COLORREF m_crInactive, m_crActive;
    DWORD m_nCapture = 0;
    DWORD m_nInside = 0;

protected:
    /// The subclass step: check-box mode from the style, owner-drawn style.
    void PreSubclassWindow();
    void OnLButtonDown(WPARAM wParam, LPARAM lParam);
    void OnLButtonUp(WPARAM wParam, LPARAM lParam);
    void OnMouseMove(WPARAM wParam, LPARAM lParam);
    /// Draws the background picture's part under the button into the context.
    void DrawBackground(HDC dc, const RECT& rect);
    void Repaint();
    bool PointInside(LPARAM lParam) const;
};

class CRadioBtnST;

/// The mode buttons of a bar: exactly the current member shows checked.
class CRadioGroup {
public:
    void Add(CRadioBtnST* button) { m_members.push_back(button); }
    /// Makes the button current (checks it, unchecks the others); null unchecks all.
    void Select(CRadioBtnST* button);
    CRadioBtnST* GetCurrent() const { return m_pCurrent; }

private:
    std::vector<CRadioBtnST*> m_members;
    CRadioBtnST* m_pCurrent = nullptr;
};

class CRadioBtnST : public CButtonST {
public:
    void JoinGroup(CRadioGroup* group) {
        m_pGroup = group;
        group->Add(this);
    }
    void SetSelected(int on);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CRadioGroup* m_pGroup = nullptr;
};

class CMenuBtn;

/// The menu buttons of a bar; tracks which one is highlighted and clears the
/// highlights through the owner's timer 512 after a menu closed.
class CMenuBtnGroup {
public:
    void Add(CMenuBtn* button) { m_members.push_back(button); }
    void SetCurrent(CMenuBtn* button);
    void EnableTimer(int on);
    void ClearHighlights();
    plat::CWnd* m_pOwner = nullptr;

private:
    std::vector<CMenuBtn*> m_members;
    CMenuBtn* m_pCurrent = nullptr;
};

class CMenuBtn : public CButtonST {
public:
    /// Makes the caption button; FALSE on failure.
    BOOL Create(const WCHAR* caption, const RECT& rect, plat::CWnd* parent, UINT id);
    void JoinGroup(CMenuBtnGroup* group) {
        m_pGroup = group;
        group->Add(this);
    }
    /// Opens the menu as a key would (Alt+F and the like).
    void OpenByKeyboard() { Press(true); }
    void DrawItem(plat::DRAWITEMSTRUCT* item) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    HMENU m_hMenu = nullptr;
    plat::CWnd* m_pOwner = nullptr;
    DWORD m_nTracking = 0;
    CMenuBtnGroup* m_pGroup = nullptr;

private:
    void Press(bool byKey);
};

} // namespace desk
