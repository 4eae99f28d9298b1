// The owner-drawn buttons of the bars and their groups.
//
// Drawing goes to an off-screen context filled first with the item's pixels;
// the bar background's part under the button is copied in, and the look is
// laid over it transparently: picture XOR, mask AND, picture XOR (where the
// mask is white the background survives, where it is black the picture shows).
#include "desktop/Buttons.h"

#include "desktop/DictionaryApp.h"
#include "desktop/Resource.h"
#include "KTCommon/KTProject.h"

namespace desk {

using namespace plat;

namespace {

// The button that took the last left press and has not been released yet; OnLButtonUp and the
// destructor clear it, and GetPressedButton hands it out.
CButtonST* g_pPressed = nullptr;

// True while the system's wait cursor is the current cursor; presses are ignored then.
bool WaitCursorShown() {
    return GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
}

/// An off-screen copy of an item's context; copied back when it goes.
class COffscreen {
public:
    // Starts from a copy of the target's pixels in rect, then moves the window origin to rect's
    // top left so drawing in the target's coordinates lands in the bitmap: with rect.left 10 and
    // rect.top 5, the point (10, 5) is bitmap pixel (0, 0).
    COffscreen(HDC target, const RECT& rect) : m_target(target), m_rect(rect) {
        m_dc = CreateCompatibleDC(target);
        m_bitmap = CreateCompatibleBitmap(target, rect.right - rect.left, rect.bottom - rect.top);
        m_old = SelectObject(m_dc, m_bitmap);
        BitBlt(m_dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, target, rect.left,
               rect.top, SRCCOPY);
        SetWindowOrgEx(m_dc, rect.left, rect.top, nullptr);
    }
    // The origin goes back to (0, 0) before the copy, since the copy addresses the bitmap from
    // there; the bitmap is deselected before it is deleted. As a destructor it also copies back on
    // every early return of the DrawItem methods.
    ~COffscreen() {
        SetWindowOrgEx(m_dc, 0, 0, nullptr);
        BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
               m_rect.bottom - m_rect.top, m_dc, 0, 0, SRCCOPY);
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC Dc() const { return m_dc; }

private:
    HDC m_target;
    RECT m_rect;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
};

} // namespace

// ---- CButtonST ----

CButtonST::CButtonST()
    : m_crInactive(GetSysColor(COLOR_BTNFACE)), m_crActive(GetSysColor(COLOR_BTNFACE)) {}

// Slots 1 to 3 may hold the same handle as slot 0 (see Setup), so each handle is deleted only at
// its first slot; a handle equal to any earlier one is skipped.
CButtonST::~CButtonST() {
    if (g_pPressed == this)
        g_pPressed = nullptr;
    for (int i = 0; i < 5; ++i) {
        bool shared = false;
        for (int j = 0; j < i; ++j)
            shared = shared || m_hBitmaps[j] == m_hBitmaps[i];
        if (m_hBitmaps[i] && !shared)
            DeleteObject(m_hBitmaps[i]);
    }
}

// Slots 0 to 4 hold the normal, hover, pressed, disabled and mask pictures, and an id of 0 leaves
// its slot empty. On a failed Create the pictures already loaded stay with the object and go with
// its destructor.
BOOL CButtonST::Setup(const TButtonRow* row, const RECT& rect, CWnd* parent) {
    m_pRow = row;
    const UINT ids[5] = {row->m_normal, row->m_hover, row->m_pressed, row->m_disabled, row->m_mask};
    for (int i = 0; i < 5; ++i)
        if (ids[i])
            m_hBitmaps[i] = static_cast<HBITMAP>(LoadImageW(
                nullptr, MAKEINTRESOURCEW(ids[i]), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // Hover, pressed and disabled fall back to the normal picture, so DrawItem can pick a slot
    // without testing it; the mask has no fallback.
    for (int i = 1; i < 4; ++i)
        if (!m_hBitmaps[i])
            m_hBitmaps[i] = m_hBitmaps[0];
    if (m_hBitmaps[0]) {
        BITMAP bm{};
        GetObjectW(m_hBitmaps[0], sizeof bm, &bm);
        // The size that DrawItem centres comes from the normal picture only, and is kept in a
        // byte.
        m_nBitmapWidth = static_cast<BYTE>(bm.bmWidth);
        m_nBitmapHeight = static_cast<BYTE>(bm.bmHeight);
    }
    if (!Create(u"", WS_CHILD | row->m_style, rect, parent, row->m_id))
        return 0;
    // Makes the new window owner-drawn before it is first shown.
    PreSubclassWindow();
    m_nShowCaption = 0;
    // WS_DISABLED is cleared whatever the row's style asked for, so the button starts enabled.
    SetWindowLongPtrW(m_hWnd, GWL_STYLE, GetWindowLongPtrW(m_hWnd, GWL_STYLE) & ~WS_DISABLED);
    ShowWindow(m_hWnd, SW_SHOW);
    Repaint();
    return 1;
}

// With bit 0x2 of the style set the button keeps a checked state of its own (m_nCheckBox); the
// style's low byte is then sent back with the owner-draw type and a redraw.
void CButtonST::PreSubclassWindow() {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
    if (style & 0x2)
        m_nCheckBox = 1;
    SendMessageW(m_hWnd, BM_SETSTYLE, (style & 0xFF) | BS_OWNERDRAW, 1);
}

// Ignored unless the button is a check box; any nonzero value counts as checked.
void CButtonST::SetCheck(int on, int redraw) {
    if (!m_nCheckBox)
        return;
    m_nChecked = on ? 1 : 0;
    if (redraw)
        Repaint();
}

// Only a redraw value of exactly 1 repaints.
void CButtonST::SetInactiveBkColor(COLORREF colour, int redraw) {
    m_crInactive = colour;
    if (redraw == 1)
        Repaint();
}

void CButtonST::SetActiveBkColor(COLORREF colour, int redraw) {
    m_crActive = colour;
    if (redraw == 1)
        Repaint();
}

// Measured against the parent's window rectangle, border included; with no parent p stays zero and
// screen coordinates come back. A button whose right edge is at 300 in a parent starting at 100
// gives x 200.
POINT CButtonST::GetBottomRightInParent() const {
    RECT r, p{};
    GetWindowRect(m_hWnd, &r);
    if (HWND parent = plat::GetParent(m_hWnd))
        GetWindowRect(parent, &p);
    return POINT{r.right - p.left, r.bottom - p.top};
}

CButtonST* CButtonST::GetPressedButton() {
    return g_pPressed;
}

// Invalidates without erasing and paints at once; before the window exists it does nothing.
void CButtonST::Repaint() {
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, 0);
        UpdateWindow(m_hWnd);
    }
}

// lParam holds client coordinates as sent with mouse messages; the right and bottom edges count as
// outside.
bool CButtonST::PointInside(LPARAM lParam) const {
    RECT r;
    GetClientRect(m_hWnd, &r);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&r, p) != 0;
}

