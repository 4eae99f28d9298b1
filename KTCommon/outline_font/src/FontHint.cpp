// The hinting interpreter: a subset of the TrueType instruction set run over
// the points of one kind 2 outline record.
//
// Set-up: the points (font units) get four phantom points, are copied as the
// unscaled outline, scaled to 26.6 pixels with a rounding 16.16 multiply, and
// copied again as the scaled original. The program then runs instruction by
// instruction: the loop knows each opcode's length and fixed stack effect,
// checks them (past the end -1, too few entries -2, overflow -3), reserves the
// argument slots and calls the handler. Only SVTCA sets the vectors, so the
// projection, dual and freedom vectors are always one axis: a point's
// projected coordinate is its x or y and a move changes only that coordinate.
// Every point, control value and reference point index is checked (-6), and
// the program stops after 1,000,000 instructions (-7). The frame is a local
// record: nothing is shared between engines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "KTCommon/FontGlyph.h"

namespace {

// Touch bits are set in flags by Move for the current axis only; InterpolateUntouched reads the
// bit of the axis it works on to tell touched points from untouched ones.
constexpr std::uint8_t kTouchX = 0x08, kTouchY = 0x10;

// Error results of Run and Execute; RunHintProgramTraced passes any of them on, or returns 1 when
// the program ran to its end.
enum : int {
    kHintPastEnd = -1,
    kHintUnderflow = -2,
    kHintOverflow = -3,
    kHintVectors = -4,
    kHintUnsupported = -5,
    kHintRange = -6,
    kHintSteps = -7,
};

// Points, control values and distances are held to +-2^26 (26.6: a million pixels, far beyond
// any glyph), so that the sums and differences of a few of them stay inside 32 bits whatever a
// font's program (or a size against a tiny em) asks for.
constexpr std::int64_t kCoordLimit = std::int64_t(1) << 26;

// For example, 70,000,000 comes back as 67,108,864 and -70,000,000 as -67,108,864.
std::int32_t Bound(std::int64_t v) {
    return std::int32_t(std::clamp(v, -kCoordLimit, kCoordLimit));
}

// Rounding 16.16 multiply: magnitudes multiplied, 0x8000 added, shifted, sign restored (a is a
// value or a difference of two 32-bit values), held to the coordinate bound.
std::int32_t MulFix(std::int64_t a, std::int32_t b) {
    // The sign comes from the operands, so the rounding works on magnitudes and halves go away
    // from zero: 3 times 0x8000 (one half) gives (98,304 + 32,768) >> 16 = 2, and -3 gives -2.
    const bool negative = (a < 0) != (b < 0);
    const std::uint64_t m =
        (std::uint64_t(a < 0 ? -a : a) * std::uint64_t(std::llabs(b)) + 0x8000) >> 16;
    return Bound(negative ? -std::int64_t(m) : std::int64_t(m));
}

// Rounded 16.16 division a / b (differences of 32-bit values), held to 32 bits.
std::int32_t DivFix(std::int64_t a, std::int64_t b) {
    // A zero divisor gives the largest positive value whatever a's sign.
    if (b == 0)
        return 0x7FFFFFFF;
    const bool negative = (a < 0) != (b < 0);
    const std::uint64_t ua = std::uint64_t(a < 0 ? -a : a), ub = std::uint64_t(b < 0 ? -b : b);
    // For example, 3 / 2 is (196,608 + 1) / 2 = 98,304, which is 1.5 in 16.16; quotients above
    // 0x7FFFFFFF are clamped to it.
    const std::uint64_t q = std::min<std::uint64_t>(((ua << 16) + ub / 2) / ub, 0x7FFFFFFF);
    return std::int32_t(negative ? -std::int64_t(q) : std::int64_t(q));
}

// One run's whole state, made zeroed on the heap by make_unique, so every field not set before Run
// starts at 0.
struct TFrame {
    // Zone: current points (the caller's arrays), originals, unscaled, flags.
    std::int32_t* x;
    std::int32_t* y;
    // Coordinates after scaling and the rounding of two phantoms, before the program runs: the
    // base a point's move is measured from.
    std::int32_t orgX[kHintZonePoints], orgY[kHintZonePoints];
    // Coordinates in font units, including the phantoms; direct distances and interpolation ratios
    // are taken from these.
    std::int32_t orusX[kHintZonePoints], orusY[kHintZonePoints];
    std::uint8_t flags[kHintZonePoints];
    // Every point index a handler takes is checked against this count, so a program may move the
    // phantoms too.
    std::int32_t points; // outline points plus phantoms
    const std::uint16_t* contourEnd;
    std::int32_t contours;
    std::int32_t cvt[kHintMaxValues];
    std::int32_t cvtCount;
    // The argument slots of the current instruction lie at stack + depth after Run lowers depth by
    // its pops.
    std::int32_t stack[kHintStackSize];
    std::int32_t depth;
    const std::uint8_t* code;
    std::int32_t length, pc;
    // Graphics state.
    bool axisX;
    // Reference points are stored unchecked when set; each is checked with PointOk where it is
    // used.
    std::int32_t rp0, rp1, rp2;
    std::int32_t loop;
    std::int32_t minimumDistance;
    // 0 half grid, 1 grid, 2 double grid, 3 down to grid, 4 up to grid, 5 off.
    std::int32_t roundState;
    std::int32_t cvtCutIn, singleWidthCutIn, singleWidthValue;
    std::int32_t deltaBase, deltaShift;
    bool autoFlip;
    std::int32_t scaleX, scaleY; // 16.16 font units to 26.6
    std::int32_t ppemX, ppemY;
    std::int32_t steps;
};

// Grid rounding, for example: 95 becomes 64 and 96 becomes 128; half grid turns 70 into 96 and 0
// into 32; double grid turns 40 into 32; down turns 127 into 64; up turns 65 into 128. Negative
// values are rounded as their magnitude and given back their sign.
std::int32_t Round(const TFrame& f, std::int32_t d) {
    std::int32_t v;
    switch (f.roundState) {
    case 0: // half grid
        if (d >= 0) {
            v = (d & ~63) + 32;
            if (d != 0 && v < 0)
                v = 0;
        } else {
            v = -(((-d) & ~63) + 32);
            if (v > 0)
                v = 0;
        }
        return v;
    case 1: // grid
        if (d >= 0) {
            v = (d + 32) & ~63;
            return v < 0 ? 0 : v;
        }
        v = -((-d + 32) & ~63);
        return v > 0 ? 0 : v;
    case 2: // double grid
        if (d >= 0) {
            v = (d + 16) & ~31;
            return v < 0 ? 0 : v;
        }
        v = -((-d + 16) & ~31);
        return v > 0 ? 0 : v;
    case 3: // down to grid
        return d >= 0 ? d & ~63 : -((-d) & ~63);
    case 4: // up to grid
        if (d >= 0) {
            v = (d + 63) & ~63;
            return v < 0 ? 0 : v;
        }
        v = -((-d + 63) & ~63);
        return v > 0 ? 0 : v;
    default: // off
        return d;
    }
}

// Returns a reference, so Move can read and write the coordinate of the axis SVTCA chose.
std::int32_t& Cur(TFrame& f, std::int32_t p) {
    return f.axisX ? f.x[p] : f.y[p];
}
std::int32_t Org(const TFrame& f, std::int32_t p) {
    return f.axisX ? f.orgX[p] : f.orgY[p];
}
std::int32_t Orus(const TFrame& f, std::int32_t p) {
    return f.axisX ? f.orusX[p] : f.orusY[p];
}
// Every move marks the point touched on the current axis, even a move by 0 (MDAP without rounding
// relies on this).
void Move(TFrame& f, std::int32_t p, std::int32_t by) {
    Cur(f, p) = Bound(std::int64_t(Cur(f, p)) + by);
    f.flags[p] |= f.axisX ? kTouchX : kTouchY;
}
bool PointOk(const TFrame& f, std::int32_t p) {
    return p >= 0 && p < f.points;
}

// The cut-in and value start at 0 and no handler here sets them, so the test cannot hold and d
// comes back unchanged.
std::int32_t SingleWidth(const TFrame& f, std::int32_t d) {
    if (std::abs(d - f.singleWidthValue) < f.singleWidthCutIn ||
        std::abs(d + f.singleWidthValue) < f.singleWidthCutIn)
        return d >= 0 ? f.singleWidthValue : -f.singleWidthValue;
    return d;
}

// The sign is taken from the original distance, 0 counting as positive: with a minimum of 64, 20
// becomes 64 and, against a negative original, -20 becomes -64.
std::int32_t MinimumDistance(const TFrame& f, std::int32_t d, std::int32_t original) {
    if (original >= 0)
        return d < f.minimumDistance ? f.minimumDistance : d;
    return d > -f.minimumDistance ? -f.minimumDistance : d;
}

// Untouched points between two touched ones (exclusive, around the contour).
void Interpolate(TFrame& f, bool axisX, std::int32_t first, std::int32_t last, std::int32_t ref1,
                 std::int32_t ref2, std::int32_t start, std::int32_t end) {
    std::int32_t* cur = axisX ? f.x : f.y;
    const std::int32_t* org = axisX ? f.orgX : f.orgY;
    const std::int32_t* orus = axisX ? f.orusX : f.orusY;
    // After this swap ref1 is the reference lower in font units.
    if (orus[ref1] > orus[ref2])
        std::swap(ref1, ref2);
    // How far each reference has moved from its original position.
    const std::int32_t d1 = cur[ref1] - org[ref1], d2 = cur[ref2] - org[ref2];
    const bool same = orus[ref1] == orus[ref2];
    // Current distance per font unit in 16.16: references at 0 and 640 with unscaled 0 and 1000
    // give DivFix(640, 1000) = 41,943, about 0.64.
    const std::int32_t scale =
        same ? 0
             : DivFix(std::int64_t(cur[ref2]) - cur[ref1], std::int64_t(orus[ref2]) - orus[ref1]);
    // Walks forward from first, wrapping from end to start, and stops before last.
    for (std::int32_t p = first;; p = p == end ? start : p + 1) {
        if (p == last)
            break;
        // References at the same unscaled place: each point is shifted by the move of the
        // reference on its side.
        if (same) {
            cur[p] = Bound(std::int64_t(cur[p]) + (org[p] > org[ref1] ? d2 : d1));
        } else if (org[p] <= org[ref1]) {
            cur[p] = Bound(std::int64_t(cur[p]) + d1);
        } else if (org[p] >= org[ref2]) {
            cur[p] = Bound(std::int64_t(cur[p]) + d2);
        } else {
            // With the example scale above, a point 500 units from ref1 lands at cur[ref1] +
            // MulFix(500, 41943) = cur[ref1] + 320.
            cur[p] =
                Bound(std::int64_t(cur[ref1]) + MulFix(std::int64_t(orus[p]) - orus[ref1], scale));
        }
    }
}

void InterpolateUntouched(TFrame& f, bool axisX) {
    const std::uint8_t mask = axisX ? kTouchX : kTouchY;
    std::int32_t* cur = axisX ? f.x : f.y;
    const std::int32_t* org = axisX ? f.orgX : f.orgY;
    std::int32_t start = 0;
    for (std::int32_t c = 0; c < f.contours; ++c) {
        const std::int32_t end = f.contourEnd[c];
        // A contour whose end is out of order, or reaches the phantom points, is left alone, but
        // start still advances past it.
        if (end < start || end >= f.points - 4) {
            start = end + 1;
            continue;
        }
        std::int32_t firstTouched = -1;
        for (std::int32_t p = start; p <= end; ++p) {
            if (f.flags[p] & mask) {
                firstTouched = p;
                break;
            }
        }
        if (firstTouched >= 0) {
            std::int32_t ref = firstTouched, touchedCount = 0;
            for (std::int32_t p = start; p <= end; ++p)
                touchedCount += (f.flags[p] & mask) ? 1 : 0;
            // With one touched point the whole contour follows that point's move.
            if (touchedCount == 1) {
                const std::int32_t d = cur[ref] - org[ref];
                for (std::int32_t p = start; p <= end; ++p) {
                    if (p != ref)
                        cur[p] = Bound(std::int64_t(cur[p]) + d);
                }
            } else {
                // Goes from each touched point to the next one around the contour, fixing the
                // untouched run between them, until it is back at the first; with two or more
                // touched points the inner search always ends.
                std::int32_t p = ref;
                do {
                    std::int32_t next = p == end ? start : p + 1;
                    while (!(f.flags[next] & mask))
                        next = next == end ? start : next + 1;
                    const std::int32_t after = p == end ? start : p + 1;
                    if (after != next)
                        Interpolate(f, axisX, after, next, p, next, start, end);
                    p = next;
                } while (p != firstTouched);
            }
        }
        start = end + 1;
    }
}

// Stack effect of an opcode (pops, pushes); false for opcodes not implemented.
bool StackEffect(std::uint8_t op, std::int32_t* pops, std::int32_t* pushes) {
    *pops = *pushes = 0;
    // PUSHB[0] to PUSHB[7] push 1 to 8 bytes; NPUSHB and NPUSHW report no pushes here and Run puts
    // in their count.
    if (op >= 0xB0 && op <= 0xB7) {
        *pushes = op - 0xB0 + 1;
        return true;
    }
    if (op >= 0xB8 && op <= 0xBF) {
        *pushes = op - 0xB8 + 1;
        return true;
    }
    // MDRP pops its point, MIRP its point and control value index.
    if (op >= 0xC0 && op <= 0xDF) {
        *pops = 1;
        return true;
    }
    if (op >= 0xE0) {
        *pops = 2;
        return true;
    }
    // SHP, CALL and the DELTAP forms report fewer pops than they take; their handlers take the
    // rest from the stack themselves.
    switch (op) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x18:
    case 0x19:
    case 0x3D:
    case 0x7A:
    case 0x7C:
    case 0x7D:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x40:
    case 0x41:
        return true;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x2B:
    case 0x2E:
    case 0x2F:
    case 0x5D:
    case 0x71:
    case 0x72:
    case 0x5E:
    case 0x5F:
        *pops = 1;
        return true;
    case 0x3E:
    case 0x3F:
        *pops = 2;
        return true;
    default:
        return false;
    }
}

