// CKTFileCacheApp against the unit emulator: a unit lost in the middle of
// reads ends them with a soft exception, and what is cached stays readable.
#include "KTFileCacheEmulatorFixture.h"

TEST_F(FileCacheUnitTest, ALostUnitEndsReadsWithASoftException) {
    const auto data = Put("e-dict/a.dat", 100000, 4);
    Connect();
    const WORD no = Register(u"/e-dict/a.dat", 1);
    ASSERT_EQ(cache->InitialObject(), 0);
    cache->NC_SetAddr(no, 0);
    EXPECT_EQ(cache->NC_GetByte(no), data[0]);
    server->Stop();
    EXPECT_EQ(SoftCode([&] { cache->NC_SetAddr(no, 50000); }), 0xE0000003u);
    EXPECT_EQ(cache->GetLockFlag(), 0);
    project->CleanSoftException();
    // A direct read ends the same way.
    std::vector<BYTE> out(data.size());
    EXPECT_EQ(SoftCode([&] {
                  cache->NC_ReadExDirect(no, out.data(), static_cast<DWORD>(out.size()), 0);
              }),
              0xE0000003u);
    EXPECT_EQ(cache->GetLockFlag(), 0);
    // What is cached can still be read.
    cache->NC_SetAddr(no, 1);
    EXPECT_EQ(cache->NC_GetByte(no), data[1]);
}
