// Emulated unit screens: an off-screen picture of the unit's display in one
// of five pixel formats. Drawing happens in a top-down back buffer (a pixel
// store); to show it, the buffer is copied into a device bitmap (CDdbImage,
// with its own memory device context) and that is copied to the window.
//
// Types: 0 CMonoLcd, 1 CGray16Lcd, 2 CGray256Lcd (8-bit gray stores that
// differ only in how a colour is adjusted), 5 CL15ColorLcd (5-5-5 words),
// 7 CT24ColorLcd (blue, green, red bytes). Other types make no screen.
#pragma once

#include "KTCommon/DibNode.h"
#include "platform/gdi.h"

class CImgNode;

/// A device bitmap with its memory device context.
class CDdbImage {
public:
    CDdbImage() = default;
    CDdbImage(const CDdbImage&) = delete;
    CDdbImage& operator=(const CDdbImage&) = delete;
    virtual ~CDdbImage();

    /// Releases what it held and makes a width x height bitmap: compatible with
    /// the display when `compatible` is nonzero, else monochrome. 1 on success.
    int Create(int width, int height, int compatible);
    /// The memory context with the bitmap selected (made on first use); null without a bitmap.
    HDC GetDC();
    /// Selects the former bitmap back and deletes the memory context.
    void ReleaseDC();
    /// ReleaseDC and deletes the bitmap.
    void Release();
    /// Hands the bitmap to the caller (the context is released); null when none.
    HBITMAP DetachObject();
    HBITMAP GetBitmap() const { return m_hBitmap; }
    /// The bitmap as a packed bitmap file image of `bits` bits (see BitmapToDib).
    BYTE* ExportDib(int bits, BYTE* block);
    /// A bitmap file image of the bitmap: bits 0 means its own depth, above 24
    /// means 24; into the caller's block when given (it must be large enough),
    /// else a new block. Null for a null bitmap, an unknown depth or a failure
    /// (a new block is then freed; a caller's block stays with the caller).
    static BYTE* BitmapToDib(HBITMAP bitmap, int bits, BYTE* block);

private:
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    HDC m_hMemDC = nullptr;
};

/// The abstract screen with the shared state and image drawing.
class CDibLcd {
public:
    CDibLcd() = default;
    CDibLcd(const CDibLcd&) = delete;
    CDibLcd& operator=(const CDibLcd&) = delete;
    virtual ~CDibLcd();

    /// Makes the screen of a type (0, 1, 2, 5, 7) and sizes it; null for
    /// another type or when the size cannot be made.
    static CDibLcd* Create(int width, int height, int type);

    /// Makes both bitmaps of this size (the new pixels are not cleared); 1 or 0.
    virtual int OnSize(int width, int height) = 0;
    /// The pixel store (the caller may write into it).
    virtual CDibNode* GetCurrScreen() = 0;
    /// Reads the device bitmap back into the pixel store (24-bit screen only).
    virtual void DumpImageFromDC() {}
    /// Writes one pixel; nothing outside the screen.
    virtual void SetPixel(int x, int y, COLORREF colour);
    /// Fills a rectangle (clipped to the screen).
    void Clear(int x, int y, int w, int h, COLORREF colour);
    /// Draws part of an image, each pixel a zoom x zoom block.
    virtual void DrawImage(int x, int y, int w, int h, CImgNode* image, int sx, int sy, int zoom);
    /// Draws the part of an image from (sx, sy) into the w x h area at (x, y).
    virtual void DrawImage(int x, int y, int w, int h, CImgNode* image, int sx, int sy);
    /// Draws an image where its mask's pixels are black.
    virtual void DrawImage(int x, int y, CImgNode* image, CImgNode* mask);
    /// Stretches an image into the rectangle.
    virtual void StretchDraw(int x, int y, int w, int h, CImgNode* image);
    /// Inverts a rectangle: mode 0 complements, mode 1 highlights.
    virtual void InverseRect(int left, int top, int right, int bottom, int mode);
    /// Tiles the rectangle with an image (nothing for an image of zero size).
    virtual void FillRect(int left, int top, int right, int bottom, CImgNode* image);
    /// The standard header of the screen's store (file header, information header, table).
    virtual const BYTE* GetStdDibHeader() = 0;
    /// The colour the screen stores for a colour.
    virtual COLORREF AdjustColor(COLORREF colour) { return colour; }

