// The dictd converter: base-64 numbers and index lines (values from the
// indexes Debian ships), entry text to tag-coded lines in both styles with the
// data file's limits, headword folding and sorting into lists, whole
// conversions, and the program as users run it, its output taken by
// vardelin-dictbuild.
#include "RunProgram.h"
#include "tools/DictdConvert.h"
#include "tools/DictdMarkup.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTTagRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace tools::dictd;
using tools::dictbuild::TSourceLine;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::pair<std::uint16_t, std::u16string>> Pairs(const std::vector<TSourceLine>& l) {
    std::vector<std::pair<std::uint16_t, std::u16string>> out;
    for (const TSourceLine& line : l)
        out.emplace_back(line.wTag, line.text);
    return out;
}

} // namespace

TEST(DictdIndex, Base64Numbers) {
    struct {
        const char* digits;
        bool ok;
        std::uint64_t value;
    } const cases[] = {
        {"A", true, 0},     {"B", true, 1},       {"/", true, 63},         {"BA", true, 64},
        {"5I", true, 3656}, {"EQv", true, 17455}, {"Cpuhs", true, 0},      {"", false, 0},
        {"a-b", false, 0},  {"A=", false, 0},     {"AAAAAAAAA", false, 0}, {"//////// ", false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t v = 99;
        EXPECT_EQ(DecodeDictdNumber(c.digits, v), c.ok) << c.digits;
        if (c.ok && std::string(c.digits) != "Cpuhs") {
            EXPECT_EQ(v, c.value) << c.digits;
        }
    }
    // "Cpuhs": 2, 41, 46, 33, 44 in base 64.
    std::uint64_t v = 0;
    ASSERT_TRUE(DecodeDictdNumber("Cpuhs", v));
    EXPECT_EQ(v, (((2ull * 64 + 41) * 64 + 46) * 64 + 33) * 64 + 44);
}

TEST(DictdIndex, LinesAndErrors) {
    std::vector<TDictdIndexLine> lines;
    std::string error;
    ASSERT_TRUE(
        ParseDictdIndex("00databaseutf8\tA\tB\n\tBEC\tHa\r\nLaw Latin\tBMsk4\tDUC\n", lines, error))
        << error;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].word, "00databaseutf8");
    EXPECT_EQ(lines[0].offset, 0u);
    EXPECT_EQ(lines[0].length, 1u);
    EXPECT_EQ(lines[1].word, ""); // dictd indexes hold lines with an empty headword
    EXPECT_EQ(lines[1].length, 7u * 64 + 26);
    EXPECT_EQ(lines[2].word, "Law Latin");
    for (const char* bad : {"word\tA\n", "word\tA\tB\tC\n", "word\tA\t!\n", "word A B\n"}) {
        EXPECT_FALSE(ParseDictdIndex(std::string("ok\tA\tB\n") + bad, lines, error)) << bad;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST(DictdEntryText, ParagraphsJoinWrappedLines) {
    const std::string gcide = "Law \\Law\\ (l[add]), n. [OE. lawe, laghe, AS. lagu, from the root\n"
                              "   of E. lie.]\n"
                              "   1. In general, a rule of being or of conduct, established by\n"
                              "      an authority.\n"
                              "      [1913 Webster]\n"
                              "\n"
                              "   Note: A law may be universal\n"
                              "         or particular.\n"
                              "   (a) An organic rule.\n"
                              "   2.5 is not a sense\n"
                              "\n\n";
    const auto lines = Pairs(EntryLines(gcide, ETextStyle::Paragraphs));
    const std::vector<std::pair<std::uint16_t, std::u16string>> expected = {
        {kTagHead, u"Law \\Law\\ (l[add]), n. [OE. lawe, laghe, AS. lagu, from the root of E. "
                   u"lie.]"},
        {kTagSense, u"1. In general, a rule of being or of conduct, established by an authority."},
        {kTagSource, u"[1913 Webster]"},
        {kTagText, u"Note: A law may be universal or particular."},
        {kTagSense, u"(a) An organic rule. 2.5 is not a sense"},
    };
    EXPECT_EQ(lines, expected);
}

TEST(DictdEntryText, LinesStayLines) {
    const std::string freedict = "catchphrase /kˈatʃfɹeɪz/ <n>\nキャッチフレーズ\n\ta repeated  "
                                 "expression\n1. (noun)\n";
    const auto lines = Pairs(EntryLines(freedict, ETextStyle::Lines));
    const std::vector<std::pair<std::uint16_t, std::u16string>> expected = {
        {kTagHead, u"catchphrase /kˈatʃfɹeɪz/ <n>"},
        {kTagText, u"キャッチフレーズ"},
        {kTagText, u"a repeated expression"},
        {kTagSense, u"1. (noun)"},
    };
    EXPECT_EQ(lines, expected);
}

// The full-width forms' numbers are the text's style and control codes: the characters
// U+FF00-U+FFFF of a dictd text go as U+10FF00-U+10FFFF (a surrogate pair), so they stay
// characters; an invalid byte becomes U+FFFD, which goes the same way.
TEST(DictdEntryText, FullWidthFormsAreNotControlCodes) {
    const auto lines = Pairs(EntryLines("ＡＢＣ順 \xFF\n（注）\n", ETextStyle::Lines));
    const std::vector<std::pair<std::uint16_t, std::u16string>> expected = {
        {kTagHead, u"\U0010FF21\U0010FF22\U0010FF23順 \U0010FFFD"},
        {kTagText, u"\U0010FF08注\U0010FF09"},
    };
    EXPECT_EQ(lines, expected);
}

TEST(DictdEntryText, LimitsOfTheDataFile) {
    // A paragraph longer than a line is cut at a blank; a word longer than a line is cut hard.
    std::string words;
    for (int i = 0; i < 120; ++i)
        words += "word" + std::to_string(i % 10) + " ";
    const std::u16string whole(words.begin(), words.end() - 1);
    auto lines = EntryLines(words, ETextStyle::Lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LE(lines[0].text.size(), static_cast<std::size_t>(kt::dictfile::kMaxLineCodes));
    EXPECT_EQ(lines[0].text.back(), u' '); // cut after a whole word
    // The rest of any line but a source note is a continued line, the rest of a source note a
    // further source note.
    EXPECT_EQ(lines[1].wTag, kTagContinued);
    EXPECT_EQ(lines[0].text + lines[1].text, whole);
    lines = EntryLines("head\n" + words + "\n1. " + words + "\n[" + words + "]", ETextStyle::Lines);
    std::vector<std::uint16_t> tags;
    for (const TSourceLine& l : lines)
        tags.push_back(l.wTag);
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{kTagHead, kTagText, kTagContinued, kTagSense,
                                                kTagContinued, kTagSource, kTagSource}));
    // A continued line goes on the screen line of the piece before it, so that piece keeps the
    // blank between the two words (and still fits a line); a source note's piece does not.
    for (std::size_t i : {1u, 3u}) {
        EXPECT_LE(lines[i].text.size(), MaxLineCodes(lines[i].wTag));
        EXPECT_EQ(lines[i].text.back(), u' ');
        const std::u16string joined = lines[i].text + lines[i + 1].text;
        const std::string source = i == 1 ? words : "1. " + words;
        EXPECT_EQ(joined, std::u16string(source.begin(), source.end() - 1)) << i;
    }
    EXPECT_NE(lines[5].text.back(), u' ');
    lines = EntryLines(std::string(1200, 'x'), ETextStyle::Lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.size(), static_cast<std::size_t>(kt::dictfile::kMaxLineCodes));
    // Characters past the 16-bit range are surrogate pairs, never split across lines.
    std::string emoji = std::string(509, 'y');
    emoji += "\xF0\x9F\x98\x80z";
    lines = EntryLines(emoji, ETextStyle::Lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), 509u);
    EXPECT_EQ(lines[1].text, std::u16string(u"\xD83D\xDE00z"));
    // Control characters are blanks, bytes that are not UTF-8 U+FFFD (written U+10FFFD), the
    // code 0 never appears.
    lines = EntryLines(std::string("a\x01\x00"
                                   "b\xC3(\xFF",
                                   7),
                       ETextStyle::Lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::u16string(u"a b\U0010FFFD(\U0010FFFD"));
    // Lines past the entry's line limit are left out and said so.
    std::string many;
    for (int i = 0; i < kt::dictfile::kMaxEntryLines + 5; ++i)
        many += "l\n";
    bool cut = false;
    lines = EntryLines(many, ETextStyle::Lines, &cut);
    EXPECT_TRUE(cut);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kt::dictfile::kMaxEntryLines));
    EntryLines("short\n", ETextStyle::Lines, &cut);
    EXPECT_FALSE(cut);
}

