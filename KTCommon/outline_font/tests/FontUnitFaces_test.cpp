// Fonts that use the tables and modes the demo's font lacks, through the wrapper as the
// glyph server drives it and through the engine: embedded strikes against the bitmap the
// selection made ("BHTT" rows, "TFST" and failed selections), outline output with the
// outlined styles, bold weights, the outline-output header, the stroke-program cache,
// metrics of a substituted size, the outlined effects at fixed offsets, gray dots,
// composites of part glyphs and the wrapper's error results. The fixture face is
// tools/outline/tests/data/unit-tables.desc (also the wrapper fuzz target's seed).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "EngineFixture.h"
#include "GlyphTestSupport.h"
#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontLibMbf.h"
#include "tools/StrokeAssembler.h"

using enginetest::TEngine;
using glyphtest::Draw;
using glyphtest::TDrawn;

namespace unitfaces {

std::string ReadText(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using enginetest::ParseFaces;

tools::ByteVector UnitFont() {
    return tools::BuildOutlineFont(ParseFaces(ReadText(UNIT_TABLES_DESC)));
}

// A wrapper over its own copy of a font.
struct TLib {
    CFontLibMbf lib{0x40000};
    explicit TLib(const tools::ByteVector& bytes) {
        auto* image = new std::uint8_t[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), image);
        EXPECT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    }
};

std::uint8_t Gray(const TGlyphBitmap* b, int x, int y) {
    return b->bits[std::size_t(y) * b->Pitch() + std::size_t(x)];
}

// The box (left, top, right, bottom) of the pixels matching a test; -1s when none.
template <typename Test>
std::array<int, 4> BoxOf(const std::vector<std::uint8_t>& bits, int pitch, int rows, Test test) {
    std::array<int, 4> box = {1 << 20, 1 << 20, -1, -1};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < pitch; ++x)
            if (test(bits[std::size_t(y) * pitch + x], x, y))
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                       std::max(box[3], y)};
    return box[2] < 0 ? std::array<int, 4>{-1, -1, -1, -1} : box;
}

// A closed rectangle on the 256-unit em (y downwards) as a segment record.
tools::ByteVector RectRecord(int x0, int y0, int x1, int y1) {
    tools::TOutlineGlyph g;
    g.contours.push_back({{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}});
    return tools::EncodeSegmentRecord(g);
}

// Glyph i draws record i; code 0x41 + i.
tools::TFaceSpec RecordFace(const std::vector<tools::ByteVector>& records) {
    tools::TFaceSpec f;
    f.hasOutlineTable = true;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    for (std::size_t i = 0; i < records.size(); ++i) {
        f.glyphs.push_back(std::vector<tools::TComponentRef>{{std::uint32_t(i + 1), 0, 0}});
        f.records.push_back({records[i], 0});
        map.emplace_back(0x41 + std::uint32_t(i), std::uint16_t(i));
    }
    f.charMap = tools::SegmentCharMap(map);
    return f;
}

// The square of pixels 4-11 at 16 pixels with a left bearing of -2 (extra advance 64 units)
// and a top row of 14: drawn plainly at fixed offsets (10, 20) its box is (12, 6)-(19, 13).
tools::TFaceSpec BearingSquareFace() {
    tools::TFaceSpec f = RecordFace({RectRecord(64, 64, 192, 192)});
    f.metrics.extraAdvance = 64;
    return f;
}

// A "TFST" table drawing requests of size `from` (both modes) at size `to`.
tools::ByteVector SubstitutionTable(int from, int to) {
    tools::ByteVector t = tools::TableBytes(ofmt::kTables[ofmt::kTblTFST].tag, 24 + 16);
    tools::Put32(t, ofmt::kTfstCount, 1);
    tools::Put32(t, ofmt::kTfstRecSize, 16);
    for (int k = 0; k < 4; ++k)
        tools::Put16(t, ofmt::kTfstRecords + 2 * std::size_t(k), std::uint16_t(from));
    tools::Put32(t, ofmt::kTfstRecords + 8, 3);
    tools::Put16(t, ofmt::kTfstRecords + 12, std::uint16_t(to));
    tools::Put16(t, ofmt::kTfstRecords + 14, std::uint16_t(to));
    return t;
}

TGlyphRequest Request(std::vector<std::uint8_t>& bits, int pitch, int rows, int fixedX = 0,
                      int fixedY = 0, std::uint16_t code = 0x41) {
    TGlyphRequest rq;
    rq.code = code;
    rq.pitch = std::uint16_t(pitch);
    rq.rows = rows;
    rq.bits = bits.data();
    rq.fixedX = std::int16_t(fixedX);
    rq.fixedY = std::int16_t(fixedY);
    return rq;
}

int Select(TEngine& t, int size, std::uint16_t mode, std::uint32_t style = 0) {
    t->renderMode = mode;
    t->xSize = t->ySize = std::uint16_t(size);
    t->style = style;
    return ApplySelection(t.get());
}

} // namespace unitfaces

using namespace unitfaces;

// ---- embedded strikes and the destination's rows ----

