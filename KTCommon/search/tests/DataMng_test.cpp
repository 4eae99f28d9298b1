// CDataMng against hand-written data files read through the block cache:
// the item directory, multi-index files, packed number tables, nibble
// readers, packed pictures, and the character codes of index words.
#include "DataFileTestSupport.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTWordCodes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kt::dictfile;

namespace {

constexpr DWORD kAbsent = 0xFFFFFFFF;

/// A file of only its lead bytes, directory and a payload, with directory records set by hand.
Bytes DirectoryFile(const std::vector<std::pair<WORD, DWORD>>& records, std::size_t size = 1024) {
    Bytes file(size, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        PutLe16(file, kLeadBytes + i * kDirRecordBytes, records[i].first);
        PutLe32(file, kLeadBytes + i * kDirRecordBytes + 2, records[i].second);
    }
    return file;
}

} // namespace

TEST(DataMngDirectory, ItemAddressRules) {
    CDataFileHost host;
    // Item 0 as expected, 1 absent by tag, 2 absent by address 0, 3 with a foreign tag,
    // 4 past the file's end, 5 expected.
    const WORD no = host.Add("d.dat",
                             DirectoryFile({{0x1000, 600},
                                            {0xFFFF, 600},
                                            {0x1002, 0},
                                            {0x7777, 700},
                                            {0x1004, 5000},
                                            {0x2000, 800}}),
                             100);
    const WORD font = host.Add("f.dat", DirectoryFile({}), 4121, 0x1);
    host.Open();
    struct Case {
        int item;
        DWORD want;
    } cases[] = {{0, 600},     {1, kAbsent}, {2, kAbsent},  {3, 700},
                 {4, kAbsent}, {5, 800},     {16, kAbsent}, {-1, kAbsent}};
    for (const Case& c : cases)
        EXPECT_EQ(host.mng->GetDictDataItemAddr(no, c.item), c.want) << "item " << c.item;
    EXPECT_EQ(host.mng->GetTextAddr(no), 600u);
    EXPECT_EQ(host.mng->GetMenuAddr(no, 2), 700u); // menu n is item n + 1
    EXPECT_EQ(host.mng->GetMenuAddr(no, 4), kAbsent);
    EXPECT_EQ(host.mng->GetEntryTableAddr(no), 800u);
    EXPECT_EQ(host.mng->GetFontAddr(font), 0u); // a font file: attribute bit 0
    EXPECT_EQ(host.mng->GetFontAddr(no), kAbsent);
    EXPECT_EQ(host.mng->GetBitmapAddr(no), kAbsent);
}

TEST(DataMngDirectory, MultiIndexFiles) {
    CDataFileHost host;
    Bytes system(128, 0);
    system[77] = 0xFF;
    const WORD sys = host.Add("sys.idx", system, 4099, 0);
    const WORD dict = host.Add("card.dat", Bytes(512, 0), 0x20, 0x200); // a card dictionary
    host.Open();
    WORD fileNo = 0;
    EXPECT_EQ(host.mng->GetSystemMultiIndexAddr(&fileNo), 0u);
    EXPECT_EQ(fileNo, sys);
    EXPECT_EQ(host.mng->GetCardMultiIndexAddr(&fileNo), kAbsent); // not registered
    EXPECT_EQ(fileNo, 0xFFFF);
    EXPECT_EQ(host.mng->GetMultiIndexDictSum(0x1234), 10); // 0xFF means 10
    EXPECT_EQ(host.mng->GetMultiIndexDictSum(0xFFF5), 0);  // no card file
    (void)dict;

    tagNormalSearchInfo request{};
    WORD list[KT_SEARCH_DICTLIST_IDS + 1] = {0x20};
    request.SetDictList(list);
    request.wDictID = 0xFFF1;
    request.wMultiIndexSel = 0;
    // The first listed dictionary is on the card: the card file, which is missing here.
    EXPECT_EQ(host.mng->GetSystemCardMultiIndexAddr(&fileNo, &request), kAbsent);
    request.wMultiIndexSel = 0xFFF3;
    EXPECT_EQ(host.mng->GetSystemCardMultiIndexAddr(&fileNo, &request), 0u);
    EXPECT_EQ(fileNo, sys);
}

