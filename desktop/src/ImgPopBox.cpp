// The picture box (CImgPopBox): one of the unit's large pictures, read through
// the glyph server and decoded into an image when the box opens. The window
// takes the picture's size within four fifths of the screen (never smaller
// than 400 x 200); a smaller picture is centred on the user's background
// colour, a larger one scrolls by the bars, the keys, the wheel and by
// dragging it with the mouse. A picture whose size the unit gives as 0 or
// beyond what the decoder takes is not read (nothing is allocated for it);
// one that cannot be read or decoded leaves only the background.
#include "desktop/PopBoxes.h"

#include "desktop/AutoTest.h"
#include "desktop/DictionaryApp.h"
#include "KTCommon/DibNode.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/ImgNode.h"
#include "KTCommon/PictureDecoder.h"
#include "KTCommon/UserSetting.h"
#include "platform/resource.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace desk {

using namespace plat;

namespace {

/// Pixels of a line step of the bars, the arrow keys and the wheel.
constexpr int kStep = 24;
/// The scroll information the box sets and reads: range, page and position.
constexpr UINT kScrollMask = SIF_RANGE | SIF_PAGE | SIF_POS;

// Builds the in-memory template that the constructor installs. It is a visible, resizable popup
// with a caption, a system menu and both scroll bars, so the bars already exist when
// UpdateScrollBars first sets their ranges.
TDialogTemplate ImgBoxTemplate() {
    TDialogTemplate t;
    t.m_style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL |
                WS_VISIBLE | DS_SETFONT;
    t.m_cx = 226;
    t.m_cy = 164;
    t.m_caption = u"Pop Image";
    t.m_pointSize = 9;
    t.m_face = u"ＭＳ Ｐゴシック";
    return t;
}

} // namespace

CImgPopBox::CImgPopBox(CWnd* parent)
    : CPopDialog(parent), m_pFontDisplay(CFontDisplay::GetDefaultObject(m_pProject)) {
    m_nIDTemplate = IDD_IMGPOPBOX;
    SetTemplate(ImgBoxTemplate());
    // The limits are computed once, at construction, from the screen size, and FitWindow caps the
    // outer window at them. For example, a 1920 x 1080 screen gives 1536 x 864.
    m_nMaxWidth = GetSystemMetrics(SM_CXSCREEN) * 4 / 5;
    m_nMaxHeight = GetSystemMetrics(SM_CYSCREEN) * 4 / 5;
}

CImgPopBox::~CImgPopBox() = default;

// Records which picture LoadPicture will fetch. A null entry, or a box in the Soft() state, stores
// all-ones markers instead, and LoadPicture then reads nothing because it tests m_wFileID against
// its marker.
void CImgPopBox::SetEntry(const tagEntryInfo* target) {
    if (!target || Soft()) {
        m_wFileID = 0xFFFF;
        m_dwPicture = 0xFFFFFFFF;
        return;
    }
    // The picture archive is the record's first u16, the picture number its u32 at byte 4.
    m_wFileID = target->wDictID;
    m_dwPicture = target->dwHistKey;
}

INT_PTR CImgPopBox::DoModal() {
    return CDialog::DoModal();
}

// The picture is loaded, under a wait cursor, before the window is sized, so FitWindow knows the
// picture's size. m_nReady is set only at the end, so the WM_SIZE messages caused by FitWindow
// skip the handler's bar update and invalidation; FitWindow updates the bars itself.
BOOL CImgPopBox::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CDictionaryApp* app = GetApp())
        app->SetModalWindow(this, 1);
    SetProgramIcon();
    SetWindowTextW(m_hWnd, u"画像");
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    LoadPicture();
    // Twice: the bars the first size brings change the client area.
    FitWindow();
    FitWindow();
    PlaceBox(false);
    // In auto test, the visible part of the picture (capped at the maximum size) is drawn once
    // into an off-screen canvas kept in m_pTestCanvas. If Create fails, the canvas stays empty.
    if (m_pProject->IsAutoTest() && m_pImage && m_nPicWidth > 0 && m_nPicHeight > 0) {
        const int w = std::min(m_nPicWidth, m_nMaxWidth), h = std::min(m_nPicHeight, m_nMaxHeight);
        auto canvas = std::make_unique<CCanvas>();
        if (canvas->Create(w, h, 7)) {
            canvas->DrawPicture(m_pImage.get(), RECT{0, 0, w, h}, 0, 0, 0);
            m_pTestCanvas = std::move(canvas);
        }
    }
    (void)previous;
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    m_nReady = 1;
    // The last UpdateScrollBars runs at the fitted size, so a position left out of range by the
    // resizing is pulled back.
    UpdateScrollBars();
    return 1;
}

