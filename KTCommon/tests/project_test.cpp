// CKTProject against the scripted transport: the connection sequence, the
// device ID, soft-exception reports, the keep-alive step and the forwarders.
#include "fake_fixture.h"

#include "KTCommon/KTDllFile.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <atomic>
#include <cstring>

using ProjectTest = FakeUnitTest;

namespace {

// Low byte first, as the DeviceID file on the unit holds it. u"ID-7" gives 8 bytes.
std::vector<BYTE> Utf16Bytes(const std::u16string& text) {
    std::vector<BYTE> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

/// A block cache that records the IDs it is asked about and calls every ID an SD-card dictionary.
class CRecordingCache : public CKTFileCache {
public:
    // Records each ID it is asked about and answers id + 1. A test can then read which ID a
    // forwarder passed on after remapping: an answer of 4100 means 4099 was asked.
    WORD FileID2No(WORD id) override {
        asked.push_back(id);
        return static_cast<WORD>(id + 1);
    }
    int IsSDCardDict(WORD) override { return 1; }
    // The keep-alive test sets lock to 1 to make the step skip.
    BYTE GetLockFlag() override { return lock; }
    std::vector<WORD> asked;
    BYTE lock = 0;
};

/// A search whose work is one unit read of a file that fails.
class CReadingSearch : public CKTSearch {
public:
    // The test sets handle before the search starts. The read goes through the engine's file
    // object to the fake, where every read is made to fail.
    void StartSearch() override {
        CKTProject* p = CKTProject::GetDefaultObject();
        BYTE buffer[64];
        p->GetUsbFileApp()->ed_read(handle, buffer, sizeof buffer);
        finished = true; // not reached: the read raises
    }
    int handle = -1;
    std::atomic<bool> finished{false};
};

} // namespace

// The first unit answers the version with 0, so the engine claims a second one. Each claimed unit
// gets a 100-byte version buffer; the greeting and the table lookup follow. After disconnect,
// release is the only transport call.
TEST_F(ProjectTest, ConnectClaimsGreetsAndReadsTheDeviceID) {
    project->DisconnectUSB();
    fake->Reset();
    fake->units = {TFakeUnit{0, 0}, TFakeUnit{12, 0}}; // the first answers the version with 0
    fake->files["/mnt/sdcard/Download/DeviceID"] = Utf16Bytes(u"ID-7");
    ASSERT_EQ(project->ConnectUSB("QM27", 20240101), 1);
    // The ID size is found by seeking to the end (org=2) and back (org=0). The read of n=8 matches
    // the 8-byte file, on handle 3, the first after Reset.
    EXPECT_EQ(fake->log, (std::vector<std::string>{
                             "connectnext", "version n=100", "connectnext", "version n=100",
                             "connectunit", "widetable",
                             "open /mnt/sdcard/Download/DeviceID flags=0x8000",
                             "lseek h=3 off=0 org=2", "lseek h=3 off=0 org=0", "read h=3 n=8",
                             "close h=3"}));
    EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"ID-7");
    EXPECT_EQ(project->GetSDCardNo(), 0);
    EXPECT_EQ(project->GetConnectedState(), 1);
    EXPECT_EQ(project->GetProgramVersionNo(), 20240101u);

    fake->log.clear();
    EXPECT_EQ(project->DisconnectUSB(), 1);
    EXPECT_EQ(fake->log, (std::vector<std::string>{"release"}));
    EXPECT_EQ(project->GetConnectedState(), 0);
}

// A product whose model part is not QM27 is refused before any greeting, yet its name is kept. A
// unit whose greeting fails is tried again before the next unit. A long product name is kept cut
// short.
TEST_F(ProjectTest, ConnectRefusesAnotherProductAndFailedGreetings) {
    project->DisconnectUSB();
    fake->Reset();
    fake->units = {TFakeUnit{10, 0}};
    EXPECT_EQ(project->ConnectUSB("XY99", 1), 0) << "the model part must fit the product name";
    EXPECT_STREQ(project->GetProductName(), "XY99");
    EXPECT_EQ(fake->Lines("connectunit").size(), 0u);

    fake->Reset();
    fake->units = {TFakeUnit{10, -1}, TFakeUnit{10, 0}};
    EXPECT_EQ(project->ConnectUSB("QM27 and more text!!", 1), 1) << "the next unit is tried";
    // Six greetings to the first unit, which answers -1, and one to the second.
    EXPECT_EQ(fake->Lines("connectunit").size(), 7u) << "six tries, then one for the second unit";
    EXPECT_STREQ(project->GetProductName(), "QM27 and more text!!");

    project->DisconnectUSB();
    fake->Reset();
    fake->units = {TFakeUnit{}};
    project->ConnectUSB("QM27-123456789012345678", 1);
    // The 23-character name is stored as its first 20 characters.
    EXPECT_EQ(std::strlen(project->GetProductName()), 20u);
}

