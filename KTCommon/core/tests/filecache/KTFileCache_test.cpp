// CKTFileCacheApp on one thread: registration, its limit and the queries,
// the byte and nibble readers (golden values and an oracle over the file's
// bytes, across block edges), NC_Read limits and copies, first-in-first-out
// replacement in a 4-block pool (also of blocks that share a hash chain), the
// rest of a page read kept in a larger pool, the
// size check at InitialObject, card and user files, and failed reads.
#include "KTFileCacheTestBase.h"

#include <deque>

namespace {

/// Little- or big-endian value of n bytes at addr of data.
DWORD Le(const std::vector<BYTE>& data, DWORD addr, int n) {
    DWORD v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | data[addr + i];
    return v;
}
DWORD Be(const std::vector<BYTE>& data, DWORD addr, int n) {
    DWORD v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | data[addr + i];
    return v;
}

class COwner : public CKTFileObject {
public:
    int IsUnicodeDictID(WORD id) override { return id == 4118 ? 1 : 0; }
};

} // namespace

TEST_F(FileCacheTest, RegistersFilesAndAnswersQueries) {
    Make();
    COwner owner;
    EXPECT_EQ(Register("/e-dict/a", 4096), 0);
    EXPECT_EQ(Register("/e-dict/card", 1024, KT_FILEATTR_CARD), 1);
    EXPECT_EQ(Register("/e-dict/a2", 4096, KT_FILEATTR_USER), 2); // duplicate IDs are accepted
    EXPECT_EQ(Register("/e-dict/uc", 4118, KT_FILEATTR_USER | KT_FILEATTR_CARD, 0, &owner), 3);
    EXPECT_EQ(Register("/e-dict/multi", 0xFFF3, KT_FILEATTR_USER), 4);

    EXPECT_EQ(cache->GetFileTotal(), 5);
    EXPECT_EQ(cache->FileID2No(4096), 0);
    EXPECT_EQ(cache->FileID2No(7), 0xFFFF);
    EXPECT_EQ(cache->FileNo2ID(1), 1024);
    EXPECT_EQ(cache->FileNo2ID(5), 0xFFFF);
    EXPECT_EQ(cache->GetFileAttr(0xFFFF), 0);
    EXPECT_EQ(cache->GetCardFirstFileNo(), 1);
    EXPECT_EQ(cache->IsCardFileNo(1), 1);
    EXPECT_EQ(cache->IsCardFileNo(0), 0);
    EXPECT_EQ(cache->IsUserCustomFileNo(2), 1);
    EXPECT_EQ(cache->IsUnicodeFileNo(3), 1);
    EXPECT_EQ(cache->IsUnicodeFileNo(0), 0); // no owner
    EXPECT_EQ(cache->IsUserCustomDictID(4118), 1);
    EXPECT_EQ(cache->IsUserCustomDictID(0xFFF3), 0); // pseudo IDs never count
    EXPECT_EQ(cache->IsSDCardUserDict(4118), 1);
    EXPECT_EQ(cache->IsSDCardDict(4118), 0);
    EXPECT_EQ(cache->IsSDCardDict(1024), 1);
    EXPECT_EQ(cache->IsSDCardDict(7), 0);

    TNCFileUnit* unit = cache->GetFileUnit(2);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->m_strFileName, u"/e-dict/a2");
    EXPECT_EQ(unit->m_nHandle.load(), -1);
    EXPECT_EQ(unit->m_wNeedOpen.load(), 1);
    EXPECT_EQ(SoftCode([&] { cache->GetFileUnit(5); }), 0xE0000002u);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    EXPECT_EQ(cache->AddOneDictFile(nullptr), 0xFFFF);
}

