// The main bar: creation and layout, the choice model, the buttons' actions
// and enabled states, and its own steps of the keyboard and mouse routing (the
// menu buttons, the drop-down). Its input box (notifications, history, drop
// target) and the rest of the routing are what it shares with the mini bar
// (CInputBar, InputBox.cpp).
#include "desktop/MainBar.h"

#include "desktop/ButtonArt.h"
#include "desktop/DictionaryApp.h"
#include "desktop/InputBox.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"

#include <algorithm>
#include <vector>

namespace desk {

using namespace plat;

namespace {

// AddDict treats IDs at or above this value as pseudo entries and places them among the fixed mode
// choices. IDs below it go to the drop-down's list.
constexpr DWORD kFirstPseudoID = 0xF001;
// This is only the input box's created height. The bar's own height (m_nHeight) is worked out from
// the 24-pixel label row, so this taller value does not change it.
constexpr int kDropRowsHeight = 220;

// The message goes to this thread's queue with no window. It is handled after the current button
// action has returned, not inside it.
void PostToUiThread(UINT message, WPARAM wParam = 0) {
    PostThreadMessageW(GetCurrentThreadId(), message, wParam, 0);
}

/// Shows a check-box button pressed or not; it is repainted only when that changes (the bar's
/// buttons are brought up to date after every key, and most keys change none of them).
void ShowPressed(CButtonST* button, bool on) {
    // A null button is skipped. The second argument is nonzero only when the state really changes.
    // For example, on=true with GetCheck() already 1 passes 0.
    if (button)
        button->SetCheck(on ? 1 : 0, (button->GetCheck() != 0) != on ? 1 : 0);
}

} // namespace

CMainBar::CMainBar() : CInputBar(IDD_MAINBAR) {
    // 0xFFFFFFFF marks an empty fixed slot. GetChoiceID hands it back for unfilled slots, and
    // callers such as Search and OnSearchWord test for it.
    std::fill(std::begin(m_FixedIDs), std::end(m_FixedIDs), 0xFFFFFFFF);
}

// The bar owns every button it allocated with new in OnCreate, and the menu font it created there.
CMainBar::~CMainBar() {
    for (CButtonST* b : m_pCommandButtons)
        delete b;
    for (CRadioBtnST* b : m_pModeButtons)
        delete b;
    for (CMenuBtn* b : m_pMenuButtons)
        delete b;
    if (m_hMenuFont)
        DeleteObject(m_hMenuFont);
}

BOOL CMainBar::Create(CMainFrame* frame) {
    // m_pFrame must be set before the bar is created, because OnCreate dereferences it to take
    // each menu button's submenu.
    m_pFrame = frame;
    return CreateBar(frame);
}

CFrameKT* CMainBar::BarFrame() const {
    return m_pFrame;
}

int CMainBar::OnCreate() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    m_hMenuFont = CreateFontIndirectW(&metrics.lfMenuFont);
    // The menu height has a floor of 18 pixels. It sets the menu buttons' height and pushes every
    // row below them down.
    m_nMenuHeight = std::max(18, metrics.iMenuHeight);
    // Menu buttons.
    static const char16_t* const kMenus[4] = {u"接続(&F)", u"編集(&E)", u"設定(&R)", u"その他(&O)"};
    m_MenuGroup.m_pOwner = this;
    HDC dc = GetDC(m_hWnd);
    HGDIOBJ oldFont = SelectObject(dc, m_hMenuFont);
    // x advances by each measured width. A caption measuring 40 pixels gives a 50-pixel button,
    // and the next button starts 50 pixels further right.
    int x = 1;
    for (int i = 0; i < 4; ++i) {
        RECT measured{0, 0, 0, 0};
        // DT_CALCRECT measures without drawing. The menu font is selected into the DC first, so
        // the width matches the font the button is given.
        DrawTextW(dc, kMenus[i], -1, &measured, DT_SINGLELINE | DT_CALCRECT);
        const int w = measured.right - measured.left + 10;
        auto* b = new CMenuBtn;
        m_pMenuButtons[i] = b;
        // Control IDs run on from IDC_MENU_CONNECT, one per index. A failed creation makes
        // OnCreate return -1, so the bar's creation fails.
        if (!b->Create(kMenus[i], RECT{x, 5, x + w, 5 + m_nMenuHeight}, this,
                       IDC_MENU_CONNECT + static_cast<UINT>(i)))
            return -1;
        SendMessageW(b->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hMenuFont), 0);
        b->SetActiveBkColor(0x00316AC5, 0);
        b->SetInactiveBkColor(0x00968C6F, 0);
        // Button i drops the frame menu's submenu i, so the caption order must follow the menu
        // resource's order.
        b->m_hMenu = m_pFrame->m_menu.GetSubMenu(i);
        b->m_pOwner = m_pFrame;
        b->JoinGroup(&m_MenuGroup);
        x += w;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(m_hWnd, dc);
    // Command buttons.
    const int h = m_nMenuHeight;
    // Each command button is 66 by 62 pixels, and each next one is offset 74 pixels (66 plus an
    // 8-pixel gap). The thirteenth starts at 25 + 12 × 74 = 913.
    RECT r{25, h + 39, 91, h + 101};
    for (int i = 0; i < 13; ++i) {
        auto* b = new CButtonST;
        m_pCommandButtons[i] = b;
        // The order of kCommandButtons sets the left-to-right order. That order matters because
        // FitButtons hides buttons from the right end.
        if (!b->Setup(&kCommandButtons[i], r, this))
            return -1;
        OffsetRect(&r, 66 + 8, 0);
    }
    // Mode buttons.
    const int modeTop = h + 101 + 38;
    x = 42;
    for (int i = 0; i < 7; ++i) {
        // Slot 0 is the drop-down button, also kept in m_pDropButton. Slots 1–6 are the fixed
        // choices, so fixed choice n is m_pModeButtons[n + 1].
        CRadioBtnST* b = i == 0 ? (m_pDropButton = new CDictDropButton) : new CRadioBtnST;
        m_pModeButtons[i] = b;
        BITMAP bm{};
        // The normal bitmap is loaded only to be measured, then deleted. If it fails to load, bm
        // stays zeroed and the button gets zero width.
        if (HBITMAP pic = LoadBitmapW(nullptr, MAKEINTRESOURCEW(kModeButtons[i].m_normal))) {
            GetObjectW(pic, sizeof bm, &bm);
            DeleteObject(pic);
        }
        if (!b->Setup(&kModeButtons[i], RECT{x, modeTop, x + bm.bmWidth, modeTop + 24}, this))
            return -1;
        b->JoinGroup(&m_RadioGroup);
        // The gap is 8 pixels after each button, except 66 pixels after index 4, which sets the
        // last two buttons apart.
        x += bm.bmWidth + (i == 4 ? 66 : 8);
    }
    // Label and input box.
    const int labelTop = modeTop + 24 + 23;
    if (!m_wndLabel.Create(u"", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_LEFTNOWORDWRAP,
                           RECT{5, labelTop, 155, labelTop + 24}, this, IDC_DICT_LABEL))
        return -1;
    SetWindowLongPtrW(m_wndLabel.m_hWnd, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    if (!CreateInputBox(RECT{159, labelTop, 659, labelTop + kDropRowsHeight}))
        return -1;
    // The bar ends 4 pixels below the label row.
    m_nHeight = labelTop + 24 + 4;
    // Command and mode buttons both get FinishCreate's treatment; the mode buttons' pointers
    // convert to CButtonST*. Menu buttons are left out.
    std::vector<CButtonST*> tipped(std::begin(m_pCommandButtons), std::end(m_pCommandButtons));
    tipped.insert(tipped.end(), std::begin(m_pModeButtons), std::end(m_pModeButtons));
    FinishCreate(tipped);
    return 0;
}

BOOL CMainBar::OnInitDialog() {
    if (!m_wndInput.m_hWnd)
        return 1; // the dialog's own initialisation comes before the controls exist
    SetUpInputBox();
    SetWindowTextW(m_wndLabel.m_hWnd, u"");
    SendMessageW(m_wndLabel.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBoldFont), 0);
    LoadBackground(IDB_BAR_BACKGROUND);
    // Choices are emptied here, so they must be filled again through AddDict after the dialog
    // initialises.
    ResetChoices();
    return 1;
}

