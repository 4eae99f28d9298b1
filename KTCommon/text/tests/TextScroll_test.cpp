// Scrolling laid-out text: line and page moves against the ends of the
// entry, a round trip of k lines down and k lines up, text laid out in front
// of the head while scrolling back, and a font switch that keeps the top tag
// line.
#include "TextLayoutTestSupport.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"

#include <set>

namespace {

using namespace layouttest;

class CTextScroll : public CLayoutFixture {
protected:
    /// 60 tag lines; every fifth one wraps onto a second screen line (240 pixels).
    void SetUp() override {
        CLayoutFixture::SetUp();
        std::vector<TLine> entry;
        for (int i = 0; i < 60; ++i)
            entry.push_back({0, i % 5 == 0 ? "long line " + std::to_string(i) +
                                                 " aaaa bbbb cccc dddd eeee ffff gggg"
                                           : "line " + std::to_string(i)});
        BuildFile({entry});
    }
    /// {top tag line, screen offset, first shown node's x}.
    std::tuple<int, int, int> Top() {
        const auto& pos = text.GetStartPos();
        return {pos.wTopLine, pos.wScrOffset, text.GetNodeMng()->m_pScrFirst->wX};
    }
};

TEST_F(CTextScroll, LinesDownThenUpRestoreTheTop) {
    ASSERT_EQ(Lay(0, 240, 169), 0);
    const WORD shown = text.GetBodyLines();
    ASSERT_EQ(shown, 10);
    for (int k : {1, 3, 17, 40}) {
        const auto before = Top();
        tagTextDataNode* first = text.GetNodeMng()->m_pScrFirst;
        for (int i = 0; i < k; ++i)
            ASSERT_EQ(text.LineDown(shown), 0) << k << " " << i;
        for (int i = 0; i < k; ++i)
            ASSERT_EQ(text.LineUp(shown), 0) << k << " " << i;
        EXPECT_EQ(Top(), before) << k;
        EXPECT_EQ(text.GetNodeMng()->m_pScrFirst, first);
    }
    EXPECT_EQ(text.LineUp(shown), -1); // the first screen line of the unit
}

TEST_F(CTextScroll, PagesReachTheEndAndTheTop) {
    ASSERT_EQ(Lay(0, 240, 169), 0);
    const WORD shown = text.GetBodyLines();
    int pages = 0;
    while (text.PageDown(shown) == 0)
        ASSERT_LT(++pages, 100);
    EXPECT_GT(pages, 3);
    CKTNodeMng* mng = text.GetNodeMng();
    EXPECT_TRUE(mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM);
    EXPECT_EQ(mng->m_pScrLast->wLineNo, 59);
    EXPECT_EQ(text.GetStateFlags() & 0x02, 0);
    EXPECT_EQ(text.LineDown(shown), -1);
    while (text.PageUp(shown) == 0)
        ASSERT_GT(pages--, -100);
    EXPECT_EQ(std::get<0>(Top()), 0);
    EXPECT_TRUE(mng->m_pScrFirst->wLinkFlag & TD_LNK_TOP);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
}

TEST_F(CTextScroll, ScrollingBackLaysOutTheLinesBeforeTheHead) {
    // Built from tag line 20: nothing before it is laid out until the window moves up.
    ASSERT_EQ(Lay(0, 240, 169, 1, 20), 0);
    CKTNodeMng* mng = text.GetNodeMng();
    EXPECT_EQ(mng->m_pHead->wLineNo, 20);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01);
    ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
    EXPECT_EQ(std::get<0>(Top()), 19);
    EXPECT_EQ(mng->m_pHead->wLineNo, 19);
    ASSERT_EQ(text.PageUp(text.GetBodyLines()), 0);
    // Ten screen lines before line 19: 18 down to 11, both of line 15 and the second one of
    // line 10, whose tag line came in front as a whole.
    EXPECT_EQ(mng->m_pHead->wLineNo, 10);
    EXPECT_EQ(std::get<0>(Top()), 10);
    EXPECT_GT(std::get<1>(Top()), 0);
    EXPECT_EQ(mng->m_pScrFirst, mng->m_pHead->pNext);
    int total = 0, first = 0, head = 0;
    text.GetCurrTextInfo(&total, &first, &head);
    EXPECT_EQ(head, 0);
    EXPECT_GT(total, first);
}

