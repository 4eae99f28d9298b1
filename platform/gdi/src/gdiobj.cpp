// Graphics objects: the handle table, bitmaps, pens, brushes, regions,
// device contexts and their state, stock objects, system colours and metrics.
#include "gdiobj.h"
#include "platform/backend.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace plat {

namespace gdi {

namespace {

// Handle table shared by all graphics objects. m_mutex guards both the map and the counter. Each
// entry's shared_ptr keeps its object alive until Unregister erases it.
struct CTable {
    std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CGdiObject>> m_objects;
    // Next handle value to hand out. It only grows, so a handle that has been removed is not
    // handed out again by later registrations.
    std::uintptr_t m_next = 0x40000;
};

// The table is heap-allocated on first use and never deleted.
CTable& Table() {
    static CTable* table = new CTable; // lives until exit; threads may outlive statics
    return *table;
}

} // namespace

// Takes the next value and advances the counter by 4. For example, the first call returns 0x40000
// and the second returns 0x40004. The table shares ownership of the object from this point on.
HGDIOBJ Register(std::shared_ptr<CGdiObject> object) {
    CTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    const std::uintptr_t h = t.m_next;
    t.m_next += 4;
    t.m_objects.emplace(h, std::move(object));
    return reinterpret_cast<HGDIOBJ>(h);
}

// Returns a shared_ptr copy, so the object stays alive for the caller even if another thread
// unregisters the handle meanwhile. An unknown handle, including null, gives nullptr.
std::shared_ptr<CGdiObject> Lookup(HGDIOBJ h) {
    CTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    auto it = t.m_objects.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.m_objects.end() ? nullptr : it->second;
}

// Erasing an unknown handle does nothing. The object itself is destroyed only when the last
// shared_ptr to it, including copies returned by Lookup, is released.
void Unregister(HGDIOBJ h) {
    CTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    t.m_objects.erase(reinterpret_cast<std::uintptr_t>(h));
}

// ---- bitmaps ----

std::uint32_t CBitmapObj::RawToRgb(std::uint32_t raw) const {
    // At 8 bpp or less, raw is a palette index. An index past the end of the palette yields black
    // (0).
    if (m_bpp <= 8)
        return raw < m_palette.size() ? m_palette[raw] : 0;
    if (m_bpp == 16) {
        // A 16-bit value holds three 5-bit channels, and bit 15 is ignored. Each channel moves to
        // the top of its byte, so raw 0x7FFF becomes 0xF8F8F8.
        const std::uint32_t r = (raw >> 10) & 31, g = (raw >> 5) & 31, b = raw & 31;
        return (r << 19) | (g << 11) | (b << 3);
    }
    // For 24 and 32 bpp, the low 24 bits are the colour and the top byte is dropped.
    return raw & 0xFFFFFFu;
}

std::uint32_t CBitmapObj::RgbToRaw(std::uint32_t rgb) const {
    // Picks the palette entry nearest by squared RGB distance. Only a strictly smaller distance
    // replaces the best, so ties keep the lower index. An exact match stops the search, and an
    // empty palette returns index 0.
    if (m_bpp <= 8) {
        std::uint32_t best = 0;
        // -1 marks "no candidate yet", since every real distance is at least 0.
        long bestDistance = -1;
        for (std::size_t i = 0; i < m_palette.size(); ++i) {
            const long dr = static_cast<long>((m_palette[i] >> 16) & 0xFF) - ((rgb >> 16) & 0xFF);
            const long dg = static_cast<long>((m_palette[i] >> 8) & 0xFF) - ((rgb >> 8) & 0xFF);
            const long db = static_cast<long>(m_palette[i] & 0xFF) - (rgb & 0xFF);
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = static_cast<std::uint32_t>(i);
                if (d == 0)
                    break;
            }
        }
        return best;
    }
    // Keeps the top 5 bits of each channel and loses the low 3. So 0xFFFFFF maps to 0x7FFF, which
    // RawToRgb turns back into 0xF8F8F8.
    if (m_bpp == 16)
        return (((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31);
    return rgb & 0xFFFFFFu;
}

// Returns nullptr for a non-positive size, for more than 1<<28 (268,435,456) pixels, or for a
// depth other than 1, 4, 8, 16, 24 or 32. Otherwise the pixels and palette start zeroed.
std::shared_ptr<CBitmapObj> MakeBitmap(int width, int height, int bpp, bool dibSection,
                                       bool topDown) {
    if (width <= 0 || height <= 0)
        return nullptr;
    // The product is computed in 64 bits so that a large width times height cannot overflow int
    // before the comparison.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1u << 28))
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    auto b = std::make_shared<CBitmapObj>();
    b->m_width = width;
    b->m_height = height;
    b->m_bpp = bpp;
    b->m_dibSection = dibSection;
    b->m_topDown = topDown;
    // Stride example: width 10 at 24 bpp gives 240 bits, so (240+31)/32*4 = 32 bytes per row. A
    // 10-pixel monochrome device bitmap gives (10+15)/16*2 = 2 bytes, while the same width as a
    // DIB section gives 4.
    const std::size_t bits = static_cast<std::size_t>(width) * bpp;
    // DIB rows are 4-byte aligned; monochrome device bitmaps 2-byte aligned, as in Win32.
    b->m_stride = (dibSection || bpp != 1) ? static_cast<int>((bits + 31) / 32 * 4)
                                           : static_cast<int>((bits + 15) / 16 * 2);
    // One zero-filled block of stride times height bytes holds every row.
    b->m_storage.assign(static_cast<std::size_t>(b->m_stride) * height, 0);
    // Monochrome starts as black then white. At 4 and 8 bpp there are 16 or 256 black entries.
    // Deeper bitmaps get no palette, so RawToRgb and RgbToRaw take their direct paths.
    if (bpp == 1)
        b->m_palette = {0x000000, 0xFFFFFF};
    else if (bpp <= 8)
        b->m_palette.assign(std::size_t{1} << bpp, 0);
    return b;
}

// Sizes are clamped to at least 1x1, and the result is a 32 bpp top-down device bitmap filled with
// white. The fill treats the pixels as width*height words, which holds because a 32 bpp stride is
// exactly width*4 bytes.
std::shared_ptr<CBitmapObj> MakeSurface(int width, int height) {
    auto b = MakeBitmap(std::max(width, 1), std::max(height, 1), 32, false, true);
    if (b)
        std::fill(b->Pixels32(), b->Pixels32() + b->m_width * b->m_height, 0xFFFFFFu);
    return b;
}

// Builds a fresh white surface and copies the overlapping top-left area row by row from old,
// without modifying old. m_window carries over. With a null old, the result is just a blank
// surface.
std::shared_ptr<CBitmapObj> ResizeSurface(const std::shared_ptr<CBitmapObj>& old, int width,
                                          int height) {
    auto b = MakeSurface(width, height);
    if (b && old) {
        const int w = std::min(b->m_width, old->m_width);
        for (int y = 0; y < std::min(b->m_height, old->m_height); ++y)
            std::memcpy(b->Row(y), old->Row(y), static_cast<std::size_t>(w) * 4);
        b->m_window = old->m_window;
    }
    return b;
}

// ---- regions ----

void CRegion::Set(const RECT& r) {
    // An empty rectangle leaves no rects, so Complexity reports NULLREGION.
    m_rects.clear();
    if (!IsRectEmpty(&r))
        m_rects.push_back(r);
}

// Clips each rect to r and drops those that no longer overlap it.
void CRegion::Intersect(const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& a : m_rects) {
        RECT c;
        if (IntersectRect(&c, &a, &r))
            out.push_back(c);
    }
    m_rects.swap(out);
}

// Keeps every pairwise overlap. If both inputs hold disjoint rects, the pieces are disjoint too.
void CRegion::Intersect(const CRegion& other) {
    std::vector<RECT> out;
    for (const RECT& a : m_rects)
        for (const RECT& b : other.m_rects) {
            RECT c;
            if (IntersectRect(&c, &a, &b))
                out.push_back(c);
        }
    m_rects.swap(out);
}

// Example: cutting {3,3,6,6} from {0,0,10,10} leaves {0,0,10,3} above, {0,6,10,10} below,
// {0,3,3,6} left and {6,3,10,6} right. The side pieces span only the cut's rows, so no two pieces
// overlap.
void CRegion::Subtract(const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& a : m_rects) {
        RECT c;
        if (!IntersectRect(&c, &a, &r)) {
            out.push_back(a);
            continue;
        }
        // Up to four pieces: above, below, left and right of the cut.
        if (a.top < c.top)
            out.push_back(RECT{a.left, a.top, a.right, c.top});
        if (c.bottom < a.bottom)
            out.push_back(RECT{a.left, c.bottom, a.right, a.bottom});
        if (a.left < c.left)
            out.push_back(RECT{a.left, c.top, c.left, c.bottom});
        if (c.right < a.right)
            out.push_back(RECT{c.right, c.top, a.right, c.bottom});
    }
    m_rects.swap(out);
}