TEST_F(FileCacheTest, RegistrationStopsBelowTheNoFileNumber) {
    Make();
    // 0xFFFF means "no file", so numbers 0 to 0xFFFE are the most a connection gets.
    TKTFileInfo info;
    info.m_strFileName = u"/e-dict/f";
    for (DWORD i = 0; i < 0xFFFF; ++i) {
        info.m_wFileID = static_cast<WORD>(i);
        ASSERT_EQ(cache->AddOneDictFile(&info), i);
    }
    info.m_wFileID = 0xFFFF;
    info.m_wAttr = KT_FILEATTR_CARD;
    EXPECT_EQ(cache->AddOneDictFile(&info), 0xFFFF);
    EXPECT_EQ(cache->GetFileTotal(), 0xFFFF);
    EXPECT_EQ(cache->GetCardFirstFileNo(), 0xFFFF); // the refused card file left no mark
    EXPECT_EQ(cache->FileID2No(0xFFFE), 0xFFFE);
    EXPECT_EQ(cache->FileID2No(0xFFFF), 0xFFFF);
    EXPECT_EQ(cache->FileNo2ID(0xFFFE), 0xFFFE);
    EXPECT_EQ(cache->GetFileAttr(0xFFFF), 0);
}

TEST_F(FileCacheTest, ByteReadersFollowTheFileAcrossBlockEdges) {
    Make();
    const auto data = MakeContent(1, 9000);
    const WORD no = AddNarrow("/e-dict/f", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);

    struct TReaderCase {
        const char* name;
        int width;
        std::function<DWORD(CKTFileCacheApp&, WORD)> read;
        std::function<DWORD(const std::vector<BYTE>&, DWORD)> expect;
    };
    const TReaderCase readers[] = {
        {"NC_GetByte", 1, [](auto& c, WORD n) { return DWORD{c.NC_GetByte(n)}; },
         [](auto& d, DWORD a) { return Le(d, a, 1); }},
        {"NC_GetWord", 2, [](auto& c, WORD n) { return DWORD{c.NC_GetWord(n)}; },
         [](auto& d, DWORD a) { return Le(d, a, 2); }},
        {"NC_GetDWord", 4, [](auto& c, WORD n) { return c.NC_GetDWord(n); },
         [](auto& d, DWORD a) { return Le(d, a, 4); }},
        {"NC_Get2Byte", 2, [](auto& c, WORD n) { return DWORD{c.NC_Get2Byte(n)}; },
         [](auto& d, DWORD a) { return Be(d, a, 2); }},
        {"NC_Get4Byte", 4, [](auto& c, WORD n) { return c.NC_Get4Byte(n); },
         [](auto& d, DWORD a) { return Be(d, a, 4); }},
    };
    for (DWORD addr : {0u, 1u, 509u, 510u, 511u, 512u, 1021u, 4094u, 4095u, 4096u, 8189u}) {
        for (const auto& r : readers) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(addr));
            ASSERT_EQ(cache->NC_SetAddr(no, addr), addr);
            EXPECT_EQ(r.read(*cache, no), r.expect(data, addr));
            EXPECT_EQ(cache->NC_GetAddr(no), addr + r.width);
        }
    }
    // A run of single bytes walks through several blocks in order.
    cache->NC_SetAddr(no, 300);
    for (DWORD i = 300; i < 2000; ++i)
        ASSERT_EQ(cache->NC_GetByte(no), data[i]) << i;
}

TEST_F(FileCacheTest, GoldenValuesOfPositioningAndEndianReaders) {
    Make();
    auto data = MakeContent(2, 2048);
    data[0x1FE] = 0xA1;
    data[0x1FF] = 0xB2;
    data[0x200] = 0x12;
    data[0x201] = 0x34;
    const WORD no = AddNarrow("/e-dict/g", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);

    EXPECT_EQ(cache->NC_SetAddr(no, 0x80000200), 0x200u); // bit 31 is ignored
    EXPECT_EQ(cache->NC_GetAddr(no), 0x200u);
    EXPECT_EQ(cache->NC_Get2Byte(no), 0x1234);
    cache->NC_SetAddr(no, 0x200);
    EXPECT_EQ(cache->NC_GetWord(no), 0x3412);
    cache->NC_SetAddr(no, 0x1FE);
    EXPECT_EQ(cache->NC_GetDWord(no), 0x3412B2A1u);
    cache->NC_SetAddr(no, 0x1FE);
    EXPECT_EQ(cache->NC_Get4Byte(no), 0xA1B21234u);
    // A file read before any positioning starts at address 0.
    const WORD other = AddNarrow("/e-dict/h", MakeContent(3, 600), 4097);
    EXPECT_EQ(cache->NC_GetByte(other), ExpectedByte(3, 0));
}

