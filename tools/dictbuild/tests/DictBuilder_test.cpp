// Tests of the dictionary data file builder: its source format, the limits it
// refuses, the nibbles it writes for documented examples, the class chooser,
// and the command line as users run it. Reading built files back is tested
// with the engine's readers (KTCommon/search/tests).
#include "KTCommon/DictDataLayout.h"
#include "tools/DictBuilder.h"
#include "tools/UnicodeCodes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace tools::dictbuild;
namespace fs = std::filesystem;

TEST(DictSource, Statements) {
    const char* text = "\xEF\xBB\xBF"
                       "# a comment\n"
                       "scheme step\n"
                       "words-per-group 7\n"
                       "library 3: 4 31\n"
                       "url https://example.org/\xC3\xA9\n"
                       "entry\n"
                       "  31|caf\xC3\xA9 \\u3042\\\\ \xF0\x9F\x98\x80\n"
                       "0|\n"
                       "entry\n"
                       "patch 0 5 2|new\n"
                       "picture 9 2\n"
                       "#.......#\n"
                       ".########\n";
    TDictSource src;
    std::string error;
    ASSERT_TRUE(ParseDictSource(text, src, error)) << error;
    EXPECT_EQ(src.bScheme, 2);
    EXPECT_EQ(src.bWordsPerGroup, 7);
    EXPECT_EQ(src.tagLibrary.at(4), 3);
    EXPECT_EQ(src.tagLibrary.at(31), 3);
    ASSERT_EQ(src.urls.size(), 1u);
    EXPECT_EQ(src.urls[0], u"https://example.org/é");
    ASSERT_EQ(src.entries.size(), 2u);
    ASSERT_EQ(src.entries[0].lines.size(), 2u);
    EXPECT_EQ(src.entries[0].lines[0].wTag, 31);
    EXPECT_EQ(src.entries[0].lines[0].text, u"café \u3042\\ \U0001F600");
    EXPECT_EQ(src.entries[0].lines[1].text, u"");
    EXPECT_TRUE(src.entries[1].lines.empty());
    ASSERT_EQ(src.patches.size(), 1u);
    EXPECT_EQ(src.patches[0].dwEntry, 0u);
    EXPECT_EQ(src.patches[0].wLine, 5);
    EXPECT_EQ(src.patches[0].line.wTag, 2);
    ASSERT_EQ(src.pictures.size(), 1u);
    EXPECT_EQ(src.pictures[0].rows, (ByteVector{0x80, 0x80, 0x7F, 0x80}));
}

namespace {

void ExpectSameSource(const TDictSource& a, const TDictSource& b) {
    EXPECT_EQ(a.bScheme, b.bScheme);
    EXPECT_EQ(a.bWordsPerGroup, b.bWordsPerGroup);
    EXPECT_EQ(a.tagLibrary, b.tagLibrary);
    EXPECT_EQ(a.urls, b.urls);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (std::size_t e = 0; e < a.entries.size(); ++e) {
        ASSERT_EQ(a.entries[e].lines.size(), b.entries[e].lines.size()) << "entry " << e;
        for (std::size_t l = 0; l < a.entries[e].lines.size(); ++l) {
            EXPECT_EQ(a.entries[e].lines[l].wTag, b.entries[e].lines[l].wTag);
            EXPECT_TRUE(a.entries[e].lines[l].text == b.entries[e].lines[l].text)
                << "entry " << e << " line " << l;
        }
    }
    ASSERT_EQ(a.patches.size(), b.patches.size());
    for (std::size_t i = 0; i < a.patches.size(); ++i) {
        EXPECT_EQ(a.patches[i].dwEntry, b.patches[i].dwEntry);
        EXPECT_EQ(a.patches[i].wLine, b.patches[i].wLine);
        EXPECT_EQ(a.patches[i].line.wTag, b.patches[i].line.wTag);
        EXPECT_TRUE(a.patches[i].line.text == b.patches[i].line.text);
    }
    ASSERT_EQ(a.pictures.size(), b.pictures.size());
    for (std::size_t i = 0; i < a.pictures.size(); ++i) {
        EXPECT_EQ(a.pictures[i].wWidth, b.pictures[i].wWidth);
        EXPECT_EQ(a.pictures[i].rows, b.pictures[i].rows);
    }
}

} // namespace

