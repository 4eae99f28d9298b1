// The list pane: the result lines of the current search drawn by the engine's
// list model on the pane's canvas, one line selected, the selection moved by
// keys, wheel, mouse and scroll bar, and the selected entry handed to the text
// pane.
#include "desktop/Panes.h"

#include "desktop/AutoTest.h"
#include "desktop/CueEdit.h"
#include "desktop/DictionaryApp.h"
#include "desktop/FrameKT.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/resource.h"

#include <algorithm>
#include <cstdio>

namespace desk {

using namespace plat;

namespace {

// Fills the whole client area with custom colour 0, the same colour the list clears its canvas
// with. OnDraw uses it when the canvas has no surface yet. The brush is made and deleted on each
// call.
void PaintBackground(HWND hwnd, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(CUserSetting::GetInstance()->GetCustomColor(0));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

/// The text of a row whose line the list model cannot give.
const WORD kNoEntry[] = {'n', 'o', ' ', 'e', 'n', 't', 'r', 'y', 0};

} // namespace

// The row geometry works from these two cached heights until RefreshView(2), or a search shown in
// the mini window, reads them again from the project.
CListerView::CListerView() {
    m_wLineHeight = static_cast<WORD>(m_pProject->GetLineHeight());
    m_wFontHeight = static_cast<WORD>(m_pProject->GetFontHeight());
}

// Keeps the model's dictionary ID. Relayout compares it with the model's ID in auto-test mode. A
// null model leaves the old ID in place.
void CListerView::SetListModel(CKTListViewDataMng* model) {
    m_pListModel = model;
    if (model)
        m_wDictID = model->GetDictID();
}

// ---- geometry and rows ----

void CListerView::ComputeRows() {
    // Without a window the rectangle stays all zero, so the rows are counted for a height of 0.
    RECT r{};
    if (m_hWnd)
        GetClientRect(m_hWnd, &r);
    m_nRows = RowsIn(r.bottom, m_wLineHeight, m_wFontHeight);
}

RECT CListerView::RowRect(int row) const {
    return desk::RowRect(row, m_wLineHeight, m_wFontHeight, m_Canvas.GetCanvasWidth());
}

int CListerView::RowFromY(int y) const {
    return RowAt(y, m_wLineHeight, m_wFontHeight);
}

// Rows are only filtered in spell-check search mode. Otherwise every row counts as valid, even -1
// or one past the last line. In that mode, -1, rows past the line count and rows without a model
// are all invalid.
bool CListerView::IsValidRow(int row) {
    if (!m_pProject->IsSplChkSearch())
        return true;
    if (row == -1 || m_nTopLine + row >= m_nLineCount || !m_pListModel)
        return false;
    return m_pListModel->IsValidLine(m_nTopLine + row) != 0;
}

bool CListerView::SearchDown() {
    if (!m_pProject->IsSplChkSearch())
        return true;
    int row = std::max(0, m_nCurRow);
    while (row < m_nRows && m_nTopLine + row < m_nLineCount && !IsValidRow(row))
        ++row;
    if (row < m_nRows && m_nTopLine + row < m_nLineCount) {
        m_nCurRow = row;
        return true;
    }
    m_nCurRow = -1;
    return false;
}

// Walks backward from the current row. If the selection is already -1 the loop does not run, so it
// stays -1 and false is returned.
bool CListerView::SearchUp() {
    if (!m_pProject->IsSplChkSearch())
        return true;
    for (int row = m_nCurRow; row >= 0; --row)
        if (IsValidRow(row)) {
            m_nCurRow = row;
            return true;
        }
    m_nCurRow = -1;
    return false;
}

// ---- drawing ----

void CListerView::DrawLine(int row) {
    // The line index is the top line plus the row. The model draws it at the row's top, one line
    // height tall.
    if (!m_pListModel || Soft())
        return;
    const int index = m_nTopLine + row;
    const RECT r = RowRect(row);
    m_pListModel->DispListLine(&m_Canvas, index, static_cast<WORD>(r.top), m_wLineHeight);
    // A line the model cannot give (outside its window, or a failed read) says so.
    if (index < m_nLineCount && !m_pListModel->GetEntryInfo(index)) {
        m_Canvas.MoveCursorTo(1, static_cast<short>(r.top));
        m_pListModel->TextOutput(&m_Canvas, kNoEntry, m_pProject->FileID2No(0x1000), 0);
    }
}

// Repaints one row as unselected: background colour 0, text colour 1, then the line drawn again. A
// negative row (no selection) is ignored.
void CListerView::DrawPlain(int row) {
    if (row < 0 || m_Canvas.IsEmpty())
        return;
    m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
    m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(1));
    m_Canvas.FillRect(RowRect(row), m_pSetting->GetCustomColor(0));
    DrawLine(row);
}

// Draws the selected row in one of two looks. With the focus look it is filled with colour 6 and
// drawn in colour 7, and the previous colours are restored afterwards so later rows are not drawn
// in them. Without it, the row is drawn plain and framed in colour 6.
void CListerView::MarkSelected() {
    if (m_nCurRow < 0 || m_Canvas.IsEmpty())
        return;
    const RECT r = RowRect(m_nCurRow);
    if (m_nFocusLook) {
        const COLORREF bk = m_Canvas.SetBkColor(m_pSetting->GetCustomColor(6));
        const COLORREF fg = m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(7));
        m_Canvas.FillRect(r, m_pSetting->GetCustomColor(6));
        DrawLine(m_nCurRow);
        m_Canvas.SetBkColor(bk);
        m_Canvas.SetCurrColor(fg);
    } else {
        m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
        const COLORREF fg = m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(1));
        m_Canvas.FillRect(r, m_pSetting->GetCustomColor(0));
        DrawLine(m_nCurRow);
        m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(6));
        // The frame's right and bottom edges are pulled in by one pixel so that it lies inside the
        // row's rectangle.
        m_Canvas.DrawBrokenLineRect(static_cast<short>(r.left), static_cast<short>(r.top),
                                    static_cast<short>(r.right - 1),
                                    static_cast<short>(r.bottom - 1), 2, nullptr);
        m_Canvas.SetCurrColor(fg);
    }
}

