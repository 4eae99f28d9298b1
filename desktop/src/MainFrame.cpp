// The main window: creation and placement, the search flow (input changes,
// dictionary changes, normalisation), jump steps, clipboard search, the
// keyboard (Ctrl+Tab), and closing. The engine session is in Session.cpp.
#include "desktop/MainFrame.h"

#include "desktop/DictionaryApp.h"
#include "desktop/Panes.h"
#include "desktop/SimpleFrm.h"
#include "KTApi/WString.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace desk {

using namespace plat;

namespace {

constexpr WORD kHistoryID = 0xF009, kMemoID = 0xF008, kMultiExampleID = 0xFFF2;

/// The test of the multi-dictionary example search: only letters, tab, space,
/// "&", "*" and "?" (full-width forms taken as ASCII, U+3000 as a space).
bool ExampleTextAcceptable(const WCHAR* text) {
    for (const WCHAR* p = text; *p; ++p) {
        WCHAR c = *p;
        if (c >= 0xFF01 && c <= 0xFF5E)
            c = static_cast<WCHAR>(c - 0xFEE0);
        else if (c == 0x3000)
            c = u' ';
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!(letter || c == u'\t' || c == u' ' || c == u'&' || c == u'*' || c == u'?'))
            return false;
    }
    return true;
}

/// The text of a window, cut to the input limit.
std::u16string WindowText(HWND hwnd) {
    WCHAR buffer[kInputLimit + 1] = {};
    if (hwnd)
        GetWindowTextW(hwnd, buffer, kInputLimit + 1);
    return buffer;
}

void CopyText(WCHAR* out, const std::u16string& text, int units) {
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(units - 1));
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

/// The dictionary ID of the last dictionary change (one value for the process).
WORD g_wPreviousChange = 0xFFFF;

} // namespace

