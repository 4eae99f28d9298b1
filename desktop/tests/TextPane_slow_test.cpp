// The text pane on the demo unit, used as a user uses it: typing "take" shows
// the selected entry of the list in the text pane as the selection moves; the
// two panes match the reviewed picture; a search without results draws the
// no-match notice; Enter opens the entry (the unit's history then holds it)
// and Esc goes back; the keys and the scroll bar move the text; a click on a
// cross-reference jumps, on a web address writes it to the test's address
// list (or hands it to the shell), on a pronunciation mark plays the sound.
// The pop-up openers refuse a box beyond the engine's last level and hand on
// what a closed box returned. A click on an example, a multi-jump or a picture
// opens its box (driven at the idle moments of its loop); a jump inside nested
// boxes closes them all and the pane shows the target. Every kind of pop-up
// closed without a choice gives the keyboard back where it was. A drag selects text,
// which the copy commands put on the clipboard as it stands; a double click on
// the selection searches it.
#include "DesktopFixture.h"

#include "desktop/AutoTest.h"
#include "desktop/PopBoxes.h"
#include "KTCommon/HistMemo.h"
#include "KTCommon/KTListViewDataMng.h"
#include "KTCommon/KTMp3Player.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "platform/backend.h"
#include "platform/waveout.h"

#include <cstring>
#include <string>
#include <vector>

using namespace plat;
using desk::CBasePopBox;
using desk::CImgPopBox;
using desk::CPopList;
using desk::WM_DICT_JUMPENTRY;
using desk::WM_DICT_NOACTION;
using desk::WM_DICT_SEARCHWORD;
using desk::WM_DICT_SHOWENTRY;

