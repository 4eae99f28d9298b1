// The glyph driver's per-glyph tables and bitmap effects over fonts written by
// the outline font builder: "RCDT" composite glyphs, bitmap tuning, "EBGM"
// strikes of every storage, the gray outlined effect, glyph patches, "BOXE"
// and "FMET", 1-bit hint data, glyphs stored as parts, and the pixel helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "EngineFixture.h"
#include "GlyphTestSupport.h"
#include "KTCommon/FontGlyph.h"

using enginetest::TEngine;
using glyphtest::Draw;
using glyphtest::TDrawn;
using tools::TOutlineGlyph;

namespace {

// A closed rectangle on the 256-unit em (y downwards).
TOutlineGlyph Rect(int x0, int y0, int x1, int y1) {
    TOutlineGlyph g;
    g.contours.push_back({{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}});
    return g;
}

// Glyph i has one component naming record i; code 0x41 + i maps to glyph i
// for every glyph up to glyphs - 1.
tools::TFaceSpec RecordFace(const std::vector<tools::ByteVector>& records, std::size_t glyphs = 0) {
    tools::TFaceSpec f;
    f.hasOutlineTable = true;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    for (std::size_t i = 0; i < std::max(records.size(), glyphs); ++i) {
        if (i < records.size()) {
            f.glyphs.push_back(std::vector<tools::TComponentRef>{{std::uint32_t(i + 1), 0, 0}});
            f.records.push_back({records[i], 0});
        }
        map.emplace_back(0x41 + std::uint32_t(i), std::uint16_t(i));
    }
    f.charMap = tools::SegmentCharMap(map);
    return f;
}

tools::TFaceSpec Parse(const std::string& text) {
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    EXPECT_TRUE(tools::ParseOutlineDescription(text, &faces, &error)) << error;
    return faces.empty() ? tools::TFaceSpec{} : faces[0];
}

// A face of two glyphs drawing one square record, codes 0x41 and 0x42.
const char* const kTwoSquares = "face 0\nunits-per-em 256\noutline 0 64,64 192,64 192,192 64,192\n"
                                "glyph 0 1:0,0\nglyph 1 1:0,0\nmap 0x41=0 0x42=1\n";

std::uint8_t Pixel(const TDrawn& d, int x, int y) {
    return d.bits[std::size_t(y) * d.pitch + x];
}

} // namespace

TEST(CompositeGlyphs, ComponentsAreOffsetAndTheInkBoxIsTheirUnion) {
    // Squares of 4 pixels at 16 pixels per em, in a fixed cell so that each
    // component keeps its place; the second is moved 2 pixels right (32 units).
    tools::TFaceSpec f = RecordFace({tools::EncodeSegmentRecord(Rect(32, 32, 96, 96)),
                                     tools::EncodeSegmentRecord(Rect(128, 32, 192, 96)),
                                     tools::EncodeSegmentRecord(Rect(32, 160, 96, 224))},
                                    4);
    f.attributes = ofmt::kAttrFixedWidthCell;
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblRCDT].tag,
                          tools::CompositeGlyphTable(
                              {std::vector<tools::TCompositeGlyphPart>{{0}},
                               std::vector<tools::TCompositeGlyphPart>{{1}},
                               std::vector<tools::TCompositeGlyphPart>{{2}},
                               std::vector<tools::TCompositeGlyphPart>{{0}, {1, 32, 0}, {2}}}));
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    const TDrawn single = Draw(t, 0x42, 16);
    ASSERT_GE(single.result, 0);
    EXPECT_EQ(single.request.inkX, 8);
    EXPECT_EQ(single.request.inkWidth, 4);
    const TDrawn d = Draw(t, 0x44, 16);
    ASSERT_GE(d.result, 0);
    EXPECT_EQ(d.request.inkX, 2);
    EXPECT_EQ(d.request.inkY, 2);
    EXPECT_EQ(d.request.inkWidth, 12); // 2 to 13: the moved square ends at 13
    EXPECT_EQ(d.request.inkRows, 12);
    EXPECT_EQ(Pixel(d, 3, 3), 255);
    EXPECT_EQ(Pixel(d, 11, 3), 255);
    EXPECT_EQ(Pixel(d, 9, 3), 0); // where the unmoved square began
    EXPECT_EQ(Pixel(d, 3, 11), 255);
    // A glyph without an "RCDT" record is missing in a face that has the table.
    EXPECT_EQ(Draw(t, 0x45, 16).result, ofmt::kErrNoGlyph);
}

TEST(CompositeGlyphs, LayerEntriesReplaceAndMoveComponentsAtTheirSize) {
    // "LCHT" kind 1 (gray), sizes 16-16 x 16-16, one list entry for 16 x 16:
    // the only component becomes glyph 1 and moves 1 pixel down.
    const std::string text = R"(
face 0
attributes 1
units-per-em 256
records segments
outline 0 32,32 96,32 96,96 32,96
outline 1 128,32 192,32 192,96 128,96
glyph 0 1:0,0
glyph 1 2:0,0
map 0x41=0 0x42=1
composite-glyph 0 0
composite-glyph 1 1
glyph-data LCHT 0 0 0 1 0 0 0 0 0 0 1 16 16 16 16 16 16 1 1 0 0 1
)";
    tools::TFaceSpec f = Parse(text);
    // Segment records are on the em as written: the parser's outline points
    // are font units y upwards, so use records of em squares instead.
    f.records = {{tools::EncodeSegmentRecord(Rect(32, 32, 96, 96)), 0},
                 {tools::EncodeSegmentRecord(Rect(128, 32, 192, 96)), 0}};
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x41, 16);
    ASSERT_GE(d.result, 0);
    EXPECT_EQ(d.request.inkX, 8);
    EXPECT_EQ(d.request.inkY, 3);
    // Other sizes draw the glyph's own component.
    const TDrawn other = Draw(t, 0x41, 20);
    ASSERT_GE(other.result, 0);
    EXPECT_EQ(other.request.inkX, 2);
}

