// Test helpers of the Unicode font suites: glyphs with a pattern that tells
// code, face and size apart, font sources built from them, and a unit with
// Unicode font files served through the engine's block cache.
#pragma once

#include "DataFileTestSupport.h"
#include "KTCommon/FontLibMbf.h"
#include "KTCommon/OutlineGlyphs.h"
#include "KTCommon/UCFontDisplay.h"
#include "KTCommon/UCFontLayout.h"
#include "tools/OutlineFontBuilder.h"
#include "tools/UCFontBuilder.h"

#include <cstring>
#include <memory>

/// A glyph whose rows depend on code, face bit and size: the stored width and
/// rows of size s; row r has bytes (code + r * 7 + face * 13 + byte * 29 + s) & 0xFF,
/// with every third row blank so runs occur.
inline tools::TUcGlyph PatternGlyph(WORD code, int face, int s) {
    tools::TUcGlyph g;
    const int px = ucfont::kPixelSize[s], pitch = ucfont::kRowPitch[s];
    g.width = std::min(px, pitch * 8) - (code % 3);
    g.rows.assign(tools::UcGlyphBytes(s), 0);
    for (int r = 0; r < px; ++r)
        for (int b = 0; b < pitch; ++b)
            if (r % 3 != 2)
                g.rows[std::size_t(r) * pitch + b] = BYTE(code + r * 7 + face * 13 + b * 29 + s);
    return g;
}

/// A code with the given face bits, every size patterned.
inline tools::TUcCode PatternCode(WORD code, std::initializer_list<int> faces) {
    tools::TUcCode c;
    c.code = code;
    for (int bit : faces) {
        tools::TUcFace f;
        f.bit = bit;
        for (int s = 0; s < ucfont::kSizeCount; ++s)
            f.sizes[s] = PatternGlyph(code, bit, s);
        c.faces.push_back(f);
    }
    return c;
}

/// The rows of a served glyph record as stored rows of size s (pitch size / 8),
/// so they compare with PatternGlyph's.
inline Bytes StoredRows(const TKTFontUnitInfo* g, int s) {
    const int px = ucfont::kPixelSize[s], pitch = ucfont::kRowPitch[s];
    Bytes out(tools::UcGlyphBytes(s), 0);
    for (int r = 0; r < px; ++r)
        for (int b = 0; b < g->m_wPitch && b < pitch; ++b)
            out[std::size_t(r) * pitch + b] = g->m_pBits[std::size_t(r) * g->m_wPitch + b];
    return out;
}

/// Only the first `width` pixels of each row of stored rows.
inline Bytes CutToWidth(Bytes rows, int s, int width) {
    const int px = ucfont::kPixelSize[s], pitch = ucfont::kRowPitch[s];
    for (int r = 0; r < px; ++r)
        for (int x = width; x < pitch * 8; ++x)
            rows[std::size_t(r) * pitch + x / 8] &= BYTE(~(0x80 >> (x % 8)));
    return rows;
}

/// The outline font of the tests: IPA Gothic's first 900 glyphs converted by
/// tools/outline (empty when the font is not installed).
inline const Bytes& IpaFont() {
    static const Bytes font = [] {
        tools::TFaceSpec face;
        std::string error;
        if (!tools::ConvertTrueType(IPA_GOTHIC, 0, 900, &face, &error))
            return Bytes{};
        const tools::ByteVector b = tools::BuildOutlineFont({face});
        return Bytes(b.begin(), b.end());
    }();
    return font;
}

/// A second outline engine over the tests' outline font: what a character looks like at a
/// size, for expectations.
struct COutlineOracle {
    CFontLibMbf lib{COutlineGlyphs::kPoolBytes};
    COutlineOracle() {
        const Bytes& f = IpaFont();
        auto* image = new std::uint8_t[f.size()];
        std::memcpy(image, f.data(), f.size());
        lib.OpenFont(image, std::uint32_t(f.size()));
    }
    int Baseline() { return int(float(lib.GetFontLineHeight()) * 0.86f + 0.5f); }
    /// The 8-bit rendering of a character at a plain (not reduced) engine size.
    Bytes Render(DWORD code, int size, int* advance, int* width) {
        lib.SetSizeAndStyle(size, 1);
        lib.SetCharSize(size, size);
        lib.SetGrayMode(1);
        *advance = lib.GetCharAdvance(code, 0);
        const TGlyphBitmap* bm = lib.RenderChar(code, 0, std::int16_t(Baseline()));
        if (!bm)
            return {};
        *width = bm->width;
        return Bytes(bm->bits, bm->bits + std::size_t(bm->Pitch()) * bm->rows);
    }
};

/// A unit with up to three Unicode font files and the reader over them.
struct CUCFontUnit {
    CDataFileHost host;
    std::unique_ptr<CUCFontDisplay> uc;

    /// Files by file order (empty: not on the unit).
    explicit CUCFontUnit(const Bytes& standard, const Bytes& special = {},
                         const Bytes& plane1 = {}) {
        const Bytes* files[3] = {&standard, &special, &plane1};
        for (int f = 0; f < 3; ++f)
            if (!files[f]->empty())
                host.Add("uc" + std::to_string(f) + ".bin", *files[f], ucfont::kFileIds[f]);
        host.Open();
        uc = std::make_unique<CUCFontDisplay>(host.project);
        uc->ResetObject();
    }
};
