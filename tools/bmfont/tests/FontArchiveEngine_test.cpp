// The archive reader over the engine: CProjectFontArchiveHost reading a built
// font file through the real block cache (an in-memory unit in place of the
// transport). Glyphs come back pixel-exact; the font files the unit lacks
// (secondary, extra, the SD card set: file number 0xFFFF) are skipped without
// a soft exception, and a dictionary file without a font item falls back to
// the standard font's code 97.
#include <gtest/gtest.h>

#include "DataFileTestSupport.h"
#include "KTCommon/FontArchive.h"
#include "tools/BitmapFontBuilder.h"

namespace {

TEST(FontArchiveEngine, BuiltFontFileThroughTheBlockCache) {
    tools::TBmPackage pkg;
    pkg.indexType = 1;
    tools::TBmSize size;
    size.sizeIndex = 1;
    size.cell = 16;
    std::map<WORD, tools::TBmGlyph> glyphs;
    for (WORD code : {WORD(0x21), WORD(97), WORD(0x2421)}) {
        tools::TBmGlyph g;
        g.width = 9 + code % 7;
        g.height = 16;
        g.rows.resize(g.Pitch() * 16);
        for (std::size_t i = 0; i < g.rows.size(); ++i)
            g.rows[i] = BYTE(code * 7 + i * 13);
        if (g.width % 8)
            for (int y = 0; y < 16; ++y)
                g.rows[std::size_t(y) * g.Pitch() + g.Pitch() - 1] &=
                    BYTE(0xFF << (8 - g.width % 8));
        glyphs[code] = g;
        size.glyphs[code].push_back({1, 9, g});
    }
    pkg.sizes.push_back(size);
    std::vector<BYTE> font;
    std::string error;
    ASSERT_TRUE(tools::BuildFontPackage(pkg, &font, &error)) << error;

    CDataFileHost host;
    const WORD fontNo = host.Add("/e-dict/font/std.fnt", font, 4096, 0x1); // a font file
    const WORD dictNo = host.Add("/e-dict/dict.dat", Bytes(4096, 0), 1);
    host.Open();
    CProjectFontArchiveHost engine(host.project);
    CFontArchive archive;
    archive.ResetObject(&engine);
    for (const auto& [code, g] : glyphs) {
        const TKTFontUnitInfo* r = archive.GetRomFontData(fontNo, code, 1);
        ASSERT_NE(r, nullptr) << code;
        ASSERT_EQ(r->m_wWidth, g.width);
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(0, std::memcmp(r->m_pBits + std::size_t(y) * r->m_wPitch,
                                     g.rows.data() + std::size_t(y) * g.Pitch(), g.Pitch()))
                << "code " << code << " row " << y;
    }
    // Absent font files are skipped; the dictionary file has no font item.
    EXPECT_EQ(archive.GetSlotFile(1), ktfont::NO_FILE);
    const TKTFontUnitInfo* r = archive.GetRomFontData(dictNo, 0x4E00, 1 | FONTSTYLE_SDSET);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_wWidth, glyphs[97].width);
    EXPECT_EQ(archive.GetRomFontData(ktfont::NO_FILE, 0x21, 1 | FONTSTYLE_ICON)->m_wWidth,
              glyphs[0x21].width);
    EXPECT_EQ(host.project->GetSoftExceptionState(), 0);
}

} // namespace
