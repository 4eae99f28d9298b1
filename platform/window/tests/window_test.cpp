// The window system's core: message order, sending across threads, modal
// loops, focus and activation, command routing and timers, and the ending
// signals closing the main window.
#include "platform/framework.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/resource.h"
#include "platform/signals.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

using namespace plat;

namespace {

// A window class whose procedure records every message for the test to read.
struct TRecord {
    // Window the procedure was called for; messages to every window of the test go into one log,
    // so the readers filter on it.
    HWND m_hwnd;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Every message seen by CALLBACK_Record in call order, cleared by SetUp and by tests before the
// part they check.
std::vector<TRecord> g_log;
// Per-window hooks keyed by handle; a hook sets its bool to make its return value the procedure's
// answer, otherwise DefWindowProcW answers.
std::map<HWND, std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool&)>> g_handlers;

// Logs the message on entry, before any hook runs, so a message sent from inside a hook or from
// DefWindowProcW is logged after the one that caused it.
LRESULT CALLBACK_Record(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    g_log.push_back(TRecord{hwnd, m, w, l});
    if (auto it = g_handlers.find(hwnd); it != g_handlers.end()) {
        bool handled = false;
        // The hook is copied out of the map before it runs, so a hook that adds or removes entries
        // of g_handlers while it runs does not destroy the function object it is executing.
        auto handler = it->second;
        const LRESULT r = handler(hwnd, m, w, l, handled);
        if (handled)
            return r;
    }
    return DefWindowProcW(hwnd, m, w, l);
}

// Registers the class on first use only, through the static initialiser; later calls just check
// that this first registration succeeded and return the name.
const WCHAR* RecordClass() {
    static const bool once = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = CALLBACK_Record;
        wc.lpszClassName = u"TestRecord";
        // A system colour index plus one in hbrBackground names that colour's brush, which
        // DefWindowProcW paints during erasing.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        // Lets the class's windows receive double-click messages.
        wc.style = CS_DBLCLKS;
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(once);
    return u"TestRecord";
}

// Keeps the log's order and repeats, so a test can compare a window's exact message sequence;
// messages outside `wanted` and other windows' messages are skipped.
std::vector<UINT> MessagesOf(HWND hwnd, std::initializer_list<UINT> wanted) {
    std::vector<UINT> out;
    for (const TRecord& r : g_log)
        if (r.m_hwnd == hwnd &&
            std::find(wanted.begin(), wanted.end(), r.m_message) != wanted.end())
            out.push_back(r.m_message);
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    // Both globals are shared by every test, so they are reset before each one runs.
    void SetUp() override {
        g_log.clear();
        g_handlers.clear();
    }
    // Only the handles returned by TopLevel are destroyed here; children created with Child go
    // with their parents. IsWindow skips those a test has already destroyed.
    void TearDown() override {
        for (HWND h : m_windows)
            if (IsWindow(h))
                DestroyWindow(h);
        // Drains messages still queued for destroyed windows so they are not logged by the next
        // test.
        PumpMessages();
        g_handlers.clear();
    }
    // The default style has no WS_VISIBLE, so these windows stay hidden unless a test asks
    // otherwise or shows them.
    HWND TopLevel(int x, int y, int w, int h, HWND owner = nullptr,
                  DWORD style = WS_OVERLAPPEDWINDOW) {
        HWND hwnd = CreateWindowExW(0, RecordClass(), u"top", style, x, y, w, h, owner, nullptr,
                                    nullptr, nullptr);
        m_windows.push_back(hwnd);
        return hwnd;
    }
    // The control id travels in the HMENU argument, as child windows take it; GetDlgItem later
    // finds the child by this number.
    HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
        return CreateWindowExW(0, RecordClass(), u"child", WS_CHILD | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                               nullptr);
    }
    std::vector<HWND> m_windows;
};

} // namespace

