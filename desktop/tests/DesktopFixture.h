// Fixture of the program's in-process tests: the headless back-end, a unit
// served by the emulator in this process from the demo unit's image (built
// by scripts/demo-unit, or found unchanged) or from an image a test lays out,
// and the application started as the program starts it. Messages are pumped
// as the program's loop pumps them, until a condition holds.
#pragma once

#include "DemoUnitImage.h"
#include "desktop/DictionaryApp.h"
#include "desktop/MainFrame.h"
#include "desktop/Panes.h"
#include "desktop/PopBoxes.h"
#include "desktop/Resource.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UserSetting.h"
#include "platform/headless.h"
#include "platform/sync.h"
#include "tools/UnitImage.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

/// A point of a box's client area with a reference, and the reference's targets (copied:
/// the engine's table of them goes with the text).
struct TFound {
    POINT point{-1, -1};
    std::vector<tagEntryInfo> targets;
};

/// The application with a count of the thread messages it routes.
class CCountingApp : public desk::CDictionaryApp {
public:
    BOOL PreTranslateMessage(plat::MSG* msg) override {
        if (!msg->hwnd)
            ++m_threadMessages[msg->message];
        else
            ++m_windowMessages[msg->message];
        return CDictionaryApp::PreTranslateMessage(msg);
    }
    int Count(UINT message) { return m_threadMessages[message]; }
    int Posted(UINT message) { return m_windowMessages[message]; }
    std::map<UINT, int> m_threadMessages;
    std::map<UINT, int> m_windowMessages;
};

