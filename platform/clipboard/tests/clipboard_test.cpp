// The clipboard and its viewer chain, another program's text read when asked
// for, formats standing in for each other, message boxes answered from the
// queue, and the shell's open.
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace plat;

namespace {

// A viewer that keeps its next viewer and passes messages on, as programs do.
struct TViewer {
    HWND m_next = nullptr;
    std::vector<std::u16string> m_seen;
};

std::map<HWND, TViewer> g_viewers;

std::u16string ClipboardText() {
    std::u16string text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
            text = static_cast<const char16_t*>(GlobalLock(h));
        CloseClipboard();
    }
    return text;
}

LRESULT ViewerProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    auto it = g_viewers.find(hwnd);
    if (it != g_viewers.end()) {
        TViewer& v = it->second;
        if (m == WM_DRAWCLIPBOARD) {
            v.m_seen.push_back(ClipboardText());
            if (v.m_next)
                SendMessageW(v.m_next, m, w, l);
            return 0;
        }
        if (m == WM_CHANGECBCHAIN) {
            if (reinterpret_cast<HWND>(w) == v.m_next)
                v.m_next = reinterpret_cast<HWND>(l);
            else if (v.m_next)
                SendMessageW(v.m_next, m, w, l);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, m, w, l);
}

HWND MakeViewer() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ViewerProc;
        wc.lpszClassName = u"TestViewer";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    HWND hwnd = CreateWindowExW(0, u"TestViewer", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    g_viewers[hwnd] = TViewer{};
    g_viewers[hwnd].m_next = SetClipboardViewer(hwnd);
    g_viewers[hwnd].m_seen.clear(); // the greeting on joining
    return hwnd;
}

} // namespace

TEST(Clipboard, TextFromOutsideReachesEveryViewerAndTheChainSurvivesARemoval) {
    g_viewers.clear();
    HWND first = MakeViewer();
    HWND second = MakeViewer();
    HWND third = MakeViewer(); // the head: third -> second -> first
    headless::SetClipboardTextFromOutside(u"辞書を引く");
    for (HWND v : {first, second, third})
        EXPECT_EQ(g_viewers[v].m_seen, (std::vector<std::u16string>{u"辞書を引く"}));

    // The middle viewer leaves; the others still hear of every change.
    ChangeClipboardChain(second, g_viewers[second].m_next);
    headless::SetClipboardTextFromOutside(u"second change");
    EXPECT_EQ(g_viewers[first].m_seen.back(), u"second change");
    EXPECT_EQ(g_viewers[third].m_seen.back(), u"second change");
    EXPECT_EQ(g_viewers[second].m_seen.size(), 1u);
    EXPECT_EQ(g_viewers[third].m_next, first);

    // The head leaves; the chain starts at its next viewer.
    ChangeClipboardChain(third, g_viewers[third].m_next);
    EXPECT_EQ(GetClipboardViewer(), first);
    // A change made inside the process reaches the chain when the clipboard closes.
    ASSERT_TRUE(OpenClipboard(first));
    EmptyClipboard();
    const char16_t text[] = u"inside";
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(g), text, sizeof text);
    GlobalUnlock(g);
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, g), g);
    EXPECT_EQ(g_viewers[first].m_seen.back(), u"second change") << "not before CloseClipboard";
    CloseClipboard();
    EXPECT_EQ(g_viewers[first].m_seen.back(), u"inside");
    EXPECT_EQ(GetClipboardOwner(), first);
    ChangeClipboardChain(first, nullptr);
    for (HWND v : {first, second, third})
        DestroyWindow(v);
    g_viewers.clear();
}

TEST(Clipboard, AnotherProgramsTextIsReadWhenAskedFor) {
    g_viewers.clear();
    HWND viewer = MakeViewer();
    headless::SetClipboardTextFromOutside(u"りんご");
    EXPECT_EQ(g_viewers[viewer].m_seen, (std::vector<std::u16string>{u"りんご"}));

    // The owner changes its text unannounced: every question reads it afresh.
    headless::ChangeOutsideClipboardTextSilently(u"みかん");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(CountClipboardFormats(), 2) << "CF_UNICODETEXT and CF_TEXT";
    EXPECT_EQ(ClipboardText(), u"みかん");
    headless::ChangeOutsideClipboardTextSilently(u"");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT)) << "no text there, none here";
    EXPECT_EQ(CountClipboardFormats(), 0);

    // A new copy of the same text is a change the viewers hear of.
    headless::SetClipboardTextFromOutside(u"りんご");
    headless::SetClipboardTextFromOutside(u"りんご");
    EXPECT_EQ(g_viewers[viewer].m_seen,
              (std::vector<std::u16string>{u"りんご", u"りんご", u"りんご"}));

    // Once the process copies, the clipboard is its own again: the old owner is not asked.
    ASSERT_TRUE(OpenClipboard(viewer));
    EmptyClipboard();
    const char16_t own[] = u"mine";
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof own);
    std::memcpy(GlobalLock(g), own, sizeof own);
    SetClipboardData(CF_UNICODETEXT, g);
    CloseClipboard();
    headless::ChangeOutsideClipboardTextSilently(u"stale");
    EXPECT_EQ(ClipboardText(), u"mine");
    ChangeClipboardChain(viewer, g_viewers[viewer].m_next);
    DestroyWindow(viewer);
    g_viewers.clear();
}

