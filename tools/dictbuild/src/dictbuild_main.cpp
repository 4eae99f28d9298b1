// vardelin-dictbuild: builds a dictionary data file from a readable source,
// for unit images and tests.
//
//   vardelin-dictbuild [--scheme plain|segment|step] [--headwords LIST [--kana]]
//                      [--kanji-headwords LIST [--kanji-kind N]] [--skip-uncoded]
//                      [--menu LIST ... [--menu-kana | --menu-kanji] [--menu-class-sets]]
//                      [--spell-index LIST]
//                      [--examples LIST] [--inflections LIST] [--kanji-pick LIST] ...
//                      [--japanese-examples LIST --user-dict TAG]
//                      [--rules FILE] [--sounds LIST] [--ext-images DESC]
//                      SOURCE OUTPUT
//
// --headwords adds a headword index (index container, item 6) built from LIST,
// one "WORD<TAB>ENTRY[<TAB>LINE]" a line (UTF-8; LINE the line the record points
// at, 0 when not given); --kana makes it a kana index.
// --kanji-headwords adds a kanji headword index (words of double-byte codes:
// kanji, kana, full-width characters; ASCII is taken full-width) of kind N
// (default 10) after it. --skip-uncoded leaves out kana or kanji words with a
// character that has no Shift-JIS code instead of failing. --menu adds menus 0-3
// (items 1-4) from lists of "WORD<TAB>ENTRY<TAB>CLASS[<TAB>LINE[<TAB>LIST]]"
// lines; --menu-kana makes their words kana, --menu-kanji kanji (double-byte
// codes, as --kanji-headwords); --menu-class-sets builds them in the special
// class mode, CLASS being a comma-separated list of class values 0-65535 ("-"
// for none). --spell-index adds the Japanese
// spelling index (kind 28) built from LIST, one "READING<TAB>ENTRY[<TAB>CODE]"
// a line (kana readings, type code 0-3).
// The example, inflection and kanji-pick index options are in
// ExampleIndexOptions.cpp.
// SOURCE is UTF-8 text in the builder's source format (tools/README.md);
// --scheme overrides the source's entry address scheme. Exit status: 0 built,
// 1 the source is malformed or breaks a limit of the format (the message
// names the source line), 2 a bad command line. The multi-index file and
// user-dictionary options are described in dictbuild_multi.h, the item options
// (rules, sounds, external images) in dictbuild_items.h.
#include "dictbuild_items.h"
#include "dictbuild_multi.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/MenuLayout.h"
#include "KTCommon/SpellIndexLayout.h"
#include "tools/BitmapFontBuilder.h"
#include "cli/Cli.h"
#include "tools/ConfigWriter.h"
#include "tools/DictBuilder.h"
#include "tools/ExampleIndexOptions.h"
#include "tools/FixedTexts.h"
#include "cli/FileIo.h"
#include "tools/FontTablesBuilder.h"
#include "tools/IndexBuilder.h"
#include "tools/MenuBuilder.h"
#include "tools/SpellIndexBuilder.h"
#include "tools/UnicodeCodes.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char* kName = "vardelin-dictbuild";

