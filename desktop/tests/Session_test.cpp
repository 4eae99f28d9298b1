// The engine session as a user meets it: without a unit exactly one
// failed-connect box; a card file of another size than the verify-files list
// says fails the connect; an ending signal closes the program as its own close
// does. (With the demo unit: Session_slow_test.cpp.)
#include "DesktopFixture.h"

#include "desktop/ButtonArt.h"
#include "desktop/DictTables.h"
#include "platform/signals.h"
#include "tools/UnitImage.h"

using namespace plat;
using desk::CMainBar;
using desk::LoadString;

TEST_F(DesktopTest, WithoutAUnitExactlyOneFailedConnectBoxShows) {
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return !headless::MessageBoxLog().empty(); }));
    Settle(300);
    const auto boxes = headless::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].m_text, LoadString(desk::IDS_CONNECT_FAILED));
    EXPECT_EQ(boxes[0].m_type & 0xF0u, MB_ICONWARNING);
    EXPECT_EQ(StatusText(1), LoadString(desk::IDS_NOT_CONNECTED));
    EXPECT_EQ(m_frame->IsConnected(), 0);
    EXPECT_EQ(m_frame->GetMainBar().GetChoiceCount(), 0);
    // The window still shows its bar (the menu buttons and the buttons) above the panes.
    RECT bar{}, panes{};
    GetWindowRect(GetDlgItem(m_frame->m_hWnd, static_cast<int>(AFX_IDW_REBAR)), &bar);
    GetWindowRect(GetDlgItem(m_frame->m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST)), &panes);
    EXPECT_GT(bar.bottom - bar.top, 40);
    EXPECT_EQ(panes.top, bar.bottom);
    // Not connected, the bar offers nothing: every command and mode button is off, as after a
    // unit lost in the middle of a session.
    CMainBar& mainBar = m_frame->GetMainBar();
    const auto expectOff = [&](const auto& rows) {
        for (const desk::TButtonRow& row : rows)
            EXPECT_FALSE(IsWindowEnabled(mainBar.FindButton(row.m_id)->m_hWnd)) << row.m_id;
    };
    expectOff(desk::kCommandButtons);
    expectOff(desk::kModeButtons);
    // The mini button pressed anyway switches to nothing.
    SendMessageW(mainBar.m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
    Settle(50);
    EXPECT_EQ(m_app->GetSimpleFrame(), nullptr);
}

TEST_F(DesktopTest, ACardFileOfAnotherSizeThanTheVerifyListSaysFailsTheConnect) {
    // A dictionary whose data file ends in a listed name ("edData/KJN.bin", 184,567,738
    // bytes) with another size fails; the same file under a name not listed connects.
    for (const char* file : {"edData/KJX.bin", "edData/KJN.bin"}) {
        SCOPED_TRACE(file);
        tools::TUnitImage image;
        tools::TMkDictionary dict;
        dict.section = "KJN";
        dict.id = 0x0101;
        dict.name = "Kanji";
        dict.file = file;
        dict.size = 4096;
        image.dictionaries.push_back(dict);
        std::string error;
        fs::remove_all(m_temp / "image");
        ASSERT_TRUE(tools::BuildUnitImage(image, (m_temp / "image").string(), error)) << error;
        headless::ClearMessageBoxLog();
        ServeUnit(m_temp / "image");
        StartProgram();
        const bool listed = std::string(file) == "edData/KJN.bin";
        ASSERT_TRUE(PumpUntil(
            [&] { return !headless::MessageBoxLog().empty() || m_frame->IsConnected() == 1; }));
        Settle(300);
        EXPECT_EQ(m_frame->IsConnected(), listed ? 0 : 1);
        EXPECT_EQ(BoxesWith(LoadString(desk::IDS_CONNECT_FAILED)), listed ? 1 : 0);
        m_app.reset();
        m_project->DisconnectUSB();
        m_project->CleanSoftException();
        CUserSetting::GetInstance()->SetUsbConectState(0);
        StopUnit();
    }
}

