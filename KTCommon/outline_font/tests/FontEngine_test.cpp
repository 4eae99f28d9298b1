// The engine's pool and fixed point, face parse and open, code mapping, face
// and size selection, metrics and the CFontLibMbf wrapper, over fonts made
// by the outline font builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "EngineFixture.h"
#include "KTCommon/FontLibMbf.h"

using namespace enginetest;
using namespace ofmt;
using tools::Put16;
using tools::Put32;
using tools::Put8;
using tools::TableBytes;

namespace {

// ---- pool and fixed point ------------------------------------------------------

TEST(FontPool, BaseSkipsToTheNextMultipleOfFourAndAllocationsStayInside) {
    // `alignas(8)` gives `memory + offset` a known remainder mod 4, so each pair's lost count is
    // fixed. An aligned start still loses a full 4 bytes to reach the next multiple of four.
    // Offset 3 loses 1, offset 1 loses 3 and offset 2 loses 2.
    alignas(8) static std::uint8_t memory[256];
    for (const auto& [offset, lost] :
         std::vector<std::pair<int, int>>{{0, 4}, {3, 1}, {1, 3}, {2, 2}}) {
        TPoolHeader pool;
        // A fresh header is built for every offset; reusing one header across `PoolInit` calls is
        // not relied on here.
        PoolInit(&pool, memory + offset, 200);
        EXPECT_EQ(pool.size, std::uint32_t(200 - lost)) << offset;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.base) % 4, 0u);
        // Right after `PoolInit` the count is 1 because the pool's own record takes `log[0]`, so
        // the first allocation lands in `log[1]`.
        EXPECT_EQ(pool.count, 1u);
        EXPECT_EQ(pool.log[0].tag, kPoolTagPool);
    }
    // With 100 bytes free a request of 99 succeeds and leaves 0; one of 100 fails.
    TPoolHeader pool;
    // `memory` is 8-aligned, so the base skips 4 bytes and 100 of the 104 stay free.
    PoolInit(&pool, memory, 104);
    EXPECT_EQ(pool.free, 100u);
    // A request equal to the whole free space is refused. Meanwhile 99 rounds up to 100 below and
    // is granted, which pins the comparison at exactly this boundary.
    EXPECT_EQ(PoolAlloc(&pool, 100, 9), nullptr);
    EXPECT_NE(PoolAlloc(&pool, 99, 9), nullptr);
    // The rounded block of 100 takes every free byte.
    EXPECT_EQ(pool.free, 0u);
    // An odd usable size never lets a rounded block pass the end.
    PoolInit(&pool, memory + 3, 100); // 99 usable
    EXPECT_EQ(pool.free, 99u);
    // 98 rounds to 100, which is more than the 99 usable bytes. 95 rounds to 96, which fits, so
    // rounding is checked against the real end rather than the requested size.
    EXPECT_EQ(PoolAlloc(&pool, 98, 9), nullptr); // rounds to 100 > 99
    EXPECT_NE(PoolAlloc(&pool, 95, 9), nullptr);
}

// The count keeps rising past the log's capacity, while the log's contents stop changing.
// Allocations still return memory after the log is full.
TEST(FontPool, TheNineteenthAndLaterAllocationsSucceedUnlogged) {
    static std::uint8_t memory[4096];
    TPoolHeader pool;
    PoolInit(&pool, memory, sizeof memory);
    // 25 blocks of 8 bytes with tags 1 to 25, so a log slot's tag equals its allocation number.
    for (int i = 1; i <= 25; ++i)
        ASSERT_NE(PoolAlloc(&pool, 8, std::uint16_t(i)), nullptr);
    // 26 is the pool's own record plus all 25 allocations, logged or not.
    EXPECT_EQ(pool.count, 26u);
    EXPECT_EQ(pool.log[18].tag, 18);
    // Allocation 18 sits after seventeen earlier 8-byte blocks, so its recorded address is 17 x 8
    // = 136 from the base.
    EXPECT_EQ(pool.log[18].address, 17u * 8);
    // Borrowing gives the area back exactly.
    TPoolMark mark;
    const std::uint32_t before = pool.free;
    // A borrow of 50 is rounded to 52, the next multiple of four, exactly as allocations are.
    ASSERT_NE(PoolBorrow(&pool, 50, &mark), nullptr);
    EXPECT_EQ(pool.free, before - 52);
    // Giving back with the mark restores the free count exactly. Nothing of the borrowed area
    // stays used.
    PoolGiveBack(&pool, mark);
    EXPECT_EQ(pool.free, before);
    // As with `PoolAlloc`, a borrow of the whole free space is refused.
    EXPECT_EQ(PoolBorrow(&pool, before, &mark), nullptr);
}

// Both multiply forms treat 1024 as one and round the magnitude of the product. 3 x 171 = 513
// gives 0.501, which rounds to 1. -3 x 170 = -510 gives -0.498, which rounds to 0. 1 x 512 is
// exactly one half and rounds up to 1. Both signs of 512 x 512 give 256.
TEST(FixedPoint, MultiplyRoundsMagnitudesAndTransformsShear) {
    const std::vector<std::tuple<int, int, int>> cases = {{-1024, 1024, -1024}, {3, 171, 1},
                                                          {-3, 170, 0},         {512, 512, 256},
                                                          {-512, -512, 256},    {1, 512, 1}};
    for (const auto& [a, b, r] : cases) {
        EXPECT_EQ(FixMul10(std::int16_t(a), std::int16_t(b)), r) << a << " x " << b;
        // The 32-bit form must agree with the 16-bit form on every case where both fit.
        EXPECT_EQ(FixMul10Wide(a, b), r);
    }
    // (1 << 24) x 2048 is 2^35, which does not fit in 32 bits. The wide form keeps it and scales
    // by 1024 to 2^25.
    EXPECT_EQ(FixMul10Wide(1 << 24, 2048), 1 << 25); // the wide form keeps 64-bit products
    const std::int32_t oblique[4] = {FIX10_ONE, OBLIQUE_SHEAR, 0, FIX10_ONE};
    std::int32_t x = 100, y = 1024;
    // With y at one unit (1024), the expected x shows the shear entry adding -255 to x, while y
    // passes through unchanged.
    FixTransform10Wide(&x, &y, oblique);
    EXPECT_EQ(x, 100 - 255);
    EXPECT_EQ(y, 1024);
    const std::int16_t identity[4] = {1024, 0, 0, 1024};
    std::int16_t sx = -77, sy = 300;
    // The 16-bit transform with the identity matrix must keep a negative coordinate exactly, with
    // no rounding drift.
    FixTransform10(&sx, &sy, identity);
    EXPECT_EQ(sx, -77);
    EXPECT_EQ(sy, 300);
}

// ---- face parse ------------------------------------------------------------------

std::uint32_t Tag(int id) {
    // The tag each table kind is expected to carry, used both as the directory key and as the
    // table's own first word.
    return kTables[id].tag;
}

