// Images (CImgNode), the fixed palettes (CPaletteService) and the memory
// device context pair (CMemDC).
#include "KTCommon/ImgNode.h"

#include "KTCommon/DibNode.h"
#include "KTCommon/PictureDecoder.h"
#include "platform/gdi.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace ktdib;

// ---- palettes ----

namespace {

using TPalette256 = std::array<BYTE, 1024>;

// Writes palette entry i as four bytes: the three given values at bytes 0 to 2 in the order
// passed, and a zero fourth byte.
void PutEntry(BYTE* p, int i, int r, int g, int b) {
    p[4 * i] = static_cast<BYTE>(r);
    p[4 * i + 1] = static_cast<BYTE>(g);
    p[4 * i + 2] = static_cast<BYTE>(b);
    p[4 * i + 3] = 0;
}

// Palette tables by entry count: 2 entries in 8 bytes, 16 entries in 64 bytes, and 256 entries in
// 1024 bytes.
struct TPalettes {
    BYTE m_mono[8]{};
    BYTE m_monoInverse[8]{};
    BYTE m_gray16[64]{};
    BYTE m_inverseGray16[64]{};
    TPalette256 m_gray256{};
    TPalette256 m_inverseGray256{};
    BYTE m_nature16[64]{};
    TPalette256 m_nature256{};

