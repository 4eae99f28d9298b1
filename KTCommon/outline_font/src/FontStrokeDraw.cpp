// Direct 1-bit stroke drawing of a part's open strokes.
//
// Mapping: a byte coordinate b of the 256-unit em maps to the pixel
// (((b + o + 1) x s + 256) >> 8) + c - 1 (o the part origin, c the cell
// offset, s the pixel size); with stroke hints it maps through the zones
// instead: an em range [d, e] spread over a pixel range [P, Q], rounding
// away from P.
//
// Paths: the short-line rule spreads the longer runs of a short diagonal over
// the run list by halving the gaps between marks from both ends towards the
// centre, so the line stays symmetric; the long-line rule is Bresenham's (or
// equal runs when one extent is 5 pixels or less). Curves are halved until a
// piece spans at most 15/16 pixel, and each piece's end is a path pixel. A
// path never repeats a pixel and drops the corner pixel of a diagonal step.
//
// Corner-curve staircases split the run's width and height into n steps,
// 1 each, then the remainder handed out in passes of halving length from the
// first step on; half the steps are laid from each end of the run.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "KTCommon/FontPool.h"
#include "KTCommon/FontStrokeDraw.h"

// Draws a part's stroke segments straight into a 1-bit bitmap. DrawPartStrokes builds a Drawer
// over the TPartDraw and the optional hints. Drawer::Run walks the segments and lets the
// instructions of the matching hint record hide, mirror, store or replace segments, or reset the
// zones. Each drawn segment becomes a TPixelPath through Segment (LinePath or CurvePath) or Corner
// (StaircasePath, LinePath or CurvePath), gets its mirrored copies appended, and has a pen
// rectangle stamped at every pixel. The hints carry the stored pixels and the reference row and
// column from segment to segment and across calls, and on the unhinted path the adjust-table read
// positions in the TPartDraw advance with each coordinate drawn.
bool TPixelPath::Add(std::int32_t px, std::int32_t py) {
    // A pixel equal to the last one is dropped but reported as added, so a builder that revisits a
    // pixel keeps going.
    if (count > 0 && x[count - 1] == px && y[count - 1] == py)
        return true;
    // The new pixel touches the one before last, so the last pixel was the corner of a diagonal
    // step and is overwritten: (0,0),(1,0) then (1,1) leaves (0,0),(1,1). A straight step such as
    // (2,0) after (0,0),(1,0) is two away and is appended.
    if (count >= 2 && std::abs(x[count - 2] - px) <= 1 && std::abs(y[count - 2] - py) <= 1) {
        x[count - 1] = std::int16_t(px);
        y[count - 1] = std::int16_t(py);
        return true;
    }
    // Only an appended pixel needs room; a full path answers false, and the line, curve and
    // staircase builders here stop at the first false.
    if (count >= limit)
        return false;
    x[count] = std::int16_t(px);
    y[count] = std::int16_t(py);
    ++count;
    return true;
}

namespace {

// Zero counts as positive; the line code reaches this only with nonzero deltas, since a line with
// no extent on one axis goes to FullRun first.
int Sign(std::int32_t v) {
    return v < 0 ? -1 : 1;
}

// Runs along the major axis, one per minor step: lengths[i] for i in [0, n).
void LayRuns(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
             const std::int32_t* lengths, std::int32_t n) {
    // A 45-degree line counts as x-major.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    const int sx = Sign(x1 - x0), sy = Sign(y1 - y0);
    std::int32_t x = x0, y = y0;
    // Each run puts lengths[i] pixels along the major axis, then one diagonal step starts the next
    // run; lengths {2,2} from (0,0) to (3,1) give (0,0),(1,0),(2,1),(3,1). The step after the
    // final run moves past the end but adds nothing.
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t k = 0; k < lengths[i]; ++k) {
            if (!path->Add(x, y))
                return;
            // No major step after a run's last pixel, because the diagonal step below already
            // advances the major axis.
            if (k + 1 < lengths[i])
                (xMajor ? x : y) += xMajor ? sx : sy;
        }
        (xMajor ? x : y) += xMajor ? sx : sy;
        (xMajor ? y : x) += xMajor ? sy : sx;
    }
}

// Caps the number of runs and staircase steps so that the fixed arrays below hold them.
constexpr std::int32_t kMaxRuns = 512;

