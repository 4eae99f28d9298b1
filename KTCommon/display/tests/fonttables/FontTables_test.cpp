// The glyph server's per-character tables read through the engine's file
// cache from in-memory unit files: code types, extended attributes and
// replacement strings searched over the font set; external images;
// external-character tables; the Shift_JIS table checked against iconv; and
// the engine's input analysis asking the unit's code-type file.
#include "DataFileTestSupport.h"

#include "KTCommon/DictIcon.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/ProjectSeams.h"
#include "tools/FontTablesBuilder.h"
#include "tools/SJisTableGen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace ftb = tools::fonttables;
constexpr WORD kFontFileAttr = 0x1; // a font file: its package starts at byte 0

ftb::TCodeRecord Rec(WORD code, BYTE type0, std::vector<WORD> rep = {}, std::vector<WORD> uc = {}) {
    ftb::TCodeRecord r;
    r.code = code;
    r.hasType = true;
    r.type[0] = type0;
    r.rep = std::move(rep);
    r.unicode = std::move(uc);
    return r;
}

Bytes Package(std::vector<ftb::TCodeRecord> codes, int extWidth = 0,
              std::vector<std::vector<BYTE>> ext = {}) {
    ftb::TTablePackage p;
    p.extWidth = extWidth;
    for (std::size_t i = 0; i < codes.size() && i < ext.size(); ++i)
        codes[i].extNibbles = ext[i];
    p.codes = std::move(codes);
    Bytes out;
    std::string error;
    EXPECT_TRUE(ftb::BuildTablePackage(p, out, error)) << error;
    return out;
}

/// A font package put into item 7 of a data file: the item starts with the preface.
Bytes DictWithPackage(const Bytes& package, const Bytes& extImages = {}) {
    std::map<int, Bytes> items{{kt::dictfile::ITEM_FONT, package}};
    if (!extImages.empty())
        items[kt::dictfile::ITEM_EXTIMAGE] = extImages;
    return AssembleDataFile(items);
}

/// A hand-made font file: preface, head at 32 with the given table offsets, tables after it.
struct THandPackage {
    Bytes bytes = Bytes(32 + 84, 0);
    THandPackage() {
        PutLe32(bytes, 25, 32);
        for (DWORD at = 8; at < 84; at += 4)
            PutLe32(bytes, 32 + at, 0xFFFFFFFF);
        PutLe32(bytes, 32 + 20, 0);
        PutLe32(bytes, 32 + 36, 0);
        // index type 0, range 1 = 0x0000-0xFFFF from index 0: a code is its own index
        bytes[32 + 4] = 0;
        PutLe16(bytes, 32 + 20, 0);
        PutLe16(bytes, 32 + 22, 0xFFFF);
        PutLe16(bytes, 32 + 36, 0);
        PutLe16(bytes, 32 + 38, 1);
        PutLe32(bytes, 32 + 24, 0);
        PutLe32(bytes, 32 + 28, 0);
        PutLe32(bytes, 32 + 40, 0);
        PutLe32(bytes, 32 + 44, 0);
    }
    void Table(DWORD headField, const Bytes& table) {
        PutLe32(bytes, 32 + headField, static_cast<DWORD>(bytes.size() - 32));
        bytes.insert(bytes.end(), table.begin(), table.end());
        bytes.resize(bytes.size() + 16, 0);
    }
};

class FontTablesTest : public ::testing::Test {
protected:
    void Open() {
        host.Open();
        server = CFontDisplay::GetDefaultObject(host.project);
        server->ResetObject();
    }
    void TearDown() override {
        if (server)
            server->FreeObject();
    }
    CDataFileHost host;
    CFontDisplay* server = nullptr;
};

// ---------------------------------------------------------------------------
// Code types, extended attributes and replacement strings over the font set

