// The registry of resources declared in code, and the Win32-shaped loaders over it.
#include "platform/resource.h"

#include <cstring>
#include <map>
#include <mutex>

namespace plat {

namespace {

// A packed DIB and its hot spot. Icons use the same record, with a hot spot of (0, 0).
struct TCursor {
    std::vector<BYTE> m_dib;
    POINT m_hotSpot;
};

// All the tables are guarded by the single m_mutex. Every function below locks it before it
// touches any map.
struct CResources {
    std::mutex m_mutex;
    std::map<UINT, std::vector<TMenuTemplateItem>> m_menus;
    std::map<UINT, std::u16string> m_strings;
    std::map<UINT, std::vector<BYTE>> m_bitmaps;
    std::map<UINT, std::vector<ACCEL>> m_accels;
    std::map<UINT, TCursor> m_cursors;
    std::map<UINT, TCursor> m_icons;
};

CResources& R() {
    // Allocated on the first call and never deleted. The pointers handed out by FindMenuResource
    // and FindStringResource point into these maps, not into copies.
    static CResources* r = new CResources;
    return *r;
}

// Only integer resource names give a number; a string name gives 0.
UINT Number(const WCHAR* name) {
    return IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name)) : 0;
}

// Registered cursors and icons get handles above the system cursor numbers.
constexpr std::uintptr_t kCursorBase = 0x100000, kIconBase = 0x200000;

} // namespace

void RegisterMenuResource(UINT id, std::vector<TMenuTemplateItem> items) {
    std::lock_guard lock(R().m_mutex);
    R().m_menus[id] = std::move(items);
}

void RegisterStringResource(UINT id, std::u16string text) {
    std::lock_guard lock(R().m_mutex);
    R().m_strings[id] = std::move(text);
}

void RegisterBitmapResource(UINT id, std::vector<BYTE> dib) {
    std::lock_guard lock(R().m_mutex);
    R().m_bitmaps[id] = std::move(dib);
}

void RegisterAcceleratorResource(UINT id, std::vector<ACCEL> entries) {
    std::lock_guard lock(R().m_mutex);
    R().m_accels[id] = std::move(entries);
}

void RegisterCursorResource(UINT id, std::vector<BYTE> dib, POINT hotSpot) {
    std::lock_guard lock(R().m_mutex);
    R().m_cursors[id] = TCursor{std::move(dib), hotSpot};
}

void RegisterIconResource(UINT id, std::vector<BYTE> dib) {
    std::lock_guard lock(R().m_mutex);
    R().m_icons[id] = TCursor{std::move(dib), POINT{0, 0}};
}

// The pointer is returned after the lock is released. It refers to the stored vector itself, so a
// later RegisterMenuResource for the same id changes what it points at.
const std::vector<TMenuTemplateItem>* FindMenuResource(UINT id) {
    std::lock_guard lock(R().m_mutex);
    auto it = R().m_menus.find(id);
    return it == R().m_menus.end() ? nullptr : &it->second;
}

const std::u16string* FindStringResource(UINT id) {
    std::lock_guard lock(R().m_mutex);
    auto it = R().m_strings.find(id);
    return it == R().m_strings.end() ? nullptr : &it->second;
}

// Copies at most maxCount - 1 characters and ends them with a zero. With "Hello" and maxCount 4, n
// is 3, so "Hel" is copied and 3 is returned. A maxCount of 1 leaves only the terminator and
// returns 0.
int LoadStringW(HINSTANCE, UINT id, WCHAR* buffer, int maxCount) {
    const std::u16string* text = FindStringResource(id);
    if (!text || !buffer || maxCount <= 0)
        return 0;
    const int n = std::min<int>(maxCount - 1, static_cast<int>(text->size()));
    std::copy_n(text->begin(), n, buffer);
    buffer[n] = 0;
    return n;
}

