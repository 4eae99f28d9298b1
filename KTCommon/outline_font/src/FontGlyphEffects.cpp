// Bitmap-level work of the glyph driver: embedded gray bitmaps ("EBGM": plain
// 2, 4 and 8-bit strikes and the compressed 4-bit ones), the expansion of a
// 1-bit rendering to bytes, the gray maximum store, and the outlined effect of
// gray mode.
//
// Compressed strikes: a bit stream read most significant bit first; each
// decoded byte is predicted from the previous byte p of the same row pair
// through a 4096-byte context table (a 0 bit takes table[16p], a 1 bit and a
// 4-bit k take table[16p + k + 1], k = 15 a literal byte). A byte holds two
// 4-bit pixels: the high nibble for the even row, the low one for the row below.
//
// The outlined effect renders the glyph into a scratch image borrowed from the
// pool, dilates it by twice the embolden width (a running sum to the left, then
// each row ORed into the rows below), and composes ring and glyph into the
// destination: ring pixels get even values, the glyph's own pixels odd ones.
#include <algorithm>
#include <cstring>

#include "KTCommon/FontGlyph.h"
#include "FontShared.h"

using namespace ofmt;

namespace {

using ofont::kStyleBold;

constexpr std::uint32_t kMaxEbgmCodes = 4096; // codes of the header run read at most
constexpr std::uint32_t kMaxStrikeRows = 1024;

struct TStrike {
    std::uint32_t at;
    std::uint32_t xSize, ySize, depth, bytesPerRow, rows, format, first, count;
    std::uint32_t slot;
};

// Binary search of a strike's sorted index for a glyph: its image number, or -1.
std::int64_t IndexedImage(TFontEngine* e, std::uint32_t index, std::uint32_t count,
                          std::uint32_t entrySize, std::uint32_t glyph) {
    std::uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const std::uint32_t at = index + mid * entrySize;
        const std::uint32_t g = entrySize == 8 ? FontU32(e, at + 4) : FontU16(e, at + 2);
        if (g == glyph)
            return entrySize == 8 ? FontU32(e, at) : FontU16(e, at);
        if (g < glyph)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The strike at a position when it is of the used size and holds the glyph.
bool StrikeHolds(TFontEngine* e, const TFaceRecord* f, std::uint32_t at, std::uint32_t glyph,
                 TStrike* s) {
    std::uint8_t h[32];
    if (!FontRead(e, at, 32, h))
        return false;
    auto u32 = [&](int k) {
        return std::uint32_t(h[k]) | std::uint32_t(h[k + 1]) << 8 | std::uint32_t(h[k + 2]) << 16 |
               std::uint32_t(h[k + 3]) << 24;
    };
    *s = {at, u32(0), u32(4), u32(8), u32(12), u32(16), u32(20), u32(24), u32(28), 0};
    if (s->xSize != std::uint32_t(f->usedX) || s->ySize != std::uint32_t(f->usedY) || s->count == 0)
        return false;
    const std::uint32_t last = s->first + s->count - 1;
    std::int64_t image;
    switch (s->format) {
    case 3:
    case 5:
        if (glyph < s->first || glyph > last)
            return false;
        image = glyph;
        break;
    case 2:
    case 4: {
        const std::uint64_t images = std::uint64_t(s->count) * s->rows * s->bytesPerRow;
        if (images > 0xFFFFFFu)
            return false;
        const std::uint32_t index = at + 32 + ((std::uint32_t(images) + 3) & ~3u);
        image = IndexedImage(e, index, s->count, 8, glyph);
        break;
    }
    case 6:
        image = IndexedImage(e, at + 32 + FontU32(e, at + 32), s->count, 4, glyph);
        break;
    default:
        return false;
    }
    if (image < std::int64_t(s->first) || image > std::int64_t(last))
        return false;
    if ((s->format == 2 || s->format == 4 || s->format == 5) && s->depth != 2 && s->depth != 4 &&
        s->depth != 8)
        return false;
    s->slot = std::uint32_t(image) - s->first;
    return true;
}

// Decodes one compressed image into 8-bit rows of 4-bit values (width columns).
bool DecodeCompressed(TFontEngine* e, const TStrike& s, std::uint32_t columns, std::uint32_t rows,
                      std::uint8_t* out) {
    const bool six = s.format == 6;
    const std::uint32_t k = FontU32(e, s.at + (six ? 44 : 40));
    const std::uint32_t table = s.at + (six ? 68 : 64);
    const std::uint32_t offsets = s.at + (six ? 4164 : 4160);
    const std::uint32_t data = s.at + (six ? 4168 : 4164) + 4 * k;
    const std::uint32_t start = FontU32(e, offsets + 4 * s.slot);
    const std::uint32_t end = FontU32(e, offsets + 4 * (s.slot + 1));
    if (end < start || end - start > 65536)
        return false;
    std::uint8_t bytes[65536];
    if (!FontRead(e, data + start, end - start, bytes))
        return false;
    std::uint8_t context[4096];
    if (!FontRead(e, table, 4096, context))
        return false;
    const std::uint32_t bitCount = (end - start) * 8;
    std::uint32_t bit = 0;
    auto next = [&](int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            const std::uint32_t b = bit < bitCount ? (bytes[bit >> 3] >> (7 - (bit & 7))) & 1 : 0;
            v = v << 1 | b;
        }
        return v;
    };
    for (std::uint32_t pair = 0; pair < (rows + 1) / 2; ++pair) {
        std::uint32_t p = 0;
        for (std::uint32_t c = 0; c < columns; ++c) {
            std::uint32_t v;
            if (next(1) == 0) {
                v = context[p * 16];
            } else {
                const std::uint32_t idx = next(4);
                v = idx == 15 ? next(8) : context[p * 16 + idx + 1];
            }
            p = v;
            out[(2 * pair) * columns + c] = std::uint8_t(v >> 4);
            if (2 * pair + 1 < rows)
                out[(2 * pair + 1) * columns + c] = std::uint8_t(v & 15);
        }
    }
    return true;
}

} // namespace