TEST_F(FileCacheTest, NibbleReadersGoldenValues) {
    Make();
    auto data = MakeContent(4, 1024);
    data[0x10] = 0xAB;
    data[0x11] = 0xCD;
    data[0x20] = 0x12;
    data[0x21] = 0x34;
    data[0x22] = 0x56;
    const WORD no = AddNarrow("/e-dict/n", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);

    EXPECT_EQ(cache->ED_SetAddr(no, 0x80000010), 0x10u);
    EXPECT_EQ(cache->ED_GetNib(no), 0xB); // low nibble of byte 0x10
    EXPECT_EQ(cache->ED_GetNib(no), 0xC); // high nibble of byte 0x11

    cache->ED_SetAddr(no, 0x80000020);
    EXPECT_EQ(cache->ED_GetByte(no), 0x23);
    cache->ED_SetAddr(no, 0x20);
    EXPECT_EQ(cache->ED_GetByte(no), 0x12);
    cache->ED_SetAddr(no, 0x20);
    EXPECT_EQ(cache->ED_Get2Byte(no), 0x1234);
    cache->ED_SetAddr(no, 0x80000020);
    EXPECT_EQ(cache->ED_Get2Byte(no), 0x2345);
}

TEST_F(FileCacheTest, NibbleReadersMatchANibbleStreamAcrossBlocks) {
    Make();
    const auto data = MakeContent(5, 2048);
    const WORD no = AddNarrow("/e-dict/n", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);
    // Oracle: nibble k of the stream is the high (even k) or low (odd k) nibble of byte k / 2.
    auto nib = [&](DWORD k) { return (k & 1) ? data[k / 2] & 0xF : data[k / 2] >> 4; };
    auto nibAddr = [](DWORD k) { return (k / 2) | ((k & 1) ? 0x80000000u : 0); };

    for (DWORD start : {2u * 0x1FC + 1, 2u * 0x1FD, 2u * 0x3FE + 1}) {
        SCOPED_TRACE(start);
        DWORD k = start;
        cache->ED_SetAddr(no, nibAddr(k));
        for (int step = 0; step < 40; ++step) {
            ASSERT_EQ(cache->ED_GetAddr(no), nibAddr(k));
            switch (step % 3) {
            case 0:
                ASSERT_EQ(cache->ED_GetNib(no), nib(k));
                k += 1;
                break;
            case 1:
                ASSERT_EQ(cache->ED_GetByte(no), (nib(k) << 4) | nib(k + 1));
                k += 2;
                break;
            default:
                ASSERT_EQ(cache->ED_Get2Byte(no),
                          (nib(k) << 12) | (nib(k + 1) << 8) | (nib(k + 2) << 4) | nib(k + 3));
                k += 4;
                break;
            }
        }
    }
}

TEST_F(FileCacheTest, NibblePositionsAreSavedAndRestored) {
    Make();
    const auto data = MakeContent(6, 2048);
    const WORD no = AddNarrow("/e-dict/n", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);

    // Byte reads in between do not disturb a saved nibble position.
    cache->ED_SetAddr(no, 0x80000101);
    cache->ED_GetNib(no);
    const DWORD at = cache->ED_GetAddr(no);
    cache->ED_SaveAddr(no);
    cache->NC_SetAddr(no, 1500);
    cache->NC_GetDWord(no);
    cache->ED_RestoreAddr(no);
    EXPECT_EQ(cache->ED_GetAddr(no), at);
    EXPECT_EQ(cache->ED_GetByte(no), data[0x102]);

    // Ten positions are kept; an eleventh save and a restore with none saved do nothing.
    for (DWORD k = 0; k <= 10; ++k) {
        cache->ED_SetAddr(no, 100 + k);
        cache->ED_SaveAddr(no);
    }
    for (DWORD k = 10; k-- > 0;) {
        cache->ED_RestoreAddr(no);
        EXPECT_EQ(cache->ED_GetAddr(no), 100 + k);
    }
    cache->ED_SetAddr(no, 700);
    cache->ED_RestoreAddr(no);
    EXPECT_EQ(cache->ED_GetAddr(no), 700u);
}

