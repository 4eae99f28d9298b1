// The glyph server as a whole over an in-memory unit: bitmap font packages
// built by tools/bmfont, a Unicode font built by tools/ucfont and IPA Gothic's
// first glyphs converted by tools/outline as the outline font, all read
// through the engine's block cache. A request goes to the outline path first,
// then to the Unicode fonts or the bitmap archives; sizes follow the glyphs.
// Outline expectations come from a second engine over the same font; bitmap
// and Unicode glyphs are compared pixel for pixel with what was stored.
#include "DataFileTestSupport.h"
#include "UCFontTestSupport.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontArchive.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/FontLibMbf.h"
#include "KTCommon/OutlineGlyphs.h"
#include "KTCommon/ProjectSeams.h"
#include "KTCommon/UCFontDisplay.h"
#include "tools/BitmapFontBuilder.h"
#include "tools/OutlineFontBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <optional>

namespace {

constexpr WORD kFontFileAttr = 0x1; // a font file: its package starts at byte 0
constexpr WORD kDictCode = 0x2422;  // a display code of the dictionary's own package

// ---------------------------------------------------------------------------
// Fonts

/// The first `rows` rows of a record's bitmap.
Bytes RowsOf(const TKTFontUnitInfo* g, int rows) {
    return Bytes(g->m_pBits, g->m_pBits + std::size_t(g->m_wPitch) * rows);
}

/// A 1-bit or 4-bit glyph whose bytes depend on the seed, padding bits clear.
tools::TBmGlyph BmGlyph(int width, int height, int bits, int seed) {
    tools::TBmGlyph g;
    g.width = width;
    g.height = height;
    g.bits = bits;
    g.rows.resize(g.Pitch() * std::size_t(height));
    for (std::size_t i = 0; i < g.rows.size(); ++i)
        g.rows[i] = BYTE(seed * 37 + i * 11 + (i % 3 == 0 ? 0xF0 : 0));
    const int perByte = bits == 4 ? 2 : 8;
    for (int y = 0; y < height; ++y)
        for (int x = width; x < int(g.Pitch()) * perByte; ++x) {
            BYTE& b = g.rows[std::size_t(y) * g.Pitch() + std::size_t(x / perByte)];
            b &= bits == 4 ? BYTE((x & 1) ? 0xF0 : 0x0F) : BYTE(~(0x80 >> (x % 8)));
        }
    return g;
}

/// A record holds the glyph's rows (row bytes of the glyph's own pitch).
::testing::AssertionResult SameBitmap(const TKTFontUnitInfo* r, const tools::TBmGlyph& g) {
    if (!r)
        return ::testing::AssertionFailure() << "no glyph";
    if (r->m_wWidth != g.width || r->m_wHeight != g.height || r->m_bBits != g.bits)
        return ::testing::AssertionFailure()
               << r->m_wWidth << "x" << r->m_wHeight << "/" << int(r->m_bBits) << " instead of "
               << g.width << "x" << g.height << "/" << g.bits;
    for (int y = 0; y < g.height; ++y)
        if (std::memcmp(r->m_pBits + std::size_t(y) * r->m_wPitch,
                        g.rows.data() + std::size_t(y) * g.Pitch(), g.Pitch()) != 0)
            return ::testing::AssertionFailure() << "row " << y;
    return ::testing::AssertionSuccess();
}

/// A package of 16-px glyphs (size index 1) and pictures (size index 6).
Bytes Package(const std::map<WORD, tools::TBmGlyph>& glyphs,
              const std::vector<std::pair<int, tools::TBmGlyph>>& pictures = {},
              const Bytes& unicodeMap = {}) {
    tools::TBmPackage pkg;
    pkg.indexType = unicodeMap.empty() ? 1 : 0;
    if (!unicodeMap.empty()) {
        pkg.ranges = {{0x2400, 0x24FF}}; // glyph index = code - 0x2400
        pkg.tables[80] = unicodeMap;
    }
    tools::TBmSize size;
    size.sizeIndex = 1;
    size.cell = 16;
    for (const auto& [code, g] : glyphs)
        size.glyphs[code].push_back({1, 0, g});
    pkg.sizes.push_back(size);
    if (!pictures.empty()) {
        tools::TBmSize pics;
        pics.sizeIndex = 6;
        pics.cell = 64;
        for (std::size_t n = 0; n < pictures.size(); ++n)
            pics.glyphs[WORD(n)].push_back({0, pictures[n].first, pictures[n].second});
        pkg.sizes.push_back(pics);
    }
    std::vector<BYTE> out;
    std::string error;
    EXPECT_TRUE(tools::BuildFontPackage(pkg, &out, &error)) << error;
    return out;
}

/// A Unicode map that gives display code 0x2400 + i the code point points[i].
Bytes UnicodeMap(const std::map<int, DWORD>& points) {
    Bytes m(8 + 3 * 0x100, 0);
    PutLe32(m, 0, 0x100);
    for (const auto& [i, point] : points)
        PutBytes(m, 8 + 3 * std::size_t(i), {BYTE(point >> 16), BYTE(point >> 8), BYTE(point)});
    return m;
}

/// The owner of Unicode dictionary files.
class CUnicodeOwner : public CKTFileObject {
public:
    int IsUnicodeDictID(WORD) override { return 1; }
};

struct TUnitSpec {
    bool outlineFont = false;
    DWORD mapPoint = u'A'; // what the dictionary's map gives kDictCode
    int dictSeed = 1;      // pattern of the dictionary's own bitmap glyph
    int dictWidth = 12;    // and its width
    std::vector<int> faces4E00 = {31, 28};
    bool unicodeFont = true;
    bool cp932 = false; // the Shift_JIS tables of the whole code page 932
};

/// A unit: standard font files 4096 and 4107, a display-code dictionary with its
/// own package and Unicode map, a Unicode dictionary, a user dictionary with
/// pictures, the standard Unicode font (4118) and, when asked, the outline font.
struct GlyphUnit {
    CUnicodeOwner owner;
    CDataFileHost host;
    CFontDisplay* server = nullptr;
    WORD primary = 0, iface = 0, dict = 0, ucdict = 0, user = 0, ucstd = 0xFFFF;
    std::map<WORD, tools::TBmGlyph> primaryGlyphs, ifaceGlyphs;
    tools::TBmGlyph dictGlyph;
    std::vector<std::pair<int, tools::TBmGlyph>> pictures;

