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
    kErrHintRecord = -88,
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
/// The face's box of a glyph ("BBOX") at (x, y) pixels, with the "BOXE"
/// correction of square sizes, the slant, weight and outline-style growth: 1,
/// 0 when the face has none for the glyph, -29 for a bad "BOXE" record.
int ComputeGlyphBox(TFontEngine* engine, std::uint32_t glyph, std::int32_t x, std::int32_t y,
                    std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1);
/// The 1-bit outline effect (styles 4 and 8): the glyph rendered into a pool
/// scratch bitmap, then drawn as a ring t pixels wide; -1 when the scratch does
/// not fit in the pool, else the assembly's result.
int OutlineEffect1Bit(TFontEngine* engine);
/// Hints a decoded kind 2 outline when the face allows it and has a program for
/// the glyph: 1 hinted (26.6 points turned to 24.8), 0 left as it is, -88, -89, -90.
int HintOutlineRecord(TFontEngine* engine, TGlyphOutline* outline);
/// The glyph's hinting program at the current size: its length (the program in the
/// face's record buffer), 0 without one, -88 for a record ending before its start or
/// longer than the table's largest record.
int ReadOutlineHints(TFontEngine* engine, const std::uint8_t** program);
/// Turns the loaded component list into an outline, places, sizes and renders
/// it; 0 without components, else >= 0 or an error.
int AssembleGlyph(TFontEngine* engine);

// ---- per-glyph data (FontGlyphData.cpp) ----

/// Start and end (exclusive) of record i of a glyph table at G (first, last
/// index, 64-glyph blocks, 0xFFFF = absent); false when the glyph has none.
bool GlyphTableExtent(TFontEngine* engine, std::uint32_t G, std::uint32_t first, std::uint32_t last,
                      std::uint32_t i, std::uint32_t* start, std::uint32_t* end);
/// Reads the glyph's bitmap tuning section of the used size (or the (255, 255)
/// one): variants, dots, weights, metrics. Nothing is stored into groups or dot
/// lists when measuring. 0, -14 past 27 claimed groups, -11 for a long record.
int ReadTuningRecord(TFontEngine* engine, std::uint32_t glyph, bool measureOnly);
/// 1 when the glyph's "GBLT" record sets the bold-offset switch, else 0.
int ReadBoldOffset(TFontEngine* engine, std::uint32_t glyph);
/// Fills the weight groups of the glyph's "GBLT" kind-1 entries from "MWDT";
/// 0, -14, or the weight lookup's error.
int ReadWeightGroups(TFontEngine* engine, std::uint32_t glyph, bool measureOnly);
/// The glyph's "GADJ" bytes into the engine; 0, or -23 past 64 bytes.
int ReadGrayAdjust(TFontEngine* engine, std::uint32_t glyph);
/// The glyph's "MHNT" bytes into the engine (length 0 when none); 0, or -11
/// past the engine's buffer.
int ReadMonoHintData(TFontEngine* engine, std::uint32_t glyph);
/// Parses 1-bit hint data (bytes +0 and +1 skipped): 1, 0 when empty, -11 past
/// a capacity (8 strokes of 8 entries, 63 lists of 10 bytes), -96 when it ends early.
int ParseMonoHints(const std::uint8_t* data, std::int32_t length, TMonoHints* hints);
/// The glyph's "RCDT" record position: 1 found, 0 none, -43 without the table.
int FindCompositeRecord(TFontEngine* engine, std::uint32_t glyph, std::uint32_t* position);
/// Reads the glyph's "LCHT" layer record when it applies to the mode and the
/// used sizes: 1, else 0.
int ReadLayerRecord(TFontEngine* engine, std::uint32_t glyph);
/// The layer entry of component i at the used size: 1 with its offsets and
/// replacement glyph (-1 none), 0 when the record has no entry for the size.
int LayerEntry(TFontEngine* engine, std::uint32_t component, std::uint32_t componentCount,
               std::int32_t* dx, std::int32_t* dy, std::int32_t* replacement);
