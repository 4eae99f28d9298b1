// Phrase, example and inflection lists taken from dictd text in the GCIDE
// style: braced phrases, block quotations with their author, quoted passages
// inside a sense, and the head line's bracketed inflected forms.
#include "tools/DictdExamples.h"
#include "KTCommon/KTTagRule.h"
#include "tools/DictdMarkup.h"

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

TEST(DictdExamples, JapaneseWordsAreStemsWithTheirKanaAndRunsOfKana) {
    const struct {
        std::u16string text;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"小さな鳥が私に言った", {u"小さな", u"鳥が", u"私に", u"言った"}},
        {u"1. しばしば, よく, 度々", {u"しばしば", u"よく", u"度々"}},
        {u"コーヒーを飲む", {u"コーヒー", u"を", u"飲む"}},
        {u"百聞は一見に如かず 百聞は", {u"百聞は", u"一見に", u"如かず"}},
        {u"[ichi1] 隈なく /nˈäkɯᵝ/, くまなく", {u"隈なく", u"くまなく"}},
        {u"no Japanese at all", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JapaneseWords(c.text), c.words);
}

TEST(DictdExamples, JapaneseExamplesOfPhraseEntriesAndExpressions) {
    TConverted c;
    const std::vector<std::vector<std::u16string>> entries = {
        {u"by the way /baI/", u"ちなみに, ところで", u"incidentally"},
        {u"apple", u"りんご"},
        {u"[ichi1] 隈なく /n/, くまなく /k/", u"(expressions (phrases, clauses, etc.))",
         u"all over"}};
    for (const auto& lines : entries) {
        c.source.entries.emplace_back();
        for (const std::u16string& text : lines)
            c.source.entries.back().lines.push_back({kTagText, text});
    }
    c.latin = {{"by the way", 0}, {"apple", 1}};
    const std::vector<TExampleRecord> ex = ExtractJapaneseExamples(c);
    ASSERT_EQ(ex.size(), 2u);
    // The phrase's translation line, and the expression's head line, with their words.
    EXPECT_EQ(ex[0].entry, 0u);
    EXPECT_EQ(c.source.entries[0].lines[ex[0].line].text, u"ちなみに, ところで");
    EXPECT_EQ(ex[0].text, "ちなみに ところで");
    EXPECT_EQ(ex[1].entry, 2u);
    EXPECT_EQ(ex[1].line, 0u);
    EXPECT_EQ(ex[1].text, "隈なく くまなく");
}

TEST(DictdMarkup, ExamplesAndPhrasesInTheirDomainsAndSeparatorsBetweenSenseGroups) {
    tools::dictbuild::TDictSource s = SourceOf(
        {kTake, "Run \\Run\\, v. i.\n   1. To go fast.\n\n   2. To flee.\n\n   1. A race.\n"});
    AddLayoutMarkup(s);
    std::string error;
    EXPECT_TRUE(tools::dictbuild::CheckRules(s.rules, error)) << error;
    std::vector<std::uint16_t> tags;
    for (const auto& line : s.entries[0].lines)
        tags.push_back(line.wTag);
    // The attribute line of an entry with phrases, the head, sense 1 and its note, the
    // quotation in an example block, sense 2, the phrase in an idiom block, the one-word
    // braced line and the note stay as they were.
    const std::vector<std::uint16_t> want = {
        kTagAttribute, kTagHead,       kTagSense, kTagSource,     kTagExampleBegin,
        kTagExample,   kTagExampleEnd, kTagSense, kTagIdiomBegin, kTagPhrase,
        kTagIdiomEnd,  kTagText,       kTagText};
    EXPECT_EQ(tags, want);
    std::vector<std::uint16_t> run;
    for (const auto& line : s.entries[1].lines)
        run.push_back(line.wTag);
    // An entry without phrases has no attribute line.
    EXPECT_EQ(run, (std::vector<std::uint16_t>{kTagHead, kTagSense, kTagSense, kTagSeparator,
                                               kTagSense}));
    // The attribute line is not shown and marks the entry for the idiom command.
    EXPECT_EQ(s.rules.rules[kTagAttribute].dwAttr, TLA_ND | TLA_ATTR);
    // Example and phrase lines start screen lines and are list lines: a list walk from their
    // records shows them.
    EXPECT_EQ(s.rules.rules[kTagExample].dwAttr, TLA_CHG | TLA_EX | TLA_LST);
    EXPECT_EQ(s.rules.rules[kTagPhrase].dwAttr, TLA_CHG | TLA_PHR | TLA_KEY | TLA_LST);
    // The inflections are still read from the head line behind it.
    EXPECT_FALSE(ExtractInflections(s).empty());
    // The example list taken afterwards points at the marked lines.
    for (const TExampleRecord& r : ExtractExamples(s)) {
        const std::uint16_t tag = s.entries[r.entry].lines[r.line].wTag;
        EXPECT_TRUE(tag == kTagExample || tag == kTagPhrase || tag == kTagSense) << r.text;
    }
    // The source with its rules block reads back unchanged.
    tools::dictbuild::TDictSource back;
    ASSERT_TRUE(
        tools::dictbuild::ParseDictSource(tools::dictbuild::WriteDictSource(s), back, error))
        << error;
    EXPECT_EQ(back.rules, s.rules);
    EXPECT_EQ(back.entries[0].lines.size(), s.entries[0].lines.size());
}

