// CKTProject::ConnectUSB against the scripted transport when the device ID
// step fails: a lost unit fails the connect without an exception, lets the
// unit go and reports nothing; a missing file on a unit that still answers
// its ping is an empty ID.
#include "fake_fixture.h"

using ConnectLossTest = FakeUnitTest;

TEST_F(ConnectLossTest, DeviceIDStepTellsAMissingFileFromALostUnit) {
    struct TCase {
        const char* what;
        bool file;
        int keepResult;
        const char* failing; // operation that fails every try, or null
        int connect;
    };
    const TCase cases[] = {
        {"missing file, unit answers the ping", false, 1, nullptr, 1},
        {"missing file, ping fails", false, -1, nullptr, 0},
        {"missing file, ping finds the session unconnected", false, 0, nullptr, 0},
        {"size request fails", true, 1, "lseek", 0},
        {"read fails", true, 1, "read", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        project->DisconnectUSB();
        fake->Reset();
        fake->units = {TFakeUnit{}};
        fake->keepResult = c.keepResult;
        if (c.file)
            fake->files["/mnt/sdcard/Download/DeviceID"] = {'I', 0, 'D', 0};
        if (c.failing)
            fake->failNext[c.failing] = 100;
        int result = -1;
        EXPECT_NO_THROW(result = project->ConnectUSB("QM27", 1));
        EXPECT_EQ(result, c.connect);
        EXPECT_EQ(project->GetConnectedState(), c.connect);
        EXPECT_EQ(project->GetSoftExceptionState(), 0);
        EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"");
        EXPECT_EQ(fake->Lines("keep").size(), c.file ? 0u : 1u)
            << "a ping only after a failed open";
        EXPECT_EQ(fake->Lines("release").size(), c.connect ? 0u : 1u) << "a lost unit is let go";
        const TPosted posted = DrainMessages();
        EXPECT_EQ(posted.disconnectCommands + posted.disconnectMessages, 0) << "nothing reported";
    }
}
