// The pop-up list (CPopList): the targets of a reference with several
// targets, one line each with the target dictionary's icon and the entry's
// list line, drawn on the list's own canvas with the font of the level that
// opened it. The chosen target goes back to the opener as return parameter
// 1813; closing without a choice leaves none.
#include "desktop/PopBoxes.h"

#include "desktop/CanvasWindow.h"
#include "desktop/Resource.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/UserSetting.h"

#include <algorithm>
#include <cstring>

namespace desk {

using namespace plat;

namespace {

/// Units of a list line's buffer.
constexpr unsigned kLineUnits = 512;
/// The style bit of text drawn from a card file.
constexpr DWORD kCardFileStyle = 0x40000000;

} // namespace

// The canvas starts at the smallest size; the window's client area sizes it at once.
CPopList::CPopList(CWnd* parent) : CPopCanvasDialog(parent, kPopMinWidth, kPopMinHeight) {}

CPopList::~CPopList() = default;

// Fills the list only when info is non-null and Soft() is false. Each target entry becomes its own
// unit, with the entry copied and its dictionary ID turned into a file number for drawing.
void CPopList::Fill(const TKTReferInfo* info) {
    if (!info || Soft())
        return;
    // The null check on pEntry sits in the loop condition, so a non-zero wCount with no entry
    // array leaves the list empty.
    for (WORD i = 0; info->pEntry && i < info->wCount; ++i) {
        auto unit = std::make_unique<TKTListUnit>();
        unit->EntryInfo = info->pEntry[i];
        unit->FileNo = m_pProject->FileID2No(info->pEntry[i].wDictID);
        m_Items.push_back(std::move(unit));
    }
    m_nDictRuns = 2;
    m_nItemCount = static_cast<int>(m_Items.size());
    // Start on the first page with the first target selected.
    m_nTopItem = m_nSelRow = 0;
    if (!m_Items.empty()) {
        // Only the last entry's dictionary ID chooses m_pDictionary and m_pListString. BuildItem
        // still looks up each entry's own dictionary when it makes that entry's line.
        const WORD last = m_Items.back()->EntryInfo.wDictID;
        m_pDictionary = m_pProject->GetDictionaryByDictID(last);
        m_pListString = m_pProject->GetListString(last);
    }
}

// Rows must be recounted for the new size before the selection is pulled back onto the page, and
// both must happen before the repaint.
void CPopList::ResizeBox(int width, int height) {
    SizeCanvasToBox(width, height, true);
    ComputeRows();
    KeepSelectionOnPage();
    PaintAll();
}

void CPopList::KeepSelectionOnPage() {
    // Keeps the same item selected when the page shrinks. With 5 rows and the selection on row 6,
    // the top item moves down by 6-5+1 = 2 and the selection moves to row 4, so top+6 and
    // (top+2)+4 name the same item.
    if (m_nRows > 0 && m_nSelRow >= m_nRows) {
        m_nTopItem += m_nSelRow - m_nRows + 1;
        m_nSelRow = m_nRows - 1;
    }
}

void CPopList::ComputeRows() {
    // The line height is clamped to at least 1, so a zero from the project never reaches the row
    // arithmetic.
    m_wLineHeight = static_cast<WORD>(std::max(1, m_pProject->GetLineHeight()));
    m_wFontHeight = static_cast<WORD>(m_pProject->GetFontHeight());
    RECT rc{};
    // Without a window, rc stays all zero, so the rows are counted for a height of 0.
    if (m_hWnd)
        GetClientRect(m_hWnd, &rc);
    m_nRows = RowsIn(rc.bottom, m_wLineHeight, m_wFontHeight);
}

int CPopList::RowFromY(int y) const {
    return RowAt(y, m_wLineHeight, m_wFontHeight);
}

RECT CPopList::RowRect(int row) const {
    return desk::RowRect(row, m_wLineHeight, m_wFontHeight, m_Canvas.GetCanvasWidth());
}

// ---- lines ----

void CPopList::BuildItem(TKTListUnit& unit) {
    // Lines are built lazily, on a unit's first draw, and only once; Built marks a unit as done.
    if (unit.Built)
        return;
    KTSoftGuard(m_pProject, 0, [&] {
        // Built is set before the columns are filled, so a unit is never built twice.
        unit.Built = 1;
        unit.ColumnCount = 2;
        unit.Columns[0].clear();
        unit.Columns[1].clear();
        const WORD id = unit.EntryInfo.wDictID;
        WCHAR icon[kLineUnits] = {};
        if (CKTDictionary* dict = m_pProject->GetDictionaryByDictID(id))
            if (dict->GetDictIconString(icon, &unit.EntryInfo) != 0) {
                // Forces a terminator into the last unit in case the icon string filled the whole
                // buffer.
                icon[kLineUnits - 1] = 0;
                // Copies the icon string unit by unit into column 0, widening each WCHAR to WORD.
                for (std::size_t i = 0; icon[i]; ++i)
                    unit.Columns[0].push_back(static_cast<WORD>(icon[i]));
            }
        if (CKTListString* strings = m_pProject->GetListString(id)) {
            unsigned short line[kLineUnits] = {};
            strings->GetPickJumpListStr(&unit.EntryInfo, line, kLineUnits);
            // Terminates the line even if GetPickJumpListStr used every unit.
            line[kLineUnits - 1] = 0;
            unit.Columns[1].assign(line);
        }
        return 0;
    });
}

void CPopList::DrawItem(int index, int y) {
    if (index < 0 || index >= m_nItemCount || Soft())
        return;
    // Indexes the units directly; the range check above keeps index inside m_Items while
    // m_nItemCount equals its size.
    TKTListUnit& unit = *m_Items[static_cast<std::size_t>(index)];
    KTSoftGuard(m_pProject, 0, [&] {
        BuildItem(unit);
        const DWORD size = static_cast<DWORD>(m_pProject->GetFontSize());
        const int h = m_pProject->GetFontHeight();
        m_Canvas.MoveCursorTo(1, static_cast<short>(y));
        // Only the icon column gets the card-file style bit, and only when the unit's file is a
        // card file; the text column always uses the plain font size.
        m_Canvas.TextOutput(unit.Columns[0].c_str(), unit.FileNo,
                            m_pProject->IsCardFileNo(unit.FileNo) ? size | kCardFileStyle : size);
        // The text column starts three and a half font heights plus one from the left. With a font
        // height of 16 that is 3*16 + 8 + 1 = 57.
        m_Canvas.MoveCursorTo(static_cast<short>(3 * h + h / 2 + 1), static_cast<short>(y));
        m_Canvas.TextOutput(unit.Columns[1].c_str(), unit.FileNo, size);
        return 0;
    });
}

// Rows count from the top item, so row r shows item m_nTopItem + r.
void CPopList::DrawRow(int row, bool selected) {
    if (row < 0 || m_Canvas.IsEmpty())
        return;
    // The row rectangle is first filled with the background, which erases any earlier highlight.
    // Selected and unselected rows take different pairs of custom colors.
    const COLORREF bk = m_pSetting->GetCustomColor(selected ? 6 : 0);
    m_Canvas.SetBkColor(bk);
    m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(selected ? 7 : 1));
    const RECT r = RowRect(row);
    m_Canvas.FillRect(r, bk);
    DrawItem(m_nTopItem + row, r.top);
}

