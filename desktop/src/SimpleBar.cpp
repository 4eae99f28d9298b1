// The mini bar: four small buttons (back to the main window, spelling check,
// the mini-dictionary menu, back one step) and the input box with its own
// history, drop target and keyboard routing.
#include "desktop/SimpleFrm.h"

#include "desktop/ButtonArt.h"
#include "desktop/DictionaryApp.h"
#include "desktop/InputBox.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/UserSetting.h"

#include <algorithm>

namespace desk {

using namespace plat;

namespace {

constexpr int kButtonSize = 35, kDropRowsHeight = 150;

void PostToUiThread(UINT message) {
    PostThreadMessageW(GetCurrentThreadId(), message, 0, 0);
}

} // namespace

CSimpleBar::CSimpleBar()
    : CDialog(IDD_SIMPLEBAR, nullptr), m_pProject(CKTProject::GetDefaultObject()) {}

CSimpleBar::~CSimpleBar() {
    if (m_pDropTarget)
        m_pDropTarget->Revoke();
    for (CButtonST* b : m_pButtons)
        delete b;
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(m_hBoldFont), static_cast<HGDIOBJ>(m_hBackground)})
        if (o)
            DeleteObject(o);
}

BOOL CSimpleBar::Create(CSimpleFrm* frame) {
    m_pFrame = frame;
    m_pParentWnd = frame;
    if (!CDialog::Create(IDD_SIMPLEBAR, frame))
        return 0;
    if (OnCreate() != 0)
        return 0;
    ShowWindow(m_hWnd, SW_SHOW);
    return 1;
}

int CSimpleBar::OnCreate() {
    RECT r{1, 3, 1 + kButtonSize, 3 + kButtonSize};
    for (int i = 0; i < 4; ++i) {
        auto* b = new CButtonST;
        m_pButtons[i] = b;
        if (!b->Setup(&kSimpleButtons[i], r, this))
            return -1;
        OffsetRect(&r, kButtonSize + 1, 0);
    }
    m_nHeight = r.bottom + 2;
    const int left = r.left + 4;
    if (!m_wndInput.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL |
                               WS_VSCROLL,
                           RECT{left, 10, left + 200, 10 + kDropRowsHeight}, this, IDC_INPUT))
        return -1;
    if (m_wndToolTip.Create(this)) {
        for (CButtonST* b : m_pButtons)
            m_wndToolTip.AddTool(b, LoadString(b->GetID()).c_str());
        m_wndToolTip.Activate(1);
    }
    OnInitDialog();
    RECT frame;
    GetClientRect(m_pFrame->m_hWnd, &frame);
    SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

