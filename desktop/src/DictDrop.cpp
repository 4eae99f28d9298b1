// The dictionary drop-down: the button with its items, the drop list window,
// its owner-drawn list box and its scroll bar.
//
// While open, the list follows the mouse through capture: the drop list holds
// it over its own area, the list box over the rows, the scroll bar over the
// bar. A release over a row posts the choice and the close to the button; a
// press outside closes without a choice. Keys reach the button's handling
// from whichever of the three has the focus.
#include "desktop/DictDrop.h"

#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/Resource.h"
#include "platform/backend.h"
#include "platform/resource.h"

#include <algorithm>

namespace desk {

using namespace plat;

namespace {

constexpr int kMaxRows = 15;
constexpr int kDropBorder = 1; // the list window's border (WS_BORDER), drawn by the list
constexpr int kSDMarkWidth = 24;

bool InsideClient(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&r, p) != 0;
}

/// The capture messages the drop list's windows answer: take it or let it go. True when the
/// message was one of them.
bool CaptureMessage(HWND hwnd, UINT message) {
    if (message == DropMessages().m_capture) {
        SetCapture(hwnd);
        return true;
    }
    if (message == DropMessages().m_release) {
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return true;
    }
    return false;
}

/// Hands a mouse message at a screen point to a window, in its client coordinates.
void ForwardMouse(HWND to, UINT message, WPARAM keys, POINT screen) {
    ScreenToClient(to, &screen);
    SendMessageW(to, message, keys, MAKELPARAM(screen.x, screen.y));
}

/// The mouse left a child of the drop list: the drop list takes the capture back.
void CaptureToDropList(HWND child) {
    ReleaseCapture();
    if (HWND list = plat::GetParent(child))
        SendMessageW(list, DropMessages().m_capture, 0, 0);
}

} // namespace

const TDropMessages& DropMessages() {
    static const TDropMessages messages{
        RegisterWindowMessageW(u"VARDELIN.DictDrop.Open"),
        RegisterWindowMessageW(u"VARDELIN.DictDrop.Close"),
        RegisterWindowMessageW(u"VARDELIN.DictDrop.Capture"),
        RegisterWindowMessageW(u"VARDELIN.DictDrop.Release"),
        RegisterWindowMessageW(u"VARDELIN.DictDrop.Choice"),
    };
    return messages;
}

// ---- CDictListBox ----

int CDictListBox::AddItem(const TDictItem& item) {
    auto* copy = new TDictItem(item);
    m_rows.push_back(copy);
    const int row = AddString(item.m_name.c_str());
    SetItemData(row, reinterpret_cast<std::uintptr_t>(copy));
    return row;
}

int CDictListBox::SelectRow(int index) {
    const int r = SetCurSel(index);
    if (r != LB_ERR && m_pScrollBar && m_pScrollBar->m_hWnd)
        m_pScrollBar->SetScrollPos(GetTopIndex());
    return r;
}

void CDictListBox::SetTopRow(int index, bool updateBar) {
    m_nLastTop = index;
    SetTopIndex(index);
    if (updateBar && m_pScrollBar && m_pScrollBar->m_hWnd)
        m_pScrollBar->SetScrollPos(GetTopIndex());
}

int CDictListBox::GetVisibleRows() const {
    RECT r;
    GetClientRect(m_hWnd, &r);
    return r.bottom / std::max(1, GetItemHeight(0));
}

int CDictListBox::GetLastVisibleRow() const {
    return GetTopIndex() + GetVisibleRows() - 1;
}

void CDictListBox::DrawItem(DRAWITEMSTRUCT* item) {
    if (static_cast<int>(item->itemID) < 0)
        return;
    HDC dc = item->hDC;
    SetBkMode(dc, TRANSPARENT);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const auto* row = reinterpret_cast<const TDictItem*>(item->itemData);
    if (!row)
        return;
    RECT text = item->rcItem;
    text.left += m_hSDMark ? kSDMarkWidth : 2;
    if (m_hSDMark && row->m_sdCard)
        DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_hSDMark), 0,
                   item->rcItem.left + 2, item->rcItem.top + 1, 23,
                   item->rcItem.bottom - item->rcItem.top, DST_BITMAP);
    HGDIOBJ old = m_hFont ? SelectObject(dc, m_hFont) : nullptr;
    DrawTextW(dc, row->m_name.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (old)
        SelectObject(dc, old);
}

BOOL CDictListBox::PreTranslateMessage(MSG* msg) {
    if (m_pButton && (msg->message == WM_KEYDOWN || msg->message == WM_MOUSEWHEEL))
        return m_pButton->PreTranslateMessage(msg);
    if (msg->message == WM_SYSCHAR || msg->message == WM_SYSKEYDOWN || msg->message == WM_CHAR)
        return 1;
    return CListBox::PreTranslateMessage(msg);
}

