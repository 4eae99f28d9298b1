// A unit lost while the engine connects: ConnectUSB gives 0 without letting
// an exception out, lets the unit go, reports nothing, and the next connect
// works; a missing device ID file is still only an empty ID; a unit that
// trickles a reply fails the connect at the exchange deadline (shortened here
// to 800 ms; the slow suite runs the 30 s deadline against one byte per 10 s).
#include "fault_sequence.h"

#include <filesystem>

TEST_F(FaultSessionTest, LinkLostAtAnyExchangeOfTheConnectFailsItCleanly) {
    const int connectExchanges = CountExchanges().second;
    ASSERT_GE(connectExchanges, 8); // claim, version, greeting, the device ID file
    for (EUnitFault kind : {EUnitFault::Fail, EUnitFault::Drop})
        for (int n = 1; n <= connectExchanges; ++n)
            CheckFaultAt(kind, n);
}

TEST_F(FaultSessionTest, MissingOrEmptyDeviceIDFileIsAnEmptyIDOnAConnectedUnit) {
    const fs::path idFile = m_root / "mnt/sdcard/Download/DeviceID";
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "empty file" : "no file");
        fs::remove(idFile);
        if (present)
            PutFile("mnt/sdcard/Download/DeviceID", 0);
        StartUnit();
        ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
        EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"");
        EXPECT_EQ(project->GetConnectedState(), 1);
        EXPECT_EQ(project->GetSoftExceptionState(), 0);
        EXPECT_EQ(project->DisconnectUSB(), 1);
    }
}

TEST_F(FaultSessionTest, PlayerReadNeverRaises) {
    StartUnit();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    BYTE sound[16];
    DrainDisconnects();
    // A file number the cache does not hold is a failed read, reported once.
    EXPECT_EQ(project->NC_ReadExMp3(7, sound, sizeof sound, 0), -1);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    const auto counts = DrainDisconnects();
    EXPECT_EQ(counts.first + counts.second, 1);
}

TEST_F(FaultSessionTest, TrickledReplyFailsTheConnectAtTheExchangeDeadline) {
    // Every byte comes long before any per-byte time-out would end the wait, and the whole
    // reply takes four times the deadline: a connect that ends at the deadline leaves most of
    // it unread, one that waits byte by byte reads it all. (The bytes passed on are counted,
    // not the time past the deadline, which a loaded machine stretches.)
    const auto run = ConnectWithTrickledRead(800, 400);
    EXPECT_EQ(run.result, 0);
    EXPECT_GE(run.ms, 800);
    ASSERT_GT(run.received, 0);
    EXPECT_LT(run.passed, run.received) << "the connect ended while the reply still came";
}