namespace {

constexpr BYTE kExample = 2, kExplain = 3, kJump = 4, kList = 5, kSound = 6, kUrl = 10,
               kPicture = 11;
const std::u16string kNoSound = u"音声データがありません。";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Big32(const std::string& b, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(b[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}

/// Bytes of sound n of a data file's sound item (directory item 13: lead bytes 16, 16 a
/// record with its little-endian address at byte 2; the item: count at 4, then offset and
/// length of each sound, big-endian, from the item's start).
std::string SoundBytes(const std::string& file, std::uint32_t n) {
    const std::size_t at = 16 + 16 * 13 + 2;
    std::uint32_t a = 0;
    for (int i = 3; i >= 0; --i)
        a = a << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    const std::uint32_t offset = Big32(file, a + 8 + 8 * n), length = Big32(file, a + 12 + 8 * n);
    return file.substr(a + offset, length);
}

class TextPaneDemoTest : public DemoPanesTest {
protected:
    void TearDown() override {
        while (m_project->GetActivedWindow() > 0)
            m_project->DestroyPopWindow();
        m_project->CleanPopReturnParameter();
        DemoPanesTest::TearDown();
    }
    const tagEntryInfo* Selected() {
        return m_list->m_pListModel ? m_list->m_pListModel->GetEntryInfo(m_list->GetSelectedIndex())
                                    : nullptr;
    }
    /// Whether the text pane shows that entry.
    bool Shows(const tagEntryInfo* entry) {
        const tagEntryInfo& shown = m_text->GetShownEntry();
        return entry && m_text->GetModel() && shown.wDictID == entry->wDictID &&
               shown.dwEntryNo == entry->dwEntryNo && shown.wLineOffset == entry->wLineOffset;
    }
    /// Pixels of the text pane's canvas other than the background inside the rectangle.
    int Ink(int left, int top, int right, int bottom) {
        CCanvas& canvas = m_text->GetCanvas();
        canvas.GetLCD()->UpdateScreen(nullptr, 1);
        const COLORREF background = CUserSetting::GetInstance()->GetCustomColor(0);
        int n = 0;
        for (int y = top; y < std::min(bottom, canvas.GetCanvasHeight()); ++y)
            for (int x = left; x < std::min(right, canvas.GetCanvasWidth()); ++x)
                n += GetPixel(canvas.GetDC(), x, y) != background;
        return n;
    }
    /// A point of the text pane on a reference of the kind and its first target (all its
    /// targets in m_targets); the text is paged down until one shows or the text ends.
    bool FindReference(BYTE kind, POINT& at, tagEntryInfo& target) {
        CKTTextViewDataMng* model = m_text->GetModel();
        if (!model)
            return false;
        RECT r;
        GetClientRect(m_text->m_hWnd, &r);
        for (int page = 0; page < 30; ++page) {
            for (int y = 2; y < r.bottom; y += 3)
                for (int x = 2; x < r.right; x += 3) {
                    const DWORD p = static_cast<DWORD>(x) | static_cast<DWORD>(y) << 16;
                    if (!model->IsReferArea(p))
                        continue;
                    TKTReferInfo info{};
                    if (model->GetReferInfo(p, &info) == kind && info.pEntry) {
                        at = POINT{x, y};
                        target = info.pEntry[0];
                        m_targets.assign(info.pEntry, info.pEntry + info.wCount);
                        return true;
                    }
                }
            const int before = m_text->GetFirstLine();
            m_text->PageDown();
            if (m_text->GetFirstLine() == before)
                break;
        }
        return false;
    }
    /// Moves the list's selection down until the text pane shows a reference of the kind.
    bool FindInList(BYTE kind, POINT& at, tagEntryInfo& target, int rows = 30) {
        for (int i = 0; i < rows; ++i) {
            if (FindReference(kind, at, target))
                return true;
            SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        }
        return false;
    }
    void Click(POINT p) {
        SendMessageW(m_text->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        SendMessageW(m_text->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        Settle(50);
    }
    /// A click of the mouse at a point of the pane, through the queue as the user clicks.
    void UserClick(POINT p) {
        ClickAt(m_text->m_hWnd, p);
        Settle(50);
    }
    void Key(UINT vk) {
        SendMessageW(m_text->m_hWnd, WM_KEYDOWN, vk, 0);
        Settle(20);
    }
    /// Whether the pane shows the target, the list set aside (as after a jump).
    bool JumpedTo(const tagEntryInfo& target) {
        const tagEntryInfo& shown = m_text->GetShownEntry();
        return m_frame->IsListAside() == 1 && shown.wDictID == target.wDictID &&
               shown.dwEntryNo == target.dwEntryNo;
    }
    /// After a pop-up closed: no level, no parameter, no modal depth left.
    void ExpectAllBoxesGone() {
        EXPECT_EQ(m_step, m_steps.size()) << "steps left";
        EXPECT_EQ(Parameter(), nullptr);
        EXPECT_EQ(m_project->GetActivedWindow(), 0);
        EXPECT_EQ(m_app->GetModalDepth(), 0);
    }

    /// Drags along the pane's first line from x0 to x1 (after clearing the old selection, so
    /// that the press starts a new one).
    void DragFirstLine(int x0, int x1) {
        m_text->ClearSelection();
        const int y = m_project->GetLineHeight() / 2;
        SendMessageW(m_text->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y));
        SendMessageW(m_text->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y));
        SendMessageW(m_text->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x1, y));
    }
    static void EmptyTheClipboard() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    /// The pixel x where each character of the first line starts, found by dragging from the
    /// line's start to each x and copying; every copy is a prefix of the whole line's text.
    std::vector<int> CharacterStarts(std::u16string& line) {
        DragFirstLine(1, m_text->GetCanvas().GetCanvasWidth() - 1);
        EXPECT_EQ(m_text->CopySelection(), 1);
        line = ClipboardText();
        std::vector<int> starts;
        for (int x = 1; x < 400; ++x) {
            DragFirstLine(1, x);
            m_text->CopySelection();
            const std::u16string part = ClipboardText();
            EXPECT_EQ(line.compare(0, part.size(), part), 0) << "at x " << x;
            while (starts.size() < part.size())
                starts.push_back(x);
        }
        return starts;
    }
    /// Selects the characters [from, to) of the first line.
    void SelectFirstLine(const std::vector<int>& starts, std::size_t from, std::size_t to) {
        DragFirstLine(starts.at(from), starts.at(to - 1));
    }

    std::vector<tagEntryInfo> m_targets;
};

} // namespace

TEST_F(TextPaneDemoTest, TheTextPaneShowsEachEntryTheListSelects) {
    Type(u"take");
    ASSERT_GT(m_list->GetLineCount(), m_list->GetRows());
    EXPECT_TRUE(Shows(Selected())) << "the best match is shown at once";
    EXPECT_GT(Ink(0, 0, 200, 40), 50) << "its headword is drawn";
    EXPECT_EQ(StatusText(0), u"GCIDE English dictionary");
    const auto moves = {
        std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_DOWN},
        {WM_KEYDOWN, VK_NEXT},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120))},
        {WM_KEYDOWN, VK_PRIOR},
    };
    for (const auto& [message, wParam] : moves) {
        const int before = m_list->GetSelectedIndex();
        SendMessageW(m_list->m_hWnd, message, wParam, 0);
        EXPECT_NE(m_list->GetSelectedIndex(), before);
        EXPECT_TRUE(Shows(Selected())) << "after message " << message << " " << wParam;
    }
    SendMessageW(m_list->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(30, 2 * m_project->GetLineHeight() + 3));
    EXPECT_EQ(m_list->GetSelectedIndex(), 2);
    EXPECT_TRUE(Shows(Selected()));
    // Ctrl+1 in the text pane puts both panes on the clipboard as one bitmap.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    SetFocus(m_text->m_hWnd);
    headless::KeyDown(VK_CONTROL);
    Settle(30);
    Key('1');
    headless::KeyUp(VK_CONTROL);
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto* bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    CloseClipboard();
    RECT rl, rt;
    GetClientRect(m_list->m_hWnd, &rl);
    GetClientRect(m_text->m_hWnd, &rt);
    EXPECT_EQ(bm.bmWidth, rl.right + rt.right + 6);
}