LRESULT CDictListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const TDropMessages& dm = DropMessages();
    if (CaptureMessage(m_hWnd, message))
        return 0;
    switch (message) {
    case WM_MOUSEMOVE: {
        // A move that leaves the rows hands the capture back to the drop list and still selects
        // the row at its height, as one over them does: leaving below the last row shown steps
        // the list on by one row (the list scrolls to it).
        if (!InsideClient(m_hWnd, lParam))
            CaptureToDropList(m_hWnd);
        const int row = GetTopIndex() + GET_Y_LPARAM(lParam) / std::max(1, GetItemHeight(0));
        if (row >= 0 && static_cast<LRESULT>(GetItemData(row)) != LB_ERR &&
            row < static_cast<int>(m_rows.size()) && row != GetCurSel())
            SelectRow(row);
        if (GetTopIndex() != m_nLastTop) {
            m_nLastTop = GetTopIndex();
            if (m_pScrollBar)
                m_pScrollBar->SetScrollPos(m_nLastTop);
        }
        return 0;
    }
    case WM_KEYDOWN:
        return 0; // the button moved the selection already (its pre-translation)
    case WM_LBUTTONDOWN:
        return 0; // the choice is made on release
    case WM_LBUTTONUP: {
        // A release outside the rows chooses the row selected last; one over them the row
        // under the pointer, whatever moves came before the release. Either closes the list.
        if (!InsideClient(m_hWnd, lParam)) {
            CaptureToDropList(m_hWnd);
        } else {
            const int row = GetTopIndex() + GET_Y_LPARAM(lParam) / std::max(1, GetItemHeight(0));
            if (row >= 0 && row < static_cast<int>(m_rows.size()) && row != GetCurSel())
                SelectRow(row);
        }
        if (m_pButton) {
            if (GetCurSel() >= 0)
                PostMessageW(m_pButton->m_hWnd, dm.m_choice, static_cast<WPARAM>(GetCurSel()), 0);
            ReleaseCapture();
            PostMessageW(m_pButton->m_hWnd, dm.m_close, 0, 0);
        }
        return 0;
    }
    case WM_NCDESTROY:
        for (TDictItem* row : m_rows)
            delete row;
        m_rows.clear();
        break;
    default:
        break;
    }
    return CListBox::WindowProc(message, wParam, lParam);
}

// ---- CDictScrollBar ----

void CDictScrollBar::Attach(CDictListBox* list) {
    m_pList = list;
    SCROLLINFO si{sizeof si,
                  SIF_ALL | SIF_DISABLENOSCROLL,
                  0,
                  std::max(0, list->GetCount() - 1),
                  static_cast<UINT>(list->GetVisibleRows()),
                  0,
                  0};
    SetScrollInfo(&si, 1);
}

BOOL CDictScrollBar::PreTranslateMessage(MSG* msg) {
    if (m_pList)
        return m_pList->PreTranslateMessage(msg);
    return CScrollBar::PreTranslateMessage(msg);
}

LRESULT CDictScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (CaptureMessage(m_hWnd, message))
        return 0;
    if (message == WM_KEYDOWN)
        return 0; // the button moved the selection already (its pre-translation)
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) {
        if (!InsideClient(m_hWnd, lParam)) {
            CaptureToDropList(m_hWnd);
            if (message == WM_MOUSEMOVE)
                return 0;
        } else if (message == WM_MOUSEMOVE && GetCapture() != m_hWnd) {
            SetCapture(m_hWnd);
        }
    }
    return CScrollBar::WindowProc(message, wParam, lParam);
}

BOOL CDictScrollBar::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_VSCROLL || !m_pList)
        return 0;
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(&si);
    int pos = si.nPos;
    bool move = true;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        pos = std::max(si.nMin, pos - 1);
        break;
    case SB_PAGEUP:
        pos = std::max(si.nMin, pos - static_cast<int>(si.nPage));
        break;
    case SB_LINEDOWN:
        pos = std::min(si.nMax, pos + 1);
        break;
    case SB_PAGEDOWN:
        pos = std::min(si.nMax, pos + static_cast<int>(si.nPage));
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = static_cast<short>(HIWORD(wParam));
        break;
    default:
        move = false;
        break;
    }
    if (move) {
        m_pList->SetTopRow(pos, false);
        si.nPos = pos;
    }
    si.fMask = SIF_ALL;
    SetScrollInfo(&si, 1);
    if (result)
        *result = 0;
    return 1;
}

