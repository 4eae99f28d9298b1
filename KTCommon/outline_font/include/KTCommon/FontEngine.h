// The outline font engine's context and public operations.
//
// A procedural engine: the caller fills the first members of TFontEngine
// (pool, read mode, image), calls OpenFontEngine once, then ApplySelection
// after every change of face, size, style, mode or selector, then renders or
// measures. All engine memory comes from the caller's pool (FontPool.h);
// the font image is read only through the read callback, every read bounded
// by the image's size.
#pragma once

#include <cstdint>
#include <iterator>

#include "KTCommon/FontGlyphData.h"
#include "KTCommon/FontPool.h"
#include "KTCommon/FontRaster.h"
#include "KTCommon/OutlineFontFormat.h"

struct TFontEngine;

/// The user data of the in-memory reader.
struct TFontMemoryImage {
    const std::uint8_t* data;
    std::uint32_t size;
};

/// Read callback: copies length bytes from offset into destination; 1 when the
/// range lay inside the font, 0 when any part was outside (that part reads 0).
using TFontReadCallback = int (*)(void* userData, std::uint32_t offset, std::uint32_t length,
                                  void* destination);

/// Render request of one glyph (filled by the caller, results by the engine).
struct TGlyphRequest {
    std::uint16_t code = 0;
    std::uint16_t pitch = 0; // bytes per row
    std::uint8_t* bits = nullptr;
    std::int32_t rows = 0;
    std::int16_t fixedX = 0, fixedY = 0; // fixed offsets, 0 = none
    std::uint8_t flags = 0;              // 1 substitute glyph drawn, 2 fallback code drawn
    // Glyph origin (the pen on the baseline) in bitmap coordinates, x right and
    // y down: column originX of the bitmap lies at the pen, row originY on the
    // baseline. A glyph with a left bearing of b pixels has originX = -b.
    std::int16_t originX = 0, originY = 0;
    std::int16_t advanceX = 0, advanceY = 0;
    std::int16_t inkX = 0, inkY = 0, inkWidth = 0, inkRows = 0;
    std::int16_t glyphWidth = 0, glyphRows = 0;
};

/// One line decoration: {row, start coverage, end coverage, rows}.
struct TLineDecoration {
    std::uint16_t row = 0;
    std::uint16_t startCoverage = 0;
    std::uint16_t endCoverage = 0;
    std::uint16_t rows = 0;
};

/// The face metrics record as read (the values the engine uses, plus the raw bytes).
struct TFaceMetrics {
    std::uint8_t raw[ofmt::kMetricsSize];
    std::uint16_t decorationUnits;
    std::int16_t ascent, descent;
    std::int16_t line1Position;
    std::uint16_t lineThickness;
    std::int16_t line2Position;
    std::int16_t boxXMin, boxYMin, boxXMax, boxYMax;
    std::uint16_t substituteGlyph;
    std::uint16_t extraAdvance;
    std::uint16_t late1, late2;
};

/// A glyph-range layout made at selection.
struct TGlyphLayout {
    std::uint32_t firstGlyph, lastGlyph;
    std::int32_t ySize, xSize;
    std::int32_t xOffset, yOffset;
    std::uint32_t flags;
};

/// Gray-mode size entry (one per pixel size).
struct TGraySizeEntry {
    std::uint16_t size; // 0 = not made yet
    std::uint16_t w1, w2, w3;
    std::uint16_t level;
    std::uint16_t gray1;
    std::uint32_t gray2;
};

/// Face descriptor: {file offset, face ID, second word, third word}.
struct TFaceDesc {
    std::uint32_t fileOffset;
    std::uint16_t faceId, word2, word3;
    std::uint16_t spare;
};

