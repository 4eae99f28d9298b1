// The demo unit's SD card (the folder mnt/extsd of the image, served with --sd): with it the
// unit offers the card's user dictionary "Card" (every 80th EJ headword, each also in the
// unit's "Mine"), marked as the card's in the drop-down and the mini menus; a search in it
// lists the words of the demo build's own list; the multi-dictionary search lists the lines
// that "Mine" and "Card" give for one word in the order that unit first or card first
// chooses. Served without the card, the unit leaves the card's dictionary and commands out.
#include "DesktopFixture.h"

#include "desktop/MainBar.h"
#include "desktop/Resource.h"
#include "KTCommon/KTListViewDataMng.h"

#include <algorithm>
#include <cctype>
#include <tuple>

using namespace plat;
using namespace desk;

namespace {

constexpr WORD kMine = 0x3000, kCard = 0x3001;

using TKey = std::pair<WORD, DWORD>; // dictionary, entry

class DemoCardTest : public DesktopTest {
protected:
    void TearDown() override {
        CUserSetting::GetInstance()->SetSearchFirst(0);
        DesktopTest::TearDown();
    }
    /// Serves the demo unit, with its card or without, and waits until the program connected.
    void Connect(bool card) {
        const fs::path image = DemoImage();
        ServeUnit(image, card ? image / "mnt/extsd" : fs::path());
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
        Settle(200);
    }
    /// The bar's choice (1-based, as the test mode's DICT counts) of a dictionary; 0 if none.
    int ChoiceOf(DWORD id) {
        const CMainBar& bar = m_frame->GetMainBar();
        for (int i = 0; i < bar.GetChoiceCount(); ++i)
            if (bar.GetChoiceID(i) == id)
                return i + 1;
        return 0;
    }
    void Choose(int choice) {
        SendMessageW(m_frame->m_hWnd, WM_DICT_SELECTDICT, static_cast<WPARAM>(choice), 0);
        Settle(100);
    }
    void Input(const std::u16string& text) {
        SendMessageW(m_frame->m_hWnd, WM_DICT_SETINPUT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(100);
    }
    void Command(UINT id) {
        SendMessageW(m_frame->m_hWnd, WM_COMMAND, id, 0);
        ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(100);
    }
    /// The records the list model shows, from its first line.
    std::vector<TKey> Listed() {
        std::vector<TKey> keys;
        if (CKTListViewDataMng* list = m_project->GetActivedListDataMng())
            for (int i = 0; i < list->GetItemCount(); ++i)
                if (tagEntryInfo* e = list->GetEntryInfo(i))
                    keys.emplace_back(e->wDictID, e->dwEntryNo);
        return keys;
    }
};

/// The entries of the demo build's headword list `name` (WORD<TAB>ENTRY lines) whose word
/// begins with `prefix` (letters compared without case), in list order.
std::vector<DWORD> EntriesOf(const char* name, const std::string& prefix) {
    std::ifstream in(desktoptest::DemoUnitImage().parent_path() / "work" / name);
    std::vector<DWORD> entries;
    for (std::string row; std::getline(in, row);) {
        const std::size_t tab = row.find('\t');
        if (tab == std::string::npos || tab < prefix.size())
            continue;
        bool match = true;
        for (std::size_t i = 0; i < prefix.size() && match; ++i)
            match = std::tolower(static_cast<unsigned char>(row[i])) ==
                    std::tolower(static_cast<unsigned char>(prefix[i]));
        if (match)
            entries.push_back(static_cast<DWORD>(std::stoul(row.substr(tab + 1))));
    }
    return entries;
}

std::ptrdiff_t Position(const std::vector<TKey>& list, const TKey& key) {
    const auto at = std::find(list.begin(), list.end(), key);
    return at == list.end() ? -1 : at - list.begin();
}

} // namespace

TEST_F(DemoCardTest, TheCardsDictionaryIsOfferedAsTheCardsAndSearched) {
    Connect(true);
    EXPECT_EQ(m_project->ExistSDCard(), 1);
    EXPECT_NE(m_project->IsSDCardUserDict(kCard), 0);
    EXPECT_EQ(m_project->IsSDCardUserDict(kMine), 0);
    // The drop-down lists it after the unit's user dictionary, with the card's mark.
    const int card = ChoiceOf(kCard), mine = ChoiceOf(kMine);
    ASSERT_GT(card, 0);
    EXPECT_EQ(card, mine + 1);
    CDictDropButton* drop = m_frame->GetMainBar().GetDropButton();
    ASSERT_NE(drop, nullptr);
    const TDictItem& item = drop->m_items[static_cast<std::size_t>(card - 7)];
    EXPECT_EQ(item.m_name, u"Card");
    EXPECT_NE(item.m_sdCard, 0u);
    EXPECT_EQ(drop->m_items[static_cast<std::size_t>(mine - 7)].m_sdCard, 0u);
    // Both mini menus offer it, marked as the card's.
    for (DWORD menu : {SMMENU_ALPHA, SMMENU_JAPAN}) {
        const std::vector<TSMMenuItem>& items = m_project->GetSMMenuItem(menu);
        const auto at = std::find_if(items.begin(), items.end(),
                                     [](const TSMMenuItem& i) { return i.wDictID == kCard; });
        ASSERT_NE(at, items.end()) << "menu " << menu;
        EXPECT_EQ(at->dwSDCard, 1u) << "menu " << menu;
    }
    // Its search lists its words that begin with the input, as the build's list has them.
    Choose(card);
    Input(u"ac");
    const std::vector<DWORD> expected = EntriesOf("card.latin", "ac");
    ASSERT_FALSE(expected.empty());
    std::vector<TKey> want;
    for (DWORD entry : expected)
        want.emplace_back(kCard, entry);
    EXPECT_EQ(Listed(), want);
}

TEST_F(DemoCardTest, UnitFirstAndCardFirstOrderTheUserDictionariesLinesOfAWord) {
    Connect(true);
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, IDC_MODE_MULTI, 0);
    Settle(100);
    Input(u"acquire");
    // "acquire" is in both user dictionaries (the build's lists name their entries).
    const std::vector<DWORD> inMine = EntriesOf("mine.latin", "acquire");
    const std::vector<DWORD> inCard = EntriesOf("card.latin", "acquire");
    ASSERT_EQ(inMine.size(), 1u);
    ASSERT_EQ(inCard.size(), 1u);
    const TKey mine{kMine, inMine[0]}, card{kCard, inCard[0]};
    EXPECT_NE(m_project->IsMultiCardSearch(), 0);
    EXPECT_TRUE(m_frame->IsCommandEnabled(ID_UNIT_FIRST));
    EXPECT_TRUE(m_frame->IsCommandEnabled(ID_CARD_FIRST));

