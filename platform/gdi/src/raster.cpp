// Raster drawing: raster operations, block transfers and stretching, DIB
// conversions, pixels, lines, rectangles, ellipses and polygons.
//
// Every drawing call works on the raw values of the target bitmap (see
// gdiobj.h) inside the device context's effective clip rectangles. A raster
// operation code's byte 2 is the truth table of the result for the pattern
// (P = 0xF0), source (S = 0xCC) and destination (D = 0xAA) bits; Rop3 below
// evaluates it bit-parallel over a whole pixel value. Binary raster
// operations (SetROP2) are the same idea over pen (0xC) and destination (0xA).
#include "gdiobj.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plat {

using namespace gdi;

namespace {

// Converts between COLORREF order (red in the low byte) and the bitmap's 0x00RRGGBB order by
// swapping the low and third bytes, so the same function serves both directions: 0x000000FF (pure
// red as a COLORREF) becomes 0x00FF0000 and back again.
std::uint32_t Swap(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Each set bit i of the code selects the minterm whose P, S and D values are bits 2, 1 and 0 of i,
// and the selected minterms are ORed across all 32 bits at once. For example 0xCC sets bits 2, 3,
// 6 and 7, which all have S = 1, so the result is S (a plain copy). 0x55 gives ~D. Bits above the
// target's raw width come out arbitrary, so callers mask the result with RawMask.
std::uint32_t Rop3(std::uint8_t rop, std::uint32_t P, std::uint32_t S, std::uint32_t D) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (rop & (1 << i))
            r |= ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    return r;
}

// Binary modes run from 1 to 16, so mode - 1 is the 4-bit truth table with P as index bit 1 and D
// as index bit 0. For example R2_COPYPEN (13) gives table 12, which selects indices 2 and 3 and so
// yields P. R2_XORPEN (7) gives table 6, which yields P ^ D. The & 15 keeps out-of-range modes
// inside the table.
std::uint32_t Rop2(int mode, std::uint32_t P, std::uint32_t D) {
    const int table = (mode - 1) & 15;
    std::uint32_t r = 0;
    for (int i = 0; i < 4; ++i)
        if (table & (1 << i))
            r |= ((i & 2) ? P : ~P) & ((i & 1) ? D : ~D);
    return r;
}

// The result depends on S when some pair of truth-table entries that differ only in the S bit
// (index bit 1) differ in value. Shifting the code by two lines up each S = 1 entry with its S = 0
// partner, and the 0x33 mask keeps just those pairs. For example 0xF0 (pattern copy) compares
// equal, so no source is read.
bool UsesS(std::uint8_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}
// The same test for P, which is index bit 2: the high nibble holds the P = 1 entries and the low
// nibble holds the P = 0 entries. They match, for example, for 0xCC and 0x55.
bool UsesP(std::uint8_t rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}

// Logical coordinates go to device coordinates through the viewport origin, then to target-bitmap
// coordinates through the DC's origin. For example, with origin (100, 50) and a zero viewport, (3,
// 4) becomes (103, 54).
POINT ToTarget(const CDCObj& dc, int x, int y) {
    return POINT{x + dc.m_s.m_viewport.x + dc.m_origin.x, y + dc.m_s.m_viewport.y + dc.m_origin.y};
}

// Raw value of a colour on the DC's target.
std::uint32_t ColourRaw(const CBitmapObj& bmp, COLORREF c) {
    // This is the target's nearest raw value, so on an indexed target the colour becomes a palette
    // index and not the exact colour.
    return bmp.RgbToRaw(Swap(c));
}

// The brush's pattern at a target pixel, as a raw value of the target.
struct TPattern {
    // True when no brush is selected or the brush is BS_NULL. Callers then treat P as 0 or skip
    // the fill.
    bool m_null = true;
    // A solid pattern answers every pixel with m_solidRaw, with no per-pixel work.
    bool m_solid = true;
    std::uint32_t m_solidRaw = 0;
    std::shared_ptr<CBitmapObj> m_bmp;
    // For a hatch, the brush colour replaces m_fore while m_back stays the DC's background colour.
    // For a mono bitmap pattern, both come from the DC's text and background colours.
    std::uint32_t m_fore = 0, m_back = 0; // raw, for mono patterns and hatches
    int m_hatch = -1;
    // This is the brush origin in target coordinates, so patterns line up across DCs that share a
    // surface.
    POINT m_org{0, 0};
    const CBitmapObj* m_target = nullptr;

