// Text windows of the engine root: pop-up levels (never more than nine),
// line counts from the font table, canvases, colours, the card mark, the
// pop-up return parameter and pick jump, the simple-mode switch and its
// menus; and the classification of typed input into search keys.
#include "fake_fixture.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/UserSetting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test starts from a freed engine root with the user font size set to 1; teardown closes
// every pop-up level, puts the saved size back and frees the root again, so no window level or
// size carries into the next test.
class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = CKTProject::GetDefaultObject();
        CKTProjectTestAccess::FreeObject(project);
        // SetFontSize hands back the size it replaced, which TearDown puts back.
        savedSize = project->GetUserSetting()->SetFontSize(1);
    }
    void TearDown() override {
        // Each DestroyPopWindow lowers the active level by one, as the level test checks, so this
        // loop stops at window 0.
        while (project->GetActivedWindow() > 0)
            project->DestroyPopWindow();
        project->GetUserSetting()->SetFontSize(savedSize);
        CKTProjectTestAccess::FreeObject(project);
    }
    CKTProject* project = nullptr;
    int savedSize = 0;
};

// Distinct fake canvas pointers built from 0x1000 times n; the tests only pass and compare them.
CCanvas* Canvas(int n) {
    return reinterpret_cast<CCanvas*>(static_cast<std::uintptr_t>(0x1000 * n));
}

} // namespace

// Window 0 is the main window. Nine pop-ups fill levels 1 to 9, a tenth create returns 0 and
// leaves the level at 9, and each destroy then steps down one level until 0.
TEST_F(TextWindowTest, PopUpLevelsStayInsideTheirArrays) {
    EXPECT_EQ(project->DestroyPopWindow(), 1) << "level 0: nothing to close";
    EXPECT_EQ(project->GetActivedWindow(), 0);
    for (int level = 1; level <= 9; ++level) {
        ASSERT_EQ(project->CreatePopWindow(0x11, 0), 1) << level;
        EXPECT_EQ(project->GetActivedWindow(), level);
        EXPECT_EQ(project->GetTextType(), level);
    }
    EXPECT_EQ(project->CreatePopWindow(0x11, 0), 0) << "a tenth level is refused";
    EXPECT_EQ(project->GetActivedWindow(), 9);
    for (int level = 8; level >= 0; --level) {
        ASSERT_EQ(project->DestroyPopWindow(), 1);
        EXPECT_EQ(project->GetActivedWindow(), level);
    }
}

TEST_F(TextWindowTest, FontSizesAndLineCounts) {
    project->SetTextScreenSize(0, 200, 100);
    EXPECT_EQ(project->GetTextLines(), 5) << "(100 + 17 - 16 - 1) / 17";
    ASSERT_EQ(project->CreatePopWindow(0x11, 8), 1);
    EXPECT_EQ(project->GetFontSize(), 5);
    EXPECT_EQ(project->GetFontHeight(), 96);
    EXPECT_EQ(project->GetLineHeight(), 111);
    project->SetTextScreenSize(0, 50, 300);
    // (300 + 111 - 96 - 1) / 111 = 314 / 111 = 2 lines for the pop-up's taller font.
    EXPECT_EQ(project->GetTextLines(), (300 + 111 - 96 - 1) / 111);
    tagRect rect{};
    EXPECT_EQ(project->GetTextScreenSize(&rect), 0);
    EXPECT_EQ(rect.x, 1);
    EXPECT_EQ(rect.width, 50);
    EXPECT_EQ(rect.height, 300);
    ASSERT_EQ(project->CreatePopWindow(0x11, 9), 1);
    EXPECT_EQ(project->GetFontSize(), 1);
    project->DestroyPopWindow();
    project->DestroyPopWindow();
    // After both pop-ups close, window 0 again uses the user's size 1, and its line count returns
    // to the earlier 5.
    EXPECT_EQ(project->GetFontSize(), 1) << "the main window keeps the user's size";
    EXPECT_EQ(project->GetTextLines(), 5) << "recomputed for window 0";

    // Rows are size, glyph height, line height; size 7, outside 0 to 5, is expected to give size
    // 1's values.
    const struct {
        int size, height, line;
    } table[] = {{0, 12, 13}, {1, 16, 17},  {2, 24, 28}, {3, 32, 37},
                 {4, 48, 57}, {5, 96, 111}, {7, 16, 17}};
    for (const auto& row : table) {
        project->GetUserSetting()->SetFontSize(row.size);
        EXPECT_EQ(project->GetFontHeight(), row.height) << row.size;
        EXPECT_EQ(project->GetLineHeight(), row.line) << row.size;
    }
}

