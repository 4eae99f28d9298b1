// Emulated unit screens: every type against the same edge cases (sizes,
// clipping, inversion, scrolling, the copy to a window read back through the
// headless back-end's PNG dump), and the per-type colour adjustments, blend
// palette and image drawing.
#include "KTCommon/DibLcd.h"
#include "KTCommon/ImgNode.h"
#include "platform/headless.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a type stores for a colour, read back as the 24-bit colour a window shows.
std::uint32_t Shown(int type, COLORREF c) {
    const int r = plat::GetRValue(c), g = plat::GetGValue(c), b = plat::GetBValue(c);
    switch (type) {
    case 0: {
        const int v = (r + g + b) / 3 < 128 ? 0 : 255;
        return static_cast<std::uint32_t>(v * 0x010101);
    }
    case 1:
        return static_cast<std::uint32_t>((r + g + b) / 51 * 0x111111);
    case 2:
        return static_cast<std::uint32_t>((r + g + b) / 3 * 0x010101);
    default:
        return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
    }
}

// The stored value of a pixel, whatever the store's depth (16-bit: the word).
DWORD Raw(CDibLcd& lcd, int x, int y) {
    CDibNode* s = lcd.GetCurrScreen();
    const std::size_t stride =
        static_cast<std::size_t>(ktdib::Stride(s->GetWidth(), s->GetBitCount()));
    const BYTE* row = s->GetImgData() + stride * static_cast<std::size_t>(y);
    switch (s->GetBitCount()) {
    case 8:
        return row[x];
    case 16:
        return ktdib::GetU16(row + 2 * x);
    default:
        return DWORD{row[3 * x]} | (DWORD{row[3 * x + 1]} << 8) | (DWORD{row[3 * x + 2]} << 16);
    }
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<BYTE>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

class ScreenType : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(ScreenType, SizesFollowTheStoreLength) {
    const int type = GetParam();
    EXPECT_EQ(std::unique_ptr<CDibLcd>(CDibLcd::Create(0, 10, type)), nullptr);
    std::unique_ptr<CDibLcd> one(CDibLcd::Create(1, 1, type));
    ASSERT_NE(one, nullptr) << "the stride of width 1 is 4 bytes";
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(-30, 20, type));
    ASSERT_NE(lcd, nullptr);
    EXPECT_EQ(lcd->GetWidth(), 30);
    EXPECT_EQ(lcd->GetHeight(), 20);
    EXPECT_LT(lcd->GetCurrScreen()->GetHeight(), 0) << "top-down rows";
    // The header's data offset points at the rows.
    const BYTE* block = lcd->GetCurrScreen()->GetBlock();
    EXPECT_EQ(block + ktdib::GetU32(block + ktdib::FH_OFFBITS), lcd->GetCurrScreen()->GetImgData());
    EXPECT_EQ(lcd->OnSize(8, 4), 1);
    EXPECT_EQ(lcd->GetWidth(), 8);
    EXPECT_EQ(lcd->OnSize(0, 4), 0);
}

TEST_P(ScreenType, FillsAndPixelsAreClippedToTheScreen) {
    const int type = GetParam();
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(6, 4, type));
    lcd->Clear(0, 0, 6, 4, 0xFFFFFF);
    const DWORD white = Raw(*lcd, 0, 0);
    lcd->Clear(-2, -2, 4, 4, 0x000000);
    lcd->Clear(5, 3, 10, 10, 0x000000);
    lcd->SetPixel(-1, 0, 0x000000);
    lcd->SetPixel(6, 0, 0x000000);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool black = (x < 2 && y < 2) || (x == 5 && y == 3);
            EXPECT_EQ(Raw(*lcd, x, y) == 0, black) << x << "," << y;
            if (!black) {
                EXPECT_EQ(Raw(*lcd, x, y), white);
            }
        }
}

