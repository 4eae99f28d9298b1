// Cases of the automatic test mode run through the command line on the demo
// unit (label slow): a unit lost while a pop-up is open (the box outlined in
// every frame), the unit's history file after the script opened an entry, a
// click inside a selection, Escape in an opened entry and Backspace in the
// input box. A case that changes the unit serves a copy of the image.
#include "AutoTestRun.h"

#include "KTCommon/HistMemoFormat.h"

using namespace autotest;

namespace {

class DemoUnitScript : public AutoTestRun {
protected:
    static std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static fs::path Golden(const char* name) {
        return fs::path(VARDELIN_SOURCE_DIR) / "desktop/tests/golden" / name;
    }
    /// The gray pixels of frame i (0-based); empty, with a failure, when there is none.
    static std::vector<std::uint8_t> Pixels(const TScriptRun& r, std::size_t i) {
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(r.dump.Frame(i, pixels)) << "frame " << i;
        return pixels;
    }
};

} // namespace

TEST_F(DemoUnitScript, AUnitLostWhileABoxIsOpenClosesTheBoxAndTheScriptRunsOnDisconnected) {
    // Line 5 opens the first example box of "circle"; the unit goes away before line 6.
    const std::string script = "DICT(7)\n"
                               "INPUT(\"circle\")\n"
                               "FOCUS(LIST)\n"
                               "ENTER\n"
                               "MOUSEDOWN(TEXT,LEFT,665,93) MOUSEUP(TEXT,LEFT,665,93)\n"
                               "FOCUS(POP)\n"
                               "DOWN\n"
                               "INPUT(\"apple\")\n";
    // A first run on one copy, its exchanges logged, finds the unit check before line 6:
    // the test mode asks the unit once before each line with the keep-alive command (0x43),
    // which a held unit answers with 1 (the connect's claim is the one answered with 0).
    // Both runs start from the same bytes: the second copy is made from the first before
    // the first run changes it (other tests may change the shared image meanwhile).
    const fs::path probeImage = CopyDemoImage("probe"), image = m_dir / "image";
    std::error_code copied;
    fs::copy(probeImage, image, fs::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
    ServeUnit(probeImage, {"-v"});
    const TScriptRun probe = RunScript(script, 60);
    ExpectRan(probe, 8);
    StopUnit();
    const std::vector<std::string> exchanges = UnitExchanges();
    std::size_t checks = 0, drop = 0;
    for (std::size_t i = 0; i < exchanges.size() && !drop; ++i)
        if (exchanges[i].find(" 43 ") != std::string::npos &&
            exchanges[i].find("-> 0/1") != std::string::npos && ++checks == 6)
            drop = std::stoul(exchanges[i].substr(exchanges[i].find('#') + 1));
    ASSERT_GT(drop, 0u) << "no sixth unit check in the probe's exchanges";

    // The same script on a fresh copy whose unit drops the link at that check.
    ServeUnit(image, {"--drop-after", std::to_string(drop)});
    const TScriptRun r = RunScript(script, 60);
    ExpectRan(r, 8, {kUnitLost});
    // Frame 5 holds the box; frame 6 (the first after the loss) is the disconnected program:
    // the box closed, the list back, the panes empty.
    std::vector<std::uint8_t> withBox, lost;
    ASSERT_TRUE(probe.dump.Frame(4, withBox));
    ASSERT_TRUE(r.dump.Frame(4, lost));
    EXPECT_EQ(lost, withBox) << "the box was open before the loss";
    EXPECT_EQ(Pixels(probe, 5), withBox) << "the box keeps its outline over the opened entry";
    ExpectFrameMatches(r, 5, Golden("autotest-unit-lost.png"));
}

TEST_F(DemoUnitScript, AnEntryOpenedByTheScriptIsRecordedInTheUnitsHistoryFile) {
    const fs::path file = "data/data/com.malvorin.dict/QM27Hist.bin";
    const fs::path image = CopyDemoImage();
    // The copy starts with an empty history (earlier runs on the shared image filled it).
    {
        const std::vector<BYTE> empty = kthm::BuildHistFile(kthm::kHistSignature, {});
        std::ofstream(image / file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(empty.data()),
                   static_cast<std::streamsize>(empty.size()));
    }
    ServeUnit(image);
    const TScriptRun r = RunScript("DICT(7)\nINPUT(\"apple\")\nFOCUS(LIST)\nENTER\n", 60);
    ExpectRan(r, 4);
    // The copy's history file, read with the engine's own reader, holds one record ...
    const std::string bytes = ReadBytes(image / file);
    kthm::THistFile history;
    ASSERT_EQ(kthm::ParseHistFile(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                  kthm::kHistSignature, history),
              1);
    ASSERT_EQ(history.entries.size(), 1u);
    const TKTEntryBytes& newest = history.entries.back();
    // ... of the entry "apple": vardelin-entry lays the entry it names out on the same unit,
    // and its first screen line begins with the headword in its style pair.
    const testsupport::TRun layout = testsupport::RunProgram(
        VARDELIN_BIN_DIR "/vardelin-entry",
        {"--socket-dir", (m_dir / "sock").string(), "layout", "--dict",
         std::to_string(newest.DictID()), "--entry", std::to_string(newest.EntryNo())},
        60);
    ASSERT_EQ(layout.status, 0) << layout.err;
    EXPECT_EQ(layout.out.rfind("0\t0\t", 0), 0u) << layout.out;
    const std::string first = layout.out.substr(0, layout.out.find('\n'));
    EXPECT_EQ(first.substr(first.rfind('\t') + 1, 18), "\\uFF02Apple\\uFF03 ") << first;
}

TEST_F(DemoUnitScript, AClickInsideTheSelectionStartsNoDragAndTheScriptGoesOn) {
    // The drag out of a selection would wait for the real mouse, which the test mode keeps
    // away: the run would stop at line 4 until its time limit.
    ServeUnit(DemoImage());
    const TScriptRun r = RunScript(
        "DICT(7)\n"
        "INPUT(\"apple\")\n"
        "MOUSEDOWN(TEXT,LEFT,20,93) MOUSEMOVE(TEXT,LEFT,160,93) MOUSEUP(TEXT,LEFT,160,93)\n"
        "MOUSEDOWN(TEXT,LEFT,60,93) MOUSEUP(TEXT,LEFT,60,93)\n"
        "COPY\n"
        "FOCUS(INPUT)\n"
        "PASTE\n",
        60);
    ExpectRan(r, 7);
    std::vector<std::uint8_t> selected, clicked, focused, pasted;
    ASSERT_TRUE(r.dump.Frame(2, selected));
    ASSERT_TRUE(r.dump.Frame(3, clicked));
    EXPECT_EQ(clicked, selected) << "the click in the selection changes nothing";
    // The selection was still there to copy: the paste puts it into the input box.
    ASSERT_TRUE(r.dump.Frame(5, focused));
    ASSERT_TRUE(r.dump.Frame(6, pasted));
    EXPECT_NE(pasted, focused);
}

TEST_F(DemoUnitScript, EscapeInAnOpenedEntryBringsBackTheListAndTheTextAsTheyWere) {
    ServeUnit(CopyDemoImage()); // opening the entry writes the unit's history
    const TScriptRun r = RunScript("DICT(7)\n"
                                   "INPUT(\"apple\")\n"
                                   "FOCUS(TEXT)\n"
                                   "FOCUS(LIST)\n"
                                   "ENTER\n"
                                   "FOCUS(TEXT)\n"
                                   "ESC\n",
                                   60);
    ExpectRan(r, 7);
    const std::vector<std::uint8_t> before = Pixels(r, 2);
    EXPECT_NE(Pixels(r, 4), before) << "Enter opens the entry and sets the list aside";
    // The step taken back had the list beside the text: the splitter follows the step, so
    // the list pane is not left collapsed with the text moved right.
    EXPECT_EQ(Pixels(r, 6), before);
}

TEST_F(DemoUnitScript, BackspaceInTheInputBoxTakesTheLetterBeforeTheCaret) {
    // Focus selects the box's whole text; Right goes to its end and BS takes the last letter:
    // the box's change searches what is left, as typing it does.
    ServeUnit(DemoImage());
    const TScriptRun r = RunScript("DICT(7)\n"
                                   "INPUT(\"apple\")\n"
                                   "FOCUS(INPUT) RIGHT BS\n"
                                   "INPUT(\"appl\")\n"
                                   "FOCUS(INPUT)\n",
                                   60);
    ExpectRan(r, 5);
    const std::vector<std::uint8_t> edited = Pixels(r, 2);
    EXPECT_NE(edited, Pixels(r, 1));
    EXPECT_EQ(edited, Pixels(r, 4));
}
