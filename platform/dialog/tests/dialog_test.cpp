// Dialogs: a modal CDialog ending with IDOK through DoModal (mouse, Enter,
// Escape), dialog units taken from the template font's character size, tab
// order and the default button, a modeless child dialog, and the colour and
// folder choosers driven from the owner's idle time.
#include "platform/dialog.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace plat;

namespace {

// Resource id that SetUp registers SampleTemplate under; CSampleDialog, CEndingDialog and the
// DialogBoxParamW calls all load the dialog through it.
constexpr UINT kTemplate = 900;
// Control ids in the template; SampleTemplate creates them in the order static, edit, check box,
// OK, Cancel, and the tab-order test relies on that order.
constexpr int kEdit = 1001, kCheck = 1002, kStatic = 1003;

// Builds a 188 by 93 dialog-unit popup box whose font size is the only parameter; DS_SETFONT makes
// m_pointSize and m_face apply, so dialog units and every control's pixel size scale with points.
TDialogTemplate SampleTemplate(WORD points = 10) {
    TDialogTemplate t;
    t.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.m_x = 10;
    t.m_y = 10;
    t.m_cx = 188;
    t.m_cy = 93;
    t.m_caption = u"Pop Box";
    t.m_pointSize = points;
    t.m_face = u"ＭＳ ゴシック";
    // Adds one control; each control gets WS_VISIBLE here, so callers pass only the class-specific
    // and tab-stop styles.
    auto add = [&](const char16_t* cls, const char16_t* text, int id, DWORD style, short x, short y,
                   short cx, short cy) {
        t.m_items.push_back(
            TDialogItemTemplate{cls, text, id, style | WS_VISIBLE, 0, x, y, cx, cy});
    };
    // The label has no WS_TABSTOP, so Tab never stops on it and the edit is the first tab stop.
    add(u"Static", u"名前:", kStatic, SS_LEFT, 7, 9, 30, 8);
    add(u"Edit", u"", kEdit, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 40, 7, 100, 12);
    add(u"Button", u"確認", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 40, 24, 100, 10);
    // OK is the default push button, so Enter pressed in the edit or the check box ends the dialog
    // with IDOK.
    add(u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 72, 50, 14);
    add(u"Button", u"キャンセル", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 100, 72, 50, 14);
    return t;
}

// Owner frame that drives a running dialog from its idle notices: each WM_ENTERIDLE sent for a
// dialog box runs the next scripted step with the dialog's handle and advances m_step; once the
// steps are used up, further idles do nothing.
class CIdleFrame : public CFrameWnd {
public:
    CIdleFrame() {
        HandleMessage(WM_ENTERIDLE, [this](WPARAM wp, LPARAM lp) -> LRESULT {
            // For MSGF_DIALOGBOX the lParam is the dialog's window, which the step receives.
            if (wp == MSGF_DIALOGBOX && m_step < m_steps.size())
                m_steps[m_step++](reinterpret_cast<HWND>(lp));
            return 0;
        });
    }
    // Scripted actions, one per idle notice, in order.
    std::vector<std::function<void(HWND)>> m_steps;
    // Index of the next step; tests that reuse the frame reset it to 0 before assigning new steps.
    std::size_t m_step = 0;
};

// Sample dialog that counts OnInitDialog calls and copies the edit's text in OnOK, while the
// window still exists, since m_hWnd is null once DoModal returns.
class CSampleDialog : public CDialog {
public:
    explicit CSampleDialog(CWnd* parent) : CDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override {
        ++m_inits;
        SetDlgItemTextW(m_hWnd, kEdit, u"初期値");
        // Answering TRUE lets the dialog manager put the focus on the first tab stop, the edit,
        // and select its text.
        return 1;
    }
    void OnOK() override {
        // Holds at most 63 characters plus the terminator; longer text is cut by GetDlgItemTextW.
        WCHAR buffer[64];
        GetDlgItemTextW(m_hWnd, kEdit, buffer, 64);
        m_text = buffer;
        // The base OnOK runs only after the text is read, because ending the dialog takes the edit
        // with it.
        CDialog::OnOK();
    }
    int m_inits = 0;
    std::u16string m_text;
};

POINT CentreOf(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Each test gets the template registered and a visible 600 by 440 owner frame at (40, 40); pumping
// after creation and destruction lets the creation and teardown messages run before the test goes
// on.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDialogResource(kTemplate, SampleTemplate());
        RECT r{40, 40, 640, 480};
        ASSERT_TRUE(m_frame.CreateEx(0, AfxRegisterWndClass(0), u"owner",
                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, r, nullptr, 0));
        PumpMessages();
    }
    void TearDown() override {
        m_frame.DestroyWindow();
        PumpMessages();
    }
    CIdleFrame m_frame;
};