TEST(UnitFaceStrikes, AStrikeDrawsNoRowPastTheDestination) {
    // Glyph 0 has a 16-pixel strike of 16 rows of value 15; a destination of 8 rows inside a
    // buffer of 16 keeps its rows 8-15 untouched, and the glyph reports at most 8 rows.
    TEngine t(UnitFont());
    ASSERT_EQ(t.result, 2);
    ASSERT_EQ(Select(t, 16, 2), 0);
    std::vector<std::uint8_t> bits(40 * 16, 0x5A);
    std::fill(bits.begin(), bits.begin() + 40 * 8, 0);
    TGlyphRequest rq = Request(bits, 40, 8);
    ASSERT_EQ(RenderGlyph(t.get(), &rq, kRenderGlyphSized), 1);
    EXPECT_EQ(bits[0], 240);
    EXPECT_EQ(bits[7 * 40 + 15], 240);
    EXPECT_TRUE(std::all_of(bits.begin() + 40 * 8, bits.end(), [](auto b) { return b == 0x5A; }));
    EXPECT_EQ(rq.glyphRows, 8);
    EXPECT_EQ(rq.glyphWidth, 16);
}

TEST(UnitFaceStrikes, TheWrapperDrawsStrikesIntoTheRowsItsSelectionMade) {
    // "BHTT" gives (y x 50 + 50) / 100 bitmap rows: 8 at 16 pixels, 7 at 13, fewer than the
    // 16 and 20 rows of the strikes; "TFST" draws 13-pixel requests at 20.
    TLib w(UnitFont());
    ASSERT_EQ(w.lib.SetGrayMode(1), 1);
    for (const auto& [size, strikeValue] : {std::pair{16, 240}, std::pair{13, 128}}) {
        ASSERT_EQ(w.lib.SetSizeAndStyle(size, 0), 1);
        const TGlyphBitmap* b = w.lib.RenderChar(0x41, 0, 12);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->rows, (size * 50 + 50) / 100) << size;
        EXPECT_LE(b->glyphRows, b->rows) << size;
        EXPECT_EQ(Gray(b, 0, b->rows - 1), strikeValue) << size;
    }
}

// ---- outline output ----

TEST(UnitFaceOutlineOutput, OutlinedStylesGiveTheCallerTheOutline) {
    // In outline output the outlined styles draw no ring: the caller gets the glyph's
    // outline (the plain style's), and nothing past the pool changes.
    const tools::ByteVector font = UnitFont();
    for (std::uint16_t mode : {0, 2}) {
        std::vector<std::uint8_t> pool(0x40000 + 0x4000, 0xA5);
        std::fill(pool.begin(), pool.begin() + 0x40000, 0);
        TFontEngine e;
        e.pool = pool.data();
        e.poolSize = 0x40000;
        e.userData = const_cast<std::uint8_t*>(font.data());
        e.imageSize = std::uint32_t(font.size());
        ASSERT_EQ(OpenFontEngine(&e), 2);
        e.output = 2;
        e.renderMode = mode;
        e.xSize = e.ySize = 24;
        TGlyphOutline plain{}, outlined{};
        for (std::uint32_t style : {0u, 4u, 8u}) {
            e.style = style;
            ASSERT_EQ(ApplySelection(&e), 0);
            TGlyphOutline& out = style == 0 ? plain : outlined;
            out.pointCount = out.contourCount = 0x1234;
            TGlyphRequest rq;
            rq.code = 0x41;
            rq.bits = reinterpret_cast<std::uint8_t*>(&out);
            ASSERT_GE(RenderGlyph(&e, &rq, 0), 0) << style;
            if (style == 0)
                continue;
            ASSERT_EQ(out.pointCount, plain.pointCount) << style << " mode " << mode;
            ASSERT_EQ(out.contourCount, 1);
            EXPECT_TRUE(std::equal(out.x, out.x + out.pointCount, plain.x));
            EXPECT_TRUE(std::equal(out.y, out.y + out.pointCount, plain.y));
        }
        EXPECT_GE(plain.pointCount, 4);
        EXPECT_TRUE(
            std::all_of(pool.begin() + 0x40000, pool.end(), [](auto b) { return b == 0xA5; }))
            << "mode " << mode;
    }
}

TEST(UnitFaceOutlineOutput, TheHeaderIsClearedWhenNothingIsAssembled) {
    // A face without an outline table (its glyphs' components name nothing it can draw):
    // the caller's outline comes back empty.
    TEngine t(enginetest::Build({enginetest::SimpleFace()}));
    ASSERT_EQ(t.result, 1);
    t->output = 2;
    ASSERT_EQ(Select(t, 24, 2), 0);
    for (std::uint16_t code : {0x41, 0x42}) {
        TGlyphOutline out;
        out.pointCount = out.contourCount = out.groupCount = 0x1234;
        out.flags = 0xFFFF;
        TGlyphRequest rq;
        rq.code = code;
        rq.bits = reinterpret_cast<std::uint8_t*>(&out);
        ASSERT_GE(RenderGlyph(t.get(), &rq, 0), 0) << code;
        EXPECT_EQ(out.pointCount, 0) << code;
        EXPECT_EQ(out.contourCount, 0);
        EXPECT_EQ(out.groupCount, 0);
        EXPECT_EQ(out.flags, 0u);
    }
}

// ---- selection: bold weights and failed selections ----

