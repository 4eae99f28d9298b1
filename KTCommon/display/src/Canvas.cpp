// The drawing surface: screen ownership, pen and colours, glyph and text
// output, lines and rectangles, dashed lines, pictures, scrolling and the
// gray copy for the test recorder.
//
// Dashed lines walk their length list cyclically: a drawn piece of the next
// length (cut at the line's end), then a skipped gap of the next length,
// until the end is passed; only horizontal and vertical lines are dashed.
#include "KTCommon/Canvas.h"

#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const tagValueName CANVAS_TYPE_NAMES[] = {{0, u"Black&White"},        {1, u"16 grayscale"},
                                          {2, u"256 grayscale"},      {3, u"16 color"},
                                          {4, u"256 color"},          {5, u"Lower color"},
                                          {6, u"High color"},         {7, u"True color(24 bit)"},
                                          {8, u"True color(32 bit)"}, {7, nullptr}};

// Drawn and skipped lengths of the dashed-line styles 0-4.
const std::vector<int> BROKEN_LINE_STYLES[5] = {
    {18, 0}, {18, 6}, {1, 1}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};

} // namespace

// The font service is fetched once here; every glyph measure and search below goes through it.
CCanvas::CCanvas() : m_pFontApp(CFontApp::GetInstance()) {}

// The canvas owns both screens: the drawing screen and the gray copy made on demand by
// ExportGray256Data.
CCanvas::~CCanvas() {
    delete m_pLcd;
    delete m_pGrayLcd;
}

const tagValueName* CCanvas::GetCanvasTypeName() {
    return CANVAS_TYPE_NAMES;
}

DWORD CCanvas::GetType(const WCHAR*) {
    return 7;
}

// Both old screens are freed before the new one is made, so the gray copy is rebuilt at the next
// export. The type is stored even when CDibLcd::Create fails, and the result is 1 only when a
// screen exists.
int CCanvas::Create(int width, int height, DWORD type) {
    delete m_pLcd;
    m_pLcd = nullptr;
    delete m_pGrayLcd;
    m_pGrayLcd = nullptr;
    m_pLcd = CDibLcd::Create(static_cast<short>(width), static_cast<short>(height),
                             static_cast<int>(type));
    m_nType = type;
    return m_pLcd ? 1 : 0;
}

int CCanvas::OnSize(WORD width, WORD height) {
    return m_pLcd ? m_pLcd->OnSize(width, height) : -1;
}

BYTE* CCanvas::GetBuffer() const {
    return m_pLcd ? m_pLcd->GetCurrScreen()->GetImgData() : nullptr;
}

// The pen is packed with x in the low 16 bits and y in the high 16 bits. For example, x = -1 and y
// = 2 give 0x0002FFFF.
DWORD CCanvas::GetCursorPoint() const {
    return (static_cast<DWORD>(m_nPenX) & 0xFFFF) | ((static_cast<DWORD>(m_nPenY) & 0xFFFF) << 16);
}

void CCanvas::MoveCursorTo(short x, short y) {
    m_nPenX = x;
    m_nPenY = y;
}

void CCanvas::MoveCursor(short dx, short dy) {
    m_nPenX += dx;
    m_nPenY += dy;
}

// Only the text colour changes; the background is passed back unchanged. The previous text colour
// is returned, or 0 without a screen.
COLORREF CCanvas::SetCurrColor(COLORREF colour) {
    if (!m_pLcd)
        return 0;
    const COLORREF old = m_pLcd->GetColor();
    m_pLcd->SetColors(colour, m_pLcd->GetBkColor());
    return old;
}

// Mirrors SetCurrColor for the background: the text colour is kept, and 0xFFFFFF comes back
// without a screen.
COLORREF CCanvas::SetBkColor(COLORREF colour) {
    if (!m_pLcd)
        return 0xFFFFFF;
    const COLORREF old = m_pLcd->GetBkColor();
    m_pLcd->SetColors(m_pLcd->GetColor(), colour);
    return old;
}

