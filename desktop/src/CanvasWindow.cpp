// What the windows that show a canvas share (CanvasWindow.h): the scroll bar,
// the canvas copied to the window, the rows of a list, the line and page moves
// of the scroll bar, the keys and the wheel, an entry text's scrolling, the
// selected text on the clipboard or in a drag, and the panes' base.
#include "desktop/CanvasWindow.h"

#include "desktop/AutoTest.h"
#include "desktop/FrameKT.h"
#include "KTApi/WString.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTextViewDataMng.h"
#include "KTCommon/UserSetting.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/resource.h"
#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace desk {

using namespace plat;

namespace {

/// A movable global block with the text and its 0 (2 x length + 4 bytes); null when none.
HGLOBAL TextBlock(const WORD* text, std::size_t length) {
    // Length 3 gives 10 bytes, 6 of text and 4 of zeros. On a failed lock the block is freed;
    // otherwise the caller owns the unlocked block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 2 * length + 4);
    if (!block)
        return nullptr;
    auto* out = static_cast<BYTE*>(GlobalLock(block));
    if (!out) {
        GlobalFree(block);
        return nullptr;
    }
    std::memset(out, 0, 2 * length + 4);
    std::memcpy(out, text, 2 * length);
    GlobalUnlock(block);
    return block;
}

} // namespace

// The range counts rows, so positions run from 0 to range - 1; a negative page becomes 0, and
// SIF_DISABLENOSCROLL leaves the bar shown but disabled when everything fits.
void SetVerticalScroll(HWND wnd, int range, int page, int pos) {
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = range - 1;
    si.nPage = static_cast<UINT>(std::max(0, page));
    si.nPos = pos;
    si.nTrackPos = 3;
    SetScrollInfo(wnd, SB_VERT, &si, 1);
}

// Draws through a device context of its own, so it works outside WM_PAINT and validates nothing.
void CopyCanvasToWindow(HWND wnd, CCanvas& canvas) {
    if (!wnd || canvas.IsEmpty())
        return;
    if (HDC dc = GetDC(wnd)) {
        canvas.OnDraw(dc);
        ReleaseDC(wnd, dc);
    }
}

int RowsIn(int height, int lineHeight, int fontHeight) {
    const int lh = std::max(1, lineHeight);
    return std::max(0, (height + lh - fontHeight - 1) / lh);
}

RECT RowRect(int row, int lineHeight, int fontHeight, int width) {
    RECT r;
    r.left = 1;
    r.top = row * lineHeight + 1;
    r.right = width;
    r.bottom = r.top + fontHeight;
    return r;
}

int RowAt(int y, int lineHeight, int fontHeight) {
    const int lh = std::max(1, lineHeight);
    return (y + lh - fontHeight - 1) / lh;
}

// True only for the four line and page codes, so the caller handles the others, such as the thumb.
bool ScrollMoves::Scroll(int code) const {
    switch (code) {
    case SB_LINEUP:
        lineUp();
        return true;
    case SB_LINEDOWN:
        lineDown();
        return true;
    case SB_PAGEUP:
        pageUp();
        return true;
    case SB_PAGEDOWN:
        pageDown();
        return true;
    default:
        return false;
    }
}

// Left and right move a page only when sidePages is set; unhandled keys return false.
bool ScrollMoves::Key(UINT key, bool sidePages) const {
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        if (!sidePages)
            return false;
        key == VK_LEFT ? pageUp() : pageDown();
        return true;
    case VK_PRIOR:
        pageUp();
        return true;
    case VK_NEXT:
        pageDown();
        return true;
    case VK_UP:
        lineUp();
        return true;
    case VK_DOWN:
        lineDown();
        return true;
    default:
        return false;
    }
}

// Only a delta of exactly one notch (120) either way moves a line; finer or multi-notch deltas do
// nothing.
void ScrollMoves::Wheel(WPARAM wParam) const {
    const short delta = static_cast<short>(HIWORD(wParam));
    if (delta == -120)
        lineDown();
    else if (delta == 120)
        lineUp();
}

// Nothing moves without a text model, in the soft-exception state or when the move isn't allowed.
// The first line from before the step lets StepMoved judge the model's result; AfterTextStep runs
// after every step taken.
int CEntryTextScroll::Step(bool allowed, int (CKTTextViewDataMng::*step)(CCanvas*)) {
    CKTTextViewDataMng* model = TextModel();
    if (!model || TextSoft() || !allowed)
        return 0;
    const int before = m_nFirstLine;
    const int r = (model->*step)(&TextCanvas());
    AfterTextStep();
    return StepMoved(r, before) ? 1 : 0;
}

