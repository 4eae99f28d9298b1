// Layout of a dictionary's Japanese spelling index, shared by its reader
// (CKTSpellChkSearch) and its builder (tools/dictbuild). The index is a kana
// headword index (HeadwordIndexLayout.h) of kind 28 in the dictionary's index
// container, with three differences in its header:
//  - the four key lengths (bytes 27-30) are stored halved: the reader doubles
//    them;
//  - the u32 at byte 253 is the size of the code-pair table in bytes (two a
//    code), not its number of codes;
//  - every search number carries a type code, packed like derived-word bits:
//    kSpellCodeBits-bit codes, 8 / bits to a byte, the first in the most
//    significant bits, at the address in the slot at byte 137 (relative to
//    the header), the width in byte 21. Codes 0-3 pick the result's flags
//    (0 exact, 1 near, 2 and 3 exact kinds of their own).
#pragma once

#include "KTCommon/HeadwordIndexLayout.h"

namespace kt::spellindex {

inline constexpr WORD kSpellIndexKind = 28;
inline constexpr DWORD kSpellHeadBytes = 512; // the part of the header that is read
inline constexpr DWORD kSpellCodeAddr = kt::hwindex::kHdrDerivedAddr;
inline constexpr DWORD kSpellCodeBitsAt = 21;
inline constexpr BYTE kSpellCodeBits = 2;
inline constexpr BYTE kSpellMaxCode = 3;

} // namespace kt::spellindex