// Hands the selected entry to the text pane as the message's wParam. A line whose entry info is
// null is sent with lParam 1.
void CListerView::Notify() {
    if (!m_hTextPane || !m_pListModel || Soft())
        return;
    if (m_nLineCount > 0 && m_nCurRow >= 0) {
        tagEntryInfo* info = m_pListModel->GetEntryInfo(m_nTopLine + m_nCurRow);
        // A line without a record is told as a page without a selectable row.
        SendMessageW(m_hTextPane, WM_DICT_SHOWENTRY, reinterpret_cast<WPARAM>(info), info ? 0 : 1);
    } else {
        // An empty list or no selection sends a null entry. lParam is 1 only when the selection is
        // -1, so an empty list with row 0 still sends 0.
        SendMessageW(m_hTextPane, WM_DICT_SHOWENTRY, 0, m_nCurRow == -1 ? 1 : 0);
    }
}

// The text pane is told before the canvas is copied to the window.
void CListerView::Paint(int notify) {
    if (notify)
        Notify();
    PaintWindow();
}

void CListerView::UpdateScrollBar() {
    if (!m_hWnd)
        return;
    int range = m_nLineCount > 0 ? m_nLineCount : m_nRows;
    if (m_nTopLine > 0 && range < m_nTopLine + m_nRows)
        range = m_nTopLine + m_nRows;
    SetVerticalScroll(m_hWnd, range, m_nRows, m_nTopLine);
}

// The canvas is cleared even while the frame is switching windows. But false is then returned, so
// callers draw nothing during a switch. An empty canvas also returns false.
bool CListerView::ClearPage() {
    if (m_Canvas.IsEmpty())
        return false;
    m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
    m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(1));
    m_Canvas.ClearScreen();
    CFrameKT* frame = Frame();
    return !(frame && frame->m_nSwitching);
}

// Redraws the whole page. Without a model the window is only invalidated. A nonzero result from
// DispListPage becomes the new top line.
void CListerView::DrawAll(int notify) {
    if (!ClearPage())
        return;
    if (!m_pListModel) {
        if (m_hWnd)
            InvalidateRect(m_hWnd, nullptr, 0);
        return;
    }
    // With no lines, the page stays cleared and only the paint (and the optional notice to the
    // text pane) happens.
    if (m_nLineCount > 0 && !Soft()) {
        const int r = m_pListModel->DispListPage(&m_Canvas, m_nTopLine, 1,
                                                 static_cast<WORD>(m_nRows), m_wLineHeight);
        if (r != 0)
            m_nTopLine = r;
        // Rows the model cannot give are drawn again through DrawPlain, which makes DrawLine write
        // the placeholder text on them.
        for (int row = 0; row < m_nRows && m_nTopLine + row < m_nLineCount; ++row)
            if (!Soft() && !m_pListModel->GetEntryInfo(m_nTopLine + row))
                DrawPlain(row);
        MarkSelected();
        Paint(notify && !Soft());
        return;
    }
    Paint(notify && !Soft());
}