/// Everything the engine keeps for one face (file offsets are absolute).
struct TFaceRecord {
    std::uint32_t start; // sub-font start
    std::uint16_t faceId;
    std::uint32_t directory; // kAbsent when none
    std::uint32_t metrics, companion, info, outline, tuningTable, advance, cmap;
    std::uint32_t table[ofmt::kTableCount]; // 0 = absent
    // Information block.
    std::uint8_t major, minor, patch, build;
    std::uint32_t version; // major x 1,000,000 + minor x 10,000 + patch x 100
    std::uint32_t attributes, threshold, codePage;
    std::uint8_t reserved[16];
    std::uint32_t glyphTable, firstGlyph, lastGlyph;
    // Bitmap tuning table.
    std::uint32_t tuningSizeCount, tuningSizes, tuningFirst, tuningLast, tuningBlocks;
    // Design units.
    std::uint32_t unitsPerEm, outlineUnit, outlineFlags, unitShift, outlineIndex;
    TFaceMetrics metricsRecord;
    std::int32_t transform[4];
    std::uint32_t defaults32[2];
    std::uint16_t defaults16[4];
    TGraySizeEntry gray[256];
    // "OHNT".
    std::uint32_t hintFirstKey, hintLastKey, hintLargest, hintPerBlock, hintParams;
    std::uint16_t hintFirstSize, hintLastSize, hintProgramSize, hintValueCount;
    std::uint8_t* hintRecord;
    std::uint8_t* hintProgram;
    std::int16_t* hintValues;
    // "GDHT" and "GDLT".
    std::uint32_t patchBufferSize;
    std::uint8_t* patchBuffer;
    std::uint32_t strokeFirst, strokeLast;
    std::uint8_t* strokeCache;
    // Selection working values.
    std::int32_t requestedY, requestedX, usedY, usedX;
    std::uint32_t renderMode, faceFlags;
    std::int32_t w1, w2, w3;             // 8.8
    std::int32_t boldW1, boldW2, boldW3; // bold weights (8.8)
    std::int32_t normalW1, normalW2, normalW3;
    std::int32_t boldExtra; // 8.8 pixels
    std::int32_t strokeStyle, styleParameter, styleWeights[3], gammaIndex;
    TGlyphLayout layouts[15];
    std::int32_t layoutCount, activeLayout;
    std::int32_t defaultY, defaultX;
    bool tfstRequested; // size substitution asked for the requested sizes (flag 0x04)
    bool tuning;
    std::uint32_t outputFlags; // bit 0: expand 1-bit output to bytes
    std::int32_t gray1;
    std::uint32_t gray2;
    std::int32_t patchFirst, patchLast, patchPerBlock;
    std::uint32_t patchIndex;
    bool patchesEnabled;
    const TRendererTable* renderer;
    TRasterState* raster;
};

/// The inputs of a selection, as last applied.
struct TSelection {
    bool valid;
    std::uint16_t face;
    std::uint16_t xSize, ySize;
    std::uint16_t renderMode;
    std::uint32_t style, embolden, output;
    std::uint16_t codePageSelector, spare;
    std::uint32_t options, extraOptions;
};

/// Glyph metrics and placement state of the glyph being rendered.
struct TGlyphState {
    std::int32_t leftBearing, top, advance, vAdvance;
    std::int32_t cellX, cellY; // glyph offsets (the request's fixed offsets)
    std::int32_t centerX, centerY;
    std::int32_t rawTop, rawAdvance;
    bool rawKnown; // the raw values came from an advance entry or the defaults
    std::int32_t baselineOffset;
    bool metricsGiven, metricsFound;
    bool fixedOffsets;
    std::uint32_t renderFlags;
    std::int32_t componentCount;
    std::uint8_t* bits;
    std::int32_t pitch, rows, width;
    std::int32_t inkLeft, inkTop, inkRight, inkBottom; // inkRight < inkLeft: empty
    bool inkValid;
    std::int32_t totalX, totalY; // whole pixels the placement moved the outline by
    std::int32_t compositeDepth;
    std::int32_t compositeX, compositeY; // offset of the sub-glyph being loaded (24.8)
    bool compositeOffset;
    std::int32_t lastKind;
    std::uint32_t unitsPerEm;
    std::uint32_t glyphNumber; // the glyph whose record is being assembled
};

