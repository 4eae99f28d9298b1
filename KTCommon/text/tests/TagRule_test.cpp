// Mark-up rule tables: a hand-written item (golden vector for the reader and
// the builder), the rule lookups and their edge cases, the user-dictionary
// form, and items read through the engine from built data files on an
// in-memory unit (reload by file number, a file without the item).
#include "DataFileTestSupport.h"
#include "KTCommon/Card.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTText.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "TagRuleFuzzEntry.h"
#include "tools/DictBuilder.h"
#include "tools/RuleSource.h"

#include <gtest/gtest.h>

namespace {

using tools::dictbuild::TSourceRules;

/// Little-endian words appended to a byte vector, for hand-written items.
struct CHand {
    Bytes b;
    CHand& W(std::initializer_list<DWORD> words) {
        for (DWORD w : words) {
            b.push_back(static_cast<BYTE>(w));
            b.push_back(static_cast<BYTE>(w >> 8));
        }
        return *this;
    }
    CHand& D(DWORD v) { return W({v & 0xFFFF, v >> 16}); }
    CHand& Z(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

/// The golden item: one library selector; domains {match 3, attr 1} and {match 2, attr 0x20};
/// rule 0 a headword line (indent 2, fixed length 3, wrap 4); rule 1 opens domain 1 with
/// FIXLEN_LN, override table 0, prefix string 0 and postfix string 1; rule 2 an example line;
/// override table {2, 2}; default map {0, 1}; domain table {0, 1, 0, 0, 0, 1}; strings
/// {0x0400 "ab"} and {0x8400, 7, "c"}.
Bytes GoldenItem() {
    CHand h;
    h.W({1}).Z(14).W({0, 1}); // selector head
    h.W({2, 3, 2, 1, 0x20});  // domains
    h.W({3});                 // rules
    h.W({0}).D(0x100).W({0, 0xFFFF, 0xFFFF, 0xFFFF, 0x0302, 4}).D(0);
    h.W({0x101}).D(0x20000000).W({0, 0, 0, 1, 0x0501, 2}).D(0);
    h.W({0}).D(0x400).W({9, 0xFFFF, 0xFFFF, 0xFFFF, 0x0006, 0}).D(0xABCD);
    h.W({1, 2, 2});             // override table
    h.W({2, 0, 1});             // default map
    h.W({0, 0, 0});             // list-type maps
    h.W({0});                   // font-height maps
    h.W({6, 0, 1, 0, 0, 0, 1}); // domain table
    h.W({2}).D(0);              // strings
    h.W({0x0400, 'a', 'b', 0});
    h.W({0x8400, 7, 'c', 0});
    return h.b;
}

/// The same item as a rules block of the builder's source.
const char kGoldenBlock[] = "rules\n"
                            "domain 3 1\n"
                            "domain 2 0x20\n"
                            "rule 0 0x100 indent=2 fixlen=3 wrap=4\n"
                            "rule 0x101 0x20000000 override=0 prefix=0 postfix=1 indent=1 "
                            "fixlen=5 wrap=2\n"
                            "rule 0 0x400 indent=6 reserved=9 reserved2=0xABCD\n"
                            "override: 2 2\n"
                            "map default: 0 1\n"
                            "domain-table: 0 1 0 0 0 1\n"
                            "string 0x0400 | ab\n"
                            "string 0x8400 7 | c\n"
                            "end\n";

TSourceRules ParseBlock(const std::string& block) {
    tools::dictbuild::TDictSource src;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::ParseDictSource(block, src, error)) << error;
    return src.rules;
}

TEST(TagRuleItem, GoldenItemLoadsAsWritten) {
    const Bytes item = GoldenItem();
    CParsedTagRule rule;
    ASSERT_TRUE(rule.Load(item.data(), item.size(), false));
    const tagTagRuleInfo& t = rule.Tables();
    EXPECT_EQ(t.DomainMatch, (std::vector<WORD>{3, 2}));
    EXPECT_EQ(t.DomainAttr, (std::vector<WORD>{1, 0x20}));
    ASSERT_EQ(t.Rules.size(), 3u);
    EXPECT_EQ(t.Rules[1].wDomain, 0x101);
    EXPECT_EQ(t.Rules[1].dwAttr, 0x20000000u);
    EXPECT_EQ(t.Rules[1].wOverride, 0);
    EXPECT_EQ(t.Rules[1].wPostfix, 1);
    EXPECT_EQ(t.Rules[1].wIndent, 0x0501);
    EXPECT_EQ(t.Rules[2].wReserved, 9);
    EXPECT_EQ(t.Rules[2].dwReserved, 0xABCDu);
    EXPECT_EQ(t.Override, (std::vector<std::vector<WORD>>{{2, 2}}));
    EXPECT_EQ(t.DefaultMap, (std::vector<WORD>{0, 1}));
    EXPECT_EQ(t.DomainTable, (std::vector<WORD>{0, 1, 0, 0, 0, 1}));
    ASSERT_EQ(t.ConstStr.size(), 2u);
    EXPECT_EQ(t.ConstStr[1][0], 0x8400);
    EXPECT_EQ(t.ConstStr[1][1], 7);
    EXPECT_EQ(t.ConstStr[1][2], 'c');
    EXPECT_EQ(t.ConstStr[1][3], 0);
}

TEST(TagRuleItem, BuilderWritesTheGoldenItemAndReadsItsBlockBack) {
    const TSourceRules rules = ParseBlock(kGoldenBlock);
    EXPECT_EQ(tools::dictbuild::TagRuleItemBytes(rules, {1}), GoldenItem());
    EXPECT_EQ(ParseBlock(tools::dictbuild::WriteRuleBlock(rules)), rules);
}

TEST(TagRuleItem, ConstStringRecordsAndTheSharedBuffer) {
    EXPECT_EQ(CKTTagRule::GetConstStrFlagNo(0x0400), 0);
    EXPECT_EQ(CKTTagRule::GetConstStrFlagNo(0x8400), 1);
    EXPECT_EQ(CKTTagRule::GetConstStrFlagNo(0xF800), 5);
    const Bytes item = GoldenItem();
    CParsedTagRule rule;
    ASSERT_TRUE(rule.Load(item.data(), item.size(), false));
    // Flags 0x0400: the string right after the flag word.
    const WORD* pre = rule.GetTagPrevfix(1);
    ASSERT_NE(pre, nullptr);
    EXPECT_EQ(pre[0], 0x0400);
    EXPECT_EQ(pre[1], 'a');
    EXPECT_EQ(pre[2], 'b');
    EXPECT_EQ(pre[3], 0);
    // Flags 0x8400: one parameter word, then the string; the same buffer now holds it.
    const WORD* post = rule.GetTagPostfix(1);
    EXPECT_EQ(post, pre);
    EXPECT_EQ(post[0], 0x8400);
    EXPECT_EQ(post[1], 7);
    EXPECT_EQ(post[2], 'c');
    EXPECT_EQ(post[3], 0);
    EXPECT_EQ(rule.GetTagPrevfix(0), nullptr);
}

TEST(TagRuleLookup, BgnDomainReadsTheDomainTableByKind) {
    // Domain table words 0-5 name domains 1..6 (the kind's index + 1).
    TSourceRules r;
    r.present = true;
    for (int d = 0; d < 8; ++d) {
        r.domainMatch.push_back(1);
        r.domainAttr.push_back(1);
    }
    r.domainTable = {1, 2, 3, 4, 5, 6};
    const Bytes item = tools::dictbuild::TagRuleItemBytes(r, {});
    CParsedTagRule rule;
    ASSERT_TRUE(rule.Load(item.data(), item.size(), false));
    const struct {
        WORD kind, bgn;
    } cases[] = {{2, 0x102}, {32, 0x103},   {16, 0x104}, {1024, 0x105}, {0x80, 0x106},
                 {8, 0x106}, {0x88, 0x106}, {1, 0x101},  {4, 0x101},    {0xFFFF, 0x106}};
    for (const auto& c : cases) {
        EXPECT_EQ(rule.GetBgnDomain(c.kind), c.bgn) << c.kind;
        EXPECT_EQ(rule.GetEndDomain(c.kind), (c.bgn & 0xFF) | 0x200) << c.kind;
    }
    // A zero word, and a table too short for the kind, give no domain.
    r.domainTable = {0, 2};
    const Bytes shortItem = tools::dictbuild::TagRuleItemBytes(r, {});
    CParsedTagRule shortRule;
    ASSERT_TRUE(shortRule.Load(shortItem.data(), shortItem.size(), false));
    EXPECT_EQ(shortRule.GetBgnDomain(1), 0);
    EXPECT_EQ(shortRule.GetBgnDomain(2), 0x102);
    EXPECT_EQ(shortRule.GetBgnDomain(8), 0);
}

/// Rules for the override cases: tag t uses rule t. Rule 0 overrides through table 0, rule 1
/// has no override; table 0 sends every domain to rule 2, whose table 1 sends domain 1 to
/// rule 3 and the others to rule 4; rules 3 and 4 use table 2, which sends domain 3 to 5.
const char kOverrideBlock[] = "rules\n"
                              "domain 1 1\ndomain 1 2\ndomain 1 3\ndomain 1 4\n"
                              "rule 0 0x1 override=0 indent=1 fixlen=9\n"
                              "rule 0 0x2 indent=2\n"
                              "rule 0 0x20000004 override=1 indent=3 fixlen=7\n"
                              "rule 0 0x8 override=2 indent=4\n"
                              "rule 0 0x10 override=2 indent=5\n"
                              "rule 0 0x20 indent=6\n"
                              "override: 2 2 2 2\n"
                              "override: 4 3 4 4\n"
                              "override: 0 0 0 5\n"
                              "map default: 0 1 2\n"
                              "end\n";

TEST(TagRuleLookup, DomainOverridesTakeTheTopThreeDomainsInnermostFirst) {
    const Bytes item = tools::dictbuild::TagRuleItemBytes(ParseBlock(kOverrideBlock), {});
    CParsedTagRule rule;
    ASSERT_TRUE(rule.Load(item.data(), item.size(), false));
    // Empty stack: the list-type rule itself.
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0x1u);
    // Top domain 0: rule 2; the level below is the bottom (n = 0): stop.
    rule.PushDomain(0x100);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0x20000004u);
    // Stack {1, 0}: top 0 -> rule 2, below it domain 1 -> rule 3 through rule 2's table.
    rule.InitTagRule();
    rule.PushDomain(0x101);
    rule.PushDomain(0x100);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0x8u);
    // Stack {3, 1, 0}: ... then domain 3 -> rule 5 through rule 3's table.
    rule.InitTagRule();
    for (WORD d : {0x103, 0x101, 0x100})
        rule.PushDomain(d);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0x20u);
    EXPECT_EQ(rule.BEGIN_INDENT(0), 6);
    // Four stacked {3, 2, 1, 0}: the lowest (3) never takes part: 0 -> 2, 1 -> 3, 2 -> 0... the
    // third step reads domain 2 of table 2 (rule 0), not domain 3.
    rule.InitTagRule();
    for (WORD d : {0x103, 0x102, 0x101, 0x100})
        rule.PushDomain(d);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 0x1u);
    // A rule without an override table is never overridden.
    EXPECT_EQ(rule.GET_TAG_ATTR(1), 0x2u);
    // GetFixLen: the FIXLEN_LN test goes through the override (rule 2 has it, rule 0 not), the
    // length is the list-type rule's high byte (9, not rule 2's 7).
    rule.InitTagRule();
    rule.PushDomain(0x100);
    EXPECT_EQ(rule.GetFixLen(0), 9);
    rule.InitTagRule();
    EXPECT_EQ(rule.GetFixLen(0), 0xFFFF);
    // A tag outside the map gives the all-zero rule.
    EXPECT_EQ(rule.GET_TAG_ATTR(3), 0u);
    EXPECT_EQ(rule.ISDOMAIN(0xFFFE), 0);
    EXPECT_EQ(rule.GetTagPrevfix(7), nullptr);
}

