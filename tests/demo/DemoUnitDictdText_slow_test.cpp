// GCIDE on the demo unit against Debian's dictd text it was converted from, through
// vardelin-entry on the served unit: a head longer than a data line gives no example; the
// braced words of a paragraph that name headwords are jumps wherever the paragraph was cut,
// no brace is shown, and every row of a sense after its first keeps the sense's wrap indent;
// a headword that names a phrase of its text lists that phrase's line.
#include "DemoDictdText.h"
#include "DemoUnitFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

using namespace demounit;

namespace {

/// The dictd text's lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// A line without its indentation.
std::string Trimmed(const std::string& line) {
    const std::size_t from = line.find_first_not_of(' ');
    return from == std::string::npos ? std::string() : line.substr(from);
}

/// A numbered sense: "12. " or "(a) ".
bool StartsSense(const std::string& line) {
    const bool bracket = !line.empty() && line[0] == '(';
    std::size_t i = bracket;
    while (i < line.size() && i < bracket + 3u &&
           (bracket ? std::isalnum(static_cast<unsigned char>(line[i]))
                    : std::isdigit(static_cast<unsigned char>(line[i]))))
        ++i;
    return i > bracket && line.compare(i, 2, bracket ? ") " : ". ") == 0;
}

/// The paragraphs of a GCIDE dictd text as the dictionary writes them: lines joined until a
/// blank line, a numbered sense or a bracketed source note; the first is the head.
std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> out;
    bool open = false;
    for (const std::string& raw : Lines(text)) {
        const std::string line = Trimmed(raw);
        if (line.empty()) {
            open = false;
            continue;
        }
        const bool source = line.front() == '[' && line.back() == ']';
        if (!open || StartsSense(line) || source || out.back().front() == '[')
            out.push_back(line);
        else
            out.back() += " " + line;
        open = true;
    }
    return out;
}

/// The text column of a row of `vardelin-entry list` (its last column, blanks as blanks).
std::string ListedText(const std::string& row) {
    std::string text = row.substr(row.rfind('\t') + 1);
    text = text.substr(text.find(':') + 1);
    for (std::size_t at; (at = text.find("\\u0001")) != std::string::npos;)
        text.replace(at, 6, " ");
    return ShownText(text);
}

class DemoUnitDictdText : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
    /// The text of each line a list of GCIDE (or a pseudo entry's search) shows for `input`.
    std::vector<std::string> Listed(const std::string& dict, const std::string& input,
                                    int page = 60) {
        const testsupport::TRun run =
            Entry({"list", "--dict", dict, "--input", input, "--page", std::to_string(page)});
        std::vector<std::string> texts;
        if (run.status != 0)
            return texts; // nothing found
        for (const std::string& row : Lines(run.out))
            if (row.rfind("best\t", 0) != 0)
                texts.push_back(ListedText(row));
        return texts;
    }
};

TEST_F(DemoUnitDictdText, AHeadLongerThanADataLineGivesNoExample) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const TDictdEntries gcide = ReadDictdEntries("gcide");
    // The entries whose head runs past a data line (510 codes; the dictionary's paragraph as
    // one line), and a word of the head's part past that: the example search for that word lists
    // no line of the head.
    std::vector<std::size_t> entries;
    for (const char* word : {"Gilbert", "Chalazogamy", "Cochineal"})
        entries.push_back(gcide.entryOf.find(word)->second);
    std::vector<std::size_t> longHeads;
    for (std::size_t e = 0; e < gcide.texts.size(); ++e)
        if (Paragraphs(gcide.Text(e)).front().size() > 600)
            longHeads.push_back(e);
    ASSERT_GT(longHeads.size(), 40u);
    for (std::size_t k = 0; k < longHeads.size(); k += longHeads.size() / 40)
        entries.push_back(longHeads[k]);
    int searched = 0;
    for (const std::size_t e : entries) {
        const std::string head = Paragraphs(gcide.Text(e)).front();
        ASSERT_GT(head.size(), 520u) << e;
        // The longest run of letters past the cut (the example index's words are such runs).
        std::string word, run;
        for (const char c : head.substr(510) + " ") {
            if (std::isalpha(static_cast<unsigned char>(c))) {
                run += c;
                continue;
            }
            if (run.size() > word.size())
                word = run;
            run.clear();
        }
        if (word.size() < 3)
            continue;
        TVisible inHead;
        inHead.Add(head);
        SCOPED_TRACE("entry " + std::to_string(e) + ", input " + word);
        for (const std::string& listed : Listed("0xFFF2", word, 100)) {
            TVisible shown;
            shown.Add(listed);
            EXPECT_TRUE(shown.chars.size() < 8 ||
                        inHead.chars.find(shown.chars) == std::string::npos)
                << "a piece of the head is listed: " << listed;
        }
        ++searched;
    }
    EXPECT_GT(searched, 30);
}

