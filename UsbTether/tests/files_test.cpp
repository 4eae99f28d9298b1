// File access on an emulated unit through both tables: open, read, write,
// seek, list and close, with narrow and wide names, chunked transfers and the
// paged sector read.
#include "TetherFixture.h"

#include <algorithm>
#include <cstring>

namespace tether_test {
namespace {

// Fixture for every test below: the image gets a 400 KiB patterned file, a ten-byte text file and
// a file with a Japanese name, then unit 0 starts and the tether connects to it.
class TetherFiles : public CTetherTest {
protected:
    // Files go into the image before the unit starts, and the log is cleared after Connect, so
    // each test's exchange log and opcode list start with its own calls.
    void SetUp() override {
        CTetherTest::SetUp();
        PutImageFile("e-dict/big.bin", Pattern(400 * 1024));
        PutImageFile("e-dict/small.txt", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'u', 'n', 'i', 't'});
        PutImageFile("e-dict/\xE8\xBE\x9E\xE6\x9B\xB8.txt", Bytes{'j', 'a'}); // 辞書.txt
        m_unit = &StartUnit(0);
        Connect();
        m_unit->ClearLog();
    }
    // Points at the unit StartUnit(0) returned; tests read its exchange log and count through it.
    unit::CUnitServer* m_unit = nullptr;
};

TEST_F(TetherFiles, NarrowOpenReadSeekWriteClose) {
    const int h = T().UsbOpen("/e-dict/small.txt", 0x8000);
    ASSERT_GE(h, 0);
    char buffer[16] = {};
    // "hello unit" is ten bytes: after reading five the position is 5, so the seek by +1 below
    // skips the space and lands on 6.
    EXPECT_EQ(T().UsbRead(h, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(T().UsbLseek(h, 1, 1), 6); // from the current position
    EXPECT_EQ(T().UsbRead(h, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "unit");
    // From the end of the ten-byte file, -4 gives 10 - 4 = 6, where "unit" starts.
    EXPECT_EQ(T().UsbLseek(h, -4, 2), 6); // from the end
    EXPECT_EQ(T().UsbLseek(h, 0, 0), 0);  // from the start
    EXPECT_EQ(T().UsbClose(h), 0);
    // One exchange per call, in call order: open 25, read 26, seek 28, read 26, two more seeks 28,
    // close 29.
    EXPECT_EQ(Opcodes(*m_unit),
              (std::vector<std::string>{"25", "26", "28", "26", "28", "28", "29"}));

    // 0x8101 creates and writes.
    const int w = T().UsbOpen("/e-dict/new.bin", 0x8101);
    ASSERT_GE(w, 0);
    const Bytes data = Pattern(1000, 7);
    EXPECT_EQ(T().UsbWrite(w, data.data(), 1000), 1000);
    EXPECT_EQ(T().UsbClose(w), 0);
    EXPECT_EQ(ImageFile("e-dict/new.bin"), data);
    EXPECT_EQ(LastError(), 0);
}

TEST_F(TetherFiles, FourHundredKilobytesReadBackThroughChunks) {
    const int h = T().UsbOpen("/e-dict/big.bin", 0x8000);
    ASSERT_GE(h, 0);
    // Cleared after the open, so the log below holds only the read's exchanges.
    m_unit->ClearLog();
    Bytes back(400 * 1024);
    EXPECT_EQ(T().UsbRead(h, back.data(), static_cast<DWORD>(back.size())), 400 * 1024);
    EXPECT_EQ(back, Pattern(400 * 1024));
    const auto log = m_unit->ExchangeLog();
    // 400 * 1024 = 409600 bytes split at the 153600-byte chunk limit: 153600 + 153600 + 102400, so
    // exactly three read exchanges.
    ASSERT_EQ(log.size(), 3u);
    // rfind with position 0 returns 0 only when the entry starts with the prefix, so this checks
    // the opcode and the requested length.
    EXPECT_EQ(log[0].rfind("26 len=153600 ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("26 len=153600 ", 0), 0u) << log[1];
    EXPECT_EQ(log[2].rfind("26 len=102400 ", 0), 0u) << log[2];

    // The same through the wide table.
    const int wh = W().UsbWfOpenFile(u"/e-dict/big.bin", nullptr, usb::WF_MODE_READ);
    ASSERT_GE(wh, 0);
    std::fill(back.begin(), back.end(), 0);
    DWORD count = 0;
    EXPECT_EQ(W().UsbWfReadFile(wh, back.data(), static_cast<DWORD>(back.size()), &count, nullptr),
              1);
    EXPECT_EQ(count, 400u * 1024);
    EXPECT_EQ(back, Pattern(400 * 1024));
    // The wide close reports success as nonzero, while the narrow UsbClose below reports it as 0.
    EXPECT_NE(W().UsbWfCloseFile(wh), 0);
    EXPECT_EQ(T().UsbClose(h), 0);
}

TEST_F(TetherFiles, ReadStopsAtTheFirstEmptyChunk) {
    const int h = T().UsbOpen("/e-dict/small.txt", 0x8000);
    ASSERT_GE(h, 0);
    // Seeking to the end leaves nothing to read, so the unit's first answer is empty.
    ASSERT_EQ(T().UsbLseek(h, 0, 2), 10);
    m_unit->ClearLog();
    Bytes buffer(307201);
    // 307201 bytes would need three chunks (two full ones plus one byte), but only one exchange
    // may happen because the first chunk comes back empty.
    EXPECT_EQ(T().UsbRead(h, buffer.data(), 307201), 0);
    EXPECT_EQ(Opcodes(*m_unit), std::vector<std::string>{"26"}) << "no second chunk after 0";
    // The log still holds the one exchange from the read above.
    EXPECT_EQ(T().UsbRead(h, buffer.data(), 0), 0);
    EXPECT_EQ(m_unit->ExchangeLog().size(), 1u) << "length 0 makes no exchange";
    T().UsbClose(h);
}

TEST_F(TetherFiles, WideReadOfExactlyOneChunkEndsWithAnEmptyChunk) {
    const int h = W().UsbWfOpenFile(u"/e-dict/big.bin", nullptr, usb::WF_MODE_READ);
    ASSERT_GE(h, 0);
    m_unit->ClearLog();
    Bytes buffer(usb::kChunkBytes);
    DWORD count = 0;
    EXPECT_EQ(W().UsbWfReadFile(h, buffer.data(), usb::kChunkBytes, &count, nullptr), 1);
    EXPECT_EQ(count, usb::kChunkBytes);
    const auto log = m_unit->ExchangeLog();
    // Asking for exactly 153600 bytes still costs a second exchange: the wide read follows a full
    // chunk with one that comes back with length 0.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("37/13 len=153600 ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("37/13 len=0 ", 0), 0u) << log[1];
    EXPECT_EQ(buffer, Pattern(usb::kChunkBytes));
    W().UsbWfCloseFile(h);
}

TEST_F(TetherFiles, WideJapaneseNameOpenWriteSeekSizeAndList) {
    const WCHAR* name = u"/e-dict/\u8F9E\u66F8.txt"; // 辞書.txt
    int h = W().UsbWfOpenFile(name, nullptr, usb::WF_MODE_READ);
    ASSERT_GE(h, 0);
    char two[2] = {};
    DWORD count = 0;
    EXPECT_EQ(W().UsbWfReadFile(h, two, 2, &count, nullptr), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(two, 2), "ja");
    EXPECT_NE(W().UsbWfCloseFile(h), 0);

    // READ_WRITE on a name that is not yet in the image creates it, as the image check after the
    // close shows.
    h = W().UsbWfOpenFile(u"/e-dict/\u65B0.bin", nullptr, usb::WF_MODE_READ_WRITE); // 新.bin
    ASSERT_GE(h, 0);
    const Bytes data = Pattern(5000, 3);
    EXPECT_EQ(W().UsbWfWriteFile(h, data.data(), 5000, &count, nullptr), 1);
    EXPECT_EQ(count, 5000u);
    EXPECT_EQ(W().UsbWfSeek(h, 100, 0), 100);
    EXPECT_EQ(W().UsbWfSeek(h, 0, 1), 100);
    // 5000 bytes written, so -10 from the end gives 5000 - 10 = 4990.
    EXPECT_EQ(W().UsbWfSeek(h, -10, 2), 4990);
    DWORD high = 77; // the result is the low half of the size, the out gets the high half
    EXPECT_EQ(W().UsbWfGetFileSize(h, &high), 5000);
    EXPECT_EQ(high, 0u);
    EXPECT_NE(W().UsbWfCloseFile(h), 0);
    // The wide name U+65B0 lands in the image under its UTF-8 bytes.
    EXPECT_EQ(ImageFile("e-dict/\xE6\x96\xB0.bin"), data);

    // List the folder: every name arrives in the find record.
    BYTE record[usb::kFindRecordBytes];
    std::vector<std::u16string> names;
    const int find = W().UsbWfFindFirstFile(u"/e-dict/*.*", record);
    ASSERT_NE(find, -1);
    // Copies one name out of the find record: UTF-16 units from kFindName, read little-endian, up
    // to the first zero or kFindNameUnits units, whichever comes first.
    auto take = [&] {
        std::u16string n;
        for (std::size_t i = 0; i < usb::kFindNameUnits; ++i) {
            const WCHAR u = usb::GetU16(record + usb::kFindName + 2 * i);
            if (!u)
                break;
            n.push_back(u);
        }
        names.push_back(n);
    };
    // The first record comes from FindFirstFile; FindNextFile refills it until it returns 0.
    take();
    while (W().UsbWfFindNextFile(find, record))
        take();
    EXPECT_NE(W().UsbWfFindClose(find), 0);
    auto has = [&](const std::u16string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    EXPECT_TRUE(has(u"\u8F9E\u66F8.txt"));
    EXPECT_TRUE(has(u"\u65B0.bin"));
    EXPECT_TRUE(has(u"big.bin"));
    EXPECT_TRUE(has(u"small.txt"));
    EXPECT_EQ(LastError(), 0);
}

TEST_F(TetherFiles, NarrowNamesThroughUsbOpenW) {
    // 0x8101 reaches the unit as 0x0001 (write only, no create): a missing
    // file cannot be made this way, an existing one opens for writing.
    EXPECT_EQ(T().UsbOpenW(u"/e-dict/absent.bin", 0x8101), -1);
    // An empty image read is taken here as proof that no file was made.
    EXPECT_TRUE(ImageFile("e-dict/absent.bin").empty());
    const int h = T().UsbOpenW(u"/e-dict/small.txt", 0x8000);
    ASSERT_GE(h, 0);
    char buffer[5] = {};
    EXPECT_EQ(T().UsbRead(h, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(T().UsbClose(h), 0);
}

TEST_F(TetherFiles, PagedSectorReadsGiveTheFilesPages) {
    const int h = T().UsbOpen("/e-dict/big.bin", 0x8000);
    ASSERT_GE(h, 0);
    const Bytes whole = Pattern(400 * 1024);
    for (std::uint32_t offset : {0u, 4096u, 0x5A000u}) { // pages 0, 1 and 90
        BYTE page[4096];
        // Each shift is cut to its low 8 bits by the cast; for 0x5A000 that gives a = 0, c = 0 and
        // d = 0x5A = 90, the page number.
        const auto a = static_cast<BYTE>(offset >> 28);
        const auto c = static_cast<BYTE>(offset >> 20);
        const auto d = static_cast<BYTE>(offset >> 12);
        // Eight sectors are asked for and 4096 bytes come back, so a sector here is 512 bytes.
        EXPECT_EQ(T().UsbReadPhySect(a, static_cast<WORD>(h), c, page, 8, d), 4096) << offset;
        EXPECT_EQ(0, std::memcmp(page, whole.data() + offset, 4096)) << offset;
    }
    // The longest single transfer: 300 sectors, 153600 bytes.
    Bytes most(usb::kChunkBytes);
    // 300 * 512 = 153600, the same size as one chunk of a file read.
    EXPECT_EQ(T().UsbReadPhySect(0, static_cast<WORD>(h), 0, most.data(), 300, 0), 153600);
    EXPECT_EQ(most, Bytes(whole.begin(), whole.begin() + usb::kChunkBytes));
    EXPECT_EQ(LastError(), 0);
    T().UsbClose(h);
}

TEST_F(TetherFiles, DisconnectAllClosesWhatWasLeftOpen) {
    const int a = T().UsbOpen("/e-dict/small.txt", 0x8000);
    const int b = T().UsbOpen("/e-dict/big.bin", 0x8000);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    m_unit->ClearLog();
    EXPECT_EQ(T().UsbDisconnectAll(), 0);
    // The two handles left open are each closed with 29 before the final 41.
    EXPECT_EQ(Opcodes(*m_unit), (std::vector<std::string>{"29", "29", "41"}));
    EXPECT_EQ(CurrentIndex(), 8);
}

TEST_F(TetherFiles, BadArgumentsMakeNoExchange) {
    // Every call below must be refused before it reaches the unit, so the exchange count must not
    // move.
    const int before = m_unit->ExchangeCount();
    BYTE buffer[600];
    // Narrow-table refusals return -1; the wide calls below that report success as nonzero return
    // 0 instead.
    EXPECT_EQ(T().UsbOpen(nullptr, 0x8000), -1);
    EXPECT_EQ(T().UsbOpen("", 0x8000), -1);
    EXPECT_EQ(T().UsbOpenW(nullptr, 0x8000), -1);
    EXPECT_EQ(T().UsbRead(-1, buffer, 10), -1);
    EXPECT_EQ(T().UsbRead(3, nullptr, 10), -1);
    EXPECT_EQ(T().UsbClose(-1), -1);
    EXPECT_EQ(T().UsbFileToSectors(nullptr, buffer, 4), -1);
    EXPECT_EQ(T().UsbFileToSectors("", buffer, 4), -1);
    EXPECT_EQ(T().UsbSdReadBlk(0, nullptr), -1);
    EXPECT_EQ(T().UsbGetUnitVersion(nullptr, 100), -1);
    EXPECT_EQ(T().UsbNotSupported(), -1);
    EXPECT_EQ(W().UsbWfOpenFile(nullptr, nullptr, 0), -1);
    EXPECT_EQ(W().UsbWfOpenFile(u"", nullptr, 0), -1);
    EXPECT_EQ(W().UsbWfFindFirstFile(u"/e-dict/*.*", nullptr), -1);
    EXPECT_EQ(W().UsbWfFindNextFile(-1, buffer), 0);
    EXPECT_EQ(W().UsbWfGetCurrentDirectory(0, reinterpret_cast<WCHAR*>(buffer)), 0);
    EXPECT_EQ(W().UsbWfGetFileSize(-1, nullptr), -1);
    EXPECT_EQ(W().UsbWfCopyFile(u"a", u"", 0), 0);
    EXPECT_EQ(W().UsbWfMoveFile(nullptr, u"b"), 0);
    EXPECT_EQ(W().UsbWfGetRecord(-1, nullptr), 0);
    // A wide name longer than the 255 units of the narrowing buffer.
    const std::u16string longName(300, u'a');
    // 300 units do not fit the 255-unit buffer, so the open fails without an exchange.
    EXPECT_EQ(T().UsbOpenW(longName.c_str(), 0x8000), -1);
    EXPECT_EQ(m_unit->ExchangeCount(), before);
    // Refused arguments leave the last error at 0.
    EXPECT_EQ(LastError(), 0);
}

TEST_F(TetherFiles, WideFolderCopyMoveAndAttributes) {
    EXPECT_EQ(W().UsbWfCreateDirectory(u"/e-dict/sub"), 1);
    EXPECT_EQ(W().UsbWfCopyFile(u"/e-dict/small.txt", u"/e-dict/sub/copy.txt", 0), 1);
    EXPECT_EQ(W().UsbWfMoveFile(u"/e-dict/sub/copy.txt", u"/e-dict/sub/moved.txt"), 1);
    // The moved file carries small.txt's bytes, and the copy's old name is gone from the image.
    EXPECT_EQ(ImageFile("e-dict/sub/moved.txt"), ImageFile("e-dict/small.txt"));
    EXPECT_TRUE(ImageFile("e-dict/sub/copy.txt").empty());
    // Only the directory bit is tested, since other attribute bits may be set too.
    EXPECT_EQ(W().UsbWfGetFileAttributes(u"/e-dict/sub") & usb::FILE_ATTRIBUTE_DIRECTORY,
              static_cast<int>(usb::FILE_ATTRIBUTE_DIRECTORY));
    // A missing path gives -1 rather than an attribute mask.
    EXPECT_EQ(W().UsbWfGetFileAttributes(u"/e-dict/none"), -1);
    // The file is deleted before its folder is removed.
    EXPECT_EQ(W().UsbWfDeleteFile(u"/e-dict/sub/moved.txt"), 1);
    EXPECT_EQ(W().UsbWfRemoveDirectory(u"/e-dict/sub"), 1);
    EXPECT_EQ(LastError(), 0);
}

} // namespace
} // namespace tether_test
