// Tests of the configuration writer: golden chunk offsets of the reader's cut
// rule, the engine's reader on written files (scrambled against plain), text
// conversion, the container layout and the command-line program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "KTCommon/Profile.h"
#include "KTCommon/ProfileScramble.h"
#include "RunProgram.h"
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
        const std::size_t n =
            m_pos >= m_bytes.size() ? 0 : std::min<std::size_t>(length, m_bytes.size() - m_pos);
        if (n != 0)
            std::memcpy(buffer, m_bytes.data() + m_pos, n);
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

using TParsed =
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>>;

TParsed Parse(const ByteVector& bytes, const char16_t* name,
              std::vector<std::uint32_t>* seeks = nullptr) {
    COneFile file(bytes);
    CKTPrivateProfile profile(&file);
    EXPECT_EQ(profile.SetCurrentFile(name, 1), 0);
    TParsed out;
    for (const CKeyValueGroup& g : profile.GetGroups()) {
        out.push_back({g.GetName(), {}});
        for (const auto& p : g.GetPairs())
            out.back().second.push_back({p.key, p.value});
    }
    if (seeks != nullptr)
        *seeks = file.seeks;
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
        if (n % 30 == 0)
            text.append("[S").append(std::to_string(n / 30)).append("]\n");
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
        {"exactly one chunk, last line open",
         WithLineEndsAt({4000, 8000}, std::u16string(191, u'x')),
         {0, 16002}},
        {"line end on unit 8191", WithLineEndsAt({8191}, u"next = 1\r\n"), {0, 16384}},
        {"last line end of the chunk on unit 8000", WithLineEndsAt({8000, 8300}, u""), {0, 16002}},
        {"three chunks", WithLineEndsAt({5000, 8100, 13000, 16100, 20000}, u""), {0, 16202, 32202}},
        {"no line end among units 1-8191: kept whole",
         u"k = " + std::u16string(9000, u'z') + u"\r\n",
         {0, 16384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVector plain = tools::ConfigPlainBytes(c.text);
        EXPECT_EQ(tools::ConfigChunkOffsets(plain), c.offsets);
        // The engine's reader seeks to exactly the offsets after the first one that it cuts
        // (none of these texts needs an empty line at a cut, so the offsets stay).
        std::vector<std::uint32_t> seeks;
        const ByteVector scrambled = tools::BuildUnitConfig(std::u16string_view(c.text));
        ASSERT_EQ(scrambled.size(), plain.size());
        EXPECT_EQ(tools::ReaderChunkOffsets(scrambled), c.offsets);
        EXPECT_EQ(Parse(scrambled, kUnit, &seeks), Parse(plain, kPlain));
        for (std::uint32_t seek : seeks)
            EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), seek), c.offsets.end());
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
            if (n % 20 == 0)
                description.append("[S").append(std::to_string(n / 20)).append("]\n");
            description.append("k").append(std::to_string(n)).append(" = ");
            description.append(1 + (state >> 16) % 1000, static_cast<char>('a' + n % 26))
                .append("\n");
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
    EXPECT_EQ(tools::ConfigTextFromUtf8("a\xFF"
                                        "b\xC3"),
              u"a\xFFFD"
              u"b\xFFFD");
    // Overlong forms, surrogates and values past U+10FFFF are invalid: each byte becomes U+FFFD.
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xC0\xAF"
                                        "x"),
              u"\xFFFD\xFFFD"
              u"x");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xE0\x80\xAF"), u"\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xF4\x90\x80\x80"), u"\xFFFD\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(tools::ConfigTextFromUtf8("\xF4\x8F\xBF\xBF"), u"\U0010FFFF");
    const ByteVector bytes = tools::ConfigPlainBytes(u"A\x3042");
    EXPECT_EQ(bytes, (ByteVector{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x30}));
    EXPECT_EQ(tools::OverlongConfigLines(u"a\r\n" + std::u16string(1024, u'x') + u"\r\n" +
                                         std::u16string(1023, u'y')),
              (std::vector<std::size_t>{2}));
}

