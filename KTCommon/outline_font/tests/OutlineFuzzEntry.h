// One pass of the outline font reader over outside data: open, then selections
// at several sizes, modes and styles, code mapping, metrics and glyph queries.
// Shared by the libFuzzer target and the deterministic garbage test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KTCommon/FontEngine.h"

inline void FuzzOutlineFont(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> pool(0x40000, 0);
    TFontEngine e;
    e.pool = pool.data();
    e.poolSize = std::uint32_t(pool.size());
    e.readMode = 0;
    e.userData = const_cast<std::uint8_t*>(data);
    e.imageSize = std::uint32_t(size);
    if (OpenFontEngine(&e) <= 0)
        return;
    static const std::uint16_t kSizes[] = {0, 1, 12, 16, 24, 255, 1000, 65535};
    static const std::uint32_t kCodes[] = {0,      0x41,   0xFF,   0x100, 0x3042,
                                           0x8140, 0xA1A1, 0xFA00, 0xFFFF};
    for (int face = 0; face < e.faceCount; ++face) {
        for (std::uint16_t mode : {0, 2}) {
            for (std::uint16_t s : kSizes) {
                e.face = e.faceIds[face];
                e.renderMode = mode;
                e.xSize = s;
                e.ySize = std::uint16_t(s == 16 ? 8 : s);
                e.style = s == 24 ? 2u : (s == 12 ? 5u : 0u);
                e.codePageSelector = s == 255 ? 2 : 0xFFFF;
                if (ApplySelection(&e) < 0)
                    continue;
                std::int32_t w, h;
                GetBitmapBox(&e, e.xSize, e.ySize, &w, &h);
                GetLineHeight(&e);
                TLineDecoration d[2];
                std::int16_t reference = 0;
                ComputeLineDecorations(&e, 0, d, &reference);
                for (std::uint32_t code : kCodes) {
                    const int glyph = MapCodeToGlyph(&e, code);
                    if (glyph >= 0)
                        GlyphExists(&e, std::uint32_t(glyph));
                    TGlyphRequest request;
                    request.code = std::uint16_t(code);
                    RenderGlyph(&e, &request, 1);
                }
                TFaceMetrics m;
                GetFaceMetrics(&e, e.face, &m);
                FindFontTable(&e, ofmt::kTables[ofmt::kTblSRSZ].tag);
            }
        }
    }
}