// Fits the page to a new size. If the selection now falls below the last row, the top line moves
// down so that the selection stays on the bottom row. Example: the rows shrink from 10 to 6 with
// row 8 selected, so the top line grows by 3 and row 5 is selected. The line count is read from
// the model again after the draw.
void CListerView::Relayout() {
    ComputeRows();
    // The text pane is told only about a selection found here: a row that was already
    // selected shows its entry already, and telling again would scroll it back to its top.
    bool found = false;
    if (m_nCurRow == -1) {
        m_nCurRow = 0;
        found = SearchDown();
    }
    if (m_nRows > 0 && m_nCurRow >= m_nRows) {
        m_nTopLine += m_nCurRow - m_nRows + 1;
        m_nCurRow = m_nRows - 1;
    }
    if (!ClearPage())
        return;
    // In auto-test mode a model for another dictionary is left undrawn. This return also skips the
    // scroll bar update and the invalidate.
    if (m_pProject->IsAutoTest() && m_pListModel && m_pListModel->GetDictID() != m_wDictID)
        return;
    if (m_pListModel && m_nLineCount > 0 && !Soft()) {
        KTSoftGuard(m_pProject, 0, [&] {
            m_pListModel->DispListPage(&m_Canvas, m_nTopLine, 1, static_cast<WORD>(m_nRows),
                                       m_wLineHeight);
            MarkSelected();
            m_nLineCount = m_pListModel->GetItemCount();
            if (found && m_nCurRow >= 0 && m_hTextPane)
                SendMessageW(
                    m_hTextPane, WM_DICT_SHOWENTRY,
                    reinterpret_cast<WPARAM>(m_pListModel->GetEntryInfo(m_nTopLine + m_nCurRow)),
                    0);
            return 0;
        });
    }
    // The scroll bar and window are updated even when nothing was drawn on the canvas.
    UpdateScrollBar();
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, 0);
}

// ---- searching ----

void CListerView::PostRetry() {
    // Only acts when the frame has a retry pending. The frame gets WM_DICT_INPUTCHANGED, with
    // wParam 1 when the jump history is not empty.
    CFrameKT* frame = Frame();
    if (!frame || !frame->IsRetryPending())
        return;
    PostMessageW(m_hFrame, WM_DICT_INPUTCHANGED, m_pProject->JumpHistoryIsEmpty() == 0 ? 1 : 0, 0);
}

// Starts a new search at the top of the list, with row 0 selected and no lines. A null text is
// kept as empty. The list model is fetched from the project whatever the activation returned.
int CListerView::SearchDict(WORD dictID, const WCHAR* text, WORD inputKind) {
    m_nCurRow = 0;
    m_nLineCount = 0;
    m_nTopLine = 0;
    m_wDictID = dictID;
    m_strSearchText = text ? text : u"";
    const int r = KTSoftGuard(m_pProject, 0,
                              [&] { return m_pProject->SetActivedDict(dictID, text, inputKind); });
    m_pListModel = m_pProject->GetActivedListDataMng();
    // Results 1 and 3 return 0 without drawing anything. Result 4 shows the results through
    // OnSearchDone. Results 0 and 2 reset the list state, clear the text pane and draw the page.
    // Any other result returns 0.
    if (r == 1 || r == 3)
        return 0;
    if (r == 4) {
        OnSearchDone();
        return 1;
    }
    if (r == 0 || r == 2) {
        if (m_pListModel)
            m_pListModel->SetListState(0);
        if (m_hTextPane)
            SendMessageW(m_hTextPane, WM_DICT_SHOWENTRY, 0, 0);
        DrawAll(1);
        if (m_nLineCount == 0)
            PostRetry();
        // Damaged data is only reported for a non-empty search text.
        if (!m_strSearchText.empty())
            TellDamagedData();
        return 1;
    }
    return 0;
}

// Returns 0 without a model, otherwise whatever ShowResults gives.
int CListerView::OnSearchDone() {
    return m_pListModel ? ShowResults(1) : 0;
}

// Puts the finished search on the page, starting from the top. The model's OnSearchEnd fills in
// the selected row and the line count for the current number of rows. An empty result while a
// retry is pending posts the retry and returns 1 without drawing. Otherwise the retry is cleared.
int CListerView::ShowResults(int redraw) {
    if (m_pProject->IsSimpleMode()) {
        // The mini window's smallest size depends on the searched dictionary's fonts.
        m_wLineHeight = static_cast<WORD>(m_pProject->GetLineHeight());
        m_wFontHeight = static_cast<WORD>(m_pProject->GetFontHeight());
        if (auto* text = dynamic_cast<CMainTextView*>(CWnd::FromHandlePermanent(m_hTextPane)))
            text->UpdateMiniLines();
    }
    ComputeRows();
    m_nTopLine = 0;
    m_nCurLine = 0;
    if (!m_Canvas.IsEmpty()) {
        m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
        m_Canvas.ClearScreen();
    }
    KTSoftGuard(m_pProject, 0, [&] {
        m_pListModel->OnSearchEnd(&m_nCurRow, &m_nLineCount, m_nRows);
        return 0;
    });
    if (m_nLineCount == 0) {
        CFrameKT* frame = Frame();
        if (frame && frame->IsRetryPending()) {
            PostRetry();
            return 1;
        }
    }
    if (CFrameKT* frame = Frame())
        frame->ClearRetry();
    // The best match's row from the model is where the selection starts.
    m_nCurRow = std::clamp(m_nCurRow, 0, std::max(0, std::min(m_nRows, m_nLineCount) - 1));
    // An invalid row moves to the next valid row below it, on the page and within the line count.
    // If there is none it goes back to 0, even when row 0 is itself invalid.
    if (!IsValidRow(m_nCurRow)) {
        int row = m_nCurRow + 1;
        while (row < m_nRows && row < m_nLineCount && !IsValidRow(row))
            ++row;
        m_nCurRow = row < m_nRows && row < m_nLineCount ? row : 0;
    }
    // The top line is 0 here, so the absolute line equals the row.
    m_nCurLine = m_nCurRow;
    if (redraw)
        DrawAll(1);
    TellDamagedData();
    return 0;
}