/// The engine context. The members up to fallbackCode are the caller's.
struct TFontEngine {
    std::uint16_t chainCount = 0; // 0: one chain from offset 0
    std::uint16_t faceCount = 0;
    const std::uint32_t* chainList = nullptr;
    void* pool = nullptr;
    std::uint32_t poolSize = 0;
    std::int32_t readMode = 0; // 0 memory, 1 stream, 16/17 with page cache, -1 caller's
    void* userData = nullptr;
    TFontReadCallback readCallback = nullptr;
    std::uint32_t cacheSize = 0;
    std::uint8_t* cache = nullptr;
    std::uint16_t* faceIds = nullptr;
    std::uint16_t face = 0;
    std::uint16_t codePageSelector = 0xFFFF;
    std::uint32_t style = 0;
    std::uint32_t embolden = 2;
    std::uint32_t output = 0; // not 0: outline output, RenderGlyph's bits are a TGlyphOutline
    std::uint16_t renderMode = 0;
    std::uint16_t spare = 0;
    std::uint16_t xSize = 24, ySize = 24;
    std::uint32_t options = 0;
    std::uint32_t extraOptions = 0;
    std::uint16_t fallbackCode = 0;
    // Size of the font in bytes (modes 0 and 16: the image's; mode 1 and 17:
    // found by the open): no read passes it.
    std::uint32_t imageSize = 0;

    // ---- engine state ----
    TPoolHeader poolHeader;
    std::uint8_t* work = nullptr;
    TFaceDesc* descs[ofmt::kMaxFaces] = {};
    TFaceRecord* faces[ofmt::kMaxFaces] = {};
    TFaceRecord* current = nullptr;
    TSelection remembered{};
    std::int32_t codeCache[256] = {};
    TFaceMetrics metrics{};
    std::int32_t boxWidth = 0, boxRows = 0;
    std::uint32_t ebgm = 0, ebmm = 0;
    bool cellRelative = false;
    std::int32_t cellBox[4] = {0, 0, 0, 0};
    std::uint32_t emboldenUsed = 2;
    std::int32_t grayLevel = 10;
    bool grayLevelFixed = false;
    std::uint8_t* components = nullptr;
    std::uint8_t* weightGroups = nullptr;
    std::uint8_t* recordBuffer = nullptr;
    std::uint8_t* strokeInterp = nullptr;
    std::uint8_t* strokeOutline = nullptr;
    std::uint8_t* strokeProgram = nullptr;
    std::int32_t strokeSizeY = 0, strokeSizeX = 0;
    std::int32_t strokeStyle = 3, strokeParameter = 255;
    TRasterState* raster = nullptr; // one renderer state for every face
    std::uint16_t pageCount = 0;
    std::uint16_t* pageList = nullptr;
    TFontMemoryImage memImage{};
    void* readUserData = nullptr;           // what the read callback is called with
    TFontReadCallback directRead = nullptr; // behind the page cache
    void* directUserData = nullptr;
    // Glyph loading and assembly (rebuilt for every glyph).
    TGlyphState glyph{};
    TGlyphOutline outline{};
    TGlyphOutline scratchOutline{};  // sub-glyphs of a composite record
    TGlyphOutline* target = nullptr; // where the outline-record path decodes into
    TGlyphData data{};               // per-glyph tables and the patch record
};

// Sizes of the engine's working blocks.
constexpr std::uint32_t kEngineWorkSize = 1024;
constexpr std::uint32_t kComponentListSize = 64 * 64;
constexpr std::uint32_t kWeightGroupSize = 19600;
constexpr std::uint32_t kRecordBufferSize = 9888;
constexpr std::uint32_t kStrokeInterpSize = 5740;
constexpr std::uint32_t kStrokeOutlineSize = 960;
constexpr std::uint32_t kStrokeProgramSize = 2048;
constexpr std::int32_t kCodeCacheEmpty = -9999;

/// Opens the engine over its font: sets the pool up, installs the reader of the
/// read mode, scans the sub-font chains. Number of faces, or a negative error.
int OpenFontEngine(TFontEngine* engine);
/// Applies the current selection inputs (face, sizes, mode, style...). 0 or a
/// negative error; nothing is done when no input changed since the last success.
int ApplySelection(TFontEngine* engine);
/// Whether two selections are both valid and of the same inputs.
bool SameSelectionInputs(const TSelection& a, const TSelection& b);
/// Sets the face's requested and used sizes and everything that follows them.
int SetGlyphSize(TFontEngine* engine, std::int32_t ySize, std::int32_t xSize);
/// Used size of the current face (and the stroke interpreter's size).
void SetFaceSize(TFontEngine* engine, std::int32_t ySize, std::int32_t xSize);
/// Line height in pixels at the selected y size (0 without a face).
int GetLineHeight(TFontEngine* engine);
/// Largest glyph box over all faces at (x, y) for the current style; 1 or an error.
int GetBitmapBox(TFontEngine* engine, std::int32_t xSize, std::int32_t ySize, std::int32_t* width,
                 std::int32_t* rows);
