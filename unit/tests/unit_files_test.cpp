// The unit's file commands over the socket: narrow and wide opens, reads,
// writes, seeks, listings, paged reads, sector maps, parameters, version, and
// paths that try to leave the served folder.
#include "WireClient.h"

#include <fcntl.h>

using namespace unittest;

namespace {

// Each test here starts with a served unit and an open link. File commands are sent only after the
// keep-alive and connect exchanges of Link, and a failing Serve or Link stops the test before its
// body.
class UnitFiles : public CUnitFixture {
protected:
    void SetUp() override {
        CUnitFixture::SetUp();
        Serve();
        ASSERT_TRUE(Link(Sock()));
    }
};

// Checks the narrow handle commands on one 10-byte file. The handle stays below 128, and failures
// come back as result -1 with status 0 rather than as a broken exchange.
TEST_F(UnitFiles, NarrowOpenReadSeekWriteClose) {
    Put("/e-dict/a.txt", "hello unit");
    const std::int32_t h = Open("/e-dict/a.txt", 0x0000);
    ASSERT_GE(h, 0);
    EXPECT_LT(h, 128);

    // A read gives exactly the asked bytes; the result is what the file held.
    auto r = Exchange(Sock(), Block(usb::OP_READ, 0x00, static_cast<WORD>(h), 16), {}, 16);
    ASSERT_TRUE(r.Done());
    EXPECT_EQ(r.result, 10u);
    // The data phase always carries the asked 16 bytes; the 6 past the file's end are zeros.
    ASSERT_EQ(r.data.size(), 16u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 10), "hello unit");
    EXPECT_EQ(r.data[10], 0);
    // At the end of the file a read returns 0, not a failure.
    r = Exchange(Sock(), Block(usb::OP_READ, 0x00, static_cast<WORD>(h), 4), {}, 4);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);

    // Offsets are read as signed. On the 10-byte file: 6 from the start gives 6; -2 from there
    // gives 4; -3 from the end gives 7; 0 from the end gives 10. -16 from the start would be
    // negative and gives -1, as does the unknown origin 3.
    struct { DWORD offset; BYTE origin; std::int32_t want; } seeks[] = {
        {6, 0, 6}, {0xFFFFFFFE, 1, 4}, {0xFFFFFFFD, 2, 7}, {0, 2, 10}, {0xFFFFFFF0, 0, -1}, {0, 3, -1}};
    for (const auto& s : seeks) {
        r = Exchange(Sock(), Block(usb::OP_LSEEK, 0x80, static_cast<WORD>(h), s.offset, s.origin));
        EXPECT_TRUE(r.Done());
        EXPECT_EQ(r.Result(), s.want) << s.offset << " " << int(s.origin);
    }
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(Close(h), -1); // closed already: an ordinary failure, status 0
    // A read on the closed handle still fills the 4-byte data phase, with result -1.
    r = Exchange(Sock(), Block(usb::OP_READ, 0x00, static_cast<WORD>(h), 4), {}, 4);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.Result(), -1);
    EXPECT_EQ(r.data.size(), 4u);

    // Create and write with the truncate bit truncates; without the create flag
    // a missing file fails.
    Put("/e-dict/w.bin", "old content that is long");
    // 0x0301 on an existing file truncates it, so only "new" remains after the 3-byte write.
    const std::int32_t w = Open("/e-dict/w.bin", 0x0301);
    ASSERT_GE(w, 0);
    const Bytes data = {'n', 'e', 'w'};
    r = Exchange(Sock(), Block(usb::OP_WRITE, 0x80, static_cast<WORD>(w), 3), data);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.taken, 3u);
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(Close(w), 0);
    EXPECT_EQ(Get("/e-dict/w.bin"), "new");
    // Opening a missing file with 0x0001 or 0x0000 fails, while 0x0102 creates it.
    EXPECT_EQ(Open("/e-dict/missing.bin", 0x0001), -1);
    EXPECT_EQ(Open("/e-dict/missing.bin", 0x0000), -1);
    EXPECT_GE(Open("/e-dict/created.bin", 0x0102), 0);
    EXPECT_TRUE(std::filesystem::exists(Root() + "/e-dict/created.bin"));
    // A folder is no file.
    EXPECT_EQ(Open("/e-dict", 0x0000), -1);
}

