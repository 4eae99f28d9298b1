// Stroke programs of the outline font engine: the interpreter that turns a
// stroke component (its stroke points and widths) into closed contours, the
// size adjustment programs that move stroke points for chosen pixel sizes, the
// stroke separation trackers, and the stroke path of glyph assembly.
//
// A stroke program is a header (length, point count p, parameter count n, n
// parameter words) followed by 16-bit instruction words: opcode byte, then the
// operands a (bits 4-7) and b (bits 0-3). Programs compute sixteen point
// registers from the component's stroke points, the pixel size and the stroke
// weights, and write each stroke's outline on two sides of a small buffer
// (side A forwards from its start, side B backwards); CLOSE joins the sides
// into one contour that is appended to the glyph outline.
//
// Every capacity is bounded: a program that reads past its end, uses an opcode
// outside the instruction set, a register pair past R15, more than 36 stacked
// points, more points than the two sides hold, or an undefined loader, stops
// with a negative error instead.
#pragma once

#include <cstdint>

#include "KTCommon/FontEngine.h"

struct TGlyphComponent;

constexpr int kStrokeRegisters = 16;
constexpr int kStrokeStackSize = 36;
constexpr int kStrokePoints = 15;     // P: position and further stroke points
constexpr int kStrokeWidths = 30;     // Q
constexpr int kStrokeParameters = 30; // parameter words of a program
constexpr int kStrokeOutlineValues = 240;
constexpr std::uint32_t kStrokeProgramMax = 2048;
constexpr int kTrackerEntries = 256; // recorded stroke positions per tracker

/// Errors of a stroke program run (RunStrokeProgram); assembly reports -64.
enum TStrokeError : int {
    kStrokeErrOpcode = -1,    // opcode byte outside the instruction set
    kStrokeErrOverrun = -2,   // an instruction word or immediate past the program end
    kStrokeErrStack = -3,     // push past 36 points or pop of an empty stack
    kStrokeErrSide = -4,      // the two sides of a contour met
    kStrokeErrRegister = -5,  // a register pair past R15
    kStrokeErrParameter = -6, // parameter index or cursor out of its table
    kStrokeErrLoader = -7,    // loader kind 8-15 or a load count that is not negative
    kStrokeErrCount = -8,     // an even point count of a curve generator
    kStrokeErrOutline = -9,   // the glyph outline is full
    kStrokeErrHeader = -10,   // program shorter than its header
};

// Errors of the stroke path of assembly.
enum : int {
    kErrStrokeLong = -36,
    kErrNoStrokeTable = -38,
    kErrStrokeRange = -63,
    kErrStrokeFailed = -64,
};

/// One point register: y first, as the programs name them.
struct TStrokePoint {
    std::int32_t y, x;
};

/// A stroke separation tracker: one for y edges, one for x edges.
struct TStrokeTracker {
    std::int32_t mode;                        // 0 off; bits 0-1 direction; 4 active; 8 recording
    std::int32_t count;                       // entries recorded
    std::int32_t cursor;                      // entries met while stroking for real
    std::int32_t entries[kTrackerEntries][2]; // cross coordinate, along coordinate
    std::uint8_t marks[kTrackerEntries / 8];
    std::int32_t changes, reference;
    std::int32_t last;
    bool haveLast;
    bool paused; // strokes of a component with an end style are not counted
};

/// The stroke interpreter (one per engine, in the engine's pool).
struct TStrokeInterp {
    TStrokePoint r[kStrokeRegisters];
    std::int32_t latchStart, latchAux, latchEnd;
    std::int32_t pc, paramCursor;
    std::int32_t step;
    bool marker;
    std::int32_t done;
    TStrokePoint stack[kStrokeStackSize];
    std::int32_t depth;
    std::int32_t* outline; // kStrokeOutlineValues values
    const std::uint8_t* program;
    std::int32_t length;
    std::int16_t p[kStrokePoints][2]; // (y, x), 128 = one em
    std::uint16_t q[kStrokeWidths];
    std::uint16_t params[kStrokeParameters];
    std::int32_t paramCount;
    std::int32_t ySize, xSize;
    std::int32_t sy, sx, wx, wy, wm;
    std::int32_t sideA, sideB;
    std::int32_t aspect, ratio;
    bool small;
    std::int32_t sizeShift, closeStyle, resume, outShift;
    std::int32_t style, styleParameter;
    TStrokeTracker trackerY, trackerX;
    std::int32_t matrix[4];
    std::int32_t error;
};
static_assert(sizeof(TStrokeInterp) <= kStrokeInterpSize);

