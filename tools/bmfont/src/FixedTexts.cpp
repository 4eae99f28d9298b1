// The fixed texts and the compact JIS X 0208 numbering (see FixedTexts.h). A
// character's row and cell come from the C library's EUC-JP converter (two bytes
// 0xA1-0xFE: row and cell plus 0xA0); the non-kanji rows are then numbered over
// the cells JIS X 0208 assigns, which are listed below as runs per row.
#include "tools/FixedTexts.h"

#include <iconv.h>

#include <utility>

namespace tools {

namespace {

/// The assigned cells of the non-kanji rows 1-8, as runs {first, last}.
const std::vector<std::vector<std::pair<int, int>>>& AssignedCells() {
    static const std::vector<std::vector<std::pair<int, int>>> rows = {
        {{1, 94}},                                                   // row 1: signs
        {{1, 14}, {26, 33}, {42, 48}, {60, 74}, {82, 89}, {94, 94}}, // row 2: signs
        {{16, 25}, {33, 58}, {65, 90}},                              // row 3: digits, letters
        {{1, 83}},                                                   // row 4: hiragana
        {{1, 86}},                                                   // row 5: katakana
        {{1, 24}, {33, 56}},                                         // row 6: Greek
        {{1, 33}, {49, 81}},                                         // row 7: Cyrillic
        {{1, 32}},                                                   // row 8: box drawing
    };
    return rows;
}

constexpr WORD kFirstKanji = 608;

/// Row and cell (1-94) of a character in JIS X 0208; false when it has none.
bool RowCell(std::uint32_t cp, int* row, int* cell) {
    char in[4];
    std::size_t inLen = 0;
    if (cp < 0x80) {
        return false; // ASCII is single-byte in EUC-JP
    } else if (cp < 0x800) {
        in[0] = char(0xC0 | cp >> 6);
        in[1] = char(0x80 | (cp & 0x3F));
        inLen = 2;
    } else if (cp < 0x10000) {
        in[0] = char(0xE0 | cp >> 12);
        in[1] = char(0x80 | ((cp >> 6) & 0x3F));
        in[2] = char(0x80 | (cp & 0x3F));
        inLen = 3;
    } else {
        return false;
    }
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = inLen, ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || sizeof out - ol != 2 || out[0] < 0xA1 ||
        out[0] > 0xFE || out[1] < 0xA1 || out[1] > 0xFE)
        return false;
    *row = out[0] - 0xA0;
    *cell = out[1] - 0xA0;
    return true;
}

/// Code points of a UTF-8 text (malformed bytes are passed over).
std::vector<std::uint32_t> CodePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

} // namespace

const std::vector<std::string>& FixedTexts() {
    // The no-match notice of the entry pane and of the spelling check, the idiom and
    // phrase titles of the idiom pop-up, the spelling check's hint texts, and the three
    // lines of the colour dialog's preview (text, reference, selected text).
    static const std::vector<std::string> texts = {
        "該当する候補がありません。",
        "該当する単語がありません。",
        "熟語：",
        "成句：",
        "該当：",
        "原形：",
        "候補：",
        "終止形：",
        "入力該当：",
        "文字",
        "参照先",
        "選択文字",
    };
    return texts;
}

WORD CompactJisCode(std::uint32_t cp) {
    int row = 0, cell = 0;
    if (!RowCell(cp, &row, &cell))
        return 0;
    if (row >= 16)
        return static_cast<WORD>(kFirstKanji + (row - 16) * 94 + cell - 1);
    const auto& rows = AssignedCells();
    if (row > static_cast<int>(rows.size()))
        return 0;
    int code = 1;
    for (int r = 1; r <= row; ++r)
        for (const auto& [first, last] : rows[static_cast<std::size_t>(r - 1)]) {
            if (r == row && cell >= first && cell <= last)
                return static_cast<WORD>(code + cell - first);
            code += last - first + 1;
        }
    return 0;
}

std::vector<WORD> CompactJisCodes(const std::string& utf8) {
    std::vector<WORD> codes;
    for (std::uint32_t cp : CodePoints(utf8))
        codes.push_back(CompactJisCode(cp));
    return codes;
}

const std::map<WORD, std::uint32_t>& FixedTextCodes() {
    static const std::map<WORD, std::uint32_t> codes = [] {
        std::map<WORD, std::uint32_t> m;
        for (const std::string& text : FixedTexts())
            for (std::uint32_t cp : CodePoints(text))
                if (const WORD code = CompactJisCode(cp); code > 1)
                    m[code] = cp;
        return m;
    }();
    return codes;
}

} // namespace tools