bool CEntryTextScroll::CanMoveUp() const {
    return m_nTotalLines > 0 && m_nFirstLine > 0;
}

bool CEntryTextScroll::CanMoveDown() const {
    return m_nTotalLines > 0 && TextLinesShown() - m_nFixedLines + m_nFirstLine < m_nTotalLines;
}

int CEntryTextScroll::LineUp() {
    return Step(CanMoveUp(), &CKTTextViewDataMng::TextScrollDn);
}

int CEntryTextScroll::LineDown() {
    return Step(CanMoveDown(), &CKTTextViewDataMng::TextScrollUp);
}

int CEntryTextScroll::PageUp() {
    return Step(CanMoveUp(), &CKTTextViewDataMng::TextScrollPageUp);
}

int CEntryTextScroll::PageDown() {
    return Step(CanMoveDown(), &CKTTextViewDataMng::TextScrollPageDown);
}

// The moves hold this, so they serve only while the object lives.
ScrollMoves CEntryTextScroll::TextMoves() {
    return {[this] { LineUp(); }, [this] { LineDown(); }, [this] { PageUp(); },
            [this] { PageDown(); }};
}

// In the soft-exception state nothing is done; line and page codes are handled by TextMoves and
// return early.
void CEntryTextScroll::TextScrollRequest(int code, int pos) {
    if (TextSoft() || TextMoves().Scroll(code))
        return;
    // Steps until more says stop, a step reports no move, or the first line stays put, which keeps
    // a model that won't move from looping forever.
    auto repeat = [&](int (CEntryTextScroll::*step)(), auto more) {
        for (int done = 0; more(done);) {
            const int before = m_nFirstLine;
            if (!(this->*step)() || m_nFirstLine == before)
                break;
            ++done;
        }
    };
    // A reference, so each test of more sees the first line after the last step.
    const int& first = m_nFirstLine;
    switch (code) {
    case SB_THUMBTRACK:
        if (pos > first)
            repeat(&CEntryTextScroll::LineDown,
                   [&](int done) { return done < pos - first && first < pos; });
        else if (pos < first)
            repeat(&CEntryTextScroll::LineUp,
                   [&](int done) { return done < first - pos && first > pos; });
        break;
    case SB_THUMBPOSITION:
        // Tracking covers about half the distance left per message, and a thumb held still or
        // past the bar's end sends none: the release finishes the move to where it was let go.
        if (pos > first)
            repeat(&CEntryTextScroll::LineDown, [&](int) { return first < pos; });
        else if (pos < first)
            repeat(&CEntryTextScroll::LineUp, [&](int) { return first > pos; });
        break;
    case SB_TOP:
        // SB_TOP steps up to the first line; SB_BOTTOM steps down until CanMoveDown fails.
        repeat(&CEntryTextScroll::LineUp, [&](int) { return first > 0; });
        break;
    case SB_BOTTOM:
        repeat(&CEntryTextScroll::LineDown, [&](int) { return CanMoveDown(); });
        break;
    case SB_ENDSCROLL:
        // When all the text fits, the end of scrolling shows it at once.
        if (m_nTotalLines < TextLinesShown())
            ShowTextNow();
        break;
    default:
        break;
    }
}

// Counts up to the first 0 or limit units; null text gives 0.
std::size_t TextLength(const WORD* text, std::size_t limit) {
    std::size_t n = 0;
    while (text && n < limit && text[n])
        ++n;
    return n;
}

// Returns 0 on null text, a failed block or a clipboard that won't open (the block is then freed
// here), otherwise 1.
int CopyTextToClipboard(HWND owner, const WORD* text) {
    if (!text)
        return 0;
    HGLOBAL block = TextBlock(text, TextLength(text));
    if (!block)
        return 0;
    if (!OpenClipboard(owner)) {
        GlobalFree(block);
        return 0;
    }
    // Emptying makes owner the clipboard's owner before the text is set; once set, the block
    // belongs to the system.
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    return 1;
}

