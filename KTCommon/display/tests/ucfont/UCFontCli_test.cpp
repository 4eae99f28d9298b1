// vardelin-mkucfont run the way users run it: a standard file with glyphs of IPA
// Gothic in two faces, the Shift_JIS tables and a tables description, and a
// special-character file; the files are then served by CUCFontDisplay.
#include "UCFontTestSupport.h"

#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/ProjectSeams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("ucfont-cli-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() { fs::remove_all(dir); }
};

int RunTool(const std::string& args) {
    const std::string cmd = std::string(VARDELIN_MKUCFONT) + " " + args + " >/dev/null 2>&1";
    return WEXITSTATUS(std::system(cmd.c_str()));
}

Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int Ink(const TKTFontUnitInfo* g) {
    int n = 0;
    for (int r = 0; r < g->m_wHeight; ++r)
        for (int x = 0; x < g->m_wWidth; ++x)
            n += (g->m_pBits[r * g->m_wPitch + x / 8] >> (7 - x % 8)) & 1;
    return n;
}

} // namespace

TEST(UCFontCli, BuildsFilesTheReaderServes) {
    Scratch s;
    {
        std::ofstream t(s.dir / "tables.txt");
        t << "# tables of the standard file\n"
             "codetype-size 8\ncodetype 0x3042 1 2 3 4 5 6 7 8\n"
             "common 0x41 0x1041\nreplace 0x2026 0x2E 0x2E 0x2E\n"
             "replace-direct 0xFF01 0x21 0x22\nextattr-size 2\nextattr 0x41 0xAB 0xCD\n";
    }
    const std::string std_ = (s.dir / "uc.bin").string(), sp = (s.dir / "sp.bin").string();
    ASSERT_EQ(RunTool("--font " IPA_GOTHIC " --codes 0x20-0x7E,0x3013,0x3041-0x3093 --faces 31,28 "
                      "--sjis --tables " +
                      (s.dir / "tables.txt").string() + " -o " + std_),
              0);
    ASSERT_EQ(RunTool("--kind special --font " IPA_GOTHIC " --codes 0x2460-0x2473 --sizes 16,24,32 "
                      "--raw24 --pairs -o " +
                      sp),
              0);
    CUCFontUnit unit(ReadAll(std_), ReadAll(sp));
    CUCFontDisplay& uc = *unit.uc;
    for (DWORD size = 0; size < 6; ++size) {
        const TKTFontUnitInfo* g = uc.UCGetFontData(0, u'A', 0x80000000u | size);
        ASSERT_NE(g, nullptr) << size;
        const int ink = Ink(g);
        EXPECT_GT(ink, g->m_wHeight) << size;
        // Face 28 (style code 1) is the emboldened drawing: more ink.
        g = uc.UCGetFontData(0, u'A', 0x80000100u | size);
        ASSERT_NE(g, nullptr);
        EXPECT_GT(Ink(g), ink) << size;
    }
    // A code the file lacks is drawn as the geta mark.
    const TKTFontUnitInfo* g = uc.UCGetFontData(0, 0x4E9C, 0x80000002);
    ASSERT_NE(g, nullptr);
    const Bytes absent(g->m_pBits, g->m_pBits + 72);
    g = uc.UCGetFontData(0, 0x3013, 0x80000002);
    EXPECT_EQ(Bytes(g->m_pBits, g->m_pBits + 72), absent);
    // Special characters from the special file at its sizes only.
    ASSERT_NE(uc.UCGetFontData(0, 0x2460, 0x80010002), nullptr);
    EXPECT_GT(Ink(uc.UCGetFontData(0, 0x2473, 0x80010003)), 20);
    EXPECT_GT(Ink(uc.UCGetFontData(0, 0x2460, 0x80010001)), 10);
    EXPECT_EQ(uc.Shift_Jis2Unicode(0x82A0), 0x3042);
    EXPECT_EQ(uc.Unicode2Shift_Jis(0x4E9C), 0x889F);
    BYTE type[8] = {};
    EXPECT_EQ(uc.GetUCCodeType(0, 0x3042, type), 0);
    EXPECT_EQ(type[7], 8);
    EXPECT_EQ(uc.Unicode2CommonCode(0x41), 0x1041);
    WCHAR rep[256];
    EXPECT_EQ(uc.UnicodeGetReplaceCode(0x2026, rep), 3);
    EXPECT_EQ(uc.UnicodeGetReplaceCode(0xFF02, rep), 1);
    EXPECT_EQ(rep[0], 0x22);
    BYTE attr[2] = {};
    EXPECT_EQ(uc.GetUCExtAttr(0, 0x41, attr), 0);
    EXPECT_EQ(attr[1], 0xCD);
}