// The single step runs in the first dialog idle: it notes that the owner is disabled and the focus
// is on the edit, then clicks OK.
TEST_F(DialogTest, AModalDialogsOkReturnsThroughDoModal) {
    CSampleDialog dialog(&m_frame);
    bool ownerDisabled = false;
    m_frame.m_steps = {[&](HWND dlg) {
        ownerDisabled = !IsWindowEnabled(m_frame.m_hWnd);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kEdit))
            << "WM_INITDIALOG answered TRUE: first tab stop";
        const POINT ok = CentreOf(dlg, IDOK);
        headless::Click(ok.x, ok.y);
    }};
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_inits, 1);
    // No typing happened, so OnOK read back the text OnInitDialog put there.
    EXPECT_EQ(dialog.m_text, u"初期値");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(m_frame.m_hWnd));
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "the dialog window is gone";
}

// Typing replaces the edit's selected initial text, then Enter presses the default OK; the second
// box gets Escape, answers IDCANCEL, and OnOK never runs, so its m_text stays empty.
TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
    CSampleDialog dialog(&m_frame);
    m_frame.m_steps = {[](HWND) {
        headless::TypeText(u"x");
        headless::KeyPress(VK_RETURN);
    }};
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_text, u"x")
        << "the first tab stop had its text selected, typing replaced it";
    CSampleDialog second(&m_frame);
    // The first run left m_step at 1; without this reset 1 is not below the new list's size of 1,
    // no step would run, and the second box would wait forever.
    m_frame.m_step = 0;
    m_frame.m_steps = {[](HWND) { headless::KeyPress(VK_ESCAPE); }};
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(second.m_text, u"");
}

// Each step records the focused control and presses a key, so the next idle sees where the key
// moved the focus; four Tabs go edit, check, OK, Cancel and wrap to the edit, then Shift+Tab goes
// back to Cancel.
TEST_F(DialogTest, TabMovesThroughTabStopsInCreationOrder) {
    std::vector<int> order;
    // Captures the order vector by reference and the key and shift flag by value, so each returned
    // step keeps its own key.
    auto record = [&](UINT vk, bool shift) {
        return [&order, vk, shift](HWND) {
            order.push_back(GetDlgCtrlID(GetFocus()));
            if (shift)
                headless::KeyDown(VK_SHIFT);
            headless::KeyPress(vk);
            if (shift)
                headless::KeyUp(VK_SHIFT);
        };
    };
    m_frame.m_steps = {record(VK_TAB, false),
                       record(VK_TAB, false),
                       record(VK_TAB, false),
                       record(VK_TAB, false),
                       record(VK_TAB, true),
                       [&](HWND dlg) {
                           order.push_back(GetDlgCtrlID(GetFocus()));
                           EndDialog(dlg, 7);
                       }};
    // No dialog procedure is given; the result 7 can only come from the last step's EndDialog.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), m_frame.m_hWnd, nullptr, 0), 7);
    EXPECT_EQ(order, (std::vector<int>{kEdit, kCheck, IDOK, IDCANCEL, kEdit, IDCANCEL}));
}

