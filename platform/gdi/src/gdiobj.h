// Internal: the graphics objects behind the layer's GDI handles, shared by
// the graphics code, the window system (window device contexts, surfaces)
// and the back-ends (presenting and reading surfaces).
#pragma once

#include "platform/gdi.h"

#include <memory>
#include <string>
#include <vector>

namespace plat::gdi {

enum class EKind { Bitmap, Pen, Brush, Font, Region, DC, Palette };

struct CGdiObject {
    virtual ~CGdiObject() = default;
    virtual EKind Kind() const = 0;
    bool m_stock = false;
};

/// Pixels of one bitmap. Raw values: palette index (<= 8 bits), the 5-5-5
/// word (16 bits), 0x00RRGGBB (24 and 32 bits).
struct CBitmapObj : CGdiObject {
    EKind Kind() const override { return EKind::Bitmap; }
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 32;
    bool m_dibSection = false;
    bool m_topDown = true;
    int m_stride = 0;
    std::vector<std::uint32_t> m_palette; // 0x00RRGGBB
    std::vector<std::uint8_t> m_storage;
    bool m_selected = false; // in a memory DC
    HWND m_window = nullptr; // the top-level window whose surface this is

    std::uint8_t* Row(int y) {
        return m_storage.data() + static_cast<std::size_t>(m_topDown ? y : m_height - 1 - y) *
                                      static_cast<std::size_t>(m_stride);
    }
    const std::uint8_t* Row(int y) const { return const_cast<CBitmapObj*>(this)->Row(y); }
    std::uint32_t Raw(int x, int y) const;
    void SetRaw(int x, int y, std::uint32_t raw);
    std::uint32_t RawMask() const { return m_bpp >= 24 ? 0xFFFFFFu : (1u << m_bpp) - 1u; }
    /// 0x00RRGGBB of a raw value.
    std::uint32_t RawToRgb(std::uint32_t raw) const;
    /// Raw value nearest to 0x00RRGGBB (the nearest palette entry for indexed bitmaps).
    std::uint32_t RgbToRaw(std::uint32_t rgb) const;
    bool IsMonoDdb() const { return m_bpp == 1 && !m_dibSection; }
    std::uint32_t* Pixels32() { return reinterpret_cast<std::uint32_t*>(m_storage.data()); }
};

// Asked for every pixel a transfer reads and writes: defined here so that it is inlined.
inline std::uint32_t CBitmapObj::Raw(int x, int y) const {
    const std::uint8_t* row = Row(y);
    switch (m_bpp) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8:
        return row[x];
    case 16:
        return static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24:
        return static_cast<std::uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) |
                                          (row[3 * x + 2] << 16));
    default:
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFFu;
    }
}

