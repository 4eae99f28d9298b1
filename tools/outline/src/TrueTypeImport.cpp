// Converts TrueType glyph outlines (read with FreeType, unscaled font units)
// into a face of the outline font: one kind 2 point record, one glyph record
// naming it, and one advance entry per glyph, the face's metrics, and a
// segment map of the Unicode codes that reach the converted glyphs. Embedded
// gray bitmaps of chosen sizes come from FreeType's anti-aliased rendering of
// the same glyphs, quantised to 4 bits and stored as compressed strikes.
// Characters the font lacks may come from a fallback font: its glyphs for them
// are appended after the converted ones, scaled to the first font's units and
// placed under its ascent, and the segment map sends those characters there.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "tools/OutlineFontBuilder.h"
#include "cli/FontFace.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tools {

namespace {

/// Appends glyph `index` of `ft` (unscaled) to the face, its points scaled by `scale` and its
/// top at `top`; false when it has no outline.
bool AppendGlyph(FT_Face ft, FT_UInt index, double scale, std::int16_t top, TFaceSpec* face,
                 std::uint32_t componentCode) {
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
        ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const auto at = [scale](FT_Pos v) { return std::int32_t(std::lround(double(v) * scale)); };
    TOutlineGlyph glyph;
    const FT_Outline& o = ft->glyph->outline;
    int begin = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        std::vector<TOutlinePoint> contour;
        for (int p = begin; p <= o.contours[c]; ++p)
            contour.push_back({at(o.points[p].x), at(o.points[p].y),
                               (FT_CURVE_TAG(o.tags[p]) == FT_CURVE_TAG_ON)});
        begin = o.contours[c] + 1;
        if (!contour.empty())
            glyph.contours.push_back(std::move(contour));
    }
    TAdvanceSpec advance;
    advance.leftBearing = std::int16_t(at(ft->glyph->metrics.horiBearingX));
    advance.top = top;
    advance.advance = std::int16_t(at(ft->glyph->metrics.horiAdvance));
    face->advances.push_back(advance);
    face->outlines.push_back(std::move(glyph));
    face->glyphs.push_back(std::vector<TComponentRef>{{componentCode, 0, 0}});
    return true;
}

/// The glyphs of the fallback font for the basic-plane characters the face's font lacks
/// (`have`), appended to the face; their (code, glyph) pairs join `pairs`.
bool AddFallbackGlyphs(FT_Library library, const std::string& path, std::uint32_t units,
                       std::int16_t top, const std::set<std::uint32_t>& have, TFaceSpec* face,
                       std::vector<std::pair<std::uint32_t, std::uint16_t>>* pairs,
                       std::string* error) {
    FT_Face ft = nullptr;
    if (!files::OpenFontFace(library, path, &ft, error))
        return false;
    const double scale = double(units) / double(ft->units_per_EM ? ft->units_per_EM : units);
    const std::uint32_t firstCode = ofmt::kOutlineFirstGlyph + 1;
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) == 0) {
        FT_UInt glyphIndex = 0;
        for (FT_ULong code = FT_Get_First_Char(ft, &glyphIndex); glyphIndex != 0;
             code = FT_Get_Next_Char(ft, code, &glyphIndex)) {
            const std::size_t next = face->glyphs.size();
            if (code > 0xFFFF || have.count(std::uint32_t(code)) || next > 0xFFFF)
                continue;
            if (AppendGlyph(ft, glyphIndex, scale, top, face, firstCode + std::uint32_t(next)))
                pairs->emplace_back(std::uint32_t(code), std::uint16_t(next));
        }
    }
    FT_Done_Face(ft);
    return true;
}

} // namespace

