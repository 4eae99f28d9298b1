// The demo unit's marks. The colour dialog's preview draws its five marks (two example marks,
// the explanation, pronunciation and enlargement marks) as special characters of the unit's
// special-character font (file 4119); the demo's font holds each as the IPA Gothic character
// that says what it marks, and the canvas must show that character's glyph, as FreeType
// renders it from the font, not the geta mark 〓. In full text, GCIDE's example references
// ("▸ex." and the block's address) are left out whole: the line that held one ends with its
// text ("run": "[1913 Webster]" before the example it points to).
#include "DemoUnitFixture.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTNodeMng.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTText.h"
#include "KTCommon/UserSetting.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

/// Ink of a glyph: the set pixels, moved so that the topmost row and leftmost column are 0.
using TInk = std::set<std::pair<int, int>>;

TInk Cropped(const std::vector<std::pair<int, int>>& pixels) {
    int top = 1 << 30, left = 1 << 30;
    for (const auto& [y, x] : pixels) {
        top = std::min(top, y);
        left = std::min(left, x);
    }
    TInk ink;
    for (const auto& [y, x] : pixels)
        ink.insert({y - top, x - left});
    return ink;
}

/// The character as FreeType renders it from the font at `px` pixels, 1-bit, hinted for
/// monochrome.
TInk FreeTypeInk(const char* font, char32_t c, int px) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    TInk ink;
    if (FT_Init_FreeType(&lib) != 0)
        return ink;
    if (FT_New_Face(lib, font, 0, &face) == 0) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index != 0 &&
            FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& bm = face->glyph->bitmap;
            std::vector<std::pair<int, int>> pixels;
            for (int y = 0; y < int(bm.rows); ++y)
                for (int x = 0; x < int(bm.width); ++x)
                    if (bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8)))
                        pixels.push_back({y, x});
            ink = Cropped(pixels);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return ink;
}

const char* const kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class DemoUnitMarks : public demounit::DemoUnitFixture {};

TEST_F(DemoUnitMarks, ColourPreviewMarksDrawTheirCharactersNotTheGeta) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    const WORD file = project->FileID2No(4119);
    ASSERT_NE(file, 0xFFFF);
    // The preview's style: Unicode (bit 31), special character (bit 16), 24 pixels.
    constexpr DWORD kStyle = 0x80010002;
    const TInk geta = FreeTypeInk(kIpaGothic, U'〓', 24);
    ASSERT_FALSE(geta.empty());
    const struct {
        WORD code;
        char32_t character;
    } kMarks[] = {
        {0xF857, U'例'}, {0xFE3B, U'▶'}, {0xF77B, U'解'}, {0xF9DD, U'♪'}, {0xC041, U'拡'}};
    for (const auto& mark : kMarks) {
        CCanvas canvas;
        ASSERT_EQ(canvas.Create(48, 32, 7), 1);
        canvas.SetBkColor(0x00FFFFFF);
        canvas.SetCurrColor(0);
        canvas.ClearScreen();
        // As the preview draws a mark: its cell cleared in the background colour, then the glyph.
        EXPECT_EQ(KTSoftGuard(project, 0,
                              [&] {
                                  canvas.MoveCursorTo(8, 4);
                                  canvas.CharMaskOutput(mark.code, kStyle, file, 0x00FFFFFF);
                                  canvas.MoveCursorTo(8, 4);
                                  canvas.CharOutput(mark.code, kStyle, file, 1);
                                  return 1;
                              }),
                  1);
        std::vector<std::pair<int, int>> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                if ((canvas.GetLCD()->GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    pixels.push_back({y, x});
        const TInk drawn = Cropped(pixels);
        const TInk expected = FreeTypeInk(kIpaGothic, mark.character, 24);
        ASSERT_FALSE(expected.empty());
        EXPECT_NE(drawn, geta) << std::hex << mark.code << ": the geta mark";
        EXPECT_EQ(drawn, expected)
            << std::hex << mark.code << " is not drawn as U+" << unsigned(mark.character);
    }
    EXPECT_EQ(project->GetSoftExceptionState(), 0);
}

TEST_F(DemoUnitMarks, FullTextLeavesExampleReferencesOutWhole) {
    ConnectDemoUnit();
    ASSERT_FALSE(HasFatalFailure());
    constexpr WORD kGcide = 0x0101;
    project->EnableAutoTest(); // the search runs at once
    const int fullText = project->SetFullTextMode(1);
    std::vector<std::u16string> rows;
    EXPECT_EQ(KTSoftGuard(project, 0,
                          [&] {
                              // GCIDE's first "run": the verb (v. i.).
                              project->SetActivedDict(kGcide, u"run", 0);
                              tagEntryInfo from;
                              std::memset(&from, 0xFF, sizeof from);
                              tagEntryInfo entry{};
                              if (project->GetActivedSearch()->GetNextRecord(&entry, &from, 1) != 1)
                                  return 0;
                              CKTCommText text(project);
                              text.InitFullText(&entry);
                              text.RequestTextGeometry(780, 4000, 1);
                              text.SetTextGeometry(780, 4000, 1);
                              if (text.Build() != 0)
                                  return 0;
                              // The shown text of each screen line (style, control and padding
                              // codes left out).
                              for (const tagTextDataNode* n = text.GetNodeMng()->m_pScrFirst; n;
                                   n = n == text.GetNodeMng()->m_pScrLast ? nullptr : n->pNext) {
                                  if ((n->wLinkFlag & TD_LNK_SCR_BEGIN) || rows.empty())
                                      rows.emplace_back();
                                  for (const WORD* c = n->wCodes; *c; ++c)
                                      if (*c < 0xFF00 && *c != 0xEF00 && *c != 0xEF01)
                                          rows.back() += *c == 1 ? u' ' : char16_t(*c);
                              }
                              return 1;
                          }),
              1);
    project->SetFullTextMode(fullText);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind(u"Run", 0), 0u) << "the entry of \"run\"";
    std::size_t example = 0;
    while (example < rows.size() && rows[example].find(u"As from a bear") == std::u16string::npos)
        ++example;
    ASSERT_LT(example, rows.size()) << "the example is shown in full text";
    ASSERT_GT(example, 0u);
    std::u16string before = rows[example - 1];
    while (!before.empty() && before.back() == u' ')
        before.pop_back();
    while (!before.empty() && before.front() == u' ')
        before.erase(0, 1);
    EXPECT_TRUE(before == u"[1913 Webster]")
        << "the line before the example ends with codes of its reference: "
        << std::string(before.begin(), before.end());
}

} // namespace