// Each fault is applied to a fresh `SimpleFace` and built as a one-face font. The open result must
// equal the error code listed for that fault, so every parse error is reached by at least one real
// file.
TEST(FaceParse, EveryParseErrorComesFromAFileWithThatFault) {
    // `what` labels the failure message, `expect` is the open result required, and `apply` mutates
    // the face description before it is built.
    struct TFault {
        const char* what;
        int expect;
        std::function<void(tools::TFaceSpec&)> apply;
    };
    std::vector<TFault> faults;
    // A table whose own tag differs from its directory entry.
    for (int id = 0; id < kTableCount; ++id) {
        if (kTables[id].tagError == 0)
            continue;
        faults.push_back({"repeated tag", kTables[id].tagError, [id](tools::TFaceSpec& f) {
                              f.tables.emplace_back(Tag(id),
                                                    TableBytes(MakeTag('N', 'O', 'P', 'E'), 64));
                          }});
    }
    // A 64-byte table of the right tag with one header field overwritten, as a byte when the width
    // is 1 and otherwise as a 32-bit word.
    auto headerFault = [&](int id, std::uint32_t at, std::uint32_t value, int width, int expect) {
        faults.push_back({"header", expect, [=](tools::TFaceSpec& f) {
                              tools::ByteVector t = TableBytes(Tag(id), 64);
                              if (width == 1)
                                  Put8(t, at, std::uint8_t(value));
                              else
                                  Put32(t, at, value);
                              f.tables.emplace_back(Tag(id), t);
                          }});
    };
    // These four pair a header field and a value that the open must reject with the given code. A
    // well-formed header for the same tables opens in `WellFormedHeadersAndLatestVersionOpen`.
    headerFault(kTblBHTT, kBhttFormat, 2, 1, -81);
    headerFault(kTblFLAT, kFlatFormat, 3, 1, -74);
    headerFault(kTblMLGT, kMlgtFormat, 2, 1, -78);
    headerFault(kTblKJHT, kKjhtVersion, 768, 4, -72);
    // Versions above and below the accepted range all give -22. The next test shows 1.12 opening.
    faults.push_back({"version 1.13", -22, [](tools::TFaceSpec& f) { f.minor = 13; }});
    faults.push_back({"version 2.0", -22, [](tools::TFaceSpec& f) {
                          f.major = 2;
                          f.minor = 0;
                      }});
    faults.push_back({"version 0.5", -22, [](tools::TFaceSpec& f) {
                          f.major = 0;
                          f.minor = 5;
                      }});
    // A largest hint record of 0x10000000 bytes cannot fit the fixture's default pool of 0x40000,
    // so the open fails with -1.
    faults.push_back({"hint record larger than the pool", -1, [](tools::TFaceSpec& f) {
                          tools::ByteVector t = TableBytes(Tag(kTblOHNT), 64);
                          Put32(t, kOhntLargest, 0x10000000);
                          f.tables.emplace_back(Tag(kTblOHNT), t);
                      }});
    for (const TFault& fault : faults) {
        tools::TFaceSpec face = SimpleFace();
        fault.apply(face);
        // The `TEngine` constructor runs `OpenFontEngine` at once, so its `result` is the open's
        // answer.
        TEngine e(Build({face}));
        EXPECT_EQ(e.result, fault.expect) << fault.what << " expecting " << fault.expect;
    }
    // A directory that does not start with "TIDX".
    tools::TFaceSpec face = SimpleFace();
    face.tables.emplace_back(Tag(kTblBHTT), TableBytes(Tag(kTblBHTT), 64));
    tools::ByteVector bytes = Build({face});
    // The directory offset is read as two little-endian bytes from the header, so this relies on
    // the directory lying within the first 64 KiB.
    const std::uint32_t dir = bytes[kHdrDirectory] | bytes[kHdrDirectory + 1] << 8;
    // Changing the first byte of the directory breaks its "TIDX" marker, and the open then fails
    // with -1.
    bytes[dir] = 'X';
    EXPECT_EQ(TEngine(bytes).result, -1);
}

TEST(FaceParse, WellFormedHeadersAndLatestVersionOpen) {
    tools::TFaceSpec face = SimpleFace();
    face.minor = 12;
    // Every tag-checked table gets a valid 64-byte header, so the open has to accept each parser's
    // well-formed case together.
    for (int id = 0; id < kTableCount; ++id) {
        if (kTables[id].tagError == 0)
            continue;
        tools::ByteVector t = TableBytes(Tag(id), 64);
        if (id == kTblKJHT)
            Put32(t, kKjhtVersion, kKjhtVersionValue);
        // FLAT format 2 is accepted here because the face also carries MLGT. Without MLGT,
        // `LayoutsPatchTableAndGrayTableErrors` shows format 2 failing at selection with -76.
        if (id == kTblFLAT)
            Put8(t, kFlatFormat, 2);
        // The OHNT parameter block starts at offset 40 and gives a largest record of 100 bytes.
        // After the program buffer size it holds a count of 3 and then three 16-bit control
        // values.
        if (id == kTblOHNT) {
            Put32(t, kOhntParams, 40);
            Put32(t, kOhntLargest, 100);
            Put16(t, 40 + 4, 64); // program buffer
            Put16(t, 40 + 6, 3);  // three control values
            Put16(t, 40 + 8, 7);
            Put16(t, 40 + 10, 0xFFFF);
            Put16(t, 40 + 12, 9);
        }
        face.tables.emplace_back(Tag(id), t);
    }
    TEngine e(Build({face}));
    // An open that succeeds answers the number of faces found, here one.
    ASSERT_EQ(e.result, 1);
    const TFaceRecord* f = e->faces[0];
    EXPECT_EQ(f->hintValueCount, 3);
    // The stored 0xFFFF comes back as -1, so control values are read as signed 16-bit.
    EXPECT_EQ(f->hintValues[1], -1);
    EXPECT_EQ(f->hintValues[2], 9);
    EXPECT_NE(f->table[kTblGDHT], 0u);
    // The parsed version of this 1.12 face is 1120000.
    EXPECT_EQ(f->version, 1120000u);
}

TEST(FaceParse, SubFontChains) {
    // No marker: no face.
    EXPECT_EQ(TEngine(std::vector<std::uint8_t>(4096, 0)).result, 0);
    // Three faces, in order.
    TEngine three(Build({SimpleFace(5), SimpleFace(6), SimpleFace(7)}));
    ASSERT_EQ(three.result, 3);
    EXPECT_EQ(three->faceIds[0], 5);
    EXPECT_EQ(three->faceIds[2], 7);
    // Before any selection, the requested face defaults to the first face's ID.
    EXPECT_EQ(three->face, 5);
    // A distance that points inside the file at something without the marker ends the chain.
    tools::ByteVector bytes = Build({SimpleFace(1), SimpleFace(2)});
    // `kHdrNext` is the first face's distance to the next sub-font. A distance of 64 lands inside
    // the first face where there is no marker, so the chain stops after one face.
    Put32(bytes, kHdrNext, 64);
    EXPECT_EQ(TEngine(bytes).result, 1);
    // A distance of 0 does not loop over the same face.
    Put32(bytes, kHdrNext, 0);
    EXPECT_EQ(TEngine(bytes).result, 1);
    // More than nine sub-fonts: the scan stops at nine.
    std::vector<tools::TFaceSpec> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(SimpleFace(std::uint16_t(i)));
    TEngine twelve(Build(many));
    // Twelve sub-fonts are built, but the open stops at nine. `faceIds[8]` is the ninth face, ID
    // 8.
    EXPECT_EQ(twelve.result, 9);
    EXPECT_EQ(twelve->faceIds[8], 8);
}

TEST(FaceParse, DirectoryLookups) {
    tools::TFaceSpec face = SimpleFace();
    // A face built without a directory still opens; table lookups then find nothing and answer 0.
    face.hasDirectory = false;
    TEngine none(Build({face}));
    ASSERT_EQ(none.result, 1);
    EXPECT_EQ(FindFontTable(none.get(), Tag(kTblSRSZ)), 0);
    // Two entries of one tag: the lookup answers the one nearer the end.
    tools::TFaceSpec twice = SimpleFace();
    tools::ByteVector a = TableBytes(Tag(kTblSRSZ), 16), b = TableBytes(Tag(kTblSRSZ), 16);
    twice.tables.emplace_back(Tag(kTblSRSZ), a);
    twice.tables.emplace_back(Tag(kTblSRSZ), b);
    // The two SRSZ entries have the same tag. The expected offset is the one stored in the second
    // directory entry, at entry index 1.
    TEngine e(Build({twice}));
    const std::int64_t found = FindFontTable(e.get(), Tag(kTblSRSZ));
    // `FontU32` reads through the engine's image, so the header and directory are read exactly as
    // the lookup sees them.
    const std::uint32_t dir = FontU32(e.get(), kHdrDirectory);
    EXPECT_EQ(found, FontU32(e.get(), dir + kDirEntries + kDirEntrySize + kDirEntryOffset));
    // No open face has ID 77, so a lookup under that requested face fails with -4 instead of
    // searching the other faces.
    e->face = 77;
    EXPECT_EQ(FindFontTable(e.get(), Tag(kTblSRSZ)), -4);
}

