// The stroke program interpreter.
//
// Scaling: with both pixel sizes at most 126 (the small-size flag) one em is
// 128 output units per pixel; larger sizes compute in 8 units per pixel and
// shift the output left by 4. Program coordinates are 13-bit fractions of the
// em, curve parameters 14-bit fractions, stroke points 7-bit fractions of the
// em and stroke widths 8-bit fractions of the weighted em.
//
// The outline buffer holds 120 slots of (y, x): slot 1 (values 2, 3) and slot
// 118 (values 236, 237) the stroke's start point; side A writes upwards from
// value 4, side B downwards from 234. Along a finished contour the slots
// alternate between on-curve points and control slots (a quadratic control
// point, or the empty mark). CLOSE makes both sides meet on that alternation
// (copying the other side's last point over when the parities disagree) and
// the emitter walks start, side A, then side B back to the start.
//
// Generators (AXIS, REL, BOX, BOXM, FOOT, FOOTM) write a run of points from
// (t, u) parameter pairs in a frame spanned by two registers; an odd point
// between two read pairs lies halfway between them.
#include <algorithm>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontStroke.h"

namespace {

// The empty mark is INT32_MIN, a value no S16 result (-32768..32767) or Bound result (at most 2^24
// in size) can equal, so a y equal to it separates empty slots from points.
constexpr std::int32_t kMark = std::int32_t(0x80000000u);
// These are the first free value indices of each side, just inside the start slots. A grows upward
// and B downward, and Room keeps them from crossing.
constexpr std::int32_t kSideAFirst = 4, kSideBFirst = 234;
constexpr std::int32_t kStartA = 2, kStartB = 236, kEndMark = 238;
constexpr std::int32_t kUnit = 16; // 1/8 pixel in output units

// The instructions that keep full sums (ADDY32, UPY-DOWNX) hold a register to +-2^24 output
// units, over a thousand ems at any size: every frame, normal and edge then computes in 64
// bits without overflow, and no register can hold the empty mark.
constexpr std::int64_t kRegisterLimit = std::int64_t(1) << 24;

// Keeps the low 16 bits as a signed value, wrapping rather than clamping: 40000 becomes -25536 and
// -32769 becomes 32767.
std::int32_t S16(std::int64_t v) {
    return std::int16_t(std::uint16_t(std::uint64_t(v) & 0xFFFF));
}

// Clamps a full sum to +-2^24 instead of wrapping it. The accumulating instructions (0xB4,
// 0xB8..0xBB) use it, so 2^24 + 16 stays 2^24.
std::int32_t Bound(std::int64_t v) {
    return std::int32_t(std::clamp(v, -kRegisterLimit, kRegisterLimit));
}

// A view over the caller's TStrokeInterp whose members read and write that struct directly, so the
// program counter, registers, sides and error live on between Loop calls and between
// RunStrokeProgram calls.
struct Interp {
    TStrokeInterp& s;

    // Only the first error code is kept. Setting done to -1 ends Loop's while at its next test.
    void Fail(int code) {
        if (s.error == 0)
            s.error = code;
        s.done = -1;
    }
    bool Failed() const { return s.error != 0; }

    // Reads a little-endian word at pc. Past length it fails with kStrokeErrOverrun and returns 0
    // without moving pc, so callers test Failed() before using the value.
    std::int32_t Word() {
        if (s.pc + 2 > s.length) {
            Fail(kStrokeErrOverrun);
            return 0;
        }
        const std::int32_t w = s.program[s.pc] | s.program[s.pc + 1] << 8;
        s.pc += 2;
        return w;
    }
    // Sign-extends the word: 0xFFFD reads as -3.
    std::int32_t Imm() { return std::int16_t(std::uint16_t(Word())); }
    // Scales a 13-bit em fraction by the size scale. With sy = 3072 (24 pixels, small), 4096 (half
    // an em) gives 4096*3072>>13 = 1536, twelve pixels of 128 units.
    std::int32_t Y(std::int32_t w) const { return S16((std::int64_t(w) * s.sy) >> 13); }
    std::int32_t X(std::int32_t w) const { return S16((std::int64_t(w) * s.sx) >> 13); }

    // A register index that must leave room for index + 1.
    bool Pair(std::int32_t k) {
        // Registers run 0..15, so 14 is the last valid pair start, and 15 fails with
        // kStrokeErrRegister.
        if (k + 1 > 15) {
            Fail(kStrokeErrRegister);
            return false;
        }
        return true;
    }

    // ---- writing on the sides ----
    void Put(std::int32_t at, std::int32_t y, std::int32_t x) {
        // Writes y at value index at and x at at + 1. There is no bounds check; callers supply
        // indices inside the buffer.
        s.outline[at] = y;
        s.outline[at + 1] = x;
    }
    // Room for one more slot on the side being written: the sides never meet.
    bool Room(bool sideA) {
        // Side A may write while its cursor is at most B's, and B while its cursor is at least
        // A's. The two can reach the same slot but never pass it.
        if (sideA ? s.sideA <= s.sideB : s.sideB >= s.sideA)
            return true;
        Fail(kStrokeErrSide);
        return false;
    }
    // Writes at the side's cursor and then moves it one slot (two values) away from its start
    // slot. Without room the stroke fails and nothing is written.
    void WriteSlot(bool sideA, std::int32_t y, std::int32_t x) {
        if (!Room(sideA))
            return;
        std::int32_t& c = sideA ? s.sideA : s.sideB;
        Put(c, y, x);
        c += sideA ? 2 : -2;
    }
    // In marker frames every point is preceded by an empty control slot, keeping the points on the
    // on-curve alternation.
    void WritePoint(bool sideA, const TStrokePoint& p) {
        if (s.marker)
            WriteSlot(sideA, kMark, 0);
        WriteSlot(sideA, p.y, p.x);
    }
    // The last point written on a side and the nearest earlier one that differs
    // (empty slots skipped); false when the side holds fewer.
    bool LastPoints(bool sideA, TStrokePoint* c, TStrokePoint* d) {
        // The cursor is the next free value, so one step back is the last written slot. The scan
        // ends after the start slot (2 for A, 236 for B), so the start counts as a point. Example:
        // A holding point P at 4 and a mark at 6 gives c = P and d = the start point, if that
        // differs.
        const std::int32_t step = sideA ? -2 : 2;
        std::int32_t at = (sideA ? s.sideA : s.sideB) + step;
        auto inside = [&](std::int32_t v) { return sideA ? v >= kStartA : v <= kStartB; };
        while (inside(at) && s.outline[at] == kMark)
            at += step;
        if (!inside(at))
            return false;
        *c = {s.outline[at], s.outline[at + 1]};
        *d = *c;
        for (at += step; inside(at); at += step) {
            if (s.outline[at] == kMark)
                continue;
            const TStrokePoint p{s.outline[at], s.outline[at + 1]};
            if (p.y != c->y || p.x != c->x) {
                *d = p;
                return true;
            }
        }
        // When every earlier point equals the last one, d stays a copy of c.
        return true;
    }

