// CWString: string helpers on 16-bit units and the web-address encoders.
//
// The encoders write what a browser sends for a form field in the page's
// encoding: characters below 0x80 as they are, every other character as
// percent escapes of its bytes in UTF-8, Shift_JIS (code page 932) or EUC-JP.
// Shift_JIS codes come from the code page's index (Cp932Index.cpp). EUC-JP
// codes are derived from them: both number the same JIS rows and cells, a
// Shift_JIS lead byte carrying two rows and EUC-JP giving each row its own
// lead byte (row + 0xA0) and each cell its own trail byte (cell + 0xA0).
#include "KTApi/WString.h"

#include "Cp932Index.h"

#include <cstring>

namespace {

constexpr WCHAR kIdeographicSpace = 0x3000;
constexpr WCHAR kVoicedMark = 0xFF9E;
constexpr WCHAR kSemiVoicedMark = 0xFF9F;
constexpr WCHAR kHalfKanaFirst = 0xFF61;
constexpr WCHAR kHalfKanaLast = 0xFF9F;
constexpr WCHAR kFullWidthOffset = 0xFEE0; // U+FF01 - U+0021
constexpr DWORD kMinusOne = 0xFFFFFFFFu;

DWORD Order(unsigned a, unsigned b) {
    return a < b ? kMinusOne : (a > b ? 1u : 0u);
}

bool IsBlank(WCHAR u) {
    return u == u'\t' || u == u' ' || u == kIdeographicSpace;
}

bool InRange(WCHAR u, unsigned lo, unsigned hi) {
    return u >= lo && u <= hi;
}

// Full-width digits and punctuation that fold to ASCII: U+FF01-FF20,
// U+FF3B-FF40 and U+FF5B-FF5E against 0x21-0x40, 0x5B-0x60 and 0x7B-0x7E
// (42 pairs; the letters between them fold through UC_ToLower).
bool IsFoldedFullWidth(WCHAR u) {
    return InRange(u, 0xFF01, 0xFF20) || InRange(u, 0xFF3B, 0xFF40) || InRange(u, 0xFF5B, 0xFF5E);
}

WCHAR FoldWide(WCHAR u) {
    if (CWString::IsUC_Alpha(u))
        return CWString::UC_ToLower(u);
    if (u == kIdeographicSpace)
        return u' ';
    if (IsFoldedFullWidth(u))
        return static_cast<WCHAR>(u - kFullWidthOffset);
    return u;
}

WCHAR FoldCaseOnly(WCHAR u) {
    if (InRange(u, 'A', 'Z'))
        return static_cast<WCHAR>(u + 0x20);
    if (InRange(u, 0xFF21, 0xFF3A))
        return static_cast<WCHAR>(u + 0x20);
    return u;
}

// Compares at most n units after folding both sides with fold.
template <class Fold> DWORD FoldedCompare(const WCHAR* a, const WCHAR* b, DWORD n, Fold fold) {
    for (DWORD i = 0; i < n; ++i) {
        const WCHAR fa = fold(a[i]);
        const WCHAR fb = fold(b[i]);
        if (fa != fb)
            return Order(fa, fb);
        if (fa == 0)
            break;
    }
    return 0;
}

// Half-width katakana with a voicing mark and the full-width kana they make.
struct TVoicedKana {
    WCHAR kana;
    WCHAR mark;
    WCHAR full;
};
constexpr TVoicedKana kVoicedKana[] = {
    {0xFF73, kVoicedMark, 0x30F4},     {0xFF76, kVoicedMark, 0x30AC},
    {0xFF77, kVoicedMark, 0x30AE},     {0xFF78, kVoicedMark, 0x30B0},
    {0xFF79, kVoicedMark, 0x30B2},     {0xFF7A, kVoicedMark, 0x30B4},
    {0xFF7B, kVoicedMark, 0x30B6},     {0xFF7C, kVoicedMark, 0x30B8},
    {0xFF7D, kVoicedMark, 0x30BA},     {0xFF7E, kVoicedMark, 0x30BC},
    {0xFF7F, kVoicedMark, 0x30BE},     {0xFF80, kVoicedMark, 0x30C0},
    {0xFF81, kVoicedMark, 0x30C2},     {0xFF82, kVoicedMark, 0x30C5},
    {0xFF83, kVoicedMark, 0x30C7},     {0xFF84, kVoicedMark, 0x30C9},
    {0xFF8A, kVoicedMark, 0x30D0},     {0xFF8B, kVoicedMark, 0x30D3},
    {0xFF8C, kVoicedMark, 0x30D6},     {0xFF8D, kVoicedMark, 0x30D9},
    {0xFF8E, kVoicedMark, 0x30DC},     {0xFF8A, kSemiVoicedMark, 0x30D1},
    {0xFF8B, kSemiVoicedMark, 0x30D4}, {0xFF8C, kSemiVoicedMark, 0x30D7},
    {0xFF8D, kSemiVoicedMark, 0x30DA}, {0xFF8E, kSemiVoicedMark, 0x30DD},
};
static_assert(sizeof(kVoicedKana) / sizeof(kVoicedKana[0]) == 26);

template <class Ptr> WCHAR ReplaceVoicedKana(Ptr* ps) {
    const WCHAR* s = *ps;
    if (s[0] == 0)
        return 0xFFFF;
    for (const TVoicedKana& row : kVoicedKana)
        if (s[0] == row.kana && s[1] == row.mark) {
            *ps += 2;
            return row.full;
        }
    return 0xFFFF;
}

// Digit value for WStrToInt and HexStrToInt: a digit of the base counts with
// its value, any other unit with its code value.
unsigned DigitValue(unsigned u, bool hex) {
    if (u >= '0' && u <= '9')
        return u - '0';
    if (hex && u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (hex && u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return u;
}

// Shift_JIS double-byte code to EUC-JP. A lead byte L carries the rows
// 2k+1 and 2k+2 (k = L - 0x81 below 0xA0, else L - 0xC1). Trail bytes
// 0x40-0x7E and 0x80-0x9E are the 94 cells of the odd row (0x7F is unused),
// 0x9F-0xFC the 94 cells of the even row.
WORD ShiftJisToEuc(WORD sjis) {
    const unsigned lead = sjis >> 8;
    const unsigned trail = sjis & 0xFF;
    unsigned row = (lead < 0xA0 ? lead - 0x81 : lead - 0xC1) * 2; // zero-based
    unsigned cell;
    if (trail >= 0x9F) {
        ++row;
        cell = trail - 0x9F;
    } else {
        cell = trail - (trail > 0x7F ? 0x41 : 0x40);
    }
    if (row >= 94 || cell >= 94)
        return 0;
    return static_cast<WORD>(((row + 0xA1) << 8) | (cell + 0xA1));
}

// Shared loop of the three web-address encoders. encode(src, bytes, units)
// stores the bytes of the character at src (a unit of 0x80 or above), sets
// units when the character takes more than the one unit, and returns the
// byte count, 0 when the character is dropped.
template <class Encode> void EncodeUrl(const WCHAR* src, WCHAR* dst, DWORD n, Encode encode) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    DWORD out = 0;
    while (*src != 0) {
        if (*src < 0x80) {
            if (n - out < 1)
                break;
            dst[out++] = *src++;
            continue;
        }
        BYTE bytes[4];
        unsigned units = 1;
        const unsigned count = encode(src, bytes, units);
        if (count != 0) {
            if (n - out < 3 * count)
                break;
            for (unsigned i = 0; i < count; ++i) {
                dst[out++] = u'%';
                dst[out++] = static_cast<WCHAR>(kHex[bytes[i] >> 4]);
                dst[out++] = static_cast<WCHAR>(kHex[bytes[i] & 0x0F]);
            }
        }
        src += units;
    }
    dst[out] = 0;
}

unsigned Utf8Bytes(const WCHAR* s, BYTE* b, unsigned& units) {
    unsigned c = s[0];
    if (c >= 0xD800 && c <= 0xDFFF) {
        // A surrogate pair is one character of four bytes; a surrogate on
        // its own encodes nothing and is dropped.
        if (c > 0xDBFF || s[1] < 0xDC00 || s[1] > 0xDFFF)
            return 0;
        c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00u);
        units = 2;
        b[0] = static_cast<BYTE>(0xF0 | (c >> 18));
        b[1] = static_cast<BYTE>(0x80 | ((c >> 12) & 0x3F));
        b[2] = static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F));
        b[3] = static_cast<BYTE>(0x80 | (c & 0x3F));
        return 4;
    }
    if (c < 0x800) {
        b[0] = static_cast<BYTE>(0xC0 | (c >> 6));
        b[1] = static_cast<BYTE>(0x80 | (c & 0x3F));
        return 2;
    }
    b[0] = static_cast<BYTE>(0xE0 | (c >> 12));
    b[1] = static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F));
    b[2] = static_cast<BYTE>(0x80 | (c & 0x3F));
    return 3;
}

