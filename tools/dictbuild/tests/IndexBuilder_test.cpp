// Index builder: the headword list format, the builder's refusals, and the
// headword index option of vardelin-dictbuild run as users run it.
#include "KTCommon/DictDataLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "tools/IndexBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace tools::dictbuild;

namespace {

// The first parse shows that a comment line, a blank line and a CRLF ending yield no records, and
// that a two-column line gets line offset 0. The table below pairs each malformed list with a word
// that the error must contain.
TEST(HeadwordList, KanaBecomesShiftJisAndBadLinesAreNamed) {
    std::vector<THeadword> words;
    std::string error;
    // あ ア ー ン, then a comment and a Latin-looking line in a kana list.
    ASSERT_TRUE(ParseHeadwordList(
        "# list\n\xE3\x81\x82\xE3\x82\xA2\xE3\x83\xBC\xE3\x83\xB3\t12\r\n\n", true, words, error))
        << error;
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].word, "\x82\xA0\x83\x41\x81\x5B\x83\x93");
    EXPECT_EQ(words[0].dwEntry, 12u);
    // With only two columns the record points at the start of its entry, so HasLineOffsets finds
    // no record that needs the third column.
    EXPECT_EQ(words[0].wLineOffset, 0u);
    EXPECT_FALSE(HasLineOffsets(words));
    // A third column is the line the record points at.
    words.clear();
    ASSERT_TRUE(ParseHeadwordList("apple\t3\npie\t3\t17\n", false, words, error)) << error;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1].dwEntry, 3u);
    EXPECT_EQ(words[1].wLineOffset, 17u);
    // One record with a nonzero third column is enough to make HasLineOffsets true.
    EXPECT_TRUE(HasLineOffsets(words));
    struct Bad {
        const char* text;
        bool kana;
        const char* message;
    };
    // An empty third column, 65535 and a fourth column are all refused with "line number"; a list
    // holding only a comment is refused as empty.
    const Bad bad[] = {
        {"apple\t1\npear 2\n", false, "line 2"}, {"apple\tx1\n", false, "not a number"},
        {"abc\t1\n", true, "not kana"},          {"\xE3\x81\t1\n", true, "not UTF-8"},
        {"# nothing\n", false, "empty"},      {"pie\t3\t\n", false, "line number"},
        {"pie\t3\t65535\n", false, "line number"}, {"pie\t3\t1\t2\n", false, "line number"},
    };
    for (const Bad& b : bad) {
        std::vector<THeadword> w;
        // Clearing error first means the search below can only match what this call wrote.
        error.clear();
        EXPECT_FALSE(ParseHeadwordList(b.text, b.kana, w, error)) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

TEST(IndexBuilderLimits, WordsAndTablesTheFormatCannotHold) {
    TBuiltIndex out;
    std::string error;
    THeadwordIndexShape latin;
    // The Latin shape refuses a word holding a tilde, and the error names the whole word.
    EXPECT_FALSE(BuildHeadwordIndex(latin, {{"TILDE~", 1}}, out, error));
    EXPECT_NE(error.find("TILDE~"), std::string::npos) << error;
    THeadwordIndexShape kana;
    kana.bKana = true;
    // The kana shape refuses a word whose last byte starts a two-byte code with nothing after it,
    // and a word of plain letters.
    EXPECT_FALSE(BuildHeadwordIndex(kana, {{"\x82\xA0\x82", 1}}, out, error));
    EXPECT_FALSE(BuildHeadwordIndex(kana, {{"AB", 1}}, out, error));
    THeadwordIndexShape segment;
    // With bPacking 1, entries must rise along the word order: 5 then 2 is refused with an error
    // naming the segment, while 2 then 5 is accepted.
    segment.bPacking = 1;
    EXPECT_FALSE(BuildHeadwordIndex(segment, {{"APPLE", 5}, {"BANANA", 2}}, out, error));
    EXPECT_NE(error.find("segment"), std::string::npos) << error;
    EXPECT_TRUE(BuildHeadwordIndex(segment, {{"APPLE", 2}, {"BANANA", 5}}, out, error)) << error;
    THeadwordIndexShape tiny;
    tiny.wGroupLength = 4; // no word fits a block of 4 bytes
    EXPECT_FALSE(BuildHeadwordIndex(tiny, {{"ABCDEFGHIJ", 1}}, out, error));
    THeadwordIndexShape lengths;
    // A 12-bit length field is refused even for a one-letter word, so the refusal comes from the
    // shape, not the words.
    lengths.bLengthBits = 12;
    EXPECT_FALSE(BuildHeadwordIndex(lengths, {{"A", 1}}, out, error));
    // An empty word list is refused.
    EXPECT_FALSE(BuildHeadwordIndex(latin, {}, out, error));
    // Container: directory, count of non-empty slots, offsets in slot order.
    const ByteVector c = BuildIndexContainer({{0xFFFF, {}}, {5, {1, 2}}, {0, {3}}}, 2, 0xFF);
    // Byte 0 counts two slots because the empty first slot is not counted, yet that slot's 0xFFFF
    // still fills bytes 2–3, low byte first.
    EXPECT_EQ(c[0], 2);
    EXPECT_EQ(c[2] | c[3] << 8, 0xFFFF);
    EXPECT_EQ(c[76], 2);
    EXPECT_EQ(c[77], 0xFF);
    // Bytes 84–85 hold the offset of the last non-empty slot, and the byte at that offset is that
    // slot's first byte, 3.
    const std::uint32_t second = c[84] | c[85] << 8;
    EXPECT_EQ(c.at(second), 3);
}

std::string Slurp(const fs::path& p) {
    // Binary mode keeps every byte, including CRs and codes past 0x7F, as written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(IndexBuilderCommand, HeadwordIndexOptionAsUsersRunIt) {
    const fs::path dir =
        fs::temp_directory_path() / ("dictbuild-index-cli-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The source has two entries, kana.txt points one word at each of entries 0 and 1, and the
    // second line of bad.txt has no tab.
    std::ofstream(dir / "d.src") << "entry\n1|\xE3\x81\x82\nentry\n1|\xE3\x81\x8B\n";
    std::ofstream(dir / "kana.txt") << "\xE3\x81\x82\t0\n\xE3\x81\x8B\t1\n";
    std::ofstream(dir / "bad.txt") << "\xE3\x81\x82\t0\nno tab here\n";
    auto run = [&](const std::string& args) {
        const std::string cmd = std::string(VARDELIN_DICTBUILD) + " " + args + " >" +
                                (dir / "out").string() + " 2>" + (dir / "err").string();
        const int raw = std::system(cmd.c_str());
        // Gives the tool's exit status, or -1 when it did not exit normally, so a crash never
        // matches 0, 1 or 2.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(run("--headwords " + (dir / "kana.txt").string() + " --kana " +
                  (dir / "d.src").string() + " " + (dir / "d.dat").string()),
              0)
        << Slurp(dir / "err");
    const std::string file = Slurp(dir / "d.dat");
    using namespace kt::dictfile;
    // The directory records follow the lead bytes at kDirRecordBytes each; record 6 is the one
    // read here.
    const std::size_t rec = kLeadBytes + 6 * kDirRecordBytes;
    ASSERT_GT(file.size(), rec + 6);
    auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(file.at(at)); };
    const std::uint32_t item = byte(rec + kDirRecAddr) | byte(rec + kDirRecAddr + 1) << 8 |
                               byte(rec + kDirRecAddr + 2) << 16 |
                               std::uint32_t(byte(rec + kDirRecAddr + 3)) << 24;
    ASSERT_GT(item, 0u);
    EXPECT_EQ(byte(item), 1);     // one index
    EXPECT_EQ(byte(item + 2), 1); // of kind 1 (kana)
    // The little-endian offset at bytes 80–81 of the item is relative to the item's start.
    const std::uint32_t index = item + (byte(item + 80) | byte(item + 81) << 8);
    EXPECT_EQ(byte(index + kt::hwindex::kHdrWordCount), 2);
    EXPECT_EQ(run("--headwords " + (dir / "bad.txt").string() + " " + (dir / "d.src").string() +
                  " " + (dir / "e.dat").string()),
              1);
    EXPECT_NE(Slurp(dir / "err").find("line 2"), std::string::npos) << Slurp(dir / "err");
    // A rejected list must leave no output file behind.
    EXPECT_FALSE(fs::exists(dir / "e.dat"));
    // An option missing its value, with no files, gives 2, apart from the 1 for bad input.
    EXPECT_EQ(run("--kana --headwords"), 2);
    fs::remove_all(dir);
}

} // namespace
