// Switching between the main window and the mini-dictionary window, which the
// application does on WM_DICT_MINIMODE and WM_DICT_NORMALMODE. The window that
// goes is hidden (the main window also moved to the bottom right corner, its
// placement kept to come back to and to be saved), the one that comes is placed (the mini window
// docked at the bottom right corner, always on top) and searches the text carried over. The main
// window coming back selects a history or word-collection choice again, so that its list is read
// again after the mini window's searches.
#include "desktop/DictionaryApp.h"

#include "desktop/MainFrame.h"
#include "desktop/SimpleFrm.h"

namespace desk {

using namespace plat;

namespace {

constexpr int kMiniWidth = 400, kMiniHeight = 240;

std::u16string BoxText(CComboBox* box) {
    WCHAR buffer[kInputLimit + 1] = {};
    if (box && box->m_hWnd)
        GetWindowTextW(box->m_hWnd, buffer, kInputLimit + 1);
    return buffer;
}

WINDOWPLACEMENT PlacementOf(HWND hwnd) {
    WINDOWPLACEMENT p{};
    p.length = sizeof p;
    GetWindowPlacement(hwnd, &p);
    return p;
}

/// The rectangle of width x height whose centre is the centre of `around`.
RECT Centred(const RECT& around, int width, int height) {
    const int left = around.left + (around.right - around.left - width) / 2;
    const int top = around.top + (around.bottom - around.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

/// Places the mini window for the switch; 1 when it is to be shown maximised.
bool PlaceMiniWindow(CSimpleFrm* mini, CMainFrame* main, bool created) {
    const WINDOWPLACEMENT pm = PlacementOf(main->m_hWnd);
    WINDOWPLACEMENT p = PlacementOf(mini->m_hWnd);
    if (pm.showCmd == SW_SHOWMAXIMIZED && p.showCmd == SW_SHOWMAXIMIZED)
        return true;
    bool maximised = false;
    mini->m_nSwitching = 1;
    if (created && main->m_MiniPlacement.length == static_cast<UINT>(-1)) {
        p = pm;
        p.rcNormalPosition = Centred(pm.rcNormalPosition, kMiniWidth, kMiniHeight);
        p.showCmd = SW_SHOWMAXIMIZED;
    } else if (created) {
        p = main->m_MiniPlacement;
        const RECT& r = p.rcNormalPosition;
        RECT moved = Centred(pm.rcNormalPosition, r.right - r.left, r.bottom - r.top);
        if (moved.top < 0) {
            moved.bottom -= moved.top;
            moved.top = 0;
        }
        p.rcNormalPosition = moved;
        maximised = p.showCmd == SW_SHOWMAXIMIZED;
        p.showCmd = maximised ? SW_RESTORE : SW_SHOWMAXIMIZED;
    } else {
        maximised = p.showCmd == SW_SHOWMAXIMIZED;
        p.showCmd = maximised ? SW_RESTORE : SW_SHOWMAXIMIZED;
    }
    p.length = sizeof p;
    SetWindowPlacement(mini->m_hWnd, &p);
    mini->m_nSwitching = 0;
    return maximised;
}

} // namespace

CFrameKT* CDictionaryApp::GetMiniFrame() const {
    return GetSimpleFrame();
}

void CDictionaryApp::OnMiniClosed(CSimpleFrm* frame) {
    if (frame == m_pMiniFrame)
        m_nMiniClosed = 1;
}

void CDictionaryApp::OnMiniMode() {
    CKTProject* project = CKTProject::GetDefaultObject();
    CMainFrame* main = GetMainFrame();
    if (!main || project->GetConnectedState() == 0 || project->GetSoftExceptionState() != 0 ||
        project->IsSimpleMode())
        return;
    if (g_nTestMode == 1)
        m_strCarriedText = BoxText(main->GetInputBox());
    main->SetInputText(u"", 0);
    project->SetSimpleMode(1);
    bool created = false;
    if (!m_pMiniFrame || m_nMiniClosed) {
        // A window closed by its close box is deleted here, outside its own handlers.
        delete m_pMiniFrame;
        m_pMiniFrame = nullptr;
        auto* mini = new CSimpleFrm(main);
        if (!mini->LoadFrame()) {
            delete mini;
            project->SetSimpleMode(0);
            return;
        }
        SetWindowTextW(mini->m_hWnd, kWindowTitle);
        if (main->m_wndStatusBar.m_hWnd)
            if (auto font = SendMessageW(main->m_wndStatusBar.m_hWnd, WM_GETFONT, 0, 0))
                SendMessageW(mini->m_hWnd, WM_SETFONT, static_cast<WPARAM>(font), 0);
        SetWindowPos(mini->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        mini->m_nCreated = 1;
        m_pMiniFrame = mini;
        m_nMiniClosed = 0;
        created = true;
    }
    CSimpleFrm* mini = m_pMiniFrame;
    // The main window's placement as the user left it: the switch docks the hidden window,
    // and the way back (or the close, when the program ends in the mini window) takes this.
    main->m_MainPlacement = PlacementOf(main->m_hWnd);
    SetFocusWnd(mini);
    mini->m_nSwitching = 1;
    mini->RefreshPanes(2);
    mini->m_nSwitching = 0;
    if (g_nTestMode == 1) {
        ShowWindow(main->m_hWnd, SW_HIDE);
        ShowWindow(mini->m_hWnd, SW_SHOW);
    } else {
        const bool maximised = PlaceMiniWindow(mini, main, created);
        ShowWindow(main->m_hWnd, SW_HIDE);
        DockBottomRight(main);
        ShowWindow(mini->m_hWnd, maximised ? SW_SHOWMAXIMIZED : SW_RESTORE);
        UpdateWindow(mini->m_hWnd);
    }
    DockBottomRight(mini);
    SetWindowPos(mini->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    mini->m_nSwitching = 1;
    mini->RefreshPanes(1);
    mini->m_nSwitching = 0;
    mini->SetInputText(m_strCarriedText.c_str(), 0);
}

void CDictionaryApp::OnNormalMode(bool force) {
    CKTProject* project = CKTProject::GetDefaultObject();
    CMainFrame* main = GetMainFrame();
    CSimpleFrm* mini = GetSimpleFrame();
    if (!main || !mini || !project->IsSimpleMode())
        return;
    if (!force && (project->GetConnectedState() == 0 || project->GetSoftExceptionState() != 0))
        return;
    if (g_nTestMode == 1)
        m_strCarriedText = BoxText(mini->GetInputBox());
    SetFocusWnd(main);
    project->SetSimpleMode(0);
    main->RefreshPanes(2);
    if (g_nTestMode == 1) {
        ShowWindow(mini->m_hWnd, SW_HIDE);
        main->ShowFrame(SW_SHOW, 1);
    } else {
        // The placement kept when the main window was docked at the switch.
        WINDOWPLACEMENT pm = main->m_MainPlacement;
        if (pm.length != sizeof pm)
            pm = PlacementOf(main->m_hWnd);
        const WINDOWPLACEMENT p = PlacementOf(mini->m_hWnd);
        bool maximised = pm.showCmd == SW_SHOWMAXIMIZED;
        if (!(maximised && p.showCmd == SW_SHOWMAXIMIZED)) {
            pm.showCmd = maximised ? SW_RESTORE : SW_SHOWMAXIMIZED;
            main->m_nSwitching = 1;
            SetWindowPlacement(main->m_hWnd, &pm);
            main->m_nSwitching = 0;
        }
        ShowWindow(mini->m_hWnd, SW_HIDE);
        main->ShowFrame(maximised ? SW_SHOWMAXIMIZED : SW_RESTORE, 1);
        UpdateWindow(main->m_hWnd);
    }
    SetWindowPos(main->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    main->SetInputText(m_strCarriedText.c_str(), 0);
}

} // namespace desk