TEST(CompositeGlyphs, TheCompanionFaceDecidesCompositesAndTheSubstitute) {
    // Faces 0 and 2 (code page 1252) send kana to their companions 1 and 3. Only face 0 and
    // face 3 have "RCDT". At 16 pixels glyph 0 is 4 pixels wide, glyph 2 8 and glyph 3 12;
    // code 0x3043 names glyph 1, which no face has.
    const std::string latin = "units-per-em 256\ncodepage 1252\noutline 0 0,0 64,0 64,64 0,64\n"
                              "glyph 0 1:0,0\nmap 0x41=0\n";
    const std::string kana = "units-per-em 256\noutline 0 0,0 64,0 64,64 0,64\n"
                             "outline 1 0,0 128,0 128,128 0,128\n"
                             "outline 2 0,0 192,0 192,192 0,192\n"
                             "glyph 0 1:0,0\nglyph 2 2:0,0\nglyph 3 3:0,0\n"
                             "map 0x3042=0 0x3043=1\nmetrics substitute=3\n";
    std::vector<tools::TFaceSpec> faces = enginetest::ParseFaces(
        "face 0\ncompanion 1\n" + latin + "composite-glyph 0 0\n" + "face 1\n" + kana +
        "face 2\ncompanion 3\n" + latin + "face 3\n" + kana +
        "composite-glyph 0 2\ncomposite-glyph 2 2\ncomposite-glyph 3 3\n");
    TEngine t(enginetest::Build(faces));
    ASSERT_EQ(t.result, 4);
    struct TCase {
        std::uint16_t face;
        std::uint32_t code;
        std::uint8_t extraOptions; // 0x80: face flag 8, the substitute for a missing glyph
        std::uint32_t options;     // 8: the fallback code 0x41 for a missing glyph
        int drawnFace, width, flags;
    };
    // Face 1 has no composite table: its glyph 0 is drawn as it is. Face 3's composite
    // record of glyph 0 draws glyph 2; its missing glyph 1 gives its own substitute 3. The
    // fallback code 0x41 takes face 3 back to face 2, which draws its glyph 0 as it is.
    t->fallbackCode = 0x41;
    for (const TCase& c : {TCase{0, 0x3042, 0, 0, 1, 4, 0}, TCase{0, 0x3043, 0x80, 0, 1, 12, 1},
                           TCase{2, 0x3042, 0, 0, 3, 8, 0}, TCase{2, 0x3043, 0x80, 0, 3, 12, 1},
                           TCase{2, 0x3043, 0x80, 8, 2, 4, 2}}) {
        t->face = c.face;
        t->extraOptions = c.extraOptions;
        t->options = c.options;
        const TDrawn d = Draw(t, c.code, 16);
        EXPECT_GE(d.result, 0) << c.face << " " << std::hex << c.code;
        EXPECT_EQ(t->current->faceId, c.drawnFace);
        EXPECT_EQ(d.request.inkWidth, c.width) << c.face << " " << std::hex << c.code;
        EXPECT_EQ(d.request.flags, c.flags) << c.face << " " << std::hex << c.code;
    }
}
TEST(BitmapTuning, SectionsMetricsAndGroupClaims) {
    // Gray mode tuning at 16 x 16 (+128). Glyph 0: only a (255, 255) section
    // with given metrics (kind 23). Glyph 1: a 20 x 20 section first, then its
    // 16 x 16 section claiming two groups (direction code, replacement glyph).
    std::string text = R"(
face 0
units-per-em 256
outline 0 64,64 192,64 192,192 64,192
glyph 0 1:0,0
glyph 1 1:0,0
glyph 2 1:0,0
glyph 3 1:0,0
map 0x41=0 0x42=1 0x43=2 0x44=3
tuning-size 144 144
tuning 0 255 255 8 0 23 3 0 21 0 13 0
tuning 1 148 148 2 0 22 144 144 7 1 4 2 10 7 0 0
)";
    // Glyph 2 claims 27 groups, glyph 3 28.
    for (int glyph : {2, 3}) {
        const int claims = glyph == 2 ? 27 : 28;
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + to_string().
        text.append("tuning ").append(std::to_string(glyph)).append(" 144 144 ");
        text.append(std::to_string(2 * claims));
        for (int c = 1; c <= claims; ++c)
            text.append(1, ' ').append(std::to_string(c)).append(" 1");
        text += "\n";
    }
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const TDrawn given = Draw(t, 0x41, 16);
    ASSERT_GE(given.result, 0);
    EXPECT_EQ(given.request.advanceX, 21);
    const TDrawn claimed = Draw(t, 0x42, 16);
    ASSERT_GE(claimed.result, 0);
    ASSERT_EQ(t->data.groupCount, 2);
    EXPECT_EQ(t->data.groups[0].code, 4);
    EXPECT_EQ(t->data.groups[1].replacement, 7);
    // Measuring walks the record without claiming.
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x42), 16);
    EXPECT_EQ(t->data.groupCount, 0);
    EXPECT_GE(Draw(t, 0x43, 16).result, 0);
    EXPECT_EQ(t->data.groupCount, 27);
    EXPECT_EQ(Draw(t, 0x44, 16).result, kErrGroups);
    // The same glyphs at a size without tuning draw normally.
    EXPECT_GE(Draw(t, 0x44, 17).result, 0);
}

