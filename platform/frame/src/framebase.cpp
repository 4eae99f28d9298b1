// Views, the static splitter, the frame's status bar and rebar, and the
// objects over the standard controls (see framebase.h).
//
// Splitter layout, for columns 0..n-1 inside the client width W: each column
// but the last is its ideal width when that is at least its minimum, else 0
// (hidden); a bar of m_cxSplitter pixels follows every shown column but the
// last; the last column takes what remains. Rows likewise.
#include "platform/framebase.h"

#include "platform/resource.h"

#include <algorithm>

namespace plat {

namespace {

// The same window class, with double-click messages and the arrow cursor, serves both views and
// splitter windows.
const WCHAR* ViewClass() {
    return AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW));
}

} // namespace

// ---- CView ----

BOOL CView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // WS_CHILD and WS_VISIBLE are always added, so a view is never a top-level or hidden window at
    // creation.
    return CreateEx(0, ViewClass(), u"", style | WS_CHILD | WS_VISIBLE, rect, parent, id);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // OnDraw runs only when no handler was attached for WM_PAINT. Otherwise the message goes to
    // CWnd::WindowProc, which runs the handler instead. The BeginPaint/EndPaint pair validates the
    // update region.
    if (message == WM_PAINT && !HasHandler(WM_PAINT)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        OnDraw(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    // A click that activates the view also makes it the frame's active view. The message still
    // falls through to the base, which produces the activation result.
    if (message == WM_MOUSEACTIVATE) {
        if (CFrameWnd* frame = GetParentFrame())
            frame->SetActiveView(this);
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CFrameWnd* CView::GetParentFrame() const {
    // Goes past parents that are not frames, such as a splitter, and returns the nearest ancestor
    // whose permanent object is a CFrameWnd.
    for (HWND h = plat::GetParent(m_hWnd); h; h = plat::GetParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h)))
            return frame;
    return nullptr;
}

// ---- CSplitterWnd ----

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
    // The 16 limit matches IdFromRowCol's row * 16 + column. With more columns, two panes would
    // get the same control id.
    if (rows < 1 || columns < 1 || rows > 16 || columns > 16)
        return 0;
    m_rows = rows;
    m_columns = columns;
    // Each call starts again with zeroed sizes and no panes.
    m_pColInfo.assign(static_cast<std::size_t>(columns), TRowColInfo{});
    m_pRowInfo.assign(static_cast<std::size_t>(rows), TRowColInfo{});
    m_panes.assign(static_cast<std::size_t>(rows * columns), nullptr);
    // The splitter starts out covering the parent's client area, or an empty rectangle when there
    // is no parent.
    RECT r{0, 0, 0, 0};
    if (parent)
        GetClientRect(parent->GetSafeHwnd(), &r);
    // WS_CLIPCHILDREN keeps the splitter's own painting of the face and bars off the panes.
    return CreateEx(0, ViewClass(), u"", style | WS_CHILD | WS_CLIPCHILDREN, r, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int column, CView* view, SIZE initial) {
    // An index out of range or a null view fails without storing anything.
    if (!view || row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return 0;
    RECT r{0, 0, initial.cx, initial.cy};
    // The control id comes from the position. For example, row 0, column 1 gives
    // AFX_IDW_PANE_FIRST + 1.
    if (!view->Create(WS_CHILD | WS_VISIBLE, r, this, static_cast<UINT>(IdFromRowCol(row, column))))
        return 0;
    // Panes are stored row-major, so GetPane and RecalcLayout index them as row * m_columns +
    // column.
    m_panes[static_cast<std::size_t>(row * m_columns + column)] = view;
    // The ideal width only grows here, to the widest initial size given to that column.
    // SetColumnInfo can overwrite it.
    m_pColInfo[static_cast<std::size_t>(column)].m_nIdealSize = std::max(
        m_pColInfo[static_cast<std::size_t>(column)].m_nIdealSize, static_cast<int>(initial.cx));
    m_pRowInfo[static_cast<std::size_t>(row)].m_nIdealSize = std::max(
        m_pRowInfo[static_cast<std::size_t>(row)].m_nIdealSize, static_cast<int>(initial.cy));
    // Called only after the window exists and is stored, so the view can reach its splitter and
    // pane.
    view->OnInitialUpdate();
    return 1;
}

CWnd* CSplitterWnd::GetPane(int row, int column) const {
    // Out of range gives null, and so does a pane not yet created.
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return nullptr;
    return m_panes[static_cast<std::size_t>(row * m_columns + column)];
}

void CSplitterWnd::SetColumnInfo(int column, int ideal, int min) {
    // A bad column is ignored. Nothing is re-laid out here; the caller must call RecalcLayout for
    // the change to show.
    if (column < 0 || column >= m_columns)
        return;
    m_pColInfo[static_cast<std::size_t>(column)].m_nIdealSize = ideal;
    m_pColInfo[static_cast<std::size_t>(column)].m_nMinSize = min;
}

void CSplitterWnd::GetColumnInfo(int column, int& current, int& min) const {
    // Zeroed first, so an out-of-range column reads as 0 and 0.
    current = min = 0;
    if (column < 0 || column >= m_columns)
        return;
    current = m_pColInfo[static_cast<std::size_t>(column)].m_nCurSize;
    min = m_pColInfo[static_cast<std::size_t>(column)].m_nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
    if (row < 0 || row >= m_rows)
        return;
    m_pRowInfo[static_cast<std::size_t>(row)].m_nIdealSize = ideal;
    m_pRowInfo[static_cast<std::size_t>(row)].m_nMinSize = min;
}

namespace {

// Sizes along one direction: (start, size) of each pane.
std::vector<std::pair<int, int>> Lay(std::vector<CSplitterWnd::TRowColInfo>& info, int total,
                                     int border, int bar) {
    std::vector<std::pair<int, int>> out;
    // Example with total 400, border 2, bar 7 and two columns, the first with ideal 100 and min
    // 50. Column 0 is (2, 100). `at` becomes 2 + 100 + 7 = 109. The last column gets 400 − 2 − 109
    // = 289, which leaves a border at the far edge too.
    int at = border;
    for (std::size_t i = 0; i < info.size(); ++i) {
        const bool last = i + 1 == info.size();
        int size;
        if (last)
            size = std::max(0, total - border - at);
        else
            size =
                info[i].m_nIdealSize >= info[i].m_nMinSize ? std::max(0, info[i].m_nIdealSize) : 0;
        // The size is written back to m_nCurSize. HitTest, OnPaint and TrackColumnSize read it, so
        // they follow the last layout.
        info[i].m_nCurSize = size;
        out.emplace_back(at, size);
        at += size + (last ? 0 : bar);
    }
    return out;
}

} // namespace

void CSplitterWnd::RecalcLayout() {
    // Nothing is laid out before CreateStatic has made the window and the pane slots.
    if (!m_hWnd || m_panes.empty())
        return;
    RECT c;
    GetClientRect(m_hWnd, &c);
    // The client rectangle starts at 0, so right and bottom are the width and height.
    const auto cols = Lay(m_pColInfo, c.right, m_cxBorder, m_cxSplitter);
    const auto rows = Lay(m_pRowInfo, c.bottom, m_cyBorder, m_cySplitter);
    for (int r = 0; r < m_rows; ++r)
        for (int k = 0; k < m_columns; ++k)
            if (CWnd* pane = GetPane(r, k)) {
                const auto [x, w] = cols[static_cast<std::size_t>(k)];
                const auto [y, h] = rows[static_cast<std::size_t>(r)];
                SetWindowPos(pane->GetSafeHwnd(), nullptr, x, y, w, h,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                // A pane of zero width or height is hidden. Others are shown without being
                // activated.
                ShowWindow(pane->GetSafeHwnd(), w > 0 && h > 0 ? SW_SHOWNA : SW_HIDE);
            }
    // Erasing is requested so the bars repaint at their new positions. OnPaint covers the whole
    // client area.
    InvalidateRect(m_hWnd, nullptr, 1);
}

void CSplitterWnd::SetActivePane(int row, int column) {
    CWnd* pane = GetPane(row, column);
    // An empty or invalid position leaves the active pane unchanged.
    if (!pane)
        return;
    m_activeRow = row;
    m_activeColumn = column;
    // Tells only the nearest frame ancestor, as GetParentFrame would find it.
    for (HWND h = plat::GetParent(m_hWnd); h; h = plat::GetParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h))) {
            frame->SetActiveView(pane);
            break;
        }
    // A pane hidden by a collapsed column gets no focus.
    if (IsWindowVisible(pane->GetSafeHwnd()))
        SetFocus(pane->GetSafeHwnd());
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* column) const {
    if (row)
        *row = m_activeRow;
    if (column)
        *column = m_activeColumn;
    // Before any SetActivePane this is row 0, column 0. It is null if that pane was never created.
    return GetPane(m_activeRow, m_activeColumn);
}

// Bars are placed by each column's current size, as in Lay. With border 2 and column 0 at 100, the
// bar covers x 102..108, so x 105 gives 1. The y coordinate is not checked.
int CSplitterWnd::HitTest(POINT point) const {
    int x = m_cxBorder;
    for (int k = 0; k + 1 < m_columns; ++k) {
        x += m_pColInfo[static_cast<std::size_t>(k)].m_nCurSize;
        if (point.x >= x && point.x < x + m_cxSplitter)
            return k + 1;
        x += m_cxSplitter;
    }
    return 0;
}

// A face fill, a one-pixel highlight on the left edge and a shadow on the right give the bar its
// raised look.
void CSplitterWnd::OnDrawSplitter(HDC dc, const RECT& rect) {
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    RECT light{rect.left, rect.top, rect.left + 1, rect.bottom};
    FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    RECT dark{rect.right - 1, rect.top, rect.right, rect.bottom};
    FillRect(dc, &dark, GetSysColorBrush(COLOR_BTNSHADOW));
}

void CSplitterWnd::TrackColumnSize(int x, int column) {
    if (column < 0 || column + 1 >= m_columns)
        return;
    int start = m_cxBorder;
    for (int k = 0; k < column; ++k)
        start += m_pColInfo[static_cast<std::size_t>(k)].m_nCurSize + m_cxSplitter;
    TRowColInfo& info = m_pColInfo[static_cast<std::size_t>(column)];
    const TRowColInfo& next = m_pColInfo[static_cast<std::size_t>(column + 1)];
    // `most` keeps the next column at least at its minimum. With start 2, widths 100 and 289 and a
    // next minimum of 50, `most` is 339, so a bar moved to x 500 gives 339, not 498.
    const int most = info.m_nCurSize + next.m_nCurSize - next.m_nMinSize;
    // The upper bound is raised to at least the minimum so std::clamp gets lo ≤ hi. The result
    // never falls below the minimum, so dragging never hides the column. Only the ideal width
    // changes; the caller lays out again.
    info.m_nIdealSize = std::clamp(x - start, info.m_nMinSize, std::max(info.m_nMinSize, most));
}

void CSplitterWnd::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT c;
    GetClientRect(m_hWnd, &c);
    // The whole client area is filled here because WM_ERASEBKGND is answered without erasing.
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    int x = m_cxBorder;
    for (int k = 0; k + 1 < m_columns; ++k) {
        x += m_pColInfo[static_cast<std::size_t>(k)].m_nCurSize;
        RECT bar{x, 0, x + m_cxSplitter, c.bottom};
        OnDrawSplitter(dc, bar);
        x += m_cxSplitter;
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT CSplitterWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // An attached handler takes the message entirely, bypassing all of the splitter's built-in
    // sizing, painting and dragging below.
    if (HasHandler(message))
        return CWnd::WindowProc(message, wParam, lParam);
    // These coordinates mean something only for the mouse messages.
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_SIZE:
        RecalcLayout();
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR: {
        POINT c;
        GetCursorPos(&c);
        ScreenToClient(m_hWnd, &c);
        // wParam is the window under the cursor. The resize cursor applies only over the splitter
        // itself, not a pane. The position comes from GetCursorPos because this message's lParam
        // carries no coordinates. Returning 1 stops the default cursor from being set afterwards.
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && (m_tracking || HitTest(c))) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
            return 1;
        }
        break;
    }
    case WM_LBUTTONDOWN:
        // A press on a bar starts dragging it. Capture keeps mouse moves coming even when the
        // cursor leaves the splitter.
        m_tracking = HitTest(p);
        if (m_tracking)
            SetCapture(m_hWnd);
        return 0;
    case WM_MOUSEMOVE:
        if (m_tracking && GetCapture() == m_hWnd) {
            // m_tracking is 1-based, so subtracting 1 gives the column left of the bar.
            TrackColumnSize(p.x, m_tracking - 1);
            RecalcLayout();
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_tracking) {
            m_tracking = 0;
            if (GetCapture() == m_hWnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture any other way also ends the drag, so a later move does not resize.
        m_tracking = 0;
        return 0;
    default:
        break;
    }
    // Child notifications go on to the frame, as the views' parent is the splitter.
    if (message == WM_COMMAND || message == WM_NOTIFY)
        if (HWND parent = plat::GetParent(m_hWnd))
            return SendMessageW(parent, message, wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CStatusBar ----

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    RECT r{0, 0, 0, 0};
    // Only WS_CHILD is added, so visibility depends on the style the caller passes.
    if (!CreateEx(0, STATUSCLASSNAMEW, u"", style | WS_CHILD, r, parent, id))
        return 0;
    NONCLIENTMETRICSW m{};
    // cbSize must be set before SystemParametersInfoW will fill the structure.
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(CreateFontIndirectW(&m.lfStatusFont)),
                 0);
    return 1;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    // A null array or a count of 0 or less fails and keeps the old panes.
    if (!ids || count <= 0)
        return 0;
    m_panes.clear();
    HDC dc = GetDC(m_hWnd);
    // The measuring is done with the control's own font so widths match the drawn text. The old
    // font is restored and the DC released after the loop.
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
    for (int i = 0; i < count; ++i) {
        TPane p;
        p.m_id = ids[i];
        const std::u16string* text = FindStringResource(ids[i]);
        SIZE ext{0, 0};
        // An id with no string resource gives a pane of width 0.
        if (text)
            GetTextExtentPoint32W(dc, text->c_str(), static_cast<int>(text->size()), &ext);
        p.m_width = ext.cx;
        m_panes.push_back(p);
    }
    SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);
    // The parts must exist before their text is set.
    Layout();
    for (int i = 0; i < count; ++i)
        if (const std::u16string* text = FindStringResource(ids[i]))
            SetPaneText(i, text->c_str());
    return 1;
}

