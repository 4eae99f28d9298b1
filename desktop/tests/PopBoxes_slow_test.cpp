// The pop-ups on the demo unit, driven as a user drives them: a box is opened
// as the text pane opens it (an engine pop-up level pushed, the entry set, the
// box run modally), and everything after that happens by clicks and keys at
// idle moments of the modal loops. The frame hears the idle of every box
// (a box passes the idle of the box above it to its parent in the test mode),
// so one hook drives the whole stack.
#include "DesktopFixture.h"

#include "desktop/PopBoxes.h"
#include "desktop/Resource.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTText.h"
#include "KTCommon/KTTextViewDataMng.h"

#include <cstring>
#include <vector>

using namespace plat;
using desk::CBasePopBox;
using desk::CImgPopBox;
using desk::CPopList;

namespace {

// Fixture for the pop-up tests on the demo unit. SetUp serves the unit, starts the program, waits
// for the connection and saves the project's default pop-up size, which TearDown restores because
// two tests change it. The helpers open boxes the way the text pane does. Each test registers
// steps with OnIdleSteps that act at the boxes' idle moments, and checks m_step against
// m_steps.size() to see that every step ran.
class PopBoxDemoTest : public DesktopTest {
protected:
    /// Whether the box shows the program's icon (icon 128) as its big icon.
    static bool ShowsProgramIcon(HWND dlg) {
        // WM_GETICON with ICON_BIG returns the handle the box was given. A null handle counts as
        // not showing the icon, even if LoadIconW also returns null.
        const auto icon = reinterpret_cast<HICON>(SendMessageW(dlg, WM_GETICON, ICON_BIG, 0));
        return icon && icon == LoadIconW(nullptr, MAKEINTRESOURCEW(desk::IDR_MAINFRAME));
    }
    void SetUp() override {
        DesktopTest::SetUp();
        // The list pane is read only after IsConnected reports 1 and the program has settled. A
        // failed wait ends SetUp through ASSERT_TRUE.
        ServeUnit(DemoImage());
        StartProgram();
        ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
        Settle(200);
        m_list = m_frame->GetListPane();
        ASSERT_NE(m_list, nullptr);
        // Clears any return parameter left from before, so each test's Parameter() checks see only
        // what that test's boxes returned.
        m_project->CleanPopReturnParameter();
        // Saved because one test sets the default to 100 x 50 and another lets a simulated drag
        // set it to 520 x 310.
        m_project->GetDefaultPopWindowSize(&m_popWidth, &m_popHeight);
    }
    void TearDown() override {
        // Restores the size first, then pops every engine pop-up level still pushed. A test that
        // failed with boxes stacked still leaves level 0 and no parameter for the next test.
        m_project->SetDefaultPopWindowSize(m_popWidth, m_popHeight);
        while (m_project->GetActivedWindow() > 0)
            m_project->DestroyPopWindow();
        m_project->CleanPopReturnParameter();
        DesktopTest::TearDown();
    }
    /// Searches GCIDE for the word (typed into the list pane) and copies the entry of the
    /// first line whose list text starts with `head`.
    tagEntryInfo EntryOf(const std::u16string& word, const std::string& head) {
        // Each WM_CHAR goes to the focused list pane and is settled before the next character is
        // sent.
        SetFocus(m_list->m_hWnd);
        for (char16_t c : word) {
            SendMessageW(GetFocus(), WM_CHAR, c, 0);
            Settle(30);
        }
        // A timeout here is recorded as a failure, but the loop below still reads whatever lines
        // exist.
        EXPECT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(100);
        for (int i = 0; i < m_list->GetLineCount(); ++i) {
            // Builds an ASCII key for the line from every column's printable characters (0x20 to
            // 0x7E), in column order; other code units are dropped. For example, columns "Take"
            // and ", v.t." give "Take, v.t.".
            const TKTListUnit* unit = m_list->m_pListModel->GetBuiltUnit(i);
            std::string text;
            if (unit)
                for (const auto& column : unit->Columns)
                    for (WORD c : column)
                        if (c >= 0x20 && c < 0x7F)
                            text.push_back(static_cast<char>(c));
            // rfind at position 0 is a starts-with test. An empty head matches the first line that
            // has entry info, which is how EntryWith picks the word's first result.
            if (text.rfind(head, 0) == 0)
                if (tagEntryInfo* info = m_list->m_pListModel->GetEntryInfo(i))
                    return *info;
        }
        // With no match the test fails but goes on with a zero-initialised entry.
        ADD_FAILURE() << "no line starts with " << head;
        return tagEntryInfo{};
    }
    /// Opens a text box on the entry as the text pane does: a pop-up level of the kind, then
    /// the box with the project's pop-up size.
    INT_PTR RunBox(const tagEntryInfo& entry, BYTE kind, CBasePopBox** shown = nullptr) {
        // The engine level is pushed before the box exists, and DestroyPopWindow below pops it
        // whatever DoModal returned.
        EXPECT_EQ(m_project->CreatePopWindow(entry.wDictID, kind), 1);
        // The box lives in this frame only, so a pointer handed out through shown is valid just
        // while DoModal runs. It is reset to null before returning.
        CBasePopBox box(m_frame);
        if (shown)
            *shown = &box;
        box.SetTitle(u"例文");
        box.SetEntry(&entry);
        int w = 0, h = 0;
        m_project->GetDefaultPopWindowSize(&w, &h);
        box.SetBoxSize(w, h);
        // DoModal returns once the idle steps close the box. SetModalWindow(m_frame, 0) follows
        // every DoModal in these tests.
        const INT_PTR r = box.DoModal();
        m_app->SetModalWindow(m_frame, 0);
        m_project->DestroyPopWindow();
        if (shown)
            *shown = nullptr;
        return r;
    }
    /// The first of the word's first result lines whose box shows a reference of the kind
    /// (scrolled to it), with the reference's place as the box then shows it.
    tagEntryInfo EntryWith(const std::u16string& word, BYTE kind, TFound& found) {
        // Runs the search with an empty head. The candidates are then the first eight lines that
        // have entry info.
        EntryOf(word, "");
        std::vector<tagEntryInfo> entries;
        // Entries are copied before any box opens, so no pointer into the list model is held while
        // boxes run.
        for (int i = 0; i < 8 && i < m_list->GetLineCount(); ++i)
            if (tagEntryInfo* e = m_list->m_pListModel->GetEntryInfo(i))
                entries.push_back(*e);
        for (const tagEntryInfo& e : entries) {
            bool hit = false;
            // One step per candidate: it scrolls the box to a reference of the kind and records
            // its place in found. It then posts the close request whether or not one was found, so
            // RunBox returns for every entry.
            OnIdleSteps({[&](HWND dlg) {
                if (auto* box = Box<CBasePopBox>(dlg))
                    hit = ScrollToReference(box, kind, found);
                PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
                return true;
            }});
            // Each candidate opens as a kind 2 box. The kind argument of EntryWith only chooses
            // the reference looked for.
            RunBox(e, 2);
            if (hit)
                return e;
        }
        ADD_FAILURE() << "no entry of the word shows reference kind " << int(kind);
        return tagEntryInfo{};
    }
    /// Presses a key in the dialog as the user does (through the modal loop).
    static void Key(UINT vk) { headless::KeyPress(vk); }
    /// The desktop was told the pop-up's minimum size (its own resizing stops there too).
    static void ExpectDesktopMinimum(HWND dlg) {
        // SizeLimits reads the limits the desktop was told. Only the minimum is checked, against
        // desk::kPopMinWidth and kPopMinHeight.
        SIZE least{}, most{};
        ASSERT_TRUE(headless::SizeLimits(dlg, &least, &most));
        EXPECT_EQ(least.cx, desk::kPopMinWidth);
        EXPECT_EQ(least.cy, desk::kPopMinHeight);
    }
    desk::CListerView* m_list = nullptr;
    int m_popWidth = 0, m_popHeight = 0;
};

} // namespace

