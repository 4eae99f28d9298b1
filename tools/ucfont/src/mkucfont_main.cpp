// vardelin-mkucfont: writes one of the unit's Unicode font files (file IDs 4118,
// 4119, 4120) with glyphs rendered by FreeType from a TrueType/OpenType font.
//
//   vardelin-mkucfont --font FONT --codes RANGES [--kind standard|special|plane1]
//                     [--glyph CODE[-LAST]=U+XXXX,...] [--fallback-font FONT]
//                     [--faces BITS] [--sizes PX,...] [--raw24] [--pairs] [--sjis]
//                     [--tables DESCRIPTION] [--char-types] [--common-codes]
//                     [--latin-replacements] -o OUTPUT
//
// The tables description (standard file) has one statement a line, numbers
// decimal or 0x-hexadecimal, '#' starting a comment:
//   codetype-size N          codetype CODE BYTE...
//   common CODE VALUE        replace CODE UNIT...       replace-direct FIRST UNIT...
//   extattr-size N           extattr CODE BYTE...
#include "cli/Cli.h"

#include "KTCommon/UCFontLayout.h"
#include "tools/ConfigWriter.h"
#include "cli/FontFace.h"
#include "tools/CharTypes.h"
#include "tools/Transliterate.h"
#include "tools/UCFontBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

/// Parses "A-B,C,..." (decimal or 0x-hexadecimal) into 16-bit codes; false on a bad item.
bool ParseRanges(const std::string& text, std::vector<std::uint16_t>* out) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto dash = item.find('-', 1);
        try {
            std::size_t used = 0;
            const unsigned long a = std::stoul(item.substr(0, dash), &used, 0);
            unsigned long b = a;
            if (dash != std::string::npos)
                b = std::stoul(item.substr(dash + 1), nullptr, 0);
            else if (used != item.size())
                return false;
            if (a > 0xFFFF || b > 0xFFFF || b < a)
                return false;
            for (unsigned long c = a; c <= b; ++c)
                out->push_back(std::uint16_t(c));
        } catch (const std::exception&) {
            return false;
        }
    }
    return !out->empty();
}