// Creation must send WM_NCCREATE, WM_CREATE, then WM_SIZE and WM_MOVE for the initial place;
// destruction must nest.
TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
    HWND top = TopLevel(10, 10, 200, 100);
    HWND child = Child(top, 5, 1, 2, 50, 20);
    ASSERT_TRUE(top && child);
    const std::initializer_list<UINT> life = {WM_NCCREATE, WM_CREATE,  WM_SIZE,
                                              WM_MOVE,     WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(MessagesOf(child, life),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(GetDlgItem(top, 5), child);
    EXPECT_EQ(GetParent(child), top);
    // Clears the log so only the destruction's messages are left to check.
    g_log.clear();
    // Destroying the top-level also destroys its child, so both windows' destruction messages are
    // expected.
    ASSERT_TRUE(DestroyWindow(top));
    // WM_DESTROY parent first, WM_NCDESTROY child first.
    std::vector<std::pair<HWND, UINT>> order;
    for (const TRecord& r : g_log)
        if (r.m_message == WM_DESTROY || r.m_message == WM_NCDESTROY)
            order.emplace_back(r.m_hwnd, r.m_message);
    // WM_DESTROY goes down from parent to child and WM_NCDESTROY comes back up, so the child is
    // gone before its parent's final message.
    EXPECT_EQ(
        order,
        (std::vector<std::pair<HWND, UINT>>{
            {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(child));
}

// WM_PARENTNOTIFY carries the event in the low word of wParam, the child's id in the high word and
// the child's handle in lParam.
TEST_F(WindowTest, AChildTellsItsParentWhenItIsMadeAndBeforeItGoes) {
    HWND top = TopLevel(10, 10, 200, 100);
    HWND child = Child(top, 7, 1, 2, 50, 20);
    HWND grandChild = Child(child, 8, 1, 1, 10, 10);
    ASSERT_TRUE(top && child && grandChild);
    // The parent is told of the destruction before the child's own WM_DESTROY; the grand-child,
    // destroyed with its parent, sends no notice.
    ASSERT_TRUE(DestroyWindow(child));
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> seen;
    for (const TRecord& r : g_log)
        if (r.m_message == WM_PARENTNOTIFY || (r.m_message == WM_DESTROY && r.m_hwnd == child))
            seen.emplace_back(r.m_hwnd, r.m_message, r.m_wParam, r.m_lParam);
    const auto note = [](HWND to, UINT what, int id, HWND from) {
        return std::make_tuple(to, UINT{WM_PARENTNOTIFY}, MAKEWPARAM(what, id),
                               reinterpret_cast<LPARAM>(from));
    };
    // Expected: two creation notices (top hears of child id 7, child hears of grand-child id 8),
    // then top hears of child 7 leaving, then the child's WM_DESTROY.
    EXPECT_EQ(seen, (std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>>{
                        note(top, WM_CREATE, 7, child), note(child, WM_CREATE, 8, grandChild),
                        note(top, WM_DESTROY, 7, child),
                        std::make_tuple(child, UINT{WM_DESTROY}, WPARAM{0}, LPARAM{0})}))
        << "the grand-child goes with its parent unannounced";
}

TEST_F(WindowTest, CreateRefusedByTheProcedureLeavesNoWindow) {
    // Static because the procedure below is a captureless lambda, which is what lets it convert to
    // a WNDPROC.
    static HWND refused = nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CREATE) {
            refused = h;
            // Returning -1 from WM_CREATE refuses the creation; CreateWindowExW must then return
            // null.
            return -1;
        }
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"TestRefuse";
    ASSERT_TRUE(RegisterClassW(&wc));
    EXPECT_EQ(
        CreateWindowExW(0, u"TestRefuse", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // The handle existed while WM_CREATE ran but must be invalid afterwards, so a refused window
    // leaves nothing behind.
    EXPECT_NE(refused, nullptr);
    EXPECT_FALSE(IsWindow(refused));
    // An unregistered class name also fails with a null handle.
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

// Worked numbers: the client edge takes 2 pixels on each side, so a 100 x 60 child has a 96 x 56
// client area. Its window sits at top's client (10, 20); the expected 110, 70 shows top's client
// origin at its window origin (100, 50).
TEST_F(WindowTest, CoordinatesMapThroughParentsAndFrames) {
    HWND top = TopLevel(100, 50, 300, 200);
    HWND framed = CreateWindowExW(WS_EX_CLIENTEDGE, RecordClass(), u"", WS_CHILD | WS_VISIBLE, 10,
                                  20, 100, 60, top, nullptr, nullptr, nullptr);
    RECT client, window;
    ASSERT_TRUE(GetClientRect(framed, &client));
    ASSERT_TRUE(GetWindowRect(framed, &window));
    EXPECT_EQ(client.right, 96);
    EXPECT_EQ(client.bottom, 56);
    EXPECT_EQ(window.left, 110);
    EXPECT_EQ(window.top, 70);
    POINT p{0, 0};
    ClientToScreen(framed, &p);
    // Client origin is 2 pixels inside the window: 110 + 2 = 112, 70 + 2 = 72.
    EXPECT_EQ(p.x, 112);
    EXPECT_EQ(p.y, 72);
    POINT q{5, 5};
    MapWindowPoints(framed, top, &q, 1);
    // Framed's client origin in top's client is (12, 22), so (5, 5) maps to (17, 27).
    EXPECT_EQ(q.x, 17);
    EXPECT_EQ(q.y, 27);
    // WindowFromPoint only finds shown windows, so top is shown first.
    ShowWindow(top, SW_SHOW);
    // (115, 75) lies inside framed's window (110..210, 70..130); (105, 55) lies in top outside
    // framed.
    EXPECT_EQ(WindowFromPoint(POINT{115, 75}), framed);
    EXPECT_EQ(WindowFromPoint(POINT{105, 55}), top);
}

// A message posted to the thread (no window) must reach the application's thread handler, which
// forwards it to the frame; Run returns the code passed to PostQuitMessage.
TEST_F(WindowTest, ThreadMessageFromAnotherThreadReachesTheFramesHandler) {
    struct CFrame : CFrameWnd {};
    struct CApp : CWinApp {
        CFrame* m_frame = nullptr;
    } app;
    CFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_OVERLAPPEDWINDOW,
                               RECT{0, 0, 100, 100}, nullptr, 0));
    app.m_pMainWnd = &frame;
    DWORD handledOn = 0;
    WPARAM seen = 0;
    // The frame's handler ends the loop itself, so Run cannot return before the forwarded message
    // has been handled.
    frame.HandleMessage(WM_USER + 20, [&](WPARAM w, LPARAM) -> LRESULT {
        handledOn = GetCurrentThreadId();
        seen = w;
        PostQuitMessage(3);
        return 0;
    });
    // The application forwards the thread message to its frame, as the program does.
    app.HandleThreadMessage(WM_USER + 10,
                            [&](WPARAM w, LPARAM l) { frame.SendMessage(WM_USER + 20, w, l); });
    const DWORD ui = GetCurrentThreadId();
    std::thread worker([ui] { PostThreadMessageW(ui, WM_USER + 10, 77, 0); });
    EXPECT_EQ(app.Run(), 3);
    worker.join();
    EXPECT_EQ(handledOn, ui);
    EXPECT_EQ(seen, 77u);
    frame.DestroyWindow();
}

// A cross-thread SendMessageW blocks the worker until the window's thread handles the message; the
// result reaches the worker unchanged (21 * 2 = 42).
TEST_F(WindowTest, SendMessageFromAWorkerIsHandledOnTheWindowsThread) {
    HWND hwnd = TopLevel(0, 0, 50, 50);
    DWORD handledOn = 0;
    g_handlers[hwnd] = [&](HWND, UINT m, WPARAM w, LPARAM, bool& handled) -> LRESULT {
        if (m != WM_USER + 1)
            return 0;
        handled = true;
        handledOn = GetCurrentThreadId();
        return static_cast<LRESULT>(w * 2);
    };
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendMessageW(hwnd, WM_USER + 1, 21, 0);
        done = true;
    });
    // The test thread has no loop of its own, so it waits up to 50 ms for a message and pumps
    // until the worker reports it got its answer.
    while (!done) {
        MsgWaitForMessage(50);
        PumpMessages();
    }
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(handledOn, GetCurrentThreadId());
}

// The worker is blocked inside SendMessageW while our handler sends back to the worker's window;
// the worker must handle sent messages while it waits.
TEST_F(WindowTest, ASenderWaitingOnAnotherThreadHandlesMessagesSentToIt) {
    // The worker owns a window and sends to ours; our handler sends back to the
    // worker's window while the worker still waits: no deadlock, both answered.
    HWND mine = TopLevel(0, 0, 50, 50);
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> ready{false}, done{false};
    std::atomic<DWORD> theirHandledOn{0};
    DWORD workerId = 0;
    g_handlers[mine] = [&](HWND, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (m != WM_USER + 2)
            return 0;
        handled = true;
        return SendMessageW(theirs, WM_USER + 3, 0, 0) + 1;
    };
    std::atomic<LRESULT> result{0};
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // A message-only window owned by the worker's thread, whose procedure is replaced so it
        // answers WM_USER + 3 with the current thread id.
        HWND w = CreateMessageWindow();
        SetWindowLongPtrW(
            w, GWLP_WNDPROC,
            reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                if (m == WM_USER + 3)
                    return static_cast<LRESULT>(GetCurrentThreadId());
                return DefWindowProcW(h, m, wp, lp);
            }));
        // The handle is stored before the send, so our handler never sends to a null handle.
        theirs = w;
        ready = true;
        result = SendMessageW(mine, WM_USER + 2, 0, 0);
        DestroyWindow(w);
        done = true;
    });
    while (!done) {
        MsgWaitForMessage(20);
        PumpMessages();
    }
    worker.join();
    // result is the worker's thread id plus one; equal ids prove the nested send ran on the
    // worker, not here.
    theirHandledOn = static_cast<DWORD>(result - 1);
    EXPECT_EQ(theirHandledOn.load(), workerId);
}

// The outer dialog's handler runs the inner dialog's modal loop inside itself; EndDialog on the
// inner one must end only the innermost loop and leave the outer running.
TEST_F(WindowTest, EndDialogEndsItsOwnNestedLoopAndReturnsItsCode) {
    HWND owner = TopLevel(0, 0, 200, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND outer = TopLevel(10, 10, 100, 100, owner, WS_POPUP);
    HWND inner = TopLevel(20, 20, 50, 50, outer, WS_POPUP);
    std::vector<std::string> steps;
    INT_PTR innerResult = 0;
    g_handlers[outer] = [&](HWND h, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_USER + 1) {
            handled = true;
            steps.push_back("outer opens inner");
            // Posted before the inner loop starts, so the inner loop is the one that dispatches
            // it.
            PostMessageW(inner, WM_USER + 1, 0, 0);
            innerResult = RunModalLoop(inner);
            steps.push_back("inner returned");
            // After the inner loop ends, the outer loop still holds its owner disabled.
            EXPECT_FALSE(IsWindowEnabled(owner)) << "the outer dialog's owner stays disabled";
            EndDialog(h, 42);
        }
        return 0;
    };
    g_handlers[inner] = [&](HWND h, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_USER + 1) {
            handled = true;
            steps.push_back("inner ends");
            // While the inner dialog runs, its owner (the outer dialog) is disabled.
            EXPECT_FALSE(IsWindowEnabled(outer));
            EndDialog(h, 7);
        }
        return 0;
    };
    PostMessageW(outer, WM_USER + 1, 0, 0);
    EXPECT_EQ(RunModalLoop(outer), 42);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(steps,
              (std::vector<std::string>{"outer opens inner", "inner ends", "inner returned"}));
    // With both loops ended, every owner they disabled is enabled again and activation goes back
    // to the first owner.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(outer));
    EXPECT_EQ(GetActiveWindow(), owner);
    // EndDialog on a handle that is no window fails.
    EXPECT_FALSE(EndDialog(reinterpret_cast<HWND>(0x7FFFFFF0), 1));
}