// Each level keeps its own canvas. Setting a canvas while level 1 is active stores it for level 1.
// Setting window 0's canvas again makes window 0 current without closing level 1. An unknown
// canvas changes nothing, and RestoreTextCanvas returns the text type to the active level.
TEST_F(TextWindowTest, CanvasesPickTheCurrentWindow) {
    project->SetTextCanvas(Canvas(1));
    ASSERT_EQ(project->CreatePopWindow(0x11, 0), 1);
    project->SetTextCanvas(Canvas(2));
    EXPECT_EQ(project->GetTextCanvas(), Canvas(2));
    project->SetTextCanvas(Canvas(1)); // window 0's canvas makes window 0 current
    EXPECT_EQ(project->GetTextType(), 0);
    EXPECT_EQ(project->GetActivedWindow(), 1);
    project->SetTextCanvas(Canvas(7)); // nobody's canvas: nothing changes
    EXPECT_EQ(project->GetTextType(), 0);
    EXPECT_EQ(project->GetTextCanvas(), Canvas(1));
    project->RestoreTextCanvas();
    EXPECT_EQ(project->GetTextType(), 1);
    tagEntryInfo entry{};
    project->SetLastTextEntry(&entry);
    EXPECT_EQ(project->GetLastTextEntry(), &entry);
    // Destroying the pop-up also drops the last text entry recorded for it.
    project->DestroyPopWindow();
    EXPECT_EQ(project->GetLastTextEntry(), nullptr);
}

TEST_F(TextWindowTest, ColoursAndCardMark) {
    CUserSetting* settings = project->GetUserSetting();
    // Custom colour 1 is set to a known value so that ids 10 and 65536 + 10 can be checked against
    // it; the table expects both to give the same colour.
    const COLORREF saved = settings->SetCustomColor(1, 0x123456);
    const struct {
        DWORD id;
        COLORREF colour;
    } table[] = {{4097, 0xFF3C00},
                 {4098, 0xFFFFFF},
                 {4099, 0x700000},
                 {4100, 0x005000},
                 {4101, 0x0C139C},
                 {4102, 0xFF8000},
                 {4103, 0xFF8000},
                 {4104, 0x8000C0},
                 {4105, 0},
                 {4200, 0},
                 {4607, 0},
                 {10, 0x123456},
                 {65536 + 10, 0x123456}};
    for (const auto& row : table)
        EXPECT_EQ(project->GetColor(row.id), row.colour) << row.id;
    settings->SetCustomColor(1, saved);

    WCHAR mark[4];
    // Three units plus a terminator fill the four-unit buffer.
    EXPECT_EQ(project->GetCardMarkString(mark, 0x11), 3);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(mark)), u"\xFF4E\xE100\xFF4F");
}

TEST_F(TextWindowTest, ReturnParameterAndPickJump) {
    // The entry is copied into the parameter's buffer. SavePickJumpEntry with a null parameter
    // takes the current return parameter and keeps one entry. After CleanPopReturnParameter the
    // entry still reads 4321, so it was copied out rather than pointed at.
    TKTPopParam* parameter = project->GetNewReturnParameter(40);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->wCode, 0);
    EXPECT_EQ(project->GetPopReturnParameter(), parameter);
    tagEntryInfo entry;
    KTEntryInfoSetNull(&entry);
    entry.dwEntryNo = 4321;
    std::memcpy(parameter->pBuffer, &entry, sizeof entry);
    project->SavePickJumpEntry(0, nullptr);
    ASSERT_EQ(project->GetPickJumpEntry()->wCount, 1);
    EXPECT_EQ(project->GetPickJumpEntry()->pEntry->dwEntryNo, 4321u);
    project->CleanPopReturnParameter();
    EXPECT_EQ(project->GetPopReturnParameter(), nullptr);
    EXPECT_EQ(project->GetPickJumpEntry()->pEntry->dwEntryNo, 4321u) << "a copy";

    // A parameter too small to hold an entry saves none.
    TKTPopParam* small = project->GetNewReturnParameter(8);
    // An 8-byte buffer given explicitly cannot hold a tagEntryInfo, so the saved count drops to 0.
    project->SavePickJumpEntry(1, small);
    EXPECT_EQ(project->GetPickJumpEntry()->wCount, 0);
    project->CleanPopReturnParameter();
}

