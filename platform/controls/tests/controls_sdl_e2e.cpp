// End to end with the sdl back-end on an X server (run under xvfb-run): the
// window of every control on the desktop, driven by SDL's own events (mouse
// buttons, typed text, files dropped from the desktop), and read back from the
// X server.
#include "gallery.h"

#include "platform/backend.h"
#include "platform/dragdrop.h"
#include "platform/headless.h"
#include "platform/sync.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plat;

namespace {

std::vector<std::pair<int, WORD>> g_notes;
std::vector<std::u16string> g_dropped;

LRESULT CALLBACK_Window(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && lp)
        g_notes.emplace_back(LOWORD(wp), HIWORD(wp));
    if (m == WM_DROPFILES) {
        auto drop = reinterpret_cast<HDROP>(wp);
        const UINT n = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            WCHAR path[512];
            DragQueryFileW(drop, i, path, 512);
            g_dropped.emplace_back(path);
        }
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcW(hwnd, m, wp, lp);
}

SDL_Window* SdlWindowOf(const char* title) {
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id);
            w && std::string(SDL_GetWindowTitle(w)) == title)
            return w;
    return nullptr;
}

void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        MsgWaitForMessage(10);
        PumpMessages();
    }
}

// A point of a child control in its top-level window's coordinates.
SDL_Point InWindow(HWND top, int id) {
    RECT w, c;
    GetWindowRect(top, &w);
    GetWindowRect(GetDlgItem(top, id), &c);
    return SDL_Point{(c.left + c.right) / 2 - w.left, (c.top + c.bottom) / 2 - w.top};
}

void PushButton(SDL_Window* w, SDL_Point p, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(w);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = p.x;
    e.button.y = p.y;
    SDL_PushEvent(&e);
}

void PushMotion(SDL_Window* w, SDL_Point p) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(w);
    e.motion.x = p.x;
    e.motion.y = p.y;
    SDL_PushEvent(&e);
}

int Count(int id, WORD code) {
    int n = 0;
    for (auto [i, c] : g_notes)
        n += i == id && c == code;
    return n;
}

} // namespace

TEST(ControlsSdl, ControlsOnTheDesktopTakeSdlInputAndShowWhatTheyDraw) {
    ASSERT_EQ(ChooseBackend("sdl"), "sdl") << "the sdl back-end needs the X server xvfb-run starts";
    HWND top = gallery::Make(60, 60, &CALLBACK_Window);
    ASSERT_NE(top, nullptr);
    SetWindowTextW(top, u"control gallery");
    DragAcceptFiles(top, 1);
    Pump();
    SDL_Window* sdl = SdlWindowOf("control gallery");
    ASSERT_NE(sdl, nullptr);

    // A click on the push button through SDL's mouse events.
    const SDL_Point button = InWindow(top, gallery::kButton);
    PushMotion(sdl, button);
    PushButton(sdl, button, true);
    PushButton(sdl, button, false);
    Pump();
    EXPECT_EQ(Count(gallery::kButton, BN_CLICKED), 1);

    // Typing into the combo's edit through SDL's text input: one edit change per character.
    const SDL_Point combo = InWindow(top, gallery::kCombo);
    PushMotion(sdl, SDL_Point{combo.x - 40, combo.y});
    PushButton(sdl, SDL_Point{combo.x - 40, combo.y}, true);
    PushButton(sdl, SDL_Point{combo.x - 40, combo.y}, false);
    Pump();
    SendMessageW(GetDlgItem(top, gallery::kCombo), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
    g_notes.clear();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(sdl);
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "ab\xE8\xBE\x9E");
    SDL_PushEvent(&text);
    Pump();
    EXPECT_EQ(Count(gallery::kCombo, CBN_EDITCHANGE), 3);
    WCHAR typed[32];
    GetWindowTextW(GetDlgItem(top, gallery::kCombo), typed, 32);
    EXPECT_EQ(std::u16string(typed), u"ab辞");

    // Files dropped from the desktop arrive as WM_DROPFILES.
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = SDL_GetWindowID(sdl);
    SDL_PushEvent(&e);
    e.type = SDL_DROPFILE;
    e.drop.file = SDL_strdup("/tmp/\xE8\xBE\x9E\xE6\x9B\xB8.txt");
    SDL_PushEvent(&e);
    e.type = SDL_DROPCOMPLETE;
    e.drop.file = nullptr;
    SDL_PushEvent(&e);
    Pump();
    EXPECT_EQ(g_dropped, (std::vector<std::u16string>{u"/tmp/辞書.txt"}));

    // What the X server shows is what the layer drew.
    UpdateWindow(top);
    TImage drawn, shown;
    ASSERT_TRUE(headless::ReadWindow(top, drawn));
    bool same = false;
    for (int i = 0; i < 100 && !same; ++i) {
        Pump(1);
        if (Backend().ReadBack(top, shown) && shown.m_width >= drawn.m_width &&
            shown.m_height >= drawn.m_height) {
            int differing = 0;
            for (int y = 0; y < drawn.m_height; ++y)
                for (int x = 0; x < drawn.m_width; ++x)
                    differing += shown.At(x, y) != drawn.At(x, y);
            same = differing == 0;
        }
    }
    EXPECT_TRUE(same) << "the X server shows the controls as drawn";
    DestroyWindow(top);
}
