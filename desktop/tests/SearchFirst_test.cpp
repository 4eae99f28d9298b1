// Unit first and card first (commands 32808 and 32809) on a unit whose first
// choice is a search over the unit and a card. The image is made here by the
// project's generators: two small dictionaries and the multi-index file over
// both (vardelin-dictbuild), and a configuration whose first dictionary is a
// MultiCards search over them (the unit-image builder); it is served with an
// SD card folder (empty: the engine reads no configuration of a card, so the
// card adds no words and both orders list the same lines). A search shows
// itself as the list's selection going back to the best match, so each command
// is sent with the selection moved away from it.
#include "BuiltUnit.h"

#include <string>

using namespace plat;

namespace {

constexpr const char* kDescription = R"([card]
name = Search-first card
[dictionary ALL]
id = 0xF001
name = Unit and card
multi = MultiCards
search = A, B
[dictionary A]
id = 0x0101
name = Dictionary A
data = A.dat
[dictionary B]
id = 0x0102
name = Dictionary B
data = B.dat
)";

class SearchFirstTest : public BuiltUnitTest {
protected:
    void TearDown() override {
        CUserSetting::GetInstance()->SetSearchFirst(0);
        BuiltUnitTest::TearDown();
    }
    /// Two dictionaries of a word an entry, and the multi-index file over both.
    void BuildImage() {
        auto dictionary = [this](const std::string& name, const std::vector<std::string>& words) {
            std::string source, list;
            for (std::size_t i = 0; i < words.size(); ++i) {
                source += "entry\n1|" + words[i] + "\n3|" + words[i] + " in " + name + ".\n";
                list += words[i] + "\t" + std::to_string(i) + "\n";
            }
            return Dictionary(name, source, list);
        };
        const std::string a = dictionary("A", {"apple", "apricot", "april", "arch"});
        const std::string b = dictionary("B", {"apple", "apron", "apse", "aptly"});
        DictBuild({"--multi-index", (m_temp / "MultiIdx.bin").string(), "--multi-latin",
                   "0x0101=" + a, "--multi-latin", "0x0102=" + b});
        LayOut(kDescription, {"MultiIdx.bin"});
    }
    /// Serves the image with a card or without one and types the input into the list pane.
    void ServeAndType(bool card, const std::u16string& input) {
        BuildImage();
        ServeAndConnect(card);
        TypeFrom(m_list->m_hWnd, input);
        m_best = m_list->GetSelectedIndex();
    }
    /// Whether the command searched: the selection went back to the best match.
    bool Searched(UINT id) {
        SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        Settle(20);
        EXPECT_NE(m_list->GetSelectedIndex(), m_best) << "moved away from the best match";
        Command(id);
        return m_list->GetSelectedIndex() == m_best;
    }

    int m_best = 0;
};

} // namespace

TEST_F(SearchFirstTest, UnitFirstSearchesEveryTimeAndCardFirstOnlyWhenItChangesTheSetting) {
    ServeAndType(true, u"ap");
    desk::CMainBar& bar = m_frame->GetMainBar();
    ASSERT_EQ(bar.GetChoiceID(bar.GetCurrentIndex()), 0xF001u);
    ASSERT_EQ(m_project->ExistSDCard(), 1);
    ASSERT_EQ(m_project->IsMultiCardSearch(), 1);
    ASSERT_EQ(m_list->GetLineCount(), 7) << "the words of both dictionaries";
    CUserSetting* setting = CUserSetting::GetInstance();

    // Both are on; the check mark is on the unit.
    EXPECT_TRUE(m_frame->IsCommandEnabled(desk::ID_UNIT_FIRST));
    EXPECT_TRUE(m_frame->IsCommandEnabled(desk::ID_CARD_FIRST));
    EXPECT_EQ(Checked(desk::ID_UNIT_FIRST), 1);
    EXPECT_EQ(Checked(desk::ID_CARD_FIRST), 0);

    // Card first searches when it changes the setting, and not when it is set already.
    EXPECT_TRUE(Searched(desk::ID_CARD_FIRST));
    EXPECT_EQ(setting->GetSearchFirst(), 1);
    EXPECT_EQ(Checked(desk::ID_CARD_FIRST), 1);
    EXPECT_EQ(Checked(desk::ID_UNIT_FIRST), 0);
    EXPECT_FALSE(Searched(desk::ID_CARD_FIRST)) << "card first twice searches once";
    EXPECT_EQ(setting->GetSearchFirst(), 1);
    EXPECT_EQ(m_list->GetLineCount(), 7) << "the empty card adds no lines in front";

    // Unit first searches every time, also when the unit comes first already.
    EXPECT_TRUE(Searched(desk::ID_UNIT_FIRST));
    EXPECT_EQ(setting->GetSearchFirst(), 0);
    EXPECT_EQ(Checked(desk::ID_UNIT_FIRST), 1);
    EXPECT_EQ(Checked(desk::ID_CARD_FIRST), 0);
    EXPECT_TRUE(Searched(desk::ID_UNIT_FIRST)) << "unit first twice searches twice";
    EXPECT_EQ(setting->GetSearchFirst(), 0);
}

TEST_F(SearchFirstTest, WithoutACardBothAreOffAndDropped) {
    ServeAndType(false, u"ap");
    ASSERT_EQ(m_project->ExistSDCard(), 0);
    ASSERT_EQ(m_list->GetLineCount(), 7);
    for (UINT id : {desk::ID_UNIT_FIRST, desk::ID_CARD_FIRST}) {
        EXPECT_FALSE(m_frame->IsCommandEnabled(id)) << id;
        EXPECT_FALSE(Searched(id)) << id;
        m_best = m_list->GetSelectedIndex();
    }
    EXPECT_EQ(CUserSetting::GetInstance()->GetSearchFirst(), 0) << "card first was dropped";
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_RIGHTS_CARD));
}
