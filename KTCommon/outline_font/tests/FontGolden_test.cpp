// Bit-identity of the outline renderer: checksums of the coverage bytes of a
// few hundred glyphs (Latin, kana and kanji of IPA Gothic and IPA Mincho, and
// the stroke glyphs of the project's demo source), taken from the renderer as
// it stood before its speed work. Any change of a single coverage byte changes
// a checksum; a change that is meant to alter renderings must say so and
// replace the table (the test prints the new values).
//
// Three paths: the scan converter alone (outlines handed over as the benchmark
// does, gray with and without gamma, 1-bit, and bold extra), the whole glyph
// driver over fonts converted from IPA Gothic (point records and compact
// records; kana and kanji glyph ranges), and stroke glyphs in both modes; and
// the scan converter once more with so few cells that it runs out part way.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "GlyphTestSupport.h"
#include "RasterHarness.h"
#include "tools/OutlineFontBuilder.h"
#include "tools/StrokeAssembler.h"

namespace {

const char* const kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char* const kMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

// Text of the glyph sets: Latin, kana and a few hundred common kanji.
const char32_t* const kLatin = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                               U"&@%$#?!()[]{}/,.;:'\"~-+=*";
const char32_t* const kKana =
    U"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
    U"やゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ"
    U"ぁぃぅぇぉっゃゅょアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    U"ハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴヴッャュョー";
const char32_t* const kKanji =
    U"一二三四五六七八九十百千万円年月日時分秒人子女男父母友先生学校名前本字文語"
    U"国語英和辞書典語彙意味音読訓発声言葉話説明調検索結果表示画面設定保存開閉"
    U"東西南北上下左右中外内大小高安新古長短多少早遅強弱明暗白黒赤青緑黄色金銀"
    U"山川海空雨雪風花草木林森石水火土天気電車道駅町村都市県島橋店家部屋門窓"
    U"食飲見聞書読話行来帰入出立座走歩休働思考知感愛楽悲怒驚喜笑泣歌踊遊泳"
    U"鬱鑑驚鷹龍麗響蘭競議識護讃躍顧襲灘鑑簿織繊縄艦薫藤覧贈鏡韻鶏鷲";

// 64-bit FNV-1a: each byte is xored into the value, then the value is multiplied by the prime. The
// order of bytes matters, so a shifted bitmap changes the sum even when it holds the same bytes.
struct THash {
    std::uint64_t value = 1469598103934665603ull;
    void Add(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    // The four bytes go in low byte first, so the sum does not depend on the host's byte order. A
    // negative result enters as its two's-complement bytes.
    void Add(int v) {
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 24)};
        Add(b, 4);
    }
};

using TSums = std::map<std::string, std::uint64_t>;

// Compares the sums with the table; prints every sum that differs (or all of
// them when the table is empty) in the table's own form.
void ExpectSums(const TSums& got, const TSums& expect) {
    // Only the keys produced by the run are walked. A key that is in the table but not in the run
    // is never printed; only the size check below catches it. With an empty table every key
    // prints, ready to paste in.
    int wrong = 0;
    for (const auto& [key, value] : got) {
        const auto it = expect.find(key);
        if (it == expect.end() || it->second != value) {
            ++wrong;
            std::printf("    {\"%s\", 0x%016" PRIx64 "ull},\n", key.c_str(), value);
        }
    }
    EXPECT_EQ(wrong, 0) << "coverage bytes differ from the golden checksums";
    // Catches table keys the run did not produce. For example, a font that fails to open yields an
    // empty map, which counts no wrong sums but fails here.
    EXPECT_EQ(got.size(), expect.size());
}

// FT_Get_Char_Index gives 0 for a character the face lacks; such characters are dropped. A
// character written more than once in a text yields its glyph once per appearance, so it is
// rendered and hashed each time.
std::vector<FT_UInt> GlyphIndexes(FT_Face face, const char32_t* text) {
    std::vector<FT_UInt> out;
    for (const char32_t* p = text; *p; ++p)
        if (const FT_UInt g = FT_Get_Char_Index(face, FT_ULong(*p)); g != 0)
            out.push_back(g);
    return out;
}

// ---- the scan converter alone ----------------------------------------------

