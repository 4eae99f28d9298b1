// vardelin-bench-bmfont: glyphs per second served from the bitmap font
// archives (warm) next to FreeType rendering the same characters from the
// same outline font at the same pixel size, in one run.
//
// A package of --glyphs characters (hiragana from U+3041, then kanji from
// U+4E00; display codes from 0x2421) is built at --pixels with each head type
// of --head-types by the package builder and read from memory. One untimed
// pass warms the reader's caches; then timed passes of the served side and of
// FreeType (FT_Load_Char, rendered 1-bit, or 8-bit gray for 4-bit head types)
// alternate for 2 x --seconds.
//
// The served side is one function (Serve below): when the glyph server over
// the archives is in place, it becomes CFontDisplay::GetFontData on a demo
// unit and nothing else here changes.
#include "tools/Cli.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "KTCommon/FontArchive.h"
#include "tools/BitmapFontBuilder.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// Runs `pass` (which handles every glyph once and returns how many it got) for
/// about `seconds`; glyphs per second.
double Rate(const std::function<std::size_t()>& pass, double seconds) {
    std::size_t glyphs = 0;
    const auto start = std::chrono::steady_clock::now();
    do
        glyphs += pass();
    while (Seconds(start) < seconds);
    return double(glyphs) / Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Glyphs per second: the bitmap font archives (warm) against FreeType.",
                 "vardelin-bench-bmfont"};
    tools::cli::AddVersion(app);
    std::string font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    int glyphCount = 1000, pixels = 16;
    double seconds = 2;
    std::vector<int> headTypes = {8, 9, 1, 5};
    app.add_option("--font", font, "outline font rendered")->check(CLI::ExistingFile);
    app.add_option("--glyphs", glyphCount, "characters served")->check(CLI::Range(1, 20000));
    app.add_option("--pixels", pixels, "pixel size (also the cell)")->check(CLI::Range(8, 96));
    app.add_option("--head-types", headTypes, "head types of the packages measured")
        ->delimiter(',')
        ->check(CLI::IsMember({0, 1, 2, 3, 4, 5, 6, 8, 9}));
    app.add_option("--seconds", seconds, "time given to each side per head type")
        ->check(tools::cli::PositiveUpTo(86400));
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    const int hiragana = std::min(glyphCount, 83);
    const std::vector<tools::TConvertRange> ranges = {
        {0x2421, 0x3041, std::uint32_t(hiragana)},
        {WORD(0x2421 + hiragana), 0x4E00, std::uint32_t(glyphCount - hiragana)}};
    std::vector<std::uint32_t> chars;
    for (const auto& r : ranges)
        for (std::uint32_t i = 0; i < r.count; ++i)
            chars.push_back(r.unicode + i);

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, font.c_str(), 0, &face)) {
        std::fprintf(stderr, "vardelin-bench-bmfont: cannot open %s\n", font.c_str());
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    std::printf("%d characters at %d px from %s, %.1f s a side\n", glyphCount, pixels, font.c_str(),
                seconds);
    std::printf("%-10s %14s %14s %8s\n", "head type", "archive/s", "FreeType/s", "ratio");
    for (int headType : headTypes) {
        const int bits = headType == 4 || headType == 5 || headType == 6 ? 4 : 1;
        std::map<WORD, tools::TBmGlyph> glyphs;
        std::string error;
        if (!tools::RenderGlyphs(font, ranges, pixels, pixels, bits, &glyphs, &error)) {
            std::fprintf(stderr, "vardelin-bench-bmfont: %s\n", error.c_str());
            return 1;
        }
        tools::TBmPackage package;
        package.indexType = 0;
        tools::TBmSize size;
        size.sizeIndex = 1;
        size.cell = pixels;
        for (auto& [code, glyph] : glyphs)
            size.glyphs[code].push_back({1, headType, glyph});
        package.sizes.push_back(std::move(size));
        std::vector<BYTE> item;
        if (!tools::BuildFontPackage(package, &item, &error)) {
            std::fprintf(stderr, "vardelin-bench-bmfont: %s\n", error.c_str());
            return 1;
        }
        CMemoryFontArchiveHost host;
        const WORD file = host.AddFile({item, 1, 0});
        CFontArchive archive;
        archive.ResetObject(&host);
        std::vector<WORD> codes;
        for (const auto& [code, glyph] : glyphs)
            codes.push_back(code);

        // The served side: one glyph request.
        const std::function<const TKTFontUnitInfo*(WORD)> Serve = [&](WORD code) {
            return archive.GetRomFontData(file, code, 1);
        };
        const auto servePass = [&] {
            std::size_t n = 0;
            for (WORD code : codes)
                n += Serve(code) != nullptr;
            return n;
        };
        const FT_Int32 flags =
            FT_LOAD_RENDER | (bits == 1 ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        const auto freetypePass = [&] {
            std::size_t n = 0;
            for (std::uint32_t ch : chars)
                n += FT_Load_Char(face, ch, flags) == 0;
            return n;
        };
        servePass(); // warm
        double served = 0, rendered = 0;
        for (int round = 0; round < 2; ++round) {
            served += Rate(servePass, seconds / 2);
            rendered += Rate(freetypePass, seconds / 2);
        }
        std::printf("%-10d %14.0f %14.0f %8.2f\n", headType, served / 2, rendered / 2,
                    rendered > 0 ? served / rendered : 0.0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
