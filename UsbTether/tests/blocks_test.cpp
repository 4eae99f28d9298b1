// The wire shape of every table slot: the exact 16-byte command block, the
// bytes of the data phases and the lengths read, as a scripted unit received
// them. Fields a command does not list are sent as 0.
#include "TetherFixture.h"

#include <cstring>

namespace tether_test {
namespace {

using usb::TUsbCmdBlock;

// One table call and the exchange it must produce. block is compared after PackCmdBlock, written
// against every byte of the data phases, and reads against the lengths of the read frames in
// order.
struct TExpect {
    const char* what;
    std::function<int()> call;
    TUsbCmdBlock block;
    Bytes written;            // data phase to the unit (empty: none)
    std::vector<DWORD> reads; // lengths read from the unit
};

// Every test talks to a scripted unit at index 0 that accepts all commands with status 0. Its
// result is 1, except 0 for the keep-connection opcode.
class TetherBlocks : public CTetherTest {
protected:
    void SetUp() override {
        CTetherTest::SetUp();
        m_unit = &StartScripted(0, [](const TUsbCmdBlock& b) {
            TScriptedAnswer a;
            a.result = b.opcode == usb::OP_KEEP_CONNECTION ? 0 : 1; // 1 byte moved, size 1 ...
            return a;
        });
        // The exchanges of the connect itself are cleared, so each test starts from an empty
        // record.
        ASSERT_EQ(T().UsbConnectNext(), 0);
        m_unit->ClearSeen();
    }
    // Each case is run alone after ClearSeen. It must leave no latched error and make exactly one
    // exchange, and that exchange must end with a status call.
    void Check(const std::vector<TExpect>& cases) {
        for (const TExpect& c : cases) {
            m_unit->ClearSeen();
            c.call();
            EXPECT_EQ(LastError(), 0) << c.what;
            const auto seen = m_unit->Seen();
            ASSERT_EQ(seen.size(), 1u) << c.what;
            const auto expected = usb::PackCmdBlock(c.block);
            EXPECT_EQ(seen[0].block, Bytes(expected.begin(), expected.end())) << c.what;
            EXPECT_EQ(seen[0].written, c.written) << c.what;
            EXPECT_EQ(seen[0].readRequests, c.reads) << c.what;
            EXPECT_TRUE(seen[0].statusAsked) << c.what;
        }
    }
    CScriptedUnit* m_unit = nullptr;
};

// The terminator is included: Narrow("/e-dict/a") is 10 bytes, the length field of the open block.
Bytes Narrow(const char* s) {
    return Bytes(s, s + std::strlen(s) + 1);
}
// Little-endian UTF-16 plus a 2-byte terminator. u"/d" gives 6 bytes, the length 6 seen in the
// wide blocks.
Bytes Wide(const std::u16string& s) {
    Bytes out;
    for (char16_t u : s) {
        out.push_back(static_cast<BYTE>(u));
        out.push_back(static_cast<BYTE>(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// 4096 bytes covers the largest read in the cases, 8 sectors of 512. g_out holds up to four
// disk-free outputs.
BYTE g_buffer[4096];
DWORD g_out[4];

TEST_F(TetherBlocks, FileSectorAndParameterCommands) {
    const std::vector<TExpect> cases = {
        {"open",
         [] { return T().UsbOpen("/e-dict/a", 0x8102); },
         {0x25, 0x80, 0x8102, 10, 0, 0},
         Narrow("/e-dict/a"),
         {}},
        {"open wide 0x8101",
         [] { return T().UsbOpenW(u"/e\u3042", 0x8101); },
         {0x25, 0x80, 0x0001, 4, 0, 0},
         Bytes{'/', 'e', 0x42, 0},
         {}},
        {"open wide 0x8000",
         [] { return T().UsbOpenW(u"/e", 0x8000); },
         {0x25, 0x80, 0x0000, 3, 0, 0},
         Narrow("/e"),
         {}},
        {"open wide 0x8102",
         [] { return T().UsbOpenW(u"/e", 0x8102); },
         {0x25, 0x80, 0x0002, 3, 0, 0},
         Narrow("/e"),
         {}},
        {"open wide 0x0080 sign-extends",
         [] { return T().UsbOpenW(u"/e", 0x0080); },
         {0x25, 0x80, 0xFF80, 3, 0, 0},
         Narrow("/e"),
         {}},
        {"read",
         [] { return T().UsbRead(7, g_buffer, 100); },
         {0x26, 0x00, 7, 100, 0, 0},
         {},
         {100}},
        {"write",
         [] { return T().UsbWrite(7, "abc", 3); },
         {0x27, 0x80, 7, 3, 0, 0},
         Bytes{'a', 'b', 'c'},
         {}},
        {"lseek",
         [] { return T().UsbLseek(7, -5, 0x102); },
         {0x28, 0x80, 7, 0xFFFFFFFB, 0x02, 0},
         {},
         {}},
        {"close", [] { return T().UsbClose(7); }, {0x29, 0x80, 7, 0, 0, 0}, {}, {}},
        {"read sectors",
         [] { return T().UsbReadPhySect(0x1A, 0x1234, 0x2B, g_buffer, 8, 0x3C); },
         {0x34, 0x00, 0x1234, 8, 0x3C2B1A, 0},
         {},
         {4096}},
        {"write sectors",
         [] { return T().UsbWritePhySect(0x1A, 0x1234, 0x2B, g_buffer, 1); },
         {0x35, 0x80, 0x1234, 1, 0x2B1A, 0},
         Bytes(g_buffer, g_buffer + 512),
         {}},
        {"file to sectors N=1",
         [] { return T().UsbFileToSectors("/f", g_buffer, 1); },
         {0x38, 0x80, 0, 3, 1, 0},
         Narrow("/f"),
         {4}},
        {"file to sectors N=33",
         [] { return T().UsbFileToSectors("/f", g_buffer, 33); },
         {0x38, 0x80, 0, 3, 33, 0},
         Narrow("/f"),
         {8}},
        {"sd block",
         [] { return T().UsbSdReadBlk(99, g_buffer); },
         {0x39, 0x00, 0, 512, 99, 0},
         {},
         {512}},
        {"read bytes",
         [] { return T().UsbReadBytes(g_buffer, 12); },
         {0x30, 0x00, 0, 12, 0, 0},
         {},
         {12}},
        {"sd detect", [] { return T().UsbSDCardDetect(); }, {0x3A, 0x80, 0, 0, 0, 0}, {}, {}},
        {"param data",
         [] { return T().UsbReadParamData(g_buffer, 20, 6); },
         {0x3B, 0x00, 0, 20, 6, 0},
         {},
         {20}},
        {"param size", [] { return T().UsbGetParamDataSize(6); }, {0x3E, 0x80, 0, 0, 6, 0}, {}, {}},
        {"write param",
         [] { return T().UsbWriteParamData("xy", 2, 6); },
         {0x3D, 0x80, 0, 2, 6, 0},
         Bytes{'x', 'y'},
         {}},
        {"version",
         [] { return T().UsbGetUnitVersion(reinterpret_cast<char*>(g_buffer), 100); },
         {0x40, 0x00, 0, 100, 0, 0},
         {},
         {100}},
        {"connect unit", [] { return T().UsbConnectUnit(); }, {0x42, 0, 0, 0, 0, 0}, {}, {}},
        {"release", [] { return T().UsbRelease(); }, {0x41, 0, 0, 0, 0, 0}, {}, {}},
    };
    Check(cases);
}

// The first exchange must be the size query. Its result 40 becomes the length of the second block,
// and 0x55 and 6 from the call fill param1 and param2.
TEST_F(TetherBlocks, ReadParamDataAllAsksTheSizeFirst) {
    m_unit->SetHandler([](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        (void)b;
        a.result = 40; // the size, then the count read
        return a;
    });
    EXPECT_EQ(T().UsbReadParamDataAll(g_buffer, 0x55, 6), 40);
    auto seen = m_unit->Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Block().opcode, usb::OP_GET_PARAM_DATA_SIZE);
    const auto all = usb::PackCmdBlock({0x3C, 0x00, 0, 40, 0x55, 6});
    EXPECT_EQ(seen[1].block, Bytes(all.begin(), all.end()));
    EXPECT_EQ(seen[1].readRequests, std::vector<DWORD>{40});

    // A size of 0 stops before the read.
    m_unit->SetHandler([](const TUsbCmdBlock&) { return TScriptedAnswer{}; });
    m_unit->ClearSeen();
    // The default answer has result 0, so the size is 0. The call returns -1 after that single
    // exchange without latching an error.
    EXPECT_EQ(T().UsbReadParamDataAll(g_buffer, 0x55, 6), -1);
    EXPECT_EQ(m_unit->Seen().size(), 1u);
    EXPECT_EQ(LastError(), 0);
}

TEST_F(TetherBlocks, OnlyHandlesBelow128AreMarkedAndClosedAtDisconnect) {
    // The handler outlives the test body and is copied for every exchange.
    m_unit->SetHandler([handles = std::make_shared<std::vector<DWORD>>(
                            std::vector<DWORD>{200, 127, 5})](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        // Only open commands take the next handle from the shared list; every other exchange gets
        // result 0.
        if (b.opcode == usb::OP_OPEN && !handles->empty()) {
            a.result = handles->front();
            handles->erase(handles->begin());
        }
        return a;
    });
    EXPECT_EQ(T().UsbOpen("/a", 0x8000), 200);
    EXPECT_EQ(T().UsbOpen("/b", 0x8000), 127);
    EXPECT_EQ(T().UsbOpenW(u"/c", 0x8000), 5);
    m_unit->ClearSeen();
    // Handle 127 was opened before 5, yet the expected order is close 5, close 127, then release
    // (0x41). Handle 200 never shows up.
    EXPECT_EQ(T().UsbDisconnectAll(), 0);
    std::vector<std::pair<int, int>> sent;
    for (const TSeenExchange& e : m_unit->Seen())
        sent.emplace_back(e.Block().opcode, e.Block().word);
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{0x29, 5}, {0x29, 127}, {0x41, 0}}))
        << "handle 200 was never marked";
}

TEST_F(TetherBlocks, ChunkedReadsSplitAt153600) {
    // static keeps the 300 KB buffer off the test thread's stack.
    static BYTE big[307201];
    m_unit->SetHandler([](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        // The result echoes the block length, so every chunk reports a full count.
        a.result = b.length;
        return a;
    });
    // 307200 is exactly 2 × 153600. Unlike the wide chunking, no third exchange follows for the
    // empty rest.
    EXPECT_EQ(T().UsbRead(7, big, 307200), 307200);
    EXPECT_EQ(m_unit->Seen().size(), 2u);
    m_unit->ClearSeen();
    EXPECT_EQ(T().UsbRead(7, big, 307201), 307201);
    const auto seen = m_unit->Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Block().length, 153600u);
    EXPECT_EQ(seen[1].Block().length, 153600u);
    EXPECT_EQ(seen[2].Block().length, 1u);

