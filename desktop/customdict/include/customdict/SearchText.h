// The text normalisation the program applies to typed text before every search, shared by
// the program's frames and the tools that search as the program does.
#pragma once

#include "platform/types.h"

/// Normalises a search text in place: leading spaces and U+3000 dropped, tab, LF and runs of
/// spaces become one space, CR dropped, full-width forms U+FF01..U+FF5E folded to ASCII; the
/// new length in units (0 for a null text).
inline int NormaliseSearchText(WCHAR* text) {
    if (!text)
        return 0;
    const WCHAR* in = text;
    while (*in == u' ' || *in == 0x3000)
        ++in;
    WCHAR* out = text;
    for (; *in; ++in) {
        WCHAR c = *in;
        if (c == u'\r')
            continue;
        if (c == u'\t' || c == u'\n' || c == u' ' || c == 0x3000) {
            if (out > text && out[-1] == u' ')
                continue;
            c = u' ';
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            c = static_cast<WCHAR>(c - 0xFEE0);
        }
        *out++ = c;
    }
    *out = 0;
    return static_cast<int>(out - text);
}