namespace unitfaces {

// "MWDT" of weight set 1 = 1, 1, 1 and weight set 4 (bold) = 4, 4, 4 pixels at every size,
// and a "BBOX" box of glyph 1 from (0, 0) to (127, 127) of the 256-unit em.
tools::TFaceSpec WeightFace() {
    tools::TFaceSpec f = enginetest::SimpleFace();
    tools::ByteVector m = tools::TableBytes(ofmt::kTables[ofmt::kTblMWDT].tag, 92);
    const std::uint32_t set1 = ofmt::kMwdtSets, set4 = ofmt::kMwdtSets + 3 * ofmt::kMwdtSetSize;
    tools::Put32(m, set1 + 4, 1);
    tools::Put32(m, set1 + 8, 52);
    tools::Put32(m, set4 + 4, 1);
    tools::Put32(m, set4 + 8, 72);
    for (const auto& [at, weight] : {std::pair{52u, 1u}, std::pair{72u, 4u}}) {
        tools::Put32(m, at, 1);
        tools::Put32(m, at + 4, 255);
        for (std::uint32_t k = 0; k < 3; ++k)
            tools::Put32(m, at + 8 + 4 * k, weight);
    }
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblMWDT].tag, m);
    tools::ByteVector box = tools::TableBytes(ofmt::kTables[ofmt::kTblBBOX].tag, 16 + 256 * 4);
    tools::Put32(box, 12, 16);
    box[16 + 4 + 2] = 127;
    box[16 + 4 + 3] = 127;
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblBBOX].tag, box);
    return f;
}

} // namespace unitfaces

TEST(UnitFaceSelection, BoldStylesWorkWithTheBoldWeights) {
    TEngine t(enginetest::Build({WeightFace()}));
    ASSERT_EQ(t.result, 1);
    ASSERT_EQ(Select(t, 24, 0, 2), 0);
    EXPECT_EQ(t->current->w1, 4 * 256);
    EXPECT_EQ(t->current->w2, 4 * 256);
    EXPECT_EQ(t->current->normalW2, 256);
    // Box: 24 + (2 x 1024 + 255) / 256 + 3 = 35 both ways, 5 bytes a row in 1-bit mode.
    EXPECT_EQ(t->boxWidth, 5);
    EXPECT_EQ(t->boxRows, 35);
    // The glyph box, ((24 x 128 + 256) >> 8) - 1 = 12 wide, grows by the bold w2 of 4, or by
    // the normal w2 of 1 when the glyph's bold-offset setting is on.
    std::int32_t x0, y0, x1, y1;
    t->data.boldOffset = false;
    ASSERT_EQ(ComputeGlyphBox(t.get(), 1, 24, 24, &x0, &y0, &x1, &y1), 1);
    EXPECT_EQ(x1, 12 + 4);
    EXPECT_EQ(y1, 12 + 4);
    t->data.boldOffset = true;
    ASSERT_EQ(ComputeGlyphBox(t.get(), 1, 24, 24, &x0, &y0, &x1, &y1), 1);
    EXPECT_EQ(x1, 12 + 1);
    // Through the wrapper, every style code with bold: a bitmap of 5 bytes x 35 rows (plain:
    // 24 + 2 + 3 = 29, 4 bytes).
    const tools::ByteVector bytes = enginetest::Build({WeightFace()});
    TLib w(bytes);
    // Code 14 also slants: the width grows by (35 x 255 + 512) >> 10 = 9, to 44 (6 bytes).
    for (const auto& [code, width, rows] : {std::tuple{4, 40, 35}, std::tuple{6, 40, 35},
                                            std::tuple{14, 48, 35}, std::tuple{0, 32, 29}}) {
        ASSERT_EQ(w.lib.SetSizeAndStyle(24, code), 1);
        const TGlyphBitmap* b = w.lib.RenderChar(0x41, 0, 20);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->rows, rows) << code;
        EXPECT_EQ(b->width, width) << code;
    }
}

TEST(UnitFaceSelection, AFailedSelectionLeavesTheFaceAsItWas) {
    // "GPMT" refuses gray 20-pixel selections after the used size was set. The face keeps
    // its 12-pixel selection: glyph 1 is drawn from its 12-pixel strike (value 12 x 16) into
    // the bitmap of 12 pixels, and the glyph server's next selection reports the failure.
    TLib w(UnitFont());
    ASSERT_EQ(w.lib.SetGrayMode(1), 1);
    ASSERT_EQ(w.lib.SetSizeAndStyle(12, 0), 1);
    const std::uint16_t rows = w.lib.RenderChar(0x42, 0, 10)->rows;
    EXPECT_EQ(w.lib.SetSizeAndStyle(20, 0), 0);
    const TFaceRecord* f = w.lib.Engine()->current;
    EXPECT_EQ(f->usedY, 12);
    EXPECT_EQ(f->requestedX, 12);
    const TGlyphBitmap* b = w.lib.RenderChar(0x42, 0, 10);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rows, rows);
    EXPECT_EQ(Gray(b, 0, 0), 192);
    EXPECT_EQ(b->glyphWidth, 12);
    EXPECT_EQ(w.lib.SetGrayMode(1), 0);
    // A good selection afterwards works as usual.
    ASSERT_EQ(w.lib.SetSizeAndStyle(16, 0), 1);
    EXPECT_EQ(w.lib.Engine()->current->usedY, 16);
}

// ---- glyph loading ----

