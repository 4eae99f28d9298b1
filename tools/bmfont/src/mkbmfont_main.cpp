// vardelin-mkbmfont: writes a bitmap font package (a font file, or the font
// item of a dictionary file) from the glyphs of an outline font rendered
// through FreeType.
//
//   vardelin-mkbmfont --font ipag.ttf --range 0x2421:U+3041:83 --size 1:16
//                     [--size 0:12] [--index-type 0-4] [--mode 0-2] [--head-type 0-9]
//                     [--faces 1,4,...] [--no-offset-tables] [--run-value-bytes 1|2]
//                     [--char-table] -o FONTFILE
//
// --char-table adds the package's external-character table: every display code of
// the ranges stands for the one code point its glyph is rendered from (whether the
// font has the glyph or not), so the glyph
// server turns the package's codes into Unicode (MapToUnicode and the string
// conversion) as the characters they show. --fixed-texts gives the codes of the
// program's fixed texts (tools/FixedTexts.h) the characters they stand for, over
// whatever the ranges give them; --fallback-font renders the characters the font
// lacks from a second font.
#include "cli/Cli.h"

#include <cstdio>

#include "KTCommon/FontArchiveLayout.h"
#include "tools/BitmapFontBuilder.h"
#include "tools/CharTypes.h"
#include "tools/FixedTexts.h"
#include "cli/FontFace.h"
#include "tools/FontTablesBuilder.h"

#include <set>

namespace {

/// "CODE:U+XXXX[:COUNT]" (numbers in decimal or 0x hexadecimal).
bool ParseRange(const std::string& text, tools::TConvertRange* out) {
    unsigned long v[3] = {0, 0, 1};
    const char* p = text.c_str();
    for (int i = 0; i < 3 && *p; ++i) {
        if (i == 1 && (p[0] == 'U' || p[0] == 'u') && p[1] == '+') {
            char* end = nullptr;
            v[i] = std::strtoul(p + 2, &end, 16);
            p = end;
        } else {
            char* end = nullptr;
            v[i] = std::strtoul(p, &end, 0);
            if (end == p)
                return false;
            p = end;
        }
        if (*p == ':' && i < 2)
            ++p;
        else if (*p)
            return false;
    }
    if (v[0] > 0xFFFF || v[1] > 0x10FFFF || v[2] < 1 || v[2] > 0x10000)
        return false;
    out->code = WORD(v[0]);
    out->unicode = std::uint32_t(v[1]);
    out->count = std::uint32_t(v[2]);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Writes a bitmap font package of the unit from the glyphs of an outline font.",
        "vardelin-mkbmfont"};
    tools::cli::AddVersion(app);
    std::string font, fallbackFont, output;
    std::vector<std::string> rangeTexts, sizeTexts;
    int indexType = 0, mode = 0, headType = 9, runValueBytes = 1;
    std::vector<int> faces{1};
    bool noTables = false, charTable = false, charTypes = false, extByCode = false;
    bool fixedTexts = false;
    app.Option("--font", font, "the outline font (TrueType or OpenType) rendered");
    app.Option("--fallback-font", fallbackFont,
               "a second outline font that renders the characters --font lacks");
    app.Option("--range", rangeTexts,
               "CODE:U+XXXX[:COUNT]: COUNT display codes from CODE take the characters "
               "from code point XXXX on (repeatable)");
    app.Flag("--fixed-texts", fixedTexts,
             "give the codes of the program's fixed texts (the no-match notice, the idiom "
             "titles, the spelling hints, the colour preview: the unit's compact JIS X 0208 "
             "numbering) the characters they stand for, over the ranges");
    app.Option("--size", sizeTexts,
               "INDEX:PIXELS[:CELL]: size index 0-5 rendered at PIXELS in a cell of CELL "
               "(default PIXELS) (repeatable; default 1:16)");
    app.Option("--index-type", indexType, "how codes become glyph indexes").Range(0, 4);
    app.Option("--mode", mode, "head-index mode of every size").Range(0, 2);
    app.Option("--head-type", headType,
               "how glyphs are stored: 0, 2, 8 raw 1-bit, 1, 3 byte runs, 9 nibble runs, "
               "4 raw 4-bit, 5 nibble runs 4-bit, 6 packed bytes 4-bit")
        .Range(0, 9);
    app.Option("--faces", faces, "font types (0-63) that each hold the glyphs")
        .Delimiter(',')
        .Range(0, 63);
    app.Flag("--no-offset-tables", noTables,
             "address glyph data directly instead of through offset tables");
    app.Option("--run-value-bytes", runValueBytes, "value width of byte runs (head types 1, 3)")
        .Range(1, 2);
    app.Flag("--char-table", charTable,
             "add the external-character table: each display code stands for the code "
             "point it is rendered from");
    app.Flag("--char-types", charTypes,
             "add the code-attribute and extended-attribute tables: each code typed by the "
             "code point it is rendered from (letters, digits, kana, kanji, signs, joiners)");
    app.Flag("--ext-attr-by-code", extByCode,
             "index the extended attributes by the code itself, as the glyph server reads "
             "the primary file's");
    app.Option("-o,--output", output, "the package written (required)");
    app.Footer(tools::files::InputLimitHelp(tools::files::kMaxFontFileBytes));
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (font.empty())
        return tools::cli::UsageError(app, "--font is required: the outline font to render");
    if (output.empty())
        return tools::cli::UsageError(app, "--output is required: the package to write");
    if (headType == 7)
        return tools::cli::UsageError(app, "--head-type 7 stores no glyph");
    std::vector<tools::TConvertRange> ranges;
    for (const std::string& t : rangeTexts) {
        tools::TConvertRange r;
        if (!ParseRange(t, &r))
            return tools::cli::UsageError(app, "--range " + t +
                                                   ": expected CODE:U+XXXX[:COUNT], CODE 0-65535");
        ranges.push_back(r);
    }
    if (ranges.empty())
        return tools::cli::UsageError(app, "--range is required: the codes to convert");
    // Later ranges win, so the fixed texts' codes come last.
    if (fixedTexts)
        for (const auto& [code, cp] : tools::FixedTextCodes())
            ranges.push_back({code, cp, 1});
    if (sizeTexts.empty())
        sizeTexts.push_back("1:16");

