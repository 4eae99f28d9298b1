// Cases of the automatic test mode run through the command line on the demo
// unit (label slow): a unit lost while a pop-up is open (the box outlined in
// every frame), the unit's history file after the script opened an entry, a
// click inside a selection, Escape in an opened entry, Backspace in the
// input box, and the rows of the example, phrase and Japanese example result lists
// against the texts of their results. A case that changes the unit serves a copy of the
// image.
#include "AutoTestRun.h"
#include "DemoLists.h"

#include "KTCommon/HistMemoFormat.h"

#include <algorithm>
#include <map>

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

/// Checks that the list pane of frame i draws, row by row, each text (then blank rows). The
/// multi-dictionary lists draw their list string from x = 73 (after the card mark and icon
/// columns) in rows of 17 pixels from y = 69, with the unit's outline font at about 12 pixels.
/// The oracle needs no font: it reads the shape of the words. A row's ink falls into runs
/// parted by 6 blank columns or more (a blank is wider than any gap inside a Latin word); as
/// far as the pane shows them whole, the runs are the text's words in order, a word of n Latin
/// characters (which advance about 6.3 pixels) from 6n - 7 to 7n + 2 pixels wide, and when the
/// ink ends well before the pane's edge every word was drawn. A text with Japanese characters
/// (12.5 pixels; a small kana leaves gaps as wide as a blank) is measured whole, blanks as Latin
/// characters. A row drawn blank, or drawn with another result's text, breaks this.
void ExpectListShows(const TScriptRun& r, std::size_t i, const std::vector<std::u16string>& texts,
                     int leastWords) {
    constexpr int kTextX = 73, kFirstRow = 69, kRowPitch = 17, kRight = 224, kGap = 6;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(r.dump.Frame(i, pixels)) << "frame " << i + 1;
    const int width = static_cast<int>(r.dump.m_header.m_nWidth);
    const int height = static_cast<int>(r.dump.m_header.m_nHeight);
    int words = 0;
    for (std::size_t row = 0; kFirstRow + (static_cast<int>(row) + 1) * kRowPitch <= height;
         ++row) {
        const int y = kFirstRow + static_cast<int>(row) * kRowPitch;
        // Inked columns of the row's glyph band (its rows 1 to 14; rows 0 and 15 of the first
        // row hold the focus frame), and their runs.
        std::vector<std::pair<int, int>> runs; // first and last column
        for (int x = kTextX; x < kRight; ++x) {
            bool ink = false;
            for (int dy = 1; dy < 15 && !ink; ++dy)
                ink = pixels[static_cast<std::size_t>((y + dy) * width + x)] < 0x80;
            if (!ink)
                continue;
            if (!runs.empty() && x - runs.back().second <= kGap)
                runs.back().second = x;
            else
                runs.emplace_back(x, x);
        }
        // The expected words: the characters between blanks, or a Japanese text whole, up to
        // the first control code (a reference's codes and hidden address are not drawn; the
        // word it stands in is left out). A jump's label is drawn as text: its begin code, its
        // end code and the address after it (display digits 148-163, or a multi-jump list)
        // are taken out first.
        std::u16string text = row < texts.size() ? texts[row] : u"";
        for (std::size_t k = 0; k < text.size();) {
            if (text[k] == 0xFF54) {
                text.erase(k, 1);
            } else if (text[k] == 0xFF55) {
                std::size_t end = k + 1;
                if (end < text.size() && text[end] == 0xFF59)
                    end = std::min(text.find(u'\xFF5A', end), text.size() - 1) + 1;
                else
                    while (end < text.size() && text[end] >= 148 && text[end] <= 163)
                        ++end;
                text.erase(k, end - k);
            } else {
                ++k;
            }
        }
        const std::size_t control = static_cast<std::size_t>(
            std::find_if(text.begin(), text.end(), [](char16_t c) { return c >= 0xFF00; }) -
            text.begin());
        const bool cut = control < text.size();
        std::size_t keep = control;
        if (cut && control > 0 && text[control - 1] != u' ') {
            const std::size_t blank = text.rfind(u' ', control);
            keep = blank == std::u16string::npos ? 0 : blank;
        }
        text.erase(keep);
        const bool latin =
            std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x7F; });
        std::vector<std::pair<int, int>> expected; // least and most width
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end =
                latin ? std::min(text.find(u' ', at), text.size()) : text.size();
            int least = -7, most = 2;
            for (std::size_t k = at; k < end; ++k) {
                least += text[k] < 0x7F ? 6 : 12;
                most += text[k] < 0x7F ? 7 : 13;
            }
            if (end > at)
                expected.emplace_back(std::max(least, 1), most);
            at = end + 1;
        }
        if (!latin && runs.size() > 1)
            runs = {{runs.front().first, runs.back().second}};
        const std::string where = "frame " + std::to_string(i + 1) + " row " + std::to_string(row);
        // The runs the pane shows whole, and whether the text ended before its edge.
        const bool whole = !cut && (runs.empty() || runs.back().second < kRight - 20);
        std::size_t shown = whole || runs.empty() ? runs.size() : runs.size() - 1;
        if (cut)
            shown = latin ? std::min(shown, expected.size()) : 0;
        ASSERT_LE(shown, expected.size()) << where << ": more words drawn than the text has";
        if (whole) {
            EXPECT_EQ(runs.size(), expected.size()) << where << ": words drawn";
        }
        for (std::size_t w = 0; w < shown && w < expected.size(); ++w) {
            const int drawn = runs[w].second - runs[w].first + 1;
            EXPECT_GE(drawn, expected[w].first) << where << " word " << w;
            EXPECT_LE(drawn, expected[w].second) << where << " word " << w;
        }
        words += static_cast<int>(shown);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(words, leastWords) << "frame " << i + 1;
}

} // namespace

