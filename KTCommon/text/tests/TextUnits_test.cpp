// Where a laid-out unit begins: the idiom pop-up at the entry's first idiom
// (from a built phrase index) and on through the next idiom block, the title
// head of an example or explanation block entered in the main text, the top of
// the text when nothing laid out lies above the first line, and a layout that
// starts at a domain's begin or end line.
#include "HeadwordIndexSupport.h"
#include "TextLayoutTestSupport.h"

#include "KTCommon/Card.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTIdiomSearch.h"
#include "KTCommon/KTProject.h"
#include "tools/ExampleIndexBuilder.h"

#include <map>

namespace {

using namespace layouttest;

// Domains: 0 body (kinds 1, 2), 1 example (2, 1024; attribute 2), 2 idiom (1, 16; attribute
// 16), 3 explanation (32; attribute 32). Tags: 0 change line, 1/2 example begin/end, 3/4 idiom
// begin/end, 5/6 explanation begin/end, 7 title line, 8 phrase line and 9 a line that are no
// change lines, 10 a line that is not laid out.
const char kBlockRules[] = "rules\n"
                           "domain 0x3 1\ndomain 0x402 2\ndomain 0x11 0x10\ndomain 0x20 0x20\n"
                           "rule 0 0x1\n"
                           "rule 0x101 2\nrule 0x201 2\nrule 0x102 2\nrule 0x202 2\n"
                           "rule 0x103 2\nrule 0x203 2\n"
                           "rule 0 0x41\nrule 0 0x10010000\nrule 0 0\nrule 0 0x2\n"
                           "map default: 0 1 2 3 4 5 6 7 8 9 10\n"
                           "domain-table: 0 1 3 2 1 0\n"
                           "end\n";

class CTextUnits : public CLayoutFixture {
protected:
    void SetUp() override {
        CLayoutFixture::SetUp();
        rules = kBlockRules;
    }
    void TearDown() override {
        if (popUp)
            host.project->DestroyPopWindow();
        // As at a disconnect: the window objects (the list string bound to a dictionary) go
        // before the dictionaries.
        CKTProjectTestAccess::FreeWindowObjects(host.project);
        CKTDictionaryApp::GetDefaultObject(host.project)->FreeObject();
        CLayoutFixture::TearDown();
    }
    /// Registers the built file's dictionary; `window` not 0: shows it in that pop-up.
    void Dictionary(WORD window = 0, WORD idiomType = 0) {
        TKTDictInfo info;
        info.m_DictID = dictID;
        info.m_IdiomType = idiomType;
        info.m_FileMapNo = no;
        CKTDictionaryApp::GetDefaultObject(host.project)->GetNewDictionary(&info, &card);
        if (window) {
            ASSERT_EQ(host.project->CreatePopWindow(dictID, window), 1);
            popUp = true;
        }
    }
    /// (entry, line) of every tag line laid out in the main list, in order, once each.
    std::vector<std::pair<DWORD, int>> LaidOut() {
        std::vector<std::pair<DWORD, int>> out;
        for (tagTextDataNode* n : Nodes())
            if (out.empty() || out.back() != std::make_pair(n->dwEntryNo, int(n->wLineNo)))
                out.emplace_back(n->dwEntryNo, n->wLineNo);
        return out;
    }
    bool popUp = false;
    TKTCardInfo cardInfo;
    CKTCard card{&cardInfo, host.project}; // gives the dictionaries their list strings
};

using EL = std::vector<std::pair<DWORD, int>>;

/// The item 6 of a data file whose phrase index lists these (entry, line) phrases.
std::map<int, Bytes> PhraseIndex(std::initializer_list<std::pair<DWORD, WORD>> at) {
    std::vector<tools::dictbuild::TExample> phrases;
    for (const auto& [e, l] : at) {
        tools::dictbuild::TExample x;
        x.dwEntry = e;
        x.wLineOffset = l;
        x.text = "phrase";
        phrases.push_back(x);
    }
    tools::dictbuild::TBuiltExampleIndex built;
    std::string error;
    EXPECT_TRUE(tools::dictbuild::BuildExampleIndex({}, phrases, built, error)) << error;
    return {{6, tools::dictbuild::BuildIndexContainer({{4, built.bytes}}, 3)}};
}

TEST_F(CTextUnits, IdiomPopUpStartsAtTheFirstIdiomAndWalksIntoTheNext) {
    // Entry 1 has two idiom blocks (phrases at lines 3 and 7); entries 0 and 2 have phrases
    // of their own, so the search must keep to entry 1's run.
    const std::vector<TLine> entry{{0, "head"},  {0, "sense"}, {3, ""}, {8, "phrase one"},
                                   {0, "means"}, {4, ""},      {3, ""}, {8, "phrase two"},
                                   {9, "more"},  {4, ""}};
    BuildFile({entry, entry, entry}, PhraseIndex({{0, 3}, {1, 3}, {1, 7}, {2, 3}}));
    Dictionary(1);
    ASSERT_EQ(Lay(1, 400, 300), 0);
    EXPECT_EQ(text.GetStartPos().dwEntryNo, 1u);
    EXPECT_EQ(text.GetNodeMng()->m_pScrFirst->wLineNo, 3);
    EXPECT_EQ(text.GetIdiomSearch()->GetCount(), 2);
    // Both idiom blocks, and nothing of the entry before them.
    EXPECT_EQ(LaidOut(), (EL{{1, 3}, {1, 4}, {1, 7}, {1, 8}}));
    // The first idiom is the top of the text.
    EXPECT_EQ(text.LineUp(text.GetBodyLines()), -1);

    // An entry without idioms is shown from its own line.
    host.project->DestroyPopWindow();
    popUp = false;
    BuildFile({{{0, "head"}, {0, "text"}}}, PhraseIndex({{5, 1}}));
    Dictionary(1);
    ASSERT_EQ(Lay(0, 400, 300), 0);
    EXPECT_EQ(text.GetStartPos().dwEntryNo, 0u);
    EXPECT_EQ(text.GetIdiomSearch()->GetCount(), 0);
    EXPECT_EQ(LaidOut().front(), (std::pair<DWORD, int>{0, 0}));
}

TEST_F(CTextUnits, IdiomPopUpOfIdiomEntriesCrossesFromEntryToEntry) {
    // Idiom type 1: entry 0's idioms are entries 1-3 of their own, listed by the kanji phrase
    // index; the pop-up starts at the first and its walks cross into the others.
    const std::vector<TLine> idiom{{3, ""}, {8, "phrase"}, {4, ""}};
    tools::dictbuild::ByteVector kanji;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::BuildKanjiPhraseIndex({{0, {1, 2, 3}}}, 0, kanji, error))
        << error;
    BuildFile({{{0, "head"}, {0, "text"}}, idiom, idiom, idiom},
              {{6, tools::dictbuild::BuildIndexContainer({{2, kanji}}, 3)}});
    Dictionary(1, 1);
    ASSERT_EQ(Lay(0, 400, 300), 0);
    EXPECT_EQ(LaidOut(), (EL{{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(CTextUnits, IdiomPopUpTitleIsTheIdiomMarkAndTheHeadword) {
    // The title head holds the fixed prefix of the idiom type and the index line of the entry
    // the idioms belong to (for idiom type 1 the entry before the first idiom entry), with no
    // jump: never the shown entry's own title line.
    const std::vector<TLine> withIdioms{
        {0, "head"}, {0, "sense"}, {3, ""}, {8, "phrase one"}, {4, ""}};
    const std::vector<TLine> idiom{{3, ""}, {8, "phrase"}, {4, ""}};
    tools::dictbuild::ByteVector kanji;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::BuildKanjiPhraseIndex({{0, {1, 2}}}, 0, kanji, error)) << error;
    const struct {
        WORD idiomType;
        std::vector<WORD> prefix;
    } cases[] = {{0, {0x084D, 0x04DA, 0x0007, 0x0001}}, {1, {0x0754, 0x059B, 0x0007, 0x0001}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idiomType);
        if (c.idiomType == 0)
            BuildFile({withIdioms}, PhraseIndex({{0, 3}}));
        else
            BuildFile({{{0, "head"}, {0, "text"}}, idiom, idiom},
                      {{6, tools::dictbuild::BuildIndexContainer({{2, kanji}}, 3)}});
        Dictionary(1, c.idiomType);
        ASSERT_EQ(Lay(0, 400, 300), 0);
        ASSERT_EQ(text.GetTitleLines(), 1);
        std::vector<WORD> title;
        for (tagTextDataNode* n = text.GetNodeMng()->m_pTitleFirst; n; n = n->pNext) {
            for (int i = 0; n->wCodes[i]; ++i)
                title.push_back(n->wCodes[i]);
            if (n == text.GetNodeMng()->m_pTitleLast)
                break;
        }
        // The headword "head" as display codes, after the prefix.
        std::vector<WORD> expected = c.prefix;
        for (char ch : std::string("head"))
            expected.push_back(static_cast<WORD>(ch));
        EXPECT_EQ(title, expected);
        host.project->DestroyPopWindow();
        popUp = false;
    }
}

TEST_F(CTextUnits, BlockEnteredInTheMainTextShowsItsTitleLineAsTheTitleHead) {
    const struct {
        const char* what;
        std::vector<TLine> entry;
        WORD top;
        int title;      // line of the title head taken from before the top; -1: none
        int titleLines; // screen lines of the title head
    } cases[] = {
        {"example block",
         {{0, "head"}, {1, ""}, {7, "ex title"}, {0, "a"}, {0, "b"}, {2, ""}, {0, "after"}},
         4,
         2,
         1},
        {"explanation block",
         {{0, "head"}, {5, ""}, {7, "note"}, {0, "a"}, {0, "b"}, {6, ""}, {0, "after"}},
         3,
         2,
         1},
        {"explanation title behind a domain line",
         {{0, "head"}, {7, "outer title"}, {5, ""}, {0, "a"}, {6, ""}},
         3,
         -1,
         0},
        {"the top line is the title line",
         {{0, "head"}, {1, ""}, {7, "ex title"}, {0, "a"}, {2, ""}},
         2,
         -1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuildFile({c.entry});
        Dictionary();
        ASSERT_EQ(Lay(0, 400, 300, 1, c.top), 0);
        const tagTextDataNode* title = text.GetNodeMng()->m_pTitleFirst;
        EXPECT_EQ(text.GetTitleLines(), c.titleLines);
        if (c.title < 0)
            continue;
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->wLineNo, c.title);
        EXPECT_EQ(text.GetStartPos().wTitleLine, c.title);
        // The block's own lines follow, and nothing past its end.
        EXPECT_EQ(LaidOut().front().second, c.top);
        EXPECT_EQ(LaidOut().back().second, 4);
    }
}

TEST_F(CTextUnits, NothingLaidOutAboveTheFirstLineIsTheTopOfTheText) {
    std::vector<TLine> entry{{10, ""}, {10, ""}, {0, "first"}};
    for (int i = 0; i < 30; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    ASSERT_EQ(Lay(0, 240, 169, 1, 2), 0);
    const WORD shown = text.GetBodyLines();
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
    EXPECT_EQ(text.LineUp(shown), -1);
    int total = 0, first = 0, head = 0;
    text.GetCurrTextInfo(&total, &first, &head);
    EXPECT_EQ(std::make_tuple(total, first), std::make_tuple(int(ScreenLines().size()), 0));
    // One line down there is text above; one line up it is the top again.
    ASSERT_EQ(text.LineDown(shown), 0);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01);
    ASSERT_EQ(text.LineUp(shown), 0);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
    // A layout from a later line has text above it.
    ASSERT_EQ(Lay(0, 240, 169, 1, 5), 0);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01);
}

TEST_F(CTextUnits, LayoutFromADomainLineStartsAtTheBlocksFirstLine) {
    // Idiom blocks whose phrase lines are no change lines, as the demo's dictionary has them.
    BuildFile({{{9, "head"},
                {3, ""},
                {8, "alpha"},
                {4, ""},
                {3, ""},
                {8, "beta"},
                {9, "beta text"},
                {4, ""},
                {3, ""},
                {8, "gamma"},
                {4, ""}}});
    // From the end line of the first block the main text goes on at the next block's phrase.
    ASSERT_EQ(Lay(0, 400, 300, 1, 3), 0);
    EXPECT_EQ(LaidOut().front(), (std::pair<DWORD, int>{0, 5}));
    EXPECT_EQ(LaidOut().back(), (std::pair<DWORD, int>{0, 9}));
    // From a block's begin line the block itself is shown, from its phrase.
    ASSERT_EQ(Lay(0, 400, 300, 1, 4), 0);
    EXPECT_EQ(LaidOut(), (EL{{0, 5}, {0, 6}}));
    EXPECT_EQ(text.GetStartPos().wKind, 16);
}

TEST_F(CTextUnits, ExplanationPopUpOfCard2030ShowsTheIdiomBlockItsLineLiesIn) {
    // An explanation pop-up opened at the phrase line of an idiom block. For the card
    // numbered 0x2030 the unit is that idiom block (kind 16, its phrase and text); otherwise
    // it stays an explanation (kind 32) with no explanation domain open there, and the walk
    // finds no line after the phrase.
    BuildFile({{{0, "head"},
                {5, ""},
                {0, "note"},
                {6, ""},
                {3, ""},
                {8, "phrase"},
                {9, "idiom text"},
                {4, ""},
                {0, "after"}}});
    Dictionary(3);
    struct TCard {
        CKTProject* project;
        ~TCard() { project->SetSDCardNo(0); }
    } restore{host.project};
    for (const WORD card : {0x2030, 0}) {
        SCOPED_TRACE(card);
        host.project->SetSDCardNo(card);
        ASSERT_EQ(Lay(0, 400, 300, 1, 5), 0);
        if (card) {
            EXPECT_EQ(text.GetStartPos().wKind, 16);
            EXPECT_EQ(LaidOut(), (EL{{0, 5}, {0, 6}}));
        } else {
            EXPECT_EQ(text.GetStartPos().wKind, 32);
            EXPECT_EQ(LaidOut(), (EL{{0, 5}}));
        }
    }
}

TEST_F(CTextUnits, TextObjectWithoutArgumentsServesTheProcessProject) {
    CKTCommText own;
    EXPECT_EQ(own.m_pProject, CKTProject::GetDefaultObject());
    EXPECT_NE(own.GetIdiomSearch(), nullptr);
    EXPECT_NE(own.GetNodeMng(), nullptr);
}

} // namespace