TEST(UnitFaceGlyphs, StrokeProgramCountsAreReadOncePerCode) {
    // After the first glyph the component's counts come from the face's cache: a program
    // whose point count then changes in the image (to 255, more than a component may have)
    // still draws as before.
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    ASSERT_TRUE(tools::ParseStrokeSource(ReadText(STROKE_DEMO_SOURCE), &faces, &error)) << error;
    TEngine t(tools::BuildOutlineFont(faces));
    ASSERT_EQ(t.result, 1);
    const TDrawn first = Draw(t, 0x5341, 16, 0, 4, 40);
    ASSERT_GE(first.result, 0);
    const std::uint32_t program = reinterpret_cast<TGlyphComponent*>(t->components)[0].programPos;
    ASSERT_GT(program, 0u);
    t.image[program + 4] = 0xFF;
    const TDrawn again = Draw(t, 0x5341, 16, 0, 4, 40);
    EXPECT_EQ(again.result, first.result);
    EXPECT_EQ(again.bits, first.bits);
}

TEST(UnitFaceGlyphs, MetricsOfASubstitutedSizeAreThoseOfTheSelectedSize) {
    // "TFST" draws 16-pixel requests at 12. Default metrics (256 units, ascent 224): the top
    // at 16, (256 + 16 x 225) / 256 - 1 = 14, centred by 14 - ((256 + 225 x 12) / 256 - 1) =
    // 4; the advance is the 16-pixel size word. An advance entry (bearing 64, advance 128)
    // gives the advance at 16, (16 x 192 + 128) / 256 - 4 = 8, not at 12 (6).
    tools::TFaceSpec f = RecordFace({RectRecord(64, 64, 192, 192), RectRecord(64, 64, 192, 192)});
    f.advances.resize(2);
    f.advances[1] = tools::TAdvanceSpec{64, 200, 128, 0};
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblTFST].tag, SubstitutionTable(16, 12));
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x41, 16);
    ASSERT_GE(d.result, 0);
    EXPECT_EQ(t->current->usedY, 12);
    EXPECT_EQ(t->glyph.top, 14);
    EXPECT_EQ(t->glyph.centerY, 4);
    EXPECT_EQ(d.request.advanceX, 16);
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x42), 8);
}

// ---- the outlined effects ----

TEST(UnitFaceOutlined, OneBitRingOfATwentyPixelSquare) {
    // The em square at 20 pixels is 20 pixels wide; its 1-pixel ring (style 8) is 22 wide.
    TEngine t(enginetest::Build({RecordFace({RectRecord(0, 0, 256, 256)})}));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x41, 20, 0, 8, 40, 8);
    ASSERT_GE(d.result, 0);
    auto bit = [&](int x, int y) {
        return (d.bits[std::size_t(y) * 8 + x / 8] >> (7 - x % 8)) & 1;
    };
    int top = 0, middle = 0;
    for (int x = 0; x < 64; ++x) {
        top += bit(x, 0);
        middle += bit(x, 10);
    }
    EXPECT_EQ(top, 22);
    EXPECT_EQ(middle, 2);
    EXPECT_EQ(bit(21, 10), 1);
    EXPECT_EQ(d.request.inkWidth, 22);
    EXPECT_EQ(d.request.inkRows, 22);
}

TEST(UnitFaceOutlined, RingsAtFixedOffsetsLieAroundThePlainGlyph) {
    // At fixed offsets (10, 20) the plain square covers (12, 6)-(19, 13). The 1-bit ring of
    // style 8 lies one pixel around it with its inside clear; the gray effect (style 4)
    // leaves odd values on exactly the square's 64 pixels.
    TEngine t(enginetest::Build({BearingSquareFace()}));
    ASSERT_EQ(t.result, 1);
    t->embolden = 1;
    ASSERT_EQ(Select(t, 16, 0, 8), 0);
    std::vector<std::uint8_t> mono(8 * 40, 0);
    TGlyphRequest rq = Request(mono, 8, 40, 10, 20);
    ASSERT_GE(RenderGlyph(t.get(), &rq, 0), 0);
    auto bit = [&](int x, int y) { return (mono[std::size_t(y) * 8 + x / 8] >> (7 - x % 8)) & 1; };
    std::array<int, 4> ring = {64, 64, -1, -1};
    int inside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (!bit(x, y))
                continue;
            ring = {std::min(ring[0], x), std::min(ring[1], y), std::max(ring[2], x),
                    std::max(ring[3], y)};
            inside += x >= 12 && x <= 19 && y >= 6 && y <= 13;
        }
    }
    EXPECT_EQ(ring, (std::array<int, 4>{11, 5, 20, 14}));
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(rq.inkX, 11);
    EXPECT_EQ(rq.inkWidth, 10);

    ASSERT_EQ(Select(t, 16, 2, 4), 0);
    t->current->gammaIndex = 0;
    std::vector<std::uint8_t> gray(40 * 40, 0);
    rq = Request(gray, 40, 40, 10, 20);
    ASSERT_GE(RenderGlyph(t.get(), &rq, 0), 0);
    EXPECT_EQ(BoxOf(gray, 40, 40, [](std::uint8_t v, int, int) { return v % 2 == 1; }),
              (std::array<int, 4>{12, 6, 19, 13}));
    int odd = 0;
    for (std::uint8_t v : gray)
        odd += v % 2;
    EXPECT_EQ(odd, 64);
}

// ---- assembly ----