// Subtracting the rects one at a time removes their whole union, whatever order they come in.
void CRegion::Subtract(const CRegion& other) {
    for (const RECT& r : other.m_rects)
        Subtract(r);
}

// Only the part of other not already covered is appended, so no overlap is added. Rects are never
// merged, so the count can grow even when the shape stays simple.
void CRegion::Union(const CRegion& other) {
    CRegion extra = other;
    for (const RECT& r : m_rects)
        extra.Subtract(r);
    m_rects.insert(m_rects.end(), extra.m_rects.begin(), extra.m_rects.end());
}

void CRegion::Offset(int dx, int dy) {
    for (RECT& r : m_rects)
        OffsetRect(&r, dx, dy);
}

// Starts from an empty box. UnionRect ignores an empty rectangle, so the first rect sets the box,
// and an empty region returns {0,0,0,0}.
RECT CRegion::Box() const {
    RECT box{0, 0, 0, 0};
    for (const RECT& r : m_rects)
        UnionRect(&box, &box, &r);
    return box;
}

// Counts rects rather than examining the shape. Two rects that together form one rectangle still
// report COMPLEXREGION.
int CRegion::Complexity() const {
    if (m_rects.empty())
        return NULLREGION;
    return m_rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool CRegion::Contains(int x, int y) const {
    for (const RECT& r : m_rects)
        if (PtInRect(&r, POINT{x, y}))
            return true;
    return false;
}

// Recomputes m_effective in target pixel coordinates. It starts from the visible region, narrows
// it by the DC's clip shifted by m_origin, and then narrows it by the target's bounds. It must run
// after any change to m_visible, the clip or m_target, because GetClipBox, PtVisible and
// RectVisible read only m_effective.
void CDCObj::UpdateClip() {
    CRegion eff = m_visible;
    if (m_s.m_hasClip) {
        CRegion clip = m_s.m_clip;
        clip.Offset(m_origin.x, m_origin.y);
        eff.Intersect(clip);
    }
    if (m_target)
        eff.Intersect(RECT{0, 0, m_target->m_width, m_target->m_height});
    m_effective = eff.m_rects;
}

// Handle values 1 to 31 are taken as a system-colour index plus one. Each one yields a new,
// unregistered solid brush of that colour. Any other value is resolved through LookupAs.
std::shared_ptr<CBrushObj> BrushOf(HBRUSH brush) {
    const auto v = reinterpret_cast<std::uintptr_t>(brush);
    if (v >= 1 && v <= 31) {
        auto b = std::make_shared<CBrushObj>();
        b->m_colour = GetSysColor(static_cast<int>(v - 1));
        return b;
    }
    return LookupAs<CBrushObj>(brush);
}

namespace {

// m_objects is indexed by stock-object constant, with 20 slots matching the range GetStockObject
// accepts. Slots never filled stay null. m_sysBrushes holds one brush per system-colour index.
struct CStock {
    HGDIOBJ m_objects[20] = {};
    HGDIOBJ m_sysBrushes[31] = {};
    HGDIOBJ m_defaultBitmap = nullptr;
};

// Marking the brush as stock makes DeleteObject report success without removing it from the table.
HGDIOBJ StockBrush(COLORREF c, UINT style = BS_SOLID) {
    auto b = std::make_shared<CBrushObj>();
    b->m_colour = c;
    b->m_style = style;
    b->m_stock = true;
    return Register(b);
}

HGDIOBJ StockPen(COLORREF c, int style = PS_SOLID) {
    auto p = std::make_shared<CPenObj>();
    p->m_colour = c;
    p->m_style = style;
    p->m_stock = true;
    return Register(p);
}

// Copies at most LF_FACESIZE-1 characters of the face name, stopping at its terminator.
HGDIOBJ StockFont(const char16_t* face, int height, int pitch) {
    auto f = std::make_shared<CFontObj>();
    f->m_log.lfHeight = height;
    f->m_log.lfWeight = FW_NORMAL;
    f->m_log.lfCharSet = SHIFTJIS_CHARSET;
    f->m_log.lfPitchAndFamily = static_cast<BYTE>(pitch);
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        f->m_log.lfFaceName[i] = face[i];
    f->m_stock = true;
    return Register(f);
}

CStock& Stock() {
    // Built once, on the first call; C++ guarantees the initialisation runs only once even with
    // concurrent callers. The object is never deleted, so handles stored in it stay registered.
    static CStock* stock = [] {
        auto* s = new CStock;
        s->m_objects[WHITE_BRUSH] = StockBrush(0xFFFFFF);
        s->m_objects[LTGRAY_BRUSH] = StockBrush(0xC0C0C0);
        s->m_objects[GRAY_BRUSH] = StockBrush(0x808080);
        s->m_objects[DKGRAY_BRUSH] = StockBrush(0x404040);
        s->m_objects[BLACK_BRUSH] = StockBrush(0x000000);
        s->m_objects[NULL_BRUSH] = StockBrush(0, BS_NULL);
        s->m_objects[WHITE_PEN] = StockPen(0xFFFFFF);
        s->m_objects[BLACK_PEN] = StockPen(0x000000);
        s->m_objects[NULL_PEN] = StockPen(0, PS_NULL);
        s->m_objects[OEM_FIXED_FONT] = StockFont(u"IPAGothic", 12, 1);
        // ANSI_FIXED_FONT and SYSTEM_FIXED_FONT share OEM_FIXED_FONT's handle, and
        // DEVICE_DEFAULT_FONT shares SYSTEM_FONT's, so selecting either of a pair gives the same
        // object.
        s->m_objects[ANSI_FIXED_FONT] = s->m_objects[OEM_FIXED_FONT];
        s->m_objects[SYSTEM_FIXED_FONT] = s->m_objects[OEM_FIXED_FONT];
        s->m_objects[ANSI_VAR_FONT] = StockFont(u"IPAPGothic", -12, 2);
        s->m_objects[SYSTEM_FONT] = StockFont(u"IPAPGothic", 16, 2);
        s->m_objects[DEVICE_DEFAULT_FONT] = s->m_objects[SYSTEM_FONT];
        s->m_objects[DEFAULT_GUI_FONT] = StockFont(u"IPAPGothic", -12, 2);
        // Each brush takes its colour once, at this point, from GetSysColor.
        for (int i = 0; i < 31; ++i)
            s->m_sysBrushes[i] = StockBrush(GetSysColor(i));
        // Being marked stock lets this 1x1 bitmap be selected into any number of memory DCs at
        // once, since SelectObject's one-DC check skips stock bitmaps. It also means DeleteObject
        // never removes it.
        auto mono = MakeBitmap(1, 1, 1, false, true);
        mono->m_stock = true;
        s->m_defaultBitmap = Register(mono);
        return s;
    }();
    return *stock;
}

// The caller must set the type, target, origin and visible region first. UpdateClip runs before
// registration so that m_effective is valid on first use. Default state is the black pen, the
// white brush, the system font and no bitmap.
HDC NewDC(std::shared_ptr<CDCObj> dc) {
    CStock& s = Stock();
    dc->m_s.m_pen = s.m_objects[BLACK_PEN];
    dc->m_s.m_brush = s.m_objects[WHITE_BRUSH];
    dc->m_s.m_font = s.m_objects[SYSTEM_FONT];
    dc->m_s.m_bitmap = nullptr;
    dc->UpdateClip();
    return static_cast<HDC>(Register(dc));
}

} // namespace

// A window DC draws into the shared surface at origin. It is clipped to visible, which is given in
// surface coordinates.
HDC MakeWindowDC(HWND hwnd, std::shared_ptr<CBitmapObj> surface, POINT origin,
                 const CRegion& visible) {
    auto dc = std::make_shared<CDCObj>();
    dc->m_type = CDCObj::EType::Window;
    dc->m_target = std::move(surface);
    dc->m_hwnd = hwnd;
    dc->m_origin = origin;
    dc->m_visible = visible;
    return NewDC(dc);
}

HDC MakeScreenDC(std::shared_ptr<CBitmapObj> screen) {
    auto dc = std::make_shared<CDCObj>();
    dc->m_type = CDCObj::EType::Screen;
    // The visible rectangle is read from screen before screen is moved into m_target; after the
    // move, screen is empty.
    dc->m_visible.Set(RECT{0, 0, screen->m_width, screen->m_height});
    dc->m_target = std::move(screen);
    return NewDC(dc);
}

HWND WindowOfDC(HDC dc) {
    auto d = LookupAs<CDCObj>(dc);
    // Gives nullptr for unknown handles and for DCs that are not window DCs.
    return d && d->m_type == CDCObj::EType::Window ? d->m_hwnd : nullptr;
}

} // namespace gdi

