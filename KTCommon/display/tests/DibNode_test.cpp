// Pixel stores: pixel access by depth and row order, colour-table lookups,
// the gray nodes' direct levels, cloning, raw exports and the clipboard copy.
#include "DisplayTestSupport.h"
#include "KTCommon/DibNode.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"

#include <gtest/gtest.h>

using namespace disptest;

// Raw values of an 8-bit gray store are table indices; GetPixel expands index 0x5A into the same
// level in red, green and blue.
TEST(DibNode, GrayAndColourTablesMapRawValuesBothWays) {
    C256GrayDibNode gray(MakeDib(4, 2, 8, false, GrayTable(256)));
    ASSERT_TRUE(gray.IsReady());
    gray.SetPixelV(1, 0, 0x5A);
    EXPECT_EQ(gray.GetPixel(1, 0), 0x005A5A5Au);
    // The gray node writes the level directly: (0 + 0 + 255) / 3.
    gray.SetPixel(2, 1, 0x000000FF);
    EXPECT_EQ(gray.GetPixelV(2, 1), 85u);

    // A generic node searches the table (entries read as 0x00RRGGBB: black, blue,
    // white); a colour that is not there takes the last index.
    C256ColorDibNode colour(MakeDib(4, 2, 8, false, {0x000000, 0x0000FF, 0xFFFFFF}));
    colour.SetPixel(0, 0, 0x00FF0000); // blue
    EXPECT_EQ(colour.GetPixelV(0, 0), 1u);
    EXPECT_EQ(colour.GetPixel(0, 0), 0x00FF0000u);
    colour.SetPixel(1, 0, 0x000000FF); // red: not in the table
    // A colour absent from the table falls back to index 255 even though only three entries were
    // given; the later offset of 1078 bytes shows the table is stored at 256 entries.
    EXPECT_EQ(colour.GetPixelV(1, 0), 255u);
    EXPECT_EQ(colour.GetPixel(1, 0), 0u) << "entry 255 of this table is black";
    colour.SetPixel(2, 0, 0x00FFFFFF);
    EXPECT_EQ(colour.GetPixelV(2, 0), 2u);

    // A 4-bit store with a 16-entry gray table maps white to the top index 15, and a pixel never
    // written stays at index 0.
    C16GrayDibNode gray16(MakeDib(3, 1, 4, false, GrayTable(16)));
    gray16.SetPixel(1, 0, 0x00FFFFFF);
    EXPECT_EQ(gray16.GetPixelV(1, 0), 15u);
    EXPECT_EQ(gray16.GetPixelV(0, 0), 0u);
}

TEST(DibNode, TrueColourRoundTripsAndRowOrderFollowsTheHeightSign) {
    CTrueColor24DibNode node(MakeDib(3, 2, 24));
    node.SetPixel(2, 1, 0x00123456);
    EXPECT_EQ(node.GetPixel(2, 1), 0x00123456u);
    // The COLORREF 0x00123456 has red 0x56, green 0x34 and blue 0x12, so the raw value reverses
    // the byte order.
    EXPECT_EQ(node.GetPixelV(2, 1), 0x00563412u) << "raw value is 0x00RRGGBB";

    // Top-down: row 0 at the start of the data; bottom-up: at the last stored row.
    for (int height : {-2, 2}) {
        // Width 9 at 1 bit needs two bytes a row, padded to a stride of 4, so a bottom-up store
        // puts screen row 0 at offset 4. Pixel 8 is the top bit of the row's second byte, hence
        // 0x80, and a raw value of 7 keeps only its low bit.
        CMonoDibNode mono(MakeDib(9, height, 1));
        mono.SetPixelV(8, 0, 7);
        const BYTE* data = mono.GetImgData();
        const std::size_t row = height < 0 ? 0 : 4;
        EXPECT_EQ(data[row + 1], 0x80) << height;
        EXPECT_EQ(mono.GetPixelV(8, 0), 1u);
        mono.SetPixelV(8, 0, 0);
        EXPECT_EQ(data[row + 1], 0x00) << height;
    }
}

TEST(DibNode, OutsideReadsGiveZeroAndWritesAreIgnored) {
    CDibNode node(MakeDib(2, 2, 8, false, GrayTable(256)));
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
        node.SetPixelV(x, y, 9);
        EXPECT_EQ(node.GetPixelV(x, y), 0u);
    }
    // The store's bytes are still zero, so none of the writes outside the rectangle reached the
    // data.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(node.GetImgData()[i], 0);
    // At 16 bits the generic node ignores raw writes and reads 0 even inside the image.
    CDibNode sixteen(MakeDib(2, 2, 16));
    sixteen.SetPixelV(0, 0, 0x1234);
    EXPECT_EQ(sixteen.GetPixelV(0, 0), 0u);
    CDibNode empty;
    EXPECT_EQ(empty.GetPixel(0, 0), 0u);
    EXPECT_FALSE(empty.IsReady());
}