BOOL CSimpleBar::OnInitDialog() {
    if (!m_wndInput.m_hWnd)
        return 1; // the dialog's own initialisation comes before the controls exist
    m_wndInput.LimitText(kInputLimit);
    LOGFONTW lf{};
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)))
        GetObjectW(font, sizeof lf, &lf);
    else
        lf.lfHeight = -12;
    lf.lfWeight = FW_BOLD;
    m_hBoldFont = CreateFontIndirectW(&lf);
    SendMessageW(m_wndInput.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBoldFont), 0);
    m_pDropTarget = std::make_unique<CInputDropTarget>([this](const std::u16string& text) {
        SetBoxText(text);
        if (CDictionaryApp* app = GetApp())
            app->SetActiveInput(text.c_str(), 0);
    });
    m_pDropTarget->Register(&m_wndInput);
    // The frame tells the cue edit its panes once it has made them (after this bar).
    if (HWND edit = m_wndInput.GetEditHwnd())
        m_wndCueEdit.SubclassWindow(edit);
    m_hBackground = static_cast<HBITMAP>(LoadImageW(
        nullptr, MAKEINTRESOURCEW(IDB_MINIBAR_BACKGROUND), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (m_hBackground) {
        BITMAP bm{};
        GetObjectW(m_hBackground, sizeof bm, &bm);
        m_nBackWidth = bm.bmWidth;
        m_nBackHeight = bm.bmHeight;
    }
    return 1;
}

void CSimpleBar::SetBoxText(const std::u16string& text) {
    m_strInput = text;
    if (m_wndInput.m_hWnd)
        SetWindowTextW(m_wndInput.m_hWnd, text.c_str());
}

CButtonST* CSimpleBar::FindButton(UINT id) {
    for (CButtonST* b : m_pButtons)
        if (b && b->GetID() == id)
            return b;
    return nullptr;
}

void CSimpleBar::EnableButton(UINT id, int on) {
    CButtonST* b = FindButton(id);
    if (!b || !b->m_hWnd || (IsWindowEnabled(b->m_hWnd) != 0) == (on != 0))
        return;
    EnableWindow(b->m_hWnd, on ? 1 : 0);
    InvalidateRect(b->m_hWnd, nullptr, 0);
}

void CSimpleBar::UpdateButtons(UINT id) {
    if (id != 0)
        return;
    EnableButton(IDC_MINI_NORMAL, 1);
    EnableButton(IDC_MINI_MENU, 1);
    if (!m_wndInput.m_hWnd || !IsWindowEnabled(m_wndInput.m_hWnd)) {
        EnableButton(IDC_MINI_SPELL, 0);
        EnableButton(IDC_MINI_BACK, 0);
        return;
    }
    bool spell = !(m_pFrame && m_pFrame->IsListAside()) &&
                 !(m_pFrame && m_pFrame->m_nSpellSteps > 0) &&
                 !(m_pProject->GetInputType() != 0 && !m_pProject->JumpHistoryIsEmpty());
    if (spell) {
        CKTDictionary* dict = m_pProject->GetActivedDict();
        spell = dict && dict->SupportSplChck(static_cast<BYTE>(m_pProject->GetActivedLangID()));
    }
    EnableButton(IDC_MINI_SPELL, spell);
    EnableButton(IDC_MINI_BACK, !m_pProject->JumpHistoryIsEmpty());
}

bool CSimpleBar::InputHasFocus() const {
    CDictionaryApp* app = GetApp();
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    return focus && focus->m_hWnd == m_wndInput.m_hWnd;
}

void CSimpleBar::RunButton(UINT id) {
    CButtonST* button = FindButton(id);
    if (!button || !IsWindowEnabled(button->m_hWnd) || !m_pFrame)
        return;
    const bool inputWasFocus = InputHasFocus();
    CDictionaryApp* app = GetApp();
    switch (id) {
    case IDC_MINI_NORMAL:
        if (app)
            app->SetCarriedText(m_strInput);
        SetBoxText(u"");
        PostToUiThread(WM_DICT_INPUTCHANGED);
        PostToUiThread(WM_DICT_NORMALMODE);
        return;
    case IDC_MINI_SPELL: {
        PostToUiThread(WM_DICT_SPELLCHECK);
        CWnd* focus = app ? app->GetFocusWnd() : nullptr;
        if (CListerView* list = m_pFrame->GetListPane())
            list->m_nFocusLook = focus == list ? 1 : 0;
        break;
    }
    case IDC_MINI_MENU: {
        CMainFrame* main = app ? app->GetMainFrame() : nullptr;
        HMENU menu = main ? CMiniMenuBuilder::FindMiniMenu(main->m_menu) : nullptr;
        if (menu) {
            RECT r;
            GetWindowRect(button->m_hWnd, &r);
            TrackPopupMenu(menu, TPM_LEFTBUTTON, (r.left + r.right) / 2, r.bottom, 0,
                           m_pFrame->m_hWnd, nullptr);
        }
        break;
    }
    case IDC_MINI_BACK:
        SendMessageW(m_pFrame->m_hWnd, WM_DICT_RESTORESTATE, 0, 0);
        UpdateButtons(0);
        break;
    default:
        return;
    }
    if (inputWasFocus && m_wndInput.m_hWnd)
        SetFocus(m_wndInput.m_hWnd);
}

void CSimpleBar::Relayout(CWnd* frame) {
    if (!m_hWnd || !frame || !m_wndInput.m_hWnd)
        return;
    RECT client;
    GetClientRect(frame->m_hWnd, &client);
    RECT box;
    GetWindowRect(m_wndInput.m_hWnd, &box);
    POINT tl{box.left, box.top};
    ScreenToClient(m_hWnd, &tl);
    const DWORD sel = m_wndInput.GetEditSel();
    MoveWindow(m_wndInput.m_hWnd, tl.x, tl.y,
               std::max(10, static_cast<int>(client.right) - 8 - tl.x), box.bottom - box.top, 1);
    SetWindowTextW(m_wndInput.m_hWnd, m_strInput.c_str());
    m_wndInput.SetEditSel(LOWORD(sel), HIWORD(sel));
    SetWindowPos(m_hWnd, nullptr, 0, 0, client.right, m_nHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSimpleBar::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (m_hBackground) {
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, m_hBackground);
        if (client.right > m_nBackWidth || client.bottom > m_nBackHeight) {
            const int w = std::max<int>(client.right, m_nBackWidth);
            const int h = std::max<int>(client.bottom, m_nBackHeight);
            StretchBlt(dc, 0, 0, w, h, src, 0, 0, m_nBackWidth, m_nBackHeight, SRCCOPY);
        } else {
            BitBlt(dc, 0, 0, m_nBackWidth, m_nBackHeight, src, 0, 0, SRCCOPY);
        }
        SelectObject(src, old);
        DeleteDC(src);
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(m_hWnd, &ps);
}

void CSimpleBar::OnInputNotify(WORD code) {
    OnInputBoxNotify(m_wndInput, m_strInput, code, m_pFrame ? m_pFrame->GetListPane() : nullptr);
}

void CSimpleBar::OnCancel() {
    CancelInput(m_wndInput, m_strInput);
}

void CSimpleBar::OnOK() {
    PassEnterToTextPane(m_pFrame);
}

BOOL CSimpleBar::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_LBUTTONDOWN) {
        m_nLButtonSeen = 1;
    } else if (msg->message == WM_LBUTTONUP) {
        if (!m_nLButtonSeen)
            return 1; // a release without a press in the bar
        m_nLButtonSeen = 0;
        if (ReleaseToHeldButton(msg, m_wndCueEdit.m_hWnd))
            return 1;
    }
    // The frame's accelerators that use Alt and the pane keys.
    if (TranslateFrameAccelerator(m_pFrame, msg))
        return 1;
    const HWND focus = GetFocus();
    const bool inInput = focus && (focus == m_wndInput.m_hWnd || IsChild(m_wndInput.m_hWnd, focus));
    if (msg->message == WM_KEYDOWN && m_pFrame) {
        const WPARAM vk = msg->wParam;
        if (vk == VK_TAB) {
            if (m_wndInput.GetDroppedState())
                m_wndInput.ShowDropDown(0);
            if (GetKeyState(VK_CONTROL) < 0)
                return m_pFrame->PreTranslateMessage(msg);
        }
        if (CopyTextPaneSelection(m_pFrame, m_wndCueEdit.m_hWnd, msg))
            return 1;
        if (ForwardPageKey(m_pFrame, m_wndInput, msg, inInput))
            return 1;
        if (!m_wndInput.GetDroppedState() && ForwardToFocusPane(m_pFrame, msg))
            return 1;
    }
    if (msg->message == WM_MOUSEWHEEL && !m_wndInput.GetDroppedState()) {
        if (inInput)
            return 1;
        if (ForwardToFocusPane(m_pFrame, msg))
            return 1;
    }
    if (msg->message == WM_COMMAND && LOWORD(msg->wParam) == IDCANCEL)
        return 1;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CSimpleBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        if (id == IDC_INPUT && lParam) {
            OnInputNotify(code);
            return 0;
        }
        if (id == IDOK || id == IDCANCEL)
            break;
        if (FindButton(id) && (code == BN_CLICKED || lParam == 0)) {
            if (lParam)
                if (CWnd* b = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)))
                    b->OnChildNotify(message, wParam, lParam, nullptr);
            RunButton(id);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

} // namespace desk
