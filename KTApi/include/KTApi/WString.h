// CWString: helpers on zero-ended strings of 16-bit units (UTF-16 or the
// unit's display codes) in buffers that belong to the caller, and the encoders
// that turn a search word into the percent-encoded form of a web address.
//
// Nothing here allocates. Functions that write take the room they may use as
// a count where the interface has one; otherwise the caller provides the room,
// as with the C library's string functions. Comparisons work on unsigned
// 16-bit values and return 1, 0xFFFFFFFF (-1) or 0.
#pragma once

#include "platform/types.h"

/// A pair of bracketing codes; a list of pairs ends with an open code of 0xFFFF.
struct tagPairCode {
    WCHAR open;
    WCHAR close;
};

class CWString {
public:
    // Copy, compare and search.

    /// Number of units before the terminator.
    static DWORD WStrLen(const WCHAR* s);
    /// Copies src with its terminator; returns dst.
    static WCHAR* WStrCpy(WCHAR* dst, const WCHAR* src);
    /// Copies src with its terminator; returns the position of the terminator in dst.
    static WCHAR* WStrCpyEx(WCHAR* dst, const WCHAR* src);
    /// Copies at most n units, stopping at the end of src, and fills with 0 up to and
    /// including dst[n] (dst needs n + 1 units); returns dst.
    static WCHAR* WStrNCpy(WCHAR* dst, const WCHAR* src, DWORD n);
    /// Appends src at the terminator of dst; returns dst.
    static WCHAR* WStrCat(WCHAR* dst, const WCHAR* src);
    /// Appends at most n units of src, then a terminator; returns dst.
    static WCHAR* WStrNCat(WCHAR* dst, const WCHAR* src, DWORD n);
    /// 1, 0xFFFFFFFF or 0; a string that is a prefix of the other is the smaller.
    static DWORD WStrCmp(const WCHAR* a, const WCHAR* b);
    /// As WStrCmp over at most n units; 0 when n is 0.
    static DWORD WStrNCmp(const WCHAR* a, const WCHAR* b, DWORD n);
    /// First unit equal to u before the terminator; null when absent or when u is 0.
    static const WCHAR* WStrChr(const WCHAR* s, WCHAR u);
    static WCHAR* WStrChr(WCHAR* s, WCHAR u);
    /// Last unit equal to u before the terminator; null when absent or when u is 0.
    static const WCHAR* WStrRChr(const WCHAR* s, WCHAR u);
    static WCHAR* WStrRChr(WCHAR* s, WCHAR u);
    /// First occurrence of t in s; s itself for an empty t; null when absent.
    static const WCHAR* WStrStr(const WCHAR* s, const WCHAR* t);
    static WCHAR* WStrStr(WCHAR* s, const WCHAR* t);
    /// Length of the leading run of units of s that occur in set.
    static DWORD WStrSpn(const WCHAR* s, const WCHAR* set);
    /// Reverses s in place; returns s.
    static WCHAR* WStrRev(WCHAR* s);
    /// Writes src reversed into dst, terminated (dst and src must not overlap).
    static void WStrRevEx(WCHAR* dst, const WCHAR* src);
    /// Widens each byte of src into dst, terminated.
    static void UCHARToWCHAR(WCHAR* dst, const unsigned char* src);
    /// Keeps the low byte of each unit of src, terminated; returns the length.
    static int WFileNameToCFileName(const WCHAR* src, char* dst);

    // Removal and trimming.

