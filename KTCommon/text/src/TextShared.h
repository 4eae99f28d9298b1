// Small pieces the text sources share: the line number that names no line, the space code of
// the unit's own character set, and the test for a control code.
#pragma once

#include "platform/types.h"

namespace kttext {

inline constexpr WORD kNoLine = 0xFFFF;
inline constexpr WORD kSpace = 1;

/// A control code: 0xFF00 and above, or (in Unicode text) 0xE000-0xE0FF.
inline bool IsCtrl(WORD code, bool unicode) {
    return code >= 0xFF00 || (unicode && code >= 0xE000 && code <= 0xE0FF);
}

} // namespace kttext
