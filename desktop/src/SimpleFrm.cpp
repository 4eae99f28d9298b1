// The mini-dictionary window: creation and placement, the search with the
// input's language choosing the dictionary (and the second search in the
// alphabet dictionary), choice changes, jump steps, clipboard search, its
// commands and closing. Switching between it and the main window is the
// application's (MiniMode.cpp).
#include "desktop/SimpleFrm.h"

#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "KTApi/WString.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"

#include <algorithm>

namespace desk {

using namespace plat;

namespace {

// The window's minimum tracking size in pixels.
constexpr int kMinWidth = 400, kMinHeight = 240;

// Copies at most units - 1 code units and always ends them with 0, so units must be at least 1:
// with units 3, "abcd" becomes "ab".
void CopyText(WCHAR* out, const std::u16string& text, std::size_t units) {
    const std::size_t n = std::min(text.size(), units - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

} // namespace

CSimpleFrm::CSimpleFrm(CMainFrame* main) : m_pMainFrame(main) {
    m_MinSize = SIZE{kMinWidth, kMinHeight};
    // The dictionary ids current at creation are kept so that OnModeChanged can tell which of the
    // two choices changed.
    m_nAlphaDict = static_cast<int>(m_pProject->GetSMDictID(0));
    m_nJapanDict = static_cast<int>(m_pProject->GetSMDictID(1));
    RegisterHandlers();
}

CSimpleFrm::~CSimpleFrm() = default;

// The main frame's kept placement is used unless its length is -1. A minimised kept state is
// turned to normal so the window opens visible, and the rectangle is taken only when it is
// non-empty and no wider or higher than the screen. Otherwise the window gets the screen's middle
// half: 1920x1080 gives {480, 270, 1440, 810}.
void CSimpleFrm::PlaceWindow(RECT& rect) {
    const int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    if (g_nTestMode == 1 && m_pMainFrame)
        m_nListWidth = m_pMainFrame->m_nListWidth;
    if (m_pMainFrame && m_pMainFrame->m_MiniPlacement.length != static_cast<UINT>(-1)) {
        WINDOWPLACEMENT& kept = m_pMainFrame->m_MiniPlacement;
        if (kept.showCmd == SW_SHOWMINIMIZED)
            kept.showCmd = SW_SHOWNORMAL;
        RECT r = kept.rcNormalPosition;
        // In the automatic test mode the window is placed lower by the main bar's height; OnCreate
        // adds its own bar's height back.
        if (g_nTestMode == 1)
            r.bottom -= m_pMainFrame->GetMainBar().GetBarHeight();
        if (r.left <= sx && r.right - r.left <= sx && r.top <= sy && r.bottom - r.top <= sy &&
            r.right > r.left && r.bottom > r.top) {
            rect = r;
            KeepOnWorkArea(rect, m_pMainFrame->m_hWnd);
            return;
        }
    }
    rect = RECT{sx / 4, sy / 4, sx / 4 + sx / 2, sy / 4 + sy / 2};
}

BOOL CSimpleFrm::LoadFrame() {
    RECT rect;
    PlaceWindow(rect);
    return CreateFrameWindow(rect);
}

CInputBar* CSimpleFrm::FrameBar() {
    return &m_wndBar;
}

CWnd* CSimpleFrm::OtherFrame() {
    return m_pMainFrame;
}

void CSimpleFrm::RegisterHandlers() {
    HandleMessage(WM_CREATE, [this](WPARAM, LPARAM) -> LRESULT { return OnCreate(); });
    HandleMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
        OnClose();
        return 0;
    });
    HandleMessage(WM_DRAWCLIPBOARD, [this](WPARAM, LPARAM) { return OnDrawClipboard(); });
    HandleMessage(WM_DICT_INPUTCHANGED, [this](WPARAM wp, LPARAM) -> LRESULT {
        // wParam 1 searches with mode 2 and anything else with mode 0, the only mode in which
        // Search resets the spelling steps and the jump history.
        Search(wp == 1 ? 2 : 0);
        return 0;
    });
    HandleMessage(WM_DICT_MODECHANGED, [this](WPARAM, LPARAM) { return OnModeChanged(); });
    HandleMessage(WM_DICT_DISCONNECT, [this](WPARAM, LPARAM) -> LRESULT {
        // Besides hiding the window, the box is emptied and the current dictionary is searched
        // with an empty text, so the list does not keep earlier results.
        m_wndBar.SetBoxText(u"");
        if (m_nCurrentDict != -1)
            if (CListerView* list = GetListPane())
                list->SearchDict(static_cast<WORD>(m_nCurrentDict), u"", 0);
        ShowWindow(m_hWnd, SW_HIDE);
        return 0;
    });
    HandleMessage(WM_DICT_SAVESTATE, [this](WPARAM wp, LPARAM) { return OnSaveState(wp); });
    HandleMessage(WM_DICT_RESTORESTATE, [this](WPARAM, LPARAM) { return OnRestoreState(); });
    HandleMessage(WM_DICT_OPENENTRY, [this](WPARAM wp, LPARAM lp) { return OnOpenEntry(wp, lp); });
    HandleMessage(WM_DICT_SEARCHWORD, [this](WPARAM wp, LPARAM) -> LRESULT {
        // The step is saved first; when saving is refused, the word is not entered at all and the
        // refusal is returned to the sender.
        if (OnSaveState(WM_DICT_SEARCHWORD) == kStepRefused)
            return kStepRefused;
        const auto* text = reinterpret_cast<const WCHAR*>(wp);
        SetInputText(text ? text : u"", 2);
        return kStepDone;
    });
    HandleMessage(WM_DICT_JUMPENTRY, [this](WPARAM wp, LPARAM lp) { return OnJumpEntry(wp, lp); });
    HandleMessage(WM_DICT_SPELLCHECK, [this](WPARAM, LPARAM) { return OnSpellCheck(); });
    HandleMessage(WM_DICT_SELECTDICT, [this](WPARAM wp, LPARAM lp) -> LRESULT {
        // wParam carries the item number from 1 and lParam the menu; the choice is applied only
        // when the project does not answer 0xFFFFFFFF.
        if (m_pProject->SetSMMenuSel(static_cast<DWORD>(lp), static_cast<DWORD>(wp) - 1) !=
            0xFFFFFFFF)
            OnModeChanged();
        return -1;
    });
    HandleMessage(WM_DICT_SETINPUT, [this](WPARAM, LPARAM lp) -> LRESULT {
        // A text is searched by SetInputText itself, once. No text only empties the box: the
        // empty box is searched then, so the list never shows what an earlier text found.
        const auto* text = reinterpret_cast<const WCHAR*>(lp);
        SetInputText(text, 0);
        if (!text)
            Search(0);
        return -1;
    });
    HandleMessage(WM_DICT_UPDATEBUTTONS, [this](WPARAM wp, LPARAM) -> LRESULT {
        // The paste button's id counts as a full refresh; every other id passes through as it is.
        m_wndBar.UpdateButtons(wp == IDC_BTN_PASTE ? 0 : static_cast<UINT>(wp));
        return 0;
    });
    // The history and memo views and adding a memo are answered -1 and do nothing in the mini
    // window.
    for (UINT message : {WM_DICT_VIEWHISTORY, WM_DICT_VIEWMEMO, WM_DICT_ADDMEMO})
        HandleMessage(message, [](WPARAM, LPARAM) -> LRESULT { return -1; });

