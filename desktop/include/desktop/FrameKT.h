// CFrameKT: the common base of the program's two frames (the main window and,
// later, the mini-dictionary window): a two-column splitter with the list
// pane left and the text pane right, a two-pane status bar, a rebar for the
// frame's bar, the input text buffer, the flags the panes and bars read, the
// session's small texts and numbers (product code, build date and text), the
// shared handler of WM_DICT_SEARCHDONE, and what both frames do alike with
// their bars: creation, sizing, activation, the input text, jump steps, the
// spelling check and clipboard search. CSplitterWndEx is the splitter
// whose first column can collapse to nothing (the list set aside while an
// entry is open).
#pragma once

#include "desktop/Resource.h"
#include "platform/framebase.h"

#include <string>
#include <vector>

class CKTProject;
class TKTHistUnit;
class CUserSetting;

namespace desk {

class CInputBar;
class CListerView;
class CMainTextView;

class CSplitterWndEx : public plat::CSplitterWnd {
public:
    /// Collapses column 0 to nothing (on) or brings it back at its saved width,
    /// narrowed to fit the client area (off); no change does nothing.
    void SetCollapsed(int on);
    int IsCollapsed() const { return m_nCollapsed; }
    /// Width column 0 had when it was collapsed.
    int GetSavedWidth() const { return m_nSavedWidth; }
    int HitTest(POINT point) const override;
    void OnDrawSplitter(HDC dc, const RECT& rect) override;
    void TrackColumnSize(int x, int column) override;
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    /// A new client width too small for both columns narrows column 0 (while it has a
    /// minimum) so that column 1 keeps its minimum.
    void FitColumnsTo(int width);

    int m_nCollapsed = 0;
    int m_nSavedWidth = 0;
    int m_nSavedMin = 0;
    int m_nSavedBar = 0;
};

/// Moves a restored window's rectangle (client, screen coordinates) so that the window with
/// the desktop's frame (that of `framedLike`, or of a new window for null) lies in the work
/// area, its caption and left edge first when it is larger.
void KeepOnWorkArea(RECT& rect, HWND framedLike);

/// Holds a rectangle dragged by its edge or corner `edge` (WMSZ_*) at the minimum size by
/// moving the dragged edges; false when it was large enough already.
bool HoldAtMinimum(WPARAM edge, RECT& rect, int minWidth, int minHeight);

class CFrameKT : public plat::CFrameWnd {
public:
    CFrameKT();
    ~CFrameKT() override;

    // Operations both frames answer.
    virtual void SetInputText(const WCHAR* text, int mode) = 0;
    /// Pane 0 or 1; nothing for a null text, a negative pane or no status bar.
    virtual void SetStatusText(const WCHAR* text, int pane);
    /// The pane's text and 1; 0 without a status bar or for a pane other than 0 and 1.
    virtual int GetStatusText(std::u16string& text, int pane);
    virtual int IsRetryPending() { return 0; }
    virtual void ClearRetry() {}
    /// 1 list pane, 2 text pane, 3 input box, 7 the open pop-up; null for others.
    virtual plat::CWnd* GetView(int kind);
    /// The frame's input box (combo 1001 of its bar), null before the bar exists.
    virtual plat::CComboBox* GetInputBox();
    /// Searches the input text (mode as SetInputText's).
    virtual void Search(int mode) = 0;
    /// Goes back one jump step; kStepRefused when there is none.
    virtual LRESULT OnRestoreState() = 0;

    /// Ctrl+Tab moves the focus between the input box, the list pane and the text pane; while
    /// a search runs, keys, commands and left clicks are dropped.
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    /// While switching windows the frame is not painted.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void MoveFocusOnCtrlTab();

    CListerView* GetListPane();
    CMainTextView* GetTextPane();
    void SetActiveColumn(int column);
    /// F6 and Shift+F6: the next (or previous) shown pane after the active one becomes active
    /// and takes the focus.
    void ActivateNextPane(bool previous);
    void RefreshPanes(int how);
    /// Sets the list aside for an opened entry (the splitter collapses column 0).
    void SetListAside();
    /// Brings the list back beside the text pane (only when it was set aside).
    void BringListBack();
    /// 1 while the list is set aside.
    int IsListAside();
    /// Puts a bitmap of both panes on the clipboard; nothing when it cannot.
    void CopyPanesToClipboard();
    /// Normalises a search text in place: leading spaces and U+3000 dropped,
    /// tab, LF and runs of spaces become one space, CR dropped, full-width
    /// forms U+FF01..U+FF5E folded to ASCII; the new length in units.
    static int NormaliseText(WCHAR* text);
    /// Every item of the frame's input box in order.
    void CopyInputHistory(std::vector<std::u16string>& out);
    /// Starts the list pane's search of the frame's text in dictionary `dict` under the wait
    /// cursor (the frame's previous one ended), with the list brought back; the end of the
    /// search ends the wait cursor, at once when the results came without a search thread.
    void StartListSearch(WORD dict, WORD mode);

