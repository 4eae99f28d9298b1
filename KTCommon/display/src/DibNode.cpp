// Pixel stores: block ownership and header reading (TDibNode), pixel access,
// drawing, raw exports and the clipboard copy (CDibNode and the typed nodes).
#include "KTCommon/DibNode.h"

#include "KTCommon/ImgNode.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace ktdib;

namespace ktdib {

// Returns null both for a zero-byte request and when the nothrow array allocation fails, so
// callers test for null rather than catching an exception. Blocks from here must be released with
// DibFree.
BYTE* DibAlloc(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    return static_cast<BYTE*>(::operator new[](bytes, std::nothrow));
}

// Releasing null has no effect, which lets Empty and the destructor run on a node that holds no
// block.
void DibFree(BYTE* block) {
    ::operator delete[](block);
}

} // namespace ktdib

namespace {

// 0x00RRGGBB <-> 0x00BBGGRR.
DWORD SwapRB(DWORD v) {
    // The top byte is dropped. For example, 0x00123456 becomes 0x00563412.
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

} // namespace

// ---- TDibNode ----

TDibNode::TDibNode(BYTE* block) {
    // If the layout cannot be read, the node still owns the block and frees it on destruction, but
    // m_pInfo stays null.
    Attach(block);
}

TDibNode::~TDibNode() {
    Empty();
}

int TDibNode::Attach(BYTE* block) {
    // The maximum size_t marks the length as unknown, so the length clamps in CloneDib and OnCopy
    // never shorten anything.
    return Attach(block, static_cast<std::size_t>(-1));
}

int TDibNode::Attach(BYTE* block, std::size_t length) {
    // The old block is freed only when a different pointer arrives; re-attaching the same block
    // keeps it alive.
    if (block != m_pBlock)
        Empty();
    m_pBlock = block;
    m_pInfo = nullptr;
    m_nLength = length;
    // The block is kept and owned even when ReadLayout fails; with m_pInfo null, the accessors
    // then return null or 0.
    if (!block || !ReadLayout(block, length, m_layout))
        return 0;
    m_pInfo = block + m_layout.m_info;
    return 1;
}

// Hands ownership to the caller without freeing; the caller must release the block with DibFree.
BYTE* TDibNode::Detach() {
    BYTE* block = m_pBlock;
    m_nLength = static_cast<std::size_t>(-1);
    m_pBlock = nullptr;
    m_pInfo = nullptr;
    return block;
}

void TDibNode::Empty() {
    DibFree(m_pBlock);
    m_nLength = static_cast<std::size_t>(-1);
    m_pBlock = nullptr;
    m_pInfo = nullptr;
}

int TDibNode::GetPaletteCount() const {
    // The count comes from the bit depth alone, whereas GetPalette and GetPixel use the colour
    // count read into the layout.
    return CPaletteService::GetPaletteCount(GetBitCount());
}

BYTE* TDibNode::GetPalette() const {
    // Returns null when no header was read or the layout lists zero colours.
    if (!m_pInfo || m_layout.m_colours == 0)
        return nullptr;
    return m_pBlock + m_layout.m_palette;
}

BYTE* TDibNode::GetImgData() const {
    return m_pInfo ? m_pBlock + m_layout.m_data : nullptr;
}

DWORD TDibNode::GetDataSize() const {
    if (!m_pInfo)
        return 0;
    // An uncompressed bitmap may leave the image size 0: its rows still count.
    return m_layout.m_imageSize ? m_layout.m_imageSize : static_cast<DWORD>(m_layout.m_rowsBytes);
}

DWORD TDibNode::GetObjectSize() const {
    if (!m_pInfo)
        return 0;
    // A file image carries its total size in the file header. Otherwise the size is the pixel
    // offset plus the data size; for example, an offset of 1078 plus rows of 4000 bytes gives
    // 5078.
    if (m_layout.m_fileImage)
        return GetU32(m_pBlock + FH_SIZE);
    return static_cast<DWORD>(m_layout.m_data) + GetDataSize();
}

BYTE* TDibNode::CloneDib(const BYTE* block) const {
    // Copies either the given block or the node's own block; the result always starts with a file
    // header and belongs to the caller, who frees it with DibFree.
    const BYTE* src = block ? block : m_pBlock;
    if (!src)
        return nullptr;
    TDibLayout layout;
    // An outside block has no known length, so its own size fields are trusted as they stand.
    if (!ReadLayout(src, static_cast<std::size_t>(-1), layout))
        return nullptr;
    DWORD length;
    if (layout.m_fileImage) {
        length = GetU32(src + FH_SIZE);
    } else {
        const DWORD data =
            layout.m_imageSize ? layout.m_imageSize : static_cast<DWORD>(layout.m_rowsBytes);
        length = static_cast<DWORD>(layout.m_data) + data;
    }
    // The node's own block of known length is never read past its end.
    if (!block && length > m_nLength)
        length = static_cast<DWORD>(m_nLength);
    if (length == 0)
        return nullptr;
    if (layout.m_fileImage) {
        // A block that is already a file image is copied byte for byte.
        BYTE* copy = DibAlloc(length);
        if (copy)
            std::memcpy(copy, src, length);
        return copy;
    }
    // A bare header gets a file header in front; both the total size and the pixel offset grow by
    // FILE_HEADER_SIZE.
    BYTE* copy = DibAlloc(std::size_t{length} + FILE_HEADER_SIZE);
    if (!copy)
        return nullptr;
    PutFileHeader(copy, length + static_cast<DWORD>(FILE_HEADER_SIZE),
                  static_cast<DWORD>(FILE_HEADER_SIZE + layout.m_data));
    std::memcpy(copy + FILE_HEADER_SIZE, src, length);
    return copy;
}

// ---- CDibNode ----

bool CDibNode::Inside(int x, int y) const {
    // A negative height marks a top-down image, so its absolute value is the row count; a negative
    // width rejects every point.
    if (!m_pInfo || x < 0 || y < 0 || m_layout.m_width < 0)
        return false;
    const std::int64_t h =
        m_layout.m_height < 0 ? -std::int64_t{m_layout.m_height} : std::int64_t{m_layout.m_height};
    return x < m_layout.m_width && y < h;
}

// Bottom-up rows are stored last row first. With a height of 10, y = 0 maps to stored row 9, at an
// offset of 9 * stride. Callers check Inside first.
std::size_t CDibNode::RowOffset(int y) const {
    const std::size_t h = static_cast<std::size_t>(
        m_layout.m_height < 0 ? -std::int64_t{m_layout.m_height} : m_layout.m_height);
    const std::size_t row =
        m_layout.m_height < 0 ? static_cast<std::size_t>(y) : h - 1 - static_cast<std::size_t>(y);
    return row * m_layout.m_stride;
}

// Returns the raw stored value: a palette index, or 0x00RRGGBB for 24 bits, whose bytes sit in B,
// G, R order. Points outside the image and other depths give 0.
DWORD CDibNode::GetPixelV(int x, int y) {
    if (!Inside(x, y))
        return 0;
    const BYTE* row = GetImgData() + RowOffset(y);
    switch (m_layout.m_bits) {
    case 1:
        // Bits run from the most significant bit down; for x = 10 this reads byte 1, shifted right
        // by 5.
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        // An even x holds the high nibble.
        return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
    case 8:
        return row[x];
    case 24: {
        const BYTE* p = row + 3 * static_cast<std::size_t>(x);
        return (DWORD{p[2]} << 16) | (DWORD{p[1]} << 8) | p[0];
    }
    default:
        return 0;
    }
}

// Writes nothing outside the image or for unsupported depths. At 1 bit, any nonzero value sets the
// bit.
void CDibNode::SetPixelV(int x, int y, DWORD raw) {
    if (!Inside(x, y))
        return;
    BYTE* row = GetImgData() + RowOffset(y);
    switch (m_layout.m_bits) {
    case 1: {
        const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
        row[x / 8] = raw ? (row[x / 8] | mask) : (row[x / 8] & ~mask);
        break;
    }
    case 4: {
        BYTE& b = row[x / 2];
        if (x % 2 == 0)
            b = static_cast<BYTE>((b & 0x0F) | ((raw & 0x0F) << 4));
        else
            b = static_cast<BYTE>((b & 0xF0) | (raw & 0x0F));
        break;
    }
    case 8:
        row[x] = static_cast<BYTE>(raw);
        break;
    case 24: {
        BYTE* p = row + 3 * static_cast<std::size_t>(x);
        p[0] = static_cast<BYTE>(raw);
        p[1] = static_cast<BYTE>(raw >> 8);
        p[2] = static_cast<BYTE>(raw >> 16);
        break;
    }
    default:
        break;
    }
}

// An index inside the table is replaced by that table entry, and an index beyond it is kept as it
// is. SwapRB then turns the 0x00RRGGBB value into COLORREF byte order.
COLORREF CDibNode::GetPixel(int x, int y) {
    DWORD v = GetPixelV(x, y);
    const BYTE* table = GetPalette();
    if (table && v < static_cast<DWORD>(m_layout.m_colours))
        v = GetU32(table + 4 * v);
    return SwapRB(v) & 0x00FFFFFF;
}

// Only the entries before the last one are compared for an exact match, and anything unmatched
// takes the last index. With a 2-entry table, only entry 0 is tested; every other colour becomes
// index 1. With no table, the swapped RGB value is stored directly.
void CDibNode::SetPixel(int x, int y, COLORREF colour) {
    const DWORD rgb = SwapRB(colour & 0x00FFFFFF);
    DWORD raw = rgb;
    if (const BYTE* table = GetPalette()) {
        const int count = m_layout.m_colours;
        raw = static_cast<DWORD>(count - 1);
        for (int i = 0; i < count - 1; ++i)
            if (GetU32(table + 4 * i) == rgb) {
                raw = static_cast<DWORD>(i);
                break;
            }
    }
    SetPixelV(x, y, raw);
}

void CDibNode::Draw(HDC dc, int x, int y) {
    if (!m_pInfo)
        return;
    const DWORD h =
        static_cast<DWORD>(m_layout.m_height < 0 ? -m_layout.m_height : m_layout.m_height);
    plat::SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(m_layout.m_width), h, 0, 0, 0, h,
                            GetImgData(), reinterpret_cast<const plat::BITMAPINFO*>(m_pInfo),
                            plat::DIB_RGB_COLORS);
}

