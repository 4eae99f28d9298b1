// The main bar's mode buttons on the demo unit: each chooses its pseudo entry and the list
// shows what that entry's search gives. The multi-dictionary search lists the records of the
// engine's own multi-dictionary search over the multi-index file; the example search lists
// the quoted examples of GCIDE (the demo build's own list) that hold the typed word, the
// phrase search its phrases that hold it, and none of the other's; the Japanese example search
// those of EJ's and JE's Japanese example lists, which is also what the engine's own search of the
// program's request gives; the history and the word collection list the records of their files as
// the unit keeps them. A full word-collection folder refuses the entry, and the program says so
// once.
#include "DemoLists.h"
#include "DesktopFixture.h"

#include "desktop/MainBar.h"
#include "desktop/Resource.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTMultiExamSearch.h"
#include "KTCommon/KTSearch.h"

#include <algorithm>
#include <set>
#include <tuple>

using namespace plat;
using namespace desk;

namespace {

using desktoptest::TKey;

class ModeButtonsDemoTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // The history and the word collection are written to the unit: a copy of the image.
        m_image = m_temp / "image";
        std::error_code error;
        fs::copy(DemoImage(), m_image, fs::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        // Both start empty (runs on the shared image may have filled them).
        kthm::THistFile hist;
        ASSERT_EQ(ReadHistory(hist), 1);
        hist.entries.clear();
        Write(kthm::kHistPath, kthm::BuildHistFile(kthm::kHistSignature, hist));
        kthm::TMemoFile memo;
        ASSERT_EQ(ReadMemo(memo), 1);
        for (kthm::TMemoFolder& folder : memo.folders)
            folder.entries.clear();
        // Or the current folder full: 3000 entries, entry number 0 the oldest.
        if (m_bFullMemo)
            for (DWORD n = 0; n < kthm::kFolderCapacity; ++n)
                memo.folders.at(0).entries.push_back(FakeEntry(n));
        Write(kthm::kMemoPath, kthm::BuildMemoFile(kthm::kMemoSignature, memo));
        ServeUnit(m_image);
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
        Settle(200);
    }
    /// Presses a mode button as a click does.
    void Press(UINT id) {
        SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, id, 0);
        Settle(100);
    }
    /// Puts the text into the input box as typing ends, and waits for the search.
    void Input(const std::u16string& text) {
        SendMessageW(m_frame->m_hWnd, WM_DICT_SETINPUT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(100);
    }
    /// The records the list model shows, from its first line (at most `most`).
    std::vector<TKey> Listed(std::size_t most = 100) {
        std::vector<TKey> keys;
        CKTListViewDataMng* list = m_project->GetActivedListDataMng();
        if (!list)
            return keys;
        for (int i = 0; i < list->GetItemCount() && keys.size() < most; ++i)
            if (tagEntryInfo* e = list->GetEntryInfo(i))
                keys.emplace_back(e->wDictID, e->dwEntryNo, e->wLineOffset);
        return keys;
    }
    /// Opens the entry of the word in GCIDE from the list, as Enter in the list does.
    void OpenInGcide(const std::u16string& word) {
        SendMessageW(m_frame->m_hWnd, WM_DICT_SELECTDICT, 7, 0);
        Settle(100);
        Input(word);
        desk::CListerView* list = m_frame->GetListPane();
        SetFocus(list->m_hWnd);
        SendMessageW(list->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
        Settle(200);
    }
    std::string Read(const char* path) const {
        std::ifstream in(m_image / std::string(path).substr(1), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const char* path, const std::vector<BYTE>& bytes) const {
        std::ofstream(m_image / std::string(path).substr(1), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    /// The unit's history and word-collection files, read with the engine's readers.
    int ReadHistory(kthm::THistFile& out) const {
        const std::string bytes = Read(kthm::kHistPath);
        return kthm::ParseHistFile(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                   kthm::kHistSignature, out);
    }
    int ReadMemo(kthm::TMemoFile& out) const {
        const std::string bytes = Read(kthm::kMemoPath);
        return kthm::ParseMemoFile(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                   kthm::kMemoSignature, out);
    }
    /// A word-collection entry of a dictionary the unit does not have.
    static TKTEntryBytes FakeEntry(DWORD entryNo) {
        TKTEntryBytes e = TKTEntryBytes::Empty();
        e.SetDictID(0x0777);
        KTPutU32(&e.b[TKTEntryBytes::kEntryNo], entryNo);
        e.SetState(2);
        return e;
    }
    fs::path m_image;
    bool m_bFullMemo = false;
};

class FullMemoDemoTest : public ModeButtonsDemoTest {
protected:
    FullMemoDemoTest() { m_bFullMemo = true; }
};

TEST_F(ModeButtonsDemoTest, EachModeButtonListsWhatItsSearchGives) {
    // Six fixed entries in the order of the buttons, all enabled.
    desk::CMainBar& bar = m_frame->GetMainBar();
    const struct {
        UINT button;
        DWORD id;
    } modes[] = {{IDC_MODE_MULTI, 0xF001}, {IDC_MODE_EXAMPLE, 0xFFF2},
                 {IDC_MODE_IDIOM, 0xF003}, {IDC_MODE_JEXAMPLE, 0xFFFB},
                 {IDC_MODE_MEMO, 0xF008},  {IDC_MODE_HISTORY, 0xF009}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(modes[i].button);
        EXPECT_EQ(bar.GetChoiceID(static_cast<int>(i)), modes[i].id);
        desk::CButtonST* button = bar.FindButton(modes[i].button);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(IsWindowEnabled(button->m_hWnd));
    }

    // The multi-dictionary search: the records of a fresh multi-dictionary search over the
    // three dictionaries' lists in the multi-index file, in the same order.
    Press(IDC_MODE_MULTI);
    EXPECT_EQ(m_project->GetActivedDictID(), 0xF001);
    Input(u"apple");
    const std::vector<TKey> multi = Listed(40);
    ASSERT_GE(multi.size(), 10u);
    {
        std::unique_ptr<CKTSearch> search(m_project->GetNewMultiSearch());
        tagNormalSearchInfo r{};
        r.wDictID = 0xFFF3;
        r.bSearchKind = 19;
        r.bInputLang = 1;
        r.bMultiMode = 1;
        r.wMultiIndexSel = 0xFFF3;
        r.dwClassFilter = 0xFFFFFFFF;
        r.wMenuNo = 0xFFFF;
        r.wSearchNo = 0xFFFF;
        r.wInflectSearchNo = 0xFFFF;
        static WORD dicts[KT_SEARCH_DICTLIST_IDS + 1];
        std::fill(std::begin(dicts), std::end(dicts), WORD(0xFFFF));
        dicts[0] = 0x0101;
        dicts[1] = 0x0102;
        dicts[2] = 0x0103;
        r.SetDictList(dicts);
        const std::string input = "APPLE"; // the key as the input is cleaned into it
        std::copy(input.begin(), input.end(), r.bInput);
        search->InitSearch(&r);
        search->StartSearch();
        std::vector<TKey> own;
        tagEntryInfo from, rec;
        KTEntryInfoSetNull(&from);
        while (own.size() < multi.size() && search->GetNextRecord(&rec, &from, 1) == 1) {
            own.emplace_back(rec.wDictID, rec.dwEntryNo, rec.wLineOffset);
            from = rec;
        }
        EXPECT_EQ(multi, own);
        // Both dictionaries with Latin headwords are in the list.
        std::set<WORD> dictsListed;
        for (const TKey& k : multi)
            dictsListed.insert(std::get<0>(k));
        EXPECT_EQ(dictsListed, (std::set<WORD>{0x0101, 0x0102}));
    }

    // The example search: every example of the list that holds the word, and nothing else.
    const std::vector<TKey> holding = desktoptest::ExamplesHolding("APPLE");
    ASSERT_FALSE(holding.empty());
    Press(IDC_MODE_EXAMPLE);
    EXPECT_EQ(m_project->GetActivedDictID(), 0xFFF2);
    Input(u"apple");
    // The count the status line shows, and the list's first page in entry and line order.
    EXPECT_EQ(m_project->GetRecordSearchCount(), holding.size());
    const std::vector<TKey> examples = Listed(holding.size() + 1);
    ASSERT_GE(examples.size(), std::min<std::size_t>(holding.size(), 15));
    EXPECT_EQ(examples, std::vector<TKey>(holding.begin(), holding.begin() + examples.size()));

    // The phrase search reads the phrase index: every phrase that holds the word, and no
    // quoted example (the example search listed those).
    const std::vector<TKey> phraseHolding = desktoptest::PhrasesHolding("APPLE");
    ASSERT_FALSE(phraseHolding.empty());
    Press(IDC_MODE_IDIOM);
    EXPECT_EQ(m_project->GetActivedDictID(), 0xF003);
    Input(u"apple");
    EXPECT_EQ(m_project->GetRecordSearchCount(), phraseHolding.size());
    const std::vector<TKey> phrases = Listed(phraseHolding.size() + 1);
    ASSERT_GE(phrases.size(), std::min<std::size_t>(phraseHolding.size(), 15));
    EXPECT_EQ(phrases,
              std::vector<TKey>(phraseHolding.begin(), phraseHolding.begin() + phrases.size()));
    for (const TKey& k : phrases)
        EXPECT_FALSE(std::binary_search(holding.begin(), holding.end(), k));

    // The Japanese example search: EJ's phrases and JE's expressions with a kana word that
    // begins with the typed one (the demo's Japanese example lists), in dictionary, entry and
    // line order; the same as the engine's own search of the request the program made.
    const std::vector<TKey> japanese = desktoptest::JapaneseExamplesHolding(u"りんご");
    ASSERT_GE(japanese.size(), 3u);
    EXPECT_EQ(std::get<0>(japanese.front()), 0x0102);
    EXPECT_EQ(std::get<0>(japanese.back()), 0x0103);
    Press(IDC_MODE_JEXAMPLE);
    EXPECT_EQ(m_project->GetActivedDictID(), 0xFFFB);
    Input(u"リンゴ");
    EXPECT_EQ(m_project->GetRecordSearchCount(), japanese.size());
    const std::vector<TKey> listedJapanese = Listed(japanese.size() + 1);
    EXPECT_EQ(listedJapanese, japanese);
    {
        tagNormalSearchInfo request = *m_project->GetActSearchInfo();
        CKTMultiExamSearch own(m_project);
        own.InitSearch(&request);
        own.StartSearch();
        std::vector<TKey> keys;
        tagEntryInfo from, rec;
        KTEntryInfoSetNull(&from);
        while (keys.size() <= japanese.size() && own.GetNextRecord(&rec, &from, 1) == 1) {
            keys.emplace_back(rec.wDictID, rec.dwEntryNo, rec.wLineOffset);
            from = rec;
        }
        EXPECT_EQ(listedJapanese, keys);
    }

    // History and word collection: two entries opened, the second added to the collection.
    OpenInGcide(u"apple");
    OpenInGcide(u"circle");
    SendMessageW(m_frame->m_hWnd, WM_DICT_ADDMEMO, 0, 0);
    Settle(100);
    Press(IDC_MODE_HISTORY);
    EXPECT_EQ(m_project->GetActivedDictID(), 0xF009);
    const std::vector<TKey> history = Listed();
    Press(IDC_MODE_MEMO);
    EXPECT_EQ(m_project->GetActivedDictID(), 0xF008);
    const std::vector<TKey> memo = Listed();
    // The files the unit keeps, read back with the engine's readers once the program let go.
    m_app.reset();
    m_project->DisconnectUSB();
    kthm::THistFile hist;
    ASSERT_EQ(ReadHistory(hist), 1);
    std::vector<TKey> kept;
    for (const TKTEntryBytes& e : hist.entries)
        kept.emplace_back(e.DictID(), e.EntryNo(), e.Line());
    ASSERT_EQ(kept.size(), 2u);
    // The list shows the newest first.
    EXPECT_EQ(history, std::vector<TKey>(kept.rbegin(), kept.rend()));
    kthm::TMemoFile memoFile;
    ASSERT_EQ(ReadMemo(memoFile), 1);
    std::vector<TKey> collected;
    for (const kthm::TMemoFolder& folder : memoFile.folders)
        for (const TKTEntryBytes& e : folder.entries)
            collected.emplace_back(e.DictID(), e.EntryNo(), e.Line());
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(memo, collected);
    EXPECT_EQ(std::get<1>(collected[0]), std::get<1>(kept.back())) << "the entry shown last";
}

TEST_F(ModeButtonsDemoTest, ADictionaryChosenWithEnterInTheDropDownOpensNoEntry) {
    // An entry is shown for the typed word; the drop-down is opened and, its button holding
    // the keyboard (as when the pointer passed over the bar), a row is chosen with the keys.
    Input(u"dog");
    ASSERT_FALSE(m_frame->GetTextPane()->IsEmpty());
    desk::CMainBar& bar = m_frame->GetMainBar();
    bar.ShowDrop(1);
    Settle(150);
    ASSERT_TRUE(bar.IsDropOpen());
    const int before = bar.GetDropButton()->GetSelection();
    SetFocus(bar.GetDropButton()->m_hWnd);
    headless::KeyPress(VK_DOWN);
    headless::KeyPress(VK_RETURN);
    Settle(200);
    EXPECT_FALSE(bar.IsDropOpen());
    EXPECT_EQ(bar.GetCurrentIndex(), 6 + before + 1) << "the row below was chosen";
    // The Enter that chose opened nothing: the list stays, and the history is as empty as
    // before (choosing with the mouse adds nothing either).
    EXPECT_EQ(m_frame->IsListAside(), 0);
    Press(IDC_MODE_HISTORY);
    EXPECT_TRUE(Listed().empty());
}

} // namespace

TEST_F(FullMemoDemoTest, AFullFolderRefusesTheEntryKeepsTheOldestAndSaysSoOnce) {
    const std::string before = Read(kthm::kMemoPath);
    OpenInGcide(u"circle");
    ASSERT_EQ(m_frame->IsListAside(), 1);
    SendMessageW(m_frame->m_hWnd, WM_DICT_ADDMEMO, 0, 0);
    Settle(100);
    const std::u16string full = u"単語帳がいっぱい(3000語)のため、追加できませんでした。"
                                u"不要な単語を削除してから、もう一度追加してください。";
    EXPECT_EQ(BoxesWith(full), 1);
    EXPECT_EQ(headless::MessageBoxLog().size(), 1u);
    m_app.reset();
    m_project->DisconnectUSB();
    // Nothing was saved: the unit's file is as it was, the oldest entry in it.
    EXPECT_TRUE(Read(kthm::kMemoPath) == before) << "the word collection was written";
    kthm::TMemoFile memo;
    ASSERT_EQ(ReadMemo(memo), 1);
    ASSERT_EQ(memo.folders.at(0).entries.size(), 3000u);
    EXPECT_EQ(memo.folders[0].entries.front().EntryNo(), 0u);
}
