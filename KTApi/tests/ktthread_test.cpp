// CKTThread: completion message, cooperative suspension and termination.
#include "KTApi/KTThread.h"

#include "platform/message.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace plat;

namespace {

CKTThread* g_thread;
std::atomic<int> g_steps;
std::atomic<bool> g_finish;
std::atomic<bool> g_terminateRequested;
std::atomic<bool> g_unwound;

// Destroyed when the worker's stack unwinds.
struct CUnwindMark {
    ~CUnwindMark() { g_unwound = true; }
};

// A worker shaped like the engine's search: it reaches a safe point at every
// step, ends itself when told to terminate, and ends with KTTreadEnd.
void SearchLikeWorker() {
    CUnwindMark mark;
    while (!g_finish) {
        SafePoint();
        if (g_terminateRequested)
            g_thread->TerminateKTThread();
        ++g_steps;
        Sleep(1);
    }
    g_thread->KTTreadEnd();
}

void Reset(CKTThread* t) {
    g_thread = t;
    g_steps = 0;
    g_finish = false;
    g_terminateRequested = false;
    g_unwound = false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

int CountDoneMessages(DWORD waitMs) {
    int count = 0;
    const DWORD start = GetTickCount();
    MSG m;
    while (GetTickCount() - start < waitMs) {
        if (MsgWaitForMessage(10) == WAIT_OBJECT_0 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_DICT_SEARCHDONE) {
                EXPECT_EQ(m.wParam, 1u);
                EXPECT_EQ(m.lParam, 0);
                ++count;
            }
        }
    }
    return count;
}

void WaitUntilGone(CKTThread& t) {
    for (int i = 0; i < 500 && t.GetCurrentKTThread(); ++i)
        Sleep(10);
}

} // namespace

TEST(KTThread, WorkerEndPostsSearchDoneOnceToCreator) {
    CKTThread t;
    Reset(&t);
    EXPECT_EQ(t.GetCreatorThreadId(), GetCurrentThreadId());
    EXPECT_EQ(t.CreateKTThread(SearchLikeWorker), 0);
    ASSERT_NE(t.GetCurrentKTThread(), nullptr);
    EXPECT_EQ(GetThreadPriority(t.GetCurrentKTThread()), THREAD_PRIORITY_BELOW_NORMAL);
    while (g_steps < 2)
        Sleep(1);
    g_finish = true;
    EXPECT_EQ(CountDoneMessages(300), 1);
    EXPECT_EQ(t.GetCurrentKTThread(), nullptr);
    EXPECT_TRUE(g_unwound);
    // A second end without a worker posts nothing.
    t.KTTreadEnd();
    EXPECT_EQ(CountDoneMessages(50), 0);
}

TEST(KTThread, TerminateRequestEndsWorkerAtNextSafePointWithoutMessage) {
    CKTThread t;
    Reset(&t);
    t.CreateKTThread(SearchLikeWorker);
    while (g_steps < 2)
        Sleep(1);
    g_terminateRequested = true;
    WaitUntilGone(t);
    EXPECT_EQ(t.GetCurrentKTThread(), nullptr);
    for (int i = 0; i < 200 && !g_unwound; ++i)
        Sleep(5);
    EXPECT_TRUE(g_unwound);
    EXPECT_EQ(CountDoneMessages(50), 0);
}

TEST(KTThread, SuspendTwiceResumeOnceRunsAndSuspendHolds) {
    CKTThread t;
    Reset(&t);
    t.CreateKTThread(SearchLikeWorker);
    while (g_steps < 2)
        Sleep(1);
    t.SuspendKTThread();
    t.SuspendKTThread(); // the second call does nothing
    EXPECT_TRUE(t.IsSuspended());
    Sleep(20);
    const int held = g_steps;
    Sleep(40);
    EXPECT_EQ(g_steps.load(), held);
    t.ResumeKTThread();
    EXPECT_FALSE(t.IsSuspended());
    const int resumedAt = g_steps;
    for (int i = 0; i < 500 && g_steps <= resumedAt + 2; ++i)
        Sleep(2);
    EXPECT_GT(g_steps.load(), resumedAt + 2);
    g_finish = true;
    EXPECT_EQ(CountDoneMessages(300), 1);
}

TEST(KTThread, DestructorEndsARunningWorkerNotTheCaller) {
    Reset(nullptr);
    {
        CKTThread t;
        g_thread = &t;
        t.CreateKTThread([] {
            CUnwindMark mark;
            for (;;) {
                SafePoint();
                Sleep(1);
            }
        });
        Sleep(10);
    }
    for (int i = 0; i < 200 && !g_unwound; ++i)
        Sleep(5);
    EXPECT_TRUE(g_unwound);
}
