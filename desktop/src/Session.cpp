// The engine session of the main window: connect (ID_CONNECT), disconnect
// (ID_DISCONNECT, from the user or from the engine after a lost unit) and
// timer 100, which closes open pop-ups during a disconnect.
//
// A disconnect that finds a pop-up open (the last active pop-up of the frame
// in use: a box, a list, a dialog, at any depth) posts Escape to it and comes
// back on timer 100 (every 5 ms), one pop-up per tick from the top of the
// stack down, until none is left; only then is the main window cleared, so no
// box outlives the engine's pop-up levels. A pop-up that has not closed after
// 200 Escapes is destroyed.
#include "desktop/MainFrame.h"

#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"
#include "desktop/DictTables.h"
#include "desktop/Panes.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/UserSetting.h"

#include <cstdio>

namespace desk {

using namespace plat;

namespace {

constexpr int kMaxEscapes = 200;

/// The frame in use: the mini window in simple mode, else the main window.
HWND ActiveFrameOf(HWND main) {
    CDictionaryApp* app = GetApp();
    CWnd* frame = app ? app->GetActiveFrame() : nullptr;
    return frame && IsWindow(frame->m_hWnd) ? frame->m_hWnd : main;
}

/// The frame's last active pop-up, null when the frame itself was active last.
HWND LastPopupOf(HWND frame) {
    const HWND popup = GetLastActivePopup(frame);
    return popup && popup != frame ? popup : nullptr;
}

} // namespace

void CMainFrame::OnConnect() {
    if (CDictionaryApp* app = GetApp())
        app->ForgetToldDamage();
    m_wndMainBar.SetBoxText(u"");
    m_pProject->CleanSoftException();
    m_pProject->SetConfigFault(""); // what an earlier connect found
    SetInputText(nullptr, 0);
    const HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const int r = ConnectUnit();
    SetCursor(old);
    // Not connected, the bar's buttons are all off (they are made enabled).
    if (r != 1)
        OnUpdateButtons(0);
    if (r == 0) {
        m_wndMainBar.SetDictName(u"");
        // A unit that answered but whose configuration is damaged is told as a read error,
        // with the file and the key in the log: not as a unit that is not in its mode.
        const std::string fault = m_pProject->GetConfigFault();
        if (!fault.empty()) {
            std::fprintf(stderr, "vardelin: Read Error: the unit's configuration is damaged: %s\n",
                         fault.c_str());
            MessageBoxW(m_hWnd, u"Read Error", kWindowTitle, MB_OK);
            return;
        }
        ShowMessage(IDS_CONNECT_FAILED, MB_ICONWARNING);
        return;
    }
    if (r != 1)
        return;
    m_nConnected = 1;
    m_nSpellSteps = 0;
    m_wndMainBar.EnableButtons(1);
    OnUpdateButtons(0);
    SendMessageW(m_hWnd, WM_COMMAND, ID_FULLTEXT, 0);
    std::u16string name;
    const DWORD id = m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex());
    if (CKTDictionary* dict = m_pProject->GetDictionaryByDictID(static_cast<WORD>(id));
        dict && dict->GetDictionaryName(static_cast<WORD>(id)) &&
        dict->GetDictionaryName(static_cast<WORD>(id))[0])
        name = dict->GetDictionaryName(static_cast<WORD>(id));
    else
        m_wndMainBar.GetChoiceName(m_wndMainBar.GetCurrentIndex(), name);
    m_wndMainBar.SetDictName(name);
    RedrawWindow(m_wndMainBar.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

int CMainFrame::ConnectUnit() {
    int r = m_pProject->ConnectUSB(GetProductCode(), GetBuildDate());
    if (r != 1) {
        m_pSetting->SetUsbConectState(0);
        return r;
    }
    int res = 0;
    bool updateOffered = false;
    try {
        m_pSetting->SetUsbConectState(1);
        if (m_pProject->CheckVersion() == 1) {
            m_pProject->SetVerifyFilesTable(CDictTables::GetInstance()->GetVerifyFilesTable());
            res = m_pProject->LoadDictionary();
        } else {
            updateOffered = true;
        }
    } catch (const CKTSoftException&) {
        m_pProject->FilterSoftException();
        res = 0;
        m_pProject->DisconnectUSB();
    }
    if (updateOffered) {
        const std::u16string text = LoadString(IDS_UPDATE_OFFERED);
        const int answer =
            MessageBoxW(m_hWnd, text.c_str(), kWindowTitle, MB_YESNO | MB_ICONWARNING);
        const int started = answer == IDYES ? m_pProject->UpdateVersion() : 0;
        m_pProject->DisconnectUSB();
        m_pSetting->SetUsbConectState(0);
        // The program ends for the update only when one really started, or when the
        // user declined it; a refused update leaves the program running unconnected.
        if (answer != IDYES || started)
            PostQuitMessage(0);
        return 2;
    }
    if (res == 0) {
        KillTimer(m_hWnd, kTimerClosePopups);
        m_pSetting->SetUsbConectState(0);
        return 0;
    }
    WORD first = 0xFFFF;
    const int n = m_pProject->GetDictListCount();
    m_pSetting->SetUsbConectState(1);
    SetStatusText(u"接続中です。", 1);
    m_wndMainBar.ResetChoices();
    for (WORD i = 1; i <= static_cast<WORD>(n); ++i) {
        WORD id = 0;
        const WCHAR* name = nullptr;
        if (!m_pProject->GetDictListItem(i, &id, &name))
            break;
        if (first == 0xFFFF)
            first = id;
        const DWORD sd =
            i >= 5 && (m_pProject->IsSDCardDict(id) || m_pProject->IsSDCardUserDict(id)) ? 1 : 0;
        m_wndMainBar.AddDict(id, name ? name : u"", sd);
    }
    // The bar starts on the choice that holds the first listed dictionary, the one the engine
    // is told to search: choice 0 when the unit lists its pseudo entries first, the drop-down's
    // dictionary when it lists none (choice 0 would then have no dictionary and no name).
    m_wndMainBar.Select(m_wndMainBar.FindChoice(first));
    KTSoftGuard(m_pProject, 0, [&] { return m_pProject->SetActivedDict(first, nullptr, 0); });
    // The first key shows this dictionary's entries: its text decoder reads its headers and its
    // word library (in runs of pages) now, with the connect, rather than on that key.
    KTSoftGuard(m_pProject, 0, [&] {
        return m_pProject->GetDecodeDict()->InitTextDataSrv(m_pProject->FileID2No(first));
    });
    if (CListerView* list = GetListPane())
        list->SetListModel(m_pProject->GetActivedListDataMng());
    CMiniMenuBuilder::GetInstance()->FillMenus(m_menu);
    m_nLastChoice = -1;
    return res;
}

void CMainFrame::OnDisconnect() {
    KillTimer(m_hWnd, kTimerClosePopups);
    const bool inProgress = m_nDisconnectTicks > 0;
    if (!inProgress && m_pProject->NeedDisplayErrorBox() == 1) {
        if (m_wndMainBar.IsDropOpen())
            m_wndMainBar.ShowDrop(0);
        m_hLostPopup = LastPopupOf(ActiveFrameOf(m_hWnd));
        if (IsIconic(m_hWnd))
            ShowWindow(m_hWnd, SW_RESTORE);
        ShowMessage(IDS_UNIT_LOST, MB_ICONWARNING, u"Warning!");
    }
    // Pop-ups close first, the top one each time; the timer brings the disconnect back until
    // none is left.
    const HWND frame = ActiveFrameOf(m_hWnd);
    HWND popup = LastPopupOf(frame);
    if (!popup && m_hLostPopup && m_hLostPopup != frame && IsWindow(m_hLostPopup) &&
        IsWindowVisible(m_hLostPopup))
        popup = m_hLostPopup;
    if (popup) {
        ++m_nDisconnectTicks;
        m_nAskedTimes = popup == m_hAskedPopup ? m_nAskedTimes + 1 : 1;
        m_hAskedPopup = popup;
        SetTimer(m_hWnd, kTimerClosePopups, 5, nullptr);
        if (m_nAskedTimes > kMaxEscapes) {
            plat::DestroyWindow(popup);
            return;
        }
        // The automatic test's filter passes only keys raised as its own script's are.
        CDictionaryApp* app = GetApp();
        const UINT key = app && app->GetTestRunner() ? WM_KEYDOWN + kTestMessageOffset : WM_KEYDOWN;
        PostMessageW(popup, key, VK_ESCAPE, 1);
        return;
    }
    m_hLostPopup = m_hAskedPopup = nullptr;
    m_nAskedTimes = 0;
    m_nDisconnectTicks = 0;
    // The mini window empties its list and hides; the main window comes back.
    if (CDictionaryApp* app = GetApp())
        if (CSimpleFrm* mini = app->GetSimpleFrame()) {
            SendMessageW(mini->m_hWnd, WM_DICT_DISCONNECT, 0, 0);
            app->SetCarriedText(u""); // nothing is searched on the way out
            app->OnNormalMode(true);
        }
    CMiniMenuBuilder::GetInstance()->ResetMenus(m_menu);
    // Clean-up of the main window.
    const DWORD d = m_wndMainBar.GetChoiceID(m_wndMainBar.GetCurrentIndex());
    m_wndMainBar.SetBoxText(u"");
    if (CListerView* list = GetListPane(); list && d != 0xFFFFFFFF)
        list->SearchDict(static_cast<WORD>(d), u"", 0);
    m_wndMainBar.ResetChoices();
    m_wndMainBar.SetDictName(u"");
    if (CMainTextView* text = GetTextPane())
        SetFocus(text->m_hWnd);
    BringListBack();
    SetInputText(nullptr, 0);
    m_wndMainBar.EnableButtons(0);
    m_pProject->DisconnectUSB();
    m_pSetting->SetUsbConectState(0);
    if (CMainTextView* text = GetTextPane())
        text->RefreshView(1);
    SetStatusText(u"本体をVARDELINモードにして接続して下さい。", 1);
    m_nConnected = 0;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id != kTimerClosePopups) {
        DefWindowProc(WM_TIMER, id, 0);
        return;
    }
    if (m_nDisconnectTicks > 0) { // a disconnect waits for its pop-ups
        OnDisconnect();
        return;
    }
    if (m_pProject->KeepUSBConnection() == 1 && m_pProject->GetSoftExceptionState() == 0)
        return;
    KillTimer(m_hWnd, kTimerClosePopups);
    m_pProject->SetDisplayErrorBox();
    OnDisconnect();
}

} // namespace desk
