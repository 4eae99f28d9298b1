// DrawText: formatted text in a rectangle.
//
// The text is cut into lines at CR/LF (unless DT_SINGLELINE); with
// DT_WORDBREAK a line is wrapped before the word that would cross the right
// edge (a word is a run without spaces; Japanese may break between any two
// characters at or above U+3000), a single word wider than the rectangle
// staying whole. "&x" underlines x and "&&" is "&" unless DT_NOPREFIX
// (DT_HIDEPREFIX drops the marks without underlining). Tabs expand to eight
// average character widths with DT_EXPANDTABS. DT_END_ELLIPSIS shortens a
// line that does not fit and ends it with "...". Lines are tmHeight apart.
#include "gdiobj.h"

#include <algorithm>

namespace plat {

namespace gdi {
int TextWidth(HDC h, const WCHAR* text, int count);
}

namespace {

struct TLine {
    std::u16string m_text;
    int m_underline = -1; // index of the prefixed character
};

bool IsWide(char16_t c) {
    return c >= 0x3000;
}

int Width(HDC dc, const std::u16string& s, int tabWidth) {
    if (tabWidth <= 0)
        return gdi::TextWidth(dc, s.data(), static_cast<int>(s.size()));
    int w = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == u'\t') {
            w += gdi::TextWidth(dc, s.data() + start, static_cast<int>(i - start));
            if (i < s.size())
                w = (w / tabWidth + 1) * tabWidth;
            start = i + 1;
        }
    return w;
}

void DrawRun(HDC dc, int x, int y, const std::u16string& s, int tabWidth) {
    if (tabWidth <= 0) {
        TextOutW(dc, x, y, s.data(), static_cast<int>(s.size()));
        return;
    }
    int pen = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == u'\t') {
            TextOutW(dc, x + pen, y, s.data() + start, static_cast<int>(i - start));
            pen += gdi::TextWidth(dc, s.data() + start, static_cast<int>(i - start));
            if (i < s.size())
                pen = (pen / tabWidth + 1) * tabWidth;
            start = i + 1;
        }
}

} // namespace

