// The Shift_JIS table generator: walks the double-byte codes of JIS rows 1-84
// (Shift_JIS 0x8140-0xEAA4, trail bytes 0x40-0xFC without 0x7F), keeps every
// code that glibc's CP932 converter assigns a character (in that range: JIS X
// 0208 and the NEC special row 13, 0x8740-0x879C), and checks the count and the
// last code against the table's fixed layout before writing it as C++ source.
#include "tools/SJisTableGen.h"

#include <iconv.h>

#include <cstdio>

namespace tools::fonttables {

long DecodeCp932(std::uint16_t code) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -1;
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    std::size_t inLeft = 2, outLeft = sizeof out;
    const std::size_t r = iconv(cd, &pin, &inLeft, &pout, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0 || sizeof out - outLeft != 2)
        return 0;
    return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8);
}

bool GenerateSJisTable(std::vector<std::uint16_t>& table, std::string& error) {
    table.assign(kSJisTableEntries, 0);
    if (DecodeCp932(0x8140) < 0) {
        error = "iconv has no CP932 converter";
        return false;
    }
    int n = 0;
    for (unsigned lead = 0x81; lead <= 0xEA; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue; // single-byte katakana
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
            if (code > 0xEAA4)
                break;
            if (DecodeCp932(code) > 0) {
                if (++n >= kSJisTableEntries)
                    break;
                table[static_cast<std::size_t>(n)] = code;
            }
        }
    }
    if (n != kSJisCodedEntries || table[kSJisCodedEntries] != 0xEAA4) {
        error = "CP932 assigns " + std::to_string(n) + " codes up to 0xEAA4, expected " +
                std::to_string(kSJisCodedEntries);
        return false;
    }
    for (int i = kSJisCodedEntries + 1; i <= kSJisCodedEntries + 7; ++i)
        table[static_cast<std::size_t>(i)] = 0x814E;
    return true;
}

std::string SJisTableSource(const std::vector<std::uint16_t>& table) {
    std::string s =
        "// The glyph server's fixed Shift_JIS table: entry 0 is 0; entries 1-6962 are the\n"
        "// Shift_JIS codes of JIS X 0208 and of the NEC special row 13 in ascending order;\n"
        "// 6963-6969 are 0x814E; the rest 0. Generated from iconv's code page 932 by\n"
        "// vardelin-mkfonttables sjis-table; do not edit by hand.\n"
        "#include \"SJisTable.h\"\n\n"
        "// clang-format off\n"
        "const WORD g_SJisTable[kSJisTableEntries] = {\n";
    char buf[16];
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i % 12 == 0)
            s += "   ";
        std::snprintf(buf, sizeof buf, " 0x%04X,", table[i]);
        s += buf;
        if (i % 12 == 11 || i + 1 == table.size())
            s += "\n";
    }
    s += "};\n// clang-format on\n";
    return s;
}

} // namespace tools::fonttables
