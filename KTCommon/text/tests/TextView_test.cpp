// The text view model on laid-out entries drawn with a fixed-width glyph source: the full
// redraw (text, leading and trailing spaces, reference colours, no first line), line scrolls
// that must give the same pixels as a full redraw of the scrolled state, page scrolls and
// the font switch, the ends of the text, and the guarded operations when the unit fails.
#include "TextLayoutTestSupport.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/Card.h"
#include "KTCommon/DictInfo.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTPickMng.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/ProjectSeams.h"
#include "tools/FontTablesBuilder.h"

#include <memory>

namespace {

using namespace layouttest;

/// The fixed-width glyphs with bitmaps: each visible code a block of rows 3-12 over its cell
/// less its last column; spaces are blank.
class CDrawnGlyphs : public CFixedGlyphs {
public:
    CDrawnGlyphs() {
        for (int r = 0; r < 16; ++r) {
            const bool ink = r >= 3 && r <= 12;
            block[r * 2] = ink ? 0xFF : 0;
            block[r * 2 + 1] = ink ? 0x80 : 0; // 9 of 10 columns
        }
    }
    TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style) override {
        int w = 0, h = 0;
        GetFontInfo(fileNo, code, style, &w, &h);
        info = TKTFontUnitInfo{};
        info.m_wWidth = static_cast<WORD>(w);
        info.m_wHeight = 16;
        info.m_bBits = 1;
        info.m_wPitch = 2;
        info.m_pBits = (code == 1 || code == 0xEF00 || w == 0) ? blank : block;
        return &info;
    }
    TKTFontUnitInfo info{};
    BYTE block[32] = {};
    BYTE blank[32] = {};
};

using Pixels = std::vector<COLORREF>;

class CTextView : public CLayoutFixture {
protected:
    void SetUp() override {
        CLayoutFixture::SetUp();
        font->SetGlyphSource(&drawn);
        model.reset(KTNewTextViewDataMngObject(host.project));
        ASSERT_NE(model, nullptr);
    }

    /// A canvas for a usable area of w x h at the text origin (1, 1).
    static std::unique_ptr<CCanvas> Canvas(int w, int h) {
        auto c = std::make_unique<CCanvas>();
        EXPECT_EQ(c->Create(w + 2, h + 2, 7), 1);
        return c;
    }

    /// Lays entry e out and binds it; the canvas is cleared and drawn in full.
    void Show(CCanvas* c, DWORD e, WORD w, WORD h, DWORD fontSize = 1, WORD line = 0) {
        ASSERT_EQ(Lay(e, w, h, fontSize, line), 0);
        model->BindText(&text, no, 0);
        Clear(c);
        model->UpdateText(c);
    }

    void Clear(CCanvas* c) {
        c->SetBkColor(host.project->GetColor(0));
        c->SetCurrColor(host.project->GetColor(1));
        c->ClearScreen();
    }

    static Pixels Grab(CCanvas* c) {
        Pixels out;
        for (int y = 0; y < c->GetCanvasHeight(); ++y)
            for (int x = 0; x < c->GetCanvasWidth(); ++x)
                out.push_back(c->GetLCD()->GetPixel(x, y));
        return out;
    }

    /// The first pixel where the canvas differs from `want`, "" when none.
    static std::string Diff(CCanvas* c, const Pixels& want) {
        const Pixels got = Grab(c);
        const int w = c->GetCanvasWidth();
        for (size_t k = 0; k < got.size() && k < want.size(); ++k)
            if (got[k] != want[k]) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "x %d y %d: %06X, full redraw %06X",
                              static_cast<int>(k % w), static_cast<int>(k / w),
                              static_cast<unsigned>(got[k]), static_cast<unsigned>(want[k]));
                return buf;
            }
        return got.size() == want.size() ? "" : "size";
    }

    /// The canvas as a full redraw of the text's present state draws it.
    Pixels FullRedraw(int w, int h) {
        auto fresh = Canvas(w, h);
        Clear(fresh.get());
        EXPECT_EQ(model->UpdateText(fresh.get()), 0);
        return Grab(fresh.get());
    }

    /// n line scrolls down, then n back, each leaving the pixels of a full redraw.
    void ScrollDownAndBack(CCanvas* c, int w, int h, int n) {
        for (int i = 0; i < 2 * n; ++i) {
            const bool down = i < n;
            ASSERT_EQ(down ? model->TextScrollUp(c) : model->TextScrollDn(c), 0) << i;
            EXPECT_EQ(Diff(c, FullRedraw(w, h)), "") << (down ? "down " : "up ") << i % n;
        }
    }

    /// Line scrolls forward to the end of the text (at most `most`), then as many back, each
    /// leaving the pixels of a full redraw on a canvas of c's size; the scrolls forward.
    int ScrollToEndAndBack(CCanvas* c, int most) {
        const auto full = [&] {
            CCanvas f;
            f.Create(c->GetCanvasWidth(), c->GetCanvasHeight(), 7);
            Clear(&f);
            model->UpdateText(&f);
            return Grab(&f);
        };
        int down = 0;
        for (; down < most && model->TextScrollUp(c) == 0; ++down)
            if (const std::string d = Diff(c, full()); !d.empty()) {
                ADD_FAILURE() << "down " << down << ": " << d;
                return down;
            }
        for (int i = 0; i < down; ++i)
            if (model->TextScrollDn(c) != 0 || !Diff(c, full()).empty()) {
                ADD_FAILURE() << "up " << i << ": " << Diff(c, full());
                break;
            }
        return down;
    }

    /// Columns of row y holding colour c.
    static int Count(CCanvas* canvas, int y, COLORREF c) {
        int n = 0;
        for (int x = 0; x < canvas->GetCanvasWidth(); ++x)
            n += canvas->GetLCD()->GetPixel(x, y) == c;
        return n;
    }

    /// First column of row y holding colour c, -1 when none.
    static int First(CCanvas* canvas, int y, COLORREF c) {
        for (int x = 0; x < canvas->GetCanvasWidth(); ++x)
            if (canvas->GetLCD()->GetPixel(x, y) == c)
                return x;
        return -1;
    }

    CDrawnGlyphs drawn;
    std::unique_ptr<CKTTextViewDataMng, void (*)(CKTTextViewDataMng*)> model{nullptr,
                                                                             KTDeleteTextViewDataMng};
};

/// 60 tag lines; every fifth one wraps onto a second screen line at 240 pixels.
std::vector<TLine> LongEntry() {
    std::vector<TLine> entry;
    for (int i = 0; i < 60; ++i)
        entry.push_back({0, i % 5 == 0 ? "long line " + std::to_string(i) +
                                             " aaaa bbbb cccc dddd eeee ffff gggg"
                                       : "line " + std::to_string(i)});
    return entry;
}

