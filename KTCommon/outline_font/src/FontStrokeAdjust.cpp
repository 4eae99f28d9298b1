// Stroke size adjustment and stroke separation.
//
// Size adjustment: a glyph may carry a program (table "KJHT") of entries, each
// a pixel-size range and one op, that moves the stroke points of its
// components, changes widths, leaves components out or gives them an end
// style. Entries for gray mode come first, then those for 1-bit mode. The ops
// work on a copy of the component list ("work records": the loaded
// coordinates, the current ones and accumulated moves); at the end keep bits,
// moves and deferred pixel snaps are applied and the records written back.
//
// Separation: two trackers (y edges of horizontal strokes, x edges of vertical
// ones) record every stroke edge of a trial stroking pass. Finishing a tracker
// marks each recorded stroke (a pair of edges at one cross coordinate) that
// has a neighbour one pixel away in the tracker's direction whose extent
// overlaps; the real pass then nudges the marked strokes half a pixel away
// from that neighbour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontStroke.h"

using namespace ofmt;

namespace {

// Byte offsets inside the size-adjustment table: the first and last glyph numbers it covers, the
// base size that entry sizes are counted from, and an array of 32-bit block offsets with one slot
// for each run of 32 glyphs.
constexpr std::uint32_t kKjhtFirst = 16, kKjhtLast = 20, kKjhtBase = 24, kKjhtIndex = 92;
// The reader's end bound. Past it, U8 returns 0 and sets the over flag instead of reading further.
constexpr std::uint32_t kMaxAdjustProgram = 4096; // bytes read of one glyph's program
// Points per component count point 0 (the component's own x, y) plus up to eight more, so keep
// bits 0 to 8 can matter. At most eight late snaps are stored per component, and any beyond that
// are dropped.
constexpr int kMaxPoints = 9, kMaxWidths = 8, kMaxDeferred = 8;
// Tracker rows are cross coordinates >> 8; a nudge is 128 units, the same
// grid the edge snapping of the interpreter uses.
constexpr std::int32_t kPixelShift = 8, kHalfPixel = 128;

// Tests bit i of the mark bitmap; an index outside the entry range counts as unmarked.
bool Marked(const TStrokeTracker* t, std::int32_t i) {
    return i >= 0 && i < kTrackerEntries && (t->marks[i / 8] >> (i % 8)) & 1;
}

} // namespace

// ---- trackers ----

void ResetTracker(TStrokeTracker* t, std::int32_t mode) {
    // Zeroing clears the entries, marks, cursor, change counter and the paused and haveLast flags,
    // so only the mode survives a reset.
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->mode = mode;
}

// Gives the offset for the stroke now being drawn. Modes 1 and 2 are the separation pass left by
// FinishTracker. Modes 5 and 6 come from SetTrackerMode: their first two distinct cross
// coordinates after the reference (d = 0 or 1) get a half-pixel push. Every other mode yields 0.
std::int32_t NudgeStroke(TStrokeTracker* t, std::int32_t cross) {
    (void)cross;
    switch (t->mode) {
    case 1:
    case 2:
        // Away from the neighbour: direction 1 found it one pixel beyond.
        if (!t->paused && t->cursor < t->count && Marked(t, t->cursor))
            return t->mode == 1 ? -kHalfPixel : kHalfPixel;
        return 0;
    case 5:
    case 6: {
        // changes counts distinct cross coordinates; reference is its value when the mode was set.
        // For example, reference 4 and changes 5 gives d = 1, so the stroke is still nudged.
        const std::int32_t d = t->changes - t->reference;
        if (d == 0 || d == 1)
            return t->mode == 5 ? kHalfPixel : -kHalfPixel;
        return 0;
    }
    default:
        return 0;
    }
}

void RecordStroke(TStrokeTracker* t, std::int32_t cross, std::int32_t along) {
    // Bit 4 (a SetTrackerMode mode) or bit 8 (recording) counts changes of cross coordinate. For
    // example, crosses 300, 300, 556 raise changes twice: on the first edge, when there is no last
    // value yet, and again on the third.
    if (t->mode & 12) {
        if (!t->haveLast || cross != t->last)
            ++t->changes;
        t->last = cross;
        t->haveLast = true;
    }
    if (t->mode & 8) {
        // A full list keeps what it holds: later strokes are not separated.
        if (t->count < kTrackerEntries) {
            t->entries[t->count][0] = cross;
            t->entries[t->count][1] = along;
            ++t->count;
        }
    } else if (!t->paused && (t->mode == 1 || t->mode == 2)) {
        ++t->cursor;
    }
}

