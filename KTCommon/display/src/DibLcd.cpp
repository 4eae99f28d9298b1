// Emulated unit screens: sizing of the back buffer and device bitmap, pixel
// writes, fills, inversion, image drawing, the blend palette, scrolling and
// the copy to a window.
//
// The blend palette turns an outline glyph's 8-bit coverage into colour:
// entry i mixes text and background as (text x i + background x (255 - i)) /
// 255 per channel, so coverage 0 is the background (and is skipped when
// drawing, leaving what lies under the glyph) and 255 the text colour.
#include "KTCommon/DibLcd.h"

#include "KTCommon/ImgNode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

using namespace ktdib;

namespace {

constexpr std::size_t HEADER8_LENGTH = 1078;

int Abs(int v) {
    return v < 0 ? -v : v;
}

int Sum(COLORREF c) {
    return plat::GetRValue(c) + plat::GetGValue(c) + plat::GetBValue(c);
}

WORD To555(COLORREF c) {
    return static_cast<WORD>(((plat::GetRValue(c) >> 3) << 10) | ((plat::GetGValue(c) >> 3) << 5) |
                             (plat::GetBValue(c) >> 3));
}

/// The store's bytes of one pixel (1, 2 or 3), from its bit count.
int PixelBytes(CDibNode* store) {
    return store->GetBitCount() / 8;
}

/// Writes the store value v into the pixel at p, `Bytes` bytes, low byte first.
template <int Bytes> void PutStored(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    if constexpr (Bytes >= 2)
        p[1] = static_cast<BYTE>(v >> 8);
    if constexpr (Bytes >= 3)
        p[2] = static_cast<BYTE>(v >> 16);
}

/// Writes n pixels of the store value v from p on: the first pixel by bytes, then the filled
/// part copied onto what follows it, doubling each time (a long run is a few copies).
void FillStored(BYTE* p, int n, DWORD v, int bytes) {
    if (n <= 0)
        return;
    if (bytes == 1) {
        std::memset(p, static_cast<BYTE>(v), static_cast<std::size_t>(n));
        return;
    }
    if (bytes == 2)
        PutStored<2>(p, v);
    else
        PutStored<3>(p, v);
    const std::size_t total = static_cast<std::size_t>(n) * static_cast<std::size_t>(bytes);
    for (std::size_t done = static_cast<std::size_t>(bytes); done < total;) {
        const std::size_t step = std::min(done, total - done);
        std::memcpy(p + done, p, step);
        done += step;
    }
}

// The 8-bit standard header: a 1 x 1 display bitmap converted to 8 bits, its
// colour table replaced by the gray ramp; made once per process.
const BYTE* Header8() {
    static const std::array<BYTE, HEADER8_LENGTH> header = [] {
        std::array<BYTE, HEADER8_LENGTH> h{};
        CDdbImage ddb;
        BYTE* block =
            ddb.Create(1, 1, 1) ? CDdbImage::BitmapToDib(ddb.GetBitmap(), 8, nullptr) : nullptr;
        if (block) {
            std::memcpy(h.data(), block, HEADER8_LENGTH);
            DibFree(block);
        } else {
            PutFileHeader(h.data(), HEADER8_LENGTH + 4, HEADER8_LENGTH);
            PutInfoHeader(h.data() + FILE_HEADER_SIZE, 1, 1, 8, 4);
        }
        for (int i = 0; i < 256; ++i) {
            BYTE* e = h.data() + PLAIN_HEADERS_SIZE + 4 * i;
            e[0] = e[1] = e[2] = static_cast<BYTE>(i);
            e[3] = 0;
        }
        return h;
    }();
    return header.data();
}

// The 16- and 24-bit headers: the 8-bit one's first 54 bytes with the bit
// count changed. Their rows follow the 54 bytes directly, so the data offset
// says 54 (the 8-bit header's 1078 would point past a colour table they lack).
const BYTE* HeaderWithoutTable(int bits) {
    auto make = [](int b) {
        std::array<BYTE, PLAIN_HEADERS_SIZE> h{};
        std::memcpy(h.data(), Header8(), PLAIN_HEADERS_SIZE);
        PutU32(h.data() + FH_OFFBITS, static_cast<DWORD>(PLAIN_HEADERS_SIZE));
        PutU16(h.data() + FILE_HEADER_SIZE + IH_BITCOUNT, static_cast<WORD>(b));
        PutU32(h.data() + FILE_HEADER_SIZE + IH_CLRUSED, 0);
        PutU32(h.data() + FILE_HEADER_SIZE + 36, 0);
        return h;
    };
    static const std::array<BYTE, PLAIN_HEADERS_SIZE> h16 = make(16);
    static const std::array<BYTE, PLAIN_HEADERS_SIZE> h24 = make(24);
    return bits == 16 ? h16.data() : h24.data();
}

// An image whose palette is the screen's blend palette for one drawing call.
class CBlendScope {
public:
    CBlendScope(CImgNode* image, const BYTE* blend)
        : m_image(image), m_saved(image->GetPalette()),
          m_active(blend != nullptr && image->IsFontTTF()) {
        if (m_active)
            image->SetPalette(blend);
    }
    ~CBlendScope() {
        if (m_active)
            m_image->SetPalette(m_saved);
    }
    bool Active() const { return m_active; }

private:
    CImgNode* m_image;
    const BYTE* m_saved;
    bool m_active;
};

/// Reads an image's colours as CImgNode::GetPixel does, straight from the buffer for the
/// packed 1-bit and 8-bit images without an underline band (every glyph of the bitmap fonts
/// and the outline font), through GetPixel for the others. Made after the blend palette is
/// in place.
class CPixelReader {
public:
    explicit CPixelReader(CImgNode* image)
        : m_image(image), m_bits(image->GetBuffer()), m_size(image->GetBufferSize()),
          m_palette(image->GetPalette()), m_bitCount(image->GetBitCount()) {
        m_width = image->GetBuffWidth();
        m_height = image->GetHeight();
        m_direct =
            m_bits && image->GetHead()->m_bBandRows == 0 && (m_bitCount == 1 || m_bitCount == 8);
        m_rowBytes = static_cast<std::size_t>(m_bitCount == 1 ? (m_width + 7) / 8 : m_width);
    }
    /// The colour at (col, row); index 0's outside the buffer (a blended glyph reads on to
    /// its advance).
    COLORREF At(int col, int row) const {
        if (!m_direct)
            return m_image->GetPixel(col, row);
        if (col < 0 || col >= m_width || row < 0 || row >= m_height)
            return Colour(0);
        if (m_bitCount == 1)
            return Colour(Bit(col, row));
        const std::size_t offset =
            static_cast<std::size_t>(row) * m_rowBytes + static_cast<std::size_t>(col);
        return Colour(offset < m_size ? m_bits[offset] : 0);
    }
    /// True for a 1-bit image read from its buffer (Bit serves it).
    bool DirectMono() const { return m_direct && m_bitCount == 1; }
    /// The bit at (col, row) of a 1-bit image, a pixel of the image; 0 past the buffer's end.
    int Bit(int col, int row) const {
        const std::size_t offset =
            static_cast<std::size_t>(row) * m_rowBytes + static_cast<std::size_t>(col) / 8;
        return offset < m_size ? (m_bits[offset] >> (7 - col % 8)) & 1 : 0;
    }
    /// Whether the bits of a row of a 1-bit image from column `from` up to `to` (not included)
    /// hold a value whose `ink` is set (ink[0] for a 0 bit, ink[1] for a 1); bits past the
    /// buffer's end read 0. Read a byte at a time: most rows of a glyph have no ink.
    bool RowHasInk(int row, int from, int to, const bool ink[2]) const {
        if (ink[0] == ink[1])
            return ink[0] && from < to;
        for (int col = from; col < to;) {
            const std::size_t offset =
                static_cast<std::size_t>(row) * m_rowBytes + static_cast<std::size_t>(col) / 8;
            const int bit = col % 8, n = std::min(8 - bit, to - col);
            const unsigned value = offset < m_size ? m_bits[offset] : 0u;
            // Column c of a byte is its bit 7 - c % 8.
            const unsigned mask = (0xFFu >> bit) & (0xFFu << (8 - bit - n));
            if ((ink[1] ? value : ~value) & mask)
                return true;
            col += n;
        }
        return false;
    }
    /// The colour of a pixel value.
    COLORREF Colour(DWORD index) const { return m_palette ? GetU32(m_palette + 4 * index) : index; }

private:
    CImgNode* m_image;
    const BYTE* m_bits;
    std::size_t m_size;
    const BYTE* m_palette;
    int m_bitCount;
    int m_width = 0, m_height = 0;
    bool m_direct = false;
    std::size_t m_rowBytes = 0;
};

} // namespace