// ---- choices ----

void CMainBar::SetDictName(const std::u16string& text) {
    // The text is kept even while the label does not exist yet. It is only shown if the label
    // window is there.
    m_strLabel = text;
    if (m_wndLabel.m_hWnd)
        SetWindowTextW(m_wndLabel.m_hWnd, text.c_str());
}

void CMainBar::AddDict(DWORD id, const WCHAR* name, DWORD sdCard) {
    // A dictionary ID is added to the drop-down's list with its sdCard value. Without a drop
    // button it is dropped silently.
    if (id < kFirstPseudoID) {
        if (m_pDropButton)
            m_pDropButton->AddItem(id, name, sdCard);
        return;
    }
    // Only the first six pseudo entries get a mode button.
    if (m_nFixedCount >= 6)
        return;
    // Fixed slots fill in call order. A null name is stored as an empty string.
    m_FixedIDs[m_nFixedCount] = id;
    m_FixedNames[m_nFixedCount] = name ? name : u"";
    ++m_nFixedCount;
}

void CMainBar::ResetChoices() {
    // Mode 0 becomes current, so after a reset the first fixed choice is the selected one.
    m_nFixedCount = 0;
    m_nMode = 0;
    std::fill(std::begin(m_FixedIDs), std::end(m_FixedIDs), 0xFFFFFFFF);
    for (std::u16string& name : m_FixedNames)
        name.clear();
    if (m_pDropButton)
        m_pDropButton->ClearItems();
}