void CDibNode::StretchDraw(HDC dc, int x, int y, int width, int height) {
    if (!m_pInfo)
        return;
    const int h = m_layout.m_height < 0 ? -m_layout.m_height : m_layout.m_height;
    // Scales the whole source image into the width-by-height target rectangle.
    plat::StretchDIBits(dc, x, y, width, height, 0, 0, m_layout.m_width, h, GetImgData(),
                        reinterpret_cast<const plat::BITMAPINFO*>(m_pInfo), plat::DIB_RGB_COLORS,
                        plat::SRCCOPY);
}

namespace {

// Walks every source pixel row by row, calling put(out row, x, source row) for
// a conversion into rows of `outBits` bits.
template <class F>
void ConvertRows(const ktdib::TDibLayout& l, const BYTE* data, BYTE* out, int outBits, F put) {
    // The out buffer must hold Stride(w, outBits) * h bytes. Rows keep their stored order, so the
    // orientation is unchanged.
    const int w = l.m_width;
    const int h = l.m_height < 0 ? -l.m_height : l.m_height;
    const std::size_t outStride = static_cast<std::size_t>(Stride(w, outBits));
    // The output is zeroed first because SetBit and PutNibble only OR bits in.
    std::memset(out, 0, outStride * static_cast<std::size_t>(h));
    for (int r = 0; r < h; ++r) {
        const BYTE* src = data + static_cast<std::size_t>(r) * l.m_stride;
        BYTE* dst = out + static_cast<std::size_t>(r) * outStride;
        for (int x = 0; x < w; ++x)
            put(dst, x, src);
    }
}

// Reads 1-bit pixels most significant bit first, matching CDibNode::GetPixelV.
inline int Bit(const BYTE* row, int x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}
inline void SetBit(BYTE* row, int x) {
    row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
}
// Even x goes to the high nibble; this ORs into the byte, so it needs the zeroed row from
// ConvertRows.
inline void PutNibble(BYTE* row, int x, int v) {
    row[x / 2] |= static_cast<BYTE>(x % 2 == 0 ? (v & 0x0F) << 4 : (v & 0x0F));
}

} // namespace