    // ---- generators ----
    enum class Frame { Axis, Relative, Box, BoxAspect, Foot };

    // Reads the count word and the pairs, calling point(t, u) for each point in order.
    template <typename F> void Pairs(F point) {
        // The count word must be negative. A count of zero or more consumes only that word and
        // yields no points.
        const std::int32_t c = Imm();
        if (Failed() || c >= 0)
            return;
        const std::int32_t n = -c;
        // Points come as the first pair, then for each further pair a midpoint and the pair
        // itself, so the count must be odd: -5 reads 3 pairs and yields 5 points.
        if (n % 2 == 0) {
            Fail(kStrokeErrCount);
            return;
        }
        std::int32_t t0 = Imm(), u0 = Imm();
        if (Failed())
            return;
        point(t0, u0);
        for (std::int32_t i = 1; i < n; i += 2) {
            const std::int32_t t1 = Imm(), u1 = Imm();
            if (Failed())
                return;
            // Each half is shifted before the sum, so pairs with t = 3 and t = 5 give a midpoint t
            // of 1 + 2 = 3, not 4.
            point((t0 >> 1) + (t1 >> 1), (u0 >> 1) + (u1 >> 1));
            point(t1, u1);
            t0 = t1;
            u0 = u1;
        }
    }

    // op - 0x30 spans 0..0x17. Bit 0 appends an end point, bit 1 selects side B, and the value
    // shifted right by 2 selects the frame; frames 1, 3 and 5 also set the marker. Example: op
    // 0x36 gives 6, which means side B, no end point, and the Relative frame with markers.
    void Generate(std::uint32_t op, std::int32_t a, std::int32_t b) {
        const std::uint32_t rel = op - 0x30;
        const bool sideA = (rel & 2) == 0;
        const bool withEnd = (rel & 1) != 0;
        Frame frame;
        bool marker;
        switch (rel >> 2) {
        case 0:
            frame = Frame::Axis;
            marker = false;
            break;
        case 1:
            frame = Frame::Relative;
            marker = true;
            break;
        case 2:
            frame = Frame::Box;
            marker = false;
            break;
        case 3:
            frame = Frame::BoxAspect;
            marker = true;
            break;
        case 4:
            frame = Frame::Foot;
            marker = false;
            break;
        default:
            frame = Frame::Foot;
            marker = true;
            break;
        }
        // latchStart, latchEnd, marker and step stay in the shared struct. marker keeps governing
        // WritePoint until the next generator.
        s.latchStart = a;
        s.latchEnd = b;
        s.marker = marker;
        s.step = sideA ? 2 : -2;
        const TStrokePoint S = s.r[a], E = s.r[b];
        const std::int64_t dY = std::int64_t(E.y) - S.y, dX = std::int64_t(E.x) - S.x;
        // Sizes are raised to at least 1 so the aspect divisions below never divide by zero.
        const std::int64_t ys = std::max(s.ySize, 1), xs = std::max(s.xSize, 1);
        auto emit = [&](std::int64_t y, std::int64_t x) {
            WritePoint(sideA, TStrokePoint{S16(y), S16(x)});
        };
        switch (frame) {
        case Frame::Axis: {
            // A zero-length axis has no direction. The pairs are skipped unread and the start
            // point is written once per counted point. For count -3 the skip is ((6+2)/4)*4 = 8
            // bytes, the two 4-byte pairs.
            if (S.y == E.y && S.x == E.x) {
                const std::int32_t c = Imm();
                if (Failed() || c >= 0)
                    break;
                const std::int32_t skip = ((2 * -c + 2) / 4) * 4;
                if (s.pc + skip > s.length) {
                    Fail(kStrokeErrOverrun);
                    break;
                }
                s.pc += skip;
                for (std::int32_t i = 0; i < -c && !Failed(); ++i)
                    WritePoint(sideA, S);
                break;
            }
            // The normal is the axis direction turned a quarter turn. With unequal scales, one
            // component is rescaled by ySize/xSize and the other by xSize/ySize.
            std::int64_t ny = -dX, nx = dY;
            if (s.sy != s.sx) {
                ny = -(dX * ys / xs);
                nx = dY * xs / ys;
            }
            Pairs([&](std::int64_t t, std::int64_t u) {
                // Small sizes shift each product separately, while larger sizes shift the summed
                // products once, so results can differ in the last unit.
                if (s.small)
                    emit(S.y + ((t * dY) >> 14) + ((u * ny) >> 14),
                         S.x + ((t * dX) >> 14) + ((u * nx) >> 14));
                else
                    emit(S.y + ((t * dY + u * ny) >> 14), S.x + ((t * dX + u * nx) >> 14));
            });
            break;
        }
        case Frame::Relative: {
            // Only the axis component on the larger scale is shrunk: with sy = 1000 and sx = 2000,
            // dY stays whole and dX = 400 becomes ax = 200. With sy = 2000 and sx = 1000, dY = 400
            // becomes ay = 200 instead.
            std::int64_t ay = dY, ax = dX;
            if (s.sy < s.sx)
                ay = dY * s.sy / std::max(s.sx, 1);
            else if (s.sx < s.sy)
                ax = dX * s.sx / std::max(s.sy, 1);
            std::int64_t ny = -dX, nx = dY;
            if (s.sy != s.sx) {
                ny = -(dX * ys / xs);
                nx = dY * xs / ys;
            }
            // The offsets are taken from the start point (see docs/decisions.md).
            Pairs([&](std::int64_t t, std::int64_t u) {
                emit(S.y + ((ay * t + ny * u) >> 14), S.x + ((ax * t + nx * u) >> 14));
            });
            break;
        }
        case Frame::Box:
        case Frame::BoxAspect: {
            // t moves along y only and u along x only, so points fill the rectangle with S and E
            // at opposite corners. BoxAspect shrinks one span as Relative does; with equal scales
            // the ratio is 1 and nothing changes.
            std::int64_t by = dY, bx = dX;
            if (frame == Frame::BoxAspect) {
                if (s.sy < s.sx)
                    by = dY * s.sy / std::max(s.sx, 1);
                else
                    bx = dX * s.sx / std::max(s.sy, 1);
            }
            Pairs([&](std::int64_t t, std::int64_t u) {
                emit(S.y + ((by * t) >> 14), S.x + ((bx * u) >> 14));
            });
            break;
        }
        case Frame::Foot: {
            TStrokePoint C, D;
            // An end register of 15 takes the line from this side's last two distinct points, and
            // a side with no points collapses the line onto the start point. Otherwise D and C
            // come from registers b and b + 1.
            if (b == 15) {
                if (!LastPoints(sideA, &C, &D))
                    C = D = S;
            } else {
                if (!Pair(b))
                    break;
                D = s.r[b];
                C = s.r[b + 1];
            }
            const TStrokePoint P = S;
            // (h, g) is the direction from C to D. A zero direction becomes (1, 0), a pure y step,
            // so o below is at least 1.
            std::int64_t h = std::int64_t(D.y) - C.y, g = std::int64_t(D.x) - C.x;
            if (h == 0 && g == 0)
                h = 1;
            // l / o is P's projection parameter on the line and (fy, fx) is its foot. Example: C =
            // (0,0), D = (0,10), P = (5,4) gives h = 0, g = 10, l = 40, o = 100 and a foot of (0,
            // 4).
            const std::int64_t l = h * (std::int64_t(P.y) - C.y) + g * (std::int64_t(P.x) - C.x);
            const std::int64_t o = h * h + g * g;
            // h x l needs more than 64 bits for points far apart; the quotient is at most |P - C|.
            const std::int64_t fy = C.y + std::int64_t(__int128(h) * l / o),
                               fx = C.x + std::int64_t(__int128(g) * l / o);
            // t runs from C toward the foot and u from the foot toward P, so the pair (16384,
            // 16384) lands exactly on P.
            Pairs([&](std::int64_t t, std::int64_t u) {
                emit(C.y + ((t * (fy - C.y)) >> 14) + ((u * (P.y - fy)) >> 14),
                     C.x + ((t * (fx - C.x)) >> 14) + ((u * (P.x - fx)) >> 14));
            });
            // Foot frames end with the start register's point, where the other frames append the
            // end register's point.
            if (withEnd && !Failed())
                WritePoint(sideA, s.r[a]);
            return;
        }
        }
        if (withEnd && !Failed())
            WritePoint(sideA, s.r[b]);
    }

