// CKTFileCacheApp against the unit emulator through the real transport:
// pages of files beyond the first megabyte (every part of the page address
// in use but the top one), user files through the wide-file commands, the
// number of exchanges a read costs (runs of pages included), and the size check.
#include "KTFileCacheEmulatorFixture.h"

#include <algorithm>

TEST_F(FileCacheUnitTest, ReadsPagesAndUserFilesFromTheUnit) {
    const auto big = Put("e-dict/big.dat", 3 * 1024 * 1024 + 777, 1);
    const auto user = Put("data/data/com.malvorin.dict/words.usr", 5000, 2);
    Connect();
    const WORD fb = Register(u"/e-dict/big.dat", 1, 0, static_cast<DWORD>(big.size()));
    const WORD fu = Register(u"/data/data/com.malvorin.dict/words.usr", 2, KT_FILEATTR_USER);
    ASSERT_EQ(cache->InitialObject(), 0);
    EXPECT_EQ(cache->GetFileUnit(fu)->m_dwSize.load(), 5000u);

    // Addresses whose pages use the low, middle and high address bytes.
    for (DWORD addr : {0x0u, 0x1FFu, 0xF1234u, 0x2F1FFEu, static_cast<DWORD>(big.size()) - 4}) {
        SCOPED_TRACE(addr);
        ASSERT_EQ(cache->NC_SetAddr(fb, addr), addr);
        DWORD want = 0;
        for (int i = 0; i < 4; ++i)
            want |= static_cast<DWORD>(big[addr + i]) << (8 * i);
        EXPECT_EQ(cache->NC_GetDWord(fb), want);
    }
    // One exchange per block not yet cached, none for a cached one.
    server->ClearLog();
    const int before = server->ExchangeCount();
    BYTE out[2048];
    cache->NC_SetAddr(fb, 0x100000);
    cache->NC_ReadEx(fb, out, sizeof out);
    EXPECT_TRUE(std::equal(out, out + sizeof out, big.begin() + 0x100000));
    EXPECT_EQ(server->ExchangeCount() - before, 4);
    cache->NC_SetAddr(fb, 0x100000);
    cache->NC_ReadEx(fb, out, sizeof out);
    EXPECT_EQ(server->ExchangeCount() - before, 4);

    cache->NC_SetAddr(fu, 1000);
    cache->NC_ReadEx(fu, out, 1500);
    EXPECT_TRUE(std::equal(out, out + 1500, user.begin() + 1000));
    EXPECT_EQ(cache->NC_ReadExMp3(fu, out, 800, 4200), 0);
    EXPECT_TRUE(std::equal(out, out + 800, user.begin() + 4200));
}

// A long copy reads the pages it still needs in as few exchanges as one data phase
// allows (37 pages), a forward scan reads ahead twice as many pages at each miss (also
// two scans at once), and a run stops before a page that is cached already.
TEST_F(FileCacheUnitTest, LongCopiesAndForwardScansReadRunsOfPages) {
    const auto big = Put("e-dict/big.dat", 2 * 1024 * 1024 + 300, 1);
    Connect(4096);
    const WORD fb = Register(u"/e-dict/big.dat", 1);
    ASSERT_EQ(cache->InitialObject(), 0);
    auto costOf = [&](auto&& read) {
        const int before = server->ExchangeCount();
        read();
        return server->ExchangeCount() - before;
    };

    // The positioning reads page 0; the copy needs pages 1 to 100: 37 + 37 + 26.
    std::vector<BYTE> out(100 * 4096);
    EXPECT_EQ(costOf([&] {
                  cache->NC_SetAddr(fb, 0x800);
                  cache->NC_ReadEx(fb, out.data(), static_cast<DWORD>(out.size()));
              }),
              4);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), big.begin() + 0x800));

    // Byte by byte over 63 pages: runs of 1, 2, 4, 8, 16 and 32 pages.
    bool same = true;
    EXPECT_EQ(costOf([&] {
                  cache->NC_SetAddr(fb, 0x100000);
                  for (DWORD i = 0; i < 63 * 4096; ++i)
                      same = same && cache->NC_GetByte(fb) == big[0x100000 + i];
              }),
              6);
    EXPECT_TRUE(same);

    // Two forward walks through two parts of the file at once, page by page: each doubles its
    // runs (1 + 2 + 4 + 8 + 16 pages), as if it were alone.
    same = true;
    EXPECT_EQ(costOf([&] {
                  for (DWORD page = 0; page < 31; ++page)
                      for (DWORD at : {0xC0000u + page * 4096, 0x1A0000u + page * 4096}) {
                          cache->NC_SetAddr(fb, at);
                          same = same && cache->NC_GetByte(fb) == big[at];
                      }
              }),
              10);
    EXPECT_TRUE(same);

    // Page 5 of ten is cached: the positioning reads page 0, the copy pages 1-4 in one run
    // and 6-9 in another.
    EXPECT_EQ(costOf([&] { cache->NC_SetAddr(fb, 0x185000); }), 1);
    EXPECT_EQ(costOf([&] {
                  cache->NC_SetAddr(fb, 0x180000);
                  cache->NC_ReadEx(fb, out.data(), 10 * 4096);
              }),
              3);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10 * 4096, big.begin() + 0x180000));

    // A run ends at the file's end: the last two pages in one exchange after the positioning.
    const DWORD tail = static_cast<DWORD>(big.size()) - 5000;
    EXPECT_EQ(costOf([&] {
                  cache->NC_SetAddr(fb, tail);
                  cache->NC_ReadEx(fb, out.data(), 5000);
              }),
              2);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5000, big.begin() + tail));
}