// Each case connects anew with a fresh ID file. The ID holds at most 63 UTF-16 units and stops at
// the first zero unit. A trailing odd byte is dropped, an empty file gives an empty ID, and no
// case raises a soft exception.
TEST_F(ProjectTest, DeviceIDIsBoundedCutAtZeroAndEmptyWhenMissing) {
    struct Case {
        std::vector<BYTE> file;
        std::u16string id;
    } cases[] = {
        {Utf16Bytes(std::u16string(100, u'D')), std::u16string(63, u'D')}, // 200 bytes: 63 units
        {Utf16Bytes(std::u16string(u"abc\0def", 7)), u"abc"},
        {{}, u""},                                                         // empty file
        {{0x41, 0x00, 0x42}, u"A"},                                        // odd byte dropped
    };
    for (const auto& c : cases) {
        project->DisconnectUSB();
        fake->Reset();
        fake->units = {TFakeUnit{}};
        fake->files["/mnt/sdcard/Download/DeviceID"] = c.file;
        ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
        EXPECT_EQ(std::u16string(project->GetUserDeviceID()), c.id);
        EXPECT_EQ(project->GetSoftExceptionState(), 0);
    }
    project->DisconnectUSB();
    fake->Reset();
    fake->units = {TFakeUnit{}};
    ASSERT_EQ(project->ConnectUSB("QM27", 1), 1);
    EXPECT_EQ(std::u16string(project->GetUserDeviceID()), u"") << "no file: an empty ID";
}

// The search thread's failing read raises a soft exception. The loss is reported as
// WM_DICT_DISCONNECT to the thread that made the CKTThread, here the test thread, and not as an
// ID_DISCONNECT command. The search-done message still arrives.
TEST_F(ProjectTest, SoftExceptionDuringASearchGoesToTheCreatingThread) {
    fake->files["/f"] = {1, 2, 3};
    CReadingSearch search;
    search.handle = usb->ed_rb_open("/f");
    // The test expects six read calls in all, each of them failing.
    fake->failNext["read"] = 6;
    CKTThread* thread = new CKTThread; // made on this (the creating) thread
    CKTProjectTestAccess::SetSearchThread(project, thread);
    project->RestoreActivedSearch(&search, 1, 1);
    project->DisableAutoTest();
    project->StartSearch();
    EXPECT_EQ(project->GetStartSearchThread(), 1);

    TPosted posted;
    // Waits up to 500 times 10 ms and stops at the first search-done. Each drain returns only what
    // arrived since the last one, so the counts are summed.
    for (int i = 0; i < 500 && posted.searchDone == 0; ++i) {
        plat::MsgWaitForMessage(10);
        const TPosted more = DrainMessages();
        posted.disconnectCommands += more.disconnectCommands;
        posted.disconnectMessages += more.disconnectMessages;
        posted.searchDone += more.searchDone;
    }
    project->EnableAutoTest();
    EXPECT_EQ(posted.searchDone, 1) << "the list pane still hears of the end";
    EXPECT_EQ(posted.disconnectMessages, 1);
    EXPECT_EQ(posted.disconnectCommands, 0);
    EXPECT_FALSE(search.finished);
    EXPECT_EQ(project->SearchState(), 0);
    EXPECT_EQ(fake->Lines("read").size(), 6u);

    // While the loss stands, no search starts.
    project->DisableAutoTest();
    project->StartSearch();
    project->EnableAutoTest();
    EXPECT_EQ(project->GetCurrentKTThread(), nullptr);
    // The search object lives on this frame, so the active search is ended and cleared before the
    // test returns.
    project->TerminatedSearch();
    project->RestoreActivedSearch(nullptr, 0, 0);
    // TearDown's disconnect deletes the thread object.
}

