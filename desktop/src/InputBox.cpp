// What the two bars share (InputBox.h): the input history and the
// notifications of their input boxes, the routing helpers, and the bars' base
// CInputBar.
#include "desktop/InputBox.h"

#include "desktop/Buttons.h"
#include "desktop/DictionaryApp.h"
#include "desktop/FrameKT.h"
#include "desktop/Panes.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"

#include <algorithm>

namespace desk {

using namespace plat;

namespace {

// The buffer is zeroed and holds kInputLimit + 1 characters, so longer text is cut at kInputLimit
// and the result is always terminated.
std::u16string BoxText(const CComboBox& box) {
    WCHAR buffer[kInputLimit + 1] = {};
    GetWindowTextW(box.m_hWnd, buffer, kInputLimit + 1);
    return buffer;
}

} // namespace

// Moves the box's text to the top of its list. Empty text is ignored. An exact match, searched
// over the whole list, is deleted first, so no entry appears twice. With a positive limit and a
// full list, the last entry goes; a limit of 0 or less means no cap. For example, limit 3 with [a,
// b, c] and text b gives [b, a, c].
void AddInputToHistory(CComboBox& box) {
    const std::u16string text = BoxText(box);
    if (text.empty())
        return;
    const int found =
        static_cast<int>(SendMessageW(box.m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(text.c_str())));
    if (found >= 0)
        box.DeleteString(found);
    const int limit = CUserSetting::GetInstance()->GetInputHistoryLimit();
    if (limit > 0 && box.GetCount() >= limit)
        box.DeleteString(box.GetCount() - 1);
    box.InsertString(0, text.c_str());
    box.SetCurSel(0);
}

void AddFocusedInputToHistory(CComboBox& box) {
    // The box takes its text into its history when it loses the focus; a window closed while
    // the box still holds it (the close box, Alt+F4, an ending signal) would lose the last
    // search from the saved history.
    const HWND focus = GetFocus();
    // IsChild also covers the combo box's edit field holding the focus.
    if (box.m_hWnd && focus && (focus == box.m_hWnd || IsChild(box.m_hWnd, focus)))
        AddInputToHistory(box);
}

// Edits and list picks copy the box's text into text and post WM_DICT_INPUTCHANGED to this
// thread's own queue, so the change is handled after the notification returns.
void OnInputBoxNotify(CComboBox& box, std::u16string& text, WORD code, CListerView* list) {
    const auto inputChanged = [] {
        PostThreadMessageW(GetCurrentThreadId(), WM_DICT_INPUTCHANGED, 0, 0);
    };
    switch (code) {
    case CBN_EDITCHANGE:
        text = BoxText(box);
        inputChanged();
        break;
    case CBN_SELENDOK: {
        const int sel = box.GetCurSel();
        if (sel >= 0) {
            WCHAR buffer[kInputLimit + 1] = {};
            // An entry longer than kInputLimit is not copied into the edit field, so the field
            // keeps its text.
            if (SendMessageW(box.m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) <=
                kInputLimit) {
                SendMessageW(box.m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(sel),
                             reinterpret_cast<LPARAM>(buffer));
                SetWindowTextW(box.m_hWnd, buffer);
            }
        }
        box.ShowDropDown(0);
        text = BoxText(box);
        inputChanged();
        break;
    }
    case CBN_CLOSEUP:
        // When the list closes, the focus returns to the box and all its text is selected, so
        // typing replaces it. No change is posted.
        SetFocus(box.m_hWnd);
        text = BoxText(box);
        box.SetEditSel(0, -1);
        break;
    case CBN_SETFOCUS:
        if (CDictionaryApp* app = GetApp())
            app->SetModalWindow(&box, 0);
        if (list)
            list->m_nFocusLook = 0;
        break;
    case CBN_KILLFOCUS:
        // Typed text enters the history when the box loses the focus.
        AddInputToHistory(box);
        break;
    default:
        break;
    }
}

// Clears the input only when the box or its edit field has the focus and the box is enabled;
// otherwise Escape does nothing here. The posted change makes the lists follow the empty text.
void CancelInput(CComboBox& box, std::u16string& text) {
    const HWND focus = GetFocus();
    if (!focus || (focus != box.m_hWnd && !IsChild(box.m_hWnd, focus)) ||
        !IsWindowEnabled(box.m_hWnd))
        return;
    text.clear();
    SetWindowTextW(box.m_hWnd, u"");
    PostThreadMessageW(GetCurrentThreadId(), WM_DICT_INPUTCHANGED, 0, 0);
}

// Enter goes on to the text pane only while the project's SearchState() is 0.
void PassEnterToTextPane(CFrameKT* frame) {
    if (!frame || CKTProject::GetDefaultObject()->SearchState() != 0)
        return;
    if (CMainTextView* text = frame->GetTextPane())
        SendMessageW(text->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
}

// Page and arrow keys typed in the input, with its list closed, go to the pane that shows the
// results: the text pane when the list is aside, otherwise the list pane. The focus moves to that
// pane before the key is sent. m_nKeyForwarding is 2 only during the send.
BOOL ForwardPageKey(CFrameKT* frame, CComboBox& box, const MSG* msg, bool inInput) {
    const WPARAM vk = msg->wParam;
    if (!frame || !inInput || box.GetDroppedState() ||
        !(vk == VK_PRIOR || vk == VK_NEXT || vk == VK_UP || vk == VK_DOWN))
        return 0;
    CWnd* to = frame->IsListAside() ? static_cast<CWnd*>(frame->GetTextPane())
                                    : static_cast<CWnd*>(frame->GetListPane());
    if (!to)
        return 0;
    frame->m_nKeyForwarding = 2;
    SetFocus(to->m_hWnd);
    SendMessageW(to->m_hWnd, WM_KEYDOWN, vk, msg->lParam);
    frame->m_nKeyForwarding = 0;
    return 1;
}

BOOL ForwardToFocusPane(CFrameKT* frame, const MSG* msg) {
    const WPARAM vk = msg->wParam;
    CDictionaryApp* app = GetApp();
    // Enter, Escape, the keys from VK_PRIOR to VK_DOWN (page, end, home and arrows), code 229 and
    // wheel messages are sent again to the window the application records as focused, but only
    // when that window is the list or text pane.
    const bool key = msg->message == WM_KEYDOWN && (vk == VK_RETURN || vk == VK_ESCAPE ||
                                                    (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == 229);
    if (!frame || !app || !(key || msg->message == WM_MOUSEWHEEL))
        return 0;
    CWnd* target = app->GetFocusWnd();
    if (!target || (target != frame->GetListPane() && target != frame->GetTextPane()))
        return 0;
    // The pane scrolls by its own step.
    SendMessageW(target->m_hWnd, msg->message, msg->wParam, msg->lParam);
    return 1;
}

BOOL TranslateFrameAccelerator(CFrameKT* frame, const MSG* msg) {
    // Only system keys and VK_F1 + 5 go through the frame's accelerator table, so ordinary typing
    // in the box is never taken as an accelerator.
    const bool wanted =
        msg->message == WM_SYSKEYDOWN || (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 + 5);
    return wanted && frame && frame->m_hAccelTable &&
           TranslateAcceleratorW(frame->m_hWnd, frame->m_hAccelTable, msg);
}

// Ctrl+C or Ctrl+Insert copies the text pane's selection through the frame's ID_EDIT_COPY. This is
// skipped when the cue edit has the focus, so its own copy applies, when the CBViewInvalid setting
// is nonzero, or when nothing is selected. A negative GetKeyState means the key is down.
BOOL CopyTextPaneSelection(CFrameKT* frame, HWND cueEdit, const MSG* msg) {
    if (msg->message != WM_KEYDOWN || (msg->wParam != 'C' && msg->wParam != VK_INSERT) ||
        GetKeyState(VK_CONTROL) >= 0 || !frame || GetFocus() == cueEdit ||
        CUserSetting::GetInstance()->GetCBViewInvalid() != 0)
        return 0;
    CMainTextView* text = frame->GetTextPane();
    if (!text || !text->HasSelection())
        return 0;
    SendMessageW(frame->m_hWnd, WM_COMMAND, ID_EDIT_COPY, 0);
    return 1;
}

// A button-up seen while a CButtonST reports itself pressed is delivered to that button in its own
// client coordinates, so it sees its release wherever the mouse was let go. Then the callback
// runs, and the recorded focus window gets the focus back unless the cue edit holds it. The result
// is true only when the release was aimed at that button, and only then does the caller drop it.
BOOL ReleaseToHeldButton(const MSG* msg, HWND cueEdit, const std::function<void()>& released) {
    CButtonST* held = CButtonST::GetPressedButton();
    if (!held || !held->m_hWnd)
        return 0;
    POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    MapWindowPoints(msg->hwnd, held->m_hWnd, &p, 1);
    const HWND target = held->m_hWnd;
    SendMessageW(target, WM_LBUTTONUP, msg->wParam, MAKELPARAM(p.x, p.y));
    if (released)
        released();
    CDictionaryApp* app = GetApp();
    if (app && GetFocus() != cueEdit)
        if (CWnd* focus = app->GetFocusWnd(); focus && IsWindow(focus->m_hWnd))
            SetFocus(focus->m_hWnd);
    return msg->hwnd == target;
}

// ---- CInputBar ----

CInputBar::CInputBar(UINT templateId)
    : CDialog(templateId, nullptr), m_pProject(CKTProject::GetDefaultObject()) {}

CInputBar::~CInputBar() {
    // The drop target is revoked before its owner is destroyed. The bold font and the background
    // bitmap are the GDI objects that SetUpInputBox and LoadBackground create.
    if (m_pDropTarget)
        m_pDropTarget->Revoke();
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(m_hBoldFont), static_cast<HGDIOBJ>(m_hBackground)})
        if (o)
            DeleteObject(o);
}

BOOL CInputBar::CreateBar(CWnd* frame) {
    m_pParentWnd = frame;
    if (!CDialog::Create(m_nIDTemplate, frame))
        return 0;
    // A nonzero OnCreate result counts as failure, and the bar is shown only on success.
    if (OnCreate() != 0)
        return 0;
    ShowWindow(m_hWnd, SW_SHOW);
    return 1;
}

BOOL CInputBar::CreateInputBox(const RECT& r) {
    return m_wndInput.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL |
                                 WS_VSCROLL,
                             r, this, IDC_INPUT);
}