// Returns 1 whenever out and the header exist. At depths not listed here, out is left untouched.
// At 8 bits the raw index is thresholded, not its palette colour.
int CDibNode::ExportMonoData(BYTE* out) {
    if (!out || !m_pInfo)
        return 0;
    const BYTE* data = GetImgData();
    switch (m_layout.m_bits) {
    case 1:
        std::memcpy(out, data, m_layout.m_rowsBytes);
        break;
    case 8:
        ConvertRows(m_layout, data, out, 1, [](BYTE* d, int x, const BYTE* s) {
            if (s[x] >= 128)
                SetBit(d, x);
        });
        break;
    case 24:
        ConvertRows(m_layout, data, out, 1, [](BYTE* d, int x, const BYTE* s) {
            const BYTE* p = s + 3 * x;
            // A pixel is set when any one channel reaches 128.
            if (p[0] >= 128 || p[1] >= 128 || p[2] >= 128)
                SetBit(d, x);
        });
        break;
    default:
        break;
    }
    return 1;
}

// Maps values to 0..15. An 8-bit value of 255 gives 255 / 17 = 15, and a 24-bit sum of at most 765
// gives 765 / 51 = 15; a sum of 300 gives 5.
int CDibNode::ExportGray16Data(BYTE* out) {
    if (!out || !m_pInfo)
        return 0;
    const BYTE* data = GetImgData();
    switch (m_layout.m_bits) {
    case 1:
        ConvertRows(m_layout, data, out, 4,
                    [](BYTE* d, int x, const BYTE* s) { PutNibble(d, x, Bit(s, x) ? 15 : 0); });
        break;
    case 4:
        std::memcpy(out, data, m_layout.m_rowsBytes);
        break;
    case 8:
        ConvertRows(m_layout, data, out, 4,
                    [](BYTE* d, int x, const BYTE* s) { PutNibble(d, x, s[x] / 17); });
        break;
    case 24:
        ConvertRows(m_layout, data, out, 4, [](BYTE* d, int x, const BYTE* s) {
            const BYTE* p = s + 3 * x;
            PutNibble(d, x, (p[0] + p[1] + p[2]) / 51);
        });
        break;
    default:
        break;
    }
    return 1;
}

