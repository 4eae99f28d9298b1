// The demo unit's fonts as the program draws with them: the demo image
// (scripts/demo-unit, its bitmap fonts rendered from IPA Gothic by
// scripts/demo-bitmap-fonts, IPA Gothic itself as the outline font) is served by
// vardelin-unit, the engine connects and loads its dictionaries, and a line of
// mixed Japanese and Latin text is drawn through CCanvas with the
// Japanese-English dictionary's file number at three sizes. The screen must
// match a reviewed PNG in tests/demo/data pixel for pixel; on a mismatch the
// drawn screen is written to the build folder for review ("*.actual.png").
//
// Twice: with the outline font withheld (a zero file in its place, as a unit
// whose outline font cannot be opened), so the glyph server finds every glyph in
// the unit's bitmap font set (the primary file for codes up to 0x2FFF, the extra
// file above), against demo-unit-fonts.png; and with the outline font in place,
// which draws every character through the dictionary's Unicode map and the
// primary file's external-character table, against demo-unit-fonts-outline.png.
// The PNGs stay stable because the fonts come from Debian 12's
// fonts-ipafont-gothic through FreeType 2.12 (both pinned by scripts/setup); when
// either package changes, the glyphs may move and the PNGs are reviewed again
// (VARDELIN_UPDATE_PNG=1 writes the drawn screens over the committed ones).
//
// A last test makes the fonts again and finds the same bytes.
//
// Every code of every entry of the demo's dictionaries, as the engine decodes them, has a
// glyph of the unit's outline font (not the geta mark), except the characters that neither
// IPA Gothic nor DejaVu Sans has (FreeType says which) and those above the basic plane (the
// outline font's character map holds the basic plane); and every line copies (the codes'
// external-character entries) as the line's text in the dictionary's source, the text the
// dictd converter made of the dictd files. The program's fixed texts (no-match notice, idiom
// titles) read as written through the unit's standard font.
#include "DemoPng.h"
#include "DemoUnitFixture.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/DataMng.h"
#include "KTCommon/DictDataLayout.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/OutlineGlyphs.h"
#include "tools/DictBuilder.h"
#include "tools/FixedTexts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr WORD kJapaneseEnglishID = 0x0103;
constexpr COLORREF kWhite = 0x00FFFFFF, kBlack = 0x00000000;
constexpr int kWidth = 640, kHeight = 90;
const char* const kReviewed = VARDELIN_SOURCE_DIR "/tests/demo/data/demo-unit-fonts.png";
const char* const kReviewedOutline =
    VARDELIN_SOURCE_DIR "/tests/demo/data/demo-unit-fonts-outline.png";

/// The line: Latin, hiragana, katakana, kanji, Japanese and ASCII punctuation, a digit,
/// and a word underlined by the style codes 0xFF14 (style code 11) and 0xFF15 (its end).
/// (Display codes 0xFF00-0xFFFF are style and control codes, so the full-width forms of
/// Unicode cannot be text here.)
const char16_t kLine[] = u"日本語とEnglishの混在テキスト、\xFF14underline\xFF15「辞書」No.1";