    explicit GlyphUnit(const TUnitSpec& spec = {}) {
        primaryGlyphs = {{97, BmGlyph(9, 16, 1, 97)}, {0x2421, BmGlyph(14, 16, 1, 5)}};
        ifaceGlyphs = {{0x31D8, BmGlyph(16, 16, 1, 77)}};
        dictGlyph = BmGlyph(spec.dictWidth, 16, 1, spec.dictSeed);
        pictures = {
            {0, BmGlyph(20, 10, 1, 3)}, {4, BmGlyph(8, 6, 4, 4)}, {9, BmGlyph(13, 7, 1, 9)}};
        primary = host.Add("font/std.fnt", Package(primaryGlyphs), 4096, kFontFileAttr);
        iface = host.Add("font/ui.fnt", Package(ifaceGlyphs), 4107, kFontFileAttr);
        dict = host.Add("dict/d.dat",
                        AssembleDataFile({{kt::dictfile::ITEM_FONT,
                                           Package({{kDictCode, dictGlyph}}, {},
                                                   UnicodeMap({{0x22, spec.mapPoint}}))}}),
                        0x0201);
        ucdict = host.Add("dict/uc.dat", Bytes(1024, 0), 0x0301, kDataFileAttr, &owner);
        const Bytes userFile = AssembleDataFile({{kt::dictfile::ITEM_FONT, Package({}, pictures)}});
        user = host.AddUser("user/u.dat", userFile, 0x3001, kDataFileAttr | KT_FILEATTR_USER);
        if (spec.unicodeFont) {
            tools::TUcFontSource src;
            src.codes = {PatternCode(0x3013, {31}), PatternCode(0x3042, {31}),
                         PatternCode(0x4E00, std::initializer_list<int>{}),
                         PatternCode(0x4E01, {31})};
            for (int bit : spec.faces4E00)
                src.codes[2].faces.push_back(PatternCode(0x4E00, {bit}).faces[0]);
            src.codeTypes[0x3042] = {0, 0, 0, 0x80, 0, 0, 0, 0x42};
            src.commonCodes[0x3042] = 0x2422;
            src.sjis = {{0x8140, 0x3000}, {0x82A0, 0x3042}, {0x8250, 0xFF11}};
            src.ucToSjis = {{0x3000, 0x8140}, {0x3042, 0x82A0}, {0xFF11, 0x8250}};
            if (spec.cp932) {
                src.sjis = tools::Cp932Pairs();
                src.ucToSjis = tools::Cp932Reverse(src.sjis);
            }
            src.replace[0xFF21] = {0x41};
            src.replace[0xFF22] = {0x42, 0x43, 0x44};
            src.extAttrSize = 3;
            src.extAttrs[0x3042] = {1, 2, 3};
            ucstd = host.Add("font/uc.fnt", tools::BuildUCFont(src), 4118, kFontFileAttr, &owner);
        }
        if (spec.outlineFont)
            host.Add("font/mbf.fnt", IpaFont(), 4121, kFontFileAttr);
        host.Open();
        CDictIconTable::GetInstance().Clear();
        server = CFontDisplay::GetDefaultObject(host.project);
        server->ResetObject();
    }
    ~GlyphUnit() { server->FreeObject(); }
};

// ---------------------------------------------------------------------------

TEST(GlyphServer, OutlineGlyphsComeFirstAndLabelsAreFramed) {
    ASSERT_FALSE(IpaFont().empty());
    GlyphUnit unit({.outlineFont = true});
    CFontDisplay& s = *unit.server;
    COutlineOracle oracle;

    // A display code through the file's Unicode map: 'A' at size index 2 (engine size 19).
    int advance = 0, width = 0;
    const Bytes a = oracle.Render(u'A', 19, &advance, &width);
    ASSERT_FALSE(a.empty());
    const TKTFontUnitInfo* g = s.GetFontData(unit.dict, kDictCode, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_bBits, 8);
    EXPECT_EQ(g->m_bPaletteKind, 2);
    EXPECT_EQ(g->m_wHeight, 24);
    EXPECT_EQ(g->m_wWidth, width);
    EXPECT_EQ(g->m_nAdvance, advance);
    EXPECT_EQ(RowsOf(g, 24), Bytes(a.begin(), a.begin() + std::ptrdiff_t(width) * 24));
    int w = 0, h = 0;
    EXPECT_EQ(s.GetFontInfo(unit.dict, kDictCode, 2, &w, &h), 0);
    EXPECT_EQ(w, advance);
    EXPECT_EQ(h, 24);

    // A Unicode request is drawn by the outline font too, not the Unicode bitmap font.
    g = s.GetFontData(unit.dict, 0x3042, 0x80000002);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_bBits, 8);