/// Parses "CODE=U+XXXX,..." and "FIRST-LAST=U+XXXX" (a run of codes from consecutive code
/// points; codes decimal or 0x-hexadecimal, code points hexadecimal up to U+10FFFF); false on a
/// bad item.
bool ParseGlyphPoints(const std::vector<std::string>& items,
                      std::map<std::uint16_t, std::uint32_t>* out) {
    for (const std::string& item : items) {
        const auto eq = item.find("=U+");
        if (eq == std::string::npos || eq == 0 || eq + 3 >= item.size())
            return false;
        try {
            const std::string codes = item.substr(0, eq), hex = item.substr(eq + 3);
            const auto dash = codes.find('-', 1);
            std::size_t used = 0, usedLast = 0, usedPoint = 0;
            const unsigned long first = std::stoul(codes.substr(0, dash), &used, 0);
            unsigned long last = first;
            if (dash != std::string::npos) {
                last = std::stoul(codes.substr(dash + 1), &usedLast, 0);
                used += 1 + usedLast;
            }
            const unsigned long point = std::stoul(hex, &usedPoint, 16);
            if (used != codes.size() || usedPoint != hex.size() || last > 0xFFFF || last < first ||
                point + (last - first) > 0x10FFFF)
                return false;
            for (unsigned long code = first; code <= last; ++code)
                (*out)[std::uint16_t(code)] = std::uint32_t(point + (code - first));
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

/// Reads the tables description into the source; false with the line named in `error`.
bool ParseTables(const std::string& text, tools::TUcFontSource* src, std::string* error) {
    std::stringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::stringstream words(line);
        std::string verb;
        if (!(words >> verb))
            continue;
        std::vector<unsigned long> n;
        std::string w;
        try {
            while (words >> w) {
                std::size_t used = 0;
                n.push_back(std::stoul(w, &used, 0));
                if (used != w.size() || n.back() > 0xFFFF)
                    throw std::invalid_argument(w);
            }
        } catch (const std::exception&) {
            *error = "line " + std::to_string(number) + ": bad number \"" + w + "\"";
            return false;
        }
        auto bytes = [&](std::size_t from) {
            tools::UcBytes b;
            for (std::size_t i = from; i < n.size(); ++i)
                b.push_back(std::uint8_t(n[i]));
            return b;
        };
        auto units = [&](std::size_t from) {
            std::vector<std::uint16_t> u;
            for (std::size_t i = from; i < n.size(); ++i)
                u.push_back(std::uint16_t(n[i]));
            return u;
        };
        const bool ok = !n.empty();
        if (verb == "codetype-size" && n.size() == 1)
            src->codeTypeSize = int(n[0]);
        else if (verb == "codetype" && ok)
            src->codeTypes[std::uint16_t(n[0])] = bytes(1);
        else if (verb == "common" && n.size() == 2)
            src->commonCodes[std::uint16_t(n[0])] = std::uint16_t(n[1]);
        else if (verb == "replace" && n.size() >= 2)
            src->replace[std::uint16_t(n[0])] = units(1);
        else if (verb == "replace-direct" && n.size() >= 2) {
            src->replaceFirst = std::uint16_t(n[0]);
            src->replaceDirect = units(1);
        } else if (verb == "extattr-size" && n.size() == 1)
            src->extAttrSize = int(n[0]);
        else if (verb == "extattr" && ok)
            src->extAttrs[std::uint16_t(n[0])] = bytes(1);
        else {
            *error = "line " + std::to_string(number) + ": unknown or incomplete statement \"" +
                     verb + "\"";
            return false;
        }
    }
    return true;
}

bool InRange(std::uint16_t c, std::uint16_t a, std::uint16_t b) {
    return c >= a && c <= b;
}

/// Byte 0 of a code's record as the engine's input analysis reads it: bits 7 and 6 for
/// alphabetic characters, bit 7 alone for the full-width alphabet (searched as kanji). ASCII
/// letters and digits and the signs of Latin headwords (. ' / - ! &) are alphabetic, as the
/// engine classes them when the unit has no code-type file, so that typed input keys the
/// same searches with the file as without it; other letters are alphabetic too.
std::uint8_t InputClassByte(std::uint16_t code, bool letter) {
    if (InRange(code, 0xFF10, 0xFF19) || InRange(code, 0xFF21, 0xFF3A) ||
        InRange(code, 0xFF41, 0xFF5A))
        return 0x80;
    if (letter || InRange(code, '0', '9') ||
        (code < 0x80 && code != 0 && std::strchr(".'/-!&", char(code)) != nullptr))
        return 0xC0;
    return 0;
}

/// Code-type and extended-attribute records of the codes, typed by their code points, in
/// the Unicode fonts' bit positions (letter byte 0 bit 7, digit byte 1 bits 0-1, kana byte 3
/// bit 7, kanji byte 3 bit 4, closing byte 4 bit 0, opening bit 1, adscript bit 5), with the
/// input classes of `InputClassByte` (the word splitter reads what they set in byte 0 as
/// letters) and half-width katakana as kana.
void AddCharTypes(const std::vector<std::uint16_t>& codes, tools::TUcFontSource* src) {
    if (src->extAttrSize < 3 && src->extAttrs.empty())
        src->extAttrSize = 3;
    for (std::uint16_t code : codes) {
        const tools::TCharTypes t = tools::CharTypesOf(code);
        const std::uint8_t input = InputClassByte(code, t.type[0] & 0x01);
        const bool halfKana = InRange(code, 0xFF66, 0xFF9F);
        if (!t.any() && !input && !halfKana)
            continue;
        tools::UcBytes type(std::size_t(src->codeTypeSize), 0);
        if (type.size() >= 5) {
            type[0] |= input;
            type[3] |= halfKana ? 0x80 : 0;
            type[1] |= (t.type[2] & 0x03) == 0x03 ? 0x03 : 0;
            type[3] |= t.type[3] & 0x10 ? 0x80 : 0;
            type[3] |= t.type[4] & 0x01 ? 0x10 : 0;
            type[4] |= t.type[5] & 0x40 ? 0x01 : 0;
            type[4] |= t.type[5] & 0x20 ? 0x02 : 0;
            type[4] |= t.type[5] & 0x01 ? 0x20 : 0;
        }
        src->codeTypes.emplace(code, std::move(type));
        if (src->extAttrSize >= 3) {
            tools::UcBytes ext(std::size_t(src->extAttrSize), 0);
            std::copy(t.ext.begin(), t.ext.end(), ext.begin());
            src->extAttrs.emplace(code, std::move(ext));
        }
    }
}

/// The code's character in UTF-8 (a code of the basic plane).
std::string Utf8Of(std::uint16_t code) {
    std::string s;
    if (code < 0x80) {
        s += char(code);
    } else if (code < 0x800) {
        s += char(0xC0 | code >> 6);
        s += char(0x80 | (code & 0x3F));
    } else {
        s += char(0xE0 | code >> 12);
        s += char(0x80 | ((code >> 6) & 0x3F));
        s += char(0x80 | (code & 0x3F));
    }
    return s;
}

/// Replacement strings that key typed text as the Latin headword indexes hold their words:
/// a letter outside ASCII gets its ASCII transliteration, the one the dictionary converter
/// folds headwords with (when that is letters only, at most 8), and the full-width letters
/// and digits their ASCII partners. A --tables record of a code wins.
void AddLatinReplacements(const std::vector<std::uint16_t>& codes, tools::TUcFontSource* src) {
    for (std::uint16_t code : codes) {
        std::vector<std::uint16_t> units;
        if (InRange(code, 0xFF10, 0xFF19) || InRange(code, 0xFF21, 0xFF3A) ||
            InRange(code, 0xFF41, 0xFF5A)) {
            units.push_back(std::uint16_t(code - 0xFEE0));
        } else if (code >= 0x80 && !InRange(code, 0xD800, 0xDFFF) &&
                   (tools::CharTypesOf(code).type[0] & 0x01)) {
            const std::string ascii = tools::TransliterateToAscii(Utf8Of(code));
            bool letters = !ascii.empty() && ascii.size() <= 8;
            for (char c : ascii)
                letters = letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
            if (!letters)
                continue;
            units.assign(ascii.begin(), ascii.end());
        } else {
            continue;
        }
        src->replace.emplace(code, std::move(units));
    }
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Writes a Unicode font file of the unit with glyphs rendered from a "
                         "TrueType/OpenType font.",
                         "vardelin-mkucfont"};
    tools::cli::AddVersion(app);
    std::string font, codes, kind = "standard", tables, output;
    std::vector<int> faces = {31};
    std::vector<int> sizes = {12, 16, 24, 32, 48, 96};
    bool raw24 = false, pairs = false, sjis = false;
    app.Option("--font", font, "TrueType/OpenType font the glyphs are rendered from");
    app.Option("--codes", codes, "codes of the file: ranges such as 0x20-0x7E,0x3013");
    app.Option("--kind", kind,
               "standard (file 4118, direct code table), special (4119) or plane1 (4120, "
               "glyph of code + 0x10000)")
        .IsMember({"standard", "special", "plane1"});
    std::string fallback;
    app.Option("--fallback-font", fallback,
               "TrueType/OpenType font the codes are rendered from whose characters --font "
               "lacks");
    std::vector<std::string> glyphs;
    app.Option("--glyph", glyphs,
               "CODE=U+XXXX or FIRST-LAST=U+XXXX: the code's glyph is the character "
               "U+XXXX of the font (a run of codes: consecutive characters from U+XXXX); for "
               "codes of --codes whose own character the font lacks or means otherwise")
        .Delimiter(',');
    app.Option("--faces", faces,
               "face bits (14-31) of every code; faces other than 31 are "
               "rendered emboldened")
        .Delimiter(',')
        .Range(14, 31);
    app.Option("--sizes", sizes, "pixel sizes stored: 12, 16, 24, 32, 48, 96")
        .Delimiter(',')
        .IsMember({12, 16, 24, 32, 48, 96});
    app.Flag("--raw24", raw24, "store 24 px uncompressed");
    app.Flag("--pairs", pairs, "compressed runs of byte pairs (two value bytes)");
    app.Flag("--sjis", sjis, "add the Shift_JIS conversion tables (code page 932)");
    app.Option("--tables", tables, "description of the per-character tables");
    bool charTypes = false;
    app.Flag("--char-types", charTypes,
             "type every code of --codes by its code point (code-type and "
             "extended-attribute records; a --tables record of a code wins)");
    bool commonCodes = false;
    app.Flag("--common-codes", commonCodes,
             "every code of --codes gets a common code: with --sjis its double-byte "
             "Shift_JIS code where it has one, else the code itself (a --tables entry wins)");
    bool latinReplacements = false;
    app.Flag("--latin-replacements", latinReplacements,
             "replacement strings, which typed text is keyed by: every letter of --codes "
             "outside ASCII gets its ASCII transliteration, as Latin headwords are folded "
             "(e-acute -> e, sharp s -> ss), and the full-width letters and digits their ASCII "
             "partners (a --tables entry wins)");
    app.Option("-o,--output", output, "the Unicode font file written (required)");
    app.Footer("The font is at most " + tools::files::LimitText(tools::files::kMaxFontFileBytes) +
               ", the tables description at most " +
               tools::files::LimitText(tools::kMaxDescriptionBytes) +
               "; only regular files are read (others: status 1). A file without --codes holds "
               "no glyphs: it is written only for --sjis or --tables.");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    if (output.empty())
        return tools::cli::UsageError(app, "--output is required: the font file to write");
    std::vector<std::uint16_t> codeList;
    if (!codes.empty() && !ParseRanges(codes, &codeList))
        return tools::cli::UsageError(app, "--codes: \"" + codes + "\" is not a list of ranges");
    std::map<std::uint16_t, std::uint32_t> glyphPoints;
    if (!ParseGlyphPoints(glyphs, &glyphPoints))
        return tools::cli::UsageError(app, "--glyph: not a list of CODE[-LAST]=U+XXXX");
    for (const auto& [code, point] : glyphPoints)
        if (std::find(codeList.begin(), codeList.end(), code) == codeList.end())
            return tools::cli::UsageError(app, "--glyph: code " + std::to_string(code) +
                                                   " is not one of --codes");
    if (!codeList.empty() && font.empty())
        return tools::cli::UsageError(app, "--font is required with --codes");
    if (codeList.empty() && !font.empty())
        return tools::cli::UsageError(app, "--codes is required with --font: the codes whose "
                                           "glyphs are rendered");
    if (codeList.empty() && !sjis && tables.empty())
        return tools::cli::UsageError(app, "--codes is required: the codes whose glyphs are "
                                           "rendered (or --sjis or --tables for a file of "
                                           "tables alone)");

    tools::TUcFontSource src;
    src.sortedTable = kind == "standard" ? 0 : 1;
    src.raw24 = raw24;
    src.valueWidth = pairs ? 2 : 1;
    src.sizes.fill(false);
    for (int px : sizes)
        for (int s = 0; s < ucfont::kSizeCount; ++s)
            if (ucfont::kPixelSize[s] == px)
                src.sizes[s] = true;
    try {
        const std::uint32_t offset = kind == "plane1" ? 0x10000 : 0;
        if (!codeList.empty())
            src.codes = tools::RenderUcCodes(font, codeList, offset, faces, src.sizes, glyphPoints);
        if (!codeList.empty() && !fallback.empty()) {
            std::set<std::uint16_t> rendered;
            for (const tools::TUcCode& c : src.codes)
                rendered.insert(c.code);
            std::vector<std::uint16_t> lacking;
            for (std::uint16_t code : codeList)
                if (rendered.insert(code).second)
                    lacking.push_back(code);
            if (!lacking.empty()) {
                for (tools::TUcCode& c :
                     tools::RenderUcCodes(fallback, lacking, offset, faces, src.sizes, glyphPoints))
                    src.codes.push_back(std::move(c));
                std::sort(src.codes.begin(), src.codes.end(),
                          [](const tools::TUcCode& a, const tools::TUcCode& b) {
                              return a.code < b.code;
                          });
            }
        }
        if (sjis) {
            src.sjis = tools::Cp932Pairs();
            src.ucToSjis = tools::Cp932Reverse(src.sjis);
            if (src.sjis.empty()) {
                std::fprintf(stderr, "vardelin-mkucfont: the C library has no CP932 converter\n");
                return 1;
            }
        }
        if (!tables.empty()) {
            std::string text, error;
            if (!tools::ReadDescriptionFile(tables, text, error)) {
                std::fprintf(stderr, "vardelin-mkucfont: %s: %s\n", tables.c_str(), error.c_str());
                return 1;
            }
            if (!ParseTables(text, &src, &error)) {
                std::fprintf(stderr, "vardelin-mkucfont: %s: %s\n", tables.c_str(), error.c_str());
                return 1;
            }
        }
        if (charTypes)
            AddCharTypes(codeList, &src);
        if (latinReplacements)
            AddLatinReplacements(codeList, &src);
        if (commonCodes) {
            // The unit's own code of a character: the engine turns typed kanji into it, and
            // kanji indexes hold their words in Shift_JIS.
            const std::map<std::uint16_t, std::uint16_t> toSjis(src.ucToSjis.begin(),
                                                                src.ucToSjis.end());
            for (std::uint16_t code : codeList) {
                const auto sjisCode = toSjis.find(code);
                src.commonCodes.emplace(code, sjisCode != toSjis.end() && sjisCode->second > 0xFF
                                                  ? sjisCode->second
                                                  : code);
            }
        }
        const tools::UcBytes bytes = tools::BuildUCFont(src);
        if (!tools::files::WriteOutputOrSay("vardelin-mkucfont", output, bytes.data(),
                                            bytes.size()))
            return tools::files::kFileError;
        if (src.codes.empty())
            std::printf("vardelin-mkucfont: wrote %s (no codes, tables only; %zu bytes)\n",
                        output.c_str(), bytes.size());
        else
            std::printf("vardelin-mkucfont: wrote %s (%s, %zu bytes)\n", output.c_str(),
                        tools::cli::Count(src.codes.size(), "code", "codes").c_str(), bytes.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vardelin-mkucfont: %s\n", e.what());
        return 1;
    }
    return 0;
}
