// Images and palettes: packed sizes, creation, pixel reads by depth, the
// underline band, buffer hand-over, and the fixed palettes.
#include "DisplayTestSupport.h"
#include "KTCommon/DibNode.h"
#include "KTCommon/ImgNode.h"

#include <gtest/gtest.h>

using namespace disptest;

namespace {

// Reads entry i of a palette as one 32-bit value; entries sit four bytes apart.
DWORD Entry(const BYTE* palette, int i) {
    return ktdib::GetU32(palette + 4 * i);
}

} // namespace

// Rows are counted by the height's magnitude and are not padded: 10 pixels at 1 bit need 2 bytes,
// times 3 rows is 6; 5 pixels at 16 bits are 10 bytes, times 2 is 20. A height of 0 gives 0, and
// so do the 2- and 32-bit depths.
TEST(ImgNode, PackedSizesCountRowsByMagnitudeAndRefuseOtherDepths) {
    struct TCase {
        int w, h, bits;
        std::size_t size;
    };
    for (const TCase& c : {TCase{10, -3, 1, 6},
                           {3, 2, 4, 4},
                           {0, 5, 8, 5},
                           {8, 8, 32, 0},
                           {8, 0, 8, 0},
                           {5, 2, 16, 20},
                           {5, 2, 24, 30},
                           {5, 2, 2, 0}})
        EXPECT_EQ(CImgNode::GetImageSize(c.w, c.h, c.bits), c.size)
            << c.w << "x" << c.h << "@" << c.bits;
}

// Create returns 1 on success and 0 for a zero height, which leaves no buffer. Without a given
// palette the depth's palette 0 is used, and the mono palette for 1 bit. A 24-bit image keeps no
// palette even when one is passed.
TEST(ImgNode, CreateGivesZeroPixelsAndTheDepthsPalette) {
    CImgNode node;
    ASSERT_EQ(node.Create(16, 16, 8, nullptr, nullptr), 1);
    EXPECT_EQ(node.GetBufferSize(), 256u);
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(node.GetBuffer()[i], 0);
    EXPECT_EQ(node.GetPalette(), CPaletteService::GetPalette(0, 8));
    EXPECT_EQ(node.GetAdvance(), 16);
    ASSERT_EQ(node.Create(16, 16, 24, nullptr, CPaletteService::GetPalette(0, 8)), 1);
    EXPECT_EQ(node.GetPalette(), nullptr);
    EXPECT_EQ(node.Create(16, 0, 8, nullptr, nullptr), 0);
    EXPECT_EQ(node.GetBuffer(), nullptr);
    CImgNode* made = CImgNode::CreateNew(2, 2, 1, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPalette(), CPaletteService::GetMonoPalette());
    delete made;
    EXPECT_EQ(CImgNode::CreateNew(2, 2, 32, nullptr, nullptr), nullptr);
}

TEST(ImgNode, PixelsReadByDepthThroughThePalette) {
    CImgNode node;
    // Each 5-bit field is shifted left by 3, so 31 becomes 0xF8 with the low three bits clear.
    const BYTE words[4] = {0xFF, 0x7F, 0x1F, 0x00}; // 0x7FFF, 0x001F
    node.Create(2, 1, 16, words, nullptr);
    EXPECT_EQ(node.GetPixel(0, 0), 0x00F8F8F8u);
    EXPECT_EQ(node.GetPixel(1, 0), 0x00F80000u) << "blue bits 0-4";
    // Nibbles are read high first: 0x1F gives pixels 1 and 15, and the third pixel is the high
    // nibble 8 of the next byte.
    const BYTE nibbles[2] = {0x1F, 0x80}; // width 3: 1, 15, 8
    node.Create(3, 1, 4, nibbles, CPaletteService::GetPalette(1, 4));
    EXPECT_EQ(node.GetPixelSelf(0, 0), 1u);
    EXPECT_EQ(node.GetPixelSelf(1, 0), 15u);
    EXPECT_EQ(node.GetPixelSelf(2, 0), 8u);
    // GetPixel goes through the palette, while GetPixelSelf gives the raw index.
    EXPECT_EQ(node.GetPixel(0, 0), 0x00000080u) << "nature entry 1 is (128, 0, 0)";
    for (auto [c, r] : {std::pair{-1, 0}, {3, 0}, {0, 1}, {0, -1}})
        EXPECT_EQ(node.GetPixelSelf(c, r), 0u);
    // Pixel 1 is bit 0x40, so bits run from the top bit. A width of 9 needs two bytes.
    const BYTE bits[2] = {0x40, 0x00};
    node.Create(9, 1, 1, bits, CPaletteService::GetMonoPaletteInverse());
    EXPECT_EQ(node.GetPixel(1, 0), 0x000000u) << "inverse mono: a set bit is black";
    EXPECT_EQ(node.GetPixel(0, 0), 0xFFFFFFu);
}

