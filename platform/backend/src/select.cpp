// Back-end choice at start-up and the test interface's helpers.
#include "platform/backend.h"
#include "platform/headless.h"
#include "../../gdi/src/gdiobj.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace plat {

namespace {

// g_mutex guards every read and replacement of g_backend in Backend, DisplayGone and
// ChooseBackend, so a back-end chosen on one thread is never half-seen on another.
std::mutex g_mutex;
IBackend* g_backend = nullptr;
// Atomic so that the handler can be set and read without taking g_mutex.
std::atomic<void (*)()> g_displayLost{nullptr};

/// Stands in for a back-end whose display is gone: the close that runs then (settings, the
/// unit's release, the searches stopped with their messages peeked) reaches no desktop, whose
/// connection would only fail again. Windows are the layer's own; nothing is shown or read.
class CNoDisplay final : public IBackend {
public:
    // Keeps the name pointer and screen size of the back-end it replaces; that back-end is never
    // deleted, so the name stays valid.
    CNoDisplay(const char* name, SIZE screen) : m_name(name), m_screen(screen) {}
    const char* Name() const override { return m_name; }
    SIZE ScreenSize() const override { return m_screen; }
    // Returns INFINITE as the poll interval, and Pump has nothing to do.
    DWORD PollInterval() const override { return INFINITE; }
    void Pump() override {}
    void OnCreate(HWND, const RECT&, const std::u16string&, const TWindowDesc&) override {}
    void OnDestroy(HWND) override {}
    void OnShow(HWND, bool) override {}
    void OnPlace(HWND, const RECT&) override {}
    void OnMaximize(HWND, bool) override {}
    void OnCaption(HWND, const std::u16string&) override {}
    void OnActivate(HWND) override {}
    HWND KeyboardWindow() override { return nullptr; }
    void Restack(const std::vector<HWND>&) override {}
    void OnLimits(HWND, SIZE, SIZE) override {}
    RECT FrameExtents(HWND) override { return RECT{0, 0, 0, 0}; }
    // With no desktop to ask, the work area is the whole screen size saved at construction.
    RECT WorkArea() override { return RECT{0, 0, m_screen.cx, m_screen.cy}; }
    void Present(HWND, const std::uint32_t*, int, int) override {}
    bool ReadBack(HWND, TImage&) override { return false; }
    void SetSystemClipboardText(const std::u16string&) override {}
    void SetCursorShape(std::uintptr_t) override {}
    void TextInput(bool) override {}
    bool SystemClipboardText(std::u16string&) override { return false; }

private:
    const char* m_name;
    SIZE m_screen;
};

} // namespace

// When nothing was chosen yet, the first caller gets the headless back-end, created here under the
// lock.
IBackend& Backend() {
    std::lock_guard lock(g_mutex);
    if (!g_backend)
        g_backend = detail::MakeHeadless();
    return *g_backend;
}

void SetDisplayLostHandler(void (*handler)()) {
    g_displayLost = handler;
}

namespace detail {
void (*DisplayLostHandler())() {
    return g_displayLost.load();
}

// Swaps in a CNoDisplay that answers with the lost back-end's name and screen size; does nothing
// if no back-end exists yet.
void DisplayGone() {
    std::lock_guard lock(g_mutex);
    if (!g_backend)
        return;
    // The back-end that lost its display is left as it is (its SDL and X state would reach
    // the server): the process ends soon after.
    static CNoDisplay* s_none = nullptr;
    // Made once and reused, so a second loss only reassigns the same object.
    if (!s_none)
        s_none = new CNoDisplay(g_backend->Name(), g_backend->ScreenSize());
    g_backend = s_none;
}
} // namespace detail

SIZE ScreenSize() {
    return Backend().ScreenSize();
}