// The modal loop sends WM_ENTERIDLE to the dialog's owner when its queue runs empty, with
// MSGF_DIALOGBOX in wParam and the dialog in lParam.
TEST_F(WindowTest, TheOwnerReceivesEnterIdleDuringAModalLoop) {
    HWND owner = TopLevel(0, 0, 200, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND dialog = TopLevel(10, 10, 100, 100, owner, WS_POPUP);
    int idles = 0;
    bool ownerDisabled = false;
    g_handlers[owner] = [&](HWND, UINT m, WPARAM w, LPARAM l, bool& handled) -> LRESULT {
        if (m == WM_ENTERIDLE) {
            handled = true;
            ++idles;
            EXPECT_EQ(w, MSGF_DIALOGBOX);
            EXPECT_EQ(reinterpret_cast<HWND>(l), dialog);
            ownerDisabled = !IsWindowEnabled(owner);
            // Ending the dialog from the owner's idle handler; a count of exactly one shows the
            // loop stops without idling again.
            EndDialog(dialog, 5);
        }
        return 0;
    };
    EXPECT_EQ(RunModalLoop(dialog), 5);
    EXPECT_EQ(idles, 1);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// WM_QUIT posted before the loop makes it return -1 and leaves WM_QUIT with its code (9) queued
// again for the loop outside.
TEST_F(WindowTest, QuitDuringAModalLoopEndsItAndIsPostedAgain) {
    HWND owner = TopLevel(0, 0, 200, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND dialog = TopLevel(10, 10, 100, 100, owner, WS_POPUP);
    PostQuitMessage(9);
    EXPECT_EQ(RunModalLoop(dialog), -1);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 9u);
    // The owner the loop disabled is enabled again on this early exit as well.
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(WindowTest, FocusMessagesNameTheOtherWindow) {
    HWND top = TopLevel(0, 0, 200, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND a = Child(top, 1, 0, 0, 50, 50);
    HWND b = Child(top, 2, 60, 0, 50, 50);
    SetFocus(a);
    g_log.clear();
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(SetFocus(b), a);
    // Exactly two messages: the losing window's WM_KILLFOCUS naming the gainer in wParam, then the
    // gainer's WM_SETFOCUS naming the loser.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].m_hwnd, a);
    EXPECT_EQ(g_log[0].m_message, WM_KILLFOCUS);
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[0].m_wParam), b);
    EXPECT_EQ(g_log[1].m_hwnd, b);
    EXPECT_EQ(g_log[1].m_message, WM_SETFOCUS);
    EXPECT_EQ(reinterpret_cast<HWND>(g_log[1].m_wParam), a);
    EXPECT_EQ(GetFocus(), b);

    // Activating another top-level window moves the focus into it.
    HWND other = TopLevel(300, 0, 100, 100);
    g_log.clear();
    // other was created hidden; showing it activates it and gives it the focus, so b is told
    // through WM_KILLFOCUS and top through an inactive WM_ACTIVATE, both naming other.
    ShowWindow(other, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(GetFocus(), other);
    bool sawKill = false, sawDeactivate = false;
    for (const TRecord& r : g_log) {
        if (r.m_hwnd == b && r.m_message == WM_KILLFOCUS) {
            sawKill = true;
            EXPECT_EQ(reinterpret_cast<HWND>(r.m_wParam), other);
        }
        if (r.m_hwnd == top && r.m_message == WM_ACTIVATE) {
            sawDeactivate = true;
            EXPECT_EQ(LOWORD(r.m_wParam), WA_INACTIVE);
            EXPECT_EQ(reinterpret_cast<HWND>(r.m_lParam), other);
        }
    }
    EXPECT_TRUE(sawKill);
    EXPECT_TRUE(sawDeactivate);

    // A disabled window loses the focus and cannot take it.
    SetFocus(a);
    // Disabling the window that has the focus leaves no window with the focus, and SetFocus on it
    // then fails with null.
    EnableWindow(a, 0);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(a), nullptr);
}

// Each window losing the capture gets WM_CAPTURECHANGED with the new capture window in lParam: a
// gets b when b takes it, b gets null on release.
TEST_F(WindowTest, CaptureChangesAreReported) {
    HWND top = TopLevel(0, 0, 200, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND a = Child(top, 1, 0, 0, 50, 50);
    HWND b = Child(top, 2, 60, 0, 50, 50);
    SetCapture(a);
    g_log.clear();
    EXPECT_EQ(SetCapture(b), a);
    ReleaseCapture();
    ASSERT_EQ(MessagesOf(a, {WM_CAPTURECHANGED}).size(), 1u);
    ASSERT_EQ(MessagesOf(b, {WM_CAPTURECHANGED}).size(), 1u);
    for (const TRecord& r : g_log) {
        if (r.m_message == WM_CAPTURECHANGED) {
            EXPECT_EQ(reinterpret_cast<HWND>(r.m_lParam), r.m_hwnd == a ? b : nullptr);
        }
    }
    EXPECT_EQ(GetCapture(), nullptr);
}

// Input injected through the headless back-end must reach the focused child, with the shift state
// in the mouse message's wParam and text typed as characters.
TEST_F(WindowTest, MouseAndKeysReachTheRightWindowWithTheirStates) {
    HWND top = TopLevel(100, 100, 200, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND a = Child(top, 1, 10, 10, 50, 50);
    SetFocus(a);
    g_log.clear();
    headless::KeyDown(VK_SHIFT);
    headless::MouseDown(125, 130);
    headless::KeyPress('X');
    headless::KeyUp(VK_SHIFT);
    // The character arrives as one UTF-16 unit in a WM_CHAR's wParam.
    headless::TypeText(u"あ");
    PumpMessages();
    auto find = [&](UINT m) -> const TRecord* {
        for (const TRecord& r : g_log)
            if (r.m_message == m)
                return &r;
        return nullptr;
    };
    const TRecord* down = find(WM_LBUTTONDOWN);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->m_hwnd, a);
    // Client coordinates of the child: 125 - 100 - 10 = 15 and 130 - 100 - 10 = 20, as the
    // top-level's client origin sits at its window origin here.
    EXPECT_EQ(GET_X_LPARAM(down->m_lParam), 15);
    EXPECT_EQ(GET_Y_LPARAM(down->m_lParam), 20);
    EXPECT_EQ(down->m_wParam, MK_LBUTTON | MK_SHIFT);
    const TRecord* key = find(WM_KEYDOWN);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->m_hwnd, a);
    const TRecord* ch = find(WM_CHAR);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->m_wParam, static_cast<WPARAM>(u'あ'));
    // Releases the button so the pressed state does not carry into the next part.
    headless::MouseUp(125, 130);
    // Input for a disabled top-level window (a modal dialog's owner) is dropped.
    EnableWindow(top, 0);
    g_log.clear();
    headless::Click(125, 130);
    headless::KeyPress('Y');
    PumpMessages();
    EXPECT_TRUE(MessagesOf(a, {WM_LBUTTONDOWN, WM_KEYDOWN}).empty());
    EnableWindow(top, 1);
}

// The invalid rectangle (5, 5)-(40, 40) covers part of the child at (10, 10)-(30, 30), so both are
// invalidated.
TEST_F(WindowTest, InvalidationErasesThenPaintsParentsBeforeChildren) {
    HWND top = TopLevel(0, 0, 100, 100, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Child(top, 1, 10, 10, 20, 20);
    // Drains the paints left from creation so only this invalidation's messages are logged.
    PumpMessages();
    g_log.clear();
    RECT r{5, 5, 40, 40};
    InvalidateRect(top, &r, 1);
    PumpMessages();
    std::vector<std::pair<HWND, UINT>> order;
    for (const TRecord& rec : g_log)
        if (rec.m_message == WM_PAINT || rec.m_message == WM_ERASEBKGND)
            order.emplace_back(rec.m_hwnd, rec.m_message);
    // Each window's erase is logged after its WM_PAINT because it is sent while the paint is
    // handled, and the parent is painted before its child.
    EXPECT_EQ(
        order,
        (std::vector<std::pair<HWND, UINT>>{
            {top, WM_PAINT}, {top, WM_ERASEBKGND}, {child, WM_PAINT}, {child, WM_ERASEBKGND}}));
    // After pumping, no window has an update region left.
    EXPECT_FALSE(HasPendingPaint());
    // The class brush was painted where the window was invalid.
    TImage image;
    ASSERT_TRUE(headless::ReadWindow(top, image));
    EXPECT_EQ(image.At(6, 6), 0xFFFFFFu);
}

// Before a command's handler runs, its update handler is asked whether it is enabled; a disabled
// command must not run.
TEST_F(WindowTest, ACommandItsUpdateHandlerDisablesIsDropped) {
    struct CFrame : CFrameWnd {};
    CFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), u"frame",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
    bool enabled = false;
    int runs = 0;
    frame.HandleCommand(100, [&] { ++runs; });
    frame.HandleUpdate(100, [&](CCmdUI* ui) { ui->Enable(enabled); });
    frame.SendMessage(WM_COMMAND, 100, 0);
    EXPECT_EQ(runs, 0);
    enabled = true;
    frame.SendMessage(WM_COMMAND, 100, 0);
    EXPECT_EQ(runs, 1);

    // The same through an accelerator, as the user presses Ctrl+C.
    const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'C', 100}};
    // The frame's accelerator table maps Ctrl+C to command 100, going through the same enable
    // check as a sent WM_COMMAND.
    frame.m_hAccelTable = CreateAcceleratorTableW(table, 1);
    CWinApp app;
    auto press = [&] {
        SetFocus(frame.m_hWnd);
        headless::KeyDown(VK_CONTROL);
        headless::KeyPress('C');
        headless::KeyUp(VK_CONTROL);
        MSG peek;
        // PM_NOREMOVE only looks; app.PumpMessage removes and handles one message per turn, where
        // the accelerator is translated, until the queue is empty.
        while (PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE))
            app.PumpMessage();
    };
    enabled = false;
    press();
    EXPECT_EQ(runs, 1);
    enabled = true;
    press();
    EXPECT_EQ(runs, 2);
    // The application is the last stop of the route.
    int appRuns = 0;
    // A command no window handles falls through to the application's handler.
    app.HandleCommand(200, [&] { ++appRuns; });
    frame.SendMessage(WM_COMMAND, 200, 0);
    EXPECT_EQ(appRuns, 1);
    DestroyAcceleratorTable(frame.m_hAccelTable);
    frame.DestroyWindow();
}