// For three font sizes, compares the box's dialog-unit mapping with the template font measured
// directly: one horizontal unit is a quarter of the average character width, one vertical unit an
// eighth of the height.
TEST_F(DialogTest, DialogUnitsFollowTheTemplateFontsAverageCharacterSize) {
    for (WORD points : {WORD{9}, WORD{10}, WORD{14}}) {
        TDialogTemplate t = SampleTemplate(points);
        HWND dlg = CreateDialogIndirectParamW(nullptr, &t, m_frame.m_hWnd, nullptr, 0);
        ASSERT_NE(dlg, nullptr);
        // The oracle: the same font measured here.
        HFONT font = CreateFontW(-(points * 96 + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                 DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ ゴシック");
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE ext;
        GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                              &ext);
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        // The 52 letters' width divided by 26 is twice the average width; adding 1 and halving
        // rounds it, so 364 pixels give (14 + 1) / 2 = 7.
        const int cx = (ext.cx / 26 + 1) / 2, cy = tm.tmHeight;
        RECT unit{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dlg, &unit));
        EXPECT_EQ(unit.right, cx) << points << " pt";
        EXPECT_EQ(unit.bottom, cy) << points << " pt";
        RECT client;
        GetClientRect(dlg, &client);
        // Dialog units rounded to pixels: with cx 7, 188 units give (1316 + 2) / 4 = 329; with cy
        // 13, 93 units give (1209 + 4) / 8 = 151.
        EXPECT_EQ(client.right, (188 * cx + 2) / 4);
        EXPECT_EQ(client.bottom, (93 * cy + 4) / 8);
        RECT edit;
        GetWindowRect(GetDlgItem(dlg, kEdit), &edit);
        EXPECT_EQ(edit.right - edit.left, (100 * cx + 2) / 4);
        DestroyWindow(dlg);
    }
    // The frame is not a dialog and no rectangle is given, and the mapping must report failure.
    EXPECT_FALSE(MapDialogRect(m_frame.m_hWnd, nullptr));
}

// A child dialog is created modeless inside the frame; the test runs its own message loop so the
// dialog's PreTranslateMessage can turn Escape into its IDCANCEL command, which the registered
// handler counts while the window stays alive.
TEST_F(DialogTest, AChildDialogLivesInsideItsParentModeless) {
    TDialogTemplate t = SampleTemplate();
    t.m_style = WS_CHILD | WS_VISIBLE | DS_SETFONT | DS_CONTROL;
    CDialog bar;
    bar.SetTemplate(t);
    ASSERT_TRUE(bar.Create(0, &m_frame));
    EXPECT_EQ(GetParent(bar.m_hWnd), m_frame.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(bar.GetDlgItem(kEdit)));
    int cancels = 0;
    bar.HandleCommand(IDCANCEL, [&] { ++cancels; });
    SetFocus(bar.GetDlgItem(kEdit));
    headless::KeyPress(VK_ESCAPE);
    MSG msg;
    // Messages go to the child dialog's PreTranslateMessage first; only those it leaves are
    // translated and dispatched.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!bar.PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    EXPECT_EQ(cancels, 1) << "Escape in a child dialog is its IDCANCEL";
    EXPECT_TRUE(IsWindow(bar.m_hWnd));
    bar.DestroyWindow();
}

