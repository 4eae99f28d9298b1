// Test and benchmark harness of the renderer (see RasterHarness.h).
#include "RasterHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rastertest {

// Points arrive in 26.6 pixels with y pointing up, and leave in 24.8 with y pointing down from the
// top of a box `rows` high. For example, with rows 40, a point at y 64 (one pixel up) becomes
// 40*256 - 256 = 9984, the top of row 39. Empty contours are skipped, so no contourEnd repeats the
// previous one.
bool ToGlyphOutline(const TShape& shape, int rows, TGlyphOutline* o) {
    o->pointCount = o->contourCount = o->groupCount = 0;
    o->flags = 0;
    for (const TContour& c : shape) {
        if (c.points.empty())
            continue;
        // The limit check runs before a contour is copied, so a false return can leave the
        // contours already copied in the outline.
        if (o->contourCount >= kOutlineMaxContours ||
            o->pointCount + c.points.size() > std::size_t(kOutlineMaxPoints))
            return false;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            o->x[o->pointCount] = std::int32_t(c.points[i].x * 4);
            o->y[o->pointCount] = std::int32_t(rows * 256 - c.points[i].y * 4);
            o->kind[o->pointCount] = c.on[i] ? kPointOn : kPointControl;
            ++o->pointCount;
        }
        o->contourEnd[o->contourCount] = std::uint16_t(o->pointCount - 1);
        o->contourFlags[o->contourCount] = 0;
        ++o->contourCount;
    }
    // Only the final contour carries kContourLast; the loop gave every contour flags 0.
    if (o->contourCount > 0)
        o->contourFlags[o->contourCount - 1] = kContourLast;
    return true;
}

// -100 is the harness's own code for a shape that overflows the outline buffer, kept apart from
// the renderer's results. The caller's request, when given, is filled so it can read the fields
// afterwards.
int CRenderer::RenderShape(const TShape& shape, std::uint8_t* bits, int pitch, int width, int rows,
                           int gammaRow, int boldExtraPixels, TRenderRequest* out) {
    if (!ToGlyphOutline(shape, rows, m_outline.get()))
        return -100;
    TRenderRequest local;
    TRenderRequest& req = out != nullptr ? *out : local;
    req.bits = bits;
    req.pitch = pitch;
    req.width = width;
    req.rows = rows;
    req.xSize = req.ySize = rows;
    req.outline = m_outline.get();
    req.gammaRow = gammaRow;
    req.flags = kReqAssembly;
    // The size is set from the larger side, and only then the box; boldening is passed in 1/256
    // pixel.
    m_table->setSize(m_state, std::max(width, rows));
    m_table->setBox(m_state, width, rows, boldExtraPixels * 256);
    return m_table->render(m_state, &req);
}

// Every off point is tagged conic, so the oracle draws quadratic curves only.
std::vector<std::uint8_t> FreeTypeRender(FT_Library library, const TShape& shape, int width,
                                         int rows) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const TContour& c : shape) {
        if (c.points.empty())
            continue;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            points.push_back(c.points[i]);
            tags.push_back(c.on[i] ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CONIC);
        }
        ends.push_back(short(points.size() - 1));
    }
    FT_Outline outline{};
    outline.n_points = short(points.size());
    outline.n_contours = short(ends.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;
    // The bitmap starts at zero and is the caller's result as FreeType leaves it.
    std::vector<std::uint8_t> pixels(std::size_t(width) * rows, 0);
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(rows);
    bitmap.width = unsigned(width);
    bitmap.pitch = width;
    bitmap.buffer = pixels.data();
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    FT_Outline_Get_Bitmap(library, &outline, &bitmap);
    return pixels;
}

// Contour c runs from one past the previous contour's last index up to contours[c]. FT_CURVE_TAG
// strips the extra tag bits; any point that is not on counts as off.
TShape FromFreeType(const FT_Outline& o, FT_Pos dx, FT_Pos dy) {
    TShape shape;
    int begin = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        TContour contour;
        for (int p = begin; p <= o.contours[c]; ++p) {
            contour.points.push_back({o.points[p].x + dx, o.points[p].y + dy});
            contour.on.push_back(FT_CURVE_TAG(o.tags[p]) == FT_CURVE_TAG_ON);
        }
        begin = o.contours[c] + 1;
        shape.push_back(std::move(contour));
    }
    return shape;
}

// All corners are on points of one closed contour, scaled from whole pixels to 26.6.
TShape Polygon(const std::vector<std::pair<int, int>>& corners) {
    TContour c;
    for (const auto& [x, y] : corners) {
        c.points.push_back({FT_Pos(x) * 64, FT_Pos(y) * 64});
        c.on.push_back(true);
    }
    return {c};
}

// When FreeType or the font cannot be opened, the result stays all zero. Glyphs that fail to load,
// are not outlines or have no points are not counted.
TIpaComparison CompareIpaGlyphs(int glyphs) {
    TIpaComparison result;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return result;
    FT_Face face = nullptr;
    if (FT_New_Face(library, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face) != 0) {
        FT_Done_FreeType(library);
        return result;
    }
    CRenderer renderer;
    long long total = 0, pixels = 0;
    for (const int size : {12, 24, 48}) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        for (int g = 0; g < glyphs && g < face->num_glyphs; ++g) {
            if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue;
            if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
                face->glyph->outline.n_points == 0)
                continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            // Each minimum is floored to a whole pixel, and one pixel of margin is added. For
            // example, xMin -100 floors to -128, giving dx 192, so the ink starts 92/64 pixels in.
            const FT_Pos dx = -(box.xMin & ~63) + 64, dy = -(box.yMin & ~63) + 64;
            // The shifted maximum is rounded up to whole pixels, plus one column of margin. For
            // example, xMax 600 gives (792 + 63) >> 6 = 13, then 14 columns.
            const int width = int(((box.xMax + dx + 63) >> 6) + 1);
            const int rows = int(((box.yMax + dy + 63) >> 6) + 1);
            const TShape shape = FromFreeType(face->glyph->outline, dx, dy);
            const std::vector<std::uint8_t> expect = FreeTypeRender(library, shape, width, rows);
            std::vector<std::uint8_t> got(expect.size(), 0);
            // The pitch equals the width, so both bitmaps share one layout. Shapes too large for
            // the outline buffer are skipped rather than counted.
            if (renderer.RenderShape(shape, got.data(), width, width, rows, 0) == -100)
                continue;
            for (std::size_t i = 0; i < got.size(); ++i) {
                const int d = std::abs(int(got[i]) - int(expect[i]));
                result.worst = std::max(result.worst, d);
                total += d;
            }
            pixels += std::int64_t(width) * rows;
            ++result.compared;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // The mean is taken over every pixel of every compared bitmap, blank ones included.
    result.mean = pixels > 0 ? double(total) / double(pixels) : 0;
    std::printf(
        "IPA Gothic, first %d glyphs at 12, 24 and 48 pixels: %d outlines compared, largest "
        "per-pixel difference %d, mean %.3f\n",
        glyphs, result.compared, result.worst, result.mean);
    return result;
}

} // namespace rastertest
