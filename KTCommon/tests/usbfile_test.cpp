// CKTUsbFileApp against the scripted transport: steps, open modes, retries
// and their soft exceptions, paged reads, folder listings.
#include "fake_fixture.h"

#include "KTCommon/UnitFileStream.h"

#include <cstring>
#include <functional>

using UsbFileTest = FakeUnitTest;

// 40000 bytes are read in steps of at most 16384 bytes: 16384 + 16384 + 7232. The third step asks
// only for what is left, so the log shows exactly three reads.
TEST_F(UsbFileTest, ReadMovesSixteenKiBStepsAndStopsAtAShortStep) {
    const auto& data = PutFile("/e-dict/big.bin", 40000);
    const int h = usb->ed_rb_open("/e-dict/big.bin");
    ASSERT_GE(h, 0);
    std::vector<BYTE> out(40000);
    EXPECT_EQ(usb->ed_read(h, out.data(), 40000), 40000);
    EXPECT_EQ(out, data);
    const std::string hs = std::to_string(h);
    EXPECT_EQ(fake->Lines("read"), (std::vector<std::string>{"read h=" + hs + " n=16384",
                                                             "read h=" + hs + " n=16384",
                                                             "read h=" + hs + " n=7232"}));
    // A zero count returns 0. It is checked after the file is fully read, so it does not depend on
    // any bytes being left.
    EXPECT_EQ(usb->ed_read(h, out.data(), 0), 0);

    PutFile("/e-dict/small.bin", 1000);
    const int s = usb->ed_rb_open("/e-dict/small.bin");
    // The log is cleared so that only the small file's reads are counted below.
    fake->log.clear();
    // Asking for 40000 bytes of a 1000-byte file returns 1000. The first 16384-byte step comes
    // back short, and the read stops there instead of asking again.
    EXPECT_EQ(usb->ed_read(s, out.data(), 40000), 1000);
    EXPECT_EQ(fake->Lines("read").size(), 1u) << "a short first step ends the read";
}

// 20000 bytes go out as one 16384-byte write and one 3616-byte write, and the fake file must end
// up holding exactly the bytes sent.
TEST_F(UsbFileTest, WriteMovesSixteenKiBSteps) {
    const int h = static_cast<CKTUsbFileApp*>(usb)->ed_wb_open("/e-dict/out.bin");
    ASSERT_GE(h, 0);
    std::vector<BYTE> data(20000, 0x42);
    EXPECT_EQ(usb->ed_write(h, data.data(), 20000), 20000);
    EXPECT_EQ(fake->Lines("write").size(), 2u);
    EXPECT_EQ(fake->files["/e-dict/out.bin"], data);
}