TEST(FaceParse, DesignUnitsMetricsAndDefaults) {
    tools::TFaceSpec face = SimpleFace();
    face.hasOutlineTable = true;
    face.unitsPerEm = 2048;
    face.outlineUnit = 1000;
    face.metrics.ascent = 1800;
    face.metrics.extraAdvance = 77;
    face.patch = 0;
    face.minor = 5;
    face.hasMetrics = true;
    TEngine e(Build({face}));
    ASSERT_EQ(e.result, 1);
    const TFaceRecord* f = e->faces[0];
    EXPECT_EQ(f->unitsPerEm, 2048u);
    // 2048 is 2^11, so the shift is 11.
    EXPECT_EQ(f->unitShift, 11u);
    EXPECT_EQ(f->outlineUnit, 1000u);
    // Only the two bits named on this line may be set for this face.
    EXPECT_EQ(f->outlineFlags, 0x02u | 0x40u); // kind bytes and ends by the next record
    EXPECT_EQ(f->metricsRecord.ascent, 1800);
    // A face of format 1.5.0 predates the extra advance field, so the 77 set in the description is
    // not read.
    EXPECT_EQ(f->metricsRecord.extraAdvance, 0); // only from format 1.5.5 on
    // The face transform starts as the identity, with 1024 as one.
    EXPECT_EQ(f->transform[0], 1024);
    EXPECT_EQ(f->defaults16[3], 15);
    // Without a metrics record the box is the outline unit by the units per em.
    face.hasMetrics = false;
    face.minor = 12;
    TEngine bare(Build({face}));
    EXPECT_EQ(bare->faces[0]->metricsRecord.boxXMax, 1000);
    EXPECT_EQ(bare->faces[0]->metricsRecord.boxYMax, 2048);
    // Units per em that are not a power of two still give a usable shift.
    face.unitsPerEm = 1000;
    TEngine odd(Build({face}));
    // 1000 gives a shift of 9, since 2^9 = 512 is below it and 2^10 is above.
    EXPECT_EQ(odd->faces[0]->unitShift, 9u);
    face.unitsPerEm = 0;
    TEngine zero(Build({face}));
    // Zero units per em still give a shift of 1 instead of an undefined logarithm.
    EXPECT_EQ(zero->faces[0]->unitShift, 1u);
}

TEST(FontEngineOpen, ReadModesAndThePageCache) {
    const tools::ByteVector bytes = Build({SimpleFace()});
    // Unknown read mode.
    std::vector<std::uint8_t> pool(0x40000);
    // A plain engine without the fixture, so the read mode and the cache fields can be set by hand
    // before each open.
    TFontEngine e;
    e.pool = pool.data();
    e.poolSize = std::uint32_t(pool.size());
    e.readMode = 5;
    // Read mode 5 is not a known mode, and the open refuses it with -7.
    EXPECT_EQ(OpenFontEngine(&e), -7);
    // Page cache: no buffer, no "PART", then three pages.
    e.readMode = 16;
    e.userData = const_cast<std::uint8_t*>(bytes.data());
    e.imageSize = std::uint32_t(bytes.size());
    // Read mode 16 with no cache buffer fails with -51 before the image is read.
    EXPECT_EQ(OpenFontEngine(&e), -51);
    // The cache holds 4096 bytes plus three pages of 8192, which is why the later open reports
    // three cached pages.
    std::vector<std::uint8_t> cache(4096 + 3 * 8192);
    e.cache = cache.data();
    e.cacheSize = std::uint32_t(cache.size());
    e.readMode = 16;
    // With a cache but no PART table, mode 16 fails with -52.
    EXPECT_EQ(OpenFontEngine(&e), -52);
    tools::TFaceSpec face = SimpleFace();
    tools::ByteVector part = TableBytes(Tag(kTblPART), 40);
    Put16(part, kPartCountA, 1);
    Put16(part, kPartPages, 1);
    face.tables.emplace_back(Tag(kTblPART), part);
    // The 40000-byte EBMM table pushes the image to six 8 KiB pages, more than the three the cache
    // can hold, so reads must swap pages.
    face.tables.emplace_back(Tag(kTblEBMM),
                             TableBytes(Tag(kTblEBMM), 40000)); // a file of six pages
    const tools::ByteVector withPart = Build({face});
    e.userData = const_cast<std::uint8_t*>(withPart.data());
    e.imageSize = std::uint32_t(withPart.size());
    e.readMode = 16;
    // With PART present the open succeeds. The first two cache slots hold pages 0 and 1.
    EXPECT_EQ(OpenFontEngine(&e), 1);
    EXPECT_EQ(e.pageCount, 3);
    EXPECT_EQ(e.pageList[0], 0);
    EXPECT_EQ(e.pageList[1], 1);
    // Reads through the cache answer what the image holds.
    for (std::uint32_t offset : {0u, 100u, 8190u, 8192u + 77u}) {
        // Reading the same offset twice checks that a page already held answers the same as the
        // first fill.
        EXPECT_EQ(FontU32(&e, offset), FontU32(&e, offset)) << offset;
        std::uint32_t direct;
        std::memcpy(&direct, withPart.data() + offset, 4);
        EXPECT_EQ(FontU32(&e, offset), direct) << offset;
    }
}

TEST(FontEngineOpen, StreamReaderFindsTheFileSize) {
    const tools::ByteVector bytes = Build({SimpleFace(4), SimpleFace(5)});
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::vector<std::uint8_t> pool(0x40000);
    TFontEngine e;
    e.pool = pool.data();
    e.poolSize = std::uint32_t(pool.size());
    // Read mode 1 reads through the `FILE` pointer in `userData`. `imageSize` is left unset, and
    // the open must measure the file itself.
    e.readMode = 1;
    e.userData = file;
    // Both faces of the file are found, the same as from a memory image.
    EXPECT_EQ(OpenFontEngine(&e), 2);
    EXPECT_EQ(e.imageSize, bytes.size());
    EXPECT_EQ(e.faceIds[1], 5);
    ASSERT_EQ(ApplySelection(&e), 0);
    EXPECT_EQ(MapCodeToGlyph(&e, 0x42), 2);
    // The file is closed only after the last engine call, since every read goes through it.
    std::fclose(file);
}

TEST(FontEngineOpen, ReadsNeverPassTheImage) {
    tools::ByteVector bytes = Build({SimpleFace()});
    // An information block offset far past the end reads zeros: version 0.0.
    Put32(bytes, kHdrInfo, 0x7FFFFFF0);
    EXPECT_EQ(TEngine(bytes).result, -22);
    TEngine e(Build({SimpleFace()}));
    std::uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Eight bytes starting two before the end: the read reports failure. `out[2]` to `out[7]` lie
    // past the image and must come back zero, not left at 1.
    EXPECT_FALSE(FontRead(e.get(), std::uint32_t(e.image.size()) - 2, 8, out));
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[7], 0);
}

// ---- code mapping --------------------------------------------------------------

