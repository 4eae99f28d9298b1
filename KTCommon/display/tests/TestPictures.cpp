// Test pictures from the formats' own encoders.
#include "TestPictures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <stdexcept>

namespace testpic {

// Each column takes one of eight colours by x * 8 / width, the same in every row; with width 24,
// columns 0 to 2 are red and columns 3 to 5 green.
TRaster Bars(int width, int height) {
    static const std::uint32_t bars[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                          0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x000000};
    TRaster r{width, height, {}};
    r.m_rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            r.m_rgb[static_cast<std::size_t>(y * width + x)] = bars[x * 8 / width];
    return r;
}

// The encoder writes into a buffer that libjpeg allocates and grows through jpeg_mem_dest; the
// bytes are copied into the returned vector before the buffer is freed.
std::vector<BYTE> EncodeJpeg(const TRaster& raster, bool gray, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(raster.m_width);
    info.image_height = static_cast<JDIMENSION>(raster.m_height);
    // The colour space must be set before jpeg_set_defaults, which picks its defaults from it.
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Sized for three samples a pixel even when gray, where only the first width samples are
    // written.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(raster.m_width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < raster.m_width; ++x) {
            const std::uint32_t c = raster.At(x, y);
            if (gray) {
                // A gray picture takes the raster's low byte (its blue channel) as the level, so a
                // gray raster with equal channels keeps its levels.
                row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(c & 0xFF);
            } else {
                row[static_cast<std::size_t>(3 * x)] = static_cast<JSAMPLE>(c >> 16);
                row[static_cast<std::size_t>(3 * x + 1)] = static_cast<JSAMPLE>(c >> 8);
                row[static_cast<std::size_t>(3 * x + 2)] = static_cast<JSAMPLE>(c);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<BYTE> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace {

// Output callback for giflib: appends to the vector passed as UserData and returns the full count
// to report that every byte was written.
int WriteToVector(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<BYTE>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

} // namespace

std::vector<BYTE> EncodeGif(const TRaster& raster, int transparent, bool interlace) {
    std::vector<std::uint32_t> palette;
    std::vector<GifPixelType> indexes(raster.m_rgb.size());
    // Builds the palette by linear search in first-seen order; the 257th distinct colour gets k ==
    // 256 and throws.
    for (std::size_t i = 0; i < raster.m_rgb.size(); ++i) {
        std::size_t k = 0;
        while (k < palette.size() && palette[k] != raster.m_rgb[i])
            ++k;
        if (k == palette.size())
            palette.push_back(raster.m_rgb[i]);
        if (k > 255)
            throw std::runtime_error("too many colours for a GIF");
        indexes[i] = static_cast<GifPixelType>(k);
    }
    // The colour map always has 256 entries, the unused ones black, matching the colour resolution
    // of 8 given to the screen descriptor.
    palette.resize(256, 0);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        map->Colors[i].Red = static_cast<GifByteType>(palette[static_cast<std::size_t>(i)] >> 16);
        map->Colors[i].Green = static_cast<GifByteType>(palette[static_cast<std::size_t>(i)] >> 8);
        map->Colors[i].Blue = static_cast<GifByteType>(palette[static_cast<std::size_t>(i)]);
    }
    std::vector<BYTE> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToVector, &error);
    // Asks for the GIF89 version, which the graphics control extension below belongs to.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, raster.m_width, raster.m_height, 8, 0, map);
    // The transparent index goes in a graphics control extension written before the image
    // descriptor, so it applies to the one frame.
    if (transparent >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    }
    EGifPutImageDesc(gif, 0, 0, raster.m_width, raster.m_height, interlace, nullptr);
    auto line = [&](int y) {
        EGifPutLine(gif,
                    indexes.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.m_width),
                    raster.m_width);
    };
    // Interlaced lines must be written in file order: every 8th row from 0, every 8th from 4,
    // every 4th from 2, then every 2nd from 1; for height 12 that is rows 0, 8, 4, 2, 6, 10, 1, 3,
    // 5, 7, 9, 11.
    if (interlace) {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < raster.m_height; y += step[pass])
                line(y);
    } else {
        for (int y = 0; y < raster.m_height; ++y)
            line(y);
    }
    // Closing flushes the remaining output and releases gif; the colour map is freed separately
    // afterwards.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<BYTE> GifHeaderOnly(int width, int height) {
    std::vector<BYTE> g = {'G', 'I', 'F', '8', '9', 'a'};
    auto u16 = [&](int v) {
        g.push_back(static_cast<BYTE>(v));
        g.push_back(static_cast<BYTE>(v >> 8));
    };
    u16(width);
    u16(height);
    // Flag bit 7 set with a size field of 0 gives a table of 2 entries, the six bytes pushed next.
    g.push_back(0x80); // global colour map of 2 entries
    g.push_back(0);
    g.push_back(0);
    for (BYTE b : {0, 0, 0, 255, 255, 255})
        g.push_back(b);
    g.push_back(0x2C); // image descriptor
    u16(0);
    u16(0);
    u16(width);
    u16(height);
    g.push_back(0);
    g.push_back(2); // LZW minimum code size, then nothing
    // Padded with zero bytes to 80 so the data is long enough to pass any minimum length and reach
    // the size check.
    while (g.size() < 80)
        g.push_back(0);
    return g;
}

