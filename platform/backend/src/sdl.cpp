// The sdl back-end: top-level windows on the user's desktop through SDL2.
//
// SDL is used only on the thread that chose the back-end (the user-interface
// thread); message retrieval on that thread polls SDL's events every few
// milliseconds and turns them into the layer's input (backend.h). A window's
// surface is copied into the SDL window's framebuffer when it was drawn.
// Reading a window back asks the X server for the window's pixels, so a test
// sees what really reached the display.
#include "platform/backend.h"
#include "platform/utf.h"
#include "platform/clipboard.h"
#include "platform/dragdrop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace plat {

namespace {

UINT VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<UINT>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<UINT>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return VK_F1 + static_cast<UINT>(k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return VK_NUMPAD0 + 1 + static_cast<UINT>(k - SDLK_KP_1);
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    case SDLK_APPLICATION:
        return VK_APPS;
    default:
        return 0;
    }
}

class CSdl final : public IBackend {
public:
    const char* Name() const override { return "sdl"; }

    SIZE ScreenSize() const override {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
            return SIZE{mode.w, mode.h};
        return SIZE{1024, 768};
    }

    DWORD PollInterval() const override { return 10; }

    void Pump() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_WINDOWEVENT: {
                const HWND hwnd = Find(e.window.windowID);
                if (!hwnd)
                    break;
                switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    input::CloseRequested(hwnd);
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_MOVED:
                    PlacedByDesktop(hwnd);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    input::Activated(hwnd);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    input::Exposed(hwnd);
                    break;
                default:
                    break;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (UINT vk = VirtualKey(e.key.keysym.sym))
                    input::Key(vk, e.type == SDL_KEYDOWN);
                break;
            case SDL_TEXTEDITING:
                // An input method starts composing: the focus window sees the
                // input-method key first, as on the original desktop.
                if (e.edit.text[0] && !m_composing) {
                    m_composing = true;
                    input::Key(VK_PROCESSKEY, true);
                    input::Key(VK_PROCESSKEY, false);
                } else if (!e.edit.text[0]) {
                    m_composing = false;
                }
                break;
            case SDL_TEXTINPUT:
                m_composing = false;
                input::Text(Utf8ToUtf16(e.text.text));
                break;
            case SDL_MOUSEMOTION:
                input::MouseMove(ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                                   : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                         : 2;
                input::MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN,
                                   ScreenPoint(e.button.windowID, e.button.x, e.button.y),
                                   e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks == 2);
                break;
            }
            case SDL_MOUSEWHEEL: {
                POINT p;
                GetCursorPos(&p);
                input::Wheel(e.wheel.y * WHEEL_DELTA, p);
                break;
            }
            case SDL_DROPBEGIN:
                m_dropped.clear();
                break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    m_dropped.push_back(Utf8ToUtf16(e.drop.file));
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_DROPTEXT:
                if (e.drop.file) {
                    POINT p;
                    GetCursorPos(&p);
                    input::DropText(Utf8ToUtf16(e.drop.file), p);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_DROPCOMPLETE: {
                POINT p;
                GetCursorPos(&p);
                input::DropFiles(m_dropped, p);
                m_dropped.clear();
                break;
            }
            case SDL_CLIPBOARDUPDATE:
                // Without the desktop's owner-change events, losing the clipboard is all SDL
                // tells of another program's copy.
                if (!m_watch)
                    ClipboardTaken();
                break;
            default:
                break;
            }
        }
        EndQuietDrags();
        WatchClipboard();
    }

    void OnCreate(HWND hwnd, const RECT& r, const std::u16string& caption, DWORD style) override {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (style & WS_THICKFRAME)
            flags |= SDL_WINDOW_RESIZABLE;
        if ((style & WS_CAPTION) != WS_CAPTION)
            flags |= SDL_WINDOW_BORDERLESS;
        SDL_Window* w = SDL_CreateWindow(Utf16ToUtf8(caption).c_str(), r.left, r.top,
                                         std::max(1, static_cast<int>(r.right - r.left)),
                                         std::max(1, static_cast<int>(r.bottom - r.top)), flags);
        if (!w)
            return;
        m_windows[hwnd] = w;
        m_ids[SDL_GetWindowID(w)] = hwnd;
    }

    void OnDestroy(HWND hwnd) override {
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end())
            return;
        m_ids.erase(SDL_GetWindowID(it->second));
        m_drags.erase(hwnd);
        SDL_DestroyWindow(it->second);
        m_windows.erase(it);
    }

    void OnShow(HWND hwnd, bool visible) override {
        if (SDL_Window* w = Window(hwnd)) {
            if (visible) {
                // A window manager places a window it maps at its position hint, which the
                // desktop's window keeps from its creation: the hint follows the window.
                RECT r;
                GetWindowRect(hwnd, &r);
                PositionHint(w, r.left, r.top);
                SDL_ShowWindow(w);
                SDL_SetWindowPosition(w, r.left, r.top);
            } else {
                SDL_HideWindow(w);
            }
        }
    }

    void OnPlace(HWND hwnd, const RECT& r) override {
        if (SDL_Window* w = Window(hwnd)) {
            PositionHint(w, r.left, r.top);
            SDL_SetWindowPosition(w, r.left, r.top);
            SDL_SetWindowSize(w, std::max(1, static_cast<int>(r.right - r.left)),
                              std::max(1, static_cast<int>(r.bottom - r.top)));
        }
    }

    void OnActivate(HWND hwnd) override {
        // Without a window manager nobody else moves the keyboard: when the window that had
        // it goes, the keys would reach no window at all.
        SDL_Window* w = Window(hwnd);
        if (!w || SDL_GetKeyboardFocus() == w || !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN))
            return;
        SDL_RaiseWindow(w);
        SDL_SetWindowInputFocus(w);
    }

    HWND KeyboardWindow() override {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        return focus ? Find(SDL_GetWindowID(focus)) : nullptr;
    }

    void OnCaption(HWND hwnd, const std::u16string& caption) override {
        if (SDL_Window* w = Window(hwnd))
            SDL_SetWindowTitle(w, Utf16ToUtf8(caption).c_str());
    }

    void Present(HWND hwnd, const std::uint32_t* pixels, int width, int height) override {
        SDL_Window* w = Window(hwnd);
        if (!w)
            return;
        SDL_Surface* s = SDL_GetWindowSurface(w);
        if (!s)
            return;
        const int cw = std::min(width, s->w), ch = std::min(height, s->h);
        SDL_LockSurface(s);
        SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_RGB888, pixels, width * 4, s->format->format,
                          s->pixels, s->pitch);
        SDL_UnlockSurface(s);
        SDL_UpdateWindowSurface(w);
    }

    bool ReadBack(HWND hwnd, TImage& image) override {
        SDL_Window* w = Window(hwnd);
        if (!w)
            return false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11)
            return false;
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        Display* display = info.info.x11.display;
        XSync(display, False);
        XImage* x = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!x)
            return false;
        image.m_width = width;
        image.m_height = height;
        image.m_pixels.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int xx = 0; xx < width; ++xx)
                image.m_pixels[static_cast<std::size_t>(y) * width + xx] =
                    static_cast<std::uint32_t>(XGetPixel(x, xx, y)) & 0xFFFFFFu;
        XDestroyImage(x);
        return true;
    }

    void SetSystemClipboardText(const std::u16string& text) override {
        SDL_SetClipboardText(Utf16ToUtf8(text).c_str());
        NoteOwnClipboard();
    }

    void SetCursorShape(std::uintptr_t id) override {
        SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
        switch (id) {
        case 32513:
            shape = SDL_SYSTEM_CURSOR_IBEAM;
            break;
        case 32514:
            shape = SDL_SYSTEM_CURSOR_WAIT;
            break;
        case 32515:
            shape = SDL_SYSTEM_CURSOR_CROSSHAIR;
            break;
        case 32644:
            shape = SDL_SYSTEM_CURSOR_SIZEWE;
            break;
        case 32645:
            shape = SDL_SYSTEM_CURSOR_SIZENS;
            break;
        case 32646:
            shape = SDL_SYSTEM_CURSOR_SIZEALL;
            break;
        case 32648:
            shape = SDL_SYSTEM_CURSOR_NO;
            break;
        case 32649:
            shape = SDL_SYSTEM_CURSOR_HAND;
            break;
        case 32650:
            shape = SDL_SYSTEM_CURSOR_WAITARROW;
            break;
        default:
            break;
        }
        SDL_Cursor*& c = m_cursors[shape];
        if (!c)
            c = SDL_CreateSystemCursor(shape);
        if (c)
            SDL_SetCursor(c);
    }

    void TextInput(bool on) override {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }

    bool SystemClipboardText(std::u16string& out) override {
        if (m_watch) {
            if (XGetSelectionOwner(m_watch, m_clipboardAtom) == None)
                return false; // SDL would read the root window's old cut buffer instead
            if (m_outsideRead) {
                out = m_outsideText;
                return m_outsideHas;
            }
        }
        // SDL waits (pumping its events) up to a second for the owner's answer.
        std::u16string text;
        if (SDL_HasClipboardText()) {
            char* utf8 = SDL_GetClipboardText();
            if (utf8) {
                text = Utf8ToUtf16(utf8);
                SDL_free(utf8);
            }
        }
        // Kept until the owner changes, which the desktop tells: questions asked at every idle
        // moment then cost nothing.
        m_outsideRead = m_watch != nullptr;
        m_outsideHas = !text.empty();
        m_outsideText = text;
        out = text;
        return m_outsideHas;
    }

    /// Watches the owner of the desktop's clipboard on a connection of its own (XFixes), so
    /// that another program's copy is told at once, the same text again included.
    void StartClipboardWatch() {
        if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
            return;
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        int error = 0;
        if (!XFixesQueryExtension(d, &m_fixesEvent, &error)) {
            XCloseDisplay(d);
            return;
        }
        m_watch = d;
        m_clipboardAtom = XInternAtom(d, "CLIPBOARD", False);
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), m_clipboardAtom,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(d);
    }

