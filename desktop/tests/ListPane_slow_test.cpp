// The list pane on the demo unit, used as a user uses it: typing "take" into
// the list pane (the letters go to the input box, each one searching GCIDE)
// shows the result lines with the best match selected; Down, PgDn, the wheel
// and a click move the selection; the pane's picture matches the reviewed
// one; a search without results leaves the pane empty; Enter opens the
// selected entry and going back restores the list; a row the model cannot
// give says "no entry".
#include "DesktopFixture.h"

#include "FakeListModel.h"

#include <string>

using namespace plat;

namespace {

/// Pixels of every third row and column of the canvas that are not the pane's background.
int InkedPixels(CCanvas& canvas) {
    canvas.GetLCD()->UpdateScreen(nullptr, 1);
    const COLORREF background = CUserSetting::GetInstance()->GetCustomColor(0);
    int inked = 0;
    for (int y = 0; y < canvas.GetCanvasHeight(); y += 3)
        for (int x = 0; x < canvas.GetCanvasWidth(); x += 3)
            inked += GetPixel(canvas.GetDC(), x, y) != background;
    return inked;
}

class ListPaneDemoTest : public DemoPanesTest {
protected:
    /// The list text of a line (its columns' codes joined), ASCII letters only (GCIDE's
    /// backslash has a code of its own beyond them).
    std::string LineText(int index) {
        const TKTListUnit* unit = m_list->m_pListModel->GetBuiltUnit(index);
        std::string out;
        if (!unit)
            return out;
        for (const auto& column : unit->Columns)
            for (WORD c : column)
                if (c >= 0x20 && c < 0x7F)
                    out.push_back(static_cast<char>(c));
        return out;
    }
    std::string Selected() { return LineText(m_list->GetSelectedIndex()); }
};

} // namespace