// Bytes of a code in the UNI2SJIS / UNI2EUC form: a zero low byte means a
// single-byte code (no double-byte code of either encoding ends in 0).
unsigned CodeBytes(WORD code, BYTE* b) {
    if (code == 0)
        return 0;
    b[0] = static_cast<BYTE>(code >> 8);
    b[1] = static_cast<BYTE>(code & 0xFF);
    return b[1] == 0 ? 1 : 2;
}

} // namespace

// ---- Copy, compare and search ----

DWORD CWString::WStrLen(const WCHAR* s) {
    DWORD n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

WCHAR* CWString::WStrCpy(WCHAR* dst, const WCHAR* src) {
    WStrCpyEx(dst, src);
    return dst;
}

WCHAR* CWString::WStrCpyEx(WCHAR* dst, const WCHAR* src) {
    while ((*dst = *src) != 0) {
        ++dst;
        ++src;
    }
    return dst;
}

WCHAR* CWString::WStrNCpy(WCHAR* dst, const WCHAR* src, DWORD n) {
    DWORD i = 0;
    for (; i < n && src[i] != 0; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    dst[n] = 0;
    return dst;
}

WCHAR* CWString::WStrCat(WCHAR* dst, const WCHAR* src) {
    WStrCpyEx(dst + WStrLen(dst), src);
    return dst;
}

WCHAR* CWString::WStrNCat(WCHAR* dst, const WCHAR* src, DWORD n) {
    WCHAR* d = dst + WStrLen(dst);
    for (DWORD i = 0; i < n && src[i] != 0; ++i)
        *d++ = src[i];
    *d = 0;
    return dst;
}

DWORD CWString::WStrCmp(const WCHAR* a, const WCHAR* b) {
    return WStrNCmp(a, b, 0xFFFFFFFFu);
}

DWORD CWString::WStrNCmp(const WCHAR* a, const WCHAR* b, DWORD n) {
    return FoldedCompare(a, b, n, [](WCHAR u) { return u; });
}

const WCHAR* CWString::WStrChr(const WCHAR* s, WCHAR u) {
    if (u == 0)
        return nullptr;
    for (; *s != 0; ++s)
        if (*s == u)
            return s;
    return nullptr;
}

WCHAR* CWString::WStrChr(WCHAR* s, WCHAR u) {
    return const_cast<WCHAR*>(WStrChr(static_cast<const WCHAR*>(s), u));
}

const WCHAR* CWString::WStrRChr(const WCHAR* s, WCHAR u) {
    const WCHAR* last = nullptr;
    if (u == 0)
        return nullptr;
    for (; *s != 0; ++s)
        if (*s == u)
            last = s;
    return last;
}

WCHAR* CWString::WStrRChr(WCHAR* s, WCHAR u) {
    return const_cast<WCHAR*>(WStrRChr(static_cast<const WCHAR*>(s), u));
}

const WCHAR* CWString::WStrStr(const WCHAR* s, const WCHAR* t) {
    if (*t == 0)
        return s;
    for (; *s != 0; ++s) {
        DWORD i = 0;
        while (t[i] != 0 && s[i] == t[i])
            ++i;
        if (t[i] == 0)
            return s;
    }
    return nullptr;
}

WCHAR* CWString::WStrStr(WCHAR* s, const WCHAR* t) {
    return const_cast<WCHAR*>(WStrStr(static_cast<const WCHAR*>(s), t));
}

DWORD CWString::WStrSpn(const WCHAR* s, const WCHAR* set) {
    DWORD n = 0;
    while (IsRemoveCode(s[n], set))
        ++n;
    return n;
}

WCHAR* CWString::WStrRev(WCHAR* s) {
    DWORD len = WStrLen(s);
    for (DWORD i = 0; i < len / 2; ++i) {
        const WCHAR t = s[i];
        s[i] = s[len - 1 - i];
        s[len - 1 - i] = t;
    }
    return s;
}

void CWString::WStrRevEx(WCHAR* dst, const WCHAR* src) {
    DWORD len = WStrLen(src);
    for (DWORD i = 0; i < len; ++i)
        dst[i] = src[len - 1 - i];
    dst[len] = 0;
}

void CWString::UCHARToWCHAR(WCHAR* dst, const unsigned char* src) {
    while ((*dst++ = *src++) != 0) {
    }
}

int CWString::WFileNameToCFileName(const WCHAR* src, char* dst) {
    int n = 0;
    for (; src[n] != 0; ++n)
        dst[n] = static_cast<char>(src[n] & 0xFF);
    dst[n] = 0;
    return n;
}

// ---- Removal and trimming ----

int CWString::IsRemoveCode(WCHAR u, const WCHAR* list) {
    return WStrChr(list, u) != nullptr ? 1 : 0;
}

void CWString::RemoveAnyCode(WCHAR* s, const WCHAR* list) {
    WCHAR* d = s;
    for (; *s != 0; ++s)
        if (!IsRemoveCode(*s, list))
            *d++ = *s;
    *d = 0;
}

void CWString::RemoveAnyCodeInHead(WCHAR* s, const WCHAR* list) {
    const DWORD skip = WStrSpn(s, list);
    if (skip != 0)
        std::memmove(s, s + skip, (WStrLen(s + skip) + 1) * sizeof(WCHAR));
}

void CWString::RemoveAnyCodeInTail(WCHAR* s, const WCHAR* list) {
    DWORD len = WStrLen(s);
    while (len > 1 && IsRemoveCode(s[len - 1], list))
        s[--len] = 0;
}

void CWString::DeleteAnyCodeW(const WCHAR* src, WCHAR* dst, const WCHAR* list, WORD n) {
    DWORD kept = 0;
    for (; *src != 0 && kept < n; ++src)
        if (!IsRemoveCode(*src, list))
            dst[kept++] = *src;
    dst[kept] = 0;
}

void CWString::DeleteAnyCodeA(const char* src, char* dst, const char* list, WORD n) {
    DWORD kept = 0;
    for (; *src != 0 && kept < n; ++src)
        if (std::strchr(list, *src) == nullptr)
            dst[kept++] = *src;
    dst[kept] = 0;
}

WCHAR* CWString::WStrTrim(WCHAR* dst, const WCHAR* src) {
    while (IsBlank(*src))
        ++src;
    WCHAR* end = dst; // a forward copy, so dst may be src
    while (*src != 0)
        *end++ = *src++;
    while (end > dst && IsBlank(end[-1]))
        --end;
    *end = 0;
    return dst;
}

// Scans once, counting depth: an open code at depth 0 marks the start of a
// span, the close code that brings the depth from 1 back to 0 ends it, and the
// span is cut out (the rest moves up) before the scan goes on where it began.
// A close code at depth 0 has no partner: it stays, and takes the depth below
// 0, so that an open code after it only pairs with a later close code once the
// stray one has been made up for (in "a)b(x)" nothing is removed).
void CWString::WStrDelMid(WCHAR* s, WCHAR open, WCHAR close) {
    int depth = 0;
    WCHAR* start = nullptr;
    WCHAR* p = s;
    while (*p != 0) {
        if (*p == open) {
            if (depth == 0)
                start = p;
            ++depth;
            ++p;
        } else if (*p == close) {
            if (depth == 1 && start != nullptr) {
                std::memmove(start, p + 1, (WStrLen(p + 1) + 1) * sizeof(WCHAR));
                p = start;
                start = nullptr;
                depth = 0;
            } else {
                --depth;
                ++p;
            }
        } else {
            ++p;
        }
    }
}

void CWString::WStrDelBetween(WCHAR* s, const tagPairCode* pairs) {
    for (; pairs->open != 0xFFFF; ++pairs)
        WStrDelMid(s, pairs->open, pairs->close);
}

// ---- Case and width folding ----

int CWString::IsUC_Alpha(WCHAR u) {
    return InRange(u, 'A', 'Z') || InRange(u, 'a', 'z') || InRange(u, 0xFF21, 0xFF3A) ||
                   InRange(u, 0xFF41, 0xFF5A)
               ? 1
               : 0;
}

WCHAR CWString::UC_ToLower(WCHAR u) {
    if (InRange(u, 'A', 'Z'))
        return static_cast<WCHAR>(u + 0x20);
    if (InRange(u, 0xFF21, 0xFF3A))
        return static_cast<WCHAR>(u - 0xFF21 + 'a');
    if (InRange(u, 0xFF41, 0xFF5A))
        return static_cast<WCHAR>(u - 0xFF41 + 'a');
    return u;
}

DWORD CWString::UC_WStrICmp(const WCHAR* a, const WCHAR* b) {
    return FoldedCompare(a, b, 0xFFFFFFFFu, FoldWide);
}

DWORD CWString::UC_WStrINCmp(const WCHAR* a, const WCHAR* b, DWORD n) {
    return FoldedCompare(a, b, n, FoldWide);
}

DWORD CWString::UC_WStrINCmpEx(const WCHAR* a, const WCHAR* b, DWORD n) {
    return FoldedCompare(a, b, n, FoldCaseOnly);
}

void CWString::Alpha2FullString(WCHAR* s) {
    for (; *s != 0; ++s)
        if (InRange(*s, 0x21, 0x7E))
            *s = static_cast<WCHAR>(*s + kFullWidthOffset);
}

WCHAR CWString::UC_Kata_half_Accent_Rep(const WCHAR** ps) {
    return ReplaceVoicedKana(ps);
}

WCHAR CWString::UC_Kata_half_Accent_Rep(WCHAR** ps) {
    return ReplaceVoicedKana(ps);
}

// ---- Numbers ----
// Values accumulate in unsigned arithmetic, so a long text wraps instead of
// overflowing.

int CWString::WStrToInt(const WCHAR* s) {
    if (*s == 0)
        return -1;
    unsigned base = 10;
    if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s += 2;
    }
    unsigned value = 0;
    for (; *s != 0; ++s)
        value = value * base + DigitValue(*s, base == 16);
    return static_cast<int>(value);
}

int CWString::HexStrToInt(const char* s) {
    unsigned value = 0;
    for (; *s != 0; ++s)
        value = value * 16 + DigitValue(static_cast<unsigned char>(*s), true);
    return static_cast<int>(value);
}

WCHAR CWString::WORD2WCHAR(BYTE v) {
    if (v < 10)
        return static_cast<WCHAR>(u'0' + v);
    if (v < 16)
        return static_cast<WCHAR>(u'A' + v - 10);
    return 0;
}

// ---- Web-address encoders ----

void CWString::Unicode2UTF8URL(const WCHAR* src, WCHAR* dst, DWORD n) {
    EncodeUrl(src, dst, n, Utf8Bytes);
}

void CWString::Unicode2SJISURL(const WCHAR* src, WCHAR* dst, DWORD n) {
    EncodeUrl(src, dst, n,
              [](const WCHAR* s, BYTE* b, unsigned&) { return CodeBytes(UNI2SJIS(*s), b); });
}

void CWString::Unicode2EUCURL(const WCHAR* src, WCHAR* dst, DWORD n) {
    EncodeUrl(src, dst, n,
              [](const WCHAR* s, BYTE* b, unsigned&) { return CodeBytes(UNI2EUC(*s), b); });
}

// Code page 932 as browsers apply it: ASCII and U+0080 are single bytes, the
// yen sign and overline take the places of backslash and tilde, half-width
// katakana are the single bytes 0xA1-0xDF, the minus sign is sent as the
// full-width hyphen-minus, and everything else is looked up in the index.
WORD CWString::UNI2SJIS(WCHAR u) {
    if (u <= 0x80)
        return static_cast<WORD>(u << 8);
    if (u == 0x00A5)
        return 0x5C00;
    if (u == 0x203E)
        return 0x7E00;
    if (InRange(u, kHalfKanaFirst, kHalfKanaLast))
        return static_cast<WORD>((u - kHalfKanaFirst + 0xA1) << 8);
    if (u == 0x2212)
        u = 0xFF0D;
    return ktapi::cp932::EncodeDoubleByte(u);
}

// EUC-JP from the Shift_JIS code. Half-width katakana are 0x8E and their
// Shift_JIS byte. The IBM extensions (0xFA40-0xFC4B) lie beyond the 94 rows
// that EUC-JP can reach, so their NEC-selected copies (rows 89-92) are used.
WORD CWString::UNI2EUC(WCHAR u) {
    if (u < 0x80)
        return static_cast<WORD>(u << 8);
    if (InRange(u, kHalfKanaFirst, kHalfKanaLast))
        return static_cast<WORD>(0x8E00 | (u - kHalfKanaFirst + 0xA1));
    WORD sjis = UNI2SJIS(u);
    if (u == 0x00A5 || u == 0x203E)
        return sjis;
    if ((sjis & 0xFF) == 0) // no code, or U+0080, which EUC-JP lacks
        return 0;
    if (sjis >= 0xFA40)
        sjis = ktapi::cp932::NecSelectedCode(u);
    return sjis == 0 ? 0 : ShiftJisToEuc(sjis);
}
