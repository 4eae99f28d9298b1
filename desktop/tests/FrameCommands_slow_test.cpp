// The frames' commands that act on the panes, on the demo unit. Commands go
// in as a menu or an accelerator sends them (a command message without a
// control), so that the update handler gates them; keys go through the
// program's loop and the frame's accelerator table.
#include "DesktopFixture.h"

#include "desktop/MainBar.h"
#include "desktop/PopBoxes.h"
#include "desktop/SimpleFrm.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/DictInfo.h"
#include "KTCommon/HistMemo.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "platform/clipboard.h"

#include <string>

using namespace plat;

namespace {

constexpr WORD kGcide = 0x0101;

class FrameCommandsDemoTest : public DemoPanesTest {
protected:
    void TearDown() override {
        m_project->SetFullTextMode(0);
        CUserSetting::GetInstance()->SetFontSize(1);
        m_project->SetSimpleMode(0);
        // The process's clipboard outlives the test: text left on it enables paste buttons.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        DemoPanesTest::TearDown();
    }
    void Command(HWND frame, UINT id) {
        SendMessageW(frame, WM_COMMAND, id, 0);
        Settle(50);
    }
    void Command(UINT id) { Command(m_frame->m_hWnd, id); }
    /// Ctrl and the key, handled by the program's loop.
    void CtrlKey(UINT vk) {
        headless::KeyDown(VK_CONTROL);
        headless::KeyPress(vk);
        headless::KeyUp(VK_CONTROL);
        Settle(100);
    }
    /// Selects text in the pane as a user does: a drag along a row of text, tried from the
    /// top row down until one selects something (a row may begin with a reference).
    bool SelectByDrag(desk::CMainTextView* pane) {
        for (int y = 8; y < 120 && !pane->HasSelection(); y += 6)
            Drag(pane->m_hWnd, POINT{4, y}, POINT{60, y});
        return pane->HasSelection();
    }
    /// Ctrl+C in the pane copies nothing without a selection and the selection once there is
    /// one; the selected text.
    std::u16string CopyWithCtrlC(desk::CMainTextView* pane) {
        headless::SetClipboardTextFromOutside(u"before");
        SetFocus(pane->m_hWnd);
        CtrlKey('C');
        EXPECT_EQ(ClipboardText(), u"before") << "without a selection nothing is copied";
        EXPECT_TRUE(SelectByDrag(pane));
        const std::u16string selected = Selected(pane);
        EXPECT_FALSE(selected.empty());
        SetFocus(pane->m_hWnd);
        CtrlKey('C');
        EXPECT_EQ(ClipboardText(), selected);
        return selected;
    }
    /// Drags the mouse over the pane's client area from one point to another.
    void Drag(HWND pane, POINT from, POINT to) {
        ClientToScreen(pane, &from);
        ClientToScreen(pane, &to);
        headless::MouseDown(from.x, from.y);
        Settle(20);
        headless::MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2);
        headless::MouseMove(to.x, to.y);
        Settle(20);
        headless::MouseUp(to.x, to.y);
        Settle(50);
    }
    static std::u16string ClipboardText() {
        std::u16string text;
        if (OpenClipboard(nullptr)) {
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT))
                text = static_cast<const char16_t*>(GlobalLock(data));
            CloseClipboard();
        }
        return text;
    }
    /// The selected text as the text model gives it.
    static std::u16string Selected(desk::CMainTextView* pane) {
        std::u16string text;
        if (const WORD* p = pane->GetModel() ? pane->GetModel()->TextGetPKStr() : nullptr)
            for (; *p; ++p)
                text.push_back(static_cast<char16_t>(*p));
        return text;
    }
};

} // namespace

TEST_F(FrameCommandsDemoTest, CtrlCCopiesTheSelectionAndCtrlVPastesItIntoTheInputBox) {
    Type(u"take");
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_EDIT_COPY)) << "nothing selected";
    const std::u16string selected = CopyWithCtrlC(m_text);
    EXPECT_TRUE(m_frame->IsCommandEnabled(desk::ID_EDIT_COPY));

    // Paste is only for the input box: disabled while the text pane has the focus.
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_EDIT_PASTE));
    CComboBox* box = m_frame->GetInputBox();
    SetFocus(box->GetEditHwnd());
    SendMessageW(box->GetEditHwnd(), EM_SETSEL, 0, -1);
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_EDIT_PASTE));
    CtrlKey('V');
    EXPECT_EQ(WindowText(box->m_hWnd), selected);
}

