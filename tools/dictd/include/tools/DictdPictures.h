// The demo's pictures: a few shapes drawn at build time and encoded as JPEG
// (libjpeg-turbo) and GIF (giflib) files, with the external-image description
// that vardelin-dictbuild's --ext-images reads (tools/FontTablesBuilder.h).
// Each picture is named after the headword whose entry shows it; the small set
// holds it at 96 pixels, the large set (the picture pop-up's) at 288. The same
// shapes are also drawn as small 1-bit pictures for the data file's own picture
// area, which entries show in line with their text.
#pragma once

#include "tools/DictBuilder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools::dictd {

struct TDrawnPicture {
    std::string word;        // the Latin headword whose entry shows it
    std::uint32_t number;    // the external image number
    bool gif;                // GIF, else JPEG
};

/// Side of the 1-bit pictures shown in line (two screen lines high at font size 1).
inline constexpr int kInlinePictureSize = 28;

/// The pictures the demo draws, in number order.
std::vector<TDrawnPicture> DemoPictures();

/// Draws every picture at both sizes into `folder` (made when missing) and writes
/// "pictures.desc" there; fills `words` (headword -> image number). false with a message.
bool WriteDemoPictures(const std::string& folder, std::map<std::string, std::uint32_t>& words,
                       std::string& error);

/// The shape of a picture as a 1-bit picture of `size` x `size` pixels (ink inside the shape),
/// for the data file's own picture area.
dictbuild::TSourcePicture DrawInlinePicture(const std::string& shape, int size);

/// A picture of `size` x `size` pixels as JPEG or GIF bytes (empty on an encoder failure).
std::vector<std::uint8_t> DrawPicture(const TDrawnPicture& picture, int size);

} // namespace tools::dictd
