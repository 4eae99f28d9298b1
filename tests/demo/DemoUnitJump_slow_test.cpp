// Searches on the demo unit (scripts/demo-unit) started as the program starts
// them: SetActivedDict in the automatic test mode (the search runs at once),
// then the list model's paging with GetNextRecord. A jump (input type 2) gets
// a search object of its own from the jump history; an ordinary search after
// it keeps that object. Both list the same entries as the ordinary search,
// each once, for a thousand jumps in one session. Undoing a jump, or clearing the
// history, while the jump's search still runs stops that search before its object goes.
#include "DemoUnitFixture.h"
#include "HeadwordSearchSupport.h"

#include "KTCommon/KTHistory.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using namespace hwsearch;

constexpr WORD kGcideID = 0x0101;
constexpr WORD kEjID = 0x0102;

class DemoUnitJump : public demounit::DemoUnitFixture {
protected:
    /// Starts a search as the program does and pages its records from the start; the entry
    /// lines (entry number, line offset) in list order.
    std::vector<std::pair<DWORD, WORD>> Search(WORD dict, const char16_t* text, WORD inputType) {
        project->SetActivedDict(dict, text, inputType);
        std::vector<std::pair<DWORD, WORD>> lines;
        CKTSearch* search = project->GetActivedSearch();
        if (!search) {
            ADD_FAILURE() << "no active search";
            return lines;
        }
        for (const tagEntryInfo& e : PageForward(*search)) {
            EXPECT_EQ(e.wDictID, dict);
            lines.push_back({e.dwEntryNo, e.wLineOffset});
        }
        return lines;
    }
};

/// Whether no entry line is listed twice.
bool EachOnce(const std::vector<std::pair<DWORD, WORD>>& lines) {
    return std::set<std::pair<DWORD, WORD>>(lines.begin(), lines.end()).size() == lines.size();
}

TEST_F(DemoUnitJump, AJumpListsTheEntriesOfTheOrdinarySearchEachOnce) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    const auto typed = Search(kGcideID, u"apple", 0);
    ASSERT_GT(typed.size(), 5u);
    EXPECT_TRUE(EachOnce(typed));
    const auto jumped = Search(kGcideID, u"apple", 2);
    EXPECT_EQ(jumped, typed);
    // Typing in the same dictionary after a jump keeps the jump's search object.
    const auto after = Search(kGcideID, u"apple", 0);
    EXPECT_EQ(after, typed);
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitJump, AThousandJumpsInOneSessionAllListTheirEntries) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    const auto typed = Search(kEjID, u"apple", 0);
    ASSERT_FALSE(typed.empty());
    EXPECT_TRUE(EachOnce(typed));
    CKTHistory* history = project->GetHistory();
    ASSERT_NE(history, nullptr);
    int failed = 0;
    for (int i = 0; i < 1000; ++i) {
        // Every jump gets a search object of its own; going back deletes it. Half of the
        // jumps are kept alive until the end, half are taken back at once.
        if (Search(kEjID, u"apple", 2) != typed)
            ++failed;
        if (i % 2)
            history->PopHistSearch();
    }
    EXPECT_EQ(failed, 0) << "jumps that listed other entries than the ordinary search";
    history->ClearJumpHistory();
    EXPECT_EQ(Search(kEjID, u"apple", 2), typed);
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitJump, UndoingAJumpStopsItsRunningSearchBeforeItsObjectGoes) {
    // The unit answers each exchange 3 ms late, so the jump's multi-dictionary search still
    // runs on the search thread when the step is undone at once or 20 ms later, as when the
    // user types on after a jump (the history is cleared before the next search) or goes back.
    ConnectDemoUnit({"--delay-ms", "3"});
    ASSERT_FALSE(HasFatalFailure());
    project->DisableAutoTest();
    CKTHistory* history = project->GetHistory();
    ASSERT_NE(history, nullptr);
    int running = 0;
    for (const int waitMs : {0, 20}) {
        for (const bool clear : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (clear ? "cleared" : "went back") << " after " << waitMs << " ms");
            TKTHistUnit* step = TKTHistUnit::NewObject();
            step->StepKind = 1813;
            ASSERT_EQ(project->PushJumpHistory(step), 1);
            TKTHistUnit::DeleteObject(step);
            const int started = project->SetActivedDict(kGcideID, u"international", 2);
            ASSERT_TRUE(started == 1 || started == 3) << started;
            CKTSearch* jump = project->GetActivedSearch();
            ASSERT_EQ(history->GetTopHistSearch(), jump);
            if (waitMs)
                plat::Sleep(waitMs);
            running += project->GetCurrentKTThread() != nullptr;
            if (clear) {
                project->ClearJumpHistory();
            } else {
                TKTHistUnit* back = TKTHistUnit::NewObject();
                EXPECT_EQ(project->PopJumpHistory(back), 1);
                TKTHistUnit::DeleteObject(back);
            }
            EXPECT_TRUE(history->IsDeletedSearch(jump));
            EXPECT_EQ(project->GetCurrentKTThread(), nullptr)
                << "the search thread outlived its search";
            EXPECT_FALSE(project->GetSoftExceptionState());
        }
    }
    EXPECT_GT(running, 0) << "no search was still running when its step was undone";
    // The engine searches on afterwards.
    project->EnableAutoTest();
    const auto typed = Search(kGcideID, u"international", 0);
    EXPECT_FALSE(typed.empty());
    EXPECT_TRUE(EachOnce(typed));
}

} // namespace