TEST_F(TextPaneDemoTest, KeysWheelAndScrollBarMoveALongText) {
    Type(u"take");
    // "Take, v.t." is far longer than the pane.
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_TRUE(Shows(Selected()));
    ASSERT_GT(m_text->GetTotalLines(), m_text->GetPaneLines());
    EXPECT_EQ(m_text->GetFirstLine(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(m_text->GetFirstLine(), 1);
    SendMessageW(m_text->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(m_text->GetFirstLine(), 2);
    SendMessageW(m_text->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    EXPECT_EQ(m_text->GetFirstLine(), 2) << "only a delta of one notch moves";
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(m_text->GetFirstLine(), 0);
    Key(VK_UP);
    EXPECT_EQ(m_text->GetFirstLine(), 0) << "nothing above the first line";
    Key(VK_NEXT);
    const int page = m_text->GetFirstLine();
    EXPECT_GT(page, 1);
    Key(VK_PRIOR);
    EXPECT_EQ(m_text->GetFirstLine(), 0);
    // Thumb tracking covers about half the distance per message.
    SendMessageW(m_text->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 8), 0);
    EXPECT_EQ(m_text->GetFirstLine(), 4);
    SendMessageW(m_text->m_hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 8), 0);
    EXPECT_EQ(m_text->GetFirstLine(), 6);
    // Bottom runs to the end of the text and stops there; top comes back.
    SendMessageW(m_text->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_GE(m_text->GetPaneLines() - m_text->GetFixedLines() + m_text->GetFirstLine(),
              m_text->GetTotalLines());
    SendMessageW(m_text->m_hWnd, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(m_text->GetFirstLine(), 0);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(m_text->m_hWnd, SB_VERT, &si);
    EXPECT_EQ(si.nMax, m_text->GetTotalLines() - 1);
    EXPECT_EQ(si.nPos, 0);
}

// Both panes after typing "take", against the reviewed picture in tests/golden.
TEST_F(TextPaneDemoTest, BothPanesMatchTheReviewedPicture) {
    Type(u"take");
    SetFocus(m_list->m_hWnd);
    Settle(100);
    for (HWND pane : {m_list->m_hWnd, m_text->m_hWnd}) {
        InvalidateRect(pane, nullptr, 0);
        UpdateWindow(pane);
    }
    TImage list, text;
    ASSERT_TRUE(headless::ReadWindow(m_list->m_hWnd, list));
    ASSERT_TRUE(headless::ReadWindow(m_text->m_hWnd, text));
    TImage both;
    both.m_width = list.m_width + 4 + text.m_width;
    both.m_height = std::max(list.m_height, text.m_height);
    both.m_pixels.assign(static_cast<std::size_t>(both.m_width) * both.m_height, 0);
    for (int y = 0; y < list.m_height; ++y)
        for (int x = 0; x < list.m_width; ++x)
            both.m_pixels[static_cast<std::size_t>(y) * both.m_width + x] = list.At(x, y);
    for (int y = 0; y < text.m_height; ++y)
        for (int x = 0; x < text.m_width; ++x)
            both.m_pixels[static_cast<std::size_t>(y) * both.m_width + list.m_width + 4 + x] =
                text.At(x, y);
    ExpectMatchesGolden(both, VARDELIN_DESKTOP_GOLDEN_DIR, "panes-take");
}

TEST_F(TextPaneDemoTest, ASearchWithoutResultsDrawsTheNoMatchNotice) {
    Type(u"take");
    Type(u"qqqq");
    ASSERT_EQ(m_list->GetLineCount(), 0);
    EXPECT_EQ(m_text->IsEmpty(), 1);
    EXPECT_EQ(m_text->IsNoticeShown(), 1);
    EXPECT_GT(Ink(0, 0, m_text->GetCanvas().GetCanvasWidth(), 3 * m_project->GetLineHeight()), 100);
    EXPECT_EQ(StatusText(0), u"");
    // A page without a selectable row clears the pane and never draws the notice.
    SendMessageW(m_text->m_hWnd, WM_DICT_SHOWENTRY, 0, 1);
    EXPECT_EQ(m_text->IsNoticeShown(), 0);
    EXPECT_EQ(Ink(0, 0, m_text->GetCanvas().GetCanvasWidth(), m_text->GetCanvas().GetCanvasHeight()),
              0);
    // Esc without an opened entry does nothing.
    Key(VK_ESCAPE);
    EXPECT_EQ(m_frame->IsListAside(), 0);
}

TEST_F(TextPaneDemoTest, EnterOpensTheEntryIntoTheHistoryAndEscGoesBack) {
    Type(u"take");
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    const tagEntryInfo opened = *Selected();
    SetFocus(m_text->m_hWnd);
    Key(VK_RETURN);
    EXPECT_EQ(m_frame->IsListAside(), 1);
    EXPECT_EQ(m_text->m_nEntryOpened, 1);
    EXPECT_TRUE(Shows(&opened));
    EXPECT_EQ(GetFocus(), m_text->m_hWnd);
    // The unit's history file, read back through the engine, starts with the entry.
    auto* engine = dynamic_cast<CKTProxyBase*>(GetHistProxy());
    ASSERT_NE(engine, nullptr);
    CHistProxy history(engine->GetPath());
    history.SetFileInfo(engine->GetPath(), engine->GetSignature());
    ASSERT_EQ(history.Load(), 1);
    const tagEntryInfo* newest = history.GetFirst();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->wDictID, opened.wDictID);
    EXPECT_EQ(newest->dwEntryNo, opened.dwEntryNo);
    Key(VK_RETURN);
    EXPECT_EQ(m_project->JumpHistoryIsEmpty(), 0) << "an opened entry is not opened again";
    Key(VK_ESCAPE);
    EXPECT_EQ(m_frame->IsListAside(), 0);
    EXPECT_EQ(m_text->m_nEntryOpened, 0);
    EXPECT_EQ(m_list->GetSelectedIndex(), 2);
    EXPECT_TRUE(Shows(&opened));
    EXPECT_EQ(m_project->JumpHistoryIsEmpty(), 1);
}

TEST_F(TextPaneDemoTest, AClickOnACrossReferenceJumpsAndEscComesBack) {
    Type(u"on");
    POINT at{};
    tagEntryInfo target{};
    ASSERT_TRUE(FindInList(kJump, at, target)) << "a cross-reference in the entries of on";
    const tagEntryInfo from = m_text->GetShownEntry();
    Click(at);
    EXPECT_EQ(m_frame->IsListAside(), 1);
    EXPECT_EQ(m_text->GetShownEntry().dwEntryNo, target.dwEntryNo);
    EXPECT_EQ(m_text->GetShownEntry().wDictID, target.wDictID);
    Key(VK_ESCAPE);
    EXPECT_EQ(m_frame->IsListAside(), 0);
    EXPECT_EQ(m_text->GetShownEntry().dwEntryNo, from.dwEntryNo);
}

TEST_F(TextPaneDemoTest, AWebAddressGoesToTheTestListOrTheShellButNeverOpensInTests) {
    Type(u"abase");
    POINT at{};
    tagEntryInfo target{};
    ASSERT_TRUE(FindReference(kUrl, at, target)) << "abase carries a web address";
    const std::u16string address = u"https://en.wiktionary.org/wiki/abase";
    const std::size_t opened = headless::ShellOpenLog().size();
    // The automatic test mode appends it to the address list (UTF-16 after FF FE, CR LF).
    desk::TestOptions().SetScriptPath((m_temp / "tour.txt").string());
    Click(at);
    Click(at);
    desk::TestOptions().Reset();
    std::string expected = "\xFF\xFE";
    for (int i = 0; i < 2; ++i)
        for (char16_t c : address + u"\r\n") {
            expected += static_cast<char>(c & 0xFF);
            expected += static_cast<char>(c >> 8);
        }
    EXPECT_EQ(ReadAll(m_temp / "tour_url.txt"), expected);
    EXPECT_EQ(headless::ShellOpenLog().size(), opened);
    // Outside it the shell gets the address (the headless shell only logs it). The pointer
    // arrives over the address first, as the cursor shape's hit test does.
    m_project->DisableAutoTest();
    m_text->GetModel()->IsReferArea(static_cast<DWORD>(at.x) | static_cast<DWORD>(at.y) << 16);
    Click(at);
    m_project->EnableAutoTest();
    const std::vector<std::string> log = headless::ShellOpenLog();
    ASSERT_EQ(log.size(), opened + 1);
    EXPECT_EQ(log.back(), "https://en.wiktionary.org/wiki/abase");
}

TEST(TextPaneAddresses, OnlyPlainWebAddressesAreOpened) {
    const struct {
        const char16_t* address;
        bool open;
    } cases[] = {
        {u"https://example.org/a?b=c", true},
        {u"HTTP://example.org/", true},
        {u"http://x", true},
        {u"https://", false},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"ftp://ftp.gnu.org/gnu/gcide", false},
        {u"https://example.org/a b", false},
        {u"https://example.org/\ta", false},
        {u"https://example.org/\x7F", false},
        {u"https://example.org/\x85", false},
        {u" https://example.org/", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desk::IsOpenableWebAddress(c.address), c.open)
            << std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address));
}

TEST_F(TextPaneDemoTest, APronunciationMarkPlaysItsSoundIntoTheWavSink) {
    Type(u"take");
    POINT at{};
    tagEntryInfo target{};
    ASSERT_TRUE(FindInList(kSound, at, target)) << "take has a pronunciation";
    // What VARDELIN_SOUND=wav:PATH chooses, set here since another test may have opened
    // a device before.
    const fs::path wav = m_temp / "take.wav";
    SetWaveOutBackend(EWaveBackend::WavFile, wav.string());
    // The player plays nothing in the engine's automatic test mode; the pointer arrives over
    // the mark first, as the cursor shape's hit test does.
    m_project->DisableAutoTest();
    m_text->GetModel()->IsReferArea(static_cast<DWORD>(at.x) | static_cast<DWORD>(at.y) << 16);
    Click(at);
    CKTMp3Player* player = m_project->GetMp3Player();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !player->IsPlaying(); }, 20000));
    m_project->EnableAutoTest();
    Settle(100);
    SetWaveOutBackend(EWaveBackend::Null);
    EXPECT_EQ(BoxesWith(kNoSound), 0);
    // The WAV holds the samples the MP3 of that sound decodes to.
    const std::string bytes = ReadAll(wav);
    ASSERT_GT(bytes.size(), 44u);
    ASSERT_EQ(bytes.substr(0, 4), "RIFF");
    std::vector<std::int16_t> got((bytes.size() - 44) / 2);
    std::memcpy(got.data(), bytes.data() + 44, got.size() * 2);
    const std::string mp3 =
        SoundBytes(ReadAll(DemoImage() / "e-dict/Data/GCIDE.dat"), target.dwEntryNo);
    std::vector<std::int16_t> want;
    int channels = 0, rate = 0;
    CKTMp3Player decoder(nullptr);
    ASSERT_TRUE(decoder.DecodeMemory(reinterpret_cast<const BYTE*>(mp3.data()), mp3.size(), want,
                                     &channels, &rate));
    ASSERT_GT(want.size(), 1000u);
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
}