class DemoUnitFonts : public demounit::DemoUnitFixture {
protected:
    /// Serves the demo image through a copy of its folders whose files are hard links
    /// to the image's (copies where links cannot be made), the outline font a zero file.
    void ServeWithoutOutlineFont() {
        const fs::path root = BuildDemoUnit();
        if (HasFatalFailure())
            return;
        const fs::path mirror = m_temp / "image";
        fs::remove_all(mirror);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const fs::path to = mirror / fs::relative(entry.path(), root);
            if (entry.is_directory()) {
                fs::create_directories(to);
                continue;
            }
            fs::create_directories(to.parent_path());
            std::error_code ec;
            fs::create_hard_link(entry.path(), to, ec);
            if (ec)
                fs::copy_file(entry.path(), to);
        }
        const fs::path outline = mirror / "e-dict/Data/MI/mfont.mbf";
        ASSERT_TRUE(fs::exists(outline));
        fs::remove(outline);
        std::ofstream(outline, std::ios::binary) << std::string(512, '\0');
        StartUnit();
    }

    /// Connects the engine to the served unit with its dictionaries loaded; the
    /// Japanese-English dictionary's file number.
    WORD ConnectJapaneseEnglish() {
        project->SetHistInfo(kthm::kHistPath, kthm::kHistSignature);
        project->SetMemoInfo(kthm::kMemoPath, kthm::kMemoSignature);
        EXPECT_EQ(project->ConnectUSB("QM27", 1), 1);
        EXPECT_EQ(KTSoftGuard(project, 0, [&] { return project->LoadDictionary(); }), 1);
        CKTDictionary* dict = project->GetDictionaryByDictID(kJapaneseEnglishID);
        if (!dict) {
            ADD_FAILURE() << "no Japanese-English dictionary";
            return 0xFFFF;
        }
        return dict->GetDictInfo()->m_FileMapNo;
    }

    /// Draws the line through the canvas at size indexes 0, 1 and 2.
    void DrawLine(CCanvas& canvas, WORD fileNo) {
        ASSERT_EQ(canvas.Create(kWidth, kHeight, 7), 1);
        canvas.SetBkColor(kWhite);
        canvas.SetCurrColor(kBlack);
        canvas.ClearScreen();
        int y = 4;
        for (DWORD size : {0u, 1u, 2u}) {
            canvas.MoveCursorTo(4, short(y));
            canvas.SetFontStyle(size);
            const int advance = KTSoftGuard(project, -1, [&] {
                return canvas.TextOutput(reinterpret_cast<const WORD*>(kLine), fileNo, size);
            });
            EXPECT_GT(advance, 0) << "size index " << size;
            EXPECT_LE(4 + advance, kWidth) << "size index " << size;
            y += CFontDisplay::GetFontHigh(size) + 8;
        }
        EXPECT_EQ(project->GetSoftExceptionState(), 0) << "no unit read failed";
    }

    /// The canvas equals the reviewed PNG pixel for pixel; on a mismatch the drawn screen
    /// goes to the build folder under `actualName`. VARDELIN_UPDATE_PNG=1 rewrites the PNG.
    void ExpectReviewed(CCanvas& canvas, const std::string& reviewedPath,
                        const std::string& actualName) {
        const std::vector<png_byte> drawn = Pixels(canvas);
        if (std::getenv("VARDELIN_UPDATE_PNG")) {
            ASSERT_TRUE(WritePng(reviewedPath, drawn, kWidth, kHeight));
            GTEST_SKIP() << "wrote " << reviewedPath << ": review it before committing";
        }
        int width = 0, height = 0;
        const std::vector<png_byte> reviewed = ReadPng(reviewedPath, &width, &height);
        const std::string actual = std::string(VARDELIN_BUILD_DIR "/") + actualName;
        if (reviewed != drawn || width != kWidth || height != kHeight) {
            WritePng(actual, drawn, kWidth, kHeight);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < drawn.size() && i < reviewed.size(); ++i)
                differ += drawn[i] != reviewed[i];
            ADD_FAILURE() << "the drawn line differs from " << reviewedPath << " (" << width
                          << " x " << height << ", " << differ << " of " << drawn.size()
                          << " colour bytes differ); the drawn screen is " << actual;
        } else {
            fs::remove(actual);
        }
    }
};