TEST_F(CTextScroll, FontSwitchKeepsTheTopTagLine) {
    ASSERT_EQ(Lay(0, 240, 300), 0);
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(text.LineDown(text.GetBodyLines()), 0);
    const int top = std::get<0>(Top());
    for (DWORD size : {4u, 1u}) {
        text.RequestTextGeometry(240, 300, size);
        ASSERT_EQ(text.FontSwitch(), 0) << size;
        EXPECT_EQ(std::get<0>(Top()), top) << size;
        EXPECT_EQ(text.GetLineHeightPx(), CKTCommText::GetLineHeight(size));
        EXPECT_EQ(text.GetNodeMng()->m_pScrFirst->wLineNo, top);
    }
}

} // namespace

namespace {

using namespace layouttest;

/// Relaying out from a window that begins anywhere: on a wrapped line's second screen line,
/// on the band lines of an in-line picture, on the bands of a picture line; and a title head
/// that fills the window after a font switch.
class CTextRelayout : public CLayoutFixture {
protected:
    /// Shows the file in an explanation pop-up, where title lines make the title head.
    void ExplanationPopUp() {
        TKTDictInfo info;
        info.m_DictID = dictID;
        CKTDictionaryApp::GetDefaultObject(host.project)->GetNewDictionary(&info, nullptr);
        ASSERT_EQ(host.project->CreatePopWindow(dictID, 3), 1);
        popUp = true;
    }
    void TearDown() override {
        if (popUp) {
            host.project->DestroyPopWindow();
            CKTDictionaryApp::GetDefaultObject(host.project)->FreeObject();
        }
        CLayoutFixture::TearDown();
    }
    bool popUp = false;
    static std::string Pic(DWORD number) {
        return U(CC_PIC_BGN) + HexDigits(number, 2) + U(CC_PIC_END);
    }
    /// What names the window's first screen line: tag line, screen offset, append flags and
    /// the band (record band of a band line, band top of a picture band), and the lines shown.
    std::tuple<int, int, int, int, int> First() {
        const tagTextDataNode* n = text.GetNodeMng()->m_pScrFirst;
        int band = 0;
        if (n->wAppendFlag & TD_APP_BAND)
            band = n->wCodes[2];
        if (n->wAppendFlag & TD_APP_PICTURE) {
            TBmpNodeInfo info{};
            std::memcpy(&info, n->wCodes, sizeof info);
            band = info.wBandTop;
        }
        return {n->wLineNo, text.GetStartPos().wScrOffset, n->wAppendFlag & 0x0480, band,
                text.GetBodyLines()};
    }
};

TEST_F(CTextRelayout, RebuildPutsTheSameScreenLineFirstWhereverTheWindowBegins) {
    std::vector<TLine> entry;
    for (int i = 0; i < 4; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    entry.push_back({0, "long aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk"});
    entry.push_back({0, "ab " + Pic(60) + " cd"}); // 4 bands: 3 band lines above the text
    entry.push_back({0, "ef " + Pic(40) + " gh"});
    entry.push_back({0, "ij " + Pic(20) + " kl " + Pic(40)}); // band lines of two pictures
    entry.push_back({8, Pic(50)}); // a picture line of 3 bands
    for (int i = 8; i < 30; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    ASSERT_EQ(Lay(0, 240, 169), 0);
    const WORD shown = text.GetBodyLines();
    ASSERT_EQ(shown, 10);
    std::set<int> kinds;
    for (int k = 0; k < 30; ++k) {
        const auto before = First();
        kinds.insert(std::get<2>(before) | (std::get<3>(before) ? 1 : 0));
        ASSERT_EQ(text.ReBuild(), 0) << k;
        EXPECT_EQ(First(), before) << k;
        text.RequestTextGeometry(240, 169, 1); // a font switch to the same size
        ASSERT_EQ(text.FontSwitch(), 0) << k;
        EXPECT_EQ(First(), before) << k;
        if (text.LineDown(shown) != 0)
            break;
    }
    // The window began on text, on band lines and on picture bands.
    EXPECT_EQ(kinds, (std::set<int>{0, TD_APP_PICTURE, TD_APP_PICTURE | 1, TD_APP_BAND | 1}));
}

TEST_F(CTextRelayout, TitleHeadThatFillsTheWindowShowsNoBodyUntilTheWindowGrows) {
    // The title line wraps onto 4 screen lines 50 pixels wide.
    std::vector<TLine> entry{{13, "aaaa bbbb cccc dddd"}};
    for (int i = 1; i < 30; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    ExplanationPopUp();
    ASSERT_EQ(Lay(0, 50, 300), 0);
    ASSERT_EQ(text.GetTitleLines(), 4);
    EXPECT_EQ(text.GetBodyLines(), 13);
    EXPECT_EQ(text.GetStartPos().wTitleLine, 0);
    CKTNodeMng* mng = text.GetNodeMng();

    // 3 screen lines: the title alone.
    text.RequestTextGeometry(50, 60, 1);
    ASSERT_EQ(text.FontSwitch(), 0);
    EXPECT_EQ(text.GetScreenLines(), 3);
    EXPECT_EQ(text.GetTitleLines(), 3);
    EXPECT_EQ(text.GetBodyLines(), 0);
    EXPECT_EQ(mng->m_pHead, nullptr);
    EXPECT_EQ(text.GetStartPos().wTopLine, 1);
    EXPECT_EQ(text.LineDown(3), -1);
    EXPECT_EQ(text.PageDown(3), -1);
    int total = 0, first = -1, head = 0;
    text.GetCurrTextInfo(&total, &first, &head);
    EXPECT_EQ(std::make_tuple(total, first, head), std::make_tuple(3, 0, 3));

    // The window grows back: the title head again, and the body from its first line.
    text.RequestTextGeometry(50, 300, 1);
    ASSERT_EQ(text.FontSwitch(), 0);
    EXPECT_EQ(text.GetTitleLines(), 4);
    EXPECT_EQ(text.GetBodyLines(), 13);
    ASSERT_NE(mng->m_pScrFirst, nullptr);
    EXPECT_EQ(mng->m_pScrFirst->wLineNo, 1);
    EXPECT_EQ(mng->m_pTitleFirst->wLineNo, 0);
    EXPECT_EQ(mng->m_pTitleLast->pNext, mng->m_pScrFirst);
}

TEST_F(CTextRelayout, FontSwitchKeepsTheTitleHeadOfAScrolledWindow) {
    std::vector<TLine> entry{{13, "title"}};
    for (int i = 1; i < 40; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    ExplanationPopUp();
    ASSERT_EQ(Lay(0, 240, 169), 0);
    ASSERT_EQ(text.GetTitleLines(), 1);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(text.LineDown(text.GetBodyLines()), 0);
    const int top = text.GetStartPos().wTopLine;
    for (DWORD size : {4u, 1u}) {
        text.RequestTextGeometry(240, 169, size);
        ASSERT_EQ(text.FontSwitch(), 0) << size;
        EXPECT_EQ(text.GetTitleLines(), 1) << size;
        EXPECT_EQ(text.GetNodeMng()->m_pTitleFirst->wLineNo, 0) << size;
        EXPECT_EQ(text.GetNodeMng()->m_pScrFirst->wLineNo, top) << size;
    }
}

} // namespace

// An attribute line above the top line of body text marks an entry with idioms (the
// idioms-exist flag and state flag 0x10), also after scrolling and a font switch; one at
// or below the top line does not, nor does an entry without one.
using CTextIdioms = layouttest::CLayoutFixture;

TEST_F(CTextIdioms, AnAttributeLineAboveTheTopMarksAnEntryWithIdioms) {
    using layouttest::TLine;
    const struct {
        const char* what;
        std::vector<TLine> entry;
        WORD top;
        BYTE idioms;
    } cases[] = {
        {"attribute line first", {{14, ""}, {0, "head"}, {0, "text"}}, 0, 1},
        {"laid out below it", {{0, "head"}, {14, ""}, {0, "a"}, {0, "b"}}, 2, 1},
        {"attribute line below the top", {{0, "head"}, {0, "text"}, {14, ""}}, 0, 0},
        {"no attribute line", {{0, "head"}, {0, "text"}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TLine> entry = c.entry;
        for (int i = 0; i < 30; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        BuildFile({entry});
        ASSERT_EQ(Lay(0, 240, 169, 1, c.top), 0);
        tagEntryInfo shown{};
        EXPECT_EQ(text.IsExistIdiom(&shown), c.idioms);
        EXPECT_EQ(shown.dwEntryNo, 0u);
        EXPECT_EQ(text.GetStateFlags() & 0x10, c.idioms ? 0x10 : 0);
        ASSERT_EQ(text.LineDown(text.GetBodyLines()), 0);
        EXPECT_EQ(text.GetStateFlags() & 0x10, c.idioms ? 0x10 : 0) << "after a line down";
        text.RequestTextGeometry(240, 169, 2);
        ASSERT_EQ(text.FontSwitch(), 0);
        EXPECT_EQ(text.IsExistIdiom(&shown), c.idioms) << "after a font switch";
    }
}

TEST_F(CTextIdioms, AnAnswerLineAboveTheTopMarksAnEntryWithIdiomsAtAFontSwitch) {
    // Tag 15 is an answer line (not laid out). A build takes only attribute lines above the
    // top line; the relayout of a font switch takes answer lines too and decodes the last one
    // into the line buffer.
    using layouttest::TLine;
    rules = layouttest::kRules;
    rules.insert(rules.find("string "), "rule 0 0x8002\n");
    rules.replace(rules.find(" 14\n"), 4, " 14 15\n");
    const struct {
        const char* what;
        WORD top;
        BYTE idioms;
    } cases[] = {{"answer line above the top", 2, 1}, {"answer line below the top", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TLine> entry{{0, "head"}, {15, "answer"}, {0, "a"}, {0, "b"}};
        for (int i = 0; i < 30; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        BuildFile({entry});
        ASSERT_EQ(Lay(0, 240, 169, 1, c.top), 0);
        tagEntryInfo shown{};
        EXPECT_EQ(text.IsExistIdiom(&shown), 0);
        ASSERT_EQ(text.ReBuild(), 0);
        EXPECT_EQ(text.IsExistIdiom(&shown), 0) << "after a rebuild";
        if (c.idioms) { // laid out from below it: no walk passed the answer line
            EXPECT_EQ(text.m_LineBuf[0], 0);
        }
        text.RequestTextGeometry(240, 169, 2);
        ASSERT_EQ(text.FontSwitch(), 0);
        EXPECT_EQ(text.GetStartPos().wTopLine, c.top);
        EXPECT_EQ(text.IsExistIdiom(&shown), c.idioms);
        EXPECT_EQ(text.GetStateFlags() & 0x10, c.idioms ? 0x10 : 0);
        if (c.idioms) {
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.m_LineBuf)), u"answer");
        }
    }
}

namespace {

using namespace layouttest;

/// Lines laid out in front of the head while scrolling back: a title line among them is
/// marked as such (0x0004), and only it: the lines of the same insertion after it are laid out
/// as a build lays them out.
class CTextInsertStyle : public CLayoutFixture {
protected:
    void SetUp() override {
        CLayoutFixture::SetUp();
        std::vector<TLine> entry;
        for (int i = 0; i < 10; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        entry.push_back({13, "title"});     // line 10: a title line that begins a screen line
        entry.push_back({4, "joined one"}); // lines 11 and 12 follow it in one insertion
        entry.push_back({4, "joined two"});
        for (int i = 13; i < 40; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        BuildFile({entry});
    }
    /// Append flags 0x0005 of the first node of each of lines 10-12.
    std::vector<int> Marks() {
        std::vector<int> out(3, -1);
        for (tagTextDataNode* n : Nodes())
            if (n->wLineNo >= 10 && n->wLineNo <= 12 && out[n->wLineNo - 10] < 0)
                out[n->wLineNo - 10] = n->wAppendFlag & (TD_APP_TITLE | TD_APP_NPK);
        return out;
    }
};

TEST_F(CTextInsertStyle, OnlyTheTitleLineOfAnInsertionIsMarked) {
    // Built from the top, the title line of the main text is a body line.
    ASSERT_EQ(Lay(0, 240, 400), 0);
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 0}));
    // Scrolling back by a line or a page marks it; the lines after it stay plain.
    for (bool page : {false, true}) {
        SCOPED_TRACE(page ? "page up" : "line up");
        ASSERT_EQ(Lay(0, 240, 169, 1, 13), 0);
        ASSERT_EQ(page ? text.PageUp(text.GetBodyLines()) : text.LineUp(text.GetBodyLines()), 0);
        EXPECT_EQ(Marks(), (std::vector<int>{TD_APP_NPK, 0, 0}));
    }
}

} // namespace

namespace {

using namespace layouttest;

/// Scrolling back over lines that make no screen line, or to a line whose in-line picture's
/// band lines stand above it.
class CTextScrollBack : public CLayoutFixture {
protected:
    /// The tag lines of the shown screen lines, top first; band lines as 'b'.
    std::string Shown() {
        std::string out;
        CKTNodeMng* mng = text.GetNodeMng();
        for (tagTextDataNode* n = mng->m_pScrFirst; n; n = n->pNext) {
            if (n->wLinkFlag & TD_LNK_SCR_BEGIN)
                out += (n->wAppendFlag & TD_APP_BAND) ? 'b' : static_cast<char>('0' + n->wLineNo);
            if (n == mng->m_pScrLast)
                break;
        }
        return out;
    }
    /// The codes of the first five laid-out screen lines.
    std::string Head() {
        std::string out;
        const std::vector<std::string> lines = LineCodes();
        for (size_t i = 0; i < lines.size() && i < 5; ++i)
            out += "[" + lines[i] + "]";
        return out;
    }
    /// A change line holding only an example reference, which full text drops.
    std::string ExheadOnly() {
        BuildFile({{{0, "x"}}}); // the address widths
        const WORD widths = host.decoder->GetEntryNo_LineOffsetWidth(no);
        return U(CC_EXHEAD_BGN) + U(0xE001) + U(CC_EXHEAD_END) +
               HexDigits(0, (widths >> 8) + (widths & 0xFF));
    }
    /// Builds the entry as a dictionary's file (one more on each call), shown in full text until
    /// the test ends.
    void BuildFullText(const std::vector<TLine>& entry) {
        BuildFile({entry});
        TKTDictInfo info;
        info.m_DictID = dictID;
        info.m_FileMapNo = no;
        info.m_FullText = 1;
        if (!dictionaries)
            mode = host.project->GetFullTextMode();
        dictionaries = host.project->GetDictionaryApp();
        ASSERT_NE(dictionaries->GetNewDictionary(&info, nullptr), nullptr);
        host.project->SetFullTextMode(1);
    }
    void TearDown() override {
        if (dictionaries) {
            host.project->SetFullTextMode(mode);
            dictionaries->FreeObject();
        }
        CLayoutFixture::TearDown();
    }
    CKTDictionaryApp* dictionaries = nullptr;
    int mode = 0;
};

TEST_F(CTextScrollBack, LinesThatMakeNoScreenLineArePassedOver) {
    // In full text a change line holding only an example reference is dropped: lines 2 and 3
    // make nothing. Built from line 4, a line or a page back still reaches lines 1 and 0.
    const std::string exhead = ExheadOnly();
    BuildFullText({{0, "l0"}, {0, "l1"}, {0, exhead}, {0, exhead}, {0, "l4"}, {0, "l5"}});

    ASSERT_EQ(Lay(0, 240, 169), 0);
    EXPECT_EQ(Shown(), "0145"); // from the top
    for (bool page : {false, true}) {
        SCOPED_TRACE(page ? "page up" : "line up");
        ASSERT_EQ(Lay(0, 240, 169, 1, 4), 0);
        EXPECT_EQ(Shown(), "45");
        EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01); // text above
        if (page) {
            ASSERT_EQ(text.PageUp(text.GetBodyLines()), 0);
        } else {
            ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
            EXPECT_EQ(Shown(), "145");
            EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01);
            ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
        }
        EXPECT_EQ(Shown(), "0145");
        EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
        EXPECT_EQ(text.LineUp(text.GetBodyLines()), -1);
    }
}

TEST_F(CTextScrollBack, PageUpThatFindsOnlyDroppedLinesLeavesNothingAbove) {
    // Lines 0 and 2 are dropped: line 1 is the top of the text. Built from line 3, a page
    // back shows line 1 while the walk back has not yet found the start; the next page back
    // finds it and, like a line back, leaves the state with no text above.
    const std::string exhead = ExheadOnly();
    BuildFullText({{0, exhead}, {0, "l1"}, {0, exhead}, {0, "l3"}});
    ASSERT_EQ(Lay(0, 240, 169), 0);
    EXPECT_EQ(Shown(), "13");
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0); // from the top
    for (bool page : {false, true}) {
        SCOPED_TRACE(page ? "page up" : "line up");
        ASSERT_EQ(Lay(0, 240, 169, 1, 3), 0);
        const WORD lines = text.GetBodyLines(); // 1: the window shows line 3 alone
        ASSERT_EQ(page ? text.PageUp(lines) : text.LineUp(lines), 0);
        EXPECT_EQ(Shown(), "13");
        EXPECT_EQ(page ? text.PageUp(lines) : text.LineUp(lines), -1);
        EXPECT_EQ(Shown(), "13");
        EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
        EXPECT_EQ(text.PageUp(lines), -1);
        EXPECT_EQ(text.LineUp(lines), -1);
    }
}

TEST_F(CTextScrollBack, AnEntryOpenedOnADroppedLastLineShowsItsEnd) {
    // Full text drops the last lines (an example reference alone). Opened at one of them, the
    // window shows the entry's last lines as far as it holds them, the rest reachable above.
    const std::string exhead = ExheadOnly();
    struct Case {
        std::vector<TLine> entry;
        WORD line, height;
        const char* shown; // then each line back
        std::vector<const char*> back;
    };
    const Case cases[] = {
        {{{0, "l0"}, {0, "l1"}, {0, exhead}}, 2, 169, "01", {}},
        {{{0, "l0"}, {0, "l1"}, {0, exhead}, {0, exhead}}, 3, 169, "01", {}},
        {{{0, "l0"}, {0, "l1"}, {0, "l2"}, {0, "l3"}, {0, "l4"}, {0, exhead}},
         5,
         51,
         "234",
         {"123", "012"}},
        {{{0, "l0"}, {0, "l1"}, {0, exhead}, {0, "l3"}, {0, exhead}}, 4, 34, "13", {"01"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.shown << " from line " << k.line);
        BuildFullText(k.entry);
        ASSERT_EQ(Lay(0, 240, k.height, 1, k.line), 0);
        EXPECT_EQ(Shown(), k.shown);
        EXPECT_EQ(text.GetStateFlags() & 0x03, k.back.empty() ? 0 : 0x01);
        EXPECT_EQ(text.LineDown(text.GetBodyLines()), -1);
        for (const char* want : k.back) {
            ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
            EXPECT_EQ(Shown(), want);
        }
        EXPECT_EQ(text.LineUp(text.GetBodyLines()), -1);
        EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
    }
}

TEST_F(CTextScrollBack, BandLinesAtTheHeadAreNotLaidOutAgain) {
    // Line 2 is joined to line 1 and holds a picture 40 rows high: its two band lines stand
    // above line 1's screen line and carry line 2's number. Built from line 1 they are the
    // head (above the window); scrolling back shows them, then lays out line 0 alone in front
    // of them.
    const std::string pic = U(CC_PIC_BGN) + HexDigits(40, 2) + U(CC_PIC_END);
    std::vector<TLine> entry{{0, "zero"}, {0, "aa"}, {4, pic + " bb"}};
    for (int i = 3; i < 20; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    ASSERT_EQ(Lay(0, 240, 169), 0);
    const std::string whole = Head();
    const std::string top = Shown();
    EXPECT_EQ(top.substr(0, 4), "0bb1");
    for (bool page : {false, true}) {
        SCOPED_TRACE(page ? "page up" : "line up");
        ASSERT_EQ(Lay(0, 240, 169, 1, 1), 0);
        EXPECT_EQ(Shown().substr(0, 2), "13");
        if (page) {
            ASSERT_EQ(text.PageUp(text.GetBodyLines()), 0);
        } else {
            for (const char* want : {"b13", "bb1", "0bb"}) {
                ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
                EXPECT_EQ(Shown().substr(0, 3), want);
            }
        }
        EXPECT_EQ(text.LineUp(text.GetBodyLines()), -1);
        EXPECT_EQ(Shown(), top);
        EXPECT_EQ(Head(), whole);
    }
}

} // namespace