TEST(ConfigWriter, ContainerLayout) {
    const ByteVector c = tools::BuildCardContainer({{0x0102, u"A"}, {7, u"BC"}});
    // Count, then {card, offset, length} per entry, then the texts (mark + units) XORed.
    const ByteVector head = {2, 0, 0, 0, 0x02, 0x01, 24, 0, 0, 0, 4, 0,
                             0, 0, 7, 0, 28,   0,    0,  0, 6, 0, 0, 0};
    ASSERT_EQ(c.size(), head.size() + 10);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), c.begin()));
    const BYTE k = ktprofile::kCardContainerKey;
    EXPECT_EQ(c[24], 0xFF ^ k);
    EXPECT_EQ(c[26], 'A' ^ k);
    EXPECT_EQ(c[30], 'B' ^ k);
}

namespace {

namespace fs = std::filesystem;

/// A fresh folder for one test, removed by its destructor.
struct TTempDir {
    TTempDir() {
        char pattern[] = "/tmp/vardelin-mkconfig-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        path = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
    fs::path path;
};

ByteVector ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(file), {});
}

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

/// Arguments of one run; paths convert on their own.
struct TArgs : std::vector<std::string> {
    TArgs(std::initializer_list<fs::path> args) {
        for (const fs::path& a : args)
            push_back(a.string());
    }
};

using testsupport::TRun;

TRun RunTool(const TTempDir&, const TArgs& arguments) {
    return testsupport::RunProgram(VARDELIN_MKCONFIG, arguments);
}

/// Files of a folder by name, the tool's captured output left out.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using TKeys = std::vector<std::tuple<std::u16string, std::u16string, std::u16string>>;

/// Every (section, key, value) the engine's reader finds, in file order.
TKeys Keys(const TParsed& parsed) {
    TKeys keys;
    for (const auto& [section, pairs] : parsed)
        for (const auto& [key, value] : pairs)
            keys.emplace_back(section, key, value);
    return keys;
}

std::u16string Ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

/// A description (ASCII, CR LF line ends, so that character i is file unit i + 1) whose
/// full chunks each end their last line `before` units before the chunk's last unit, then
/// go on with a line longer than that, so that the reader's cut falls exactly there and the
/// rest of the chunk is the next chunk's bytes. before = -1: the CR is the chunk's last unit
/// and its LF opens the next chunk. `keys` receives what the engine must read back.
std::string CutDescription(int before, unsigned seed, TKeys& keys) {
    std::string text;
    unsigned state = seed * 2654435761u + 1;
    auto next = [&](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    int sections = 0;
    std::string section;
    auto header = [&] {
        section = std::string("S").append(std::to_string(sections++));
        text.append("[").append(section).append("]\r\n");
    };
    auto line = [&](std::size_t length) { // a key line of `length` characters with its CR LF
        const std::string key = std::string("k").append(std::to_string(keys.size()));
        const std::size_t fill = length > key.size() + 3 ? length - key.size() - 3 : 1;
        std::string value(fill, 'a');
        for (char& c : value)
            c = static_cast<char>('a' + next(26));
        text.append(key).append(" = ").append(value).append("\r\n");
        keys.emplace_back(Ascii(section), Ascii(key), Ascii(value));
    };
    header();
    std::size_t chunkStart = 0; // file unit where the current chunk starts (unit 0: the mark)
    for (int chunk = 0; chunk < 3; ++chunk) {
        const std::size_t target =
            chunkStart + 8191 - static_cast<std::size_t>(before); // unit of the LF
        while (text.size() + 1 + 1900 < target) { // leaves 900-1900 characters to place
            if (next(40) == 0)
                header();
            line(5 + next(1000));
        }
        // One or two lines whose last LF lands on `target` (file unit = index + 1).
        std::size_t rest = target - text.size(); // characters up to and including that LF
        if (rest > 1000) {
            line(rest / 2 - 2);
            rest = target - text.size();
        }
        line(rest - 2);
        // A line longer than the rest of the chunk keeps every other line end out of it.
        line(std::max<std::size_t>(static_cast<std::size_t>(before + 3), 20) +
             next(1000 - std::max(before, 20)));
        chunkStart = before < 0 ? target : target + 1; // the unit after the chunk's last CR or LF
    }
    header();
    line(10);
    return text;
}

} // namespace

