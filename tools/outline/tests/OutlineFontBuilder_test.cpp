// The outline font builder: point records against the documented layout and
// FreeType's outlines, the readable description, and the command line.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KTCommon/FontGlyph.h"
#include "KTCommon/FontLibMbf.h"
#include "tools/OutlineFontBuilder.h"

namespace fs = std::filesystem;
using namespace tools;

namespace {

// Encodes one three-point contour and checks every byte. Point 0's zero deltas take one byte each.
// Point 1's x delta of 200 and y delta of -300 need 16 bits each, written low byte first: C8 00
// and D4 FE. Point 2's deltas of -10 fit in one byte each, as F6.
TEST(PointRecord, LayoutOfFlagsDeltasAndCounts) {
    TOutlineGlyph g;
    g.contours.push_back({{0, 0, true}, {200, -300, false}, {190, -310, true}});
    // Kind 2; one contour; three points; flag byte of points 0 and 1 (low nibble
    // first): on / wide x, wide y, off; then their deltas; point 2 alone.
    const ByteVector expect = {2, 1, 3, 0x61, 0, 0, 0xC8, 0x00, 0xD4, 0xFE, 0x01, 0xF6, 0xF6};
    EXPECT_EQ(EncodePointRecord(g), expect);
    // Counts of 128 and more take two bytes: low seven bits with bit 7 set, then the rest.
    TOutlineGlyph many;
    // Two hundred one-point contours make a contour count of 200, which takes the two-byte form.
    // The low seven bits of 200 are 0x48, so with bit 7 set the first byte is 0xC8, and 200 >> 7
    // gives 1 for the second byte.
    many.contours.assign(200, {{1, 1, true}});
    const ByteVector bytes = EncodePointRecord(many);
    EXPECT_EQ(bytes[1], 0xC8);
    EXPECT_EQ(bytes[2], 0x01);
    TOutlineGlyph back;
    ASSERT_TRUE(DecodePointRecord(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.contours.size(), 200u);
    // Cutting the record to five bytes, well short of its points, must make decoding fail.
    EXPECT_FALSE(DecodePointRecord(bytes.data(), 5, &back));
}

// Converts the first 500 glyphs of the IPA Gothic font. Each glyph must survive an encode and
// decode round trip with the same points, in the same order and with the same on-curve flags that
// FreeType reports unscaled.
TEST(PointRecord, ConvertedIpaGlyphsKeepFreeTypesPoints) {
    TFaceSpec face;
    std::string error;
    ASSERT_TRUE(ConvertTrueType(IPA_GOTHIC, 0, 500, &face, &error)) << error;
    ASSERT_EQ(face.outlines.size(), 500u);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(library, IPA_GOTHIC, 0, &ft), 0);
    int points = 0;
    for (FT_UInt g = 0; g < 500; ++g) {
        // FT_LOAD_NO_SCALE keeps coordinates in font units, so they can be compared exactly with
        // the converter's integer points.
        ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE), 0);
        const ByteVector record = EncodePointRecord(face.outlines[g]);
        TOutlineGlyph decoded;
        ASSERT_TRUE(DecodePointRecord(record.data(), record.size(), &decoded)) << g;
        const FT_Outline& o = ft->glyph->outline;
        // p walks FreeType's flat point array while the decoded glyph is visited contour by
        // contour. Splitting into contours therefore must not add, drop or reorder any point.
        std::size_t p = 0;
        for (const auto& contour : decoded.contours) {
            for (const TOutlinePoint& pt : contour) {
                ASSERT_LT(p, std::size_t(o.n_points));
                EXPECT_EQ(pt.x, o.points[p].x);
                EXPECT_EQ(pt.y, o.points[p].y);
                EXPECT_EQ(pt.on, FT_CURVE_TAG(o.tags[p]) == FT_CURVE_TAG_ON);
                ++p;
                ++points;
            }
        }
        // After the last contour every FreeType point must have been matched, which catches a
        // decoded glyph with too few points.
        EXPECT_EQ(p, std::size_t(o.n_points)) << g;
    }
    // A floor on the total number of points compared, so the test cannot pass on mostly empty
    // glyphs.
    EXPECT_GT(points, 10000);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

