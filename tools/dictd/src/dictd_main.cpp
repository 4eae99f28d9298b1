// vardelin-dictd: converts a dictd dictionary (".index" and ".dict" or
// ".dict.dz") into a source for vardelin-dictbuild and headword lists for its
// --headwords option (see tools/DictdConvert.h for the conversion).
//
//   vardelin-dictd [--paragraphs] [--display-space] --source OUT [--latin LIST] [--kana LIST]
//   [--kanji LIST]
//                  [--examples LIST] [--inflections LIST] INDEX DICT
//
// The source carries the layout mark-up: a rule set and the lines it needs
// (tools/DictdMarkup.h). --examples and --inflections write the lists of
// vardelin-dictbuild's options of the same names (tools/DictdExamples.h), with
// the line numbers of the marked-up entries.
//
// Exit status: 0 converted, 1 an input cannot be read or is malformed, or an
// output cannot be written, 2 a bad command line.
#include "tools/Cli.h"
#include "tools/ConfigWriter.h"
#include "tools/DictdConvert.h"
#include "tools/DictdExamples.h"
#include "tools/FileIo.h"
#include "tools/DictdMarkup.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace {

constexpr const char* kName = "vardelin-dictd";

bool Write(const std::string& path, const std::string& text) {
    return tools::files::WriteOutputOrSay(kName, path, text.data(), text.size());
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts a dictd dictionary (.index and .dict or .dict.dz) into a source for "
                 "vardelin-dictbuild and headword lists for its --headwords option.",
                 kName};
    tools::cli::AddVersion(app);
    app.footer("The index, the .dict file and its uncompressed text are each at most " +
               tools::files::LimitText(tools::dictd::kMaxDictdBytes) +
               "; only regular files are read, and a text holding NUL bytes is no dictd text "
               "(status 1).");
    std::string index, dict, source, latin, kana, kanji, examples, inflections;
    bool paragraphs = false;
    bool displaySpace = false;
    app.add_option("INDEX", index, "the dictd index (HEADWORD<TAB>OFFSET<TAB>LENGTH lines)");
    app.add_option("DICT", dict, "the dictd text (.dict, or dictzip .dict.dz)");
    app.add_option("--source", source, "the dictionary source to write (required)");
    app.add_option("--latin", latin, "the Latin headword list to write");
    app.add_option("--kana", kana, "the kana headword list to write");
    app.add_option("--kanji", kanji, "the list of headwords holding kanji to write");
    app.add_option("--examples", examples,
                   "the list of phrases and quoted examples (ENTRY<TAB>LINE<TAB>TEXT) to write");
    app.add_option("--inflections", inflections,
                   "the list of inflected forms of the head lines (INFLECTED<TAB>BASE) to write");
    app.add_flag("--display-space", displaySpace,
                 "write the blanks of entry text as the display space (code 1), as the unit's "
                 "display-code dictionaries hold them (headword and example lists keep blanks)");
    app.add_flag("--paragraphs", paragraphs,
                 "join the wrapped lines of a paragraph into one line (text wrapped to a column)");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (index.empty() || dict.empty())
        return tools::cli::UsageError(app, "INDEX and DICT are required");
    if (source.empty())
        return tools::cli::UsageError(app, "--source is required");

    std::string indexText;
    if (!tools::files::ReadInputOrSay(kName, index, tools::dictd::kMaxDictdBytes, indexText))
        return tools::files::kFileError;
    std::vector<tools::dictd::TDictdIndexLine> lines;
    std::string data, error;
    if (!tools::dictd::ParseDictdIndex(indexText, lines, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kName, index.c_str(), error.c_str());
        return 1;
    }
    if (!tools::dictd::ReadDictdData(dict, data, error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return 1;
    }
    tools::dictd::TConverted out;
    if (!tools::dictd::ConvertDictd(lines, data,
                                    paragraphs ? tools::dictd::ETextStyle::Paragraphs
                                               : tools::dictd::ETextStyle::Lines,
                                    out, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kName, index.c_str(), error.c_str());
        return 1;
    }
    data.clear();
    data.shrink_to_fit();
    tools::dictd::AddLayoutMarkup(out.source);
    if (displaySpace) {
        // Only the written text changes: the lists below are taken from the blanks.
        tools::dictbuild::TDictSource display = out.source;
        for (auto& entry : display.entries)
            for (auto& line : entry.lines)
                for (char16_t& c : line.text)
                    if (c == u' ')
                        c = u'\x01';
        if (!Write(source, tools::dictbuild::WriteDictSource(display)))
            return 1;
    } else if (!Write(source, tools::dictbuild::WriteDictSource(out.source))) {
        return 1;
    }
    const std::pair<const std::string*, const std::vector<tools::dictd::THeadwordRecord>*> lists[] =
        {{&latin, &out.latin}, {&kana, &out.kana}, {&kanji, &out.kanji}};
    for (const auto& [path, records] : lists)
        if (!path->empty() && !Write(*path, tools::dictd::WriteHeadwordList(*records)))
            return 1;
    if (!examples.empty()) {
        const auto records = tools::dictd::ExtractExamples(out.source);
        if (!Write(examples, tools::dictd::WriteExampleList(records)))
            return 1;
        std::printf("%s: %s: %zu phrases and examples\n", kName, examples.c_str(), records.size());
    }
    if (!inflections.empty()) {
        const auto pairs = tools::dictd::ExtractInflections(out.source);
        if (!Write(inflections, tools::dictd::WriteInflectionList(pairs)))
            return 1;
        std::printf("%s: %s: %zu inflected forms\n", kName, inflections.c_str(), pairs.size());
    }
    std::printf("%s: %s: %zu entries (%zu cut at the line limit); headwords: %zu Latin, %zu "
                "kana, %zu with kanji, %zu left out\n",
                kName, source.c_str(), out.source.entries.size(), out.cutLines, out.latin.size(),
                out.kana.size(), out.kanji.size(), out.skippedHeadwords);
    return 0;
}
