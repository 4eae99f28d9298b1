// The package builder and vardelin-mkbmfont against the archive reader:
// every head type under every index type and head-index mode comes back
// pixel-exact; the word-number code is checked against the reader's decoder;
// the converter's glyphs are checked against FreeType rendering the same
// characters directly, and every head type of the converter gives the same
// pixels; the command line's errors.
#include <gtest/gtest.h>

#include "KTCommon/FontArchive.h"
#include "KTCommon/FontTablesFormat.h"
#include "RunProgram.h"
#include "tools/BitmapFontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace ktfont;

namespace {

namespace fs = std::filesystem;

// Builds a test glyph of the given size and depth. Rows are Pitch() bytes apart. After the first
// row, one row in three repeats the row above it. Every other row fills each byte with a random
// value one time in four, and otherwise with 0x00 or 0xFF. Finally the padding past the width is
// zeroed, so a pixel-only comparison can also be checked byte-for-byte.
tools::TBmGlyph RandomGlyph(std::mt19937& rng, int width, int height, int bits) {
    tools::TBmGlyph g;
    g.width = width;
    g.height = height;
    g.bits = bits;
    // Zero-filled storage for all rows. Every byte is overwritten below, either by a copy or by
    // the random fill.
    g.rows.resize(g.Pitch() * std::size_t(height));
    // Runs and repeated rows, as glyphs have, with noise between them.
    for (int y = 0; y < height; ++y) {
        BYTE* row = g.rows.data() + std::size_t(y) * g.Pitch();
        // The y > 0 guard keeps row - Pitch() inside the buffer. About a third of rows become
        // exact repeats, which exercises any row-repeat coding in the head types.
        if (y > 0 && rng() % 3 == 0) {
            std::memcpy(row, row - g.Pitch(), g.Pitch());
            continue;
        }
        // Fills byte by byte over the whole pitch, padding included. The second loop clears that
        // padding afterwards.
        for (std::size_t x = 0; x < g.Pitch(); ++x)
            row[x] = rng() % 4 == 0 ? BYTE(rng()) : (rng() % 2 ? 0x00 : 0xFF);
    }
    // Clear the padding bits past the width, which no reader keeps.
    for (int y = 0; y < height; ++y)
        for (int x = width; x < int(g.Pitch() * (bits == 4 ? 2 : 8)); ++x) {
            // Finds the byte holding pixel x, using the same layout Pixel reads. For example,
            // 1-bit x = 13 is byte 1, and the mask ~(0x80 >> 5) = 0xFB clears bit 2. At 4 bits, an
            // odd x keeps only the high nibble and an even x keeps only the low nibble.
            BYTE& b = g.rows[std::size_t(y) * g.Pitch() + std::size_t(x) / (bits == 4 ? 2 : 8)];
            if (bits == 4)
                b &= (x & 1) ? 0xF0 : 0x0F;
            else
                b &= BYTE(~(0x80 >> (x % 8)));
        }
    return g;
}

/// Pixel (x, y) of rows of a pitch.
int Pixel(const BYTE* rows, std::size_t pitch, int bits, int x, int y) {
    // Pixels are packed from the most significant bit down. At 1 bit, x = 10 is byte 1 shifted
    // right by 7 - 2 = 5. At 4 bits, even x is the high nibble and odd x is the low nibble.
    const BYTE b = rows[std::size_t(y) * pitch + std::size_t(x) / (bits == 4 ? 2 : 8)];
    if (bits == 4)
        return (x & 1) ? (b & 0x0F) : (b >> 4);
    return (b >> (7 - x % 8)) & 1;
}

/// Glyph of a record equals the glyph given, pixel for pixel.
::testing::AssertionResult SameGlyph(const TKTFontUnitInfo* r, const tools::TBmGlyph& g) {
    // A null record fails first. The size and depth check runs before any pixel reads, so Pixel
    // never indexes past a record smaller than the expected glyph.
    if (!r)
        return ::testing::AssertionFailure() << "no glyph";
    if (r->m_wWidth != g.width || r->m_wHeight != g.height || r->m_bBits != g.bits)
        return ::testing::AssertionFailure()
               << "size " << r->m_wWidth << "x" << r->m_wHeight << "/" << int(r->m_bBits)
               << " instead of " << g.width << "x" << g.height << "/" << g.bits;
    // Compares only pixels inside the width, so padding bytes and differing pitches do not matter.
    // The first mismatch is reported with its coordinates.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (Pixel(r->m_pBits, r->m_wPitch, g.bits, x, y) !=
                Pixel(g.rows.data(), g.Pitch(), g.bits, x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// Font types with the style code that asks for each first.
constexpr int kFaces[][2] = {{1, 0}, {4, 1}, {9, 3}};

// One build configuration. indexType goes to the package; mode, tables and runValueBytes go to
// each glyph size; headType goes to every glyph of the case.
struct TCase {
    int indexType, mode, headType;
    bool tables;
    int runValueBytes;
};

// The codes cover single-byte and two-byte values, including 0x2FFF/0x3000 on either side of one
// boundary and a code above 0xE000.
TEST(BitmapFontBuilder, EveryHeadTypeRoundTripsUnderEveryIndexTypeAndMode) {
    const std::vector<WORD> codes = {0x21,   0x22,   0x30,   0x61,   0x2421, 0x2422,
                                     0x2430, 0x2FFF, 0x3000, 0x4E00, 0x4E05, 0xE001};
    // 5 index types × 3 modes × 9 head types gives 135 cases. Offset tables are on when index +
    // mode + type is even. runValueBytes is 2 only for head types 1 and 3 under odd index types;
    // it is 1 otherwise.
    std::vector<TCase> cases;
    for (int index = 0; index <= 4; ++index)
        for (int mode = 0; mode <= 2; ++mode)
            for (int type : {0, 1, 2, 3, 4, 5, 6, 8, 9})
                cases.push_back({index, mode, type, (index + mode + type) % 2 == 0,
                                 type == 1 || type == 3 ? 1 + (index % 2) : 1});
    // the same without offset tables where the first pass had them, and the other way
    for (int type : {1, 2, 3, 4, 5, 8, 9})
        cases.push_back({0, 0, type, !((type) % 2 == 0), 2});
    // The fixed seed makes every glyph, and so every failure, repeat from run to run.
    std::mt19937 rng(7);
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "index type " << c.indexType << " mode " << c.mode << " head type "
                     << c.headType << " tables " << c.tables << " g " << c.runValueBytes);
        // Head types 4, 5 and 6 carry 4-bit glyphs; all other head types here carry 1-bit glyphs.
        const int bits = c.headType == 4 || c.headType == 5 || c.headType == 6 ? 4 : 1;
        tools::TBmPackage pkg;
        pkg.indexType = c.indexType;
        // Two glyph sizes per package, with size indexes 0 and 2, so style lookups must pick the
        // right one.
        for (int sizeIndex : {0, 2}) {
            tools::TBmSize size;
            size.sizeIndex = sizeIndex;
            size.cell = sizeIndex == 0 ? 12 : 40; // 40: type 1 takes the head width
            size.mode = c.mode;
            size.offsetTables = c.tables;
            size.runValueBytes = c.runValueBytes;
            for (WORD code : codes)
                for (const auto& face : kFaces) {
                    // Width is random from 1 to the cell. Head type 2 always gets full-cell
                    // height, and other types get a random height from 1 to the cell.
                    const int w = 1 + int(rng() % size.cell);
                    const int h = c.headType == 2 ? size.cell : 1 + int(rng() % size.cell);
                    // One glyph per face, pushed in kFaces order, so faces[f] later lines up with
                    // kFaces[f] when building the style.
                    size.glyphs[code].push_back(
                        {face[0], c.headType, RandomGlyph(rng, w, h, bits)});
                }
            pkg.sizes.push_back(std::move(size));
        }
        // A picture size (size index 6) holding pictures 0 and 3. Both are 37 wide, and they are 5
        // and 8 high.
        tools::TBmSize pictures;
        pictures.sizeIndex = 6;
        pictures.cell = 64;
        pictures.offsetTables = c.tables;
        for (WORD n : {WORD(0), WORD(3)})
            pictures.glyphs[n].push_back({0, c.headType, RandomGlyph(rng, 37, 5 + n, bits)});
        pkg.sizes.push_back(pictures);
        std::vector<BYTE> item;
        std::string error;
        // ASSERT ends the whole test at the first configuration that fails to build; the trace
        // names that configuration.
        ASSERT_TRUE(tools::BuildFontPackage(pkg, &item, &error)) << error;

        // A dictionary file whose font item starts at byte 100.
        CMemoryFontArchiveHost host;
        // The 100 leading bytes are 0xEE filler. A reader that ignores the item offset of 100
        // passed to AddFile would decode filler instead of the package.
        std::vector<BYTE> file(100 + item.size(), 0xEE);
        std::copy(item.begin(), item.end(), file.begin() + 100);
        const WORD no = host.AddFile({file, 1, 100});
        CFontArchive archive;
        archive.ResetObject(&host);
        for (const tools::TBmSize& size : pkg.sizes) {
            for (const auto& [code, faces] : size.glyphs) {
                // Pictures are read through GetBitmapData into a 4096-byte buffer rather than as
                // font records. The call returns 0 on success.
                if (size.sizeIndex == 6) {
                    const tools::TBmGlyph& g = faces[0].glyph;
                    std::vector<BYTE> buf(4096);
                    int pitch = 0, gotBits = 0;
                    ASSERT_EQ(
                        archive.GetBitmapData(no, code, &pitch, &gotBits, buf.data(), buf.size()),
                        0);
                    // When the reader reports a depth other than 4, each buffer byte has its
                    // nibbles swapped and is then inverted before comparison. For example, 0x1F
                    // becomes 0xF1 and then 0x0E.
                    if (gotBits != 4)
                        for (BYTE& b : buf)
                            b = BYTE(~(b << 4 | b >> 4));
                    // Wraps the buffer in a record so SameGlyph can compare it. Width and height
                    // come from the expected glyph; pitch and depth come from the reader.
                    TKTFontUnitInfo r{};
                    r.m_wWidth = WORD(g.width);
                    r.m_wHeight = WORD(g.height);
                    r.m_bBits = BYTE(gotBits);
                    r.m_wPitch = WORD(pitch);
                    r.m_pBits = buf.data();
                    EXPECT_TRUE(SameGlyph(&r, g)) << "picture " << code;
                    continue;
                }
                for (std::size_t f = 0; f < faces.size(); ++f) {
                    // The size index sits in the low byte and the face's style code in bits 8 and
                    // up. For example, size 2 with the type-9 face (code 3) gives 0x302.
                    const DWORD style = DWORD(size.sizeIndex) | DWORD(kFaces[f][1]) << 8;
                    EXPECT_TRUE(SameGlyph(archive.GetRomFontData(no, code, style), faces[f].glyph))
                        << "code " << code << " face " << faces[f].fontType;
                    int w = 0, h = 0;
                    // GetFontSize returns 0 on success. Only the width is checked against the
                    // glyph; the height is not compared.
                    EXPECT_EQ(archive.GetFontSize(no, code, style, &w, &h), 0);
                    EXPECT_EQ(w, faces[f].glyph.width);
                }
            }
        }
        // A code the package lacks has no glyph (and no primary file to fall back to).
        EXPECT_EQ(archive.GetRomFontData(no, 0x23, 0), nullptr);
    }
}

// Only pictures 0 and 1 are given, so number 2 must fail (the check after the loop).
TEST(BitmapFontBuilder, UnicodeMapItemCarriesTheDataFilesPictures) {
    // The font item of a data file with a Unicode map and two pictures: the glyph server reads
    // their sizes (those of in-line pictures) and rows back.
    std::mt19937 rng(11);
    const std::vector<tools::TBmGlyph> pictures = {RandomGlyph(rng, 28, 28, 1),
                                                   RandomGlyph(rng, 9, 40, 1)};
    std::vector<BYTE> item;
    std::string error;
    // The pictures are 28×28 and 9×40 and are passed as the last argument. The item holds no font
    // glyphs to look up.
    ASSERT_TRUE(tools::BuildUnicodeMapItem(0x3000, 0x3003, {0x3000, 0x3001, 0, 0x3003}, &item,
                                           &error, pictures))
        << error;
    CMemoryFontArchiveHost host;
    const WORD no = host.AddFile({item, 1, 0});
    CFontArchive archive;
    archive.ResetObject(&host);
    for (WORD n = 0; n < 2; ++n) {
        int w = 0, h = 0;
        ASSERT_EQ(archive.GetBitmapSize(no, n, &w, &h), 0) << n;
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(pictures[n].width, pictures[n].height));
        std::vector<BYTE> buf(4096);
        int pitch = 0, bits = 0;
        ASSERT_EQ(archive.GetBitmapData(no, n, &pitch, &bits, buf.data(), buf.size()), 0);
        // The text view takes a picture's rows to be its own width apart.
        EXPECT_EQ(bits, 1);
        // Bytes per row round the width up to whole bytes: 28 pixels need 4 and 9 pixels need 2.
        EXPECT_EQ(pitch, (w + 7) / 8) << n;
        // With the depth asserted to be 1 just above, the nibble swap and inversion from the first
        // test always apply here.
        if (bits != 4)
            for (BYTE& b : buf)
                b = BYTE(~(b << 4 | b >> 4));
        TKTFontUnitInfo r{};
        r.m_wWidth = WORD(w);
        r.m_wHeight = WORD(h);
        r.m_bBits = BYTE(bits);
        r.m_wPitch = WORD(pitch);
        r.m_pBits = buf.data();
        EXPECT_TRUE(SameGlyph(&r, pictures[n])) << n;
    }
    int w = 0, h = 0;
    EXPECT_NE(archive.GetBitmapSize(no, 2, &w, &h), 0);
}

