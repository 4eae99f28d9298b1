// CDataCommon: helpers on 8-bit Shift-JIS strings, kana collation keys, kana
// conversions and pinyin written with tone digits.
//
// The dictionaries' Japanese indexes store their words as 8-bit strings; the
// search code uses these helpers to measure, reverse, filter and key them.
// Everything works in the caller's buffers.
//
// Two string shapes are used, both ended by a zero byte:
// - a mixed string: a byte with bit 7 set starts a 2-byte character (lead
//   byte, trail byte); any other byte is a 1-byte character. A lead byte
//   followed by the terminator is an incomplete character: it is never read
//   past, counted or copied, and in-place operations leave it where it is.
// - a double-byte string: 2-byte characters only, ended by its first zero
//   byte, whichever half of a pair it falls in: a pair with a zero trail byte
//   (an odd-length text, a cut character) ends the string, so no walk reads
//   past a text that is not padded. The space of a kana key, 0x20 0x00, is the
//   one such pair that is a character: the key writers end a key with two zero
//   bytes, so the walk reads no further than the key's end.
//
// Kana collation code (16 bits): high byte = row x 16 + column of the kana in
// the fifty-sound order (row 0 the vowels, rows 1-10 ka, sa, ta, na, ha, ma,
// ya, ra, wa, n; column 0-4 the vowel a, i, u, e, o); low byte = variant:
// 0x00 small kana, 0x01 plain, 0x11 voiced, 0x21 semi-voiced.
#pragma once

#include "platform/types.h"

class CDataCommon {
public:
    /// Collation codes of the hiragana 0x829F-0x82F2, in code order.
    static const WORD m_HataCode[84];
    /// Collation codes of the katakana 0x8340-0x8397, in code order (0 for the unused codes).
    static const WORD m_KanaCode[88];

    // Kana keys and conversions.

    /// Collation code of a Shift-JIS kana code; 0 for a code outside the kana ranges.
    static WORD GetJpnCmpCode(WORD code);
    /// Comparison byte of a character given as its two bytes in memory order (first byte
    /// low): high byte of its collation code plus 1; 1 for a code outside the kana ranges.
    static BYTE GetCompCode(WORD bytes);
    /// Writes one comparison byte per character of a double-byte kana string, the long-vowel
    /// mark taking the vowel of the kana before it (13 when first), then a zero byte.
    static void GetStrCompCode(const unsigned char* src, unsigned char* out);
    /// 1 for a Shift-JIS kana code or the long-vowel mark, else 0.
    static int IsJapaness(WORD code);
    /// The hiragana of a katakana code 0x8340-0x8393; any other code unchanged.
    static WORD ToHirakana(WORD code);
    /// Copies a double-byte string turning katakana into hiragana; the 1-byte characters
    /// '*' and '?' pass as they are. Ends dst with one zero byte. src may equal dst.
    static void ConvertKata2Hira(const unsigned char* src, unsigned char* dst);
    /// Character class (0-0x54) of a kana's trail byte; 0 for other bytes.
    static BYTE JSC_tran(BYTE trail);

    // Mixed and double-byte strings.

    /// Skips bytes up to the first one in 0x80-0x9F, then 2-byte characters up to a kana
    /// (0x829F-0x839E) or the long-vowel mark; returns that position, else the string's end.
    static const unsigned char* SkipAscii(const unsigned char* s);
    static unsigned char* SkipAscii(unsigned char* s) {
        return const_cast<unsigned char*>(SkipAscii(static_cast<const unsigned char*>(s)));
    }
    /// Number of characters of a double-byte string; 0 for null.
    static int DByteFullStrLen(const unsigned char* s);
    /// Number of characters of a mixed string; 0 for null.
    static int DByteStrLength(const unsigned char* s);
    /// Number of characters of a mixed string, at most 0xFFFF; 0 for null.
    static WORD GetMultiStrLen(const unsigned char* s);
    /// Copies a double-byte string leaving out every character equal to code (lead byte
    /// high), then one zero byte. src may equal dst.
    static void UcharFilterSpecialCode(const unsigned char* src, unsigned char* dst, WORD code);
    /// Writes one 16-bit unit per character of a mixed string (lead x 256 + trail for a
    /// 2-byte character), at most n units, then a zero unit: out holds n + 1 units.
    static void TranUcstrToUstr(const unsigned char* s, WORD* out, int n);
    /// Reverses the bytes of s in place; returns s.
    static unsigned char* StrReverse(unsigned char* s);
    /// Reverses the characters of a mixed string of up to 500 bytes in place, each 2-byte
    /// character keeping its byte order; a longer string is left unchanged. Returns s.
    static unsigned char* MultiStrRev(unsigned char* s);
    /// Reverses the characters of a double-byte string of up to 500 bytes in place; a
    /// longer string is left unchanged. Returns s.
    static unsigned char* DByteFullStrRev(unsigned char* s);
    /// When the mixed string starts with a lead byte and has 2 to 252 characters: reverses
    /// them and writes each back as two bytes, high byte first (a 1-byte character becomes
    /// 0x00 and the byte), then one zero byte; the buffer must hold 2 bytes per character
    /// plus 1. Otherwise s is left unchanged. Returns s.
    static unsigned char* DByteStrReverse(unsigned char* s);

    // Pinyin with tone digits.

    /// Removes the digits 0-9 from s in place.
    static void RemovePinyin(unsigned char* s);
    /// Number of bytes of s other than the tone digits 0-4; 0 for null.
    static int PinyinStrLength(const unsigned char* s);
    /// Removes space, '!', '\'', '-', '.' and '/' from s in place; returns s.
    static unsigned char* IdsRemoveNonAlpha(unsigned char* s);
    /// Compares two pinyin strings without their digits, then, when equal, as given position
    /// by position skipping the positions where a has the digit 0. Only the first 499 bytes
    /// of each string take part. Returns 1, -1 or 0.
    static int PinyinStrCmp(const unsigned char* a, const unsigned char* b);
};
