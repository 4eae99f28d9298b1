// The modal pop-ups the text pane opens: the pop-up text box (examples,
// explanations, enlargements, idioms), the list of a reference's targets and
// the picture box. An opener sets what the box shows, runs it with DoModal and
// then reads the engine's pop-up return parameter.
//
// A text box draws through the text model of the engine's pop-up level that
// its opener pushed (CKTProject::CreatePopWindow); a box opened inside a box
// pushes the next level itself and pops it when the inner box ends. A choice
// made anywhere (a word to search: 1812, an entry to jump to: 1813) is left
// in the project's pop-up return parameter, and every box closes on the way
// down; a box closed without a choice leaves none.
#pragma once

#include "desktop/CanvasWindow.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"
#include "platform/dialog.h"
#include "platform/dragdrop.h"

#include <deque>
#include <memory>
#include <string>

class CFontDisplay;
class CImgNode;
class CKTDictionary;
class CKTListString;
class CKTTextViewDataMng;
class CUserSetting;
struct TKTListUnit;
struct TKTReferInfo;

namespace desk {

class BCMenu;

/// The dialog templates of the pop-ups.
inline constexpr UINT IDD_POPBOX = 132, IDD_IMGPOPBOX = 141;
/// Smallest outer size of every pop-up.
inline constexpr int kPopMinWidth = 400, kPopMinHeight = 200;
/// Most UTF-16 units of a word a box returns.
inline constexpr int kPopWordLimit = 250;

/// The window of the pop-up closed last (the main bar drops messages still addressed to it).
HWND GetLastClosedPopup();

/// Where a clicked reference stands: the screen rectangle of the text line under a point of a
/// text window's client area, one pixel wide at the point. Its pop-up is placed beside it.
RECT ReferenceLineRect(HWND wnd, CKTTextViewDataMng* model, POINT client);

/// What the three pop-ups share: the modal depth, the close chain, idle passed
/// to the parent in the automatic test mode, the minimum size (while the user
/// drags the border and in the desktop's size limits), and the background brush of control-colour
/// requests.
class CPopDialog : public plat::CDialog {
public:
    explicit CPopDialog(plat::CWnd* parent);
    ~CPopDialog() override;
    /// The screen rectangle of the clicked reference the box opens for (ReferenceLineRect);
    /// without one the box opens centred on its owner.
    void SetAnchor(const RECT& reference);
    /// The navigation keys go to the window first, then the dialog manager's keys.
    BOOL PreTranslateMessage(plat::MSG* msg) override;

protected:
    bool Soft() const;
    /// WM_DICT_CLOSEPOPUP, WM_ENTERIDLE, WM_SIZING, WM_GETMINMAXINFO and WM_CTLCOLOR*: true
    /// when handled.
    bool SharedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    /// The navigation keys (arrows, pages, Home, End, Ctrl) go straight to the
    /// window, past the dialog manager; true when the message was used.
    bool DispatchNavigationKey(plat::MSG* msg);
    /// Answers WM_PAINT with the canvas (nothing while it is not made yet).
    void PaintCanvas(CCanvas& canvas);
    /// Records the window as the last closed pop-up.
    void NoteClosing();
    /// Places the window, keeping its size: below the clicked reference (SetAnchor), or above
    /// it when there is no room below, else centred on its owner; a box opened from a box
    /// (aside) 20 pixels right and down from there. The whole window stays in the work area.
    void PlaceBox(bool aside);
    /// The program's icon as the box's big icon.
    void SetProgramIcon();
    /// Gives the window the outer size without moving it.
    void SetOuterSize(int width, int height);
    /// The user's colour of the background.
    COLORREF Background() const;