TEST(UnitFaceAssembly, GrayDotsArePlacedWithTheOutline) {
    // The demo's cross at 24 pixels starts at pixel (3, 2.25): the placement moves it by
    // (3, 2). Gray dots (op 10, level 8) at (0, 0) and (5, 4) land at (-3, -2), outside,
    // and at (2, 2).
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    ASSERT_TRUE(tools::ParseStrokeSource(
        ReadText(STROKE_DEMO_SOURCE) + "patch 24 24 1 10 0x82 0 0 5 4\n", &faces, &error))
        << error;
    TEngine t(tools::BuildOutlineFont(faces));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x5341, 24, 2, 40, 40);
    ASSERT_GE(d.result, 0);
    ASSERT_EQ(t->glyph.totalX, 3);
    ASSERT_EQ(t->glyph.totalY, 2);
    EXPECT_EQ(d.bits[2 * 40 + 2], GammaRow(0)[128]);
    EXPECT_EQ(d.bits[4 * 40 + 5], 0);
    EXPECT_EQ(d.bits[0], 0);
}

TEST(UnitFaceAssembly, ACompositeOfAPartGlyphDrawsItsParts) {
    // Record 1 is a composite of glyph 0, whose record is stored as parts.
    const std::string text = "face 0\nunits-per-em 256\nrecords parts\n"
                             "outline 0 32,32 224,32 224,224 32,224\n"
                             "composite 1 0\nglyph 0 1:0,0\nglyph 1 2:0,0\nmap 0x41=0 0x42=1\n";
    TEngine t(tools::BuildOutlineFont(ParseFaces(text)));
    ASSERT_EQ(t.result, 1);
    for (std::uint16_t mode : {0, 2}) {
        const TDrawn plain = Draw(t, 0x41, 24, mode, 40, 40);
        const TDrawn composite = Draw(t, 0x42, 24, mode, 40, 40);
        ASSERT_GE(plain.result, 0) << mode;
        ASSERT_GE(composite.result, 0) << mode;
        EXPECT_EQ(composite.bits, plain.bits) << mode;
        EXPECT_TRUE(std::any_of(plain.bits.begin(), plain.bits.end(), [](auto b) { return b; }));
    }
}

// ---- the wrapper's results ----

TEST(UnitFaceWrapper, ErrorsOtherThanNoGlyphReturnTheBitmap) {
    // A composite record of 11 entries fails (-97): the bitmap comes back cleared; a code
    // without a glyph gives null; a plane without a face adds its error to the base.
    tools::TFaceSpec f =
        RecordFace({RectRecord(64, 64, 192, 192),
                    tools::EncodeCompositeRecord(std::vector<tools::TCompositeEntry>(11, {0}))});
    TLib w(enginetest::Build({f}));
    ASSERT_EQ(w.lib.SetGrayMode(1), 1);
    ASSERT_EQ(w.lib.SetSizeAndStyle(16, 0), 1);
    ASSERT_NE(w.lib.RenderChar(0x41, 0, 12), nullptr);
    const TGlyphBitmap* b = w.lib.RenderChar(0x42, 0, 12);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(std::all_of(b->bits, b->bits + b->Pitch() * b->rows, [](auto v) { return !v; }));
    EXPECT_EQ(w.lib.RenderChar(0x43, 0, 12), nullptr);
    EXPECT_EQ(w.lib.GetCharAdvance(0x90041, 5), 5 + ofmt::kErrNoFace);
}

// ---- hinting programs of a unit font ----

namespace unitfaces {

// The fixture with glyph 0's "OHNT" program replaced (one block of one record, sizes 8-64,
// one control value).
std::vector<tools::TFaceSpec> HintedUnitFaces(const std::vector<std::uint8_t>& program) {
    const std::size_t n = program.size();
    std::string line = "table OHNT pad:8 u32:" + std::to_string(44 + n) +
                       " u32:0 u32:0 u32:" + std::to_string(n) +
                       " pad:4 u32:1 u32:40 u16:4 u16:" + std::to_string(4 + n);
    for (std::uint8_t b : program)
        line += " u8:" + std::to_string(b);
    line += " u16:8 u16:64 u16:16 u16:1 u16:64";
    std::string text = ReadText(UNIT_TABLES_DESC);
    const std::size_t at = text.find("table OHNT");
    text.replace(at, text.find('\n', at) - at, line);
    return ParseFaces(text);
}

tools::ByteVector HintedUnitFont(const std::vector<std::uint8_t>& program) {
    return tools::BuildOutlineFont(HintedUnitFaces(program));
}

} // namespace unitfaces

TEST(UnitFaceHinting, CallSeventyTwoAndEmptyPushesHintTheGlyph) {
    // Glyph 0 (a kind 2 square, hinted at 8-64 pixels) drawn in gray at 24 pixels through
    // the wrapper: programs of CALL 72 with exactly its four entries below the function
    // number, and of NPUSHB and NPUSHW of no values, run to their end and the glyph is drawn.
    const std::vector<std::vector<std::uint8_t>> programs = {
        {0xB4, 1, 2, 3, 4, 72, 0x2B}, {0x40, 0, 0x00}, {0x41, 0, 0x01}, {0xB0, 1, 0x10}};
    for (const auto& program : programs) {
        TLib w(HintedUnitFont(program));
        ASSERT_EQ(w.lib.SetGrayMode(1), 1);
        ASSERT_EQ(w.lib.SetSizeAndStyle(24, 0), 1);
        const TGlyphBitmap* b = w.lib.RenderChar(0x41, 0, 20);
        ASSERT_NE(b, nullptr);
        // The square, (224 - 32) x 24 / 256 = 18 pixels, in a bitmap of its box plus one.
        EXPECT_EQ(b->glyphWidth, 19) << int(program[0]);
        EXPECT_EQ(Gray(b, 9, 9), 255) << int(program[0]);
    }
}

