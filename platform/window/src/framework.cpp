// The class library's core: command targets, window objects, frames and the
// application's message loop (see framework.h).
#include "platform/framework.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/resource.h"
#include "platform/signals.h"
#include "platform/thread.h"

#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

// Guards the handle-to-object map, since FromHandlePermanent, Attach and the erasing paths can run
// on different threads.
std::mutex g_mapMutex;
std::unordered_map<HWND, CWnd*>& WindowMap() {
    // The map is allocated once and never freed, so lookups and erasures made while static objects
    // are being destroyed still reach a live map.
    static auto* map = new std::unordered_map<HWND, CWnd*>;
    return *map;
}

// Per thread, so a CreateEx on one thread never hands its object to a window being created on
// another.
thread_local CWnd* tls_creating = nullptr;
// Set by the CWinApp constructor and cleared only by the destructor of that same instance.
CWinApp* g_app = nullptr;

} // namespace

void CCmdUI::Enable(BOOL on) {
    // Each setter also records that it ran, so UpdateMenuItems changes only the menu states a
    // handler actually set.
    m_bEnabled = on ? 1 : 0;
    m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check) {
    m_nCheck = check;
    m_bCheckChanged = true;
}

void CCmdUI::SetText(const WCHAR* text) {
    // A null text is stored as an empty string.
    m_text = text ? text : u"";
    m_bTextChanged = true;
}

void CCmdTarget::HandleCommand(UINT id, TCommand handler, int code) {
    // Keyed by id and notification code together; registering the same pair again replaces the
    // earlier handler.
    m_commands[{id, code}] = std::move(handler);
}

void CCmdTarget::HandleCommandRange(UINT first, UINT last, std::function<void(UINT)> handler) {
    // Ranges are kept in registration order; OnCmdMsg uses the first range that contains the id,
    // and only for CN_COMMAND.
    m_commandRanges.emplace_back(first, last, std::move(handler));
}

void CCmdTarget::HandleUpdate(UINT id, TUpdate handler) {
    m_updates[id] = std::move(handler);
}

void CCmdTarget::HandleUpdateRange(UINT first, UINT last, TUpdate handler) {
    m_updateRanges.emplace_back(first, last, std::move(handler));
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra) {
    // Update queries look for an exact id first, then the ranges. Finding a handler returns 1 even
    // when no CCmdUI came with the query; in that case the handler is not called.
    if (code == CN_UPDATE_COMMAND_UI) {
        auto* ui = static_cast<CCmdUI*>(extra);
        TUpdate handler;
        if (auto it = m_updates.find(id); it != m_updates.end())
            handler = it->second;
        else
            for (auto& [first, last, h] : m_updateRanges)
                if (id >= first && id <= last) {
                    handler = h;
                    break;
                }
        if (!handler)
            return 0;
        if (ui) {
            // Marked before the call, so IsCommandEnabled and UpdateMenuItems can tell "handled"
            // apart from "no handler".
            ui->m_bHandled = true;
            handler(ui);
        }
        return 1;
    }
    if (auto it = m_commands.find({id, code}); it != m_commands.end()) {
        auto handler = it->second; // a handler may replace itself
        handler();
        return 1;
    }
    // An exact {id, code} entry always beats a range: with an entry for 105 and a range of
    // 100..110, id 105 runs the exact handler.
    if (code == CN_COMMAND)
        for (auto& [first, last, h] : m_commandRanges)
            if (id >= first && id <= last) {
                auto handler = h;
                handler(id);
                return 1;
            }
    return 0;
}

LRESULT FrameworkWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows without an object, such as those created before their object was attached, get
    // default processing.
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // The window is unmapped and m_hWnd cleared before PostNcDestroy, so that hook may delete the
    // object without the destructor touching the dead handle.
    if (message == WM_NCDESTROY) {
        {
            std::lock_guard lock(g_mapMutex);
            WindowMap().erase(hwnd);
        }
        wnd->m_hWnd = nullptr;
        wnd->PostNcDestroy();
    }
    return result;
}

void FrameworkCreateHook(HWND hwnd) {
    // The pending object is consumed once, so windows created from inside this window's creation
    // are not claimed by the same object.
    CWnd* wnd = tls_creating;
    if (!wnd)
        return;
    tls_creating = nullptr;
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWndProc)));
    wnd->Attach(hwnd, previous);
}