TEST(EmbeddedBitmaps, StrikesOfEveryStorageDrawTheirImages) {
    const std::string text = R"(
face 0
units-per-em 256
outline 0 64,64 192,64 192,192 64,192
glyph 0 1:0,0
glyph 1 1:0,0
glyph 2 1:0,0
glyph 3 1:0,0
map 0x41=0 0x42=1 0x43=2 0x44=3
gray-bitmap indexed 4 0 f000/0f00/00f0/000f
gray-bitmap by-glyph 4 1 1234/5678/9abc/def0
gray-bitmap compressed 4 2 0001/0020/0300/4000
gray-bitmap compressed 4 0 ffff/ffff/ffff/ffff
)";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const char* const expect[3] = {"f000/0f00/00f0/000f", "1234/5678/9abc/def0",
                                   "0001/0020/0300/4000"};
    for (int glyph = 0; glyph < 3; ++glyph) {
        const TDrawn d = Draw(t, 0x41 + std::uint32_t(glyph), 4);
        ASSERT_EQ(d.result, 1) << glyph;
        std::string rows;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                rows += "0123456789abcdef"[Pixel(d, c, r) / 16];
            rows += r < 3 ? "/" : "";
        }
        EXPECT_EQ(rows, expect[glyph]) << glyph;
        EXPECT_EQ(d.request.glyphWidth, 4);
    }
    // A strike of the size that does not hold the glyph leaves it to the outline.
    const TDrawn outline = Draw(t, 0x44, 4);
    EXPECT_EQ(outline.result, 1);
    EXPECT_EQ(Pixel(outline, 0, 0), 255); // the 2 x 2 square
    EXPECT_EQ(outline.request.glyphWidth, 3);
    // Other sizes, and styled glyphs, are not taken from the strikes.
    EXPECT_EQ(Pixel(Draw(t, 0x42, 8), 0, 0), 255);
    EXPECT_EQ(Pixel(Draw(t, 0x42, 4, 2, 40, 40, 2), 0, 0), 255);
}

TEST(EmbeddedBitmaps, TheGrayMapGivesTheOutputLevels) {
    std::string text = "face 0\nunits-per-em 256\noutline 0 64,64 192,64 192,192 64,192\n"
                       "glyph 0 1:0,0\nmap 0x41=0\n"
                       "gray-map 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,200\n"
                       "gray-bitmap compressed 2 0 f1/20\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x41, 2);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(Pixel(d, 0, 0), 200);
    EXPECT_EQ(Pixel(d, 1, 0), 1);
    EXPECT_EQ(Pixel(d, 0, 1), 2);
    EXPECT_EQ(Pixel(d, 1, 1), 0);
}

TEST(EmbeddedBitmaps, DecodedImagesArePlacedAsBytesOverWhatIsThere) {
    // Glyph 0 a compressed strike, glyph 1 a plain 4-bit one, each of the pixels f, 1 / 2, 0
    // (levels 0xF0, 0x10, 0x20, 0), drawn into a bitmap already holding 0x50 everywhere. A
    // decoded image is placed as bytes: stored (0x20 shows as it is), and ORed at fixed
    // offsets (0x20 | 0x50 = 0x70); a plain 4-bit image keeps the larger of the two (0x50).
    const std::string text = "face 0\nunits-per-em 256\noutline 0 64,64 192,64 192,192 64,192\n"
                             "glyph 0 1:0,0\nglyph 1 1:0,0\nmap 0x41=0 0x42=1\n"
                             "gray-bitmap compressed 2 0 f1/20\ngray-bitmap by-glyph 2 1 f1/20\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    t->renderMode = 2;
    t->xSize = t->ySize = 2;
    ASSERT_EQ(ApplySelection(t.get()), 0);
    struct TCase {
        std::uint16_t code;
        std::int16_t fixed;
        std::uint8_t shown; // what the 0x20 pixel leaves
    };
    for (const TCase& c : {TCase{0x41, 0, 0x20}, TCase{0x41, 8, 0x70}, TCase{0x42, 0, 0x50}}) {
        std::vector<std::uint8_t> bits(16 * 16, 0x50);
        TGlyphRequest request;
        request.code = c.code;
        request.pitch = 16;
        request.bits = bits.data();
        request.rows = 16;
        request.fixedX = request.fixedY = c.fixed;
        ASSERT_EQ(RenderGlyph(t.get(), &request, 0), 1) << c.code << " " << c.fixed;
        std::map<int, int> levels;
        for (std::uint8_t v : bits)
            ++levels[v];
        EXPECT_EQ(levels[0xF0], 1) << c.code << " " << c.fixed;
        EXPECT_EQ(levels[c.shown], c.shown == 0x50 ? 256 - 1 : 1) << c.code << " " << c.fixed;
    }
}