// m_pImage is replaced by a fresh, empty image before any early return, so a failed load still
// leaves an image to paint and PaintTo shows only the background. The width and height are taken
// from the image after the guard, so they are whatever the import produced.
void CImgPopBox::LoadPicture() {
    m_pImage = std::make_unique<CImgNode>();
    m_nPicWidth = m_nPicHeight = 0;
    m_dwDataSize = 0;
    if (m_wFileID == 0xFFFF || Soft() || !m_pFontDisplay)
        return;
    // Every path of the lambda returns 0, so its result carries no outcome. A successful read
    // shows only in m_dwDataSize and in the image's size.
    KTSoftGuard(m_pProject, 0, [&] {
        const WORD fileNo = m_pProject->FileID2No(m_wFileID);
        DWORD n = 0;
        if (m_pFontDisplay->GetExtLargeImgDataSize(fileNo, m_dwPicture, &n) != 0)
            return 0;
        // The size comes from the unit: none, or more than the decoder would ever take, is
        // refused before anything is allocated for it.
        if (n == 0 || n >= CPictureDecoder::MAX_LENGTH)
            return 0;
        // nothrow makes a failed allocation return quietly instead of throwing. n is already below
        // MAX_LENGTH here, so n + 1 cannot wrap.
        std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[n + 1]);
        if (!buffer)
            return 0;
        // length goes in as the room available and comes back as the count written. A count of 0,
        // or one larger than the room, is refused, so the importer only sees bytes that lie inside
        // the buffer.
        DWORD length = n;
        if (m_pFontDisplay->GetExtLargeImgData(fileNo, m_dwPicture, buffer.get(), &length) != 0 ||
            length == 0 || length > n)
            return 0;
        m_dwDataSize = length;
        m_pImage->ImportJpgGifData(buffer.get(), length);
        return 0;
    });
    m_nPicWidth = m_pImage->GetWidth();
    m_nPicHeight = m_pImage->GetHeight();
}

// The frame's size is the window rectangle minus the client area, so the window asked for is the
// picture plus its frame, capped at the maximum and raised to the minimums. For example, a
// 2000-pixel-wide picture under a 1536 cap gets a 1536-pixel window and a horizontal bar.
void CImgPopBox::FitWindow() {
    RECT wr, cr;
    GetWindowRect(m_hWnd, &wr);
    GetClientRect(m_hWnd, &cr);
    const int frameW = (wr.right - wr.left) - cr.right;
    const int frameH = (wr.bottom - wr.top) - cr.bottom;
    const int w = std::min(m_nPicWidth + frameW, m_nMaxWidth);
    const int h = std::min(m_nPicHeight + frameH, m_nMaxHeight);
    m_nWinWidth = std::max(w, kPopMinWidth);
    m_nWinHeight = std::max(h, kPopMinHeight);
    SetOuterSize(m_nWinWidth, m_nWinHeight);
    UpdateScrollBars();
}

// m_bUpdatingBars stops re-entry, since setting a bar can show or hide it and resize the client
// area. The client rectangle is read again for each bar because the horizontal bar changes the
// vertical page. The range is 0 up to the picture's size, and the page is the client's extent.
void CImgPopBox::UpdateScrollBars() {
    if (!m_hWnd || m_bUpdatingBars)
        return;
    m_bUpdatingBars = true;
    for (int bar : {SB_HORZ, SB_VERT}) {
        RECT cr;
        GetClientRect(m_hWnd, &cr);
        const int max = bar == SB_HORZ ? m_nPicWidth : m_nPicHeight;
        int page = bar == SB_HORZ ? cr.right : cr.bottom;
        // A picture exactly as large as the client area needs no scrolling.
        if (page == max)
            ++page;
        SCROLLINFO si{};
        si.cbSize = 28;
        si.fMask = kScrollMask;
        GetScrollInfo(m_hWnd, bar, &si);
        // The kept position is pulled back so the page never runs past the end. For example, with
        // a 1000-pixel-tall picture, a 400-pixel client and position 800: 400 > 1000 - 800, so the
        // position becomes 600.
        int pos = si.nPos;
        if (page >= max)
            pos = 0;
        else if (page > max - pos)
            pos = max - page;
        si.fMask = kScrollMask;
        si.nMin = 0;
        si.nMax = max;
        si.nPage = static_cast<UINT>(std::max(0, page));
        si.nPos = pos;
        SetScrollInfo(m_hWnd, bar, &si, 1);
    }
    m_bUpdatingBars = false;
}