TEST_F(TextPaneDemoTest, AMarkWithoutSoundSaysSoOnce) {
    Type(u"take");
    tagEntryInfo target = m_text->GetShownEntry();
    target.dwEntryNo = 0xFFFFFFFF;
    TKTReferInfo info{1, &target};
    m_text->ActOnReference(kSound, &info, 0);
    Settle(50);
    EXPECT_EQ(BoxesWith(kNoSound), 1);
    EXPECT_EQ(m_project->IsPopMsgBox(), 0) << "the message-box flag is set only around the box";
    EXPECT_FALSE(m_project->GetMp3Player() && m_project->GetMp3Player()->IsPlaying());
}

TEST_F(TextPaneDemoTest, NoBoxOpensBeyondTheEngineLastPopUpLevel) {
    Type(u"take");
    const WORD dict = m_text->GetShownEntry().wDictID;
    int levels = 0;
    while (m_project->CreatePopWindow(dict, 2))
        ++levels;
    ASSERT_EQ(levels, 9);
    tagEntryInfo target = m_text->GetShownEntry();
    TKTReferInfo info{1, &target};
    for (BYTE kind : {2, 3, 8}) {
        m_text->ActOnReference(kind, &info, 0);
        EXPECT_EQ(m_project->GetActivedWindow(), 9) << "the opener destroys no level it did not make";
        EXPECT_EQ(m_app->GetModalDepth(), 0);
    }
    while (m_project->GetActivedWindow() > 0)
        m_project->DestroyPopWindow();
}

