// One pass of the outline font reader over outside data: open, then selections
// at several sizes, modes and styles, code mapping, metrics, glyph queries and
// glyph rendering (glyph records, outline records, composites, the per-glyph
// tables, embedded bitmaps, outlined styles, parts) into a bitmap; then the
// same bytes as outline records of every kind, as a hinting program, as 1-bit
// hint data and as glyph patches. Shared by the libFuzzer target and the deterministic garbage
// test.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "KTCommon/FontEngine.h"
#include "KTCommon/FontGlyph.h"

/// The bytes as outline records of each kind and as a hinting program over a
/// small outline.
inline void FuzzOutlineRecords(const std::uint8_t* data, std::size_t size) {
    static TGlyphOutline outline;
    const std::uint32_t n = std::uint32_t(std::min<std::size_t>(size, 7168));
    outline.pointCount = outline.contourCount = outline.groupCount = 0;
    DecodePointRecord(data, n, &outline);
    outline.pointCount = outline.contourCount = outline.groupCount = 0;
    DecodeSegmentRecord(data, n, &outline);
    for (std::uint32_t flags = 0; flags < 8; ++flags) {
        outline.pointCount = outline.contourCount = outline.groupCount = 0;
        DecodeCompactRecord(flags, data, n, &outline);
    }
    // As 1-bit hint data and as glyph patches applied to a two-group outline.
    static TMonoHints hints;
    ParseMonoHints(data, std::int32_t(std::min<std::size_t>(size, 1024)), &hints);
    static TGlyphPatches patches;
    ResetGlyphPatches(&patches);
    if (ParseGlyphPatches(data, std::uint32_t(std::min<std::size_t>(size, 4096)), &patches) == 0) {
        outline.pointCount = 8;
        outline.contourCount = 2;
        outline.groupCount = 2;
        outline.contourEnd[0] = 3;
        outline.contourEnd[1] = 7;
        outline.groupEnd[0] = 0;
        outline.groupEnd[1] = 1;
        for (int i = 0; i < 8; ++i) {
            outline.x[i] = outline.y[i] = i * 256;
            outline.kind[i] = std::uint8_t(i % 3 != 0);
        }
        ApplyGlyphPatches(&patches, &outline);
    }
    std::int32_t x[12] = {0, 100, 100, 0, 50, 60, 70, 80}, y[12] = {0, 0, 100, 100, 10, 20, 30, 40};
    const std::uint16_t ends[2] = {3, 7};
    THintPoints points{x, y, 8, ends, 2};
    const std::int16_t cvt[4] = {64, -32, 200, 17};
    std::int32_t lsb = 0, advance = 120;
    RunHintProgram(&points, 12 * 64, 16 * 64, 256, data,
                   std::int32_t(std::min<std::size_t>(size, 4096)), cvt, 4, &lsb, &advance);
}

inline void FuzzOutlineFont(const std::uint8_t* data, std::size_t size) {
    FuzzOutlineRecords(data, size);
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
                e.style = s == 24 ? 2u : (s == 12 ? 5u : (s == 16 ? 8u : 0u));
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
                    // Drawn into a bitmap of 48 x 48 pixels.
                    static std::uint8_t bits[48 * 48];
                    TGlyphRequest drawn;
                    drawn.code = std::uint16_t(code);
                    drawn.pitch = mode == 0 ? 6 : 48;
                    drawn.bits = bits;
                    drawn.rows = 48;
                    RenderGlyph(&e, &drawn, 4);
                    drawn.fixedX = 3;
                    drawn.fixedY = 20;
                    RenderGlyph(&e, &drawn, 2);
                }
                TFaceMetrics m;
                GetFaceMetrics(&e, e.face, &m);
                FindFontTable(&e, ofmt::kTables[ofmt::kTblSRSZ].tag);
            }
        }
    }
}