TEST(PixelHelpers, ExpandToBytesAndStoreGrayMax) {
    // Two rows of 10 pixels (pitch 2) expanded in place to 10 bytes a row.
    std::uint8_t b[20] = {0xA0, 0x40, 0xFF, 0xC0};
    ExpandToBytes(b, 2, 10, 2, 0, 0, 2, 10);
    const std::uint8_t expect[20] = {255, 0,   255, 0,   0,   0,   0,   0,   0,   255,
                                     255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(b, expect, 20), 0);

    TFontEngine e;
    std::uint8_t out[3] = {10, 50, 0};
    std::uint8_t* cursor = out;
    StoreGrayMax(&e, &cursor, 30);
    StoreGrayMax(&e, &cursor, 30);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(cursor, out + 2);
    e.style = 2; // bold: the byte after the cursor too
    cursor = out + 1;
    StoreGrayMax(&e, &cursor, 60);
    EXPECT_EQ(out[1], 60);
    EXPECT_EQ(out[2], 60);
}

// A square (code 0x41) and a glyph without components (0x42), selected in gray mode at 16 pixels
// in the outline style (4); Render draws a code into a bitmap of 40 x 40 bytes.
struct TOutlinedGray {
    TEngine t{enginetest::Build({Face()})};
    TGlyphRequest rq;
    TOutlinedGray() {
        EXPECT_EQ(t.result, 1);
        t->renderMode = 2;
        t->xSize = t->ySize = 16;
        t->style = 4;
        EXPECT_GE(ApplySelection(t.get()), 0);
    }
    static tools::TFaceSpec Face() {
        tools::TFaceSpec f = RecordFace({tools::EncodeSegmentRecord(Rect(64, 64, 192, 192))}, 2);
        f.glyphs.push_back(std::vector<tools::TComponentRef>{});
        return f;
    }
    int Render(std::uint32_t code, std::vector<std::uint8_t>& bits) {
        bits.resize(40 * 40);
        rq = TGlyphRequest{};
        rq.code = std::uint16_t(code);
        rq.pitch = 40;
        rq.rows = 40;
        rq.bits = bits.data();
        return RenderGlyph(t.get(), &rq, kRenderGlyphSized);
    }
};

TEST(OutlinedGray, GlyphPixelsAreOddTheRingEvenAndOnesStay) {
    TOutlinedGray o;
    TEngine& t = o.t;
    const TGlyphRequest& rq = o.rq;
    t->current->gammaIndex = 0;
    std::vector<std::uint8_t> bits(40 * 40, 0);
    bits[0] = 1; // a destination pixel of value 1 is left alone
    ASSERT_GE(o.Render(0x41, bits), 0);
    const int b = std::int32_t(t->emboldenUsed);
    EXPECT_EQ(bits[0], 1);
    // The 8 x 8 square sits b pixels in; the ring reaches 2b around it.
    int odd = 0, even = 0;
    for (int y = 0; y < 8 + 2 * b; ++y) {
        for (int x = 0; x < 8 + 2 * b; ++x) {
            const std::uint8_t v = bits[std::size_t(y) * 40 + x];
            const bool inside = x >= b && x < 8 + b && y >= b && y < 8 + b;
            if (x == 0 && y == 0)
                continue;
            if (inside) {
                EXPECT_EQ(v % 2, 1) << x << "," << y;
                ++odd;
            } else if (v != 0) {
                EXPECT_EQ(v % 2, 0) << x << "," << y;
                ++even;
            }
        }
    }
    EXPECT_EQ(odd, 64);
    EXPECT_GT(even, 8 * 4);
    EXPECT_EQ(rq.inkWidth, 8 + 2 * b);
}

TEST(OutlinedGray, TheCopyIsTakenOnlyForAGlyphWithInk) {
    // The scratch image of the 40 x 40 cell takes 1,604 bytes of the pool's free end, its copy
    // as many again.
    TOutlinedGray o;
    TEngine& t = o.t;
    constexpr std::uint32_t kImage = 1604;
    struct TCase {
        std::uint32_t code, room;
        int result;
        bool inked;
    };
    // Room for the image but not its copy: the empty glyph ends with nothing drawn, the square
    // needs the copy. Less than the image fails either way.
    for (const TCase& c :
         {TCase{0x42, kImage + 800, 0, false}, TCase{0x41, kImage + 800, -1, false},
          TCase{0x42, kImage, -1, false}, TCase{0x41, 2 * kImage + 4, 0, true}}) {
        TPoolMark hold;
        const std::uint32_t free = t->poolHeader.free;
        ASSERT_NE(PoolBorrow(&t->poolHeader, free - c.room, &hold), nullptr);
        std::vector<std::uint8_t> bits;
        const int r = o.Render(c.code, bits);
        EXPECT_EQ(r < 0 ? r : 0, c.result) << std::hex << c.code << std::dec << " " << c.room;
        EXPECT_EQ(std::count(bits.begin(), bits.end(), 0) != 40 * 40, c.inked) << c.room;
        EXPECT_EQ(t->poolHeader.free, c.room) << "the pool's free end is given back";
        PoolGiveBack(&t->poolHeader, hold);
        EXPECT_EQ(t->poolHeader.free, free);
    }
}

