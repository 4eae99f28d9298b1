// Editing the bytes of a settings file in tests: a field written in place, and
// the length and sum made right again after an edit, so that only the edited
// field can be at fault.
#pragma once

#include "desktop/Settings.h"

#include <cstddef>
#include <vector>

namespace settingsbytes {

inline void WriteU32(std::vector<BYTE>& b, std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

inline void Reseal(std::vector<BYTE>& b) {
    WriteU32(b, 0, static_cast<DWORD>(b.size()));
    DWORD sum = 0;
    for (std::size_t i = 4; i + 4 < b.size(); ++i)
        sum += b[i];
    WriteU32(b, b.size() - 4, sum);
}

} // namespace settingsbytes