    // Pixels are looked up relative to the brush origin with a non-negative modulo. A hatch
    // repeats every 8 pixels and a bitmap pattern repeats every m_width by m_height pixels.
    std::uint32_t At(int x, int y) const {
        if (m_solid)
            return m_solidRaw;
        if (m_hatch >= 0) {
            // Adding 8 before the second modulo keeps the result in 0..7 for points left of or
            // above the origin. For example, x - org = -3 gives (-3 + 8) % 8 = 5.
            const int hx = ((x - m_org.x) % 8 + 8) % 8, hy = ((y - m_org.y) % 8 + 8) % 8;
            bool on = false;
            switch (m_hatch) {
            case HS_HORIZONTAL:
                on = hy == 7;
                break;
            case HS_VERTICAL:
                on = hx == 7;
                break;
            case HS_FDIAGONAL:
                on = hx == hy;
                break;
            case HS_BDIAGONAL:
                on = hx == 7 - hy;
                break;
            case HS_CROSS:
                on = hx == 7 || hy == 7;
                break;
            default:
                on = hx == hy || hx == 7 - hy;
                break;
            }
            return on ? m_fore : m_back;
        }
        // Same wrap as the hatch, but over the pattern bitmap's own size.
        const int px = ((x - m_org.x) % m_bmp->m_width + m_bmp->m_width) % m_bmp->m_width;
        const int py = ((y - m_org.y) % m_bmp->m_height + m_bmp->m_height) % m_bmp->m_height;
        const std::uint32_t raw = m_bmp->Raw(px, py);
        // In a monochrome device-dependent pattern, a 0 bit takes the text colour and a 1 bit
        // takes the background colour. Colour patterns are converted through RGB into the target's
        // raw format.
        if (m_bmp->IsMonoDdb())
            return raw ? m_back : m_fore;
        return m_target->RgbToRaw(m_bmp->RawToRgb(raw));
    }
};

// Builds a pattern snapshot of the DC's selected brush for one drawing call. Any later change to
// the brush or to the DC colours is not seen by a TPattern that has already been built.
TPattern PatternOf(const CDCObj& dc, const CBitmapObj& target) {
    TPattern p;
    p.m_target = &target;
    auto brush = BrushOf(static_cast<HBRUSH>(dc.m_s.m_brush));
    if (!brush || brush->m_style == BS_NULL)
        return p;
    p.m_null = false;
    // The brush origin is in device coordinates, so only the DC's origin is added here, not its
    // viewport.
    p.m_org = dc.m_s.m_brushOrg;
    p.m_org.x += dc.m_origin.x;
    p.m_org.y += dc.m_origin.y;
    p.m_fore = ColourRaw(target, dc.m_s.m_text);
    p.m_back = ColourRaw(target, dc.m_s.m_bk);
    // A BS_PATTERN brush that has no pattern bitmap falls through to the solid branch and uses the
    // brush colour.
    if (brush->m_style == BS_PATTERN && brush->m_pattern) {
        p.m_solid = false;
        p.m_bmp = brush->m_pattern;
    } else if (brush->m_style == BS_HATCHED) {
        p.m_solid = false;
        p.m_hatch = brush->m_hatch;
        p.m_fore = ColourRaw(target, brush->m_colour);
    } else {
        p.m_solidRaw = ColourRaw(target, brush->m_colour);
    }
    return p;
}

// Works on a throwaway copy of the DC's state with a different brush, so FillRect can use any
// brush without selecting it into the caller's DC.
TPattern BrushPattern(const CDCObj& dc, const CBitmapObj& target, HBRUSH brush) {
    CDCObj copy;
    copy.m_s = dc.m_s;
    copy.m_origin = dc.m_origin;
    copy.m_s.m_brush = brush;
    return PatternOf(copy, target);
}

// Applies a raster operation with pattern only (no source) to a target rectangle.
void PatFill(CDCObj& dc, RECT r, const TPattern& pat, std::uint8_t rop) {
    if (!dc.m_target)
        return;
    CBitmapObj& bmp = *dc.m_target;
    // Rop3 inverts whole words, so the mask cuts results back to the target's raw width, for
    // example 0xFF for an 8-bit target.
    const std::uint32_t mask = bmp.RawMask();
    for (const RECT& clip : dc.m_effective) {
        RECT c;
        if (!IntersectRect(&c, &clip, &r))
            continue;
        for (int y = c.top; y < c.bottom; ++y) {
            // Fast path for a solid pattern copy on 32-bit pixels: whole row spans are filled in
            // one step instead of calling Rop3 for each pixel.
            if (bmp.m_bpp == 32 && rop == 0xF0 && pat.m_solid) {
                auto* row = reinterpret_cast<std::uint32_t*>(bmp.Row(y));
                std::fill(row + c.left, row + c.right, pat.m_solidRaw);
                continue;
            }
            for (int x = c.left; x < c.right; ++x) {
                // Pixels that lie in several effective rectangles would be hit more than once. The
                // effective rectangles come from regions of non-overlapping rectangles, so each
                // pixel is written once.
                const std::uint32_t P = pat.m_null ? 0 : pat.At(x, y);
                bmp.SetRaw(x, y, Rop3(rop, P, 0, bmp.Raw(x, y)) & mask);
            }
        }
    }
}

// Sets one target pixel through the binary raster operation, inside the clip.
void Plot(CDCObj& dc, int x, int y, std::uint32_t penRaw) {
    // The caller must have checked m_target. Only the first effective rectangle that contains the
    // point is used, so a pixel is written at most once and an XOR mode is not undone.
    CBitmapObj& bmp = *dc.m_target;
    for (const RECT& clip : dc.m_effective)
        if (PtInRect(&clip, POINT{x, y})) {
            bmp.SetRaw(x, y, Rop2(dc.m_s.m_rop2, penRaw, bmp.Raw(x, y)) & bmp.RawMask());
            return;
        }
}

std::shared_ptr<CPenObj> PenOf(const CDCObj& dc) {
    return LookupAs<CPenObj>(dc.m_s.m_pen);
}

// A line in target coordinates with the DC's pen; the end point is not drawn.
void PenLine(CDCObj& dc, POINT a, POINT b) {
    // Draws nothing when there is no pen, the pen is PS_NULL, or the DC has no target. It also
    // draws nothing when a equals b.
    auto pen = PenOf(dc);
    if (!pen || pen->m_style == PS_NULL || !dc.m_target)
        return;
    const std::uint32_t raw = ColourRaw(*dc.m_target, pen->m_colour);
    int x = a.x, y = a.y;
    // Bresenham's error-term walk. dy is kept negative so that one error value decides both the x
    // step and the y step, and the loop stops on reaching b before b is plotted.
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    int step = 0;
    const int w = pen->m_width;
    while (!(x == b.x && y == b.y)) {
        bool on = true;
        // step counts pixels walked since the start of this line, so dash patterns restart on each
        // call. PS_DASH is 18 on and 6 off. PS_DASHDOT adds a 3-pixel dot after a 6-pixel gap.
        // PS_DASHDOTDOT adds two dots. PS_DOT alternates single pixels. Any other style is drawn
        // solid.
        switch (pen->m_style) {
        case PS_DOT:
            on = (step % 2) == 0;
            break;
        case PS_DASH:
            on = (step % 24) < 18;
            break;
        case PS_DASHDOT:
            on = (step % 30) < 18 || ((step % 30) >= 24 && (step % 30) < 27);
            break;
        case PS_DASHDOTDOT:
            on = (step % 36) < 18 || ((step % 36) >= 24 && (step % 36) < 27) ||
                 ((step % 36) >= 30 && (step % 36) < 33);
            break;
        default:
            break;
        }
        if (on) {
            // A wide pen plots a w by w square around each point. For w = 3 it covers from y - 1
            // to y + 1, and for w = 4 it covers from y - 2 to y + 1.
            if (w <= 1)
                Plot(dc, x, y, raw);
            else
                for (int yy = y - w / 2; yy < y - w / 2 + w; ++yy)
                    for (int xx = x - w / 2; xx < x - w / 2 + w; ++xx)
                        Plot(dc, xx, yy, raw);
        }
        ++step;
        // Both tests can pass at once, which gives a diagonal step.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Source pixel converted to the destination's raw value (Win32's colour/mono rules).
struct TConvert {
    const CBitmapObj* m_src;
    const CBitmapObj* m_dst;
    std::uint32_t m_monoZero, m_monoOne; // destination raw for mono source bits
    std::uint32_t m_srcBk;               // source background colour (0x00RRGGBB)
    // Set when source and destination raw values mean the same colour, so pixels are copied
    // without going through RGB.
    bool m_rawCopy;

    std::uint32_t operator()(std::uint32_t raw) const {
        if (m_rawCopy)
            return raw;
        // A mono device-dependent source maps a 0 bit to the destination DC's text colour and a 1
        // bit to its background colour.
        if (m_src->IsMonoDdb())
            return raw ? m_monoOne : m_monoZero;
        const std::uint32_t rgb = m_src->RawToRgb(raw);
        // When converting to mono, a source pixel that equals the source DC's background colour
        // becomes 1, and every other colour becomes 0.
        if (m_dst->IsMonoDdb())
            return rgb == m_srcBk ? 1u : 0u;
        return m_dst->RgbToRaw(rgb);
    }
};

// A raw copy is chosen in three cases: both bitmaps are mono device-dependent, both have the same
// true-colour depth, or both have the same indexed depth with identical palettes. In every other
// case pixels go through RawToRgb and RgbToRaw.
TConvert MakeConvert(const CBitmapObj& src, const CDCObj& srcDc, const CBitmapObj& dst,
                     const CDCObj& dstDc) {
    // The source background is stored as 0x00RRGGBB so that it can be compared directly with
    // RawToRgb results.
    TConvert c{&src, &dst, 0, 0, Swap(srcDc.m_s.m_bk), false};
    if (src.IsMonoDdb() && dst.IsMonoDdb())
        c.m_rawCopy = true;
    else if (src.m_bpp == dst.m_bpp && src.m_bpp > 8 && !dst.IsMonoDdb())
        c.m_rawCopy = true;
    else if (src.m_bpp == dst.m_bpp && src.m_bpp <= 8 && !src.IsMonoDdb() && !dst.IsMonoDdb() &&
             src.m_palette == dst.m_palette)
        c.m_rawCopy = true;
    c.m_monoZero = ColourRaw(dst, dstDc.m_s.m_text);
    c.m_monoOne = ColourRaw(dst, dstDc.m_s.m_bk);
    return c;
}

// The general stretching transfer in target coordinates: destination (x, y, w, h)
// takes source (sx, sy, sw, sh) of the source bitmap; negative sizes mirror.
void Transfer(CDCObj& dst, int x, int y, int w, int h, const CBitmapObj& src, const CDCObj* srcDc,
              int sx, int sy, int sw, int sh, std::uint8_t rop) {
    if (!dst.m_target || w == 0 || h == 0)
        return;
    CBitmapObj& bmp = *dst.m_target;
    // The result is mirrored when exactly one of the destination and source extents is negative.
    // Each negative extent is then made positive by moving its start. For example, x = 50 and w =
    // -10 become x = 40 and w = 10.
    bool mirrorX = (w < 0) != (sw < 0), mirrorY = (h < 0) != (sh < 0);
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (sw < 0) {
        sx += sw;
        sw = -sw;
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
    }
    // With no source DC, a default DC supplies the background colour used for colour-to-mono
    // conversion.
    CDCObj neutral;
    const TConvert conv = MakeConvert(src, srcDc ? *srcDc : neutral, bmp, dst);
    const TPattern pat = PatternOf(dst, bmp);
    const bool useS = UsesS(rop), useP = UsesP(rop);
    const std::uint32_t mask = bmp.RawMask();
    // A copy when source and destination share pixels, so the source is read unchanged.
    std::shared_ptr<CBitmapObj> copy;
    const CBitmapObj* from = &src;
    // For a blit within one bitmap, the source is a snapshot of the bitmap, so overlapping areas
    // read the old pixels. This costs one full copy of the bitmap.
    if (&src == &bmp) {
        copy = std::make_shared<CBitmapObj>(src);
        from = copy.get();
    }
    const RECT area{x, y, x + w, y + h};
    // The common case, an unstretched copy between 32-bit pixels, copies whole row spans.
    const bool plainCopy = rop == 0xCC && w == sw && h == sh && !mirrorX && !mirrorY &&
                           from->m_bpp == 32 && bmp.m_bpp == 32;
    for (const RECT& clip : dst.m_effective) {
        RECT c;
        if (!IntersectRect(&c, &clip, &area))
            continue;
        if (plainCopy) {
            // Destination column tx reads source column sx + (tx - x). Clamping to x - sx through
            // x - sx + width keeps every read inside the source row, and destination pixels
            // outside it are left unchanged.
            const int left = std::max<int>(c.left, x - sx);
            const int right = std::min<int>(c.right, x - sx + from->m_width);
            for (int ty = c.top; ty < c.bottom && left < right; ++ty) {
                const int syy = sy + (ty - y);
                if (syy < 0 || syy >= from->m_height)
                    continue;
                const auto* srow = reinterpret_cast<const std::uint32_t*>(from->Row(syy));
                auto* drow = reinterpret_cast<std::uint32_t*>(bmp.Row(ty));
                std::memmove(drow + left, srow + (sx + (left - x)),
                             static_cast<std::size_t>(right - left) * 4);
            }
            continue;
        }
        for (int ty = c.top; ty < c.bottom; ++ty) {
            int oy = ty - y;
            if (mirrorY)
                oy = h - 1 - oy;
            // Unstretched, the source pixel is the one at the same offset (what the sampling
            // rule gives without a division a pixel).
            const int syy = sy + (sh == h ? oy : static_cast<int>((2LL * oy + 1) * sh / (2LL * h)));
            // When the source row lies outside the source bitmap, the destination row is left as
            // it was. Without a source, no row is rejected.
            if (useS && (syy < 0 || syy >= from->m_height))
                continue;
            for (int tx = c.left; tx < c.right; ++tx) {
                int ox = tx - x;
                if (mirrorX)
                    ox = w - 1 - ox;
                const int sxx =
                    sx + (sw == w ? ox : static_cast<int>((2LL * ox + 1) * sw / (2LL * w)));
                std::uint32_t S = 0;
                if (useS) {
                    // Likewise, destination pixels whose source column is outside the source are
                    // skipped unchanged.
                    if (sxx < 0 || sxx >= from->m_width)
                        continue;
                    S = conv(from->Raw(sxx, syy));
                }
                const std::uint32_t P = useP && !pat.m_null ? pat.At(tx, ty) : 0;
                // A plain copy does not read the destination pixel.
                if (rop == 0xCC) {
                    bmp.SetRaw(tx, ty, S & mask);
                    continue;
                }
                bmp.SetRaw(tx, ty, Rop3(rop, P, S, bmp.Raw(tx, ty)) & mask);
            }
        }
    }
}

// For indexed depths, a non-zero biClrUsed smaller than 2^bpp gives the table size. Otherwise the
// full table is used. For example, 8 bpp with biClrUsed 16 gives 16, and with 0 or 300 gives 256.
// True-colour DIBs have no table here.
int PaletteCount(const BITMAPINFOHEADER& h) {
    if (h.biBitCount > 8)
        return 0;
    const int full = 1 << h.biBitCount;
    return h.biClrUsed && static_cast<int>(h.biClrUsed) < full ? static_cast<int>(h.biClrUsed)
                                                               : full;
}

// The header of a caller's DIB, read by copy: a bitmap file image puts it at
// offset 14, so the caller's pointer need not be aligned.
BITMAPINFOHEADER Header(const BITMAPINFO* info) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, sizeof h);
    return h;
}

// The colour table starts biSize bytes after the header, so larger header versions are stepped
// over. It is read by copy for the same alignment reason as the header.
RGBQUAD Colour(const BITMAPINFO* info, const BITMAPINFOHEADER& h, int index) {
    RGBQUAD q;
    std::memcpy(&q,
                reinterpret_cast<const std::uint8_t*>(info) + h.biSize +
                    4 * static_cast<std::size_t>(index),
                4);
    return q;
}

// Accepts only uncompressed DIBs with a supported depth, a positive width and a non-zero height. A
// negative height means top-down. The pixel count is capped at 2^28, and the product is formed in
// 64 bits so that it cannot overflow.
bool ValidDibHeader(const BITMAPINFO* info) {
    if (!info)
        return false;
    const BITMAPINFOHEADER h = Header(info);
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return false;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
        return false;
    const std::int64_t height = std::llabs(static_cast<long long>(h.biHeight));
    return static_cast<std::int64_t>(h.biWidth) * height <= (1 << 28);
}

// Writes at most palette.size() entries. Entries beyond the DIB's own table keep the values they
// had. RGBQUAD stores blue, green, red, and the entries are reassembled as 0x00RRGGBB.
void ReadPalette(const BITMAPINFO* info, const BITMAPINFOHEADER& h,
                 std::vector<std::uint32_t>& palette) {
    const int n = PaletteCount(h);
    for (int i = 0; i < n && static_cast<std::size_t>(i) < palette.size(); ++i) {
        const RGBQUAD q = Colour(info, h, i);
        palette[static_cast<std::size_t>(i)] = (static_cast<std::uint32_t>(q.rgbRed) << 16) |
                                               (static_cast<std::uint32_t>(q.rgbGreen) << 8) |
                                               q.rgbBlue;
    }
}

// A top-down bitmap over `lines` DIB scan lines starting at `startScan` of the
// image described by info (a copy of the caller's bits).
std::shared_ptr<CBitmapObj> DibView(const BITMAPINFO* info, const void* bits, int startScan,
                                    int lines, UINT usage) {
    // Only DIB_RGB_COLORS is handled. Palette-index colour tables return null.
    if (!ValidDibHeader(info) || !bits || lines <= 0 || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER h = Header(info);
    const int height = std::abs(h.biHeight);
    if (startScan < 0 || startScan >= height)
        return nullptr;
    // Scan lines past the end of the image are dropped, so the count never runs beyond the height.
    lines = std::min(lines, height - startScan);
    // The view always has the whole image height, so scan numbers index it directly. Rows that
    // were not handed over keep whatever MakeBitmap put in them.
    auto view = MakeBitmap(h.biWidth, height, h.biBitCount, true, true);
    if (!view)
        return nullptr;
    if (h.biBitCount <= 8)
        ReadPalette(info, h, view->m_palette);
    const auto* src = static_cast<const std::uint8_t*>(bits);
    // bits points at the first handed scan line, and successive scans are read at the view's row
    // stride.
    for (int scan = startScan; scan < startScan + lines; ++scan) {
        // In a bottom-up DIB, scan 0 is the bottom row. For example, with height 10, scan 0 goes
        // to view row 9.
        const int row = h.biHeight > 0 ? height - 1 - scan : scan;
        std::memcpy(view->Row(row),
                    src + static_cast<std::size_t>(scan - startScan) * view->m_stride,
                    static_cast<std::size_t>(view->m_stride));
    }
    return view;
}

} // namespace

// Writes the nearest raw value directly, ignoring the binary raster operation. It returns the
// colour actually stored, which can differ from the one asked for on an indexed target. Pixels
// outside the clip return CLR_INVALID and are not written.
COLORREF SetPixel(HDC h, int x, int y, COLORREF colour) {
    auto dc = DC(h);
    if (!dc || !dc->m_target)
        return CLR_INVALID;
    const POINT p = ToTarget(*dc, x, y);
    for (const RECT& clip : dc->m_effective)
        if (PtInRect(&clip, p)) {
            // The read-back goes through the stored raw value, so the caller sees the result of
            // palette or 5-5-5 rounding.
            dc->m_target->SetRaw(p.x, p.y, ColourRaw(*dc->m_target, colour));
            return Swap(dc->m_target->RawToRgb(dc->m_target->Raw(p.x, p.y)));
        }
    return CLR_INVALID;
}

COLORREF GetPixel(HDC h, int x, int y) {
    auto dc = DC(h);
    if (!dc || !dc->m_target)
        return CLR_INVALID;
    const POINT p = ToTarget(*dc, x, y);
    for (const RECT& clip : dc->m_effective)
        if (PtInRect(&clip, p))
            return Swap(dc->m_target->RawToRgb(dc->m_target->Raw(p.x, p.y)));
    return CLR_INVALID;
}

// Only the logical current position is stored. It is converted to target coordinates when LineTo
// draws.
BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    if (old)
        *old = dc->m_s.m_pos;
    dc->m_s.m_pos = POINT{x, y};
    return 1;
}