/// Glyph index of a character code, or a negative error (-4, -13, -15, -19, -2, -3).
int MapCodeToGlyph(TFontEngine* engine, std::uint32_t code);
/// Index of a double-byte code in code page 932, 936, 949 or 950 (other pages:
/// the code itself); 0xFFFF outside the page's ranges.
std::uint32_t ConvertCodePage(std::uint32_t codePage, std::uint32_t code);
/// Copies the metrics record of a face; 1, or -4 when no face has that ID.
int GetFaceMetrics(TFontEngine* engine, std::uint16_t faceId, TFaceMetrics* record);
/// Position of a table of the engine's face by tag: 0 when absent, -1 without
/// "TIDX", -4 when no face has the engine's face ID.
std::int64_t FindFontTable(TFontEngine* engine, std::uint32_t tag);
/// Underline and second-line records of the selection (from face slot 0's metrics);
/// referenceHeight is updated when plane is 0.
void ComputeLineDecorations(TFontEngine* engine, int plane, TLineDecoration decorations[2],
                            std::int16_t* referenceHeight);
/// 1 when the current face's glyph table has an entry for the glyph, else 0.
int GlyphExists(TFontEngine* engine, std::uint32_t glyph);
// Stroke interpreter entry points used by open and selection (the interpreter
// itself belongs to the stroke programs).
/// Sets the interpreter up at open; 0 or a negative value.
int InitStrokeInterp(TFontEngine* engine);
/// The interpreter's pixel size.
void SetStrokeSize(TFontEngine* engine, std::int32_t ySize, std::int32_t xSize);
/// Stroke weights (8.8) of "MWDT" weight set (from 1) at (y, x): w1 from the y
/// size, w2 and w3 from the x size; the information block's defaults without
/// "MWDT". 0, or -16 for a size below the set's last range.
int StrokeWeights(TFontEngine* engine, TFaceRecord* face, int set, std::int32_t ySize,
                  std::int32_t xSize, std::int32_t w[3]);
/// The interpreter's stroke style number and parameter.
void SetStrokeStyle(TFontEngine* engine, std::int32_t style, std::int32_t parameter);

// Offset of the weight-group byte in a component list entry (255 = none).
constexpr std::uint32_t kComponentEntrySize = 64;
constexpr std::uint32_t kComponentGroupByte = 63;

/// Renders one glyph (glyph loading and assembly); >= 0 or a negative error.
int RenderGlyph(TFontEngine* engine, TGlyphRequest* request, std::uint32_t renderFlags);
/// Advance of a code in pixels, or a negative error.
int GetGlyphAdvance(TFontEngine* engine, std::uint32_t code);

// ---- reading the font (FontRead.cpp) ----
/// Copies length bytes at offset; false when any byte lay outside the font.
bool FontRead(TFontEngine* engine, std::uint32_t offset, std::uint32_t length, void* destination);
/// The font's own bytes [offset, offset + length) when the font is read from
/// memory and the range lies wholly inside it (no copy needed), else null.
const std::uint8_t* FontBytes(const TFontEngine* engine, std::uint32_t offset,
                              std::uint32_t length);
std::uint8_t FontU8(TFontEngine* engine, std::uint32_t offset);
std::uint16_t FontU16(TFontEngine* engine, std::uint32_t offset);
std::uint32_t FontU32(TFontEngine* engine, std::uint32_t offset);
/// Face record of a face ID, or null.
TFaceRecord* FindFace(TFontEngine* engine, std::uint16_t faceId);
/// Position of a table of a face by tag through its directory (0 absent, -1 no "TIDX").
std::int64_t LookupFaceTable(TFontEngine* engine, const TFaceRecord* face, std::uint32_t tag);
/// Reads one sub-font into a face record: 1 face, 0 no face at start, or an error.
int ParseFace(TFontEngine* engine, std::uint32_t start, TFaceRecord* face);
/// In-memory read callback over {image, size} (TFontMemoryImage).
int ReadMemoryImage(void* userData, std::uint32_t offset, std::uint32_t length, void* destination);
