// Graphics: raster operations against pixels written out by hand, DIB
// stretching with palettes, DIB reading and writing, clipping, lines and
// rectangles, and Japanese text.
#include "platform/gdi.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace plat;

namespace {

// A memory DC holding a top-down 32-bit DIB section whose pixels the test reads directly.
struct TCanvas {
    // Device context the DIB section stays selected into for the canvas's whole life; every test
    // draws through it.
    HDC m_dc = nullptr;
    // DIB section whose memory m_bits points into; the canvas owns it and deletes it in the
    // destructor.
    HBITMAP m_bitmap = nullptr;
    // Object that was selected into m_dc before m_bitmap; the destructor selects it back so the
    // section is no longer selected when it is deleted.
    HGDIOBJ m_old = nullptr;
    // Pixel memory of the section, one 32-bit value per pixel laid out as 0x00RRGGBB, which is why
    // the colour constants below compare directly against it.
    std::uint32_t* m_bits = nullptr;
    // Row length in pixels, needed by At because the height is not kept.
    int m_width = 0;

    // The optional pixels are written in row-major order from the top-left; there is no check that
    // their count fits width times height.
    TCanvas(int width, int height, std::initializer_list<std::uint32_t> pixels = {})
        : m_width(width) {
        BITMAPINFO info{};
        // The negative height makes the DIB top-down, so row y starts at m_bits + y * width; a
        // positive height would store the bottom row first and At would read rows upside down.
        info.bmiHeader = BITMAPINFOHEADER{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<std::uint32_t*>(bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        // Pixels not given in the list keep whatever the section was created with.
        std::size_t i = 0;
        for (std::uint32_t p : pixels)
            m_bits[i++] = p;
    }
    // Teardown runs in reverse of construction: the old object goes back in first, then the DC,
    // then the bitmap.
    ~TCanvas() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    // No bounds check: x and y must lie inside the canvas.
    std::uint32_t At(int x, int y) const { return m_bits[y * m_width + x]; }
    // Copies the first count pixels in row-major order; for a 4 x 2 canvas, All(8) covers both
    // rows.
    std::vector<std::uint32_t> All(int count) const {
        return std::vector<std::uint32_t>(m_bits, m_bits + count);
    }
};

// Colours in the DIB's 0x00RRGGBB layout, not COLORREF: R is 0xFF0000 here while RGB(255, 0, 0) is
// 0x0000FF.
constexpr std::uint32_t K = 0x000000, W = 0xFFFFFF, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF,
                        M = 0xFF00FF, Y = 0xFFFF00, C = 0x00FFFF;

} // namespace

TEST(Gdi, TransparentDrawWithXorAndXorIsPixelExact) {
    // Background, sprite with magenta as its transparent colour, and the expected result.
    TCanvas dst(4, 2, {R, G, B, W, K, Y, C, R});
    // Magenta marks the sprite's transparent pixels (indexes 0, 2, 5 and 7).
    TCanvas sprite(4, 2, {M, W, M, K, B, M, G, M});
    // The mask: 1 where the sprite is magenta (a colour-to-monochrome copy against the source's
    // background).
    HBITMAP mask = CreateBitmap(4, 2, 1, 1, nullptr);
    HDC maskDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // In the colour-to-monochrome copy that follows, source pixels equal to this background colour
    // become 1 and all others become 0, so the mask reads 1 0 1 0 / 0 1 0 1.
    SetBkColor(sprite.m_dc, RGB(255, 0, 255));
    ASSERT_TRUE(BitBlt(maskDc, 0, 0, 4, 2, sprite.m_dc, 0, 0, SRCCOPY));
    // For the mono-to-colour AND below, mask bits of 1 expand to the background colour (white, all
    // ones) and bits of 0 to the text colour (black, zero).
    SetBkColor(dst.m_dc, RGB(255, 255, 255));
    SetTextColor(dst.m_dc, RGB(0, 0, 0));
    // Step one: destination XOR sprite.
    ASSERT_TRUE(BitBlt(dst.m_dc, 0, 0, 4, 2, sprite.m_dc, 0, 0, SRCINVERT));
    // Step two: AND with the expanded mask zeroes every opaque sprite pixel and leaves dst^sprite
    // where the sprite is magenta.
    ASSERT_TRUE(BitBlt(dst.m_dc, 0, 0, 4, 2, maskDc, 0, 0, SRCAND));
    // Step three: XOR the sprite again; where zeroed this yields the sprite, and where masked
    // dst^sprite^sprite gives back the background, e.g. index 5: Y^M^M = Y.
    ASSERT_TRUE(BitBlt(dst.m_dc, 0, 0, 4, 2, sprite.m_dc, 0, 0, SRCINVERT));
    // Expected: background at the magenta indexes (R, B, Y, R), sprite everywhere else (W, K, B,
    // G).
    EXPECT_EQ(dst.All(8), (std::vector<std::uint32_t>{R, W, B, K, B, Y, G, R}));
    SelectObject(maskDc, oldMask);
    DeleteDC(maskDc);
    DeleteObject(mask);
}

TEST(Gdi, RasterOperationsCombineSourcePatternAndDestination) {
    // Each expected value follows bitwise from S, D and the green pattern P = 0x00FF00, e.g.
    // SRCAND 0x123456 & 0x0F0F0F = 0x020406, MERGEPAINT ~S | D = 0xEDCBA9 | 0x0F0F0F = 0xEFCFAF,
    // PATPAINT P | ~S | D = 0xEFFFAF.
    const std::uint32_t S = 0x123456, D = 0x0F0F0F;
    struct TCase {
        DWORD m_rop;
        std::uint32_t m_expected;
    };
    const TCase cases[] = {
        {SRCCOPY, 0x123456},     {SRCPAINT, 0x1F3F5F},   {SRCAND, 0x020406},
        {SRCINVERT, 0x1D3B59},   {NOTSRCCOPY, 0xEDCBA9}, {SRCERASE, 0x103050},
        {NOTSRCERASE, 0xE0C0A0}, {MERGECOPY, 0x003400},  {MERGEPAINT, 0xEFCFAF},
        {PATCOPY, 0x00FF00},     {PATINVERT, 0x0FF00F},  {DSTINVERT, 0xF0F0F0},
        {BLACKNESS, 0x000000},   {WHITENESS, 0xFFFFFF},  {PATPAINT, 0xEFFFAF},
    };
    TCanvas src(1, 1, {S});
    for (const TCase& c : cases) {
        // A fresh destination for each case, so one operation's result never becomes the next
        // one's D.
        TCanvas dst(1, 1, {D});
        // The selected brush is the pattern P for the codes that use one (MERGECOPY, PATCOPY,
        // PATINVERT, PATPAINT).
        HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
        HGDIOBJ old = SelectObject(dst.m_dc, brush);
        ASSERT_TRUE(BitBlt(dst.m_dc, 0, 0, 1, 1, src.m_dc, 0, 0, c.m_rop));
        EXPECT_EQ(dst.At(0, 0), c.m_expected) << std::hex << "rop " << c.m_rop;
        SelectObject(dst.m_dc, old);
        DeleteObject(brush);
    }
}

TEST(Gdi, StretchingAOneBitDibUsesItsPalette) {
    // 4 x 2, bottom-up: the first stored row is the picture's bottom row.
    struct TInfo {
        BITMAPINFOHEADER m_header;
        RGBQUAD m_colours[2];
    } info{{40, 4, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}}};
    // Index 0 red, 1 blue. Bottom row 1010, top row 0011.
    const BYTE bits[8] = {0xA0, 0, 0, 0, 0x30, 0, 0, 0};
    // An 8 x 4 stretch doubles each source pixel both ways; the stored bottom row 1010 (blue red
    // blue red) becomes the last two rows.
    const std::vector<std::uint32_t> expected = {
        R, R, R, R, B, B, B, B, //
        R, R, R, R, B, B, B, B, //
        B, B, R, R, B, B, R, R, //
        B, B, R, R, B, B, R, R, //
    };
    {
        void* sectionBits = nullptr;
        // Both the DIB section and StretchDIBits below read the same bits and colour table, so
        // each must produce the same picture.
        HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info),
                                           DIB_RGB_COLORS, &sectionBits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        // Eight bytes are two rows of one byte each, padded to four bytes per row.
        std::memcpy(sectionBits, bits, sizeof bits);
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, section);
        TCanvas dst(8, 4);
        // Here the source goes through a memory DC holding the section, so its colour table has to
        // travel with the selected bitmap.
        ASSERT_TRUE(StretchBlt(dst.m_dc, 0, 0, 8, 4, src, 0, 0, 4, 2, SRCCOPY));
        EXPECT_EQ(dst.All(32), expected) << "StretchBlt from a DIB section";
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(section);
    }
    {
        TCanvas dst(8, 4);
        // Returns the number of scan lines copied: both rows, 2.
        EXPECT_EQ(StretchDIBits(dst.m_dc, 0, 0, 8, 4, 0, 0, 4, 2, bits,
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY),
                  2);
        EXPECT_EQ(dst.All(32), expected) << "StretchDIBits";
    }
    {
        // A monochrome device bitmap instead draws 0 bits in the text colour, 1 bits in the
        // background colour.
        const BYTE mono[4] = {0x30, 0, 0xA0, 0}; // top-down, rows 2-byte aligned
        // Top row 0x30 = 0011, bottom row 0xA0 = 1010; this data is top-down, unlike the DIB
        // above.
        HBITMAP bmp = CreateBitmap(4, 2, 1, 1, mono);
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(src, bmp);
        TCanvas dst(4, 2);
        // Bit 0 takes this text colour (green) and bit 1 the background colour (yellow): top row G
        // G Y Y, bottom row Y G Y G.
        SetTextColor(dst.m_dc, RGB(0, 255, 0));
        SetBkColor(dst.m_dc, RGB(255, 255, 0));
        ASSERT_TRUE(BitBlt(dst.m_dc, 0, 0, 4, 2, src, 0, 0, SRCCOPY));
        EXPECT_EQ(dst.All(8), (std::vector<std::uint32_t>{G, G, Y, Y, Y, G, Y, G}));
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(bmp);
    }
}

