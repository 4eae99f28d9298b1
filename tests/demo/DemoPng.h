// PNG pictures of the demo unit's tests: a canvas as RGB pixels, and 8-bit
// RGB PNG files written and read with libpng's simplified API.
#pragma once

#include "KTCommon/Canvas.h"

#include <png.h>

#include <string>
#include <vector>

/// An RGB picture of the canvas, rows top to bottom.
inline std::vector<png_byte> Pixels(CCanvas& canvas) {
    std::vector<png_byte> rgb;
    for (int y = 0; y < canvas.GetCanvasHeight(); ++y)
        for (int x = 0; x < canvas.GetCanvasWidth(); ++x) {
            const COLORREF c = canvas.GetLCD()->GetPixel(x, y);
            rgb.push_back(png_byte(c & 0xFF));
            rgb.push_back(png_byte(c >> 8 & 0xFF));
            rgb.push_back(png_byte(c >> 16 & 0xFF));
        }
    return rgb;
}

inline bool WritePng(const std::string& path, const std::vector<png_byte>& rgb, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

/// The PNG's RGB pixels; empty when it cannot be read.
inline std::vector<png_byte> ReadPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    *width = int(image.width);
    *height = int(image.height);
    return rgb;
}