void CCanvas::OnDraw(HDC dc) {
    if (m_pLcd)
        m_pLcd->UpdateScreen(dc, 0);
}

void CCanvas::DumpImageFromDC() {
    if (m_pLcd)
        m_pLcd->DumpImageFromDC();
}

// The gray screen is resized whenever its size differs from the drawing screen's or it is not
// ready. Its pixels are rewritten from the current screen on every call. The result is null
// without a screen or when the resize fails.
BYTE* CCanvas::ExportGray256Data() {
    if (!m_pLcd)
        return nullptr;
    if (!m_pGrayLcd)
        m_pGrayLcd = new CGray256Lcd();
    if (m_pGrayLcd->GetWidth() != m_pLcd->GetWidth() ||
        m_pGrayLcd->GetHeight() != m_pLcd->GetHeight() || !m_pGrayLcd->IsReady()) {
        if (!m_pGrayLcd->OnSize(m_pLcd->GetWidth(), m_pLcd->GetHeight()))
            return nullptr;
    }
    CDibNode* gray = m_pGrayLcd->GetCurrScreen();
    m_pLcd->GetCurrScreen()->ExportGray256Data(gray->GetImgData());
    return gray->GetBlock();
}

// ---- glyphs and text ----

int CCanvas::CharOutput(WORD code, DWORD style, WORD fileNo, int draw) {
    if (!m_pLcd)
        return 0;
    // Measuring mode moves the pen by the glyph width without drawing and without calling the
    // character hook.
    if (!draw) {
        const int width = m_pFontApp->GetFontWidth(code, style, fileNo);
        m_nPenX += width;
        return width;
    }
    // The hook sees the pen position before this glyph is placed.
    if (m_CharHook)
        m_CharHook(code, m_nPenX, m_nPenY);
    CImgNode* image = m_pFontApp->Search(code, style, fileNo);
    if (!image)
        return 0;
    // The glyph is shifted left of the pen by its origin x, so the pen marks the glyph's origin
    // rather than its left edge.
    DrawPicture(image, static_cast<short>(m_nPenX - image->GetOriginX()),
                static_cast<short>(m_nPenY), 1);
    // The advance is read as a signed 16-bit value, so a stored 0xFFFF moves the pen one pixel
    // left.
    const int advance = static_cast<std::int16_t>(image->GetAdvance());
    m_nPenX += advance;
    return advance;
}

// The colour is swapped in only for a real draw and restored afterwards; measuring ignores it.
int CCanvas::CharOutput(WORD code, DWORD style, WORD fileNo, COLORREF colour, int draw) {
    if (!draw || !m_pLcd)
        return CharOutput(code, style, fileNo, draw);
    const COLORREF old = SetCurrColor(colour);
    const int advance = CharOutput(code, style, fileNo, 1);
    SetCurrColor(old);
    return advance;
}

// Fills a box the size of the glyph in the given colour instead of the glyph's shape, then
// advances the pen by the box width.
int CCanvas::CharMaskOutput(WORD code, DWORD style, WORD fileNo, COLORREF colour) {
    if (!m_pLcd)
        return 0;
    const tagSize size = m_pFontApp->GetFontSize(code, style, fileNo);
    m_pLcd->Clear(m_nPenX, m_nPenY, size.cx, size.cy, colour);
    m_nPenX += size.cx;
    return size.cx;
}

// Style 0 takes the canvas's default style. Codes the glyph server treats as style codes update
// the style for the rest of the string and are not drawn. The result is the sum of the drawn
// advances.
int CCanvas::TextOutput(const WORD* text, WORD fileNo, DWORD style) {
    if (!m_pLcd || !text || !text[0])
        return 0;
    if (style == 0)
        style = m_dwFontStyle;
    CFontDisplay* server = CFontDisplay::GetDefaultObject(CKTProject::GetDefaultObject());
    int sum = 0;
    for (const WORD* p = text; *p; ++p) {
        if (server->ProcessFontStyleBoth(fileNo, *p, &style))
            continue;
        sum += CharOutput(*p, style, fileNo, 1);
    }
    return sum;
}