TEST_F(DesktopTest, AfterAConnectTheBarIsOnTheFirstListedDictionaryAndItsLabelNamesIt) {
    // A unit that lists no pseudo entries: the bar starts on the drop-down's first dictionary
    // (the one the engine searches), and the fixed mode buttons, having none, stay off.
    ConnectLaidOut(3);
    CMainBar& bar = m_frame->GetMainBar();
    EXPECT_EQ(bar.GetCurrentIndex(), 6);
    EXPECT_EQ(bar.GetChoiceID(6), 0x0101u);
    EXPECT_EQ(WindowText(GetDlgItem(bar.m_hWnd, static_cast<int>(desk::IDC_DICT_LABEL))),
              u"Dict 1");
    EXPECT_TRUE(IsWindowEnabled(bar.FindButton(desk::IDC_MODE_DROP)->m_hWnd));
    EXPECT_EQ(SendMessageW(bar.FindButton(desk::IDC_MODE_DROP)->m_hWnd, BM_GETCHECK, 0, 0), 1);
    for (UINT id : {desk::IDC_MODE_MULTI, desk::IDC_MODE_EXAMPLE, desk::IDC_MODE_HISTORY}) {
        EXPECT_FALSE(IsWindowEnabled(bar.FindButton(id)->m_hWnd)) << id;
        EXPECT_EQ(SendMessageW(bar.FindButton(id)->m_hWnd, BM_GETCHECK, 0, 0), 0) << id;
    }
}

TEST_F(DesktopTest, AnEndingSignalClosesTheProgramAsItsOwnCloseDoes) {
    // The unit's session never lapses: only a released unit lets the next program connect.
    ConnectLaidOut(2);
    ASSERT_EQ(m_frame->IsConnected(), 1);
    const fs::path config = m_temp / "config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    m_project->DisableAutoTest(); // settings are kept outside the automatic test mode only
    headless::InjectEndSignal(SIGTERM);
    const int status = m_app->Run();
    m_project->EnableAutoTest();
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(IsWindow(m_frame->m_hWnd));
    EXPECT_TRUE(fs::is_regular_file(config / "vardelin" / "VARDELIN.dat"));
    EXPECT_TRUE(headless::MessageBoxLog().empty());

    m_app.reset();
    StartProgram();
    ASSERT_TRUE(PumpUntil(
        [&] { return !headless::MessageBoxLog().empty() || m_frame->IsConnected() == 1; }));
    EXPECT_EQ(m_frame->IsConnected(), 1) << "the unit was released";
}

TEST_F(DesktopTest, ACloseThatComesWhileABoxWaitsEndsTheBoxAndRunsAfterIt) {
    // The box's loop takes the close (an ending signal, the close button) while the code that
    // opened the box waits in it: the close must not destroy the windows and free the engine's
    // data under that code. The box ends as its cancel would, the code after it finds the
    // program as it was, and the close runs from the main loop.
    ConnectLaidOut(2);
    ASSERT_EQ(m_frame->IsConnected(), 1);
    const fs::path config = m_temp / "config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    m_project->DisableAutoTest();
    headless::AnswerMessageBoxes({headless::kAskTheUser});
    static HWND s_frame;
    static int s_answer, s_windowAfterBox, s_connectedAfterBox;
    s_frame = m_frame->m_hWnd;
    s_answer = s_windowAfterBox = s_connectedAfterBox = -1;
    // A box opened from a timer of the main loop, with the close already waiting for its loop.
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        PostMessageW(s_frame, WM_CLOSE, 0, 0);
        s_answer = MessageBoxW(s_frame, u"Read Error", u"VARDELIN", MB_OK);
        s_windowAfterBox = IsWindow(s_frame) ? 1 : 0;
        s_connectedAfterBox = CKTProject::GetDefaultObject()->GetConnectedState();
    });
    const int status = m_app->Run();
    m_project->EnableAutoTest();
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(s_answer, IDCANCEL) << "the close ends the box";
    EXPECT_EQ(s_windowAfterBox, 1) << "the main window outlives the code that opened the box";
    EXPECT_EQ(s_connectedAfterBox, 1) << "the engine's data too";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(IsWindow(m_frame->m_hWnd));
    EXPECT_TRUE(fs::is_regular_file(config / "vardelin" / "VARDELIN.dat"));
}