TEST(Gdi, TrueColourDibsSetOnADeviceLikeTheSamePictureThroughAPalette) {
    // A 7 x 5 picture of 256 colours, as an 8-bit DIB with those colours as its table and as
    // 24- and 32-bit DIBs, each bottom-up and top-down: setting any part of it, from any scan
    // line handed over, anywhere on a smaller device, gives the same pixels in every depth.
    const int w = 7, h = 5;
    std::vector<std::uint32_t> table(256);
    std::vector<BYTE> index(static_cast<std::size_t>(w * h));
    // A fixed linear congruential generator makes the picture the same on every run, so any
    // failure can be reproduced.
    unsigned seed = 11;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    // Only the low 24 bits are kept, so each table entry is a colour with no stray high byte.
    for (std::uint32_t& c : table)
        c = next() & 0xFFFFFF;
    for (BYTE& i : index)
        i = static_cast<BYTE>(next());
    // Rows of one depth in stored order (scan line 0 first: the bottom row when bottom-up).
    const auto rowsOf = [&](int bits, bool bottomUp) {
        // Rows are padded to whole 32-bit words: with w = 7, 8 bits give a stride of 8 bytes, 24
        // bits give 24 and 32 bits give 28.
        const std::size_t stride = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
        std::vector<BYTE> rows(stride * h);
        for (int scan = 0; scan < h; ++scan)
            for (int x = 0; x < w; ++x) {
                const BYTE i =
                    index[static_cast<std::size_t>((bottomUp ? h - 1 - scan : scan) * w + x)];
                BYTE* p = rows.data() + stride * static_cast<std::size_t>(scan);
                if (bits == 8) {
                    p[x] = i;
                    continue;
                }
                // Truecolour pixels are written as blue, green, red bytes from the same table, so
                // every depth shows exactly the colours of the 8-bit version.
                p += static_cast<std::size_t>(x) * (bits / 8);
                p[0] = static_cast<BYTE>(table[i]);
                p[1] = static_cast<BYTE>(table[i] >> 8);
                p[2] = static_cast<BYTE>(table[i] >> 16);
                if (bits == 32)
                    p[3] = 0x5A; // not part of the colour
            }
        // The stride is returned as well so the caller can point at any starting scan line.
        return std::make_pair(rows, stride);
    };
    struct {
        BITMAPINFOHEADER m_header;
        RGBQUAD m_colours[256];
    } info{};
    // RGBQUAD puts blue first, matching the byte order that rowsOf writes.
    for (int i = 0; i < 256; ++i)
        info.m_colours[i] = RGBQUAD{static_cast<BYTE>(table[static_cast<std::size_t>(i)]),
                                    static_cast<BYTE>(table[static_cast<std::size_t>(i)] >> 8),
                                    static_cast<BYTE>(table[static_cast<std::size_t>(i)] >> 16), 0};
    // x, y, width, height, sx, sy, first scan line handed over, lines handed over.
    const int places[][8] = {{0, 0, 7, 5, 0, 0, 0, 5},   {-2, -1, 7, 5, 0, 0, 0, 5},
                             {1, 1, 4, 3, 2, 1, 0, 5},   {0, 0, 7, 5, 0, 0, 1, 3},
                             {2, 0, 9, 9, -1, -2, 0, 9}, {0, 0, 7, 5, 5, 3, 2, 2},
                             {3, 2, 7, 5, 0, 0, 4, 1},   {0, 0, 7, 5, 8, 0, 0, 5}};
    // Each placement covers offsets partly or wholly off the 6 x 4 device, source origins that are
    // negative or past the picture, and partial scan-line ranges.
    for (const bool bottomUp : {true, false})
        for (const auto& p : places) {
            std::vector<std::uint32_t> want;
            // The 8-bit run always goes first and its result becomes the reference that the 24-
            // and 32-bit runs must equal.
            for (const int bits : {8, 24, 32}) {
                TCanvas dst(6, 4);
                // The device is pre-filled with one colour so untouched pixels match across
                // depths, and any pixel set by mistake shows up as a difference.
                std::fill(dst.m_bits, dst.m_bits + 24, 0x123456u);
                // The header is rebuilt for each depth; a negative height makes the DIB top-down.
                info.m_header = BITMAPINFOHEADER{
                    40, w, bottomUp ? h : -h, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
                const auto [rows, stride] = rowsOf(bits, bottomUp);
                // The bits pointer is moved to the first scan line handed over, since only lines
                // p[6] to p[6]+p[7] are passed in.
                const int set = SetDIBitsToDevice(
                    dst.m_dc, p[0], p[1], static_cast<DWORD>(p[2]), static_cast<DWORD>(p[3]), p[4],
                    p[5], static_cast<UINT>(p[6]), static_cast<UINT>(p[7]),
                    rows.data() + stride * static_cast<std::size_t>(p[6]),
                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
                // The return is the number of lines handed over that exist in the picture: for {2,
                // 0, 9, 9, -1, -2, 0, 9} that is min(5, 9) - 0 = 5, and for {3, 2, 7, 5, 0, 0, 4,
                // 1} it is min(5, 5) - 4 = 1.
                EXPECT_EQ(set, std::min(h, p[6] + p[7]) - p[6]);
                if (bits == 8)
                    want = dst.All(24);
                else
                    EXPECT_EQ(dst.All(24), want)
                        << bits << "-bit " << (bottomUp ? "bottom-up" : "top-down") << " at "
                        << p[0] << "," << p[1] << " from " << p[4] << "," << p[5] << ", scan lines "
                        << p[6] << "+" << p[7];
            }
        }
}

TEST(Gdi, DibsRoundTripThroughDeviceBitmapsInEveryDepth) {
    // Compatible with the screen DC, the bitmap gets the screen's format, which the query below
    // reads back as 32 bits per pixel.
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 3, 2);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    // 24-bit bottom-up source: bottom row red green blue, top row white black yellow.
    const BYTE rows[16] = {0,   0,   255, 0, 255, 0, 255, 0, 0, 0, 0, 0, //
                           255, 255, 255, 0};
    // Only the first 12 bytes of rows (the bottom row plus its three padding bytes) are used; the
    // 24-bit, 3-pixel row is 9 bytes padded to 12.
    BYTE full[16];
    std::memcpy(full, rows, 12);
    // Top row white, black, yellow, stored blue-green-red as 0,255,255.
    const BYTE top[12] = {255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0};
    BYTE image[24];
    // Bottom row first, because the header's positive height makes the DIB bottom-up.
    std::memcpy(image, full, 12);
    std::memcpy(image + 12, top, 12);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // With the bottom row stored first, device row 0 shows the top row: white at (0,0), yellow at
    // (2,0), red at (0,1), blue at (2,1).
    EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 3, 2, 0, 0, 0, 2, image, &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 255, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));
    // The bitmap is deselected before GetDIBits reads it.
    SelectObject(dc, old);

    BITMAPINFO query{};
    query.bmiHeader.biSize = 40;
    // A zero line count, null bits and biBitCount 0 ask only for the bitmap's format, which
    // GetDIBits writes into the header.
    ASSERT_TRUE(GetDIBits(dc, bmp, 0, 0, nullptr, &query, DIB_RGB_COLORS));
    EXPECT_EQ(query.bmiHeader.biWidth, 3);
    EXPECT_EQ(query.bmiHeader.biHeight, 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32);

    BITMAPINFO back{};
    back.bmiHeader = BITMAPINFOHEADER{40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BYTE read[24] = {};
    // Reading back as 24-bit converts the 32-bit bitmap into the original layout.
    EXPECT_EQ(GetDIBits(dc, bmp, 0, 2, read, &back, DIB_RGB_COLORS), 2);
    // Only the 9 pixel bytes of each row are compared; the 3 padding bytes are not.
    EXPECT_EQ(std::memcmp(read, image, 9), 0);
    EXPECT_EQ(std::memcmp(read + 12, image + 12, 9), 0);

    // Eight bits: the default table, with each pixel on its nearest entry.
    struct {
        BITMAPINFOHEADER m_header;
        RGBQUAD m_colours[256];
    } eight{};
    // Top-down 8-bit: row 0 begins at indexes[0] and row 1 at indexes[4], since 3 bytes pad to 4.
    eight.m_header = BITMAPINFOHEADER{40, 3, -2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    BYTE indexes[8] = {};
    EXPECT_EQ(
        GetDIBits(dc, bmp, 0, 2, indexes, reinterpret_cast<BITMAPINFO*>(&eight), DIB_RGB_COLORS),
        2);
    // GetDIBits fills the colour table as well, so each index is looked up in the table it
    // returns; pixel (0,0) is white, so its entry sums to 3 x 255.
    const RGBQUAD white = eight.m_colours[indexes[0]];
    EXPECT_EQ(white.rgbRed + white.rgbGreen + white.rgbBlue, 765);
    // Pixel (0,1) is red, the first byte of the second row.
    const RGBQUAD red = eight.m_colours[indexes[4]];
    EXPECT_EQ(red.rgbRed, 255);
    EXPECT_EQ(red.rgbGreen + red.rgbBlue, 0);

    // DIB sections of 1, 4, 8, 16 and 24 bits take colours through their own format.
    for (int bpp : {1, 4, 8, 16, 24}) {
        struct {
            BITMAPINFOHEADER m_header;
            RGBQUAD m_colours[256];
        } si{};
        si.m_header = BITMAPINFOHEADER{40, 5, 1, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        // top is the highest palette index for 1, 4 and 8 bits (1, 15, 255) and 1 otherwise, so
        // the grey ramp i * 255 / top ends on white: for 4 bits, entry i is i * 17.
        const int top = bpp <= 8 ? (1 << bpp) - 1 : 1;
        for (int i = 0; i <= std::min(top, 255); ++i) {
            const BYTE v = static_cast<BYTE>(i * 255 / top);
            si.m_colours[i] = RGBQUAD{v, v, v, 0};
        }
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&si),
                                           DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr) << bpp;
        HDC sdc = CreateCompatibleDC(nullptr);
        HGDIOBJ sold = SelectObject(sdc, section);
        // Setting white at the last of the five pixels puts each format's packing to the test.
        SetPixel(sdc, 4, 0, RGB(255, 255, 255));
        // Five bits a channel keep the top five bits of white.
        EXPECT_EQ(GetPixel(sdc, 4, 0), bpp == 16 ? RGB(248, 248, 248) : RGB(255, 255, 255)) << bpp;
        // Pixel 0 was never set and must read as black, which is palette entry 0 in the indexed
        // formats.
        EXPECT_EQ(GetPixel(sdc, 0, 0), RGB(0, 0, 0)) << bpp;
        // In 8 bits, white is palette entry 255, found at byte 4.
        if (bpp == 8) {
            EXPECT_EQ(static_cast<BYTE*>(bits)[4], 255);
        }
        // Two 4-bit pixels per byte, with the first in the high nibble: pixels 0-1 are byte 0, 2-3
        // byte 1 and pixel 4 the high nibble of byte 2; index 15 (white) gives 0xF0.
        if (bpp == 4) {
            EXPECT_EQ(static_cast<BYTE*>(bits)[2], 0xF0) << "pixel 4 is the high nibble of byte 2";
        }
        SelectObject(sdc, sold);
        DeleteDC(sdc);
        DeleteObject(section);
    }
    // Unsupported depths and sizes are refused.
    BITMAPINFO bad{};
    // 30000 x 30000 at 4 bytes per pixel would need about 3.6 GB.
    bad.bmiHeader = BITMAPINFOHEADER{40, 30000, 30000, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* none = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
    // Seven bits per pixel is not a DIB depth.
    bad.bmiHeader = BITMAPINFOHEADER{40, 4, 4, 1, 7, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &none, nullptr, 0), nullptr);
    DeleteDC(dc);
    DeleteObject(bmp);
    ReleaseDC(nullptr, screen);
}