    // An icon label: three cells wide, with the 128 ring outside and the 192 ring inside.
    const WORD icon = CFontDisplay::CreateDictIcon(u"あA");
    EXPECT_EQ(icon, 0xE102);
    g = s.GetFontData(unit.dict, icon, FONTSTYLE_ICON | 2);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->m_wWidth, 72);
    ASSERT_EQ(g->m_wHeight, 24);
    ASSERT_EQ(g->m_wPitch, 72);
    EXPECT_EQ(g->m_nAdvance, 72);
    auto at = [&](int x, int y) { return int(g->m_pBits[y * 72 + x]); };
    for (int x = 1; x <= 70; ++x)
        ASSERT_TRUE(at(x, 0) == 128 && at(x, 23) == 128) << x;
    for (int y = 1; y <= 22; ++y)
        ASSERT_TRUE(at(0, y) == 128 && at(71, y) == 128 && at(1, y) == 192 && at(70, y) == 192)
            << y;
    for (int x = 2; x <= 69; ++x)
        ASSERT_TRUE(at(x, 1) == 192 && at(x, 22) == 192) << x;
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(71, 23), 0);
    int ink = 0;
    for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 70; ++x)
            ink += at(x, y) != 0;
    EXPECT_GT(ink, 24) << "the label's characters are inside the frame";
    EXPECT_EQ(s.GetFontInfo(unit.dict, icon, FONTSTYLE_ICON | 2, &w, &h), 0);
    EXPECT_EQ(w, 72);
    EXPECT_EQ(h, 24);

    // 0xE100 has no outline glyph: the interface font's 0x31D8.
    EXPECT_TRUE(
        SameBitmap(s.GetFontData(unit.dict, 0xE100, FONTSTYLE_ICON | 1), unit.ifaceGlyphs[0x31D8]));
    // The server forwards the outline members.
    EXPECT_EQ(CFontDisplay::MapUcSpChar(0xF821), 0x2460u);
    EXPECT_EQ(s.DispCodeToMbfString(unit.dict, kDictCode, 2)->m_pCodes[0], DWORD(u'A'));
    EXPECT_NE(s.GetFontLibMbf(), nullptr);
}

TEST(GlyphServer, WithoutAnOutlineFontBitmapGlyphsAndTheirSizesAgree) {
    GlyphUnit unit;
    CFontDisplay& s = *unit.server;
    EXPECT_TRUE(SameBitmap(s.GetFontData(unit.dict, kDictCode, 1), unit.dictGlyph));
    EXPECT_TRUE(SameBitmap(s.GetFontData(unit.dict, 0x2421, 1), unit.primaryGlyphs[0x2421]));
    // No file has 0x2423: the primary file's code 97.
    EXPECT_TRUE(SameBitmap(s.GetFontData(unit.dict, 0x2423, 1), unit.primaryGlyphs[97]));
    int w = 0, h = 0;
    s.GetFontInfo(unit.dict, kDictCode, 1, &w, &h);
    EXPECT_EQ(w, unit.dictGlyph.width) << "the width of the glyph drawn, not the outline path's";
    EXPECT_EQ(h, 16);
    EXPECT_TRUE(
        SameBitmap(s.GetFontData(unit.dict, 0xE100, FONTSTYLE_ICON | 1), unit.ifaceGlyphs[0x31D8]));
    // A label cannot be composed without the font: the interface font lacks the icon
    // code, so the primary file's code 97 stands in, and its size with it.
    const WORD icon = CFontDisplay::CreateDictIcon(u"AB");
    EXPECT_TRUE(
        SameBitmap(s.GetFontData(unit.dict, icon, FONTSTYLE_ICON | 1), unit.primaryGlyphs[97]));
    s.GetFontInfo(unit.dict, icon, FONTSTYLE_ICON | 1, &w, &h);
    EXPECT_EQ(w, unit.primaryGlyphs[97].width);
}