void CStatusBar::Layout() {
    if (!m_hWnd || m_panes.empty())
        return;
    RECT c;
    GetClientRect(m_hWnd, &c);
    // Each fixed pane gets 8 pixels of padding on top of its measured width.
    int fixed = 0;
    for (const TPane& p : m_panes)
        if (!(p.m_style & SBPS_STRETCH))
            fixed += p.m_width + 8;
    std::vector<int> rights;
    int x = 0;
    for (const TPane& p : m_panes) {
        // Example: client width 500, a stretching pane first, then fixed widths 40 and 30. Then
        // fixed is 48 + 38 = 86, the stretching pane is 500 − 86 − 4 = 410, and the right edges
        // are 410, 458 and 496.
        const int w = (p.m_style & SBPS_STRETCH)
                          ? std::max(0, static_cast<int>(c.right) - fixed - 4)
                          : p.m_width + 8;
        x += w;
        rights.push_back(x);
    }
    if (!rights.empty() && !(m_panes.back().m_style & SBPS_STRETCH) && rights.back() < c.right)
        rights.back() = -1;
    SendMessageW(m_hWnd, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
    // Each pane's text is sent again with its current border flag, which is carried with the text,
    // so a style change from SetPaneInfo takes effect.
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        const UINT kind = (m_panes[i].m_style & SBPS_NOBORDERS) ? SBT_NOBORDERS : 0u;
        const std::u16string t = GetPaneText(static_cast<int>(i));
        SendMessageW(m_hWnd, SB_SETTEXTW, i | kind, reinterpret_cast<LPARAM>(t.c_str()));
    }
}

