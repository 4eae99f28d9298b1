// The result-list model over a scripted search: the first window, scrolling
// 500 lines forward and back within the 120-line cache, a line fetched in
// front of line 0, page fetches, lines outside the window, hint lines, and
// the jump history's save and restore, also when the jump history has
// deleted the saved search.
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTProject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// A search over records 0..count-1 (entry number = position) whose first record is `start`;
/// record `hint` carries the spelling-check hint flag.
class CScriptSearch : public CKTSearch {
public:
    CScriptSearch(DWORD count, DWORD start, DWORD hint = 0xFFFFFFFF)
        : m_count(count), m_start(start), m_hint(hint) {}

    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short) override {
        const DWORD at = KTEntryInfoIsNull(from) ? m_start : from->dwEntryNo + 1;
        return Make(out, at);
    }
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short) override {
        if (KTEntryInfoIsNull(from) || from->dwEntryNo == 0)
            return 0;
        return Make(out, from->dwEntryNo - 1);
    }

private:
    unsigned long Make(tagEntryInfo* out, DWORD at) const {
        if (at >= m_count)
            return 0;
        KTEntryInfoSetNull(out);
        out->wDictID = 0x0101;
        out->dwEntryNo = at;
        out->wLineOffset = 0;
        out->dwFlags = at == m_hint ? KTENTRY_HINTLINE : 0;
        return 1;
    }
    DWORD m_count, m_start, m_hint;
};

class CListModelFixture : public ::testing::Test {
protected:
    void SetUp() override { project->CleanSoftException(); }
    void TearDown() override { project->RestoreActivedSearch(savedSearch, savedLang, savedType); }

    /// The record of every cached line has the entry number its index promises.
    void ExpectWindow(CKTListViewDataMng& model, DWORD offset) {
        for (int i = model.GetFirstLine(); i <= model.GetLastLine(); ++i) {
            const tagEntryInfo* e = model.GetEntryInfo(i);
            ASSERT_NE(e, nullptr) << i;
            ASSERT_EQ(e->dwEntryNo, i + offset) << "line " << i;
        }
    }

    CKTProject* project = CKTProject::GetDefaultObject();
    CKTSearch* savedSearch = project->GetActivedSearch();
    WORD savedLang = project->GetActivedLangID();
    WORD savedType = project->GetActivedSearchType();
};

TEST_F(CListModelFixture, FirstWindowHasThePredecessorOnRowZero) {
    CScriptSearch search(1000, 10);
    CKTListViewDataMng model(project);
    model.InitObject(0x0101, &search);
    int first = -1, count = -1;
    EXPECT_EQ(model.OnSearchEnd(&first, &count, 10), 17u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 17); // the predecessor, a page and 5 lines, one more
    EXPECT_EQ(model.GetEntryInfo(0)->dwEntryNo, 9u);
    EXPECT_FALSE(model.IsAtBegin());
    EXPECT_FALSE(model.IsAtEnd());

    // Fewer records than a page: all are cached and the end is known.
    CScriptSearch few(3, 0);
    model.InitObject(0x0101, &few);
    EXPECT_EQ(model.OnSearchEnd(&first, &count, 10), 3u);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(model.IsAtEnd());
    int added = 0;
    EXPECT_EQ(model.GetNextLine(3, &added, &count), 0);

    // No record at all: state back to 0, nothing listed.
    CScriptSearch none(0, 0);
    model.InitObject(0x0101, &none);
    EXPECT_EQ(model.OnSearchEnd(&first, &count, 10), 0u);
    EXPECT_EQ(count, 0);
}

TEST_F(CListModelFixture, ScrollingFiveHundredLinesKeepsTheCacheBoundAndTheLines) {
    CScriptSearch search(2000, 10);
    CKTListViewDataMng model(project);
    model.InitObject(0x0101, &search);
    int first = 0, count = 0, added = 0;
    model.OnSearchEnd(&first, &count, 10);
    int lastCount = model.GetItemCount();
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(model.GetNextLine(model.GetLastLine() + 1, &added, &count), 1);
        ASSERT_LE(model.GetCachedLines(), CKTListViewDataMng::kCacheLines);
        ASSERT_GE(model.GetItemCount(), lastCount);
        lastCount = model.GetItemCount();
    }
    EXPECT_EQ(model.GetItemCount(), 517);
    EXPECT_EQ(model.GetFirstLine(), 517 - 120);
    EXPECT_FALSE(model.IsAtBegin());
    ExpectWindow(model, 9);
    // Back to line 0: the dropped lines come again with their indexes; the count stays.
    while (model.GetFirstLine() > 0) {
        ASSERT_EQ(model.GetPrevLine(1, &added, &count), 1);
        ASSERT_LE(model.GetCachedLines(), CKTListViewDataMng::kCacheLines);
        ASSERT_EQ(model.GetItemCount(), 517);
    }
    ExpectWindow(model, 9);
    EXPECT_FALSE(model.IsAtEnd());
    // Line 0 with earlier records: the new line is line 0 and every index moves up by one.
    ASSERT_EQ(model.GetPrevLine(1, &added, &count), 1);
    EXPECT_EQ(count, 518);
    EXPECT_EQ(model.GetFirstLine(), 0);
    ExpectWindow(model, 8);
    // And forward again to the end of what was seen: the same lines, shifted by one.
    while (model.GetLastLine() < 517)
        ASSERT_EQ(model.GetNextLine(0, &added, &count), 1);
    EXPECT_EQ(model.GetItemCount(), 518);
    ExpectWindow(model, 8);
}