using namespace gdi;

HDC CreateDCW(const WCHAR* driver, const WCHAR*, const WCHAR*, const void*) {
    // Only the driver name "DISPLAY" is accepted; a null or other name gives nullptr. The
    // remaining arguments are ignored.
    if (!driver || std::u16string_view(driver) != u"DISPLAY")
        return nullptr;
    // An information context for the display: compatible bitmaps and DCs come
    // from it; the screen's picture is composed only for GetDC(NULL).
    return MakeScreenDC(MakeSurface(1, 1));
}

// The source DC is ignored. The stock 1x1 monochrome bitmap is selected at once, so the target and
// clip stay 1x1 until the caller selects its own bitmap.
HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<CDCObj>();
    dc->m_type = CDCObj::EType::Memory;
    HDC h = NewDC(dc);
    SelectObject(h, Stock().m_defaultBitmap);
    return h;
}

// Window DCs are handed to ReleaseDC instead of being unregistered here. For other DCs, the
// selected bitmap is marked free so it can be deleted or selected elsewhere, and then the handle
// is removed.
BOOL DeleteDC(HDC h) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    if (dc->m_type == CDCObj::EType::Window)
        return ReleaseDC(dc->m_hwnd, h) ? 1 : 0;
    if (auto bmp = LookupAs<CBitmapObj>(dc->m_s.m_bitmap))
        bmp->m_selected = false;
    Unregister(h);
    return 1;
}

