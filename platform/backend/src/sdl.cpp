// The sdl back-end: top-level windows on the user's desktop through SDL2.
//
// SDL is used only on the thread that chose the back-end (the user-interface
// thread); message retrieval on that thread polls SDL's events every few
// milliseconds and turns them into the layer's input (backend.h). A window's
// surface is copied into the SDL window's framebuffer when it was drawn.
// Reading a window back asks the X server for the window's pixels, so a test
// sees what really reached the display.
//
// SDL makes the windows and reports the input; the window's place, stacking and
// keyboard focus are kept here with Xlib, because SDL's own calls for them look
// up the window manager's frame (which may be gone), raise the window, or move
// the focus to every window they show. The layer's rectangles are client
// rectangles: the position hints carry static gravity, so that a window manager
// puts the client, not its frame, at the layer's place.
#include "platform/backend.h"
#include "platform/utf.h"
#include "platform/clipboard.h"
#include "platform/dragdrop.h"
#include "platform/resource.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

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

// A colour cursor from a registered cursor's packed DIB: 32 bits a pixel, uncompressed, its
// fourth byte the opacity (a picture with none at all is opaque). Null for any other picture.
SDL_Cursor* ColourCursor(const std::vector<BYTE>& dib, POINT hotSpot) {
    BITMAPINFOHEADER h{};
    if (dib.size() < sizeof h)
        return nullptr;
    std::memcpy(&h, dib.data(), sizeof h);
    if (h.biSize < sizeof h || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
        h.biWidth > 256 || h.biHeight == 0 || h.biHeight > 256 || h.biHeight < -256)
        return nullptr;
    const int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (dib.size() - h.biSize < row * static_cast<std::size_t>(height))
        return nullptr;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const int from = h.biHeight > 0 ? height - 1 - y : y;
        const BYTE* src = dib.data() + h.biSize + row * static_cast<std::size_t>(from);
        auto* dst = static_cast<Uint32*>(surface->pixels) +
                    static_cast<std::size_t>(y) * (static_cast<std::size_t>(surface->pitch) / 4);
        for (int x = 0; x < width; ++x, src += 4) {
            dst[x] = Uint32{src[3]} << 24 | Uint32{src[2]} << 16 | Uint32{src[1]} << 8 | src[0];
            anyAlpha = anyAlpha || src[3];
        }
    }
    if (!anyAlpha)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x] |= 0xFF000000u;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp<int>(hotSpot.x, 0, width - 1),
                                               std::clamp<int>(hotSpot.y, 0, height - 1));
    SDL_FreeSurface(surface);
    return cursor;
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
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // The framebuffer follows the window's new size: present it again.
                    input::Exposed(hwnd);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Where the keyboard went is asked once the desktop settled (below).
                    m_focusLostAt = std::max<Uint32>(1, SDL_GetTicks());
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    m_focusLostAt = 0;
                    input::AppActivated();
                    // Only the desktop's own choice activates: the focus this back-end gave
                    // (for the layer's activation) is already the layer's. An event that comes
                    // after the keyboard has moved on to another of the program's windows is
                    // an echo of an earlier change: followed, it would take the keyboard back,
                    // whose own echo would take it again, and two enabled windows (two boxes of
                    // one owner) would toss it between them for ever.
                    if (hwnd != m_focusGiven && TakesKeyboard(hwnd) && !FocusMovedOn(hwnd)) {
                        m_focusGiven = hwnd;
                        input::Activated(hwnd);
                    }
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    input::Exposed(hwnd);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    KeepShown(hwnd);
                    break;
                default:
                    break;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // A key pressed with Ctrl or Alt held is a command, never text: X still gives
                // such a key its character ("1" for Ctrl+1, "x" for Alt+X), which SDL reports
                // as text right after the key. AltGr (the mode switch) types text.
                m_chordKey = e.type == SDL_KEYDOWN && (e.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) &&
                             !(e.key.keysym.mod & KMOD_MODE);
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
                if (m_chordKey) {
                    m_chordKey = false;
                    break;
                }
                input::Text(Utf8ToUtf16(e.text.text));
                break;
            case SDL_MOUSEMOTION:
                input::MouseMove(MotionPointer(e.motion.windowID, e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                                   : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                         : 2;
                input::MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN,
                                   Pointer(e.button.windowID, e.button.x, e.button.y),
                                   e.type == SDL_MOUSEBUTTONDOWN && e.button.clicks == 2);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                input::Wheel(e.wheel.y * WHEEL_DELTA, Pointer(e.wheel.windowID, x, y));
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
            case SDL_SYSWMEVENT:
                if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    const XEvent& x = e.syswm.msg->msg.x11.event;
                    if (x.type == DestroyNotify)
                        DestroyedByDesktop(x.xdestroywindow.window);
                    // Every report of a window's place or size: the X server's, and the window
                    // manager's own (synthetic) ones, which tell of a moved frame. SDL reports
                    // a change only when it differs from its last report, and a window
                    // manager's report can come before the change itself, which SDL then
                    // leaves untold.
                    else if (x.type == ConfigureNotify) {
                        if (const HWND hwnd = Find(x.xconfigure.window))
                            PlacedByDesktop(hwnd);
                    } else if (x.type == PropertyNotify && m_display &&
                               x.xproperty.atom == Intern(kNetWmState)) {
                        if (const HWND hwnd = Find(x.xproperty.window))
                            StateByDesktop(hwnd);
                    }
                }
                break;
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
        for (auto& [hwnd, t] : m_windows) {
            if (t.m_unminimiseSince && t.m_shown && !t.m_gone)
                Unminimise(t);
            // A maximised state the layer asked for and kept until now (not one it took back
            // within the same step, as the switch to and from the mini window does).
            if (t.m_shown && !t.m_gone && t.m_maximized != t.m_asked)
                AskState(t);
        }
        WatchClipboard();
        NoteKeyboardLeft();
        for (auto& [hwnd, t] : m_windows)
            if (t.m_recheck && SDL_GetTicks() - t.m_placedAt >= kSettleMs) {
                PlacedByDesktop(hwnd);
                break; // the layer may have made or destroyed windows meanwhile
            }
    }

    void OnCreate(HWND hwnd, const RECT& r, const std::u16string& caption,
                  const TWindowDesc& desc) override {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (desc.m_kind == EWindowKind::Tooltip)
            flags |= SDL_WINDOW_TOOLTIP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        else if (desc.m_kind == EWindowKind::PopupMenu)
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        else {
            if (desc.m_resizable)
                flags |= SDL_WINDOW_RESIZABLE;
            if (!desc.m_decorated)
                flags |= SDL_WINDOW_BORDERLESS;
        }
        SDL_Window* w = SDL_CreateWindow(Utf16ToUtf8(caption).c_str(), r.left, r.top,
                                         std::max(1, static_cast<int>(r.right - r.left)),
                                         std::max(1, static_cast<int>(r.bottom - r.top)), flags);
        if (!w)
            return;
        TWin& t = m_windows[hwnd];
        t.m_sdl = w;
        t.m_desc = desc;
        t.m_rect = r;
        t.m_normal = r;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
            m_display = info.info.x11.display;
            t.m_x = info.info.x11.window;
            m_xids[t.m_x] = hwnd;
            // An owned window stays above its owner and goes with it.
            if (const TWin* owner = Win(desc.m_owner); owner && owner->m_x && Framed(desc.m_kind))
                XSetTransientForHint(m_display, t.m_x, owner->m_x);
            if (Framed(desc.m_kind))
                SetFrameFunctions(t);
        }
        if (desc.m_topmost && Framed(desc.m_kind)) {
            SDL_SetWindowAlwaysOnTop(w, SDL_TRUE);
            t.m_topmost = true;
        }
        m_ids[SDL_GetWindowID(w)] = hwnd;
    }

    void OnDestroy(HWND hwnd) override {
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end())
            return;
        if (it->second.m_shown)
            OnShow(hwnd, false);
        // SDL hides a window it takes for shown before destroying it, and waits for the report:
        // the unmapping of a window another client destroyed is taken in first.
        if (it->second.m_gone)
            SDL_PumpEvents();
        m_ids.erase(SDL_GetWindowID(it->second.m_sdl));
        m_xids.erase(it->second.m_x);
        m_drags.erase(hwnd);
        SDL_DestroyWindow(it->second.m_sdl);
        m_windows.erase(it);
        if (m_focusGiven == hwnd)
            m_focusGiven = nullptr;
    }

    void OnShow(HWND hwnd, bool visible) override {
        TWin* t = Win(hwnd);
        if (!t || t->m_shown == visible)
            return;
        // SDL waits, without a deadline, for the X server's report that it mapped or unmapped
        // the window, which never comes for a window another client destroyed.
        if (!t->m_gone && !StillThere(hwnd))
            t = Win(hwnd);
        if (t->m_gone) {
            t->m_shown = visible;
            return;
        }
        if (visible) {
            // The window manager maps the window where the hints say, with its client at the
            // layer's place; without one, the window is already there. A maximised window is
            // mapped maximised.
            ApplyGeometry(*t);
            if (Framed(t->m_desc.m_kind) && m_display && t->m_x) {
                WriteState(*t, t->m_maximized);
                t->m_asked = t->m_wmMaximized = t->m_maximized;
            }
            t->m_shown = true;
            t->m_frameWaited = false;
            if (!Framed(t->m_desc.m_kind) && m_display && t->m_x) {
                // A pop-up menu or tip is mapped here, not by SDL: without a window manager
                // SDL gives the keyboard to every window it shows, and the keyboard taken back
                // from the pop-up at once still made SDL release every key held and press the
                // held modifiers again, once for each window the focus passed. Alt held over
                // Alt+O so came as a second Alt press, which closed the menu it had opened.
                // The window is override-redirect: the X server maps it at once.
                XMapRaised(m_display, t->m_x);
            } else {
                const ::Window had = XFocus();
                SDL_ShowWindow(t->m_sdl);
                // Without a window manager SDL gives the keyboard to every window it shows;
                // the window the layer activates takes it (OnActivate), others leave it where
                // it was.
                if (m_display && had && XFocus() != had && m_xids.count(had))
                    XSetInputFocus(m_display, had, RevertToParent, CurrentTime);
            }
            RaisePopups();
        } else {
            // The keyboard moves on before the window goes, so that it never falls to nothing.
            if (m_display && t->m_x && XFocus() == t->m_x) {
                if (TWin* next = NextKeyboardWindow(hwnd)) {
                    XSetInputFocus(m_display, next->m_x, RevertToParent, CurrentTime);
                    m_focusGiven = Find(next->m_x);
                }
            }
            // The frame is read while the window still has it (a hidden window is docked
            // and placed by it).
            if (Framed(t->m_desc.m_kind) && t->m_desc.m_decorated && m_display && t->m_x &&
                IsFramed(*t))
                KeepFrame(*t);
            t->m_shown = false;
            t->m_unminimiseSince = 0;
            // A pop-up that this back-end mapped is unmapped by it too (SDL may not have seen
            // it shown yet, and would leave it on the screen).
            if (!Framed(t->m_desc.m_kind) && m_display && t->m_x)
                XUnmapWindow(m_display, t->m_x);
            else
                SDL_HideWindow(t->m_sdl);
        }
        if (m_display)
            XFlush(m_display);
    }

    void OnPlace(HWND hwnd, const RECT& r) override {
        TWin* t = Win(hwnd);
        if (!t)
            return;
        t->m_rect = r;
        if (!t->m_maximized)
            t->m_normal = r;
        // The desktop's own placement of the window, taken by the layer, is already where the
        // X server has it.
        if (m_desktopPlacing && m_desktopPlacing->m_hwnd == hwnd &&
            EqualRect(&m_desktopPlacing->m_rect, &r))
            return;
        // A hidden window's place is applied when it is shown: a window manager may still be
        // handing the unmapped window back to the root and would move it once more. A window
        // manager sizes a maximised window itself, and takes its place before the maximise for
        // its restore.
        if (t->m_shown && !(t->m_maximized && m_display && WindowManagerRuns()))
            ApplyGeometry(*t);
    }

    void OnMaximize(HWND hwnd, bool maximized) override {
        // Asked at the next pump: the switches to and from the mini window maximise a window
        // and restore it within one step, which the desktop need not see.
        if (TWin* t = Win(hwnd); t && Framed(t->m_desc.m_kind))
            t->m_maximized = maximized;
    }

    void OnActivate(HWND hwnd) override {
        TWin* t = Win(hwnd);
        if (!t || !t->m_shown || !m_display || !t->m_x)
            return;
        // A pop-up menu or tip never takes the keyboard: the frame keeps it, and the layer
        // routes the keys to the pop-up.
        if (!Framed(t->m_desc.m_kind))
            return;
        m_focusGiven = hwnd;
        if (XFocus() != t->m_x) {
            AskWindowManagerToActivate(*t);
            XSetInputFocus(m_display, t->m_x, RevertToParent, CurrentTime);
        }
        RaisePopups();
        XFlush(m_display);
    }

    HWND KeyboardWindow() override {
        const ::Window focus = XFocus();
        auto it = m_xids.find(focus);
        return it == m_xids.end() ? nullptr : it->second;
    }

    void Restack(const std::vector<HWND>& shownTopFirst) override {
        m_stacking = shownTopFirst;
        if (!m_display)
            return;
        for (HWND h : shownTopFirst)
            if (TWin* t = Win(h); t && !t->m_gone && Framed(t->m_desc.m_kind)) {
                const bool topmost = (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                if (topmost != t->m_topmost) {
                    SDL_SetWindowAlwaysOnTop(t->m_sdl, topmost ? SDL_TRUE : SDL_FALSE);
                    t->m_topmost = topmost;
                }
            }
        // Windows that are the root's own children (all of them without a window manager,
        // the pop-ups with one) are stacked here, bottom first; a window manager stacks the
        // windows it frames.
        const ::Window root = DefaultRootWindow(m_display);
        for (auto it = shownTopFirst.rbegin(); it != shownTopFirst.rend(); ++it)
            if (TWin* t = Win(*it); t && t->m_x && ParentOf(t->m_x) == root)
                XRaiseWindow(m_display, t->m_x);
        XFlush(m_display);
    }

    void OnLimits(HWND hwnd, SIZE minimum, SIZE maximum) override {
        TWin* t = Win(hwnd);
        if (!t || (t->m_min.cx == minimum.cx && t->m_min.cy == minimum.cy &&
                   t->m_max.cx == maximum.cx && t->m_max.cy == maximum.cy))
            return;
        t->m_min = minimum;
        t->m_max = maximum;
        if (t->m_shown)
            SetHints(*t);
    }

    RECT FrameExtents(HWND hwnd) override {
        if (!hwnd)
            return m_lastFrame;
        TWin* t = Win(hwnd);
        if (!t || !Framed(t->m_desc.m_kind) || !t->m_desc.m_decorated)
            return RECT{0, 0, 0, 0};
        // A window the window manager frames tells its frame. The manager lets a hidden
        // window go and sets its frame to zeros then: a hidden window keeps the frame it had,
        // and one never framed asks the manager for the frame it would get. A shown window
        // not yet framed waits for its frame.
        const bool manager = m_display && t->m_x && WindowManagerRuns();
        if (manager && (t->m_shown ? WaitUntilFramed(*t)
                                   : !t->m_frameKnown && !t->m_frameAsked && AskFrame(*t)))
            KeepFrame(*t);
        if (t->m_frameKnown)
            return t->m_frame;
        return manager ? m_lastFrame : RECT{0, 0, 0, 0};
    }

    RECT WorkArea() override {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
            return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
        const SIZE screen = ScreenSize();
        return RECT{0, 0, screen.cx, screen.cy};
    }

    void OnCaption(HWND hwnd, const std::u16string& caption) override {
        if (SDL_Window* w = LiveWindow(hwnd))
            SDL_SetWindowTitle(w, Utf16ToUtf8(caption).c_str());
    }

    void Present(HWND hwnd, const std::uint32_t* pixels, int width, int height) override {
        SDL_Window* w = LiveWindow(hwnd);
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
        SDL_Window* w = LiveWindow(hwnd);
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
        // A cursor of the program's own resources: its picture, made once.
        const auto handle = reinterpret_cast<HCURSOR>(id);
        if (const std::vector<BYTE>* dib = CursorImage(handle)) {
            auto [it, made] = m_ownCursors.try_emplace(id, nullptr);
            if (made)
                it->second = ColourCursor(*dib, CursorHotSpot(handle));
            if (it->second) {
                SDL_SetCursor(it->second);
                return;
            }
        }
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
    struct TWin {
        SDL_Window* m_sdl = nullptr;
        ::Window m_x = 0;
        TWindowDesc m_desc;
        RECT m_rect{};   // the layer's client rectangle
        RECT m_normal{}; // its last rectangle while not maximised
        bool m_shown = false;
        bool m_topmost = false;
        SIZE m_min{0, 0}; // size limits (zeros: none told)
        SIZE m_max{0, 0};
        Uint32 m_placedAt = 0;    // when this back-end last placed it (SDL ticks)
        bool m_recheck = false;   // a report came before the placement settled
        RECT m_frame{0, 0, 0, 0}; // the window manager's frame, as last read while framed
        bool m_frameKnown = false;
        bool m_frameAsked = false;    // the manager was asked for the frame of the hidden window
        bool m_frameWaited = false;   // shown, it was waited for in vain
        bool m_gone = false;          // another client destroyed the X window
        Uint32 m_unminimiseSince = 0; // minimised without a minimise box: since when (ticks)
        bool m_maximized = false;     // the layer's state: maximised
        bool m_asked = false;         // the state last asked of the desktop
        bool m_wmMaximized = false;   // the window manager's state, as last read
        bool m_stateReport = false;   // the window manager changed the state: told once settled
    };

    static bool Framed(EWindowKind kind) {
        return kind == EWindowKind::Normal || kind == EWindowKind::Dialog;
    }

    TWin* Win(HWND hwnd) {
        auto it = m_windows.find(hwnd);
        return it == m_windows.end() ? nullptr : &it->second;
    }

    SDL_Window* Window(HWND hwnd) {
        TWin* t = Win(hwnd);
        return t ? t->m_sdl : nullptr;
    }

    /// The SDL window of a window whose X window is still there.
    SDL_Window* LiveWindow(HWND hwnd) {
        TWin* t = Win(hwnd);
        return t && !t->m_gone ? t->m_sdl : nullptr;
    }

    /// Another client destroyed one of our X windows (a window manager's or xdotool's kill of
    /// the window, not of the connection). The window is the layer's still; nothing reaches the
    /// dead X window again, and the layer hears a close request, as from the window's close
    /// button: a frame ends the program as its close does, a box ends as its cancel does.
    void DestroyedByDesktop(::Window x) {
        const HWND hwnd = Find(x);
        TWin* t = Win(hwnd);
        if (!t || t->m_gone)
            return;
        t->m_gone = true;
        m_xids.erase(x);
        t->m_x = 0;
        if (m_focusGiven == hwnd)
            m_focusGiven = nullptr;
        input::CloseRequested(hwnd);
    }

    /// Asks the X server whether a window's X window is still there (its destruction may not
    /// have been reported yet); one that is gone is taken as destroyed by the desktop.
    bool StillThere(HWND hwnd) {
        TWin* t = Win(hwnd);
        if (!t || !m_display || !t->m_x)
            return t != nullptr;
        XSync(m_display, False); // errors of earlier requests go to the usual handler
        XErrorHandler usual = XSetErrorHandler(&IgnoreXError);
        XWindowAttributes a{};
        const bool there = XGetWindowAttributes(m_display, t->m_x, &a) != 0;
        XSetErrorHandler(usual);
        if (!there)
            DestroyedByDesktop(t->m_x);
        return there;
    }

    static int IgnoreXError(Display*, XErrorEvent*) { return 0; }

    HWND Find(Uint32 id) {
        auto it = m_ids.find(id);
        return it == m_ids.end() ? nullptr : it->second;
    }

    HWND Find(::Window x) {
        auto it = m_xids.find(x);
        return it == m_xids.end() ? nullptr : it->second;
    }

    bool TakesKeyboard(HWND hwnd) {
        TWin* t = Win(hwnd);
        return t && Framed(t->m_desc.m_kind);
    }

    /// Tells whether the keyboard is now in another of the program's windows than hwnd.
    bool FocusMovedOn(HWND hwnd) {
        const HWND now = KeyboardWindow();
        return now && now != hwnd;
    }

    /// The X window that has the keyboard (0 for none or the pointer's window).
    ::Window XFocus() const {
        if (!m_display)
            return 0;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == PointerRoot ? 0 : focus;
    }

    ::Window ParentOf(::Window x) const {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, x, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        return parent;
    }

    /// A window of the program lost the keyboard a while ago and none of them has it now:
    /// another program took it, and the program is told that it is no longer active.
    void NoteKeyboardLeft() {
        if (!m_focusLostAt || SDL_GetTicks() - m_focusLostAt < kFocusSettleMs)
            return;
        m_focusLostAt = 0;
        if (!KeyboardWindow())
            input::AppDeactivated();
    }

    /// The shown window, other than `leaving`, that takes the keyboard next: its owner, else
    /// the topmost of the stacking order.
    TWin* NextKeyboardWindow(HWND leaving) {
        TWin* t = Win(leaving);
        if (t && t->m_desc.m_owner)
            if (TWin* owner = Win(t->m_desc.m_owner); owner && owner->m_shown && owner->m_x)
                return owner;
        for (HWND h : m_stacking)
            if (TWin* n = Win(h);
                h != leaving && n && n->m_shown && n->m_x && Framed(n->m_desc.m_kind))
                return n;
        return nullptr;
    }

    /// Keeps shown pop-ups above the windows a window manager frames (and raises).
    void RaisePopups() {
        if (!m_display)
            return;
        for (auto it = m_stacking.rbegin(); it != m_stacking.rend(); ++it)
            if (TWin* t = Win(*it); t && t->m_shown && t->m_x && !Framed(t->m_desc.m_kind))
                XRaiseWindow(m_display, t->m_x);
    }

    /// Tells a window manager which of its caption's functions the window offers, as its
    /// styles do (a box has no minimise or maximise button: minimised, a modal box would leave
    /// its disabled owner on the screen with nothing to answer), and that an owned window with
    /// a caption is a dialog. Set before the window is first mapped.
    void SetFrameFunctions(const TWin& t) {
        enum : unsigned long {
            kFunctions = 1,
            kDecorations = 2, // which fields hold
            kResize = 2,
            kMove = 4,
            kMinimize = 8,
            kMaximize = 16,
            kClose = 32,
        };
        const TWindowDesc& d = t.m_desc;
        unsigned long functions = kMove;
        if (d.m_resizable)
            functions |= kResize;
        if (d.m_minimizeBox)
            functions |= kMinimize;
        if (d.m_maximizeBox && d.m_resizable)
            functions |= kMaximize;
        if (d.m_closeBox)
            functions |= kClose;
        const long hints[5] = {static_cast<long>(kFunctions | kDecorations),
                               static_cast<long>(functions), d.m_decorated ? 1L : 0L, 0, 0};
        const Atom motif = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
        XChangeProperty(m_display, t.m_x, motif, motif, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 5);
        if (d.m_kind == EWindowKind::Dialog) {
            const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
            XChangeProperty(m_display, t.m_x, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False),
                            XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&type), 1);
        }
    }

    /// Undoes a window manager's minimising of a window without a minimise box (a modal box,
    /// which the window manager hides together with its owner): some window managers offer to
    /// minimise every framed window whatever its hints say. Openbox 3.6 takes the minimise
    /// function away only from menus and toolbars (by window type, never from a dialog) and
    /// ignores the minimise and maximise functions of _MOTIF_WM_HINTS; it takes maximise away
    /// only from a window it may not resize (its size held by SetHints, or no resize function).
    void KeepShown(HWND hwnd) {
        TWin* t = Win(hwnd);
        if (!t || !t->m_x || !t->m_shown || !Framed(t->m_desc.m_kind) || t->m_desc.m_minimizeBox)
            return;
        t->m_unminimiseSince = std::max<Uint32>(1, SDL_GetTicks());
        Unminimise(*t);
    }

    /// Mapping an iconic window asks the window manager to bring it (and the owner it
    /// iconified with it) back. The window manager may tell that it minimised a window before
    /// it unmapped it (openbox sets the state first), and mapping a window still mapped asks
    /// nothing: the request waits until the window is unmapped, a while at most.
    void Unminimise(TWin& t) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(m_display, t.m_x, &a) && a.map_state != IsUnmapped &&
            SDL_GetTicks() - t.m_unminimiseSince < kUnminimiseWaitMs)
            return;
        t.m_unminimiseSince = 0;
        XMapRaised(m_display, t.m_x);
        XFlush(m_display);
    }

    /// Asks a window manager, when one runs, to activate (raise and focus) a window it frames.
    void AskWindowManagerToActivate(const TWin& t) {
        if (!t.m_x || ParentOf(t.m_x) == DefaultRootWindow(m_display))
            return; // not framed: nobody to ask
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = t.m_x;
        e.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1; // from an application
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    static constexpr const char* kNetWmState = "_NET_WM_STATE";

    ::Atom Intern(const char* name) const { return XInternAtom(m_display, name, False); }

    /// The states of a window's _NET_WM_STATE.
    std::vector<long> States(::Window x) const {
        std::vector<long> states;
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, x, Intern(kNetWmState), 0, 64, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data && type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const long*>(data);
            states.assign(atoms, atoms + count);
        }
        if (data)
            XFree(data);
        return states;
    }

    /// Whether a window's _NET_WM_STATE says maximised (both ways).
    bool ReadMaximized(::Window x) const {
        const std::vector<long> states = States(x);
        const auto has = [&](const char* name) {
            return std::count(states.begin(), states.end(), static_cast<long>(Intern(name))) > 0;
        };
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    /// Writes the maximised state into a window's _NET_WM_STATE, keeping its other states: read
    /// by a window manager when it maps the window, and the desktop's record where none runs.
    void WriteState(const TWin& t, bool maximized) const {
        const long vert = static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_VERT"));
        const long horz = static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_HORZ"));
        std::vector<long> states = States(t.m_x);
        states.erase(std::remove_if(states.begin(), states.end(),
                                    [&](long a) { return a == vert || a == horz; }),
                     states.end());
        if (maximized) {
            states.push_back(vert);
            states.push_back(horz);
        }
        XChangeProperty(m_display, t.m_x, Intern(kNetWmState), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
    }

    /// Asks the desktop for the layer's maximised state of a shown window: a window manager by
    /// its request (_NET_WM_STATE), which it answers by sizing the window; without one the
    /// window's state is written and the layer's rectangle stands. A window manager restores a
    /// window to its own idea of the normal place: the layer's follows.
    void AskState(TWin& t) {
        t.m_asked = t.m_maximized;
        if (!m_display || !t.m_x)
            return;
        if (!WindowManagerRuns()) {
            WriteState(t, t.m_maximized);
            t.m_wmMaximized = t.m_maximized;
        } else {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = t.m_x;
            e.xclient.message_type = Intern(kNetWmState);
            e.xclient.format = 32;
            e.xclient.data.l[0] = t.m_maximized ? 1 : 0; // add, remove
            e.xclient.data.l[1] = static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_VERT"));
            e.xclient.data.l[2] = static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_HORZ"));
            e.xclient.data.l[3] = 1; // from an application
            XSendEvent(m_display, DefaultRootWindow(m_display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &e);
            if (!t.m_maximized)
                ApplyGeometry(t);
        }
        XFlush(m_display);
    }

    /// The window manager changed a shown window's _NET_WM_STATE. A change to a maximised state
    /// other than the one last asked for is the user's (the window manager's maximise button):
    /// the layer hears of it with the place it comes with, once that settled. A change to the
    /// state asked for answers the request.
    void StateByDesktop(HWND hwnd) {
        TWin* t = Win(hwnd);
        if (!t || !t->m_shown || t->m_gone || !t->m_x || !Framed(t->m_desc.m_kind) ||
            !WindowManagerRuns())
            return;
        const bool now = ReadMaximized(t->m_x);
        if (now == t->m_wmMaximized)
            return;
        t->m_wmMaximized = now;
        if (now == t->m_asked || t->m_asked != t->m_maximized)
            return;
        t->m_maximized = t->m_asked = now;
        t->m_stateReport = true;
        t->m_recheck = true;
        t->m_placedAt = SDL_GetTicks();
    }

    /// The window manager's position and size hints of a window: its client at the layer's
    /// place (static gravity), its size limits when resizable, else its size held.
    void SetHints(const TWin& t) {
        if (!m_display || !t.m_x)
            return;
        XSizeHints* hints = XAllocSizeHints();
        if (!hints)
            return;
        const RECT& r = Geometry(t);
        const int width = std::max(1, static_cast<int>(r.right - r.left));
        const int height = std::max(1, static_cast<int>(r.bottom - r.top));
        hints->flags = USPosition | USSize | PWinGravity;
        hints->x = r.left;
        hints->y = r.top;
        hints->width = width;
        hints->height = height;
        hints->win_gravity = StaticGravity;
        if (!t.m_desc.m_resizable) {
            hints->flags |= PMinSize | PMaxSize;
            hints->min_width = hints->max_width = width;
            hints->min_height = hints->max_height = height;
        } else if (t.m_min.cx > 0 || t.m_min.cy > 0) {
            hints->flags |= PMinSize;
            hints->min_width = std::max<int>(1, t.m_min.cx);
            hints->min_height = std::max<int>(1, t.m_min.cy);
            if (t.m_max.cx > 0 && t.m_max.cy > 0 && t.m_max.cx < 0x7FFF && t.m_max.cy < 0x7FFF) {
                hints->flags |= PMaxSize;
                hints->max_width = t.m_max.cx;
                hints->max_height = t.m_max.cy;
            }
        }
        XSetWMNormalHints(m_display, t.m_x, hints);
        XFree(hints);
    }

    /// Puts a window's client at the layer's rectangle.
    void ApplyGeometry(TWin& t) {
        if (!m_display || !t.m_x)
            return;
        SetHints(t);
        t.m_placedAt = SDL_GetTicks();
        const RECT& r = Geometry(t);
        XMoveResizeWindow(m_display, t.m_x, r.left, r.top,
                          static_cast<unsigned>(std::max(1, int(r.right - r.left))),
                          static_cast<unsigned>(std::max(1, int(r.bottom - r.top))));
    }

    /// Where the back-end puts a window: the layer's rectangle, or for a window a window manager
    /// maximises, the normal place it restores the window to.
    const RECT& Geometry(const TWin& t) const {
        return t.m_maximized && WindowManagerRuns() ? t.m_normal : t.m_rect;
    }

    /// `_NET_FRAME_EXTENTS` of a window; FALSE when the window manager set none.
    bool ReadFrameExtents(::Window x, RECT& extents) const {
        if (!m_display || !x)
            return false;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom property = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        if (XGetWindowProperty(m_display, x, property, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        const bool ok = data && type == XA_CARDINAL && format == 32 && count == 4;
        if (ok) {
            const long* v = reinterpret_cast<const long*>(data);
            extents = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[2]),
                           static_cast<LONG>(v[1]), static_cast<LONG>(v[3])};
        }
        if (data)
            XFree(data);
        return ok;
    }

    /// A window manager runs: the root names its supporting window.
    bool WindowManagerRuns() const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
        const bool runs =
            XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && type == XA_WINDOW && count == 1;
        if (data)
            XFree(data);
        return runs;
    }

    /// The window manager frames the window now (it took it out of the root).
    bool IsFramed(const TWin& t) const {
        const ::Window parent = ParentOf(t.m_x);
        return parent && parent != DefaultRootWindow(m_display);
    }

    /// Reads the frame of a framed window into `m_frame`.
    void KeepFrame(TWin& t) {
        RECT extents;
        if (!ReadFrameExtents(t.m_x, extents))
            return;
        t.m_frame = extents;
        t.m_frameKnown = true;
        m_lastFrame = extents;
    }

    /// The window manager framed a shown window: it took it out of the root, or (a manager
    /// that leaves its windows in the root) gave it a frame.
    bool HasFrame(const TWin& t) const {
        if (IsFramed(t))
            return true;
        RECT extents;
        return ReadFrameExtents(t.m_x, extents) &&
               (extents.left || extents.top || extents.right || extents.bottom);
    }

    /// Waits until the window manager framed a shown window: a while at most, and once each
    /// time the window is shown. True when it did.
    bool WaitUntilFramed(TWin& t) {
        if (t.m_frameWaited)
            return HasFrame(t);
        const Uint32 start = SDL_GetTicks();
        for (;;) {
            if (HasFrame(t))
                return true;
            if (SDL_GetTicks() - start >= kFrameWaitMs) {
                t.m_frameWaited = true;
                return false;
            }
            SDL_Delay(5);
        }
    }

    /// Asks the window manager the frame a window not shown would get
    /// (`_NET_REQUEST_FRAME_EXTENTS`) and waits (a while at most) for its answer.
    bool AskFrame(TWin& t) const {
        t.m_frameAsked = true;
        const Atom property = XInternAtom(m_display, "_NET_FRAME_EXTENTS", False);
        XDeleteProperty(m_display, t.m_x, property);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = t.m_x;
        e.xclient.message_type = XInternAtom(m_display, "_NET_REQUEST_FRAME_EXTENTS", False);
        e.xclient.format = 32;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(m_display);
        const Uint32 start = SDL_GetTicks();
        RECT extents;
        for (;;) {
            if (ReadFrameExtents(t.m_x, extents))
                return true;
            if (SDL_GetTicks() - start >= kFrameWaitMs)
                return false;
            SDL_Delay(5);
        }
    }

    /// The window manager moved or resized a window; a new size is a step of the user's drag
    /// of its border. Our own placements come back as events too; they match the layer's
    /// rectangle and pass.
    void PlacedByDesktop(HWND hwnd) {
        TWin* t = Win(hwnd);
        if (!t || !t->m_shown)
            return;
        // Reports that come while the window manager still works on our own placement may
        // show where the window was: they are looked at again once it settled.
        if (SDL_GetTicks() - t->m_placedAt < kSettleMs) {
            t->m_recheck = true;
            return;
        }
        t->m_recheck = false;
        const RECT now = Placement(hwnd);
        if (t->m_stateReport) {
            // The window manager maximised or restored the window and placed it.
            t->m_stateReport = false;
            t->m_rect = now;
            if (!t->m_maximized)
                t->m_normal = now;
            const TDesktopPlacing placing{hwnd, now};
            const TDesktopPlacing* outer = m_desktopPlacing;
            m_desktopPlacing = &placing;
            input::ShowState(hwnd, t->m_maximized, now);
            m_desktopPlacing = outer;
            return;
        }
        RECT was;
        if (!GetWindowRect(hwnd, &was) || EqualRect(&now, &was))
            return;
        t->m_rect = now;
        if (!t->m_maximized)
            t->m_normal = now;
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
        // The layer places the window where the desktop says; that placement is not sent
        // back (OnPlace). A report can show a step of the window manager's own change (the
        // restored place of a maximised window with its maximised size): sent back, it
        // would be a request of its own, granted after the change ended.
        const TDesktopPlacing placing{hwnd, now};
        const TDesktopPlacing* outer = m_desktopPlacing;
        m_desktopPlacing = &placing;
        // A maximised window's new size is the window manager's, not a drag of its border.
        if (!kEdges[h][v] || t->m_maximized) {
            input::Placed(hwnd, now);
        } else {
            m_drags[hwnd] = SDL_GetTicks();
            input::Sizing(hwnd, kEdges[h][v], now);
        }
        m_desktopPlacing = outer;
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

    /// Where a window's client is on the screen now, as the X server has it.
    RECT Placement(HWND hwnd) {
        TWin* t = Win(hwnd);
        if (!t)
            return RECT{};
        if (!m_display || !t->m_x)
            return t->m_rect;
        int x = 0, y = 0;
        ::Window child = 0;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, t->m_x, &a) ||
            !XTranslateCoordinates(m_display, t->m_x, DefaultRootWindow(m_display), 0, 0, &x, &y,
                                   &child))
            return t->m_rect;
        return RECT{x, y, x + a.width, y + a.height};
    }

    /// A pointer report: the window X chose and the point in it, with the screen point.
    input::TPointer Pointer(Uint32 id, int x, int y) {
        input::TPointer p;
        p.m_topLevel = Find(id);
        p.m_client = POINT{x, y};
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        p.m_screen = POINT{gx, gy};
        return p;
    }

    /// A motion report. SDL gives the first motion in a window that is shown under the resting
    /// pointer (the main window back from the mini window) the point it had in the window the
    /// pointer was in before, and then one from its own idea of the window's place (and its
    /// global pointer state lags behind): the pointer's place on the screen is asked of the X
    /// server instead, and the point in the window is taken from the place the layer gave the
    /// window. Not from the X server's window: a window manager moves a window it frames when it
    /// gets to the request, so a window the layer placed a few times in a row (the main window
    /// back from the mini window passes its maximised and docked places) may still stand at an
    /// earlier place, and the resting pointer would seem to be over what lay there (the menu
    /// buttons, lit with the pointer far away).
    input::TPointer MotionPointer(Uint32 id, int x, int y) {
        input::TPointer p = Pointer(id, x, y);
        const TWin* t = Win(p.m_topLevel);
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (t && t->m_x && m_display &&
            XQueryPointer(m_display, t->m_x, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
            p.m_client = POINT{rx - t->m_rect.left, ry - t->m_rect.top};
            p.m_screen = POINT{rx, ry};
        }
        return p;
    }

    /// Remembers the clipboard's owner window after our own copy, so that its change event
    /// is not taken for another program's.
    void NoteOwnClipboard() {
        if (!m_watch || !m_display)
            return;
        XSync(m_display, False); // SDL's claim reaches the server first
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
    static constexpr Uint32 kSettleMs = 200;
    /// How long after a window lost the keyboard the back-end asks where it went (a focus
    /// moving between the program's own windows passes through none of them).
    static constexpr Uint32 kFocusSettleMs = 60;
    static constexpr Uint32 kFrameWaitMs = 500; // the longest wait for a window manager's frame
    static constexpr Uint32 kUnminimiseWaitMs = 500; // for a minimised window to be unmapped
    Display* m_display = nullptr;
    std::map<HWND, TWin> m_windows;
    std::map<::Window, HWND> m_xids;
    std::vector<HWND> m_stacking;   // shown windows, top first, as the layer last told
    HWND m_focusGiven = nullptr;    // the window this back-end last gave the keyboard
    Uint32 m_focusLostAt = 0;       // when a window of the program last lost the keyboard
    RECT m_lastFrame{0, 0, 0, 0};   // the frame extents last read from any window
    std::map<HWND, Uint32> m_drags; // windows whose border is being dragged: last step's time
    /// A window the desktop placed, while the layer takes that placement in.
    struct TDesktopPlacing {
        HWND m_hwnd;
        RECT m_rect;
    };
    const TDesktopPlacing* m_desktopPlacing = nullptr;
    std::map<Uint32, HWND> m_ids;
    std::map<SDL_SystemCursor, SDL_Cursor*> m_cursors;
    std::map<std::uintptr_t, SDL_Cursor*> m_ownCursors; // null: the picture was unusable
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
    bool m_chordKey = false; // the last key went down with Ctrl or Alt held: its text is dropped
    std::vector<std::u16string> m_dropped; // files of the drop under way
};

} // namespace

namespace detail {

int NoteXError(Display* display, XErrorEvent* error) {
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vardelin: X error ignored: %s (request %d.%d, resource 0x%lx)\n", text,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

// The connection to the X server is lost: Xlib would end the program at once (its default
// handler exits when this one returns). The program's handler does what needs no display, then
// the process ends without running exit's handlers or destructors, which would reach SDL and X.
int EndWithoutDisplay(Display*) {
    static std::atomic_flag s_once = ATOMIC_FLAG_INIT;
    if (s_once.test_and_set())
        _exit(1); // the handler reached the display all the same
    static const char kLine[] = "vardelin: the display is gone (the X server ended or closed "
                                "the connection); the program ends\n";
    [[maybe_unused]] const ssize_t written = ::write(2, kLine, sizeof kLine - 1);
    // What the handler does (the close's work: settings, stopping the searches, which peeks at
    // the messages, and the unit's release) must not come back to the display: a second I/O
    // error would end the process here, before the release.
    DisplayGone();
    if (void (*handler)() = DisplayLostHandler())
        handler();
    _exit(1);
}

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
    // A click on an inactive window activates it and acts, as every desktop program's does:
    // SDL would drop a press that comes within moments of the window's gaining the keyboard,
    // which is the press a window manager replays after it activated the window for it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The layer composes every window itself: SDL's X11 framebuffer (shared-memory images)
    // shows it without a GL renderer. A GL one on a server without GPU loads a software driver
    // that asks for the geometry of a window SDL replaced (BadWindow at every start).
    // $SDL_FRAMEBUFFER_ACCELERATION still chooses.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // No error of the desktop's (a window the window manager destroyed a moment ago) ends
    // the program: it is noted and the request is dropped. SDL's calls that expect errors put
    // their own handler in place and restore this one.
    XSetErrorHandler(&NoteXError);
    // A display that is gone ends the program, but as the program's own close would, as far as
    // that needs no display.
    XSetIOErrorHandler(&EndWithoutDisplay);
    SDL_StartTextInput();
    for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_ENABLE);
    // The X events come too, for the destruction of a window by another client, which SDL
    // does not report, and for every report of a window's place or size.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    auto* sdl = new CSdl;
    sdl->StartClipboardWatch();
    return sdl;
}

} // namespace detail

} // namespace plat