// Four steps drive two boxes. The outer box clicks an example reference; the inner box is
// inspected and gets Enter, then Esc; finally Esc closes the outer box.
TEST_F(PopBoxDemoTest,
       AnExampleReferenceOpensABoxWithThatBlockOnlyAndEscClosesItWithoutAParameter) {
    TFound example;
    const tagEntryInfo circle = EntryWith(u"circle", 2, example);
    // A negative x stops the test when EntryWith found no reference of the kind.
    ASSERT_GE(example.point.x, 0);
    const tagEntryInfo block = example.targets.at(0);
    // outer is set at the first step so that later steps can tell the two boxes apart by handle.
    HWND outer = nullptr;
    RECT outerRect{}, innerRect{};
    POINT clicked{0, 0};
    int innerLines = -1, innerLevel = -1;
    std::u16string innerTitle;
    OnIdleSteps({
        [&](HWND dlg) {
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            outer = dlg;
            GetWindowRect(dlg, &outerRect);
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, 2, f));
            // The click point is also kept in screen coordinates for the placement checks after
            // the boxes close.
            clicked = f.point;
            ClientToScreen(dlg, &clicked);
            ClickAt(dlg, f.point);
            return true;
        },
        [&](HWND dlg) {
            auto* inner = Box<CBasePopBox>(dlg);
            // Idles from the outer box that come before the inner one exists are declined here.
            if (!inner || dlg == outer)
                return false;
            innerLevel = m_project->GetActivedWindow();
            innerLines = inner->GetTotalLines();
            innerTitle = WindowText(dlg);
            EXPECT_TRUE(ShowsProgramIcon(dlg));
            GetWindowRect(dlg, &innerRect);
            EXPECT_EQ(inner->GetEntry().dwEntryNo, block.dwEntryNo);
            EXPECT_EQ(inner->GetEntry().wLineOffset, block.wLineOffset);
            // The inner box's pixels are compared with the stored golden image "popbox-example".
            ExpectMatchesGolden(Shown(dlg), VARDELIN_DESKTOP_GOLDEN_DIR, "popbox-example");
            Key(VK_RETURN); // Enter does not close a box
            return true;
        },
        [&](HWND dlg) {
            EXPECT_NE(Box<CBasePopBox>(dlg), nullptr);
            EXPECT_NE(dlg, outer) << "Enter closed the box";
            Key(VK_ESCAPE);
            return true;
        },
        [&](HWND dlg) {
            // After Esc removes the inner box, the next idle that counts is the outer box's.
            if (dlg != outer)
                return false;
            EXPECT_EQ(Parameter(), nullptr) << "Esc leaves no parameter";
            EXPECT_EQ(m_project->GetActivedWindow(), 1) << "the inner level was popped";
            Key(VK_ESCAPE);
            return true;
        },
    });
    // Both Esc presses end with IDCANCEL; the value checked is the outer box's.
    EXPECT_EQ(RunBox(circle, 2), IDCANCEL);
    EXPECT_EQ(m_step, m_steps.size());
    // Level 1 is the outer box, pushed by RunBox; level 2 is the inner one.
    EXPECT_EQ(innerLevel, 2);
    EXPECT_EQ(innerLines, 1) << "the example box shows its block only";
    EXPECT_EQ(innerTitle, u"例文");
    // Placement 2: the inner box lies 20 pixels right of and below where it was placed (below
    // the clicked reference's line), held on the screen.
    const int width = innerRect.right - innerRect.left, lh = m_project->GetLineHeight();
    EXPECT_EQ(width, outerRect.right - outerRect.left);
    // Worked example: a click at x 500 with a 400-wide box on a 1024-wide screen gives left =
    // min(520, 624) = 520. Near the right edge, the screen width bounds it instead.
    EXPECT_EQ(innerRect.left, std::min<int>(clicked.x + 20, GetSystemMetrics(SM_CXSCREEN) - width));
    // top lies strictly below clicked.y + 20 and at most one line height further, since the box is
    // placed below the reference's line.
    EXPECT_GT(innerRect.top, clicked.y + 20);
    EXPECT_LE(innerRect.top, clicked.y + 20 + lh);
    EXPECT_EQ(Parameter(), nullptr);
    EXPECT_EQ(m_project->GetActivedWindow(), 0);
    EXPECT_EQ(m_app->GetModalDepth(), 0) << "each box counts the depth up, its opener down";
}