TEST(GlyphServer, SpaceWidthsWithAndWithoutTheOutlineFont) {
    for (bool font : {false, true}) {
        if (font && IpaFont().empty())
            continue;
        GlyphUnit unit({.outlineFont = font});
        const int want[6] = {5, 6, 10, 13, 19, 38};
        for (DWORD size = 0; size < 6; ++size)
            EXPECT_EQ(unit.server->GetSpaceFontWidthUI(size | 0x80000500u), want[size])
                << "size " << size << " font " << font;
    }
}

TEST(GlyphServer, UnicodeGlyphsByFaceWithTheirFallbacks) {
    GlyphUnit unit;
    CFontDisplay& s = *unit.server;
    struct Case {
        WORD file, code;
        DWORD style;
        WORD drawn;
        int face;
    } cases[] = {
        {unit.dict, 0x4E00, 0x80000101, 0x4E00, 28},   // style code 1 asks for face 28
        {unit.dict, 0x4E00, 0x80000001, 0x4E00, 31},   // style code 0: face 31
        {unit.dict, 0x4E01, 0x80000101, 0x4E01, 31},   // face 28 missing: falls back to 31
        {unit.dict, 0x4E02, 0x80000001, 0x3013, 31},   // no such code: the geta mark
        {unit.ucdict, 0x4E00, 0x00000101, 0x4E00, 28}, // a Unicode file needs no bit 31
    };
    for (const Case& c : cases) {
        const TKTFontUnitInfo* g = s.GetFontData(c.file, c.code, c.style);
        ASSERT_NE(g, nullptr) << std::hex << c.code << " " << c.style;
        EXPECT_EQ(g->m_bBits, 1);
        EXPECT_EQ(StoredRows(g, 1), PatternGlyph(c.drawn, c.face, 1).rows)
            << std::hex << c.code << " " << c.style;
        int w = 0, h = 0;
        s.GetFontInfo(c.file, c.code, c.style, &w, &h);
        EXPECT_EQ(w, PatternGlyph(c.drawn, c.face, 1).width);
        EXPECT_EQ(h, 16);
    }
    // The icon bit sends a Unicode file's code to the interface font.
    EXPECT_TRUE(SameBitmap(s.GetFontData(unit.ucdict, 0x31D8, FONTSTYLE_ICON | 1),
                           unit.ifaceGlyphs[0x31D8]));
}

TEST(GlyphServer, UserDictionaryPicturesThroughTheUnicodeFonts) {
    GlyphUnit unit;
    CUCFontDisplay* uc = unit.host.project->GetUCFontDisplay();
    std::vector<BYTE> buffer(CFontDisplay::kPictureBytes);
    for (std::size_t n = 0; n < unit.pictures.size(); ++n) {
        const tools::TBmGlyph& pic = unit.pictures[n].second;
        int w = 0, h = 0, pitch = 0, bits = 0;
        ASSERT_EQ(uc->UCGetBitmapSize_UD(unit.user, WORD(n), &w, &h), 0) << n;
        EXPECT_EQ(w, pic.width);
        EXPECT_EQ(h, pic.height);
        ASSERT_EQ(uc->UCGetBitmapData_UD(unit.user, WORD(n), &pitch, &bits, buffer.data()), 0);
        EXPECT_EQ(bits, pic.bits);
        ASSERT_GE(std::size_t(pitch), pic.Pitch());
        // 1-bit pictures come with their nibbles swapped and their bits complemented.
        auto check = [&](const BYTE* data, const char* what) {
            for (int y = 0; y < pic.height; ++y)
                for (std::size_t x = 0; x < pic.Pitch(); ++x) {
                    const BYTE b = pic.rows[std::size_t(y) * pic.Pitch() + x];
                    const BYTE want = pic.bits == 4 ? b : BYTE(~(b << 4 | b >> 4));
                    ASSERT_EQ(data[std::size_t(y) * std::size_t(pitch) + x], want)
                        << what << " picture " << n << " row " << y;
                }
        };
        check(buffer.data(), "Unicode fonts");
        // The icon record holds the picture as stored.
        EXPECT_TRUE(SameBitmap(uc->UCDispCgBmp(unit.user, WORD(n), 6), pic)) << n;
        EXPECT_TRUE(SameBitmap(uc->UCGetFontData(unit.user, WORD(n), 6), pic)) << n;
        // The server: sizes of user dictionary files through the Unicode fonts, data
        // through the archives, into a buffer just large enough.
        EXPECT_EQ(unit.server->GetBitmapSize(unit.user, WORD(n), &w, &h), 0);
        EXPECT_EQ(w, pic.width);
        std::vector<BYTE> small(std::size_t(pitch) * std::size_t(h));
        int pitch2 = 0;
        ASSERT_EQ(unit.server->GetBitmapData(unit.user, WORD(n), &pitch2, &bits, small.data(),
                                             small.size()),
                  0);
        EXPECT_EQ(pitch2, pitch);
        check(small.data(), "glyph server");
    }
    // The dictionary's icon (code 0xE0BE with the icon bit) is the picture its icon number
    // names: icon flag 0x4 gives icon 130, picture 2.
    TKTDictInfo info;
    info.m_DictID = 0x3001;
    info.m_CardType = 3;
    info.m_Attribute = 0x10;
    info.m_DictIcon = 0x4;
    CKTDictionaryApp* dicts = CKTDictionaryApp::GetDefaultObject(unit.host.project);
    ASSERT_NE(dicts->GetNewDictionary(&info, nullptr), nullptr);
    EXPECT_TRUE(SameBitmap(unit.server->GetFontData(unit.user, 0xE0BE, FONTSTYLE_ICON | 1),
                           unit.pictures[2].second));
    dicts->FreeObject();
    // A picture the file lacks: none (no fallback to another picture or file).
    int w = 1, h = 1, pitch = 0, bits = 0;
    EXPECT_EQ(uc->UCGetBitmapSize_UD(unit.user, 3, &w, &h), -1);
    EXPECT_EQ(uc->UCGetBitmapData_UD(unit.user, 3, &pitch, &bits, buffer.data()), -1);
    EXPECT_EQ(uc->UCDispCgBmp(unit.user, 3, 6), nullptr);
    EXPECT_EQ(uc->UCGetBitmapSize_UD(unit.dict, 0, &w, &h), -1) << "a package without pictures";
    // A buffer too small for the picture is refused.
    BYTE tiny[4];
    EXPECT_EQ(unit.server->GetBitmapData(unit.user, 0, &pitch, &bits, tiny, sizeof tiny), -1);
}