CMainFrame::CMainFrame() {
    m_MainPlacement.length = static_cast<UINT>(-1);
    m_MainPlacement.showCmd = SW_SHOW;
    m_MiniPlacement.length = static_cast<UINT>(-1);
    m_MiniPlacement.showCmd = SW_SHOW;
    m_pProject->SetDefaultPopWindowSize(0, 0);
    m_MiniHistoryToSave.clear();
    if (!m_pProject->IsAutoTest())
        LoadSettings();
    m_WebSearchList.SetDefaults();
    RegisterHandlers();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::PlaceWindow(RECT& rect) {
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    bool placed = false;
    if (m_MainPlacement.length != static_cast<UINT>(-1)) {
        // A restored placement always shows the window: a hidden one (0, which the program
        // never writes) would start a program nobody sees, and a minimised one starts restored.
        switch (static_cast<int>(m_MainPlacement.showCmd)) {
        case SW_SHOWNORMAL:
        case SW_SHOWMAXIMIZED:
        case SW_SHOWNOACTIVATE:
        case SW_SHOW:
        case SW_SHOWNA:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            break;
        default:
            m_MainPlacement.showCmd = SW_SHOWNORMAL;
            break;
        }
        const RECT& r = m_MainPlacement.rcNormalPosition;
        if (r.left <= sx && r.right - r.left <= sx && r.top <= sy && r.bottom - r.top <= sy) {
            rect = r;
            // A place saved off the screen (or on a larger one) comes back into view.
            KeepOnWorkArea(rect, nullptr);
            placed = true;
        }
    }
    if (!placed) {
        const int h = 2 * sy / 3;
        int w = 2 * sx / 3;
        if (w < 1010 && sx >= 1024)
            w = 1010;
        rect = RECT{(sx - w) / 2, (sy - h) / 2, (sx - w) / 2 + w, (sy - h) / 2 + h};
    }
    int pw = 0, ph = 0;
    m_pProject->GetDefaultPopWindowSize(&pw, &ph);
    if (!(pw > 0 && ph > 0 && pw <= sx && ph <= sy))
        m_pProject->SetDefaultPopWindowSize((rect.right - rect.left) / 2,
                                            (rect.bottom - rect.top) / 2);
}

BOOL CMainFrame::LoadFrame() {
    if (g_nTestMode == 1)
        LoadTestSettings();
    RECT rect;
    PlaceWindow(rect);
    if (!CreateFrameWindow(rect))
        return 0;
    // Before the window existed, the desktop may have known no frame (at a first start none was
    // shown yet): the place is held in the work area again with the frame this window gets, so
    // that its caption stays in view.
    RECT held;
    GetWindowRect(m_hWnd, &held);
    const RECT made = held;
    KeepOnWorkArea(held, m_hWnd);
    if (!EqualRect(&held, &made))
        SetWindowPos(m_hWnd, nullptr, held.left, held.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

CInputBar* CMainFrame::FrameBar() {
    return &m_wndMainBar;
}

CWnd* CMainFrame::OtherFrame() {
    CDictionaryApp* app = GetApp();
    return app ? app->GetMiniFrame() : nullptr;
}

void CMainFrame::RegisterHandlers() {
    HandleMessage(WM_CREATE, [this](WPARAM, LPARAM) -> LRESULT { return OnCreate(); });
    HandleMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
        OnClose();
        return 0;
    });
    HandleMessage(WM_TIMER, [this](WPARAM wp, LPARAM) -> LRESULT {
        OnTimer(wp);
        return 0;
    });
    HandleMessage(WM_NCLBUTTONDOWN, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        if (m_wndMainBar.IsDropOpen())
            m_wndMainBar.ShowDrop(0);
        return DefWindowProc(WM_NCLBUTTONDOWN, wp, lp);
    });
    HandleMessage(WM_ACTIVATE, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        FocusOnActivate(wp, lp);
        for (int i = 0; i < 4; ++i)
            if (CMenuBtn* b = m_wndMainBar.GetMenuButton(i); b && b->m_hWnd)
                InvalidateRect(b->m_hWnd, nullptr, 0);
        return 0;
    });
    HandleMessage(WM_DRAWCLIPBOARD, [this](WPARAM, LPARAM) { return OnDrawClipboard(); });
    HandleMessage(WM_SYSCOLORCHANGE, [](WPARAM, LPARAM) -> LRESULT { return 0; });
    HandleMessage(WM_DICT_INPUTCHANGED, [this](WPARAM, LPARAM) -> LRESULT {
        if (m_wndMainBar.GetChoiceCount() > 0)
            Search(0);
        return 0;
    });
    HandleMessage(WM_DICT_MODECHANGED, [this](WPARAM, LPARAM) { return OnModeChanged(); });
    HandleMessage(WM_DICT_SAVESTATE, [this](WPARAM wp, LPARAM) { return OnSaveState(wp); });
    HandleMessage(WM_DICT_RESTORESTATE, [this](WPARAM, LPARAM) { return OnRestoreState(); });
    HandleMessage(WM_DICT_OPENENTRY, [this](WPARAM wp, LPARAM lp) { return OnOpenEntry(wp, lp); });
    HandleMessage(WM_DICT_SEARCHWORD, [this](WPARAM wp, LPARAM) {
        return OnSearchWord(reinterpret_cast<const WCHAR*>(wp));
    });
    HandleMessage(WM_DICT_JUMPENTRY, [this](WPARAM wp, LPARAM lp) { return OnJumpEntry(wp, lp); });
    HandleMessage(WM_DICT_SPELLCHECK, [this](WPARAM, LPARAM) { return OnSpellCheck(); });
    HandleMessage(WM_DICT_SELECTDICT, [this](WPARAM wp, LPARAM) { return OnSelectDict(wp); });
    HandleMessage(WM_DICT_SETINPUT, [this](WPARAM, LPARAM lp) -> LRESULT {
        SetInputText(reinterpret_cast<const WCHAR*>(lp), 0);
        return -1;
    });
    HandleMessage(WM_DICT_VIEWHISTORY, [this](WPARAM, LPARAM) -> LRESULT {
        SendMessageW(m_wndMainBar.m_hWnd, WM_COMMAND, IDC_MODE_HISTORY, 0);
        return -1;
    });
    HandleMessage(WM_DICT_VIEWMEMO, [this](WPARAM, LPARAM) -> LRESULT {
        SendMessageW(m_wndMainBar.m_hWnd, WM_COMMAND, IDC_MODE_MEMO, 0);
        return -1;
    });
    HandleMessage(WM_DICT_ADDMEMO, [this](WPARAM, LPARAM) -> LRESULT {
        if (IsListAside() && m_pProject->IsCanAddMemo())
            SendMessageW(m_wndMainBar.m_hWnd, WM_COMMAND, IDC_BTN_ADDMEMO, 0);
        return -1;
    });
    HandleMessage(WM_DICT_UPDATEBUTTONS, [this](WPARAM wp, LPARAM) { return OnUpdateButtons(wp); });
    HandleMessage(WM_DICT_LISTRESIZED, [this](WPARAM wp, LPARAM) -> LRESULT {
        m_wndMainBar.OnListResized(static_cast<int>(wp));
        return 0;
    });
    // Commands of the session and the menu buttons; the other menu commands
    // arrive with the main window's command set.
    HandleCommand(ID_CONNECT, [this] { OnConnect(); });
    HandleUpdate(ID_CONNECT,
                 [this](CCmdUI* ui) { ui->Enable(m_pSetting->GetUsbConectState() == 0); });
    HandleCommand(ID_DISCONNECT, [this] { OnDisconnect(); });
    HandleUpdate(ID_DISCONNECT, [this](CCmdUI* ui) {
        ui->Enable(m_pProject->GetConnectedState() == 1 && m_pSetting->GetUsbConectState() != 0);
    });
    HandleCommand(ID_APP_EXIT, [this] { PostMessageW(m_hWnd, WM_CLOSE, 0, 0); });
    HandleCommandRange(ID_OPEN_MENU_0, ID_OPEN_MENU_0 + 3, [this](UINT id) {
        m_wndMainBar.OpenMenuButton(static_cast<int>(id - ID_OPEN_MENU_0));
    });
    RegisterFileCommands();
    RegisterSettingsCommands();
    RegisterPaneCommands();
}