TEST(DibNode, AttachRecognisesBothFormsAndChecksAKnownLength) {
    CDibNode node;
    EXPECT_EQ(node.Attach(MakeDib(3, 2, 8, true)), 1);
    // 14-byte file header, 40-byte info header, 1024-byte table and two rows of 3 bytes each
    // padded to 4.
    EXPECT_EQ(node.GetObjectSize(), 14u + 40 + 1024 + 8);
    BYTE* junk = ktdib::DibAlloc(64);
    std::memset(junk, 'x', 64);
    EXPECT_EQ(node.Attach(junk), 0);
    EXPECT_FALSE(node.IsReady());
    // A block whose rows do not fit its known length is refused.
    BYTE* block = MakeDib(3, 2, 8);
    // The known length here counts from the info header, so one byte short of the two rows is
    // refused and exactly the rows' length is accepted.
    EXPECT_EQ(node.Attach(block, 40 + 1024 + 7), 0);
    EXPECT_EQ(node.Attach(node.Detach(), 40 + 1024 + 8), 1);
}

TEST(DibNode, CloneGivesABareDibAFileHeaderAndKeepsItsPixels) {
    CDibNode node(MakeDib(3, 2, 8));
    node.GetImgData()[5] = 0xAB;
    BYTE* clone = node.CloneDib();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone[0], 'B');
    EXPECT_EQ(ktdib::GetU32(clone + 2), 14u + 40 + 1024 + 8);
    // The data offset 1078 is 14 + 40 + 1024, the new file header plus the info header and table.
    EXPECT_EQ(ktdib::GetU32(clone + 10), 1078u);
    EXPECT_EQ(clone[1078 + 5], 0xAB);
    ktdib::DibFree(clone);

    // An image size of 0 (allowed for uncompressed rows) still copies the rows.
    ktdib::PutU32(node.GetInfoHeader() + ktdib::IH_SIZEIMAGE, 0);
    // Attaching again re-reads the header, and the data size is then worked out from stride times
    // rows: 4 × 2 = 8.
    node.Attach(node.Detach());
    EXPECT_EQ(node.GetDataSize(), 8u);
    clone = node.CloneDib();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ktdib::GetU32(clone + 2), 14u + 40 + 1024 + 8);
    EXPECT_EQ(clone[1078 + 5], 0xAB);
    ktdib::DibFree(clone);
    EXPECT_EQ(CDibNode().CloneDib(), nullptr);
}