TEST(GlyphPatches, ParseEveryOpAndItsErrors) {
    const std::uint8_t data[] = {1,  9,    1,    2,    3,    0, 0x01, 0x02, // style override
                                 3,  0,    1,    0xFF, 2,                   // contour shift
                                 4,  0,    2,    5,    5,    0, 3,    7,    // x only, y only
                                 6,  0,    1,    4,    0xFC,                // point shift
                                 7,  1,    2,    0,    1,    1, 3,    2,
                                 2,                    // two point shifts of group 1
                                 8,  2,    0xC0,       // weight factor
                                 9,  0x52, 0x12, 0x34, // two dots at level 5
                                 10, 0x31, 0xFE, 0x02, // one wide dot at level 3
                                 13, 0,    2};         // hidden contour
    TGlyphPatches p;
    ResetGlyphPatches(&p);
    ASSERT_EQ(ParseGlyphPatches(data, sizeof data, &p), 0);
    EXPECT_EQ(p.style, 0x0102);
    EXPECT_EQ(p.styleParameter, 9);
    ASSERT_EQ(p.contourShiftCount, 3);
    EXPECT_EQ(p.contourShifts[0].dx, -1);
    EXPECT_EQ(p.contourShifts[1].dy, 0);
    EXPECT_EQ(p.contourShifts[2].dx, 0);
    EXPECT_EQ(p.contourShifts[2].dy, 7);
    ASSERT_EQ(p.pointShiftCount, 3);
    EXPECT_EQ(p.pointShifts[0].dy, -4);
    EXPECT_EQ(p.pointShifts[2].group, 1);
    EXPECT_EQ(p.pointShifts[2].selector, 3);
    ASSERT_EQ(p.factorCount, 1);
    EXPECT_EQ(p.factors[0].factor, -64);
    ASSERT_EQ(p.dotCount, 3);
    EXPECT_EQ(p.dots[1].level, 5);
    EXPECT_EQ(p.dots[1].x, 3);
    EXPECT_EQ(p.dots[1].y, 4);
    EXPECT_EQ(p.dots[2].x, -2);
    ASSERT_EQ(p.hiddenCount, 1);
    for (std::size_t cut = 1; cut < 8; ++cut)
        EXPECT_EQ(ParseGlyphPatches(data, cut, &p), kErrPatchEnd) << cut;
    for (std::uint8_t op : {0, 2, 11, 12, 14, 255}) {
        const std::uint8_t bad[] = {op, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(ParseGlyphPatches(bad, sizeof bad, &p), kErrPatchOp) << int(op);
    }
}

TEST(GlyphPatches, PointContourAndHiddenListsMoveTheOutline) {
    TGlyphOutline o{};
    // Group 0: one contour of 4 on-outline points; group 1: two contours.
    const int xs[] = {0, 10, 10, 0, 20, 30, 30, 40, 40, 50};
    for (int i = 0; i < 10; ++i) {
        o.x[i] = xs[i] * 256;
        o.y[i] = 0;
        o.kind[i] = kPointOn;
    }
    o.kind[5] = kPointControl;
    o.pointCount = 10;
    o.contourEnd[0] = 3;
    o.contourEnd[1] = 6;
    o.contourEnd[2] = 9;
    o.contourCount = 3;
    o.groupEnd[0] = 0;
    o.groupEnd[1] = 2;
    o.groupCount = 2;
    TGlyphPatches p;
    ResetGlyphPatches(&p);
    p.pointShifts[p.pointShiftCount++] = {0, 0, 1, 0}; // the first on-outline point
    p.pointShifts[p.pointShiftCount++] = {1, 1, 0, 2}; // the point after group 1's first
    p.contourShifts[p.contourShiftCount++] = {1, 2, -1, 0};
    p.hidden[p.hiddenCount++] = {1, 1};
    ApplyGlyphPatches(&p, &o);
    EXPECT_EQ(o.x[0], 16);
    EXPECT_EQ(o.x[1], 10 * 256);
    EXPECT_EQ(o.y[5], 32);
    EXPECT_EQ(o.y[4], 0);
    for (int i = 7; i < 10; ++i)
        EXPECT_EQ(o.x[i], xs[i] * 256 - 16) << i;
    EXPECT_EQ(o.contourFlags[1] & kContourHidden, kContourHidden);
    EXPECT_EQ(o.contourFlags[2] & kContourHidden, 0);
}

TEST(GlyphPatches, PatchDataIsFoundAtTheSelectedSize) {
    const std::string text =
        std::string(kTwoSquares) + "patch 16 16 1 6 0 1 2 3 13 0 1\npatch 20 20 0 8 0 5\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    t->xSize = t->ySize = 16;
    t->renderMode = 2;
    ASSERT_GE(ApplySelection(t.get()), 0);
    std::uint32_t length = 0;
    EXPECT_EQ(LoadGlyphPatches(t.get(), 0, &length), 0);
    EXPECT_EQ(LoadGlyphPatches(t.get(), 1, &length), 8);
    t->glyph.glyphNumber = 1;
    ResetGlyphPatches(&t->data.patches);
    ASSERT_EQ(ReadGlyphPatches(t.get()), 0);
    EXPECT_EQ(t->data.patches.pointShiftCount, 1);
    EXPECT_EQ(t->data.patches.hiddenCount, 1);
    t->xSize = t->ySize = 20;
    ASSERT_GE(ApplySelection(t.get()), 0);
    EXPECT_EQ(LoadGlyphPatches(t.get(), 0, &length), 3);
    EXPECT_EQ(LoadGlyphPatches(t.get(), 1, &length), 0);
}

TEST(GlyphMetrics, BoxCorrectionsAndTheBoxPathOfAdvanceEntries) {
    // "BBOX" of glyph 0: (32, 48, 160, 208) on a 256-unit em; "BOXE" at 16:
    // x0 +1, y0 -1, x1 +2, y1 +1. Glyph 1's "BOXE" count is not a multiple of 3.
    const std::string text = std::string(kTwoSquares) + R"(
table BBOX pad:8 u32:16 u8:32 u8:48 u8:160 u8:208 u8:32 u8:48 u8:160 u8:208
glyph-data BOXE 0 3 0 16 0x1F 0x21
glyph-data BOXE 1 4 0 16 0x1F 0x21 0
table FMET pad:8 u16:8 u16:1 u16:10 u16:20 u16:2 u16:3
)";
    tools::TFaceSpec f = Parse(text);
    f.advances = {tools::TAdvanceSpec{0, 200, 0, 1}, tools::TAdvanceSpec{0, 200, 0, 1}};
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    t->xSize = t->ySize = 16;
    t->renderMode = 2;
    ASSERT_GE(ApplySelection(t.get()), 0);
    std::int32_t x0, y0, x1, y1;
    ASSERT_EQ(ComputeGlyphBox(t.get(), 0, 17, 17, &x0, &y0, &x1, &y1), 1);
    std::int32_t plain[4] = {x0, y0, x1, y1};
    ASSERT_EQ(ComputeGlyphBox(t.get(), 0, 16, 16, &x0, &y0, &x1, &y1), 1);
    // At 16: ((16 (c + 1) + 256) >> 8) - 1, then the corrections.
    EXPECT_EQ(x0, 2 + 1);
    EXPECT_EQ(y0, 3 - 1);
    EXPECT_EQ(x1, 10 + 2 + ((t->current->w2 * 2 + 128) >> 8));
    EXPECT_EQ(y1, 13 + 1 + ((t->current->w1 * 2 + 128) >> 8));
    EXPECT_NE(plain[0], 0);
    EXPECT_EQ(ComputeGlyphBox(t.get(), 1, 16, 16, &x0, &y0, &x1, &y1), -29);
    // Kind 1 advance entries: left bearing x0 - m, advance n + m + x1 - x0,
    // top from the entry's top (200) on 256 units.
    TGlyphRequest rq;
    rq.code = 0x41;
    ASSERT_GE(RenderGlyph(t.get(), &rq, kRenderMeasure), 0);
    ASSERT_EQ(ComputeGlyphBox(t.get(), 0, 16, 16, &x0, &y0, &x1, &y1), 1);
    EXPECT_EQ(rq.advanceX, 3 + 2 + x1 - x0);
    EXPECT_EQ(t->glyph.leftBearing, x0 - 2);
    EXPECT_EQ(t->glyph.top, (256 + 16 * 201) / 256 - 1);
    // A size outside "FMET" falls back to the defaults: advance = the size.
    t->xSize = t->ySize = 30;
    ASSERT_GE(ApplySelection(t.get()), 0);
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x41), 30);
}