// Consecutive entries with equal cross coordinates form one stroke. A stroke is marked, both of
// its edges, when another stroke lies in the next pixel row in the tracker's direction and their
// along ranges overlap. Direction 0 or 3 marks nothing.
void FinishTracker(TStrokeTracker* t) {
    std::memset(t->marks, 0, sizeof t->marks);
    const std::int32_t direction = t->mode & 3;
    if (direction == 1 || direction == 2) {
        const std::int32_t n = t->count;
        auto isPair = [&](std::int32_t i) {
            return i + 1 < n && t->entries[i][0] == t->entries[i + 1][0];
        };
        std::int32_t i = 0;
        while (i < n) {
            if (!isPair(i)) {
                ++i;
                continue;
            }
            // For example, direction 1 with a stroke at cross 0x300 (row 3) spanning 10..40 and
            // another at 0x410 (row 4) spanning 30..60: 3 == 4 - 1 and the ranges overlap, so the
            // first stroke is marked.
            const std::int32_t row = t->entries[i][0] >> kPixelShift;
            const std::int32_t lo = std::min(t->entries[i][1], t->entries[i + 1][1]);
            const std::int32_t hi = std::max(t->entries[i][1], t->entries[i + 1][1]);
            bool found = false;
            // j walks the same greedy pairing as i, starting from 0, so both loops see identical
            // strokes; each unpaired entry is passed over one at a time.
            for (std::int32_t j = 0; j < n && !found;) {
                if (!isPair(j)) {
                    ++j;
                    continue;
                }
                const std::int32_t other = t->entries[j][0] >> kPixelShift;
                const bool beside = direction == 1 ? row == other - 1 : row == other + 1;
                const std::int32_t lo2 = std::min(t->entries[j][1], t->entries[j + 1][1]);
                const std::int32_t hi2 = std::max(t->entries[j][1], t->entries[j + 1][1]);
                if (j != i && beside && lo <= hi2 && lo2 <= hi)
                    found = true;
                j += 2;
            }
            if (found) {
                t->marks[i / 8] |= std::uint8_t(1u << (i % 8));
                t->marks[(i + 1) / 8] |= std::uint8_t(1u << ((i + 1) % 8));
            }
            i += 2;
        }
    }
    // Dropping bit 8 ends recording: later RecordStroke calls advance the cursor instead of
    // appending. The direction bits stay, so NudgeStroke uses modes 1 and 2.
    t->mode &= ~8;
    t->cursor = 0;
}

// A style of 1 to 3 sets trackerY to style | 4; a larger style sets trackerX to (style >> 2) | 4.
// For example, 8 gives mode 6. Both trackers are paused, so separation nudges and cursors stop
// until the restore. Returns the old mode for RestoreTrackerMode.
std::int32_t SetTrackerMode(TStrokeInterp* s, std::int32_t style, std::int32_t parameter) {
    (void)parameter;
    if (style <= 0)
        return 0;
    s->trackerX.paused = s->trackerY.paused = true;
    TStrokeTracker* t = style <= 3 ? &s->trackerY : &s->trackerX;
    const std::int32_t value = style <= 3 ? style : style >> 2;
    const std::int32_t saved = t->mode;
    t->mode = value | 4;
    // Restarting the count here makes NudgeStroke in modes 5 and 6 measure from this call.
    t->reference = t->changes;
    return saved;
}

// Must be called with the same style that was given to SetTrackerMode, so that the same tracker
// gets its saved mode back. Both trackers are unpaused.
void RestoreTrackerMode(TStrokeInterp* s, std::int32_t style, std::int32_t saved) {
    if (style <= 0)
        return;
    s->trackerX.paused = s->trackerY.paused = false;
    (style <= 3 ? s->trackerY : s->trackerX).mode = saved;
}

// ---- size adjustment ----

