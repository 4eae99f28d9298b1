// Pictures in laid-out text with picture sizes of a stand-in (picture n is n
// rows high and 2n pixels wide): a picture line's bands and top offset, an
// in-line picture's band lines above its screen line (also above the first
// node of the text), and a jump-picture line kept as one node of text.
#include "TextLayoutTestSupport.h"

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

TEST_F(CTextPicture, JumpPictureLineIsOneNodeOfItsReference) {
    BuildFile({{{0, "head"}, {9, Pic(12, 2) + "after"}}});
    ASSERT_EQ(Lay(0, 240, 300), 0);
    auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1]->wCodes[3], CC_PIC_END);
    EXPECT_EQ(nodes[1]->wCodes[4], 0);
    EXPECT_EQ(nodes[1]->wLinkFlag & 0x0032, 0x0032);
}

} // namespace