int DrawTextW(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format) {
    if (!dc || !text || !rect)
        return 0;
    if (count < 0) {
        count = 0;
        while (text[count])
            ++count;
    }
    TEXTMETRICW tm;
    if (!GetTextMetricsW(dc, &tm))
        return 0;
    const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const int tabWidth = (format & DT_EXPANDTABS) ? tm.tmAveCharWidth * 8 : 0;
    const int boxWidth = rect->right - rect->left;

    // Prefix marks and hard line breaks.
    std::vector<TLine> paragraphs(1);
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i];
        if (!(format & DT_SINGLELINE) && (c == u'\r' || c == u'\n')) {
            if (c == u'\r' && i + 1 < count && text[i + 1] == u'\n')
                ++i;
            paragraphs.emplace_back();
            continue;
        }
        if (c == u'&' && !(format & DT_NOPREFIX)) {
            if (i + 1 < count && text[i + 1] == u'&') {
                paragraphs.back().m_text += u'&';
                ++i;
            } else if (i + 1 < count && !(format & DT_HIDEPREFIX)) {
                paragraphs.back().m_underline = static_cast<int>(paragraphs.back().m_text.size());
            }
            continue;
        }
        if ((format & DT_SINGLELINE) && (c == u'\r' || c == u'\n'))
            continue;
        paragraphs.back().m_text += c;
    }

    // Wrapping.
    std::vector<TLine> lines;
    for (TLine& p : paragraphs) {
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) ||
            Width(dc, p.m_text, tabWidth) <= boxWidth) {
            lines.push_back(p);
            continue;
        }
        std::u16string& s = p.m_text;
        std::size_t start = 0;
        while (start < s.size()) {
            std::size_t lastBreak = std::u16string::npos;
            std::size_t end = start;
            while (end < s.size()) {
                if (Width(dc, s.substr(start, end - start + 1), tabWidth) > boxWidth && end > start)
                    break;
                if (s[end] == u' ' || IsWide(s[end]) || (end + 1 < s.size() && IsWide(s[end + 1])))
                    lastBreak = end + 1;
                ++end;
            }
            if (end < s.size() && lastBreak != std::u16string::npos && lastBreak > start)
                end = lastBreak;
            else if (end < s.size()) {
                // One word wider than the box: it stays whole up to its end.
                while (end < s.size() && s[end] != u' ' && !IsWide(s[end]))
                    ++end;
            }
            TLine line;
            line.m_text = s.substr(start, end - start);
            while (!line.m_text.empty() && line.m_text.back() == u' ')
                line.m_text.pop_back();
            if (p.m_underline >= static_cast<int>(start) && p.m_underline < static_cast<int>(end))
                line.m_underline = p.m_underline - static_cast<int>(start);
            lines.push_back(line);
            start = end;
            while (start < s.size() && s[start] == u' ')
                ++start;
        }
        if (s.empty())
            lines.push_back(p);
    }

    if (format & DT_END_ELLIPSIS)
        for (TLine& l : lines)
            if (Width(dc, l.m_text, tabWidth) > boxWidth) {
                while (!l.m_text.empty() && Width(dc, l.m_text + u"...", tabWidth) > boxWidth)
                    l.m_text.pop_back();
                l.m_text += u"...";
            }

    const int textHeight = static_cast<int>(lines.size()) * lineHeight;
    int maxWidth = 0;
    for (const TLine& l : lines)
        maxWidth = std::max(maxWidth, Width(dc, l.m_text, tabWidth));

    if (format & DT_CALCRECT) {
        // The rectangle takes the widest (wrapped) line's width: narrower than
        // the box when the wrapped lines are, wider when one word does not fit.
        rect->right = rect->left + maxWidth;
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - textHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - textHeight;
    }
    const int saved = (format & DT_NOCLIP) ? 0 : SaveDC(dc);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    for (const TLine& l : lines) {
        const int w = Width(dc, l.m_text, tabWidth);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (boxWidth - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        DrawRun(dc, x, y, l.m_text, tabWidth);
        if (l.m_underline >= 0 && l.m_underline < static_cast<int>(l.m_text.size())) {
            const int ux =
                x +
                Width(dc, l.m_text.substr(0, static_cast<std::size_t>(l.m_underline)), tabWidth);
            const int uw =
                Width(dc, l.m_text.substr(static_cast<std::size_t>(l.m_underline), 1), tabWidth);
            HBRUSH b = CreateSolidBrush(GetTextColor(dc));
            RECT u{ux, y + tm.tmAscent + 1, ux + uw, y + tm.tmAscent + 2};
            FillRect(dc, &u, b);
            DeleteObject(b);
        }
        y += lineHeight;
    }
    SetTextAlign(dc, oldAlign);
    if (saved)
        RestoreDC(dc, saved);
    if (format & (DT_VCENTER | DT_BOTTOM))
        return (y - lineHeight * static_cast<int>(lines.size()) - rect->top) + textHeight;
    return textHeight;
}

BOOL DrawStateW(HDC dc, HBRUSH, DRAWSTATEPROC, LPARAM data, WPARAM length, int x, int y, int cx,
                int cy, UINT flags) {
    const UINT kind = flags & 0xF;
    const bool disabled = (flags & DSS_DISABLED) != 0;
    if (kind == DST_TEXT || kind == DST_PREFIXTEXT) {
        const auto* text = reinterpret_cast<const WCHAR*>(data);
        if (!text)
            return 0;
        int count = static_cast<int>(length);
        if (count <= 0) {
            count = 0;
            while (text[count])
                ++count;
        }
        const UINT format = DT_SINGLELINE | DT_NOCLIP | (kind == DST_TEXT ? DT_NOPREFIX : 0);
        RECT r{x, y, x + (cx ? cx : 0x4000), y + (cy ? cy : 0x4000)};
        if (!disabled) // normal text is drawn straight: the context's background mode holds
            return DrawTextW(dc, text, count, &r, format) != 0 || count == 0;
        // Disabled text is embossed: a highlight copy one pixel down and right, the shadow over it.
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = GetTextColor(dc);
        RECT shifted = r;
        OffsetRect(&shifted, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, text, count, &shifted, format);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
        DrawTextW(dc, text, count, &r, format);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        return 1;
    }
    if (kind == DST_BITMAP) {
        HBITMAP bmp = reinterpret_cast<HBITMAP>(data);
        BITMAP bm{};
        if (!GetObjectW(bmp, sizeof bm, &bm))
            return 0;
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, bmp);
        BitBlt(dc, x, y, cx ? cx : bm.bmWidth, cy ? cy : bm.bmHeight, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        return 1;
    }
    return 0;
}

} // namespace plat