// Parses a two-face description. Version 1.7.2 gives minor 7 and patch 2. The "hinting" and
// "fixed-cell" lines each set one flag, and "#" starts a comment. In the outline, "~" marks an
// off-curve point and "/" starts a new contour.
TEST(Description, FacesTablesAndErrorsThatNameTheLine) {
    std::vector<TFaceSpec> faces;
    std::string error;
    const std::string text = "face 3   # the first face\n"
                             "version 1.7.2\ncodepage 932\nthreshold 20\nhinting\nfixed-cell\n"
                             "metrics ascent=900 descent=124 units=1024 box=0,-124,1024,900\n"
                             "glyph 0 300:1,2 5:0,0\nglyph 3 301:0,0\n"
                             "outline 0 0,0 0,100 100,100~ 100,0 / 10,10 20,10 20,20\n"
                             "map 0x41=1 0x42=3\n"
                             "table SRSZ u32:0 u32:0 u32:1 u32:16 u32:15\n"
                             "face 4\nno-directory\n";
    ASSERT_TRUE(ParseOutlineDescription(text, &faces, &error)) << error;
    ASSERT_EQ(faces.size(), 2u);
    const TFaceSpec& f = faces[0];
    EXPECT_EQ(f.faceId, 3);
    EXPECT_EQ(f.minor, 7);
    EXPECT_EQ(f.patch, 2);
    EXPECT_EQ(f.codePage, 932u);
    EXPECT_EQ(f.infoFlags, ofmt::kInfoFlagHinting);
    EXPECT_EQ(f.attributes, ofmt::kAttrFixedWidthCell);
    EXPECT_EQ(f.metrics.ascent, 900);
    EXPECT_EQ(f.metrics.box[1], -124);
    // Only glyphs 0 and 3 are given, so the list grows to four entries and glyphs 1 and 2 stay
    // empty.
    ASSERT_EQ(f.glyphs.size(), 4u);
    EXPECT_FALSE(f.glyphs[1].has_value());
    // Glyph 0's second component is written "5:0,0", so its code is 5.
    EXPECT_EQ((*f.glyphs[0])[1].code, 5u);
    ASSERT_EQ(f.outlines[0].contours.size(), 2u);
    EXPECT_FALSE(f.outlines[0].contours[0][2].on);
    ASSERT_EQ(f.tables.size(), 1u);
    EXPECT_EQ(f.tables[0].second.size(), 24u);
    // The "no-directory" line follows "face 4", so it applies to the second face only.
    EXPECT_FALSE(faces[1].hasDirectory);

    for (const auto& [bad, line] :
         std::vector<std::pair<std::string, std::string>>{{"codepage 1\n", "line 1"},
                                                          {"face 1\nversion x\n", "line 2"},
                                                          {"face 1\n\nglyph 1 300\n", "line 3"},
                                                          {"face 1\ntable AB u8:1\n", "line 2"},
                                                          {"face 1\nfrobnicate\n", "line 2"},
                                                          {"", "no face"}}) {
        faces.clear();
        EXPECT_FALSE(ParseOutlineDescription(bad, &faces, &error)) << bad;
        EXPECT_NE(error.find(line), std::string::npos) << error;
    }
}

