// The demo tour (scripts/demo-tour.txt) run as a user would run it on the
// served demo unit (label slow): it ends with status 0 and no message box, one
// frame per script line, and the frames where a step first shows something
// (typing, scrolling, opening, a reference, a pop-up box and its closing, the
// mini window, a selection) match their reviewed PNGs.
#include "AutoTestRun.h"

using namespace autotest;

namespace {

class DemoTour : public AutoTestRun {};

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
    // Reviewed frames (1-based script lines, loops none): what each step shows first.
    const struct {
        std::size_t frame;
        const char* golden;
    } reviewed[] = {
        {2, "demo-tour-typed.png"},      // "apple" typed into GCIDE's input box
        {18, "demo-tour-scrolled.png"},  // the text pane a page down
        {21, "demo-tour-opened.png"},    // Enter: the entry opened, the list set aside
        {22, "demo-tour-reference.png"}, // the reference "Pyrus" followed
        {26, "demo-tour-box.png"},       // an example reference's box, outlined in the middle
        {28, "demo-tour-box-closed.png"}, // Escape in the box: the entry again
        {29, "demo-tour-mini.png"},      // the mini window's panes
        {31, "demo-tour-selected.png"},  // words selected by a drag; the copy button enabled
    };
    for (const auto& [frame, golden] : reviewed)
        ExpectFrameMatches(r, frame - 1,
                           fs::path(VARDELIN_SOURCE_DIR) / "desktop/tests/golden" / golden);
}

TEST_F(DemoTour, AWebAddressClickGoesToTheAddressListNextToTheScript) {
    ServeUnit(DemoImage());
    // GCIDE's "abase" ends with its Wiktionary address; two clicks log it twice.
    const TScriptRun r = RunScript("DICT(7)\n"
                                   "INPUT(\"abase\")\n"
                                   "MOUSEDOWN(TEXT,LEFT,120,364) MOUSEUP(TEXT,LEFT,120,364)\n"
                                   "MOUSEDOWN(TEXT,LEFT,120,364) MOUSEUP(TEXT,LEFT,120,364)\n");
    ExpectRan(r, 4);
    std::string expected = "\xFF\xFE";
    for (int i = 0; i < 2; ++i)
        for (char c : std::string("https://en.wiktionary.org/wiki/abase\r\n")) {
            expected += c;
            expected += '\0';
        }
    std::ifstream in(m_dir / "case_url.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected);
}
