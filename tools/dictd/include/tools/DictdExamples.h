// Example, phrase and inflection lists taken from a converted dictd
// dictionary, for vardelin-dictbuild's --examples and --inflections options.
//
// Phrases: an entry line that starts with a braced phrase ("{To take up arms}.
// ...") gives the phrase. Examples: a paragraph that is a quotation ending in
// " --Author" (not a numbered sense) gives the quotation, and a quoted passage ("...") of at least
// three words inside a line gives the passage. Inflections: the head line's
// bracketed forms ("[imp. {Took} ...; p. p. {Taken} ...]", "[pl. {Mice}]")
// are inflected forms of the headword, the first word before " \".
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
};

/// The phrase of a line that starts with one ("{To take up arms}. ..."); empty when none.
std::u16string_view PhraseOf(const dictbuild::TSourceLine& line);
/// The quotation of a text (or example) line that is one ("... --Author"); empty when none.
std::u16string_view QuotationOf(const dictbuild::TSourceLine& line);

/// The phrases and quoted examples of the converted entries, in entry and line order.
std::vector<TExampleRecord> ExtractExamples(const dictbuild::TDictSource& source);
/// The list text: one "ENTRY<TAB>LINE<TAB>TEXT" a line.
std::string WriteExampleList(const std::vector<TExampleRecord>& records);

/// Inflected forms and their base forms (letters only, lower case), each pair once.
std::vector<std::pair<std::string, std::string>>
ExtractInflections(const dictbuild::TDictSource& source);
/// The list text: one "INFLECTED<TAB>BASE" a line.
std::string WriteInflectionList(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace tools::dictd