TEST_F(TextPaneDemoTest, WhatAClosedBoxReturnsBecomesASearchOrAJump) {
    Type(u"take");
    const auto give = [&](WORD code, const void* data, WORD size) {
        TKTPopParam* param = m_project->GetNewReturnParameter(size);
        ASSERT_NE(param, nullptr);
        param->wCode = code;
        std::memcpy(param->pBuffer, data, size);
    };
    // A word with a line break, longer than 250 units: the line break goes, the rest is cut.
    std::u16string word(300, u'w');
    word.replace(10, 2, u"\r\n");
    give(WM_DICT_SEARCHWORD, word.c_str(), static_cast<WORD>(2 * (word.size() + 1)));
    m_text->HandleReturnParameter(false);
    EXPECT_NE(m_project->GetPopReturnParameter(), nullptr) << "a list returns no word";
    m_text->HandleReturnParameter(true);
    Settle(100);
    EXPECT_EQ(m_project->GetPopReturnParameter(), nullptr);
    EXPECT_EQ(std::u16string(m_project->GetPickJumpChar()), std::u16string(250, u'w'));
    // No action, and a code nobody reads (left in place).
    give(WM_DICT_NOACTION, "", 0);
    m_text->HandleReturnParameter(true);
    EXPECT_EQ(m_project->GetPopReturnParameter(), nullptr);
    give(4242, "", 0);
    m_text->HandleReturnParameter(true);
    ASSERT_NE(m_project->GetPopReturnParameter(), nullptr);
    m_project->CleanPopReturnParameter();
    // A chosen entry: the pane jumps to it.
    Type(u"take");
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    const tagEntryInfo chosen = *Selected();
    SendMessageW(m_list->m_hWnd, WM_KEYDOWN, VK_UP, 0);
    give(WM_DICT_JUMPENTRY, &chosen, sizeof chosen);
    m_text->HandleReturnParameter(false);
    Settle(50);
    EXPECT_EQ(m_project->GetPopReturnParameter(), nullptr);
    EXPECT_EQ(m_frame->IsListAside(), 1);
    EXPECT_EQ(m_text->GetShownEntry().dwEntryNo, chosen.dwEntryNo);
}

// ---- the pop-ups a click in the pane opens, driven at the idle moments of their loops ----

TEST_F(TextPaneDemoTest, AnExampleReferenceOpensItsBlockAndEscClosesTheBoxWithoutAParameter) {
    Type(u"circle");
    POINT at{};
    tagEntryInfo block{};
    ASSERT_TRUE(FindInList(kExample, at, block)) << "circle has an example reference";
    const tagEntryInfo shown = m_text->GetShownEntry();
    const int first = m_text->GetFirstLine();
    int lines = -1, level = -1;
    std::u16string title;
    tagEntryInfo boxEntry{};
    OnIdleSteps({
        [&](HWND dlg) {
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            title = WindowText(dlg);
            level = m_project->GetActivedWindow();
            lines = box->GetTotalLines();
            boxEntry = box->GetEntry();
            headless::KeyPress(VK_ESCAPE);
            return true;
        },
    });
    UserClick(at);
    EXPECT_EQ(title, u"例文");
    EXPECT_EQ(level, 1);
    EXPECT_EQ(boxEntry.dwEntryNo, block.dwEntryNo);
    EXPECT_EQ(boxEntry.wLineOffset, block.wLineOffset);
    EXPECT_EQ(lines, 1) << "the box shows the example's block only";
    ExpectAllBoxesGone();
    EXPECT_EQ(m_frame->IsListAside(), 0) << "Esc leaves the pane where it was";
    EXPECT_TRUE(Shows(&shown));
    EXPECT_EQ(m_text->GetFirstLine(), first);
}

