// Global memory, the clipboard, its formats and the viewer chain.
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/thread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace plat {

namespace {

struct CGlobals {
    std::mutex m_mutex;
    std::map<void*, std::size_t> m_blocks;
};

// The object is created once with new and never deleted, so calls made while other static objects
// are being destroyed still find it.
CGlobals& Globals() {
    static CGlobals* g = new CGlobals;
    return *g;
}

} // namespace

// The handle is the pointer itself, so GlobalLock hands back the same address. Requests above 2^31
// bytes are refused. A zero-byte request allocates 1 byte so that a non-null pointer results, but
// the map records 0, so GlobalSize reports 0. Flags other than GMEM_ZEROINIT change nothing.
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    if (bytes > (std::size_t{1} << 31))
        return nullptr;
    void* p = (flags & GMEM_ZEROINIT) ? std::calloc(std::max<std::size_t>(bytes, 1), 1)
                                      : std::malloc(std::max<std::size_t>(bytes, 1));
    if (!p)
        return nullptr;
    std::lock_guard lock(Globals().m_mutex);
    Globals().m_blocks.emplace(p, bytes);
    return p;
}

// Success returns null. The block is taken out of the map under the lock before it is freed, so no
// other thread can find it in the registry once the memory is released.
HGLOBAL GlobalFree(HGLOBAL block) {
    if (!block)
        return nullptr;
    {
        std::lock_guard lock(Globals().m_mutex);
        if (!Globals().m_blocks.erase(block))
            return block; // not ours: Win32 hands the handle back on failure
    }
    std::free(block);
    return nullptr;
}

// There is no lock count: locking only checks that the block is registered, and GlobalUnlock does
// the same check.
void* GlobalLock(HGLOBAL block) {
    std::lock_guard lock(Globals().m_mutex);
    return Globals().m_blocks.count(block) ? block : nullptr;
}

BOOL GlobalUnlock(HGLOBAL block) {
    std::lock_guard lock(Globals().m_mutex);
    return Globals().m_blocks.count(block) ? 1 : 0;
}

// Reports the size that was asked for, not the size allocated. An unregistered handle gives 0,
// which makes BlockText read it as empty.
std::size_t GlobalSize(HGLOBAL block) {
    std::lock_guard lock(Globals().m_mutex);
    auto it = Globals().m_blocks.find(block);
    return it == Globals().m_blocks.end() ? 0 : it->second;
}

namespace {

// m_synthesized marks data the store made on request from a related format. SetClipboardData drops
// such an entry when its source format is set again.
struct TEntry {
    HANDLE m_data = nullptr;
    bool m_synthesized = false;
};

// m_openThread is the id of the thread holding the clipboard open, with 0 meaning none.
// m_openWindow becomes the owner at EmptyClipboard. m_changed is set by EmptyClipboard and
// SetClipboardData, and CloseClipboard consumes it to publish. m_sequence is bumped on every
// change.
struct CClipboard {
    std::recursive_mutex m_mutex;
    DWORD m_openThread = 0;
    HWND m_openWindow = nullptr;
    HWND m_owner = nullptr;
    // Another program owns the desktop's clipboard: its text is read when asked for.
    bool m_outside = true;
    bool m_changed = false;
    std::map<UINT, TEntry> m_formats;
    std::vector<UINT> m_order; // formats in the order they were set
    HWND m_viewer = nullptr;
    DWORD m_sequence = 1;
    // Maps registered names to ids handed out from 0xC000 upward.
    std::map<std::u16string, UINT> m_registered;
    // A null converter falls back to the ASCII ones below.
    TAnsiEncoder m_encode = nullptr;
    TAnsiDecoder m_decode = nullptr;
};

CClipboard& CB() {
    static CClipboard* c = new CClipboard;
    return *c;
}

// Bitmaps are GDI objects, and every other format is a global block, so each kind is released in
// its own way.
void FreeData(UINT format, HANDLE data) {
    if (!data)
        return;
    if (format == CF_BITMAP)
        DeleteObject(data);
    else
        GlobalFree(data);
}

// Frees every handle the store holds, synthesized ones included, so handles returned earlier are
// invalid afterwards.
void Clear(CClipboard& c) {
    for (auto& [format, entry] : c.m_formats)
        FreeData(format, entry.m_data);
    c.m_formats.clear();
    c.m_order.clear();
}

std::string AsciiEncode(std::u16string_view text) {
    std::string out;
    for (char16_t ch : text)
        out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
}

std::u16string AsciiDecode(std::string_view text) {
    std::u16string out;
    for (char ch : text)
        out += static_cast<unsigned char>(ch) < 0x80 ? static_cast<char16_t>(ch) : u'?';
    return out;
}

// The callers pass a size that includes the terminator, so the block is zero-ended.
HGLOBAL TextBlock(const void* data, std::size_t bytes) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (g)
        std::memcpy(g, data, bytes);
    return g;
}