void ShortLine(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1,
               std::int32_t y1) {
    // X and Y count pixels including both ends; there are N runs, one per pixel of the shorter
    // side, each L/N long, and the R = L mod N runs marked below get one pixel more.
    const std::int32_t X = std::abs(x1 - x0) + 1, Y = std::abs(y1 - y0) + 1;
    const std::int32_t L = std::max(X, Y), N = std::min(std::min(X, Y), kMaxRuns);
    const std::int32_t R = L % N;
    // Positions 1..N stand for the runs; 0 and N+1 are fixed ends, so the first gaps split the
    // whole span.
    bool marks[kMaxRuns + 2] = {};
    marks[0] = marks[N + 1] = true;
    const std::int32_t centre = (N + 1) / 2;
    // With an even remainder the centre run is marked for a while so the marks split evenly on
    // both sides, then unmarked below so it gets no extra pixel.
    const bool centreMark = R > 0 && R % 2 == 0 && !marks[centre];
    if (centreMark)
        marks[centre] = true;
    std::int32_t placed = 0;
    // Each pass marks the midpoint of every gap between marks until R are placed; midpoints round
    // up in the first half and down in the second, mirroring each other. For X=10, Y=4: L=10, N=4,
    // R=2, centre 2 is marked, the gaps 0..2 and 2..5 give 1 and 4, and the lengths come out
    // 3,2,2,3.
    while (placed < R) {
        bool progress = false;
        std::int32_t list[kMaxRuns + 2];
        std::int32_t n = 0;
        for (std::int32_t i = 0; i <= N + 1; ++i) {
            if (marks[i])
                list[n++] = i;
        }
        for (std::int32_t i = 0; i + 1 < n && placed < R; ++i) {
            const std::int32_t a = list[i], b = list[i + 1];
            const std::int32_t m = 2 * a < N + 1 ? (a + b + 1) >> 1 : (a + b) >> 1;
            if (m <= 0 || m >= N + 1 || marks[m])
                continue;
            marks[m] = true;
            ++placed;
            progress = true;
        }
        if (!progress)
            break;
    }
    if (centreMark)
        marks[centre] = false;
    std::int32_t lengths[kMaxRuns];
    for (std::int32_t i = 0; i < N; ++i)
        lengths[i] = L / N + (marks[i + 1] ? 1 : 0);
    LayRuns(path, x0, y0, x1, y1, lengths, N);
}

// Draws a line with no extent on one axis: each axis steps by -1, 0 or +1 until the end pixel is
// added, so a single point yields one pixel.
void FullRun(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0, sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    for (std::int32_t x = x0, y = y0;; x += sx, y += sy) {
        if (!path->Add(x, y) || (x == x1 && y == y1))
            return;
    }
}

// Splits total into n steps (n >= 1): 1 each, then the rest in halving passes.
void SplitSteps(std::int32_t total, std::int32_t n, std::int32_t* steps) {
    for (std::int32_t i = 0; i < n; ++i)
        steps[i] = 1;
    // For total 10 and n 4: the steps 1,1,1,1 leave 6; a pass of 2 gives 2,2,1,1 and a pass of 1
    // gives 3,2,1,1.
    std::int32_t rest = total - n;
    std::int32_t pass = n / 2;
    while (rest > 0) {
        const std::int32_t k = std::min(pass, rest);
        // Once the pass length reaches 0 the whole remainder goes to the first step, so the
        // example above ends 6,2,1,1.
        if (k <= 0) {
            steps[0] += rest;
            break;
        }
        for (std::int32_t i = 0; i < k; ++i)
            ++steps[i];
        rest -= k;
        pass /= 2;
    }
}

} // namespace

// Pen size in pixels from the pixel height when the part gives no pens: 1 below 32, 2 up to 64,
// then one more pixel every 24. The division truncates toward zero, so 65 to 111 give 3 and 112
// gives 4.
std::int32_t DefaultPenSize(std::int32_t ySize) {
    if (ySize < 32)
        return 1;
    if (ySize <= 63)
        return 2;
    return (ySize - 88) / 24 + 3;
}

// Picks a rule by shape: a line along an axis is one run, and a short line under 32 pixels on both
// axes may take the symmetric short-line rule. A line over 5 pixels on both axes uses Bresenham,
// and any other line uses equal runs.
void LinePath(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
              bool shortRule) {
    const std::int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    if (dx == 0 || dy == 0) {
        FullRun(path, x0, y0, x1, y1);
        return;
    }
    if (shortRule && dx < 32 && dy < 32) {
        ShortLine(path, x0, y0, x1, y1);
        return;
    }
    const std::int32_t X = dx + 1, Y = dy + 1;
    // Pixel i has had i major steps and floor(i x shorter / longer) minor ones, so the last pixel
    // lands on the end; (0,0) to (6,2) gives (0,0),(1,0),(2,0),(3,1),(4,1),(5,1),(6,2).
    if (X > 5 && Y > 5) {
        const bool xMajor = dx >= dy;
        const std::int32_t longer = std::max(dx, dy), shorter = std::min(dx, dy);
        const int sx = Sign(x1 - x0), sy = Sign(y1 - y0);
        std::int32_t x = x0, y = y0, error = 0;
        for (std::int32_t i = 0; i <= longer; ++i) {
            if (!path->Add(x, y))
                return;
            (xMajor ? x : y) += xMajor ? sx : sy;
            error += shorter;
            if (error >= longer) {
                (xMajor ? y : x) += xMajor ? sy : sx;
                error -= longer;
            }
        }
        return;
    }
    // One extent is 5 pixels or less: the shorter extent gives the run count and the first
    // longer%shorter runs are one pixel longer, so 8 by 3 pixels gives runs 3,3,2.
    const std::int32_t longer = std::max(X, Y), shorter = std::min(std::min(X, Y), kMaxRuns);
    std::int32_t lengths[kMaxRuns];
    for (std::int32_t i = 0; i < shorter; ++i)
        lengths[i] = longer / shorter + (i < longer % shorter ? 1 : 0);
    LayRuns(path, x0, y0, x1, y1, lengths, shorter);
}