// Level 1 opens level 2 by a click, level 2 opens level 3 directly with OpenNestedBox, and level 3
// clicks a jump reference. boxes collects the handles in order, so each step can decline idles
// from the box below it.
TEST_F(PopBoxDemoTest, AJumpInTheThirdOfThreeNestedBoxesClosesThemAllAndTheJumpReachesTheOpener) {
    TFound jump;
    // EntryWith registers idle steps of its own, so both calls come before this test's steps are
    // set. The third box shows "animal", where the jump found here is clicked.
    const tagEntryInfo animal = EntryWith(u"animal", 4, jump);
    ASSERT_GE(jump.point.x, 0);
    const tagEntryInfo jumpTarget = jump.targets.at(0);
    TFound example;
    const tagEntryInfo circle = EntryWith(u"circle", 2, example);
    std::vector<HWND> boxes;
    OnIdleSteps({
        [&](HWND dlg) { // level 1: a click on an example reference opens level 2
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            boxes.push_back(dlg);
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, 2, f));
            ClickAt(dlg, f.point);
            return true;
        },
        [&](HWND dlg) { // level 2 opens a third box as an example reference inside it does
            auto* box = Box<CBasePopBox>(dlg);
            if (!box || dlg == boxes[0])
                return false;
            boxes.push_back(dlg);
            box->OpenNestedBox(2, animal);
            return true;
        },
        [&](HWND dlg) { // level 3: the jump
            auto* box = Box<CBasePopBox>(dlg);
            if (!box || dlg == boxes[1])
                return false;
            boxes.push_back(dlg);
            EXPECT_EQ(m_project->GetActivedWindow(), 3);
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, 4, f));
            ClickAt(dlg, f.point);
            return true;
        },
    });
    RunBox(circle, 2);
    EXPECT_EQ(m_step, m_steps.size());
    // The single jump click must close all three boxes.
    ASSERT_EQ(boxes.size(), 3u);
    for (HWND box : boxes)
        EXPECT_FALSE(IsWindow(box)) << "every box closed";
    // The jump leaves its parameter for the opener: code WM_DICT_JUMPENTRY with one tagEntryInfo
    // as buffer, compared by SameEntry with the target found in "animal".
    TKTPopParam* parameter = Parameter();
    ASSERT_NE(parameter, nullptr) << "the jump travels down to the opener";
    EXPECT_EQ(parameter->wCode, desk::WM_DICT_JUMPENTRY);
    ASSERT_EQ(parameter->wSize, sizeof(tagEntryInfo));
    EXPECT_TRUE(SameEntry(jumpTarget, parameter->pBuffer));
    EXPECT_EQ(m_project->GetActivedWindow(), 0);
    EXPECT_EQ(m_app->GetModalDepth(), 0);
}

