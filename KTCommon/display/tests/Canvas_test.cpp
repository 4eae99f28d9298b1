// The drawing surface over a test glyph source installed behind the glyph
// server's interface: glyph images, text with style codes, lines, rectangles,
// dashed lines, pictures, scrolling and the gray copy.
#include "KTCommon/Canvas.h"
#include "KTCommon/KTProject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr COLORREF WHITE = 0x00FFFFFF, BLACK = 0x00000000, RED = 0x000000FF;

// Glyphs: 'A' a 1-bit 8 x 16 cell with its left column and top row set;
// 'B' a 1-bit 10 x 7 glyph (not a per-size cell); 'C' an 8-bit outline glyph
// 6 wide, advance 5, drawn two rows down with a one-row underline band.
class CTestGlyphs : public IGlyphSource {
public:
    std::vector<DWORD> m_styles;
    TKTFontUnitInfo m_record{};
    BYTE m_bits[16 * 2 * 4]{};

    TKTFontUnitInfo* GetFontData(WORD, WORD code, DWORD style) override {
        m_styles.push_back(style);
        m_record = TKTFontUnitInfo{};
        std::fill(std::begin(m_bits), std::end(m_bits), 0);
        m_record.m_pBits = m_bits;
        switch (code) {
        case 'A':
            m_record.m_wWidth = 8;
            m_record.m_wHeight = 16;
            m_record.m_bBits = 1;
            m_record.m_wPitch = 2; // one padding byte a row
            for (int r = 0; r < 16; ++r)
                m_bits[2 * r] = 0x80;
            m_bits[0] = 0xFF;
            return &m_record;
        case 'B':
            m_record.m_wWidth = 10;
            m_record.m_wHeight = 7;
            m_record.m_bBits = 1;
            m_record.m_wPitch = 2;
            m_bits[0] = 0x40;
            m_bits[1] = 0x40; // pixel 9 of row 0
            return &m_record;
        case 'C':
            m_record.m_wWidth = 6;
            m_record.m_wHeight = 4;
            m_record.m_bBits = 8;
            m_record.m_bPaletteKind = 2;
            m_record.m_wPitch = 8;
            m_record.m_nAdvance = 5;
            m_record.m_nYOffset = 2;
            m_record.m_nXOrigin = -1;
            m_record.m_bBand[0] = 255;
            m_record.m_bBand[3] = 3;
            m_record.m_bBandRows = 1;
            m_bits[0] = 255; // source row 0 lands on cell row 2
            m_bits[1] = 128;
            return &m_record;
        default:
            return nullptr;
        }
    }
    void GetFontInfo(WORD, WORD code, DWORD, int* width, int* height) override {
        *width = code == 'C' ? 5 : 8;
        *height = 16;
    }
};

class Canvas : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = CFontDisplay::GetDefaultObject(CKTProject::GetDefaultObject())
                         ->SetGlyphSource(&m_glyphs);
        ASSERT_EQ(m_canvas.Create(40, 30, 7), 1);
        m_canvas.SetCurrColor(BLACK);
        m_canvas.SetBkColor(WHITE);
        m_canvas.ClearScreen();
    }
    void TearDown() override {
        CFontDisplay::GetDefaultObject(CKTProject::GetDefaultObject())->SetGlyphSource(m_previous);
    }
    COLORREF At(int x, int y) { return m_canvas.GetLCD()->GetPixel(x, y); }
    // The set of pixels that are not white, as "x,y" pairs in row order.
    std::vector<std::pair<int, int>> Ink() {
        std::vector<std::pair<int, int>> ink;
        for (int y = 0; y < m_canvas.GetCanvasHeight(); ++y)
            for (int x = 0; x < m_canvas.GetCanvasWidth(); ++x)
                if (At(x, y) != WHITE)
                    ink.emplace_back(x, y);
        return ink;
    }
    CTestGlyphs m_glyphs;
    IGlyphSource* m_previous = nullptr;
    CCanvas m_canvas;
};

// Exposes the protected parts.
class CCanvasProbe : public CCanvas {
public:
    using CCanvas::DrawLine;
    using CCanvas::GetCanvasTypeName;
};

} // namespace

