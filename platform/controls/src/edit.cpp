// The "Edit" control: a single-line field (horizontal scrolling, selection,
// clipboard keys, input-method text as WM_CHAR, a length limit) and the
// multi-line form (lines split at CR LF or LF, wrapped at the right edge
// unless ES_AUTOHSCROLL, vertical scrolling) that the program uses read-only
// for logs and notices.
//
// Layout: the text is cut into visual lines (start, end) once per change;
// x positions inside a line are the extents of its prefixes in the control's
// font, so the caret and the hit test agree with what TextOut draws. A change
// made by the user or by WM_SETTEXT / EM_REPLACESEL / the clipboard messages
// sends EN_UPDATE and then EN_CHANGE; text beyond the limit is refused
// (EN_MAXTEXT) and never stored.
#include "ctlcommon.h"

#include "platform/clipboard.h"
#include "platform/resource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

namespace {

using ctl::Style;
using ctl::Redraw;

// One visual line, either a wrapped piece or a whole hard line. After a wrap, m_end equals the
// next line's m_start; at a hard break it stops before the CR, LF or CR LF.
struct TLine {
    std::size_t m_start = 0, m_end = 0; // text indexes; the line's newline is not inside
};

// Per-window state, made at WM_NCCREATE by Lifetime and reached through the window's extra slot.
struct TEdit {
    std::u16string m_text;
    // The selection runs between anchor and caret, in either order. The caret is the end that
    // moves, and equal values mean no selection.
    std::size_t m_anchor = 0, m_caret = 0;
    // Maximum length in UTF-16 units; EM_LIMITTEXT changes it.
    std::size_t m_limit = 30000;
    int m_scrollX = 0;   // single-line: pixels scrolled left
    int m_firstLine = 0; // multi-line: first visible line
    HFONT m_font = nullptr;
    bool m_focus = false;
    bool m_modified = false;
    bool m_dragging = false;
    // Changed reads this to hold back EN_UPDATE and EN_CHANGE.
    bool m_silent = false;
    // Single-level undo: the whole text from before the last undoable change, with m_undoCaret as
    // its caret. Undo swaps it with the current text, so a second undo redoes.
    std::u16string m_undoText;
    std::size_t m_undoCaret = 0;
    bool m_canUndo = false;
    int m_marginLeft = 1, m_marginRight = 1;
    // Rebuilt by Layout after any change to text, size, font or margins. Layout always leaves at
    // least one line, since empty text still yields {0, 0}.
    std::vector<TLine> m_lines;
    bool m_vbar = false; // made with WS_VSCROLL (the bar hides itself when not needed)
};

bool Multi(HWND hwnd) {
    return (Style(hwnd) & ES_MULTILINE) != 0;
}

std::size_t SelStart(const TEdit& e) {
    return std::min(e.m_anchor, e.m_caret);
}
std::size_t SelEnd(const TEdit& e) {
    return std::max(e.m_anchor, e.m_caret);
}

std::u16string Shown(HWND hwnd, const TEdit& e, std::size_t from, std::size_t to) {
    // Under ES_PASSWORD every UTF-16 unit is drawn and measured as one '*', so a surrogate pair
    // shows as two stars.
    if (Style(hwnd) & ES_PASSWORD)
        return std::u16string(to - from, u'*');
    return e.m_text.substr(from, to - from);
}

int LineHeight(HWND hwnd, const TEdit& e) {
    return std::max(1, ctl::FontHeight(hwnd, e.m_font));
}

RECT FormatRect(HWND hwnd, const TEdit& e) {
    RECT r;
    GetClientRect(hwnd, &r);
    r.left += e.m_marginLeft;
    r.right -= e.m_marginRight;
    // A single-line field uses a band one line high, centred vertically; for example, client
    // height 20 and line height 13 give top 3 and bottom 16. A multi-line field keeps the full
    // client height.
    if (!Multi(hwnd)) {
        const int h = LineHeight(hwnd, e);
        const int top = std::max<int>(0, (r.bottom - h) / 2);
        r.top = top;
        r.bottom = top + h;
    }
    return r;
}

// Pixel offset of each position of [start, end] inside its line.
std::vector<int> Offsets(HWND hwnd, const TEdit& e, std::size_t start, std::size_t end) {
    // x[0] is 0 and x[i] is the width of the first i shown units, so x has one more entry than the
    // range has units.
    std::vector<int> x(end - start + 1, 0);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, ctl::FontOr(e.m_font));
    const std::u16string s = Shown(hwnd, e, start, end);
    for (std::size_t i = 1; i <= s.size(); ++i) {
        SIZE ext{0, 0};
        GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(i), &ext);
        x[i] = ext.cx;
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return x;
}

