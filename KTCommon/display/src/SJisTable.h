// The glyph server's fixed Shift_JIS table (SJisTable.cpp, generated).
#pragma once

#include "platform/types.h"

inline constexpr int kSJisTableEntries = 8192;
extern const WORD g_SJisTable[kSJisTableEntries];
