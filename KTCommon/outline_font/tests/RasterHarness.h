// Test and benchmark harness of the renderer: a pool-backed gray or 1-bit
// renderer, outline building from point lists, and FreeType's rasteriser on
// the same outline (FT_Outline_Get_Bitmap, the oracle).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KTCommon/FontRaster.h"

namespace rastertest {

/// One contour: points in 26.6 pixels, y upwards (FreeType's convention), on/off.
struct TContour {
    std::vector<FT_Vector> points;
    std::vector<bool> on;
};
using TShape = std::vector<TContour>;

/// The engine's renderer over a private pool.
class CRenderer {
public:
    explicit CRenderer(bool oneBit = false, std::uint32_t poolBytes = 8u << 20)
        : m_memory(new std::uint8_t[poolBytes]()) {
        PoolInit(&m_pool, m_memory.get(), poolBytes);
        m_table = oneBit ? &kMonoRenderer : &kGrayRenderer;
        m_table->init(&m_state, &m_pool);
    }
    TRasterState* State() { return m_state; }
    const TRendererTable* Table() { return m_table; }
    TPoolHeader* Pool() { return &m_pool; }

    /// Renders a shape (FreeType coordinates over a bitmap of rows rows) with the
    /// given gamma row; returns the render result.
    int RenderShape(const TShape& shape, std::uint8_t* bits, int pitch, int width, int rows,
                    int gammaRow, int boldExtraPixels = 0, TRenderRequest* out = nullptr);

private:
    std::unique_ptr<std::uint8_t[]> m_memory;
    TPoolHeader m_pool{};
    TRasterState* m_state = nullptr;
    const TRendererTable* m_table = nullptr;
    std::unique_ptr<TGlyphOutline> m_outline = std::make_unique<TGlyphOutline>();
};

/// Fills a glyph outline (24.8, y downwards over rows rows) from a shape; false
/// when it does not fit the buffer.
bool ToGlyphOutline(const TShape& shape, int rows, TGlyphOutline* outline);
/// FreeType's gray rendering of a shape into a width x rows byte bitmap.
std::vector<std::uint8_t> FreeTypeRender(FT_Library library, const TShape& shape, int width,
                                         int rows);
/// A shape from a FreeType outline moved by (dx, dy) in 26.6.
TShape FromFreeType(const FT_Outline& outline, FT_Pos dx, FT_Pos dy);
/// A rectangle (or any polygon) in whole pixels, y upwards; clockwise when cw.
TShape Polygon(const std::vector<std::pair<int, int>>& corners);

/// Result of comparing the engine with FreeType on IPA Gothic glyphs.
struct TIpaComparison {
    int compared = 0; // outlines compared (glyphs x sizes)
    int worst = 0;    // largest per-pixel difference
    double mean = 0;  // mean per-pixel difference
};
/// Renders the first glyphs of IPA Gothic at 12, 24 and 48 pixels with both
/// rasterisers (gray, no gamma) and prints the figures.
TIpaComparison CompareIpaGlyphs(int glyphs);

} // namespace rastertest
