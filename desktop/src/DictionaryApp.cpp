// The application object: start-up, routing of the program's thread messages
// to the active frame, the focus window and the modal depth, the about box.
#include "desktop/DictionaryApp.h"

#include "desktop/AutoTest.h"
#include "desktop/DictTables.h"
#include "desktop/MainFrame.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/UserSetting.h"
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/menu.h"

#include <cstdio>

namespace desk {

using namespace plat;

int g_nTestMode = 0;

namespace {

// The history and word-collection files on the unit; the engine keeps these addresses.
const char kHistPath[] = "/data/data/com.malvorin.dict/QM27Hist.bin";
const char kHistSignature[] = "Malvorin(Halvern Oskolo) HisData V.QM27.01.02";
const char kMemoPath[] = "/data/data/com.malvorin.dict/QM27Memo.bin";
const char kMemoSignature[] = "Malvorin(Halvern Oskolo) MemData V.QM27.01.02";

CDictionaryApp* g_pApp = nullptr;

/// The desktop's display is gone: the main window does what its close does without one.
void CloseWithoutDisplay() {
    if (CDictionaryApp* app = GetApp())
        if (CMainFrame* main = app->GetMainFrame())
            main->CloseWithoutDisplay();
}

/// The about box: dialog 100 with the product line and the rights notice.
class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}
    BOOL OnInitDialog() override {
        SetDlgItemTextW(m_hWnd, static_cast<int>(IDC_ABOUT_NAME), u"VARDELIN for HV-R20514");
        SetDlgItemTextW(m_hWnd, static_cast<int>(IDC_ABOUT_RIGHTS),
                        u"Copyright (C) The VARDELIN developers");
        return 1;
    }
};

} // namespace

CDictionaryApp* GetApp() {
    return g_pApp;
}

CDictionaryApp::CDictionaryApp() : m_nSavedCaretBlink(GetCaretBlinkTime()) {
    g_pApp = this;
    RouteThreadMessages();
    HandleCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
}

CDictionaryApp::~CDictionaryApp() {
    SetDisplayLostHandler(nullptr);
    SetCaretBlinkTime(m_nSavedCaretBlink);
    if (m_pMiniFrame) {
        if (IsWindow(m_pMiniFrame->m_hWnd))
            m_pMiniFrame->DestroyWindow();
        delete m_pMiniFrame;
        m_pMiniFrame = nullptr;
    }
    if (m_pMainWnd) {
        if (IsWindow(m_pMainWnd->m_hWnd))
            m_pMainWnd->DestroyWindow();
        delete static_cast<CMainFrame*>(m_pMainWnd);
        m_pMainWnd = nullptr;
    }
    if (g_pApp == this)
        g_pApp = nullptr;
}

CMainFrame* CDictionaryApp::GetMainFrame() const {
    return static_cast<CMainFrame*>(m_pMainWnd);
}

BOOL CDictionaryApp::InitInstance() {
    RegisterResources();
    CKTProject* project = CKTProject::GetDefaultObject();
    if (g_nTestMode == 1) {
        // The script drives the program; the caret stays still so frames repeat exactly, and
        // web addresses are only logged.
        SetCaretBlinkTime(0x3FFFFFFF);
        SetShellTestMode(true);
        m_pTestRunner = std::make_unique<CAutoTestRunner>();
        m_pTestRunner->Start();
        project->EnableAutoTest();
    }
    m_pSetting = CUserSetting::GetInstance();
    project->SetHistInfo(kHistPath, kHistSignature);
    project->SetMemoInfo(kMemoPath, kMemoSignature);
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame()) {
        // Nothing can be shown without the main window: start-up ends here.
        std::fprintf(stderr, "vardelin: the main window could not be created\n");
        m_pMainWnd = nullptr;
        delete frame;
        return 0;
    }
    SetWindowTextW(frame->m_hWnd, kWindowTitle);
    SetDisplayLostHandler(&CloseWithoutDisplay);
    project->SetMainWindowHandle(frame->m_hWnd);
    project->LoadCustomDictTbl(CDictTables::GetInstance()->GetCustomDictTbl());
    PostMessageW(frame->m_hWnd, WM_COMMAND, ID_CONNECT, 0);
    int show = SW_SHOW;
    if (frame->m_MainPlacement.length != static_cast<UINT>(-1))
        show = static_cast<int>(frame->m_MainPlacement.showCmd);
    ShowWindow(frame->m_hWnd, show);
    UpdateWindow(frame->m_hWnd);
    if (CComboBox* box = frame->GetInputBox())
        SetFocus(box->m_hWnd);
    return 1;
}