void Layout(HWND hwnd, TEdit& e) {
    e.m_lines.clear();
    if (!Multi(hwnd)) {
        e.m_lines.push_back(TLine{0, e.m_text.size()});
        return;
    }
    // Wrapping happens only when neither ES_AUTOHSCROLL nor WS_HSCROLL is set.
    const bool wrap = !(Style(hwnd) & (ES_AUTOHSCROLL | WS_HSCROLL));
    const RECT fr = FormatRect(hwnd, e);
    const int width = std::max<int>(1, fr.right - fr.left);
    std::size_t i = 0;
    const std::size_t n = e.m_text.size();
    for (;;) {
        std::size_t end = i;
        // A lone CR also ends a hard line, not only LF.
        while (end < n && e.m_text[end] != u'\n' && e.m_text[end] != u'\r')
            ++end;
        // Wrap [i, end) into pieces that fit the width, breaking after a blank when possible.
        std::size_t s = i;
        while (wrap && end > s) {
            const std::vector<int> x = Offsets(hwnd, e, s, end);
            if (x.back() <= width)
                break;
            // fit is the longest prefix whose width stays within the line, but never below 1. So
            // each pass consumes at least one unit, even when a single glyph is wider than the
            // control.
            std::size_t fit = 1;
            while (fit + 1 <= end - s && x[fit + 1] <= width)
                ++fit;
            std::size_t cut = fit;
            // Cuts after the last blank inside the fitting prefix, so the blank ends the upper
            // line. For example, at 10 px per unit and width 50, "ab cd ef" gives fit 5 and cut 3,
            // which yields lines "ab " and "cd ef".
            for (std::size_t k = fit; k > 0; --k)
                if (e.m_text[s + k - 1] == u' ') {
                    cut = k;
                    break;
                }
            e.m_lines.push_back(TLine{s, s + cut});
            s += cut;
        }
        // The remainder, possibly empty, is always pushed. So an empty hard line, empty text and
        // text ending in a newline each still get a line.
        e.m_lines.push_back(TLine{s, end});
        if (end >= n)
            break;
        i = end + 1;
        // CR LF counts as a single break.
        if (e.m_text[end] == u'\r' && i < n && e.m_text[i] == u'\n')
            ++i;
    }
}

std::size_t LineOf(const TEdit& e, std::size_t pos) {
    for (std::size_t l = 0; l < e.m_lines.size(); ++l)
        if (pos <= e.m_lines[l].m_end &&
            (l + 1 == e.m_lines.size() || pos < e.m_lines[l + 1].m_start))
            return l;
    return e.m_lines.empty() ? 0 : e.m_lines.size() - 1;
}

int VisibleLines(HWND hwnd, const TEdit& e) {
    const RECT fr = FormatRect(hwnd, e);
    // Rounds down, so a partly visible last line is not counted, and the result is at least 1.
    return std::max(1, static_cast<int>(fr.bottom - fr.top) / LineHeight(hwnd, e));
}

void UpdateBar(HWND hwnd, TEdit& e) {
    if (!Multi(hwnd) || !e.m_vbar)
        return;
    // Range is one step per line, the page is the count of visible lines and the position is the
    // first visible line.
    SCROLLINFO si{sizeof si,
                  SIF_ALL | SIF_DISABLENOSCROLL,
                  0,
                  static_cast<int>(e.m_lines.size()) - 1,
                  static_cast<UINT>(VisibleLines(hwnd, e)),
                  e.m_firstLine,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, 1);
}

// Client point of a text position.
POINT PosOf(HWND hwnd, const TEdit& e, std::size_t pos) {
    const RECT fr = FormatRect(hwnd, e);
    const std::size_t l = LineOf(e, pos);
    const TLine& line = e.m_lines[l];
    const std::vector<int> x = Offsets(hwnd, e, line.m_start, line.m_end);
    // A position past the line's end is measured at that end.
    const std::size_t in = std::min(pos, line.m_end) - line.m_start;
    const int y =
        fr.top + (Multi(hwnd) ? (static_cast<int>(l) - e.m_firstLine) * LineHeight(hwnd, e) : 0);
    return POINT{fr.left + x[in] - e.m_scrollX, y};
}

std::size_t CharAt(HWND hwnd, const TEdit& e, POINT p) {
    const RECT fr = FormatRect(hwnd, e);
    std::size_t l = 0;
    if (Multi(hwnd)) {
        const int row = (p.y - fr.top) / LineHeight(hwnd, e) + e.m_firstLine;
        // Rows above the text clamp to the first line and rows below it to the last.
        l = static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(e.m_lines.size()) - 1));
    }
    const TLine& line = e.m_lines[l];
    const std::vector<int> x = Offsets(hwnd, e, line.m_start, line.m_end);
    const int px = p.x - fr.left + e.m_scrollX;
    std::size_t best = 0;
    // Takes the last boundary whose midpoint with its left neighbour the point has reached. For
    // example, x = {0,10,20} and px 14 give 1, because 14 ≥ 5 but 14 < 15.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (i == 0 || px >= (x[i - 1] + x[i]) / 2)
            best = i;
    return line.m_start + best;
}