// Draws from the current position up to, but not including, (x, y), then makes (x, y) the new
// current position.
BOOL LineTo(HDC h, int x, int y) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    PenLine(*dc, ToTarget(*dc, dc->m_s.m_pos.x, dc->m_s.m_pos.y), ToTarget(*dc, x, y));
    dc->m_s.m_pos = POINT{x, y};
    return 1;
}

// Each segment leaves out its end point, which the next segment draws as its start. The final
// point is never drawn, and the current position is not changed.
BOOL Polyline(HDC h, const POINT* points, int count) {
    auto dc = DC(h);
    if (!dc || !points || count < 2)
        return 0;
    for (int i = 1; i < count; ++i)
        PenLine(*dc, ToTarget(*dc, points[i - 1].x, points[i - 1].y),
                ToTarget(*dc, points[i].x, points[i].y));
    return 1;
}

// Fills first and then strokes the closed outline with the pen, so the outline is drawn over the
// fill. The fill always uses a pattern copy, whatever the DC's raster operation.
BOOL Polygon(HDC h, const POINT* points, int count) {
    auto dc = DC(h);
    if (!dc || !points || count < 2 || !dc->m_target)
        return 0;
    // Interior by the even-odd rule, sampled at pixel centres.
    const TPattern pat = PatternOf(*dc, *dc->m_target);
    if (!pat.m_null) {
        int top = points[0].y, bottom = points[0].y;
        for (int i = 0; i < count; ++i) {
            top = std::min<int>(top, points[i].y);
            bottom = std::max<int>(bottom, points[i].y);
        }
        // Covers rows from top up to, but not including, bottom, so a row lying on the lowest
        // vertex is not filled.
        for (int y = top; y < bottom; ++y) {
            std::vector<double> xs;
            const double cy = y + 0.5;
            for (int i = 0; i < count; ++i) {
                const POINT a = points[i], b = points[(i + 1) % count];
                // The half-open test counts a vertex shared by two edges only once, and a
                // horizontal edge never counts. This keeps the number of crossings even, so they
                // pair up.
                if ((a.y <= cy) != (b.y <= cy))
                    xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
                // A column is inside when its centre x + 0.5 lies at or beyond the crossing. For
                // example, crossings at 2.0 and 5.0 give columns 2 through 4.
                const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5));
                const int x1 = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
                const POINT a = ToTarget(*dc, x0, y), b = ToTarget(*dc, x1, y + 1);
                PatFill(*dc, RECT{a.x, a.y, b.x, b.y}, pat, 0xF0);
            }
        }
    }
    // The modulo closes the outline from the last point back to the first.
    for (int i = 0; i < count; ++i)
        PenLine(*dc, ToTarget(*dc, points[i].x, points[i].y),
                ToTarget(*dc, points[(i + 1) % count].x, points[(i + 1) % count].y));
    return 1;
}

