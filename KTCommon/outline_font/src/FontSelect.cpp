// Face and size selection of the outline font engine: turns the selection
// inputs (face, pixel sizes, render mode, styles) into the face's working
// values (used sizes after substitution, layouts, stroke style and weights,
// gray parameters, renderer, tuning switch), plus the line height and the
// largest glyph box. Every count or divisor read from the font is bounded or
// guarded here, so a damaged table cannot make selection loop or divide by 0.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "KTCommon/FontEngine.h"

using namespace ofmt;

namespace {

// Both bounds are read as u16 values, and 0 leaves that end open. For example, lo 0 and hi 20
// reject v 25, while lo 12 and hi 0 accept v 12 and anything above it.
bool InRange(std::int32_t v, std::uint32_t lo, std::uint32_t hi) {
    return (lo == 0 || v >= std::int32_t(lo)) && (hi == 0 || v <= std::int32_t(hi));
}

// Records that lie inside the font (a damaged count cannot make a long walk).
std::uint32_t BoundCount(TFontEngine* e, std::uint32_t first, std::uint32_t count,
                         std::uint32_t size) {
    // A zero record size gives no records and keeps the division below from dividing by zero.
    if (size == 0)
        return 0;
    // When the image size is known and first lies inside it, the limit is the number of whole
    // records from first to the image end, plus one. For example, image 1000, first 900 and size
    // 30 give 100 / 30 + 1 = 4. Otherwise the limit is 65536.
    const std::uint32_t limit =
        e->imageSize != 0 && first < e->imageSize ? (e->imageSize - first) / size + 1 : 65536;
    // The stored count, the fit and 65536 are combined, and the smallest wins, so the caller's
    // loop never runs past 65536 records.
    return std::min({count, limit, 65536u});
}

// A size record ("TFST", "FLAT") applies when its flags suit the render mode
// (mode 0 needs bit 0, the others bit 1) and its y and x size ranges, four
// u16 from ranges (0 = open), hold the requested sizes.
bool SizeRecordApplies(TFontEngine* e, const TFaceRecord* f, std::uint32_t ranges,
                       std::uint32_t flags) {
    const bool modeOk = f->renderMode == 0 ? (flags & 1) != 0 : (flags & 2) != 0;
    // The four range values lie at offsets 0, 2, 4 and 6 of ranges, in this order: y low, y high,
    // x low, x high.
    return modeOk && InRange(f->requestedY, FontU16(e, ranges), FontU16(e, ranges + 2)) &&
           InRange(f->requestedX, FontU16(e, ranges + 4), FontU16(e, ranges + 6));
}

// A size given as a percentage of the requested one when the flag is set.
std::int32_t Percent(std::int32_t value, std::uint32_t flags, std::uint32_t flag,
                     std::int32_t requested) {
    if (!(flags & flag))
        return value;
    // The product is taken in 64 bits, so no size and percentage can overflow it, and adding 50
    // rounds before the truncating division. For example, value 150 with requested 13 gives (1950
    // + 50) / 100 = 20, while value -150 gives -1900 / 100 = -19.
    const std::int64_t v = (std::int64_t(value) * requested + 50) / 100;
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// These are the inputs that ApplySelection compares with the remembered ones to skip a selection
// that would change nothing.
TSelection CurrentInputs(const TFontEngine* e) {
    TSelection s{};
    s.valid = true;
    s.face = e->face;
    s.xSize = e->xSize;
    s.ySize = e->ySize;
    s.renderMode = e->renderMode;
    s.style = e->style;
    s.embolden = e->embolden;
    s.output = e->output;
    s.codePageSelector = e->codePageSelector;
    s.spare = e->spare;
    s.options = e->options;
    s.extraOptions = e->extraOptions;
    return s;
}

// "TFST": the used size for the requested one.
int SubstituteSize(TFontEngine* e, TFaceRecord* f, std::int32_t* y, std::int32_t* x) {
    // The flag is cleared first, so a face without an applicable record does not keep the flag
    // from an earlier size.
    f->tfstRequested = false;
    const std::uint32_t pos = f->table[kTblTFST];
    // Without the table the caller's sizes stay as they were set, which is the requested pair.
    if (pos == 0)
        return 0;
    const std::uint32_t recSize = FontU32(e, pos + kTfstRecSize);
    const std::uint32_t count =
        BoundCount(e, pos + kTfstRecords, FontU32(e, pos + kTfstCount), recSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t rec = pos + kTfstRecords + i * recSize;
        // The mode is checked only once a record is reached, so a table with no records accepts
        // any mode.
        if (f->renderMode > 3)
            return kErrTfstMode;
        const std::uint32_t flags = FontU32(e, rec + 8);
        // The first applicable record decides the sizes, and the records after it are never read.
        if (!SizeRecordApplies(e, f, rec, flags))
            continue;
        // A stored size of 0 here means the requested size is kept for that axis.
        const std::int32_t uy = Percent(FontU16(e, rec + 12), flags, 0x08, f->requestedY);
        const std::int32_t ux = Percent(FontU16(e, rec + 14), flags, 0x10, f->requestedX);
        *y = uy != 0 ? uy : f->requestedY;
        *x = ux != 0 ? ux : f->requestedX;
        // Flag 0x04 is recorded so that SetGlyphSize takes the requested sizes rather than the
        // used ones when it looks up stroke weights.
        f->tfstRequested = (flags & 0x04) != 0;
        return 0;
    }
    return 0;
}

// "FLAT": the glyph-range layouts of the requested size.
int BuildLayouts(TFontEngine* e, TFaceRecord* f) {
    // The layouts are reset first, so a missing table or an early error leaves no layouts from a
    // previous size.
    f->layoutCount = 0;
    f->activeLayout = -1;
    const std::uint32_t pos = f->table[kTblFLAT];
    if (pos == 0)
        return 0;
    const std::uint8_t format = FontU8(e, pos + kFlatFormat);
    const std::uint32_t recSize = FontU32(e, pos + kFlatRecSize);
    const std::uint32_t count =
        BoundCount(e, pos + kFlatRecords, FontU32(e, pos + kFlatCount), recSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t rec = pos + kFlatRecords + i * recSize;
        if (f->renderMode > 3)
            return kErrFlatMlgt;
        const std::uint32_t flags = FontU32(e, rec + 16);
        if (!SizeRecordApplies(e, f, rec + 8, flags))
            continue;
        std::uint32_t first = FontU16(e, rec), last = FontU16(e, rec + 2);
        // In format 2 the record's first field is not a glyph. It is an index into the MLGT
        // records, checked against their count, and the glyph range is read from offsets 68 and 70
        // of the named record.
        if (format == 2) {
            const std::uint32_t mlgt = f->table[kTblMLGT];
            if (mlgt == 0 || first >= FontU32(e, mlgt + kMlgtCount))
                return kErrFlatMlgt;
            const std::uint32_t named = mlgt + kMlgtRecords + first * kMlgtRecordSize;
            first = FontU16(e, named + 68);
            last = FontU16(e, named + 70);
        }
        // At most 15 layouts are kept, and one more applicable record is an error instead of being
        // dropped.
        if (f->layoutCount >= 15)
            return kErrFlatCount;
        TGlyphLayout& l = f->layouts[f->layoutCount++];
        l.firstGlyph = first;
        l.lastGlyph = last;
        l.ySize = Percent(FontU16(e, rec + 20), flags, 0x08, f->requestedY);
        l.xSize = Percent(FontU16(e, rec + 22), flags, 0x10, f->requestedX);
        if (l.ySize == 0)
            l.ySize = f->requestedY;
        if (l.xSize == 0)
            l.xSize = f->requestedX;
        // The offsets are signed 16-bit values, which is why they are widened through int16_t
        // before scaling.
        const std::int32_t xOff = std::int16_t(FontU16(e, rec + 4));
        const std::int32_t yOff = std::int16_t(FontU16(e, rec + 6));
        l.xOffset = Percent(xOff, flags, 0x04, f->requestedX);
        // The y offset is scaled by the same flag with its own rounding. For example, requestedY
        // 13 and yOff 150 give -((-1950 - 50) / 100) = 20.
        l.yOffset = (flags & 0x04)
                        ? std::int32_t(-((-(std::int64_t(f->requestedY) * yOff) - 50) / 100))
                        : yOff;
        l.flags = flags;
    }
    return 0;
}

// "GDMT" entry of one size: parameter, three weights, gamma index, style number.
int StyleEntry(TFontEngine* e, std::uint32_t pos, std::int32_t size, std::int32_t values[6]) {
    const std::uint32_t first = FontU32(e, pos + kGdmtFirst), last = FontU32(e, pos + kGdmtLast);
    if (last < first)
        return kErrGdmtSize;
    // A negative size counts as 0, and the size is clamped into the table's first to last range.
    // For example, first 8 and last 40 turn size 50 into 40, which is entry 32.
    const std::uint32_t s =
        std::clamp<std::uint32_t>(std::uint32_t(std::max(size, 0)), first, last);
    const std::uint32_t entry = pos + kGdmtEntries + (s - first) * 8;
    // Each 8-byte entry starts with the low byte of its own size. A mismatch marks the table as
    // inconsistent rather than letting it be read at the wrong place.
    if (FontU8(e, entry) != (s & 0xFF))
        return kErrGdmtSize;
    values[0] = FontU8(e, entry + 1);
    values[1] = FontU8(e, entry + 2);
    values[2] = FontU8(e, entry + 3);
    values[3] = FontU8(e, entry + 4);
    values[4] = FontU8(e, entry + 5);
    values[5] = FontU16(e, entry + 6);
    return 0;
}

int SelectStrokeStyle(TFontEngine* e, TFaceRecord* f) {
    // These defaults stand when the face has no GDMT table.
    f->styleParameter = 255;
    f->styleWeights[0] = f->styleWeights[1] = f->styleWeights[2] = 64;
    f->gammaIndex = 10;
    f->strokeStyle = 3;
    const std::uint32_t pos = f->table[kTblGDMT];
    if (pos == 0)
        return 0;
    if (FontU32(e, pos + kGdmtVersion) != 0)
        return kErrGdmtVersion;
    if (f->renderMode != 0 && f->renderMode != 2)
        return kErrRenderMode;
    std::int32_t v[6];
    // The x-size entry supplies all six values first.
    if (const int r = StyleEntry(e, pos, f->requestedX, v); r < 0)
        return r;
    // When the sizes differ, the y-size entry replaces every value except v[2], the second weight,
    // which keeps its value from the x entry.
    if (f->requestedY != f->requestedX) {
        const std::int32_t keep = v[2];
        if (const int r = StyleEntry(e, pos, f->requestedY, v); r < 0)
            return r;
        v[2] = keep;
    }
    f->styleParameter = v[0];
    f->styleWeights[0] = v[1];
    f->styleWeights[1] = v[2];
    f->styleWeights[2] = v[3];
    f->gammaIndex = v[4];
    f->strokeStyle = v[5];
    return 0;
}

int SelectPatchTable(TFontEngine* e, TFaceRecord* f) {
    f->patchesEnabled = false;
    const std::uint32_t pos = f->table[kTblGDHT];
    if (pos == 0)
        return 0;
    if (FontU32(e, pos + kGdhtVersion) != 1)
        return kErrGdhtVersion;
    const std::uint32_t count = FontU32(e, pos + kGdhtCount),
                        recSize = FontU32(e, pos + kGdhtRecSize);
    // Both values are capped at 255, so a damaged header bounds the loop and the record stride.
    if (count > 255 || recSize > 255)
        return kErrGdhtCounts;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t rec = pos + kGdhtRecords + i * recSize;
        const std::int32_t y = FontU16(e, rec), x = FontU16(e, rec + 2);
        // The walk stops at the first record taller than the used height, so the records are read
        // as if sorted by ascending y.
        if (y > f->usedY)
            break;
        if (y == f->usedY && x == f->usedX) {
            f->patchFirst = FontU16(e, rec + 4);
            f->patchLast = FontU16(e, rec + 6);
            f->patchPerBlock = FontU16(e, rec + 8);
            f->patchIndex = FontU32(e, rec + 12);
            // A matching record with a per-block count of 0 leaves patches disabled.
            f->patchesEnabled = f->patchPerBlock != 0;
            break;
        }
    }
    return 0;
}

// "MWDT" weights of weight set k (numbered from 1) for size s.
int MwdtWeights(TFontEngine* e, std::uint32_t pos, int set, std::int32_t s, std::int32_t w[3]) {
    // Set 1 is the first entry. SetGlyphSize asks for set 1 for the normal weights and set 4 for
    // the bold ones.
    const std::uint32_t entry = pos + kMwdtSets + std::uint32_t(set - 1) * kMwdtSetSize;
    const std::uint32_t list = pos + FontU32(e, entry + 8);
    const std::uint32_t count = BoundCount(e, list, FontU32(e, entry + 4), kMwdtRangeSize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t range = list + i * kMwdtRangeSize;
        // The fields are widened to 64 bits, so an unsigned u32 bound compares correctly with a
        // signed size, including a negative one.
        const std::int64_t first = FontU32(e, range), last = FontU32(e, range + 4);
        if (first <= s && s <= last) {
            for (int k = 0; k < 3; ++k)
                w[k] = std::int32_t(FontU32(e, range + 8 + 4 * k));
            return 0;
        }
        // A size that lies below the last range's start without matching any range is an error.
        // For example, ranges 8–20 and 30–40 reject sizes 25 and 5, but size 50 falls through to
        // weights of 1.
        if (s < first && i + 1 == count)
            return kErrMwdtSize;
    }
    // These weights also apply when the set has no ranges.
    w[0] = w[1] = w[2] = 1;
    return 0;
}

int GraySizeEntry(TFontEngine* e, TFaceRecord* f, std::int32_t s, TGraySizeEntry* out) {
    const std::uint32_t pos = f->table[kTblGPMT];
    if (pos != 0) {
        const std::uint32_t version = FontU32(e, pos + kGpmtVersion);
        if (version > 1)
            return kErrGpmtVersion;
        const std::uint32_t first = FontU32(e, pos + kGpmtFirst),
                            last = FontU32(e, pos + kGpmtLast);
        // The size field of the entry must repeat s. Version 0 tables have no gray1 field, and 256
        // is used for it instead.
        if (std::uint32_t(s) >= first && std::uint32_t(s) <= last) {
            const std::uint32_t entry = pos + kGpmtEntries + (std::uint32_t(s) - first) * 16;
            if (FontU16(e, entry) != s)
                return kErrGpmtSize;
            out->size = std::uint16_t(s);
            out->gray1 = version == 1 ? FontU16(e, entry + 2) : 256;
            out->w1 = FontU16(e, entry + 4);
            out->w2 = FontU16(e, entry + 6);
            out->w3 = FontU16(e, entry + 8);
            out->level = FontU16(e, entry + 10);
            out->gray2 = FontU32(e, entry + 12);
            return 0;
        }
    }
    // The default rule.
    const std::uint16_t c = std::uint16_t(std::max(s * 30 / 4, 128));
    out->size = std::uint16_t(s);
    out->w1 = out->w2 = out->w3 = c;
    if (s < 12) {
        out->w1 = out->w2 = 100;
        out->w3 = 90;
    }
    out->gray2 = 1;
    // Sizes 16, 17 and 20 and above fall to 128, as only the listed bands differ.
    if (s < 14)
        out->gray1 = 100;
    else if (s == 14 || s == 15)
        out->gray1 = 120;
    else if (s == 18 || s == 19)
        out->gray1 = 140;
    else
        out->gray1 = 128;
    out->level = 10;
    return 0;
}

bool TuningListsSize(TFontEngine* e, const TFaceRecord* f) {
    if (f->tuningTable == 0)
        return false;
    // In mode 2 the listed pairs carry 128 added to each size. For example, a used 16 × 16 matches
    // the pair 144, 144.
    const std::int32_t add = f->renderMode == 2 ? 128 : 0;
    for (std::uint32_t i = 0; i < f->tuningSizeCount; ++i) {
        const std::uint32_t pair = f->tuningSizes + 8 * i;
        if (std::int32_t(FontU32(e, pair)) == f->usedY + add &&
            std::int32_t(FontU32(e, pair + 4)) == f->usedX + add)
            return true;
    }
    return false;
}

// "BHTT" value for a pixel size: an entry naming it (field at +fieldOffset of
// the entry), else the default ratio in units of 1/U. False without the table
// or with a zero unit.
bool BhttValue(TFontEngine* e, const TFaceRecord* f, std::int32_t y, std::uint32_t fieldOffset,
               std::uint32_t defaultOffset, std::int32_t* value) {
    const std::uint32_t pos = f->table[kTblBHTT];
    if (pos == 0)
        return false;
    const std::uint32_t entrySize = FontU32(e, pos + kBhttEntrySize);
    const std::uint32_t count =
        BoundCount(e, pos + kBhttEntries, FontU32(e, pos + kBhttCount), entrySize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = pos + kBhttEntries + i * entrySize;
        // An entry naming the exact pixel size wins over the default ratio.
        if (std::int32_t(FontU32(e, entry)) == y) {
            *value = std::int32_t(FontU32(e, entry + fieldOffset));
            return true;
        }
    }
    const std::int64_t units = FontU32(e, pos + kBhttUnits);
    if (units == 0)
        return false;
    *value = std::int32_t((std::int64_t(y) * FontU32(e, pos + defaultOffset) + units / 2) / units);
    return true;
}

// What a selection changes in the engine besides the face record.
struct TSelectionState {
    TFaceMetrics metrics;
    std::uint32_t emboldenUsed;
    std::int32_t boxWidth, boxRows;
    bool cellRelative;
    std::int32_t cellBox[4];
    std::int32_t grayLevel;
    std::int32_t strokeSizeY, strokeSizeX, strokeStyle, strokeParameter;
};

TSelectionState SaveSelectionState(const TFontEngine* e) {
    TSelectionState s{
        e->metrics,   e->emboldenUsed, e->boxWidth,    e->boxRows,     e->cellRelative,   {},
        e->grayLevel, e->strokeSizeY,  e->strokeSizeX, e->strokeStyle, e->strokeParameter};
    // The cell box is an array, so it is left empty in the initializer and copied here.
    std::copy(std::begin(e->cellBox), std::end(e->cellBox), s.cellBox);
    return s;
}

// Puts the engine back as the selection of the previous face left it: its working values,
// the stroke interpreter's size and style, and the renderer of its mode (the shared renderer
// state was set up again for the failed one).
void RestoreSelectionState(TFontEngine* e, const TSelectionState& s, TFaceRecord* previous) {
    e->metrics = s.metrics;
    e->emboldenUsed = s.emboldenUsed;
    e->boxWidth = s.boxWidth;
    e->boxRows = s.boxRows;
    e->cellRelative = s.cellRelative;
    std::copy(std::begin(s.cellBox), std::end(s.cellBox), e->cellBox);
    e->grayLevel = s.grayLevel;
    // The stroke size and style go back through their setters rather than as plain fields, so the
    // stroke interpreter sees them again.
    SetStrokeSize(e, s.strokeSizeY, s.strokeSizeX);
    SetStrokeStyle(e, s.strokeStyle, s.strokeParameter);
    e->current = previous;
    if (previous != nullptr && previous->renderer != nullptr) {
        // The renderer is set up again because the failed selection's init changed the shared
        // raster and pool.
        if (previous->renderer->init(&e->raster, &e->poolHeader) < 0) {
            previous->renderer = nullptr; // draws nothing until a selection succeeds
            return;
        }
        previous->raster = e->raster;
        previous->renderer->setBox(e->raster, previous->usedX, previous->usedY,
                                   previous->boldExtra);
    }
}

} // namespace

