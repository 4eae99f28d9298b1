// Bounded helpers over zero-ended 16-bit code strings, shared by the list
// strings and the list model: every copy and append keeps the destination's
// room (codes including the terminating 0).
#pragma once

#include "platform/types.h"

#include <cstddef>

namespace ktlist {

/// Number of codes before the terminating 0.
inline DWORD Len(const WORD* s) {
    DWORD n = 0;
    while (s[n])
        ++n;
    return n;
}

/// Copies src into dst, at most room - 1 codes and the 0; the length written.
inline DWORD CopyN(WORD* dst, const WORD* src, DWORD room) {
    if (room == 0)
        return 0;
    DWORD n = 0;
    while (n + 1 < room && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
    return n;
}

/// Appends as much of src as fits into dst, whose room (0 included) is `room`; the new length.
inline DWORD Append(WORD* dst, DWORD room, const WORD* src) {
    DWORD n = Len(dst);
    if (room == 0 || n + 1 >= room)
        return n;
    for (DWORD i = 0; src[i] && n + 1 < room; ++i)
        dst[n++] = src[i];
    dst[n] = 0;
    return n;
}

inline bool InRange(WORD c, WORD low, WORD high) {
    return c >= low && c <= high;
}

} // namespace ktlist
