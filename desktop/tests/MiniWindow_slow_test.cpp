// The mini-dictionary window and the rights notices on the demo unit. The
// two mini-dictionary submenus fill from the unit (English-Japanese chosen for
// alphabet input, Japanese-English for Japanese input, as the unit's
// configuration says) and empty at a disconnect; in the mini window kana
// input searches the Japanese dictionary and alphabet input the alphabet one,
// kanji input that finds nothing in the Japanese dictionary is searched again
// in the alphabet one, and another choice in the menu searches again; the
// unit's rights notices are a one-entry dictionary holding the copyright files
// of the Debian packages the demo is made from. The mini bar's buttons check
// the spelling, go back a step and open the mini-dictionary menu, whose choice
// searches again; a click on them gives the keyboard back to the window that
// had it, Ctrl+C in the bar copies the text's selection and F6 moves the
// keyboard to the panes; its input box taking the focus clears the text's selection;
// at the smallest size the text pane counts its lines by the font of the
// dictionary each search shows.
#include "DesktopFixture.h"

#include "desktop/SimpleFrm.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTProject.h"

#include <string>
#include <vector>

using namespace plat;
using desk::CSimpleFrm;

namespace {

constexpr WORD kGcide = 0x0101, kEj = 0x0102, kJe = 0x0103;

class MiniWindowDemoTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ConnectDemo();
    }
    void TearDown() override {
        m_project->SetSimpleMode(0);
        DesktopTest::TearDown();
    }
    /// The texts of a submenu's items and the position of its checked one (-1 for none).
    std::vector<std::u16string> Items(HMENU menu, int& checked) {
        std::vector<std::u16string> out;
        checked = -1;
        for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
            std::u16string text;
            m_frame->m_menu.GetMenuText(menu, static_cast<UINT>(i), text, MF_BYPOSITION);
            out.push_back(text);
            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED)
                checked = i;
        }
        return out;
    }
    CSimpleFrm* SwitchToMini() {
        SendMessageW(m_frame->GetMainBar().m_hWnd, WM_COMMAND, desk::IDC_BTN_MINI, 0);
        Settle(200);
        return m_app->GetSimpleFrame();
    }
    /// Drags a selection along the text pane's first line, from its start to x.
    void SelectOnFirstLine(desk::CMainTextView* text, int x) {
        const int y = m_project->GetLineHeight() / 2;
        SendMessageW(text->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, y));
        SendMessageW(text->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(text->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Settle(30);
    }
    /// Types into the mini input box as a user does and waits for the search (and a second one).
    void Type(CSimpleFrm* mini, const std::u16string& text) {
        SetFocus(mini->GetInputBox()->GetEditHwnd());
        SendMessageW(mini->GetInputBox()->GetEditHwnd(), EM_SETSEL, 0, -1);
        headless::TypeText(text);
        Settle(100);
        ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
        Settle(200);
    }
};

} // namespace

TEST_F(MiniWindowDemoTest, TheSubmenusFillFromTheUnitAndEmptyAtADisconnect) {
    const desk::BCMenu& kit = m_frame->m_menu;
    int checked = -1;
    HMENU alpha = desk::CMiniMenuBuilder::FindTypeMenu(kit, 0);
    HMENU japan = desk::CMiniMenuBuilder::FindTypeMenu(kit, 1);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(japan, nullptr);
    const auto alphaItems = Items(alpha, checked);
    ASSERT_GE(alphaItems.size(), 2u);
    EXPECT_EQ(alphaItems[0], u"GCIDE English dictionary");
    EXPECT_EQ(alphaItems[1], u"English-Japanese (FreeDict)");
    EXPECT_EQ(alphaItems.back(), u"Mine") << "the user dictionary is a candidate too";
    EXPECT_EQ(checked, 1) << "the unit's default for alphabet input";
    EXPECT_EQ(GetMenuItemID(alpha, 0), desk::ID_MINI_ALPHA_FIRST);
    EXPECT_EQ(Items(japan, checked),
              (std::vector<std::u16string>{u"Japanese-English (FreeDict)", u"Mine"}));
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(GetMenuItemID(japan, 0), desk::ID_MINI_JAPAN_FIRST);
    EXPECT_EQ(m_project->GetSMDictID(0), kEj);
    EXPECT_EQ(m_project->GetSMDictID(1), kJe);
    // A choice in the main window's menu is stored and checked.
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_MINI_ALPHA_FIRST, 0);
    EXPECT_EQ(m_project->GetSMDictID(0), kGcide);
    m_frame->UpdateMenuItems(alpha);
    Items(alpha, checked);
    EXPECT_EQ(checked, 0);

    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_DISCONNECT, 0);
    Settle(100);
    for (HMENU menu : {alpha, japan}) {
        EXPECT_EQ(Items(menu, checked), std::vector<std::u16string>{u" "});
        EXPECT_EQ(GetMenuItemID(menu, 0), desk::ID_MINI_EMPTY);
        EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED));
    }
}

