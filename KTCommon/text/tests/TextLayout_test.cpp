// The entry layout against a fixed-width glyph source: the documented pixel
// figures (dash line, centring, window line counts), word wrapping and its
// bounds (no line wider than the width, a word wider than the window broken
// code by code, 511 codes a node, joined lines kept together), generated lines
// with glyphs of no width, and windows of no height or a great height.
#include "TextLayoutTestSupport.h"

namespace {

using namespace layouttest;

using CTextLayout = CLayoutFixture;

/// Widest screen line: x of its first node plus the widths of its nodes.
int WidestLine(const std::vector<std::vector<tagTextDataNode*>>& lines) {
    int widest = 0;
    for (const auto& l : lines) {
        int w = l.front()->wX;
        for (const tagTextDataNode* n : l)
            w += n->wWidth;
        widest = std::max(widest, w);
    }
    return widest;
}

TEST_F(CTextLayout, DashLineFillsTheWidthWithRuleGlyphsBetweenTwoSpaces) {
    // 100 pixels, 6-pixel space, 8-pixel rule glyph: 1 + 11 + 1 codes.
    BuildFile({{{0, "head"}, {1, ""}}});
    ASSERT_EQ(Lay(0, 100, 200), 0);
    auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 2u);
    const tagTextDataNode* dash = lines[1][0];
    EXPECT_EQ(Codes(dash), "_###########_");
    EXPECT_EQ(dash->wWidth, 100);
    EXPECT_TRUE(dash->wAppendFlag & TD_APP_SETPOS);
}

TEST_F(CTextLayout, CentredLineStartsHalfTheRoomIn) {
    BuildFile({{{2, "abcdefghij"}}});
    ASSERT_EQ(Lay(0, 240, 200), 0);
    auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->wWidth, 100);
    EXPECT_EQ(nodes[0]->wX, 70);
    // The last node of the line: a space before a closing control code takes its room
    // (106 pixels, (240 - 106) / 2 = 67).
    BuildFile({{{2, U(0xFF00) + "abcdefghij " + U(0xFF01)}}});
    ASSERT_EQ(Lay(0, 240, 200), 0);
    nodes = Nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->wWidth, 106);
    EXPECT_EQ(nodes[0]->wX, 67);
    // A centred line wider than the room starts at 0 instead of wrapping around.
    BuildFile({{{2, std::string(40, 'x')}}});
    ASSERT_EQ(Lay(0, 240, 200), 0);
    for (tagTextDataNode* n : Nodes())
        EXPECT_LE(n->wX, 240);
}

TEST_F(CTextLayout, TenLineWindowBuildsElevenScreenLines) {
    std::vector<TLine> entry;
    for (int i = 0; i < 40; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    // Font size 1: 17-pixel lines of 16-pixel glyphs; 170 - 1 pixels show 10 lines.
    ASSERT_EQ(Lay(0, 240, 169), 0);
    EXPECT_EQ(text.GetScreenLines(), 10);
    int ends = 0;
    for (tagTextDataNode* n : Nodes())
        ends += (n->wLinkFlag & TD_LNK_SCR_END) ? 1 : 0;
    EXPECT_EQ(ends, 11);
    EXPECT_EQ(text.GetBodyLines(), 10);
    EXPECT_EQ(text.GetNodeMng()->m_pScrLine[0], text.GetNodeMng()->m_pHead);
    EXPECT_TRUE(text.GetNodeMng()->m_pHead->wLinkFlag & TD_LNK_TOP);
    EXPECT_EQ(text.GetStateFlags(), 0x02); // text below, none above
}

TEST_F(CTextLayout, WrapsWordsWithinTheWidthAndHangsTrailingSpaces) {
    // Words of 4 codes (40 pixels) and a space (6): three words and their spaces fit 138.
    BuildFile({{{0, "aaaa bbbb cccc dddd eeee ffff gggg"}}});
    ASSERT_EQ(Lay(0, 134, 400), 0);
    auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Codes(lines[0][0]), "aaaa_bbbb_cccc_");
    EXPECT_TRUE(lines[0][0]->wLinkFlag & TD_LNK_OVERRUN); // "cccc " fits only without its space
    EXPECT_EQ(Codes(lines[1][0]), "dddd_eeee_ffff_");
    EXPECT_EQ(Codes(lines[2][0]), "gggg");
    EXPECT_LE(WidestLine({lines[2]}), 134);
    EXPECT_EQ(lines[1][0]->wStartOffset, 15);
    EXPECT_EQ(lines[2][0]->wEndOffset, 34);
}

