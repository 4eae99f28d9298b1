// vardelin-dictd: converts a dictd dictionary (".index" and ".dict" or
// ".dict.dz") into a source for vardelin-dictbuild and headword lists for its
// --headwords option (see tools/DictdConvert.h for the conversion).
//
//   vardelin-dictd [--paragraphs] [--display-space] --source OUT [--latin LIST] [--kana LIST]
//                  [--kanji LIST] [--examples LIST] [--phrases LIST] [--quotations LIST]
//                  [--japanese-examples LIST] [--inflections LIST] [--references]
//                  [--common-words N [--common-among LIST] --sound-list OUT | --sound-words LIST]
//                  [--pictures DIR] [--url-every N] INDEX DICT
//
// The source carries the layout mark-up: a rule set and the lines it needs
// (tools/DictdMarkup.h). --examples and --inflections write the lists of
// vardelin-dictbuild's options of the same names (tools/DictdExamples.h), with
// the line numbers of the written entries; --phrases and --quotations the same
// list's phrases alone and its quoted examples alone (for the phrase index and
// the example index of a multi-index file); --japanese-examples the list of the
// Japanese examples (the form of --examples, its texts their Japanese words)
// for vardelin-dictbuild's --multi-japanese-examples. --references adds the references
// (jumps, example references, the headword's style) after the mark-up, cutting each
// paragraph anew around them (tools/DictdReferences.h), and with them: --common-words picks the N
// most common words of the text among the Latin headwords (and the words of --common-among, one a
// line), gives their entries sound marks numbered in that order and writes
// them to --sound-list as WORD<TAB>NUMBER; --sound-words marks the entries of
// such a list; --pictures draws the demo's pictures into DIR (with the
// description vardelin-dictbuild's --ext-images reads) and shows them in the
// entries of their words, and puts the same shapes as small 1-bit pictures into
// the source, shown in line at the end of each such entry's first text line;
// --url-every gives every Nth entry a web address.
//
// Exit status: 0 converted, 1 an input cannot be read or is malformed, or an
// output cannot be written, 2 a bad command line.
#include "cli/Cli.h"
#include "tools/ConfigWriter.h"
#include "tools/DictdConvert.h"
#include "tools/DictdExamples.h"
#include "cli/FileIo.h"
#include "tools/DictdMarkup.h"
#include "tools/DictdPictures.h"
#include "tools/DictdReferences.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr const char* kName = "vardelin-dictd";

bool Write(const std::string& path, const std::string& text) {
    return tools::files::WriteOutputOrSay(kName, path, text.data(), text.size());
}

struct TReferenceArgs {
    std::size_t commonWords = 0;
    std::string commonAmong, soundList, soundWords, pictures;
    std::uint32_t urlEvery = 0;
    bool references = false;
};

void AddReferenceOptions(tools::cli::CApp& app, TReferenceArgs& r) {
    app.Flag("--references", r.references,
             "turn {word} cross-references into jumps, give examples their references and "
             "put the headword in a style pair (the options below imply it)");
    app.Option("--common-words", r.commonWords,
               "give the N most common words of the text among the Latin headwords sound "
               "marks (numbered from 0, most common first) and write them to --sound-list");
    app.Option("--common-among", r.commonAmong,
               "a word list (one a line, first column) the common words must also be in");
    app.Option("--sound-list", r.soundList,
               "the list of the common words and their sound numbers (WORD<TAB>NUMBER) to "
               "write");
    app.Option("--sound-words", r.soundWords,
               "a list of words and sound numbers (WORD<TAB>NUMBER) whose entries get sound "
               "marks");
    app.Option("--pictures", r.pictures,
               "draw the demo's pictures into this folder (JPEG and GIF files and their "
               "description for vardelin-dictbuild --ext-images) and show them in their "
               "words' entries, also as pictures of the source in line with the text");
    app.Option("--url-every", r.urlEvery,
               "give every Nth entry with a Latin headword a web address line (0: none)");
}