// Two window timers and a thread timer with a callback; the log fills until seven firings and is
// then compared against the expected interleaving.
TEST_F(WindowTest, TimersFireAtTheirIntervalsInOrder) {
    HWND hwnd = TopLevel(0, 0, 50, 50);
    std::vector<char> fired;
    // The thread timer's callback is a captureless function, so it reaches the test's vector
    // through this static pointer; its firings appear as 'T' among the window's.
    static std::vector<char>* threadFired;
    threadFired = &fired;
    g_handlers[hwnd] = [&](HWND, UINT m, WPARAM w, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_TIMER) {
            handled = true;
            fired.push_back(w == 1 ? 'A' : 'B');
        }
        return 0;
    };
    ASSERT_EQ(SetTimer(hwnd, 1, 30, nullptr), 1u);
    ASSERT_EQ(SetTimer(hwnd, 2, 70, nullptr), 2u);
    const UINT_PTR t =
        SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { threadFired->push_back('T'); });
    MSG msg;
    // GetMessageW blocks until a timer is due, so the loop waits for the seven firings;
    // DispatchMessageW calls the thread timer's callback as well.
    while (fired.size() < 7 && GetMessageW(&msg, nullptr, 0, 0))
        DispatchMessageW(&msg);
    KillTimer(hwnd, 1);
    KillTimer(hwnd, 2);
    KillTimer(nullptr, t);
    // Due at 30 60 70 90 100 120 140 ...
    EXPECT_EQ(std::string(fired.begin(), fired.end()), "AABATAB");
}

TEST_F(WindowTest, ResourcesDeclaredInCodeLoadByNumber) {
    RegisterStringResource(61205, u"これ以上ジャンプできません。");
    WCHAR buffer[8];
    // The buffer holds 8 units, so 7 characters plus the terminator are copied and 7 is returned;
    // an unknown id returns 0.
    EXPECT_EQ(LoadStringW(nullptr, 61205, buffer, 8), 7);
    EXPECT_EQ(std::u16string(buffer), u"これ以上ジャン");
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 8), 0);
    // Menu resources are nested item lists: a popup holding one command (32813) and a separator.
    RegisterMenuResource(
        128,
        {{u"接続(&F)", 0, MF_POPUP, {{u"接続(&C)", 32813, 0, {}}, {u"", 0, MF_SEPARATOR, {}}}}});
    ASSERT_NE(FindMenuResource(128), nullptr);
    EXPECT_EQ((*FindMenuResource(128))[0].m_items[0].m_id, 32813u);
    // A 2 x 1 24-bit bitmap as a bare DIB: blue then red pixels.
    std::vector<BYTE> dib(40 + 8, 0);
    // Each row is padded to 4 bytes, so 2 pixels of 3 bytes take 6 bytes padded to 8, the image
    // size given in the header.
    BITMAPINFOHEADER h{40, 2, 1, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
    std::memcpy(dib.data(), &h, 40);
    // Pixels are stored blue, green, red: the first is pure blue, the second pure red.
    const BYTE px[6] = {0xFF, 0, 0, 0, 0, 0xFF};
    std::memcpy(dib.data() + 40, px, 6);
    RegisterBitmapResource(300, dib);
    HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(300));
    ASSERT_NE(bmp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    DeleteDC(dc);
    DeleteObject(bmp);
    // A header that claims more pixels than the block holds is refused.
    dib.resize(44);
    RegisterBitmapResource(301, dib);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(301)), nullptr);
    EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), nullptr);
    const ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'V', 57637}};
    // Accelerator resources load by number, as menus and bitmaps do.
    RegisterAcceleratorResource(128, {keys[0]});
    HACCEL accel = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(128));
    EXPECT_NE(accel, nullptr);
    DestroyAcceleratorTable(accel);
}