// Backslashes, doubled slashes and "." parts reach the same file as the plain path.
TEST_F(UnitFiles, NarrowNamesTakeBothSeparatorsAndLatin1) {
    Put("/e-dict/sub/b.txt", "b");
    EXPECT_GE(Open("\\e-dict\\sub\\b.txt", 0), 0);
    EXPECT_GE(Open("/e-dict//./sub/b.txt", 0), 0);
    // A name that is not UTF-8 is read as Latin-1: 0xE9 names "é".
    Put("/e-dict/caf\xC3\xA9.txt", "x");
    // The single byte 0xE9 is not UTF-8, so it is widened to C3 A9, the name the file has on disk;
    // the UTF-8 spelling on the next line passes through as it is.
    EXPECT_GE(Open("/e-dict/caf\xE9.txt", 0), 0);
    EXPECT_GE(Open("/e-dict/caf\xC3\xA9.txt", 0), 0);
}

TEST_F(UnitFiles, WideFilesWithJapaneseName) {
    const std::u16string name = u"/e-dict/\u8F9E\u66F8\u30C7\u30FC\u30BF.bin"; // 辞書データ.bin
    const std::int32_t w = WideOpen(name, usb::WF_MODE_WRITE);
    ASSERT_GE(w, 0);
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_WRITE_FILE, 9, static_cast<DWORD>(w)), data);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 9u);
    // The final chunk of a transfer may be empty: no data phase, result 0.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_WRITE_FILE, 0, static_cast<DWORD>(w)));
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);
    // Wide close answers 1 on success, where narrow close answers 0.
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_CLOSE_FILE, 0, static_cast<DWORD>(w))).result, 1u);
    // The file has its UTF-8 name on disk.
    EXPECT_EQ(Get("/e-dict/\xE8\xBE\x9E\xE6\x9B\xB8\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.bin").size(), 9u);

    const std::int32_t h = WideOpen(name, usb::WF_MODE_READ);
    ASSERT_GE(h, 0);
    // The size comes back as the result; the 4 data bytes read 0 for this 9-byte file.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_FILE_SIZE, 4, static_cast<DWORD>(h)), {}, 4);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 9u);
    EXPECT_EQ(usb::GetU32(r.data.data()), 0u);
    // Origin 2 with -4 moves to 9 - 4 = 5, so the 8-byte read that follows gets bytes 6 to 9 and
    // result 4.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_SEEK, 0xFFFFFFFC, static_cast<DWORD>(h), 2));
    EXPECT_EQ(r.result, 5u);
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_READ_FILE, 8, static_cast<DWORD>(h)), {}, 8);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 4u);
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 4), (Bytes{6, 7, 8, 9}));
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_READ_FILE, 8, static_cast<DWORD>(h)), {}, 8);
    EXPECT_EQ(r.result, 0u); // end of file
    // Offset 0 from the current position only reports it: 9 after both reads.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_SEEK, 0, static_cast<DWORD>(h), 1));
    EXPECT_EQ(r.result, 9u); // tell
    // The record of an open handle: handle, mode, size, position.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_RECORD, 24, static_cast<DWORD>(h)), {}, 24);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(usb::GetU32(r.data.data()), static_cast<DWORD>(h));
    EXPECT_EQ(usb::GetU32(r.data.data() + 8), 9u);
    EXPECT_EQ(usb::GetU32(r.data.data() + 16), 9u);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_CLOSE_FILE, 0, static_cast<DWORD>(h))).result, 1u);

    // Bad handles: read/write give 0, close 0, seek and size -1.
    const DWORD bad = 77;
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_READ_FILE, 8, bad), {}, 8).result, 0u);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_CLOSE_FILE, 0, bad)).result, 0u);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_SEEK, 0, bad, 0)).Result(), -1);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_FILE_SIZE, 0, bad)).Result(), -1);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_RECORD, 24, bad), {}, 24).result, 0u);
}

