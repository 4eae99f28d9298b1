// The stroke assembler: instruction words and program headers written by hand
// from the instruction set, size adjustment entries, the two tables, and
// vardelin-mkstroke through its command line (the demo source among them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "KTCommon/FontEngine.h"
#include "tools/StrokeAssembler.h"

namespace {

using tools::ByteVector;

// Packs each 16-bit word low byte first, the order in which the expected programs are written.
ByteVector Words(std::initializer_list<std::uint16_t> words) {
    ByteVector b;
    for (auto w : words) {
        b.push_back(std::uint8_t(w));
        b.push_back(std::uint8_t(w >> 8));
    }
    return b;
}

// The header's first word is the program length in bytes, header included: 7 header words plus 24
// instruction words make 31 words, or 62 bytes. The third argument, 2, becomes the header's points
// word. The params count 3 is followed by its three words.
TEST(StrokeAssembler, InstructionWordsAndHeader) {
    const std::vector<std::string> lines = {
        "params 0 1 0x100",
        "LOADP p:r0 p:r1 wmx:r2   # three loads, two words",
        "NORMPAIR r0, r1, 0x0253",
        "SUMDIF r6 r1 r5",
        "LERP r9 r1 r2 100 -200",
        "AXISAE r3 r6 8192 -4096 16384 0",
        "BOXB r1 r2",
        "SETY r4 -8192",
        "EMX r3 2",
        "BEGIN r3",
        "CLOSE 1",
        "WORD 0x0fff",
        "END",
    };
    ByteVector program;
    std::string error;
    ASSERT_TRUE(tools::AssembleStrokeProgram(lines, 0, 2, &program, &error)) << error;
    const ByteVector expect = Words({
        62,
        0,
        2,
        3,
        0,
        1,
        0x100, // header: length, spare, points, params
        0x29FD,
        0x0001,
        0x5200, // LOADP -3
        0x4E01,
        0x0253, // NORMPAIR
        0x9615, // SUMDIF k=6 a=1 b=5
        0x5912,
        100,
        std::uint16_t(-200), // LERP k=9
        0x3136,
        std::uint16_t(-3),
        8192,
        std::uint16_t(-4096),
        16384,
        0,
        0x3A12,
        0, // BOXB without pairs: count 0
        0x1340,
        std::uint16_t(-8192), // SETY
        0x2232,
        0x2A03,
        0x2B01,
        0x0FFF,
        0x2D00,
    });
    EXPECT_EQ(program, expect);
}

TEST(StrokeAssembler, ErrorsNameTheLine) {
    struct {
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {{"END", "FOO r1"}, "line 12: unknown instruction \"FOO\""},
        {{"CPY r1"}, "line 11: operands of CPY"},
        {{"CPY r1 r16"}, "line 11: operands of CPY"},
        {{"SETY r1 70000"}, "line 11: operands of SETY"},
        {{"AXISA r1 r2 5"}, "line 11: operands of AXISA"},
        {{"LOADP q:r1"}, "line 11: loads are KIND:rD"},
        {{"params 1 2 -3"}, "line 11: parameter words"},
    };
    for (const auto& c : cases) {
        ByteVector program;
        std::string error;
        EXPECT_FALSE(tools::AssembleStrokeProgram(c.lines, 10, 1, &program, &error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // 1100 instructions push the program past its limit, and the error must cite 2048.
    std::vector<std::string> big(1100, "NOP");
    ByteVector program;
    std::string error;
    EXPECT_FALSE(tools::AssembleStrokeProgram(big, 0, 1, &program, &error));
    EXPECT_NE(error.find("2048"), std::string::npos);
}

TEST(StrokeAssembler, AdjustEntries) {
    // Base 10. Sizes: "12" -> 0x82; "11-13" -> upper 3, lower 2 below: 0x1A;
    // "-14" -> upper 4, down to 0: 0x20; "10-40" -> upper 30 escaped (15 << 3),
    // then 30, lower 30 below escaped (7), then 30.
    const std::vector<std::string> lines = {
        "gray 12 leave 3",
        "gray 11-13 move 1 2 -3 4",
        "mono -14 separate-y+",
        "mono 10-40 move 40 5 1 300 ramp 2:1:0 9:-20:3 20:0:1",
    };
    ByteVector program;
    std::string error;
    // The third argument, 10, is the base from which sizes are counted.
    ASSERT_TRUE(tools::AssembleAdjustProgram(lines, 0, 10, &program, &error)) << error;
    const ByteVector expect = {
        2,
        2, // two gray, two mono entries
        0x82,
        1,
        3, // leave 3
        0x1A,
        0x80 | 1 << 2 | 2,
        std::uint8_t(-6),
        4, // move: dx' = -6 (even)
        0x20,
        23, // separate-y+
        0x7F,
        30,
        30, // 10-40
        0x80 | 31 << 2 | 3,
        40,
        5,
        3,
        0x80,
        0x2C,
        0x01, // move, dx' = 3 (ramp), dy = 300
        0x88, // step 2, dx 1, dy 0
        0xC0 | 0x20 | 0x10,
        1 << 5 | 3,
        std::uint8_t(-20), // step 9: 8 + 1; dx escaped
        0xC0 | 0x20,
        7 << 5 | 1,
        20, // step 20 escaped
    };
    EXPECT_EQ(program, expect);
    // All three must fail: size 9 lies below base 10, "spin" is not a known action, and the last
    // ramp form is refused too.
    EXPECT_FALSE(tools::AssembleAdjustProgram({"gray 9 leave 1"}, 0, 10, &program, &error));
    EXPECT_FALSE(tools::AssembleAdjustProgram({"gray 12 spin 1"}, 0, 10, &program, &error));
    EXPECT_FALSE(
        tools::AssembleAdjustProgram({"gray 12 move 0 0 1 1 ramp 1:0:0"}, 0, 10, &program, &error));
}

// Builds a table whose first and last codes are 5 and 100, with programs only for codes 5 and 40.
TEST(StrokeAssembler, StrokeTableLocatesPrograms) {
    const ByteVector a = {10, 0, 0, 0, 1, 0, 0, 0, 0, 0x2D};
    const ByteVector b = {8, 0, 0, 0, 1, 0, 0, 0};
    const ByteVector t = tools::StrokeTable(5, 100, {{5, a}, {40, b}});
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(t[at] | t[at + 1] << 8 | t[at + 2] << 16 | t[at + 3] << 24);
    };
    auto u16 = [&](std::size_t at) { return std::uint32_t(t[at] | t[at + 1] << 8); };
    // The first code sits at byte 16 and the last at byte 20. One 32-bit block offset per block
    // follows from byte 24.
    EXPECT_EQ(u32(16), 5u);
    EXPECT_EQ(u32(20), 100u);
    // Code 5: block 0, entry 0; code 40: block 1, entry 3; block 2 absent.
    const std::uint32_t block0 = u32(24), block1 = u32(28);
    EXPECT_EQ(u32(32), 0xFFFFFFFFu);
    EXPECT_EQ(ByteVector(t.begin() + block0 + u16(block0), t.begin() + block0 + u16(block0) + 10),
              a);
    // Entries are 16-bit offsets from their block's start. Code 6 is entry 1 of block 0; it has no
    // program and reads 0x7FFF.
    EXPECT_EQ(u16(block0 + 2), 0x7FFFu);
    EXPECT_EQ(
        ByteVector(t.begin() + block1 + u16(block1 + 6), t.begin() + block1 + u16(block1 + 6) + 8),
        b);
}

// ---- the command line ----

struct TRun {
    int status;
    std::string out;
};

// Runs vardelin-mkstroke with stderr merged into stdout. fread keeps every byte regardless of line
// length.
TRun Mk(const std::string& args) {
    const std::string command = std::string(VARDELIN_MKSTROKE) + " " + args + " 2>&1";
    TRun r{0, {}};
    FILE* p = popen(command.c_str(), "r");
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A unique directory under /tmp made by mkdtemp, removed with its contents when the object goes
// out of scope. The / operator joins a file name onto it.
struct TTempDir {
    std::filesystem::path path;
    TTempDir() {
        char name[] = "/tmp/mkstroke-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TTempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

ByteVector ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opens the image with the engine's open call over a 256 KiB pool and returns its result, which
// the tests compare with the face count. The image is taken by value, so the engine points at this
// copy.
int FaceCount(ByteVector image) {
    std::vector<std::uint8_t> pool(0x40000);
    TFontEngine e;
    e.pool = pool.data();
    e.poolSize = std::uint32_t(pool.size());
    e.userData = image.data();
    e.imageSize = std::uint32_t(image.size());
    return OpenFontEngine(&e);
}

TEST(MkStroke, CommandLine) {
    TTempDir dir;
    // --help exits 0. A missing source is a usage error, status 2, that names the source. A source
    // file that does not exist exits with 1.
    EXPECT_EQ(Mk("--help").status, 0);
    const TRun missing = Mk("-o " + dir / "x");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("source"), std::string::npos) << missing.out;
    EXPECT_EQ(Mk(dir / "none.txt -o " + dir / "x").status, 1);

    // The demo source builds a font of one face with stroke glyphs.
    const std::string demo = dir / "demo.bin";
    const TRun built = Mk(std::string(STROKE_DEMO_SOURCE) + " -o " + demo);
    ASSERT_EQ(built.status, 0) << built.out;
    EXPECT_NE(built.out.find("wrote"), std::string::npos);
    EXPECT_EQ(FaceCount(ReadFile(demo)), 1);

    // Appended after another font's faces, the chain holds both.
    const std::string both = dir / "both.bin";
    // Appending the demo to the demo's own output gives a chain of two faces.
    ASSERT_EQ(Mk(std::string(STROKE_DEMO_SOURCE) + " --append-to " + demo + " -o " + both).status,
              0);
    EXPECT_EQ(FaceCount(ReadFile(both)), 2);

    // A bad line is named with its number.
    const std::string bad = dir / "bad.txt";
    std::ofstream(bad) << "face 1\nstroke-range 1 2\nprogram 1 1\n  JUMP r1\nend\n";
    const TRun failed = Mk(bad + " -o " + dir / "bad.bin");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("line 4: unknown instruction \"JUMP\""), std::string::npos)
        << failed.out;
    // A program with no "end" line is refused.
    std::ofstream(bad) << "face 1\nstroke-range 1 2\nprogram 1 1\nEND\n";
    EXPECT_NE(Mk(bad + " -o " + dir / "bad.bin").out.find("without its \"end\""),
              std::string::npos);
    // A stroke glyph giving fewer values than its program declares is refused, with the counts
    // named.
    std::ofstream(bad) << "face 1\nstroke-range 1 2\nprogram 1 2\nparams 0\nEND\nend\n"
                          "stroke-glyph 1 1@1,1\n";
    EXPECT_NE(Mk(bad + " -o " + dir / "bad.bin").out.find("needs 2 points and 1 widths"),
              std::string::npos);
}

} // namespace