// Codes run 0x100, 0x103 … 0x2425 in steps of 3, leaving gaps such as 0x101. Widths cycle 1..12,
// staying within the 12-pixel cell, and heights cycle 1..7.
TEST(BitmapFontBuilder, LongCodeListsAndFaceTablesAreReadWithoutTheirCaches) {
    // 3000 codes: more than the 2048 that the code-list and code/face caches hold.
    std::mt19937 rng(3);
    for (int mode : {0, 2}) {
        tools::TBmPackage pkg;
        pkg.indexType = 2;
        tools::TBmSize size;
        size.sizeIndex = 0;
        size.cell = 12;
        size.mode = mode;
        for (int i = 0; i < 3000; ++i)
            size.glyphs[WORD(0x100 + 3 * i)].push_back(
                {1, 8, RandomGlyph(rng, 1 + i % 12, 1 + i % 7, 1)});
        pkg.sizes.push_back(size);
        std::vector<BYTE> item;
        std::string error;
        ASSERT_TRUE(tools::BuildFontPackage(pkg, &item, &error)) << error;
        CMemoryFontArchiveHost host;
        const WORD no = host.AddFile({item, 1, 0});
        CFontArchive archive;
        archive.ResetObject(&host);
        // Style 0 selects size index 0 with style code 0. ASSERT stops at the first code that
        // reads back wrong.
        for (const auto& [code, faces] : size.glyphs)
            ASSERT_TRUE(SameGlyph(archive.GetRomFontData(no, code, 0), faces[0].glyph))
                << "mode " << mode << " code " << code;
        // 0x101 lies between two stored codes, so a lookup that matched a neighbour instead would
        // be caught.
        EXPECT_EQ(archive.GetRomFontData(no, 0x101, 0), nullptr);
    }
}