void CListerView::TellDamagedData() {
    // A list whose lines cannot be read, or a search that finds nothing in a dictionary whose
    // data is damaged, is a failed read, not "nothing found": the read-error box, and the log
    // says which file and what is wrong.
    if (!m_pListModel || Soft())
        return;
    // A model read failure comes first. The project's data fault for the dictionary is only asked
    // for when the list is empty.
    std::string fault;
    if (m_pListModel->IsReadFailed())
        fault = m_pListModel->GetReadFault();
    else if (m_nLineCount == 0)
        fault = m_pProject->GetDataFault(m_pListModel->GetDictID());
    if (fault.empty())
        return;
    // The status line says so at every search; the box and the log once a dictionary and
    // connection, so that the next letters typed are searched, not taken by a box each.
    CDictionaryApp* app = GetApp();
    // Whether the box and the log follow depends on the app's FirstToldOfDamage for the
    // dictionary. Without an app they always follow.
    if (app)
        app->SetActiveStatus(u"Read Error", 0);
    if (app && !app->FirstToldOfDamage(m_pListModel->GetDictID()))
        return;
    std::fprintf(stderr, "vardelin: Read Error: the unit's data is damaged: %s\n", fault.c_str());
    MessageBoxW(m_hFrame, u"Read Error", kWindowTitle, MB_OK);
}

// Mode 1 redraws without telling the text pane, mode 3 redraws and tells it, and mode 2 reads the
// font heights again and lays the page out anew. Any other value does nothing.
void CListerView::RefreshView(int how) {
    switch (how) {
    case 1:
        DrawAll(0);
        break;
    case 2:
        m_wLineHeight = static_cast<WORD>(m_pProject->GetLineHeight());
        m_wFontHeight = static_cast<WORD>(m_pProject->GetFontHeight());
        Relayout();
        break;
    case 3:
        DrawAll(1);
        break;
    default:
        break;
    }
}

// Does nothing while busy, on an empty list, or when the look is unchanged. Otherwise it redraws
// the selected row in the new look and repaints the whole window.
void CListerView::SetFocusLook(int focused) {
    if (Busy() || m_nLineCount == 0 || focused == m_nFocusLook) {
        return;
    }
    m_nFocusLook = focused;
    MarkSelected();
    Paint(0);
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, 1);
}

// ---- moves ----

void CListerView::LineUpStep() {
    // Within the page, the nearest valid row above becomes the selection. The old row is drawn
    // plain first so that two rows are never marked at once.
    if (m_nCurRow > 0) {
        for (int row = m_nCurRow - 1; row >= 0; --row)
            if (IsValidRow(row)) {
                DrawPlain(m_nCurRow);
                m_nCurRow = row;
                MarkSelected();
                Paint(1);
                return;
            }
    }
    // At the page's top row the canvas scrolls down one line height, and only the new top row is
    // drawn. Outside spell-check mode every row is valid, so the selection stays on row 0, which
    // now shows the line above.
    if (m_nTopLine > 0) {
        DrawPlain(m_nCurRow);
        m_Canvas.ScrollV(1, static_cast<short>((m_nRows - 1) * m_wLineHeight + 1),
                         static_cast<short>(m_wLineHeight), 1);
        // When the top line is 1, the model is asked for a line before it. If it returns 1, the
        // line count is taken from it and the top line is raised, so after the decrement below it
        // stays at 1.
        if (m_nTopLine == 1) {
            int added = 0, count = 0;
            if (m_pListModel->GetPrevLine(1, &added, &count) == 1) {
                m_nLineCount = count;
                ++m_nTopLine;
            }
        }
        --m_nTopLine;
        DrawPlain(0);
        // After the scroll, a valid selection stays where it is (-1 becomes 0). An invalid row 0
        // moves to row 1, the line it showed before. Any other invalid row searches up, then down
        // from row 0.
        if (IsValidRow(m_nCurRow)) {
            if (m_nCurRow == -1)
                m_nCurRow = 0;
        } else if (m_nCurRow == 0) {
            m_nCurRow = 1;
        } else if (!SearchUp()) {
            m_nCurRow = 0;
            SearchDown();
        }
        MarkSelected();
        Paint(1);
        return;
    }
    // At the list's very top nothing moves. Only the mark is drawn again, and the text pane is not
    // told.
    if (m_nLineCount == 1 || m_nCurRow == 0) {
        MarkSelected();
        Paint(0);
    }
}