// Runs one instruction whose arguments lie at args; 0 or an error.
int Execute(TFrame& f, std::uint8_t op, std::int32_t* args, std::int32_t* extraPops) {
    *extraPops = 0;
    // Opcode bits: 0x04 rounds, 0x08 keeps the minimum distance, 0x10 makes the point the new rp0.
    if (op >= 0xC0) {
        const bool indirect = op >= 0xE0;
        const std::int32_t p = args[0];
        const std::int32_t cvtIndex = indirect ? args[1] : 0;
        if (!PointOk(f, p) || !PointOk(f, f.rp0))
            return kHintRange;
        std::int32_t distance, original;
        if (indirect) {
            // Index -1 is taken as a distance of 0.
            if (cvtIndex != -1 && (cvtIndex < 0 || cvtIndex >= f.cvtCount))
                return kHintRange;
            distance = SingleWidth(f, cvtIndex == -1 ? 0 : f.cvt[cvtIndex]);
            original = Org(f, p) - Org(f, f.rp0);
            // With auto flip the control value takes the sign of the original distance.
            if (f.autoFlip && ((original ^ distance) < 0))
                distance = -distance;
            if (op & 4) {
                // A control value more than the cut-in (68, just over a pixel) from the original
                // distance gives way to the original.
                if (std::abs(distance - original) > f.cvtCutIn)
                    distance = original;
                distance = Round(f, distance);
            }
        } else {
            // For example, 100 units at 12 pixels on a 1000-unit em (scale 50,331) give
            // MulFix(100, 50331) = 77, which grid rounding turns into 64.
            original =
                MulFix(std::int64_t(Orus(f, p)) - Orus(f, f.rp0), f.axisX ? f.scaleX : f.scaleY);
            distance = SingleWidth(f, original);
            if (op & 4)
                distance = Round(f, distance);
        }
        if (op & 8)
            distance = MinimumDistance(f, distance, original);
        // Moves p so that its distance from rp0 becomes distance: rp0 at 100 and p at 150 with
        // distance 64 move p by 14.
        Move(f, p, distance - (Cur(f, p) - Cur(f, f.rp0)));
        f.rp1 = f.rp0;
        f.rp2 = p;
        if (op & 0x10)
            f.rp0 = p;
        return 0;
    }
    switch (op) {
    case 0x00:
    case 0x01:
        // SVTCA[1] (0x01) chooses x, SVTCA[0] the y axis.
        f.axisX = op == 0x01;
        return 0;
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
        // Vector instructions other than SVTCA are refused, so the vectors stay on one axis.
        return kHintVectors;
    case 0x10:
        f.rp0 = args[0];
        return 0;
    case 0x11:
        f.rp1 = args[0];
        return 0;
    case 0x12:
        f.rp2 = args[0];
        return 0;
    case 0x18:
        f.roundState = 1;
        return 0;
    case 0x19:
        f.roundState = 0;
        return 0;
    case 0x3D:
        f.roundState = 2;
        return 0;
    case 0x7A:
        f.roundState = 5;
        return 0;
    case 0x7C:
        f.roundState = 4;
        return 0;
    case 0x7D:
        f.roundState = 3;
        return 0;
    case 0x2B:
        // Only function number 72 is accepted; no function body is run, and the four entries below
        // the number are dropped through extraPops.
        if (args[0] != 72)
            return kHintUnsupported;
        if (f.depth < 4) // the entries below the function number (already popped)
            return kHintUnderflow;
        *extraPops = 4;
        return 0;
    case 0x2E:
    case 0x2F: {
        const std::int32_t p = args[0];
        // rp0 and rp1 are set before the range check, so the trace shows them even when the point
        // is refused.
        f.rp0 = f.rp1 = p;
        if (!PointOk(f, p))
            return kHintRange;
        const std::int32_t d = Cur(f, p);
        // MDAP[1] rounds the current coordinate, e.g. 100 by 28 to 128 on the grid; MDAP[0] moves
        // by 0 and only touches the point.
        Move(f, p, (op & 1) ? Round(f, d) - d : 0);
        return 0;
    }
    case 0x30:
    case 0x31:
        InterpolateUntouched(f, op == 0x31);
        return 0;
    case 0x32:
    case 0x33: {
        // SHP[0] (0x32) uses rp2, SHP[1] rp1; each of loop points popped here is shifted by how
        // far the reference has moved since its original position.
        const std::int32_t ref = op == 0x32 ? f.rp2 : f.rp1;
        if (!PointOk(f, ref) || f.depth < f.loop)
            return kHintRange;
        const std::int32_t d = Cur(f, ref) - Org(f, ref);
        for (std::int32_t k = 0; k < f.loop; ++k) {
            const std::int32_t p = f.stack[--f.depth];
            if (!PointOk(f, p))
                return kHintRange;
            Move(f, p, d);
        }
        f.loop = 1;
        return 0;
    }
    case 0x3E:
    case 0x3F: {
        const std::int32_t p = args[0], cvtIndex = args[1];
        f.rp0 = f.rp1 = p;
        if (!PointOk(f, p) || cvtIndex < 0 || cvtIndex >= f.cvtCount)
            return kHintRange;
        std::int32_t distance = f.cvt[cvtIndex];
        if (op & 1) {
            // The cut-in is measured against the point's current coordinate: control value 200
            // against 180 stays 200, grid rounded to 192, and the point moves by 12.
            if (std::abs(distance - Cur(f, p)) > f.cvtCutIn)
                distance = Cur(f, p);
            distance = Round(f, distance);
        }
        Move(f, p, distance - Cur(f, p));
        return 0;
    }
    case 0x5D:
    case 0x71:
    case 0x72: {
        const std::int32_t n = args[0];
        // DELTAP1, DELTAP2 and DELTAP3 start 0, 16 and 32 pixels above the delta base.
        const std::int32_t base = f.deltaBase + (op == 0x5D ? 0 : op == 0x71 ? 16 : 32);
        const std::int32_t ppem = f.axisX ? f.ppemX : f.ppemY;
        for (std::int32_t k = 0; k < n; ++k) {
            if (f.depth < 2)
                return kHintUnderflow;
            const std::int32_t p = f.stack[--f.depth];
            const std::int32_t a = f.stack[--f.depth];
            if (!PointOk(f, p))
                return kHintRange;
            // With delta base 9 and DELTAP1, argument 0x3F applies only at 9 + 3 = 12 pixels per
            // em.
            if (base + ((a & 0xFF) >> 4) != ppem)
                continue;
            std::int32_t steps = a & 15;
            // Selector 0 to 7 gives -8 to -1, 8 to 15 gives 1 to 8.
            steps = steps < 8 ? steps - 8 : steps - 7;
            // With shift 3 selector 15 moves by 8 * 64 / 8 = 64, one pixel; selector 0 by -64.
            Move(f, p, steps * 64 / (1 << f.deltaShift));
        }
        return 0;
    }
    case 0x5E:
        f.deltaBase = args[0];
        return 0;
    case 0x5F:
        if (args[0] < 0 || args[0] > 6)
            return kHintRange;
        f.deltaShift = args[0];
        return 0;
    default:
        return kHintUnsupported;
    }
}

