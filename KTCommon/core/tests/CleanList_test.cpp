// Tests of the clean-list rules: rule parsing, which rules apply, the three
// removal kinds, the repeated application of DoAllClean, and the set's own
// span removal with its 0x0001 mark rules.
#include <gtest/gtest.h>

#include "KTCommon/CleanList.h"

namespace {

class CTestRules : public CKTCleanListRuleSet {
public:
    using CKTCleanListRuleSet::WStrDelBetween;
    using CKTCleanListRuleSet::WStrDelMid;
};

std::u16string Clean(CKTCleanListRuleSet& rules, BYTE lang, BYTE search, std::u16string text, WORD* length = nullptr) {
    text.push_back(0);
    const WORD n = rules.CleanListString(lang, search, text.data(), 0);
    if (length != nullptr) *length = n;
    return std::u16string(text.c_str());
}

} // namespace

TEST(CleanList, RemovedCode) {
    CKTCleanListRuleSet rules;
    WCHAR definition[] = u"0xFF10, 65297\xFF0C 0x41 , 0xFFFF";
    EXPECT_EQ(rules.AddOneRule(1, 1, 0, definition), 1);
    EXPECT_EQ(rules.GetRule(0)->m_Codes, u"\xFF10\xFF11\x0041\xFFFF");
    EXPECT_EQ(rules.GetRule(0)->m_Defined, definition);
    WORD n = 0;
    EXPECT_EQ(Clean(rules, 1, 1, u"\xFF10xA\xFF11yA\xFFFFz\xFF10", &n), u"xy\xFFFFz"); // 0xFFFF removes nothing
    EXPECT_EQ(n, 4);
    EXPECT_EQ(Clean(rules, 1, 2, u"\xFF10xA"), u"\xFF10xA"); // other search type
    EXPECT_EQ(Clean(rules, 2, 1, u"\xFF10xA"), u"\xFF10xA"); // other language
}

TEST(CleanList, CodesEndAtAZero) {
    CKTCleanListRuleSet rules;
    rules.AddOneRule(1, 1, 0, u"0x41, 0, 0x42");
    EXPECT_EQ(rules.GetRule(0)->m_Codes, u"A");
    EXPECT_EQ(Clean(rules, 1, 1, u"ABAB"), u"BB");
}

TEST(CleanList, RemovedAttrKeepsTheText) {
    CKTCleanListRuleSet rules;
    rules.AddOneRule(1, 1, 1, u"0x41");
    EXPECT_TRUE(rules.GetRule(0)->m_Codes.empty());
    WORD n = 0;
    EXPECT_EQ(Clean(rules, 1, 1, u"ABC", &n), u"ABC");
    EXPECT_EQ(n, 3);
    rules.AddOneRule(1, 1, 9, u"0x41"); // an unknown kind removes nothing either
    EXPECT_EQ(Clean(rules, 1, 1, u"ABC"), u"ABC");
}

TEST(CleanList, RemovedBetweens) {
    CKTCleanListRuleSet rules;
    rules.AddOneRule(2, 3, 2, u"0x28, 0x29, 0x5B, 0x5D, 0x7B"); // the unpaired last code is ignored
    EXPECT_EQ(Clean(rules, 2, 3, u"a(b(x)d)e[f]g{h}"), u"aeg{h}");
    EXPECT_EQ(Clean(rules, 2, 3, u"a)b(x)"), u"a)b(x)"); // an early close leaves the later pair
}

TEST(CleanList, DoAllCleanAppliesMatchingRulesPerRule) {
    // Two rules of the same language and search type: each DoSpecifyClean applies both, so
    // DoAllClean applies both twice. A removal that only the second pass can finish shows it.
    CKTCleanListRuleSet rules;
    rules.AddOneRule(1, 1, 0, u"0x42");        // B
    rules.AddOneRule(1, 1, 2, u"0x28, 0x29");  // ( )
    std::u16string text = u"((B)B)x";
    text.push_back(0);
    rules.DoSpecifyClean(text.data(), 0, 5); // beyond the rules: nothing
    EXPECT_EQ(std::u16string(text.c_str()), u"((B)B)x");
    EXPECT_EQ(rules.DoAllClean(text.data(), 0), 1);
    EXPECT_EQ(std::u16string(text.c_str()), u"x");
}

TEST(CleanList, SpanRemovalOfTheSet) {
    struct {
        const char16_t* text;
        const char16_t* expected;
    } const cases[] = {
        {u"a<b<c>d>e", u"ae"},                            // nested begin inside a span: one removal
        {u"a>b<c>d", u"a>b<c>d"},                         // an early end wraps the depth: nothing closes
        {u"x\x0001<s>Ay", u"x\x0001" u"Ay"},              // mark kept before "A"
        {u"x\x0001<s>\x0001" u"Ay", u"x\x0001" u"Ay"},    // mark kept, the mark after goes
        {u"x\x0001<s>AAy", u"x\x0001" u"Ay"},             // "A" after, "A" second: the first "A" goes
        {u"A\x0001<s>y", u"A\x0001y"},                    // "A" before the mark
        {u"\x0004\x0001<s>\x0001y", u"\x0004\x0001y"},    // 0x0004 before the mark: the mark after goes
        {u"q<s>\x0001\xFF20", u"q\xFF20"},                // a control code after the mark: both go
        {u"*<s>\x0001y", u"*y"},                          // after "*" the mark goes with the span
        {u".<s>\x0001y", u".y"},
        {u"q<s>\x0001y", u"q\x0001y"},                    // otherwise only the span goes
        {u"<s>\x0001y", u"\x0001y"},                      // a span at the start has nothing before it
        {u"\x0001<s>y", u"y"},                            // mark at the very start: taken with the span
    };
    for (const auto& c : cases) {
        CTestRules rules;
        std::u16string text = c.text;
        text.push_back(0);
        rules.WStrDelMid(text.data(), u'<', u'>');
        EXPECT_EQ(std::u16string(text.c_str()), c.expected);
    }
    CTestRules rules;
    std::u16string text = u"a(b)c[d]e";
    text.push_back(0);
    const tagPairCode pairs[] = {{u'(', u')'}, {u'[', u']'}, {0xFFFF, 0xFFFF}, {u'a', u'e'}};
    rules.WStrDelBetween(text.data(), pairs);
    EXPECT_EQ(std::u16string(text.c_str()), u"ace");
}
