// Rectangle helpers of the platform layer.
#include "platform/geometry.h"

#include <algorithm>

namespace plat {

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
    if (!r)
        return 0;
    *r = RECT{left, top, right, bottom};
    return 1;
}

BOOL SetRectEmpty(RECT* r) {
    return SetRect(r, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dst, const RECT* src) {
    if (!dst || !src)
        return 0;
    *dst = *src;
    return 1;
}

// A rectangle is empty when its right edge is at or left of its left edge, or its bottom at or
// above its top, so {5,0,5,10} is empty; a null pointer also counts as empty.
BOOL IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top;
}

// The right and bottom edges are outside the rectangle: (10,3) is not in {0,0,10,10}, but (0,0)
// and (9,9) are.
BOOL PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
    if (!r)
        return 0;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return 1;
}

// Negative dx or dy shrinks the rectangle and may leave it empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
    if (!r)
        return 0;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return 1;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return 0;
    // Overlap of the two inputs: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}, while disjoint
    // inputs give an empty r, so dst is zeroed and the call returns 0.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return 0;
    }
    *dst = r;
    return 1;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return 0;
    // An empty input is ignored rather than stretching the union, so {0,0,0,0} with {5,5,10,10}
    // gives {5,5,10,10}, not {0,0,10,10}.
    if (IsRectEmpty(a)) {
        *dst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

} // namespace plat
