// The engine root against the unit emulator: the connection sequence, paged
// reads in 16 KiB steps, a unit that drops the link during a read, and files
// written again shorter.
#include "unit_fixture.h"

#include "KTCommon/KTUsbFile.h"
#include "KTCommon/UnitFileStream.h"

#include <atomic>
#include <functional>

namespace {

/// Whether the engine holds the transport library (it frees it at every disconnect).
bool TransportLoaded() {
    auto* usb = static_cast<CKTUsbFileApp*>(CKTProject::GetDefaultObject()->GetUsbFileApp());
    return usb->GetDllFile() && usb->GetDllFile()->IsLoaded();
}

/// A search whose work is one read of 40000 bytes. It notes the code of the
/// soft exception that ends it and lets it go on to the search thread's guard.
class CReadingSearch : public CKTSearch {
public:
    void StartSearch() override {
        std::vector<BYTE> buffer(40000);
        try {
            CKTProject::GetDefaultObject()->GetUsbFileApp()->ed_read(handle, buffer.data(), 40000);
        } catch (const CKTSoftException& e) {
            code = e.GetCode();
            ++raised;
            throw;
        }
    }
    int handle = -1;
    std::atomic<DWORD> code{0};
    std::atomic<int> raised{0};
};

} // namespace

TEST_F(UnitE2ETest, ConnectVersionCheckAndDisconnectInOrder) {
    StartUnit();
    project->EnableAutoTest(); // this program runs no keep-alive (see the keep-alive suite)
    EXPECT_FALSE(TransportLoaded());
    ASSERT_EQ(project->ConnectUSB("QM27", 20240611), 1);
    EXPECT_TRUE(TransportLoaded());
    EXPECT_EQ(project->GetConnectedState(), 1);
    EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"DEV-42");
    EXPECT_EQ(project->CheckVersion(), 1);
    EXPECT_EQ(CKTProjectTestAccess::KeepAliveThread(project), nullptr) << "not in the automatic-test mode";
    EXPECT_EQ(project->DisconnectUSB(), 1);
    EXPECT_FALSE(TransportLoaded()) << "the transport is freed at disconnect";
    EXPECT_EQ(project->GetConnectedState(), 0);

    // Claim, version, greeting, the device ID file (open, size, rewind, read, close), release.
    EXPECT_EQ(Opcodes(server->ExchangeLog()),
              (std::vector<std::string>{"43", "40", "42", "25", "28", "28", "26", "29", "41"}));

    // A second connect loads the transport again and reads the ID again.
    server->ClearLog();
    ASSERT_EQ(project->ConnectUSB("QM27", 20240611), 1);
    EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"DEV-42");
    EXPECT_EQ(CountOpcode(server->ExchangeLog(), "26"), 1);
    project->DisableAutoTest();
}

TEST_F(UnitE2ETest, ReadMovesSixteenKiBSteps) {
    const auto data = PutFile("e-dict/big.bin", 40000);
    StartUnit();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    CKTUsbFile* usb = project->GetUsbFileApp();
    const int h = usb->ed_rb_open("/e-dict/big.bin");
    ASSERT_GE(h, 0);
    server->ClearLog();
    std::vector<BYTE> out(40000);
    EXPECT_EQ(usb->ed_read(h, out.data(), 40000), 40000);
    EXPECT_EQ(out, data);
    const auto log = server->ExchangeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].substr(0, 12), "26 len=16384");
    EXPECT_EQ(log[1].substr(0, 12), "26 len=16384");
    EXPECT_EQ(log[2].substr(0, 11), "26 len=7232");
    usb->ed_close(h);
}