    // ---- normals ----
    struct Normal {
        std::int64_t dY, dX, L;
    };
    // The direction is shrunk on the axis with the larger size (dY by xSize/ySize, or dX by
    // ySize/xSize). L is IntSqrt64 of its squared length, and an L of 0 tells callers the
    // registers coincide.
    Normal NormalOf(std::int32_t a, std::int32_t b) const {
        const TStrokePoint S = s.r[a], E = s.r[b];
        std::int64_t dY = std::int64_t(E.y) - S.y, dX = std::int64_t(E.x) - S.x;
        const std::int64_t xs = std::max(s.xSize, 1), ys = std::max(s.ySize, 1);
        if (xs < ys)
            dY = dY * xs / ys;
        else if (ys < xs)
            dX = dX * ys / xs;
        const std::uint64_t sq = std::uint64_t(dY * dY + dX * dX);
        return {dY, dX, std::int64_t(IntSqrt64(sq))};
    }
    // Bits 8..11 of the operand word select the width register and its x component is the width.
    // Bit 15 of the same word flips the side, and bits 0..3 and 4..7 pick destinations.
    std::int64_t Width(std::int32_t w) const { return s.r[(w >> 8) & 15].x; }

    // Moves the start register by t across the direction: y by -dX*t/L and x by +dY*t/L, then
    // rescales the offset on the smaller size's axis. A width of 0 or less counts as 1, and a
    // final t of exactly 1 returns the start point unchanged.
    void NormPoint(std::int32_t a, std::int32_t b, std::int32_t w) {
        const Normal n = NormalOf(a, b);
        std::int64_t t = Width(w);
        if (t <= 0)
            t = 1;
        if (w & 0x8000)
            t = -t;
        std::int64_t oy = 0, ox = 0;
        if (n.L != 0) {
            oy = S16(n.dX * t / n.L);
            ox = S16(n.dY * t / n.L);
        }
        if (s.xSize < s.ySize)
            ox = ox * s.xSize / std::max(s.ySize, 1);
        else if (s.ySize < s.xSize)
            oy = oy * s.ySize / std::max(s.xSize, 1);
        const TStrokePoint S = s.r[a];
        s.r[w & 15] = t == 1 ? S : TStrokePoint{S16(S.y - oy), S16(S.x + ox)};
    }

    // Writes one side's point at w&15, the offset (C, -o) at bits 4..7 of w, and the mirrored
    // point at (w&15) + 1. Example: dY = 0, dX = 100 and width 10 give C = 10, o = 0, so the
    // points are S.y - 10 and S.y + 10. A width ending as 1 leaves both offsets 0.
    void NormPair(std::int32_t a, std::int32_t b, std::int32_t w) {
        if (!Pair(w & 15))
            return;
        const Normal n = NormalOf(a, b);
        std::int64_t v = Width(w);
        if (v <= 0)
            v = 1;
        if (w & 0x8000)
            v = -v;
        std::int64_t C = 0, o = 0;
        if (n.L != 0 && v != 1) {
            C = S16(n.dX * v / n.L);
            o = S16(n.dY * v / n.L);
            if (s.xSize < s.ySize)
                o = o * s.xSize / std::max(s.ySize, 1);
            else if (s.ySize < s.xSize)
                C = C * s.ySize / std::max(s.xSize, 1);
        }
        const TStrokePoint S = s.r[a];
        s.r[w & 15] = {S16(S.y - C), S16(S.x + o)};
        if (C == -8)
            C = 0;
        s.r[(w >> 4) & 15] = {S16(C), S16(-o)};
        s.r[(w & 15) + 1] = {S16(S.y + C), S16(S.x - o)};
    }

