// The colour settings dialog as a user drives it: OK stores all nine
// colours of the working copy, Cancel none; the defaults button changes only
// the copy; a click on a swatch opens the chooser for that colour like its
// button, the chooser being the application's modal window while it is open,
// and a chooser closed with Cancel changes nothing. The dialog shows the
// program's icon.
#include "DesktopFixture.h"

#include "desktop/ColorSettingDlg.h"
#include "desktop/Resource.h"
#include "platform/dialog.h"

using namespace plat;

namespace {

void ClickCentre(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

/// Sets the user's nine colours to 0x010101 * (i + 1) and returns them.
std::vector<COLORREF> SetOddColours() {
    std::vector<COLORREF> colours;
    for (int i = 0; i < 9; ++i) {
        colours.push_back(0x010101u * static_cast<COLORREF>(i + 1));
        CUserSetting::GetInstance()->SetCustomColor(i, colours.back());
    }
    return colours;
}

std::vector<COLORREF> UserColours() {
    std::vector<COLORREF> colours;
    for (int i = 0; i < 9; ++i)
        colours.push_back(CUserSetting::GetInstance()->GetCustomColor(i));
    return colours;
}

} // namespace

class ColorSettingTest : public DesktopTest {
protected:
    void TearDown() override {
        COLORREF defaults[9];
        CUserSetting::ResetCustomColor(defaults);
        for (int i = 0; i < 9; ++i)
            CUserSetting::GetInstance()->SetCustomColor(i, defaults[i]);
        DesktopTest::TearDown();
    }
    /// Runs the dialog; the steps run in order at idle moments of the modal loops, a
    /// chooser step (true) only once the colour chooser is the dialog that is idle.
    INT_PTR Run(desk::CColorSettingDlg& dialog,
                std::vector<std::pair<bool, std::function<void(HWND)>>> steps) {
        std::size_t step = 0;
        auto onIdle = [&](WPARAM, LPARAM lp) -> LRESULT {
            HWND dlg = reinterpret_cast<HWND>(lp);
            const bool isChooser = GetDlgItem(dlg, 706) != nullptr;
            if (step < steps.size() && steps[step].first == isChooser)
                steps[step++].second(dlg);
            return 0;
        };
        dialog.HandleMessage(WM_ENTERIDLE, onIdle);
        m_frame->HandleMessage(WM_ENTERIDLE, onIdle);
        return dialog.DoModal();
    }
};

TEST_F(ColorSettingTest, DefaultsThenCancelKeepAndDefaultsThenOkStoreAllNine) {
    ConnectLaidOut(2);
    const std::vector<COLORREF> odd = SetOddColours();
    COLORREF defaults[9];
    CUserSetting::ResetCustomColor(defaults);
    {
        desk::CColorSettingDlg dialog(m_frame);
        EXPECT_EQ(Run(dialog, {{false, [](HWND dlg) { ClickCentre(dlg, desk::IDC_COLOR_RESET); }},
                               {false, [](HWND dlg) { ClickCentre(dlg, IDCANCEL); }}}),
                  IDCANCEL);
        EXPECT_EQ(dialog.GetWorkingColor(2), defaults[2]) << "the copy took the defaults";
        EXPECT_EQ(UserColours(), odd) << "Cancel stores nothing";
        m_app->SetModalWindow(m_frame, 0); // as an opener does
    }
    // The main window's colour command, as the menu sends it (enabled while connected).
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_COLOR_SETTING));
    const int depth = m_app->GetModalDepth();
    std::size_t step = 0;
    m_frame->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
        HWND dlg = reinterpret_cast<HWND>(lp);
        if (step == 0)
            ClickCentre(dlg, desk::IDC_COLOR_RESET);
        else if (step == 1)
            ClickCentre(dlg, IDOK);
        ++step;
        return 0;
    });
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_COLOR_SETTING, 0);
    EXPECT_EQ(UserColours(), std::vector<COLORREF>(defaults, defaults + 9)) << "OK stores all nine";
    EXPECT_EQ(m_app->GetModalDepth(), depth) << "the dialog counts the depth up, its opener down";
}

TEST_F(ColorSettingTest, ASwatchClickPicksItsColourAndAChooserCancelChangesNothing) {
    StartProgram();
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_COLOR_SETTING)) << "not connected";
    const std::vector<COLORREF> odd = SetOddColours();
    desk::CColorSettingDlg dialog(m_frame);
    const int depth = m_app->GetModalDepth();
    const INT_PTR result = Run(
        dialog,
        {{false,
          [&](HWND dlg) {
              // The dialog shows the program's icon and is the application's modal window.
              const auto icon = reinterpret_cast<HICON>(SendMessageW(dlg, WM_GETICON, ICON_BIG, 0));
              EXPECT_NE(icon, nullptr);
              EXPECT_EQ(icon, LoadIconW(nullptr, MAKEINTRESOURCEW(desk::IDR_MAINFRAME)));
              EXPECT_EQ(m_app->GetFocusWnd(), &dialog);
              ClickCentre(dlg, desk::kColorSwatches[2]); // beside "参照先"
          }},
         {true,
          [&](HWND chooser) {
              // The chooser is registered as the modal window while it is open.
              CWnd* focus = m_app->GetFocusWnd();
              ASSERT_NE(focus, nullptr);
              EXPECT_EQ(focus->m_hWnd, chooser);
              EXPECT_EQ(m_app->GetModalDepth(), depth + 2);
              EXPECT_EQ(GetDlgItemInt(chooser, 706, nullptr, 0), 3u)
                  << "colour 2 is the initial colour";
              SetDlgItemInt(chooser, 706, 200, 0);
              SetDlgItemInt(chooser, 707, 100, 0);
              SetDlgItemInt(chooser, 708, 50, 0);
              ClickCentre(chooser, IDOK);
          }},
         {false, [](HWND dlg) { ClickCentre(dlg, desk::kColorButtons[5]); }},
         {true,
          [](HWND chooser) {
              SetDlgItemInt(chooser, 706, 9, 0);
              ClickCentre(chooser, IDCANCEL);
          }},
         {false, [](HWND dlg) { ClickCentre(dlg, IDOK); }}});
    EXPECT_EQ(result, IDOK);
    std::vector<COLORREF> expected = odd;
    expected[2] = RGB(200, 100, 50);
    EXPECT_EQ(UserColours(), expected);
}