TEST_F(MiniWindowDemoTest, TheInputsLanguageChoosesTheDictionaryAndAnEmptyKanjiSearchIsRetried) {
    CSimpleFrm* mini = SwitchToMini();
    ASSERT_NE(mini, nullptr);
    desk::CListerView* list = mini->GetListPane();

    Type(mini, u"ねこ");
    EXPECT_EQ(mini->GetInputLanguage(), 4);
    EXPECT_EQ(mini->GetCurrentDict(), kJe);
    EXPECT_EQ(list->m_wDictID, kJe);
    EXPECT_GT(list->GetLineCount(), 0);

    Type(mini, u"cat");
    EXPECT_EQ(mini->GetInputLanguage(), 2);
    EXPECT_EQ(mini->GetCurrentDict(), kEj);
    EXPECT_EQ(list->m_wDictID, kEj);
    EXPECT_GT(list->GetLineCount(), 0);

    // Kanji input: the Japanese dictionary's kanji index lists the headwords it begins.
    Type(mini, u"猫");
    EXPECT_EQ(mini->GetInputLanguage(), 8);
    EXPECT_EQ(mini->GetCurrentDict(), kJe);
    EXPECT_EQ(mini->GetLastWasRetry(), 0);
    EXPECT_GT(list->GetLineCount(), 0);

    // Kanji input the Japanese dictionary's kanji index does not list (no headword begins with
    // it): searched once more, the same text, in the alphabet dictionary.
    Type(mini, u"黌");
    EXPECT_EQ(mini->GetInputLanguage(), 8);
    EXPECT_EQ(mini->GetCurrentDict(), kEj);
    EXPECT_EQ(mini->GetLastWasRetry(), 1);
    EXPECT_EQ(mini->IsRetryPending(), 0);
    EXPECT_EQ(list->m_wDictID, kEj);
    EXPECT_EQ(list->m_strSearchText, u"黌");

    // Kana input again: the Japanese dictionary, no second search pending.
    Type(mini, u"いぬ");
    EXPECT_EQ(mini->GetCurrentDict(), kJe);
    EXPECT_EQ(mini->GetLastWasRetry(), 0);
    EXPECT_EQ(mini->IsRetryPending(), 0);
    EXPECT_GT(list->GetLineCount(), 0);
}

