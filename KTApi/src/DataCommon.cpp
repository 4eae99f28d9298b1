// CDataCommon: Shift-JIS string helpers, kana collation keys and pinyin helpers.
//
// Kana collation: every kana gets a 16-bit code whose high byte places it in
// the fifty-sound order (row x 16 + column, the column being its vowel) and
// whose low byte tells the variant (small 0x00, plain 0x01, voiced 0x11,
// semi-voiced 0x21). Sorting by the high byte alone puts ka, ga and small ka
// together; the low byte breaks the tie. The two tables below hold the codes
// of the hiragana and katakana blocks of Shift-JIS in code order, so a code's
// key is one table look-up. The katakana block has the same order as the
// hiragana block with one unused code (0x837F) after mi, and ends with vu,
// small ka, small ke and one more unused code.
//
// String walking: a mixed string steps one byte for a 1-byte character and
// two for a 2-byte character (lead byte with bit 7 set); a double-byte string
// always steps two. A double-byte walk ends at the first zero byte, in either
// half of a pair, save the space pair 0x20 0x00 of a kana key, and a mixed walk
// at a lead byte followed by the terminator, so no function reads past the
// terminator of a cut or odd-length string.
#include "KTApi/DataCommon.h"

#include <algorithm>
#include <cstring>

// clang-format off
const WORD CDataCommon::m_HataCode[84] = {
    // 0x829F: xa a xi i xu u xe e xo o
    0x0000, 0x0001, 0x0100, 0x0101, 0x0200, 0x0201, 0x0300, 0x0301, 0x0400, 0x0401,
    // 0x82A9: ka ga ki gi ku gu ke ge ko go
    0x1001, 0x1011, 0x1101, 0x1111, 0x1201, 0x1211, 0x1301, 0x1311, 0x1401, 0x1411,
    // 0x82B3: sa za si zi su zu se ze so zo
    0x2001, 0x2011, 0x2101, 0x2111, 0x2201, 0x2211, 0x2301, 0x2311, 0x2401, 0x2411,
    // 0x82BD: ta da ti di xtu tu du te de to do
    0x3001, 0x3011, 0x3101, 0x3111, 0x3200, 0x3201, 0x3211, 0x3301, 0x3311, 0x3401, 0x3411,
    // 0x82C8: na ni nu ne no
    0x4001, 0x4101, 0x4201, 0x4301, 0x4401,
    // 0x82CD: ha ba pa hi bi pi hu bu pu he be pe ho bo po
    0x5001, 0x5011, 0x5021, 0x5101, 0x5111, 0x5121, 0x5201, 0x5211, 0x5221,
    0x5301, 0x5311, 0x5321, 0x5401, 0x5411, 0x5421,
    // 0x82DC: ma mi mu me mo
    0x6001, 0x6101, 0x6201, 0x6301, 0x6401,
    // 0x82E1: xya ya xyu yu xyo yo
    0x7000, 0x7001, 0x7200, 0x7201, 0x7400, 0x7401,
    // 0x82E7: ra ri ru re ro
    0x8001, 0x8101, 0x8201, 0x8301, 0x8401,
    // 0x82EC: xwa wa wi we wo
    0x9000, 0x9001, 0x9101, 0x9301, 0x9401,
    // 0x82F1: n vu
    0xA001, 0x0211,
};