void ScrollToCaret(HWND hwnd, TEdit& e) {
    const RECT fr = FormatRect(hwnd, e);
    if (Multi(hwnd)) {
        const int l = static_cast<int>(LineOf(e, e.m_caret));
        const int vis = VisibleLines(hwnd, e);
        // Scrolls as little as possible: up until the caret's line is first, or down until it is
        // the last fully visible line.
        if (l < e.m_firstLine)
            e.m_firstLine = l;
        else if (l >= e.m_firstLine + vis)
            e.m_firstLine = l - vis + 1;
        UpdateBar(hwnd, e);
        return;
    }
    // Measures the whole text, so x.back() is its full width and the caret index must be within
    // the text.
    const std::vector<int> x = Offsets(hwnd, e, 0, e.m_text.size());
    const int cx = x[e.m_caret];
    const int width = fr.right - fr.left;
    // Past the right edge, the text scrolls so the caret sits a quarter of the width, at most 20
    // px, inside the edge; the left edge works the same way. For example, width 100 with the caret
    // at 150 gives scrollX 150 − 100 + 1 + 20 = 71.
    if (cx - e.m_scrollX > width - 1)
        e.m_scrollX = cx - width + 1 + std::min(width / 4, 20);
    if (cx < e.m_scrollX)
        e.m_scrollX = std::max(0, cx - std::min(width / 4, 20));
    // Keep no empty room at the right when text was deleted.
    e.m_scrollX = std::max(0, std::min(e.m_scrollX, std::max(0, x.back() - width + 1)));
}

void Paint(HWND hwnd, HDC dc, TEdit& e) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    const bool readOnly = (Style(hwnd) & ES_READONLY) != 0;
    // Read-only or disabled fields ask with WM_CTLCOLORSTATIC and others with WM_CTLCOLOREDIT. The
    // parent's answer also sets the DC colour that is read next.
    HBRUSH back =
        ctl::ParentColour(hwnd, dc, (readOnly || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    const COLORREF textColour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    const COLORREF bkColour = GetBkColor(dc);
    FillRect(dc, &client, back);
    const RECT fr = FormatRect(hwnd, e);
    // Clips only horizontally, to the margins, so scrolled text never paints into them.
    HRGN clip = CreateRectRgn(fr.left, 0, fr.right, client.bottom);
    SelectClipRgn(dc, clip);
    HGDIOBJ oldFont = SelectObject(dc, ctl::FontOr(e.m_font));
    const int h = LineHeight(hwnd, e);
    const bool showSel = e.m_focus || (Style(hwnd) & ES_NOHIDESEL);
    const std::size_t s0 = SelStart(e), s1 = SelEnd(e);
    const int first = Multi(hwnd) ? e.m_firstLine : 0;
    // One extra line so that a partly visible last line is still drawn.
    const int count = Multi(hwnd) ? VisibleLines(hwnd, e) + 1 : 1;
    for (int l = first; l < static_cast<int>(e.m_lines.size()) && l < first + count; ++l) {
        const TLine& line = e.m_lines[static_cast<std::size_t>(l)];
        const int y = fr.top + (l - first) * h;
        const std::vector<int> x = Offsets(hwnd, e, line.m_start, line.m_end);
        const std::u16string s = Shown(hwnd, e, line.m_start, line.m_end);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, textColour);
        const int x0 = fr.left - e.m_scrollX;
        TextOutW(dc, x0, y, s.c_str(), static_cast<int>(s.size()));
        // The selection is painted over the text already drawn: the highlight fill covers it, then
        // the selected part is drawn again, in the highlight text colour, from its own left
        // offset.
        if (showSel && s1 > s0) {
            // The selection is cut to this line's range; lines outside it get nothing.
            const std::size_t a = std::clamp(s0, line.m_start, line.m_end);
            const std::size_t b = std::clamp(s1, line.m_start, line.m_end);
            if (b > a) {
                RECT sel{x0 + x[a - line.m_start], y, x0 + x[b - line.m_start], y + h};
                ctl::FillSys(dc, sel, COLOR_HIGHLIGHT);
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                const std::u16string part = s.substr(a - line.m_start, b - a);
                TextOutW(dc, sel.left, y, part.c_str(), static_cast<int>(part.size()));
            }
        }
    }
    // The caret is drawn by hand as a one-pixel bar, and the system caret is moved to the same
    // spot. Read-only multi-line fields show no caret.
    if (e.m_focus && !(readOnly && Multi(hwnd))) {
        const POINT c = PosOf(hwnd, e, e.m_caret);
        SetCaretPos(c.x, c.y);
        RECT caret{c.x, c.y, c.x + 1, c.y + h};
        HBRUSH b = CreateSolidBrush(textColour);
        FillRect(dc, &caret, b);
        DeleteObject(b);
    }
    (void)bkColour;
    SelectObject(dc, oldFont);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
}

void Changed(HWND hwnd, TEdit& e, bool notify) {
    e.m_modified = true;
    // Layout must run first, because ScrollToCaret, UpdateBar and the coming paint all read
    // m_lines.
    Layout(hwnd, e);
    ScrollToCaret(hwnd, e);
    Redraw(hwnd);
    UpdateBar(hwnd, e);
    if (notify && !e.m_silent) {
        // EN_UPDATE always comes before EN_CHANGE.
        ctl::Notify(hwnd, EN_UPDATE);
        ctl::Notify(hwnd, EN_CHANGE);
    }
}

