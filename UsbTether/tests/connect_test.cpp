// Claiming and connection: the engine's connect order, the scan over device
// indexes with claims held by other processes, sessions the unit refuses,
// release, and the record cache of the wide table.
#include "TetherFixture.h"

#include "platform/claim.h"

#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace tether_test {
namespace {

// A child process that claims a unit index and holds it until killed.
class CClaimHolder {
public:
    // Forks a child that tries to claim the index and reports 'y' or 'n' through the pipe. The
    // parent blocks on that one byte, so by the time the constructor returns, the child's claim
    // attempt has finished and, when it succeeded, is held.
    explicit CClaimHolder(int index) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        // The child never leaves this branch. After answering it sleeps in pause() forever, so its
        // claim lasts exactly as long as the process, and only End's SIGKILL ends it.
        if (m_pid == 0) {
            const char ok = plat::ClaimUnitIndex(index) >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        char answer = 0;
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~CClaimHolder() { End(); }
    // End can be called more than once: after the kill and the waitpid reap, m_pid becomes -1, so
    // the destructor after an explicit End does nothing.
    void End() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// Exit code of a child process that runs body.
template <class F> int InChild(F body) {
    // The child runs body and leaves through _exit with its return value, so the forked copy does
    // not return into the test framework. The parent gives back that exit code, or -1 when the
    // child did not exit normally, for example when a signal killed it.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The session number from a keep-alive line "43 len=N -> ...".
long SessionOf(const std::string& line) {
    // Takes the digits that follow "len="; std::stol stops at the first non-digit, so "43 len=17
    // -> ok" gives 17.
    return std::stol(line.substr(line.find("len=") + 4));
}

using TetherConnect = CTetherTest;

// A successful scan claims index 0, and a release frees the claim and sets the current index to 8,
// the value seen whenever no index is held. In between, the unit sees five exchanges in a fixed
// order.
TEST_F(TetherConnect, EngineConnectOrderAndRelease) {
    unit::CUnitServer& u = StartUnit(0);
    ASSERT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(CurrentIndex(), 0);
    EXPECT_TRUE(plat::IsUnitIndexClaimed(0));
    char version[100];
    // The buffer is pre-filled so that only the n bytes the call reports are compared with the
    // unit's version text.
    std::memset(version, '#', sizeof version);
    const int n = T().UsbGetUnitVersion(version, sizeof version);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(version, static_cast<std::size_t>(n)), unit::DefaultVersionText());
    EXPECT_EQ(T().UsbConnectUnit(), 0);
    EXPECT_EQ(T().UsbKeepConnection(), 1) << "the connected session is alive";
    EXPECT_EQ(T().UsbRelease(), 0);
    EXPECT_EQ(CurrentIndex(), 8);
    EXPECT_FALSE(plat::IsUnitIndexClaimed(0));

    const auto log = u.ExchangeLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(Opcodes(u), (std::vector<std::string>{"43", "40", "42", "43", "41"}));
    // The version exchange carries the caller's buffer size, 100, as its length.
    EXPECT_EQ(log[1].rfind("40 len=100 ", 0), 0u);
    // log[0] is the scan's keep-alive and log[3] is the one from UsbKeepConnection. Both carry the
    // same session number, which lies in 0..32767.
    const long session = SessionOf(log[0]);
    EXPECT_GE(session, 0);
    EXPECT_LE(session, 32767);
    EXPECT_EQ(SessionOf(log[3]), session);

    // The session number stays for the life of the process.
    u.ClearLog();
    ASSERT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(SessionOf(u.ExchangeLog().at(0)), session);
}

TEST_F(TetherConnect, ScanSkipsAUnitHeldByAnotherProcess) {
    CClaimHolder other(0); // before any claim of ours, so the child inherits none
    unit::CUnitServer& u0 = StartUnit(0);
    unit::CUnitServer& u2 = StartUnit(2);

    ASSERT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(CurrentIndex(), 2);
    // The scan skips index 0, which the other process holds, without a single exchange. Index 1
    // has no unit, so index 2 is claimed after one keep-alive.
    EXPECT_EQ(u0.ExchangeCount(), 0);
    EXPECT_EQ(Opcodes(u2), std::vector<std::string>{"43"});
    // The claim is tested from a fresh process. The child returns 0 only when its claim of index 2
    // fails.
    EXPECT_EQ(InChild([] { return plat::ClaimUnitIndex(2) < 0 ? 0 : 1; }), 0)
        << "a second process cannot claim the unit this one holds";

    // Going on from index 2 finds nothing more: the claim is given up.
    EXPECT_EQ(T().UsbConnectNext(), -1);
    // After the failed scan, the state is 8 with busy state 2, the failed state that later tests
    // show refusing exchanges.
    EXPECT_EQ(CurrentIndex(), 8);
    EXPECT_EQ(BusyState(), 2);
    EXPECT_FALSE(plat::IsUnitIndexClaimed(2));

    // The other process ends without releasing: its claim goes with it.
    other.End();
    // Once the holder is gone, a new scan starts over and wins index 0 with a single keep-alive.
    ASSERT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(CurrentIndex(), 0);
    EXPECT_EQ(Opcodes(u0), std::vector<std::string>{"43"});
}

// The refusing unit at 0 still gets the scan's keep-alive, but its claim is not kept and the scan
// moves on to 1.
TEST_F(TetherConnect, UnitThatRefusesTheSessionIsNotClaimed) {
    unit::TUnitOptions refusing;
    refusing.refuseSessions = true;
    unit::CUnitServer& u0 = StartUnit(0, refusing);
    unit::CUnitServer& u1 = StartUnit(1);
    ASSERT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(CurrentIndex(), 1);
    EXPECT_EQ(Opcodes(u0), std::vector<std::string>{"43"});
    EXPECT_EQ(Opcodes(u1), std::vector<std::string>{"43"});
    EXPECT_FALSE(plat::IsUnitIndexClaimed(0));
    EXPECT_TRUE(plat::IsUnitIndexClaimed(1));
}

// The only unit, at index 3, refuses. The scan fails without latching a code, yet the failed state
// turns away later calls before they reach the unit, and no index stays claimed.
TEST_F(TetherConnect, NoUnitToClaimLeavesTheFailedState) {
    unit::TUnitOptions refusing;
    refusing.refuseSessions = true;
    unit::CUnitServer& u = StartUnit(3, refusing);
    EXPECT_EQ(T().UsbConnectNext(), -1);
    EXPECT_EQ(CurrentIndex(), 8);
    EXPECT_EQ(BusyState(), 2);
    EXPECT_EQ(LastError(), 0);
    const int count = u.ExchangeCount();
    EXPECT_EQ(T().UsbSDCardDetect(), -1) << "refused until the next scan";
    EXPECT_EQ(u.ExchangeCount(), count);
    for (int i = 0; i < plat::kClaimIndexes; ++i)
        EXPECT_FALSE(plat::IsUnitIndexClaimed(i)) << i;
}

// Index 7 is the last one the scan tries. Scanning on from it fails at once, with no exchange, and
// gives up the claim on 7.
TEST_F(TetherConnect, ScanAfterHoldingIndexSevenFailsAtOnce) {
    unit::CUnitServer& u = StartUnit(7);
    ASSERT_EQ(T().UsbConnectNext(), 0);
    EXPECT_EQ(CurrentIndex(), 7);
    const int count = u.ExchangeCount();
    EXPECT_EQ(T().UsbConnectNext(), -1);
    EXPECT_EQ(u.ExchangeCount(), count);
    EXPECT_EQ(CurrentIndex(), 8);
    EXPECT_FALSE(plat::IsUnitIndexClaimed(7));
}

// After one release, a second release still returns 0 and sends exactly one "41" exchange to the
// device last used.
TEST_F(TetherConnect, ReleaseWithoutAUnitStillAsksTheLastDevice) {
    unit::CUnitServer& u = StartUnit(0);
    ASSERT_EQ(T().UsbConnectNext(), 0);
    ASSERT_EQ(T().UsbRelease(), 0);
    u.ClearLog();
    EXPECT_EQ(T().UsbRelease(), 0) << "no unit held: only the spare claim is touched";
    EXPECT_EQ(Opcodes(u), std::vector<std::string>{"41"});
}

// A handle must lie in 0..127. The cached record starts with the handle as a 32-bit value and
// holds the file size, 3000, at byte offset 8.
TEST_F(TetherConnect, RecordCacheKeepsTheLastRecordPerIndex) {
    PutImageFile("e-dict/a.bin", Pattern(3000));
    unit::CUnitServer& u = StartUnit(0);
    Connect();
    const int h = W().UsbWfOpenFile(u"/e-dict/a.bin", nullptr, usb::WF_MODE_READ);
    ASSERT_GE(h, 0);
    ASSERT_LT(h, 128);
    void* record = nullptr;
    EXPECT_NE(W().UsbWfGetRecord(h, &record), 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(usb::GetU32(static_cast<const BYTE*>(record)), static_cast<DWORD>(h));
    EXPECT_EQ(usb::GetU32(static_cast<const BYTE*>(record) + 8), 3000u);
    void* again = nullptr;
    W().UsbWfGetRecord(h, &again);
    // A repeated request for the same handle returns the same pointer.
    EXPECT_EQ(again, record) << "one slot per index";

    u.ClearLog();
    // The out-parameter is preset to a non-null value, so the check below shows that the call
    // itself writes nullptr for index 200.
    void* far = &record;
    W().UsbWfGetRecord(200, &far);
    EXPECT_EQ(far, nullptr) << "index 200 is asked for but not cached";
    // Even uncached, index 200 costs one "37/23" exchange with the unit.
    EXPECT_EQ(Opcodes(u), std::vector<std::string>{"37/23"});
    EXPECT_NE(W().UsbWfCloseFile(h), 0);
    EXPECT_EQ(LastError(), 0);
}

} // namespace
} // namespace tether_test