TEST_F(DemoUnitFonts, MixedLineMatchesTheReviewedPicture) {
    ServeWithoutOutlineFont();
    ASSERT_FALSE(HasFatalFailure());
    const WORD fileNo = ConnectJapaneseEnglish();
    ASSERT_FALSE(HasFatalFailure());

    // Every character of the line has a glyph of its own in the unit's fonts (none
    // drawn as the fallback code 97), at every size drawn.
    CFontDisplay* server = CFontDisplay::GetDefaultObject(project);
    for (DWORD size : {0u, 1u, 2u}) {
        DWORD style = size;
        for (const char16_t* p = kLine; *p; ++p) {
            if (server->ProcessFontStyleBoth(fileNo, *p, &style))
                continue;
            const unsigned code = *p;
            int w = 0, h = 0;
            server->GetFontInfo(fileNo, WORD(code), style, &w, &h);
            EXPECT_EQ(h, CFontDisplay::GetFontHigh(size)) << "code " << std::hex << code;
            const bool wide = code >= 0x3000;
            EXPECT_EQ(w * 2 > h, wide) << "code " << std::hex << code << " width " << std::dec << w;
        }
    }

    // The primary file's external-character table gives the line's codes up to 0x2FFF back
    // as their own code points.
    for (const char16_t* p = kLine; *p; ++p) {
        if (*p < 0x3000 && *p >= 0x20) {
            EXPECT_EQ(server->MapToUnicode(fileNo, WORD(*p), 0), *p)
                << "code " << std::hex << unsigned(*p);
        }
    }

    CCanvas canvas;
    DrawLine(canvas, fileNo);
    ExpectReviewed(canvas, kReviewed, "demo-unit-fonts.actual.png");
}

// With the unit's outline font in place the glyph server draws the line through it: the
// dictionary's Unicode map gives every code from 0x3000 up its own character (no geta
// mark 0x3013), the primary file's external-character table the codes below. The drawn
// line matches its own reviewed picture: every glyph in its cell, narrow letters and
// brackets with their left bearings.
TEST_F(DemoUnitFonts, MixedLineThroughTheOutlineFontGivesEveryCodeItsCharacter) {
    ServeDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const WORD fileNo = ConnectJapaneseEnglish();
    ASSERT_FALSE(HasFatalFailure());

    CFontDisplay* server = CFontDisplay::GetDefaultObject(project);
    for (const char16_t* p = kLine; *p; ++p) {
        if (*p >= 0xFF00 || *p < 0x20)
            continue;
        CMbfString str;
        if (*p >= 0x3000) {
            ASSERT_EQ(server->DispCodeToMbfString(&str, fileNo, WORD(*p)), 1)
                << "code " << std::hex << unsigned(*p);
            ASSERT_EQ(str.m_nCount, 1);
            EXPECT_EQ(str.m_pCodes[0], DWORD(*p)) << "code " << std::hex << unsigned(*p);
        } else {
            EXPECT_EQ(server->DispCodeToMbfString(&str, fileNo, WORD(*p)), 0)
                << "codes below 0x3000 are not in the map: code " << std::hex << unsigned(*p);
        }
        // The glyph is the outline font's (8-bit coverage), not a bitmap archive's.
        const TKTFontUnitInfo* glyph = server->GetFontData(fileNo, WORD(*p), 1);
        ASSERT_NE(glyph, nullptr) << "code " << std::hex << unsigned(*p);
        EXPECT_EQ(glyph->m_bBits, 8) << "code " << std::hex << unsigned(*p);
    }

    CCanvas canvas;
    DrawLine(canvas, fileNo);
    ExpectReviewed(canvas, kReviewedOutline, "demo-unit-fonts-outline.actual.png");
}

// The fonts are the same bytes at every build: made again from the same inputs into a
// fresh folder, each package equals the one the demo image holds.
TEST_F(DemoUnitFonts, FontsAreTheSameBytesAtEveryBuild) {
    const fs::path root = BuildDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const testsupport::TRun run =
        testsupport::RunProgram(VARDELIN_SOURCE_DIR "/scripts/demo-bitmap-fonts",
                                {(m_temp / "fonts").string(), VARDELIN_BUILD_DIR "/bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"S3StdFnt.bin", "S3UIFnt.bin", "S3PrjFnt.bin"}) {
        const std::string built = demounit::Slurp(root / "e-dict/Data" / name);
        EXPECT_GT(built.size(), 100000u) << name << " is a real package, not a placeholder";
        EXPECT_TRUE(built == demounit::Slurp(m_temp / "fonts" / name)) << name;
    }
}

/// The characters a UTF-16 text stands for, as the copy gives them: control codes (0xFF00
/// up, when `controls`), C0 and C1 controls (hidden digits among them) left out, the display
/// space a blank, the full-width forms a source writes at U+10FF00 up as themselves.
std::u32string CopiedText(const std::u16string& units, bool controls) {
    std::u32string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
            if (c >= 0x10FF00)
                c -= 0x100000;
        } else if (controls && c >= 0xFF00) {
            continue;
        }
        if (c == 1)
            c = ' ';
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            continue;
        out.push_back(c);
    }
    return out;
}