// The capture goes to the main window once per press (m_nCapture), and the default handling then
// takes its own.
void CButtonST::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    if (WaitCursorShown())
        return;
    g_pPressed = this;
    m_nMouseOn = 1;
    if (!m_nCapture) {
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            SetCapture(main->m_hWnd);
        m_nCapture = 1;
    }
    // The system's handling shows the button pushed and takes the capture for it.
    DefWindowProc(WM_LBUTTONDOWN, wParam, lParam);
}

// Only the button that took the press passes the release on to the default handling, which is
// where its click comes from.
void CButtonST::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    if (g_pPressed == this)
        DefWindowProc(WM_LBUTTONUP, wParam, lParam);
    m_nMouseOn = 0;
    if (m_nCapture) {
        // The press's capture (the button's or the main window's) ends; a capture that the
        // click's action gave another window (the drop-down's list) stays.
        const HWND capture = GetCapture();
        const CWnd* main = AfxGetMainWnd();
        if (capture == m_hWnd || (main && capture == main->m_hWnd))
            ReleaseCapture();
        m_nCapture = 0;
    }
    m_nInside = PointInside(lParam) ? 1 : 0;
    if (g_pPressed == this)
        g_pPressed = nullptr;
}

// Redraws only when the pointer crosses the edge, not on every move.
void CButtonST::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    const DWORD inside = PointInside(lParam) ? 1 : 0;
    if (inside != m_nInside) {
        m_nInside = inside;
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    DefWindowProc(WM_MOUSEMOVE, wParam, lParam);
}