    CKTProject* m_pProject;
    CUserSetting* m_pSetting;
    UINT m_nSizing = 0; // 1 while the user drags the border at or above the minimum
    HBRUSH m_hBkBrush = nullptr;
    RECT m_rcAnchor{}; // the reference the box opens for (screen)
    bool m_bAnchored = false;
    RECT m_rcClicked{}; // the reference last clicked in this box (screen), for the next box
    bool m_bClicked = false;
};

/// What the text box and the target list share: dialog template 132, the caption, the
/// window size the opener gives (raised to the minimum), the placement beside an opening
/// box, the canvas they draw on and their start (the modal depth, the caption and icon, the
/// canvas, the size and the place).
class CPopCanvasDialog : public CPopDialog {
public:
    ~CPopCanvasDialog() override;
    /// Caption; empty keeps the template's.
    void SetTitle(const std::u16string& title);
    /// Window size in pixels (raised to the minimum).
    void SetBoxSize(int width, int height);
    /// 2 for a box opened from another box (moved 20 pixels right and down).
    void SetPlacement(UINT placement);
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    /// The shared messages (SharedMessage), painting from the canvas, the end of a move or
    /// resize, scroll bar requests and keys (after the dialog's handling).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CCanvas& GetCanvas() { return m_Canvas; }

protected:
    /// The canvas is made at the given size when the window starts, then sized to its client
    /// area.
    CPopCanvasDialog(plat::CWnd* parent, int canvasWidth, int canvasHeight);
    /// Takes the size (raised to the minimum), gives it to the window when asked, and sizes
    /// the canvas to the client area; the client size (at least 1 x 1).
    SIZE SizeCanvasToBox(int width, int height, bool moveWindow);
    /// Lays the box out at the size, the window included.
    virtual void ResizeBox(int width, int height) = 0;
    virtual void OnExitSizeMove() = 0;
    virtual void OnVScroll(int code, int pos) = 0;
    virtual void OnKeyDown(UINT key) = 0;

    CCanvas m_Canvas;
    int m_nWidth = kPopMinWidth, m_nHeight = kPopMinHeight;
    UINT m_nPlacement = 0;
    std::u16string m_strTitle;

private:
    int m_nCanvasWidth, m_nCanvasHeight;
};

/// Modal box showing one entry text at the engine's current pop-up level; it scrolls its
/// text as the text pane does (CEntryTextScroll).
class CBasePopBox : public CPopCanvasDialog, public CEntryTextScroll {
public:
    explicit CBasePopBox(plat::CWnd* parent);
    ~CBasePopBox() override;
    /// The entry to show, through the text model of the current pop-up level
    /// (none while no pop-up level is open or in the soft-exception state).
    void SetEntry(const tagEntryInfo* entry);

    void OnOK() override {} // Enter does not close the box
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    /// Copies the selected text to the clipboard as Unicode text; 1 when copied.
    int CopySelection();
    void ClearSelection();
    /// The model's line counts, the scroll bar and the canvas copied to the window.
    void Paint();

    /// What a click on an example (2) or explanation (3) reference does: the next pop-up
    /// level, a box on the target above this one, and this box closed when that box left a
    /// return parameter. Refused (nothing opens) at the engine's last level.
    void OpenNestedBox(BYTE kind, const tagEntryInfo& target);

    CKTTextViewDataMng* GetTextModel() const { return m_pTextModel; }
    const tagEntryInfo& GetEntry() const { return m_Entry; }
    int GetBoxLines() const { return m_nBoxLines; }

protected:
    CKTTextViewDataMng* TextModel() const override { return m_pTextModel; }
    CCanvas& TextCanvas() override { return m_Canvas; }
    int TextLinesShown() const override { return m_nBoxLines; }
    bool TextSoft() const override { return Soft(); }
    void ShowTextNow() override { Paint(); }
    // Unlike the text pane (the model's answer), a step of the box counts when it moved the text.
    bool StepMoved(int, int before) const override { return m_nFirstLine != before; }

private:
    void ResizeBox(int width, int height) override;
    void Resize(int width, int height, bool moveWindow);
    void ShowText();
    void UpdateScrollBar();
    void OnVScroll(int code, int pos) override;
    void OnKeyDown(UINT key) override;
    void OnLButtonDown(POINT p);
    void OnLButtonDblClk(POINT p);
    void OnRButtonUp(POINT p);
    void OnMouseMove(WPARAM keys, POINT p);
    BOOL OnSetCursor(LPARAM lParam);
    void OnExitSizeMove() override;
    void OpenTargetList(const TKTReferInfo& info);
    void OpenPicture(const tagEntryInfo& target);
    void OpenAddress(const tagEntryInfo& target);
    /// Leaves the word (cut at its first CR LF when asked, and at kPopWordLimit units)
    /// as return parameter 1812; false when there is no word or no memory.
    bool ReturnWord(const WORD* text, bool firstLineOnly);
    void DragSelection();
    static DWORD PointArg(POINT p);

