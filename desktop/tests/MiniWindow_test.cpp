// The mini-dictionary window on a laid-out unit, switched to and from as a
// user does it (the main bar's mini button, the mini bar's button back): it
// comes up 400 x 240 at the bottom right corner, always on top, with the main
// window hidden; clipboard text copied in another program is searched while
// clipboard search is on, and neither while it is off nor while a pop-up is
// open; the button back brings the main window, where it stood, with the mini
// box's text (or, with the history chosen, the whole history again); its close
// box ends the program and keeps its placement and the main window's for the
// next start; it keeps its 400 x 240 minimum when dragged or placed smaller; a
// text put in (WM_DICT_SETINPUT) is searched, and no text empties the box and
// searches it; a word searched in a box that still has the keyboard when its window closes is
// saved in that box's history, once.
#include "DesktopFixture.h"

#include "desktop/Settings.h"
#include "desktop/SimpleFrm.h"
#include "platform/clipboard.h"

using namespace plat;
using desk::CSimpleFrm;
using desk::TSettingsData;

namespace {

class MiniSwitchTest : public DesktopTest {
protected:
    /// Types into the mini window's input box and presses the mini bar's button back.
    void TypeAndGoBack(CSimpleFrm* mini, const std::u16string& text) {
        SetFocus(mini->GetInputBox()->GetEditHwnd());
        headless::TypeText(text);
        Settle(100);
        SendMessageW(mini->GetBar().m_hWnd, WM_COMMAND, desk::IDC_MINI_NORMAL, 0);
        Settle(200);
    }
};

class MiniWindowTest : public MiniSwitchTest {
protected:
    void SetUp() override {
        MiniSwitchTest::SetUp();
        CUserSetting::GetInstance()->SetCBViewInvalid(0);
        ConnectLaidOut(2);
        Settle(100);
    }
    void TearDown() override {
        CUserSetting::GetInstance()->SetCBViewInvalid(0);
        m_project->SetSimpleMode(0);
        MiniSwitchTest::TearDown();
    }
    /// The main bar's mini button with a text in the main input box.
    CSimpleFrm* SwitchToMini(const std::u16string& text) {
        m_frame->GetMainBar().SetBoxText(text);
        SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
        Settle(200);
        return m_app->GetSimpleFrame();
    }
    std::u16string BoxText(CSimpleFrm* mini) { return WindowText(mini->GetInputBox()->m_hWnd); }
};

} // namespace

TEST_F(MiniWindowTest, TheMiniButtonShowsA400By240WindowAtTheBottomRightOnTop) {
    CSimpleFrm* mini = SwitchToMini(u"carried");
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(m_project->IsSimpleMode(), 1);
    EXPECT_EQ(m_app->GetActiveFrame(), static_cast<CWnd*>(mini));
    RECT r;
    GetWindowRect(mini->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 240);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_FALSE(IsZoomed(mini->m_hWnd));
    EXPECT_TRUE(GetWindowLongPtrW(mini->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(mini->m_hWnd));
    EXPECT_FALSE(IsWindowVisible(m_frame->m_hWnd));
    // The main box's text went over and the main box was emptied.
    EXPECT_EQ(BoxText(mini), u"carried");
    EXPECT_EQ(WindowText(m_frame->GetInputBox()->m_hWnd), u"");
    // A second press while the mini window is in use changes nothing.
    PostThreadMessageW(GetCurrentThreadId(), desk::WM_DICT_MINIMODE, 0, 0);
    Settle(50);
    EXPECT_EQ(m_app->GetSimpleFrame(), mini);
    // The mini window answers what it does not do with -1 and changes nothing.
    EXPECT_EQ(SendMessageW(mini->m_hWnd, desk::WM_DICT_VIEWHISTORY, 0, 0), -1);
    EXPECT_EQ(m_project->IsSimpleMode(), 1);
}

TEST_F(MiniWindowTest, ClipboardTextIsSearchedOnlyWhileOnAndNoPopupIsOpen) {
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    headless::SetClipboardTextFromOutside(u"apple");
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"apple");
    EXPECT_EQ(mini->m_szInput, std::u16string(u"apple")) << "the pasted text was searched";
    EXPECT_EQ(WindowText(m_frame->GetInputBox()->m_hWnd), u"") << "the hidden main window waits";

    // While a pop-up is open nothing happens.
    CWnd* focus = m_app->GetFocusWnd();
    m_app->SetModalWindow(mini, 1);
    headless::SetClipboardTextFromOutside(u"banana");
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"apple");
    m_app->SetModalWindow(focus, 0);

    // Clipboard search off (the main window's menu command): nothing either.
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_CBSEARCH_OFF, 0);
    headless::SetClipboardTextFromOutside(u"cherry");
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"apple");
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_CBSEARCH_ON, 0);
    headless::SetClipboardTextFromOutside(u"damson");
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"damson");
}

