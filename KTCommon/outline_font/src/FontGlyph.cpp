// Glyph loading and assembly: RenderGlyph's driver (mapping, the missing-glyph
// fallback, the simple path), the glyph metrics from the advance tables or the
// face defaults, the glyph record's component list, and the outline-record path
// of assembly: decode every component's outline record, scale it to the size
// (kind 2 records from the face's units per em and flipped to y downwards, the
// others from their 256-unit em), shear it for the oblique style, place it in
// the glyph cell (tight box or fixed cell), size the bitmap and render it.
// A composite outline record loads its sub-glyphs into a scratch outline and
// appends them; composites do not nest.
#include <algorithm>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontStroke.h"
#include "FontShared.h"

using namespace ofmt;

namespace {

using ofont::Components;
using ofont::kStyleBold;
using ofont::kStyleOblique;
using ofont::kStyleOutline;
using ofont::kStyleShadow;

constexpr int kErrUnits = -95;
constexpr int kMaxCompositeEntries = 10;
constexpr std::uint32_t kCompositeEntrySize = 32;

// The outlined style grows the glyph's top (and advance) by its thickness, unless face flag
// 0x200 keeps the plain glyph's metrics.
bool OutlineGrowsTop(const TFontEngine* e, const TFaceRecord* f) {
    return (e->style & kStyleOutline) && !(f->faceFlags & 0x200);
}

// Rounding 32-bit scale: v x factor >> 8 in 64 bits.
std::int32_t Scale(std::int32_t v, std::int64_t factor) {
    return std::int32_t((std::int64_t(v) * factor) >> 8);
}

// Size-range metrics of "FMET" at x: 1 with the record's two values, 0 when x
// lies outside the table's sizes (x in no record's range gives 0, 0).
int SizeRangeMetrics(TFontEngine* e, const TFaceRecord* f, std::int32_t x, std::int32_t* m,
                     std::int32_t* n) {
    const std::uint32_t t = f->table[kTblFMET];
    if (t == 0)
        return 0;
    const std::uint32_t size = FontU16(e, t + 12), count = FontU16(e, t + 14);
    if (count == 0 || size < 8)
        return 0;
    const std::int32_t first = FontU16(e, t + 16),
                       last = FontU16(e, t + 16 + (count - 1) * size + 2);
    if (x < first || x > last)
        return 0;
    *m = *n = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t rec = t + 16 + k * size;
        if (x >= FontU16(e, rec) && x <= FontU16(e, rec + 2)) {
            *m = FontU16(e, rec + 4);
            *n = FontU16(e, rec + 6);
            break;
        }
    }
    return 1;
}

// Kind 1 advance entries: the metrics come from "FMET" and the glyph's box,
// taken without the oblique and outline styles.
int BoxPathMetrics(TFontEngine* e, TFaceRecord* f, std::uint32_t glyph, std::int32_t x,
                   std::int32_t y, std::int32_t t, std::int32_t a, std::int32_t* lb,
                   std::int32_t* top, std::int32_t* adv, std::int32_t* rawTop,
                   std::int32_t* rawAdvance) {
    std::int32_t m = 0, n = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const std::uint32_t style = e->style;
    e->style &= ~(kStyleOblique | kStyleOutline | kStyleShadow);
    const int ranged = SizeRangeMetrics(e, f, x, &m, &n);
    const int boxed = ComputeGlyphBox(e, glyph, x, y, &x0, &y0, &x1, &y1);
    e->style = style;
    if (boxed < 0)
        return boxed;
    if (!ranged || !boxed)
        return 0;
    *lb = x0 - m;
    *adv = n + m + x1 - x0;
    *top = std::int32_t((256 + std::int64_t(y) * (t + 1)) / 256 - 1);
    *rawTop = t;
    *rawAdvance = a;
    return 1;
}

// Advance entry of a 1.4-or-later face at (x, y): 1 with the pixel metrics, 0 none.
int EvaluateAdvanceEntry(TFontEngine* e, TFaceRecord* f, std::uint32_t glyph, std::int32_t x,
                         std::int32_t y, std::int32_t* lb, std::int32_t* top, std::int32_t* adv,
                         std::int32_t* rawTop, std::int32_t* rawAdvance) {
    if (f->advance == 0)
        return 0;
    const std::uint32_t block = FontU32(e, f->advance + 12 + (glyph / 256) * 4);
    if (block == kAbsent)
        return 0;
    const std::uint32_t at = f->advance + block + (glyph % 256) * 8;
    const std::int32_t l = std::int16_t(FontU16(e, at));
    if (l == 0x7FFF)
        return 0;
    const std::int32_t t = std::int16_t(FontU16(e, at + 2));
    const std::int32_t a = std::int16_t(FontU16(e, at + 4));
    const std::uint32_t flags = FontU16(e, at + 6);
    if ((flags & 7) == 1)
        return BoxPathMetrics(e, f, glyph, x, y, t, a, lb, top, adv, rawTop, rawAdvance);
    const std::uint32_t code = (flags >> 6) & 7;
    const std::int64_t U =
        (code == 0 || code == 7) ? f->metricsRecord.decorationUnits : (64 << code);
    if (U <= 0)
        return 0;
    std::int64_t l2, a2;
    switch ((flags >> 3) & 7) {
    case 2:
        l2 = x * std::int64_t(l) / U;
        a2 = x * std::int64_t(l + a) / U - l2;
        break;
    case 3:
        l2 = l >= 0 ? (x * std::int64_t(l) + U) / U : x * std::int64_t(l) / U;
        a2 = (U + x * std::int64_t(l + a)) / U - l2;
        break;
    case 4: {
        const std::int64_t u64 = std::max<std::int64_t>(U / 64, 1);
        a2 = ((x * std::int64_t(a) + U / 128) / u64 + 32) >> 6;
        l2 = ((x * std::int64_t(l) + U / 128) / u64 + 32) >> 6;
        break;
    }
    default:
        l2 = (x * std::int64_t(l) + U / 2) / U;
        a2 = (x * std::int64_t(l + a) + U / 2) / U - l2;
        break;
    }
    // A glyph with the bold-offset switch keeps its advance in bold, as the default metrics do.
    if ((f->faceFlags & 0x800) && a2 != 0 && (e->style & kStyleBold) && (flags & 7) != 2 &&
        !e->data.boldOffset)
        a2 += (f->boldExtra + 128) >> 8;
    *lb = std::int32_t(l2);
    *adv = std::int32_t(a2);
    *top = std::int32_t((U + y * std::int64_t(t + 1)) / U - 1);
    *rawTop = t;
    *rawAdvance = a;
    return 1;
}

// Old advance table (faces before 1.4) at size x.
int EvaluateOldAdvance(TFontEngine* e, TFaceRecord* f, std::uint32_t glyph, std::int32_t x,
                       std::int32_t* lb, std::int32_t* top, std::int32_t* adv) {
    if (f->advance == 0)
        return 0;
    const std::uint32_t first = FontU32(e, f->advance), last = FontU32(e, f->advance + 4);
    if (glyph < first || glyph > last)
        return 0;
    const std::uint32_t at = f->advance + 8 + (glyph - first) * 12;
    const std::int32_t l0 = std::int32_t(FontU32(e, at)), t0 = std::int32_t(FontU32(e, at + 4)),
                       a0 = std::int32_t(FontU32(e, at + 8));
    if (l0 == -1 && t0 == -1 && a0 == -1)
        return 0;
    const std::int64_t l = l0 / 2, t = t0 / 2, a = a0 / 2;
    const std::int64_t a2 = (x * (l + a + 1) + 256) >> 8, l2 = (x * (l + 1) + 256) >> 8;
    *adv = std::int32_t(a2 - l2);
    *lb = std::int32_t(l2 - 1);
    *top = std::int32_t(t);
    if (*adv != 0) {
        const bool normal = (e->style & kStyleBold) && e->data.boldOffset;
        *adv += (normal ? f->normalW2 : f->w2) / 256 - 1;
    }
    return 1;
}