// One face with ten glyph slots from glyph 60 and threshold 16, only the first and last filled.
// Checks where the glyph table places records and how component codes are written.
TEST(Builder, GlyphTableRecordsAndComponentCodes) {
    TFaceSpec face;
    face.threshold = 16;
    face.firstGlyph = 60;
    face.glyphs.resize(10);
    face.glyphs[0] = std::vector<TComponentRef>{{5, 1, 2}, {0x1234, 3, 4}};
    face.glyphs[9] = std::vector<TComponentRef>{{300, 0, 0}};
    const ByteVector bytes = BuildOutlineFont({face});
    // Reads a little-endian 32-bit value from the built file. The top byte is widened to unsigned
    // before its shift, so the shift never lands in an int's sign bit.
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                             std::uint32_t(bytes[at + 3]) << 24);
    };
    const auto u16 = [&](std::size_t at) { return std::uint16_t(bytes[at] | bytes[at + 1] << 8); };
    // The header's info offset plus the glyph table's offset within the info block gives the
    // table's start. Every block offset read below is relative to it.
    const std::uint32_t g = u32(ofmt::kHdrInfo) + ofmt::kInfoGlyphTable;
    EXPECT_EQ(u32(g + ofmt::kGlyphFirst), 60u);
    // Ten glyphs starting at 60 make the last glyph 69.
    EXPECT_EQ(u32(g + ofmt::kGlyphLast), 69u);
    // Offsets are 16-bit entries, one per glyph, so +2 is glyph 61, which has no record.
    EXPECT_EQ(u16(g + ofmt::kGlyphOffsets + 2), ofmt::kGlyphMissing);
    // Glyph 60 in block 0, glyph 69 in block 1; the records follow one another.
    const std::uint32_t first = g + u32(g + ofmt::kGlyphBlocks + 0) + u16(g + ofmt::kGlyphOffsets);
    // Code 5 is below the threshold and takes one byte. 0x1234 takes a lead byte of threshold plus
    // high byte, 16 + 0x12, then its low byte 0x34. Each code is followed by the component's two
    // other values.
    const ByteVector expect = {5, 1, 2, 16 + 0x12, 0x34, 3, 4};
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), bytes.begin() + first));
    // Glyph 69 is the tenth glyph, so its offset entry is at 9 * 2 = 18, and its block offset is
    // the second 32-bit entry.
    const std::uint32_t last =
        g + u32(g + ofmt::kGlyphBlocks + 4) + u16(g + ofmt::kGlyphOffsets + 18);
    // Code 300 is 0x12C: lead byte 16 + 1, then low byte 300 - 256 = 44.
    EXPECT_EQ(bytes[last], 16 + 1);
    EXPECT_EQ(bytes[last + 1], 300 - 256);
    // The block after the last one bounds its record.
    EXPECT_EQ(g + u32(g + ofmt::kGlyphBlocks + 8), last + 4);
}

TEST(Builder, ExtendedComponentCodesAndCodesTheFormatCannotHold) {
    // Threshold 0: every code takes a lead byte. Codes from 65500 on are the 16-bit code 65500
    // (or 65501 + whole 65,536s past 65500) and two more bytes, high first.
    TFaceSpec face;
    face.threshold = 0;
    // The four codes are: one in the extended range, exactly 65500, one a whole 65,536 past 65500,
    // and an ordinary 16-bit code.
    face.glyphs.push_back(
        std::vector<TComponentRef>{{70000, 1, 2}, {65500, 3, 4}, {131036, 5, 6}, {0x1234, 7, 8}});
    // Mapping 'A' to glyph 0 lets the engine reach this glyph through a character code below.
    face.charMap = SegmentCharMap({{0x41, 0}});
    const ByteVector bytes = BuildOutlineFont({face});
    ASSERT_FALSE(bytes.empty());
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                             std::uint32_t(bytes[at + 3]) << 24);
    };
    const std::uint32_t g = u32(ofmt::kHdrInfo) + ofmt::kInfoGlyphTable;
    const std::uint32_t at =
        g + u32(g + ofmt::kGlyphBlocks) +
        std::uint32_t(bytes[g + ofmt::kGlyphOffsets] | bytes[g + ofmt::kGlyphOffsets + 1] << 8);
    // 70000: 65500 (0xFFDC) and 4500 (0x1194); 131036: 65502 (0xFFDE) and 0.
    const ByteVector expect = {0xFF, 0xDC, 0x11, 0x94, 1, 2, 0xFF, 0xDC, 0,    0, 3,
                               4,    0xFF, 0xDE, 0,    0, 5, 6,    0x12, 0x34, 7, 8};
    // Keeps the byte comparison from reading past the end of a file that came out too short.
    ASSERT_LE(at + expect.size(), bytes.size());
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), bytes.begin() + at));
    // The engine reads the same codes back.
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetSizeAndStyle(16, 0), 1);
    // The advance for 'A' is asked first. The checks below then read glyph 0's four components
    // straight from the engine's state.
    ASSERT_EQ(lib.GetCharAdvance(0x41, 0), 16);
    const auto* components = reinterpret_cast<const TGlyphComponent*>(lib.Engine()->components);
    ASSERT_EQ(lib.Engine()->glyph.componentCount, 4);
    EXPECT_EQ(components[0].code, 70000u);
    EXPECT_EQ(components[1].code, 65500u);
    EXPECT_EQ(components[2].code, 131036u);
    EXPECT_EQ(components[3].code, 0x1234u);
    // Threshold 16: lead bytes reach 255 at code 61439; 61440 and the extended codes (lead
    // 16 + 255) cannot be written, and the face is refused with its glyph named.
    for (std::uint32_t code : {61440u, 65500u, 70000u}) {
        TFaceSpec narrow;
        narrow.faceId = 2;
        narrow.firstGlyph = 5;
        narrow.glyphs.resize(3);
        // Glyph slot 2 from first glyph 5 is glyph 7, the number the error must name. 61439 comes
        // first so that the refusal is tied to the second code.
        narrow.glyphs[2] = std::vector<TComponentRef>{{61439, 0, 0}, {code, 0, 0}};
        ByteVector file;
        std::string error;
        // A refused face leaves the output buffer empty. The one-argument overload returns an
        // empty buffer for the same face.
        EXPECT_FALSE(BuildOutlineFont({narrow}, &file, &error)) << code;
        EXPECT_TRUE(file.empty());
        EXPECT_NE(error.find("face 2, glyph 7: component code " + std::to_string(code)),
                  std::string::npos)
            << error;
        EXPECT_TRUE(BuildOutlineFont({narrow}).empty());
        // Once the unwritable code is dropped, 61439 remains. Its lead byte is 16 + 239 = 255, so
        // the face must now build.
        narrow.glyphs[2]->pop_back();
        EXPECT_TRUE(BuildOutlineFont({narrow}, &file, &error));
    }
    // Threshold 300: every byte reads as itself, so codes up to 255 are written and 256-299
    // (below the threshold, but not a byte) are refused, as those above it are.
    for (const auto& [code, written] : {std::pair{255u, true}, std::pair{256u, false},
                                        std::pair{280u, false}, std::pair{300u, false}}) {
        TFaceSpec wide;
        wide.threshold = 300;
        wide.glyphs.push_back(std::vector<TComponentRef>{{code, 0, 0}});
        ByteVector file;
        std::string error;
        // Success must match the expected flag. On failure, the error names glyph 0 and the
        // refused code.
        EXPECT_EQ(BuildOutlineFont({wide}, &file, &error), written) << code;
        if (!written) {
            EXPECT_NE(error.find("glyph 0: component code " + std::to_string(code)),
                      std::string::npos)
                << error;
        }
    }
}