enum class TMode { Gray, GrayGamma, Mono, GrayBold };

TSums ScanConverterSums(const char* path, const char* name) {
    TSums sums;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // On a failed open no sums are returned, and the test then fails on the size comparison in
    // ExpectSums.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path, 0, &face) != 0)
        return sums;
    std::vector<FT_UInt> glyphs;
    for (const char32_t* text : {kLatin, kKana, kKanji}) {
        const std::vector<FT_UInt> g = GlyphIndexes(face, text);
        glyphs.insert(glyphs.end(), g.begin(), g.end());
    }
    // Glyph indexes 0 to 39 are added as they stand, whatever characters they belong to. They may
    // repeat glyphs already taken from the texts.
    for (FT_UInt g = 0; g < 40; ++g)
        glyphs.push_back(g);
    // Mono mode uses the renderer built with true; the three gray modes share the one built with
    // false. Both have a pool of 0x40000 bytes.
    rastertest::CRenderer gray(false, 0x40000), mono(true, 0x40000);
    for (const int size : {7, 12, 16, 24, 32, 48, 96}) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        // One hash per mode, indexed by the TMode value. The enum's order must match the names in
        // modes[] below.
        THash hashes[4];
        for (const FT_UInt g : glyphs) {
            // Glyphs that fail to load, are not outlines, or have no points are skipped at every
            // size and in every mode alike.
            if (FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
                face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
                face->glyph->outline.n_points == 0)
                continue;
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            // A quarter-pixel offset keeps the edges off the pixel grid.
            const FT_Pos dx = -(box.xMin & ~63) + 64 + 16, dy = -(box.yMin & ~63) + 64 + 16;
            // The right edge is rounded up to whole pixels, then two columns are added; rows get
            // one more. For example, xMax + dx = 700 gives (763 >> 6) = 11, so the width is 13.
            const int width = int(((box.xMax + dx + 63) >> 6) + 2);
            const int rows = int(((box.yMax + dy + 63) >> 6) + 1);
            const rastertest::TShape shape = rastertest::FromFreeType(face->glyph->outline, dx, dy);
            for (const TMode mode : {TMode::Gray, TMode::GrayGamma, TMode::Mono, TMode::GrayBold}) {
                // A 1-bit row packs eight pixels per byte, rounded up: width 13 needs pitch 2.
                const int pitch = mode == TMode::Mono ? (width + 7) / 8 : width;
                // A fresh zeroed bitmap for each mode, so no mode sees another's coverage.
                std::vector<std::uint8_t> bits(std::size_t(pitch) * rows, 0);
                rastertest::CRenderer& r = mode == TMode::Mono ? mono : gray;
                const int result =
                    r.RenderShape(shape, bits.data(), pitch, width, rows,
                                  mode == TMode::GrayGamma ? 10 : 0, mode == TMode::GrayBold);
                THash& h = hashes[int(mode)];
                // The return code and the bitmap's size are hashed before the bytes, so a change
                // to any of them changes the sum.
                h.Add(result);
                h.Add(width);
                h.Add(rows);
                h.Add(bits.data(), bits.size());
            }
        }
        const char* modes[] = {"gray", "gamma", "mono", "bold"};
        for (int m = 0; m < 4; ++m)
            sums[std::string(name) + "/" + modes[m] + "/" + std::to_string(size)] = hashes[m].value;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return sums;
}

// ---- the whole glyph driver ------------------------------------------------

// Glyph ranges of IPA Gothic around the first glyphs of a text (kana, kanji).
std::uint32_t FirstGlyphOf(char32_t code) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::uint32_t g = 0;
    if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kGothic, 0, &face) == 0) {
        g = FT_Get_Char_Index(face, FT_ULong(code));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return g;
}

