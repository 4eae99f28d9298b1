// The test filter and the idle step inside the running program (label e2e):
// real keys and clicks that arrive while a script runs change nothing, and the
// script's own messages reach the windows; a disconnect ends the run.
#include "DesktopFixture.h"

#include "desktop/AutoTest.h"

using namespace plat;

namespace {

class AutoTestFilter : public DesktopTest {
protected:
    void TearDown() override {
        DesktopTest::TearDown();
        desk::TestOptions().Reset();
        desk::g_nTestMode = 0;
    }
    /// Puts the program in the automatic test mode with this script (before it starts).
    void UseScript(const std::string& script) {
        const fs::path path = m_temp / "case.txt";
        std::ofstream(path, std::ios::binary) << script;
        desk::TestOptions().Reset();
        desk::TestOptions().SetScriptPath(path.string());
        desk::TestOptions().m_nTestMode = 1;
        desk::TestOptions().m_nCaptureMode = 2;
        desk::g_nTestMode = 1;
    }
    /// Runs the program's loop (messages, then the idle step while the queue is empty) until
    /// `frames` frames were captured.
    bool RunToFrame(std::uint32_t frames) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (desk::TestOptions().m_nFrameCounter < frames) {
            MSG msg;
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == 0x12) // WM_QUIT
                    return false;
                if (!m_app->PreTranslateMessage(&msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            } else if (!m_app->OnIdle(0)) {
                Sleep(1);
            }
            if (std::chrono::steady_clock::now() > end)
                return false;
        }
        return true;
    }
    std::u16string Input() {
        std::u16string text;
        m_frame->GetInputText(text);
        return text;
    }
};

} // namespace

TEST_F(AutoTestFilter, RealKeysAndClicksDuringARunChangeNothing) {
    UseScript("INPUT(\"abc\")\nHOME\n");
    ConnectLaidOut(2);
    ASSERT_NE(m_app->GetTestRunner(), nullptr);
    // Typed and clicked before the script's first line runs: all of it is dropped.
    headless::TypeText(u"zz");
    headless::KeyPress(0x08);
    RECT r;
    GetWindowRect(m_frame->GetListPane()->m_hWnd, &r);
    headless::Click(r.left + 5, r.top + 5);
    ASSERT_TRUE(RunToFrame(1));
    EXPECT_EQ(Input(), u"abc");
    headless::TypeText(u"qq");
    headless::KeyPress(0x2E);
    ASSERT_TRUE(RunToFrame(2));
    EXPECT_EQ(Input(), u"abc");
    EXPECT_TRUE(headless::MessageBoxLog().empty());
}
