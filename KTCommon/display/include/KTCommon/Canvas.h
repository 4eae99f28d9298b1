// The drawing surface every view owns (CCanvas): an emulated unit screen with
// a pen position, text and background colours and a current font style, with
// output of glyphs, text, lines, dashed lines, rectangles, inverse areas,
// pictures, vertical scrolling and the copy to a window. CFontApp is the
// process-wide bridge between the glyph server and images: it turns a glyph
// record into an image the screen can draw, and measures glyphs.
#pragma once

#include "KTCommon/DibLcd.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/ImgNode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

/// A {value, name} row of the screen type names.
struct tagValueName {
    DWORD m_dwValue;
    const WCHAR* m_pName;
};

/// Width and height of a glyph cell.
struct tagSize {
    WORD cx;
    WORD cy;
};

/// Glyph images made from the glyph server's records.
class CFontApp {
public:
    CFontApp();
    CFontApp(const CFontApp&) = delete;
    CFontApp& operator=(const CFontApp&) = delete;
    virtual ~CFontApp();
    /// The process-wide object (made on first use).
    static CFontApp* GetInstance();

    /// The image of a glyph (owned here, valid until the next Search that uses
    /// the same node, or in a glyph run until the next run); null when the glyph
    /// server has no glyph. In a glyph run (CGlyphRun) an image made once is the
    /// image of the same request again.
    virtual CImgNode* Search(WORD code, DWORD style, WORD fileNo);
    /// The width of a glyph's cell.
    virtual int GetFontWidth(WORD code, DWORD style, WORD fileNo);
    /// The glyph's cell {width, height}.
    virtual tagSize GetFontSize(WORD code, DWORD style, WORD fileNo);

    /// Node i (0-5, one per size index), node 6 for any other value.
    CImgNode* GetFontNode(int index);
    /// The shared spare node, also used for pictures.
    CImgNode* GetPictureNode() { return &m_Node[6]; }

private:
    /// Makes the image of a glyph in one of the nodes; null when there is none.
    CImgNode* MakeImage(WORD code, DWORD style, WORD fileNo);

    CImgNode m_Node[7];
    // Copies of the images made in the glyph run m_dwKeptRun, by file number, code and style.
    std::unordered_map<std::uint64_t, std::unique_ptr<CImgNode>> m_Kept;
    DWORD m_dwKeptRun = 0;
};

/// The drawing surface of a view.
class CCanvas {
public:
    CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;
    ~CCanvas();

    /// Replaces screen and gray copy by a new screen of the type; 1 when made.
    int Create(int width, int height, DWORD type);
    /// The screen's OnSize result; -1 without a screen.
    int OnSize(WORD width, WORD height);
    int IsEmpty() const { return m_pLcd == nullptr; }
    DWORD GetLcdType() const { return m_nType; }
    int GetCanvasWidth() const { return m_pLcd ? m_pLcd->GetWidth() : 0; }
    int GetCanvasHeight() const { return m_pLcd ? m_pLcd->GetHeight() : 0; }
    HDC GetDC() const { return m_pLcd ? m_pLcd->GetDC() : nullptr; }
    /// The screen's pixel data (null without a screen).
    BYTE* GetBuffer() const;
    CDibLcd* GetLCD() const { return m_pLcd; }

    /// The pen: x in the low 16 bits, y in the high 16 bits.
    DWORD GetCursorPoint() const;
    void MoveCursorTo(short x, short y);
    void MoveCursor(short dx, short dy);
    int GetCursorX() const { return m_nPenX; }
    int GetCursorY() const { return m_nPenY; }
    void SetFontStyle(DWORD style) { m_dwFontStyle = style; }
    DWORD GetFontStyle() const { return m_dwFontStyle; }
    void SelectFontApp(CFontApp* fontApp) { m_pFontApp = fontApp; }

    COLORREF GetCurrColor() const { return m_pLcd ? m_pLcd->GetColor() : 0; }
    COLORREF GetBkColor() const { return m_pLcd ? m_pLcd->GetBkColor() : 0xFFFFFF; }
    /// Sets the text colour; returns the previous one.
    COLORREF SetCurrColor(COLORREF colour);
    /// Sets the background colour; returns the previous one.
    COLORREF SetBkColor(COLORREF colour);