void CPopList::UpdateScrollBar() {
    if (!m_hWnd)
        return;
    // The scroll range is the item count, or the row count when the list is empty. It is widened
    // when the page runs past the end: with 10 items, 4 rows and top 8, the range becomes 12.
    int range = m_nItemCount > 0 ? m_nItemCount : m_nRows;
    if (m_nTopItem > 0 && range < m_nTopItem + m_nRows)
        range = m_nTopItem + m_nRows;
    SetVerticalScroll(m_hWnd, range, m_nRows, m_nTopItem);
}

// Redraws the whole page: it clears the canvas, draws each visible item from y = 1 one line height
// apart, redraws the selected row highlighted over its plain copy, then copies the canvas to the
// window.
void CPopList::PaintAll() {
    UpdateScrollBar();
    if (m_Canvas.IsEmpty())
        return;
    m_Canvas.SetBkColor(m_pSetting->GetCustomColor(0));
    m_Canvas.SetCurrColor(m_pSetting->GetCustomColor(1));
    m_Canvas.ClearScreen();
    // With nothing to show, the cleared canvas is not copied; the window is only invalidated.
    if (m_nItemCount <= 0) {
        if (m_hWnd)
            InvalidateRect(m_hWnd, nullptr, 0);
        return;
    }
    for (int i = m_nTopItem, y = 1; i < m_nItemCount && i < m_nTopItem + m_nRows;
         ++i, y += m_wLineHeight)
        DrawItem(i, y);
    DrawRow(m_nSelRow, true);
    CopyCanvasToWindow(m_hWnd, m_Canvas);
}