TEST_F(FileCacheTest, NC_ReadLimitsAndCopies) {
    Make();
    const auto data = MakeContent(7, 16384);
    const WORD no = AddNarrow("/e-dict/r", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);
    auto same = [&](const BYTE* p, DWORD addr, DWORD n) {
        return p && std::equal(p, p + n, data.begin() + addr);
    };

    cache->NC_SetAddr(no, 0);
    EXPECT_EQ(cache->NC_Read(no, 6657), nullptr);
    EXPECT_EQ(cache->NC_Read(no, 0), nullptr);
    EXPECT_EQ(cache->NC_GetAddr(no), 0u);
    // The limit is 6656 minus the cursor's offset in its block.
    cache->NC_SetAddr(no, 512 + 100);
    EXPECT_EQ(cache->NC_Read(no, 6557), nullptr);
    EXPECT_TRUE(same(cache->NC_Read(no, 6556), 612, 6556));
    EXPECT_EQ(cache->NC_GetAddr(no), 612u + 6556);

    // 600 bytes at offset 500 of a block: 12 of that block and 588 of the next, copied.
    cache->NC_SetAddr(no, 1024 + 500);
    const BYTE* copied = cache->NC_Read(no, 600);
    EXPECT_TRUE(same(copied, 1524, 600));
    EXPECT_EQ(cache->NC_GetAddr(no), 2124u);
    // A run inside one block is served from the block itself, and the next
    // read goes on after it.
    cache->NC_SetAddr(no, 3000);
    EXPECT_TRUE(same(cache->NC_Read(no, 72), 3000, 72));
    EXPECT_EQ(cache->NC_GetByte(no), data[3072]);

    BYTE out[5000];
    cache->NC_SetAddr(no, 7);
    EXPECT_EQ(cache->NC_ReadEx(no, out, sizeof out), 0);
    EXPECT_TRUE(same(out, 7, sizeof out));
    EXPECT_EQ(cache->NC_GetAddr(no), 5007u);
}

TEST_F(FileCacheTest, NC_ReadPointersOutliveReplacementForSixteenReads) {
    Make(4);
    const auto data = MakeContent(8, 64 * 512);
    const WORD no = AddNarrow("/e-dict/r", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);
    // Sixteen runs, each in a block of its own, through a pool of four
    // blocks: none of the sixteen pointers may be overwritten meanwhile.
    std::deque<std::pair<const BYTE*, DWORD>> held;
    for (DWORD i = 0; i < 40; ++i) {
        const DWORD addr = (i * 7 % 64) * 512 + 20;
        cache->NC_SetAddr(no, addr);
        held.emplace_back(cache->NC_Read(no, 100), addr);
        if (held.size() > CKTFileCacheApp::kReadRing)
            held.pop_front();
        for (const auto& [p, a] : held)
            ASSERT_TRUE(p && std::equal(p, p + 100, data.begin() + a))
                << "read " << i << " at " << a;
    }
}

TEST_F(FileCacheTest, BlocksAreReplacedInLoadOrderWithFourBlocks) {
    Make(4);
    const auto data = MakeContent(9, 8 * 512);
    const WORD no = AddNarrow("/e-dict/fifo", data, 4096);
    ASSERT_EQ(cache->InitialObject(), 0);
    // Each step: address positioned, and whether the unit is asked (a miss).
    const std::pair<DWORD, bool> steps[] = {
        {0, true},     {512, true},  {1024, true}, {1536, true}, // pool full
        {0, false},                                              // a hit does not move block 0
        {2048, true},               // so block 0, read a moment ago, is replaced
        {512, false},               // block 1 is still there
        {0, true},                  // block 0 comes back, replacing block 1
        {1024, false}, {512, true}, // block 1 comes back, replacing block 2
        {1536, false}, {1024, true},
    };
    int reads = unit.pageReads;
    for (const auto& [addr, miss] : steps) {
        SCOPED_TRACE(addr);
        EXPECT_EQ(cache->NC_SetAddr(no, addr + 5), addr + 5);
        EXPECT_EQ(cache->NC_GetByte(no), data[addr + 5]);
        EXPECT_EQ(unit.pageReads - reads, miss ? 1 : 0);
        reads = unit.pageReads;
    }
    EXPECT_EQ(cache->GetPoolBlockCount(), 4u);
    EXPECT_EQ(cache->GetHitCount(), 4u);
}

