// End to end with the sdl back-end on an X server (run under xvfb-run): a
// window with a Japanese caption is drawn into, and its pixels are read back
// from the X server and compared with what the layer drew.
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/sync.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace plat;

namespace {

const char16_t* kCaption = u"辞書ウィンドウ";
const char* kCaptionUtf8 =
    "\xE8\xBE\x9E\xE6\x9B\xB8\xE3\x82\xA6\xE3\x82\xA3\xE3\x83\xB3\xE3\x83\x89\xE3\x82\xA6";

std::vector<std::pair<UINT, WPARAM>> g_input;
std::vector<std::u16string> g_clipboardSeen;

LRESULT PaintProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KEYDOWN || m == WM_CHAR)
        g_input.emplace_back(m, w);
    if (m == WM_DRAWCLIPBOARD && OpenClipboard(hwnd)) {
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
            g_clipboardSeen.emplace_back(static_cast<const char16_t*>(GlobalLock(h)));
        CloseClipboard();
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
        FillRect(dc, &client, red);
        DeleteObject(red);
        HFONT font = CreateFontW(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                                 u"ＭＳ ゴシック");
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT box{20, 40, 300, 100};
        DrawTextW(dc, u"日本語の表示", -1, &box, DT_LEFT | DT_TOP | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteObject(font);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, m, w, l);
}

} // namespace

TEST(SdlBackend, AWindowWithAJapaneseCaptionShowsWhatWasDrawn) {
    ASSERT_EQ(ChooseBackend("sdl"), "sdl") << "the sdl back-end needs the X server xvfb-run starts";
    WNDCLASSW wc{};
    wc.lpfnWndProc = PaintProc;
    wc.lpszClassName = u"E2EPaint";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, u"E2EPaint", kCaption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                320, 160, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    // The caption reached the desktop's window as UTF-8.
    bool captionFound = false;
    for (Uint32 id = 1; id < 64 && !captionFound; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            captionFound = std::string(SDL_GetWindowTitle(w)) == kCaptionUtf8;
    EXPECT_TRUE(captionFound);

    // Pump until the X server shows the painted window (it maps asynchronously).
    TImage shown;
    bool painted = false;
    for (int i = 0; i < 300 && !painted; ++i) {
        PumpMessages();
        MsgWaitForMessage(10);
        PumpMessages();
        painted =
            Backend().ReadBack(hwnd, shown) && shown.m_width >= 320 && shown.At(5, 5) == 0xC81E28;
    }
    ASSERT_TRUE(painted) << "the window's pixels never reached the X server";

    TImage drawn;
    ASSERT_TRUE(headless::ReadWindow(hwnd, drawn));
    int differences = 0, ink = 0;
    for (int y = 0; y < drawn.m_height; ++y)
        for (int x = 0; x < drawn.m_width; ++x) {
            differences += shown.At(x, y) != drawn.At(x, y);
            ink += drawn.At(x, y) != 0xC81E28;
        }
    EXPECT_EQ(differences, 0) << "the X server shows exactly what the layer drew";
    EXPECT_GT(ink, 300) << "the Japanese text left glyph pixels";
    // Keys and input-method text from the desktop reach the focus window as messages.
    SetFocus(hwnd);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    SDL_PushEvent(&key);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xE3\x81\x82"); // あ
    SDL_PushEvent(&text);
    for (int i = 0; i < 100 && g_input.size() < 2; ++i) {
        MsgWaitForMessage(10);
        PumpMessages();
    }
    EXPECT_EQ(g_input, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'}, {WM_CHAR, u'あ'}}));

    // Another program's clipboard text reaches the viewer chain.
    SetClipboardViewer(hwnd);
    g_clipboardSeen.clear();
    SDL_SetClipboardText("\xE8\xBE\x9E\xE6\x9B\xB8"); // 辞書, as if copied elsewhere
    SDL_Event update{};
    update.type = SDL_CLIPBOARDUPDATE;
    SDL_PushEvent(&update);
    for (int i = 0; i < 100 && g_clipboardSeen.empty(); ++i) {
        MsgWaitForMessage(10);
        PumpMessages();
    }
    ASSERT_FALSE(g_clipboardSeen.empty());
    EXPECT_EQ(g_clipboardSeen.back(), u"辞書");
    ChangeClipboardChain(hwnd, nullptr);

    const std::string png = ::testing::TempDir() + "sdl_e2e.png";
    EXPECT_TRUE(headless::DumpPng(hwnd, png));
    std::remove(png.c_str());
    EXPECT_TRUE(DestroyWindow(hwnd));
    PumpMessages();
}