    // Writes the perpendicular vector (-m, o) of length l at bits 4..7 of w. At w&15 it writes (0,
    // A) with A = (o^2 + m^2)/|o|, sign dropped and scaled down when xSize < ySize; A is 0 when o
    // is 0. Example: o = 3, m = 4 gives A = 25/3 = 8.
    void NormVec(std::int32_t a, std::int32_t b, std::int32_t w) {
        const Normal n = NormalOf(a, b);
        std::int64_t l = Width(w);
        if (w & 0x8000)
            l = -l;
        std::int64_t o = 0, m = 0;
        if (n.L != 0) {
            o = n.dY * l / n.L;
            m = n.dX * l / n.L;
        }
        if (s.xSize < s.ySize)
            o = o * s.xSize / std::max(s.ySize, 1);
        else if (s.ySize < s.xSize)
            m = m * s.ySize / std::max(s.xSize, 1);
        s.r[(w >> 4) & 15] = {S16(-m), S16(o)};
        std::int64_t A = o == 0 ? 0 : (o * o + m * m) / (o < 0 ? -o : o);
        A = std::int16_t(std::uint16_t(A & 0xFFFF));
        if (A < 0)
            A = -A;
        if (s.xSize < s.ySize)
            A = A * s.xSize / std::max(s.ySize, 1);
        s.r[w & 15] = {0, S16(A)};
    }

    // ---- stroke edges ----
    void Edge(bool horizontal, std::int32_t k, std::int32_t a, std::int32_t b) {
        // r[k] and r[k+1] lie h below and above register a's point, in y for a horizontal edge and
        // in x for a vertical one. h is the half width taken from register b.
        if (!Pair(k))
            return;
        TStrokePoint C = s.r[a];
        std::int32_t h = horizontal ? s.r[b].y : s.r[b].x;
        // Style bit 8 (horizontal) or 4 (vertical) rounds h to a multiple of 128, at least 128:
        // 200 becomes 256 and 100 becomes 128.
        if (s.style & (horizontal ? 8 : 4))
            h = h > 128 ? ((h + 64) & ~127) : 128;
        // At small sizes, style bit 2 or 1 pulls the cross coordinate by the fraction p/256 toward
        // a value set by its low 8 bits. e is h's excess over 128 folded into 0..128. Example
        // (horizontal, p = 255, e = 0, c = 300): c&255 = 44, and 300 - (((44-128)*255)>>8) = 384.
        if (s.small && (s.style & (horizontal ? 2 : 1))) {
            std::int32_t e = 0;
            if (h > 128) {
                e = (h - 128) % 256;
                if (e > 128)
                    e = 256 - e;
            }
            const std::int32_t p = s.styleParameter;
            if (horizontal) {
                const std::int32_t c = C.y;
                const std::int32_t d = (c & 128) ? e : -e;
                C.y = c - (((c & 255) - d - 128) * p >> 8);
            } else {
                const std::int32_t c = C.x;
                const std::int32_t f = 128 - (c & 255);
                C.x = c + ((f - (f > 0 ? e : -e)) * p >> 8);
            }
        }
        // The tracker is asked for a correction to the unadjusted cross coordinate before this
        // stroke is recorded. The record keeps the unadjusted value together with the coordinate
        // along the stroke.
        TStrokeTracker* tracker = horizontal ? &s.trackerY : &s.trackerX;
        std::int32_t& cross = horizontal ? C.y : C.x;
        const std::int32_t raw = cross;
        cross += NudgeStroke(tracker, raw);
        if (horizontal) {
            s.r[k] = {S16(C.y - h), C.x};
            s.r[k + 1] = {S16(C.y + h), C.x};
        } else {
            s.r[k] = {C.y, S16(C.x - h)};
            s.r[k + 1] = {C.y, S16(C.x + h)};
        }
        RecordStroke(tracker, raw, horizontal ? C.x : C.y);
    }

    // ---- parameter loading ----
    void Load(std::int32_t kind, std::int32_t d) {
        // Uses only the low byte of the next parameter as an index. Running past the program's
        // parameters fails with kStrokeErrParameter.
        auto next = [&]() -> std::int32_t {
            if (s.paramCursor >= s.paramCount) {
                Fail(kStrokeErrParameter);
                return 0;
            }
            return s.params[s.paramCursor++] & 0xFF;
        };
        // Scales a weighted em (low 24 bits) by the 8-bit fraction q[i] and floors the result at
        // 0: em 3072 with q = 64 gives 768.
        auto width = [&](std::int64_t em, std::int32_t i) -> std::int32_t {
            if (i >= kStrokeWidths) {
                Fail(kStrokeErrParameter);
                return 0;
            }
            return S16(std::max<std::int64_t>(0, ((em & 0xFFFFFF) * s.q[i]) >> 8));
        };
        // Kinds 0 and 1 load a stroke point, 2 and 3 a y width from wy or wm, and 4 and 5 an x
        // width from wx or wm. Kind 6 consumes one instruction word, kind 7 does nothing, and any
        // other kind fails.
        switch (kind) {
        case 0:
        case 1: {
            const std::int32_t i = next();
            if (Failed())
                return;
            if (i >= kStrokePoints) {
                Fail(kStrokeErrParameter);
                return;
            }
            // Stroke points are 7-bit em fractions: sy = 3072 with p = 64 gives 1536.
            s.r[d] = {S16((std::int64_t(s.sy) * s.p[i][0]) >> 7),
                      S16((std::int64_t(s.sx) * s.p[i][1]) >> 7)};
            return;
        }
        case 2:
        case 3: {
            const std::int32_t i = next();
            if (!Failed())
                s.r[d] = {width(kind == 2 ? s.wy : s.wm, i), 0};
            return;
        }
        case 4:
        case 5: {
            const std::int32_t i = next();
            if (!Failed())
                s.r[d] = {0, width(kind == 4 ? s.wx : s.wm, i)};
            return;
        }
        case 6:
            Word();
            return;
        case 7:
            return;
        default:
            Fail(kStrokeErrLoader);
            return;
        }
    }

