// The headless picture of a window holding one of each standard control,
// compared pixel for pixel with the reviewed PNG in tests/golden. After a
// deliberate change of the controls' look, regenerate it with
//   VARDELIN_UPDATE_GOLDEN=1 ctest --preset release -R platform_controls_tests
// look at the new PNG, and commit it with the change.
#include "gallery.h"

#include "platform/headless.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>

using namespace plat;

namespace {

const std::string kGolden = std::string(VARDELIN_CONTROLS_GOLDEN_DIR) + "/controls_gallery.png";

bool ReadPng(const std::string& path, TImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    image.m_width = static_cast<int>(png.width);
    image.m_height = static_cast<int>(png.height);
    image.m_pixels.resize(static_cast<std::size_t>(image.m_width) * image.m_height);
    for (std::size_t i = 0; i < image.m_pixels.size(); ++i)
        image.m_pixels[i] = (static_cast<std::uint32_t>(rgb[3 * i]) << 16) |
                            (static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    return true;
}

TEST(ControlsScreenshot, AWindowOfEveryControlMatchesTheReviewedPicture) {
    HWND w = gallery::Make(20, 20);
    ASSERT_NE(w, nullptr);
    PumpMessages();
    UpdateWindow(w);
    TImage shown;
    ASSERT_TRUE(headless::ReadWindow(w, shown));
    const char* update = std::getenv("VARDELIN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(headless::SavePng(shown, kGolden));
        GTEST_SKIP() << "wrote " << kGolden << ": look at it before committing";
    }
    TImage golden;
    ASSERT_TRUE(ReadPng(kGolden, golden))
        << kGolden << " is missing; make it with VARDELIN_UPDATE_GOLDEN=1 and review it";
    ASSERT_EQ(shown.m_width, golden.m_width);
    ASSERT_EQ(shown.m_height, golden.m_height);
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < shown.m_height; ++y)
        for (int x = 0; x < shown.m_width; ++x)
            if (shown.At(x, y) != golden.At(x, y) && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differing) {
        headless::SavePng(shown, ::testing::TempDir() + "controls_gallery_actual.png");
        ADD_FAILURE() << differing << " pixels differ, the first at (" << firstX << ", " << firstY
                      << "); the picture drawn now is in " << ::testing::TempDir()
                      << "controls_gallery_actual.png";
    }
    DestroyWindow(w);
}

} // namespace