    const int bits = headType == 4 || headType == 5 || headType == 6 ? 4 : 1;
    tools::TBmPackage package;
    package.indexType = indexType;
    for (const std::string& t : sizeTexts) {
        unsigned index = 0, pixels = 0, cell = 0;
        const int n = std::sscanf(t.c_str(), "%u:%u:%u", &index, &pixels, &cell);
        if (n < 2 || index > 5 || pixels < 1 || pixels > 255 ||
            (n == 3 && (cell < 1 || cell > 255)))
            return tools::cli::UsageError(
                app, "--size " + t + ": expected INDEX:PIXELS[:CELL], INDEX 0-5, PIXELS 1-255");
        tools::TBmSize size;
        size.sizeIndex = int(index);
        size.cell = n == 3 ? int(cell) : int(pixels);
        size.mode = mode;
        size.offsetTables = !noTables;
        size.runValueBytes = runValueBytes;
        std::map<WORD, tools::TBmGlyph> glyphs;
        std::string error;
        if (!tools::RenderGlyphs(font, ranges, int(pixels), size.cell, bits, &glyphs, &error)) {
            std::fprintf(stderr, "vardelin-mkbmfont: %s\n", error.c_str());
            return 1;
        }
        if (!fallbackFont.empty()) {
            std::map<WORD, tools::TBmGlyph> more;
            if (!tools::RenderGlyphs(fallbackFont, ranges, int(pixels), size.cell, bits, &more,
                                     &error)) {
                std::fprintf(stderr, "vardelin-mkbmfont: %s\n", error.c_str());
                return 1;
            }
            glyphs.merge(more); // the first font's glyphs stay
        }
        for (auto& [code, glyph] : glyphs)
            for (int type : faces)
                size.glyphs[code].push_back({type, headType, glyph});
        package.sizes.push_back(std::move(size));
    }
    if (charTable) {
        // Every code of the ranges, with the code point it stands for (a code given by two
        // ranges takes the later one, as the glyphs do), glyph or not: a copy of a character
        // the fonts cannot draw still gives the character.
        std::set<WORD> codes;
        for (const tools::TConvertRange& r : ranges)
            for (std::uint32_t i = 0; i < r.count && r.code + i <= 0xFFFF; ++i)
                codes.insert(WORD(r.code + i));
        std::vector<tools::fonttables::TCodeRecord> records;
        for (WORD code : codes) {
            std::uint32_t unicode = 0;
            for (const tools::TConvertRange& r : ranges)
                if (code >= r.code && std::uint32_t(code - r.code) < r.count)
                    unicode = r.unicode + (code - r.code);
            if (unicode > 0xFFFF)
                return tools::cli::UsageError(
                    app, "--char-table: code points above U+FFFF take two units; use "
                         "ranges of the basic plane");
            tools::fonttables::TCodeRecord record;
            record.code = code;
            record.unicode.push_back(std::uint16_t(unicode));
            records.push_back(std::move(record));
        }
        package.tables[ktfont::PH_EXTCHAR_TABLE] = tools::fonttables::BuildExtCharTable(records, 1);
    }
    if (charTypes) {
        for (const tools::TBmSize& size : package.sizes)
            for (const auto& [code, faces] : size.glyphs) {
                std::uint32_t unicode = 0;
                for (const tools::TConvertRange& r : ranges)
                    if (code >= r.code && std::uint32_t(code - r.code) < r.count)
                        unicode = r.unicode + (code - r.code);
                const tools::TCharTypes t = tools::CharTypesOf(unicode);
                if (!t.any())
                    continue;
                package.codeTypes[code] = t.type;
                package.extAttrs[code] = t.ext;
            }
        package.extAttrByCode = extByCode;
    }
    std::vector<BYTE> bytes;
    std::string error;
    if (!tools::BuildFontPackage(package, &bytes, &error)) {
        std::fprintf(stderr, "vardelin-mkbmfont: %s\n", error.c_str());
        return 1;
    }
    if (!tools::files::WriteOutputOrSay("vardelin-mkbmfont", output, bytes.data(), bytes.size()))
        return tools::files::kFileError;
    std::printf("vardelin-mkbmfont: wrote %s (%zu bytes)\n", output.c_str(), bytes.size());
    return 0;
}