TEST(CodeMapping, CodePageConversions) {
    // Each entry is code page, code and expected index, with 0xFFFF meaning no index. For 932,
    // leads run from 0x81 and each lead has 188 trails (0x40-0xFC without 0x7F). So 0x9FFC is lead
    // 30 and trail 187: 30 x 188 + 187 = 5827, and 0xE040 continues at 5828. 0x8180 is 63 because
    // the 63 trails 0x40-0x7E come first. 949 0xFEFE is the last cell of a 94 x 94 grid. Code page
    // 1252 passes codes through.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> cases = {
        {932, 0x8140, 0},      {932, 0x9FFC, 5827},      {932, 0xE040, 5828},
        {932, 0x817F, 0xFFFF}, {932, 0x8180, 63},        {932, 0xA040, 0xFFFF},
        {936, 0xA1A1, 0},      {936, 0xA221, 8836 + 94}, {949, 0xFEFE, 93 * 94 + 93},
        {936, 0xA1A0, 0xFFFF}, {950, 0xA140, 0},         {950, 0xA1A1, 63},
        {950, 0x8E40, 14758},  {950, 0x8140, 17741},     {950, 0xA17F, 0xFFFF},
        {1252, 0x41, 0x41},
    };
    for (const auto& [page, code, index] : cases)
        EXPECT_EQ(ConvertCodePage(page, code), index) << page << " " << code;
}

TEST(CodeMapping, FacesMapThroughTheirCodePageOrTheSelector) {
    tools::TFaceSpec face = SimpleFace();
    face.charMap.clear();
    face.codePage = 932;
    // The face has no character map but names code page 932, so mapping goes through the same
    // conversion as `ConvertCodePage`: 0x9FFC gives 5827.
    TEngine e(Build({face}));
    ASSERT_EQ(ApplySelection(e.get()), 0);
    EXPECT_EQ(MapCodeToGlyph(e.get(), 0x9FFC), 5827);
    face.codePage = 0;
    TEngine bySelector(Build({face}));
    // With no code page in the face, the engine's selector chooses one; selector 1 gives the 950
    // result of 63 for 0xA1A1.
    bySelector->codePageSelector = 1; // 950
    ApplySelection(bySelector.get());
    EXPECT_EQ(MapCodeToGlyph(bySelector.get(), 0xA1A1), 63);
    // Selector 9 is not a known page, and mapping then fails with -13.
    bySelector->codePageSelector = 9;
    ApplySelection(bySelector.get());
    EXPECT_EQ(MapCodeToGlyph(bySelector.get(), 0xA1A1), -13);
    // Selector 0xFFFF without a map or code page: ASCII maps to itself.
    bySelector->codePageSelector = 0xFFFF;
    ApplySelection(bySelector.get());
    EXPECT_EQ(MapCodeToGlyph(bySelector.get(), 0x41), 0x41);
    EXPECT_EQ(MapCodeToGlyph(bySelector.get(), 0x3042), -2);
    // Selector 0xFFFE treats any code as a glyph index, with no lookup at all.
    bySelector->codePageSelector = 0xFFFE;
    ApplySelection(bySelector.get());
    EXPECT_EQ(MapCodeToGlyph(bySelector.get(), 0x1234), 0x1234);
}

TEST(CodeMapping, CharacterMapKinds) {
    tools::TFaceSpec face = SimpleFace();
    TEngine sm(Build({face}));
    ApplySelection(sm.get());
    EXPECT_EQ(MapCodeToGlyph(sm.get(), 0x42), 2);
    EXPECT_EQ(MapCodeToGlyph(sm.get(), 0x3042), 99);
    // 0x44 is not in the segment map, which gives -19 for "not found".
    EXPECT_EQ(MapCodeToGlyph(sm.get(), 0x44), -19);

    // Unlisted entries are 0xFFFF, which the lookup treats as unmapped and answers -19.
    std::vector<std::uint16_t> direct(0xA001, 0xFFFF);
    direct[0x41] = 7;
    direct[0xA000] = 9; // reached by code 0xFA00
    face.charMap = tools::DirectCharMap(direct, false);
    TEngine ct(Build({face}));
    ApplySelection(ct.get());
    EXPECT_EQ(MapCodeToGlyph(ct.get(), 0x41), 7);
    // Code 0xA000 does not reach entry 0xA000, and 0xF9FF is unmapped. Code 0xFA00 reaches entry
    // 0xA000, so codes from 0xFA00 are folded down onto the table.
    EXPECT_EQ(MapCodeToGlyph(ct.get(), 0xA000), -19);
    EXPECT_EQ(MapCodeToGlyph(ct.get(), 0xF9FF), -19);
    EXPECT_EQ(MapCodeToGlyph(ct.get(), 0xFA00), 9);
    // The compact form of the same direct map answers 0x41 but not 0x100.
    face.charMap = tools::DirectCharMap(direct, true);
    TEngine small(Build({face}));
    ApplySelection(small.get());
    EXPECT_EQ(MapCodeToGlyph(small.get(), 0x41), 7);
    EXPECT_EQ(MapCodeToGlyph(small.get(), 0x100), -19);
    // A map of the recognised "RB" kind still answers -19 for 0x41.
    face.charMap = {'R', 'B', 2, 0, 0, 1, 0, 0x41, 0, 0x42, 0, 0};
    TEngine rb(Build({face}));
    ApplySelection(rb.get());
    EXPECT_EQ(MapCodeToGlyph(rb.get(), 0x41), -19);
    // An unknown map kind fails with -3, a different error from a code that is merely missing.
    face.charMap = {'X', 'Y', 1, 0};
    TEngine bad(Build({face}));
    ApplySelection(bad.get());
    EXPECT_EQ(MapCodeToGlyph(bad.get(), 0x41), -3);
}

TEST(CodeMapping, CodesBelow256AreCachedUnlessTheSelectorIsGlyphIndices) {
    TEngine e(Build({SimpleFace()}));
    ApplySelection(e.get());
    EXPECT_EQ(MapCodeToGlyph(e.get(), 0x41), 1);
    // The first lookup of a code below 256 stores its glyph in `codeCache`.
    EXPECT_EQ(e->codeCache[0x41], 1);
    e->codeCache[0x41] = 42; // a second lookup is answered from the cache
    // Overwriting the cache entry changes the answer, which shows the cache is read before the
    // map.
    EXPECT_EQ(MapCodeToGlyph(e.get(), 0x41), 42);
    e->codePageSelector = 0xFFFE;
    ApplySelection(e.get());
    // With selector 0xFFFE the cached 42 is ignored and the code itself comes back.
    EXPECT_EQ(MapCodeToGlyph(e.get(), 0x41), 0x41);
}

TEST(CodeMapping, CodesOfTheOtherScriptUseTheCompanionFace) {
    tools::TFaceSpec latin = SimpleFace(0), kana = SimpleFace(1);
    latin.codePage = 1252;
    // The Latin face maps only 0x41 and names face 1 as its companion. The kana face maps only
    // 0x3042.
    latin.charMap = tools::SegmentCharMap({{0x41, 3}});
    latin.companion = 1;
    kana.charMap = tools::SegmentCharMap({{0x3042, 44}});
    TEngine e(Build({latin, kana}));
    ASSERT_EQ(ApplySelection(e.get()), 0);
    // 0x3042 is not in the Latin face's map, so the lookup answers from the companion face's map.
    EXPECT_EQ(MapCodeToGlyph(e.get(), 0x3042), 44);
    EXPECT_EQ(e->current->faceId, 1); // the companion stays selected...
    EXPECT_EQ(e->face, 0);            // ...while the requested face is put back
    // The next selection sees the current face differs from the requested one and switches back to
    // face 0.
    EXPECT_EQ(ApplySelection(e.get()), 0);
    EXPECT_EQ(e->current->faceId, 0);
}

// ---- selection ------------------------------------------------------------------

