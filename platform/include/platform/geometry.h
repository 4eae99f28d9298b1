// Points, sizes and rectangles of the platform layer, laid out as the
// Win32 records are (32-bit signed fields), with the few helpers on them that
// the window system and the graphics code share.
#pragma once

#include "platform/types.h"

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

/// Right and bottom are exclusive, as in Win32.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

namespace plat {

/// Sets all four edges; FALSE for a null rectangle pointer.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dst, const RECT* src);
/// TRUE when the rectangle has no area (right <= left or bottom <= top).
BOOL IsRectEmpty(const RECT* r);
BOOL PtInRect(const RECT* r, POINT p);
BOOL OffsetRect(RECT* r, int dx, int dy);
BOOL InflateRect(RECT* r, int dx, int dy);
/// The common part; FALSE (and an empty result) when they do not meet.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
/// The smallest rectangle holding both; an empty input is ignored.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

inline constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) |
                               (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
}
inline constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi)));
}
/// Signed coordinates packed in an LPARAM (mouse messages).
inline constexpr int GET_X_LPARAM(LPARAM l) {
    return static_cast<short>(l & 0xFFFF);
}
inline constexpr int GET_Y_LPARAM(LPARAM l) {
    return static_cast<short>((l >> 16) & 0xFFFF);
}

} // namespace plat