TEST(DibNode, RawExportsConvertEveryListedDepth) {
    // One row: 1-bit source 0b1010'0000 0b0000'0001 (width 16).
    CDibNode mono(MakeDib(16, -1, 1, false, {0x000000, 0x00FFFFFF}));
    mono.GetImgData()[0] = 0xA0;
    mono.GetImgData()[1] = 0x01;
    BYTE g16[8] = {};
    ASSERT_EQ(mono.ExportGray16Data(g16), 1);
    const BYTE want16[8] = {0xF0, 0xF0, 0, 0, 0, 0, 0, 0x0F};
    EXPECT_EQ(std::memcmp(g16, want16, 8), 0) << "all 16 source bits, two source bytes a row";
    BYTE g256[16] = {};
    mono.ExportGray256Data(g256);
    EXPECT_EQ(g256[0], 255);
    EXPECT_EQ(g256[1], 0);
    EXPECT_EQ(g256[15], 255);
    BYTE c24[48] = {};
    mono.ExportColor24BitData(c24);
    EXPECT_EQ(c24[0], 0xFF);
    EXPECT_EQ(c24[3], 0x00);

    // 24-bit source, width 3 (odd: the last byte's low nibble stays 0).
    CDibNode rgb(MakeDib(3, -1, 24));
    // Bytes are blue, green, red per pixel; the channel sums are 60, 600 and 129. Sixteen gray
    // levels are the sum divided by 51 (1, 11, 2), and 256 levels the sum divided by 3 (20, 200,
    // 43).
    const BYTE px[9] = {10, 20, 30, 200, 200, 200, 0, 0, 129};
    std::memcpy(rgb.GetImgData(), px, 9);
    BYTE m[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    rgb.ExportMonoData(m);
    EXPECT_EQ(m[0], 0x60) << "bits for pixels 1 and 2";
    BYTE n[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    rgb.ExportGray16Data(n);
    EXPECT_EQ(n[0], (60 / 51) << 4 | (600 / 51));
    EXPECT_EQ(n[1], (129 / 51) << 4);
    BYTE g[4] = {};
    rgb.ExportGray256Data(g);
    EXPECT_EQ(g[0], 20);
    EXPECT_EQ(g[2], 43);

    // 8-bit source into 16 gray levels; a 4-bit source leaves a mono buffer untouched.
    CDibNode eight(MakeDib(2, -1, 8, false, GrayTable(256)));
    eight.GetImgData()[0] = 255;
    eight.GetImgData()[1] = 34;
    BYTE e[4] = {};
    eight.ExportGray16Data(e);
    EXPECT_EQ(e[0], 0xF2);
    CDibNode four(MakeDib(2, -1, 4, false, GrayTable(16)));
    BYTE untouched[4] = {0x55, 0x55, 0x55, 0x55};
    // A 4-bit source reports success yet writes nothing, while a null buffer or an empty node
    // returns 0.
    EXPECT_EQ(four.ExportMonoData(untouched), 1);
    EXPECT_EQ(untouched[0], 0x55);
    EXPECT_EQ(four.ExportMonoData(nullptr), 0);
    EXPECT_EQ(CDibNode().ExportGray256Data(g), 0);
}

TEST(DibNode, CopyPutsTheDibWithoutItsFileHeaderOnTheClipboard) {
    CDibNode node(MakeDib(2, 2, 24, true));
    node.SetPixel(1, 1, 0x00332211);
    ASSERT_EQ(node.OnCopy(), 1);
    ASSERT_TRUE(plat::OpenClipboard(nullptr));
    HANDLE data = plat::GetClipboardData(plat::CF_DIB);
    ASSERT_NE(data, nullptr);
    const BYTE* p = static_cast<const BYTE*>(plat::GlobalLock(data));
    // CF_DIB data is the 40-byte info header followed by two rows of 6 bytes padded to 8; its
    // first byte is the header size, 40.
    EXPECT_EQ(plat::GlobalSize(data), 40u + 16);
    EXPECT_EQ(p[0], 40);
    CDibNode copy(ktdib::DibAlloc(56));
    std::memcpy(copy.GetBlock(), p, 56);
    // Attaching the filled block again makes the node read the copied header, so the pixel can be
    // checked through it.
    copy.Attach(copy.Detach());
    EXPECT_EQ(copy.GetPixel(1, 1), 0x00332211u);
    plat::GlobalUnlock(data);
    plat::CloseClipboard();
}

TEST(DibNode, DrawsAndStretchesOntoADeviceContext) {
    CDibNode node(MakeDib(2, 2, 8, true, {0x000000, 0x00FF0000, 0x0000FF00}));
    node.SetPixelV(0, 0, 1); // red (table entries read as 0x00RRGGBB)
    node.SetPixelV(1, 1, 2); // green
    HDC dc = plat::CreateCompatibleDC(nullptr);
    HDC display = plat::CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bitmap = plat::CreateCompatibleBitmap(display, 6, 2);
    HGDIOBJ old = plat::SelectObject(dc, bitmap);
    // Source pixel (0,0) lands at (1,0) and (1,1) at (2,1), so drawing keeps screen row order.
    node.Draw(dc, 1, 0);
    EXPECT_EQ(plat::GetPixel(dc, 1, 0), plat::RGB(255, 0, 0));
    EXPECT_EQ(plat::GetPixel(dc, 2, 1), plat::RGB(0, 255, 0));
    EXPECT_EQ(plat::GetPixel(dc, 2, 0), plat::RGB(0, 0, 0));
    // Stretching width 2 to 4 from x 2 gives each source column two device columns: column 0
    // covers 2 and 3, column 1 covers 4 and 5.
    node.StretchDraw(dc, 2, 0, 4, 2);
    EXPECT_EQ(plat::GetPixel(dc, 3, 0), plat::RGB(255, 0, 0));
    EXPECT_EQ(plat::GetPixel(dc, 5, 1), plat::RGB(0, 255, 0));
    CDibNode().Draw(dc, 0, 0); // nothing while empty
    plat::SelectObject(dc, old);
    plat::DeleteObject(bitmap);
    plat::DeleteDC(display);
    plat::DeleteDC(dc);
}
