// CMainFrame: the program's main window. The main bar on top, the list and
// text panes side by side in the splitter, a two-pane status bar. It opens
// and closes the session with the unit (connect, disconnect, the pop-up
// closing timer 100), turns the input text and the bar's dictionary choice
// into engine searches, keeps the jump steps, feeds clipboard text into the
// input box, and is the window the engine sends ID_DISCONNECT to.
#pragma once

#include "desktop/BCMenu.h"
#include "desktop/FrameKT.h"
#include "desktop/MainBar.h"
#include "desktop/Settings.h"
#include "desktop/WebSearch.h"
#include "platform/menu.h"

#include <list>
#include <string>
#include <vector>

class TKTHistUnit;

namespace desk {

/// The dictionaries of the rights notices: the unit's and the card's.
inline constexpr WORD kUnitNoticesID = 0x0400, kCardNoticesID = 0x8400;

class CMainFrame : public CFrameKT {
public:
    CMainFrame();
    ~CMainFrame() override;

    /// Makes the window (placement, bar, status bar, panes) without showing it; FALSE on failure.
    BOOL LoadFrame();

    void SetInputText(const WCHAR* text, int mode) override;
    void SetStatusText(const WCHAR* text, int pane) override;
    int GetStatusText(std::u16string& text, int pane) override;
    plat::CWnd* GetView(int kind) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;

    /// Searches the current input in the current choice (mode 0 clears the jump history).
    void Search(int mode) override;
    /// The current choice changed: label, input box state, search.
    void OnDictChanged();
    /// 1 when the bar's current choice differs from the last one seen (which then follows).
    int ChoiceChanged();
    int IsHistoryOrMemo();
    /// Shows the window with the show command; with `refresh` and the history or the word
    /// collection chosen, the choice is selected again first, so that its list is read again.
    void ShowFrame(int showCmd, int refresh);
    int GetInputText(std::u16string& text);
    int GetChoiceName(std::u16string& text);

    // The engine session.
    void OnConnect();
    /// 1 connected; 0 failed (the caller shows the failure); other values as ConnectUSB gave.
    int ConnectUnit();
    void OnDisconnect();
    void OnTimer(UINT_PTR id);
    int IsConnected() const { return m_nConnected; }
    /// The desktop's display is gone and the program ends: the close's work that needs no
    /// display (the settings written, the unit released), nothing shown.
    void CloseWithoutDisplay();
    /// True while a disconnect waits on timer 100 for its pop-ups to close.
    bool IsDisconnecting() const { return m_nDisconnectTicks > 0; }

    // The settings file (FrameSettings.cpp).
    /// Writes "VARDELIN.dat" in the settings folder (made when missing); when it cannot, says so
    /// (log and box).
    void SaveSettings();
    /// SaveSettings without the box: false (said on stderr) when the file could not be written.
    bool WriteSettings();
    /// Reads "VARDELIN.dat"; a missing or bad file leaves every default. A file that fails its
    /// checks is set aside beside itself (said once on stderr, with why), so the close's save
    /// does not overwrite it; one that cannot be set aside is kept and not saved over.
    void LoadSettings();
    /// Applies "VARDELIN.ini" (the automatic test mode's fixed colours and sizes).
    void LoadTestSettings();
    /// What the settings file would hold now.
    TSettingsData CollectSettings();
    /// Applies read settings to the user settings, the engine and this window's members.
    void ApplySettings(const TSettingsData& data);

    CMainBar& GetMainBar() { return m_wndMainBar; }
    HMENU GetMenu() const { return m_menu.GetSafeHmenu(); }
    /// Handles a jump-step message as its window handler does.
    LRESULT OnSaveState(WPARAM kind) override;
    LRESULT OnRestoreState() override;

    int m_nLastChoice = -1;
    std::list<std::u16string> m_InputHistory;
    plat::WINDOWPLACEMENT m_MainPlacement{};
    plat::WINDOWPLACEMENT m_MiniPlacement{};
    int m_nMiniListWidth = -1;
    std::vector<std::u16string> m_MiniHistoryToSave;
    std::list<std::u16string> m_MiniHistory;
    CMainBar m_wndMainBar;
    CWebSearchList m_WebSearchList;
    int m_nConnected = 0;
    BCMenu m_menu;

protected:
    CInputBar* FrameBar() override;
    plat::CWnd* OtherFrame() override;
    void CreatePanes() override;
    /// String 61205 in a warning box over the application's focus window.
    void SayJumpHistoryFull() override;

private:
    void RegisterHandlers();
    /// The preference commands and their update handlers (FrameCommands.cpp).
    void RegisterSettingsCommands();
    /// Copy, paste, back, full or standard text, idioms and adding to the word collection.
    void RegisterPaneCommands();
    void SetMainFontSize(int size);
    void OnClearHistory();
    void OnWebSetting();
    /// Shows the rights notices of the unit (kUnitNoticesID) or the card in a pop-up text box.
    void OnRightsNotice(WORD dictID);
    void OnColorSetting();
    int OnCreate();
    void OnClose();
    /// The close's work on the session: the mini window's state kept, the settings written
    /// (with the box when they cannot be, if `sayFailedSave`), the unit released.
    void EndSession(bool sayFailedSave);
    LRESULT OnDrawClipboard();
    LRESULT OnModeChanged();
    LRESULT OnUpdateButtons(WPARAM id);
    LRESULT OnSelectDict(WPARAM index);
    LRESULT OnSpellCheck();
    LRESULT OnSearchWord(const WCHAR* text);
    void PlaceWindow(RECT& rect);
    void ShowMessage(UINT stringId, UINT type, const char16_t* caption = nullptr);

    int m_nDisconnectTicks = 0;
    HWND m_hLostPopup = nullptr;  // the pop-up last active when the unit was found lost
    HWND m_hAskedPopup = nullptr; // the pop-up the last Escape went to, and how many times
    int m_nAskedTimes = 0;
    int m_nClosing = 0; // 1 once the close began
    int m_nKeepSettingsFile = 0; // 1: a refused settings file could not be set aside
};

} // namespace desk