// Returns the previous handle of the same kind, or nullptr if the DC or object is unknown or the
// selection is refused.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    auto dc = DC(h);
    auto obj = Lookup(object);
    if (!dc || !obj)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (obj->Kind()) {
    case EKind::Pen:
        old = dc->m_s.m_pen;
        dc->m_s.m_pen = object;
        break;
    case EKind::Brush:
        old = dc->m_s.m_brush;
        dc->m_s.m_brush = object;
        break;
    case EKind::Font:
        old = dc->m_s.m_font;
        dc->m_s.m_font = object;
        break;
    case EKind::Bitmap: {
        // Bitmaps can be selected only into memory DCs.
        if (dc->m_type != CDCObj::EType::Memory)
            return nullptr;
        auto bmp = std::static_pointer_cast<CBitmapObj>(obj);
        // A bitmap held by another DC is refused. Reselecting into the same DC is allowed, and
        // stock bitmaps are always allowed.
        if (bmp->m_selected && dc->m_s.m_bitmap != object && !bmp->m_stock)
            return nullptr; // one DC at a time
        old = dc->m_s.m_bitmap;
        // Clearing the previous bitmap's flag is what later lets DeleteObject remove it.
        if (auto prev = LookupAs<CBitmapObj>(old))
            prev->m_selected = false;
        bmp->m_selected = true;
        dc->m_s.m_bitmap = object;
        // The bitmap becomes the drawing target, and the visible region becomes its full area
        // before the clip is recomputed.
        dc->m_target = bmp;
        dc->m_visible.Set(RECT{0, 0, bmp->m_width, bmp->m_height});
        dc->UpdateClip();
        break;
    }
    case EKind::Region: {
        // A region is not stored as a selection. Its complexity, or HGDI_ERROR, comes back cast to
        // a handle.
        const int r = SelectClipRgn(h, static_cast<HRGN>(object));
        return r == RGN_ERROR ? HGDI_ERROR
                              : reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(r));
    }
    default:
        return nullptr;
    }
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto obj = Lookup(object);
    // DCs must go through DeleteDC. Stock objects report success but stay registered.
    if (!obj || obj->Kind() == EKind::DC)
        return 0;
    if (obj->m_stock)
        return 1;
    if (obj->Kind() == EKind::Bitmap && std::static_pointer_cast<CBitmapObj>(obj)->m_selected)
        return 0; // still selected: Win32 refuses too
    Unregister(object);
    return 1;
}