// With an MWDT table, the first weight comes from the y size and the other two from the x size,
// each from the given set.
int StrokeWeights(TFontEngine* e, TFaceRecord* f, int set, std::int32_t sy, std::int32_t sx,
                  std::int32_t w[3]) {
    const std::uint32_t pos = f->table[kTblMWDT];
    if (pos != 0) {
        std::int32_t wy[3], wx[3];
        if (const int r = MwdtWeights(e, pos, set, sy, wy); r < 0)
            return r;
        if (const int r = MwdtWeights(e, pos, set, sx, wx); r < 0)
            return r;
        w[0] = WEIGHT88(wy[0]);
        w[1] = WEIGHT88(wx[1]);
        w[2] = WEIGHT88(wx[2]);
        return 0;
    }
    // The information block's default table, one entry per pixel size.
    const std::uint32_t table = f->info + kInfoDefaultWeights;
    // The fallback table holds 4 bytes per pixel size, with sizes clamped to 0–255. Byte 0 of the
    // y entry and bytes 1 and 2 of the x entry are used, matching the MWDT split.
    const std::uint32_t ey = table + std::uint32_t(std::clamp(sy, 0, 255)) * 4;
    const std::uint32_t ex = table + std::uint32_t(std::clamp(sx, 0, 255)) * 4;
    w[0] = WEIGHT88(FontU8(e, ey));
    w[1] = WEIGHT88(FontU8(e, ex + 1));
    w[2] = WEIGHT88(FontU8(e, ex + 2));
    return 0;
}