int Run(TFrame& f) {
    f.pc = 0;
    while (f.pc < f.length) {
        // Counted across the whole run, so a long program stops after the step limit even without
        // loops.
        if (++f.steps > kHintStepLimit)
            return kHintSteps;
        const std::uint8_t op = f.code[f.pc];
        std::int32_t length = 1;
        std::int32_t pushCount = 0; // words pushed by the push instructions
        if (op == 0x40 || op == 0x41) {
            if (f.pc + 1 >= f.length)
                return kHintPastEnd;
            pushCount = f.code[f.pc + 1];
            // NPUSHW with a count of 3 is 2 + 6 = 8 bytes long.
            length = 2 + (op == 0x41 ? 2 : 1) * pushCount;
        } else if (op >= 0xB0 && op <= 0xB7) {
            pushCount = op - 0xB0 + 1;
            length = 1 + pushCount;
        } else if (op >= 0xB8 && op <= 0xBF) {
            pushCount = op - 0xB8 + 1;
            length = 1 + 2 * pushCount;
        }
        // The whole instruction, push data included, must lie inside the program before anything
        // is pushed.
        if (f.pc + length > f.length)
            return kHintPastEnd;
        std::int32_t pops, pushes;
        if (!StackEffect(op, &pops, &pushes))
            return kHintUnsupported;
        if (op == 0x40 || op == 0x41)
            pushes = pushCount;
        if (f.depth < pops)
            return kHintUnderflow;
        if (f.depth - pops + pushes > kHintStackSize)
            return kHintOverflow;
        // The push instructions push their data (none for NPUSHB or NPUSHW of 0).
        if (op == 0x40 || op == 0x41 || (op >= 0xB0 && op <= 0xBF)) {
            const bool words = op == 0x41 || (op >= 0xB8 && op <= 0xBF);
            // Data follows the count byte for NPUSHB and NPUSHW and the opcode alone for PUSHB and
            // PUSHW.
            const std::uint8_t* data = f.code + f.pc + (op <= 0x41 ? 2 : 1);
            for (std::int32_t k = 0; k < pushCount; ++k) {
                // Words are big-endian and sign-extended: bytes 0xFF 0xFE push -2, while bytes
                // always push 0 to 255.
                f.stack[f.depth++] =
                    words ? std::int32_t(std::int16_t(data[2 * k] << 8 | data[2 * k + 1]))
                          : std::int32_t(data[k]);
            }
            f.pc += length;
            continue;
        }
        // The popped entries keep their places, so args[0] is the earliest pushed of them.
        f.depth -= pops;
        std::int32_t extra = 0;
        if (const int r = Execute(f, op, f.stack + f.depth, &extra); r < 0)
            return r;
        // Only CALL asks for more pops; Execute checks the depth for them first.
        f.depth -= extra;
        f.pc += length;
    }
    return 0;
}

} // namespace