// Start and end (exclusive) of glyph i's record in the face's glyph table.
bool GlyphRecordExtent(TFontEngine* e, const TFaceRecord* f, std::uint32_t i, std::uint32_t* start,
                       std::uint32_t* end) {
    return GlyphTableExtent(e, f->glyphTable, f->firstGlyph, f->lastGlyph, i, start, end);
}

// Stroke program counts of a component code from "GDLT" (0, 0 when none), looked up once
// per code: the face's cache keeps {loaded, point count, width count, -, program position}.
void StrokeCounts(TFontEngine* e, const TFaceRecord* f, std::uint32_t code, std::uint32_t* p,
                  std::uint32_t* w, std::uint32_t* position) {
    *p = *w = *position = 0;
    const std::uint32_t t = f->table[kTblGDLT];
    if (t == 0 || code < f->strokeFirst || code > f->strokeLast)
        return;
    const std::uint32_t g = code - f->strokeFirst;
    std::uint8_t* cached =
        f->strokeCache != nullptr ? f->strokeCache + std::size_t(g) * 8 : nullptr;
    if (cached != nullptr && cached[0] != 0) {
        *p = cached[1];
        *w = cached[2];
        std::memcpy(position, cached + 4, 4);
        return;
    }
    const std::uint32_t block = FontU32(e, t + kGdltIndex + (g / 32) * 4);
    if (block != kAbsent) {
        const std::uint32_t entry = FontU16(e, t + block + (g % 32) * 2);
        if (entry != 0x7FFF) {
            *position = t + block + entry;
            *p = FontU16(e, *position + 4);
            *w = FontU16(e, *position + 6);
        }
    }
    if (cached != nullptr) {
        // Counts beyond a byte are kept at 255: still too many for a component.
        cached[0] = 1;
        cached[1] = std::uint8_t(std::min<std::uint32_t>(*p, 255));
        cached[2] = std::uint8_t(std::min<std::uint32_t>(*w, 255));
        std::memcpy(cached + 4, position, 4);
    }
}

// Outline output: the caller's outline buffer emptied (every count 0).
void ClearOutlineHeader(std::uint8_t* bits) {
    auto* outline = reinterpret_cast<TGlyphOutline*>(bits);
    outline->pointCount = outline->contourCount = outline->groupCount = 0;
    outline->flags = 0;
}

void EmptyInk(TGlyphState& g) {
    g.inkLeft = g.inkTop = 0x7FFF;
    g.inkRight = g.inkBottom = -0x7FFF;
}

int LoadOutlineComponents(TFontEngine* e, TGlyphOutline* outline);

// A composite outline record: its sub-glyphs assembled into the scratch
// outline one by one, each appended to the outline.
int LoadCompositeRecord(TFontEngine* e, const std::uint8_t* record, std::uint32_t length,
                        TGlyphOutline* outline) {
    TGlyphState& g = e->glyph;
    if (length < 3)
        return kErrRecordEmpty;
    const std::uint32_t count = record[1] | record[2] << 8;
    if (count > kMaxCompositeEntries || g.compositeDepth > 0)
        return kErrCompositeSize;
    if (3 + count * kCompositeEntrySize > length)
        return kErrRecordEmpty;
    std::uint8_t entries[kMaxCompositeEntries * kCompositeEntrySize];
    std::memcpy(entries, record + 3, count * kCompositeEntrySize);
    // The sub-glyphs reload the component list and the record buffer.
    std::uint8_t saved[kComponentListSize];
    std::memcpy(saved, e->components, kComponentListSize);
    const std::int32_t savedCount = g.componentCount;
    const std::int32_t savedX = g.cellX, savedY = g.cellY;
    TGlyphOutline* savedTarget = e->target;
    int result = 1;
    ++g.compositeDepth;
    for (std::uint32_t k = 0; k < count && result >= 0; ++k) {
        const std::uint8_t* en = entries + k * kCompositeEntrySize;
        const std::uint32_t sub = en[0] | en[1] << 8 | en[2] << 16 | std::uint32_t(en[3]) << 24;
        g.compositeOffset = (en[4] & 2) != 0;
        g.compositeX =
            std::int32_t(en[8] | en[9] << 8 | en[10] << 16 | std::uint32_t(en[11]) << 24);
        g.compositeY =
            std::int32_t(en[12] | en[13] << 8 | en[14] << 16 | std::uint32_t(en[15]) << 24);
        TGlyphOutline* scratch = &e->scratchOutline;
        scratch->pointCount = scratch->contourCount = scratch->groupCount = 0;
        scratch->flags = 0;
        e->target = scratch;
        result = LoadGlyph(e, sub, g.bits, g.renderFlags);
        if (result < 0)
            break;
        if (outline->pointCount + scratch->pointCount > kOutlineMaxPoints) {
            result = kErrPoints;
            break;
        }
        if (outline->contourCount + scratch->contourCount > kOutlineMaxContours) {
            result = kErrContours;
            break;
        }
        const std::uint16_t p0 = outline->pointCount, c0 = outline->contourCount;
        std::memcpy(outline->x + p0, scratch->x, scratch->pointCount * sizeof(std::int32_t));
        std::memcpy(outline->y + p0, scratch->y, scratch->pointCount * sizeof(std::int32_t));
        std::memcpy(outline->kind + p0, scratch->kind, scratch->pointCount);
        for (int c = 0; c < scratch->contourCount; ++c) {
            outline->contourEnd[c0 + c] = std::uint16_t(scratch->contourEnd[c] + p0);
            outline->contourFlags[c0 + c] = scratch->contourFlags[c];
        }
        for (int k2 = 0; k2 < scratch->groupCount && outline->groupCount < kOutlineMaxGroups; ++k2)
            outline->groupEnd[outline->groupCount++] = std::uint16_t(scratch->groupEnd[k2] + c0);
        outline->pointCount = std::uint16_t(p0 + scratch->pointCount);
        outline->contourCount = std::uint16_t(c0 + scratch->contourCount);
        outline->flags |= scratch->flags;
    }
    --g.compositeDepth;
    g.compositeOffset = false;
    e->target = savedTarget;
    std::memcpy(e->components, saved, kComponentListSize);
    g.componentCount = savedCount;
    g.cellX = savedX;
    g.cellY = savedY;
    return result;
}