namespace {

// A component's working copy. Point 0 is the component's x, y and points 1 and up are its extra
// points. Keep bit k resets point k to its partner's loaded position at application. Each deferred
// record holds the op, c1, p1 and p2 of a late snap.
struct TWork {
    std::int32_t points, widths;
    std::uint32_t keep;
    std::int32_t x[kMaxPoints], y[kMaxPoints];   // current
    std::int32_t lx[kMaxPoints], ly[kMaxPoints]; // loaded
    std::int32_t mx[kMaxPoints], my[kMaxPoints]; // moves
    std::uint8_t width[kMaxWidths];              // bytes, as the component keeps them
    bool leftOut;
    std::int32_t endStyle, endParameter;
    std::int32_t deferred;
    std::uint8_t defer[kMaxDeferred][5];
};

// Reads a glyph's program byte by byte from at up to end. It applies the ops to the work records
// and gathers the separation flags (ops 20-23) and a cancel (op 28).
struct Adjuster {
    TFontEngine* e = nullptr;
    std::uint32_t at = 0, end = 0;
    bool over = false;
    TWork* work = nullptr;
    std::int32_t count = 0;
    std::int32_t ySize = 0, xSize = 0, base = 0;
    std::uint32_t flags = 0;
    bool cancelled = false;

    // Reading past the end yields 0 and sets over. Callers check over rather than each value.
    std::uint32_t U8() {
        if (at >= end) {
            over = true;
            return 0;
        }
        return FontU8(e, at++);
    }
    std::int32_t S8() { return std::int8_t(std::uint8_t(U8())); }
    // Little-endian: the first byte is the low half.
    std::int32_t S16() {
        const std::uint32_t lo = U8(), hi = U8();
        return std::int16_t(std::uint16_t(lo | hi << 8));
    }
    std::uint32_t Count() {
        const std::uint32_t c = U8();
        return c;
    }

    TWork* Component(std::uint32_t c) { return c < std::uint32_t(count) ? &work[c] : nullptr; }
    bool Point(std::uint32_t c, std::uint32_t p) {
        return c < std::uint32_t(count) && p < std::uint32_t(work[c].points);
    }
    // Points 0 and 1 pair with each other; any later point k pairs with k - 1. For example, 3
    // pairs with 2, and 2 pairs with 1.
    static std::uint32_t Partner(std::uint32_t k) { return k == 0 ? 1 : k == 1 ? 0 : k - 1; }

    // Signed n-bit field with its escape to the next signed byte.
    std::int32_t Field(std::uint32_t v, int bits, std::uint32_t escape) {
        // For example, with 3 bits, v = 5 gives 5 - 8 = -3 and v = 4 escapes. With 5 bits, 0x1F
        // gives -1 and 0x10 escapes.
        if (v == escape)
            return S8();
        const std::int32_t sign = 1 << (bits - 1);
        return std::int32_t(v & ((1u << bits) - 1)) - ((v & std::uint32_t(sign)) ? 2 * sign : 0);
    }

    // The size ramp of a point move: (dx, dy) of the step landing on the size.
    void Ramp(std::int32_t lower, std::int32_t upper, std::int32_t* dx, std::int32_t* dy) {
        // Each byte is one step upward from lower, and a zero byte ends the ramp. Only steps whose
        // running size lands exactly on ySize add their x, y. The bytes are consumed whether or
        // not they apply, which keeps the stream aligned when an op is stepped over.
        std::int32_t size = lower;
        while (!over && size < upper) {
            const std::uint32_t b = U8();
            if (b == 0)
                break;
            std::int32_t step, x, y;
            if ((b & 0xC0) == 0xC0) {
                const std::uint32_t b2 = U8();
                step = std::int32_t(b2 >> 5) + ((b & 0x20) ? 8 : 0);
                if (step == 15)
                    step = std::int32_t(U8());
                x = Field(b & 0x1F, 5, 0x10);
                y = Field(b2 & 0x1F, 5, 0x10);
            } else {
                // Short form: the top two bits are the step (0 to 2 here) and two 3-bit fields
                // give x, y. For example, 0x4A is step 1, x 1, y 2.
                step = std::int32_t(b >> 6);
                x = Field((b >> 3) & 7, 3, 4);
                y = Field(b & 7, 3, 4);
            }
            size += step;
            if (size == ySize) {
                *dx += x;
                *dy += y;
            }
        }
    }

