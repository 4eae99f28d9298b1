// Pictures made at test time with the formats' own encoders (libjpeg-turbo,
// giflib) and BMP files written byte by byte, from a plain RGB raster.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <vector>

namespace testpic {

/// A top-down raster of 0x00RRGGBB pixels.
struct TRaster {
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_rgb;
    std::uint32_t At(int x, int y) const {
        return m_rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                     static_cast<std::size_t>(x)];
    }
};

/// Eight vertical colour bars with a gray ramp down the rows.
TRaster Bars(int width, int height);

/// JPEG of the raster (quality 95; gray when `gray`).
std::vector<BYTE> EncodeJpeg(const TRaster& raster, bool gray = false, bool progressive = false);
/// GIF of a raster of at most 256 colours (its palette in first-seen order);
/// `transparent` >= 0 marks that palette index transparent; interlaced when asked.
std::vector<BYTE> EncodeGif(const TRaster& raster, int transparent = -1, bool interlace = false);
/// A GIF whose logical screen and only frame claim width x height, with no pixel data.
std::vector<BYTE> GifHeaderOnly(int width, int height);
/// BMP of the raster: 24 bits, or 8 bits with a palette of its colours.
std::vector<BYTE> EncodeBmp(const TRaster& raster, int bits, bool topDown = false);

} // namespace testpic