    TPalettes() {
        PutEntry(m_mono, 0, 0, 0, 0);
        PutEntry(m_mono, 1, 255, 255, 255);
        PutEntry(m_monoInverse, 0, 255, 255, 255);
        PutEntry(m_monoInverse, 1, 0, 0, 0);
        for (int i = 0; i < 16; ++i) {
            // The factor 17 spreads indexes 0 to 15 evenly over 0 to 255, since 17 x 15 = 255.
            PutEntry(m_gray16, i, 17 * i, 17 * i, 17 * i);
            PutEntry(m_inverseGray16, i, 17 * (15 - i), 17 * (15 - i), 17 * (15 - i));
        }
        for (int i = 0; i < 256; ++i) {
            PutEntry(m_gray256.data(), i, i, i, i);
            PutEntry(m_inverseGray256.data(), i, 255 - i, 255 - i, 255 - i);
        }
        static const BYTE nature16[16][3] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
            {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 16; ++i)
            PutEntry(m_nature16, i, nature16[i][0], nature16[i][1], nature16[i][2]);
        static const BYTE low[10][3] = {
            {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
        static const BYTE high[10][3] = {
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
        BYTE* n = m_nature256.data();
        for (int i = 0; i < 10; ++i)
            PutEntry(n, i, low[i][0], low[i][1], low[i][2]);
        // Entries 10 to 245 form a colour cube. The first value is (i % 8) x 32, the second ((i /
        // 8) % 8) x 32 and the third (i / 64) x 64. For example, i = 245 gives 160, 192, 192.
        for (int i = 10; i < 246; ++i)
            PutEntry(n, i, (i % 8) * 32, ((i / 8) % 8) * 32, (i / 64) * 64);
        for (int i = 0; i < 10; ++i)
            PutEntry(n, 246 + i, high[i][0], high[i][1], high[i][2]);
    }
};

// Built once, on the first call, as a function-local static. Every pointer handed out below stays
// valid for the rest of the program.
const TPalettes& Palettes() {
    static const TPalettes palettes;
    return palettes;
}

} // namespace

int CPaletteService::GetPaletteCount(int bits) {
    return ColourCount(bits);
}

// Kinds 0 to 2 select gray, fixed-colour and inverse gray tables, except at 1 bit, where kinds 0
// and 1 both give black-then-white. Any other kind or depth yields null.
const BYTE* CPaletteService::GetPalette(int kind, int bits) {
    const TPalettes& p = Palettes();
    switch (bits) {
    case 1:
        return kind == 0 || kind == 1 ? p.m_mono : kind == 2 ? p.m_monoInverse : nullptr;
    case 4:
        return kind == 0   ? p.m_gray16
               : kind == 1 ? p.m_nature16
               : kind == 2 ? p.m_inverseGray16
                           : nullptr;
    case 8:
        return kind == 0   ? p.m_gray256.data()
               : kind == 1 ? p.m_nature256.data()
               : kind == 2 ? p.m_inverseGray256.data()
                           : nullptr;
    default:
        return nullptr;
    }
}

const BYTE* CPaletteService::GetMonoPalette() {
    return Palettes().m_mono;
}

const BYTE* CPaletteService::GetMonoPaletteInverse() {
    return Palettes().m_monoInverse;
}

// Returns 1 only if each of the depth's entries has three equal colour bytes and a zero fourth
// byte. The caller must pass that many entries. Depths above 8 and a null palette give 0.
int CPaletteService::IsGrayPalette(const BYTE* palette, int bits) {
    if (bits > 8 || !palette)
        return 0;
    const int count = GetPaletteCount(bits);
    for (int i = 0; i < count; ++i) {
        const BYTE* e = palette + 4 * i;
        if (e[0] != e[1] || e[1] != e[2] || e[3] != 0)
            return 0;
    }
    return 1;
}

// ---- CImgNode ----

CImgNode::CImgNode() = default;

CImgNode::CImgNode(DWORD key) {
    m_Head.m_dwKey = key;
}

CImgNode::~CImgNode() {
    Empty();
}

// Rows are packed to whole bytes with no further alignment. A negative height counts as its
// magnitude and a negative width as 0, yet a row is at least one byte. For example, width 10 at 4
// bits gives (40 + 7) / 8 = 5 bytes per row, so height -3 gives 15 bytes. The arithmetic is done
// in 64 bits.
std::size_t CImgNode::GetImageSize(int width, int height, int bits) {
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24)
        return 0;
    if (height == 0)
        return 0;
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    const std::int64_t w = width < 0 ? 0 : width;
    const std::int64_t row = std::max<std::int64_t>(1, (w * bits + 7) / 8);
    return static_cast<std::size_t>(rows * row);
}

// Measures with the advance as the width.
std::size_t CImgNode::GetImageSize() const {
    return GetImageSize(m_Head.m_nAdvance, m_Head.m_wHeight, m_Head.m_bBitCount);
}

// Empties first, so a refused request leaves the node empty. The width must fit the signed 16-bit
// advance and the height's magnitude must fit 16 bits. When given, pixels must hold the full
// computed size. The palette pointer is stored, not copied. Depths without palette entries keep
// none.
int CImgNode::Create(int width, int height, int bits, const BYTE* pixels, const BYTE* palette) {
    Empty();
    const std::size_t size = GetImageSize(width, height, bits);
    if (size == 0 || width > 0x7FFF || height > 0xFFFF || height < -0xFFFF)
        return 0;
    m_pBuffer = DibAlloc(size);
    if (!m_pBuffer)
        return 0;
    m_nBuffSize = size;
    if (pixels)
        std::memcpy(m_pBuffer, pixels, size);
    else
        std::memset(m_pBuffer, 0, size);
    m_Head.m_nAdvance = static_cast<std::int16_t>(width);
    m_Head.m_wBuffWidth = static_cast<WORD>(width);
    m_Head.m_wHeight = static_cast<WORD>(height < 0 ? -height : height);
    m_Head.m_bBitCount = static_cast<BYTE>(bits);
    if (CPaletteService::GetPaletteCount(bits) == 0)
        m_pPalette = nullptr;
    else
        m_pPalette = palette ? palette : CPaletteService::GetPalette(0, bits);
    return 1;
}

// Returns null instead of a node whose Create failed.
CImgNode* CImgNode::CreateNew(int width, int height, int bits, const BYTE* pixels,
                              const BYTE* palette) {
    auto* node = new CImgNode();
    if (!node->Create(width, height, bits, pixels, palette)) {
        delete node;
        return nullptr;
    }
    return node;
}

// A length of all ones leaves the block's size unchecked by this call.
void CImgNode::AttachDib(BYTE* block) {
    AttachDib(block, static_cast<std::size_t>(-1));
}

// Keeps the node's key across the Empty. The pixels stay in the CDibNode, so the node's own buffer
// remains null. The palette points into that store. The advance is not set here.
void CImgNode::AttachDib(BYTE* block, std::size_t length) {
    const DWORD key = m_Head.m_dwKey;
    Empty();
    m_Head.m_dwKey = key;
    auto* store = new CDibNode();
    const int width = store->Attach(block, length) ? store->GetWidth() : -1;
    const LONG height = store->GetHeight();
    if (width < 0 || width > 0xFFFF || height > 0xFFFF || height < -0xFFFF) {
        delete store; // frees the block with it
        return;
    }
    m_pDibNode = store;
    m_Head.m_wBuffWidth = static_cast<WORD>(width);
    m_Head.m_wHeight = static_cast<WORD>(height < 0 ? -height : height);
    m_Head.m_bBitCount = static_cast<BYTE>(store->GetBitCount());
    m_pPalette = store->GetPalette();
}

// Empty resets the whole header. A decoder that loaded nothing still ends up deleted by the final
// Empty, because no store was attached.
void CImgNode::ImportJpgGifData(const BYTE* data, std::size_t length) {
    Empty();
    m_pDecoder = new CPictureDecoder();
    BYTE* block = nullptr;
    std::size_t size = 0;
    if (m_pDecoder->LoadPicture(data, length))
        block = m_pDecoder->SaveAsDib(&size);
    CPictureDecoder* decoder = m_pDecoder;
    m_pDecoder = nullptr; // AttachDib empties the node; the decoder stays with it
    if (block)
        AttachDib(block, size);
    m_pDecoder = decoder;
    // Only AttachDib fills the buffer width, so this copies it into the advance that GetImageSize
    // and MapToUnderLineIndex read.
    m_Head.m_nAdvance = static_cast<std::int16_t>(m_Head.m_wBuffWidth);
    if (!m_pDibNode)
        Empty();
}

// Takes the other node's buffer and borrowed palette pointer. The other node keeps its header, its
// store and its decoder.
void CImgNode::Attach(CImgNode* other) {
    if (!other || other == this)
        return;
    Empty();
    m_Head = other->m_Head;
    m_pBuffer = other->m_pBuffer;
    m_nBuffSize = other->m_nBuffSize;
    m_pPalette = other->m_pPalette;
    other->m_pBuffer = nullptr;
    other->m_nBuffSize = 0;
    other->m_pPalette = nullptr;
}

// Copies only nodes that own a plain buffer, with no store and no decoder. The pixel bytes are
// duplicated, but the palette pointer is shared. A self-copy just reports whether it would
// qualify.
int CImgNode::CopyOf(const CImgNode& other) {
    if (&other == this)
        return m_pBuffer && !m_pDibNode && !m_pDecoder ? 1 : 0;
    Empty();
    if (!other.m_pBuffer || other.m_nBuffSize == 0 || other.m_pDibNode || other.m_pDecoder)
        return 0;
    m_pBuffer = DibAlloc(other.m_nBuffSize);
    if (!m_pBuffer)
        return 0;
    std::memcpy(m_pBuffer, other.m_pBuffer, other.m_nBuffSize);
    m_nBuffSize = other.m_nBuffSize;
    m_Head = other.m_Head;
    m_pPalette = other.m_pPalette;
    return 1;
}

// The buffer is cleared before Empty, so it is handed out instead of freed. The node ends fully
// reset.
BYTE* CImgNode::Detach() {
    BYTE* buffer = m_pBuffer;
    m_pBuffer = nullptr;
    m_nBuffSize = 0;
    Empty();
    return buffer;
}

// The node now holds the given pixels and frees them with DibFree on the next Empty or SetBuffer.
// Their size is taken from the header's buffer width, height and depth.
void CImgNode::SetBuffer(BYTE* pixels) {
    if (pixels == m_pBuffer)
        return;
    DibFree(m_pBuffer);
    if (m_pDibNode) {
        // The palette pointed into the store's colour table.
        delete m_pDibNode;
        m_pDibNode = nullptr;
        m_pPalette = CPaletteService::GetPalette(0, m_Head.m_bBitCount);
    }
    m_pBuffer = pixels;
    m_nBuffSize =
        pixels ? GetImageSize(m_Head.m_wBuffWidth, m_Head.m_wHeight, m_Head.m_bBitCount) : 0;
}

// Also clears the key and the band settings held in the header.
void CImgNode::Empty() {
    DibFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBuffSize = 0;
    delete m_pDibNode;
    m_pDibNode = nullptr;
    delete m_pDecoder;
    m_pDecoder = nullptr;
    m_Head = tagImgHead{};
}

void CImgNode::SetUnderLineBand(BYTE first, BYTE middle, BYTE last, BYTE start, BYTE rows) {
    m_Head.m_bBandFirst = first;
    m_Head.m_bBandMiddle = middle;
    m_Head.m_bBandLast = last;
    m_Head.m_bBandStart = start;
    m_Head.m_bBandRows = rows;
}

// Reads pixels packed like GetImageSize rows, 1-bit pixels most significant bit first and 4-bit
// pixels high nibble first. byteAt returns 0 for any pixel lying past the buffer's recorded size.
DWORD CImgNode::GetPixelSelf(int col, int row) const {
    if (!m_pBuffer || row < 0 || row >= m_Head.m_wHeight || col < 0 || col >= m_Head.m_wBuffWidth)
        return 0;
    const std::size_t width = m_Head.m_wBuffWidth;
    const std::size_t c = static_cast<std::size_t>(col), r = static_cast<std::size_t>(row);
    auto byteAt = [&](std::size_t offset, std::size_t count) -> const BYTE* {
        return offset + count <= m_nBuffSize ? m_pBuffer + offset : nullptr;
    };
    switch (m_Head.m_bBitCount) {
    case 1: {
        const BYTE* p = byteAt(r * ((width + 7) / 8) + c / 8, 1);
        return p ? ((*p & (0x80 >> (c % 8))) ? 1 : 0) : 0;
    }
    case 4: {
        const BYTE* p = byteAt(r * ((width + 1) / 2) + c / 2, 1);
        return p ? (c % 2 == 0 ? *p >> 4 : *p & 0x0F) : 0;
    }
    case 8: {
        const BYTE* p = byteAt(c + r * width, 1);
        return p ? *p : 0;
    }
    case 16: {
        const BYTE* p = byteAt(2 * (c + r * width), 2);
        if (!p)
            return 0;
        const DWORD v = GetU16(p);
        const DWORD blue = v & 0x1F, green = (v >> 5) & 0x1F, red = (v >> 10) & 0x1F;
        // The 16-bit value is read as 5 bits each with blue lowest. Each channel is scaled by 8
        // and red is placed in the low byte. For example, 0x7C00 gives 248 for red.
        return (red * 8) | ((green * 8) << 8) | ((blue * 8) << 16);
    }
    case 24: {
        const BYTE* p = byteAt(3 * (c + r * width), 3);
        return p ? DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) : 0;
    }
    case 32: {
        const BYTE* p = byteAt(4 * (c + r * width), 4);
        return p ? GetU32(p) : 0;
    }
    default:
        return 0;
    }
}

// Columns at or beyond the advance past the origin keep their value. Inside the band, the first
// and last rows use their own levels and other rows use the middle level. A value below the level,
// or zero, is raised to it. For example, with start 10 and 3 rows, rows 10, 11 and 12 get the
// first, middle and last levels. Outside the band, negative columns give 0.
DWORD CImgNode::MapToUnderLineIndex(int col, int row, DWORD value) const {
    if (col - m_Head.m_nOriginX >= m_Head.m_nAdvance)
        return value;
    const int start = m_Head.m_bBandStart, rows = m_Head.m_bBandRows;
    if (row >= start && row < start + rows) {
        BYTE level = m_Head.m_bBandMiddle;
        if (row == start)
            level = m_Head.m_bBandFirst;
        else if (row == start + rows - 1)
            level = m_Head.m_bBandLast;
        return (value == 0 || value < level) ? level : value;
    }
    return col < 0 ? 0 : value;
}

// Depths up to 8 go through the band and then the palette. Deeper pixels return the value from
// GetPixelSelf unchanged. A node without its own buffer asks its store.
COLORREF CImgNode::GetPixel(int col, int row) {
    if (!m_pBuffer)
        return m_pDibNode ? m_pDibNode->GetPixel(col, row) : 0;
    DWORD v = GetPixelSelf(col, row);
    if (m_Head.m_bBitCount > 8)
        return v;
    if (m_Head.m_bBandRows)
        v = MapToUnderLineIndex(col, row, v);
    if (!m_pPalette)
        return v;
    // A band level can exceed a small palette: keep to its last entry.
    const DWORD count = static_cast<DWORD>(CPaletteService::GetPaletteCount(m_Head.m_bBitCount));
    if (v >= count)
        v = count - 1;
    return GetU32(m_pPalette + 4 * v);
}

// Swaps the two nibbles of every byte, for example 0x3A becomes 0xA3. The count is bounded by both
// the computed size and the buffer.
void CImgNode::SwapNib() {
    const std::size_t n = std::min(GetImageSize(), m_nBuffSize);
    for (std::size_t i = 0; i < n; ++i)
        m_pBuffer[i] = static_cast<BYTE>((m_pBuffer[i] << 4) | (m_pBuffer[i] >> 4));
}

// ---- CMemDC ----

CMemDC::CMemDC() {
    Init();
}

CMemDC::~CMemDC() {
    Release();
}

// Drops any earlier pair first. The memory context is made compatible with the display context.
// The result reflects only the memory context.
int CMemDC::Init() {
    Release();
    m_hSystemDC = plat::CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    m_hMemDC = plat::CreateCompatibleDC(m_hSystemDC);
    return m_hMemDC ? 1 : 0;
}

// Deletes the memory context before the display context it was made from, then nulls both handles
// so that a repeated call does nothing.
void CMemDC::Release() {
    if (m_hMemDC)
        plat::DeleteDC(m_hMemDC);
    if (m_hSystemDC)
        plat::DeleteDC(m_hSystemDC);
    m_hMemDC = nullptr;
    m_hSystemDC = nullptr;
}