TEST_F(UnitFiles, WideOpenModes) {
    Put("/e-dict/m.txt", "0123456789");
    // 66: read and write, created when missing, content kept.
    std::int32_t h = WideOpen(u"/e-dict/m.txt", usb::WF_MODE_READ_WRITE);
    ASSERT_GE(h, 0);
    auto r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_WRITE_FILE, 2, static_cast<DWORD>(h)), {'a', 'b'});
    EXPECT_EQ(r.result, 2u);
    Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_CLOSE_FILE, 0, static_cast<DWORD>(h)));
    EXPECT_EQ(Get("/e-dict/m.txt"), "ab23456789");
    EXPECT_GE(WideOpen(u"/e-dict/new66.txt", usb::WF_MODE_READ_WRITE), 0);
    EXPECT_TRUE(std::filesystem::exists(Root() + "/e-dict/new66.txt"));
    // 0: read only, never creates; a write on it moves nothing.
    EXPECT_EQ(WideOpen(u"/e-dict/none.txt", usb::WF_MODE_READ), -1);
    h = WideOpen(u"/e-dict/m.txt", usb::WF_MODE_READ);
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_WRITE_FILE, 1, static_cast<DWORD>(h)), {'z'});
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);
    // 65: write, truncates.
    EXPECT_GE(WideOpen(u"/e-dict/m.txt", usb::WF_MODE_WRITE), 0);
    EXPECT_EQ(Get("/e-dict/m.txt"), "");
    // An empty name or an unpaired surrogate is an ordinary failure.
    EXPECT_EQ(WideOpen(u"", 0), -1);
    // D800 followed by 'x' is a high surrogate without its low partner.
    EXPECT_EQ(WideOpen(std::u16string(u"/e-dict/") + char16_t(0xD800) + u"x", 0), -1);
}

// Wide folder and attribute commands answer 1 for success and 0 for failure. Get-attributes
// instead answers the attribute bits, or -1.
TEST_F(UnitFiles, FolderCommands) {
    EXPECT_EQ(Wide(usb::WF_CREATE_DIRECTORY, u"/e-dict/new").result, 1u);
    EXPECT_EQ(Wide(usb::WF_CREATE_DIRECTORY, u"/e-dict/new").result, 0u); // exists
    EXPECT_EQ(Wide(usb::WF_GET_FILE_ATTRIBUTES, u"/e-dict/new").result, usb::FILE_ATTRIBUTE_DIRECTORY);
    Put("/e-dict/f.txt", "abc");
    // A plain file reads back as ARCHIVE, and setting 0x01 adds that bit to it.
    EXPECT_EQ(Wide(usb::WF_GET_FILE_ATTRIBUTES, u"/e-dict/f.txt").result, usb::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(Wide(usb::WF_SET_FILE_ATTRIBUTES, u"/e-dict/f.txt", 0x01).result, 1u);
    EXPECT_EQ(Wide(usb::WF_GET_FILE_ATTRIBUTES, u"/e-dict/f.txt").result, usb::FILE_ATTRIBUTE_ARCHIVE | 0x01);
    EXPECT_EQ(Wide(usb::WF_SET_FILE_ATTRIBUTES, u"/e-dict/f.txt", 0x20).result, 1u);
    EXPECT_EQ(Wide(usb::WF_GET_FILE_ATTRIBUTES, u"/e-dict/nothing").Result(), -1);
    EXPECT_EQ(Wide(usb::WF_REMOVE_DIRECTORY, u"/e-dict/new").result, 1u);
    // Removing a folder on a file, deleting a folder and removing the top folder each fail with 0.
    EXPECT_EQ(Wide(usb::WF_REMOVE_DIRECTORY, u"/e-dict/f.txt").result, 0u);
    EXPECT_EQ(Wide(usb::WF_DELETE_FILE, u"/e-dict").result, 0u);
    EXPECT_EQ(Wide(usb::WF_DELETE_FILE, u"/e-dict/f.txt").result, 1u);
    EXPECT_EQ(Wide(usb::WF_DELETE_FILE, u"/e-dict/f.txt").result, 0u);
    EXPECT_EQ(Wide(usb::WF_REMOVE_DIRECTORY, u"/").result, 0u);

    // Current folder: relative names resolve against it.
    auto r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_CURRENT_DIRECTORY, 64), {}, 64);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(usb::GetU16(r.data.data()), u'/');
    EXPECT_EQ(Wide(usb::WF_SET_CURRENT_DIRECTORY, u"\\e-dict").result, 1u);
    EXPECT_EQ(Wide(usb::WF_SET_CURRENT_DIRECTORY, u"/e-dict/none").result, 0u);
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_CURRENT_DIRECTORY, 64), {}, 64);
    // 7 is the length of "/e-dict" in UTF-16 units without the terminator. The 64-byte data phase
    // holds the name, its terminator and zeros.
    EXPECT_EQ(r.result, 7u);
    EXPECT_EQ(r.data, [] { Bytes b = WideName(u"/e-dict"); b.resize(64); return b; }());
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_GET_CURRENT_DIRECTORY, 4), {}, 4);
    EXPECT_EQ(r.result, 8u); // too small: the units needed with the terminator
    Put("/e-dict/rel.txt", "r");
    // "rel.txt" resolves against the current folder, now /e-dict.
    EXPECT_GE(WideOpen(u"rel.txt", 0), 0);

    // Create-file opens without truncating.
    r = Wide(usb::WF_CREATE_FILE, u"/e-dict/rel.txt", 0x80);
    EXPECT_GE(r.Result(), 0);
    EXPECT_EQ(Get("/e-dict/rel.txt"), "r");

    // The test checks only two words of the 16-byte record: the second is 512 and the fourth is
    // not zero. A missing folder gives 0.
    r = Wide(usb::WF_GET_DISK_FREE_SPACE, u"/", 0, 16);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(usb::GetU32(r.data.data() + 4), 512u);
    EXPECT_GT(usb::GetU32(r.data.data() + 12), 0u);
    EXPECT_EQ(Wide(usb::WF_GET_DISK_FREE_SPACE, u"/none", 0, 16).result, 0u);

    // Commands without a meaning on this unit are accepted.
    for (WORD sub = usb::WF_COMMAND20; sub < usb::WF_COUNT; ++sub) {
        if (sub == usb::WF_GET_RECORD)
            continue;
        r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, sub, 0xDEADBEEF, 5));
        EXPECT_TRUE(r.Done()) << sub;
        EXPECT_EQ(r.result, 0u);
    }
}