// CC_RGBINIT makes the chooser start at rgbResult; the step checks the fields and the preview,
// sets the three fields, sees the preview follow, and clicks OK, so rgbResult comes back as the
// fields' colour.
TEST_F(DialogTest, TheColourChooserAnswersTheFieldsColourOrNothing) {
    CHOOSECOLORW cc{};
    COLORREF custom[16] = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = m_frame.m_hWnd;
    cc.rgbResult = RGB(1, 2, 3);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    // The colour in the preview as the chooser is drawn: the pixel at its centre.
    auto previewColour = [](HWND dlg) {
        PumpMessages();
        TImage shown;
        EXPECT_TRUE(headless::ReadWindow(dlg, shown));
        RECT r;
        GetWindowRect(GetDlgItem(dlg, 709), &r);
        POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(dlg, &centre);
        // The shown image is read with red in bits 16 to 23 and repacked through RGB, which keeps
        // red in the low byte: pixel 0x010203 becomes RGB(1, 2, 3).
        const std::uint32_t p = shown.At(centre.x, centre.y) & 0xFFFFFFu;
        return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    };
    m_frame.m_steps = {[&](HWND dlg) {
        EXPECT_EQ(GetDlgItemInt(dlg, 706, nullptr, 0), 1u);
        EXPECT_EQ(previewColour(dlg), RGB(1, 2, 3)) << "the preview shows the colour given";
        SetDlgItemInt(dlg, 706, 200, 0);
        SetDlgItemInt(dlg, 707, 100, 0);
        SetDlgItemInt(dlg, 708, 50, 0);
        EXPECT_EQ(previewColour(dlg), RGB(200, 100, 50)) << "and follows the fields";
        const POINT ok = CentreOf(dlg, IDOK);
        headless::Click(ok.x, ok.y);
    }};
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
    // A click on a basic colour swatch, then Cancel: nothing changes.
    CColorDialog dialog(RGB(9, 9, 9), 0, &m_frame);
    m_frame.m_step = 0;
    m_frame.m_steps = {[](HWND dlg) {
        POINT p{12, 12};
        ClientToScreen(dlg, &p);
        headless::Click(p.x, p.y);
        PumpMessages();
        EXPECT_EQ(GetDlgItemInt(dlg, 706, nullptr, 0), 255u)
            << "the first basic swatch is light red";
        headless::KeyPress(VK_ESCAPE);
    }};
    HWND shown = nullptr;
    // Notes that the object owned the chooser's window at init, then lets the default processing
    // initialise the chooser.
    dialog.HandleMessage(WM_INITDIALOG, [&](WPARAM wp, LPARAM lp) {
        shown = dialog.m_hWnd;
        return dialog.DefWindowProc(WM_INITDIALOG, wp, lp);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetColor(), RGB(9, 9, 9));
    EXPECT_NE(shown, nullptr) << "the chooser's window was the object's while it ran";
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// Builds a folder tree under a temporary folder named with the process id, so parallel runs do not
// collide, then points the chooser at it.
TEST_F(DialogTest, TheFolderChooserEntersSubFoldersAndAnswersThePath) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("vardelin-browse-" + std::to_string(::getpid()));
    fs::create_directories(root / "alpha" / "inner");
    fs::create_directories(root / "beta");
    SetBrowseStartFolder(root.u16string());
    WCHAR name[MAX_PATH] = {};
    // Owner, no root, the buffer that receives the chosen folder's name, the title, only
    // file-system folders, no callback.
    BROWSEINFOW bi{m_frame.m_hWnd,       nullptr, name, u"ﾌｫﾙﾀﾞを選択してください。",
                   BIF_RETURNONLYFSDIRS, nullptr, 0,    0};
    // A click and a double-click on item 1 enter alpha, leaving "..", inner; Tab and Enter then
    // accept the folder now open, so alpha, not inner, is the answer.
    m_frame.m_steps = {[](HWND dlg) {
        HWND list = GetDlgItem(dlg, 1101);
        ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3) << "\"..\", alpha, beta";
        RECT r;
        SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        // A point just inside item 1's top-left corner, in the list's client coordinates before
        // conversion.
        POINT p{r.left + 4, r.top + 3};
        ClientToScreen(list, &p);
        headless::Click(p.x, p.y);
        headless::DoubleClick(p.x, p.y);
        PumpMessages();
        EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2) << "\"..\", inner";
        headless::KeyPress(VK_TAB);
        headless::KeyPress(VK_RETURN);
    }};
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
    ASSERT_NE(chosen, nullptr);
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
    EXPECT_EQ(std::u16string(path), (root / "alpha").u16string());
    EXPECT_EQ(std::u16string(name), u"alpha");
    // The returned id list is the caller's to free; the start folder is reset and the tree removed
    // so other tests see neither.
    CoTaskMemFree(chosen);
    SetBrowseStartFolder(u"");
    fs::remove_all(root);
}

} // namespace