    // Commands: copy, the mini font sizes, the mini-dictionary choices, the file commands.
    // Copy has no update handler: it is always carried out.
    HandleCommand(ID_EDIT_COPY, [this] {
        if (CMainTextView* text = GetTextPane())
            text->CopySelection();
    });
    static const UINT kMiniSizes[5] = {ID_MINI_FONT_LARGEST, ID_MINI_FONT_LARGE,
                                       ID_MINI_FONT_MIDDLE, ID_MINI_FONT_SMALL,
                                       ID_MINI_FONT_SMALLEST};
    for (int i = 0; i < 5; ++i) {
        // Entry i sets size 4 - i, from 4 for the largest to 0 for the smallest. The sizes are
        // enabled only while the connection state is nonzero, and the entry matching the current
        // size is checked.
        const int size = 4 - i;
        HandleCommand(kMiniSizes[i], [this, size] {
            m_pSetting->SetSMFontSize(size);
            RefreshPanes(2);
        });
        HandleUpdate(kMiniSizes[i], [this, size](CCmdUI* ui) {
            ui->Enable(m_pSetting->GetUsbConectState() != 0);
            ui->SetCheck(m_pSetting->GetSMFontSize() == size);
        });
    }
    for (DWORD type = 0; type < 2; ++type) {
        // Menu 0 is the alphabet dictionaries and menu 1 the Japanese ones; an id's item number is
        // its offset from the range's first id.
        const UINT first = type == 0 ? ID_MINI_ALPHA_FIRST : ID_MINI_JAPAN_FIRST;
        const UINT last = type == 0 ? ID_MINI_ALPHA_LAST : ID_MINI_JAPAN_LAST;
        HandleCommandRange(first, last,
                           [this, type, first](UINT id) { OnMenuChoice(type, id - first); });
        HandleUpdateRange(first, last, [this, type, first](CCmdUI* ui) {
            ui->SetCheck(m_pProject->GetSMMenuSel(type) == ui->m_nID - first);
        });
    }
    RegisterFileCommands();
}

int CSimpleFrm::OnCreate() {
    // The bar is made before the panes; either failing returns -1, which fails the window's
    // creation.
    if (!m_wndBar.Create(this) || CreateRebarAndPanes() != 0)
        return -1;
    // Outside the test mode the box starts with the history the main frame kept from the last mini
    // window.
    if (g_nTestMode != 1 && m_pMainFrame)
        for (const std::u16string& item : m_pMainFrame->m_MiniHistory)
            m_wndBar.GetInputBox()->AddString(item.c_str());
    m_wndBar.Relayout(this);
    SetStatusText(u"", 0);
    SetStatusText(u"接続中です。", 1);
    m_wndBar.UpdateButtons(0);
    // The window joins the clipboard viewer chain; the next viewer's handle is kept for
    // PassClipboardOn and for leaving the chain in OnClose.
    m_hNextViewer = SetClipboardViewer(m_hWnd);
    // In the automatic test mode the window was placed as the main window less the main bar's
    // height: it grows by its own bar's, so that its panes are as high as the main window's.
    if (g_nTestMode == 1) {
        RECT bar{}, r{};
        GetClientRect(m_wndBar.m_hWnd, &bar);
        GetWindowRect(m_hWnd, &r);
        SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + bar.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;
}

// The list width is the main frame's in the test mode. Otherwise it is the kept mini width, with
// -1 (none kept) meaning 100, and 0 or a client narrower than width + 160 meaning 150: a kept 200
// in a 300 px client gives 150.
void CSimpleFrm::CreatePanes() {
    if (!MakePanes(150))
        return;
    m_pListView->SetListModel(m_pProject->GetActivedListDataMng());
    RECT client;
    GetClientRect(m_hWnd, &client);
    int width = m_nListWidth;
    if (g_nTestMode != 1) {
        width = m_pMainFrame ? m_pMainFrame->m_nMiniListWidth : -1;
        if (width == -1)
            width = 100;
        if (width == 0 || client.right < width + 160)
            width = 150;
    }
    SetPaneColumns(width, 100, 180, 160);
}

// Placement, list width and input history are kept in the main frame, where PlaceWindow,
// CreatePanes and OnCreate read them for the next mini window.
void CSimpleFrm::KeepStateInMain() {
    if (!m_pMainFrame)
        return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(m_hWnd, &placement))
        m_pMainFrame->m_MiniPlacement = placement;
    // The length is set in every case, and PlaceWindow reads any length other than -1 as a kept
    // placement.
    m_pMainFrame->m_MiniPlacement.length = sizeof(WINDOWPLACEMENT);
    int width = 0, least = 0;
    // A collapsed splitter reports the width it saved, not its current column.
    if (m_wndSplitter.IsCollapsed())
        width = m_wndSplitter.GetSavedWidth();
    else
        m_wndSplitter.GetColumnInfo(0, width, least);
    m_pMainFrame->m_nMiniListWidth = width;
    // The text in a focused box is added to the history first, so that it is kept too.
    if (CComboBox* box = GetInputBox())
        AddFocusedInputToHistory(*box);
    CopyInputHistory(m_pMainFrame->m_MiniHistoryToSave);
    m_pMainFrame->m_MiniHistory.assign(m_pMainFrame->m_MiniHistoryToSave.begin(),
                                       m_pMainFrame->m_MiniHistoryToSave.end());
}

void CSimpleFrm::OnClose() {
    // A close inside a box's (or a menu's) loop waits until the loops have ended.
    if (CDictionaryApp* app = GetApp(); app && app->CloseAfterLoops(m_hWnd))
        return;
    // In simple mode closing the mini window closes the main one as well; the close is posted, so
    // it is handled after this window is gone.
    if (m_pProject->IsSimpleMode() && m_pMainFrame)
        PostMessageW(m_pMainFrame->m_hWnd, WM_CLOSE, 0, 0);
    // The state is kept before the window is destroyed, while its placement, splitter and box can
    // still be read.
    KeepStateInMain();
    ChangeClipboardChain(m_hWnd, m_hNextViewer);
    m_hNextViewer = nullptr;
    if (CDictionaryApp* app = GetApp())
        app->OnMiniClosed(this);
    DestroyWindow();
}

void CSimpleFrm::SetInputText(const WCHAR* text, int mode) {
    // The mini window drops the text's leading spaces.
    while (text && *text == u' ')
        ++text;
    EnterInputText(text, mode);
}

CWnd* CSimpleFrm::GetView(int kind) {
    // Only views 1, 2, 3 and 7 exist in the mini window; every other kind gives nullptr.
    if (kind == 1 || kind == 2 || kind == 3 || kind == 7)
        return CFrameKT::GetView(kind);
    return nullptr;
}

std::u16string CSimpleFrm::InputText() {
    // The zeroed buffer makes the result empty when there is no box; text longer than kInputLimit
    // is cut.
    WCHAR buffer[kInputLimit + 1] = {};
    if (CComboBox* box = GetInputBox())
        GetWindowTextW(box->m_hWnd, buffer, kInputLimit + 1);
    return buffer;
}

// m_szInput gets the box's text, the normalised copy is searched, and the raw text is put back at
// the end, so m_szInput keeps the text as typed. Language 2 searches the alphabet dictionary and
// languages 4 and 8 the Japanese one; any other value searches nothing and leaves m_nCurrentDict
// at -1. Language 8 also sets m_nRetryPending, so the next call skips the classification and
// searches the same text in the alphabet dictionary, marked by m_nLastWasRetry.
void CSimpleFrm::Search(int mode) {
    CopyText(m_szInput, InputText(), kInputLimit + 1);
    WCHAR raw[kInputLimit + 1];
    std::copy_n(m_szInput, kInputLimit + 1, raw);
    m_nDisplayReady = 0;
    // A nonzero search state from the project drops a pending second search, so the text is
    // classified anew.
    if (m_pProject->SearchState() != 0)
        m_nRetryPending = 0;
    // The second search takes the same text as the first: already classified.
    NormaliseText(m_szInput);
    if (!m_nRetryPending) {
        // Only a fresh search (mode 0) resets the spelling steps and the jump history.
        if (mode == 0) {
            m_nSpellSteps = 0;
            m_pProject->ClearJumpHistory();
        }
        WCHAR work[kInputLimit + 2] = {};
        m_nInputLanguage = m_pProject->CheckInputLanguage(m_szInput, work, 0);
    }
    int dict = -1;
    if (m_nInputLanguage == 2 || m_nRetryPending) {
        dict = static_cast<int>(m_pProject->GetSMDictID(0));
        m_nLastWasRetry = m_nRetryPending;
        m_nRetryPending = 0;
    } else if (m_nInputLanguage == 4 || m_nInputLanguage == 8) {
        dict = static_cast<int>(m_pProject->GetSMDictID(1));
        m_nLastWasRetry = 0;
        m_nRetryPending = m_nInputLanguage == 8 ? 1 : 0;
    }
    m_nCurrentDict = dict;
    if (dict != -1)
        StartListSearch(static_cast<WORD>(dict), static_cast<WORD>(mode));
    std::copy_n(raw, kInputLimit + 1, m_szInput);
}

// A change leads to a new search only when it touches the dictionary the current input uses: the
// Japanese one for languages 4 and 8, the alphabet one for language 2 or after a second search.
// Otherwise only the arrow cursor that OnMenuChoice replaced is restored.
LRESULT CSimpleFrm::OnModeChanged() {
    const int alpha = static_cast<int>(m_pProject->GetSMDictID(0));
    const int japan = static_cast<int>(m_pProject->GetSMDictID(1));
    bool again = false;
    if (japan != m_nJapanDict) {
        m_nJapanDict = japan;
        again = m_nInputLanguage == 4 || m_nInputLanguage == 8;
    }
    if (alpha != m_nAlphaDict) {
        m_nAlphaDict = alpha;
        again = again || m_nInputLanguage == 2 || m_nLastWasRetry;
    }
    if (!again) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return 0;
    }
    CopyText(m_szInput, InputText(), kInputLimit + 1);
    WCHAR raw[kInputLimit + 1];
    std::copy_n(m_szInput, kInputLimit + 1, raw);
    NormaliseText(m_szInput);
    // After a second search the text is classified again before the dictionary is chosen.
    if (m_nLastWasRetry) {
        WCHAR work[kInputLimit + 2] = {};
        m_nInputLanguage = m_pProject->CheckInputLanguage(m_szInput, work, 0);
    }
    int dict;
    // Unlike Search, every language other than 2 falls to the Japanese dictionary here, so a
    // search is always started when a dictionary id is there.
    if (m_nInputLanguage == 2 || m_nRetryPending) {
        dict = alpha;
        m_nLastWasRetry = m_nRetryPending;
        m_nRetryPending = 0;
    } else {
        dict = japan;
        m_nLastWasRetry = 0;
        m_nRetryPending = m_nInputLanguage == 8 ? 1 : 0;
    }
    m_nCurrentDict = dict;
    // The list is brought back, and the history is cleared as for a fresh search, before the list
    // pane searches directly in mode 0.
    BringListBack();
    m_nSpellSteps = 0;
    m_pProject->ClearJumpHistory();
    if (dict != -1)
        if (CListerView* list = GetListPane())
            list->SearchDict(static_cast<WORD>(dict), m_szInput, 0);
    std::copy_n(raw, kInputLimit + 1, m_szInput);
    return 0;
}