TEST(Clipboard, TextAndBitmapFormatsStandInForEachOther) {
    SetAnsiCodePage(nullptr, nullptr);
    headless::SetClipboardTextFromOutside(u"abc日本");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(ansi, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(ansi)), "abc??")
        << "ASCII until the program sets its code page";
    CloseClipboard();
    // With the program's converters, CF_TEXT carries its code page.
    SetAnsiCodePage([](std::u16string_view t) { return std::string(t.size(), 'x'); },
                    [](std::string_view t) { return std::u16string(t.size(), u'y'); });
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(g, "abc", 4);
    SetClipboardData(CF_TEXT, g);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT))),
              u"yyy");
    CloseClipboard();
    SetAnsiCodePage(nullptr, nullptr);

    // A bitmap put on the clipboard reads back as a 24-bit DIB with the same pixels.
    const std::uint32_t px[2] = {0x00FF0000, 0x000000FF}; // red, blue
    HBITMAP bmp = CreateBitmap(2, 1, 1, 32, px);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_EQ(SetClipboardData(CF_BITMAP, bmp), bmp);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(CountClipboardFormats(), 2);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    const auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(info->biWidth, 2);
    EXPECT_EQ(info->biBitCount, 24);
    const auto* bits = reinterpret_cast<const BYTE*>(info + 1);
    EXPECT_EQ(bits[2], 255); // red pixel: blue, green, red bytes
    EXPECT_EQ(bits[3], 255); // blue pixel
    CloseClipboard();

    // A DIB too short for its own header is refused rather than read past its end.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL shortDib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 44);
    BITMAPINFOHEADER h{40, 100, 100, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(shortDib, &h, sizeof h);
    SetClipboardData(CF_DIB, shortDib);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(CountClipboardFormats(), 0);
    // Only the thread that opened the clipboard may use it.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
}

TEST(Clipboard, MessageBoxesAreAnsweredAndLogged) {
    headless::ClearMessageBoxLog();
    struct TCase {
        UINT m_type;
        int m_default;
    };
    for (const TCase& c :
         {TCase{MB_OK, IDOK}, TCase{MB_YESNO, IDYES}, TCase{MB_YESNO | MB_DEFBUTTON2, IDNO},
          TCase{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}, TCase{MB_RETRYCANCEL, IDRETRY}})
        EXPECT_EQ(MessageBoxW(nullptr, u"本文", u"VARDELIN", c.m_type), c.m_default) << c.m_type;
    headless::AnswerMessageBoxes({IDNO});
    EXPECT_EQ(MessageBoxW(nullptr, u"更新しますか？", u"VARDELIN", MB_YESNO | MB_ICONWARNING),
              IDNO);
    const auto log = headless::MessageBoxLog();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log.back().m_text, u"更新しますか？");
    EXPECT_EQ(log.back().m_answer, IDNO);
}

TEST(Clipboard, TheShellOpensOnlyWebAddresses) {
    SetShellTestMode(true);
    auto result = [](const char16_t* verb, const char16_t* url) {
        return reinterpret_cast<std::intptr_t>(
            ShellExecuteW(nullptr, verb, url, nullptr, nullptr, 1));
    };
    EXPECT_GT(result(u"open", u"https://example.org/search?q=%E8%BE%9E"), 32);
    EXPECT_GT(result(nullptr, u"HTTP://example.org/"), 32);
    for (const char16_t* bad : {u"file:///etc/passwd", u"javascript:alert(1)", u"https://a b",
                                u"-e http://x", u"http://x\n--y", u"https://"})
        EXPECT_EQ(result(u"open", bad), SE_ERR_ACCESSDENIED) << std::u16string(bad).size();
    EXPECT_EQ(result(u"edit", u"https://example.org/"), SE_ERR_ACCESSDENIED);
    const auto log = headless::ShellOpenLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "https://example.org/search?q=%E8%BE%9E");
    SetShellTestMode(false);
}