// An image drawn pixel by pixel as the drawing rule says: a 1-bit image puts the text colour
// where its colour is black, another its own colours, except that a blended glyph leaves the
// screen under its background coverage; a blended glyph reaches its advance, its underline band
// from its origin on.
void DrawPixelByPixel(CDibLcd& lcd, int x, int y, int w, int h, CImgNode& image, int sx, int sy) {
    const bool mono = image.GetBitCount() == 1;
    const BYTE* blend = image.IsFontTTF() && !mono ? lcd.GetBlendPalette() : nullptr;
    const BYTE* saved = image.GetPalette();
    if (blend)
        image.SetPalette(blend);
    const bool band = blend && image.GetHead()->m_bBandRows != 0;
    const int width = blend ? std::max(w, image.GetAdvance()) : image.GetBuffWidth();
    if (blend)
        w = width;
    for (int i = 0; i < h; ++i)
        for (int j = band ? image.GetOriginX() : 0; j < w; ++j) {
            if (sy + i < 0 || sy + i >= image.GetHeight() || sx + j >= width ||
                (sx + j < 0 && !band))
                continue;
            const COLORREF c = image.GetPixel(sx + j, sy + i);
            if (mono ? c == 0 : !(blend && c == lcd.GetBkColor()))
                lcd.SetPixel(x + j, y + i, mono ? lcd.GetColor() : c);
        }
    image.SetPalette(saved);
}

TEST_P(ScreenType, ImagesDrawAsTheirPixelsSayWhereverTheyAreClipped) {
    const int type = GetParam();
    // Pixels that vary: a 1-bit glyph with each mono palette and none, an 8-bit gray picture,
    // an outline glyph (blended) with and without an underline band, a 24-bit picture.
    std::vector<BYTE> data(13 * 7 * 3);
    unsigned seed = 7;
    for (BYTE& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<BYTE>(seed >> 16);
    }
    data[3] = 0; // background coverage inside the outline glyph
    // Rows of the 1-bit images (two bytes each) whose bits are all 0 and all 1: drawn whole in
    // one palette and not at all in the other.
    std::fill(data.begin() + 4, data.begin() + 6, BYTE{0x00});
    std::fill(data.begin() + 8, data.begin() + 10, BYTE{0xFF});
    struct TImage {
        int bits;
        const BYTE* palette;
        bool outline;
        bool band;
    };
    const TImage kinds[] = {{1, CPaletteService::GetMonoPalette(), false, false},
                            {1, CPaletteService::GetMonoPaletteInverse(), false, false},
                            {1, nullptr, false, false},
                            {8, CPaletteService::GetPalette(0, 8), false, false},
                            {8, CPaletteService::GetPalette(2, 8), true, false},
                            {8, CPaletteService::GetPalette(2, 8), true, true},
                            {24, nullptr, false, false}};
    // Places inside, across every edge of the screen and of the image, and wholly outside.
    const int places[][6] = {{2, 1, 13, 7, 0, 0},   {-3, -2, 13, 7, 0, 0},  {9, 5, 13, 7, 0, 0},
                             {1, 1, 5, 4, 3, 2},    {0, 0, 20, 20, -2, -1}, {4, 2, 6, 3, 10, 5},
                             {-20, 0, 13, 7, 0, 0}, {0, 30, 13, 7, 0, 0}};
    for (const TImage& k : kinds) {
        CImgNode image;
        ASSERT_EQ(image.Create(13, 7, k.bits, data.data(), k.palette), 1);
        if (k.outline) {
            image.SetFontTTF();
            image.SetAdvance(15);
        }
        if (k.band) {
            image.SetOriginX(-2);
            image.SetUnderLineBand(60, 200, 90, 4, 3);
        }
        // Also the 24-bit store as the bottom-up rows a read back from the device bitmap
        // leaves, and a screen released and sized again: its colours are the defaults, its
        // blend palette the one made for the colours before (coverage 0 is no longer the
        // background there).
        for (const char* way : {"", "bottom-up, ", "released, "})
            for (const auto& p : places) {
                const std::string how = way;
                if (how == "bottom-up, " && type != 7)
                    continue;
                std::unique_ptr<CDibLcd> got(CDibLcd::Create(16, 10, type));
                std::unique_ptr<CDibLcd> want(CDibLcd::Create(16, 10, type));
                for (CDibLcd* lcd : {got.get(), want.get()}) {
                    lcd->SetColors(0x00204080, 0x00F0E0D0);
                    if (how == "released, ") {
                        lcd->Release();
                        ASSERT_EQ(lcd->OnSize(16, 10), 1);
                    }
                    lcd->Clear();
                    if (how == "bottom-up, ") {
                        lcd->UpdateScreen(nullptr, 1);
                        lcd->DumpImageFromDC();
                        ASSERT_GT(lcd->GetCurrScreen()->GetHeight(), 0);
                    }
                }
                const BYTE* palette = image.GetPalette();
                got->DrawImage(p[0], p[1], p[2], p[3], &image, p[4], p[5]);
                DrawPixelByPixel(*want, p[0], p[1], p[2], p[3], image, p[4], p[5]);
                EXPECT_EQ(image.GetPalette(), palette);
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < 16; ++x)
                        ASSERT_EQ(Raw(*got, x, y), Raw(*want, x, y))
                            << how << k.bits << "-bit image at " << p[0] << "," << p[1] << " from "
                            << p[4] << "," << p[5] << ": pixel " << x << "," << y;
            }
    }
}