TEST_F(DemoUnitScript, AUnitLostWhileABoxIsOpenClosesTheBoxAndTheScriptRunsOnDisconnected) {
    // Line 5 opens the first example box of "circle"; the unit goes away before line 6.
    const std::string script = "DICT(7)\n"
                               "INPUT(\"circle\")\n"
                               "FOCUS(LIST)\n"
                               "ENTER\n"
                               "MOUSEDOWN(TEXT,LEFT,765,93) MOUSEUP(TEXT,LEFT,765,93)\n"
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

TEST_F(DemoUnitScript, ExampleAndPhraseListsDrawTheTextsOfTheirResults) {
    // The example, phrase and Japanese example buttons' searches: their results are the
    // quoted examples, the phrases and the Japanese examples of the demo build's lists that
    // hold the word, and each row draws the line of its result as the dictionary's source
    // holds it.
    ServeUnit(DemoImage());
    const TScriptRun r = RunScript("DICT(2)\n"
                                   "INPUT(\"apple\")\n"
                                   "DICT(3)\n"
                                   "INPUT(\"apple\")\n"
                                   "DICT(4)\n"
                                   "INPUT(0x30EA,0x30F3,0x30B4)\n",
                                   60);
    ExpectRan(r, 6);
    auto textsOf = [](const std::vector<desktoptest::TKey>& keys) {
        std::map<desktoptest::TKey, std::u16string> lines;
        for (const auto& [dict, source] : {std::pair<WORD, const char*>{0x0101, "gcide.src"},
                                           std::pair<WORD, const char*>{0x0102, "ej.src"},
                                           std::pair<WORD, const char*>{0x0103, "je.src"}})
            lines.merge(desktoptest::SourceLines(source, dict, keys));
        std::vector<std::u16string> texts;
        for (const desktoptest::TKey& k : keys)
            texts.push_back(lines[k]);
        return texts;
    };
    const std::vector<std::u16string> examples = textsOf(desktoptest::ExamplesHolding("APPLE"));
    ASSERT_GE(examples.size(), 10u);
    ExpectListShows(r, 1, examples, 40);
    // The phrase search lists GCIDE's phrases, not its quoted examples.
    const std::vector<std::u16string> phrases = textsOf(desktoptest::PhrasesHolding("APPLE"));
    ASSERT_GT(phrases.size(), 30u);
    ExpectListShows(r, 3, phrases, 40);
    const std::vector<desktoptest::TKey> japanese = desktoptest::JapaneseExamplesHolding(u"りんご");
    ASSERT_GE(japanese.size(), 3u);
    ExpectListShows(r, 5, textsOf(japanese), 4);
}