class DesktopTest : public ::testing::Test {
protected:
    static fs::path DemoImage() { return desktoptest::DemoUnitImage(); }
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_temp = pattern;
        fs::create_directories(m_temp / "sock");
        setenv("VARDELIN_UNIT_DIR", (m_temp / "sock").c_str(), 1);
        unsetenv("VARDELIN_PLUGIN_DIR");
        m_project = CKTProject::GetDefaultObject();
        // Searches run to their end on this thread and no keep-alive thread runs.
        m_project->EnableAutoTest();
        m_project->CleanSoftException();
        CUserSetting::GetInstance()->SetUsbConectState(0);
        plat::headless::ClearMessageBoxLog();
    }
    void TearDown() override {
        m_app.reset();
        m_project->DisconnectUSB();
        m_project->CleanSoftException();
        CUserSetting::GetInstance()->SetUsbConectState(0);
        plat::MSG msg{};
        while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
        StopUnit();
        std::error_code ignored;
        fs::remove_all(m_temp, ignored);
    }
    /// Serves an image folder as the unit, with a folder as its SD card when one is given.
    void ServeUnit(const fs::path& root, const fs::path& card = {}) {
        unit::TUnitOptions options;
        options.root = root.string();
        options.sdRoot = card.string();
        options.socketDir = (m_temp / "sock").string();
        options.sessionLapseMs = 0;
        m_server = std::make_unique<unit::CUnitServer>(options);
        ASSERT_TRUE(m_server->Start()) << m_server->LastError();
    }
    void StopUnit() {
        if (m_server)
            m_server->Stop();
        m_server.reset();
    }
    /// Starts the program; the connect command is then waiting in the queue.
    void StartProgram() {
        m_app = std::make_unique<CCountingApp>();
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
    }
    /// Handles messages as the program's loop does until the condition holds (or 20 s passed).
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            plat::MSG msg;
            while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
                if (!m_app->PreTranslateMessage(&msg)) {
                    plat::TranslateMessage(&msg);
                    plat::DispatchMessageW(&msg);
                }
            }
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            plat::Sleep(2);
        }
    }
    /// Handles what is queued now (and what that queues, for a short while).
    void Settle(int ms = 100) {
        PumpUntil([] { return false; }, ms);
    }
    /// Serves a laid-out unit with n dictionaries ("Dict 1".. "Dict n", or the names given),
    /// starts the program and waits until it connected.
    void ConnectLaidOut(int n, const std::vector<std::string>& names = {}) {
        tools::TUnitImage image;
        for (int i = 1; i <= n; ++i) {
            tools::TMkDictionary dict;
            const std::string number = std::to_string(i);
            dict.section.append("D").append(number);
            dict.id = static_cast<std::uint16_t>(0x0100 + i);
            if (static_cast<std::size_t>(i) <= names.size())
                dict.name = names[static_cast<std::size_t>(i - 1)];
            else
                dict.name.append("Dict ").append(number);
            dict.file.append("edData/D").append(number).append(".bin");
            image.dictionaries.push_back(dict);
        }
        std::string error;
        ASSERT_TRUE(tools::BuildUnitImage(image, (m_temp / "image").string(), error)) << error;
        ServeUnit(m_temp / "image");
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    }
    /// Serves the demo unit, starts the program and waits until it connected and settled.
    void ConnectDemo() {
        ServeUnit(DemoImage());
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
        Settle(200);
    }
    /// Types the text key by key starting in the window `first` (a pane hands the first letter
    /// to the input box, which takes the focus and the letters after it), each key handled as
    /// the loop handles it, and waits until the search has ended.
    void TypeFrom(HWND first, const std::u16string& text) {
        plat::SetFocus(first);
        for (char16_t c : text) {
            plat::SendMessageW(plat::GetFocus(), plat::WM_CHAR, c, 0);
            Settle(50);
        }
        ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(100);
    }
    std::u16string StatusText(int pane) {
        std::u16string text;
        m_frame->GetStatusText(text, pane);
        return text;
    }
    std::u16string WindowText(HWND hwnd) {
        WCHAR buffer[512] = {};
        plat::GetWindowTextW(hwnd, buffer, 512);
        return buffer;
    }
    /// The Unicode text on the clipboard (empty when there is none).
    static std::u16string ClipboardText() {
        std::u16string text;
        if (!plat::OpenClipboard(nullptr))
            return text;
        if (HGLOBAL block = plat::GetClipboardData(plat::CF_UNICODETEXT)) {
            if (const auto* p = static_cast<const char16_t*>(plat::GlobalLock(block))) {
                text = p;
                plat::GlobalUnlock(block);
            }
        }
        plat::CloseClipboard();
        return text;
    }
    int BoxesWith(const std::u16string& text) {
        int n = 0;
        for (const auto& box : plat::headless::MessageBoxLog())
            n += box.m_text == text;
        return n;
    }

    /// Compares a picture with the reviewed PNG `name` in tests/golden (of the slow tests);
    /// with VARDELIN_UPDATE_GOLDEN=1 writes it instead and skips. After a deliberate change of
    /// the look, regenerate with
    ///   VARDELIN_UPDATE_GOLDEN=1 ctest --preset release -R desktop_slow_tests
    /// look at the new PNG, and commit it with the change.
    static void ExpectMatchesGolden(const plat::TImage& shown, const std::string& goldenDir,
                                    const std::string& name) {
        const std::string golden = goldenDir + "/" + name + ".png";
        const char* update = std::getenv("VARDELIN_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(plat::headless::SavePng(shown, golden));
            GTEST_SKIP() << "wrote " << golden << ": look at it before committing";
        }
        plat::TImage reviewed;
        ASSERT_TRUE(plat::headless::ReadPng(golden, reviewed))
            << golden << " is missing; make it with VARDELIN_UPDATE_GOLDEN=1 and review it";
        POINT first{-1, -1};
        const int differing = plat::headless::DifferingPixels(shown, reviewed, &first);
        ASSERT_GE(differing, 0) << "the picture's size changed";
        if (differing) {
            const std::string actual = ::testing::TempDir() + name + "-actual.png";
            plat::headless::SavePng(shown, actual);
            ADD_FAILURE() << differing << " pixels differ, the first at (" << first.x << ", "
                          << first.y << "); the picture drawn now is in " << actual;
        }
    }

    // ---- pop-up boxes, driven at the idle moments of their modal loops ----

    /// Runs the steps at the idle moments of the open pop-ups (every box tells the frame); a
    /// step answers false when the idle dialog is not yet the one it waits for (and then does
    /// nothing). Steps left when the loops go quiet for too long close every box and fail.
    void OnIdleSteps(std::vector<std::function<bool(HWND)>> steps) {
        m_steps = std::move(steps);
        m_step = 0;
        m_idles = 0;
        m_frame->HandleMessage(plat::WM_ENTERIDLE, [this](WPARAM, LPARAM lp) -> LRESULT {
            HWND dlg = reinterpret_cast<HWND>(lp);
            if (m_step < m_steps.size()) {
                // The step counts as taken before it runs: a step may run a modal loop of
                // its own, whose idle moments belong to the steps after it.
                const std::size_t step = m_step++;
                if (!m_steps[step](dlg))
                    m_step = step;
                if (++m_idles > 3000) {
                    ADD_FAILURE() << "step " << m_step << " never finished";
                    m_step = m_steps.size();
                    plat::PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
                    return 0;
                }
                // Keeps the modal loop turning while a step waits.
                plat::PostMessageW(dlg, plat::WM_NULL, 0, 0);
            }
            return 0;
        });
    }
    /// At the first idle moment of a text box opened from now on, hands the box to `look` and
    /// closes it; false until that happened.
    std::shared_ptr<bool> LookAtFirstBox(std::function<void(desk::CBasePopBox*)> look) {
        auto seen = std::make_shared<bool>(false);
        m_frame->HandleMessage(plat::WM_ENTERIDLE, [seen, look](WPARAM, LPARAM lp) -> LRESULT {
            HWND dlg = reinterpret_cast<HWND>(lp);
            auto* box = Box<desk::CBasePopBox>(dlg);
            if (!box || *seen)
                return 0;
            *seen = true;
            look(box);
            plat::PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
            return 0;
        });
        return seen;
    }
    template <class T> static T* Box(HWND hwnd) {
        return dynamic_cast<T*>(plat::CWnd::FromHandlePermanent(hwnd));
    }
    /// The first point of the box's shown text with a reference of the kind (scans the page).
    static bool FindReference(desk::CBasePopBox* box, BYTE kind, TFound& found) {
        CKTTextViewDataMng* model = box->GetTextModel();
        if (!model)
            return false;
        RECT rc;
        plat::GetClientRect(box->m_hWnd, &rc);
        for (int y = 2; y < rc.bottom; y += 3)
            for (int x = 2; x < rc.right; x += 3) {
                const DWORD p = static_cast<DWORD>(x) | static_cast<DWORD>(y) << 16;
                if (model->IsReferArea(p) == 0)
                    continue;
                TKTReferInfo info{};
                if (model->GetReferInfo(p, &info) == kind) {
                    found.point = POINT{x, y};
                    found.targets.assign(info.pEntry, info.pEntry + (info.pEntry ? info.wCount : 0));
                    return true;
                }
            }
        return false;
    }
    /// Scrolls the box page by page until a reference of the kind is shown.
    static bool ScrollToReference(desk::CBasePopBox* box, BYTE kind, TFound& found) {
        for (int page = 0; page < 40; ++page) {
            if (FindReference(box, kind, found))
                return true;
            if (!box->PageDown())
                return false;
        }
        return false;
    }
    static void ClickAt(HWND hwnd, POINT p) {
        plat::ClientToScreen(hwnd, &p);
        plat::headless::Click(p.x, p.y);
    }
    static void DoubleClickAt(HWND hwnd, POINT p) {
        plat::ClientToScreen(hwnd, &p);
        plat::headless::DoubleClick(p.x, p.y);
    }
    TKTPopParam* Parameter() { return m_project->GetPopReturnParameter(); }
    static bool SameEntry(const tagEntryInfo& a, const BYTE* b) {
        return std::memcmp(&a, b, sizeof(tagEntryInfo)) == 0;
    }
    /// The client area's picture.
    static plat::TImage Shown(HWND hwnd) {
        plat::TImage image;
        EXPECT_TRUE(plat::headless::ReadWindow(hwnd, image));
        return image;
    }

    fs::path m_temp;
    CKTProject* m_project = nullptr;
    std::unique_ptr<unit::CUnitServer> m_server;
    std::unique_ptr<CCountingApp> m_app;
    desk::CMainFrame* m_frame = nullptr;
    std::vector<std::function<bool(HWND)>> m_steps;
    std::size_t m_step = 0;
    int m_idles = 0;
};

/// The program connected to the demo unit, with its two panes at hand.
class DemoPanesTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ConnectDemo();
        m_list = m_frame->GetListPane();
        m_text = m_frame->GetTextPane();
        ASSERT_NE(m_list, nullptr);
        ASSERT_NE(m_text, nullptr);
    }
    /// Types the text into the list pane key by key, each key handled as the loop handles it.
    void Type(const std::u16string& text) { TypeFrom(m_list->m_hWnd, text); }

    desk::CListerView* m_list = nullptr;
    desk::CMainTextView* m_text = nullptr;
};