HGDIOBJ GetStockObject(int index) {
    // Indices outside 0 to 19 give nullptr; unfilled slots inside that range also give nullptr.
    if (index < 0 || index >= 20)
        return nullptr;
    return Stock().m_objects[index];
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
    // Returns the handle currently stored in the DC's state, or nullptr for an unknown DC or type.
    auto dc = DC(h);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->m_s.m_pen;
    case OBJ_BRUSH:
        return dc->m_s.m_brush;
    case OBJ_FONT:
        return dc->m_s.m_font;
    case OBJ_BITMAP:
        return dc->m_s.m_bitmap;
    default:
        return nullptr;
    }
}

int GetObjectType(HGDIOBJ object) {
    auto obj = Lookup(object);
    if (!obj)
        return 0;
    switch (obj->Kind()) {
    case EKind::Pen:
        return OBJ_PEN;
    case EKind::Brush:
        return OBJ_BRUSH;
    case EKind::Font:
        return OBJ_FONT;
    case EKind::Bitmap:
        return OBJ_BITMAP;
    case EKind::Region:
        return OBJ_REGION;
    case EKind::Palette:
        return OBJ_PAL;
    case EKind::DC:
        // Memory DCs report OBJ_MEMDC; window and screen DCs report OBJ_DC.
        return std::static_pointer_cast<CDCObj>(obj)->m_type == CDCObj::EType::Memory ? OBJ_MEMDC
                                                                                      : OBJ_DC;
    }
    return 0;
}

// A null buffer asks for the required size. For bitmaps, brushes and pens, a buffer that is too
// small gets nothing and returns 0. Fonts instead copy a truncated prefix of LOGFONTW and return
// the bytes copied.
int GetObjectW(HGDIOBJ object, int size, void* buffer) {
    auto obj = Lookup(object);
    if (!obj)
        return 0;
    switch (obj->Kind()) {
    case EKind::Bitmap: {
        auto b = std::static_pointer_cast<CBitmapObj>(obj);
        if (!buffer)
            return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        // bmBits is set only for DIB sections; device bitmaps report null.
        BITMAP bm{0,
                  b->m_width,
                  b->m_height,
                  b->m_stride,
                  1,
                  static_cast<WORD>(b->m_bpp),
                  b->m_dibSection ? b->m_storage.data() : nullptr};
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    case EKind::Brush: {
        auto b = std::static_pointer_cast<CBrushObj>(obj);
        if (!buffer)
            return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        LOGBRUSH lb{b->m_style, b->m_colour, static_cast<std::uintptr_t>(b->m_hatch)};
        std::memcpy(buffer, &lb, sizeof lb);
        return sizeof(LOGBRUSH);
    }
    case EKind::Pen: {
        auto p = std::static_pointer_cast<CPenObj>(obj);
        if (!buffer)
            return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        LOGBRUSH lb{static_cast<UINT>(p->m_style), p->m_colour,
                    static_cast<std::uintptr_t>(p->m_width)};
        std::memcpy(buffer, &lb, sizeof lb);
        return sizeof(LOGBRUSH);
    }
    case EKind::Font: {
        auto f = std::static_pointer_cast<CFontObj>(obj);
        if (!buffer)
            return sizeof(LOGFONTW);
        const int n = std::min<int>(size, sizeof(LOGFONTW));
        if (n <= 0)
            return 0;
        std::memcpy(buffer, &f->m_log, static_cast<std::size_t>(n));
        return n;
    }
    default:
        return 0;
    }
}

int SaveDC(HDC h) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    // Pushes a copy of the whole state and returns the new depth, so the first SaveDC returns 1.
    dc->m_saved.push_back(dc->m_s);
    return static_cast<int>(dc->m_saved.size());
}

BOOL RestoreDC(HDC h, int saved) {
    auto dc = DC(h);
    if (!dc || dc->m_saved.empty())
        return 0;
    const int n = static_cast<int>(dc->m_saved.size());
    // A positive value names a level returned by SaveDC; a negative one counts back from the
    // newest. With three saves, RestoreDC(h, 2) gives index 1 and leaves one saved state.
    // RestoreDC(h, -1) gives index 2 and leaves two. Zero gives -1 and fails.
    const int index = saved < 0 ? n + saved : saved - 1;
    if (index < 0 || index >= n)
        return 0;
    TDcState s = dc->m_saved[static_cast<std::size_t>(index)];
    dc->m_saved.resize(static_cast<std::size_t>(index));
    // Reselecting through SelectObject keeps the bitmaps' selected flags, the target and the
    // visible area consistent. A saved state with no bitmap skips this step, and the current
    // target stays in place.
    if (dc->m_type == CDCObj::EType::Memory && s.m_bitmap != dc->m_s.m_bitmap && s.m_bitmap)
        SelectObject(h, s.m_bitmap);
    dc->m_s = s;
    dc->UpdateClip();
    return 1;
}

