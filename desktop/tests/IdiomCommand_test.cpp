// The idiom command (32821) on a unit whose dictionary marks its entries with
// idioms as the layout rules say: an attribute line (not shown) in front of
// the head line, and the phrases in idiom blocks, listed in the dictionary's
// phrase index. The command is on for such an entry and opens the phrases in
// a pop-up box; for an entry without the attribute line it is off and dropped.
#include "BuiltUnit.h"

#include "desktop/MainBar.h"
#include "KTCommon/KTText.h"

#include <string>

using namespace plat;

namespace {

// Domains: 0 the body, 1 examples, 2 idioms. Tags: 1 head, 2 text, 3 and 4 the idiom
// block's begin and end, 5 a phrase, 6 the attribute line.
constexpr const char* kRules = R"(rules
domain 0x0003 1
domain 0x0403 2
domain 0x0011 16
rule 0 0
rule 0 0x180 wrap=1
rule 0 0 wrap=1
rule 0x102 0x2
rule 0x202 0x2
rule 0 0x10010000 wrap=2
rule 0 0x22
map default: 0 1 2 3 4 5 6
domain-table: 0 1 0 2 1 0
end
)";

constexpr const char* kDescription = R"([card]
name = Idiom card
[dictionary D]
id = 0x0101
name = Phrases
data = D.dat
)";

class IdiomCommandTest : public BuiltUnitTest {
protected:
    void SetUp() override {
        BuiltUnitTest::SetUp();
        const std::string source = std::string(kRules) +
                                   "entry\n6|\n1|take\n2|To get hold of.\n3|\n"
                                   "5|To\\u0001take\\u0001after.\n4|\n"
                                   "entry\n1|tame\n2|Not wild.\n3|\n5|Tame\\u0001down.\n4|\n";
        Dictionary("D", source, "take\t0\ntame\t1\n",
                   {"--examples", Write("D.phrases", "0\t4\tTo take after.\n1\t3\tTame down.\n")});
        LayOut(kDescription);
        ServeAndConnect();
    }
    bool IdiomButtonOn() {
        desk::CButtonST* button = m_frame->GetMainBar().FindButton(desk::IDC_BTN_IDIOM);
        return button && IsWindowEnabled(button->m_hWnd);
    }
};

} // namespace

TEST_F(IdiomCommandTest, AnEntryWithTheAttributeLineOpensItsPhrasesAndOneWithoutItDoesNot) {
    TypeFrom(m_list->m_hWnd, u"take");
    ASSERT_FALSE(m_text->IsEmpty());
    EXPECT_EQ(m_text->CanShowIdiom(), 1);
    EXPECT_TRUE(m_frame->IsCommandEnabled(desk::ID_IDIOM));
    EXPECT_TRUE(IdiomButtonOn());

    std::u16string title, shown;
    int level = 0;
    const auto seen = LookAtFirstBox([&](desk::CBasePopBox* box) {
        title = WindowText(box->m_hWnd);
        level = m_project->GetActivedWindow();
        // The laid-out text of the box: its nodes' letters.
        CKTTextViewDataMng* model = box->GetTextModel();
        auto* text = model ? dynamic_cast<CKTCommText*>(model->GetText()) : nullptr;
        for (tagTextDataNode* n = text ? text->GetNodeMng()->m_pHead : nullptr; n; n = n->pNext)
            for (int i = 0; n->wCodes[i]; ++i)
                shown.push_back(n->wCodes[i] == 1 ? u' ' : static_cast<char16_t>(n->wCodes[i]));
    });
    Command(desk::ID_IDIOM);
    ASSERT_TRUE(*seen) << "the idiom box opened";
    EXPECT_EQ(title, u"成句");
    EXPECT_EQ(level, 1);
    EXPECT_NE(shown.find(u"To take after."), std::u16string::npos)
        << "the box shows the phrase: " << std::string(shown.begin(), shown.end());
    EXPECT_EQ(m_project->GetActivedWindow(), 0) << "the level is closed afterwards";

    // The second entry has an idiom block but no attribute line.
    const auto again = LookAtFirstBox([](desk::CBasePopBox*) {});
    TypeFrom(m_list->m_hWnd, u"tame");
    ASSERT_EQ(m_list->m_strSearchText, u"tame");
    ASSERT_FALSE(m_text->IsEmpty());
    EXPECT_EQ(m_text->CanShowIdiom(), 0);
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_IDIOM));
    EXPECT_FALSE(IdiomButtonOn());
    Command(desk::ID_IDIOM);
    EXPECT_FALSE(*again) << "dropped";
}