// The outline-record path: every component's record decoded into the outline,
// then scaled to the size (and kind 2 flipped), unless the last was a composite.
int LoadOutlineComponents(TFontEngine* e, TGlyphOutline* outline) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    std::int32_t kind = 0;
    for (std::int32_t i = 0; i < g.componentCount; ++i) {
        const std::uint32_t code = Components(e)[i].code;
        if (code <= kOutlineFirstGlyph)
            return kErrNoGlyph;
        std::uint32_t length, startFlags;
        const std::uint8_t* record = nullptr; // in the font itself when it is in memory
        kind = ReadOutlineRecord(e, code - kOutlineFirstGlyph - 1, e->recordBuffer, &length,
                                 &startFlags, &record);
        if (kind < 0)
            return kind;
        int r;
        switch (kind) {
        case 2:
            r = DecodePointRecord(record, length, outline);
            break;
        case 4:
            r = DecodeSegmentRecord(record, length, outline);
            break;
        case 8:
            r = DecodeCompactRecord(startFlags, record, length, outline);
            break;
        case 12:
            r = DecodeCompactRecord(startFlags, record + 1, length - 1, outline);
            break;
        default:
            r = LoadCompositeRecord(e, record, length, outline);
            break;
        }
        if (r < 0)
            return r;
    }
    g.lastKind = kind;
    if (kind == 32)
        return 1;
    const std::int64_t units = kind == 2 ? std::max<std::int64_t>(f->unitsPerEm, 1) : 256;
    bool hinted = false;
    if (kind == 2) {
        const int h = HintOutlineRecord(e, outline);
        if (h < 0)
            return h;
        hinted = h > 0;
    }
    if (!hinted) {
        const std::int64_t sx = (std::int64_t(f->usedX) << 16) / units,
                           sy = (std::int64_t(f->usedY) << 16) / units;
        for (int p = 0; p < outline->pointCount; ++p) {
            outline->x[p] = Scale(outline->x[p], sx);
            outline->y[p] = Scale(outline->y[p], sy);
        }
    }
    // Points and offsets come from the font: they are moved in 64 bits and held to 32.
    if (kind == 2) {
        for (int p = 0; p < outline->pointCount; ++p)
            outline->y[p] = Clamp32(std::int64_t(g.top) * ONE_PIXEL - outline->y[p]);
    }
    if (g.compositeDepth > 0 && g.compositeOffset) {
        for (int p = 0; p < outline->pointCount; ++p) {
            outline->x[p] = Clamp32(std::int64_t(outline->x[p]) + g.compositeX);
            outline->y[p] = Clamp32(std::int64_t(outline->y[p]) + g.compositeY);
        }
    }
    return 1;
}

} // namespace

int HintOutlineRecord(TFontEngine* e, TGlyphOutline* outline) {
    TFaceRecord* f = e->current;
    if ((f->reserved[0] & kInfoFlagHinting) == 0)
        return 0;
    const std::uint8_t* program = nullptr;
    const int read = ReadOutlineHints(e, &program);
    if (read <= 0)
        return read;
    const std::uint32_t length = std::uint32_t(read);
    if (outline->pointCount + 4 > kHintZonePoints)
        return 0; // left unhinted: the zone holds 508 outline points
    THintPoints points{outline->x, outline->y, outline->pointCount, outline->contourEnd,
                       outline->contourCount};
    std::int32_t lsb = 0, advance = e->glyph.rawAdvance;
    std::int32_t ys[kOutlineMaxPoints + 4], xs[kOutlineMaxPoints + 4];
    std::memcpy(xs, outline->x, outline->pointCount * sizeof(std::int32_t));
    std::memcpy(ys, outline->y, outline->pointCount * sizeof(std::int32_t));
    points.x = xs;
    points.y = ys;
    const int r =
        RunHintProgram(&points, f->usedY * 64, f->usedX * 64, std::int32_t(f->unitsPerEm), program,
                       std::int32_t(length), f->hintValues, f->hintValueCount, &lsb, &advance);
    if (r < 0)
        return r == -5 ? kErrHintUnsupported : kErrHintFailed;
    for (int p = 0; p < outline->pointCount; ++p) {
        outline->x[p] = xs[p] * 4;
        outline->y[p] = ys[p] * 4;
    }
    // The second phantom starts at the glyph's raw advance: a glyph without one (its metrics
    // given in pixels by the tuning record, or by an old advance table) keeps its metrics.
    if (e->glyph.rawKnown) {
        e->glyph.advance = (advance + 32) >> 6;
        e->glyph.leftBearing = (lsb + 32) >> 6;
    }
    return 1;
}

int ReadOutlineHints(TFontEngine* e, const std::uint8_t** program) {
    // The glyph's record of the "OHNT" indexed record table, when the used y
    // size lies in the table's size range.
    const TFaceRecord* f = e->current;
    *program = nullptr;
    const std::uint32_t t = f->table[kTblOHNT];
    const std::uint32_t k = e->glyph.glyphNumber;
    if (t == 0 || f->hintRecord == nullptr || f->hintPerBlock == 0 || f->usedY < f->hintFirstSize ||
        f->usedY > f->hintLastSize || k < f->hintFirstKey || k > f->hintLastKey)
        return 0;
    const std::uint32_t block =
        FontU32(e, t + kOhntBlocks + 4 * ((k - f->hintFirstKey) / f->hintPerBlock));
    if (std::int32_t(block) < 0)
        return 0;
    const std::uint32_t at = t + block + ((k - f->hintFirstKey) % f->hintPerBlock) * 2;
    const std::uint32_t start = FontU16(e, at), end = FontU16(e, at + 2);
    if (start == 0xFFFF || end == 0xFFFF || start == end)
        return 0;
    // A record that ends before its start, or that the table's record buffer (its
    // largest record) cannot hold, is damaged: the glyph is refused.
    if (end < start || end - start > f->hintLargest)
        return kErrHintRecord;
    FontRead(e, t + block + start, end - start, f->hintRecord);
    *program = f->hintRecord;
    return int(end - start);
}

int ComputeGlyphMetrics(TFontEngine* e, std::uint32_t glyph, std::int32_t x, std::int32_t y) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    g.centerX = g.centerY = 0;
    g.rawTop = g.rawAdvance = 0;
    g.rawKnown = false;
    g.baselineOffset = 0;
    int found = 0;
    if (g.metricsGiven) {
        found = 1;
        if ((e->style & kStyleOblique) && f->version >= 1040000u) {
            std::int32_t l2, t2, a2;
            g.rawKnown = EvaluateAdvanceEntry(e, f, glyph, x, y, &l2, &t2, &a2, &g.rawTop,
                                              &g.rawAdvance) > 0;
        }
    } else {
        g.leftBearing = g.top = g.advance = 0;
        if (f->version >= 1040000u) {
            found = EvaluateAdvanceEntry(e, f, glyph, x, y, &g.leftBearing, &g.top, &g.advance,
                                         &g.rawTop, &g.rawAdvance);
            if (found < 0)
                return found;
            g.rawKnown = found > 0;
            // Drawn at a substituted size: the metrics stay those of the selected size, and
            // the differences to those of the used size centre the glyph.
            if (found && (f->requestedX != f->usedX || f->requestedY != f->usedY)) {
                std::int32_t l2, t2, a2, rt, ra;
                if (EvaluateAdvanceEntry(e, f, glyph, f->usedX, f->usedY, &l2, &t2, &a2, &rt, &ra) >
                    0) {
                    g.centerX = g.leftBearing - l2;
                    g.centerY = g.top - t2;
                }
            }
        } else {
            found = EvaluateOldAdvance(e, f, glyph, x, &g.leftBearing, &g.top, &g.advance);
        }
    }
    const std::int64_t units = f->unitsPerEm;
    const std::int32_t ascent = f->metricsRecord.ascent;
    if (found) {
        g.metricsFound = true;
        return 1;
    }
    if (units <= 0)
        return kErrUnits;
    const int shift = int(f->unitShift);
    g.leftBearing = 0;
    g.top = std::int32_t(((units + std::int64_t(y) * (ascent + 1)) >> shift) - 1);
    g.centerY = g.top - std::int32_t(((units + std::int64_t(ascent + 1) * f->usedY) >> shift) - 1);
    std::int64_t strokeAscent = 0;
    if (f->table[kTblGDLT] != 0)
        strokeAscent = std::int16_t(FontU16(e, f->table[kTblGDLT] + kGdltAscent));
    if (strokeAscent == 0)
        strokeAscent = units * 900 / 1024;
    g.baselineOffset = std::int32_t(((ascent - strokeAscent) * f->usedY + units / 2) / units);
    const std::int32_t extra = f->metricsRecord.extraAdvance;
    if (extra != 0) {
        const std::int32_t u = std::int32_t((std::int64_t(x) * extra + units / 2) >> shift);
        g.advance = x + u;
        g.leftBearing = -u / 2;
    } else {
        g.advance = x;
    }
    g.rawTop = ascent;
    g.rawAdvance = std::int32_t(units) + extra;
    g.rawKnown = true;
    const bool boldGrowth = (e->style & kStyleBold) && !e->data.boldOffset && (f->faceFlags & 0x10);
    if (boldGrowth)
        g.advance += (f->boldExtra + 128) >> 8;
    e->data.weightShift = !boldGrowth && !e->data.boldOffset;
    return 0;
}