TEST(MonoHints, ParseFillsTheStructureWithinItsCapacities) {
    // kind 53 (four extra bytes), one stroke entry of two sub-entries (op 1:
    // three operands, op 7: none), a trailer byte, two lists.
    const std::uint8_t good[] = {0,  0,  53, 1, 2,    3, 4, 1, 5,  9,  0, 2, 1,
                                 10, 11, 12, 7, 0xEE, 2, 1, 2, 20, 21, 2, 0};
    TMonoHints h;
    ASSERT_EQ(ParseMonoHints(good, sizeof good, &h), 1);
    EXPECT_EQ(h.kind, 53);
    EXPECT_EQ(h.extra[3], 4);
    ASSERT_EQ(h.strokeCount, 1);
    EXPECT_EQ(h.strokes[0].part, 5);
    EXPECT_EQ(h.strokes[0].subCount, 2);
    EXPECT_EQ(h.strokes[0].operand[0][2], 12);
    EXPECT_EQ(h.strokes[0].op[1], 7);
    EXPECT_EQ(h.trailer, 0xEE);
    ASSERT_EQ(h.listCount, 2);
    EXPECT_EQ(h.lists[0].bytes[1], 21);
    EXPECT_EQ(h.lists[1].count, 0);
    // Truncated anywhere: -96; past the capacities: -11.
    for (std::size_t cut = 4; cut < sizeof good - 1; ++cut)
        EXPECT_LT(ParseMonoHints(good, std::int32_t(cut), &h), 0) << cut;
    const std::uint8_t nineStrokes[] = {0, 0, 1, 9};
    EXPECT_EQ(ParseMonoHints(nineStrokes, sizeof nineStrokes, &h), kErrRecordLong);
    const std::uint8_t longList[] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 11};
    EXPECT_EQ(ParseMonoHints(longList, sizeof longList, &h), kErrRecordLong);
}

