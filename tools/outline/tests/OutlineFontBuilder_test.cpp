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

#include "KTCommon/FontLibMbf.h"
#include "tools/OutlineFontBuilder.h"

namespace fs = std::filesystem;
using namespace tools;

namespace {

TEST(PointRecord, LayoutOfFlagsDeltasAndCounts) {
    TOutlineGlyph g;
    g.contours.push_back({{0, 0, true}, {200, -300, false}, {190, -310, true}});
    // Kind 2; one contour; three points; flag byte of points 0 and 1 (low nibble
    // first): on / wide x, wide y, off; then their deltas; point 2 alone.
    const ByteVector expect = {2, 1, 3, 0x61, 0, 0, 0xC8, 0x00, 0xD4, 0xFE, 0x01, 0xF6, 0xF6};
    EXPECT_EQ(EncodePointRecord(g), expect);
    // Counts of 128 and more take two bytes: low seven bits with bit 7 set, then the rest.
    TOutlineGlyph many;
    many.contours.assign(200, {{1, 1, true}});
    const ByteVector bytes = EncodePointRecord(many);
    EXPECT_EQ(bytes[1], 0xC8);
    EXPECT_EQ(bytes[2], 0x01);
    TOutlineGlyph back;
    ASSERT_TRUE(DecodePointRecord(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.contours.size(), 200u);
    EXPECT_FALSE(DecodePointRecord(bytes.data(), 5, &back));
}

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
        ASSERT_EQ(FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE), 0);
        const ByteVector record = EncodePointRecord(face.outlines[g]);
        TOutlineGlyph decoded;
        ASSERT_TRUE(DecodePointRecord(record.data(), record.size(), &decoded)) << g;
        const FT_Outline& o = ft->glyph->outline;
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
        EXPECT_EQ(p, std::size_t(o.n_points)) << g;
    }
    EXPECT_GT(points, 10000);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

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
    ASSERT_EQ(f.glyphs.size(), 4u);
    EXPECT_FALSE(f.glyphs[1].has_value());
    EXPECT_EQ((*f.glyphs[0])[1].code, 5u);
    ASSERT_EQ(f.outlines[0].contours.size(), 2u);
    EXPECT_FALSE(f.outlines[0].contours[0][2].on);
    ASSERT_EQ(f.tables.size(), 1u);
    EXPECT_EQ(f.tables[0].second.size(), 24u);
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

TEST(Builder, GlyphTableRecordsAndComponentCodes) {
    TFaceSpec face;
    face.threshold = 16;
    face.firstGlyph = 60;
    face.glyphs.resize(10);
    face.glyphs[0] = std::vector<TComponentRef>{{5, 1, 2}, {0x1234, 3, 4}};
    face.glyphs[9] = std::vector<TComponentRef>{{300, 0, 0}};
    const ByteVector bytes = BuildOutlineFont({face});
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                             std::uint32_t(bytes[at + 3]) << 24);
    };
    const auto u16 = [&](std::size_t at) { return std::uint16_t(bytes[at] | bytes[at + 1] << 8); };
    const std::uint32_t g = u32(ofmt::kHdrInfo) + ofmt::kInfoGlyphTable;
    EXPECT_EQ(u32(g + ofmt::kGlyphFirst), 60u);
    EXPECT_EQ(u32(g + ofmt::kGlyphLast), 69u);
    EXPECT_EQ(u16(g + ofmt::kGlyphOffsets + 2), ofmt::kGlyphMissing);
    // Glyph 60 in block 0, glyph 69 in block 1; the records follow one another.
    const std::uint32_t first = g + u32(g + ofmt::kGlyphBlocks + 0) + u16(g + ofmt::kGlyphOffsets);
    const ByteVector expect = {5, 1, 2, 16 + 0x12, 0x34, 3, 4};
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), bytes.begin() + first));
    const std::uint32_t last =
        g + u32(g + ofmt::kGlyphBlocks + 4) + u16(g + ofmt::kGlyphOffsets + 18);
    EXPECT_EQ(bytes[last], 16 + 1);
    EXPECT_EQ(bytes[last + 1], 300 - 256);
    // The block after the last one bounds its record.
    EXPECT_EQ(g + u32(g + ofmt::kGlyphBlocks + 8), last + 4);
}

// ---- the command line -----------------------------------------------------------

struct TRun {
    int status;
    std::string output;
};

TRun RunTool(const std::string& args) {
    const std::string command = std::string(VARDELIN_MKOUTLINE) + " " + args + " 2>&1";
    TRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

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
    EXPECT_EQ(lib.GetFontLineHeight(), 32);
    ASSERT_NE(lib.RenderChar(0x41, 0, 0), nullptr);
    EXPECT_EQ(lib.RenderChar(0x42, 0, 0), nullptr);
    // A description with a fault names its line.
    std::ofstream(desc) << "face 0\nglyph x\n";
    const TRun bad = RunTool(desc.string() + " -o " + out.string());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("line 2"), std::string::npos);
}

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
    const int glyph = MapCodeToGlyph(e, 'A');
    EXPECT_GT(glyph, 0);
    EXPECT_EQ(GlyphExists(e, std::uint32_t(glyph)), 1);
    EXPECT_NE(lib.RenderChar('A', 0, 20), nullptr);
    EXPECT_GT(lib.GetFontLineHeight(), 20);
}

} // namespace