namespace {

// "BOXE": the glyph's entry for a square size adds four signed 4-bit values to
// the box. 0, or -29 for a record whose byte count is not a multiple of 3.
int ApplyBoxCorrection(TFontEngine* e, const TFaceRecord* f, std::uint32_t glyph, std::int32_t size,
                       std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1) {
    const std::uint32_t t = f->table[kTblBOXE];
    const std::uint32_t block = FontU32(e, t + 16 + (glyph / 256) * 4);
    if (block == kAbsent)
        return 0;
    const std::uint32_t entry = FontU16(e, t + block + (glyph % 256) * 2);
    if (entry == 0x7FFF)
        return 0;
    const std::uint32_t rec = t + block + entry;
    const std::uint32_t count = FontU16(e, rec);
    if (count % 3 != 0)
        return -29;
    auto nibble = [](std::uint32_t v) { return std::int32_t(v & 8 ? std::int32_t(v) - 16 : v); };
    for (std::uint32_t k = 0; k < count; k += 3) {
        const std::uint32_t s = FontU8(e, rec + 2 + k);
        if (s > std::uint32_t(size))
            break; // entries are sorted by size
        if (s != std::uint32_t(size))
            continue;
        const std::uint32_t a = FontU8(e, rec + 3 + k), b = FontU8(e, rec + 4 + k);
        *x0 += nibble(a >> 4);
        *y0 += nibble(a & 15);
        *x1 += nibble(b >> 4);
        *y1 += nibble(b & 15);
        break;
    }
    return 0;
}

} // namespace

int ComputeGlyphBox(TFontEngine* e, std::uint32_t glyph, std::int32_t x, std::int32_t y,
                    std::int32_t* x0, std::int32_t* y0, std::int32_t* x1, std::int32_t* y1) {
    const TFaceRecord* f = e->current;
    const std::uint32_t t = f->table[kTblBBOX];
    if (t == 0)
        return 0;
    const std::uint32_t block = FontU32(e, t + 12 + (glyph / 256) * 4);
    if (block == kAbsent)
        return 0;
    std::uint8_t b[4];
    FontRead(e, t + block + (glyph % 256) * 4, 4, b);
    if ((b[0] | b[1] | b[2] | b[3]) == 0)
        return 0;
    const int shift = int(f->unitShift);
    const std::int64_t units = f->unitsPerEm;
    auto scale = [&](std::int32_t size, std::int32_t c) {
        return std::int32_t(((std::int64_t(size) * (c + 1) + units) >> shift) - 1);
    };
    *x0 = scale(x, b[0]);
    *y0 = scale(y, b[1]);
    *x1 = scale(x, b[2]);
    *y1 = scale(y, b[3]);
    if (x == y && f->table[kTblBOXE] != 0) {
        if (const int r = ApplyBoxCorrection(e, f, glyph, x, x0, y0, x1, y1); r < 0)
            return r;
    }
    if (e->style & kStyleOblique) {
        *x1 += FixMul10Wide(*y0 - y, OBLIQUE_SHEAR);
        *x0 += FixMul10Wide(*y1 - y, OBLIQUE_SHEAR);
    }
    // In bold style the working weights are the bold ones; a glyph whose bold-offset setting
    // is on keeps the box of its normal weights.
    const bool normal = (e->style & kStyleBold) && e->data.boldOffset;
    const std::int32_t w2 = normal ? f->normalW2 : f->w2, w1 = normal ? f->normalW1 : f->w1;
    if (f->renderMode == 0) {
        *x1 += (w2 + 128) >> 8;
        *y1 += (w1 + 128) >> 8;
    } else {
        *x1 += (w2 * 2 + 128) >> 8;
        *y1 += (w1 * 2 + 128) >> 8;
    }
    if (e->style & (kStyleOutline | kStyleShadow)) {
        const std::int32_t b2 = std::int32_t(e->emboldenUsed);
        if (e->glyph.fixedOffsets) {
            *x0 -= b2;
            *y0 -= b2;
            *x1 += b2;
            *y1 += b2;
        } else {
            *x1 += 2 * b2;
            *y1 += 2 * b2;
        }
    }
    return 1;
}

int LoadGlyphRecord(TFontEngine* e, std::uint32_t glyph) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    std::uint32_t start, end;
    g.glyphNumber = glyph;
    TGlyphData& d = e->data;
    if (f->renderMode == 0 && d.monoHintLength > 0 && g.compositeDepth == 0) {
        if (const int r = ParseMonoHints(d.monoHint, d.monoHintLength, &d.hints); r < 0)
            return r;
    }
    if (!GlyphRecordExtent(e, f, glyph, &start, &end))
        return kErrNoGlyph;
    // A record runs to the next one's start; the format allows at most 512 bytes. An empty
    // record is a glyph of no components (it draws nothing and keeps its metrics); one that
    // would end before its start is damaged.
    if (end < start)
        return kErrRecordEmpty;
    if (end - start > kMaxGlyphRecord)
        return kErrRecordLong;
    std::uint8_t copy[kMaxGlyphRecord];
    const std::uint32_t size = end - start;
    const std::uint8_t* record = FontBytes(e, start, size); // no copy of a font in memory
    if (record == nullptr) {
        FontRead(e, start, size, copy);
        record = copy;
    }
    std::uint32_t pos = 0;
    auto byte = [&]() -> std::uint32_t { return pos < size ? record[pos++] : (pos++, 0u); };
    g.componentCount = 0;
    while (pos < size) {
        if (g.componentCount >= kMaxComponents)
            return kErrRecordLong;
        TGlyphComponent& c = Components(e)[g.componentCount];
        const std::uint8_t group = c.group; // claimed by the tuning and weight readers
        std::memset(&c, 0, sizeof c);
        c.variant = 255;
        c.group = group;
        std::uint32_t code = byte();
        if (code >= f->threshold)
            code = (((code - f->threshold) << 8) + byte()) & 0xFFFF;
        if (code >= kExtendedCode) {
            const std::uint32_t b1 = byte(), b2 = byte();
            code = code == kExtendedCode ? kExtendedCode + b1 * 256 + b2
                                         : kExtendedCode + (code - 65501) * 65536 + b1 * 256 + b2;
        }
        c.code = code;
        c.x = std::uint8_t(byte());
        c.y = std::uint8_t(byte());
        std::uint32_t p, w, position;
        StrokeCounts(e, f, code, &p, &w, &position);
        if (p > 9 || w > 8)
            return kErrRecordLong;
        c.points = std::uint8_t(p);
        c.widths = std::uint8_t(w);
        c.programPos = position;
        for (std::uint32_t k = 0; k + 1 < p; ++k) {
            c.pointX[k] = std::uint8_t(byte());
            c.pointY[k] = std::uint8_t(byte());
        }
        for (std::uint32_t k = 0; k < w; ++k)
            c.width[k] = std::uint8_t(byte());
        if (pos > size)
            return kErrRecordLong;
        ++g.componentCount;
    }
    // An embedded bitmap stands for the glyph before its strokes are adjusted to the size.
    if (g.compositeDepth == 0 && e->output == 0 && DrawEmbeddedBitmap(e))
        return 1;
    if (const int r = AdjustGlyphForSize(e); r < 0)
        return r;
    ResetGlyphPatches(&d.patches);
    // The outlined styles are bitmap effects: in outline output the caller gets the glyph's
    // outline itself (its bits are an outline buffer, not a bitmap to draw a ring into).
    if ((e->style & (kStyleOutline | kStyleShadow)) && g.compositeDepth == 0 && e->output == 0)
        return f->renderMode == 0 ? OutlineEffect1Bit(e) : RenderOutlinedGray(e);
    return AssembleGlyph(e);
}