TEST_P(ScreenType, InversionComplementsOrHighlights) {
    const int type = GetParam();
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(4, 2, type));
    lcd->Clear(0, 0, 4, 2, 0x000000);
    lcd->Clear(1, 0, 1, 2, 0xFFFFFF);
    const DWORD white = Raw(*lcd, 1, 0);
    // Corners given backwards are ordered; the rectangle is clipped.
    lcd->InverseRect(2, 1, -5, 0, 1);
    EXPECT_EQ(Raw(*lcd, 0, 0), white) << "black becomes white";
    const DWORD highlight = type == 5 ? 0x56B5u : type == 7 ? 0xAAAAAAu : 170u;
    EXPECT_EQ(Raw(*lcd, 1, 0), highlight) << "white becomes the highlight gray";
    EXPECT_EQ(Raw(*lcd, 0, 1), 0u) << "row 1 is outside";
    lcd->InverseRect(0, 0, 4, 2, 0);
    lcd->InverseRect(0, 0, 4, 2, 0);
    EXPECT_EQ(Raw(*lcd, 1, 0), highlight) << "complementing twice restores";
    lcd->InverseRect(0, 1, 1, 2, 0);
    const DWORD complemented = type == 5 ? 0xFFFFu : type == 7 ? 0xFFFFFFu : 255u;
    EXPECT_EQ(Raw(*lcd, 0, 1), complemented) << "every byte, the 15-bit word's top bit too";
}

TEST_P(ScreenType, ScrollingMovesWholeRowsAndLeavesTheRest) {
    const int type = GetParam();
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(3, 10, type));
    for (int y = 0; y < 10; ++y)
        lcd->Clear(0, y, 3, 1, static_cast<COLORREF>(0x101010 * (y + 1)));
    std::vector<DWORD> before;
    for (int y = 0; y < 10; ++y)
        before.push_back(Raw(*lcd, 2, y));
    lcd->ScrollV(0, 10, -3);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(Raw(*lcd, 2, y), before[static_cast<std::size_t>(y < 7 ? y + 3 : y)]) << y;
    lcd->ScrollV(2, 40, 4);
    EXPECT_EQ(Raw(*lcd, 2, 9), before[8]) << "row 5 (was 8) to 9";
    EXPECT_EQ(Raw(*lcd, 2, 6), before[5]) << "row 2 (was 5) to 6";
    EXPECT_EQ(Raw(*lcd, 2, 2), before[5]) << "left behind";
}