TEST(DictSource, WrittenSourceReadsBackUnchanged) {
    TDictSource src = SampleSource(500, 9);
    // Codes that text cannot carry as they are.
    src.entries[0].lines.push_back({3, u" lead, tab\t, cr\r, back\\slash, lone \xD800, trail "});
    src.entries[0].lines.push_back({4, u"\U0001F600 pair, \x7F del\t"});
    src.urls.push_back(u"  spaced  ");
    TDictSource back;
    std::string error;
    ASSERT_TRUE(ParseDictSource(WriteDictSource(src), back, error)) << error;
    ExpectSameSource(src, back);
}

TEST(DictSource, MalformedLinesAreNamed) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"entry\n1|ok\nfrobnicate\n", "line 3"},
        {"1|before any entry\n", "line 1"},
        {"entry\n70000|too big a tag\n", "line 2"},
        {"entry\n5 no bar\n", "line 2"},
        {"scheme zigzag\n", "line 1"},
        {"words-per-group 0\n", "line 1"},
        {"library 17: 1\n", "line 1"},
        {"library 2: 300\n", "line 1"},
        {"entry\n1|bad \\q escape\n", "line 2"},
        {"entry\n1|\\u12\n", "line 2"},
        {"entry\n1|\xC3\n", "line 2"},         // cut-off UTF-8
        {"entry\n1|\xED\xA0\x80\n", "line 2"}, // a surrogate in UTF-8
        {"picture 3 2\n#.#\n", "line 2"},
        {"picture 3 1\n#x#\n", "line 2"},
        {"patch 1|x\n", "line 1"},
    };
    for (const Case& c : cases) {
        TDictSource src;
        std::string error;
        EXPECT_FALSE(ParseDictSource(c.text, src, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(DictBuilder, RefusesWhatTheFormatCannotHold) {
    auto withLine = [](std::u16string text) {
        TDictSource src;
        src.entries.push_back({{{1, std::move(text)}}});
        return src;
    };
    TDictSource manyLines;
    manyLines.entries.emplace_back();
    manyLines.entries[0].lines.assign(kt::dictfile::kMaxEntryLines + 1, {1, u"x"});
    TDictSource manyPatches = withLine(u"x");
    manyPatches.patches.assign(kt::dictfile::kMaxPatches + 1, {0, 0, {1, u"p"}});
    TDictSource badSelector = withLine(u"x");
    badSelector.tagLibrary[300] = 2;
    struct Case {
        const char* what;
        TDictSource src;
        bool ok;
    } cases[] = {
        {"510 codes", withLine(std::u16string(510, u'a')), true},
        {"511 codes", withLine(std::u16string(511, u'a')), false},
        {"the code 0", withLine(std::u16string(u"a\0b", 3)), false},
        {"10999 lines",
         [] {
             TDictSource s;
             s.entries.emplace_back();
             s.entries[0].lines.assign(kt::dictfile::kMaxEntryLines, {1, u"x"});
             return s;
         }(),
         true},
        {"11000 lines", manyLines, false},
        {"100 patches", manyPatches, false},
        {"a selector for tag 300", badSelector, false},
    };
    for (const Case& c : cases) {
        ByteVector out;
        std::string error;
        EXPECT_EQ(BuildDictFile(c.src, out, error), c.ok) << c.what << ": " << error;
    }
}

TEST(DictBuilder, WritesTagCodesAndDirectoryAsDocumented) {
    // Tag code 31 is written 14, 14, 3, then the end nibble: the text starts 0xEE 0x3F.
    TDictSource src;
    src.entries.push_back({{{31, u"a"}}});
    ByteVector file;
    std::string error;
    ASSERT_TRUE(BuildDictFile(src, file, error)) << error;
    auto le32 = [&](std::size_t at) {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
               std::uint32_t(file[at + 3]) << 24;
    };
    using namespace kt::dictfile;
    const std::size_t dir = kLeadBytes + ITEM_TEXT * kDirRecordBytes;
    EXPECT_EQ(file[dir] | file[dir + 1] << 8, 0x1000);
    const std::uint32_t text = le32(dir + 2);
    const std::uint32_t data = text + le32(text + kTextHdrDataOff);
    EXPECT_EQ(file[data], 0xEE);
    EXPECT_EQ(file[data + 1], 0x3F);
    // Items it does not build are absent (tag 0xFFFF); a ready-made item takes its place.
    const std::size_t index = kLeadBytes + ITEM_INDEX * kDirRecordBytes;
    EXPECT_EQ(file[index] | file[index + 1] << 8, 0xFFFF);
    CDictFileBuilder builder(src);
    builder.SetItem(ITEM_INDEX, {1, 2, 3});
    ASSERT_TRUE(builder.Build(file, error)) << error;
    EXPECT_EQ(file[index] | file[index + 1] << 8, 0x0002);
    const std::uint32_t at = le32(index + 2);
    EXPECT_EQ((ByteVector{file[at], file[at + 1], file[at + 2]}), (ByteVector{1, 2, 3}));
}

TEST(DictBuilder, ClassThresholdsCoverEverySymbolCheaply) {
    struct Case {
        std::size_t symbols;
        int count, top;
    } cases[] = {{0, 5, 15},   {3, 5, 15},    {14, 5, 15},    {15, 5, 15},
                 {400, 3, 15}, {5000, 5, 15}, {50000, 3, 15}, {700, 3, 16}};
    for (const Case& c : cases) {
        std::vector<std::uint64_t> freq(c.symbols);
        for (std::size_t i = 0; i < freq.size(); ++i)
            freq[i] = 100000 / (i + 1); // falling, as the builder numbers them
        std::vector<std::uint32_t> t, bases;
        ASSERT_TRUE(ChooseClassThresholds(freq, c.count, c.top, t, bases)) << c.symbols;
        ASSERT_EQ(t.size(), static_cast<std::size_t>(c.count));
        // Strictly rising below the top; every class's first raw value lands on its threshold.
        std::uint64_t covered = 0, scale = 1;
        for (int k = 0; k <= c.count; ++k, scale *= 16) {
            const std::uint64_t lo = k ? t[k - 1] : 0, hi = k == c.count ? c.top : t[k];
            ASSERT_LT(lo, hi == lo ? lo + 1 : hi) << c.symbols;
            if (k) {
                EXPECT_EQ(covered + bases[k], lo * scale) << "class " << k;
            }
            covered += (hi - lo) * scale;
        }
        EXPECT_GE(covered, c.symbols);
        // Few symbols: every one is a single nibble.
        if (c.symbols <= static_cast<std::size_t>(c.top - c.count)) {
            EXPECT_GE(t[0], c.symbols);
        }
    }
    // More symbols than the classes can number.
    std::vector<std::uint32_t> t, bases;
    EXPECT_FALSE(ChooseClassThresholds(std::vector<std::uint64_t>(70000, 1), 3, 15, t, bases));
}

TEST(DictBuilder, SplitsLinesIntoWords) {
    EXPECT_EQ(SplitLineWords(u"tea, 茶の湯 ok"),
              (std::vector<std::u16string>{u"tea", u",", u" ", u"茶の湯", u" ", u"ok"}));
    EXPECT_EQ(SplitLineWords(std::u16string(30, u'x')).size(), 2u); // words of at most 24
    EXPECT_TRUE(SplitLineWords(u"").empty());
}

namespace {

struct TRun {
    int status;
    std::string out, err;
};

TRun RunTool(const std::string& args) {
    // Named by process: tests of this program run side by side.
    const std::string tag = std::to_string(getpid());
    const fs::path dir = fs::temp_directory_path();
    const fs::path out = dir / ("dictbuild-test-" + tag + ".out"),
                   err = dir / ("dictbuild-test-" + tag + ".err");
    const std::string command =
        std::string(VARDELIN_DICTBUILD) + " " + args + " >" + out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    TRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
}

} // namespace

TEST(DictBuildCommand, AsUsersRunIt) {
    const fs::path dir = fs::temp_directory_path() / ("dictbuild-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "good.src") << "entry\n1|hello world\nentry\n2|again\n";
    std::ofstream(dir / "bad.src") << "entry\n1|fine\nnonsense here\n";

    TRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("SOURCE"), std::string::npos);

    TRun unknown = RunTool("--frobnicate " + (dir / "good.src").string() + " x");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos) << unknown.err;

    TRun scheme = RunTool("--scheme zigzag " + (dir / "good.src").string() + " x");
    EXPECT_EQ(scheme.status, 2);
    EXPECT_NE(scheme.err.find("--scheme"), std::string::npos) << scheme.err;

    TRun missing = RunTool((dir / "good.src").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("OUTPUT"), std::string::npos) << missing.err;

    TRun bad = RunTool((dir / "bad.src").string() + " " + (dir / "bad.dat").string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 3"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir / "bad.dat"));

    // The 500-entry sample source, written out as text, built by the program: the same
    // bytes as the library builds from the source itself.
    TDictSource sample = SampleSource(500, 3);
    std::ofstream(dir / "sample.src") << WriteDictSource(sample);
    TRun built = RunTool("--scheme step " + (dir / "sample.src").string() + " " +
                         (dir / "sample.dat").string());
    EXPECT_EQ(built.status, 0) << built.err;
    sample.bScheme = 2;
    ByteVector direct;
    std::string failure;
    ASSERT_TRUE(BuildDictFile(sample, direct, failure)) << failure;
    std::ifstream sampleIn(dir / "sample.dat", std::ios::binary);
    EXPECT_TRUE(ByteVector((std::istreambuf_iterator<char>(sampleIn)),
                           std::istreambuf_iterator<char>()) == direct);

    TRun good = RunTool("--scheme plain " + (dir / "good.src").string() + " " +
                        (dir / "good.dat").string());
    EXPECT_EQ(good.status, 0) << good.err;
    ASSERT_TRUE(fs::exists(dir / "good.dat"));
    // The same source through the library gives the same bytes.
    TDictSource src;
    std::string error;
    ASSERT_TRUE(ParseDictSource("entry\n1|hello world\nentry\n2|again\n", src, error));
    src.bScheme = 0;
    ByteVector bytes;
    ASSERT_TRUE(BuildDictFile(src, bytes, error));
    std::ifstream in(dir / "good.dat", std::ios::binary);
    const ByteVector written((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    fs::remove_all(dir);
}

// A text whose codes are Unicode units: characters keep their own codes unless they cannot
// (codes of the fixed texts, the backslash, the full-width forms written U+10FF00-U+10FFFF,
// characters above the basic plane), which take codes from 0xD800 on, one a character
// wherever it occurs; control and icon codes, written or escaped, stay what they are, and
// only entry and patch lines move.
TEST(DictSourceUnicodeCodes, CharactersThatCannotBeTheirOwnCodeMove) {
    CUnicodeCodes unicode({0x00EA, 0x0393});
    TDictSource src;
    std::string error;
    ASSERT_TRUE(ParseDictSource("entry\n"
                                "1|crêpe ɪɴ Γ\\\\x\n"
                                "2|\\uFF14\xF4\x8F\xBC\xA1＂ê\xF0\xA0\xAE\x9F\xEE\x80\x81"
                                "\xF4\x8F\xBD\x9E\n"
                                "patch 0 1 3|\\\\ê\n",
                                src, error, &unicode))
        << error;
    ASSERT_EQ(src.entries.size(), 1u);
    EXPECT_EQ(src.entries[0].lines[0].text, u"cr\xD800pe \u026A\u0274 \xD801\xD802x");
    EXPECT_EQ(src.entries[0].lines[1].text, u"\uFF14\xD803\uFF02\xD800\xD804\uE001\xD805");
    EXPECT_EQ(src.patches.at(0).line.text, u"\xD802\xD800");
    const struct {
        char16_t code;
        std::uint32_t drawn;
        std::u16string copied;
    } kMoved[] = {
        {0xD800, 0xEA, u"\u00EA"},   {0xD801, 0x393, u"\u0393"},       {0xD802, 0x2216, u"\\"},
        {0xD803, 0xFF21, u"\uFF21"}, {0xD804, 0x20B9F, u"\U00020B9F"}, {0xD805, 0xFF5E, u"\uFF5E"},
    };
    ASSERT_EQ(unicode.Moved().size(), std::size(kMoved));
    for (const auto& m : kMoved) {
        const auto& moved = unicode.Moved().at(m.code);
        EXPECT_EQ(moved.drawn, m.drawn) << std::hex << unsigned(m.code);
        EXPECT_EQ(moved.copied, m.copied) << std::hex << unsigned(m.code);
    }
    // Without the table the same source keeps every code as it was.
    ASSERT_TRUE(ParseDictSource("entry\n1|ê\\\\Ａ\n", src, error)) << error;
    EXPECT_EQ(src.entries[0].lines[0].text, u"\u00EA\\\uFF21");
}

// Codes 0xD800-0xDFFF hold 2048 moved characters; the 2049th is an error naming the line.
TEST(DictSourceUnicodeCodes, MoreMovedCharactersThanCodesFail) {
    std::string text = "entry\n1|";
    for (std::uint32_t cp = 0x20000; cp < 0x20000 + 2049; ++cp) {
        text += static_cast<char>(0xF0 | cp >> 18);
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
    }
    CUnicodeCodes unicode;
    TDictSource src;
    std::string error;
    EXPECT_FALSE(ParseDictSource(text + "\n", src, error, &unicode));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(unicode.Moved().size(), 2048u);
}

// --unicode-map: the data file gets a font item whose package maps codes 0x3000-0xFEFF to
// their own code points, and the characters that cannot be their own code to codes from
// 0xD800 on, in the order they first occur: ê (0xEA, a code of the program's fixed texts),
// the backslash (drawn as the set minus U+2216), full-width A (written
// U+10FF21: 0xFF21 is a control code's number) and U+20B9F (above the basic plane). Walked here by
// the documented layout (item directory, preface byte 25, package head, index type 0 range 1, map
// at head bytes 80-83: u32 count, 4 bytes, 3-byte big-endian points; external-character table at
// head bytes 60-63: u32 count, u16 record bytes, records of two nibble-packed entries, each
// a 4-nibble code and per unit a flag nibble and 4 nibbles), not through the builder's code.
TEST(DictBuildCommand, UnicodeMapGivesCodesTheirOwnCodePoints) {
    const fs::path dir = fs::temp_directory_path() / ("dictbuild-map-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "ja.src")
        << "entry\n1|日本語のテキスト\n2|crêpe \\\\ \xF4\x8F\xBC\xA1\xF0\xA0\xAE\x9F ɪ\n";
    TRun plain = RunTool((dir / "ja.src").string() + " " + (dir / "plain.dat").string());
    ASSERT_EQ(plain.status, 0) << plain.err;
    TRun mapped =
        RunTool("--unicode-map " + (dir / "ja.src").string() + " " + (dir / "map.dat").string());
    ASSERT_EQ(mapped.status, 0) << mapped.err;
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const ByteVector without = slurp(dir / "plain.dat"), file = slurp(dir / "map.dat");
    fs::remove_all(dir);
    using namespace kt::dictfile;
    const std::size_t rec = kLeadBytes + ITEM_FONT * kDirRecordBytes;
    ASSERT_GT(without.size(), rec + 2);
    EXPECT_EQ(without[rec] | without[rec + 1] << 8, 0xFFFF) << "no font item without the option";

    auto le16 = [&](std::size_t at) -> unsigned {
        return at + 2 <= file.size() ? file[at] | file[at + 1] << 8 : 0xFFFFFFFFu;
    };
    auto le32 = [&](std::size_t at) -> std::uint32_t {
        return at + 4 <= file.size() ? file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                           std::uint32_t(file[at + 3]) << 24
                                     : 0xFFFFFFFFu;
    };
    ASSERT_NE(le16(rec), 0xFFFFu);
    const std::size_t item = le32(rec + 2);
    ASSERT_LT(item, file.size());
    const std::size_t head = item + le32(item + 25);
    ASSERT_LT(head + 84, file.size());
    EXPECT_EQ(file[head + 4], 0) << "index type 0";
    EXPECT_EQ(le16(head + 20), 0x3000u); // range 1: first, last, base, present
    EXPECT_EQ(le16(head + 22), 0xFEFFu);
    EXPECT_EQ(le16(head + 36), 0u);
    EXPECT_NE(le16(head + 38), 0u);
    EXPECT_EQ(le16(head + 42), 0u) << "range 2 unused";
    EXPECT_EQ(le16(head + 46), 0u) << "range 3 unused";
    const std::uint32_t mapOffset = le32(head + 80);
    ASSERT_NE(mapOffset, 0xFFFFFFFFu);
    const std::size_t map = head + mapOffset;
    EXPECT_EQ(le32(map), 0xCF00u);
    auto point = [&](unsigned code) -> std::uint32_t {
        const std::size_t at = map + 8 + 3 * (code - 0x3000);
        if (at + 3 > file.size())
            return 0xFFFFFFFFu;
        return std::uint32_t(file[at]) << 16 | file[at + 1] << 8 | file[at + 2];
    };
    for (unsigned code : {0x3000u, 0x3042u, 0x65E5u, 0x672Cu, 0x8A9Eu, 0xF900u, 0xFEFFu})
        EXPECT_EQ(point(code), code) << std::hex << code;
    for (unsigned code : {0xD804u, 0xDFFFu, 0xE000u, 0xE0BEu, 0xEFFFu})
        EXPECT_EQ(point(code), 0u) << "no entry for " << std::hex << code;
    EXPECT_EQ(point(0xD800), 0xEAu);
    EXPECT_EQ(point(0xD801), 0x2216u);
    EXPECT_EQ(point(0xD802), 0xFF21u);
    EXPECT_EQ(point(0xD803), 0x20B9Fu);
    // The external-character table: what each code copies as (two units an entry).
    const std::size_t table = head + le32(head + 60);
    ASSERT_LT(table + 8, file.size());
    const std::uint32_t entries = le32(table);
    const unsigned recordBytes = le16(table + 4);
    ASSERT_EQ(recordBytes, 5u * 2 + 4) << "two entries of 14 nibbles a record";
    std::map<unsigned, std::u16string> copied;
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::size_t nibble0 = (table + 8 + (e / 2) * recordBytes) * 2 + (e % 2) * 14;
        auto nib = [&](std::size_t n) -> unsigned {
            const std::size_t at = n / 2;
            return at < file.size() ? (n % 2 ? file[at] & 0xF : file[at] >> 4) : 0;
        };
        auto field = [&](std::size_t n) {
            return nib(n) << 12 | nib(n + 1) << 8 | nib(n + 2) << 4 | nib(n + 3);
        };
        std::u16string units;
        for (int u = 0; u < 2; ++u)
            if (nib(nibble0 + 4 + 5 * std::size_t(u)) == 1)
                units.push_back(char16_t(field(nibble0 + 5 + 5 * std::size_t(u))));
        copied[field(nibble0)] = units;
    }
    EXPECT_EQ(copied[0x3042], u"\u3042");
    EXPECT_EQ(copied[0xD800], u"\u00EA");
    EXPECT_EQ(copied[0xD801], u"\\") << "the backslash copies as itself";
    EXPECT_EQ(copied[0xD802], u"\uFF21");
    EXPECT_EQ(copied[0xD803], u"\U00020B9F");
    EXPECT_EQ(copied.count(0xD804), 0u);
    // No glyphs: every size record of the package has no font heads.
    const std::uint32_t sizes = le32(head + 52);
    ASSERT_NE(sizes, 0xFFFFFFFFu);
    for (int s = 0; s < 7; ++s)
        EXPECT_EQ(le32(head + sizes + 176 * std::size_t(s) + 4), 0u) << "size record " << s;
}