int OutlineEffect1Bit(TFontEngine* e) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    const std::int32_t t = (e->style & kStyleShadow) ? 1 : std::int32_t(e->emboldenUsed);
    // The selection's largest box: its width is already in bytes in 1-bit mode.
    const std::int32_t pitch = std::max(e->boxWidth, 1), rows = std::max(e->boxRows, 1);
    std::uint32_t size = std::uint32_t(pitch * rows);
    size = (size + 4) & ~3u; // a multiple of 4, and 4 more when it already was one
    TPoolMark mark;
    auto* scratch = static_cast<std::uint8_t*>(PoolBorrow(&e->poolHeader, size, &mark));
    if (scratch == nullptr)
        return kErrPool;
    std::memset(scratch, 0, size);
    // Rendered plainly into the scratch: no glyph offsets, no render flags. A glyph placed at
    // fixed offsets is drawn there at offsets that put its cell origin t pixels in; it then
    // lands in the destination (dx, dy) from there, where the plain glyph would have been.
    const TGlyphState saved = g;
    std::int32_t dx = t, dy = t;
    g.bits = scratch;
    g.pitch = pitch;
    g.rows = rows;
    g.width = pitch * 8;
    g.renderFlags = 0;
    if (saved.fixedOffsets) {
        g.cellX = t + g.leftBearing - (f->usedX != f->requestedX ? g.centerX : 0);
        g.cellY = t + g.top - (f->usedY != f->requestedY ? g.centerY : 0);
        dx = saved.cellX - g.cellX;
        dy = saved.cellY - g.cellY;
    } else {
        g.cellX = g.cellY = 0;
    }
    const int r = AssembleGlyph(e);
    const std::int32_t totalX = g.totalX, totalY = g.totalY;
    const std::int32_t top = g.top, leftBearing = g.leftBearing, advance = g.advance;
    g = saved;
    // Without fixed offsets the ring reaches t pixels left of and above the glyph's own pixels:
    // the pen's column and the baseline's row move t further in. The outlined style grows the
    // glyph's top by t itself (unless face flag 0x200), which moves the baseline already.
    const bool topGrown = OutlineGrowsTop(e, f);
    g.totalX = saved.fixedOffsets ? totalX : totalX - t;
    g.totalY = saved.fixedOffsets || topGrown ? totalY : totalY - t;
    g.top = top;
    g.leftBearing = leftBearing;
    g.advance = advance;
    if (r < 0 || (g.renderFlags & kRenderMeasure) || g.bits == nullptr) {
        PoolGiveBack(&e->poolHeader, mark);
        return r;
    }
    // Scratch pixel (x, y) lands on (x + dx, y + dy): every set pixel sets the square of side
    // 2t + 1 around its place, then clears its own pixel.
    auto bit = [](const std::uint8_t* b, std::int32_t p, std::int32_t x, std::int32_t y) {
        return (b[std::size_t(y) * p + x / 8] >> (7 - x % 8)) & 1;
    };
    const std::int32_t dw = std::min(g.width, g.pitch * 8), dr = g.rows;
    auto put = [&](std::int32_t x, std::int32_t y, bool on) {
        if (x < 0 || y < 0 || x >= dw || y >= dr)
            return;
        std::uint8_t& byte = g.bits[std::size_t(y) * g.pitch + x / 8];
        const std::uint8_t m = std::uint8_t(0x80 >> (x % 8));
        byte = on ? std::uint8_t(byte | m) : std::uint8_t(byte & ~m);
    };
    std::int32_t minX = 0x7FFF, minY = 0x7FFF, maxX = -1, maxY = -1;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t y = 0; y < rows; ++y) {
            for (std::int32_t x = 0; x < pitch * 8; ++x) {
                if (!bit(scratch, pitch, x, y))
                    continue;
                if (pass == 1) {
                    put(x + dx, y + dy, false);
                    continue;
                }
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                for (std::int32_t v = y + dy - t; v <= y + dy + t; ++v)
                    for (std::int32_t u = x + dx - t; u <= x + dx + t; ++u)
                        put(u, v, true);
            }
        }
    }
    PoolGiveBack(&e->poolHeader, mark);
    if (maxX >= 0) {
        // The glyph's own pixels in the destination moved up-left by t; RenderGlyph grows the
        // box by 2t (and, at fixed offsets, moves it up-left by t itself).
        const std::int32_t back = g.fixedOffsets ? 0 : t;
        g.inkLeft = minX + dx - back;
        g.inkTop = minY + dy - back;
        g.inkRight = maxX + dx - back;
        g.inkBottom = maxY + dy - back;
        if ((g.renderFlags & kRenderGlyphSized) && !g.fixedOffsets) {
            g.width = std::min(dw, maxX + 1 + 2 * t);
            g.rows = std::min(dr, maxY + 1 + 2 * t);
        }
    }
    return r;
}

int LoadGlyph(TFontEngine* e, std::uint32_t glyph, std::uint8_t* bits, std::uint32_t renderFlags) {
    TFaceRecord* f = e->current;
    if (e->output != 0 && bits != nullptr && e->glyph.compositeDepth == 0)
        ClearOutlineHeader(bits);
    e->glyph.bits = bits;
    e->glyph.renderFlags = renderFlags;
    int r = LoadGlyphRecord(e, glyph);
    if ((r == kErrNoGlyph || r == -19) && (f->faceFlags & 8) && e->glyph.compositeDepth == 0) {
        int other;
        if (e->options & 8) {
            other = MapCodeToGlyph(e, e->fallbackCode);
            if (other < 0)
                return other;
        } else {
            other = f->metricsRecord.substituteGlyph;
        }
        if (std::uint32_t(other) != glyph)
            r = LoadGlyphRecord(e, std::uint32_t(other));
    }
    return r;
}

