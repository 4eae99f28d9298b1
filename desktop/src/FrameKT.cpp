// The frame base: panes, status texts, setting the list aside, the shared
// end-of-search handler, the session's texts and numbers, and the splitter
// whose first column collapses.
#include "desktop/FrameKT.h"

#include "desktop/DictionaryApp.h"
#include "desktop/Panes.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace desk {

using namespace plat;

// ---- CSplitterWndEx ----

void CSplitterWndEx::SetCollapsed(int on) {
    on = on ? 1 : 0;
    if (on == m_nCollapsed || m_pColInfo.size() < 2)
        return;
    if (on) {
        m_nSavedBar = m_cxSplitter;
        m_cxSplitter = 1;
        m_cxSplitterGap = 1;
        m_nSavedWidth = m_pColInfo[0].m_nIdealSize;
        m_nSavedMin = m_pColInfo[0].m_nMinSize;
        SetColumnInfo(0, 0, 0);
    } else {
        RECT client{};
        if (m_hWnd)
            GetClientRect(m_hWnd, &client);
        const int room = client.right - 2 * m_cxBorder - m_nSavedBar - m_pColInfo[1].m_nMinSize;
        if (client.right < m_nSavedWidth + 2 * m_cxBorder + m_nSavedBar + m_pColInfo[1].m_nMinSize)
            m_nSavedWidth = std::max(0, room);
        m_cxSplitter = m_nSavedBar;
        m_cxSplitterGap = m_nSavedBar;
        SetColumnInfo(0, m_nSavedWidth, m_nSavedMin);
    }
    m_nCollapsed = on;
    if (m_hWnd)
        RecalcLayout();
}

int CSplitterWndEx::HitTest(POINT point) const {
    return m_nCollapsed ? 0 : CSplitterWnd::HitTest(point);
}

void CSplitterWndEx::OnDrawSplitter(HDC dc, const RECT& rect) {
    if (!m_nCollapsed)
        CSplitterWnd::OnDrawSplitter(dc, rect);
}

void CSplitterWndEx::TrackColumnSize(int x, int column) {
    if (m_nCollapsed && column == 0) {
        SetColumnInfo(0, 0, 0);
        return;
    }
    // The dragged column stays between its minimum and what the next column leaves.
    if (column + 1 < static_cast<int>(m_pColInfo.size())) {
        const int most = m_pColInfo[column].m_nCurSize + m_pColInfo[column + 1].m_nCurSize -
                         m_pColInfo[column + 1].m_nMinSize;
        x = std::min(x, most);
    }
    x = std::max(x, m_pColInfo[column].m_nMinSize);
    m_pColInfo[column].m_nIdealSize = x;
}

void CSplitterWndEx::OnPaint() {
    CSplitterWnd::OnPaint();
    if (!m_nCollapsed)
        return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int h = client.bottom;
    HDC dc = GetDC(m_hWnd);
    HBRUSH band = CreateSolidBrush(CUserSetting::GetInstance()->GetCustomColor(0));
    RECT r{2, 2, 4, h - 2};
    FillRect(dc, &r, band);
    DeleteObject(band);
    const COLORREF top = GetPixel(dc, 3, 1);
    for (int y = 1; y < 1 + h - 3; ++y)
        SetPixel(dc, 1, y, top);
    SetPixel(dc, 1, h - 2, GetPixel(dc, 3, h - 2));
    ReleaseDC(m_hWnd, dc);
}

LRESULT CSplitterWndEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND)
        return 1;
    return CSplitterWnd::WindowProc(message, wParam, lParam);
}

// ---- CFrameKT ----

CFrameKT::CFrameKT()
    : m_pSetting(CUserSetting::GetInstance()), m_pProject(CKTProject::GetDefaultObject()) {
    HandleMessage(WM_DICT_SEARCHDONE, [this](WPARAM, LPARAM) { return OnSearchDone(); });
}

CFrameKT::~CFrameKT() = default;

void CFrameKT::SetStatusText(const WCHAR* text, int pane) {
    if (!text || pane < 0 || pane > 1 || !m_wndStatusBar.m_hWnd)
        return;
    m_wndStatusBar.SetPaneText(pane, text);
    if (pane == 0) {
        UINT id, style;
        int width;
        m_wndStatusBar.GetPaneInfo(0, id, style, width);
        m_wndStatusBar.SetPaneInfo(0, id, style | SBPS_STRETCH, width);
    }
}

int CFrameKT::GetStatusText(std::u16string& text, int pane) {
    if (!m_wndStatusBar.m_hWnd || pane < 0 || pane > 1)
        return 0;
    text = m_wndStatusBar.GetPaneText(pane);
    return 1;
}

CWnd* CFrameKT::GetView(int kind) {
    switch (kind) {
    case 1:
        return GetListPane();
    case 2:
        return GetTextPane();
    case 3:
        return GetInputBox();
    default:
        return nullptr;
    }
}

CListerView* CFrameKT::GetListPane() {
    return m_wndSplitter.m_hWnd ? dynamic_cast<CListerView*>(m_wndSplitter.GetPane(0, 0)) : nullptr;
}

CMainTextView* CFrameKT::GetTextPane() {
    return m_wndSplitter.m_hWnd ? dynamic_cast<CMainTextView*>(m_wndSplitter.GetPane(0, 1))
                                : nullptr;
}