TEST_F(CTextLayout, WordWiderThanTheWindowIsBrokenCodeByCode) {
    BuildFile({{{0, "ab " + std::string(25, 'w') + " cd"}}});
    ASSERT_EQ(Lay(0, 100, 400), 0);
    auto lines = ScreenLines();
    // "ab " then 25 codes of 10 pixels in 100-pixel lines: 7 + 10 + 8, then "cd".
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LE(WidestLine(lines), 100);
    std::string all;
    for (const auto& l : lines) {
        ASSERT_FALSE(Codes(l[0]).empty()) << "every screen line holds a code";
        for (auto* n : l)
            all += Codes(n);
    }
    EXPECT_EQ(all, "ab_" + std::string(25, 'w') + "_cd");
}

TEST_F(CTextLayout, ColourMarkStaysWholeInAWordBrokenCodeByCode) {
    // A Unicode colour mark (the mark and 8 digits, no width) in front of "abcdef" at a
    // width of 25: two letters a screen line, the mark whole on the first.
    CUnicodeOwner unicode;
    BuildFile({{{0, U(0xE066) + "80FF0000abcdef"}}}, &unicode);
    ASSERT_EQ(Lay(0, 25, 400), 0);
    EXPECT_EQ(LineCodes(), (std::vector<std::string>{"#80FF0000ab", "cd", "ef"}));
}

TEST_F(CTextLayout, AllLinesPrefixBeginsEveryScreenLineOfAWordBrokenCodeByCode) {
    // Tag 15: a change line whose prefix "> " (16 pixels) begins each of its screen lines.
    // At 100 pixels the 13 a's are broken code by code: 8 after the prefix, then 5; "bb"
    // still fits behind them.
    const std::string map = "map default: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14";
    rules.replace(rules.find(map), map.size(), map + " 15");
    rules.insert(rules.find("string "), "rule 0 0x8000001 prefix=0\n");
    BuildFile({{{15, "aaaaaaaaaaaaa bb"}, {15, "cc"}}});
    ASSERT_EQ(Lay(0, 100, 400), 0);
    EXPECT_EQ(LineCodes(), (std::vector<std::string>{">_aaaaaaaa", ">_aaaaa_bb", ">_cc"}));
}

TEST_F(CTextLayout, AllLinesPrefixRecordTakesEffectAndIsMeasuredAsKept) {
    // Tag 15: a change line whose all-lines prefix is the centring record (fill mode 2, no
    // codes): "abc" (30 pixels) in 240 sits at (240 - 30) / 2 = 105, as a line centred by an
    // ordinary prefix (tag 11) does.
    const std::string map = "map default: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14";
    rules.replace(rules.find(map), map.size(), map + " 15 16");
    rules.insert(rules.find("string "), "rule 0 0x8000001 prefix=1\nrule 0 0x8000001 prefix=2\n");
    // String 2: 64 codes of no width, then "ccc" (30 pixels).
    rules.insert(rules.find("map "), "string 0x0400 | " + std::string(64, 'Z') + "ccc\n");
    BuildFile({{{15, "abc"}}, {{11, "abc"}}, {{16, "ab"}}});
    for (DWORD e : {0, 1}) {
        ASSERT_EQ(Lay(e, 240, 200), 0);
        const auto nodes = Nodes();
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(Codes(nodes[0]), "abc");
        EXPECT_EQ(nodes[0]->wX, 105) << "entry " << e;
    }
    // A prefix keeps its first 64 codes on each screen line, and the node's width is what its
    // codes measure: 64 codes of no width and "ab".
    ASSERT_EQ(Lay(2, 240, 200), 0);
    const auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(Codes(nodes[0]), std::string(64, 'Z') + "ab");
    EXPECT_EQ(nodes[0]->wWidth, 20);
}

