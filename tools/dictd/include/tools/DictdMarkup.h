// Layout mark-up of a converted dictd dictionary: the mark-up rules every
// converted dictionary gets, and the lines those rules need.
//
// Rules (tag t uses rule t): the head line (tag 1) is a headword and list
// line; a sense (2) has a wrap indent and the prefix string "• "; other text
// (3) a wrap indent; a source note (4) is right-aligned; a separator (5) is a
// dash line. A block quotation (an example, tag 8) stands between an example
// begin (6) and end (7) line, a phrase line (11, a key line) between an idiom
// begin (9) and end (10) line. Example and phrase lines are also list lines, so
// that the example and phrase result lists, whose records point at them, show
// them (a list walk takes the line after a key or begin line, which would be
// the block's end); the begin and end lines are lines the layout does not show, and
// neither is the attribute line (14) that opens an entry with phrases. Tags 12 and 13
// are kept for the references' picture lines. Every shown line but a continued
// line (15, the rest of a cut line) starts a screen line: the change-line
// bit, which the head, sense, text, source note, separator, example and phrase rules
// carry (and the references' picture rules). A continued line inherits the wrap
// indent of the screen line it goes on, so its rows wrap as its line's do.
// Domains: 0 the body, 1 examples (the domain of walk kinds 2 and 1024),
// 2 idioms (walk kind 16).
//
// Lines added to each entry: a separator before a sense "1." that is not the
// entry's first sense (a new group of senses), and the begin and end lines
// around each example and phrase, and the attribute line before the head of an entry
// with phrases. An entry that would outgrow the data file's
// line count keeps its lines unmarked.
#pragma once

#include "tools/DictBuilder.h"

namespace tools::dictd {

/// The rule set of a converted dictionary.
dictbuild::TSourceRules LayoutRules();
/// Gives the source its rules and its entries the lines the rules need.
void AddLayoutMarkup(dictbuild::TDictSource& source);

} // namespace tools::dictd