// A prefetch brings a range in with as many exchanges as its runs need, leaves the
// thread's cursor where it was, and later reads inside the range cost nothing; a pool
// too small for runs prefetches nothing.
TEST_F(FileCacheUnitTest, APrefetchReadsItsRangeInRunsAndKeepsTheCursor) {
    const auto big = Put("e-dict/big.dat", 1024 * 1024, 4);
    Connect(4096);
    const WORD fb = Register(u"/e-dict/big.dat", 1);
    ASSERT_EQ(cache->InitialObject(), 0);
    ASSERT_EQ(cache->NC_SetAddr(fb, 0x10), 0x10u);
    const int before = server->ExchangeCount();
    cache->Prefetch(fb, 0x40100, 80 * 4096); // pages 0x40 to 0x90: 37 + 37 + 7
    EXPECT_EQ(server->ExchangeCount() - before, 3);
    EXPECT_EQ(cache->NC_GetAddr(fb), 0x10u);
    EXPECT_EQ(cache->NC_GetByte(fb), big[0x10]);
    for (DWORD at : {0x40100u, 0x61234u, 0x90000u + 0xFF}) {
        cache->NC_SetAddr(fb, at);
        EXPECT_EQ(cache->NC_GetByte(fb), big[at]) << at;
    }
    EXPECT_EQ(server->ExchangeCount() - before, 3);

    CKTFileCacheApp small(project, nullptr, 64);
    small.ResetObject();
    TKTFileInfo info;
    info.m_wFileID = 1;
    info.m_strFileName = u"/e-dict/big.dat";
    const WORD fs = small.AddOneDictFile(&info);
    ASSERT_EQ(small.InitialObject(), 0);
    const int opened = server->ExchangeCount();
    small.Prefetch(fs, 0, 64 * 4096);
    EXPECT_EQ(server->ExchangeCount(), opened);
    small.FreeObject();
}

// A direct read costs the exchanges of its runs and keeps nothing in the pool: a page file
// in runs of up to 37 pages from a place inside a page, bytes past the file's end as zeros,
// a user file through the wide-file commands; the cursors and the cached reads go on as before.
TEST_F(FileCacheUnitTest, ADirectReadReadsRunsPastThePool) {
    const auto big = Put("e-dict/big.dat", 100 * 4096 + 300, 5);
    const auto user = Put("data/data/com.malvorin.dict/words.usr", 5000, 6);
    Connect(4096);
    const WORD fb = Register(u"/e-dict/big.dat", 1);
    const WORD fu = Register(u"/data/data/com.malvorin.dict/words.usr", 2, KT_FILEATTR_USER);
    ASSERT_EQ(cache->InitialObject(), 0);
    ASSERT_EQ(cache->NC_SetAddr(fb, 0x3010), 0x3010u);
    const DWORD used = cache->GetUsedBlockCount();
    const DWORD size = static_cast<DWORD>(big.size());
    auto costOf = [&](auto&& read) {
        const int before = server->ExchangeCount();
        read();
        return server->ExchangeCount() - before;
    };

    std::vector<BYTE> out(size + 1000, 0xEE);
    // 101 pages: 37 + 37 + 27.
    EXPECT_EQ(costOf([&] { EXPECT_EQ(cache->NC_ReadExDirect(fb, out.data(), size, 0), 0); }), 3);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), out.begin()));
    // From inside page 1 over 38 pages: 37 + 1.
    EXPECT_EQ(
        costOf([&] { EXPECT_EQ(cache->NC_ReadExDirect(fb, out.data(), 37 * 4096, 0x1800), 0); }),
        2);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 37 * 4096, big.begin() + 0x1800));
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(cache->NC_ReadExDirect(fb, out.data(), 1700, size - 700), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 700, big.end() - 700));
    EXPECT_TRUE(std::all_of(out.begin() + 700, out.begin() + 1700, [](BYTE b) { return b == 0; }));
    EXPECT_EQ(cache->NC_ReadExDirect(fu, out.data(), 1500, 1000), 0);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1500, user.begin() + 1000));

    EXPECT_EQ(cache->GetUsedBlockCount(), used);
    EXPECT_EQ(cache->NC_GetAddr(fb), 0x3010u);
    EXPECT_EQ(cache->NC_GetByte(fb), big[0x3010]);
}

TEST_F(FileCacheUnitTest, AListedSizeThatDiffersFromTheUnitsFileRaises) {
    Put("e-dict/a.dat", 1000, 3);
    Connect();
    Register(u"/e-dict/a.dat", 1, 0, 1001);
    EXPECT_EQ(SoftCode([&] { cache->InitialObject(); }), 0xE0000002u);
    EXPECT_EQ(project->GetSoftExceptionState(), 1);
}
