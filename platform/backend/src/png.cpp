// PNG dumps of window and screen pictures through libpng.
#include "platform/headless.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace plat::headless {

// Writes the picture as 8-bit RGB without alpha, dropping the top byte of each pixel; an empty
// size or a pixel buffer shorter than width times height (a 4×3 picture needs at least 12) returns
// false before any file is opened.
bool SavePng(const TImage& image, const std::string& path) {
    if (image.m_width <= 0 || image.m_height <= 0 ||
        image.m_pixels.size() < static_cast<std::size_t>(image.m_width) * image.m_height)
        return false;
    // The file is closed by the unique_ptr on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(image.m_width) * 3);
    // libpng reports a failure while writing by jumping back here; both structs are then freed and
    // false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.m_width),
                 static_cast<png_uint_32>(image.m_height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.m_height; ++y) {
        for (int x = 0; x < image.m_width; ++x) {
            // Bits 16–23 give red, 8–15 green and 0–7 blue: 0x00112233 becomes the bytes 0x11,
            // 0x22, 0x33.
            const std::uint32_t p = image.At(x, y);
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(p >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// On any failure the image is left as it was.
bool ReadPng(const std::string& path, TImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // libpng's simplified reader converts any stored format to 3 bytes a pixel, so the buffer
    // holds exactly width × height × 3 bytes.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    image.m_width = static_cast<int>(png.width);
    image.m_height = static_cast<int>(png.height);
    image.m_pixels.resize(static_cast<std::size_t>(image.m_width) * image.m_height);
    // The packing undoes SavePng's: the bytes 0x11, 0x22, 0x33 become 0x112233.
    for (std::size_t i = 0; i < image.m_pixels.size(); ++i)
        image.m_pixels[i] = (static_cast<std::uint32_t>(rgb[3 * i]) << 16) |
                            (static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    return true;
}

// Returns -1 for pictures of different sizes, else the count of differing pixels.
int DifferingPixels(const TImage& a, const TImage& b, POINT* first) {
    if (a.m_width != b.m_width || a.m_height != b.m_height)
        return -1;
    int differing = 0;
    for (int y = 0; y < a.m_height; ++y)
        for (int x = 0; x < a.m_width; ++x)
            if (a.At(x, y) != b.At(x, y) && differing++ == 0 && first)
                *first = POINT{x, y};
    return differing;
}

} // namespace plat::headless
