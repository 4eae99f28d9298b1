// Search control end to end: a unit image with one dictionary of 2,000
// generated Latin headwords (its data file built with the dictionary builder,
// the image laid out by the unit-image builder) is served by the vardelin-unit
// program. The engine connects and loads the configuration; SetActivedDict
// starts each headword search on the search thread, the done message arrives
// on this (the creating) thread, and the results, paged forward and back,
// equal a brute-force filter of the source words in index order. A search
// stopped while it reads ends at its next read, tells nobody, and the next
// search's results are its own.
#include "HeadwordSearchSupport.h"
#include "UnitProgramFixture.h"

#include "tools/DictBuilder.h"
#include "tools/UnitImage.h"

namespace {

using namespace hwsearch;

constexpr WORD kDictID = 0x11;
constexpr WORD kJapExampleID = 0xFFFB;

class SearchControlE2E : public DataFileUnit {
protected:
    void SetUp() override {
        DataFileUnit::SetUp();
        m_root = m_temp / "image";
        words = LatinHeadwords();
        std::vector<std::uint8_t> container;
        ASSERT_TRUE(BuildSearchIndex(words, SearchShape(false), index, container));
        tools::dictbuild::CDictFileBuilder builder(tools::dictbuild::SampleSource(4, 5));
        builder.SetItem(6, container);
        tools::dictbuild::ByteVector file;
        std::string error;
        ASSERT_TRUE(builder.Build(file, error)) << error;
        const fs::path data = m_temp / "latin.dat";
        std::ofstream(data, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));

        tools::TUnitImage image;
        tools::TMkDictionary dict;
        dict.section = "LATIN";
        dict.id = kDictID;
        dict.name = "Latin words";
        dict.file = "Latin.dat";
        dict.data = data.string();
        dict.languages = {{"ENGLISH", 0xFFFF}};
        image.dictionaries.push_back(dict);
        // The Japanese example search over it (the card's multi-index file is a placeholder,
        // so it finds nothing).
        tools::TMkDictionary japanese;
        japanese.section = "JAPEXAMPLE";
        japanese.id = kJapExampleID;
        japanese.name = "Japanese examples";
        japanese.multi = "MultiCards";
        japanese.searchList = "LATIN";
        japanese.searchType = "JapExampleSearch";
        japanese.multiIndex = 1;
        japanese.languages = {{"JAPANESE", 19}};
        image.dictionaries.push_back(japanese);
        ASSERT_TRUE(tools::BuildUnitImage(image, m_root.string(), error)) << error;
        project->DisableAutoTest();
    }
    void TearDown() override {
        project->TerminatedSearch();
        DataFileUnit::TearDown(); // disconnects, then stops the unit
    }

    /// Connects and loads the configuration; 1 on success.
    int Connect(int delayMs = 0) {
        StartUnit(delayMs);
        if (project->ConnectUSB("QM27", 20240101) != 1)
            return 0;
        return KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); });
    }

    /// Waits up to 30 s for the search thread to end; the done messages that reached this thread.
    int WaitDone() {
        int done = 0;
        for (int i = 0; i < 3000 && (done == 0 || project->GetCurrentKTThread()); ++i) {
            plat::MsgWaitForMessage(10);
            plat::MSG msg{};
            while (plat::PeekMessageW(&msg, nullptr, 0, 0, plat::PM_REMOVE))
                done += msg.message == WM_DICT_SEARCHDONE && msg.wParam == 1;
        }
        return done;
    }

    /// The active search's results, paged forward and then back from the last, as search numbers.
    void CheckResults(const std::string& input) {
        SCOPED_TRACE(std::string("input ").append(input));
        CKTSearch* search = project->GetActivedSearch();
        ASSERT_NE(search, nullptr);
        const std::vector<DWORD> expected = Expected(index, input, false);
        const std::vector<tagEntryInfo> forward = PageForward(*search);
        std::vector<DWORD> got;
        for (const tagEntryInfo& e : forward) {
            got.push_back(e.dwSearchNo);
            EXPECT_EQ(e.wDictID, kDictID);
        }
        ASSERT_EQ(got, expected);
        if (forward.empty())
            return;
        const std::vector<tagEntryInfo> back = PageBackward(*search, forward.back());
        std::vector<DWORD> gotBack;
        for (auto it = back.rbegin(); it != back.rend(); ++it)
            gotBack.push_back(it->dwSearchNo);
        gotBack.push_back(forward.back().dwSearchNo);
        EXPECT_EQ(gotBack, expected);
    }

    fs::path m_root;
    std::vector<std::string> words;
    TBuiltIndex index;
};

} // namespace