TEST_F(CTextLayout, FixedUnitLongerThanANodeGoesOnInTheNextNodeOfItsScreenLine) {
    // The decoder gives at most 511 codes a line; the breaker is handed one unit of 600 codes
    // (a whole FIX_LN line) directly. Codes of no width fit the line: 511 codes a node, the
    // rest in a continuation node of the same screen line. Codes of 10 pixels are broken
    // code by code into lines of the width.
    BuildFile({{{0, "a"}}});
    for (WORD code : {WORD('Z'), WORD('f')}) {
        ASSERT_EQ(Lay(0, 240, 400), 0);
        std::vector<WORD> codes(601, code);
        codes[600] = 0;
        tagParseUnitInfo unit{0, 600, 0};
        CKTNodeMng* mng = text.GetNodeMng();
        tagTextDataNode* first = mng->GetTmpNode();
        tagTextDataNode* last = first;
        WORD lines = 0;
        EXPECT_EQ(
            text.TdmAppend(codes.data(), &unit, &lines, 3, TD_APP_FIX, 0, &first, &last, 1, 1, 1),
            1);
        std::vector<tagTextDataNode*> nodes;
        for (tagTextDataNode* n = mng->GetTmpNode()->pNext; n; n = n->pNext)
            nodes.push_back(n);
        std::size_t total = 0;
        for (tagTextDataNode* n : nodes) {
            EXPECT_LE(Codes(n).size(), 511u);
            EXPECT_LE(n->wX + n->wWidth, 240);
            total += Codes(n).size();
        }
        EXPECT_EQ(total, 600u);
        if (code == 'Z') {
            ASSERT_EQ(nodes.size(), 2u);
            EXPECT_EQ(Codes(nodes[0]).size(), 511u);
            EXPECT_TRUE(nodes[0]->wLinkFlag & TD_LNK_SCR_BEGIN);
            EXPECT_FALSE(nodes[1]->wLinkFlag & TD_LNK_SCR_BEGIN);
            EXPECT_EQ(nodes[1]->wStartOffset, 511);
            EXPECT_EQ(nodes[1]->wEndOffset, 600);
            EXPECT_TRUE(nodes[0]->wAppendFlag & TD_APP_FIX);
        } else {
            EXPECT_EQ(nodes.size(), 25u); // 24 codes of 10 pixels a 240-pixel line
        }
        mng->TailAppendNode();
    }
}

TEST_F(CTextLayout, JoinedLineStaysWithItsPredecessorPastTheWindow) {
    // A 2-line window: lines are laid out until the third screen line, and the joined line
    // after it comes along.
    BuildFile({{{0, "one"}, {0, "two"}, {0, "three"}, {0, "four"}, {4, " joined"}, {0, "five"}}});
    ASSERT_EQ(Lay(0, 240, 33), 0);
    EXPECT_EQ(text.GetScreenLines(), 2);
    auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[4]->wLineNo, 4);
    EXPECT_TRUE(nodes[4]->wLinkFlag & TD_LNK_JOINED);
    EXPECT_FALSE(nodes[4]->wLinkFlag & TD_LNK_SCR_BEGIN); // on the screen line of "four"
}

TEST_F(CTextLayout, RightAlignedLinesEndAtTheMargin) {
    // A first line that is no change line ("head"), then two right-aligned lines: the first
    // shares the head's screen line, the head padded up to the room the line leaves; the
    // second has no room left there and ends its own screen line at the margin.
    BuildFile({{{7, "head"}, {12, "[1913 Webster]"}, {12, "[1913 Webster]"}, {0, "next"}}});
    ASSERT_EQ(Lay(0, 480, 400), 0);
    auto lines = ScreenLines();
    EXPECT_LE(WidestLine(lines), 480);
    ASSERT_EQ(lines.size(), 3u);
    for (int l : {0, 1}) {
        int right = lines[l].front()->wX;
        for (const tagTextDataNode* n : lines[l])
            right += n->wWidth;
        EXPECT_EQ(right, 480) << l;
        EXPECT_EQ(lines[l].back()->wLineNo, l + 1);
    }
    EXPECT_EQ(lines[1].size(), 1u);
    EXPECT_EQ(Codes(lines[2][0]), "next");
}