namespace {

// Counts how often a dialog became visible; ends it during WM_INITDIALOG.
int g_shown = 0;
// Ends its box with 23 while it is being initialised, and counts any WM_SHOWWINDOW that shows it.
INT_PTR EndingProc(HWND dlg, UINT m, WPARAM wp, LPARAM) {
    if (m == WM_INITDIALOG) {
        EndDialog(dlg, 23);
        return 1;
    }
    if (m == WM_SHOWWINDOW && wp)
        ++g_shown;
    return 0;
}

// The same early end through the CDialog path, with 31; WindowProc counts showings into the shared
// g_shown.
class CEndingDialog : public CDialog {
public:
    explicit CEndingDialog(CWnd* parent) : CDialog(kTemplate, parent) {}
    BOOL OnInitDialog() override {
        EndDialog(31);
        return 1;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SHOWWINDOW && wParam)
            ++g_shown;
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// Both boxes end during init: neither is shown, no idle step runs because no modal loop ran, and
// the owner is enabled again afterwards.
TEST_F(DialogTest, ABoxEndedDuringInitReturnsAtOnceWithoutBeingShown) {
    int idles = 0;
    m_frame.m_steps = {[&](HWND) { ++idles; }};
    g_shown = 0;
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), m_frame.m_hWnd, EndingProc, 0),
              23);
    CEndingDialog dialog(&m_frame);
    EXPECT_EQ(dialog.DoModal(), 31);
    EXPECT_EQ(g_shown, 0);
    EXPECT_EQ(idles, 0) << "no modal loop ran";
    EXPECT_TRUE(IsWindowEnabled(m_frame.m_hWnd));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// The step list is filled 100 times so it never runs out; the first idle starts a 2 ms timer on
// the box, which ends it with 4 on the twelfth tick.
TEST_F(DialogTest, ABoxWhoseOnlyTrafficIsATimerKeepsSendingEnterIdle) {
    // The box's timer ends it after 12 ticks; between ticks the queue runs
    // empty, and each time the owner hears of it (ticks that arrive together
    // share one empty queue).
    static int ticks = 0;
    ticks = 0;
    int idles = 0;
    HWND box = nullptr;
    m_frame.m_steps.assign(100, [&](HWND dlg) {
        ++idles;
        if (!box) {
            box = dlg;
            SetTimer(dlg, 5, 2, [](HWND h, UINT, UINT_PTR, DWORD) {
                if (++ticks == 12)
                    EndDialog(h, 4);
            });
        }
    });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kTemplate), m_frame.m_hWnd, nullptr, 0), 4);
    EXPECT_GT(idles, 3) << "the owner heard of every empty queue between ticks, not only the first";
}

// ---- message boxes ----

namespace {

// Window text up to 127 characters; the zeroed buffer keeps an empty window's text empty.
std::u16string TextOf(HWND hwnd) {
    WCHAR buffer[128] = {};
    GetWindowTextW(hwnd, buffer, 128);
    return buffer;
}

} // namespace