TEST(Gdi, ClippingLinesAndRectanglesStayInsideTheirPixels) {
    TCanvas c(10, 10);
    std::fill(c.m_bits, c.m_bits + 100, W);
    // The clip is now the rectangle 1..8 with 3..6 removed: a ring, with right and bottom edges
    // exclusive.
    IntersectClipRect(c.m_dc, 1, 1, 9, 9);
    ExcludeClipRect(c.m_dc, 3, 3, 7, 7);
    RECT all{0, 0, 10, 10};
    // The fill covers the whole canvas, so only the clip decides which pixels turn black.
    FillRect(c.m_dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inRing =
                x >= 1 && x < 9 && y >= 1 && y < 9 && !(x >= 3 && x < 7 && y >= 3 && y < 7);
            EXPECT_EQ(c.At(x, y), inRing ? K : W) << x << "," << y;
        }
    // A null region removes the clip, so the shape tests below draw on the whole canvas.
    SelectClipRgn(c.m_dc, nullptr);
    std::fill(c.m_bits, c.m_bits + 100, W);
    // Rectangle: pen on the edges up to right-1/bottom-1, brush inside; LineTo leaves its end
    // point.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(c.m_dc, pen);
    SelectObject(c.m_dc, brush);
    // The outline covers x 0..3 and y 0..2, the interior (1,1) and (2,1) gets the brush, and
    // column 4 and row 3 stay white.
    Rectangle(c.m_dc, 0, 0, 4, 3);
    EXPECT_EQ(c.At(0, 0), R);
    EXPECT_EQ(c.At(3, 2), R);
    EXPECT_EQ(c.At(1, 1), B);
    EXPECT_EQ(c.At(4, 0), W);
    EXPECT_EQ(c.At(0, 3), W);
    MoveToEx(c.m_dc, 0, 5, nullptr);
    // LineTo does not draw its end point: x 0..4 turn red and (5,5) stays white.
    LineTo(c.m_dc, 5, 5);
    EXPECT_EQ(c.At(4, 5), R);
    EXPECT_EQ(c.At(5, 5), W);
    // Under R2_XORPEN each pen pixel is XORed with the destination, so redrawing the red pen over
    // red gives black.
    SetROP2(c.m_dc, R2_XORPEN);
    MoveToEx(c.m_dc, 0, 5, nullptr);
    LineTo(c.m_dc, 2, 5);
    EXPECT_EQ(c.At(0, 5), K) << "red xor red";
    // Stock objects are selected back in so the created pen and brush are no longer selected when
    // they are deleted.
    SelectObject(c.m_dc, GetStockObject(BLACK_PEN));
    SelectObject(c.m_dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(brush);
}

TEST(Gdi, JapaneseTextFallsInsideItsMeasuredExtent) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GdiTextTest";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // The class's background brush is white, the colour later counted as empty.
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"GdiTextTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 120,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Pending window messages are handled before the test paints into the window.
    PumpMessages();
    HDC dc = GetDC(hwnd);
    RECT client{0, 0, 320, 120};
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The negative height asks for a character height of 24 pixels; the Shift-JIS charset and the
    // full-width face name call for a Japanese font.
    HFONT font = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                             u"ＭＳ ゴシック");
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string text = u"日本語の辞書";
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent));
    // Six full-width glyphs at this size should be at least 20 pixels each.
    EXPECT_GE(extent.cx, 6 * 20) << "six full-width glyphs";
    EXPECT_GE(extent.cy, 24);
    SetTextColor(dc, RGB(0, 0, 0));
    // In transparent mode only glyph pixels change, so any non-white pixel the scan below finds is
    // ink.
    SetBkMode(dc, TRANSPARENT);
    RECT box{10, 10, 310, 110};
    // A single line drawn at the box's top-left (10,10); DrawTextW returns the height of what it
    // drew.
    const int height =
        DrawTextW(dc, text.c_str(), -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(height, extent.cy);
    // DT_CALCRECT measures the same box without drawing.
    RECT calc{0, 0, 1000, 0};
    // A zero-height box of width 1000 is resized to the text; its right edge becomes the measured
    // width since the left is 0.
    EXPECT_EQ(DrawTextW(dc, text.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE), extent.cy);
    EXPECT_EQ(calc.right, extent.cx);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(hwnd, dc);
    TImage image;
    // Reads back what the window shows, so the check covers what actually reached the screen.
    ASSERT_TRUE(headless::ReadWindow(hwnd, image));
    int inside = 0, outside = 0;
    // Ink per column, used afterwards to check each glyph's cell.
    std::vector<int> columns(static_cast<std::size_t>(image.m_width), 0);
    for (int y = 0; y < image.m_height; ++y)
        for (int x = 0; x < image.m_width; ++x) {
            if (image.At(x, y) == 0xFFFFFF)
                continue;
            // Ink counts as inside only within the measured extent at (10,10); anything beyond it
            // means drawing overran the measurement.
            if (x >= 10 && x < 10 + extent.cx && y >= 10 && y < 10 + extent.cy) {
                ++inside;
                ++columns[static_cast<std::size_t>(x)];
            } else {
                ++outside;
            }
        }
    EXPECT_GT(inside, 400);
    EXPECT_EQ(outside, 0);
    // Every one of the six glyph cells holds ink (no glyph is missing or blank).
    const int cell = extent.cx / 6;
    for (int g = 0; g < 6; ++g) {
        int ink = 0;
        for (int x = 10 + g * cell; x < 10 + (g + 1) * cell; ++x)
            ink += columns[static_cast<std::size_t>(x)];
        EXPECT_GT(ink, 20) << "glyph " << g;
    }
    DestroyWindow(hwnd);
}