// Each mode is opened twice, once with a narrow name and mode and once in UTF-16. Both calls log
// their flags; read-only modes log an openw line for the wide call, while writing modes log an
// open line.
TEST_F(UsbFileTest, OpenModeTable) {
    PutFile("/f", 1);
    // Modes that write also ask for truncation (0x0200), and their UTF-16 form
    // goes through UsbOpen with the narrowed name: UsbOpenW would send only the
    // low byte of the flags, without the create and truncate bits.
    struct Case {
        const char* mode;
        const char* flags;
        const char* wideLine;
    } cases[] = {
        {"rb", "0x8000", "openw /f flags=0x8000"}, {"RB", "0x8000", "openw /f flags=0x8000"},
        {"wb", "0x8301", "open /f flags=0x8301"},  {"r", "0x8000", "openw /f flags=0x8000"},
        {"w", "0x8302", "open /f flags=0x8302"},   {"rw", "0x8302", "open /f flags=0x8302"},
        {"a", "0x0", "openw /f flags=0x0"}};
    for (const auto& c : cases) {
        fake->log.clear();
        usb->ed_open_NoEncrypt("/f", c.mode);
        // Each byte of the narrow mode is widened to one char16_t, so one table drives both calls.
        std::u16string wideMode(c.mode, c.mode + std::strlen(c.mode));
        usb->ed_open_NoEncrypt(u"/f", wideMode.c_str());
        // Exactly two log lines per mode shows that each open reaches the transport once when the
        // file exists.
        ASSERT_EQ(fake->log.size(), 2u) << c.mode;
        EXPECT_EQ(fake->log[0], std::string("open /f flags=") + c.flags) << c.mode;
        EXPECT_EQ(fake->log[1], c.wideLine) << c.mode;
    }
    // The narrowing keeps the low byte of each unit, as UsbOpenW's does.
    fake->log.clear();
    // U+00E9 keeps its low byte 0xE9 when narrowed, which is why the logged name ends in the byte
    // 0xE9.
    usb->ed_open_NoEncrypt(u"/caf\u00E9", u"wb");
    ASSERT_EQ(fake->log.size(), 1u);
    EXPECT_EQ(fake->log[0], "open /caf\xE9 flags=0x8301");
    fake->log.clear();
    // "/g" was never put, so every try fails. The open logs six attempts but leaves the
    // soft-exception state at 0, so a failed open does not raise.
    usb->ed_open_NoEncrypt("/g", "rb");
    EXPECT_EQ(fake->Lines("open").size(), 6u) << "a missing file costs six tries and raises nothing";
    EXPECT_EQ(project->GetSoftExceptionState(), 0);

    struct WideCase {
        const char16_t* mode;
        const char* line;
    } wide[] = {{u"rb", "wfopen /f mode=0"}, {u"wb", "wfopen /f mode=65"},
                {u"r+w", "wfopen /f mode=66"}, {u"r", "wfopen /f mode=0"}};
    // The wide open logs a numeric mode: "rb" and "r" give 0, "wb" 65 and "r+w" 66. Each open must
    // still return a non-negative handle.
    for (const auto& c : wide) {
        fake->log.clear();
        EXPECT_GE(usb->ed_wfopen(u"/f", c.mode), 0);
        EXPECT_EQ(fake->log.at(0), c.line);
    }
    // An empty name and a null name are both refused with -1 before any open is tried.
    EXPECT_EQ(usb->ed_rb_wfopen(u""), -1);
    EXPECT_EQ(usb->ed_rb_wfopen(nullptr), -1);
}

TEST_F(UsbFileTest, FailedReadTriesSixTimesThenRaisesOnceAndReportsOnce) {
    PutFile("/e-dict/a.bin", 40000);
    const int h = usb->ed_rb_open("/e-dict/a.bin");
    std::vector<BYTE> out(40000);
    // A count of 100 is more than the six tries, so every read attempt fails.
    fake->failNext["read"] = 100;
    fake->log.clear();
    DWORD code = 0;
    try {
        usb->ed_read(h, out.data(), 40000);
    } catch (const CKTSoftException& e) {
        code = e.GetCode();
        // FilterSoftException runs inside the handler. The checks below show that afterwards the
        // state is 1 and the busy byte is back at 1.
        project->FilterSoftException();
    }
    EXPECT_EQ(code, 0xE0000002u);
    EXPECT_EQ(fake->Lines("read").size(), 6u);
    // Before every retry the file is put back to the step's start.
    EXPECT_EQ(fake->Lines("lseek").size(), 5u);
    // The failure is in the first step, so each seek back goes to offset 0 from the start (org=0).
    EXPECT_EQ(fake->Lines("lseek").at(0), "lseek h=" + std::to_string(h) + " off=0 org=0");
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    EXPECT_EQ(usb->GetBusyState(), 1) << "the idle byte comes back after the unwind";

    // Later operations do nothing until the next connect; a second guard reports nothing.
    fake->log.clear();
    // KTSoftGuard hands back its own default, -7, because the read does nothing once a soft
    // exception is set. The empty log confirms that no call reached the transport.
    EXPECT_EQ(KTSoftGuard(project, -7, [&] { return usb->ed_read(h, out.data(), 10); }), -7);
    EXPECT_EQ(usb->ed_rb_open("/e-dict/a.bin"), -1);
    EXPECT_EQ(project->KeepUSBConnection(), 1);
    EXPECT_TRUE(fake->log.empty());

    // The loss posts one disconnect command and no disconnect message. NeedDisplayErrorBox answers
    // 1 only on its first call.
    const TPosted posted = DrainMessages();
    EXPECT_EQ(posted.disconnectCommands, 1);
    EXPECT_EQ(posted.disconnectMessages, 0);
    EXPECT_EQ(project->NeedDisplayErrorBox(), 1);
    EXPECT_EQ(project->NeedDisplayErrorBox(), 0);
}