BOOL CStatusBar::SetPaneText(int index, const WCHAR* text, BOOL update) {
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return 0;
    const UINT kind =
        (m_panes[static_cast<std::size_t>(index)].m_style & SBPS_NOBORDERS) ? SBT_NOBORDERS : 0u;
    // A null text clears the pane. The SBT_NOBORDERS flag goes in wParam alongside the index.
    SendMessageW(m_hWnd, SB_SETTEXTW, static_cast<WPARAM>(index) | kind,
                 reinterpret_cast<LPARAM>(text ? text : u""));
    // With update set, the pane repaints at once rather than on the next paint.
    if (update)
        UpdateWindow(m_hWnd);
    return 1;
}

std::u16string CStatusBar::GetPaneText(int index) const {
    const LRESULT n = SendMessageW(m_hWnd, SB_GETTEXTLENGTHW, static_cast<WPARAM>(index), 0);
    // The length is in the low word of the result; the high word holds the drawing type. One more
    // unit is allocated for the terminator, which resize then removes.
    std::u16string t(static_cast<std::size_t>(LOWORD(static_cast<std::uintptr_t>(n))) + 1, u'\0');
    SendMessageW(m_hWnd, SB_GETTEXTW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(t.data()));
    t.resize(LOWORD(static_cast<std::uintptr_t>(n)));
    return t;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return;
    // The whole pane entry is replaced and the parts re-laid out to the new width and style.
    m_panes[static_cast<std::size_t>(index)] = TPane{id, style, width};
    Layout();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // Zeroed first, so an out-of-range index reads as all zeros.
    id = style = 0;
    width = 0;
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return;
    id = m_panes[static_cast<std::size_t>(index)].m_id;
    style = m_panes[static_cast<std::size_t>(index)].m_style;
    width = m_panes[static_cast<std::size_t>(index)].m_width;
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base handles the size change first. Layout then recomputes the parts from the new client
    // width.
    const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        Layout();
    return r;
}