void SetFaceSize(TFontEngine* e, std::int32_t ySize, std::int32_t xSize) {
    TFaceRecord* f = e->current;
    // With no face, or with unchanged sizes, SetStrokeSize is not called again.
    if (f == nullptr || (f->usedY == ySize && f->usedX == xSize))
        return;
    f->usedY = ySize;
    f->usedX = xSize;
    SetStrokeSize(e, ySize, xSize);
}

int SetGlyphSize(TFontEngine* e, std::int32_t y, std::int32_t x) {
    TFaceRecord* f = e->current;
    if (f == nullptr)
        return kErrNoFace;
    if (f->renderMode != 0 && f->renderMode != 2)
        return kErrRenderMode;
    // Face flag 1 rounds both sizes down to even. For example, 13 × 11 becomes 12 × 10.
    if (f->faceFlags & 1) {
        if (y & 1)
            --y;
        if (x & 1)
            --x;
    }
    // The requested sizes are stored before SubstituteSize and BuildLayouts, because both read
    // them from the face.
    f->requestedY = y;
    f->requestedX = x;
    std::int32_t usedY = y, usedX = x;
    if (const int r = SubstituteSize(e, f, &usedY, &usedX); r < 0)
        return r;
    // The used sizes must be in place before SelectPatchTable, which matches records against them.
    SetFaceSize(e, usedY, usedX);
    if (const int r = BuildLayouts(e, f); r < 0)
        return r;
    f->defaultY = usedY;
    f->defaultX = usedX;
    f->outputFlags &= ~1u;
    // Bold style adds one pixel per 24 of used width, but at least one, in 24.8 units. For
    // example, usedX 48 gives 512, and usedX 16 gives 256.
    f->boldExtra = (e->style & 2) ? std::max(usedX / 24, 1) * 256 : 0;
    if (const int r = SelectStrokeStyle(e, f); r < 0)
        return r;
    SetStrokeStyle(e, f->strokeStyle, f->styleParameter);
    if (const int r = SelectPatchTable(e, f); r < 0)
        return r;
    // Mode 0 takes the mono renderer, and mode 2, the only other mode that passed the check above,
    // takes the gray one. Its init prepares the engine's raster, which the face then keeps a copy
    // of.
    f->renderer = f->renderMode == 0 ? &kMonoRenderer : &kGrayRenderer;
    if (const int r = f->renderer->init(&e->raster, &e->poolHeader); r < 0)
        return r;
    f->raster = e->raster;
    f->renderer->setBox(f->raster, usedX, usedY, f->boldExtra);
    // Tuning stays on only for a listed size, outside mode 0 with style bit 1, and under the
    // identity transform.
    f->tuning = TuningListsSize(e, f);
    if (f->renderMode == 0 && (e->style & 1))
        f->tuning = false;
    if (f->transform[0] != FIX10_ONE || f->transform[1] != 0 || f->transform[2] != 0 ||
        f->transform[3] != FIX10_ONE)
        f->tuning = false;
    // Gray weights come from the smaller requested size. They are used only in mode 2 and for
    // sizes 1–255, which also keeps the index into gray in range.
    const std::int32_t s = std::min(x, y);
    if (f->renderMode == 2 && s >= 1 && s <= 255) {
        TGraySizeEntry entry{};
        if (const int r = GraySizeEntry(e, f, s, &entry); r < 0)
            return r;
        f->gray[s] = entry;
        f->w1 = f->normalW1 = entry.w1;
        f->w2 = f->normalW2 = entry.w2;
        f->w3 = f->normalW3 = entry.w3;
        f->boldW1 = f->boldW2 = f->boldW3 = 0;
        f->gray1 = entry.gray1;
        f->gray2 = entry.gray2;
        if (!e->grayLevelFixed)
            e->grayLevel = entry.level;
    } else {
        // Flag 0x04 from the TFST record selects the requested sizes for the weight lookup instead
        // of the substituted ones.
        const std::int32_t sy = f->tfstRequested ? y : usedY, sx = f->tfstRequested ? x : usedX;
        std::int32_t w[3];
        if (const int r = StrokeWeights(e, f, 1, sy, sx, w); r < 0)
            return r;
        // The normal weights are kept; in bold style weight set 4 gives the working ones.
        f->w1 = f->normalW1 = w[0];
        f->w2 = f->normalW2 = w[1];
        f->w3 = f->normalW3 = w[2];
        f->boldW1 = f->boldW2 = f->boldW3 = 0;
        if (e->style & 2) {
            if (const int r = StrokeWeights(e, f, 4, sy, sx, w); r < 0)
                return r;
            f->w1 = f->boldW1 = w[0];
            f->w2 = f->boldW2 = w[1];
            f->w3 = f->boldW3 = w[2];
        }
    }
    // The box is computed from the requested sizes and the weights just chosen.
    GetBitmapBox(e, x, y, &e->boxWidth, &e->boxRows);
    e->cellRelative = (e->extraOptions & 0x100) != 0;
    if (e->cellRelative) {
        e->cellBox[0] = e->cellBox[1] = 0;
        e->cellBox[2] = x;
        e->cellBox[3] = y;
    }
    // Style bits 1, 4 and 8 turn off cell-relative output, although the cell box set above is
    // kept.
    if (e->style & (1 | 4 | 8))
        e->cellRelative = false;
    return 0;
}