// Traces the quadratic curve from (x0,y0) with control (cx,cy) to (x1,y1) in sixteenths of a
// pixel: the start pixel first, then the end of every piece once it is small enough.
void CurvePath(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
               std::int32_t x1, std::int32_t y1) {
    // A curve that ends where it starts yields only its start pixel, whatever its control point.
    if (!path->Add(x0, y0) || (x0 == x1 && y0 == y1))
        return;
    const bool downX = x1 < x0, downY = y1 < y0;
    struct TPiece {
        std::int32_t ax, ay, bx, by, cx, cy;
    };
    TPiece stack[40];
    int depth = 0;
    stack[depth++] = {x0 * 16, y0 * 16, cx * 16, cy * 16, x1 * 16, y1 * 16};
    while (depth > 0) {
        const TPiece p = stack[--depth];
        // A piece is small when its end is within 15/16 pixel of its start on both axes; once the
        // stack is nearly full a piece is emitted unsplit, because each split adds one to the
        // depth.
        const bool small = std::abs(p.cx - p.ax) <= 15 && std::abs(p.cy - p.ay) <= 15;
        if (small || depth + 2 > 40) {
            // Rounds to the nearest pixel with an exact half going in the direction of travel: 24
            // sixteenths (1.5) gives 2 moving right but 1 moving left.
            const std::int32_t px = downX ? (p.cx - 1 + 8) >> 4 : (p.cx + 8) >> 4;
            const std::int32_t py = downY ? (p.cy - 1 + 8) >> 4 : (p.cy + 8) >> 4;
            if (!path->Add(px, py))
                return;
            continue;
        }
        // De Casteljau halving: m1 and m2 are the midpoints of the two legs, and their midpoint m
        // lies on the curve and ends the first half; every midpoint rounds up.
        auto mid = [](std::int32_t a, std::int32_t b) { return (a + b + 1) >> 1; };
        const std::int32_t m1x = mid(p.ax, p.bx), m1y = mid(p.ay, p.by);
        const std::int32_t m2x = mid(p.bx, p.cx), m2y = mid(p.by, p.cy);
        const std::int32_t mx = mid(m1x, m2x), my = mid(m1y, m2y);
        // Second half below the first, so the first is taken next.
        stack[depth++] = {mx, my, m2x, m2y, p.cx, p.cy};
        stack[depth++] = {p.ax, p.ay, m1x, m1y, mx, my};
    }
}

void StaircasePath(TPixelPath* path, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                   std::int32_t y1, int type, int pattern) {
    const std::int32_t W = std::abs(x1 - x0) + 1, H = std::abs(y1 - y0) + 1;
    const std::int32_t m = std::min(W, H);
    // Pattern 0 means v=1, otherwise v is the pattern less 10. The step count n is v plus half the
    // shorter side rounded up, held to the shorter side but no less than 2, and to kMaxRuns. For 7
    // by 5 pixels and pattern 0, n = 1 + 3 = 4, xs = 3,2,1,1 and ys = 2,1,1,1.
    const std::int32_t v = pattern == 0 ? 1 : pattern - 10;
    std::int32_t n = v + (m + 1) / 2;
    n = std::max<std::int32_t>(std::min(n, m), 2);
    n = std::min<std::int32_t>(n, kMaxRuns);
    std::int32_t xs[kMaxRuns], ys[kMaxRuns];
    SplitSteps(W, n, xs);
    SplitSteps(H, n, ys);
    // With type 21 the run starts vertically when x and y move in opposite directions; with any
    // other type it starts vertically when they move the same way.
    bool verticalFirst;
    if (x1 > x0)
        verticalFirst = (y1 < y0) == (type == 21);
    else
        verticalFirst = (y1 > y0) == (type == 21);
    // Offsets below are counted from the start along each axis and turned into pixels by sx and
    // sy.
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    auto put = [&](std::int32_t X, std::int32_t Y) { return path->Add(x0 + sx * X, y0 + sy * Y); };
    const std::int32_t half = n / 2;
    // The steps from the start, then the odd pixel, then the steps that end
    // the run (laid from the end, emitted towards it).
    std::int32_t endX[kMaxRuns * 2], endY[kMaxRuns * 2];
    std::int32_t endCount = 0;
    std::int32_t sumX = 0, sumY = 0;
    // Vertical first: column i of the first half holds ys[i] pixels along y, and row H-1-i at the
    // far end holds xs[i] pixels ending at column W-1. With the 7 by 5 numbers the start gives
    // (0,0),(0,1),(1,2) and the end gives (2,3),(3,3),(4,4),(5,4),(6,4).
    if (verticalFirst) {
        std::int32_t row = 0;
        for (std::int32_t i = 0; i < half; ++i) {
            for (std::int32_t k = 0; k < ys[i]; ++k)
                if (!put(i, row++))
                    return;
        }
        std::int32_t col = W - 1;
        for (std::int32_t i = 0; i < half; ++i) {
            for (std::int32_t k = 0; k < xs[i] && endCount < kMaxRuns * 2; ++k) {
                endX[endCount] = col--;
                endY[endCount++] = H - 1 - i;
            }
            sumX += xs[i];
        }
        // An odd n gets one more pixel, one column before the end half's columns and one row
        // before its rows.
        if (n % 2 && !put(W - sumX - 1, H - half - 1))
            return;
    } else {
        // Horizontal first is the same with the axes swapped: rows of xs[i] pixels from the start
        // and columns of ys[i] pixels at the end.
        std::int32_t col = 0;
        for (std::int32_t i = 0; i < half; ++i) {
            for (std::int32_t k = 0; k < xs[i]; ++k)
                if (!put(col++, i))
                    return;
        }
        std::int32_t row = H - 1;
        for (std::int32_t i = 0; i < half; ++i) {
            for (std::int32_t k = 0; k < ys[i] && endCount < kMaxRuns * 2; ++k) {
                endX[endCount] = W - 1 - i;
                endY[endCount++] = row--;
            }
            sumY += ys[i];
        }
        if (n % 2 && !put(W - half - 1, H - sumY - 1))
            return;
    }
    // The end half was collected walking back from the far corner, so it is emitted in reverse to
    // keep the path in order.
    for (std::int32_t i = endCount - 1; i >= 0; --i)
        if (!put(endX[i], endY[i]))
            return;
}

