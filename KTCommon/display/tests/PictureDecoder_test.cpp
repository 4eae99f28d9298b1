// Picture decoding against pictures made at test time by libjpeg-turbo's and
// giflib's own encoders and BMP files written byte by byte: sizes and colours
// of the imported image, the length limits, and damaged data.
#include "KTCommon/DibFormat.h"
#include "KTCommon/ImgNode.h"
#include "KTCommon/PictureDecoder.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testpic::TRaster;

namespace {

// The imported image's pixel as 0x00RRGGBB.
std::uint32_t Rgb(CImgNode& image, int x, int y) {
    const COLORREF c = image.GetPixel(x, y);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

int MaxChannelError(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                         static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

// Imports the data and compares every pixel with the raster within `tolerance`
// (JPEG: pixels at least three columns from a bar's edge).
void ExpectPicture(const std::vector<BYTE>& data, const TRaster& raster, int tolerance,
                   const char* what) {
    CImgNode image;
    image.ImportJpgGifData(data.data(), data.size());
    ASSERT_NE(image.GetDibNode(), nullptr) << what;
    ASSERT_EQ(image.GetBuffWidth(), raster.m_width) << what;
    ASSERT_EQ(image.GetHeight(), raster.m_height) << what;
    EXPECT_EQ(image.GetAdvance(), raster.m_width) << what;
    EXPECT_EQ(image.GetBitCount(), 24) << what;
    const int bar = raster.m_width / 8;
    int worst = 0;
    for (int y = 0; y < raster.m_height; ++y)
        for (int x = 0; x < raster.m_width; ++x) {
            if (tolerance > 0 && (x % bar < 3 || x % bar >= bar - 3))
                continue;
            worst = std::max(worst, MaxChannelError(Rgb(image, x, y), raster.At(x, y)));
        }
    EXPECT_LE(worst, tolerance) << what;
}

} // namespace

TEST(PictureDecoder, JpegGifAndBmpImportWithTheirSizeAndColours) {
    const TRaster bars = testpic::Bars(64, 24);
    ExpectPicture(testpic::EncodeJpeg(bars), bars, 12, "baseline JPEG");
    ExpectPicture(testpic::EncodeJpeg(bars, false, true), bars, 12, "progressive JPEG");
    ExpectPicture(testpic::EncodeGif(bars), bars, 0, "GIF");
    ExpectPicture(testpic::EncodeGif(bars, -1, true), bars, 0, "interlaced GIF");
    ExpectPicture(testpic::EncodeBmp(bars, 24), bars, 0, "24-bit BMP");
    ExpectPicture(testpic::EncodeBmp(bars, 8), bars, 0, "8-bit BMP");
    ExpectPicture(testpic::EncodeBmp(bars, 24, true), bars, 0, "top-down BMP");

    // A gray JPEG: levels within a small error.
    TRaster ramp{32, 8, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            ramp.m_rgb.push_back(static_cast<std::uint32_t>(x * 8) * 0x010101u);
    CImgNode gray;
    const auto jpeg = testpic::EncodeJpeg(ramp, true);
    gray.ImportJpgGifData(jpeg.data(), jpeg.size());
    ASSERT_NE(gray.GetDibNode(), nullptr);
    for (int x = 0; x < 32; x += 5)
        EXPECT_LE(MaxChannelError(Rgb(gray, x, 4), ramp.At(x, 4)), 6) << x;
}

TEST(PictureDecoder, GifTransparencyLeavesWhite) {
    TRaster r = testpic::Bars(16, 4); // index 0 is the first bar's red
    const auto gif = testpic::EncodeGif(r, 0);
    CImgNode image;
    image.ImportJpgGifData(gif.data(), gif.size());
    ASSERT_NE(image.GetDibNode(), nullptr);
    EXPECT_EQ(Rgb(image, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, 2, 0), 0x00FF00u);
}

TEST(PictureDecoder, The57ByteLimitAndTheUpperLimit) {
    // The smallest 24-bit BMP (one pixel) is exactly 58 bytes.
    TRaster one{1, 1, {0x123456}};
    std::vector<BYTE> bmp = testpic::EncodeBmp(one, 24);
    ASSERT_EQ(bmp.size(), 58u);
    CPictureDecoder decoder;
    EXPECT_EQ(decoder.LoadPicture(bmp.data(), 57), 0);
    EXPECT_EQ(decoder.SaveAsDib(), nullptr);
    ASSERT_EQ(decoder.LoadPicture(bmp.data(), 58), 1);
    std::size_t length = 0;
    BYTE* dib = decoder.SaveAsDib(&length);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(length, 58u);
    EXPECT_EQ(dib[0], 'B');
    EXPECT_EQ(dib[54], 0x56);
    ktdib::DibFree(dib);
    // Refused by length alone: the data is never read, and the picture loaded
    // before stays (it is released only when a load is tried).
    EXPECT_EQ(decoder.LoadPicture(bmp.data(), CPictureDecoder::MAX_LENGTH), 0);
    dib = decoder.SaveAsDib();
    EXPECT_NE(dib, nullptr);
    ktdib::DibFree(dib);
    bmp[0] = 'X';
    EXPECT_EQ(decoder.LoadPicture(bmp.data(), 58), 0);
    EXPECT_EQ(decoder.SaveAsDib(), nullptr) << "a tried load releases the earlier picture";
}

TEST(PictureDecoder, DamagedAndUnknownDataIsRefusedOrDecodedSafely) {
    const TRaster bars = testpic::Bars(32, 16);
    std::vector<BYTE> gif = testpic::EncodeGif(bars);
    std::vector<BYTE> bmp = testpic::EncodeBmp(bars, 24);
    std::vector<BYTE> jpeg = testpic::EncodeJpeg(bars);
    CPictureDecoder decoder;
    // Cut short: a GIF or BMP without all its rows is refused; a JPEG decodes what is there.
    EXPECT_EQ(decoder.LoadPicture(gif.data(), gif.size() / 2), 0);
    EXPECT_EQ(decoder.LoadPicture(bmp.data(), bmp.size() - 1), 0);
    EXPECT_EQ(decoder.LoadPicture(jpeg.data(), jpeg.size() - 40), 1);
    EXPECT_EQ(decoder.LoadPicture(jpeg.data(), 100), 0) << "cut inside its tables";
    std::vector<BYTE> noise(300, 0x5A);
    EXPECT_EQ(decoder.LoadPicture(noise.data(), noise.size()), 0);
    noise[0] = 0xFF;
    noise[1] = 0xD8;
    EXPECT_EQ(decoder.LoadPicture(noise.data(), noise.size()), 0);
    // A BMP whose header claims a huge picture is refused from the header.
    ktdib::PutI32(bmp.data() + 18, 100000);
    EXPECT_EQ(decoder.LoadPicture(bmp.data(), bmp.size()), 0);
    CImgNode image;
    image.ImportJpgGifData(noise.data(), noise.size());
    EXPECT_EQ(image.GetDibNode(), nullptr);
    EXPECT_EQ(image.GetBuffWidth(), 0);
}

TEST(PictureDecoder, RunLengthBitmapsDecode) {
    // 4 x 2, 8-bit run-length: bottom row 2 x index 1, 2 x index 2; top row a
    // literal run of 1, 2, 1, 2 (padded), then the end of the picture.
    std::vector<BYTE> f(54 + 1024, 0);
    f[0] = 'B';
    f[1] = 'M';
    ktdib::PutU32(f.data() + 14, 40);
    ktdib::PutI32(f.data() + 18, 4);
    ktdib::PutI32(f.data() + 22, 2);
    f[26] = 1;
    f[28] = 8;
    ktdib::PutU32(f.data() + 30, 1);
    ktdib::PutU32(f.data() + 10, 54 + 1024);
    ktdib::PutU32(f.data() + 54 + 4, 0x00FF0000); // entry 1 red
    ktdib::PutU32(f.data() + 54 + 8, 0x000000FF); // entry 2 blue
    for (BYTE b : {2, 1, 2, 2, 0, 0, 0, 4, 1, 2, 1, 2, 0, 1})
        f.push_back(b);
    ktdib::PutU32(f.data() + 2, static_cast<DWORD>(f.size()));
    CImgNode image;
    image.ImportJpgGifData(f.data(), f.size());
    ASSERT_NE(image.GetDibNode(), nullptr);
    EXPECT_EQ(Rgb(image, 0, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 3, 1), 0x0000FFu);
    EXPECT_EQ(Rgb(image, 1, 0), 0x0000FFu);
    EXPECT_EQ(Rgb(image, 2, 0), 0xFF0000u);
}
