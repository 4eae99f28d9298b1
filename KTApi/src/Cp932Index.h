// Lookups in the double-byte index of Windows code page 932 (Shift_JIS as
// browsers send it). Internal to KTApi; CWString::UNI2SJIS and UNI2EUC use them.
#pragma once

#include "platform/types.h"

namespace ktapi::cp932 {

/// Double-byte Shift_JIS code of u, lead byte high; 0 when u has none
/// (single-byte characters, private use, characters outside the code page).
WORD EncodeDoubleByte(WCHAR u);

/// The code of u in the NEC-selected rows (0xED40-0xEEFC); 0 when u is not there.
/// These rows repeat the IBM extensions at the places that EUC-JP can carry.
WORD NecSelectedCode(WCHAR u);

} // namespace ktapi::cp932