TEST_F(CTextLayout, RightAlignedLineWithAHiddenReferenceEndsAtTheMargin) {
    // The address behind an example reference, the digits of a sound mark and a colour mark
    // are not drawn: they take no room when the line is placed against the margin.
    BuildFile({{{0, "x"}}, {{0, "y"}}});
    const WORD w = host.decoder->GetEntryNo_LineOffsetWidth(no);
    const std::string address = HexDigits(1, w >> 8) + HexDigits(0, w & 0xFF);
    const std::string note = "[1913" + U(1) + "Webster]" + U(1) + U(CC_EXHEAD_BGN) + "kex." +
                             U(CC_EXHEAD_END) + address + U(1) + U(CC_SOUND_BGN) + HexDigits(7, 8) +
                             "s" + U(CC_SOUND_END) + U(CC_COLOR_BGN) + HexDigits(0x1004, 4) + "c" +
                             U(CC_COLOR_END);
    BuildFile({{{0, "head"}, {12, note}}, {{0, "y"}}});
    ASSERT_EQ(Lay(0, 480, 400), 0);
    auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 1u); // on the head's screen line, the head padded up to it
    int right = lines[0].front()->wX, width = 0;
    for (const tagTextDataNode* n : lines[0]) {
        right += n->wWidth;
        width += n->wLineNo == 1 ? n->wWidth : 0;
    }
    // "[1913", "Webster]", "kex.", "s" and "c": 19 codes of 10 pixels and 3 spaces of 6.
    EXPECT_EQ(width, 19 * 10 + 3 * 6);
    EXPECT_EQ(right, 480);
}

TEST_F(CTextLayout, SpaceLineAndEmptyLineEachMakeAScreenLine) {
    BuildFile({{{0, "a"}, {5, ""}, {0, ""}, {0, "b"}}});
    ASSERT_EQ(Lay(0, 240, 400), 0);
    auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Codes(lines[1][0]), "_");
    EXPECT_EQ(Codes(lines[2][0]), "");
}

TEST_F(CTextLayout, TableLineIsPaddedToItsColumn) {
    // Column 5 spaces = 30 pixels; "ab" (20) is padded with 1 space cell and 4 one-pixel cells.
    BuildFile({{{0, "ab"}, {6, "cd"}}});
    ASSERT_EQ(Lay(0, 240, 400), 0);
    auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 2u);
    const tagTextDataNode* first = lines[0][0];
    EXPECT_EQ(first->wWidth, 30);
    EXPECT_EQ(first->wCodes[2], 0xEF00);
    EXPECT_EQ(first->wCodes[3], CC_UIFONT_BGN);
    EXPECT_EQ(first->wCodes[8], CC_UIFONT_END);
    EXPECT_TRUE(lines[0][1]->wAppendFlag & TD_APP_TABLE);
}

TEST_F(CTextLayout, GlyphsOfNoWidthAndWindowsOfNoHeightEnd) {
    glyphs.rule = 0;
    glyphs.space = 0;
    BuildFile({{{1, ""}, {0, "ZZZZ ZZZZ"}, {1, ""}}});
    ASSERT_EQ(Lay(0, 100, 400), 0);
    for (tagTextDataNode* n : Nodes())
        EXPECT_LE(Codes(n).size(), 511u);
    // A window without height shows nothing and builds what one screen line needs.
    ASSERT_EQ(Lay(0, 100, 0), 0);
    EXPECT_EQ(text.GetScreenLines(), 0);
    EXPECT_EQ(text.GetBodyLines(), 0);
    // A 2000-pixel window at font 0 holds more lines than the table: clamped to it.
    std::vector<TLine> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({0, "x"});
    BuildFile({many});
    ASSERT_EQ(Lay(0, 100, 2000, 0), 0);
    EXPECT_EQ(text.GetScreenLines(), KT_MAX_SCREEN_LINES - 1);
    EXPECT_EQ(text.GetBodyLines(), KT_MAX_SCREEN_LINES - 1);
}

TEST_F(CTextLayout, PrefixStringsJoinTheLineOrCentreIt) {
    BuildFile({{{10, "word more"}, {11, "abcdefghij"}}});
    ASSERT_EQ(Lay(0, 240, 400), 0);
    auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Codes(lines[0][0]), ">_word_more");
    EXPECT_EQ(lines[1][0]->wX, 70);
}