// ChooseBackend returns the back-end chosen from its argument, the environment switch and whether
// a display exists; empty means refused.
TEST(Backend, TheChoiceFollowsTheSwitchTheEnvironmentAndTheDisplay) {
    EXPECT_EQ(ChooseBackend("bogus"), "") << "an unknown name is refused";
    EXPECT_STREQ(Backend().Name(), "headless");
    ::setenv("VARDELIN_BACKEND", "headless", 1);
    EXPECT_EQ(ChooseBackend(""), "headless");
    ::unsetenv("VARDELIN_BACKEND");
    // Asked for sdl without any display, the layer stays headless.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(ChooseBackend("sdl"), "headless");
    EXPECT_EQ(ChooseBackend(""), "headless");
    if (!saved.empty())
        ::setenv("DISPLAY", saved.c_str(), 1);
}

// SetWindowLongPtrW returns the procedure it replaces; the new one counts WM_USER + 9 and chains
// to it, so the class procedure still logs every message.
TEST_F(WindowTest, SubclassedWindowsAndObjectsChainToTheirFormerProcedures) {
    HWND hwnd = TopLevel(0, 0, 50, 50);
    // Static for the same reason as the refused handle: the replacing procedure is a captureless
    // lambda converted with unary +.
    static WNDPROC former = nullptr;
    static int seen = 0;
    former = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        hwnd, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER + 9)
                ++seen;
            return CallWindowProcW(former, h, m, w, l);
        })));
    ASSERT_EQ(former, &CALLBACK_Record);
    g_log.clear();
    SendMessageW(hwnd, WM_USER + 9, 0, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(MessagesOf(hwnd, {WM_USER + 9}).size(), 1u) << "the class procedure still sees it";

    // An object attached to the window sees messages first and passes the rest on.
    struct CSpy : CWnd {
        int m_count = 0;
    } spy;
    // Attaching the object puts it in front of the chain; FromHandlePermanent then maps the handle
    // back to it.
    ASSERT_TRUE(spy.SubclassWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &spy);
    spy.HandleMessage(WM_USER + 9, [&](WPARAM, LPARAM) -> LRESULT {
        ++spy.m_count;
        // The object's default passes the message to the procedure it replaced, the lambda above,
        // so seen rises to 2 after one send.
        return spy.DefWindowProc(WM_USER + 9, 0, 0);
    });
    SendMessageW(hwnd, WM_USER + 9, 0, 0);
    EXPECT_EQ(spy.m_count, 1);
    EXPECT_EQ(seen, 2);
    SetWindowTextW(hwnd, u"見出し");
    WCHAR text[16];
    // The count is in UTF-16 units: three characters, three units.
    EXPECT_EQ(GetWindowTextW(hwnd, text, 16), 3);
    EXPECT_EQ(std::u16string(text), u"見出し");
    // Detaching returns the handle and removes the mapping from handle to object.
    EXPECT_EQ(spy.UnsubclassWindow(), hwnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
}

// The later-created window is topmost at first, so the point (60, 60), inside all three, hits it.
TEST_F(WindowTest, OwnedWindowsStayAboveTheirOwner) {
    HWND main = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND popup = TopLevel(50, 50, 100, 100, main, WS_POPUP | WS_VISIBLE);
    HWND other = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(WindowFromPoint(POINT{60, 60}), other);
    // Activating the owner brings it up with its pop-up still above it.
    SetActiveWindow(main);
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(GetTopWindow(nullptr), popup);
    EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), main);
    EXPECT_EQ(WindowFromPoint(POINT{60, 60}), popup);
}

// A maximise from the desktop must go through the window's own maximise, keeping the normal
// rectangle; the program's maximise must reach the desktop too.
TEST_F(WindowTest, TheDesktopsMaximiseIsTheWindowsAndItsOwnIsToldToTheDesktop) {
    HWND hwnd = TopLevel(10, 20, 300, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const RECT normal{10, 20, 310, 220};
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    RECT r;
    // The window manager's maximise button: the window is maximised, its normal place kept.
    headless::MaximizeFromDesktop(hwnd, true);
    EXPECT_TRUE(IsZoomed(hwnd));
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_TRUE(EqualRect(&wp.rcNormalPosition, &normal));
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    // Pressed again, it restores the window where it stood.
    headless::MaximizeFromDesktop(hwnd, false);
    EXPECT_FALSE(IsZoomed(hwnd));
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    GetWindowRect(hwnd, &r);
    EXPECT_TRUE(EqualRect(&r, &normal));
    // The program's own maximise and restore reach the desktop.
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(headless::Maximized(hwnd));
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(headless::Maximized(hwnd));
    GetWindowRect(hwnd, &r);
    EXPECT_TRUE(EqualRect(&r, &normal));
    // Moved, then maximised by the program (as a maximised start), the manager's restore brings
    // the window to its normal place, the one it had before this maximise.
    MoveWindow(hwnd, 40, 50, 300, 200, 1);
    const RECT moved{40, 50, 340, 250};
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    headless::MaximizeFromDesktop(hwnd, false);
    EXPECT_FALSE(IsZoomed(hwnd));
    GetWindowRect(hwnd, &r);
    EXPECT_TRUE(EqualRect(&r, &moved)) << "restored to " << r.left << "," << r.top;
}

// GetWindowPlacement keeps the normal rectangle through maximising; SetWindowPlacement restores a
// stored record and refuses malformed ones.
TEST_F(WindowTest, PlacementsRoundTripAndBadRecordsAreRefused) {
    HWND hwnd = TopLevel(10, 20, 300, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(wp.rcNormalPosition.left, 10);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 220);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.right, 310) << "the normal rectangle survives maximising";
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    // A placement read back from a file puts the window where it was.
    WINDOWPLACEMENT stored = wp;
    stored.showCmd = SW_SHOWNORMAL;
    stored.rcNormalPosition = RECT{40, 50, 440, 350};
    ASSERT_TRUE(SetWindowPlacement(hwnd, &stored));
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.bottom, 350);
    EXPECT_FALSE(IsZoomed(hwnd));
    // Records a settings file could hold but the layer refuses, leaving the window as it is.
    WINDOWPLACEMENT bad = stored;
    // Each malformed record (wrong length, an unknown show command, an inverted rectangle) fails
    // and leaves the window at (40, 50).
    bad.length = 40;
    EXPECT_FALSE(SetWindowPlacement(hwnd, &bad));
    bad = stored;
    bad.showCmd = 99;
    EXPECT_FALSE(SetWindowPlacement(hwnd, &bad));
    bad = stored;
    bad.rcNormalPosition = RECT{100, 100, 50, 50};
    EXPECT_FALSE(SetWindowPlacement(hwnd, &bad));
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 40);

    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    EXPECT_EQ(std::u16string(ncm.lfMenuFont.lfFaceName), u"IPAPGothic");
    // A structure size that does not match is refused.
    ncm.cbSize = 12;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &ncm, 0));
}