    /// 1 when u occurs in the zero-ended list, else 0 (never for u = 0).
    static int IsRemoveCode(WCHAR u, const WCHAR* list);
    /// Removes in place every unit that occurs in list.
    static void RemoveAnyCode(WCHAR* s, const WCHAR* list);
    /// Removes in place the leading units that occur in list.
    static void RemoveAnyCodeInHead(WCHAR* s, const WCHAR* list);
    /// Removes in place the trailing units that occur in list, but never the first unit.
    static void RemoveAnyCodeInTail(WCHAR* s, const WCHAR* list);
    /// Copies src to dst without the units in list, keeping at most n units, terminated
    /// (dst needs n + 1 units).
    static void DeleteAnyCodeW(const WCHAR* src, WCHAR* dst, const WCHAR* list, WORD n);
    /// DeleteAnyCodeW on bytes.
    static void DeleteAnyCodeA(const char* src, char* dst, const char* list, WORD n);
    /// Copies src without leading TAB, space and U+3000 and cuts the same at the end;
    /// dst may be src. Returns dst.
    static WCHAR* WStrTrim(WCHAR* dst, const WCHAR* src);
    /// Deletes in place every span from an outermost open code through its matching
    /// close code, nesting counted; an unmatched close code stays.
    static void WStrDelMid(WCHAR* s, WCHAR open, WCHAR close);
    /// WStrDelMid for each pair of the list up to the open code 0xFFFF.
    static void WStrDelBetween(WCHAR* s, const tagPairCode* pairs);

    // Case and width folding.

    /// 1 for A-Z, a-z, U+FF21-FF3A and U+FF41-FF5A, else 0.
    static int IsUC_Alpha(WCHAR u);
    /// A-Z and the full-width letters become a-z; other units are returned unchanged.
    static WCHAR UC_ToLower(WCHAR u);
    /// Compares after folding letters (UC_ToLower), U+3000 to space and full-width
    /// digits and punctuation to their ASCII partners.
    static DWORD UC_WStrICmp(const WCHAR* a, const WCHAR* b);
    /// UC_WStrICmp over at most n units.
    static DWORD UC_WStrINCmp(const WCHAR* a, const WCHAR* b, DWORD n);
    /// Compares at most n units after folding A-Z to a-z and U+FF21-FF3A to
    /// U+FF41-FF5A only (no width folding).
    static DWORD UC_WStrINCmpEx(const WCHAR* a, const WCHAR* b, DWORD n);
    /// In place, every unit 0x21-0x7E becomes its full-width form U+FF01-FF5E.
    static void Alpha2FullString(WCHAR* s);
    /// When *ps starts with a half-width katakana and its voicing mark, advances *ps
    /// by 2 and returns the full-width kana; else returns 0xFFFF and leaves *ps.
    static WCHAR UC_Kata_half_Accent_Rep(const WCHAR** ps);
    static WCHAR UC_Kata_half_Accent_Rep(WCHAR** ps);

    // Numbers.

    /// "0x" (or "0X") then hexadecimal, else decimal; a unit that is not a digit counts
    /// with its code value. Returns -1 for the empty text.
    static int WStrToInt(const WCHAR* s);
    /// Hexadecimal with the WStrToInt digit rule; 0 for the empty text.
    static int HexStrToInt(const char* s);
    /// '0'-'9' for 0-9, 'A'-'F' for 10-15, 0 for larger values.
    static WCHAR WORD2WCHAR(BYTE v);

    // Web-address encoders. n is the room in dst in units, not counting the
    // terminator, which is always written after the output (dst needs n + 1).
    // Units below 0x80 are copied; any other character becomes percent escapes
    // of its bytes with upper-case hex digits. The output stops before a
    // character whose escapes no longer fit.

    /// UTF-8 escapes: 2 bytes below U+0800, 3 bytes, or 4 for a surrogate pair;
    /// an unpaired surrogate is dropped.
    static void Unicode2UTF8URL(const WCHAR* src, WCHAR* dst, DWORD n);
    /// Shift_JIS (code page 932) escapes; a character without a code is dropped.
    static void Unicode2SJISURL(const WCHAR* src, WCHAR* dst, DWORD n);
    /// EUC-JP escapes; a character without a code is dropped.
    static void Unicode2EUCURL(const WCHAR* src, WCHAR* dst, DWORD n);
    /// The code page 932 code of u: first byte in the high byte, second byte (or 0
    /// for a single-byte code) in the low byte; 0 when u has no code.
    static WORD UNI2SJIS(WCHAR u);
    /// The EUC-JP code of u in the same form (half-width katakana are 0x8E xx);
    /// 0 when u has no code.
    static WORD UNI2EUC(WCHAR u);
};
