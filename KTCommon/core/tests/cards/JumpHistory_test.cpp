// The jump history (its limits, the searches owned by steps, the spelling-check
// words), the engine root's record lists (entries prepared by their dictionary
// before they are stored) and the record search walking the history and the
// word collection, over an in-memory unit.
#include "MemUnitFile.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/HistMemo.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTRecordSearch.h"
#include "KTCommon/UserDict.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a history unit of the given step kind, with the marker placed in the text entry number.
// This lets a test tell which copy a later push, top or pop hands back. All other fields keep
// TKTHistUnit's defaults.
TKTHistUnit Step(WORD kind, DWORD marker = 0) {
    TKTHistUnit unit;
    unit.StepKind = kind;
    unit.TextEntry.dwEntryNo = marker;
    return unit;
}

/// A search whose deletion is counted.
class CCountedSearch : public CKTSearch {
public:
    explicit CCountedSearch(int* deleted) : m_pDeleted(deleted) {}
    // Bumps the caller's counter on destruction, so a test can see exactly how many searches the
    // history deleted and when.
    ~CCountedSearch() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

/// Reaches the search stack's push, which the project's search makers use.
struct CTestHistory : CKTHistory {
    using CKTHistory::CKTHistory;
    using CKTHistory::PushSearch;
};

} // namespace

// Kind 1822 is held to 100 units on the stack, while KT_STEP_OPENENTRY units fill the rest up to
// 200 in all. The 101st kind-1822 push is refused even though the stack holds only 100 units.
TEST(JumpHistory, CountedStepsAndCapacity) {
    CKTHistory history(CKTProject::GetDefaultObject());
    for (int i = 0; i < 100; ++i) {
        const TKTHistUnit step = Step(1822);
        ASSERT_EQ(history.PushJumpHistory(&step), 1) << i;
    }
    const TKTHistUnit counted = Step(1822);
    const TKTHistUnit open = Step(KT_STEP_OPENENTRY);
    EXPECT_EQ(history.PushJumpHistory(&counted), 0) << "a 101st step of that kind";
    for (int i = 100; i < 200; ++i)
        ASSERT_EQ(history.PushJumpHistory(&open), 1) << i;
    EXPECT_EQ(history.PushJumpHistory(&open), 0) << "200 units in all";
    EXPECT_EQ(history.GetJumpHistoryLayerCount(), 200);

    // Popping a counted step lowers the count again: then a counted step is accepted.
    TKTHistUnit out;
    // The top 100 units are the open-entry steps. Popping them leaves the counted total at 100,
    // because none of them was counted.
    while (history.GetJumpHistoryLayerCount() > 100)
        ASSERT_EQ(history.PopJumpHistory(&out, nullptr), 1);
    EXPECT_EQ(history.GetCountedUnits(), 100);
    // This pop removes a kind-1822 unit, so the count drops to 99. That is below the limit, which
    // is why the push on the last line is accepted again.
    ASSERT_EQ(history.PopJumpHistory(&out, nullptr), 1);
    EXPECT_EQ(history.GetCountedUnits(), 99);
    EXPECT_EQ(history.PushJumpHistory(&counted), 1);
}

TEST(JumpHistory, PopCopiesTheTopAndEmptyHistoryAnswersZero) {
    CKTHistory history(CKTProject::GetDefaultObject());
    tagEntryInfo entry;
    TKTHistUnit out = Step(7, 77);
    EXPECT_EQ(history.GetTopHistoryEntry(&entry), 0);
    EXPECT_EQ(history.PopJumpHistory(&out, nullptr), 0);
    // An empty pop returns 0 and must not write into out. The StepKind of 7 set by Step shows that
    // it was left alone.
    EXPECT_EQ(out.StepKind, 7) << "an empty pop leaves the unit untouched";

    TKTHistUnit step = Step(KT_STEP_OPENENTRY, 1234);
    // Copies 10 bytes: the four char16_t of "word" plus the terminator.
    std::memcpy(step.SearchText, u"word", 10);
    ASSERT_EQ(history.PushJumpHistory(&step), 1);
    // Changing the caller's unit after the push must not reach the stored copy. The top entry
    // still reads 1234.
    step.TextEntry.dwEntryNo = 99; // the history keeps its own copy
    ASSERT_EQ(history.GetTopHistoryEntry(&entry), 1);
    EXPECT_EQ(entry.dwEntryNo, 1234u);
    ASSERT_EQ(history.PopJumpHistory(&out, nullptr), 1);
    EXPECT_EQ(out.TextEntry.dwEntryNo, 1234u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.SearchText)), u"word");
    EXPECT_EQ(history.GetJumpHistoryLayerCount(), 0);
}