// ---- lines and rectangles ----

void CCanvas::DrawLine(short x1, short y1, short x2, short y2) {
    // A line is a filled rectangle spanning both end points inclusively. For example, (2,5) to
    // (6,5) clears width 5 and height 1, so only horizontal and vertical lines come out as lines.
    if (m_pLcd)
        m_pLcd->Clear(x1, y1, x2 - x1 + 1, y2 - y1 + 1, m_pLcd->GetColor());
}

void CCanvas::DrawLineH(short x, short y, short length, COLORREF colour) {
    if (m_pLcd)
        m_pLcd->Clear(x, y, length, 1, colour);
}

void CCanvas::DrawLineV(short x, short y, short length, COLORREF colour) {
    if (m_pLcd)
        m_pLcd->Clear(x, y, 1, length, colour);
}

// The rectangle's right and bottom are exclusive here, unlike the inclusive end points of
// DrawLine.
void CCanvas::FillRect(const RECT& rect, COLORREF colour) {
    if (m_pLcd)
        m_pLcd->Clear(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, colour);
}

void CCanvas::FillRect(const RECT& rect, CImgNode* image) {
    if (!m_pLcd)
        return;
    // Without a pattern image, the rectangle is cleared to the background colour.
    if (!image) {
        ClearRect(static_cast<short>(rect.left), static_cast<short>(rect.top),
                  static_cast<short>(rect.right), static_cast<short>(rect.bottom));
        return;
    }
    m_pLcd->FillRect(rect.left, rect.top, rect.right, rect.bottom, image);
}

void CCanvas::ClearRect(short left, short top, short right, short bottom) {
    if (m_pLcd)
        m_pLcd->Clear(left, top, right - left, bottom - top, m_pLcd->GetBkColor());
}

void CCanvas::ClearScreen() {
    if (m_pLcd)
        m_pLcd->Clear();
}

void CCanvas::InverseRect(const RECT& rect) {
    InverseRect(static_cast<short>(rect.left), static_cast<short>(rect.top),
                static_cast<short>(rect.right), static_cast<short>(rect.bottom), 0);
}

void CCanvas::InverseRect(short left, short top, short right, short bottom, int mode) {
    if (m_pLcd)
        m_pLcd->InverseRect(left, top, right, bottom, mode);
}

// Right and bottom are exclusive, so the outline runs on the last pixels inside them (right - 1,
// bottom - 1).
void CCanvas::DrawRect(const RECT& rect) {
    const short l = static_cast<short>(rect.left), t = static_cast<short>(rect.top);
    const short r = static_cast<short>(rect.right - 1), b = static_cast<short>(rect.bottom - 1);
    DrawLine(l, t, r, t);
    DrawLine(r, t, r, b);
    DrawLine(l, t, l, b);
    DrawLine(l, b, r, b);
}

void CCanvas::Draw3DRect(const RECT& rect) {
    if (!m_pLcd)
        return;
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    const int r = R - 1, b = B - 1;
    const COLORREF bk = m_pLcd->GetBkColor();
    // The surroundings in the background colour (the original's exact arguments).
    const int fills[8][4] = {{L - 1, T - 1, r + 2, T}, {r + 1, T - 1, r + 2, b + 4},
                             {r + 2, T, r + 3, b + 4}, {r + 3, T + 1, r + 4, b + 4},
                             {L - 1, T - 1, L, b + 2}, {L - 1, b + 1, r + 4, b + 2},
                             {L, b + 2, r + 4, b + 3}, {L + 1, b + 3, r + 4, b + 4}};
    // The ring around the rectangle is cleared to the background first, so an earlier, larger
    // shadow leaves no trace.
    for (const auto& f : fills)
        m_pLcd->Clear(f[0], f[1], f[2], f[3], bk);
    auto line = [this](int x1, int y1, int x2, int y2) {
        DrawLine(static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(x2),
                 static_cast<short>(y2));
    };
    line(L, T, r, T);
    line(r, T, r, b);
    line(L, T, L, b);
    line(L, b, r, b);
    // The shadow is two lines at the right and two at the bottom, each offset by one more pixel
    // and starting one pixel further in.
    line(L + 1, B, R, B);
    line(L + 2, B + 1, R + 1, B + 1);
    line(R, T + 1, R, B);
    line(R + 1, T + 2, R + 1, B + 1);
}