// m_nCurLine is the absolute line the scroll thumb is compared with. It is stepped here whatever
// the step did.
void CListerView::LineUp() {
    Guarded([&] { LineUpStep(); });
    if (m_nCurLine > 0)
        --m_nCurLine;
}

void CListerView::LineDownStep() {
    // Counts the invalid rows skipped on the way down. Example: with row 2 selected, rows 3 and 4
    // invalid and row 5 valid, the candidate is 5 and skipped is 2.
    int candidate = m_nCurRow + 1, skipped = 0;
    while (candidate < m_nRows && m_nTopLine + candidate < m_nLineCount && !IsValidRow(candidate)) {
        ++candidate;
        ++skipped;
    }
    if (candidate < m_nRows && m_nTopLine + candidate < m_nLineCount) {
        DrawPlain(m_nCurRow);
        m_nCurRow = candidate;
        MarkSelected();
        Paint(1);
        return;
    }
    // The candidate is past the page but its line exists, so the canvas scrolls up one line
    // height.
    if (m_nTopLine + candidate < m_nLineCount) {
        DrawPlain(m_nCurRow);
        m_Canvas.ScrollV(static_cast<short>(m_wLineHeight + 1),
                         static_cast<short>((m_nRows - 1) * m_wLineHeight + m_wFontHeight + 1),
                         static_cast<short>(-m_wLineHeight), 1);
        const int n = skipped + m_nTopLine + m_nCurRow + 2;
        if (n >= m_nLineCount) {
            int added = 0, count = 0;
            if (m_pListModel->GetNextLine(n, &added, &count) == 1)
                m_nLineCount = count;
        }
        ++m_nTopLine;
        // The row that scrolled into view at the bottom.
        DrawPlain(m_nRows - 1);
        // Outside spell-check mode the selection stays on the bottom row, which now shows the next
        // line. An invalid row moves up one, or row 0 searches down.
        if (!IsValidRow(m_nCurRow)) {
            if (m_nCurRow > 0) {
                DrawPlain(m_nCurRow);
                --m_nCurRow;
            } else {
                SearchDown();
            }
        }
        MarkSelected();
        Paint(1);
        return;
    }
    // At the last line nothing moves. Only the mark is drawn again, without telling the text pane.
    if (m_nLineCount == 1 || m_nCurRow + m_nTopLine + 1 == m_nLineCount) {
        MarkSelected();
        Paint(0);
    }
}

void CListerView::LineDown() {
    Guarded([&] { LineDownStep(); });
    if (m_nCurLine + 1 < m_nLineCount)
        ++m_nCurLine;
}

void CListerView::PageUpStep(int redraw) {
    // Example with 10 rows: a top line of 15 goes to 5 with the first valid row selected, while a
    // top line of 8 falls to the later branch and goes to 0.
    if (m_nTopLine > m_nRows) {
        m_nTopLine -= m_nRows;
        m_nCurRow = 0;
        SearchDown();
    } else if (m_nLineCount <= m_nRows) {
        if (m_nTopLine > 0) {
            m_nTopLine = 0;
            m_nCurRow = 0;
            SearchDown();
        } else {
            MarkSelected();
            Paint(0);
            redraw = 0;
        }
    } else {
        if (m_nTopLine > 0) {
            m_nCurRow = 0;
        } else {
            MarkSelected();
            Paint(0);
            redraw = 0;
        }
        m_nTopLine = 0;
        if (m_nCurRow == 0)
            SearchDown();
    }
    if (redraw)
        DrawAll(1);
}

// The absolute line goes back by one page, but not below 0.
void CListerView::PageUp(int redraw) {
    Guarded([&] { PageUpStep(redraw); });
    m_nCurLine = std::max(0, m_nCurLine - m_nRows);
}