// Width and height come from the selected bitmap for memory DCs. Other DCs report the screen size.
int GetDeviceCaps(HDC h, int index) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    const SIZE screen = ScreenSize();
    switch (index) {
    case HORZRES:
        return dc->m_type == CDCObj::EType::Memory && dc->m_target ? dc->m_target->m_width
                                                                   : screen.cx;
    case VERTRES:
        return dc->m_type == CDCObj::EType::Memory && dc->m_target ? dc->m_target->m_height
                                                                   : screen.cy;
    case BITSPIXEL:
        return dc->m_target ? dc->m_target->m_bpp : 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

// The generated setter returns the previous value and stores the new one. An unknown handle gives
// 0 and changes nothing.
#define DC_SETTER(Name, Field, Type)                                                               \
    Type Name(HDC h, Type value) {                                                                 \
        auto dc = DC(h);                                                                           \
        if (!dc)                                                                                   \
            return 0;                                                                              \
        Type old = dc->m_s.Field;                                                                  \
        dc->m_s.Field = value;                                                                     \
        return old;                                                                                \
    }
// The generated getter returns 0 for an unknown handle.
#define DC_GETTER(Name, Field, Type)                                                               \
    Type Name(HDC h) {                                                                             \
        auto dc = DC(h);                                                                           \
        return dc ? dc->m_s.Field : 0;                                                             \
    }

// Only the low 24 bits of the colour are kept. An unknown handle returns CLR_INVALID.
COLORREF SetTextColor(HDC h, COLORREF c) {
    auto dc = DC(h);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->m_s.m_text;
    dc->m_s.m_text = c & 0xFFFFFF;
    return old;
}
COLORREF SetBkColor(HDC h, COLORREF c) {
    auto dc = DC(h);
    if (!dc)
        return CLR_INVALID;
    COLORREF old = dc->m_s.m_bk;
    dc->m_s.m_bk = c & 0xFFFFFF;
    return old;
}
DC_GETTER(GetTextColor, m_text, COLORREF)
DC_GETTER(GetBkColor, m_bk, COLORREF)
DC_SETTER(SetBkMode, m_bkMode, int)
DC_GETTER(GetBkMode, m_bkMode, int)
DC_SETTER(SetROP2, m_rop2, int)
DC_GETTER(GetROP2, m_rop2, int)
DC_SETTER(SetTextAlign, m_align, UINT)
DC_GETTER(GetTextAlign, m_align, UINT)
DC_SETTER(SetStretchBltMode, m_stretch, int)

#undef DC_SETTER
#undef DC_GETTER

BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
    // The new viewport origin affects ChangeClip, GetClipBox, PtVisible and RectVisible, but not
    // m_effective itself.
    auto dc = DC(h);
    if (!dc)
        return 0;
    if (old)
        *old = dc->m_s.m_viewport;
    dc->m_s.m_viewport = POINT{x, y};
    return 1;
}

BOOL GetViewportOrgEx(HDC h, POINT* org) {
    auto dc = DC(h);
    if (!dc || !org)
        return 0;
    *org = dc->m_s.m_viewport;
    return 1;
}

// Shifts the current viewport origin; old receives the value before the shift.
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    if (old)
        *old = dc->m_s.m_viewport;
    dc->m_s.m_viewport.x += dx;
    dc->m_s.m_viewport.y += dy;
    return 1;
}

// There is no separate window origin: it is stored as the negated viewport origin and replaces it.
// SetWindowOrgEx(h, 10, 20, ...) sets the viewport to (-10,-20), so the logical point (10,20)
// lands at (0,0).
BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    if (old)
        *old = POINT{-dc->m_s.m_viewport.x, -dc->m_s.m_viewport.y};
    dc->m_s.m_viewport = POINT{-x, -y};
    return 1;
}

BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    if (old)
        *old = dc->m_s.m_brushOrg;
    dc->m_s.m_brushOrg = POINT{x, y};
    return 1;
}

// Styles outside PS_SOLID to PS_INSIDEFRAME give nullptr. A width of 0 or less becomes 1, and the
// colour keeps its low 24 bits.
HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    auto p = std::make_shared<CPenObj>();
    p->m_style = style;
    p->m_width = std::max(width, 1);
    p->m_colour = colour & 0xFFFFFF;
    return static_cast<HPEN>(Register(p));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto b = std::make_shared<CBrushObj>();
    b->m_colour = colour & 0xFFFFFF;
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto b = std::make_shared<CBrushObj>();
    b->m_style = BS_HATCHED;
    b->m_hatch = hatch;
    b->m_colour = colour & 0xFFFFFF;
    return static_cast<HBRUSH>(Register(b));
}

