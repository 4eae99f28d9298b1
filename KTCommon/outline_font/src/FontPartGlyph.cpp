// Glyphs whose outline records are stored as parts (compact records of open
// strokes, or filled parts drawn one by one): each component's record becomes
// a part list, and every part is one call of the renderer, moved by the
// component's variant (direction codes of its weight group, a replacement
// glyph), with the face's stroke weights as pens. Set and clear dots of the
// bitmap tuning finish 1-bit glyphs.
#include <algorithm>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontStrokeDraw.h"
#include "FontShared.h"

using namespace ofmt;

namespace {

using ofont::Components;
using ofont::kErrNoOutlineTable;
using ofont::kStyleBold;
using ofont::kStyleOblique;
constexpr std::uint32_t kStyleOutlined = ofont::kStyleOutline | ofont::kStyleShadow;

constexpr int kErrDotOutside = -8;
constexpr std::int32_t kMaxPartLevels = 256; // 2-bit codes of the glyph's 64 adjustment bytes
constexpr std::int32_t kFullLevel = 15;

// One-pixel moves of direction codes 1-8.
void DirectionMove(std::uint32_t code, std::int32_t* dx, std::int32_t* dy) {
    static const std::int8_t kMoves[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                             {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    *dx = *dy = 0;
    if (code >= 1 && code <= 8) {
        *dx = kMoves[code][0];
        *dy = kMoves[code][1];
    }
}

/// The stroke hints the direct 1-bit drawing reads, from the glyph's parsed hint data: its
/// shape code and zone edges, and per stroke entry the part it serves, its size limit and its
/// instructions. The glyph's lists and the byte before them (the corner-curve size limit)
/// belong to every entry. The path store and the reference lines start empty.
void MakeStrokeHints(const TMonoHints& m, TStrokeHints* h) {
    std::memset(h, 0, sizeof *h);
    h->kind = m.kind;
    std::memcpy(h->edges, m.zone, sizeof h->edges);
    h->recordCount = std::min<std::int32_t>(m.strokeCount, kHintRecords);
    for (std::int32_t i = 0; i < h->recordCount; ++i) {
        const TMonoHintStroke& s = m.strokes[i];
        THintRecord& r = h->records[i];
        r.part = s.part;
        r.sizeLimit = s.sizeLimit;
        r.instructionCount = std::min<std::uint8_t>(s.subCount, kHintInstructions);
        for (int k = 0; k < r.instructionCount; ++k) {
            r.instructions[k][0] = s.op[k];
            std::memcpy(&r.instructions[k][1], s.operand[k], sizeof s.operand[k]);
        }
        r.cornerLimit = m.trailer;
        r.listCount = std::min<std::uint8_t>(m.listCount, kHintLists);
        for (int l = 0; l < r.listCount; ++l) {
            r.lists[l].type = m.lists[l].tag;
            r.lists[l].count = std::min<std::uint8_t>(m.lists[l].count, kHintListBytes);
            std::memcpy(r.lists[l].bytes, m.lists[l].bytes, sizeof r.lists[l].bytes);
        }
    }
}

/// The stroke entry that serves part `part` at y pixel size `ySize` (the last that names it),
/// -1 when none.
std::int32_t SelectHintRecord(const TMonoHints& m, std::uint32_t part, std::int32_t ySize) {
    std::int32_t selected = -1;
    for (std::int32_t i = 0; i < std::min<std::int32_t>(m.strokeCount, kHintRecords); ++i)
        if (m.strokes[i].part == part &&
            (m.strokes[i].sizeLimit == 0 || m.strokes[i].sizeLimit >= ySize))
            selected = i;
    return selected;
}

// Request flags of the stroke style's end bits: 1 (snap x) 512, 2 (snap y) 1024, both or 4
// (round x widths) 1536; 0x10 leaves the stroke ends without caps.
std::uint32_t EndStyleFlags(std::int32_t style) {
    std::uint32_t flags = std::uint32_t(style & 3) << 9;
    if (style & 4)
        flags = 0x600;
    if (style & 0x10)
        flags |= kReqNoCaps;
    return flags;
}

// The variant's adjustment streams for the component's open strokes: its per-point tuning
// values (x from the first, y from the second), each moved by the variant's x and y offset
// (its two tuning bytes), which are then used up.
void VariantStreams(TWeightGroup* v, std::int8_t (*streams)[256], TRenderRequest* rq) {
    std::memset(streams, 0, 2 * 256);
    for (int k = 0; k < v->pointCount; ++k) {
        streams[0][v->point[k]] = std::int8_t(v->value1[k]);
        streams[1][v->point[k]] = std::int8_t(v->value2[k]);
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (v->tuning[axis] != 0) {
            for (std::int8_t& b : streams[axis])
                b = std::int8_t(std::uint8_t(b) + v->tuning[axis]);
            v->tuning[axis] = 0;
        }
    }
    rq->adjustX = streams[0];
    rq->adjustY = streams[1];
}

// Gray level of open-stroke part `code` of the glyph: 15, or with the glyph's adjustment bytes
// the face level its 2-bit code picks (four codes a byte, the first in the high bits).
std::int32_t PartLevel(const TFaceRecord* f, const TGlyphData& d, std::int32_t code) {
    if (d.grayAdjustCount == 0)
        return kFullLevel;
    if (code / 4 >= d.grayAdjustCount)
        return kFullLevel;
    const std::uint32_t bits = (d.grayAdjust[code / 4] >> (6 - 2 * (code % 4))) & 3;
    return f->defaults16[bits];
}

bool BitSet(const TGlyphState& g, std::int32_t x, std::int32_t y) {
    return (g.bits[std::size_t(y) * g.pitch + x / 8] >> (7 - x % 8)) & 1;
}

} // namespace

int BuildPartGlyph(TFontEngine* e) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    TGlyphData& d = e->data;
    if (e->output != 0)
        return kErrPartOutput;
    if (f->outline == 0)
        return kErrNoOutlineTable;
    // 1-bit hint data: the glyph's box becomes the zone edges.
    if (f->renderMode == 0 && d.hints.valid) {
        std::int32_t zone[4] = {0, 20, 0, 20};
        if (const std::uint32_t t = f->table[kTblBBOX]; t != 0) {
            const std::uint32_t block = FontU32(e, t + 12 + (g.glyphNumber / 256) * 4);
            std::uint8_t b[4] = {0, 0, 0, 0};
            if (block != kAbsent)
                FontRead(e, t + block + (g.glyphNumber % 256) * 4, 4, b);
            if ((b[0] | b[1] | b[2] | b[3]) != 0) {
                zone[0] = b[0];
                zone[1] = b[2];
                zone[2] = b[1];
                zone[3] = b[3];
            }
        }
        std::memcpy(d.hints.zone, zone, sizeof zone);
    }
    // Cell origin: the fixed offsets less the bearing and top, or the baseline offset.
    std::int32_t originX = 0, originY = 0;
    if (g.fixedOffsets) {
        CellOrigin(e, &originX, &originY);
    } else {
        originX = g.centerX;
        originY = g.baselineOffset + g.centerY;
    }
    // A sub-glyph of a composite record lies at its entry's offset (24.8, to whole pixels).
    if (g.compositeDepth > 0 && g.compositeOffset) {
        originX += std::int32_t((std::int64_t(g.compositeX) + 128) >> 8);
        originY += std::int32_t((std::int64_t(g.compositeY) + 128) >> 8);
    }
    if (f->renderMode == 0 && (e->style & kStyleBold) && d.weightShift) {
        originX -= (f->w2 - f->normalW2) >> 8;
        originY -= (f->w1 - f->normalW1) >> 8;
    }
    if ((g.renderFlags & kRenderGlyphSized) && !g.fixedOffsets) {
        g.width = std::min((f->usedX * 5) >> 2, g.width);
        g.rows = std::min(f->usedY + g.baselineOffset, g.rows);
    }
    if (g.renderFlags & kRenderMeasure)
        return 1;
    if (g.bits == nullptr || f->renderer == nullptr)
        return 1;
    // Set and clear dots tune 1-bit bitmaps, except those of glyphs both bold and outlined.
    const bool dots =
        f->renderMode == 0 && !((e->style & kStyleBold) != 0 && (e->style & kStyleOutlined) != 0);
    // Clear dots outside the bitmap or on a pixel already set are dropped.
    if (dots) {
        std::int32_t kept = 0;
        for (std::int32_t k = 0; k < d.clearDotCount; ++k) {
            const std::int32_t x = d.clearDots[k].x + originX, y = d.clearDots[k].y + originY;
            if (x < 0 || y < 0 || x >= g.pitch * 8 || y >= g.rows || BitSet(g, x, y))
                continue;
            d.clearDots[kept++] = d.clearDots[k];
        }
        d.clearDotCount = kept;
    }
    const bool gray = f->renderMode != 0;
    if (gray)
        f->renderer->setSize(f->raster, RendererCellSize(e));
    std::uint32_t baseFlags = 0;
    if (gray)
        baseFlags |= EndStyleFlags(f->strokeStyle);
    if (e->cellRelative)
        baseFlags |= kReqCellBox;
    if (e->style & kStyleOblique)
        baseFlags |= kReqOblique;
    if (f->transform[0] != FIX10_ONE || f->transform[1] != 0 || f->transform[2] != 0 ||
        f->transform[3] != FIX10_ONE)
        baseFlags |= kReqFaceTransform;
    const bool bold = (e->style & kStyleBold) && f->boldW1 != 0;
    // The face's pens (8.8 stroke widths), and what bold adds to them.
    const std::int32_t facePens[3] = {bold ? f->boldW1 : f->w1, bold ? f->boldW2 : f->w2,
                                      bold ? f->boldW3 : f->w3};
    const std::int32_t boldShift[3] = {bold ? f->boldW1 - f->normalW1 : 0,
                                       bold ? f->boldW2 - f->normalW2 : 0,
                                       bold ? f->boldW3 - f->normalW3 : 0};
    // Part origins are in em bytes: the component's position (128 = one em) doubled, moved by
    // the glyph's two offset words.
    const std::int32_t shiftX = std::int16_t(d.offsetWords[0]),
                       shiftY = std::int16_t(d.offsetWords[1]);
    // In 1-bit mode open strokes are drawn directly, through the glyph's stroke hints.
    TStrokeHints strokeHints;
    const bool hinted = f->renderMode == 0 && d.hints.valid;
    if (hinted)
        MakeStrokeHints(d.hints, &strokeHints);
    std::uint8_t parts[kRecordBufferSize];
    std::int8_t streams[2][256];
    std::int32_t levelCode = 0; // part level codes are counted over the whole glyph
    int result = 1;
    bool drawn = false, lastFilled = false;
    TRenderRequest rq; // outlives the loop: finishing resets its ink box
    for (std::int32_t i = 0; i < g.componentCount; ++i) {
        TGlyphComponent& c = Components(e)[i];
        std::uint32_t code = c.code;
        TWeightGroup* variant = c.group != 255 ? &d.groups[c.group] : nullptr;
        c.variant = 255;
        if (variant != nullptr && variant->code == 9)
            continue;
        if (variant != nullptr && variant->replacement >= 0) {
            code = std::uint32_t(variant->replacement);
            variant->replacement = -1;
        }
        if (code <= kOutlineFirstGlyph)
            return kErrNoGlyph;
        const int length = ReadPartRecord(e, code - kOutlineFirstGlyph - 1, parts);
        if (length < 0)
            return length;
        const bool filled = (parts[2] & 1) != 0;
        // Runs of filled and of open parts are finished apart in gray mode.
        if (gray && drawn && filled != lastFilled) {
            if (const int r = f->renderer->finish(f->raster); r < 0)
                return r;
        }
        rq = TRenderRequest{};
        rq.bits = g.bits;
        rq.pitch = g.pitch;
        rq.width = f->renderMode == 0 ? g.pitch * 8 : g.pitch;
        rq.rows = g.rows;
        rq.xSize = f->usedX;
        rq.ySize = f->usedY;
        rq.gammaRow = f->gammaIndex;
        rq.inkWanted = true;
        rq.endParameter = f->styleParameter;
        rq.partOriginX = 2 * c.x + shiftX;
        rq.partOriginY = 2 * c.y + shiftY;
        if (e->cellRelative)
            std::memcpy(rq.cellBox, e->cellBox, sizeof rq.cellBox);
        if (variant != nullptr && !filled)
            VariantStreams(variant, streams, &rq);
        else if (variant != nullptr)
            variant->tuning[0] = variant->tuning[1] = 0;
        std::uint32_t at = 4;
        const std::uint32_t partCount = parts[3];
        for (std::uint32_t p = 0; p < partCount && at < std::uint32_t(length); ++p) {
            const std::uint32_t segments = parts[at];
            const std::uint32_t size = 1 + 6 * segments;
            if (at + size > std::uint32_t(length))
                break;
            std::uint32_t direction = variant != nullptr ? variant->code : 0;
            if (variant != nullptr && variant->type == 11 && p < std::uint32_t(kGroupParts))
                direction = variant->partCode[p];
            std::int32_t dx, dy;
            DirectionMove(direction, &dx, &dy);
            // Half stroke widths (24.8): the variant's pens of this part, else its own, else
            // the face's.
            for (int k = 0; k < 3; ++k) {
                std::int32_t pen = facePens[k];
                if (variant != nullptr) {
                    const std::int32_t own = variant->weight[k][0],
                                       perPart = p + 1 < std::uint32_t(kGroupStrokes)
                                                     ? variant->weight[k][p + 1]
                                                     : 0;
                    pen = perPart != 0 ? perPart + boldShift[k] : own != 0 ? own : pen;
                }
                // The direct 1-bit drawing takes pens of 0 or less for its default pens; the
                // gray polygons need a width, at least one pixel.
                rq.pens[k] = (gray ? std::max(pen, 256) : std::max(pen, 0)) / 2;
            }
            if (gray && !filled) {
                if (d.grayAdjustCount > 0 && levelCode >= kMaxPartLevels)
                    return kErrGrayAdjust;
                rq.level = PartLevel(f, d, levelCode++);
            }
            rq.part = parts + at;
            rq.partLength = std::int32_t(size);
            rq.originX = originX + dx;
            rq.originY = originY + dy;
            rq.hints = hinted ? &strokeHints : nullptr;
            rq.partNumber = std::int32_t(p);
            rq.advance = g.advance;
            rq.ascent = g.top;
            std::memcpy(rq.faceTransform, f->transform, sizeof rq.faceTransform);
            if (hinted)
                d.hints.selected = SelectHintRecord(d.hints, p, f->usedY);
            rq.flags =
                baseFlags | (filled ? kReqFilled : 0u) | (p + 1 == partCount ? kReqLastPart : 0u);
            rq.glyphStart = !drawn;
            const int r = f->renderer->render(f->raster, &rq);
            if (r < 0)
                return r;
            drawn = true;
            at += size;
        }
        lastFilled = filled;
        if (rq.inkXMin <= rq.inkXMax && rq.inkYMin <= rq.inkYMax) {
            g.inkLeft = std::min<std::int32_t>(g.inkLeft, rq.inkXMin);
            g.inkRight = std::max<std::int32_t>(g.inkRight, rq.inkXMax);
            g.inkTop = std::min<std::int32_t>(g.inkTop, rq.inkYMin);
            g.inkBottom = std::max<std::int32_t>(g.inkBottom, rq.inkYMax);
        }
    }
    if (gray && drawn) {
        if (const int r = f->renderer->finish(f->raster); r < 0)
            return r;
    }
    if (dots) {
        auto dot = [&](const TDot& t, bool set) {
            const std::int32_t x = t.x + originX, y = t.y + originY;
            if (x < 0 || y < 0 || x >= g.pitch * 8 || y >= g.rows) {
                result = kErrDotOutside;
                return;
            }
            std::uint8_t& byte = g.bits[std::size_t(y) * g.pitch + x / 8];
            const std::uint8_t m = std::uint8_t(0x80 >> (x % 8));
            byte = set ? std::uint8_t(byte | m) : std::uint8_t(byte & ~m);
        };
        for (std::int32_t k = 0; k < d.setDotCount; ++k)
            dot(d.setDots[k], true);
        for (std::int32_t k = 0; k < d.clearDotCount; ++k)
            dot(d.clearDots[k], false);
    }
    if (f->renderMode == 0 && (f->outputFlags & 1))
        ExpandToBytes(g.bits, g.rows, g.pitch * 8, g.pitch, 0, 0, g.rows, f->usedX);
    g.totalX = -originX;
    g.totalY = -originY;
    return result;
}