// Within 800 ms of the last activity the step sends no ping; activity 5000 ms old gets one ping.
// The cache lock, the disconnecting flag and the terminate-search flag each make the step return 1
// without a ping, even with activity 0, so the keep count stays at 1.
TEST_F(ProjectTest, KeepAliveStepPingsOnlyAnIdleUnit) {
    const DWORD now = plat::GetTickCount();
    CKTProjectTestAccess::SetLastActivity(project, now);
    EXPECT_EQ(project->KeepUSBConnection(), 1);
    EXPECT_TRUE(fake->Lines("keep").empty()) << "used within 800 ms";

    CKTProjectTestAccess::SetLastActivity(project, now - 5000);
    EXPECT_EQ(project->KeepUSBConnection(), 1);
    EXPECT_EQ(fake->Lines("keep").size(), 1u);

    // Each of these makes the step skip.
    CRecordingCache cache;
    CKTFileCache* real = project->GetFileCacheApp();
    CKTProjectTestAccess::SetFileCache(project, &cache);
    cache.lock = 1;
    // Activity 0 means never used, so the lock alone stops this ping.
    CKTProjectTestAccess::SetLastActivity(project, 0);
    EXPECT_EQ(project->KeepUSBConnection(), 1);
    cache.lock = 0;
    CKTProjectTestAccess::SetFileCache(project, real);
    CKTProjectTestAccess::SetDisconnecting(project, 1);
    // The connected state reads 0 while the disconnecting flag is set.
    EXPECT_EQ(project->GetConnectedState(), 0);
    EXPECT_EQ(project->KeepUSBConnection(), 1);
    CKTProjectTestAccess::SetDisconnecting(project, 0);
    CKTProjectTestAccess::SetTerminateSearch(project, 1);
    EXPECT_EQ(project->KeepUSBConnection(), 1);
    CKTProjectTestAccess::SetTerminateSearch(project, 0);
    EXPECT_EQ(fake->Lines("keep").size(), 1u);

    // A failed ping is a loss: reported once, from the pinging thread.
    fake->keepResult = 0;
    // With keepResult 0 the ping fails. The step returns 0 and sets the soft exception. The next
    // step returns 1 without a ping, so the keep count is 2 and one ID_DISCONNECT has been posted.
    CKTProjectTestAccess::SetLastActivity(project, 0);
    EXPECT_EQ(project->KeepUSBConnection(), 0);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    CKTProjectTestAccess::SetLastActivity(project, 0);
    EXPECT_EQ(project->KeepUSBConnection(), 1) << "nothing is pinged while the loss stands";
    EXPECT_EQ(fake->Lines("keep").size(), 2u);
    const TPosted posted = DrainMessages();
    EXPECT_EQ(posted.disconnectCommands, 1);
}

// Unlike KeepUSBConnection, this check pings even right after recent activity, and still reports a
// failed ping only once.
TEST_F(ProjectTest, TheTestModesCheckPingsAUnitJustUsedAndReportsItsLossOnce) {
    CKTProjectTestAccess::SetLastActivity(project, plat::GetTickCount());
    EXPECT_EQ(project->CheckUSBConnection(), 1);
    EXPECT_EQ(fake->Lines("keep").size(), 1u) << "no pause after recent use";
    fake->keepResult = 0;
    EXPECT_EQ(project->CheckUSBConnection(), 0);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    EXPECT_EQ(project->CheckUSBConnection(), 1) << "nothing is pinged while the loss stands";
    EXPECT_EQ(fake->Lines("keep").size(), 2u);
    EXPECT_EQ(DrainMessages().disconnectCommands, 1);
}

// A unit counts as used recently when now minus last, in unsigned ticks, is at most 800. 10800 -
// 10000 = 800 is recent and 801 is not. 100 - 0xFFFFFFF0 wraps to 116.
TEST(KeepAliveTiming, UsedRecentlyMeansWithin800Milliseconds) {
    EXPECT_TRUE(KTUnitUsedRecently(10800, 10000));
    EXPECT_FALSE(KTUnitUsedRecently(10801, 10000));
    EXPECT_FALSE(KTUnitUsedRecently(10000, 0)) << "0 means never";
    EXPECT_TRUE(KTUnitUsedRecently(100, 0xFFFFFFF0u)) << "across the wrap of the tick count";
    EXPECT_TRUE(KTUnitUsedRecently(10000, 10500)) << "a time after now counts as recent";
}

