// Pictures in laid-out text with picture sizes of a stand-in (picture n is n
// rows high and 2n pixels wide): a picture line's bands and top offset, an
// in-line picture's band lines above its screen line (also above the first
// node of the text), and a jump-picture line kept as one node of text.
#include "TextLayoutTestSupport.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"

namespace {

using namespace layouttest;

using CTextPicture = CLayoutFixture;

std::string Pic(DWORD number, int digits) {
    return U(CC_PIC_BGN) + HexDigits(number, digits) + U(CC_PIC_END);
}

TEST_F(CTextPicture, PictureLineTakesWholeScreenLinesCentred) {
    // 30 rows on 17-pixel lines of 16-pixel glyphs: (30 + 1) / 17 rounded up = 2 lines, top
    // offset (34 - 30 - 1) / 2 = 1.
    BuildFile({{{0, "head"}, {8, Pic(30, 2)}, {0, "tail"}}});
    ASSERT_EQ(Lay(0, 240, 300), 0);
    std::vector<tagTextDataNode*> bands;
    for (tagTextDataNode* n : Nodes())
        if (n->wAppendFlag & TD_APP_PICTURE)
            bands.push_back(n);
    ASSERT_EQ(bands.size(), 2u);
    TBmpNodeInfo a{}, b{};
    std::memcpy(&a, bands[0]->wCodes, sizeof a);
    std::memcpy(&b, bands[1]->wCodes, sizeof b);
    EXPECT_EQ(a.dwNumber, 30u);
    EXPECT_EQ(a.wWidth, 60);
    EXPECT_EQ(a.wTopOffset, 1);
    EXPECT_EQ(a.wBandTop, 0);
    EXPECT_EQ(a.wBandBottom, 16);
    EXPECT_EQ(b.wBandTop, 16);
    EXPECT_EQ(b.wBandBottom, 30);
    EXPECT_EQ(bands[0]->wLinkFlag & 0x0003, 0x0003);
    EXPECT_EQ(bands[1]->wLinkFlag & 0x0023, 0x0023);
    EXPECT_EQ(bands[1]->wStartOffset, 1);
    EXPECT_EQ(ScreenLines().size(), 4u);
}

TEST_F(CTextPicture, PictureLineWithoutAPictureKeepsItsPlaceInTheEntry) {
    // A damaged picture line that holds no picture code: its node still names its line and
    // entry, so scrolling on from it, wherever it falls at the tail, reaches the entry's end.
    for (int at = 8; at <= 13; ++at) {
        SCOPED_TRACE(at);
        std::vector<TLine> entry;
        for (int i = 0; i < 30; ++i)
            entry.push_back({0, "line " + std::to_string(i)});
        entry[at] = {8, "no picture"};
        BuildFile({{{0, "other"}}, entry});
        ASSERT_EQ(Lay(1, 240, 169), 0);
        int moves = 0;
        while (text.LineDown(text.GetBodyLines()) == 0)
            ASSERT_LT(++moves, 100);
        CKTNodeMng* mng = text.GetNodeMng();
        EXPECT_EQ(mng->m_pScrLast->wLineNo, 29);
        EXPECT_EQ(mng->m_pScrLast->dwEntryNo, 1u);
        EXPECT_TRUE(mng->m_pScrLast->wLinkFlag & TD_LNK_BOTTOM);
        int found = 0;
        for (const tagTextDataNode* n : Nodes())
            if (n->wLineNo == at) {
                ++found;
                EXPECT_EQ(n->dwEntryNo, 1u);
                EXPECT_TRUE(n->wLinkFlag & TD_LNK_SCR_END);
            }
        EXPECT_EQ(found, 1);
        while (text.LineUp(text.GetBodyLines()) == 0)
            ASSERT_GT(--moves, -100);
        EXPECT_EQ(text.GetStartPos().wTopLine, 0);
    }
}

TEST_F(CTextPicture, InlinePictureAddsBandLinesAboveItsScreenLine) {
    // 40 rows on 17-pixel lines: 3 bands, 2 band lines above the text line.
    BuildFile({{{0, "head"}, {0, "ab " + Pic(40, 2) + " cd"}, {0, "tail"}}});
    ASSERT_EQ(Lay(0, 240, 300), 0);
    auto nodes = Nodes();
    std::vector<tagTextDataNode*> bandLines;
    for (tagTextDataNode* n : nodes)
        if ((n->wAppendFlag & TD_APP_BAND) && n->wCodes[2] < 3)
            bandLines.push_back(n);
    ASSERT_EQ(bandLines.size(), 2u);
    EXPECT_EQ(bandLines[0]->pPrev, nodes[0]); // directly below "head"
    for (int k = 0; k < 2; ++k) {
        const tagTextDataNode* b = bandLines[static_cast<std::size_t>(k)];
        EXPECT_EQ(b->wCodes[0], CC_PIC_BGN);
        EXPECT_EQ(b->wCodes[1], 40);
        EXPECT_EQ(b->wCodes[2], k + 1);
        EXPECT_EQ(b->wCodes[3], 26); // "ab " precedes the picture
        EXPECT_EQ(b->wCodes[5], CC_PIC_END);
        EXPECT_EQ(b->wLinkFlag & 0x0003, 0x0003);
        EXPECT_EQ(b->wWidth, 80);
    }
    // Band lines are not counted: head, the text line and tail make 3 screen-line ends.
    int counted = 0;
    for (tagTextDataNode* n : nodes)
        counted += (n->wLinkFlag & TD_LNK_SCR_END) && !(n->wAppendFlag & TD_APP_BAND) ? 1 : 0;
    EXPECT_EQ(counted, 3);
}

TEST_F(CTextPicture, BandLineAboveTheFirstNodeBecomesTheHead) {
    BuildFile({{{0, Pic(40, 2) + " cd"}}});
    ASSERT_EQ(Lay(0, 240, 300), 0);
    tagTextDataNode* head = text.GetNodeMng()->m_pHead;
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->wAppendFlag & TD_APP_BAND);
    EXPECT_EQ(head->pPrev, nullptr);
    EXPECT_EQ(head->wCodes[2], 1);
    EXPECT_EQ(text.GetNodeMng()->m_pScrLine[0], head);
}