TEST_F(Canvas, GlyphsBecomeImagesAndMoveThePen) {
    m_canvas.MoveCursorTo(2, 3);
    EXPECT_EQ(m_canvas.CharOutput('A', 1, 0, 1), 8) << "bitmap glyphs advance by their width";
    EXPECT_EQ(m_canvas.GetCursorPoint(), 10u | (3u << 16));
    EXPECT_EQ(At(2, 3), BLACK);
    EXPECT_EQ(At(9, 3), BLACK);
    EXPECT_EQ(At(2, 18), BLACK);
    EXPECT_EQ(At(3, 4), WHITE);
    CImgNode* node = CFontApp::GetInstance()->GetFontNode(1);
    EXPECT_EQ(node->GetKey(), static_cast<DWORD>('A')) << "the size index's own node";
    EXPECT_EQ(node->GetBitCount(), 1);
    // Measuring moves the pen by the cell width and draws nothing.
    EXPECT_EQ(m_canvas.CharOutput('C', 1, 0, 0), 5);
    EXPECT_EQ(m_canvas.GetCursorX(), 15);
    // A glyph the server lacks draws nothing and leaves the pen.
    EXPECT_EQ(m_canvas.CharOutput('Z', 1, 0, 1), 0);
    EXPECT_EQ(m_canvas.GetCursorX(), 15);
    // The spare node takes a glyph of another shape.
    m_canvas.MoveCursorTo(20, 20);
    EXPECT_EQ(m_canvas.CharOutput('B', 1, 0, RED, 1), 10);
    EXPECT_EQ(At(21, 20), RED);
    EXPECT_EQ(At(29, 20), RED);
    EXPECT_EQ(m_canvas.GetCurrColor(), BLACK) << "the colour is restored";
    EXPECT_EQ(CFontApp::GetInstance()->GetFontNode(9)->GetKey(), static_cast<DWORD>('B'));
}

TEST_F(Canvas, OutlineGlyphsBlendAndCarryTheirUnderline) {
    m_canvas.SetCurrColor(RED);
    m_canvas.MoveCursorTo(10, 5);
    EXPECT_EQ(m_canvas.CharOutput('C', 2, 0, 1), 5);
    CImgNode* node = CFontApp::GetInstance()->GetPictureNode();
    EXPECT_EQ(node->IsFontTTF(), 1);
    EXPECT_EQ(node->GetBuffWidth(), 6) << "min(6, advance 5 + height 4 / 4)";
    // Drawn at pen x - origin x = 11; source row 0 at cell row 2.
    EXPECT_EQ(At(11, 7), RED);
    EXPECT_EQ(At(12, 7), 0x007F7FFFu) << "coverage 128 blended";
    EXPECT_EQ(At(13, 7), WHITE) << "coverage 0 leaves the screen";
    // The band (row 3 of the cell) runs under the advance from the pen.
    for (int x = 10; x < 15; ++x)
        EXPECT_EQ(At(x, 8), RED) << x;
    EXPECT_EQ(At(15, 8), WHITE);
    EXPECT_EQ(At(9, 8), WHITE);
}

TEST_F(Canvas, TextAppliesStyleCodesWithinTheCallOnly) {
    const WORD onlyStyles[] = {0xFF06, 0xFF07, 0xFF60, 0};
    m_canvas.MoveCursorTo(0, 0);
    EXPECT_EQ(m_canvas.TextOutput(onlyStyles, 0, 1), 0);
    EXPECT_TRUE(Ink().empty());
    m_glyphs.m_styles.clear();
    m_canvas.SetFontStyle(0x00000E01);
    const WORD text[] = {'A', 0xFF06, 'A', 0xFF05, 'A', 0};
    EXPECT_EQ(m_canvas.TextOutput(text, 0, 0), 24);
    ASSERT_EQ(m_glyphs.m_styles.size(), 3u);
    EXPECT_EQ(m_glyphs.m_styles[0], 0x00000E01u);
    EXPECT_EQ(m_glyphs.m_styles[1], 0x00000401u) << "0xFF06 sets style code 4";
    EXPECT_EQ(m_glyphs.m_styles[2], 0x00000001u) << "an end code clears it";
    EXPECT_EQ(m_canvas.GetFontStyle(), 0x00000E01u);
    const WORD empty[] = {0};
    EXPECT_EQ(m_canvas.TextOutput(empty, 0, 0), 0);
}