bool ConvertTrueType(const std::string& path, std::uint32_t first, std::uint32_t count,
                     TFaceSpec* face, std::string* error, const std::string& fallback) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    FT_Face ft = nullptr;
    if (!files::OpenFontFace(library, path, &ft, error)) {
        FT_Done_FreeType(library);
        return false;
    }
    const std::uint32_t units = ft->units_per_EM;
    if (units < 2 || units > 8192 || (units & (units - 1)) != 0) {
        *error = path + ": units per em " + std::to_string(units) +
                 " is not a power of two from 2 to 8192";
        FT_Done_Face(ft);
        FT_Done_FreeType(library);
        return false;
    }
    const std::uint32_t total = std::uint32_t(ft->num_glyphs);
    if (first >= total)
        count = 0;
    else
        count = std::min(count, total - first);
    face->hasOutlineTable = true;
    face->unitsPerEm = units;
    face->outlineUnit = std::uint16_t(units);
    face->firstGlyph = 0;
    face->glyphs.clear();
    face->outlines.clear();
    face->advances.clear();
    const std::uint32_t firstCode = ofmt::kOutlineFirstGlyph + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!AppendGlyph(ft, first + i, 1.0, std::int16_t(ft->ascender), face, firstCode + i)) {
            face->advances.push_back(std::nullopt);
            face->outlines.emplace_back();
            face->glyphs.push_back(std::vector<TComponentRef>{{firstCode + i, 0, 0}});
        }
    }
    TMetricsSpec& m = face->metrics;
    face->hasMetrics = true;
    m.decorationUnits = std::uint16_t(units);
    m.ascent = std::int16_t(ft->ascender);
    m.descent = std::int16_t(-ft->descender);
    m.line1 = std::int16_t(ft->underline_position);
    m.thickness = std::uint16_t(std::max<int>(ft->underline_thickness, 0));
    m.line2 = std::int16_t(ft->ascender / 3);
    m.box[0] = std::int16_t(ft->bbox.xMin);
    m.box[1] = std::int16_t(ft->bbox.yMin);
    m.box[2] = std::int16_t(ft->bbox.xMax);
    m.box[3] = std::int16_t(ft->bbox.yMax);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> pairs;
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) == 0) {
        FT_UInt glyphIndex = 0;
        for (FT_ULong code = FT_Get_First_Char(ft, &glyphIndex); glyphIndex != 0;
             code = FT_Get_Next_Char(ft, code, &glyphIndex)) {
            if (code <= 0xFFFF && glyphIndex >= first && glyphIndex < first + count) {
                pairs.emplace_back(std::uint32_t(code), std::uint16_t(glyphIndex - first));
            }
        }
    }
    if (!fallback.empty()) {
        std::set<std::uint32_t> have;
        for (const auto& [code, glyph] : pairs)
            have.insert(code);
        if (!AddFallbackGlyphs(library, fallback, units, std::int16_t(ft->ascender), have, face,
                               &pairs, error)) {
            FT_Done_Face(ft);
            FT_Done_FreeType(library);
            return false;
        }
        std::sort(pairs.begin(), pairs.end());
    }
    face->charMap = SegmentCharMap(std::move(pairs));
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    return true;
}

bool AddGrayBitmaps(const std::string& path, std::uint32_t first, std::uint32_t count,
                    const std::vector<std::uint32_t>& sizes, TFaceSpec* face, std::string* error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        *error = "cannot start FreeType";
        return false;
    }
    FT_Face ft = nullptr;
    if (!files::OpenFontFace(library, path, &ft, error)) {
        FT_Done_FreeType(library);
        return false;
    }
    const std::uint32_t total = std::uint32_t(ft->num_glyphs);
    count = first >= total ? 0 : std::min(count, total - first);
    std::vector<TGrayStrike> strikes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> baselines;
    for (std::uint32_t size : sizes) {
        if (size < 1 || size > 255 || FT_Set_Pixel_Sizes(ft, 0, size) != 0)
            continue;
        // Image row r shows the row r pixels below the em's top row, reckoned as
        // the engine reckons a glyph's top from the ascent its advance entry
        // carries; the strike's baseline pair names that row.
        const std::int64_t units = ft->units_per_EM;
        const std::int32_t emTop =
            std::int32_t((units + std::int64_t(size) * (ft->ascender + 1)) / units - 1);
        TGrayStrike strike;
        strike.size = size;
        strike.format = TStrikeFormat::Compressed;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (FT_Load_Glyph(ft, first + i,
                              FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                ft->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
                continue;
            const FT_Bitmap& b = ft->glyph->bitmap;
            TGrayImage image;
            image.glyph = i;
            image.rows.assign(size, std::vector<std::uint8_t>(size, 0));
            bool ink = false;
            for (unsigned y = 0; y < b.rows; ++y) {
                const std::int32_t r = emTop - ft->glyph->bitmap_top + std::int32_t(y);
                for (unsigned x = 0; x < b.width; ++x) {
                    const std::int32_t c = ft->glyph->bitmap_left + std::int32_t(x);
                    const std::uint32_t v = b.buffer[std::ptrdiff_t(y) * b.pitch + x];
                    if (r < 0 || c < 0 || r >= std::int32_t(size) || c >= std::int32_t(size))
                        continue;
                    image.rows[std::size_t(r)][std::size_t(c)] = std::uint8_t((v * 15 + 127) / 255);
                    ink = ink || v != 0;
                }
            }
            if (ink)
                strike.images.push_back(std::move(image));
        }
        if (!strike.images.empty()) {
            strikes.push_back(std::move(strike));
            baselines.emplace_back(size, std::uint32_t(emTop));
        }
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    if (!strikes.empty()) {
        std::vector<std::uint8_t> map(16);
        for (int v = 0; v < 16; ++v)
            map[std::size_t(v)] = std::uint8_t(v * 17);
        face->tables.emplace_back(ofmt::kTables[ofmt::kTblEBGM].tag,
                                  EmbeddedBitmapTable(strikes, map, baselines));
    }
    return true;
}

} // namespace tools
