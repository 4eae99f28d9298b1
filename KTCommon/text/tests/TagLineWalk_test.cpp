// Tag-line walks and the domain stack over built data files on an in-memory
// unit: the main text, an example block, nested explanations, the quick-view
// mode, the enlarged view, nine nested domains on an eight-deep stack, and the
// walks of user dictionaries.
#include "DataFileTestSupport.h"
#include "tools/DictBuilder.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/KTIdiomSearch.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Domains: 0 body, 1 example (kinds 2, 1024), 2 idiom (16), 3 explanation (32, attribute
// 0x20), 4 nested explanation (attribute bit 0x02, match bit 0x01), 5 deep. Tag t uses rule t:
// 0 head, 1 text, 2/3 example begin/end, 4/5 idiom begin/end, 6 attribute line, 7 answer line,
// 8/9 explanation, 10/11 nested explanation, 12/13 deep, 14 title, 15 XML line.
const char kRules[] = "rules\n"
                      "domain 0x1 1\ndomain 0x402 1\ndomain 0x10 2\ndomain 0x20 0x20\n"
                      "domain 0x21 0x22\ndomain 0x1 5\n"
                      "rule 0 0x100\nrule 0 0\n"
                      "rule 0x101 2\nrule 0x201 2\nrule 0x102 2\nrule 0x202 2\n"
                      "rule 0 0x22\nrule 0 0x8002\n"
                      "rule 0x103 2\nrule 0x203 2\nrule 0x104 2\nrule 0x204 2\n"
                      "rule 0x105 2\nrule 0x205 2\n"
                      "rule 0 0x40\nrule 0 0x202\n"
                      "map default: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
                      "domain-table: 0 1 3 2 1 0\n"
                      "end\n";

std::string Entry(std::initializer_list<int> tags) {
    std::string out = "entry\n";
    int n = 0;
    for (int t : tags)
        out += std::to_string(t) + "|line " + std::to_string(n++) + "\n";
    return out;
}

/// The lines a walk visits from `line` (in the unit of its kind's block when `block`), with
/// the domains open at that line.
std::vector<int> Walk(CKTTagRule& rule, WORD kind, DWORD entry, WORD line, bool forward,
                      bool block) {
    rule.InitTagRule();
    if (block)
        rule.SetEffectDom(rule.GetBgnDomain(kind), rule.GetEndDomain(kind));
    rule.BuildDomainStack(entry, static_cast<WORD>(line + 1));
    std::vector<int> lines;
    WORD flag = 0, out[kt::dictfile::kLineRoom] = {};
    while ((forward ? rule.GetNextTagLine(kind, &entry, &line, &flag, out)
                    : rule.GetPrevTagLine(kind, &entry, &line, &flag, out)) != 0xFFFF)
        lines.push_back(line);
    return lines;
}

class CWalkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string src = kRules;
        // Entry 0: a head, text, an example block with an attribute line, an idiom block.
        src += Entry({0, 1, 2, 1, 6, 1, 3, 1, 4, 1, 5, 1});
        // Entry 1: an explanation with a nested explanation; an answer line.
        src += Entry({0, 8, 1, 10, 1, 11, 1, 9, 7, 1});
        // Entry 2: nine nested domains around one line.
        src += Entry(
            {0, 12, 12, 12, 12, 12, 12, 12, 12, 12, 1, 13, 13, 13, 13, 13, 13, 13, 13, 13, 1});
        tools::dictbuild::TDictSource source;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseDictSource(src, source, error)) << error;
        Bytes file;
        ASSERT_TRUE(tools::dictbuild::BuildDictFile(source, file, error)) << error;
        no = host.Add("w.dat", file, 0x100);
        host.Open();
        rule.ReadTagRuleInfo(no);
        ASSERT_EQ(rule.Tables().Rules.size(), 16u);
    }

    std::vector<int> Forward(WORD kind, DWORD entry, WORD line, bool block = true) {
        return Walk(rule, kind, entry, line, true, block);
    }
    std::vector<int> Backward(WORD kind, DWORD entry, WORD line) {
        return Walk(rule, kind, entry, line, false, true);
    }

    CDataFileHost host;
    WORD no = 0;
    CKTTagRule rule{host.project};
};

using V = std::vector<int>;

TEST_F(CWalkFixture, MainTextVisitsEveryLaidOutLine) {
    EXPECT_EQ(Forward(0xFFFF, 0, 0, false), (V{1, 3, 5, 7, 9, 11}));
}

