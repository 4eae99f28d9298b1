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
#include "DemoPng.h"
#include "DemoUnitFixture.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/OutlineGlyphs.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

} // namespace