TEST(TagRuleLookup, ListTypeAndFontHeightMaps) {
    CDataFileHost host; // the project answers the font height
    const short height = static_cast<short>(host.project->GetFontHeight());
    TSourceRules r = ParseBlock("rules\nrule 0 1\nrule 0 2\nrule 0 4\nrule 0 8\nrule 0 16\n"
                                "map default: 0\nmap example: 2\nend\n");
    r.fontMaps = {{static_cast<std::int16_t>(height + 1), {4}}, {height, {3}}, {height, {1}}};
    const Bytes item = tools::dictbuild::TagRuleItemBytes(r, {});
    struct CProjectRule : CKTTagRule {
        explicit CProjectRule(CKTProject* p) : CKTTagRule(p) {}
    } rule(host.project);
    rule.m_TagRuleInfo.bLoaded = 1;
    ASSERT_TRUE(KTParseTagRuleItem(item.data(), item.size(), rule.m_TagRuleInfo));
    // Main text: the first map of the font's height.
    rule.SetActTagListType(0);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 8u);
    // Quick view (no map of its own): the default map; example entries: their map.
    rule.SetActTagListType(1);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 1u);
    rule.SetActTagListType(2);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 4u);
    rule.SetActTagListType(7);
    EXPECT_EQ(rule.GET_TAG_ATTR(0), 1u);
}

