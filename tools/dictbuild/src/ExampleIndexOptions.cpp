// vardelin-dictbuild: the options and container slots of the example,
// inflection, kanji-pick and kanji phrase indexes (tools/ExampleIndexOptions.h).
#include "tools/ExampleIndexOptions.h"

#include "KTCommon/ExampleIndexLayout.h"
#include "tools/ConfigWriter.h"
#include "tools/DictBuilder.h"
#include "tools/ExampleIndexBuilder.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace tools::dictbuild {

namespace {

// Reads the whole file at path into text, capped at kMaxInputBytes; every caller below just
// returns false on a false result and prints nothing more of its own.
bool ReadText(const std::string& path, std::string& text) {
    return files::ReadInputOrSay("vardelin-dictbuild", path, kMaxInputBytes, text);
}

// Prints "vardelin-dictbuild: PATH: ERROR" on stderr and returns false, so a failing step can end
// with a single return Fail(...).
bool Fail(const std::string& path, const std::string& error) {
    std::fprintf(stderr, "vardelin-dictbuild: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

} // namespace

// Every kind code option is limited to 0-0xFFFE, so 0xFFFF can never be given as a kind; the
// script and packing options accept only the names listed, which AddExampleIndexSlots then looks
// up in its maps.
void AddExampleIndexOptions(tools::cli::CApp& app, TExampleIndexOptions& o) {
    app.Option("--examples", o.examples,
               "example list (ENTRY<TAB>LINE<TAB>TEXT a line) for an example (AND) index, "
               "also the phrase index of the idiom search");
    app.Option("--example-kind", o.exampleKind, "index kind code of the example index")
        .Range(0, 0xFFFE);
    app.Option("--example-packing", o.examplePacking,
               "packing of the example index's word-position table")
        .IsMember({"plain", "segment", "step"});
    app.Option("--example-script", o.exampleScript,
               "words of the example index: latin (letter runs), kana or kanji (Japanese "
               "texts split at spaces: kana-only words, or every other word)")
        .IsMember({"latin", "kana", "kanji"});
    app.Option("--japanese-examples", o.japaneseExamples,
               "Japanese example list (ENTRY<TAB>LINE<TAB>TEXT a line) of a user dictionary "
               "(with --user-dict): the kana word index (kind 128) and the kanji word index "
               "(kind 129) over the same examples");
    app.Option("--inflections", o.inflections,
               "inflection list (INFLECTED<TAB>BASE a line) for an inflection index");
    // inflectionKinds holds every kind given; AddExampleIndexSlots builds the inflection index
    // once for each of them.
    app.Option("--inflection-kind", o.inflectionKinds,
               "index kind code of the inflection index; repeated, the index is written once "
               "under each kind (default 25)")
        .Expected(1)
        .AllowExtraArgs(false)
        .TakeAll()
        .Range(0, 0xFFFE);
    app.Option("--inflection-file", o.inflectionFile,
               "write the inflection index as an index container of its own to this file (the "
               "content of a multi-index file) instead of into the data file");
    app.Option("--kanji-phrases", o.kanjiPhrases,
               "kanji phrase list (ENTRY<TAB>PHRASE-ENTRY a line) for a kanji phrase index");
    app.Option("--kanji-pick", o.kanjiPick,
               "kanji headword list (WORD<TAB>ENTRY a line) for a kanji-pick index");
    app.Option("--kanji-pick-kind", o.kanjiPickKind, "index kind code of the kanji-pick index")
        .Range(0, 0xFFFE);
}

// Builds the indexes whose list options are set, in a fixed order (kanji phrases, examples,
// Japanese examples, inflections, kanji pick), and appends each as a slot; the first failure
// returns false and leaves the slots added so far in place. numWidth is a reference: a zero is
// replaced by 3 and that value goes back to the caller.
bool AddExampleIndexSlots(const TExampleIndexOptions& o, std::vector<TContainerSlot>& slots,
                          std::uint8_t& numWidth, bool skipUncoded, std::uint8_t dictCount,
                          const std::vector<std::string>& latinWords) {
    if (!numWidth)
        numWidth = 3;
    // Refuses a kind that any slot already has, including slots the caller added before, so the
    // order above decides which option reports a clash: with an example kind equal to an
    // inflection kind, the examples go in and --inflections fails.
    auto add = [&](const std::string& option, int kind, ByteVector bytes) {
        const bool taken = std::any_of(slots.begin(), slots.end(), [&](const TContainerSlot& s) {
            return s.wKind == static_cast<std::uint16_t>(kind);
        });
        if (taken) {
            std::fprintf(stderr, "vardelin-dictbuild: %s: index kind %d is already taken\n",
                         option.c_str(), kind);
            return false;
        }
        slots.push_back({static_cast<std::uint16_t>(kind), std::move(bytes)});
        return true;
    };
    std::string text, error;
    // The IsMember checks of AddExampleIndexOptions limit examplePacking to these names, so at()
    // finds the value when the options were parsed there; the same holds for kScript below.
    static const std::map<std::string, std::uint8_t> kPacking = {
        {"plain", 0}, {"segment", 1}, {"step", 2}};
    // The kanji phrase index must be one of the first three, its header naming its slot.
    if (!o.kanjiPhrases.empty()) {
        std::map<std::uint32_t, std::vector<std::uint32_t>> phrases;
        ByteVector index;
        if (!ReadText(o.kanjiPhrases, text))
            return false;
        // Checked before building because the current slot count (0, 1 or 2) is what
        // BuildKanjiPhraseIndex receives, and add then appends the index at exactly that position;
        // with one slot already present the phrase index becomes slot 1.
        if (slots.size() > 2)
            return Fail(o.kanjiPhrases, "the kanji phrase index must be one of the first three "
                                        "indexes of the container");
        if (!ParseKanjiPhraseList(text, phrases, error) ||
            !BuildKanjiPhraseIndex(phrases, static_cast<std::uint16_t>(slots.size()), index, error))
            return Fail(o.kanjiPhrases, error);
        if (!add("--kanji-phrases", 2, std::move(index)))
            return false;
    }
    if (!o.examples.empty()) {
        std::vector<TExample> examples;
        TExampleIndexShape shape;
        // The int kind is narrowed to 16 bits here and in add; the option's range keeps it at most
        // 0xFFFE.
        shape.wKind = static_cast<std::uint16_t>(o.exampleKind);
        shape.bNumWidth = numWidth;
        shape.bPacking = kPacking.at(o.examplePacking);
        static const std::map<std::string, EHeadwordScript> kScript = {
            {"latin", EHeadwordScript::Latin},
            {"kana", EHeadwordScript::Kana},
            {"kanji", EHeadwordScript::Kanji}};
        shape.script = kScript.at(o.exampleScript);
        TBuiltExampleIndex index;
        if (!ReadText(o.examples, text))
            return false;
        if (!ParseExampleList(text, examples, error) ||
            !BuildExampleIndex(shape, examples, index, error))
            return Fail(o.examples, error);
        std::printf("vardelin-dictbuild: %s: %zu examples, %zu words\n", o.examples.c_str(),
                    index.examples.size(), index.words.size());
        if (!add("--examples", o.exampleKind, std::move(index.bytes)))
            return false;
    }
    if (!o.japaneseExamples.empty()) {
        // Both indexes number the examples alike (entry and line order), so that an example's
        // bit means the same example whichever index a word was found in.
        std::vector<TExample> examples;
        TExampleIndexShape shape;
        shape.bNumWidth = numWidth;
        shape.bPacking = kPacking.at(o.examplePacking);
        // Both indexes come from one parse and one build call sharing the number width and
        // packing; their kinds are passed alongside instead of through shape.wKind.
        std::array<TBuiltExampleIndex, 2> built;
        const std::array<std::uint16_t, 2> kinds = {kt::exindex::kKindUserExampleKana,
                                                    kt::exindex::kKindUserExampleKanji};
        if (!ReadText(o.japaneseExamples, text))
            return false;
        if (!ParseExampleList(text, examples, error) ||
            !BuildJapaneseExampleIndexes(shape, examples, kinds, built, error))
            return Fail(o.japaneseExamples, error);
        // The kana index is added before the kanji one; if the kanji kind is already taken, the
        // kana slot stays in slots.
        for (std::size_t i = 0; i < 2; ++i) {
            std::printf("vardelin-dictbuild: %s: %zu examples, %zu words (kind %u)\n",
                        o.japaneseExamples.c_str(), built[i].examples.size(), built[i].words.size(),
                        unsigned(kinds[i]));
            if (!add("--japanese-examples", kinds[i], std::move(built[i].bytes)))
                return false;
        }
    }
    if (!o.inflections.empty()) {
        std::vector<TInflection> pairs;
        if (!ReadText(o.inflections, text))
            return false;
        if (!ParseInflectionList(text, pairs, error))
            return Fail(o.inflections, error);
        // One index a kind (the kind code is part of the index's header): the spelling check
        // and the example search read different kinds when the configuration names none.
        std::vector<TContainerSlot> own;
        // The pairs are parsed once and reused; each kind gets a full build with its own kind code
        // in the header, and the Latin headwords are copied into every shape.
        for (int kind : o.inflectionKinds) {
            TInflectionIndexShape shape;
            shape.wKind = static_cast<std::uint16_t>(kind);
            shape.bNumWidth = numWidth;
            shape.bDictCount = dictCount;
            shape.headwords = latinWords;
            TBuiltInflectionIndex index;
            if (!BuildInflectionIndex(shape, pairs, index, error))
                return Fail(o.inflections, error);
            std::printf("vardelin-dictbuild: %s: %zu inflection pairs, %zu words (kind %d)\n",
                        o.inflections.c_str(), pairs.size(), index.words.size(), kind);
            // With --inflection-file the built indexes collect in own and never pass through add,
            // so neither slots nor its kind check are touched.
            if (!o.inflectionFile.empty())
                own.push_back({shape.wKind, std::move(index.bytes)});
            else if (!add("--inflections", kind, std::move(index.bytes)))
                return false;
        }
        if (!o.inflectionFile.empty()) {
            // The separate container is written only after every kind has been built, so a build
            // failure leaves no file written.
            const ByteVector file = BuildIndexContainer(own, numWidth);
            if (!files::WriteOutputOrSay("vardelin-dictbuild", o.inflectionFile, file.data(),
                                         file.size()))
                return false;
        }
    }
    if (!o.kanjiPick.empty()) {
        std::vector<THeadword> words;
        std::size_t skipped = 0;
        TBuiltIndex index;
        if (!ReadText(o.kanjiPick, text))
            return false;
        // With skipUncoded, words holding a character without a double-byte code are counted in
        // skipped and dropped instead of failing the whole list.
        if (!ParseHeadwordList(text, EHeadwordScript::Kanji, words, error,
                               skipUncoded ? &skipped : nullptr) ||
            !BuildKanjiPickIndex(words, static_cast<std::uint16_t>(o.kanjiPickKind), numWidth, 0,
                                 index, error))
            return Fail(o.kanjiPick, error);
        if (!add("--kanji-pick", o.kanjiPickKind, std::move(index.bytes)))
            return false;
    }
    return true;
}

} // namespace tools::dictbuild