// A double-click is handled as a second press, so quick clicks each count.
LRESULT CButtonST::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, lParam);
        return 0;
    case WM_KILLFOCUS: {
        const LRESULT r = CButton::WindowProc(message, wParam, lParam);
        if (m_nMouseOn == 1) {
            m_nMouseOn = 0;
            Repaint();
        }
        return r;
    }
    // The capture flag is dropped so OnLButtonUp won't release a capture the button no longer
    // holds; the highlight stays.
    case WM_CAPTURECHANGED:
        if (m_nMouseOn == 1) {
            m_nCapture = 0;
            Repaint();
        }
        return CButton::WindowProc(message, wParam, lParam);
    // Nothing is erased, since DrawItem paints the area itself.
    case WM_ERASEBKGND:
        return 1;
    case BM_SETCHECK:
        // Both checked (1) and indeterminate (2) count as checked; the state changes without a
        // redraw.
        SetCheck(wParam == 1 || wParam == 2, 0);
        return 0;
    case BM_GETCHECK:
        return static_cast<LRESULT>(m_nChecked);
    default:
        return CButton::WindowProc(message, wParam, lParam);
    }
}

BOOL CButtonST::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A click on a check box flips its state before the notification goes on.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && m_nCheckBox) {
        m_nChecked = m_nChecked ? 0 : 1;
        Repaint();
        return 0; // the bar still dispatches the click
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// Copies the part of the bar picture that lies under the button, taking as source point the
// button's offset in its parent's window: a button at screen (340, 120) in a parent at (300, 100)
// copies from (40, 20). When the picture can't be loaded the area keeps the item's pixels, and
// loading is tried again at the next draw.
void CButtonST::DrawBackground(HDC dc, const RECT& rect) {
    // The bars' background picture is loaded at the first draw of any button and kept for the
    // program's run: loading it copies the whole picture (1500 pixels wide, 1.2 MB), which every
    // draw of every button did before. Buttons are drawn on the window thread only.
    static HBITMAP back = nullptr;
    if (!back)
        back = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(IDB_BAR_BACKGROUND),
                                               IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!back)
        return;
    RECT mine, parent{};
    GetWindowRect(m_hWnd, &mine);
    if (HWND p = plat::GetParent(m_hWnd))
        GetWindowRect(p, &parent);
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, back);
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, src,
           mine.left - parent.left, mine.top - parent.top, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
}

// The background goes in first, so a button without a normal picture still shows the bar under it.
// The look is chosen in the order disabled, pressed, hover, normal, and for a check box pressed
// means checked.
void CButtonST::DrawItem(DRAWITEMSTRUCT* item) {
    RECT clip;
    GetClipBox(item->hDC, &clip);
    COffscreen off(item->hDC, clip);
    HDC dc = off.Dc();
    const RECT& r = item->rcItem;
    DrawBackground(dc, r);
    const bool pressed = m_nCheckBox ? m_nChecked != 0 : (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    if (!m_hBitmaps[0])
        return;
    // White background colour for the blits, put back at the end; where the mask is a monochrome
    // bitmap its white pixels take this colour, which lets the AND keep the background there.
    const COLORREF oldBack = SetBkColor(dc, 0x00FFFFFF);
    HBITMAP look = disabled     ? m_hBitmaps[3]
                   : pressed    ? m_hBitmaps[2]
                   : m_nMouseOn ? m_hBitmaps[1]
                                : m_hBitmaps[0];
    // Centres the picture: an item 40 wide with a picture 24 wide gives x = 8. The blits then run
    // from there to the item's right and bottom edges.
    const int x = r.left + (r.right - r.left - m_nBitmapWidth) / 2;
    const int y = r.top + (r.bottom - r.top - m_nBitmapHeight) / 2;
    const int w = r.right - x, h = r.bottom - y;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, look);
    if (m_hBitmaps[4]) {
        HDC mask = CreateCompatibleDC(dc);
        HGDIOBJ oldMask = SelectObject(mask, m_hBitmaps[4]);
        BitBlt(dc, x, y, w, h, src, 0, 0, SRCINVERT);
        BitBlt(dc, x, y, w, h, mask, 0, 0, SRCAND);
        BitBlt(dc, x, y, w, h, src, 0, 0, SRCINVERT);
        SelectObject(mask, oldMask);
        DeleteDC(mask);
    } else {
        // Without a mask the picture covers the background wherever it lies.
        BitBlt(dc, x, y, w, h, src, 0, 0, SRCCOPY);
    }
    SelectObject(src, old);
    DeleteDC(src);
    SetBkColor(dc, oldBack);
}