// ---- CDibLcd ----

CDibLcd::~CDibLcd() {
    DibFree(m_pBlendPalette);
}

CDibLcd* CDibLcd::Create(int width, int height, int type) {
    CDibLcd* lcd = nullptr;
    switch (type) {
    case 0:
        lcd = new CMonoLcd();
        break;
    case 1:
        lcd = new CGray16Lcd();
        break;
    case 2:
        lcd = new CGray256Lcd();
        break;
    case 5:
        lcd = new CL15ColorLcd();
        break;
    case 7:
        lcd = new CT24ColorLcd();
        break;
    default:
        return nullptr;
    }
    if (!lcd->OnSize(width, height)) {
        delete lcd;
        return nullptr;
    }
    return lcd;
}

int CDibLcd::SizeStore(int width, int height, int bits, std::size_t headerLength) {
    const int w = Abs(width), h = Abs(height);
    const std::int64_t length = Stride(w, bits) * h;
    if (length <= 3 || w > MAX_SIDE || h > MAX_SIDE)
        return 0;
    if (!m_Ddb.Create(w, h, 1))
        return 0;
    BYTE* block = DibAlloc(headerLength + static_cast<std::size_t>(length));
    if (!block) {
        Release();
        return 0;
    }
    std::memcpy(block, GetStdDibHeader(), headerLength);
    BYTE* info = block + FILE_HEADER_SIZE;
    PutI32(info + IH_WIDTH, w);
    PutI32(info + IH_HEIGHT, -h);
    PutU32(info + IH_SIZEIMAGE, static_cast<DWORD>(length));
    PutU32(block + FH_SIZE, static_cast<DWORD>(headerLength + static_cast<std::size_t>(length)));
    Store()->Attach(block);
    Changed(); // the new pixels are not initialised
    return 1;
}