TEST(ConfigWriter, CommandLineOutputReadsBackKeyForKey) {
    // The tool over descriptions whose line ends sit on and around every chunk cut; its
    // files must give the engine's reader every key of the description, in order, and be
    // the library's bytes. Some of them need an empty line at a cut, else the reader would
    // cut there wrongly and lose the rest of the file.
    TTempDir dir;
    int fixed = 0, count = 0;
    for (int before : {-1, 0,  1,   2,   3,   4,   5,   7,   8,   15,  16,
                       33, 64, 100, 255, 256, 400, 511, 512, 700, 900, 990}) {
        for (unsigned seed = 1; seed <= 12; ++seed, ++count) {
            SCOPED_TRACE(testing::Message() << "before " << before << ", seed " << seed);
            TKeys keys;
            const std::string description = CutDescription(before, seed, keys);
            std::ofstream(dir / "in.ini", std::ios::binary) << description;
            const TRun run = RunTool(dir, {dir / "in.ini", dir / "ProjUnit.bin"});
            ASSERT_EQ(run.status, 0) << run.err;
            const ByteVector bytes = ReadAll(dir / "ProjUnit.bin");
            ASSERT_EQ(bytes, tools::BuildUnitConfig(description));
            const ByteVector plain =
                tools::ConfigPlainBytes(tools::ConfigTextFromUtf8(description));
            ASSERT_GT(tools::ConfigChunkOffsets(plain).size(), 3u);
            fixed += bytes.size() != plain.size();
            EXPECT_EQ(Keys(Parse(bytes, kUnit)), keys);
        }
    }
    std::printf("%d of %d descriptions needed an empty line at a cut\n", fixed, count);
    EXPECT_GT(fixed, 0) << "no description met the false cut: the test would not see the fault";
}

TEST(ConfigWriter, ReportedReproductionReadsBackEveryKey) {
    // 70 keys of 100 characters, then a line that leaves the first chunk's real cut 990
    // units before its end: the reader used to cut in the noise there and lose the rest.
    std::string description = "[S]\n";
    for (int i = 0; i < 70; ++i)
        description.append("k")
            .append(std::to_string(i))
            .append(" = ")
            .append(100, static_cast<char>('a' + i % 26))
            .append("\n");
    description.append("pad = ")
        .append(21, 'p')
        .append("\nlong = ")
        .append(990, 'u')
        .append("\nafter = 1\n");
    TTempDir dir;
    std::ofstream(dir / "repro.ini") << description;
    const TRun run = RunTool(dir, {dir / "repro.ini", dir / "ProjUnit.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("ProjUnit.bin"), std::string::npos) << "says what it wrote: " << run.out;
    const TParsed parsed = Parse(ReadAll(dir / "ProjUnit.bin"), kUnit);
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].second.size(), 73u);
    EXPECT_EQ(parsed[0].second[71].first, u"long");
    EXPECT_EQ(parsed[0].second[72], std::make_pair(std::u16string(u"after"), std::u16string(u"1")));
}

