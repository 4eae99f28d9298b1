// A GCIDE entry drawn by the text view model through `vardelin-entry render`: the first
// window against the reviewed tests/demo/data/demo-unit-render.png, and after each scroll
// step (line down and up, page, font switch) the canvas the step drew equals a full redraw
// of the state it reached; the unit lost in the middle of the steps; the copy text of
// selections made with `vardelin-entry select`; entries reported from outside: text after
// a multi-jump list, kana and kanji, a row beside a right-aligned source note, the circle
// entry's pictures and its scrolls; and the user dictionary's entries, whose text starts its
// own line below the headword, laid out, drawn and copied against the source it was built
// from; English-Japanese, Japanese-English and GCIDE entries whose every source line
// (paragraph in GCIDE) of Debian's dictd text starts a laid-out line and a copied line; GCIDE
// entries laid out word for word as their dictd text (no words run together, no screen line
// starting inside a word); a quotation and a sense longer than a data line whole in their
// example box and screen line; and the in-line pictures pixel for pixel as drawn at build time.
#include "DemoDictdText.h"
#include "DemoPng.h"
#include "DemoUnitFixture.h"
#include "tools/DictdPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace demounit;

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
    // tag line on window line 1; line 2 holds "[1913 Webster]" with its example mark (U+25B8)
    // and a hidden address; the example "A merry heart" starts line 3.
    const std::vector<std::string> window{"select", "--dict", "0x0101", "--entry", "101",
                                          "--width", "240", "--height", "120"};
    struct Case {
        const char* from;
        const char* to;
        const char* copy;
    } const cases[] = {
        // From "fill" to the second "r" of "merry": a line break at each source line, no
        // sound or address digits.
        {"10,24", "50,58", "fill up the meter \u266A\r\n[1913 Webster] \u25B8ex.\r\nA merr"},
        // The same dragged backwards.
        {"50,58", "10,24", "fill up the meter \u266A\r\n[1913 Webster] \u25B8ex.\r\nA merr"},
        // One click on a character.
        {"100,77", "100,77", "a"},
        // A press right of line 0's end, dragged back to its first character: the whole line
        // (its closing blank overruns the width, so it is not selected).
        {"239,3", "2,3", "A \\A\\ An expletive, void of sense, to"},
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

TEST_F(DemoUnitRender, ReportedEntriesDrawAndCopyWhatTheyHold) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // Copies as a new user makes them: text after a multi-jump list up to the sense that
    // starts the next line, an example block between its source notes, a right-aligned source
    // note on a line of its own between two senses, and kana of the Japanese-English
    // dictionary.
    struct Case {
        std::vector<std::string> args;
        std::string begins, holds, ends;
    } const cases[] = {
        {{"--headword", "apple", "--width", "1200", "--from", "2,20", "--to", "1199,37"},
         "afal, Arm.",
         "origin.] \u266A\r\n\u2022 1. The fleshy pome or fruit of a rosaceous tree (Pyrus "
         "malus) cultivated in numberless varieties",
         "in the temperate zones."},
        {{"--entry", "109831", "--width", "157", "--height", "2000", "--from", "14,872", "--to",
          "157,952"},
         "last, lower, or inferior part of anything, -- as opposed to the head, or the "
         "superior part.",
         "",
         ""},
        {{"--entry", "63540", "--height", "2000", "--from", "14,158", "--to", "240,221"},
         "borrow.\r\n[1913 Webster] \u25B8ex.\r\n",
         "Give me that ring. I'll lend it thee, my dear, but have no power To ",
         "power To "},
        {{"--entry", "122913", "--width", "320", "--height", "2000", "--from", "2,855", "--to",
          "330,974"},
         "\u2022 (j) A thin coat",
         "-- called also washing.\r\n[1913 Webster +PJC]\r\n\u2022 7. (Naut.)\r\n",
         "disturbed water "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"select", "--dict", "0x0101"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testsupport::TRun run = Entry(args);
        EXPECT_EQ(run.status, 0) << c.args[1] << " " << run.err;
        EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.holds), std::string::npos) << run.out;
        EXPECT_EQ(run.out.size() >= c.ends.size() &&
                      run.out.compare(run.out.size() - c.ends.size(), c.ends.size(), c.ends) == 0,
                  true)
            << run.out;
    }
    // Kana and kanji are copied as themselves (the IPA letter of the unit's fonts aside).
    const testsupport::TRun je = Entry(
        {"select", "--dict", "0x0103", "--entry", "13604", "--from", "2,5", "--to", "240,17"});
    EXPECT_EQ(je.status, 0) << je.err;
    EXPECT_EQ(je.out.rfind("[gai1] \u30EF\u30F3 /w\u02C8\u00E4", 0), 0u) << je.out;
    EXPECT_NE(je.out.find(", \u308F\u3093 /w"), std::string::npos) << je.out;
    EXPECT_EQ(je.out.find("\u3013\u3013"), std::string::npos) << je.out;

    // The circle entry with its in-line picture 0 and its closing external picture: drawn,
    // and a page down and a line back draw what a full redraw draws.
    const fs::path png = m_temp / "circle.png";
    const testsupport::TRun circle =
        Entry({"render", "--dict", "0x0101", "--entry", "20462", "--png", png.string(), "--scroll",
               "pagedown", "up", "down", "pageup"});
    EXPECT_EQ(circle.status, 0) << circle.out << circle.err;
    EXPECT_EQ(circle.out, "pagedown\t0\tsame\nup\t0\tsame\ndown\t-1\tsame\npageup\t0\tsame\n");
    const testsupport::TRun page = Entry(
        {"render", "--dict", "0x0101", "--entry", "20462", "--line", "21", "--png", png.string()});
    ASSERT_EQ(page.status, 0) << page.err;
    int width = 0, height = 0;
    const std::vector<png_byte> rgb = ReadPng(png.string(), &width, &height);
    int blue = 0; // the JPEG's blue disc
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        blue += rgb[i + 2] > rgb[i] + 60;
    EXPECT_GT(blue, 2000);
}