// Each case opens a box owned by a focused edit, checks its caption, text, labels, layout and
// centring on the frame in the first idle, then plays a key or click; only the Retry/Cancel case
// needs the second step, where Tab has moved the focus from Retry to Cancel and Enter presses it.
TEST_F(DialogTest, AMessageBoxIsADialogAnsweredByItsButtonsAndKeys) {
    struct TCase {
        UINT type;
        std::vector<int> buttons; // left to right
        std::function<void(HWND)> play;
        int answer;
    };
    auto key = [](UINT vk) { return [vk](HWND) { headless::KeyPress(vk); }; };
    auto click = [](int id) {
        return [id](HWND box) {
            const POINT p = CentreOf(box, id);
            headless::Click(p.x, p.y);
        };
    };
    const TCase cases[] = {
        {MB_OK, {IDOK}, key(VK_RETURN), IDOK},
        {MB_OK | MB_ICONWARNING, {IDOK}, key(VK_ESCAPE), IDOK}, // OK alone: Escape is OK
        {MB_YESNO, {IDYES, IDNO}, key(VK_RETURN), IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, key(VK_RETURN), IDNO},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, key(VK_RETURN), IDYES}, // no third: the first
        {MB_OKCANCEL, {IDOK, IDCANCEL}, key(VK_ESCAPE), IDCANCEL},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, click(IDNO), IDNO},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, click(IDIGNORE), IDIGNORE},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, key(VK_TAB), IDCANCEL}, // Tab, then Enter below
    };
    const std::u16string text = u"辞書ユニットに接続できませんでした。\n接続を確認してください。";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared per case, so the log must hold exactly this box's record.
        headless::ClearMessageBoxLog();
        HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 80,
                                    20, m_frame.m_hWnd, nullptr, nullptr, nullptr);
        SetFocus(edit);
        HWND seenBox = nullptr;
        bool ownerDisabled = false;
        std::vector<std::u16string> labels;
        std::u16string caption, shown;
        bool inside = true, centred = false;
        m_frame.m_step = 0;
        m_frame.m_steps = {
            [&](HWND box) {
                seenBox = box;
                ownerDisabled = !IsWindowEnabled(m_frame.m_hWnd);
                caption = TextOf(box);
                // 0xFFFF is the id the box gives its static text.
                shown = TextOf(GetDlgItem(box, 0xFFFF));
                RECT boxRect, textRect;
                GetWindowRect(box, &boxRect);
                GetWindowRect(GetDlgItem(box, 0xFFFF), &textRect);
                for (int id : c.buttons) {
                    labels.push_back(TextOf(GetDlgItem(box, id)));
                    RECT r;
                    GetWindowRect(GetDlgItem(box, id), &r);
                    inside = inside && r.top >= textRect.bottom && r.right <= boxRect.right &&
                             r.bottom <= boxRect.bottom;
                }
                inside = inside && textRect.right <= boxRect.right;
                RECT owner;
                GetWindowRect(m_frame.m_hWnd, &owner);
                // Sums of edges are twice the centres, so a difference of 2 allows one pixel off
                // centre.
                centred =
                    std::abs((boxRect.left + boxRect.right) - (owner.left + owner.right)) <= 2 &&
                    std::abs((boxRect.top + boxRect.bottom) - (owner.top + owner.bottom)) <= 2;
                c.play(box);
            },
            [&](HWND) { headless::KeyPress(VK_RETURN); }};
        // A queued request to ask makes MessageBoxW run the real box; with none queued the
        // headless back-end would answer the default button at once and no step would run.
        headless::AnswerMessageBoxes({headless::kAskTheUser});
        EXPECT_EQ(MessageBoxW(edit, text.c_str(), u"VARDELIN", c.type), c.answer);
        ASSERT_NE(seenBox, nullptr);
        EXPECT_EQ(caption, u"VARDELIN");
        EXPECT_EQ(shown, text);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(inside) << "the text and the buttons lie inside the box";
        EXPECT_TRUE(centred) << "on its owner";
        std::vector<std::u16string> expected;
        for (int id : c.buttons)
            expected.push_back(id == IDOK       ? u"OK"
                               : id == IDCANCEL ? u"キャンセル"
                               : id == IDYES    ? u"はい"
                               : id == IDNO     ? u"いいえ"
                               : id == IDABORT  ? u"中止"
                               : id == IDRETRY  ? u"再試行"
                                                : u"無視");
        EXPECT_EQ(labels, expected);
        EXPECT_FALSE(IsWindow(seenBox));
        EXPECT_TRUE(IsWindowEnabled(m_frame.m_hWnd));
        EXPECT_EQ(GetFocus(), edit) << "the focus goes back where it was";
        const auto log = headless::MessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].m_answer, c.answer);
        // The log keeps the owner as passed, the edit, even though the box centres on the frame.
        EXPECT_EQ(log[0].m_owner, edit);
        DestroyWindow(edit);
    }
}

