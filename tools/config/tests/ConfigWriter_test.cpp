// Tests of the configuration writer: golden chunk offsets of the reader's cut
// rule, the engine's reader on written files (scrambled against plain), text
// conversion, the container layout and the command-line program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "KTCommon/Profile.h"
#include "KTCommon/ProfileScramble.h"
#include "tools/ConfigWriter.h"

namespace {

using tools::ByteVector;

/// One in-memory unit file for the engine's reader.
class COneFile : public CKTProfileSource {
public:
    explicit COneFile(ByteVector bytes) : m_bytes(std::move(bytes)) {}
    int OpenRead(const WCHAR*, BYTE) override {
        m_pos = 0;
        return 1;
    }
    int Read(int, BYTE, BYTE* buffer, DWORD length) override {
        const std::size_t n = m_pos >= m_bytes.size() ? 0 : std::min<std::size_t>(length, m_bytes.size() - m_pos);
        if (n != 0) std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }
    int Seek(int, BYTE, DWORD offset) override {
        seeks.push_back(offset);
        m_pos = offset;
        return static_cast<int>(offset);
    }
    void Close(int, BYTE) override {}
    std::vector<std::uint32_t> seeks;

private:
    ByteVector m_bytes;
    std::size_t m_pos = 0;
};

using TParsed = std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>>;

TParsed Parse(const ByteVector& bytes, const char16_t* name, std::vector<std::uint32_t>* seeks = nullptr) {
    COneFile file(bytes);
    CKTPrivateProfile profile(&file);
    EXPECT_EQ(profile.SetCurrentFile(name, 1), 0);
    TParsed out;
    for (const CKeyValueGroup& g : profile.GetGroups()) {
        out.push_back({g.GetName(), {}});
        for (const auto& p : g.GetPairs()) out.back().second.push_back({p.key, p.value});
    }
    if (seeks != nullptr) *seeks = file.seeks;
    return out;
}

constexpr const char16_t* kUnit = u"/e-dict/edData/MI/ProjUnit.bin";
constexpr const char16_t* kPlain = u"/plain.ini";

/// Key lines (LF ends, converted to CR LF by the writer's text step) with a section every 30 lines.
std::string Description(std::size_t lines, unsigned seed) {
    std::string text;
    unsigned state = seed;
    for (std::size_t n = 0; n < lines; ++n) {
        state = state * 1103515245u + 12345u;
        // Appended piece by piece: "literal + string" trips a false -Wrestrict of g++ 12.
        if (n % 30 == 0) text.append("[S").append(std::to_string(n / 30)).append("]\n");
        text.append("k").append(std::to_string(n)).append(" = ");
        text.append(3 + (state >> 16) % 200, static_cast<char>('a' + n % 26)).append("\n");
    }
    return text;
}

/// A text whose line ends sit on the given file units (unit 0 is the mark), then `tail`.
std::u16string WithLineEndsAt(std::vector<std::size_t> ends, std::u16string_view tail) {
    std::u16string text = u"[S]\r\n";
    for (std::size_t end : ends) {
        // "k = vvv\n": the LF lands on `end`.
        const std::size_t now = text.size() + 1;
        text += u"k = " + std::u16string(end - now - 4, u'v') + u"\n";
    }
    return text + std::u16string(tail);
}

} // namespace

TEST(ConfigWriter, GoldenChunkOffsets) {
    struct {
        const char* name;
        std::u16string text;
        std::vector<std::uint32_t> offsets;
    } const cases[] = {
        {"short text", u"[S]\r\nk=v\r\n", {0}},
        {"exactly one chunk ending in a line end", WithLineEndsAt({4000, 8191}, u""), {0}},
        {"exactly one chunk, last line open", WithLineEndsAt({4000, 8000}, std::u16string(191, u'x')), {0, 16002}},
        {"line end on unit 8191", WithLineEndsAt({8191}, u"next = 1\r\n"), {0, 16384}},
        {"last line end of the chunk on unit 8000", WithLineEndsAt({8000, 8300}, u""), {0, 16002}},
        {"three chunks", WithLineEndsAt({5000, 8100, 13000, 16100, 20000}, u""), {0, 16202, 32202}},
        {"no line end among units 1-8191: kept whole", u"k = " + std::u16string(9000, u'z') + u"\r\n", {0, 16384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVector plain = tools::ConfigPlainBytes(c.text);
        EXPECT_EQ(tools::ConfigChunkOffsets(plain), c.offsets);
        // The engine's reader seeks to exactly the offsets after the first one that it cuts.
        std::vector<std::uint32_t> seeks;
        EXPECT_EQ(Parse(tools::ScrambleConfig(plain), kUnit, &seeks), Parse(plain, kPlain));
        for (std::uint32_t seek : seeks) EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), seek), c.offsets.end());
    }
}

TEST(ConfigWriter, ScrambledFilesReadAsTheirPlainText) {
    for (std::size_t lines : {10u, 200u, 600u, 1500u}) {
        SCOPED_TRACE(lines);
        const std::string description = Description(lines, static_cast<unsigned>(lines));
        const ByteVector scrambled = tools::BuildUnitConfig(description);
        const ByteVector plain = tools::ConfigPlainBytes(tools::ConfigTextFromUtf8(description));
        ASSERT_EQ(scrambled.size(), plain.size());
        EXPECT_NE(scrambled, plain);
        const TParsed parsed = Parse(scrambled, kUnit);
        EXPECT_EQ(parsed, Parse(plain, kPlain));
        ASSERT_FALSE(parsed.empty());
        EXPECT_EQ(parsed[0].second[0].first, u"k0");
    }
}