void CWnd::Attach(HWND hwnd, WNDPROC previous) {
    m_hWnd = hwnd;
    // When the earlier procedure was this framework's own, it is not stored; otherwise
    // DefWindowProc would call FrameworkWndProc again.
    m_super = previous == &FrameworkWndProc ? nullptr : previous;
    std::lock_guard lock(g_mapMutex);
    WindowMap()[hwnd] = this;
}

CWnd::~CWnd() {
    // The previous procedure is put back only when one was saved. Otherwise the window keeps
    // FrameworkWndProc, which then finds no object and falls to DefWindowProcW.
    if (m_hWnd && IsWindow(m_hWnd)) {
        // The object goes first: the window lives on without it.
        std::lock_guard lock(g_mapMutex);
        WindowMap().erase(m_hWnd);
        if (m_super)
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_super));
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard lock(g_mapMutex);
    auto it = WindowMap().find(hwnd);
    // Returns only objects attached through Attach; no temporary object is made for an unknown
    // handle.
    return it == WindowMap().end() ? nullptr : it->second;
}

void AfxHookWindowCreate(CWnd* wnd) {
    tls_creating = wnd;
    SetThreadCreateHook(&FrameworkCreateHook);
}

void AfxUnhookWindowCreate() {
    SetThreadCreateHook(nullptr);
    tls_creating = nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
    // The hook stays installed only for the duration of CreateWindowExW and is removed whether
    // creation succeeds or fails. A rect of {10,20,110,70} gives a 100x50 window.
    tls_creating = this;
    SetThreadCreateHook(&FrameworkCreateHook);
    HWND hwnd = CreateWindowExW(
        exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, param);
    SetThreadCreateHook(nullptr);
    tls_creating = nullptr;
    return hwnd ? 1 : 0;
}

BOOL CWnd::DestroyWindow() {
    // Returns 0 when no window is attached.
    return m_hWnd ? plat::DestroyWindow(m_hWnd) : 0;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // Refuses when this object already owns a window, the handle is invalid, or another object
    // already owns the handle.
    if (m_hWnd || !IsWindow(hwnd) || FromHandlePermanent(hwnd))
        return 0;
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWndProc)));
    Attach(hwnd, previous);
    return 1;
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd)
        return nullptr;
    // With no saved procedure, DefWindowProcW is installed rather than leaving FrameworkWndProc in
    // place for a window that has no object.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(m_super ? m_super : &DefWindowProcW));
    {
        std::lock_guard lock(g_mapMutex);
        WindowMap().erase(hwnd);
    }
    m_hWnd = nullptr;
    m_super = nullptr;
    return hwnd;
}

namespace {

// The control a parent's message is about, for reflection to the control's object.
HWND ReflectTarget(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    // For these messages lParam is the control's own handle.
    switch (message) {
    case WM_COMMAND:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
        return reinterpret_cast<HWND>(lParam);
    case WM_DRAWITEM: {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Owner-drawn menu items have no control window to reflect to.
        return di && di->CtlType != ODT_MENU ? di->hwndItem : nullptr;
    }
    case WM_DELETEITEM: {
        const auto* di = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
        return di ? di->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        const auto* mi = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        // This message carries no control handle, so the control is looked up in the parent by its
        // id.
        return mi && mi->CtlType != ODT_MENU ? GetDlgItem(parent, static_cast<int>(mi->CtlID))
                                             : nullptr;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        return hdr ? hdr->hwndFrom : nullptr;
    }
    default:
        (void)wParam;
        return nullptr;
    }
}

} // namespace

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Reflection runs first. A control object that returns nonzero from OnChildNotify claims the
    // message with its own result, and the parent sees nothing. The child != m_hWnd check keeps a
    // window from reflecting to itself.
    if (HWND child = ReflectTarget(m_hWnd, message, wParam, lParam); child && child != m_hWnd) {
        if (CWnd* target = FromHandlePermanent(child)) {
            LRESULT result = 0;
            if (target->OnChildNotify(message, wParam, lParam, &result))
                return result;
        }
    }
    if (message == WM_COMMAND && OnCommand(wParam, lParam))
        return 0;
    if (auto it = m_handlers.find(message); it != m_handlers.end()) {
        // Copied before the call, so a handler that re-registers its own message does not destroy
        // the function while it is running.
        auto handler = it->second;
        return handler(wParam, lParam);
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_super)
        return CallWindowProcW(m_super, m_hWnd, message, wParam, lParam);
    return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return 0;
}