/// Builds the Japanese spelling index from a list file into the container's next slot.
bool AddSpellIndex(const std::string& path, std::vector<tools::dictbuild::TContainerSlot>& slots,
                   std::uint8_t& numWidth) {
    std::string list;
    if (!tools::files::ReadInputOrSay(kName, path, tools::dictbuild::kMaxInputBytes, list))
        return false;
    std::vector<tools::dictbuild::THeadword> words;
    std::vector<std::uint8_t> codes;
    tools::dictbuild::TBuiltIndex index;
    std::string error;
    if (!tools::dictbuild::ParseSpellList(list, words, codes, error) ||
        !tools::dictbuild::BuildJapaneseSpellIndex(words, codes, index, error)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    slots.push_back({kt::spellindex::kSpellIndexKind, index.bytes});
    if (numWidth == 0)
        numWidth = tools::dictbuild::THeadwordIndexShape{}.bNumWidth;
    return true;
}

// The display codes that --unicode-map maps: text codes from 0x3000 up to the
// style and control codes (0xFF00-0xFFFF). Codes below 0x3000 reach the outline
// font through the primary font file's external-character table instead.
constexpr WORD kUnicodeMapFirst = 0x3000;
constexpr WORD kUnicodeMapLast = 0xFEFF;

/// The code point of each mapped code of a text whose codes are Unicode units: the
/// code itself, except the icon codes 0xE000-0xEFFF, which get no entry and keep their
/// other routes, and the surrogate range, where only the moved characters have codes
/// (what they draw).
std::vector<std::uint32_t> UnicodeCodePoints(const tools::dictbuild::CUnicodeCodes& unicode) {
    std::vector<std::uint32_t> points;
    for (std::uint32_t c = kUnicodeMapFirst; c <= kUnicodeMapLast; ++c) {
        const bool none = (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xEFFF);
        points.push_back(none ? 0 : c);
    }
    for (const auto& [code, moved] : unicode.Moved())
        points[code - kUnicodeMapFirst] = moved.drawn;
    return points;
}

/// The codes below 0x3000 the program writes its fixed texts with, which the text's own
/// characters leave to them.
std::set<char16_t> FixedTextCodes() {
    std::set<char16_t> codes;
    for (const auto& [code, cp] : tools::FixedTextCodes())
        codes.insert(static_cast<char16_t>(code));
    return codes;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{"Builds a dictionary data file from a readable UTF-8 source.",
                         "vardelin-dictbuild"};
    tools::cli::AddVersion(app);
    app.Footer(tools::files::InputLimitHelp(tools::dictbuild::kMaxInputBytes));
    std::string source, output, scheme;
    app.Option("SOURCE", source, "source text (UTF-8)");
    app.Option("OUTPUT", output, "data file to write");
    app.Option("--scheme", scheme, "entry address scheme, overriding the source's")
        .IsMember({"plain", "segment", "step"});
    std::string headwords;
    bool kana = false;
    app.Option("--headwords", headwords,
               "headword list (WORD<TAB>ENTRY[<TAB>LINE] a line) for an index");
    app.Flag("--kana", kana, "the headword list holds kana words");
    std::string kanjiHeadwords;
    int kanjiKind = kt::hwindex::kKindKanji;
    app.Option("--kanji-headwords", kanjiHeadwords,
               "kanji headword list (WORD<TAB>ENTRY a line) for a kanji index");
    app.Option("--kanji-kind", kanjiKind, "index kind code of the kanji index").Range(0, 0xFFFE);
    bool skipUncoded = false;
    app.Flag("--skip-uncoded", skipUncoded,
             "leave out kana or kanji words holding a character without a Shift-JIS code "
             "(counted on output) instead of failing");
    std::vector<std::string> menus;
    bool menuKana = false;
    app.Option("--menu", menus,
               "menu list (WORD<TAB>ENTRY<TAB>CLASS[<TAB>LINE[<TAB>LIST]] a line); menus 0-3 "
               "in the order given")
        .Expected(0, kt::menufile::kMenuCount);
    bool menuKanji = false, menuClassSets = false;
    tools::cli::COption kanaFlag =
        app.Flag("--menu-kana", menuKana, "the menu lists hold kana words");
    app.Flag("--menu-kanji", menuKanji, "the menu lists hold kanji words").Excludes(kanaFlag);
    app.Flag("--menu-class-sets", menuClassSets,
             "special class mode: CLASS is a comma-separated list of class values 0-65535 "
             "('-' for none)");
    std::string spellList;
    app.Option("--spell-index", spellList,
               "spelling list (READING<TAB>ENTRY[<TAB>CODE] a line) for the Japanese "
               "spelling index");
    bool unicodeMap = false;
    app.Flag("--unicode-map", unicodeMap,
             "the text's codes are Unicode units: add a font item whose Unicode map gives "
             "codes 0x3000-0xFEFF (not surrogates, not icons 0xE000-0xEFFF) their own code "
             "point, so that the outline font draws them, and an external-character table that "
             "turns them into the same code points when text is copied; the source's pictures "
             "are its pictures too (the sizes of in-line pictures). Characters that cannot be "
             "their own code (full-width forms from 0xFF00, private codes 0xE000-0xEFFF, "
             "characters above the basic plane, the codes of the program's fixed texts, the "
             "backslash) take codes from 0xD800 up, drawn as themselves (the backslash as the "
             "set minus U+2216) and copied as themselves");
    tools::dictbuild::TMultiOptions multi;
    tools::dictbuild::AddMultiOptions(app, multi);
    tools::dictbuild::TItemOptions items;
    tools::dictbuild::AddItemOptions(app, items);
    tools::dictbuild::TExampleIndexOptions exampleOptions;
    tools::dictbuild::AddExampleIndexOptions(app, exampleOptions);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    multi.skipUncoded = skipUncoded;
    if (!multi.multiOut.empty()) {
        // The example-group indexes asked for (the inflection index above all, which the
        // engine looks for in the multi-index file) go into the multi-index file.
        if (!exampleOptions.inflectionFile.empty())
            return tools::cli::UsageError(app, "--inflection-file and --multi-index: the "
                                               "inflection index goes into the multi-index file");
        if (!exampleOptions.japaneseExamples.empty())
            return tools::cli::UsageError(app, "--japanese-examples and --multi-index: a "
                                               "multi-index file's Japanese example indexes are "
                                               "built with --multi-japanese-examples");
        if (!exampleOptions.kanjiPick.empty())
            return tools::cli::UsageError(app, "--kanji-pick and --multi-index: a multi-index "
                                               "file's kanji-pick map is built from --multi-kanji");
        return tools::dictbuild::RunMultiIndex(
            app, multi,
            [&](std::uint8_t dictCount, std::vector<tools::dictbuild::TContainerSlot>& extra,
                const std::vector<std::string>& latinWords) {
                std::uint8_t width = 0;
                return tools::dictbuild::AddExampleIndexSlots(exampleOptions, extra, width,
                                                              skipUncoded, dictCount, latinWords);
            });
    }
    if (!multi.latin.empty() || !multi.kana.empty() || !multi.kanji.empty() ||
        !multi.examples.empty() || !multi.phrases.empty() || !multi.japaneseExamples.empty())
        return tools::cli::UsageError(app, "--multi-latin, --multi-kana, --multi-kanji, "
                                           "--multi-examples, --multi-phrases and "
                                           "--multi-japanese-examples need "
                                           "--multi-index");
    if (multi.userTag.size() > 16)
        return tools::cli::UsageError(app, "--user-dict " + multi.userTag +
                                               ": a text tag holds at most 16 bytes");
    // Kinds 128 and 129 are the Japanese example indexes of user dictionaries only.
    if (!exampleOptions.japaneseExamples.empty() && multi.userTag.empty())
        return tools::cli::UsageError(app, "--japanese-examples " +
                                               exampleOptions.japaneseExamples +
                                               ": Japanese example indexes of kinds 128 and 129 "
                                               "are written into a user dictionary (--user-dict)");
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (source.empty() || output.empty())
        return tools::cli::UsageError(app, "SOURCE and OUTPUT are required");
    if (const std::string why = tools::dictbuild::CheckItemOptions(items); !why.empty())
        return tools::cli::UsageError(app, why);
    if (!headwords.empty() && !kanjiHeadwords.empty() &&
        kanjiKind == (kana ? kt::hwindex::kKindKana : kt::hwindex::kKindLatin))
        return tools::cli::UsageError(app, "--kanji-kind " + std::to_string(kanjiKind) +
                                               ": the headword index already has that kind");

    std::string text;
    if (!tools::files::ReadInputOrSay(kName, source, tools::dictbuild::kMaxInputBytes, text))
        return tools::files::kFileError;
    tools::dictbuild::TDictSource dict;
    std::string error;
    tools::dictbuild::CUnicodeCodes unicode(unicodeMap ? FixedTextCodes() : std::set<char16_t>{});
    if (!tools::dictbuild::ParseDictSource(text, dict, error, unicodeMap ? &unicode : nullptr)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    if (!tools::dictbuild::ApplyRuleOption(items, dict))
        return 1;
    if (!scheme.empty()) {
        static const std::map<std::string, std::uint8_t> kSchemes = {
            {"plain", 0}, {"segment", 1}, {"step", 2}};
        dict.bScheme = kSchemes.at(scheme);
    }
    tools::dictbuild::CDictFileBuilder builder(dict);
    std::vector<tools::dictbuild::TContainerSlot> slots;
    std::uint8_t numWidth = 0;
    std::vector<std::string> latinWords; // the Latin headword index's words, by search number
    // Builds one index from a list file into the container's next slot.
    auto addIndex = [&](const std::string& path, tools::dictbuild::EHeadwordScript script,
                        std::uint16_t kind) {
        std::string list;
        if (!tools::files::ReadInputOrSay(kName, path, tools::dictbuild::kMaxInputBytes, list))
            return false;
        std::vector<tools::dictbuild::THeadword> words;
        tools::dictbuild::THeadwordIndexShape shape;
        shape.bKana = script == tools::dictbuild::EHeadwordScript::Kana;
        shape.bKanji = script == tools::dictbuild::EHeadwordScript::Kanji;
        shape.wKind = kind;
        tools::dictbuild::SetFullSearchTables(shape);
        tools::dictbuild::TBuiltIndex index;
        std::size_t skipped = 0;
        const bool parsed = tools::dictbuild::ParseHeadwordList(list, script, words, error,
                                                                skipUncoded ? &skipped : nullptr);
        shape.bLineOffsets = parsed && tools::dictbuild::HasLineOffsets(words);
        if (!parsed || !tools::dictbuild::BuildHeadwordIndex(shape, words, index, error)) {
            std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        if (skipped)
            std::printf("vardelin-dictbuild: %s: %zu words without a Shift-JIS code left out\n",
                        path.c_str(), skipped);
        slots.push_back({shape.wKind, index.bytes});
        numWidth = shape.bNumWidth;
        if (script == tools::dictbuild::EHeadwordScript::Latin)
            latinWords = index.words;
        return true;
    };
    using tools::dictbuild::EHeadwordScript;
    if (!headwords.empty() &&
        !addIndex(headwords, kana ? EHeadwordScript::Kana : EHeadwordScript::Latin,
                  kana ? kt::hwindex::kKindKana : kt::hwindex::kKindLatin))
        return 1;
    if (!kanjiHeadwords.empty() &&
        !addIndex(kanjiHeadwords, EHeadwordScript::Kanji, static_cast<std::uint16_t>(kanjiKind)))
        return 1;
    if (!spellList.empty() && !AddSpellIndex(spellList, slots, numWidth))
        return 1;
    if (!tools::dictbuild::AddExampleIndexSlots(exampleOptions, slots, numWidth, skipUncoded, 0,
                                                latinWords))
        return 1;
    if (!slots.empty())
        builder.SetItem(6, tools::dictbuild::BuildIndexContainer(slots, numWidth));
    for (std::size_t n = 0; n < menus.size(); ++n) {
        tools::dictbuild::ByteVector menu;
        tools::dictbuild::TMenuListOptions menuOptions;
        menuOptions.script = menuKanji  ? tools::dictbuild::EHeadwordScript::Kanji
                             : menuKana ? tools::dictbuild::EHeadwordScript::Kana
                                        : tools::dictbuild::EHeadwordScript::Latin;
        menuOptions.bClassSets = menuClassSets;
        if (!tools::dictbuild::BuildMenuFromFile(menus[n], menuOptions, menu, error)) {
            std::fprintf(stderr, "vardelin-dictbuild: %s\n", error.c_str());
            return 1;
        }
        builder.SetItem(kt::dictfile::ITEM_MENU0 + static_cast<int>(n), std::move(menu));
    }
    if (unicodeMap) {
        tools::dictbuild::ByteVector item;
        // The source's pictures are the font item's pictures too: in-line pictures take
        // their sizes from there.
        std::vector<tools::TBmGlyph> pictures;
        for (const tools::dictbuild::TSourcePicture& p : dict.pictures) {
            tools::TBmGlyph g;
            g.width = p.wWidth;
            g.height = p.wHeight;
            g.bits = 1;
            g.rows = p.rows;
            pictures.push_back(std::move(g));
        }
        // Every mapped code stands for its code point in copies too, a moved character's
        // code for the character (two units above the basic plane).
        const std::vector<std::uint32_t> points = UnicodeCodePoints(unicode);
        std::vector<tools::fonttables::TCodeRecord> records;
        std::size_t width = 1;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i] != 0) {
                tools::fonttables::TCodeRecord r;
                r.code = static_cast<std::uint16_t>(kUnicodeMapFirst + i);
                const auto moved = unicode.Moved().find(static_cast<char16_t>(r.code));
                if (moved != unicode.Moved().end())
                    r.unicode.assign(moved->second.copied.begin(), moved->second.copied.end());
                else
                    r.unicode.push_back(static_cast<std::uint16_t>(points[i]));
                width = std::max(width, r.unicode.size());
                records.push_back(std::move(r));
            }
        // The item types its codes by the characters they stand for, a moved code by the
        // character it copies as: the font set types no moved code, so without it the word
        // splitter would part a word there. The item's table answers before the font set's
        // files do, so every code of the map is typed, as the font set types its codes.
        std::map<WORD, std::uint32_t> typed;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i] != 0)
                typed[static_cast<WORD>(kUnicodeMapFirst + i)] = points[i];
        for (const auto& [code, moved] : unicode.Moved()) {
            const std::u16string& c = moved.copied;
            if (c.size() == 2 && c[0] >= 0xD800 && c[0] <= 0xDBFF && c[1] >= 0xDC00 &&
                c[1] <= 0xDFFF)
                typed[code] = 0x10000 + ((std::uint32_t(c[0]) - 0xD800) << 10) + (c[1] - 0xDC00);
            else if (c.size() == 1)
                typed[code] = c[0];
        }
        if (!tools::BuildUnicodeMapItem(
                kUnicodeMapFirst, kUnicodeMapLast, points, &item, &error, pictures,
                tools::fonttables::BuildExtCharTable(records, static_cast<int>(width)), typed)) {
            std::fprintf(stderr, "vardelin-dictbuild: %s\n", error.c_str());
            return 1;
        }
        builder.SetItem(kt::dictfile::ITEM_FONT, std::move(item));
    }
    if (!tools::dictbuild::ApplyItemOptions(items, builder))
        return 1;
    tools::dictbuild::ByteVector bytes;
    if (!builder.Build(bytes, error)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    if (!multi.userTag.empty() && !tools::dictbuild::WrapUserDict(multi, bytes, error)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", output.c_str(), error.c_str());
        return 1;
    }
    if (!tools::files::WriteOutputOrSay(kName, output, bytes.data(), bytes.size()))
        return tools::files::kFileError;
    std::printf("vardelin-dictbuild: %s: %s, %zu bytes\n", output.c_str(),
                tools::cli::Count(dict.entries.size(), "entry", "entries").c_str(), bytes.size());
    return 0;
}