TEST(TagRuleUser, FixedTablesIdentityMapAndDomains) {
    const TSourceRules r = ParseBlock("rules user\nrule 0 0x100 indent=2 wrap=3\n"
                                      "rule 0x102 0\nrule 0x202 0\nrule 0 0x40000002\nend\n");
    const Bytes item = tools::dictbuild::TagRuleItemBytes(r, {2});
    // Head count = rule count; records big-endian after 16 + 4 x 4 bytes.
    EXPECT_EQ(item[0], 4);
    EXPECT_EQ(item[18], 2); // tag 0's library, as given
    EXPECT_EQ(item[22], 1); // tags without a selector: library 1
    const std::size_t at = 16 + 4 * 4;
    EXPECT_EQ(Bytes(item.begin() + at, item.begin() + at + 8),
              (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x03}));
    CParsedTagRule rule;
    ASSERT_TRUE(rule.Load(item.data(), item.size(), true));
    for (WORD t = 0; t < 4; ++t)
        EXPECT_EQ(rule.ListTypeRule(t).dwAttr, r.rules[t].dwAttr) << t;
    const tagTagRule first = rule.ListTypeRule(0);
    EXPECT_EQ(first.wIndent, 2);
    EXPECT_EQ(first.wWrapIndent, 3);
    EXPECT_EQ(first.wOverride, 0xFFFF);
    EXPECT_EQ(first.wPrefix, 0xFFFF);
    EXPECT_EQ(rule.GetBgnDomain(2), 0x102);
    EXPECT_EQ(rule.GetBgnDomain(1024), 0x102);
    EXPECT_EQ(rule.GetBgnDomain(32), 0);
    EXPECT_EQ(rule.DomainMatchData(2), 0x403);
    EXPECT_EQ(rule.DomainAttr(2), 2);
}