void CFrameKT::SetActiveColumn(int column) {
    if (m_wndSplitter.m_hWnd)
        m_wndSplitter.SetActivePane(0, column);
}

void CFrameKT::RefreshPanes(int how) {
    if (CListerView* list = GetListPane())
        list->RefreshView(how);
    if (CMainTextView* text = GetTextPane())
        text->RefreshView(how);
}

void CFrameKT::SetListAside() {
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    if (!list || !text)
        return;
    list->m_nEntryOpened = 1;
    m_wndSplitter.SetCollapsed(1);
    text->SetEntryOpened(1);
}

void CFrameKT::BringListBack() {
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    if (!list || !text || !list->m_nEntryOpened)
        return;
    text->m_nListComingBack = 1;
    m_wndSplitter.SetCollapsed(0);
    list->m_nEntryOpened = 0;
    text->SetEntryOpened(0);
    text->m_nListComingBack = 0;
}

int CFrameKT::IsListAside() {
    CListerView* list = GetListPane();
    return list && list->m_nEntryOpened ? 1 : 0;
}

void CFrameKT::CopyPanesToClipboard() {
    CListerView* list = GetListPane();
    CMainTextView* text = GetTextPane();
    if (!list || !text)
        return;
    RECT rl, rt;
    GetClientRect(list->m_hWnd, &rl);
    GetClientRect(text->m_hWnd, &rt);
    const int wl = rl.right, hl = rl.bottom, wt = rt.right;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, wl + wt + 6, hl + 2);
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, wl + wt + 6, hl + 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Each pane copies its canvas (the windows show it only on the frames a test allows).
    list->DrawTo(dc, 1, 1);
    text->DrawTo(dc, wl + 5, 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!OpenClipboard(nullptr)) {
        DeleteObject(bitmap);
        return;
    }
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, bitmap);
    CloseClipboard();
}

int CFrameKT::NormaliseText(WCHAR* text) {
    if (!text)
        return 0;
    const WCHAR* in = text;
    while (*in == u' ' || *in == 0x3000)
        ++in;
    WCHAR* out = text;
    for (; *in; ++in) {
        WCHAR c = *in;
        if (c == u'\r')
            continue;
        if (c == u'\t' || c == u'\n' || c == u' ' || c == 0x3000) {
            if (out > text && out[-1] == u' ')
                continue;
            c = u' ';
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            c = static_cast<WCHAR>(c - 0xFEE0);
        }
        *out++ = c;
    }
    *out = 0;
    return static_cast<int>(out - text);
}

void CFrameKT::CopyInputHistory(std::vector<std::u16string>& out) {
    out.clear();
    CComboBox* box = GetInputBox();
    if (!box || !box->m_hWnd)
        return;
    for (int i = 0, n = box->GetCount(); i < n; ++i) {
        const int len = static_cast<int>(SendMessageW(box->m_hWnd, CB_GETLBTEXTLEN, i, 0));
        std::u16string item(static_cast<std::size_t>(std::max(0, len)) + 1, u'\0');
        SendMessageW(box->m_hWnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<std::size_t>(std::max(0, len)));
        out.push_back(item);
    }
}

const char* CFrameKT::GetProductCode() {
    std::snprintf(m_szProductCode, sizeof m_szProductCode, "%s", "QM27");
    return m_szProductCode;
}

DWORD CFrameKT::BuildDateNumber(const char* dateText) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, year = 0;
    if (std::sscanf(dateText, "%3s %d %d", month, &day, &year) != 3)
        return 0;
    int m = 13;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kMonths[i]) == 0) {
            m = i + 1;
            break;
        }
    return static_cast<DWORD>(year * 10000 + m * 100 + day);
}

std::string CFrameKT::BuildText(const char* code, const char* dateText, const char* timeText) {
    const DWORD date = BuildDateNumber(dateText);
    int hour = 0, minute = 0;
    std::sscanf(timeText, "%d:%d", &hour, &minute);
    char out[32];
    std::snprintf(out, sizeof out, "%.4sH%02u%02u%02u%02d%02d", code,
                  static_cast<unsigned>(date / 10000 % 100),
                  static_cast<unsigned>(date / 100 % 100), static_cast<unsigned>(date % 100), hour,
                  minute);
    return out;
}

// The compiler's date and time texts, which honour SOURCE_DATE_EPOCH.
DWORD CFrameKT::GetBuildDate() {
    return BuildDateNumber(__DATE__);
}

char* CFrameKT::GetBuildText(char* out) {
    const std::string text = BuildText(GetProductCode(), __DATE__, __TIME__);
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

LRESULT CFrameKT::OnSearchDone() {
    if (m_pProject->SearchState() != 0)
        return 0; // a newer search runs
    m_nDisplayReady = 1;
    if (m_pProject->GetConnectedState() == 1 && m_pProject->GetSoftExceptionState() == 0) {
        if (IsListAside())
            if (CMainTextView* text = GetTextPane())
                InvalidateRect(text->m_hWnd, nullptr, 0);
        BringListBack();
        if (CListerView* list = GetListPane())
            list->OnSearchDone();
    } else if (m_pProject->GetSoftExceptionState() != 0) {
        PostMessageW(m_hWnd, WM_COMMAND, ID_DISCONNECT, 0);
    }
    return 0;
}

} // namespace desk
