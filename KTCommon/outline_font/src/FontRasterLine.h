// The scan converter's walk of a sloped line over the cells it crosses (the
// renderer's own detail, shared with its tests; see FontRaster.cpp).
#pragma once

#include <cstdint>

#include "KTCommon/FontPool.h"

namespace rasterline {

// Floor of a / b for b != 0.
template <typename T> inline T FloorDiv(T a, T b) {
    T q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Quotient and remainder of floor(a / d) for d > 0, stepped as a grows by a
// fixed amount: one division at the start and one for the step, then adds.
template <typename T> struct TFloorStep {
    T q = 0, r = 0;   // floor(a / d) and a - q x d (0 <= r < d)
    T dq = 0, dr = 0; // the same of the step
    T d = 1;
    [[gnu::always_inline]] void Start(T a, T divisor) {
        d = divisor;
        q = FloorDiv(a, d);
        r = a - q * d;
    }
    [[gnu::always_inline]] void SetStep(T step) {
        dq = FloorDiv(step, d);
        dr = step - dq * d;
    }
    [[gnu::always_inline]] void Step() {
        // The carry without a branch: it follows the slope's fraction, which
        // no predictor follows.
        r += dr;
        const T carry = T(r >= d);
        q += dq + carry;
        r -= d & -carry;
    }
};

// Where the walk stands: the current point's place in its cell (0-256) and
// the sums gathered for the cell so far.
struct TLineWalkState {
    std::int32_t fx, fy;
    std::int32_t cover, area;
};

// Leaves the cell where the walk stands (at: its entry and sums) at its exit
// (fx2, fy2), through a column boundary or a row boundary: the cell's sums go
// to the sink and at becomes the next cell's entry. False when the sink
// refuses the cell (at then holds it, its sums complete).
template <typename Sink>
[[gnu::always_inline]] inline bool LeaveCell(TLineWalkState& at, bool column, std::int32_t fx2,
                                             std::int32_t fy2, Sink& sink) {
    at.cover += fy2 - at.fy;
    at.area += (fy2 - at.fy) * (at.fx + fx2);
    if (!sink.Record(at.cover, at.area))
        return false;
    if (column) {
        at.fx = ONE_PIXEL - fx2;
        at.fy = fy2;
        sink.Column();
    } else {
        at.fx = fx2;
        at.fy = ONE_PIXEL - fy2;
        sink.Row();
    }
    at.cover = at.area = 0;
    return true;
}

// WalkSlopedLine walks the line from (x, y) to (tx, ty) (24.8, dx != 0 and
// dy != 0) cell by cell. On each move out of a cell, sink.Record(cover, area)
// gets the cell's sums (false stops the walk: the state then holds that cell's
// sums and the walk returns false), then sink.Column() or sink.Row() says which
// way it moved (by the sign of dx or dy). On return the state holds the place
// where the line entered the last cell and the sums gathered there before it;
// the piece from there to (tx, ty) is the caller's.
//
// Each crossing is where the line's equation dx x Y - dy x X = p meets the
// cell's boundary, floored: y at a column boundary is floor(yNum / dx), x at
// a row boundary floor(xNum / dy), both numerators relative to the current
// cell. Moving a column adds 256 x dy to yNum and moves xNum's quotient by a
// whole pixel; moving a row likewise the other way round. A line that crosses
// three or more boundaries of a kind steps both quotients with their
// remainders (WalkSteppedLine: two divisions a kind, then adds), taking
// exactly the values the divisions give; a shorter line (most pieces of curves
// at text sizes) divides at each crossing, which costs no more (WalkShortLine).
// T is the type of the products: 32 bits when both extents are below 2^22.
template <typename T, typename Sink>
[[gnu::always_inline]] inline bool WalkSteppedLine(std::int32_t x, std::int32_t y, std::int32_t tx,
                                                   std::int32_t ty, TLineWalkState& w, Sink& sink) {
    std::int32_t ex1 = TRUNC(x), ey1 = TRUNC(y);
    const std::int32_t ex2 = TRUNC(tx), ey2 = TRUNC(ty);
    TLineWalkState at{FRACT(x), FRACT(y), w.cover, w.area};
    const T dx = T(tx) - x, dy = T(ty) - y;
    const std::int32_t stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
    const T bx = dx > 0 ? ONE_PIXEL : 0, by = dy > 0 ? ONE_PIXEL : 0;
    // p = dx x fy - dy x fx for any point of the line, relative to the cell's corner.
    const T p = dx * at.fy - dy * at.fx;
    // Divisions by dx and dy are taken as divisions by |dx| and |dy| of the
    // numerators times the divisor's sign (the same floors).
    // colY: y where the line meets the column boundary bx, floor((p + dy x bx) / dx);
    // rowX: x where it meets the row boundary by, floor((dx x by - p) / dy).
    TFloorStep<T> colY, rowX;
    if (ex1 != ex2) {
        colY.Start((p + dy * bx) * stepX, dx * stepX);
        colY.SetStep(T(ONE_PIXEL) * dy); // the numerator grows by 256 x dy a column
    }
    if (ey1 != ey2) {
        rowX.Start((dx * by - p) * stepY, dy * stepY);
        rowX.SetStep(T(ONE_PIXEL) * dx); // the numerator grows by 256 x dx a row
    }
    while (ex1 != ex2 || ey1 != ey2) {
        // Leaves through the column boundary when its y there lies within the
        // cell (0 to 256 inclusive).
        const bool viaColumn =
            (colY.q >= 0 && colY.q < ONE_PIXEL) || (colY.q == ONE_PIXEL && colY.r == 0);
        const bool column = viaColumn && ex1 != ex2;
        const std::int32_t fx2 = column ? std::int32_t(bx) : std::int32_t(rowX.q);
        const std::int32_t fy2 = column ? std::int32_t(colY.q) : std::int32_t(by);
        if (!LeaveCell(at, column, fx2, fy2, sink)) {
            w = at;
            return false;
        }
        if (column) {
            ex1 += stepX;
            colY.Step();
            rowX.q -= ONE_PIXEL * stepX;
        } else {
            ey1 += stepY;
            rowX.Step();
            colY.q -= ONE_PIXEL * stepY;
        }
    }
    w = at;
    return true;
}

// The walk of a line crossing at most two boundaries of each kind, its
// direction known (kStepX, kStepY: +1 or -1): each crossing divides. The walk
// follows the line's exact crossings, so each one taken lies on the edge of
// the cell it leaves and its numerator has the sign of its divisor: the floor
// is the quotient of the two magnitudes.
template <typename T, int kStepX, int kStepY, typename Sink>
[[gnu::always_inline]] inline bool WalkShortLine(std::int32_t x, std::int32_t y, std::int32_t tx,
                                                 std::int32_t ty, TLineWalkState& w, Sink& sink) {
    std::int32_t ex1 = TRUNC(x), ey1 = TRUNC(y);
    const std::int32_t ex2 = TRUNC(tx), ey2 = TRUNC(ty);
    TLineWalkState at{FRACT(x), FRACT(y), w.cover, w.area};
    const T dx = T(tx) - x, dy = T(ty) - y;
    const T adx = kStepX > 0 ? dx : -dx, ady = kStepY > 0 ? dy : -dy;
    constexpr std::int32_t bx = kStepX > 0 ? ONE_PIXEL : 0, by = kStepY > 0 ? ONE_PIXEL : 0;
    T p = dx * at.fy - dy * at.fx;
    while (ex1 != ex2 || ey1 != ey2) {
        // y at the column boundary bx times |dx|: within the cell from 0 to
        // 256 x |dx| inclusive.
        const T yNum = (p + dy * bx) * kStepX;
        const bool column = ex1 != ex2 && yNum >= 0 && yNum <= ONE_PIXEL * adx;
        const std::int32_t fx2 = column ? bx : std::int32_t((dx * by - p) * kStepY / ady);
        const std::int32_t fy2 = column ? std::int32_t(yNum / adx) : by;
        if (!LeaveCell(at, column, fx2, fy2, sink)) {
            w = at;
            return false;
        }
        if (column) {
            ex1 += kStepX;
            p += dy * (ONE_PIXEL * kStepX);
        } else {
            ey1 += kStepY;
            p -= dx * (ONE_PIXEL * kStepY);
        }
    }
    w = at;
    return true;
}

// The walk of a line that crosses one boundary, a column's (kColumn) or a
// row's, and no other: the most common line at text sizes (a piece of a
// curve), taken without the loop and the choice at each crossing. The
// crossing is the one WalkShortLine finds, by the same division.
template <typename T, bool kColumn, typename Sink>
[[gnu::always_inline]] inline bool WalkOneCrossing(std::int32_t x, std::int32_t y, std::int32_t tx,
                                                   std::int32_t ty, TLineWalkState& w, Sink& sink) {
    TLineWalkState at{FRACT(x), FRACT(y), w.cover, w.area};
    const T dx = T(tx) - x, dy = T(ty) - y;
    const T p = dx * at.fy - dy * at.fx;
    bool ok;
    if constexpr (kColumn) {
        // y where the line meets the column boundary bx, times |dx|.
        const bool right = dx > 0;
        const T bx = right ? ONE_PIXEL : 0;
        const T yNum = right ? p + dy * bx : -(p + dy * bx);
        ok = LeaveCell(at, true, std::int32_t(bx), std::int32_t(yNum / (right ? dx : -dx)), sink);
    } else {
        // x where the line meets the row boundary by, times |dy|.
        const bool down = dy > 0;
        const T by = down ? ONE_PIXEL : 0;
        const T xNum = down ? dx * by - p : p - dx * by;
        ok = LeaveCell(at, false, std::int32_t(xNum / (down ? dy : -dy)), std::int32_t(by), sink);
    }
    w = at;
    return ok;
}

template <typename T, typename Sink>
[[gnu::always_inline]] inline bool WalkSlopedLine(std::int32_t x, std::int32_t y, std::int32_t tx,
                                                  std::int32_t ty, TLineWalkState& w, Sink& sink) {
    const std::int32_t columns = TRUNC(tx) - TRUNC(x), rows = TRUNC(ty) - TRUNC(y);
    if (rows == 0 && (columns == 1 || columns == -1))
        return WalkOneCrossing<T, true>(x, y, tx, ty, w, sink);
    if (columns == 0 && (rows == 1 || rows == -1))
        return WalkOneCrossing<T, false>(x, y, tx, ty, w, sink);
    if (columns > 2 || columns < -2 || rows > 2 || rows < -2)
        return WalkSteppedLine<T>(x, y, tx, ty, w, sink);
    if (tx > x)
        return ty > y ? WalkShortLine<T, 1, 1>(x, y, tx, ty, w, sink)
                      : WalkShortLine<T, 1, -1>(x, y, tx, ty, w, sink);
    return ty > y ? WalkShortLine<T, -1, 1>(x, y, tx, ty, w, sink)
                  : WalkShortLine<T, -1, -1>(x, y, tx, ty, w, sink);
}

} // namespace rasterline
