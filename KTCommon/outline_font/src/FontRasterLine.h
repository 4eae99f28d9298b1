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
    void Start(T a, T divisor) {
        d = divisor;
        q = FloorDiv(a, d);
        r = a - q * d;
    }
    void SetStep(T step) {
        dq = FloorDiv(step, d);
        dr = step - dq * d;
    }
    void Step() {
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

// Walks the line from (x, y) to (tx, ty) (24.8, dx != 0 and dy != 0) cell by
// cell. On each move out of a cell, sink.Record(cover, area) gets the cell's
// sums (false stops the walk: the state then holds that cell's sums and the
// walk returns false), then sink.Column() or sink.Row() says which way it
// moved (by the sign of dx or dy). On return the state holds the place where
// the line entered the last cell and the sums gathered there before it; the
// piece from there to (tx, ty) is the caller's.
//
// Each crossing is where the line's equation dx x Y - dy x X = p meets the
// cell's boundary, floored: y at a column boundary is floor(yNum / dx), x at
// a row boundary floor(xNum / dy), both numerators relative to the current
// cell. Moving a column adds 256 x dy to yNum and moves xNum's quotient by a
// whole pixel; moving a row likewise the other way round. So both quotients
// are stepped with their remainders (TFloorStep) instead of divided at every
// crossing, and take exactly the values the divisions give. A line crossing
// a boundary of a kind only once divides for it once, as before.
// T is the type of the products: 32 bits when both extents are below 2^22.
template <typename T, typename Sink>
inline bool WalkSlopedLine(std::int32_t x, std::int32_t y, std::int32_t tx, std::int32_t ty,
                           TLineWalkState& w, Sink& sink) {
    std::int32_t ex1 = TRUNC(x), ey1 = TRUNC(y);
    const std::int32_t ex2 = TRUNC(tx), ey2 = TRUNC(ty);
    std::int32_t fx1 = FRACT(x), fy1 = FRACT(y);
    std::int32_t cover = w.cover, area = w.area;
    const T dx = T(tx) - x, dy = T(ty) - y;
    const std::int32_t stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
    const T bx = dx > 0 ? ONE_PIXEL : 0, by = dy > 0 ? ONE_PIXEL : 0;
    // p = dx x fy - dy x fx for any point of the line, relative to the cell's corner.
    const T p = dx * fy1 - dy * fx1;
    // Divisions by dx and dy are taken as divisions by |dx| and |dy| of the
    // numerators times the divisor's sign (the same floors).
    const T adx = dx * stepX, ady = dy * stepY;
    // y where the line meets the column boundary bx: floor((p + dy x bx) / dx).
    TFloorStep<T> colY;
    // x where the line meets the row boundary by: floor((dx x by - p) / dy).
    TFloorStep<T> rowX;
    const std::int32_t columns = ex2 > ex1 ? ex2 - ex1 : ex1 - ex2;
    const std::int32_t rows = ey2 > ey1 ? ey2 - ey1 : ey1 - ey2;
    if (columns > 0) {
        colY.Start((p + dy * bx) * stepX, adx);
        if (columns > 1)
            colY.SetStep(T(ONE_PIXEL) * dy); // its numerator grows by 256 x dy a column
    }
    if (rows > 0) {
        rowX.Start((dx * by - p) * stepY, ady);
        if (rows > 1)
            rowX.SetStep(T(ONE_PIXEL) * dx); // its numerator grows by 256 x dx a row
    }
    while (ex1 != ex2 || ey1 != ey2) {
        // Leaves through the column boundary when its y there lies within the
        // cell (0 to 256 inclusive).
        const bool column = ex1 != ex2 && ((colY.q >= 0 && colY.q < ONE_PIXEL) ||
                                           (colY.q == ONE_PIXEL && colY.r == 0));
        std::int32_t fx2, fy2;
        if (column) {
            fx2 = std::int32_t(bx);
            fy2 = std::int32_t(colY.q);
        } else {
            fy2 = std::int32_t(by);
            fx2 = std::int32_t(rowX.q);
        }
        cover += fy2 - fy1;
        area += (fy2 - fy1) * (fx1 + fx2);
        if (!sink.Record(cover, area)) {
            w = {fx1, fy1, cover, area};
            return false;
        }
        if (column) {
            ex1 += stepX;
            colY.Step();
            rowX.q -= ONE_PIXEL * stepX;
            fx1 = ONE_PIXEL - fx2;
            fy1 = fy2;
            sink.Column();
        } else {
            ey1 += stepY;
            rowX.Step();
            colY.q -= ONE_PIXEL * stepY;
            fx1 = fx2;
            fy1 = ONE_PIXEL - fy2;
            sink.Row();
        }
        cover = area = 0;
    }
    w = {fx1, fy1, cover, area};
    return true;
}

} // namespace rasterline