// Swaps reversed corners so that right and bottom are exclusive.
BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
    auto dc = DC(h);
    if (!dc || !dc->m_target)
        return 0;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    auto pen = PenOf(*dc);
    const bool nullPen = !pen || pen->m_style == PS_NULL;
    const int pw = nullPen ? 0 : pen->m_width;
    const TPattern pat = PatternOf(*dc, *dc->m_target);
    if (!pat.m_null) {
        // With a null pen, the fill stops one pixel short of the right and bottom edges. With a
        // pen, the fill is inset by the pen width on every side, leaving room for the frame.
        RECT inner = nullPen ? RECT{left, top, right - 1, bottom - 1}
                             : RECT{left + pw, top + pw, right - pw, bottom - pw};
        const POINT a = ToTarget(*dc, inner.left, inner.top);
        const POINT b = ToTarget(*dc, inner.right, inner.bottom);
        PatFill(*dc, RECT{a.x, a.y, b.x, b.y}, pat, 0xF0);
    }
    if (!nullPen) {
        // The frame lies inside the rectangle: pw pixels on each side.
        CPenObj thin = *pen;
        thin.m_width = 1;
        const std::uint32_t raw = ColourRaw(*dc->m_target, pen->m_colour);
        // Ring i runs i pixels in from the edge. With left = 0, right = 10 and pw = 2, ring 0
        // covers columns 0 to 9 and ring 1 covers columns 1 to 8. The frame is solid whatever the
        // pen's style, and it goes through the ROP2 and the clip.
        for (int i = 0; i < pw; ++i) {
            for (int x = left + i; x < right - i; ++x) {
                POINT p = ToTarget(*dc, x, top + i);
                Plot(*dc, p.x, p.y, raw);
                p = ToTarget(*dc, x, bottom - 1 - i);
                // When the top and bottom edges fall on the same row (or the left and right edges
                // on the same column), it is plotted once, so that an XOR mode does not cancel it.
                // The vertical sides leave out the rows that the horizontal sides have already
                // drawn.
                if (bottom - 1 - i != top + i)
                    Plot(*dc, p.x, p.y, raw);
            }
            for (int y = top + i + 1; y < bottom - 1 - i; ++y) {
                POINT p = ToTarget(*dc, left + i, y);
                Plot(*dc, p.x, p.y, raw);
                p = ToTarget(*dc, right - 1 - i, y);
                if (right - 1 - i != left + i)
                    Plot(*dc, p.x, p.y, raw);
            }
        }
    }
    return 1;
}