// d is in pixels. Nothing moves unless the page is smaller than the range, and the new position is
// clamped to [0, nMax - nPage], so a delta of ±nMax lands exactly at an end. The return value
// tells the caller whether anything moved, and redraw paints even when nothing did.
bool CImgPopBox::ScrollBy(int bar, int d, bool redraw) {
    bool moved = false;
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = kScrollMask;
    GetScrollInfo(m_hWnd, bar, &si);
    if (d != 0 && static_cast<int>(si.nPage) < si.nMax) {
        const int pos =
            std::clamp(si.nPos + d, 0, std::max(0, si.nMax - static_cast<int>(si.nPage)));
        moved = pos != si.nPos;
        si.fMask = kScrollMask;
        si.nPos = pos;
        SetScrollInfo(m_hWnd, bar, &si, 1);
    }
    if (redraw)
        PaintNow();
    return moved;
}

// Returns 0 when there is no window or the query fails, so PictureOrigin before creation gives the
// unscrolled origin.
int CImgPopBox::ScrollPos(int bar) const {
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = SIF_POS;
    if (!m_hWnd || !GetScrollInfo(m_hWnd, bar, &si))
        return 0;
    return si.nPos;
}

// True when the picture is larger than the client area in either direction. Drag-scrolling starts
// only then.
bool CImgPopBox::ClientSmaller() const {
    RECT cr;
    GetClientRect(m_hWnd, &cr);
    return cr.right < m_nPicWidth || cr.bottom < m_nPicHeight;
}

// Along each axis, the picture starts at minus the scroll position, or is centred when it is
// smaller than the client. For example, a 300-wide picture in a 500-wide client gets x = 100.
POINT CImgPopBox::PictureOrigin() const {
    RECT cr{};
    if (m_hWnd)
        GetClientRect(m_hWnd, &cr);
    POINT o{-ScrollPos(SB_HORZ), -ScrollPos(SB_VERT)};
    if (m_nPicWidth < cr.right)
        o.x = (cr.right - m_nPicWidth) / 2;
    if (m_nPicHeight < cr.bottom)
        o.y = (cr.bottom - m_nPicHeight) / 2;
    return o;
}

// The background is never erased as a whole (WM_ERASEBKGND returns 1). Only the bands around the
// picture are filled, and the pixels are drawn over the rest, so nothing is painted twice. In auto
// test, the pixels are drawn only when IsTestPaintFrame() holds.
void CImgPopBox::PaintTo(HDC dc) {
    RECT cr;
    GetClientRect(m_hWnd, &cr);
    HBRUSH brush = CreateSolidBrush(Background());
    const POINT o = PictureOrigin();
    const int w = m_nPicWidth, h = m_nPicHeight;
    // The left and right bands take the full height, while the bands above and below span only the
    // picture's width, so no band overlaps another.
    if (w < cr.right) {
        const RECT left{0, 0, o.x, cr.bottom}, right{o.x + w, 0, cr.right, cr.bottom};
        FillRect(dc, &left, brush);
        FillRect(dc, &right, brush);
    }
    if (h < cr.bottom) {
        const RECT above{o.x, 0, o.x + w, o.y}, below{o.x, o.y + h, o.x + w, cr.bottom};
        FillRect(dc, &above, brush);
        FillRect(dc, &below, brush);
    }
    DeleteObject(brush);
    CDibNode* pixels = m_pImage ? m_pImage->GetDibNode() : nullptr;
    if (pixels && (!m_pProject->IsAutoTest() || IsTestPaintFrame()))
        pixels->Draw(dc, o.x, o.y);
}

// Paints at once through a window DC instead of invalidating, so each scroll step is visible
// immediately. Without a window it does nothing.
void CImgPopBox::PaintNow() {
    if (!m_hWnd)
        return;
    HDC dc = GetDC(m_hWnd);
    if (dc) {
        PaintTo(dc);
        ReleaseDC(m_hWnd, dc);
    }
}

// Turns a bar notification into a pixel delta. A line step is kStep and a page step is the page
// size. A thumb move gives the track position minus the current one, and top or bottom gives the
// full range, which ScrollBy clamps to an end. Other codes are ignored.
void CImgPopBox::OnScroll(int bar, int code) {
    SCROLLINFO si{};
    si.cbSize = 28;
    si.fMask = kScrollMask | SIF_TRACKPOS;
    GetScrollInfo(m_hWnd, bar, &si);
    int d = 0;
    switch (code) {
    case SB_LINEUP:
        d = -kStep;
        break;
    case SB_LINEDOWN:
        d = kStep;
        break;
    case SB_PAGEUP:
        d = -static_cast<int>(si.nPage);
        break;
    case SB_PAGEDOWN:
        d = static_cast<int>(si.nPage);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        d = si.nTrackPos - si.nPos;
        break;
    case SB_TOP:
        d = -si.nMax;
        break;
    case SB_BOTTOM:
        d = si.nMax;
        break;
    default:
        return;
    }
    ScrollBy(bar, d, true);
}