TEST_F(ListPaneDemoTest, TypingTakeListsItsEntriesAndKeysWheelAndClicksMoveTheSelection) {
    Type(u"take");
    EXPECT_EQ(m_list->m_strSearchText, u"take") << "each letter follows the one before";
    ASSERT_GT(m_list->GetLineCount(), m_list->GetRows());
    const int rows = m_list->GetRows();
    // The best match is selected: the first line headed "Take".
    EXPECT_EQ(m_list->GetSelectedIndex(), 0);
    EXPECT_EQ(Selected().rfind("TakeTake", 0), 0u) << Selected();
    EXPECT_NE(m_list->m_pListModel->GetEntryInfo(m_list->GetSelectedIndex()), nullptr);
    // The moves, as a user makes them.
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(m_list->GetSelectedIndex(), 1);
    EXPECT_EQ(Selected().rfind("TakeTake,v.t.", 0), 0u) << Selected();
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(m_list->GetTopLine(), rows);
    EXPECT_EQ(m_list->GetSelectedIndex(), rows);
    SendMessageW(m_list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(m_list->GetSelectedIndex(), rows + 1);
    SendMessageW(m_list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(m_list->GetTopLine(), 0);
    SendMessageW(m_list->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(30, 3 * m_project->GetLineHeight() + 3));
    EXPECT_EQ(m_list->GetSelectedIndex(), 3);
    EXPECT_EQ(Selected().rfind("TakeTake,n.", 0), 0u) << Selected();
    EXPECT_NE(m_list->m_pListModel->GetEntryInfo(3), nullptr);
}

// The list pane after typing "take", against the reviewed picture in tests/golden.
TEST_F(ListPaneDemoTest, TheListOfTakeMatchesTheReviewedPicture) {
    Type(u"take");
    SetFocus(m_list->m_hWnd);
    Settle(100);
    InvalidateRect(m_list->m_hWnd, nullptr, 0);
    UpdateWindow(m_list->m_hWnd);
    TImage shown;
    ASSERT_TRUE(headless::ReadWindow(m_list->m_hWnd, shown));
    ExpectMatchesGolden(shown, VARDELIN_DESKTOP_GOLDEN_DIR, "list-take");
}

TEST_F(ListPaneDemoTest, ASearchWithoutResultsLeavesThePaneEmpty) {
    Type(u"take");
    ASSERT_GT(m_list->GetLineCount(), 0);
    Type(u"qqqq");
    EXPECT_EQ(m_list->m_strSearchText, u"qqqq");
    EXPECT_EQ(m_list->GetLineCount(), 0);
    // Nothing but the background on the canvas; keys and the wheel do nothing.
    EXPECT_EQ(InkedPixels(m_list->GetCanvas()), 0);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_NEXT, 0);
    SendMessageW(m_list->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(m_list->GetTopLine(), 0);
    EXPECT_EQ(m_list->GetLineCount(), 0);
}

TEST_F(ListPaneDemoTest, EnterOpensTheSelectedEntryAndGoingBackRestoresTheList) {
    Type(u"take");
    SetFocus(m_list->m_hWnd);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    const int count = m_list->GetLineCount();
    ASSERT_EQ(m_list->GetSelectedIndex(), 2);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    Settle(100);
    EXPECT_EQ(m_frame->IsListAside(), 1);
    EXPECT_EQ(m_list->m_nEntryOpened, 1);
    // While the entry is open the list takes no keys.
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(m_list->GetSelectedIndex(), 2);
    // The jump step saved on opening brings the list back as it was.
    m_frame->OnRestoreState();
    Settle(100);
    EXPECT_EQ(m_list->m_nEntryOpened, 0);
    EXPECT_EQ(m_list->GetSelectedIndex(), 2);
    EXPECT_EQ(m_list->GetTopLine(), 0);
    EXPECT_EQ(m_list->GetLineCount(), count);
    EXPECT_EQ(Selected().rfind("TakeTake,v.i.", 0), 0u) << Selected();
}

TEST_F(ListPaneDemoTest, ARowTheModelCannotGiveSaysNoEntry) {
    // A list of known lines whose line 4 has no record, drawn with the unit's fonts.
    CFakeListModel model(m_project, 20, 0, 4);
    m_list->SetListModel(&model);
    m_list->ShowResults(1);
    CCanvas& canvas = m_list->GetCanvas();
    canvas.GetLCD()->UpdateScreen(nullptr, 1);
    const COLORREF background = CUserSetting::GetInstance()->GetCustomColor(0);
    const auto inked = [&](int row) {
        const int top = row * m_project->GetLineHeight() + 1;
        int n = 0;
        for (int y = top + 2; y < top + m_project->GetFontHeight(); ++y)
            for (int x = 1; x < 100; ++x)
                n += GetPixel(canvas.GetDC(), x, y) != background;
        return n;
    };
    EXPECT_GT(inked(4), 30) << "\"no entry\" is drawn";
    EXPECT_EQ(inked(3), 0) << "the fake model draws only a bar on the row's first two pixel rows";
    m_list->m_pListModel = nullptr;
}

TEST_F(DesktopTest, AListWhoseLinesCannotBeReadIsAFailedReadNotBlankRows) {
    // A copy of the demo unit whose GCIDE.dat has the first byte of its item 5 flipped: the
    // found entries' list lines cannot be read. The pane stays empty as after a search that
    // found nothing, and the text pane is told there is no entry.
    const fs::path image = m_temp / "image";
    fs::copy(DemoImage(), image, fs::copy_options::recursive);
    {
        std::fstream f(image / "e-dict/Data/GCIDE.dat",
                       std::ios::in | std::ios::out | std::ios::binary);
        unsigned char b[4] = {};
        f.seekg(0x60 + 2);
        f.read(reinterpret_cast<char*>(b), 4);
        const std::streamoff item = b[0] | b[1] << 8 | b[2] << 16 | std::streamoff(b[3]) << 24;
        char c = 0;
        f.seekg(item);
        f.get(c);
        f.seekp(item);
        f.put(static_cast<char>(~c));
        ASSERT_TRUE(f.good());
    }
    ServeUnit(image);
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    Settle(200);
    desk::CListerView* list = m_frame->GetListPane();
    TypeFrom(list->m_hWnd, u"take");
    EXPECT_EQ(list->m_strSearchText, u"take");
    EXPECT_EQ(list->GetLineCount(), 0);
    EXPECT_EQ(m_project->GetActivedListDataMng()->IsReadFailed(), 1);
    EXPECT_EQ(InkedPixels(list->GetCanvas()), 0);
    EXPECT_EQ(m_project->GetSoftExceptionState(), 0) << "a damaged file is no lost unit";
    EXPECT_TRUE(plat::headless::MessageBoxLog().empty());
}