/// The glyph's patch data ("GDHT") into the face's patch buffer: its length,
/// 0 when none, -69 for a negative length, -70 past the buffer.
int LoadGlyphPatches(TFontEngine* engine, std::uint32_t glyph, std::uint32_t* length);
/// Loads and parses the patch data of the glyph being assembled into the
/// engine's patch record (the stroke path's step before its components): 0,
/// or an error of LoadGlyphPatches or ParseGlyphPatches.
int ReadGlyphPatches(TFontEngine* engine);
/// Empties every list of a patch record and clears the style override.
void ResetGlyphPatches(TGlyphPatches* patches);
/// Parses patch data into the record: 0, -57 ending inside an entry, -59 for an
/// unknown op, -11 past a list's 64 entries.
int ParseGlyphPatches(const std::uint8_t* data, std::uint32_t length, TGlyphPatches* patches);
/// Applies lists A (point shifts), B (contour shifts) and E (hidden contours)
/// to an assembled outline whose groups are the glyph's components.
void ApplyGlyphPatches(const TGlyphPatches* patches, TGlyphOutline* outline);

// ---- embedded bitmaps, effects and parts (FontGlyphEffects.cpp, FontPartGlyph.cpp) ----

/// Draws the glyph from "EBGM" when a strike of the used size holds it (gray
/// mode, output kind 0, no styles, not measuring): 1 drawn, else 0.
int DrawEmbeddedBitmap(TFontEngine* engine);
/// Expands a 1-bit rendering in place to one byte a pixel (255 set, 0 clear).
void ExpandToBytes(std::uint8_t* bitmap, std::int32_t rows, std::int32_t width, std::int32_t pitch,
                   std::int32_t xOffset, std::int32_t yOffset, std::int32_t ySize,
                   std::int32_t xSize);
/// out[cursor] = max(out[cursor], value), the next byte too in bold style; the
/// cursor advances by one.
void StoreGrayMax(TFontEngine* engine, std::uint8_t** cursor, std::uint8_t value);
/// The outlined effect of gray mode (styles 4, 8): -1 when the scratch does not
/// fit in the pool, else the assembly's result.
int RenderOutlinedGray(TFontEngine* engine);
/// The part list of a compact record (start, fill flag, part count, parts)
/// into partList (kRecordBufferSize bytes): its length, or a negative error.
int ReadPartRecord(TFontEngine* engine, std::uint32_t index, std::uint8_t* partList);
/// Draws a glyph whose outline records are stored as parts (one renderer call a
/// part); -92 in outline output, -37 without an outline table, else >= 0.
int BuildPartGlyph(TFontEngine* engine);
/// The cell origin of a glyph drawn at fixed offsets (whole pixels): the offsets less the
/// glyph's left bearing and top, moved by the centring offsets where the used size differs
/// from the size requested.
void CellOrigin(TFontEngine* engine, std::int32_t* x, std::int32_t* y);
/// The cell dimension the renderer is sized with (its slot 1): the larger of the selection's
/// cell width and rows, brought to the glyph's bitmap when that is smaller, at least the used
/// x and y sizes, and within the cell-relative box.
std::int32_t RendererCellSize(TFontEngine* engine);

/// Reads the outline record of an index into buffer (at least 7168 bytes): its
/// kind (2, 4, 8, 12 or 32) with its start flags, or -11 (too long), -86, -96.
/// With record given, a record wholly inside a font held in memory is not
/// copied: *record points at its bytes there (else at buffer, filled).
int ReadOutlineRecord(TFontEngine* engine, std::uint32_t index, std::uint8_t* buffer,
                      std::uint32_t* length, std::uint32_t* startFlags,
                      const std::uint8_t** record = nullptr);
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
/// advance come back in 26.6; every point stays within +-2^26 (a million pixels).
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
