// 319's wrapping codes on the entry layout's fixtures (a fixed-width glyph
// source, data files built from tag lines): tags 2 and 0 get their own codes
// before and after the line's text, whatever fill state the line's rules
// leave, and a tag that repeats its prefix on every screen line keeps the
// rules' own prefix there.
#include "TextLayoutTestSupport.h"

#include "customdict/CustomText.h"

#include <gtest/gtest.h>

namespace {

using namespace layouttest;

class CText319 : public CLayoutFixture {
protected:
    /// Lays entry e out with 319's text object; each screen line's codes (' ' for the space).
    std::vector<std::u16string> Lay319(DWORD e, WORD width) {
        EXPECT_EQ(LayWith(text319, e, width, 400), 0);
        std::vector<std::u16string> lines;
        for (tagTextDataNode* n = text319.GetNodeMng()->m_pHead; n; n = n->pNext) {
            if ((n->wLinkFlag & TD_LNK_SCR_BEGIN) || lines.empty())
                lines.emplace_back();
            for (int i = 0; n->wCodes[i]; ++i)
                lines.back() += n->wCodes[i] == 1 ? u' ' : static_cast<char16_t>(n->wCodes[i]);
        }
        return lines;
    }

    CCustomCommText319 text319{host.project};
};

TEST_F(CText319, Tags2And0KeepTheirClosingCodesOnFillLines) {
    // Tags 0 and 2: fill lines (FILL_LN) whose own prefix record turns fill on (0x8400, fill
    // unit '-'); 319 puts its own codes in the prefix's place and always adds its closing
    // code. Tag 1, not 319's, keeps the rules' records: fill on, the postfix left out.
    rules = "rules\n"
            "rule 0 0x400001 prefix=0 postfix=1\n"
            "string 0x8400 2 | -\n"
            "string 0x0400 | !\n"
            "map default: 0 0 0\n"
            "end\n";
    BuildFile({{{2, "two"}, {0, "zero"}, {1, "one"}}});
    const auto lines = Lay319(0, 240);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"\uFF02two\uFF03");
    EXPECT_EQ(lines[1], u".zero/");
    EXPECT_EQ(lines[2].find(u'!'), std::u16string::npos);
}

TEST_F(CText319, AnAllLinesPrefixIsTheRulesOwn) {
    // Tag 2 repeats its prefix ("> ") on every screen line: 319 adds no opening code there,
    // only the closing 0xFF03; tag 0, an ordinary change line, is wrapped in its codes.
    rules = "rules\n"
            "rule 0 0x8000001 prefix=0\n"
            "rule 0 0x1\n"
            "string 0x0400 | >\\u0001\n"
            "map default: 1 1 0\n"
            "end\n";
    BuildFile({{{2, "aaaaaaaaaaaaa bb"}, {0, "cc"}}});
    const auto lines = Lay319(0, 100);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"> aaaaaaaa", u"> aaaaa bb\uFF03", u".cc/"}));
}

} // namespace