TEST_F(MiniWindowTest, ATextPutInIsSearchedAndNoTextEmptiesTheBoxAndSearchesThat) {
    // As the automatic test's INPUT puts a text in: searched, as typing it would be.
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    desk::CListerView* list = mini->GetListPane();
    EXPECT_EQ(
        SendMessageW(mini->m_hWnd, desk::WM_DICT_SETINPUT, 0, reinterpret_cast<LPARAM>(u"  apple")),
        -1);
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"apple") << "leading spaces are skipped";
    EXPECT_EQ(list->m_strSearchText, u"apple");
    // No text: the box is emptied and the empty box searched, so the list does not go on
    // showing what "apple" found.
    EXPECT_EQ(SendMessageW(mini->m_hWnd, desk::WM_DICT_SETINPUT, 0, 0), -1);
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"");
    EXPECT_EQ(list->m_strSearchText, u"");
}

TEST_F(MiniWindowTest, TheButtonBackBringsTheMainWindowWithTheMiniText) {
    RECT before;
    GetWindowRect(m_frame->m_hWnd, &before);
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    TypeAndGoBack(mini, u"word");
    EXPECT_EQ(m_project->IsSimpleMode(), 0);
    EXPECT_EQ(m_app->GetActiveFrame(), static_cast<CWnd*>(m_frame));
    EXPECT_TRUE(IsWindowVisible(m_frame->m_hWnd));
    EXPECT_FALSE(IsWindowVisible(mini->m_hWnd));
    EXPECT_FALSE(IsZoomed(m_frame->m_hWnd));
    RECT after;
    GetWindowRect(m_frame->m_hWnd, &after);
    EXPECT_TRUE(EqualRect(&after, &before))
        << "the main window comes back where it stood, at " << after.left << "," << after.top;
    EXPECT_EQ(WindowText(m_frame->GetInputBox()->m_hWnd), u"word");
    EXPECT_EQ(m_frame->GetListPane()->m_strSearchText, u"word") << "and searched it";
    EXPECT_EQ(BoxText(mini), u"") << "the mini box is left empty";
    // Clipboard text now goes to the main window, not to the hidden mini window.
    headless::SetClipboardTextFromOutside(u"pear");
    Settle(100);
    EXPECT_EQ(BoxText(mini), u"");
    EXPECT_EQ(WindowText(m_frame->GetInputBox()->m_hWnd), u"pear");
    // The next switch shows the same window again.
    EXPECT_EQ(SwitchToMini(u"again"), mini);
    EXPECT_EQ(BoxText(mini), u"again");
}

