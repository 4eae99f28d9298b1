// The demo tour (scripts/demo-tour.txt) run as a user would run it on the
// demo unit served with its SD card (label slow): it ends with status 0 and no
// message box, one frame per script line, and the frames where a step first
// shows something (typing, scrolling, opening, a reference, a pop-up box and its
// closing, the mini window, a selection, the card) match their reviewed PNGs;
// every line changes the frame unless the comment above it says "(no change)".
#include "AutoTestRun.h"

using namespace autotest;

namespace {

class DemoTour : public AutoTestRun {
protected:
    /// A copy of the demo image whose history and word collection are empty, as the tour's
    /// frames of the two lists expect.
    fs::path FreshImage() { return FreshDemoImage(DemoImage(), m_dir / "image"); }
};

} // namespace

TEST_F(DemoTour, RunsToItsEndWithOneFramePerLine) {
    const fs::path image = FreshImage();
    ServeUnit(image, {"--sd", (image / "mnt/extsd").string()});
    std::ifstream in(fs::path(VARDELIN_SOURCE_DIR) / "scripts/demo-tour.txt", std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    // The command lines, each with whether the comment just above it says "(no change)".
    std::vector<std::pair<std::string, bool>> commands;
    bool noChange = false;
    std::istringstream count(script.str());
    for (std::string line; std::getline(count, line);) {
        if (!line.empty() && line[0] == ':') {
            noChange = noChange || line.find("(no change)") != std::string::npos;
        } else if (!line.empty() && line[0] != '\r') {
            commands.emplace_back(line, noChange);
            noChange = false;
        }
    }
    const std::size_t lines = commands.size();
    const TScriptRun r = RunScript(script.str(), 300);
    ExpectRan(r, lines);
    // Every line changes the frame, unless its comment says why it rightly does not.
    std::vector<std::uint8_t> before, after;
    for (std::size_t i = 1; i < lines && r.dump.Frame(i - 1, before) && r.dump.Frame(i, after); ++i)
        EXPECT_TRUE(before != after || commands[i].second)
            << "line " << i + 1 << " (" << commands[i].first << ") leaves the frame as it was";
    // Reviewed frames (1-based script lines, loops none): what each step shows first.
    const struct {
        std::size_t frame;
        const char* golden;
    } reviewed[] = {
        {2, "demo-tour-typed.png"},       // "apple" typed into GCIDE's input box
        {13, "demo-tour-scrolled.png"},   // the text pane a page down
        {16, "demo-tour-opened.png"},     // Enter: the entry opened, the list set aside
        {17, "demo-tour-reference.png"},  // the reference "Pyrus" followed
        {21, "demo-tour-box.png"},        // an example reference's box, outlined in the middle
        {23, "demo-tour-box-closed.png"}, // Escape in the box: the entry again
        {24, "demo-tour-mini.png"},       // the mini window's panes
        {26, "demo-tour-selected.png"},   // words selected by a drag; the copy button enabled
        {29, "demo-tour-nomatch.png"},    // the pasted words found nowhere: the no-match notice
        {33, "demo-tour-idioms.png"},     // the idiom command's box over "abaft"
        {37, "demo-tour-fulltext.png"},   // full text on: the switch pressed, idioms off
        {39, "demo-tour-history.png"},    // the history: the entries opened, newest first
        {40, "demo-tour-memo.png"},       // the word collection: "abaft"
        {42, "demo-tour-multi.png"},      // the multi-dictionary search of "pear"
        {56, "demo-tour-card.png"},       // the SD card's dictionary: "acquire"
        {58, "demo-tour-card-first.png"}, // card first: the card's "acquire" before the unit's
    };
    for (const auto& [frame, golden] : reviewed)
        ExpectFrameMatches(r, frame - 1,
                           fs::path(VARDELIN_SOURCE_DIR) / "desktop/tests/golden" / golden);
}

TEST_F(DemoTour, AWebAddressClickGoesToTheAddressListNextToTheScript) {
    ServeUnit(DemoImage());
    // GCIDE's "abase" ends with its Wiktionary address, a page down (y 110); two clicks log it
    // twice.
    const TScriptRun r = RunScript("DICT(7)\n"
                                   "INPUT(\"abase\")\n"
                                   "FOCUS(TEXT)\n"
                                   "PGDN\n"
                                   "MOUSEDOWN(TEXT,LEFT,120,110) MOUSEUP(TEXT,LEFT,120,110)\n"
                                   "MOUSEDOWN(TEXT,LEFT,120,110) MOUSEUP(TEXT,LEFT,120,110)\n");
    ExpectRan(r, 6);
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