TEST_F(SearchControlE2E, HeadwordSearchesRunOnTheSearchThread) {
    ASSERT_EQ(Connect(), 1);
    ASSERT_NE(project->GetDictionaryByDictID(kDictID), nullptr);

    const struct {
        const char16_t* typed;
        const char* key;
    } searches[] = {{u"ab", "AB"}, {u"a?c", "A?C"}, {u"ab*", "AB*"}, {u"*ing", "*ING"}};
    bool first = true;
    for (const auto& s : searches) {
        SCOPED_TRACE(s.key);
        const int result = project->SetActivedDict(kDictID, s.typed, 0);
        EXPECT_EQ(result, first ? 3 : 1) << "started (and switched the first time)";
        first = false;
        EXPECT_EQ(WaitDone(), 1) << "the done message reaches the creating thread";
        EXPECT_EQ(project->SearchState(), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(project->GetActSearchInfo()->bInput)),
                  s.key);
        CheckResults(s.key);
    }
    ASSERT_FALSE(Expected(index, "AB", false).empty());
    EXPECT_EQ(project->GetSoftExceptionState(), 0);
}

TEST_F(SearchControlE2E, AJapaneseExampleSearchIsAskedForItsCleanedInputAsUtf16) {
    // The Japanese example search splits its input at the space and turns each word into
    // Shift-JIS (katakana as hiragana) itself: its request carries the cleaned input, blanks
    // made one space, as UTF-16 units rather than the Shift-JIS key.
    ASSERT_EQ(Connect(), 1);
    ASSERT_EQ(project->SetActivedDict(kJapExampleID, u"リンゴ\u3000 ねこ", 0), 3);
    EXPECT_EQ(WaitDone(), 1);
    const tagNormalSearchInfo* r = project->GetActSearchInfo();
    EXPECT_EQ(r->wDictID, 0xFFF2);
    EXPECT_EQ(r->bSearchKind, 16);
    EXPECT_EQ(r->bInputLang, 4);
    std::u16string input;
    for (std::size_t i = 0;
         2 * i + 1 < sizeof r->bInput && (r->bInput[2 * i] | r->bInput[2 * i + 1]); ++i)
        input.push_back(static_cast<char16_t>(r->bInput[2 * i] | r->bInput[2 * i + 1] << 8));
    EXPECT_EQ(input, u"リンゴ ねこ");
    EXPECT_EQ(project->GetSoftExceptionState(), 0);
}

TEST_F(SearchControlE2E, AStoppedSearchEndsAtItsNextReadAndTheNextIsNotMixed) {
    ASSERT_EQ(Connect(20), 1); // every exchange waits 20 ms: the first search reads for a while
    ASSERT_EQ(project->SetActivedDict(kDictID, u"*ing", 0), 3);
    plat::Sleep(30);
    ASSERT_NE(project->GetCurrentKTThread(), nullptr) << "the first search is still reading";

    // The next search stops the first before it starts.
    ASSERT_EQ(project->SetActivedDict(kDictID, u"ab", 0), 1);
    EXPECT_EQ(WaitDone(), 1) << "only the next search tells of its end";
    CheckResults("AB");
    EXPECT_EQ(project->GetSoftExceptionState(), 0) << "the stop lost no unit";
}