TEST(DataMngNibbles, ReadersOverTheCache) {
    CDataFileHost host;
    Bytes file(64, 0);
    file[10] = 0x12;
    file[11] = 0x34;
    file[12] = 0x56;
    const WORD no = host.Add("n.dat", file, 1);
    host.Open();
    CKTProject* p = host.project;
    // ED_GetByte with the nibble flag set over the bytes 0x12 0x34 gives 0x23.
    p->ED_SetAddr(no, 10 | kNibbleLow);
    EXPECT_EQ(p->ED_GetByte(no), 0x23);
    EXPECT_EQ(p->ED_GetNib(no), 4);
    p->ED_SetAddr(no, 10);
    EXPECT_EQ(host.mng->ReadDataByNibsFromCurAddr(no, 5), 0x12345u);
    p->ED_SetAddr(no, 11 | kNibbleLow);
    // The low three nibbles replaced by 4, 5, 6; the nibbles above stay.
    EXPECT_EQ(host.mng->Update_uLong(no, 0xABCDEF01, 3), 0xABCDE456u);
    EXPECT_EQ(host.mng->ReadDataByNibsFromCurAddr(no, 9), 0u); // more than 8 nibbles
}

TEST(DataMngTables, StepTable) {
    // d = 8; positions 2 nibbles, start values 2 nibbles. Segment 0 at 0: 0x10, code 8 with 2,
    // code 11 (three +1 steps), code 2 with 5 5, code 0. Segment 1 at 9 (a low nibble): 0x80,
    // code 14 with 15. Segment 2 at 13: 0xA0, code 8 with the byte escape 15 and 3.
    Bytes file(256, 0);
    PutBytes(file, 100, {8, 0x22, 0x00, 0x09, 0x0D});
    PutBytes(file, 120,
             PackNibbles({1, 0, 8, 2, 11, 2, 5, 5, 0, 8, 0, 14, 15, 10, 0, 8, 15, 0, 3}));
    CDataFileHost host;
    const WORD no = host.Add("s.dat", file, 1);
    host.Open();
    const DWORD want[] = {0x10, 0x10, 0x10, 0x11, 0x12, 0x13, 0x55, 0x55, // segment 0
                          0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, // 14 with k > steps
                          0xA0, 0xA0, 0xA0, 0xA0};
    for (DWORD i = 0; i < std::size(want); ++i)
        EXPECT_EQ(host.mng->Y_Step_Unpack(no, i, 100, 120), want[i]) << "value " << i;

    // A table of d = 0, a table past the file and a walk of zero counts are corrupt.
    PutBytes(file, 100, {0, 0x22});
    PutBytes(file, 200, {8, 0x11, 0x00});
    PutBytes(file, 210, Bytes(70000, 0x80)); // 8, 0, 8, 0, ...: counts that never use the steps up
    CDataFileHost other;
    const WORD bad = other.Add("s.dat", file, 1);
    other.Open();
    EXPECT_EQ(other.mng->Y_Step_Unpack(bad, 3, 100, 120), kAbsent);
    EXPECT_EQ(other.mng->Y_Step_Unpack(bad, 3, 5000, 120), kAbsent);
    EXPECT_EQ(other.mng->Y_Step_Unpack(bad, 5, 200, 210), kAbsent);
}

TEST(DataMngTables, SegmentOffsetTable) {
    // 4 values a segment, high parts 2 nibbles, low parts 1 nibble, records of 6 nibbles.
    // Segment 0: 0x123 0x125 0x131 0x15F: high 0x12, groups 1+1, 1, 0 (0x14 skipped), 1.
    // Segment 1: 0x200 x3, 0x201: one group of four.
    Bytes file(256, 0);
    PutBytes(file, 64, PackNibbles({1, 2, 1, 1, 0, 1, 2, 0, 3, 0, 0, 0}));
    PutBytes(file, 96, PackNibbles({3, 5, 1, 15, 0, 0, 0, 1}));
    CDataFileHost host;
    const WORD no = host.Add("t.dat", file, 1);
    host.Open();
    const IdxData table{0, 0, 64, 96, 6, 2, 2, 1};
    const DWORD want[] = {0x123, 0x125, 0x131, 0x15F, 0x200, 0x200, 0x200, 0x201};
    for (DWORD i = 0; i < std::size(want); ++i)
        EXPECT_EQ(host.mng->Segment_Offset_UnPack(no, i, &table), want[i]) << "value " << i;
    // A low part of 8 nibbles is the whole value.
    PutBytes(file, 160, {0xDE, 0xAD, 0xBE, 0xEF});
    CDataFileHost whole;
    const WORD w = whole.Add("t.dat", file, 1);
    whole.Open();
    const IdxData wide{0, 0, 64, 160, 6, 2, 2, 8};
    EXPECT_EQ(whole.mng->Segment_Offset_UnPack(w, 0, &wide), 0xDEADBEEFu);
    // A nibble list of zeros that never reaches the value is corrupt, not endless.
    const IdxData zeros{0, 0, 200, 96, 6, 7, 2, 1};
    EXPECT_EQ(whole.mng->Segment_Offset_UnPack(w, 100, &zeros), kAbsent);
}