TEST(Selection, RunsOnlyWhenAnInputChangedAndForgetsFailures) {
    // Selection is cached: it is redone only after an input changes, and it is always retried
    // after a failure.
    TEngine e(Build({SimpleFace()}));
    ASSERT_EQ(ApplySelection(e.get()), 0);
    // Poking `usedY` shows whether the next call recomputes: a recompute writes the real used size
    // back.
    e->current->usedY = 0; // marks whether the next call does the work again
    EXPECT_EQ(ApplySelection(e.get()), 0);
    EXPECT_EQ(e->current->usedY, 0);
    e->codePageSelector = 2;
    EXPECT_EQ(ApplySelection(e.get()), 0);
    // Changing only the code page selector reruns the whole selection, which rewrites `usedY` to
    // the 24-pixel size.
    EXPECT_EQ(e->current->usedY, 24);
    // A failed selection is retried (and fails again), not answered with 0.
    e->face = 99;
    EXPECT_EQ(ApplySelection(e.get()), -4);
    EXPECT_EQ(ApplySelection(e.get()), -4);
    e->face = 0;
    // Render mode 3 is refused with -40, and again on the retry.
    e->renderMode = 3;
    EXPECT_EQ(ApplySelection(e.get()), -40);
    EXPECT_EQ(ApplySelection(e.get()), -40);
}

TEST(Selection, SizeSubstitutionsAndEvenSizes) {
    tools::TFaceSpec face = SimpleFace();
    tools::ByteVector srsz = TableBytes(Tag(kTblSRSZ), 24);
    // One SRSZ pair substitutes size 16 with 15.
    Put32(srsz, kSrszCount, 1);
    Put32(srsz, kSrszPairs, 16);
    Put32(srsz, kSrszPairs + 4, 15);
    face.tables.emplace_back(Tag(kTblSRSZ), srsz);
    // One TFST record covers y sizes 30 to 40 in gray mode, giving the used y as 50 percent.
    tools::ByteVector tfst = TableBytes(Tag(kTblTFST), 24 + 16);
    Put32(tfst, kTfstCount, 1);
    Put32(tfst, kTfstRecSize, 16);
    Put16(tfst, kTfstRecords + 0, 30); // y 30-40
    Put16(tfst, kTfstRecords + 2, 40);
    Put32(tfst, kTfstRecords + 8, 0x2 | 0x08); // gray mode, y as a percentage
    Put16(tfst, kTfstRecords + 12, 50);
    face.tables.emplace_back(Tag(kTblTFST), tfst);
    TEngine e(Build({face}));
    const std::vector<std::tuple<int, int, int, std::uint32_t, int, int>> cases = {
        // x, y, mode, extra options -> used y, used x
        {16, 16, 0, 0, 15, 15}, {8, 16, 0, 0, 16, 8},   {13, 13, 0, 0x200, 12, 12},
        {32, 32, 2, 0, 16, 32}, {32, 32, 0, 0, 32, 32},
    };
    // The same engine is reused across cases, so each change of size, mode or options must trigger
    // a fresh selection. 16x16 becomes 15x15 by substitution, while 8x16 keeps both sizes. Option
    // 0x200 turns 13 into the even 12. In gray mode 32x32 falls in the TFST range and y becomes 50
    // percent of 32, which is 16. The same size in mode 0 is untouched.
    for (const auto& [x, y, mode, extra, uy, ux] : cases) {
        e->xSize = std::uint16_t(x);
        e->ySize = std::uint16_t(y);
        e->renderMode = std::uint16_t(mode);
        e->extraOptions = extra;
        ASSERT_EQ(ApplySelection(e.get()), 0);
        EXPECT_EQ(e->current->usedY, uy) << x << "x" << y << " mode " << mode;
        EXPECT_EQ(e->current->usedX, ux);
    }
}

TEST(Selection, BoldExtraAndGrayDefaults) {
    TEngine e(Build({SimpleFace()}));
    // Style 2 makes bold; the extra width is 256 at 12 and 23 pixels and 512 at 48 pixels.
    e->style = 2;
    for (const auto& [size, extra] :
         std::vector<std::pair<int, int>>{{23, 256}, {48, 512}, {12, 256}}) {
        e->xSize = e->ySize = std::uint16_t(size);
        ASSERT_EQ(ApplySelection(e.get()), 0);
        EXPECT_EQ(e->current->boldExtra, extra) << size;
    }
    e->style = 0;
    e->renderMode = 2;
    struct TCase {
        int size, w1, w2, w3, gray1;
    };
    // With no GPMT table, gray mode takes its weights and `gray1` from the size alone. The 180 at
    // 24 pixels is the weight that `GetBitmapBox` uses in `LineHeightAndBitmapBox`.
    for (const TCase& c : std::vector<TCase>{{11, 100, 100, 90, 100},
                                             {24, 180, 180, 180, 128},
                                             {18, 135, 135, 135, 140},
                                             {14, 128, 128, 128, 120}}) {
        e->xSize = e->ySize = std::uint16_t(c.size);
        ASSERT_EQ(ApplySelection(e.get()), 0);
        const TFaceRecord* f = e->current;
        EXPECT_EQ(f->w1, c.w1) << c.size;
        EXPECT_EQ(f->w2, c.w2);
        EXPECT_EQ(f->w3, c.w3);
        EXPECT_EQ(f->gray1, c.gray1);
        EXPECT_EQ(f->gray2, 1u);
        EXPECT_EQ(e->grayLevel, 10);
    }
}

TEST(Selection, StrokeWeightRangesAndStyleTables) {
    tools::TFaceSpec face = SimpleFace();
    tools::ByteVector mwdt = TableBytes(Tag(kTblMWDT), 4 + 4 * 12);
    // The range list starts where the table currently ends. Each range is five 32-bit words: first
    // size, last size and three weights.
    const std::uint32_t list = std::uint32_t(mwdt.size());
    Put32(mwdt, kMwdtSets + 4, 2);
    Put32(mwdt, kMwdtSets + 8, list);
    const std::uint32_t ranges[2][5] = {{1, 12, 1, 2, 3}, {13, 20, 4, 5, 6}};
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 5; ++k)
            Put32(mwdt, list + 20 * r + 4 * k, ranges[r][k]);
    }
    face.tables.emplace_back(Tag(kTblMWDT), mwdt);
    TEngine e(Build({face}));
    // Size 10 falls in range 1-12 and size 16 in range 13-20. Weights are scaled by 256, so 1
    // becomes 256. Size 25 is outside both ranges and gets 256 for each weight.
    const std::vector<std::tuple<int, int, int>> cases = {{10, 1, 2}, {16, 4, 5}, {25, 1, 1}};
    for (const auto& [size, w1, w2] : cases) {
        e->xSize = e->ySize = std::uint16_t(size);
        ASSERT_EQ(ApplySelection(e.get()), 0) << size;
        EXPECT_EQ(e->current->w1, w1 * 256) << size;
        EXPECT_EQ(e->current->w2, w2 * 256);
    }
    e->xSize = e->ySize = 0;
    // A zero size fails selection with -16 even with valid weight ranges.
    EXPECT_EQ(ApplySelection(e.get()), -16);

    // "GDMT" of the wrong version, and one whose entry names another size.
    tools::TFaceSpec styled = SimpleFace();
    tools::ByteVector gdmt = TableBytes(Tag(kTblGDMT), 28 + 8 * 40);
    Put32(gdmt, kGdmtVersion, 1);
    styled.tables.emplace_back(Tag(kTblGDMT), gdmt);
    // The GDMT version is checked at selection, not at open, and version 1 fails there with -61.
    EXPECT_EQ(ApplySelection(TEngine(Build({styled})).get()), -61);
    Put32(styled.tables.back().second, kGdmtVersion, 0);
    Put32(styled.tables.back().second, kGdmtFirst, 10);
    Put32(styled.tables.back().second, kGdmtLast, 40);
    // Entries are 8 bytes for sizes 10 to 40. Byte 0 names the size, byte 1 the style parameter,
    // byte 2 the weight, byte 5 the gamma index and bytes 6-7 the stroke style. The entry for 24
    // names 23 instead.
    for (int s = 10; s <= 40; ++s) {
        tools::ByteVector& t = styled.tables.back().second;
        const std::uint32_t at = kGdmtEntries + 8 * (s - 10);
        Put8(t, at, std::uint8_t(s == 24 ? 23 : s));
        Put8(t, at + 1, 200);
        Put8(t, at + 2, std::uint8_t(s));
        Put8(t, at + 5, 7);
        Put16(t, at + 6, 12);
    }
    TEngine g(Build({styled}));
    g->xSize = g->ySize = 30;
    ASSERT_EQ(ApplySelection(g.get()), 0);
    EXPECT_EQ(g->current->styleParameter, 200);
    // At 30 pixels the entry for 30 is used, and its weight byte is 30.
    EXPECT_EQ(g->current->styleWeights[0], 30);
    EXPECT_EQ(g->current->gammaIndex, 7);
    EXPECT_EQ(g->strokeStyle, 12);
    g->xSize = g->ySize = 24;
    // At 24 the entry names size 23, and selection refuses the mismatch with -62.
    EXPECT_EQ(ApplySelection(g.get()), -62);
}