TEST_F(MiniWindowDemoTest, AnotherAlphabetChoiceSearchesAlphabetInputAgain) {
    CSimpleFrm* mini = SwitchToMini();
    ASSERT_NE(mini, nullptr);
    Type(mini, u"cat");
    ASSERT_EQ(mini->GetCurrentDict(), kEj);
    // The mini bar's menu button tracks the main window's menu; its command reaches the mini
    // window.
    SendMessageW(mini->m_hWnd, WM_COMMAND, desk::ID_MINI_ALPHA_FIRST, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    Settle(100);
    EXPECT_EQ(mini->GetCurrentDict(), kGcide);
    EXPECT_EQ(mini->GetListPane()->m_wDictID, kGcide);
    // A Japanese choice does not concern alphabet input: no search.
    const int searches = m_app->Count(desk::WM_DICT_SEARCHDONE);
    SendMessageW(mini->m_hWnd, WM_COMMAND, desk::ID_MINI_JAPAN_FIRST, 0);
    Settle(100);
    EXPECT_EQ(m_app->Count(desk::WM_DICT_SEARCHDONE), searches);
    EXPECT_EQ(mini->GetCurrentDict(), kGcide);
}

TEST_F(MiniWindowDemoTest, TheUnitsRightsNoticesAreOneEntryWithTheCopyrightFiles) {
    const WORD fileNo = m_project->FileID2No(desk::kUnitNoticesID);
    ASSERT_NE(fileNo, 0xFFFF);
    CKTDecodeDict* decoder = m_project->GetDecodeDict();
    const WORD lines = decoder->GetEntryLines(fileNo, 0);
    ASSERT_GT(lines, 100);
    ASSERT_LT(lines, 0xFFFF);
    auto lineText = [&](WORD line) {
        WORD out[600] = {};
        decoder->GetAbsLine(fileNo, 0, line, out);
        std::u16string text;
        for (WORD* p = out; *p; ++p)
            text.push_back(*p == 1 ? u' ' : static_cast<char16_t>(*p));
        return text;
    };
    EXPECT_EQ(lineText(0), u"VARDELIN demo rights notices");
    std::vector<std::u16string> packages;
    bool gpl = false;
    for (WORD line = 1; line < lines; ++line) {
        const std::u16string text = lineText(line);
        if (text.rfind(u"dict-", 0) == 0 || text == u"fonts-ipafont-gothic" ||
            text == u"espeak-ng" || text == u"lame")
            packages.push_back(text);
        gpl = gpl || text.find(u"GNU General Public License") != std::u16string::npos;
    }
    EXPECT_EQ(packages, (std::vector<std::u16string>{u"dict-gcide", u"dict-freedict-eng-jpn",
                                                     u"dict-freedict-jpn-eng",
                                                     u"fonts-ipafont-gothic", u"espeak-ng",
                                                     u"lame"}));
    EXPECT_TRUE(gpl);
    // The rights-notice command is on while connected; its pop-up level is closed afterwards.
    HMENU other = GetSubMenu(m_frame->GetMenu(), 3);
    m_frame->UpdateMenuItems(other);
    EXPECT_FALSE(GetMenuState(other, desk::ID_RIGHTS_UNIT, MF_BYCOMMAND) & MF_GRAYED);
    // The box runs modally: its first idle moment notes its caption and closes it.
    std::u16string caption;
    m_frame->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM lp) -> LRESULT {
        HWND box = reinterpret_cast<HWND>(lp);
        if (caption.empty()) {
            caption = WindowText(box);
            PostMessageW(box, desk::WM_DICT_CLOSEPOPUP, 0, 0);
        }
        return 0;
    });
    SendMessageW(m_frame->m_hWnd, WM_COMMAND, desk::ID_RIGHTS_UNIT, 0);
    Settle(50);
    EXPECT_EQ(caption, u"著作権表示（本体）");
    EXPECT_EQ(m_app->GetModalDepth(), 0);
    EXPECT_EQ(m_project->GetActivedWindow(), 0) << "no pop-up level is left open";
}

namespace {

HWND g_miniOwner;
HMENU g_miniMenu;
int g_menuStep;
RECT g_menuRect;

} // namespace

