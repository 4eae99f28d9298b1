// The headless picture of a window holding one of each standard control,
// compared pixel for pixel with the reviewed PNG in tests/golden. After a
// deliberate change of the controls' look, regenerate it with
//   VARDELIN_UPDATE_GOLDEN=1 ctest --preset release -R platform_controls_tests
// look at the new PNG, and commit it with the change.
#include "gallery.h"

#include "platform/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace plat;

namespace {

const std::string kGolden = std::string(VARDELIN_CONTROLS_GOLDEN_DIR) + "/controls_gallery.png";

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
    ASSERT_TRUE(headless::ReadPng(kGolden, golden))
        << kGolden << " is missing; make it with VARDELIN_UPDATE_GOLDEN=1 and review it";
    POINT first{-1, -1};
    const int differing = headless::DifferingPixels(shown, golden, &first);
    ASSERT_GE(differing, 0) << "the picture's size changed";
    if (differing) {
        headless::SavePng(shown, ::testing::TempDir() + "controls_gallery_actual.png");
        ADD_FAILURE() << differing << " pixels differ, the first at (" << first.x << ", " << first.y
                      << "); the picture drawn now is in " << ::testing::TempDir()
                      << "controls_gallery_actual.png";
    }
    DestroyWindow(w);
}

} // namespace