    // The count is the negated signed low byte, so 0xFD gives 3. Each word holds two (kind,
    // register) nibble pairs: 3 loads read 2 words and the last word's low half is unused. The
    // cursor restarts at 0 on every call, so each load instruction reads parameters from the
    // first.
    void LoadParameters(std::int32_t b8) {
        const std::int32_t count = -std::int32_t(std::int8_t(std::uint8_t(b8)));
        if (count <= 0) {
            Fail(kStrokeErrLoader);
            return;
        }
        s.paramCursor = 0;
        for (std::int32_t i = 0; i < count && !Failed(); i += 2) {
            const std::int32_t w = Word();
            if (Failed())
                return;
            Load((w >> 12) & 15, (w >> 8) & 15);
            if (i + 1 < count && !Failed())
                Load((w >> 4) & 15, w & 15);
        }
    }

    // ---- stroke start and close ----
    void Begin(std::int32_t b) {
        // The start point goes into both start slots so the emitter can begin from either side.
        // Both cursors return to just inside those slots, discarding whatever the sides held.
        Put(kStartA, s.r[b].y, s.r[b].x);
        Put(kStartB, s.r[b].y, s.r[b].x);
        s.sideA = kSideAFirst;
        s.sideB = kSideBFirst;
    }

    // resume keeps the pc just after this instruction so the next Loop continues there once the
    // contour is emitted. A nonzero closeStyle later gives the contour kContourErase.
    void Close(std::int32_t b) {
        s.closeStyle = b;
        s.resume = s.pc;
        // lo and hi are the next free values. If they have crossed, the sides overlap and the
        // stroke fails.
        std::int32_t lo = s.sideA, hi = s.sideB;
        if (lo > hi) {
            Fail(kStrokeErrSide);
            return;
        }
        // With side A empty, an empty mark goes at B's cursor and outline[1] becomes 236. With B
        // empty, the mark goes at A's cursor and outline[1] becomes A's last written index.
        if (lo == kSideAFirst) {
            Put(hi, kMark, kStartB);
            s.outline[1] = kStartB;
        } else if (hi == kSideBFirst) {
            Put(lo, kMark, kStartA);
            s.outline[1] = lo - 2;
        } else {
            // On-curve slots sit at indices with remainder 2 mod 4 on side A and 0 mod 4 on side
            // B. A cursor on such an index means the side ended on a control slot, so the other
            // side's last point is copied there. Example: lo = 10, hi = 228 copies B's point at
            // 230 to 10, and lo becomes 12.
            if (lo % 4 == 2) {
                Put(lo, s.outline[hi + 2], s.outline[hi + 3]);
                lo += 2;
            }
            if (hi % 4 == 0) {
                if (hi < lo) {
                    Fail(kStrokeErrSide);
                    return;
                }
                Put(hi, s.outline[lo - 2], s.outline[lo - 1]);
                hi -= 2;
            }
            if (lo > hi) {
                Fail(kStrokeErrSide);
                return;
            }
            // The closing marks sit on control positions, and each mark's x holds the other side's
            // last point index (hi + 2 and lo - 2).
            Put(lo, kMark, hi + 2);
            Put(hi, kMark, lo - 2);
            s.outline[1] = kStartB;
        }
        // Emit walks the sides using these cursors. done = 1 makes Loop return so the caller can
        // emit the contour.
        s.sideA = lo;
        s.sideB = hi;
        s.done = 1;
    }

