// Picture decoding: JPEG (libjpeg-turbo), GIF (giflib, first frame) and BMP
// data become one bitmap file image of the form every reader of the drawing
// layer takes: "BM" file header, 40-byte information header, no colour
// table, 24-bit rows bottom-up (data offset 54).
//
// Limits: data of 57 bytes or fewer, or of 0x8000000 bytes or more, is
// refused without a try; a picture whose sides or pixel count exceed
// MAX_PICTURE_SIDE / MAX_PICTURE_PIXELS is refused from its header, before
// any pixel memory is taken (a decompression bomb costs nothing).
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

class CPictureDecoder {
public:
    static constexpr std::size_t MIN_LENGTH = 58;
    static constexpr std::size_t MAX_LENGTH = 0x8000000;
    static constexpr std::int64_t MAX_PICTURE_SIDE = 16384;
    static constexpr std::int64_t MAX_PICTURE_PIXELS = 16 * 1024 * 1024;

    CPictureDecoder() = default;
    CPictureDecoder(const CPictureDecoder&) = delete;
    CPictureDecoder& operator=(const CPictureDecoder&) = delete;
    virtual ~CPictureDecoder();

    /// Decodes the data (releasing any previous picture); 1 when a picture was
    /// made, 0 for a refused length, unknown or corrupt data, or a picture over the limits.
    int LoadPicture(const BYTE* data, std::size_t length);
    /// A new block of the bitmap heap holding the picture as a bitmap file
    /// image, owned by the caller; null without a picture or memory.
    BYTE* SaveAsDib();
    /// As SaveAsDib, also giving the block's length.
    BYTE* SaveAsDib(std::size_t* length);
    /// Frees the picture.
    void Release();

private:
    BYTE* m_pPicture = nullptr; // the decoded bitmap file image
    std::size_t m_nPictureSize = 0;
};

namespace ktpicture {

/// A decoded picture under construction: 24-bit bottom-up rows inside a
/// bitmap file image.
struct TPictureOut {
    BYTE* m_block = nullptr;
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    /// The three bytes (blue, green, red) of pixel (x, y), y counted from the top.
    BYTE* At(int x, int y) const {
        return m_block + 54 + static_cast<std::size_t>(m_height - 1 - y) * m_stride +
               3 * static_cast<std::size_t>(x);
    }
};

/// True when a picture of this size may be decoded (both sides 1 or more and
/// within the limits).
bool SizeAllowed(std::int64_t width, std::int64_t height);
/// Takes the block for a width x height picture, filled with `fill` bytes;
/// false when the size is not allowed or memory runs out.
bool MakeOutput(TPictureOut& out, int width, int height, BYTE fill);

/// Each decoder fills `out` or returns false (and leaves nothing allocated).
bool DecodeJpeg(const BYTE* data, std::size_t length, TPictureOut& out);
bool DecodeGif(const BYTE* data, std::size_t length, TPictureOut& out);
bool DecodeBmp(const BYTE* data, std::size_t length, TPictureOut& out);

} // namespace ktpicture