// The two-path payloads, built by hand from the documented layout.
TEST_F(UnitFiles, CopyAndMovePayloads) {
    Put("/a", "first");
    // Copy "a" -> "bc", value 5: offsets 12, 16, 24; names at 12 and 16; 28 bytes.
    Bytes copy = {12, 0, 0, 0, 16, 0, 0, 0, 24, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0, 5, 0, 0, 0};
    auto r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_COPY_FILE, 28, 3), copy);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(Get("/bc"), "first");
    // The value 5 asks to fail when the target exists.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_COPY_FILE, 28, 3), copy);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);
    // Value 0 lets the copy replace the existing target.
    copy[24] = 0;
    Put("/a", "second");
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_COPY_FILE, 28, 3), copy).result, 1u);
    EXPECT_EQ(Get("/bc"), "second");

    // Move "a" -> "bc": offsets 8 and 12, 18 bytes; never replaces a target.
    Bytes move = {8, 0, 0, 0, 12, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0};
    // 2 offsets take 8 bytes, "a" takes 8–11 and "bc" 12–17, 18 bytes in all. This first move
    // fails because /bc exists.
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_MOVE_FILE, 18, 2), move);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);
    std::filesystem::remove(Root() + "/bc");
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_MOVE_FILE, 18, 2), move).result, 1u);
    EXPECT_EQ(Get("/bc"), "second");
    EXPECT_FALSE(std::filesystem::exists(Root() + "/a"));

    // Malformed payloads end with a non-zero status.
    const struct { Bytes payload; BYTE count; } bad[] = {
        {{8, 0, 0, 0, 12, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0}, 3},         // wrong count
        {{4, 0, 0, 0, 12, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0}, 2},         // offset inside the table
        {{8, 0, 0, 0, 200, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0}, 2},        // offset past the end
        {{8, 0, 0, 0, 12, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 'c', 0, 'd', 0}, 2},       // no terminator
        {{8, 0, 0, 0, 8, 0, 0, 0, 'a', 0, 0, 0}, 2},                                // overlapping names
        {{0xFF, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0}, 2},     // huge offset
    };
    // Each malformed payload fails in the status, not the result. With count 3 the table takes 12
    // bytes, so a name at 8 lies inside it. 200 and 0xFFFFFFFF point past the 18 bytes, 'd'
    // replaces the terminator, and two names at 8 overlap.
    for (const auto& b : bad) {
        r = Exchange(Sock(),
                     Block(usb::OP_WIDE_FILE, 0x80, usb::WF_MOVE_FILE, static_cast<DWORD>(b.payload.size()), b.count),
                     b.payload);
        EXPECT_TRUE(r.statusRead);
        EXPECT_NE(r.status, 0u);
    }
    Bytes badValue = copy;
    // Value offset 26 needs bytes 26–29, two past the 28-byte payload.
    badValue[8] = 26; // value runs past the payload
    r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_COPY_FILE, 28, 3), badValue);
    EXPECT_NE(r.status, 0u);
}