// The brush owns a copy of the bitmap, so later drawing into the source or deleting it leaves the
// pattern unchanged. The copy's selected flag is cleared.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto src = LookupAs<CBitmapObj>(bitmap);
    if (!src)
        return nullptr;
    auto b = std::make_shared<CBrushObj>();
    b->m_style = BS_PATTERN;
    b->m_pattern = std::make_shared<CBitmapObj>(*src);
    b->m_pattern->m_selected = false;
    return static_cast<HBRUSH>(Register(b));
}

// BS_NULL returns the shared stock null brush. BS_PATTERN reads its bitmap handle from lbHatch.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb)
        return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
        return nullptr;
    }
}

// Corners are put in order, so reversed coordinates give the same rectangle. A zero width or
// height gives an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto r = std::make_shared<CRegionObj>();
    r->m_region.Set(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                         std::max(top, bottom)});
    return static_cast<HRGN>(Register(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// b may be null only for RGN_COPY. The result is built in a local copy and written to dst last, so
// dst may be the same handle as a or b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto d = LookupAs<CRegionObj>(dst);
    auto ra = LookupAs<CRegionObj>(a);
    auto rb = LookupAs<CRegionObj>(b);
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return RGN_ERROR;
    CRegion result = ra->m_region;
    switch (mode) {
    case RGN_AND:
        result.Intersect(rb->m_region);
        break;
    case RGN_OR:
        result.Union(rb->m_region);
        break;
    case RGN_DIFF:
        result.Subtract(rb->m_region);
        break;
    // XOR is (b minus a) united with (a minus b).
    case RGN_XOR: {
        CRegion other = rb->m_region;
        other.Subtract(ra->m_region);
        result.Subtract(rb->m_region);
        result.Union(other);
        break;
    }
    case RGN_COPY:
        break;
    default:
        return RGN_ERROR;
    }
    d->m_region = result;
    return result.Complexity();
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = LookupAs<CRegionObj>(region);
    if (!r)
        return 0;
    r->m_region.Set(RECT{left, top, right, bottom});
    return 1;
}

// An empty region gives the box {0,0,0,0} and NULLREGION.
int GetRgnBox(HRGN region, RECT* rect) {
    auto r = LookupAs<CRegionObj>(region);
    if (!r || !rect)
        return RGN_ERROR;
    *rect = r->m_region.Box();
    return r->m_region.Complexity();
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = LookupAs<CRegionObj>(region);
    if (!r)
        return RGN_ERROR;
    r->m_region.Offset(dx, dy);
    return r->m_region.Complexity();
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = LookupAs<CRegionObj>(region);
    return r && r->m_region.Contains(x, y) ? 1 : 0;
}

// True when any part of rect overlaps the region; touching edges do not count, since IntersectRect
// requires a non-empty overlap.
BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = LookupAs<CRegionObj>(region);
    if (!r || !rect)
        return 0;
    CRegion c = r->m_region;
    c.Intersect(*rect);
    return c.m_rects.empty() ? 0 : 1;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = LookupAs<CRegionObj>(a);
    auto rb = LookupAs<CRegionObj>(b);
    if (!ra || !rb)
        return 0;
    // The regions are equal when each minus the other is empty. This holds regardless of how their
    // areas are split into rects.
    CRegion x = ra->m_region, y = rb->m_region;
    x.Subtract(rb->m_region);
    y.Subtract(ra->m_region);
    return x.m_rects.empty() && y.m_rects.empty() ? 1 : 0;
}

int SelectClipRgn(HDC h, HRGN region) {
    return ExtSelectClipRgn(h, region, RGN_COPY);
}

// A null region is accepted only with RGN_COPY, where it removes the clip. The region's rects are
// copied, so later edits to the HRGN do not affect the DC.
int ExtSelectClipRgn(HDC h, HRGN region, int mode) {
    auto dc = DC(h);
    if (!dc)
        return RGN_ERROR;
    auto r = LookupAs<CRegionObj>(region);
    if (!r) {
        if (mode != RGN_COPY)
            return RGN_ERROR;
        dc->m_s.m_hasClip = false;
    } else {
        CRegion current = dc->m_s.m_clip;
        if (!dc->m_s.m_hasClip)
            current.Set(RECT{-0x4000000, -0x4000000, 0x4000000, 0x4000000});
        switch (mode) {
        case RGN_COPY:
            current = r->m_region;
            break;
        case RGN_AND:
            current.Intersect(r->m_region);
            break;
        case RGN_OR:
            current.Union(r->m_region);
            break;
        case RGN_DIFF:
            current.Subtract(r->m_region);
            break;
        default:
            return RGN_ERROR;
        }
        dc->m_s.m_clip = current;
        dc->m_s.m_hasClip = true;
    }
    dc->UpdateClip();
    CRegion eff;
    eff.m_rects = dc->m_effective;
    // The return value describes the effective clip after intersection with the visible area, not
    // the stored clip.
    return eff.Complexity();
}

