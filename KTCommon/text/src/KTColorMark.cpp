// Colour marks (see KTCommon/KTColorMark.h).
//
// A Unicode AARRGGBB mark whose alpha is neither 0 nor 255 is blended over the
// canvas background per channel: (colour x a + background x (255 - a)) / 255.
// Colour names are looked up in one literal table "#RRGGBB=name;...": the key
// "=name;" is searched in it and the six digits before the '=' are read in
// pairs from the last, which gives the COLORREF (0x00BBGGRR) directly.
#include "KTCommon/KTColorMark.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/KTCtrlCode.h"

#include <cstring>

namespace {

constexpr WORD kDispMark = 0xFF66;
constexpr WORD kUCMark = 0xE066;
constexpr WORD kUCMarkEnd = 0xE067;
/// The 'T' form is scanned up to this code of the mark.
constexpr DWORD kMaxNameMark = 100;
/// Key buffer: '=' + name + ';' + terminator; longer names are not found.
constexpr std::size_t kKeyBytes = 32;

constexpr char kColorNames[] =
    "#C0C0C0=silver;#808080=gray;#FF0000=red;#800000=maroon;#FFFF00=yellow;#808000=olive;"
    "#00FF00=lime;#008000=green;#00FFFF=aqua;#008080=teal;#0000FF=blue;#000080=navy;"
    "#FF00FF=fuchsia;#800080=purple;#FFA500=orange;";

int HexValue(char c) {
    return KTAsciiHexValue(static_cast<BYTE>(c));
}

/// Codes before the terminating 0, at most `limit`.
DWORD Available(const WORD* p, DWORD limit) {
    DWORD n = 0;
    while (n < limit && p[n])
        ++n;
    return n;
}

COLORREF Rgb(DWORD r, DWORD g, DWORD b) {
    return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
}

} // namespace

DWORD GetColorMarkLen(const WORD* p, int unicode) {
    if (!p)
        return 0;
    if (!unicode)
        return p[0] == kDispMark ? Available(p, 5) : 0;
    if (p[0] != kUCMark)
        return 0;
    if (p[1] != 'T')
        return Available(p, 9);
    DWORD k = 2;
    while (k < kMaxNameMark && p[k] != 0 && p[k] != '#' && p[k] != kUCMarkEnd)
        ++k;
    return k < kMaxNameMark && p[k] == '#' ? k + 1 : k;
}

int ParseColorMark(CCanvas* canvas, const WORD* p, int unicode) {
    if (!p)
        return 0;
    if (!unicode) {
        int value = 0;
        for (int i = 0; i < 4 && p[i] >= 148 && p[i] <= 163; ++i)
            value = value * 16 + (p[i] - 148);
        return value;
    }
    if (p[0] == 'T') {
        char key[kKeyBytes] = {'='};
        std::size_t n = 1;
        for (const WORD* q = p + 1; *q != 0 && *q != '#'; ++q) {
            if (n + 2 >= kKeyBytes)
                return 0; // the name does not fit the key: not found
            key[n++] = static_cast<char>(*q & 0xFF);
        }
        key[n++] = ';';
        key[n] = 0;
        return static_cast<int>(LookupColorName(key));
    }
    char digits[9] = {};
    int n = 0;
    while (n < 8 && p[n] != 0) {
        digits[n] = static_cast<char>(p[n] & 0xFF);
        ++n;
    }
    if (n < 3)
        return 0;
    DWORD v = 0;
    for (int i = 0; i < n && HexValue(digits[i]) >= 0; ++i)
        v = v * 16 + static_cast<DWORD>(HexValue(digits[i]));
    const DWORD a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    if (a == 0 || a == 255)
        return static_cast<int>(Rgb(r, g, b));
    const COLORREF bg = canvas ? canvas->GetBkColor() : 0xFFFFFF;
    auto blend = [a](DWORD c, DWORD back) { return (c * a + back * (255 - a)) / 255; };
    return static_cast<int>(
        Rgb(blend(r, bg & 0xFF), blend(g, (bg >> 8) & 0xFF), blend(b, (bg >> 16) & 0xFF)));
}

int ApplyColorMark(CCanvas* canvas, const WORD* p, int unicode) {
    if (!p)
        return 0;
    const int value = ParseColorMark(canvas, p + 1, unicode);
    if (!unicode && value == 0x1002 && canvas)
        canvas->SetBkColor(0xFF5000);
    return value;
}

COLORREF LookupColorName(const char* key) {
    if (!key || key[0] != '=')
        return 0;
    const char* at = std::strstr(kColorNames, key);
    if (!at || at - kColorNames < 6)
        return 0;
    COLORREF c = 0;
    for (int pair = 0; pair < 3; ++pair) {
        const char* d = at - 2 * (pair + 1);
        const int hi = HexValue(d[0]), lo = HexValue(d[1]);
        if (hi < 0 || lo < 0)
            return 0;
        c = c << 8 | static_cast<COLORREF>(hi * 16 + lo);
    }
    return c;
}
