// Example, phrase and inflection lists taken from a converted dictd
// dictionary, for vardelin-dictbuild's --examples and --inflections options.
//
// Phrases: an entry line that starts with a braced phrase ("{To take up arms}.
// ...") gives the phrase. Examples: a paragraph that is a quotation ending in
// " --Author" (not a numbered sense) gives the quotation, and a quoted passage ("...") of at least
// three words inside a line gives the passage. Inflections: the head line's
// bracketed forms ("[imp. {Took} ...; p. p. {Taken} ...]", "[pl. {Mice}]")
// are inflected forms of the headword, the first word before " \".
//
// Japanese examples (for the Japanese example search): in an entry whose Latin
// headword is a phrase of two or more words ("by the way"), each line holding
// Japanese text is one example, found by the Japanese words of its translation
// ("ちなみに, ところで"); in an entry that says it is an expression (a line
// starting "(expressions"), the head line is one, found by the words of its
// Japanese forms. The Japanese text has no blanks between its words, so the
// list names them: a run of kanji with the kana that follows it (a stem and its
// inflection or particle: "言った", "一見に"), a run of katakana, or a run of
// hiragana after anything but kanji; any other character separates words.
#pragma once

#include "tools/DictdConvert.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictd {

/// One example or phrase: its entry, its line in the entry and its text (UTF-8).
struct TExampleRecord {
    std::uint32_t entry = 0;
    std::uint16_t line = 0;
    std::string text;
    bool phrase = false;   ///< a phrase ("{To take up arms}"), not a quoted example
    std::uint16_t tag = 0; ///< the tag of its line (an example line, a sense, ...)
};

/// Line `l` of `lines` with the continued lines that follow it (the rest of a paragraph cut into
/// lines a data file can hold) as one line of line l's tag; `pieces` gets how many lines that is.
dictbuild::TSourceLine WholeLine(const std::vector<dictbuild::TSourceLine>& lines, std::size_t l,
                                 std::size_t* pieces);

/// The phrase of a line that starts with one ("{To take up arms}. ..."); empty when none.
std::u16string_view PhraseOf(const dictbuild::TSourceLine& line);
/// The quotation of a text (or example) line that is one ("... --Author"); empty when none.
std::u16string_view QuotationOf(const dictbuild::TSourceLine& line);

/// The words a phrase line is for: the braced words it starts with, parted by commas, blanks,
/// "or" and "and" ("{To be}, {go}, or {run}, {on all fours} (Fig.), to be ..." is for "To be",
/// "go", "run" and "on all fours").
std::vector<std::u16string_view> PhraseWords(std::u16string_view text);
/// Points each Latin headword record that names a phrase line of its entry (one of the line's
/// PhraseWords) rather than the entry's own headword at that line (the first such), so that a
/// list shows the phrase. Run after the layout mark-up, whose line numbers the records take.
void PointAtPhraseLines(TConverted& converted);

/// The phrases and quoted examples of the converted entries, in entry and line order.
std::vector<TExampleRecord> ExtractExamples(const dictbuild::TDictSource& source);
/// The list text: one "ENTRY<TAB>LINE<TAB>TEXT" a line.
std::string WriteExampleList(const std::vector<TExampleRecord>& records);
/// The phrases (`phrases`) or the quoted examples of a list, in its order. Only the
/// quotations that are example lines of their own (block quotations the layout mark-up made
/// example lines) are taken: a list shows a record by its line, and a passage quoted inside a
/// sense would show as the sense's text (or the example line after it).
std::vector<TExampleRecord> PhrasesOrQuotations(const std::vector<TExampleRecord>& records,
                                                bool phrases);

/// The Japanese words of a text (see above), each once, in text order.
std::vector<std::u16string> JapaneseWords(std::u16string_view text);
/// The Japanese examples of the converted entries, in entry and line order: their texts are
/// their words (UTF-8) separated by blanks.
std::vector<TExampleRecord> ExtractJapaneseExamples(const TConverted& converted);

/// Inflected forms and their base forms (letters only, lower case), each pair once.
std::vector<std::pair<std::string, std::string>>
ExtractInflections(const dictbuild::TDictSource& source);
/// The list text: one "INFLECTED<TAB>BASE" a line.
std::string WriteInflectionList(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace tools::dictd
