// Screen pixel stores: one packed bitmap (a bitmap file image or a bare packed
// DIB) held in a single block of the bitmap heap, with pixel access by
// coordinates. TDibNode owns the block and reads its headers; CDibNode adds
// drawing onto a device context, pixel access through virtual operations,
// whole-bitmap conversions into raw formats and the copy to the clipboard;
// the typed nodes give pixel access for one bit depth each.
//
// Colours are 0x00BBGGRR values; raw values (GetPixelV / SetPixelV) are
// colour-table indexes for 1, 4 and 8 bits and 0x00RRGGBB for 24 bits.
#pragma once

#include "KTCommon/DibFormat.h"
#include "platform/geometry.h"
#include "platform/window.h"

#include <cstddef>

/// Owner of one bitmap block and reader of its headers.
class TDibNode {
public:
    TDibNode() = default;
    /// Takes the block as Attach does.
    explicit TDibNode(BYTE* block);
    TDibNode(const TDibNode&) = delete;
    TDibNode& operator=(const TDibNode&) = delete;
    virtual ~TDibNode();

    /// Frees the old block and takes ownership of this one; 1 when a header
    /// was found ("BM" file image or bare DIB), else 0 (the block stays owned
    /// but the node reads as empty).
    int Attach(BYTE* block);
    /// As Attach, for a block of known length (outside data): a header whose
    /// colour table or rows do not fit inside the length is refused.
    int Attach(BYTE* block, std::size_t length);
    /// Gives the block up without freeing it; the node is empty.
    BYTE* Detach();
    /// Frees the block.
    void Empty();
    /// 1 when a header is known.
    int IsReady() const { return m_pInfo != nullptr; }

    LONG GetWidth() const { return m_pInfo ? m_layout.m_width : 0; }
    LONG GetHeight() const { return m_pInfo ? m_layout.m_height : 0; }
    SIZE GetWidthHeight() const { return SIZE{GetWidth(), GetHeight()}; }
    WORD GetBitCount() const { return m_pInfo ? static_cast<WORD>(m_layout.m_bits) : 0; }
    /// Colour-table entries by bit count (2, 16, 256 or 0).
    int GetPaletteCount() const;
    /// The colour table (entries blue, green, red, 0); null above 8 bits or while empty.
    BYTE* GetPalette() const;
    /// The first byte of the pixel rows; null while empty.
    BYTE* GetImgData() const;
    /// Bytes of pixel data: the header's image size, or stride x |height|
    /// when that field is 0 (uncompressed bitmaps may leave it 0); 0 while empty.
    DWORD GetDataSize() const;
    /// Bytes of the whole object: a file image's total-size field, else
    /// header + colour table + data size; 0 while empty.
    DWORD GetObjectSize() const;
    /// The information header; null while empty.
    BYTE* GetInfoHeader() const { return m_pInfo; }
    /// The owned block (null when none).
    BYTE* GetBlock() const { return m_pBlock; }

    /// Copies the given block (or the node's own when null) as a bitmap file
    /// image: a bare DIB gains a file header. The caller owns the result;
    /// null when there is nothing to copy or memory runs out.
    BYTE* CloneDib(const BYTE* block = nullptr) const;

protected:
    BYTE* m_pBlock = nullptr; // owned
    BYTE* m_pInfo = nullptr;  // information header inside the block, null while empty
    ktdib::TDibLayout m_layout;
    std::size_t m_nLength = static_cast<std::size_t>(-1); // the block's length when known
};

/// A pixel store with drawing, pixel access and raw exports.
class CDibNode : public TDibNode {
public:
    CDibNode() = default;
    explicit CDibNode(BYTE* block) : TDibNode(block) {}
    ~CDibNode() override = default;

    /// The pixel's colour (0x00BBGGRR); 0 outside the bitmap.
    virtual COLORREF GetPixel(int x, int y);
    /// Writes a colour (the nearest table index is the first equal entry, else the last).
    virtual void SetPixel(int x, int y, COLORREF colour);
    /// The raw value of a pixel; 0 outside the bitmap or for 16 and 32 bits.
    virtual DWORD GetPixelV(int x, int y);
    /// Writes a raw value; nothing outside the bitmap or for 16 and 32 bits.
    virtual void SetPixelV(int x, int y, DWORD raw);

    /// Sets the whole bitmap onto the device context at (x, y); nothing while empty.
    void Draw(HDC dc, int x, int y);
    /// Stretches the whole bitmap into the rectangle; nothing while empty.
    void StretchDraw(HDC dc, int x, int y, int width, int height);

    /// Writes the bitmap as 1-bit rows; 0 for a null buffer or an empty node.
    int ExportMonoData(BYTE* out);
    /// Writes the bitmap as 4-bit gray rows; 0 for a null buffer or an empty node.
    int ExportGray16Data(BYTE* out);
    /// Writes the bitmap as 8-bit gray rows; 0 for a null buffer or an empty node.
    int ExportGray256Data(BYTE* out);
    /// Writes the bitmap as 24-bit rows; 0 for a null buffer or an empty node.
    int ExportColor24BitData(BYTE* out);

    /// Puts the bitmap on the clipboard as CF_DIB; 1 on success, else 0.
    int OnCopy();

protected:
    /// Byte offset of row y inside the pixel data (row order by the height's sign).
    std::size_t RowOffset(int y) const;
    /// True when (x, y) lies inside a ready bitmap.
    bool Inside(int x, int y) const;
};

/// 1 bit a pixel.
class CMonoDibNode : public CDibNode {
public:
    CMonoDibNode() = default;
    explicit CMonoDibNode(BYTE* block) : CDibNode(block) {}
    DWORD GetPixelV(int x, int y) override;
    void SetPixelV(int x, int y, DWORD raw) override;
};

/// 4 bits a pixel, colour table.
class C16ColorDibNode : public CDibNode {
public:
    C16ColorDibNode() = default;
    explicit C16ColorDibNode(BYTE* block) : CDibNode(block) {}
    DWORD GetPixelV(int x, int y) override;
    void SetPixelV(int x, int y, DWORD raw) override;
};

/// 8 bits a pixel, colour table.
class C256ColorDibNode : public CDibNode {
public:
    C256ColorDibNode() = default;
    explicit C256ColorDibNode(BYTE* block) : CDibNode(block) {}
    DWORD GetPixelV(int x, int y) override;
    void SetPixelV(int x, int y, DWORD raw) override;
};

/// 4-bit gray: a colour is written as its gray level without a table search.
class C16GrayDibNode : public C16ColorDibNode {
public:
    C16GrayDibNode() = default;
    explicit C16GrayDibNode(BYTE* block) : C16ColorDibNode(block) {}
    void SetPixel(int x, int y, COLORREF colour) override;
};

/// 8-bit gray: a colour is written as its gray level without a table search.
class C256GrayDibNode : public C256ColorDibNode {
public:
    C256GrayDibNode() = default;
    explicit C256GrayDibNode(BYTE* block) : C256ColorDibNode(block) {}
    void SetPixel(int x, int y, COLORREF colour) override;
};

/// 24 bits a pixel (bytes blue, green, red).
class CTrueColor24DibNode : public CDibNode {
public:
    CTrueColor24DibNode() = default;
    explicit CTrueColor24DibNode(BYTE* block) : CDibNode(block) {}
    DWORD GetPixelV(int x, int y) override;
    void SetPixelV(int x, int y, DWORD raw) override;
};