// Each button's tip is the string resource with that button's ID. OnInitDialog is called here
// explicitly, and then the bar is sized to the frame's client width and to m_nHeight.
void CInputBar::FinishCreate(const std::vector<CButtonST*>& tipped) {
    if (m_wndToolTip.Create(this)) {
        for (CButtonST* b : tipped)
            m_wndToolTip.AddTool(b, LoadString(b->GetID()).c_str());
        m_wndToolTip.Activate(1);
    }
    OnInitDialog();
    RECT frame;
    GetClientRect(BarFrame()->m_hWnd, &frame);
    SetWindowPos(m_hWnd, nullptr, 0, 0, frame.right, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CInputBar::SetUpInputBox() {
    m_wndInput.LimitText(kInputLimit);
    LOGFONTW lf{};
    // The box gets a bold copy of the dialog's font, or a 12-pixel default height when the dialog
    // has no font. The font is kept in m_hBoldFont so the destructor can delete it.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0)))
        GetObjectW(font, sizeof lf, &lf);
    else
        lf.lfHeight = -12;
    lf.lfWeight = FW_BOLD;
    m_hBoldFont = CreateFontIndirectW(&lf);
    SendMessageW(m_wndInput.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBoldFont), 0);
    // Dropped text fills the box and becomes the application's active input.
    m_pDropTarget = std::make_unique<CInputDropTarget>([this](const std::u16string& text) {
        SetBoxText(text);
        if (CDictionaryApp* app = GetApp())
            app->SetActiveInput(text.c_str(), 0);
    });
    m_pDropTarget->Register(&m_wndInput);
    // The frame tells the cue edit its panes once it has made them (after this bar).
    if (HWND edit = m_wndInput.GetEditHwnd())
        m_wndCueEdit.SubclassWindow(edit);
}

// The size of the loaded DIB section is recorded for DrawBackground. When the load fails, Paint
// fills the bar with the button face colour instead.
void CInputBar::LoadBackground(UINT bitmap) {
    m_hBackground = static_cast<HBITMAP>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(bitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (m_hBackground) {
        BITMAP bm{};
        GetObjectW(m_hBackground, sizeof bm, &bm);
        m_nBackWidth = bm.bmWidth;
        m_nBackHeight = bm.bmHeight;
    }
}

void CInputBar::SetBoxText(const std::u16string& text) {
    // The text is kept even without a window, so Relayout can restore it later.
    m_strInput = text;
    if (m_wndInput.m_hWnd)
        SetWindowTextW(m_wndInput.m_hWnd, text.c_str());
}

// The input keeps its top-left corner and stretches to 8 pixels short of the frame's right edge,
// at least 10 wide. For example, a 600-wide client with the box at x = 120 gives 472. The edit
// selection is saved before the move and restored after the text is written again; ShowsNoInput
// shows a single space instead.
void CInputBar::Relayout(CWnd* frame) {
    if (!m_hWnd || !frame || !m_wndInput.m_hWnd)
        return;
    RECT client;
    GetClientRect(frame->m_hWnd, &client);
    RECT box;
    GetWindowRect(m_wndInput.m_hWnd, &box);
    POINT tl{box.left, box.top};
    ScreenToClient(m_hWnd, &tl);
    // The layer's combo box takes a height as its field's: the field keeps its own.
    const DWORD sel = m_wndInput.GetEditSel();
    MoveWindow(m_wndInput.m_hWnd, tl.x, tl.y,
               std::max(10, static_cast<int>(client.right) - 8 - tl.x), box.bottom - box.top, 1);
    if (ShowsNoInput()) {
        SetWindowTextW(m_wndInput.m_hWnd, u" ");
    } else {
        SetWindowTextW(m_wndInput.m_hWnd, m_strInput.c_str());
        m_wndInput.SetEditSel(LOWORD(sel), HIWORD(sel));
    }
    FitButtons(client);
    SetWindowPos(m_hWnd, nullptr, 0, 0, client.right, m_nHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CInputBar::EnableButton(UINT id, int on) {
    CButtonST* b = FindButton(id);
    // Nothing happens when the state already matches, so no needless repaint is made.
    if (!b || !b->m_hWnd || (IsWindowEnabled(b->m_hWnd) != 0) == (on != 0))
        return;
    EnableWindow(b->m_hWnd, on ? 1 : 0);
    InvalidateRect(b->m_hWnd, nullptr, 0);
}

bool CInputBar::InputHasFocus() const {
    CDictionaryApp* app = GetApp();
    // Goes by the window the application records as focused, not by GetFocus.
    CWnd* focus = app ? app->GetFocusWnd() : nullptr;
    return focus && focus->m_hWnd == m_wndInput.m_hWnd;
}

void CInputBar::FocusBackToInput(bool inputWasFocus) {
    if (inputWasFocus && m_wndInput.m_hWnd)
        SetFocus(m_wndInput.m_hWnd);
}

bool CInputBar::SpellCheckOffered() const {
    CFrameKT* frame = BarFrame();
    // Spelling suggestions are offered only when the list is not aside, no spell steps are
    // pending, and either the input type is 0 or the jump history is empty. The active dictionary
    // must also support the active language.
    if ((frame && frame->IsListAside()) || (frame && frame->m_nSpellSteps > 0) ||
        (m_pProject->GetInputType() != 0 && !m_pProject->JumpHistoryIsEmpty()))
        return false;
    CKTDictionary* dict = m_pProject->GetActivedDict();
    return dict && dict->SupportSplChck(static_cast<BYTE>(m_pProject->GetActivedLangID()));
}

void CInputBar::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (m_hBackground) {
        // The bitmap is drawn through a memory DC, and the DC's previous object is selected back
        // before the DC is deleted.
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, m_hBackground);
        DrawBackground(dc, src, client);
        SelectObject(src, old);
        DeleteDC(src);
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(m_hWnd, &ps);
}

// Enter is passed to the text pane instead of closing the dialog, and Escape clears the input.
void CInputBar::OnOK() {
    PassEnterToTextPane(BarFrame());
}

void CInputBar::OnCancel() {
    CancelInput(m_wndInput, m_strInput);
}

BOOL CInputBar::ReleaseToButton(const MSG* msg) {
    return ReleaseToHeldButton(msg, m_wndCueEdit.m_hWnd);
}

BOOL CInputBar::PreTranslateMessage(MSG* msg) {
    CFrameKT* frame = BarFrame();
    // A release is handled only after a press seen in the bar; a release without one is dropped.
    if (msg->message == WM_LBUTTONDOWN) {
        m_nLButtonSeen = 1;
    } else if (msg->message == WM_LBUTTONUP) {
        if (!m_nLButtonSeen)
            return 1; // a release without a press in the bar
        m_nLButtonSeen = 0;
        if (ReleaseToButton(msg))
            return 1;
    }
    // The frame's accelerators that use Alt (the main bar's menu buttons) and the pane keys.
    if (TranslateFrameAccelerator(frame, msg))
        return 1;
    const HWND focus = GetFocus();
    bool inInput = focus && (focus == m_wndInput.m_hWnd || IsChild(m_wndInput.m_hWnd, focus));
    // Tab closes an open list, and Ctrl+Tab is handed to the frame.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        if (m_wndInput.GetDroppedState())
            m_wndInput.ShowDropDown(0);
        if (GetKeyState(VK_CONTROL) < 0 && frame)
            return frame->PreTranslateMessage(msg);
    }
    if (CopyTextPaneSelection(frame, m_wndCueEdit.m_hWnd, msg))
        return 1;
    const bool ownList = KeysToOwnList();
    // When KeysToOwnList holds, the input is treated as unfocused, so page keys are not forwarded
    // and the wheel is not swallowed.
    if (ownList)
        inInput = false;
    if (msg->message == WM_KEYDOWN) {
        if (ForwardPageKey(frame, m_wndInput, msg, inInput) || UsesUpKey(msg, focus))
            return 1;
        if (!m_wndInput.GetDroppedState() && !ownList && ForwardToFocusPane(frame, msg))
            return 1;
    }
    if (msg->message == WM_MOUSEWHEEL && !m_wndInput.GetDroppedState()) {
        if (inInput)
            return 1;
        if (!ownList && ForwardToFocusPane(frame, msg))
            return 1;
    }
    // An IDCANCEL command is swallowed, so the bar is never closed.
    if (msg->message == WM_COMMAND && LOWORD(msg->wParam) == IDCANCEL)
        return 1;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CInputBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        // A nonzero lParam marks a notification from the input control, which goes to
        // OnInputBoxNotify. IDOK and IDCANCEL are left to the dialog. A button runs on a click or
        // an accelerator (lParam 0); a click from a button control is first passed to the button's
        // own OnChildNotify.
        if (id == IDC_INPUT && lParam) {
            CFrameKT* frame = BarFrame();
            OnInputBoxNotify(m_wndInput, m_strInput, code, frame ? frame->GetListPane() : nullptr);
            return 0;
        }
        if (id == IDOK || id == IDCANCEL)
            break;
        if (FindButton(id) && (code == BN_CLICKED || lParam == 0)) {
            if (lParam)
                if (CWnd* b = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)))
                    b->OnChildNotify(message, wParam, lParam, nullptr);
            RunButton(id, lParam != 0);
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