// The corner ellipse sizes are ignored, and the call draws a plain Rectangle.
BOOL RoundRect(HDC h, int left, int top, int right, int bottom, int, int) {
    return Rectangle(h, left, top, right, bottom);
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
    auto dc = DC(h);
    if (!dc || !dc->m_target)
        return 0;
    // The centre is that of the pixel cells. For example, left = 0 and right = 10 give cx = 4.5
    // and rx = 5. An empty or reversed box draws nothing but still reports success.
    const double cx = (left + right - 1) / 2.0, cy = (top + bottom - 1) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    if (rx <= 0 || ry <= 0)
        return 1;
    const TPattern pat = PatternOf(*dc, *dc->m_target);
    auto pen = PenOf(*dc);
    const bool nullPen = !pen || pen->m_style == PS_NULL;
    const std::uint32_t penRaw = nullPen ? 0 : ColourRaw(*dc->m_target, pen->m_colour);
    auto inside = [&](int x, int y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            if (!inside(x, y))
                continue;
            // An edge pixel is inside the ellipse with at least one 4-neighbour outside. It is
            // drawn one pixel wide in the pen colour, whatever the pen's width or style. With a
            // null pen, edge pixels are filled like interior pixels.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            const POINT p = ToTarget(*dc, x, y);
            if (edge && !nullPen)
                Plot(*dc, p.x, p.y, penRaw);
            else if (!pat.m_null)
                PatFill(*dc, RECT{p.x, p.y, p.x + 1, p.y + 1}, pat, 0xF0);
        }
    return 1;
}

// Fills with the brush given instead of the selected one. The rectangle's right and bottom edges
// are exclusive, and a null brush counts as success.
int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
    auto dc = DC(h);
    if (!dc || !rect || !dc->m_target)
        return 0;
    const TPattern pat = BrushPattern(*dc, *dc->m_target, brush);
    if (pat.m_null)
        return 1;
    const POINT a = ToTarget(*dc, rect->left, rect->top);
    const POINT b = ToTarget(*dc, rect->right, rect->bottom);
    PatFill(*dc, RECT{a.x, a.y, b.x, b.y}, pat, 0xF0);
    return 1;
}

// The four one-pixel sides overlap at the corners. This is harmless because FillRect uses a
// pattern copy. An empty rectangle returns 0, as does the first side whose FillRect fails.
int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
    if (!rect || IsRectEmpty(rect))
        return 0;
    const RECT sides[4] = {{rect->left, rect->top, rect->right, rect->top + 1},
                           {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                           {rect->left, rect->top, rect->left + 1, rect->bottom},
                           {rect->right - 1, rect->top, rect->right, rect->bottom}};
    for (const RECT& r : sides)
        if (!FillRect(h, &r, brush))
            return 0;
    return 1;
}