int CDibLcd::GetWidth() {
    return Abs(Store()->GetWidth());
}

int CDibLcd::GetHeight() {
    return Abs(Store()->GetHeight());
}

int CDibLcd::IsReady() {
    return Store()->IsReady();
}

COLORREF CDibLcd::GetPixel(int x, int y) {
    return Store()->GetPixel(x, y);
}

BYTE* CDibLcd::PixelRow(int y) {
    CDibNode* s = Store();
    const int h = Abs(s->GetHeight());
    const int row = s->GetHeight() < 0 ? y : h - 1 - y;
    return s->GetImgData() + static_cast<std::size_t>(row) *
                                 static_cast<std::size_t>(Stride(s->GetWidth(), s->GetBitCount()));
}

bool CDibLcd::ClipCorners(int& left, int& top, int& right, int& bottom) {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    const int w = GetWidth(), h = GetHeight();
    if (!IsReady() || bottom < 0 || top >= h || right < 0 || left >= w)
        return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w);
    bottom = std::min(bottom, h);
    return left < right && top < bottom;
}

bool CDibLcd::ClipFill(int& x, int& y, int& w, int& h) {
    const int sw = GetWidth(), sh = GetHeight();
    if (!IsReady() || y + h < 0 || y >= sh || x + w < 0 || x >= sw)
        return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, sw - x);
    h = std::min(h, sh - y);
    return w > 0 && h > 0;
}

void CDibLcd::SetPixel(int x, int y, COLORREF colour) {
    Store()->SetPixel(x, y, AdjustColor(colour));
    Changed();
}

void CDibLcd::Clear(int x, int y, int w, int h, COLORREF colour) {
    if (!ClipFill(x, y, w, h))
        return;
    const DWORD value = StoreValue(colour);
    const bool whole = x == 0 && y == 0 && w == GetWidth() && h == GetHeight();
    // A screen filled whole with this value and not written since is left as it is: the panes
    // clear their screen where they start a page and again where its drawing starts.
    if (!(whole && m_bUniform && m_dwUniform == value)) {
        const int bytes = PixelBytes(Store());
        for (int r = y; r < y + h; ++r)
            FillStored(PixelRow(r) + static_cast<std::ptrdiff_t>(x) * bytes, w, value, bytes);
    }
    Changed();
    if (whole) {
        m_bUniform = true;
        m_dwUniform = value;
    }
}

void CDibLcd::FillRow(BYTE* row, int x, int n, COLORREF colour) {
    const int bytes = PixelBytes(Store());
    FillStored(row + static_cast<std::ptrdiff_t>(x) * bytes, n, StoreValue(colour), bytes);
}

void CDibLcd::InverseRect(int left, int top, int right, int bottom, int) {
    if (!ClipCorners(left, top, right, bottom))
        return;
    CDibNode* s = Store();
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c)
            s->SetPixel(c, r, ~s->GetPixel(c, r) & 0x00FFFFFF);
    Changed();
}