TEST_F(UnitE2ETest, DroppedLinkDuringAReadIsOneLossReportedOnce) {
    PutFile("e-dict/big.bin", 40000);
    for (const bool inSearch : {false, true}) {
        SCOPED_TRACE(inSearch ? "during a search" : "on the user-interface thread");
        // A dry run tells the number of the read's second step.
        StartUnit();
        ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
        ASSERT_GE(project->GetUsbFileApp()->ed_rb_open("/e-dict/big.bin"), 0);
        const int secondStep = server->ExchangeCount() + 2;
        project->DisconnectUSB();

        unit::TUnitOptions options;
        options.dropAfter = secondStep;
        options.sessionLapseMs = 300;
        StartUnit(options);
        ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
        CKTUsbFile* usb = project->GetUsbFileApp();
        const int h = usb->ed_rb_open("/e-dict/big.bin");
        ASSERT_GE(h, 0);
        DrainDisconnects();
        CReadingSearch search;
        search.handle = h;
        const int before = server->ExchangeCount();
        if (inSearch) {
            // The search thread reads; the loss goes to this (the creating) thread.
            CKTThread* thread = new CKTThread;
            CKTProjectTestAccess::SetSearchThread(project, thread);
            project->RestoreActivedSearch(&search, 1, 1);
            project->DisableAutoTest();
            project->StartSearch();
            for (int i = 0; i < 500 && project->GetCurrentKTThread(); ++i)
                plat::Sleep(10);
            EXPECT_EQ(project->GetCurrentKTThread(), nullptr) << "the search thread ended";
            EXPECT_EQ(project->SearchState(), 0);
            project->RestoreActivedSearch(nullptr, 0, 0);
        } else {
            try {
                search.StartSearch();
            } catch (const CKTSoftException&) {
                project->FilterSoftException();
            }
        }
        EXPECT_EQ(search.raised.load(), 1);
        EXPECT_EQ(search.code.load(), 0xE0000002u);
        EXPECT_EQ(project->GetSoftExceptionState(), 1);
        // The first step, then the second, which the unit drops; the transport
        // refuses the retries without reaching the unit.
        const auto log = server->ExchangeLog();
        ASSERT_EQ(server->ExchangeCount(), before + 2);
        EXPECT_EQ(log.back().substr(0, 12), "26 len=16384");
        EXPECT_NE(log.back().find("dropped"), std::string::npos);
        const auto counts = DrainDisconnects();
        EXPECT_EQ(counts.first, inSearch ? 0 : 1) << "ID_DISCONNECT to the main window";
        EXPECT_EQ(counts.second, inSearch ? 1 : 0) << "WM_DICT_DISCONNECT to the creating thread";

        // Until the next connect nothing reaches the unit and nothing more is reported.
        const int exchanges = server->ExchangeCount();
        std::vector<BYTE> out(100);
        EXPECT_EQ(KTSoftGuard(project, -1, [&] { return usb->ed_read(h, out.data(), 100); }), -1);
        EXPECT_EQ(usb->ed_rb_open("/e-dict/big.bin"), -1);
        EXPECT_EQ(project->KeepUSBConnection(), 1);
        EXPECT_EQ(server->ExchangeCount(), exchanges);
        EXPECT_EQ(DrainDisconnects(), (std::pair<int, int>{0, 0}));

        // The program's disconnect, then the next connect works again.
        EXPECT_EQ(project->DisconnectUSB(), 1);
        project->CleanSoftException();
        plat::Sleep(400); // the unit gives up the silent session
        ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
        EXPECT_GE(usb->ed_rb_open("/e-dict/big.bin"), 0);
        project->DisconnectUSB();
    }
}

// The whole conversation of a connect, one file read and a disconnect, as the
// unit's log shows it: the scan's keep-alive, the version, the link (0x42), the
// files, the release (0x41); each carried out (status 0) by the strict unit.
TEST_F(UnitE2ETest, ConnectFileReadAndDisconnectAreTheDocumentedExchanges) {
    const auto data = PutFile("e-dict/words.dat", 20000);
    unit::TUnitOptions options;
    options.sessionLapseMs = 0; // the automatic-test mode sends no keep-alive: never lapse
    StartUnit(options);
    project->EnableAutoTest();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    CKTUsbFile* usb = project->GetUsbFileApp();
    const int h = usb->ed_rb_open("/e-dict/words.dat");
    ASSERT_GE(h, 0);
    std::vector<BYTE> out(20000);
    EXPECT_EQ(usb->ed_read(h, out.data(), 20000), 20000);
    EXPECT_EQ(out, data);
    usb->ed_close(h);
    EXPECT_EQ(project->DisconnectUSB(), 1);
    project->DisableAutoTest();

    const std::vector<std::string> want = {
        "43", "40", "42",             // scan, version, link
        "25", "28", "28", "26", "29", // the device ID: open, size, rewind, read, close
        "25", "26", "26", "29",       // the file: open, reads of 16384 and 3616 bytes, close
        "41"};                        // release
    const auto log = server->ExchangeLog();
    EXPECT_EQ(Opcodes(log), want);
    for (const std::string& line : log)
        EXPECT_NE(line.find("-> 0/"), std::string::npos) << line;
    EXPECT_EQ(log.at(9).substr(0, 12), "26 len=16384");
    EXPECT_EQ(log.at(10).substr(0, 11), "26 len=3616");
}

