// vardelin-bench-outline: outlines rasterised per second by the outline font
// engine's scan converter and by FreeType's (FT_Outline_Get_Bitmap) on the
// same outlines and sizes, in one run.
//
// The outlines are the first --glyphs glyphs of a TrueType font (IPA Gothic by
// default) at 12, 24 and 48 pixels (or --sizes), unhinted. Both rasterisers
// get each outline ready-made (FreeType's 26.6 outline, the engine's 24.8
// glyph outline) and a cleared 8-bit bitmap of the glyph's box; each pass
// renders every outline once; passes of the two alternate for 2 x --seconds.
#include "tools/Cli.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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
    CLI::App app{"Outlines rasterised per second: the engine's scan converter against FreeType.",
                 "vardelin-bench-outline"};
    tools::cli::AddVersion(app);
    std::string font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    int glyphCount = 500;
    double seconds = 3;
    std::vector<int> sizes = {12, 24, 48};
    app.add_option("--font", font, "TrueType font whose outlines are used")
        ->check(CLI::ExistingFile);
    app.add_option("--glyphs", glyphCount, "number of glyphs from the first on")
        ->check(CLI::Range(1, 65535));
    app.add_option("--sizes", sizes, "pixel sizes")->check(CLI::Range(1, 1000));
    app.add_option("--seconds", seconds, "time given to each rasteriser")
        ->check(tools::cli::PositiveUpTo(86400));
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "vardelin-bench-outline: cannot read %s\n", font.c_str());
        return 1;
    }
    std::vector<TGlyph> glyphs;
    std::size_t biggest = 0;
    for (int size : sizes) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        for (int g = 0; g < glyphCount && g < face->num_glyphs; ++g) {
            if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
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

    // Passes alternate between the two rasterisers, so that a change of the
    // machine's load touches both alike; each pass is timed on its own.
    rastertest::CRenderer renderer(false, 0x40000);
    long long ftCount = 0, ownCount = 0;
    double ftSeconds = 0, ownSeconds = 0;
    const auto begin = std::chrono::steady_clock::now();
    while (Seconds(begin) < 2 * seconds) {
        auto start = std::chrono::steady_clock::now();
        for (TGlyph& g : glyphs) {
            FT_Outline outline{};
            outline.n_points = short(g.points.size());
            outline.n_contours = short(g.ends.size());
            outline.points = g.points.data();
            outline.tags = g.tags.data();
            outline.contours = g.ends.data();
            FT_Bitmap target{};
            target.rows = unsigned(g.rows);
            target.width = unsigned(g.width);
            target.pitch = g.width;
            target.buffer = bitmap.data();
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            target.num_grays = 256;
            std::memset(bitmap.data(), 0, std::size_t(g.width) * g.rows);
            FT_Outline_Get_Bitmap(library, &outline, &target);
            ++ftCount;
        }
        ftSeconds += Seconds(start);
        start = std::chrono::steady_clock::now();
        for (TGlyph& g : glyphs) {
            TRenderRequest req;
            req.bits = bitmap.data();
            req.pitch = req.width = g.width;
            req.rows = g.rows;
            req.xSize = req.ySize = g.size;
            req.outline = g.outline.get();
            req.gammaRow = 0;
            req.flags = kReqAssembly;
            std::memset(bitmap.data(), 0, std::size_t(g.width) * g.rows);
            renderer.Table()->setSize(renderer.State(), std::max(g.width, g.rows));
            renderer.Table()->render(renderer.State(), &req);
            ++ownCount;
        }
        ownSeconds += Seconds(start);
    }

    const double ftRate = double(ftCount) / ftSeconds, ownRate = double(ownCount) / ownSeconds;
    std::printf("%zu outlines (%d glyphs of %s at", glyphs.size(), glyphCount, font.c_str());
    for (int s : sizes)
        std::printf(" %d", s);
    std::printf(" pixels)\n");
    std::printf("FreeType FT_Outline_Get_Bitmap: %12.0f outlines/s\n", ftRate);
    std::printf("engine scan converter:          %12.0f outlines/s (%.2f x FreeType)\n", ownRate,
                ownRate / ftRate);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
