// The demo unit's folder for the slow tests that read its files: VARDELIN_DEMO_DIR
// when set (CTest sets it after the set-up test of the fixture vardelin_demo_unit has
// built the image), else BUILD/demo-unit, which scripts/demo-unit builds first (or
// finds unchanged; one build at a time), so a test run on its own never depends on
// another test having built the image.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace demoimage {

/// The demo unit's folder (holding image/ and work/); a failed build leaves it without them.
inline std::filesystem::path DemoUnitDir() {
    if (const char* env = std::getenv("VARDELIN_DEMO_DIR"))
        return env;
    const std::string command = std::string("'") + VARDELIN_SOURCE_DIR +
                                "/scripts/demo-unit' --build-dir '" + VARDELIN_BUILD_DIR +
                                "' --quiet";
    (void)std::system(command.c_str());
    return std::filesystem::path(VARDELIN_BUILD_DIR) / "demo-unit";
}

} // namespace demoimage