TEST_F(Canvas, StyleCodeTableOfTheDisplayCodes) {
    DWORD s = 0x00000E02;
    EXPECT_EQ(CFontDisplay::ProcessFontStyle(0xFF05, &s), 1);
    EXPECT_EQ(s, 0x00000002u);
    struct TCase {
        WORD code;
        DWORD styleCode;
    };
    for (const TCase& c : {TCase{0xFF00, 2},
                           {0xFF02, 1},
                           {0xFF04, 3},
                           {0xFF06, 4},
                           {0xFF18, 13},
                           {0xFF1A, 0},
                           {0xFF40, 14},
                           {0xFF42, 15},
                           {0xFF44, 0}}) {
        s = 0x00000701;
        EXPECT_EQ(CFontDisplay::ProcessFontStyle(c.code, &s), 1);
        EXPECT_EQ(s, 0x00000001u | (c.styleCode << 8)) << std::hex << c.code;
    }
    s = 0x12345678;
    EXPECT_EQ(CFontDisplay::ProcessFontStyle(0x3042, &s), 0);
    EXPECT_EQ(CFontDisplay::ProcessFontStyle(0xFF60, &s), 1);
    EXPECT_EQ(s, 0x12345678u);
    s = 0;
    CFontDisplay::ProcessFontStyle(0xFF49, &s);
    CFontDisplay::ProcessFontStyle(0xFF4A, &s);
    CFontDisplay::ProcessFontStyle(0xFF4C, &s);
    CFontDisplay::ProcessFontStyle(0xFF4E, &s);
    EXPECT_EQ(s, 0xF0000000u);
    CFontDisplay::ProcessFontStyle(0xFF4B, &s);
    CFontDisplay::ProcessFontStyle(0xFF4D, &s);
    CFontDisplay::ProcessFontStyle(0xFF4F, &s);
    EXPECT_EQ(s, 0x80000000u);
    EXPECT_EQ(CFontDisplay::GetFontHigh(0xFFFF0003), 32);
}

TEST_F(Canvas, MaskOutputFillsTheCellAndMovesThePen) {
    m_canvas.MoveCursorTo(3, 2);
    EXPECT_EQ(m_canvas.CharMaskOutput('C', 0, 0, RED), 5);
    EXPECT_EQ(m_canvas.GetCursorX(), 8);
    EXPECT_EQ(At(3, 2), RED);
    EXPECT_EQ(At(7, 17), RED);
    EXPECT_EQ(At(8, 2), WHITE);
    EXPECT_EQ(At(3, 18), WHITE);
}

TEST_F(Canvas, RectanglesKeepTheirRightAndBottomEdgesInside) {
    m_canvas.DrawRect(RECT{0, 0, 10, 5});
    for (const auto& [x, y] : Ink())
        EXPECT_TRUE(x == 0 || x == 9 || y == 0 || y == 4) << x << "," << y;
    EXPECT_EQ(Ink().size(), 2u * 10 + 2 * 3);
    m_canvas.ClearScreen();
    m_canvas.FillRect(RECT{5, 5, 8, 7}, RED);
    EXPECT_EQ(Ink().size(), 6u);
    m_canvas.InverseRect(RECT{0, 0, 40, 30});
    EXPECT_EQ(At(5, 5), 0x00FFFF00u);
    EXPECT_EQ(At(0, 0), BLACK);
    m_canvas.ClearRect(0, 0, 40, 30);
    EXPECT_TRUE(Ink().empty());
    // The 3-D rectangle: outline, then its two-pixel shadow below and right.
    m_canvas.Draw3DRect(RECT{5, 5, 15, 12});
    EXPECT_EQ(At(5, 5), BLACK);
    EXPECT_EQ(At(14, 11), BLACK);
    EXPECT_EQ(At(10, 8), WHITE);
    EXPECT_EQ(At(6, 12), BLACK) << "shadow row B";
    EXPECT_EQ(At(16, 13), BLACK) << "shadow row B + 1";
    EXPECT_EQ(At(5, 12), WHITE);
    EXPECT_EQ(At(15, 6), BLACK) << "shadow column R";
    // Lines of one colour, horizontal and vertical.
    m_canvas.ClearScreen();
    m_canvas.DrawLineH(2, 1, 5, RED);
    m_canvas.DrawLineV(0, 0, 3, RED);
    EXPECT_EQ(Ink().size(), 8u);
    CCanvasProbe probe;
    const tagValueName* names = probe.GetCanvasTypeName();
    EXPECT_EQ(std::u16string(names[7].m_pName), u"True color(24 bit)");
    EXPECT_EQ(names[9].m_dwValue, 7u);
    EXPECT_EQ(names[9].m_pName, nullptr);
    EXPECT_EQ(CCanvas::GetType(u"16 grayscale"), 7u);
}

