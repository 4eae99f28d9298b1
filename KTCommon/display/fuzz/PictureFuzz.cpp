// libFuzzer target of the picture decoders (JPEG, GIF, BMP) and the bitmap
// readers (pixel stores over a block of known length).
#include "PictureFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzPictureInput(data, size);
    return 0;
}