// Each table size m has counts that fall as 100000/(i+1): 100000, 50000, 33333, and so on. For
// large m the tail ends in counts of 1.
TEST(BitmapFontBuilder, WordNumbersDecodeToTheirWords) {
    // Uses shaped like glyph runs: a few common entries and a long tail.
    for (std::size_t m : {1u, 9u, 300u, 5000u, 70000u}) {
        std::vector<std::size_t> uses(m);
        for (std::size_t i = 0; i < m; ++i)
            uses[i] = 100000 / (i + 1);
        const tools::TRunCode code = tools::ChooseRunCode(uses);
        std::vector<BYTE> nibbles;
        std::vector<DWORD> words;
        // The step is 1 + m/97. For m = 300 that writes 0, 4, 8 …; for m = 1 it writes only 0.
        for (std::size_t i = 0; i < m; i += 1 + m / 97) {
            words.push_back(DWORD(i));
            tools::PutWordNo(&nibbles, code, DWORD(i));
        }
        // The last entry is always written, so the longest codes are covered. For m = 1 this
        // writes 0 a second time.
        words.push_back(DWORD(m - 1));
        tools::PutWordNo(&nibbles, code, DWORD(m - 1));
        // Packs two nibbles per byte, high nibble first. An odd count leaves the final low nibble
        // zero.
        std::vector<BYTE> bytes((nibbles.size() + 1) / 2);
        for (std::size_t i = 0; i < nibbles.size(); ++i)
            bytes[i / 2] |= BYTE((i & 1) ? nibbles[i] : nibbles[i] << 4);
        // Copies the chosen code's 4 limits and 5 bases into the reader's table, so encoder and
        // decoder share one description.
        tagPackInfo pack;
        for (int k = 0; k < 4; ++k)
            pack.m_dwLimit[k] = code.limits[k];
        for (int k = 0; k < 5; ++k)
            pack.m_dwBase[k] = code.bases[k];
        CNibbleSource in(bytes.data(), bytes.size(), false);
        // Numbers are decoded from one nibble stream in the order they were written, so any
        // misread length shifts every later number.
        for (DWORD w : words)
            ASSERT_EQ(GetWordNo(in, pack), long(w)) << m << " entries";
        // The most used entry takes one nibble.
        if (m <= 16) {
            // Checks that entry 0, the most used, encodes in a single nibble when m ≤ 16.
            std::vector<BYTE> one;
            tools::PutWordNo(&one, code, 0);
            EXPECT_EQ(one.size(), 1u);
        }
    }
}