namespace {

// Edge-clamp bits of gray mode with a size-adjustment table: x (2) when the
// glyph is upright and the requested x size is in the table's x-size set, y (4)
// when the requested y size is in its y-size set.
std::uint32_t EdgeClampBits(TFontEngine* e) {
    const TFaceRecord* f = e->current;
    const std::uint32_t t = f->table[kTblKJHT];
    // Not under a face transform (the render request's flag 4).
    if (f->renderMode == 0 || t == 0 || f->transform[0] != FIX10_ONE || f->transform[1] != 0 ||
        f->transform[2] != 0 || f->transform[3] != FIX10_ONE)
        return 0;
    auto member = [&](std::uint32_t set, std::int32_t size) {
        if (size < 1 || size > 255)
            return false;
        return ((FontU8(e, t + set + std::uint32_t(size) / 8) >> (size % 8)) & 1) != 0;
    };
    std::uint32_t bits = 0;
    if (!(e->style & kStyleOblique) && member(28, f->requestedX))
        bits |= kClampX;
    if (member(60, f->requestedY))
        bits |= kClampY;
    return bits;
}

} // namespace

void CellOrigin(TFontEngine* e, std::int32_t* x, std::int32_t* y) {
    const TFaceRecord* f = e->current;
    const TGlyphState& g = e->glyph;
    *x = g.cellX - g.leftBearing + (f->usedX != f->requestedX ? g.centerX : 0);
    *y = g.cellY - g.top + (f->usedY != f->requestedY ? g.centerY : 0);
}

std::int32_t RendererCellSize(TFontEngine* e) {
    const TFaceRecord* f = e->current;
    const TGlyphState& g = e->glyph;
    std::int32_t s = std::max(e->boxWidth, e->boxRows);
    if (g.width < s && g.width >= g.rows)
        s = g.width;
    if (g.rows < s && g.rows > g.width)
        s = g.rows;
    s = std::max({s, f->usedX, f->usedY});
    if (e->cellRelative) {
        const std::int32_t w = e->cellBox[2] - e->cellBox[0], h = e->cellBox[3] - e->cellBox[1];
        if (w > 0)
            s = std::min(s, w);
        if (h > 0)
            s = std::min(s, h);
    }
    return s;
}

int AssembleGlyph(TFontEngine* e) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    if (g.componentCount == 0)
        return 0;
    // Stroke components run their stroke programs; outline components need
    // the face's outline table.
    const bool stroke = IsStrokeGlyph(e);
    if (!stroke && f->outline == 0)
        return 0;
    // In outline output the caller's buffer takes the outline.
    const bool output = e->output != 0 && g.bits != nullptr && g.compositeDepth == 0;
    TGlyphOutline* outline = e->target != nullptr ? e->target
                             : output             ? reinterpret_cast<TGlyphOutline*>(g.bits)
                                                  : &e->outline;
    if (g.compositeDepth == 0) {
        outline->pointCount = outline->contourCount = outline->groupCount = 0;
        outline->flags = 0;
    }
    const int r = stroke ? LoadStrokeComponents(e, outline) : LoadOutlineComponents(e, outline);
    if (!stroke && r == kErrOpenStrokes) {
        // Records stored as parts are drawn part by part; inside a composite record the
        // sub-glyph's parts are drawn at its place and it adds no outline.
        const int parts = BuildPartGlyph(e);
        if (g.compositeDepth > 0)
            outline->pointCount = outline->contourCount = outline->groupCount = 0;
        return parts;
    }
    if (r < 0 || g.compositeDepth > 0)
        return r;
    // The component offset of a composite glyph ("RCDT"), in whole pixels. Here and below the
    // points (and offsets) come from the font: they are moved in 64 bits and held to 32.
    if (e->data.componentX != 0 || e->data.componentY != 0) {
        const std::int64_t dx = std::int64_t(e->data.componentX) * ONE_PIXEL,
                           dy = std::int64_t(e->data.componentY) * ONE_PIXEL;
        for (int p = 0; p < outline->pointCount; ++p) {
            outline->x[p] = Clamp32(outline->x[p] + dx);
            outline->y[p] = Clamp32(outline->y[p] + dy);
        }
    }
    // The glyph is filled as one: only its last contour ends the fill group, so
    // components that overlap or touch draw their union. (Stroke glyphs set
    // their own groups: erasing strokes are swept apart.)
    for (int c = 0; !stroke && c + 1 < outline->contourCount; ++c)
        outline->contourFlags[c] &= std::uint8_t(~kContourLast);
    if (outline->contourCount > 0)
        outline->contourFlags[outline->contourCount - 1] |= kContourLast;
    // Oblique: x += (y - ascent) x shear, about the baseline.
    if (e->style & kStyleOblique) {
        const std::int64_t baseline = std::int64_t(g.top) * ONE_PIXEL;
        for (int p = 0; p < outline->pointCount; ++p)
            outline->x[p] =
                Clamp32(outline->x[p] + FixMul10Long(outline->y[p] - baseline, OBLIQUE_SHEAR));
    }
    // Placement: the point box, in whole pixels.
    std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (outline->pointCount > 0) {
        minX = *std::min_element(outline->x, outline->x + outline->pointCount);
        maxX = *std::max_element(outline->x, outline->x + outline->pointCount);
        minY = *std::min_element(outline->y, outline->y + outline->pointCount);
        maxY = *std::max_element(outline->y, outline->y + outline->pointCount);
    }
    std::int32_t left = TRUNC(minX), top = TRUNC(minY);
    std::int32_t right = TRUNC(maxX) + ((e->style & kStyleBold) ? TRUNC(f->boldExtra) : 0);
    std::int32_t bottom = TRUNC(maxY);
    const bool cell = (f->attributes & kAttrFixedWidthCell) != 0 || g.fixedOffsets;
    if (cell && (g.renderFlags & kRenderMeasure) && !(g.renderFlags & kRenderInkBox)) {
        left = top = 0;
        right = f->usedX;
        bottom = f->usedY;
    }
    std::int32_t moveX = left, moveY = top;
    if (cell && !g.fixedOffsets) {
        moveX = 0;
        moveY = -g.baselineOffset;
    }
    for (int p = 0; p < outline->pointCount; ++p) {
        outline->x[p] = Clamp32(outline->x[p] - std::int64_t(moveX) * ONE_PIXEL);
        outline->y[p] = Clamp32(outline->y[p] - std::int64_t(moveY) * ONE_PIXEL);
    }
    g.totalX = moveX;
    g.totalY = moveY;
    // Outline output: y upwards from the baseline, in 26.6 units.
    if (output) {
        for (int p = 0; p < outline->pointCount; ++p) {
            outline->x[p] >>= 2;
            outline->y[p] = Clamp32((std::int64_t(g.top) * ONE_PIXEL - outline->y[p]) >> 2);
        }
        return 1;
    }
    // Bitmap size: the glyph's box (plus a pixel), limited to the caller's bitmap.
    std::int32_t width = g.width, rows = g.rows;
    if ((g.renderFlags & kRenderGlyphSized) && !g.fixedOffsets) {
        if (f->attributes & kAttrFixedWidthCell) {
            width = (f->usedX * 5) >> 2;
            rows = f->usedY + g.baselineOffset;
            if (e->style & kStyleBold)
                width += f->usedX / 4;
            if (e->style & kStyleOblique)
                width += f->usedY / 4;
        } else {
            width = right - left + 1;
            rows = bottom - top + 1;
            if (e->style & kStyleBold)
                width += f->usedX / 4;
        }
        if (e->style & kStyleOutline) {
            width += f->usedX / 4;
            rows += f->usedY / 4;
        }
        if (!(g.renderFlags & kRenderMeasure)) {
            width = std::min(width, g.width);
            rows = std::min(rows, g.rows);
        }
        if (width < 0)
            width = g.width;
        if (rows < 0)
            rows = g.rows;
        if (width > 20 * f->usedX)
            width = f->usedX;
        if (rows > 20 * f->usedY)
            rows = f->usedY;
    }
    g.width = width;
    g.rows = rows;
    if (g.renderFlags & kRenderMeasure)
        return 1;
    if (g.bits == nullptr || outline->pointCount == 0 || f->renderer == nullptr)
        return 1;
    TRenderRequest rq;
    rq.bits = g.bits;
    rq.pitch = g.pitch;
    rq.width = std::min(width, f->renderMode == 0 ? g.pitch * 8 : g.pitch);
    rq.rows = rows;
    rq.xSize = f->usedX;
    rq.ySize = f->usedY;
    rq.outline = outline;
    if (g.fixedOffsets)
        CellOrigin(e, &rq.originX, &rq.originY);
    rq.gammaRow = f->gammaIndex;
    rq.flags = kReqAssembly | ((e->style & kStyleOblique) ? kReqOblique : 0u);
    rq.inkWanted = true;
    if (e->cellRelative) {
        rq.flags |= kReqCellBox;
        std::memcpy(rq.cellBox, e->cellBox, sizeof rq.cellBox);
    }
    rq.edgeClamp = EdgeClampBits(e);
    f->renderer->setSize(f->raster, RendererCellSize(e));
    const int rr = f->renderer->render(f->raster, &rq);
    if (rr < 0)
        return rr;
    if (rq.inkXMin <= rq.inkXMax && rq.inkYMin <= rq.inkYMax) {
        g.inkLeft = rq.inkXMin;
        g.inkRight = rq.inkXMax;
        g.inkTop = rq.inkYMin;
        g.inkBottom = rq.inkYMax;
    }
    // Gray dots of the patch record, at the gamma row's level x 16: placed as the outline's
    // points are, from the cell origin less the whole pixels the placement moved them by.
    if (f->renderMode != 0) {
        const std::uint8_t* gamma = GammaRow(f->gammaIndex);
        const TGlyphPatches& patches = e->data.patches;
        for (std::int32_t k = 0; k < patches.dotCount; ++k) {
            const std::int32_t x = patches.dots[k].x + rq.originX - moveX,
                               y = patches.dots[k].y + rq.originY - moveY;
            if (x >= 0 && y >= 0 && x < g.pitch && y < g.rows)
                g.bits[std::size_t(y) * g.pitch + x] = gamma[(patches.dots[k].level * 16) & 255];
        }
    } else if (f->outputFlags & 1) {
        ExpandToBytes(g.bits, g.rows, g.pitch * 8, g.pitch, 0, 0, g.rows, f->usedX);
    }
    return 1;
}