void CListerView::PageDownStep(int redraw) {
    int added = 0, count = 0;
    // The next page starts within the list. If that page reaches the end, the model is asked for
    // the page after the last known line, and the count is taken from it if it returns 1.
    if (m_nTopLine + m_nRows < m_nLineCount) {
        m_nTopLine += m_nRows;
        if (m_nTopLine + m_nRows >= m_nLineCount &&
            m_pListModel->GetNextPage(m_nLineCount - 1, &added, &count, m_nRows) == 1)
            m_nLineCount = count;
        m_nCurRow = 0;
        SearchDown();
        if (redraw)
            DrawAll(1);
    } else if (m_nLineCount <= m_nRows) {
        MarkSelected();
        Paint(0);
    } else if (m_pListModel->GetNextPage(m_nLineCount - 1, &added, &count, m_nRows) == 1) {
        m_nLineCount = count;
        if (m_nTopLine + m_nRows < m_nLineCount) {
            m_nTopLine += m_nRows;
            m_nCurRow = 0;
            SearchDown();
            if (redraw)
                DrawAll(1);
        }
    } else {
        MarkSelected();
        Paint(0);
    }
}

// The absolute line advances by one page, clamped to the last line. On an empty list it becomes
// max(0, -1) = 0.
void CListerView::PageDown(int redraw) {
    Guarded([&] { PageDownStep(redraw); });
    m_nCurLine = std::max(0, std::min(m_nCurLine + m_nRows, m_nLineCount - 1));
}

void CListerView::TrackThumb(int pos) {
    if (m_nLineCount <= 0 || pos == m_nCurLine)
        return;
    // Every repeated page stops as soon as a page does not move the top line.
    if (pos < m_nCurLine) {
        // Upward repeats stop once the top line is within one page of the start. A later single
        // page up, or the release, brings it to 0.
        if (m_nTopLine > m_nRows) {
            while (m_nTopLine > pos && m_nTopLine > m_nRows) {
                const int before = m_nTopLine;
                PageUp(0);
                if (m_nTopLine == before)
                    break;
            }
            DrawAll(1);
        } else if (pos < m_nTopLine) {
            PageUp(1);
        }
    } else {
        if (pos > m_nTopLine + m_nRows) {
            while (pos > m_nTopLine + m_nRows) {
                const int before = m_nTopLine;
                PageDown(0);
                if (m_nTopLine == before)
                    break;
            }
            DrawAll(1);
        } else if (pos > m_nTopLine) {
            PageDown(1);
        }
    }
    m_nCurLine = pos;
}

void CListerView::FinishThumb(int pos) {
    // Tracking stops its pages a page short of the top, and a thumb held still sends nothing
    // more: at the release the pages go on until the page holds the thumb's line.
    bool moved = false;
    while (pos < m_nTopLine) {
        const int before = m_nTopLine;
        PageUp(0);
        if (m_nTopLine == before)
            break;
        moved = true;
    }
    while (pos >= m_nTopLine + m_nRows) {
        const int before = m_nTopLine;
        PageDown(0);
        if (m_nTopLine == before)
            break;
        moved = true;
    }
    if (moved)
        DrawAll(1);
    m_nCurLine = pos;
}

// Binds the four moves for the scroll and wheel handlers. Redrawing page moves are used here.
ScrollMoves CListerView::Moves() {
    return {[this] { LineUp(); }, [this] { LineDown(); }, [this] { PageUp(1); },
            [this] { PageDown(1); }};
}

void CListerView::OnVScroll(int code, int pos) {
    // An empty list ignores the scroll bar. When ScrollMoves handles the code, nothing else is
    // done.
    if (m_nLineCount <= 0 || Moves().Scroll(code))
        return;
    switch (code) {
    case SB_THUMBTRACK:
        TrackThumb(pos);
        break;
    case SB_THUMBPOSITION:
        FinishThumb(pos);
        break;
    case SB_TOP:
        // Up to the page's first row; stops when a step no longer moves.
        for (int n = m_nCurRow; n > 0; --n) {
            const int row = m_nCurRow, top = m_nTopLine;
            LineUp();
            if (row == m_nCurRow && top == m_nTopLine)
                break;
        }
        break;
    case SB_BOTTOM:
        // Only runs when a row below the selection on the page holds a line. It takes at most as
        // many steps as there are rows below.
        if (m_nCurRow + 1 < m_nRows && m_nTopLine + m_nCurRow + 1 < m_nLineCount)
            for (int n = m_nRows - m_nCurRow - 1; n > 0; --n) {
                const int row = m_nCurRow, top = m_nTopLine;
                LineDown();
                if (row == m_nCurRow && top == m_nTopLine)
                    break;
            }
        break;
    default:
        break;
    }
}

// ---- keys, characters, mouse and focus ----

void CListerView::OpenEntry() {
    // The frame is only asked to open an entry when the model holds items. The pane is marked as
    // opened when it gets WM_DICT_OPENENTRY itself, and that mark stops its keys and wheel.
    if (m_pListModel && m_pListModel->GetItemCount() != 0 && m_hFrame)
        SendMessageW(m_hFrame, WM_DICT_OPENENTRY, 0, 0);
}