TEST_F(MiniWindowTest, ItsCloseBoxEndsTheProgramAndKeepsItsPlacementAndWidth) {
    RECT main;
    GetWindowRect(m_frame->m_hWnd, &main);
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    SetFocus(mini->GetInputBox()->GetEditHwnd());
    headless::TypeText(u"kept");
    Settle(100);
    SetFocus(mini->GetListPane()->m_hWnd); // leaving the box puts the text in its history
    Settle(100);
    RECT r;
    GetWindowRect(mini->m_hWnd, &r);
    SendMessageW(mini->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(m_app->GetSimpleFrame(), nullptr);
    EXPECT_EQ(m_frame->m_MiniPlacement.length, sizeof(WINDOWPLACEMENT));
    const RECT& kept = m_frame->m_MiniPlacement.rcNormalPosition;
    EXPECT_EQ(kept.right - kept.left, r.right - r.left);
    EXPECT_EQ(kept.bottom - kept.top, r.bottom - r.top);
    EXPECT_GT(m_frame->m_nMiniListWidth, 0);
    ASSERT_EQ(m_frame->m_MiniHistoryToSave.size(), 1u);
    EXPECT_EQ(m_frame->m_MiniHistoryToSave[0], u"kept");
    // The main window was asked to close: the program ends.
    MSG msg{};
    bool closing = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        closing = closing || (msg.hwnd == m_frame->m_hWnd && msg.message == WM_CLOSE);
    EXPECT_TRUE(closing);
    // Its close saves the main window's place as the user left it, not the docked one.
    const RECT saved = m_frame->CollectSettings().mainPlacement.rcNormalPosition;
    EXPECT_TRUE(EqualRect(&saved, &main)) << "saved at " << saved.left << "," << saved.top;
}

TEST_F(MiniWindowTest, AMainWindowTheDesktopMaximisedComesBackMaximisedAndIsSavedSo) {
    RECT normal;
    GetWindowRect(m_frame->m_hWnd, &normal);
    headless::MaximizeFromDesktop(m_frame->m_hWnd, true);
    Settle(50);
    ASSERT_TRUE(IsZoomed(m_frame->m_hWnd));
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    TypeAndGoBack(mini, u"");
    EXPECT_TRUE(IsWindowVisible(m_frame->m_hWnd));
    EXPECT_TRUE(IsZoomed(m_frame->m_hWnd));
    EXPECT_TRUE(headless::Maximized(m_frame->m_hWnd)) << "the desktop shows it maximised";
    const WINDOWPLACEMENT saved = m_frame->CollectSettings().mainPlacement;
    EXPECT_EQ(saved.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(EqualRect(&saved.rcNormalPosition, &normal));
}

TEST_F(MiniWindowTest, ClosingTheMainWindowKeepsTheHiddenMiniWindowsHistory) {
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    SetFocus(mini->GetInputBox()->GetEditHwnd());
    headless::TypeText(u"looked up");
    Settle(100);
    SetFocus(mini->GetListPane()->m_hWnd);
    Settle(50);
    SendMessageW(mini->GetBar().m_hWnd, WM_COMMAND, desk::IDC_MINI_NORMAL, 0);
    Settle(200);
    ASSERT_FALSE(IsWindowVisible(mini->m_hWnd));
    SendMessageW(m_frame->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(m_frame->m_MiniHistoryToSave, std::vector<std::u16string>{u"looked up"});
    EXPECT_EQ(m_frame->m_MiniPlacement.length, sizeof(WINDOWPLACEMENT));
}

TEST_F(MiniWindowTest, AWordSearchedInABoxThatKeepsTheFocusIsSavedInItsHistoryOnce) {
    // A word typed (which searches it), then Enter, and the window closed with the keyboard
    // still in the box (its close box, Alt+F4): the saved history holds the word, once, and a
    // restart lists it once. The main window first, then the mini window's close box.
    const fs::path config = m_temp / "config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string path = (config / "vardelin" / "VARDELIN.dat").string();
    const auto typeAndEnter = [&](desk::CFrameKT* frame, const std::u16string& word) {
        const HWND edit = frame->GetInputBox()->GetEditHwnd();
        SetFocus(edit);
        headless::TypeText(word);
        Settle(100);
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        Settle(100);
        EXPECT_EQ(GetFocus(), edit) << "the box keeps the keyboard";
    };
    // The close saves the settings only outside the test mode.
    const auto closeAndRead = [&](HWND window) {
        m_project->DisableAutoTest();
        PostMessageW(window, WM_CLOSE, 0, 0);
        const bool ended = PumpUntil([&] { return !IsWindow(m_frame->m_hWnd); }, 5000);
        m_project->EnableAutoTest();
        EXPECT_TRUE(ended);
        desk::TSettingsData d;
        EXPECT_TRUE(desk::ReadSettingsFile(path, 100, d)) << path;
        return d;
    };

    typeAndEnter(m_frame, u"circle");
    TSettingsData saved = closeAndRead(m_frame->m_hWnd);
    EXPECT_EQ(saved.mainHistory, std::vector<std::u16string>{u"circle"});

    m_app.reset();
    m_project->DisableAutoTest(); // nor reads them
    StartProgram();
    m_project->EnableAutoTest();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    Settle(100);
    EXPECT_EQ(m_frame->CollectSettings().mainHistory, std::vector<std::u16string>{u"circle"})
        << "the box lists it once";
    typeAndEnter(m_frame, u"circle");
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    typeAndEnter(mini, u"square");
    saved = closeAndRead(mini->m_hWnd);
    EXPECT_EQ(saved.mainHistory, std::vector<std::u16string>{u"circle"});
    EXPECT_EQ(saved.miniHistory, std::vector<std::u16string>{u"square"});
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(MiniWindowTest, ADisconnectEmptiesAndHidesTheMiniWindowAndBringsTheMainWindowBack) {
    CSimpleFrm* mini = SwitchToMini(u"gone");
    ASSERT_NE(mini, nullptr);
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_DISCONNECT, 0);
    Settle(100);
    EXPECT_EQ(m_project->IsSimpleMode(), 0);
    EXPECT_FALSE(IsWindowVisible(mini->m_hWnd));
    EXPECT_TRUE(IsWindowVisible(m_frame->m_hWnd));
    EXPECT_EQ(BoxText(mini), u"");
    EXPECT_EQ(WindowText(m_frame->GetInputBox()->m_hWnd), u"");
    EXPECT_EQ(m_frame->IsConnected(), 0);
    // Not connected, the mini button does nothing.
    PostThreadMessageW(GetCurrentThreadId(), desk::WM_DICT_MINIMODE, 0, 0);
    Settle(50);
    EXPECT_EQ(m_project->IsSimpleMode(), 0);
}

TEST_F(MiniSwitchTest, BackFromTheMiniWindowTheChosenHistoryIsListedAgain) {
    // A unit whose list holds the history as a pseudo entry (a fixed mode button).
    tools::TUnitImage image;
    tools::TMkDictionary dict;
    dict.section = "D1";
    dict.id = 0x0101;
    dict.name = "Dict 1";
    dict.file = "edData/D1.bin";
    image.dictionaries.push_back(dict);
    tools::TMkDictionary history;
    history.section = "HIST";
    history.id = 0xF009;
    history.name = "History";
    history.multi = "MultiDicts";
    history.searchList = "D1";
    image.dictionaries.push_back(history);
    image.history = std::vector<tools::TMkEntry>{{0x0101, 1, 0}};
    std::string error;
    ASSERT_TRUE(tools::BuildUnitImage(image, (m_temp / "image").string(), error)) << error;
    ServeUnit(m_temp / "image");
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    // The history is the first choice (the first fixed mode button).
    SendMessageW(m_frame->m_hWnd, desk::WM_DICT_SELECTDICT, 1, 0);
    Settle(100);
    ASSERT_EQ(m_frame->IsHistoryOrMemo(), 1);
    HWND box = m_frame->GetInputBox()->m_hWnd;
    ASSERT_EQ(WindowText(box), u" ");
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
    Settle(200);
    CSimpleFrm* mini = m_app->GetSimpleFrame();
    ASSERT_NE(mini, nullptr);
    TypeAndGoBack(mini, u"word");
    EXPECT_EQ(m_project->IsSimpleMode(), 0);
    EXPECT_EQ(m_frame->IsHistoryOrMemo(), 1);
    // The choice was selected again: its box shows " " and is off, and the whole history is
    // listed (its search text is "a"), not a search of the mini window's text.
    EXPECT_EQ(WindowText(box), u" ");
    EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_EQ(m_frame->GetListPane()->m_strSearchText, u"a");
    m_project->SetSimpleMode(0);
}

TEST_F(MiniWindowTest, ItKeepsItsMinimumOf400By240WhenDraggedOrPlacedSmaller) {
    CSimpleFrm* mini = SwitchToMini(u"");
    ASSERT_NE(mini, nullptr);
    RECT r;
    GetWindowRect(mini->m_hWnd, &r);
    // Wider first, then dragged too narrow and too low by its top left corner.
    SetWindowPos(mini->m_hWnd, nullptr, r.right - 600, r.bottom - 400, 600, 400, SWP_NOZORDER);
    headless::DragBorder(mini->m_hWnd, WMSZ_TOPLEFT,
                         {RECT{r.right - 500, r.bottom - 300, r.right, r.bottom},
                          RECT{r.right - 150, r.bottom - 90, r.right, r.bottom}});
    Settle(50);
    GetWindowRect(mini->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 240);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN)) << "the dragged corner stopped";
    EXPECT_EQ(mini->GetTextPane()->m_nSizing, 0) << "the drag ended";
    // Placed smaller by a program: the same minimum.
    SetWindowPos(mini->m_hWnd, nullptr, 0, 0, 100, 50, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(mini->m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 240);
}

TEST_F(MiniSwitchTest, WithTheDesktopsFrameDockedAndRestoredWindowsStayOnTheWorkArea) {
    // A panel takes the screen's bottom 28 pixels; the window manager's frame is 1, 20, 1, 5.
    const RECT work{0, 0, 1024, 740};
    const headless::CDesktopShape shape(RECT{1, 20, 1, 5}, work);
    ConnectLaidOut(2);
    Settle(100);
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
    Settle(200);
    CSimpleFrm* mini = m_app->GetSimpleFrame();
    ASSERT_NE(mini, nullptr);
    for (HWND docked : {mini->m_hWnd, m_frame->m_hWnd}) {
        RECT r;
        GetWindowRect(docked, &r);
        EXPECT_EQ(r.right, 1023) << "the frame's right edge at the work area's";
        EXPECT_EQ(r.bottom, 735) << "the frame's bottom edge at the work area's";
    }
    SendMessageW(mini->GetBar().m_hWnd, WM_COMMAND, desk::IDC_MINI_NORMAL, 0);
    Settle(100);
    m_project->SetSimpleMode(0);
    // A restored place comes back into the work area with its frame; one that fits stays.
    const struct {
        RECT saved;
        RECT placed;
    } cases[] = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},
        {{272, 382, 1282, 1064}, {13, 53, 1023, 735}}, // past the right and bottom edges
        {{-300, -50, 100, 250}, {1, 20, 401, 320}},    // past the left and top edges
        {{0, 0, 1024, 768}, {1, 20, 1025, 788}},       // larger: caption and left edge shown
    };
    for (const auto& c : cases) {
        RECT r = c.saved;
        desk::KeepOnWorkArea(r, m_frame->m_hWnd);
        EXPECT_TRUE(EqualRect(&r, &c.placed))
            << c.saved.left << "," << c.saved.top << " -> " << r.left << "," << r.top;
    }
}