// Each case breaks one rule. They are index type 5, width 17 in a 16 cell, height 17 under head
// type 2, and a 1-bit glyph under 4-bit head type 4.
TEST(BitmapFontBuilder, RefusesWhatTheFormatCannotHold) {
    std::mt19937 rng(1);
    struct {
        const char* what;
        int indexType, headType, cell, width, height;
    } cases[] = {
        {"index type", 5, 8, 16, 8, 8},
        {"wider than its cell", 0, 0, 16, 17, 8},
        {"taller than its cell", 0, 2, 16, 8, 17},
        {"cannot be stored as head type", 0, 4, 16, 8, 8}, // a 1-bit glyph as 4-bit type
    };
    for (const auto& c : cases) {
        tools::TBmPackage pkg;
        pkg.indexType = c.indexType;
        tools::TBmSize size;
        size.cell = c.cell;
        size.glyphs[0x41].push_back({1, c.headType, RandomGlyph(rng, c.width, c.height, 1)});
        pkg.sizes.push_back(size);
        std::vector<BYTE> out;
        std::string error;
        EXPECT_FALSE(tools::BuildFontPackage(pkg, &out, &error)) << c.what;
        // Besides failing, the builder must name the rule: the error text has to contain the
        // case's phrase.
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}

// ---- the converter through its command line ----

struct TTempDir {
    // The directory name includes the process id, so test processes running at once do not share
    // it. The destructor removes it with everything inside.
    fs::path path = fs::temp_directory_path() / ("vardelin-bmfont-" + std::to_string(getpid()));
    TTempDir() { fs::create_directories(path); }
    ~TTempDir() { fs::remove_all(path); }
};

// If the file cannot be opened, the stream starts failed and the result is an empty vector.
std::vector<BYTE> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

/// Ink pixels FreeType gives for a character at a pixel size, rendered monochrome.
int FreeTypeInk(FT_Face face, std::uint32_t ch) {
    // Returns -1 when FreeType cannot load the character, so such a character never matches a real
    // ink count.
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
        return -1;
    const FT_Bitmap& bm = face->glyph->bitmap;
    int ink = 0;
    for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x)
            ink += (bm.buffer[y * unsigned(bm.pitch) + x / 8] >> (7 - x % 8)) & 1;
    return ink;
}

