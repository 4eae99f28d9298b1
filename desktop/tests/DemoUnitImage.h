// The demo unit's image for the desktop program's tests on it (label slow):
// scripts/demo-unit builds it into the build folder when its inputs changed.
// Needs VARDELIN_SOURCE_DIR and VARDELIN_BUILD_DIR.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace desktoptest {

/// The image folder (made once per test program). It is shared by the build's tests: a test
/// that changes the unit serves a copy.
inline std::filesystem::path DemoUnitImage() {
    static const std::filesystem::path image = [] {
        const std::string command = std::string(VARDELIN_SOURCE_DIR) +
                                    "/scripts/demo-unit --build-dir " + VARDELIN_BUILD_DIR +
                                    " --quiet > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(std::filesystem::path(VARDELIN_BUILD_DIR) / "demo-unit/path");
        std::string line;
        std::getline(in, line);
        return std::filesystem::path(line);
    }();
    return image;
}

} // namespace desktoptest
