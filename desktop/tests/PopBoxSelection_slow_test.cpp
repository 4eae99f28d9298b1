// The selection of a pop-up text box, on the demo unit: in the automatic test
// mode a click inside the selection starts no drag and a right click shows no
// menu (each would wait for the real mouse, which the test filter keeps away);
// outside it the context menu is the menu kit's (its items drawn by the kit)
// and its letters copy and clear the selection.
#include "DesktopFixture.h"

#include "desktop/PopBoxes.h"

using namespace plat;
using desk::CBasePopBox;

namespace {

class PopBoxSelectionTest : public DemoPanesTest {
protected:
    void TearDown() override {
        while (m_project->GetActivedWindow() > 0)
            m_project->DestroyPopWindow();
        m_project->CleanPopReturnParameter();
        m_project->EnableAutoTest();
        DemoPanesTest::TearDown();
    }
    /// Opens a box on the first result of "take" and, at its first idle moment, selects a
    /// piece of its first line and hands the box and a point inside the selection to `act`;
    /// the box is closed afterwards.
    void WithSelection(const std::function<void(CBasePopBox*, POINT)>& act) {
        Type(u"take");
        const tagEntryInfo* e = m_list->m_pListModel->GetEntryInfo(0);
        ASSERT_NE(e, nullptr);
        const tagEntryInfo entry = *e;
        ASSERT_EQ(m_project->CreatePopWindow(entry.wDictID, 2), 1);
        CBasePopBox box(m_frame);
        box.SetEntry(&entry);
        int w = 0, h = 0;
        m_project->GetDefaultPopWindowSize(&w, &h);
        box.SetBoxSize(w, h);
        bool done = false;
        m_frame->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
            const HWND dlg = reinterpret_cast<HWND>(lp);
            if (done || dlg != box.m_hWnd)
                return 0;
            done = true;
            const int y = m_project->GetLineHeight() / 2 + 1;
            SendMessageW(dlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
            SendMessageW(dlg, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, y));
            SendMessageW(dlg, WM_LBUTTONUP, 0, MAKELPARAM(60, y));
            const POINT inside{30, y};
            EXPECT_TRUE(box.GetTextModel()->IsInvertArea(MAKELPARAM(inside.x, inside.y)));
            act(&box, inside);
            PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
            return 0;
        });
        box.DoModal();
        m_app->SetModalWindow(m_frame, 0);
        m_project->DestroyPopWindow();
        EXPECT_TRUE(done);
    }
    /// Sends the message to the box with an Escape queued behind it: a drag or menu loop
    /// that ran took the Escape away (it ends such loops); true when none ran.
    static bool NoLoopRan(HWND dlg, UINT message, WPARAM wParam, POINT p) {
        PostMessageW(dlg, WM_KEYDOWN, VK_ESCAPE, 0);
        SendMessageW(dlg, message, wParam, MAKELPARAM(p.x, p.y));
        MSG msg;
        return PeekMessageW(&msg, dlg, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) != 0;
    }
};

} // namespace

TEST_F(PopBoxSelectionTest, InTheTestModeAClickOrRightClickOnTheSelectionWaitsForNothing) {
    WithSelection([&](CBasePopBox* box, POINT inside) {
        EXPECT_TRUE(NoLoopRan(box->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, inside)) << "a drag started";
        EXPECT_NE(GetCapture(), box->m_hWnd);
        SendMessageW(box->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
        SendMessageW(box->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(inside.x, inside.y));
        EXPECT_TRUE(NoLoopRan(box->m_hWnd, WM_RBUTTONUP, 0, inside)) << "a menu was shown";
    });
}

TEST_F(PopBoxSelectionTest, TheContextMenuIsTheMenuKitsAndItsLettersCopyAndClear) {
    WithSelection([&](CBasePopBox* box, POINT inside) {
        const std::u16string selected =
            reinterpret_cast<const char16_t*>(box->GetTextModel()->TextGetPKStr());
        ASSERT_FALSE(selected.empty());
        bool ownerDrawn = false;
        std::u16string letter;
        int menus = 0;
        box->HandleMessage(WM_INITMENUPOPUP, [&](WPARAM wParam, LPARAM) -> LRESULT {
            const HMENU menu = reinterpret_cast<HMENU>(wParam);
            ownerDrawn =
                (GetMenuState(menu, desk::ID_POPUP_COPY, MF_BYCOMMAND) & MF_OWNERDRAW) != 0;
            return 0;
        });
        box->HandleMessage(WM_ENTERIDLE, [&](WPARAM wParam, LPARAM) -> LRESULT {
            if (wParam == MSGF_MENU && !letter.empty()) {
                ++menus;
                headless::TypeText(letter);
                letter.clear();
            }
            return 0;
        });
        const auto menu = [&](const char16_t* key) {
            letter = key;
            m_project->DisableAutoTest();
            SendMessageW(box->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(inside.x, inside.y));
            SendMessageW(box->m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
            m_project->EnableAutoTest();
            PumpMessages(); // the chosen command comes posted
        };
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        menu(u"c");
        EXPECT_TRUE(ownerDrawn) << "the items are the menu kit's";
        EXPECT_EQ(ClipboardText(), selected);
        menu(u"u");
        EXPECT_EQ(menus, 2);
        EXPECT_EQ(box->GetTextModel()->GetInvertFlag(), 0) << "clear took the selection away";
    });
}