TEST_F(CWalkFixture, ExampleWalkListsExactlyItsBlock) {
    EXPECT_EQ(rule.GetBgnDomain(2), 0x101);
    EXPECT_EQ(Forward(2, 0, 2), (V{3, 5}));
    EXPECT_EQ(Backward(2, 0, 5), (V{3}));
    // The attribute line inside reports itself and the walk goes on.
    rule.InitTagRule();
    rule.SetEffectDom(0x101, 0x201);
    rule.BuildDomainStack(0, 4);
    DWORD entry = 0;
    WORD line = 3, flag = 0, out[kt::dictfile::kLineRoom] = {};
    EXPECT_EQ(rule.GetNextTagLine(2, &entry, &line, &flag, out), 1);
    EXPECT_EQ(line, 5);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(out[0], 4);
}

TEST_F(CWalkFixture, QuickViewPassesBordersButSkipsNotLaidOutLines) {
    rule.SetQVMode(1);
    EXPECT_EQ(Forward(2, 0, 2), (V{3, 5, 7, 9, 11}));
    rule.SetQVMode(0);
}

TEST_F(CWalkFixture, ExplanationWalkEntersNestedExplanations) {
    EXPECT_EQ(Forward(32, 1, 1), (V{2, 4, 6}));
    // Started inside the nested explanation: leaving it lowers the start depth, so the walk
    // stops on the enclosing explanation's next line and ends at its end.
    EXPECT_EQ(Forward(32, 1, 4), (V{6}));
}

TEST_F(CWalkFixture, AnAnswerLineIsDecodedIntoOut) {
    rule.InitTagRule();
    DWORD entry = 1;
    WORD line = 7, flag = 0, out[kt::dictfile::kLineRoom] = {};
    EXPECT_EQ(rule.GetNextTagLine(0xFFFF, &entry, &line, &flag, out), 1);
    EXPECT_EQ(line, 9);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(LineOf(out), Codes(u"line 8"));
}

TEST_F(CWalkFixture, NineNestedDomainsStayInTheStackAndTheNinthPushIsRefused) {
    EXPECT_EQ(Forward(0xFFFF, 2, 0, false), (V{10, 20}));
    rule.InitTagRule();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rule.PushDomain(static_cast<WORD>(0x101 + i)), 0);
    EXPECT_EQ(rule.PushDomain(0x10A), -1);
    EXPECT_EQ(rule.m_DomainStack.wCount, 8);
    EXPECT_EQ(rule.CurrDomain(), 0x108);
    EXPECT_EQ(rule.m_DomainStack.wCode[8], 0); // the spare slot above the top
    // Save and restore the stack (as the layout does at scroll anchors).
    TDomainStack saved;
    rule.PushStack(&saved);
    rule.EmptyStack();
    EXPECT_EQ(rule.PopDomain(), 0);
    EXPECT_EQ(rule.m_DomainStack.wCount, 0);
    rule.PopStack(&saved);
    EXPECT_EQ(rule.CurrDomain(), 0x108);
    EXPECT_EQ(rule.PopDomain(), 0x107);
    // A saved stack that claims more than eight codes is taken as eight.
    saved.wCount = 200;
    rule.PopStack(&saved);
    EXPECT_EQ(rule.m_DomainStack.wCount, 8);
}

TEST_F(CWalkFixture, EnlargedViewWalksNothing) {
    ASSERT_EQ(host.project->CreatePopWindow(0x100, 8), 1);
    DWORD entry = 0;
    WORD line = 0, flag = 0, out[kt::dictfile::kLineRoom] = {};
    EXPECT_EQ(rule.GetNextTagLine(0xFFFF, &entry, &line, &flag, out), 0xFFFF);
    line = 5;
    EXPECT_EQ(rule.GetPrevTagLine(0xFFFF, &entry, &line, &flag, out), 0xFFFF);
    EXPECT_EQ(line, 5);
    host.project->DestroyPopWindow();
}

TEST_F(CWalkFixture, BuildDomainStackStopsAtTheEntryEnd) {
    rule.BuildDomainStack(0, 9); // inside the idiom block
    EXPECT_EQ(rule.CurrDomain(), 0x102);
    rule.BuildDomainStack(0, 0xFFFF);
    EXPECT_TRUE(rule.DomainIsEmpty());
}

// ---- Idiom text: walks cross from idiom entry to idiom entry -------------------------------

/// An idiom search over entries 0..last: the next (previous) record is the next (previous)
/// entry; with `cycle` it always answers, wrapping around.
class CFakeIdiomSearch : public CKTSearch {
public:
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short) override {
        const DWORD e = EntryOf(from);
        if (e >= last && !cycle)
            return 0;
        return Put(out, e >= last ? 0 : e + 1);
    }
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short) override {
        const DWORD e = EntryOf(from);
        if (e == 0 && !cycle)
            return 0;
        return Put(out, e == 0 ? last : e - 1);
    }
    DWORD last = 2;
    bool cycle = false;