void CCanvas::DrawStyleLine(short x1, short y1, short x2, short y2, DWORD pattern, int patternWidth,
                            int patternHeight) {
    // The pattern's bytes are taken low byte first, giving four bytes of 1-bit image data.
    const BYTE bytes[4] = {static_cast<BYTE>(pattern), static_cast<BYTE>(pattern >> 8),
                           static_cast<BYTE>(pattern >> 16), static_cast<BYTE>(pattern >> 24)};
    // A pattern needing more than the 32 bits given cannot be made.
    if (CImgNode::GetImageSize(patternWidth, patternHeight, 1) > sizeof bytes) {
        DrawLine(x1, y1, x2, y2);
        return;
    }
    DrawStyleLine(x1, y1, x2, y2, bytes, patternWidth, patternHeight, 1);
}

void CCanvas::DrawStyleLine(short x1, short y1, short x2, short y2, const BYTE* pattern, int width,
                            int height, int bits) {
    if (!m_pLcd)
        return;
    CImgNode image;
    // Any unusable pattern falls back to a solid line. The mono palette is given only for 1-bit
    // patterns.
    if (!pattern || width <= 0 || height <= 0 ||
        !image.Create(width, height, bits, pattern,
                      bits == 1 ? CPaletteService::GetMonoPalette() : nullptr)) {
        DrawLine(x1, y1, x2, y2);
        return;
    }
    // The pattern image is tiled over the line's inclusive rectangle, hence the + 1 on both end
    // points.
    m_pLcd->FillRect(x1, y1, x2 + 1, y2 + 1, &image);
}

void CCanvas::DrawBrokenLine(short x1, short y1, short x2, short y2, int style, void*) {
    // Slanted lines, style -1 and any style outside the table are drawn solid.
    if (style < 0 || style > 4 || (x1 != x2 && y1 != y2)) {
        DrawLine(x1, y1, x2, y2);
        return;
    }
    // Each style lists pairs of drawn and skipped lengths, all of even count, so the index steps
    // by two and wraps. Style 0, {18, 0}, leaves no gaps and draws a solid line.
    const std::vector<int>& lengths = BROKEN_LINE_STYLES[style];
    const bool vertical = x1 == x2;
    const int from = vertical ? std::min(y1, y2) : std::min(x1, x2);
    const int to = vertical ? std::max(y1, y2) : std::max(x1, x2);
    std::size_t i = 0;
    for (int pos = from; pos <= to;) {
        const int drawn = lengths[i];
        const int end = std::min(pos + drawn - 1, to);
        if (vertical)
            DrawLine(x1, static_cast<short>(pos), x1, static_cast<short>(end));
        else
            DrawLine(static_cast<short>(pos), y1, static_cast<short>(end), y1);
        // Style 1, {18, 6}, from 0 to 30: the first piece covers 0-17, pos moves to 24, the next
        // piece covers 24-30 (cut at the end), then pos 48 ends the walk.
        pos += drawn + lengths[i + 1];
        i = (i + 2) % lengths.size();
    }
}

void CCanvas::DrawBrokenLineRect(short left, short top, short right, short bottom, int style,
                                 void* data) {
    DrawBrokenLine(left, top, right, top, style, data);
    DrawBrokenLine(left, top, left, bottom, style, data);
    DrawBrokenLine(right, top, right, bottom, style, data);
    DrawBrokenLine(left, bottom, right, bottom, style, data);
    // Style -1 has already drawn solid edges and needs no corner fix.
    if (style == -1)
        return;
    // Corner pixels are set solid with style 0, so a gap in the dash pattern never leaves a corner
    // open.
    if (right > left) {
        DrawBrokenLine(right, top, right, top, 0, data);
        DrawBrokenLine(right, bottom, right, bottom, 0, data);
    }
    if (bottom > top) {
        DrawBrokenLine(left, bottom, left, bottom, 0, data);
        DrawBrokenLine(right, bottom, right, bottom, 0, data);
    }
}

