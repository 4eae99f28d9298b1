// Glyph loading and assembly over fonts written by the outline font builder:
// a square of every outline record kind drawn to known pixels, composites
// against the union of their parts, record and composite limits, metrics, and
// the whole driver against FreeType on glyphs converted from IPA Gothic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "EngineFixture.h"
#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontLibMbf.h"
#include "GlyphTestSupport.h"
#include "RasterHarness.h"

using enginetest::TEngine;
using glyphtest::Canvas;
using glyphtest::Draw;
using glyphtest::TDrawn;

namespace {

using tools::TOutlineGlyph;

// A closed square (or rectangle) contour, on-outline corners only.
TOutlineGlyph Rect(int x0, int y0, int x1, int y1) {
    TOutlineGlyph g;
    g.contours.push_back({{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}});
    return g;
}

// A face whose glyph i has the one component naming record i, code 0x41 + i.
tools::TFaceSpec RecordFace(std::vector<tools::TOutlineRecordBytes> records) {
    tools::TFaceSpec f;
    f.hasOutlineTable = true;
    f.unitsPerEm = 256;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    for (std::size_t i = 0; i < records.size(); ++i) {
        f.glyphs.push_back(std::vector<tools::TComponentRef>{{std::uint32_t(i + 1), 0, 0}});
        map.emplace_back(0x41 + std::uint32_t(i), std::uint16_t(i));
    }
    f.records = std::move(records);
    f.charMap = tools::SegmentCharMap(map);
    return f;
}

// The glyph's pixels as text rows: '#' full, '.' empty, '+' partial.
std::string Picture(const TDrawn& d) {
    std::string s;
    for (int r = 0; r < d.request.glyphRows; ++r) {
        for (int c = 0; c < d.request.glyphWidth; ++c) {
            const std::uint8_t v = d.bits[std::size_t(r) * d.pitch + c];
            s += v == 255 ? '#' : v == 0 ? '.' : '+';
        }
        s += '\n';
    }
    return s;
}

const char* const kSquare8 = "########.\n"
                             "########.\n"
                             "########.\n"
                             "########.\n"
                             "########.\n"
                             "########.\n"
                             "########.\n"
                             "########.\n"
                             ".........\n";

} // namespace

TEST(GlyphAssembly, ASquareOfEveryRecordKindDrawsItsPixels) {
    // 256-unit em at 16 pixels: 16 units a pixel; the square covers pixels 4-11.
    const TOutlineGlyph em = Rect(64, 64, 192, 192);
    const TOutlineGlyph up = Rect(64, 32, 192, 160); // kind 2: y upwards
    std::uint8_t flags8 = 0, flags12 = 0;
    const tools::ByteVector compact8 = tools::EncodeCompactRecord(em, false, &flags8);
    const tools::ByteVector compact12 = tools::EncodeCompactRecord(em, true, &flags12);
    ASSERT_FALSE(compact8.empty());
    tools::TFaceSpec kinds = RecordFace({{tools::EncodePointRecord(up), 0},
                                         {tools::EncodeSegmentRecord(em), 0},
                                         {tools::EncodeCompositeRecord({{0, false, 0, 0}}), 0}});
    tools::TFaceSpec padded = RecordFace({{compact12, flags12}});
    padded.faceId = 1;
    padded.compactWithPad = true;
    tools::TFaceSpec bare = RecordFace({{compact8, flags8}});
    bare.faceId = 2;
    bare.recordKindBytes = false;
    TEngine t(enginetest::Build({kinds, padded, bare}));
    ASSERT_EQ(t.result, 3);
    struct TCase {
        const char* kind;
        std::uint16_t face;
        std::uint32_t code;
    };
    for (const TCase& c : {TCase{"2", 0, 0x41}, TCase{"4", 0, 0x42}, TCase{"32", 0, 0x43},
                           TCase{"12", 1, 0x41}, TCase{"8", 2, 0x41}}) {
        t->face = c.face;
        const TDrawn d = Draw(t, c.code, 16);
        ASSERT_GE(d.result, 0) << "kind " << c.kind;
        EXPECT_EQ(Picture(d), kSquare8) << "kind " << c.kind;
        EXPECT_EQ(d.request.originX, -4) << "kind " << c.kind; // pen 4 left of the ink
        EXPECT_EQ(d.request.advanceX, 16) << "kind " << c.kind;
        EXPECT_EQ(d.request.inkWidth, 8) << "kind " << c.kind;
        EXPECT_EQ(d.request.inkRows, 8) << "kind " << c.kind;
    }
    // The kind 2 square stands 2 to 10 pixels above the baseline: its top row
    // is 10 pixels up.
    t->face = 0;
    EXPECT_EQ(Draw(t, 0x41, 16).request.originY, 10);
    // 1-bit mode: the same square as bits (one byte a row here).
    const TDrawn mono = Draw(t, 0x42, 16, 0, 4, 16);
    ASSERT_GE(mono.result, 0);
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(mono.bits[std::size_t(r) * 4], r < 8 ? 0xFF : 0x00) << r;
}