TEST(Selection, LayoutsPatchTableAndGrayTableErrors) {
    tools::TFaceSpec face = SimpleFace();
    tools::ByteVector flat = TableBytes(Tag(kTblFLAT), 24 + 24 * 16);
    Put32(flat, kFlatCount, 16);
    Put32(flat, kFlatRecSize, 24);
    for (int i = 0; i < 16; ++i)
        Put32(flat, kFlatRecords + 24 * i + 16, 3);    // both modes, any size
    Put16(flat, kFlatRecords + 4, std::uint16_t(-10)); // x offset of the first
    face.tables.emplace_back(Tag(kTblFLAT), flat);
    // Sixteen layout records are refused with -75, while the same table with a count of 2 is
    // accepted.
    EXPECT_EQ(ApplySelection(TEngine(Build({face})).get()), -75);
    Put32(face.tables.back().second, kFlatCount, 2);
    TEngine e(Build({face}));
    ASSERT_EQ(ApplySelection(e.get()), 0);
    EXPECT_EQ(e->current->layoutCount, 2);
    // The 16-bit x offset is read back signed, so -10 survives.
    EXPECT_EQ(e->current->layouts[0].xOffset, -10);
    EXPECT_EQ(e->current->layouts[0].ySize, 24);
    // Format 2 needs "MLGT".
    Put8(face.tables.back().second, kFlatFormat, 2);
    // Format 2 without an MLGT table fails at selection with -76.
    EXPECT_EQ(ApplySelection(TEngine(Build({face})).get()), -76);

    tools::TFaceSpec patched = SimpleFace();
    tools::ByteVector gdht = TableBytes(Tag(kTblGDHT), 28 + 16 * 2);
    Put32(gdht, kGdhtVersion, 1);
    Put32(gdht, kGdhtCount, 2);
    Put32(gdht, kGdhtRecSize, 16);
    Put32(gdht, kGdhtBufSize, 128);
    // Two patch records keyed by x size, y size and first patch. The default 24-pixel selection
    // matches the second record, so `patchFirst` is 7 and a patch buffer is set up.
    const int keys[2][3] = {{20, 20, 5}, {24, 24, 7}};
    for (int r = 0; r < 2; ++r) {
        Put16(gdht, kGdhtRecords + 16 * r, std::uint16_t(keys[r][0]));
        Put16(gdht, kGdhtRecords + 16 * r + 2, std::uint16_t(keys[r][1]));
        Put16(gdht, kGdhtRecords + 16 * r + 4, std::uint16_t(keys[r][2]));
        Put16(gdht, kGdhtRecords + 16 * r + 8, 16);
    }
    patched.tables.emplace_back(Tag(kTblGDHT), gdht);
    TEngine p(Build({patched}));
    ASSERT_EQ(ApplySelection(p.get()), 0);
    EXPECT_TRUE(p->current->patchesEnabled);
    EXPECT_EQ(p->current->patchFirst, 7);
    EXPECT_NE(p->current->patchBuffer, nullptr);
    Put32(patched.tables.back().second, kGdhtCount, 256);
    // A count of 256 records is refused with -68, and version 2 with -67.
    EXPECT_EQ(ApplySelection(TEngine(Build({patched})).get()), -68);
    Put32(patched.tables.back().second, kGdhtVersion, 2);
    EXPECT_EQ(ApplySelection(TEngine(Build({patched})).get()), -67);

    tools::TFaceSpec gray = SimpleFace();
    tools::ByteVector gpmt = TableBytes(Tag(kTblGPMT), 24 + 16);
    Put32(gpmt, kGpmtVersion, 1);
    // One GPMT entry for size 24 gives 99 for `gray1`, 300 for `w1` and 12 for the gray level.
    Put32(gpmt, kGpmtFirst, 24);
    Put32(gpmt, kGpmtLast, 24);
    Put16(gpmt, kGpmtEntries, 24);
    Put16(gpmt, kGpmtEntries + 2, 99);
    Put16(gpmt, kGpmtEntries + 4, 300);
    Put16(gpmt, kGpmtEntries + 10, 12);
    gray.tables.emplace_back(Tag(kTblGPMT), gpmt);
    TEngine g(Build({gray}));
    // GPMT is only consulted in gray mode, so render mode 2 is set before selecting.
    g->renderMode = 2;
    ASSERT_EQ(ApplySelection(g.get()), 0);
    EXPECT_EQ(g->current->w1, 300);
    EXPECT_EQ(g->current->gray1, 99);
    EXPECT_EQ(g->grayLevel, 12);
    // An entry naming 23 for the 24 slot fails with -48. Version 2 fails with -47 before the
    // entries are read.
    Put16(gray.tables.back().second, kGpmtEntries, 23);
    TEngine g2(Build({gray}));
    g2->renderMode = 2;
    EXPECT_EQ(ApplySelection(g2.get()), -48);
    Put32(gray.tables.back().second, kGpmtVersion, 2);
    TEngine g3(Build({gray}));
    g3->renderMode = 2;
    EXPECT_EQ(ApplySelection(g3.get()), -47);
}

TEST(Selection, LineHeightAndBitmapBox) {
    TEngine e(Build({SimpleFace()}));
    e->renderMode = 2;
    ASSERT_EQ(ApplySelection(e.get()), 0);
    // (24 x (224 + 32) + 128) >> 8.
    EXPECT_EQ(GetLineHeight(e.get()), 24);
    std::int32_t w, h;
    // The box for a 24 x 24 glyph, answered in pixels in gray mode.
    ASSERT_EQ(GetBitmapBox(e.get(), 24, 24, &w, &h), 1);
    // 24 + (2 x 180 + 255) / 256 + 3.
    EXPECT_EQ(w, 29);
    EXPECT_EQ(h, 29);
    e->renderMode = 0;
    ASSERT_EQ(ApplySelection(e.get()), 0);
    ASSERT_EQ(GetBitmapBox(e.get(), 24, 24, &w, &h), 1);
    // In 1-bit mode the weights are one pixel (256), giving 24 + 1 + 1 + 3 = 29 bits per row. That
    // is rounded up to 4 bytes.
    EXPECT_EQ(w, (24 + 2 + 3 + 7) / 8); // bytes in 1-bit mode (weights of 1 pixel)
    EXPECT_EQ(h, 24 + 2 + 3);
    // "BHTT": an entry naming the size, else the default ratio.
    tools::TFaceSpec face = SimpleFace();
    tools::ByteVector bhtt = TableBytes(Tag(kTblBHTT), 40 + 12);
    // BHTT has a unit of 100, a row ratio of 150 and a line ratio of 125, plus one 12-byte entry
    // that gives size 24 a box of 40 rows and a line of 30.
    Put32(bhtt, kBhttUnits, 100);
    Put32(bhtt, kBhttRows, 150);
    Put32(bhtt, kBhttLine, 125);
    Put32(bhtt, kBhttEntrySize, 12);
    Put32(bhtt, kBhttCount, 1);
    Put32(bhtt, kBhttEntries, 24);
    Put32(bhtt, kBhttEntries + 4, 40);
    Put32(bhtt, kBhttEntries + 8, 30);
    face.tables.emplace_back(Tag(kTblBHTT), bhtt);
    TEngine b(Build({face}));
    ASSERT_EQ(ApplySelection(b.get()), 0);
    EXPECT_EQ(GetLineHeight(b.get()), 30);
    EXPECT_EQ(b->boxRows, 40);
    b->xSize = b->ySize = 20;
    ASSERT_EQ(ApplySelection(b.get()), 0);
    // Size 20 has no entry, so the ratios apply. The line is (20 x 125 + 50) / 100 = 25 and the
    // rows are 20 x 150 / 100 = 30.
    EXPECT_EQ(GetLineHeight(b.get()), 25); // (20 x 125 + 50) / 100
    EXPECT_EQ(b->boxRows, 30);
    // A zero unit does not divide: the table's default is not used.
    Put32(face.tables.back().second, kBhttUnits, 0);
    TEngine z(Build({face}));
    z->xSize = z->ySize = 20;
    ASSERT_EQ(ApplySelection(z.get()), 0);
    // With a zero unit the ratios are skipped. The line is then (20 x 256 + 128) >> 8 = 20 from
    // the face metrics.
    EXPECT_EQ(GetLineHeight(z.get()), 20);
}