namespace {

// A registered bitmap as a device bitmap or a DIB section; null when absent or malformed.
HBITMAP MakeBitmap(const WCHAR* name, bool dibSection) {
    // The DIB is copied while the lock is held, so the parsing below works on a private copy
    // without the lock.
    std::vector<BYTE> dib;
    {
        std::lock_guard lock(R().m_mutex);
        auto it = R().m_bitmaps.find(Number(name));
        if (it == R().m_bitmaps.end())
            return nullptr;
        dib = it->second;
    }
    std::size_t offset = 0;
    // A bitmap file image starts with "BM" and has a file header in front of the info header,
    // which is skipped.
    if (dib.size() >= 2 && dib[0] == 'B' && dib[1] == 'M')
        offset = sizeof(BITMAPFILEHEADER);
    if (dib.size() < offset + sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data() + offset, sizeof h);
    // Width must be positive. Height may be negative (rows stored top-down) but not zero, and both
    // are kept within 0x8000 so the size sums below stay small.
    if (h.biSize < sizeof h || h.biSize > dib.size() - offset || h.biWidth <= 0 ||
        h.biHeight == 0 || h.biWidth > 0x8000 || h.biHeight > 0x8000 || h.biHeight < -0x8000 ||
        h.biBitCount == 0 || h.biBitCount > 32)
        return nullptr;
    // Palette entries exist only for 8 bits or fewer. For example, a 4-bit image with biClrUsed 0
    // has 16 entries, which is 64 bytes.
    const std::size_t colours =
        h.biBitCount <= 8
            ? (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed
                                                                 : (1u << h.biBitCount))
            : 0;
    // Rows are padded to 4 bytes. A width of 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const std::size_t rows = static_cast<std::size_t>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    // The pixels start after the file header, the info header and the colour table.
    const std::size_t bits = offset + h.biSize + colours * 4;
    if (dib.size() < bits + stride * rows)
        return nullptr; // too short for its own header: refused, never overread
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data() + offset);
    if (dibSection) {
        void* pixels = nullptr;
        HBITMAP section = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (section)
            std::memcpy(pixels, dib.data() + bits, stride * rows);
        return section;
    }
    // A 1-bit resource becomes a monochrome bitmap and every other depth becomes 32-bit. SetDIBits
    // converts the pixels, and on failure the new bitmap is freed.
    HBITMAP bmp =
        CreateBitmap(h.biWidth, static_cast<int>(rows), 1, h.biBitCount == 1 ? 1 : 32, nullptr);
    if (bmp && !SetDIBits(nullptr, bmp, 0, static_cast<UINT>(rows), dib.data() + bits, info,
                          DIB_RGB_COLORS)) {
        DeleteObject(bmp);
        return nullptr;
    }
    return bmp;
}

} // namespace

HBITMAP LoadBitmapW(HINSTANCE, const WCHAR* name) {
    return MakeBitmap(name, false);
}

// cx and cy are ignored.
HANDLE LoadImageW(HINSTANCE instance, const WCHAR* name, UINT type, int, int, UINT flags) {
    switch (type) {
    case IMAGE_BITMAP:
        return MakeBitmap(name, (flags & LR_CREATEDIBSECTION) != 0);
    case IMAGE_CURSOR:
        return LoadCursorW(instance, name);
    case IMAGE_ICON:
        return LoadIconW(instance, name);
    default:
        return nullptr;
    }
}

HACCEL LoadAcceleratorsW(HINSTANCE, const WCHAR* name) {
    std::vector<ACCEL> entries;
    {
        std::lock_guard lock(R().m_mutex);
        auto it = R().m_accels.find(Number(name));
        if (it == R().m_accels.end())
            return nullptr;
        entries = it->second;
    }
    return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

// With a null instance, ids from 32512 to 32650 return the system handle equal to the number, even
// when a cursor is registered under that id. A registered id 5 gives the handle 0x100005.
HCURSOR LoadCursorW(HINSTANCE instance, const WCHAR* name) {
    const UINT id = Number(name);
    if (!instance && id >= 32512 && id <= 32650)
        return reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(id));
    std::lock_guard lock(R().m_mutex);
    if (!R().m_cursors.count(id))
        return nullptr;
    return reinterpret_cast<HCURSOR>(kCursorBase + id);
}

HICON LoadIconW(HINSTANCE instance, const WCHAR* name) {
    const UINT id = Number(name);
    // With a null instance, system icons are the numbers 32512 to 32518.
    if (!instance && id >= 32512 && id <= 32518)
        return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(id));
    std::lock_guard lock(R().m_mutex);
    if (!R().m_icons.count(id))
        return nullptr;
    return reinterpret_cast<HICON>(kIconBase + id);
}

const std::vector<BYTE>* CursorImage(HCURSOR cursor) {
    const auto v = reinterpret_cast<std::uintptr_t>(cursor);
    std::lock_guard lock(R().m_mutex);
    // Icon handles are tested first, because they also lie above kCursorBase. For example,
    // 0x200003 is looked up as icon 3.
    if (v >= kIconBase) {
        auto it = R().m_icons.find(static_cast<UINT>(v - kIconBase));
        return it == R().m_icons.end() ? nullptr : &it->second.m_dib;
    }
    if (v >= kCursorBase) {
        auto it = R().m_cursors.find(static_cast<UINT>(v - kCursorBase));
        return it == R().m_cursors.end() ? nullptr : &it->second.m_dib;
    }
    return nullptr;
}

POINT CursorHotSpot(HCURSOR cursor) {
    const auto v = reinterpret_cast<std::uintptr_t>(cursor);
    std::lock_guard lock(R().m_mutex);
    // Only the cursor range has hot spots, so icons, system cursors and unknown handles give (0,
    // 0).
    if (v >= kCursorBase && v < kIconBase) {
        auto it = R().m_cursors.find(static_cast<UINT>(v - kCursorBase));
        if (it != R().m_cursors.end())
            return it->second.m_hotSpot;
    }
    return POINT{0, 0};
}

} // namespace plat