inline void CBitmapObj::SetRaw(int x, int y, std::uint32_t raw) {
    std::uint8_t* row = Row(y);
    switch (m_bpp) {
    case 1: {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = (raw & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? ((row[x >> 1] & 0xF0) | (raw & 0x0F))
                              : ((row[x >> 1] & 0x0F) | ((raw & 0x0F) << 4));
        break;
    case 8:
        row[x] = static_cast<std::uint8_t>(raw);
        break;
    case 16:
        row[2 * x] = static_cast<std::uint8_t>(raw);
        row[2 * x + 1] = static_cast<std::uint8_t>((raw >> 8) & 0x7F);
        break;
    case 24:
        row[3 * x] = static_cast<std::uint8_t>(raw);
        row[3 * x + 1] = static_cast<std::uint8_t>(raw >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(raw >> 16);
        break;
    default:
        reinterpret_cast<std::uint32_t*>(row)[x] = raw & 0xFFFFFFu;
    }
}

/// Makes a bitmap; null when the size is invalid or too large. Indexed
/// bitmaps get the palette given (or black/white for 1 bit).
std::shared_ptr<CBitmapObj> MakeBitmap(int width, int height, int bpp, bool dibSection,
                                       bool topDown);
/// A top-down 32-bit surface of a top-level window.
std::shared_ptr<CBitmapObj> MakeSurface(int width, int height);
/// A surface of the new size keeping the old pixels (new area white).
std::shared_ptr<CBitmapObj> ResizeSurface(const std::shared_ptr<CBitmapObj>& old, int width,
                                          int height);

struct CPenObj : CGdiObject {
    EKind Kind() const override { return EKind::Pen; }
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_colour = 0;
};

struct CBrushObj : CGdiObject {
    EKind Kind() const override { return EKind::Brush; }
    UINT m_style = BS_SOLID;
    COLORREF m_colour = 0;
    int m_hatch = 0;
    std::shared_ptr<CBitmapObj> m_pattern;
};

/// A set of non-overlapping rectangles.
struct CRegion {
    std::vector<RECT> m_rects;
    void Set(const RECT& r);
    void Intersect(const RECT& r);
    void Intersect(const CRegion& other);
    void Subtract(const RECT& r);
    void Subtract(const CRegion& other);
    void Union(const CRegion& other);
    void Offset(int dx, int dy);
    RECT Box() const;
    int Complexity() const;
    bool Contains(int x, int y) const;
};

struct CRegionObj : CGdiObject {
    EKind Kind() const override { return EKind::Region; }
    CRegion m_region;
};

struct CFontObj : CGdiObject {
    EKind Kind() const override { return EKind::Font; }
    LOGFONTW m_log{};
};

struct TDcState {
    HGDIOBJ m_pen, m_brush, m_font, m_bitmap;
    COLORREF m_text = 0, m_bk = 0xFFFFFF;
    int m_bkMode = OPAQUE, m_rop2 = R2_COPYPEN, m_stretch = BLACKONWHITE;
    UINT m_align = 0;
    POINT m_viewport{0, 0}, m_pos{0, 0}, m_brushOrg{0, 0};
    bool m_hasClip = false;
    CRegion m_clip; // device coordinates of the DC
};

struct CDCObj : CGdiObject {
    EKind Kind() const override { return EKind::DC; }
    enum class EType { Memory, Window, Screen } m_type = EType::Memory;
    std::shared_ptr<CBitmapObj> m_target;
    HWND m_hwnd = nullptr;
    POINT m_origin{0, 0}; // the DC's device (0, 0) in the target
    CRegion m_visible;    // where the DC may draw, in target coordinates
    TDcState m_s;
    std::vector<TDcState> m_saved;
    std::vector<RECT> m_effective; // visible ∩ clip, in target coordinates
    void UpdateClip();
};

/// Registers an object and returns its new handle (never reused).
HGDIOBJ Register(std::shared_ptr<CGdiObject> object);
std::shared_ptr<CGdiObject> Lookup(HGDIOBJ h);
template <class T> std::shared_ptr<T> LookupAs(HGDIOBJ h) {
    return std::dynamic_pointer_cast<T>(Lookup(h));
}
void Unregister(HGDIOBJ h);
/// The device context of a handle (null for another object or none).
inline std::shared_ptr<CDCObj> DC(HDC dc) {
    return LookupAs<CDCObj>(dc);
}
/// The brush for a handle that may be a system colour index + 1.
std::shared_ptr<CBrushObj> BrushOf(HBRUSH brush);

/// A device context drawing into a window's part of its top-level surface.
HDC MakeWindowDC(HWND hwnd, std::shared_ptr<CBitmapObj> surface, POINT origin,
                 const CRegion& visible);
/// A device context over a composed picture of the screen.
HDC MakeScreenDC(std::shared_ptr<CBitmapObj> screen);
/// Window of a window DC (null for others).
HWND WindowOfDC(HDC dc);

/// Glyph-drawing internals shared with DrawText.
void ShutdownFonts();

} // namespace plat::gdi
