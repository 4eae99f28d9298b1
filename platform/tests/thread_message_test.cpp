// Threads, events and message queues of the platform layer.
#include "platform/message.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plat;

namespace {

// Shared by CountingWorker and the tests. Each test sets both before it makes its thread.
std::atomic<int> g_counter;
std::atomic<bool> g_stop;

// Counts once per millisecond until g_stop is set. SafePoint runs on every turn; the suspend test
// expects the thread to stop there. Exit code 7 is what the first test checks.
DWORD CountingWorker(void*) {
    while (!g_stop) {
        SafePoint();
        ++g_counter;
        Sleep(1);
    }
    return 7;
}

} // namespace

TEST(PlatformThread, RunsEndsAndReportsExitCode) {
    // g_stop is set first, so the worker returns 7 at once without counting.
    g_stop = true;
    g_counter = 0;
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, CountingWorker, nullptr, 0, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(h));
    // The handle is already closed, so a second close fails.
    EXPECT_FALSE(CloseHandle(h));
}

TEST(PlatformThread, SuspendHoldsAtSafePointAndTerminateEndsThere) {
    g_stop = false;
    g_counter = 0;
    HANDLE h = CreateThread(nullptr, 0, CountingWorker, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(h, nullptr);
    Sleep(20);
    // The thread was made suspended and has not run, so the counter is still 0 after 20 ms.
    EXPECT_EQ(g_counter.load(), 0); // made suspended: has not started
    // ResumeThread returns the previous suspend count: 1 for a thread made suspended.
    EXPECT_EQ(ResumeThread(h), 1u);
    while (g_counter < 3)
        Sleep(1);
    // The previous count is 0. The thread stops only at its next SafePoint, hence the wait that
    // follows.
    EXPECT_EQ(SuspendThread(h), 0u);
    Sleep(20); // let it reach its safe point
    const int held = g_counter;
    Sleep(30);
    // The counter does not move over 30 ms, which shows the thread is held.
    EXPECT_EQ(g_counter.load(), held);
    // With a zero timeout the wait only reports that the thread has not ended.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    // A suspended thread asked to terminate ends without being resumed.
    EXPECT_TRUE(TerminateThread(h, 0xFFFFFFFFu));
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    // The exit code is the one given to TerminateThread, not the worker's 7.
    EXPECT_EQ(code, 0xFFFFFFFFu);
    CloseHandle(h);
}

TEST(PlatformEvent, AutoAndManualReset) {
    // autoEv is auto-reset and starts unsignalled; manual is manual-reset and starts signalled.
    HANDLE autoEv = CreateEventW(nullptr, 0, 0, nullptr);
    HANDLE manual = CreateEventW(nullptr, 1, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    SetEvent(autoEv);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    // A successful wait on an auto-reset event resets it, so the second wait times out.
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    // A null handle makes the wait fail instead of time out.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    CloseHandle(autoEv);
    CloseHandle(manual);
}

namespace {
// The posting thread's target: the test thread's ID, stored before the worker starts.
DWORD g_creator;
DWORD PostingWorker(void*) {
    PostThreadMessageW(g_creator, WM_USER + 1, 11, 22);
    PostThreadMessageW(g_creator, WM_USER + 2, 33, 44);
    return 0;
}
} // namespace

TEST(PlatformMessage, ThreadMessagesArriveInOrderAndFilter) {
    g_creator = GetCurrentThreadId();
    HANDLE h = CreateThread(nullptr, 0, PostingWorker, nullptr, 0, nullptr);
    // Waiting for the worker to end ensures that both messages are queued before the test peeks.
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    MSG m{};
    // A filter for the second message skips the first, which stays queued.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.wParam, 33u);
    // PM_NOREMOVE leaves WM_USER + 1 queued, so GetMessageW takes it next.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.lParam, 22);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    // The queue is empty now, so the wait gives up after 10 ms.
    EXPECT_EQ(MsgWaitForMessage(10), WAIT_TIMEOUT);
    PostQuitMessage(3);
    // GetMessageW returns false on WM_QUIT, whose wParam carries the code 3 given to
    // PostQuitMessage.
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
}

TEST(PlatformMessage, WindowTargetsAndEndedThreads) {
    HWND w = CreateMessageWindow();
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(PostMessageW(w, WM_COMMAND, 32814, 0));
    MSG m{};
    // Filtering by w finds the message that was posted to that window.
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.wParam, 32814u);
    DestroyWindow(w);
    // A destroyed window no longer accepts posts.
    EXPECT_FALSE(PostMessageW(w, WM_COMMAND, 1, 0));

    DWORD id = 0;
    // The capture-less lambda converts to the thread function pointer.
    HANDLE h = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, &id);
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    // The ID belongs to a thread that has ended.
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0)); // its queue went with it
}

namespace {
// Made before the thread's first ID, so it is destroyed after the thread's
// queue has been dropped; it still looks at its messages on the way out.
struct CLateQueueReader {
    // Only a reader armed on its own thread checks anything when it is destroyed.
    bool m_armed = false;
    ~CLateQueueReader() {
        if (!m_armed)
            return;
        MSG m{};
        // The WM_USER posted earlier was never taken, yet nothing is found because the queue is
        // gone by now.
        EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(MsgWaitForMessage(0), WAIT_TIMEOUT);
    }
};
} // namespace

TEST(PlatformMessage, ThreadLookingAtItsQueueWhileEndingFindsItEmpty) {
    std::thread([] {
        thread_local CLateQueueReader reader;
        reader.m_armed = true;
        const DWORD id = GetCurrentThreadId();
        // The message is left unread, so the reader's checks show that the queue was dropped, not
        // just drained.
        EXPECT_TRUE(PostThreadMessageW(id, WM_USER, 0, 0));
    }).join();
}
