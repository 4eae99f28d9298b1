// Small pieces the search sources share: the failure value of the index walks, the unit's
// little-endian fields, NUL-ended byte strings and the record comparison of the result lists.
// Each source names the ones it uses in its own unnamed namespace (using ktsearch::Le32;).
#pragma once

#include "KTCommon/KTSearch.h"
#include "platform/types.h"

#include <cstddef>
#include <cstring>

namespace ktsearch {

/// What a walk or a header read gives when the index, record or word is missing.
inline constexpr DWORD kFail = 0xFFFFFFFF;

inline WORD Le16(const BYTE* p) {
    return static_cast<WORD>(p[0] | p[1] << 8);
}

inline DWORD Le32(const BYTE* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24;
}

inline std::size_t Len(const BYTE* s) {
    return std::strlen(reinterpret_cast<const char*>(s));
}

/// The record number of a row that holds no record.
inline constexpr DWORD kNoNumber = 0xFFFFFFFF;

/// Whether two rows name the same record (the same entry, search numbers, dictionary and lines).
inline bool SameRecord(const tagEntryInfo& a, const tagEntryInfo& b) {
    return a.dwEntryNo == b.dwEntryNo && a.dwSearchNo == b.dwSearchNo &&
           a.dwSearchNo2 == b.dwSearchNo2 && a.wDictID == b.wDictID &&
           a.wLineOffset == b.wLineOffset && a.wLineOffset2 == b.wLineOffset2;
}

} // namespace ktsearch