    /// Copies the screen into the window's device context.
    void OnDraw(HDC dc);
    /// Reads the device bitmap back into the screen's store (24-bit screens).
    void DumpImageFromDC();
    /// An 8-bit gray copy of the screen (a bitmap file image owned by the
    /// canvas); null when the copy cannot be made or sized.
    BYTE* ExportGray256Data();
    /// 7 (24-bit colour) whatever the name.
    static DWORD GetType(const WCHAR* name);

    /// Draws (or with draw 0 only measures) a glyph at the pen and moves the
    /// pen by its advance, which is returned; 0 without a screen or glyph.
    int CharOutput(WORD code, DWORD style, WORD fileNo, int draw);
    /// As CharOutput, in the given text colour.
    int CharOutput(WORD code, DWORD style, WORD fileNo, COLORREF colour, int draw);
    /// Our own seam for checks of what is drawn: hook(code, pen x, pen y) is called for every
    /// glyph CharOutput draws (not for measures or cell masks); an empty hook removes it.
    void SetCharHook(std::function<void(WORD, int, int)> hook) { m_CharHook = std::move(hook); }
    /// Fills the glyph's cell at the pen with colour and moves the pen; returns the width.
    int CharMaskOutput(WORD code, DWORD style, WORD fileNo, COLORREF colour);
    /// Draws a zero-ended code string (style 0: the canvas's style); returns the advances' sum.
    int TextOutput(const WORD* text, WORD fileNo, DWORD style);

    void DrawLineH(short x, short y, short length, COLORREF colour);
    void DrawLineV(short x, short y, short length, COLORREF colour);
    void FillRect(const RECT& rect, COLORREF colour);
    /// Tiles the rectangle with the image; a null image clears it.
    void FillRect(const RECT& rect, CImgNode* image);
    /// Fills with the background colour.
    void ClearRect(short left, short top, short right, short bottom);
    void ClearScreen();
    void InverseRect(const RECT& rect);
    /// One-pixel outline in the text colour (right and bottom edges inside).
    void DrawRect(const RECT& rect);
    /// Outline with a two-pixel shadow, the surroundings cleared first.
    void Draw3DRect(const RECT& rect);
    /// Tiles (x1, y1)-(x2, y2) inclusive with a 1-bit pattern of up to 32 bits
    /// (0 bits drawn in the text colour).
    void DrawStyleLine(short x1, short y1, short x2, short y2, DWORD pattern, int patternWidth,
                       int patternHeight);
    /// A dashed line of style 0-4 (-1, other styles and slanted lines: solid).
    void DrawBrokenLine(short x1, short y1, short x2, short y2, int style, void* data);
    /// The four sides of a rectangle as dashed lines.
    void DrawBrokenLineRect(short left, short top, short right, short bottom, int style,
                            void* data);
    /// Draws raw picture bits black on white; returns the rectangle's width.
    int DrawPicture(const RECT& rect, const BYTE* bits, int width, int bitCount, int paletteKind,
                    int zoom);
    /// Draws an image at (x, y) (a null image clears the screen).
    void DrawPicture(CImgNode* image, short x, short y, int zoom);
    /// Draws the image part from (sx, sy) into the rectangle (a null image clears the screen).
    void DrawPicture(CImgNode* image, const RECT& rect, int sx, int sy, int zoom);
    /// Draws an image through a 1-bit mask of its size (a null image clears the screen).
    void DrawPicture(CImgNode* image, CImgNode* mask, short x, short y);
    /// Moves rows top..bottom-1 by dy; with clear, the uncovered strip takes the background.
    void ScrollV(short top, short bottom, short dy, int clear);

protected:
    static const tagValueName* GetCanvasTypeName();
    /// Fills (x1, y1)-(x2, y2) inclusive with the text colour.
    void DrawLine(short x1, short y1, short x2, short y2);
    void InverseRect(short left, short top, short right, short bottom, int mode);
    void DrawStyleLine(short x1, short y1, short x2, short y2, const BYTE* pattern, int width,
                       int height, int bits);

private:
    CDibLcd* m_pLcd = nullptr;         // owned
    CFontApp* m_pFontApp = nullptr;    // the process-wide one unless replaced
    CGray256Lcd* m_pGrayLcd = nullptr; // owned, made on demand
    DWORD m_nType = 0;
    DWORD m_dwFontStyle = 0;
    int m_nPenX = 0;
    int m_nPenY = 0;
    std::function<void(WORD, int, int)> m_CharHook;
};
