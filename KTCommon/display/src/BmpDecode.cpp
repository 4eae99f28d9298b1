// BMP pictures: every header form (12-byte core, 40-byte and the longer
// ones), 1, 4, 8, 16, 24 and 32 bits, uncompressed, bit fields, and the
// run-length forms of 8 and 4 bits, converted to 24-bit rows.
//
// Every offset is checked against the data's length: the colour table and
// all uncompressed rows must lie inside the data (a short file is refused);
// run-length data is read until its end code or the data's end, and runs
// that leave the picture are cut. Pixels a run-length picture never sets
// take the table's first colour. Bit fields give
// each channel as a mask; its value is scaled to 0-255.
#include "KTCommon/PictureDecoder.h"

#include "KTCommon/DibFormat.h"

#include <array>
#include <cstring>

using namespace ktdib;

namespace ktpicture {

namespace {

constexpr DWORD BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

struct TMask {
    DWORD m_mask = 0;
    int m_shift = 0;
    int m_bits = 0;
    static TMask Of(DWORD mask) {
        TMask m;
        m.m_mask = mask;
        if (!mask)
            return m;
        while (!((mask >> m.m_shift) & 1))
            ++m.m_shift;
        while (m.m_shift + m.m_bits < 32 && ((mask >> (m.m_shift + m.m_bits)) & 1))
            ++m.m_bits;
        return m;
    }
    BYTE Level(DWORD v) const {
        if (!m_bits)
            return 0;
        const DWORD x = (v & m_mask) >> m_shift;
        const DWORD max = m_bits >= 32 ? 0xFFFFFFFFu : ((DWORD{1} << m_bits) - 1);
        return static_cast<BYTE>((static_cast<std::uint64_t>(x) * 255 + max / 2) / max);
    }
};

void Put(BYTE* p, BYTE r, BYTE g, BYTE b) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

} // namespace

bool DecodeBmp(const BYTE* data, std::size_t length, TPictureOut& out) {
    out = TPictureOut{};
    if (length < FILE_HEADER_SIZE + 12)
        return false;
    const BYTE* h = data + FILE_HEADER_SIZE;
    const DWORD headerSize = GetU32(h);
    std::int64_t width, height;
    int bits;
    DWORD compression = BI_RGB, colours = 0;
    std::size_t entrySize = 4;
    if (headerSize == 12) {
        width = GetU16(h + 4);
        height = static_cast<std::int16_t>(GetU16(h + 6));
        bits = GetU16(h + 10);
        entrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 256 && FILE_HEADER_SIZE + headerSize <= length) {
        width = GetI32(h + IH_WIDTH);
        height = GetI32(h + IH_HEIGHT);
        bits = GetU16(h + IH_BITCOUNT);
        compression = GetU32(h + IH_COMPRESSION);
        colours = GetU32(h + IH_CLRUSED);
    } else {
        return false;
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (!SizeAllowed(width, height))
        return false;
    const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
    if ((compression == BI_RLE8 && bits != 8) || (compression == BI_RLE4 && bits != 4) ||
        (compression == BI_BITFIELDS && bits != 16 && bits != 32) || compression > BI_BITFIELDS ||
        (rle && topDown))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    // Colour table (or the bit-field masks after a 40-byte header).
    std::size_t pos = FILE_HEADER_SIZE + headerSize;
    std::array<std::array<BYTE, 3>, 256> table{};
    int tableCount = 0;
    TMask red, green, blue;
    if (bits <= 8) {
        const DWORD full = DWORD{1} << bits;
        tableCount = static_cast<int>(colours && colours < full ? colours : full);
        if (pos + entrySize * static_cast<std::size_t>(tableCount) > length)
            return false;
        for (int i = 0; i < tableCount; ++i) {
            const BYTE* e = data + pos + entrySize * static_cast<std::size_t>(i);
            table[static_cast<std::size_t>(i)] = {e[2], e[1], e[0]};
        }
        pos += entrySize * static_cast<std::size_t>(tableCount);
    } else if (compression == BI_BITFIELDS) {
        const std::size_t at = headerSize >= 52 ? FILE_HEADER_SIZE + 40 : pos;
        if (at + 12 > length)
            return false;
        red = TMask::Of(GetU32(data + at));
        green = TMask::Of(GetU32(data + at + 4));
        blue = TMask::Of(GetU32(data + at + 8));
        if (headerSize < 52)
            pos += 12;
    } else if (bits == 16) {
        red = TMask::Of(0x7C00);
        green = TMask::Of(0x03E0);
        blue = TMask::Of(0x001F);
    } else if (bits == 32) {
        red = TMask::Of(0x00FF0000);
        green = TMask::Of(0x0000FF00);
        blue = TMask::Of(0x000000FF);
    }
    // The rows start at the file header's data offset when it is sensible.
    const DWORD offBits = GetU32(data + FH_OFFBITS);
    if (offBits >= pos && offBits < length)
        pos = offBits;

    const int w = static_cast<int>(width), hgt = static_cast<int>(height);
    auto colourOf = [&](DWORD index, BYTE* p) {
        if (index < static_cast<DWORD>(tableCount)) {
            const auto& c = table[index];
            Put(p, c[0], c[1], c[2]);
        } else {
            Put(p, 0, 0, 0);
        }
    };
    if (!rle) {
        const std::size_t stride = static_cast<std::size_t>(Stride(width, bits));
        if (pos > length || stride * static_cast<std::size_t>(hgt) > length - pos)
            return false;
        if (!MakeOutput(out, w, hgt, 0))
            return false;
        for (int r = 0; r < hgt; ++r) {
            const BYTE* src = data + pos + stride * static_cast<std::size_t>(r);
            const int y = topDown ? r : hgt - 1 - r;
            for (int x = 0; x < w; ++x) {
                BYTE* p = out.At(x, y);
                switch (bits) {
                case 1:
                    colourOf((src[x / 8] >> (7 - x % 8)) & 1, p);
                    break;
                case 4:
                    colourOf(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F, p);
                    break;
                case 8:
                    colourOf(src[x], p);
                    break;
                case 16: {
                    const DWORD v = GetU16(src + 2 * x);
                    Put(p, red.Level(v), green.Level(v), blue.Level(v));
                    break;
                }
                case 24:
                    std::memcpy(p, src + 3 * x, 3);
                    break;
                default: {
                    const DWORD v = GetU32(src + 4 * x);
                    Put(p, red.Level(v), green.Level(v), blue.Level(v));
                    break;
                }
                }
            }
        }
        return true;
    }

    // Run-length data: pairs (count, index) or escapes (0, 0 end of line;
    // 0, 1 end of picture; 0, 2 dx dy move; 0, n literal run padded to words).
    if (!MakeOutput(out, w, hgt, 0))
        return false;
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
            colourOf(0, out.At(x, y));
    int x = 0, row = 0; // row counted from the bottom
    auto plot = [&](DWORD index) {
        if (x < w && row < hgt)
            colourOf(index, out.At(x, hgt - 1 - row));
        ++x;
    };
    const bool four = compression == BI_RLE4;
    while (pos + 2 <= length && row < hgt) {
        const BYTE count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count && x < w; ++i)
                plot(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (pos + 2 > length)
                break;
            x += data[pos];
            row += data[pos + 1];
            pos += 2;
        } else {
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (pos + bytes > length)
                break;
            for (int i = 0; i < value; ++i) {
                const BYTE b = data[pos + (four ? static_cast<std::size_t>(i / 2)
                                                : static_cast<std::size_t>(i))];
                plot(four ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
            pos += padded;
        }
    }
    return true;
}

} // namespace ktpicture
