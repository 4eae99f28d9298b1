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

/// The display form of a control code (Unicode control codes keep their low byte).
inline WORD CtrlForm(WORD c, bool unicode) {
    return unicode && c >= 0xE000 && c <= 0xE0FF ? static_cast<WORD>(0xFF00 | (c & 0xFF)) : c;
}

/// Number of codes the code at p takes with the fixed run that follows it (the code
/// included): a reference end code with its address (addrLen digits), a picture reference up
/// to its end code, a URL or sound begin code with its 8 digits, a colour begin code with its
/// parameters; 1 for any other code. Never runs past the text's 0. The line breaker keeps such
/// a run whole; a hit test skips its hidden codes as the view does.
int FixedSpan(const WORD* p, WORD addrLen, bool unicode);

} // namespace kttext
