// End to end with the sdl back-end on an X server (run under xvfb-run): a
// window with a Japanese caption is drawn into, and its pixels are read back
// from the X server and compared with what the layer drew.
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/sync.h"

#include <gtest/gtest.h>
// After the test framework: Xlib's macros (None, Bool) would clash with it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace plat;

namespace {

const char16_t* kCaption = u"辞書ウィンドウ";
const char* kCaptionUtf8 =
    "\xE8\xBE\x9E\xE6\x9B\xB8\xE3\x82\xA6\xE3\x82\xA3\xE3\x83\xB3\xE3\x83\x89\xE3\x82\xA6";

std::vector<std::u16string> g_clipboardSeen;

LRESULT PaintProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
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

std::vector<UINT> g_sizing; // WM_ENTERSIZEMOVE, WM_SIZING, WM_EXITSIZEMOVE as they came

LRESULT SizedProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{300, 200};
        return 0;
    }
    if (m == WM_ENTERSIZEMOVE || m == WM_SIZING || m == WM_EXITSIZEMOVE)
        g_sizing.push_back(m);
    return m == WM_PAINT ? PaintProc(hwnd, m, w, l) : DefWindowProcW(hwnd, m, w, l);
}

/// The X window of a layer window (none when it has no desktop window).
::Window XWindowOf(HWND hwnd, Display** display) {
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (!w)
            continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11)
            continue;
        // The back-end keeps one desktop window per top-level window: found by caption and size.
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        RECT r;
        GetWindowRect(hwnd, &r);
        if (width == r.right - r.left && height == r.bottom - r.top &&
            std::string(SDL_GetWindowTitle(w)) == "sized") {
            *display = info.info.x11.display;
            return info.info.x11.window;
        }
    }
    return 0;
}

/// Pumps the desktop's events and the layer's messages until the condition holds (3 s at most).
bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
        PumpMessages();
        if (done())
            return true;
        MsgWaitForMessage(10);
    }
    return false;
}

const WCHAR* SizedClass() {
    static const bool once = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = SizedProc;
        wc.lpszClassName = u"E2ESized";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(once);
    return u"E2ESized";
}

/// A shown sizable window of the class above, once the X server has its window.
HWND ShownSized(RECT r, Display** display, ::Window* x) {
    HWND hwnd =
        CreateWindowExW(0, SizedClass(), u"sized", WS_OVERLAPPEDWINDOW | WS_VISIBLE, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return (*x = XWindowOf(hwnd, display)) != 0; }));
    return *x ? hwnd : nullptr;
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
    // Another program's copy reaches the viewer chain, a second copy of the same text too, and
    // is read when asked for.
    if (std::system("command -v xclip >/dev/null 2>&1") == 0) {
        SetClipboardViewer(hwnd);
        g_clipboardSeen.clear();
        for (std::size_t copies = 1; copies <= 2; ++copies) {
            ASSERT_EQ(std::system("printf '\xE8\xBE\x9E\xE6\x9B\xB8' | xclip -selection "
                                  "clipboard >/dev/null 2>&1"),
                      0); // 辞書
            for (int i = 0; i < 300 && g_clipboardSeen.size() < copies; ++i) {
                MsgWaitForMessage(10);
                PumpMessages();
            }
            ASSERT_EQ(g_clipboardSeen.size(), copies);
            EXPECT_EQ(g_clipboardSeen.back(), u"辞書");
        }
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    } else {
        std::fprintf(stderr, "sdl_e2e: xclip is missing; another program's copy is not tried\n");
    }
    ChangeClipboardChain(hwnd, nullptr);

    const std::string png = ::testing::TempDir() + "sdl_e2e.png";
    EXPECT_TRUE(headless::DumpPng(hwnd, png));
    std::remove(png.c_str());
    EXPECT_TRUE(DestroyWindow(hwnd));
    PumpMessages();
}

TEST(SdlBackend, AWindowMovedWhileHiddenOpensWhereItWasMoved) {
    ASSERT_EQ(ChooseBackend("sdl"), "sdl");
    // Made at the centre, moved to the bottom right corner while hidden, then shown: a window
    // manager maps it at its position hint, which must be the corner, not the centre.
    HWND hwnd = CreateWindowExW(0, SizedClass(), u"sized", WS_OVERLAPPEDWINDOW, 320, 256, 640, 512,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    SetWindowPos(hwnd, nullptr, 880, 784, 400, 240, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOW);
    Display* display = nullptr;
    ::Window x = 0;
    ASSERT_TRUE(PumpUntil([&] { return (x = XWindowOf(hwnd, &display)) != 0; }));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, x, &hints, &supplied));
    EXPECT_TRUE(hints.flags & USPosition);
    EXPECT_EQ(hints.x, 880);
    EXPECT_EQ(hints.y, 784);
    int rx = 0, ry = 0;
    ::Window child;
    XSync(display, False);
    XTranslateCoordinates(display, x, DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
    EXPECT_EQ(rx, 880);
    EXPECT_EQ(ry, 784);
    DestroyWindow(hwnd);
    PumpMessages();
}

TEST(SdlBackend, AWindowSizedByTheDesktopIsDraggedWithinItsLimits) {
    ASSERT_EQ(ChooseBackend("sdl"), "sdl");
    Display* display = nullptr;
    ::Window x = 0;
    HWND hwnd = ShownSized(RECT{100, 100, 500, 400}, &display, &x);
    ASSERT_NE(hwnd, nullptr);
    g_sizing.clear();
    // The window manager drags the bottom right corner below the window's minimum.
    XResizeWindow(display, x, 150, 100);
    XFlush(display);
    RECT r{};
    ASSERT_TRUE(PumpUntil([&] { return !g_sizing.empty() && g_sizing.back() == WM_EXITSIZEMOVE; }))
        << "the drag ends after a quiet while";
    EXPECT_EQ(g_sizing.front(), UINT{WM_ENTERSIZEMOVE});
    EXPECT_NE(std::find(g_sizing.begin(), g_sizing.end(), UINT{WM_SIZING}), g_sizing.end());
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(r.left, 100) << "the corner moved, the window did not";
    // The desktop's window follows the layer's answer.
    XWindowAttributes a{};
    EXPECT_TRUE(PumpUntil([&] {
        XSync(display, False);
        return XGetWindowAttributes(display, x, &a) && a.width == 300 && a.height == 200;
    }));
    DestroyWindow(hwnd);
    PumpMessages();
}

TEST(SdlBackend, TheKeyboardGoesBackToTheOwnerWhenAnOwnedWindowCloses) {
    ASSERT_EQ(ChooseBackend("sdl"), "sdl");
    // No window manager runs here: nobody but the program moves the keyboard.
    Display* display = nullptr;
    ::Window ownerX = 0;
    HWND owner = ShownSized(RECT{50, 50, 450, 350}, &display, &ownerX);
    ASSERT_NE(owner, nullptr);
    HWND box = CreateWindowExW(0, SizedClass(), u"box", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80,
                               200, 100, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return headless::KeyboardWindow() == box; }))
        << "the shown box has the keyboard";
    DestroyWindow(box);
    EXPECT_TRUE(PumpUntil([&] { return headless::KeyboardWindow() == owner; }));
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_EQ(focus, ownerX) << "the X server sends the keys to the owner";
    DestroyWindow(owner);
    PumpMessages();
}
