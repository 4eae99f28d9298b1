// The fault matrix: a unit that fails (`--fail-after N`) or drops the link
// (`--drop-after N`) at every exchange N of a whole session, from the connect
// to the release. No exception leaves a public call, nothing waits on the
// lost unit, the loss is reported at most once, and a healthy unit connects
// and reads right afterwards.
#include "fault_sequence.h"

TEST_F(FaultSessionTest, EveryExchangeOfASessionCanFailOrDrop) {
    const auto [total, connect] = CountExchanges();
    ASSERT_GT(total, connect + 3); // the session reads and pings after the connect
    for (EUnitFault kind : {EUnitFault::Fail, EUnitFault::Drop})
        for (int n = 1; n <= total; ++n)
            CheckFaultAt(kind, n);
}