namespace {

// An em range [d, e] and the pixel range [P, Q] it is spread over.
struct TZone {
    std::int32_t d = 0, e = 0, P = 0, Q = 0;
};
// How mirror opcode 1 finds its axis: Centred reflects about the zone's centre, Mapped maps the
// axis through the zone, and None uses the plain mapping.
enum class ZoneMode { None, Mapped, Centred };

// State of one DrawPartStrokes call: the draw record, the hints (dropped for oblique drawing), the
// hint record for this part, and the zones, which the hint kind and zone instructions set and
// later segments keep using.
struct Drawer {
    TPartDraw& r;
    TStrokeHints* hints;
    const THintRecord* record = nullptr;
    TZone zx{}, zy{};
    ZoneMode mode = ZoneMode::None;

    // The part origin (offset words) and the size (a substituted size) come from the font: the
    // pixel is computed in 64 bits and held to +-2^20, far off any bitmap.
    static std::int32_t Plain(std::int32_t b, std::int32_t origin, std::int32_t size,
                              std::int32_t offset) {
        constexpr std::int64_t kLimit = std::int64_t(1) << 20;
        // For b = 128, origin 0, size 24 and offset 0: ((129 x 24 + 256) >> 8) - 1 = 12.
        const std::int64_t v = (((std::int64_t(b) + origin + 1) * size + 256) >> 8) + offset - 1;
        return std::int32_t(std::clamp(v, -kLimit, kLimit));
    }
    std::int32_t PlainX(std::int32_t b) const { return Plain(b, r.originX, r.xSize, r.offsetX); }
    std::int32_t PlainY(std::int32_t b) const { return Plain(b, r.originY, r.ySize, r.offsetY); }
    static std::int32_t Through(const TZone& z, std::int32_t a) {
        // A zone over the whole em scales by Q alone, like Plain with no origin or offset.
        if (z.d == 0 && z.e == 256)
            return ((z.Q * (a + 1) + 256) >> 8) - 1;
        // An all-zero zone sends every coordinate to pixel 0.
        if (z.d == 0 && z.e == 0 && z.P == 0 && z.Q == 0)
            return 0;
        // Both ends map exactly, and an empty em range maps to P.
        if (a == z.e)
            return z.Q;
        if (a == z.d || z.d == z.e)
            return z.P;
        // t is the scaled offset in half pixels, and rr halves it rounding up for positive t: for
        // d=0, e=100, P=10, Q=20 and a=25, t=5, rr=3 and the pixel is 13.
        const std::int32_t t = (z.Q - z.P) * (a - z.d) * 2 / (z.e - z.d);
        const std::int32_t rr = t == 0 ? 0 : ((t - 1) >> 1) + 1;
        return z.P + rr;
    }
    std::int32_t MapX(std::int32_t b) const { return hints ? Through(zx, b) : PlainX(b); }
    std::int32_t MapY(std::int32_t b) const { return hints ? Through(zy, b) : PlainY(b); }

    // Odd widths grow away from zero to the next even number: 5 gives 6 and -3 gives -4.
    static std::int32_t Even(std::int32_t w) { return w & 1 ? (w > 0 ? w + 1 : w - 1) : w; }
    // Sets both zones from em edges, P being the plain pixel of the low edge. The x zone's Q adds
    // the plain-mapped span xe-xd, made even on request, while the y zone's Q is either P plus the
    // evened span or the plain pixel of ye.
    void Zones(std::int32_t xd, std::int32_t xe, std::int32_t yd, std::int32_t ye, bool evenX,
               bool evenY, ZoneMode m) {
        zx.d = xd;
        zx.e = xe;
        zx.P = PlainX(xd);
        std::int32_t w = PlainX(xe - xd);
        zx.Q = zx.P + (evenX ? Even(w) : w);
        zy.d = yd;
        zy.e = ye;
        zy.P = PlainY(yd);
        w = PlainY(ye - yd);
        zy.Q = evenY ? zy.P + Even(w) : PlainY(ye);
        mode = m;
    }
    // Kinds 50 and 55 to 57 centre; 52, 53 and 54 even the x width, both widths, or the y width;
    // 58 scales the whole em to the pixel size; any other kind clears both zones.
    void ShapeZones() {
        const std::int32_t* e = hints->edges;
        switch (hints->kind) {
        case 50:
        case 55:
        case 56:
        case 57:
            Zones(e[0], e[1], e[2], e[3], false, false, ZoneMode::Centred);
            break;
        case 52:
            Zones(e[0], e[1], e[2], e[3], true, false, ZoneMode::Mapped);
            break;
        case 53:
            Zones(e[0], e[1], e[2], e[3], true, true, ZoneMode::Mapped);
            break;
        case 54:
            Zones(e[0], e[1], e[2], e[3], false, true, ZoneMode::Mapped);
            break;
        case 58:
            zx = {0, 256, 0, r.xSize};
            zy = {0, 256, 0, r.ySize};
            mode = ZoneMode::None;
            break;
        default:
            zx = zy = TZone{};
            mode = ZoneMode::None;
            break;
        }
    }