// Layout: 14-byte file header, 40-byte info header, 16 four-byte colour entries (64 bytes), then
// one 4-byte pixel row.
TEST_F(WindowTest, ImagesLoadAsDibSectionsWithTheirColourTable) {
    // A 2 x 1 4-bit bitmap file image whose colour table has red at 1 and green at 2.
    std::vector<BYTE> file(14 + 40 + 64 + 4, 0);
    file[0] = 'B';
    file[1] = 'M';
    BITMAPINFOHEADER h{40, 2, 1, 1, 4, BI_RGB, 4, 0, 0, 0, 0};
    std::memcpy(file.data() + 14, &h, 40);
    // Entries are stored blue, green, red, zero, so byte 2 of entry 1 is its red and byte 1 of
    // entry 2 its green.
    file[14 + 40 + 4 + 2] = 255; // entry 1: blue, green, red, 0
    file[14 + 40 + 8 + 1] = 255; // entry 2
    // In a 4-bit row the high nibble is the left pixel: index 1 then index 2.
    file[14 + 40 + 64] = 0x12;   // pixels 1 and 2
    RegisterBitmapResource(310, file);
    HBITMAP section = static_cast<HBITMAP>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(310), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(section, nullptr);
    BITMAP bm{};
    GetObjectW(section, sizeof bm, &bm);
    // LR_CREATEDIBSECTION keeps the file's 4 bits per pixel, and GetPixel looks each index up in
    // the colour table.
    EXPECT_EQ(bm.bmBitsPixel, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    // An unregistered id yields null.
    EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(999), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION),
              nullptr);
}

// OnIdle runs while the queue is empty with a count that rises from 0 while it returns true;
// PreTranslateMessage sees each message before dispatch and can keep it from the handlers.
TEST_F(WindowTest, TheMainLoopDoesIdleWorkAndLetsTheApplicationSeeMessagesFirst) {
    struct CApp : CWinApp {
        std::vector<LONG> m_idle;
        std::vector<UINT> m_seen;
        BOOL OnIdle(LONG count) override {
            m_idle.push_back(count);
            // At count 2 a thread message is posted and false stops the idle work, so the counts
            // seen are 0, 1, 2.
            if (count == 2)
                PostThreadMessageW(GetCurrentThreadId(), WM_USER + 40, 0, 0);
            return count < 2;
        }
        BOOL PreTranslateMessage(MSG* msg) override {
            m_seen.push_back(msg->message);
            if (msg->message == WM_USER + 40) {
                PostQuitMessage(4);
                return 1; // used here: no handler runs
            }
            return CWinApp::PreTranslateMessage(msg);
        }
    } app;
    bool handlerRan = false;
    app.HandleThreadMessage(WM_USER + 40, [&](WPARAM, LPARAM) { handlerRan = true; });
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(app.Run(), 4);
    EXPECT_EQ(app.m_idle, (std::vector<LONG>{0, 1, 2}));
    // Only the posted message reaches PreTranslateMessage; the quit it posts ends Run with 4, and
    // the thread handler never runs.
    EXPECT_EQ(app.m_seen, (std::vector<UINT>{WM_USER + 40}));
    EXPECT_FALSE(handlerRan);
}

// Each begin raises a count and the first shows the wait cursor; only the end that brings the
// count to zero restores the cursor from before, and an extra end leaves the count at 0.
TEST(WaitCursor, BeginsAreCountedAndTheLastEndBringsBackTheCursorBefore) {
    CWinApp app;
    CCmdTarget target;
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), wait = LoadCursorW(nullptr, IDC_WAIT);
    SetCursor(arrow);
    target.BeginWaitCursor();
    target.BeginWaitCursor();
    EXPECT_EQ(GetCursor(), wait);
    target.EndWaitCursor();
    EXPECT_EQ(GetCursor(), wait) << "one is still begun";
    target.EndWaitCursor();
    EXPECT_EQ(GetCursor(), arrow);
    target.EndWaitCursor();
    EXPECT_EQ(app.GetWaitCursorCount(), 0) << "an end too many does nothing";
    target.BeginWaitCursor();
    EXPECT_EQ(GetCursor(), wait);
    target.EndWaitCursor();
    EXPECT_EQ(GetCursor(), arrow);
}

// WM_GETMINMAXINFO raises the minimum to 300 x 200 and WM_SIZING trims an odd width by one; the
// size actually set must respect both.
TEST_F(WindowTest, ADraggedBorderStopsAtTheWindowsLimitsAndTheWindowHasTheLastWord) {
    // A sizable window with a 300 x 200 minimum that keeps its width even.
    HWND top = TopLevel(100, 100, 400, 300);
    ASSERT_TRUE(top);
    g_handlers[top] = [](HWND, UINT m, WPARAM, LPARAM l, bool& handled) -> LRESULT {
        if (m == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{300, 200};
            handled = true;
        }
        if (m == WM_SIZING) {
            RECT* r = reinterpret_cast<RECT*>(l);
            r->right -= (r->right - r->left) % 2;
            handled = true;
            return 1;
        }
        return 0;
    };
    // Made, placed or dragged smaller, it keeps its minimum.
    HWND small = TopLevel(0, 0, 50, 20);
    // SetWindowPos to 120 x 80 is raised to the 300 x 200 minimum.
    SetWindowPos(top, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER);
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    GetWindowRect(small, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMIN)) << "the default limits hold too";
    // Back to (100, 100)-(500, 400) before the drags start.
    SetWindowPos(top, nullptr, 100, 100, 400, 300, SWP_NOZORDER);
    g_log.clear();

    struct TCase {
        UINT edge;
        RECT dragged;
        RECT placed;
    };
    // Traces: a left edge dragged to 450 stops at 500 - 300 = 200; a top dragged to 350 stops at
    // 400 - 200 = 200; a 501-pixel width is evened to 500, so right is 700; a bottom dragged to
    // 210 stops at 200 + 200 = 400.
    const TCase cases[] = {
        {WMSZ_LEFT, {450, 100, 500, 400}, {200, 100, 500, 400}},        // the left edge stops
        {WMSZ_TOPLEFT, {250, 350, 500, 400}, {200, 200, 500, 400}},     // both stop
        {WMSZ_BOTTOMRIGHT, {200, 200, 701, 450}, {200, 200, 700, 450}}, // the window evens it
        {WMSZ_BOTTOM, {200, 200, 700, 210}, {200, 200, 700, 400}},      // the bottom stops
    };
    for (const TCase& c : cases) {
        headless::DragBorder(top, c.edge, {c.dragged});
        GetWindowRect(top, &r);
        EXPECT_TRUE(EqualRect(&r, &c.placed)) << "edge " << c.edge << ": " << r.left << "," << r.top
                                              << "," << r.right << "," << r.bottom;
    }
    // One drag of two steps: the drag's messages surround the steps, each sized.
    g_log.clear();
    // A two-step drag must send WM_ENTERSIZEMOVE once, WM_SIZING and WM_SIZE per step, then
    // WM_EXITSIZEMOVE once.
    headless::DragBorder(top, WMSZ_RIGHT, {RECT{200, 200, 650, 400}, RECT{200, 200, 600, 400}});
    EXPECT_EQ(MessagesOf(top, {WM_ENTERSIZEMOVE, WM_SIZING, WM_SIZE, WM_EXITSIZEMOVE}),
              (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_SIZING, WM_SIZE, WM_SIZING, WM_SIZE,
                                 WM_EXITSIZEMOVE}));
    // A pop-up without a sizing border keeps any size it is given.
    HWND popup = TopLevel(0, 0, 200, 100, nullptr, WS_POPUP);
    SetWindowPos(popup, nullptr, 0, 0, 10, 5, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.right - r.left, 10);
}