TEST(BitmapFontConverter, GlyphsMatchFreeTypeAndEveryHeadTypeAgrees) {
    if (!fs::exists(IPA_GOTHIC))
        GTEST_SKIP() << "IPA Gothic is not installed";
    TTempDir dir;
    // Hiragana from 0x2421 and ASCII letters at their own codes, 16 px and 24 px.
    const std::vector<std::string> common = {
        "--font",       IPA_GOTHIC, "--range", "0x2421:U+3041:83", "--range",
        "0x41:U+41:26", "--size",   "1:16",    "--size",           "2:24"};
    std::map<int, std::vector<BYTE>> files;
    // Each head type also varies the other settings: index type is type % 5, mode is type % 3, and
    // odd types turn offset tables off. For example, type 9 gives index 4, mode 0, without tables.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8, 9}) {
        std::vector<std::string> args = common;
        std::string out = dir.path.string();
        out += "/t";
        out += std::to_string(type);
        const std::vector<std::string> more = {
            "--head-type", std::to_string(type),     "--index-type", std::to_string(type % 5),
            "--mode",      std::to_string(type % 3), "-o",           out};
        args.insert(args.end(), more.begin(), more.end());
        if (type % 2)
            args.push_back("--no-offset-tables");
        const testsupport::TRun run = testsupport::RunProgram(VARDELIN_MKBMFONT, args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The converter must report the path it wrote on standard output.
        EXPECT_NE(run.out.find("wrote " + out), std::string::npos);
        files[type] = ReadFile(out);
    }
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, IPA_GOTHIC, 0, &face), 0);
    // 16 pixels matches "--size 1:16", so style 1 below is compared with the same rendering.
    FT_Set_Pixel_Sizes(face, 0, 16);
    // Raw 1-bit glyphs (type 8) against FreeType: every hiragana's ink is all there.
    CMemoryFontArchiveHost host;
    // The type-8 output supplies the raw 1-bit glyphs and is the 1-bit reference for the loop
    // further down.
    const WORD raw = host.AddFile({files[8], 1, 0});
    CFontArchive archive;
    archive.ResetObject(&host);
    // Codes 0x2421 to 0x2473 map one-for-one onto U+3041 to U+3093. The ink totals must be equal,
    // not just close.
    for (int i = 0; i < 83; ++i) {
        const TKTFontUnitInfo* g = archive.GetRomFontData(raw, WORD(0x2421 + i), 1);
        ASSERT_NE(g, nullptr) << i;
        EXPECT_EQ(g->m_wHeight, 16);
        int ink = 0;
        for (int y = 0; y < g->m_wHeight; ++y)
            for (int x = 0; x < g->m_wWidth; ++x)
                ink += Pixel(g->m_pBits, g->m_wPitch, 1, x, y);
        EXPECT_EQ(ink, FreeTypeInk(face, 0x3041 + std::uint32_t(i)))
            << "U+" << std::hex << 0x3041 + i;
    }
    // 'i' is narrower than 'W': proportional widths.
    int wi = 0, ww = 0, h = 0;
    // Return codes are ignored here; the widths stay 0 if the lookup fails, and then the EXPECT_LT
    // check fails.
    archive.GetFontSize(raw, 'i', 1, &wi, &h);
    archive.GetFontSize(raw, 'W', 1, &ww, &h);
    EXPECT_LT(wi, ww);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // Every 1-bit head type gives the raw glyphs' pixels; every 4-bit one the type-4 pixels.
    for (const auto& [type, bytes] : files) {
        // 4-bit head types compare against the type-4 file and 1-bit ones against the type-8 file.
        // The reference file is also compared with itself.
        const int ref = type == 4 || type == 5 || type == 6 ? 4 : 8;
        CMemoryFontArchiveHost h2;
        const WORD a = h2.AddFile({bytes, 1, 0});
        // Both files share one host as separate file numbers, and each archive object reads one of
        // them.
        const WORD b = h2.AddFile({files[ref], 2, 0});
        CFontArchive got, want;
        got.ResetObject(&h2);
        want.ResetObject(&h2);
        // Styles 1 and 2 are the 16 px and 24 px sizes. 0x2473 is the last hiragana of the range.
        for (DWORD style : {DWORD(1), DWORD(2)})
            for (WORD code : {WORD(0x2422), WORD(0x2473), WORD('A'), WORD('G'), WORD('Z')}) {
                const TKTFontUnitInfo* w = want.GetRomFontData(b, code, style);
                ASSERT_NE(w, nullptr);
                tools::TBmGlyph g;
                g.width = w->m_wWidth;
                g.height = w->m_wHeight;
                g.bits = w->m_bBits;
                // Copies only Pitch() bytes of each reference row, repacking it to the builder's
                // pitch before comparison.
                for (int y = 0; y < g.height; ++y)
                    g.rows.insert(g.rows.end(), w->m_pBits + std::size_t(y) * w->m_wPitch,
                                  w->m_pBits + std::size_t(y) * w->m_wPitch + g.Pitch());
                EXPECT_TRUE(SameGlyph(got.GetRomFontData(a, code, style), g))
                    << "head type " << type << " code " << code;
            }
    }
}