TEST(GlyphAssembly, CompactRecordsWithCurvesAndManyContoursDecode) {
    // Two contours, one with a curve; the decoder keeps the control point.
    TOutlineGlyph g = Rect(10, 10, 100, 100);
    g.contours.push_back({{150, 150, true}, {200, 150, false}, {200, 200, true}, {150, 200, true}});
    std::uint8_t flags = 0;
    const tools::ByteVector bytes = tools::EncodeCompactRecord(g, false, &flags);
    TGlyphOutline o{};
    ASSERT_EQ(DecodeCompactRecord(flags, bytes.data(), std::uint32_t(bytes.size()), &o), 1);
    EXPECT_EQ(o.contourCount, 2);
    EXPECT_EQ(o.groupCount, 1);
    EXPECT_EQ(o.contourFlags[1] & kContourLast, kContourLast);
    // First contour: 4 corners and the closing point; second: 3 corners, the
    // control point and the closing point.
    EXPECT_EQ(o.contourEnd[0], 4);
    EXPECT_EQ(o.contourEnd[1], 9);
    EXPECT_EQ(o.kind[6], kPointControl);
    EXPECT_EQ(o.x[6], 200);
    EXPECT_EQ(o.y[6], 150);
    // 128 contours fit a compact record (the count in a byte of its own).
    TOutlineGlyph many;
    for (int i = 0; i < 128; ++i)
        many.contours.push_back(Rect(i, 0, i + 1, 1).contours[0]);
    // Compact records append: each case starts from an empty outline.
    auto fresh = [&o] { o.pointCount = o.contourCount = o.groupCount = 0; };
    const tools::ByteVector big = tools::EncodeCompactRecord(many, false, &flags);
    fresh();
    ASSERT_FALSE(big.empty());
    EXPECT_EQ(DecodeCompactRecord(flags, big.data(), std::uint32_t(big.size()), &o), 1);
    EXPECT_EQ(o.contourCount, 128);
    // No contours empties the outline; open strokes go to the part path; a
    // record cut short is refused.
    const std::uint8_t empty[] = {0, 0, 0x01};
    EXPECT_EQ(DecodeCompactRecord(0, empty, 3, &o), 0);
    EXPECT_EQ(o.pointCount, 0);
    const std::uint8_t open[] = {0, 0, 0x04};
    EXPECT_EQ(DecodeCompactRecord(0, open, 3, &o), kErrOpenStrokes);
    const tools::ByteVector square = tools::EncodeCompactRecord(Rect(1, 1, 9, 9), false, &flags);
    EXPECT_EQ(DecodeCompactRecord(flags, square.data(), std::uint32_t(square.size() - 1), &o),
              kErrRecordEmpty);
    // A derived control point (0, 200) counts as none; (0, 0) is kept. First
    // segment curves with the nibble form (start flags bits 1-2 set).
    const std::uint8_t derived[] = {0x30, 0x30, 0xC5, 0x77, 0x50, 0x50, 0x12, 0x30, 0x50};
    fresh();
    ASSERT_EQ(DecodeCompactRecord(6 | 1, derived, sizeof derived, &o), 1);
    EXPECT_EQ(o.kind[1], kPointControl); // control from the midpoint (0x40, 0x40)
    EXPECT_EQ(o.x[1], 0x40);
    EXPECT_EQ(o.y[1], 0x40);
    const std::uint8_t none[] = {10, 10, 0xC5 & ~0x02, 0, 200, 50, 50, 0x12, 30, 50};
    fresh();
    ASSERT_EQ(DecodeCompactRecord(1, none, sizeof none, &o), 1);
    EXPECT_EQ(o.kind[1], kPointOn); // (0, 200) dropped
    const std::uint8_t zero[] = {10, 10, 0xC5 & ~0x02, 0, 0, 50, 50, 0x12, 30, 50};
    fresh();
    ASSERT_EQ(DecodeCompactRecord(1, zero, sizeof zero, &o), 1);
    EXPECT_EQ(o.kind[1], kPointControl);
}

TEST(GlyphAssembly, PointAndSegmentRecordLimits) {
    TGlyphOutline o{};
    // Kind 2: 128 contours fail; 1024 points fail; an empty record is an empty glyph.
    TOutlineGlyph many;
    for (int i = 0; i < 128; ++i)
        many.contours.push_back(Rect(0, 0, 1, 1).contours[0]);
    tools::ByteVector r = tools::EncodePointRecord(many);
    EXPECT_EQ(DecodePointRecord(r.data(), std::uint32_t(r.size()), &o), kErrContours);
    many.contours.resize(127);
    r = tools::EncodePointRecord(many);
    EXPECT_EQ(DecodePointRecord(r.data(), std::uint32_t(r.size()), &o), 1);
    TOutlineGlyph points;
    points.contours.resize(1);
    for (int i = 0; i < 1024; ++i)
        points.contours[0].push_back({i, i % 7, true});
    r = tools::EncodePointRecord(points);
    EXPECT_EQ(DecodePointRecord(r.data(), std::uint32_t(r.size()), &o), kErrPoints);
    r = tools::EncodePointRecord(TOutlineGlyph{});
    EXPECT_EQ(DecodePointRecord(r.data(), std::uint32_t(r.size()), &o), 0);
    // A record cut inside its points is refused rather than read past its end.
    r = tools::EncodePointRecord(Rect(0, 0, 300, 300));
    EXPECT_EQ(DecodePointRecord(r.data(), std::uint32_t(r.size() - 2), &o), kErrRecordEmpty);
    // Kind 4: a segment with a control point and the closing copy.
    TOutlineGlyph curve;
    curve.contours.push_back({{10, 10, true}, {50, 0, false}, {90, 10, true}, {50, 90, true}});
    r = tools::EncodeSegmentRecord(curve);
    o.pointCount = o.contourCount = o.groupCount = 0;
    ASSERT_EQ(DecodeSegmentRecord(r.data(), std::uint32_t(r.size()), &o), 1);
    EXPECT_EQ(o.pointCount, 5);
    EXPECT_EQ(o.kind[1], kPointControl);
    EXPECT_EQ(o.x[4], 10);
}