BOOL CWnd::IsCommandEnabled(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
    // A command counts as disabled only if an update handler ran and disabled it; with no handler
    // it is enabled.
    return !(ui.m_bHandled && !ui.m_bEnabled);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // A zero lParam covers both menus and accelerators, whatever code HIWORD holds, and both are
    // routed as CN_COMMAND. Control notifications keep their own code.
    if (lParam == 0) {
        // From a menu or an accelerator: a command its update handler disables is dropped.
        if (!IsCommandEnabled(id))
            return 1;
        return OnCmdMsg(id, CN_COMMAND, nullptr);
    }
    return OnCmdMsg(id, code, nullptr);
}

void CWnd::HandleMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    m_handlers[message] = std::move(handler);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    // Only key messages in the WM_KEYDOWN..WM_SYSKEYUP range are offered to the accelerator table.
    if (m_hAccelTable && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP)
        return TranslateAcceleratorW(m_hWnd, m_hAccelTable, msg);
    return 0;
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The automatic layout runs only when no WM_SIZE handler is registered, and it is skipped when
    // the frame is minimized.
    if (message == WM_SIZE && !HasHandler(WM_SIZE)) {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        if (wParam != SIZE_MINIMIZED)
            RecalcLayout();
        return r;
    }
    const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
    // A nonzero HIWORD of lParam marks the window menu, which is left untouched; other pop-ups are
    // updated after normal processing.
    if (message == WM_INITMENUPOPUP && !HIWORD(static_cast<std::uintptr_t>(lParam)))
        UpdateMenuItems(reinterpret_cast<HMENU>(wParam));
    return r;
}

void CFrameWnd::UpdateMenuItems(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives 0 for separators and -1 for items that open submenus.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue; // separators and pop-ups
        CCmdUI ui;
        ui.m_nID = id;
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
        if (!ui.m_bHandled)
            continue;
        if (ui.m_bEnableChanged)
            EnableMenuItem(menu, static_cast<UINT>(i),
                           MF_BYPOSITION | (ui.m_bEnabled ? MF_ENABLED : MF_GRAYED));
        if (ui.m_bCheckChanged)
            CheckMenuItem(menu, static_cast<UINT>(i),
                          MF_BYPOSITION | (ui.m_nCheck ? MF_CHECKED : MF_UNCHECKED));
        if (ui.m_bTextChanged) {
            // ModifyMenuW rewrites the item's flags, so the current state flags are read back and
            // carried over with the new text.
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            ModifyMenuW(menu, static_cast<UINT>(i), MF_BYPOSITION | (state & 0xFF0F), id,
                        ui.m_text.c_str());
        }
    }
}