// Inside the band a pixel below the band's level is raised to it: 100 and 0 become 200 (0xC8), and
// 230 is kept.
TEST(ImgNode, UnderlineBandRaisesLowValuesToItsRowLevels) {
    CImgNode node;
    const BYTE px[4 * 4] = {0, 100, 230, 0, 0, 0, 0, 0, 5, 5, 5, 5, 0, 0, 0, 0};
    node.Create(4, 4, 8, px, nullptr);
    node.SetUnderLineBand(200, 0, 0, 0, 1);
    EXPECT_EQ(node.GetPixel(1, 0), 0x00C8C8C8u) << "100 becomes 200";
    EXPECT_EQ(node.GetPixel(2, 0), 0x00E6E6E6u) << "230 is kept";
    EXPECT_EQ(node.GetPixel(0, 0), 0x00C8C8C8u) << "0 becomes 200";
    // A three-row band from row 1: first, middle and last levels.
    node.SetUnderLineBand(10, 20, 30, 1, 3);
    // For a three-row band, row 1 takes the first level, row 2 the middle level and row 3 the
    // last. A value of 31 is above 30 and stays.
    EXPECT_EQ(node.MapToUnderLineIndex(0, 1, 0), 10u);
    EXPECT_EQ(node.MapToUnderLineIndex(0, 2, 5), 20u);
    EXPECT_EQ(node.MapToUnderLineIndex(0, 3, 31), 31u);
    // Outside the band a negative column is 0; past the advance nothing changes.
    EXPECT_EQ(node.MapToUnderLineIndex(-1, 0, 7), 0u);
    EXPECT_EQ(node.MapToUnderLineIndex(4, 2, 0), 0u);
    // A band level beyond a 1-bit palette keeps to its last entry.
    const BYTE none[1] = {0};
    node.Create(4, 1, 1, none, CPaletteService::GetMonoPalette());
    node.SetUnderLineBand(200, 0, 0, 0, 1);
    // A level of 200 lands on the mono palette's last entry, which is white.
    EXPECT_EQ(node.GetPixel(0, 0), 0xFFFFFFu);
}

TEST(ImgNode, BuffersChangeHandsWithoutLeaksOrStalePalettes) {
    // Nodes with keys 7 and 9 do not compare equal.
    CImgNode a(7), b(9);
    EXPECT_FALSE(a == b);
    a.Create(4, 2, 8, nullptr, nullptr);
    // Attach moves the buffer and the palette from a to b and leaves a empty.
    b.Attach(&a);
    EXPECT_EQ(a.GetBuffer(), nullptr);
    EXPECT_EQ(a.GetPalette(), nullptr);
    EXPECT_EQ(b.GetBuffWidth(), 4);
    // The detached buffer belongs to the caller, who frees it with DibFree. The node's height
    // drops to 0.
    BYTE* buffer = b.Detach();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(b.GetHeight(), 0);
    ktdib::DibFree(buffer);

    // An image over a pixel store takes a buffer: the store goes, and the
    // palette no longer points into its freed colour table.
    CImgNode c(5);
    // The width comes from the DIB's info header, and the node's key stays as constructed.
    c.AttachDib(MakeDib(4, 2, 8, false, GrayTable(256)));
    ASSERT_NE(c.GetDibNode(), nullptr);
    EXPECT_EQ(c.GetKey(), 5u);
    EXPECT_EQ(c.GetBuffWidth(), 4);
    c.SetBuffer(ktdib::DibAlloc(8));
    EXPECT_EQ(c.GetDibNode(), nullptr);
    // The palette returns to the depth's palette 0, here the 8-bit one.
    EXPECT_EQ(c.GetPalette(), CPaletteService::GetPalette(0, 8));
    c.SetBuffer(ktdib::DibAlloc(8)); // the first buffer is freed (a leak fails the sanitizer run)
    // A block without a header is freed and the node stays empty.
    BYTE* junk = ktdib::DibAlloc(16);
    std::memset(junk, 0, 16);
    c.AttachDib(junk);
    EXPECT_EQ(c.GetDibNode(), nullptr);
    EXPECT_EQ(c.GetBuffer(), nullptr);
}