TEST(GlyphAssembly, CompositesDrawTheUnionOfTheirParts) {
    const TOutlineGlyph a = Rect(64, 64, 128, 128), b = Rect(128, 96, 208, 192);
    std::vector<tools::TOutlineRecordBytes> records = {
        {tools::EncodeSegmentRecord(a), 0},
        {tools::EncodeSegmentRecord(b), 0},
        {tools::EncodeCompositeRecord({{0, false, 0, 0}, {1, false, 0, 0}}), 0},
        {tools::EncodeCompositeRecord({{0, true, 512, -256}}), 0},
        {tools::EncodeCompositeRecord(std::vector<tools::TCompositeEntry>(10, {0, false, 0, 0})),
         0},
        {tools::EncodeCompositeRecord(std::vector<tools::TCompositeEntry>(11, {0, false, 0, 0})),
         0},
        {tools::EncodeCompositeRecord({{2, false, 0, 0}}), 0}, // a composite inside one
    };
    TEngine t(enginetest::Build({RecordFace(records)}));
    ASSERT_EQ(t.result, 1);
    for (int size : {16, 23}) {
        const TDrawn da = Draw(t, 0x41, size), db = Draw(t, 0x42, size), both = Draw(t, 0x43, size);
        ASSERT_GE(both.result, 0);
        // The parts only touch: where both cover a pixel their coverages add up
        // (within a unit of rounding).
        std::map<std::pair<int, int>, int> expect = Canvas(da);
        for (const auto& [at, v] : Canvas(db))
            expect[at] = std::min(255, expect[at] + v);
        const std::map<std::pair<int, int>, int> got = Canvas(both);
        EXPECT_EQ(got.size(), expect.size()) << size;
        for (const auto& [at, v] : expect) {
            const auto it = got.find(at);
            ASSERT_NE(it, got.end()) << size;
            EXPECT_LE(std::abs(it->second - v), 1)
                << size << " at " << at.first << "," << at.second;
        }
    }
    // An offset entry moves its sub-glyph by whole 24.8 units: 2 right, 1 up.
    const TDrawn moved = Draw(t, 0x44, 16), plain = Draw(t, 0x41, 16);
    ASSERT_GE(moved.result, 0);
    std::map<std::pair<int, int>, int> shifted;
    for (const auto& [at, v] : Canvas(plain))
        shifted[{at.first + 2, at.second + 1}] = v;
    EXPECT_EQ(Canvas(moved), shifted);
    EXPECT_GE(Draw(t, 0x45, 16).result, 0);                 // 10 entries
    EXPECT_EQ(Draw(t, 0x46, 16).result, kErrCompositeSize); // 11 entries
    EXPECT_EQ(Draw(t, 0x47, 16).result, kErrCompositeSize); // nested
}

// Composite entries whose offsets lie near the ends of 32 bits, over an outline sub-glyph and
// one stored as parts, in every style and both modes, with and without fixed offsets, draw
// without overflow. An upright outline sub-glyph is placed at its box as any glyph (the same
// pixels as without the composite); the parts land millions of pixels off the bitmap, which
// stays blank.
TEST(GlyphAssembly, CompositeOffsetsAtTheEndsOfTheRange) {
    std::uint8_t flags = 0;
    const tools::ByteVector parts =
        tools::EncodeCompactRecord(Rect(64, 64, 192, 192), true, &flags, false);
    ASSERT_FALSE(parts.empty());
    const std::int32_t kLow = std::int32_t(0x80001000u), kHigh = 0x7FFFF000;
    std::vector<tools::TOutlineRecordBytes> records = {
        {tools::EncodeSegmentRecord(Rect(64, 64, 192, 192)), 0},
        {parts, flags},
    };
    for (std::uint32_t sub : {0u, 1u})
        for (auto [dx, dy] : {std::pair{kHigh, kLow}, std::pair{kLow, kHigh},
                              std::pair{INT32_MAX, INT32_MAX}, std::pair{INT32_MIN, INT32_MIN}})
            records.push_back({tools::EncodeCompositeRecord({{sub, true, dx, dy}}), 0});
    tools::TFaceSpec face = RecordFace(records);
    face.compactWithPad = true;
    TEngine t(enginetest::Build({face}));
    ASSERT_EQ(t.result, 1);
    for (std::uint32_t style : {0u, 1u, 2u, 3u}) {
        for (std::uint16_t mode : {std::uint16_t(0), std::uint16_t(2)}) {
            for (std::int16_t fixed : {std::int16_t(0), std::int16_t(8)}) {
                auto draw = [&](std::uint32_t code, std::vector<std::uint8_t>* bits) {
                    t->renderMode = mode;
                    t->xSize = t->ySize = 16;
                    t->style = style;
                    if (ApplySelection(t.get()) < 0)
                        return -1000;
                    t->current->gammaIndex = 0;
                    bits->assign(40 * 40, 0);
                    TGlyphRequest request;
                    request.code = std::uint16_t(code);
                    request.pitch = 40;
                    request.bits = bits->data();
                    request.rows = 40;
                    request.fixedX = request.fixedY = fixed;
                    return RenderGlyph(t.get(), &request, kRenderGlyphSized);
                };
                auto inked = [](const std::vector<std::uint8_t>& b) {
                    return std::count_if(b.begin(), b.end(), [](std::uint8_t v) { return v; });
                };
                std::vector<std::uint8_t> plain, bits;
                ASSERT_GE(draw(0x41, &plain), 0);
                for (std::uint32_t code = 0x43; code < 0x43 + 8; ++code) {
                    SCOPED_TRACE(testing::Message() << std::hex << code << " style " << style
                                                    << " mode " << mode << " fixed " << fixed);
                    EXPECT_GE(draw(code, &bits), 0);
                    if (code >= 0x47) {
                        EXPECT_EQ(inked(bits), 0);
                    } else if (code <= 0x44 && !(style & 1)) {
                        EXPECT_EQ(bits, plain);
                    }
                }
            }
        }
    }
}