TEST_P(ScreenType, AWholeClearLeavesEveryPixelInTheColourWhateverCameBetween) {
    const int type = GetParam();
    CImgNode glyph;
    const BYTE coverage[4] = {0, 90, 255, 180};
    ASSERT_EQ(glyph.Create(2, 2, 8, coverage, CPaletteService::GetPalette(2, 8)), 1);
    glyph.SetFontTTF();
    // Each write that may come between two clears of the whole screen in one colour.
    const std::vector<std::pair<const char*, std::function<void(CDibLcd&)>>> writes = {
        {"nothing", [](CDibLcd&) {}},
        {"a pixel", [](CDibLcd& l) { l.SetPixel(3, 2, 0x00102030); }},
        {"a part filled", [](CDibLcd& l) { l.Clear(1, 1, 3, 3, 0x00102030); }},
        {"a glyph", [&](CDibLcd& l) { l.DrawImage(2, 2, 2, 2, &glyph, 0, 0); }},
        {"an inversion", [](CDibLcd& l) { l.InverseRect(0, 0, 3, 3, 0); }},
        {"the store's pixel", [](CDibLcd& l) { l.GetCurrScreen()->SetPixel(4, 4, 0x00102030); }},
        {"the store's bytes",
         [](CDibLcd& l) { std::memset(l.GetCurrScreen()->GetImgData(), 0x5A, 6); }},
        {"the device bitmap read back",
         [](CDibLcd& l) {
             l.UpdateScreen(nullptr, 1);
             plat::PatBlt(l.GetDC(), 0, 0, 3, 3, plat::BLACKNESS);
             l.DumpImageFromDC();
         }},
    };
    for (const auto& [name, write] : writes) {
        if (std::string(name) == "the device bitmap read back" && type != 7)
            continue; // only the 24-bit screen reads its device bitmap back
        // The background's stored value is read on another screen: reading this one's store
        // hands the store out.
        std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(8, 6, type)),
            other(CDibLcd::Create(1, 1, type));
        for (CDibLcd* l : {lcd.get(), other.get()}) {
            l->SetColors(0x00000000, 0x00E0C0A0);
            l->Clear();
        }
        const DWORD background = Raw(*other, 0, 0);
        write(*lcd);
        lcd->UpdateScreen(nullptr, 0);
        lcd->Clear();
        EXPECT_EQ(lcd->IsDibDrawn(), 0) << name;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(Raw(*lcd, x, y), background) << name << ": pixel " << x << "," << y;
    }
}

TEST_P(ScreenType, UpdateScreenShowsTheBackBufferInAWindow) {
    const int type = GetParam();
    static bool registered = false;
    if (!registered) {
        plat::WNDCLASSW wc{};
        wc.lpfnWndProc = plat::DefWindowProcW;
        wc.lpszClassName = u"DibLcdTest";
        plat::RegisterClassW(&wc);
        registered = true;
    }
    HWND hwnd = plat::CreateWindowExW(0, u"DibLcdTest", u"", plat::WS_POPUP | plat::WS_VISIBLE, 0,
                                      0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    plat::PumpMessages();
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(40, 30, type));
    const COLORREF colours[4] = {0x0000FF, 0x00FF00, 0x808080, 0xFFFFFF};
    for (int i = 0; i < 4; ++i)
        lcd->Clear(i * 10, 0, 10, 30, colours[i]);
    HDC dc = plat::GetDC(hwnd);
    lcd->UpdateScreen(dc, 0);
    EXPECT_EQ(lcd->IsDibDrawn(), 1);
    // Changing the back buffer behind the screen's back: the next update
    // copies only the device bitmap, so the window does not change.
    std::memset(lcd->GetCurrScreen()->GetImgData(), 0, 4);
    lcd->UpdateScreen(dc, 0);
    plat::ReleaseDC(hwnd, dc);
    const std::string path = ::testing::TempDir() + "diblcd" + std::to_string(type) + ".png";
    ASSERT_TRUE(plat::headless::DumpPng(hwnd, path));
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(ReadPng(path, w, h, rgb));
    std::remove(path.c_str());
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 30);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t want = Shown(type, colours[i]);
        const BYTE* p = rgb.data() + 3 * static_cast<std::size_t>(i * 10 + 5);
        for (int c = 0; c < 3; ++c) {
            const int expected = static_cast<int>((want >> (16 - 8 * c)) & 0xFF);
            EXPECT_NEAR(p[c], expected, type == 5 ? 8 : 0) << "bar " << i << " channel " << c;
        }
    }
    // Forced, the new back buffer shows.
    dc = plat::GetDC(hwnd);
    lcd->UpdateScreen(dc, 1);
    plat::ReleaseDC(hwnd, dc);
    plat::TImage image;
    ASSERT_TRUE(plat::headless::ReadWindow(hwnd, image));
    EXPECT_EQ(image.At(0, 0), 0u);
    plat::DestroyWindow(hwnd);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ScreenType, ::testing::Values(0, 1, 2, 5, 7));