TEST(Gdi, DrawTextWrapsCentresAndUnderlinesItsPrefix) {
    TCanvas c(200, 100);
    std::fill(c.m_bits, c.m_bits + 200 * 100, W);
    // A 16-pixel character height in the same face for each measurement below.
    HFONT font =
        CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, u"IPAGothic");
    SelectObject(c.m_dc, font);
    SetBkMode(c.m_dc, TRANSPARENT);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(c.m_dc, &tm));
    SIZE one{};
    // One wide character's width sets the box below to exactly five of them.
    GetTextExtentPoint32W(c.m_dc, u"あ", 1, &one);
    // Ten wide characters in a box five wide: two lines.
    RECT box{0, 0, one.cx * 5, 100};
    RECT calc = box;
    const std::u16string text = u"あいうえおかきくけこ";
    // DT_CALCRECT measures without drawing, so the canvas stays white until the centred draw. The
    // text has no spaces, so it must break between wide characters: 5 + 5 gives two lines.
    EXPECT_EQ(DrawTextW(c.m_dc, text.c_str(), -1, &calc, DT_WORDBREAK | DT_CALCRECT),
              2 * tm.tmHeight);
    // The measured box's bottom grows to the two lines' height.
    EXPECT_EQ(calc.bottom, 2 * tm.tmHeight);
    // "&&" is one ampersand; "&F" underlines F and the text is as wide as "xF&".
    SIZE plain{};
    // "x&F&&" shows as "xF&": "&F" is a prefix (F underlined, ampersand hidden) and "&&" shows one
    // ampersand, so the widths must match.
    GetTextExtentPoint32W(c.m_dc, u"xF&", 3, &plain);
    RECT prefixed{0, 0, 1000, 0};
    DrawTextW(c.m_dc, u"x&F&&", -1, &prefixed, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(prefixed.right, plain.cx);
    // A centred single line in a tall box sits in its middle.
    RECT mid{0, 0, 200, 100};
    // With DT_VCENTER, the line's top sits at (100 - h) / 2 and the return is that offset plus h:
    // for h = 16 that is 42 + 16 = 58.
    EXPECT_EQ(DrawTextW(c.m_dc, u"中", -1, &mid, DT_CENTER | DT_VCENTER | DT_SINGLELINE),
              (100 - tm.tmHeight) / 2 + tm.tmHeight);
    // Finds the first and last rows that hold any ink; only "中" was drawn, since the calls above
    // were measurement only.
    int top = 100, bottom = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (c.At(x, y) != W) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // All ink must lie within the line's cell rows, e.g. 42..57 for h = 16.
    EXPECT_GE(top, (100 - tm.tmHeight) / 2);
    EXPECT_LT(bottom, (100 - tm.tmHeight) / 2 + tm.tmHeight);
    // The system font goes back in before the created font is deleted.
    SelectObject(c.m_dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(Gdi, SystemColoursMetricsAndTheScreenDumpAgree) {
    // The display is expected to be a fixed 1024 x 768.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    LOGBRUSH lb{};
    // GetObjectW returns the number of bytes it wrote, a whole LOGBRUSH for a brush.
    ASSERT_EQ(GetObjectW(GetSysColorBrush(COLOR_BTNFACE), sizeof lb, &lb),
              static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
    // The display's context makes 32-bit compatible bitmaps and reports the screen.
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    // Only the display device is created; the printer name returns null.
    EXPECT_EQ(CreateDCW(u"PRINTER", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetDeviceCaps(display, HORZRES), 1024);
    HBITMAP compatible = CreateCompatibleBitmap(display, 2, 2);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(compatible, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // A memory DC still holding its first 1 x 1 bitmap makes monochrome ones, as in Win32.
    HDC memory = CreateCompatibleDC(display);
    // The bitmap follows the DC's selected bitmap, not the display's format, so here it is one bit
    // per pixel.
    HBITMAP mono = CreateCompatibleBitmap(memory, 2, 2);
    ASSERT_EQ(GetObjectW(mono, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(mono);
    DeleteObject(compatible);
    DeleteDC(memory);
    DeleteDC(display);
    TImage image;
    // Captures the whole screen, whose width must match the metrics above.
    ASSERT_TRUE(headless::ReadScreen(image));
    EXPECT_EQ(image.m_width, 1024);
    // The temporary directory keeps the dump away from the working directory.
    const std::string path = ::testing::TempDir() + "screen.png";
    EXPECT_TRUE(headless::DumpPng(nullptr, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Bytes 1 and 2 of a PNG file's fixed signature are 'P' and 'N'.
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(sig[1], 'P');
    EXPECT_EQ(sig[2], 'N');
    // The dump is removed so that runs leave no file behind.
    std::remove(path.c_str());
}

TEST(Gdi, BlockTransfersWithinOneBitmapReadTheSourceUnchanged) {
    struct TCase {
        int m_x, m_sx, m_width;
        std::vector<std::uint32_t> m_expected;
    };
    // Source and destination share one bitmap, so results show whether pixels are read before any
    // of them are overwritten: a left-to-right copy one step to the right would yield R R R R
    // instead of R R G B.
    const TCase cases[] = {
        {1, 0, 3, {R, R, G, B}},  // right by one: overlapping
        {0, 1, 3, {G, B, W, W}},  // left by one
        {0, -1, 4, {R, R, G, B}}, // the source's first column lies outside: that pixel stays
    };
    // Each case starts from a fresh R G B W row, so no case depends on another.
    for (const TCase& c : cases) {
        TCanvas canvas(4, 1, {R, G, B, W});
        // For the third case source x -1..2 maps to destination 0..3; column -1 is off the bitmap,
        // so destination 0 keeps R and 1..3 get R G B.
        ASSERT_TRUE(BitBlt(canvas.m_dc, c.m_x, 0, c.m_width, 1, canvas.m_dc, c.m_sx, 0, SRCCOPY));
        EXPECT_EQ(canvas.All(4), c.m_expected) << c.m_x << " from " << c.m_sx;
    }
    // Mirrored stretch: a negative width reverses the row.
    TCanvas src(4, 1, {R, G, B, W});
    TCanvas dst(4, 1);
    // The destination starts at x 4 with width -4, running right to left, so source pixel 0 lands
    // at x 3.
    ASSERT_TRUE(StretchBlt(dst.m_dc, 4, 0, -4, 1, src.m_dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(dst.All(4), (std::vector<std::uint32_t>{W, B, G, R}));
    // The viewport origin moves drawing; the clip follows the device.
    TCanvas moved(4, 1, {K, K, K, K});
    // Logical x 0 now maps to device x 2.
    SetViewportOrgEx(moved.m_dc, 2, 0, nullptr);
    // The rectangle is in logical coordinates, so it fills device pixel 2 only.
    RECT one{0, 0, 1, 1};
    FillRect(moved.m_dc, &one, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(moved.All(4), (std::vector<std::uint32_t>{K, K, W, K}));
}

TEST(Gdi, DisabledTextIsEmbossed) {
    TCanvas c(80, 40);
    std::fill(c.m_bits, c.m_bits + 80 * 40, 0x808080u);
    SetTextColor(c.m_dc, RGB(255, 0, 0));
    // Zero cx and cy with text data leave the size to the text.
    ASSERT_TRUE(DrawStateW(c.m_dc, nullptr, nullptr, reinterpret_cast<LPARAM>(u"&File"), 0, 2, 2, 0,
                           0, DST_PREFIXTEXT | DSS_DISABLED));
    // Counts pure white pixels, which the disabled style's highlight copy produces, and pixels
    // whose red is full while green and blue are zero.
    int highlight = 0, red = 0;
    for (int i = 0; i < 80 * 40; ++i) {
        highlight += c.m_bits[i] == 0xFFFFFF;
        red += (c.m_bits[i] & 0xFF0000) == 0xFF0000 && (c.m_bits[i] & 0xFFFF) == 0;
    }
    EXPECT_GT(highlight, 10) << "the highlight copy shows";
    EXPECT_EQ(red, 0) << "disabled text ignores the text colour";
    // The disabled drawing uses its own colours but restores the DC's text colour.
    EXPECT_EQ(GetTextColor(c.m_dc), RGB(255, 0, 0)) << "and leaves it as it was";
    // With no data, this flags value is refused and returns FALSE.
    EXPECT_FALSE(DrawStateW(c.m_dc, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0x9));
    // Normal text is drawn as DrawText draws it: an opaque context fills behind the letters
    // with its background colour, a transparent one does not.
    for (int mode : {OPAQUE, TRANSPARENT}) {
        // A fresh grey canvas per mode, so blue pixels come only from this mode's drawing.
        TCanvas t(80, 40);
        std::fill(t.m_bits, t.m_bits + 80 * 40, 0x808080u);
        // Blue is never the text colour here, so blue pixels count the filled background only.
        SetBkMode(t.m_dc, mode);
        SetBkColor(t.m_dc, RGB(0, 0, 255));
        ASSERT_TRUE(DrawStateW(t.m_dc, nullptr, nullptr, reinterpret_cast<LPARAM>(u"&File"), 0, 2,
                               2, 0, 0, DST_PREFIXTEXT));
        const int blue = static_cast<int>(std::count(t.m_bits, t.m_bits + 80 * 40, 0x0000FFu));
        if (mode == OPAQUE)
            EXPECT_GT(blue, 50);
        else
            EXPECT_EQ(blue, 0);
    }
}

TEST(Gdi, DibsInsideBitmapFileImagesNeedNoAlignment) {
    // A bitmap file image keeps its header at offset 14: 2 x 1, 8 bits, entry 7 blue.
    std::vector<BYTE> file(14 + 40 + 1024 + 4, 0);
    // Only the 'BM' signature of the 14-byte file header is filled in; the calls get the info
    // header and bits directly.
    file[0] = 'B';
    file[1] = 'M';
    // biSizeImage 4 is one 8-bit row of two pixels padded to four bytes.
    const BITMAPINFOHEADER h{40, 2, 1, 1, 8, BI_RGB, 4, 0, 0, 0, 0};
    // Offset 14 is not a multiple of four, so the header and everything after it lie unaligned in
    // memory.
    std::memcpy(file.data() + 14, &h, sizeof h);
    // With biClrUsed 0, an 8-bit table has 256 four-byte entries (1024 bytes); byte 0 of an entry
    // is blue, so entry 7 is pure blue.
    file[14 + 40 + 7 * 4] = 255; // entry 7: blue
    // Pixel 0 keeps index 0 (an all-zero entry, black) and pixel 1 is index 7.
    file[14 + 40 + 1024 + 1] = 7;
    // The info pointer is cast straight into the byte buffer at its unaligned offset.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + 14);
    TCanvas dst(2, 1, {W, W});
    // One scan line is handed over and set, so the return is 1.
    EXPECT_EQ(SetDIBitsToDevice(dst.m_dc, 0, 0, 2, 1, 0, 0, 0, 1, file.data() + 14 + 40 + 1024,
                                info, DIB_RGB_COLORS),
              1);
    EXPECT_EQ(dst.All(2), (std::vector<std::uint32_t>{K, B}));
    TCanvas stretched(4, 1);
    // Stretching 2 to 4 doubles each pixel: K K B B.
    EXPECT_EQ(StretchDIBits(stretched.m_dc, 0, 0, 4, 1, 0, 0, 2, 1, file.data() + 14 + 40 + 1024,
                            info, DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(stretched.All(4), (std::vector<std::uint32_t>{K, K, B, B}));
}

TEST(Gdi, CalcRectWithWordBreakNarrowsTheBoxToTheWrappedText) {
    TCanvas c(10, 10);
    HFONT font =
        CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"IPAGothic");
    SelectObject(c.m_dc, font);
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(c.m_dc, &tm));
    // Extents measured with the same DC and font as DrawTextW, so the widths compare exactly.
    const auto width = [&](const std::u16string& s) {
        SIZE e{};
        GetTextExtentPoint32W(c.m_dc, s.c_str(), static_cast<int>(s.size()), &e);
        return static_cast<int>(e.cx);
    };
    // A short text in a wide box: one line, the box as wide as the text.
    RECT wide{5, 0, 505, 0};
    // The left edge is 5, so the measured right edge is 5 plus the text width and the box starts
    // where it began.
    EXPECT_EQ(DrawTextW(c.m_dc, u"short", -1, &wide, DT_CALCRECT | DT_WORDBREAK), tm.tmHeight);
    EXPECT_EQ(wide.right, 5 + width(u"short"));
    // Wrapped lines: the box takes the widest of them, not its own width.
    const int box = width(u"bbbbbbbb") + 10;
    // The box must be narrower than the whole text, or no wrap would happen and the check below
    // would prove nothing.
    ASSERT_LT(box, width(u"aaaa bbbbbbbb"));
    RECT wrapped{0, 0, box, 0};
    // The break falls at the space: "aaaa" on line one and "bbbbbbbb" on line two.
    EXPECT_EQ(DrawTextW(c.m_dc, u"aaaa bbbbbbbb", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK),
              2 * tm.tmHeight);
    // The right edge shrinks from the box's width to the widest line; the left is 0.
    EXPECT_EQ(wrapped.right, width(u"bbbbbbbb"));
    // A word wider than the box stays whole and widens it.
    RECT narrow{0, 0, 10, 0};
    // A single word cannot break, so the 10-pixel box widens to fit it.
    DrawTextW(c.m_dc, u"unbreakable", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(narrow.right, width(u"unbreakable"));
    // The system font goes back in before the created font is deleted.
    SelectObject(c.m_dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

// Fonts of one face at several sizes read one mapping of its file, not one each: the file's
// pages are in memory once however many sizes the program draws with.
TEST(Gdi, EverySizeOfAFaceSharesOneMappingOfItsFile) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // Five negative heights (character heights) and one positive one (cell height), so both ways
    // of sizing load the face.
    for (int height : {-11, -13, -17, -23, -29, 31}) {
        HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                                 u"IPAGothic");
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        // Measuring makes each size actually load the face's glyphs; a zero width would mean no
        // glyphs were found.
        EXPECT_TRUE(GetTextExtentPoint32W(dc, u"辞書", 2, &extent));
        EXPECT_GT(extent.cx, 0) << height;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
    // Mappings of font files in this process, by file.
    std::map<std::string, int> mappings;
    // Each line of the Linux process map describes one mapped range, with the backing file's path
    // at its end.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // Anonymous ranges have no path, and no '/', so they are skipped.
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.size() > 4 && (path.ends_with(".ttf") || path.ends_with(".otf")))
            ++mappings[path];
    }
    // Every font file mapped in the process counts here, not only this face's, and each must
    // appear in exactly one range.
    EXPECT_FALSE(mappings.empty());
    for (const auto& [path, count] : mappings)
        EXPECT_EQ(count, 1) << path;
}