TEST_F(TextPaneDemoTest, AJumpInTheThirdOfThreeNestedBoxesClosesThemAllAndThePaneShowsTheTarget) {
    Type(u"animal");
    POINT at{};
    tagEntryInfo unused{};
    ASSERT_TRUE(FindInList(kJump, at, unused)) << "animal has a cross-reference";
    const tagEntryInfo animal = m_text->GetShownEntry();
    Type(u"circle");
    tagEntryInfo block{};
    ASSERT_TRUE(FindInList(kExample, at, block));
    std::vector<HWND> boxes;
    std::vector<tagEntryInfo> jumpTargets;
    OnIdleSteps({
        [&](HWND dlg) { // level 1, the example: a nested explanation of animal
            auto* box = Box<CBasePopBox>(dlg);
            if (!box)
                return false;
            boxes.push_back(dlg);
            box->OpenNestedBox(kExplain, animal);
            return true;
        },
        [&](HWND dlg) { // level 2: another
            auto* box = Box<CBasePopBox>(dlg);
            if (!box || dlg == boxes.back())
                return false;
            boxes.push_back(dlg);
            box->OpenNestedBox(kExplain, animal);
            return true;
        },
        [&](HWND dlg) { // level 3: a click on the cross-reference
            auto* box = Box<CBasePopBox>(dlg);
            if (!box || dlg == boxes.back())
                return false;
            boxes.push_back(dlg);
            EXPECT_EQ(m_project->GetActivedWindow(), 3);
            TFound f;
            EXPECT_TRUE(ScrollToReference(box, kJump, f));
            jumpTargets = f.targets;
            ClickAt(dlg, f.point);
            return true;
        },
    });
    UserClick(at);
    ASSERT_EQ(boxes.size(), 3u);
    for (HWND box : boxes)
        EXPECT_FALSE(IsWindow(box)) << "every box closed";
    ExpectAllBoxesGone();
    ASSERT_FALSE(jumpTargets.empty());
    EXPECT_TRUE(JumpedTo(jumpTargets[0])) << "the pane shows the cross-reference's entry";
    // Esc goes back to the entry with the example.
    Key(VK_ESCAPE);
    EXPECT_EQ(m_frame->IsListAside(), 0);
    EXPECT_EQ(m_text->GetShownEntry().dwEntryNo, Selected()->dwEntryNo);
}

TEST_F(TextPaneDemoTest, AMultiJumpOpensTheTargetListAndADoubleClickJumps) {
    Type(u"circle");
    POINT at{};
    tagEntryInfo first{};
    ASSERT_TRUE(FindInList(kList, at, first)) << "circle names a word with several entries";
    const std::vector<tagEntryInfo> targets = m_targets;
    ASSERT_GE(targets.size(), 2u);
    int items = -1;
    std::u16string title;
    HWND shown = nullptr;
    OnIdleSteps({[&](HWND dlg) {
        auto* list = Box<CPopList>(dlg);
        if (!list)
            return false;
        shown = dlg;
        items = list->GetItemCount();
        title = WindowText(dlg);
        const int lh = m_project->GetLineHeight();
        DoubleClickAt(dlg, POINT{40, 1 + lh + lh / 2}); // the second row
        return true;
    }});
    UserClick(at);
    EXPECT_EQ(title, u"参照");
    EXPECT_EQ(static_cast<std::size_t>(items), targets.size());
    EXPECT_FALSE(IsWindow(shown));
    ExpectAllBoxesGone();
    EXPECT_TRUE(JumpedTo(targets[1])) << "the pane shows the chosen target";
}

TEST_F(TextPaneDemoTest, APictureReferenceOpensThePictureBox) {
    Type(u"triangle");
    POINT at{};
    tagEntryInfo picture{};
    ASSERT_TRUE(FindInList(kPicture, at, picture)) << "triangle shows a picture";
    const tagEntryInfo shown = m_text->GetShownEntry();
    int width = 0, level = -1;
    std::u16string title;
    OnIdleSteps({[&](HWND dlg) {
        auto* img = Box<CImgPopBox>(dlg);
        if (!img)
            return false;
        width = img->GetPictureWidth();
        level = m_project->GetActivedWindow();
        title = WindowText(dlg);
        headless::KeyPress(VK_ESCAPE);
        return true;
    }});
    UserClick(at);
    EXPECT_EQ(title, u"画像");
    EXPECT_EQ(width, 288);
    EXPECT_EQ(level, 0) << "a picture takes no pop-up level";
    ExpectAllBoxesGone();
    EXPECT_TRUE(Shows(&shown));
    EXPECT_EQ(m_frame->IsListAside(), 0);
}

// ---- the keyboard after a pop-up closed without a choice ----