// ---- CReBar ----

BOOL CReBar::Create(CWnd* parent, DWORD controlStyle, DWORD style, UINT id) {
    RECT r{0, 0, 0, 0};
    return CreateEx(0, REBARCLASSNAMEW, u"", style | controlStyle | WS_CHILD, r, parent, id);
}

BOOL CReBar::AddBar(CWnd* bar, UINT bandStyle) {
    // A bar with no window fails, since its size and handle are needed.
    if (!bar || !bar->GetSafeHwnd())
        return 0;
    RECT r;
    // The band's minimum size is the bar's current window size, so the bar should be sized before
    // it is added.
    GetWindowRect(bar->GetSafeHwnd(), &r);
    REBARBANDINFOW band{};
    band.cbSize = sizeof band;
    // The mask tells the rebar which fields of the band are filled.
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
    band.fStyle = bandStyle;
    band.hwndChild = bar->GetSafeHwnd();
    band.cxMinChild = static_cast<UINT>(r.right - r.left);
    band.cyMinChild = static_cast<UINT>(r.bottom - r.top);
    // Index −1 appends the band after the existing ones.
    return static_cast<BOOL>(SendMessageW(m_hWnd, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(&band)));
}

// ---- controls ----

BOOL CButton::Create(const WCHAR* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, WC_BUTTONW, text, style | WS_CHILD, rect, parent, id);
}