// Averages the three 24-bit channels into one byte; 4-bit data is left unconverted.
int CDibNode::ExportGray256Data(BYTE* out) {
    if (!out || !m_pInfo)
        return 0;
    const BYTE* data = GetImgData();
    switch (m_layout.m_bits) {
    case 1:
        ConvertRows(m_layout, data, out, 8,
                    [](BYTE* d, int x, const BYTE* s) { d[x] = Bit(s, x) ? 255 : 0; });
        break;
    case 8:
        std::memcpy(out, data, m_layout.m_rowsBytes);
        break;
    case 24:
        ConvertRows(m_layout, data, out, 8, [](BYTE* d, int x, const BYTE* s) {
            const BYTE* p = s + 3 * x;
            d[x] = static_cast<BYTE>((p[0] + p[1] + p[2]) / 3);
        });
        break;
    default:
        break;
    }
    return 1;
}

// Indexed pixels copy the first three bytes of their palette entry. 4-bit data is not converted.
int CDibNode::ExportColor24BitData(BYTE* out) {
    if (!out || !m_pInfo)
        return 0;
    const BYTE* data = GetImgData();
    const BYTE* table = GetPalette();
    switch (m_layout.m_bits) {
    case 1:
        ConvertRows(m_layout, data, out, 24, [table](BYTE* d, int x, const BYTE* s) {
            std::memcpy(d + 3 * x, table + 4 * Bit(s, x), 3);
        });
        break;
    case 8:
        ConvertRows(m_layout, data, out, 24, [table](BYTE* d, int x, const BYTE* s) {
            std::memcpy(d + 3 * x, table + 4 * s[x], 3);
        });
        break;
    case 24:
        std::memcpy(out, data, m_layout.m_rowsBytes);
        break;
    default:
        break;
    }
    return 1;
}