bool SameSelectionInputs(const TSelection& a, const TSelection& b) {
    // An invalid selection on either side never matches, so clearing valid forces the next
    // ApplySelection to do its work.
    return a.valid && b.valid && a.face == b.face && a.xSize == b.xSize && a.ySize == b.ySize &&
           a.renderMode == b.renderMode && a.style == b.style && a.embolden == b.embolden &&
           a.output == b.output && a.codePageSelector == b.codePageSelector && a.spare == b.spare &&
           a.options == b.options && a.extraOptions == b.extraOptions;
}

int ApplySelection(TFontEngine* e) {
    const TSelection inputs = CurrentInputs(e);
    if (SameSelectionInputs(inputs, e->remembered))
        return 0;
    const TSelection before = e->remembered;
    // The inputs are remembered before the work, and every failure path below clears valid again.
    e->remembered = inputs;
    TFaceRecord* f = FindFace(e, e->face);
    if (f == nullptr) {
        // A failed selection is not remembered, so the next call tries again.
        e->remembered.valid = false;
        return kErrNoFace;
    }
    TFaceRecord* previous = e->current;
    // A failed selection leaves the face and the engine as the last good selection made them.
    const TFaceRecord savedFace = *f;
    const TSelectionState savedState = SaveSelectionState(e);
    f->renderMode = e->renderMode;
    f->faceFlags = e->options;
    if ((e->style & 8) || (e->extraOptions & 0x80))
        f->faceFlags |= 8;
    if (e->extraOptions & 0x200)
        f->faceFlags |= 1;
    // Embolden values of 128 and above, or style bit 8, are reduced to 1.
    e->emboldenUsed = (e->embolden >= 128 || (e->style & 8)) ? 1 : e->embolden;
    e->metrics = f->metricsRecord;
    e->current = f;
    std::int32_t y = e->ySize, x = e->xSize;
    // SRSZ substitution applies only to square sizes. It compares and replaces both sizes from the
    // low 16 bits of each pair, taking the first match, and the pair count is capped at kSrszMax.
    if (x == y) {
        const std::int64_t srsz = LookupFaceTable(e, f, kTables[kTblSRSZ].tag);
        if (srsz > 0) {
            const std::uint32_t pos = std::uint32_t(srsz);
            const std::uint32_t count = std::min(FontU32(e, pos + kSrszCount), kSrszMax);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t pair = pos + kSrszPairs + 8 * i;
                if (std::int32_t(FontU32(e, pair) & 0xFFFF) == y) {
                    y = x = std::int32_t(FontU32(e, pair + 4) & 0xFFFF);
                    break;
                }
            }
        }
    }
    const int result = SetGlyphSize(e, y, x);
    if (result < 0) {
        e->remembered.valid = false;
        *f = savedFace;
        RestoreSelectionState(e, savedState, previous);
        return result;
    }
    const std::int64_t ebgm = LookupFaceTable(e, f, kTables[kTblEBGM].tag);
    const std::int64_t ebmm = LookupFaceTable(e, f, kTables[kTblEBMM].tag);
    // A lookup result that is not positive records the table as absent, with 0.
    e->ebgm = ebgm > 0 ? std::uint32_t(ebgm) : 0;
    e->ebmm = ebmm > 0 ? std::uint32_t(ebmm) : 0;
    // The code cache is cleared only when the face changes or no earlier selection was valid, so a
    // new size of the same face keeps it.
    if (!before.valid || before.face != e->face) {
        std::fill(std::begin(e->codeCache), std::end(e->codeCache), kCodeCacheEmpty);
    }
    return result;
}

