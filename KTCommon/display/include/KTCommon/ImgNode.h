// Images of the drawing layer: CImgNode (a glyph, a decoded picture or raw
// picture bits with palette, advance, origin and an optional underline band
// painted in as it is read), CPaletteService (the fixed palettes such images
// use) and CMemDC (a display context with a compatible memory context, for
// conversions between the platform's bitmaps and pixel stores).
//
// Palettes here are arrays of 4-byte entries {red, green, blue, 0}, read as
// colour values 0x00BBGGRR.
#pragma once

#include "platform/window.h"

#include <cstddef>
#include <cstdint>

class CDibNode;
class CPictureDecoder;

/// The head of an image (its first nine fields).
struct tagImgHead {
    DWORD m_dwKey;           // glyph code of a glyph image
    WORD m_wBuffWidth;       // pixels a buffer row
    WORD m_wHeight;          // rows
    BYTE m_bBitCount;        // 1, 4, 8, 16, 24 or 32
    BYTE m_bFlags;           // bit 0 gray image, bit 1 outline glyph
    WORD m_wReserved;        // cleared with the head, not otherwise used
    BYTE m_bBandFirst;       // underline band: level of its first row
    BYTE m_bBandMiddle;      // level of its middle rows
    BYTE m_bBandLast;        // level of its last row
    BYTE m_bBandStart;       // first row of the band
    BYTE m_bBandRows;        // rows of the band; 0 = no band
    std::int16_t m_nAdvance; // pen advance and layout width
    std::int16_t m_nOriginX; // drawn at pen x minus this
};

/// An in-memory image: either a packed buffer or a pixel store.
class CImgNode {
public:
    CImgNode();
    explicit CImgNode(DWORD key);
    CImgNode(const CImgNode&) = delete;
    CImgNode& operator=(const CImgNode&) = delete;
    virtual ~CImgNode();

    /// Two images are equal when their keys are.
    bool operator==(const CImgNode& other) const { return m_Head.m_dwKey == other.m_Head.m_dwKey; }

    /// Bytes of a packed image of 1, 4, 8, 16 or 24 bits (others 0); |height| rows
    /// of max(1, (width x bits + 7) / 8) bytes; 0 for height 0.
    static std::size_t GetImageSize(int width, int height, int bits);
    /// The same for the node's advance, height and bit count.
    std::size_t GetImageSize() const;

    /// Makes a width x height image of `bits` bits with a copy of `pixels` (or
    /// zeros) and the palette (the gray one when none is given and the bit count
    /// has one). 0 for a zero size or when memory runs out (the node is then empty).
    int Create(int width, int height, int bits, const BYTE* pixels, const BYTE* palette);
    /// A new image after Create; null when Create fails.
    static CImgNode* CreateNew(int width, int height, int bits, const BYTE* pixels,
                               const BYTE* palette);
    /// Empties the node (keeping its key) and attaches a packed bitmap block of
    /// the bitmap heap; a block without a usable header is freed and the node stays empty.
    void AttachDib(BYTE* block);
    /// As AttachDib, for a block of known length (outside data).
    void AttachDib(BYTE* block, std::size_t length);
    /// Decodes an encoded picture (JPEG, GIF or BMP) and attaches its bitmap;
    /// the node stays empty when the data cannot be decoded.
    void ImportJpgGifData(const BYTE* data, std::size_t length);
    /// Takes the other image's head, buffer and palette; the other keeps neither.
    void Attach(CImgNode* other);
    /// Becomes a copy of an image held in a buffer (its head, buffer bytes and palette); 0,
    /// leaving the node empty, when the other has no buffer, a pixel store or a decoder, or
    /// when memory runs out.
    int CopyOf(const CImgNode& other);
    /// Hands the buffer to the caller (free it with ktdib::DibFree); the node is emptied.
    BYTE* Detach();
    /// Takes a block of the bitmap heap as the buffer (of GetImageSize for the
    /// buffer width); frees the previous buffer and any pixel store.
    void SetBuffer(BYTE* pixels);
    /// Frees buffer, pixel store and decoder and clears the head.
    void Empty();