namespace {

// Per-glyph data reset before each glyph of the simple path (the composite
// path's component counter, offsets and layer record stay).
void ResetGlyphData(TFontEngine* e) {
    TGlyphData& d = e->data;
    d.groupCount = 0;
    d.setDotCount = d.clearDotCount = 0;
    d.grayAdjustCount = 0;
    d.monoHintLength = 0;
    d.hints.valid = false;
    d.boldOffset = false;
    d.weightShift = false;
    d.offsetWords[0] = d.offsetWords[1] = 0;
    ResetGlyphPatches(&d.patches);
    for (std::int32_t i = 0; i < kMaxComponents; ++i)
        Components(e)[i].group = 255;
}

// The first glyph-range layout holding the glyph sets the used size and
// becomes active; a glyph outside every range restores the default size.
void ApplyGlyphLayout(TFontEngine* e, TFaceRecord* f, std::uint32_t glyph) {
    f->activeLayout = -1;
    for (std::int32_t k = 0; k < f->layoutCount; ++k) {
        const TGlyphLayout& l = f->layouts[k];
        if (glyph >= l.firstGlyph && glyph <= l.lastGlyph) {
            f->activeLayout = k;
            SetFaceSize(e, l.ySize, l.xSize);
            return;
        }
    }
    if (f->layoutCount > 0)
        SetFaceSize(e, f->defaultY, f->defaultX);
}

// The simple path: per-glyph tables, metrics, bitmap geometry, drawing, and
// the request's results.
int SimplePath(TFontEngine* e, TGlyphRequest* request, std::uint32_t glyph,
               std::uint32_t renderFlags) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    TGlyphData& d = e->data;
    const bool measure = (renderFlags & kRenderMeasure) != 0;
    g = TGlyphState{};
    e->target = nullptr;
    ResetGlyphData(e);
    // The size word is the selection's x size (a previous glyph's layout may
    // have changed the used size), or the layout's own with its flag 0x20.
    std::int32_t c = f->requestedX;
    const TGlyphLayout* layout = nullptr;
    if (!(f->faceFlags & 0x1000)) {
        ApplyGlyphLayout(e, f, glyph);
        if (f->activeLayout >= 0)
            layout = &f->layouts[f->activeLayout];
    }
    if ((f->faceFlags & 1) && (c & 1))
        --c;
    if (layout != nullptr && (layout->flags & 0x20))
        c = layout->xSize;
    if (f->renderMode == 0 && f->table[kTblGBLT] != 0 && (e->style & kStyleBold))
        d.boldOffset = ReadBoldOffset(e, glyph) != 0;
    if (f->tuning && !(f->renderMode == 0 && (e->style & kStyleBold) && !d.boldOffset)) {
        if (const int r = ReadTuningRecord(e, glyph, measure); r < 0)
            return r;
    }
    if (f->renderMode == 0 && f->table[kTblGBLT] != 0) {
        if (const int r = ReadWeightGroups(e, glyph, measure); r < 0)
            return r;
    }
    if (!measure && f->renderMode != 0) {
        if (const int r = ReadGrayAdjust(e, glyph); r < 0)
            return r;
    }
    if (!measure) {
        if (const int r = ReadMonoHintData(e, glyph); r < 0)
            return r;
    }
    if (const int r = ComputeGlyphMetrics(e, glyph, c, f->requestedY); r < 0)
        return r;
    g.cellX = request->fixedX;
    g.cellY = request->fixedY;
    if (layout != nullptr) {
        g.leftBearing += layout->xOffset;
        g.top += layout->yOffset;
    }
    g.fixedOffsets = request->fixedX != 0 || request->fixedY != 0;
    g.pitch = request->pitch;
    g.rows = request->rows;
    g.width = f->renderMode == 0 ? request->pitch * 8 : request->pitch;
    EmptyInk(g);
    g.inkValid = true;
    const int r = LoadGlyph(e, glyph, request->bits, renderFlags);
    if (r < 0)
        return r;
    const std::int32_t emb = std::int32_t(e->emboldenUsed);
    const bool outlined = (e->style & (kStyleOutline | kStyleShadow)) != 0;
    if (OutlineGrowsTop(e, f)) {
        if (g.advance != 0)
            g.advance += 2 * emb;
        g.top += emb;
    }
    if (g.inkLeft <= g.inkRight && g.inkTop <= g.inkBottom) {
        const std::int32_t grow = outlined ? 2 * emb : 0;
        const std::int32_t back = outlined && g.fixedOffsets ? emb : 0;
        request->inkX = std::int16_t(g.inkLeft - back);
        request->inkY = std::int16_t(g.inkTop - back);
        request->inkWidth = std::int16_t(g.inkRight - g.inkLeft + 1 + grow);
        request->inkRows = std::int16_t(g.inkBottom - g.inkTop + 1 + grow);
    } else if (std::int32_t x0, y0, x1, y1;
               ComputeGlyphBox(e, glyph, f->usedX, f->usedY, &x0, &y0, &x1, &y1) > 0) {
        // Nothing drawn (or measured only): the face's box of the glyph.
        const std::int32_t dx = g.fixedOffsets ? g.cellX : 0, dy = g.fixedOffsets ? g.cellY : 0;
        request->inkX = std::int16_t(x0 + dx);
        request->inkY = std::int16_t(y0 + dy);
        request->inkWidth = std::int16_t(x1 - x0);
        request->inkRows = std::int16_t(y1 - y0);
    } else {
        request->inkX = request->inkY = request->inkWidth = request->inkRows = 0;
    }
    request->advanceX = std::int16_t(g.advance);
    request->advanceY = std::int16_t(g.vAdvance != 0 ? g.vAdvance : f->usedY);
    if (g.fixedOffsets) {
        request->originX = request->fixedX;
        request->originY = request->fixedY;
    } else {
        // The glyph origin (the pen on the baseline) in bitmap coordinates: the
        // drawing moved totalX columns left, so the pen lies at column -totalX
        // (left of the bitmap for a glyph with a left bearing); the baseline lies
        // top - totalY rows below the bitmap's first row.
        request->originX = std::int16_t(-g.totalX);
        request->originY = std::int16_t(g.top - g.totalY);
    }
    request->glyphWidth = std::int16_t(g.width);
    request->glyphRows = std::int16_t(g.rows);
    return r;
}