void CListerView::OnKeyDown(UINT key) {
    // An opened entry or a busy pane takes no keys. Line and page keys only act on a non-empty
    // list, and every other key goes to HandlePaneKey.
    if (m_nEntryOpened || Busy())
        return;
    switch (key) {
    case VK_RETURN:
        OpenEntry();
        break;
    case VK_PRIOR:
        if (m_nLineCount > 0)
            PageUp(1);
        break;
    case VK_NEXT:
        if (m_nLineCount > 0)
            PageDown(1);
        break;
    case VK_UP:
        if (m_nLineCount > 0)
            LineUp();
        break;
    case VK_DOWN:
        if (m_nLineCount > 0)
            LineDown();
        break;
    default:
        HandlePaneKey(key);
        break;
    }
}

void CListerView::OnChar(UINT ch) {
    if (Busy())
        return;
    if (!IsTypedIntoInput(m_pProject, ch))
        return;
    // m_nTyping is set while the character goes to the input box. If focus moves there meanwhile,
    // OnKillFocus then leaves the selected row undrawn.
    m_nTyping = 1;
    if (CDictionaryApp* app = GetApp())
        app->TypeIntoInput(static_cast<WCHAR>(ch));
    m_nTyping = 0;
}

void CListerView::OnLButtonDown(POINT p) {
    SetFocus(m_hWnd);
    // A first click on a list shown without the focus look still repaints it in that look, even if
    // the selection does not move.
    const bool first = m_nLineCount > 0 && m_nFocusLook == 0;
    m_nFocusLook = 1;
    if (m_nRows <= 0 || m_nLineCount <= 0)
        return;
    const int row = RowFromY(p.y);
    bool moved = false;
    // The old row is drawn plain before the click's row is checked. The selection only moves to a
    // valid row.
    if (row >= 0 && row < m_nRows && row != m_nCurRow && m_nTopLine + row < m_nLineCount) {
        Guarded([&] {
            DrawPlain(m_nCurRow);
            if (IsValidRow(row)) {
                m_nCurRow = row;
                m_nCurLine = m_nTopLine + row;
                moved = true;
            }
        });
    }
    // The mark and the notice to the text pane only happen while the project's connected state is
    // 1.
    if ((moved || first) && m_pProject->GetConnectedState() == 1) {
        MarkSelected();
        Paint(1);
    }
}

void CListerView::OnLButtonDblClk(POINT p) {
    if (Busy() || m_nRows <= 0 || m_nLineCount <= 0)
        return;
    const int row = RowFromY(p.y);
    const bool onPage = row >= 0 && row < m_nRows;
    // A double click on the selected row opens its entry at once.
    if (onPage && row == m_nCurRow) {
        OpenEntry();
        return;
    }
    // On another row that holds a line, the selection moves there if the row is valid, and the
    // entry is only opened when the selection really landed on it.
    if (onPage && m_nTopLine + row < m_nLineCount) {
        Guarded([&] {
            DrawPlain(m_nCurRow);
            if (IsValidRow(row)) {
                m_nCurRow = row;
                m_nCurLine = m_nTopLine + row;
            }
            MarkSelected();
        });
        if (m_nCurRow == row)
            OpenEntry();
        return;
    }
    if (row == m_nCurRow)
        OpenEntry();
}

void CListerView::OnKillFocus(HWND to) {
    // Only acts while the pane's frame is the active window and the project is connected.
    if (Busy() || GetActiveWindow() != m_hFrame || m_pProject->GetConnectedState() != 1)
        return;
    CWnd* target = CWnd::FromHandlePermanent(to);
    CFrameKT* frame = Frame();
    // Focus going to the input box (a cue edit, a combo box, or the frame's own input box) or to
    // the text pane drops the focus look. Any other target keeps it.
    const bool inputBox = dynamic_cast<CCueEdit*>(target) || dynamic_cast<CComboBox*>(target) ||
                          (frame && frame->GetInputBox() && frame->GetInputBox()->m_hWnd == to);
    if (inputBox || dynamic_cast<CMainTextView*>(target))
        m_nFocusLook = 0;
    // The row is redrawn in its new look unless the loss of focus came from typing a character
    // into the input box.
    if (!m_nTyping && m_pListModel && m_pListModel->GetItemCount() != 0) {
        MarkSelected();
        Paint(0);
        InvalidateRect(m_hWnd, nullptr, 1);
    }
}