TEST(UnitFaceHinting, TheRawAdvanceIsTheSecondPhantomPointEvenWhenZero) {
    // Glyph 0 hinted at 24 pixels by a program that moves no point: its advance is its advance
    // entry's raw advance (256 units an em) at the size, 0 for a zero-width glyph such as a
    // combining mark, as it is unhinted.
    for (const auto& [raw, pixels] : {std::pair{0, 0}, std::pair{128, 12}, std::pair{256, 24}}) {
        std::vector<tools::TFaceSpec> faces = unitfaces::HintedUnitFaces({0xB0, 1, 0x10});
        faces[0].advances.resize(1);
        faces[0].advances[0] = tools::TAdvanceSpec{32, 224, std::int16_t(raw), 2 << 6};
        TLib w(tools::BuildOutlineFont(faces));
        ASSERT_EQ(w.lib.SetGrayMode(1), 1);
        ASSERT_EQ(w.lib.SetSizeAndStyle(24, 0), 1);
        EXPECT_EQ(w.lib.GetCharAdvance(0x41, 0), pixels) << raw;
        const TGlyphBitmap* b = w.lib.RenderChar(0x41, 0, 20);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->advance, pixels) << raw;
        EXPECT_EQ(Gray(b, 9, 9), 255) << raw; // drawn
    }
}

TEST(UnitFaceHinting, MetricsWithoutARawAdvanceStandForTheHintedGlyph) {
    // Glyph 0, hinted at 8-64 pixels by a program that moves no point, whose metrics come
    // without a raw advance in design units: from its tuning record's kind 23 entry (left
    // bearing 2, advance 20, top 18 pixels at 24), or from the old advance table of a version
    // 1.3 face (left bearing 64, top 448, advance 400, halved in a 256-unit em). Its advance is
    // that of the same face without hinting, not the 0 of a phantom point without an advance.
    const std::string square =
        "units-per-em 256\noutline 0 32,32 224,32 224,224 32,224\nglyph 0 1:0,0\nmap 0x41=0\n"
        "table OHNT pad:8 u32:47 u32:0 u32:0 u32:3 pad:4 u32:1 u32:40 u16:4 u16:7 u8:0xB0 u8:1 "
        "u8:0x10 u16:8 u16:64 u16:16 u16:1 u16:64\n";
    const std::string tuned = "tuning-size 152 152\ntuning-size 24 24\n"
                              "tuning 0 152 152 8 0 23 2 0 20 0 18 0 24 24 8 0 23 2 0 20 0 18 0\n";
    auto font = [&](bool old, bool hinting) {
        std::vector<tools::TFaceSpec> faces =
            unitfaces::ParseFaces(std::string("face 0\n") + (old ? "version 1.3\n" : "") +
                                  (hinting ? "hinting\n" : "") + square + (old ? "" : tuned));
        if (old)
            faces[0].advances.assign(1, tools::TAdvanceSpec{});
        tools::ByteVector bytes = tools::BuildOutlineFont(faces);
        if (old) {
            // The table the builder wrote, rewritten in the old layout: glyphs 0-0, one entry.
            TEngine t(bytes);
            EXPECT_GE(ApplySelection(t.get()), 0);
            const std::uint32_t at = t->current->advance;
            const std::uint32_t words[5] = {0, 0, 64, 448, 400};
            for (int k = 0; k < 5; ++k)
                for (int b = 0; b < 4; ++b)
                    bytes[at + 4 * k + b] = std::uint8_t(words[k] >> (8 * b));
        }
        return bytes;
    };
    for (bool old : {false, true}) {
        TLib hinted(font(old, true)), plain(font(old, false));
        for (int gray : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "old " << old << " gray " << gray);
            for (TLib* w : {&hinted, &plain}) {
                ASSERT_EQ(w->lib.SetGrayMode(gray), 1);
                ASSERT_EQ(w->lib.SetSizeAndStyle(24, 0), 1);
            }
            const int advance = plain.lib.GetCharAdvance(0x41, 0);
            if (!old) {
                EXPECT_EQ(advance, 20);
            }
            EXPECT_GT(advance, 0);
            EXPECT_EQ(hinted.lib.GetCharAdvance(0x41, 0), advance);
            const TGlyphBitmap* b = hinted.lib.RenderChar(0x41, 0, 20);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->advance, advance);
        }
    }
}