    // Mirror choice of one segment.
    struct TMirror {
        // op is the hint opcode; c and r are the mirror column and row in pixels, and opcode 3
        // keeps twice the column.
        int op = 0;
        std::int32_t c = 0, r = 0;
        bool centreX = false, centreY = false; // about the zone's centre line, not c or r
    };

    // Fills a w by h block whose top left is (px, py), skipping pixels outside the rows, the
    // width, the pitch, or the cell box when that flag is set; bits run from the high bit of each
    // byte. Erasing clears bits, but every touched pixel still widens the ink box.
    void Stamp(std::int32_t px, std::int32_t py, std::int32_t w, std::int32_t h) {
        for (std::int32_t row = py; row < py + h; ++row) {
            if (row < 0 || row >= r.rows)
                continue;
            if ((r.flags & kDrawCellBox) && (row < r.cellBox[1] || row >= r.cellBox[3]))
                continue;
            for (std::int32_t col = px; col < px + w; ++col) {
                if (col < 0 || col >= r.width || col >= r.pitch * 8)
                    continue;
                if ((r.flags & kDrawCellBox) && (col < r.cellBox[0] || col >= r.cellBox[2]))
                    continue;
                std::uint8_t& byte = r.bits[std::size_t(row) * std::size_t(r.pitch) + col / 8];
                const std::uint8_t bit = std::uint8_t(0x80 >> (col % 8));
                byte = r.erase ? std::uint8_t(byte & ~bit) : std::uint8_t(byte | bit);
                r.inkLeft = std::min(r.inkLeft, col);
                r.inkRight = std::max(r.inkRight, col);
                r.inkTop = std::min(r.inkTop, row);
                r.inkBottom = std::max(r.inkBottom, row);
            }
        }
    }

    // Each adjust table gives one signed offset per coordinate, read in order from a position kept
    // in the draw record, so later segments keep reading where earlier ones stopped; after 256
    // reads, or with no table, offsets are 0.
    std::int32_t Adjust(bool x) {
        const std::int8_t* s = x ? r.adjustX : r.adjustY;
        std::int32_t& pos = x ? r.adjustXPos : r.adjustYPos;
        if (s == nullptr || pos >= 256)
            return 0;
        return s[pos++];
    }

    // Reached only on the unhinted path, since Run drops the hints when oblique drawing is on.
    void Oblique(std::int32_t* x, std::int32_t y) const {
        if (r.flags & kDrawOblique)
            *x += FixMul10Wide(y - r.ascent, OBLIQUE_SHEAR);
    }
    // Moves the point so that (advance/2, ascent/2) is the origin, transforms it, and moves it
    // back.
    void FaceTransform(std::int32_t* x, std::int32_t* y) const {
        if (!(r.flags & kDrawFaceTransform))
            return;
        std::int32_t dx = *x - r.advance / 2, dy = *y - r.ascent / 2;
        FixTransform10Wide(&dx, &dy, r.transform);
        *x = dx + r.advance / 2;
        *y = dy + r.ascent / 2;
    }

