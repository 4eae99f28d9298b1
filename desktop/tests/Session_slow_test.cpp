// The engine session with the demo unit served: the program connects (status
// text, the drop-down's dictionaries, the mode buttons' pseudo entries); a
// unit lost while connected gives one lost-unit box, disables the bar, and
// connecting again works once the unit is back.
#include "DesktopFixture.h"

using namespace plat;
using desk::CMainBar;
using desk::LoadString;

namespace {

const std::u16string kConnected = u"接続中です。";

} // namespace

TEST_F(DesktopTest, TheProgramConnectsToTheDemoUnitAndListsItsDictionaries) {
    ServeUnit(DemoImage());
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    EXPECT_EQ(StatusText(1), kConnected);
    CMainBar& bar = m_frame->GetMainBar();
    // The drop-down holds the unit's dictionaries, the mode buttons its pseudo entries.
    desk::CDictDropButton* drop = bar.GetDropButton();
    ASSERT_NE(drop, nullptr);
    std::vector<std::u16string> names;
    for (int i = 0; i < drop->GetItemCount(); ++i) {
        std::u16string name;
        drop->GetItemName(i, name);
        names.push_back(name);
    }
    std::vector<std::u16string> listed;
    std::vector<DWORD> pseudo;
    for (int i = 1; i <= m_project->GetDictListCount(); ++i) {
        WORD id = 0;
        const WCHAR* name = nullptr;
        ASSERT_TRUE(m_project->GetDictListItem(i, &id, &name));
        if (id < 0xF001)
            listed.push_back(name);
        else if (pseudo.size() < 6)
            pseudo.push_back(id);
    }
    EXPECT_EQ(names, listed);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"GCIDE English dictionary",
                                                  u"English-Japanese (FreeDict)",
                                                  u"Japanese-English (FreeDict)", u"Mine"}))
        << "the three dictionaries, then the user dictionary";
    for (std::size_t i = 0; i < pseudo.size(); ++i)
        EXPECT_EQ(bar.GetChoiceID(static_cast<int>(i)), pseudo[i]);
    // The bar starts on the first listed dictionary, which the engine searches, and its label
    // names it; a fixed mode button whose pseudo entry the unit does not list stays off.
    WORD firstID = 0;
    const WCHAR* firstName = nullptr;
    ASSERT_TRUE(m_project->GetDictListItem(1, &firstID, &firstName));
    EXPECT_EQ(bar.GetChoiceID(bar.GetCurrentIndex()), firstID);
    EXPECT_EQ(WindowText(GetDlgItem(bar.m_hWnd, static_cast<int>(desk::IDC_DICT_LABEL))),
              std::u16string(firstName));
    const UINT fixedButtons[6] = {desk::IDC_MODE_MULTI,    desk::IDC_MODE_EXAMPLE,
                                  desk::IDC_MODE_IDIOM,    desk::IDC_MODE_JEXAMPLE,
                                  desk::IDC_MODE_MEMO,     desk::IDC_MODE_HISTORY};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(IsWindowEnabled(bar.FindButton(fixedButtons[i])->m_hWnd) != 0, i < pseudo.size())
            << i;
    EXPECT_EQ(bar.GetChoiceCount(), 6 + static_cast<int>(listed.size()));
    EXPECT_EQ(headless::MessageBoxLog().size(), 0u);
    EXPECT_TRUE(IsWindowEnabled(bar.FindButton(desk::IDC_MODE_DROP)->m_hWnd));
    EXPECT_EQ(CUserSetting::GetInstance()->GetUsbConectState(), 1);
}

TEST_F(DesktopTest, AUnitLostWhileConnectedIsReportedOnceAndConnectingAgainWorks) {
    ServeUnit(DemoImage());
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    StopUnit();
    // The keep-alive step (the engine's thread does it every second) finds the unit gone.
    EXPECT_NE(m_project->KeepUSBConnection(), 1);
    m_frame->SetInputText(u"apple", 0);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 0; }));
    Settle(300);
    EXPECT_EQ(BoxesWith(LoadString(desk::IDS_UNIT_LOST)), 1);
    EXPECT_EQ(headless::MessageBoxLog().size(), 1u);
    CMainBar& bar = m_frame->GetMainBar();
    for (UINT id :
         {desk::IDC_BTN_COPY, desk::IDC_BTN_BACK, desk::IDC_MODE_DROP, desk::IDC_MODE_MULTI})
        EXPECT_FALSE(IsWindowEnabled(bar.FindButton(id)->m_hWnd)) << id;
    EXPECT_EQ(StatusText(1), u"本体をVARDELINモードにして接続して下さい。");
    // The program still answers, and connects again once the unit is back.
    ServeUnit(DemoImage());
    m_project->CleanSoftException();
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_CONNECT, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    EXPECT_EQ(StatusText(1), kConnected);
    EXPECT_EQ(bar.GetChoiceCount(), 6 + 4);
}

TEST_F(DesktopTest, TheFirstKeyAfterConnectingFindsTheFirstDictionarysWordLibraryRead) {
    // The connect prepares the first listed dictionary's text decoder, whose word library
    // (GCIDE's, 1.3 MiB) comes in runs of 37 pages; the first key then reads no such run.
    ServeUnit(DemoImage());
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    Settle(200);
    // Runs of 37 pages (296 sectors) in the unit's log since it was last cleared.
    const auto runs = [&] {
        int n = 0;
        for (const std::string& line : m_server->ExchangeLog())
            n += line.rfind("34 len=296 ", 0) == 0 ? 1 : 0;
        return n;
    };
    m_server->ClearLog();
    TypeFrom(m_frame->GetListPane()->m_hWnd, u"t");
    EXPECT_EQ(runs(), 0) << "the first key reads no part of the word library";
    EXPECT_GT(m_project->GetActivedListDataMng()->GetItemCount(), 0) << "and lists entries";
}

// The main window connected to the demo unit, the focus in the list pane (so
// the empty input box shows its grey cue), against the reviewed picture in
// tests/golden. After a deliberate change of the look, regenerate it with
//   VARDELIN_UPDATE_GOLDEN=1 ctest --preset release -R desktop_slow_tests
// look at the new PNG, and commit it with the change.
TEST_F(DesktopTest, TheConnectedMainWindowMatchesTheReviewedPicture) {
    ServeUnit(DemoImage());
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    SetFocus(m_frame->GetListPane()->m_hWnd);
    Settle(200);
    UpdateWindow(m_frame->m_hWnd);
    TImage shown;
    ASSERT_TRUE(headless::ReadWindow(m_frame->m_hWnd, shown));
    ExpectMatchesGolden(shown, VARDELIN_DESKTOP_GOLDEN_DIR, "main-window");
}
