// UTF-8 conversions and the byte checksum of the engine (exported helpers).
//
// The conversions work unit by unit: each 16-bit unit is encoded alone (a
// surrogate pair becomes two 3-byte sequences), and decoding accepts 1- to
// 3-byte sequences only, skipping any other byte.
#pragma once

#include "platform/types.h"

/// Encodes UTF-16 text as UTF-8 into out (size bytes, negative = no bound),
/// always zero-ended when out is given and size is not 0; a unit that would not
/// fit with its terminator ends the output. Returns the bytes written without
/// the terminator (with a null out: the bytes the whole text needs).
int UnicodeToUtf8(const WCHAR* text, char* out, int size);
/// Decodes UTF-8 into at most maxUnits 16-bit units (negative = no bound) and a
/// terminator. Returns the result's size in bytes with the terminator
/// (2 x units + 2); 0 for a null or empty text; with a null out, the size for
/// the whole text.
int Utf8ToUnicode(const char* text, WCHAR* out, int maxUnits);
/// Sum of the bytes modulo 2^32; 0 for length 0.
DWORD CheckSum(const BYTE* data, DWORD length);