TEST_F(UnitFiles, FindListsLikeAWin32Find) {
    Put("/e-dict/b.dat", std::string(1000, 'x'));
    Put("/e-dict/a.txt", "abc");
    Put("/e-dict/\xE5\xAD\x97.TXT", "zz"); // 字.TXT
    std::filesystem::create_directories(Root() + "/e-dict/sub");

    // Find-first gives the handle in its result, or -1 when nothing matches. Names are read as
    // UTF-16 from kFindName up to the zero unit, find-next runs until its result is 0, and
    // find-close must then answer 1.
    const auto list = [&](const std::u16string& pattern) {
        std::vector<std::pair<std::u16string, Bytes>> out;
        auto r = Wide(usb::WF_FIND_FIRST_FILE, pattern, 0, usb::kFindRecordBytes);
        EXPECT_TRUE(r.Done());
        if (r.Result() == -1)
            return out;
        const DWORD h = r.result;
        for (;;) {
            std::u16string name;
            for (std::size_t i = usb::kFindName; usb::GetU16(&r.data[i]); i += 2)
                name.push_back(usb::GetU16(&r.data[i]));
            out.emplace_back(name, r.data);
            r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_FIND_NEXT_FILE, 592, h), {}, 592);
            EXPECT_TRUE(r.Done());
            if (r.result == 0)
                break;
        }
        EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_FIND_CLOSE, 0, h)).result, 1u);
        return out;
    };

    auto all = list(u"/e-dict/*.*");
    // Six entries in this order: "." and "..", then the files and sub, with U+5B57 last.
    ASSERT_EQ(all.size(), 6u);
    const std::u16string want[] = {u".", u"..", u"a.txt", u"b.dat", u"sub", u"\u5B57.TXT"};
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].first, want[i]) << i;
    EXPECT_EQ(usb::GetU32(&all[0].second[usb::kFindAttributes]), usb::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(usb::GetU32(&all[3].second[usb::kFindAttributes]), usb::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(usb::GetU32(&all[3].second[usb::kFindSizeLow]), 1000u);
    EXPECT_EQ(usb::GetU32(&all[3].second[usb::kFindSizeHigh]), 0u);
    EXPECT_EQ(usb::GetU32(&all[4].second[usb::kFindAttributes]), usb::FILE_ATTRIBUTE_DIRECTORY);
    // The write time is a FILETIME (100 ns since 1601): after 2001 for any file made today.
    const std::uint64_t ft = usb::GetU32(&all[3].second[usb::kFindLastWriteTime]) |
                             (std::uint64_t{usb::GetU32(&all[3].second[usb::kFindLastWriteTime + 4])} << 32);
    EXPECT_GT(ft, 126227808000000000ull);

    auto txt = list(u"\\e-dict\\*.txt"); // case does not matter
    ASSERT_EQ(txt.size(), 2u);
    EXPECT_EQ(txt[0].first, u"a.txt");
    EXPECT_EQ(txt[1].first, u"\u5B57.TXT");
    auto one = list(u"/e-dict/b.dat");
    ASSERT_EQ(one.size(), 1u);
    // "?" matches exactly one character, so only b.dat is listed.
    auto q = list(u"/e-dict/?.dat");
    EXPECT_EQ(q.size(), 1u);
    // The unit's top folder has no "." and "..".
    auto top = list(u"/*");
    ASSERT_FALSE(top.empty());
    // The fixture's top folder holds data, e-dict and mnt, and data comes first.
    EXPECT_EQ(top[0].first, u"data");
    // A pattern with no match and a missing folder both give -1 from find-first, hence an empty
    // list.
    EXPECT_TRUE(list(u"/e-dict/*.none").empty());
    EXPECT_TRUE(list(u"/nowhere/*.*").empty());

    // Find-next and find-close of a handle that is not open.
    auto r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_FIND_NEXT_FILE, 592, 99), {}, 592);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x80, usb::WF_FIND_CLOSE, 0, 99)).result, 0u);
}

