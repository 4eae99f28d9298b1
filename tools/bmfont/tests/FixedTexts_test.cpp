// The program's fixed texts in the unit's compact JIS X 0208 numbering: the display-code
// strings the program and the engine draw (no-match notice, idiom titles, spelling hints)
// are the codes these texts give, and the fonts' table of fixed codes holds every one.
#include "tools/FixedTexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FixedTexts, TextsGiveTheProgramsDisplayCodes) {
    // The strings as the program and the engine hold them (code 1 is the display space).
    const struct {
        const char* text;
        std::vector<WORD> codes;
    } kCases[] = {
        {"該当する候補がありません。",
         {0x0393, 0x0A6B, 0x00EA, 0x011C, 0x05A4, 0x0C2F, 0x00DD, 0x00D3, 0x011B, 0x010F, 0x00EC,
          0x0124, 0x0003}},
        {"該当する単語がありません。",
         {0x0393, 0x0A6B, 0x00EA, 0x011C, 0x096A, 0x059B, 0x00DD, 0x00D3, 0x011B, 0x010F, 0x00EC,
          0x0124, 0x0003}},
        {"熟語：", {0x0754, 0x059B, 0x0007}},
        {"成句：", {0x084D, 0x04DA, 0x0007}},
        {"該当：", {0x0393, 0x0A6B, 0x0007}},
        {"原形：", {0x0565, 0x0512, 0x0007}},
        {"候補：", {0x05A4, 0x0C2F, 0x0007}},
        {"終止形：", {0x072F, 0x06A8, 0x0512, 0x0007}},
        {"入力該当：", {0x0AD1, 0x0D92, 0x0393, 0x0A6B, 0x0007}},
        // The colour dialog's preview: text, reference, selected text.
        {"文字", {0x0C03, 0x06C3}},
        {"参照先", {0x067B, 0x07AB, 0x0887}},
        {"選択文字", {0x08A7, 0x094D, 0x0C03, 0x06C3}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(tools::CompactJisCodes(c.text), c.codes) << c.text;
}

TEST(FixedTexts, CompactNumberingAtTheRowEdges) {
    const struct {
        std::uint32_t cp;
        WORD code;
    } kCases[] = {
        // Row 1: every cell; row 2: only its assigned cells (14 signs, then cell 26 on).
        {0x3000, 1},
        {0x30FB, 6},
        {0x25C6, 95},
        {0x2208, 109},
        {0x00B6, 146},
        {0x25EF, 147},
        // Row 3: the digits and letters, 148-163 being the hexadecimal digits 0-F.
        {0xFF10, 148},
        {0xFF21, 158},
        {0xFF26, 163},
        {0xFF5A, 209},
        // Rows 4-8: hiragana, katakana, Greek, Cyrillic, box drawing.
        {0x3041, 210},
        {0x3093, 292},
        {0x30A1, 293},
        {0x30F6, 378},
        {0x0391, 379},
        {0x03C9, 426},
        {0x0410, 427},
        {0x044F, 492},
        {0x2500, 493},
        {0x2542, 524},
        // Kanji: 94 a row from 608, row 47 ending at cell 51.
        {0x4E9C, 608},
        {0x5516, 609},
        {0x9662, 702},
        {0x8155, 608 + 31 * 94 + 50},
        {0x5F0C, 608 + 32 * 94},
        {0x7199, 608 + 68 * 94 + 5},
        // Not in JIS X 0208.
        {'A', 0},
        {0x00EA, 0},
        {0x1F600, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(tools::CompactJisCode(c.cp), c.code) << std::hex << c.cp;
}

TEST(FixedTexts, FontTableHoldsEveryCodeOfTheTexts) {
    const auto& codes = tools::FixedTextCodes();
    for (const std::string& text : tools::FixedTexts())
        for (WORD code : tools::CompactJisCodes(text)) {
            ASSERT_NE(code, 0) << text;
            EXPECT_EQ(codes.count(code), 1u) << text << " code " << code;
        }
    EXPECT_EQ(codes.at(0x0393), 0x8A72u); // 該
    EXPECT_EQ(codes.at(0x00EA), 0x3059u); // す
    EXPECT_EQ(codes.at(0x0007), 0xFF1Au); // ：
    EXPECT_EQ(codes.count(1), 0u) << "the display space stays the space";
    for (const auto& [code, cp] : codes)
        EXPECT_LT(code, 0x3000) << "the primary file's codes";
}

} // namespace