/// The words of a list, one a line (its first tab-separated column, lower-cased).
std::set<std::string> WordsOf(const std::string& text) {
    std::set<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string w = text.substr(at, std::min(end, text.find('\t', at)) - at);
        for (char& c : w)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (!w.empty())
            words.insert(w);
        at = end + 1;
    }
    return words;
}

bool AddReferencesAsAsked(const TReferenceArgs& r, tools::dictd::TConverted& out,
                          tools::dictd::TLineMoves& moves) {
    tools::dictd::TReferenceOptions o;
    o.urlEvery = r.urlEvery;
    std::string text, error;
    if (!r.soundWords.empty()) {
        if (!tools::files::ReadInputOrSay(kName, r.soundWords, tools::dictd::kMaxDictdBytes, text))
            return false;
        if (!tools::dictd::ParseWordNumbers(text, o.soundWords, error)) {
            std::fprintf(stderr, "%s: %s: %s\n", kName, r.soundWords.c_str(), error.c_str());
            return false;
        }
    }
    if (r.commonWords > 0) {
        std::set<std::string> among;
        if (!r.commonAmong.empty()) {
            if (!tools::files::ReadInputOrSay(kName, r.commonAmong, tools::dictd::kMaxDictdBytes,
                                              text))
                return false;
            among = WordsOf(text);
        }
        std::string list;
        std::uint32_t n = 0;
        for (const std::string& w : tools::dictd::CommonWords(out, r.commonWords, among)) {
            o.soundWords[w] = n;
            list += w + "\t" + std::to_string(n++) + "\n";
        }
        if (!Write(r.soundList, list))
            return false;
    }
    if (!r.pictures.empty() && !tools::dictd::WriteDemoPictures(r.pictures, o.pictures, error)) {
        std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
        return false;
    }
    if (!r.pictures.empty()) {
        // The same shapes as the source's own pictures, shown in line with the text.
        for (const tools::dictd::TDrawnPicture& p : tools::dictd::DemoPictures()) {
            o.inlinePictures[p.word] = static_cast<std::uint32_t>(out.source.pictures.size());
            out.source.pictures.push_back(
                tools::dictd::DrawInlinePicture(p.word, tools::dictd::kInlinePictureSize));
        }
    }
    if (!r.references && r.soundWords.empty() && r.commonWords == 0 && r.pictures.empty() &&
        !o.urlEvery)
        return true; // nothing asked: the text stays as converted
    const tools::dictd::TReferenceCounts n = tools::dictd::AddReferences(out, o, &moves);
    std::printf(
        "%s: references: %zu jumps, %zu multi-jumps, %zu words naming no entry, %zu example "
        "references, %zu sound marks, %zu web addresses, %zu pictures, %zu in-line "
        "pictures\n",
        kName, n.jumps, n.multiJumps, n.unresolved, n.examples, n.sounds, n.urls, n.pictures,
        n.inlinePictures);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app{
        "Converts a dictd dictionary (.index and .dict or .dict.dz) into a source for "
        "vardelin-dictbuild and headword lists for its --headwords option.",
        kName};
    tools::cli::AddVersion(app);
    app.Footer("The index, the .dict file and its uncompressed text are each at most " +
               tools::files::LimitText(tools::dictd::kMaxDictdBytes) +
               "; only regular files are read, and a text holding NUL bytes is no dictd text "
               "(status 1).");
    std::string index, dict, source, latin, kana, kanji, examples, japaneseExamples, inflections;
    std::string phrases, quotations;
    bool paragraphs = false;
    bool displaySpace = false;
    app.Option("INDEX", index, "the dictd index (HEADWORD<TAB>OFFSET<TAB>LENGTH lines)");
    app.Option("DICT", dict, "the dictd text (.dict, or dictzip .dict.dz)");
    app.Option("--source", source, "the dictionary source to write (required)");
    app.Option("--latin", latin,
               "the Latin headword list to write (WORD<TAB>ENTRY, and <TAB>LINE for a headword "
               "that names a phrase line of its entry)");
    app.Option("--kana", kana, "the kana headword list to write");
    app.Option("--kanji", kanji, "the list of headwords holding kanji to write");
    app.Option("--examples", examples,
               "the list of phrases and quoted examples (ENTRY<TAB>LINE<TAB>TEXT) to write");
    app.Option("--phrases", phrases, "the list of phrases alone (the form of --examples) to write");
    app.Option("--quotations", quotations,
               "the list of quoted examples alone (the form of --examples) to write: "
               "those on example lines of their own");
    app.Option("--japanese-examples", japaneseExamples,
               "the list of Japanese examples (ENTRY<TAB>LINE<TAB>WORDS, the Japanese words "
               "of the translations of phrase entries and of expression entries' head lines) "
               "to write");
    app.Option("--inflections", inflections,
               "the list of inflected forms of the head lines (INFLECTED<TAB>BASE) to write");
    app.Flag("--display-space", displaySpace,
             "write the blanks of entry text as the display space (code 1), as the unit's "
             "display-code dictionaries hold them (headword and example lists keep blanks)");
    app.Flag("--paragraphs", paragraphs,
             "join the wrapped lines of a paragraph into one line (text wrapped to a column)");
    TReferenceArgs refs;
    AddReferenceOptions(app, refs);
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;
    // Required arguments are checked after parsing, so that an unknown option is the error named.
    if (index.empty() || dict.empty())
        return tools::cli::UsageError(app, "INDEX and DICT are required");
    if (source.empty())
        return tools::cli::UsageError(app, "--source is required");
    if (refs.commonWords > 0 && refs.soundList.empty())
        return tools::cli::UsageError(app, "--common-words needs --sound-list");
    if (refs.commonWords > 0 && !refs.soundWords.empty())
        return tools::cli::UsageError(app, "--common-words and --sound-words: one sound list");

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
    tools::dictd::PointAtPhraseLines(out);
    // The lists read the text before the references change it, and follow the lines the
    // references move when they cut the lines anew.
    auto exampleRecords = tools::dictd::ExtractExamples(out.source);
    auto japaneseRecords = japaneseExamples.empty() ? std::vector<tools::dictd::TExampleRecord>{}
                                                    : tools::dictd::ExtractJapaneseExamples(out);
    const auto inflectionPairs = tools::dictd::ExtractInflections(out.source);
    tools::dictd::TLineMoves moves;
    if (!AddReferencesAsAsked(refs, out, moves))
        return 1;
    for (auto* records : {&exampleRecords, &japaneseRecords})
        for (tools::dictd::TExampleRecord& r : *records)
            r.line = moves(r.entry, r.line);
    if (displaySpace) {
        // Only the written text changes: the lists above were taken with their blanks.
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
        const auto& records = exampleRecords;
        if (!Write(examples, tools::dictd::WriteExampleList(records)))
            return 1;
        std::printf("%s: %s: %zu phrases and examples\n", kName, examples.c_str(), records.size());
    }
    for (const auto& [path, phrase] : {std::pair<const std::string*, bool>{&phrases, true},
                                       std::pair<const std::string*, bool>{&quotations, false}}) {
        if (path->empty())
            continue;
        const auto records = tools::dictd::PhrasesOrQuotations(exampleRecords, phrase);
        if (!Write(*path, tools::dictd::WriteExampleList(records)))
            return 1;
        std::printf("%s: %s: %zu %s\n", kName, path->c_str(), records.size(),
                    phrase ? "phrases" : "quoted examples");
    }
    if (!japaneseExamples.empty()) {
        if (!Write(japaneseExamples, tools::dictd::WriteExampleList(japaneseRecords)))
            return 1;
        std::printf("%s: %s: %zu Japanese examples\n", kName, japaneseExamples.c_str(),
                    japaneseRecords.size());
    }
    if (!inflections.empty()) {
        const auto& pairs = inflectionPairs;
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