// ---- CRadioGroup and CRadioBtnST ----

void CRadioGroup::Select(CRadioBtnST* button) {
    // A new selection checks only that member and unchecks all others, and null unchecks them all.
    // Selecting the current button again checks it once more, which restores it after a press
    // released outside.
    if (button != m_pCurrent) {
        m_pCurrent = button;
        for (CRadioBtnST* member : m_members)
            member->SetCheck(member == button, 1);
    } else if (button) {
        button->SetCheck(1, 1);
    }
}

// Selecting goes through the group so the others are unchecked; any other case unchecks only this
// button.
void CRadioBtnST::SetSelected(int on) {
    if (on && m_pGroup)
        m_pGroup->Select(this);
    else
        SetCheck(0, 1);
}

LRESULT CRadioBtnST::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While the project's search state is nonzero, presses and releases are swallowed. A press
    // checks the button at once so it shows pressed.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        if (CKTProject::GetDefaultObject()->SearchState() != 0)
            return 0;
        OnLButtonDown(wParam, lParam);
        SetCheck(1, 1);
        return 0;
    }
    if (message == WM_LBUTTONUP) {
        if (CKTProject::GetDefaultObject()->SearchState() != 0)
            return 0;
        const bool inside = PointInside(lParam);
        OnLButtonUp(wParam, lParam);
        if (!m_pGroup)
            return 0;
        if (inside)
            m_pGroup->Select(this);
        else {
            // Released outside: the press's look is undone and the group's current button is shown
            // again; if that was this one, Select's second branch checks it back.
            SetCheck(0, 1);
            m_pGroup->Select(m_pGroup->GetCurrent());
        }
        return 0;
    }
    return CButtonST::WindowProc(message, wParam, lParam);
}

BOOL CRadioBtnST::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // A click selects through the group and returns before CButtonST's handling, so a click never
    // flips a radio button off.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (m_pGroup)
            m_pGroup->Select(this);
        return 0;
    }
    return CButtonST::OnChildNotify(message, wParam, lParam, result);
}

// ---- CMenuBtnGroup and CMenuBtn ----

void CMenuBtnGroup::SetCurrent(CMenuBtn* button) {
    // Lights the given member (m_nMouseOn) and unlights the others; the windows are only
    // invalidated and repaint later.
    if (button != m_pCurrent) {
        m_pCurrent = button;
        for (CMenuBtn* member : m_members) {
            member->m_nMouseOn = member == button ? 1 : 0;
            InvalidateRect(member->m_hWnd, nullptr, 0);
        }
    } else if (button) {
        button->m_nMouseOn = 1;
        InvalidateRect(button->m_hWnd, nullptr, 0);
    }
}

// The timer runs on the owner's window every 10 ms under kTimerMenuButtons; with no owner window
// nothing happens.
void CMenuBtnGroup::EnableTimer(int on) {
    if (!m_pOwner || !m_pOwner->m_hWnd)
        return;
    if (on)
        SetTimer(m_pOwner->m_hWnd, kTimerMenuButtons, 10, nullptr);
    else
        KillTimer(m_pOwner->m_hWnd, kTimerMenuButtons);
}

// Unlights every member and leaves the group with no current button, so the next SetCurrent
// repaints all members.
void CMenuBtnGroup::ClearHighlights() {
    for (CMenuBtn* member : m_members) {
        member->m_nMouseOn = 0;
        InvalidateRect(member->m_hWnd, nullptr, 0);
    }
    m_pCurrent = nullptr;
}

// A visible owner-drawn button with no pictures; CMenuBtn::DrawItem paints it from colours and its
// caption.
BOOL CMenuBtn::Create(const WCHAR* caption, const RECT& rect, CWnd* parent, UINT id) {
    if (!CButton::Create(caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rect, parent, id))
        return 0;
    return 1;
}