void DriverSums(TSums& sums, const char* name, std::uint32_t first, std::uint32_t count,
                tools::TRecordKind kind) {
    tools::TFaceSpec face;
    std::string error;
    // ASSERT_TRUE in a void function returns from DriverSums only. The sums stay partial, so
    // ExpectSums fails as well.
    ASSERT_TRUE(tools::ConvertTrueType(kGothic, first, count, &face, &error)) << error;
    // Code 0x100 + i names glyph first + i.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> map;
    // The index i is relative to the converted range, so glyph first + i is reached as code 0x100
    // + i. The uint16 cast holds because the counts used are at most 150.
    for (std::uint32_t i = 0; i < count; ++i)
        map.emplace_back(0x100 + i, std::uint16_t(i));
    face.charMap = tools::SegmentCharMap(map);
    // Only the non-Points kinds are recoded; Points records are drawn as ConvertTrueType left
    // them.
    if (kind != tools::TRecordKind::Points)
        tools::RecodeOutlines(&face, kind);
    enginetest::TEngine t(enginetest::Build({face}), 0x100000);
    // The engine must report 1 before any glyph is drawn.
    ASSERT_EQ(t.result, 1);
    for (const int size : {12, 24, 48}) {
        // Mode 0 is keyed "mono" and mode 2 "gray".
        for (const std::uint16_t mode : {0, 2}) {
            THash h;
            for (std::uint32_t i = 0; i < count; ++i) {
                // Each glyph is drawn into a 160 by 160 request. Its metrics and origin are hashed
                // with the bytes, so a moved origin shows even when the coverage does not change.
                const glyphtest::TDrawn d = glyphtest::Draw(t, 0x100 + i, size, mode, 160, 160);
                h.Add(d.result);
                h.Add(d.request.glyphWidth);
                h.Add(d.request.glyphRows);
                h.Add(d.request.originX);
                h.Add(d.request.originY);
                h.Add(d.bits.data(), d.bits.size());
            }
            sums[std::string(name) + "/" + (mode == 0 ? "mono" : "gray") + "/" +
                 std::to_string(size)] = h.value;
        }
    }
}

