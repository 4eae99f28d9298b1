// A GCIDE entry drawn by the text view model through `vardelin-entry render`: the first
// window against the reviewed tests/demo/data/demo-unit-render.png, and after each scroll
// step (line down and up, page, font switch) the canvas the step drew equals a full redraw
// of the state it reached.
#include "DemoPng.h"
#include "DemoUnitFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

const char* const kReviewed = VARDELIN_SOURCE_DIR "/tests/demo/data/demo-unit-render.png";

class DemoUnitRender : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
};

TEST_F(DemoUnitRender, EntryMatchesTheReviewedPictureAndEveryStepAFullRedraw) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path png = m_temp / "render.png";
    const std::vector<std::string> window{"render", "--dict", "0x0101", "--entry", "100",
                                          "--width", "240", "--height", "51"};
    std::vector<std::string> args = window;
    args.insert(args.end(), {"--png", png.string()});
    const testsupport::TRun first = Entry(args);
    ASSERT_EQ(first.status, 0) << first.err;

    args = window;
    args.insert(args.end(), {"--scroll", "down", "down", "up", "pagedown", "pageup", "font=3",
                             "down", "down", "up", "font=1", "down"});
    const testsupport::TRun steps = Entry(args);
    EXPECT_EQ(steps.status, 0) << steps.out << steps.err;
    std::istringstream in(steps.out);
    std::string line;
    int lines = 0, moved = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_NE(line.find("\tsame"), std::string::npos) << line;
        moved += line.find("\t0\t") != std::string::npos;
    }
    EXPECT_EQ(lines, 11) << steps.out;
    EXPECT_GE(moved, 8) << steps.out; // the entry is longer than the three-line window

    int width = 0, height = 0;
    const std::vector<png_byte> drawn = ReadPng(png.string(), &width, &height);
    ASSERT_FALSE(drawn.empty());
    if (std::getenv("VARDELIN_UPDATE_PNG")) {
        fs::copy_file(png, kReviewed, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << kReviewed << ": review it before committing";
    }
    int rw = 0, rh = 0;
    const std::vector<png_byte> reviewed = ReadPng(kReviewed, &rw, &rh);
    if (reviewed != drawn || rw != width || rh != height) {
        const fs::path actual = fs::path(VARDELIN_BUILD_DIR) / "demo-unit-render.actual.png";
        fs::copy_file(png, actual, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "the drawn entry differs from " << kReviewed << "; it is " << actual;
    }
}

} // namespace
