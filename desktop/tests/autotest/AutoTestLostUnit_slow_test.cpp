// A unit lost at any exchange of a scripted session (label slow): a script
// that connects, types, opens an entry, opens an example box, closes it and
// adds the entry to the word collection runs once with the unit's exchanges
// logged; then again with the unit dropping the link at exchange N, for every
// N from the first exchange after the connect to the last one (the block cache
// reads runs of pages, so the session makes few enough exchanges for a run at
// each: about a minute in all). Every run ends with status 0, its frames
// readable, and at most one lost-unit box.
#include "AutoTestRun.h"

using namespace autotest;

namespace {

const char kScript[] = "DICT(7)\n"
                       "INPUT(\"circle\")\n"
                       "FOCUS(LIST)\n"
                       "ENTER\n"
                       "MOUSEDOWN(TEXT,LEFT,765,93) MOUSEUP(TEXT,LEFT,765,93)\n"
                       "FOCUS(POP)\n"
                       "ESC\n"
                       "ADDMEMO\n";

class LostUnitSweep : public AutoTestRun {
protected:
    /// Puts the unit's own folder of the copy back as it was (the runs write the history and
    /// the word collection there).
    void RestoreUserFolder(const fs::path& image) {
        const fs::path folder = "data/data/com.malvorin.dict";
        std::error_code error;
        fs::remove_all(image / folder, error);
        fs::copy(DemoImage() / folder, image / folder, fs::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
    }
};

} // namespace

TEST_F(LostUnitSweep, AUnitLostAtAnyExchangeGivesOneBoxAndTheScriptEnds) {
    const fs::path image = CopyDemoImage();
    ServeUnit(image, {"-v"});
    const TScriptRun probe = RunScript(kScript, 60);
    ExpectRan(probe, 8);
    StopUnit();
    // The exchanges in order, "#N OPCODE ..."; the connect ends before the first unit check
    // the test mode makes before line 1 (the keep-alive command 0x43 answered with 1).
    std::size_t first = 0, last = 0;
    for (const std::string& line : UnitExchanges()) {
        const std::size_t hash = line.find('#');
        if (hash == std::string::npos)
            continue;
        const std::size_t n = std::stoul(line.substr(hash + 1));
        if (!first && line.find(" 43 ") != std::string::npos &&
            line.find("-> 0/1") != std::string::npos)
            first = n;
        last = std::max(last, n);
    }
    ASSERT_GT(first, 0u);
    ASSERT_GT(last, first + 50) << "the script reads little of the unit";
    for (std::size_t drop = first; drop <= last && !HasFailure(); ++drop) {
        RestoreUserFolder(image);
        ServeUnit(image, {"--drop-after", std::to_string(drop)});
        const TScriptRun r = RunScript(kScript, 60);
        StopUnit();
        EXPECT_FALSE(r.run.timedOut) << "drop at " << drop;
        EXPECT_EQ(r.run.status, 0) << "drop at " << drop << "\n" << r.run.err;
        EXPECT_LE(r.boxes.size(), 1u) << "drop at " << drop << "\n" << r.run.err;
        for (const std::string& box : r.boxes)
            EXPECT_EQ(box, kUnitLost) << "drop at " << drop;
        EXPECT_TRUE(r.dumpRead) << "drop at " << drop << ": " << r.dumpError;
    }
}

TEST_F(LostUnitSweep, TheDemoTourLosesTheUnitAtEverySixteenthExchange) {
    // The sweep script over the whole demo tour, every 16th exchange from the first unit
    // check on (the full sweep, under ASan as well, is the script run by hand).
    const testsupport::TRun run = testsupport::RunProgram(
        VARDELIN_SOURCE_DIR "/scripts/lost-unit-sweep",
        {"--bin", VARDELIN_BIN_DIR, "--image", DemoImage().string(), "--stride", "16", "--jobs",
         "2", "--timeout", "120", "--keep", (m_dir / "kept").string()},
        1800);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(" runs, 0 abort, 0 report, 0 status, 0 boxes, 0 dump;"),
              std::string::npos)
        << run.out;
}