void CMenuBtn::Press(bool byKey) {
    // With the wait cursor showing only the highlight flag is cleared, without a repaint.
    if (WaitCursorShown()) {
        m_nMouseOn = 0;
        return;
    }
    if (m_pGroup) {
        // The group's timer is stopped while the menu is open and started again after it closes.
        m_pGroup->EnableTimer(0);
        m_pGroup->SetCurrent(this);
    }
    // m_nTracking keeps the button lit while the menu is open; TrackPopupMenu returns only when
    // the menu closes.
    m_nTracking = 1;
    RECT r;
    GetWindowRect(m_hWnd, &r);
    // The menu opens at the button's left edge, one pixel under it, and its commands go to the
    // owner's window, or to the parent's when there is no owner.
    if (m_hMenu)
        TrackPopupMenu(m_hMenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom + 1, 0,
                       m_pOwner ? m_pOwner->m_hWnd : plat::GetParent(m_hWnd), nullptr);
    m_nTracking = 0;
    // A menu opened by key leaves the button unlit; one opened by mouse keeps the highlight.
    if (byKey)
        m_nMouseOn = 0;
    InvalidateRect(m_hWnd, nullptr, 0);
    if (m_pGroup)
        m_pGroup->EnableTimer(1);
}

LRESULT CMenuBtn::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // The press opens the menu at once; neither press nor release reaches the default handling, so
    // the button is never shown pushed and the menu, not a click, is its action.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        Press(false);
        return 0;
    case WM_MOUSEMOVE: {
        // Moving over any member makes it the group's current one before the hit test.
        if (m_pGroup)
            m_pGroup->SetCurrent(this);
        const DWORD on = PointInside(lParam) ? 1 : 0;
        if (on != m_nMouseOn) {
            m_nMouseOn = on;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        return DefWindowProc(message, wParam, lParam);
    }
    // Gaining focus lights the button; losing focus or the capture unlights it.
    case WM_SETFOCUS: {
        const LRESULT r = DefWindowProc(message, wParam, lParam);
        if (m_nMouseOn == 0) {
            m_nMouseOn = 1;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        return r;
    }
    case WM_KILLFOCUS: {
        const LRESULT r = DefWindowProc(message, wParam, lParam);
        if (m_nMouseOn == 1) {
            m_nMouseOn = 0;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        return r;
    }
    case WM_CAPTURECHANGED:
        if (m_nMouseOn == 1) {
            m_nMouseOn = 0;
            InvalidateRect(m_hWnd, nullptr, 0);
        }
        return DefWindowProc(message, wParam, lParam);
    case WM_LBUTTONUP:
        m_nMouseOn = 0;
        m_nInside = PointInside(lParam) ? 1 : 0;
        return 0;
    default:
        return CButtonST::WindowProc(message, wParam, lParam);
    }
}

// Lit (pointer on or menu open) fills the active colour; otherwise the bar background shows. The
// caption, up to 63 characters, is drawn only when m_nShowCaption is set and the text isn't empty.
void CMenuBtn::DrawItem(DRAWITEMSTRUCT* item) {
    RECT clip;
    GetClipBox(item->hDC, &clip);
    COffscreen off(item->hDC, clip);
    HDC dc = off.Dc();
    RECT r = item->rcItem;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool lit = m_nMouseOn || m_nTracking;
    if (lit) {
        HBRUSH b = CreateSolidBrush(m_crActive);
        FillRect(dc, &r, b);
        DeleteObject(b);
    } else {
        DrawBackground(dc, r);
    }
    WCHAR caption[64] = {};
    GetWindowTextW(m_hWnd, caption, 64);
    if (!m_nShowCaption || !caption[0])
        return;
    // A pressed button's caption moves one pixel right and down.
    if (pressed)
        OffsetRect(&r, 1, 1);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkColor(dc, lit ? m_crActive : m_crInactive);
    SetTextColor(dc, 0x00FFFFFF);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RECT measured = r;
    // Measures the caption without drawing; measured keeps r's top left.
    DrawTextW(dc, caption, -1, &measured, DT_SINGLELINE | DT_CALCRECT);
    SetBkMode(dc, oldMode);
    const int mw = measured.right - measured.left, mh = measured.bottom - measured.top;
    // Centres the measured box: an item 80 wide with text 50 wide moves it 15 right.
    OffsetRect(&measured, (r.right - r.left - mw) / 2, (r.bottom - r.top - mh) / 2);
    // The text is white; with DST_PREFIXTEXT an ampersand underlines the next character, and
    // DSS_DISABLED draws it embossed when the item is disabled.
    DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(caption), 0, measured.left,
               measured.top, mw, mh, DST_PREFIXTEXT | (disabled ? DSS_DISABLED : 0));
    if (oldFont)
        SelectObject(dc, oldFont);
}

} // namespace desk