// ---- Through the engine: built data files on an in-memory unit ----------------------------

Bytes BuiltFile(const std::string& rules, const char* line = "1|word") {
    tools::dictbuild::TDictSource src;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::ParseDictSource(rules + "entry\n" + line + "\n", src, error))
        << error;
    Bytes out;
    EXPECT_TRUE(tools::dictbuild::BuildDictFile(src, out, error)) << error;
    return out;
}

TEST(TagRuleFile, ReadThroughTheEngineAndReloadedPerFile) {
    CDataFileHost host;
    const WORD a = host.Add("a.dat", BuiltFile(kGoldenBlock), 0x100);
    const WORD b =
        host.Add("b.dat", BuiltFile("rules\nrule 0 0x400\nmap default: 0 0\nend\n"), 0x101);
    const WORD none = host.Add("c.dat", BuiltFile("", "1|a\n3|b\n3|c"), 0x102);
    host.Open();
    CKTTagRule rule(host.project);
    rule.ReadTagRuleInfo(a);
    EXPECT_EQ(rule.Tables().Rules.size(), 3u);
    EXPECT_EQ(rule.GetBgnDomain(0x80), 0x101);
    EXPECT_EQ(rule.Tag_GetTagCode(0, 0), 1);
    EXPECT_EQ(rule.Tag_GetTagCode(0, 1), 0xFFFF);
    // Another file reloads (a pop-up level's object shared by two dictionaries).
    rule.ReadTagRuleInfo(b);
    EXPECT_EQ(rule.m_wFileNo, b);
    EXPECT_EQ(rule.Tables().Rules.size(), 1u);
    EXPECT_EQ(rule.EX_LN(1), 0x400u);
    // A file whose item holds the library selectors only: no rules.
    rule.ReadTagRuleInfo(none);
    EXPECT_TRUE(rule.Tables().Rules.empty());
    EXPECT_EQ(rule.Tables().bLoaded, 1);
    EXPECT_EQ(rule.GET_TAG_ATTR(1), 0u);
    // Without rules the main text shows every line.
    DWORD entry = 0;
    WORD line = 0, flag = 0, out[kt::dictfile::kLineRoom] = {};
    rule.InitTagRule();
    EXPECT_EQ(rule.GetNextTagLine(0xFFFF, &entry, &line, &flag, out), 3);
    EXPECT_EQ(rule.GetNextTagLine(0xFFFF, &entry, &line, &flag, out), 3);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(rule.GetNextTagLine(0xFFFF, &entry, &line, &flag, out), 0xFFFF);
}