// A glyph whose record is present but holds no components (what the font tool writes for
// "glyph N" without components: a space) is a glyph, not a missing one: it draws nothing and
// keeps its advance, and the thin outline style does not draw the substitute glyph for it.
TEST(GlyphLoading, AnEmptyRecordIsAGlyphThatDrawsNothing) {
    const tools::ByteVector bytes = enginetest::Build(
        enginetest::ParseFaces("face 0\nunits-per-em 256\n"
                               "outline 0 64,32 192,32 192,160 64,160\n"
                               "glyph 0 1:0,0\nglyph 1\nmap 0x41=0 0x20=1\n"));
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), image);
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    ASSERT_EQ(lib.SetSizeAndStyle(24, 0), 1);
    EXPECT_EQ(GlyphExists(lib.Engine(), 1), 1);
    // The face has no advance table: both glyphs advance by the size.
    EXPECT_EQ(lib.GetCharAdvance(0x41, 0), 24);
    EXPECT_EQ(lib.GetCharAdvance(0x20, 0), 24);
    const TGlyphBitmap* space = lib.RenderChar(0x20, 0, 20);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->advance, 24);
    EXPECT_TRUE(std::all_of(space->bits, space->bits + space->Pitch() * space->rows,
                            [](std::uint8_t v) { return v == 0; }));
    // Style 8 in both modes: a blank, not the substitute glyph (glyph 0, the square).
    TEngine t(bytes);
    ASSERT_EQ(t.result, 1);
    for (std::uint16_t mode : {std::uint16_t(0), std::uint16_t(2)}) {
        const TDrawn d = Draw(t, 0x20, 24, mode, 8, 40, 8);
        EXPECT_GE(d.result, 0) << mode;
        EXPECT_EQ(d.request.flags, 0) << mode;
        EXPECT_EQ(std::count(d.bits.begin(), d.bits.end(), 0), 8 * 40) << mode;
        const std::vector<std::uint8_t> square = Draw(t, 0x41, 24, mode, 8, 40, 8).bits;
        EXPECT_NE(std::count(square.begin(), square.end(), 0), 8 * 40) << mode;
    }
}

TEST(GlyphLoading, RecordsBeyondTheirLimitsAndMissingGlyphs) {
    tools::TFaceSpec f = RecordFace({{tools::EncodeSegmentRecord(Rect(0, 0, 100, 100)), 0}});
    // 65 components, and a record longer than 512 bytes.
    f.glyphs.push_back(std::vector<tools::TComponentRef>(65, {1, 0, 0}));
    f.glyphs.push_back(std::vector<tools::TComponentRef>(64, {1, 0, 0}));
    f.glyphs.push_back(std::vector<tools::TComponentRef>(200, {1000, 0, 0}));
    f.glyphs.push_back(std::nullopt);
    f.charMap = tools::SegmentCharMap({{0x41, 0}, {0x42, 1}, {0x43, 2}, {0x44, 3}, {0x45, 4}});
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    EXPECT_GE(Draw(t, 0x41, 16).result, 0);
    EXPECT_EQ(Draw(t, 0x42, 16).result, kErrRecordLong);
    EXPECT_GE(Draw(t, 0x43, 16).result, 0);
    EXPECT_EQ(Draw(t, 0x44, 16).result, kErrRecordLong);
    EXPECT_EQ(Draw(t, 0x45, 16).result, ofmt::kErrNoGlyph);
    EXPECT_EQ(Draw(t, 0x46, 16).result, ofmt::kErrNoGlyph);
    // With face flag 8 (option 8 off) the substitute glyph 0 is drawn and flagged.
    t->options = 0x08;
    t->extraOptions = 0;
    TDrawn sub = Draw(t, 0x45, 16);
    if (sub.result >= 0 && (t->current->faceFlags & 8)) {
        EXPECT_NE(sub.request.flags, 0);
    }
}

TEST(GlyphMetrics, AdvanceEntriesAndDefaults) {
    tools::TFaceSpec f = RecordFace({{tools::EncodeSegmentRecord(Rect(0, 0, 100, 100)), 0},
                                     {tools::EncodeSegmentRecord(Rect(0, 0, 100, 100)), 0},
                                     {tools::EncodeSegmentRecord(Rect(0, 0, 100, 100)), 0}});
    f.advances.resize(3);
    // Rounding mode 2 (down), units code 2 (256): advance 24 x 210 / 256 - 0 = 19.
    f.advances[0] = tools::TAdvanceSpec{10, 200, 200, std::uint16_t(2 << 3 | 2 << 6)};
    // Units code 1 selects 128 units: nearest, l = 16 -> 3, a = 64 -> (24 x 80 + 64) / 128 - 3
    // = 12.
    f.advances[1] = tools::TAdvanceSpec{16, 100, 64, std::uint16_t(1 << 6)};
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    t->xSize = t->ySize = 24;
    t->renderMode = 2;
    ASSERT_EQ(ApplySelection(t.get()), 0);
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x41), 19);
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x42), 12);
    // No entry and no extra advance: the advance is the x size.
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x43), 24);
    EXPECT_EQ(GetGlyphAdvance(t.get(), 0x44), ofmt::kErrNoGlyph);
}