const WORD CDataCommon::m_KanaCode[88] = {
    // 0x8340: xa a xi i xu u xe e xo o
    0x0000, 0x0001, 0x0100, 0x0101, 0x0200, 0x0201, 0x0300, 0x0301, 0x0400, 0x0401,
    // 0x834A: ka ga ki gi ku gu ke ge ko go
    0x1001, 0x1011, 0x1101, 0x1111, 0x1201, 0x1211, 0x1301, 0x1311, 0x1401, 0x1411,
    // 0x8354: sa za si zi su zu se ze so zo
    0x2001, 0x2011, 0x2101, 0x2111, 0x2201, 0x2211, 0x2301, 0x2311, 0x2401, 0x2411,
    // 0x835E: ta da ti di xtu tu du te de to do
    0x3001, 0x3011, 0x3101, 0x3111, 0x3200, 0x3201, 0x3211, 0x3301, 0x3311, 0x3401, 0x3411,
    // 0x8369: na ni nu ne no
    0x4001, 0x4101, 0x4201, 0x4301, 0x4401,
    // 0x836E: ha ba pa hi bi pi hu bu pu he be pe ho bo po
    0x5001, 0x5011, 0x5021, 0x5101, 0x5111, 0x5121, 0x5201, 0x5211, 0x5221,
    0x5301, 0x5311, 0x5321, 0x5401, 0x5411, 0x5421,
    // 0x837D: ma mi (unused) mu me mo
    0x6001, 0x6101, 0x0000, 0x6201, 0x6301, 0x6401,
    // 0x8383: xya ya xyu yu xyo yo
    0x7000, 0x7001, 0x7200, 0x7201, 0x7400, 0x7401,
    // 0x8389: ra ri ru re ro
    0x8001, 0x8101, 0x8201, 0x8301, 0x8401,
    // 0x838E: xwa wa wi we wo
    0x9000, 0x9001, 0x9101, 0x9301, 0x9401,
    // 0x8393: n vu xka xke (unused)
    0xA001, 0x0211, 0x1000, 0x1300, 0x0000,
};
// clang-format on

namespace {

constexpr WORD kLongVowel = 0x815B;          // the long-vowel mark
constexpr BYTE kLongVowelFirst = 13;         // its comparison byte when no kana comes before it
constexpr BYTE kKeySpace = 0x20;             // lead byte of the space pair 0x20 0x00 of a kana key
constexpr std::size_t kMultiRevLimit = 500;  // bytes, MultiStrRev and DByteFullStrRev
constexpr std::size_t kDByteRevLimit = 252;  // characters, DByteStrReverse
constexpr std::size_t kPinyinCmpLimit = 499; // bytes of each string, PinyinStrCmp

inline bool IsLead(unsigned char c) {
    return (c & 0x80) != 0;
}

inline WORD Code(const unsigned char* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}

// Bytes of one character at p of a mixed string: 1 or 2; 0 at the end of the
// string, which is the terminator or a lead byte followed by it.
inline std::size_t MixedCharLen(const unsigned char* p) {
    if (p[0] == 0)
        return 0;
    if (!IsLead(p[0]))
        return 1;
    return p[1] != 0 ? 2 : 0;
}

// True while p is at a character of a double-byte string: a pair with a zero
// byte in either half ends it, and the byte after that zero is never read. The
// one exception is the space pair 0x20 0x00: the key writers store a space so,
// inside a key that they end with two zero bytes.
inline bool DByteAtChar(const unsigned char* p) {
    return p[0] != 0 && (p[1] != 0 || p[0] == kKeySpace);
}

// Bytes of a mixed string before its end (terminator or a cut 2-byte character).
std::size_t MixedByteLen(const unsigned char* s) {
    std::size_t n = 0;
    while (std::size_t len = MixedCharLen(s + n))
        n += len;
    return n;
}

std::size_t MixedCharCount(const unsigned char* s) {
    std::size_t count = 0;
    for (std::size_t len; (len = MixedCharLen(s)) != 0; s += len)
        ++count;
    return count;
}

inline void Put(unsigned char* p, WORD code) {
    p[0] = static_cast<unsigned char>(code >> 8);
    p[1] = static_cast<unsigned char>(code & 0xFF);
}

} // namespace

// ---- Kana keys and conversions ----

WORD CDataCommon::GetJpnCmpCode(WORD code) {
    switch (code) {
    case 0x82F2:
    case 0xF75E:
        return 0x0211;
    case 0xF67C:
        return 0x1000;
    case 0xF67D:
        return 0x1300;
    default:
        break;
    }
    if (code >= 0x829F && code <= 0x82F1)
        return m_HataCode[code - 0x829F];
    if (code >= 0x8340 && code <= 0x8397)
        return m_KanaCode[code - 0x8340];
    // Not a kana: 0 keeps GetCompCode above zero, so a key string never ends early.
    return 0;
}

BYTE CDataCommon::GetCompCode(WORD bytes) {
    const WORD code = static_cast<WORD>(((bytes & 0xFF) << 8) | (bytes >> 8));
    return static_cast<BYTE>((GetJpnCmpCode(code) >> 8) + 1);
}