// Offers the text as Unicode and as ANSI, then runs the drag; emptying before drops data from an
// earlier drag, and emptying after releases this drag's.
void DragText(COleDataSource& source, const WORD* text) {
    if (!text)
        return;
    const std::size_t length = TextLength(text);
    source.Empty();
    if (HGLOBAL unicode = TextBlock(text, length))
        source.CacheGlobalData(CF_UNICODETEXT, unicode);
    // The same text in the ANSI code page (932) for programs that take only that. A code
    // whose low byte is 0 is a single byte (the high one).
    std::string ansi;
    for (std::size_t i = 0; i < length; ++i) {
        const WORD code = CWString::UNI2SJIS(static_cast<WCHAR>(text[i]));
        if (code == 0) {
            ansi += '?'; // no code in the code page: its default character
        } else {
            ansi += static_cast<char>(code >> 8);
            if (code & 0xFF)
                ansi += static_cast<char>(code & 0xFF);
        }
    }
    // The block holds the converted bytes and a 0; empty text gives a single 0 byte.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, ansi.size() + 1)) {
        if (auto* out = static_cast<char*>(GlobalLock(block))) {
            std::memcpy(out, ansi.c_str(), ansi.size() + 1);
            GlobalUnlock(block);
            source.CacheGlobalData(CF_TEXT, block);
        } else {
            GlobalFree(block);
        }
    }
    // DoDragDrop returns only when the drop ends, and only copying is offered.
    source.DoDragDrop(DROPEFFECT_COPY);
    source.Empty();
}

// ---- CCanvasPane ----

CCanvasPane::CCanvasPane()
    : m_pProject(CKTProject::GetDefaultObject()), m_pSetting(CUserSetting::GetInstance()) {}

// The canvas, at least 1 by 1 pixel, is made before the window, and a failed canvas means no
// window; the view always gets a vertical scroll bar.
BOOL CCanvasPane::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    const int w = std::max(1, static_cast<int>(rect.right - rect.left));
    const int h = std::max(1, static_cast<int>(rect.bottom - rect.top));
    if (!m_Canvas.Create(w, h, 7))
        return 0;
    return CView::Create(style | WS_VSCROLL, rect, parent, id);
}

// Null when m_hFrame has no permanent window object or that object isn't a CFrameKT.
CFrameKT* CCanvasPane::Frame() const {
    return dynamic_cast<CFrameKT*>(CWnd::FromHandlePermanent(m_hFrame));
}

// Busy while m_nBusy is set or the wait cursor shows.
bool CCanvasPane::Busy() const {
    if (m_nBusy)
        return true;
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    return wait && GetCursor() == wait;
}

bool CCanvasPane::Soft() const {
    return m_pProject->GetSoftExceptionState() != 0;
}

// In an automatic test only test-paint frames draw; the scroll bar is brought up to date before
// the canvas is copied.
void CCanvasPane::PaintWindow() {
    if (m_pProject->IsAutoTest() && !IsTestPaintFrame())
        return;
    if (!m_hWnd)
        return;
    UpdateScrollBar();
    CopyCanvasToWindow(m_hWnd, m_Canvas);
}

// Repeating the current value does nothing, and the value is kept even without a window. Entering
// sizing 1 only invalidates; any other value resends WM_SIZE with the current client size so the
// pane lays itself out again.
void CCanvasPane::SetSizing(int sizing) {
    if (sizing == m_nSizing)
        return;
    m_nSizing = sizing;
    if (!m_hWnd)
        return;
    if (sizing == 1) {
        InvalidateRect(m_hWnd, nullptr, 0);
        return;
    }
    RECT r{};
    GetClientRect(m_hWnd, &r);
    SendMessageW(m_hWnd, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
}

// The LCD is brought up to date before the canvas's whole area is copied to (x, y).
void CCanvasPane::DrawTo(HDC dc, int x, int y) {
    if (m_Canvas.IsEmpty() || !dc)
        return;
    m_Canvas.GetLCD()->UpdateScreen(nullptr, 1);
    BitBlt(dc, x, y, m_Canvas.GetCanvasWidth(), m_Canvas.GetCanvasHeight(), m_Canvas.GetDC(), 0, 0,
           SRCCOPY);
}

// Erasing is suppressed; a right press takes the focus and then goes to the view.
LRESULT CCanvasPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The messages the pane answers after the view's own handling.
    const auto afterView = [&](auto handle) {
        const LRESULT r = CView::WindowProc(message, wParam, lParam);
        handle();
        return r;
    };
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_RBUTTONDOWN:
        SetFocus(m_hWnd);
        break;
    case WM_CHAR:
        return afterView([&] { OnChar(static_cast<UINT>(wParam)); });
    case WM_KEYDOWN:
        return afterView([&] { OnKeyDown(static_cast<UINT>(wParam)); });
    case WM_LBUTTONDBLCLK:
        return afterView([&] {
            // Coordinates go through short so points left of or above the client area stay
            // negative.
            OnLButtonDblClk(
                POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        });
    case WM_KILLFOCUS:
        return afterView([&] { OnKillFocus(reinterpret_cast<HWND>(wParam)); });
    case WM_SETFOCUS:
        return afterView([&] { OnSetFocus(); });
    default:
        break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

} // namespace desk
