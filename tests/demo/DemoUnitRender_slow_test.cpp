// A GCIDE entry drawn by the text view model through `vardelin-entry render`: the first
// window against the reviewed tests/demo/data/demo-unit-render.png, and after each scroll
// step (line down and up, page, font switch) the canvas the step drew equals a full redraw
// of the state it reached; the unit lost in the middle of the steps; and the copy text of
// selections made with `vardelin-entry select`.
#include "DemoPng.h"
#include "DemoUnitFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

/// Exchanges the unit logged so far (one "#N" line each).
int Exchanges(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find("] #") != std::string::npos;
    return n;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(DemoUnitRender, UnitLostDuringRenderIsReportedOnceAndNothingEscapes) {
    const fs::path log = m_temp / "unit.log";
    ServeDemoUnit({"-v"}, log.string());
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> steps{"render", "--dict",  "0x0101", "--entry", "101",   "--width",
                                   "240",    "--height", "51",    "--scroll", "down", "font=3",
                                   "down",   "up",       "font=1"};
    // How many exchanges a whole run takes (the engine reads the unit's files as it connects,
    // lays the entry out and draws it).
    const testsupport::TRun healthy = Entry(steps);
    ASSERT_EQ(healthy.status, 0) << healthy.out << healthy.err;
    const int all = Exchanges(log);
    ASSERT_GT(all, 8);
    // The unit fails every command from an exchange on, or drops the connection there: a clean
    // error said once, status 1, never a crash. Exchanges near the end belong to the
    // disconnection, whose failure is not noticed.
    int lostRuns = 0;
    const std::pair<const char*, int> faults[] = {
        {"--fail-after", all / 4}, {"--fail-after", all / 2}, {"--fail-after", all * 9 / 10},
        {"--drop-after", all * 3 / 4}};
    for (const auto& [option, at] : faults) {
        StopUnit();
        ServeDemoUnit({option, std::to_string(at)});
        ASSERT_FALSE(HasFatalFailure());
        const testsupport::TRun run = Entry(steps);
        ASSERT_FALSE(run.timedOut) << option << " " << at;
        EXPECT_TRUE(run.status == 0 || run.status == 1) << option << " " << at << ": " << run.err;
        EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
        if (run.status == 1) {
            ++lostRuns;
            EXPECT_EQ(Count(run.err, "lost"), 1) << option << " " << at << ": " << run.err;
        }
    }
    EXPECT_GE(lostRuns, 3);
}

TEST_F(DemoUnitRender, SelectPrintsTheCopyTextExactly) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // Entry 101 at 240 x 120: "fill up the meter" with its pronunciation mark ends the first
    // tag line on window line 1; line 2 holds "[1913 Webster]" with its example icon (no
    // Unicode mapping) and a hidden address, then the next tag line "A merry heart".
    const std::vector<std::string> window{"select", "--dict", "0x0101", "--entry", "101",
                                          "--width", "240", "--height", "120"};
    struct Case {
        const char* from;
        const char* to;
        const char* copy;
    } const cases[] = {
        // From "fill" to the "e" of "merry": one line break, no sound or address digits.
        {"10,24", "160,41", "fill up the meter \u266A\r\n[1913 Webster] \u3013ex.A me"},
        // The same dragged backwards.
        {"160,41", "10,24", "fill up the meter \u266A\r\n[1913 Webster] \u3013ex.A me"},
        // One click on a character.
        {"100,60", "100,60", "d"},
        // A press right of line 0's end, dragged back to its first character: the whole line.
        {"239,3", "2,3", "A \\A\\ An expletive, void of sense, to "},
        // A press in the gap under line 0's glyphs (its end), dragged onto line 1's "f".
        {"100,17", "10,24", "f"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = window;
        args.insert(args.end(), {"--from", c.from, "--to", c.to});
        const testsupport::TRun run = Entry(args);
        EXPECT_EQ(run.status, 0) << c.from << " " << run.err;
        EXPECT_EQ(run.out, c.copy) << c.from << " " << c.to;
    }
    std::vector<std::string> bad = window;
    bad.insert(bad.end(), {"--from", "5", "--to", "7,8"});
    EXPECT_EQ(Entry(bad).status, 2);
}

} // namespace