// Replaces the selection with text, cut to the limit; false (EN_MAXTEXT) when nothing fits.
bool Replace(HWND hwnd, TEdit& e, std::u16string text, bool undoable, bool notify = true) {
    if (!Multi(hwnd)) {
        // A single-line field keeps only the text before the first CR or LF.
        const std::size_t nl = text.find_first_of(u"\r\n");
        if (nl != std::u16string::npos)
            text.resize(nl);
    }
    const DWORD style = Style(hwnd);
    // One non-digit refuses the whole insertion with a beep. Empty text passes, so deletions still
    // work.
    if (style & ES_NUMBER)
        for (char16_t c : text)
            if (c < u'0' || c > u'9') {
                MessageBeep(0);
                return false;
            }
    // Only ASCII letters change case.
    for (char16_t& c : text) {
        if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    const std::size_t s0 = SelStart(e), s1 = SelEnd(e);
    const std::size_t kept = e.m_text.size() - (s1 - s0);
    // Room is counted with the selection already removed; for example, limit 10 and text 8 with 2
    // selected give kept 6 and room 4.
    const std::size_t room = kept >= e.m_limit ? 0 : e.m_limit - kept;
    bool full = false;
    if (text.size() > room) {
        text.resize(room);
        // Never cut a surrogate pair in two.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
        full = true;
    }
    // The change is refused only when nothing fits and nothing was selected. A non-empty selection
    // is still replaced, even by an empty text.
    if (full && text.empty() && s1 == s0) {
        MessageBeep(0);
        if (notify)
            ctl::Notify(hwnd, EN_MAXTEXT);
        return false;
    }
    // The snapshot is taken before the text changes.
    if (undoable) {
        e.m_undoText = e.m_text;
        e.m_undoCaret = e.m_caret;
        e.m_canUndo = true;
    }
    e.m_text.replace(s0, s1 - s0, text);
    // The caret lands after the inserted text, with no selection.
    e.m_anchor = e.m_caret = s0 + text.size();
    Changed(hwnd, e, notify);
    // When the text was cut, EN_MAXTEXT follows EN_CHANGE.
    if (full && notify)
        ctl::Notify(hwnd, EN_MAXTEXT);
    return true;
}

std::u16string Selected(const TEdit& e) {
    return e.m_text.substr(SelStart(e), SelEnd(e) - SelStart(e));
}

void Copy(HWND hwnd, const TEdit& e) {
    // Password fields and empty selections put nothing on the clipboard.
    if ((Style(hwnd) & ES_PASSWORD) || SelEnd(e) == SelStart(e))
        return;
    const std::u16string s = Selected(e);
    if (!OpenClipboard(hwnd))
        return;
    EmptyClipboard();
    // One extra unit holds the terminating 0 written below.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (s.size() + 1) * sizeof(char16_t));
    if (auto* p = static_cast<char16_t*>(GlobalLock(mem))) {
        std::copy(s.begin(), s.end(), p);
        p[s.size()] = 0;
        GlobalUnlock(mem);
        SetClipboardData(CF_UNICODETEXT, mem);
    }
    CloseClipboard();
}

void Paste(HWND hwnd, TEdit& e) {
    if (Style(hwnd) & ES_READONLY)
        return;
    if (!OpenClipboard(hwnd))
        return;
    std::u16string s;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        const auto* p = static_cast<const char16_t*>(GlobalLock(h));
        const std::size_t n = GlobalSize(h) / sizeof(char16_t);
        if (p)
            for (std::size_t i = 0; i < n && p[i]; ++i)
                s += p[i];
        GlobalUnlock(h);
    }
    CloseClipboard();
    if (!s.empty())
        Replace(hwnd, e, s, true);
}

bool IsWordChar(char16_t c) {
    // Everything except blank, tab, CR and LF counts, so punctuation is part of a word.
    return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
}

bool InCombo(HWND hwnd) {
    WCHAR name[16];
    const HWND parent = GetParent(hwnd);
    // The parent's class name must equal WC_COMBOBOXW exactly, case included.
    return parent && GetClassNameW(parent, name, 16) && std::u16string(name) == WC_COMBOBOXW;
}

void MoveCaret(HWND hwnd, TEdit& e, std::size_t pos, bool extend) {
    // The position is clamped to the text length. Without extend the anchor follows the caret and
    // any selection is dropped.
    e.m_caret = std::min(pos, e.m_text.size());
    if (!extend)
        e.m_anchor = e.m_caret;
    ScrollToCaret(hwnd, e);
    Redraw(hwnd);
}