// Reads zero-ended text from a clipboard block, never past its end.
template <class T> std::basic_string<T> BlockText(HANDLE block) {
    // Scans at most floor(bytes / sizeof(T)) units. For example, a 7-byte block read as char16_t
    // scans 3 units, and text with no terminator stops at the block's end.
    const std::size_t bytes = GlobalSize(block);
    const T* p = static_cast<const T*>(block);
    std::size_t n = 0;
    while (n < bytes / sizeof(T) && p[n])
        ++n;
    return std::basic_string<T>(p, n);
}

// Makes data in a format from a related one held (CF_TEXT <-> CF_UNICODETEXT, CF_DIB <->
// CF_BITMAP).
HANDLE Synthesize(CClipboard& c, UINT format) {
    // Checks count before operator[], so asking about an absent format never inserts an empty
    // entry.
    auto has = [&](UINT f) { return c.m_formats.count(f) && c.m_formats[f].m_data; };
    if (format == CF_TEXT && has(CF_UNICODETEXT)) {
        std::string s = (c.m_encode ? c.m_encode : AsciiEncode)(
            BlockText<char16_t>(c.m_formats[CF_UNICODETEXT].m_data));
        return TextBlock(s.c_str(), s.size() + 1);
    }
    if (format == CF_UNICODETEXT && has(CF_TEXT)) {
        std::u16string s =
            (c.m_decode ? c.m_decode : AsciiDecode)(BlockText<char>(c.m_formats[CF_TEXT].m_data));
        return TextBlock(s.c_str(), (s.size() + 1) * sizeof(char16_t));
    }
    if (format == CF_DIB && has(CF_BITMAP)) {
        HBITMAP bmp = static_cast<HBITMAP>(c.m_formats[CF_BITMAP].m_data);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        // With null bits, this first call only fills the header with the bitmap's width and
        // height.
        if (!GetDIBits(nullptr, bmp, 0, 0, nullptr, &info, DIB_RGB_COLORS))
            return nullptr;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        // Rows are padded to 4 bytes. For width 2: (2*24+31)/32 = 2, and 2*4 = 8 bytes per row.
        const int stride = ((info.bmiHeader.biWidth * 24 + 31) / 32) * 4;
        const std::size_t image =
            static_cast<std::size_t>(stride) * std::abs(info.bmiHeader.biHeight);
        // A 24-bit BI_RGB image has no colour table, so the pixels follow the header directly.
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + image);
        if (!g)
            return nullptr;
        auto* bi = static_cast<BITMAPINFO*>(g);
        bi->bmiHeader = info.bmiHeader;
        bi->bmiHeader.biSizeImage = static_cast<DWORD>(image);
        if (!GetDIBits(nullptr, bmp, 0, static_cast<UINT>(std::abs(info.bmiHeader.biHeight)),
                       static_cast<std::uint8_t*>(g) + sizeof(BITMAPINFOHEADER), bi,
                       DIB_RGB_COLORS)) {
            GlobalFree(g);
            return nullptr;
        }
        return g;
    }
    if (format == CF_BITMAP && has(CF_DIB)) {
        HANDLE block = c.m_formats[CF_DIB].m_data;
        const std::size_t bytes = GlobalSize(block);
        if (bytes < sizeof(BITMAPINFOHEADER))
            return nullptr;
        const auto* info = static_cast<const BITMAPINFO*>(block);
        const auto& h = info->bmiHeader;
        // Accepts a width from 1 to 0x8000, a nonzero height whose absolute value is at most
        // 0x8000, and a header size that fits inside the block.
        if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > bytes || h.biWidth <= 0 ||
            h.biHeight == 0 || h.biWidth > 0x8000 || std::abs(h.biHeight) > 0x8000)
            return nullptr;
        // Images of 8 bits or fewer carry a table of biClrUsed entries, or 2^bits entries when
        // biClrUsed is 0. For example, an 8-bit image with biClrUsed 0 gets 256 entries, which is
        // 1024 bytes.
        const int colours = h.biBitCount <= 8
                                ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << h.biBitCount)
                                : 0;
        const std::size_t table = static_cast<std::size_t>(colours) * 4;
        const std::size_t stride =
            ((static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        // For example, a 40-byte header for a 100x100 24-bit image: stride = (2431/32)*4 = 300, so
        // need = 40 + 0 + 30000 = 30040. A 44-byte block is then refused.
        const std::size_t need =
            h.biSize + table + stride * static_cast<std::size_t>(std::abs(h.biHeight));
        if (need > bytes || colours > 256)
            return nullptr; // a block too short for its header is refused, never overread
        // The bitmap is always 32-bit, whatever the DIB's depth; SetDIBits converts the pixels.
        HBITMAP bmp = CreateBitmap(h.biWidth, std::abs(h.biHeight), 1, 32, nullptr);
        if (!bmp)
            return nullptr;
        SetDIBits(nullptr, bmp, 0, static_cast<UINT>(std::abs(h.biHeight)),
                  static_cast<const std::uint8_t*>(block) + h.biSize + table, info, DIB_RGB_COLORS);
        return bmp;
    }
    return nullptr;
}