// Only a reflected WM_DRAWITEM is handled. Other messages return 0, so normal processing goes on.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return 0;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (result)
        *result = 1;
    return 1;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The edit always gets the sunken client edge.
    return CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"", style | WS_CHILD, rect, parent, id);
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    SendMessageW(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
    // Unless noScroll is set, the control scrolls the new selection into view.
    if (!noScroll)
        SendMessageW(m_hWnd, EM_SCROLLCARET, 0, 0);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // As the class library makes it: no edge unless the style asks for a border.
    return CreateEx(0, WC_LISTBOXW, u"", style | WS_CHILD, rect, parent, id);
}

// Each of the three owner-draw messages goes to its virtual; a result of 1 marks it handled. Other
// messages return 0.
BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        break;
    case WM_DELETEITEM:
        DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
        break;
    default:
        return 0;
    }
    if (result)
        *result = 1;
    return 1;
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, WC_COMBOBOXW, u"", style | WS_CHILD, rect, parent, id);
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, WC_SCROLLBARW, u"", style | WS_CHILD, rect, parent, id);
}

BOOL CStatic::Create(const WCHAR* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, WC_STATICW, text, style | WS_CHILD, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, PROGRESS_CLASSW, u"", style | WS_CHILD, rect, parent, id);
}

BOOL CToolTipCtrl::Create(CWnd* parent) {
    RECT r{0, 0, 0, 0};
    // The tip is a topmost popup owned by the parent, so it shows above other windows.
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP, r, parent, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, const WCHAR* text) {
    if (!tool || !m_hWnd)
        return 0;
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the tool's window handle. TTF_SUBCLASS lets the tip watch that
    // window's mouse messages itself, without RelayEvent.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // The tool's parent is the window the tip asks for callback text.
    ti.hwnd = plat::GetParent(tool->GetSafeHwnd());
    ti.uId = reinterpret_cast<std::uintptr_t>(tool->GetSafeHwnd());
    ti.lpszText = const_cast<WCHAR*>(text);
    return static_cast<BOOL>(SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

} // namespace plat
