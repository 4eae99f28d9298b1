// What the two bars share (the main bar and the mini bar, CInputBar): the
// input box with its drop target (text only; Ctrl copies, otherwise it moves;
// a dropped text is cut at its first line end and at the input limit and
// handed to the bar), its input history and the handling of its
// notifications, the bar's creation, layout and background, its buttons'
// dispatch and enabled states, and the routing of the keys and the button
// releases their dialog handling would otherwise keep.
#pragma once

#include "desktop/CueEdit.h"
#include "desktop/Resource.h"
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/framebase.h"
#include "platform/dragdrop.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKTProject;

namespace desk {

class CButtonST;
class CFrameKT;
class CListerView;

/// Puts the box's text first in its list (once, the list kept within the history limit).
void AddInputToHistory(plat::CComboBox& box);
/// As leaving the box does: its text goes first in its history when the box has the focus.
void AddFocusedInputToHistory(plat::CComboBox& box);
/// An input box notification: edit changes and list choices store the text in `text` and post
/// WM_DICT_INPUTCHANGED; the focus makes the box the focus window and `list` unfocused; leaving
/// the box adds its text to the history.
void OnInputBoxNotify(plat::CComboBox& box, std::u16string& text, WORD code, CListerView* list);
/// Escape: when the box (enabled) has the focus, it and `text` are emptied and
/// WM_DICT_INPUTCHANGED is posted.
void CancelInput(plat::CComboBox& box, std::u16string& text);
/// Enter: the frame's text pane gets it, except while a search runs.
void PassEnterToTextPane(CFrameKT* frame);
/// A page or arrow key pressed in the closed input box goes to the list pane (the text pane
/// while the list is set aside), which takes the focus; TRUE when it went.
BOOL ForwardPageKey(CFrameKT* frame, plat::CComboBox& box, const plat::MSG* msg, bool inInput);
/// Enter, Escape, a page or arrow key, the IME key or the mouse wheel goes to the pane that
/// is the focus window; TRUE when it went.
BOOL ForwardToFocusPane(CFrameKT* frame, const plat::MSG* msg);
/// The frame's accelerators that the bar's dialog handling would swallow: those with Alt and
/// the pane keys F6 and Shift+F6; TRUE when one was carried out.
BOOL TranslateFrameAccelerator(CFrameKT* frame, const plat::MSG* msg);
/// Ctrl+C or Ctrl+Insert while the cue edit has no focus, clipboard search is on and the text
/// pane has a selection: the frame's copy command; TRUE when it was sent (the key is used up).
BOOL CopyTextPaneSelection(CFrameKT* frame, HWND cueEdit, const plat::MSG* msg);
/// A left-button release in a bar: the button that holds the mouse gets it and `released`
/// runs; then the application's focus window takes the keyboard back unless the cue edit has
/// it. TRUE when the release was addressed to that button (it is used up).
BOOL ReleaseToHeldButton(const plat::MSG* msg, HWND cueEdit,
                         const std::function<void()>& released = {});

class CInputDropTarget : public plat::COleDropTarget {
public:
    explicit CInputDropTarget(std::function<void(const std::u16string&)> dropped)
        : m_dropped(std::move(dropped)) {}
    plat::DROPEFFECT OnDragEnter(plat::CWnd* wnd, plat::COleDataObject* data, DWORD keyState,
                                 POINT point) override {
        return OnDragOver(wnd, data, keyState, point);
    }
    plat::DROPEFFECT OnDragOver(plat::CWnd*, plat::COleDataObject* data, DWORD keyState,
                                POINT) override {
        if (!data->IsDataAvailable(plat::CF_TEXT) && !data->IsDataAvailable(plat::CF_UNICODETEXT))
            return plat::DROPEFFECT_NONE;
        const bool ctrl = (keyState & plat::MK_CONTROL) != 0,
                   shift = (keyState & plat::MK_SHIFT) != 0;
        if (ctrl && shift)
            return plat::DROPEFFECT_NONE;
        return ctrl ? plat::DROPEFFECT_COPY : plat::DROPEFFECT_MOVE;
    }
    BOOL OnDrop(plat::CWnd*, plat::COleDataObject* data, plat::DROPEFFECT, POINT) override {
        std::u16string text = data->Text();
        if (const auto end = text.find(u"\r\n"); end != std::u16string::npos)
            text.resize(end);
        if (text.size() > static_cast<std::size_t>(kInputLimit))
            text.resize(kInputLimit);
        m_dropped(text);
        return 1;
    }

private:
    std::function<void(const std::u16string&)> m_dropped;
};

/// What the main bar and the mini bar share: a child dialog on its frame's rebar with
/// buttons, the input box (its cue edit, drop target, bold font and history), a background
/// bitmap, and the routing of its messages. Each bar adds its buttons, their actions and
/// enabled states, and its own steps of the routing.
class CInputBar : public plat::CDialog {
public:
    ~CInputBar() override;