TEST_F(UsbFileTest, ATransportThatRefusesEverythingCostsSixTriesAndOneLoss) {
    // After a dropped exchange the transport refuses every call until the
    // release: the seeks back fail too, and no try reads at an unsure position.
    PutFile("/e-dict/a.bin", 40000);
    const int h = usb->ed_rb_open("/e-dict/a.bin");
    fake->failNext["read"] = 100;
    fake->failNext["lseek"] = 100;
    fake->log.clear();
    std::vector<BYTE> out(40000);
    DWORD code = 0;
    int raised = 0;
    try {
        usb->ed_read(h, out.data(), 40000);
    } catch (const CKTSoftException& e) {
        code = e.GetCode();
        ++raised;
    }
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(code, 0xE0000002u);
    // One read, then five seeks back that each fail. A retry whose seek back failed does not read
    // again, so the log holds six lines with only one read.
    EXPECT_EQ(fake->log.size(), 6u) << "six tries: the read, then five seeks back that fail";
    EXPECT_EQ(fake->Lines("read").size(), 1u);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
}

TEST_F(UsbFileTest, RetriedStepStartsAgainAtItsOwnStart) {
    // The second step's first try fails after moving the unit's position by
    // 100 bytes; the retry must read the step from its start.
    const auto& data = PutFile("/e-dict/a.bin", 40000);
    const int h = usb->ed_rb_open("/e-dict/a.bin");
    std::vector<BYTE> head(16384);
    // The first step is read cleanly, so the failing try belongs to the second step, which starts
    // at 16384.
    ASSERT_EQ(usb->ed_read(h, head.data(), 16384), 16384);
    fake->failNext["read"] = 1;
    fake->failedReadMoves = 100;
    fake->log.clear();
    std::vector<BYTE> out(40000 - 16384);
    EXPECT_EQ(usb->ed_read(h, out.data(), static_cast<DWORD>(out.size())), 40000 - 16384);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 16384));
    // A single seek back, to 16384 and not to 16484, shows that the retry restarts at the step's
    // start rather than where the failed try left the position.
    EXPECT_EQ(fake->Lines("lseek"),
              (std::vector<std::string>{"lseek h=" + std::to_string(h) + " off=16384 org=0"}));
    EXPECT_EQ(project->GetSoftExceptionState(), 0);

    // The same for the wide-file reads.
    const auto& wdata = PutFile("/w.bin", 20000);
    const int w = usb->ed_rb_wfopen(u"/w.bin");
    // Two failed wide reads cost two seeks back (wfseek), one before each retry, and the third try
    // returns all 20000 bytes.
    fake->failNext["wfread"] = 2;
    fake->log.clear();
    std::vector<BYTE> wout(20000);
    EXPECT_EQ(usb->ed_wfread(w, wout.data(), 20000), 20000);
    EXPECT_EQ(wout, wdata);
    EXPECT_EQ(fake->Lines("wfseek").size(), 2u);
}