TEST(DibLcd, OtherTypesMakeNoScreen) {
    for (int type : {3, 4, 6, 8, -1})
        EXPECT_EQ(std::unique_ptr<CDibLcd>(CDibLcd::Create(8, 8, type)), nullptr) << type;
}

TEST(DibLcd, ColoursAreAdjustedPerType) {
    std::unique_ptr<CDibLcd> mono(CDibLcd::Create(2, 1, 0));
    mono->SetPixel(0, 0, 0x00808080);
    mono->SetPixel(1, 0, 0x007F7F7F);
    EXPECT_EQ(Raw(*mono, 0, 0), 255u);
    EXPECT_EQ(Raw(*mono, 1, 0), 0u);
    std::unique_ptr<CDibLcd> gray16(CDibLcd::Create(2, 1, 1));
    gray16->Clear(0, 0, 1, 1, 0x00FFFFFF);
    gray16->Clear(1, 0, 1, 1, 0x00102030);
    EXPECT_EQ(Raw(*gray16, 0, 0), 255u);
    EXPECT_EQ(Raw(*gray16, 1, 0), 17u);
    std::unique_ptr<CDibLcd> low(CDibLcd::Create(2, 2, 5));
    low->SetColors(0x00FFFFFF, 0x00070707);
    EXPECT_EQ(low->GetBkColor(), 0u);
    low->SetPixel(0, 0, 0x00FF8008); // red 31, green 16, blue 1
    EXPECT_EQ(Raw(*low, 0, 0), (1u << 10) | (16u << 5) | 31u);
    EXPECT_EQ(low->GetPixel(0, 0), 0u) << "the 16-bit store reads 0";
    std::unique_ptr<CDibLcd> rgb(CDibLcd::Create(1, 2, 7));
    rgb->SetPixel(0, 1, 0x00123456);
    EXPECT_EQ(rgb->GetPixel(0, 1), 0x00123456u);
}

TEST(DibLcd, BlendPaletteRunsFromBackgroundToText) {
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(4, 4, 7));
    EXPECT_EQ(lcd->GetBlendPalette(), nullptr);
    lcd->SetColors(0x000000FF, 0x00FFFFFF);
    const BYTE* p = lcd->GetBlendPalette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ktdib::GetU32(p), 0x00FFFFFFu);
    EXPECT_EQ(ktdib::GetU32(p + 4 * 255), 0x000000FFu);
    EXPECT_EQ(ktdib::GetU32(p + 4 * 128), 0x007F7FFFu);
    lcd->SwapBkColor();
    EXPECT_EQ(ktdib::GetU32(lcd->GetBlendPalette()), 0x000000FFu);
    lcd->Release();
    EXPECT_EQ(lcd->GetColor(), 0u);
    EXPECT_EQ(lcd->GetBkColor(), 0xFFFFFFu);
    // The palette follows the default colours, also when they are set again afterwards (which
    // changes nothing, and so makes no palette of its own).
    lcd->SetColors(0x000000, 0xFFFFFF);
    EXPECT_EQ(ktdib::GetU32(lcd->GetBlendPalette()), 0x00FFFFFFu);
    EXPECT_EQ(ktdib::GetU32(lcd->GetBlendPalette() + 4 * 255), 0x00000000u);
    EXPECT_FALSE(lcd->IsReady());
}