TEST(DictdEntryText, ACutNeverPartsAReference) {
    // Jumps whose labels hold blanks, multi-jump lists, and a run of lists without a blank:
    // every piece fits its tag and holds whole references, and the pieces give the text back.
    const std::u16string digits(6, static_cast<char16_t>(150));
    const std::u16string jump = u"\xFF54"
                                u"Box crab\xFF55" +
                                digits;
    const std::u16string multi = u"\xFF54"
                                 u"bank\xFF55\xFF59" +
                                 digits + digits + u"\xFF5A";
    std::u16string spaced = u"1. See";
    while (spaced.size() < 1500)
        spaced += u" " + jump + u" or " + multi + u",";
    std::u16string packed;
    while (packed.size() < 1200)
        packed += multi;
    for (const std::u16string& text : {spaced, packed}) {
        std::vector<TSourceLine> lines;
        AppendCutLine(lines, kTagSense, text);
        ASSERT_GE(lines.size(), 3u);
        std::u16string joined;
        for (const TSourceLine& l : lines) {
            EXPECT_LE(l.text.size(), MaxLineCodes(l.wTag));
            const auto count = [&](char16_t c) {
                return std::count(l.text.begin(), l.text.end(), c);
            };
            EXPECT_EQ(count(0xFF54), count(0xFF55));
            EXPECT_EQ(count(0xFF59), count(0xFF5A));
            // A piece starts with a jump or with text, never inside an address or list.
            const char16_t first = l.text.front();
            EXPECT_TRUE(first == 0xFF54 || (first < 0xFF00 && (first < 148 || first > 163)));
            joined += l.text;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(DictdMarkup, EveryShownSourceLineStartsAScreenLine) {
    // The layout starts a screen line only at a line whose rule has the change-line bit: the
    // head, sense, text, source note, separator, example and phrase lines each begin a line of
    // the source; the lines the layout does not show and a continued line do not.
    const tools::dictbuild::TSourceRules r = LayoutRules();
    ASSERT_EQ(r.rules.size(), kTagContinued + 1u);
    for (std::uint16_t tag :
         {kTagHead, kTagSense, kTagText, kTagSource, kTagSeparator, kTagExample, kTagPhrase})
        EXPECT_TRUE(r.rules[tag].dwAttr & TLA_CHG) << "tag " << tag;
    for (std::uint16_t tag : {kTagExampleBegin, kTagExampleEnd, kTagIdiomBegin, kTagIdiomEnd,
                              kTagAttribute, kTagContinued})
        EXPECT_FALSE(r.rules[tag].dwAttr & TLA_CHG) << "tag " << tag;
    // A continued line is plain text without a prefix that wraps as the screen line it goes
    // on: a sense's rest at the sense's wrap indent, a quotation's at the quotation's.
    EXPECT_EQ(r.rules[kTagContinued].dwAttr, static_cast<std::uint32_t>(TLA_INHERIT));
    EXPECT_EQ(r.rules[kTagContinued].wPrefix, 0xFFFF);
    EXPECT_EQ(r.defaultMap.size(), r.rules.size());
}

TEST(DictdHeadwords, FoldingAndKinds) {
    struct {
        const char* word;
        EHeadwordKind kind;
        const char* latin;
    } const cases[] = {
        {"Diluent", EHeadwordKind::Latin, "diluent"},
        {"Law Latin", EHeadwordKind::Latin, "law latin"},
        {"1 chronicles", EHeadwordKind::Latin, "1 chronicles"},
        {"o'clock", EHeadwordKind::Latin, "o'clock"},
        {"alfvén", EHeadwordKind::Latin, "alfven"},
        {"æsir", EHeadwordKind::Latin, "aesir"},
        {"białystok", EHeadwordKind::Latin, "bialystok"},
        {"baháʼulláh", EHeadwordKind::Latin, "baha'ullah"},
        {"λ4 film", EHeadwordKind::None, ""},
        {"a,b", EHeadwordKind::None, ""},
        {"--", EHeadwordKind::None, ""},
        {"00-database-info", EHeadwordKind::None, "00-database-info"},
        {"00databaseurl", EHeadwordKind::None, "00databaseurl"},
        {"00-gcide-short", EHeadwordKind::None, "00-gcide-short"},
        {"", EHeadwordKind::None, ""},
        {"あかずみ", EHeadwordKind::Kana, ""},
        {"ブカティーニ", EHeadwordKind::Kana, ""},
        {"赤墨", EHeadwordKind::Kanji, ""},
        {"ああ見えても", EHeadwordKind::Kanji, ""},
        {"〆切", EHeadwordKind::Kanji, ""},
        {"アポロ１１号", EHeadwordKind::Kanji, ""},
        {"αらせん", EHeadwordKind::None, ""},
        {"ゔ", EHeadwordKind::None, ""}, // no code page 932 code
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyHeadword(c.word), c.kind) << c.word;
        EXPECT_EQ(LatinHeadword(c.word), c.latin) << c.word;
    }
    // Headwords longer than a word are left out, whatever their script.
    EXPECT_EQ(ClassifyHeadword(std::string(kMaxHeadwordLength, 'a')), EHeadwordKind::Latin);
    EXPECT_EQ(ClassifyHeadword(std::string(kMaxHeadwordLength + 1, 'a')), EHeadwordKind::None);
    std::string kana;
    for (std::size_t i = 0; i <= kMaxHeadwordLength; ++i)
        kana += "あ";
    EXPECT_EQ(ClassifyHeadword(kana), EHeadwordKind::None);
}

TEST(DictdConvert, EntriesInTextOrderAndLists) {
    const std::string data = "first\ntext one\nsecond\ntext two\n赤墨 あかずみ\nred ink\n";
    const std::uint64_t two = 15, three = 31;
    std::vector<TDictdIndexLine> index = {
        {"second", two, three - two},
        {"First", 0, two},
        {"first", 0, two}, // the same word and entry again: left out
        {"alias", two, three - two},
        {"赤墨", three, data.size() - three},
        {"あかずみ", three, data.size() - three},
        {"00-database-url", 0, 6},
        {"λ", 0, two},
    };
    TConverted out;
    std::string error;
    ASSERT_TRUE(ConvertDictd(index, data, ETextStyle::Lines, out, error)) << error;
    // The info entry's text (the first 6 bytes) is an entry of its own, numbered in text order.
    ASSERT_EQ(out.source.entries.size(), 4u);
    EXPECT_EQ(out.source.entries[0].lines.size(), 1u);
    EXPECT_EQ(out.source.entries[1].lines[1].text, u"text one");
    EXPECT_EQ(out.source.entries[2].lines[1].text, u"text two");
    const std::vector<std::pair<std::string, std::uint32_t>> latin = {
        {"second", 2}, {"first", 1}, {"alias", 2}};
    std::vector<std::pair<std::string, std::uint32_t>> got;
    for (const THeadwordRecord& r : out.latin)
        got.emplace_back(r.word, r.entry);
    EXPECT_EQ(got, latin);
    ASSERT_EQ(out.kana.size(), 1u);
    EXPECT_EQ(out.kana[0].entry, 3u);
    ASSERT_EQ(out.kanji.size(), 1u);
    EXPECT_EQ(out.kanji[0].word, "赤墨");
    EXPECT_EQ(out.skippedHeadwords, 1u); // "λ"; dictd's own entries are not counted
    EXPECT_EQ(WriteHeadwordList(out.latin), "second\t2\nfirst\t1\nalias\t2\n");

    index.push_back({"past", data.size() - 2, 3});
    EXPECT_FALSE(ConvertDictd(index, data, ETextStyle::Lines, out, error));
    EXPECT_NE(error.find("\"past\""), std::string::npos) << error;
}

TEST(DictdCommand, AsUsersRunIt) {
    const fs::path dir = fs::temp_directory_path() / ("dictd-cli-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string text = "Apple \\Ap\"ple\\, n.\n   A fruit.\n   [1913 Webster]\n"
                             "Pear \\Pear\\, n.\n   Another\n   fruit.\n";
    {
        gzFile gz = gzopen((dir / "small.dict.dz").c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
        gzclose(gz);
        std::ofstream(dir / "small.dict") << text;
        // "Apple" at 0 (length 49), "Pear" at 49 (length 37): base 64 "A"/"x", "x"/"l".
        std::ofstream(dir / "small.index") << "apple\tA\tx\npear\tx\tl\npears\tx\tl\n";
        std::ofstream(dir / "bad.index") << "apple\tA\n";
    }
    const auto run = [&](const std::vector<std::string>& args) {
        return testsupport::RunProgram(VARDELIN_DICTD, args);
    };
    const std::string index = (dir / "small.index").string();
    for (const char* dict : {"small.dict.dz", "small.dict"}) {
        const auto ok = run({"--paragraphs", "--source", (dir / "s.src").string(), "--latin",
                             (dir / "latin.txt").string(), index, (dir / dict).string()});
        ASSERT_EQ(ok.status, 0) << ok.err;
        EXPECT_NE(ok.out.find("2 entries"), std::string::npos) << ok.out;
        EXPECT_NE(ok.out.find("3 Latin"), std::string::npos) << ok.out;
        EXPECT_EQ(Slurp(dir / "latin.txt"), "apple\t0\npear\t1\npears\t1\n");
        tools::dictbuild::TDictSource source;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseDictSource(Slurp(dir / "s.src"), source, error))
            << error;
        ASSERT_EQ(source.entries.size(), 2u);
        EXPECT_EQ(source.entries[1].lines[0].text, u"Pear \\Pear\\, n. Another fruit.");
        // The builder takes what the converter wrote.
        const auto built = testsupport::RunProgram(
            VARDELIN_DICTBUILD, {"--headwords", (dir / "latin.txt").string(),
                                 (dir / "s.src").string(), (dir / "d.dat").string()});
        EXPECT_EQ(built.status, 0) << built.err;
    }

    EXPECT_EQ(run({"--help"}).status, 0);
    auto r = run({"--frobnicate", index, (dir / "small.dict").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--frobnicate"), std::string::npos) << r.err;
    r = run({index, (dir / "small.dict").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--source"), std::string::npos) << r.err;
    r = run({"--source", (dir / "x.src").string(), (dir / "missing.index").string(),
             (dir / "small.dict").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
    r = run({"--source", (dir / "x.src").string(), index, (dir / "missing.dict").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.dict"), std::string::npos) << r.err;
    r = run({"--source", (dir / "x.src").string(), (dir / "bad.index").string(),
             (dir / "small.dict").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.src"));
    fs::remove_all(dir);
}

// A small GCIDE-like dictionary through the program: a head longer than a data line, a sense
// of as many codes as a data line holds, and headwords that name a phrase of another word's
// entry.
TEST(DictdCommand, LongHeadsSensesAndPhraseHeadwords) {
    const fs::path dir = fs::temp_directory_path() / ("dictd-heads-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string filler;
    while (filler.size() < 460)
        filler += " name";
    // The head's cut falls before a braced phrase, a quoted title and a citation, none of
    // which may be taken for a phrase or quotation of its own.
    std::string head = "Gilbert \\Gil\"bert\\, prop. n. An author of" + filler;
    head.resize(500, 'e');
    const std::string gilbert = head + " {Buccaneering captains}, a play like \"The Pirates of "
                                       "Penzance\" and others. --Sullivan.\n   [PJC]\n";
    std::string sense = "Word \\Word\\, n.\n   1. A sense of exactly one data line:" + filler;
    sense.resize(sense.find("1. ") + 510, 'w'); // "1. ..." is 510 codes
    sense += "\n";
    const std::string discord = "Discord \\Dis\"cord\\, n.\n   Strife.\n\n"
                                "   {Apple of discord}, a cause of strife.\n\n"
                                "   {To be}, {go}, or {run}, {on all fours}, to be alike.\n";
    const std::string text = gilbert + sense + discord;
    std::ofstream(dir / "d.dict") << text;
    auto b64 = [](std::uint64_t n) {
        static const char* kDigits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string s;
        do {
            s.insert(s.begin(), kDigits[n % 64]);
            n /= 64;
        } while (n);
        return s;
    };
    const std::size_t s1 = gilbert.size(), s2 = s1 + sense.size();
    const std::string g = "\t" + b64(0) + "\t" + b64(s1) + "\n";
    const std::string w = "\t" + b64(s1) + "\t" + b64(sense.size()) + "\n";
    const std::string d = "\t" + b64(s2) + "\t" + b64(discord.size()) + "\n";
    std::ofstream(dir / "d.index")
        << "Apple of discord" << d << "Discord" << d << "Gilbert" << g << "go" << d << "Word" << w;
    const auto run = testsupport::RunProgram(
        VARDELIN_DICTD,
        {"--paragraphs", "--references", "--source", (dir / "s.src").string(), "--latin",
         (dir / "latin.txt").string(), "--examples", (dir / "examples.txt").string(),
         (dir / "d.index").string(), (dir / "d.dict").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    tools::dictbuild::TDictSource source;
    std::string error;
    ASSERT_TRUE(tools::dictbuild::ParseDictSource(Slurp(dir / "s.src"), source, error)) << error;
    ASSERT_EQ(source.entries.size(), 3u);

    // Gilbert: its head goes on in a continued line, and nothing of it is a phrase or listed.
    const auto& g0 = source.entries[0].lines;
    ASSERT_GE(g0.size(), 3u);
    EXPECT_EQ(g0[0].wTag, kTagHead);
    EXPECT_EQ(g0[1].wTag, kTagContinued);
    EXPECT_EQ(g0[1].text.rfind(u"Buccaneering captains, a play", 0), 0u);
    EXPECT_EQ(g0[2].wTag, kTagSource);
    const std::string examples = Slurp(dir / "examples.txt");
    EXPECT_EQ(examples.find("0\t"), std::string::npos) << examples;

    // Word: a sense with the layout's prefix fits the layout's line, so a sense of a whole data
    // line is cut, and no code of it is lost.
    const auto& w1 = source.entries[1].lines;
    ASSERT_EQ(w1.size(), 3u);
    EXPECT_EQ(w1[1].wTag, kTagSense);
    EXPECT_EQ(w1[2].wTag, kTagContinued);
    EXPECT_LE(kSensePrefix.size() + w1[1].text.size(), kLaidOutLineCodes);
    const std::string whole = sense.substr(sense.find("1. "), 510);
    EXPECT_EQ(w1[1].text + w1[2].text, std::u16string(whole.begin(), whole.end()));

    // Discord: the headwords that name its phrases point at their phrase lines, its own
    // headword at the entry.
    const auto& d2 = source.entries[2].lines;
    std::map<std::string, std::string> lines;
    std::istringstream latin(Slurp(dir / "latin.txt"));
    for (std::string row; std::getline(latin, row);)
        lines[row.substr(0, row.find('\t'))] = row.substr(row.find('\t') + 1);
    EXPECT_EQ(lines["discord"], "2");
    for (const char* word : {"apple of discord", "go"}) {
        const std::string l = lines[word];
        ASSERT_EQ(l.rfind("2\t", 0), 0u) << word << ": " << l;
        const std::size_t n = std::stoul(l.substr(2));
        ASSERT_LT(n, d2.size());
        EXPECT_EQ(d2[n].wTag, kTagPhrase) << word;
    }
    // The builder takes the lines of the list.
    const auto built = testsupport::RunProgram(
        VARDELIN_DICTBUILD, {"--headwords", (dir / "latin.txt").string(), (dir / "s.src").string(),
                             (dir / "d.dat").string()});
    EXPECT_EQ(built.status, 0) << built.err;
    fs::remove_all(dir);
}