// ---- CDictDropList ----

CDictDropList::CDictDropList(CDictDropButton* button, std::vector<TDictItem> items, HFONT font)
    : m_pButton(button), m_items(std::move(items)), m_hFont(font) {
    for (const TDictItem& item : m_items)
        if (item.m_sdCard) {
            m_hSDMark = LoadBitmapW(nullptr, MAKEINTRESOURCEW(IDB_SDMARK));
            break;
        }
}

CDictDropList::~CDictDropList() {
    DestroyWindow();
    if (m_hSDMark)
        DeleteObject(m_hSDMark);
}

BOOL CDictDropList::CreateAt(POINT topLeft, int width) {
    m_nWidth = width;
    // A topmost tool window of its own (not owned by the frame), so that it never counts as one
    // of the frame's pop-ups.
    const RECT r{topLeft.x, topLeft.y, topLeft.x + width, topLeft.y};
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, AfxRegisterWndClass(0), u"",
                  WS_POPUP | WS_BORDER, r, nullptr, 0))
        return 0;
    return OnCreate(topLeft) == 0;
}

int CDictDropList::OnCreate(POINT topLeft) {
    // Width: the widest name with a space, the SD mark column, the scroll bar.
    HDC dc = GetDC(m_pButton->m_hWnd);
    HGDIOBJ old = SelectObject(dc, m_hFont);
    int widest = 0;
    for (const TDictItem& item : m_items) {
        const std::u16string name = item.m_name + u" ";
        SIZE ext{};
        GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &ext);
        widest = std::max(widest, static_cast<int>(ext.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(m_pButton->m_hWnd, dc);
    const int v = GetSystemMetrics(SM_CXVSCROLL);
    m_nWidth = widest + (m_hSDMark ? kSDMarkWidth : 0) + v;

    m_pScrollBar = new CDictScrollBar;
    m_pList = new CDictListBox;
    m_pList->m_pButton = m_pButton;
    m_pList->m_pScrollBar = m_pScrollBar;
    m_pList->m_hFont = m_hFont;
    m_pList->m_hSDMark = m_hSDMark;
    if (!m_pScrollBar->Create(WS_CHILD | SBS_VERT, RECT{0, 0, v, 10}, this, 100) ||
        !m_pList->Create(WS_CHILD | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                         RECT{0, 0, 10, 10}, this, 101))
        return -1;
    SendMessageW(m_pList->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), 0);
    ShowWindow(m_pList->m_hWnd, SW_SHOW);
    const int rowHeight = std::max(1, m_pList->GetItemHeight(0));
    const int rows = std::min(static_cast<int>(m_items.size()), kMaxRows);
    m_nHeight = rows * rowHeight + 2;
    RECT button;
    GetWindowRect(m_pButton->m_hWnd, &button);
    const int x = topLeft.x, w = m_nWidth, h = m_nHeight;
    int y = topLeft.y;
    if (static_cast<unsigned>(y + h) > static_cast<unsigned>(ScreenSize().cy))
        y = button.top - h; // near the screen's bottom the list opens upward
    m_rcList = RECT{x, y, x + w - v - 1, y + h - 1};
    m_rcScrollBar = RECT{x + w - v, y, x + w - 1, y + h - 1};
    SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE);
    // The desktop draws no frame around the list (it is no framed window), so the list draws
    // its one-pixel border itself (WM_PAINT) and the rows and the scroll bar lie inside it,
    // the rows exactly as high as they are many.
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int inner = std::max(0, static_cast<int>(client.bottom) - 2 * kDropBorder);
    const int listWidth = std::max(0, static_cast<int>(client.right) - 2 * kDropBorder - v);
    MoveWindow(m_pList->m_hWnd, kDropBorder, kDropBorder, listWidth, inner, 1);
    MoveWindow(m_pScrollBar->m_hWnd, kDropBorder + listWidth, kDropBorder, v, inner, 1);
    for (const TDictItem& item : m_items)
        m_pList->AddItem(item);
    m_pScrollBar->Attach(m_pList);
    ShowWindow(m_pScrollBar->m_hWnd, SW_SHOW);
    SetCapture(m_hWnd);
    SetFocus(m_hWnd);
    return 0;
}

BOOL CDictDropList::DestroyWindow() {
    if (m_hWnd && GetCapture() && (GetCapture() == m_hWnd || IsChild(m_hWnd, GetCapture())))
        ReleaseCapture();
    BOOL r = 1;
    if (m_hWnd)
        r = CWnd::DestroyWindow();
    delete m_pList;
    m_pList = nullptr;
    delete m_pScrollBar;
    m_pScrollBar = nullptr;
    return r;
}