TEST_F(FileCacheTest, APageReadKeepsItsOtherBlocksInAPoolOfAThousandBlocks) {
    // One page read serves every block of the page inside the file: 2.5 pages of file take
    // three reads, in whichever order its blocks are asked for; the last page's blocks past
    // the file end are not kept. Without page keeping every block is a read of its own.
    const auto data = MakeContent(31, 20 * 512);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keeping pages" : "one block a read");
        CKTFileCacheApp::SetPageKeeping(keep);
        Make(1024);
        const WORD no = AddNarrow("/e-dict/pages", data, 4096);
        ASSERT_EQ(cache->InitialObject(), 0);
        const int reads = unit.pageReads;
        for (DWORD block : {9u, 3u, 0u,  7u,  8u,  15u, 19u, 1u,  2u,  4u,
                            5u, 6u, 10u, 11u, 12u, 13u, 14u, 16u, 17u, 18u}) {
            SCOPED_TRACE(block);
            ASSERT_EQ(cache->NC_SetAddr(no, block * 512 + 7), block * 512 + 7);
            ASSERT_EQ(cache->NC_GetDWord(no), Le(data, block * 512 + 7, 4));
        }
        EXPECT_EQ(unit.pageReads - reads, keep ? 3 : 20);
    }
    CKTFileCacheApp::SetPageKeeping(true);
}

TEST_F(FileCacheTest, BlocksSharingAHashChainAreFoundAndReplacedWhereverTheyLie) {
    Make(4);
    // Blocks 128 KiB apart fall into the same one of a file's 256 chains. A
    // block held by an NC_Read pointer is passed over by the replacement, so
    // blocks in the middle and at the head of a chain are unlinked too.
    constexpr DWORD k = 256 * 512;
    const auto data = MakeContent(23, 5 * k);
    const WORD no = AddNarrow("/e-dict/chain", data, 1);
    ASSERT_EQ(cache->InitialObject(), 0);
    struct TStep {
        DWORD addr;
        bool miss;
        bool hold = false;
    };
    const TStep steps[] = {
        {0, true, true},                                // block 0 is held from here on
        {k, true},        {2 * k, true},  {3 * k, true}, // chain 0: 3k, 2k, k, 0
        {4 * k, true},                                   // replaces k, inside the chain
        {0, false},       {2 * k, false}, {3 * k, false}, {4 * k, false},
        {k, true},                                       // replaces 2k, inside the chain
        {0, false},       {3 * k, false}, {4 * k, false}, {k, false},
        {512, true},      {1024, true},                  // other chains; replace 3k and 4k
        {1536, true},                                    // replaces k, the head of chain 0
        {0, false},       {512, false},   {1024, false},  {1536, false},
        {k, true},                                       // replaces 512, alone in its chain
    };
    const BYTE* held = nullptr;
    int reads = unit.pageReads;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.addr);
        EXPECT_EQ(cache->NC_SetAddr(no, step.addr + 5), step.addr + 5);
        EXPECT_EQ(cache->NC_GetByte(no), data[step.addr + 5]);
        if (step.hold)
            held = cache->NC_Read(no, 8);
        EXPECT_EQ(unit.pageReads - reads, step.miss ? 1 : 0);
        reads = unit.pageReads;
    }
    EXPECT_TRUE(held && std::equal(held, held + 8, data.begin() + 6));
    EXPECT_EQ(cache->GetPoolBlockCount(), 4u);
}

TEST_F(FileCacheTest, ABlockUnderAnotherFilesCursorIsNotReplaced) {
    Make(4);
    const auto a = MakeContent(10, 4096);
    const auto b = MakeContent(11, 8192);
    const WORD fa = AddNarrow("/e-dict/a", a, 1);
    const WORD fb = AddNarrow("/e-dict/b", b, 2);
    ASSERT_EQ(cache->InitialObject(), 0);
    cache->NC_SetAddr(fa, 100);
    for (DWORD addr = 0; addr < 8192; addr += 512) {
        cache->NC_SetAddr(fb, addr);
        ASSERT_EQ(cache->NC_GetByte(fb), b[addr]);
    }
    const int reads = unit.pageReads;
    for (DWORD i = 100; i < 512; ++i)
        ASSERT_EQ(cache->NC_GetByte(fa), a[i]);
    EXPECT_EQ(unit.pageReads, reads); // file a's block stayed cached under its cursor
    EXPECT_EQ(cache->GetPoolBlockCount(), 4u);
}

