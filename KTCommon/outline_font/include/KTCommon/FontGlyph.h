// Glyph loading, metrics and assembly of the outline font engine, the outline
// records and the hinting interpreter: the operations behind RenderGlyph.
//
// A glyph is a list of component references (its glyph record). Each component
// names an outline record (points in font units, segment lists or compact byte
// records on a 256-unit em, or a composite of other glyphs) or a stroke program
// (the stroke interpreter, still to come). Assembly decodes the records into one
// outline of 24.8 device pixels, places it in the glyph cell, sizes the bitmap
// and hands it to the face's renderer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KTCommon/FontEngine.h"

/// One entry of the engine's component list (64 bytes; the group byte last).
struct TGlyphComponent {
    std::uint32_t code;
    std::uint8_t x, y;           // position (128 = one em)
    std::uint8_t points, widths; // stroke program counts
    std::uint8_t pointX[8], pointY[8];
    std::uint8_t width[8];
    std::uint32_t programPos; // 0 until read
    std::uint8_t variant, skip, endStyle, endParameter;
    std::uint8_t spare[23];
    std::uint8_t group; // weight group, 255 = none
};
static_assert(sizeof(TGlyphComponent) == kComponentEntrySize);
static_assert(offsetof(TGlyphComponent, group) == kComponentGroupByte);

// Render flags of RenderGlyph.
enum : std::uint32_t { kRenderMeasure = 1, kRenderInkBox = 2, kRenderGlyphSized = 4 };

// Errors of glyph loading, assembly and the outline records.
enum TGlyphError : int {
    kErrRecordLong = -11,
    kErrGroups = -14,
    kErrGrayAdjust = -23,
    kErrNoComposite = -43,
    kErrPoints = -49,
    kErrContours = -50,
    kErrPatchEnd = -57,
    kErrPatchOp = -59,
    kErrRecordKind = -86,
    kErrHintFailed = -89,
    kErrHintUnsupported = -90,
    kErrOpenStrokes = -91,
    kErrPartOutput = -92,
    kErrRecordEmpty = -96,
    kErrCompositeSize = -97,
};

/// Glyph metrics of a glyph at the size word x and the selected y size: 1 found,
/// 0 defaults used, or a negative error (-95 for units per em of 0 or less).
int ComputeGlyphMetrics(TFontEngine* engine, std::uint32_t glyph, std::int32_t x, std::int32_t y);
/// Loads and draws one glyph (component list, then assembly), with the
/// substitute glyph as the fallback of a missing one; >= 0 or an error.
int LoadGlyph(TFontEngine* engine, std::uint32_t glyph, std::uint8_t* bits,
              std::uint32_t renderFlags);
/// Reads the glyph record's components and assembles them; -15 for a glyph
/// outside the table or without a record, -11 for a record beyond 512 bytes or
/// 64 components.
int LoadGlyphRecord(TFontEngine* engine, std::uint32_t glyph);
/// The face's box of a glyph ("BBOX") at (x, y) pixels, with the slant, weight
/// and outline-style growth: 1, or 0 when the face has none for the glyph.
int ComputeGlyphBox(TFontEngine* engine, std::uint32_t glyph, std::int32_t x, std::int32_t y,
                    std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1);
/// The 1-bit outline effect (styles 4 and 8): the glyph rendered into a pool
/// scratch bitmap, then drawn as a ring t pixels wide; -1 when the scratch does
/// not fit in the pool, else the assembly's result.
int OutlineEffect1Bit(TFontEngine* engine);
/// Hints a decoded kind 2 outline when the face allows it and has a program for
/// the glyph: 1 hinted (26.6 points turned to 24.8), 0 left as it is, -89, -90.
int HintOutlineRecord(TFontEngine* engine, TGlyphOutline* outline);
/// The glyph's hinting program at the current size, or null (length 0).
const std::uint8_t* ReadOutlineHints(TFontEngine* engine, std::uint32_t* length);
/// Turns the loaded component list into an outline, places, sizes and renders
/// it; 0 without components, else >= 0 or an error.
int AssembleGlyph(TFontEngine* engine);

/// Reads the outline record of an index into buffer (at least 7168 bytes): its
/// kind (2, 4, 8, 12 or 32) with its start flags, or -11 (too long), -86, -96.
int ReadOutlineRecord(TFontEngine* engine, std::uint32_t index, std::uint8_t* buffer,
                      std::uint32_t* length, std::uint32_t* startFlags);
/// Kind 2 point record (resets the outline): 1, 0 when empty, -49, -50, or -96
/// when the record ends early.
int DecodePointRecord(const std::uint8_t* record, std::uint32_t length, TGlyphOutline* outline);
/// Kind 4 segment record (appends): 1, 0 when empty, -49, -50, -96.
int DecodeSegmentRecord(const std::uint8_t* record, std::uint32_t length, TGlyphOutline* outline);
/// Compact record (kinds 8, 12; appends, or empties the outline when it has no
/// contours): 1, 0 when empty, -49, -50, -91 for open strokes, -96.
int DecodeCompactRecord(std::uint32_t startFlags, const std::uint8_t* data, std::uint32_t length,
                        TGlyphOutline* outline);

// ---- hinting ---------------------------------------------------------------

constexpr int kHintZonePoints = 512; // outline points plus the four phantoms
constexpr int kHintStackSize = 1241;
constexpr int kHintMaxValues = 1024;
constexpr std::int32_t kHintStepLimit = 1000000;

/// Points of an outline in font units (y upwards), hinted in place into 26.6.
struct THintPoints {
    std::int32_t* x;
    std::int32_t* y;
    std::int32_t count;              // outline points (phantoms not included)
    const std::uint16_t* contourEnd; // last point of each contour
    std::int32_t contourCount;
};

/// Scales the points to 26.6 and runs the hinting program: 1 after a program,
/// 0 without one, or an interpreter error (-1 to -7). The left side bearing and
/// advance come back in 26.6.
int RunHintProgram(THintPoints* points, std::int32_t ySize26, std::int32_t xSize26,
                   std::int32_t unitsPerEm, const std::uint8_t* program, std::int32_t programLength,
                   const std::int16_t* controlValues, std::int32_t controlValueCount,
                   std::int32_t* leftSideBearing, std::int32_t* advance);

/// What a test may inspect of a finished program run.
struct THintTrace {
    std::int32_t rp0, rp1, rp2;
    std::int32_t depth;
    std::int32_t steps;
};
/// RunHintProgram with the interpreter's final state copied out (tests).
int RunHintProgramTraced(THintPoints* points, std::int32_t ySize26, std::int32_t xSize26,
                         std::int32_t unitsPerEm, const std::uint8_t* program,
                         std::int32_t programLength, const std::int16_t* controlValues,
                         std::int32_t controlValueCount, std::int32_t* leftSideBearing,
                         std::int32_t* advance, THintTrace* trace);