// Escape and then WM_CLOSE both reach the Yes/No box as IDCANCEL and change nothing, so the box
// stays open until the third step's click on No; m_step of 3 shows every step ran.
TEST_F(DialogTest, AMessageBoxWithoutACancelButtonIgnoresEscape) {
    // Escape does nothing on a Yes/No box; the second step's No answers it.
    m_frame.m_step = 0;
    m_frame.m_steps = {[](HWND) { headless::KeyPress(VK_ESCAPE); },
                       [](HWND box) { SendMessageW(box, WM_CLOSE, 0, 0); },
                       [](HWND box) {
                           const POINT p = CentreOf(box, IDNO);
                           headless::Click(p.x, p.y);
                       }};
    headless::AnswerMessageBoxes({headless::kAskTheUser});
    EXPECT_EQ(MessageBoxW(m_frame.m_hWnd, u"更新しますか？", u"VARDELIN", MB_YESNO), IDNO);
    EXPECT_EQ(m_frame.m_step, 3u);
}

// Draws the box, reads its pixels and counts dark ones (low byte below 0x60) in the top third,
// where the two characters of text lie.
TEST_F(DialogTest, AMessageBoxsTextIsDrawnWithTheLayersFonts) {
    // Japanese ink in the text's place: the glyphs come from the layer's fonts, not from
    // the desktop's.
    TImage picture;
    m_frame.m_step = 0;
    m_frame.m_steps = {[&](HWND box) {
        UpdateWindow(box);
        headless::ReadWindow(box, picture);
        const POINT p = CentreOf(box, IDOK);
        headless::Click(p.x, p.y);
    }};
    headless::AnswerMessageBoxes({headless::kAskTheUser});
    EXPECT_EQ(MessageBoxW(m_frame.m_hWnd, u"辞書", u"VARDELIN", MB_OK), IDOK);
    ASSERT_GT(picture.m_width, 0);
    int ink = 0;
    for (int y = 0; y < picture.m_height / 3; ++y)
        for (int x = 0; x < picture.m_width; ++x)
            ink += (picture.At(x, y) & 0xFF) < 0x60 ? 1 : 0;
    EXPECT_GT(ink, 30) << "two kanji drawn in the upper part of the box";
}

// Sixteen custom colours differ only in blue; each is looked for in either byte order, its
// matching pixels must fill their bounding rectangle exactly (a 10 by 8 swatch needs all 80), and
// a click on its centre must put its blue into the field.
TEST_F(DialogTest, EveryCustomColourOfTheChooserIsWhollyShownAndTakesAClick) {
    // Sixteen custom colours told apart by their blue, found on the chooser as it is drawn.
    CHOOSECOLORW cc{};
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(1, 2, 100 + i);
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = m_frame.m_hWnd;
    cc.lpCustColors = custom;
    m_frame.m_steps = {[](HWND dlg) {
        PumpMessages();
        TImage shown;
        ASSERT_TRUE(headless::ReadWindow(dlg, shown));
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t colour = 0x010200u | static_cast<std::uint32_t>(100 + i);
            const std::uint32_t swapped = static_cast<std::uint32_t>(100 + i) << 16 | 0x0201u;
            RECT box{shown.m_width, shown.m_height, -1, -1};
            int count = 0;
            for (int y = 0; y < shown.m_height; ++y)
                for (int x = 0; x < shown.m_width; ++x) {
                    const std::uint32_t p = shown.At(x, y) & 0xFFFFFFu;
                    if (p != colour && p != swapped)
                        continue;
                    ++count;
                    box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                               std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
                }
            ASSERT_GT(count, 0) << "custom colour " << i << " is hidden";
            EXPECT_EQ(count, (box.right - box.left) * (box.bottom - box.top))
                << "custom colour " << i << " is partly covered";
            POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
            ClientToScreen(dlg, &centre);
            headless::Click(centre.x, centre.y);
            PumpMessages();
            EXPECT_EQ(GetDlgItemInt(dlg, 708, nullptr, 0), static_cast<UINT>(100 + i))
                << "a click on custom colour " << i;
        }
        headless::KeyPress(VK_ESCAPE);
    }};
    // The step ends with Escape, so the chooser reports no choice.
    EXPECT_FALSE(ChooseColorW(&cc));
}