int CMainFrame::OnCreate() {
    CDictionaryApp* app = GetApp();
    if (app)
        app->SetModalWindow(this, 0);
    m_menu.LoadMenu(IDR_MAINFRAME);
    BCMenu::SetMenuDrawMode(1);
    if (!m_wndMainBar.Create(this) || CreateRebarAndPanes() != 0)
        return -1;
    if (g_nTestMode != 1) {
        for (const std::u16string& item : m_InputHistory)
            m_wndMainBar.GetInputBox()->AddString(item.c_str());
        m_InputHistory.clear();
    }
    SetStatusText(u"", 0);
    const std::u16string notConnected = LoadString(IDS_NOT_CONNECTED);
    SetStatusText(notConnected.c_str(), 1);
    m_wndMainBar.Relayout(this);
    m_hNextViewer = SetClipboardViewer(m_hWnd);
    SetMenu(m_hWnd, nullptr);
    return 0;
}

void CMainFrame::CreatePanes() {
    if (!MakePanes(231))
        return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    int width = m_nListWidth;
    if (width == -1 || width == 0 || client.right < width + 200)
        width = 231;
    SetPaneColumns(width, 120, 260, 200);
}

void CMainFrame::OnClose() {
    // The close can wait in a box (a settings file that could not be written), whose loop takes
    // further closes (the close button, an ending signal): the close under way is the one that
    // ends the program, a second one would save again and destroy the window under the box.
    if (m_nClosing)
        return;
    // A close inside a box's (or a menu's) loop waits until the loops have ended.
    if (CDictionaryApp* app = GetApp(); app && app->CloseAfterLoops(m_hWnd))
        return;
    m_nClosing = 1;
    ChangeClipboardChain(m_hWnd, m_hNextViewer);
    m_hNextViewer = nullptr;
    EndSession(true);
    DestroyWindow();
    if (GetApp() && GetApp()->m_pMainWnd == this)
        PostQuitMessage(0);
}

void CMainFrame::CloseWithoutDisplay() {
    // A close that got as far as destroying the window has done all this already.
    if (IsWindow(m_hWnd))
        EndSession(false);
}

void CMainFrame::EndSession(bool sayFailedSave) {
    if (CComboBox* box = GetInputBox())
        AddFocusedInputToHistory(*box);
    // A mini window still open (hidden) keeps its state too.
    if (CDictionaryApp* app = GetApp())
        if (CSimpleFrm* mini = app->GetSimpleFrame())
            mini->KeepStateInMain();
    if (!m_pProject->IsAutoTest()) {
        if (sayFailedSave)
            SaveSettings();
        else
            WriteSettings();
    }
    m_pProject->DisconnectUSB();
    m_pSetting->SetUsbConectState(0);
}

void CMainFrame::SetInputText(const WCHAR* text, int mode) {
    EnterInputText(text, mode);
}

void CMainFrame::SetStatusText(const WCHAR* text, int pane) {
    CFrameKT::SetStatusText(text, pane);
}

int CMainFrame::GetStatusText(std::u16string& text, int pane) {
    return CFrameKT::GetStatusText(text, pane);
}

CWnd* CMainFrame::GetView(int kind) {
    if (kind >= 4 && kind <= 6)
        return nullptr; // the bar's control 1002 and the example-order combos do not exist
    return CFrameKT::GetView(kind);
}

int CMainFrame::ChoiceChanged() {
    const int index = m_wndMainBar.GetCurrentIndex();
    if (index == m_nLastChoice)
        return 0;
    m_nLastChoice = index;
    return 1;
}