/// The head and text lines ("1|" and "3|") of each entry of the user dictionary's source, in
/// entry order.
struct TUserEntry {
    std::string head, text;
};
std::vector<TUserEntry> UserEntries(const fs::path& source) {
    std::ifstream in(source);
    std::vector<TUserEntry> entries;
    std::string row;
    while (std::getline(in, row)) {
        if (row == "entry")
            entries.emplace_back();
        else if (!entries.empty() && row.rfind("1|", 0) == 0)
            entries.back().head = row.substr(2);
        else if (!entries.empty() && row.rfind("3|", 0) == 0)
            entries.back().text = row.substr(2);
    }
    return entries;
}

TEST_F(DemoUnitRender, UserDictionaryTextStartsItsOwnLineBelowTheHeadword) {
    const fs::path work = ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<TUserEntry> entries = UserEntries(work / "mine.src");
    ASSERT_GT(entries.size(), 100u);
    // The first entry, the one with the longest headword and the last.
    std::size_t longest = 0;
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (entries[e].head.size() > entries[longest].head.size())
            longest = e;
    for (const std::size_t e : {std::size_t{0}, longest, entries.size() - 1}) {
        const TUserEntry& want = entries[e];
        SCOPED_TRACE(want.head);
        ASSERT_FALSE(want.head.empty() || want.text.empty());
        ASSERT_EQ(want.head.find('\\'), std::string::npos); // plain text, no escapes
        const std::string entry = std::to_string(e);
        for (const char* width : {"240", "60"}) {
            SCOPED_TRACE(width);
            // The screen lines: the headword's wrapped lines, then the text's, none holding
            // both.
            testsupport::TRun run =
                Entry({"layout", "--dict", "0x3000", "--entry", entry, "--width", width});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<std::string> lines = ScreenLines(run.out);
            std::string joined;
            std::size_t k = 0;
            while (k < lines.size() && joined.size() < want.head.size())
                joined += lines[k++];
            EXPECT_EQ(joined, want.head) << run.out;
            joined.clear();
            while (k < lines.size())
                joined += lines[k++];
            EXPECT_EQ(joined, want.text) << run.out;
            if (std::string(width) == "240" && e != longest) {
                EXPECT_EQ(lines, (std::vector<std::string>{want.head, want.text}));
            }
            // The copy of the whole window: the headword, a line break, the text.
            run = Entry({"select", "--dict", "0x3000", "--entry", entry, "--width", width,
                         "--height", "400", "--from", "0,0", "--to", std::string(width) + ",399"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, want.head + "\r\n" + want.text);
        }
    }
    // Drawn: the first line band holds the headword only (no ink right of its laid-out
    // width), the second the text; a line down and back draws what a full redraw draws.
    const std::string first = std::to_string(0);
    testsupport::TRun run = Entry({"layout", "--dict", "0x3000", "--entry", first, "--nodes"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream nodes(run.out);
    int row = 0, y0 = 0, y1 = 0, x = 0, headWidth = 0;
    ASSERT_TRUE(nodes >> row >> y0 >> x >> headWidth);
    std::string rest;
    std::getline(nodes, rest);
    ASSERT_TRUE(nodes >> row >> y1);
    ASSERT_EQ(row, 1) << run.out;
    const fs::path png = m_temp / "user.png";
    run = Entry({"render", "--dict", "0x3000", "--entry", first, "--height", "60", "--png",
                 png.string(), "--scroll", "down", "up"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("differs"), std::string::npos) << run.out;
    int width = 0, height = 0;
    const std::vector<png_byte> rgb = ReadPng(png.string(), &width, &height);
    ASSERT_FALSE(rgb.empty());
    int headRight = -1, textInk = 0;
    for (int py = 0; py < height && py < 2 * y1 - y0; ++py)
        for (int px = 0; px < width; ++px)
            if (rgb[3 * (std::size_t(py) * std::size_t(width) + std::size_t(px))] < 128) {
                if (py < y1)
                    headRight = std::max(headRight, px);
                else
                    ++textInk;
            }
    EXPECT_GE(headRight, x);
    EXPECT_LE(headRight, x + headWidth);
    EXPECT_GT(textInk, 20);
}

/// The letters, digits, kana and kanji of UTF-8 text, as code points: what the layout and a
/// copy keep of a source line whatever they make of its blanks, signs and marks. A code the
/// layout's listing writes as "\\uXXXX" (a control, private or full-width code) is left out.
std::u32string Letters(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (utf8.compare(i, 2, "\\u") == 0 && i + 6 <= utf8.size()) {
            i += 6;
            continue;
        }
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        const bool ascii =
            (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
        if (ascii || (c >= 0x3041 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FFF))
            out += c;
    }
    return out;
}

/// The letters of `lines` joined, and the offsets in them where each line with letters
/// starts.
std::pair<std::u32string, std::vector<std::size_t>> Starts(const std::vector<std::string>& lines) {
    std::pair<std::u32string, std::vector<std::size_t>> r;
    for (const std::string& line : lines) {
        const std::u32string l = Letters(line);
        if (!l.empty())
            r.second.push_back(r.first.size());
        r.first += l;
    }
    return r;
}

TEST_F(DemoUnitRender, EachLineOfTheDictdTextStartsALaidOutLine) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // The source lines of an entry's dictd text: in English-Japanese and Japanese-English every
    // line; in GCIDE, whose text is wrapped to a column, every paragraph. Each starts a screen
    // line of the laid-out entry and a line of the copy of the whole entry.
    struct Case {
        const char* dict;
        const char* dictd;
        const char* headword;
        bool paragraphs;
    } const cases[] = {
        {"0x0102", "freedict-eng-jpn", "acquire", false},
        {"0x0102", "freedict-eng-jpn", "water", false},
        {"0x0103", "freedict-jpn-eng", "\u308A\u3093\u3054", false},
        {"0x0103", "freedict-jpn-eng", "\u306D\u3053", false},
        {"0x0101", "gcide", "Abacus", true},
        {"0x0101", "gcide", "Abbey", true},
        {"0x0101", "gcide", "Zinc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headword);
        const std::string text = DictdText(c.dictd, c.headword);
        ASSERT_FALSE(text.empty());
        std::vector<std::string> source;
        std::istringstream in(text);
        std::string row;
        bool blank = true;
        while (std::getline(in, row)) {
            const bool empty = row.find_first_not_of(" \t") == std::string::npos;
            if (!empty && (!c.paragraphs || blank))
                source.push_back(row);
            else if (!empty)
                source.back() += " " + row;
            blank = empty;
        }
        const auto want = Starts(source);
        ASSERT_GT(want.second.size(), 2u);
        for (const char* width : {"240", "480"}) {
            SCOPED_TRACE(width);
            testsupport::TRun run = Entry({"layout", "--dict", c.dict, "--headword", c.headword,
                                           "--width", width, "--height", "4000"});
            ASSERT_EQ(run.status, 0) << run.err;
            const auto laid = Starts(ScreenLines(run.out));
            EXPECT_EQ(laid.first, want.first) << run.out;
            for (const std::size_t at : want.second)
                EXPECT_TRUE(std::count(laid.second.begin(), laid.second.end(), at))
                    << "no screen line starts at source letter " << at << "\n"
                    << run.out;
            run =
                Entry({"select", "--dict", c.dict, "--headword", c.headword, "--width", width,
                       "--height", "4000", "--from", "0,0", "--to", std::string(width) + ",3999"});
            ASSERT_EQ(run.status, 0) << run.err;
            std::vector<std::string> copy;
            for (std::size_t from = 0;;) {
                const std::size_t br = run.out.find("\r\n", from);
                copy.push_back(run.out.substr(from, br - from));
                if (br == std::string::npos)
                    break;
                from = br + 2;
            }
            const auto copied = Starts(copy);
            EXPECT_EQ(copied.first, want.first) << run.out;
            if (c.paragraphs) {
                for (const std::size_t at : want.second)
                    EXPECT_TRUE(std::count(copied.second.begin(), copied.second.end(), at))
                        << "no copied line starts at source letter " << at << "\n"
                        << run.out;
            } else {
                EXPECT_EQ(copied.second, want.second) << run.out;
            }
        }
    }
}

TEST_F(DemoUnitRender, GcideEntriesShowTheirDictdTextWordForWord) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const TDictdEntries gcide = ReadDictdEntries("gcide");
    ASSERT_GT(gcide.texts.size(), 100000u);
    // Entries where a cut line, a line break or the alignment went wrong, at two widths, and
    // every 8000th entry at the narrower one.
    std::set<std::size_t> entries, sample;
    for (const char* word :
         {"Will", "Absurd", "Cell division", "Excuse", "Help", "Hyptiotes Americanus",
          "Lepus arcticus", "alligator", "dead spindle", "Tamerlaine", "Circle", "Star", "Be",
          "Carbon", "bat tick", "Gout", "Histories"}) {
        const auto [from, to] = gcide.entryOf.equal_range(word);
        ASSERT_NE(from, to) << word;
        for (auto it = from; it != to; ++it)
            entries.insert(it->second);
    }
    for (std::size_t e = 0; e < gcide.texts.size(); e += 8000)
        if (!entries.count(e))
            sample.insert(e);
    entries.insert(sample.begin(), sample.end());
    int checked = 0;
    for (const std::size_t e : entries) {
        TVisible source;
        source.Add(gcide.Text(e));
        for (const char* width : {"157", "240"}) {
            if (sample.count(e) && std::string(width) == "240")
                continue;
            SCOPED_TRACE("entry " + std::to_string(e) + " width " + width);
            const testsupport::TRun run =
                Entry({"layout", "--dict", "0x0101", "--entry", std::to_string(e), "--width", width,
                       "--height", "30000"});
            ASSERT_EQ(run.status, 0) << run.err;
            TVisible laid;
            std::vector<std::size_t> starts; // where each screen line with text starts
            for (const std::string& line : ScreenLines(run.out)) {
                const std::size_t before = laid.chars.size();
                laid.Add(ShownText(line));
                if (laid.chars.size() > before)
                    starts.push_back(before);
            }
            // The source's characters, in order; after them at most the web-address line. One
            // layout holds about a hundred screen lines: a longer entry shows the start of it.
            const std::size_t shown = std::min(laid.chars.size(), source.chars.size());
            ASSERT_EQ(laid.chars.substr(0, shown), source.chars.substr(0, shown)) << run.out;
            const std::string rest = laid.chars.substr(shown);
            EXPECT_TRUE(rest.empty() || rest.rfind("Web:Wiktionary:", 0) == 0) << rest;
            // Words stay apart: a blank or a new screen line wherever the source has a blank.
            for (std::size_t i = 0; i < shown; ++i)
                EXPECT_TRUE(!source.blankBefore[i] || laid.blankBefore[i])
                    << "run together at \"" << source.chars.substr(i, 12) << "\"\n"
                    << run.out;
            // A screen line starts where a word of the source starts, unless the line before it
            // is one word too long for a line, broken inside, or the word holds GCIDE's
            // bracketed accent notation ("[a^]"), an address ("ftp://...") or a question mark
            // standing for a character the source lost ("(r?s`?-p?s\"sens)"), or the line starts
            // at a dash after a pronunciation's stress mark ("High\"-sea`son"): the word
            // splitter may part those.
            auto word = [&](std::size_t at) {
                std::size_t from = at, to = at;
                while (from > 0 && !source.blankBefore[from])
                    --from;
                while (to < source.chars.size() && (to == at || !source.blankBefore[to]))
                    ++to;
                return source.chars.substr(from, to - from);
            };
            for (std::size_t k = 1; k < starts.size(); ++k) {
                const std::size_t at = starts[k];
                if (at >= shown || source.blankBefore[at] ||
                    word(at).find_first_of("[]/?") != std::string::npos ||
                    (source.chars[at] == '-' && source.chars[at - 1] == '"'))
                    continue;
                bool oneWord = true;
                for (std::size_t i = starts[k - 1] + 1; i < at; ++i)
                    oneWord = oneWord && !source.blankBefore[i];
                EXPECT_TRUE(oneWord) << "a screen line starts inside \""
                                     << source.chars.substr(at < 8 ? 0 : at - 8, 16) << "\"\n"
                                     << run.out;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 60);
}

TEST_F(DemoUnitRender, AParagraphCutIntoDataLinesShowsWholeInItsBoxAndItsLine) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // GCIDE's "cat" holds a block quotation and a sense longer than a line of a data file:
    // each is stored as a first line and the continued rest.
    const std::string dictd = DictdText("gcide", "cat");
    const std::size_t from = dictd.find("Laying aside"), to = dictd.find("[PJC]", from);
    ASSERT_NE(to, std::string::npos) << dictd;
    TVisible quotation;
    quotation.Add(dictd.substr(from, to - from));

    // The example box that the entry's example mark opens shows the whole quotation, its
    // citation to the end ("p. F2).").
    testsupport::TRun run = Entry({"layout", "--dict", "0x0101", "--headword", "cat", "--width",
                                   "1000", "--height", "4000", "--nodes"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string mark;
    std::istringstream nodes(run.out);
    for (std::string row; std::getline(nodes, row) && mark.empty();)
        if (row.find("\u25B8ex.") != std::string::npos)
            mark = row;
    ASSERT_FALSE(mark.empty()) << run.out;
    std::istringstream fields(mark);
    int row = 0, y = 0, x = 0, width = 0;
    fields >> row >> y >> x >> width;
    run = Entry({"hit", "--dict", "0x0101", "--headword", "cat", "--width", "1000", "--height",
                 "4000", "--x", std::to_string(x + width - 4), "--y", std::to_string(y + 4)});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream hit(run.out);
    std::string type, dict, entry, line;
    std::getline(hit, type);
    ASSERT_EQ(type, "type 2") << run.out;
    hit >> dict >> entry >> line;
    run = Entry({"layout", "--dict", "0x0101", "--entry", entry, "--line", line, "--window", "2",
                 "--width", "480", "--height", "4000"});
    ASSERT_EQ(run.status, 0) << run.err;
    TVisible box;
    for (const std::string& shown : ScreenLines(run.out))
        box.Add(ShownText(shown));
    EXPECT_EQ(box.chars, quotation.chars) << run.out;

    // The sense goes on after its cut on the same screen line: "and {Tiger cat}." is not
    // taken for a phrase of its own line (both braced words are jumps), and its screen lines
    // keep the sense's wrap indent.
    run = Entry({"layout", "--dict", "0x0101", "--headword", "cat", "--width", "1000"});
    ASSERT_EQ(run.status, 0) << run.err;
    TVisible sense;
    std::istringstream rows(run.out);
    for (std::string row; std::getline(rows, row);) {
        const std::string shown = ShownText(row.substr(row.rfind('\t') + 1));
        if (shown.find("1. (Zool.)") != std::string::npos)
            sense = TVisible();
        sense.Add(shown);
        if (shown.find("Tiger cat") != std::string::npos) {
            EXPECT_EQ(row.substr(row.find('\t') + 1, 3), "12\t") << row;
            break;
        }
    }
    EXPECT_NE(sense.chars.find("SeeWildcat,andTigercat."), std::string::npos) << run.out;
}

TEST_F(DemoUnitRender, InLinePicturesMatchTheShapesDrawnAtBuildTime) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // Each picture entry's first text line holds its shape as an in-line picture, two screen
    // lines high: a full redraw draws it whole from its band line, every pixel as drawn at
    // build time (ink inside the shape, white around it).
    const auto shapes = tools::dictd::DemoPictures();
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const std::string& word = shapes[n].word;
        SCOPED_TRACE(word);
        const testsupport::TRun nodes =
            Entry({"layout", "--dict", "0x0101", "--headword", word, "--nodes"});
        ASSERT_EQ(nodes.status, 0) << nodes.err;
        const std::string band = "[in-line picture " + std::to_string(n) + " band 1 x ";
        std::istringstream in(nodes.out);
        std::string row;
        int y = -1, x = -1;
        while (std::getline(in, row)) {
            const std::size_t at = row.find(band);
            if (at == std::string::npos)
                continue;
            std::istringstream f(row);
            int screenRow = 0, nodeX = 0;
            f >> screenRow >> y >> nodeX;
            x = nodeX + std::stoi(row.substr(at + band.size()));
            break;
        }
        ASSERT_GE(y, 0) << nodes.out;
        const fs::path png = m_temp / (word + ".png");
        const testsupport::TRun render =
            Entry({"render", "--dict", "0x0101", "--headword", word, "--png", png.string()});
        ASSERT_EQ(render.status, 0) << render.err;
        int width = 0, height = 0;
        const std::vector<png_byte> rgb = ReadPng(png.string(), &width, &height);
        ASSERT_FALSE(rgb.empty());
        const int side = tools::dictd::kInlinePictureSize;
        const tools::dictbuild::TSourcePicture shape =
            tools::dictd::DrawInlinePicture(word, side);
        const std::size_t pitch = (static_cast<std::size_t>(side) + 7) / 8;
        // The picture's bottom lies on its text line's glyph bottom (17-pixel lines of a
        // 16-pixel font): on the text line, the second, its 16th row; the free rows are above it
        // on the band line. The drawn x is the node's x and the record's x, give or take the
        // pen's first pixel.
        const int top = y + 17 + 16 - side;
        int best = side * side, bestDx = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            int wrong = 0;
            for (int py = 0; py < side; ++py)
                for (int px = 0; px < side; ++px) {
                    const int sx = x + dx + px, sy = top + py;
                    const bool ink = sx >= 0 && sx < width && sy >= 0 && sy < height &&
                                     rgb[3 * (std::size_t(sy) * std::size_t(width) +
                                              std::size_t(sx))] < 128;
                    const bool want =
                        (shape.rows[std::size_t(py) * pitch + std::size_t(px) / 8] >>
                         (7 - px % 8)) & 1;
                    wrong += ink != want;
                }
            if (wrong < best) {
                best = wrong;
                bestDx = dx;
            }
        }
        EXPECT_EQ(best, 0) << "pixels unlike the shape (at x offset " << bestDx << ")";
    }
}

} // namespace