TEST(GlyphMetrics, ABoldAdvanceEntryGrowsOnlyWithoutTheBoldOffsetSwitch) {
    // Two glyphs with an advance entry of 256 units (24 pixels at 24); glyph 0 carries the
    // bold-offset switch ("GBLT" kind 2 with bit 11: the entry 0x2800). Glyph 2 has no entry:
    // the default metrics, which already heed the switch with face flag 0x10.
    tools::TFaceSpec f = enginetest::ParseFaces("face 0\nunits-per-em 256\n"
                                                "outline 0 0,0 128,0 128,128 0,128\n"
                                                "glyph 0 1:0,0\nglyph 1 1:0,0\nglyph 2 1:0,0\n"
                                                "map 0x41=0 0x42=1 0x43=2\n"
                                                "glyph-data GBLT 0 1 0 0x28\n"
                                                "glyph-data GBLT 2 1 0 0x28\n")[0];
    f.advances = {tools::TAdvanceSpec{0, 200, 256, 2 << 6},
                  tools::TAdvanceSpec{0, 200, 256, 2 << 6}};
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    t->xSize = t->ySize = 24;
    t->renderMode = 0;
    // The bold extra at 24 pixels is one pixel; options 0x800 and 0x10 become face flags.
    for (const auto& [style, code, advance] :
         {std::tuple{2u, 0x41u, 24}, std::tuple{2u, 0x42u, 25}, std::tuple{0u, 0x42u, 24},
          std::tuple{2u, 0x43u, 24}}) {
        t->style = style;
        t->options = 0x810;
        ASSERT_EQ(ApplySelection(t.get()), 0);
        EXPECT_EQ(GetGlyphAdvance(t.get(), code), advance)
            << "style " << style << " code " << std::hex << code;
    }
}

TEST(GlyphLoading, RenderCharGivesTheBitmapOnAnErrorOtherThanNoGlyph) {
    tools::TFaceSpec f = RecordFace(
        {{tools::EncodeSegmentRecord(Rect(64, 64, 192, 192)), 0},
         {tools::EncodeCompositeRecord(std::vector<tools::TCompositeEntry>(11, {0, false, 0, 0})),
          0}});
    const tools::ByteVector bytes = enginetest::Build({f});
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), image);
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    ASSERT_EQ(lib.SetSizeAndStyle(16, 0), 1);
    TGlyphBitmap* ok = lib.RenderChar(0x41, 0, 12);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->glyphWidth, 9);
    // The composite of 11 entries fails (-97) before drawing: the bitmap comes back cleared.
    TGlyphBitmap* failed = lib.RenderChar(0x42, 0, 12);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->glyphWidth, 0);
    EXPECT_EQ(lib.RenderChar(0x43, 0, 12), nullptr); // no glyph
}

TEST(GlyphLoading, RepeatedSelectionsRenderAsAFreshOne) {
    // A selection made again with the values of the last one keeps what that one made: a
    // font that went through other sizes, styles, modes and planes renders, measures and
    // decorates each request as a font that was given only that request.
    tools::TFaceSpec f = RecordFace({{tools::EncodeSegmentRecord(Rect(40, 30, 200, 220)), 0},
                                     {tools::EncodeSegmentRecord(Rect(64, 64, 192, 192)), 0}});
    const tools::ByteVector bytes = enginetest::Build({f});
    auto open = [&bytes](CFontLibMbf& lib) {
        auto* image = new std::uint8_t[bytes.size()];
        std::copy(bytes.begin(), bytes.end(), image);
        return lib.OpenFont(image, std::uint32_t(bytes.size()));
    };
    struct TRequest {
        int size, style, width, gray;
        std::uint32_t code;
    };
    const TRequest requests[] = {
        {16, 0, 16, 1, 0x41}, {16, 0, 16, 1, 0x42},    {16, 4, 16, 1, 0x41}, {24, 0, 12, 0, 0x41},
        {16, 0, 16, 1, 0x41}, {16, 2, 16, 0, 0x10041}, {16, 0, 16, 0, 0x41}, {12, 14, 12, 1, 0x42},
        {16, 0, 16, 1, 0x42}, {16, 0, 16, 1, 0x42},
    };
    CFontLibMbf used(0x40000);
    ASSERT_EQ(open(used), 1);
    for (const TRequest& r : requests) {
        SCOPED_TRACE(::testing::Message()
                     << r.size << " " << r.style << " " << r.gray << " " << std::hex << r.code);
        CFontLibMbf fresh(0x40000);
        ASSERT_EQ(open(fresh), 1);
        for (CFontLibMbf* lib : {&used, &fresh}) {
            lib->SetSizeAndStyle(r.size, r.style);
            lib->SetCharSize(r.width, r.size);
            lib->SetGrayMode(r.gray);
            lib->SetGrayMode(r.gray);
        }
        EXPECT_EQ(used.GetFontLineHeight(), fresh.GetFontLineHeight());
        EXPECT_EQ(used.GetCharAdvance(r.code, 0), fresh.GetCharAdvance(r.code, 0));
        TLineDecoration a{}, b{};
        EXPECT_EQ(used.GetUnderLineInfo(&a), fresh.GetUnderLineInfo(&b));
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        EXPECT_EQ(used.GetSecondLineInfo(&a), fresh.GetSecondLineInfo(&b));
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        const TGlyphBitmap* x = used.RenderChar(r.code, 0, 12);
        const TGlyphBitmap* y = fresh.RenderChar(r.code, 0, 12);
        ASSERT_EQ(x == nullptr, y == nullptr);
        if (!x)
            continue;
        EXPECT_EQ(x->width, y->width);
        EXPECT_EQ(x->rows, y->rows);
        EXPECT_EQ(x->depth, y->depth);
        EXPECT_EQ(x->advance, y->advance);
        EXPECT_EQ(x->left, y->left);
        EXPECT_EQ(x->top, y->top);
        ASSERT_EQ(x->Pitch() * x->rows, y->Pitch() * y->rows);
        EXPECT_TRUE(std::equal(x->bits, x->bits + x->Pitch() * x->rows, y->bits));
    }
}