    // Snap of op 16-19: moves (c2, p2) so that the reference falls on a pixel centre. A late
    // snap's reference carries its moves (each up to 32,767): its product with the size needs
    // 64 bits.
    std::int32_t Snap(std::int32_t ref, std::int32_t size) {
        // Clamping to 1 keeps the division defined for a zero or negative size.
        size = std::max(size, 1);
        // For example, ref 100 at size 3: 300 % 256 = 44, and (44 - 128) / 3 = -28. Subtracting it
        // moves the point by +28, which puts the reference at 128 * 3 = 384, i.e. 256 + 128, a
        // pixel centre. Truncating division can leave it short by less than one unit.
        return std::int32_t(((std::int64_t(ref) * size) % 256 + 256) % 256 - 128) / size;
    }

    // One op; apply false only steps over it. False at an end-of-program op.
    bool Op(bool apply, std::int32_t lower, std::int32_t upper) {
        const std::uint32_t o = U8();
        if (over)
            return false;
        if (o >= 0x80) {
            // Point move: bits 2-6 pick the component (31 escapes to a byte) and bits 0-1 the
            // point (3 escapes). Every operand is read before apply is checked, so stepping over
            // consumes the same bytes.
            std::uint32_t c = (o >> 2) & 31, p = o & 3;
            if (c == 31)
                c = U8();
            if (p == 3)
                p = U8();
            std::int32_t dx = S8();
            if (dx == -128)
                dx = S16();
            std::int32_t dy = S8();
            if (dy == -128)
                dy = S16();
            // The low bit of the encoded dx flags a size ramp. For example, a byte of 7 means a
            // ramp with dx 3. A ramp is only read when the entry spans a range.
            const bool ramp = dx & 1;
            dx >>= 1;
            if (ramp && lower < upper)
                Ramp(lower, upper, &dx, &dy);
            if (apply && Point(c, p)) {
                // Moves accumulate and are added only after the keep bits, so a move lands on top
                // of any reset.
                work[c].mx[p] += dx;
                work[c].my[p] += dy;
            }
            return true;
        }
        switch (o) {
        case 1: {
            const std::uint32_t c = U8();
            if (apply && Component(c))
                work[c].leftOut = true;
            return true;
        }
        case 2: {
            const std::uint32_t c = U8(), k = U8() & 31;
            if (apply && Component(c))
                work[c].keep |= 1u << k;
            return true;
        }
        case 3:
            U8();
            U8();
            U8();
            return true;
        case 5: {
            const std::uint32_t c = U8(), k = U8();
            const std::int32_t v = std::int32_t(U8());
            // A byte add: a value above 127 narrows the stroke.
            if (apply && Component(c) && k < std::uint32_t(work[c].widths))
                work[c].width[k] = std::uint8_t(work[c].width[k] + v);
            return true;
        }
        case 6:
        case 7:
        case 8: {
            const std::uint32_t c = U8(), p = U8();
            if (!apply || !Point(c, p) || !Point(c, Partner(p)))
                return true;
            TWork& w = work[c];
            const std::uint32_t q = Partner(p);
            if (o == 6) {
                w.y[p] = w.ly[q];
            } else if (o == 7) {
                w.x[p] = w.lx[q];
            } else {
                // Op 8 puts p on a 45-degree diagonal from its partner, keeping the loaded length.
                // For example, p (10, 0) and q (0, 0) give r = round(10 / 1.414) = 7, so p becomes
                // (7, 7); a zero difference counts as positive.
                const double dx = w.lx[p] - w.lx[q], dy = w.ly[p] - w.ly[q];
                const std::int32_t r =
                    std::int32_t(std::lround(std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0)));
                w.x[p] = w.lx[q] + (dx < 0 ? -r : r);
                w.y[p] = w.ly[q] + (dy < 0 ? -r : r);
            }
            return true;
        }
        case 9: {
            const std::uint32_t c1 = U8(), c2 = U8();
            if (!apply || c1 == c2 || !Component(c1) || !Component(c2))
                return true;
            // Both components get the average of their loaded points, pairing them point by point
            // up to the shorter count.
            for (std::int32_t k = 0; k < work[c1].points && k < work[c2].points; ++k) {
                const std::int32_t ax = (work[c1].lx[k] + work[c2].lx[k]) / 2;
                const std::int32_t ay = (work[c1].ly[k] + work[c2].ly[k]) / 2;
                work[c1].x[k] = work[c2].x[k] = ax;
                work[c1].y[k] = work[c2].y[k] = ay;
            }
            return true;
        }
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19: {
            const std::uint32_t c1 = U8(), p1 = U8(), c2 = U8(), p2 = U8();
            if (!apply || !Point(c1, p1) || !Point(c2, p2))
                return true;
            TWork& a = work[c1];
            TWork& b = work[c2];
            switch (o) {
            case 10:
            case 11:
            case 12: {
                // Ops 10-12 join two points at their loaded midpoint: 10 on both axes, 11 on x
                // only, 12 on y only. Ops 13-15 copy a's loaded point to b: 13 both, 14 x only, 15
                // y only.
                const std::int32_t mx = (a.lx[p1] + b.lx[p2]) / 2, my = (a.ly[p1] + b.ly[p2]) / 2;
                if (o != 12)
                    a.x[p1] = b.x[p2] = mx;
                if (o != 11)
                    a.y[p1] = b.y[p2] = my;
                break;
            }
            case 13:
            case 14:
            case 15:
                if (o != 15)
                    b.x[p2] = a.lx[p1];
                if (o != 14)
                    b.y[p2] = a.ly[p1];
                break;
            case 16:
                // An immediate snap measures the loaded reference. Ops 18 and 19 are stored
                // instead and later measure the current reference, after all moves.
                b.x[p2] = b.lx[p2] - Snap(a.lx[p1], xSize);
                break;
            case 17:
                b.y[p2] = b.ly[p2] - Snap(a.ly[p1], ySize);
                break;
            default:
                if (b.deferred < kMaxDeferred) {
                    std::uint8_t* d = b.defer[b.deferred++];
                    d[0] = std::uint8_t(o);
                    d[1] = std::uint8_t(c1);
                    d[2] = std::uint8_t(p1);
                    d[3] = std::uint8_t(p2);
                }
                break;
            }
            return true;
        }
        case 20:
        case 21:
        case 22:
        case 23: {
            // Ops 20 and 21 set trackerX directions 2 and 1, and ops 22 and 23 set trackerY
            // directions 2 and 1, through bits 0-1 and 2-3. Setting both directions of one axis
            // gives 3, which marks nothing.
            static constexpr std::uint32_t kFlags[4] = {2, 1, 8, 4};
            if (apply)
                flags |= kFlags[o - 20];
            return true;
        }
        case 24:
        case 25:
        case 26:
        case 27: {
            // A component given an end style is left out of the trial separation pass.
            static constexpr std::int32_t kStyles[4] = {8, 2, 4, 1};
            const std::uint32_t c = U8(), parameter = U8();
            if (apply && Component(c)) {
                work[c].endStyle = kStyles[o - 24];
                work[c].endParameter = std::int32_t(parameter);
            }
            return true;
        }
        case 28:
            if (apply)
                cancelled = true;
            // An applied cancel ends the program; one that is stepped over does not.
            return apply ? false : true;
        default:
            // Op 0 and any code not listed end the program.
            return false;
        }
    }