TEST_F(FrameCommandsDemoTest, AnotherProgramsCopyIsPastedAndEnablesPaste) {
    CComboBox* box = m_frame->GetInputBox();
    SetFocus(m_text->m_hWnd);
    headless::SetClipboardTextFromOutside(u"apple");
    // That program then holds other text without the desktop saying so: the paste reads it.
    headless::ChangeOutsideClipboardTextSilently(u"take");
    // The bar's paste button follows the clipboard when the focus comes to the input box.
    SetFocus(box->GetEditHwnd());
    Settle(50);
    EXPECT_TRUE(m_frame->IsCommandEnabled(desk::ID_EDIT_PASTE));
    EXPECT_TRUE(IsWindowEnabled(m_frame->GetMainBar().FindButton(desk::IDC_BTN_PASTE)->m_hWnd));
    SendMessageW(box->GetEditHwnd(), EM_SETSEL, 0, -1);
    CtrlKey('V');
    EXPECT_EQ(WindowText(box->m_hWnd), u"take");
}

TEST_F(FrameCommandsDemoTest, TheMiniWindowCopiesItsOwnSelectionWithoutAnUpdateHandler) {
    SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
    Settle(200);
    desk::CSimpleFrm* mini = m_app->GetSimpleFrame();
    ASSERT_NE(mini, nullptr);
    desk::CMainTextView* text = mini->GetTextPane();
    ASSERT_NE(text, nullptr);
    SetFocus(mini->GetInputBox()->GetEditHwnd());
    headless::TypeText(u"take");
    Settle(100);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    Settle(200);
    ASSERT_FALSE(text->IsEmpty());

    CopyWithCtrlC(text);
}

TEST_F(FrameCommandsDemoTest, BackReturnsFromAnOpenedEntryAndIsThenDisabled) {
    Type(u"take");
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_BACK));
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    Settle(50);
    const tagEntryInfo opened = m_text->GetShownEntry();
    SetFocus(m_text->m_hWnd);
    SendMessageW(m_text->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    Settle(100);
    ASSERT_EQ(m_frame->IsListAside(), 1);

    // The opened entry goes into the word collection; the unit's file read back holds it.
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_ADD_MEMO));
    Command(desk::ID_ADD_MEMO);
    auto* engine = dynamic_cast<CKTProxyBase*>(GetMemoProxy());
    ASSERT_NE(engine, nullptr);
    CMemoProxy memo(engine->GetPath());
    memo.SetFileInfo(engine->GetPath(), engine->GetSignature());
    ASSERT_GE(memo.Load(), 1);
    memo.Search(0);
    const tagEntryInfo* newest = memo.GetFirst();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->wDictID, opened.wDictID);
    EXPECT_EQ(newest->dwEntryNo, opened.dwEntryNo);

    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_BACK));
    Command(desk::ID_BACK);
    EXPECT_EQ(m_frame->IsListAside(), 0);
    EXPECT_EQ(m_project->JumpHistoryIsEmpty(), 1);
    EXPECT_EQ(m_list->GetSelectedIndex(), 1);
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_BACK));
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_ADD_MEMO)) << "the list is back";
}