void CDataCommon::GetStrCompCode(const unsigned char* src, unsigned char* out) {
    if (!out)
        return;
    const unsigned char* start = out;
    if (src) {
        for (; DByteAtChar(src); src += 2) {
            // A kana's byte is row x 16 + vowel + 1, so its low four bits are
            // the byte of the plain vowel kana: the long-vowel mark sorts as
            // the vowel it lengthens.
            const unsigned char lead = src[0], trail = src[1];
            if (Code(src) == kLongVowel)
                *out = out == start ? kLongVowelFirst : static_cast<unsigned char>(out[-1] & 0x0F);
            else
                *out = GetCompCode(static_cast<WORD>(lead | (trail << 8)));
            ++out;
        }
    }
    *out = 0;
}

int CDataCommon::IsJapaness(WORD code) {
    return (code >= 0x829F && code <= 0x82F1) || (code >= 0x8340 && code <= 0x8396) ||
           code == kLongVowel || code == 0xF67C || code == 0xF67D;
}

WORD CDataCommon::ToHirakana(WORD code) {
    if (code >= 0x8340 && code <= 0x837E)
        return static_cast<WORD>(code - 0xA1);
    if (code >= 0x8380 && code <= 0x8393)
        return static_cast<WORD>(code - 0xA2);
    return code;
}

void CDataCommon::ConvertKata2Hira(const unsigned char* src, unsigned char* dst) {
    if (!dst)
        return;
    if (src) {
        while (src[0] != 0) {
            if (src[0] == '*' || src[0] == '?') {
                *dst++ = *src++;
                continue;
            }
            if (!DByteAtChar(src))
                break;
            const WORD code = ToHirakana(Code(src));
            src += 2;
            Put(dst, code);
            dst += 2;
        }
    }
    *dst = 0;
}

BYTE CDataCommon::JSC_tran(BYTE trail) {
    if (trail == 0x5B)
        return 0x53; // long-vowel mark
    if (trail == 0x94)
        return 0x54; // katakana vu
    if (trail >= 0x9F && trail <= 0xF1)
        return static_cast<BYTE>(trail + 0x61); // hiragana xa..n -> 0..0x52
    return 0;
}

// ---- Mixed and double-byte strings ----

const unsigned char* CDataCommon::SkipAscii(const unsigned char* s) {
    if (!s)
        return s;
    while (*s != 0 && !(*s >= 0x80 && *s <= 0x9F))
        ++s;
    while (*s != 0) {
        if (s[1] == 0)
            return s + 1; // a cut character: the end of the string
        const WORD code = Code(s);
        if ((code >= 0x829F && code <= 0x839E) || code == kLongVowel)
            break;
        s += 2;
    }
    return s;
}

int CDataCommon::DByteFullStrLen(const unsigned char* s) {
    int count = 0;
    if (s)
        for (; DByteAtChar(s); s += 2)
            ++count;
    return count;
}

int CDataCommon::DByteStrLength(const unsigned char* s) {
    return s ? static_cast<int>(MixedCharCount(s)) : 0;
}

WORD CDataCommon::GetMultiStrLen(const unsigned char* s) {
    return s ? static_cast<WORD>(std::min<std::size_t>(MixedCharCount(s), 0xFFFF)) : 0;
}

void CDataCommon::UcharFilterSpecialCode(const unsigned char* src, unsigned char* dst, WORD code) {
    if (!dst)
        return;
    if (src) {
        for (; DByteAtChar(src); src += 2) {
            if (Code(src) == code)
                continue;
            // Read both bytes before writing: dst may trail src in the same buffer.
            const unsigned char lead = src[0], trail = src[1];
            *dst++ = lead;
            *dst++ = trail;
        }
    }
    *dst = 0;
}

void CDataCommon::TranUcstrToUstr(const unsigned char* s, WORD* out, int n) {
    if (!out)
        return;
    int i = 0;
    if (s) {
        for (std::size_t len; i < n && (len = MixedCharLen(s)) != 0; s += len, ++i)
            out[i] = len == 2 ? Code(s) : s[0];
    }
    out[i] = 0;
}

unsigned char* CDataCommon::StrReverse(unsigned char* s) {
    if (s)
        std::reverse(s, s + std::strlen(reinterpret_cast<const char*>(s)));
    return s;
}