// The name comes from the argument, then VARDELIN_BACKEND, then the desktop variables. For
// example, an empty choice, no VARDELIN_BACKEND and DISPLAY=":0" give "sdl"; with neither DISPLAY
// nor WAYLAND_DISPLAY set it is "headless".
std::string ChooseBackend(std::string_view choice) {
    std::string name(choice);
    if (name.empty())
        if (const char* env = std::getenv("VARDELIN_BACKEND"); env && *env)
            name = env;
    if (name.empty()) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        name = (display && *display) || (wayland && *wayland) ? "sdl" : "headless";
    }
    // An unknown name returns an empty string and leaves the current back-end as it is.
    if (name != "sdl" && name != "headless")
        return {};
    if (name == "sdl") {
        std::string error;
        // On failure MakeSdl fills error, which is printed before falling back to headless.
        IBackend* sdl = detail::MakeSdl(error);
        if (sdl) {
            std::lock_guard lock(g_mutex);
            g_backend = sdl;
            return "sdl";
        }
        std::fprintf(stderr,
                     "vardelin: cannot open the display (%s); using the headless back-end\n",
                     error.c_str());
    }
    // An existing back-end is kept, so asking for "headless" after "sdl" succeeded still returns
    // "sdl".
    std::lock_guard lock(g_mutex);
    if (!g_backend)
        g_backend = detail::MakeHeadless();
    return g_backend->Name();
}

namespace headless {

void KeyDown(UINT vk) {
    input::Key(vk, true);
}
void KeyUp(UINT vk) {
    input::Key(vk, false);
}
void KeyPress(UINT vk) {
    input::Key(vk, true);
    input::Key(vk, false);
}
void TypeText(std::u16string_view text) {
    input::Text(text);
}
void MouseMove(int x, int y) {
    input::MouseMove(POINT{x, y});
}
void MouseDown(int x, int y, int button) {
    input::MouseButton(button, true, POINT{x, y}, false);
}
void MouseUp(int x, int y, int button) {
    input::MouseButton(button, false, POINT{x, y}, false);
}
void Click(int x, int y, int button) {
    MouseDown(x, y, button);
    MouseUp(x, y, button);
}
// A full click, then a second press flagged as a double click (last argument true), then the
// release.
void DoubleClick(int x, int y) {
    Click(x, y);
    input::MouseButton(0, true, POINT{x, y}, true);
    MouseUp(x, y);
}
void Wheel(int notches, int x, int y) {
    // Notches are scaled by WHEEL_DELTA: -2 notches send -240.
    input::Wheel(notches * WHEEL_DELTA, POINT{x, y});
}
HWND KeyboardWindow() {
    return Backend().KeyboardWindow();
}
void SwitchToAnotherProgram() {
    input::AppDeactivated();
}
// Each rectangle is reported as one sizing step, and the end of the size or move comes once after
// all of them.
void DragBorder(HWND hwnd, UINT edge, const std::vector<RECT>& steps) {
    for (const RECT& r : steps)
        input::Sizing(hwnd, edge, r);
    input::SizeMoveEnded(hwnd);
}

bool ReadWindow(HWND hwnd, TImage& image) {
    return detail::SurfaceImage(hwnd, image);
}

// Reads the screen through the GDI object behind the screen DC. If that object or its target
// surface is missing, it returns false. Otherwise it copies width × height 32-bit pixels. The DC
// is released on both paths.
bool ReadScreen(TImage& image) {
    HDC dc = GetDC(nullptr);
    auto d = gdi::LookupAs<gdi::CDCObj>(dc);
    if (!d || !d->m_target) {
        ReleaseDC(nullptr, dc);
        return false;
    }
    image.m_width = d->m_target->m_width;
    image.m_height = d->m_target->m_height;
    image.m_pixels.assign(d->m_target->Pixels32(),
                          d->m_target->Pixels32() + image.m_width * image.m_height);
    ReleaseDC(nullptr, dc);
    return true;
}

bool DumpPng(HWND hwnd, const std::string& path) {
    TImage image;
    // A null window dumps the whole screen instead of one window.
    if (!(hwnd ? ReadWindow(hwnd, image) : ReadScreen(image)))
        return false;
    return SavePng(image, path);
}

} // namespace headless

} // namespace plat
