// The demo unit's rights notices (the one-entry dictionary 0x0400, "CPRT.bin") laid out by
// vardelin-entry against the Debian copyright files they are made from: the title and the
// sentence after it each on a screen line of their own, then, package by package under a dash
// line and the package's name, the file's paragraphs in order, one blank screen line between
// two; inside a paragraph every word the file has, none run into the next where the file
// wrapped its line, nothing left out and nothing added.
#include "DemoUnitFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

/// One laid-out screen line of `layout`: whether it starts a tag line, and its text.
struct TRow {
    bool starts = false;
    std::string text;
};

/// The text of a listing line: the display space (code 1) as a blank, any other code the
/// listing writes as \uXXXX (the characters that cannot be their own code: the backslash, the
/// full-width forms) as '#'.
std::string Plain(std::string text) {
    for (std::size_t at; (at = text.find("\\u0001")) != std::string::npos;)
        text.replace(at, 6, " ");
    for (std::size_t at; (at = text.find("\\u")) != std::string::npos;)
        text.replace(at, 6, "#");
    return text;
}

/// A copyright file's line as the listing shows it: its backslashes and its characters
/// U+FF00-U+FFFF (bytes EF BC-BF ..) as '#'.
std::string AsListed(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b == 0xEF && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0xBC) {
            out += '#';
            i += 2;
        } else {
            out += b == '\\' ? '#' : line[i];
        }
    }
    return out;
}

/// Tab-separated fields of each line, the last one holding the rest of the line.
std::vector<std::vector<std::string>> Fields(const std::string& out, std::size_t count) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; fields.size() + 1 < count && std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        std::string rest;
        std::getline(cells, rest);
        fields.push_back(Plain(rest));
        if (fields.size() == count)
            lines.push_back(fields);
    }
    return lines;
}

/// A paragraph's words made of printable ASCII alone (a wrapped Japanese line joins the next
/// without a blank, so words with other characters are not compared), comment-block leaders
/// ("*") left out.
std::vector<std::string> AsciiWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        bool ascii = w != "*";
        for (unsigned char c : w)
            ascii = ascii && c > 0x20 && c < 0x7F;
        if (ascii)
            words.push_back(w);
    }
    return words;
}

/// The text without blanks and comment-block leaders: what a paragraph holds, however wrapped.
std::string Ink(const std::string& text) {
    std::string ink;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '*')
            ink += c;
    return ink;
}

/// A copyright file's paragraphs: runs of lines between blank lines (a DEP-5 " ." and a
/// comment block's " *" are blank too), tabs as blanks, control characters dropped.
std::vector<std::string> SourceParagraphs(const std::string& file) {
    std::vector<std::string> paragraphs;
    std::istringstream in(file);
    std::string para;
    for (std::string line; std::getline(in, line);) {
        std::string kept;
        for (char c : line)
            if (c == '\t' || static_cast<unsigned char>(c) >= 0x20)
                kept += c == '\t' ? ' ' : c;
        const auto a = kept.find_first_not_of(' ');
        const std::string t = a == std::string::npos ? "" : kept.substr(a);
        const auto b = t.find_last_not_of(' ');
        const std::string trimmed = b == std::string::npos ? "" : t.substr(0, b + 1);
        if (trimmed.empty() || trimmed == "." || trimmed == "*") {
            if (!para.empty())
                paragraphs.push_back(para);
            para.clear();
            continue;
        }
        para += (para.empty() ? "" : "\n") + AsListed(trimmed);
    }
    if (!para.empty())
        paragraphs.push_back(para);
    return paragraphs;
}

class DemoUnitNotices : public demounit::DemoUnitFixture {
protected:
    testsupport::TRun Entry(std::vector<std::string> args) {
        args.insert(args.begin(), {"--socket-dir", (m_temp / "sock").string()});
        return testsupport::RunProgram(VARDELIN_BIN_DIR "/vardelin-entry", args);
    }
};