void StoreGrayMax(TFontEngine* e, std::uint8_t** cursor, std::uint8_t value) {
    std::uint8_t* p = *cursor;
    *p = std::max(*p, value);
    if (e->style & kStyleBold)
        p[1] = std::max(p[1], value);
    ++*cursor;
}

void ExpandToBytes(std::uint8_t* bitmap, std::int32_t /*rows*/, std::int32_t width,
                   std::int32_t pitch, std::int32_t xOffset, std::int32_t yOffset,
                   std::int32_t ySize, std::int32_t /*xSize*/) {
    // Backwards, so every source byte is read before its bytes are overwritten.
    for (std::int32_t r = ySize - 1; r >= yOffset; --r) {
        for (std::int32_t c = pitch - 1; c >= xOffset; --c) {
            const std::uint8_t source = bitmap[std::size_t(r) * pitch + c];
            for (std::int32_t l = 7; l >= 0; --l) {
                if (8 * c + l < width)
                    bitmap[std::size_t(r) * width + 8 * c + l] = (source >> (7 - l)) & 1 ? 255 : 0;
            }
        }
    }
}

int DrawEmbeddedBitmap(TFontEngine* e) {
    TFaceRecord* f = e->current;
    TGlyphState& g = e->glyph;
    if (e->ebgm == 0 || f->renderMode == 0 || g.renderFlags == kRenderMeasure ||
        (e->style & 15) != 0 || g.bits == nullptr)
        return 0;
    // The header run: gray map, vertical shift pairs, then the strike offsets.
    std::uint32_t at = e->ebgm + 12;
    std::uint8_t grayMap[16];
    bool mapped = false;
    std::int32_t shift = 0;
    std::uint32_t strikes = 0;
    bool ended = false;
    for (std::uint32_t k = 0; k < kMaxEbgmCodes && !ended; ++k) {
        const std::int32_t code = std::int32_t(FontU32(e, at));
        at += 4;
        if (code == -1) {
            if (!FontRead(e, at, 16, grayMap))
                return 0;
            mapped = true;
            at += 16;
        } else if (code == -2) {
            const std::uint32_t n = FontU32(e, at);
            at += 4;
            if (n > 256)
                return 0;
            for (std::uint32_t i = 0; i < n; ++i, at += 8) {
                if (std::int32_t(FontU32(e, at)) == f->usedY)
                    shift = g.top - std::int32_t(FontU32(e, at + 4));
            }
        } else if (code >= 0) {
            strikes = std::min<std::uint32_t>(std::uint32_t(code), kMaxEbgmCodes);
            ended = true;
        } else {
            return 0; // a code of no meaning ends the search
        }
    }
    if (!ended)
        return 0;
    TStrike s{};
    bool found = false;
    for (std::uint32_t i = 0; i < strikes && !found; ++i)
        found = StrikeHolds(e, f, e->ebgm + FontU32(e, at + 4 * i), g.glyphNumber, &s);
    if (!found)
        return 0;
    const bool compressed = s.format == 3 || s.format == 6;
    const std::uint32_t depth = compressed ? 4 : s.depth;
    std::uint32_t width = s.format == 5 ? s.rows : s.xSize;
    std::uint32_t rows = s.format == 5 ? s.rows : s.ySize;
    if (rows > kMaxStrikeRows || width > 4096)
        return 0;
    // Image rows: uncompressed slots as stored, compressed ones decoded to one
    // 4-bit value a byte.
    static thread_local std::uint8_t image[kMaxStrikeRows * 4096 / 8];
    std::uint32_t bytesPerRow;
    if (compressed) {
        const std::uint32_t columns = s.format == 3 ? 2 * s.bytesPerRow : s.xSize;
        if (std::uint64_t(columns) * rows > sizeof image || columns == 0)
            return 0;
        if (!DecodeCompressed(e, s, columns, rows, image))
            return 0;
        bytesPerRow = columns;
        width = std::min(width, columns);
    } else {
        bytesPerRow = s.bytesPerRow;
        const std::uint64_t size = std::uint64_t(s.rows) * s.bytesPerRow;
        rows = std::min(rows, s.rows);
        if (size > sizeof image ||
            !FontRead(e, s.at + 32 + s.slot * std::uint32_t(size), std::uint32_t(size), image))
            return 0;
        width = std::min(width, bytesPerRow * (8 / depth));
    }
    // The destination's rows bound the drawing; with a glyph-sized bitmap the glyph takes
    // the strike image's size, reported within the destination.
    const std::int32_t destRows = g.rows;
    if (g.renderFlags & kRenderGlyphSized) {
        g.width = std::min(std::int32_t(width), g.width);
        g.rows = std::min(std::int32_t(rows), destRows);
    }
    std::int32_t cellX = g.cellX, cellY = g.cellY;
    if (s.format == 5 && depth == 4 && g.fixedOffsets) {
        cellX -= f->usedX / 2;
        cellY -= f->usedY / 2;
    }
    const bool fromTop = g.fixedOffsets && depth != 2;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::int32_t row = std::int32_t(r) + shift + cellY - (fromTop ? g.top : 0);
        if (row >= destRows)
            continue;
        std::int64_t first = std::int64_t(row) * g.pitch + cellX;
        if (row < 0 || first < 0)
            return 0;
        std::uint8_t* out = g.bits + first;
        const std::uint8_t* in = image + std::size_t(r) * bytesPerRow;
        const std::int32_t room = g.pitch - cellX;
        for (std::uint32_t c = 0; c < width && std::int32_t(c) < room; ++c) {
            std::uint32_t v;
            if (compressed) {
                v = in[c] & 15;
            } else if (depth == 2) {
                v = (in[c / 4] >> (6 - 2 * (c % 4))) & 3;
            } else if (depth == 4) {
                v = (in[c / 2] >> (c % 2 ? 0 : 4)) & 15;
            } else {
                v = in[c];
            }
            if (compressed) {
                // Decoded to bytes through the gray map: placed as an 8-bit image.
                const std::uint8_t byte = mapped ? grayMap[v] : std::uint8_t(v * 16);
                out[c] = g.fixedOffsets ? std::uint8_t(out[c] | byte) : byte;
            } else if (depth == 4) {
                std::uint8_t* cursor = out + c;
                // In bold style the next byte is written too: keep it inside the row.
                if ((e->style & kStyleBold) && std::int32_t(c) + 1 >= room)
                    out[c] =
                        std::max<std::uint8_t>(out[c], mapped ? grayMap[v] : std::uint8_t(v * 16));
                else
                    StoreGrayMax(e, &cursor, mapped ? grayMap[v] : std::uint8_t(v * 16));
            } else {
                const std::uint8_t byte = depth == 2 ? std::uint8_t(v * 64) : std::uint8_t(v);
                out[c] = g.fixedOffsets ? std::uint8_t(out[c] | byte) : byte;
            }
        }
    }
    return 1;
}

