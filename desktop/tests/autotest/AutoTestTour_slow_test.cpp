// The demo tour (scripts/demo-tour.txt) run as a user would run it on the
// served demo unit (label slow): it ends with status 0 and no message box, one
// frame per script line, and the frame after the typing matches its reviewed
// PNG.
#include "AutoTestRun.h"

using namespace autotest;

namespace {

class DemoTour : public AutoTestRun {
protected:
    static fs::path DemoImage() {
        const std::string command = std::string(VARDELIN_SOURCE_DIR) +
                                    "/scripts/demo-unit --build-dir " + VARDELIN_BUILD_DIR +
                                    " --quiet > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(fs::path(VARDELIN_BUILD_DIR) / "demo-unit/path");
        std::string line;
        std::getline(in, line);
        return fs::path(line);
    }
};

} // namespace

TEST_F(DemoTour, RunsToItsEndWithOneFramePerLine) {
    ServeUnit(DemoImage());
    std::ifstream in(fs::path(VARDELIN_SOURCE_DIR) / "scripts/demo-tour.txt", std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    std::size_t lines = 0;
    std::istringstream count(script.str());
    for (std::string line; std::getline(count, line);)
        lines += !line.empty() && line[0] != ':' && line[0] != '\r';
    const TScriptRun r = RunScript(script.str(), 300);
    ExpectRan(r, lines);
    // The frame after "apple" was typed into GCIDE's input box.
    ExpectFrameMatches(r, 1,
                       fs::path(VARDELIN_SOURCE_DIR) / "desktop/tests/golden/demo-tour-typed.png");
}