// While another program owns the desktop's clipboard, the store holds what was last read of
// it; each question about text reads it again (the owner may change its text without the
// desktop telling), and no text there leaves no text here.
void ReadOutside(CClipboard& c) {
    if (!c.m_outside)
        return;
    std::u16string text;
    // Returns false when the desktop clipboard holds no text.
    const bool has = Backend().SystemClipboardText(text);
    auto held = c.m_formats.find(CF_UNICODETEXT);
    // When the store already holds exactly this text as its only, non-synthesized format, nothing
    // is touched. The sequence number stays the same and handles returned earlier stay valid.
    if (has && held != c.m_formats.end() && !held->second.m_synthesized &&
        c.m_formats.size() == 1 && BlockText<char16_t>(held->second.m_data) == text)
        return;
    if (!has && c.m_formats.empty())
        return;
    // The text differs, so the store is replaced; this also frees any CF_TEXT made from the old
    // text.
    Clear(c);
    if (has)
        if (HGLOBAL g = TextBlock(text.c_str(), (text.size() + 1) * sizeof(char16_t))) {
            c.m_formats[CF_UNICODETEXT] = TEntry{g, false};
            c.m_order.push_back(CF_UNICODETEXT);
        }
    // Bumped even when allocating the new block fails, since the old contents are gone either way.
    ++c.m_sequence;
}

bool IsTextFormat(UINT format) {
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

// Mirrors the pairs Synthesize knows, but only checks presence. A CF_DIB too short for its header
// still reports CF_BITMAP as available, even though GetClipboardData then returns null.
bool Available(CClipboard& c, UINT format) {
    if (c.m_formats.count(format))
        return true;
    switch (format) {
    case CF_TEXT:
        return c.m_formats.count(CF_UNICODETEXT) != 0;
    case CF_UNICODETEXT:
        return c.m_formats.count(CF_TEXT) != 0;
    case CF_DIB:
        return c.m_formats.count(CF_BITMAP) != 0;
    case CF_BITMAP:
        return c.m_formats.count(CF_DIB) != 0;
    default:
        return false;
    }
}

// Only the head receives the message, and each viewer passes it on. The message is sent after the
// lock is released, so the viewer can open the clipboard from inside its handler.
void NotifyViewers() {
    HWND head;
    HWND owner;
    {
        CClipboard& c = CB();
        std::lock_guard lock(c.m_mutex);
        if (c.m_viewer && !IsWindow(c.m_viewer))
            c.m_viewer = nullptr;
        head = c.m_viewer;
        owner = c.m_owner;
    }
    if (head)
        SendMessageW(head, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(owner), 0);
}

} // namespace

// The same thread may open again, which replaces the window. Opens are not counted, so a single
// CloseClipboard closes.
BOOL OpenClipboard(HWND owner) {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    const DWORD me = GetCurrentThreadId();
    if (c.m_openThread && c.m_openThread != me)
        return 0;
    c.m_openThread = me;
    c.m_openWindow = owner;
    return 1;
}