// ---- the command line -----------------------------------------------------------

struct TRun {
    int status;
    std::string output;
};

// Runs the built outline tool with the given arguments through the shell, with stderr merged into
// stdout so messages can be searched. The status is the exit code, or -1 if popen fails or the
// process does not exit normally.
TRun RunTool(const std::string& args) {
    const std::string command = std::string(VARDELIN_MKOUTLINE) + " " + args + " 2>&1";
    TRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    // fgets reads at most 255 characters at a time, so long lines arrive in pieces and are joined
    // here.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Gives each test a scratch directory named after the process id. The directory and all its
// contents are removed after the test.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("mkoutline-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::vector<std::uint8_t> Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path m_dir;
};

// Exit status 2 marks usage errors: a source without --output, a --count that is not a number, and
// no input at all. Each message names the option or input at fault. --help exits 0 and lists
// --truetype.
TEST_F(CommandLine, HelpAndUsageErrors) {
    const TRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--truetype"), std::string::npos);
    const TRun missing = RunTool((m_dir / "x.txt").string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("--output"), std::string::npos);
    const TRun badCount = RunTool("--count many -o x");
    EXPECT_EQ(badCount.status, 2);
    EXPECT_NE(badCount.output.find("--count"), std::string::npos);
    const TRun neither = RunTool("-o " + (m_dir / "x.bin").string());
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.output.find("description"), std::string::npos);
}

