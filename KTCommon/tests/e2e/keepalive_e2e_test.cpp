// The keep-alive thread against the unit emulator: about one ping a second
// while the unit is idle, none while a long operation keeps it busy, and one
// thread per process. Counts have generous bounds; nothing is timed exactly.
#include "unit_fixture.h"

#include <algorithm>

TEST_F(UnitE2ETest, KeepAlivePingsAnIdleUnitAndSkipsABusyOne) {
    // 100 steps of 16 KiB at 20 ms each keep one read busy for about 2 s.
    constexpr std::size_t kBig = 100 * 16384;
    const auto data = PutFile("e-dict/big.bin", kBig);
    unit::TUnitOptions options;
    options.delayMs = 20;
    StartUnit(options);
    project->DisableAutoTest();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    ASSERT_EQ(project->CheckVersion(), 1);
    const HANDLE keepAlive = CKTProjectTestAccess::KeepAliveThread(project);
    ASSERT_NE(keepAlive, nullptr);

    server->ClearLog();
    plat::Sleep(3500);
    const int idlePings = CountOpcode(server->ExchangeLog(), "43");
    EXPECT_GE(idlePings, 2);
    EXPECT_LE(idlePings, 5);

    CKTUsbFile* usb = project->GetUsbFileApp();
    const int h = usb->ed_rb_open("/e-dict/big.bin");
    ASSERT_GE(h, 0);
    server->ClearLog();
    std::vector<BYTE> out(kBig);
    EXPECT_EQ(usb->ed_read(h, out.data(), static_cast<DWORD>(kBig)), static_cast<int>(kBig));
    EXPECT_EQ(out, data);
    const auto ops = Opcodes(server->ExchangeLog());
    const auto first = std::find(ops.begin(), ops.end(), "26");
    const auto last = std::find(ops.rbegin(), ops.rend(), "26").base();
    ASSERT_LT(first, last);
    EXPECT_EQ(std::count(first, last, "26"), 100);
    EXPECT_LE(std::count(first, last, "43"), 1) << "no pings while the unit is busy";

    server->ClearLog();
    plat::Sleep(1800);
    EXPECT_GE(CountOpcode(server->ExchangeLog(), "43"), 1) << "pings resume when the unit is idle";
    EXPECT_EQ(project->GetSoftExceptionState(), 0);

    // Once per process: a later version check, even after a reconnect, starts no other thread.
    EXPECT_EQ(project->CheckVersion(), 1);
    project->DisconnectUSB();
    server->ClearLog();
    plat::Sleep(1200);
    EXPECT_EQ(CountOpcode(server->ExchangeLog(), "43"), 0) << "nothing is pinged while disconnected";
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    EXPECT_EQ(project->CheckVersion(), 1);
    EXPECT_EQ(CKTProjectTestAccess::KeepAliveThread(project), keepAlive);
}