// Each wrapper is made to fail on all six of its tries, and the raised code is checked. Read and
// wfread share 0xE0000002, and lseek and wfseek share 0xE0000004; wfseek is reached through
// ed_wftell.
TEST_F(UsbFileTest, EveryRaisingWrapperHasItsCode) {
    PutFile("/f", 100);
    struct Case {
        const char* op;
        std::function<void(CKTUsbFile*)> call;
        DWORD code;
    } cases[] = {
        {"read", [](CKTUsbFile* u) { BYTE b[8]; u->ed_read(u->ed_rb_open("/f"), b, 8); }, 0xE0000002},
        {"lseek", [](CKTUsbFile* u) { u->ed_seek(u->ed_rb_open("/f"), 0, 2); }, 0xE0000004},
        {"phy", [](CKTUsbFile* u) { BYTE b[4096]; u->ReadPhySect(0, 3, 0, b, 8, 0); }, 0xE0000003},
        {"f2s", [](CKTUsbFile* u) { BYTE b[8]; u->FileToSectors("/f", b, 33); }, 0xE0000005},
        {"sdblk", [](CKTUsbFile* u) { BYTE b[512]; u->SdReadBlk(9, b); }, 0xE0000007},
        {"wfread", [](CKTUsbFile* u) { BYTE b[8]; u->ed_wfread(u->ed_rb_wfopen(u"/f"), b, 8); }, 0xE0000002},
        {"wfseek", [](CKTUsbFile* u) { u->ed_wftell(u->ed_rb_wfopen(u"/f")); }, 0xE0000004},
        {"wfopen", [](CKTUsbFile* u) { u->ed_wfopen(u"/f", u"rb"); }, 0xE0000001},
    };
    for (const auto& c : cases) {
        // The state is cleared before each case, because a raised state makes later calls do
        // nothing and the next case would never reach its transport call.
        project->CleanSoftException();
        fake->failNext.clear();
        fake->failNext[c.op] = 6;
        fake->log.clear();
        DWORD code = 0;
        try {
            c.call(usb);
        } catch (const CKTSoftException& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, c.code) << c.op;
        // A count of 6 that ends at 0 shows that exactly six tries consumed it.
        EXPECT_EQ(fake->failNext[c.op], 0) << c.op << ": six tries";
        EXPECT_EQ(project->GetSoftExceptionState(), 1) << c.op;
    }
    // Five failures and a sixth try that works raise nothing.
    project->CleanSoftException();
    fake->failNext.clear();
    fake->failNext["sdblk"] = 5;
    BYTE block[512];
    // Five failures leave the sixth try, which returns the full 512-byte block and raises nothing.
    EXPECT_EQ(usb->SdReadBlk(9, block), 512);
    EXPECT_EQ(block[511], 0x5D);
}

TEST_F(UsbFileTest, ReadPhySectCopiesAWholePage) {
    BYTE page[4096];
    std::memset(page, 0x11, sizeof page);
    // One 512-byte sector is read, but the whole 4096-byte work page is copied out. Bytes 512 to
    // 4095 therefore become 0 instead of keeping 0x11.
    EXPECT_EQ(usb->ReadPhySect(1, 3, 2, page, 1, 4), 512);
    EXPECT_EQ(fake->log.back(), "phy a=1 b=3 c=2 n=1 d=4");
    EXPECT_EQ(page[0], 0xAB);
    EXPECT_EQ(page[511], 0xAB);
    EXPECT_EQ(page[512], 0x00) << "the rest of the work page is copied, not left as it was";
    EXPECT_EQ(page[4095], 0x00);
    fake->log.clear();
    // Nine sectors would be 4608 bytes, more than the 4096-byte page, so the call returns -1
    // before reaching the transport.
    EXPECT_EQ(usb->ReadPhySect(1, 3, 2, page, 9, 4), -1) << "more than a page is refused";
    EXPECT_TRUE(fake->log.empty());
}

