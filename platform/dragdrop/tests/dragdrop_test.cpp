// Drag and drop: text dragged from one of the program's windows to another
// (enter, over, drop, the effect back to the source; Escape cancels; a window
// without a target refuses), and files dropped from the desktop.
#include "platform/dragdrop.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace plat;

namespace {

// Records each callback in m_log so a test can check their exact order. It stores what arrives at
// OnDrop so the test can compare the text, effect and point with what was dragged.
class CTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, POINT) override {
        m_log.push_back("enter");
        // Refuses data with no CF_UNICODETEXT, and refuses Ctrl+Shift. Otherwise Ctrl asks for a
        // copy and no key gives a move.
        if (!data->IsDataAvailable(CF_UNICODETEXT) || ((keys & MK_CONTROL) && (keys & MK_SHIFT)))
            return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    DROPEFFECT OnDragOver(CWnd* w, COleDataObject* data, DWORD keys, POINT p) override {
        m_log.push_back("over");
        // Works out the effect without adding a second "enter" entry, so a single move over the
        // window logs "enter", "over".
        return OnDragEnterQuiet(w, data, keys, p);
    }
    void OnDragLeave(CWnd*) override { m_log.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, POINT point) override {
        m_log.push_back("drop");
        m_text = data->Text();
        m_effect = effect;
        m_point = point;
        // Returning 1 reports the drop as accepted.
        return 1;
    }
    DROPEFFECT OnDragEnterQuiet(CWnd*, COleDataObject* data, DWORD keys, POINT) {
        return data->IsDataAvailable(CF_UNICODETEXT)
                   ? ((keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE)
                   : DROPEFFECT_NONE;
    }
    std::vector<std::string> m_log;
    std::u16string m_text;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
    POINT m_point{};
};

HGLOBAL TextBlock(const std::u16string& text) {
    // Size is in bytes: two per UTF-16 unit plus the terminator, so u"x" takes 4 bytes.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * 2);
    // Unlocked before it is returned so the data source can lock the block itself.
    GlobalUnlock(h);
    return h;
}

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        RECT a{10, 10, 210, 210}, b{300, 10, 500, 210};
        ASSERT_TRUE(m_source.CreateEx(0, AfxRegisterWndClass(0), u"source",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, a, nullptr, 0));
        ASSERT_TRUE(m_sink.CreateEx(0, AfxRegisterWndClass(0), u"sink",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, b, nullptr, 0));
        ASSERT_TRUE(m_target.Register(&m_sink));
        // A second Register on the same window must fail.
        EXPECT_FALSE(m_target.Register(&m_sink)) << "one target a window";
        // Lets the new windows finish creation before a test starts.
        PumpMessages();
    }
    void TearDown() override {
        // The target is revoked while the sink window still exists.
        m_target.Revoke();
        m_source.DestroyWindow();
        m_sink.DestroyWindow();
        PumpMessages();
    }
    CWnd m_source, m_sink;
    CTarget m_target;
};

TEST_F(DragDropTest, TextDraggedToAnotherWindowIsDroppedWithTheTargetsEffect) {
    headless::MouseDown(50, 50);
    headless::MouseMove(60, 60);
    headless::MouseMove(350, 60);
    headless::MouseMove(360, 70);
    // The whole mouse path is queued before DoDragDrop starts. It runs from inside the source
    // window (rect a) into the sink (rect b).
    headless::MouseUp(360, 70);
    COleDataSource source;
    source.CacheGlobalData(CF_UNICODETEXT, TextBlock(u"辞書の見出し"));
    // No Ctrl is held, so the target answers a move, which the source allows.
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_MOVE);
    EXPECT_EQ(m_target.m_log, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(m_target.m_text, u"辞書の見出し");
    // 60 is 360 − 300 and 70 − 10: the drop point measured from the sink's rectangle b.
    EXPECT_EQ(m_target.m_point.x, 60);
    EXPECT_EQ(m_target.m_point.y, 60);
}

TEST_F(DragDropTest, EscapeCancelsAndACopyOnlySourceRefusesAMove) {
    headless::MouseMove(350, 60);
    headless::KeyPress(VK_ESCAPE);
    COleDataSource source;
    source.CacheGlobalData(CF_UNICODETEXT, TextBlock(u"x"));
    // Escape ends the drag after "enter" with no drop, so the target sees "leave".
    EXPECT_EQ(source.DoDragDrop(), DROPEFFECT_NONE);
    EXPECT_EQ(m_target.m_log, (std::vector<std::string>{"enter", "leave"}));
    m_target.m_log.clear();
    headless::MouseMove(350, 60);
    headless::MouseUp(350, 60);
    // The target answers a move with no Ctrl, and the source allows only a copy, so no drop
    // happens.
    EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), DROPEFFECT_NONE)
        << "the target offers only a move";
    EXPECT_EQ(m_target.m_log, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(DragDropTest, FilesFromTheDesktopBecomeDropFilesAndTextGoesToTheTarget) {
    // Without this, the source window would get no WM_DROPFILES.
    DragAcceptFiles(m_source.m_hWnd, 1);
    std::vector<std::u16string> got;
    POINT at{};
    m_source.HandleMessage(WM_DROPFILES, [&](WPARAM wp, LPARAM) -> LRESULT {
        auto drop = reinterpret_cast<HDROP>(wp);
        // Index 0xFFFFFFFF asks DragQueryFileW for the file count, not a name. The name buffer
        // holds 64 characters.
        for (UINT i = 0; i < DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0); ++i) {
            WCHAR name[64];
            DragQueryFileW(drop, i, name, 64);
            got.emplace_back(name);
        }
        EXPECT_TRUE(DragQueryPoint(drop, &at));
        // Frees the drop handle once the names and point have been read.
        DragFinish(drop);
        return 0;
    });
    input::DropFiles({u"/home/u/a.txt", u"/home/u/辞書.dat"}, POINT{40, 30});
    PumpMessages();
    EXPECT_EQ(got, (std::vector<std::u16string>{u"/home/u/a.txt", u"/home/u/辞書.dat"}));
    // 30 and 20 are 40 − 10 and 30 − 10: the point measured from the source's rectangle a.
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 20);
    // (400, 100) falls inside the sink's rectangle b, so the text reaches m_target. With no key
    // held, its effect is a move.
    input::DropText(u"dropped words", POINT{400, 100});
    EXPECT_EQ(m_target.m_text, u"dropped words");
    EXPECT_EQ(m_target.m_effect, DROPEFFECT_MOVE);
}

} // namespace