// Returns an empty string when the file cannot be opened; the stroke parser then gets empty text.
std::string ReadText(const char* path) {
    std::string text;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The values are those ExpectSums prints, listed in the map's key order.
const TSums kScanConverter = {
    {"gothic/bold/12", 0x8a76181f505194ebull},  {"gothic/bold/16", 0xc0b0171dce9fd29eull},
    {"gothic/bold/24", 0x374f6190351209a6ull},  {"gothic/bold/32", 0xe081fd489c3d11c0ull},
    {"gothic/bold/48", 0x719a589d1c43bb94ull},  {"gothic/bold/7", 0xcbc28b371e141a2eull},
    {"gothic/bold/96", 0x5336db7b8070253full},  {"gothic/gamma/12", 0x13b7c3af8845edc2ull},
    {"gothic/gamma/16", 0xc3a760fed7c88f64ull}, {"gothic/gamma/24", 0xbe59100f4a9e228aull},
    {"gothic/gamma/32", 0xa140a9e2801535d2ull}, {"gothic/gamma/48", 0x4291a5f09863d17bull},
    {"gothic/gamma/7", 0x64bd532d82e133a7ull},  {"gothic/gamma/96", 0x4819a4b0d1111903ull},
    {"gothic/gray/12", 0x4d425956b18e7e34ull},  {"gothic/gray/16", 0xb3a57cc407e6f2ebull},
    {"gothic/gray/24", 0xde57007e236724b7ull},  {"gothic/gray/32", 0xe37fb4d04eaebb6cull},
    {"gothic/gray/48", 0x602f08d04a0cda3aull},  {"gothic/gray/7", 0x7e4dfe3894be0557ull},
    {"gothic/gray/96", 0x7724d0b4dda4706aull},  {"gothic/mono/12", 0x34b3d07a9dff34a0ull},
    {"gothic/mono/16", 0x2dcedc092b9120e1ull},  {"gothic/mono/24", 0xe4cf8104549c3136ull},
    {"gothic/mono/32", 0x31e8ff5735bfaceaull},  {"gothic/mono/48", 0xa24be49449d19f84ull},
    {"gothic/mono/7", 0xf7012ed1f2be04deull},   {"gothic/mono/96", 0xb0db712d7f855591ull},
    {"mincho/bold/12", 0x3ab5f44dc0200badull},  {"mincho/bold/16", 0x315cbcede711c2adull},
    {"mincho/bold/24", 0xe0d7569ec2189c30ull},  {"mincho/bold/32", 0xb5d76d8f6b6af9cbull},
    {"mincho/bold/48", 0x0871cf2e0fca2b87ull},  {"mincho/bold/7", 0x2672deeb21a61664ull},
    {"mincho/bold/96", 0xad483404da5acc58ull},  {"mincho/gamma/12", 0x5194937f06d994e9ull},
    {"mincho/gamma/16", 0x6b2f060a1d6ddeb3ull}, {"mincho/gamma/24", 0x19394232dd5e2a3full},
    {"mincho/gamma/32", 0xc9d9b8897e9ef3b6ull}, {"mincho/gamma/48", 0xf18d898b6daee625ull},
    {"mincho/gamma/7", 0x45f7693779a73cb8ull},  {"mincho/gamma/96", 0xc29ca89124c1f661ull},
    {"mincho/gray/12", 0xf6c92b7804819b64ull},  {"mincho/gray/16", 0x529d6a3738334f56ull},
    {"mincho/gray/24", 0x026e5a62b9fd365dull},  {"mincho/gray/32", 0x4947679ccc7c256aull},
    {"mincho/gray/48", 0x65779b5a0011071eull},  {"mincho/gray/7", 0x9300a90d199d1665ull},
    {"mincho/gray/96", 0x0f471b9773685bb8ull},  {"mincho/mono/12", 0xedd112669978ab8bull},
    {"mincho/mono/16", 0x2000f17ece35addaull},  {"mincho/mono/24", 0x715a4e26baefa6cfull},
    {"mincho/mono/32", 0x5717e27eeb963d90ull},  {"mincho/mono/48", 0xb9643f5fbcfe6c5dull},
    {"mincho/mono/7", 0xc7d0d1ef6cf3b782ull},   {"mincho/mono/96", 0xa4f67092ae1fa507ull},
};

const TSums kDriver = {
    {"kana-points/gray/12", 0x2df6655339991675ull},
    {"kana-points/gray/24", 0xe94c6f6819c8072bull},
    {"kana-points/gray/48", 0x077f8cbbf3593032ull},
    {"kana-points/mono/12", 0x19f4921b3dbe5d26ull},
    {"kana-points/mono/24", 0xc53e3acb573156f1ull},
    {"kana-points/mono/48", 0xe57ac4f41360a403ull},
    {"kanji-compact/gray/12", 0x1971a23bc16b0e89ull},
    {"kanji-compact/gray/24", 0x75b8ee743c92595bull},
    {"kanji-compact/gray/48", 0xf42f5e90e995bcffull},
    {"kanji-compact/mono/12", 0x6c6cebdf416a873full},
    {"kanji-compact/mono/24", 0x7a0d2fffbaffccfbull},
    {"kanji-compact/mono/48", 0x73b94f58674d496aull},
    {"kanji-points/gray/12", 0x0ba1ebcfd9e1246eull},
    {"kanji-points/gray/24", 0x7a99b85d0fbcf580ull},
    {"kanji-points/gray/48", 0xcd3ad9eb06e2e1d3ull},
    {"kanji-points/mono/12", 0x8d6ded8846bfb121ull},
    {"kanji-points/mono/24", 0xd19273b622822ab2ull},
    {"kanji-points/mono/48", 0x2a74ba3322be3eacull},
    {"kanji-segments/gray/12", 0xc3572be5bbc61c03ull},
    {"kanji-segments/gray/24", 0x867018b22c4980a0ull},
    {"kanji-segments/gray/48", 0xdc13f3369782abdaull},
    {"kanji-segments/mono/12", 0xc3f73d8c302c6e51ull},
    {"kanji-segments/mono/24", 0x26f0d65fb43d13deull},
    {"kanji-segments/mono/48", 0xd4125a47e6eb5427ull},
    {"latin-points/gray/12", 0xf375701903d98bb2ull},
    {"latin-points/gray/24", 0x54c67141f16bbb00ull},
    {"latin-points/gray/48", 0xb307f9dd6992c00full},
    {"latin-points/mono/12", 0x4bafaeac220e1df7ull},
    {"latin-points/mono/24", 0xdee7889e20e05e9eull},
    {"latin-points/mono/48", 0x0abcf506770c050aull},
};

const TSums kStroke = {
    {"stroke/gray/12", 0x4956ecec700b8d3full},  {"stroke/gray/16", 0x1daa53ee467aad22ull},
    {"stroke/gray/200", 0x62de1d6c0b27fae8ull}, {"stroke/gray/24", 0xfef6c332374878c9ull},
    {"stroke/gray/48", 0xa9bc6ff46e509b4dull},  {"stroke/mono/12", 0x2f47d4eb220dd631ull},
    {"stroke/mono/16", 0x1d9aa434f62440a1ull},  {"stroke/mono/200", 0x549ee02b29dad503ull},
    {"stroke/mono/24", 0x6aed38725c87e10aull},  {"stroke/mono/48", 0x9c08697490c471c8ull},
};

} // namespace

