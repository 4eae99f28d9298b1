// The mark-up rules of a dictionary source: the `rules` block of
// vardelin-dictbuild's source format and the bytes of the rule item (item 11)
// it becomes. The item's layout is KTCommon/TagRuleLayout.h, shared with the
// engine's reader.
//
// Block (one statement a line; numbers decimal or 0x-hexadecimal):
//   rules [user]                   starts the block; "user" writes a user dictionary's form
//   domain MATCH ATTR              the next domain (numbered from 0): its match and attribute words
//   rule DOMAIN ATTR [FIELD=N ...] the next rule (numbered from 0); fields override, prefix,
//                                  postfix (default none), indent, fixlen, wrap, reserved,
//                                  reserved2 (default 0)
//   override: R R ...              the next override table: one rule number per domain
//   map default: R R ...           tag code t uses rule R_t
//   map quick|example|idiom: R ... the list-type maps (list types 1, 2, 3)
//   map height H: R R ...          the map of the main text at font pixel height H
//   domain-table: W W ...          the domain table (words 0-6 by text kind)
//   string FLAGS [P ...] [| TEXT]  the next constant string: flag word, its parameter words,
//                                  and with flag 0x0400 the text after "|" (\uXXXX escapes)
//   end                            ends the block
// A user dictionary's block holds only rules (DOMAIN, ATTR, indent, wrap); rule t serves tag t.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools::dictbuild {

struct TSourceRule {
    std::uint16_t wDomain = 0;
    std::uint32_t dwAttr = 0;
    std::uint16_t wReserved = 0;
    std::uint16_t wOverride = 0xFFFF;
    std::uint16_t wPrefix = 0xFFFF;
    std::uint16_t wPostfix = 0xFFFF;
    std::uint8_t bIndent = 0;
    std::uint8_t bFixLen = 0;
    std::uint16_t wWrap = 0;
    std::uint32_t dwReserved2 = 0;
    bool operator==(const TSourceRule&) const = default;
};

struct TSourceConstString {
    std::uint16_t wFlags = 0;
    std::vector<std::uint16_t> params; // one per parameter flag bit
    std::u16string text;               // with flag 0x0400
    bool operator==(const TSourceConstString&) const = default;
};

struct TSourceFontMap {
    std::int16_t height = 0;
    std::vector<std::uint16_t> map;
    bool operator==(const TSourceFontMap&) const = default;
};

struct TSourceRules {
    bool present = false; // the source has a rules block
    bool user = false;    // the user-dictionary form
    std::vector<std::uint16_t> domainMatch, domainAttr;
    std::vector<TSourceRule> rules;
    std::vector<std::vector<std::uint16_t>> overrides;
    std::vector<std::uint16_t> defaultMap;
    std::vector<std::uint16_t> listMaps[3]; // quick view, example entry, idiom text
    std::vector<TSourceFontMap> fontMaps;
    std::vector<std::uint16_t> domainTable;
    std::vector<TSourceConstString> strings;
    bool operator==(const TSourceRules&) const = default;
};

/// Parses one statement inside a rules block (not "rules" or "end"); false with a message.
bool ParseRuleStatement(std::string_view statement, TSourceRules& rules, std::string& why);
/// The block as source text, "rules" to "end" (empty when the source has none).
std::string WriteRuleBlock(const TSourceRules& rules);
/// Checks every count and reference of the block against the item's limits; false with a
/// message naming what is wrong.
bool CheckRules(const TSourceRules& rules, std::string& error);
/// The rule item: the library selector head (selectors[t] = library number from 1 of tag t)
/// and the rule tables. In the user form the head has one record per rule (tags without a
/// selector use library 1; the caller refuses selectors past the rules). Writes what it is
/// given, unchecked.
std::vector<std::uint8_t> TagRuleItemBytes(const TSourceRules& rules,
                                           const std::vector<std::uint16_t>& selectors);

/// TEXT of the source format as 16-bit codes (with the \\ and \uXXXX escapes); false with a
/// message.
bool SourceTextCodes(std::string_view text, std::u16string& out, std::string& why);
/// 16-bit codes as TEXT of the source format, read back unchanged by SourceTextCodes.
std::string SourceTextOf(const std::u16string& codes);

} // namespace tools::dictbuild
