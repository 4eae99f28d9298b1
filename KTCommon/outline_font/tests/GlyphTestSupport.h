// Shared by the glyph tests: drawing one code through RenderGlyph into a
// caller-sized bitmap, and the driver compared with FreeType on IPA Gothic.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "KTCommon/FontGlyph.h"
#include "RasterHarness.h"

namespace glyphtest {

using enginetest::TEngine;

struct TDrawn {
    int result = 0;
    TGlyphRequest request;
    std::vector<std::uint8_t> bits;
    int pitch = 0;
};

inline TDrawn Draw(TEngine& t, std::uint32_t code, int size, std::uint16_t mode = 2, int pitch = 40,
                   int rows = 40, std::uint32_t style = 0, std::int16_t fixedX = 0,
                   std::int16_t fixedY = 0) {
    t->renderMode = mode;
    t->xSize = t->ySize = std::uint16_t(size);
    t->style = style;
    TDrawn d;
    if ((d.result = ApplySelection(t.get())) < 0)
        return d;
    t->current->gammaIndex = 0; // coverage as it is
    d.pitch = pitch;
    d.bits.assign(std::size_t(pitch) * rows, 0);
    d.request.code = std::uint16_t(code);
    d.request.pitch = std::uint16_t(pitch);
    d.request.bits = d.bits.data();
    d.request.rows = rows;
    d.request.fixedX = fixedX;
    d.request.fixedY = fixedY;
    d.result = RenderGlyph(t.get(), &d.request, kRenderGlyphSized);
    return d;
}

// Pixels placed around the pen: (x right, y up) of each pixel's top-left corner.
// The request's origin is the pen's column and the baseline's row in the bitmap.
inline std::map<std::pair<int, int>, int> Canvas(const TDrawn& d) {
    std::map<std::pair<int, int>, int> m;
    for (int r = 0; r < d.request.glyphRows; ++r)
        for (int c = 0; c < d.request.glyphWidth; ++c)
            if (const int v = d.bits[std::size_t(r) * d.pitch + c]; v != 0)
                m[{c - d.request.originX, d.request.originY - r}] = v;
    return m;
}

// Renders IPA Gothic glyphs [0, count) at three sizes through the whole driver
// and compares every pixel with FreeType's unhinted rendering of the same glyph.
inline void CompareWithFreeType(int count, tools::TRecordKind kind = tools::TRecordKind::Points,
                                int worstAllowed = 32, double meanAllowed = 0.5) {
    const char* path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    tools::TFaceSpec face;
    std::string error;
    ASSERT_TRUE(tools::ConvertTrueType(path, 0, std::uint32_t(count), &face, &error)) << error;
    // Code i + 0x100 names glyph i (the converter's map covers only Unicode codes).
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    for (int i = 0; i < count; ++i)
        map.emplace_back(0x100 + std::uint32_t(i), std::uint16_t(i));
    face.charMap = tools::SegmentCharMap(map);
    if (kind != tools::TRecordKind::Points)
        tools::RecodeOutlines(&face, kind);
    TEngine t(enginetest::Build({face}), 0x100000);
    ASSERT_EQ(t.result, 1);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(library, path, 0, &ft), 0);
    int worst = 0, compared = 0;
    long long total = 0, pixels = 0;
    for (int size : {12, 24, 48}) {
        FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size));
        for (int g = 0; g < count; ++g) {
            const TDrawn d = Draw(t, 0x100 + std::uint32_t(g), size, 2, 160, 160);
            ASSERT_GE(d.result, 0) << g;
            ASSERT_EQ(FT_Load_Glyph(ft, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            if (ft->glyph->outline.n_points == 0)
                continue;
            const int width = d.request.glyphWidth, rows = d.request.glyphRows;
            ASSERT_GT(width, 0);
            // FreeType's bitmap row 0 is the row whose top lies originY above the
            // baseline. Em records hang from the em's top, which the engine puts on
            // the whole pixel row of the glyph's top: FreeType's outline is raised
            // by the same fraction.
            FT_Pos lift = 0;
            if (kind != tools::TRecordKind::Points) {
                const std::int64_t U = ft->units_per_EM, asc = ft->ascender;
                const std::int64_t topPx = (U + size * (asc + 1)) / U - 1;
                lift = FT_Pos(topPx * 64 - (asc * size * 64 + U / 2) / U);
            }
            const rastertest::TShape shape =
                rastertest::FromFreeType(ft->glyph->outline, FT_Pos(d.request.originX) * 64,
                                         FT_Pos(rows - d.request.originY) * 64 + lift);
            const std::vector<std::uint8_t> expect =
                rastertest::FreeTypeRender(library, shape, width, rows);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < width; ++c) {
                    const int diff = std::abs(int(d.bits[std::size_t(r) * d.pitch + c]) -
                                              int(expect[std::size_t(r) * width + c]));
                    worst = std::max(worst, diff);
                    total += diff;
                }
            }
            pixels += std::int64_t(width) * rows;
            ++compared;
        }
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    const double mean = pixels ? double(total) / double(pixels) : 0;
    std::printf("IPA Gothic through the driver: %d glyph renderings, worst %d, mean %.4f\n",
                compared, worst, mean);
    EXPECT_GT(compared, count);
    EXPECT_LE(worst, worstAllowed);
    EXPECT_LT(mean, meanAllowed);
}

} // namespace glyphtest