    // op is the high byte, a is bits 4..7 and b is bits 0..3. For ops 0x50..0x9F the op's low
    // nibble k is the destination. Example: 0x7523 is a horizontal edge into registers 5 and 6
    // around register 2, with the half width from register 3.
    void Exec(std::int32_t w) {
        const std::uint32_t op = std::uint32_t(w) >> 8;
        const std::int32_t a = (w >> 4) & 15, b = w & 15, k = std::int32_t(op & 15);
        TStrokePoint* R = s.r;
        if (op >= 0x50 && op <= 0x9F) {
            switch (op >> 4) {
            // Interpolates from register a toward b with separate 14-bit fractions, t on y and u
            // on x, each floored by the shift.
            case 5: {
                const std::int64_t t = Imm(), u = Imm();
                if (!Failed())
                    R[k] = {S16(R[a].y + ((t * (std::int64_t(R[b].y) - R[a].y)) >> 14)),
                            S16(R[a].x + ((u * (std::int64_t(R[b].x) - R[a].x)) >> 14))};
                return;
            }
            // Places a point in the Axis frame of a and b, but each product is first truncated
            // toward zero to a multiple of 16384. For t*dY = -20000 this gives -1, where the shift
            // alone gives -2.
            case 6: {
                const std::int64_t t = Imm(), u = Imm();
                if (Failed())
                    return;
                const TStrokePoint S = R[a], E = R[b];
                const std::int64_t dY = std::int64_t(E.y) - S.y, dX = std::int64_t(E.x) - S.x;
                std::int64_t ny = -dX, nx = dY;
                if (s.sy != s.sx) {
                    const std::int64_t ys = std::max(s.ySize, 1), xs = std::max(s.xSize, 1);
                    ny = -(dX * ys / xs);
                    nx = dY * xs / ys;
                }
                auto trunc = [](std::int64_t v) { return v - (v % 16384); };
                R[k] = {S16(S.y + ((trunc(t * dY) + trunc(u * ny)) >> 14)),
                        S16(S.x + ((trunc(t * dX) + trunc(u * nx)) >> 14))};
                return;
            }
            case 7:
                Edge(true, k, a, b);
                return;
            case 8:
                Edge(false, k, a, b);
                return;
            // Writes a - b into k and a + b into k + 1.
            default: // 9: SUMDIF
                if (!Pair(k))
                    return;
                {
                    const TStrokePoint A = R[a], B = R[b];
                    R[k] = {S16(std::int64_t(A.y) - B.y), S16(std::int64_t(A.x) - B.x)};
                    R[k + 1] = {S16(std::int64_t(A.y) + B.y), S16(std::int64_t(A.x) + B.x)};
                }
                return;
            }
        }
        if (op >= 0x30 && op <= 0x47) {
            Generate(op, a, b);
            return;
        }
        // Yields register a + 1, or null after failing when a is 15. The 0xA0..0xAB ops write
        // their result there and leave a unchanged.
        auto next = [&]() -> TStrokePoint* { return Pair(a) ? &R[a + 1] : nullptr; };
        switch (op) {
        case 0x10:
            R[a].y = R[b].y;
            return;
        case 0x11:
            R[a].x = R[b].x;
            return;
        case 0x12:
            R[a] = R[b];
            return;
        case 0x13: {
            const std::int32_t v = Imm();
            if (!Failed())
                R[a].y = Y(v);
            return;
        }
        case 0x14: {
            const std::int32_t v = Imm();
            if (!Failed())
                R[a].x = X(v);
            return;
        }
        // Stores only the magnitudes of the two scaled immediates.
        case 0x15: {
            const std::int32_t v1 = Imm(), v2 = Imm();
            if (!Failed())
                R[a] = {S16(std::abs(Y(v1))), S16(std::abs(X(v2)))};
            return;
        }
        case 0x16: {
            const std::int32_t v = Imm();
            if (!Failed())
                R[a] = {S16(std::int64_t(R[b].y) + Y(v)), R[b].x};
            return;
        }
        case 0x17: {
            const std::int32_t v = Imm();
            if (!Failed())
                R[a] = {R[b].y, S16(std::int64_t(R[b].x) + X(v))};
            return;
        }
        case 0x18: {
            const std::int32_t v1 = Imm(), v2 = Imm();
            if (!Failed())
                R[a] = {S16(std::int64_t(R[b].y) + Y(v1)), S16(std::int64_t(R[b].x) + X(v2))};
            return;
        }
        case 0x19: {
            const std::int32_t v = Imm();
            if (!Failed())
                R[a] = {S16(std::int64_t(R[b].y) - Y(v)), R[b].x};
            return;
        }
        case 0x1A: {
            const std::int32_t v = Imm();
            if (!Failed())
                R[a] = {R[b].y, S16(std::int64_t(R[b].x) - X(v))};
            return;
        }
        case 0x1B: {
            const std::int32_t v1 = Imm(), v2 = Imm();
            if (!Failed())
                R[a] = {S16(std::int64_t(R[b].y) - Y(v1)), S16(std::int64_t(R[b].x) - X(v2))};
            return;
        }
        // Multiplies the two y values and drops 4 bits of the product.
        case 0x1C:
            R[a].y = S16((std::int64_t(R[b].y) * R[a].y) >> 4);
            return;
        // kUnit * b >> 4 equals b, so y becomes b output units, and b is also latched as the end.
        case 0x1D:
            s.latchEnd = b;
            R[a].y = S16((kUnit * b) >> 4);
            return;
        // 0x1E..0x20 multiply by whole signed immediates and wrap to 16 bits.
        case 0x1E: {
            const std::int64_t v = Imm();
            if (!Failed())
                R[a] = {S16(v * R[b].y), R[b].x};
            return;
        }
        case 0x1F: {
            const std::int64_t v = Imm();
            if (!Failed())
                R[a] = {R[b].y, S16(v * R[b].x)};
            return;
        }
        case 0x20: {
            const std::int64_t v1 = Imm(), v2 = Imm();
            if (!Failed())
                R[a] = {S16(v1 * R[b].y), S16(v2 * R[b].x)};
            return;
        }
        // b selects 2*sy, sy, or sy/2 (rounded down) + sy - kUnit; any other b leaves the register
        // as it was. With sy = 3072 these are 6144, 3072 and 4592.
        case 0x21:
        case 0x22: {
            std::int32_t v;
            if (b == 0)
                v = 2 * s.sy;
            else if (b == 1)
                v = s.sy;
            else if (b == 2)
                v = s.sy / 2 + s.sy - kUnit;
            else
                return;
            (op == 0x21 ? R[a].y : R[a].x) = S16(v);
            return;
        }
        case 0x23:
            R[a] = {S16(-std::int64_t(R[b].y)), S16(-std::int64_t(R[b].x))};
            return;
        case 0x24:
            R[a] = {R[b].x, R[b].y};
            return;
        // The point stack holds kStrokeStackSize entries. Pushing onto a full stack or popping an
        // empty one fails with kStrokeErrStack.
        case 0x25:
            if (s.depth >= kStrokeStackSize)
                return Fail(kStrokeErrStack);
            s.stack[s.depth++] = R[b];
            return;
        case 0x26:
            if (s.depth <= 0)
                return Fail(kStrokeErrStack);
            R[b] = s.stack[--s.depth];
            return;
        // Writes an empty mark and then register b, on side A for 0x27 or side B for 0x28,
        // whatever the last generator's marker flag was.
        case 0x27:
        case 0x28: {
            const bool sideA = op == 0x27;
            WriteSlot(sideA, kMark, 0);
            WriteSlot(sideA, R[b].y, R[b].x);
            return;
        }
        case 0x29:
            LoadParameters(w & 0xFF);
            return;
        case 0x2A:
            Begin(b);
            return;
        case 0x2B:
            Close(b);
            return;
        case 0x2C:
        case 0x2E:
        case 0x4B:
        case 0x4C:
        case 0x4D:
            return;
        // Clearing resume makes the next run start at the first instruction. done = 2 stops Loop,
        // and RunStrokeProgram then stops too.
        case 0x2D:
            s.resume = -1;
            s.done = 2;
            return;
        case 0x2F: {
            const std::int32_t v = Imm();
            if (!Failed())
                NormPoint(a, b, v);
            return;
        }
        // Scales by a 14-bit fraction: 8192 halves the component.
        case 0x48: {
            const std::int64_t v = Imm();
            if (!Failed())
                R[a] = {S16((v * R[b].y) >> 14), R[b].x};
            return;
        }
        case 0x49: {
            const std::int64_t v = Imm();
            if (!Failed())
                R[a] = {R[b].y, S16((v * R[b].x) >> 14)};
            return;
        }
        case 0x4A: {
            const std::int64_t v1 = Imm(), v2 = Imm();
            if (!Failed())
                R[a] = {S16((v1 * R[b].y) >> 14), S16((v2 * R[b].x) >> 14)};
            return;
        }
        case 0x4E: {
            const std::int32_t v = Imm();
            if (!Failed())
                NormPair(a, b, v);
            return;
        }
        case 0x4F: {
            const std::int32_t v = Imm();
            if (!Failed())
                NormVec(a, b, v);
            return;
        }
        case 0xA0:
        case 0xA6:
            if (auto* n = next())
                *n = {S16(std::int64_t(R[a].y) + R[b].y), R[a].x};
            return;
        case 0xA1:
        case 0xA7:
            if (auto* n = next())
                *n = {R[a].y, S16(std::int64_t(R[a].x) + R[b].x)};
            return;
        case 0xA2:
        case 0xA8:
            if (auto* n = next())
                *n = {S16(std::int64_t(R[a].y) + R[b].y), S16(std::int64_t(R[a].x) + R[b].x)};
            return;
        // Subtractions that add kUnit give one unit back: 100 - 40 becomes 76.
        case 0xA3:
            if (auto* n = next())
                *n = {S16(std::int64_t(R[a].y) - R[b].y + kUnit), R[a].x};
            return;
        case 0xA4:
        case 0xAA:
            if (auto* n = next())
                *n = {R[a].y, S16(std::int64_t(R[a].x) - R[b].x + kUnit)};
            return;
        case 0xA5:
        case 0xAB:
            if (auto* n = next())
                *n = {S16(std::int64_t(R[a].y) - R[b].y), S16(std::int64_t(R[a].x) - R[b].x)};
            return;
        case 0xA9:
            if (auto* n = next())
                *n = {S16(std::int64_t(R[a].y) - R[b].y), R[a].x};
            return;
        case 0xAC:
        case 0xB2:
            R[a].y = S16(std::int64_t(R[a].y) + R[b].y);
            return;
        case 0xAD:
        case 0xB3:
            R[a].x = S16(std::int64_t(R[a].x) + R[b].x);
            return;
        case 0xAE:
            R[a] = {S16(std::int64_t(R[a].y) + R[b].y), S16(std::int64_t(R[a].x) + R[b].x)};
            return;
        case 0xAF:
            R[a].y = S16(std::int64_t(R[a].y) - R[b].y + kUnit);
            return;
        case 0xB0:
        case 0xB6:
            R[a].x = S16(std::int64_t(R[a].x) - R[b].x + kUnit);
            return;
        case 0xB1:
            R[a] = {S16(std::int64_t(R[a].y) - R[b].y + kUnit),
                    S16(std::int64_t(R[a].x) - R[b].x + kUnit)};
            return;
        // The accumulating forms clamp with Bound where the others wrap with S16.
        case 0xB4:
            R[a].y = Bound(std::int64_t(R[a].y) + R[b].y);
            return;
        case 0xB5:
        case 0xB7:
            R[a].y = S16(std::int64_t(R[a].y) - R[b].y);
            return;
        case 0xB8:
            R[b].y = Bound(std::int64_t(R[b].y) + kUnit);
            return;
        case 0xB9:
            R[b].x = Bound(std::int64_t(R[b].x) + kUnit);
            return;
        case 0xBA:
            R[b].y = Bound(std::int64_t(R[b].y) - kUnit);
            return;
        case 0xBB:
            R[b].x = Bound(std::int64_t(R[b].x) - kUnit);
            return;
        default:
            Fail(kStrokeErrOpcode);
            return;
        }
    }

