// The mini-dictionary window (CSimpleFrm), its bar (CSimpleBar) and the
// helper that fills the two mini-dictionary submenus (CMiniMenuBuilder).
//
// The mini window is a small, always-on-top frame with the same two panes as
// the main window. It searches in one of two dictionaries the user chose in
// the mini-dictionary menus: the alphabet one for alphabet input and the
// Japanese one for kana or kanji input, chosen per search from what the
// engine makes of the input. Kanji or mixed input that finds nothing in the
// Japanese dictionary is searched once more in the alphabet one. While it is
// in use it looks up what is copied to the clipboard (when clipboard search
// is on and no pop-up is open).
#pragma once

#include "desktop/BCMenu.h"
#include "desktop/Buttons.h"
#include "desktop/FrameKT.h"
#include "desktop/InputBox.h"
#include "desktop/Resource.h"

#include <string>

namespace desk {

class CMainFrame;
class CSimpleFrm;

/// The mini window's bar: four small buttons and the input box with its own history (what it
/// shares with the main bar is CInputBar's).
class CSimpleBar : public CInputBar {
public:
    CSimpleBar();
    ~CSimpleBar() override;
    BOOL Create(CSimpleFrm* frame);
    using plat::CDialog::Create;

    /// id 0 refreshes the enabled states of 1085 and 1087; other ids do nothing.
    void UpdateButtons(UINT id);
    CButtonST* FindButton(UINT id) override;

    BOOL OnInitDialog() override;

protected:
    int OnCreate() override;
    CFrameKT* BarFrame() const override;
    void RunButton(UINT id, bool fromClick) override;
    /// Bitmap 209 at (0, 0), stretched to the larger size when the bar is larger.
    void DrawBackground(HDC dc, HDC bitmap, const RECT& client) override;

private:
    CSimpleFrm* m_pFrame = nullptr;
    CButtonST* m_pButtons[4] = {};
};

class CSimpleFrm : public CFrameKT {
public:
    explicit CSimpleFrm(CMainFrame* main);
    ~CSimpleFrm() override;

    /// Makes the window (placement, bar, status bar, panes) without showing it; FALSE on failure.
    BOOL LoadFrame();

    void SetInputText(const WCHAR* text, int mode) override;
    int IsRetryPending() override { return m_nRetryPending; }
    void ClearRetry() override { m_nRetryPending = 0; }
    plat::CWnd* GetView(int kind) override;
    LRESULT OnSaveState(WPARAM kind) override;

    /// Searches the input: mode 0 clears the jump history, 2 keeps it (a retry or a step).
    void Search(int mode) override;
    /// The mini-dictionary choices changed: searches again when that concerns the input.
    LRESULT OnModeChanged();
    LRESULT OnRestoreState() override;
    /// Hands the main window what the settings file keeps of this window: its placement, the
    /// list column's width and the input history.
    void KeepStateInMain();
    CSimpleBar& GetBar() { return m_wndBar; }
    /// The dictionary of the last search, -1 for none.
    int GetCurrentDict() const { return m_nCurrentDict; }
    int GetInputLanguage() const { return m_nInputLanguage; }
    int GetLastWasRetry() const { return m_nLastWasRetry; }

    CSimpleBar m_wndBar;
    CMainFrame* m_pMainFrame = nullptr;
    int m_nCreated = 0;
    int m_nCurrentDict = -1;
    int m_nAlphaDict = -1;
    int m_nJapanDict = -1;
    int m_nInputLanguage = 1;
    int m_nRetryPending = 0;
    int m_nLastWasRetry = 0;

protected:
    CInputBar* FrameBar() override;
    plat::CWnd* OtherFrame() override;
    void CreatePanes() override;
    /// String 61205 in a warning box of the mini window.
    void SayJumpHistoryFull() override;

private:
    void RegisterHandlers();
    int OnCreate();
    void OnClose();
    void PlaceWindow(RECT& rect);
    LRESULT OnDrawClipboard();
    LRESULT OnSpellCheck();
    void OnMenuChoice(DWORD menu, UINT item);
    std::u16string InputText();
};

/// Fills and empties the two mini-dictionary submenus of the main window's menu (the menu kit's
/// menu 128: its items are owner-drawn and keep their texts with the kit).
class CMiniMenuBuilder {
public:
    static CMiniMenuBuilder* GetInstance();
    /// Position of the item of `menu` whose text is `text`, -1 when none.
    static int FindSubmenu(const BCMenu& kit, HMENU menu, const char16_t* text);
    /// The submenu of a menu type (0 "ｱﾙﾌｧﾍﾞｯﾄ用(&A)", 1 "日本語用(&J)") below
    /// "設定(&R)" / "ミニ辞書(&M)"; null when the path is missing.
    static HMENU FindTypeMenu(const BCMenu& kit, DWORD type);
    /// "設定(&R)" / "ミニ辞書(&M)" itself; null when missing.
    static HMENU FindMiniMenu(const BCMenu& kit);
    void FillMenus(BCMenu& kit);
    void ResetMenus(BCMenu& kit);
    void FillMenu(BCMenu& kit, DWORD type, HMENU submenu);

private:
    CMiniMenuBuilder();
    CKTProject* m_pProject = nullptr;
};

/// First command of each mini-dictionary submenu, and the placeholder of an empty one.
inline constexpr UINT ID_MINI_ALPHA_FIRST = 40001, ID_MINI_ALPHA_LAST = 40180,
                      ID_MINI_JAPAN_FIRST = 40181, ID_MINI_JAPAN_LAST = 40360,
                      ID_MINI_EMPTY = 40000;

} // namespace desk