TEST(GlyphAssembly, IpaGlyphsThroughTheDriverMatchFreeType) {
    glyphtest::CompareWithFreeType(2000);
}

TEST(GlyphAssembly, IpaGlyphsAsEmRecordsStayCloseToFreeType) {
    // Segment and compact records hold the outline on a 256-unit em (compact:
    // one byte a coordinate), so their renderings differ by that rounding.
    glyphtest::CompareWithFreeType(300, tools::TRecordKind::Segments, 255, 3.0);
    glyphtest::CompareWithFreeType(300, tools::TRecordKind::CompactPadded, 255, 3.0);
}

TEST(GlyphAssembly, KindTwoRecordsAreHintedWhenTheFaceAllowsIt) {
    // A square whose sides lie a fraction off the pixel grid at 16 pixels
    // (4.375 to 11.625); its program rounds the left side's points to the grid and
    // IUP[x] carries the right side along: an exact 8 pixel square.
    TOutlineGlyph off;
    off.contours.push_back({{70, 32, true}, {186, 32, true}, {186, 160, true}, {70, 160, true}});
    const tools::ByteVector record = tools::EncodePointRecord(off);
    tools::TFaceSpec f = RecordFace({{record, 0}, {record, 0}, {record, 0}});
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblOHNT].tag,
                          tools::HintTable(0,
                                           {{0xB1, 1, 0, 0x2F, 0x2F, 0x31},
                                            {0x20},  // DUP: not implemented
                                            {0x02}}, // SPVTCA: an interpreter error
                                           10, 20, {64, 128}));
    tools::TFaceSpec unhinted = f;
    unhinted.faceId = 1;
    f.infoFlags = ofmt::kInfoFlagHinting;
    TEngine t(enginetest::Build({f, unhinted}));
    ASSERT_EQ(t.result, 2);
    const TDrawn hinted = Draw(t, 0x41, 16);
    ASSERT_GE(hinted.result, 0);
    EXPECT_EQ(Picture(hinted), kSquare8);
    EXPECT_EQ(Draw(t, 0x42, 16).result, kErrHintUnsupported);
    EXPECT_EQ(Draw(t, 0x43, 16).result, kErrHintFailed);
    // Outside the program's sizes, and in a face that does not allow hinting,
    // the outline is only scaled: its sides cover part of their pixels.
    EXPECT_GE(Draw(t, 0x42, 24).result, 0);
    t->face = 1;
    const TDrawn plain = Draw(t, 0x41, 16);
    ASSERT_GE(plain.result, 0);
    EXPECT_NE(Picture(plain), kSquare8);
    EXPECT_NE(Picture(plain).find('+'), std::string::npos);
}

TEST(GlyphAssembly, OneBitOutlineOfASinglePixelIsTheEightAround) {
    TEngine t(
        enginetest::Build({RecordFace({{tools::EncodeSegmentRecord(Rect(64, 64, 80, 80)), 0},
                                       {tools::EncodeSegmentRecord(Rect(64, 64, 192, 192)), 0}})}));
    ASSERT_EQ(t.result, 1);
    t->embolden = 1;
    const TDrawn d = Draw(t, 0x41, 16, 0, 4, 16, 8);
    ASSERT_GE(d.result, 0);
    EXPECT_EQ(d.bits[0], 0xE0);
    EXPECT_EQ(d.bits[4], 0xA0);
    EXPECT_EQ(d.bits[8], 0xE0);
    EXPECT_EQ(d.bits[12], 0x00);
    EXPECT_EQ(d.request.inkWidth, 3);
    EXPECT_EQ(d.request.inkRows, 3);
    EXPECT_EQ(d.request.originX, -3); // the ring starts one pixel left of the glyph's pixel
    // The 8-pixel square: a ring of one pixel around an empty inside.
    const TDrawn sq = Draw(t, 0x42, 16, 0, 4, 16, 8);
    ASSERT_GE(sq.result, 0);
    EXPECT_EQ(sq.bits[0], 0xFF);
    EXPECT_EQ(sq.bits[1], 0xC0);
    EXPECT_EQ(sq.bits[4], 0x80);
    EXPECT_EQ(sq.bits[5], 0x40);
    EXPECT_EQ(sq.bits[9 * 4], 0xFF);
}