TEST(UCFontCli, GlyphsOfOtherCharactersAndAFallbackFont) {
    Scratch s;
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(dejavu))
        GTEST_SKIP() << dejavu << " is missing (scripts/setup installs fonts-dejavu-core)";
    const std::string std_ = (s.dir / "uc.bin").string(), sp = (s.dir / "sp.bin").string(),
                      bare = (s.dir / "bare.bin").string();
    ASSERT_EQ(RunTool("--font " IPA_GOTHIC " --codes 0x3013,0x4F8B,0x2460-0x2461 -o " + std_), 0);
    // A code drawn as another character, a run of codes as consecutive characters, and ➡, which
    // IPA Gothic lacks, from the fallback font (left out without it).
    const std::string special =
        "--kind special --font " IPA_GOTHIC " --codes 0xF766,0xF821-0xF822,0xF857 "
        "--glyph 0xF857=U+4F8B,0xF821-0xF822=U+2460,0xF766=U+27A1 ";
    ASSERT_EQ(RunTool(special + "--fallback-font " + dejavu + " -o " + sp), 0);
    ASSERT_EQ(RunTool(special + "-o " + bare), 0);
    auto bits = [](CUCFontDisplay& uc, WORD code, DWORD style) {
        const TKTFontUnitInfo* g = uc.UCGetFontData(0, code, style);
        return g ? Bytes(g->m_pBits, g->m_pBits + 72) : Bytes();
    };
    CUCFontUnit unit(ReadAll(std_), ReadAll(sp));
    CUCFontDisplay& uc = *unit.uc;
    const Bytes geta = bits(uc, 0x3013, 0x80000002);
    EXPECT_EQ(bits(uc, 0xF857, 0x80010002), bits(uc, 0x4F8B, 0x80000002)) << "例";
    EXPECT_EQ(bits(uc, 0xF821, 0x80010002), bits(uc, 0x2460, 0x80000002)) << "①";
    EXPECT_EQ(bits(uc, 0xF822, 0x80010002), bits(uc, 0x2461, 0x80000002)) << "②";
    EXPECT_NE(bits(uc, 0xF766, 0x80010002), geta) << "➡ from DejaVu Sans";
    EXPECT_GT(Ink(uc.UCGetFontData(0, 0xF766, 0x80010002)), 20);
    CUCFontUnit without(ReadAll(std_), ReadAll(bare));
    EXPECT_EQ(bits(*without.uc, 0xF766, 0x80010002), geta) << "no fallback font: the geta mark";
    // A glyph for a code the file does not hold, or a malformed one, is a usage error.
    EXPECT_EQ(RunTool("--kind special --font " IPA_GOTHIC " --codes 0xF857 --glyph 0xF858=U+4F8B "
                      "-o " +
                      sp),
              2);
    for (const char* glyph :
         {"0xF857", "0xF857=4F8B", "0xF857=U+", "0xF858-0xF857=U+41", "0xF857=U+110000"})
        EXPECT_EQ(RunTool(std::string("--kind special --font " IPA_GOTHIC " --codes 0xF857,0xF858 "
                                      "--glyph ") +
                          glyph + " -o " + sp),
                  2)
            << glyph;
}

namespace {

/// The input class of a code-type record, read as the engine's input analysis reads it:
/// 2 alphabetic, 8 kanji or full-width alphabet, 32 byte 1 bits, 4 kana, 1 none.
int InputClass(const BYTE* r) {
    if ((r[0] & 0xC0) == 0xC0)
        return 2;
    if (r[0] & 0x80)
        return 8;
    if (r[1] & 0x03)
        return 32;
    if (r[3] & 0x80)
        return 4;
    if (r[3] & 0x10)
        return 8;
    return 1;
}

} // namespace