/// Sets an interpreter up over its outline buffer (240 values): defaults,
/// both side cursors, the buffer's marks, no resume point. Returns 0.
int StrokeInit(TStrokeInterp* interp, std::int32_t* outline);
/// Scales, flags and shift of a pixel size (y, x); the weighted ems become the ems.
void StrokeSetSize(TStrokeInterp* interp, std::int32_t ySize, std::int32_t xSize);
/// Three weight factors, 14-bit fractions (16384 = 1.0).
void StrokeSetWeights(TStrokeInterp* interp, std::int32_t f1, std::int32_t f2, std::int32_t f3);
/// Style number (1 snap x, 2 snap y, 4 round x widths, 8 round y widths) and strength.
void StrokeSetStyle(TStrokeInterp* interp, std::int32_t style, std::int32_t parameter);
/// Loads a component: P[0] its position, P[1..] its further points, Q its widths.
void StrokeLoadComponent(TStrokeInterp* interp, const TGlyphComponent& component);
/// Runs one program (length bytes from its header) and appends each closed
/// stroke to outline as a contour: the number of contours, or a TStrokeError.
int RunStrokeProgram(TStrokeInterp* interp, const std::uint8_t* program, std::uint32_t length,
                     TGlyphOutline* outline);

/// The engine's interpreter (in its pool), or null before open.
TStrokeInterp* EngineStrokeInterp(TFontEngine* engine);
/// The stroke path of assembly: the glyph's patches read, every component that
/// is not skipped stroked into outline (one group each), the patches' shifts
/// and hidden contours applied. 1, or -36, -38, -63, -64, or a patch error.
int LoadStrokeComponents(TFontEngine* engine, TGlyphOutline* outline);
/// Strokes one component (program, points, widths, end style) into outline
/// with three weight factors (16384 = 1.0; null: the face's style weights):
/// the number of contours, or -36, -38, -63, -64.
int StrokeComponent(TFontEngine* engine, const TGlyphComponent& component, TGlyphOutline* outline,
                    const std::int32_t* weights = nullptr);
/// 1 when the glyph's first component is a stroke component of the face.
bool IsStrokeGlyph(TFontEngine* engine);

// ---- stroke separation ----
/// Correction for the next stroke: 128 units either way, or 0.
std::int32_t NudgeStroke(TStrokeTracker* tracker, std::int32_t cross);
/// Counts a change of the cross coordinate and, while recording, keeps the stroke.
void RecordStroke(TStrokeTracker* tracker, std::int32_t cross, std::int32_t along);
/// Empties a tracker and sets its mode.
void ResetTracker(TStrokeTracker* tracker, std::int32_t mode);
/// Marks the recorded strokes with a neighbour one pixel away in the tracker's
/// direction and stops recording.
void FinishTracker(TStrokeTracker* tracker);
/// The end style of a component brackets its stroking: the tracker it selects
/// becomes active with that direction. Returns the mode to restore.
std::int32_t SetTrackerMode(TStrokeInterp* interp, std::int32_t style, std::int32_t parameter);
void RestoreTrackerMode(TStrokeInterp* interp, std::int32_t style, std::int32_t saved);

// ---- size adjustment ----
/// Runs the glyph's size adjustment program ("KJHT") for the requested y size
/// over the loaded component list: 1 when the glyph has a program for the
/// render mode, 0 otherwise, or a negative error of the trial stroking pass.
int AdjustGlyphForSize(TFontEngine* engine);
