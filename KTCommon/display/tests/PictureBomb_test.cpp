// A picture whose header claims 30,000 x 30,000 pixels is refused before any
// large allocation: every operator new of this program is watched while the
// decoder runs (the decoder takes pixel memory only from the bitmap heap,
// which allocates with operator new).
#include "KTCommon/DibFormat.h"
#include "KTCommon/ImgNode.h"
#include "KTCommon/PictureDecoder.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void* Allocate(std::size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size))
            ;
    }
    return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

TEST(PictureBomb, AHugeGifHeaderIsRefusedWithoutALargeAllocation) {
    const std::vector<BYTE> bomb = testpic::GifHeaderOnly(30000, 30000);
    g_largest = 0;
    g_watching = true;
    CImgNode image;
    image.ImportJpgGifData(bomb.data(), bomb.size());
    g_watching = false;
    EXPECT_EQ(image.GetDibNode(), nullptr);
    EXPECT_LT(g_largest.load(), std::size_t{64 * 1024}) << "largest allocation while refusing";

    // The watch sees the pixel memory of a picture it accepts.
    const std::vector<BYTE> gif = testpic::EncodeGif(testpic::Bars(300, 300));
    g_largest = 0;
    g_watching = true;
    image.ImportJpgGifData(gif.data(), gif.size());
    g_watching = false;
    EXPECT_NE(image.GetDibNode(), nullptr);
    EXPECT_GE(g_largest.load(), std::size_t{300 * 300 * 3});
}

TEST(PictureBomb, HugeJpegAndBmpHeadersAreRefusedToo) {
    // A JPEG of 20,000 x 20,000 gray pixels is small when it is all one level;
    // build its header by encoding a small picture and patching the frame size.
    std::vector<BYTE> jpeg = testpic::EncodeJpeg(testpic::Bars(16, 16), true);
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 20000 >> 8;
            jpeg[i + 6] = 20000 & 0xFF;
            jpeg[i + 7] = 20000 >> 8;
            jpeg[i + 8] = 20000 & 0xFF;
            break;
        }
    std::vector<BYTE> bmp = testpic::EncodeBmp(testpic::Bars(8, 8), 24);
    ktdib::PutI32(bmp.data() + 18, 16385);
    for (const auto* data : {&jpeg, &bmp}) {
        g_largest = 0;
        g_watching = true;
        CPictureDecoder decoder;
        EXPECT_EQ(decoder.LoadPicture(data->data(), data->size()), 0);
        g_watching = false;
        EXPECT_LT(g_largest.load(), std::size_t{1024 * 1024});
    }
}