TEST_F(CTextView, FullRedrawDrawsEachLineAtItsPlace) {
    BuildFile({{{0, "ab cd"}, {0, "  ef"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const COLORREF ink = host.project->GetColor(1);
    // Line 1 at y 1 (origin) + rows 3-12: "ab" 2 x 9 columns, the space 6, "cd" 2 x 9.
    EXPECT_EQ(Count(c.get(), 1 + 5, ink), 36);
    EXPECT_EQ(First(c.get(), 1 + 5, ink), 1);
    EXPECT_EQ(Count(c.get(), 1, ink), 0); // row 0 of the glyph cell is blank
    // Line 2 starts at a set position: its two spaces take their room before "ef".
    EXPECT_EQ(Count(c.get(), 1 + 17 + 5, ink), 18);
    EXPECT_EQ(First(c.get(), 1 + 17 + 5, ink), 1 + 12);
    EXPECT_EQ(Count(c.get(), 1 + 34 + 5, ink), 0);
}

TEST_F(CTextView, WrappedLineSkipsItsLeadingSpaces) {
    // 24 columns of 10 pixels: "aaaaaaaaaa bbbbbbbbbb cccc" wraps before "cccc".
    BuildFile({{{0, "aaaaaaaaaa bbbbbbbbbb    cccc"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const COLORREF ink = host.project->GetColor(1);
    EXPECT_EQ(First(c.get(), 1 + 17 + 5, ink), 1); // the continuation line starts at its x
    EXPECT_EQ(Count(c.get(), 1 + 17 + 5, ink), 36);
}

TEST_F(CTextView, ReferencesTakeTheirColours) {
    BuildFile({{{0, "x"}}}); // the address widths first, then the file with the jump
    const WORD widths = host.decoder->GetEntryNo_LineOffsetWidth(no);
    const std::string jump =
        U(CC_JUMP_BGN) + "ab" + U(CC_JUMP_END) + HexDigits(0, (widths >> 8) + (widths & 0xFF));
    BuildFile({{{0, "x " + jump}}});
    ASSERT_NE(host.project->GetColor(1), host.project->GetColor(2));
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    EXPECT_EQ(Count(c.get(), 6, host.project->GetColor(1)), 9);
    EXPECT_EQ(Count(c.get(), 6, host.project->GetColor(2)), 18); // no address digit is drawn
}

TEST_F(CTextView, NoFirstScreenLineDrawsNothing) {
    auto c = Canvas(100, 50);
    Clear(c.get());
    const Pixels before = Grab(c.get());
    CKTCommText empty{host.project, host.decoder, font};
    model->BindText(&empty, 0, 0);
    EXPECT_EQ(model->UpdateText(c.get()), -1);
    EXPECT_EQ(Grab(c.get()), before);
}

TEST_F(CTextView, LineScrollsGiveTheFullRedrawsPixels) {
    BuildFile({LongEntry()});
    for (WORD h : {169, 170, 17}) { // a last line cut by the window, a full one, one line
        auto c = Canvas(240, h);
        Show(c.get(), 0, 240, h);
        for (int i = 0; i < 14; ++i) {
            ASSERT_EQ(model->TextScrollUp(c.get()), 0) << h << " " << i;
            ASSERT_EQ(Diff(c.get(), FullRedraw(240, h)), "") << "down " << h << " " << i;
        }
        for (int i = 0; i < 14; ++i) {
            ASSERT_EQ(model->TextScrollDn(c.get()), 0) << h << " " << i;
            ASSERT_EQ(Diff(c.get(), FullRedraw(240, h)), "") << "up " << h << " " << i;
        }
        // At the top the text does not move and nothing is drawn.
        const Pixels top = Grab(c.get());
        EXPECT_EQ(model->TextScrollDn(c.get()), -1);
        EXPECT_EQ(Grab(c.get()), top);
    }
}

TEST_F(CTextView, PagesAndTheEndOfTheText) {
    BuildFile({LongEntry()});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    int pages = 0;
    while (model->TextScrollPageDown(c.get()) == 0) {
        ASSERT_LT(++pages, 100);
        ASSERT_EQ(Diff(c.get(), FullRedraw(240, 169)), "");
    }
    EXPECT_GT(pages, 3);
    const Pixels end = Grab(c.get());
    EXPECT_EQ(model->TextScrollUp(c.get()), -1);
    EXPECT_EQ(Grab(c.get()), end);
    ASSERT_EQ(model->TextScrollPageUp(c.get()), 0);
    EXPECT_EQ(Diff(c.get(), FullRedraw(240, 169)), "");
}

TEST_F(CTextView, FontSwitchRedrawsInTheNewSize) {
    BuildFile({LongEntry()});
    auto c = Canvas(240, 300);
    Show(c.get(), 0, 240, 300);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(model->TextScrollUp(c.get()), 0);
    text.RequestTextGeometry(240, 300, 4);
    ASSERT_EQ(model->TextFontSwitch(c.get()), 0);
    EXPECT_EQ(text.GetLineHeightPx(), CKTCommText::GetLineHeight(4));
    EXPECT_EQ(Diff(c.get(), FullRedraw(240, 300)), "");
    ASSERT_EQ(model->TextScrollUp(c.get()), 0);
    EXPECT_EQ(Diff(c.get(), FullRedraw(240, 300)), "");
}

TEST_F(CTextView, FontSwitchWithTheEndShownKeepsTheWindowFull) {
    // The end of the entry shown in a full window at size 1, a switch to size 4 and back, once
    // with the end paged to at size 4 in between: after each switch the window is full of text
    // or the end is below it, a window that shows the end shows the entry's last line (59),
    // and the canvas is the full redraw of that window.
    BuildFile({LongEntry()});
    const auto shown = [&] {
        std::string out;
        CKTNodeMng* mng = text.GetNodeMng();
        for (tagTextDataNode* n = mng->m_pScrFirst; n; n = n->pNext) {
            if (n->wLinkFlag & TD_LNK_SCR_BEGIN)
                out += (out.empty() ? "" : " ") + std::to_string(n->wLineNo);
            if (n == mng->m_pScrLast)
                break;
        }
        return out;
    };
    for (bool pageAtLarge : {false, true}) {
        SCOPED_TRACE(pageAtLarge ? "paged to the end at size 4" : "switched at the end");
        auto c = Canvas(240, 300);
        Show(c.get(), 0, 240, 300);
        while (model->TextScrollPageDown(c.get()) == 0) {
        }
        while (text.GetBodyLines() < text.GetScreenLines()) // full, ending on the last line
            ASSERT_EQ(model->TextScrollDn(c.get()), 0);
        for (DWORD size : {4u, 1u}) {
            text.RequestTextGeometry(240, 300, size);
            ASSERT_EQ(model->TextFontSwitch(c.get()), 0);
            SCOPED_TRACE(testing::Message() << "size " << size << ": " << shown());
            EXPECT_EQ(Diff(c.get(), FullRedraw(240, 300)), "");
            if (!(text.GetStateFlags() & 0x02)) { // the end is not below the window
                EXPECT_EQ(text.GetBodyLines(), text.GetScreenLines());
                EXPECT_EQ(shown().substr(shown().size() - 2), "59");
            }
            while (size == 4 && pageAtLarge && model->TextScrollPageDown(c.get()) == 0) {
            }
        }
    }
}

TEST_F(CTextView, ColourSpanOverFourLinesIsCarriedAndKeepsItsBackground) {
    // 60 pixels: five-code words, one a screen line; the span opens on line 2 and closes on
    // line 5 (colour 0x1002 draws on the fixed blue background).
    const std::string open = U(CC_COLOR_BGN) + HexDigits(0x1002, 4);
    std::string t = "aaaa " + open + "bbbb cccc dddd eeee" + U(CC_COLOR_END) + " ffff";
    std::vector<TLine> entry{{0, t}};
    for (int i = 0; i < 12; ++i)
        entry.push_back({0, "line"});
    BuildFile({entry});
    auto c = Canvas(60, 68);
    Show(c.get(), 0, 60, 68);
    const auto lines = ScreenLines();
    ASSERT_GE(lines.size(), 6u);
    const COLORREF blue = 0xFF5000;
    for (int row = 1; row <= 3; ++row) {
        const tagTextDataNode* n = lines[row].front();
        EXPECT_EQ(n->wCodes[0], CC_COLOR_BGN) << row;
        const std::string codes = Codes(n);
        if (row < 3) {
            int len = 0;
            while (n->wCodes[len])
                ++len;
            EXPECT_EQ(n->wCodes[len - 2], 0xFF68) << row << " " << codes;
            EXPECT_EQ(n->wCodes[len - 1], CC_COLOR_END) << row;
        }
        EXPECT_GT(Count(c.get(), 1 + row * 17 + 1, blue), 30) << row; // the cells' background
    }
    EXPECT_EQ(Count(c.get(), 1 + 1, blue), 0);
    EXPECT_EQ(Count(c.get(), 1 + 4 * 17 + 1, blue), 0);
    // Scrolled one line at a time, each line still draws its span by itself.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(model->TextScrollUp(c.get()), 0);
        EXPECT_EQ(Diff(c.get(), FullRedraw(60, 68)), "") << i;
        EXPECT_GT(Count(c.get(), 1 + 1, blue), 30) << i;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(model->TextScrollDn(c.get()), 0);
        EXPECT_EQ(Diff(c.get(), FullRedraw(60, 68)), "") << i;
    }
}

TEST(ColourSpanCarry, NodesWithoutRoomAreLeftAlone) {
    // A node full to 511 codes inside a span: neither the open mark nor the close fits.
    auto a = std::make_unique<tagTextDataNode>();
    auto b = std::make_unique<tagTextDataNode>();
    *a = tagTextDataNode{};
    *b = tagTextDataNode{};
    a->pNext = b.get();
    b->pPrev = a.get();
    const WORD open[] = {CC_COLOR_BGN, 148, 148, 148, 151};
    std::copy(open, open + 5, a->wCodes);
    for (int i = 5; i < KT_NODE_MAX_CODES; ++i)
        a->wCodes[i] = 'a';
    for (int i = 0; i < KT_NODE_MAX_CODES; ++i)
        b->wCodes[i] = 'b';
    TUpdateTextInfoVDM p;
    p.head = a.get();
    p.CarryColorSpan();
    p.head = b.get();
    p.CarryColorSpan();
    EXPECT_EQ(a->wCodes[KT_NODE_MAX_CODES], 0);
    EXPECT_EQ(b->wCodes[0], 'b');
    EXPECT_EQ(b->wCodes[KT_NODE_MAX_CODES], 0);
    // With room the next node is opened and this one closed.
    a->wCodes[10] = 0;
    b->wCodes[20] = 0;
    p.head = a.get();
    p.CarryColorSpan();
    EXPECT_EQ(a->wCodes[10], 0xFF68);
    EXPECT_EQ(a->wCodes[11], CC_COLOR_END);
    EXPECT_TRUE(std::equal(open, open + 5, b->wCodes));
    EXPECT_EQ(b->wCodes[25], 0);
    p.head = a.get();
    p.CarryColorSpan(); // carried once only
    EXPECT_EQ(b->wCodes[5], 'b');
}

/// The copy text as UTF-16 units, "" for none.
std::u16string Copied(CKTTextViewDataMng* model) {
    const WORD* s = model->TextGetPKStr();
    std::u16string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char16_t>(*s));
    return out;
}

/// A window point: x in the low 16 bits, y in the high.
constexpr DWORD Pt(int x, int y) {
    return static_cast<DWORD>(x) | (static_cast<DWORD>(y) << 16);
}

/// The canvas a full redraw and the whole highlight draw: what every drag and scroll must
/// leave.
class CTextSelect : public CTextView {
protected:
    Pixels Highlighted(int w, int h) {
        auto fresh = Canvas(w, h);
        Clear(fresh.get());
        model->UpdateText(fresh.get());
        model->DispInvert(fresh.get());
        return Grab(fresh.get());
    }
    COLORREF Colour(DWORD n) { return host.project->GetColor(n); }
};

constexpr char16_t kGeta = 0x3013; // a code without a Unicode mapping in the fixture's file

TEST_F(CTextSelect, DragOverTwoLinesCopiesTheTextWithItsLineBreak) {
    // Cells of 10 pixels from x 1, the space 6: "ab cd" is a [1,11) b [11,21) space [21,27)
    // c [27,37) d [37,47); line 2 is 17 pixels below. Glyph ink is rows 3-12 of a cell.
    BuildFile({{{0, "ab cd"}, {0, "ef gh"}, {0, "ij"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    ASSERT_NE(Colour(6), Colour(0));
    ASSERT_NE(Colour(7), Colour(1));
    const Pixels plain = Grab(c.get());
    EXPECT_EQ(model->TextLBDown(c.get(), Pt(12, 6)), 0);      // on b
    EXPECT_EQ(model->TextLBDrag(c.get(), Pt(30, 17 + 6)), 0); // on g
    EXPECT_EQ(model->TextLBUp(c.get(), Pt(30, 17 + 6)), 0);
    EXPECT_EQ(model->GetInvertFlag(), 1);
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 6u); // b c d e f g
    // b, the space, c, d; the line break; e, f, the space, g.
    const std::u16string g(1, kGeta);
    EXPECT_EQ(Copied(model.get()), g + g + g + g + u"\r\n" + g + g + g + g);
    EXPECT_EQ(Copied(model.get()), g + g + g + g + u"\r\n" + g + g + g + g); // asked again
    auto at = [&](int x, int y) { return c->GetLCD()->GetPixel(x, y); };
    EXPECT_EQ(at(10, 2), Colour(0)); // a's cell
    EXPECT_EQ(at(11, 2), Colour(6)); // b's cell
    EXPECT_EQ(at(12, 6), Colour(7)); // b's ink
    EXPECT_EQ(at(25, 6), Colour(6)); // the space between b and c
    EXPECT_EQ(at(46, 2), Colour(6));
    EXPECT_EQ(at(47, 2), Colour(0));
    EXPECT_EQ(at(1, 19), Colour(6)); // e
    EXPECT_EQ(at(36, 19), Colour(6)); // g
    EXPECT_EQ(at(37, 19), Colour(0)); // h
    EXPECT_EQ(at(1, 36), Colour(0)); // line 3
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
    // Taken off, the canvas is the plain drawing again.
    model->ClearInvert(c.get());
    EXPECT_EQ(model->GetInvertFlag(), 0);
    EXPECT_EQ(Diff(c.get(), plain), "");
    EXPECT_EQ(model->TextGetPKStr(), nullptr);
}

TEST_F(CTextSelect, EveryDragRedrawsOnlyToTheWholeHighlight) {
    BuildFile({{{0, "ab cd"}, {0, "ef gh"}, {0, "ij"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const Pixels plain = Grab(c.get());
    const std::u16string g(1, kGeta);
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(12, 6)), 0); // anchored on b
    struct Step {
        DWORD point;
        std::u16string copy;
    };
    const Step steps[] = {
        {Pt(5, 34 + 6), g + g + g + g + u"\r\n" + g + g + g + g + g + u"\r\n" + g}, // to i
        {Pt(30, 6), g + g + g},                                                    // back to c
        {Pt(3, 6), g + g},                                                         // before: a
        {Pt(100, 17 + 6), g + g + g + g + u"\r\n" + g + g + g + g + g},        // past h's end
        {Pt(5, 17), g + g + g + g},         // the gap under line 1's glyphs: to its end
        {Pt(12, 6), g},                     // the anchor itself
    };
    for (const Step& s : steps) {
        ASSERT_EQ(model->TextLBDrag(c.get(), s.point), 0);
        EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "") << std::hex << s.point;
        EXPECT_EQ(Copied(model.get()), s.copy) << std::hex << s.point;
        EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "") << std::hex << s.point;
    }
    // A drag to the moving end's own place draws nothing.
    const Pixels before = Grab(c.get());
    model->TextLBDrag(c.get(), Pt(13, 7));
    EXPECT_EQ(Grab(c.get()), before);
    model->TextLBUp(c.get(), Pt(13, 7));
    // A drag after the release does nothing.
    model->TextLBDrag(c.get(), Pt(5, 34 + 6));
    EXPECT_EQ(Grab(c.get()), before);
    model->ClearInvert(c.get());
    EXPECT_EQ(Diff(c.get(), plain), "");
}

TEST_F(CTextSelect, OneClickSelectsOneCharacterAndAPressOnItKeepsIt) {
    BuildFile({{{0, "ab cd"}, {0, "ef gh"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const Pixels plain = Grab(c.get());
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(30, 6)), 0); // c
    model->TextLBUp(c.get(), Pt(30, 6));
    EXPECT_EQ(model->GetInvertFlag(), 1);
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 1u);
    EXPECT_EQ(Copied(model.get()), std::u16string(1, kGeta));
    EXPECT_EQ(model->IsInvertArea(Pt(30, 6)), 1);
    EXPECT_EQ(model->IsInvertArea(Pt(40, 6)), 0);
    EXPECT_EQ(model->IsReferArea(Pt(30, 6)), 0);
    const Pixels shown = Grab(c.get());
    EXPECT_EQ(model->TextLBDown(c.get(), Pt(31, 7)), 1); // on the selection: kept
    EXPECT_EQ(Grab(c.get()), shown);
    EXPECT_EQ(model->GetInvertFlag(), 1);
    // A press on the space selects it, counts nothing and copies it.
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(23, 6)), 0);
    EXPECT_EQ(model->GetInvertFlag(), 1);
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 0u);
    EXPECT_EQ(c->GetLCD()->GetPixel(30, 2), Colour(0)); // the old selection is gone
    // A press in the indent or below the last line selects nothing; a drag from the indent
    // selects from the line's first character.
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(0, 6)), 0);
    EXPECT_EQ(model->GetInvertFlag(), 0);
    EXPECT_EQ(model->TextGetPKStr(), nullptr);
    model->TextLBDrag(c.get(), Pt(12, 6));
    EXPECT_EQ(Copied(model.get()), std::u16string(2, kGeta));
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(50, 150)), 0);
    EXPECT_EQ(model->GetInvertFlag(), 0);
    EXPECT_EQ(Diff(c.get(), plain), "");
    // SetNoPick ends the picking: later drags do nothing.
    EXPECT_EQ(model->SetNoPick(), 1);
    EXPECT_EQ(model->SetNoPick(), 0);
    model->TextLBDrag(c.get(), Pt(30, 23));
    EXPECT_EQ(model->GetInvertFlag(), 0);
}

TEST_F(CTextSelect, TrailingSpacePastTheWidthIsNoSelection) {
    // 24 a's fill the 240 pixels; the space after them hangs past the width.
    BuildFile({{{0, std::string(24, 'a') + " bbbb"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const Pixels plain = Grab(c.get());
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(243, 6)), 0);
    EXPECT_EQ(model->GetInvertFlag(), 0);
    EXPECT_EQ(model->TextGetPKStr(), nullptr);
    EXPECT_EQ(Grab(c.get()), plain);
    // Dragged back onto the last a, the a is selected (and the space with it in the copy).
    model->TextLBDrag(c.get(), Pt(235, 6));
    EXPECT_EQ(model->GetInvertFlag(), 1);
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 1u);
    EXPECT_EQ(model->IsInvertArea(Pt(243, 6)), 0);
}

TEST_F(CTextSelect, ScrollsKeepTheSelectionAndDrawItOnTheNewLine) {
    BuildFile({LongEntry()});
    auto c = Canvas(240, 85); // five lines
    Show(c.get(), 0, 240, 85);
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(3, 17 + 6)), 0);   // line 2
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(200, 68 + 6)), 0); // line 5
    const std::u16string copy = Copied(model.get());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(model->TextScrollUp(c.get()), 0);
        EXPECT_EQ(Diff(c.get(), Highlighted(240, 85)), "") << "down " << i;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(model->TextScrollDn(c.get()), 0);
        EXPECT_EQ(Diff(c.get(), Highlighted(240, 85)), "") << "up " << i;
    }
    ASSERT_EQ(model->TextScrollPageDown(c.get()), 0);
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 85)), "");
    ASSERT_EQ(model->TextScrollPageUp(c.get()), 0);
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 85)), "");
    EXPECT_EQ(Copied(model.get()), copy);
    // Dragging below the window scrolls the text and extends the selection.
    const DWORD count = model->GetPickMng()->GetWordCount();
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(200, 84)), 0);
    EXPECT_GT(model->GetPickMng()->GetWordCount(), count);
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 85)), "");
    // A font switch drops the selection.
    ASSERT_EQ(model->TextFontSwitch(c.get()), 0);
    EXPECT_EQ(model->GetInvertFlag(), 0);
}

