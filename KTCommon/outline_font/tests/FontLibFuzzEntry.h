// One pass of the outline font wrapper over outside data, as the glyph server
// drives it: open (going on after a failed one), sizes with every style code in gray and 1-bit
// mode, glyph bitmaps and advances, a plane change, a second selection that may fail between two
// renderings, and, through the engine, outline output and the outlined styles. The input's last
// four bytes choose the sizes, the mode and a code (the font is read from the start, so they do not
// disturb it). Shared by the libFuzzer target and the deterministic garbage test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontLibMbf.h"

inline void FuzzFontLib(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > (1u << 24))
        return;
    const std::uint8_t* control = data + size - 4;
    static const int kSizes[8] = {12, 16, 20, 24, 9, 48, 13, 32};
    const int first = kSizes[control[0] & 7], second = kSizes[(control[0] >> 3) & 7];
    const int gray = control[1] & 1;
    const int secondStyle = (control[1] >> 1) % 16;
    const std::uint32_t codes[4] = {0x41, 0x42, 0x10041, 0x40u + control[2]};
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[size];
    std::memcpy(image, data, size);
    // A failed open goes on: a caller may still call every operation, which must fail
    // cleanly. The wrapper owns the image from the open on (freed at close).
    lib.OpenFont(image, std::uint32_t(size));
    lib.SetGrayMode(gray);
    for (int style = 0; style <= 14; ++style) {
        lib.SetSizeAndStyle(first, style);
        for (int k = 0; k < 2; ++k) {
            lib.RenderChar(codes[(style + k) % 4], 2, std::int16_t(first));
            lib.GetCharAdvance(codes[(style + k + 1) % 4], 3);
        }
    }
    // A second selection, which may fail, between two renderings; then the other mode.
    lib.RenderChar(codes[3], 0, std::int16_t(first));
    lib.SetSizeAndStyle(second, secondStyle);
    lib.RenderChar(codes[3], 0, std::int16_t(second));
    lib.GetCharAdvance(codes[0], 0);
    lib.SetCharSize(second, first);
    lib.RenderChar(codes[0], 0, std::int16_t(first));
    lib.SetGrayMode(!gray);
    lib.RenderChar(codes[1], 0, std::int16_t(second));
    lib.GetFontLineHeight();
    TLineDecoration line;
    lib.GetUnderLineInfo(&line);
    // Outline output and the outlined styles (no wrapper operation sets them). In outline
    // output the caller gets the glyph's outline whatever the outlined styles ask: the same
    // one the style without them gives, which is checked (a difference stops the run).
    TFontEngine* e = lib.Engine();
    if (e == nullptr)
        return;
    static TGlyphOutline plain, styled;
    static std::uint8_t bits[64 * 64];
    auto render = [&](std::uint32_t style, std::uint32_t output, TGlyphRequest* request) {
        e->output = output;
        e->style = style;
        e->xSize = e->ySize = std::uint16_t(first);
        if (ApplySelection(e) < 0)
            return -1000;
        return RenderGlyph(e, request, output != 0 ? 0 : 4);
    };
    for (std::uint32_t style : {4u, 8u, 6u, 9u}) {
        e->renderMode = std::uint16_t(((style >> 1) ^ gray) & 1 ? 2 : 0);
        const std::uint16_t code = std::uint16_t(codes[style & 3]);
        TGlyphRequest a, b;
        a.code = b.code = code;
        plain.pointCount = styled.pointCount = 0xFFFF;
        a.bits = reinterpret_cast<std::uint8_t*>(&plain);
        b.bits = reinterpret_cast<std::uint8_t*>(&styled);
        const int ra = render(style & 3, 2, &a), rb = render(style, 2, &b);
        if (ra >= 0 && rb >= 0 &&
            (plain.pointCount != styled.pointCount ||
             (plain.pointCount <= kOutlineMaxPoints &&
              (std::memcmp(plain.x, styled.x, plain.pointCount * sizeof(std::int32_t)) != 0 ||
               std::memcmp(plain.y, styled.y, plain.pointCount * sizeof(std::int32_t)) != 0))))
            __builtin_trap();
        std::memset(bits, 0, sizeof bits);
        TGlyphRequest drawn;
        drawn.code = code;
        drawn.bits = bits;
        drawn.pitch = e->renderMode == 0 ? 8 : 64;
        drawn.rows = 64;
        drawn.fixedX = style == 6 ? 4 : 0;
        drawn.fixedY = style == 6 ? 30 : 0;
        render(style, 0, &drawn);
    }
    e->output = 0;
}