TEST_F(FrameCommandsDemoTest, FullAndStandardTextSwitchOnlyTowardsThemselves) {
    // GCIDE as a dictionary whose configuration offers no full text (its section's
    // DictFullText cleared): every full-text command is disabled and dropped.
    CKTDictionary* gcide = m_project->GetDictionaryByDictID(kGcide);
    ASSERT_NE(gcide, nullptr);
    TKTDictInfo* info = const_cast<TKTDictInfo*>(gcide->GetDictInfo());
    info->m_FullText = 0;
    Type(u"take");
    for (UINT id : {desk::ID_FULLTEXT, desk::ID_VIEW_FULL, desk::ID_VIEW_STANDARD})
        EXPECT_FALSE(m_frame->IsCommandEnabled(id)) << id;
    Command(desk::ID_VIEW_FULL);
    EXPECT_EQ(m_project->GetFullTextMode(), 0);

    // GCIDE as the demo configures it: its section offers full text (DictFullText 1).
    info->m_FullText = 1;
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    Settle(50);
    ASSERT_EQ(m_text->IsFullTextEntry(), 1);
    auto checked = [&](UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        m_frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
        return ui.m_nCheck;
    };
    EXPECT_EQ(checked(desk::ID_VIEW_STANDARD), 1);
    Command(desk::ID_VIEW_STANDARD);
    EXPECT_EQ(m_text->IsFullTextShown(), 0) << "standard while standard shows: nothing";
    Command(desk::ID_VIEW_FULL);
    EXPECT_EQ(m_text->IsFullTextShown(), 1);
    EXPECT_EQ(checked(desk::ID_VIEW_FULL), 1);
    EXPECT_EQ(checked(desk::ID_FULLTEXT), 1);
    EXPECT_EQ(checked(desk::ID_VIEW_STANDARD), 0);
    Command(desk::ID_VIEW_FULL);
    EXPECT_EQ(m_text->IsFullTextShown(), 1) << "full while full shows: nothing";
    Command(desk::ID_FULLTEXT);
    EXPECT_EQ(m_text->IsFullTextShown(), 0) << "the full-text command switches";
    Command(desk::ID_FULLTEXT);
    Command(desk::ID_VIEW_STANDARD);
    EXPECT_EQ(m_text->IsFullTextShown(), 0);
    const_cast<TKTDictInfo*>(gcide->GetDictInfo())->m_FullText = 0;
}

TEST_F(FrameCommandsDemoTest, TheFullTextButtonShowsTheTextShownAndIsRepaintedOnlyWhenThatChanges) {
    Type(u"take");
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    Settle(50);
    ASSERT_EQ(m_text->IsFullTextEntry(), 1);
    desk::CButtonST* button = m_frame->GetMainBar().FindButton(desk::IDC_BTN_FULLTEXT);
    ASSERT_NE(button, nullptr);
    const std::vector<std::uint32_t> standard = Shown(button->m_hWnd).m_pixels;
    // A mark painted over the button stays until the button itself is painted again.
    constexpr std::uint32_t kMark = 0xFF00FF;
    auto paintMark = [&] {
        HDC dc = GetDC(button->m_hWnd);
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
        const RECT corner{0, 0, 3, 3};
        FillRect(dc, &corner, brush);
        DeleteObject(brush);
        ReleaseDC(button->m_hWnd, dc);
    };
    auto marked = [&] { return Shown(button->m_hWnd).At(1, 1) == kMark; };
    paintMark();
    ASSERT_TRUE(marked());
    // Keys that leave the button's state as it was bring the bar up to date without painting it.
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_UP, 0);
    Settle(50);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    Settle(50);
    ASSERT_EQ(m_text->IsFullTextEntry(), 1);
    EXPECT_TRUE(marked());
    // Full text shown: the button is painted pressed; standard again: as before.
    Command(desk::ID_VIEW_FULL);
    ASSERT_EQ(m_text->IsFullTextShown(), 1);
    EXPECT_FALSE(marked());
    const std::vector<std::uint32_t> full = Shown(button->m_hWnd).m_pixels;
    EXPECT_NE(full, standard);
    paintMark();
    Command(desk::ID_VIEW_STANDARD);
    ASSERT_EQ(m_text->IsFullTextShown(), 0);
    EXPECT_EQ(Shown(button->m_hWnd).m_pixels, standard);
}

TEST_F(FrameCommandsDemoTest, TheIdiomUpdateTakesTheInputBoxTextEvenWhenDisabled) {
    Type(u"take");
    CComboBox* box = m_frame->GetInputBox();
    SetWindowTextW(box->m_hWnd, u"taken");
    // No demo entry has idioms: the command stays disabled, but its update read the box.
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_IDIOM));
    EXPECT_EQ(std::u16string(m_frame->m_szInput), u"taken");
    const int depth = m_app->GetModalDepth();
    Command(desk::ID_IDIOM);
    EXPECT_EQ(m_app->GetModalDepth(), depth);
    EXPECT_EQ(m_project->GetActivedWindow(), 0) << "no idiom box opened";
}

