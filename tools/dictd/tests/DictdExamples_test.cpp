// Phrase, example and inflection lists taken from dictd text in the GCIDE
// style: braced phrases, block quotations with their author, quoted passages
// inside a sense, and the head line's bracketed inflected forms.
#include "tools/DictdExamples.h"

#include <gtest/gtest.h>

namespace {

using namespace tools::dictd;

tools::dictbuild::TDictSource SourceOf(const std::vector<std::string>& texts) {
    tools::dictbuild::TDictSource s;
    for (const std::string& t : texts)
        s.entries.push_back({EntryLines(t, ETextStyle::Paragraphs)});
    return s;
}

const char* const kTake =
    "Take \\Take\\, v. t. [imp. {Took} (t[oo^]k); p. p. {Taken}\n"
    "   (t[=a]k'n); p. pr. & vb. n. {Taking}.] [Icel. taka.]\n"
    "   1. To lay hold of; to seize; as, to take an army. --Shak.\n"
    "      [1913 Webster]\n"
    "\n"
    "            This man was taken of the Jews.   --Acts xxiii.\n"
    "                                              27.\n"
    "\n"
    "   2. To make up; \"They take up our old trade of conquering.\" --Dryden.\n"
    "\n"
    "   {To take up arms}. Same as {To take arms}, above.\n"
    "\n"
    "   {Take}. See above.\n"
    "\n"
    "   Not a sense; -- a note on the word, with no author.\n";

const char* const kMouse = "Mouse \\Mouse\\ (mous), n.; pl. {Mice}. [AS. m[=u]s, pl. m[=y]s.]\n"
                           "   See {Fad\"dist}, n. -- {Fad\"dism} and the rest.\n"
                           "   1. A small rodent. \"Not a mouse stirring.\" --Shak.\n";

TEST(DictdExamples, PhrasesQuotationsAndQuotedPassages) {
    const tools::dictbuild::TDictSource s = SourceOf({kTake, kMouse});
    const std::vector<TExampleRecord> ex = ExtractExamples(s);
    std::vector<std::string> texts;
    for (const TExampleRecord& r : ex) {
        texts.push_back(r.text);
        ASSERT_LT(r.line, s.entries[r.entry].lines.size());
    }
    const std::vector<std::string> want = {"This man was taken of the Jews.",
                                           "They take up our old trade of conquering.",
                                           "To take up arms", "Not a mouse stirring."};
    EXPECT_EQ(texts, want);
    // Each record points at the line it was taken from.
    for (const TExampleRecord& r : ex) {
        const std::u16string& line = s.entries[r.entry].lines[r.line].text;
        EXPECT_NE(line.find(std::u16string(r.text.begin(), r.text.begin() + 4)),
                  std::u16string::npos)
            << r.text;
    }
    EXPECT_EQ(WriteExampleList({{3, 7, "a b"}}), "3\t7\ta b\n");
}

TEST(DictdExamples, InflectedFormsOfTheHeadLine) {
    const tools::dictbuild::TDictSource s =
        SourceOf({kTake, kMouse, "Apple \\Ap\"ple\\, n. [AS. {[ae]ppel}.]\n   A fruit.\n",
                  "Big \\Big\\ (b[i^]g), a. [Compar. {Bigger}; superl. {Biggest}.]\n   Large.\n"});
    const auto pairs = ExtractInflections(s);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"bigger", "big"}, {"biggest", "big"}, {"mice", "mouse"},
        {"taken", "take"}, {"taking", "take"}, {"took", "take"}};
    EXPECT_EQ(pairs, want);
    EXPECT_EQ(WriteInflectionList(want).substr(0, 11), "bigger\tbig\n");
}

} // namespace