/// The drawn glyphs, with a unit lost at the n-th glyph measured once armed.
class CLosingGlyphs : public CDrawnGlyphs {
public:
    explicit CLosingGlyphs(CKTProject* project) : m_project(project) {}
    void GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) override {
        if (armAt > 0 && ++measured == armAt) {
            armAt = 0;
            m_project->RaiseSoftException(SOFTEXCEPTION_SECTOR);
        }
        CDrawnGlyphs::GetFontInfo(fileNo, code, style, width, height);
    }
    void Arm(int n) {
        armAt = n;
        measured = 0;
    }
    int armAt = 0;
    int measured = 0;

private:
    CKTProject* m_project;
};

TEST_F(CTextSelect, ALayoutThatLosesTheUnitDropsTheSelectionOfTheFreedNodes) {
    BuildFile({LongEntry()});
    TKTDictInfo info;
    info.m_DictID = dictID;
    info.m_FileMapNo = no;
    TKTCardInfo cardInfo;
    CKTCard card(&cardInfo, host.project); // gives the dictionary its text object
    CKTDictionaryApp* dictionaries = host.project->GetDictionaryApp();
    ASSERT_NE(dictionaries->GetNewDictionary(&info, &card), nullptr);
    struct TFree {
        CKTDictionaryApp* app;
        ~TFree() { app->FreeObject(); }
    } freeLater{dictionaries};
    CLosingGlyphs losing(host.project);
    font->SetGlyphSource(&losing);
    tagEntryInfo entry{};
    entry.wDictID = dictID;
    entry.wIndexKind = 0xFFFF;
    entry.wLineOffset2 = 0xFFFF;
    entry.dwSearchNo = entry.dwSearchNo2 = 0xFFFFFFFF;
    auto c = Canvas(240, 85);
    host.project->SetTextCanvas(c.get());
    struct TForget {
        CKTProject* project;
        CCanvas* canvas;
        ~TForget() { project->ForgetTextCanvas(canvas); }
    } forgetLater{host.project, c.get()};
    // Each way the layout starts again (a new entry, a font switch) frees the nodes first and
    // then loses the unit at its third glyph.
    for (const bool fontSwitch : {false, true}) {
        SCOPED_TRACE(fontSwitch ? "font switch" : "new entry");
        ASSERT_EQ(model->DispText(c.get(), &entry, dictID), 0);
        ASSERT_EQ(host.project->GetSoftExceptionState(), 0);
        ASSERT_EQ(model->TextLBDown(c.get(), Pt(3, 6)), 0);
        ASSERT_EQ(model->TextLBDrag(c.get(), Pt(200, 17 + 6)), 0);
        ASSERT_EQ(model->GetInvertFlag(), 1);
        losing.Arm(3);
        if (fontSwitch)
            EXPECT_EQ(model->TextFontSwitch(c.get()), 0);
        else
            EXPECT_EQ(model->DispText(c.get(), &entry, dictID), 0);
        EXPECT_NE(host.project->GetSoftExceptionState(), 0);
        host.project->CleanSoftException();
        EXPECT_EQ(model->GetInvertFlag(), 0);
        EXPECT_EQ(model->TextGetPKStr(), nullptr);
        EXPECT_EQ(model->IsInvertArea(Pt(3, 6)), 0);
        model->ClearInvert(c.get());
        model->TextLBUp(c.get(), Pt(200, 17 + 6));
    }
}