// Each rectangle of the region is filled as logical coordinates of the DC. Failures of FillRect
// are not reported, and the call returns 1 whenever the region handle is valid.
int FillRgn(HDC h, HRGN region, HBRUSH brush) {
    auto r = LookupAs<CRegionObj>(region);
    if (!r)
        return 0;
    for (const RECT& rect : r->m_region.m_rects)
        FillRect(h, &rect, brush);
    return 1;
}

// DSTINVERT (code 0x55) gives ~D, so calling it twice restores the pixels.
BOOL InvertRect(HDC h, const RECT* rect) {
    return rect ? PatBlt(h, rect->left, rect->top, rect->right - rect->left,
                         rect->bottom - rect->top, DSTINVERT)
                : 0;
}

// Negative sizes are made positive by moving the origin. Only byte 2 of the raster code drives the
// operation, and a source code such as SRCCOPY leaves S at 0.
BOOL PatBlt(HDC h, int x, int y, int width, int height, DWORD rop) {
    auto dc = DC(h);
    if (!dc || !dc->m_target)
        return 0;
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    const POINT a = ToTarget(*dc, x, y);
    PatFill(*dc, RECT{a.x, a.y, a.x + width, a.y + height}, PatternOf(*dc, *dc->m_target),
            static_cast<std::uint8_t>(rop >> 16));
    return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    return StretchBlt(dst, x, y, width, height, src, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sWidth,
                int sHeight, DWORD rop) {
    auto d = DC(dst);
    if (!d || !d->m_target)
        return 0;
    // Byte 2 of the DWORD code is the 3-operand truth table. For example, SRCCOPY gives 0xCC.
    const std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
    const POINT a = ToTarget(*d, x, y);
    // Operations that do not read the source, such as BLACKNESS or PATCOPY, never touch the source
    // handle. An empty bitmap and a 1 by 1 source extent stand in so that Transfer does not divide
    // by zero.
    if (!UsesS(code)) {
        CBitmapObj none;
        Transfer(*d, a.x, a.y, width, height, none, nullptr, 0, 0, 1, 1, code);
        return 1;
    }
    auto s = DC(src);
    if (!s || !s->m_target)
        return 0;
    // The source rectangle goes through the source DC's own viewport and origin.
    const POINT b = ToTarget(*s, sx, sy);
    Transfer(*d, a.x, a.y, width, height, *s->m_target, s.get(), b.x, b.y, sWidth, sHeight, code);
    return 1;
}

int StretchDIBits(HDC h, int x, int y, int width, int height, int sx, int sy, int sWidth,
                  int sHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    auto dc = DC(h);
    if (!dc || !dc->m_target || !ValidDibHeader(info))
        return 0;
    const BITMAPINFOHEADER hdr = Header(info);
    const int imageHeight = std::abs(hdr.biHeight);
    auto view = DibView(info, bits, 0, imageHeight, usage);
    if (!view)
        return 0;
    // A bottom-up DIB's source rectangle is measured from its bottom row.
    int top = sy;
    // In a bottom-up image, sy counts up from the bottom row. For example, with imageHeight 100,
    // sy 10 and sHeight 20, the top is 70, so rows 70 to 89 of the top-down view are read.
    if (hdr.biHeight > 0)
        top = imageHeight - (sy + sHeight);
    const POINT a = ToTarget(*dc, x, y);
    CDCObj neutral;
    Transfer(*dc, a.x, a.y, width, height, *view, &neutral, sx, top, sWidth, sHeight,
             static_cast<std::uint8_t>(rop >> 16));
    // Reports the whole image height as the number of scan lines used.
    return imageHeight;
}

int SetDIBitsToDevice(HDC h, int x, int y, DWORD width, DWORD height, int sx, int sy,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
    auto dc = DC(h);
    if (!dc || !dc->m_target || !ValidDibHeader(info) || width == 0 || height == 0)
        return 0;
    const BITMAPINFOHEADER hdr = Header(info);
    const int imageHeight = std::abs(hdr.biHeight);
    // startScan and lines arrive unsigned. The casts make huge values negative, so they are
    // rejected instead of wrapping around.
    if (!bits || static_cast<int>(lines) <= 0 || usage != DIB_RGB_COLORS ||
        static_cast<int>(startScan) < 0 || static_cast<int>(startScan) >= imageHeight)
        return 0;
    // True-colour rows go straight from the caller's bits into the display's format; other
    // depths are read through a copy that knows their layout and palette.
    CBitmapObj& target = *dc->m_target;
    const bool direct = target.m_bpp == 32 && (hdr.biBitCount == 24 || hdr.biBitCount == 32);
    std::shared_ptr<CBitmapObj> view;
    if (!direct) {
        view = DibView(info, bits, static_cast<int>(startScan), static_cast<int>(lines), usage);
        if (!view)
            return 0;
    }
    const int w = static_cast<int>(width), hgt = static_cast<int>(height);
    // Only the scan lines handed over are drawn.
    const int first = static_cast<int>(startScan);
    // first + lines is computed in 64 bits so that a large line count cannot overflow before it is
    // clamped to the image height.
    const int last = std::min<std::int64_t>(imageHeight, std::int64_t{first} + lines);
    const POINT a = ToTarget(*dc, x, y);
    // The DIB's rows are padded to 4-byte multiples. For example, 3 pixels at 24 bpp need 9 bytes,
    // which rounds up to 12.
    const std::size_t stride =
        (static_cast<std::size_t>(hdr.biWidth) * hdr.biBitCount + 31) / 32 * 4;
    const int step = hdr.biBitCount / 8;
    CDCObj neutral;
    TConvert conv{};
    if (!direct)
        conv = MakeConvert(*view, neutral, target, *dc);
    for (int i = 0; i < hgt; ++i) {
        const int scan = sy + i;
        // Bottom-up images are drawn with scan sy on the destination rectangle's bottom row.
        const int destRow = hdr.biHeight > 0 ? a.y + hgt - 1 - i : a.y + i;
        if (scan < first || scan >= last)
            continue;
        const int row = hdr.biHeight > 0 ? imageHeight - 1 - scan : scan;
        for (const RECT& clip : dc->m_effective) {
            if (destRow < clip.top || destRow >= clip.bottom)
                continue;
            const int x0 = std::max<int>(clip.left, a.x), x1 = std::min<int>(clip.right, a.x + w);
            if (direct) {
                // Columns 0 to the DIB's width of scan line `scan`, handed over from startScan.
                const std::int64_t origin = std::int64_t{a.x} - sx; // where column 0 lands
                // These columns are the intersection of the clipped destination span with the
                // DIB's columns, measured from where column 0 lands.
                const int lo = static_cast<int>(std::max<std::int64_t>(x0, origin));
                const int hi = static_cast<int>(std::min<std::int64_t>(x1, origin + hdr.biWidth));
                if (lo >= hi)
                    continue;
                const std::uint8_t* p = static_cast<const std::uint8_t*>(bits) +
                                        static_cast<std::size_t>(scan - first) * stride +
                                        static_cast<std::size_t>(lo - origin) * step;
                auto* d = reinterpret_cast<std::uint32_t*>(target.Row(destRow));
                // A pixel's blue, green and red are the low three bytes of the little-endian
                // word at it; the range's last pixel is read by bytes, since its word may reach
                // past the caller's rows.
                static_assert(std::endian::native == std::endian::little);
                int tx = lo;
                // Stops one pixel before hi so that only the final pixel is read as three single
                // bytes. Masking to 24 bits drops the neighbour's byte for 24 bpp, or the unused
                // byte for 32 bpp.
                for (; tx + 1 < hi; ++tx, p += step) {
                    std::uint32_t v;
                    std::memcpy(&v, p, 4);
                    d[tx] = v & 0xFFFFFFu;
                }
                d[tx] = static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
                continue;
            }
            for (int tx = x0; tx < x1; ++tx) {
                const int col = sx + (tx - a.x);
                if (col < 0 || col >= view->m_width)
                    continue;
                target.SetRaw(tx, destRow, conv(view->Raw(col, row)));
            }
        }
    }
    // Returns the number of scan lines handed over that fall within the image, whether or not any
    // were visible.
    return last - first;
}

namespace {

// The colour table GetDIBits writes for a depth when the bitmap has none of its own.
std::vector<std::uint32_t> DefaultPalette(int bpp) {
    // Used only when the bitmap's depth differs from the one asked for. The 8-bit table takes 3
    // bits of red, 3 of green and 2 of blue, scaled to 0..255. For example, index 166 gives red
    // 182, green 36 and blue 170.
    std::vector<std::uint32_t> p;
    if (bpp == 1)
        return {0x000000, 0xFFFFFF};
    if (bpp == 4)
        return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t r = static_cast<std::uint32_t>((i >> 5) * 255 / 7);
        const std::uint32_t g = static_cast<std::uint32_t>(((i >> 2) & 7) * 255 / 7);
        const std::uint32_t b = static_cast<std::uint32_t>((i & 3) * 255 / 3);
        p.push_back((r << 16) | (g << 8) | b);
    }
    return p;
}

} // namespace