    int GetWidth();
    int GetHeight();
    int IsReady();
    /// The stored pixel's colour (the 16-bit store reads 0).
    COLORREF GetPixel(int x, int y);
    COLORREF GetColor() const { return m_crText; }
    COLORREF GetBkColor() const { return m_crBk; }
    /// The device bitmap's memory context.
    HDC GetDC() { return m_Ddb.GetDC(); }
    /// Stores the adjusted colours and rebuilds the blend palette when one changed.
    void SetColors(COLORREF text, COLORREF background);
    void SwapBkColor() { SetColors(m_crBk, m_crText); }
    /// Fills the whole screen with the background colour.
    void Clear();
    /// Moves rows top..bottom-1 by dy (rows left behind keep their content).
    void ScrollV(int top, int bottom, int dy);
    /// Draws the back buffer into the device bitmap when needed (or forced),
    /// then copies the screen into dc at (0, 0) unless dc is null or the bitmap's own.
    void UpdateScreen(HDC dc, int force);
    /// Default colours, not drawn, store emptied (device bitmap and palette stay).
    void Release();
    /// The blend palette (256 colours from the background colour to the text colour); null
    /// before SetColors.
    const BYTE* GetBlendPalette();
    /// 1 while the device bitmap holds the back buffer's content.
    int IsDibDrawn() const { return m_bDibDrawn; }

protected:
    /// The pixel store, for the screen's own drawing.
    CDibNode* Store() const { return m_pStore; }
    /// Notes a change of the store's pixels: the device bitmap no longer holds them, and the
    /// screen is no longer known to be one colour.
    void Changed() {
        m_bDibDrawn = 0;
        m_bUniform = false;
    }
    /// Makes both bitmaps for a store of `bits` bits under the standard header
    /// of headerLength bytes; 1 or 0.
    int SizeStore(int width, int height, int bits, std::size_t headerLength);
    /// The first byte of screen row y in the store (rows in the store's order).
    BYTE* PixelRow(int y);
    /// The value the store holds for a colour: the gray byte, the 5-5-5 word, or blue, green
    /// and red as the bytes of a little-endian word.
    virtual DWORD StoreValue(COLORREF colour) = 0;
    /// Writes n pixels of one colour into a row of the store (from PixelRow) from x on; the
    /// caller keeps them on the screen.
    void FillRow(BYTE* row, int x, int n, COLORREF colour);
    /// Orders the corners and clips them to the screen; false when nothing is left.
    bool ClipCorners(int& left, int& top, int& right, int& bottom);
    /// Clips a fill rectangle to the screen; false when nothing is left.
    bool ClipFill(int& x, int& y, int& w, int& h);

    COLORREF m_crText = 0x000000;
    COLORREF m_crBk = 0xFFFFFF;
    int m_bDibDrawn = 0;
    BYTE* m_pBlendPalette = nullptr; // 256 colour values
    CDdbImage m_Ddb;
    CDibNode* m_pStore = nullptr; // the subclass's store, set by its constructor
    // The store holds m_dwUniform in every pixel, set by a fill of the whole screen; any
    // other write, and handing the store out, forgets it.
    bool m_bUniform = false;
    DWORD m_dwUniform = 0;

private:
    /// Draws an outline glyph's coverage bytes through the blend palette; false when the
    /// image is not one this path serves (the caller then draws it pixel by pixel).
    bool DrawBlendedGlyph(int x, int y, CImgNode* image, int sx, int sy, int top, int bottom,
                          int left, int right);

    DWORD m_BlendStored[256] = {}; // the store's value of each blend palette entry
    // The blend palette is made again from the current colours when it is next read.
    bool m_bBlendStale = false;
};

/// 8-bit gray screen (type 2); also the base of types 0 and 1.
class CGray256Lcd : public CDibLcd {
public:
    CGray256Lcd() { m_pStore = &m_Screen; }
    int OnSize(int width, int height) override;
    CDibNode* GetCurrScreen() override {
        m_bUniform = false;
        return &m_Screen;
    }
    void SetPixel(int x, int y, COLORREF colour) override;
    void InverseRect(int left, int top, int right, int bottom, int mode) override;
    const BYTE* GetStdDibHeader() override;
    COLORREF AdjustColor(COLORREF colour) override;

protected:
    DWORD StoreValue(COLORREF colour) override;
    C256GrayDibNode m_Screen;
};

/// Black-and-white screen (type 0).
class CMonoLcd : public CGray256Lcd {
public:
    COLORREF AdjustColor(COLORREF colour) override;
};

/// 16-level gray screen (type 1).
class CGray16Lcd : public CGray256Lcd {
public:
    COLORREF AdjustColor(COLORREF colour) override;
};

/// 15-bit colour screen (type 5): 5-5-5 words.
class CL15ColorLcd : public CDibLcd {
public:
    CL15ColorLcd() { m_pStore = &m_Screen; }
    int OnSize(int width, int height) override;
    CDibNode* GetCurrScreen() override {
        m_bUniform = false;
        return &m_Screen;
    }
    void SetPixel(int x, int y, COLORREF colour) override;
    void InverseRect(int left, int top, int right, int bottom, int mode) override;
    const BYTE* GetStdDibHeader() override;
    COLORREF AdjustColor(COLORREF colour) override;

protected:
    DWORD StoreValue(COLORREF colour) override;
    CDibNode m_Screen;
};

/// 24-bit colour screen (type 7).
class CT24ColorLcd : public CDibLcd {
public:
    CT24ColorLcd() { m_pStore = &m_Screen; }
    int OnSize(int width, int height) override;
    CDibNode* GetCurrScreen() override {
        m_bUniform = false;
        return &m_Screen;
    }
    void DumpImageFromDC() override;
    void SetPixel(int x, int y, COLORREF colour) override;
    void InverseRect(int left, int top, int right, int bottom, int mode) override;
    const BYTE* GetStdDibHeader() override;

protected:
    DWORD StoreValue(COLORREF colour) override;
    CTrueColor24DibNode m_Screen;
};
