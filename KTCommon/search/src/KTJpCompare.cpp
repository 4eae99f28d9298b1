// Kana comparison of the headword search: Japanese words compare by reading.
// A double-byte kana has a key (its fifty-sound class), a first and a second
// sub-attribute (variant: small, plain, voiced, semi-voiced) and a kind
// (hiragana or katakana). Keys decide the order; on equal keys the first
// difference of each tie-break is noted (long-vowel mark on one side,
// first sub-attribute, second sub-attribute, and with no flags the kind) and
// the first noted one decides when the strings end together. The long-vowel
// mark 0x815B stands for the key of the character before it.
#include "KTApi/DataCommon.h"
#include "KTCommon/KTNormalSearch.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kLongVowel = 0x815B;

struct TJpChar {
    WORD code = 0;
    int bytes = 1;
};

/// The character at s: a double-byte code when s starts with a lead byte and a trail follows.
TJpChar CharAt(const BYTE* s) {
    if (s[0] >= 0x80 && s[1])
        return {static_cast<WORD>(s[0] << 8 | s[1]), 2};
    return {s[0], 1};
}

int Sign(int v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

WORD CKTNormalSearch::GetKeyValue(WORD code, BYTE* first, BYTE* second, BYTE* kind) {
    *first = *second = *kind = 0;
    if (code == 0xF67C)
        return 0x1000;
    if (code == 0xF67D)
        return 0x1300;
    if (code == 0x82F2 || code == 0xF75E) {
        *first = 16;
        *second = 1;
        *kind = 1;
        return 0x0200;
    }
    WORD entry;
    if (code >= 0x8340 && code <= 0x8397) {
        entry = CDataCommon::m_KanaCode[code - 0x8340];
        *kind = 1;
    } else if (code >= 0x829F && code <= 0x82F1) {
        entry = CDataCommon::m_HataCode[code - 0x829F];
    } else {
        return 0xFFFF; // outside both tables
    }
    *first = static_cast<BYTE>((entry >> 4) & 15);
    *second = static_cast<BYTE>(entry & 15);
    return static_cast<WORD>(entry & 0xFF00);
}

int CKTNormalSearch::CompJpStr(const BYTE* a, const BYTE* b, int flags) {
    int tVowel = 0, tFirst = 0, tSecond = 0, tKind = 0;
    WORD prevA = 0, prevB = 0;
    BYTE fA = 0, sA = 0, kA = 0, fB = 0, sB = 0, kB = 0;
    auto pending = [&]() { return tFirst ? tFirst : tSecond ? tSecond : tVowel ? tVowel : tKind; };
    std::size_t i = 0, j = 0;
    for (;;) {
        if (!a[i])
            return b[j] ? -1 : pending();
        if (!b[j])
            return 1;
        if (a[i] == '?') {
            ++i;
            j += CharAt(b + j).bytes;
            continue;
        }
        if (b[j] == '?') {
            ++j;
            i += CharAt(a + i).bytes;
            continue;
        }
        const TJpChar ca = CharAt(a + i), cb = CharAt(b + j);
        const bool ja = ca.bytes == 2 && CDataCommon::IsJapaness(ca.code);
        const bool jb = cb.bytes == 2 && CDataCommon::IsJapaness(cb.code);
        if (ja && jb) {
            const bool lvA = ca.code == kLongVowel, lvB = cb.code == kLongVowel;
            BYTE f, s, k;
            WORD keyA = prevA, keyB = prevB;
            if (!lvA) {
                keyA = GetKeyValue(ca.code, &f, &s, &k);
                fA = f, sA = s, kA = k;
            }
            if (!lvB) {
                keyB = GetKeyValue(cb.code, &f, &s, &k);
                fB = f, sB = s, kB = k;
            }
            if (keyA != keyB)
                return keyB < keyA ? 1 : -1;
            if (!(flags & 4) && !tVowel && lvA != lvB)
                tVowel = lvA ? 1 : -1;
            if (!(flags & 2) && !tFirst && fA != fB)
                tFirst = Sign(fA - fB);
            if (!(flags & 1) && !tSecond && !lvA && !lvB && sA != sB)
                tSecond = Sign(sA - sB);
            if (flags == 0 && !tKind && !lvA && !lvB && kA != kB)
                tKind = Sign(kA - kB);
            prevA = keyA;
            prevB = keyB;
        } else if (ja) {
            return 1;
        } else if (jb) {
            return -1;
        } else {
            return pending();
        }
        i += ca.bytes;
        j += cb.bytes;
    }
}

int CKTNormalSearch::GetMatchLen(const BYTE* a, const BYTE* b, int flags) {
    int n = 0;
    std::size_t i = 0;
    // A long-vowel mark takes the key and sub-attributes of the character before it.
    WORD keyA = 0, keyB = 0;
    BYTE fA = 0, sA = 0, fB = 0, sB = 0, k;
    for (;;) {
        if (!a[i] || !b[i])
            return n;
        const TJpChar ca = CharAt(a + i), cb = CharAt(b + i);
        if (ca.bytes != cb.bytes)
            return n;
        if (ca.bytes == 2 && CDataCommon::IsJapaness(ca.code) && CDataCommon::IsJapaness(cb.code)) {
            const bool lvA = ca.code == kLongVowel, lvB = cb.code == kLongVowel;
            if (!lvA)
                keyA = GetKeyValue(ca.code, &fA, &sA, &k);
            if (!lvB)
                keyB = GetKeyValue(cb.code, &fB, &sB, &k);
            if (lvA != lvB && !(flags & 4))
                return n;
            if (keyA != keyB || (!(flags & 2) && fA != fB) || (!(flags & 1) && sA != sB))
                return n;
        } else if (ca.code != cb.code) {
            return n;
        }
        n += ca.bytes;
        i += static_cast<std::size_t>(ca.bytes);
    }
}

int CKTNormalSearch::CompInpStr(const BYTE* input, const BYTE* word, int length) {
    (void)length;
    BYTE cleaned[504];
    const BYTE* w = word;
    if (m_Index.bFilterLongVowel) {
        std::size_t n = 0;
        while (n < sizeof cleaned - 2 && word[n])
            ++n;
        BYTE copy[504] = {};
        std::memcpy(copy, word, n);
        CDataCommon::UcharFilterSpecialCode(copy, cleaned, 0x815B);
        w = cleaned;
    }
    int r = 0;
    for (int flags : {7, 5, 4, 0}) {
        r = CompJpStr(input, w, flags);
        if (r)
            return r;
    }
    return r;
}

namespace {

/// Whether a code has a kana collation key (the other codes all read as key 0).
bool HasKanaKey(WORD c) {
    return (c >= 0x829F && c <= 0x82F2) || (c >= 0x8340 && c <= 0x8397) || c == 0xF75E ||
           c == 0xF67C || c == 0xF67D;
}

} // namespace

int CKTNormalSearch::JpCharCmp(WORD a, WORD b) {
    if (a == b)
        return 0;
    if (a == kLongVowel || b == kLongVowel)
        return 1;
    const int d = int(CDataCommon::GetJpnCmpCode(a)) - int(CDataCommon::GetJpnCmpCode(b));
    // Two different characters without a kana key (kanji, letters, marks) share key 0: they
    // differ by their codes, so a kanji never matches another.
    if (d == 0 && (!HasKanaKey(a) || !HasKanaKey(b)))
        return int(a) - int(b);
    return d;
}

// ---- Kana wildcard matching on 16-bit strings ----
//
// Characters compare with JpCharCmp; '?' stands for one character. The plain
// matcher takes one '*': the part before it matches the word's start, the
// part after it the word's end (backwards), the two never overlapping. The
// extended matcher takes any number of '*': a '*' with the wildcards right
// after it skips at least one character per mark, then the next literal
// segment is looked for with JpnStrstr and the rest matched from each place it
// occurs until one succeeds; without a final '*' the pattern must end at the
// word's end.

namespace {

constexpr WORD kStar = '*';
constexpr WORD kQues = '?';
constexpr int kMatchUnits = 250;
constexpr int kMatchBudget = 200000; // steps of one extended match (many '*' on long words)

std::size_t ULen(const WORD* s) {
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

bool SameChar(WORD p, WORD w) {
    return p == kQues || CKTNormalSearch::JpCharCmp(p, w) == 0;
}

/// The extended match of p against w; false also when the step budget runs out.
bool MatchEx(const WORD* p, const WORD* w, int& budget) {
    for (;;) {
        if (--budget < 0)
            return false;
        if (!*p)
            return !*w;
        if (*p != kStar) {
            if (!*w || !SameChar(*p, *w))
                return false;
            ++p;
            ++w;
            continue;
        }
        std::size_t skip = 1;
        ++p;
        while (*p == kStar || *p == kQues) {
            ++skip;
            ++p;
        }
        if (ULen(w) < skip)
            return false;
        if (!*p)
            return true;
        WORD segment[kMatchUnits + 1];
        std::size_t n = 0;
        while (p[n] && p[n] != kStar && p[n] != kQues && n < kMatchUnits) {
            segment[n] = p[n];
            ++n;
        }
        segment[n] = 0;
        for (const WORD* at = CKTNormalSearch::JpnStrstr(w + skip, segment); at;
             at = *at ? CKTNormalSearch::JpnStrstr(at + 1, segment) : nullptr) {
            if (MatchEx(p + n, at + n, budget))
                return true;
            if (budget < 0)
                return false;
        }
        return false;
    }
}

} // namespace

const WORD* CKTNormalSearch::JpnStrstr(const WORD* text, const WORD* part) {
    if (!part[0])
        return text;
    const std::size_t n = ULen(part);
    for (; *text; ++text) {
        std::size_t k = 0;
        while (k < n && text[k] && JpCharCmp(text[k], part[k]) == 0)
            ++k;
        if (k == n)
            return text;
    }
    return nullptr;
}

int CKTNormalSearch::JpuzStrMatch(const WORD* pattern, const WORD* word) {
    const std::size_t wl = ULen(word);
    std::size_t i = 0;
    for (; pattern[i] && pattern[i] != kStar; ++i)
        if (i >= wl || !SameChar(pattern[i], word[i]))
            return -1;
    if (!pattern[i])
        return 0; // the start matched; a longer word fits too
    const std::size_t head = i;
    const WORD* tail = pattern + head + 1;
    const std::size_t tl = ULen(tail);
    if (tl > wl - head)
        return -1;
    for (std::size_t k = 1; k <= tl; ++k)
        if (tail[tl - k] != kStar && !SameChar(tail[tl - k], word[wl - k]))
            return -1;
    return 0;
}

int CKTNormalSearch::JpuzStrMatchEx(const WORD* pattern, const WORD* word) {
    int budget = kMatchBudget;
    return MatchEx(pattern, word, budget) ? 0 : -1;
}

int CKTNormalSearch::JpStrMatch(const BYTE* pattern, const BYTE* word) {
    WORD p[kMatchUnits + 1], w[kMatchUnits + 1];
    CDataCommon::TranUcstrToUstr(pattern, p, kMatchUnits);
    CDataCommon::TranUcstrToUstr(word, w, kMatchUnits);
    if (m_Index.bReverse) {
        std::reverse(p, p + ULen(p));
        std::reverse(w, w + ULen(w));
        return JpuzStrMatchEx(p, w);
    }
    return JpuzStrMatch(p, w);
}
