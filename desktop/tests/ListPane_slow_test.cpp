// The list pane on the demo unit, used as a user uses it: typing "take" into
// the list pane (the letters go to the input box, each one searching GCIDE)
// shows the result lines with the best match selected; Down, PgDn, the wheel
// and a click move the selection; the pane's picture matches the reviewed
// one; a search without results leaves the pane empty; Enter opens the
// selected entry and going back restores the list; a row the model cannot
// give says "no entry"; damaged data shows the read-error box, not an empty list.
#include "DesktopFixture.h"

#include "FakeListModel.h"
#include "KTCommon/ProfileScramble.h"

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

TEST_F(DesktopTest, DamagedDataIsAFailedReadNotNoMatch) {
    // Copies of the demo unit with one byte flipped: the first byte of GCIDE.dat's item 5 (the
    // found entries' list lines cannot be read), the first letter of [GCIDE]'s SearchType or
    // SearchDictListCount01 value in the configuration (GCIDE's searches find nothing). Typing
    // "take" leaves the panes empty with the read-error box, once, and the log says which file
    // and what is wrong; the unit is not lost. Damage that fails the connect (the first letter
    // of [GCIDE]'s FileName or [CARDINFO]'s DataPath value) shows the read-error box alone, not
    // the box of a unit that is not in its mode, and the log names the file and the keys.
    auto flip = [](const fs::path& file, std::streamoff at) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        char c = 0;
        f.seekg(at);
        f.get(c);
        f.seekp(at);
        f.put(static_cast<char>(~c));
        return f.good();
    };
    // The byte of a value's first unit in the configuration, from its unscrambled text (the
    // scrambling is a byte-wise XOR, so a flip there flips the same byte of the text); `line`
    // is looked for in [GCIDE] unless it names its section first ("[CARDINFO]DataPath = ").
    auto valueAt = [](const fs::path& file, std::u16string line) {
        std::u16string section = u"[GCIDE]";
        if (line.front() == u'[') {
            section = line.substr(0, line.find(u']') + 1);
            line = line.substr(section.size());
        }
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ktprofile::ProfileMixData(reinterpret_cast<BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), 0);
        const std::u16string text(reinterpret_cast<const char16_t*>(bytes.data()),
                                  bytes.size() / 2);
        const std::size_t at = text.find(line, text.find(section));
        return at == std::u16string::npos ? -1 : std::streamoff(2 * (at + line.size()));
    };
    const struct {
        const char* name;
        const char* file;
        const char16_t* line; // a configuration line up to the value flipped; null: item 5
        const char* says;
        bool connects;
    } cases[] = {
        {"list line", "e-dict/Data/GCIDE.dat", nullptr,
         "/e-dict/Data/GCIDE.dat: the list line of entry ", true},
        {"search kind", "e-dict/edData/MI/ProjUnit.bin", u"SearchType = ",
         "/e-dict/edData/MI/ProjUnit.bin: [GCIDE] SearchType: ", true},
        {"list count", "e-dict/edData/MI/ProjUnit.bin", u"SearchDictListCount01 = ",
         "/e-dict/edData/MI/ProjUnit.bin: [GCIDE] SearchDictListCount01: ", true},
        {"file name", "e-dict/edData/MI/ProjUnit.bin", u"FileName = ",
         "CIDE.dat: not on the unit (named by FileName in [GCIDE] and DataPath in [CARDINFO]",
         false},
        {"data path", "e-dict/edData/MI/ProjUnit.bin", u"[CARDINFO]DataPath = ",
         ": not on the unit (named by FileName in [GCIDE] and DataPath in [CARDINFO]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Links to the demo's files, with the damaged file and the writable user folder copied.
        const fs::path image = m_temp / "image";
        fs::remove_all(image);
        fs::copy(DemoImage(), image,
                 fs::copy_options::recursive | fs::copy_options::create_hard_links);
        fs::remove_all(image / "data");
        fs::copy(DemoImage() / "data", image / "data", fs::copy_options::recursive);
        fs::remove(image / c.file);
        fs::copy_file(DemoImage() / c.file, image / c.file);
        std::streamoff at = -1;
        if (c.line) {
            at = valueAt(image / c.file, c.line);
        } else {
            std::ifstream f(image / c.file, std::ios::binary);
            unsigned char b[4] = {};
            f.seekg(0x60 + 2);
            f.read(reinterpret_cast<char*>(b), 4);
            at = b[0] | b[1] << 8 | b[2] << 16 | std::streamoff(b[3]) << 24;
        }
        ASSERT_GT(at, 0);
        ASSERT_TRUE(flip(image / c.file, at));
        headless::ClearMessageBoxLog();
        testing::internal::CaptureStderr();
        ServeUnit(image);
        StartProgram();
        ASSERT_TRUE(PumpUntil(
            [&] { return m_frame->IsConnected() == 1 || !headless::MessageBoxLog().empty(); }));
        Settle(200);
        if (c.connects) {
            desk::CListerView* list = m_frame->GetListPane();
            TypeFrom(list->m_hWnd, u"take");
            EXPECT_EQ(list->m_strSearchText, u"take");
            EXPECT_EQ(list->GetLineCount(), 0);
            EXPECT_EQ(InkedPixels(list->GetCanvas()), 0);
            // The text pane does not say that nothing matches; the status line names the
            // failure.
            EXPECT_EQ(InkedPixels(m_frame->GetTextPane()->GetCanvas()), 0);
            EXPECT_EQ(StatusText(0), u"Read Error");
            EXPECT_EQ(m_project->GetSoftExceptionState(), 0) << "a damaged file is no lost unit";
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_frame->IsConnected(), c.connects ? 1 : 0);
        const auto boxes = headless::MessageBoxLog();
        ASSERT_FALSE(boxes.empty());
        for (const auto& box : boxes)
            EXPECT_EQ(box.m_text, u"Read Error");
        if (!c.connects)
            EXPECT_EQ(boxes.size(), 1u);
        else
            EXPECT_EQ(boxes.size(), 1u) << "one box a dictionary and connection (each letter "
                                           "searches)";
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        m_app.reset();
        m_project->DisconnectUSB();
        m_project->CleanSoftException();
        CUserSetting::GetInstance()->SetUsbConectState(0);
        StopUnit();
    }
}