// Puts the header, palette and pixels on the clipboard as CF_DIB, leaving out any file header, and
// clamps the size to the known block length.
int CDibNode::OnCopy() {
    if (!m_pInfo)
        return 0;
    std::size_t object = GetObjectSize();
    if (object > m_nLength)
        object = m_nLength; // a total-size field beyond the block's end
    const std::size_t skip = m_layout.m_fileImage ? FILE_HEADER_SIZE : 0;
    if (object <= skip)
        return 0;
    const std::size_t length = object - skip;
    HGLOBAL global = plat::GlobalAlloc(plat::GMEM_FIXED, length);
    if (!global)
        return 0;
    void* p = plat::GlobalLock(global);
    // If the clipboard cannot be opened, the memory is freed here because nobody else will take
    // it.
    if (!p || !plat::OpenClipboard(nullptr)) {
        plat::GlobalFree(global);
        return 0;
    }
    std::memcpy(p, m_pBlock + skip, length);
    plat::GlobalUnlock(global);
    // The clipboard is emptied before SetClipboardData. On success the clipboard owns the memory;
    // on failure it is freed here.
    plat::EmptyClipboard();
    const bool ok = plat::SetClipboardData(plat::CF_DIB, global) != nullptr;
    if (!ok)
        plat::GlobalFree(global);
    plat::CloseClipboard();
    return ok ? 1 : 0;
}

// ---- typed nodes ----

DWORD CMonoDibNode::GetPixelV(int x, int y) {
    // Fast path for true 1-bit data; other depths and points outside the image go to the generic
    // reader.
    if (m_layout.m_bits != 1 || !Inside(x, y))
        return CDibNode::GetPixelV(x, y);
    return Bit(GetImgData() + RowOffset(y), x);
}

void CMonoDibNode::SetPixelV(int x, int y, DWORD raw) {
    // Any nonzero value becomes 1.
    CDibNode::SetPixelV(x, y, raw ? 1 : 0);
}

DWORD C16ColorDibNode::GetPixelV(int x, int y) {
    return CDibNode::GetPixelV(x, y);
}

void C16ColorDibNode::SetPixelV(int x, int y, DWORD raw) {
    // Only the low 4 bits are passed on.
    CDibNode::SetPixelV(x, y, raw & 0x0F);
}

DWORD C256ColorDibNode::GetPixelV(int x, int y) {
    // Reads the byte directly at 8 bits and otherwise falls back to the generic path.
    if (m_layout.m_bits != 8 || !Inside(x, y))
        return CDibNode::GetPixelV(x, y);
    return GetImgData()[RowOffset(y) + static_cast<std::size_t>(x)];
}

void C256ColorDibNode::SetPixelV(int x, int y, DWORD raw) {
    // Writes the byte directly at 8 bits and otherwise falls back to the generic path.
    if (m_layout.m_bits != 8 || !Inside(x, y))
        return CDibNode::SetPixelV(x, y, raw);
    GetImgData()[RowOffset(y) + static_cast<std::size_t>(x)] = static_cast<BYTE>(raw);
}

void C16GrayDibNode::SetPixel(int x, int y, COLORREF colour) {
    // Skips the palette search: the channel sum divided by 51 gives a level from 0 to 15, which is
    // used as the index.
    const DWORD sum = plat::GetRValue(colour) + plat::GetGValue(colour) + plat::GetBValue(colour);
    SetPixelV(x, y, sum / 51);
}

void C256GrayDibNode::SetPixel(int x, int y, COLORREF colour) {
    // The average of the three channels is used as the index.
    const DWORD sum = plat::GetRValue(colour) + plat::GetGValue(colour) + plat::GetBValue(colour);
    SetPixelV(x, y, sum / 3);
}

DWORD CTrueColor24DibNode::GetPixelV(int x, int y) {
    // Forwards unchanged to the generic 24-bit read.
    return CDibNode::GetPixelV(x, y);
}

void CTrueColor24DibNode::SetPixelV(int x, int y, DWORD raw) {
    // Forwards unchanged to the generic 24-bit write.
    CDibNode::SetPixelV(x, y, raw);
}