TEST_F(CTextLayout, ConstantStringRecords) {
    BuildFile({{{0, "a"}}});
    ASSERT_EQ(Lay(0, 240, 400), 0);
    // 0x9400: fill active, mode 1, left count 2, dst overwritten with 3 fill units '-'.
    WORD dst[KT_NODE_CODES] = {'x', 'y', 0};
    const WORD fill[] = {0x9400, 2, 3, '-', 0};
    text.ConvertString(dst, fill);
    EXPECT_EQ(dst[0], '-');
    EXPECT_EQ(dst[2], '-');
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(text.m_dwFillActive, 1u);
    EXPECT_EQ(text.m_wFillMode, 1);
    EXPECT_EQ(text.m_wFillLeft, 2);
    // While fill is active only a plain string applies; it ends the fill.
    const WORD right[] = {0x2000, 5};
    text.ConvertString(dst, right);
    EXPECT_EQ(text.m_wFillMode, 1);
    const WORD plain[] = {0x0400, 'z', 0};
    text.ConvertString(dst, plain);
    EXPECT_EQ(dst[3], 'z');
    EXPECT_EQ(text.m_dwFillActive, 0u);
    EXPECT_EQ(text.m_wFillMode, 1 | 8);
    // A fill count past a node is cut at 511 codes.
    const WORD many[] = {0xB400, 0, 0, 900, '=', 0};
    text.ConvertString(dst, many);
    EXPECT_EQ(dst[510], '=');
    EXPECT_EQ(dst[511], 0);
}

TEST_F(CTextLayout, FillPostfixGoesBehindTheLine) {
    // Tag 15: a change line whose postfix record (0x9400, left count 0, fill count 3, fill
    // unit '-') puts 3 dashes behind "abc", and the fill then fills the line to its 240
    // pixels: 21 dashes of 10.
    const std::string map = "map default: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14";
    rules.replace(rules.find(map), map.size(), map + " 15");
    rules.insert(rules.find("string "), "rule 0 0x1 postfix=2\n");
    rules.insert(rules.find("map "), "string 0x9400 0 3 | -\n");
    BuildFile({{{15, "abc"}, {0, "next"}}});
    ASSERT_EQ(Lay(0, 240, 400), 0);
    const auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(Codes(lines[0][0]), "abc" + std::string(21, '-'));
    EXPECT_EQ(Codes(lines[1][0]), "next");
}

TEST_F(CTextLayout, LineHeightsOfTheFontSizes) {
    const WORD expected[7] = {13, 17, 28, 37, 57, 111, 0};
    for (DWORD s = 0; s < 7; ++s)
        EXPECT_EQ(CKTCommText::GetLineHeight(s), expected[s]) << s;
}

/// The fixed widths, from a unit that is lost at the `lostAt`-th glyph measured.
class CLostGlyphs : public CFixedGlyphs {
public:
    explicit CLostGlyphs(CKTProject* project) : m_pProject(project) {}
    void GetFontInfo(WORD set, WORD code, DWORD style, int* width, int* height) override {
        if (++measured == lostAt)
            m_pProject->RaiseSoftException(0xE0000003);
        CFixedGlyphs::GetFontInfo(set, code, style, width, height);
    }
    int measured = 0, lostAt = 0;

private:
    CKTProject* m_pProject;
};

TEST_F(CTextLayout, AUnitLostWhileALineIsBrokenLeavesNothingHeld) {
    // The unit goes away at each glyph the breaker measures in turn: the soft exception
    // unwinds the layout and the breaker's working state goes with it (the sanitizer
    // build reports a leak otherwise); the same text lays out whole afterwards.
    BuildFile({{{0, "one two three"}, {10, "four five"}}});
    ASSERT_EQ(Lay(0, 100, 200), 0);
    const std::size_t whole = Nodes().size();
    CLostGlyphs lost(host.project);
    font->SetGlyphSource(&lost);
    int unwound = 0;
    for (int at = 1; at <= 40; ++at) {
        lost.measured = 0;
        lost.lostAt = at;
        try {
            Lay(0, 100, 200);
        } catch (const CKTSoftException&) {
            ++unwound;
        }
        host.project->CleanSoftException();
    }
    EXPECT_GT(unwound, 10);
    font->SetGlyphSource(&glyphs);
    ASSERT_EQ(Lay(0, 100, 200), 0);
    EXPECT_EQ(Nodes().size(), whole);
}

} // namespace