TEST(OutlineGolden, ScanConverterCoverageIsUnchanged) {
    // The two fonts' keys have different prefixes, so merging never overwrites a sum.
    TSums sums = ScanConverterSums(kGothic, "gothic");
    const TSums mincho = ScanConverterSums(kMincho, "mincho");
    sums.insert(mincho.begin(), mincho.end());
    ExpectSums(sums, kScanConverter);
}

TEST(OutlineGolden, GlyphDriverCoverageIsUnchanged) {
    // These glyph indexes start the kana and kanji ranges. Each range then runs in glyph order,
    // not in character order.
    const std::uint32_t kana = FirstGlyphOf(U'あ'), kanji = FirstGlyphOf(U'亜');
    ASSERT_GT(kana, 0u);
    ASSERT_GT(kanji, 0u);
    TSums sums;
    DriverSums(sums, "latin-points", 0, 100, tools::TRecordKind::Points);
    DriverSums(sums, "kana-points", kana, 100, tools::TRecordKind::Points);
    DriverSums(sums, "kanji-points", kanji, 150, tools::TRecordKind::Points);
    DriverSums(sums, "kanji-compact", kanji, 60, tools::TRecordKind::CompactPadded);
    // This range starts right after the 60 glyphs of the compact range, so the two recodings cover
    // different glyphs.
    DriverSums(sums, "kanji-segments", kanji + 60, 60, tools::TRecordKind::Segments);
    ExpectSums(sums, kDriver);
}

TEST(OutlineGolden, StrokeGlyphCoverageIsUnchanged) {
    std::vector<tools::TFaceSpec> faces;
    std::string error;
    // A parse failure reports the parser's message.
    ASSERT_TRUE(tools::ParseStrokeSource(ReadText(STROKE_DEMO_SOURCE), &faces, &error)) << error;
    enginetest::TEngine t(tools::BuildOutlineFont(faces));
    ASSERT_EQ(t.result, 1);
    TSums sums;
    for (const std::uint16_t mode : {0, 2}) {
        for (const int size : {12, 16, 24, 48, 200}) {
            THash h;
            // Each of the five codes is drawn into an 80 by 220 request; only the result and the
            // bytes are hashed, not the metrics.
            for (const std::uint32_t code : {0x5341u, 0x53E3u, 0x4EBAu, 0x30CEu, 0x4E09u}) {
                const glyphtest::TDrawn d = glyphtest::Draw(t, code, size, mode, 80, 220);
                h.Add(d.result);
                h.Add(d.bits.data(), d.bits.size());
            }
            sums[std::string("stroke/") + (mode == 0 ? "mono" : "gray") + "/" +
                 std::to_string(size)] = h.value;
        }
    }
    ExpectSums(sums, kStroke);
}

// Checksums of kanji rendered with only a few hundred cells to spare, so that
// the converter runs out of cells part way (on the grid and, for the wide
// bitmap, in the linked rows): where it stops and what it draws stay the same.
const TSums kCellsRunOut = {
    {"cells-150/grid/48", 0x1688c7ed5e4b749eull},
    {"cells-150/grid/96", 0x53e3305c24316bc4ull},
    {"cells-150/linked/48", 0xf4f5df45f44e713aull},
    {"cells-150/linked/96", 0x19f5d1e793b1f01cull},
    {"cells-400/grid/48", 0xf8c4b50464d212edull},
    {"cells-400/grid/96", 0xa4d71dfd27d82127ull},
    {"cells-400/linked/48", 0x852c3703c5fb9261ull},
    {"cells-400/linked/96", 0xf767ca051d5142d7ull},
};

