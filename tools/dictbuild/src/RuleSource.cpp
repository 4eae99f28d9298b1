// The rules block of a dictionary source and the rule item it becomes (see
// tools/RuleSource.h; the item's layout is KTCommon/TagRuleLayout.h).
#include "tools/RuleSource.h"

#include "KTCommon/TagRuleLayout.h"
#include "tools/ByteFields.h"
#include "tools/SourceWords.h"

#include <charconv>
#include <cstdio>

namespace tools::dictbuild {

namespace {

using namespace kt::tagrule;

std::string_view Trim(std::string_view s) {
    return TrimBlanks(s);
}
std::string_view Word(std::string_view& s) {
    return NextWord(s);
}
bool Number(std::string_view s, std::uint64_t max, std::uint64_t& out) {
    return ParseNumber(s, max, out);
}

// Parses every blank-separated word of s as a 16-bit number into out, clearing out first. An empty
// s gives an empty out and true. The first word that is not a number up to 0xFFFF makes it false,
// and out then keeps the words read before it.
bool Words(std::string_view s, std::vector<std::uint16_t>& out) {
    out.clear();
    for (std::string_view w = Word(s); !w.empty(); w = Word(s)) {
        std::uint64_t v = 0;
        if (!Number(w, 0xFFFF, v))
            return false;
        out.push_back(static_cast<std::uint16_t>(v));
    }
    return true;
}

// Formats v as upper-case hex with a 0x prefix, so 255 becomes "0xFF". The 24-byte buffer holds
// the 18 characters of the largest 64-bit value plus the terminator.
std::string Hex(std::uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

// Puts a space before each number, so {3, 10} becomes " 3 10" and an empty vector becomes "". This
// is why WriteRuleBlock can append the result straight after a keyword or colon.
std::string List(const std::vector<std::uint16_t>& v) {
    std::string out;
    for (std::uint16_t w : v) {
        out += ' ';
        out += std::to_string(w);
    }
    return out;
}

// Counts how many of the kConstStrParamFlags bits are set in flags. ParseRuleStatement requires a
// constant string to carry exactly this many parameter words.
int ParamWords(std::uint16_t flags) {
    int n = 0;
    for (WORD bit : kConstStrParamFlags)
        n += (flags & bit) ? 1 : 0;
    return n;
}

// The position of each name is its index into listMaps. The parser and the writer both use this
// table, so written text reads back into the same map.
constexpr const char* kListMapNames[3] = {"quick", "example", "idiom"};

} // namespace

// Reads one statement of a rules block and appends what it describes to r, so statements
// accumulate in source order. On false, why holds the message. References between tables are not
// checked here; CheckRules checks them once the whole block has been read.
bool ParseRuleStatement(std::string_view statement, TSourceRules& r, std::string& why) {
    std::string_view rest = Trim(statement);
    const std::string_view keyword = Word(rest);
    // Exactly two 16-bit numbers and nothing after them. domainMatch and domainAttr always grow
    // together, so index d pairs a match word with its attribute word.
    if (keyword == "domain") {
        std::uint64_t match = 0, attr = 0;
        if (!Number(Word(rest), 0xFFFF, match) || !Number(Word(rest), 0xFFFF, attr) ||
            !Trim(rest).empty()) {
            why = "domain is 'domain MATCH ATTR'";
            return false;
        }
        r.domainMatch.push_back(static_cast<std::uint16_t>(match));
        r.domainAttr.push_back(static_cast<std::uint16_t>(attr));
        return true;
    }
    if (keyword == "rule") {
        TSourceRule rule;
        std::uint64_t domain = 0, attr = 0;
        // The domain is limited to 16 bits and the attributes to 32 bits. The NAME=N fields after
        // them are optional and may come in any order; a repeated field overwrites the earlier
        // value.
        if (!Number(Word(rest), 0xFFFF, domain) || !Number(Word(rest), 0xFFFFFFFF, attr)) {
            why = "rule is 'rule DOMAIN ATTR [FIELD=N ...]'";
            return false;
        }
        rule.wDomain = static_cast<std::uint16_t>(domain);
        rule.dwAttr = static_cast<std::uint32_t>(attr);
        for (std::string_view f = Word(rest); !f.empty(); f = Word(rest)) {
            const std::size_t eq = f.find('=');
            const std::string_view name = f.substr(0, eq);
            std::uint64_t v = 0;
            // The allowed width is chosen from the name before the value is parsed: reserved2
            // takes 32 bits, indent and fixlen 8 bits, and everything else 16 bits. So indent=300
            // fails while wrap=300 passes. An unknown name is also parsed at 16 bits, so "foo=x"
            // reports the width message rather than the unknown-field one.
            const bool wide = name == "reserved2";
            const bool byte = name == "indent" || name == "fixlen";
            if (eq == std::string_view::npos || !Number(f.substr(eq + 1),
                                                        wide   ? 0xFFFFFFFF
                                                        : byte ? 0xFF
                                                               : 0xFFFF,
                                                        v)) {
                why = "a rule field is NAME=N within its width";
                return false;
            }
            if (name == "override")
                rule.wOverride = static_cast<std::uint16_t>(v);
            else if (name == "prefix")
                rule.wPrefix = static_cast<std::uint16_t>(v);
            else if (name == "postfix")
                rule.wPostfix = static_cast<std::uint16_t>(v);
            else if (name == "indent")
                rule.bIndent = static_cast<std::uint8_t>(v);
            else if (name == "fixlen")
                rule.bFixLen = static_cast<std::uint8_t>(v);
            else if (name == "wrap")
                rule.wWrap = static_cast<std::uint16_t>(v);
            else if (name == "reserved")
                rule.wReserved = static_cast<std::uint16_t>(v);
            else if (wide)
                rule.dwReserved2 = static_cast<std::uint32_t>(v);
            else {
                why = "unknown rule field '" + std::string(name) + "'";
                return false;
            }
        }
        r.rules.push_back(rule);
        return true;
    }
    // The colon must be attached to the keyword; "override : 1" is rejected as an unknown
    // statement. The new table is added first and then filled in place.
    if (keyword == "override:") {
        r.overrides.emplace_back();
        if (!Words(rest, r.overrides.back())) {
            why = "override is 'override: R R ...'";
            return false;
        }
        return true;
    }
    if (keyword == "map") {
        const std::string_view kind = Word(rest);
        std::vector<std::uint16_t>* map = nullptr;
        // Here kind selects the target vector: "default:", or one of the list names followed by a
        // colon. Any other kind leaves map null and fails at the check below, except "height",
        // which is handled next.
        if (kind == "default:")
            map = &r.defaultMap;
        for (int i = 0; i < 3; ++i)
            if (kind == std::string(kListMapNames[i]) + ":")
                map = &r.listMaps[i];
        if (kind == "height") {
            std::string_view h = Word(rest);
            std::uint64_t v = 0;
            // The height is an optional '-', then a number up to 0x7FFF, then an attached ':'. For
            // example, "-12:" gives -12, while "- 12:" fails because only "-" is left in h.
            const bool negative = !h.empty() && h.front() == '-';
            if (negative)
                h.remove_prefix(1);
            if (h.empty() || h.back() != ':' || !Number(h.substr(0, h.size() - 1), 0x7FFF, v)) {
                why = "a height map is 'map height H: R R ...'";
                return false;
            }
            // The font map entry is added before its rule words are read, and map then points into
            // it.
            r.fontMaps.push_back({static_cast<std::int16_t>(negative ? -std::int64_t(v) : v), {}});
            map = &r.fontMaps.back().map;
        }
        // One check covers both an unrecognised kind and a rule list that does not parse.
        if (!map || !Words(rest, *map)) {
            why = "map is 'map default|quick|example|idiom: R ...' or 'map height H: R ...'";
            return false;
        }
        return true;
    }
    if (keyword == "domain-table:") {
        if (!Words(rest, r.domainTable)) {
            why = "domain-table is 'domain-table: W W ...'";
            return false;
        }
        return true;
    }
    if (keyword == "string") {
        TSourceConstString s;
        // Everything after the first '|' is the text. The words before it are the flags word
        // followed by the parameter words. With no '|', bar is npos and the whole rest is taken as
        // words.
        const std::size_t bar = rest.find('|');
        std::vector<std::uint16_t> words;
        // An empty word list fails, which covers both a bare "string" and "string | text".
        if (!Words(rest.substr(0, bar), words) || words.empty()) {
            why = "string is 'string FLAGS [P ...] [| TEXT]'";
            return false;
        }
        s.wFlags = words[0];
        s.params.assign(words.begin() + 1, words.end());
        if (static_cast<int>(s.params.size()) != ParamWords(s.wFlags)) {
            why = "a string has one parameter word per flag bit 0x0800-0x8000";
            return false;
        }
        const bool hasText = (s.wFlags & kConstStrHasString) != 0;
        // The text is required when the kConstStrHasString flag is set and forbidden otherwise,
        // e.g. a '|' without the flag fails.
        if (hasText != (bar != std::string_view::npos)) {
            why = "a string has '| TEXT' exactly when flag 0x0400 is set";
            return false;
        }
        // SourceTextCodes converts the trimmed text into s.text and sets why itself when it fails.
        if (hasText && !SourceTextCodes(Trim(rest.substr(bar + 1)), s.text, why))
            return false;
        r.strings.push_back(std::move(s));
        return true;
    }
    why = "unknown rules statement '" + std::string(keyword) + "'";
    return false;
}

// Writes r back as rules-block text in a fixed order: domains, rules, overrides, maps, domain
// table, strings, then "end". This order does not depend on the order the statements were read in.
// Absent rules give an empty string. Every line has the form ParseRuleStatement reads.
std::string WriteRuleBlock(const TSourceRules& r) {
    if (!r.present)
        return {};
    std::string out = r.user ? "rules user\n" : "rules\n";
    for (std::size_t d = 0; d < r.domainMatch.size(); ++d)
        out += "domain " + Hex(r.domainMatch[d]) + " " + Hex(r.domainAttr[d]) + "\n";
    // A default-constructed rule supplies the defaults for override, prefix and postfix, and a
    // field equal to its default is left out. For example, a rule that differs only in wrap=5 is
    // written as "rule 0x1 0x20 wrap=5".
    const TSourceRule none;
    for (const TSourceRule& rule : r.rules) {
        out += "rule " + Hex(rule.wDomain) + " " + Hex(rule.dwAttr);
        auto field = [&](const char* name, std::uint64_t v, std::uint64_t dflt) {
            if (v != dflt)
                out += std::string(" ") + name + "=" + std::to_string(v);
        };
        field("override", rule.wOverride, none.wOverride);
        field("prefix", rule.wPrefix, none.wPrefix);
        field("postfix", rule.wPostfix, none.wPostfix);
        field("indent", rule.bIndent, 0);
        field("fixlen", rule.bFixLen, 0);
        field("wrap", rule.wWrap, 0);
        field("reserved", rule.wReserved, 0);
        field("reserved2", rule.dwReserved2, 0);
        out += "\n";
    }
    for (const auto& table : r.overrides)
        out += "override:" + List(table) + "\n";
    if (!r.defaultMap.empty())
        out += "map default:" + List(r.defaultMap) + "\n";
    for (int i = 0; i < 3; ++i)
        if (!r.listMaps[i].empty())
            out += std::string("map ") + kListMapNames[i] + ":" + List(r.listMaps[i]) + "\n";
    for (const TSourceFontMap& m : r.fontMaps)
        out += "map height " + std::to_string(m.height) + ":" + List(m.map) + "\n";
    if (!r.domainTable.empty())
        out += "domain-table:" + List(r.domainTable) + "\n";
    for (const TSourceConstString& s : r.strings) {
        out += "string " + Hex(s.wFlags) + List(s.params);
        if (s.wFlags & kConstStrHasString)
            out += " | " + SourceTextOf(s.text);
        out += "\n";
    }
    return out + "end\n";
}

// Checks table sizes and every index between tables. Absent rules pass. Each failure puts a
// message prefixed with "rules: " into error.
bool CheckRules(const TSourceRules& r, std::string& error) {
    if (!r.present)
        return true;
    const std::size_t A = r.domainMatch.size(), R = r.rules.size(), L = r.overrides.size(),
                      S = r.strings.size(), B = r.defaultMap.size();
    auto fail = [&](const std::string& why) {
        error = "rules: " + why;
        return false;
    };
    // A user dictionary may hold only rules. Each rule may have no override, prefix, postfix,
    // fixlen or reserved words, a wrap that fits one byte, and a domain number below kUserDomains.
    // These limits match the 8-byte user rule that TagRuleItemBytes writes.
    if (r.user) {
        if (A || L || S || B || !r.domainTable.empty() || !r.fontMaps.empty() ||
            !r.listMaps[0].empty() || !r.listMaps[1].empty() || !r.listMaps[2].empty())
            return fail("a user dictionary's rules are rules only");
        for (const TSourceRule& rule : r.rules)
            if (rule.wOverride != kNone || rule.wPrefix != kNone || rule.wPostfix != kNone ||
                rule.bFixLen || rule.wReserved || rule.dwReserved2 || rule.wWrap > 0xFF ||
                (rule.wDomain != 0 && (rule.wDomain & kDomainNumberMask) >= kUserDomains))
                return fail("a user dictionary's rule has a domain (0-3), attributes, indent "
                            "and wrap (0-255) only");
        return R <= 0xFFFF ? true : fail("too many rules");
    }
    // Each count must fit the 16-bit count word that TagRuleItemBytes writes in front of its
    // table.
    if (A > 0xFFFF || R > 0xFFFF || L > 0xFFFF || B > 0xFFFF || S > 0xFFFF)
        return fail("a table has more than 65535 entries");
    // True when every word in v is below n; an empty vector passes.
    auto below = [](const std::vector<std::uint16_t>& v, std::size_t n) {
        for (std::uint16_t w : v)
            if (w >= n)
                return false;
        return true;
    };
    for (std::size_t i = 0; i < R; ++i) {
        const TSourceRule& rule = r.rules[i];
        const std::string n = "rule " + std::to_string(i) + ": ";
        // kNone means no reference; any other value must index an existing table or string. A
        // domain of 0 means none; otherwise its kDomainNumberMask bits index the domains, so with
        // two domains the number 2 fails.
        if (rule.wOverride != kNone && rule.wOverride >= L)
            return fail(n + "no such override table");
        if ((rule.wPrefix != kNone && rule.wPrefix >= S) ||
            (rule.wPostfix != kNone && rule.wPostfix >= S))
            return fail(n + "no such constant string");
        if (rule.wDomain != 0 && (rule.wDomain & kDomainNumberMask) >= A)
            return fail(n + "no such domain");
    }
    // Each override table has exactly one rule index per domain: A words, each below R.
    for (const auto& table : r.overrides)
        if (table.size() != A || !below(table, R))
            return fail("an override table has one rule number per domain");
    if (!below(r.defaultMap, R))
        return fail("the default map names a rule that does not exist");
    for (const auto& map : r.listMaps)
        if (!below(map, R))
            return fail("a list-type map names a rule that does not exist");
    // Each height map is exactly as long as the default map, with every entry a valid rule index.
    for (const TSourceFontMap& m : r.fontMaps)
        if (m.map.size() != B || !below(m.map, R))
            return fail("a height map has one rule number per tag of the default map");
    for (std::uint16_t w : r.domainTable)
        if (w != 0 && (w & kDomainNumberMask) >= A)
            return fail("the domain table names a domain that does not exist");
    // A string's words are the flags word, its parameters, and, when it has text, the text units
    // plus a terminating 0. For example, 2 parameters and 5 characters take 1 + 2 + 6 = 9 words. A
    // 0 inside the text is rejected because 0 ends the text in the item.
    for (const TSourceConstString& s : r.strings) {
        const std::size_t words =
            1 + s.params.size() + ((s.wFlags & kConstStrHasString) ? s.text.size() + 1 : 0);
        if (words > static_cast<std::size_t>(kConstStrWords) ||
            s.text.find(u'\0') != std::u16string::npos)
            return fail("a constant string fills more than 128 words or holds a 0");
    }
    return true;
}

// Builds the bytes of the rule item. The head starts with a count: the number of rules for a user
// dictionary, otherwise the number of selectors. Zero bytes pad the count up to kHeadFixedBytes,
// and then each head entry follows as a 0 word and a selector word. Only a user dictionary with
// more rules than selectors reaches the fallback selector 1. Absent rules produce the head alone.
std::vector<std::uint8_t> TagRuleItemBytes(const TSourceRules& r,
                                           const std::vector<std::uint16_t>& selectors) {
    CByteWriter w;
    const std::size_t head = r.user ? r.rules.size() : selectors.size();
    w.U16(static_cast<std::uint32_t>(head));
    w.Zeros(kHeadFixedBytes - 2);
    for (std::size_t t = 0; t < head; ++t) {
        w.U16(0);
        w.U16(t < selectors.size() ? selectors[t] : 1);
    }
    if (!r.present)
        return std::move(w.Data());
    if (r.user) {
        for (const TSourceRule& rule : r.rules) {
            // Each user rule takes 8 bytes: the domain and attributes written byte by byte with
            // the high byte first, then the indent byte and the low byte of wrap.
            w.U8(rule.wDomain >> 8);
            w.U8(rule.wDomain & 0xFF);
            for (int shift = 24; shift >= 0; shift -= 8)
                w.U8((rule.dwAttr >> shift) & 0xFF);
            w.U8(rule.bIndent);
            w.U8(rule.wWrap & 0xFF);
        }
        return std::move(w.Data());
    }
    // The system layout is the domain count, all match words, then all attribute words, followed
    // by the rule count and 22 bytes per rule.
    const std::size_t A = r.domainMatch.size();
    w.U16(static_cast<std::uint32_t>(A));
    for (std::uint16_t v : r.domainMatch)
        w.U16(v);
    for (std::uint16_t v : r.domainAttr)
        w.U16(v);
    w.U16(static_cast<std::uint32_t>(r.rules.size()));
    for (const TSourceRule& rule : r.rules) {
        w.U16(rule.wDomain);
        w.U32(rule.dwAttr);
        w.U16(rule.wReserved);
        w.U16(rule.wOverride);
        w.U16(rule.wPrefix);
        w.U16(rule.wPostfix);
        // The indent goes in the low byte and fixlen in the high byte, so indent 3 with fixlen 10
        // gives 0x0A03.
        w.U16(static_cast<std::uint32_t>(rule.bIndent | rule.bFixLen << 8));
        w.U16(rule.wWrap);
        w.U32(rule.dwReserved2);
    }
    auto words = [&](const std::vector<std::uint16_t>& v) {
        for (std::uint16_t x : v)
            w.U16(x);
    };
    // The tables follow one another without their own lengths; CheckRules has made each one A
    // words long.
    w.U16(static_cast<std::uint32_t>(r.overrides.size()));
    for (const auto& table : r.overrides)
        words(table);
    w.U16(static_cast<std::uint32_t>(r.defaultMap.size()));
    words(r.defaultMap);
    // The three list maps each carry their own count, in kListMapNames order.
    for (const auto& map : r.listMaps) {
        w.U16(static_cast<std::uint32_t>(map.size()));
        words(map);
    }
    w.U16(static_cast<std::uint32_t>(r.fontMaps.size()));
    // Each font map is its height word (the signed height cast to 16 bits) followed by its words,
    // without a length; CheckRules has made each one as long as the default map.
    for (const TSourceFontMap& m : r.fontMaps) {
        w.U16(static_cast<std::uint16_t>(m.height));
        words(m.map);
    }
    w.U16(static_cast<std::uint32_t>(r.domainTable.size()));
    words(r.domainTable);
    w.U16(static_cast<std::uint32_t>(r.strings.size()));
    // The 32-bit word follows the count only when there is at least one string. Each string is
    // then its flags, its parameters and, when it has text, the text units and a 0.
    if (!r.strings.empty()) {
        w.U32(0); // not used
        for (const TSourceConstString& s : r.strings) {
            w.U16(s.wFlags);
            words(s.params);
            if (s.wFlags & kConstStrHasString) {
                for (char16_t c : s.text)
                    w.U16(c);
                w.U16(0);
            }
        }
    }
    return std::move(w.Data());
}

} // namespace tools::dictbuild