TEST(UnitFaceHinting, ARecordBeyondTheLargestOrEndingBeforeItsStartIsRefused) {
    // Glyph 0's record bounds in its "OHNT" block (start 4, end 7 for its 3-byte program of
    // largest record 3): a record longer than the table's largest, or one whose end lies
    // before its start, is an error (-88) of the glyph; equal bounds or an end of 0xFFFF
    // mean no program, and the glyph is drawn unhinted.
    struct TCase {
        int start, end, largest, result;
    };
    for (const TCase& c : {TCase{4, 7, 3, 1}, TCase{4, 8, 3, -88}, TCase{7, 4, 3, -88},
                           TCase{4, 4, 3, 1}, TCase{4, 0xFFFF, 3, 1}}) {
        std::string text = unitfaces::ReadText(UNIT_TABLES_DESC);
        const std::string from = "u32:3 pad:4 u32:1 u32:40 u16:4 u16:7";
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(),
                     "u32:" + std::to_string(c.largest) + " pad:4 u32:1 u32:40 u16:" +
                         std::to_string(c.start) + " u16:" + std::to_string(c.end));
        TEngine t(tools::BuildOutlineFont(unitfaces::ParseFaces(text)));
        ASSERT_GE(t.result, 1);
        const TDrawn d = Draw(t, 0x41, 24, 2, 40, 40);
        EXPECT_EQ(d.result < 0 ? d.result : 1, c.result) << c.start << "-" << c.end;
    }
}

// ---- rendering of parts ----

namespace unitfaces {

// A face of two compact records, component 1 a filled square (em bytes 64-128), component 2
// an open bar (em bytes 40-80 on row 220), and glyphs of them mapped from code 0x41 on.
tools::TFaceSpec SquareAndBarFace(const std::vector<std::vector<tools::TComponentRef>>& glyphs) {
    tools::TOutlineGlyph square, bar;
    square.contours.push_back({{64, 64, true}, {128, 64, true}, {128, 128, true}, {64, 128, true}});
    bar.contours.push_back({{40, 220, true}, {80, 220, true}});
    tools::TFaceSpec f;
    f.hasOutlineTable = true;
    f.compactWithPad = true;
    std::uint8_t filledFlags = 0, openFlags = 0;
    f.records.push_back({tools::EncodeCompactRecord(square, true, &filledFlags), filledFlags});
    f.records.push_back({tools::EncodeCompactRecord(bar, true, &openFlags, false), openFlags});
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    for (const auto& components : glyphs) {
        map.emplace_back(0x41 + std::uint32_t(f.glyphs.size()), std::uint16_t(f.glyphs.size()));
        f.glyphs.push_back(components);
    }
    f.charMap = tools::SegmentCharMap(map);
    return f;
}

} // namespace unitfaces

TEST(UnitFaceParts, OneBitFilledPartsKeepTheGlyphsSubPixelOffset) {
    // A glyph of an open bar and two filled squares (em bytes 64-128, pixels 8-16 at 32
    // pixels): the glyph's first part, the bar, starts on a pixel column (em byte 40), so the
    // glyph's x offset is 0; the second square is placed 3 position units (6 em bytes, 0.75
    // pixel) right and 16 pixels down, and covers 8.75-16.75: pixels 9-16 are more than half
    // covered, pixel 8 is not.
    TEngine t(
        enginetest::Build({unitfaces::SquareAndBarFace({{{2, 0, 0}, {1, 0, 0}, {1, 3, 64}}})}));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x41, 32, 0, 8, 40);
    ASSERT_GE(d.result, 0);
    auto bit = [&](int x, int y) {
        return (d.bits[std::size_t(y) * 8 + x / 8] >> (7 - x % 8)) & 1;
    };
    for (int y : {10, 26}) {
        const bool shifted = y > 16;
        EXPECT_EQ(bit(8, y), shifted ? 0 : 1) << y;
        EXPECT_EQ(bit(15, y), 1) << y;
        EXPECT_EQ(bit(16, y), shifted ? 1 : 0) << y;
    }
}

TEST(UnitFaceParts, OneBitOffsetsAreTheGlyphsOwnWhateverWasDrawnBefore) {
    // Glyph 0x41: an open bar, then a filled square; glyph 0x42: a square placed elsewhere,
    // then the bar (glyphs with open parts are drawn part by part). The first glyph's
    // sub-pixel offsets come from its first part, the bar: it draws the same pixels in a fresh
    // engine and after the other glyph.
    const tools::ByteVector bytes = enginetest::Build(
        {unitfaces::SquareAndBarFace({{{2, 0, 0}, {1, 0, 0}}, {{1, 5, 7}, {2, 0, 0}}})});
    for (int size : {13, 17}) {
        TEngine fresh(bytes), used(bytes);
        ASSERT_EQ(fresh.result, 1);
        ASSERT_EQ(used.result, 1);
        const TDrawn first = Draw(fresh, 0x41, size, 0, 8, 40);
        ASSERT_GE(Draw(used, 0x42, size, 0, 8, 40).result, 0);
        const TDrawn later = Draw(used, 0x41, size, 0, 8, 40);
        ASSERT_GE(first.result, 0);
        ASSERT_GE(later.result, 0);
        EXPECT_EQ(first.bits, later.bits) << size;
        EXPECT_EQ(Draw(used, 0x41, size, 0, 8, 40).bits, first.bits) << size;
    }
}