TEST_F(Canvas, DashedLinesFollowTheirStyleTables) {
    CCanvas tall;
    ASSERT_EQ(tall.Create(4, 50, 7), 1);
    tall.SetBkColor(WHITE);
    tall.ClearScreen();
    tall.DrawBrokenLine(0, 0, 0, 40, 1, nullptr);
    std::vector<int> drawn;
    for (int y = 0; y < 50; ++y)
        if (tall.GetLCD()->GetPixel(0, y) != WHITE)
            drawn.push_back(y);
    std::vector<int> want;
    for (int y = 0; y <= 17; ++y)
        want.push_back(y);
    for (int y = 24; y <= 40; ++y)
        want.push_back(y);
    EXPECT_EQ(drawn, want);

    m_canvas.DrawBrokenLine(9, 3, 0, 3, 2, nullptr);
    std::vector<int> xs;
    for (const auto& [x, y] : Ink())
        xs.push_back(x);
    EXPECT_EQ(xs, (std::vector<int>{0, 2, 4, 6, 8})) << "every other pixel from the first";
    m_canvas.ClearScreen();
    m_canvas.DrawBrokenLine(5, 2, 5, 2, 3, nullptr);
    EXPECT_EQ(Ink(), (std::vector<std::pair<int, int>>{{5, 2}}));
    // Styles outside the table and slanted lines are solid fills.
    m_canvas.ClearScreen();
    m_canvas.DrawBrokenLine(0, 0, 2, 1, 2, nullptr);
    EXPECT_EQ(Ink().size(), 6u);
    m_canvas.ClearScreen();
    m_canvas.DrawBrokenLine(0, 0, 9, 0, 77, nullptr);
    m_canvas.DrawBrokenLine(0, 2, 9, 2, -5, nullptr);
    EXPECT_EQ(Ink().size(), 20u);
}