// Step 1 opens a nested kind 3 box (titled 解説), and step 2 opens a kind 2 box inside it. Step 3
// posts the close request to the top box, at level 3.
TEST_F(PopBoxDemoTest, TheCloseRequestSentToTheTopOfThreeBoxesClosesAllWithoutAParameter) {
    TFound example;
    const tagEntryInfo circle = EntryWith(u"circle", 2, example);
    std::vector<HWND> boxes;
    OnIdleSteps({
        [&](HWND dlg) {
            if (!Box<CBasePopBox>(dlg))
                return false;
            boxes.push_back(dlg);
            Box<CBasePopBox>(dlg)->OpenNestedBox(3, circle);
            return true;
        },
        [&](HWND dlg) {
            if (!Box<CBasePopBox>(dlg) || dlg == boxes.back())
                return false;
            boxes.push_back(dlg);
            EXPECT_EQ(WindowText(dlg), u"解説");
            Box<CBasePopBox>(dlg)->OpenNestedBox(2, circle);
            return true;
        },
        [&](HWND dlg) {
            if (!Box<CBasePopBox>(dlg) || dlg == boxes.back())
                return false;
            boxes.push_back(dlg);
            EXPECT_EQ(m_project->GetActivedWindow(), 3);
            PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
            return true;
        },
    });
    RunBox(circle, 2);
    ASSERT_EQ(boxes.size(), 3u);
    for (HWND box : boxes)
        EXPECT_FALSE(IsWindow(box));
    // GetLastClosedPopup shows the order: closing ran from the top box down, and the first box
    // closed last.
    EXPECT_EQ(desk::GetLastClosedPopup(), boxes.front()) << "the first box closed last";
    EXPECT_EQ(Parameter(), nullptr);
    EXPECT_EQ(m_project->GetActivedWindow(), 0);
}