int GetLineHeight(TFontEngine* e) {
    const TFaceRecord* f = e->current;
    if (f == nullptr)
        return 0;
    // The engine's requested y size is used here, not the face's substituted one.
    const std::int32_t y = e->ySize;
    std::int32_t height;
    if (BhttValue(e, f, y, 8, kBhttLine, &height))
        return height;
    const TFaceMetrics& m = f->metricsRecord;
    // The font's ascent and descent are scaled to pixels, and adding half of unitsPerEm before the
    // shift rounds the result.
    height = std::int32_t((std::int64_t(y) * (m.ascent + m.descent) + f->unitsPerEm / 2) >>
                          f->unitShift);
    if (e->style & 4)
        height += std::int32_t(e->emboldenUsed);
    return height;
}

int GetBitmapBox(TFontEngine* e, std::int32_t x, std::int32_t y, std::int32_t* width,
                 std::int32_t* rows) {
    const TFaceRecord* cur = e->current;
    if (cur == nullptr)
        return kErrNoFace;
    std::int64_t w = 0, h = 0;
    // The box must hold the largest glyph of every loaded face, so each face's bounding box is
    // scaled and the maximum is kept. Adding the unit minus one before the shift rounds up.
    for (int i = 0; i < e->faceCount; ++i) {
        const TFaceRecord* f = e->faces[i];
        const TFaceMetrics& m = f->metricsRecord;
        const std::int64_t fw =
            ((std::int64_t(m.boxXMax) - m.boxXMin) * x + f->outlineUnit - 1) >> f->unitShift;
        const std::int64_t fh =
            ((std::int64_t(m.boxYMax) - m.boxYMin) * y + f->unitsPerEm - 1) >> f->unitShift;
        w = std::max(w, fw);
        h = std::max(h, fh);
    }
    // Style bit 1 widens the box by an amount derived from the height through FixMul10Wide with
    // 255.
    if (e->style & 1)
        w += FixMul10Wide(std::int32_t(h), 255);
    // Twice each stroke weight is added, in 1/256 pixel rounded up: w2 goes to the width and w1 to
    // the height. For example, w2 384 adds (768 + 255) / 256 = 3.
    w += (2 * std::int64_t(cur->w2) + 255) / 256;
    h += (2 * std::int64_t(cur->w1) + 255) / 256;
    w += 3;
    h += 3;
    if (e->style & (4 | 8)) {
        w += 2 * std::int64_t(e->emboldenUsed);
        h += 2 * std::int64_t(e->emboldenUsed);
    }
    // The box is never smaller than the requested size.
    w = std::max<std::int64_t>(w, x);
    h = std::max<std::int64_t>(h, y);
    // Mode 0 turns the width into bytes per row, so 20 pixels become 3 bytes, while mode 3 triples
    // it.
    if (cur->renderMode == 0)
        w = (w + 7) / 8;
    else if (cur->renderMode == 3)
        w *= 3;
    std::int32_t bhttRows;
    // A BHTT row count replaces the computed height even when it is smaller.
    if (BhttValue(e, cur, y, 4, kBhttRows, &bhttRows))
        h = bhttRows;
    *width = std::int32_t(std::clamp<std::int64_t>(w, 0, 0x7FFF));
    *rows = std::int32_t(std::clamp<std::int64_t>(h, 0, 0x7FFF));
    // Both results are clamped to 0–0x7FFF, and success returns 1 rather than 0.
    return 1;
}
