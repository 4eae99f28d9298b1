// The result list on the demo unit: `vardelin-entry list` prints GCIDE's
// cleaned list lines for a typed word with the row of the best match and
// draws the page like the reviewed tests/demo/data/demo-unit-list.png; a
// multi-dictionary list (kind 1) puts its card-mark and icon columns at their edges;
// the spelling check lists hint lines the pane cannot select; and going back
// after a jump restores the saved top line while the jump's search is freed.
#include "DemoPng.h"
#include "DemoUnitFixture.h"

#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/UserSetting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

constexpr WORD kGcideID = 0x0101;
const char* const kReviewed = VARDELIN_SOURCE_DIR "/tests/demo/data/demo-unit-list.png";

/// One printed list line: its index and its columns (left edge, text).
struct TListLine {
    int index = 0;
    std::vector<std::pair<int, std::string>> columns;
};

struct TList {
    std::vector<TListLine> lines;
    int best = -1;
};

TList ParseList(const std::string& out) {
    TList list;
    std::istringstream in(out);
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        std::string field;
        std::getline(fields, field, '\t');
        if (field == "best") {
            std::getline(fields, field, '\t');
            list.best = std::stoi(field);
            continue;
        }
        TListLine line;
        line.index = std::stoi(field);
        while (std::getline(fields, field, '\t')) {
            const auto colon = field.find(':');
            line.columns.push_back({std::stoi(field.substr(0, colon)), field.substr(colon + 1)});
        }
        list.lines.push_back(line);
    }
    return list;
}

class DemoUnitList : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
};