// The 1-bit outlined styles draw a ring t pixels wide around the glyph where the plain glyph
// lies: the plain glyph's pixels (about the pen and the baseline) grown by t, less the glyph's
// own, for the thin outline (8: t = 1) and the outline (4: t = the embolden width), with and
// without face flag 0x200 (the outline then keeps the glyph's top as it is).
TEST(GlyphAssembly, OneBitRingsLieAroundThePlainGlyph) {
    // A 20-pixel square at 32 pixels.
    TEngine t(
        enginetest::Build({RecordFace({{tools::EncodeSegmentRecord(Rect(32, 32, 192, 192)), 0}})}));
    ASSERT_EQ(t.result, 1);
    auto pixels = [](const TDrawn& d) {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((d.bits[std::size_t(y) * 8 + x / 8] >> (7 - x % 8)) & 1)
                    s.insert({x - d.request.originX, d.request.originY - y});
        return s;
    };
    struct TCase {
        std::uint32_t style, embolden, options;
        int t;
    };
    for (const TCase& c : {TCase{8, 2, 0, 1}, TCase{8, 2, 0x200, 1}, TCase{4, 1, 0, 1},
                           TCase{4, 2, 0, 2}, TCase{4, 2, 0x200, 2}, TCase{12, 2, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " embolden " << c.embolden
                                        << " options " << c.options);
        t->embolden = c.embolden;
        t->options = c.options;
        const TDrawn plain = Draw(t, 0x41, 32, 0, 8, 64, 0);
        const TDrawn ring = Draw(t, 0x41, 32, 0, 8, 64, c.style);
        ASSERT_GE(plain.result, 0);
        ASSERT_GE(ring.result, 0);
        const std::set<std::pair<int, int>> glyph = pixels(plain);
        ASSERT_EQ(glyph.size(), 400u);
        std::set<std::pair<int, int>> expect;
        for (const auto& [x, y] : glyph)
            for (int dy = -c.t; dy <= c.t; ++dy)
                for (int dx = -c.t; dx <= c.t; ++dx)
                    if (!glyph.count({x + dx, y + dy}))
                        expect.insert({x + dx, y + dy});
        EXPECT_EQ(pixels(ring), expect);
    }
}

// The gray outlined styles compose the ring as their steps are written: the dilated image and the
// glyph's own pixels (odd values, the ring's even) land b pixels right and b rows low of the plain
// glyph (b the embolden width, 1 for the thin outline 8), unless the outline style (4) without
// face flag 0x200 grows the top by b; with fixed offsets the ring lies around the plain glyph.
TEST(GlyphAssembly, GrayRingsLieWhereTheCompositionPutsThem) {
    // A 20-pixel square at 32 pixels: full pixels only.
    TEngine t(
        enginetest::Build({RecordFace({{tools::EncodeSegmentRecord(Rect(32, 32, 192, 192)), 0}})}));
    ASSERT_EQ(t.result, 1);
    struct TCase {
        std::uint32_t style, embolden, options;
        bool fixed;
        int b, right, low;
    };
    for (const TCase& c : {TCase{8, 2, 0, false, 1, 1, 1}, TCase{8, 2, 0x200, false, 1, 1, 1},
                           TCase{4, 2, 0x200, false, 2, 2, 2}, TCase{4, 1, 0x200, false, 1, 1, 1},
                           TCase{4, 2, 0, false, 2, 2, 0}, TCase{8, 2, 0, true, 1, 0, 0},
                           TCase{4, 2, 0, true, 2, 0, 0}, TCase{4, 2, 0x200, true, 2, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " embolden " << c.embolden
                                        << " options " << c.options << " fixed " << c.fixed);
        t->embolden = c.embolden;
        t->options = c.options;
        // Pixels about the pen and the baseline (x right, y up), which fixed offsets place.
        auto pixels = [&](std::uint32_t style) {
            const TDrawn d =
                Draw(t, 0x41, 32, 2, 80, 80, style, c.fixed ? 20 : 0, c.fixed ? 50 : 0);
            EXPECT_GE(d.result, 0);
            std::set<std::pair<int, int>> s;
            for (const auto& [at, v] : Canvas(d))
                s.insert(at);
            return s;
        };
        const std::set<std::pair<int, int>> glyph = pixels(0);
        ASSERT_EQ(glyph.size(), 400u);
        std::set<std::pair<int, int>> expect;
        for (const auto& [x, y] : glyph)
            for (int dy = -c.b; dy <= c.b; ++dy)
                for (int dx = -c.b; dx <= c.b; ++dx)
                    expect.insert({x + dx + c.right, y + dy - c.low});
        EXPECT_EQ(pixels(c.style), expect);
    }
}

TEST(GlyphMetrics, GlyphBoxFromTheFaceWhenNothingIsDrawn) {
    // Stroke-like glyphs of a face without an outline table draw nothing: the
    // ink box comes from "BBOX" (bytes in 1/256 em), grown by the weights.
    tools::TFaceSpec f = enginetest::SimpleFace();
    tools::ByteVector box = tools::TableBytes(ofmt::kTables[ofmt::kTblBBOX].tag, 16 + 256 * 4);
    tools::Put32(box, 12, 16);
    const std::uint8_t bytes[4] = {32, 0, 96, 128};
    for (int k = 0; k < 4; ++k)
        box[16 + 1 * 4 + std::size_t(k)] = bytes[k];
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblBBOX].tag, box);
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    const TDrawn d = Draw(t, 0x41, 16); // glyph 1
    ASSERT_GE(d.result, 0);
    // ((16 x (c + 1) + 256) >> 8) - 1: x0 2, y0 0, x1 6, y1 8; then the weights.
    const std::int32_t w2 = (t->current->w2 * 2 + 128) >> 8, w1 = (t->current->w1 * 2 + 128) >> 8;
    EXPECT_EQ(d.request.inkX, 2);
    EXPECT_EQ(d.request.inkY, 0);
    EXPECT_EQ(d.request.inkWidth, 4 + w2);
    EXPECT_EQ(d.request.inkRows, 8 + w1);
    // Glyph 2 has no box: no ink box at all.
    const TDrawn none = Draw(t, 0x42, 16);
    EXPECT_EQ(none.request.inkWidth, 0);
}