    const std::vector<TKey> unitFirst = Listed();
    ASSERT_GE(Position(unitFirst, mine), 0);
    EXPECT_EQ(Position(unitFirst, card), Position(unitFirst, mine) + 1)
        << "equal words: the unit's user dictionary, then the card's";

    Command(ID_CARD_FIRST);
    const std::vector<TKey> cardFirst = Listed();
    ASSERT_GE(Position(cardFirst, card), 0);
    EXPECT_EQ(Position(cardFirst, mine), Position(cardFirst, card) + 1)
        << "equal words: the card's user dictionary, then the unit's";
    // Nothing else moves: the two lines change places.
    std::vector<TKey> swapped = cardFirst;
    std::iter_swap(swapped.begin() + Position(cardFirst, card),
                   swapped.begin() + Position(cardFirst, mine));
    EXPECT_EQ(swapped, unitFirst);

    Command(ID_UNIT_FIRST);
    EXPECT_EQ(Listed(), unitFirst);
}

TEST_F(DemoCardTest, WithoutTheCardItsDictionaryAndCommandsAreLeftOut) {
    Connect(false);
    EXPECT_EQ(m_project->ExistSDCard(), 0);
    EXPECT_GT(ChoiceOf(kMine), 0);
    EXPECT_EQ(ChoiceOf(kCard), 0) << "the list names it, but the unit has no card";
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, IDC_MODE_MULTI, 0);
    Settle(100);
    Input(u"acquire");
    const std::vector<TKey> listed = Listed();
    EXPECT_GE(Position(listed, {kMine, EntriesOf("mine.latin", "acquire").at(0)}), 0);
    EXPECT_TRUE(
        std::none_of(listed.begin(), listed.end(), [](const TKey& k) { return k.first == kCard; }));
    EXPECT_EQ(m_project->IsMultiCardSearch(), 0);
    EXPECT_FALSE(m_frame->IsCommandEnabled(ID_CARD_FIRST));
    EXPECT_FALSE(m_frame->IsCommandEnabled(ID_RIGHTS_CARD));
}
