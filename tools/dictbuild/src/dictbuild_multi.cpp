// The multi-index and user-dictionary options of vardelin-dictbuild (see
// dictbuild_multi.h).
#include "dictbuild_multi.h"

#include "cli/Cli.h"
#include "tools/ConfigWriter.h"
#include "tools/DictBuilder.h"
#include "tools/ExampleIndexBuilder.h"
#include "cli/FileIo.h"
#include "tools/MultiIndexBuild.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

namespace tools::dictbuild {

// Binds each multi-index and user-dictionary option to a field of o. The ID=LIST options collect
// every repeated value into their vectors, and the kind options accept only 0-0xFFFE, so the later
// uint16_t casts keep the value as given.
void AddMultiOptions(tools::cli::CApp& app, TMultiOptions& o) {
    app.Option("--multi-index", o.multiOut,
               "build a multi-index file to this path (no SOURCE or OUTPUT)");
    app.Option("--multi-latin", o.latin,
               "ID=LIST: Latin headword list of a dictionary of the multi-index file");
    app.Option("--multi-kana", o.kana,
               "ID=LIST: kana headword list of a dictionary of the multi-index file");
    app.Option("--multi-kanji", o.kanji,
               "ID=LIST: kanji headword list of a dictionary of the multi-index file (its "
               "kanji-pick map; every entry and line also needs a kana headword)");
    app.Flag("--multi-shared-kana", o.sharedKana,
             "the multi-index file's kana index stores a word of several dictionaries once, "
             "its dictionaries reached through its run (without it, once a dictionary)");
    app.Option("--multi-examples", o.examples,
               "ID=LIST: example list (ENTRY<TAB>LINE<TAB>TEXT a line) of a dictionary of the "
               "multi-index file, for the file's example (AND) index");
    app.Option("--multi-phrases", o.phrases,
               "ID=LIST: phrase list (the form of --multi-examples) of a dictionary of the "
               "multi-index file, for the file's phrase index (an example index of its own "
               "kind, which the phrase search reads when the unit names that kind)");
    app.Option("--multi-phrase-kind", o.phraseKind,
               "index kind code of the multi-index file's phrase index")
        .Range(0, 0xFFFE);
    app.Option("--multi-japanese-examples", o.japaneseExamples,
               "ID=LIST: Japanese example list (the form of --multi-examples) of a "
               "dictionary of the multi-index file, for the file's kana word (kind 19) and "
               "kanji word (kind 20) example indexes");
    app.Option("--multi-example-kind", o.exampleKind,
               "index kind code of the multi-index file's example index")
        .Range(0, 0xFFFE);
    app.Option("--user-dict", o.userTag,
               "write OUTPUT as a user-dictionary file (\"usr\") with this text tag "
               "(at most 16 bytes)");
    app.Option("--user-kind", o.userKind, "kind byte of the user-dictionary file").Range(0, 255);
    app.Option("--user-attribute", o.userAttribute,
               "attribute byte of the user-dictionary file (bit 0 must be set to be valid)")
        .Range(0, 255);
    // WrapUserDict passes userFormat - 1, so the accepted values 1 and 2 reach the wrapper as 0
    // and 1.
    app.Option("--user-format", o.userFormat, "format tag of the user-dictionary file (1 or 2)")
        .Range(1, 2);
}

// The Latin, kana and kanji lists are read first, in that order, one TMultiIndexDict per ID. Then
// the example, phrase and Japanese example indexes are built into extra slots, extra may append
// its own slots, and the file is built and written. The first nonzero status ends the run, and no
// output is written before the whole build succeeds.
int RunMultiIndex(const tools::cli::CApp& app, const TMultiOptions& o, const TExtraSlots& extra) {
    std::vector<TMultiIndexDict> dicts;
    // Finds or appends the dictionary with this ID, so dicts keeps the order in which IDs first
    // appear, with Latin specs first, then kana, then kanji. The returned reference is used before
    // the next call, because a later push_back may move the elements.
    auto dictOf = [&](std::uint16_t id) -> TMultiIndexDict& {
        for (TMultiIndexDict& d : dicts)
            if (d.wDictID == id)
                return d;
        dicts.push_back({});
        dicts.back().wDictID = id;
        return dicts.back();
    };
    // ID=LIST: the dictionary ID and the list's text; 0, 1 when the list cannot be read, 2 on a
    // bad value.
    auto readSpec = [&](const std::string& option, const std::string& spec, unsigned long& id,
                        std::string& path, std::ostringstream& text) {
        // Worked case "0x1A=w.txt": eq is 4, and stoul with base 0 parses "0x1A" with used 4, so
        // id is 26. For "12x=w.txt", used is 2 but eq is 3, which is refused. With no '=', substr
        // takes the whole spec, so used never equals npos.
        const std::size_t eq = spec.find('=');
        std::size_t used = 0;
        try {
            id = std::stoul(spec.substr(0, eq), &used, 0);
        } catch (...) {
            // When stoul throws (no digits or out of range), used 0 can match only eq 0, and eq 0
            // is refused anyway.
            used = 0;
        }
        // Also refuses "5=" with an empty LIST, because eq + 1 then reaches the spec's size.
        if (eq == std::string::npos || used != eq || eq == 0 || id > 0xFFFE ||
            eq + 1 >= spec.size())
            return cli::UsageError(app, option + " " + spec +
                                            ": expected ID=LIST with a dictionary ID 0-0xFFFE");
        path = spec.substr(eq + 1);
        std::string bytes;
        // ReadInputOrSay reports the failure itself, so only the status is passed up.
        if (!files::ReadInputOrSay("vardelin-dictbuild", path, kMaxInputBytes, bytes))
            return files::kFileError;
        text << bytes;
        return 0;
    };
    for (const EHeadwordScript script :
         {EHeadwordScript::Latin, EHeadwordScript::Kana, EHeadwordScript::Kanji}) {
        const bool kana = script == EHeadwordScript::Kana;
        const bool kanji = script == EHeadwordScript::Kanji;
        for (const std::string& spec : kanji ? o.kanji : kana ? o.kana : o.latin) {
            const std::string option = kanji  ? "--multi-kanji"
                                       : kana ? "--multi-kana"
                                              : "--multi-latin";
            unsigned long id = 0;
            std::string path;
            std::ostringstream text;
            if (const int status = readSpec(option, spec, id, path, text))
                return status;
            std::string error;
            std::vector<THeadword> words;
            std::size_t skipped = 0;
            // The skipped counter is passed only when o.skipUncoded is set; otherwise the parser
            // gets nullptr.
            if (!ParseHeadwordList(text.str(), script, words, error,
                                   o.skipUncoded ? &skipped : nullptr)) {
                std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
            // readSpec already limited id to 0xFFFE, so the cast keeps it unchanged. Specs that
            // repeat an ID append to the same dictionary's list.
            TMultiIndexDict& d = dictOf(static_cast<std::uint16_t>(id));
            std::vector<THeadword>& list = kanji ? d.kanji : kana ? d.kana : d.latin;
            list.insert(list.end(), words.begin(), words.end());
        }
    }
    // Every spec either adds to dicts or returns early, so dicts is empty only when no headword
    // spec was given at all.
    if (dicts.empty())
        return cli::UsageError(app, "--multi-index needs --multi-latin or --multi-kana lists");
    std::vector<TContainerSlot> extraSlots;
    // The examples of an option's lists and the shape of their index: the dictionaries with
    // lists, numbered in the file's order; 0, or the status to end with.
    auto readExamples = [&](const std::string& option, const std::vector<std::string>& specs,
                            std::vector<TExample>& examples, TExampleIndexShape& shape) {
        std::vector<std::uint16_t> withExamples;
        for (const std::string& spec : specs) {
            unsigned long id = 0;
            std::string path, error;
            std::ostringstream text;
            if (const int status = readSpec(option, spec, id, path, text))
                return status;
            if (std::none_of(dicts.begin(), dicts.end(),
                             [&](const TMultiIndexDict& d) { return d.wDictID == id; }))
                return cli::UsageError(app, option + " " + spec +
                                                ": the dictionary has no headword list in the "
                                                "multi-index file");
            std::vector<TExample> list;
            if (!ParseExampleList(text.str(), list, error)) {
                std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", path.c_str(), error.c_str());
                return 1;
            }
            for (TExample& e : list)
                e.wDictID = static_cast<std::uint16_t>(id);
            examples.insert(examples.end(), list.begin(), list.end());
            withExamples.push_back(static_cast<std::uint16_t>(id));
        }
        // bDictSlots counts every dictionary of the file, including those without examples.
        shape.bDictSlots = static_cast<std::uint8_t>(dicts.size());
        for (const TMultiIndexDict& d : dicts)
            if (std::find(withExamples.begin(), withExamples.end(), d.wDictID) !=
                withExamples.end())
                shape.multiDicts.push_back(d.wDictID);
        return 0;
    };
    std::vector<std::pair<std::uint16_t, TBuiltExampleIndex>> built;
    std::string error;
    // Both indexes would otherwise go into slots of one kind. The check applies only when both
    // option sets are given.
    if (!o.examples.empty() && !o.phrases.empty() && o.exampleKind == o.phraseKind)
        return cli::UsageError(app, "--multi-phrase-kind " + std::to_string(o.phraseKind) +
                                        ": the kind of the example index");
    // One example index over the dictionaries with example lists, and one phrase index (of the
    // same form) over those with phrase lists.
    for (const auto& [option, specs, kind] :
         {std::tuple<std::string, const std::vector<std::string>*, int>{"--multi-examples",
                                                                        &o.examples, o.exampleKind},
          {"--multi-phrases", &o.phrases, o.phraseKind}}) {
        // An option set with no specs adds no index.
        if (specs->empty())
            continue;
        std::vector<TExample> examples;
        TExampleIndexShape shape;
        shape.wKind = static_cast<std::uint16_t>(kind);
        if (const int status = readExamples(option, *specs, examples, shape))
            return status;
        // The kind may not be that of a headword index, nor 19 or 20 when the Japanese example
        // indexes will take those kinds. This check runs after the lists are read and parsed.
        if (shape.wKind == kMultiKindLatin || shape.wKind == kMultiKindKana ||
            (!o.japaneseExamples.empty() && (shape.wKind == 19 || shape.wKind == 20)))
            return cli::UsageError(app, option + "'s kind " + std::to_string(kind) +
                                            ": the kind of another index of the file");
        // The entry is placed first so BuildExampleIndex fills built.back().second in place. On
        // failure the run ends with 1.
        built.emplace_back(shape.wKind, TBuiltExampleIndex{});
        if (!BuildExampleIndex(shape, examples, built.back().second, error)) {
            std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", o.multiOut.c_str(), error.c_str());
            return 1;
        }
    }
    if (!o.japaneseExamples.empty()) {
        // The kana word and kanji word indexes over the Japanese lists.
        std::vector<TExample> examples;
        TExampleIndexShape shape;
        if (const int status =
                readExamples("--multi-japanese-examples", o.japaneseExamples, examples, shape))
            return status;
        // shape.wKind stays unset here. The kinds go separately as {19, 20}, and pair[0] and
        // pair[1] are stored under 19 and 20 in that order.
        std::array<TBuiltExampleIndex, 2> pair;
        if (!BuildJapaneseExampleIndexes(shape, examples, {19, 20}, pair, error)) {
            std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", o.multiOut.c_str(), error.c_str());
            return 1;
        }
        built.emplace_back(19, std::move(pair[0]));
        built.emplace_back(20, std::move(pair[1]));
    }
    // The slot order is example, phrase, then 19 and 20. The summary is printed before index.bytes
    // is moved into its slot.
    for (auto& [kind, index] : built) {
        std::printf("vardelin-dictbuild: %s: example index of %zu examples, %zu words (kind %u)\n",
                    o.multiOut.c_str(), index.examples.size(), index.words.size(), unsigned(kind));
        extraSlots.push_back({kind, std::move(index.bytes)});
    }
    // This runs only when a callback was given. The Latin-only headword index (false) gives the
    // words by search number, and extra receives the dictionary count, the slots so far (it may
    // append more) and those words.
    if (extra) {
        // The Latin index's words by search number, for the entry table of the inflection index.
        TBuiltIndex latin;
        std::vector<THeadword> words;
        if (!BuildMultiHeadwordIndex(dicts, false, latin, words, error)) {
            std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", o.multiOut.c_str(), error.c_str());
            return 1;
        }
        // The callback reports its own failure, so only status 1 is returned.
        if (!extra(static_cast<std::uint8_t>(dicts.size()), extraSlots, latin.words))
            return 1;
    }
    ByteVector bytes;
    // Receives extraSlots as left by extra, after the example slots, together with the shared-kana
    // choice.
    if (!BuildMultiIndexFile(dicts, bytes, error, extraSlots, o.sharedKana)) {
        std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", o.multiOut.c_str(), error.c_str());
        return 1;
    }
    if (!files::WriteOutputOrSay("vardelin-dictbuild", o.multiOut, bytes.data(), bytes.size()))
        return files::kFileError;
    std::printf("vardelin-dictbuild: %s: multi-index file of %zu dictionaries, %zu bytes\n",
                o.multiOut.c_str(), dicts.size(), bytes.size());
    return 0;
}

// Attribute and kind, limited to 0-255 at registration, are cast to bytes, and format 1 or 2
// becomes 0 or 1. An empty result is taken as too long. bytes is replaced only on success and is
// left unchanged on failure.
bool WrapUserDict(const TMultiOptions& o, ByteVector& bytes, std::string& error) {
    ByteVector wrapped =
        WrapUserDictFile(bytes, static_cast<std::uint8_t>(o.userAttribute),
                         static_cast<std::uint8_t>(o.userKind), o.userFormat - 1, o.userTag);
    if (wrapped.empty()) {
        error = "the data file is too long for a user-dictionary file (at most 65535 blocks)";
        return false;
    }
    bytes = std::move(wrapped);
    return true;
}

} // namespace tools::dictbuild