TEST_F(DemoUnitDictdText, ParagraphsShowTheirJumpsNoBracesAndTheirIndent) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const TDictdEntries gcide = ReadDictdEntries("gcide");
    std::set<std::string> headwords; // lower-cased
    for (const auto& [word, entry] : gcide.entryOf) {
        std::string w = word;
        for (char& c : w)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        headwords.insert(w);
    }
    // Long senses and quotations cut into data lines, a sense of a whole data line, and the
    // entries with braced words that name nothing.
    int jumps = 0;
    for (const char* word : {"Carbon", "Crab", "Attachment", "bat tick", "Gout", "Histories"}) {
        const auto [from, to] = gcide.entryOf.equal_range(word);
        ASSERT_NE(from, to) << word;
        for (auto it = from; it != to; ++it) {
            const std::size_t e = it->second;
            SCOPED_TRACE(std::string(word) + ", entry " + std::to_string(e));
            const testsupport::TRun run =
                Entry({"layout", "--dict", "0x0101", "--entry", std::to_string(e), "--width", "240",
                       "--height", "30000"});
            ASSERT_EQ(run.status, 0) << run.err;
            std::string all;
            TVisible laid;
            std::vector<std::pair<std::size_t, std::string>> rows; // visible start, row
            for (const std::string& row : Lines(run.out)) {
                const std::string line = row.substr(row.rfind('\t') + 1);
                all += line;
                EXPECT_EQ(line.find_first_of("{}"), std::string::npos) << line;
                rows.push_back({laid.chars.size(), row});
                laid.Add(ShownText(line));
            }
            // One layout holds about a hundred screen lines: a longer entry shows its start.
            const std::vector<std::string> paragraphs = Paragraphs(gcide.Text(e));
            TVisible source;
            std::vector<std::pair<std::size_t, std::size_t>> senses; // visible ranges
            for (std::size_t p = 0; p < paragraphs.size(); ++p) {
                const std::string& text = paragraphs[p];
                const std::size_t at = source.chars.size();
                source.Add(text);
                if (StartsSense(text))
                    senses.push_back({at, source.chars.size()});
                // Every braced word of a paragraph of the body that names a headword is a jump
                // (the head's name forms of its word, a source note's are no jumps).
                if (p == 0 || text.front() == '[' || source.chars.size() > laid.chars.size())
                    continue;
                for (std::size_t a = text.find('{'); a != std::string::npos;
                     a = text.find('{', a + 1)) {
                    const std::size_t b = text.find('}', a);
                    if (b == std::string::npos)
                        break;
                    const std::string label = text.substr(a + 1, b - a - 1);
                    std::string lower = label;
                    for (char& c : lower)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (label.find_first_of("{\\\"`*[") != std::string::npos ||
                        !headwords.count(lower))
                        continue;
                    EXPECT_NE(all.find("\\uFF54" + label + "\\uFF55"), std::string::npos)
                        << "{" << label << "} is no jump\n"
                        << run.out;
                    ++jumps;
                }
            }
            // The rows of a sense after its first wrap at the sense's indent (12 pixels), also
            // after the place where the sense was cut into data lines.
            for (const auto& [start, row] : rows)
                for (const auto& [a, b] : senses) {
                    if (start > a && start < b) {
                        EXPECT_EQ(row.substr(row.find('\t') + 1, 3), "12\t")
                            << "a sense's row: " << row;
                    }
                }
        }
    }
    EXPECT_GT(jumps, 20);
}

TEST_F(DemoUnitDictdText, PhraseHeadwordsListTheirPhraseLines) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // A headword that names a text holding a phrase line for it ("{Apple of discord}, ...",
    // "{To be}, {go}, or {run}, {on all fours} (Fig.), ...", "{take a leak}, i. e. ...") lists
    // that phrase line rather than the text's head.
    const struct {
        const char* input;
        const char* headword;
    } cases[] = {{"apple", "Apple of discord"}, {"run", "run"}, {"take", "take a leak"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headword);
        const std::string text = DictdText("gcide", c.headword);
        ASSERT_FALSE(text.empty());
        std::string lower = c.headword;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string phrase;
        for (const std::string& p : Paragraphs(text)) {
            std::string l = p;
            for (char& ch : l)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (phrase.empty() && l.front() == '{' &&
                l.find("{" + lower + "}") != std::string::npos)
                phrase = p;
        }
        ASSERT_FALSE(phrase.empty()) << text;
        TVisible expected;
        expected.Add(phrase);
        bool listed = false;
        for (const std::string& line : Listed("0x0101", c.input)) {
            TVisible shown;
            shown.Add(line);
            listed = listed || shown.chars.rfind(expected.chars.substr(0, 12), 0) == 0;
        }
        EXPECT_TRUE(listed) << "no line begins \"" << expected.chars.substr(0, 12) << "\"";
    }
}

} // namespace
