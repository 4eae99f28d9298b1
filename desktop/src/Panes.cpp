// The list and text panes as the frames use them before the panes draw
// anything: a search is started through the engine exactly as the list pane
// starts it, and both panes paint their background in the user's colour 0.
#include "desktop/Panes.h"

#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"

namespace desk {

using namespace plat;

namespace {

void PaintBackground(HWND hwnd, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(CUserSetting::GetInstance()->GetCustomColor(0));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

} // namespace

CListerView::CListerView() : m_pProject(CKTProject::GetDefaultObject()) {}

int CListerView::SearchDict(WORD dictID, const WCHAR* text, WORD inputKind) {
    m_nLineCount = 0;
    m_wDictID = dictID;
    m_strSearchText = text ? text : u"";
    const int r = KTSoftGuard(m_pProject, 0,
                              [&] { return m_pProject->SetActivedDict(dictID, text, inputKind); });
    m_pListModel = m_pProject->GetActivedListDataMng();
    if (r == 1 || r == 3)
        return 0;
    if (r == 4) {
        OnSearchDone();
        return 1;
    }
    if (r == 0 || r == 2) {
        if (m_hTextPane)
            SendMessageW(m_hTextPane, WM_DICT_SHOWENTRY, 0, 0);
        return 1;
    }
    return 0;
}

int CListerView::OnSearchDone() {
    InvalidateRect(m_hWnd, nullptr, 0);
    return 0;
}

LRESULT CListerView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        if (LOWORD(lParam) > 0)
            m_pProject->SetListWindowWidth(LOWORD(lParam));
        if (m_hFrame)
            SendMessageW(m_hFrame, WM_DICT_LISTRESIZED, LOWORD(lParam), 0);
        break;
    case WM_DICT_SAVESTATE:
    case WM_DICT_RESTORESTATE:
        return kStepDone;
    case WM_DICT_OPENENTRY:
        m_nEntryOpened = 1;
        return kStepDone;
    default:
        break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

void CListerView::OnDraw(HDC dc) {
    PaintBackground(m_hWnd, dc);
}

CMainTextView::CMainTextView() = default;

LRESULT CMainTextView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_DICT_SAVESTATE:
    case WM_DICT_RESTORESTATE:
    case WM_DICT_OPENENTRY:
        return kStepDone;
    case WM_DICT_SHOWENTRY:
    case WM_DICT_FULLTEXT:
    case WM_DICT_IDIOM:
        return 0;
    default:
        break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

void CMainTextView::OnDraw(HDC dc) {
    PaintBackground(m_hWnd, dc);
}

} // namespace desk