int CMainBar::Select(int index) {
    // Indices 0–5 are the fixed choices, and 6 and above are drop-list items shifted by 6. For a
    // fixed index the result is the mode before the change. For a drop index it is SelectItem's
    // result plus 6, so index 8 selects item 2.
    if (index < 0)
        return -1;
    int result;
    CRadioBtnST* button;
    if (index >= 6) {
        if (!m_pDropButton)
            return -1;
        const int r = m_pDropButton->SelectItem(index - 6);
        if (r == -1)
            return -1;
        m_nMode = 6;
        button = m_pDropButton;
        result = r + 6;
    } else {
        result = m_nMode;
        m_nMode = index;
        // The radio button sits one slot on, because slot 0 holds the drop button.
        button = m_pModeButtons[index + 1];
    }
    if (button)
        m_RadioGroup.Select(button);
    // Outside test mode 1 the button's action runs as a non-click, which posts
    // WM_DICT_MODECHANGED. In test mode the caller must post it, as ShowFrame does.
    if (g_nTestMode != 1 && button)
        RunButton(button->GetID(), false);
    return result;
}

int CMainBar::GetCurrentIndex() const {
    // Mode 6 stands for the drop list. Its current selection plus 6 is the index.
    if (m_nMode < 6)
        return m_nMode;
    return (m_pDropButton ? m_pDropButton->GetSelection() : 0) + 6;
}

DWORD CMainBar::GetChoiceID(int index) const {
    // A negative index clamps to 0. Fixed slots never filled by AddDict return 0xFFFFFFFF. Without
    // a drop button, any index of 6 or more returns 0xFFFFFFFF too.
    if (index >= 6)
        return m_pDropButton ? static_cast<DWORD>(m_pDropButton->GetItemID(index - 6)) : 0xFFFFFFFF;
    return m_FixedIDs[std::max(0, index)];
}