    void SetBoxText(const std::u16string& text);
    /// Widens the input box to end 8 pixels left of the frame's right edge (keeping its
    /// selection and putting its text back) and the bar to the frame's width.
    void Relayout(plat::CWnd* frame);
    virtual CButtonST* FindButton(UINT id) = 0;
    /// Enables or disables a button; it is repainted only when that changes.
    void EnableButton(UINT id, int on);
    plat::CComboBox* GetInputBox() { return &m_wndInput; }
    CCueEdit& GetCueEdit() { return m_wndCueEdit; }
    /// Height the bar needs.
    int GetBarHeight() const { return m_nHeight; }

    /// Enter: the frame's text pane gets it (unless a search runs).
    void OnOK() override;
    /// Escape: the input box is emptied (when it has the focus).
    void OnCancel() override;
    /// The routing of the keys, the wheel and the button releases (in this order): a release
    /// without a press in the bar is dropped, one with a press goes to the button holding the
    /// mouse (ReleaseToButton); the frame's accelerators with Alt and the pane keys; Tab
    /// closes the input box's list and Ctrl+Tab goes to the frame; the text pane's selection
    /// is copied; a page or arrow key in the input box goes to the list pane; the keys the bar
    /// uses up (UsesUpKey); with no list of the bar open, the keys and the wheel go to the
    /// focus pane; the wheel in the input box is used up, and so is IDCANCEL.
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    /// Painting, the input box's notifications and the buttons' commands (RunButton).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::u16string m_strInput;
    /// A left button press was seen in the bar (a release without one is dropped).
    int m_nLButtonSeen = 0;

protected:
    explicit CInputBar(UINT templateId);
    /// Makes the bar (the dialog, then OnCreate) as a child of the frame and shows it; FALSE
    /// on failure.
    BOOL CreateBar(plat::CWnd* frame);
    /// Makes the buttons and the controls; 0, or -1 on failure.
    virtual int OnCreate() = 0;
    /// The frame the bar serves.
    virtual CFrameKT* BarFrame() const = 0;
    /// A button's action (fromClick: the button was clicked, not selected by the program).
    virtual void RunButton(UINT id, bool fromClick) = 0;
    /// Draws the background bitmap (selected into `bitmap`) over the client area.
    virtual void DrawBackground(HDC dc, HDC bitmap, const RECT& client) = 0;
    /// The main bar shows " " while the history or the word collection is chosen.
    virtual bool ShowsNoInput() { return false; }
    /// The main bar shows or hides the buttons that fit the frame's width.
    virtual void FitButtons(const RECT& client) { (void)client; }
    /// A left-button release for the button holding the mouse; TRUE when used up.
    virtual BOOL ReleaseToButton(const plat::MSG* msg);
    /// True while a list of the bar's own (the main bar's drop-down) is open; it has the
    /// keyboard then.
    virtual bool KeysToOwnList() { return false; }
    /// A key the bar uses up (the main bar's arrows on a menu button); `focus` the window with
    /// the keyboard when the message came.
    virtual bool UsesUpKey(const plat::MSG* msg, HWND focus) {
        (void)msg;
        (void)focus;
        return false;
    }

    /// The input box at `r` (a drop-down combo box with automatic horizontal scrolling and a
    /// vertical scroll bar); FALSE on failure.
    BOOL CreateInputBox(const RECT& r);
    /// The end of OnCreate: tool tips (string resources with the buttons' IDs), the dialog's
    /// initialisation, the bar as wide as the frame.
    void FinishCreate(const std::vector<CButtonST*>& tipped);
    /// The input box takes at most the input limit, gets a bold copy of the dialog font, the
    /// drop target (a drop becomes the box's text and the active input) and its cue edit.
    void SetUpInputBox();
    void LoadBackground(UINT bitmap);
    /// Whether the application's focus window is the input box.
    bool InputHasFocus() const;
    /// The focus back to the input box when it had it before a button's action.
    void FocusBackToInput(bool inputWasFocus);
    /// The spelling-check button is enabled: the list is not set aside, no spelling-check step
    /// is on the jump history, the input type is 0 or the jump history is empty, and the
    /// active dictionary offers the check for the active language.
    bool SpellCheckOffered() const;

    plat::CComboBox m_wndInput;
    CCueEdit m_wndCueEdit;
    std::unique_ptr<plat::COleDropTarget> m_pDropTarget;
    HFONT m_hBoldFont = nullptr;
    HBITMAP m_hBackground = nullptr;
    int m_nBackWidth = 0, m_nBackHeight = 0;
    int m_nHeight = 0;
    CKTProject* m_pProject = nullptr;
    plat::CToolTipCtrl m_wndToolTip;

private:
    void Paint();
};

} // namespace desk
