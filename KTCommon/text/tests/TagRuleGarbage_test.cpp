// Garbage rule items: counts past the item's end, references outside their
// tables, constant strings that do not fit their record, and random damage
// (the fuzz target's entry). Each loads as "no rules" or as valid tables, and
// no lookup reads outside them.
#include "DataFileTestSupport.h"
#include "TagRuleFuzzEntry.h"
#include "tools/DictBuilder.h"
#include "tools/RuleSource.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using tools::dictbuild::TSourceRules;

TSourceRules Rules(const std::string& block) {
    tools::dictbuild::TDictSource src;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::ParseDictSource(block, src, error)) << error;
    return src.rules;
}

/// Two domains, three rules using an override table and both strings, every map kind.
const char kValid[] = "rules\ndomain 3 1\ndomain 2 0x20\n"
                      "rule 0 0x100 override=0 prefix=0\nrule 0x101 0x400 postfix=1\nrule 0x201 0\n"
                      "override: 1 2\nmap default: 0 1 2\nmap quick: 2 2\n"
                      "map height 16: 2 1 0\ndomain-table: 0 1 0 0 1 1\n"
                      "string 0x0400 | ab\nstring 0x8400 7 | c\nend\n";

bool Loads(const Bytes& item, bool user = false) {
    CParsedTagRule rule;
    const bool ok = rule.Load(item.data(), item.size(), user);
    if (!ok) {
        const tagTagRuleInfo& t = rule.Tables();
        EXPECT_TRUE(t.Rules.empty() && t.DefaultMap.empty() && t.DomainTable.empty() &&
                    t.ConstStr.empty() && t.Override.empty() && t.DomainMatch.empty());
    }
    TagRuleExercise(rule, item.data(), item.size());
    return ok;
}

TEST(TagRuleGarbage, EveryCutOffItemLoadsAsNoRules) {
    const Bytes item = tools::dictbuild::TagRuleItemBytes(Rules(kValid), {1, 1});
    ASSERT_TRUE(Loads(item));
    for (std::size_t n = 0; n < item.size(); ++n)
        EXPECT_FALSE(Loads(Bytes(item.begin(), item.begin() + n))) << n;
    EXPECT_FALSE(Loads({}));
    EXPECT_FALSE(KTParseTagRuleItem(nullptr, 10, *std::make_unique<tagTagRuleInfo>()));
    // A head count that points past the item.
    Bytes head = item;
    head[0] = 0xFF;
    EXPECT_FALSE(Loads(head));
}

TEST(TagRuleGarbage, ReferencesOutsideTheirTablesLoadAsNoRules) {
    const struct {
        const char* what;
        std::function<void(TSourceRules&)> damage;
    } cases[] = {
        {"default map entry", [](TSourceRules& r) { r.defaultMap[1] = 3; }},
        {"list-type map entry", [](TSourceRules& r) { r.listMaps[0][0] = 9; }},
        {"font-height map entry", [](TSourceRules& r) { r.fontMaps[0].map[2] = 0xFFFF; }},
        {"override entry", [](TSourceRules& r) { r.overrides[0][1] = 3; }},
        {"override number", [](TSourceRules& r) { r.rules[0].wOverride = 1; }},
        {"prefix number", [](TSourceRules& r) { r.rules[0].wPrefix = 2; }},
        {"postfix number", [](TSourceRules& r) { r.rules[1].wPostfix = 0x7FFF; }},
        {"rule domain", [](TSourceRules& r) { r.rules[1].wDomain = 0x102; }},
        {"domain table word", [](TSourceRules& r) { r.domainTable[5] = 7; }},
    };
    for (const auto& c : cases) {
        TSourceRules r = Rules(kValid);
        c.damage(r);
        std::string error;
        EXPECT_FALSE(tools::dictbuild::CheckRules(r, error)) << c.what;
        EXPECT_FALSE(Loads(tools::dictbuild::TagRuleItemBytes(r, {}))) << c.what;
    }
}