TEST_F(PopBoxDemoTest, ABoxBeyondTheEnginesLastLevelIsRefusedAndTheBoxStaysUsable) {
    TFound example;
    const tagEntryInfo circle = EntryWith(u"circle", 2, example);
    // The opener takes every level but the last.
    int pushed = 0;
    // Pushes levels until 8 are active or CreatePopWindow refuses. pushed counts only this loop's
    // levels, which the test pops itself at the end. RunBox then takes level 9.
    while (m_project->GetActivedWindow() < 8 && m_project->CreatePopWindow(circle.wDictID, 2))
        ++pushed;
    ASSERT_EQ(m_project->GetActivedWindow(), 8);
    HWND last = nullptr;
    OnIdleSteps({
        [&](HWND dlg) {
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            last = dlg;
            EXPECT_EQ(m_project->GetActivedWindow(), 9) << "the last level";
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, 2, f));
            ClickAt(dlg, f.point); // would need a tenth pop-up level
            return true;
        },
        [&](HWND dlg) {
            // The refused click opens nothing, so the next idle comes from the same box.
            EXPECT_EQ(dlg, last) << "no box opened";
            EXPECT_EQ(m_project->GetActivedWindow(), 9);
            auto* box = Box<CBasePopBox>(dlg);
            EXPECT_TRUE(box && box->GetTextModel()) << "the box keeps its text";
            Key(VK_ESCAPE);
            return true;
        },
    });
    EXPECT_EQ(RunBox(circle, 2), IDCANCEL);
    EXPECT_EQ(m_step, m_steps.size());
    // RunBox popped only its own level 9, leaving the eight from the loop.
    EXPECT_EQ(m_project->GetActivedWindow(), 8) << "the refused opening destroyed nothing";
    EXPECT_EQ(Parameter(), nullptr);
    for (int i = 0; i < pushed; ++i)
        m_project->DestroyPopWindow();
}