// A composite offset in design units scaled to pixels at size s.
std::int32_t ScaleDesign(const TFaceRecord* f, std::int32_t s, std::int32_t v) {
    return std::int32_t((std::int64_t(s) * v + std::int64_t(f->unitsPerEm / 2)) >> f->unitShift);
}

// The composite path: every component of the glyph's "RCDT" record drawn by the
// simple path with its offset (and layer entry); the ink box is their union.
int CompositePath(TFontEngine* e, TGlyphRequest* request, std::uint32_t position,
                  std::uint32_t renderFlags) {
    TFaceRecord* f = e->current;
    TGlyphData& d = e->data;
    const std::uint32_t flags = FontU16(e, position + 2);
    const std::uint32_t n = (flags & 1) ? 0 : FontU8(e, position + 4);
    const bool wide = (flags & 2) && (flags & 4), bytes = (flags & 2) && !(flags & 4);
    const std::uint32_t entrySize = !(flags & 2) ? 2 : wide ? 6 : 4;
    std::int32_t left = 0x7FFF, top = 0x7FFF, right = -0x7FFF, bottom = -0x7FFF;
    int result = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t at = position + 5 + i * entrySize;
        std::int32_t sub = FontU16(e, at), dx = 0, dy = 0;
        if (wide) {
            dx = ScaleDesign(f, f->requestedX, std::int16_t(FontU16(e, at + 2)));
            dy = ScaleDesign(f, f->requestedY, std::int16_t(FontU16(e, at + 4)));
        } else if (bytes) {
            d.rawComponentX = std::int8_t(FontU8(e, at + 2));
            d.rawComponentY = std::int8_t(FontU8(e, at + 3));
            dx = ScaleDesign(f, f->requestedX, d.rawComponentX);
            dy = ScaleDesign(f, f->requestedY, d.rawComponentY);
        }
        std::int32_t ldx, ldy, replacement;
        if (LayerEntry(e, i, n, &ldx, &ldy, &replacement)) {
            dx += ldx;
            dy += ldy;
            if (replacement >= 0)
                sub = replacement;
        }
        d.componentX = dx;
        d.componentY = dy;
        d.componentIndex = std::int32_t(i + 1);
        result = SimplePath(e, request, std::uint32_t(sub), renderFlags);
        if (result < 0)
            return result;
        if (request->inkWidth > 0 && request->inkRows > 0) {
            left = std::min<std::int32_t>(left, request->inkX);
            top = std::min<std::int32_t>(top, request->inkY);
            right = std::max<std::int32_t>(right, request->inkX + request->inkWidth);
            bottom = std::max<std::int32_t>(bottom, request->inkY + request->inkRows);
        }
    }
    if (n > 1) {
        if (left <= right) {
            request->inkX = std::int16_t(left);
            request->inkY = std::int16_t(top);
            request->inkWidth = std::int16_t(right - left);
            request->inkRows = std::int16_t(bottom - top);
        } else {
            request->inkX = request->inkY = request->inkWidth = request->inkRows = 0;
        }
    }
    d.componentX = d.componentY = 0;
    return result;
}

} // namespace

int RenderGlyph(TFontEngine* e, TGlyphRequest* request, std::uint32_t renderFlags) {
    request->flags = 0;
    request->originX = request->originY = 0;
    request->advanceX = request->advanceY = 0;
    request->inkX = request->inkY = request->inkWidth = request->inkRows = 0;
    request->glyphWidth = request->glyphRows = 0;
    TFaceRecord* f = e->current;
    if (f == nullptr)
        return kErrNoFace;
    TGlyphData& d = e->data;
    d.componentIndex = 0;
    d.componentX = d.componentY = 0;
    d.layerLength = 0;
    int glyph = MapCodeToGlyph(e, request->code);
    if (glyph < 0 && glyph != -19)
        return glyph;
    // The mapping may have selected the companion face: the glyph is drawn from that face, so
    // its composite table, flags and substitute glyph decide.
    f = e->current;
    bool composites = f->table[kTblRCDT] != 0;
    std::uint32_t position = 0;
    bool present = false;
    if (glyph >= 0) {
        if (composites) {
            const int r = FindCompositeRecord(e, std::uint32_t(glyph), &position);
            if (r < 0)
                return r;
            present = r > 0;
        } else {
            present = (renderFlags & kRenderMeasure) || GlyphExists(e, std::uint32_t(glyph));
        }
    }
    if (!present) {
        if (!(f->faceFlags & 8) && !(e->options & 8))
            return kErrNoGlyph;
        if (e->options & 8) {
            glyph = MapCodeToGlyph(e, e->fallbackCode);
            if (glyph < 0)
                return glyph;
            request->flags |= 2;
            f = e->current;
            composites = f->table[kTblRCDT] != 0;
        } else {
            glyph = f->metricsRecord.substituteGlyph;
            request->flags |= 1;
        }
        if (composites) {
            const int r = FindCompositeRecord(e, std::uint32_t(glyph), &position);
            if (r < 0)
                return r;
            if (r == 0)
                return kErrNoGlyph;
        }
    }
    // The caller's outline starts empty whatever the glyph draws (nothing at all when it has
    // no components or the face no outline table).
    if (e->output != 0 && request->bits != nullptr)
        ClearOutlineHeader(request->bits);
    if (composites) {
        if (f->table[kTblLCHT] != 0)
            ReadLayerRecord(e, std::uint32_t(glyph));
        return CompositePath(e, request, position, renderFlags);
    }
    return SimplePath(e, request, std::uint32_t(glyph), renderFlags);
}

int GetGlyphAdvance(TFontEngine* e, std::uint32_t code) {
    TGlyphRequest request;
    request.code = std::uint16_t(code);
    const int r = RenderGlyph(e, &request, kRenderMeasure);
    return r < 0 ? r : request.advanceX;
}