TEST(GlyphServer, ResetAndFreeLeaveNoStaleGlyph) {
    // Without the outline font the bitmap and Unicode paths draw; with it, the outline path.
    for (bool font : {false, true}) {
        if (font && IpaFont().empty())
            continue;
        SCOPED_TRACE(font ? "outline font" : "bitmap and Unicode fonts");
        {
            GlyphUnit unit(
                {.outlineFont = font, .mapPoint = u'A', .dictSeed = 1, .faces4E00 = {31}});
            CFontDisplay& s = *unit.server;
            if (font) {
                const WORD icon = CFontDisplay::CreateDictIcon(u"xy");
                ASSERT_NE(s.GetFontData(unit.dict, icon, FONTSTYLE_ICON | 2), nullptr);
                // The last request keeps its outline string: file number and code.
                ASSERT_NE(s.GetFontData(unit.dict, kDictCode, 2), nullptr);
                EXPECT_EQ(s.DispCodeToMbfString(unit.dict, kDictCode, 2)->m_pCodes[0], DWORD(u'A'));
            } else {
                ASSERT_TRUE(SameBitmap(s.GetFontData(unit.dict, kDictCode, 1), unit.dictGlyph));
                ASSERT_NE(s.GetFontData(unit.dict, 0x4E00, 0x80000101), nullptr);
                s.FreeObject();
                // Nothing of the connection is served after it ends.
                EXPECT_EQ(s.GetFontData(unit.dict, kDictCode, 1), nullptr);
                EXPECT_EQ(s.GetFontData(unit.dict, 0x4E00, 0x80000101), nullptr);
                s.ResetObject(); // the unit's destructor frees again
            }
        }
        // The next unit registers other files under the same numbers.
        GlyphUnit next({.outlineFont = font, .mapPoint = u'B', .dictSeed = 2, .faces4E00 = {28}});
        CFontDisplay& s = *next.server;
        if (font) {
            EXPECT_EQ(s.DispCodeToMbfString(next.dict, kDictCode, 2)->m_pCodes[0], DWORD(u'B'));
            COutlineOracle oracle;
            int advance = 0, width = 0;
            const Bytes b = oracle.Render(u'B', 19, &advance, &width);
            const TKTFontUnitInfo* g = s.GetFontData(next.dict, kDictCode, 2);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->m_nAdvance, advance);
            EXPECT_EQ(RowsOf(g, 24), Bytes(b.begin(), b.begin() + std::ptrdiff_t(width) * 24));
        } else {
            EXPECT_TRUE(SameBitmap(s.GetFontData(next.dict, kDictCode, 1), next.dictGlyph));
            const TKTFontUnitInfo* g = s.GetFontData(next.dict, 0x4E00, 0x80000101);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(StoredRows(g, 1), PatternGlyph(0x4E00, 28, 1).rows);
        }
    }
}