// A kind 5 reference with at least two targets opens a CPopList of them. Keys, the wheel and a
// double click are then checked on it in turn.
TEST_F(PopBoxDemoTest, AMultiJumpOpensTheTargetListAndADoubleClickReturnsTheTarget) {
    TFound multi;
    const tagEntryInfo circle = EntryWith(u"circle", 5, multi);
    ASSERT_GE(multi.point.x, 0);
    ASSERT_GE(multi.targets.size(), 2u);
    const tagEntryInfo second = multi.targets.at(1);
    HWND outer = nullptr;
    int items = 0, rows = 0;
    std::u16string title;
    OnIdleSteps({
        [&](HWND dlg) {
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            outer = dlg;
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, 5, f));
            ClickAt(dlg, f.point);
            return true;
        },
        [&](HWND dlg) {
            auto* list = Box<CPopList>(dlg);
            if (!list)
                return false;
            items = list->GetItemCount();
            rows = list->GetRows();
            title = WindowText(dlg);
            EXPECT_TRUE(ShowsProgramIcon(dlg));
            ExpectMatchesGolden(Shown(dlg), VARDELIN_DESKTOP_GOLDEN_DIR, "poplist-circle");
            Key(VK_DOWN);
            return true;
        },
        [&](HWND dlg) {
            auto* list = Box<CPopList>(dlg);
            if (!list)
                return false;
            EXPECT_EQ(list->GetSelectedRow(), 1) << "Down moved the selection";
            Key(VK_UP);
            return true;
        },
        [&](HWND dlg) {
            auto* list = Box<CPopList>(dlg);
            if (!list)
                return false;
            EXPECT_EQ(list->GetSelectedRow(), 0);
            // The wheel moves the selection a line; Page Down on the only page does nothing
            // and Page Up there selects the first row.
            SendMessageW(dlg, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
            EXPECT_EQ(list->GetSelectedRow(), 1);
            SendMessageW(dlg, WM_KEYDOWN, VK_NEXT, 0);
            EXPECT_EQ(list->GetTopItem(), 0);
            EXPECT_EQ(list->GetSelectedRow(), 1);
            SendMessageW(dlg, WM_KEYDOWN, VK_PRIOR, 0);
            EXPECT_EQ(list->GetSelectedRow(), 0);
            // A double click on another row selects it and chooses it at once.
            const int lh = m_project->GetLineHeight();
            // The middle of the second row, for rows lh high starting at y 1. For example, lh 16
            // gives y 25.
            DoubleClickAt(dlg, POINT{40, 1 + lh + lh / 2});
            return true;
        },
    });
    RunBox(circle, 2);
    EXPECT_EQ(m_step, m_steps.size());
    EXPECT_EQ(title, u"参照");
    EXPECT_EQ(static_cast<std::size_t>(items), multi.targets.size());
    EXPECT_GE(rows, 2);
    // Choosing a row closes the outer box too, and the chosen target travels down as the
    // parameter.
    EXPECT_FALSE(IsWindow(outer)) << "the box closed on the choice";
    TKTPopParam* parameter = Parameter();
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->wCode, desk::WM_DICT_JUMPENTRY);
    ASSERT_EQ(parameter->wSize, sizeof(tagEntryInfo));
    // Row 1, the one double-clicked, is the second target.
    EXPECT_TRUE(SameEntry(second, parameter->pBuffer));
}

// A list filled with zero targets and a null array runs on its own, outside any box. Enter, with
// no row to choose, ends it with IDCANCEL.
TEST_F(PopBoxDemoTest, EnterInAnEmptyTargetListEndsItWithoutAParameter) {
    CPopList list(m_frame);
    TKTReferInfo none{0, nullptr};
    list.Fill(&none);
    OnIdleSteps({[&](HWND dlg) {
        if (!Box<CPopList>(dlg))
            return false;
        ExpectDesktopMinimum(dlg);
        Key(VK_RETURN);
        return true;
    }});
    EXPECT_EQ(list.DoModal(), IDCANCEL);
    m_app->SetModalWindow(m_frame, 0);
    EXPECT_EQ(Parameter(), nullptr);
}