TEST_F(FileCacheTest, InitialObjectOpensAndSizesFilesAndCardFilesWaitForFirstUse) {
    Make();
    const WORD listed = AddNarrow("/e-dict/listed", MakeContent(12, 1000), 1, 0, 1000);
    const WORD unlisted = AddNarrow("/e-dict/unlisted", MakeContent(13, 3000), 2);
    const auto cardData = MakeContent(14, 2500);
    const WORD card = AddNarrow("/mnt/sdcard/card", cardData, 3, KT_FILEATTR_CARD, 1234);
    EXPECT_EQ(cache->InitialObject(), 0);
    EXPECT_EQ(unit.opens, 2);
    EXPECT_EQ(cache->GetFileUnit(listed)->m_dwSize.load(), 1000u);
    EXPECT_EQ(cache->GetFileUnit(unlisted)->m_dwSize.load(), 3000u); // measured
    EXPECT_EQ(cache->GetFileUnit(unlisted)->m_wNeedOpen.load(), 0);
    EXPECT_EQ(cache->GetFileUnit(card)->m_wNeedOpen.load(), 1);

    EXPECT_EQ(cache->NC_SetAddr(card, 2000), 2000u);
    EXPECT_EQ(cache->NC_GetByte(card), cardData[2000]);
    EXPECT_EQ(unit.opens, 3);
    EXPECT_EQ(cache->GetFileUnit(card)->m_dwSize.load(), 2500u); // no comparison for card files
    EXPECT_EQ(cache->InitialObject(), 0);                        // once per connection
    EXPECT_EQ(unit.opens, 3);
}

TEST_F(FileCacheTest, ASizeMismatchRaisesAndClosesTheFile) {
    Make();
    AddNarrow("/e-dict/ok", MakeContent(15, 100), 1, 0, 100);
    const WORD bad = AddNarrow("/e-dict/bad", MakeContent(16, 1000), 2, 0, 999);
    EXPECT_EQ(SoftCode([&] { cache->InitialObject(); }), 0xE0000002u);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    EXPECT_EQ(unit.closes, 1);
    EXPECT_EQ(unit.OpenHandles(), 1); // the good file stays open until FreeObject
    EXPECT_EQ(cache->GetFileUnit(bad)->m_nHandle.load(), -1);
    cache->FreeObject();
    EXPECT_EQ(unit.OpenHandles(), 0);

    // A registered file that is not on the unit fails the same way.
    cache->ResetObject();
    project->CleanSoftException();
    Register("/e-dict/missing", 3);
    EXPECT_EQ(SoftCode([&] { cache->InitialObject(); }), 0xE0000002u);
}

