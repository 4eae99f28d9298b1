// The stroke path of glyph assembly and the engine's handles on its stroke
// interpreter: set-up at open, the pixel size at every size selection, the
// style of the selection, and per component the stroke points, widths and
// weights before its program runs. A component's program is found through the
// face's "GDLT" table (the position the glyph record loader cached in the
// component) and read into the engine's program buffer.
#include <algorithm>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontStroke.h"
#include "FontShared.h"

using namespace ofmt;

namespace {

using ofont::Components;

} // namespace

TStrokeInterp* EngineStrokeInterp(TFontEngine* e) {
    return reinterpret_cast<TStrokeInterp*>(e->strokeInterp);
}

int InitStrokeInterp(TFontEngine* e) {
    e->strokeStyle = 3;
    e->strokeParameter = 255;
    if (e->strokeInterp == nullptr || e->strokeOutline == nullptr)
        return -1;
    return StrokeInit(EngineStrokeInterp(e), reinterpret_cast<std::int32_t*>(e->strokeOutline));
}

void SetStrokeSize(TFontEngine* e, std::int32_t ySize, std::int32_t xSize) {
    e->strokeSizeY = ySize;
    e->strokeSizeX = xSize;
    if (TStrokeInterp* s = EngineStrokeInterp(e))
        StrokeSetSize(s, ySize, xSize);
}

void SetStrokeStyle(TFontEngine* e, std::int32_t style, std::int32_t parameter) {
    e->strokeStyle = style;
    e->strokeParameter = parameter;
    if (TStrokeInterp* s = EngineStrokeInterp(e))
        StrokeSetStyle(s, style, parameter);
}

bool IsStrokeGlyph(TFontEngine* e) {
    const TFaceRecord* f = e->current;
    if (f == nullptr || f->table[kTblGDLT] == 0 || e->glyph.componentCount == 0)
        return false;
    const std::uint32_t first = Components(e)[0].code;
    return first >= f->strokeFirst && first <= f->strokeLast;
}

// Strokes one component into outline: the number of contours, or an error.
int StrokeComponent(TFontEngine* e, const TGlyphComponent& c, TGlyphOutline* outline,
                    const std::int32_t* weights) {
    const TFaceRecord* f = e->current;
    if (f->table[kTblGDLT] == 0)
        return kErrNoStrokeTable;
    if (c.code < f->strokeFirst || c.code > f->strokeLast)
        return kErrStrokeRange;
    if (c.programPos == 0)
        return 0;
    const std::uint32_t length = FontU16(e, c.programPos);
    if (length > kStrokeProgramMax)
        return kErrStrokeLong;
    if (length == 0)
        return 0;
    if (!FontRead(e, c.programPos, length, e->strokeProgram))
        return kErrStrokeFailed;
    TStrokeInterp* s = EngineStrokeInterp(e);
    StrokeLoadComponent(s, c);
    if (weights != nullptr)
        StrokeSetWeights(s, weights[0], weights[1], weights[2]);
    else
        StrokeSetWeights(s, f->styleWeights[0] * 256, f->styleWeights[1] * 256,
                         f->styleWeights[2] * 256);
    const std::int32_t saved = SetTrackerMode(s, c.endStyle, c.endParameter);
    const int r = RunStrokeProgram(s, e->strokeProgram, length, outline);
    RestoreTrackerMode(s, c.endStyle, saved);
    return r < 0 ? kErrStrokeFailed : r;
}

int LoadStrokeComponents(TFontEngine* e, TGlyphOutline* outline) {
    TGlyphState& g = e->glyph;
    if (g.compositeDepth == 0) {
        outline->pointCount = outline->contourCount = outline->groupCount = 0;
        outline->flags = 0;
    }
    if ((g.renderFlags & kRenderMeasure) && !(g.renderFlags & kRenderInkBox))
        return 1;
    TStrokeInterp* s = EngineStrokeInterp(e);
    if (s == nullptr)
        return kErrStrokeFailed;
    // The glyph's patches: a style override, weight factors, then point and
    // contour shifts and hidden contours once the strokes are drawn.
    if (const int r = ReadGlyphPatches(e); r < 0)
        return r;
    const TGlyphPatches& patches = e->data.patches;
    const bool override = patches.style != 0xFFFF;
    if (override)
        StrokeSetStyle(s, patches.style, patches.styleParameter);
    else
        StrokeSetStyle(s, e->strokeStyle, e->strokeParameter);
    s->trackerX.cursor = s->trackerY.cursor = 0;
    const std::uint16_t firstContour = outline->contourCount;
    for (std::int32_t i = 0; i < g.componentCount; ++i) {
        const TGlyphComponent& c = Components(e)[i];
        if (c.skip)
            continue;
        std::int32_t weights[3];
        for (int k = 0; k < 3; ++k)
            weights[k] = (override ? patches.weights[k] : e->current->styleWeights[k]) * 256;
        for (std::int32_t k = 0; k < patches.factorCount; ++k) {
            if (patches.factors[k].component == i) {
                for (std::int32_t& w : weights)
                    w = w * (patches.factors[k].factor + 128) / 128;
                break;
            }
        }
        if (const int r = StrokeComponent(e, c, outline, weights); r < 0)
            return r;
    }
    ApplyGlyphPatches(&patches, outline);
    // Strokes overlap: they are filled as one, except that a run of erasing
    // strokes (a close style other than 0) is swept by itself after what
    // precedes it.
    for (int c = firstContour; c < outline->contourCount; ++c) {
        outline->contourFlags[c] &= std::uint8_t(~kContourLast);
        const bool last = c + 1 == outline->contourCount;
        if (last || ((outline->contourFlags[c] ^ outline->contourFlags[c + 1]) & kContourErase))
            outline->contourFlags[c] |= kContourLast;
    }
    return 1;
}