// Each pop deletes the shown search only when it differs from the popped step's saved ListSearch.
// Traced: the second step saved first and second is shown, so second is deleted. The last step
// saved &before and first is shown, so first is deleted. The stack object before is never handed
// to the search stack, so it is never deleted.
TEST(JumpHistory, UndoingAStepDeletesExactlyTheSearchItStarted) {
    CTestHistory history(CKTProject::GetDefaultObject());
    int deleted = 0;
    CKTSearch before; // the search the list showed before the first step
    auto* first = new CCountedSearch(&deleted);
    auto* second = new CCountedSearch(&deleted);

    TKTHistUnit step = Step(1822);
    step.ListSearch = &before;
    ASSERT_EQ(history.PushJumpHistory(&step), 1);
    // first goes on the search stack, not into a step. A step refers to it only through the next
    // unit's ListSearch.
    history.PushSearch(first); // the first step started a search of its own
    step.ListSearch = first;
    ASSERT_EQ(history.PushJumpHistory(&step), 1);
    history.PushSearch(second);

    TKTHistUnit out;
    ASSERT_EQ(history.PopJumpHistory(&out, second), 1);
    EXPECT_EQ(deleted, 1) << "the second step's search went";
    EXPECT_EQ(out.ListSearch, first);
    EXPECT_EQ(history.GetTopHistSearch(), first);

    // Undoing a step while the list shows the step's saved search deletes nothing.
    step.ListSearch = first;
    ASSERT_EQ(history.PushJumpHistory(&step), 1);
    // The shown search equals the popped step's ListSearch, so the deletion count stays at 1.
    ASSERT_EQ(history.PopJumpHistory(&out, first), 1);
    EXPECT_EQ(deleted, 1);

    ASSERT_EQ(history.PopJumpHistory(&out, first), 1);
    EXPECT_EQ(deleted, 2) << "the first step's search went";
    EXPECT_EQ(history.GetTopHistSearch(), nullptr);

    // Clearing deletes the history searches that remain.
    history.PushSearch(new CCountedSearch(&deleted));
    history.ClearJumpHistory();
    EXPECT_EQ(deleted, 3);
    // A new multi-dictionary search goes on the search stack, and with the next clearing.
    CKTSearch* multi = history.GetNewHistSearch();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(history.GetTopHistSearch(), multi);
    history.ClearJumpHistory();
    EXPECT_EQ(history.GetTopHistSearch(), nullptr);
}

// Works on the process-wide default project, so the history is cleared at the start and again at
// the end.
TEST(JumpHistory, SpellingCheckWordsAndAddingToTheWordCollection) {
    CKTProject* project = CKTProject::GetDefaultObject();
    project->ClearJumpHistory();
    EXPECT_EQ(project->JumpHistoryIsEmpty(), 1);
    // Adding to the word collection needs at least one step: 0 on an empty history, 1 after one
    // open-entry push.
    EXPECT_EQ(project->IsCanAddMemo(), 0);
    TKTHistUnit step = Step(KT_STEP_OPENENTRY);
    ASSERT_EQ(project->PushJumpHistory(&step), 1);
    EXPECT_EQ(project->IsCanAddMemo(), 1);

    // The spelling-check mode and the class word travel with the step.
    TKTHistUnit saved;
    saved.SplChkState = 1;
    saved.SplChkCharClass = 3;
    // Restoring a unit whose SplChkState is 1 turns spelling-check search on. From then on one
    // layer is no longer enough to allow adding to the word collection, and a second push is
    // needed.
    project->SplChkCmdRestor(&saved);
    EXPECT_EQ(project->IsSplChkSearch(), 1);
    EXPECT_EQ(project->IsCanAddMemo(), 0) << "spelling check with one layer";
    ASSERT_EQ(project->PushJumpHistory(&step), 1);
    EXPECT_EQ(project->IsCanAddMemo(), 1);
    TKTHistUnit copy;
    project->SplChkCmdSave(&copy);
    EXPECT_EQ(copy.SplChkState, 1);
    EXPECT_EQ(copy.SplChkCharClass, 3u);
    TKTHistUnit cleared;
    // A default unit turns spelling-check mode back off before the shared project is cleared and
    // left.
    project->SplChkCmdRestor(&cleared);
    project->ClearJumpHistory();
    EXPECT_EQ(project->JumpHistoryIsEmpty(), 1);
}