// Two faces. The first has its own metrics and maps 'A' to glyph 1; the second maps 'A' to its
// glyph 0.
TEST_F(CommandLine, DescriptionToAFontThatOpensAndReportsMetrics) {
    const fs::path desc = m_dir / "font.txt", out = m_dir / "font.bin";
    std::ofstream(desc)
        << "face 0\nmetrics ascent=224 descent=32 units=256\nglyph 0 300:0,0\nglyph 1 301:0,0\n"
           "map 0x41=1\nface 1\nglyph 0 300:0,0\nmap 0x41=0\n";
    ASSERT_EQ(RunTool(desc.string() + " -o " + out.string()).status, 0);
    std::vector<std::uint8_t> bytes = Read(out);
    ASSERT_FALSE(bytes.empty());
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    EXPECT_EQ(lib.Engine()->faceCount, 2);
    ASSERT_EQ(lib.SetSizeAndStyle(32, 0), 1);
    // Ascent 224 plus descent 32 is 256 units, the whole em, so at 32 pixels the line height is
    // 32.
    EXPECT_EQ(lib.GetFontLineHeight(), 32);
    ASSERT_NE(lib.RenderChar(0x41, 0, 0), nullptr);
    // 0x42 appears in no map, so no bitmap comes back.
    EXPECT_EQ(lib.RenderChar(0x42, 0, 0), nullptr);
    // A description with a fault names its line.
    std::ofstream(desc) << "face 0\nglyph x\n";
    const TRun bad = RunTool(desc.string() + " -o " + out.string());
    // A fault in the description exits with 1, unlike the usage errors' 2.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("line 2"), std::string::npos);
    // A component code the face's threshold cannot write names its glyph; nothing is written.
    fs::remove(out);
    // Code 61440 needs a lead byte of 16 + 240 = 256, which does not fit in one byte.
    std::ofstream(desc) << "face 4\nthreshold 16\nglyph 0 1:0,0\nglyph 7 61440:0,0\nmap 0x41=0\n";
    const TRun code = RunTool(desc.string() + " -o " + out.string());
    EXPECT_EQ(code.status, 1);
    EXPECT_NE(code.output.find("face 4, glyph 7: component code 61440"), std::string::npos)
        << code.output;
    // The earlier output was removed first, so this shows that a failed build writes no file.
    EXPECT_FALSE(fs::exists(out));
}

// Converts 300 glyphs from IPA Gothic as face 2. The engine must see that id and the source's 2048
// units per em, stored as a shift of 11 since 2^11 = 2048.
TEST_F(CommandLine, TrueTypeConversion) {
    const fs::path out = m_dir / "ipa.bin";
    ASSERT_EQ(RunTool(std::string("--truetype ") + IPA_GOTHIC + " --count 300 --face-id 2 -o " +
                      out.string())
                  .status,
              0);
    std::vector<std::uint8_t> bytes = Read(out);
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    TFontEngine* e = lib.Engine();
    EXPECT_EQ(e->faceIds[0], 2);
    EXPECT_EQ(e->faces[0]->unitsPerEm, 2048u);
    EXPECT_EQ(e->faces[0]->unitShift, 11u);
    ASSERT_EQ(lib.SetSizeAndStyle(24, 0), 1);
    // 'A' must map to a glyph other than 0, and that glyph must exist before it is drawn at 24
    // pixels.
    const int glyph = MapCodeToGlyph(e, 'A');
    EXPECT_GT(glyph, 0);
    EXPECT_EQ(GlyphExists(e, std::uint32_t(glyph)), 1);
    EXPECT_NE(lib.RenderChar('A', 0, 20), nullptr);
    EXPECT_GT(lib.GetFontLineHeight(), 20);
}

} // namespace

