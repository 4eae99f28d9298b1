// Direct 1-bit stroke drawing: the open strokes of a part drawn as paths of
// whole pixels stamped with a rectangular pen, with the glyph's stroke hints
// (zones, mirror images, a repeated path, reference lines, corner-curve
// staircases) when it has them.
//
// A segment's ends map to pixels (plainly, or through the hint zones); a
// straight segment becomes a run of pixels (full runs when horizontal or
// vertical, Bresenham or balanced runs otherwise), a curved one a subdivided
// quadratic, a corner-curve run a staircase of balanced steps. Every path
// pixel, moved by the cell origin, is stamped with the pen inside the bitmap.
// Every capacity is bounded: at most 512 path pixels a segment (the rest is
// dropped), 8 stroke records of 8 instructions, 63 lists of 10 bytes, a path
// store of 256 pixels.
#pragma once

#include <cstdint>

constexpr int kDrawPathMax = 512;
constexpr int kHintRecords = 8, kHintInstructions = 8, kHintLists = 63, kHintListBytes = 10;
constexpr int kHintStoreMax = 256;
constexpr std::uint8_t kSegmentStraight = 255; // control y of a straight segment

/// One segment of a part (byte coordinates on the 256-unit em).
struct TStrokeSegment {
    std::uint8_t x0, y0, cx, cy, x1, y1;
};

/// A list of a stroke record: type (21, 22: corner curves; 22 + j, 40 + j:
/// pattern codes of list j), count, bytes.
struct THintList {
    std::uint8_t type, count;
    std::uint8_t bytes[kHintListBytes];
};

/// The stroke hints of one part number.
struct THintRecord {
    std::uint8_t part, sizeLimit;
    std::uint8_t instructionCount;
    std::uint8_t instructions[kHintInstructions][8]; // op, then its operands
    std::uint8_t cornerLimit;
    std::uint8_t listCount;
    THintList lists[kHintLists];
};

/// A glyph's stroke hints, shared by its parts.
struct TStrokeHints {
    std::uint8_t kind;     // shape code 50-58
    std::int32_t edges[4]; // x from, x to, y from, y to (em bytes)
    std::int32_t recordCount;
    THintRecord records[kHintRecords];
    std::int16_t store[kHintStoreMax][2];
    std::int32_t storeCount;
    std::int32_t storeX, storeY;
    std::int32_t refColumn, refRow;
};

/// Request flags of the direct drawing.
enum : std::uint32_t { kDrawOblique = 2, kDrawFaceTransform = 4, kDrawCellBox = 0x40 };

/// One part to draw.
struct TPartDraw {
    std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0, width = 0, rows = 0;
    std::int32_t xSize = 0, ySize = 0;
    std::int32_t originX = 0, originY = 0; // part origin (em units)
    std::int32_t offsetX = 0, offsetY = 0; // cell offset (pixels, in the mapping)
    std::int32_t cellX = 0, cellY = 0;     // cell origin (pixels, added when stamping)
    const TStrokeSegment* segments = nullptr;
    std::int32_t count = 0;
    std::int32_t advance = 0, ascent = 0;
    std::uint32_t flags = 0;
    std::int32_t transform[4] = {1024, 0, 0, 1024};
    std::int32_t cellBox[4] = {0, 0, 0, 0}; // left, top, right, bottom (exclusive)
    bool erase = false;
    std::int32_t pens[3] = {0, 0, 0};     // 1/256 pixel: height, width, third
    const std::int8_t* adjustX = nullptr; // 256 bytes each, or null
    const std::int8_t* adjustY = nullptr;
    std::int32_t adjustXPos = 0, adjustYPos = 0;
    // Ink box of what was drawn (inkRight < inkLeft: nothing).
    std::int32_t inkLeft = 0x7FFF, inkTop = 0x7FFF, inkRight = -1, inkBottom = -1;
};

/// A pixel path.
struct TPixelPath {
    std::int16_t x[kDrawPathMax * 5], y[kDrawPathMax * 5];
    std::int32_t count = 0;
    std::int32_t limit = kDrawPathMax;
    /// Adds a pixel: equal to the last is dropped; within one pixel of the one
    /// two places back, it replaces the last. False when the path is full.
    bool Add(std::int32_t px, std::int32_t py);
};

/// Draws the strokes of one part (part numbers count from 0 in each
/// component); hints may be null. Returns the number of path pixels stamped.
int DrawPartStrokes(TPartDraw* draw, TStrokeHints* hints, std::int32_t part);

/// Straight path between two pixels: the long-line rule (Bresenham, or runs
/// when one extent is 5 or less) or, with shortRule, the short-line rule.
void LinePath(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              bool shortRule);
/// Quadratic path from (x0, y0) through control (cx, cy) to (x1, y1), pixels.
void CurvePath(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
               std::int32_t x1, std::int32_t y1);
/// Corner-curve staircase of a run of list type (21 or 22) with a pattern code.
void StaircasePath(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                   std::int32_t y1, int type, int pattern);
/// Size of the pen square without pen values at a y pixel size (1, 2, 3, ...).
std::int32_t DefaultPenSize(std::int32_t ySize);