// At 4 pixels of 4 bits each row is 2 bytes, so the image holds 4 bytes and each one has its
// nibbles swapped: 0x12 becomes 0x21 and 0xCD becomes 0xDC.
TEST(ImgNode, SwapNibSwapsEveryByteOfTheImage) {
    CImgNode node;
    const BYTE px[4] = {0x12, 0x34, 0xAB, 0xCD};
    node.Create(4, 2, 4, px, nullptr);
    node.SwapNib();
    EXPECT_EQ(node.GetBuffer()[0], 0x21);
    EXPECT_EQ(node.GetBuffer()[3], 0xDC);
}

// IsGrayPalette gives 1 only for palette 2 at 8 bits here. It gives 0 for a null palette and for
// an 8-bit palette tested as 16-bit.
TEST(Palette, FixedPalettesAndTheirGrayTest) {
    EXPECT_EQ(CPaletteService::GetPaletteCount(4), 16);
    EXPECT_EQ(CPaletteService::GetPaletteCount(24), 0);
    EXPECT_EQ(CPaletteService::IsGrayPalette(CPaletteService::GetPalette(1, 4), 4), 0);
    EXPECT_EQ(CPaletteService::IsGrayPalette(CPaletteService::GetPalette(2, 8), 8), 1);
    EXPECT_EQ(CPaletteService::IsGrayPalette(nullptr, 8), 0);
    EXPECT_EQ(CPaletteService::IsGrayPalette(CPaletteService::GetPalette(0, 8), 16), 0);
    // Palette 2 at 4 bits runs from white at entry 0 down to black at entry 15.
    const BYTE* inverse16 = CPaletteService::GetPalette(2, 4);
    EXPECT_EQ(Entry(inverse16, 0), 0x00FFFFFFu);
    EXPECT_EQ(Entry(inverse16, 15), 0x00000000u);
    EXPECT_EQ(CPaletteService::GetPalette(2, 1), CPaletteService::GetMonoPaletteInverse());
    EXPECT_EQ(CPaletteService::GetPalette(1, 1), CPaletteService::GetMonoPalette());
    EXPECT_EQ(CPaletteService::GetPalette(3, 8), nullptr);
    EXPECT_EQ(CPaletteService::GetPalette(0, 24), nullptr);
    const BYTE* nature = CPaletteService::GetPalette(1, 8);
    EXPECT_EQ(Entry(nature, 9), 0x00F0CAA6u) << "(166, 202, 240)";
    EXPECT_EQ(Entry(nature, 10), 0x00002040u) << "red 64, green 32, blue 0";
    EXPECT_EQ(Entry(nature, 245), 0x00C0C0A0u) << "red 160, green 192, blue 192";
    EXPECT_EQ(Entry(nature, 246), 0x00F0FBFFu);
    EXPECT_EQ(Entry(CPaletteService::GetPalette(1, 4), 8), 0x00C0C0C0u);
    // Palette 0 at 4 bits is a ramp: entry 3 is 3 x 255 / 15 = 51, which is 0x33 in each channel.
    EXPECT_EQ(Entry(CPaletteService::GetPalette(0, 4), 3), 0x00333333u);
}