    // Runs words until the loop stops: 1 closed, 2 ended, other values end too.
    std::int32_t Loop() {
        // Words below 0x1000 are not instructions. They end the loop with w - 4096, which is
        // negative, and the caller treats that like any stop other than a close. A failure returns
        // -1.
        s.done = 0;
        while (s.done == 0) {
            const std::int32_t w = Word();
            if (Failed())
                return -1;
            if (w < 0x1000)
                return w - 4096;
            Exec(w);
        }
        return Failed() ? -1 : s.done;
    }

    // Appends the closed stroke to the glyph outline as one contour.
    bool Emit(TGlyphOutline* out) {
        // Side A is walked up from the start slot to just below lo. Side B is then walked from hi
        // + 2 up to the slot before its start, or through start slot 236 when A is empty and the
        // contour begins on B.
        const std::int32_t lo = s.sideA, hi = s.sideB;
        std::int32_t positions[kStrokeOutlineValues / 2 + 2];
        bool onCurve[kStrokeOutlineValues / 2 + 2];
        int n = 0;
        if (lo != kSideAFirst) {
            for (std::int32_t at = kStartA; at < lo; at += 2) {
                positions[n] = at;
                onCurve[n++] = at % 4 == 2;
            }
        }
        if (hi != kSideBFirst || lo == kSideAFirst) {
            const std::int32_t last = lo == kSideAFirst ? kStartB : kStartB - 2;
            for (std::int32_t at = hi + 2; at <= last; at += 2) {
                positions[n] = at;
                onCurve[n++] = at % 4 == 0;
            }
        }
        // Outline coordinates are in 1/256 pixel, so small sizes shift by 1 and larger sizes by 5.
        const int shift = s.outShift + 1; // 1/128 pixel to the outline's 1/256
        const std::uint16_t first = out->pointCount;
        std::uint16_t count = first;
        for (int i = 0; i < n; ++i) {
            const std::int32_t y = s.outline[positions[i]], x = s.outline[positions[i] + 1];
            // Empty marks are dropped. A control slot that holds a real point is emitted
            // off-curve.
            if (y == kMark)
                continue;
            // Running out of points returns false with pointCount unchanged, so the partial
            // contour is not kept.
            if (count >= kOutlineMaxPoints)
                return false;
            out->x[count] = std::int32_t(std::uint32_t(x) << shift);
            out->y[count] = std::int32_t(std::uint32_t(y) << shift);
            out->kind[count] = onCurve[i] ? 1 : 0;
            ++count;
        }
        // A stroke with fewer than two points adds no contour and is not treated as an error.
        if (count - first < 2)
            return true; // a stroke without extent draws nothing
        if (out->contourCount >= kOutlineMaxContours)
            return false;
        out->pointCount = count;
        out->contourEnd[out->contourCount] = std::uint16_t(count - 1);
        out->contourFlags[out->contourCount] = s.closeStyle != 0 ? kContourErase : 0;
        ++out->contourCount;
        return true;
    }
};

} // namespace

// Zeroes the state and the caller's buffer of kStrokeOutlineValues values, which the state keeps
// pointing at. Both cursors sit at 236 until the begin instruction, and values 0, 1 and 238 hold
// the empty mark. Defaults are style 3, parameter 255, a matrix of 16384 (1.0 in 14 bits) on its
// diagonal, and a 24 by 24 size.
int StrokeInit(TStrokeInterp* s, std::int32_t* outline) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->outline = outline;
    std::memset(outline, 0, sizeof(std::int32_t) * kStrokeOutlineValues);
    s->sideA = s->sideB = kStartB;
    outline[0] = outline[1] = outline[kEndMark] = kMark;
    s->resume = -1;
    s->step = 2;
    s->style = 3;
    s->styleParameter = 255;
    s->matrix[0] = s->matrix[3] = 16384;
    StrokeSetSize(s, 24, 24);
    return 0;
}