private:
    static DWORD EntryOf(tagEntryInfo* r) {
        return KTGetU32(reinterpret_cast<BYTE*>(r) + TKTEntryBytes::kEntryNo);
    }
    static unsigned long Put(tagEntryInfo* r, DWORD e) {
        KTPutU32(reinterpret_cast<BYTE*>(r) + TKTEntryBytes::kEntryNo, e);
        return 1;
    }
};

class CFakeCrossing : public IKTIdiomTextCrossing {
public:
    CKTSearch* IdiomSearch(CKTProject*, WORD) override { return &search; }
    DWORD IdiomRecordCount(CKTProject*, WORD) override { return count; }
    void SetIdiomEntry(CKTProject*, WORD, DWORD entry) override { told.push_back(entry); }
    CFakeIdiomSearch search;
    DWORD count = 3;
    std::vector<DWORD> told;
};

/// Three idiom entries (idiom begin, two lines, idiom end) of a dictionary whose idioms are
/// entries, shown in an idiom pop-up (text type 1).
class CIdiomWalk : public CWalkFixture {
protected:
    void SetUp() override {
        std::string src = kRules;
        for (int e = 0; e < 3; ++e)
            src += Entry({4, 1, 1, 5});
        tools::dictbuild::TDictSource source;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseDictSource(src, source, error)) << error;
        Bytes file;
        ASSERT_TRUE(tools::dictbuild::BuildDictFile(source, file, error)) << error;
        no = host.Add("i.dat", file, 0x200);
        host.Open();
        rule.ReadTagRuleInfo(no);
        TKTDictInfo info;
        info.m_DictID = 0x200;
        info.m_IdiomType = 1;
        CKTDictionaryApp::GetDefaultObject(host.project)->GetNewDictionary(&info, nullptr);
        ASSERT_EQ(host.project->CreatePopWindow(0x200, 1), 1);
        KTSetIdiomTextCrossing(&crossing);
    }
    void TearDown() override {
        KTSetIdiomTextCrossing(nullptr);
        host.project->DestroyPopWindow();
        CKTDictionaryApp::GetDefaultObject(host.project)->FreeObject();
    }
    /// (entry, line) pairs a kind-16 walk visits from a line.
    std::vector<std::pair<DWORD, int>> Visit(DWORD entry, WORD line, bool forward) {
        rule.InitTagRule();
        rule.SetEffectDom(rule.GetBgnDomain(16), rule.GetEndDomain(16));
        rule.BuildDomainStack(entry, static_cast<WORD>(line + 1));
        std::vector<std::pair<DWORD, int>> seen;
        WORD flag = 0, out[kt::dictfile::kLineRoom] = {};
        while ((forward ? rule.GetNextTagLine(16, &entry, &line, &flag, out)
                        : rule.GetPrevTagLine(16, &entry, &line, &flag, out)) != 0xFFFF &&
               seen.size() < 1000)
            seen.emplace_back(entry, line);
        return seen;
    }
    CFakeCrossing crossing;
};

using EL = std::vector<std::pair<DWORD, int>>;

