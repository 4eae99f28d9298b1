// Layout mark-up of a converted dictd dictionary (see tools/DictdMarkup.h).
#include "tools/DictdMarkup.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTTagRule.h"
#include "tools/DictdConvert.h"
#include "tools/DictdExamples.h"

namespace tools::dictd {

namespace {

/// "1. ..." : the first sense of a group.
bool FirstOfGroup(const dictbuild::TSourceLine& line) {
    return line.wTag == kTagSense && line.text.rfind(u"1. ", 0) == 0;
}

} // namespace

dictbuild::TSourceRules LayoutRules() {
    dictbuild::TSourceRules r;
    r.present = true;
    // Domains: body, examples, idioms; match words name the walk kinds each belongs to.
    r.domainMatch = {0x0003, 0x0403, 0x0011};
    r.domainAttr = {1, 2, 16};
    auto rule = [&r](std::uint16_t domain, std::uint32_t attr, std::uint8_t indent,
                     std::uint16_t wrap, std::uint16_t prefix = 0xFFFF) {
        dictbuild::TSourceRule x;
        x.wDomain = domain;
        x.dwAttr = attr;
        x.bIndent = indent;
        x.wWrap = wrap;
        x.wPrefix = prefix;
        r.rules.push_back(x);
    };
    // Every line that begins a line of the source text starts a screen line (the change-line
    // bit); without it a line goes on the screen line of the line before it.
    rule(0, 0, 0, 0);                                     // 0 (not used)
    rule(0, TLA_CHG | TLA_HW | TLA_LST, 0, 1);            // 1 head
    rule(0, TLA_CHG, 0, 2, 0);                            // 2 sense, prefix string 0
    rule(0, TLA_CHG, 0, 1);                               // 3 text
    rule(0, TLA_CHG | TLA_ALIGN_RIGHT, 0, 0);             // 4 source note
    rule(0, TLA_CHG | TLA_DASH, 0, 0);                    // 5 separator
    rule(0x101, TLA_ND, 0, 0);                            // 6 example begin
    rule(0x201, TLA_ND, 0, 0);                            // 7 example end
    rule(0, TLA_CHG | TLA_EX | TLA_LST, 2, 2);            // 8 example (a list line)
    rule(0x102, TLA_ND, 0, 0);                            // 9 idiom begin
    rule(0x202, TLA_ND, 0, 0);                            // 10 idiom end
    rule(0, TLA_CHG | TLA_PHR | TLA_KEY | TLA_LST, 0, 2); // 11 phrase (a list line)
    rule(0, 0, 0, 0);                                     // 12 picture (tools/DictdReferences.h)
    rule(0, 0, 0, 0);                                     // 13 jump picture
    rule(0, TLA_ND | TLA_ATTR, 0, 0);                     // 14 attribute line
    rule(0, TLA_INHERIT, 0, 1); // 15 the continued rest of a cut line, wrapping as its line
    for (std::uint16_t t = 0; t < r.rules.size(); ++t)
        r.defaultMap.push_back(t);
    // Domain table by walk kind: 2 and 1024 the examples, 16 the idioms.
    r.domainTable = {0, 1, 0, 2, 1, 0};
    r.strings.push_back({kt::tagrule::kConstStrHasString, {}, std::u16string(kSensePrefix)});
    return r;
}

void AddLayoutMarkup(dictbuild::TDictSource& source) {
    source.rules = LayoutRules();
    for (dictbuild::TSourceEntry& entry : source.entries) {
        std::vector<dictbuild::TSourceLine> out;
        out.reserve(entry.lines.size());
        bool seenSense = false;
        bool phrases = false;
        std::size_t pieces = 1;
        for (std::size_t l = 0; l < entry.lines.size(); l += pieces) {
            // A paragraph cut into lines a data file can hold is looked at whole, and a phrase
            // or quotation goes into its block whole: the pieces after the first stay continued
            // lines inside it, so that the idiom and example boxes show all of it.
            const dictbuild::TSourceLine whole = WholeLine(entry.lines, l, &pieces);
            dictbuild::TSourceLine line = entry.lines[l];
            if (FirstOfGroup(line) && seenSense)
                out.push_back({kTagSeparator, {}});
            seenSense = seenSense || line.wTag == kTagSense;
            std::uint16_t end = 0;
            if (l > 0 && !PhraseOf(whole).empty()) {
                phrases = true;
                out.push_back({kTagIdiomBegin, {}});
                line.wTag = kTagPhrase;
                end = kTagIdiomEnd;
            } else if (!QuotationOf(whole).empty()) {
                out.push_back({kTagExampleBegin, {}});
                line.wTag = kTagExample;
                end = kTagExampleEnd;
            }
            out.push_back(std::move(line));
            for (std::size_t k = 1; k < pieces; ++k)
                out.push_back(entry.lines[l + k]);
            if (end != 0)
                out.push_back({end, {}});
        }
        // An entry with phrases opens with the attribute line that marks it as one with
        // idioms: the layout notes it at the entry's first line and offers the idiom command.
        if (phrases)
            out.insert(out.begin(), {kTagAttribute, {}});
        if (out.size() <= kMaxLines)
            entry.lines = std::move(out);
    }
}

} // namespace tools::dictd
