// The class library's core that the program's windows derive from: command
// targets with command and update handlers, window objects over window
// handles, frames that translate accelerators and route commands, and the
// application object with its message loop.
//
// Handlers are registered in code (HandleCommand, HandleUpdate, HandleMessage)
// rather than through message-map macros; a class may also override
// WindowProc. Commands from menus and accelerators (WM_COMMAND with lParam 0)
// first ask the update handlers: a command left disabled is dropped.
// Commands travel from the frame to its active view, the frame itself, and
// the application. Thread messages (no window) go to the application's
// thread-message handlers from PreTranslateMessage.
#pragma once

#include "platform/window.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace plat {

inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

/// What an update handler may change about a command.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = 1);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = 1) { SetCheck(on ? 1 : 0); }
    virtual void SetText(const WCHAR* text);

    UINT m_nID = 0;
    BOOL m_bEnabled = 1;
    int m_nCheck = 0;
    bool m_bEnableChanged = false;
    bool m_bCheckChanged = false;
    std::u16string m_text;
    bool m_bTextChanged = false;
    /// Set when an update handler ran for the command.
    bool m_bHandled = false;
};

class CCmdTarget {
public:
    using TCommand = std::function<void()>;
    using TUpdate = std::function<void(CCmdUI*)>;

    virtual ~CCmdTarget() = default;
    /// Registers the handler of a command (notification code 0) or of a control's notification
    /// code.
    void HandleCommand(UINT id, TCommand handler, int code = CN_COMMAND);
    void HandleCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void HandleUpdate(UINT id, TUpdate handler);
    void HandleUpdateRange(UINT first, UINT last, TUpdate handler);
    /// Runs this target's handler of a command (code CN_COMMAND or a
    /// notification code) or update (CN_UPDATE_COMMAND_UI, extra the CCmdUI);
    /// TRUE when it had one.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra);
    /// The application's wait cursor (CWinApp::DoWaitCursor with 1 and -1).
    void BeginWaitCursor();
    void EndWaitCursor();

private:
    std::map<std::pair<UINT, int>, TCommand> m_commands;
    std::vector<std::tuple<UINT, UINT, std::function<void(UINT)>>> m_commandRanges;
    std::map<UINT, TUpdate> m_updates;
    std::vector<std::tuple<UINT, UINT, TUpdate>> m_updateRanges;
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    /// The object attached to a window, null when it has none.
    static CWnd* FromHandlePermanent(HWND hwnd);
    static CWnd* FromHandle(HWND hwnd) { return FromHandlePermanent(hwnd); }

    /// Makes the window and attaches this object before its first message. FALSE on failure.
    virtual BOOL CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* windowName,
                          DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          void* param = nullptr);
    virtual BOOL DestroyWindow();
    /// Attaches this object to an existing window by replacing its procedure.
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }

    /// The window procedure of the object: WM_COMMAND through OnCommand, then
    /// the handlers registered with HandleMessage, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    /// The procedure the window had before (its class's), or the default one.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* msg);
    /// Routes WM_COMMAND; TRUE when handled or dropped as disabled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    /// Called after WM_NCDESTROY, when the window is gone.
    virtual void PostNcDestroy() {}
    /// Registers a handler of a window message for this object.
    void HandleMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
    /// Asks this command's update handlers; FALSE when one disabled it.
    BOOL IsCommandEnabled(UINT id);
    /// A message the parent got about this control (WM_COMMAND notification,
    /// WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_CTLCOLOR*, WM_VSCROLL /
    /// WM_HSCROLL, WM_NOTIFY), offered to the control's object first; TRUE
    /// when it handled it (the answer in *result).
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) {
        return SendMessageW(m_hWnd, m, w, l);
    }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) { return PostMessageW(m_hWnd, m, w, l); }
    CWnd* GetParent() const { return FromHandlePermanent(plat::GetParent(m_hWnd)); }

    HWND m_hWnd = nullptr;