/// The pixels of a 1-bit glyph image, as the glyph's own rows hold them.
::testing::AssertionResult SameImage(CImgNode* image, const tools::TBmGlyph& g) {
    if (!image)
        return ::testing::AssertionFailure() << "no image";
    if (image->GetBuffWidth() != g.width || image->GetHeight() != g.height ||
        image->GetAdvance() != g.width)
        return ::testing::AssertionFailure() << image->GetBuffWidth() << "x" << image->GetHeight()
                                             << " advance " << image->GetAdvance();
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const BYTE row = g.rows[std::size_t(y) * g.Pitch() + std::size_t(x / 8)];
            if (image->GetPixelSelf(x, y) != DWORD(row >> (7 - x % 8) & 1))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

TEST(GlyphServer, AGlyphRunAnswersARequestAgainUntilTheServerChanges) {
    CFontApp* images = CFontApp::GetInstance();
    int w = 0, h = 0;
    {
        const CGlyphRun run;
        std::optional<GlyphUnit> unit(std::in_place, TUnitSpec{.dictSeed = 1, .dictWidth = 12});
        CImgNode* first = images->Search(kDictCode, 1, unit->dict);
        EXPECT_TRUE(SameImage(first, unit->dictGlyph));
        EXPECT_EQ(images->Search(kDictCode, 1, unit->dict), first) << "the kept image";
        EXPECT_NE(images->Search(kDictCode, 1, unit->dict), images->GetFontNode(1))
            << "a copy, not the node the next glyph is made in";
        unit->server->GetFontInfo(unit->dict, kDictCode, 1, &w, &h);
        EXPECT_EQ(w, 12);
        // Another unit under the same file numbers, connected inside the run: its glyph, not the
        // one kept from the first.
        unit.reset();
        GlyphUnit next({.dictSeed = 2, .dictWidth = 10});
        EXPECT_TRUE(SameImage(images->Search(kDictCode, 1, next.dict), next.dictGlyph));
        next.server->GetFontInfo(next.dict, kDictCode, 1, &w, &h);
        EXPECT_EQ(w, 10);
        // A glyph source installed inside the run answers in its place.
        class CWide : public IGlyphSource {
            TKTFontUnitInfo* GetFontData(WORD, WORD, DWORD) override { return nullptr; }
            void GetFontInfo(WORD, WORD, DWORD, int* width, int* height) override {
                *width = 30;
                *height = 16;
            }
        } wide;
        IGlyphSource* previous = next.server->SetGlyphSource(&wide);
        EXPECT_EQ(images->Search(kDictCode, 1, next.dict), nullptr);
        next.server->GetFontInfo(next.dict, kDictCode, 1, &w, &h);
        EXPECT_EQ(w, 30);
        next.server->SetGlyphSource(previous);
    }
    if (IpaFont().empty())
        return;
    // An icon's label can be made inside a run: its glyph is never kept.
    GlyphUnit unit({.outlineFont = true});
    const CGlyphRun run;
    CDictIconTable::GetInstance().Clear();
    const WORD icon = CFontDisplay::CreateDictIcon(u"xy");
    CImgNode* image = images->Search(icon, FONTSTYLE_ICON | 2, unit.dict);
    ASSERT_NE(image, nullptr);
    const Bytes xy(image->GetBuffer(), image->GetBuffer() + image->GetBufferSize());
    CDictIconTable::GetInstance().Clear();
    ASSERT_EQ(CFontDisplay::CreateDictIcon(u"MW"), icon);
    image = images->Search(icon, FONTSTYLE_ICON | 2, unit.dict);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(Bytes(image->GetBuffer(), image->GetBuffer() + image->GetBufferSize()), xy)
        << "the new label's glyph";
    CDictIconTable::GetInstance().Clear();
}

TEST(GlyphServer, StyleCodeTablesOfDisplayCodesAndUnicode) {
    GlyphUnit unit;
    CFontDisplay& s = *unit.server;
    // The display-code table, every code from 0xFF00 to 0xFF48 and the control codes.
    for (WORD code = 0xFF00; code <= 0xFF48; ++code) {
        DWORD want = 0;
        if (code == 0xFF00)
            want = 2;
        else if (code == 0xFF02)
            want = 1;
        else if (code >= 0xFF04 && code <= 0xFF18 && code % 2 == 0)
            want = 3 + (code - 0xFF04) / 2u;
        else if (code == 0xFF40)
            want = 14;
        else if (code == 0xFF42)
            want = 15;
        DWORD style = 0x00000E02;
        ASSERT_EQ(s.ProcessFontStyleBoth(unit.dict, code, &style), 1) << std::hex << code;
        EXPECT_EQ(style, want << 8 | 2) << std::hex << code;
    }
    // The Unicode table, every code from 0xE000 to 0xE04F but the control codes.
    const std::map<WORD, DWORD> ucCodes = {{0xE000, 2},  {0xE002, 1},  {0xE004, 3},  {0xE006, 4},
                                           {0xE008, 5},  {0xE00A, 6},  {0xE00C, 7},  {0xE00E, 8},
                                           {0xE010, 9},  {0xE014, 11}, {0xE016, 12}, {0xE018, 13},
                                           {0xE01A, 16}, {0xE01C, 17}, {0xE040, 14}};
    for (WORD code = 0xE000; code <= 0xE04F; ++code) {
        if (code == 0xE012 || code == 0xE013 || code == 0xE01E || code == 0xE01F ||
            code == 0xE042 || code == 0xE043 || code == 0xE049 || code == 0xE04E)
            continue;
        DWORD style = 0x80007F02;
        ASSERT_EQ(s.ProcessFontStyleBoth(unit.dict, code, &style), 1) << std::hex << code;
        const DWORD want = ucCodes.count(code) ? ucCodes.at(code) : 0;
        EXPECT_EQ(style, 0x80000002u | want << 8) << std::hex << code;
    }
    struct Case {
        const char* what;
        WORD file, code;
        DWORD before, after;
        int result;
    } cases[] = {
        {"display file, worked example", unit.dict, 0xFF05, 0x00000E02, 0x00000002, 1},
        {"display file, style code 4", unit.dict, 0xFF06, 0, 0x400, 1},
        {"display file, style code 15", unit.dict, 0xFF42, 0, 0xF00, 1},
        {"display file, a character", unit.dict, 0x3042, 0x1234, 0x1234, 0},
        {"display file, 0xFF60 changes nothing", unit.dict, 0xFF60, 0x1234, 0x1234, 1},
        {"display file, a Unicode style code is text", unit.dict, 0xE006, 0, 0, 0},
        {"display file, control codes", unit.dict, 0xFF49, 0, 0x80000000, 1},
        {"bit 28 on", unit.dict, 0xFF4E, 0x2, 0x10000002, 1},
        {"bit 29 on", unit.dict, 0xFF4A, 0, 0x20000000, 1},
        {"bit 30 off", unit.dict, 0xFF4D, 0x40000000, 0, 1},
        {"Unicode style word: the Unicode table", unit.dict, 0xE006, 0x80008000, 0x80008400, 1},
        {"Unicode style word: display codes are text", unit.dict, 0xFF06, 0x80000000, 0x80000000,
         0},
        {"Unicode file: the Unicode table", unit.ucdict, 0xE012, 0, 0x8000, 1},
        {"Unicode file: 0xE04E asks for the icon font", unit.ucdict, 0xE04E, 0x3B1FF, 0x100020FF,
         1},
        {"Unicode file with bit 28: the display table", unit.ucdict, 0xFF05, 0x10000E02, 0x10000002,
         1},
        {"Unicode file with bit 28: no Unicode codes", unit.ucdict, 0xE006, 0x10000000, 0x10000000,
         0},
        {"bits 31 and 28: the display table", unit.dict, 0xFF4F, 0x90000000, 0x80000000, 1},
    };
    for (const Case& c : cases) {
        DWORD style = c.before;
        EXPECT_EQ(s.ProcessFontStyleBoth(c.file, c.code, &style), c.result) << c.what;
        EXPECT_EQ(style, c.after) << c.what;
    }
    EXPECT_EQ(CFontDisplay::GetFontHigh(0xFFFFFF03), 32);
}

/// The text in code page 932 by the C library's converter: one double-byte code a character.
std::vector<WORD> Cp932Codes(const std::u16string& text) {
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == iconv_t(-1))
        return {};
    std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    std::string out(text.size() * 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1);
    iconv_close(cd);
    std::vector<WORD> codes;
    for (std::size_t i = 0; ok && i + 1 < out.size() - ol; i += 2)
        codes.push_back(static_cast<WORD>(BYTE(out[i]) << 8 | BYTE(out[i + 1])));
    return codes;
}

