// The common controls the program uses: the status bar (parts with texts,
// aligned to the bottom of its parent), the rebar (bands holding child
// windows, one band a row, aligned to the top of its parent), the progress bar
// and tool tips (a tip shows after the pointer rests half a second over a
// tool and goes when it leaves; texts from the tool record, a string resource
// or the owner's TTN_GETDISPINFOW answer).
#include "ctlcommon.h"

#include "platform/backend.h"
#include "platform/resource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

namespace {

// ---- status bar ----

struct TStatus {
    // Each of the three vectors holds one entry per part, and SB_SETPARTS resizes them together. A
    // right edge of -1 means the part reaches the bar's right side, so a new bar has one
    // full-width part with empty text.
    std::vector<int> m_rights{-1};
    std::vector<std::u16string> m_texts{u""};
    std::vector<UINT> m_kinds{0};
    // In simple mode only m_simpleText is drawn, across the whole bar. The part texts are kept and
    // show again when simple mode ends.
    bool m_simple = false;
    std::u16string m_simpleText;
    HFONT m_font = nullptr;
    // Lower bound for the bar height, set by SB_SETMINHEIGHT; zero leaves the height to the font.
    int m_minHeight = 0;
};

// Docks the bar to the parent's bottom edge at the parent's full client width. The height is the
// font height plus 6 unless SB_SETMINHEIGHT asked for more; a 13-pixel font gives 19. Nothing
// moves without a parent, or when CCS_NOPARENTALIGN or CCS_NORESIZE is set.
void PlaceStatus(HWND hwnd, TStatus& s) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const HWND parent = GetParent(hwnd);
    if (!parent || (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)))
        return;
    RECT pc;
    GetClientRect(parent, &pc);
    const int h = std::max(s.m_minHeight, ctl::FontHeight(hwnd, s.m_font) + 6);
    SetWindowPos(hwnd, nullptr, 0, pc.bottom - h, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Part i starts 2 pixels after the previous part's right edge and ends at its own edge, cut to the
// client width; -1 stretches it to the right side. With edges {100, 200, -1}, part 1 spans 102 to
// 200 and part 2 spans 202 to the client's right. An edge left of the start gives a zero-width
// rectangle instead of a negative one.
RECT PartRect(HWND hwnd, const TStatus& s, std::size_t i) {
    RECT c;
    GetClientRect(hwnd, &c);
    const int left = i == 0 ? 0 : s.m_rights[i - 1] + 2;
    const int right = s.m_rights[i] < 0 ? c.right : std::min<int>(s.m_rights[i], c.right);
    return RECT{left, 2, std::max(left, right), c.bottom};
}

LRESULT CALLBACK_Status(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    // Messages that arrive before the state exists, and WM_NCCREATE itself, go to default
    // handling.
    auto* s = ctl::Lifetime<TStatus>(hwnd, m);
    if (!s || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    switch (m) {
    case WM_CREATE:
        PlaceStatus(hwnd, *s);
        return 0;
    case WM_SIZE:
        // The parent passes its own size changes on: keep to its bottom edge.
        PlaceStatus(hwnd, *s);
        InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        // The paint covers the whole client area, which is why WM_ERASEBKGND only reports the
        // background as erased.
        ctl::FillSys(dc, c, COLOR_BTNFACE);
        if (s->m_simple) {
            RECT t{4, 2, c.right - 2, c.bottom};
            ctl::DrawLabel(dc, s->m_font, s->m_simpleText, t, DT_SINGLELINE | DT_VCENTER | DT_LEFT,
                           GetSysColor(COLOR_BTNTEXT));
        } else {
            for (std::size_t i = 0; i < s->m_rights.size(); ++i) {
                RECT r = PartRect(hwnd, *s, i);
                // Parts of zero width are skipped, such as those pushed past the client's right
                // side.
                if (IsRectEmpty(&r))
                    continue;
                // A shadow on the top and left with a highlight on the bottom and right gives each
                // part a sunken frame. SBT_NOBORDERS in the part's kind drops the frame.
                if (!(s->m_kinds[i] & SBT_NOBORDERS)) {
                    ctl::FillSys(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
                    ctl::FillSys(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNSHADOW);
                    ctl::FillSys(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom},
                                 COLOR_BTNHIGHLIGHT);
                    ctl::FillSys(dc, RECT{r.right - 1, r.top, r.right, r.bottom},
                                 COLOR_BTNHIGHLIGHT);
                }
                RECT t{r.left + 3, r.top + 1, r.right - 2, r.bottom - 1};
                ctl::DrawLabel(dc, s->m_font, s->m_texts[i], t,
                               DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX,
                               GetSysColor(COLOR_BTNTEXT));
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        // The font is only referenced. The bar height follows it at once, and a nonzero lParam
        // asks for a redraw.
        s->m_font = reinterpret_cast<HFONT>(wp);
        PlaceStatus(hwnd, *s);
        if (lp)
            InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->m_font);
    case SB_SETPARTS: {
        // The part count is held between 1 and 256, and wParam says how many edges the array at
        // lParam holds.
        const int n = std::clamp(static_cast<int>(wp), 1, 256);
        const auto* rights = reinterpret_cast<const int*>(lp);
        if (!rights)
            return 0;
        s->m_rights.assign(rights, rights + n);
        // Resizing keeps the texts and kinds of the parts that remain and gives new parts empty
        // text and no drawing flags.
        s->m_texts.resize(static_cast<std::size_t>(n));
        s->m_kinds.resize(static_cast<std::size_t>(n));
        InvalidateRect(hwnd, nullptr, 0);
        return 1;
    }
    case SB_GETPARTS: {
        auto* out = reinterpret_cast<int*>(lp);
        // At most wParam edges are copied, and a null array copies none. The part count is
        // returned in every case, so a null array only queries the count.
        for (std::size_t i = 0; out && i < s->m_rights.size() && i < wp; ++i)
            out[i] = s->m_rights[i];
        return static_cast<LRESULT>(s->m_rights.size());
    }
    case SB_SETTEXTW: {
        // The low byte of wParam picks the part, and the byte above it carries the SBT_ drawing
        // flags. Part index 0xFF sets the simple-mode text instead.
        const std::size_t part = wp & 0xFF;
        const auto* t = reinterpret_cast<const WCHAR*>(lp);
        if (part == 0xFF) {
            s->m_simpleText = t ? t : u"";
        } else {
            if (part >= s->m_texts.size())
                return 0;
            s->m_texts[part] = t ? t : u"";
            s->m_kinds[part] = static_cast<UINT>(wp & 0xFF00);
        }
        InvalidateRect(hwnd, nullptr, 0);
        return 1;
    }
    case SB_GETTEXTW:
    case SB_GETTEXTLENGTHW: {
        const std::size_t part = wp & 0xFF;
        if (part >= s->m_texts.size())
            return 0;
        const std::u16string& t = s->m_texts[part];
        if (m == SB_GETTEXTW && lp) {
            auto* out = reinterpret_cast<WCHAR*>(lp);
            std::copy(t.begin(), t.end(), out);
            out[t.size()] = 0;
        }
        // The low word is the text length in characters; the high word is the part's drawing
        // flags.
        return MAKELPARAM(static_cast<int>(t.size()), static_cast<int>(s->m_kinds[part]));
    }
    case SB_GETRECT:
        if (wp >= s->m_rights.size() || !lp)
            return 0;
        *reinterpret_cast<RECT*>(lp) = PartRect(hwnd, *s, wp);
        return 1;
    case SB_SIMPLE:
        s->m_simple = wp != 0;
        InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case SB_SETMINHEIGHT:
        // Takes effect at once, because the bar is placed again.
        s->m_minHeight = static_cast<int>(wp);
        PlaceStatus(hwnd, *s);
        return 0;
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

// ---- rebar ----

struct TBand {
    // Band settings as given through REBARBANDINFOW. Only m_style, m_child and m_cyMin steer the
    // layout; the other fields are only stored.
    UINT m_style = 0;
    HWND m_child = nullptr;
    UINT m_cxMin = 0, m_cyMin = 0, m_cx = 0, m_id = 0;
    LPARAM m_lParam = 0;
    COLORREF m_back = 0;
};

struct TRebar {
    std::vector<TBand> m_bands;
    HFONT m_font = nullptr;
};

// Left margin kept free for the gripper in front of each band's child, unless the band has
// RBBS_NOGRIPPER.
constexpr int kGripper = 10;

// Stacks the visible bands top to bottom, one band per row, and returns the total height; with
// move set it also places the children. For two bands 26 and 30 pixels tall with RBS_BANDBORDERS,
// the second starts at y 28 and the total is 58.
int LayoutRebar(HWND hwnd, TRebar& r, bool move) {
    RECT c;
    GetClientRect(hwnd, &c);
    const bool borders = (GetWindowLongPtrW(hwnd, GWL_STYLE) & RBS_BANDBORDERS) != 0;
    int y = 0;
    bool first = true;
    for (TBand& b : r.m_bands) {
        // A hidden band takes no height, and its child is hidden when placing.
        if (b.m_style & RBBS_HIDDEN) {
            if (b.m_child && move)
                ShowWindow(b.m_child, SW_HIDE);
            continue;
        }
        int h = static_cast<int>(b.m_cyMin);
        if (b.m_child) {
            RECT cr;
            GetWindowRect(b.m_child, &cr);
            // A band is as tall as its child's current height or its minimum height, whichever is
            // greater.
            h = std::max<int>(h, cr.bottom - cr.top);
        }
        if (!first && borders)
            y += 2; // a separating line between bands
        first = false;
        const int x = (b.m_style & RBBS_NOGRIPPER) ? 0 : kGripper;
        if (b.m_child && move) {
            SetWindowPos(b.m_child, nullptr, x, y, std::max<int>(0, c.right - x), h,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        y += h;
    }
    return y;
}

// Measures, resizes the bar to the parent's width and the measured height, places the children,
// then tells the parent if the height changed. That order matters because the children take their
// width from the bar's client width after the resize.
void PlaceRebar(HWND hwnd, TRebar& r) {
    const HWND parent = GetParent(hwnd);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    RECT now;
    GetClientRect(hwnd, &now);
    // Measuring does not depend on the client width, so the height is known before the bar is
    // resized.
    const int h = LayoutRebar(hwnd, r, false);
    if (parent && !(style & (CCS_NOPARENTALIGN | CCS_NORESIZE))) {
        RECT pc;
        GetClientRect(parent, &pc);
        if (now.right != pc.right || now.bottom != h)
            SetWindowPos(hwnd, nullptr, 0, 0, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LayoutRebar(hwnd, r, true);
    // now still holds the size from before the resize, so the parent is told only when the total
    // height really changed.
    if (now.bottom != h) {
        NMHDR n{};
        n.code = static_cast<UINT>(-831); // RBN_HEIGHTCHANGE
        ctl::NotifyParent(hwnd, n);
    }
}

// Only the fields that fMask names are changed, so RB_SETBANDINFOW can update one setting and keep
// the others.
void ApplyBand(HWND hwnd, TBand& b, const REBARBANDINFOW& info) {
    if (info.fMask & RBBIM_STYLE)
        b.m_style = info.fStyle;
    if (info.fMask & RBBIM_CHILD) {
        b.m_child = info.hwndChild;
        // A child owned by another window is moved into the rebar, because LayoutRebar places
        // children in rebar client coordinates.
        if (b.m_child && GetParent(b.m_child) != hwnd)
            SetParent(b.m_child, hwnd);
    }
    if (info.fMask & RBBIM_CHILDSIZE) {
        b.m_cxMin = info.cxMinChild;
        b.m_cyMin = info.cyMinChild;
    }
    if (info.fMask & RBBIM_SIZE)
        b.m_cx = info.cx;
    if (info.fMask & RBBIM_ID)
        b.m_id = info.wID;
    if (info.fMask & RBBIM_LPARAM)
        b.m_lParam = info.lParam;
    if (info.fMask & RBBIM_COLORS)
        b.m_back = info.clrBack;
}

LRESULT CALLBACK_Rebar(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* r = ctl::Lifetime<TRebar>(hwnd, m);
    if (!r || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    switch (m) {
    case WM_SIZE:
        PlaceRebar(hwnd, *r);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        // Only the background is drawn: the gripper areas stay plain, and each band's child paints
        // itself.
        ctl::FillSys(dc, c, COLOR_BTNFACE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        r->m_font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(r->m_font);
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // Messages of the bands' windows go on to the rebar's parent.
        if (HWND parent = GetParent(hwnd))
            return SendMessageW(parent, m, wp, lp);
        return 0;
    case RB_INSERTBANDW: {
        const auto* info = reinterpret_cast<const REBARBANDINFOW*>(lp);
        if (!info)
            return 0;
        TBand b;
        ApplyBand(hwnd, b, *info);
        // A negative index such as -1 appends, and an index past the end is cut to the end.
        const std::size_t at = static_cast<int>(wp) < 0
                                   ? r->m_bands.size()
                                   : std::min<std::size_t>(wp, r->m_bands.size());
        r->m_bands.insert(r->m_bands.begin() + static_cast<std::ptrdiff_t>(at), b);
        PlaceRebar(hwnd, *r);
        return 1;
    }
    case RB_SETBANDINFOW: {
        const auto* info = reinterpret_cast<const REBARBANDINFOW*>(lp);
        if (!info || wp >= r->m_bands.size())
            return 0;
        ApplyBand(hwnd, r->m_bands[wp], *info);
        PlaceRebar(hwnd, *r);
        return 1;
    }
    case RB_GETBANDINFOW: {
        auto* info = reinterpret_cast<REBARBANDINFOW*>(lp);
        if (!info || wp >= r->m_bands.size())
            return 0;
        const TBand& b = r->m_bands[wp];
        // These fields are filled whatever fMask holds.
        info->fStyle = b.m_style;
        info->hwndChild = b.m_child;
        info->cxMinChild = b.m_cxMin;
        info->cyMinChild = b.m_cyMin;
        info->cx = b.m_cx;
        info->wID = b.m_id;
        info->lParam = b.m_lParam;
        return 1;
    }
    case RB_DELETEBAND:
        if (wp >= r->m_bands.size())
            return 0;
        r->m_bands.erase(r->m_bands.begin() + static_cast<std::ptrdiff_t>(wp));
        PlaceRebar(hwnd, *r);
        return 1;
    case RB_SHOWBAND:
        if (wp >= r->m_bands.size())
            return 0;
        // A nonzero lParam shows the band; zero hides it.
        if (lp)
            r->m_bands[wp].m_style &= ~RBBS_HIDDEN;
        else
            r->m_bands[wp].m_style |= RBBS_HIDDEN;
        PlaceRebar(hwnd, *r);
        return 1;
    case RB_GETBANDCOUNT:
        return static_cast<LRESULT>(r->m_bands.size());
    case RB_GETROWCOUNT:
        // Each visible band takes its own row, so the row count is the number of visible bands.
        return static_cast<LRESULT>(
            std::count_if(r->m_bands.begin(), r->m_bands.end(),
                          [](const TBand& b) { return !(b.m_style & RBBS_HIDDEN); }));
    case RB_GETBARHEIGHT:
        return LayoutRebar(hwnd, *r, false);
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

// ---- progress bar ----

struct TProgress {
    // The range defaults to 0 to 100 with a step of 10. CLR_INVALID colours stand for the system
    // colours at paint time.
    int m_low = 0, m_high = 100, m_pos = 0, m_step = 10;
    COLORREF m_bar = CLR_INVALID, m_back = CLR_INVALID;
};

LRESULT CALLBACK_Progress(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* p = ctl::Lifetime<TProgress>(hwnd, m);
    if (!p || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    // Clamps to the range whichever limit is larger, repaints only on a real change, and returns
    // the previous position, as the set, delta and step messages report.
    auto setPos = [&](int pos) {
        const int old = p->m_pos;
        p->m_pos = std::clamp(pos, std::min(p->m_low, p->m_high), std::max(p->m_low, p->m_high));
        if (old != p->m_pos)
            InvalidateRect(hwnd, nullptr, 0);
        return old;
    };
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        HBRUSH back =
            CreateSolidBrush(p->m_back == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : p->m_back);
        FillRect(dc, &c, back);
        DeleteObject(back);
        ctl::DrawEdge3D(dc, c, false);
        // The filled length is proportional to the position. With an inner width of 200 and a
        // range of 0 to 100, position 25 fills 50 pixels. The product is taken in long long so
        // large ranges cannot overflow int.
        const int span = p->m_high - p->m_low;
        RECT inner{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
        // An empty or reversed range draws no bar.
        if (span > 0 && inner.right > inner.left) {
            const bool vertical = (GetWindowLongPtrW(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
            RECT bar = inner;
            // A vertical bar grows upward from the bottom edge.
            if (vertical)
                bar.top = inner.bottom -
                          static_cast<int>(static_cast<long long>(inner.bottom - inner.top) *
                                           (p->m_pos - p->m_low) / span);
            else
                bar.right =
                    inner.left + static_cast<int>(static_cast<long long>(inner.right - inner.left) *
                                                  (p->m_pos - p->m_low) / span);
            HBRUSH fill =
                CreateSolidBrush(p->m_bar == CLR_INVALID ? GetSysColor(COLOR_HIGHLIGHT) : p->m_bar);
            FillRect(dc, &bar, fill);
            DeleteObject(fill);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case PBM_SETRANGE: {
        const LRESULT old = MAKELPARAM(p->m_low, p->m_high);
        // The words are unsigned 16-bit values, so this form cannot set negative limits;
        // PBM_SETRANGE32 takes full ints.
        p->m_low = LOWORD(static_cast<std::uintptr_t>(lp));
        p->m_high = HIWORD(static_cast<std::uintptr_t>(lp));
        // Clamping again moves the position into the new range if it fell outside.
        setPos(p->m_pos);
        InvalidateRect(hwnd, nullptr, 0);
        return old;
    }
    case PBM_SETRANGE32: {
        const LRESULT old = MAKELPARAM(p->m_low, p->m_high);
        p->m_low = static_cast<int>(wp);
        p->m_high = static_cast<int>(lp);
        setPos(p->m_pos);
        InvalidateRect(hwnd, nullptr, 0);
        return old;
    }
    case PBM_GETRANGE:
        // A nonzero wParam asks for the low limit; zero asks for the high one.
        return wp ? p->m_low : p->m_high;
    case PBM_SETPOS:
        return setPos(static_cast<int>(wp));
    case PBM_DELTAPOS:
        return setPos(p->m_pos + static_cast<int>(wp));
    case PBM_SETSTEP: {
        const int old = p->m_step;
        p->m_step = static_cast<int>(wp);
        return old;
    }
    case PBM_STEPIT: {
        // Passing the high limit wraps around by the overshoot. With a range of 0 to 100, position
        // 95 and step 10, the next position is 5.
        int next = p->m_pos + p->m_step;
        if (next > p->m_high)
            next = p->m_low + (next - p->m_high);
        return setPos(next);
    }
    case PBM_GETPOS:
        return p->m_pos;
    case PBM_SETBARCOLOR: {
        const COLORREF old = p->m_bar;
        // Setting CLR_INVALID brings back the system highlight colour at the next paint.
        p->m_bar = static_cast<COLORREF>(lp);
        InvalidateRect(hwnd, nullptr, 0);
        return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
        const COLORREF old = p->m_back;
        // Setting CLR_INVALID brings back the system button-face colour.
        p->m_back = static_cast<COLORREF>(lp);
        InvalidateRect(hwnd, nullptr, 0);
        return static_cast<LRESULT>(old);
    }
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

// ---- tool tips ----

struct TTool {
    UINT m_flags = 0;
    HWND m_hwnd = nullptr;
    std::uintptr_t m_id = 0;
    // Tool area in the client coordinates of m_hwnd. It is unused with TTF_IDISHWND, where the
    // window's whole client area counts.
    RECT m_rect{};
    HINSTANCE m_hinst = nullptr;
    std::u16string m_text;
    // At most one of m_resource, m_callback and m_text is set, and TextOf checks them in that
    // order.
    bool m_callback = false;
    UINT m_resource = 0;
    LPARAM m_lParam = 0;
};

struct TTip {
    std::vector<TTool> m_tools;
    int m_hover = -1; // the tool under the pointer
    int m_shown = -1; // the tool whose tip shows
    // Cleared by TTM_ACTIVATE; while it is clear, relayed mouse messages are ignored.
    bool m_active = true;
    std::u16string m_text;
    // Delays in milliseconds: how long to wait before showing, and how long a shown tip stays
    // before it is hidden.
    UINT m_initial = 500, m_autoPop = 5000;
    HFONT m_font = nullptr;
};

// The show timer fires once after the initial delay. The watch timer checks every 100 ms that the
// pointer stays on the shown tool, and the pop timer hides the tip after the auto-pop delay.
constexpr UINT_PTR kShowTimer = 1, kWatchTimer = 2, kPopTimer = 3;
// Window property names on a subclassed tool window: one holds the tip window, the other holds the
// window procedure it replaced.
const WCHAR* const kTipProp = u"VardelinToolTip";
const WCHAR* const kTipOldProc = u"VardelinToolTipProc";

// With TTF_IDISHWND the tool id is the tool's own window handle; otherwise the tool is an area of
// m_hwnd.
HWND ToolWindow(const TTool& t) {
    return (t.m_flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.m_id) : t.m_hwnd;
}

// Converts the screen point to the tool window's client coordinates and tests it against the
// tool's area. Destroyed or invisible windows never count.
bool OverTool(const TTool& t, POINT screen) {
    const HWND w = ToolWindow(t);
    if (!IsWindow(w) || !IsWindowVisible(w))
        return false;
    POINT p = screen;
    ScreenToClient(w, &p);
    RECT r;
    if (t.m_flags & TTF_IDISHWND)
        GetClientRect(w, &r);
    else
        r = t.m_rect;
    return PtInRect(&r, p) != 0;
}

// Tips show over the active window only (a box's owner is not active while the box is open),
// unless the tip is made with TTS_ALWAYSTIP.
bool ToolWindowActive(HWND tipWindow, const TTool& t) {
    if (GetWindowLongPtrW(tipWindow, GWL_STYLE) & TTS_ALWAYSTIP)
        return true;
    const HWND w = ToolWindow(t);
    return IsWindow(w) && GetAncestor(w, GA_ROOT) == GetActiveWindow();
}

// Where tool areas overlap, the first tool in insertion order wins.
int ToolAt(const TTip& tip, POINT screen) {
    for (std::size_t i = 0; i < tip.m_tools.size(); ++i)
        if (OverTool(tip.m_tools[i], screen))
            return static_cast<int>(i);
    return -1;
}

// Leaves the show timer and m_hover alone, so callers that must also stop a pending show kill
// kShowTimer themselves.
void HideTip(HWND hwnd, TTip& tip) {
    KillTimer(hwnd, kWatchTimer);
    KillTimer(hwnd, kPopTimer);
    if (tip.m_shown >= 0)
        ShowWindow(hwnd, SW_HIDE);
    tip.m_shown = -1;
    tip.m_text.clear();
}

// A resource id wins, then the stored text. Only callback tools ask the owner, by sending
// TTN_GETDISPINFOW in a WM_NOTIFY with the tool id as wParam.
std::u16string TextOf(HWND hwnd, TTool& t) {
    if (t.m_resource) {
        if (const std::u16string* s = FindStringResource(t.m_resource))
            return *s;
        return u"";
    }
    if (!t.m_callback)
        return t.m_text;
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = t.m_id;
    info.hdr.code = static_cast<UINT>(TTN_GETDISPINFOW);
    info.uFlags = t.m_flags;
    info.lParam = t.m_lParam;
    if (t.m_hwnd)
        SendMessageW(t.m_hwnd, WM_NOTIFY, t.m_id, reinterpret_cast<LPARAM>(&info));
    // The owner may answer with a string resource id, a string pointer, or by filling the szText
    // buffer.
    if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
        if (const std::u16string* s = FindStringResource(
                static_cast<UINT>(reinterpret_cast<std::uintptr_t>(info.lpszText))))
            return *s;
        return u"";
    }
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKW)
        return info.lpszText;
    // Terminates the 80-character buffer in case the owner filled it completely. If the owner set
    // nothing, the zeroed buffer gives empty text.
    info.szText[79] = 0;
    return info.szText;
}

void ShowTip(HWND hwnd, TTip& tip, int index) {
    TTool& t = tip.m_tools[static_cast<std::size_t>(index)];
    tip.m_text = TextOf(hwnd, t);
    // With empty text nothing shows and no timers start. m_hover is unchanged, so the same tool is
    // not tried again until the pointer leaves it.
    if (tip.m_text.empty())
        return;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, ctl::FontOr(tip.m_font));
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, tip.m_text.c_str(), static_cast<int>(tip.m_text.size()), &ext);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    POINT at;
    GetCursorPos(&at);
    const SIZE screen = ScreenSize();
    // The tip is the text extent plus an 8 by 4 pixel margin, placed 20 pixels below the pointer.
    // It is flipped above the pointer if it would pass the bottom edge and pulled left so it ends
    // at the right edge. On a screen 1024 wide, a 120-wide tip at pointer x 980 goes to x 904.
    const int w = ext.cx + 8, h = ext.cy + 4;
    int x = std::min<int>(at.x, screen.cx - w);
    int y = at.y + 20;
    if (y + h > screen.cy)
        y = at.y - h - 4;
    tip.m_shown = index;
    SetWindowPos(hwnd, HWND_TOPMOST, std::max(0, x), std::max(0, y), w, h,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, 0);
    SetTimer(hwnd, kWatchTimer, 100, nullptr);
    SetTimer(hwnd, kPopTimer, tip.m_autoPop, nullptr);
}

bool IsPress(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// Only mouse moves and button presses matter, and only while the tip is active.
void Relay(HWND hwnd, TTip& tip, const MSG& msg) {
    if (!tip.m_active || (msg.message != WM_MOUSEMOVE && !IsPress(msg.message)))
        return;
    // The coordinates are client coordinates of the window that got the message, while tools are
    // matched in screen coordinates.
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ClientToScreen(msg.hwnd, &p);
    const int at = ToolAt(tip, p);
    if (IsPress(msg.message)) {
        // A press puts the tip away, and it stays away until the pointer moves to another
        // tool (a button's command may open a box meanwhile).
        tip.m_hover = at;
        HideTip(hwnd, tip);
        KillTimer(hwnd, kShowTimer);
        return;
    }
    // Moving within the same tool, or over no tool again, keeps a pending show timer running so
    // the delay is not restarted.
    if (at == tip.m_hover)
        return;
    tip.m_hover = at;
    HideTip(hwnd, tip);
    KillTimer(hwnd, kShowTimer);
    // Entering a new tool starts the initial delay; leaving every tool starts nothing.
    if (at >= 0)
        SetTimer(hwnd, kShowTimer, tip.m_initial, nullptr);
}

// Installed on tool windows added with TTF_SUBCLASS. It finds its tip window and the replaced
// procedure through the window properties each time a message arrives.
LRESULT CALLBACK_ToolSubclass(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    const auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kTipOldProc));
    const auto tipWindow = static_cast<HWND>(GetPropW(hwnd, kTipProp));
    // Mouse messages are relayed before the window's own procedure sees them, so a press hides the
    // tip before the button acts.
    if ((m == WM_MOUSEMOVE || IsPress(m)) && IsWindow(tipWindow)) {
        MSG msg{hwnd, m, wp, lp, 0};
        SendMessageW(tipWindow, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // The properties are removed and the old procedure restored before it handles WM_NCDESTROY, so
    // nothing is left on the window once it is gone.
    if (m == WM_NCDESTROY) {
        RemovePropW(hwnd, kTipProp);
        RemovePropW(hwnd, kTipOldProc);
        if (old)
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    }
    return old ? CallWindowProcW(old, hwnd, m, wp, lp) : DefWindowProcW(hwnd, m, wp, lp);
}

LRESULT CALLBACK_Tip(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* tip = ctl::Lifetime<TTip>(hwnd, m);
    if (!tip || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT c;
        GetClientRect(hwnd, &c);
        // Info colours fill and frame the tip. The text starts 4 pixels in, within the margin that
        // ShowTip added to the text extent.
        ctl::FillSys(dc, c, COLOR_INFOBK);
        FrameRect(dc, &c, GetSysColorBrush(COLOR_INFOTEXT));
        RECT t{c.left + 4, c.top + 2, c.right - 2, c.bottom};
        ctl::DrawLabel(dc, tip->m_font, tip->m_text, t,
                       DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX, GetSysColor(COLOR_INFOTEXT));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        // Clicking the tip must not activate it, because tips show only while the tool's top-level
        // window is the active one.
        return MA_NOACTIVATE;
    case WM_SETFONT:
        tip->m_font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(tip->m_font);
    case WM_TIMER: {
        POINT p;
        GetCursorPos(&p);
        if (wp == kShowTimer) {
            // The show timer is one-shot.
            KillTimer(hwnd, kShowTimer);
            // When the delay ends, the tool must still be under the pointer and, unless the tip
            // has TTS_ALWAYSTIP, in the active window. The bounds check covers tools removed
            // meanwhile.
            if (tip->m_hover >= 0 && tip->m_hover < static_cast<int>(tip->m_tools.size()) &&
                OverTool(tip->m_tools[static_cast<std::size_t>(tip->m_hover)], p) &&
                ToolWindowActive(hwnd, tip->m_tools[static_cast<std::size_t>(tip->m_hover)]))
                ShowTip(hwnd, *tip, tip->m_hover);
        } else if (wp == kWatchTimer) {
            if (tip->m_shown < 0 ||
                !OverTool(tip->m_tools[static_cast<std::size_t>(tip->m_shown)], p)) {
                HideTip(hwnd, *tip);
                // Clearing m_hover lets a later return to the same tool start a new delay.
                tip->m_hover = -1;
            }
        } else if (wp == kPopTimer) {
            // m_hover stays set, so the tip does not come back until the pointer leaves the tool.
            HideTip(hwnd, *tip);
        }
        return 0;
    }
    case TTM_ADDTOOLW: {
        const auto* info = reinterpret_cast<const TOOLINFOW*>(lp);
        if (!info)
            return 0;
        TTool t;
        t.m_flags = info->uFlags;
        t.m_hwnd = info->hwnd;
        t.m_id = info->uId;
        t.m_rect = info->rect;
        t.m_hinst = info->hinst;
        t.m_lParam = info->lParam;
        // LPSTR_TEXTCALLBACKW makes a callback tool, a small integer is a string resource id, and
        // any other pointer is copied as the text.
        if (info->lpszText == LPSTR_TEXTCALLBACKW)
            t.m_callback = true;
        else if (info->lpszText && IS_INTRESOURCE(info->lpszText))
            t.m_resource = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(info->lpszText));
        else if (info->lpszText)
            t.m_text = info->lpszText;
        tip->m_tools.push_back(t);
        const HWND tool = ToolWindow(t);
        // A window is subclassed only once. A window that already has the property keeps relaying
        // to the tip window that subclassed it first.
        if ((t.m_flags & TTF_SUBCLASS) && IsWindow(tool) && !GetPropW(tool, kTipProp)) {
            SetPropW(tool, kTipProp, hwnd);
            // SetWindowLongPtrW returns the replaced procedure, which the subclass passes each
            // message on to.
            SetPropW(tool, kTipOldProc,
                     reinterpret_cast<void*>(SetWindowLongPtrW(
                         tool, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CALLBACK_ToolSubclass))));
        }
        return 1;
    }
    case TTM_DELTOOLW: {
        const auto* info = reinterpret_cast<const TOOLINFOW*>(lp);
        if (!info)
            return 0;
        // The tip is hidden first because erasing shifts the indexes that m_shown and m_hover
        // refer to.
        HideTip(hwnd, *tip);
        tip->m_hover = -1;
        // Every tool that matches the owner window and id is removed, duplicates included.
        tip->m_tools.erase(std::remove_if(tip->m_tools.begin(), tip->m_tools.end(),
                                          [&](const TTool& t) {
                                              return t.m_hwnd == info->hwnd && t.m_id == info->uId;
                                          }),
                           tip->m_tools.end());
        return 0;
    }
    case TTM_UPDATETIPTEXTW: {
        const auto* info = reinterpret_cast<const TOOLINFOW*>(lp);
        if (!info)
            return 0;
        // Each matching tool gets the new text source. The old source is cleared first so that
        // only one stays set.
        for (TTool& t : tip->m_tools)
            if (t.m_hwnd == info->hwnd && t.m_id == info->uId) {
                t.m_callback = info->lpszText == LPSTR_TEXTCALLBACKW;
                t.m_resource = 0;
                t.m_text.clear();
                if (info->lpszText && !t.m_callback && IS_INTRESOURCE(info->lpszText))
                    t.m_resource =
                        static_cast<UINT>(reinterpret_cast<std::uintptr_t>(info->lpszText));
                else if (info->lpszText && !t.m_callback)
                    t.m_text = info->lpszText;
            }
        return 0;
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(tip->m_tools.size());
    case TTM_ACTIVATE:
        tip->m_active = wp != 0;
        // Deactivating also stops a pending show and forgets the hovered tool.
        if (!tip->m_active) {
            HideTip(hwnd, *tip);
            KillTimer(hwnd, kShowTimer);
            tip->m_hover = -1;
        }
        return 0;
    case TTM_RELAYEVENT:
        if (const auto* msg = reinterpret_cast<const MSG*>(lp))
            Relay(hwnd, *tip, *msg);
        return 0;
    case TTM_POP:
        HideTip(hwnd, *tip);
        return 0;
    case TTM_SETDELAYTIME:
        // Negative delays are ignored, and so are other wParam codes.
        if (static_cast<int>(lp) >= 0) {
            if (wp == 3 /* TTDT_INITIAL */)
                tip->m_initial = static_cast<UINT>(lp);
            else if (wp == 2 /* TTDT_AUTOPOP */)
                tip->m_autoPop = static_cast<UINT>(lp);
        }
        return 0;
    case TTM_SETMAXTIPWIDTH:
        // Tips are drawn on a single line, so no width limit is kept and -1 is returned.
        return -1;
    case WM_USER + 0x7E0: // internal: the text now shown
        if (auto* out = reinterpret_cast<std::u16string*>(lp))
            *out = tip->m_shown >= 0 ? tip->m_text : u"";
        return 0;
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

// Asks a tip control for the text it shows, through the internal message, which fills the string
// before SendMessageW returns. When no tip shows, the text is empty.
std::u16string ToolTipShownText(HWND tooltip) {
    std::u16string text;
    SendMessageW(tooltip, WM_USER + 0x7E0, 0, reinterpret_cast<LPARAM>(&text));
    return text;
}

// Registers the four window procedures under the standard class names, so windows created with
// those names are handled here.
void ctl::RegisterCommon() {
    RegisterControlClass(STATUSCLASSNAMEW, CALLBACK_Status, 0);
    RegisterControlClass(REBARCLASSNAMEW, CALLBACK_Rebar, 0);
    RegisterControlClass(PROGRESS_CLASSW, CALLBACK_Progress, 0);
    RegisterControlClass(TOOLTIPS_CLASSW, CALLBACK_Tip, 0);
}

} // namespace plat