TEST_F(TextPaneDemoTest, TheKeyboardGoesBackWhereItWasWhenAPopUpClosesWithoutAChoice) {
    // Each pop-up kind and the settings boxes, opened as the user opens them: a click on a
    // reference in the text pane (which takes the keyboard with the click) or a command while
    // the input box has it.
    struct TOpener {
        const char* what;
        const char16_t* word;
        BYTE kind;    // the reference clicked; 0 for a command
        UINT command; // the command sent, else 0
    };
    const TOpener openers[] = {
        {"example box", u"circle", kExample, 0},
        {"reference list", u"circle", kList, 0},
        {"picture box", u"triangle", kPicture, 0},
        {"idiom box", u"circle", 0, desk::ID_IDIOM},
        {"rights notice", u"circle", 0, desk::ID_RIGHTS_UNIT},
        {"colour settings", u"circle", 0, desk::ID_COLOR_SETTING},
        {"web search settings", u"circle", 0, desk::ID_WEB_SETTING},
    };
    for (const TOpener& o : openers)
        for (const bool byCloseButton : {false, true}) {
            SCOPED_TRACE(std::string(o.what) + (byCloseButton ? ", the close button" : ", Esc"));
            Type(o.word);
            POINT at{};
            tagEntryInfo target{};
            if (o.kind) {
                ASSERT_TRUE(FindInList(o.kind, at, target));
            }
            HWND shown = nullptr;
            OnIdleSteps({[&](HWND dlg) {
                if (!Box<CDialog>(dlg) || !IsWindowVisible(dlg))
                    return false;
                shown = dlg;
                if (byCloseButton)
                    input::CloseRequested(dlg);
                else
                    headless::KeyPress(VK_ESCAPE);
                return true;
            }});
            HWND had = nullptr;
            if (o.kind) {
                had = m_text->m_hWnd;
                UserClick(at);
            } else {
                SetFocus(m_frame->GetInputBox()->m_hWnd);
                had = GetFocus();
                SendMessageW(m_frame->m_hWnd, WM_COMMAND, o.command, 0);
                Settle(50);
            }
            ASSERT_NE(shown, nullptr) << "the pop-up opened";
            EXPECT_FALSE(IsWindow(shown));
            ExpectAllBoxesGone();
            EXPECT_EQ(GetActiveWindow(), m_frame->m_hWnd);
            EXPECT_EQ(headless::KeyboardWindow(), m_frame->m_hWnd);
            EXPECT_EQ(GetFocus(), had) << "the keyboard is where it was before the pop-up";
            // The letters typed next reach the input box (from the text pane they move there).
            headless::KeyPress(VK_END);
            headless::KeyDown(VK_SHIFT);
            headless::KeyPress(VK_HOME);
            headless::KeyUp(VK_SHIFT);
            headless::TypeText(u"take");
            Settle(100);
            std::u16string input;
            m_frame->GetInputText(input);
            EXPECT_EQ(input, u"take");
        }
}

// ---- selection, copy and word search ----

