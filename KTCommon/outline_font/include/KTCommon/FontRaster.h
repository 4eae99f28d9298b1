// The outline font engine's renderer: the glyph outline buffer, the render
// request, the renderer state and the two renderer tables (gray and 1-bit).
//
// Glyph assembly hands the renderer an outline of contours (24.8 device
// pixels, y downwards), one part of a compact record, or open strokes; the
// renderer accumulates exact area coverage in cells and sweeps it into the
// caller's bitmap (one byte a pixel in gray mode, one bit in 1-bit mode).
#pragma once

#include <cstdint>

#include "KTCommon/FontPool.h"

constexpr int kOutlineMaxPoints = 1023;
constexpr int kOutlineMaxContours = 128;
constexpr int kOutlineMaxGroups = 64;

/// Contour flag bits.
enum : std::uint8_t {
    kContourLast = 0x01,   // ends a fill group (the group is swept after it)
    kContourErase = 0x02,  // the fill group erases
    kContourHidden = 0x04, // skipped by the renderer
};
/// Point kinds.
enum : std::uint8_t { kPointControl = 0, kPointOn = 1 };

/// One glyph outline being assembled (24.8 device coordinates, y downwards).
struct TGlyphOutline {
    std::int32_t x[kOutlineMaxPoints];
    std::int32_t y[kOutlineMaxPoints];
    std::uint8_t kind[kOutlineMaxPoints];
    std::uint16_t contourEnd[kOutlineMaxContours]; // index of each contour's last point
    std::uint8_t contourFlags[kOutlineMaxContours];
    std::uint16_t groupEnd[kOutlineMaxGroups]; // last contour of each component group
    std::uint16_t groupCount;
    std::uint16_t pointCount;
    std::uint16_t contourCount;
    std::uint32_t flags;
};

/// Render request flags.
enum : std::uint32_t {
    kReqFilled = 0x01,
    kReqOblique = 0x02,
    kReqFaceTransform = 0x04,
    kReqOutline = 0x10, // the request carries a TGlyphOutline
    kReqCellBox = 0x40,
    kReqLastPart = 0x80,
    kReqAssembly = 0x91,      // what glyph assembly sets for outlines
    kReqEndStyleMask = 0x600, // 512, 1024, 1536
    kReqNoCaps = 0x1000,
};
/// Edge-clamp bits.
enum : std::uint32_t { kClampX = 2, kClampY = 4 };

/// One render request (filled by glyph assembly).
struct TStrokeHints;

struct TRenderRequest {
    std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0; // bytes per row
    std::int32_t width = 0; // pixels per row (pitch x 8 in 1-bit mode)
    std::int32_t rows = 0;
    std::int32_t xSize = 0, ySize = 0;      // pixel sizes of the em
    const TGlyphOutline* outline = nullptr; // with kReqOutline
    const std::uint8_t* part = nullptr;     // otherwise: a count byte and 6-byte segments
    std::int32_t partLength = 0;
    std::int32_t partOriginX = 0, partOriginY = 0; // part origin in em bytes (256 = one em)
    std::int32_t originX = 0, originY = 0;         // cell origin in whole pixels
    std::int32_t gammaRow = 10;
    std::uint32_t flags = 0;
    std::int32_t pens[3] = {0, 0, 0};     // half stroke widths (24.8): horizontal, vertical, other
    const std::int8_t* adjustX = nullptr; // adjustment streams of open strokes (whole pixels)
    const std::int8_t* adjustY = nullptr;
    std::int32_t endParameter = 0;
    std::int32_t level = 15; // gray level (0-15) of an open-stroke part
    bool inkWanted = false;
    std::int16_t inkXMin = 0x7FFF, inkXMax = 0, inkYMin = 0x7FFF, inkYMax = 0;
    std::int32_t cellBox[4] = {0, 0, 0, 0};
    std::uint32_t edgeClamp = 0;
    // Open strokes in 1-bit mode are drawn directly: the glyph's stroke hints (null: none),
    // the part's number within its component, and the advance and ascent row in pixels.
    TStrokeHints* hints = nullptr;
    std::int32_t partNumber = 0;
    std::int32_t advance = 0, ascent = 0;
    std::int32_t faceTransform[4] = {1024, 0, 0, 1024}; // with kReqFaceTransform (10-bit)
    // The first part of a glyph stored as parts: in 1-bit mode the sub-pixel offsets of the
    // compact filled parts are taken afresh from it, and kept for the glyph's other parts.
    bool glyphStart = false;
};