TEST(GlyphServer, TheProjectsConversionsRoundTripThroughCodePage932) {
    GlyphUnit unit({.cp932 = true});
    CKTProject* p = unit.host.project;
    for (const std::u16string text : {u"ひらがなとカタカナ", u"漢字辞書検索", u"ＡＢＣｘｙｚ０１９",
                                      u"〒※→★①○◎", u"ー・「」。、"}) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        std::vector<WORD> want = Cp932Codes(text);
        ASSERT_EQ(want.size(), text.size()) << "a double-byte code a character";
        want.push_back(0);
        WORD sjis[32] = {};
        ASSERT_EQ(p->Unicode2Shift_JisString(text.c_str(), sjis), 0);
        EXPECT_EQ(std::vector<WORD>(sjis, sjis + want.size()), want);
        std::vector<BYTE> bytes;
        for (std::size_t i = 0; i + 1 < want.size(); ++i) {
            EXPECT_EQ(p->Unicode2Shift_Jis(text[i]), want[i]);
            EXPECT_EQ(p->Shift_Jis2Unicode(want[i]), text[i]);
            bytes.push_back(static_cast<BYTE>(want[i] >> 8));
            bytes.push_back(static_cast<BYTE>(want[i]));
        }
        bytes.push_back(0);
        WCHAR back[32] = {};
        ASSERT_EQ(p->Shift_Jis2UnicodeString(bytes.data(), back), 0);
        EXPECT_EQ(std::u16string(back), text);
    }
    // The display codes of the Unicode font's table.
    WCHAR common[4] = {};
    p->Unicode2CommonCodeString(u"\u3042", common);
    EXPECT_EQ(common[0], 0x2422);
    EXPECT_EQ(common[1], 0);
}

