// A unit lost while one of the program's dialogs is open (the about box, the
// colour settings and their chooser, the web-search settings and their add
// dialog): every dialog closes, the innermost first, before the main window is
// cleared; the loss is reported once and the main window is usable again.
#include "DesktopFixture.h"

#include "desktop/ColorSettingDlg.h"
#include "desktop/Resource.h"
#include "desktop/WebSearch.h"

#include <set>

using namespace plat;

namespace {

void PressButtonOf(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class UnitLostDialogTest : public DesktopTest {
protected:
    /// Runs `open` (which shows the dialog modally and installs `onIdle` where the idle
    /// moments arrive); at the first idle moment `opens` (when given) opens a nested dialog,
    /// and at the idle moment of the dialog that is then on top the unit is lost.
    void LoseUnitIn(const std::function<void(const std::function<LRESULT(WPARAM, LPARAM)>&)>& open,
                    const std::function<void(HWND)>& opens) {
        ConnectLaidOut(2);
        std::set<HWND> seen;
        HWND first = nullptr;
        bool lost = false, clearedBeneath = false;
        bool gaveUp = false;
        std::chrono::steady_clock::time_point lostAt;
        auto onIdle = [&](WPARAM, LPARAM lp) -> LRESULT {
            HWND dlg = reinterpret_cast<HWND>(lp);
            seen.insert(dlg);
            if (!first) {
                first = dlg;
                if (opens) {
                    opens(dlg);
                    return 0;
                }
            }
            if (!lost && (!opens || dlg != first)) {
                lost = true;
                lostAt = std::chrono::steady_clock::now();
                StopUnit();
                EXPECT_NE(m_project->CheckUSBConnection(), 1);
            } else if (lost) {
                // A dialog is still open: the main window must not be cleared yet.
                clearedBeneath = clearedBeneath || m_frame->IsConnected() == 0;
                if (std::chrono::steady_clock::now() > lostAt + std::chrono::seconds(4)) {
                    if (!gaveUp)
                        ADD_FAILURE() << "a dialog stayed open after the unit was lost";
                    gaveUp = true;
                    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                }
            }
            PostMessageW(dlg, WM_NULL, 0, 0);
            return 0;
        };
        open(onIdle);
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 0; }, 10000));
        Settle(50);
        EXPECT_TRUE(lost);
        EXPECT_EQ(seen.size(), opens ? 2u : 1u);
        for (HWND dlg : seen)
            EXPECT_FALSE(IsWindow(dlg));
        EXPECT_FALSE(clearedBeneath) << "the main window was cleared beneath an open dialog";
        EXPECT_EQ(BoxesWith(desk::LoadString(desk::IDS_UNIT_LOST)), 1);
        EXPECT_TRUE(IsWindowEnabled(m_frame->m_hWnd));
        EXPECT_EQ(GetActiveWindow(), m_frame->m_hWnd);
        EXPECT_FALSE(m_frame->IsDisconnecting());
    }
    /// A command of the main window that runs its dialog modally.
    std::function<void(const std::function<LRESULT(WPARAM, LPARAM)>&)> Command(UINT id) {
        return [this, id](const std::function<LRESULT(WPARAM, LPARAM)>& onIdle) {
            m_frame->HandleMessage(WM_ENTERIDLE, onIdle);
            SendMessageW(m_frame->m_hWnd, WM_COMMAND, id, 0);
        };
    }
};

} // namespace

TEST_F(UnitLostDialogTest, TheAboutBoxCloses) {
    LoseUnitIn(Command(desk::ID_APP_ABOUT), nullptr);
}

TEST_F(UnitLostDialogTest, TheColourSettingsClose) {
    LoseUnitIn(Command(desk::ID_COLOR_SETTING), nullptr);
}

TEST_F(UnitLostDialogTest, TheColourChooserAndTheColourSettingsClose) {
    LoseUnitIn(
        [this](const std::function<LRESULT(WPARAM, LPARAM)>& onIdle) {
            desk::CColorSettingDlg dialog(m_frame);
            dialog.HandleMessage(WM_ENTERIDLE, onIdle);
            m_frame->HandleMessage(WM_ENTERIDLE, onIdle);
            dialog.DoModal();
        },
        [](HWND dlg) { PressButtonOf(dlg, desk::kColorButtons[0]); });
}

TEST_F(UnitLostDialogTest, TheWebSearchSettingsClose) {
    LoseUnitIn(Command(desk::ID_WEB_SETTING), nullptr);
}

TEST_F(UnitLostDialogTest, TheWebSearchAddDialogAndTheSettingsClose) {
    LoseUnitIn(
        [this](const std::function<LRESULT(WPARAM, LPARAM)>& onIdle) {
            desk::CWebSearchDlg dialog(&m_frame->m_WebSearchList, m_frame);
            dialog.HandleMessage(WM_ENTERIDLE, onIdle);
            m_frame->HandleMessage(WM_ENTERIDLE, onIdle);
            dialog.DoModal();
        },
        [](HWND dlg) { PressButtonOf(dlg, desk::IDC_WS_ADD); });
}