    // A short first chunk moves the next one up by the count actually read;
    // a result above the chunk ends the transfer.
    m_unit->ClearSeen();
    // The handler outlives the test body (the release after it) and is
    // copied for every exchange, so it shares ownership of its counter.
    m_unit->SetHandler([call = std::make_shared<int>(0)](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        // The first chunk reports 1000 of 153600. With 306201 left, the next block again asks
        // 153600 and gets 153601, more than asked, which ends the transfer at 1000.
        a.result = ++*call == 1 ? 1000 : b.length + 1;
        return a;
    });
    EXPECT_EQ(T().UsbWrite(7, big, 307201), 1000);
    ASSERT_EQ(m_unit->Seen().size(), 2u);
    EXPECT_EQ(m_unit->Seen()[1].Block().length, 153600u);
}

TEST_F(TetherBlocks, WideSubCommands) {
    const std::vector<TExpect> cases = {
        {"create directory",
         [] { return W().UsbWfCreateDirectory(u"/d"); },
         {0x37, 0x80, 1, 6, 0, 0},
         Wide(u"/d"),
         {}},
        {"create file",
         [] { return W().UsbWfCreateFile(u"/f", 1, 2, 3, 4, 0x66, 5); },
         {0x37, 0x80, 2, 6, 0x66, 0},
         Wide(u"/f"),
         {}},
        {"delete file",
         [] { return W().UsbWfDeleteFile(u"/f"); },
         {0x37, 0x80, 3, 6, 0, 0},
         Wide(u"/f"),
         {}},
        {"find close", [] { return W().UsbWfFindClose(9); }, {0x37, 0x80, 4, 0, 9, 0}, {}, {}},
        {"find first",
         [] { return W().UsbWfFindFirstFile(u"/*.*", g_buffer); },
         {0x37, 0x80, 5, 10, 0, 0},
         Wide(u"/*.*"),
         {592}},
        {"find next",
         [] { return W().UsbWfFindNextFile(9, g_buffer); },
         {0x37, 0x00, 6, 592, 9, 0},
         {},
         {592}},
        {"current directory",
         [] { return W().UsbWfGetCurrentDirectory(64, reinterpret_cast<WCHAR*>(g_buffer)); },
         {0x37, 0x00, 7, 64, 0, 0},
         {},
         {64}},
        {"disk free",
         [] { return W().UsbWfGetDiskFreeSpace(u"/", g_out, nullptr, g_out + 2, nullptr); },
         {0x37, 0x80, 8, 4, 0, 0},
         Wide(u"/"),
         {16}},
        {"attributes",
         [] { return W().UsbWfGetFileAttributes(u"/f"); },
         {0x37, 0x80, 9, 6, 0, 0},
         Wide(u"/f"),
         {}},
        {"size with out",
         [] { return W().UsbWfGetFileSize(9, g_out); },
         {0x37, 0x00, 10, 4, 9, 0},
         {},
         {4}},
        {"size without out",
         [] { return W().UsbWfGetFileSize(9, nullptr); },
         {0x37, 0x00, 10, 0, 9, 0},
         {},
         {}},
        {"open",
         [] { return W().UsbWfOpenFile(u"/\u8F9E", g_buffer, 65); },
         {0x37, 0x80, 12, 6, 65, 0},
         Wide(u"/\u8F9E"),
         {}},
        {"remove directory",
         [] { return W().UsbWfRemoveDirectory(u"/d"); },
         {0x37, 0x80, 14, 6, 0, 0},
         Wide(u"/d"),
         {}},
        {"set current directory",
         [] { return W().UsbWfSetCurrentDirectory(u"/d"); },
         {0x37, 0x80, 15, 6, 0, 0},
         Wide(u"/d"),
         {}},
        {"set attributes",
         [] { return W().UsbWfSetFileAttributes(u"/f", 0x21); },
         {0x37, 0x80, 16, 6, 0x21, 0},
         Wide(u"/f"),
         {}},
        {"close", [] { return W().UsbWfCloseFile(9); }, {0x37, 0x80, 18, 0, 9, 0}, {}, {}},
        {"seek",
         [] { return W().UsbWfSeek(9, -2, 2); },
         {0x37, 0x80, 19, 0xFFFFFFFE, 9, 2},
         {},
         {}},
        {"command 20",
         [] { return W().UsbWfCommand20(0x1FF); },
         {0x37, 0x80, 20, 0, 0xFF, 0},
         {},
         {}},
        {"command 21",
         [] {
             // The void slots return 0 so they fit the int() call of TExpect.
             W().UsbWfCommand21();
             return 0;
         },
         {0x37, 0x80, 21, 0, 0, 0},
         {},
         {}},
        {"command 22",
         [] {
             W().UsbWfCommand22();
             return 0;
         },
         {0x37, 0x80, 22, 0, 0, 0},
         {},
         {}},
        {"record",
         [] { return W().UsbWfGetRecord(3, nullptr); },
         {0x37, 0x00, 23, 24, 3, 0},
         {},
         {24}},
        {"command 24",
         [] {
             W().UsbWfCommand24();
             return 0;
         },
         {0x37, 0x80, 24, 0, 0, 0},
         {},
         {}},
        {"command 25",
         [] {
             W().UsbWfCommand25();
             return 0;
         },
         {0x37, 0x80, 25, 0, 0, 0},
         {},
         {}},
        {"command 26",
         [] {
             W().UsbWfCommand26();
             return 0;
         },
         {0x37, 0x80, 26, 0, 0, 0},
         {},
         {}},
        {"command 27", [] { return W().UsbWfCommand27(); }, {0x37, 0x80, 27, 0, 0, 0}, {}, {}},
        {"command 28",
         [] {
             W().UsbWfCommand28(0x102);
             return 0;
         },
         {0x37, 0x80, 28, 0, 0x02, 0},
         {},
         {}},
        {"command 29",
         [] { return W().UsbWfCommand29(0x7); },
         {0x37, 0x80, 29, 0, 0x07, 0},
         {},
         {}},
    };
    Check(cases);
}

// Copy payload: three 32-bit offsets (12, 16, 24). Then "a" with its terminator in 4 bytes and
// "bc" in 6 bytes padded to 8, so the value 5 starts at 24, 28 bytes in all, with param1 3. Move
// has two offsets (8, 12) and no value, 18 bytes, with param1 2.
TEST_F(TetherBlocks, TwoPathPayloadsOfCopyAndMove) {
    const std::vector<TExpect> cases = {
        {"copy a, bc, 5",
         [] { return W().UsbWfCopyFile(u"a", u"bc", 5); },
         {0x37, 0x80, 0, 28, 3, 0},
         Bytes{12, 0, 0,   0, 16,  0, 0, 0, 24, 0, 0, 0, 'a', 0,
               0,  0, 'b', 0, 'c', 0, 0, 0, 0,  0, 5, 0, 0,   0},
         {}},
        {"move a, bc",
         [] { return W().UsbWfMoveFile(u"a", u"bc"); },
         {0x37, 0x80, 11, 18, 2, 0},
         Bytes{8, 0, 0, 0, 12, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0},
         {}},
    };
    Check(cases);

    // Longer than 1024 bytes: the block announces it, nothing follows, code 4.
    const std::u16string longName(506, u'z');
    m_unit->ClearSeen();
    // 506 units of z make 8 offset bytes, plus 4 for "a", plus 2 × 507 = 1026 bytes. Over 1024,
    // the block announces 1026 and nothing more is sent: no data phase and no status call.
    EXPECT_EQ(W().UsbWfMoveFile(u"a", longName.c_str()), 0);
    EXPECT_EQ(LastError(), 4);
    const auto seen = m_unit->Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Block().length, 1026u);
    EXPECT_TRUE(seen[0].written.empty());
    EXPECT_FALSE(seen[0].statusAsked);
}