TEST_F(TextPaneDemoTest, ADragSelectsAndTheCopyCommandsPutTheSelectedTextOnTheClipboard) {
    Type(u"take");
    std::u16string line;
    const std::vector<int> starts = CharacterStarts(line);
    // The entry's first line as the dictionary gives it (its braced word shown without braces).
    EXPECT_EQ(line.rfind(u"Take \\Take\\ (t[=a]k), obs. p. p. of Take. Taken. --Chaucer.", 0), 0u)
        << std::string(line.begin(), line.end());
    const std::size_t at = line.find(u"Chaucer");
    ASSERT_NE(at, std::u16string::npos);
    ASSERT_GT(starts.size(), at + 7);
    SelectFirstLine(starts, at, at + 7);
    EXPECT_EQ(m_text->HasSelection(), 1);
    EmptyTheClipboard();
    EXPECT_EQ(m_text->CopySelection(), 1);
    EXPECT_EQ(ClipboardText(), u"Chaucer");

    // The right button's menu on the selection: its mnemonics choose copy, then clear.
    const int y = m_project->GetLineHeight() / 2, x = (starts[at] + starts[at + 3]) / 2;
    std::u16string mnemonic;
    int menus = 0;
    m_text->HandleMessage(WM_ENTERIDLE, [&](WPARAM, LPARAM) -> LRESULT {
        if (!mnemonic.empty()) {
            ++menus;
            headless::TypeText(mnemonic);
            mnemonic.clear();
        }
        return 0;
    });
    const auto menu = [&](const char16_t* key) {
        mnemonic = key;
        // The automatic test mode shows no context menu.
        m_project->DisableAutoTest();
        SendMessageW(m_text->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
        SendMessageW(m_text->m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
        m_project->EnableAutoTest();
        Settle(50);
    };
    EmptyTheClipboard();
    menu(u"c");
    EXPECT_EQ(ClipboardText(), u"Chaucer");
    EXPECT_EQ(m_text->HasSelection(), 1);
    menu(u"u");
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(m_text->HasSelection(), 0) << "clear took the selection away";
}

TEST_F(TextPaneDemoTest, ADoubleClickOnTheSelectionSearchesItOnceUntilTheNextEntryShows) {
    Type(u"take");
    const tagEntryInfo take = m_text->GetShownEntry();
    std::u16string line;
    const std::vector<int> starts = CharacterStarts(line);
    const std::size_t taken = line.find(u"Taken"), chaucer = line.find(u"Chaucer");
    ASSERT_NE(taken, std::u16string::npos);
    ASSERT_NE(chaucer, std::u16string::npos);
    SelectFirstLine(starts, taken, taken + 5);
    const int y = m_project->GetLineHeight() / 2;
    const POINT onTaken{(starts[taken] + starts[taken + 2]) / 2, y};
    // As the user double-clicks: the first press on the selection starts a drag that its
    // release ends (dropped nowhere), then the double click searches.
    DoubleClickAt(m_text->m_hWnd, onTaken);
    ASSERT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    Settle(100);
    std::u16string input;
    m_frame->GetInputText(input);
    EXPECT_EQ(input, u"Taken");
    ASSERT_GT(m_list->GetLineCount(), 0) << "the list shows the word's results";
    EXPECT_TRUE(Shows(Selected()));
    EXPECT_NE(m_text->GetShownEntry().dwEntryNo, take.dwEntryNo);

    // While the search of a double-clicked word runs (on its thread outside the automatic
    // test mode), the pane still shows the old entry: a second double click does nothing.
    Type(u"take");
    SelectFirstLine(starts, taken, taken + 5);
    m_project->DisableAutoTest();
    SendMessageW(m_text->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(onTaken.x, y));
    const bool before = Shows(&take);
    SelectFirstLine(starts, chaucer, chaucer + 7);
    SendMessageW(m_text->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON,
                 MAKELPARAM(starts[chaucer] + 1, y));
    EXPECT_TRUE(PumpUntil([&] { return m_project->SearchState() == 0; }));
    m_project->EnableAutoTest();
    Settle(100);
    EXPECT_TRUE(before) << "the next entry was not shown yet";
    m_frame->GetInputText(input);
    EXPECT_EQ(input, u"Taken");
}

// ---- where the pop-ups open ----

TEST_F(TextPaneDemoTest, APopUpOpensBelowItsReferenceAboveItAtTheScreensFootAndOnTheScreen) {
    Type(u"circle");
    POINT at{};
    tagEntryInfo block{};
    ASSERT_TRUE(FindInList(kExample, at, block));
    const int lh = m_project->GetLineHeight();
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // The box's place, the nested box's place, and the reference's place on the screen.
    const auto open = [&](RECT& box, RECT& nested) {
        box = nested = RECT{};
        HWND first = nullptr;
        OnIdleSteps({
            [&](HWND dlg) {
                if (!Box<CBasePopBox>(dlg))
                    return false;
                first = dlg;
                GetWindowRect(dlg, &box);
                Box<CBasePopBox>(dlg)->OpenNestedBox(kExample, block);
                return true;
            },
            [&](HWND dlg) {
                if (!Box<CBasePopBox>(dlg) || dlg == first)
                    return false;
                GetWindowRect(dlg, &nested);
                PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
                return true;
            },
        });
        UserClick(at);
        POINT screen = at;
        ClientToScreen(m_text->m_hWnd, &screen);
        return screen;
    };
    // The main window moved so that the reference stands at (x, y) of the screen.
    const auto moveReferenceTo = [&](int x, int y) {
        POINT screen = at;
        ClientToScreen(m_text->m_hWnd, &screen);
        RECT frame{};
        GetWindowRect(m_frame->m_hWnd, &frame);
        SetWindowPos(m_frame->m_hWnd, nullptr, frame.left + x - screen.x, frame.top + y - screen.y,
                     0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Settle(50);
    };
    RECT box{}, nested{};
    moveReferenceTo(100, 150);
    POINT ref = open(box, nested);
    ASSERT_EQ(ref.x, 100) << "the window was moved";
    EXPECT_EQ(box.left, ref.x) << "at the reference";
    EXPECT_GT(box.top, ref.y) << "below its line";
    EXPECT_LE(box.top, ref.y + lh);
    EXPECT_EQ(nested.left, box.left + 20) << "a box opened from a box: 20 pixels aside";
    EXPECT_EQ(nested.top, box.top + 20);

    // The main window moved so that the reference stands near the screen's foot and right
    // edge: the box opens above the reference's line and stays on the screen.
    moveReferenceTo(screenW - 60, screenH - 40);
    ref = open(box, nested);
    ASSERT_EQ(ref.y, screenH - 40) << "the window was moved";
    EXPECT_LE(box.bottom, ref.y) << "above its line";
    EXPECT_GE(box.bottom, ref.y - lh);
    EXPECT_EQ(box.right, screenW) << "held at the screen's right edge";
    EXPECT_LE(nested.right, screenW);
    EXPECT_LE(nested.bottom, screenH);
}

TEST_F(TextPaneDemoTest, ThePictureBoxAndTheTargetListOpenBesideTheirReferences) {
    const int lh = m_project->GetLineHeight();
    const struct {
        const char16_t* word;
        BYTE kind;
    } kCases[] = {{u"triangle", kPicture}, {u"circle", kList}};
    for (const auto& c : kCases) {
        Type(c.word);
        POINT at{};
        tagEntryInfo target{};
        ASSERT_TRUE(FindInList(c.kind, at, target));
        RECT box{};
        OnIdleSteps({[&](HWND dlg) {
            if (!Box<CImgPopBox>(dlg) && !Box<CPopList>(dlg))
                return false;
            GetWindowRect(dlg, &box);
            PostMessageW(dlg, desk::WM_DICT_CLOSEPOPUP, 0, 0);
            return true;
        }});
        UserClick(at);
        POINT ref = at;
        ClientToScreen(m_text->m_hWnd, &ref);
        // Below the reference's line, or above it where the screen has no room below.
        const bool below = box.top > ref.y && box.top <= ref.y + lh;
        const bool above = box.bottom <= ref.y && box.bottom >= ref.y - lh &&
                           ref.y + lh + (box.bottom - box.top) > GetSystemMetrics(SM_CYSCREEN);
        EXPECT_TRUE(below || above) << int(c.kind) << ": " << box.top << "-" << box.bottom
                                    << " for a reference at " << ref.y;
    }
}