    /// Saves a jump step (the frame's text and choice, both panes' positions) and pushes it:
    /// kStepDone, or kStepRefused with `full` set when the jump history had no room.
    LRESULT PushStep(WPARAM kind, int choice, bool& full);
    /// A jump step of the frame; kStepRefused when none could be saved.
    virtual LRESULT OnSaveState(WPARAM kind) = 0;
    /// Saves a jump step with the choice (PushStep); when the jump history is full, says so
    /// (SayJumpHistoryFull) and clears the text pane's selection: kStepRefused.
    LRESULT SaveStep(WPARAM kind, int choice);
    /// WM_DICT_OPENENTRY and WM_DICT_JUMPENTRY: a step, then the entry in the text pane.
    LRESULT OnOpenEntry(WPARAM wParam, LPARAM lParam);
    LRESULT OnJumpEntry(WPARAM wParam, LPARAM lParam);
    /// Takes the last step and puts the list aside or back as it was; null when none.
    /// The caller restores its input, sends the step to the panes (SendStepToPanes)
    /// and deletes it.
    TKTHistUnit* PopStep();
    void SendStepToPanes(UINT message, TKTHistUnit* step);

    /// While switching windows: takes the other frame's normal rectangle (when that one is not
    /// maximised) as its own, on top, so that restoring moves it from there to its own place.
    void TakeRectOf(plat::CWnd* other);

    /// The product code "QM27" (copied into the frame's buffer).
    const char* GetProductCode();
    /// year x 10000 + month x 100 + day of the build date.
    static DWORD GetBuildDate();
    /// The build text: product code, "H", yymmdd, hhmm (15 characters).
    char* GetBuildText(char* out);
    /// The build date number of a compiler date text ("Dec 27 2013"); month 13 when unknown.
    static DWORD BuildDateNumber(const char* dateText);
    /// The build text from date and time texts ("Dec 27 2013", "09:21:33").
    static std::string BuildText(const char* code, const char* dateText, const char* timeText);

    int m_nListWidth = -1;
    CSplitterWndEx m_wndSplitter;
    char m_szProductCode[8] = {};
    HWND m_hNextViewer = nullptr;
    int m_nDisplayReady = 0;
    plat::CStatusBar m_wndStatusBar;
    plat::CReBar m_wndReBar;
    short m_nKeyForwarding = 0;
    int m_nSpellSteps = 0;
    WCHAR m_szInput[kInputLimit + 1] = {};
    CUserSetting* m_pSetting = nullptr;
    CKTProject* m_pProject = nullptr;
    int m_nSwitching = 0;
    /// 1 while the frame holds a wait cursor for its search.
    int m_nSearchWait = 0;

protected:
    // What both frames do alike, each with its own bar, panes and search.
    /// The frame's bar (none while the frame base is being made or destroyed).
    virtual CInputBar* FrameBar() { return nullptr; }
    /// The other frame of a window switch (the main window's is the mini window).
    virtual plat::CWnd* OtherFrame() = 0;
    /// Makes the panes and sets their columns (SetPaneColumns).
    virtual void CreatePanes() = 0;
    /// The box that tells the user the jump history is full.
    virtual void SayJumpHistoryFull() = 0;
    /// The frame's window, hidden, with the program's accelerators; FALSE on failure.
    BOOL CreateFrameWindow(const RECT& rect);
    /// After the bar is made: the rebar with the bar as its band, the status bar with its two
    /// panes, and the panes; -1 on failure, else 0.
    int CreateRebarAndPanes();
    /// The splitter's columns: the list pane's width and least width, the text pane's.
    void SetPaneColumns(int listWidth, int listLeast, int textWidth, int textLeast);
    /// The commands of the file menu do nothing and are off; cut and undo do nothing.
    void RegisterFileCommands();
    /// WM_ACTIVATE: the application's focus window takes the focus when the frame is
    /// activated; otherwise the default handling.
    void FocusOnActivate(WPARAM wParam, LPARAM lParam);
    /// The input text goes into the frame's buffer and the bar's input box (SetInputText):
    /// null empties the box and selects all of it; mode 1 only puts it there, other modes
    /// search, and modes other than 2 then give the box the focus with all of it selected.
    void EnterInputText(const WCHAR* text, int mode);
    /// The spelling check of the dictionary's search (when the active dictionary offers it for
    /// the active language): a jump step, then the engine's check; nothing found goes back
    /// one step, results shown at once (the automatic test) are listed.
    LRESULT RunSpellCheck(WORD dict);
    /// The clipboard holds text (CF_TEXT or CF_UNICODETEXT) and nothing keeps it from being
    /// searched: `connected`, no modal window and no message box open.
    bool ClipboardToSearch(bool connected);
    /// The input box takes the clipboard's text (its list selection removed); its edit change
    /// searches it.
    void PasteIntoInputBox();
    /// WM_DRAWCLIPBOARD goes on to the next viewer.
    LRESULT PassClipboardOn();

    /// Ends the wait cursor of the frame's search, when it shows one.
    void EndSearchWaitCursor();
    /// WM_SIZING: the frame keeps its minimum size (the dragged edge stops); while the size
    /// is allowed, column 0 narrows to leave column 1 its minimum and both panes are told
    /// the user is sizing. WM_EXITSIZEMOVE tells them the drag ended.
    void OnSizing(WPARAM edge, RECT* rect);
    void OnExitSizeMove();
    /// The WM_DICT_SEARCHDONE handler shared by both frames.
    LRESULT OnSearchDone();
    /// Makes the splitter with the list pane (initial width `listWidth`) and the text pane and
    /// tells each pane the frame and the other pane; false (and no splitter) on failure.
    bool MakePanes(int listWidth);

    CListerView* m_pListView = nullptr;
    CMainTextView* m_pTextView = nullptr;
    /// The smallest size the user can drag the frame to.
    SIZE m_MinSize{520, 400};
};

} // namespace desk
