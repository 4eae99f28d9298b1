// CMainBar: the bar on top of the main window, the only band of its rebar.
// Four menu buttons stand in for the window's menu; thirteen command buttons;
// seven mode buttons that choose what is searched (six fixed entries the
// engine lists, and the dictionary drop-down); a label with the current
// dictionary's name and the search input box with its input history. It
// keeps the choice model the frame searches with: choice 0 to 5 are the fixed
// entries, 6 and up the dictionaries of the drop-down. What it shares with the
// mini bar is CInputBar's (InputBox.h).
#pragma once

#include "desktop/Buttons.h"
#include "desktop/DictDrop.h"
#include "desktop/InputBox.h"
#include "desktop/Resource.h"

#include <string>

namespace desk {

class CMainFrame;

class CMainBar : public CInputBar {
public:
    CMainBar();
    ~CMainBar() override;
    /// Makes the bar as a child of the frame; FALSE on failure.
    BOOL Create(CMainFrame* frame);
    using plat::CDialog::Create;

    void SetDictName(const std::u16string& text);
    /// IDs below 0xF001 go to the drop-down, others become the next fixed entry (at most six).
    void AddDict(DWORD id, const WCHAR* name, DWORD sdCard);
    void ResetChoices();
    /// Selects a choice; for 0..5 the previous mode, for 6 and up the drop-down's
    /// answer + 6, -1 when refused (an index outside the choices).
    int Select(int index);
    int GetCurrentIndex() const;
    DWORD GetChoiceID(int index) const;
    void GetChoiceName(int index, std::u16string& out) const;
    int GetChoiceCount() const;
    /// The first choice that holds the dictionary ID; 0 when none does.
    int FindChoice(DWORD id) const;
    int IsDropOpen() const;
    void ShowDrop(int open);
    /// All buttons on or off; on, a fixed mode button without a dictionary stays off and the
    /// current choice's mode button is shown chosen.
    void EnableButtons(int on);
    void UpdateButtons(UINT id);
    void OpenMenuButton(int index);
    void OnListResized(int width);
    CButtonST* FindButton(UINT id) override;
    /// Opens the current web-search site with the input box's word.
    void OnWebSearch();
    /// Registers the unit with the translation service and opens its page.
    void OnTranslate();

    plat::CStatic& GetLabel() { return m_wndLabel; }
    CDictDropButton* GetDropButton() { return m_pDropButton; }
    CMenuBtn* GetMenuButton(int index) { return m_pMenuButtons[index]; }
    int GetMode() const { return m_nMode; }

    BOOL OnInitDialog() override;
    /// Escape right after the drop-down was opened from its button is ignored (outside the
    /// automatic test mode).
    void OnCancel() override;
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    /// A left-button release goes to the button holding the mouse, then the keyboard to the
    /// application's focus window (the list pane after choosing the history or the word
    /// collection); true when the release was that button's own and is used up.
    bool ReleaseToPressedButton(const plat::MSG* msg);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string m_strLabel;
    DWORD m_FixedIDs[6];
    std::u16string m_FixedNames[6];
    int m_nFixedCount = 0;
    int m_nMode = 0;
    int m_nSkipCancel = 0;

protected:
    int OnCreate() override;
    CFrameKT* BarFrame() const override;
    void RunButton(UINT id, bool fromClick) override;
    /// Bitmap 206 at (0, 0), its column at x = width - 2 stretched over a wider bar, the
    /// colour of its bottom left pixel below it.
    void DrawBackground(HDC dc, HDC bitmap, const RECT& client) override;
    bool ShowsNoInput() override;
    void FitButtons(const RECT& client) override;
    BOOL ReleaseToButton(const plat::MSG* msg) override;
    bool KeysToOwnList() override;
    bool UsesUpKey(const plat::MSG* msg, HWND focus) override;

private:
    CMainFrame* m_pFrame = nullptr;
    CButtonST* m_pCommandButtons[13] = {};
    CRadioBtnST* m_pModeButtons[7] = {};
    CDictDropButton* m_pDropButton = nullptr;
    CMenuBtn* m_pMenuButtons[4] = {};
    CRadioGroup m_RadioGroup;
    CMenuBtnGroup m_MenuGroup;
    HFONT m_hMenuFont = nullptr;
    int m_nMenuHeight = 0;
    plat::CStatic m_wndLabel;
};

} // namespace desk