void CMainBar::GetChoiceName(int index, std::u16string& out) const {
    // A drop-list name is returned only while the drop list is the current mode (m_nMode > 5).
    // Otherwise an index of 6 or more gives an empty string.
    if (m_nMode > 5 && index >= 6) {
        if (m_pDropButton)
            m_pDropButton->GetItemName(index - 6, out);
        return;
    }
    out = index >= 0 && index < 6 ? m_FixedNames[index] : std::u16string();
}

int CMainBar::GetChoiceCount() const {
    // With an empty drop list the count is 0, even if fixed entries exist. Otherwise all six fixed
    // slots count, filled or not, so 3 drop items give 9.
    if (!m_pDropButton || m_pDropButton->GetItemCount() == 0)
        return 0;
    return 6 + m_pDropButton->GetItemCount();
}

int CMainBar::FindChoice(DWORD id) const {
    for (int i = 0, n = GetChoiceCount(); i < n; ++i)
        if (GetChoiceID(i) == id)
            return i;
    // A miss returns 0, the same as the first choice, so callers cannot tell the two apart.
    return 0;
}

int CMainBar::IsDropOpen() const {
    return m_pDropButton ? m_pDropButton->IsOpen() : 0;
}

void CMainBar::ShowDrop(int open) {
    // Open and close are messages sent to the drop button's window. Before that window exists,
    // nothing happens.
    if (m_pDropButton && m_pDropButton->m_hWnd)
        SendMessageW(m_pDropButton->m_hWnd, open ? DropMessages().m_open : DropMessages().m_close,
                     0, 0);
}

// ---- buttons ----

CButtonST* CMainBar::FindButton(UINT id) {
    // Command buttons are searched first, then mode buttons. Menu buttons are never found, so
    // WindowProc forwards their command IDs to the frame.
    for (CButtonST* b : m_pCommandButtons)
        if (b && b->GetID() == id)
            return b;
    for (CRadioBtnST* b : m_pModeButtons)
        if (b && b->GetID() == id)
            return b;
    return nullptr;
}

// Mode slot 0 (the drop button) follows on. Slot i is enabled only if fixed slot i−1 was filled.
// With 4 fixed entries, buttons 1–4 come on and 5–6 stay off.
void CMainBar::EnableButtons(int on) {
    for (CButtonST* b : m_pCommandButtons)
        if (b)
            EnableButton(b->GetID(), on);
    // A fixed entry the unit did not list has no dictionary to search: its button stays off.
    for (int i = 0; i < 7; ++i)
        if (CRadioBtnST* b = m_pModeButtons[i])
            EnableButton(b->GetID(), on && (i == 0 || i - 1 < m_nFixedCount));
    if (on) {
        if (CButtonST* cb = FindButton(IDC_BTN_CBSEARCH))
            cb->SetCheck(CUserSetting::GetInstance()->GetCBViewInvalid() == 0, 1);
        if (CRadioBtnST* current = m_nMode >= 6 ? m_pDropButton : m_pModeButtons[m_nMode + 1])
            m_RadioGroup.Select(current);
    } else {
        // Turning buttons off also releases every pressed state, command and mode alike.
        for (CButtonST* b : m_pCommandButtons)
            if (b)
                b->SetCheck(0, 1);
        for (CRadioBtnST* b : m_pModeButtons)
            if (b)
                b->SetCheck(0, 1);
    }
}