void CListerView::OnSetFocus() {
    CFrameKT* frame = Frame();
    // Nothing is done while busy, after an entry is opened, when not connected, or while the frame
    // is switching windows.
    if (Busy() || m_nEntryOpened || m_pProject->GetConnectedState() != 1 ||
        (frame && frame->m_nSwitching))
        return;
    // The pane becomes the app's modal window, and column 0 becomes active in the active frame.
    if (CDictionaryApp* app = GetApp()) {
        app->SetModalWindow(this, 0);
        if (auto* active = dynamic_cast<CFrameKT*>(app->GetActiveFrame()))
            active->SetActiveColumn(0);
    }
    // A selection in the text pane is cleared through its ID_POPUP_CLEAR command.
    if (auto* text = dynamic_cast<CMainTextView*>(CWnd::FromHandlePermanent(m_hTextPane));
        text && text->HasSelection())
        SendMessageW(m_hTextPane, WM_COMMAND, ID_POPUP_CLEAR, 0);
    m_nFocusLook = 1;
    // The focus look is always set, but it is only drawn when there are lines and the frame's
    // m_nKeyForwarding is not 2.
    if ((!frame || frame->m_nKeyForwarding != 2) && m_pListModel && m_nLineCount > 0) {
        MarkSelected();
        Paint(0);
        InvalidateRect(m_hWnd, nullptr, 1);
    }
}

// ---- jump steps ----

void CListerView::SaveState(TKTHistUnit* step) {
    // A null step is ignored. Otherwise the step records the list position and dictionary, the
    // project's active language and search type, the spell-check state and the model's own
    // history.
    if (!step)
        return;
    step->ListEntryOpened = m_nEntryOpened;
    step->ListCurRow = m_nCurRow;
    step->ListTopLine = m_nTopLine;
    step->ListDictID = m_wDictID;
    step->ListLangID = m_pProject->GetActivedLangID();
    step->ListSearchType = m_pProject->GetActivedSearchType();
    m_pProject->SplChkCmdSave(step);
    if (m_pListModel)
        m_pListModel->SaveHistory(step);
}

void CListerView::RestoreState(TKTHistUnit* step) {
    // The opened mark is cleared first, so that a null step or a Soft() state leaves the pane
    // unopened.
    m_nEntryOpened = 0;
    if (!step || Soft())
        return;
    KTSoftGuard(m_pProject, 0, [&] {
        m_nEntryOpened = step->ListEntryOpened;
        m_nCurRow = step->ListCurRow;
        m_nTopLine = step->ListTopLine;
        m_nLineCount = step->ListLineCount;
        // The dictionary is only activated again, with the step's search text, when it differs
        // from the current one or a spell-check state was saved. The list model is then fetched
        // anew.
        if (step->ListDictID != m_wDictID || step->SplChkState != 0) {
            m_wDictID = step->ListDictID;
            m_pProject->SetActivedDict(step->ListDictID, step->SearchText, 1);
            m_pListModel = m_pProject->GetActivedListDataMng();
        }
        m_pProject->SplChkCmdRestor(step);
        if (m_pListModel)
            m_pListModel->RestoreHistory(step);
        // Relayout draws the restored page and brings a selection below the last row back onto the
        // page.
        Relayout();
        return 0;
    });
}

// ---- messages ----

LRESULT CListerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        const WORD cx = LOWORD(lParam), cy = HIWORD(lParam);
        // The canvas is never sized below 1 by 1, even for a minimised window. Only a positive
        // width is passed to the project.
        m_Canvas.OnSize(std::max<WORD>(1, cx), std::max<WORD>(1, cy));
        if (cx > 0)
            m_pProject->SetListWindowWidth(cx);
        // No relayout happens while the project's IsExpandText is set. The frame is still told the
        // new width.
        if (!m_pProject->IsExpandText())
            Relayout();
        if (m_hFrame)
            SendMessageW(m_hFrame, WM_DICT_LISTRESIZED, cx, 0);
        break;
    }
    case WM_DICT_SAVESTATE:
        SaveState(reinterpret_cast<TKTHistUnit*>(wParam));
        // The list's own messages return kStepDone without reaching the base window procedure.
        return kStepDone;
    case WM_DICT_RESTORESTATE:
        RestoreState(reinterpret_cast<TKTHistUnit*>(wParam));
        return kStepDone;
    case WM_DICT_OPENENTRY:
        m_nEntryOpened = 1;
        return kStepDone;
    case WM_VSCROLL:
        // The thumb position is read as a signed 16-bit value.
        if (!Busy())
            OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case WM_MOUSEWHEEL:
        if (!Busy() && m_nLineCount > 0 && !m_nEntryOpened)
            Moves().Wheel(wParam);
        break;
    case WM_LBUTTONDOWN:
        if (!Busy())
            OnLButtonDown(
                POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        break;
    default:
        break;
    }
    return CCanvasPane::WindowProc(message, wParam, lParam);
}

void CListerView::OnDraw(HDC dc) {
    // Without a canvas surface only the background is painted. Otherwise the scroll bar is updated
    // at each paint before the canvas is copied to the window.
    if (m_Canvas.IsEmpty()) {
        PaintBackground(m_hWnd, dc);
        return;
    }
    UpdateScrollBar();
    m_Canvas.OnDraw(dc);
}

} // namespace desk