TEST_F(FileCacheTest, UserFilesAreReadByWideNameAndThePlayerReadsThemDirectly) {
    Make();
    const auto data = MakeContent(17, 2000);
    const std::u16string name = u"/data/data/com.malvorin.dict/words.usr";
    unit.PutWide(name, data);
    TKTFileInfo info;
    info.m_wFileID = 0x9001;
    info.m_wAttr = KT_FILEATTR_USER;
    info.m_strFileName = name;
    const WORD user = cache->AddOneDictFile(&info);
    const auto other = MakeContent(18, 3000);
    const WORD plain = AddNarrow("/e-dict/sound", other, 4);
    ASSERT_EQ(cache->InitialObject(), 0);
    EXPECT_EQ(cache->GetFileUnit(user)->m_dwSize.load(), 2000u);

    BYTE out[600];
    cache->NC_SetAddr(user, 700);
    cache->NC_ReadEx(user, out, 600);
    EXPECT_TRUE(std::equal(out, out + 600, data.begin() + 700));
    // The tail of the last block past the end of the file reads as zeros.
    cache->NC_SetAddr(user, 1990);
    cache->NC_ReadEx(user, out, 20);
    EXPECT_TRUE(std::equal(out, out + 10, data.begin() + 1990));
    EXPECT_EQ(std::count(out + 10, out + 20, 0), 10);
    EXPECT_EQ(unit.pageReads, 0);

    const auto lookups = cache->GetLookupCount();
    EXPECT_EQ(cache->NC_ReadExMp3(user, out, 300, 1500), 0);
    EXPECT_TRUE(std::equal(out, out + 300, data.begin() + 1500));
    EXPECT_EQ(cache->GetLookupCount(), lookups); // past the cache
    EXPECT_EQ(cache->NC_ReadExMp3(plain, out, 300, 2600), 0);
    EXPECT_TRUE(std::equal(out, out + 300, other.begin() + 2600));
    EXPECT_EQ(cache->GetLockFlag(), 0);

    // The player's read of a user file sets the read-in-progress byte while
    // it runs and clears it whatever the outcome; the wrapper's soft
    // exception is reported and gives -1.
    int seen = -1;
    unit.onWideRead = [&] { seen = cache->GetLockFlag(); };
    EXPECT_EQ(cache->NC_ReadExMp3(user, out, 10, 0), 0);
    unit.onWideRead = nullptr;
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(cache->GetLockFlag(), 0);
    unit.raiseWideReads = 1;
    EXPECT_EQ(cache->NC_ReadExMp3(user, out, 10, 0), -1);
    EXPECT_EQ(cache->GetLockFlag(), 0);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    project->CleanSoftException();

    unit.ed_wfclose(cache->GetFileUnit(user)->m_nHandle); // the file is gone on the unit
    EXPECT_EQ(cache->NC_ReadExMp3(user, out, 10, 0), -1);
}

TEST_F(FileCacheTest, FailedBlockReads) {
    Make();
    const auto data = MakeContent(19, 4096);
    const WORD no = AddNarrow("/e-dict/f", data, 1);
    ASSERT_EQ(cache->InitialObject(), 0);

    // The read-in-progress byte is set while a block is fetched.
    int seen = -1;
    unit.onPageRead = [&] { seen = cache->GetLockFlag(); };
    cache->NC_SetAddr(no, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(cache->GetLockFlag(), 0);
    unit.onPageRead = nullptr;

    // A transport failure (the wrapper's soft exception) becomes 0xE0000003.
    unit.raisePageReads = 1;
    EXPECT_EQ(SoftCode([&] { cache->NC_SetAddr(no, 600); }), 0xE0000003u);
    EXPECT_EQ(cache->GetLockFlag(), 0);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
    project->CleanSoftException();

    // A page read that answers with a failure shows "Read Error", caches
    // nothing and gives -1; the next read asks the unit again.
    static std::string shown;
    shown.clear();
    CKTFileCacheApp::SetReadErrorBoxProc([](const char* text) { shown = text; });
    unit.failPageReads = 1;
    EXPECT_EQ(cache->NC_SetAddr(no, 1100), 0xFFFFFFFFu);
    CKTFileCacheApp::SetReadErrorBoxProc(nullptr);
    EXPECT_EQ(shown, "Read Error");
    EXPECT_EQ(cache->NC_GetByte(no), data[1100]);
    EXPECT_EQ(cache->NC_GetByte(no), data[1101]);
}

TEST_F(FileCacheTest, FreeObjectClosesFilesAndANewConnectionReadsAfresh) {
    Make();
    const WORD no = AddNarrow("/e-dict/f", MakeContent(20, 4096), 1);
    AddNarrow("/e-dict/g", MakeContent(21, 100), 2);
    ASSERT_EQ(cache->InitialObject(), 0);
    cache->NC_SetAddr(no, 10);
    cache->NC_GetByte(no);
    cache->FreeObject();
    EXPECT_EQ(unit.closes, 2);
    EXPECT_EQ(cache->GetFileTotal(), 0);
    EXPECT_EQ(cache->GetPoolBlockCount(), 0u);
    EXPECT_EQ(SoftCode([&] { cache->NC_GetByte(no); }), 0xE0000002u);
    project->CleanSoftException();

    // The same file number in the next connection is another file.
    cache->ResetObject();
    const auto fresh = MakeContent(22, 4096);
    ASSERT_EQ(AddNarrow("/e-dict/other", fresh, 1), no);
    ASSERT_EQ(cache->InitialObject(), 0);
    cache->NC_SetAddr(no, 10);
    EXPECT_EQ(cache->NC_GetByte(no), fresh[10]);
}