void CDictionaryApp::RouteThreadMessages() {
    auto project = [] { return CKTProject::GetDefaultObject(); };
    auto connected = [project] {
        return project()->GetConnectedState() != 0 && project()->GetSoftExceptionState() == 0;
    };
    HandleThreadMessage(WM_DICT_SEARCHDONE, [this, project](WPARAM, LPARAM) {
        if (project()->GetStartSearchThread() == 1)
            if (CWnd* frame = GetActiveFrame())
                SendMessageW(frame->m_hWnd, WM_DICT_SEARCHDONE, 0, 0);
    });
    HandleThreadMessage(WM_DICT_INPUTCHANGED, [this, connected](WPARAM, LPARAM) {
        if (connected())
            if (CWnd* frame = GetActiveFrame())
                SendMessageW(frame->m_hWnd, WM_DICT_INPUTCHANGED, 0, 0);
    });
    HandleThreadMessage(WM_DICT_MODECHANGED, [this](WPARAM, LPARAM) {
        if (m_pMainWnd)
            SendMessageW(m_pMainWnd->m_hWnd, WM_DICT_MODECHANGED, 0, 0);
    });
    HandleThreadMessage(WM_DICT_SPELLCHECK, [this, connected](WPARAM wp, LPARAM lp) {
        if (connected())
            if (CWnd* frame = GetActiveFrame())
                SendMessageW(frame->m_hWnd, WM_DICT_SPELLCHECK, wp, lp);
    });
    HandleThreadMessage(WM_DICT_DISCONNECT, [this](WPARAM, LPARAM) {
        if (m_pMainWnd)
            SendMessageW(m_pMainWnd->m_hWnd, WM_COMMAND, ID_DISCONNECT, 0);
    });
    // The test recorder and the mini-dictionary window arrive with their own work.
    HandleThreadMessage(WM_DICT_TESTCAPTURE, [this](WPARAM, LPARAM) {
        if (m_pTestRunner)
            m_pTestRunner->Capture();
    });
    HandleThreadMessage(WM_DICT_MINIMODE, [this](WPARAM, LPARAM) { OnMiniMode(); });
    HandleThreadMessage(WM_DICT_NORMALMODE, [this](WPARAM, LPARAM) { OnNormalMode(); });
}

BOOL CDictionaryApp::PreTranslateMessage(MSG* msg) {
    if (m_pTestRunner) {
        // The test filter: the runner's messages come raised by 2048 and are lowered here;
        // real keyboard and mouse input (and every other low message but the few the windows
        // need to live) is dropped.
        const UINT n = msg->message;
        if (n >= kTestMessageOffset && n <= 0xBFFF) {
            msg->message = n - kTestMessageOffset;
        } else if (n <= 0x400) {
            switch (n) {
            case 0x05: // WM_SIZE
            case 0x0F: // WM_PAINT
            case 0x10: // WM_CLOSE
            case 0x12: // WM_QUIT
            case 0x18: // WM_SHOWWINDOW
            case 0x48:
            case 0x111: // WM_COMMAND
            case 0x113: // WM_TIMER
            case 0x118:
            case 0x362:
                break;
            default:
                return 1;
            }
        }
    }
    return CWinApp::PreTranslateMessage(msg);
}

BOOL CDictionaryApp::CloseAfterLoops(HWND frame) {
    if (NestedLoopDepth() == 0)
        return 0;
    m_hCloseLater = frame;
    EndModalLoops(IDCANCEL);
    EndMenu();
    if (GetCapture())
        ReleaseCapture();
    return 1;
}