std::vector<BYTE> EncodeBmp(const TRaster& raster, int bits, bool topDown) {
    std::vector<std::uint32_t> palette;
    if (bits == 8)
        for (std::uint32_t c : raster.m_rgb)
            if (std::find(palette.begin(), palette.end(), c) == palette.end())
                palette.push_back(c);
    const int w = raster.m_width, h = raster.m_height;
    // Rows are padded to a multiple of 4 bytes: width 1 at 24 bits gives (24 + 31) / 32 * 4 = 4,
    // so a one-pixel file is 54 + 4 = 58 bytes.
    const std::size_t stride = static_cast<std::size_t>((w * bits + 31) / 32 * 4);
    // An 8-bit file always reserves a full 256-entry table of 4 bytes each, however many colours
    // are used.
    const std::size_t table = bits == 8 ? 1024 : 0;
    const std::size_t offset = 54 + table;
    std::vector<BYTE> f(offset + stride * static_cast<std::size_t>(h), 0);
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    u32(2, static_cast<std::uint32_t>(f.size()));
    u32(10, static_cast<std::uint32_t>(offset));
    u32(14, 40);
    u32(18, static_cast<std::uint32_t>(w));
    // A negative height marks the rows as stored top-down.
    u32(22, static_cast<std::uint32_t>(topDown ? -h : h));
    f[26] = 1;
    f[28] = static_cast<BYTE>(bits);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Table entries and 24-bit pixels are stored blue, green, red, the reverse of the raster's
        // 0x00RRGGBB order.
        f[54 + 4 * i] = static_cast<BYTE>(palette[i]);
        f[54 + 4 * i + 1] = static_cast<BYTE>(palette[i] >> 8);
        f[54 + 4 * i + 2] = static_cast<BYTE>(palette[i] >> 16);
    }
    for (int y = 0; y < h; ++y) {
        // Bottom-up files store the raster's last row first.
        const int fileRow = topDown ? y : h - 1 - y;
        BYTE* row = f.data() + offset + static_cast<std::size_t>(fileRow) * stride;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = raster.At(x, y);
            if (bits == 8) {
                row[x] = static_cast<BYTE>(std::find(palette.begin(), palette.end(), c) -
                                           palette.begin());
            } else {
                row[3 * x] = static_cast<BYTE>(c);
                row[3 * x + 1] = static_cast<BYTE>(c >> 8);
                row[3 * x + 2] = static_cast<BYTE>(c >> 16);
            }
        }
    }
    return f;
}

} // namespace testpic
