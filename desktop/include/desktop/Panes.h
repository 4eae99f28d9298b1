// The list pane and the text pane of a frame. The list pane (CListerView)
// shows the result lines of the current search through the engine's list
// model on its own canvas, keeps one line selected, moves the selection by
// keys, wheel, mouse and scroll bar, and tells the text pane which entry is
// selected. The text pane (TextPane.h) shows that entry. What the two panes
// share is CCanvasPane's (CanvasWindow.h).
#pragma once

#include "desktop/CanvasWindow.h"
#include "desktop/Resource.h"
#include "desktop/TextPane.h"
#include "KTCommon/Canvas.h"
#include "KTCommon/KTProject.h"

#include <string>

class CKTListViewDataMng;
class TKTHistUnit;
struct tagEntryInfo;

namespace desk {

class CListerView : public CCanvasPane {
public:
    CListerView();
    /// Stores the engine's list model (after a connect) and takes its dictionary.
    void SetListModel(CKTListViewDataMng* model);
    /// Starts a search: 1 when the pane is up to date at return, 0 when a
    /// search runs and its end will come as WM_DICT_SEARCHDONE.
    int SearchDict(WORD dictID, const WCHAR* text, WORD inputKind);
    /// The results of the ended search; 0 without a model.
    int OnSearchDone();
    /// Builds the first page of the results; with redraw the page is drawn and
    /// the text pane told. 1 when the frame retries the search instead.
    int ShowResults(int redraw);
    /// 1 redraw, 2 new line heights and relayout, 3 redraw and tell the text pane.
    void RefreshView(int how);
    void SetFocusLook(int focused);
    /// Redraws the page; with notify the text pane is told the selected entry.
    void DrawAll(int notify);
    /// Number of result lines known.
    int GetLineCount() const { return m_nLineCount; }
    void SetLineCount(int count) { m_nLineCount = count; }
    int GetSelectedRow() const { return m_nCurRow; }
    int GetTopLine() const { return m_nTopLine; }
    int GetRows() const { return m_nRows; }
    int GetSelectedLine() const { return m_nCurLine; }
    /// Line index of the selection (top line + selected row), -1 for none.
    int GetSelectedIndex() const { return m_nCurRow < 0 ? -1 : m_nTopLine + m_nCurRow; }
    /// The row a client y falls in.
    int RowFromY(int y) const;
    /// Moves: one line, one page (with redraw), thumb tracking to line p.
    void LineUp();
    void LineDown();
    void PageUp(int redraw);
    void PageDown(int redraw);
    void TrackThumb(int pos);
    /// Ends a thumb drag: pages on until the page holds line pos.
    void FinishThumb(int pos);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDraw(HDC dc) override;

    CKTListViewDataMng* m_pListModel = nullptr;
    int m_nCurLine = 0;
    int m_nLineCount = 0;
    int m_nCurRow = 0;
    int m_nTopLine = 0;
    int m_nRows = 0;
    WORD m_wDictID = 0;
    WORD m_wLineHeight = 0;
    WORD m_wFontHeight = 0;
    std::u16string m_strSearchText;
    int m_nEntryOpened = 0;
    int m_nTyping = 0;
    HWND m_hTextPane = nullptr;
    int m_nFocusLook = 0;

protected:
    void OnKeyDown(UINT key) override;
    void OnChar(UINT ch) override;
    void OnLButtonDblClk(POINT p) override;
    void OnKillFocus(HWND to) override;
    void OnSetFocus() override;

private:
    void ComputeRows();
    RECT RowRect(int row) const;
    /// Row r valid for selection (spelling-check hint lines are not).
    bool IsValidRow(int row);
    /// Downward / upward search for a valid row; false (and row -1) when none.
    bool SearchDown();
    bool SearchUp();
    void DrawLine(int row);
    void DrawPlain(int row);
    void MarkSelected();
    void Paint(int notify);
    /// Clears the canvas in colours 0 and 1; false without a canvas or while the frame
    /// switches windows (nothing more is drawn then).
    bool ClearPage();
    void UpdateScrollBar() override;
    void Relayout();
    void Notify();
    void PostRetry();
    /// Shows the read-error box when the search's list could not be read or found nothing in
    /// a dictionary whose data is damaged.
    void TellDamagedData();
    void OpenEntry();
    /// The line and page moves (pages redrawn), as the scroll bar and the wheel make them.
    ScrollMoves Moves();
    void OnVScroll(int code, int pos);
    void OnLButtonDown(POINT p);
    void SaveState(TKTHistUnit* step);
    void RestoreState(TKTHistUnit* step);
    void LineUpStep();
    void LineDownStep();
    void PageUpStep(int redraw);
    void PageDownStep(int redraw);

    /// Runs a step that reads the unit inside the soft-exception guard.
    template <class F> void Guarded(F&& step) {
        KTSoftGuard(m_pProject, 0, [&] {
            step();
            return 0;
        });
    }
};

} // namespace desk
