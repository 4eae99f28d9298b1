// A session as the desktop program runs it, against a unit that fails or
// drops the link at a chosen exchange: connect, version check, registration
// of a unit file, block reads, a read of the player, a keep-alive step and the
// disconnect. Calls the program makes inside a guard run inside one here;
// every other call runs bare, and an exception leaving it is recorded.
#pragma once

#include "trickle_proxy.h"
#include "unit_fixture.h"

#include "UsbTether/UsbProtocol.h"
#include "platform/device.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

/// How the unit fails from the chosen exchange: `--fail-after N` or `--drop-after N`.
enum class EUnitFault { Fail, Drop };

inline const char* FaultName(EUnitFault kind) {
    return kind == EUnitFault::Fail ? "fail-after" : "drop-after";
}

struct TSessionRun {
    int connect = -1;                  // ConnectUSB's result
    std::vector<std::string> escaped;  // public calls that let an exception out
    long long ms = 0;                  // the whole session
    int reports = 0;                   // ID_DISCONNECT and WM_DICT_DISCONNECT posted
    int exchangesAtConnect = 0;        // the unit's count when ConnectUSB returned
    int exchangesBeforeDisconnect = 0; // ... when DisconnectUSB began
    std::vector<BYTE> read;            // the bytes the block reads gave
};

class FaultSessionTest : public UnitE2ETest {
protected:
    /// Exchange deadline of these runs: a session that waited on a dead unit
    /// would take at least this long.
    static constexpr DWORD kDeadlineMs = 5000;
    static constexpr const char* kFile = "e-dict/words.dat";

    void SetUp() override {
        UnitE2ETest::SetUp();
        m_data = PutFile(kFile, 20000);
        project->EnableAutoTest(); // no keep-alive thread: exchange numbers stay exact
        plat::SetDeviceDeadlineMs(kDeadlineMs);
    }
    void TearDown() override {
        UnitE2ETest::TearDown();
        project->DisableAutoTest();
        plat::SetDeviceDeadlineMs(0);
    }

    /// The unit with its fault at exchange n (0: a healthy unit).
    void StartFaultyUnit(EUnitFault kind, int n) {
        unit::TUnitOptions options;
        if (n > 0)
            (kind == EUnitFault::Fail ? options.failAfter : options.dropAfter) = n;
        StartUnit(options);
    }

    /// Runs the session once against the unit that is up.
    TSessionRun RunSession() {
        TSessionRun r;
        DrainDisconnects();
        project->CleanSoftException(); // as the program does before each connect
        const auto start = std::chrono::steady_clock::now();
        auto bare = [&r](const char* what, const std::function<int()>& call) {
            try {
                return call();
            } catch (...) {
                r.escaped.push_back(what);
                return -99;
            }
        };
        r.connect = bare("ConnectUSB", [&] { return project->ConnectUSB("QM27", 20240611); });
        r.exchangesAtConnect = server->ExchangeCount();
        if (r.connect == 1) {
            WORD no = 0xFFFF;
            bare("load (guarded)", [&] {
                return KTSoftGuard(project, 0, [&] {
                    if (project->CheckVersion() != 1)
                        return 0;
                    TKTFileInfo info;
                    info.m_wFileID = 0x1000;
                    info.m_strFileName = u"/e-dict/words.dat";
                    no = project->GetFileCacheApp()->AddOneDictFile(&info);
                    return project->GetFileCacheApp()->InitialObject();
                });
            });
            bare("reads (guarded)", [&] {
                return KTSoftGuard(project, 0, [&] {
                    for (DWORD at : {0u, 9000u, 19990u}) {
                        project->NC_SetAddr(no, at);
                        for (int i = 0; i < 10; ++i)
                            r.read.push_back(project->NC_GetByte(no));
                    }
                    return 1;
                });
            });
            BYTE sound[16] = {};
            if (bare("NC_ReadExMp3", [&] { return project->NC_ReadExMp3(no, sound, 16, 4100); }) ==
                0)
                r.read.insert(r.read.end(), sound, sound + 16);
            CKTProjectTestAccess::ForgetLastActivity(project);
            bare("KeepUSBConnection", [&] { return project->KeepUSBConnection(); });
        }
        r.exchangesBeforeDisconnect = server->ExchangeCount();
        if (bare("DisconnectUSB", [&] { return project->DisconnectUSB(); }) != 1)
            r.escaped.push_back("DisconnectUSB result");
        r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count();
        const auto counts = DrainDisconnects();
        r.reports = counts.first + counts.second;
        return r;
    }