void CSimpleFrm::OnMenuChoice(DWORD menu, UINT item) {
    // The wait cursor stays until the new search, or OnModeChanged's arrow when there is nothing
    // to search.
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    m_pProject->SetSMMenuSel(menu, item);
    OnModeChanged();
}

LRESULT CSimpleFrm::OnSaveState(WPARAM kind) {
    return SaveStep(kind, 0);
}

void CSimpleFrm::SayJumpHistoryFull() {
    const std::u16string text = LoadString(IDS_JUMP_FULL);
    MessageBoxW(m_hWnd, text.c_str(), kWindowTitle, MB_ICONWARNING);
}

LRESULT CSimpleFrm::OnRestoreState() {
    // No saved step means the restore is refused. The popped step is owned here and deleted after
    // the panes have restored from it.
    TKTHistUnit* unit = PopStep();
    if (!unit)
        return kStepRefused;
    // The box and m_szInput both take the step's text, the box with mode 1.
    SetInputText(unit->SearchText, 1);
    CopyText(m_szInput, unit->SearchText, kInputLimit + 1);
    // A step saved by a spelling check takes one off the spelling steps, which never go below 0.
    if (unit->StepKind == WM_DICT_SPELLCHECK && m_nSpellSteps > 0)
        --m_nSpellSteps;
    SendStepToPanes(WM_DICT_RESTORESTATE, unit);
    TKTHistUnit::DeleteObject(unit);
    return kStepDone;
}

LRESULT CSimpleFrm::OnSpellCheck() {
    CButtonST* spell = m_wndBar.FindButton(1085);
    // The check runs only while the bar's button is enabled, the list is not set aside and a
    // dictionary has been searched.
    if (!spell || !IsWindowEnabled(spell->m_hWnd) || IsListAside() || m_nCurrentDict == -1)
        return 0;
    return RunSpellCheck(static_cast<WORD>(m_nCurrentDict));
}

LRESULT CSimpleFrm::OnDrawClipboard() {
    // The mini window searches the clipboard while it is in use.
    if (m_pSetting->GetCBViewInvalid() == 0 && m_pProject->IsSimpleMode() &&
        ClipboardToSearch(m_pProject->GetConnectedState() != 0))
        PasteIntoInputBox();
    return PassClipboardOn();
}

} // namespace desk