TEST_F(DemoUnitNotices, CopyrightFilesKeepTheirWordsAndParagraphs) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    // The first screen: the title, the sentence after it and each paragraph start screen lines
    // of their own, with an empty screen line between two paragraphs.
    const testsupport::TRun layout =
        Entry({"layout", "--dict", "0x0400", "--entry", "0", "--width", "600", "--height", "600"});
    ASSERT_EQ(layout.status, 0) << layout.err;
    std::vector<TRow> rows;
    for (const auto& f : Fields(layout.out, 6))
        rows.push_back({f[4].rfind("01", 0) == 0, f[5]});
    ASSERT_GE(rows.size(), 9u) << layout.out;
    EXPECT_EQ(rows[0].text, "VARDELIN demo rights notices");
    EXPECT_EQ(rows[1].text, "This unit is made from these Debian packages.");
    EXPECT_EQ(rows[2].text.find_first_not_of(" #"), std::string::npos) << "a dash line";
    EXPECT_EQ(rows[3].text, "dict-gcide");
    EXPECT_TRUE(rows[4].starts);
    EXPECT_EQ(rows[4].text.rfind("     This is the Debian", 0), 0u) << rows[4].text;
    std::size_t gap = 5;
    while (gap < rows.size() && !rows[gap].text.empty())
        EXPECT_FALSE(rows[gap++].starts) << "the paragraph wraps on: " << rows[gap - 1].text;
    ASSERT_LT(gap + 1, rows.size()) << layout.out;
    EXPECT_TRUE(rows[gap].starts);
    EXPECT_TRUE(rows[gap + 1].starts);
    EXPECT_EQ(rows[gap + 1].text.rfind("     The formatting software", 0), 0u);

    // The whole text, tag line by tag line: package by package a dash line (tag 4), the
    // package's name (2), then its paragraphs: lines of tag 3 (each on a screen line of its
    // own), the rest of a long one in tag 5 lines, an empty tag-3 line between two.
    const testsupport::TRun walk =
        Entry({"walk", "--dict", "0x0400", "--entry", "0", "--line", "0", "--kind", "65535"});
    ASSERT_EQ(walk.status, 0) << walk.err;
    std::map<std::string, std::vector<std::string>> shown;
    std::vector<std::string> order;
    bool named = true;
    for (const auto& f : Fields(walk.out, 4)) {
        const std::string& tag = f[2];
        const std::string& text = f[3];
        if (tag == "4") {
            named = false;
            continue;
        }
        if (tag == "2" && !named) {
            order.push_back(text);
            shown[text].push_back("");
            named = true;
            continue;
        }
        if (order.empty())
            continue; // the sentence under the title
        std::vector<std::string>& paragraphs = shown[order.back()];
        if (tag == "3" && text.empty())
            paragraphs.push_back("");
        else if (tag == "3")
            paragraphs.back() += (paragraphs.back().empty() ? "" : "\n") + text;
        else if (tag == "5")
            paragraphs.back() += text;
        else
            ADD_FAILURE() << "tag " << tag << ": " << text;
    }
    const std::vector<std::string> packages = {"dict-gcide",
                                               "dict-freedict-eng-jpn",
                                               "dict-freedict-jpn-eng",
                                               "fonts-ipafont-gothic",
                                               "espeak-ng",
                                               "lame"};
    EXPECT_EQ(order, packages);
    for (const std::string& package : packages) {
        const std::string file = demounit::Slurp("/usr/share/doc/" + package + "/copyright");
        if (file.empty())
            continue;
        const std::vector<std::string> expected = SourceParagraphs(file);
        const std::vector<std::string>& got = shown[package];
        ASSERT_EQ(got.size(), expected.size()) << package << ": one paragraph a paragraph";
        for (std::size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(AsciiWords(got[p]), AsciiWords(expected[p]))
                << package << " paragraph " << p << ":\n"
                << expected[p] << "\nshown as\n"
                << got[p];
            EXPECT_EQ(Ink(got[p]), Ink(expected[p])) << package << " paragraph " << p;
        }
    }
}

} // namespace