TEST_F(CTextSelect, TextAfterAMultiJumpListIsDrawnCopiedAndHitWhereItIs) {
    // A list carries its own addresses: no address digits follow its end code, so ". tail"
    // is text. Cells: "see " [1,37), "many" [37,77), "." [77,87), the space [87,93), "tail"
    // [93,133).
    BuildFile({{{0, "x"}}});
    const WORD w = host.decoder->GetEntryNo_LineOffsetWidth(no);
    const int ew = w >> 8, lw = w & 0xFF;
    auto addr = [&](DWORD e, WORD l) { return HexDigits(e, ew) + HexDigits(l, lw); };
    const std::string list = U(CC_MJUMP_BGN) + addr(1, 0) + addr(1, 1) + U(CC_MJUMP_END);
    BuildFile({{{0, "see " + U(CC_JUMP_BGN) + "many" + U(CC_JUMP_END) + list + ". tail"}},
               {{0, "t"}, {0, "u"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    // Every visible code drawn once: 12 glyphs of 9 ink columns.
    int ink = 0;
    for (COLORREF k : {Colour(1), Colour(2)})
        ink += Count(c.get(), 1 + 5, k);
    EXPECT_EQ(ink, 12 * 9);
    EXPECT_EQ(First(c.get(), 1 + 5, Colour(1)), 1);
    // The whole line: 14 codes (none of them mapped), no digit of the list.
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(2, 6)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(230, 6)), 0);
    EXPECT_EQ(Copied(model.get()), std::u16string(14, kGeta));
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 12u);
    // A click on the t of "tail" selects the t's cell.
    model->ClearInvert(c.get());
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(95, 6)), 0);
    EXPECT_EQ(Copied(model.get()), std::u16string(1, kGeta));
    EXPECT_EQ(c->GetLCD()->GetPixel(93, 2), Colour(6));
    EXPECT_EQ(c->GetLCD()->GetPixel(92, 2), Colour(0));
    EXPECT_EQ(c->GetLCD()->GetPixel(103, 2), Colour(0));
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
}

TEST_F(CTextSelect, CopyFoldsFullWidthAsciiAndEndsWithTheDictionarysFullName) {
    // Display codes of the file's own external-character table: full-width A, B, C, the
    // ideographic space, full-width 1, 2, 3, the full-width yen sign and the full-width
    // reverse solidus (left as it is).
    namespace ftb = tools::fonttables;
    const std::vector<std::pair<WORD, WORD>> map{{0xA001, 0xFF21}, {0xA002, 0xFF22},
                                                 {0xA003, 0xFF23}, {0xA004, 0x3000},
                                                 {0xA005, 0xFF11}, {0xA006, 0xFF12},
                                                 {0xA007, 0xFF13}, {0xA008, 0xFFE5},
                                                 {0xA009, 0xFF3C}};
    ftb::TTablePackage package;
    std::string codes;
    for (const auto& [code, unicode] : map) {
        ftb::TCodeRecord r;
        r.code = code;
        r.hasType = true;
        r.unicode = {unicode};
        package.codes.push_back(r);
        codes += U(code);
    }
    Bytes tables;
    std::string error;
    ASSERT_TRUE(ftb::BuildTablePackage(package, tables, error)) << error;
    BuildFile({{{0, codes}, {0, codes}}}, {{kt::dictfile::ITEM_FONT, tables}});
    font->ResetObject(); // the tables of the files now open, as a connection reads them
    // The dictionary with its full name, as a connection's load makes it.
    TKTDictInfo info;
    info.m_DictID = dictID;
    info.m_FileMapNo = no;
    // A name of full-width brackets and an ideographic space: it is added as it is, after the
    // selection's text was folded, and stays so however often the copy is asked for.
    info.m_DictFullName = u"\uFF08Fixture\u3000Dictionary\uFF09";
    CKTDictionaryApp* dictionaries = host.project->GetDictionaryApp();
    ASSERT_NE(dictionaries->GetNewDictionary(&info, nullptr), nullptr);
    struct TFree {
        CKTDictionaryApp* app;
        ~TFree() { app->FreeObject(); }
    } freeLater{dictionaries};

    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(3, 6)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(85, 6)), 0);
    const std::u16string line = u"ABC 123\\\uFF3C";
    const std::u16string name = u"\r\n\uFF08Fixture\u3000Dictionary\uFF09";
    EXPECT_EQ(Copied(model.get()), line + name);
    EXPECT_EQ(Copied(model.get()), line + name); // the same text, the name once
    // Over both tag lines: one line break between them, then the name.
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(85, 17 + 6)), 0);
    EXPECT_EQ(Copied(model.get()), line + u"\r\n" + line + name);
    // Starting after the end of the first line (the gap under it): no line break in front.
    model->TextLBUp(c.get(), Pt(85, 17 + 6));
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(200, 17)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(15, 17 + 6)), 0);
    EXPECT_EQ(Copied(model.get()), u"AB" + name);
}

/// Picture n: 2n pixels wide, n rows, 8 bits a pixel, every pixel 0; the data reads are
/// counted.
class CViewPictures : public IKTViewPictures {
public:
    int BitmapSize(WORD, WORD picture, int* width, int* height) override {
        *width = 2 * picture;
        *height = picture;
        return 0;
    }
    int BitmapData(WORD, WORD picture, int* pitch, int* bits, BYTE* buffer,
                   std::size_t room) override {
        ++reads;
        const std::size_t bytes = static_cast<std::size_t>(2 * picture) * picture;
        if (bytes > room)
            return -1;
        std::fill(buffer, buffer + bytes, BYTE{0});
        *pitch = 2 * picture;
        *bits = 8;
        return 0;
    }
    int ExtImageData(WORD, DWORD, BYTE*, DWORD*) override { return 0xFFFF; }
    int reads = 0;
};

std::string Pic(DWORD number) {
    return U(CC_PIC_BGN) + HexDigits(number, 2) + U(CC_PIC_END);
}

class CTextViewPictures : public CTextView {
protected:
    void SetUp() override {
        CTextView::SetUp();
        model->SetPictureReader(&reader);
    }
    /// Columns [first, last] of row y not in the background colour; {-1, -1} when none.
    std::pair<int, int> Ink(CCanvas* c, int y) {
        int first = -1, last = -1;
        for (int x = 0; x < c->GetCanvasWidth(); ++x)
            if (c->GetLCD()->GetPixel(x, y) != host.project->GetColor(0)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
    CViewPictures reader;
};

TEST_F(CTextViewPictures, PictureLinesAreCentredOrCutAtTheWidth) {
    // Picture 30 (60 x 30) in a 242-pixel wide rectangle starts (242 - 60) / 2 = 91 in; its
    // first band's top offset is 1. Picture 0x96 (300 x 150) is drawn from the left, cut.
    BuildFile({{{0, "head"}, {8, Pic(30)}, {8, Pic(0x96)}, {0, "tail"}}});
    auto c = Canvas(240, 119);
    Show(c.get(), 0, 240, 119);
    EXPECT_EQ(Ink(c.get(), 1 + 17 + 1), std::make_pair(91, 150));
    EXPECT_EQ(Ink(c.get(), 1 + 17 + 20), std::make_pair(91, 150));
    EXPECT_EQ(Ink(c.get(), 1 + 17), std::make_pair(-1, -1));
    EXPECT_EQ(reader.reads, 2); // one read for each picture, however many lines it covers
    const int big = 1 + 3 * 17 + 10;
    EXPECT_EQ(Ink(c.get(), big), std::make_pair(0, 241));
    // Line scrolls over the pictures give the full redraw's pixels.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(model->TextScrollUp(c.get()), 0) << i;
        EXPECT_EQ(Diff(c.get(), FullRedraw(240, 119)), "") << i;
    }
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(model->TextScrollDn(c.get()), 0) << i;
        EXPECT_EQ(Diff(c.get(), FullRedraw(240, 119)), "") << i;
    }
}