BOOL CDictionaryApp::OnIdle(LONG count) {
    // Only the main loop idles here: the loops a close waited for have ended.
    if (const HWND frame = m_hCloseLater) {
        m_hCloseLater = nullptr;
        if (IsWindow(frame))
            SendMessageW(frame, WM_CLOSE, 0, 0);
        return 1;
    }
    const BOOL more = CWinApp::OnIdle(count);
    if (!more && m_pTestRunner)
        return RunTestStep();
    return more;
}

CWnd* CDictionaryApp::GetOpenPopup() {
    if (!IsModalOpen())
        return nullptr;
    auto* frame = dynamic_cast<CFrameKT*>(GetActiveFrame());
    CWnd* popup = frame ? frame->GetView(7) : nullptr;
    return popup && IsWindow(popup->m_hWnd) ? popup : nullptr;
}

BOOL CDictionaryApp::RunTestStep() {
    // A disconnect that closes pop-ups comes back on timer 100; the script waits for its
    // clean-up, so the next line's frame shows the disconnected program whatever the timing.
    if (CMainFrame* main = GetMainFrame(); main && main->IsDisconnecting())
        return 0;
    CWnd* popup = GetOpenPopup();
    if (popup)
        SetActiveWindow(popup->m_hWnd);
    m_pTestRunner->NoteConnection();
    // The test mode has no keep-alive thread: before each line the unit is asked once, so a
    // lost unit is noticed at a fixed point of the script even while a pop-up is open and
    // nothing else reads it. The engine then posts ID_DISCONNECT, which runs before the line.
    if (m_pTestRunner->AtLineStart() && CKTProject::GetDefaultObject()->CheckUSBConnection() != 1)
        return 0;
    TTestMessage m;
    if (m_pTestRunner->GetNextMessage(m)) {
        const UINT n = m.message;
        if (n == WM_DICT_TESTCAPTURE + kTestMessageOffset ||
            n == WM_DICT_MINIMODE + kTestMessageOffset ||
            n == WM_DICT_NORMALMODE + kTestMessageOffset) {
            PostThreadMessageW(GetCurrentThreadId(), n, m.wParam, m.lParam);
            return 0;
        }
        if (popup && m.hwnd != popup->m_hWnd)
            return 1;
        if (n == 0x0007 + kTestMessageOffset) { // WM_SETFOCUS: the focus is set at once
            if (IsWindowVisible(m.hwnd))
                SetFocus(m.hwnd);
            return 1;
        }
        PostMessageW(m.hwnd, n, m.wParam, m.lParam);
        return 0;
    }
    // The end of the script: an open pop-up closes first, then the program.
    TestOptions().m_nScriptEnded = 1;
    if (popup) {
        PostMessageW(popup->m_hWnd, WM_DICT_CLOSEPOPUP, 0, 0);
        return 0;
    }
    if (CWnd* frame = GetActiveFrame(); frame && IsWindow(frame->m_hWnd))
        SendMessageW(frame->m_hWnd, WM_CLOSE, 0, 0);
    PostQuitMessage(0);
    return 0;
}

CWnd* CDictionaryApp::GetActiveFrame() {
    if (!CKTProject::GetDefaultObject()->IsSimpleMode() || m_nMiniClosed || !m_pMiniFrame)
        return m_pMainWnd;
    return GetMiniFrame();
}

void CDictionaryApp::SetFocusWnd(CWnd* wnd) {
    m_pFocusWnd = wnd;
    m_hFocusWnd = wnd ? wnd->m_hWnd : nullptr;
}

CWnd* CDictionaryApp::GetFocusWnd() {
    if (m_pFocusWnd && !m_hFocusWnd) {
        // A modal window registered before its window was made (a dialog run with DoModal):
        // once made, its window is among the top-level ones. The object is only compared,
        // never used, until its window is found.
        struct TFind {
            CWnd* wnd;
            HWND found;
        } find{m_pFocusWnd, nullptr};
        EnumWindows(
            [](HWND hwnd, LPARAM lp) -> BOOL {
                auto* f = reinterpret_cast<TFind*>(lp);
                if (CWnd::FromHandlePermanent(hwnd) != f->wnd)
                    return 1;
                f->found = hwnd;
                return 0;
            },
            reinterpret_cast<LPARAM>(&find));
        m_hFocusWnd = find.found;
    }
    if (m_pFocusWnd && m_hFocusWnd && IsWindow(m_hFocusWnd) &&
        CWnd::FromHandlePermanent(m_hFocusWnd) == m_pFocusWnd)
        return m_pFocusWnd;
    if (m_hFocusWnd && IsWindow(m_hFocusWnd))
        if (CWnd* wnd = CWnd::FromHandlePermanent(m_hFocusWnd)) {
            m_pFocusWnd = wnd;
            return wnd;
        }
    auto* frame = dynamic_cast<CFrameKT*>(GetActiveFrame());
    CWnd* box = frame ? frame->GetView(3) : nullptr;
    SetFocusWnd(box);
    return box;
}