TEST_F(Canvas, DashedRectanglesSetTheirCornersAgain) {
    m_canvas.DrawBrokenLineRect(0, 0, 3, 3, 2, nullptr);
    // Style 2 on sides of four pixels draws 0 and 2; the far corners are set again.
    const std::vector<std::pair<int, int>> want = {{0, 0}, {2, 0}, {3, 0}, {0, 2},
                                                   {3, 2}, {0, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(Ink(), want);
    m_canvas.ClearScreen();
    m_canvas.DrawBrokenLineRect(0, 0, 3, 3, -1, nullptr);
    EXPECT_EQ(Ink().size(), 12u) << "four solid sides";
}

TEST_F(Canvas, StyleLinesTileAOneBitPattern) {
    // Pattern 2 x 1: bit 0 ink, bit 1 left alone.
    m_canvas.DrawStyleLine(0, 1, 7, 1, 0x40, 2, 1);
    std::vector<int> xs;
    for (const auto& [x, y] : Ink())
        xs.push_back(x);
    EXPECT_EQ(xs, (std::vector<int>{0, 2, 4, 6}));
    // A pattern larger than 32 bits cannot be made: a solid line instead.
    m_canvas.ClearScreen();
    m_canvas.DrawStyleLine(0, 0, 4, 0, 0, 40, 1);
    EXPECT_EQ(Ink().size(), 5u);
}

TEST_F(Canvas, RawPicturesDrawBlackOnWhiteWithStoredGrayLevels) {
    m_canvas.SetCurrColor(RED);
    m_canvas.SetBkColor(BLACK);
    const BYTE gray[6] = {0, 0x40, 0x80, 0xC0, 0xFF, 0x12};
    EXPECT_EQ(m_canvas.DrawPicture(RECT{1, 1, 4, 3}, gray, 3, 8, 0, 1), 3);
    EXPECT_EQ(At(1, 1), 0u);
    EXPECT_EQ(At(2, 1), 0x00404040u);
    EXPECT_EQ(At(3, 2), 0x00121212u);
    EXPECT_EQ(m_canvas.GetCurrColor(), RED) << "colours restored";
    EXPECT_EQ(m_canvas.GetBkColor(), BLACK);
    // 4-bit rows keep the left pixel in the low nibble.
    const BYTE nibbles[2] = {0xF0, 0x0F};
    m_canvas.DrawPicture(RECT{10, 10, 12, 12}, nibbles, 2, 4, 0, 1);
    EXPECT_EQ(At(10, 10), 0u);
    EXPECT_EQ(At(11, 10), 0x00FFFFFFu);
    EXPECT_EQ(At(10, 11), 0x00FFFFFFu);
    EXPECT_EQ(CFontApp::GetInstance()->GetPictureNode()->GetBuffer(), nullptr) << "emptied again";
    // A 1-bit mono picture as the picture readers hand it over (nibbles swapped): 0 bits are
    // black ink, drawn in black, the leftmost pixel the high bit once the nibbles are back.
    const BYTE mono[1] = {0xF7};
    m_canvas.DrawPicture(RECT{20, 20, 25, 21}, mono, 5, 1, 0, 1);
    EXPECT_EQ(At(20, 20), 0u);
    for (int x = 21; x < 25; ++x)
        EXPECT_EQ(At(x, 20), 0x00FFFFFFu) << x;
}

TEST_F(Canvas, PicturesThroughMasksAndNullImages) {
    CImgNode image;
    const BYTE bits[1] = {0xC0};
    image.Create(2, 1, 1, bits, CPaletteService::GetMonoPaletteInverse());
    CImgNode wrongMask;
    wrongMask.Create(3, 1, 1, nullptr, nullptr);
    m_canvas.DrawPicture(&image, &wrongMask, 4, 4);
    EXPECT_EQ(Ink().size(), 2u) << "a mask of another size is dropped";
    m_canvas.DrawPicture(nullptr, RECT{0, 0, 1, 1}, 0, 0, 1);
    EXPECT_TRUE(Ink().empty()) << "a null image clears the screen";
    m_canvas.DrawPicture(&image, RECT{0, 0, 1, 1}, 1, 0, 1);
    EXPECT_EQ(Ink(), (std::vector<std::pair<int, int>>{{0, 0}})) << "source column 1 only";
}

TEST_F(Canvas, ScrollingClearsTheUncoveredStrip) {
    CCanvas c;
    ASSERT_EQ(c.Create(3, 100, 7), 1);
    for (short y = 0; y < 100; ++y)
        c.DrawLineH(0, y, 3, static_cast<COLORREF>(y));
    c.SetBkColor(0x00ABCDEF);
    c.ScrollV(0, 100, -10, 1);
    EXPECT_EQ(c.GetLCD()->GetPixel(1, 0), 10u);
    EXPECT_EQ(c.GetLCD()->GetPixel(1, 89), 99u);
    for (int y = 90; y < 100; ++y)
        EXPECT_EQ(c.GetLCD()->GetPixel(2, y), 0x00ABCDEFu) << y;
    c.ScrollV(10, 20, 30, 1);
    EXPECT_EQ(c.GetLCD()->GetPixel(0, 15), 0x00ABCDEFu);
    EXPECT_EQ(c.GetLCD()->GetPixel(0, 40), 20u) << "row 10 moved to 40";
    CCanvas none;
    none.ScrollV(0, 10, 1, 1);
    EXPECT_EQ(none.CharOutput('A', 0, 0, 1), 0);
    EXPECT_EQ(none.OnSize(10, 10), -1);
}

TEST_F(Canvas, GrayCopyIsMadeOnceAndFollowsTheScreen) {
    m_canvas.FillRect(RECT{0, 0, 1, 1}, plat::RGB(30, 60, 90));
    BYTE* first = m_canvas.ExportGray256Data();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_canvas.ExportGray256Data(), first);
    CDibNode view;
    // Read the copy through a node of its own (a clone, so that the canvas keeps its block).
    BYTE* clone = view.CloneDib(first);
    view.Attach(clone);
    EXPECT_EQ(view.GetBitCount(), 8);
    EXPECT_LT(view.GetHeight(), 0);
    EXPECT_EQ(view.GetPixel(0, 0), 0x003C3C3Cu);
    EXPECT_EQ(view.GetPixel(1, 0), 0x00FFFFFFu);
    EXPECT_EQ(m_canvas.OnSize(20, 10), 1);
    BYTE* resized = m_canvas.ExportGray256Data();
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(CDibNode(view.CloneDib(resized)).GetWidth(), 20);
}