TEST_F(CIdiomWalk, WalksCrossIntoTheNextAndPreviousIdiomEntries) {
    EXPECT_EQ(Visit(0, 0, true), (EL{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    EXPECT_EQ(crossing.told, (std::vector<DWORD>{1, 2}));
    crossing.told.clear();
    EXPECT_EQ(Visit(2, 2, false), (EL{{2, 1}, {1, 2}, {1, 1}, {0, 2}, {0, 1}}));
    EXPECT_EQ(crossing.told, (std::vector<DWORD>{1, 0}));
}

TEST_F(CIdiomWalk, ASearchThatAlwaysAnswersIsCrossedAtMostItsRecordCount) {
    // An example walk finds no line in these idiom entries, so it keeps crossing: with a search
    // that always answers it stops after the search's record count of crossings.
    crossing.search.cycle = true;
    crossing.count = 5;
    DWORD entry = 0;
    WORD line = 0, flag = 0, out[kt::dictfile::kLineRoom] = {};
    rule.InitTagRule();
    rule.SetEffectDom(rule.GetBgnDomain(2), rule.GetEndDomain(2));
    EXPECT_EQ(rule.GetNextTagLine(2, &entry, &line, &flag, out), 0xFFFF);
    EXPECT_EQ(crossing.told.size(), 5u);
    crossing.told.clear();
    entry = 1;
    line = 2;
    rule.InitTagRule();
    rule.SetEffectDom(rule.GetBgnDomain(2), rule.GetEndDomain(2));
    EXPECT_EQ(rule.GetPrevTagLine(2, &entry, &line, &flag, out), 0xFFFF);
    EXPECT_EQ(crossing.told.size(), 5u);
    // Outside the idiom pop-up the walk ends at the entry's border.
    host.project->DestroyPopWindow();
    EXPECT_EQ(Visit(0, 0, true), (EL{{0, 1}, {0, 2}}));
    ASSERT_EQ(host.project->CreatePopWindow(0x200, 1), 1);
}

/// The idiom search of a text object answering as the stand-in above (entries 0..2).
class CTextIdiomSearch : public CKTIdiomSearch {
public:
    explicit CTextIdiomSearch(CKTProject* project) : CKTIdiomSearch(project) { m_wCount = 3; }
    void StartSearch() override { m_wCount = 3; } // the pop-up starts its search
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short n) override {
        return records.GetNextRecord(out, from, n);
    }
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short n) override {
        return records.GetPrevRecord(out, from, n);
    }
    CFakeIdiomSearch records;
};

TEST_F(CIdiomWalk, WalksCrossThroughTheTextObjectOfTheCurrentWindow) {
    // The same file shown in the main window and in the idiom pop-up: a walk in the pop-up
    // crosses through the pop-up's text object and tells it the idiom entry reached.
    tagEntryInfo entry{};
    KTEntryInfoSetNull(&entry);
    entry.wDictID = 0x200;
    entry.dwEntryNo = 0;
    entry.wLineOffset = 0;
    host.project->DestroyPopWindow();
    CKTCommText mainText(host.project, host.decoder);
    mainText.InitText(&entry);
    ASSERT_EQ(host.project->CreatePopWindow(0x200, 1), 1);
    auto idiomText = std::make_unique<CKTCommText>(host.project, host.decoder);
    delete idiomText->m_pIdiomSearch;
    idiomText->m_pIdiomSearch = new CTextIdiomSearch(host.project);
    idiomText->InitText(&entry);
    EXPECT_EQ(Visit(0, 0, true), (EL{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    EXPECT_EQ(idiomText->GetStartPos().dwEntryNo, 2u);
    EXPECT_EQ(Visit(2, 2, false), (EL{{2, 1}, {1, 2}, {1, 1}, {0, 2}, {0, 1}}));
    EXPECT_EQ(idiomText->GetStartPos().dwEntryNo, 0u);
    EXPECT_EQ(mainText.GetStartPos().dwEntryNo, 0u);
    EXPECT_TRUE(crossing.told.empty());
    // Once the pop-up's text object is gone, walks end at the entry's border.
    idiomText.reset();
    EXPECT_EQ(Visit(0, 0, true), (EL{{0, 1}, {0, 2}}));
}

// ---- User dictionaries -----------------------------------------------------------------------

// Tag 0 head, 1 text, 2 example begin (domain 2), 3 example end, 4 a block's end line.
const char kUserRules[] = "rules user\nrule 0 0x100\nrule 0 0\nrule 0x102 2\nrule 0x202 2\n"
                          "rule 0 0x40000002\nend\n";

TEST(UserTagLineWalk, ExampleEntryWalksStopAtBlockEndsAndDomainEnds) {
    std::string src = kUserRules;
    src += Entry({0, 1, 4, 1});
    src += Entry({0, 2, 1, 1, 3, 1});
    tools::dictbuild::TDictSource source;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::ParseDictSource(src, source, error)) << error;
    Bytes file;
    ASSERT_TRUE(tools::dictbuild::BuildDictFile(source, file, error)) << error;
    CDataFileHost host;
    const WORD no = host.Add("u.dat", file, 0x3000);
    host.Open();
    CKTUCTagRule rule(host.project);
    rule.ReadTagRuleInfo(no);
    EXPECT_EQ(rule.IsEndLine(4), 1);
    EXPECT_EQ(rule.IsEndLine(2), 0);
    auto walk = [&](WORD kind, DWORD entry, WORD line) {
        return Walk(rule, kind, entry, line, true, true);
    };
    EXPECT_EQ(walk(1024, 0, 0), (V{1}));    // stops at the block's end line
    EXPECT_EQ(walk(1024, 1, 1), (V{2, 3})); // stops at the domain's end
    EXPECT_EQ(walk(2, 1, 1), (V{2, 3}));
    DWORD entry = 1;
    WORD line = 0, flag = 0, out[kt::dictfile::kLineRoom] = {};
    EXPECT_EQ(rule.GetPrevTagLine(2, &entry, &line, &flag, out), 0xFFFF);
    line = 3;
    rule.InitTagRule();
    rule.SetEffectDom(0x102, 0x202);
    rule.BuildDomainStack(1, 4);
    EXPECT_EQ(rule.GetPrevTagLine(2, &entry, &line, &flag, out), 1);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(rule.GetPrevTagLine(2, &entry, &line, &flag, out), 0xFFFF);
}

} // namespace