TEST_F(CListModelFixture, PagesAndLinesOutsideTheWindow) {
    CScriptSearch search(300, 0);
    CKTListViewDataMng model(project);
    model.InitObject(0x0101, &search);
    int first = 0, count = 0, added = 0;
    model.OnSearchEnd(&first, &count, 10);
    ASSERT_EQ(count, 16);
    EXPECT_EQ(model.GetNextPage(15, &added, &count, 10), 1);
    EXPECT_EQ(added, 12);
    EXPECT_EQ(count, 28);
    // A catch-up of a full page adds nothing more.
    EXPECT_EQ(model.GetNextPage(27 + 12, &added, &count, 10), 0);
    EXPECT_EQ(model.GetEntryInfo(-1), nullptr);
    EXPECT_EQ(model.GetEntryInfo(model.GetLastLine() + 1), nullptr);
    EXPECT_EQ(model.IsValidLine(model.GetLastLine() + 1), 0);
    EXPECT_EQ(model.IsValidLine(0), 1);
}

TEST_F(CListModelFixture, HintLineIsNotValid) {
    CScriptSearch search(20, 0, 2);
    CKTListViewDataMng model(project);
    model.InitObject(0x0101, &search);
    int first = 0, count = 0;
    model.OnSearchEnd(&first, &count, 10);
    EXPECT_EQ(model.IsValidLine(1), 1);
    EXPECT_EQ(model.IsValidLine(2), 0);
}

TEST_F(CListModelFixture, HistoryRestoresTheTopLineAndNeverADeletedSearch) {
    CScriptSearch search(2000, 10);
    CKTListViewDataMng model(project);
    model.InitObject(0x0101, &search);
    int first = 0, count = 0, added = 0;
    model.OnSearchEnd(&first, &count, 10);
    for (int i = 0; i < 300; ++i)
        model.GetNextLine(0, &added, &count);
    TKTHistUnit* unit = TKTHistUnit::NewObject();
    ASSERT_NE(unit, nullptr);
    unit->ListDictID = 0x0101;
    unit->ListTopLine = 250;
    EXPECT_EQ(model.SaveHistory(unit), 1);
    EXPECT_EQ(unit->ListTopEntry.dwEntryNo, 259u);
    EXPECT_EQ(unit->ListSearch, &search);

    // Unchanged model: nothing happens.
    const int firstLine = model.GetFirstLine();
    EXPECT_EQ(model.RestoreHistory(unit), 1);
    EXPECT_EQ(model.GetFirstLine(), firstLine);

    // After another search: the top line and the one after it come back at their indexes.
    CScriptSearch other(5, 0);
    model.InitObject(0x0102, &other);
    model.OnSearchEnd(&first, &count, 10);
    EXPECT_EQ(model.RestoreHistory(unit), 1);
    EXPECT_EQ(model.GetSearch(), &search);
    EXPECT_EQ(model.GetCachedLines(), 2u);
    EXPECT_EQ(model.GetEntryInfo(250)->dwEntryNo, 259u);
    EXPECT_EQ(model.GetEntryInfo(251)->dwEntryNo, 260u);
    EXPECT_EQ(model.GetItemCount(), unit->ListLineCount);
    ASSERT_EQ(model.GetPrevLine(1, &added, &count), 1);
    EXPECT_EQ(model.GetEntryInfo(249)->dwEntryNo, 258u);

    // A search the jump history deleted since the step was saved is not bound again: the
    // project's active search takes its place (ASan would report the use of the freed one).
    CKTHistory* history = project->GetHistory();
    ASSERT_NE(history, nullptr);
    CKTSearch* jump = history->GetNewHistNorSearch();
    ASSERT_NE(jump, nullptr);
    unit->ListSearch = jump;
    history->PopHistSearch();
    ASSERT_TRUE(history->IsDeletedSearch(jump));
    CScriptSearch current(2000, 10);
    project->RestoreActivedSearch(&current, 0, 0);
    model.InitObject(0x0102, &other);
    EXPECT_EQ(model.RestoreHistory(unit), 1);
    EXPECT_EQ(model.GetSearch(), &current);
    EXPECT_EQ(model.GetEntryInfo(251)->dwEntryNo, 260u);
    EXPECT_EQ(model.GetNextLine(0, &added, &count), 1);
    TKTHistUnit::DeleteObject(unit);
}

} // namespace