TEST_F(CommandLine, RecordKindsAndCompositesDrawTheSameSquare) {
    // The same square written as each record kind, and a composite of it, all
    // draw an 8 x 8 pixel block at 16 pixels (compact records without kind
    // bytes cannot hold a composite).
    const fs::path desc = m_dir / "kinds.txt", out = m_dir / "kinds.bin";
    // Each pass rewrites the same description, changing only the records line.
    for (const char* kind : {"points", "segments", "compact", "compact-pad"}) {
        std::ofstream(desc) << "face 0\nmetrics ascent=224 descent=32 units=256\n"
                            << "records " << kind << "\n"
                            << "outline 0 64,32 192,32 192,160 64,160\n"
                            << (std::string(kind) == "compact" ? "outline 1 0,0 1,0 1,1\n"
                                                               : "composite 1 0 0@512,0\n")
                            << "glyph 0 1:0,0\nglyph 1 2:0,0\nmap 0x41=0 0x42=1\n";
        ASSERT_EQ(RunTool(desc.string() + " -o " + out.string()).status, 0) << kind;
        std::vector<std::uint8_t> bytes = Read(out);
        CFontLibMbf lib(0x40000);
        auto* image = new std::uint8_t[bytes.size()];
        std::memcpy(image, bytes.data(), bytes.size());
        ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1) << kind;
        ASSERT_EQ(lib.SetGrayMode(1), 1);
        ASSERT_EQ(lib.SetSizeAndStyle(16, 0), 1);
        TGlyphBitmap* g = lib.RenderChar(0x41, 0, 12);
        ASSERT_NE(g, nullptr) << kind;
        // In gray mode each pixel is one byte. The first row has bytes 0 through 7 inked and byte
        // 8 blank.
        EXPECT_EQ(g->glyphWidth, 9) << kind;
        EXPECT_EQ(g->glyphRows, 9) << kind;
        EXPECT_EQ(g->bits[0], 255) << kind;
        EXPECT_EQ(g->bits[7], 255) << kind;
        EXPECT_EQ(g->bits[8], 0) << kind;
        if (std::string(kind) == "compact")
            continue;
        // The composite: the square and a copy two pixels to the right.
        TGlyphBitmap* c = lib.RenderChar(0x42, 0, 12);
        ASSERT_NE(c, nullptr) << kind;
        // The copy two pixels to the right widens the glyph from 9 to 11 pixels. Byte 9 of the
        // first row lies only in the copy.
        EXPECT_EQ(c->glyphWidth, 11) << kind;
        EXPECT_EQ(c->bits[9], 255) << kind;
    }
    // An unknown record kind and a composite among compact records are both description faults,
    // status 1. An unknown --record-kind on the command line is a usage error, status 2.
    for (const char* bad :
         {"face 0\nrecords triangles\n", "face 0\nrecords compact\ncomposite 1 0\n"}) {
        std::ofstream(desc) << bad;
        EXPECT_EQ(RunTool(desc.string() + " -o " + out.string()).status, 1) << bad;
    }
    const TRun badKind = RunTool(std::string("--truetype ") + IPA_GOTHIC +
                                 " --record-kind squares -o " + out.string());
    EXPECT_EQ(badKind.status, 2);
    EXPECT_NE(badKind.output.find("--record-kind"), std::string::npos);
}

TEST_F(CommandLine, GlyphTablesOfTheDescriptionReachTheEngine) {
    const fs::path out = m_dir / "tables.bin";
    // OUTLINE_TABLES_DESC names a description file given to the build. Its tables decide how each
    // size below is drawn.
    ASSERT_EQ(RunTool(std::string(OUTLINE_TABLES_DESC) + " -o " + out.string()).status, 0);
    std::vector<std::uint8_t> bytes = Read(out);
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    // At 12 pixels glyph 0 comes from its embedded bitmap through the gray map.
    ASSERT_EQ(lib.SetSizeAndStyle(12, 0), 1);
    TGlyphBitmap* g = lib.RenderChar(0x41, 0, 12);
    ASSERT_NE(g, nullptr);
    // Pitch is the row length in bytes, so pitch + 1 is row 1, column 1.
    const std::uint32_t pitch = g->Pitch();
    EXPECT_EQ(g->bits[0], 255);
    EXPECT_EQ(g->bits[pitch + 1], 0);
    EXPECT_EQ(g->bits[pitch + 2], 255);
    // At 24 the tuned metrics (kind 23) and the composite glyph with its layer.
    ASSERT_EQ(lib.SetSizeAndStyle(24, 0), 1);
    g = lib.RenderChar(0x41, 0, 24);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->advance, 22);
    ASSERT_NE(lib.RenderChar(0x45, 0, 24), nullptr);
    // Face 1: glyphs stored as parts; gray mode strokes them, 1-bit mode sets
    // the tuning's dots (1, 1) and (4, 4) and clears (2, 2).
    TFontEngine* e = lib.Engine();
    // Selects face 1 by writing the engine's face field directly, then applies the selection
    // before drawing.
    e->face = 1;
    // One 48 x 48 buffer serves both passes: one byte per pixel in gray mode, and with pitch 6 (48
    // bits per row) in 1-bit mode.
    std::vector<std::uint8_t> bits(48 * 48, 0);
    TGlyphRequest rq;
    rq.code = 0x41;
    rq.pitch = 48;
    rq.rows = 48;
    rq.bits = bits.data();
    ASSERT_GE(ApplySelection(e), 0);
    EXPECT_GE(RenderGlyph(e, &rq, 4), 0);
    int ink = 0;
    for (std::uint8_t b : bits)
        ink += b != 0;
    EXPECT_GT(ink, 40);
    // renderMode 0 switches to 1-bit output. Pixels are packed eight to a byte, the leftmost in
    // the high bit.
    e->renderMode = 0;
    ASSERT_GE(ApplySelection(e), 0);
    std::fill(bits.begin(), bits.end(), 0);
    bits[2 * 6] = 0x20; // (2, 2) already set before the glyph: its clear dot is dropped
    rq.pitch = 6;
    EXPECT_GE(RenderGlyph(e, &rq, 4), 0);
    // Dot (1, 1) is in row 1 with bit 0x80 >> 1 = 0x40; dot (4, 4) is in row 4 with bit 0x80 >> 4
    // = 0x08.
    EXPECT_EQ(bits[1 * 6] & 0x40, 0x40);
    EXPECT_EQ(bits[4 * 6] & 0x08, 0x08);
    // The dot preset at (2, 2) must still be set after drawing.
    EXPECT_EQ(bits[2 * 6] & 0x20, 0x20);
}

