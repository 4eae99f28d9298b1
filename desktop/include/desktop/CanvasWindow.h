// What the windows that show a canvas share: the list pane, the text pane and
// the pop-ups. The vertical scroll bar's settings, the canvas copied to the
// window, the rows of a list, the wheel, the scroll bar's and keys' line and
// page moves, an entry text's scrolling (the text pane and the pop-up text
// box), the selected text put on the clipboard or offered to a drag, and the
// base of the two panes (CCanvasPane).
#pragma once

#include "KTCommon/Canvas.h"
#include "platform/dragdrop.h"
#include "platform/framebase.h"

#include <cstddef>
#include <functional>

class CKTProject;
class CKTTextViewDataMng;
class CUserSetting;

namespace desk {

class CFrameKT;

/// Sets a window's vertical scroll bar: positions 0 to range - 1, the page, the position; the
/// bar is disabled, not hidden, when everything fits.
void SetVerticalScroll(HWND wnd, int range, int page, int pos);

/// Copies the canvas into the window's client area (nothing without a window or a canvas).
void CopyCanvasToWindow(HWND wnd, CCanvas& canvas);

/// The rows of a list drawn on a canvas (the list pane, the pop-up list), `lineHeight` pixels
/// apart with a text cell `fontHeight` high: how many fit a client area `height` high, the
/// canvas rectangle of a row (left 1, right `width`), and the row a client y falls in.
int RowsIn(int height, int lineHeight, int fontHeight);
RECT RowRect(int row, int lineHeight, int fontHeight, int width);
int RowAt(int y, int lineHeight, int fontHeight);

/// The four moves of a window that scrolls by lines and pages.
struct ScrollMoves {
    std::function<void()> lineUp, lineDown, pageUp, pageDown;

    /// A scroll bar's line or page request; false for any other request.
    bool Scroll(int code) const;
    /// Page Up, Page Down, Up and Down (and, with `sidePages`, Left and Right as Page Up and
    /// Page Down); false for any other key.
    bool Key(UINT key, bool sidePages) const;
    /// One notch of the wheel (a delta of exactly -120 or 120) moves one line down or up.
    void Wheel(WPARAM wParam) const;
};

/// The scrolling of an entry text that a window shows through the engine's text view model
/// on its canvas, which the text pane and the pop-up text box share: the text's line counts
/// as the model last gave them, the four steps and the scroll bar's requests.
class CEntryTextScroll {
public:
    /// The steps; each needs a model, no soft exception and room to move: the model moves the
    /// text on the canvas, then the window shows it (AfterTextStep). 1 when the step moved
    /// the text (StepMoved), else 0.
    int LineUp();
    int LineDown();
    int PageUp();
    int PageDown();
    int GetTotalLines() const { return m_nTotalLines; }
    int GetFirstLine() const { return m_nFirstLine; }
    int GetFixedLines() const { return m_nFixedLines; }

protected:
    CEntryTextScroll(int fixedLines, int totalLines)
        : m_nFixedLines(fixedLines), m_nTotalLines(totalLines) {}
    virtual ~CEntryTextScroll() = default;

    /// The steps as the scroll bar, the keys and the wheel make them.
    ScrollMoves TextMoves();
    /// A scroll bar request (nothing in the soft-exception state): line and page steps;
    /// thumb tracking (each message covers about half the distance; the next one goes on),
    /// top and bottom repeat line steps, and a repetition ends as soon as a step did not move
    /// the text or left the first line where it was; the end of scrolling shows the text again
    /// when it all fits.
    void TextScrollRequest(int code, int pos);

    virtual CKTTextViewDataMng* TextModel() const = 0;
    virtual CCanvas& TextCanvas() = 0;
    /// The text lines that fit the window.
    virtual int TextLinesShown() const = 0;
    virtual bool TextSoft() const = 0;
    /// Shows the text as it is now (line counts, scroll bar, the canvas in the window).
    virtual void ShowTextNow() = 0;
    /// What follows a step of the model: the text shown.
    virtual void AfterTextStep() { ShowTextNow(); }
    /// Whether the step moved the text: `r` the model's answer, `before` the first line before.
    virtual bool StepMoved(int r, int before) const = 0;

    int m_nFixedLines;
    int m_nTotalLines;
    int m_nFirstLine = 0;

private:
    int Step(bool allowed, int (CKTTextViewDataMng::*step)(CCanvas*));
    bool CanMoveUp() const;
    bool CanMoveDown() const;
};

/// Units of a zero-ended text, at most limit.
std::size_t TextLength(const WORD* text, std::size_t limit = 0x100000);

/// Puts the text on the clipboard as Unicode text; 1 when it is there, 0 when there was no
/// text, no memory or the clipboard could not be opened.
int CopyTextToClipboard(HWND owner, const WORD* text);

/// Drags the text out, for copying only, as Unicode text and as code page 932 text (a
/// character without a code there becomes '?').
void DragText(plat::COleDataSource& source, const WORD* text);

/// What the list pane and the text pane share: the canvas the window shows, the frame and
/// the project they serve, the busy flag that stands for the wait cursor, the sizing flag
/// while the user drags the frame's border, the window made with a vertical scroll bar, and
/// the messages both handle after the view's own handling (characters, keys, double clicks,
/// focus).
class CCanvasPane : public plat::CView {
public:
    /// Creates the window with a vertical scroll bar and the canvas at its size.
    BOOL Create(DWORD style, const RECT& rect, plat::CWnd* parent, UINT id) override;
    /// No change does nothing; 1 only invalidates the window while the frame is dragged; 0
    /// lays the pane out again through the size handler with the current client size.
    void SetSizing(int sizing);
    /// Copies the whole canvas to dc at (x, y).
    void DrawTo(HDC dc, int x, int y);
    /// The busy flag stands for the wait cursor: input is ignored while it is set.
    void SetBusy(int busy) { m_nBusy = busy; }
    /// The canvas (its pixels are what the pane shows).
    CCanvas& GetCanvas() { return m_Canvas; }
    /// Erasing answers 1 (the canvas covers the window); characters, keys, double clicks and
    /// the focus go to the pane after the view's handling; a right button press takes the
    /// focus.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CCanvas m_Canvas;
    int m_nSizing = 0;
    HWND m_hFrame = nullptr;
    CKTProject* m_pProject = nullptr;
    CUserSetting* m_pSetting = nullptr;

protected:
    CCanvasPane();
    CFrameKT* Frame() const;
    /// While the busy flag is set or the wait cursor shows.
    bool Busy() const;
    bool Soft() const;
    /// The scroll bar and the canvas into the window (not in a frame the test recorder keeps
    /// from being painted).
    void PaintWindow();
    virtual void UpdateScrollBar() = 0;
    virtual void OnChar(UINT ch) = 0;
    virtual void OnKeyDown(UINT key) = 0;
    virtual void OnLButtonDblClk(POINT p) = 0;
    /// `to` the window that gets the focus.
    virtual void OnKillFocus(HWND to) = 0;
    virtual void OnSetFocus() = 0;

private:
    int m_nBusy = 0;
};

} // namespace desk