/// Whether IPA Gothic or DejaVu Sans, the fonts the demo's outline font is made of, has a
/// character.
class CFontCoverage {
public:
    CFontCoverage() {
        FT_Init_FreeType(&m_Lib);
        for (const char* path : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
            FT_Face face = nullptr;
            if (FT_New_Face(m_Lib, path, 0, &face) == 0)
                m_Faces.push_back(face);
        }
    }
    ~CFontCoverage() {
        for (FT_Face f : m_Faces)
            FT_Done_Face(f);
        FT_Done_FreeType(m_Lib);
    }
    std::size_t Fonts() const { return m_Faces.size(); }
    bool Has(std::uint32_t cp) const {
        for (FT_Face f : m_Faces)
            if (FT_Get_Char_Index(f, cp) != 0)
                return true;
        return false;
    }

private:
    FT_Library m_Lib = nullptr;
    std::vector<FT_Face> m_Faces;
};

class DemoUnitCodes : public demounit::DemoUnitFixture {};

// Every entry line of the three dictionaries: its codes draw their characters and copy as the
// source's text.
TEST_F(DemoUnitCodes, EveryCodeOfEveryEntryDrawsAndCopiesItsCharacter) {
    const fs::path work = ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    CFontDisplay* server = CFontDisplay::GetDefaultObject(project);
    CKTDecodeDict* dec = project->GetDecodeDict();
    const CFontCoverage coverage;
    ASSERT_EQ(coverage.Fonts(), 2u);
    const struct {
        WORD id;
        const char* source;
    } kDicts[] = {{0x0101, "gcide.src"}, {0x0102, "ej.src"}, {0x0103, "je.src"}};
    for (const auto& d : kDicts) {
        tools::dictbuild::TDictSource src;
        std::string error;
        ASSERT_TRUE(tools::dictbuild::ParseDictSource(demounit::Slurp(work / d.source), src, error))
            << d.source << ": " << error;
        CKTDictionary* dict = project->GetDictionaryByDictID(d.id);
        ASSERT_NE(dict, nullptr);
        const WORD fileNo = dict->GetDictInfo()->m_FileMapNo;
        ASSERT_EQ(dec->GetEntryTotal(fileNo), src.entries.size()) << d.source;
        std::vector<bool> held(0x10000, false); // the codes the entries hold (tens of millions)
        int wrongCopies = 0;
        std::size_t lines = 0;
        for (DWORD e = 0; e < src.entries.size(); ++e) {
            const auto& entry = src.entries[e];
            for (WORD l = 0; l < entry.lines.size(); ++l, ++lines) {
                WORD out[kt::dictfile::kLineRoom + 1] = {};
                dec->GetAbsLine(fileNo, e, l, out);
                std::u16string copied;
                for (const WORD* p = out; *p; ++p) {
                    if (*p >= 0xFF00 || (*p >= 0x80 && *p < 0xA0))
                        continue; // control codes and their hidden digits copy as nothing
                    held[*p] = true;
                    int n = 0;
                    const CCodeAttr* units = server->Dispcode2Unicode(fileNo, *p, &n);
                    if (!units || n == 0 || units[0].m_bFlag != 1)
                        copied.push_back(u'\u3013');
                    for (int u = 0; units && u < n && units[u].m_bFlag == 1; ++u)
                        copied.push_back(static_cast<char16_t>(units[u].m_wCode));
                }
                const std::u32string want = CopiedText(entry.lines[l].text, true);
                if (CopiedText(copied, false) != want && ++wrongCopies <= 5)
                    ADD_FAILURE() << d.source << " entry " << e << " line " << l
                                  << ": the copy differs from the source's text";
            }
        }
        EXPECT_EQ(wrongCopies, 0) << d.source << ": of " << lines << " lines";

        // The glyph of each code the entries hold, at the user's font size 1.
        std::vector<WORD> codes;
        for (std::uint32_t code = 0; code < held.size(); ++code)
            if (held[code])
                codes.push_back(static_cast<WORD>(code));
        std::vector<std::uint32_t> missing, unreachable;
        for (WORD code : codes) {
            if (code < 0x20 || code == 0xEF00 || code == 0xEF01)
                continue;
            CMbfString* str = server->DispCodeToMbfString(fileNo, code, 1);
            ASSERT_NE(str, nullptr);
            ASSERT_GE(str->m_nCount, 1) << std::hex << code;
            const DWORD point = str->m_pCodes[0];
            int n = 0;
            const CCodeAttr* units = server->Dispcode2Unicode(fileNo, code, &n);
            const std::u16string copy =
                units ? std::u16string(1, char16_t(units[0].m_wCode)) : u"\u3013";
            int advance = 0, cell = 0;
            const bool drawn =
                point != 0x3013 && server->GetFontInfoMbf(point, 1, &advance, &cell) == 0;
            if (drawn || (point == 0x3013 && copy == u"\u3013"))
                continue;
            (point <= 0xFFFF && coverage.Has(point) ? missing : unreachable).push_back(point);
        }
        EXPECT_TRUE(missing.empty()) << d.source << ": " << missing.size()
                                     << " characters the fonts have draw no glyph, the first U+"
                                     << std::hex << (missing.empty() ? 0 : missing[0]);
        // What no font of the demo has, or the outline font's map cannot reach, stays few.
        for (std::uint32_t cp : unreachable)
            EXPECT_TRUE(cp > 0xFFFF || !coverage.Has(cp)) << std::hex << cp;
        std::printf("%s: %zu codes in %zu lines; %zu characters no font of the demo draws\n",
                    d.source, codes.size(), lines, unreachable.size());
    }
    EXPECT_EQ(project->GetSoftExceptionState(), 0) << "no unit read failed";
}