    plat::COleDataSource m_DragSource;
    BYTE m_bWordSearch = 0;
    tagEntryInfo m_Entry{};
    BYTE m_bDisplayed = 0;
    int m_nBoxLines = 0;
    CKTTextViewDataMng* m_pTextModel = nullptr; // the level's model; not owned
    BCMenu* m_pContextMenu = nullptr;           // the context menu while it is tracked
    bool m_bResizing = false;
};

/// Modal list of the targets of a reference with several targets.
class CPopList : public CPopCanvasDialog {
public:
    explicit CPopList(plat::CWnd* parent);
    ~CPopList() override;
    /// One line per target of info.
    void Fill(const TKTReferInfo* info);

    /// Chooses the selected line (return parameter 1813); an empty list ends without one.
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();

    int GetItemCount() const { return m_nItemCount; }
    int GetSelectedRow() const { return m_nSelRow; }
    int GetTopItem() const { return m_nTopItem; }
    int GetRows() const { return m_nRows; }
    int RowFromY(int y) const;

private:
    void ResizeBox(int width, int height) override;
    void ComputeRows();
    /// A selection below the last row moves onto it, the top item down with it (same item).
    void KeepSelectionOnPage();
    RECT RowRect(int row) const;
    void BuildItem(TKTListUnit& unit);
    void DrawItem(int index, int y);
    void DrawRow(int row, bool selected);
    void PaintAll();
    void PaintMove();
    void UpdateScrollBar();
    /// The line and page moves, as the scroll bar, the keys and the wheel make them.
    ScrollMoves Moves();
    void FreeItems();
    void OnSize();
    void OnExitSizeMove() override;
    void OnVScroll(int code, int pos) override;
    void OnKeyDown(UINT key) override;
    void OnLButtonDown(POINT p);
    void OnLButtonDblClk(POINT p);

    int m_nItemCount = 0;
    int m_nSelRow = 0;
    int m_nTopItem = 0;
    int m_nRows = 0;
    WORD m_wLineHeight = 0, m_wFontHeight = 0;
    short m_nDictRuns = 0;
    CKTDictionary* m_pDictionary = nullptr;
    CKTListString* m_pListString = nullptr;
    std::deque<std::unique_ptr<TKTListUnit>> m_Items;
};

/// Modal box showing one picture of the unit.
class CImgPopBox : public CPopDialog {
public:
    explicit CImgPopBox(plat::CWnd* parent);
    ~CImgPopBox() override;
    /// The picture reference (file ID and picture number).
    void SetEntry(const tagEntryInfo* target);
    INT_PTR DoModal() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    int GetPictureWidth() const { return m_nPicWidth; }
    int GetPictureHeight() const { return m_nPicHeight; }
    /// Where the picture's top left corner is drawn in the client area.
    POINT PictureOrigin() const;
    /// Scroll position of a bar (SB_HORZ or SB_VERT).
    int ScrollPos(int bar) const;
    /// The bytes the unit gave for the picture (0 when the read was refused or failed).
    DWORD GetDataSize() const { return m_dwDataSize; }
    CCanvas* GetTestCanvas() const { return m_pTestCanvas.get(); }

private:
    void LoadPicture();
    void FitWindow();
    void UpdateScrollBars();
    /// Moves a bar by d pixels; true when the position changed.
    bool ScrollBy(int bar, int d, bool redraw);
    void PaintTo(HDC dc);
    void PaintNow();
    void OnScroll(int bar, int code);
    void OnMouseMove(WPARAM keys, POINT p);
    bool ClientSmaller() const;

    CFontDisplay* m_pFontDisplay;
    std::unique_ptr<CCanvas> m_pTestCanvas;
    int m_nMaxWidth = 0, m_nMaxHeight = 0;
    int m_nWinWidth = 0, m_nWinHeight = 0;
    POINT m_DragPoint{0, 0};
    WORD m_wFileID = 0xFFFF;
    DWORD m_dwPicture = 0xFFFFFFFF;
    UINT m_nReady = 0;
    int m_nPicWidth = 0, m_nPicHeight = 0;
    std::unique_ptr<CImgNode> m_pImage;
    DWORD m_dwDataSize = 0;
    bool m_bUpdatingBars = false;
};

} // namespace desk