// Pseudo IDs are remapped before the cache is asked. 0xFFF2, 0xF003, 0xFFF3 and 0xFFFB all reach
// the cache as 4099 and come back as 4100. 0xF001 passes through unchanged. 0xF009 gives 0 even
// though the cache calls every ID an SD-card dictionary.
TEST_F(ProjectTest, ForwardersMapPseudoDictionaryIDs) {
    CRecordingCache cache;
    CKTFileCache* real = project->GetFileCacheApp();
    CKTProjectTestAccess::SetFileCache(project, &cache);
    EXPECT_EQ(project->FileID2No(0xFFF2), project->FileID2No(4099));
    for (WORD id : {0xF003, 0xFFF3, 0xFFFB})
        EXPECT_EQ(project->FileID2No(id), 4100);
    EXPECT_EQ(project->FileID2No(0xF001), 0xF002) << "0xF001 is not remapped";
    EXPECT_EQ(project->IsSDCardDict(0xF009), 0);
    EXPECT_EQ(project->IsSDCardDict(0x1234), 1);
    EXPECT_EQ(project->IsUserCustomDictID(0xFFF3), 0);
    EXPECT_EQ(CKTProject::IsMenuDictID(0x0300), 1);
    EXPECT_EQ(CKTProject::IsMenuDictID(0x0100), 0);
    CKTProjectTestAccess::SetFileCache(project, real);
}

// A factory that makes no dictionary; only its place in the table is checked.
static CKTDictionary* NewNoDictionary(TKTDictInfo*, CKTCard*, CKTProject*) { return nullptr; }

// Sets per-connection values, disconnects, and checks that each is back to its default. The
// factory table, the list window width and the values only the constructor sets keep their values.
// The 0xFFFF entry ends the factory table.
TEST_F(ProjectTest, DisconnectPutsThePerConnectionStateBack) {
    static const TCustomDict factories[] = {{412, NewNoDictionary}, {0xFFFF, nullptr}};
    static const VerifyFilesTable verify;
    EXPECT_EQ(project->LoadCustomDictTbl(factories), 0);
    project->SetVerifyFilesTable(&verify);
    project->SetActivedTextDictID(0x1234);
    project->SetAndSearchCount(9);
    EXPECT_EQ(project->SetHistoryType(1811), 0);
    project->SetExpandTextMark(1);
    project->SetSDCardNo(5);
    project->SetListWindowWidth(300);

    EXPECT_EQ(project->DisconnectUSB(), 1);
    EXPECT_EQ(project->GetActivedTextDictID(), 0xFFFF);
    EXPECT_EQ(project->GetActivedDictID(), 0xFFFF);
    EXPECT_EQ(project->GetAndSearchCount(), 0);
    EXPECT_EQ(project->GetHistoryType(), 0);
    EXPECT_EQ(project->IsExpandText(), 0);
    EXPECT_EQ(project->GetSDCardNo(), 0);
    EXPECT_EQ(project->GetFileTotal(), 0);
    EXPECT_EQ(project->GetActivedWindow(), 0);
    EXPECT_EQ(project->GetTextType(), 0);
    EXPECT_EQ(project->GetActivedDict(), nullptr);
    EXPECT_EQ(project->GetActivedListDataMng(), nullptr);
    EXPECT_EQ(project->GetActivedSearch(), nullptr);
    EXPECT_EQ(project->SplChkGetSearch(), nullptr);
    EXPECT_EQ(project->GetVerifyFilesTable(), nullptr) << "forgotten with the connection";
    // What the program handed over once, and what only the constructor sets, stays.
    EXPECT_EQ(project->GetCustomDictTbl(), factories);
    EXPECT_EQ(project->GetCustomDictTbl()[1].wDictID, 0xFFFF);
    EXPECT_EQ(project->GetListWindowWidth(), 300);
    EXPECT_EQ(project->GetFullTextFlag(), 1);
    EXPECT_EQ(project->GetInputType(), 0xFFFF);
    EXPECT_EQ(project->GetProgramVersionNo(), 20240101u);
}

