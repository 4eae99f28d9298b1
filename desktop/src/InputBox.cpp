// The input history and the notifications of the bars' input boxes.
#include "desktop/InputBox.h"

#include "desktop/Buttons.h"
#include "desktop/DictionaryApp.h"
#include "desktop/FrameKT.h"
#include "desktop/Panes.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"

namespace desk {

using namespace plat;

namespace {

std::u16string BoxText(const CComboBox& box) {
    WCHAR buffer[kInputLimit + 1] = {};
    GetWindowTextW(box.m_hWnd, buffer, kInputLimit + 1);
    return buffer;
}

} // namespace

void AddInputToHistory(CComboBox& box) {
    const std::u16string text = BoxText(box);
    if (text.empty())
        return;
    const int found = static_cast<int>(SendMessageW(box.m_hWnd, CB_FINDSTRINGEXACT,
                                                    static_cast<WPARAM>(-1),
                                                    reinterpret_cast<LPARAM>(text.c_str())));
    if (found >= 0)
        box.DeleteString(found);
    const int limit = CUserSetting::GetInstance()->GetInputHistoryLimit();
    if (limit > 0 && box.GetCount() >= limit)
        box.DeleteString(box.GetCount() - 1);
    box.InsertString(0, text.c_str());
    box.SetCurSel(0);
}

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
        AddInputToHistory(box);
        break;
    default:
        break;
    }
}

void CancelInput(CComboBox& box, std::u16string& text) {
    const HWND focus = GetFocus();
    if (!focus || (focus != box.m_hWnd && !IsChild(box.m_hWnd, focus)) ||
        !IsWindowEnabled(box.m_hWnd))
        return;
    text.clear();
    SetWindowTextW(box.m_hWnd, u"");
    PostThreadMessageW(GetCurrentThreadId(), WM_DICT_INPUTCHANGED, 0, 0);
}

void PassEnterToTextPane(CFrameKT* frame) {
    if (!frame || CKTProject::GetDefaultObject()->SearchState() != 0)
        return;
    if (CMainTextView* text = frame->GetTextPane())
        SendMessageW(text->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
}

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
    const bool wanted =
        msg->message == WM_SYSKEYDOWN || (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 + 5);
    return wanted && frame && frame->m_hAccelTable &&
           TranslateAcceleratorW(frame->m_hWnd, frame->m_hAccelTable, msg);
}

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

} // namespace desk