TEST(TagRuleFile, MissingItemLoadsAsNoRules) {
    CDataFileHost host;
    const WORD no =
        host.Add("m.dat", AssembleDataFile({{kt::dictfile::ITEM_TEXT, Bytes(16, 0)}}), 0x100);
    host.Open();
    CKTTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    EXPECT_EQ(rule.Tables().bLoaded, 1);
    EXPECT_TRUE(rule.Tables().Rules.empty());
    EXPECT_EQ(rule.GetBgnDomain(2), 0);
}

TEST(TagRuleFile, UserDictionaryRulesAndSelectorsFromTheBuilder) {
    CDataFileHost host;
    // Tag 1 uses word library 2: the user form's head still covers it.
    const std::string src = "library 2: 1\nrules user\nrule 0 0\nrule 0 0x100\nend\n";
    const WORD no = host.Add("u.dat", BuiltFile(src, "1|hello world"), 0x100);
    host.Open();
    CKTUCTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    EXPECT_EQ(rule.HW_LN(1), 0x100u);
    EXPECT_EQ(rule.GetBgnDomain(2), 0x102);
    WORD line[kt::dictfile::kLineRoom] = {};
    host.decoder->GetAbsLine(no, 0, 0, line);
    EXPECT_EQ(LineOf(line), Codes(u"hello world"));
    // A selector past the user rules is refused by the builder.
    tools::dictbuild::TDictSource bad;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::ParseDictSource("library 2: 5\nrules user\nrule 0 0\nend\n"
                                                  "entry\n5|x\n",
                                                  bad, error));
    Bytes out;
    EXPECT_FALSE(tools::dictbuild::BuildDictFile(bad, out, error));
}

TEST(TagRuleFile, APopUpLevelsObjectFollowsItsDictionaryAndIsForgottenWhenTheLevelCloses) {
    CDataFileHost host;
    const WORD a = host.Add("a.dat", BuiltFile(kGoldenBlock), 0x100);
    const WORD b =
        host.Add("b.dat", BuiltFile("rules\nrule 0 0x400\nmap default: 0 0\nend\n"), 0x101);
    host.Open();
    TKTCardInfo cardInfo;
    CKTCard card(&cardInfo, host.project);
    CKTDictionaryApp* dicts = CKTDictionaryApp::GetDefaultObject(host.project);
    auto dictionary = [&](WORD id, WORD fileNo) {
        TKTDictInfo info;
        info.m_DictID = id;
        info.m_FileMapNo = fileNo;
        return dicts->GetNewDictionary(&info, &card);
    };
    CKTDictionary* da = dictionary(0x100, a);
    CKTDictionary* db = dictionary(0x101, b);
    ASSERT_EQ(host.project->CreatePopWindow(0x100, 2), 1);
    auto* ra = dynamic_cast<CKTTagRule*>(da->GetTagRule(0x100, 1));
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->Tables().Rules.size(), 3u);
    // The level's one object serves both dictionaries, with the tables of the one asking.
    auto* rb = dynamic_cast<CKTTagRule*>(db->GetTagRule(0x101, 1));
    EXPECT_EQ(rb, ra);
    EXPECT_EQ(rb->Tables().Rules.size(), 1u);
    EXPECT_EQ(da->GetTagRule(0x100, 1), ra);
    EXPECT_EQ(ra->m_wFileNo, a);
    EXPECT_EQ(ra->Tables().Rules.size(), 3u);
    // Closing the level deletes it: neither dictionary keeps the pointer, and the next level
    // gets a new object.
    host.project->DestroyPopWindow();
    ASSERT_EQ(host.project->CreatePopWindow(0x101, 2), 1);
    auto* again = dynamic_cast<CKTTagRule*>(db->GetTagRule(0x101, 1));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_wFileNo, b);
    EXPECT_EQ(again, host.project->GetDefaultTagRule(0x101, 1)); // the new level's object
    host.project->DestroyPopWindow();
    dicts->FreeObject();
}