// Simple mode replaces window 0's canvas and size with the simple window's own (width 100) and
// sets the active dictionary ID to 0xFFFF. Leaving it brings back the main canvas and the 321 by
// 123 size.
TEST_F(TextWindowTest, SimpleModeSwapsWindowZeroAndBack) {
    // The program gives each view its canvas once; window 0 may have one from an earlier test.
    project->SetTextCanvas(Canvas(3));
    CCanvas* mainCanvas = project->GetTextCanvas();
    ASSERT_NE(mainCanvas, nullptr);
    project->SetTextScreenSize(0, 321, 123);
    project->SetSimpleMode(1);
    EXPECT_EQ(project->IsSimpleMode(), 1);
    EXPECT_EQ(project->GetActivedDictID(), 0xFFFF);
    EXPECT_NE(project->GetTextCanvas(), mainCanvas);
    tagRect rect{};
    project->GetTextScreenSize(&rect);
    EXPECT_EQ(rect.width, 100) << "the simple window's own size";
    project->SetSimpleMode(0);
    EXPECT_EQ(project->GetTextCanvas(), mainCanvas);
    project->GetTextScreenSize(&rect);
    EXPECT_EQ(rect.width, 321);
    EXPECT_EQ(rect.height, 123);
}

TEST_F(TextWindowTest, AForgottenCanvasDoesNotComeBackWithTheModeSwitch) {
    // A pane that goes away while its canvas is kept aside for the other mode (the main pane
    // while the mini window shows, or the mini pane after it) leaves no pointer behind.
    project->ForgetTextCanvas(project->GetTextCanvas());
    // Canvas 4 is put aside as the main canvas when simple mode starts, and canvas 5 becomes the
    // simple one. Forgetting both must clear the copy put aside too, so leaving simple mode must
    // yield null.
    project->SetTextCanvas(Canvas(4));
    project->SetSimpleMode(1);
    project->SetTextCanvas(Canvas(5));
    EXPECT_EQ(project->GetTextCanvas(), Canvas(5));
    project->ForgetTextCanvas(Canvas(4));
    project->ForgetTextCanvas(Canvas(5));
    EXPECT_EQ(project->GetTextCanvas(), nullptr);
    project->SetSimpleMode(0);
    EXPECT_EQ(project->GetTextCanvas(), nullptr) << "the forgotten main canvas came back";
}

TEST_F(TextWindowTest, MenuSelectionsAreCheckedAgainstTheMenus) {
    // Both menus get five items for dictionary 0x40, and item 2 of menu 0 is changed to 0x42, so
    // selection 2 can be told apart.
    for (DWORD menu : {0u, 1u})
        project->GetSMMenuItem(menu).assign(5, TSMMenuItem{0x40, nullptr, 0});
    project->GetSMMenuItem(0)[2].wDictID = 0x42;
    // Menu 2 does not exist, so both get and set answer 0xFFFFFFFF.
    EXPECT_EQ(project->GetSMMenuSel(2), 0xFFFFFFFFu);
    EXPECT_EQ(project->SetSMMenuSel(2, 1), 0xFFFFFFFFu);
    project->SetSMMenuSel(0, 2);
    EXPECT_EQ(project->GetSMDictID(0), 0x42u);
    project->EnableAutoTest();
    EXPECT_EQ(project->SetSMMenuSel(0, 99), 0xFFFFFFFFu) << "past the menu in the test mode";
    EXPECT_EQ(project->GetSMMenuSel(0), 2u);
    project->DisableAutoTest();
    EXPECT_EQ(project->SetSMMenuSel(0, 99), 2u) << "stored outside the test mode";
    EXPECT_EQ(project->GetSMDictID(0), 0xFFFFFFFFu)
        << "a selection past the menu names no dictionary";
    EXPECT_EQ(project->SetDefaultSMMenuSel(1, 3), 0u);
    EXPECT_EQ(project->GetDefaultSMMenuSel(1), 3u);
    EXPECT_EQ(project->GetDefaultSMMenuSel(5), 0xFFFFFFFFu);
    // Defaults and the selection are reset so the InitSMMenuItem check below starts from the
    // defaults.
    project->SetDefaultSMMenuSel(1, 0);
    project->SetSMMenuSel(0, 0xFFFFFFFF);
    project->EnableAutoTest();
    CKTProjectTestAccess::InitSMMenuItem(project); // no dictionaries: empty menus
    EXPECT_TRUE(project->GetSMMenuItem(0).empty());
    EXPECT_EQ(project->GetSMMenuSel(0), 0u) << "the test mode starts at the defaults";
}