// A kind 11 reference opens a CImgPopBox. Its geometry is read while it is open, then checked
// after both boxes close.
TEST_F(PopBoxDemoTest, APictureReferenceOpensThePictureCentredWhenSmallAndDraggableWhenLarge) {
    TFound picture;
    const tagEntryInfo triangle = EntryWith(u"triangle", 11, picture);
    ASSERT_GE(picture.point.x, 0);
    const tagEntryInfo target = picture.targets.at(0);
    int width = 0, height = 0;
    POINT origin{-1, -1};
    RECT client{};
    OnIdleSteps({
        [&](HWND dlg) {
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, 11, f));
            ClickAt(dlg, f.point);
            return true;
        },
        [&](HWND dlg) {
            auto* img = Box<CImgPopBox>(dlg);
            if (!img)
                return false;
            width = img->GetPictureWidth();
            height = img->GetPictureHeight();
            origin = img->PictureOrigin();
            GetClientRect(dlg, &client);
            EXPECT_EQ(WindowText(dlg), u"画像");
            EXPECT_TRUE(ShowsProgramIcon(dlg));
            const TImage shown = Shown(dlg);
            ExpectMatchesGolden(shown, VARDELIN_DESKTOP_GOLDEN_DIR, "imgbox-triangle");
            Key(VK_RETURN); // stays open
            return true;
        },
        [&](HWND dlg) {
            EXPECT_NE(Box<CImgPopBox>(dlg), nullptr) << "Enter closed the picture";
            Key(VK_ESCAPE);
            return true;
        },
        [&](HWND dlg) {
            // After Esc closes the picture, the outer text box idles again, and no parameter was
            // left.
            if (!Box<CBasePopBox>(dlg))
                return false;
            EXPECT_EQ(Parameter(), nullptr) << "a picture returns nothing";
            Key(VK_ESCAPE);
            return true;
        },
    });
    RunBox(triangle, 2);
    EXPECT_EQ(m_step, m_steps.size());
    // The checks below rest on the picture being 288 x 288.
    EXPECT_EQ(width, 288);
    EXPECT_EQ(height, 288);
    // Narrower than the smallest window: centred across, with the background either side.
    EXPECT_GT(client.right, width);
    // Worked example: a client 384 wide gives origin x (384 - 288) / 2 = 48.
    EXPECT_EQ(origin.x, (client.right - width) / 2);
    EXPECT_EQ(origin.y, 0);

    // On a screen whose four fifths are smaller than the picture, the window keeps the
    // smallest size and the picture scrolls and follows a drag.
    headless::SetScreenSize(320, 300);
    {
        // Opened directly on the target entry, with no pop-up level and no outer box.
        CImgPopBox img(m_frame);
        img.SetEntry(&target);
        OnIdleSteps({
            [&](HWND dlg) {
                if (Box<CImgPopBox>(dlg) != &img)
                    return false;
                RECT r;
                GetWindowRect(dlg, &r);
                EXPECT_EQ(r.bottom - r.top, 240) << "4/5 of the screen's height";
                EXPECT_EQ(r.right - r.left, 400) << "the smallest width";
                ExpectDesktopMinimum(dlg);
                EXPECT_EQ(img.ScrollPos(SB_VERT), 0);
                // A 30-pixel upward drag from client (100, 120) scrolls the picture: scroll
                // position 30, origin y -30.
                POINT p{100, 120};
                ClientToScreen(dlg, &p);
                headless::MouseDown(p.x, p.y);
                headless::MouseMove(p.x, p.y - 30);
                headless::MouseUp(p.x, p.y - 30);
                return true;
            },
            [&](HWND) {
                EXPECT_EQ(img.ScrollPos(SB_VERT), 30) << "dragged up by 30 pixels";
                EXPECT_EQ(img.PictureOrigin().y, -30);
                Key(VK_END);
                return true;
            },
            [&](HWND dlg) {
                RECT cr;
                GetClientRect(dlg, &cr);
                // End goes to the largest position: picture height minus client height.
                EXPECT_EQ(img.ScrollPos(SB_VERT), 288 - cr.bottom) << "End scrolls to the bottom";
                Key(VK_ESCAPE);
                return true;
            },
        });
        img.DoModal();
        m_app->SetModalWindow(m_frame, 0);
    }
    // Restores the 1024 x 768 screen the other checks assume.
    headless::SetScreenSize(1024, 768);
    EXPECT_EQ(m_step, m_steps.size());

    // A picture the unit does not have: only the background shows.
    tagEntryInfo missing = target;
    missing.dwHistKey = 999;
    CImgPopBox empty(m_frame);
    empty.SetEntry(&missing);
    int others = -1;
    OnIdleSteps({[&](HWND dlg) {
        if (Box<CImgPopBox>(dlg) != &empty)
            return false;
        EXPECT_EQ(empty.GetPictureWidth(), 0);
        const TImage shown = Shown(dlg);
        others = 0;
        // Counts the pixels that differ from the top-left one. Any drawn picture would make the
        // count nonzero.
        for (int y = 0; y < shown.m_height; ++y)
            for (int x = 0; x < shown.m_width; ++x)
                others += shown.At(x, y) != shown.At(0, 0);
        Key(VK_ESCAPE);
        return true;
    }});
    empty.DoModal();
    m_app->SetModalWindow(m_frame, 0);
    EXPECT_EQ(others, 0) << "pixels other than the background";
}