// The text is copied out under the lock, then published to the desktop and to the viewers after
// the lock is released. CF_UNICODETEXT is preferred; CF_TEXT is converted with the current
// decoder. A change with no text notifies the viewers but leaves the desktop's clipboard alone.
BOOL CloseClipboard() {
    std::u16string text;
    bool changed = false, hasText = false;
    {
        CClipboard& c = CB();
        std::lock_guard lock(c.m_mutex);
        if (c.m_openThread != GetCurrentThreadId())
            return 0;
        c.m_openThread = 0;
        c.m_openWindow = nullptr;
        changed = c.m_changed;
        c.m_changed = false;
        if (changed && c.m_formats.count(CF_UNICODETEXT) && c.m_formats[CF_UNICODETEXT].m_data) {
            text = BlockText<char16_t>(c.m_formats[CF_UNICODETEXT].m_data);
            hasText = true;
        } else if (changed && c.m_formats.count(CF_TEXT) && c.m_formats[CF_TEXT].m_data) {
            text = (c.m_decode ? c.m_decode
                               : AsciiDecode)(BlockText<char>(c.m_formats[CF_TEXT].m_data));
            hasText = true;
        }
    }
    if (changed) {
        if (hasText)
            Backend().SetSystemClipboardText(text);
        NotifyViewers();
    }
    return 1;
}

// The opener becomes the owner, and m_outside is cleared so ReadOutside stops replacing the
// contents. The previous owner gets WM_DESTROYCLIPBOARD after the lock is released; this happens
// even when it is also the new owner.
BOOL EmptyClipboard() {
    HWND oldOwner = nullptr;
    {
        CClipboard& c = CB();
        std::lock_guard lock(c.m_mutex);
        if (c.m_openThread != GetCurrentThreadId())
            return 0;
        oldOwner = c.m_owner;
        Clear(c);
        c.m_owner = c.m_openWindow;
        c.m_outside = false;
        c.m_changed = true;
        ++c.m_sequence;
    }
    if (oldOwner && IsWindow(oldOwner))
        SendMessageW(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
    return 1;
}

// Null data is refused. Bitmaps must be GDI bitmaps and other formats registered global blocks.
// Setting the same handle again does not free it. A format keeps its place in m_order from the
// first time it was set.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    if (c.m_openThread != GetCurrentThreadId() || !data || format == 0)
        return nullptr;
    if (format == CF_BITMAP ? GetObjectType(data) != OBJ_BITMAP : !GlobalLock(data))
        return nullptr;
    auto it = c.m_formats.find(format);
    if (it != c.m_formats.end()) {
        if (it->second.m_data != data)
            FreeData(format, it->second.m_data);
    } else {
        c.m_order.push_back(format);
    }
    // A related format made earlier from older data is stale now.
    const UINT related = format == CF_TEXT          ? CF_UNICODETEXT
                         : format == CF_UNICODETEXT ? CF_TEXT
                         : format == CF_DIB         ? CF_BITMAP
                         : format == CF_BITMAP      ? CF_DIB
                                                    : 0;
    if (related) {
        auto r = c.m_formats.find(related);
        if (r != c.m_formats.end() && r->second.m_synthesized) {
            FreeData(related, r->second.m_data);
            c.m_formats.erase(r);
            c.m_order.erase(std::remove(c.m_order.begin(), c.m_order.end(), related),
                            c.m_order.end());
        }
    }
    c.m_formats[format] = TEntry{data, false};
    c.m_changed = true;
    ++c.m_sequence;
    return data;
}

// A text request refreshes from the outside program first. A synthesized result is cached and
// owned by the store, but is not added to m_order.
HANDLE GetClipboardData(UINT format) {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    if (c.m_openThread != GetCurrentThreadId())
        return nullptr;
    if (IsTextFormat(format))
        ReadOutside(c);
    auto it = c.m_formats.find(format);
    if (it != c.m_formats.end())
        return it->second.m_data;
    HANDLE made = Synthesize(c, format);
    if (made)
        c.m_formats[format] = TEntry{made, true};
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    if (IsTextFormat(format))
        ReadOutside(c);
    return Available(c, format) ? 1 : 0;
}