TEST(PartGlyphs, OpenStrokeRecordsDrawTheirStrokesNotTheArea) {
    const TOutlineGlyph square = Rect(64, 64, 192, 192);
    std::uint8_t filledFlags = 0, strokeFlags = 0;
    tools::TFaceSpec f =
        RecordFace({tools::EncodeCompactRecord(square, true, &filledFlags),
                    tools::EncodeCompactRecord(square, true, &strokeFlags, false)});
    f.records[0].startFlags = filledFlags;
    f.records[1].startFlags = strokeFlags;
    f.compactWithPad = true;
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    std::uint8_t parts[kRecordBufferSize];
    t->xSize = t->ySize = 32;
    t->renderMode = 2;
    ASSERT_GE(ApplySelection(t.get()), 0);
    const int length = ReadPartRecord(t.get(), 1, parts);
    ASSERT_GT(length, 4);
    EXPECT_EQ(parts[2], 0); // open strokes
    int segments = 0;
    for (int at = 4, p = 0; p < parts[3]; ++p) {
        segments += parts[at];
        at += 1 + 6 * parts[at];
    }
    EXPECT_EQ(segments, 4);
    const TDrawn filled = Draw(t, 0x41, 32, 2, 64, 64);
    const TDrawn strokes = Draw(t, 0x42, 32, 2, 64, 64);
    ASSERT_GE(filled.result, 0);
    ASSERT_GE(strokes.result, 0);
    // The filled square is full in its middle; the stroked one is empty there
    // and inked along its edges.
    int strokeInk = 0;
    for (std::uint8_t v : strokes.bits)
        strokeInk += v != 0;
    EXPECT_GT(strokeInk, 0);
    const int sx = strokes.request.inkX + strokes.request.inkWidth / 2;
    const int sy = strokes.request.inkY + strokes.request.inkRows / 2;
    EXPECT_EQ(Pixel(strokes, sx, sy), 0);
    const int cx = filled.request.inkX + filled.request.inkWidth / 2;
    const int cy = filled.request.inkY + filled.request.inkRows / 2;
    EXPECT_EQ(Pixel(filled, cx, cy), 255);
    // Outline output cannot take a part glyph. In outline output the bits are the caller's
    // TGlyphOutline, which the outline components are gathered into first: 128 x 128 bytes hold
    // one.
    static_assert(sizeof(TGlyphOutline) <= 128 * 128);
    t->output = 1;
    EXPECT_EQ(Draw(t, 0x42, 32, 2, 128, 128).result, kErrPartOutput);
}

TEST(GrayAdjustment, BytesPastSixtyFourAreRefused) {
    // "GADJ" 2.0.0.0, selector 0, record for glyphs 0-1: glyph 0 has 3 bytes,
    // glyph 1 has 65.
    tools::ByteVector g = tools::TableBytes(ofmt::kTables[ofmt::kTblGADJ].tag, 24 + 44);
    g[4] = 2;
    tools::Put32(g, 20, 1);
    const std::size_t rec = 24;
    tools::Put32(g, rec, 0);
    tools::Put32(g, rec + 4, 1);
    tools::Put32(g, rec + 8, 20);  // index bytes
    tools::Put32(g, rec + 12, 24); // data
    tools::Put32(g, rec + 16, 0);  // base of the first 16 glyphs
    g.resize(rec + 20 + 4 + 3 + 65 + 4, 0);
    g[rec + 20] = 0;
    g[rec + 21] = 3;
    g[rec + 22] = 68;
    tools::TFaceSpec f = RecordFace({tools::EncodeSegmentRecord(Rect(64, 64, 192, 192)),
                                     tools::EncodeSegmentRecord(Rect(64, 64, 192, 192))});
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblGADJ].tag, g);
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    EXPECT_GE(Draw(t, 0x41, 16).result, 0);
    EXPECT_EQ(t->data.grayAdjustCount, 3);
    EXPECT_EQ(Draw(t, 0x42, 16).result, kErrGrayAdjust);
}

TEST(GlyphLayouts, AGlyphInALayoutRangeIsDrawnAtItsSize) {
    // "FLAT" record for glyph 1 in gray mode at any size: drawn at 8 x 8 pixels
    // (flag 0x20: the layout's x size is also the metrics' size word).
    const std::string text = std::string(kTwoSquares) + R"(
table FLAT u8:0 pad:11 u32:1 u32:24 u16:1 u16:1 u16:3 u16:0 u16:0 u16:0 u16:0 u16:0 u32:0x22 u16:8 u16:8
)";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    const TDrawn small = Draw(t, 0x42, 16);
    ASSERT_GE(small.result, 0);
    EXPECT_EQ(small.request.inkWidth, 4);
    EXPECT_EQ(small.request.advanceX, 8);
    EXPECT_EQ(t->current->usedX, 8);
    // Outside the range the default size comes back.
    const TDrawn plain = Draw(t, 0x41, 16);
    ASSERT_GE(plain.result, 0);
    EXPECT_EQ(plain.request.inkWidth, 8);
    EXPECT_EQ(plain.request.advanceX, 16);
    EXPECT_EQ(t->current->usedX, 16);
}