TEST_F(DemoUnitList, TypedWordListsCleanLinesLikeTheReviewedPicture) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path png = m_temp / "list.png";
    const testsupport::TRun run =
        Entry({"list", "--dict", "0x0101", "--input", "take", "--png", png.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const TList list = ParseList(run.out);
    ASSERT_GE(list.lines.size(), 10u) << run.out;
    ASSERT_GE(list.best, 0);
    for (const TListLine& line : list.lines) {
        ASSERT_EQ(line.columns.size(), 1u) << run.out;
        EXPECT_EQ(line.columns[0].first, 1);
        const std::string& text = line.columns[0].second;
        EXPECT_FALSE(text.empty()) << line.index;
        EXPECT_NE(text.front(), ' ') << text;
        EXPECT_NE(text.rfind("\\u0001", 0), 0u) << text;
        for (const char* code : {"\\uFF55", "\\uFF57", "\\uFF52", "\\uFF62", "\\uFF54"})
            EXPECT_EQ(text.find(code), std::string::npos) << text;
    }
    const std::string& best = list.lines.at(std::size_t(list.best)).columns[0].second;
    std::string head = best.substr(0, 4);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(head, "take") << run.out;

    int width = 0, height = 0;
    const std::vector<png_byte> drawn = ReadPng(png.string(), &width, &height);
    ASSERT_FALSE(drawn.empty());
    if (std::getenv("VARDELIN_UPDATE_PNG")) {
        fs::copy_file(png, kReviewed, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << kReviewed << ": review it before committing";
    }
    int rw = 0, rh = 0;
    const std::vector<png_byte> reviewed = ReadPng(kReviewed, &rw, &rh);
    if (reviewed != drawn || rw != width || rh != height) {
        const fs::path actual = fs::path(VARDELIN_BUILD_DIR) / "demo-unit-list.actual.png";
        fs::copy_file(png, actual, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "the drawn list differs from " << kReviewed << "; it is " << actual;
    }
}

/// The list model with its list kind set by hand (the demo unit has no multi-dictionary entry).
class CKindListModel : public CKTListViewDataMng {
public:
    using CKTListViewDataMng::CKTListViewDataMng;
    void SetKind(WORD kind) { m_ListKind = kind; }
};

TEST_F(DemoUnitList, MultiDictionaryListHasCardMarkAndIconColumns) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    project->SetActivedDict(kGcideID, u"take", 0);
    CKindListModel model(project);
    model.InitObject(kGcideID, project->GetActivedSearch());
    model.SetKind(1);
    int first = 0, count = 0;
    ASSERT_GT(model.OnSearchEnd(&first, &count, 10), 0u);
    // Kind 1: card mark at 1, icon at h + 1, the list string at 4h + 1 + h / 2; the card mark
    // stays empty for a dictionary of the unit (not the SD card).
    const int h = project->GetUserSetting()->GetFontHeight();
    for (int i = model.GetFirstLine(); i <= model.GetLastLine(); ++i) {
        const TKTListUnit* unit = model.GetBuiltUnit(i);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->ColumnCount, 3);
        EXPECT_TRUE(unit->Columns[0].empty());
        EXPECT_FALSE(unit->Columns[2].empty()) << i;
        int edges[4];
        model.ColumnEdges(*unit, h, edges);
        EXPECT_EQ(edges[0], 1);
        EXPECT_EQ(edges[1], h + 1);
        EXPECT_EQ(edges[2], 4 * h + 1 + h / 2);
        EXPECT_EQ(edges[3], -1);
    }
    EXPECT_FALSE(project->GetSoftExceptionState());
}

TEST_F(DemoUnitList, SpellingHintsAreNotSelectableAndBackRestoresTheTopLine) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    project->EnableAutoTest();
    int first = 0, count = 0, added = 0;

    // A misspelt word's spelling check lists hint lines between its parts.
    project->SetActivedDict(kGcideID, u"recieve", 0);
    project->SetActivedDict(kGcideID, u"recieve", 3);
    CKTListViewDataMng* model = project->GetActivedListDataMng();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->OnSearchEnd(&first, &count, 10), 0u);
    EXPECT_GE(model->GetListKind(), 3);
    int hints = 0;
    for (int i = model->GetFirstLine(); i <= model->GetLastLine(); ++i) {
        const bool hint = (model->GetEntryInfo(i)->dwFlags & KTENTRY_HINTLINE) != 0;
        hints += hint;
        EXPECT_EQ(model->IsValidLine(i), hint ? 0 : 1) << i;
        const TKTListUnit* unit = model->GetBuiltUnit(i);
        if (hint) {
            EXPECT_EQ(unit->ColumnCount, 1);
            EXPECT_FALSE(unit->Columns[0].empty());
        }
    }
    EXPECT_GT(hints, 0);

    // A typed word scrolled down, saved as a jump step; a jump; back.
    project->SetActivedDict(kGcideID, u"a", 0);
    model = project->GetActivedListDataMng();
    ASSERT_GT(model->OnSearchEnd(&first, &count, 10), 0u);
    for (int i = 0; i < 40; ++i)
        model->GetNextLine(0, &added, &count);
    ASSERT_GE(model->GetLastLine(), 30);
    TKTHistUnit* step = TKTHistUnit::NewObject();
    step->StepKind = 1813;
    step->ListDictID = kGcideID;
    step->ListTopLine = 30;
    step->ListLangID = project->GetActivedLangID();
    step->ListSearchType = project->GetActivedSearchType();
    ASSERT_EQ(model->SaveHistory(step), 1);
    const tagEntryInfo top = step->ListTopEntry;
    ASSERT_EQ(project->PushJumpHistory(step), 1);
    TKTHistUnit::DeleteObject(step);

    project->SetActivedDict(kGcideID, u"take", 2); // the jump's own search
    CKTSearch* jump = project->GetActivedSearch();
    ASSERT_GT(model->OnSearchEnd(&first, &count, 10), 0u);
    EXPECT_EQ(model->GetSearch(), jump);

    TKTHistUnit* back = TKTHistUnit::NewObject();
    ASSERT_EQ(project->PopJumpHistory(back), 1); // frees the jump's search
    EXPECT_TRUE(project->GetHistory()->IsDeletedSearch(jump));
    ASSERT_EQ(model->RestoreHistory(back), 1);
    EXPECT_NE(model->GetSearch(), jump);
    const tagEntryInfo* restored = model->GetEntryInfo(30);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->dwEntryNo, top.dwEntryNo);
    EXPECT_EQ(restored->wLineOffset, top.wLineOffset);
    // The restored list scrolls on from there.
    EXPECT_EQ(model->GetPrevLine(1, &added, &count), 1);
    EXPECT_EQ(model->GetNextLine(0, &added, &count), 1);
    TKTHistUnit::DeleteObject(back);
    EXPECT_FALSE(project->GetSoftExceptionState());
}

} // namespace