TEST_F(CTextViewPictures, InlinePictureIsDrawnOnceAndScrollsBandByBand) {
    // Picture 40 (80 x 40) on 17-pixel lines of a 16-pixel font: 3 bands, its bottom on the
    // text line's glyphs.
    std::vector<TLine> entry{{0, "head"}, {0, "ab " + Pic(40) + " cd"}};
    for (int i = 0; i < 10; ++i)
        entry.push_back({0, "line"});
    BuildFile({entry});
    auto c = Canvas(240, 102);
    Show(c.get(), 0, 240, 102);
    EXPECT_EQ(reader.reads, 1); // drawn whole on its first line
    // The picture's 40 rows end on the glyphs' bottom row of the text line (line 3), above
    // the row under them: rows 1 + 17 + 10 to 1 + 68 - 2.
    EXPECT_EQ(Ink(c.get(), 1 + 17 + 10).first, 1 + 26);
    EXPECT_EQ(Ink(c.get(), 1 + 17 + 9), std::make_pair(-1, -1));
    EXPECT_EQ(Ink(c.get(), 1 + 68 - 2).first, 1 + 26);
    EXPECT_EQ(Ink(c.get(), 1 + 68 - 1), std::make_pair(-1, -1)) << "the row under the glyphs";
    const Pixels top = Grab(c.get());
    // Scrolled so the first band is off the window, then back: one band drawn, one read.
    ASSERT_EQ(model->TextScrollUp(c.get()), 0);
    ASSERT_EQ(model->TextScrollUp(c.get()), 0);
    EXPECT_EQ(Diff(c.get(), FullRedraw(240, 102)), "");
    reader.reads = 0;
    ASSERT_EQ(model->TextScrollDn(c.get()), 0);
    EXPECT_EQ(reader.reads, 1);
    EXPECT_EQ(Diff(c.get(), FullRedraw(240, 102)), "");
    ASSERT_EQ(model->TextScrollDn(c.get()), 0);
    EXPECT_EQ(Diff(c.get(), top), "");
    // A window whose last line is cut: the picture's bands scroll in and out at both ends.
    for (WORD h : {110, 95, 40}) {
        auto cut = Canvas(240, h);
        Show(cut.get(), 0, 240, h);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(model->TextScrollUp(cut.get()), 0) << h << " " << i;
            EXPECT_EQ(Diff(cut.get(), FullRedraw(240, h)), "") << h << " down " << i;
        }
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(model->TextScrollDn(cut.get()), 0) << h << " " << i;
            EXPECT_EQ(Diff(cut.get(), FullRedraw(240, h)), "") << h << " up " << i;
        }
    }
}

TEST_F(CTextViewPictures, TwoInlinePicturesOfOneLineBothEndOnItsBottom) {
    // Pictures 40 (80 x 40) and 41 (82 x 41) behind "ab " and "ab_p_cd_" (x 26 and 138): three
    // bands each, both ending on the glyphs' bottom row of the text line (line 3), 1 + 3 x 17 +
    // 15 = 67, above the row under the glyphs.
    std::vector<TLine> entry{{0, "head"}, {0, "ab " + Pic(40) + " cd " + Pic(41) + " ef"}};
    for (int i = 0; i < 10; ++i)
        entry.push_back({0, "line"});
    BuildFile({entry});
    auto c = Canvas(240, 119);
    Show(c.get(), 0, 240, 119);
    const int textTop = 1 + 3 * 17, bottom = textTop + 15;
    EXPECT_EQ(Ink(c.get(), bottom - 41), std::make_pair(-1, -1));
    EXPECT_EQ(Ink(c.get(), bottom - 40), std::make_pair(1 + 138, 1 + 138 + 81)); // 41 alone
    EXPECT_EQ(Ink(c.get(), bottom - 39), std::make_pair(1 + 26, 1 + 138 + 81));
    // Under the glyphs' ink the pictures alone: 80 + 82 columns.
    EXPECT_EQ(Count(c.get(), bottom - 1, host.project->GetColor(0)), c->GetCanvasWidth() - 162);
    EXPECT_EQ(Ink(c.get(), bottom + 1), std::make_pair(-1, -1)) << "the row under the glyphs";
    EXPECT_EQ(Ink(c.get(), textTop + 17 + 15), std::make_pair(-1, -1)) << "below \"ef\"'s ink";
    ScrollDownAndBack(c.get(), 240, 119, 4);
}

TEST_F(CTextView, ExternalImageLargerThanThePictureBufferIsNotDrawn) {
    // Picture 30 (60 x 30) as an external image of 3 MB: more than the model's buffer holds.
    // The reader refuses it, the packed-picture fallback finds none, and its lines stay blank.
    tools::fonttables::TExtImageArea area;
    area.small = {{30, 60, 30, Bytes(3 * 1024 * 1024, 0x42)}};
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(tools::fonttables::BuildExtImageArea(area, bytes, error)) << error;
    ASSERT_GT(bytes.size(), KT_PIC_BUFFER_BYTES);
    const std::string ext = U(CC_PIC_BGN) + HexDigits(0x02, 2) + HexDigits(30, 4) + U(CC_PIC_END);
    BuildFile({{{0, "head"}, {8, ext}, {0, "tail"}}}, {{kt::dictfile::ITEM_EXTIMAGE, bytes}});
    WORD w = 0, h = 0;
    ASSERT_EQ(font->GetExtImageSize(no, 30, &w, &h), 0); // the image is there
    auto c = Canvas(240, 119);
    Show(c.get(), 0, 240, 119);
    const COLORREF back = host.project->GetColor(0), ink = host.project->GetColor(1);
    for (int y = 1 + 17; y < 1 + 3 * 17; ++y)
        EXPECT_EQ(Count(c.get(), y, back), c->GetCanvasWidth()) << y;
    EXPECT_EQ(Count(c.get(), 1 + 5, ink), 36);          // head
    EXPECT_EQ(Count(c.get(), 1 + 3 * 17 + 5, ink), 36); // tail, below the picture's two lines
}

TEST_F(CTextViewPictures, InlinePictureThatBeginsALineInsideAColourSpanIsDrawn) {
    // A span opened on line 1 goes on over picture 4 (8 x 4), which begins line 2: its
    // record's x and code offset are 0. Carrying the span closes and reopens it around the
    // whole record, and the picture is drawn at x 1, on the bottom 4 rows of the line's
    // glyphs (rows 12-15; row 16 is the gap under them), where the glyphs' rows are. The text
    // behind it, " cd", is drawn from x 9 on the span's background (first the backgrounds of
    // its cells, then its glyphs): the space's cell (x 9-14) and the last column of the "c"
    // and "d" cells keep the background on the glyphs' rows, the rest is their ink.
    const std::string open = U(CC_COLOR_BGN) + HexDigits(0x1002, 4);
    BuildFile({{{0, open + "ab"}, {0, Pic(4) + " cd" + U(CC_COLOR_END)}, {0, "tail"}}});
    auto c = Canvas(240, 85);
    Show(c.get(), 0, 240, 85);
    const auto lines = ScreenLines();
    ASSERT_GE(lines.size(), 2u);
    const tagTextDataNode* pic = lines[1].front();
    int at = 0;
    while (at < 6 && pic->wCodes[at] != CC_PIC_BGN)
        ++at;
    ASSERT_LT(at, 6);
    EXPECT_EQ(pic->wCodes[at + 3], 0);
    EXPECT_EQ(pic->wCodes[at + 4], 0);
    EXPECT_EQ(pic->wCodes[at + 5], CC_PIC_END);
    for (int y = 1 + 17 + 11; y <= 1 + 17 + 16; ++y)
        EXPECT_EQ(Count(c.get(), y, 0x000000), y >= 1 + 17 + 12 && y <= 1 + 17 + 15 ? 8 : 0) << y;
    for (int y = 1 + 17 + 3; y <= 1 + 17 + 12; ++y) {
        EXPECT_EQ(First(c.get(), y, 0xFF5000), 9) << y;
        EXPECT_EQ(Count(c.get(), y, 0xFF5000), 6 + 1 + 1) << y;
    }
}

TEST_F(CTextViewPictures, AnInlinePictureSitsOnItsTextLinesGlyphsAtEveryFontSize) {
    // A picture at the start of the second tag line (x 1 to its width), with its text line
    // below the band lines it needs: its last row is the text line's glyph bottom row (line top
    // + font height - 1), above the gap the line keeps under its glyphs. One with fewer free
    // rows in its bands than that gap starts on its first band's top. Font heights 12, 16, 24,
    // 32 and 48 on lines of 13, 17, 28, 37 and 57 pixels.
    struct Case {
        DWORD size;
        WORD picture;    // picture n is 2n x n
        int bands;       // the text line is line `bands` (line 0 is "head")
        int first, last; // its rows, from the text line's top
    };
    const Case cases[] = {
        {0, 10, 1, 2, 11},   {1, 10, 1, 6, 15},   {2, 10, 1, 14, 23},  {3, 10, 1, 22, 31},
        {4, 10, 1, 38, 47},  {3, 30, 1, 2, 31},   {3, 35, 1, 0, 34},   {1, 17, 1, 0, 16},
        {1, 40, 3, -24, 15}, {3, 60, 2, -28, 31}, {3, 72, 2, -37, 34},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "size " << k.size << ", picture " << k.picture);
        std::vector<TLine> entry{{0, "head"}, {0, Pic(k.picture) + " cd"}};
        for (int i = 0; i < 20; ++i)
            entry.push_back({0, "line"});
        BuildFile({entry});
        auto c = Canvas(240, 200);
        Show(c.get(), 0, 240, 200, k.size);
        const int L = text.GetLineHeightPx(), textTop = 1 + k.bands * L;
        int first = -L * k.bands - 1, last = first;
        for (int y = 1 + L; y < textTop + L; ++y) {
            int ink = 0;
            for (int x = 1; x <= 2 * k.picture; ++x)
                ink += c->GetLCD()->GetPixel(x, y) == 0x000000;
            EXPECT_TRUE(ink == 0 || ink == 2 * k.picture) << y;
            if (ink) {
                first = first < -L * k.bands ? y - textTop : first;
                last = y - textTop;
            }
        }
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
        ScrollDownAndBack(c.get(), 240, 200, 2);
    }
}