// Links inside the served folder that point out of it, to a folder, a file or a missing target,
// make every command on them fail. A link to a file inside still works.
TEST_F(UnitFiles, PathsStayInsideTheServedFolder) {
    char outside[] = "/tmp/vardelin-unit-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outside), nullptr);
    const std::string out = outside;
    std::ofstream(out + "/secret.txt") << "secret";
    symlink(out.c_str(), (Root() + "/e-dict/out").c_str());
    symlink((out + "/secret.txt").c_str(), (Root() + "/e-dict/secret.txt").c_str());
    symlink((out + "/new.txt").c_str(), (Root() + "/e-dict/dangling.txt").c_str());
    Put("/e-dict/in.txt", "in");
    symlink((Root() + "/e-dict/in.txt").c_str(), (Root() + "/e-dict/alias.txt").c_str());

    const char* escapes[] = {"/e-dict/../../secret.txt",
                             "..\\secret.txt",
                             "/e-dict/out/secret.txt",
                             "/e-dict/secret.txt",
                             "\\e-dict\\out\\secret.txt",
                             "/../tmp/secret.txt"};
    for (const char* p : escapes) {
        // Each escape is tried as a narrow read open, a narrow open with 0x0101, a wide write
        // open, get-attributes and delete; none may touch the outside folder.
        EXPECT_EQ(Open(p, 0), -1) << p;
        EXPECT_EQ(Open(p, 0x0101), -1) << p;
        std::u16string w(p, p + std::strlen(p));
        EXPECT_EQ(WideOpen(w, usb::WF_MODE_WRITE), -1) << p;
        EXPECT_EQ(Wide(usb::WF_GET_FILE_ATTRIBUTES, w).Result(), -1) << p;
        EXPECT_EQ(Wide(usb::WF_DELETE_FILE, w).result, 0u) << p;
    }
    // Creating through a dangling symlink or inside a linked-out folder fails.
    EXPECT_EQ(Open("/e-dict/dangling.txt", 0x0101), -1);
    EXPECT_EQ(Wide(usb::WF_CREATE_DIRECTORY, u"/e-dict/out/d").result, 0u);
    EXPECT_EQ(Wide(usb::WF_SET_CURRENT_DIRECTORY, u"/e-dict/out").result, 0u);
    EXPECT_FALSE(std::filesystem::exists(out + "/new.txt"));
    EXPECT_FALSE(std::filesystem::exists(out + "/d"));
    EXPECT_EQ(std::ifstream(out + "/secret.txt").get(), 's');
    // A listing leaves out what leads outside; a link inside stays usable.
    auto r = Wide(usb::WF_FIND_FIRST_FILE, u"/e-dict/*", 0, 592);
    std::vector<std::string> names;
    // Stops on a find-next result of 0, or before the first pass when find-first gives -1.
    for (DWORD h = r.result; r.result != 0 && r.Result() != -1;
         r = Exchange(Sock(), Block(usb::OP_WIDE_FILE, 0x00, usb::WF_FIND_NEXT_FILE, 592, h), {}, 592)) {
        std::string n;
        // Keeps only the low byte of each UTF-16 unit, enough for these ASCII names.
        for (std::size_t i = usb::kFindName; r.data[i]; i += 2)
            n.push_back(static_cast<char>(r.data[i]));
        names.push_back(n);
    }
    // out, secret.txt and dangling.txt are left out because each leads outside.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "alias.txt", "in.txt"}));
    EXPECT_GE(Open("/e-dict/alias.txt", 0), 0);
    std::filesystem::remove_all(out);
}