TEST(EmbeddedBitmaps, ConvertedGrayBitmapsLieWhereTheOutlinesDraw) {
    // FreeType's images of IPA Gothic glyphs stored as 12-pixel strikes, drawn
    // by the engine, against the engine's own rendering of the outlines: the
    // same pixels around the pen, within the 4-bit quantisation and the two
    // rasterisers' differences.
    const char* path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    tools::TFaceSpec plain;
    std::string error;
    ASSERT_TRUE(tools::ConvertTrueType(path, 0, 400, &plain, &error)) << error;
    tools::TFaceSpec bitmaps = plain;
    bitmaps.faceId = 1;
    ASSERT_TRUE(tools::AddGrayBitmaps(path, 0, 400, {12}, &bitmaps, &error)) << error;
    TEngine t(enginetest::Build({plain, bitmaps}), 0x100000);
    ASSERT_EQ(t.result, 2);
    long long total = 0, pixels = 0;
    int glyphs = 0;
    for (std::uint32_t code = 0x21; code < 0x7F; ++code) {
        t->face = 0;
        const TDrawn outline = Draw(t, code, 12);
        t->face = 1;
        const TDrawn image = Draw(t, code, 12);
        if (outline.result < 0 || image.result != 1)
            continue;
        std::map<std::pair<int, int>, int> a = glyphtest::Canvas(outline);
        const std::map<std::pair<int, int>, int> b = glyphtest::Canvas(image);
        for (const auto& [at, v] : b)
            a[at] -= v;
        for (const auto& [at, v] : a)
            total += std::abs(v);
        pixels += 144;
        ++glyphs;
    }
    EXPECT_GT(glyphs, 80);
    const double mean = double(total) / double(std::max<long long>(pixels, 1));
    std::printf("gray bitmaps against outlines at 12 px: %d glyphs, mean %.2f\n", glyphs, mean);
    EXPECT_LT(mean, 3.0); // a row or column off gives about ten times this
}

TEST(EdgeClamp, SizesOfTheSizeSetsKeepTheFarEdgesInsideTheEm) {
    // A square filling the em up to its right and bottom edges: with the size
    // in the x and y sets the renderer pulls those edges 176/256 pixel in.
    tools::TFaceSpec f = RecordFace({tools::EncodeSegmentRecord(Rect(0, 0, 256, 256))});
    tools::TFaceSpec clamped = f;
    clamped.faceId = 1;
    clamped.tables.emplace_back(ofmt::kTables[ofmt::kTblKJHT].tag,
                                tools::SizeSetTable({16}, {16, 20}));
    TEngine t(enginetest::Build({f, clamped}));
    ASSERT_EQ(t.result, 2);
    t->face = 0;
    const TDrawn free = Draw(t, 0x41, 16);
    t->face = 1;
    const TDrawn edge = Draw(t, 0x41, 16);
    const TDrawn other = Draw(t, 0x41, 20); // y set only
    ASSERT_GE(free.result, 0);
    ASSERT_GE(edge.result, 0);
    ASSERT_GE(other.result, 0);
    EXPECT_EQ(Pixel(free, 15, 5), 255);
    EXPECT_EQ(Pixel(free, 5, 15), 255);
    EXPECT_NEAR(Pixel(edge, 15, 5), 80, 2);
    EXPECT_NEAR(Pixel(edge, 5, 15), 80, 2);
    EXPECT_EQ(Pixel(edge, 14, 14), 255);
    EXPECT_EQ(Pixel(other, 19, 5), 255);
    EXPECT_NEAR(Pixel(other, 5, 19), 80, 2);
    // Oblique glyphs keep their x edge.
    const TDrawn slanted = Draw(t, 0x41, 16, 2, 40, 40, 1);
    ASSERT_GE(slanted.result, 0);
}

TEST(PartGlyphs, OneBitOpenStrokesAreStampedPixelRunsThroughTheGlyphsHints) {
    // A horizontal stroke from (40, 128) to (80, 128) on the 256-unit em, stored as one part of
    // two segments (there and back), with one-pixel pens. Glyph 1 has 1-bit hint data: shape 58
    // (zones of the whole em) and, for part 0, op 2 on segments 0-1: a mirror image about the
    // column of segment 1's start, the stroke's right end.
    const std::string text = "face 0\nunits-per-em 256\nweights 1 1 1\nrecords parts\n"
                             "outline 0 40,128 80,128\n"
                             "glyph 0 1:0,0\nglyph 1 1:0,0\nmap 0x41=0 0x42=1\n"
                             "glyph-data MHNT 1 14 0 0 0 58 1 0 0 0 1 2 0 2 1 0 0\n";
    TEngine t(enginetest::Build({Parse(text)}));
    ASSERT_EQ(t.result, 1);
    constexpr int kSize = 32, kPitch = 8, kRows = 40;
    std::uint8_t parts[kRecordBufferSize];
    t->xSize = t->ySize = kSize;
    t->renderMode = 0;
    ASSERT_GE(ApplySelection(t.get()), 0);
    ASSERT_GT(ReadPartRecord(t.get(), 0, parts), 4);
    const int x0 = parts[4 + 1], y0 = parts[4 + 2], x1 = parts[4 + 5];
    ASSERT_EQ(parts[4 + 6], y0) << "a horizontal segment";
    // Byte coordinates to pixels on the em: ((b + 1) x size + 256) / 256 - 1.
    auto pixel = [&](int b) { return (((b + 1) * kSize + 256) >> 8) - 1; };
    const int row = pixel(y0), left = pixel(x0), right = pixel(x1);
    const struct {
        std::uint32_t code;
        int from, to; // the pixel run drawn on `row`, nothing else
    } cases[] = {{0x41, left, right}, {0x42, left, 2 * right - left}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TDrawn d = Draw(t, c.code, kSize, 0, kPitch, kRows);
        ASSERT_GE(d.result, 0);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kPitch * 8; ++x) {
                const bool set = (d.bits[std::size_t(y) * kPitch + x / 8] >> (7 - x % 8)) & 1;
                EXPECT_EQ(set, y == row && x >= c.from && x <= c.to) << x << "," << y;
            }
    }
}