// Sizes are clamped to 1..65535. The sizeShift d is 0 below 2048 and 3 when only one size reaches
// 2048; when both do, it is the bit length of the larger size >> 11, so 5000 gives 2. scale
// multiplies by 2^(3-d) or divides by 2^(d-3). Example: 24 gives 24*8*16 = 3072, which is 128 per
// pixel.
void StrokeSetSize(TStrokeInterp* s, std::int32_t y, std::int32_t x) {
    y = std::clamp(y, 1, 0xFFFF);
    x = std::clamp(x, 1, 0xFFFF);
    s->ySize = y;
    s->xSize = x;
    s->small = y <= 126 && x <= 126;
    s->outShift = s->small ? 0 : 4;
    std::int32_t d = 0;
    if (x >= 2048) {
        if (y < 2048) {
            d = 3;
        } else {
            for (std::int32_t v = std::max(x, y) >> 11; v != 0; v >>= 1)
                ++d;
        }
    } else if (y >= 2048) {
        d = 3;
    }
    s->sizeShift = d;
    if (x == y) {
        s->aspect = 0;
        // ratio is the smaller size over the larger in 1/256ths, so 24 by 12 gives 128. aspect is
        // 1 when x is larger and 2 when y is.
        s->ratio = 256;
    } else {
        s->aspect = x > y ? 1 : 2;
        s->ratio = std::min(x, y) * 256 / std::max(x, y);
    }
    auto scale = [&](std::int32_t v) { return d <= 3 ? v << (3 - d) : v >> (d - 3); };
    s->sy = scale(y);
    s->sx = scale(x);
    if (s->small) {
        s->sy *= 16;
        s->sx *= 16;
    }
    // The weights are reset to the unweighted scales, so StrokeSetWeights must be called after
    // StrokeSetSize.
    s->wx = s->sx;
    s->wy = s->sy;
    s->wm = std::max(s->sx, s->sy);
}

// Each factor is a 14-bit fraction of its scale, and wm's factor applies to the larger scale: f1 =
// 8192 makes wx half of sx.
void StrokeSetWeights(TStrokeInterp* s, std::int32_t f1, std::int32_t f2, std::int32_t f3) {
    s->wx = std::int32_t((std::int64_t(s->sx) * f1) >> 14);
    s->wy = std::int32_t((std::int64_t(s->sy) * f2) >> 14);
    s->wm = std::int32_t((std::int64_t(std::max(s->sx, s->sy)) * f3) >> 14);
}

// Only the parameter is clamped, to 0..255. The style bits are stored as given and tested by Edge.
void StrokeSetStyle(TStrokeInterp* s, std::int32_t style, std::int32_t parameter) {
    s->style = style;
    s->styleParameter = std::clamp(parameter, 0, 255);
}

// Point 0 is the component's own (y, x), and c.points counts it, so at most 8 more come from
// pointY/pointX and at most 8 widths from width. Unfilled slots hold zero rather than an earlier
// component's values.
void StrokeLoadComponent(TStrokeInterp* s, const TGlyphComponent& c) {
    std::memset(s->p, 0, sizeof s->p);
    std::memset(s->q, 0, sizeof s->q);
    s->p[0][0] = c.y;
    s->p[0][1] = c.x;
    for (int k = 0; k + 1 < c.points && k < 8; ++k) {
        s->p[k + 1][0] = c.pointY[k];
        s->p[k + 1][1] = c.pointX[k];
    }
    for (int k = 0; k < c.widths && k < 8; ++k)
        s->q[k] = c.width[k];
}

// The program is an 8-byte header whose bytes 6..7 give the parameter count n, followed by n
// little-endian parameters and then instructions from byte 8 + 2n. Each close emits one contour
// and the loop resumes after it. The function returns the number of contours added, or an error
// code.
int RunStrokeProgram(TStrokeInterp* s, const std::uint8_t* program, std::uint32_t length,
                     TGlyphOutline* outline) {
    // Only the error is cleared. Registers, weights, style and the resume point carry over from
    // earlier runs.
    s->error = 0;
    if (length < 8 || length > kStrokeProgramMax)
        return kStrokeErrHeader;
    const std::int32_t n = program[6] | program[7] << 8;
    if (n > kStrokeParameters)
        return kStrokeErrParameter;
    // Example: n = 3 needs at least 14 bytes.
    if (8u + 2u * std::uint32_t(n) > length)
        return kStrokeErrHeader;
    s->program = program;
    s->length = std::int32_t(length);
    s->paramCount = n;
    for (std::int32_t i = 0; i < n; ++i)
        s->params[i] = std::uint16_t(program[8 + 2 * i] | program[9 + 2 * i] << 8);
    s->pc = 8 + 2 * n;
    s->depth = 0;
    s->paramCursor = 0;
    // A resume point left by an earlier program is kept only where it lies
    // inside this program's instructions.
    if (s->resume != -1 && (s->resume < s->pc || s->resume >= s->length))
        s->resume = -1;
    Interp run{*s};
    int contours = 0;
    const std::uint16_t firstContour = outline->contourCount;
    for (;;) {
        // A resume point is set by a close, or kept from an earlier program when it lies inside
        // this one's instructions; execution continues from there.
        if (s->resume != -1)
            s->pc = s->resume;
        const std::int32_t done = run.Loop();
        if (run.Failed())
            return s->error;
        if (done != 1)
            break;
        const std::uint16_t before = outline->contourCount;
        if (!run.Emit(outline))
            return kStrokeErrOutline;
        contours += outline->contourCount - before;
    }
    (void)firstContour;
    // Only runs that add contours flag their last contour kContourLast and end a group there,
    // while group slots remain.
    if (contours > 0) {
        outline->contourFlags[outline->contourCount - 1] |= kContourLast;
        if (outline->groupCount < kOutlineMaxGroups)
            outline->groupEnd[outline->groupCount++] = std::uint16_t(outline->contourCount - 1);
    }
    return contours;
}