void KeyDown(HWND hwnd, TEdit& e, WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool readOnly = (Style(hwnd) & ES_READONLY) != 0;
    switch (vk) {
    case VK_LEFT:
        // Without Shift, an existing selection collapses to its left end.
        if (!shift && SelEnd(e) != SelStart(e))
            MoveCaret(hwnd, e, SelStart(e), false);
        else if (e.m_caret > 0) {
            std::size_t p = e.m_caret - 1;
            // With Ctrl the caret steps back to a word start: a word unit after a non-word unit,
            // or position 0. For example, "ab cd" with the caret at 5 stops at 3.
            if (ctrl)
                while (p > 0 && !(IsWordChar(e.m_text[p]) && !IsWordChar(e.m_text[p - 1])))
                    --p;
            MoveCaret(hwnd, e, p, shift);
        }
        break;
    case VK_RIGHT:
        if (!shift && SelEnd(e) != SelStart(e))
            MoveCaret(hwnd, e, SelEnd(e), false);
        else if (e.m_caret < e.m_text.size()) {
            std::size_t p = e.m_caret + 1;
            // With Ctrl the caret moves to the next word start, or to the end of the text.
            if (ctrl)
                while (p < e.m_text.size() &&
                       !(IsWordChar(e.m_text[p]) && !IsWordChar(e.m_text[p - 1])))
                    ++p;
            MoveCaret(hwnd, e, p, shift);
        }
        break;
    case VK_HOME:
        // Ctrl, or any single-line field, goes to the start of the text; otherwise to the start of
        // the caret's visual line.
        MoveCaret(hwnd, e, ctrl || !Multi(hwnd) ? 0 : e.m_lines[LineOf(e, e.m_caret)].m_start,
                  shift);
        break;
    case VK_END:
        MoveCaret(hwnd, e,
                  ctrl || !Multi(hwnd) ? e.m_text.size() : e.m_lines[LineOf(e, e.m_caret)].m_end,
                  shift);
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        if (!Multi(hwnd)) {
            // A single-line field inside a combo box hands these keys to the combo.
            if (InCombo(hwnd))
                SendMessageW(GetParent(hwnd), WM_KEYDOWN, vk, 0);
            break;
        }
        const int vis = VisibleLines(hwnd, e);
        // Page keys move by the number of fully visible lines.
        const int delta = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -vis : vis;
        const int l = std::clamp(static_cast<int>(LineOf(e, e.m_caret)) + delta, 0,
                                 static_cast<int>(e.m_lines.size()) - 1);
        POINT p = PosOf(hwnd, e, e.m_caret);
        const RECT fr = FormatRect(hwnd, e);
        // A read-only field scrolls its view by the same delta and leaves the caret where it is.
        if (readOnly) {
            e.m_firstLine = std::clamp(e.m_firstLine + delta, 0,
                                       std::max(0, static_cast<int>(e.m_lines.size()) - vis));
            UpdateBar(hwnd, e);
            Redraw(hwnd);
            break;
        }
        // Keeps the caret's x and lets CharAt find the nearest position on the target line. The
        // row is made relative to m_firstLine because CharAt adds it back.
        p.y = fr.top + (l - e.m_firstLine) * LineHeight(hwnd, e);
        MoveCaret(hwnd, e, CharAt(hwnd, e, p), shift);
        break;
    }
    case VK_F4:
        if (InCombo(hwnd))
            SendMessageW(GetParent(hwnd), WM_KEYDOWN, vk, 0);
        break;
    case VK_RETURN:
    case VK_ESCAPE:
        // Enter and Escape close a dropped combo list (choosing or not).
        if (InCombo(hwnd) && SendMessageW(GetParent(hwnd), CB_GETDROPPEDSTATE, 0, 0))
            SendMessageW(GetParent(hwnd), WM_KEYDOWN, vk, 0);
        break;
    case VK_DELETE:
        if (readOnly)
            break;
        // Shift+Delete cuts.
        if (shift) {
            Copy(hwnd, e);
            if (SelEnd(e) != SelStart(e))
                Replace(hwnd, e, u"", true);
            break;
        }
        // With no selection, the one unit ahead is selected first (a CR LF pair as one unit), then
        // deleted.
        if (SelEnd(e) == SelStart(e) && e.m_caret < e.m_text.size()) {
            e.m_anchor = e.m_caret + 1;
            if (e.m_text[e.m_caret] == u'\r' && e.m_anchor < e.m_text.size() &&
                e.m_text[e.m_anchor] == u'\n')
                ++e.m_anchor;
        }
        if (SelEnd(e) != SelStart(e))
            Replace(hwnd, e, u"", true);
        break;
    case VK_INSERT:
        if (ctrl)
            Copy(hwnd, e);
        else if (shift)
            Paste(hwnd, e);
        break;
    default:
        break;
    }
}