// The DC argument is not used. When biHeight is positive, scan numbers count up from the bitmap's
// bottom row, as in a DIB. The call returns the number of scan lines written, which is 0 when
// startScan is at or past the height.
int GetDIBits(HDC, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    auto bmp = LookupAs<CBitmapObj>(bitmap);
    if (!bmp || !info || usage != DIB_RGB_COLORS)
        return 0;
    // The header is read and written by copy: the caller's may sit unaligned in a file image.
    BITMAPINFOHEADER h = Header(info);
    if (h.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    auto store = [&] { std::memcpy(info, &h, sizeof h); };
    // Query mode: with no bits buffer and biBitCount 0, only the header is filled in from the
    // bitmap, and no colour table is written.
    if (!bits && h.biBitCount == 0) {
        h.biWidth = bmp->m_width;
        h.biHeight = bmp->m_height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bmp->m_bpp);
        h.biCompression = BI_RGB;
        h.biSizeImage =
            static_cast<DWORD>(((bmp->m_width * bmp->m_bpp + 31) / 32) * 4 * bmp->m_height);
        store();
        return 1;
    }
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return 0;
    if (h.biWidth == 0)
        h.biWidth = bmp->m_width;
    if (h.biHeight == 0)
        h.biHeight = bmp->m_height;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    const int width = bmp->m_width;
    // Rows are sized from the bitmap's width, not from biWidth, and are padded to 4 bytes.
    const int stride = ((width * bpp + 31) / 32) * 4;
    h.biSizeImage = static_cast<DWORD>(stride * bmp->m_height);
    // The colour table: the bitmap's own at the same depth, else a fixed one.
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // The bitmap's own palette is used only at the same depth. Any other depth gets
        // DefaultPalette, and the size is then forced to the full 2^bpp entries with black fill.
        palette = (bmp->m_bpp == bpp) ? bmp->m_palette : DefaultPalette(bpp);
        palette.resize(std::size_t{1} << bpp, 0);
        auto* table = reinterpret_cast<std::uint8_t*>(info) + h.biSize;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const RGBQUAD q{static_cast<BYTE>(palette[i]), static_cast<BYTE>(palette[i] >> 8),
                            static_cast<BYTE>(palette[i] >> 16), 0};
            std::memcpy(table + 4 * i, &q, 4);
        }
        // biClrUsed 0 tells the reader that the table has the full 2^bpp entries.
        h.biClrUsed = 0;
    }
    store();
    if (!bits)
        return 1;
    // A single scratch row at the requested depth does the packing, so the caller's layout matches
    // SetRaw's bit and byte order.
    auto out = MakeBitmap(width, 1, bpp, true, true);
    if (!out)
        return 0;
    out->m_palette = palette;
    // Raw values are copied unchanged only when they mean the same colour in both formats.
    // Otherwise each pixel goes through RGB, and an indexed output takes the nearest palette
    // entry.
    const bool rawCopy = bpp == bmp->m_bpp && (bpp > 8 || palette == bmp->m_palette);
    const int height = bmp->m_height;
    const bool bottomUp = h.biHeight > 0;
    int copied = 0;
    for (UINT scan = startScan; scan < startScan + lines && static_cast<int>(scan) < height;
         ++scan) {
        // The caller's sign of biHeight decides orientation. Scan 0 is the bottom row for a
        // positive height and the top row for a negative one.
        const int row = bottomUp ? height - 1 - static_cast<int>(scan) : static_cast<int>(scan);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t raw = bmp->Raw(x, row);
            out->SetRaw(x, 0, rawCopy ? raw : out->RgbToRaw(bmp->RawToRgb(raw)));
        }
        std::memcpy(static_cast<std::uint8_t*>(bits) +
                        static_cast<std::size_t>(scan - startScan) * stride,
                    out->Row(0), static_cast<std::size_t>(stride));
        ++copied;
    }
    return copied;
}