// Acts only when the key state is exactly the left button, so a drag with Shift or Ctrl held does
// nothing. The delta is the previous point minus the current one, so the picture follows the
// mouse: a move 10 pixels down lowers the position by 10. The drag point is updated even when the
// clamp stops the scroll.
void CImgPopBox::OnMouseMove(WPARAM keys, POINT p) {
    if (keys != MK_LBUTTON || !ClientSmaller())
        return;
    SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
    // Both directions move first, then the picture is drawn once (a picture that
    // scrolls only vertically is drawn too).
    const bool v = ScrollBy(SB_VERT, m_DragPoint.y - p.y, false);
    const bool h = ScrollBy(SB_HORZ, m_DragPoint.x - p.x, false);
    if (v || h)
        PaintNow();
    m_DragPoint = p;
}

BOOL CImgPopBox::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        SCROLLINFO si{};
        si.cbSize = 28;
        si.fMask = kScrollMask;
        // The page and Home/End keys use the vertical bar's page and range. Every key in the
        // switch is consumed, so the dialog never sees it.
        GetScrollInfo(m_hWnd, SB_VERT, &si);
        switch (msg->wParam) {
        case VK_PRIOR:
            ScrollBy(SB_VERT, -static_cast<int>(si.nPage), true);
            return 1;
        case VK_NEXT:
            ScrollBy(SB_VERT, static_cast<int>(si.nPage), true);
            return 1;
        case VK_END:
            ScrollBy(SB_VERT, si.nMax, true);
            return 1;
        case VK_HOME:
            ScrollBy(SB_VERT, -si.nMax, true);
            return 1;
        case VK_UP:
            ScrollBy(SB_VERT, -kStep, true);
            return 1;
        case VK_DOWN:
            ScrollBy(SB_VERT, kStep, true);
            return 1;
        case VK_LEFT:
            ScrollBy(SB_HORZ, -kStep, true);
            return 1;
        case VK_RIGHT:
            ScrollBy(SB_HORZ, kStep, true);
            return 1;
        case VK_RETURN:
            return 1; // the box stays open
        default:
            break;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CImgPopBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // These messages are offered to SharedMessage first. When it reports one handled, its result
    // is returned and the dialog never sees the message.
    if (message == WM_DICT_CLOSEPOPUP || message == WM_ENTERIDLE || message == WM_SIZING ||
        message == WM_GETMINMAXINFO ||
        (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC))
        if (SharedMessage(message, wParam, lParam, &result))
            return result;
    // The coordinates go through short so that points left or above the client, which arrive
    // during capture, stay negative.
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        if (dc)
            PaintTo(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_SIZE: {
        // The base class handles the resize first. After m_nReady, the bars are recomputed and the
        // whole client is invalidated without erasing.
        const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        if (m_nReady) {
            UpdateScrollBars();
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        return r;
    }
    case WM_EXITSIZEMOVE:
        // When a user resize ends, the sizing flag is cleared and the bars are refreshed.
        m_nSizing = 0;
        UpdateScrollBars();
        break;
    case WM_HSCROLL:
        OnScroll(SB_HORZ, LOWORD(wParam));
        break;
    case WM_VSCROLL:
        OnScroll(SB_VERT, LOWORD(wParam));
        break;
    case WM_MOUSEWHEEL:
        // A wheel delta of exactly -120 moves down one step; every other delta moves up one step.
        ScrollBy(SB_VERT, static_cast<short>(HIWORD(wParam)) == -120 ? kStep : -kStep, true);
        return 0;
    case WM_LBUTTONDOWN:
        // Capture is taken on every press, so moves outside the box still arrive. The drag point
        // is set only when the picture can scroll.
        SetCapture(m_hWnd);
        if (ClientSmaller()) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
            m_DragPoint = p;
        }
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, p);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        return 0;
    case WM_DESTROY: {
        // The base class handles the destruction first; then the image and the test canvas are
        // released.
        const LRESULT r = CDialog::WindowProc(message, wParam, lParam);
        m_pImage.reset();
        m_pTestCanvas.reset();
        return r;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

} // namespace desk