// --char-table: the external-character table found through the package head names
// every code of the ranges with the code point it stands for, in code order, and no other,
// glyph or not (a copy of a character the font cannot draw still gives the character).
TEST(BitmapFontConverter, CharacterTableNamesEachCodesCodePoint) {
    if (!fs::exists(IPA_GOTHIC))
        GTEST_SKIP() << "IPA Gothic is not installed";
    TTempDir dir;
    // The range 0x7D:3 covers 0x7D to 0x7F, and the table must hold 0x7F even with no glyph. Only
    // size 0 at 12 px is built.
    const std::string out = (dir.path / "ct").string();
    // 0x7F has no glyph (a control character) but an entry.
    const testsupport::TRun run = testsupport::RunProgram(
        VARDELIN_MKBMFONT, {"--font", IPA_GOTHIC, "--range", "0x7D:U+7D:3", "--range",
                            "0x2421:U+3041:3", "--size", "0:12", "--char-table", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    CMemoryFontArchiveHost host;
    const WORD file = host.AddFile({ReadFile(out), 1, 0});
    CFontArchive archive;
    archive.ResetObject(&host);
    const TFontPackageHead* head = archive.GetFontPackageHead(file);
    ASSERT_NE(head, nullptr);
    // The table offset is absolute within the file bytes; ABSENT_OFFSET would mean no table was
    // written.
    ASSERT_NE(head->m_dwExtCharTable, ABSENT_OFFSET);
    const std::vector<BYTE>& bytes = host.File(file).bytes;
    const std::size_t at = head->m_dwExtCharTable;
    DWORD count = 0;
    WORD recordBytes = 0;
    // The table header is a 4-byte entry count, then a 2-byte record size; records start at byte
    // 8.
    std::memcpy(&count, &bytes[at], 4);
    std::memcpy(&recordBytes, &bytes[at + 4], 2);
    EXPECT_EQ(recordBytes, 9) << "one unit an entry";
    const std::vector<std::pair<WORD, WORD>> expected = {{0x7D, 0x7D},     {0x7E, 0x7E},
                                                         {0x7F, 0x7F},     {0x2421, 0x3041},
                                                         {0x2422, 0x3042}, {0x2423, 0x3043}};
    ASSERT_EQ(count, expected.size());
    // Each 9-byte record holds two entries. Entry i lies in record i / 2, and i % 2 selects its
    // half.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const fonttables::TExtCharEntry e = fonttables::DecodeExtCharEntry(
            &bytes[at + 8 + (i / 2) * recordBytes], recordBytes, int(i % 2));
        EXPECT_EQ(e.m_wCode, expected[i].first) << i;
        ASSERT_EQ(e.m_units.size(), 1u) << i;
        EXPECT_EQ(e.m_flags[0], 1) << i;
        EXPECT_EQ(e.m_units[0], expected[i].second) << i;
    }
}