void Char(HWND hwnd, TEdit& e, char16_t c) {
    const bool readOnly = (Style(hwnd) & ES_READONLY) != 0;
    switch (c) {
    case 1: // Ctrl+A
        e.m_anchor = 0;
        MoveCaret(hwnd, e, e.m_text.size(), true);
        return;
    case 3: // Ctrl+C
        Copy(hwnd, e);
        return;
    case 22: // Ctrl+V
        Paste(hwnd, e);
        return;
    case 24: // Ctrl+X
        if (!readOnly) {
            Copy(hwnd, e);
            if (SelEnd(e) != SelStart(e))
                Replace(hwnd, e, u"", true);
        }
        return;
    case 26: // Ctrl+Z
        // Sent as a message so that Ctrl+Z and EM_UNDO share one path.
        SendMessageW(hwnd, EM_UNDO, 0, 0);
        return;
    case 8: // Backspace
        if (readOnly)
            return;
        // Selects one unit back, or both halves of a surrogate pair. For example, with "a"
        // followed by a pair at 1 and 2 and the caret at 3, anchor 2 is a low surrogate, so the
        // anchor moves to 1.
        if (SelEnd(e) == SelStart(e) && e.m_caret > 0) {
            e.m_anchor = e.m_caret - 1;
            if (e.m_anchor > 0 && e.m_text[e.m_anchor] >= 0xDC00 && e.m_text[e.m_anchor] <= 0xDFFF)
                --e.m_anchor;
        }
        if (SelEnd(e) != SelStart(e))
            Replace(hwnd, e, u"", true);
        return;
    case 13:
        // Enter inserts CR LF only in a multi-line field with ES_WANTRETURN.
        if (!readOnly && Multi(hwnd) && (Style(hwnd) & ES_WANTRETURN))
            Replace(hwnd, e, u"\r\n", true);
        return;
    default:
        break;
    }
    // Other control characters and DEL are ignored, and a read-only field refuses all typing.
    if (c < 0x20 || c == 0x7F || readOnly)
        return;
    Replace(hwnd, e, std::u16string(1, c), true);
}