// Writes the handed-over scans into the bitmap, converting each pixel through RGB. In a bottom-up
// DIB, scan numbers count up from the bitmap's bottom row. Rows outside the bitmap are skipped,
// and each row is copied only up to the narrower of the two widths.
int SetDIBits(HDC, HBITMAP bitmap, UINT startScan, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
    auto bmp = LookupAs<CBitmapObj>(bitmap);
    if (!bmp || !ValidDibHeader(info))
        return 0;
    auto view = DibView(info, bits, static_cast<int>(startScan), static_cast<int>(lines), usage);
    if (!view)
        return 0;
    const BITMAPINFOHEADER hdr = Header(info);
    const int imageHeight = std::abs(hdr.biHeight);
    const int first = static_cast<int>(startScan);
    const int last = std::min(imageHeight, first + static_cast<int>(lines));
    for (int scan = first; scan < last; ++scan) {
        const int srcRow = hdr.biHeight > 0 ? imageHeight - 1 - scan : scan;
        // The row is counted from the target bitmap's height, not the DIB's, so the DIB's bottom
        // lines up with the bitmap's bottom.
        const int dstRow = hdr.biHeight > 0 ? bmp->m_height - 1 - scan : scan;
        if (dstRow < 0 || dstRow >= bmp->m_height)
            continue;
        for (int x = 0; x < std::min(bmp->m_width, view->m_width); ++x) {
            const std::uint32_t rgb = view->RawToRgb(view->Raw(x, srcRow));
            bmp->SetRaw(x, dstRow, bmp->RgbToRaw(rgb));
        }
    }
    // Reports the scans asked for within the image, including any that fell outside the bitmap and
    // were skipped.
    return last - first;
}

// The plane count is ignored, and every depth other than 1 becomes 32 bpp. When bits are given,
// exactly m_storage.size() bytes are copied raw, so the caller must supply rows laid out as this
// bitmap's storage.
HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
    auto bmp = MakeBitmap(width, height, bitsPerPixel == 1 ? 1 : 32, false, true);
    if (!bmp)
        return nullptr;
    if (bits)
        std::memcpy(bmp->m_storage.data(), bits, bmp->m_storage.size());
    return static_cast<HBITMAP>(Register(bmp));
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
    auto dc = DC(h);
    if (!dc)
        return nullptr;
    // A zero or negative size gives a 1 by 1 monochrome bitmap instead of failing.
    if (width <= 0 || height <= 0)
        return CreateBitmap(1, 1, 1, 1, nullptr);
    // A memory DC holding a monochrome bitmap makes monochrome bitmaps, as in Win32.
    const bool mono =
        dc->m_type == CDCObj::EType::Memory && dc->m_target && dc->m_target->IsMonoDdb();
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

// The section handle and offset are ignored. *bits is set to null first, so a failure leaves it
// null. On success, it points into the bitmap's own storage, which lives as long as the registered
// object.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    if (bits)
        *bits = nullptr;
    if (!ValidDibHeader(info) || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER h = Header(info);
    auto bmp = MakeBitmap(h.biWidth, std::abs(h.biHeight), h.biBitCount, true, h.biHeight < 0);
    if (!bmp)
        return nullptr;
    if (h.biBitCount <= 8)
        ReadPalette(info, h, bmp->m_palette);
    // Writes through this pointer change the bitmap's pixels directly.
    if (bits)
        *bits = bmp->m_storage.data();
    return static_cast<HBITMAP>(Register(bmp));
}

// The result is a 1 bpp bitmap when the header says 1 bit, and 32 bpp otherwise. With CBM_INIT,
// every scan line is loaded through SetDIBits. A failure there is not reported, and the bitmap is
// still returned.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (!header)
        return nullptr;
    HBITMAP bmp = CreateBitmap(header->biWidth, std::abs(header->biHeight), 1,
                               header->biBitCount == 1 ? 1 : 32, nullptr);
    if (bmp && (init & CBM_INIT) && bits && info)
        SetDIBits(dc, bmp, 0, static_cast<UINT>(std::abs(header->biHeight)), bits, info, usage);
    return bmp;
}

// Acts on the DIB section selected into the DC. Indexed pixels keep their indices, so they take on
// the new colours. Entries past the end of the palette are dropped, and the return value is the
// number actually written.
UINT SetDIBColorTable(HDC h, UINT start, UINT count, const RGBQUAD* colours) {
    auto dc = DC(h);
    if (!dc || !dc->m_target || !dc->m_target->m_dibSection || !colours)
        return 0;
    auto& pal = dc->m_target->m_palette;
    UINT n = 0;
    // The RGBQUAD fields are reassembled into the 0x00RRGGBB form used by the palette.
    for (; n < count && start + n < pal.size(); ++n)
        pal[start + n] = (static_cast<std::uint32_t>(colours[n].rgbRed) << 16) |
                         (static_cast<std::uint32_t>(colours[n].rgbGreen) << 8) |
                         colours[n].rgbBlue;
    return n;
}

// The reverse of SetDIBColorTable. It stops at the end of the palette and returns the number of
// entries copied.
UINT GetDIBColorTable(HDC h, UINT start, UINT count, RGBQUAD* colours) {
    auto dc = DC(h);
    if (!dc || !dc->m_target || !dc->m_target->m_dibSection || !colours)
        return 0;
    const auto& pal = dc->m_target->m_palette;
    UINT n = 0;
    for (; n < count && start + n < pal.size(); ++n)
        colours[n] =
            RGBQUAD{static_cast<BYTE>(pal[start + n]), static_cast<BYTE>(pal[start + n] >> 8),
                    static_cast<BYTE>(pal[start + n] >> 16), 0};
    return n;
}

// Copies at most count bytes of the bitmap's raw storage, in its storage row layout, and returns
// the number copied.
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
    auto bmp = LookupAs<CBitmapObj>(bitmap);
    if (!bmp || !bits || count <= 0)
        return 0;
    const LONG n = std::min<LONG>(count, static_cast<LONG>(bmp->m_storage.size()));
    std::memcpy(bits, bmp->m_storage.data(), static_cast<std::size_t>(n));
    return n;
}

// Copies at most the bitmap's storage size from the caller's bytes, in storage layout, and returns
// the byte count.
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
    auto bmp = LookupAs<CBitmapObj>(bitmap);
    if (!bmp || !bits)
        return 0;
    const std::size_t n = std::min<std::size_t>(count, bmp->m_storage.size());
    std::memcpy(bmp->m_storage.data(), bits, n);
    return static_cast<LONG>(n);
}

// Any valid bitmap reports a 0 by 0 dimension.
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto bmp = LookupAs<CBitmapObj>(bitmap);
    if (!bmp || !size)
        return 0;
    *size = SIZE{0, 0};
    return 1;
}

} // namespace plat