// A nonzero id refreshes only COPY, IDIOM or PASTE, and any other nonzero id does nothing. An id
// of 0 refreshes the whole bar.
void CMainBar::UpdateButtons(UINT id) {
    CUserSetting* setting = CUserSetting::GetInstance();
    const bool connected = m_pProject->GetConnectedState() == 1;
    CMainTextView* text = m_pFrame ? m_pFrame->GetTextPane() : nullptr;
    const bool inputEnabled = m_wndInput.m_hWnd && IsWindowEnabled(m_wndInput.m_hWnd);
    // The field's own flag: while it hands the focus to a pane it tells the frame, and the
    // focus then is still on its way.
    const bool cueFocus = m_wndCueEdit.m_hWnd && m_wndCueEdit.m_nFocused;
    // Any clipboard format counts here. RunButton then pastes only when CF_TEXT is available.
    const bool pasteable = connected && cueFocus && CountClipboardFormats() > 0;
    const int hasSelection = text ? text->HasSelection() : 0;
    const int idiom = text ? text->CanShowIdiom() : 0;
    switch (id) {
    case IDC_BTN_COPY:
        EnableButton(id, connected && inputEnabled && hasSelection);
        return;
    case IDC_BTN_IDIOM:
        EnableButton(id, connected && inputEnabled && idiom);
        return;
    case IDC_BTN_PASTE:
        EnableButton(id, pasteable);
        return;
    case 0:
        break;
    default:
        return;
    }
    const bool records = m_pFrame && m_pFrame->IsHistoryOrMemo();
    // History and memo disable the input box, so their records count as a reason to offer the
    // buttons.
    if (connected && (records || inputEnabled)) {
        EnableButton(IDC_BTN_COPY, hasSelection);
        EnableButton(IDC_BTN_PASTE, pasteable);
        EnableButton(IDC_BTN_IDIOM, idiom);
        EnableButton(IDC_BTN_SPELL, SpellCheckOffered());
        EnableButton(IDC_BTN_BACK, !m_pProject->JumpHistoryIsEmpty());
        EnableButton(IDC_BTN_FULLTEXT, text && text->IsFullTextEntry());
        ShowPressed(FindButton(IDC_BTN_FULLTEXT), text && text->IsFullTextShown());
        const bool empty = !text || text->IsEmpty();
        // Font sizes run from 1 to 4. Larger is off at 4 and Smaller is off at 1.
        EnableButton(IDC_BTN_LARGER, !empty && setting->GetFontSize() != 4);
        EnableButton(IDC_BTN_SMALLER, !empty && setting->GetFontSize() != 1);
        EnableButton(IDC_BTN_WEB, 1);
        EnableButton(IDC_BTN_TRANSLATE, 1);
        EnableButton(IDC_BTN_ADDMEMO,
                     m_pFrame && m_pFrame->IsListAside() && m_pProject->IsCanAddMemo());
        return;
    }
    // Every command button is switched off first. Paste and Translate are then turned back on by
    // their own conditions.
    for (CButtonST* b : m_pCommandButtons)
        if (b)
            EnableButton(b->GetID(), 0);
    // Without a unit there is nothing to choose either (connected, the choice buttons are the
    // connect's and the mode changes' to set).
    if (!connected)
        for (CRadioBtnST* b : m_pModeButtons)
            if (b)
                EnableButton(b->GetID(), 0);
    ShowPressed(FindButton(IDC_BTN_FULLTEXT), false);
    EnableButton(IDC_BTN_PASTE, pasteable);
    EnableButton(IDC_BTN_TRANSLATE, connected);
}

void CMainBar::OpenMenuButton(int index) {
    // Indices 0–3 match the four menu buttons; the frame maps ID_OPEN_MENU_0 to ID_OPEN_MENU_0 + 3
    // onto them.
    if (index >= 0 && index < 4 && m_pMenuButtons[index])
        m_pMenuButtons[index]->OpenByKeyboard();
}