TEST_F(FrameCommandsDemoTest, AtTheLargestFontLargerTextIsDisabledAndDropped) {
    Type(u"take");
    CUserSetting* s = CUserSetting::GetInstance();
    Command(desk::ID_FONT_LARGE);
    ASSERT_EQ(s->GetFontSize(), 3);
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_FONT_LARGER));
    Command(desk::ID_FONT_LARGER);
    EXPECT_EQ(s->GetFontSize(), 4);
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_FONT_LARGER));
    EXPECT_FALSE(IsWindowEnabled(m_frame->GetMainBar().FindButton(desk::IDC_BTN_LARGER)->m_hWnd));
    Command(desk::ID_FONT_LARGER);
    EXPECT_EQ(s->GetFontSize(), 4);
    Command(desk::ID_FONT_SMALLER);
    EXPECT_EQ(s->GetFontSize(), 3);
}

TEST_F(FrameCommandsDemoTest, ClearingTheInputHistoryLeavesTheTextAndAnEmptyList) {
    Type(u"take");
    Type(u"on");
    CComboBox* box = m_frame->GetInputBox();
    ASSERT_GT(box->GetCount(), 0) << "the searches went into the history";
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_CLEAR_HISTORY));
    Command(desk::ID_CLEAR_HISTORY);
    EXPECT_EQ(box->GetCount(), 0);
    EXPECT_EQ(WindowText(box->m_hWnd), u"on");
}

TEST_F(FrameCommandsDemoTest, TheRightsNoticeCommandOpensItsBoxWithTheDemosNotices) {
    std::u16string title, firstRow;
    tagEntryInfo entry{};
    int level = 0;
    const auto seen = LookAtFirstBox([&](desk::CBasePopBox* box) {
        HWND dlg = box->m_hWnd;
        title = WindowText(dlg);
        entry = box->GetEntry();
        level = m_project->GetActivedWindow();
        // The title line, selected by a drag along the box's top row and copied.
        POINT from{2, 6}, to{400, 6};
        for (; from.y < 40 && box->GetTextModel()->GetInvertFlag() == 0; from.y += 3, to.y += 3) {
            SendMessageW(dlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
            SendMessageW(dlg, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
            SendMessageW(dlg, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        }
        if (box->CopySelection())
            firstRow = ClipboardText();
    });
    Command(desk::ID_RIGHTS_UNIT);
    ASSERT_TRUE(*seen);
    EXPECT_EQ(title, u"著作権表示（本体）");
    EXPECT_EQ(entry.wDictID, desk::kUnitNoticesID);
    EXPECT_EQ(level, 1) << "the notices open at the first pop-up level";
    EXPECT_NE(firstRow.find(u"VARDELIN demo rights notices"), std::u16string::npos)
        << "row: " << std::string(firstRow.begin(), firstRow.end());
    EXPECT_EQ(m_app->GetModalDepth(), 0);
    EXPECT_EQ(m_project->GetActivedWindow(), 0) << "the pop-up level is closed afterwards";
    EXPECT_FALSE(m_frame->IsCommandEnabled(desk::ID_RIGHTS_CARD)) << "no card in the demo";
}

// The demo unit served with an empty SD card folder connects like the demo alone; the card's
// rights notice is then on and opens its box (the engine makes no dictionary of a card's
// notices, so the box is empty).
TEST_F(DesktopTest, TheDemoWithAnEmptyCardConnectsAndTheCardsNoticeOpensItsBox) {
    fs::create_directories(m_temp / "card");
    ServeUnit(DemoImage(), m_temp / "card");
    StartProgram();
    ASSERT_TRUE(PumpUntil([&] { return m_frame->IsConnected() == 1; }));
    Settle(200);
    EXPECT_EQ(m_project->ExistSDCard(), 1);
    EXPECT_EQ(m_project->IsMultiCardSearch(), 0) << "no demo dictionary searches a card";
    ASSERT_TRUE(m_frame->IsCommandEnabled(desk::ID_RIGHTS_CARD));
    std::u16string title;
    tagEntryInfo entry{};
    const auto seen = LookAtFirstBox([&](desk::CBasePopBox* box) {
        title = WindowText(box->m_hWnd);
        entry = box->GetEntry();
    });
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_RIGHTS_CARD, 0);
    Settle(50);
    ASSERT_TRUE(*seen);
    EXPECT_EQ(title, u"著作権表示（カード）");
    EXPECT_EQ(entry.wDictID, desk::kCardNoticesID);
    EXPECT_EQ(m_project->GetActivedWindow(), 0) << "the pop-up level is closed afterwards";
    EXPECT_EQ(m_app->GetModalDepth(), 0);
    EXPECT_TRUE(headless::MessageBoxLog().empty());
}
