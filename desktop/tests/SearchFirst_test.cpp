// Unit first and card first (commands 32808 and 32809) on a unit whose first
// choice is a search over the unit and a card. The image is made here by the
// project's generators: two small dictionaries and the multi-index file over
// both (vardelin-dictbuild), and a configuration whose first dictionary is a
// MultiCards search over them (the unit-image builder); it is served with an
// SD card folder (empty: the engine reads no configuration of a card, so the
// card adds no words and both orders list the same lines). A search shows
// itself as the list's selection going back to the best match, so each command
// is sent with the selection moved away from it.
#include "DesktopFixture.h"

#include "RunProgram.h"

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

class SearchFirstTest : public DesktopTest {
protected:
    void TearDown() override {
        CUserSetting::GetInstance()->SetSearchFirst(0);
        DesktopTest::TearDown();
    }
    /// Writes a text file in the work folder; its path.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(m_temp / name, std::ios::binary) << text;
        return (m_temp / name).string();
    }
    void Build(const std::vector<std::string>& args) {
        const testsupport::TRun run = testsupport::RunProgram(VARDELIN_DICTBUILD, args, 60);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    /// One dictionary: an entry a word, its headword list, its data file.
    std::string Dictionary(const std::string& name, const std::vector<std::string>& words) {
        std::string source, list;
        for (std::size_t i = 0; i < words.size(); ++i) {
            source += "entry\n1|" + words[i] + "\n3|" + words[i] + " in " + name + ".\n";
            list += words[i] + "\t" + std::to_string(i) + "\n";
        }
        const std::string latin = Write(name + ".latin", list);
        Build({"--headwords", latin, Write(name + ".src", source),
               (m_temp / (name + ".dat")).string()});
        return latin;
    }
    /// Lays the image out and serves it, with an SD card folder or without one; the program
    /// connects and the input is typed into the list pane.
    void ServeAndType(bool card, const std::u16string& input) {
        const std::string a = Dictionary("A", {"apple", "apricot", "april", "arch"});
        const std::string b = Dictionary("B", {"apple", "apron", "apse", "aptly"});
        const fs::path multi = m_temp / "MultiIdx.bin";
        Build({"--multi-index", multi.string(), "--multi-latin", "0x0101=" + a, "--multi-latin",
               "0x0102=" + b});
        tools::TUnitImage image;
        std::string error;
        ASSERT_TRUE(tools::ParseUnitDescription(kDescription, image, error)) << error;
        image.baseDir = m_temp.string();
        const fs::path root = m_temp / "image";
        ASSERT_TRUE(tools::BuildUnitImage(image, root.string(), error)) << error;
        // The multi-index file in place of the card's placeholder.
        fs::copy_file(multi, root / "e-dict/Data/MultiIdx.bin",
                      fs::copy_options::overwrite_existing);

        if (card)
            fs::create_directories(m_temp / "card");
        ServeUnit(root, card ? m_temp / "card" : fs::path());
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
        Settle(200);
        m_list = m_frame->GetListPane();
        ASSERT_NE(m_list, nullptr);
        TypeFrom(m_list->m_hWnd, input);
    }
    /// Sends the command as a menu does (gated by its update handler).
    void Command(UINT id) {
        SendMessageW(m_frame->m_hWnd, WM_COMMAND, id, 0);
        Settle(50);
    }
    /// Moves the selection one line down, away from the best match.
    void MoveDown() {
        SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        Settle(20);
    }
    /// Whether the command searched: the selection went back to the best match.
    bool Searched(UINT id) {
        const int best = m_best;
        MoveDown();
        EXPECT_NE(m_list->GetSelectedIndex(), best);
        Command(id);
        return m_list->GetSelectedIndex() == best;
    }
    int Checked(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        m_frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
        return ui.m_nCheck;
    }

    desk::CListerView* m_list = nullptr;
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
    m_best = m_list->GetSelectedIndex();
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
    m_best = m_list->GetSelectedIndex();
    for (UINT id : {desk::ID_UNIT_FIRST, desk::ID_CARD_FIRST}) {
        EXPECT_FALSE(m_frame->IsCommandEnabled(id)) << id;
        EXPECT_FALSE(Searched(id)) << id;
        m_best = m_list->GetSelectedIndex();
    }
    EXPECT_EQ(CUserSetting::GetInstance()->GetSearchFirst(), 0) << "card first was dropped";
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_RIGHTS_CARD));
}