void CMainBar::RunButton(UINT id, bool fromClick) {
    CButtonST* button = FindButton(id);
    // Unknown or disabled buttons do nothing, so Select and keyboard routes cannot run a disabled
    // action.
    if (!button || !IsWindowEnabled(button->m_hWnd))
        return;
    // Every action clears the skip flag. Only opening the drop sets it again.
    m_nSkipCancel = 0;
    // Focus is read before the action, which may move it. FocusBackToInput uses this earlier
    // state.
    const bool inputWasFocus = InputHasFocus();
    HWND frame = m_pFrame ? m_pFrame->m_hWnd : nullptr;
    CMainTextView* text = m_pFrame ? m_pFrame->GetTextPane() : nullptr;
    switch (id) {
    case IDC_BTN_COPY:
        if (m_pFrame)
            m_pFrame->OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr);
        return;
    case IDC_BTN_PASTE:
        if (IsClipboardFormatAvailable(CF_TEXT))
            m_wndCueEdit.PasteAtSelection();
        return;
    case IDC_BTN_IDIOM:
        if (m_pFrame)
            m_pFrame->OnCmdMsg(ID_IDIOM, CN_COMMAND, nullptr);
        return;
    case IDC_BTN_SPELL: {
        PostToUiThread(WM_DICT_SPELLCHECK);
        CDictionaryApp* app = GetApp();
        CWnd* focus = app ? app->GetFocusWnd() : nullptr;
        if (CListerView* list = m_pFrame ? m_pFrame->GetListPane() : nullptr)
            list->m_nFocusLook = focus == list ? 1 : 0;
        FocusBackToInput(inputWasFocus);
        return;
    }
    case IDC_BTN_MINI:
        // What the box shows goes over (a blank while the history or the word collection is
        // chosen), not the word typed last.
        if (CDictionaryApp* app = GetApp()) {
            // The buffer holds the input limit plus its terminator.
            WCHAR shown[kInputLimit + 1] = {};
            GetWindowTextW(m_wndInput.m_hWnd, shown, kInputLimit + 1);
            app->SetCarriedText(shown);
        }
        PostToUiThread(WM_DICT_MINIMODE);
        return;
    case IDC_BTN_BACK:
        if (m_pFrame) {
            m_pFrame->OnRestoreState();
            // Stepping back can empty the jump history, so the buttons, Back among them, are
            // refreshed right after.
            m_pFrame->SendMessage(WM_DICT_UPDATEBUTTONS, 0, 0);
        }
        FocusBackToInput(inputWasFocus);
        return;
    case IDC_BTN_FULLTEXT:
        if (text)
            SendMessageW(text->m_hWnd, WM_DICT_FULLTEXT, 0, 0);
        FocusBackToInput(inputWasFocus);
        return;
    case IDC_BTN_WEB:
        OnWebSearch();
        FocusBackToInput(inputWasFocus);
        return;
    case IDC_BTN_TRANSLATE:
        OnTranslate();
        FocusBackToInput(inputWasFocus);
        return;
    case IDC_BTN_CBSEARCH: {
        CUserSetting* s = CUserSetting::GetInstance();
        s->SetCBViewInvalid(s->GetCBViewInvalid() ? 0 : 1);
        FocusBackToInput(inputWasFocus);
        return;
    }
    case IDC_BTN_LARGER:
    case IDC_BTN_SMALLER:
        if (frame)
            SendMessageW(frame, WM_COMMAND, id == IDC_BTN_LARGER ? ID_FONT_LARGER : ID_FONT_SMALLER,
                         0);
        {
            // The size is read after the frame has applied the change. A Larger click always
            // leaves Smaller enabled, and vice versa. Going from 3 to 4 turns Larger off.
            const int size = CUserSetting::GetInstance()->GetFontSize();
            EnableButton(IDC_BTN_LARGER, id == IDC_BTN_SMALLER || size != 4);
            EnableButton(IDC_BTN_SMALLER, id == IDC_BTN_LARGER || size != 1);
        }
        FocusBackToInput(inputWasFocus);
        return;
    case IDC_BTN_ADDMEMO:
        if (frame)
            SendMessageW(frame, WM_COMMAND, ID_ADD_MEMO, 0);
        EnableButton(IDC_BTN_ADDMEMO,
                     m_pFrame && m_pFrame->IsListAside() && m_pProject->IsCanAddMemo());
        return;
    case IDC_MODE_DROP:
        // Only a real click outside test mode toggles the list. Opening it sets the flag that
        // makes OnCancel ignore one cancel.
        if (g_nTestMode != 1 && fromClick) {
            if (IsDropOpen())
                ShowDrop(0);
            else {
                ShowDrop(1);
                m_nSkipCancel = 1;
            }
        }
        // The mode becomes 6 on every path, including keyboard and Select, and the frame is told.
        m_nMode = 6;
        PostToUiThread(WM_DICT_MODECHANGED);
        // The input box takes the focus only if the list ended up closed. An open list keeps the
        // keyboard (see KeysToOwnList).
        if (fromClick && !IsDropOpen())
            SetFocus(m_wndInput.m_hWnd);
        return;
    default:
        break;
    }
    // The table's order gives the mode numbers 0–5. Memo is 4 and history is 5, which
    // ReleaseToPressedButton tests.
    static const UINT kModes[6] = {IDC_MODE_MULTI,    IDC_MODE_EXAMPLE, IDC_MODE_IDIOM,
                                   IDC_MODE_JEXAMPLE, IDC_MODE_MEMO,    IDC_MODE_HISTORY};
    for (int mode = 0; mode < 6; ++mode)
        if (kModes[mode] == id) {
            m_nMode = mode;
            PostToUiThread(WM_DICT_MODECHANGED);
            if (fromClick)
                SetFocus(m_wndInput.m_hWnd);
            return;
        }
}