// The four related formats are counted by availability, so a lone CF_UNICODETEXT counts as 2.
// Other formats are counted by presence.
int CountClipboardFormats() {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    ReadOutside(c);
    int n = 0;
    for (UINT f : {CF_TEXT, CF_UNICODETEXT, CF_DIB, CF_BITMAP})
        n += Available(c, f) ? 1 : 0;
    for (const auto& [f, e] : c.m_formats)
        if (f != CF_TEXT && f != CF_UNICODETEXT && f != CF_DIB && f != CF_BITMAP)
            ++n;
    return n;
}

// The list is rebuilt on each call: first m_order, then any implied formats in the order UNICODE,
// TEXT, BITMAP, DIB. For example, with only CF_TEXT set the list is [CF_TEXT, CF_UNICODETEXT]. An
// unknown format or the last one gives 0.
UINT EnumClipboardFormats(UINT format) {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    if (format == 0)
        ReadOutside(c);
    std::vector<UINT> all = c.m_order;
    for (UINT f : {CF_UNICODETEXT, CF_TEXT, CF_BITMAP, CF_DIB})
        if (Available(c, f) && std::find(all.begin(), all.end(), f) == all.end())
            all.push_back(f);
    if (format == 0)
        return all.empty() ? 0 : all.front();
    auto it = std::find(all.begin(), all.end(), format);
    return (it == all.end() || it + 1 == all.end()) ? 0 : *(it + 1);
}

HWND GetClipboardOwner() {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    return c.m_owner && IsWindow(c.m_owner) ? c.m_owner : nullptr;
}

// emplace keeps an existing entry, so a repeated name (compared exactly) gets its first id, and
// the newly computed one is discarded.
UINT RegisterClipboardFormatW(const WCHAR* name) {
    if (!name || !*name)
        return 0;
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    auto [it, added] =
        c.m_registered.emplace(name, 0xC000 + static_cast<UINT>(c.m_registered.size()));
    return it->second;
}

DWORD GetClipboardSequenceNumber() {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    return c.m_sequence;
}

// The previous head is returned for the new viewer to keep as its next one. The greeting goes only
// to the new viewer, after the lock is released; GetClipboardOwner takes the lock again.
HWND SetClipboardViewer(HWND hwnd) {
    if (!IsWindow(hwnd))
        return nullptr;
    HWND old;
    {
        CClipboard& c = CB();
        std::lock_guard lock(c.m_mutex);
        old = c.m_viewer && IsWindow(c.m_viewer) ? c.m_viewer : nullptr;
        c.m_viewer = hwnd;
    }
    SendMessageW(hwnd, WM_DRAWCLIPBOARD, reinterpret_cast<WPARAM>(GetClipboardOwner()), 0);
    return old;
}

// Removing the head only moves the head pointer. Otherwise WM_CHANGECBCHAIN travels down from the
// head, and the viewer before the removed one relinks. The result is always 1.
BOOL ChangeClipboardChain(HWND remove, HWND next) {
    HWND head;
    {
        CClipboard& c = CB();
        std::lock_guard lock(c.m_mutex);
        head = c.m_viewer;
        if (head == remove) {
            c.m_viewer = next;
            return 1;
        }
    }
    if (head && IsWindow(head))
        SendMessageW(head, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                     reinterpret_cast<LPARAM>(next));
    return 1;
}

HWND GetClipboardViewer() {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    return c.m_viewer;
}

// Both converters are used by synthesis and by CloseClipboard, and nulls restore the ASCII
// fallback.
void SetAnsiCodePage(TAnsiEncoder encode, TAnsiDecoder decode) {
    CClipboard& c = CB();
    std::lock_guard lock(c.m_mutex);
    c.m_encode = encode;
    c.m_decode = decode;
}

namespace input {

// The desktop's clipboard has changed, so the store's owner loses it and reading switches to the
// outside program.
void ClipboardChanged() {
    HWND oldOwner = nullptr;
    {
        CClipboard& c = CB();
        std::lock_guard lock(c.m_mutex);
        oldOwner = c.m_owner;
        c.m_owner = nullptr;
        c.m_outside = true;
        // Read again when asked for; a clipboard open here keeps what it holds until then.
        if (!c.m_openThread)
            Clear(c);
        ++c.m_sequence;
    }
    if (oldOwner && IsWindow(oldOwner))
        SendMessageW(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
    NotifyViewers();
}

} // namespace input

} // namespace plat