void CDibLcd::SetColors(COLORREF text, COLORREF background) {
    const COLORREF t = AdjustColor(text), b = AdjustColor(background);
    const bool changed = t != m_crText || b != m_crBk;
    m_crBk = b;
    m_crText = t;
    if (!changed && m_pBlendPalette)
        return;
    if (!m_pBlendPalette)
        m_pBlendPalette = DibAlloc(1024);
    if (!m_pBlendPalette)
        return;
    // The palette for these colours is made when it is first read: the colours change for
    // every run of selected text drawn, and most glyphs are not blended.
    m_bBlendStale = true;
}

const BYTE* CDibLcd::GetBlendPalette() {
    if (!m_pBlendPalette || !m_bBlendStale)
        return m_pBlendPalette;
    m_bBlendStale = false;
    const COLORREF t = m_crText, b = m_crBk;
    for (int i = 0; i < 256; ++i) {
        auto mix = [i](BYTE tc, BYTE bc) {
            return static_cast<BYTE>((tc * i + bc * (255 - i)) / 255);
        };
        BYTE* e = m_pBlendPalette + 4 * i;
        e[0] = mix(plat::GetRValue(t), plat::GetRValue(b));
        e[1] = mix(plat::GetGValue(t), plat::GetGValue(b));
        e[2] = mix(plat::GetBValue(t), plat::GetBValue(b));
        e[3] = 0;
        m_BlendStored[i] = StoreValue(GetU32(e));
    }
    return m_pBlendPalette;
}

void CDibLcd::Clear() {
    Clear(0, 0, GetWidth(), GetHeight(), m_crBk);
}

void CDibLcd::DrawImage(int x, int y, int w, int h, CImgNode* image, int sx, int sy) {
    if (!image || !IsReady())
        return;
    const bool mono = image->GetBitCount() == 1;
    if (mono && m_crText == m_crBk)
        return;
    CBlendScope blend(image, mono || !image->IsFontTTF() ? nullptr : GetBlendPalette());
    int limit = image->GetBuffWidth();
    int first = 0;
    bool band = false;
    if (blend.Active()) {
        // Coverage reaches the full advance; an underline band starts at the
        // origin so that it runs under the whole advance from the pen.
        w = std::max(w, image->GetAdvance());
        limit = w;
        band = image->GetHead()->m_bBandRows != 0;
        if (band)
            first = image->GetOriginX();
    }
    // The rows and columns that land on the screen and have image pixels (a band may read left
    // of the image), found once: the pixels are then written as runs of one colour, a fill
    // each, not as one screen lookup per pixel (a glyph is drawn for every character shown).
    const int screenW = GetWidth(), screenH = GetHeight();
    const int top = std::max({0, -sy, -y});
    const int bottom = std::min({h, image->GetHeight() - sy, screenH - y});
    const int left = std::max({first, band ? first : -sx, -x});
    const int right = std::min({w, limit - sx, screenW - x});
    if (left >= right || top >= bottom)
        return; // wholly off the screen (a line's glyphs past the pane's edge)
    if (blend.Active() && !band && DrawBlendedGlyph(x, y, image, sx, sy, top, bottom, left, right))
        return;
    const CPixelReader pixels(image);
    if (pixels.DirectMono()) {
        // A bitmap glyph: the bit values whose colour is black are ink, drawn in runs.
        const bool ink[2] = {pixels.Colour(0) == 0x000000, pixels.Colour(1) == 0x000000};
        for (int i = top; i < bottom; ++i) {
            if (!pixels.RowHasInk(sy + i, sx + left, sx + right, ink))
                continue;
            BYTE* row = nullptr; // found at the row's first ink
            int run = -1;
            for (int j = left; j <= right; ++j) {
                const bool on = j < right && ink[pixels.Bit(sx + j, sy + i)];
                if (on && run < 0) {
                    run = j;
                } else if (!on && run >= 0) {
                    if (!row)
                        row = PixelRow(y + i);
                    FillRow(row, x + run, j - run, m_crText);
                    Changed();
                    run = -1;
                }
            }
        }
        return;
    }
    for (int i = top; i < bottom; ++i) {
        BYTE* row = PixelRow(y + i);
        int runStart = 0, runLength = 0;
        COLORREF runColour = 0;
        const auto flush = [&] {
            if (runLength > 0) {
                FillRow(row, x + runStart, runLength, runColour);
                Changed();
            }
            runLength = 0;
        };
        for (int j = left; j < right; ++j) {
            const COLORREF c = pixels.At(sx + j, sy + i);
            // A 1-bit image draws the text colour where it is black; another draws its own
            // colours, but a blended glyph leaves the background under its empty pixels.
            const bool draw = mono ? c == 0x000000 : !(blend.Active() && c == m_crBk);
            const COLORREF colour = mono ? m_crText : c;
            if (!draw) {
                flush();
                continue;
            }
            if (runLength > 0 && colour != runColour)
                flush();
            if (runLength == 0) {
                runStart = j;
                runColour = colour;
            }
            ++runLength;
        }
        flush();
    }
}

