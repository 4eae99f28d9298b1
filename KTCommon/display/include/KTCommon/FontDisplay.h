// The glyph server's interface as the drawing surface uses it: the style word
// of every glyph request (TFontStyle), the glyph record it answers with
// (TKTFontUnitInfo), and CFontDisplay's glyph, size and style-code operations.
//
// Until the glyph server over the unit's fonts is built, CFontDisplay answers
// glyph and size requests from a glyph source that its user installs
// (SetGlyphSource; none means "no glyph"), and style codes from the
// display-code table (ProcessFontStyle). The engine root makes the one object
// at start-up and calls FreeObject / ResetObject at every connection.
#pragma once

#include "platform/types.h"

#include <cstdint>

class CKTProject;

/// The 32-bit style word of a glyph request.
using TFontStyle = DWORD;

inline constexpr DWORD FONTSTYLE_SIZE_MASK = 0x000000FF; // size index 0-5, 6 pictures
inline constexpr DWORD FONTSTYLE_CODE_MASK = 0x0000FF00; // style code
inline constexpr DWORD FONTSTYLE_SPECIAL = 0x00010000;   // with bit 31: special character
inline constexpr DWORD FONTSTYLE_PLANE1 = 0x00020000;    // with bit 31: Unicode plane 1
inline constexpr DWORD FONTSTYLE_ICON = 0x10000000;      // icon and interface font
inline constexpr DWORD FONTSTYLE_STDSET = 0x20000000;    // keep the standard font set
inline constexpr DWORD FONTSTYLE_SDSET = 0x40000000;     // the SD card's font set
inline constexpr DWORD FONTSTYLE_UNICODE = 0x80000000;   // the code is Unicode

/// One glyph as the glyph server hands it out (valid until its next request).
struct TKTFontUnitInfo {
    WORD m_wWidth;           // bitmap width in pixels
    WORD m_wHeight;          // bitmap rows (outline glyphs: the cell size)
    BYTE m_bBits;            // 1, 4 or 8 bits a pixel
    BYTE m_bPaletteKind;     // 0 gray palette; 2 anti-aliased outline glyph
    WORD m_wPitch;           // bytes a row
    std::int16_t m_nAdvance; // pen advance; 0 for bitmap glyphs
    std::int16_t m_nYOffset; // cell row of the bitmap's first row
    std::int16_t m_nXOrigin; // drawn at pen x minus this
    BYTE m_bBand[4];         // underline band: first, middle, last row levels, start row
    BYTE m_bBandRows;        // rows of the band; 0 = none
    const BYTE* m_pBits;     // the bitmap rows
};

/// Where glyphs come from until the glyph server over the unit's fonts exists.
class IGlyphSource {
public:
    virtual ~IGlyphSource() = default;
    /// The glyph of a code, or null when there is none.
    virtual TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style) = 0;
    /// The cell size of a code's glyph.
    virtual void GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height) = 0;
};

/// The process-wide glyph server.
class CFontDisplay {
public:
    static CFontDisplay* GetDefaultObject(CKTProject* project);
    virtual ~CFontDisplay() = default;
    /// Releases what a connection loaded.
    virtual void FreeObject() {}
    /// Prepares for a new connection.
    virtual void ResetObject() {}

    /// The glyph record of a code, or null when no glyph can be made.
    TKTFontUnitInfo* GetFontData(WORD fileNo, WORD code, DWORD style);
    /// The cell size of a code's glyph in width and height; returns 0.
    int GetFontInfo(WORD fileNo, WORD code, DWORD style, int* width, int* height);
    /// 1 when the code is a style or control code (its effect applied to *style).
    int ProcessFontStyleBoth(WORD fileNo, WORD code, DWORD* style);
    /// Applies a display-code style or control code (0xFF00-0xFFFF) to the
    /// style word; 1 for those codes, 0 for every other code.
    static int ProcessFontStyle(WORD code, DWORD* style);
    /// The pixel height of the style's size index (12, 16, 24, 32, 48, 96).
    static int GetFontHigh(DWORD style);

    /// Installs the source of glyphs and sizes (null: none). Returns the previous one.
    IGlyphSource* SetGlyphSource(IGlyphSource* source);

private:
    IGlyphSource* m_pSource = nullptr;
};
