// The fault matrix: a unit that fails (`--fail-after N`) or drops the link
// (`--drop-after N`) at every exchange N of a whole session, from the connect
// to the release. No exception leaves a public call, nothing waits on the
// lost unit, the loss is reported at most once, and a healthy unit connects
// and reads right afterwards. Also a unit that trickles a reply one byte
// every 10 s against the full 30 s exchange deadline.
#include "fault_sequence.h"

TEST_F(FaultSessionTest, EveryExchangeOfASessionCanFailOrDrop) {
    const auto [total, connect] = CountExchanges();
    ASSERT_GT(total, connect + 3); // the session reads and pings after the connect
    for (EUnitFault kind : {EUnitFault::Fail, EUnitFault::Drop})
        for (int n = 1; n <= total; ++n)
            CheckFaultAt(kind, n);
}

TEST_F(FaultSessionTest, UnitTricklingOneByteEveryTenSecondsFailsWithinTheDeadline) {
    const DWORD deadline = 30000; // the layer's own figure
    const auto run = ConnectWithTrickledRead(deadline, 10000);
    EXPECT_EQ(run.result, 0);
    EXPECT_GE(run.ms, deadline);
    ASSERT_GT(run.received, 0);
    EXPECT_LT(run.passed, run.received) << "the connect ended while the reply still came";
    EXPECT_LT(run.ms, deadline + 10000) << "within the deadline and one gap";
}