bool CDibLcd::DrawBlendedGlyph(int x, int y, CImgNode* image, int sx, int sy, int top, int bottom,
                               int left, int right) {
    const BYTE* bits = image->GetBuffer();
    if (!bits || image->GetBitCount() != 8 || image->GetPalette() != m_pBlendPalette)
        return false;
    const int bytes = PixelBytes(Store());
    const auto draw = [&](auto pixelBytes) {
        constexpr int B = decltype(pixelBytes)::value;
        // Each row's coverage bytes are read straight from the buffer; columns past its width
        // (the advance reaches beyond it) or its end read 0, as the pixel reader does. A byte
        // whose blended colour is the background leaves the screen's pixel as it is. What the
        // loop reads is held in locals: the pixel writes could alias any member.
        const std::size_t rowBytes = image->GetBuffWidth(), size = image->GetBufferSize();
        const COLORREF bk = m_crBk;
        const BYTE* const palette = m_pBlendPalette;
        const DWORD* const stored = m_BlendStored;
        BYTE* out = PixelRow(y + top) + static_cast<std::ptrdiff_t>(x) * B;
        const std::ptrdiff_t step =
            bottom - top > 1 ? PixelRow(y + top + 1) - PixelRow(y + top) : 0;
        bool drawn = false;
        for (int i = top; i < bottom; ++i, out += step) {
            const std::size_t start = static_cast<std::size_t>(sy + i) * rowBytes;
            const BYTE* src = bits + start;
            const int avail =
                start >= size ? 0 : static_cast<int>(std::min(rowBytes, size - start));
            // Columns before `split` read the buffer; the rest read 0.
            const int split = std::clamp(avail - sx, left, right);
            for (int j = left; j < split; ++j) {
                const BYTE index = src[sx + j];
                if (GetU32(palette + 4 * index) == bk)
                    continue;
                PutStored<B>(out + static_cast<std::ptrdiff_t>(j) * B, stored[index]);
                drawn = true;
            }
            if (split < right && GetU32(palette) != bk) {
                for (int j = split; j < right; ++j)
                    PutStored<B>(out + static_cast<std::ptrdiff_t>(j) * B, stored[0]);
                drawn = true;
            }
        }
        if (drawn)
            Changed();
    };
    switch (bytes) {
    case 1:
        draw(std::integral_constant<int, 1>{});
        return true;
    case 2:
        draw(std::integral_constant<int, 2>{});
        return true;
    case 3:
        draw(std::integral_constant<int, 3>{});
        return true;
    default:
        return false;
    }
}

void CDibLcd::DrawImage(int x, int y, int w, int h, CImgNode* image, int sx, int sy, int zoom) {
    if (zoom <= 1) {
        DrawImage(x, y, w, h, image, sx, sy);
        return;
    }
    if (!image)
        return;
    const bool mono = image->GetBitCount() == 1;
    CBlendScope blend(image, mono || !image->IsFontTTF() ? nullptr : GetBlendPalette());
    for (int r = 0; sy + r < image->GetHeight() && r * zoom < h && y + r * zoom < GetHeight();
         ++r) {
        if (sy + r < 0)
            continue;
        for (int c = 0; sx + c < image->GetAdvance() && c * zoom < w && x + c * zoom < GetWidth();
             ++c) {
            if (sx + c < 0)
                continue;
            const COLORREF colour = image->GetPixel(sx + c, sy + r);
            if (mono) {
                if (colour == 0x000000)
                    Clear(x + c * zoom, y + r * zoom, zoom, zoom, m_crText);
            } else {
                Clear(x + c * zoom, y + r * zoom, zoom, zoom, colour);
            }
        }
    }
}