// Draws nothing itself: callers redraw the changed rows on the canvas first.
void CPopList::PaintMove() {
    UpdateScrollBar();
    CopyCanvasToWindow(m_hWnd, m_Canvas);
}

// ---- moves ----

void CPopList::LineUp() {
    // On the first row, the canvas content is scrolled down one line and the top item moves back,
    // so the selection stays on row 0 but now shows the previous item. At the very first item it
    // does nothing.
    if (m_nSelRow <= 0) {
        if (m_nTopItem == 0)
            return;
        DrawRow(m_nSelRow, false);
        m_Canvas.ScrollV(1, static_cast<short>(m_wLineHeight * (m_nRows - 1) + 1),
                         static_cast<short>(m_wLineHeight), 1);
        --m_nTopItem;
    } else {
        DrawRow(m_nSelRow, false);
        --m_nSelRow;
    }
    DrawRow(m_nSelRow, true);
    PaintMove();
}

void CPopList::LineDown() {
    // The selection moves down within the page while the next row exists and holds an item.
    if (m_nSelRow + 1 < m_nRows && m_nTopItem + m_nSelRow + 1 < m_nItemCount) {
        DrawRow(m_nSelRow, false);
        ++m_nSelRow;
    } else {
        // At the last item nothing changes; otherwise the page scrolls up one line and the top
        // item advances.
        if (m_nTopItem + m_nSelRow + 1 >= m_nItemCount)
            return;
        DrawRow(m_nSelRow, false);
        m_Canvas.ScrollV(static_cast<short>(m_wLineHeight + 1),
                         static_cast<short>(m_wLineHeight * (m_nRows - 1) + m_wFontHeight + 1),
                         static_cast<short>(-m_wLineHeight), 1);
        ++m_nTopItem;
        // The line that scrolled in at the bottom.
        DrawRow(m_nRows - 1, false);
    }
    DrawRow(m_nSelRow, true);
    PaintMove();
}

void CPopList::PageUp() {
    // Moves back one page, stopping at item 0, and selects the first row. With 5 rows and top 3,
    // the top becomes 0.
    m_nTopItem = m_nRows < m_nTopItem ? m_nTopItem - m_nRows : 0;
    m_nSelRow = 0;
    PaintAll();
}

void CPopList::PageDown() {
    // Does nothing when the current page already reaches the last item. Otherwise the new top is
    // always an existing item, though the page may be only partly filled.
    if (m_nTopItem + m_nRows >= m_nItemCount)
        return;
    m_nTopItem += m_nRows;
    m_nSelRow = 0;
    PaintAll();
}

ScrollMoves CPopList::Moves() {
    // Each call makes a fresh set of callbacks bound to this list.
    return {[this] { LineUp(); }, [this] { LineDown(); }, [this] { PageUp(); },
            [this] { PageDown(); }};
}

void CPopList::OnKeyDown(UINT key) {
    if (!Soft() && m_nItemCount > 0)
        Moves().Key(key, false);
}

void CPopList::OnVScroll(int code, int pos) {
    // Only a thumb drag that Moves().Scroll does not handle gets past here.
    if (Soft() || m_nItemCount <= 0 || Moves().Scroll(code) || code != SB_THUMBTRACK)
        return;
    // Each step moves the selection or the top item; a step that moves neither ends it.
    while (m_nTopItem < pos) {
        // LineDown moves the selection down before it moves the top item, so reaching pos can take
        // extra steps; the check after each step stops the loop at the end of the list.
        const int top = m_nTopItem, row = m_nSelRow;
        LineDown();
        if (top == m_nTopItem && row == m_nSelRow)
            break;
    }
    while (m_nTopItem > pos) {
        const int top = m_nTopItem, row = m_nSelRow;
        LineUp();
        if (top == m_nTopItem && row == m_nSelRow)
            break;
    }
}

// ---- mouse ----