int CDictionaryApp::SetModalWindow(CWnd* wnd, int opening) {
    SetFocusWnd(wnd);
    if (opening) {
        ++m_nModalDepth;
        return 1;
    }
    if (m_nModalDepth > 0) {
        --m_nModalDepth;
        return -1;
    }
    m_nModalDepth = 0;
    return 0;
}

void CDictionaryApp::ModalClosed(CWnd* wnd) {
    SetModalWindow(wnd, 0);
    // The owner the box activated as it closed gave the keyboard to its frame or to nothing:
    // the window that had it takes it back (unless it holds it already, in a control of its own).
    const HWND hwnd = wnd ? wnd->m_hWnd : nullptr;
    if (!hwnd || !IsWindow(hwnd) || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        return;
    const HWND focus = GetFocus();
    if (focus != hwnd && !IsChild(hwnd, focus))
        SetFocus(hwnd);
}

void CDictionaryApp::SetActiveInput(const WCHAR* text, int mode) {
    CKTProject* project = CKTProject::GetDefaultObject();
    if (project->GetConnectedState() == 0 || project->GetSoftExceptionState() != 0)
        return;
    if (auto* frame = dynamic_cast<CFrameKT*>(GetActiveFrame()))
        frame->SetInputText(text, mode);
}

void CDictionaryApp::TypeIntoInput(WCHAR letter) {
    const WCHAR text[2] = {letter, 0};
    SetActiveInput(text, 0);
    // The input box selects its whole text; the caret goes after the letter so that the
    // letters typed next (now into the box) follow it instead of replacing it.
    if (auto* frame = dynamic_cast<CFrameKT*>(GetActiveFrame()))
        if (CComboBox* box = frame->GetInputBox(); box && box->m_hWnd) {
            const int n = GetWindowTextLengthW(box->m_hWnd);
            box->SetEditSel(n, n);
        }
}

void CDictionaryApp::SetActiveStatus(const WCHAR* text, int pane) {
    if (auto* frame = dynamic_cast<CFrameKT*>(GetActiveFrame()))
        frame->SetStatusText(text, pane);
}

int CDictionaryApp::IsCtrlDown() {
    return GetKeyState(VK_CONTROL) < 0 ? 1 : 0;
}

void CDictionaryApp::CopyPanesToClipboard() {
    if (auto* frame = GetMainFrame())
        frame->CopyPanesToClipboard();
}

void CDictionaryApp::DockBottomRight(CWnd* wnd) {
    if (!wnd || !IsWindow(wnd->m_hWnd))
        return;
    // The work area stands in for the desktop less the task bar.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r;
    GetWindowRect(wnd->m_hWnd, &r);
    // The desktop's frame around the window ends at the work area's corner too.
    RECT frame{};
    GetDesktopFrame(wnd->m_hWnd, &frame);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(wnd->m_hWnd, nullptr, work.right - frame.right - w, work.bottom - frame.bottom - h,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(wnd->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

std::u16string CDictionaryApp::GetDeviceID() {
    const WCHAR* id = CKTProject::GetDefaultObject()->GetUserDeviceID();
    return id ? std::u16string(id) : std::u16string();
}

void CDictionaryApp::OnAppAbout() {
    CWnd* focus = GetFocusWnd();
    CAboutDlg about(m_pMainWnd);
    SetModalWindow(&about, 1);
    about.DoModal();
    ModalClosed(focus);
}

} // namespace desk