BOOL CDictDropList::PreTranslateMessage(MSG* msg) {
    // Its children's messages reach it again on their way up: the button saw them already.
    if (m_pList && msg->hwnd == m_hWnd)
        return m_pList->PreTranslateMessage(msg);
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CDictDropList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const TDropMessages& dm = DropMessages();
    if (CaptureMessage(m_hWnd, message))
        return 0;
    switch (message) {
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(m_hWnd, &p);
        if (PtInRect(&m_rcList, p) && m_pList) {
            ReleaseCapture();
            SendMessageW(m_pScrollBar->m_hWnd, dm.m_release, 0, 0);
            SetFocus(m_pList->m_hWnd);
            SendMessageW(m_pList->m_hWnd, dm.m_capture, 0, 0);
            // The move that brought the pointer onto the rows selects the row under it at once
            // (else a press right after it would choose the row selected before).
            ForwardMouse(m_pList->m_hWnd, WM_MOUSEMOVE, wParam, p);
        } else if (PtInRect(&m_rcScrollBar, p) && m_pScrollBar) {
            ReleaseCapture();
            SendMessageW(m_pList->m_hWnd, dm.m_release, 0, 0);
            SetFocus(m_pScrollBar->m_hWnd);
            SendMessageW(m_pScrollBar->m_hWnd, dm.m_capture, 0, 0);
        } else {
            SetFocus(m_hWnd);
            SetCapture(m_hWnd);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (!InsideClient(m_hWnd, lParam)) {
            ReleaseCapture();
            PostMessageW(m_pButton->m_hWnd, dm.m_close, 0, 0);
        }
        return 0;
    case WM_LBUTTONUP: {
        // A release over the rows that reached the list window (the capture was still its own)
        // is the list box's: it chooses the row under the pointer.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(m_hWnd, &p);
        if (m_pList && PtInRect(&m_rcList, p))
            ForwardMouse(m_pList->m_hWnd, WM_LBUTTONUP, wParam, p);
        return 0;
    }
    case WM_ACTIVATEAPP:
        if (!wParam)
            PostMessageW(m_pButton->m_hWnd, dm.m_close, 0, 0);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        RECT client;
        GetClientRect(m_hWnd, &client);
        FrameRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CDictDropButton ----

CDictDropButton::CDictDropButton() {
    m_items.push_back(TDictItem{});
    m_hFont =
        CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, u"MS UI Gothic");
}

CDictDropButton::~CDictDropButton() {
    delete m_pDropList;
    m_pDropList = nullptr;
    if (m_hFont)
        DeleteObject(m_hFont);
}

int CDictDropButton::AddItem(DWORD id, const WCHAR* name, DWORD sdCard) {
    m_items.push_back(TDictItem{id, sdCard, name ? name : u""});
    if (m_nSelection == -1)
        m_nSelection = 0;
    return 1;
}

long CDictDropButton::GetItemID(int index) const {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return -1;
    return static_cast<long>(m_items[static_cast<std::size_t>(index)].m_id);
}

void CDictDropButton::GetItemName(int index, std::u16string& out) const {
    out.clear();
    if (index >= 0 && index < static_cast<int>(m_items.size()))
        out = m_items[static_cast<std::size_t>(index)].m_name;
}

int CDictDropButton::SelectItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return -1;
    const int previous = m_nSelection;
    m_nSelection = index;
    return previous;
}

void CDictDropButton::ClearItems() {
    m_items.clear();
    m_nSelection = -1;
}

void CDictDropButton::Open() {
    if (m_nOpen) {
        Close();
        return;
    }
    if (!m_pDropList) {
        RECT r;
        GetWindowRect(m_hWnd, &r);
        m_pDropList = new CDictDropList(this, m_items, m_hFont);
        if (!m_pDropList->CreateAt(POINT{r.left, r.bottom}, r.right - r.left)) {
            delete m_pDropList;
            m_pDropList = nullptr;
            return;
        }
        m_pDropList->m_pList->SetTopRow(std::max(0, m_nSelection), false);
        m_pDropList->m_pList->SelectRow(m_nSelection);
    }
    ShowWindow(m_pDropList->m_hWnd, SW_SHOWNA);
    m_nOpen = 1;
    SetTimer(m_hWnd, kTimerDropCapture, 100, nullptr);
}

void CDictDropButton::Close() {
    KillTimer(m_hWnd, kTimerDropCapture);
    if (!m_pDropList)
        return;
    ShowWindow(m_pDropList->m_hWnd, SW_HIDE);
    m_nOpen = 0;
    delete m_pDropList;
    m_pDropList = nullptr;
    if (m_nChoice) {
        m_nChoice = 0;
        if (CWnd* main = AfxGetMainWnd())
            PostMessageW(main->m_hWnd, WM_DICT_MODECHANGED, 0, 0);
    }
    if (auto* frame = dynamic_cast<CFrameKT*>(AfxGetMainWnd()))
        if (CComboBox* box = frame->GetInputBox())
            SetFocus(box->m_hWnd);
}

BOOL CDictDropButton::PreTranslateMessage(MSG* msg) {
    if (!m_pDropList || !m_pDropList->m_pList)
        return CRadioBtnST::PreTranslateMessage(msg);
    CDictListBox* list = m_pDropList->m_pList;
    if (msg->message == WM_SYSCHAR || msg->message == WM_SYSKEYDOWN)
        return 1;
    if (msg->message == WM_MOUSEWHEEL) {
        SendMessageW(m_hWnd, WM_MOUSEWHEEL, msg->wParam, msg->lParam);
        return 1;
    }
    if (msg->message != WM_KEYDOWN)
        return CRadioBtnST::PreTranslateMessage(msg);
    const int sel = list->GetCurSel();
    const int count = list->GetCount();
    const int page = std::max(1, list->GetVisibleRows());
    switch (msg->wParam) {
    case VK_RETURN:
        SendMessageW(m_hWnd, DropMessages().m_choice, static_cast<WPARAM>(sel), 0);
        Close();
        // The Enter that chose is used up here: the bar's own handling of Enter would open
        // the entry shown in the text pane (and record it in the history).
        CRadioBtnST::PreTranslateMessage(msg);
        return 1;
    case VK_ESCAPE:
        Close();
        InvalidateRect(m_hWnd, nullptr, 0);
        break;
    case VK_UP:
        if (sel > 0)
            list->SelectRow(sel - 1);
        break;
    case VK_DOWN:
        if (sel < count - 1)
            list->SelectRow(sel + 1);
        break;
    case VK_PRIOR:
    case VK_LEFT:
        if (sel != list->GetTopIndex())
            list->SelectRow(list->GetTopIndex());
        else
            list->SelectRow(std::max(0, sel - page));
        break;
    case VK_NEXT:
    case VK_RIGHT: {
        const int last = std::min(count - 1, list->GetLastVisibleRow());
        if (sel != last)
            list->SelectRow(last);
        else
            list->SelectRow(std::min(count - 1, sel + page));
        break;
    }
    case VK_HOME:
        list->SelectRow(0);
        break;
    case VK_END:
        list->SelectRow(count - 1);
        break;
    default:
        return 1;
    }
    // Enter, Escape and the movement keys go on to the ordinary pre-translation.
    return CRadioBtnST::PreTranslateMessage(msg);
}

LRESULT CDictDropButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const TDropMessages& dm = DropMessages();
    if (message == dm.m_open) {
        Open();
        return 0;
    }
    if (message == dm.m_close) {
        Close();
        return 0;
    }
    if (message == dm.m_choice) {
        // Only a row of the list is a choice.
        const int row = static_cast<int>(wParam);
        if (row >= 0 && row < static_cast<int>(m_items.size())) {
            m_nChoice = 1;
            m_nSelection = row;
        }
        return 0;
    }
    switch (message) {
    case WM_TIMER:
        if (wParam == kTimerDropCapture) {
            if (m_pDropList && m_pDropList->m_hWnd) {
                SetCapture(m_pDropList->m_hWnd);
                SetFocus(m_pDropList->m_hWnd);
            }
            KillTimer(m_hWnd, kTimerDropCapture);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL: {
        if (!m_nOpen || !m_pDropList || !m_pDropList->m_pList)
            return 1;
        CDictListBox* list = m_pDropList->m_pList;
        m_nWheelSum += static_cast<short>(HIWORD(wParam));
        if (m_nWheelSum >= WHEEL_DELTA) {
            m_nWheelSum = 0;
            list->SetTopRow(std::max(0, list->GetTopIndex() - 3), true);
        } else if (m_nWheelSum <= -WHEEL_DELTA) {
            m_nWheelSum = 0;
            list->SetTopRow(std::min(list->GetCount(), list->GetTopIndex() + 3), true);
        }
        return 1;
    }
    case WM_MOUSEMOVE: {
        const bool inside = PointInside(lParam);
        if (m_nHover && GetCapture() == m_hWnd && !inside)
            m_nHover = 0;
        else {
            m_nHover = 1;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        break;
    }
    default:
        break;
    }
    return CRadioBtnST::WindowProc(message, wParam, lParam);
}

} // namespace desk