int RenderOutlinedGray(TFontEngine* e) {
    TGlyphState& g = e->glyph;
    const std::int32_t b = std::int32_t(e->emboldenUsed);
    const std::int32_t W = std::max(g.pitch, 1), R = std::max(g.rows, 1);
    std::uint32_t size = std::uint32_t(W) * std::uint32_t(R);
    size = (size + 4) & ~3u; // a multiple of 4, always at least one byte more
    // The scratch image alone while the glyph is drawn; its copy only when there is ink to ring.
    TPoolMark mark;
    auto* scratch = static_cast<std::uint8_t*>(PoolBorrow(&e->poolHeader, size, &mark));
    if (scratch == nullptr)
        return kErrPool;
    std::memset(scratch, 0, size);
    const TGlyphState saved = g;
    g.bits = scratch;
    g.renderFlags = 0;
    g.width = W;
    // A glyph placed at fixed offsets is drawn into the scratch at offsets that put its cell
    // origin on the scratch's corner (as a glyph without offsets lies there), and composed
    // (shiftX, shiftY) from there: where the plain glyph would have been drawn.
    std::int32_t shiftX = 0, shiftY = 0;
    if (saved.fixedOffsets) {
        const TFaceRecord* f = e->current;
        g.cellX = g.leftBearing - (f->usedX != f->requestedX ? g.centerX : 0);
        g.cellY = g.top - (f->usedY != f->requestedY ? g.centerY : 0);
        shiftX = saved.cellX - g.cellX;
        shiftY = saved.cellY - g.cellY;
    } else {
        g.cellX = g.cellY = 0;
    }
    const int r = AssembleGlyph(e);
    const TGlyphState drawn = g;
    g = saved;
    g.totalX = drawn.totalX;
    g.totalY = drawn.totalY;
    g.top = drawn.top;
    g.leftBearing = drawn.leftBearing;
    g.advance = drawn.advance;
    if (r < 0 || (g.renderFlags & kRenderMeasure) || g.bits == nullptr ||
        drawn.inkLeft > drawn.inkRight || drawn.inkTop > drawn.inkBottom) {
        PoolGiveBack(&e->poolHeader, mark);
        return r;
    }
    TPoolMark copyMark;
    auto* copy = static_cast<std::uint8_t*>(PoolBorrow(&e->poolHeader, size, &copyMark));
    if (copy == nullptr) {
        PoolGiveBack(&e->poolHeader, mark);
        return kErrPool;
    }
    std::memcpy(copy, scratch, size);
    // Dilation by 2b, bottom row of the grown box first.
    const std::int32_t x0 = std::max(drawn.inkLeft, 0), y0 = std::max(drawn.inkTop, 0);
    const std::int32_t x1 = std::min(drawn.inkRight + 2 * b, W - 1);
    const std::int32_t y1 = std::min(drawn.inkBottom + 2 * b, R - 1);
    for (std::int32_t y = y1; y >= y0; --y) {
        std::uint8_t* row = scratch + std::size_t(y) * W;
        for (std::int32_t x = x1; x >= x0; --x) {
            std::uint32_t v = row[x];
            for (std::int32_t k = 1; k <= 2 * b && x - k >= 0 && v < 255; ++k)
                v = std::min<std::uint32_t>(v + row[x - k], 255);
            row[x] = std::uint8_t(v);
        }
        for (std::int32_t k = 1; k <= 2 * b && y + k < R; ++k) {
            std::uint8_t* below = scratch + std::size_t(y + k) * W;
            for (std::int32_t x = x0; x <= x1; ++x)
                below[x] |= row[x];
        }
    }
    // Composition into the destination: scratch (x, y) lands on (x + ox, y + oy).
    const std::int32_t ox = g.fixedOffsets ? shiftX - b : 0, oy = g.fixedOffsets ? shiftY - b : 0;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            const std::uint32_t D = scratch[std::size_t(y) * W + x];
            const std::int32_t dx = x + ox, dy = y + oy;
            if (D == 0 || dx < 0 || dy < 0 || dx >= g.pitch || dy >= g.rows)
                continue;
            const std::int32_t sx = x - b, sy = y - b;
            const std::uint32_t O =
                (sx >= 0 && sy >= 0 && sx < W && sy < R) ? copy[std::size_t(sy) * W + sx] : 0;
            std::uint8_t& T = g.bits[std::size_t(dy) * g.pitch + dx];
            if (T >= D || T == 1)
                continue;
            const std::uint32_t u = D - O;
            std::uint32_t v;
            if (O == 0)
                v = u < 3 ? 0 : u - 2 + (u % 2);
            else
                v = u < 2 ? 1 : u - 1 + (u % 2);
            if ((T & 1) && T < v)
                continue;
            T = std::uint8_t(v);
        }
    }
    PoolGiveBack(&e->poolHeader, mark);
    g.inkLeft = drawn.inkLeft + shiftX;
    g.inkRight = drawn.inkRight + shiftX;
    g.inkTop = drawn.inkTop + shiftY;
    g.inkBottom = drawn.inkBottom + shiftY;
    return r;
}