TEST_F(FontTablesTest, RecordsAreSearchedInTheFileThenTheExtraThenThePrimaryFile) {
    const WORD primary = host.Add("font/std.bin",
                                  Package({Rec(0x0041, 0xC0, {0x0061}), Rec(0x2422, 0x08),
                                           Rec(0x2500, 0x09), Rec(0x4100, 0x0A)}),
                                  4096, kFontFileAttr);
    const WORD extra = host.Add("font/extra.bin", Package({Rec(0x3100, 0x31), Rec(0x2500, 0x25)}),
                                4108, kFontFileAttr);
    const WORD dict =
        host.Add("dict/d.dat", DictWithPackage(Package({Rec(0x2422, 0x77, {0x10, 0x20})})), 0x0201);
    Open();
    BYTE rec[8] = {};
    struct Case {
        WORD file, code;
        int result;
        BYTE type0;
    } cases[] = {
        {dict, 0x2422, 0, 0x77},      // the file's own record first
        {dict, 0x3100, 0, 0x31},      // then the extra file
        {dict, 0x2500, 0, 0x25},      // the extra file before the primary one
        {dict, 0x0041, 0, 0xC0},      // codes 1-0x2FFF: the primary file
        {dict, 0x4100, 0xFFFF, 0},    // above 0x2FFF the primary file is not asked
        {primary, 0x3100, 0xFFFF, 0}, // the primary file asks neither itself nor the extra
        {primary, 0x2500, 0, 0x09},   // ... but answers codes up to 0x2FFF as the primary
        {extra, 0x2422, 0, 0x08},     // the extra file skips itself and goes to the primary
        {dict, 0x4000, 0xFFFF, 0},    // found in no table
    };
    for (const Case& c : cases) {
        std::memset(rec, 0xEE, sizeof rec);
        EXPECT_EQ(server->GetCodeType(c.file, c.code, rec), c.result) << std::hex << c.code;
        if (c.result == 0) {
            EXPECT_EQ(rec[0], c.type0) << std::hex << c.code;
        }
    }

    WCHAR out[256] = {};
    EXPECT_EQ(server->Code2RepStr_Cmn(dict, 0x2422, out), 2);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 0x20);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(server->Code2RepStr_Cmn(dict, 0x0041, out), 1);
    EXPECT_EQ(out[0], 0x61);
    // No replacement anywhere: the code itself.
    EXPECT_EQ(server->Code2RepStr_Cmn(dict, 0x4000, out), 1);
    EXPECT_EQ(out[0], 0x4000);
    EXPECT_EQ(out[1], 0);
    // An absent font file (file number 0xFFFF) is no file at all.
    EXPECT_EQ(server->GetCodeType(0xFFFF, 0x4100, rec), 0xFFFF);
}

TEST_F(FontTablesTest, ReplacementStringsStopAtTheCallersRoom) {
    std::vector<WORD> rep;
    for (WORD i = 1; i <= 12; ++i)
        rep.push_back(static_cast<WORD>(0x3040 + i));
    const WORD dict = host.Add("d.dat", DictWithPackage(Package({Rec(0x5000, 1, rep)})), 0x0201);
    Open();
    WCHAR out[12];
    std::fill(std::begin(out), std::end(out), WCHAR(0xAAAA));
    EXPECT_EQ(server->Code2RepStr_Cmn(dict, 0x5000, out, 10), 9);
    EXPECT_EQ(out[8], 0x3049);
    EXPECT_EQ(out[9], 0);
    EXPECT_EQ(out[10], 0xAAAA) << "nothing written past the room";
    WCHAR full[256] = {};
    EXPECT_EQ(server->Code2RepStr_Cmn(dict, 0x5000, full), 12);
}

