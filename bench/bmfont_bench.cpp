// vardelin-bench-bmfont: glyphs per second served from the bitmap font
// archives (warm) and from the whole glyph server on the demo unit (warm),
// each next to FreeType rendering the same characters from the same outline
// font at the same pixel size, in one run.
//
// The archive table: a package of --glyphs characters (hiragana from U+3041,
// then kanji from U+4E00; display codes from 0x2421) is built at --pixels with
// each head type of --head-types by the package builder and read from memory.
// One untimed pass warms the reader's caches; then timed passes of the served
// side and of FreeType (FT_Load_Char, rendered 1-bit, or 8-bit gray for 4-bit
// head types) alternate for 2 x --seconds.
//
// The glyph server line: the demo unit image (scripts/demo-unit; --image) is
// served by the unit emulator in this process, the engine connects through
// the real transport and loads the dictionaries, and the same characters
// (display codes = their Unicode units, as in the demo dictionaries) are asked
// of CFontDisplay::GetFontData with the Japanese-English dictionary's file
// number at the size index of --pixels, as the canvas asks for them: the
// glyph server's whole path (font set, entrance, font-head cache, archive
// reader, the engine's block cache and the unit's fonts). One untimed pass
// warms it; FreeType renders 1-bit.
#include "cli/Cli.h"
#include "cli/FontFace.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "KTCommon/Dictionary.h"
#include "KTCommon/FontArchive.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "tools/BitmapFontBuilder.h"
#include "unit/UnitServer.h"

#include <cstdlib>
#include <filesystem>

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

constexpr WORD kJapaneseEnglishID = 0x0103; // the demo unit's dictionary whose text is asked

/// The size index of a pixel height (12, 16, 24, 32, 48, 96); -1 for other heights.
int SizeIndexOf(int pixels) {
    const int heights[6] = {12, 16, 24, 32, 48, 96};
    for (int i = 0; i < 6; ++i)
        if (heights[i] == pixels)
            return i;
    return -1;
}

/// The glyph server line: the demo unit served and connected, the characters asked of
/// CFontDisplay::GetFontData next to FreeType. 0, or 1 after saying what failed.
int MeasureServer(const std::string& imagePath, const std::vector<std::uint32_t>& chars, int pixels,
                  double seconds, FT_Face face) {
    const int sizeIndex = SizeIndexOf(pixels);
    if (sizeIndex < 0 || sizeIndex > 4) {
        std::printf("glyph server: not measured (the demo unit's fonts hold 12, 16, 24, 32 "
                    "and 48 pixels)\n");
        return 0;
    }
    const fs::path image = fs::weakly_canonical(imagePath);
    if (!fs::is_directory(image / "e-dict")) {
        std::printf("glyph server: not measured (no demo unit image at %s; scripts/demo-unit "
                    "builds it)\n",
                    image.c_str());
        return 0;
    }
    char pattern[] = "/tmp/vardelin-bench-bmfont-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("vardelin-bench-bmfont: mkdtemp");
        return 1;
    }
    const fs::path temp = pattern;
    unit::TUnitOptions options;
    options.root = image.string();
    options.socketDir = (temp / "sock").string();
    options.version = "QM27,0";
    unit::CUnitServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "vardelin-bench-bmfont: the unit does not start: %s\n",
                     server.LastError().c_str());
        fs::remove_all(temp);
        return 1;
    }
    setenv("VARDELIN_UNIT_DIR", options.socketDir.c_str(), 1);
    CKTProject* project = CKTProject::GetDefaultObject();
    project->EnableAutoTest(); // no keep-alive thread: nothing but the requests talks to the unit
    project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
    project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
    int result = 0;
    try {
        if (project->ConnectUSB("QM27", 1) != 1 || project->LoadDictionary() != 1)
            throw 1;
        CKTDictionary* dict = project->GetDictionaryByDictID(kJapaneseEnglishID);
        if (!dict)
            throw 1;
        const WORD fileNo = dict->GetDictInfo()->m_FileMapNo;
        CFontDisplay* fonts = CFontDisplay::GetDefaultObject(project);
        const DWORD style = DWORD(sizeIndex);
        const auto servePass = [&] {
            std::size_t n = 0;
            for (std::uint32_t ch : chars)
                n += fonts->GetFontData(fileNo, WORD(ch), style) != nullptr;
            return n;
        };
        const auto freetypePass = [&] {
            std::size_t n = 0;
            for (std::uint32_t ch : chars)
                n += FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
            return n;
        };
        const std::size_t served = servePass(); // warm
        double rate = 0, rendered = 0;
        for (int round = 0; round < 2; ++round) {
            rate += Rate(servePass, seconds / 2);
            rendered += Rate(freetypePass, seconds / 2);
        }
        std::printf("\nglyph server (CFontDisplay::GetFontData) on the demo unit %s,\n"
                    "size index %d, %zu of %zu characters served:\n",
                    image.c_str(), sizeIndex, served, chars.size());
        std::printf("%-10s %14s %14s %8s\n", "", "server/s", "FreeType/s", "ratio");
        std::printf("%-10s %14.0f %14.0f %8.2f\n", "server", rate / 2, rendered / 2,
                    rendered > 0 ? rate / rendered : 0.0);
    } catch (int) {
        std::fprintf(stderr, "vardelin-bench-bmfont: the engine does not connect to the demo "
                             "unit or load its Japanese-English dictionary\n");
        result = 1;
    } catch (const CKTSoftException& e) {
        std::fprintf(stderr, "vardelin-bench-bmfont: the unit was lost (0x%08X)\n", e.GetCode());
        result = 1;
    }
    project->DisconnectUSB();
    server.Stop();
    fs::remove_all(temp);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Glyphs per second: the bitmap font archives (warm) against FreeType.",
                         "vardelin-bench-bmfont"};
    tools::cli::AddVersion(app);
    std::string font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    int glyphCount = 1000, pixels = 16;
    double seconds = 2;
    std::vector<int> headTypes = {8, 9, 1, 5};
    app.Option("--font", font, "outline font rendered").TypeName("FILE");
    app.Option("--glyphs", glyphCount, "characters served").Range(1, 20000);
    app.Option("--pixels", pixels, "pixel size (also the cell)").Range(8, 96);
    app.Option("--head-types", headTypes, "head types of the packages measured")
        .Delimiter(',')
        .IsMember({0, 1, 2, 3, 4, 5, 6, 8, 9});
    app.Option("--seconds", seconds, "time given to each side per head type").PositiveUpTo(86400);
    std::string image = (fs::path(argv[0]).parent_path() / "../demo-unit/image").string();
    bool noServer = false;
    app.Option("--image", image,
               "the demo unit image whose glyph server is measured (default: "
               "demo-unit/image of the build folder)");
    app.Flag("--no-server", noServer, "measure the archives only, not the glyph server");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (!tools::files::CheckInputOrSay(app.Name(), font, tools::files::kMaxFontFileBytes))
        return tools::files::kFileError;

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
    const int result = noServer ? 0 : MeasureServer(image, chars, pixels, seconds, face);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return result;
}
