// UnicodeToUtf8, Utf8ToUnicode and CheckSum.
//
// UnicodeToUtf8 writes each 16-bit unit as 1, 2 or 3 bytes and a zero byte
// after the output at every step. With a bound, before each unit: once the
// bytes written reach size - 4, a unit whose encoding needs at least the
// bytes that remain ends the output, so the unit and its terminator always
// fit. Utf8ToUnicode reads 0xxxxxxx, 110xxxxx 10xxxxxx and 1110xxxx 10xxxxxx
// 10xxxxxx (continuation bytes are taken without checking their tag bits),
// skips every other byte, and stops at the end of the text, at a sequence cut
// short by the end, or when the maximum number of units is reached.
#include "KTCommon/TextCodec.h"

namespace {

int Utf8Length(WCHAR unit) { return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3; }

} // namespace

int UnicodeToUtf8(const WCHAR* text, char* out, int size) {
    if (out && size != 0)
        out[0] = 0;
    if (!text || !text[0])
        return 0;
    int written = 0;
    for (const WCHAR* p = text; *p; ++p) {
        const WCHAR unit = *p;
        const int need = Utf8Length(unit);
        if (!out) {
            written += need;
            continue;
        }
        if (size >= 0 && written >= size - 4 && need >= size - written)
            break;
        char* q = out + written;
        if (need == 1) {
            q[0] = static_cast<char>(unit);
        } else if (need == 2) {
            q[0] = static_cast<char>(0xC0 | (unit >> 6));
            q[1] = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            q[0] = static_cast<char>(0xE0 | (unit >> 12));
            q[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            q[2] = static_cast<char>(0x80 | (unit & 0x3F));
        }
        written += need;
        out[written] = 0;
    }
    return written;
}

int Utf8ToUnicode(const char* text, WCHAR* out, int maxUnits) {
    if (!text || !text[0]) {
        if (out)
            out[0] = 0;
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int units = 0;
    while (*p) {
        if (out && maxUnits >= 0 && units >= maxUnits)
            break;
        const unsigned char lead = *p;
        WCHAR unit;
        if (lead < 0x80) {
            unit = lead;
            p += 1;
        } else if ((lead & 0xE0) == 0xC0) {
            if (!p[1])
                break;
            unit = static_cast<WCHAR>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((lead & 0xF0) == 0xE0) {
            if (!p[1] || !p[2])
                break;
            unit = static_cast<WCHAR>(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            p += 1; // stray continuation byte or a lead of a longer sequence
            continue;
        }
        if (out)
            out[units] = unit;
        ++units;
    }
    if (out)
        out[units] = 0;
    return 2 * units + 2;
}

DWORD CheckSum(const BYTE* data, DWORD length) {
    DWORD sum = 0;
    for (DWORD i = 0; data && i < length; ++i)
        sum += data[i];
    return sum;
}