/// External images that cannot be read, and packed pictures of 16,000 x 10 pixels whose
/// record gives rows of 190,000 bytes (a damaged archive).
class CWidePackedPictures : public CViewPictures {
public:
    static constexpr int kPitch = 190000;
    int BitmapSize(WORD, WORD, int* width, int* height) override {
        *width = 16000;
        *height = 10;
        return 0;
    }
    int BitmapData(WORD, WORD, int* pitch, int* bits, BYTE* buffer, std::size_t room) override {
        if (room < 10 * kPitch)
            return -1;
        std::fill(buffer, buffer + 10 * kPitch, BYTE{0});
        *pitch = kPitch;
        *bits = 8;
        return 0;
    }
};

TEST_F(CTextView, PictureLineFallingBackToAPackedPictureDrawsOnlyTheRowsItHas) {
    // Picture 4000 is laid out at its external image's size (8000 x 4000 on 236 picture
    // lines, 5 blank rows above the first, which shows rows 0-11, the second rows 12-28). The
    // image cannot be read and the packed picture of that number stands in: the first line
    // gets its 10 rows, the second (past its rows, 2,280,000 bytes into the buffer at its
    // record's row width, where 17 rows of the laid-out width would not fit) nothing.
    CWidePackedPictures reader;
    model->SetPictureReader(&reader);
    const std::string ext = U(CC_PIC_BGN) + HexDigits(0x02, 2) + HexDigits(4000, 4) + U(CC_PIC_END);
    BuildFile({{{0, "head"}, {8, ext}, {0, "tail"}}});
    auto c = Canvas(240, 119);
    Show(c.get(), 0, 240, 119);
    const COLORREF back = host.project->GetColor(0);
    auto inked = [](int y, int first) { return y >= first + 5 && y < first + 15; };
    for (int y = 1 + 17; y < 1 + 3 * 17; ++y)
        EXPECT_EQ(Count(c.get(), y, back), inked(y, 1 + 17) ? 0 : c->GetCanvasWidth()) << y;
    // Line scrolls draw each line by itself: the same.
    ASSERT_EQ(model->TextScrollUp(c.get()), 0);
    for (int y = 1; y < 1 + 2 * 17; ++y)
        EXPECT_EQ(Count(c.get(), y, back), inked(y, 1) ? 0 : c->GetCanvasWidth()) << y;
    ASSERT_EQ(model->TextScrollUp(c.get()), 0);
    ASSERT_EQ(model->TextScrollDn(c.get()), 0);
    EXPECT_EQ(Count(c.get(), 1 + 17 + 5, back), c->GetCanvasWidth());
}

/// The pictures of CViewPictures, with picture 0 24 x 12.
class CZeroPictures : public CViewPictures {
public:
    int BitmapSize(WORD fileNo, WORD picture, int* width, int* height) override {
        return CViewPictures::BitmapSize(fileNo, picture ? picture : 12, width, height);
    }
    int BitmapData(WORD fileNo, WORD picture, int* pitch, int* bits, BYTE* buffer,
                   std::size_t room) override {
        return CViewPictures::BitmapData(fileNo, picture ? picture : 12, pitch, bits, buffer, room);
    }
};

TEST_F(CTextViewPictures, InlinePictureZeroAndAJumpPictureLineBehindAPictureLine) {
    // In-line picture 0 at x 0 of its line (its record holds two zeros); a picture line
    // followed by a jump-picture line, which the layout places behind it without a screen
    // line of its own.
    CZeroPictures zero;
    model->SetPictureReader(&zero);
    std::vector<TLine> entry{
        {0, Pic(0) + " ab"}, {8, Pic(20)}, {9, U(CC_PIC_BGN) + U(CC_PIC_END)}, {0, "tail"}};
    for (int i = 0; i < 8; ++i)
        entry.push_back({0, "line"});
    BuildFile({entry});
    auto c = Canvas(240, 119);
    Show(c.get(), 0, 240, 119);
    // Picture 0's 12 rows end at the line's bottom (rows 5-16), under the glyphs' ink.
    EXPECT_EQ(Ink(c.get(), 1 + 15), std::make_pair(1, 24));
    // "tail" is on the line after the picture's two lines.
    EXPECT_EQ(Count(c.get(), 1 + 3 * 17 + 5, host.project->GetColor(1)), 36);
    ScrollDownAndBack(c.get(), 240, 119, 4);
}

TEST_F(CTextViewPictures, InlinePictureOfAnIndentedLineIsDrawnOnceAtItsPlace) {
    // Picture 40 (80 x 40, three bands) behind "ab " on a line indented by 5 spaces (30
    // pixels): every band stands at the line's x + the picture's x, the text line's band too.
    std::vector<TLine> entry{{0, "head"}, {6, "ab " + Pic(40) + " cd"}};
    for (int i = 0; i < 10; ++i)
        entry.push_back({0, "line"});
    BuildFile({entry});
    auto c = Canvas(240, 102);
    Show(c.get(), 0, 240, 102);
    const std::vector<std::vector<tagTextDataNode*>> lines = ScreenLines();
    ASSERT_GT(lines.size(), 4u);
    ASSERT_GT(lines[3].size(), 1u);
    ASSERT_GT(lines[1].front()->wX, 0); // the band line keeps the indent
    // Row 15 of the text line lies under the glyphs' ink: the picture alone, 80 columns.
    const int row = 1 + 3 * 17 + 15;
    const auto ink = Ink(c.get(), row);
    EXPECT_EQ(ink.second - ink.first + 1, 80);
    EXPECT_EQ(Count(c.get(), row, host.project->GetColor(0)), c->GetCanvasWidth() - 80);
    ScrollDownAndBack(c.get(), 240, 102, 3);
}

TEST_F(CTextSelect, ColourMarkOfAWebAddressLineIsNeitherDrawnNorCopied) {
    const std::string web = U(CC_COLOR_BGN) + HexDigits(2, 4) + U(CC_URL_BGN) + HexDigits(0x2A, 8) +
                            "web" + U(CC_URL_END) + U(CC_COLOR_END);
    BuildFile({{{0, web}, {0, "x"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    ASSERT_NE(text.GetNodeMng()->m_pScrLine[0]->wLinkFlag & TD_LNK_URL, 0);
    // "web" alone: 3 glyphs of 9 ink columns, from the line's start.
    EXPECT_EQ(c->GetCanvasWidth() - Count(c.get(), 1 + 5, Colour(0)), 27);
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(2, 6)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(230, 6)), 0);
    EXPECT_EQ(Copied(model.get()), std::u16string(3, kGeta));
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
}

/// The space splitter with a font's character types: ASCII letters and digits are letters and
/// digits, every other code a sign.
class CTypedSplitter : public CSpaceSplitter {
public:
    DWORD GetCharType(WORD code, WORD) override {
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))
            return KT_CT_LETTER;
        return code >= '0' && code <= '9' ? KT_CT_DIGIT : 0;
    }
};

TEST_F(CTextSelect, ADoubleClickTakesTheWordWithoutItsSignsInAWebAddressLabelToo) {
    // "see: page" as text and as a web address's label: s [1,11), e, e, ':' [31,41), the space
    // [41,47), p [47,57), a, g, e.
    const std::string label = "see: page";
    BuildFile({{{0, label}, {0, U(CC_URL_BGN) + HexDigits(0x2A, 8) + label + U(CC_URL_END)}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    ASSERT_EQ(text.GetNodeMng()->m_pScrLine[0]->wLinkFlag & TD_LNK_URL, 0);
    ASSERT_NE(text.GetNodeMng()->m_pScrLine[1]->wLinkFlag & TD_LNK_URL, 0);
    CTypedSplitter typed;
    text.SetTextParts(&rule, &typed);
    const struct {
        int x;
        DWORD letters; // of the word selected, 0 when none
    } kCases[] = {{5, 3}, {25, 3}, {35, 0}, {50, 4}, {85, 4}};
    for (const int line : {0, 1})
        for (const auto& k : kCases) {
            SCOPED_TRACE("line " + std::to_string(line) + " x " + std::to_string(k.x));
            model->ClearInvert(c.get());
            const DWORD p = Pt(k.x, 17 * line + 6);
            ASSERT_EQ(model->TextLBDown(c.get(), p), 0); // a double click is a press first
            model->TextLBUp(c.get(), p);
            EXPECT_EQ(model->TextSelectWord(c.get(), p), k.letters ? 1 : 0);
            if (!k.letters)
                continue;
            EXPECT_EQ(model->GetPickMng()->GetWordCount(), k.letters);
            EXPECT_EQ(Copied(model.get()), std::u16string(k.letters, kGeta));
            EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
        }
    text.SetTextParts(&rule, &splitter);
}

/// Selections in text with pictures, which the picture reader draws.
class CTextSelectPictures : public CTextSelect {
protected:
    void SetUp() override {
        CTextSelect::SetUp();
        model->SetPictureReader(&reader);
    }
    CViewPictures reader;
};

TEST_F(CTextSelectPictures, APressOnAnInlinePictureSelectsNothingAndADragFromItStartsBesideIt) {
    // Line 0: "ab " [1,27), picture 4 (8 x 4) [27,35), c [35,45), d [45,55). Lines 1-3: the
    // three bands of picture 40 (80 x 40) behind "ab " at [27,107), then " cd" on line 3.
    BuildFile({{{0, "ab " + Pic(4) + "cd"}, {0, "ab " + Pic(40) + " cd"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const Pixels plain = Grab(c.get());
    for (const DWORD p : {Pt(27, 6), Pt(31, 6), Pt(34, 6), Pt(30, 51 + 6), Pt(106, 51 + 6),
                          Pt(30, 17 + 6), Pt(100, 34 + 6)}) {
        SCOPED_TRACE(std::to_string(p & 0xFFFF) + ", " + std::to_string(p >> 16));
        ASSERT_EQ(model->TextLBDown(c.get(), p), 0);
        model->TextLBUp(c.get(), p);
        EXPECT_EQ(model->GetInvertFlag(), 0);
        EXPECT_EQ(model->GetPickMng()->GetWordCount(), 0u);
        EXPECT_EQ(model->TextGetPKStr(), nullptr);
        EXPECT_EQ(Diff(c.get(), plain), "");
    }
    // Dragged from the picture: forward from the c, back to the blank before it.
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(31, 6)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(50, 6)), 0);
    EXPECT_EQ(Copied(model.get()), std::u16string(2, kGeta));
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(3, 6)), 0);
    EXPECT_EQ(Copied(model.get()), std::u16string(3, kGeta));
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 2u);
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
    model->TextLBUp(c.get(), Pt(3, 6));
    // With a..d selected the picture lies outside the selection: a press there clears it.
    model->ClearInvert(c.get());
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(3, 6)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(50, 6)), 0);
    model->TextLBUp(c.get(), Pt(50, 6));
    ASSERT_EQ(model->GetPickMng()->GetWordCount(), 4u);
    EXPECT_EQ(model->IsInvertArea(Pt(40, 6)), 1);
    EXPECT_EQ(model->IsInvertArea(Pt(31, 6)), 0);
    EXPECT_EQ(model->TextLBDown(c.get(), Pt(31, 6)), 0);
    EXPECT_EQ(model->GetInvertFlag(), 0);
    EXPECT_EQ(Diff(c.get(), plain), "");
}