// The test expects the guard to return -1, its second argument, when LoadDictionary raises. With
// no ProjUnit.bin on the fake, every call after the card probe is a read-mode open of that file.
TEST_F(ProjectTest, LoadDictionaryWithoutAConfigurationRaises) {
    EXPECT_EQ(KTSoftGuard(project, -1, [&] { return project->LoadDictionary(); }), -1);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    EXPECT_EQ(DrainMessages().disconnectCommands, 1);
    // The card is probed, the missing file ends the load: nothing else is asked of the unit.
    ASSERT_FALSE(fake->log.empty());
    EXPECT_EQ(fake->log.front(), "sddetect");
    for (std::size_t i = 1; i < fake->log.size(); ++i)
        EXPECT_EQ(fake->log[i], "wfopen /e-dict/edData/MI/ProjUnit.bin mode=0");
}

// Six injected lseek failures make the seek raise. Disconnect still calls release and clears the
// connected state, and one ID_DISCONNECT has been posted.
TEST_F(ProjectTest, DisconnectAfterALossStillReleasesTheUnit) {
    fake->failNext["lseek"] = 6;
    fake->files["/f"] = {1};
    const int h = usb->ed_rb_open("/f");
    KTSoftGuard(project, 0, [&] { return usb->ed_seek(h, 0, 2); });
    ASSERT_EQ(project->GetSoftExceptionState(), 1);
    fake->log.clear();
    EXPECT_EQ(project->DisconnectUSB(), 1);
    EXPECT_EQ(fake->log, (std::vector<std::string>{"release"}));
    EXPECT_EQ(project->GetConnectedState(), 0);
    EXPECT_EQ(DrainMessages().disconnectCommands, 1);
}

// A bare name gets a "lib" prefix, and .so takes the place of a .dll ending in any case; a name
// without a suffix just gets .so. Names with a path, a drive, a leading dot, a double dot, a
// non-ASCII character or nothing before the suffix map to "". An empty name or null gives "" too,
// and loading such a name fails with an error text.
TEST(LibraryLoader, BareNamesMapToSharedObjects) {
    struct Case {
        const char16_t* name;
        const char* file;
    } cases[] = {{u"UsbTether.Dll", "libUsbTether.so"}, {u"Card.DLL", "libCard.so"},
                 {u"plain", "libplain.so"},               {u"a-b_c.1.dll", "liba-b_c.1.so"},
                 {u"../UsbTether.Dll", ""},               {u"sub/x.dll", ""},
                 {u"C:x.dll", ""},                        {u"\\Bin\\Card.dll", ""},
                 {u".hidden.dll", ""},                    {u"a..b.dll", ""},
                 {u"", ""},                               {u".dll", ""},
                 {u"caf\u00E9.dll", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(plat::LibraryFileName(c.name), c.file);
    EXPECT_EQ(plat::LibraryFileName(nullptr), "");
    EXPECT_EQ(plat::LoadLibraryW(u"../UsbTether.Dll"), nullptr);
    EXPECT_FALSE(plat::LastLibraryError().empty());
    EXPECT_EQ(plat::FreeLibrary(nullptr), 0);
}

// Nothing is loaded until the first lookup, and a second lookup returns the same table. A path is
// reduced to its bare name for loading, while GetPath keeps the text as given. A missing entry
// point or library yields null.
TEST(LibraryLoader, DllFileLoadsOnFirstLookupByBareNameOnly) {
    FakeTether(); // sets the plug-in folder
    {
        CKTDllFile unused(u"UsbTether.Dll", 1);
        EXPECT_EQ(unused.IsLoaded(), 0) << "nothing is loaded before a lookup";
    }
    CKTDllFile file(u"\\Bin\\UsbTether.Dll", 1); // a path is reduced to its bare name
    const TDllExportTable* table = file.GetUsbDllExportTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(file.IsLoaded(), 1);
    EXPECT_EQ(file.GetUsbDllExportTable(), table) << "a second lookup loads nothing more";
    EXPECT_EQ(std::u16string(file.GetPath()), u"\\Bin\\UsbTether.Dll");
    EXPECT_EQ(file.GetCustomedCard(nullptr), nullptr) << "missing entry point: nothing called";

    CKTDllFile missing(u"NoSuchCard.dll", 0);
    EXPECT_EQ(missing.GetCustomedDictionary(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(missing.IsLoaded(), 0);
}