namespace {

/// The pictures item of the golden vectors: three packed pictures sharing one run table.
/// A: 10 x 2 (rows 0xA5 0xC0 / 0x5A 0x00, the second stored as its difference 0xFF 0xC0);
/// B: 8 x 1 at an odd data offset; D: 24 x 1, one run of three bytes.
Bytes PictureItemBytes() {
    Bytes item(400, 0);
    PutLe16(item, kPicCount, 3);
    item[kPicPackedFlag] = 1;
    PutLe16(item, kPicOffsetWidth, 2);
    PutLe16(item, kPicRunWidth, 3);
    PutLe16(item, kPicWidthWidth, 4);
    PutLe16(item, kPicHeightWidth, 4);
    item[kPicLimitCount] = 2;
    item[kPicBaseCount] = 2;
    PutLe32(item, kPicLimits, 400);
    PutBytes(item, 400, {2, 16, 0, 0, 30, 0}); // limits 2, 16; bases 0, 30
    PutLe32(item, kPicRecordTable, 408);
    PutBytes(item, 408, PackNibbles({0, 0, 0, 0, 0, 10, 0, 0, 0, 2,    // A
                                     0, 5, 0, 0, 0, 8,  0, 0, 0, 1,    // B
                                     0, 7, 0, 0, 1, 8,  0, 0, 0, 1})); // D
    PutLe32(item, kPicRunTable, 424);
    PutBytes(item, 424, PackNibbles({1, 12, 0, 1, 10, 5, 1, 15, 15, 1, 3, 12, 3, 8, 1}));
    PutLe32(item, kPicData, 432);
    PutBytes(item, 432, PackNibbles({1, 0, 2, 0, 0, 2, 1, 2, 2}));
    return item;
}

} // namespace

TEST(DataMngPictures, PackedGoldenVectors) {
    CDataFileHost host;
    const WORD no = host.Add("p.dat", AssembleDataFile({{ITEM_BITMAP, PictureItemBytes()}}), 1);
    host.Open();
    TKTPictureItem item;
    ASSERT_EQ(host.mng->ReadPictureItem(no, &item), 0);
    EXPECT_EQ(item.wCount, 3);
    EXPECT_EQ(item.Packed.dwLimits[0], 2u);
    EXPECT_EQ(item.Packed.dwLimits[1], 16u);
    EXPECT_EQ(item.Packed.dwLimits[2], 16u); // missing limits are 16
    EXPECT_EQ(item.Packed.dwBases[1], 30u);

    struct Case {
        DWORD n;
        WORD width, height;
        Bytes rows;
    } cases[] = {
        {0, 10, 2, {0xA5, 0xC0, 0x5A, 0x00}}, // width not a multiple of 8; second row XORed
        {1, 8, 1, {0x3C}},                    // height 1: no XOR step
        {2, 24, 1, {0x81, 0x81, 0x81}},       // a run of three
    };
    for (const Case& c : cases) {
        std::vector<BYTE> out;
        WORD w = 0, h = 0;
        ASSERT_EQ(host.mng->GetBitmapData(no, c.n, out, &w, &h), 0) << "picture " << c.n;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(out, c.rows) << "picture " << c.n;
    }
    std::vector<BYTE> out;
    EXPECT_EQ(host.mng->GetBitmapData(no, 3, out, nullptr, nullptr), -1); // past the count

    // Limits starting with 16 make every first nibble a code of class 0: picture B's data
    // (2, 1) read as 16 x 1 gives runs 2 and 1.
    BMP_PACKED flat = item.Packed;
    std::fill(std::begin(flat.dwLimits), std::end(flat.dwLimits), 16u);
    flat.dwRecordTable = item.dwItemAddr + 440; // one record: offset 5, 16 x 1
    BYTE buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    CDataFileHost again;
    Bytes pic = PictureItemBytes();
    PutBytes(pic, 440, PackNibbles({0, 5, 0, 0, 1, 0, 0, 0, 0, 1}));
    const WORD no2 = again.Add("p.dat", AssembleDataFile({{ITEM_BITMAP, pic}}), 1);
    again.Open();
    EXPECT_EQ(again.mng->GetPackedBitmapData(no2, &flat, 0, buffer, 2), (16u << 16) | 1u);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xA5);
    EXPECT_EQ(buffer[2], 0xEE); // nothing past the picture
    // The last run stops at the picture's end: D's run of three into a 16 x 1 picture.
    PutBytes(pic, 440, PackNibbles({0, 7, 0, 0, 1, 0, 0, 0, 0, 1}));
    CDataFileHost cut;
    const WORD no3 = cut.Add("p.dat", AssembleDataFile({{ITEM_BITMAP, pic}}), 1);
    cut.Open();
    BMP_PACKED d = item.Packed;
    d.dwRecordTable = item.dwItemAddr + 440;
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(cut.mng->GetPackedBitmapData(no3, &d, 0, buffer, 2), (16u << 16) | 1u);
    EXPECT_EQ(buffer[2], 0xEE);
    // A buffer too small for the picture is refused, untouched.
    EXPECT_EQ(cut.mng->GetPackedBitmapData(no3, &d, 0, buffer, 1), 0u);
}