TEST(TagRuleGarbage, ConstantStringsMustFitTheirRecord) {
    // Flag word + 126 codes + 0 fill the 128 words; one code more, or a 200-word string, does
    // not fit and the item loads as no rules.
    for (const auto& [codes, fits] :
         std::vector<std::pair<std::size_t, bool>>{{126, true}, {127, false}, {200, false}}) {
        TSourceRules r = Rules("rules\nrule 0 0 prefix=0\nmap default: 0\nend\n");
        r.strings.push_back({0x0400, {}, std::u16string(codes, u'x')});
        std::string error;
        EXPECT_EQ(tools::dictbuild::CheckRules(r, error), fits) << codes;
        EXPECT_EQ(Loads(tools::dictbuild::TagRuleItemBytes(r, {})), fits) << codes;
    }
    // With five parameter words 121 codes fit.
    TSourceRules r = Rules("rules\nend\n");
    r.strings.push_back({0xFC00, {1, 2, 3, 4, 5}, std::u16string(121, u'y')});
    EXPECT_TRUE(Loads(tools::dictbuild::TagRuleItemBytes(r, {})));
    r.strings.back().text += u'y';
    EXPECT_FALSE(Loads(tools::dictbuild::TagRuleItemBytes(r, {})));
    // A string count past the item, and a string without its terminating 0.
    Bytes item = tools::dictbuild::TagRuleItemBytes(Rules("rules\nstring 0x0400 | ab\nend\n"), {});
    item.pop_back();
    item.pop_back();
    EXPECT_FALSE(Loads(item));
}

TEST(TagRuleGarbage, UserItemsCutOffOrWithUnknownDomains) {
    const Bytes item =
        tools::dictbuild::TagRuleItemBytes(Rules("rules user\nrule 0x102 2\nrule 0 0\nend\n"), {});
    ASSERT_TRUE(Loads(item, true));
    for (std::size_t n = 0; n < item.size(); ++n)
        EXPECT_FALSE(Loads(Bytes(item.begin(), item.begin() + n), true)) << n;
    Bytes bad = item;
    bad[16 + 8 + 1] = 0x04; // rule 0's domain 0x104: past the four fixed domains
    EXPECT_FALSE(Loads(bad, true));
}

TEST(TagRuleGarbage, RandomDamageNeverReadsOutsideTheTables) {
    const Bytes item = tools::dictbuild::TagRuleItemBytes(Rules(kValid), {1, 1});
    std::mt19937 rng(40);
    for (int round = 0; round < 3000; ++round) {
        Bytes b = item;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f)
            b[rng() % b.size()] = static_cast<BYTE>(rng());
        if (rng() % 4 == 0)
            b.resize(rng() % b.size());
        TagRuleFuzzOne(b.data(), b.size());
    }
}

TEST(TagRuleGarbage, ADamagedItemOnTheUnitLoadsAsNoRulesAndTheNextItemStaysUnread) {
    // The item is followed by the patch item: the reader stops at the next item, so a string
    // count that runs on into it fails instead of reading the patch bytes as rules.
    Bytes item = tools::dictbuild::TagRuleItemBytes(Rules("rules\nstring 0x0400 | ab\nend\n"), {});
    item.resize(item.size() - 2); // the terminating 0 is gone
    while (item.size() % 16)      // no padding between the items
        item.insert(item.end(), {'a', 0});
    CDataFileHost host;
    const WORD no = host.Add("g.dat",
                             AssembleDataFile({{kt::dictfile::ITEM_TAGRULE, item},
                                               {kt::dictfile::ITEM_PATCH, Bytes(64, 0x41)}}),
                             0x100);
    host.Open();
    CKTTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    EXPECT_EQ(rule.Tables().bLoaded, 1);
    EXPECT_TRUE(rule.Tables().ConstStr.empty());
}

} // namespace
