// Shared pieces of the standard controls (see ctlcommon.h) and the
// registration of every control class when the layer is loaded.
#include "ctlcommon.h"

#include "platform/resource.h"

namespace plat::ctl {

// Every class registered here starts from a zeroed WNDCLASSW, so it has no background brush and
// each control paints its own background.
void RegisterControlClass(const WCHAR* name, WNDPROC proc, UINT style, HCURSOR cursor) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    // One pointer-sized slot at offset 0 holds the state object that Get, Set and Lifetime read
    // and write.
    wc.cbWndExtra = sizeof(LONG_PTR);
    // A null cursor falls back to the standard arrow.
    wc.hCursor = cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

// Only A to Z are folded to lower case before the compare, so "BUTTON" and "Button" both match.
bool IsButtonClass(HWND hwnd) {
    WCHAR name[16];
    if (!GetClassNameW(hwnd, name, 16))
        return false;
    std::u16string n = name;
    for (char16_t& c : n)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    return n == u"button";
}

void Notify(HWND hwnd, WORD code) {
    const HWND parent = GetParent(hwnd);
    // A window with no parent gets no notification.
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH ParentColour(HWND hwnd, HDC dc, UINT message) {
    // A child control asks its parent and a top-level control asks itself. When that window
    // answers 0, DefWindowProcW supplies the brush and the DC colours.
    const HWND parent = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : hwnd;
    LRESULT r = parent ? SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(hwnd))
                       : 0;
    if (!r)
        r = DefWindowProcW(hwnd, message, reinterpret_cast<WPARAM>(dc),
                           reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
}

int FontHeight(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    // The font is selected into the window's DC only to read its metrics. The previous object goes
    // back in before the DC is released.
    HGDIOBJ old = SelectObject(dc, FontOr(font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return static_cast<int>(tm.tmHeight);
}

std::u16string WindowText(HWND hwnd) {
    // The buffer is one past the reported length to leave room for the terminator. It is then
    // shrunk to the count actually copied, which can be smaller.
    std::u16string t(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    t.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, t.data(), static_cast<int>(t.size()))));
    return t;
}

HFONT FontOr(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

BOOL DrawItem(HWND owner, DRAWITEMSTRUCT& item) {
    // With no owner the answer is 0, the same as from an owner that did not handle the message.
    return owner ? static_cast<BOOL>(SendMessageW(owner, WM_DRAWITEM, item.CtlID,
                                                  reinterpret_cast<LPARAM>(&item)))
                 : 0;
}

void FillSys(HDC dc, const RECT& r, int colour) {
    FillRect(dc, &r, GetSysColorBrush(colour));
}

void DrawEdge3D(HDC dc, const RECT& r, bool raised) {
    const int outerLight = raised ? COLOR_3DLIGHT : COLOR_BTNSHADOW;
    const int outerDark = raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT;
    const int innerLight = raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW;
    const int innerDark = raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT;
    // Each ring is four 1-pixel strips. Top and left are drawn first, then bottom and right, so
    // the dark strips own the top-right and bottom-left corner pixels. Sunken swaps every light
    // and dark pair.
    auto line = [&](int l, int t, int rr, int b, int c) { FillSys(dc, RECT{l, t, rr, b}, c); };
    line(r.left, r.top, r.right, r.top + 1, outerLight);
    line(r.left, r.top, r.left + 1, r.bottom, outerLight);
    line(r.left, r.bottom - 1, r.right, r.bottom, outerDark);
    line(r.right - 1, r.top, r.right, r.bottom, outerDark);
    line(r.left + 1, r.top + 1, r.right - 1, r.top + 2, innerLight);
    line(r.left + 1, r.top + 1, r.left + 2, r.bottom - 1, innerLight);
    line(r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, innerDark);
    line(r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, innerDark);
}

void DrawLabel(HDC dc, HFONT font, const std::u16string& text, RECT r, UINT format,
               COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, FontOr(font));
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
}

void DrawFocus(HDC dc, const RECT& r) {
    // Sets every second pixel along each edge, in black (COLORREF 0).
    for (int x = r.left; x < r.right; x += 2) {
        SetPixel(dc, x, r.top, 0);
        SetPixel(dc, x, r.bottom - 1, 0);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        SetPixel(dc, r.left, y, 0);
        SetPixel(dc, r.right - 1, y, 0);
    }
}

void DrawArrow(HDC dc, const RECT& r, int direction, bool enabled) {
    // Draws four rows of 1, 3, 5 and 7 pixels around the centre. Direction 0 puts the narrow row
    // on top, 1 at the bottom, 2 at the left, and any other value at the right.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const COLORREF c = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int i = 0; i < 4; ++i)
        for (int j = -i; j <= i; ++j) {
            switch (direction) {
            case 0:
                SetPixel(dc, cx + j, cy - 2 + i, c);
                break;
            case 1:
                SetPixel(dc, cx + j, cy + 1 - i, c);
                break;
            case 2:
                SetPixel(dc, cx - 2 + i, cy + j, c);
                break;
            default:
                SetPixel(dc, cx + 1 - i, cy + j, c);
                break;
            }
        }
}

LRESULT NotifyParent(HWND hwnd, NMHDR& header) {
    const HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    // Fills in only the sender fields; the code the caller put in the header is sent unchanged.
    header.hwndFrom = hwnd;
    header.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID(hwnd));
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

namespace {

// The classes exist as soon as the layer is loaded, as the system's do.
const bool g_registered = [] {
    RegisterButton();
    RegisterEdit();
    RegisterStatic();
    RegisterListBox();
    RegisterComboBox();
    RegisterScrollBar();
    RegisterCommon();
    // The value only makes the lambda run at load; nothing reads g_registered.
    return true;
}();

} // namespace

} // namespace plat::ctl