TEST(ConfigWriter, CommandLine) {
    TTempDir dir;
    const std::string description = Description(400, 3);
    std::ofstream(dir / "in.ini") << description;
    TRun run = RunTool(dir, {dir / "in.ini", dir / "ProjUnit.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(dir / "ProjUnit.bin"), tools::BuildUnitConfig(description));
    EXPECT_NE(run.out.find("scrambled unit configuration, 14 sections, 414 lines"),
              std::string::npos)
        << run.out;
    ASSERT_EQ(RunTool(dir, {"--plain", dir / "in.ini", dir / "ProjCard.bin"}).status, 0);
    EXPECT_EQ(ReadAll(dir / "ProjCard.bin"),
              tools::ConfigPlainBytes(tools::ConfigTextFromUtf8(description)));
    std::ofstream(dir / "b.ini") << "[B]\nk = 2\n";
    run = RunTool(dir, {"--container=" + (dir / "AllCard.dat").string(),
                        "5=" + (dir / "in.ini").string(), "0x9=" + (dir / "b.ini").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("card container with cards 5, 9"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(dir / "AllCard.dat"),
              tools::BuildCardContainer(
                  {{5, tools::ConfigTextFromUtf8(description)}, {9, u"[B]\r\nk = 2\r\n"}}));

    std::ofstream(dir / "long.ini") << "[S]\nk = " << std::string(1100, 'x') << "\n";
    run = RunTool(dir, {dir / "long.ini", dir / "long.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("long.ini:2: line longer than 1023 units"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "long.bin"));
    run = RunTool(dir, {dir / "missing.ini", dir / "x.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.ini: No such file or directory"), std::string::npos) << run.err;
    EXPECT_EQ(RunTool(dir, {"only-one-argument"}).status, 2);
    run = RunTool(dir, {"--container", dir / "c.dat", "0=" + (dir / "b.ini").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("card number 0"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 to 65535"), std::string::npos) << run.err;
    EXPECT_EQ(
        RunTool(dir, {"--plain", "--container", dir / "c.dat", "1=" + (dir / "b.ini").string()})
            .status,
        2);
    EXPECT_FALSE(fs::exists(dir / "c.dat"));
}

TEST(ConfigWriter, HostileInputsAreRefusedAndLeaveNothingBehind) {
    TTempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "nosection.ini") << "k = v\n// a comment\n\n";
    std::ofstream(dir / "empty.ini");
    { // one byte past the bound, as a sparse file with a section in front
        std::ofstream(dir / "huge.ini") << "[S]\nk = v\n";
        fs::resize_file(dir / "huge.ini", tools::kMaxDescriptionBytes + 1);
    }
    std::ofstream(dir / "ok.ini") << "[S]\nk = v\n";
    const struct {
        const char* input;
        const char* why;
    } cases[] = {
        {"folder", "is a folder"},
        {"fifo", "not a regular file"},
        {"/dev/urandom", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"nosection.ini", "holds no section"},
        {"empty.ini", "holds no section"},
        {"huge.ini", "larger than 4194304 bytes"},
    };
    const std::vector<std::string> before = Listing(dir.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string input =
            c.input[0] == '/' ? std::string(c.input) : (dir / c.input).string();
        const std::string out = dir / "out.bin";
        for (const TArgs& args : {TArgs{input, out}, TArgs{"--plain", input, out},
                                  TArgs{"--container", out, "3=" + input}}) {
            const TRun run = RunTool(dir, args);
            EXPECT_EQ(run.status, 1) << args[0];
            EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
            EXPECT_EQ(Listing(dir.path), before) << "nothing written, no temporary file left";
        }
    }

    // A link planted at the name a careless writer would take for its temporary file, and
    // one at the output: neither target is written, the output becomes a file of its own.
    std::ofstream(dir / "victim") << "untouched";
    fs::create_symlink(dir / "victim", dir / "out.bin.tmp");
    fs::create_symlink(dir / "victim", dir / "linked.bin");
    ASSERT_EQ(RunTool(dir, {dir / "ok.ini", dir / "out.bin"}).status, 0);
    ASSERT_EQ(RunTool(dir, {dir / "ok.ini", dir / "linked.bin"}).status, 0);
    EXPECT_EQ(ReadText(dir / "victim"), "untouched");
    EXPECT_TRUE(fs::is_symlink(dir / "out.bin.tmp"));
    EXPECT_FALSE(fs::is_symlink(dir / "out.bin"));
    EXPECT_FALSE(fs::is_symlink(dir / "linked.bin"));
    EXPECT_EQ(ReadAll(dir / "out.bin"), tools::BuildUnitConfig("[S]\nk = v\n"));
    EXPECT_EQ(ReadAll(dir / "linked.bin"), ReadAll(dir / "out.bin"));

    // An output folder that cannot be written says why and leaves nothing.
    const TRun run = RunTool(dir, {dir / "ok.ini", dir / "no-such-folder/out.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
}

TEST(ConfigWriter, ReadmeExampleReadsBack) {
    // The complete example of tools/README.md goes through the tool and the engine's reader.
    std::ifstream readme(VARDELIN_TOOLS_README);
    std::string example, line;
    bool inside = false;
    while (std::getline(readme, line)) {
        if (line.rfind("```", 0) == 0) {
            if (inside)
                break;
            inside = line == "```ini";
        } else if (inside) {
            example += line + "\n";
        }
    }
    ASSERT_FALSE(example.empty()) << "no ```ini block in tools/README.md";
    TTempDir dir;
    std::ofstream(dir / "unit.ini") << example;
    const TRun run = RunTool(dir, {dir / "unit.ini", dir / "ProjUnit.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::u16string> sections;
    for (const auto& [name, pairs] : Parse(ReadAll(dir / "ProjUnit.bin"), kUnit)) {
        sections.push_back(name);
        EXPECT_FALSE(pairs.empty());
    }
    EXPECT_EQ(sections, (std::vector<std::u16string>{u"CARDINFO", u"MINIMENUINFO", u"DICTLIST",
                                                     u"EJ", u"JE", u"ALL", u"USER"}));
}
