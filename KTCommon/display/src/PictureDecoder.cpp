// The picture decoder: length limits, the choice of decoder by the data's
// signature, and the canonical bitmap file image every decoder writes into.
#include "KTCommon/PictureDecoder.h"

#include "KTCommon/DibFormat.h"

#include <cstring>

using namespace ktdib;

namespace ktpicture {

// Both sides must be 1 to MAX_PICTURE_SIDE and the area at most MAX_PICTURE_PIXELS; the 64-bit
// parameters keep width * height from overflowing for int sides.
bool SizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= CPictureDecoder::MAX_PICTURE_SIDE &&
           height <= CPictureDecoder::MAX_PICTURE_SIDE &&
           width * height <= CPictureDecoder::MAX_PICTURE_PIXELS;
}

// Allocates a complete 24-bit bitmap file image (file header, info header, rows) of the given
// size, with every pixel byte set to fill, and records it in out for a decoder to write into.
bool MakeOutput(TPictureOut& out, int width, int height, BYTE fill) {
    // out is cleared first, so on any failure the caller holds no block and has nothing to free.
    out = TPictureOut{};
    if (!SizeAllowed(width, height))
        return false;
    const std::size_t stride = static_cast<std::size_t>(Stride(width, 24));
    const std::size_t rows = stride * static_cast<std::size_t>(height);
    const std::size_t size = PLAIN_HEADERS_SIZE + rows;
    BYTE* block = DibAlloc(size);
    if (!block)
        return false;
    PutFileHeader(block, static_cast<DWORD>(size), static_cast<DWORD>(PLAIN_HEADERS_SIZE));
    PutInfoHeader(block + FILE_HEADER_SIZE, width, height, 24, static_cast<DWORD>(rows));
    // Every channel byte gets the same value, so fill 0xFF gives white rows and 0 gives black
    // ones.
    std::memset(block + PLAIN_HEADERS_SIZE, fill, rows);
    out.m_block = block;
    out.m_size = size;
    out.m_width = width;
    out.m_height = height;
    out.m_stride = stride;
    return true;
}

} // namespace ktpicture

CPictureDecoder::~CPictureDecoder() {
    Release();
}

void CPictureDecoder::Release() {
    DibFree(m_pPicture);
    m_pPicture = nullptr;
    m_nPictureSize = 0;
}

// Returns 1 when a decoder accepted the data and 0 otherwise; the decoder is picked from the first
// bytes (JPEG start marker, GIF87a or GIF89a, "BM"), and any other signature fails.
int CPictureDecoder::LoadPicture(const BYTE* data, std::size_t length) {
    if (!data || length < MIN_LENGTH || length >= MAX_LENGTH)
        return 0;
    // The previous picture is released before decoding, so a failed load leaves the object without
    // a picture.
    Release();
    ktpicture::TPictureOut out;
    bool ok = false;
    if (data[0] == 0xFF && data[1] == 0xD8)
        ok = ktpicture::DecodeJpeg(data, length, out);
    else if (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)
        ok = ktpicture::DecodeGif(data, length, out);
    else if (data[0] == 'B' && data[1] == 'M')
        ok = ktpicture::DecodeBmp(data, length, out);
    if (!ok)
        return 0;
    m_pPicture = out.m_block;
    m_nPictureSize = out.m_size;
    return 1;
}

BYTE* CPictureDecoder::SaveAsDib() {
    return SaveAsDib(nullptr);
}

// Returns a DibAlloc copy that the caller owns, or null when nothing is loaded or allocation
// fails; length, if given, receives its size in bytes.
BYTE* CPictureDecoder::SaveAsDib(std::size_t* length) {
    if (!m_pPicture)
        return nullptr;
    BYTE* copy = DibAlloc(m_nPictureSize);
    if (!copy)
        return nullptr;
    std::memcpy(copy, m_pPicture, m_nPictureSize);
    if (length)
        *length = m_nPictureSize;
    return copy;
}