private:
    SDL_Window* Window(HWND hwnd) {
        auto it = m_windows.find(hwnd);
        return it == m_windows.end() ? nullptr : it->second;
    }

    HWND Find(Uint32 id) {
        auto it = m_ids.find(id);
        return it == m_ids.end() ? nullptr : it->second;
    }

    /// Keeps the window manager's position hint of a window at (x, y).
    static void PositionHint(SDL_Window* w, int x, int y) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11)
            return;
        XSizeHints* hints = XAllocSizeHints();
        if (!hints)
            return;
        long supplied = 0;
        XGetWMNormalHints(info.info.x11.display, info.info.x11.window, hints, &supplied);
        hints->flags |= USPosition;
        hints->x = x;
        hints->y = y;
        XSetWMNormalHints(info.info.x11.display, info.info.x11.window, hints);
        XFree(hints);
    }

    /// The window manager moved or resized a window; a new size is a step of the user's drag
    /// of its border. Our own placements come back as events too; they match the layer's
    /// rectangle and pass.
    void PlacedByDesktop(HWND hwnd) {
        const RECT now = Placement(hwnd);
        RECT was;
        if (!GetWindowRect(hwnd, &was) || EqualRect(&now, &was))
            return;
        // The edges that moved while the opposite ones stayed are the dragged ones.
        const int h = now.left != was.left && now.right == was.right ? 1
                      : now.right - now.left != was.right - was.left ? 2
                                                                     : 0;
        const int v = now.top != was.top && now.bottom == was.bottom ? 1
                      : now.bottom - now.top != was.bottom - was.top ? 2
                                                                     : 0;
        static const UINT kEdges[3][3] = {{0, WMSZ_TOP, WMSZ_BOTTOM},
                                          {WMSZ_LEFT, WMSZ_TOPLEFT, WMSZ_BOTTOMLEFT},
                                          {WMSZ_RIGHT, WMSZ_TOPRIGHT, WMSZ_BOTTOMRIGHT}};
        if (!kEdges[h][v]) {
            input::Placed(hwnd, now);
            return;
        }
        m_drags[hwnd] = SDL_GetTicks();
        input::Sizing(hwnd, kEdges[h][v], now);
    }

    /// A drag of a border ends when its window was not resized for a while (the desktop does
    /// not say when the user lets go).
    void EndQuietDrags() {
        const Uint32 now = SDL_GetTicks();
        for (auto it = m_drags.begin(); it != m_drags.end();) {
            if (now - it->second < kDragQuietMs) {
                ++it;
                continue;
            }
            const HWND hwnd = it->first;
            it = m_drags.erase(it);
            input::SizeMoveEnded(hwnd);
        }
    }

    RECT Placement(HWND hwnd) {
        SDL_Window* w = Window(hwnd);
        int x = 0, y = 0, width = 0, height = 0;
        SDL_GetWindowPosition(w, &x, &y);
        SDL_GetWindowSize(w, &width, &height);
        return RECT{x, y, x + width, y + height};
    }

    POINT ScreenPoint(Uint32 id, int x, int y) {
        if (HWND hwnd = Find(id)) {
            const RECT r = Placement(hwnd);
            return POINT{r.left + x, r.top + y};
        }
        return POINT{x, y};
    }

    /// Remembers the clipboard's owner window after our own copy, so that its change event
    /// is not taken for another program's.
    void NoteOwnClipboard() {
        if (!m_watch || m_windows.empty())
            return;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(m_windows.begin()->second, &info) ||
            info.subsystem != SDL_SYSWM_X11)
            return;
        XSync(info.info.x11.display, False); // SDL's claim reaches the server first
        m_ownOwner = XGetSelectionOwner(m_watch, m_clipboardAtom);
        m_outsideRead = false;
    }

    void ClipboardTaken() {
        m_outsideRead = false;
        input::ClipboardChanged();
    }

    void WatchClipboard() {
        if (!m_watch)
            return;
        bool taken = false;
        while (XPending(m_watch)) {
            XEvent e;
            XNextEvent(m_watch, &e);
            if (e.type != m_fixesEvent + XFixesSelectionNotify)
                continue;
            const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
            if (n.subtype == XFixesSetSelectionOwnerNotify && n.owner != None &&
                n.owner == m_ownOwner)
                continue; // our own copy
            m_ownOwner = None;
            taken = true;
        }
        if (taken)
            ClipboardTaken();
    }

    static constexpr Uint32 kDragQuietMs = 250;
    std::map<HWND, SDL_Window*> m_windows;
    std::map<HWND, Uint32> m_drags; // windows whose border is being dragged: last step's time
    std::map<Uint32, HWND> m_ids;
    std::map<SDL_SystemCursor, SDL_Cursor*> m_cursors;
    // The desktop's clipboard: the owner watch (null without XFixes) and what was last read
    // of another program's text.
    Display* m_watch = nullptr;
    int m_fixesEvent = 0;
    Atom m_clipboardAtom = None;
    ::Window m_ownOwner = None;
    bool m_outsideRead = false;
    bool m_outsideHas = false;
    std::u16string m_outsideText;
    bool m_composing = false;
    std::vector<std::u16string> m_dropped; // files of the drop under way
};

} // namespace

namespace detail {

IBackend* MakeSdl(std::string& error) {
    // Without a display there is nothing to show windows on: no console or framebuffer drivers.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!(display && *display) && !(wayland && *wayland) && !(driver && *driver)) {
        error = "no display";
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_StartTextInput();
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_ENABLE);
    auto* sdl = new CSdl;
    sdl->StartClipboardWatch();
    return sdl;
}

} // namespace detail

} // namespace plat