int RunHintProgramTraced(THintPoints* points, std::int32_t ySize26, std::int32_t xSize26,
                         std::int32_t unitsPerEm, const std::uint8_t* program,
                         std::int32_t programLength, const std::int16_t* controlValues,
                         std::int32_t controlValueCount, std::int32_t* leftSideBearing,
                         std::int32_t* advance, THintTrace* trace) {
    // The advance arrives in font units and is overwritten with the hinted advance in 26.6.
    const std::int32_t advanceUnits = *advance;
    *leftSideBearing = 0;
    // Without a program nothing is scaled and the advance is left as given; only the side bearing
    // is set to 0.
    if (program == nullptr || programLength <= 0)
        return 0;
    const std::int32_t n = points->count;
    // The zone needs room for the outline points plus four phantoms.
    if (n < 0 || n + 4 > kHintZonePoints || unitsPerEm <= 0 || xSize26 <= 0 || ySize26 <= 0)
        return kHintRange;
    auto frame = std::make_unique<TFrame>();
    TFrame& f = *frame;
    f.x = points->x;
    f.y = points->y;
    f.points = n + 4;
    f.contourEnd = points->contourEnd;
    f.contours = points->contourCount;
    // Phantom points in font units.
    const std::int32_t phantomX[4] = {0, advanceUnits, 0, 0};
    const std::int32_t phantomY[4] = {0, 0, unitsPerEm, unitsPerEm};
    for (int k = 0; k < 4; ++k) {
        f.x[n + k] = phantomX[k];
        f.y[n + k] = phantomY[k];
    }
    std::memcpy(f.orusX, f.x, sizeof(std::int32_t) * std::size_t(f.points));
    std::memcpy(f.orusY, f.y, sizeof(std::int32_t) * std::size_t(f.points));
    // 12 pixels (768) on a 2048-unit em give 768 * 65536 / 2048 = 24,576, so a point at 1024 units
    // scales to MulFix(1024, 24576) = 384, 6 pixels.
    f.scaleX = std::int32_t((std::int64_t(xSize26) << 16) / unitsPerEm);
    f.scaleY = std::int32_t((std::int64_t(ySize26) << 16) / unitsPerEm);
    for (std::int32_t p = 0; p < f.points; ++p) {
        f.x[p] = MulFix(f.x[p], f.scaleX);
        f.y[p] = MulFix(f.y[p], f.scaleY);
    }
    // The advance phantom's x and an em-height phantom's y are put on the grid before the
    // originals are taken, so they count as original positions.
    f.x[n + 1] = (f.x[n + 1] + 32) & ~63;
    f.y[n + 3] = (f.y[n + 3] + 32) & ~63;
    f.cvtCount = std::min(std::max(controlValueCount, 0), kHintMaxValues);
    for (std::int32_t k = 0; k < f.cvtCount; ++k)
        f.cvt[k] = MulFix(controlValues[k], f.scaleY);
    std::memcpy(f.orgX, f.x, sizeof(std::int32_t) * std::size_t(f.points));
    std::memcpy(f.orgY, f.y, sizeof(std::int32_t) * std::size_t(f.points));
    // Pixels per em: the larger size, the other axis by its ratio.
    const std::int32_t big = std::max(xSize26, ySize26);
    // Whole pixels of the larger size: x 768 and y 1536 give 24, so ppemX = MulFix(24, 0x8000) =
    // 12 and ppemY = 24.
    const std::int32_t ppem = big >> 6;
    f.ppemX = MulFix(ppem, DivFix(xSize26, big));
    f.ppemY = MulFix(ppem, DivFix(ySize26, big));
    f.code = program;
    f.length = programLength;
    // Default state: x axis, loop 1, one pixel minimum distance, grid rounding, cut-in 68, delta
    // base 9, shift 3, auto flip on.
    f.axisX = true;
    f.loop = 1;
    f.minimumDistance = 64;
    f.roundState = 1;
    f.cvtCutIn = 68;
    f.deltaBase = 9;
    f.deltaShift = 3;
    f.autoFlip = true;
    const int r = Run(f);
    if (trace != nullptr) {
        trace->rp0 = f.rp0;
        trace->rp1 = f.rp1;
        trace->rp2 = f.rp2;
        trace->depth = f.depth;
        trace->steps = f.steps;
    }
    *leftSideBearing = f.x[n];
    *advance = f.x[n + 1] - f.x[n];
    // The side bearing and advance come from the phantom points after any stop, error or not, as
    // far as the program moved them.
    return r < 0 ? r : 1;
}

// The same run without a trace record.
int RunHintProgram(THintPoints* points, std::int32_t ySize26, std::int32_t xSize26,
                   std::int32_t unitsPerEm, const std::uint8_t* program, std::int32_t programLength,
                   const std::int16_t* controlValues, std::int32_t controlValueCount,
                   std::int32_t* leftSideBearing, std::int32_t* advance) {
    return RunHintProgramTraced(points, ySize26, xSize26, unitsPerEm, program, programLength,
                                controlValues, controlValueCount, leftSideBearing, advance,
                                nullptr);
}
