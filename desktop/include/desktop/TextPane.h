// The text pane (CMainTextView): the entry the list pane selects, drawn by the
// engine's text view model on the pane's own canvas. It scrolls the text,
// lets the user select, copy and drag text out, searches a double-clicked
// word, and acts on the references in the text: pop-up boxes of examples,
// explanations, enlargements and idioms, the list of a multi-jump's targets,
// jumps, pronunciations, web addresses and pictures. It also switches
// between standard and full text, records an opened entry in the history
// and keeps its part of the jump steps. When a search found nothing for a
// non-empty input it draws a short notice. What it shares with the list pane
// is CCanvasPane's, and with the pop-up text box CEntryTextScroll's
// (CanvasWindow.h).
#pragma once

#include "desktop/CanvasWindow.h"
#include "desktop/Resource.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/KTSearch.h"
#include "platform/dragdrop.h"
#include "platform/framebase.h"

#include <string>

class CKTProject;
class CKTTextViewDataMng;
class CUserSetting;
class TKTHistUnit;
struct TKTReferInfo;

namespace desk {

class BCMenu;
class CFrameKT;

/// The keys the list pane and the text pane answer alike: Ctrl+1 puts both panes on the
/// clipboard, the input-method key sends the focus to the active frame's input box. True
/// when the key was one of them.
bool HandlePaneKey(UINT key);
/// A character typed into a pane goes to the input box unless the active list is the
/// history or the word collection, or the character is a control code.
bool IsTypedIntoInput(CKTProject* project, UINT ch);

/// Units of a word handed on from a pop-up or a double click.
inline constexpr int kWordUnits = 250;

/// Whether a web address from dictionary text may be opened: http or https,
/// something after the scheme, and no spaces or control characters.
bool IsOpenableWebAddress(const std::u16string& address);

class CMainTextView : public CCanvasPane, public CEntryTextScroll {
public:
    CMainTextView();
    ~CMainTextView() override;
    /// Creates the window with a vertical scroll bar and the canvas at its size, and gives the
    /// engine the canvas and the text screen's size.
    BOOL Create(DWORD style, const RECT& rect, plat::CWnd* parent, UINT id) override;

    /// 1 redraw, 2 lay out again for new font metrics, 3 the model redraws the canvas
    /// (without copying it to the window).
    void RefreshView(int how);
    void SetEntryOpened(int opened);
    /// Puts the selected text on the clipboard as Unicode text; 1 when copied.
    int CopySelection();
    /// Takes the line counts from the model, sets the scroll bar, copies the canvas.
    void UpdateView();
    /// The shown entry goes into the word collection.
    void AddMemo();
    int CanShowIdiom();
    int IsFullTextEntry();
    int IsFullTextShown();
    int HasSelection();
    void ClearSelection();
    int IsEmpty() const { return m_nDictID == -1 ? 1 : 0; }
    void ResetWordSearch() { m_bWordSearch = 0; }
    void UpdateMiniLines();
    /// Lets go of the shown text: no model, a blank canvas, the window updated.
    void ForgetText();
    /// Lays the text out for the pane as it is now (after font size changes).
    void FontSwitch();
    /// Redraws the text; without a model the no-match notice may appear unless quiet.
    void Redraw(int quiet);

    /// The vertical scroll bar's requests (thumb tracking, top and bottom repeat steps
    /// until a step moves nothing).
    void OnVScroll(int code, int pos);

    /// What a click on a reference of the kind does (kind 0: the selection starts at the
    /// point); info as the model's GetReferInfo filled it.
    void ActOnReference(BYTE kind, TKTReferInfo* info, DWORD point);

    /// The opener's step after a pop-up closed: the engine's return parameter, when there is
    /// one, becomes a jump (1813) or, from a text box, a word search (1812, the word cut at 250
    /// units without line breaks); 1821 is only cleaned; other codes stay in place.
    void HandleReturnParameter(bool textBox);

    CKTTextViewDataMng* GetModel() const { return m_pModel; }
    const tagEntryInfo& GetShownEntry() const { return m_ShownEntry; }
    int GetPaneLines() const { return m_nPaneLines; }
    /// Whether the last redraw drew the no-match notice.
    int IsNoticeShown() const { return m_nNoticeShown; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDraw(HDC dc) override;

    plat::COleDataSource m_DragSource;
    BYTE m_bWordSearch = 0;
    short m_nDictID = -1;
    tagEntryInfo m_ShownEntry{};
    int m_nPaneLines = 0;
    CKTTextViewDataMng* m_pModel = nullptr;
    int m_nEntryOpened = 0;
    HWND m_hListPane = nullptr;
    BCMenu* m_pContextMenu = nullptr;
    int m_nListComingBack = 0;
    RECT m_rcReference{}; // the line of the reference clicked last (screen): its pop-up's place

protected:
    CKTTextViewDataMng* TextModel() const override { return m_pModel; }
    CCanvas& TextCanvas() override { return m_Canvas; }
    int TextLinesShown() const override { return m_nPaneLines; }
    bool TextSoft() const override { return Soft(); }
    void ShowTextNow() override { UpdateView(); }
    void AfterTextStep() override;
    bool StepMoved(int r, int) const override { return r == 0; }
    void OnKeyDown(UINT key) override;
    void OnChar(UINT ch) override;
    void OnLButtonDblClk(POINT p) override;
    void OnKillFocus(HWND to) override;
    void OnSetFocus() override;

private:
    bool AutoTest() const;
    void ShowEntry(tagEntryInfo* entry, LPARAM lParam);
    void RefreshStatus();
    void DrawNotice(int mini);
    void UpdateScrollBar() override;
    void ClearCanvas();
    void SetCursorShape();
    void SendFrame(UINT message, WPARAM wParam, LPARAM lParam);

    /// Sets the text screen to the client size and takes the pane's line count.
    void SetScreenSize();

    void OnSize(int cx, int cy);
    void OnLButtonDown(POINT p);
    void OnLButtonUp(POINT p);
    void OnMouseMove(UINT flags, POINT p);
    void OnRButtonUp(POINT p);
    void OnFullText();
    void OnIdiom();
    void OnOpenEntry(tagEntryInfo* entry, LPARAM lParam);
    void SaveState(TKTHistUnit* step);
    void RestoreState(TKTHistUnit* step, LPARAM lParam);

    // Actions of a click on a reference.
    void DragSelection();
    void OpenTextBox(const tagEntryInfo& target, int kind);
    void OpenReferenceList(TKTReferInfo* info);
    void PlaySound(const tagEntryInfo& target);
    void OpenWebAddress(tagEntryInfo* target);
    void OpenPicture(const tagEntryInfo& target);
    void JumpTo(TKTReferInfo* info);
    /// Before a modal pop-up: sound stopped, selection cleared, mouse released.
    void PrepareModal();

    int m_nNoticeShown = 0;
};

} // namespace desk
