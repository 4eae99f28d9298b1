// The demo unit's image for the desktop program's tests on it (label slow):
// scripts/demo-unit builds it into the build folder when its inputs changed (under CTest
// the set-up test of the fixture vardelin_demo_unit has run it, and VARDELIN_DEMO_DIR names
// the folder). Needs VARDELIN_SOURCE_DIR and VARDELIN_BUILD_DIR.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace desktoptest {

/// The image folder (made once per test program; under CTest the fixture's set-up test has
/// made it and VARDELIN_DEMO_DIR names its folder). It is shared by the build's tests: a test
/// that changes the unit serves a copy.
inline std::filesystem::path DemoUnitImage() {
    static const std::filesystem::path image = [] {
        if (const char* dir = std::getenv("VARDELIN_DEMO_DIR"))
            return std::filesystem::path(dir) / "image";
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
