// A unit lost while pop-up boxes are open, on the demo unit: three nested
// boxes close from the top down before the main window is cleared (none
// outlives the engine's pop-up levels), and a box of the mini window closes
// before the mini window hides and the main window comes back; afterwards
// the program connects again.
#include "DesktopFixture.h"

#include "desktop/SimpleFrm.h"

#include <chrono>
#include <vector>

using namespace plat;
using desk::CBasePopBox;

namespace {

class UnitLostPopupTest : public DemoPanesTest {
protected:
    void TearDown() override {
        while (m_project->GetActivedWindow() > 0)
            m_project->DestroyPopWindow();
        m_project->CleanPopReturnParameter();
        m_project->SetSimpleMode(0);
        DemoPanesTest::TearDown();
    }
    /// The first result of a search for the word.
    tagEntryInfo FirstEntryOf(const std::u16string& word) {
        Type(word);
        const tagEntryInfo* e =
            m_list->m_pListModel ? m_list->m_pListModel->GetEntryInfo(0) : nullptr;
        EXPECT_NE(e, nullptr);
        return e ? *e : tagEntryInfo{};
    }
    /// Opens a text box owned by `parent` on the entry, as the text pane does, and runs it.
    void RunBox(CWnd* parent, const tagEntryInfo& entry) {
        ASSERT_EQ(m_project->CreatePopWindow(entry.wDictID, 2), 1);
        CBasePopBox box(parent);
        box.SetTitle(u"例文");
        box.SetEntry(&entry);
        int w = 0, h = 0;
        m_project->GetDefaultPopWindowSize(&w, &h);
        box.SetBoxSize(w, h);
        box.DoModal();
        m_app->SetModalWindow(m_frame, 0);
        m_project->DestroyPopWindow();
    }
    void LoseUnit() {
        StopUnit();
        m_lostAt = std::chrono::steady_clock::now();
        EXPECT_NE(m_project->CheckUSBConnection(), 1);
    }
    /// At an idle moment after the loss: notes a clean-up that ran beneath an open box, and
    /// closes the boxes when they stay open too long.
    void WatchAfterLoss(HWND dlg, bool cleanedUp) {
        m_cleanedBeneath = m_cleanedBeneath || cleanedUp;
        if (std::chrono::steady_clock::now() > m_lostAt + std::chrono::seconds(4)) {
            if (!m_gaveUp)
                ADD_FAILURE() << "a box stayed open after the unit was lost";
            m_gaveUp = true;
            PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
        }
        PostMessageW(dlg, WM_NULL, 0, 0);
    }
    /// The loss was reported once, the session ended and a new one starts.
    void ExpectLostThenConnectAgain() {
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 0; }, 10000));
        Settle(50);
        EXPECT_FALSE(m_cleanedBeneath) << "cleaned up beneath an open box";
        EXPECT_EQ(BoxesWith(desk::LoadString(desk::IDS_UNIT_LOST)), 1);
        EXPECT_EQ(m_project->GetActivedWindow(), 0);
        EXPECT_TRUE(IsWindowVisible(m_frame->m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(m_frame->m_hWnd));
        EXPECT_FALSE(m_frame->IsDisconnecting());
        m_project->CleanSoftException();
        ServeUnit(DemoImage());
        PostMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_CONNECT, 0);
        EXPECT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    }

    std::chrono::steady_clock::time_point m_lostAt;
    bool m_cleanedBeneath = false;
    bool m_gaveUp = false;
};

} // namespace

TEST_F(UnitLostPopupTest, ThreeNestedBoxesCloseFromTheTopBeforeTheMainWindowIsCleared) {
    const tagEntryInfo circle = FirstEntryOf(u"circle");
    std::vector<HWND> boxes;
    bool lost = false;
    // Each box's idle moment reaches the main window (the boxes pass it on in the test mode).
    m_frame->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
        const HWND dlg = reinterpret_cast<HWND>(lp);
        auto* box = Box<CBasePopBox>(dlg);
        if (lost) {
            WatchAfterLoss(dlg, m_frame->IsConnected() == 0);
        } else if (box && (boxes.empty() || dlg != boxes.back())) {
            boxes.push_back(dlg);
            if (boxes.size() < 3) {
                box->OpenNestedBox(boxes.size() == 1 ? 3 : 2, circle);
            } else {
                EXPECT_EQ(m_project->GetActivedWindow(), 3);
                lost = true;
                LoseUnit();
                PostMessageW(dlg, WM_NULL, 0, 0);
            }
        }
        return 0;
    });
    RunBox(m_frame, circle);
    ASSERT_EQ(boxes.size(), 3u);
    for (HWND box : boxes)
        EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(desk::GetLastClosedPopup(), boxes.front()) << "the first box closed last";
    ExpectLostThenConnectAgain();
}

TEST_F(UnitLostPopupTest, ABoxOfTheMiniWindowClosesBeforeTheMiniWindowHides) {
    const tagEntryInfo circle = FirstEntryOf(u"circle");
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
    Settle(200);
    desk::CSimpleFrm* mini = m_app->GetSimpleFrame();
    ASSERT_NE(mini, nullptr);
    ASSERT_TRUE(IsWindowVisible(mini->m_hWnd));
    const HWND miniWnd = mini->m_hWnd;
    HWND shown = nullptr;
    bool lost = false;
    mini->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
        const HWND dlg = reinterpret_cast<HWND>(lp);
        if (!Box<CBasePopBox>(dlg))
            return 0;
        if (!lost) {
            lost = true;
            shown = dlg;
            EXPECT_EQ(GetWindow(dlg, GW_OWNER), miniWnd);
            LoseUnit();
            PostMessageW(dlg, WM_NULL, 0, 0);
            return 0;
        }
        WatchAfterLoss(dlg, !IsWindowVisible(miniWnd) || m_frame->IsConnected() == 0);
        return 0;
    });
    RunBox(mini, circle);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(IsWindow(shown));
    ExpectLostThenConnectAgain();
    EXPECT_FALSE(IsWindow(miniWnd) && IsWindowVisible(miniWnd));
}
