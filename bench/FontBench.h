// What the two outline font benchmarks share: their command line (font, glyph
// sample, sizes, time or passes) and the sample of text characters, every kana
// and kanji spread evenly over the unified ideographs the font holds.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/FontFace.h"

namespace bench {

struct TFontBenchOptions {
    std::string font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    int glyphCount = 500;
    int kanjiCount = 1000;
    double seconds = 2;
    int passes = 0; // 0: run for seconds
    std::vector<int> sizes = {12, 24, 48};
};

/// Adds --font, --glyphs, --kanji, --sizes (1 to maxSize), --seconds and --passes.
inline void AddFontBenchOptions(tools::cli::CApp& app, TFontBenchOptions& o, int maxSize) {
    app.Option("--font", o.font, "TrueType font whose glyphs are used").TypeName("FILE");
    app.Option("--glyphs", o.glyphCount, "number of glyph indexes from the first on")
        .Range(1, 65535);
    app.Option("--kanji", o.kanjiCount, "number of kanji, spread over the font's ideographs")
        .Range(0, 65535);
    app.Option("--sizes", o.sizes, "pixel sizes").Range(1, maxSize);
    app.Option("--seconds", o.seconds, "time given to each side at each size").PositiveUpTo(86400);
    app.Option("--passes", o.passes,
               "exactly this many passes of each side at each size instead of --seconds "
               "(for instruction counts under a profiler)")
        .Range(1, 1000000);
}

/// Whether --font names a font file that can be read; says why on standard error when not.
inline bool FontBenchFontReadable(const tools::cli::CApp& app, const TFontBenchOptions& o) {
    return tools::files::CheckInputOrSay(app.Name(), o.font, tools::files::kMaxFontFileBytes);
}

/// The kana the font has (U+3041-U+30FF), then kanjiCount kanji (at most all)
/// spread evenly over the unified ideographs it has (U+4E00-U+9FFF).
inline void KanaAndKanji(FT_Face face, int kanjiCount, std::vector<FT_ULong>* kana,
                         std::vector<FT_ULong>* kanji) {
    for (FT_ULong code = 0x3041; code <= 0x30FF; ++code)
        if (FT_Get_Char_Index(face, code) != 0)
            kana->push_back(code);
    std::vector<FT_ULong> ideographs;
    for (FT_ULong code = 0x4E00; code <= 0x9FFF; ++code)
        if (FT_Get_Char_Index(face, code) != 0)
            ideographs.push_back(code);
    const std::size_t n =
        std::min<std::size_t>(std::size_t(std::max(kanjiCount, 0)), ideographs.size());
    for (std::size_t k = 0; k < n; ++k)
        kanji->push_back(ideographs[k * ideographs.size() / n]);
}

} // namespace bench