TEST_F(CTextPicture, TheTopmostBandLineBeginsTheTagLine) {
    // The first shown line begins with a picture 40 rows high (2 band lines), laid out from
    // line 1 after an attribute line: nothing lies above it.
    std::vector<TLine> entry{{14, ""}, {0, Pic(40, 2) + " cd"}};
    for (int i = 2; i < 30; ++i)
        entry.push_back({0, "line " + std::to_string(i)});
    BuildFile({entry});
    ASSERT_EQ(Lay(0, 240, 169, 1, 1), 0);
    const auto nodes = Nodes();
    ASSERT_GE(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->wLinkFlag & 0x0013, 0x0013) << "the topmost band line";
    EXPECT_EQ(nodes[1]->wLinkFlag & TD_LNK_TAG_BEGIN, 0);
    EXPECT_EQ(nodes[2]->wLinkFlag & TD_LNK_TAG_BEGIN, 0) << "the picture's own line";
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0) << "no text above";
    EXPECT_TRUE(nodes[0]->wLinkFlag & TD_LNK_TOP);
    // Scrolling down and back finds the top again.
    ASSERT_EQ(text.LineDown(text.GetBodyLines()), 0);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0x01);
    ASSERT_EQ(text.LineUp(text.GetBodyLines()), 0);
    EXPECT_EQ(text.GetStateFlags() & 0x01, 0);
    EXPECT_EQ(text.LineUp(text.GetBodyLines()), -1);
}

TEST_F(CTextPicture, JumpPictureLineIsOneNodeOfItsReference) {
    BuildFile({{{0, "head"}, {9, Pic(12, 2) + "after"}}});
    ASSERT_EQ(Lay(0, 240, 300), 0);
    auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1]->wCodes[3], CC_PIC_END);
    EXPECT_EQ(nodes[1]->wCodes[4], 0);
    EXPECT_EQ(nodes[1]->wLinkFlag & 0x0032, 0x0032);
}

TEST_F(CTextPicture, PaddingAfterAPictureThatBeginsTheLineKeepsItsRecord) {
    // Picture 4 (8 x 4, one band) alone on a line: its record's x and code offset are 0. A
    // table line (column 30) and a right-aligned line go on on its screen line; the padding
    // goes behind the whole record.
    for (const int tag : {6, 12}) {
        SCOPED_TRACE(tag);
        BuildFile({{{0, Pic(4, 2)}, {tag, "cd"}}});
        ASSERT_EQ(Lay(0, 240, 300), 0);
        const auto lines = ScreenLines();
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].size(), 2u);
        const tagTextDataNode* pic = lines[0][0];
        const WORD record[6] = {CC_PIC_BGN, 4, 1, 0, 0, CC_PIC_END};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pic->wCodes[i], record[i]) << i;
        EXPECT_EQ(pic->wCodes[6], 0xEF00);
        // The pad reaches the column (30), or the room the right-aligned "cd" leaves (220).
        EXPECT_EQ(pic->wX + pic->wWidth, tag == 6 ? 30 : 220);
        EXPECT_EQ(Codes(lines[0][1]), "cd");
    }
}