protected:
    /// TRUE when a handler of the message was registered with HandleMessage.
    bool HasHandler(UINT message) const { return m_handlers.count(message) != 0; }

private:
    friend LRESULT FrameworkWndProc(HWND, UINT, WPARAM, LPARAM);
    friend void AfxHookWindowCreate(CWnd*);
    friend void FrameworkCreateHook(HWND);
    void Attach(HWND hwnd, WNDPROC previous);
    WNDPROC m_super = nullptr;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_handlers;
};

/// Child IDs the frame lays out: the rebar and status bar, and the first pane (view or splitter).
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801, AFX_IDW_REBAR = 0xE81C,
                      AFX_IDW_PANE_FIRST = 0xE900;

class CFrameWnd : public CWnd {
public:
    /// Translates the frame's accelerators before the message is dispatched.
    BOOL PreTranslateMessage(MSG* msg) override;
    /// WM_INITMENUPOPUP runs the update handlers of the pop-up's items and
    /// applies their enable, check and text; WM_SIZE lays the frame out unless
    /// a handler of WM_SIZE was registered (it may call RecalcLayout itself).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    /// Puts the rebar (AFX_IDW_REBAR) at the top, the status bar
    /// (AFX_IDW_STATUS_BAR) at the bottom and the first pane
    /// (AFX_IDW_PANE_FIRST) in between.
    virtual void RecalcLayout();
    /// Runs the update handlers of a pop-up menu's items against this frame.
    void UpdateMenuItems(HMENU menu);
    /// The active view first, then the frame, then the application.
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    void SetActiveView(CWnd* view) { m_pViewActive = view; }
    CWnd* GetActiveView() const { return m_pViewActive; }

    HACCEL m_hAccelTable = nullptr;
    CWnd* m_pViewActive = nullptr;
};

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance() { return 1; }
    /// Returns the exit code (WM_QUIT's wParam).
    virtual int ExitInstance();
    /// The message loop: idle work while the queue is empty, then each message
    /// through PumpMessage; returns ExitInstance() after WM_QUIT.
    virtual int Run();
    /// Thread messages to their handlers; window messages to the windows from
    /// the target up to its top-level window. TRUE when the message was used.
    virtual BOOL PreTranslateMessage(MSG* msg);
    /// Idle work; return TRUE for more idle calls before waiting.
    virtual BOOL OnIdle(LONG count);
    /// Takes and handles one message; FALSE at WM_QUIT.
    virtual BOOL PumpMessage();
    /// Registers the handler of a thread message.
    void HandleThreadMessage(UINT message, std::function<void(WPARAM, LPARAM)> handler);
    /// The counted wait cursor: 1 begins one (the first keeps the cursor shown before), -1
    /// ends one (the last brings that cursor back; more ends than begins do nothing), 0
    /// shows it again while any is begun.
    virtual void DoWaitCursor(int code);
    int GetWaitCursorCount() const { return m_nWaitCursorCount; }

    CWnd* m_pMainWnd = nullptr;
    DWORD m_nThreadID = 0;
    MSG m_msgCur{};

private:
    std::map<UINT, std::function<void(WPARAM, LPARAM)>> m_threadHandlers;
    int m_nWaitCursorCount = 0;
    HCURSOR m_hcurWaitCursorRestore = nullptr;
};

/// The next window the calling thread makes gets this object attached before
/// its first message (dialogs made from templates use it); AfxUnhookWindowCreate
/// cancels a hook that found no window.
void AfxHookWindowCreate(CWnd* wnd);
void AfxUnhookWindowCreate();

/// The application object (the last one made), null before.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
/// Registers (once per combination) a window class for framework windows and returns its name.
const WCHAR* AfxRegisterWndClass(UINT style, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                 HICON icon = nullptr);
/// InitInstance, then Run when it succeeded; returns the exit code.
int AfxWinMain(CWinApp& app);

} // namespace plat