int CMainFrame::IsHistoryOrMemo() {
    const DWORD id = m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex());
    return id == kHistoryID || id == kMemoID ? 1 : 0;
}

void CMainFrame::ShowFrame(int showCmd, int refresh) {
    if (refresh && IsHistoryOrMemo()) {
        m_nLastChoice = -1;
        m_wndMainBar.Select(m_wndMainBar.GetCurrentIndex());
        // Outside the automatic test mode the selected button posts the mode change; a
        // selection in the test mode runs no button, so the change is posted here.
        if (g_nTestMode == 1)
            PostThreadMessageW(GetCurrentThreadId(), WM_DICT_MODECHANGED, 0, 0);
    }
    ShowWindow(m_hWnd, showCmd);
}

int CMainFrame::GetInputText(std::u16string& text) {
    CComboBox* box = GetInputBox();
    if (!box)
        return 0;
    text = WindowText(box->m_hWnd);
    return 1;
}

int CMainFrame::GetChoiceName(std::u16string& text) {
    if (m_wndMainBar.GetChoiceCount() == 0)
        return 0;
    m_wndMainBar.GetChoiceName(m_wndMainBar.GetCurrentIndex(), text);
    return 1;
}

void CMainFrame::Search(int mode) {
    const DWORD d = m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex());
    CComboBox* box = GetInputBox();
    CopyText(m_szInput, box ? WindowText(box->m_hWnd) : std::u16string(), kInputLimit + 1);
    m_nDisplayReady = 0;
    if (mode == 0) {
        m_nSpellSteps = 0;
        m_pProject->ClearJumpHistory();
    }
    if (d == kMultiExampleID && !ExampleTextAcceptable(m_szInput))
        m_szInput[0] = 0;
    WCHAR raw[kInputLimit + 1];
    std::copy_n(m_szInput, kInputLimit + 1, raw);
    NormaliseText(m_szInput);
    if (d != 0xFFFFFFFF)
        StartListSearch(static_cast<WORD>(d), static_cast<WORD>(mode));
    std::copy_n(raw, kInputLimit + 1, m_szInput);
}

void CMainFrame::OnDictChanged() {
    const WORD d = static_cast<WORD>(m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex()));
    CComboBox* box = GetInputBox();
    CopyText(m_szInput, box ? WindowText(box->m_hWnd) : std::u16string(), kInputLimit + 1);
    const bool previousWasRecords = g_wPreviousChange == kHistoryID || g_wPreviousChange == kMemoID;
    if (d == kHistoryID || d == kMemoID) {
        if (!previousWasRecords)
            if (CListerView* list = GetListPane())
                SetFocus(list->m_hWnd);
        if (box) {
            SetWindowTextW(box->m_hWnd, u" ");
            EnableWindow(box->m_hWnd, 0);
        }
        CopyText(m_szInput, u"a", kInputLimit + 1);
    } else {
        if (previousWasRecords && box && WindowText(box->m_hWnd) == u" ") {
            m_wndMainBar.SetBoxText(u"");
            m_szInput[0] = 0;
        }
        if (d == kMultiExampleID && !ExampleTextAcceptable(m_szInput))
            m_szInput[0] = 0;
        if (box)
            EnableWindow(box->m_hWnd, 1);
    }
    g_wPreviousChange = d;
    WCHAR raw[kInputLimit + 1];
    std::copy_n(m_szInput, kInputLimit + 1, raw);
    NormaliseText(m_szInput);
    BringListBack();
    m_nSpellSteps = 0;
    m_pProject->ClearJumpHistory();
    if (CKTDictionary* dict = m_pProject->GetDictionaryByDictID(d);
        dict && dict->GetDictionaryName(d))
        m_wndMainBar.SetDictName(dict->GetDictionaryName(d));
    else {
        std::u16string name;
        m_wndMainBar.GetChoiceName(m_wndMainBar.GetCurrentIndex(), name);
        m_wndMainBar.SetDictName(name);
    }
    if (CListerView* list = GetListPane())
        list->SearchDict(d, m_szInput, 0);
    std::copy_n(raw, kInputLimit + 1, m_szInput);
}

LRESULT CMainFrame::OnModeChanged() {
    if (m_wndMainBar.GetChoiceCount() > 0 && ChoiceChanged()) {
        OnDictChanged();
        RECT r;
        GetWindowRect(m_hWnd, &r);
        SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 1,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        OnUpdateButtons(0);
    }
    return 0;
}

