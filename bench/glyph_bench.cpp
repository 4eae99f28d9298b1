// vardelin-bench-glyph: time of the whole glyph path of the outline font
// engine (CFontLibMbf::RenderChar: code mapping, glyph record, outline record,
// scaling, placement, scan conversion into the wrapper's cleared bitmap)
// against FreeType's load and render of the same character (FT_Load_Char
// unhinted, FT_Render_Glyph to 8-bit gray), in one run.
//
// The font is a TrueType font (IPA Gothic by default) converted whole into
// the unit's outline font format in memory, as the demo unit's font is made.
// The characters are those of the first --glyphs glyph indexes that have a
// Unicode code (Latin and symbols), every kana and --kanji kanji spread evenly
// over the unified ideographs the font holds. Per size (12, 24 and 48 pixels,
// or --sizes), passes of the two alternate (each pass draws every character
// once) until each has had --seconds; the figures are the mean time per
// character, the ratio engine time / FreeType time, and the same ratio of the
// fastest pass of each (the least disturbed by other load).
#include "cli/Cli.h"
#include "tools/OutlineFontBuilder.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FontBench.h"
#include "KTCommon/FontLibMbf.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Characters drawn per second: the engine's RenderChar against FreeType's "
                         "load and render.",
                         "vardelin-bench-glyph"};
    tools::cli::AddVersion(app);
    bench::TFontBenchOptions options;
    bench::AddFontBenchOptions(app, options, 255);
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
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font.c_str(), 0, &face) != 0 ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        std::fprintf(stderr, "vardelin-bench-glyph: cannot read %s\n", font.c_str());
        return 1;
    }
    // Characters: those of the first glyph indexes, the kana, then kanji evenly spread.
    std::map<FT_UInt, FT_ULong> codeOf; // lowest code of each glyph index
    FT_UInt index = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index)) {
        if (code <= 0xFFFF)
            codeOf.emplace(index, code);
    }
    std::vector<std::uint32_t> codes;
    int latin = 0;
    for (const auto& [glyph, code] : codeOf) {
        if (glyph >= FT_UInt(glyphCount))
            break;
        codes.push_back(std::uint32_t(code));
        ++latin;
    }
    std::vector<FT_ULong> kanaCodes, kanjiCodes;
    bench::KanaAndKanji(face, options.kanjiCount, &kanaCodes, &kanjiCodes);
    for (const std::vector<FT_ULong>* list : {&kanaCodes, &kanjiCodes})
        for (const FT_ULong code : *list)
            codes.push_back(std::uint32_t(code));
    const int kana = int(kanaCodes.size()), kanji = int(kanjiCodes.size());

    // The whole font in the unit's format, opened by the wrapper the glyph server uses.
    tools::TFaceSpec spec;
    std::string error;
    if (!tools::ConvertTrueType(font, 0, 65535, &spec, &error)) {
        std::fprintf(stderr, "vardelin-bench-glyph: %s\n", error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes = tools::BuildOutlineFont({spec});
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    CFontLibMbf lib;
    if (lib.OpenFont(image, std::uint32_t(bytes.size())) != 1 || lib.SetGrayMode(1) != 1) {
        std::fprintf(stderr, "vardelin-bench-glyph: the converted font does not open\n");
        return 1;
    }

    std::printf("%d characters of the first %d glyph indexes, %d kana and %d kanji of %s\n", latin,
                glyphCount, kana, kanji, font.c_str());
    std::printf("%6s %10s %14s %14s %11s %11s\n", "pixels", "characters", "FreeType us",
                "engine us", "time ratio", "best ratio");

    double ftTotal = 0, ownTotal = 0, ftBestTotal = 0, ownBestTotal = 0;
    long long drawnTotal = 0;
    for (const int size : sizes) {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0 || lib.SetSizeAndStyle(size, 0) != 1) {
            std::fprintf(stderr, "vardelin-bench-glyph: size %d refused\n", size);
            return 1;
        }
        // Characters both sides draw: the engine's missing ones are left out.
        std::vector<std::uint32_t> at;
        for (const std::uint32_t code : codes)
            if (lib.RenderChar(code, 0, 0) != nullptr)
                at.push_back(code);
        if (at.empty())
            continue;
        long long ftCount = 0, ownCount = 0;
        double ftSeconds = 0, ownSeconds = 0, ftBest = 1e9, ownBest = 1e9;
        unsigned long sink = 0; // keeps the results live
        for (int pass = 0;
             passes > 0 ? pass < passes : (ftSeconds < seconds || ownSeconds < seconds); ++pass) {
            auto start = std::chrono::steady_clock::now();
            for (const std::uint32_t code : at) {
                if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                    sink += face->glyph->bitmap.rows;
                ++ftCount;
            }
            const double ftPass = Seconds(start);
            ftSeconds += ftPass;
            ftBest = std::min(ftBest, ftPass);
            start = std::chrono::steady_clock::now();
            for (const std::uint32_t code : at) {
                if (const TGlyphBitmap* bm = lib.RenderChar(code, 0, 0); bm != nullptr)
                    sink += bm->glyphRows;
                ++ownCount;
            }
            const double ownPass = Seconds(start);
            ownSeconds += ownPass;
            ownBest = std::min(ownBest, ownPass);
        }
        const double ftEach = ftSeconds / double(ftCount), ownEach = ownSeconds / double(ownCount);
        std::printf("%6d %10zu %14.3f %14.3f %11.2f %11.2f%s\n", size, at.size(), ftEach * 1e6,
                    ownEach * 1e6, ownEach / ftEach, ownBest / ftBest, sink == 0 ? " (none)" : "");
        ftTotal += ftEach * double(at.size());
        ownTotal += ownEach * double(at.size());
        ftBestTotal += ftBest;
        ownBestTotal += ownBest;
        drawnTotal += static_cast<long long>(at.size());
    }
    if (drawnTotal > 0)
        std::printf("%6s %10lld %14.3f %14.3f %11.2f %11.2f\n", "all", drawnTotal,
                    ftTotal / double(drawnTotal) * 1e6, ownTotal / double(drawnTotal) * 1e6,
                    ownTotal / ftTotal, ownBestTotal / ftBestTotal);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
