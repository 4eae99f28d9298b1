// CKTThread: completion message, cooperative suspension and termination.
#include "KTApi/KTThread.h"

#include "platform/message.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// Waits (generously, for loaded machines) for the first completion message,
// then counts any further ones that arrive shortly after.
int TakeDoneMessages() {
    int count = 0;
    for (int i = 0; i < 100 && count == 0; ++i)
        count = CountDoneMessages(50);
    return count + (count ? CountDoneMessages(50) : 0);
}

void WaitUnwound() {
    for (int i = 0; i < 1000 && !g_unwound; ++i)
        Sleep(5);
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
    EXPECT_EQ(TakeDoneMessages(), 1);
    EXPECT_EQ(t.GetCurrentKTThread(), nullptr);
    WaitUnwound();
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
    WaitUnwound();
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
    EXPECT_EQ(TakeDoneMessages(), 1);
}

TEST(KTThread, DestructorEndsARunningWorkerNotTheCaller) {
    Reset(nullptr);
    {
        CKTThread t;
        g_thread = &t;
        t.CreateKTThread([] {
            CUnwindMark mark;
            for (;;) {
                ++g_steps;
                SafePoint();
                Sleep(1);
            }
        });
        // A worker asked to end before it first runs never runs at all: wait
        // until it is inside its procedure.
        while (g_steps < 1)
            Sleep(1);
    }
    WaitUnwound();
    EXPECT_TRUE(g_unwound);
}

// The engine stops a search by asking the worker to end itself; the creator
// may also end it directly. Either way the worker ends at its next safe point,
// not before, and no completion message is posted.
TEST(KTThread, CreatorTerminateEndsWorkerAtItsNextSafePoint) {
    static HANDLE s_gate;
    s_gate = CreateEventW(nullptr, 1, 0, nullptr);
    CKTThread t;
    Reset(&t);
    t.CreateKTThread([] {
        CUnwindMark mark;
        ++g_steps;
        WaitForSingleObject(s_gate, INFINITE); // busy between safe points
        SafePoint();
        ++g_steps; // never reached
    });
    while (g_steps < 1)
        Sleep(1);
    t.TerminateKTThread(); // returns on the creator
    EXPECT_EQ(t.GetCurrentKTThread(), nullptr);
    Sleep(20);
    EXPECT_FALSE(g_unwound); // still running: it has not reached a safe point
    SetEvent(s_gate);
    WaitUnwound();
    EXPECT_TRUE(g_unwound);
    EXPECT_EQ(g_steps.load(), 1);
    EXPECT_EQ(CountDoneMessages(50), 0);
    CloseHandle(s_gate);
}

// KTTreadEnd belongs on the worker; called on another thread it must not end
// that thread: it tells the creator once and ends the worker instead.
TEST(KTThread, EndCalledOffTheWorkerEndsTheWorkerNotTheCaller) {
    CKTThread t;
    Reset(&t);
    t.CreateKTThread([] {
        CUnwindMark mark;
        for (;;) {
            SafePoint();
            ++g_steps;
            Sleep(1);
        }
    });
    while (g_steps < 2)
        Sleep(1);
    t.KTTreadEnd(); // returns here
    EXPECT_EQ(t.GetCurrentKTThread(), nullptr);
    EXPECT_EQ(TakeDoneMessages(), 1);
    WaitUnwound();
    EXPECT_TRUE(g_unwound);
}

// The keep-alive thread holds the worker around its ping while the creator
// holds and releases it to stop a search. Interleaved holds and releases from
// two threads must never leave the worker held with no one to release it.
TEST(KTThread, HoldsAndReleasesFromTwoThreadsNeverStrandTheWorker) {
    CKTThread t;
    Reset(&t);
    t.CreateKTThread(SearchLikeWorker);
    while (g_steps < 2)
        Sleep(1);
    for (int round = 0; round < 40; ++round) {
        auto holdAndRelease = [&t] {
            for (int i = 0; i < 1000; ++i) {
                t.SuspendKTThread();
                t.ResumeKTThread();
            }
        };
        std::thread a(holdAndRelease), b(holdAndRelease);
        a.join();
        b.join();
        EXPECT_FALSE(t.IsSuspended());
        const int before = g_steps;
        for (int i = 0; i < 1000 && g_steps <= before; ++i)
            Sleep(2);
        if (g_steps <= before) {
            ADD_FAILURE() << "worker left held after round " << round;
            // Release it so that the test can end.
            ResumeThread(t.GetCurrentKTThread());
            ResumeThread(t.GetCurrentKTThread());
            break;
        }
    }
    g_finish = true;
    EXPECT_EQ(TakeDoneMessages(), 1);
}

// The message goes to the thread that made the object, not to the one that
// started the worker.
TEST(KTThread, CompletionGoesToTheMakingThreadNotTheStarter) {
    CKTThread t; // made here
    Reset(&t);
    g_finish = true; // the worker ends at once
    int starterDone = -1;
    std::thread([&] {
        t.CreateKTThread(SearchLikeWorker);
        WaitUntilGone(t);
        Sleep(20);
        starterDone = 0;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            starterDone += m.message == WM_DICT_SEARCHDONE;
    }).join();
    EXPECT_EQ(starterDone, 0);
    EXPECT_EQ(TakeDoneMessages(), 1);
}
