// The glyph server's operations used by the drawing surface: glyphs and
// sizes from the installed glyph source, and the display-code style table.
#include "KTCommon/FontDisplay.h"

CFontDisplay* CFontDisplay::GetDefaultObject(CKTProject*) {
    static CFontDisplay object;
    return &object;
}

IGlyphSource* CFontDisplay::SetGlyphSource(IGlyphSource* source) {
    IGlyphSource* old = m_pSource;
    m_pSource = source;
    return old;
}

TKTFontUnitInfo* CFontDisplay::GetFontData(WORD fileNo, WORD code, DWORD style) {
    return m_pSource ? m_pSource->GetFontData(fileNo, code, style) : nullptr;
}

int CFontDisplay::GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) {
    int w = 0, h = 0;
    if (m_pSource)
        m_pSource->GetFontInfo(fileNo, code, style, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}

int CFontDisplay::ProcessFontStyleBoth(WORD, WORD code, DWORD* style) {
    // Unicode files and Unicode style words have a table of their own, which
    // comes with the Unicode fonts; until then every file uses the display codes'.
    return ProcessFontStyle(code, style);
}

int CFontDisplay::ProcessFontStyle(WORD code, DWORD* style) {
    if (code < 0xFF00)
        return 0;
    DWORD s = style ? *style : 0;
    if (code <= 0xFF48) {
        s &= ~FONTSTYLE_CODE_MASK;
        DWORD styleCode = 0;
        if (code % 2 == 0) {
            if (code == 0xFF00)
                styleCode = 2;
            else if (code == 0xFF02)
                styleCode = 1;
            else if (code >= 0xFF04 && code <= 0xFF18)
                styleCode = 3 + (code - 0xFF04) / 2u;
            else if (code == 0xFF40)
                styleCode = 14;
            else if (code == 0xFF42)
                styleCode = 15;
        }
        s |= styleCode << 8;
    } else {
        switch (code) {
        case 0xFF49:
            s |= FONTSTYLE_UNICODE;
            break;
        case 0xFF4A:
            s |= FONTSTYLE_STDSET;
            break;
        case 0xFF4B:
            s &= ~FONTSTYLE_STDSET;
            break;
        case 0xFF4C:
            s |= FONTSTYLE_SDSET;
            break;
        case 0xFF4D:
            s &= ~FONTSTYLE_SDSET;
            break;
        case 0xFF4E:
            s |= FONTSTYLE_ICON;
            break;
        case 0xFF4F:
            s &= ~FONTSTYLE_ICON;
            break;
        default:
            break;
        }
    }
    if (style)
        *style = s;
    return 1;
}

int CFontDisplay::GetFontHigh(DWORD style) {
    static const int heights[6] = {12, 16, 24, 32, 48, 96};
    const DWORD size = style & FONTSTYLE_SIZE_MASK;
    return size < 6 ? heights[size] : 16;
}
