// The exchange rules: how each failing step ends (the latched code), the
// 153600-byte limit of one data phase, the refusal of every exchange while an
// error is latched or the state is failed, the busy wait, the priority raise,
// and the unit emulator's fault options.
#include "TetherFixture.h"

#include "platform/device.h"
#include "platform/timer.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace tether_test {
namespace {

using usb::TUsbCmdBlock;

// Tests the transport's failure handling through a scripted unit, whose handler picks the answer
// to each command block.
class TetherExchange : public CTetherTest {
protected:
    // Claims a scripted unit at index 0 whose keep-alive accepts; the other
    // exchanges are answered by answer(block).
    CScriptedUnit& ClaimScripted(std::function<TScriptedAnswer(const TUsbCmdBlock&)> answer) {
        // The keep-alive always gets the default answer, so the scan's claim succeeds whatever
        // answer does. ClearSeen then drops the scan's exchange, so Seen counts only the test's
        // own calls.
        CScriptedUnit& u = StartScripted(0, [answer](const TUsbCmdBlock& b) {
            return b.opcode == usb::OP_KEEP_CONNECTION ? TScriptedAnswer{} : answer(b);
        });
        EXPECT_EQ(T().UsbConnectNext(), 0);
        u.ClearSeen();
        return u;
    }
};

// Each case injects one kind of failure into one step and checks the call's return value, the
// latched code, and that exactly one exchange was made.
TEST_F(TetherExchange, EachFailingStepLatchesItsCode) {
    struct TCase {
        const char* what;
        TScriptedAnswer answer;
        std::function<int()> call;
        int failure;
        int code;
    };
    // The buffer is static so the capture-less lambdas in the table can use it. It holds a full
    // chunk plus 512 bytes.
    static BYTE buffer[usb::kChunkBytes + 512];
    // The unit hands back 10 bytes, fewer than any case reads.
    auto shortRead = [] {
        TScriptedAnswer a;
        a.give = Bytes(10);
        return a;
    };
    // The unit accepts only 3 bytes of the data the PC writes.
    auto shortWrite = [] {
        TScriptedAnswer a;
        a.take = 3;
        return a;
    };
    auto refused = [] {
        TScriptedAnswer a;
        a.refuseCommand = true;
        return a;
    };
    auto dropped = [] {
        TScriptedAnswer a;
        a.hangUpAfterCommand = true;
        return a;
    };
    auto noStatus = [] {
        TScriptedAnswer a;
        a.failStatusCall = true;
        return a;
    };
    auto status5 = [] {
        TScriptedAnswer a;
        a.status = 5;
        a.result = 7;
        return a;
    };
    // The same fault can latch different codes by call: a short write latches 7 in find-first but
    // 4 in open. Some wide calls and the size query report failure as 0 rather than -1.
    const std::vector<TCase> cases = {
        {"command call fails", refused(), [] { return T().UsbSDCardDetect(); }, -1, 2},
        {"read fails", dropped(), [] { return T().UsbSdReadBlk(1, buffer); }, -1, 3},
        {"read moves less", shortRead(), [] { return T().UsbSdReadBlk(1, buffer); }, -1, 4},
        {"status call fails", noStatus(), [] { return T().UsbSDCardDetect(); }, -1, 5},
        {"status not 0", status5(), [] { return T().UsbLseek(3, 0, 0); }, -1, 6},
        {"write fails", dropped(), [] { return T().UsbWriteParamData(buffer, 100, 1); }, -1, 7},
        {"write moves less", shortWrite(), [] { return T().UsbWriteParamData(buffer, 100, 1); }, -1,
         4},
        {"size query fails as 0", status5(), [] { return T().UsbGetParamDataSize(1); }, 0, 6},
        // Wide sub-commands: short phases count as failed ones for some.
        {"wide find-first short write", shortWrite(),
         [] { return W().UsbWfFindFirstFile(u"/x/*.*", buffer); }, -1, 7},
        {"wide open short write", shortWrite(),
         [] { return W().UsbWfOpenFile(u"/x/y", nullptr, 0); }, -1, 4},
        {"wide find-next short read", shortRead(), [] { return W().UsbWfFindNextFile(5, buffer); },
         0, 3},
        {"wide record short read", shortRead(), [] { return W().UsbWfGetRecord(5, nullptr); }, 0,
         3},
        {"wide read chunk short", shortRead(),
         [] { return W().UsbWfReadFile(5, buffer, 100, nullptr, nullptr); }, 0, 4},
        {"wide write chunk short", shortWrite(),
         [] { return W().UsbWfWriteFile(5, buffer, 100, nullptr, nullptr); }, 0, 4},
        {"wide write chunk fails", dropped(),
         [] { return W().UsbWfWriteFile(5, buffer, 100, nullptr, nullptr); }, 0, 7},
    };
    CScriptedUnit& u = ClaimScripted([](const TUsbCmdBlock&) { return TScriptedAnswer{}; });
    for (const TCase& c : cases) {
        // Keep-alive and release get the default answer so the loop can reconnect after each case.
        // Every other opcode gets the case's fault. Capturing c by reference holds because cases
        // outlives the loop.
        u.SetHandler([&c](const TUsbCmdBlock& b) {
            return b.opcode == usb::OP_KEEP_CONNECTION || b.opcode == usb::OP_RELEASE
                       ? TScriptedAnswer{}
                       : c.answer;
        });
        u.ClearSeen();
        EXPECT_EQ(c.call(), c.failure) << c.what;
        EXPECT_EQ(LastError(), c.code) << c.what;
        EXPECT_EQ(u.Seen().size(), 1u) << c.what << ": one exchange, no retry";
        // Refused from now on, without touching the unit.
        EXPECT_EQ(T().UsbSDCardDetect(), -1) << c.what;
        EXPECT_EQ(u.Seen().size(), 1u) << c.what;
        // Release clears the latch (and returns -1, having sent nothing).
        EXPECT_EQ(T().UsbRelease(), -1) << c.what;
        EXPECT_EQ(LastError(), 0) << c.what;
        EXPECT_EQ(u.Seen().size(), 1u) << c.what;
        // A benign handler lets the next scan claim index 0 again.
        u.SetHandler([](const TUsbCmdBlock&) { return TScriptedAnswer{}; });
        ASSERT_EQ(T().UsbConnectNext(), 0) << c.what;
    }
}

TEST_F(TetherExchange, OneDataPhaseMovesAtMost153600Bytes) {
    // The unit reports success with a result equal to the length the block asked for.
    CScriptedUnit& u = ClaimScripted([](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        a.result = b.length;
        return a;
    });
    static char version[usb::kChunkBytes + 1];
    // kChunkBytes is the 153600-byte limit: a request of exactly that size passes.
    EXPECT_EQ(T().UsbGetUnitVersion(version, usb::kChunkBytes), 153600);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(T().UsbGetUnitVersion(version, usb::kChunkBytes + 1), -1);
    EXPECT_EQ(LastError(), 4);
    const auto seen = u.Seen();
    ASSERT_EQ(seen.size(), 2u);
    // Over the limit, the command block still carries 153601, but the PC issues a single read of
    // kChunkBytes and never asks for status.
    EXPECT_EQ(seen[1].Block().length, usb::kChunkBytes + 1);
    EXPECT_EQ(seen[1].readRequests, std::vector<DWORD>{usb::kChunkBytes});
    EXPECT_FALSE(seen[1].statusAsked);

    // Sectors: 300 pass, 301 fail the same way.
    ASSERT_EQ(T().UsbRelease(), -1);
    ASSERT_EQ(T().UsbConnectNext(), 0);
    // 300 sectors of 512 bytes are exactly 153600 bytes; 301 are 154112, over the limit.
    static BYTE sectors[301 * 512];
    EXPECT_EQ(T().UsbReadPhySect(0, 3, 0, sectors, 300, 0), 300);
    EXPECT_EQ(T().UsbReadPhySect(0, 3, 0, sectors, 301, 0), -1);
    EXPECT_EQ(LastError(), 4);
}

TEST_F(TetherExchange, OversizedTransfersOnTheEmulatorFailAndLatch) {
    // The unit takes each block and fails its data phase, so the transport ends
    // with code 4 (a lenient unit refused the block: code 2).
    PutImageFile("e-dict/big.bin", Pattern(200000));
    static BYTE buffer[301 * 512];
    // The first path is 508 UTF-16 units, 1016 bytes. With the second path's 18 bytes, the payload
    // passes 1024.
    static const std::u16string longName = u"/e-dict/" + std::u16string(500, u'n');
    struct TCase {
        const char* what;
        std::function<int(int h)> call;
        int failure;
        const char* logged; // first token of the unit's log line
    };
    const TCase cases[] = {
        {"data phase of 153601 bytes",
         [](int) { return T().UsbGetUnitVersion(reinterpret_cast<char*>(buffer), 153601); }, -1,
         "40"},
        {"301 sectors",
         [](int h) { return T().UsbReadPhySect(0, static_cast<WORD>(h), 0, buffer, 301, 0); }, -1,
         "34"},
        {"two-path payload over 1024 bytes",
         [](int) { return W().UsbWfMoveFile(longName.c_str(), u"/e-dict/b"); }, 0, "37/11"},
    };
    // Every case runs against a strict and a lenient emulator. Stop and m_units.clear at the end
    // of each pass let the next StartUnit(0) bring up a fresh unit.
    for (const bool lenient : {false, true}) {
        unit::TUnitOptions options;
        options.lenient = lenient;
        unit::CUnitServer& u = StartUnit(0, options);
        for (const TCase& c : cases) {
            Connect();
            // Opening the big file supplies a handle, which the sector case passes on as its WORD
            // argument.
            const int h = T().UsbOpen("/e-dict/big.bin", 0x8000);
            ASSERT_GE(h, 0) << c.what;
            u.ClearLog();
            EXPECT_EQ(c.call(h), c.failure) << c.what;
            EXPECT_EQ(LastError(), lenient ? 2 : 4) << c.what;
            // The unit logs the exchange once it sees the PC close the connection.
            auto log = u.ExchangeLog();
            // Polls up to 200 times at 5 ms, about one second, for the unit's log line to appear.
            for (int i = 0; i < 200 && log.empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                log = u.ExchangeLog();
            }
            ASSERT_EQ(log.size(), 1u) << c.what;
            EXPECT_EQ(log[0].substr(0, log[0].find(' ')), c.logged) << c.what;
            // Only the lenient unit's log line mentions the refusal.
            EXPECT_EQ(log[0].find("refused") == std::string::npos, !lenient) << log[0];
            // The first release clears the latch; the second frees the unit.
            EXPECT_EQ(T().UsbRelease(), -1) << c.what;
            EXPECT_EQ(T().UsbRelease(), 0) << c.what;
        }
        u.Stop();
        m_units.clear();
    }
}

TEST_F(TetherExchange, StatusIsNotExaminedByTheConnectionCommands) {
    // Every answer carries status 9, and the scan's keep-alive returns result 0.
    CScriptedUnit& u = StartScripted(0, [](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        a.status = 9;
        a.result = b.opcode == usb::OP_KEEP_CONNECTION ? 0 : 33;
        return a;
    });
    ASSERT_EQ(T().UsbConnectNext(), 0);
    // From now on the keep-alive returns result 1, which UsbKeepConnection passes back unchanged.
    u.SetHandler([](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        a.status = 9;
        a.result = b.opcode == usb::OP_KEEP_CONNECTION ? 1 : 33;
        return a;
    });
    EXPECT_EQ(T().UsbConnectUnit(), 0);
    EXPECT_EQ(T().UsbKeepConnection(), 1);
    // Status 9 on every answer latched nothing and did not stop the connect, keep-alive or
    // release.
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(T().UsbRelease(), 0);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(CurrentIndex(), 8);
}

TEST_F(TetherExchange, ReleaseGivesTheUnitUpEvenWhenItsOwnCallsFail) {
    // Every command after the claim is refused, so the release's own exchange fails with code 2.
    CScriptedUnit& u = ClaimScripted([](const TUsbCmdBlock&) {
        TScriptedAnswer a;
        a.refuseCommand = true;
        return a;
    });
    EXPECT_EQ(T().UsbRelease(), -1);
    // The index is given up (8) even though the release exchange failed.
    EXPECT_EQ(CurrentIndex(), 8);
    EXPECT_EQ(LastError(), 2) << "the release's own failure is latched";
    // Only the first release reached the unit. The second sends nothing and only clears the code.
    EXPECT_EQ(u.Seen().size(), 1u);
    EXPECT_EQ(T().UsbRelease(), -1) << "the next release clears it";
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(u.Seen().size(), 1u);
}

TEST_F(TetherExchange, LatchedErrorRefusesEverythingUntilReleaseAndScan) {
    PutImageFile("e-dict/a.bin", Pattern(5000));
    unit::TUnitOptions options;
    options.dropAfter = 6; // 43 of the scan, 40, 42, 25 open, 26 read, then the sixth drops
    // The link that failed never sent its release: its session lapses.
    options.sessionLapseMs = 300;
    unit::CUnitServer& u = StartUnit(0, options);
    Connect();
    const int h = T().UsbOpen("/e-dict/a.bin", 0x8000);
    ASSERT_GE(h, 0);
    BYTE buffer[100];
    ASSERT_EQ(T().UsbRead(h, buffer, 100), 100);
    // The second read is the sixth exchange, which the unit drops, so code 3 is latched.
    EXPECT_EQ(T().UsbRead(h, buffer, 100), -1);
    EXPECT_EQ(LastError(), 3);
    // Baseline: every call below must leave the unit's exchange count unchanged.
    const int count = u.ExchangeCount();

    EXPECT_EQ(T().UsbRead(h, buffer, 100), -1);
    EXPECT_EQ(T().UsbLseek(h, 0, 0), -1);
    EXPECT_EQ(W().UsbWfGetFileAttributes(u"/e-dict/a.bin"), -1);
    EXPECT_EQ(T().UsbKeepConnection(), -1);
    EXPECT_EQ(T().UsbConnectNext(), -1) << "the scan skips every index";
    EXPECT_EQ(T().UsbWaitNotBusy(), -1) << "and leaves the failed state";
    EXPECT_EQ(u.ExchangeCount(), count) << "nothing reached the unit";

    EXPECT_EQ(T().UsbRelease(), -1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(T().UsbSDCardDetect(), -1) << "still failed until the next scan";
    EXPECT_EQ(u.ExchangeCount(), count);
    // 400 ms is longer than the 300 ms lapse, so the unit has dropped the abandoned session before
    // the new connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Connect();
    EXPECT_EQ(T().UsbWaitNotBusy(), 0);
    const int again = T().UsbOpen("/e-dict/a.bin", 0x8000);
    EXPECT_GE(again, 0);
    EXPECT_EQ(T().UsbRead(again, buffer, 100), 100) << "the unit kept serving";
}

// Each case makes exchange 5 fail in one way, through failAfter or dropAfter, and checks the
// call's return value and latched code.
TEST_F(TetherExchange, EmulatorFaultsEndTheWayTheStepFailed) {
    PutImageFile("e-dict/a.bin", Pattern(5000));
    struct TCase {
        const char* what;
        int failAfter;
        int dropAfter;
        std::function<int(int h)> call;
        int failure;
        int code;
    };
    static BYTE buffer[100];
    // Exchanges 1 to 3 are the connect (scan, version, 0x42), 4 the open, 5 the call.
    const TCase cases[] = {
        {"failed status", 5, -1, [](int h) { return T().UsbRead(h, buffer, 100); }, -1, 6},
        {"dropped read", -1, 5, [](int h) { return T().UsbRead(h, buffer, 100); }, -1, 3},
        {"dropped write", -1, 5, [](int h) { return T().UsbWrite(h, buffer, 100); }, -1, 7},
        {"dropped status", -1, 5, [](int h) { return T().UsbLseek(h, 0, 0); }, -1, 5},
        {"dropped wide read", -1, 5,
         [](int h) { return W().UsbWfReadFile(h, buffer, 100, nullptr, nullptr); }, 0, 3},
    };
    for (const TCase& c : cases) {
        unit::TUnitOptions options;
        options.failAfter = c.failAfter;
        options.dropAfter = c.dropAfter;
        unit::CUnitServer& u = StartUnit(0, options);
        Connect();
        // The file is opened read-write so that both read and write cases can use the same handle.
        const int h = W().UsbWfOpenFile(u"/e-dict/a.bin", nullptr, usb::WF_MODE_READ_WRITE);
        ASSERT_GE(h, 0) << c.what;
        EXPECT_EQ(c.call(h), c.failure) << c.what;
        EXPECT_EQ(LastError(), c.code) << c.what;
        EXPECT_EQ(T().UsbRelease(), -1) << c.what;
        // This branch runs only for the dropAfter cases. There the test checks that a second
        // release returns 0 and that the process can connect again. UsbDisconnectAll ends that
        // connection before the unit is stopped.
        if (c.failAfter < 0) {
            // The unit serves on: a release that reaches it frees it, and the
            // same process gets it again.
            EXPECT_EQ(T().UsbRelease(), 0) << c.what;
            Connect();
            EXPECT_GE(T().UsbOpen("/e-dict/a.bin", 0x8000), 0) << c.what;
            T().UsbDisconnectAll();
        }
        // At least the five exchanges counted above reached the unit in every case.
        EXPECT_GE(u.ExchangeCount(), 5) << c.what;
        u.Stop();
        m_units.clear();
    }
}

// A 30 ms delay per exchange does not change the outcome: all 5000 bytes come back matching, and
// no code is latched.
TEST_F(TetherExchange, DelayOnlySlowsTheUnit) {
    PutImageFile("e-dict/a.bin", Pattern(5000));
    unit::TUnitOptions options;
    options.delayMs = 30;
    StartUnit(0, options);
    Connect();
    const int h = T().UsbOpen("/e-dict/a.bin", 0x8000);
    ASSERT_GE(h, 0);
    Bytes back(5000);
    EXPECT_EQ(T().UsbRead(h, back.data(), 5000), 5000);
    EXPECT_EQ(back, Pattern(5000));
    EXPECT_EQ(LastError(), 0);
}

TEST_F(TetherExchange, OtherThreadsWaitWhileAnExchangeIsOpen) {
    PutImageFile("e-dict/a.bin", Pattern(5000));
    unit::TUnitOptions options;
    // The 150 ms delay keeps the worker's exchange open long enough to be observed from this
    // thread.
    options.delayMs = 150;
    StartUnit(0, options);
    Connect();
    const HANDLE self = plat::GetCurrentProcess();
    EXPECT_EQ(plat::GetPriorityClass(self), plat::NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(T().UsbWaitNotBusy(), 0) << "no exchange open: at once";

    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(T().UsbSDCardDetect(), 0);
        done = true;
    });
    // While the worker's exchange is open the process runs at high priority
    // and the busy wait holds this thread until the exchange ends.
    while (BusyState() != 1 && !done)
        std::this_thread::yield();
    if (!done) {
        EXPECT_EQ(plat::GetPriorityClass(self), plat::HIGH_PRIORITY_CLASS);
        EXPECT_EQ(T().UsbWaitNotBusy(), 0);
        // When the wait returns, either the worker is done or the busy state is back to 0.
        EXPECT_TRUE(done || BusyState() == 0);
    }
    worker.join();
    EXPECT_EQ(plat::GetPriorityClass(self), plat::NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(plat::ThreadTimerCount(), 0u) << "the busy wait kills its timer";
}

TEST_F(TetherExchange, BusyWaitsOfSeveralThreadsLeaveNoTimerBehind) {
    // In the failed state every busy wait sets its timer and kills it again at
    // once; waits that run side by side must not lose each other's timers.
    ASSERT_EQ(T().UsbConnectNext(), -1) << "no unit: the scan leaves the failed state";
    ASSERT_EQ(BusyState(), 2);
    const std::size_t before = plat::ThreadTimerCount();
    std::vector<std::thread> waiters;
    // Four threads run 20000 waits each. In the failed state each wait returns -1 at once, and
    // afterwards the thread timer count must equal the count taken before.
    for (int t = 0; t < 4; ++t)
        waiters.emplace_back([] {
            for (int i = 0; i < 20000; ++i)
                EXPECT_EQ(T().UsbWaitNotBusy(), -1);
        });
    for (std::thread& w : waiters)
        w.join();
    EXPECT_EQ(plat::ThreadTimerCount(), before);
}

TEST_F(TetherExchange, DeviceThatCannotBeOpenedCostsThreeTriesThenFails) {
    unit::CUnitServer& u = StartUnit(0);
    ASSERT_EQ(T().UsbConnectNext(), 0);
    // The stopped unit's index is still claimed by this process, so the next exchange tries to
    // open a device that is gone.
    u.Stop();                             // the unit vanishes; its claim stays with us
    EXPECT_EQ(T().UsbSDCardDetect(), -1); // three tries, three 500 ms waits
    EXPECT_EQ(BusyState(), 2);
    // The failed opens leave busy state 2 and restore normal priority, but set no latched code.
    EXPECT_EQ(LastError(), 0) << "an open failure latches no code";
    EXPECT_EQ(T().UsbWaitNotBusy(), -1);
    EXPECT_EQ(T().UsbSDCardDetect(), -1) << "refused at once now";
    EXPECT_EQ(plat::GetPriorityClass(plat::GetCurrentProcess()), plat::NORMAL_PRIORITY_CLASS);

    // The unit comes back: the scan goes on after index 0 and finds nothing,
    // then starts over at 0.
    m_units.clear();
    StartUnit(0);
    EXPECT_EQ(T().UsbConnectNext(), -1);
    EXPECT_EQ(CurrentIndex(), 8);
    EXPECT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(CurrentIndex(), 0);
    // After the new claim, connecting and card detection succeed once more.
    EXPECT_EQ(T().UsbConnectUnit(), 0);
    EXPECT_EQ(T().UsbSDCardDetect(), 0);
}

} // namespace
} // namespace tether_test