TEST_F(WindowTest, TheKeyboardGoesBackToTheOwnerWhenAnActiveOwnedWindowGoes) {
    HWND owner = TopLevel(0, 0, 300, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND edit = Child(owner, 3, 0, 0, 100, 20);
    // The owner gives the focus to its child when it is activated, as the program's frames do.
    g_handlers[owner] = [edit](HWND, UINT m, WPARAM w, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) {
            SetFocus(edit);
            handled = true;
        }
        return 0;
    };
    // Deactivating first makes the next call a real activation that sends WM_ACTIVATE to the
    // owner's hook.
    SetActiveWindow(nullptr);
    SetActiveWindow(owner);
    ASSERT_EQ(GetFocus(), edit);
    // headless::KeyboardWindow is the top-level window the desktop sends keys to, which must
    // follow activation.
    EXPECT_EQ(headless::KeyboardWindow(), owner);
    HWND box = TopLevel(20, 20, 100, 80, owner, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    ASSERT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(headless::KeyboardWindow(), box);
    // Destroying the active owned box activates its owner again; the owner's hook puts the focus
    // back in the edit box.
    DestroyWindow(box);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(headless::KeyboardWindow(), owner) << "the desktop's keyboard followed";
    EXPECT_EQ(GetFocus(), edit);
    // A hidden window takes the keyboard along when nothing else is activated.
    ShowWindow(owner, SW_HIDE);
    EXPECT_EQ(headless::KeyboardWindow(), nullptr);
}

// An ended dialog must not become active again when its owner's activation handler hands it the
// focus.
TEST_F(WindowTest, AClosingBoxIsNotActivatedAgainByItsOwnerHandingItTheFocus) {
    HWND owner = TopLevel(0, 0, 300, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND box = TopLevel(20, 20, 100, 80, owner, WS_POPUP | WS_CAPTION);
    HWND button = Child(box, 1, 0, 0, 50, 20);
    // The owner gives the focus to the window it last remembered, the box, when it is activated
    // (as the program's frames give it to their focus window).
    g_handlers[owner] = [box](HWND, UINT m, WPARAM w, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE && IsWindow(box)) {
            SetFocus(box);
            handled = true;
        }
        return 0;
    };
    g_handlers[box] = [](HWND hwnd, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
        if (m == WM_USER) {
            // The focus moves into the box and then the box ends, which activates the owner, whose
            // hook calls SetFocus on the box again.
            SetFocus(GetDlgItem(hwnd, 1));
            EndDialog(hwnd, 2);
            handled = true;
        }
        return 0;
    };
    SetActiveWindow(owner);
    PostMessageW(box, WM_USER, 0, 0);
    EXPECT_EQ(RunModalLoop(box), 2);
    EXPECT_EQ(GetActiveWindow(), owner) << "the ended box stays inactive";
    EXPECT_EQ(headless::KeyboardWindow(), owner);
    // SetFocus on a control of the ended box fails with null.
    EXPECT_EQ(SetFocus(button), nullptr) << "nothing of the ended box takes the focus";
    DestroyWindow(box);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(headless::KeyboardWindow(), owner);
}

// Activation given while a window is hidden is remembered; the desktop's keyboard moves to it only
// when it is shown.
TEST_F(WindowTest, AWindowActivatedWhileHiddenTakesTheKeyboardWhenItShows) {
    HWND owner = TopLevel(0, 0, 300, 200, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetActiveWindow(owner);
    ASSERT_EQ(headless::KeyboardWindow(), owner);
    // A box's set-up gives its button the focus before the box is shown, which activates it.
    HWND box = TopLevel(20, 20, 100, 80, owner, WS_POPUP | WS_CAPTION);
    HWND button = Child(box, 1, 0, 0, 50, 20);
    // Giving the focus to a child of the hidden box activates the box.
    SetFocus(button);
    ASSERT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(headless::KeyboardWindow(), owner) << "a hidden window cannot take the keyboard";
    ShowWindow(box, SW_SHOW);
    EXPECT_EQ(headless::KeyboardWindow(), box);
    EXPECT_EQ(GetFocus(), button);
}

namespace {

// A program's main loop whose main window ends it with status 3 on WM_CLOSE, or ignores the
// close and sends the process a second signal; `signo` is sent before the loop starts.
[[noreturn]] void RunThroughEndSignals(int signo, bool closes) {
    // Exit codes 9 and 8 mark set-up failures, apart from the 3 that a closing frame returns and
    // the signal that ends a refusing one.
    if (!CatchEndSignals())
        std::_Exit(9);
    CWinApp app;
    CFrameWnd frame;
    if (!frame.CreateEx(0, AfxRegisterWndClass(0), u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        RECT{0, 0, 100, 100}, nullptr, 0))
        std::_Exit(8);
    frame.HandleMessage(WM_CLOSE, [&](WPARAM, LPARAM) -> LRESULT {
        if (closes) {
            frame.DestroyWindow();
            PostQuitMessage(3);
        } else {
            // Refusing the close sends the same signal again, and the expected outcome is the
            // process killed by that signal.
            kill(getpid(), signo);
        }
        return 0;
    });
    app.m_pMainWnd = &frame;
    // The signal is raised before Run, so the loop finds it pending on its first turn.
    kill(getpid(), signo);
    std::_Exit(app.Run());
}

// The tooltip control's class (registered here when the controls are not).
const WCHAR* TipClass() {
    // The result of RegisterClassW is ignored, so this also works when the controls have already
    // registered the class.
    static const bool once = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = CALLBACK_Record;
        wc.lpszClassName = u"tooltips_class32";
        RegisterClassW(&wc);
        return true;
    }();
    (void)once;
    return u"tooltips_class32";
}

} // namespace

TEST(EndSignals, TheFirstClosesTheMainWindowAndASecondEndsTheProcess) {
    // The threadsafe style runs each death test in a freshly started process, so the forked child
    // does not share the test process's thread state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        // For each signal, a frame that closes ends with status 3, and one that refuses is killed
        // by the second signal.
        EXPECT_EXIT(RunThroughEndSignals(signo, true), ::testing::ExitedWithCode(3), "")
            << strsignal(signo);
        EXPECT_EXIT(RunThroughEndSignals(signo, false), ::testing::KilledBySignal(signo), "")
            << strsignal(signo);
    }
    // Started with SIGHUP ignored (nohup), the program leaves it ignored: it is not caught.
    auto caught = [] {
        // SIGHUP is ignored before CatchEndSignals runs, as under nohup.
        std::signal(SIGHUP, SIG_IGN);
        if (!CatchEndSignals())
            std::_Exit(9);
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        // Bit 1 for SIGHUP blocked, bit 2 for SIGTERM; the expected 2 means SIGTERM is blocked on
        // the calling thread and SIGHUP, left ignored, is not.
        std::_Exit((sigismember(&blocked, SIGHUP) ? 1 : 0) |
                   (sigismember(&blocked, SIGTERM) ? 2 : 0));
    };
    EXPECT_EXIT(caught(), ::testing::ExitedWithCode(2), "");
}