TEST_F(UsbFileTest, ListingSkipsDotsVolumesAndTooLongFileNames) {
    const std::u16string folder = u"/mnt/sdcard/";
    // The folder is 12 units long, so longName is 248 units and fitting is 247.
    const std::u16string longName(260 - folder.size(), u'x'); // folder + name = 260 units
    const std::u16string fitting = longName.substr(1);          // 259 units: listed
    // Of these nine entries only four come back, in this order: keep.usr, fitting, longName as a
    // folder, and ".." with 0x3E. The rest are skipped, including the 260-unit file and "tail".
    fake->find = {{u".", 0x10},          {u"..", 0x10},       {u"VOLUME", 0x08},
                  {longName, 0x20},      {u"keep.usr", 0x20}, {fitting, 0x20},
                  {longName, 0x10},      {u"..", 0x3E},       {u"tail", 0x28}};
    WIN32_FIND_DATAW data{};
    const int h = usb->ed_FindFirstFile((folder + u"*.*").c_str(), &data);
    EXPECT_EQ(h, 77);
    EXPECT_EQ(std::u16string(data.cFileName), u"keep.usr");
    // The find folder keeps the pattern's folder part with its final slash; the "*.*" is dropped.
    EXPECT_EQ(std::u16string(static_cast<CKTUsbFileApp*>(usb)->GetFindFolder()), folder);
    ASSERT_NE(usb->ed_FindNextFile(h, &data), 0);
    EXPECT_EQ(std::u16string(data.cFileName), fitting) << "folder and name of 259 units fit";
    ASSERT_NE(usb->ed_FindNextFile(h, &data), 0);
    EXPECT_EQ(std::u16string(data.cFileName), longName) << "a folder with a long name is listed";
    ASSERT_NE(usb->ed_FindNextFile(h, &data), 0);
    EXPECT_EQ(std::u16string(data.cFileName), u"..") << "attributes holding all of 0x3E are listed";
    EXPECT_EQ(usb->ed_FindNextFile(h, &data), 0) << "a volume label is skipped";
    EXPECT_EQ(usb->ed_FindClose(h), 1);

    // Nothing left after skipping: the listing is closed and reported as empty.
    fake->find = {{u".", 0x10}, {u"..", 0x10}};
    fake->log.clear();
    // When only skipped entries are found, FindFirstFile closes handle 77 itself and returns -1.
    EXPECT_EQ(usb->ed_FindFirstFile(u"/x/*.*", &data), -1);
    EXPECT_EQ(fake->log.back(), "findclose h=77");
}

TEST_F(UsbFileTest, ChangeToPrevDirCutsAfterTheLastInnerBackslash) {
    auto* app = static_cast<CKTUsbFileApp*>(usb);
    struct Case {
        const char16_t* path;
        const char16_t* folder;
    } cases[] = {{u"a\\b\\c", u"a\\b\\"}, {u"a\\b\\", u"a\\"}, {u"abc", u"abc"}, {u"\\", u"\\"}};
    for (const auto& c : cases) {
        app->ChangeToPrevDir(c.path);
        EXPECT_EQ(std::u16string(app->GetFindFolder()), c.folder);
    }
    const std::u16string tooLong(400, u'a');
    app->ChangeToPrevDir(tooLong.c_str());
    // A 400-unit path leaves a folder of 269 units.
    EXPECT_EQ(std::u16string(app->GetFindFolder()).size(), 269u);
}

TEST_F(UsbFileTest, UpdatePathIsInert) {
    // Every step of the update path returns 0 with nothing logged, and the unit stays connected.
    EXPECT_EQ(usb->CheckHWVersion(), 0);
    EXPECT_EQ(usb->CopyDllFile(u"/e-dict/Bin/Card.dll", u"/tmp/Card.dll"), 0);
    EXPECT_EQ(usb->UpdatedVesion(), 0);
    EXPECT_EQ(usb->CallKTLoader(), 0);
    EXPECT_EQ(usb->CheckCRC(), 0) << "no update file is open";
    EXPECT_TRUE(fake->log.empty()) << "nothing reached the unit";
    EXPECT_EQ(project->GetConnectedState(), 1);
}

TEST_F(UsbFileTest, StreamOpensReadsAndClosesThroughTheUnitFileObject) {
    PutFile("/data/h.bin", 10);
    {
        CUnitFileStream stream;
        // An empty name fails to open. On a stream that never opened, Read returns 0 and Seek
        // returns -1.
        EXPECT_FALSE(stream.Open("", "rb"));
        EXPECT_EQ(stream.Read(nullptr, 4), 0);
        EXPECT_EQ(stream.Seek(0, 0), -1);
        ASSERT_TRUE(stream.Open(u"/data/h.bin", u"rb"));
        BYTE bytes[4];
        EXPECT_EQ(stream.Seek(2, 0), 2);
        EXPECT_EQ(stream.Read(bytes, 4), 4);
        // The fake file's byte at offset 2 is 2*7+3 = 17, so the read really started at the seek
        // position.
        EXPECT_EQ(bytes[0], static_cast<BYTE>(2 * 7 + 3));
    }
    // The stream is destroyed at the end of the block, and the single close line shows that it
    // closed its file exactly once.
    EXPECT_EQ(fake->Lines("close").size(), 1u) << "the stream closes its file";
}