TEST(DibLcd, HighlightOfAColourPixelIsAGray) {
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(1, 1, 7));
    lcd->SetPixel(0, 0, plat::RGB(30, 20, 10)); // blue 10, green 20, red 30
    lcd->InverseRect(0, 0, 1, 1, 1);
    EXPECT_EQ(lcd->GetPixel(0, 0), plat::RGB(245, 245, 245));
}

TEST(DibLcd, ImagesDrawInkOrBlendedCoverage) {
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(8, 4, 7));
    lcd->SetColors(0x000000FF, 0x00FFFFFF);
    lcd->Clear();
    // A 1-bit glyph with the inverse mono palette: set bits are ink, drawn in the text colour.
    CImgNode glyph;
    const BYTE bits[2] = {0xA0, 0x40};
    glyph.Create(3, 2, 1, bits, CPaletteService::GetMonoPaletteInverse());
    lcd->DrawImage(1, 1, 3, 2, &glyph, 0, 0);
    EXPECT_EQ(lcd->GetPixel(1, 1), 0x000000FFu);
    EXPECT_EQ(lcd->GetPixel(2, 1), 0x00FFFFFFu);
    EXPECT_EQ(lcd->GetPixel(2, 2), 0x000000FFu);
    // An outline glyph's coverage goes through the blend palette; coverage 0 leaves the screen.
    CImgNode outline;
    const BYTE cover[4] = {0, 128, 255, 0};
    outline.Create(4, 1, 8, cover, CPaletteService::GetPalette(2, 8));
    outline.SetFontTTF();
    lcd->Clear(0, 0, 8, 1, 0x00000000);
    lcd->DrawImage(0, 0, 4, 1, &outline, 0, 0);
    EXPECT_EQ(lcd->GetPixel(0, 0), 0u) << "background coverage is transparent";
    EXPECT_EQ(lcd->GetPixel(1, 0), 0x007F7FFFu);
    EXPECT_EQ(lcd->GetPixel(2, 0), 0x000000FFu);
    EXPECT_EQ(outline.GetPalette(), CPaletteService::GetPalette(2, 8)) << "palette restored";
    // Zoomed: each pixel a 2 x 2 block.
    lcd->Clear();
    lcd->DrawImage(0, 0, 8, 4, &glyph, 0, 0, 2);
    EXPECT_EQ(lcd->GetPixel(1, 1), 0x000000FFu);
    EXPECT_EQ(lcd->GetPixel(2, 0), 0x00FFFFFFu);
    EXPECT_EQ(lcd->GetPixel(4, 1), 0x000000FFu);
    // Stretched and masked.
    lcd->Clear();
    lcd->StretchDraw(0, 0, 6, 2, &glyph);
    EXPECT_EQ(lcd->GetPixel(1, 0), 0x000000FFu);
    EXPECT_EQ(lcd->GetPixel(2, 0), 0x00FFFFFFu);
    CImgNode mask;
    const BYTE m[2] = {0x20, 0x00}; // mono palette: 0 bits are black (drawn)
    mask.Create(3, 2, 1, m, CPaletteService::GetMonoPalette());
    lcd->Clear();
    lcd->DrawImage(0, 0, &glyph, &mask);
    EXPECT_EQ(lcd->GetPixel(0, 0), 0x000000FFu);
    EXPECT_EQ(lcd->GetPixel(2, 0), 0x00FFFFFFu) << "masked out";
    EXPECT_EQ(lcd->GetPixel(1, 1), 0x000000FFu);
}

