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

/// What a top-level window is to the desktop, fixed when it is made: the kind decides whether it
/// gets a frame, the keyboard and a place in the task bar.
enum class EWindowKind {
    Normal,    ///< a frame window: framed, takes the keyboard when activated
    Dialog,    ///< an owned window with a caption: framed, kept above its owner
    PopupMenu, ///< a drop-down list or menu: no frame, never takes the keyboard
    Tooltip,   ///< a tip: no frame, never takes the keyboard or the pointer's clicks
};

struct TWindowDesc {
    EWindowKind m_kind = EWindowKind::Normal;
    HWND m_owner = nullptr; ///< top-level owner, or null
    bool m_topmost = false; ///< WS_EX_TOPMOST at creation
    bool m_resizable = false;
    bool m_decorated = true;    ///< a caption of the desktop's
    bool m_minimizeBox = false; ///< WS_MINIMIZEBOX: the caption offers to minimise it
    bool m_maximizeBox = false; ///< WS_MAXIMIZEBOX: the caption offers to maximise it
    bool m_closeBox = false;    ///< WS_SYSMENU: the caption offers to close it
};

/// The kind of a top-level window of the given class (lower-case key), styles and owner.
EWindowKind WindowKind(std::u16string_view classKey, DWORD style, DWORD exStyle, HWND owner);

class IBackend {
public:
    virtual ~IBackend() = default;
    virtual const char* Name() const = 0;
    virtual SIZE ScreenSize() const = 0;
    /// How often (ms) events must be polled; INFINITE when they arrive by themselves.
    virtual DWORD PollInterval() const = 0;
    /// Turns pending native events into input and presents changed windows.
    virtual void Pump() = 0;
    // A top-level window's life on the desktop. Every rectangle here is a client rectangle in
    // screen coordinates: the layer draws no frames, and the back-end alone knows the frame the
    // desktop puts around a window (FrameExtents).
    virtual void OnCreate(HWND hwnd, const RECT& screenRect, const std::u16string& caption,
                          const TWindowDesc& desc) = 0;
    virtual void OnDestroy(HWND hwnd) = 0;
    /// Shows or hides a window. Hiding the window that has the keyboard hands the keyboard to
    /// the next shown window of the stacking order (never to nothing while one is shown).
    virtual void OnShow(HWND hwnd, bool visible) = 0;
    virtual void OnPlace(HWND hwnd, const RECT& screenRect) = 0;
    /// The layer maximised a top-level window or brought it back (told before it places the
    /// window): the desktop shows it in that state. A window manager sizes a maximised window
    /// itself; without one the layer's rectangle (the work area) stands.
    virtual void OnMaximize(HWND hwnd, bool maximized) = 0;
    virtual void OnCaption(HWND hwnd, const std::u16string& caption) = 0;
    /// The layer activated a shown top-level window: after this returns, the next key goes to
    /// it. A pop-up menu or tooltip never takes the keyboard: the window that had it keeps it.
    virtual void OnActivate(HWND hwnd) = 0;
    /// The top-level window the desktop gives the keyboard to; null when none has it (the
    /// window that had it went or was hidden, and nothing was activated since).
    virtual HWND KeyboardWindow() = 0;
    /// The layer's shown top-level windows changed their order (top first): the desktop shows
    /// them in this order, always-on-top ones (WS_EX_TOPMOST) above the others.
    virtual void Restack(const std::vector<HWND>& shownTopFirst) = 0;
    /// A window's size limits (WM_GETMINMAXINFO), told once it is made and when they change;
    /// the desktop's own resizing keeps them.
    virtual void OnLimits(HWND hwnd, SIZE minimum, SIZE maximum) = 0;
    /// The widths of the frame the desktop draws around a window (left, top, right, bottom;
    /// zeros for a window without one); for a null window, those of a framed window as far as
    /// known.
    virtual RECT FrameExtents(HWND hwnd) = 0;
    /// The part of the screen windows may take (the screen less panels and task bars).
    virtual RECT WorkArea() = 0;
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
/// What the program does when the desktop's display is lost (the X server ended, or closed the
/// connection): the back-end says so in one line on stderr, calls `handler` once on the
/// user-interface thread from inside the call that found the display gone, and ends the
/// process with status 1. The handler may do only what needs no display: the layer's own state
/// (window placements, texts, lists) can be read, but nothing that would draw, show, or reach
/// the desktop. Null: none.
void SetDisplayLostHandler(void (*handler)());
/// Size of the (virtual) screen.
SIZE ScreenSize();

/// Events from the desktop or the test interface, routed like the window
/// manager: keys to the focus window (the active window when none has the
/// focus; WM_SYSKEYDOWN while Alt is held), characters likewise, mouse
/// messages to the capture window or the window under the point (client
/// coordinates; a click activates its top-level window first), the wheel to
/// the window under the pointer (the focus window when none of the program's
/// windows is there; a child passes it on to its parent). Input for a disabled window or one below
/// a modal window's disabled owner is dropped.
namespace input {
void Key(UINT vk, bool down);
void Char(char16_t unit);
/// Committed input-method text: one WM_CHAR per UTF-16 unit.
void Text(std::u16string_view text);
void MouseMove(POINT screen);
/// The pointer as a desktop reports it: over a top-level window it chose (`topLevel`, which
/// the layer does not hit-test again) at a point of that window's client area. `screen` is
/// the desktop's own screen point, used when no known window is given.
struct TPointer {
    HWND m_topLevel = nullptr;
    POINT m_client{0, 0};
    POINT m_screen{0, 0};
};
void MouseMove(const TPointer& at);
void MouseButton(int button, bool down, const TPointer& at, bool doubleClick);
void Wheel(int delta, const TPointer& at);
/// button: 0 left, 1 right, 2 middle.
void MouseButton(int button, bool down, POINT screen, bool doubleClick);
void Wheel(int delta, POINT screen);
/// The desktop asked to close a top-level window (WM_SYSCOMMAND SC_CLOSE).
void CloseRequested(HWND hwnd);
/// The desktop resized or moved a top-level window.
void Placed(HWND hwnd, const RECT& screenRect);
/// The desktop maximised a top-level window (its maximise button) or brought it back from
/// maximised, and placed it at screenRect. A maximised window keeps its normal rectangle (the
/// placement's) for its restore.
void ShowState(HWND hwnd, bool maximized, const RECT& screenRect);
/// The desktop sizes a top-level window by dragging `edge` (WMSZ_*) to `screenRect`. The
/// first step of a drag sends WM_ENTERSIZEMOVE; each step holds the rectangle within the
/// window's WM_GETMINMAXINFO limits (the dragged edge stops), lets WM_SIZING change it and
/// places the window there.
void Sizing(HWND hwnd, UINT edge, const RECT& screenRect);
/// The desktop's drag of the window's border ended: WM_EXITSIZEMOVE.
void SizeMoveEnded(HWND hwnd);
/// The desktop activated a top-level window.
void Activated(HWND hwnd);
/// The desktop gave the keyboard to another program: every shown top-level window gets
/// WM_ACTIVATEAPP (0).
void AppDeactivated();
/// The desktop gave the keyboard back to one of the program's windows: after a deactivation,
/// every shown top-level window gets WM_ACTIVATEAPP (1); otherwise nothing.
void AppActivated();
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
/// The handler SetDisplayLostHandler set, or null.
void (*DisplayLostHandler())();
/// The back-end in use lost its display: from now on Backend() is one that reaches no desktop
/// (shows, reads and pumps nothing), so that the work done before the process ends cannot.
void DisplayGone();
} // namespace detail

} // namespace plat