// Converts 400 glyphs as part records, with embedded gray bitmaps for 12 and 14 pixels, then draws
// 'H' at those sizes and at 20.
TEST_F(CommandLine, ConvertedGlyphsAsPartsAndEmbeddedGrayBitmaps) {
    const fs::path out = m_dir / "ipa-parts.bin";
    ASSERT_EQ(RunTool(std::string("--truetype ") + IPA_GOTHIC +
                      " --count 400 --record-kind parts --gray-bitmaps 12,14 -o " + out.string())
                  .status,
              0);
    std::vector<std::uint8_t> bytes = Read(out);
    CFontLibMbf lib(0x40000);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    // Embedded sizes draw 4-bit levels (multiples of 17); others stroke the parts.
    for (int size : {12, 14, 20}) {
        ASSERT_EQ(lib.SetSizeAndStyle(size, 0), 1);
        TGlyphBitmap* g = lib.RenderChar('H', 0, std::int16_t(size));
        ASSERT_NE(g, nullptr) << size;
        int ink = 0, off17 = 0;
        for (std::uint32_t i = 0; i < g->Pitch() * g->rows; ++i) {
            ink += g->bits[i] != 0;
            // A 4-bit level scaled up to a byte is always a multiple of 17, since 15 * 17 = 255.
            // Any other value shows the glyph was stroked.
            off17 += g->bits[i] % 17 != 0;
        }
        EXPECT_GT(ink, size) << size;
        if (size != 20)
            EXPECT_EQ(off17, 0) << size;
        else
            EXPECT_GT(off17, 0);
    }
    // A gray bitmap size of 0 is a usage error that names the option.
    const TRun bad =
        RunTool(std::string("--truetype ") + IPA_GOTHIC + " --gray-bitmaps 0 -o " + out.string());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("--gray-bitmaps"), std::string::npos);
}

// Runs the demo font script with the output path and the directory holding the outline tool. The
// font is opened with a larger pool of 0x100000, and five codes are drawn at three sizes. Run with
// no arguments, the script must fail.
TEST_F(CommandLine, DemoOutlineFontScriptMakesTheWholeIpaFace) {
    const fs::path out = m_dir / "demo-font.bin";
    const std::string command = std::string(DEMO_OUTLINE_FONT) + " " + out.string() + " " +
                                fs::path(VARDELIN_MKOUTLINE).parent_path().string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::uint8_t> bytes = Read(out);
    CFontLibMbf lib(0x100000);
    auto* image = new std::uint8_t[bytes.size()];
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(lib.OpenFont(image, std::uint32_t(bytes.size())), 1);
    ASSERT_EQ(lib.SetGrayMode(1), 1);
    for (int size : {12, 16, 24}) {
        ASSERT_EQ(lib.SetSizeAndStyle(size, 0), 1);
        // Latin, kana and kanji of the demo dictionaries.
        for (std::uint32_t code : {0x41u, 0x3042u, 0x30A2u, 0x6F22u, 0x5B57u})
            EXPECT_NE(lib.RenderChar(code, 0, std::int16_t(size)), nullptr)
                << std::hex << code << " at " << std::dec << size;
    }
    EXPECT_NE(std::system((std::string(DEMO_OUTLINE_FONT) + " >/dev/null 2>&1").c_str()), 0);
}