    int Run(std::int32_t part) {
        // Hinted and oblique drawing don't mix: with the oblique flag set the part is drawn
        // unhinted.
        if (hints != nullptr && (r.flags & kDrawOblique))
            hints = nullptr;
        if (hints != nullptr) {
            ShapeZones();
            // Records are scanned to the end, so the last one for this part whose size limit is 0
            // or at least the pixel height wins.
            for (std::int32_t i = 0; i < std::min(hints->recordCount, kHintRecords); ++i) {
                const THintRecord& h = hints->records[i];
                if (h.part == part && (h.sizeLimit == 0 || h.sizeLimit >= r.ySize))
                    record = &h;
            }
        }
        // Pens are in 256ths of a pixel, pens[0] giving the stamp height and pens[1] the width;
        // when none of the three pens is positive, the size-based default is used for both.
        std::int32_t pen1 = r.pens[0] >> 8, pen2 = r.pens[1] >> 8;
        const bool noPens = r.pens[0] <= 0 && r.pens[1] <= 0 && r.pens[2] <= 0;
        if (noPens)
            pen1 = pen2 = DefaultPenSize(r.ySize);
        int stamped = 0;
        // Segments flagged by opcodes 17 and 18 to keep clear of the reference column or row,
        // indexed by segment number mod 256.
        bool obeyColumn[256] = {}, obeyRow[256] = {};
        // p advances by one segment, or past a whole corner-curve run.
        for (std::int32_t p = 0; p < r.count;) {
            const TStrokeSegment& s = r.segments[p];
            bool drawn = true, stopped = false, store = false, replace = false;
            TMirror mirror;
            std::int32_t next = p + 1;
            if (record != nullptr) {
                const int n = std::min<int>(record->instructionCount, kHintInstructions);
                // Each instruction is an opcode followed by bytes, in[1] and in[2] mostly giving a
                // segment range [in[1], in[2]). Later instructions override earlier ones, so the
                // last of several mirror instructions decides whether this segment is drawn.
                for (int i = 0; i < n && !stopped; ++i) {
                    const std::uint8_t* in = record->instructions[i];
                    const bool inRange = p >= in[1] && p < in[2];
                    switch (in[0]) {
                    // Mirror opcodes: a segment in range is drawn with the mirror Choose picks,
                    // and one outside the range is hidden.
                    case 1:
                    case 2:
                    case 3:
                    case 4:
                    case 5:
                    case 6:
                    case 11:
                    case 19:
                        if (inRange) {
                            drawn = true;
                            mirror = Choose(in, part);
                        } else {
                            drawn = false;
                        }
                        break;
                    // Hides the segment unless a later instruction shows it again.
                    case 7:
                        drawn = false;
                        break;
                    // Zone instructions take em edges from their bytes (31 and 32 one byte later)
                    // and keep them for the following segments too.
                    case 8:
                        Zones(in[1], in[2], in[3], in[4], false, false, ZoneMode::Centred);
                        break;
                    case 9:
                        Zones(in[1], in[2], in[3], in[4], true, false, ZoneMode::Mapped);
                        break;
                    case 31:
                        Zones(in[2], in[3], in[4], in[5], false, false, ZoneMode::Centred);
                        break;
                    case 32:
                        Zones(in[2], in[3], in[4], in[5], true, false, ZoneMode::Mapped);
                        break;
                    // Store: this segment's final pixels are kept in the hints up to
                    // kHintStoreMax, and segment 0 starts a new store and records its mapped start
                    // as the reference.
                    case 12:
                        store = true;
                        if (p == 0 && hints) {
                            hints->storeCount = 0;
                            hints->storeX = MapX(s.x0);
                            hints->storeY = MapY(s.y0);
                        }
                        break;
                    // Replace: segment 0 is drawn from the stored pixels instead, and every other
                    // segment is hidden.
                    case 13:
                        if (p == 0)
                            replace = true;
                        else
                            drawn = false;
                        break;
                    // Stop: no further instructions for a segment in range, and no corner-curve
                    // run starts from it.
                    case 14:
                        if (inRange)
                            stopped = true;
                        break;
                    // Reference column (15) or row (16) from the start of segment in[1], or from
                    // the end of the last segment when in[1] is past the end; record is only set
                    // when hints exist, so hints is usable here.
                    case 15:
                    case 16:
                        if (p == in[1] || (in[1] >= r.count && p == r.count - 1)) {
                            const bool last = in[1] >= r.count;
                            const TStrokeSegment& t = r.segments[last ? r.count - 1 : in[1]];
                            if (in[0] == 15)
                                hints->refColumn = MapX(last ? t.x1 : t.x0);
                            else
                                hints->refRow = MapY(last ? t.y1 : t.y0);
                        }
                        break;
                    case 17:
                        obeyColumn[in[1]] = true;
                        break;
                    case 18:
                        obeyRow[in[1]] = true;
                        break;
                    default:
                        break;
                    }
                }
            }
            // A segment the instructions left marked is skipped, corner-curve runs included.
            if (!drawn) {
                p = next;
                continue;
            }
            TPixelPath path;
            bool handled = false; // drawn as (the start of) a corner-curve run
            // Corner-curve runs need both pens under 3 pixels (768/256). Lists of type 21 or 22
            // hold segment numbers, and a run goes from a listed segment to just before the number
            // in the next byte.
            if (record != nullptr && !stopped && r.pens[0] < 768 && r.pens[1] < 768) {
                for (int l = 0; l < std::min<int>(record->listCount, kHintLists) && !handled; ++l) {
                    const THintList& list = record->lists[l];
                    if (list.type != 21 && list.type != 22)
                        continue;
                    const int count = std::min<int>(list.count, kHintListBytes);
                    for (int z = 0; z + 1 < count; ++z) {
                        if (list.bytes[z] != p)
                            continue;
                        // Setting next to end makes the loop skip every later segment of the run
                        // once it is drawn here.
                        const std::int32_t end = std::min<std::int32_t>(list.bytes[z + 1], r.count);
                        if (end <= p)
                            break;
                        handled = true;
                        next = end;
                        // A straight first segment is drawn by itself; the rest
                        // of the run is skipped all the same.
                        if (s.cy == kSegmentStraight)
                            Segment(s, p, &path, obeyColumn[p & 255], obeyRow[p & 255]);
                        else
                            Corner(list.type, Pattern(l, z), p, end - 1, &path);
                        break;
                    }
                }
            }
            if (!handled)
                Segment(s, p, &path, obeyColumn[p & 255], obeyRow[p & 255]);
            // Stored pixels are shifted by how far this segment's start lies from the stored
            // reference, and they go through Add, so repeats and corners are dropped again.
            if (replace && hints != nullptr) {
                path.count = 0;
                const std::int32_t dx = MapX(s.x0) - hints->storeX, dy = MapY(s.y0) - hints->storeY;
                for (std::int32_t i = 0; i < std::min(hints->storeCount, kHintStoreMax); ++i)
                    path.Add(hints->store[i][0] + dx, hints->store[i][1] + dy);
            }
            // Mirroring comes before storing, so stored pixels include the mirrored copies.
            Mirror(mirror, &path);
            if (store && hints != nullptr) {
                for (std::int32_t i = 0; i < path.count && hints->storeCount < kHintStoreMax; ++i) {
                    hints->store[hints->storeCount][0] = path.x[i];
                    hints->store[hints->storeCount][1] = path.y[i];
                    ++hints->storeCount;
                }
            }
            // The pen: a shortened rectangle for slanted strokes of wide pens.
            std::int32_t w = pen2, h = pen1;
            if (!noPens && pen1 >= 3 && pen2 >= 3) {
                const std::int32_t dx = std::abs(MapX(s.x1) - MapX(s.x0));
                const std::int32_t dy = std::abs(MapY(s.y1) - MapY(s.y0));
                if (s.cy != kSegmentStraight || (dx != 0 && dy != 0)) {
                    if (dy < dx)
                        --w;
                    else
                        --h;
                }
            }
            // Pixels are placed at the cell offset; the count returned is of path pixels, not of
            // bits set.
            if (w >= 1 && h >= 1) {
                for (std::int32_t i = 0; i < path.count; ++i)
                    Stamp(path.x[i] + r.cellX, path.y[i] + r.cellY, w, h);
                stamped += path.count;
            }
            p = next;
        }
        return stamped;
    }

