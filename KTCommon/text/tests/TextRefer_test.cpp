// References in laid-out text, pointed at as a user does: a jump gives its
// target (with and without a dictionary flag), a multi-jump list all its
// targets up to the table's 100, a point between two screen lines or past the
// text none, a URL number and a sound number their values, and a text handed
// to the enlarged view comes back by its handle.
#include "TextLayoutTestSupport.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/KTProject.h"

namespace {

using namespace layouttest;

class CTextRefer : public CLayoutFixture {
protected:
    void Widths() {
        const WORD w = host.decoder->GetEntryNo_LineOffsetWidth(no);
        ew = w >> 8;
        lw = w & 0xFF;
    }
    std::string Addr(DWORD entry, WORD line) { return HexDigits(entry, ew) + HexDigits(line, lw); }
    /// The reference at the middle of code `index` of screen line `row` (codes 10 pixels).
    BYTE Hit(int row, int pixelX, TKTReferInfo* info) {
        tagPoint p{static_cast<WORD>(1 + pixelX), static_cast<WORD>(1 + row * 17 + 8)};
        text.IsReferArea(p);
        return text.GetReferInfo(p, info);
    }
    int ew = 0, lw = 0;
};

TEST_F(CTextRefer, JumpGivesItsTarget) {
    BuildFile({{{0, "x"}}, {{0, "y"}}}); // widths first, then the file with the jump
    Widths();
    const std::string jump = U(CC_JUMP_BGN) + "word" + U(CC_JUMP_END) + Addr(1, 2);
    const std::string flagged = U(CC_JUMP_BGN) + "other" + U(CC_JUMP_END) + U(CC_DICT_FLAG) +
                                HexDigits(0x8117, 4) + Addr(1, 0);
    BuildFile({{{0, "see " + jump + " and " + flagged}}, {{0, "target"}, {0, "line"}, {0, "x"}}});
    ASSERT_EQ(Lay(0, 400, 200), 0);
    TKTReferInfo info{};
    // "see " is 36 pixels: the jump text runs from 36 to 76.
    EXPECT_EQ(Hit(0, 50, &info), REFER_JUMP);
    ASSERT_EQ(info.wCount, 1);
    EXPECT_EQ(info.pEntry[0].dwEntryNo, 1u);
    EXPECT_EQ(info.pEntry[0].wLineOffset, 2);
    EXPECT_EQ(info.pEntry[0].wDictID, dictID);
    // " and " follows (6 + 30 + 6): the flagged jump starts at 118.
    info = {};
    EXPECT_EQ(Hit(0, 130, &info), REFER_JUMP);
    EXPECT_EQ(info.pEntry[0].wDictID, 0x8117);
    EXPECT_EQ(info.pEntry[0].dwEntryNo, 1u);
    // Plain text, below the glyphs of the line, and past the text are on no reference.
    EXPECT_EQ(text.IsReferArea({11, 9}), 0);
    EXPECT_EQ(text.IsReferArea({51, 17}), 0);
    EXPECT_EQ(text.IsReferArea({390, 9}), 0);
    EXPECT_EQ(text.IsReferArea({51, 300}), 0);
    // The address is never split from its end code, in the node or across lines.
    for (tagTextDataNode* n = text.GetNodeMng()->m_pHead; n; n = n->pNext)
        for (int i = 0; n->wCodes[i]; ++i)
            if (n->wCodes[i] == CC_JUMP_END) {
                EXPECT_NE(n->wCodes[i + 1], 0);
            }
}

TEST_F(CTextRefer, MultiJumpListGivesEveryTargetUpToTheTable) {
    BuildFile({{{0, "x"}}});
    Widths();
    for (int count : {3, 150}) {
        std::string list = U(CC_MJUMP_BGN);
        for (int k = 0; k < count; ++k)
            list += Addr(static_cast<DWORD>(k % 2), static_cast<WORD>(k % 7));
        list += U(CC_MJUMP_END);
        if (count * (ew + lw) + 12 > 510) {
            GTEST_SKIP() << "addresses too wide for one line";
        }
        BuildFile({{{0, U(CC_JUMP_BGN) + "many" + U(CC_JUMP_END) + list}}, {{0, "t"}}});
        ASSERT_EQ(Lay(0, 400, 200), 0);
        TKTReferInfo info{};
        EXPECT_EQ(Hit(0, 15, &info), REFER_JUMPLIST) << count;
        EXPECT_EQ(info.wCount, std::min(count, 100)) << count;
        EXPECT_EQ(info.pEntry[2].wLineOffset, 2);
        EXPECT_EQ(info.pEntry[2].dwEntryNo, 0u);
        EXPECT_EQ(info.pEntry[1].dwEntryNo, 1u);
    }
}

TEST_F(CTextRefer, ScreenCodeGivesTheFirstTenCodesOfTheWordUnderThePoint) {
    BuildFile({{{0, "x"}}});
    Widths();
    const std::string jump = U(CC_JUMP_BGN) + "abcdefghijklmn" + U(CC_JUMP_END) + Addr(0, 0);
    BuildFile({{{0, "see " + jump}}});
    ASSERT_EQ(Lay(0, 400, 200), 0);
    WORD codes[16] = {}, sjis[16] = {};
    // "see " is 36 pixels. On 'a' (the jump begin code before it is passed over): 10 codes,
    // the address dropped.
    EXPECT_EQ(text.GetScreenCode(1 + 40, 1 + 8, codes, sjis), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(codes)), u"abcdefghij");
    EXPECT_EQ(text.GetScreenCode(1 + 50, 1 + 17 * 3, codes, sjis), 0); // below the text
}