/// The codes of each screen line (band lines shown as "[band n]", a picture's own node as
/// "[pic]").
std::vector<std::string> LineTexts(const std::vector<std::vector<tagTextDataNode*>>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::string s;
        for (const tagTextDataNode* n : line) {
            if (n->wCodes[0] == CC_PIC_BGN)
                s += n->pNext && n->wLinkFlag & TD_LNK_SCR_END && n->wLinkFlag & TD_LNK_SCR_BEGIN
                         ? "[band " + std::to_string(n->wCodes[2]) + "]"
                         : "[pic]";
            else
                for (int i = 0; n->wCodes[i]; ++i)
                    s += n->wCodes[i] == 1 ? '_' : static_cast<char>(n->wCodes[i]);
        }
        out.push_back(s);
    }
    return out;
}

TEST_F(CTextPicture, BracketsStayWithAnInlinePicture) {
    // "aaaa_" and "bbbb_" are 46 pixels each, a bracket 10, the picture (20 rows) 40 wide and
    // one band line high; 140 pixels of room.
    using V = std::vector<std::string>;
    struct TCase {
        const char* what;
        std::string text;
        V lines;
    } cases[] = {
        // The picture would fit after "bbbb_" (132), its closing bracket not: both go down.
        {"closing", "aaaa bbbb " + Pic(20, 2) + ") cc", {"aaaa_bbbb_", "[band 1]", "[pic])_cc"}},
        // The opening bracket at the end of the line goes down with the picture.
        {"opening", "aaaa bbbb (" + Pic(20, 2) + " cc", {"aaaa_bbbb_", "[band 1]", "([pic]_cc"}},
        {"both", "aaaa bbbb (" + Pic(20, 2) + ") cc", {"aaaa_bbbb_", "[band 1]", "([pic])_cc"}},
        // A picture that fits with its brackets stays.
        {"fits", "aaaa (" + Pic(20, 2) + ") cc", {"[band 1]", "aaaa_([pic])_cc"}},
        // Brackets that are the whole screen line stay where they are.
        {"alone", "((((((((((" + Pic(20, 2) + ")", {"((((((((((", "[band 1]", "[pic])"}},
    };
    for (const TCase& c : cases) {
        BuildFile({{{0, c.text}}});
        ASSERT_EQ(Lay(0, 140, 300), 0) << c.what;
        const auto lines = ScreenLines();
        EXPECT_EQ(LineTexts(lines), c.lines) << c.what;
        for (const auto& line : lines) {
            long width = line.front()->wX;
            for (const tagTextDataNode* n : line)
                width += n->wWidth;
            EXPECT_LE(width, 140) << c.what;
        }
    }
    // The moved bracket keeps its place in the tag line, and the picture's x on its band line
    // is the bracket's width.
    BuildFile({{{0, "aaaa bbbb (" + Pic(20, 2) + " cc"}}});
    ASSERT_EQ(Lay(0, 140, 300), 0);
    const auto lines = ScreenLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].back()->wEndOffset, 10);
    const tagTextDataNode* bracket = lines[2].front();
    EXPECT_EQ(bracket->wStartOffset, 10);
    EXPECT_EQ(bracket->wEndOffset, 11);
    EXPECT_EQ(bracket->wWidth, 10);
    EXPECT_EQ(lines[1].front()->wCodes[3], 10);
}

TEST_F(CTextPicture, UnicodeTitleLineOfAnExampleKeepsItsSecondUnitOnTheFirstLine) {
    // In an explanation pop-up the title line (tag 13) is the title head; "aaaa_" is 46 pixels,
    // "bbbbbbbbbb" 100, the room 100. Shown as an example entry of a Unicode file the second
    // unit is broken after "aaaa_"; otherwise, or in display text, it takes a line of its own.
    CUnicodeOwner unicodeOwner;
    struct TCase {
        CKTFileObject* owner;
        DWORD flags;
        std::vector<std::string> title;
    } cases[] = {
        {&unicodeOwner, 0x2000, {"aaaa_bbbbb", "bbbbb"}},
        {nullptr, 0x2000, {"aaaa_", "bbbbbbbbbb"}},
        {&unicodeOwner, 0, {"aaaa_", "bbbbbbbbbb"}},
    };
    for (const TCase& c : cases) {
        BuildFile({{{13, "aaaa bbbbbbbbbb"}, {0, "body"}}}, c.owner);
        TKTDictInfo info;
        info.m_DictID = dictID;
        CKTDictionaryApp::GetDefaultObject(host.project)->GetNewDictionary(&info, nullptr);
        ASSERT_EQ(host.project->CreatePopWindow(dictID, 3), 1);
        tagEntryInfo entry{};
        entry.wDictID = dictID;
        entry.wIndexKind = 0xFFFF;
        entry.wLineOffset = 0;
        entry.wLineOffset2 = 0xFFFF;
        entry.dwSearchNo = entry.dwSearchNo2 = 0xFFFFFFFF;
        entry.dwFlags = c.flags;
        text.SetTextParts(&rule, &splitter);
        text.InitText(&entry);
        text.SetTextGeometry(100, 300, 1);
        EXPECT_EQ(text.Build(), 0);
        std::vector<std::string> title;
        for (const tagTextDataNode* n = text.GetNodeMng()->m_pTitleFirst; n; n = n->pNext) {
            if ((n->wLinkFlag & TD_LNK_SCR_BEGIN) || title.empty())
                title.emplace_back();
            title.back() += Codes(n);
            if (n == text.GetNodeMng()->m_pTitleLast)
                break;
        }
        EXPECT_EQ(title, c.title) << c.flags << " " << (c.owner != nullptr);
        host.project->DestroyPopWindow();
        CKTDictionaryApp::GetDefaultObject(host.project)->FreeObject();
    }
}

} // namespace

