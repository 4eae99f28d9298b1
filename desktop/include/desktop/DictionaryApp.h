// CDictionaryApp: the program's application object. It starts the program
// (engine singletons, the static tables, the main window, the connect command)
// and afterwards receives the program's thread messages, which the search
// thread, the bars and the engine post with no window, and hands each to the
// frame that is active at that moment. It also keeps the process-wide state
// every window uses: the focus window, the count of open modal windows and
// the mini-dictionary window's pointer.
#pragma once

#include "desktop/Resource.h"
#include "platform/framework.h"

#include <memory>
#include <set>
#include <string>

class CUserSetting;

namespace desk {

class CAutoTestRunner;
class CFrameKT;
class CMainFrame;
class CSimpleFrm;

/// Test mode set by the command line: 1 automatic test with a script, 3 plain test mode, else 0.
extern int g_nTestMode;

class CDictionaryApp : public plat::CWinApp {
public:
    CDictionaryApp();
    ~CDictionaryApp() override;

    /// Start-up; FALSE (with a message on stderr) when the main window cannot be made.
    BOOL InitInstance() override;
    BOOL PreTranslateMessage(plat::MSG* msg) override;
    BOOL OnIdle(LONG count) override;

    /// The main window, or the mini-dictionary window while the engine's simple mode is on
    /// and that window is open.
    plat::CWnd* GetActiveFrame();
    /// The mini-dictionary window while it is open (shown or hidden), else null.
    CFrameKT* GetMiniFrame() const;
    CSimpleFrm* GetSimpleFrame() const { return m_nMiniClosed ? nullptr : m_pMiniFrame; }
    /// WM_DICT_MINIMODE: the mini window takes the place of the main window (made at the
    /// first switch), with the carried text searched.
    void OnMiniMode();
    /// WM_DICT_NORMALMODE: the main window comes back with the carried text. `force` switches
    /// back also without a connection (a disconnect).
    void OnNormalMode(bool force = false);
    /// The mini window closes: it is deleted when the next one is made or the program ends.
    void OnMiniClosed(CSimpleFrm* frame);
    CMainFrame* GetMainFrame() const;
    void SetFocusWnd(plat::CWnd* wnd);
    /// The stored focus window while it lives, else the active frame's input box.
    plat::CWnd* GetFocusWnd();
    /// Stores the focus window; opening != 0 counts the modal depth up (1), else
    /// down when above 0 (-1) or leaves it at 0 (0).
    int SetModalWindow(plat::CWnd* wnd, int opening);
    /// A modal window of the program has closed: the modal depth goes down and `wnd` (the
    /// window that had the keyboard before it opened) becomes the focus window and gets the
    /// keyboard back when it is shown and enabled.
    void ModalClosed(plat::CWnd* wnd);
    int IsModalOpen() const { return m_nModalDepth > 0 ? 1 : 0; }
    int GetModalDepth() const { return m_nModalDepth; }
    /// The active frame's SetInputText while connected without a pending soft exception.
    void SetActiveInput(const WCHAR* text, int mode);
    /// A letter typed in a pane starts the active frame's input: the box takes the letter and
    /// the caret stands after it, so that the letters typed next follow it.
    void TypeIntoInput(WCHAR letter);
    void SetActiveStatus(const WCHAR* text, int pane);
    static int IsCtrlDown();
    void CopyPanesToClipboard();
    void SetCarriedText(const std::u16string& text) { m_strCarriedText = text; }
    const std::u16string& GetCarriedText() const { return m_strCarriedText; }
    /// Moves a window, keeping its size, to the bottom right corner of the work area.
    static void DockBottomRight(plat::CWnd* wnd);
    /// The unit's device ID, empty when the engine has none.
    std::u16string GetDeviceID();
    /// Shows the about box (command 57664).
    void OnAppAbout();
    void OnMouseMoveHook() {}
    /// One step of the test script (idle processing in the automatic test mode): TRUE when
    /// the next step may follow at once, FALSE when the posted message must be handled first.
    BOOL RunTestStep();
    /// A close of `frame` came while a loop of a box, a menu or a drag ran inside another
    /// message's handler: returns TRUE when it was put off. The loops end (a box as its cancel
    /// would) and the close comes back to `frame` once the main loop idles, so that no code
    /// that opened a box goes on after its windows were destroyed and the engine's data freed.
    BOOL CloseAfterLoops(HWND frame);
    /// A dictionary's damaged data is told to the user once a connection: TRUE the first time
    /// it is asked for `dictID` since ForgetToldDamage (at each connect).
    BOOL FirstToldOfDamage(WORD dictID) { return m_ToldDamage.insert(dictID).second ? 1 : 0; }
    void ForgetToldDamage() { m_ToldDamage.clear(); }
    /// The automatic test's runner, null outside test mode 1.
    CAutoTestRunner* GetTestRunner() const { return m_pTestRunner.get(); }

private:
    /// The window of the open pop-up (the active frame's view 7 while a modal window is
    /// open), else null.
    plat::CWnd* GetOpenPopup();

    void RouteThreadMessages();

    CUserSetting* m_pSetting = nullptr;
    plat::CWnd* m_pFocusWnd = nullptr;
    HWND m_hFocusWnd = nullptr;
    int m_nModalDepth = 0;
    HWND m_hCloseLater = nullptr; // a frame whose close waits for the loops to end
    std::set<WORD> m_ToldDamage;  // dictionaries whose damaged data the user was told of
    UINT m_nSavedCaretBlink = 0;
    CSimpleFrm* m_pMiniFrame = nullptr;
    std::u16string m_strCarriedText;
    int m_nMiniClosed = 1;
    std::unique_ptr<CAutoTestRunner> m_pTestRunner;
};

/// The application object (null before one was made).
CDictionaryApp* GetApp();

} // namespace desk