    // Pattern code of run z of list l (lists numbered from 1).
    int Pattern(int l, int z) const {
        int code = 0;
        const int j = l + 1;
        for (int k = 0; k < std::min<int>(record->listCount, kHintLists); ++k) {
            const THintList& list = record->lists[k];
            const int count = std::min<int>(list.count, kHintListBytes);
            // Type 22+j lists apply only to square sizes equal to bytes[0], while type 40+j lists
            // match both sizes in bytes[0] and bytes[1]; later lists override earlier ones, and 0
            // means no pattern.
            if (list.type == 22 + j && r.xSize == r.ySize && count > z + 1 &&
                list.bytes[0] == r.ySize)
                code = list.bytes[z + 1];
            if (list.type == 40 + j && count > z + 2 && list.bytes[0] == r.xSize &&
                list.bytes[1] == r.ySize)
                code = list.bytes[z + 2];
        }
        return code;
    }

    // Draws segments first through last as one shape from the first segment's start to the last
    // segment's end.
    void Corner(int type, int pattern, std::int32_t first, std::int32_t last, TPixelPath* path) {
        const TStrokeSegment& a = r.segments[first];
        const TStrokeSegment& b = r.segments[last];
        const std::int32_t x0 = MapX(a.x0), y0 = MapY(a.y0), x1 = MapX(b.x1), y1 = MapY(b.y1);
        const bool share = x0 == x1 || y0 == y1;
        const int limit = record->cornerLimit;
        // Up to 39 pixels a staircase is drawn when there is no corner limit, or when the size is
        // within the limit and the ends share no row or column; otherwise ends sharing a row or
        // column give a straight line and the rest a curve.
        if (r.ySize <= 39 && (limit == 0 || (r.ySize <= limit && !share))) {
            StaircasePath(path, x0, y0, x1, y1, type, pattern);
            return;
        }
        if (share) {
            LinePath(path, x0, y0, x1, y1, false);
            return;
        }
        // Control point: a corner of the run's box.
        const bool firstCorner = x1 > x0 ? (y1 < y0) == (type == 21) : (y1 > y0) == (type == 21);
        const std::int32_t cx = firstCorner ? x1 : x0, cy = firstCorner ? y0 : y1;
        CurvePath(path, x0, y0, cx, cy, x1, y1);
    }

    void Segment(const TStrokeSegment& s, std::int32_t p, TPixelPath* path, bool obeyColumn,
                 bool obeyRow) {
        (void)p;
        // Segments whose cy equals kSegmentStraight are lines and carry no control point.
        const bool straight = s.cy == kSegmentStraight;
        std::int32_t x0 = MapX(s.x0), y0 = MapY(s.y0), x1 = MapX(s.x1), y1 = MapY(s.y1);
        std::int32_t cx = straight ? 0 : MapX(s.cx), cy = straight ? 0 : MapY(s.cy);
        if (hints != nullptr) {
            // An end one pixel beside the reference column or row moves to two pixels beside it,
            // leaving a clear pixel between: with refColumn 10, 9 becomes 8 and 11 becomes 12.
            if (straight && obeyColumn) {
                for (std::int32_t* x : {&x0, &x1}) {
                    if (*x == hints->refColumn - 1)
                        *x = hints->refColumn - 2;
                    else if (*x == hints->refColumn + 1)
                        *x = hints->refColumn + 2;
                }
            }
            if (straight && obeyRow) {
                for (std::int32_t* y : {&y0, &y1}) {
                    if (*y == hints->refRow - 1)
                        *y = hints->refRow - 2;
                    else if (*y == hints->refRow + 1)
                        *y = hints->refRow + 2;
                }
            }
        } else {
            // Unhinted: adjust offsets are read in the order x0, y0, cx, cy, x1, y1, so this order
            // decides which table entry each coordinate gets.
            x0 += Adjust(true);
            y0 += Adjust(false);
            if (!straight) {
                cx += Adjust(true);
                cy += Adjust(false);
            }
            x1 += Adjust(true);
            y1 += Adjust(false);
            Oblique(&x0, y0);
            Oblique(&x1, y1);
            if (!straight)
                Oblique(&cx, cy);
            if (straight) {
                FaceTransform(&x0, &y0);
                FaceTransform(&x1, &y1);
            }
        }
        if (!straight) {
            CurvePath(path, x0, y0, cx, cy, x1, y1);
            return;
        }
        // Small hinted diagonals take the symmetric short-line rule.
        if (hints != nullptr && r.ySize <= 39 && x0 != x1 && y0 != y1) {
            LinePath(path, x0, y0, x1, y1, true);
            return;
        }
        LinePath(path, x0, y0, x1, y1, false);
    }