void CFrameWnd::RecalcLayout() {
    if (!m_hWnd)
        return;
    RECT c;
    GetClientRect(m_hWnd, &c);
    // For example, a client area of 800x600 with a 40-pixel rebar and a 22-pixel status bar places
    // the pane at y=40 with height 538.
    int top = 0, bottom = c.bottom;
    // A bar takes room when it is to be shown (its own WS_VISIBLE), also while the frame itself
    // is still hidden: the layout made before the frame's first show must hold after it.
    auto shown = [](HWND bar) { return (GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE) != 0; };
    if (HWND rebar = GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_REBAR)); rebar && shown(rebar)) {
        const int h = static_cast<int>(SendMessageW(rebar, RB_GETBARHEIGHT, 0, 0));
        SetWindowPos(rebar, nullptr, 0, 0, c.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
        top = h;
    }
    if (HWND status = GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_STATUS_BAR));
        status && shown(status)) {
        RECT sr;
        GetWindowRect(status, &sr);
        const int h = sr.bottom - sr.top;
        SetWindowPos(status, nullptr, 0, c.bottom - h, c.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
        bottom = c.bottom - h;
    }
    if (HWND pane = GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST)))
        SetWindowPos(pane, nullptr, 0, top, c.right, std::max(0, bottom - top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
    // Routing order: active view, then the frame's own handlers, then the application; the first
    // one that handles the command stops the search.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, extra))
        return 1;
    if (CWnd::OnCmdMsg(id, code, extra))
        return 1;
    if (CWinApp* app = AfxGetApp())
        return app->OnCmdMsg(id, code, extra);
    return 0;
}

CWinApp::CWinApp() {
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::DoWaitCursor(int code) {
    // Only -1, 0 and 1 are accepted. 0 re-applies the wait cursor while the count is positive.
    if (code < -1 || code > 1)
        return;
    m_nWaitCursorCount += code;
    if (m_nWaitCursorCount > 0) {
        const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        // The cursor to restore is saved only on the 0→1 step. For Begin, Begin, End, the wait
        // cursor stays; the next End brings the count to 0 and restores it.
        if (code > 0 && m_nWaitCursorCount == 1)
            m_hcurWaitCursorRestore = previous;
        return;
    }
    if (code < 0 && m_nWaitCursorCount == 0)
        SetCursor(m_hcurWaitCursorRestore);
    // An unmatched End at count 0 briefly makes the count -1, restores nothing, and resets it to
    // 0, so the count never stays negative.
    m_nWaitCursorCount = 0;
}

void CCmdTarget::BeginWaitCursor() {
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor() {
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(-1);
}

int CWinApp::ExitInstance() {
    // After GetMessageW returns 0 this holds the WM_QUIT exit code.
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinApp::OnIdle(LONG) {
    return 0;
}

void CWinApp::HandleThreadMessage(UINT message, std::function<void(WPARAM, LPARAM)> handler) {
    m_threadHandlers[message] = std::move(handler);
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
    // Thread messages, which have no window, go only to handlers registered with
    // HandleThreadMessage.
    if (!msg->hwnd) {
        auto it = m_threadHandlers.find(msg->message);
        if (it == m_threadHandlers.end())
            return 0;
        auto handler = it->second;
        handler(msg->wParam, msg->lParam);
        return 1;
    }
    // The walk climbs parents only while the current window has the child style, so it ends at the
    // first top-level window.
    for (HWND h = msg->hwnd; h;
         h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? plat::GetParent(h) : nullptr)
        if (CWnd* wnd = CWnd::FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg))
            return 1;
    return 0;
}

BOOL CWinApp::PumpMessage() {
    // Returns 0 when GetMessageW gets WM_QUIT, which ends Run.
    if (!GetMessageW(&m_msgCur, nullptr, 0, 0))
        return 0;
    if (!PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessageW(&m_msgCur);
    }
    return 1;
}

int CWinApp::Run() {
    m_nThreadID = GetCurrentThreadId();
    // An ending signal closes the main window as the user would.
    SetEndSignalWindow(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr);
    for (;;) {
        MSG peek;
        LONG idle = 0;
        // OnIdle is called with 0, 1, 2… while the queue is empty and OnIdle keeps returning
        // nonzero. The count restarts at 0 after each burst of messages.
        while (!PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
        }
        do {
            if (!PumpMessage()) {
                // The end-signal window is cleared before ExitInstance runs.
                SetEndSignalWindow(nullptr);
                return ExitInstance();
            }
        } while (PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

CWinApp* AfxGetApp() {
    return g_app;
}

CWnd* AfxGetMainWnd() {
    return g_app ? g_app->m_pMainWnd : nullptr;
}

const WCHAR* AfxRegisterWndClass(UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex mutex;
    // One class per distinct combination of style, cursor, brush and icon. The map is never freed
    // and its nodes do not move, so the returned pointers stay valid.
    static auto* names = new std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::u16string>;
    std::lock_guard lock(mutex);
    auto key = std::make_tuple(style, cursor, background, icon);
    auto it = names->find(key);
    if (it != names->end())
        return it->second.c_str();
    std::u16string name = u"Afx:";
    // The suffix is the number of classes registered before this one, so the first class is
    // "Afx:0"; the digits are ASCII and are widened one at a time.
    for (char c : std::to_string(names->size()))
        name += static_cast<char16_t>(c);
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name.c_str();
    RegisterClassW(&wc);
    return names->emplace(key, name).first->second.c_str();
}

int AfxWinMain(CWinApp& app) {
    app.m_nThreadID = GetCurrentThreadId();
    // When InitInstance fails, ExitInstance still runs but the message loop never starts.
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}

} // namespace plat
