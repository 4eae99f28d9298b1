// The FreeType converter: renders characters of an outline font (Debian's IPA
// fonts in the demo unit) at a pixel size into unit glyphs. Each glyph is one
// cell high with the baseline where the font's ascender puts it; its width is
// the pen advance (at most the cell), so Latin letters come out proportional
// and kana and kanji full width. 1-bit glyphs take FreeType's monochrome
// rendering; 4-bit glyphs map coverage to the gray palette's levels (15 paper,
// 0 full ink).
#include "tools/BitmapFontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "cli/FontFace.h"

#include <algorithm>
#include <cmath>

namespace tools {

bool RenderGlyphs(const std::string& fontPath, const std::vector<TConvertRange>& ranges,
                  int pixelSize, int cell, int bits, std::map<WORD, TBmGlyph>* out,
                  std::string* error) {
    if (bits != 1 && bits != 4) {
        *error = "glyphs are 1 or 4 bits";
        return false;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        *error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (!files::OpenFontFace(lib, fontPath, &face, error)) {
        FT_Done_FreeType(lib);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    const double asc = face->ascender, desc = -double(face->descender);
    const int baseline = int(std::lround(cell * asc / (asc + desc > 0 ? asc + desc : 1)));
    for (const TConvertRange& r : ranges) {
        for (std::uint32_t i = 0; i < r.count && std::uint32_t(r.code) + i <= 0xFFFF; ++i) {
            const FT_UInt index = FT_Get_Char_Index(face, r.unicode + i);
            if (index == 0)
                continue;
            const FT_Int32 flags =
                FT_LOAD_RENDER | (bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
            if (FT_Load_Glyph(face, index, flags))
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            TBmGlyph g;
            g.bits = bits;
            g.height = cell;
            g.width = std::clamp(int((slot->advance.x + 32) >> 6), 1, cell);
            g.rows.assign(g.Pitch() * std::size_t(g.height), bits == 4 ? 0xFF : 0x00);
            const int x0 = std::max(0, slot->bitmap_left);
            const int y0 = baseline - slot->bitmap_top;
            for (int y = 0; y < int(bm.rows); ++y) {
                const int ty = y0 + y;
                if (ty < 0 || ty >= g.height)
                    continue;
                const unsigned char* src = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
                for (int x = 0; x < int(bm.width); ++x) {
                    const int tx = x0 + x;
                    if (tx >= g.width)
                        break;
                    BYTE* row = g.rows.data() + std::size_t(ty) * g.Pitch();
                    if (bits == 1) {
                        const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                             ? (src[x / 8] >> (7 - x % 8)) & 1
                                             : src[x] >= 128;
                        if (ink)
                            row[tx / 8] |= BYTE(0x80 >> (tx % 8));
                    } else {
                        const int cover = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                              ? ((src[x / 8] >> (7 - x % 8)) & 1) * 255
                                              : src[x];
                        const BYTE level = BYTE(15 - (cover * 15 + 127) / 255);
                        BYTE& b = row[tx / 2];
                        b = (tx & 1) ? BYTE((b & 0xF0) | level) : BYTE((b & 0x0F) | level << 4);
                    }
                }
            }
            (*out)[WORD(r.code + i)] = std::move(g);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return true;
}

} // namespace tools