TEST(UCFontCli, CharTypesClassTypedInputAsTheEngineDoesWithoutTheFile) {
    Scratch s;
    const std::string out = (s.dir / "uc.bin").string();
    ASSERT_EQ(RunTool("--font " IPA_GOTHIC " --codes 0x20-0x7E,0xE9,0x3013,0x3041-0x3093,"
                      "0x4E00-0x4E10,0x611B,0xFF10-0xFF5A,0xFF66-0xFF9F --char-types --common-codes "
                      "--sjis -o " +
                      out),
              0);
    CUCFontUnit unit(ReadAll(out), {});
    CUCFontDisplay& uc = *unit.uc;
    // Letters, digits and the signs of Latin headwords are alphabetic, as without the file;
    // the full-width alphabet is searched as kanji; kana (half-width too) and ideographs keep
    // their classes; other signs have none.
    const struct {
        WORD code;
        int cls;
    } cases[] = {{u'a', 2},    {u'Z', 2},    {u'7', 2},    {u'-', 2},    {u'\'', 2},
                 {u'&', 2},    {u'.', 2},    {0xE9, 2},    {0xFF21, 8},  {0xFF13, 8},
                 {0x3042, 4},  {0xFF71, 4},  {0x4E00, 8},  {u'(', 1},    {u',', 1}};
    for (const auto& c : cases) {
        BYTE type[8] = {};
        ASSERT_EQ(uc.GetUCCodeType(0, c.code, type), 0) << std::hex << c.code;
        EXPECT_EQ(InputClass(type), c.cls) << std::hex << c.code;
    }
    // Digits keep their digit bits for the word splitter; brackets their opening sign.
    BYTE type[8] = {};
    uc.GetUCCodeType(0, u'7', type);
    EXPECT_EQ(type[1] & 0x03, 0x03);
    uc.GetUCCodeType(0, u'(', type);
    EXPECT_EQ(type[4] & 0x02, 0x02);
    // A code's common code is its double-byte Shift_JIS code (the code kanji indexes hold),
    // else the code itself; a code outside the list has none.
    const std::pair<WORD, WORD> common[] = {
        {0x611B, 0x88A4}, {0x3042, 0x82A0}, {0xFF21, 0x8260}, {u'A', u'A'}, {0xE9, 0xE9}};
    for (const auto& [code, value] : common)
        EXPECT_EQ(uc.Unicode2CommonCode(code), value) << std::hex << code;
    EXPECT_EQ(uc.Unicode2CommonCode(0x4E20), 0xFFFF);
}

namespace {

constexpr WORD kFontFileAttr = 0x1; // a font file: its package starts at byte 0

/// The owner of the Unicode font file: its codes are Unicode.
class CUnicodeFontOwner : public CKTFileObject {
public:
    int IsUnicodeDictID(WORD) override { return 1; }
};

} // namespace

TEST(UCFontCli, LatinReplacementsKeyTypedTextAsTheLatinHeadwordsAreFolded) {
    // Typed text becomes the search key of the Latin headword indexes, which hold their words
    // folded to ASCII (vardelin-dictd: "café" is stored as CAFE, "Straße" as STRASSE).
    Scratch s;
    const std::string out = (s.dir / "uc.bin").string();
    const std::string common = "--font " IPA_GOTHIC " --codes 0x20-0x7E,0xA0-0x24F,0xFF01-0xFF5E "
                               "--char-types --common-codes --sjis -o " +
                               out;
    const struct {
        const char16_t* typed;
        const char* key;
    } cases[] = {{u"café", "CAFE"},   {u"Straße", "STRASSE"},
                 {u"naïve", "NAIVE"}, {u"Ærøskøbing", "AEROSKOBING"},
                 {u"Łódź", "LODZ"},   {u"plain", "PLAIN"}};
    for (const bool replacements : {false, true}) {
        SCOPED_TRACE(replacements ? "with replacements" : "without");
        ASSERT_EQ(RunTool(common + (replacements ? " --latin-replacements" : "")), 0);
        // The file as the unit's standard Unicode font, which the input analysis asks.
        CUnicodeFontOwner owner;
        CDataFileHost host;
        host.Add("font/uc.fnt", ReadAll(out), 4118, kFontFileAttr, &owner);
        host.Open();
        CFontDisplay* server = CFontDisplay::GetDefaultObject(host.project);
        server->ResetObject();
        for (const auto& c : cases) {
            BYTE key[502] = {};
            WORD cls = 0;
            host.project->CleanInputString(reinterpret_cast<const WCHAR*>(c.typed), key, &cls);
            EXPECT_EQ(cls, 1) << c.key;
            if (replacements || std::string(c.key) == "PLAIN")
                EXPECT_EQ(std::string(reinterpret_cast<char*>(key)), c.key);
            else // without replacement strings the letters outside ASCII give nothing
                EXPECT_NE(std::string(reinterpret_cast<char*>(key)), c.key);
        }
        // The full-width letters and digits stand for their ASCII partners; signs get none.
        WCHAR rep[10] = {};
        const std::pair<WCHAR, const char16_t*> full[] = {
            {0xFF21, u"A"}, {0xFF5A, u"z"}, {0xFF10, u"0"}, {0xFF01, u""}};
        for (const auto& [code, want] : full) {
            KTCode2RepStr(host.project, code, rep, 10);
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(rep)),
                      replacements ? std::u16string(want) : u"")
                << std::hex << int(code);
        }
        server->FreeObject();
    }
}