void CDibLcd::DrawImage(int x, int y, CImgNode* image, CImgNode* mask) {
    if (!image)
        return;
    if (!mask) {
        DrawImage(x, y, image->GetAdvance(), image->GetHeight(), image, 0, 0);
        return;
    }
    const bool mono = image->GetBitCount() == 1;
    CBlendScope blend(image, mono || !image->IsFontTTF() ? nullptr : GetBlendPalette());
    for (int i = 0; i < image->GetHeight() && y + i < GetHeight(); ++i)
        for (int j = 0; j < image->GetAdvance() && x + j < GetWidth(); ++j) {
            if (mask->GetPixel(j, i) != 0x000000)
                continue;
            const COLORREF c = image->GetPixel(j, i);
            if (!mono)
                SetPixel(x + j, y + i, c);
            else if (c == 0x000000)
                SetPixel(x + j, y + i, m_crText);
        }
}

void CDibLcd::StretchDraw(int x, int y, int w, int h, CImgNode* image) {
    if (!image || w <= 0 || h <= 0)
        return;
    const bool mono = image->GetBitCount() == 1;
    const std::int64_t advance = image->GetAdvance(), height = image->GetHeight();
    for (int i = 0; i < h && y + i < GetHeight(); ++i)
        for (int j = 0; j < w && x + j < GetWidth(); ++j) {
            const COLORREF c = image->GetPixel(static_cast<int>(j * advance / w),
                                               static_cast<int>(i * height / h));
            if (!mono)
                SetPixel(x + j, y + i, c);
            else if (c == 0x000000)
                SetPixel(x + j, y + i, m_crText);
        }
}

void CDibLcd::FillRect(int left, int top, int right, int bottom, CImgNode* image) {
    // An image of zero size would never step on: nothing to tile with.
    if (!image || image->GetAdvance() <= 0 || image->GetHeight() <= 0)
        return;
    const int dx = image->GetAdvance(), dy = image->GetHeight();
    // Tiles wholly above or left of the screen draw nothing: start at the first
    // tile that reaches into it, and stop past its far edges.
    int y0 = top, x0 = left;
    if (y0 < 0 && bottom > 0)
        y0 += (-y0) / dy * dy;
    if (x0 < 0 && right > 0)
        x0 += (-x0) / dx * dx;
    const int yEnd = std::min(bottom, GetHeight()), xEnd = std::min(right, GetWidth());
    for (int y = y0; y < yEnd; y += dy)
        for (int x = x0; x < xEnd; x += dx)
            DrawImage(x, y, right - x, bottom - y, image, 0, 0);
}

void CDibLcd::ScrollV(int top, int bottom, int dy) {
    if (top >= bottom || bottom < 0 || dy == 0)
        return;
    top = std::max(top, 0);
    bottom = std::min(bottom, GetHeight());
    if (!IsReady() || top >= GetHeight())
        return;
    CDibNode* s = Store();
    const std::size_t stride =
        static_cast<std::size_t>((GetWidth() * s->GetBitCount() / 8 + 3) / 4 * 4);
    const int height = GetHeight();
    if (dy < 0) {
        for (int r = top; r < bottom; ++r)
            if (r + dy >= 0)
                std::memmove(PixelRow(r + dy), PixelRow(r), stride);
    } else {
        for (int r = bottom - 1; r >= top; --r)
            if (r + dy < height)
                std::memmove(PixelRow(r + dy), PixelRow(r), stride);
    }
    Changed();
}

void CDibLcd::UpdateScreen(HDC dc, int force) {
    HDC own = m_Ddb.GetDC();
    if (own && (force || !m_bDibDrawn)) {
        Store()->Draw(own, 0, 0);
        m_bDibDrawn = 1;
    }
    if (dc && own && dc != own)
        plat::BitBlt(dc, 0, 0, GetWidth(), GetHeight(), own, 0, 0, plat::SRCCOPY);
}

void CDibLcd::Release() {
    m_crText = 0x000000;
    m_crBk = 0xFFFFFF;
    m_bBlendStale = true; // the blend palette follows the default colours too
    Changed();
    Store()->Empty();
}

// ---- 8-bit gray screens ----

int CGray256Lcd::OnSize(int width, int height) {
    return SizeStore(width, height, 8, HEADER8_LENGTH);
}

const BYTE* CGray256Lcd::GetStdDibHeader() {
    return Header8();
}

COLORREF CGray256Lcd::AdjustColor(COLORREF colour) {
    return static_cast<COLORREF>(Sum(colour) / 3) * 0x010101;
}

COLORREF CMonoLcd::AdjustColor(COLORREF colour) {
    return Sum(colour) / 3 < 128 ? 0x000000 : 0xFFFFFF;
}

COLORREF CGray16Lcd::AdjustColor(COLORREF colour) {
    return static_cast<COLORREF>(Sum(colour) / 51) * 0x111111;
}