// ---- pictures ----

int CCanvas::DrawPicture(const RECT& rect, const BYTE* bits, int width, int bitCount,
                         int paletteKind, int zoom) {
    // The rectangle's width is returned whether or not anything was drawn.
    const int rectWidth = rect.right - rect.left;
    if (!m_pLcd)
        return rectWidth;
    // The shared picture node is emptied before and after use, so it holds no picture between
    // calls.
    CImgNode* node = m_pFontApp->GetPictureNode();
    node->Empty();
    if (node->Create(width, rect.bottom - rect.top, bitCount, bits,
                     CPaletteService::GetPalette(paletteKind, bitCount))) {
        if (paletteKind == 0 && bitCount >= 2 && bitCount <= 8)
            node->SetFlags(1);
        // The unit keeps the left pixel of a 4-bit pair in the low nibble, and the glyph
        // server's picture readers hand 1-bit pictures over with their nibbles swapped: both
        // come back to the image's order here. Gray levels of 8 bits are drawn as stored.
        if (bitCount == 1 || bitCount == 4)
            node->SwapNib();
        // The picture is drawn with black text on a white background, and the caller's colours are
        // restored afterwards.
        const COLORREF text = m_pLcd->GetColor(), bk = m_pLcd->GetBkColor();
        m_pLcd->SetColors(0x000000, 0xFFFFFF);
        DrawPicture(node, rect, 0, 0, zoom);
        m_pLcd->SetColors(text, bk);
    }
    node->Empty();
    return rectWidth;
}

void CCanvas::DrawPicture(CImgNode* image, short x, short y, int zoom) {
    if (!m_pLcd)
        return;
    // In every image overload, a null image clears the whole screen instead of drawing.
    if (!image) {
        ClearScreen();
        return;
    }
    // The drawn size is the image's buffer width and height times the zoom. The screen receives
    // zoom - 1, so zoom 1 passes 0.
    m_pLcd->DrawImage(x, y, zoom * image->GetBuffWidth(), zoom * image->GetHeight(), image, 0, 0,
                      zoom - 1);
}

void CCanvas::DrawPicture(CImgNode* image, const RECT& rect, int sx, int sy, int zoom) {
    if (!m_pLcd)
        return;
    if (!image) {
        ClearScreen();
        return;
    }
    // The rectangle's size bounds the drawing; sx and sy pick the starting pixel inside the image.
    m_pLcd->DrawImage(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, image,
                      sx, sy, zoom - 1);
}

void CCanvas::DrawPicture(CImgNode* image, CImgNode* mask, short x, short y) {
    if (!m_pLcd)
        return;
    if (!image) {
        ClearScreen();
        return;
    }
    // A mask is used only when it is 1-bit and matches the image's advance and height. Otherwise
    // the image is drawn unmasked.
    if (mask && (mask->GetBitCount() != 1 || mask->GetAdvance() != image->GetAdvance() ||
                 mask->GetHeight() != image->GetHeight()))
        mask = nullptr;
    m_pLcd->DrawImage(x, y, image, mask);
}

void CCanvas::ScrollV(short top, short bottom, short dy, int clear) {
    if (!m_pLcd || dy == 0)
        return;
    m_pLcd->ScrollV(top, bottom, dy);
    if (!clear)
        return;
    // The band left uncovered by the scroll is cleared, capped at the region's height. For
    // example, top 10, bottom 50, dy -8 clears rows 42-49 across the full width, and dy 60 clears
    // all 40 rows from 10.
    const int span = bottom - top;
    const int n = std::min(span, dy < 0 ? -dy : static_cast<int>(dy));
    if (n <= 0)
        return;
    const int y = dy < 0 ? bottom - n : top;
    m_pLcd->Clear(0, y, m_pLcd->GetWidth(), n, m_pLcd->GetBkColor());
}
