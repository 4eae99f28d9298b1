// The main bar's mini button hands the mini window what the main input box shows: after the
// history was chosen the box shows a blank, and that, not the word typed before, is carried
// (the mini window, which skips leading blanks, then starts with an empty box).
#include "DesktopFixture.h"

#include "desktop/MainBar.h"
#include "desktop/Resource.h"
#include "desktop/SimpleFrm.h"

using namespace plat;

namespace {

class MiniCarryTest : public DemoPanesTest {
protected:
    void TearDown() override {
        m_project->SetSimpleMode(0);
        DemoPanesTest::TearDown();
    }
    void Press(UINT id) {
        SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, id, 0);
        Settle(200);
    }
};

} // namespace

TEST_F(MiniCarryTest, TheMiniButtonCarriesTheInputBoxsText) {
    struct TCase {
        const char* what;
        UINT mode; // a mode button pressed after typing, or 0
    } const cases[] = {{"the typed word", 0}, {"the history's blank", desk::IDC_MODE_HISTORY}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Type(u"take");
        if (c.mode)
            Press(c.mode);
        const std::u16string shown = WindowText(m_frame->GetInputBox()->m_hWnd);
        if (c.mode) {
            EXPECT_EQ(shown, u" ") << "the history shows a blank in the box";
        }
        Press(desk::IDC_BTN_MINI);
        desk::CSimpleFrm* mini = m_app->GetSimpleFrame();
        ASSERT_NE(mini, nullptr);
        ASSERT_EQ(m_project->IsSimpleMode(), 1);
        EXPECT_EQ(m_app->GetCarriedText(), shown);
        // The mini window skips leading blanks: after the history it starts empty.
        EXPECT_EQ(WindowText(mini->GetInputBox()->m_hWnd), c.mode ? u"" : u"take");
        SendMessageW(mini->GetBar().m_hWnd, WM_COMMAND, desk::IDC_MINI_NORMAL, 0);
        Settle(200);
        ASSERT_EQ(m_project->IsSimpleMode(), 0);
        Press(desk::IDC_MODE_DROP);
        Settle(100);
    }
}