// headless::StackingOrder is the order of shown top-level windows the back-end was told last, top
// first.
TEST_F(WindowTest, TheDesktopStacksTheShownWindowsAsTheLayerDoes) {
    HWND main = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND other = TopLevel(40, 40, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{other, main}));
    // A drop list made topmost and shown without activation stands above both.
    HWND list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RecordClass(), u"", WS_POPUP, 10,
                                10, 50, 80, nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(list);
    // A hidden window does not enter the order the back-end is told.
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{other, main})) << "hidden: not told";
    // SW_SHOWNA shows the list without activating it; as topmost it goes first.
    ShowWindow(list, SW_SHOWNA);
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{list, other, main}));
    // Activating the main window raises it, below the topmost list; an owned box goes above it.
    SetActiveWindow(main);
    // Activating main raises it above other but keeps it below the topmost list.
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{list, main, other}));
    HWND box = TopLevel(20, 20, 100, 80, main, WS_POPUP | WS_CAPTION | WS_VISIBLE);
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{list, box, main, other}));
    DestroyWindow(box);
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{list, main, other}));
    // With main sent to the bottom and the list hidden, other stands first.
    SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(list, SW_HIDE);
    EXPECT_EQ(headless::StackingOrder(), (std::vector<HWND>{other, main}));
}

// Tips, tool windows and lists shown without activation must not take the desktop's keyboard, even
// when activated or focused inside the layer.
TEST_F(WindowTest, TipsAndPopUpMenusNeverTakeTheDesktopsKeyboard) {
    HWND main = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetActiveWindow(main);
    ASSERT_EQ(headless::KeyboardWindow(), main);
    // A tip shown (even activated) and a drop list that takes the layer's focus.
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TipClass(), u"", WS_POPUP, 0, 0, 0, 0, main, nullptr,
                               nullptr, nullptr);
    m_windows.push_back(tip);
    // SWP_SHOWWINDOW with SWP_NOACTIVATE shows the tip; activating it explicitly afterwards must
    // still leave the keyboard with main.
    SetWindowPos(tip, HWND_TOPMOST, 40, 40, 56, 18, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SetActiveWindow(tip);
    EXPECT_EQ(headless::KeyboardWindow(), main) << "the tip";
    HWND list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RecordClass(), u"", WS_POPUP, 10,
                                10, 50, 80, nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(list);
    ShowWindow(list, SW_SHOWNA);
    SetFocus(list);
    EXPECT_EQ(headless::KeyboardWindow(), main) << "the drop list";
    // The keys still reach the list through the layer's focus.
    g_log.clear();
    // With the keyboard at main, the key still reaches the list because the layer routes keys to
    // its own focus window.
    headless::KeyPress(VK_DOWN);
    PumpMessages();
    EXPECT_EQ(MessagesOf(list, {WM_KEYDOWN}), std::vector<UINT>{WM_KEYDOWN});
    // A caption-less pop-up that is no tool window is a window of its own and takes it.
    HWND picture = TopLevel(60, 60, 100, 100, nullptr, WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(headless::KeyboardWindow(), picture);
    // Hiding the window that has the keyboard hands it to the next shown one, never to none.
    ShowWindow(picture, SW_HIDE);
    EXPECT_EQ(headless::KeyboardWindow(), main);
}

// Keys are routed to the window that has the focus when each key is taken from the queue, not when
// it was typed.
TEST_F(WindowTest, KeysGoToTheWindowThatHasTheFocusWhenTheyAreTaken) {
    HWND top = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND first = Child(top, 1, 0, 0, 100, 20);
    HWND second = Child(top, 2, 0, 30, 100, 20);
    // The first letter moves the focus on, as a pane hands typing to the input box.
    g_handlers[first] = [second](HWND, UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
        if (m == WM_CHAR)
            SetFocus(second);
        return 0;
    };
    SetFocus(first);
    g_log.clear();
    // All three characters are queued before any is handled: 'x' goes to first, then 'y' and 'z'
    // follow the moved focus to second.
    headless::TypeText(u"xyz"); // all queued before the first is handled
    PumpMessages();
    EXPECT_EQ(MessagesOf(first, {WM_CHAR}).size(), 1u);
    EXPECT_EQ(MessagesOf(second, {WM_CHAR}).size(), 2u);
    // Keys for a window that became disabled meanwhile are dropped.
    headless::TypeText(u"ab");
    // Disabling second after queuing "ab" drops both characters when they are taken.
    EnableWindow(second, 0);
    g_log.clear();
    PumpMessages();
    EXPECT_TRUE(MessagesOf(second, {WM_CHAR}).empty());
}

// A pointer report naming a window is hit-tested inside that window, even when another top-level
// covers the point, and activates it.
TEST_F(WindowTest, APointerReportNamingItsWindowHitsThatWindowsChildren) {
    HWND below = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Child(below, 1, 10, 10, 100, 50);
    HWND above = TopLevel(0, 0, 300, 300, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // The desktop says the click was in the lower window (its own stacking may differ).
    g_log.clear();
    // Button 0 pressed then released; the report names below and carries (20, 20), a point inside
    // its child at (10, 10)-(110, 60).
    input::MouseButton(0, true, input::TPointer{below, POINT{20, 20}, POINT{500, 500}}, false);
    input::MouseButton(0, false, input::TPointer{below, POINT{20, 20}, POINT{500, 500}}, false);
    PumpMessages();
    EXPECT_EQ(MessagesOf(child, {WM_LBUTTONDOWN, WM_LBUTTONUP}),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_TRUE(MessagesOf(above, {WM_LBUTTONDOWN}).empty());
    EXPECT_EQ(GetActiveWindow(), below);
    POINT cursor;
    GetCursorPos(&cursor);
    // The cursor takes (20, 20) from the report, not (500, 500).
    EXPECT_EQ(cursor.x, 20);
    EXPECT_EQ(cursor.y, 20);
}

TEST_F(WindowTest, TheDesktopsFrameAndWorkAreaBoundMaximisingAndTheLimitsReachIt) {
    // Work area 1024 x 740, set with the desktop's frame while `shape` lives.
    const RECT work{0, 0, 1024, 740}; // a panel takes the bottom 28 pixels
    const headless::CDesktopShape shape(RECT{1, 20, 1, 5}, work);
    HWND hwnd = TopLevel(10, 10, 300, 200);
    g_handlers[hwnd] = [](HWND, UINT m, WPARAM, LPARAM l, bool& handled) -> LRESULT {
        if (m == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{250, 150};
            handled = true;
        }
        return 0;
    };
    SIZE least{};
    ShowWindow(hwnd, SW_SHOW);
    // Showing the window must have told the desktop the WM_GETMINMAXINFO minimum, 250 x 150.
    ASSERT_TRUE(headless::SizeLimits(hwnd, &least, nullptr));
    EXPECT_EQ(least.cx, 250);
    EXPECT_EQ(least.cy, 150);
    RECT got{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &got, 0);
    EXPECT_TRUE(EqualRect(&got, &work));
    ASSERT_TRUE(GetDesktopFrame(hwnd, &got));
    EXPECT_EQ(got.top, 20);
    // Maximising fills the work area minus the desktop's frame: left 0 + 1 = 1, top 20, right 1024
    // - 1 = 1023, bottom 740 - 5 = 735.
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    GetWindowRect(hwnd, &got);
    EXPECT_EQ(got.left, 1);
    EXPECT_EQ(got.top, 20);
    EXPECT_EQ(got.right, 1023);
    EXPECT_EQ(got.bottom, 735) << "the frame's bottom edge ends at the work area's";
    // Windows without a caption of the desktop's get no frame.
    HWND popup = TopLevel(0, 0, 50, 50, nullptr, WS_POPUP);
    ASSERT_TRUE(GetDesktopFrame(popup, &got));
    EXPECT_EQ(got.top, 0);
}