namespace {

// Shifts the logical rectangle by the viewport origin into the clip's coordinates, which
// UpdateClip later shifts by m_origin. With the viewport at (5,0), IntersectClipRect(h, 0, 0, 10,
// 10) intersects the clip with {5,0,15,10}.
int ChangeClip(HDC h, int left, int top, int right, int bottom, bool exclude) {
    auto dc = DC(h);
    if (!dc)
        return RGN_ERROR;
    const POINT v = dc->m_s.m_viewport;
    RECT r{left + v.x, top + v.y, right + v.x, bottom + v.y};
    if (!dc->m_s.m_hasClip) {
        dc->m_s.m_clip.Set(RECT{-0x4000000, -0x4000000, 0x4000000, 0x4000000});
        dc->m_s.m_hasClip = true;
    }
    if (exclude)
        dc->m_s.m_clip.Subtract(r);
    else
        dc->m_s.m_clip.Intersect(r);
    dc->UpdateClip();
    CRegion eff;
    eff.m_rects = dc->m_effective;
    return eff.Complexity();
}

} // namespace

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
    return ChangeClip(h, l, t, r, b, false);
}
int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
    return ChangeClip(h, l, t, r, b, true);
}

// Converts the effective box back by subtracting the origin and the viewport. With origin (100,50)
// and viewport (0,0), an effective box of {100,50,300,250} becomes {0,0,200,200}.
int GetClipBox(HDC h, RECT* rect) {
    auto dc = DC(h);
    if (!dc || !rect)
        return RGN_ERROR;
    CRegion eff;
    eff.m_rects = dc->m_effective;
    *rect = eff.Box();
    OffsetRect(rect, -dc->m_origin.x - dc->m_s.m_viewport.x,
               -dc->m_origin.y - dc->m_s.m_viewport.y);
    return eff.Complexity();
}

// Returns -1 for a bad DC or region, 0 when no clip is set (leaving region untouched), and 1 after
// copying the stored clip unshifted.
int GetClipRgn(HDC h, HRGN region) {
    auto dc = DC(h);
    auto r = LookupAs<CRegionObj>(region);
    if (!dc || !r)
        return -1;
    if (!dc->m_s.m_hasClip)
        return 0;
    r->m_region = dc->m_s.m_clip;
    return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
    auto dc = DC(h);
    if (!dc)
        return 0;
    CRegion eff;
    eff.m_rects = dc->m_effective;
    // The logical point is moved into target coordinates by adding the origin and the viewport.
    return eff.Contains(x + dc->m_origin.x + dc->m_s.m_viewport.x,
                        y + dc->m_origin.y + dc->m_s.m_viewport.y);
}

// Returns 1 as soon as the shifted rectangle overlaps any effective rect.
BOOL RectVisible(HDC h, const RECT* rect) {
    auto dc = DC(h);
    if (!dc || !rect)
        return 0;
    RECT r = *rect;
    OffsetRect(&r, dc->m_origin.x + dc->m_s.m_viewport.x, dc->m_origin.y + dc->m_s.m_viewport.y);
    for (const RECT& e : dc->m_effective) {
        RECT c;
        if (IntersectRect(&c, &e, &r))
            return 1;
    }
    return 0;
}

// ---- system colours and metrics ----

COLORREF GetSysColor(int index) {
    // A classic grey desktop scheme (0x00BBGGRR).
    static const COLORREF colours[31] = {
        0xC8C8C8, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
        0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
        0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xC56A31, 0xC8D0D4};
    // Indices outside 0 to 30 give 0.
    return index >= 0 && index < 31 ? colours[index] : 0;
}

// These brushes are stock objects created on the first Stock() call, so DeleteObject on them does
// nothing.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= 31)
        return nullptr;
    return static_cast<HBRUSH>(Stock().m_sysBrushes[index]);
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT) {
    // Only the two actions below are handled. A null data pointer, or any other action, returns 0.
    if (!data)
        return 0;
    if (action == SPI_GETWORKAREA) {
        // The screen less the desktop's panels, as the back-end reports it.
        *static_cast<RECT*>(data) = Backend().WorkArea();
        return 1;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* m = static_cast<NONCLIENTMETRICSW*>(data);
        // cbSize must equal the structure's size, and param, when non-zero, must match it too.
        if (m->cbSize != sizeof(NONCLIENTMETRICSW) || (param && param != sizeof(NONCLIENTMETRICSW)))
            return 0;
        LOGFONTW font{};
        // Every font starts as DEFAULT_GUI_FONT's LOGFONTW; only the caption font is then made
        // bold.
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
        *m = NONCLIENTMETRICSW{};
        m->cbSize = sizeof(NONCLIENTMETRICSW);
        m->iBorderWidth = 1;
        // With the values below, scrollbars are 16, captions 19-1 = 18, and menus 19-1 = 18.
        m->iScrollWidth = m->iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
        m->iCaptionWidth = m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION) - 1;
        m->iSmCaptionWidth = m->iSmCaptionHeight = 15;
        m->iMenuWidth = m->iMenuHeight = GetSystemMetrics(SM_CYMENU) - 1;
        m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont =
            font;
        m->lfCaptionFont.lfWeight = FW_BOLD;
        return 1;
    }
    return 0;
}

int GetSystemMetrics(int index) {
    // Unlisted indices return 0. Screen-sized metrics follow ScreenSize() on each call.
    const SIZE screen = ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CXVIRTUALSCREEN:
        return screen.cx;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED:
    case SM_CYVIRTUALSCREEN:
        return screen.cy;
    case SM_CYFULLSCREEN:
        // Subtracts the same 19 returned for SM_CYCAPTION; a 768-pixel screen gives 749.
        return screen.cy - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CMONITORS:
        return 1;
    default:
        return 0;
    }
}

} // namespace plat