TEST_F(TetherBlocks, WideChunkedTransfers) {
    static BYTE big[2 * usb::kChunkBytes + 10];
    m_unit->SetHandler([](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        a.result = b.length;
        return a;
    });
    DWORD count = 0;
    // 2 × 153600 + 10 goes out as two full chunks and a final 10-byte chunk. The out count is the
    // whole length and the result is 1.
    EXPECT_EQ(W().UsbWfWriteFile(4, big, 2 * usb::kChunkBytes + 10, &count, nullptr), 1);
    EXPECT_EQ(count, 2 * usb::kChunkBytes + 10);
    auto seen = m_unit->Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].Block().length, 10u);
    EXPECT_EQ(seen[2].written.size(), 10u);

    // Length 0: one exchange with length 0 and no data phase; nothing moved.
    m_unit->ClearSeen();
    count = 77;
    // Length 0 still makes one exchange, with length 0 and no read frame. Its echoed result 0
    // means nothing moved, so the result is 0 and count is overwritten from 77 to 0.
    EXPECT_EQ(W().UsbWfReadFile(4, big, 0, &count, nullptr), 0);
    EXPECT_EQ(count, 0u);
    seen = m_unit->Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Block().length, 0u);
    EXPECT_TRUE(seen[0].readRequests.empty());

    // A chunk that fails ends the transfer as a failure with the count so far.
    m_unit->ClearSeen();
    // The handler outlives the test body (the release after it) and is
    // copied for every exchange, so it shares ownership of its counter.
    m_unit->SetHandler([call = std::make_shared<int>(0)](const TUsbCmdBlock& b) {
        TScriptedAnswer a;
        a.result = b.length;
        // Status 1 on the second exchange fails the second chunk, so the call returns 0. count
        // holds only the first chunk's 153600, no third exchange is made, and the test expects
        // error 6 latched.
        if (++*call == 2)
            a.status = 1;
        return a;
    });
    EXPECT_EQ(W().UsbWfReadFile(4, big, 2 * usb::kChunkBytes + 10, &count, nullptr), 0);
    EXPECT_EQ(count, usb::kChunkBytes);
    EXPECT_EQ(m_unit->Seen().size(), 2u);
    EXPECT_EQ(LastError(), 6);
}

} // namespace
} // namespace tether_test