void CPopList::OnLButtonDown(POINT p) {
    // A click selects the clicked row, but only when that row shows an item and is not already
    // selected.
    if (m_nRows <= 0 || m_nItemCount <= 0 || Soft())
        return;
    const int row = RowFromY(p.y);
    if (row >= 0 && row < m_nRows && row != m_nSelRow && m_nTopItem + row < m_nItemCount) {
        DrawRow(m_nSelRow, false);
        m_nSelRow = row;
        DrawRow(m_nSelRow, true);
        PaintMove();
    }
}

void CPopList::OnLButtonDblClk(POINT p) {
    if (m_nRows <= 0 || m_nItemCount <= 0)
        return;
    const int row = RowFromY(p.y);
    // Double-clicking the selected row confirms it. Double-clicking another row that shows an item
    // selects it and then confirms it; any other row does nothing.
    if (row == m_nSelRow) {
        OnOK();
        return;
    }
    if (row >= 0 && row < m_nRows && m_nTopItem + row < m_nItemCount) {
        DrawRow(m_nSelRow, false);
        m_nSelRow = row;
        DrawRow(m_nSelRow, true);
        OnOK();
    }
}

// ---- ending ----

void CPopList::FreeItems() {
    m_Items.clear();
    // Setting m_nItemCount to zero makes the drawing and move code treat the list as empty.
    m_nItemCount = 0;
}

void CPopList::OnOK() {
    // The chosen item is the top item plus the selected row.
    const int index = m_nTopItem + m_nSelRow;
    // An empty list (or a selection off its end) chooses nothing.
    if (index < 0 || index >= m_nItemCount || static_cast<std::size_t>(index) >= m_Items.size()) {
        OnCancel();
        return;
    }
    // The entry is copied out before FreeItems destroys the units.
    const tagEntryInfo entry = m_Items[static_cast<std::size_t>(index)]->EntryInfo;
    // If no return parameter can be had, the dialog still ends with IDOK, but the opener gets no
    // target.
    if (TKTPopParam* parameter = m_pProject->GetNewReturnParameter(sizeof(tagEntryInfo))) {
        parameter->wCode = WM_DICT_JUMPENTRY;
        std::memcpy(parameter->pBuffer, &entry, sizeof(tagEntryInfo));
        m_pProject->SetPopReturnParameter(parameter);
    }
    FreeItems();
    NoteClosing();
    EndDialog(IDOK);
}

void CPopList::OnCancel() {
    FreeItems();
    NoteClosing();
    EndDialog(IDCANCEL);
}

// ---- messages ----

void CPopList::OnSize() {
    // The rows are recounted even while the canvas is empty, so the scroll bar and selection match
    // the new size.
    ComputeRows();
    KeepSelectionOnPage();
    if (m_Canvas.IsEmpty())
        return;
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    // Clamped to at least 1, so an empty client area never asks for a zero-sized canvas.
    const WORD cw = static_cast<WORD>(std::max<LONG>(1, rc.right));
    const WORD ch = static_cast<WORD>(std::max<LONG>(1, rc.bottom));
    // The canvas is resized only when the client size really changed.
    if (cw != m_Canvas.GetCanvasWidth() || ch != m_Canvas.GetCanvasHeight())
        m_Canvas.OnSize(cw, ch);
    m_Canvas.ClearScreen();
    PaintAll();
}

void CPopList::OnExitSizeMove() {
    // Clearing m_nSizing lets WM_SIZE messages be handled again.
    m_nSizing = 0;
    RECT r;
    GetWindowRect(m_hWnd, &r);
    // Unlike the text box, the list is laid out again even when only moved (size unchanged).
    ResizeBox(r.right - r.left, r.bottom - r.top);
    // Saves whatever size ResizeBox left in m_nWidth and m_nHeight as the default for later
    // pop-ups.
    m_pProject->SetDefaultPopWindowSize(m_nWidth, m_nHeight);
}

LRESULT CPopList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates go through short so that positions left of or above the client area come out
    // negative.
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_SIZE:
        // Sizes during a drag are skipped; OnExitSizeMove lays the list out once at the end.
        if (!m_nSizing)
            OnSize();
        break;
    case WM_MOUSEWHEEL:
        if (m_nRows > 0 && m_nItemCount > 0 && !Soft())
            Moves().Wheel(wParam);
        // The wheel is handled here alone and does not reach the base class.
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(p);
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(p);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        break;
    default:
        break;
    }
    // Every message except the wheel also goes on to the base class, including those handled
    // above.
    return CPopCanvasDialog::WindowProc(message, wParam, lParam);
}

} // namespace desk