TEST_F(CTextSelectPictures, ADragOfBlanksOverAPictureLineSelectsNothing) {
    // "ab " with its blank at [21,27) on line 0, picture 20 (40 x 20) on lines 1-2, "cd" on
    // line 3.
    BuildFile({{{0, "ab "}, {8, Pic(20)}, {0, "cd"}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const Pixels plain = Grab(c.get());
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(23, 6)), 0); // the blank after "ab"
    ASSERT_EQ(model->GetInvertFlag(), 1);
    const struct {
        DWORD point;
        DWORD letters;
        bool shown;
    } kSteps[] = {
        {Pt(5, 17 + 6), 0, false}, // onto the picture line
        {Pt(0, 51 + 6), 0, false}, // before "cd"
        {Pt(5, 51 + 6), 1, true},  // the c: the picture line stays inside, not copied
        {Pt(0, 51 + 6), 0, false}, // back before "cd"
        {Pt(24, 6), 0, true},      // back onto the blank: the blank alone
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(std::to_string(s.point & 0xFFFF) + ", " + std::to_string(s.point >> 16));
        ASSERT_EQ(model->TextLBDrag(c.get(), s.point), 0);
        EXPECT_EQ(model->GetInvertFlag(), s.shown ? 1 : 0);
        EXPECT_EQ(model->GetPickMng()->GetWordCount(), s.letters);
        EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
        if (!s.shown) {
            EXPECT_EQ(Copied(model.get()), u"");
        }
    }
    EXPECT_EQ(Copied(model.get()), std::u16string(1, kGeta)); // the blank, unmapped here
    model->TextLBUp(c.get(), Pt(24, 6));
    model->ClearInvert(c.get());
    EXPECT_EQ(Diff(c.get(), plain), "");
}

TEST_F(CTextSelectPictures, AnInlinePictureInsideAColourSpanIsAHitOfItsOwn) {
    // The view carries the span into the picture's node, whose codes then begin with the
    // span's mark. Line 0: a [1,11), b [11,21), picture 4 (8 x 4, rows 12-15) [21,29), c
    // [29,39), d [39,49). Lines 1-3: picture 40's bands behind "ab " at [27,107), " cd" behind
    // it on line 3.
    const std::string open = U(CC_COLOR_BGN) + HexDigits(0x1002, 4), close = U(CC_COLOR_END);
    BuildFile(
        {{{0, open + "ab" + Pic(4) + "cd" + close}, {0, open + "ab " + Pic(40) + " cd" + close}}});
    auto c = Canvas(240, 169);
    Show(c.get(), 0, 240, 169);
    const Pixels plain = Grab(c.get());
    ASSERT_EQ(text.GetNodeMng()->m_pScrLine[0]->pNext->wCodes[0], CC_COLOR_BGN);
    for (const DWORD p : {Pt(22, 6), Pt(25, 6), Pt(28, 6), Pt(30, 51 + 6), Pt(106, 51 + 6)}) {
        SCOPED_TRACE(std::to_string(p & 0xFFFF) + ", " + std::to_string(p >> 16));
        model->ClearInvert(c.get());
        ASSERT_EQ(model->TextLBDown(c.get(), p), 0);
        EXPECT_EQ(model->GetInvertFlag(), 0);
        EXPECT_EQ(model->TextGetPKStr(), nullptr);
        EXPECT_EQ(Diff(c.get(), plain), "");
    }
    // a..d: each cell is highlighted where its glyph is drawn, the picture stays as it is.
    ASSERT_EQ(model->TextLBDown(c.get(), Pt(3, 6)), 0);
    ASSERT_EQ(model->TextLBDrag(c.get(), Pt(45, 6)), 0);
    model->TextLBUp(c.get(), Pt(45, 6));
    EXPECT_EQ(model->GetPickMng()->GetWordCount(), 4u);
    EXPECT_EQ(Copied(model.get()), std::u16string(4, kGeta));
    const auto at = [&](int x, int y) { return c->GetLCD()->GetPixel(x, y); };
    const int w = c->GetCanvasWidth();
    for (int x = 21; x < 29; ++x)
        for (int y : {2, 13})
            EXPECT_EQ(at(x, y), plain[static_cast<std::size_t>(y * w + x)]) << x << ", " << y;
    EXPECT_EQ(at(29, 2), Colour(6)); // c's cell
    EXPECT_EQ(at(48, 2), Colour(6)); // d's cell
    EXPECT_EQ(Diff(c.get(), Highlighted(240, 169)), "");
    EXPECT_EQ(model->IsInvertArea(Pt(25, 6)), 0);
    EXPECT_EQ(model->IsInvertArea(Pt(45, 6)), 1);
    EXPECT_EQ(model->TextLBDown(c.get(), Pt(25, 6)), 0); // outside the selection: cleared
    EXPECT_EQ(model->GetInvertFlag(), 0);
    EXPECT_EQ(Diff(c.get(), plain), "");
}

TEST_F(CTextView, ExternalImageIsDrawnFromItsDecodedBitmap) {
    // A 1 x 1 GIF, its one pixel black, as picture 30 (60 x 30): drawn centred on the first
    // picture line ((242 - 60) / 2 = 91 in).
    Bytes gif{0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
              0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
              0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    gif.resize(64, 0); // the decoder takes no file shorter than a real picture's
    tools::fonttables::TExtImageArea area;
    area.small = {{30, 60, 30, gif}};
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(tools::fonttables::BuildExtImageArea(area, bytes, error)) << error;
    const std::string ext = U(CC_PIC_BGN) + HexDigits(0x02, 2) + HexDigits(30, 4) + U(CC_PIC_END);
    BuildFile({{{0, "head"}, {8, ext}, {0, "tail"}}}, {{kt::dictfile::ITEM_EXTIMAGE, bytes}});
    // The shared glyph server forgets the image index an earlier file of this number had.
    font->FreeObject();
    font->ResetObject();
    auto c = Canvas(240, 119);
    Show(c.get(), 0, 240, 119);
    std::vector<std::pair<int, int>> dark;
    for (int y = 1 + 17; y < 1 + 3 * 17; ++y)
        for (int x = 0; x < c->GetCanvasWidth(); ++x)
            if (c->GetLCD()->GetPixel(x, y) != host.project->GetColor(0))
                dark.emplace_back(x, y);
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_EQ(dark[0].first, 91);
}

/// A text whose every read of the unit fails.
class CLostUnitText : public CKTText {
public:
    CLostUnitText() {
        m_wScreenLines = 5;
        m_wBodyLines = 5;
        m_wLineHeight = 17;
    }
    [[noreturn]] static void Lose() { throw CKTSoftException(1); }
    int LineUp(WORD) override { Lose(); }
    int LineDown(WORD) override { Lose(); }
    int PageUp(WORD) override { Lose(); }
    int PageDown(WORD) override { Lose(); }
    int FontSwitch() override { Lose(); }
    void GetCurrTextInfo(int*, int*, int*) override { Lose(); }
    int IsReferArea(tagPoint) override { Lose(); }
    BYTE GetReferInfo(tagPoint, TKTReferInfo*) override { Lose(); }
    int GetURLString(tagEntryInfo*, WORD*) override { Lose(); }
};

TEST_F(CTextView, GuardedOperationsAnswerTheirValueWhenTheUnitIsLost) {
    CLostUnitText lost;
    model->BindText(&lost, 0, 0);
    auto c = Canvas(50, 50);
    WORD url[8] = {};
    int a = 0, b = 0, d = 0;
    EXPECT_NO_THROW({
        EXPECT_EQ(model->TextScrollUp(c.get()), 0);
        EXPECT_EQ(model->TextScrollDn(c.get()), 0);
        EXPECT_EQ(model->TextScrollPageUp(c.get()), 0);
        EXPECT_EQ(model->TextScrollPageDown(c.get()), 0);
        EXPECT_EQ(model->TextFontSwitch(c.get()), 0);
        EXPECT_EQ(model->IsReferArea(0x00050005), 0);
        EXPECT_EQ(model->GetReferInfo(0x00050005, nullptr), 0);
        EXPECT_EQ(model->GetURLString(nullptr, url), -1);
        model->GetCurrTextInfo(&a, &b, &d);
        EXPECT_EQ(model->TextGetPKStr(), nullptr);
        EXPECT_EQ(model->GetInvertFlag(), 0);
    });
}

} // namespace

TEST_F(CTextViewPictures, LineScrollsPastPicturesGiveTheFullRedrawWhenTheLastLineIsCut) {
    // A window whose last line is cut in the gap under its glyphs: a line scroll moves the rows
    // cut off (never drawn) up into the line before the new last one, where a picture band
    // reaches. The canvas is as tall as the program makes it (usable height + the y origin).
    struct Case {
        DWORD size;
        std::vector<TLine> pictures; // laid out after 8 lines of text
    };
    const Case cases[] = {
        {1, {{0, "ab " + Pic(20) + " cd"}}}, // two bands
        {1, {{0, "ab " + Pic(40) + " cd " + Pic(30) + " e"}}},
        {2, {{0, Pic(30) + " cd"}}},
        {3, {{0, "ab " + Pic(50) + " cd"}}},
        {4, {{0, "ab " + Pic(70) + " cd"}}},
        {1, {{8, Pic(30)}, {8, Pic(0x96)}}}, // picture lines
    };
    for (const Case& k : cases) {
        std::vector<TLine> entry{{0, "head"}};
        for (int i = 0; i < 8; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        entry.insert(entry.end(), k.pictures.begin(), k.pictures.end());
        for (int i = 0; i < 8; ++i)
            entry.push_back({0, "tail " + std::to_string(i)});
        BuildFile({entry});
        const int L = CKTCommText::GetLineHeight(k.size);
        const int gap = L - CFontDisplay::GetFontHigh(k.size);
        // Cut by one row, by the whole gap, and one line that is not cut.
        for (int h : {5 * L - 1, 6 * L - gap, 6 * L}) {
            SCOPED_TRACE(testing::Message()
                         << "size " << k.size << ", " << k.pictures[0].text << ", height " << h);
            CCanvas c;
            ASSERT_EQ(c.Create(242, h + 1, 7), 1);
            Show(&c, 0, 240, static_cast<WORD>(h), k.size);
            EXPECT_GT(ScrollToEndAndBack(&c, 16), 10);
        }
    }
}

namespace {

/// CViewPictures whose rows differ (8-bit grey levels by row and column, never the white
/// background), so a band drawn from the wrong rows or at the wrong place shows.
class CStripedPictures : public CViewPictures {
public:
    int BitmapData(WORD fileNo, WORD picture, int* pitch, int* bits, BYTE* buffer,
                   std::size_t room) override {
        const int r = CViewPictures::BitmapData(fileNo, picture, pitch, bits, buffer, room);
        for (int y = 0; r == 0 && y < picture; ++y)
            for (int x = 0; x < 2 * picture; ++x)
                buffer[y * 2 * picture + x] = static_cast<BYTE>((y * 29 + x * 3 + picture) % 200);
        return r;
    }
};

} // namespace

TEST_F(CTextViewPictures, AFullRedrawOfATallPictureStopsAtTheWindowsLastLine) {
    // Pictures of four to six bands whose first band has scrolled off: the full redraw draws
    // the rest of the picture at once and, like the line scrolls that draw one band a line,
    // leaves the strip under the window's last line (a window with room for part of one more
    // line) and nothing of the row under the last line's glyphs past the window either.
    CStripedPictures striped;
    model->SetPictureReader(&striped);
    std::vector<TLine> entry{{0, "head"},
                             {0, "ab " + Pic(70) + " cd"},
                             {0, "x " + Pic(90)},
                             {8, Pic(60)},
                             {0, "q " + Pic(0x66)}};
    for (int i = 0; i < 8; ++i)
        entry.push_back({0, "tail " + std::to_string(i)});
    BuildFile({entry});
    for (DWORD size : {1u, 3u}) {
        const int L = CKTCommText::GetLineHeight(size);
        const int gap = L - CFontDisplay::GetFontHigh(size);
        for (int lines : {3, 4}) {
            // The last line's bottom on the window's last row; a strip of rows under it.
            for (int h : {lines * L, lines * L + gap + 3}) {
                SCOPED_TRACE(testing::Message() << "size " << size << ", height " << h);
                CCanvas c;
                ASSERT_EQ(c.Create(242, h + 1, 7), 1);
                Show(&c, 0, 240, static_cast<WORD>(h), size);
                EXPECT_GT(ScrollToEndAndBack(&c, 40), 10);
            }
        }
    }
}

TEST_F(CTextViewPictures, TwoTagLinesOnOneScreenLineDrawEachPictureAboveItsOwnText) {
    // Two tag lines share a screen line, the second continuing it (tag 7) or joined to it (tag
    // 4), and each carries a picture of two or more bands; "abcdefghijklmn " keeps the pictures
    // right of every other line's ink. In the full redraw and after every line scroll each
    // picture's ink fills its columns on the rows that end on its own text line's glyph bottom
    // row (text line top + 15), as far as the window shows them, and nowhere else; every
    // scroll leaves the full redraw's pixels.
    struct Case {
        int tag;
        WORD first, second; // picture n is 2n x n
    };
    const Case cases[] = {{7, 28, 28}, {7, 63, 31}, {4, 63, 31}, {4, 31, 63}, {4, 20, 50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tag " << k.tag << ", pictures " << k.first << " and " << k.second);
        std::vector<TLine> entry{{0, "head"}};
        for (int i = 0; i < 2; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        entry.push_back({0, "abcdefghijklmn " + Pic(k.first)});
        entry.push_back({k.tag, "cd " + Pic(k.second) + " ef"});
        for (int i = 0; i < 8; ++i)
            entry.push_back({0, "tail " + std::to_string(i)});
        BuildFile({entry});
        // Windows of 7 lines and of 3 (the pictures taller than the window).
        for (const int h : {7 * 17, 3 * 17}) {
            SCOPED_TRACE(testing::Message() << "window " << h);
            const int L = 17;
            CCanvas c;
            ASSERT_EQ(c.Create(402, h + 2, 7), 1);
            Show(&c, 0, 400, static_cast<WORD>(h));
            // Each picture's rows as its text line (the screen line of its last band) names them;
            // the number of pictures laid out.
            const auto check = [&](const char* when, int step) {
                SCOPED_TRACE(testing::Message() << when << " " << step);
                CKTNodeMng* mng = text.GetNodeMng();
                int index = 0, first = 0, shown = 0, pictures = 0;
                for (tagTextDataNode* n = mng->m_pHead; n; n = n->pNext)
                    if (n == mng->m_pScrFirst)
                        first = index;
                    else if (n->wLinkFlag & TD_LNK_SCR_BEGIN)
                        ++index;
                for (tagTextDataNode* n = mng->m_pScrFirst; n; n = n->pNext) {
                    shown += (n->wLinkFlag & TD_LNK_SCR_BEGIN) != 0;
                    if (n == mng->m_pScrLast)
                        break;
                }
                index = 0;
                for (tagTextDataNode* n = mng->m_pHead; n; n = n->pNext) {
                    if ((n->wLinkFlag & TD_LNK_SCR_BEGIN) && n != mng->m_pHead)
                        ++index;
                    if (n->wCodes[0] != CC_PIC_BGN || n->wCodes[2] != (n->wCodes[1] + L - 1) / L)
                        continue; // not a picture's last band
                    ++pictures;
                    const int number = n->wCodes[1], left = 1 + n->wX + n->wCodes[3];
                    EXPECT_GE(left, 1 + 146);
                    const int textTop = 1 + (index - first) * L;
                    const int top = std::max(1, textTop + 16 - number);
                    const int bottom = std::min(shown * L, textTop + 15);
                    // The rows holding ink in the picture's columns, as runs ("*" a row in part).
                    std::string rows;
                    int from = -1;
                    for (int y = 0; y <= c.GetCanvasHeight(); ++y) {
                        int ink = 0;
                        for (int x = left; y < c.GetCanvasHeight() && x < left + 2 * number; ++x)
                            ink += c.GetLCD()->GetPixel(x, y) == 0x000000;
                        if (ink && ink != 2 * number)
                            rows += "*";
                        if (ink && from < 0)
                            from = y;
                        if (!ink && from >= 0) {
                            rows += (rows.empty() || rows.back() == '*' ? "" : ",") +
                                    std::to_string(from) + "-" + std::to_string(y - 1);
                            from = -1;
                        }
                    }
                    const std::string want =
                        top <= bottom ? std::to_string(top) + "-" + std::to_string(bottom) : "";
                    EXPECT_EQ(rows, want) << "picture " << number << ", text line at " << textTop;
                }
                EXPECT_TRUE(pictures == 0 || pictures == 2) << pictures; // laid out together
                return pictures;
            };
            EXPECT_EQ(check("full redraw", 0), 2);
            int down = 0;
            for (; down < 30 && model->TextScrollUp(&c) == 0; ++down) {
                EXPECT_EQ(Diff(&c, FullRedraw(400, h)), "") << "down " << down;
                check("down", down);
            }
            EXPECT_GT(down, 5); // to the end of the text
            for (int i = 0; i < down; ++i) {
                ASSERT_EQ(model->TextScrollDn(&c), 0);
                EXPECT_EQ(Diff(&c, FullRedraw(400, h)), "") << "up " << i;
                check("up", i);
            }
            // Opened below the pictures: scrolling back lays their lines out in front.
            Show(&c, 0, 400, static_cast<WORD>(h), 1, 7);
            int up = 0;
            for (; up < 30 && model->TextScrollDn(&c) == 0; ++up) {
                EXPECT_EQ(Diff(&c, FullRedraw(400, h)), "") << "back " << up;
                check("back", up);
            }
            EXPECT_GT(up, 3);
        }
    }
}