TEST(Metrics, FaceMetricsAndLineDecorations) {
    TEngine e(Build({SimpleFace(3)}));
    TFaceMetrics m;
    // Metrics are looked up by face ID: no face has ID 4, giving -4.
    EXPECT_EQ(GetFaceMetrics(e.get(), 4, &m), -4);
    ASSERT_EQ(GetFaceMetrics(e.get(), 3, &m), 1);
    EXPECT_EQ(m.ascent, 224);
    EXPECT_EQ(m.raw[0], 3); // the face ID as the record's first word
    ASSERT_EQ(ApplySelection(e.get()), 0);
    // `d[0]` is the underline and `d[1]` the second line. `CFontLibMbf` reports the same rows of
    // 25 and 15 in `SizesStylesPlanesAndMetrics`.
    TLineDecoration d[2];
    std::int16_t reference = 0;
    ComputeLineDecorations(e.get(), 0, d, &reference);
    // S = 24, A = 24, U = 256, d = (24 x 256 + 12) / 24 = 256; P = -16, W = 12:
    // row (256 + 16) x 24 / 256 - 24 + 24 = 25; start 255 - |(-384) mod 256| = 127;
    // end (28 x 24) mod 256 = 160; rows ((288 - 127 + 255) + 255) / 256 = 2.
    EXPECT_EQ(reference, 24);
    EXPECT_EQ(d[0].row, 25);
    EXPECT_EQ(d[0].startCoverage, 127);
    EXPECT_EQ(d[0].endCoverage, 160);
    EXPECT_EQ(d[0].rows, 2);
    // Second line at P = 96: row (256 - 96) x 24 / 256 = 15; start 255 - 0; end (108 x 24) mod 256
    // = 32.
    EXPECT_EQ(d[1].row, 15);
    EXPECT_EQ(d[1].startCoverage, 255);
    EXPECT_EQ(d[1].endCoverage, 32);
    // Decoration units of 0 give no decorations instead of a division by zero.
    tools::TFaceSpec face = SimpleFace();
    face.metrics.decorationUnits = 0;
    TEngine z(Build({face}));
    ApplySelection(z.get());
    ComputeLineDecorations(z.get(), 0, d, &reference);
    // Only the row count is checked for the zero-unit face.
    EXPECT_EQ(d[0].rows, 0);
}

// ---- CFontLibMbf -------------------------------------------------------------------

std::uint8_t* CopyImage(const tools::ByteVector& bytes) {
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    return image;
}

TEST(FontLibMbf, OpenCloseAndOperationsWithoutAFont) {
    CFontLibMbf lib(0x40000);
    // `PoolSize` reads back 0x40000, the size the library was built with.
    EXPECT_EQ(CFontLibMbf::PoolSize(), 0x40000u);
    std::uint8_t keep[4] = {0, 0, 0, 0};
    // An open of size 0 answers 0 and leaves no engine, so every later call answers 0 or null.
    EXPECT_EQ(lib.OpenFont(keep, 0), 0); // the image stays the caller's
    EXPECT_EQ(lib.Engine(), nullptr);
    EXPECT_EQ(lib.SetSizeAndStyle(24, 0), 0);
    EXPECT_EQ(lib.GetFontLineHeight(), 0);
    EXPECT_EQ(lib.GetCharAdvance(0x41, 5), 0);
    EXPECT_EQ(lib.RenderChar(0x41, 0, 0), nullptr);
    TLineDecoration d;
    EXPECT_EQ(lib.GetUnderLineInfo(&d), 0);
    // An image without the marker: no face.
    auto* empty = new std::uint8_t[64]();
    // A 64-byte zero image does create an engine, but with no face in it. The engine's own
    // selection then fails with -4.
    EXPECT_EQ(lib.OpenFont(empty, 64), 0);
    EXPECT_EQ(lib.SetSizeAndStyle(24, 0), 0);
    EXPECT_EQ(ApplySelection(lib.Engine()), -4);
    EXPECT_EQ(lib.OpenFont(nullptr, 0), 0);
}

// An open that fails after a face was read (a later face of an unknown version; the pool
// running out at any point of the open) leaves no face: every later call fails cleanly.
TEST(FontLibMbf, AFailedOpenLeavesNoFaceToDrawWith) {
    tools::TFaceSpec unknown = SimpleFace(1);
    unknown.major = 2;
    unknown.minor = 0;
    const tools::ByteVector twoFaces = Build({SimpleFace(0), SimpleFace(1)});
    std::vector<std::pair<tools::ByteVector, int>> cases{
        {Build({SimpleFace(0), unknown}), 0x40000}};
    // Pool sizes grow in steps of 256 from 1024 until two faces open. Every smaller size becomes a
    // case, and over 100 are required.
    for (int pool = 1024;; pool += 256) {
        CFontLibMbf probe(pool);
        if (probe.OpenFont(CopyImage(twoFaces), std::uint32_t(twoFaces.size())) == 1)
            break;
        cases.emplace_back(twoFaces, pool);
    }
    ASSERT_GT(cases.size(), 100u);
    for (const auto& [bytes, pool] : cases) {
        SCOPED_TRACE(pool);
        CFontLibMbf lib(pool);
        ASSERT_EQ(lib.OpenFont(CopyImage(bytes), std::uint32_t(bytes.size())), 0);
        ASSERT_NE(lib.Engine(), nullptr);
        EXPECT_EQ(lib.Engine()->faceCount, 0);
        EXPECT_EQ(lib.SetSizeAndStyle(24, 0), 0);
        EXPECT_EQ(lib.SetGrayMode(1), 0);
        EXPECT_EQ(lib.GetFontLineHeight(), 0);
        // `GetCharAdvance` adds an error to the base, here 5 + `kErrNoFace`, for plane 0 and plane
        // 1 alike.
        EXPECT_EQ(lib.GetCharAdvance(0x41, 5), 5 + kErrNoFace);
        EXPECT_EQ(lib.GetCharAdvance(0x10041, 5), 5 + kErrNoFace);
        // The cleared bitmap of a font without faces: nothing was ever sized for it.
        const TGlyphBitmap* bitmap = lib.RenderChar(0x42, 0, 20);
        EXPECT_TRUE(bitmap == nullptr || bitmap->bits == nullptr);
        EXPECT_EQ(lib.RenderChar(0x10042, 0, 20), nullptr);
    }
}