TEST(ConfigWriter, ReaderCutsWrittenFilesWhereTheWriterDid) {
    // Long lines leave many bytes of the next chunk after a real cut, unscrambled with the
    // wrong key; some of these files hold a false line end there unless the writer avoids it.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::string description;
        unsigned state = seed;
        for (std::size_t n = 0; n < 120; ++n) {
            state = state * 1103515245u + 12345u;
            if (n % 20 == 0) description.append("[S").append(std::to_string(n / 20)).append("]\n");
            description.append("k").append(std::to_string(n)).append(" = ");
            description.append(1 + (state >> 16) % 1000, static_cast<char>('a' + n % 26)).append("\n");
        }
        const ByteVector scrambled = tools::BuildUnitConfig(description);
        ASSERT_GT(scrambled.size(), 3 * ktprofile::kProfileChunkBytes);
        const ByteVector plain = tools::ConfigPlainBytes(tools::ConfigTextFromUtf8(description));
        EXPECT_EQ(Parse(scrambled, kUnit), Parse(plain, kPlain));
    }
}

TEST(ConfigWriter, TextConversion) {
    EXPECT_EQ(tools::ConfigTextFromUtf8("a\nb\r\nc\rd"), u"a\r\nb\r\nc\r\nd");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xEF\xBB\xBF[S]"), u"[S]");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xE3\x83\xA6\xE3\x83\xBC x"), u"ユー x");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(tools::ConfigTextFromUtf8("a\xFF" "b\xC3"), u"a\xFFFD" u"b\xFFFD");
    // Overlong forms, surrogates and values past U+10FFFF are invalid: each byte becomes U+FFFD.
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xC0\xAF" "x"), u"\xFFFD\xFFFD" u"x");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xE0\x80\xAF"), u"\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xF4\x90\x80\x80"), u"\xFFFD\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
    const ByteVector bytes = tools::ConfigPlainBytes(u"A\x3042");
    EXPECT_EQ(bytes, (ByteVector{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x30}));
    EXPECT_EQ(tools::OverlongConfigLines(u"a\r\n" + std::u16string(1024, u'x') + u"\r\n" + std::u16string(1023, u'y')),
              (std::vector<std::size_t>{2}));
}

TEST(ConfigWriter, ContainerLayout) {
    const ByteVector c = tools::BuildCardContainer({{0x0102, u"A"}, {7, u"BC"}});
    // Count, then {card, offset, length} per entry, then the texts (mark + units) XORed.
    const ByteVector head = {2, 0, 0, 0, 0x02, 0x01, 24, 0, 0, 0, 4, 0, 0, 0, 7, 0, 28, 0, 0, 0, 6, 0, 0, 0};
    ASSERT_EQ(c.size(), head.size() + 10);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), c.begin()));
    const BYTE k = ktprofile::kCardContainerKey;
    EXPECT_EQ(c[24], 0xFF ^ k);
    EXPECT_EQ(c[26], 'A' ^ k);
    EXPECT_EQ(c[30], 'B' ^ k);
}

namespace {

std::filesystem::path TempDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vardelin-mkconfig-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir);
    return dir;
}

ByteVector ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(file), {});
}

int RunTool(const std::string& arguments) {
    const int status = std::system((std::string(VARDELIN_MKCONFIG) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ConfigWriter, CommandLine) {
    const auto dir = TempDir();
    const std::string description = Description(400, 3);
    std::ofstream(dir / "in.ini") << description;
    ASSERT_EQ(RunTool((dir / "in.ini").string() + " " + (dir / "ProjUnit.bin").string()), 0);
    EXPECT_EQ(ReadAll(dir / "ProjUnit.bin"), tools::BuildUnitConfig(description));
    ASSERT_EQ(RunTool("--plain " + (dir / "in.ini").string() + " " + (dir / "ProjCard.bin").string()), 0);
    EXPECT_EQ(ReadAll(dir / "ProjCard.bin"), tools::ConfigPlainBytes(tools::ConfigTextFromUtf8(description)));
    std::ofstream(dir / "b.ini") << "[B]\nk = 2\n";
    ASSERT_EQ(RunTool("--container " + (dir / "AllCard.dat").string() + " 5=" + (dir / "in.ini").string() + " 0x9=" +
                  (dir / "b.ini").string()),
              0);
    EXPECT_EQ(ReadAll(dir / "AllCard.dat"),
              tools::BuildCardContainer({{5, tools::ConfigTextFromUtf8(description)}, {9, u"[B]\r\nk = 2\r\n"}}));

    std::ofstream(dir / "long.ini") << "[S]\nk = " << std::string(1100, 'x') << "\n";
    EXPECT_EQ(RunTool((dir / "long.ini").string() + " " + (dir / "long.bin").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "long.bin"));
    EXPECT_EQ(RunTool((dir / "missing.ini").string() + " " + (dir / "x.bin").string()), 1);
    EXPECT_EQ(RunTool("only-one-argument"), 2);
    EXPECT_EQ(RunTool("--container " + (dir / "c.dat").string() + " 0=" + (dir / "b.ini").string()), 2);
    std::filesystem::remove_all(dir);
}