TEST_F(FontTablesTest, ExtendedAttributesUnpackNibbleRecords) {
    // Width 5: records "12345", "6789A" and "BCDEF" packed as 12 34 56 78 9A BC DE F0; record 1
    // begins at a low nibble and is shifted up a nibble. The primary file answers codes 1-0x2FFF
    // by the code itself.
    THandPackage hand;
    Bytes table(8, 0);
    PutLe16(table, 4, 5);
    table.insert(table.end(), {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    hand.Table(64, table);
    host.Add("std.bin", hand.bytes, 4096, kFontFileAttr);
    const WORD dict =
        host.Add("d.dat", DictWithPackage(Package({Rec(0x3000, 0, {})}, 2, {{0xA, 0xB}})), 0x0201);
    Open();
    BYTE out[20];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(server->GetExtAttr(dict, 0x0000, out), 0xFFFF) << "code 0 is not the primary's";
    EXPECT_EQ(server->GetExtAttr(dict, 0x0002, out), 0);
    EXPECT_EQ(out[0], 0xBC);
    EXPECT_EQ(out[1], 0xDE);
    EXPECT_EQ(out[2], 0xF0) << "the low nibble after an odd record is not part of it";
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(server->GetExtAttr(dict, 0x0001, out), 0);
    EXPECT_EQ(out[0], 0x67);
    EXPECT_EQ(out[1], 0x89);
    EXPECT_EQ(out[2], 0xA0);
    EXPECT_EQ(server->GetExtAttr(dict, 0x3000, out), 0) << "the file's own record";
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(server->GetExtAttr(dict, 0xFF10, out), 0xFFFF) << "style codes have no record";
    EXPECT_EQ(server->GetExtAttr(dict, 0x0001, out, 2), 0xFFFF) << "3 bytes do not fit 2";
}

TEST_F(FontTablesTest, ExtendedAttributeWidthsMustFitTheWorkBuffer) {
    struct Case {
        WORD width;
        int result;
    } cases[] = {{0, 0},       {36, 0}, {37, 0},      {38, 0},
                 {39, 0xFFFF}, {40, 0}, {41, 0xFFFF}, {0xFFFF, 0xFFFF}};
    for (const Case& c : cases) {
        CDataFileHost h;
        THandPackage hand;
        Bytes table(8, 0);
        PutLe16(table, 4, c.width);
        table.resize(8 + 4 * 41, 0x5A);
        hand.Table(64, table);
        h.Add("std.bin", hand.bytes, 4096, kFontFileAttr);
        h.Open();
        CFontDisplay* s = CFontDisplay::GetDefaultObject(h.project);
        s->ResetObject();
        BYTE out[21];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(s->GetExtAttr(0, 0x0001, out), c.result) << c.width;
        EXPECT_EQ(out[20], 0xEE) << c.width;
        s->FreeObject();
    }
}

// ---------------------------------------------------------------------------
// External images

TEST(ExtImageIndex, EntryCountAndFieldWidths) {
    EXPECT_EQ(fonttables::ExtImageIndexCount(10, 4, 6, 4), 1u) << "20 nibbles / 18";
    EXPECT_EQ(fonttables::ExtImageIndexCount(10, 4, 6, 0), 1u) << "n3 0 means 4";
    EXPECT_EQ(fonttables::ExtImageIndexCount(10, 0, 6, 4), 0u);
    EXPECT_EQ(fonttables::ExtImageIndexCount(10, 9, 6, 4), 0u);
    // n1 = 2, n2 = 2, n3 = 0 (4): number 0x12, offset 0x34, width 0x0056, height 0x0078.
    const Bytes packed = {0x12, 0x34, 0x00, 0x56, 0x00, 0x78};
    const auto idx = fonttables::UnpackExtImageIndex(packed.data(), packed.size(), 1, 2, 2, 0);
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_EQ(idx[0].m_dwNumber, 0x12u);
    EXPECT_EQ(idx[0].m_dwOffset, 0x34u);
    EXPECT_EQ(idx[0].m_dwWidth, 0x56u);
    EXPECT_EQ(idx[0].m_dwHeight, 0x78u);
    EXPECT_TRUE(fonttables::UnpackExtImageIndex(packed.data(), 5, 1, 2, 2, 0).empty())
        << "an entry running past the data is not produced";
}

TEST_F(FontTablesTest, ExternalImagesOfBothSets) {
    ftb::TExtImageArea area;
    area.n1 = 4;
    area.n2 = 5;
    area.n3 = 3;
    area.small = {{3, 10, 20, {1, 2, 3}}, {7, 30, 40, {4, 5, 6, 7, 8}}};
    area.large = {{2, 300, 200, Bytes(700, 0x42)}};
    area.largeSet = true;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(ftb::BuildExtImageArea(area, bytes, error)) << error;
    const WORD dict =
        host.Add("d.dat", AssembleDataFile({{kt::dictfile::ITEM_EXTIMAGE, bytes}}), 0x0201);
    const WORD none = host.Add("e.dat", AssembleDataFile({{0, Bytes(16, 0)}}), 0x0202);
    Open();

    WORD w = 0, h = 0;
    EXPECT_EQ(server->GetExtImageSize(dict, 7, &w, &h), 0);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
    BYTE buf[8] = {};
    DWORD len = sizeof buf;
    EXPECT_EQ(server->GetExtImageData(dict, 7, buf, &len), 0);
    ASSERT_EQ(len, 5u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[4], 8);
    len = 2;
    EXPECT_EQ(server->GetExtImageData(dict, 3, buf, &len), 0xFFFF) << "3 bytes do not fit 2";
    len = sizeof buf;
    EXPECT_EQ(server->GetExtImageData(dict, 4, buf, &len), 0xFFFF);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(server->GetExtImageSize(dict, 0xFFFF, &w, &h), 0xFFFF) << "the closing entry";

    DWORD large = 0;
    EXPECT_EQ(server->GetExtLargeImgDataSize(dict, 2, &large), 0);
    EXPECT_EQ(large, 700u);
    Bytes big(large);
    EXPECT_EQ(server->GetExtLargeImgData(dict, 2, big.data(), &large), 0);
    EXPECT_EQ(big[699], 0x42);
    EXPECT_EQ(server->GetExtLargeImgSize(dict, 2, &w, &h), 0);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(server->GetExtLargeImgSize(dict, 3, &w, &h), 0xFFFF);

    EXPECT_EQ(server->GetExtImageSize(none, 3, &w, &h), 0xFFFF) << "a file without an area";
    EXPECT_EQ(server->GetExtImageSize(200, 3, &w, &h), 0xFFFF) << "beyond the table slots";
}

// ---------------------------------------------------------------------------
// External-character tables

/// The hand-written table of the worked examples: c = 9 (one unit an entry), E entries.
Bytes HandExtChars(DWORD count) {
    Bytes t(8, 0);
    PutLe32(t, 0, count);
    PutLe16(t, 4, 9);
    // 0x2422 -> U+3042, 0x2423 -> U+3044 | 0x4000 -> U+1234 (one entry in the last record)
    const Bytes r1 = PackNibbles({2, 4, 2, 2, 1, 3, 0, 4, 2, 2, 4, 2, 3, 1, 3, 0, 4, 4});
    const Bytes r2 = PackNibbles({4, 0, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    t.insert(t.end(), r1.begin(), r1.end());
    t.insert(t.end(), r2.begin(), r2.end());
    return t;
}

TEST_F(FontTablesTest, ExternalCharactersFromHandWrittenRecords) {
    THandPackage hand;
    hand.Table(60, HandExtChars(3));
    host.Add("std.bin", hand.bytes, 4096, kFontFileAttr);
    THandPackage own;
    own.Table(60, HandExtChars(3));
    const WORD dict = host.Add("d.dat", DictWithPackage(own.bytes), 0x0201);
    Open();
    EXPECT_EQ(server->GetUCTblWidth(dict), 1);
    int n = 0;
    const CCodeAttr* u = server->Dispcode2Unicode(dict, 0x2423, &n);
    ASSERT_NE(u, nullptr) << "the second entry begins at the low nibble of byte 4";
    EXPECT_EQ(n, 1);
    EXPECT_EQ(u[0].m_wCode, 0x3044);
    u = server->Dispcode2Unicode(dict, 0x4000, &n);
    ASSERT_NE(u, nullptr) << "the third entry is read from the second record";
    EXPECT_EQ(u[0].m_wCode, 0x1234);
    EXPECT_EQ(server->Dispcode2Unicode(dict, 0x2421), nullptr);
    EXPECT_EQ(server->Dispcode2Unicode(dict, 0x4001), nullptr);

    const WORD in[] = {0x2422, 0xFFFF, 0x0001, 0x2423, 0};
    WCHAR out[5 * 1 + 1];
    std::fill(std::begin(out), std::end(out), WCHAR(0xAAAA));
    EXPECT_EQ(server->DispCodeToUnicodeString(dict, in, out), 4);
    const WCHAR expected[] = {0x3042, 13, 10, 0x3044, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), out));

    const WORD unknown[] = {0x2422, 0x2FFE, 0x5555, 0};
    WCHAR out2[4];
    EXPECT_EQ(server->DispCodeToUnicodeString(dict, unknown, out2), 3);
    EXPECT_EQ(out2[1], 0x3013);
    EXPECT_EQ(out2[2], 0x3013);

    const WORD empty[] = {0};
    out[0] = 0xAAAA;
    EXPECT_EQ(server->DispCodeToUnicodeString(dict, empty, out), 0);
    EXPECT_EQ(out[0], 0) << "an empty input still gets its terminator";
    const WORD breakLast[] = {0xFFFF, 0};
    EXPECT_EQ(server->DispCodeToUnicodeString(dict, breakLast, out), 1)
        << "a line break at the end stops at the room of one unit per code";

    EXPECT_EQ(server->MapToUnicode(dict, 0x2422, 0), 0x3042);
    EXPECT_EQ(server->MapToUnicode(dict, 0x2422, FONTSTYLE_UNICODE), 0x3013);
    EXPECT_EQ(server->MapToUnicode(dict, 0x3000, 0), 0x3013);
    EXPECT_EQ(server->MapToUnicode(dict, 0x4000, 0), 0x3013) << "above 0x2FFF";
}

TEST_F(FontTablesTest, ExternalCharactersBuiltTablesAndWidths) {
    // Codes up to 0x2FFF come from the primary file's table, others from the file's own.
    const WORD primary = host.Add(
        "std.bin", Package({Rec(0x2422, 0, {}, {0x3042, 0x3099}), Rec(0x2FFF, 0, {}, {0x41})}),
        4096, kFontFileAttr);
    const WORD dict = host.Add(
        "d.dat",
        DictWithPackage(Package({Rec(0x2422, 0, {}, {0x30AB}), Rec(0x8000, 0, {}, {0x20AC})})),
        0x0201);
    THandPackage narrow;
    Bytes t(8, 0);
    PutLe16(t, 4, 4);
    narrow.Table(60, t);
    const WORD c4 = host.Add("n.dat", DictWithPackage(narrow.bytes), 0x0202);
    Open();
    EXPECT_EQ(server->GetUCTblWidth(primary), 2);
    EXPECT_EQ(server->GetUCTblWidth(dict), 1);
    EXPECT_EQ(server->GetUCTblWidth(c4), 1) << "c = 4: no units, width 1";
    int n = 0;
    const CCodeAttr* u = server->Dispcode2Unicode(dict, 0x2422, &n);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(u[1].m_wCode, 0x3099);
    u = server->Dispcode2Unicode(dict, 0x8000, &n);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[0].m_wCode, 0x20AC);
    // The primary entry has two units but the file's own width is 1: the output stays inside
    // the documented room (one unit per code plus the terminator).
    const WORD in[] = {0x2422, 0};
    WCHAR out[3] = {0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(server->DispCodeToUnicodeString(dict, in, out), 1);
    EXPECT_EQ(out[0], 0x3042);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0xAAAA);

    // Tables are read once per connection and freed at the disconnection.
    server->FreeObject();
    server->ResetObject();
    EXPECT_NE(server->Dispcode2Unicode(dict, 0x8000), nullptr);
}

TEST_F(FontTablesTest, ALargeTableIsReadWholeAcrossItsReadRuns) {
    // 41,001 entries of one unit (c = 9): 20,501 records, about 180 KB, more than one run of
    // reads from the unit; entry e is display code 0x3000 + e for U+E000 + (e * 7 % 0x1000),
    // its unit flagged when e is even. The last record holds one entry.
    constexpr DWORD kEntries = 41001;
    Bytes t(8, 0);
    PutLe32(t, 0, kEntries);
    PutLe16(t, 4, 9);
    const auto unitOf = [](DWORD e) { return static_cast<WORD>(0xE000 + e * 7 % 0x1000); };
    for (DWORD r = 0; 2 * r < kEntries; ++r) {
        std::vector<BYTE> nibbles;
        for (DWORD e = 2 * r; e < 2 * r + 2; ++e) {
            const WORD code = e < kEntries ? static_cast<WORD>(0x3000 + e) : 0;
            const WORD unit = e < kEntries ? unitOf(e) : 0;
            for (int i = 3; i >= 0; --i)
                nibbles.push_back(static_cast<BYTE>(code >> (4 * i) & 0xF));
            nibbles.push_back(e < kEntries && e % 2 == 0 ? 1 : 0);
            for (int i = 3; i >= 0; --i)
                nibbles.push_back(static_cast<BYTE>(unit >> (4 * i) & 0xF));
        }
        for (std::size_t k = 0; k < nibbles.size(); k += 2)
            t.push_back(static_cast<BYTE>(nibbles[k] << 4 | nibbles[k + 1]));
    }
    THandPackage own;
    own.Table(60, t);
    const WORD dict = host.Add("d.dat", DictWithPackage(own.bytes), 0x0201);
    Open();
    for (DWORD e : {0u, 1u, 16383u, 16384u, 32767u, 32768u, 32769u, 40000u, kEntries - 1}) {
        SCOPED_TRACE(e);
        int n = 0;
        const CCodeAttr* u = server->Dispcode2Unicode(dict, static_cast<WORD>(0x3000 + e), &n);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(u[0].m_bFlag, e % 2 == 0 ? 1 : 0);
        EXPECT_EQ(u[0].m_wCode, unitOf(e));
    }
    EXPECT_EQ(server->Dispcode2Unicode(dict, static_cast<WORD>(0x3000 + kEntries)), nullptr);
}

TEST_F(FontTablesTest, ACountPastTheEndOfTheFileIsCut) {
    // 2^31 - 1 entries claimed: only the records inside the file are made.
    THandPackage hand;
    Bytes t = HandExtChars(0x7FFFFFFF);
    hand.Table(60, t);
    const WORD dict = host.Add("d.dat", DictWithPackage(hand.bytes), 0x0201);
    Open();
    EXPECT_EQ(server->GetUCTblWidth(dict), 1);
    // The zeros after the three real entries are entries too, so the table is no longer
    // sorted: a lookup may miss, but it stays inside the entries made.
    server->Dispcode2Unicode(dict, 0x4000);
}

// ---------------------------------------------------------------------------
// Shift_JIS table

TEST(SJisTable, WorkedExamples) {
    struct Case {
        int i;
        WORD code;
    } cases[] = {{0, 0},         {1, 0x8140},    {6962, 0xEAA4}, {6963, 0x814E},
                 {6965, 0x814E}, {6969, 0x814E}, {6970, 0},      {7000, 0},
                 {8191, 0},      {8192, 0x81AC}, {-1, 0x81AC}};
    for (const Case& c : cases)
        EXPECT_EQ(CFontDisplay::GetSJisTblCode(c.i), c.code) << c.i;
}

TEST(SJisTable, EveryCodeIsOneIconvAssignsAndNoneIsMissing) {
    if (ftb::DecodeCp932(0x8140) < 0)
        GTEST_SKIP() << "iconv has no CP932";
    // The table against iconv's CP932 now: the committed source must equal a fresh generation,
    // and every coded entry decodes to a character (the NEC row 13 among them).
    std::vector<std::uint16_t> fresh;
    std::string error;
    ASSERT_TRUE(ftb::GenerateSJisTable(fresh, error)) << error;
    for (int i = 0; i < ftb::kSJisTableEntries; ++i)
        ASSERT_EQ(CFontDisplay::GetSJisTblCode(i), fresh[static_cast<std::size_t>(i)]) << i;
    struct Known {
        WORD sjis;
        long unicode;
    } known[] = {{0x8140, 0x3000}, {0x82A0, 0x3042}, {0x889F, 0x4E9C}, {0x8740, 0x2460},
                 {0x879C, 0x222A}, {0xEAA4, 0x7199}, {0x84BE, 0x2542}};
    for (const Known& k : known)
        EXPECT_EQ(ftb::DecodeCp932(k.sjis), k.unicode) << std::hex << k.sjis;
    for (int i = 2; i <= ftb::kSJisCodedEntries; ++i)
        ASSERT_LT(CFontDisplay::GetSJisTblCode(i - 1), CFontDisplay::GetSJisTblCode(i));
}

// ---------------------------------------------------------------------------
// The engine's input analysis and the icon table

TEST_F(FontTablesTest, InputAnalysisAsksTheCodeTypeFile) {
    host.Add("codetype.bin",
             Package({Rec(0x0041, 0xC0, {}), Rec(0x00E9, 0xC0, {0x0065}), Rec(0x4E00, 0x00)}), 4118,
             kFontFileAttr);
    Open();
    BYTE rec[8] = {};
    EXPECT_EQ(KTGetCodeType(host.project, 0x00E9, rec), 0);
    EXPECT_EQ(rec[0], 0xC0);
    EXPECT_NE(KTGetCodeType(host.project, 0x0042, rec), 0) << "the file has no record of B";
    WCHAR rep[10] = {};
    EXPECT_EQ(KTCode2RepStr(host.project, 0x00E9, rep, 10), 1);
    EXPECT_EQ(rep[0], 0x0065);
}

TEST_F(FontTablesTest, FreeObjectEmptiesTheIconTable) {
    Open();
    CDictIconTable::GetInstance().Clear();
    const WCHAR label[] = u"英和";
    EXPECT_EQ(CFontDisplay::CreateDictIcon(label), 0xE102);
    server->FreeObject();
    EXPECT_EQ(CDictIconTable::GetInstance().FindEntry(0xE101), nullptr);
    EXPECT_EQ(CFontDisplay::CreateDictIcon(label), 0xE102);
    CDictIconTable::GetInstance().Clear();
}

} // namespace

