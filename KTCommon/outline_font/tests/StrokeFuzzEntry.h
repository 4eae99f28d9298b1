// One pass of the stroke machinery over outside bytes: the bytes as a stroke
// program (with a component taken from their first bytes) at small, large and
// unequal sizes and every style (with one style after a program that drives the
// registers to large values), and as the segments and stroke hints of a
// part drawn directly in 1-bit. Shared by the libFuzzer target and the
// deterministic garbage test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontStroke.h"
#include "KTCommon/FontStrokeDraw.h"

// A program that drives every register to large values (the full sums of ADDY32 and UPX, and
// SWAP to carry them into x), with counts and signs from the input's last bytes: the program
// run after it (registers keep their values from one program to the next) then meets them in
// its frames, normals, sums and edges. Returns its length in bytes.
inline std::uint32_t LargeRegisterPrelude(const std::uint8_t* data, std::size_t size,
                                          std::uint8_t* program) {
    auto byte = [&](std::size_t i) -> std::uint8_t { return i < size ? data[size - 1 - i] : 0; };
    std::uint32_t at = 8;
    auto word = [&](std::uint32_t w) {
        program[at++] = std::uint8_t(w);
        program[at++] = std::uint8_t(w >> 8);
    };
    for (std::uint32_t r = 0; r < 16; ++r) {
        const std::uint8_t b = byte(r);
        word(0x1300 | r << 4); // SETY r, from the largest magnitude with the byte's sign
        word(b & 0x80 ? 0x8000 : 0x7FFF);
        for (int k = 0; k < (b & 31); ++k)
            word(0xB400 | r << 4 | r); // ADDY32 r r
        for (int k = 0; k < (b >> 5 & 3); ++k)
            word(0xB900 | r); // UPX r
        if (r & 1)
            word(0x2400 | r << 4 | r); // SWAP r r
    }
    word(0x2D00); // END
    program[0] = std::uint8_t(at);
    program[1] = std::uint8_t(at >> 8);
    std::memset(program + 2, 0, 6);
    return at;
}

inline void FuzzStrokeProgram(const std::uint8_t* data, std::size_t size) {
    static TStrokeInterp interp;
    static std::int32_t buffer[kStrokeOutlineValues];
    static TGlyphOutline outline;
    auto byte = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    TGlyphComponent c{};
    c.x = byte(8);
    c.y = byte(9);
    c.points = 9;
    c.widths = 8;
    for (int k = 0; k < 8; ++k) {
        c.pointX[k] = byte(10 + k);
        c.pointY[k] = byte(18 + k);
        c.width[k] = byte(26 + k);
    }
    static const std::int32_t kSizes[][2] = {{24, 24}, {12, 40}, {200, 90}, {4096, 3000}, {1, 1}};
    const std::uint32_t length = std::uint32_t(std::min<std::size_t>(size, kStrokeProgramMax));
    for (const auto& s : kSizes) {
        for (std::int32_t style : {0, 3, 15}) {
            StrokeInit(&interp, buffer);
            StrokeSetSize(&interp, s[0], s[1]);
            StrokeSetStyle(&interp, style, byte(1));
            StrokeSetWeights(&interp, 16384, byte(2) * 256, byte(3) * 256);
            ResetTracker(&interp.trackerY, (style & 3) | 8);
            StrokeLoadComponent(&interp, c);
            outline.pointCount = outline.contourCount = outline.groupCount = 0;
            if (style == 15) {
                static std::uint8_t prelude[kStrokeProgramMax];
                RunStrokeProgram(&interp, prelude, LargeRegisterPrelude(data, size, prelude),
                                 &outline);
            }
            RunStrokeProgram(&interp, data, length, &outline);
            FinishTracker(&interp.trackerY);
            // The same program again: a resume point left behind is checked.
            RunStrokeProgram(&interp, data, length, &outline);
        }
    }
    // Segments and hints of a part.
    static std::uint8_t bits[8 * 64];
    static TStrokeHints hints;
    std::memset(bits, 0, sizeof bits);
    std::memset(static_cast<void*>(&hints), 0, sizeof hints);
    hints.kind = byte(0);
    for (int k = 0; k < 4; ++k)
        hints.edges[k] = byte(1 + k);
    hints.recordCount = byte(5) % 9;
    std::size_t at = 6;
    for (int r = 0; r < hints.recordCount; ++r) {
        THintRecord& h = hints.records[r];
        h.part = byte(at++) % 2;
        h.sizeLimit = byte(at++);
        h.instructionCount = byte(at++) % 9;
        for (int i = 0; i < h.instructionCount; ++i)
            for (int k = 0; k < 8; ++k)
                h.instructions[i][k] = byte(at++);
        h.cornerLimit = byte(at++);
        h.listCount = byte(at++) % 4;
        for (int l = 0; l < h.listCount; ++l) {
            h.lists[l].type = byte(at++);
            h.lists[l].count = byte(at++) % 11;
            for (int k = 0; k < kHintListBytes; ++k)
                h.lists[l].bytes[k] = byte(at++);
        }
    }
    TStrokeSegment segments[64];
    const int count = int(std::min<std::size_t>(size / 6, 64));
    std::memcpy(segments, data, std::size_t(count) * 6);
    static std::int8_t adjust[256];
    for (int k = 0; k < 256; ++k)
        adjust[k] = std::int8_t(byte(std::size_t(k)));
    for (int size2 : {12, 20, 40, 90}) {
        for (int variant = 0; variant < 4; ++variant) {
            TPartDraw d;
            d.bits = bits;
            d.pitch = 8;
            d.width = 64;
            d.rows = 64;
            d.xSize = d.ySize = size2;
            d.originX = byte(40) - 128;
            d.originY = byte(41) - 128;
            d.segments = segments;
            d.count = count;
            d.flags = variant == 1 ? kDrawOblique | kDrawFaceTransform : kDrawCellBox;
            d.cellBox[2] = d.cellBox[3] = 40;
            d.erase = variant == 3;
            d.pens[0] = variant >= 2 ? byte(42) * 16 : 0;
            d.pens[1] = variant >= 2 ? byte(43) * 16 : 0;
            d.adjustX = d.adjustY = adjust;
            DrawPartStrokes(&d, variant == 1 ? nullptr : &hints, variant % 2);
        }
    }
}