TEST_F(MiniWindowDemoTest, TheMiniBarsButtonsSpellCheckGoBackAndOpenTheMiniMenu) {
    CSimpleFrm* mini = SwitchToMini();
    ASSERT_NE(mini, nullptr);
    Type(mini, u"cat");
    desk::CSimpleBar& bar = mini->GetBar();
    HWND edit = mini->GetInputBox()->GetEditHwnd();
    const auto click = [&](UINT id) {
        RECT r;
        GetWindowRect(bar.FindButton(id)->m_hWnd, &r);
        headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Settle(100);
    };
    const auto enabled = [&](UINT id) { return IsWindowEnabled(bar.FindButton(id)->m_hWnd) != 0; };

    // Spelling check: the request is posted and the keyboard stays in the input box.
    ASSERT_TRUE(enabled(desk::IDC_MINI_SPELL));
    const int checks = m_app->Count(desk::WM_DICT_SPELLCHECK);
    click(desk::IDC_MINI_SPELL);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    EXPECT_EQ(m_app->Count(desk::WM_DICT_SPELLCHECK) - checks, 1);
    EXPECT_EQ(GetFocus(), edit);
    // Back: enabled while the jump history holds a step; it takes the last one.
    SendMessageW(mini->m_hWnd, desk::WM_DICT_RESTORESTATE, 0, 0);
    Settle(50);
    ASSERT_TRUE(m_project->JumpHistoryIsEmpty());
    SetFocus(edit);
    SendMessageW(mini->GetTextPane()->m_hWnd, WM_KEYDOWN, VK_RETURN, 0); // opens the entry
    Settle(100);
    ASSERT_EQ(mini->IsListAside(), 1);
    EXPECT_TRUE(enabled(desk::IDC_MINI_BACK));
    click(desk::IDC_MINI_BACK);
    EXPECT_EQ(mini->IsListAside(), 0);
    EXPECT_TRUE(m_project->JumpHistoryIsEmpty());
    EXPECT_FALSE(enabled(desk::IDC_MINI_BACK));

    // The menu button opens the mini-dictionary menu at its bottom centre; the choice made
    // there reaches the mini window, which searches the input again.
    g_miniOwner = mini->m_hWnd;
    g_miniMenu = desk::CMiniMenuBuilder::FindMiniMenu(m_frame->m_menu);
    ASSERT_NE(g_miniMenu, nullptr);
    g_menuStep = 0;
    SetTimer(nullptr, 81, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (g_menuStep == 0 && !GetMenuItemRect(g_miniOwner, g_miniMenu, 0, &g_menuRect))
            return;
        switch (g_menuStep++) {
        case 0:
            headless::TypeText(u"a"); // "ｱﾙﾌｧﾍﾞｯﾄ用(&A)" opens its submenu
            break;
        case 1:
            headless::KeyPress(VK_DOWN); // its first dictionary
            break;
        default:
            KillTimer(nullptr, id);
            headless::KeyPress(VK_RETURN);
            break;
        }
    });
    RECT button;
    GetWindowRect(bar.FindButton(desk::IDC_MINI_MENU)->m_hWnd, &button);
    SetFocus(edit);
    Settle(30);
    click(desk::IDC_MINI_MENU);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0 && g_menuStep == 3; }, 5000));
    KillTimer(nullptr, 81);
    Settle(100);
    // Its first item lies inside the menu's one-pixel frame.
    EXPECT_NEAR(g_menuRect.left, (button.left + button.right) / 2, 1);
    EXPECT_NEAR(g_menuRect.top, button.bottom, 1);
    EXPECT_EQ(m_project->GetSMMenuSel(0), 0u);
    EXPECT_EQ(mini->GetCurrentDict(), kGcide) << "the first alphabet dictionary searched";
    EXPECT_EQ(GetFocus(), edit) << "the input box had the keyboard before";
}

TEST_F(MiniWindowDemoTest, TheMiniInputBoxTakingTheFocusClearsTheTextSelection) {
    CSimpleFrm* mini = SwitchToMini();
    ASSERT_NE(mini, nullptr);
    Type(mini, u"cat");
    desk::CMainTextView* text = mini->GetTextPane();
    SelectOnFirstLine(text, 100);
    ASSERT_EQ(text->HasSelection(), 1);
    SetFocus(mini->GetBar().FindButton(desk::IDC_MINI_MENU)->m_hWnd);
    Settle(30);
    ASSERT_EQ(text->HasSelection(), 1) << "a bar button took the keyboard";
    SetFocus(mini->GetInputBox()->GetEditHwnd());
    Settle(30);
    EXPECT_EQ(text->HasSelection(), 0);
}