namespace {

// The builders through their command line, as a developer runs them: a package and an
// external-image area written by vardelin-mkfonttables and read back by the glyph server.
TEST_F(FontTablesTest, BuiltByTheCommandLine) {
    const std::string dir = ::testing::TempDir() + "mkfonttables-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/pkg.txt") << "# a table package\n"
                                       "ext-width 3\n"
                                       "code 2422 type 00 00 00 80 00 00 00 00 ext 5A5 rep 2423,0\n"
                                       "code 4000 uc 20AC\n";
    std::ofstream(dir + "/img.bin", std::ios::binary) << "GIF89a";
    std::ofstream(dir + "/img.txt") << "widths 2 4 2\nsmall 5 10 11 img.bin\n";
    const std::string tool = VARDELIN_MKFONTTABLES;
    ASSERT_EQ(
        std::system(
            (tool + " package " + dir + "/pkg.txt -o " + dir + "/pkg.bin >/dev/null").c_str()),
        0);
    ASSERT_EQ(
        std::system(
            (tool + " extimage " + dir + "/img.txt -o " + dir + "/img.area >/dev/null").c_str()),
        0);
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const WORD dict =
        host.Add("d.dat", DictWithPackage(read(dir + "/pkg.bin"), read(dir + "/img.area")), 0x0201);
    Open();
    BYTE rec[8] = {};
    EXPECT_EQ(server->GetCodeType(dict, 0x2422, rec), 0);
    EXPECT_EQ(rec[3], 0x80);
    BYTE ext[2] = {};
    EXPECT_EQ(server->GetExtAttr(dict, 0x2422, ext, 2), 0);
    EXPECT_EQ(ext[0], 0x5A);
    EXPECT_EQ(ext[1], 0x50);
    WCHAR rep[256] = {};
    EXPECT_EQ(server->Code2RepStr_Cmn(dict, 0x2422, rep), 1) << "the length runs to the first 0";
    EXPECT_EQ(server->MapToUnicode(dict, 0x4000, 0), 0x3013) << "above 0x2FFF";
    int n = 0;
    const CCodeAttr* u = server->Dispcode2Unicode(dict, 0x4000, &n);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[0].m_wCode, 0x20AC);
    BYTE data[16] = {};
    DWORD length = sizeof data;
    EXPECT_EQ(server->GetExtImageData(dict, 5, data, &length), 0);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::memcmp(data, "GIF89a", 6), 0);
    std::filesystem::remove_all(dir);
}

} // namespace