    // Works out the mirror axis for opcode in[0]; startX and startY give the start of segment s,
    // or the end of the last segment when s is past it.
    TMirror Choose(const std::uint8_t* in, std::int32_t part) const {
        (void)part;
        TMirror m;
        m.op = in[0];
        auto startX = [&](std::int32_t s) {
            if (s >= r.count)
                return std::int32_t(r.segments[r.count - 1].x1);
            return std::int32_t(r.segments[std::max(s, 0)].x0);
        };
        auto startY = [&](std::int32_t s) {
            if (s >= r.count)
                return std::int32_t(r.segments[r.count - 1].y1);
            return std::int32_t(r.segments[std::max(s, 0)].y0);
        };
        switch (in[0]) {
        case 1:
            if (mode == ZoneMode::Centred)
                m.centreX = true; // the x zone's centre line
            else if (mode == ZoneMode::Mapped)
                m.c = Through(zx, startX(in[3]));
            else
                m.c = PlainX(startX(in[3]));
            break;
        case 2:
            m.c = PlainX(startX(in[3]));
            break;
        // Opcode 3 reflects about the midpoint of the first segment's start and the last in-range
        // segment's end, kept doubled so that Mirror's c - x stays whole: xa=4 and xb=10 give 14,
        // and x=5 reflects to 9.
        case 3: {
            const std::int32_t xa =
                PlainX(r.segments[std::min<std::int32_t>(in[1], r.count - 1)].x0);
            const std::int32_t last = std::clamp<std::int32_t>(in[2] - 1, 0, r.count - 1);
            const std::int32_t xb = PlainX(r.segments[last].x1);
            m.c = xa + xb; // doubled
            break;
        }
        // Kind 55 reflects about the y zone's centre; other kinds reflect about the start row
        // mapped through the y zone.
        case 4:
            m.centreY = hints->kind == 55;
            if (!m.centreY)
                m.r = Through(zy, startY(in[3]));
            break;
        case 11:
            m.c = PlainX(startX(in[3]));
            m.centreY = hints->kind == 55;
            m.r = hints->kind == 54 ? Through(zy, startY(in[3])) : PlainY(startY(in[3]));
            break;
        case 19:
            m.c = Through(zx, startX(in[3]));
            m.r = Through(zy, startY(in[4]));
            break;
        default:
            break;
        }
        return m;
    }

    // Appends mirrored copies of the path's pixels after the originals, writing them directly so
    // that Add's repeat and corner rules don't touch them; the limit is raised for the copies and
    // set back afterwards.
    void Mirror(const TMirror& m, TPixelPath* path) const {
        if (m.op == 0)
            return;
        const std::int32_t n = path->count;
        path->limit = kDrawPathMax * 5;
        // Centre-line reflections use P+Q: with P=2 and Q=12, x=3 maps to 11.
        const std::int32_t zxSum = zx.P + zx.Q, zySum = zy.P + zy.Q;
        auto add = [&](std::int32_t x, std::int32_t y) {
            if (path->count < path->limit) {
                path->x[path->count] = std::int16_t(x);
                path->y[path->count] = std::int16_t(y);
                ++path->count;
            }
        };
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t x = path->x[i], y = path->y[i];
            switch (m.op) {
            case 1:
                add(m.centreX ? zxSum - x : 2 * m.c - x, y);
                break;
            case 2:
                add(2 * m.c - x, y);
                break;
            case 3:
                add(m.c - x, y);
                break;
            case 4:
                add(x, m.centreY ? zySum - y : 2 * m.r - y);
                break;
            case 5:
                add(x, zySum - y);
                break;
            // Opcodes 6 and 19 add three copies each, one per quadrant.
            case 6:
                add(x, zySum - y);
                add(zxSum - x, y);
                add(zxSum - x, zySum - y);
                break;
            case 11:
                add(2 * m.c - x, m.centreY ? zySum - y : 2 * m.r - y);
                break;
            case 19:
                add(x, 2 * m.r - y);
                add(2 * m.c - x, y);
                add(2 * m.c - x, 2 * m.r - y);
                break;
            default:
                break;
            }
        }
        path->limit = kDrawPathMax;
    }
};

} // namespace

// Returns 0 when there is nothing to draw. A fresh Drawer means the zones and the record start
// empty on each call, while the hints' store and reference row and column carry over between
// calls.
int DrawPartStrokes(TPartDraw* draw, TStrokeHints* hints, std::int32_t part) {
    if (draw == nullptr || draw->bits == nullptr || draw->segments == nullptr || draw->count <= 0)
        return 0;
    Drawer d{*draw, hints};
    return d.Run(part);
}