TEST_F(UnitFiles, PagedSectorReads) {
    // Page offsets split over bytes 8 (bits 28-31), 9 (bits 20-27) and 10 (bits 12-19).
    const std::string path = Root() + "/e-dict/big.dat";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    std::string page(4096, 'p');
    page[0] = 'A';
    // The write at 0x10203000 leaves every byte before it reading as zero.
    ASSERT_EQ(pwrite(fd, page.data(), page.size(), 0x10203000), 4096);
    ASSERT_EQ(pwrite(fd, "tail", 4, 0x10204000), 4);
    close(fd);
    const std::int32_t h = Open("/e-dict/big.dat", 0);
    ASSERT_GE(h, 0);

    // p1 0x00030201 puts bytes 01 02 03 at block bytes 8, 9 and 10. That gives 0x10000000 +
    // 0x00200000 + 0x3000 = 0x10203000, and a count of 8 asks 8 × 512 = 4096 bytes.
    auto r = Exchange(Sock(), Block(usb::OP_READ_PHY_SECT, 0x00, static_cast<WORD>(h), 8, 0x00030201), {}, 4096);
    ASSERT_TRUE(r.Done());
    EXPECT_EQ(r.result, 4096u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.end()), page);
    // The last page: 4 bytes of data, the rest zeros.
    r = Exchange(Sock(), Block(usb::OP_READ_PHY_SECT, 0x00, static_cast<WORD>(h), 8, 0x00040201), {}, 4096);
    EXPECT_EQ(r.result, 4u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 4), "tail");
    EXPECT_EQ(r.data[4], 0);
    EXPECT_EQ(r.data.size(), 4096u);
    // Past the end: zeros, result 0; one sector: 512 bytes.
    r = Exchange(Sock(), Block(usb::OP_READ_PHY_SECT, 0x00, static_cast<WORD>(h), 1, 0x00000002), {}, 512);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, Bytes(512, 0));
    // A bad handle is an ordinary failure.
    r = Exchange(Sock(), Block(usb::OP_READ_PHY_SECT, 0x00, 120, 8, 0), {}, 4096);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.Result(), -1);
    // 300 sectors is the most one exchange moves; 301 fails in the data phase.
    EXPECT_TRUE(Exchange(Sock(), Block(usb::OP_READ_PHY_SECT, 0x00, static_cast<WORD>(h), 300, 0), {}, 153600).Done());
    r = Exchange(Sock(), Block(usb::OP_READ_PHY_SECT, 0x00, static_cast<WORD>(h), 301, 0), {},
                 153600);
    EXPECT_TRUE(r.accepted);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(r.status, unit::kStatusMalformed);

    // The write mirror puts count x 512 bytes at the page.
    const std::int32_t w = Open("/e-dict/paged.bin", 0x0102);
    const Bytes sector(512, 0x5A);
    // p1 0x00010000 puts 01 at byte 10, a page offset of 0x1000 = 4096. The new file grows to 4096
    // + 512 bytes, zeros before the sector.
    r = Exchange(Sock(), Block(usb::OP_WRITE_PHY_SECT, 0x80, static_cast<WORD>(w), 1, 0x00010000), sector);
    EXPECT_EQ(r.result, 512u);
    const std::string written = Get("/e-dict/paged.bin");
    ASSERT_EQ(written.size(), 4096u + 512u);
    EXPECT_EQ(written[4096], 0x5A);
}