TEST(TagRuleFile, APopUpLevelsTextViewIsForgottenByEveryDictionaryWhenTheLevelCloses) {
    CDataFileHost host;
    const WORD a = host.Add("a.dat", BuiltFile(kGoldenBlock), 0x100);
    const WORD b =
        host.Add("b.dat", BuiltFile("rules\nrule 0 0x400\nmap default: 0 0\nend\n"), 0x101);
    host.Open();
    TKTCardInfo cardInfo;
    CKTCard card(&cardInfo, host.project);
    CKTDictionaryApp* dicts = CKTDictionaryApp::GetDefaultObject(host.project);
    auto dictionary = [&](WORD id, WORD fileNo) {
        TKTDictInfo info;
        info.m_DictID = id;
        info.m_FileMapNo = fileNo;
        return dicts->GetNewDictionary(&info, &card);
    };
    CKTDictionary* da = dictionary(0x100, a);
    CKTDictionary* db = dictionary(0x101, b);
    ASSERT_EQ(host.project->CreatePopWindow(0x100, 2), 1);
    CKTTextViewDataMng* shared = da->GetTextViewDataMng(0x100, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(db->GetTextViewDataMng(0x101, 1), shared); // one model for the level
    // The level closes with the window of 0x100: 0x101 must not keep the deleted model.
    host.project->DestroyPopWindow();
    ASSERT_EQ(host.project->CreatePopWindow(0x101, 2), 1);
    CKTTextViewDataMng* next = db->GetTextViewDataMng(0x101, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next, host.project->GetDefaultTextViewDataMng(0x101, 1));
    EXPECT_EQ(next->GetInvertFlag(), 0); // a live model (a freed one trips the sanitizer)
    host.project->DestroyPopWindow();
    dicts->FreeObject();
}

TEST(TagRuleFile, APopUpLevelsTextObjectIsForgottenByEveryDictionaryWhenTheLevelCloses) {
    CDataFileHost host;
    const WORD a = host.Add("a.dat", BuiltFile(kGoldenBlock), 0x100);
    const WORD b =
        host.Add("b.dat", BuiltFile("rules\nrule 0 0x400\nmap default: 0 0\nend\n"), 0x101);
    host.Open();
    TKTCardInfo cardInfo;
    CKTCard card(&cardInfo, host.project);
    CKTDictionaryApp* dicts = CKTDictionaryApp::GetDefaultObject(host.project);
    auto dictionary = [&](WORD id, WORD fileNo) {
        TKTDictInfo info;
        info.m_DictID = id;
        info.m_FileMapNo = fileNo;
        return dicts->GetNewDictionary(&info, &card);
    };
    CKTDictionary* da = dictionary(0x100, a);
    CKTDictionary* db = dictionary(0x101, b);
    ASSERT_EQ(host.project->CreatePopWindow(0x100, 2), 1);
    CKTText* shared = da->GetText(0x100, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(db->GetText(0x101, 1), shared); // one text object for the level
    // The level closes with the window of 0x100: 0x101 must not keep the deleted object.
    host.project->DestroyPopWindow();
    ASSERT_EQ(host.project->CreatePopWindow(0x101, 2), 1);
    CKTText* next = db->GetText(0x101, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next, host.project->GetDefaultText(0x101, 1));
    // A live object (a freed one trips the sanitizer).
    auto* live = dynamic_cast<CKTCommText*>(next);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->GetStateFlags(), 0);
    host.project->DestroyPopWindow();
    dicts->FreeObject();
}

} // namespace
