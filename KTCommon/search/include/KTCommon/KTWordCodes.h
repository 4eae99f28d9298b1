// Character codes of the words in headword indexes (the nibble codes of
// Latin-letter and kana words), shared by the index readers and builders.
//
// Latin words: a nibble n of 0-12 or 14 is character n of the frequency
// alphabet; 13 escapes: the next nibble m gives character m + 16, or, when m
// is 15, the nibble after it gives that + 32. Kana words: 0-12 or 14 is code
// n; 13 is followed by nibbles, each 15 adding 15 and the first other nibble
// added too (13 + 15 x count + last). A first nibble of 15 ends the word.
//
// Kanji words: codes of one to five nibbles, numbered contiguously through
// five classes set by the index's thresholds T1 < T2 < T3 < T4. The first
// nibble h says the class: h < T1 is a one-nibble code (number h); T1 <= h <
// T2 takes one more nibble, T2 <= h < T3 a byte, T3 <= h < T4 a nibble and a
// byte, h >= T4 two bytes. Class k starts where class k - 1 ends, and within
// a class the number is the stored value less the class's first value (h =
// Tk followed by zeros). The number picks a character of the index's kanji
// code table. T1 = 35 makes every nibble a one-nibble code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

/// Whether an input language reads Latin-letter words (languages 1, 9 and 16).
inline bool KTIsLatinLang(BYTE lang) {
    return lang == 1 || lang == 9 || lang == 16;
}

/// The letters A-Z of a Latin word (a-z folded), in order: the first level of the index order.
inline std::string KTLatinLetters(const BYTE* s) {
    std::string out;
    for (; *s; ++s) {
        BYTE c = *s;
        if (c >= 'a' && c <= 'z')
            c = static_cast<BYTE>(c - 32);
        if (c >= 'A' && c <= 'Z')
            out.push_back(static_cast<char>(c));
    }
    return out;
}

/// The Latin frequency alphabet (46 characters, '_' at 13-15 and 31), zero bytes, then the
/// masks that cut a byte to 0-8 bits.
inline constexpr BYTE kKTCompresCharSequ[64] = {
    'E',  'I', 'A', 'N', 'S', 'T', 'R', 'L',  'O',  'Y',  'C',  ' ',  'D',  '_',  '_',  '_',
    'U',  'M', 'G', 'H', 'P', 'B', 'F', 'K',  'V',  'W',  'Z',  'X',  'J',  'Q',  '.',  '_',
    '\'', '/', '-', '1', '2', '3', '4', '0',  '!',  '6',  '7',  '8',  '9',  '5',  0,    0,
    0,    0,   0,   0,   0,   0,   0,   0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

/// Reads one Latin character code with nextNibble(); its alphabet position, or -1 at the end.
template <class F> int KTReadLatinCode(F&& nextNibble) {
    const int n = nextNibble();
    if (n == 15)
        return -1;
    if (n != 13)
        return n;
    const int m = nextNibble();
    return m == 15 ? nextNibble() + 32 : m + 16;
}

/// Reads one kana code with nextNibble(); the code, or -1 at the end (also for a run of 15s
/// longer than any code-pair table).
template <class F> int KTReadKanaCode(F&& nextNibble) {
    const int n = nextNibble();
    if (n == 15)
        return -1;
    if (n != 13)
        return n;
    int code = 13;
    for (int fifteens = 0; fifteens < 0x1000; ++fifteens) {
        const int m = nextNibble();
        code += m;
        if (m != 15)
            return code;
    }
    return -1;
}

/// The kanji code parameters of an index: X and the four class thresholds.
struct TKanjiCodeParams {
    BYTE X = 0, T1 = 0, T2 = 0, T3 = 0, T4 = 0;
};

/// First code number of each class (1-4) of a kanji code; index 0 is 0.
inline void KTKanjiClassBases(const TKanjiCodeParams& p, std::int64_t base[5]) {
    base[0] = 0;
    base[1] = p.T1;
    base[2] = base[1] + 16 * (std::int64_t(p.T2) - p.T1);
    base[3] = base[2] + 256 * (std::int64_t(p.T3) - p.T2);
    base[4] = base[3] + 4096 * (std::int64_t(p.T4) - p.T3);
}

/// Reads one kanji code with nextNibble(); its number, or -1 at the end nibble (or for a
/// number that no threshold set can give).
template <class F> std::int64_t KTReadKanjiCode(const TKanjiCodeParams& p, F&& nextNibble) {
    const int h = nextNibble();
    if (h == 15)
        return -1;
    if (h < p.T1)
        return h + (p.T1 == 35 && p.X == 35 ? 1 : 0);
    std::int64_t base[5];
    KTKanjiClassBases(p, base);
    int cls, more;
    BYTE first;
    if (h < p.T2)
        cls = 1, more = 1, first = p.T1;
    else if (h < p.T3)
        cls = 2, more = 2, first = p.T2;
    else if (h < p.T4)
        cls = 3, more = 3, first = p.T3;
    else
        cls = 4, more = 4, first = p.T4;
    std::int64_t v = h;
    for (int i = 0; i < more; ++i)
        v = v * 16 + nextNibble();
    const std::int64_t n = base[cls] + v - (std::int64_t(first) << (4 * more));
    return n < 0 ? -1 : n;
}
