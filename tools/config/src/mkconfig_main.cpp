// vardelin-mkconfig: builds the unit's configuration file from a readable INI
// description, for unit images.
//
//   vardelin-mkconfig [--plain] INPUT.ini OUTPUT.bin
//       the scrambled "edData/MI/ProjUnit.bin" (--plain: the unscrambled UTF-16LE
//       text, as an SD card's "ProjCard.bin" is stored)
//   vardelin-mkconfig --container OUTPUT.dat CARDNO=INPUT.ini ...
//       the PC-side card container "AllCard.dat"
//
// The description is UTF-8; line ends become CR LF. Lines longer than the
// engine keeps (1023 units) are refused.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ConfigWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vardelin-mkconfig [--plain] INPUT.ini OUTPUT.bin\n"
                 "       vardelin-mkconfig --container OUTPUT.dat CARDNO=INPUT.ini ...\n");
    return 2;
}

bool ReadText(const std::string& path, std::u16string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vardelin-mkconfig: cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    text = tools::ConfigTextFromUtf8(content.str());
    const std::vector<std::size_t> overlong = tools::OverlongConfigLines(text);
    for (std::size_t line : overlong) {
        std::fprintf(stderr, "vardelin-mkconfig: %s:%zu: line longer than 1023 units\n", path.c_str(), line);
    }
    return overlong.empty();
}

bool Write(const std::string& path, const tools::ByteVector& bytes) {
    if (tools::WriteFileAtomically(path, bytes)) return true;
    std::fprintf(stderr, "vardelin-mkconfig: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--container") {
        if (args.size() < 3) return Usage();
        std::vector<std::pair<std::uint16_t, std::u16string>> entries;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::size_t eq = args[i].find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            const std::string number = args[i].substr(0, eq);
            char* end = nullptr;
            const unsigned long card = std::strtoul(number.c_str(), &end, 0);
            if (*end != 0 || card == 0 || card > 0xFFFF) {
                std::fprintf(stderr, "vardelin-mkconfig: bad card number in %s\n", args[i].c_str());
                return 2;
            }
            std::u16string text;
            if (!ReadText(args[i].substr(eq + 1), text)) return 1;
            entries.emplace_back(static_cast<std::uint16_t>(card), std::move(text));
        }
        return Write(args[1], tools::BuildCardContainer(entries)) ? 0 : 1;
    }
    bool plain = false;
    if (!args.empty() && args[0] == "--plain") {
        plain = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) return Usage();
    std::u16string text;
    if (!ReadText(args[0], text)) return 1;
    tools::ByteVector bytes = tools::ConfigPlainBytes(text);
    if (!plain) bytes = tools::ScrambleConfig(std::move(bytes));
    return Write(args[1], bytes) ? 0 : 1;
}