// Usage errors must exit with 2 and name the offending option or value. Failing to write the
// output exits with 1 and carries the system's message.
TEST(BitmapFontConverter, CommandLineErrors) {
    TTempDir dir;
    const std::string out = (dir.path / "o").string();
    struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } rows[] = {
        {{"--font", IPA_GOTHIC, "-o", out}, 2, "--range"},
        {{"--range", "0x41:U+41", "-o", out}, 2, "--font"},
        {{"--font", IPA_GOTHIC, "--range", "0x41:U+41"}, 2, "--output"},
        {{"--font", IPA_GOTHIC, "--range", "70000:U+41", "-o", out}, 2, "70000:U+41"},
        {{"--font", IPA_GOTHIC, "--range", "0x41:U+41", "--size", "9:16", "-o", out}, 2, "--size"},
        {{"--font", IPA_GOTHIC, "--range", "0x41:U+41", "--head-type", "7", "-o", out},
         2,
         "--head-type"},
        {{"--font", IPA_GOTHIC, "--range", "0x41:U+41", "--head-type", "10", "-o", out},
         2,
         "--head-type"},
        {{"--font", IPA_GOTHIC, "--range", "0x41:U+41", "-o", (dir.path / "no/such/o").string()},
         1,
         "No such file or directory"},
    };
    for (const auto& r : rows) {
        // Each row runs the converter separately; its standard error must contain the row's
        // phrase.
        const testsupport::TRun run = testsupport::RunProgram(VARDELIN_MKBMFONT, r.args);
        EXPECT_EQ(run.status, r.status) << r.says << ": " << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
    }
}

} // namespace