TEST_F(CTextRefer, ScreenCodeMeasuresTheLineAsTheViewDrawsIt) {
    // The hidden codes behind a colour mark or a sound mark take no room and are never copied;
    // an in-line picture takes its width (picture 20 is 40 pixels wide). Each line: "aa" (0 to
    // 20), the marked "bbbb" (20 to 60), a space (60 to 66) and "cc" (66 to 86).
    const std::string colour = U(CC_COLOR_BGN) + HexDigits(0x1002, 4);
    const std::string sound = U(CC_SOUND_BGN) + HexDigits(0x123, 8);
    const std::string pic = U(CC_PIC_BGN) + HexDigits(20, 2) + U(CC_PIC_END);
    BuildFile({{{0, "aa" + colour + "bbbb" + U(CC_COLOR_END) + " cc"},
                {0, "aa" + sound + "bbbb" + U(CC_SOUND_END) + " cc"},
                {0, "aa " + pic + " bbbb cc"}}});
    ASSERT_EQ(Lay(0, 400, 200), 0);
    struct Case {
        int line, x;
        const char16_t* want; // '_' the space; null: none
    };
    const Case cases[] = {
        {0, 15, u"abbbb_cc"},
        {0, 25, u"bbbb_cc"},
        {0, 54, u"b_cc"},
        {0, 69, u"cc"},
        {0, 79, u"c"},
        {0, 90, nullptr},
        {1, 25, u"bbbb_cc"},
        {1, 54, u"b_cc"},
        {1, 79, u"c"},
        // Line 2 is the picture's band line. On line 3 "aa " is 26 pixels, the picture 40, the
        // space 6 and "bbbb" from 72 to 112.
        {2, 30, nullptr},
        {3, 15, u"a__bbbb_cc"},
        {3, 40, nullptr},
        {3, 75, u"bbbb_cc"},
        {3, 108, u"b_cc"},
    };
    for (const Case& k : cases) {
        WORD codes[16] = {}, sjis[16] = {};
        const int got = text.GetScreenCode(1 + k.x, 1 + k.line * 17 + 8, codes, sjis);
        std::u16string s;
        for (int i = 0; codes[i]; ++i)
            s += codes[i] == 1 ? u'_' : static_cast<char16_t>(codes[i]);
        if (!k.want) {
            EXPECT_EQ(got, 0) << k.line << " " << k.x;
            continue;
        }
        EXPECT_EQ(got, 1) << k.line << " " << k.x;
        EXPECT_EQ(s, k.want) << k.line << " " << k.x;
    }
}

TEST_F(CTextRefer, PicturesOfAPictureLineAreHitOnTheRowsTheViewDraws) {
    // Pictures 30 and 31 (60 and 62 pixels wide, 30 and 31 rows) that a click opens (kind
    // 0x05), one under the other on one picture line: two bands each, the first starting a
    // row down (its top offset 1), so rows 1 to 16 of its first band are picture.
    const auto pic = [](DWORD n) {
        return U(CC_PIC_BGN) + HexDigits(0x05, 2) + HexDigits(n, 4) + U(CC_PIC_END);
    };
    BuildFile({{{0, "head"}, {8, pic(30) + pic(31)}, {0, "tail"}}});
    ASSERT_EQ(Lay(0, 240, 200), 0);
    struct Case {
        int line, row; // screen line and row in it
        int want;
        DWORD picture; // the target's picture number on a hit
    };
    const Case cases[] = {
        {1, 0, 0, 0}, {1, 1, 2, 30}, {1, 16, 2, 30}, {2, 0, 2, 30}, {2, 13, 2, 30},
        {3, 0, 0, 0}, {3, 1, 2, 31}, {3, 16, 2, 31}, {4, 0, 2, 31}, {4, 14, 2, 31},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "line " << k.line << ", row " << k.row);
        const tagPoint p{static_cast<WORD>(1 + 120), static_cast<WORD>(1 + k.line * 17 + k.row)};
        EXPECT_EQ(text.IsReferArea(p), k.want);
        if (k.want) {
            TKTReferInfo info{};
            EXPECT_EQ(text.GetReferInfo(p, &info), REFER_PICTURE);
            ASSERT_EQ(info.wCount, 1);
            EXPECT_EQ(info.pEntry[0].dwHistKey, k.picture);
            EXPECT_EQ(info.pEntry[0].wLineOffset, 1);
        }
    }
}