TEST_F(MiniSwitchTest, InTheAutomaticTestModeItsPanesAreAsHighAsTheMainWindows) {
    ConnectLaidOut(2);
    Settle(100);
    // The test settings give both windows one place; the mini window is made that high less
    // the main bar and grows by its own bar.
    WINDOWPLACEMENT kept{};
    kept.length = sizeof kept;
    GetWindowPlacement(m_frame->m_hWnd, &kept);
    m_frame->m_MiniPlacement = kept;
    desk::g_nTestMode = 1;
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
    Settle(200);
    desk::g_nTestMode = 0;
    CSimpleFrm* mini = m_app->GetSimpleFrame();
    ASSERT_NE(mini, nullptr);
    ASSERT_TRUE(IsWindowVisible(mini->m_hWnd));
    RECT main{}, small{}, bar{};
    GetClientRect(m_frame->GetListPane()->m_hWnd, &main);
    GetClientRect(mini->GetListPane()->m_hWnd, &small);
    GetClientRect(mini->GetBar().m_hWnd, &bar);
    EXPECT_GT(bar.bottom, 0);
    EXPECT_EQ(small.bottom, main.bottom);
    RECT r;
    GetWindowRect(mini->m_hWnd, &r);
    EXPECT_EQ(r.bottom - r.top, kept.rcNormalPosition.bottom - kept.rcNormalPosition.top -
                                    m_frame->GetMainBar().GetBarHeight() + bar.bottom);
    m_project->SetSimpleMode(0);
}