TEST(UnitFaceParts, FarOffsetWordsAtAHugeSubstitutedSizeDrawWithoutOverflow) {
    // The square and the bar, in glyphs whose tuning record moves them by offset words at the
    // ends of 16 bits, in a face whose "TFST" draws 24-pixel requests at 65,535: the bar, the
    // bar with 1-bit hint data (zones of the whole em, a mirror), and the bar then the square.
    // Every style code in both modes is measured and drawn through the wrapper.
    for (const auto& [dx, dy] : {std::pair{32767, 32767}, std::pair{-32768, -32768}}) {
        const std::string offsets =
            " 255 255 6 0 24 " + std::to_string(dx & 255) + " " + std::to_string((dx >> 8) & 255) +
            " " + std::to_string(dy & 255) + " " + std::to_string((dy >> 8) & 255) + "\n";
        std::vector<tools::TFaceSpec> faces = unitfaces::ParseFaces(
            "face 0\nunits-per-em 256\nweights 1 1 1\n"
            "glyph 0 2:0,0\nglyph 1 2:0,0\nglyph 2 2:0,0 1:3,4\nmap 0x41=0 0x42=1 0x43=2\n"
            "glyph-data MHNT 1 14 0 0 0 58 1 0 0 0 1 2 0 2 1 0 0\n"
            "table TFST pad:12 u32:1 u32:16 u16:24 u16:24 u16:24 u16:24 u32:3 u16:65535 "
            "u16:65535\ntuning-size 65535 65535\ntuning-size 65663 65663\n"
            "tuning 0" +
            offsets + "tuning 1" + offsets + "tuning 2" + offsets);
        faces[0].records = unitfaces::SquareAndBarFace({}).records;
        faces[0].compactWithPad = true;
        TLib w(tools::BuildOutlineFont(faces));
        for (int gray : {0, 1}) {
            for (int style = 0; style <= 14; ++style) {
                SCOPED_TRACE(testing::Message() << dx << " gray " << gray << " style " << style);
                ASSERT_EQ(w.lib.SetGrayMode(gray), 1);
                ASSERT_EQ(w.lib.SetSizeAndStyle(24, style), 1);
                if (style != 11) { // half width: no substitution for 12 x 24
                    ASSERT_EQ(w.lib.Engine()->current->usedX, 65535);
                }
                for (std::uint32_t code : {0x41u, 0x42u, 0x43u}) {
                    EXPECT_NE(w.lib.RenderChar(code, 0, 20), nullptr) << code;
                    EXPECT_GT(w.lib.GetCharAdvance(code, 0), 0) << code;
                }
            }
        }
    }
}

TEST(UnitFaceParts, OneBitOpenStrokesWithoutPensTakeTheDefaultPens) {
    // A face of stroke weights 0: its horizontal open stroke is drawn with the default pens,
    // one pixel below 32 pixels, a 2 x 2 square up to 63 and 3 x 3 at 65-88.
    const std::string text = "face 0\nunits-per-em 256\nweights 0 0 0\nrecords parts\n"
                             "outline 0 40,128 80,128\nglyph 0 1:0,0\nmap 0x41=0\n";
    TEngine t(tools::BuildOutlineFont(ParseFaces(text)));
    ASSERT_EQ(t.result, 1);
    for (const auto& [size, thickness] : {std::pair{16, 1}, std::pair{40, 2}, std::pair{65, 3}}) {
        const TDrawn d = Draw(t, 0x41, size, 0, 16, 100);
        ASSERT_GE(d.result, 0) << size;
        int rows = 0;
        for (int y = 0; y < 100; ++y)
            rows += std::any_of(d.bits.begin() + y * 16, d.bits.begin() + (y + 1) * 16,
                                [](std::uint8_t b) { return b != 0; });
        EXPECT_EQ(rows, thickness) << size;
    }
}

TEST(UnitFaceHinting, AProgramThatMovesPointsFarAwayDrawsWithoutOverflow) {
    // A kind 2 glyph of 200 points on a line in a 16-unit em, hinted at 16-48 pixels by a chain
    // of MIRPs that places each point the control value 32,767 past the one before: the points
    // run far beyond any bitmap (past 2^31 at 48 pixels), and the glyph is still measured and
    // drawn in gray and 1-bit mode, with the em as its advance.
    std::string outline = "outline 0", program;
    int length = 3;
    for (int k = 0; k < 200; ++k)
        outline += " " + std::to_string(k) + "," + std::to_string(k % 2);
    for (int k = 1; k < 200; ++k) {
        program += " u8:0xB1 u8:" + std::to_string(k) + " u8:0 u8:0xF0";
        length += 4;
    }
    const std::string n = std::to_string(length);
    const std::string text =
        "face 0\nunits-per-em 16\nhinting\n" + outline +
        "\nglyph 0 1:0,0\nmap 0x41=0\ntable OHNT pad:8 u32:" + std::to_string(44 + length) +
        " u32:0 u32:0 u32:" + n + " pad:4 u32:1 u32:40 u16:4 u16:" + std::to_string(4 + length) +
        " u8:0xB0 u8:0 u8:0x10" + program + " u16:16 u16:48 u16:16 u16:1 u16:32767\n";
    TLib w(tools::BuildOutlineFont(unitfaces::ParseFaces(text)));
    for (int gray : {1, 0}) {
        for (int size : {24, 48}) {
            SCOPED_TRACE(testing::Message() << "gray " << gray << " size " << size);
            ASSERT_EQ(w.lib.SetGrayMode(gray), 1);
            ASSERT_EQ(w.lib.SetSizeAndStyle(size, 0), 1);
            EXPECT_EQ(w.lib.GetCharAdvance(0x41, 0), size);
            const TGlyphBitmap* b = w.lib.RenderChar(0x41, 0, std::int16_t(size));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->advance, size);
        }
    }
}