TEST_F(TextWindowTest, InputBecomesSearchKeys) {
    // Classification and cleaning without a dictionary check.
    const struct {
        const char16_t* text;
        int language;
        const char16_t* cleaned;
    } classify[] = {
        {u"", 2, u""},
        {u" ", 2, u""},
        {u"  ab  cd ", 2, u"ab cd "},
        {u"\u30AB\u30CA", 4, u"\u30AB\u30CA"},
        {u"a\u30AB", 8, u"a\u30AB"},
        {u"\u6F22\u5B57", 8, u"\u6F22\u5B57"},
        {u"a\uFF0Ab?", 2, u"a*b?"},
        {u"#", 8, u"#"},
    };
    // The third argument sets the active search type: type 2 keeps spaces, type 1 (headword) drops
    // them, and type 3 (example) drops wildcards too.
    project->RestoreActivedSearch(nullptr, 0, 2); // not a headword search: spaces stay
    for (const auto& row : classify) {
        WCHAR out[252];
        EXPECT_EQ(project->CheckInputLanguage(reinterpret_cast<const WCHAR*>(row.text), out, 0),
                  row.language)
            << std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text));
    }
    project->RestoreActivedSearch(nullptr, 0, 1);
    for (const auto& row : classify) {
        WCHAR out[252];
        project->CheckInputLanguage(reinterpret_cast<const WCHAR*>(row.text), out, 0);
        std::u16string expected(row.cleaned);
        std::erase(expected, u' '); // headword keys lose their spaces
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), expected);
    }

    // Keys: upper-case ASCII with the full-width asterisk as '*', hiragana Shift-JIS for kana.
    BYTE key[502];
    WORD cls = 0;
    // The return is the key's first byte, 'A', and the class is 1. The period and spaces go, so "
    // ab＊  c. " becomes "AB*C".
    EXPECT_EQ(project->CleanInputString(u" ab\uFF0A  c. ", key, &cls), 'A');
    EXPECT_EQ(cls, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(key), "AB*C");
    // Katakana KA NA becomes the hiragana Shift-JIS pair bytes, and the return 0x82 is the key's
    // first byte, with class 2.
    EXPECT_EQ(project->CleanInputString(u"\u30AB\u30CA", key, &cls), 0x82);
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key)), "\x82\xA9\x82\xC8");
    EXPECT_EQ(project->CleanInputString(u" ", key, &cls), 0) << "one space: an empty key";
    // For kanji the class is 3, and bit 0 of the root's character-class flags is set.
    EXPECT_EQ(project->CleanInputString(u"\u6F22", key, &cls), 0x6F);
    EXPECT_EQ(cls, 3);
    EXPECT_EQ(CKTProjectTestAccess::InputCharClass(project) & 1, 1u) << "kanji sets bit 0";

    // In an example search the wildcards go.
    project->RestoreActivedSearch(nullptr, 0, 3);
    WCHAR out[252];
    project->CheckInputLanguage(u"a*b?", out, 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), u"ab");
    project->RestoreActivedSearch(nullptr, 0, 0);
}