TEST(OutlineGolden, CoverageIsUnchangedWhenCellsRunOut) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kGothic, 0, &face), 0);
    const std::vector<FT_UInt> glyphs = GlyphIndexes(face, kKanji);
    TSums sums;
    int failed = 0;
    for (const int cells : {150, 400}) {
        // The pool: what the renderer's state takes, then room for the cells.
        rastertest::CRenderer probe(false, 0x40000);
        // The pool's free bytes after construction show what the renderer's own state takes. The
        // second renderer gets that much plus room for cells + 1 cells: with 150 cells, state +
        // 151 * sizeof(TCell).
        const std::uint32_t state = 0x40000 - probe.Pool()->free;
        // One pool is shared by both sizes and both bitmap widths at this cell count.
        rastertest::CRenderer renderer(false, state + std::uint32_t(cells + 1) * sizeof(TCell));
        for (const int size : {48, 96}) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
            for (const bool wide : {false, true}) {
                THash h;
                for (const FT_UInt g : glyphs) {
                    // Unlike the scan-converter sums, every kanji must load here.
                    ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
                    const rastertest::TShape shape =
                        rastertest::FromFreeType(face->glyph->outline, 64 + 16, 64 * 3 + 16);
                    // The wide bitmap is too large for the grid: every cell is linked.
                    const int width = wide ? 1600 : size + 4, rows = wide ? 700 : size + 4;
                    std::vector<std::uint8_t> bits(std::size_t(width) * rows, 0);
                    // Pitch equals width, since the bitmap is gray, one byte per pixel.
                    const int result =
                        renderer.RenderShape(shape, bits.data(), width, width, rows, 0);
                    // Each negative result counts as a run that stopped part way; at least one is
                    // required below, or the small pools test nothing.
                    failed += result < 0;
                    h.Add(result);
                    h.Add(bits.data(), bits.size());
                }
                sums["cells-" + std::to_string(cells) + "/" + (wide ? "linked" : "grid") + "/" +
                     std::to_string(size)] = h.value;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Fails if every rendering had enough cells, which would mean the pools were too large to test
    // the run-out.
    EXPECT_GT(failed, 0) << "no rendering ran out of cells";
    ExpectSums(sums, kCellsRunOut);
}

// A bitmap too large for the converter's grid keeps every cell in the linked
// rows: the same glyphs render to the same bytes either way.
TEST(OutlineGolden, LinkedCellsRenderLikeTheGrid) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kMincho, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 40);
    rastertest::CRenderer renderer(false, 0x100000);
    // Both bitmaps have 700 rows; only their width differs, so the comparison below covers the
    // first 64 columns of the wide one.
    const int rows = 700, narrow = 64, wide = 1600; // 1600 x 700 slots exceed the grid
    int compared = 0;
    for (const FT_UInt g : GlyphIndexes(face, U"永愛鬱あAg&")) {
        ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        const rastertest::TShape shape = rastertest::FromFreeType(
            face->glyph->outline, -(box.xMin & ~63) + 80, -(box.yMin & ~63) + 80);
        std::vector<std::uint8_t> small(std::size_t(narrow) * rows),
            large(std::size_t(wide) * rows);
        // Both renderings must succeed, with result 0, in the one large pool.
        ASSERT_EQ(renderer.RenderShape(shape, small.data(), narrow, narrow, rows, 0), 0);
        ASSERT_EQ(renderer.RenderShape(shape, large.data(), wide, wide, rows, 0), 0);
        int ink = 0;
        // The same row and column are read through each bitmap's own pitch: r * 64 + c in the
        // narrow one, r * 1600 + c in the wide one.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < narrow; ++c) {
                ASSERT_EQ(small[std::size_t(r) * narrow + c], large[std::size_t(r) * wide + c])
                    << "glyph " << g << " at " << c << ", " << r;
                // Counting ink keeps two blank renderings from passing as equal.
                ink += small[std::size_t(r) * narrow + c] != 0;
            }
        EXPECT_GT(ink, 0);
        ++compared;
    }
    // Seven glyphs means every character of the text was found in IPA Mincho.
    EXPECT_EQ(compared, 7);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