void CGray256Lcd::SetPixel(int x, int y, COLORREF colour) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight() || !IsReady())
        return;
    PixelRow(y)[x] = static_cast<BYTE>(AdjustColor(colour));
    Changed();
}

DWORD CGray256Lcd::StoreValue(COLORREF colour) {
    return static_cast<BYTE>(AdjustColor(colour));
}

void CGray256Lcd::InverseRect(int left, int top, int right, int bottom, int mode) {
    if (!ClipCorners(left, top, right, bottom))
        return;
    for (int r = top; r < bottom; ++r) {
        BYTE* row = PixelRow(r);
        for (int c = left; c < right; ++c) {
            BYTE& v = row[c];
            if (mode == 1)
                v = v == 0 ? 255 : v == 255 ? 170 : static_cast<BYTE>(255 - v);
            else
                v = static_cast<BYTE>(~v);
        }
    }
    Changed();
}

// ---- 15-bit screen ----

int CL15ColorLcd::OnSize(int width, int height) {
    return SizeStore(width, height, 16, PLAIN_HEADERS_SIZE);
}

const BYTE* CL15ColorLcd::GetStdDibHeader() {
    return HeaderWithoutTable(16);
}

COLORREF CL15ColorLcd::AdjustColor(COLORREF colour) {
    return colour & 0x00F8F8F8;
}

void CL15ColorLcd::SetPixel(int x, int y, COLORREF colour) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight() || !IsReady())
        return;
    PutU16(PixelRow(y) + 2 * x, To555(colour));
    Changed();
}

DWORD CL15ColorLcd::StoreValue(COLORREF colour) {
    return To555(colour);
}

void CL15ColorLcd::InverseRect(int left, int top, int right, int bottom, int mode) {
    if (!ClipCorners(left, top, right, bottom))
        return;
    for (int r = top; r < bottom; ++r) {
        BYTE* row = PixelRow(r);
        for (int c = left; c < right; ++c) {
            BYTE* p = row + 2 * c;
            if (mode == 1) {
                const WORD v = GetU16(p);
                const WORD n = v == 0        ? 0x7FFF
                               : v == 0x7FFF ? 0x56B5
                                             : static_cast<WORD>(v ^ 0x7FFF);
                PutU16(p, n);
            } else {
                p[0] = static_cast<BYTE>(~p[0]);
                p[1] = static_cast<BYTE>(~p[1]);
            }
        }
    }
    Changed();
}

// ---- 24-bit screen ----

int CT24ColorLcd::OnSize(int width, int height) {
    return SizeStore(width, height, 24, PLAIN_HEADERS_SIZE);
}

const BYTE* CT24ColorLcd::GetStdDibHeader() {
    return HeaderWithoutTable(24);
}

void CT24ColorLcd::SetPixel(int x, int y, COLORREF colour) {
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight() || !IsReady())
        return;
    BYTE* p = PixelRow(y) + 3 * x;
    p[0] = plat::GetBValue(colour);
    p[1] = plat::GetGValue(colour);
    p[2] = plat::GetRValue(colour);
    Changed();
}

DWORD CT24ColorLcd::StoreValue(COLORREF colour) {
    const COLORREF c = AdjustColor(colour);
    return plat::GetBValue(c) | static_cast<DWORD>(plat::GetGValue(c)) << 8 |
           static_cast<DWORD>(plat::GetRValue(c)) << 16;
}

void CT24ColorLcd::InverseRect(int left, int top, int right, int bottom, int mode) {
    if (!ClipCorners(left, top, right, bottom))
        return;
    for (int r = top; r < bottom; ++r) {
        BYTE* p = PixelRow(r) + 3 * left;
        for (int c = left; c < right; ++c, p += 3) {
            if (mode != 1) {
                p[0] = static_cast<BYTE>(~p[0]);
                p[1] = static_cast<BYTE>(~p[1]);
                p[2] = static_cast<BYTE>(~p[2]);
                continue;
            }
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            const BYTE v = black ? 255 : white ? 170 : static_cast<BYTE>(255 - p[0]);
            p[0] = p[1] = p[2] = v;
        }
    }
    Changed();
}

void CT24ColorLcd::DumpImageFromDC() {
    BYTE* block = m_Screen.GetBlock();
    if (!block || !m_Ddb.GetBitmap())
        return;
    m_bUniform = false; // the device bitmap's pixels replace the store's
    if (m_Ddb.ExportDib(24, block))
        m_Screen.Attach(m_Screen.Detach()); // the header now says bottom-up rows
}

// ---- CDdbImage ----