TEST(DictdMarkup, AQuotationOrPhraseCutIntoLinesGoesIntoItsBlockWhole) {
    // A block quotation and a phrase longer than a data line: each is cut into a first line
    // and continued lines, and the block around it ends after its last piece.
    std::string quote = "            Laying aside their often rancorous debate";
    for (int i = 0; i < 60; ++i)
        quote += " over how best";
    quote += " to preserve it.  --Mark Derr\n                (N. Y. Times, Nov. 2,\n"
             "                1999, Science Times p. F2).\n";
    std::string phrase = "   {To take heart}, to be brave";
    for (int i = 0; i < 60; ++i)
        phrase += " and bold";
    phrase += " to the end.\n";
    tools::dictbuild::TDictSource s = SourceOf({"Cat \\Cat\\, n.\n   1. An animal.\n\n" + quote +
                                                "\n" + phrase + "\n   Note: the end.\n"});
    AddLayoutMarkup(s);
    std::vector<std::uint16_t> tags;
    std::u16string example, idiom;
    std::u16string* into = nullptr;
    for (const auto& line : s.entries[0].lines) {
        tags.push_back(line.wTag);
        if (line.wTag == kTagExampleBegin || line.wTag == kTagIdiomBegin)
            into = line.wTag == kTagExampleBegin ? &example : &idiom;
        else if (line.wTag == kTagExampleEnd || line.wTag == kTagIdiomEnd)
            into = nullptr;
        else if (into)
            *into += line.text;
    }
    const std::vector<std::uint16_t> want = {
        kTagAttribute,  kTagHead,       kTagSense,  kTagExampleBegin, kTagExample,  kTagContinued,
        kTagExampleEnd, kTagIdiomBegin, kTagPhrase, kTagContinued,    kTagIdiomEnd, kTagText};
    EXPECT_EQ(tags, want);
    // Each block holds its text to the end, citation included.
    EXPECT_NE(example.find(u"--Mark Derr (N. Y. Times, Nov. 2, 1999, Science Times p. F2)."),
              std::u16string::npos);
    EXPECT_EQ(idiom.substr(idiom.size() - 11), u"to the end.");
    // The example list names the quotation once, at its first line, whole.
    const std::vector<TExampleRecord> records = ExtractExamples(s);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(s.entries[0].lines[records[0].line].wTag, kTagExample);
    EXPECT_EQ(records[0].text.substr(records[0].text.size() - 15), "to preserve it.");
    EXPECT_EQ(records[1].text, "To take heart");

    // The continued rest of a sense that happens to start with a braced name of two words is
    // still the sense's rest, not a phrase.
    tools::dictbuild::TDictSource cut;
    cut.entries.push_back({{{kTagHead, u"Cat \\Cat\\, n."},
                            {kTagSense, u"1. An animal. See {Wild cat}, and "},
                            {kTagContinued, u"{Tiger cat}. A large cat."}}});
    AddLayoutMarkup(cut);
    tags.clear();
    for (const auto& line : cut.entries[0].lines)
        tags.push_back(line.wTag);
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{kTagHead, kTagSense, kTagContinued}));
    EXPECT_TRUE(ExtractExamples(cut).empty());
}

} // namespace

// The phrase index and the example index of a multi-index file are built from two parts of
// the list: the braced phrases alone, and the quotations that the layout mark-up made example
// lines of their own (a passage quoted inside a sense is no list line: a list would show
// another line for it).
TEST(DictdExamples, PhrasesAndQuotationsAreListedApart) {
    tools::dictbuild::TDictSource s = SourceOf({kTake, kMouse});
    AddLayoutMarkup(s);
    const std::vector<TExampleRecord> ex = ExtractExamples(s);
    ASSERT_EQ(ex.size(), 4u);
    auto texts = [](const std::vector<TExampleRecord>& records) {
        std::vector<std::string> out;
        for (const TExampleRecord& r : records)
            out.push_back(r.text);
        return out;
    };
    EXPECT_EQ(texts(PhrasesOrQuotations(ex, true)), std::vector<std::string>{"To take up arms"});
    EXPECT_EQ(texts(PhrasesOrQuotations(ex, false)),
              std::vector<std::string>{"This man was taken of the Jews."});
}
