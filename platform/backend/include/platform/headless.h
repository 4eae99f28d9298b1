// The test interface of the window system: input as a user would give it,
// another program's clipboard, message boxes answered, and pictures of
// what was drawn (also as PNG files). Input goes through the same routing as
// the desktop's (backend.h), so it works with either back-end.
#pragma once

#include "platform/backend.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat::headless {

/// Sets the virtual screen's size (headless back-end; before making windows).
void SetScreenSize(int width, int height);
/// The headless desktop's frame around framed windows (normal windows and dialogs with a
/// caption), as FrameExtents reports it; zeros by default.
void SetFrameExtents(int left, int top, int right, int bottom);
/// The headless desktop's work area; null for the whole screen (the default).
void SetWorkArea(const RECT* area);
/// The headless desktop's frame extents and work area for a scope: the plain desktop (no
/// frame, the whole screen) comes back when it ends.
class CDesktopShape {
public:
    CDesktopShape(const RECT& frame, const RECT& work);
    ~CDesktopShape();
    CDesktopShape(const CDesktopShape&) = delete;
    CDesktopShape& operator=(const CDesktopShape&) = delete;
};
/// The shown top-level windows in the order the layer last gave the back-end, top first.
std::vector<HWND> StackingOrder();
/// The size limits the layer last gave the back-end for a window; FALSE when it gave none.
bool SizeLimits(HWND hwnd, SIZE* minimum, SIZE* maximum);
/// Whether the layer last told the back-end that a window is maximised.
bool Maximized(HWND hwnd);
/// The window manager's maximise button: the window with its frame fills the work area; pressed
/// again, the window goes back to the place it had before.
void MaximizeFromDesktop(HWND hwnd, bool maximized);

void KeyDown(UINT vk);
void KeyUp(UINT vk);
/// Down then up.
void KeyPress(UINT vk);
/// Each UTF-16 unit as WM_CHAR to the focus window (input-method text included).
void TypeText(std::u16string_view text);
/// Screen coordinates; button 0 left, 1 right, 2 middle.
void MouseMove(int x, int y);
void MouseDown(int x, int y, int button = 0);
void MouseUp(int x, int y, int button = 0);
void Click(int x, int y, int button = 0);
void DoubleClick(int x, int y);
/// Wheel notches (positive away from the user) at a screen point.
void Wheel(int notches, int x, int y);
/// Drags a top-level window's edge or corner (WMSZ_*) through the rectangles in turn, then
/// lets go, as the desktop's window manager does.
void DragBorder(HWND hwnd, UINT edge, const std::vector<RECT>& steps);

/// The top-level window the desktop gives the keyboard to (null when none has it).
HWND KeyboardWindow();
/// The user switches to another program (the desktop takes the keyboard away).
void SwitchToAnotherProgram();

/// Another program takes the desktop's clipboard with text, and the desktop tells the layer
/// (the viewer chain hears of it).
void SetClipboardTextFromOutside(std::u16string_view text);
/// The program that owns the desktop's clipboard changes its text without the desktop telling;
/// only a read of the clipboard sees it. Nothing when the process owns the clipboard.
void ChangeOutsideClipboardTextSilently(std::u16string_view text);

struct TMessageBoxRecord {
    HWND m_owner;
    std::u16string m_text;
    std::u16string m_caption;
    UINT m_type;
    int m_answer;
};
/// An answer that lets the message box wait for the user's keys and clicks, as on a desktop.
inline constexpr int kAskTheUser = 0;
/// Queues the answers of the next message boxes (IDOK, IDYES, ..., or kAskTheUser). With the
/// headless back-end a box with no queued answer takes its default button; with the sdl
/// back-end it waits for the user.
void AnswerMessageBoxes(std::vector<int> answers);
/// Every message box shown since the last ClearMessageBoxLog, in order.
std::vector<TMessageBoxRecord> MessageBoxLog();
void ClearMessageBoxLog();

/// Addresses the shell was asked to open while logging (test mode or headless).
std::vector<std::string> ShellOpenLog();

/// What the layer holds of a window's client area / of the whole screen.
bool ReadWindow(HWND hwnd, TImage& image);
bool ReadScreen(TImage& image);
/// Writes an image as an 8-bit RGB PNG; FALSE when the file cannot be written.
bool SavePng(const TImage& image, const std::string& path);
/// Reads an 8-bit PNG (as RGB); FALSE when the file cannot be read.
bool ReadPng(const std::string& path, TImage& image);
/// Number of pixels where two pictures differ (the first in *first), -1 when their sizes differ.
int DifferingPixels(const TImage& a, const TImage& b, POINT* first);
/// A PNG of a window's client area, or of the screen for a null window.
bool DumpPng(HWND hwnd, const std::string& path);

} // namespace plat::headless

namespace plat::detail {
/// Takes the next queued message-box answer; FALSE when none is queued (MessageBoxW).
bool TakeMessageBoxAnswer(int& answer);
/// Adds a shown message box to the log (MessageBoxW).
void LogMessageBox(const headless::TMessageBoxRecord& record);
} // namespace plat::detail