// ---- layout ----

bool CMainBar::ShowsNoInput() {
    // This is true only while connected with history or memo current.
    return m_pFrame && m_pFrame->IsHistoryOrMemo() && m_pFrame->m_nConnected;
}

void CMainBar::FitButtons(const RECT& client) {
    // Button 0 is never hidden. Each other button is hidden once its right edge passes the
    // client's right edge.
    for (int i = 1; i < 13; ++i) {
        CButtonST* b = m_pCommandButtons[i];
        if (!b || !b->m_hWnd)
            continue;
        RECT r;
        GetWindowRect(b->m_hWnd, &r);
        POINT br{r.right, r.bottom};
        ScreenToClient(m_hWnd, &br);
        ShowWindow(b->m_hWnd, br.x <= client.right ? SW_SHOW : SW_HIDE);
    }
}

void CMainBar::OnListResized(int width) {
    // Nothing is done while the list is aside, or before the bar and label exist.
    if (!m_hWnd || !m_wndLabel.m_hWnd || (m_pFrame && m_pFrame->IsListAside()))
        return;
    RECT label;
    GetWindowRect(m_wndLabel.m_hWnd, &label);
    const int labelWidth = label.right - label.left;
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // With a 231-pixel label and a 17-pixel scroll bar, a width of 216 changes nothing. A width of
    // 250 gives d = 34: the label grows by 34 and the box moves right by 34 and narrows by 34.
    if (width == labelWidth - bar + 2)
        return;
    const int d = width + bar - labelWidth - 2;
    POINT tl{label.left, label.top};
    ScreenToClient(m_hWnd, &tl);
    MoveWindow(m_wndLabel.m_hWnd, tl.x, tl.y, labelWidth + d, label.bottom - label.top, 1);
    RECT box;
    GetWindowRect(m_wndInput.m_hWnd, &box);
    POINT btl{box.left, box.top};
    ScreenToClient(m_hWnd, &btl);
    // The edit selection is saved around the move and restored after it.
    const DWORD sel = m_wndInput.GetEditSel();
    MoveWindow(m_wndInput.m_hWnd, btl.x + d, btl.y, box.right - box.left - d, box.bottom - box.top,
               1);
    m_wndInput.SetEditSel(LOWORD(sel), HIWORD(sel));
}

