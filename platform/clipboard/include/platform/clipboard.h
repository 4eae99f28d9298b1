// Global memory blocks, the clipboard with its viewer chain, message boxes
// and the shell's "open", shaped as in Win32.
//
// What the process copies is held here and its text mirrored to the desktop's
// clipboard. When another program takes the desktop's clipboard the back-end
// says so (input::ClipboardChanged) and the viewer chain hears of it; from
// then on every question about text (GetClipboardData, IsClipboardFormat-
// Available, CountClipboardFormats) reads that program's text afresh, so a
// change it makes unannounced is seen too. CF_TEXT and CF_UNICODETEXT stand in for each other, and
// so do CF_DIB and CF_BITMAP, as Win32 synthesises them. CF_TEXT is in the process's ANSI code page
// (932 in this system): the program hands the layer its converters (SetAnsiCodePage); until then
// CF_TEXT is ASCII only.
#pragma once

#include "platform/window.h"

#include <string>
#include <string_view>

using HGLOBAL = void*;

namespace plat {

inline constexpr UINT GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GHND = 0x42,
                      GPTR = 0x40;
/// A block of memory; its handle is also its address (GlobalLock returns it). Null on failure or
/// size 0 (size 0 gives a 1-byte block).
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
HGLOBAL GlobalFree(HGLOBAL block);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
/// Size given at allocation, 0 for an unknown block.
std::size_t GlobalSize(HGLOBAL block);

inline constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_UNICODETEXT = 13, CF_HDROP = 15,
                      CF_LOCALE = 16;

/// Opens the clipboard for the calling thread (the window, may be null, is
/// the owner after EmptyClipboard). FALSE while another thread has it open.
BOOL OpenClipboard(HWND owner);
/// Closes it; when its content changed meanwhile, the viewer chain gets WM_DRAWCLIPBOARD.
BOOL CloseClipboard();
/// Frees the content and makes the opener the owner; FALSE when not open.
BOOL EmptyClipboard();
/// Hands data to the clipboard (a GlobalAlloc block, or an HBITMAP for
/// CF_BITMAP), which owns it from then on. Returns the handle, null on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);
/// The data in a format (made from a related format when needed); owned by
/// the clipboard. Null when absent or the clipboard is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
UINT RegisterClipboardFormatW(const WCHAR* name);
DWORD GetClipboardSequenceNumber();

/// Puts the window at the head of the viewer chain, sends it WM_DRAWCLIPBOARD
/// and returns the former head (the window's next viewer).
HWND SetClipboardViewer(HWND hwnd);
/// Takes a window out of the chain: WM_CHANGECBCHAIN (removed, next) goes to
/// the head, whose viewers pass it on as Win32's do.
BOOL ChangeClipboardChain(HWND remove, HWND next);
HWND GetClipboardViewer();

using TAnsiEncoder = std::string (*)(std::u16string_view text);
using TAnsiDecoder = std::u16string (*)(std::string_view text);
/// Sets the converters between UTF-16 and the ANSI code page (for CF_TEXT).
void SetAnsiCodePage(TAnsiEncoder encode, TAnsiDecoder decode);

inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2,
                      MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
                      MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                      MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
                      MB_ICONINFORMATION = 0x40, MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100,
                      MB_DEFBUTTON3 = 0x200, MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000,
                      MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                     IDNO = 7;
/// Asks the user in a modal box of the layer's own (platform/dialog): the
/// text, the type's buttons, its default button; the owner's top-level window
/// disabled meanwhile and the focus given back afterwards. An answer queued by
/// the test interface is taken without a box; with the headless back-end a box
/// with none queued takes its default button. Logged. Returns the button's ID.
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

inline constexpr int SE_ERR_FNF = 2, SE_ERR_ACCESSDENIED = 5, SE_ERR_NOASSOC = 31;
/// Opens an http or https address in the desktop's browser (xdg-open started
/// directly, no shell); in test mode or with the headless back-end the
/// address is only logged. Any other verb, scheme or an address with spaces
/// or control characters is refused with SE_ERR_ACCESSDENIED. Returns a
/// value above 32 on success, as Win32 does.
HINSTANCE ShellExecuteW(HWND hwnd, const WCHAR* operation, const WCHAR* file,
                        const WCHAR* parameters, const WCHAR* directory, int showCmd);
/// In test mode the shell only logs what it would open.
void SetShellTestMode(bool on);

} // namespace plat