TEST(FontLibMbf, TheLineHeightIsFaceIdZerosWhicheverSlotHoldsIt) {
    // Face 3 in the first slot (an em of 256 units), face 0 in the second (ascent and descent
    // of two ems): at 24 pixels face 0 measures 48, and face 3 stays selected.
    const tools::ByteVector bytes = Build(
        enginetest::ParseFaces("face 3\nglyph 0 1:0,0\nmap 0x41=0\n"
                               "face 0\nmetrics units=256 ascent=448 descent=64\nglyph 0 1:0,0\n"
                               "map 0x41=0\n"));
    CFontLibMbf lib(0x40000);
    ASSERT_EQ(lib.OpenFont(CopyImage(bytes), std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetSizeAndStyle(24, 0), 1);
    // Face 0's ascent plus descent is 512 units, two ems of 256, so 24 pixels give 48 even though
    // face 3 is selected.
    EXPECT_EQ(lib.GetFontLineHeight(), 48);
    EXPECT_EQ(lib.Engine()->face, 3);
    // The engine's own line height is still face 3's, at 24 pixels.
    EXPECT_EQ(GetLineHeight(lib.Engine()), 24);
}

TEST(FontLibMbf, APlaneThatCannotBeSelectedIsMissingEveryTime) {
    // Plane 1's face refuses gray selections at 20 pixels (its "GPMT" entry names 21: -48);
    // planes 2-8 have slots the open left empty (the font has two faces) and planes 9 and above
    // have no slot (-4): none of them is face ID 0. Asked twice, each such code is missing, with
    // the selection's own error added to the base, and plane 0 stays as it was.
    const tools::ByteVector bytes = Build(enginetest::ParseFaces(
        "face 0\nglyph 0 1:0,0\nmap 0x41=0\n"
        "face 1\nglyph 0 1:0,0\nmap 0x41=0\ntable GPMT pad:8 u32:0 u32:20 u32:20 u16:21 "
        "u16:256 u16:180 u16:180 u16:180 u16:10 u32:1\n"));
    CFontLibMbf lib(0x40000);
    ASSERT_EQ(lib.OpenFont(CopyImage(bytes), std::uint32_t(bytes.size())), 1);
    // Gray mode is set before the size, so the 20-pixel selection checks plane 1's GPMT entry.
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    ASSERT_EQ(lib.SetSizeAndStyle(20, 0), 1);
    // The advance is added to the base: 5 + 20 = 25 at 20 pixels.
    ASSERT_EQ(lib.GetCharAdvance(0x41, 5), 25);
    for (const auto& [code, error] :
         {std::pair{0x10041u, -48}, std::pair{0x20041u, -4}, std::pair{0x80041u, -4},
          std::pair{0x90041u, -4}, std::pair{0x110041u, -4}}) {
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(testing::Message() << std::hex << code << " time " << time);
            EXPECT_EQ(lib.GetCharAdvance(code, 5), 5 + error);
            EXPECT_EQ(lib.RenderChar(code, 0, 16), nullptr);
            // A failed plane leaves the request and the engine's face on plane 0.
            EXPECT_EQ(lib.Request()->plane, 0);
            EXPECT_EQ(lib.Engine()->face, 0);
        }
        EXPECT_EQ(lib.GetCharAdvance(0x41, 5), 25);
        EXPECT_NE(lib.RenderChar(0x41, 0, 16), nullptr);
    }
    // At 24 pixels plane 1 is drawn.
    ASSERT_EQ(lib.SetSizeAndStyle(24, 0), 1);
    // At 24 pixels plane 1 selects cleanly, and the advance is 5 + 24 = 29.
    EXPECT_EQ(lib.GetCharAdvance(0x10041, 5), 29);
    EXPECT_EQ(lib.Request()->plane, 1);
}

TEST(FontLibMbf, SizesStylesPlanesAndMetrics) {
    CFontLibMbf lib(0x40000);
    // A declared size of 1 byte is too small for any face, and the open answers 0.
    ASSERT_EQ(lib.OpenFont(CopyImage(Build({SimpleFace(0), SimpleFace(1)})), 1),
              0); // size 1: no face fits
    const tools::ByteVector bytes = Build({SimpleFace(0), SimpleFace(1)});
    ASSERT_EQ(lib.OpenFont(CopyImage(bytes), std::uint32_t(bytes.size())), 1);
    struct TStyle {
        int code, width, slant, bold;
    };
    for (const TStyle& s : std::vector<TStyle>{
             {11, 12, 0, 0}, {8, 24, 0, 0}, {2, 24, 1, 0}, {14, 24, 1, 1}, {6, 24, 0, 1}}) {
        ASSERT_EQ(lib.SetSizeAndStyle(24, s.code), 1) << s.code;
        EXPECT_EQ(lib.Request()->width, s.width) << s.code;
        EXPECT_EQ(lib.Request()->height, 24);
        EXPECT_EQ(lib.Request()->slant, s.slant);
        EXPECT_EQ(lib.Request()->bold, s.bold);
        EXPECT_EQ(lib.Engine()->style, std::uint32_t(s.slant | s.bold * 2));
    }
    ASSERT_EQ(lib.SetSizeAndStyle(24, 0), 1);
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    // `SetGrayMode(1)` sets the engine to render mode 2.
    EXPECT_EQ(lib.Engine()->renderMode, 2);
    EXPECT_EQ(lib.GetFontLineHeight(), 24);
    TLineDecoration d;
    ASSERT_EQ(lib.GetUnderLineInfo(&d), 1);
    // These rows match the engine's `ComputeLineDecorations` for face 0 at 24 pixels.
    EXPECT_EQ(d.row, 25);
    ASSERT_EQ(lib.GetSecondLineInfo(&d), 1);
    EXPECT_EQ(d.row, 15);
    // Plane 1 selects the second face; planes beyond the face slots are refused.
    EXPECT_GE(lib.GetCharAdvance(0x10041, 5), 5);
    EXPECT_EQ(lib.Request()->plane, 1);
    EXPECT_EQ(lib.Engine()->face, 1);
    // With only two faces, 0x90041 is on plane 9, past every face slot, so the error is added to
    // the base of 5.
    EXPECT_EQ(lib.GetCharAdvance(0x90041, 5), 5 + kErrNoFace); // the error added to the base
    EXPECT_EQ(lib.RenderChar(0x120041, 0, 0), nullptr);
    // A code without a glyph renders nothing.
    EXPECT_EQ(lib.RenderChar(0x43, 0, 20), nullptr); // glyph 50 is absent
    // A face box far larger than the em does not make a huge glyph buffer.
    tools::TFaceSpec wide = SimpleFace();
    // The box is widened to 30000 units, yet at 100 pixels the bitmap is only 2000 by 2000.
    wide.metrics.box[2] = 30000;
    wide.metrics.box[3] = 30000;
    const tools::ByteVector wideBytes = Build({wide});
    CFontLibMbf other(0x40000);
    ASSERT_EQ(other.OpenFont(CopyImage(wideBytes), std::uint32_t(wideBytes.size())), 1);
    ASSERT_EQ(other.SetGrayMode(1), 1);
    ASSERT_EQ(other.SetSizeAndStyle(100, 0), 1);
    TGlyphBitmap* big = other.RenderChar(0x41, 0, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->width, 2000);
    EXPECT_EQ(big->rows, 2000);
    TGlyphBitmap* bitmap = lib.RenderChar(0x41, 0, 20);
    ASSERT_NE(bitmap, nullptr);
    // Gray mode makes a depth of 8, and the 24-pixel glyph needs at least 24 rows.
    EXPECT_EQ(bitmap->depth, 8);
    EXPECT_GE(bitmap->rows, 24);
}

} // namespace