LRESULT CALLBACK_Edit(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    auto* e = ctl::Lifetime<TEdit>(hwnd, m);
    if (m == WM_NCCREATE && e)
        if (const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp)) {
            // An integer resource name is not text, so it is not used as the initial text.
            if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
                e->m_text = cs->lpszName;
            e->m_vbar = (static_cast<DWORD>(cs->style) & WS_VSCROLL) != 0;
        }
    // WM_NCCREATE still goes to DefWindowProcW once the state exists. So does any message that
    // arrives with no state, such as those before creation or after WM_NCDESTROY.
    if (!e || m == WM_NCCREATE)
        return DefWindowProcW(hwnd, m, wp, lp);
    switch (m) {
    case WM_CREATE:
        Layout(hwnd, *e);
        UpdateBar(hwnd, *e);
        return 0;
    case WM_SIZE:
        // A new size changes wrapping and the visible line count, so layout, scrolling and the bar
        // are all redone.
        Layout(hwnd, *e);
        ScrollToCaret(hwnd, *e);
        UpdateBar(hwnd, *e);
        Redraw(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc, *e);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Paint fills the whole client area itself; returning 1 reports the background as erased.
        return 1;
    case WM_SETFONT:
        e->m_font = reinterpret_cast<HFONT>(wp);
        Layout(hwnd, *e);
        // A nonzero lp asks for an immediate redraw; the new layout is kept either way.
        if (lp)
            Redraw(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(e->m_font);
    case WM_SETTEXT:
    case ctl::kEditSilentSetText: {
        const auto* t = reinterpret_cast<const WCHAR*>(lp);
        e->m_anchor = 0;
        e->m_caret = e->m_text.size();
        e->m_canUndo = false;
        const bool silent = m == ctl::kEditSilentSetText;
        std::u16string text = t ? t : u"";
        // Text over the limit is cut here without EN_MAXTEXT.
        if (text.size() > e->m_limit)
            text.resize(e->m_limit);
        e->m_text.clear();
        e->m_anchor = e->m_caret = 0;
        e->m_text = text;
        e->m_scrollX = 0;
        // Changed sets m_modified, so it is cleared afterwards. The silent message skips EN_UPDATE
        // and EN_CHANGE.
        Changed(hwnd, *e, !silent);
        e->m_modified = false;
        return 1;
    }
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<WCHAR*>(lp);
        if (!buffer || wp == 0)
            return 0;
        // Copies at most wp − 1 units and always ends with 0; the return value is the count
        // without that 0.
        const std::size_t n = std::min<std::size_t>(e->m_text.size(), wp - 1);
        std::copy_n(e->m_text.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(e->m_text.size());
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (Multi(hwnd) && (Style(hwnd) & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        // Enter and Escape belong to a dropped combo list, not to the dialog.
        if (InCombo(hwnd) && SendMessageW(GetParent(hwnd), CB_GETDROPPEDSTATE, 0, 0))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFOCUS:
        e->m_focus = true;
        // The system caret is one pixel wide and one line high, matching the bar Paint draws.
        CreateCaret(hwnd, nullptr, 1, LineHeight(hwnd, *e));
        ShowCaret(hwnd);
        Redraw(hwnd);
        ctl::Notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->m_focus = false;
        // Losing focus ends any drag selection.
        e->m_dragging = false;
        DestroyCaret();
        Redraw(hwnd);
        ctl::Notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(hwnd);
        return 0;
    case WM_KEYDOWN:
        KeyDown(hwnd, *e, wp);
        return 0;
    case WM_CHAR:
    case WM_IME_CHAR:
        Char(hwnd, *e, static_cast<char16_t>(wp));
        return 0;
    case WM_LBUTTONDOWN: {
        // A click takes focus and captures the mouse, so dragging keeps selecting even outside the
        // control.
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        SetCapture(hwnd);
        e->m_dragging = true;
        const std::size_t p = CharAt(hwnd, *e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // Shift+click extends the selection from the existing anchor.
        MoveCaret(hwnd, *e, p, (wp & MK_SHIFT) != 0);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (e->m_dragging && GetCapture() == hwnd) {
            const std::size_t p = CharAt(hwnd, *e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            if (p != e->m_caret)
                MoveCaret(hwnd, *e, p, true);
        }
        return 0;
    case WM_LBUTTONUP:
        if (e->m_dragging) {
            e->m_dragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        std::size_t p = CharAt(hwnd, *e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        std::size_t a = p, b = p;
        // Selects the run of word units around the point; on a blank the run is empty.
        while (a > 0 && IsWordChar(e->m_text[a - 1]))
            --a;
        while (b < e->m_text.size() && IsWordChar(e->m_text[b]))
            ++b;
        e->m_anchor = a;
        MoveCaret(hwnd, *e, b, true);
        return 0;
    }
    case WM_CAPTURECHANGED:
        e->m_dragging = false;
        return 0;
    case WM_MOUSEWHEEL:
        if (Multi(hwnd)) {
            // Each full notch scrolls 3 lines, and wheel forward (positive) scrolls toward the
            // start; for example, delta 120 gives −3. A delta below 120 rounds to 0.
            const int notches = static_cast<short>(HIWORD(wp)) / WHEEL_DELTA;
            SendMessageW(hwnd, EM_LINESCROLL, 0, -3 * notches);
            return 0;
        }
        return DefWindowProcW(hwnd, m, wp, lp);
    case WM_VSCROLL: {
        const int vis = VisibleLines(hwnd, *e);
        int first = e->m_firstLine;
        switch (LOWORD(wp)) {
        case SB_LINEUP:
            --first;
            break;
        case SB_LINEDOWN:
            ++first;
            break;
        case SB_PAGEUP:
            first -= vis;
            break;
        case SB_PAGEDOWN:
            first += vis;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            first = static_cast<short>(HIWORD(wp));
            break;
        case SB_TOP:
            first = 0;
            break;
        case SB_BOTTOM:
            first = static_cast<int>(e->m_lines.size());
            break;
        default:
            return 0;
        }
        // Every case ends in EM_LINESCROLL, which clamps. So SB_BOTTOM's line count becomes the
        // first line of the last full page.
        SendMessageW(hwnd, EM_LINESCROLL, 0, first - e->m_firstLine);
        return 0;
    }
    case WM_CUT:
        if (!(Style(hwnd) & ES_READONLY)) {
            Copy(hwnd, *e);
            if (SelEnd(*e) != SelStart(*e))
                Replace(hwnd, *e, u"", true);
        }
        return 0;
    case WM_COPY:
        Copy(hwnd, *e);
        return 0;
    case WM_PASTE:
        Paste(hwnd, *e);
        return 0;
    case WM_CLEAR:
        if (!(Style(hwnd) & ES_READONLY) && SelEnd(*e) != SelStart(*e))
            Replace(hwnd, *e, u"", true);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        if (!e->m_canUndo)
            return 0;
        // The swap keeps the replaced text as the new undo text. The caret returns to where it was
        // before that edit, clamped to the restored length.
        std::swap(e->m_text, e->m_undoText);
        e->m_anchor = e->m_caret = std::min(e->m_undoCaret, e->m_text.size());
        Changed(hwnd, *e, true);
        return 1;
    case EM_CANUNDO:
        return e->m_canUndo ? 1 : 0;
    case EM_GETSEL: {
        const DWORD s0 = static_cast<DWORD>(SelStart(*e)), s1 = static_cast<DWORD>(SelEnd(*e));
        // The pointers receive the full values; the packed return value clamps each end to 0xFFFF.
        if (wp)
            *reinterpret_cast<DWORD*>(wp) = s0;
        if (lp)
            *reinterpret_cast<DWORD*>(lp) = s1;
        return static_cast<LRESULT>(MAKELPARAM(static_cast<int>(std::min<DWORD>(s0, 0xFFFF)),
                                               static_cast<int>(std::min<DWORD>(s1, 0xFFFF))));
    }
    case EM_SETSEL: {
        // wp and lp are read as int so that −1 can be recognised.
        const auto start = static_cast<std::intptr_t>(static_cast<int>(wp));
        const auto end = static_cast<std::intptr_t>(static_cast<int>(lp));
        const std::size_t n = e->m_text.size();
        if (start < 0) {
            // A start of −1 keeps the caret and drops the selection.
            e->m_anchor = e->m_caret; // -1 removes the selection
        } else {
            e->m_anchor = std::min<std::size_t>(static_cast<std::size_t>(start), n);
            // An end of −1 means the end of the text. Both ends are clamped to the length, and a
            // start after the end leaves the caret at the left.
            e->m_caret = end < 0 ? n : std::min<std::size_t>(static_cast<std::size_t>(end), n);
        }
        ScrollToCaret(hwnd, *e);
        Redraw(hwnd);
        return 1;
    }
    case EM_REPLACESEL:
        if (const auto* t = reinterpret_cast<const WCHAR*>(lp))
            Replace(hwnd, *e, t, wp != 0);
        return 0;
    case EM_SCROLLCARET:
        ScrollToCaret(hwnd, *e);
        Redraw(hwnd);
        return 1;
    case EM_LIMITTEXT:
        // 0 selects the largest limit. Text already longer than a new limit is left as it is.
        e->m_limit = wp == 0 ? 0x7FFFFFFE : static_cast<std::size_t>(wp);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(e->m_limit);
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lp))
            *r = FormatRect(hwnd, *e);
        return 0;
    case EM_SETMARGINS:
        // Bit 1 sets the left margin from the low word, and bit 2 sets the right margin from the
        // high word.
        if (wp & 1)
            e->m_marginLeft = LOWORD(static_cast<std::uintptr_t>(lp));
        if (wp & 2)
            e->m_marginRight = HIWORD(static_cast<std::uintptr_t>(lp));
        Layout(hwnd, *e);
        Redraw(hwnd);
        return 0;
    case EM_SETREADONLY: {
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        // Only the style bit changes; Paint and the input handlers read it on each use.
        SetWindowLongPtrW(hwnd, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
        Redraw(hwnd);
        return 1;
    }
    case EM_GETMODIFY:
        return e->m_modified ? 1 : 0;
    case EM_SETMODIFY:
        e->m_modified = wp != 0;
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(e->m_lines.size());
    case EM_LINEINDEX: {
        // A negative wp means the caret's line; a line past the last gives −1.
        const int l = static_cast<int>(wp) < 0 ? static_cast<int>(LineOf(*e, e->m_caret))
                                               : static_cast<int>(wp);
        return l < static_cast<int>(e->m_lines.size())
                   ? static_cast<LRESULT>(e->m_lines[static_cast<std::size_t>(l)].m_start)
                   : -1;
    }
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(
            LineOf(*e, static_cast<int>(wp) < 0 ? e->m_caret : static_cast<std::size_t>(wp)));
    case EM_LINELENGTH: {
        const std::size_t l =
            LineOf(*e, static_cast<int>(wp) < 0 ? e->m_caret : static_cast<std::size_t>(wp));
        return static_cast<LRESULT>(e->m_lines[l].m_end - e->m_lines[l].m_start);
    }
    case EM_GETLINE: {
        if (wp >= e->m_lines.size() || !lp)
            return 0;
        auto* buffer = reinterpret_cast<WCHAR*>(lp);
        // The first WORD of the buffer gives its size in units, and the line's text then
        // overwrites it. No terminator is added.
        const std::size_t room = static_cast<std::size_t>(*reinterpret_cast<WORD*>(buffer));
        const TLine& line = e->m_lines[wp];
        const std::size_t n = std::min(room, line.m_end - line.m_start);
        std::copy_n(e->m_text.begin() + static_cast<std::ptrdiff_t>(line.m_start), n, buffer);
        return static_cast<LRESULT>(n);
    }
    case EM_GETFIRSTVISIBLELINE:
        return e->m_firstLine;
    case EM_LINESCROLL: {
        const int vis = VisibleLines(hwnd, *e);
        const int maxFirst = std::max(0, static_cast<int>(e->m_lines.size()) - vis);
        // The first line is kept between 0 and the first line of the last full page.
        e->m_firstLine = std::clamp(e->m_firstLine + static_cast<int>(lp), 0, maxFirst);
        UpdateBar(hwnd, *e);
        Redraw(hwnd);
        return 1;
    }
    case EM_SCROLL: {
        const WORD code = LOWORD(wp);
        // Codes 0 to 3 (line and page up and down) are forwarded as WM_VSCROLL; any other code
        // does nothing.
        if (code <= SB_PAGEDOWN)
            SendMessageW(hwnd, WM_VSCROLL, code, 0);
        return 1;
    }
    case EM_POSFROMCHAR: {
        const POINT p = PosOf(hwnd, *e, std::min<std::size_t>(wp, e->m_text.size()));
        // x goes in the low word and y in the high word.
        return MAKELPARAM(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
        const std::size_t c = CharAt(hwnd, *e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        // The character index goes in the low word and its line in the high word.
        return MAKELPARAM(static_cast<int>(c), static_cast<int>(LineOf(*e, c)));
    }
    default:
        return DefWindowProcW(hwnd, m, wp, lp);
    }
}

} // namespace

void ctl::RegisterEdit() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; the cursor is the I-beam.
    RegisterControlClass(WC_EDITW, CALLBACK_Edit, CS_DBLCLKS, LoadCursorW(nullptr, IDC_IBEAM));
}

} // namespace plat