    /// What the reads of RunSession give on a healthy unit.
    std::vector<BYTE> ExpectedRead() const {
        std::vector<BYTE> out;
        for (std::size_t at : {0u, 9000u, 19990u})
            out.insert(out.end(), m_data.begin() + at, m_data.begin() + at + 10);
        out.insert(out.end(), m_data.begin() + 4100, m_data.begin() + 4116);
        return out;
    }

    /// Runs the session against a unit with its fault at exchange n and checks
    /// it, then checks that a healthy unit connects and reads right after it.
    void CheckFaultAt(EUnitFault kind, int n) {
        SCOPED_TRACE(std::string("--") + FaultName(kind) + " " + std::to_string(n));
        StartFaultyUnit(kind, n);
        const TSessionRun r = RunSession();
        EXPECT_TRUE(r.escaped.empty()) << "escaped from: " << r.escaped.front();
        EXPECT_LT(r.ms, kDeadlineMs) << "nothing waits on a lost unit";
        EXPECT_EQ(project->GetConnectedState(), 0);
        if (n <= r.exchangesAtConnect) {
            // Lost during the connect: a failed connect, released, nothing reported.
            EXPECT_EQ(r.connect, 0);
            EXPECT_EQ(r.reports, 0);
            EXPECT_EQ(project->GetSoftExceptionState(), 0);
        } else {
            EXPECT_EQ(r.connect, 1);
            // Lost in the session: reported once; lost at the release: not at all.
            EXPECT_EQ(r.reports, n <= r.exchangesBeforeDisconnect ? 1 : 0);
        }

        StartUnit();
        const TSessionRun healthy = RunSession();
        EXPECT_TRUE(healthy.escaped.empty());
        EXPECT_EQ(healthy.connect, 1) << "the next connect starts clean";
        EXPECT_EQ(healthy.read, ExpectedRead());
        EXPECT_EQ(healthy.reports, 0);
    }

    /// Exchanges of the whole session and of its connect, on a healthy unit.
    std::pair<int, int> CountExchanges() {
        StartUnit();
        const TSessionRun r = RunSession();
        EXPECT_EQ(r.connect, 1);
        EXPECT_EQ(r.read, ExpectedRead());
        EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"DEV-42");
        return {server->ExchangeCount(), r.exchangesAtConnect};
    }

    /// ConnectUSB through a proxy that trickles the unit's reply to the device
    /// ID read, one byte every gapMs, with this exchange deadline: the result
    /// and the milliseconds it took.
    /// A connect whose read's reply came one byte a gap: its result, how long it took, and of
    /// the reply the unit gave, how many bytes had been passed on when the connect returned.
    struct TTrickledConnect {
        int result;
        long long ms;
        long passed, received;
    };
    TTrickledConnect ConnectWithTrickledRead(DWORD deadlineMs, int gapMs) {
        unit::TUnitOptions options;
        options.root = m_root.string();
        options.socketDir = (m_temp / "unit-sock").string();
        server = std::make_unique<unit::CUnitServer>(options);
        EXPECT_TRUE(server->Start()) << server->LastError();
        fs::create_directories(m_temp / "sock");
        fs::permissions(m_temp / "sock", fs::perms::owner_all);
        CTrickleProxy proxy((m_temp / "sock").string(), options.socketDir, usb::OP_READ, gapMs);
        EXPECT_TRUE(proxy.Ready());
        plat::SetDeviceDeadlineMs(deadlineMs);
        project->CleanSoftException();
        DrainDisconnects();
        const auto start = std::chrono::steady_clock::now();
        const int result = project->ConnectUSB("QM27", 1);
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        EXPECT_EQ(proxy.Trickled(), 1) << "the read, once: the transport tries no more";
        EXPECT_EQ(project->GetConnectedState(), 0);
        EXPECT_EQ(project->GetSoftExceptionState(), 0);
        EXPECT_EQ(DrainDisconnects(), (std::pair<int, int>{0, 0}));
        return {result, ms, proxy.TricklePassed(), proxy.TrickleReceived()};
    }

    std::vector<BYTE> m_data;
};