    // One entry: false when the program ends here.
    bool Entry(bool stepOnly, bool* ended) {
        const std::uint32_t a = U8();
        std::int32_t upper, lower;
        if (a & 0x80) {
            // The high bit gives a single size, base + the low 7 bits. Otherwise bits 3-6 give
            // upper (15 escapes to a byte) and bits 0-2 give the distance down to lower (7
            // escapes), with 0 meaning every size up to upper. For example, base 10 and 0x2B give
            // 12..15.
            upper = lower = std::int32_t(a & 0x7F) + base;
        } else {
            const std::uint32_t u = (a >> 3) & 15;
            upper = base + std::int32_t(u == 15 ? U8() : u);
            const std::uint32_t l = a & 7;
            lower = l == 0 ? 0 : upper - std::int32_t(l == 7 ? U8() : l);
        }
        if (over)
            return false;
        if (stepOnly) {
            if (!Op(false, lower, upper)) {
                *ended = true;
                return false;
            }
            return true;
        }
        // The scan stops, without reading the op, at the first entry whose upper bound lies below
        // the requested size.
        if (upper < ySize)
            return false;
        if (lower > ySize)
            return Op(false, lower, upper);
        return Op(true, lower, upper);
    }
};

} // namespace

// Runs the glyph's program for the requested size and writes the results back into the components.
// Returns 0 when there is no program or the render mode does not apply, 1 when it ran or was
// cancelled, or a negative code from the trial stroking.
int AdjustGlyphForSize(TFontEngine* e) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    auto* components = reinterpret_cast<TGlyphComponent*>(e->components);
    TStrokeInterp* s = EngineStrokeInterp(e);
    if (s != nullptr) {
        // Both trackers go idle first, so no separation is left over from an earlier glyph.
        ResetTracker(&s->trackerX, 0);
        ResetTracker(&s->trackerY, 0);
    }
    // The no-program result clears each component's skip and end style; coordinates and widths
    // stay as loaded.
    auto none = [&]() {
        for (std::int32_t i = 0; i < g.componentCount; ++i)
            components[i].skip = components[i].endStyle = 0;
        return 0;
    };
    const std::uint32_t t = f == nullptr ? 0 : f->table[kTblKJHT];
    if (t == 0 || g.componentCount == 0)
        return none();
    const std::uint32_t first = FontU32(e, t + kKjhtFirst), last = FontU32(e, t + kKjhtLast);
    const std::uint32_t glyph = g.glyphNumber;
    if (glyph < first || glyph > last)
        return none();
    const std::uint32_t gi = glyph - first;
    // One 32-bit block offset covers 32 glyphs; inside the block, a 16-bit offset per glyph leads
    // to its program. Zero at either level means no program.
    const std::uint32_t block = FontU32(e, t + kKjhtIndex + (gi / 32) * 4);
    if (block == 0 || block == kAbsent)
        return none();
    const std::uint32_t entry = FontU16(e, t + block + (gi % 32) * 2);
    if (entry == 0)
        return none();
    if (f->renderMode != 0 && f->renderMode != 2)
        return none();

    TWork work[kMaxComponents];
    const std::int32_t count = std::min<std::int32_t>(g.componentCount, kMaxComponents);
    for (std::int32_t i = 0; i < count; ++i) {
        const TGlyphComponent& c = components[i];
        TWork& w = work[i];
        std::memset(&w, 0, sizeof w);
        // At least point 0 is always present; extra points past kMaxPoints and widths past
        // kMaxWidths are neither adjusted nor written back. Components past kMaxComponents are
        // left untouched.
        w.points = std::clamp<std::int32_t>(c.points, 1, kMaxPoints);
        w.widths = std::min<std::int32_t>(c.widths, kMaxWidths);
        w.lx[0] = c.x;
        w.ly[0] = c.y;
        for (std::int32_t k = 1; k < w.points; ++k) {
            w.lx[k] = c.pointX[k - 1];
            w.ly[k] = c.pointY[k - 1];
        }
        std::memcpy(w.x, w.lx, sizeof w.x);
        std::memcpy(w.y, w.ly, sizeof w.y);
        for (std::int32_t k = 0; k < w.widths; ++k)
            w.width[k] = c.width[k];
    }
    const std::uint32_t start = t + block + entry;
    Adjuster run{e, start, start + kMaxAdjustProgram};
    if (e->imageSize != 0)
        run.end = std::min(run.end, e->imageSize);
    run.work = work;
    run.count = count;
    run.ySize = f->requestedY;
    run.xSize = f->requestedX;
    run.base = std::int32_t(FontU32(e, t + kKjhtBase) & 0xFFFF);
    // Two entry counts head the program, each escaping through 0xFF to a 16-bit little-endian
    // value.
    std::uint32_t gray = run.U8(), mono = run.U8();
    if (gray == 0xFF)
        gray = run.U8() | run.U8() << 8;
    if (mono == 0xFF)
        mono = run.U8() | run.U8() << 8;
    std::uint32_t entries = gray;
    // Mode 0 steps over the first set of entries and runs the second; mode 2 runs the first. A
    // read past the end while stepping drops the whole program.
    if (f->renderMode == 0) {
        for (std::uint32_t i = 0; i < gray; ++i) {
            bool ended = false;
            if (!run.Entry(true, &ended))
                return none();
        }
        entries = mono;
    }
    if (entries == 0)
        return none();
    for (std::uint32_t i = 0; i < entries; ++i) {
        bool ended = false;
        if (!run.Entry(false, &ended))
            break;
    }
    if (run.cancelled) {
        // A cancel clears skip and end style but keeps the loaded coordinates, so nothing of the
        // program is applied.
        none();
        return 1;
    }
    // Application: keep bits, moves, deferred snaps; then written back.
    for (std::int32_t i = 0; i < count; ++i) {
        TWork& w = work[i];
        for (std::int32_t k = 0; k < w.points; ++k) {
            if (w.keep & (1u << k)) {
                const std::int32_t q = std::int32_t(Adjuster::Partner(std::uint32_t(k)));
                if (q < w.points) {
                    w.x[k] = w.lx[q];
                    w.y[k] = w.ly[q];
                }
            }
        }
        for (std::int32_t k = 0; k < w.points; ++k) {
            w.x[k] += w.mx[k];
            w.y[k] += w.my[k];
        }
    }
    for (std::int32_t i = 0; i < count; ++i) {
        TWork& w = work[i];
        // Late snaps run only after every component has its keeps and moves, so the reference sees
        // those moves. If c1 comes before this component, its own late snaps have also been
        // applied already.
        for (std::int32_t d = 0; d < w.deferred; ++d) {
            const std::uint8_t* op = w.defer[d];
            const std::uint32_t c1 = op[1], p1 = op[2], p2 = op[3];
            if (c1 >= std::uint32_t(count) || p1 >= std::uint32_t(work[c1].points) ||
                p2 >= std::uint32_t(w.points))
                continue;
            if (op[0] == 18)
                w.x[p2] -= run.Snap(work[c1].x[p1], run.xSize);
            else
                w.y[p2] -= run.Snap(work[c1].y[p1], run.ySize);
        }
    }
    // Written coordinates are bytes: 300 becomes 255 and -5 becomes 0.
    auto byte = [](std::int32_t v) { return std::uint8_t(std::clamp(v, 0, 255)); };
    for (std::int32_t i = 0; i < count; ++i) {
        TGlyphComponent& c = components[i];
        const TWork& w = work[i];
        c.x = byte(w.x[0]);
        c.y = byte(w.y[0]);
        for (std::int32_t k = 1; k < w.points; ++k) {
            c.pointX[k - 1] = byte(w.x[k]);
            c.pointY[k - 1] = byte(w.y[k]);
        }
        for (std::int32_t k = 0; k < w.widths; ++k)
            c.width[k] = w.width[k];
        c.skip = w.leftOut ? 1 : 0;
        c.endStyle = std::uint8_t(w.endStyle);
        c.endParameter = std::uint8_t(w.endParameter);
    }
    // Separation needs at least one flag from ops 20-23 and a stroke interpreter.
    if (run.flags == 0 || s == nullptr)
        return 1;
    // Separation: a trial stroking pass records the strokes.
    ResetTracker(&s->trackerX, std::int32_t(run.flags & 3) | 8);
    ResetTracker(&s->trackerY, std::int32_t((run.flags >> 2) & 3) | 8);
    StrokeSetStyle(s, e->strokeStyle, e->strokeParameter);
    TGlyphOutline trial;
    trial.flags = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const TGlyphComponent& c = components[i];
        // Left-out components, components with an end style, and codes outside the face's stroke
        // range add no edges.
        if (c.skip || c.endStyle != 0 || c.code < f->strokeFirst || c.code > f->strokeLast)
            continue;
        // The outline is reset per component, so only the trackers keep anything from the trial.
        trial.pointCount = trial.contourCount = trial.groupCount = 0;
        if (const int r = StrokeComponent(e, c, &trial); r < 0)
            return r;
    }
    // Finishing computes the marks and switches both trackers to nudging for the real pass.
    FinishTracker(&s->trackerX);
    FinishTracker(&s->trackerY);
    return 1;
}
