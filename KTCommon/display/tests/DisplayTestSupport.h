// Small builders shared by the drawing-layer tests: bitmap blocks of the
// bitmap heap written field by field.
#pragma once

#include "KTCommon/DibFormat.h"

#include <cstring>
#include <vector>

namespace disptest {

/// A bare packed DIB (or a file image) of width x height at `bits` bits,
/// zero pixels, colour table from `table` (entries blue, green, red, 0).
inline BYTE* MakeDib(int width, int height, int bits, bool fileImage = false,
                     const std::vector<DWORD>& table = {}) {
    const int colours = ktdib::ColourCount(bits);
    const std::size_t stride = static_cast<std::size_t>(ktdib::Stride(width, bits));
    const std::size_t rows = stride * static_cast<std::size_t>(height < 0 ? -height : height);
    const std::size_t head = fileImage ? ktdib::FILE_HEADER_SIZE : 0;
    const std::size_t size = head + 40 + 4 * static_cast<std::size_t>(colours) + rows;
    BYTE* block = ktdib::DibAlloc(size);
    std::memset(block, 0, size);
    if (fileImage)
        ktdib::PutFileHeader(block, static_cast<DWORD>(size),
                             static_cast<DWORD>(head + 40 + 4 * static_cast<std::size_t>(colours)));
    ktdib::PutInfoHeader(block + head, width, height, bits, static_cast<DWORD>(rows));
    for (std::size_t i = 0; i < table.size() && i < static_cast<std::size_t>(colours); ++i)
        ktdib::PutU32(block + head + 40 + 4 * i, table[i]);
    return block;
}

/// The gray ramp as a colour table of n entries (entry i = i x 255 / (n - 1)).
inline std::vector<DWORD> GrayTable(int n) {
    std::vector<DWORD> t;
    for (int i = 0; i < n; ++i) {
        const DWORD v = static_cast<DWORD>(i * 255 / (n - 1));
        t.push_back(v | (v << 8) | (v << 16));
    }
    return t;
}

} // namespace disptest
