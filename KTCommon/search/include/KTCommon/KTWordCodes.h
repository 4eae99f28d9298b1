// Character codes of the words in headword indexes (the nibble codes of
// Latin-letter and kana words), shared by the index readers and builders.
//
// Latin words: a nibble n of 0-12 or 14 is character n of the frequency
// alphabet; 13 escapes: the next nibble m gives character m + 16, or, when m
// is 15, the nibble after it gives that + 32. Kana words: 0-12 or 14 is code
// n; 13 is followed by nibbles, each 15 adding 15 and the first other nibble
// added too (13 + 15 x count + last). A first nibble of 15 ends the word.
#pragma once

#include "platform/types.h"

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