TEST(DataMngPictures, ZeroLengthRunIsCorrupt) {
    Bytes pic = PictureItemBytes();
    PutBytes(pic, 424, PackNibbles({0, 12, 0})); // run 0 has length 0
    CDataFileHost host;
    const WORD no = host.Add("p.dat", AssembleDataFile({{ITEM_BITMAP, pic}}), 1);
    host.Open();
    std::vector<BYTE> out;
    EXPECT_EQ(host.mng->GetBitmapData(no, 0, out, nullptr, nullptr), -1);
}

TEST(IndexWordCodes, LatinAndKanaEscapes) {
    struct Case {
        std::vector<int> nibbles;
        bool kana;
        int code;
    } cases[] = {
        {{13, 15, 3}, false, 35}, // '1'
        {{13, 4}, false, 20},     // 'P'
        {{14}, false, 14},        {{15}, false, -1}, {{13, 15, 15, 2}, true, 13 + 15 + 15 + 2},
        {{13, 0}, true, 13},      {{12}, true, 12},
    };
    for (const Case& c : cases) {
        std::size_t at = 0;
        auto next = [&]() { return at < c.nibbles.size() ? c.nibbles[at++] : 15; };
        const int got = c.kana ? KTReadKanaCode(next) : KTReadLatinCode(next);
        EXPECT_EQ(got, c.code);
        EXPECT_EQ(at, c.nibbles.size());
    }
    EXPECT_EQ(kKTCompresCharSequ[35], '1');
    EXPECT_EQ(kKTCompresCharSequ[20], 'P');
    EXPECT_EQ(kKTCompresCharSequ[31], '_');
    // A run of 15s longer than any table ends the word instead of running on.
    EXPECT_EQ(KTReadKanaCode([] { return 13 + 2; }), -1);
}

TEST(SearchRecords, EntryInfoStoredForm) {
    tagEntryInfo info;
    KTEntryInfoSetNull(&info);
    EXPECT_TRUE(KTEntryInfoIsNull(&info));
    info.wDictID = 0x1234;
    info.dwFlags = 0x1000 | 0x400;
    info.wLineOffset = 7;
    info.dwEntryNo = 0x01020304;
    info.bState = 2;
    BYTE bytes[32];
    KTEntryInfoToBytes(&info, bytes);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[9], 0x14);
    EXPECT_EQ(bytes[12], 7);
    EXPECT_EQ(bytes[24], 0x04);
    EXPECT_EQ(bytes[27], 0x01);
    EXPECT_EQ(bytes[29], 2);
    EXPECT_EQ(bytes[30], 0xFF); // reserved bytes kept
    tagEntryInfo back;
    KTEntryInfoFromBytes(bytes, &back);
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
    EXPECT_FALSE(KTEntryInfoIsNull(&back));

    CKTSearch base; // the base class's defaults
    EXPECT_EQ(base.GetNextRecord(&info, &info, 1), 0u);
    EXPECT_EQ(base.GetPrevRecord(&info, &info, 1), 0u);
    EXPECT_EQ(base.GetAndSearchSum(), 0u);

    WORD list[81] = {};
    tagNormalSearchInfo request{};
    request.SetDictList(list);
    EXPECT_EQ(request.GetDictList(), list);
    EXPECT_EQ(request.dwDictList, request.dwDictList2);
    EXPECT_EQ(KTRegisterDictList(list), request.dwDictList); // the same list, the same handle
    request.SetDictList(nullptr);
    EXPECT_EQ(request.GetDictList(), nullptr);
    EXPECT_EQ(KTDictListFromHandle(0xFFFF), nullptr);
}