// Points the process-wide history and word-collection proxies at this fixture's in-memory unit and
// user dictionaries. TearDown detaches them again, because the proxies outlive each fixture's
// unit.
class RecordListTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (CProxy* proxy : {GetHistProxy(), GetMemoProxy()}) {
            auto* base = static_cast<CKTProxyBase*>(proxy);
            base->SetUnitFile(&unit);
            base->SetUserFile(&users);
        }
        GetHistProxy()->SetFileInfo("/d/hist.bin", kthm::kHistSignature);
        GetMemoProxy()->SetFileInfo("/d/memo.bin", kthm::kMemoSignature);
        // Load runs first so the word collection holds its default folder. DelAll then empties
        // both lists of whatever an earlier test on the shared proxies left behind.
        GetMemoProxy()->Load(); // the default folder
        GetHistProxy()->DelAll();
        GetMemoProxy()->DelAll();
    }
    void TearDown() override {
        GetHistProxy()->DelAll();
        GetMemoProxy()->DelAll();
        for (CProxy* proxy : {GetHistProxy(), GetMemoProxy()}) {
            auto* base = static_cast<CKTProxyBase*>(proxy);
            base->SetUnitFile(nullptr);
            base->SetUserFile(nullptr);
        }
    }
    static tagEntryInfo Entry(WORD dict, DWORD entryNo) {
        tagEntryInfo e;
        KTEntryInfoSetNull(&e);
        e.wDictID = dict;
        e.dwEntryNo = entryNo;
        e.dwFlags = 0x1000;
        e.bState = 0;
        return e;
    }
    // Starts from a null entry, meaning the start of the list. It asks for up to 5 records but
    // keeps only got[0], stepping on from it each time. It stops at any result other than 1.
    static std::vector<DWORD> WalkForward(CKTSearch* search) {
        std::vector<DWORD> out;
        tagEntryInfo from;
        KTEntryInfoSetNull(&from);
        tagEntryInfo got[5];
        while (search->GetNextRecord(got, &from, 5) == 1) {
            out.push_back(got[0].dwEntryNo);
            from = got[0];
        }
        return out;
    }

    CMemUnitFile unit;
    CKTSearchUserFile users{nullptr, nullptr, &unit};
};

TEST_F(RecordListTest, RecordSearchWalksTheChosenListOneRecordAtATime) {
    CKTProject* project = CKTProject::GetDefaultObject();
    for (DWORD n : {1u, 2u, 3u}) {
        const tagEntryInfo e = Entry(0x11, n);
        ASSERT_GT(project->AddHistoryItem(&e), 0);
    }
    const tagEntryInfo memoEntry = Entry(0x12, 50);
    ASSERT_GT(project->AddMemo(&memoEntry), 0);
    // AddHistoryItem writes the history file straight away, so the unit holds it before any
    // explicit save.
    EXPECT_TRUE(unit.Has(u"/d/hist.bin")) << "saved at once";
    EXPECT_EQ(project->HistoryIsEmpty(), 0);

    CKTSearch* search = CKTRecordSearch::GetDefaultObject();
    tagNormalSearchInfo request{};
    // 0xF009 selects the history. 0xF008 and any other ID select the word collection, as the loop
    // below checks.
    request.wDictID = 0xF009;
    search->InitSearch(&request);
    search->StartSearch();
    // Only the three history records count. The word-collection entry of dictionary 0x12 is not
    // part of this search.
    EXPECT_EQ(search->GetAndSearchSum(), 3u);
    EXPECT_EQ(WalkForward(search), (std::vector<DWORD>{3, 2, 1})) << "newest first";

    // Backwards from the last record.
    tagEntryInfo from;
    KTEntryInfoSetNull(&from);
    tagEntryInfo last;
    tagEntryInfo got;
    // got becomes record 3, and last becomes record 2. Stepping back from last gives 3 again.
    ASSERT_EQ(search->GetNextRecord(&got, &from, 1), 1u);
    ASSERT_EQ(search->GetNextRecord(&last, &got, 1), 1u);
    ASSERT_EQ(search->GetPrevRecord(&got, &last, 1), 1u);
    EXPECT_EQ(got.dwEntryNo, 3u);
    EXPECT_EQ(search->GetPrevRecord(&got, &got, 1), 0u) << "nothing before the first";
    // A count of 0 and a null starting record each return 0 rather than reading anything.
    EXPECT_EQ(search->GetNextRecord(&got, &from, 0), 0u) << "a count of 0";
    EXPECT_EQ(search->GetNextRecord(&got, nullptr, 1), 0u);

    // The word collection for its own ID and for any other non-history ID.
    for (WORD id : {WORD{0xF008}, WORD{0x0123}}) {
        request.wDictID = id;
        search->InitSearch(&request);
        search->StartSearch();
        EXPECT_EQ(WalkForward(search), (std::vector<DWORD>{50})) << id;
    }

    // Deleting goes through the proxies.
    const tagEntryInfo second = *GetHistProxy()->GetFirst();
    EXPECT_EQ(project->DelHistoryItem(&second), 1);
    request.wDictID = 0xF009;
    search->InitSearch(&request);
    search->StartSearch();
    EXPECT_EQ(search->GetAndSearchSum(), 2u);
    EXPECT_EQ(project->DelAllMemo(), 1);
    EXPECT_EQ(project->MemoIsEmpty(), 1);
}

TEST_F(RecordListTest, AnEmptyHistoryGivesNoFirstRecord) {
    CKTSearch* search = CKTRecordSearch::GetDefaultObject();
    tagNormalSearchInfo request{};
    request.wDictID = 0xF009;
    search->InitSearch(&request);
    search->StartSearch();
    // With nothing stored, the sum is 0 and the forward walk stops at its first call.
    EXPECT_EQ(search->GetAndSearchSum(), 0u);
    EXPECT_TRUE(WalkForward(search).empty());
    EXPECT_EQ(CKTRecordSearch::IsNull(GetHistProxy()->GetFirst()), 0);
}