TEST_F(PopBoxDemoTest, ABoxKeepsItsMinimumSizeAndTheNextBoxOpensAtTheSizeTheUserGaveOne) {
    TFound example;
    const tagEntryInfo circle = EntryWith(u"circle", 2, example);
    // 100 x 50 is below the minimum, so the box is expected to open raised to kPopMinWidth by
    // kPopMinHeight.
    m_project->SetDefaultPopWindowSize(100, 50);
    RECT opened{}, dragged{};
    OnIdleSteps({[&](HWND dlg) {
        if (!Box<CBasePopBox>(dlg))
            return false;
        GetWindowRect(dlg, &opened);
        ExpectDesktopMinimum(dlg);
        // The user drags the right and bottom edges too far in: the edges stop at the minimum.
        dragged = opened;
        dragged.right = dragged.left + 150;
        // wParam 2 is WMSZ_RIGHT and 6 is WMSZ_BOTTOM. The handler edits the rectangle in place,
        // and the test expects the right edge back at the minimum width.
        SendMessageW(dlg, WM_SIZING, 2, reinterpret_cast<LPARAM>(&dragged));
        const LONG keptRight = dragged.right;
        dragged.bottom = dragged.top + 90;
        SendMessageW(dlg, WM_SIZING, 6, reinterpret_cast<LPARAM>(&dragged));
        EXPECT_EQ(keptRight - opened.left, desk::kPopMinWidth);
        // Then to 520 x 310, and the drag ends.
        SendMessageW(dlg, WM_ENTERSIZEMOVE, 0, 0);
        SetWindowPos(dlg, nullptr, 0, 0, 520, 310, SWP_NOMOVE | SWP_NOZORDER);
        SendMessageW(dlg, WM_EXITSIZEMOVE, 0, 0);
        Key(VK_ESCAPE);
        return true;
    }});
    RunBox(circle, 2);
    EXPECT_EQ(opened.right - opened.left, desk::kPopMinWidth) << "raised to the minimum";
    EXPECT_EQ(opened.bottom - opened.top, desk::kPopMinHeight);
    EXPECT_EQ(dragged.bottom - dragged.top, desk::kPopMinHeight);
    int w = 0, h = 0;
    m_project->GetDefaultPopWindowSize(&w, &h);
    EXPECT_EQ(w, 520);
    EXPECT_EQ(h, 310);
    RECT next{};
    OnIdleSteps({[&](HWND dlg) {
        if (!Box<CBasePopBox>(dlg))
            return false;
        GetWindowRect(dlg, &next);
        Key(VK_ESCAPE);
        return true;
    }});
    // The next box is expected to open at the size the drag left.
    RunBox(circle, 2);
    EXPECT_EQ(next.right - next.left, 520);
    EXPECT_EQ(next.bottom - next.top, 310);
}