namespace {

// The square of pixels 4-11 at 16 pixels per em (256-unit em, ascent 224: the top row is
// (256 + 16 x 225) / 256 - 1 = 14), with a left bearing of -2: the face's extra advance of 64
// units gives u = (16 x 64 + 128) >> 8 = 4 and a bearing of -u / 2.
tools::TFaceSpec BearingSquareFace() {
    tools::TFaceSpec f = RecordFace({{tools::EncodeSegmentRecord(Rect(64, 64, 192, 192)), 0}});
    f.metrics.extraAdvance = 64;
    return f;
}

} // namespace

TEST(GlyphAssembly, OutlineOutputReturnsTheOutlineUpwardsIn26Dot6) {
    TEngine t(enginetest::Build({BearingSquareFace()}));
    ASSERT_EQ(t.result, 1);
    // The outline moved to its box (pixels 0-8), flipped about the top row (y = 14 x 256 - y)
    // and in 26.6 units: x 0 and 512, y 896 and 384.
    t->output = 1;
    TGlyphOutline out;
    t->renderMode = 2;
    t->xSize = t->ySize = 16;
    ASSERT_GE(ApplySelection(t.get()), 0);
    TGlyphRequest rq;
    rq.code = 0x41;
    rq.bits = reinterpret_cast<std::uint8_t*>(&out);
    ASSERT_GE(RenderGlyph(t.get(), &rq, 0), 0);
    ASSERT_EQ(t->glyph.top, 14);
    ASSERT_EQ(out.pointCount, 5); // the record closes its contour with its first point
    ASSERT_EQ(out.contourCount, 1);
    for (int p = 0; p < out.pointCount; ++p) {
        EXPECT_TRUE(out.x[p] == 0 || out.x[p] == 512) << out.x[p];
        EXPECT_TRUE(out.y[p] == 896 || out.y[p] == 384) << out.y[p];
    }
}

namespace {

// Draws code 0x41 at 16 pixels in gray mode with fixed offsets (10, 20): the box of the pixels
// drawn (left, top, right, bottom), or -1s when the rendering failed.
std::array<int, 4> FixedOffsetBox(TEngine& t) {
    t->renderMode = 2;
    t->xSize = t->ySize = 16;
    std::vector<std::uint8_t> bits(40 * 40, 0);
    TGlyphRequest rq;
    rq.code = 0x41;
    rq.pitch = 40;
    rq.rows = 40;
    rq.bits = bits.data();
    rq.fixedX = 10;
    rq.fixedY = 20;
    if (ApplySelection(t.get()) < 0 || RenderGlyph(t.get(), &rq, 0) < 0)
        return {-1, -1, -1, -1};
    std::array<int, 4> box = {40, 40, -1, -1};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (bits[std::size_t(y) * 40 + x] != 0)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                       std::max(box[3], y)};
    return box;
}

} // namespace

TEST(GlyphAssembly, FixedOffsetsLessTheBearingAndTopPlaceTheGlyph) {
    // Fixed offsets (10, 20): the square's top-left pixel lies at the offsets less the bearing
    // and the top row, (12, 6).
    TEngine t(enginetest::Build({BearingSquareFace()}));
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(FixedOffsetBox(t), (std::array<int, 4>{12, 6, 19, 13}));
    EXPECT_EQ(t->glyph.leftBearing, -2);
}

TEST(GlyphAssembly, FixedOffsetsTakeTheCentringOfASubstitutedSize) {
    // An advance entry gives the square a bearing of 64 and a top of 200 units (of 256), and
    // the face's size substitution draws 16-pixel gray requests at 12. The glyph's metrics are
    // those of the selected 16 pixels, (16 x 64 + 128) / 256 = 4 and (256 + 16 x 201) / 256 - 1
    // = 12; the centring offsets are the differences to those at 12 pixels (4 - 3 and 12 - 9).
    // The glyph offsets lose the bearing and top and gain the centring: at fixed offsets
    // (10, 20) the square's box (6 pixels at 12) starts at (10 - 4 + 1, 20 - 12 + 3) = (7, 11).
    tools::TFaceSpec f = BearingSquareFace();
    f.advances.resize(1);
    f.advances[0] = tools::TAdvanceSpec{64, 200, 128, 0};
    tools::ByteVector tfst = tools::TableBytes(ofmt::kTables[ofmt::kTblTFST].tag, 24 + 16);
    tools::Put32(tfst, 16, 1);
    tools::Put32(tfst, 20, 16);
    const std::uint8_t record[16] = {16, 0, 16, 0, 16, 0, 16, 0, 2, 0, 0, 0, 12, 0, 12, 0};
    std::copy(std::begin(record), std::end(record), tfst.begin() + 24);
    f.tables.emplace_back(ofmt::kTables[ofmt::kTblTFST].tag, tfst);
    TEngine t(enginetest::Build({f}));
    ASSERT_EQ(t.result, 1);
    const std::array<int, 4> box = FixedOffsetBox(t);
    EXPECT_EQ(t->current->usedX, 12);
    EXPECT_EQ(t->glyph.leftBearing, 4);
    EXPECT_EQ(t->glyph.top, 12);
    EXPECT_EQ(t->glyph.centerX, 1);
    EXPECT_EQ(t->glyph.centerY, 3);
    EXPECT_EQ(box[0], 7);
    EXPECT_EQ(box[1], 11);
}