namespace {

using namespace layouttest;

using CTextBandLines = CLayoutFixture;

/// Each screen line as its band records ("pN/b@x", N the picture, b the band, x the picture's
/// x) and its text ('_' the space), the nodes of one line joined by '|'.
std::vector<std::string> BandLayout(const std::vector<std::vector<tagTextDataNode*>>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::string s;
        for (const tagTextDataNode* n : line) {
            if (!s.empty())
                s += '|';
            for (int i = 0; n->wCodes[i]; ++i) {
                const WORD c = n->wCodes[i];
                if (c == CC_PIC_BGN && (n->wAppendFlag & TD_APP_BAND)) {
                    s += "p" + std::to_string(n->wCodes[i + 1]) + "/" +
                         std::to_string(n->wCodes[i + 2]) + "@" + std::to_string(n->wCodes[i + 3]);
                    i += 5;
                } else {
                    s += c == 1 ? '_' : static_cast<char>(c);
                }
            }
        }
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST_F(CTextBandLines, PicturesOfOneScreenLineShareItsBandLines) {
    // Picture n is n rows high and 2n wide; on 17-pixel lines 40 and 41 take 3 bands, 20 two,
    // 60 four. Each picture's bands stand directly above its own node, band 1 on top; a picture
    // on the next screen line gets band lines of its own there.
    const auto pic = [](DWORD n) { return U(CC_PIC_BGN) + HexDigits(n, 2) + U(CC_PIC_END); };
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        std::string text;
        WORD width;
        V lines;
    } cases[] = {
        {"two of the same height",
         "ab " + pic(40) + " cd " + pic(41) + " ef",
         240,
         {"p40/1@26p41/1@138", "p40/2@26p41/2@138", "ab_|p40/3@26|_cd_|p41/3@138|_", "ef"}},
        {"a shorter one second",
         "ab " + pic(60) + " cd " + pic(20) + " ef",
         300,
         {"p60/1@26", "p60/2@26", "p60/3@26p20/1@178", "ab_|p60/4@26|_cd_|p20/2@178|_ef"}},
        {"a taller one second",
         "ab " + pic(20) + " cd " + pic(60) + " ef",
         300,
         {"p60/1@98", "p60/2@98", "p20/1@26p60/3@98", "ab_|p20/2@26|_cd_|p60/4@98|_ef"}},
        {"the second on the next screen line",
         "ab " + pic(40) + " cd " + pic(41) + " ef",
         150,
         {"p40/1@26", "p40/2@26", "ab_|p40/3@26|_cd_", "p41/1@0", "p41/2@0", "p41/3@0|_ef"}},
        // The line above ends with a picture node, which is not a band line of this one.
        {"the screen line above is a picture alone",
         pic(40) + "ccccc" + pic(20),
         120,
         {"p40/1@0", "p40/2@0", "p40/3@0", "p20/1@50", "ccccc|p20/2@50"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuildFile({{{0, c.text}, {0, "tail"}}});
        ASSERT_EQ(Lay(0, c.width, 300), 0);
        V lines = BandLayout(ScreenLines());
        ASSERT_FALSE(lines.empty());
        lines.pop_back(); // "tail"
        EXPECT_EQ(lines, c.lines);
        // The topmost band line, and only it, begins the tag line.
        const auto nodes = Nodes();
        int begins = 0;
        for (const tagTextDataNode* n : nodes)
            begins += (n->wLinkFlag & TD_LNK_TAG_BEGIN) && n->wLineNo == 0 ? 1 : 0;
        EXPECT_EQ(begins, 1);
        EXPECT_TRUE(nodes.front()->wLinkFlag & TD_LNK_TAG_BEGIN);
    }
}