    /// The pixel's colour; 0 outside the image.
    COLORREF GetPixel(int col, int row);
    /// The raw value of a buffer pixel; 0 outside the buffer.
    DWORD GetPixelSelf(int col, int row) const;
    /// The value an underline band gives a pixel of up to 8 bits.
    DWORD MapToUnderLineIndex(int col, int row, DWORD value) const;
    /// Swaps the two nibbles of every byte of the image's buffer.
    void SwapNib();

    int GetAdvance() const { return m_Head.m_nAdvance; }
    int GetWidth() const { return m_Head.m_nAdvance; }
    void SetAdvance(int advance) { m_Head.m_nAdvance = static_cast<std::int16_t>(advance); }
    int GetBuffWidth() const { return m_Head.m_wBuffWidth; }
    int GetHeight() const { return m_Head.m_wHeight; }
    int GetBitCount() const { return m_Head.m_bBitCount; }
    int IsGray() const { return m_Head.m_bFlags != 0; }
    int IsFontTTF() const { return (m_Head.m_bFlags & 2) != 0; }
    void SetFontTTF() { m_Head.m_bFlags = 3; }
    void SetFlags(BYTE flags) { m_Head.m_bFlags = flags; }
    int GetOriginX() const { return m_Head.m_nOriginX; }
    void SetOriginX(int x) { m_Head.m_nOriginX = static_cast<std::int16_t>(x); }
    DWORD GetKey() const { return m_Head.m_dwKey; }
    void SetKey(DWORD key) { m_Head.m_dwKey = key; }
    BYTE* GetBuffer() const { return m_pBuffer; }
    /// Bytes of the buffer (0 without one).
    std::size_t GetBufferSize() const { return m_nBuffSize; }
    const BYTE* GetPalette() const { return m_pPalette; }
    void SetPalette(const BYTE* palette) { m_pPalette = palette; }
    tagImgHead* GetHead() { return &m_Head; }
    CDibNode* GetDibNode() const { return m_pDibNode; }
    /// Sets the underline band: levels of its first, middle and last rows, start row, rows.
    void SetUnderLineBand(BYTE first, BYTE middle, BYTE last, BYTE start, BYTE rows);

private:
    tagImgHead m_Head{};
    BYTE* m_pBuffer = nullptr;             // owned, rows packed without padding
    const BYTE* m_pPalette = nullptr;      // borrowed
    CDibNode* m_pDibNode = nullptr;        // owned
    CPictureDecoder* m_pDecoder = nullptr; // owned
    std::size_t m_nBuffSize = 0;           // bytes of m_pBuffer
};

/// The fixed palettes (process-wide, never freed).
class CPaletteService {
public:
    virtual ~CPaletteService() = default;
    /// 2, 16, 256 for 1, 4, 8 bits; 0 otherwise.
    static int GetPaletteCount(int bits);
    /// kind 0 gray, 1 nature, 2 inverse gray (1 bit: mono, mono, mono inverse);
    /// null for another kind or bit count.
    static const BYTE* GetPalette(int kind, int bits);
    static const BYTE* GetMonoPalette();
    static const BYTE* GetMonoPaletteInverse();
    /// 1 when every entry is a gray with a zero fourth byte (and for bit counts
    /// up to 8 without entries); 0 for a null palette or bits above 8.
    static int IsGrayPalette(const BYTE* palette, int bits);
};

/// A display device context and a memory device context compatible with it.
class CMemDC {
public:
    CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;
    virtual ~CMemDC();
    /// Releases, then makes both contexts; 1 when the memory context exists.
    int Init();
    /// Deletes both contexts.
    void Release();
    HDC GetSystemDC() const { return m_hSystemDC; }
    /// The memory context; callers select bitmaps into it directly.
    HDC GetMemDC() const { return m_hMemDC; }

private:
    HDC m_hSystemDC = nullptr;
    HDC m_hMemDC = nullptr;
};