TEST(DibLcd, TilingEndsForEveryImageSize) {
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(10, 6, 2));
    lcd->Clear();
    CImgNode dot;
    const BYTE bits[1] = {0x80};
    dot.Create(2, 1, 1, bits, CPaletteService::GetMonoPaletteInverse());
    lcd->FillRect(1, 1, 8, 3, &dot);
    EXPECT_EQ(lcd->GetPixel(1, 1), 0u);
    EXPECT_EQ(lcd->GetPixel(3, 2), 0u);
    EXPECT_EQ(lcd->GetPixel(2, 1), 0xFFFFFFu);
    EXPECT_EQ(lcd->GetPixel(9, 1), 0xFFFFFFu) << "right edge excluded";
    dot.SetAdvance(0);
    lcd->FillRect(0, 0, 10, 6, &dot); // an image of zero advance draws nothing and ends
    lcd->FillRect(-30000, -30000, 30000, 30000, nullptr);
    dot.SetAdvance(1);
    lcd->FillRect(-30000, -30000, 30000, 30000, &dot);
    EXPECT_EQ(lcd->GetPixel(9, 5), 0u);
}

TEST(DibLcd, DeviceBitmapsConvertToPackedBitmaps) {
    CDdbImage ddb;
    ASSERT_EQ(ddb.Create(3, 2, 1), 1);
    HDC dc = ddb.GetDC();
    ASSERT_NE(dc, nullptr);
    plat::SetPixel(dc, 2, 1, plat::RGB(1, 2, 3));
    BYTE* dib = ddb.ExportDib(24, nullptr);
    ASSERT_NE(dib, nullptr);
    CDibNode node(dib);
    EXPECT_EQ(node.GetBitCount(), 24);
    EXPECT_GT(node.GetHeight(), 0) << "bottom-up rows";
    EXPECT_EQ(ktdib::GetU32(dib + ktdib::FH_OFFBITS), 54u);
    EXPECT_EQ(node.GetPixel(2, 1), plat::RGB(1, 2, 3));
    EXPECT_EQ(CDdbImage::BitmapToDib(ddb.GetBitmap(), 7, nullptr), nullptr);
    BYTE* eight = CDdbImage::BitmapToDib(ddb.GetBitmap(), 8, nullptr);
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(ktdib::GetU32(eight + ktdib::FH_OFFBITS), 1078u);
    ktdib::DibFree(eight);
    HBITMAP bitmap = ddb.DetachObject();
    EXPECT_NE(bitmap, nullptr);
    EXPECT_EQ(ddb.GetDC(), nullptr);
    plat::DeleteObject(bitmap);
    EXPECT_EQ(CDdbImage::BitmapToDib(nullptr, 24, nullptr), nullptr);
    CDdbImage mono;
    ASSERT_EQ(mono.Create(4, 4, 0), 1);
    BYTE* m = mono.ExportDib(0, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CDibNode(m).GetBitCount(), 1);
}

TEST(DibLcd, DumpReadsTheDeviceBitmapBackIntoTheStore) {
    std::unique_ptr<CDibLcd> lcd(CDibLcd::Create(5, 3, 7));
    lcd->Clear(0, 0, 5, 3, 0x00FFFFFF);
    lcd->SetPixel(4, 0, 0x00112233);
    lcd->UpdateScreen(nullptr, 0);
    lcd->SetPixel(0, 0, 0x00000000); // not shown yet
    lcd->DumpImageFromDC();
    EXPECT_GT(lcd->GetCurrScreen()->GetHeight(), 0);
    EXPECT_EQ(lcd->GetPixel(4, 0), 0x00112233u);
    EXPECT_EQ(lcd->GetPixel(0, 0), 0x00FFFFFFu) << "the device bitmap's content";
    // Drawing afterwards still addresses screen rows (the store is now bottom-up).
    lcd->SetPixel(1, 0, 0x00000000);
    EXPECT_EQ(lcd->GetPixel(1, 0), 0u);
    EXPECT_EQ(lcd->GetPixel(1, 2), 0x00FFFFFFu);
}