// A file written again with fewer bytes holds exactly those bytes: every way
// the engine opens a file for writing asks the unit to empty it, since the
// unit creates and truncates only when asked.
TEST_F(UnitE2ETest, RewritingAFileShorterLeavesNoOldTail) {
    unit::TUnitOptions options;
    options.sessionLapseMs = 0;
    StartUnit(options);
    project->EnableAutoTest();
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    auto* usb = static_cast<CKTUsbFileApp*>(project->GetUsbFileApp());

    using TWrite = std::function<int(const std::string& name, const std::vector<BYTE>& data)>;
    // Writes through an open handle (of the wide-file family when wide) and closes it.
    const auto writeAndClose = [usb](int h, const std::vector<BYTE>& data, bool wide = false) {
        if (h < 0)
            return -1;
        const DWORD n = static_cast<DWORD>(data.size());
        const int written =
            wide ? usb->ed_wfwrite(h, data.data(), n) : usb->ed_write(h, data.data(), n);
        wide ? usb->ed_wfclose(h) : usb->ed_close(h);
        return written;
    };
    const auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    const std::vector<std::pair<const char*, TWrite>> writes = {
        {"8-bit wb",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             return writeAndClose(usb->ed_open_NoEncrypt(n.c_str(), "wb"), d);
         }},
        {"UTF-16 wb",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             return writeAndClose(usb->ed_open_NoEncrypt(wide(n).c_str(), u"wb"), d);
         }},
        {"8-bit w+",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             return writeAndClose(usb->ed_open_NoEncrypt(n.c_str(), "w+"), d);
         }},
        {"ed_wb_open",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             return writeAndClose(usb->ed_wb_open(n.c_str()), d);
         }},
        {"stream wb",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             CUnitFileStream stream;
             return stream.Open(n.c_str(), "wb")
                        ? stream.Write(d.data(), static_cast<DWORD>(d.size()))
                        : -1;
         }},
        {"wide-file wb",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             return writeAndClose(usb->ed_wfopen(wide(n).c_str(), u"wb"), d, true);
         }},
        {"ed_wb_wfopen",
         [&](const std::string& n, const std::vector<BYTE>& d) {
             return writeAndClose(usb->ed_wb_wfopen(wide(n).c_str()), d, true);
         }},
    };
    const std::vector<BYTE> longer(30000, 0xAA), shorter(1000, 0x55);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string name = "/e-dict/rewrite-" + std::to_string(i) + ".bin";
        EXPECT_EQ(writes[i].second(name, longer), 30000) << writes[i].first;
        EXPECT_EQ(writes[i].second(name, shorter), 1000) << writes[i].first;
    }

    // Reconnected, each file reads back as exactly the shorter content.
    EXPECT_EQ(project->DisconnectUSB(), 1);
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string name = "/e-dict/rewrite-" + std::to_string(i) + ".bin";
        const int h = usb->ed_rb_open(name.c_str());
        ASSERT_GE(h, 0) << writes[i].first;
        EXPECT_EQ(usb->ed_seek(h, 0, 2), 1000) << writes[i].first;
        usb->ed_seek(h, 0, 0);
        std::vector<BYTE> back(1000);
        EXPECT_EQ(usb->ed_read(h, back.data(), 1000), 1000) << writes[i].first;
        EXPECT_EQ(back, shorter) << writes[i].first;
        usb->ed_close(h);
    }
    project->DisableAutoTest();
}
