// Small pieces the user dictionary's sources share.
#pragma once

#include "platform/types.h"

namespace customdict {

/// The line number that names no line.
inline constexpr WORD kNoLine = 0xFFFF;
/// The text type of the enlarged view's text.
inline constexpr BYTE kEnlargedView = 8;

} // namespace customdict