CDdbImage::~CDdbImage() {
    Release();
}

int CDdbImage::Create(int width, int height, int compatible) {
    Release();
    if (compatible) {
        CMemDC mem;
        m_hBitmap = plat::CreateCompatibleBitmap(mem.GetSystemDC(), width, height);
    } else {
        m_hBitmap = plat::CreateBitmap(width, height, 1, 1, nullptr);
    }
    return m_hBitmap ? 1 : 0;
}

HDC CDdbImage::GetDC() {
    if (!m_hBitmap)
        return nullptr;
    if (!m_hMemDC) {
        m_hMemDC = plat::CreateCompatibleDC(nullptr);
        if (!m_hMemDC)
            return nullptr;
        m_hOldBitmap = plat::SelectObject(m_hMemDC, m_hBitmap);
    }
    return m_hMemDC;
}

void CDdbImage::ReleaseDC() {
    if (!m_hMemDC)
        return;
    plat::SelectObject(m_hMemDC, m_hOldBitmap);
    plat::DeleteDC(m_hMemDC);
    m_hMemDC = nullptr;
    m_hOldBitmap = nullptr;
}

void CDdbImage::Release() {
    ReleaseDC();
    if (m_hBitmap)
        plat::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
}

HBITMAP CDdbImage::DetachObject() {
    ReleaseDC();
    HBITMAP bitmap = m_hBitmap;
    m_hBitmap = nullptr;
    return bitmap;
}

BYTE* CDdbImage::ExportDib(int bits, BYTE* block) {
    const bool selected = m_hMemDC != nullptr;
    if (selected)
        plat::SelectObject(m_hMemDC, m_hOldBitmap);
    BYTE* result = BitmapToDib(m_hBitmap, bits, block);
    if (selected)
        plat::SelectObject(m_hMemDC, m_hBitmap);
    return result;
}

BYTE* CDdbImage::BitmapToDib(HBITMAP bitmap, int bits, BYTE* block) {
    if (!bitmap)
        return nullptr;
    CMemDC mem;
    HGDIOBJ old = plat::SelectObject(mem.GetMemDC(), bitmap);
    BYTE header[INFO_HEADER_SIZE] = {};
    PutU32(header + IH_SIZE, INFO_HEADER_SIZE);
    auto* info = reinterpret_cast<plat::BITMAPINFO*>(header);
    BYTE* result = nullptr;
    do {
        if (!plat::GetDIBits(mem.GetMemDC(), bitmap, 0, 0, nullptr, info, plat::DIB_RGB_COLORS))
            break;
        const std::int32_t width = GetI32(header + IH_WIDTH);
        const std::int32_t height = GetI32(header + IH_HEIGHT);
        if (bits == 0)
            bits = GetU16(header + IH_BITCOUNT);
        if (bits > 24)
            bits = 24;
        std::size_t table = 0;
        switch (bits) {
        case 1:
            table = 8;
            break;
        case 4:
            table = 64;
            break;
        case 8:
            table = 1024;
            break;
        case 15:
            bits = 16; // the layer's 16-bit rows are 5-5-5 already
            break;
        case 16:
        case 24:
            break;
        default:
            bits = -1;
            break;
        }
        if (bits < 0 || width <= 0)
            break;
        const std::int64_t rowsHeight = height < 0 ? -std::int64_t{height} : height;
        const std::size_t rows = static_cast<std::size_t>(Stride(width, bits) * rowsHeight);
        const std::size_t total = rows + table + PLAIN_HEADERS_SIZE;
        BYTE* out = block ? block : DibAlloc(total);
        if (!out)
            break;
        PutFileHeader(out, static_cast<DWORD>(total),
                      static_cast<DWORD>(PLAIN_HEADERS_SIZE + table));
        PutInfoHeader(out + FILE_HEADER_SIZE, width, height, bits, static_cast<DWORD>(rows));
        auto* outInfo = reinterpret_cast<plat::BITMAPINFO*>(out + FILE_HEADER_SIZE);
        plat::SelectObject(mem.GetMemDC(), old);
        old = nullptr;
        if (plat::GetDIBits(mem.GetMemDC(), bitmap, 0, static_cast<UINT>(rowsHeight),
                            out + PLAIN_HEADERS_SIZE + table, outInfo,
                            plat::DIB_RGB_COLORS) != static_cast<int>(rowsHeight)) {
            if (!block)
                DibFree(out);
            break;
        }
        result = out;
    } while (false);
    if (old)
        plat::SelectObject(mem.GetMemDC(), old);
    return result;
}