/// A span value's flag bits.
enum : std::uint32_t { kSpanErase = 0x40000000u, kSpanSizeThreshold = 0x20000000u };

struct TRasterState;
/// Writes level (with span flags) into pixels x0..x1 of row y of the request's bitmap.
using TSpanWriter = void (*)(TRasterState* state, std::int32_t y, std::int32_t x0, std::int32_t x1,
                             std::uint32_t value);

/// One recorded cell: coverage of one pixel touched by an edge.
struct TCell {
    std::int16_t x;
    std::int16_t cover; // sum of signed heights (1/256 pixel)
    std::int32_t area;  // sum of height x (x at entry + x at exit)
    std::int32_t next;  // next cell of the row, -1 at the end
};
static_assert(sizeof(TCell) == 12);

constexpr int kRasterRows = 1024;
constexpr std::uint32_t kStrokeAreaSize = 0x3F00;

/// Renderer state, placed in the pool at init.
struct TRasterState {
    TPoolHeader* pool;
    TPoolMark mark;  // pool position before the state (given back at a re-init)
    TPoolMark reuse; // mark remembered by finish
    bool pendingReuse;
    bool oneBit;
    bool sizeThreshold; // compact filled parts in 1-bit mode threshold by size
    std::int32_t thresholdSize;
    TSpanWriter writer;
    std::uint8_t* strokeArea; // kStrokeAreaSize bytes for the direct 1-bit stroke drawing
    std::int32_t cellSize;    // slot 1
    std::int32_t boxX, boxY;  // slot 2: em box in pixels
    std::int32_t boldExtra;   // whole pixels
    TRenderRequest* request;
    std::int32_t partFractionX, partFractionY; // 1-bit compact parts: first start's fraction
    bool partFractionSet;
    // Scan converter.
    TCell* cells;
    std::int32_t cellMax, cellCount;
    struct TConvScratch* scratch; // the converter's per-thread cell grid (FontRaster.cpp)
    bool exhausted;
    std::int32_t ex, ey; // current cell
    std::int32_t cover, area;
    bool cellValid;
    std::int32_t x, y; // current point (24.8)
    std::int32_t minRow, maxRow;
    std::int32_t minX, maxX;
    std::int32_t rowHead[kRasterRows];
    // Sweep results.
    std::int32_t sweepXMin, sweepXMax, sweepYMin, sweepYMax;
};
// The state's size sets how much pool is left for cells and for the engine's
// other needs. It is this layout's own: init takes the state, the stroke block and 4 bytes of
// alignment slack (4288 + 16128 + 4 = 20,420 bytes on 64-bit builds), not the 23,716 bytes of
// the original's scan converter and row table; kept so that renderings stay bit-identical.
static_assert(sizeof(void*) != 8 || sizeof(TRasterState) == 4288);

/// The five renderer operations.
struct TRendererTable {
    int (*init)(TRasterState** state, TPoolHeader* pool);
    int (*setSize)(TRasterState* state, std::int32_t cellSize);
    int (*setBox)(TRasterState* state, std::int32_t xSize, std::int32_t ySize,
                  std::int32_t boldExtra88);
    int (*render)(TRasterState* state, TRenderRequest* request);
    int (*finish)(TRasterState* state);
};

/// Renderer of render modes 2 and 3 (one byte a pixel).
extern const TRendererTable kGrayRenderer;
/// Renderer of render mode 0 (one bit a pixel, bit 7 leftmost).
extern const TRendererTable kMonoRenderer;

/// Gamma row k (1-20; 0 is the identity) as 256 output levels.
const std::uint8_t* GammaRow(int row);
/// Largest r with r x r <= a.
std::uint32_t IntSqrt(std::uint32_t a);
/// Largest r with r x r <= a, over 64 bits.
std::uint64_t IntSqrt64(std::uint64_t a);
