// vardelin-bench-outline: time of the outline font engine's scan converter
// against FreeType's (FT_Outline_Get_Bitmap) on the same outlines and sizes,
// in one run.
//
// The outlines are, at each of 12, 24 and 48 pixels (or --sizes), unhinted:
// the first --glyphs glyph indexes of a TrueType font (IPA Gothic by default;
// Latin and symbols there), every kana and --kanji kanji spread evenly over
// the unified ideographs the font holds, as text of the unit's dictionaries
// mixes them. Both rasterisers get each outline ready-made (FreeType's 26.6
// outline, the engine's 24.8 glyph outline) and a cleared 8-bit bitmap of the
// glyph's box. Per size, passes of the two alternate (each pass renders every
// outline of that size once) until each has had --seconds; the figures are the
// mean time per outline, the ratio engine time / FreeType time, and the same
// ratio of the fastest pass of each (the least disturbed by other load).
#include "cli/Cli.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "FontBench.h"
#include "RasterHarness.h"

namespace {

struct TGlyph {
    rastertest::TShape shape; // FreeType's points, moved into the box
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    std::unique_ptr<TGlyphOutline> outline = std::make_unique<TGlyphOutline>();
    int width = 0, rows = 0, size = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Outlines rasterised per second: the engine's scan converter against FreeType.",
        "vardelin-bench-outline"};
    tools::cli::AddVersion(app);
    bench::TFontBenchOptions options;
    bench::AddFontBenchOptions(app, options, 1000);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (!bench::FontBenchFontReadable(app, options))
        return tools::files::kFileError;
    const std::string& font = options.font;
    const int glyphCount = options.glyphCount, passes = options.passes;
    const double seconds = options.seconds;
    const std::vector<int>& sizes = options.sizes;

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "vardelin-bench-outline: cannot read %s\n", font.c_str());
        return 1;
    }
    // Glyph indexes: the first ones, the kana, then kanji evenly spread.
    std::vector<FT_UInt> indexes;
    for (int g = 0; g < glyphCount && g < face->num_glyphs; ++g)
        indexes.push_back(FT_UInt(g));
    std::vector<FT_ULong> kanaCodes, kanjiCodes;
    bench::KanaAndKanji(face, options.kanjiCount, &kanaCodes, &kanjiCodes);
    for (const std::vector<FT_ULong>* codes : {&kanaCodes, &kanjiCodes})
        for (const FT_ULong code : *codes)
            indexes.push_back(FT_Get_Char_Index(face, code));
    const int kana = int(kanaCodes.size()), kanji = int(kanjiCodes.size());

    std::vector<TGlyph> glyphs;
    std::size_t biggest = 0;
    for (int size : sizes) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        for (const FT_UInt g : indexes) {
            if (FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue;
            const FT_Outline& o = face->glyph->outline;
            if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || o.n_points == 0)
                continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&o, &box);
            TGlyph glyph;
            const FT_Pos dx = -(box.xMin & ~63), dy = -(box.yMin & ~63);
            glyph.width = int((box.xMax + dx + 63) >> 6);
            glyph.rows = int((box.yMax + dy + 63) >> 6);
            glyph.size = size;
            glyph.shape = rastertest::FromFreeType(o, dx, dy);
            if (!rastertest::ToGlyphOutline(glyph.shape, glyph.rows, glyph.outline.get()))
                continue;
            for (int p = 0; p < o.n_points; ++p) {
                glyph.points.push_back({o.points[p].x + dx, o.points[p].y + dy});
                glyph.tags.push_back(o.tags[p]);
            }
            glyph.ends.assign(o.contours, o.contours + o.n_contours);
            biggest = std::max(biggest, std::size_t(glyph.width) * glyph.rows);
            glyphs.push_back(std::move(glyph));
        }
    }
    std::vector<std::uint8_t> bitmap(biggest, 0);

    std::printf("%d glyph indexes, %d kana and %d kanji of %s\n",
                std::min<int>(glyphCount, int(face->num_glyphs)), kana, kanji, font.c_str());
    std::printf("%6s %8s %14s %14s %11s %11s\n", "pixels", "outlines", "FreeType us", "engine us",
                "time ratio", "best ratio");

    // Passes alternate between the two rasterisers, so that a change of the
    // machine's load touches both alike; each pass is timed on its own.
    rastertest::CRenderer renderer(false, 0x40000);
    double ftTotal = 0, ownTotal = 0, ftBestTotal = 0, ownBestTotal = 0;
    for (const int size : sizes) {
        std::vector<TGlyph*> at;
        for (TGlyph& g : glyphs)
            if (g.size == size)
                at.push_back(&g);
        if (at.empty())
            continue;
        long long ftCount = 0, ownCount = 0;
        double ftSeconds = 0, ownSeconds = 0, ftBest = 1e9, ownBest = 1e9;
        for (int pass = 0;
             passes > 0 ? pass < passes : (ftSeconds < seconds || ownSeconds < seconds); ++pass) {
            auto start = std::chrono::steady_clock::now();
            for (TGlyph* g : at) {
                FT_Outline outline{};
                outline.n_points = short(g->points.size());
                outline.n_contours = short(g->ends.size());
                outline.points = g->points.data();
                outline.tags = g->tags.data();
                outline.contours = g->ends.data();
                FT_Bitmap target{};
                target.rows = unsigned(g->rows);
                target.width = unsigned(g->width);
                target.pitch = g->width;
                target.buffer = bitmap.data();
                target.pixel_mode = FT_PIXEL_MODE_GRAY;
                target.num_grays = 256;
                std::memset(bitmap.data(), 0, std::size_t(g->width) * g->rows);
                FT_Outline_Get_Bitmap(library, &outline, &target);
                ++ftCount;
            }
            const double ftPass = Seconds(start);
            ftSeconds += ftPass;
            ftBest = std::min(ftBest, ftPass);
            start = std::chrono::steady_clock::now();
            for (TGlyph* g : at) {
                TRenderRequest req;
                req.bits = bitmap.data();
                req.pitch = req.width = g->width;
                req.rows = g->rows;
                req.xSize = req.ySize = g->size;
                req.outline = g->outline.get();
                req.gammaRow = 0;
                req.flags = kReqAssembly;
                std::memset(bitmap.data(), 0, std::size_t(g->width) * g->rows);
                renderer.Table()->setSize(renderer.State(), std::max(g->width, g->rows));
                renderer.Table()->render(renderer.State(), &req);
                ++ownCount;
            }
            const double ownPass = Seconds(start);
            ownSeconds += ownPass;
            ownBest = std::min(ownBest, ownPass);
        }
        const double ftEach = ftSeconds / double(ftCount), ownEach = ownSeconds / double(ownCount);
        std::printf("%6d %8zu %14.3f %14.3f %11.2f %11.2f\n", size, at.size(), ftEach * 1e6,
                    ownEach * 1e6, ownEach / ftEach, ownBest / ftBest);
        ftTotal += ftEach * double(at.size());
        ownTotal += ownEach * double(at.size());
        ftBestTotal += ftBest;
        ownBestTotal += ownBest;
    }
    std::printf("%6s %8zu %14.3f %14.3f %11.2f %11.2f\n", "all", glyphs.size(),
                ftTotal / double(glyphs.size()) * 1e6, ownTotal / double(glyphs.size()) * 1e6,
                ownTotal / ftTotal, ownBestTotal / ftBestTotal);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