// The program's fixed texts read as written: their codes, through the unit's standard font
// (where the no-match notice is drawn) and through a dictionary's file (the idiom titles),
// are the texts' characters, drawn by the outline font and copied as themselves.
TEST_F(DemoUnitCodes, FixedTextsReadAsWritten) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    CFontDisplay* server = CFontDisplay::GetDefaultObject(project);
    const WORD standard = project->FileID2No(0x1000);
    const WORD gcide = project->GetDictionaryByDictID(0x0101)->GetDictInfo()->m_FileMapNo;
    // The no-match notice as the entry pane draws it.
    const WORD notice[] = {0x0393, 0x0A6B, 0x00EA, 0x011C, 0x05A4, 0x0C2F, 0x00DD,
                           0x00D3, 0x011B, 0x010F, 0x00EC, 0x0124, 0x0003, 0};
    WCHAR text[64] = {};
    server->DispCodeToUnicodeString(standard, notice, text);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)),
              u"該当する候補がありません。");
    for (WORD fileNo : {standard, gcide})
        for (const auto& [code, cp] : tools::FixedTextCodes()) {
            EXPECT_EQ(server->MapToUnicode(fileNo, code, 0), cp) << std::hex << code;
            CMbfString* str = server->DispCodeToMbfString(fileNo, code, 1);
            ASSERT_TRUE(str && str->m_nCount == 1) << std::hex << code;
            EXPECT_EQ(str->m_pCodes[0], cp) << std::hex << code;
            int advance = 0, cell = 0;
            EXPECT_EQ(server->GetFontInfoMbf(cp, 1, &advance, &cell), 0) << std::hex << code;
        }
}

} // namespace