TEST(GlyphServer, ConversionsAndCodeQueriesOfTheUnicodeFonts) {
    {
        GlyphUnit unit;
        CFontDisplay& s = *unit.server;
        CKTProject* project = unit.host.project;
        EXPECT_EQ(s.Unicode2Shift_Jis(0x3042), 0x82A0);
        EXPECT_EQ(s.Shift_Jis2Unicode(0x82A0), 0x3042);
        EXPECT_EQ(s.Unicode2Shift_Jis(0x3043), 0xFFFF);
        EXPECT_EQ(s.Unicode2CommonCode(0x3042), 0x2422);
        const WCHAR text[] = {u'A', u'1', u' ', u'b', u'?', 0x3042, 0};
        WORD sjis[8] = {};
        EXPECT_EQ(s.Unicode2Shift_JisString(text, sjis), 0);
        EXPECT_EQ(std::vector<WORD>(sjis, sjis + 7),
                  (std::vector<WORD>{0x8260, 0x8250, 0x2000, 0x8282, 0x8148, 0x82A0, 0}));
        const BYTE bytes[] = {0x82, 0xA0, 0xB1, 0x41, 0};
        WCHAR back[8] = {};
        EXPECT_EQ(s.Shift_Jis2UnicodeString(bytes, back), 0);
        EXPECT_EQ(std::u16string(back), (std::u16string{0x3042, 0xFF71, u'A'}));
        WCHAR common[4] = {};
        const WCHAR one[] = {0x3042, 0};
        s.Unicode2CommonCodeString(one, common);
        EXPECT_EQ(common[0], 0x2422);
        EXPECT_EQ(common[1], 0);

        // The engine's input analysis converts through the unit's tables...
        EXPECT_EQ(KTUnicode2ShiftJis(project, u'1'), 0x8250);
        EXPECT_EQ(KTUnicode2ShiftJis(project, 0x3042), 0x82A0);
        EXPECT_EQ(KTUnicode2ShiftJis(project, u'*'), 0x8196);
        EXPECT_EQ(KTUnicode2CommonCode(project, 0x3042), 0x2422);
        // ... and takes what they lack from its fixed ranges.
        EXPECT_EQ(KTUnicode2ShiftJis(project, 0x3043), 0x82A1);
        EXPECT_EQ(KTUnicode2CommonCode(project, 0x4E00), 0x4E00);

        // Unicode files: code types, attributes and replacements of the Unicode fonts.
        BYTE rec[8] = {};
        EXPECT_EQ(s.HasCodeTypes(unit.ucdict), 1);
        EXPECT_EQ(s.GetCodeType(unit.ucdict, 0x3042, rec), 0);
        EXPECT_EQ(rec[3], 0x80);
        EXPECT_EQ(rec[7], 0x42);
        BYTE ext[20] = {};
        EXPECT_EQ(s.GetExtAttr(unit.ucdict, 0x3042, ext), 0);
        EXPECT_EQ(Bytes(ext, ext + 4), (Bytes{1, 2, 3, 0}));
        BYTE two[2] = {9, 9};
        EXPECT_EQ(s.GetExtAttr(unit.ucdict, 0x3042, two, 2), 0);
        EXPECT_EQ(Bytes(two, two + 2), (Bytes{1, 2})) << "cut to the caller's room";
        WCHAR rep[10] = {};
        EXPECT_EQ(s.Code2RepStr_Cmn(unit.ucdict, 0xFF21, rep, 10), 1);
        EXPECT_EQ(std::u16string(rep), u"A");
        EXPECT_EQ(s.Code2RepStr_Cmn(unit.ucdict, 0xFF22, rep, 3), 2);
        EXPECT_EQ(std::u16string(rep), u"BC");
        EXPECT_EQ(s.Code2RepStr_Cmn(unit.ucdict, 0x3042, rep, 10), 0xFFFF);
        EXPECT_EQ(rep[0], 0);
        // The code-type file (4118) answers the input analysis.
        BYTE in[8] = {};
        EXPECT_EQ(KTGetCodeType(project, 0x3042, in), 0);
        EXPECT_EQ(in[7], 0x42);
        EXPECT_EQ(KTCode2RepStr(project, 0xFF22, rep, 10), 3);
    }
    // Without the standard Unicode font: fixed ranges, and the server has nothing.
    GlyphUnit bare({.unicodeFont = false});
    EXPECT_EQ(bare.server->Unicode2Shift_Jis(0x3042), 0xFFFF);
    EXPECT_EQ(KTUnicode2ShiftJis(bare.host.project, u'1'), 0);
    EXPECT_EQ(KTUnicode2ShiftJis(bare.host.project, 0x3042), 0x82A0);
    EXPECT_EQ(KTUnicode2CommonCode(bare.host.project, 0x3042), 0x3042);
    EXPECT_EQ(bare.server->HasCodeTypes(bare.ucdict), 0);
    EXPECT_EQ(bare.server->GetFontData(bare.dict, 0x4E00, 0x80000001), nullptr);
}

} // namespace