TEST_F(UnitFiles, SectorMapCardParamsAndVersion) {
    Put("/e-dict/s.bin", std::string(1500, 's'));
    Bytes name = NarrowName("/e-dict/s.bin");
    auto r = Exchange(Sock(), Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, static_cast<DWORD>(name.size()), 33), name, 8);
    ASSERT_TRUE(r.Done());
    // 1500 bytes span ceil(1500 / 512) = 3 sectors, hence result 3.
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.data, (Bytes{0x07, 0, 0, 0, 0, 0, 0, 0}));
    r = Exchange(Sock(), Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, static_cast<DWORD>(name.size()), 1), name, 4);
    EXPECT_EQ(r.data, (Bytes{0x01, 0, 0, 0}));
    name = NarrowName("/e-dict/none");
    r = Exchange(Sock(), Block(usb::OP_FILE_TO_SECTORS, 0x80, 0, static_cast<DWORD>(name.size()), 32), name, 4);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.Result(), -1);

    // No card: detect says 0 and a block read fails.
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_SD_CARD_DETECT, 0x80)).result, 0u);
    r = Exchange(Sock(), Block(usb::OP_SD_READ_BLK, 0x00, 0, 512, 0), {}, 512);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.Result(), -1);

    // Parameter data.
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_GET_PARAM_DATA_SIZE, 0x80, 0, 0, 7)).result, 0u);
    r = Exchange(Sock(), Block(usb::OP_WRITE_PARAM_DATA, 0x80, 0, 3, 7), {9, 8, 7});
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(Exchange(Sock(), Block(usb::OP_GET_PARAM_DATA_SIZE, 0x80, 0, 0, 7)).result, 3u);
    r = Exchange(Sock(), Block(usb::OP_READ_PARAM_DATA, 0x00, 0, 5, 7), {}, 5);
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.data, (Bytes{9, 8, 7, 0, 0}));
    // This command takes the 7 in p2 rather than p1.
    r = Exchange(Sock(), Block(usb::OP_READ_PARAM_DATA_ALL, 0x00, 0, 3, 0, 7), {}, 3);
    EXPECT_EQ(r.data, (Bytes{9, 8, 7}));
    r = Exchange(Sock(), Block(usb::OP_READ_BYTES, 0x00, 0, 4), {}, 4);
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(r.result, 0u);

    // The version text fills the asked length with zeros; the result is its length.
    r = Exchange(Sock(), Block(usb::OP_GET_UNIT_VERSION, 0x00, 0, 100), {}, 100);
    ASSERT_TRUE(r.Done());
    EXPECT_EQ(r.result, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data.data())), "QM27,0");
    EXPECT_EQ(r.data.size(), 100u);
}

// A unit with a card folder and index 3. Its socket is named edict3, blocks come from
// card/.sdcard.img, /mnt/extsd maps to the card folder, and the version text is set.
TEST(UnitCard, ServedCardAnswersDetectBlocksAndPaths) {
    char tmpl[] = "/tmp/vardelin-unit-card-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl;
    std::filesystem::create_directories(tmp + "/root");
    std::filesystem::create_directories(tmp + "/card/User");
    std::filesystem::create_directories(tmp + "/sock");
    std::ofstream(tmp + "/card/User/u.usr") << "user";
    std::string image(1024, 0);
    image[512] = 0x42;
    std::ofstream(tmp + "/card/.sdcard.img", std::ios::binary) << image;
    {
        unit::TUnitOptions o;
        o.root = tmp + "/root";
        o.sdRoot = tmp + "/card";
        o.socketDir = tmp + "/sock";
        o.index = 3;
        o.version = "QM27,1A";
        unit::CUnitServer server(o);
        ASSERT_TRUE(server.Start()) << server.LastError();
        EXPECT_EQ(server.SocketPath(), tmp + "/sock/edict3");
        const std::string s = server.SocketPath();
        ASSERT_TRUE(Link(s));
        EXPECT_EQ(Exchange(s, Block(usb::OP_SD_CARD_DETECT, 0x80)).result, 1u);
        // Block 1 starts at byte 512 of the image, where 0x42 was put.
        auto r = Exchange(s, Block(usb::OP_SD_READ_BLK, 0x00, 0, 512, 1), {}, 512);
        EXPECT_EQ(r.result, 512u);
        EXPECT_EQ(r.data[0], 0x42);
        // Block 9 lies past the 1024-byte image and reads as zeros.
        r = Exchange(s, Block(usb::OP_SD_READ_BLK, 0x00, 0, 512, 9), {}, 512);
        EXPECT_EQ(r.data, Bytes(512, 0));
        const Bytes n = NarrowName("/mnt/extsd/User/u.usr");
        // /mnt/extsd/User/u.usr opens card/User/u.usr.
        EXPECT_GE(Exchange(s, Block(usb::OP_OPEN, 0x80, 0, static_cast<DWORD>(n.size())), n).Result(), 0);
        // With 4 bytes asked, "QM27,1A" is cut to "QM27" and the result is 4, not the full length
        // 7.
        r = Exchange(s, Block(usb::OP_GET_UNIT_VERSION, 0x00, 0, 4), {}, 4);
        EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "QM27");
        EXPECT_EQ(r.result, 4u);
    }
    // Runs after the block above ends, so the server is destroyed before its folders are removed.
    std::filesystem::remove_all(tmp);
}

} // namespace