/// Answers that its files hold Unicode text.
class CUnicodeFiles : public CKTFileObject {
public:
    int IsUnicodeDictID(WORD) override { return 1; }
};

TEST_F(CTextRefer, UnicodeColourMarksAreMeasuredWhole) {
    // A Unicode colour mark is its code and 8 digits (or 'T', a name and '#'): none of them
    // takes room. "ab" is 20 pixels, the space 6, "word" 40 from 26 on.
    CUnicodeFiles owner;
    BuildFile({{{0, "x"}}}, &owner);
    Widths();
    const std::string jump = U(0xE054) + "word" + U(0xE055) + std::string(ew + lw, '0');
    for (const std::string& mark : {U(0xE066) + "FF0000FF", U(0xE066) + "Tteal#"}) {
        BuildFile({{{0, mark + "ab" + U(0xE067) + " " + jump}}}, &owner);
        ASSERT_EQ(Lay(0, 400, 200), 0);
        int width = 0;
        for (const tagTextDataNode* n = text.GetNodeMng()->m_pHead; n; n = n->pNext)
            width += n->wWidth;
        EXPECT_EQ(width, 66) << mark;
        TKTReferInfo info{};
        EXPECT_EQ(Hit(0, 30, &info), REFER_JUMP) << mark;
        EXPECT_EQ(Hit(0, 64, &info), REFER_JUMP) << mark;
        EXPECT_EQ(text.IsReferArea({1 + 70, 9}), 0) << mark;
    }
}

TEST_F(CTextRefer, SoundAndUrlNumbersAndEnlargedText) {
    BuildFile({{{0, "x"}}});
    const std::string sound = U(CC_SOUND_BGN) + HexDigits(0x00000123, 8) + "play" + U(CC_SOUND_END);
    const std::string url = U(CC_URL_BGN) + HexDigits(0x0000002A, 8) + "web" + U(CC_URL_END);
    BuildFile({{{0, sound + " " + url}}});
    ASSERT_EQ(Lay(0, 400, 200), 0);
    TKTReferInfo info{};
    EXPECT_EQ(Hit(0, 5, &info), REFER_SOUND);
    EXPECT_EQ(info.pEntry[0].dwEntryNo, 123u); // decimal digits in display text
    EXPECT_EQ(Hit(0, 50, &info), REFER_URL);
    EXPECT_EQ(info.pEntry[0].dwEntryNo, 0x2Au);
    EXPECT_EQ(info.pEntry[0].wLineOffset, 0xFFFF);

    const WORD big[] = {'a', 'b', 0};
    const DWORD handle = KTStoreEnlargeText(big);
    EXPECT_EQ(KTEnlargeText(handle)[1], 'b');
    EXPECT_EQ(KTEnlargeText(handle + 1000)[0], 0); // an unknown handle: an empty text
    EXPECT_EQ(KTEnlargeText(0)[0], 0);
}

TEST_F(CTextRefer, ExheadBrokenCodeByCodeIsAnExampleHeadWhenItsCodeSaysSo) {
    // An exhead wider than the window is broken code by code; the nodes it continues in carry
    // the head's kind: an example head when its first code is one of the dictionary's example
    // codes, else an explanation head.
    for (const auto& [codes, kind] : {std::pair{u"XY", REFER_EXAMPLE}, {u"Q", REFER_EXPLAIN}}) {
        BuildFile({{{0, "a " + U(CC_EXHEAD_BGN) + "Y" + std::string(30, 'b')}}});
        TKTDictInfo dict;
        dict.m_DictID = dictID;
        dict.m_ExmCode = codes;
        CKTDictionaryApp::GetDefaultObject(host.project)->GetNewDictionary(&dict, nullptr);
        ASSERT_EQ(Lay(0, 100, 200), 0);
        int continued = 0;
        bool inHead = false;
        for (tagTextDataNode* n : Nodes()) {
            if (inHead) {
                EXPECT_EQ(n->wReferType, kind) << Codes(n);
                ++continued;
            }
            for (int i = 0; n->wCodes[i]; ++i)
                inHead = inHead || n->wCodes[i] == CC_EXHEAD_BGN;
        }
        EXPECT_GE(continued, 2);
        CKTDictionaryApp::GetDefaultObject(host.project)->FreeObject();
    }
}

} // namespace