LRESULT CMainFrame::OnUpdateButtons(WPARAM id) {
    m_wndMainBar.UpdateButtons(static_cast<UINT>(id));
    if (CComboBox* box = GetInputBox())
        EnableWindow(box->m_hWnd, IsHistoryOrMemo() ? 0 : 1);
    return 0;
}

LRESULT CMainFrame::OnSelectDict(WPARAM index) {
    // An index outside the choices selects nothing.
    if (index == 0 || static_cast<int>(index) > m_wndMainBar.GetChoiceCount())
        return -1;
    if (m_wndMainBar.Select(static_cast<int>(index) - 1) != -1 && ChoiceChanged())
        OnDictChanged();
    return -1;
}

LRESULT CMainFrame::OnSaveState(WPARAM kind) {
    return SaveStep(kind, m_wndMainBar.GetCurrentIndex());
}

void CMainFrame::SayJumpHistoryFull() {
    ShowMessage(IDS_JUMP_FULL, MB_ICONWARNING);
}

LRESULT CMainFrame::OnRestoreState() {
    TKTHistUnit* unit = PopStep();
    if (!unit)
        return kStepRefused;
    m_wndMainBar.Select(unit->DictChoice);
    if (ChoiceChanged()) {
        std::u16string name;
        m_wndMainBar.GetChoiceName(m_wndMainBar.GetCurrentIndex(), name);
        m_wndMainBar.SetDictName(name);
    }
    if (IsHistoryOrMemo()) {
        SetInputText(u" ", 1);
    } else {
        SetInputText(unit->SearchText, 1);
        CopyText(m_szInput, unit->SearchText, kInputLimit + 1);
    }
    if (unit->StepKind == WM_DICT_SPELLCHECK && m_nSpellSteps > 0)
        --m_nSpellSteps;
    SendStepToPanes(WM_DICT_RESTORESTATE, unit);
    const DWORD d = m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex());
    if (m_pProject->JumpHistoryIsEmpty() &&
        (d == kHistoryID || (d == kMemoID && m_pProject->MemoIsModified())))
        OnDictChanged();
    TKTHistUnit::DeleteObject(unit);
    return kStepDone;
}

LRESULT CMainFrame::OnSearchWord(const WCHAR* text) {
    if (OnSaveState(WM_DICT_SEARCHWORD) == kStepRefused)
        return kStepRefused;
    // The word is searched with the first fixed choice (the unit's search across its
    // dictionaries). A unit without such a choice has none at index 0, and choosing it would
    // search nothing: the word is then searched in the current choice.
    if (m_wndMainBar.GetChoiceID(0) != 0xFFFFFFFF)
        m_wndMainBar.Select(0);
    if (ChoiceChanged()) {
        std::u16string name;
        m_wndMainBar.GetChoiceName(0, name);
        m_wndMainBar.SetDictName(name);
    }
    SetInputText(text ? text : u"", 2);
    return kStepDone;
}

LRESULT CMainFrame::OnSpellCheck() {
    CDictDropButton* drop = m_wndMainBar.GetDropButton();
    if (!drop || !IsWindowEnabled(drop->m_hWnd) || IsListAside())
        return 0;
    return RunSpellCheck(
        static_cast<WORD>(m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex())));
}

LRESULT CMainFrame::OnDrawClipboard() {
    // The main window searches the clipboard while the mini window is not in use.
    if (m_pSetting->GetCBViewInvalid() == 0 && !m_pProject->IsSimpleMode() &&
        ClipboardToSearch(m_nConnected != 0)) {
        if (IsHistoryOrMemo()) {
            m_wndMainBar.Select(0);
            m_wndMainBar.UpdateButtons(0);
        }
        PasteIntoInputBox();
    }
    return PassClipboardOn();
}

BOOL CMainFrame::OnCmdMsg(UINT id, int code, void* extra) {
    if (id == 1 && code != CN_COMMAND)
        if (CComboBox* box = GetInputBox()) {
            const HWND focus = GetFocus();
            if (focus && (focus == box->m_hWnd || IsChild(box->m_hWnd, focus)))
                CopyText(m_szInput, WindowText(box->m_hWnd), kInputLimit + 1);
        }
    return CFrameKT::OnCmdMsg(id, code, extra);
}

void CMainFrame::ShowMessage(UINT stringId, UINT type, const char16_t* caption) {
    const std::u16string text = LoadString(stringId);
    CDictionaryApp* app = GetApp();
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    HWND owner = focus && IsWindow(focus->m_hWnd) ? focus->m_hWnd : m_hWnd;
    MessageBoxW(owner, text.c_str(), caption ? caption : kWindowTitle, type);
}

} // namespace desk