TEST_F(MiniWindowDemoTest, TheMiniBarRoutesButtonReleasesCopyAndThePaneKeysAsTheMainBarDoes) {
    const int cbSearch = CUserSetting::GetInstance()->SetCBViewInvalid(0);
    CSimpleFrm* mini = SwitchToMini();
    ASSERT_NE(mini, nullptr);
    Type(mini, u"cat");
    desk::CSimpleBar& bar = mini->GetBar();
    desk::CMainTextView* text = mini->GetTextPane();
    HWND edit = mini->GetInputBox()->GetEditHwnd();
    // A click on the spelling-check button with the text pane holding the keyboard: the
    // keyboard goes back to the text pane, so that letters typed next reach the input box.
    SetFocus(text->m_hWnd);
    Settle(30);
    RECT r;
    GetWindowRect(bar.FindButton(desk::IDC_MINI_SPELL)->m_hWnd, &r);
    headless::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    Settle(100);
    EXPECT_EQ(GetFocus(), text->m_hWnd);
    headless::TypeText(u"d");
    Settle(100);
    EXPECT_EQ(WindowText(mini->GetInputBox()->m_hWnd), u"d");
    Type(mini, u"cat");

    // Ctrl+C in the bar outside its input field copies the text pane's selection.
    SelectOnFirstLine(text, 60);
    ASSERT_EQ(text->HasSelection(), 1);
    const WORD* picked = text->GetModel()->TextGetPKStr();
    ASSERT_NE(picked, nullptr);
    const std::u16string selected(reinterpret_cast<const char16_t*>(picked));
    ASSERT_FALSE(selected.empty());
    SetFocus(bar.FindButton(desk::IDC_MINI_MENU)->m_hWnd);
    headless::KeyDown(VK_CONTROL);
    headless::KeyPress('C');
    headless::KeyUp(VK_CONTROL);
    Settle(100);
    EXPECT_EQ(ClipboardText(), selected);

    // F6 and Shift+F6 in the input box move the keyboard to the panes.
    SetFocus(edit);
    Settle(30);
    headless::KeyPress(VK_F1 + 5);
    Settle(30);
    EXPECT_EQ(GetFocus(), text->m_hWnd);
    SetFocus(edit);
    Settle(30);
    headless::KeyDown(VK_SHIFT);
    headless::KeyPress(VK_F1 + 5);
    headless::KeyUp(VK_SHIFT);
    Settle(30);
    EXPECT_EQ(GetFocus(), mini->GetListPane()->m_hWnd);
    CUserSetting::GetInstance()->SetCBViewInvalid(cbSearch);
}

TEST_F(MiniWindowDemoTest, AtTheSmallestSizeTheTextCountsItsLinesByTheSearchedDictionarysFont) {
    const int size = CUserSetting::GetInstance()->GetSMFontSize();
    CSimpleFrm* mini = SwitchToMini();
    ASSERT_NE(mini, nullptr);
    SendMessageW(mini->m_hWnd, WM_COMMAND, desk::ID_MINI_FONT_SMALLEST, 0);
    Settle(50);
    Type(mini, u"cat");
    desk::CMainTextView* text = mini->GetTextPane();
    RECT client;
    GetClientRect(text->m_hWnd, &client);
    // The lines of 12-pixel text on 13-pixel lines in the English-Japanese dictionary; the
    // user dictionary "Mine" (the last alphabet candidate) has no 12-pixel font: 16 on 17.
    const auto lines = [&](int font, int line) { return (client.bottom + line - font - 1) / line; };
    EXPECT_EQ(text->GetPaneLines(), lines(12, 13));
    const int candidates =
        GetMenuItemCount(desk::CMiniMenuBuilder::FindTypeMenu(m_frame->m_menu, 0));
    SendMessageW(mini->m_hWnd, WM_COMMAND, desk::ID_MINI_ALPHA_FIRST + candidates - 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    Settle(100);
    EXPECT_EQ(text->GetPaneLines(), lines(16, 17));
    CUserSetting::GetInstance()->SetSMFontSize(size);
}