void CMainBar::DrawBackground(HDC dc, HDC bitmap, const RECT& client) {
    // The bitmap's own part is copied, cropped to the client area.
    const int w = std::min<int>(client.right, m_nBackWidth);
    const int h = std::min<int>(client.bottom, m_nBackHeight);
    BitBlt(dc, 0, 0, w, h, bitmap, 0, 0, SRCCOPY);
    // On a wider client, the column at m_nBackWidth−2 is stretched from m_nBackWidth−1 to the
    // right edge.
    if (client.right > m_nBackWidth)
        StretchBlt(dc, m_nBackWidth - 1, 0, client.right - m_nBackWidth + 1, h, bitmap,
                   m_nBackWidth - 2, 0, 1, h, SRCCOPY);
    if (client.bottom > m_nBackHeight) {
        // On a taller client, the rest is filled with the colour of the bitmap's bottom-left
        // pixel.
        HBRUSH b = CreateSolidBrush(GetPixel(bitmap, 0, m_nBackHeight - 1));
        RECT rest{0, m_nBackHeight, client.right, client.bottom};
        FillRect(dc, &rest, b);
        DeleteObject(b);
    }
}

// ---- input box ----

void CMainBar::OnCancel() {
    // One cancel is swallowed after the drop list opens, unless in test mode 1.
    if (m_nSkipCancel && g_nTestMode != 1) {
        m_nSkipCancel = 0;
        return;
    }
    CInputBar::OnCancel();
}

bool CMainBar::ReleaseToPressedButton(const MSG* msg) {
    // The mode is recorded before the release, so the callback can see whether the held button
    // changed it.
    const int modeBefore = m_nMode;
    return ReleaseToHeldButton(msg, m_wndCueEdit.m_hWnd, [this, modeBefore] {
        // The history and the word collection have no input: the list keeps the keyboard.
        CDictionaryApp* app = GetApp();
        CListerView* list = m_pFrame ? m_pFrame->GetListPane() : nullptr;
        // When the release switched to memo or history, the list becomes the modal window.
        if (app && list && m_nMode != modeBefore && (m_nMode == 4 || m_nMode == 5))
            app->SetModalWindow(list, 0);
    });
}

BOOL CMainBar::ReleaseToButton(const MSG* msg) {
    return ReleaseToPressedButton(msg);
}

bool CMainBar::KeysToOwnList() {
    // While the drop-down's list is open its button takes the keyboard.
    if (!IsDropOpen())
        return false;
    // The drop button takes the focus if it does not already have it. Returning true claims the
    // key.
    if (m_pModeButtons[0] && m_pModeButtons[0]->m_hWnd && GetFocus() != m_pModeButtons[0]->m_hWnd)
        SetFocus(m_pModeButtons[0]->m_hWnd);
    return true;
}

bool CMainBar::UsesUpKey(const MSG* msg, HWND focus) {
    // The arrow keys on a menu button.
    if (msg->wParam < VK_LEFT || msg->wParam > VK_DOWN)
        return false;
    for (CMenuBtn* b : m_pMenuButtons)
        if (b && focus == b->m_hWnd)
            return true;
    return false;
}

BOOL CMainBar::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_MOUSEMOVE)
        m_MenuGroup.SetCurrent(nullptr);
    return CInputBar::PreTranslateMessage(msg);
}

LRESULT CMainBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTimerMenuButtons) {
        m_MenuGroup.ClearHighlights();
        // The timer is killed on its first tick, so each SetTimer gives a single clearing of the
        // highlights.
        KillTimer(m_hWnd, kTimerMenuButtons);
        return 0;
    }
    // Menu commands chosen through a menu button reach the frame.
    const UINT id = LOWORD(wParam);
    // lParam 0 means the command came from no control. IDOK, IDCANCEL and the bar's own buttons
    // stay here. So IDC_MODE_HISTORY, sent by the frame's WM_DICT_VIEWHISTORY, is handled by the
    // bar.
    if (message == WM_COMMAND && lParam == 0 && m_pFrame && id != IDOK && id != IDCANCEL &&
        !FindButton(id))
        return SendMessageW(m_pFrame->m_hWnd, WM_COMMAND, wParam, lParam);
    return CInputBar::WindowProc(message, wParam, lParam);
}

} // namespace desk