unsigned char* CDataCommon::MultiStrRev(unsigned char* s) {
    if (!s)
        return s;
    const std::size_t len = MixedByteLen(s);
    // Strings longer than the documented 500 bytes are left as they are.
    if (len > kMultiRevLimit)
        return s;
    // Swap the two bytes of every 2-byte character, then reverse all bytes:
    // the characters come out in reverse order with their bytes in order.
    for (std::size_t i = 0; i < len;) {
        const std::size_t clen = MixedCharLen(s + i);
        if (clen == 2)
            std::swap(s[i], s[i + 1]);
        i += clen;
    }
    std::reverse(s, s + len);
    return s;
}

unsigned char* CDataCommon::DByteFullStrRev(unsigned char* s) {
    if (!s)
        return s;
    const std::size_t len = 2 * static_cast<std::size_t>(DByteFullStrLen(s));
    // Strings longer than the documented 500 bytes are left as they are.
    if (len > kMultiRevLimit)
        return s;
    for (std::size_t i = 0, j = len; i + 2 < j; i += 2, j -= 2) {
        std::swap(s[i], s[j - 2]);
        std::swap(s[i + 1], s[j - 1]);
    }
    return s;
}

unsigned char* CDataCommon::DByteStrReverse(unsigned char* s) {
    if (!s || !IsLead(s[0]))
        return s;
    WORD units[kDByteRevLimit];
    std::size_t count = 0;
    const unsigned char* p = s;
    for (std::size_t len; (len = MixedCharLen(p)) != 0; p += len) {
        // More characters than the work area holds: the string is left as it is.
        if (count == kDByteRevLimit)
            return s;
        units[count++] = len == 2 ? Code(p) : p[0];
    }
    if (count < 2)
        return s;
    unsigned char* out = s;
    while (count > 0) {
        Put(out, units[--count]);
        out += 2;
    }
    *out = 0;
    return s;
}

// ---- Pinyin with tone digits ----

void CDataCommon::RemovePinyin(unsigned char* s) {
    if (!s)
        return;
    unsigned char* out = s;
    for (; *s != 0; ++s)
        if (!(*s >= '0' && *s <= '9'))
            *out++ = *s;
    *out = 0;
}

int CDataCommon::PinyinStrLength(const unsigned char* s) {
    int count = 0;
    if (s)
        for (; *s != 0; ++s)
            if (!(*s >= '0' && *s <= '4'))
                ++count;
    return count;
}

unsigned char* CDataCommon::IdsRemoveNonAlpha(unsigned char* s) {
    if (!s)
        return s;
    unsigned char* out = s;
    for (const unsigned char* p = s; *p != 0; ++p)
        if (!std::strchr(" !'-./", *p))
            *out++ = *p;
    *out = 0;
    return s;
}

int CDataCommon::PinyinStrCmp(const unsigned char* a, const unsigned char* b) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    // Only the first 499 bytes of each string take part: that is the longest
    // pinyin word the indexes store, and it keeps the work bounded.
    const std::size_t la = strnlen(reinterpret_cast<const char*>(a), kPinyinCmpLimit);
    const std::size_t lb = strnlen(reinterpret_cast<const char*>(b), kPinyinCmpLimit);
    auto at = [](const unsigned char* s, std::size_t len, std::size_t i) -> int {
        return i < len ? s[i] : 0;
    };
    auto isDigit = [](int c) { return c >= '0' && c <= '9'; };

    // 1. The syllables: both strings with their digits left out.
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < la && isDigit(a[i]))
            ++i;
        while (j < lb && isDigit(b[j]))
            ++j;
        const int ca = at(a, la, i), cb = at(b, lb, j);
        if (ca != cb)
            return ca > cb ? 1 : -1;
        if (ca == 0)
            break;
        ++i;
        ++j;
    }
    // 2. The tones: position by position; a's digit 0 matches anything.
    for (i = 0;; ++i) {
        const int ca = at(a, la, i), cb = at(b, lb, i);
        if (ca == 0 && cb == 0)
            return 0;
        if (ca == '0')
            continue;
        if (ca != cb)
            return ca > cb ? 1 : -1;
    }
}
