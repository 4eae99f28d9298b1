// Back-ends of the window system: where windows appear and input comes from.
//
// `headless` keeps every window on a deterministic virtual screen (1024 x 768
// unless a test sets another size) and takes its input from the test
// interface (headless.h); `sdl` shows top-level windows on the user's desktop
// through SDL2 and turns its keyboard, mouse, input-method and clipboard
// events into messages. The back-end is chosen once at start-up; nothing
// chosen means headless, so tests never open a window by accident.
//
// The window system calls a back-end only on the thread that chose it (the
// user-interface thread); the events it reports go through the input
// functions below, which route them as the window manager would.
#pragma once

#include "platform/geometry.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

/// A picture read from a window or the screen: top-down rows of 0x00RRGGBB.
struct TImage {
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
    std::uint32_t At(int x, int y) const {
        return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                        static_cast<std::size_t>(x)];
    }
};

class IBackend {
public:
    virtual ~IBackend() = default;
    virtual const char* Name() const = 0;
    virtual SIZE ScreenSize() const = 0;
    /// How often (ms) events must be polled; INFINITE when they arrive by themselves.
    virtual DWORD PollInterval() const = 0;
    /// Turns pending native events into input and presents changed windows.
    virtual void Pump() = 0;
    // A top-level window's life on the desktop.
    virtual void OnCreate(HWND hwnd, const RECT& screenRect, const std::u16string& caption,
                          DWORD style) = 0;
    virtual void OnDestroy(HWND hwnd) = 0;
    virtual void OnShow(HWND hwnd, bool visible) = 0;
    virtual void OnPlace(HWND hwnd, const RECT& screenRect) = 0;
    virtual void OnCaption(HWND hwnd, const std::u16string& caption) = 0;
    /// The layer activated a shown top-level window: the desktop gives it the keyboard.
    virtual void OnActivate(HWND hwnd) = 0;
    /// The top-level window the desktop gives the keyboard to; null when none has it (the
    /// window that had it went or was hidden, and nothing was activated since).
    virtual HWND KeyboardWindow() = 0;
    /// Shows a top-level window's surface (top-down 0x00RRGGBB rows).
    virtual void Present(HWND hwnd, const std::uint32_t* pixels, int width, int height) = 0;
    /// Reads back what the desktop shows of a top-level window; FALSE when it cannot.
    virtual bool ReadBack(HWND hwnd, TImage& image) = 0;
    /// Puts text on the desktop's clipboard (the layer's clipboard changed).
    virtual void SetSystemClipboardText(const std::u16string& text) = 0;
    virtual void SetCursorShape(std::uintptr_t cursorId) = 0;
    /// Starts or stops input-method text for the focused window.
    virtual void TextInput(bool on) = 0;

    // The desktop's clipboard while another program owns it.
    /// Reads the text another program holds on the desktop's clipboard, when it is asked for
    /// (the read may wait on that program); FALSE when it holds no text or cannot be read.
    virtual bool SystemClipboardText(std::u16string& out) = 0;
};

/// Chooses the back-end at start-up: `choice` from the command line
/// ("headless" or "sdl"; empty for none), else $VARDELIN_BACKEND, else `sdl`
/// when $DISPLAY or $WAYLAND_DISPLAY is set, else `headless`. An `sdl` choice
/// that cannot open the display falls back to `headless` with a note on
/// stderr; an unknown name is refused (empty result) and changes nothing.
/// Returns the name of the back-end now in use. Call before making windows.
std::string ChooseBackend(std::string_view choice);
/// The back-end in use (headless until ChooseBackend chose another).
IBackend& Backend();
/// Size of the (virtual) screen.
SIZE ScreenSize();

/// Events from the desktop or the test interface, routed like the window
/// manager: keys to the focus window (the active window when none has the
/// focus; WM_SYSKEYDOWN while Alt is held), characters likewise, mouse
/// messages to the capture window or the window under the point (client
/// coordinates; a click activates its top-level window first), the wheel to
/// the focus window. Input for a disabled window or one below a modal
/// window's disabled owner is dropped.
namespace input {
void Key(UINT vk, bool down);
void Char(char16_t unit);
/// Committed input-method text: one WM_CHAR per UTF-16 unit.
void Text(std::u16string_view text);
void MouseMove(POINT screen);
/// button: 0 left, 1 right, 2 middle.
void MouseButton(int button, bool down, POINT screen, bool doubleClick);
void Wheel(int delta, POINT screen);
/// The desktop asked to close a top-level window (WM_SYSCOMMAND SC_CLOSE).
void CloseRequested(HWND hwnd);
/// The desktop resized or moved a top-level window.
void Placed(HWND hwnd, const RECT& screenRect);
/// The desktop sizes a top-level window by dragging `edge` (WMSZ_*) to `screenRect`. The
/// first step of a drag sends WM_ENTERSIZEMOVE; each step holds the rectangle within the
/// window's WM_GETMINMAXINFO limits (the dragged edge stops), lets WM_SIZING change it and
/// places the window there.
void Sizing(HWND hwnd, UINT edge, const RECT& screenRect);
/// The desktop's drag of the window's border ended: WM_EXITSIZEMOVE.
void SizeMoveEnded(HWND hwnd);
/// The desktop activated a top-level window.
void Activated(HWND hwnd);
/// The desktop needs the window drawn again.
void Exposed(HWND hwnd);
/// Another program took the desktop's clipboard (a new copy, the same text again included).
void ClipboardChanged();
} // namespace input

namespace detail {
/// Makes the headless or SDL back-end (backend selection only).
IBackend* MakeHeadless();
IBackend* MakeSdl(std::string& error);
/// The layer's own composed picture of a top-level window's client surface.
bool SurfaceImage(HWND hwnd, TImage& image);
/// Presents every top-level window drawn since it was last presented.
void PresentDirty();
} // namespace detail

} // namespace plat
