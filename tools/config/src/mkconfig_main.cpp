// vardelin-mkconfig: builds the unit's configuration file from a readable INI
// description, for unit images.
//
//   vardelin-mkconfig [--plain] INPUT.ini OUTPUT.bin
//       the scrambled "edData/MI/ProjUnit.bin" (--plain: the unscrambled UTF-16LE
//       text, as an SD card's "ProjCard.bin" is stored)
//   vardelin-mkconfig --container OUTPUT.dat CARDNO=INPUT.ini ...
//       the PC-side card container "AllCard.dat"
//
// The description is UTF-8; line ends become CR LF. A description that is not
// a regular file, is larger than tools::kMaxDescriptionBytes, holds no section
// or has lines longer than the engine keeps (1023 units) is refused. The
// scrambled file is written only through tools::BuildUnitConfig, which checks
// that the engine cuts it where it was written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/FileIo.h"
#include "tools/ConfigWriter.h"

namespace {

constexpr const char* kName = "vardelin-mkconfig";

/// Reads and checks one description; false after saying why on standard error.
bool ReadText(const std::string& path, std::u16string& text) {
    std::string content, error;
    if (!tools::ReadDescriptionFile(path, content, error)) {
        tools::files::FileError(kName, path, error);
        return false;
    }
    text = tools::ConfigTextFromUtf8(content);
    if (tools::ConfigSectionCount(text) == 0) {
        std::fprintf(
            stderr,
            "%s: %s holds no section: a description needs a \"[NAME]\" line before its keys\n",
            kName, path.c_str());
        return false;
    }
    const std::vector<std::size_t> overlong = tools::OverlongConfigLines(text);
    for (std::size_t line : overlong) {
        std::fprintf(stderr, "%s: %s:%zu: line longer than 1023 units\n", kName, path.c_str(),
                     line);
    }
    return overlong.empty();
}

bool Write(const std::string& path, const tools::ByteVector& bytes) {
    std::string error;
    if (tools::WriteFileAtomically(path, bytes, error))
        return true;
    tools::files::FileError(kName, path, error);
    return false;
}

/// Lines of a text (a last line without a line end counts too).
std::size_t CountLines(std::u16string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++lines;
    }
    return lines + (!text.empty() && text.back() != u'\n' && text.back() != u'\r' ? 1 : 0);
}

int Container(const tools::cli::CApp& app, const std::string& output,
              const std::vector<std::string>& args) {
    if (args.empty())
        return tools::cli::UsageError(app, "--container: at least one CARDNO=INPUT is needed");
    std::vector<std::pair<std::uint16_t, std::u16string>> entries;
    std::string cards;
    for (const std::string& arg : args) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size())
            return tools::cli::UsageError(app, "CARDNO=INPUT: '" + arg +
                                                   "' is not a card number, '=' and a file");
        const std::string number = arg.substr(0, eq);
        char* end = nullptr;
        const unsigned long card = std::strtoul(number.c_str(), &end, 0);
        if (*end != 0 || number[0] == '-' || card == 0 || card > 0xFFFF)
            return tools::cli::UsageError(
                app, "CARDNO=INPUT: card number " + number + " in '" + arg +
                         "' not in range 1 to 65535 (decimal, or hexadecimal with 0x)");
        std::u16string text;
        if (!ReadText(arg.substr(eq + 1), text))
            return 1;
        entries.emplace_back(static_cast<std::uint16_t>(card), std::move(text));
        cards += (cards.empty() ? "" : ", ") + std::to_string(card);
    }
    const tools::ByteVector bytes = tools::BuildCardContainer(entries);
    if (!Write(output, bytes))
        return 1;
    std::printf("%s: wrote %s (%zu bytes): card container with card%s %s\n", kName, output.c_str(),
                bytes.size(), entries.size() == 1 ? "" : "s", cards.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    tools::cli::CApp app(
        "Builds the unit's configuration file from a readable INI description (UTF-8): "
        "the scrambled "
        "\"edData/MI/ProjUnit.bin\" of a unit image, the plain text of an SD card's "
        "\"ProjCard.bin\", "
        "or the PC-side card container \"AllCard.dat\".\n\n"
        "  vardelin-mkconfig [--plain] INPUT.ini OUTPUT.bin\n"
        "  vardelin-mkconfig --container OUTPUT.dat CARDNO=INPUT.ini ...\n",
        kName);
    app.Footer("A description is a regular file of at most " +
               std::to_string(tools::kMaxDescriptionBytes) +
               " bytes (4 MiB) holding at least one \"[SECTION]\" line; lines may hold at most "
               "1023 characters "
               "(UTF-16 units). Any line end is written as CR LF. The format is described in "
               "tools/README.md.");
    tools::cli::AddVersion(app);
    bool plain = false;
    std::string container;
    std::vector<std::string> args;
    tools::cli::COption plainOption = app.Flag(
        "--plain", plain, "Write the unscrambled UTF-16LE text (as an SD card's \"ProjCard.bin\")");
    app.Option("--container", container,
               "Write the card container \"AllCard.dat\" to this file instead")
        .TypeName("OUTPUT.dat")
        .Excludes(plainOption);
    app.Option("files", args,
               "INPUT.ini OUTPUT.bin; with --container: CARDNO=INPUT.ini ... (card numbers "
               "1 to 65535, decimal or 0x hexadecimal)")
        .TypeName("FILE");
    if (const int status = tools::cli::Parse(app, argc, argv); status >= 0)
        return status;

    if (!container.empty())
        return Container(app, container, args);
    if (args.size() != 2)
        return tools::cli::UsageError(app, "expected INPUT.ini and OUTPUT.bin, got " +
                                               std::to_string(args.size()) + " file name" +
                                               (args.size() == 1 ? "" : "s"));
    std::u16string text;
    if (!ReadText(args[0], text))
        return 1;
    const tools::ByteVector bytes =
        plain ? tools::ConfigPlainBytes(text) : tools::BuildUnitConfig(text);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: %s: found no layout that the engine reads back line for line\n",
                     kName, args[0].c_str());
        return 1;
    }
    if (!Write(args[1], bytes))
        return 1;
    // BuildUnitConfig puts an empty line (4 bytes) at each chunk cut the reader would miss.
    const std::size_t added = (bytes.size() - tools::ConfigPlainBytes(text).size()) / 4;
    std::printf("%s: wrote %s (%zu bytes): %s, %zu section%s, %zu lines", kName, args[1].c_str(),
                bytes.size(), plain ? "plain configuration text" : "scrambled unit configuration",
                tools::ConfigSectionCount(text), tools::ConfigSectionCount(text) == 1 ? "" : "s",
                CountLines(text));
    if (added != 0)
        std::printf(", %zu empty line%s put at chunk cuts", added, added == 1 ? "" : "s");
    std::printf("\n");
    return 0;
}
