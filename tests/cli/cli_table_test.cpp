// Every program's command line, the way users meet it: --help and --version
// answer on standard output with status 0; an unknown option, a missing value
// and a value out of range end with status 2 and a message on standard error
// that names the option (and the value and the allowed range); a missing file
// says why with the system's error text.
//
// A new program joins by adding its rows to kRows below and its target to
// VARDELIN_CLI_PROGRAMS in tests/CMakeLists.txt (so that it is built first).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

// Chooses which captured stream of a run is searched for the row's texts. The other stream must
// then come back empty, so a --help row also proves nothing went to standard error.
enum class EStream { Out, Err };

// One command and what it must produce. Rows run one after another in a single scratch folder, so
// a file one row writes (such as {dir}/o.bin) is still there for the rows after it.
struct TRow {
    const char* program;           // file name in the programs' folder
    std::vector<std::string> args; // "{dir}" stands for a scratch folder holding ok.ini and image/
    int status;                    // expected exit status
    // Each text is matched as a substring, in any order, after "{dir}" in it is expanded. A row
    // passes only when all of them are found.
    std::vector<std::string> says; // texts the message must hold
    EStream where;                 // where the message goes (the other stream stays empty)
};

// clang-format off
const TRow kRows[] = {
    // vardelin-unit
    {"vardelin-unit", {"--help"}, 0, {"Usage: vardelin-unit", "--root", "--unit-version", "--socket-dir"}, EStream::Out},
    {"vardelin-unit", {"--version"}, 0, {"vardelin-unit " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-unit", {"--root", "{dir}/image", "--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-unit", {"--root", "{dir}/image", "--index"}, 2, {"--index"}, EStream::Err},
    {"vardelin-unit", {"--root", "{dir}/image", "--index", "10000"}, 2, {"--index", "10000", "0 to 9999"}, EStream::Err},
    {"vardelin-unit", {"--root={dir}/image", "--delay-ms=600001"}, 2, {"--delay-ms", "600001", "0 to 600000"}, EStream::Err},
    {"vardelin-unit", {"--root", "{dir}/image", "--fail-after", "0"}, 2, {"--fail-after", "0", "1 to 2147483647"}, EStream::Err},
    {"vardelin-unit", {}, 2, {"--root"}, EStream::Err},
    {"vardelin-unit", {"--root", "{dir}/missing"}, 1, {"--root", "{dir}/missing", "No such file or directory"}, EStream::Err},
    {"vardelin-unit", {"--root", "{dir}/ok.ini"}, 1, {"--root", "Not a directory"}, EStream::Err},
    {"vardelin-unit", {"--root", "{dir}/image", "--socket-dir", "{dir}/no/such/parent"}, 1, {"{dir}/no/such/parent", "No such file or directory"}, EStream::Err},
    // vardelin-mkconfig
    {"vardelin-mkconfig", {"--help"}, 0, {"Usage: vardelin-mkconfig", "--container", "--plain", "4194304 bytes"}, EStream::Out},
    {"vardelin-mkconfig", {"--version"}, 0, {"vardelin-mkconfig " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkconfig", {"--no-such-option", "{dir}/ok.ini", "{dir}/o.bin"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkconfig", {"--container"}, 2, {"--container"}, EStream::Err},
    {"vardelin-mkconfig", {"--container", "{dir}/c.dat", "70000={dir}/ok.ini"}, 2, {"CARDNO", "70000", "1 to 65535"}, EStream::Err},
    {"vardelin-mkconfig", {"{dir}/ok.ini"}, 2, {"INPUT.ini and OUTPUT.bin"}, EStream::Err},
    {"vardelin-mkconfig", {"{dir}/missing.ini", "{dir}/o.bin"}, 1, {"{dir}/missing.ini", "No such file or directory"}, EStream::Err},
    {"vardelin-mkconfig", {"{dir}/ok.ini", "{dir}/o.bin"}, 0, {"wrote {dir}/o.bin"}, EStream::Out},
    // vardelin-bench-cache (every row ends before a benchmark would run)
    {"vardelin-bench-cache", {"--help"}, 0, {"Usage: vardelin-bench-cache", "--delay-ms", "--seconds"}, EStream::Out},
    {"vardelin-bench-cache", {"--version"}, 0, {"vardelin-bench-cache " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-bench-cache", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-bench-cache", {"--seconds"}, 2, {"--seconds"}, EStream::Err},
    {"vardelin-bench-cache", {"--read-bytes", "6657"}, 2, {"--read-bytes", "6657", "1 to 6656"}, EStream::Err},
    {"vardelin-bench-cache", {"--seconds=0"}, 2, {"--seconds", "0", "more than 0 and at most 86400"}, EStream::Err},
    {"vardelin-bench-cache", {"--delay-ms", "1", "--delay-ms", "-1"}, 2, {"--delay-ms", "-1", "0 to 600000"}, EStream::Err},
    // vardelin (the desktop program; no option with a value yet)
    {"vardelin", {"--help"}, 0, {"Usage: vardelin", "VARDELIN_UNIT_DIR", "/S adds a band", "/W copies the window", "desktop/README.md"}, EStream::Out},
    {"vardelin", {"--version"}, 0, {"vardelin " VARDELIN_VERSION}, EStream::Out},
    {"vardelin", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    // a script that cannot be read: its name and the reason, status 1
    {"vardelin", {"-T:{dir}/missing.txt", "/S"}, 1, {"vardelin: {dir}/missing.txt: No such file or directory"}, EStream::Err},
    // bytes that are no script: the line and the reason, before a window opens
    {"vardelin", {"-T:{dir}/bad.txt", "/S"}, 1, {"vardelin: {dir}/bad.txt: line 2: the byte 0x82 is not code page 932"}, EStream::Err},
    // vardelin-dumpview
    {"vardelin-dumpview", {"--help"}, 0, {"Usage: vardelin-dumpview", "--png-dir", "--frames", "--info"}, EStream::Out},
    {"vardelin-dumpview", {"--version"}, 0, {"vardelin-dumpview " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-dumpview", {"--no-such-option", "{dir}/ok.ini"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-dumpview", {}, 2, {"DUMP"}, EStream::Err},
    // an unknown option is the first mistake even when a required argument is missing too
    {"vardelin-dumpview", {"--bogus"}, 2, {"not expected: --bogus"}, EStream::Err},
    // stray arguments as written, the unknown option first
    {"vardelin-dumpview", {"{dir}/ok.ini", "one", "two", "--bogus"}, 2, {"not expected: --bogus one two\n"}, EStream::Err},
    {"vardelin-dictbuild", {"--bogus", "one", "{dir}/ok.ini", "{dir}/o.dat"}, 2, {"not expected: --bogus {dir}/o.dat\n"}, EStream::Err},
    {"vardelin-dumpview", {"{dir}/ok.ini", "--frames", "0-3"}, 2, {"--frames", "0-3"}, EStream::Err},
    {"vardelin-dumpview", {"{dir}/ok.ini", "--frames=4-2"}, 2, {"--frames", "4-2"}, EStream::Err},
    {"vardelin-dumpview", {"{dir}/missing.bin"}, 1, {"{dir}/missing.bin", "No such file or directory"}, EStream::Err},
    {"vardelin-dumpview", {"{dir}/ok.ini", "--info"}, 1, {"{dir}/ok.ini", "not a screen dump"}, EStream::Err},
    // vardelin-readfile (it has no option with a range)
    {"vardelin-readfile", {"--help"}, 0, {"Usage: vardelin-readfile", "--output", "--profile"}, EStream::Out},
    {"vardelin-readfile", {"--version"}, 0, {"vardelin-readfile " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-readfile", {"--no-such-option", "/x"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-readfile", {"/x", "--socket-dir"}, 2, {"--socket-dir"}, EStream::Err},
    {"vardelin-readfile", {}, 2, {"UNITPATH"}, EStream::Err},
    {"vardelin-readfile", {"--socket-dir={dir}/nosockets", "/x"}, 1, {"no unit answers"}, EStream::Err},
    {"vardelin-readfile", {"--socket-dir", "{dir}", "--output", "{dir}/no/such/out", "/x"}, 1, {"{dir}/no/such/out", "No such file or directory"}, EStream::Err},
    // vardelin-setup, vardelin-pack, uninstaller (the installer; no option with a range, and
    // no row may get as far as installing or uninstalling)
    {"vardelin-setup", {"--help"}, 0, {"Usage: vardelin-setup", "--dest", "--yes"}, EStream::Out},
    {"vardelin-setup", {"--version"}, 0, {"vardelin-setup " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-setup", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-setup", {"--dest"}, 2, {"--dest"}, EStream::Err},
    {"vardelin-pack", {"--help"}, 0, {"Usage: vardelin-pack", "OUTPUT"}, EStream::Out},
    {"vardelin-pack", {"--version"}, 0, {"vardelin-pack " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-pack", {"--no-such-option", "{dir}/o.cab", "{dir}/ok.ini"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-pack", {"{dir}/o.cab", "{dir}/missing"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-pack", {"{dir}/o.cab"}, 2, {"OUTPUT and at least one FILE"}, EStream::Err},
    {"uninstaller", {"--help"}, 0, {"Usage: uninstaller"}, EStream::Out},
    {"uninstaller", {"--version"}, 0, {"uninstaller " VARDELIN_VERSION}, EStream::Out},
    {"uninstaller", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    // vardelin-mkunit, vardelin-dictbuild, vardelin-mkoutline, vardelin-mkstroke (data builders)
    {"vardelin-mkunit", {"--help"}, 0, {"Usage: vardelin-mkunit", "DESCRIPTION", "OUTDIR"}, EStream::Out},
    {"vardelin-mkunit", {"--version"}, 0, {"vardelin-mkunit " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkunit", {"--no-such-option", "{dir}/ok.ini", "{dir}/out"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkunit", {"{dir}/missing", "{dir}/out"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-mkunit", {}, 2, {"DESCRIPTION"}, EStream::Err},
    {"vardelin-dictbuild", {"--help"}, 0, {"Usage: vardelin-dictbuild", "SOURCE", "--scheme"}, EStream::Out},
    {"vardelin-dictbuild", {"--version"}, 0, {"vardelin-dictbuild " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-dictbuild", {"--no-such-option", "{dir}/ok.ini", "{dir}/o.dat"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-dictbuild", {"{dir}/ok.ini", "{dir}/o.dat", "--scheme"}, 2, {"--scheme"}, EStream::Err},
    {"vardelin-dictbuild", {"{dir}/ok.ini", "{dir}/o.dat", "--scheme", "nope"}, 2, {"--scheme", "nope", "plain,segment,step"}, EStream::Err},
    {"vardelin-dictbuild", {"{dir}/missing", "{dir}/o.dat"}, 1, {"{dir}/missing"}, EStream::Err},
    {"vardelin-dictbuild", {"{dir}/ok.ini", "{dir}/o.dat", "--kanji-kind", "70000"}, 2, {"--kanji-kind", "70000"}, EStream::Err},
    // vardelin-entry
    {"vardelin-entry", {"--help"}, 0, {"Usage: vardelin-entry", "rules", "walk", "--socket-dir"}, EStream::Out},
    {"vardelin-entry", {"--version"}, 0, {"vardelin-entry " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-entry", {"--no-such-option", "rules", "--dict", "1"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-entry", {"rules", "--dict"}, 2, {"--dict"}, EStream::Err},
    {"vardelin-entry", {"walk", "--dict", "1", "--entry", "0", "--line", "70000"}, 2, {"--line", "70000"}, EStream::Err},
    {"vardelin-entry", {"--socket-dir={dir}/nosockets", "rules", "--dict", "1"}, 1, {"no unit answers"}, EStream::Err},
    {"vardelin-entry", {"--bogus"}, 2, {"not expected: --bogus"}, EStream::Err},
    {"vardelin-entry", {}, 2, {"one of: rules, walk, list, layout, hit, render, select, split"}, EStream::Err},
    // the picture's place is refused with the system's reason before the unit is asked
    {"vardelin-entry", {"--socket-dir={dir}/nosockets", "render", "--dict", "1", "--entry", "0", "--png", "{dir}/no/x.png"}, 1, {"{dir}/no/x.png: No such file or directory"}, EStream::Err},
    {"vardelin-entry", {"--socket-dir={dir}/nosockets", "list", "--dict", "1", "--input", "a", "--png", "{dir}/image"}, 1, {"{dir}/image: is a folder"}, EStream::Err},
    {"vardelin-entry", {"--socket-dir={dir}/nosockets", "select", "--dict", "1", "--entry", "0", "--from", "1,1", "--to", "2,2", "--png", "{dir}/ok.ini/x.png"}, 1, {"{dir}/ok.ini/x.png: Not a directory"}, EStream::Err},
    {"vardelin-dictd", {"--help"}, 0, {"Usage: vardelin-dictd", "INDEX", "--source", "--paragraphs"}, EStream::Out},
    {"vardelin-dictd", {"--version"}, 0, {"vardelin-dictd " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-dictd", {"--no-such-option", "--source", "{dir}/o.src", "{dir}/ok.ini", "{dir}/ok.ini"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-dictd", {"{dir}/ok.ini", "{dir}/ok.ini", "--source"}, 2, {"--source"}, EStream::Err},
    {"vardelin-dictd", {"--source", "{dir}/o.src", "{dir}/missing", "{dir}/ok.ini"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-mkoutline", {"--help"}, 0, {"Usage: vardelin-mkoutline", "--truetype", "--output"}, EStream::Out},
    {"vardelin-mkoutline", {"--version"}, 0, {"vardelin-mkoutline " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkoutline", {"--no-such-option", "-o", "{dir}/o.bin"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkoutline", {"{dir}/ok.ini", "--output"}, 2, {"--output"}, EStream::Err},
    {"vardelin-mkoutline", {"--record-kind", "round", "-o", "{dir}/o.bin"}, 2, {"--record-kind", "round"}, EStream::Err},
    {"vardelin-mkoutline", {"--truetype", "{dir}/missing", "-o", "{dir}/o.bin"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-mkoutline", {"--truetype", "{dir}/ok.ini", "-o", "{dir}/o.bin"}, 1, {"{dir}/ok.ini", "is not a TrueType or OpenType font"}, EStream::Err},
    {"vardelin-mkoutline", {"--help"}, 0, {"default: every glyph"}, EStream::Out},
    {"vardelin-mkstroke", {"--help"}, 0, {"Usage: vardelin-mkstroke", "source", "--append-to", "--output"}, EStream::Out},
    {"vardelin-mkstroke", {"--version"}, 0, {"vardelin-mkstroke " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkstroke", {"--no-such-option", "{dir}/ok.ini", "-o", "{dir}/o.bin"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkstroke", {"{dir}/ok.ini", "--output"}, 2, {"--output"}, EStream::Err},
    {"vardelin-mkstroke", {"{dir}/ok.ini", "--append-to", "{dir}/missing", "-o", "{dir}/o.bin"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-mkstroke", {"{dir}/missing", "-o", "{dir}/o.bin"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    // vardelin-mkfonttables
    {"vardelin-mkfonttables", {"--help"}, 0, {"Usage: vardelin-mkfonttables", "package", "extimage", "sjis-table"}, EStream::Out},
    {"vardelin-mkfonttables", {"--version"}, 0, {"vardelin-mkfonttables " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkfonttables", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkfonttables", {}, 2, {"subcommand"}, EStream::Err},
    {"vardelin-mkfonttables", {"package", "{dir}/ok.ini"}, 2, {"--output"}, EStream::Err},
    {"vardelin-mkfonttables", {"package", "{dir}/ok.ini", "--output"}, 2, {"--output"}, EStream::Err},
    {"vardelin-mkfonttables", {"extimage", "-o", "{dir}/o.bin"}, 2, {"DESCRIPTION"}, EStream::Err},
    {"vardelin-mkfonttables", {"package", "{dir}/missing", "-o", "{dir}/o.bin"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-mkfonttables", {"package", "{dir}/ok.ini", "-o", "{dir}/o.bin"}, 1, {"{dir}/ok.ini", "line 1", "unknown statement"}, EStream::Err},
    // vardelin-mkbmfont (bitmap font packages rendered from an outline font)
    {"vardelin-mkbmfont", {"--help"}, 0, {"Usage: vardelin-mkbmfont", "--font", "--range", "--head-type", "--output"}, EStream::Out},
    {"vardelin-mkbmfont", {"--version"}, 0, {"vardelin-mkbmfont " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkbmfont", {"--no-such-option", "-o", "{dir}/o.bin"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkbmfont", {"--font", "{dir}/ok.ini", "--output"}, 2, {"--output"}, EStream::Err},
    {"vardelin-mkbmfont", {"--font", "{dir}/ok.ini", "--head-type", "12", "-o", "{dir}/o.bin"}, 2, {"--head-type", "12", "0 to 9"}, EStream::Err},
    {"vardelin-mkbmfont", {"--font", "{dir}/ok.ini", "--index-type", "5", "-o", "{dir}/o.bin"}, 2, {"--index-type", "5", "0 to 4"}, EStream::Err},
    {"vardelin-mkbmfont", {"--font", "{dir}/missing", "--range", "0x2421:U+3041", "-o", "{dir}/o.bin"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    // vardelin-mkucfont (Unicode font files)
    {"vardelin-mkucfont", {"--help"}, 0, {"Usage: vardelin-mkucfont", "--codes", "--kind", "--output"}, EStream::Out},
    {"vardelin-mkucfont", {"--version"}, 0, {"vardelin-mkucfont " VARDELIN_VERSION}, EStream::Out},
    {"vardelin-mkucfont", {"--no-such-option", "-o", "{dir}/o.bin"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-mkucfont", {"--codes", "0x41"}, 2, {"--output"}, EStream::Err},
    {"vardelin-mkucfont", {"--codes", "0x41", "-o", "{dir}/o.bin"}, 2, {"--font"}, EStream::Err},
    {"vardelin-mkucfont", {"--codes", "0x41-zz", "-o", "{dir}/o.bin"}, 2, {"--codes", "0x41-zz"}, EStream::Err},
    {"vardelin-mkucfont", {"--kind", "plane2", "-o", "{dir}/o.bin"}, 2, {"--kind", "plane2"}, EStream::Err},
    {"vardelin-mkucfont", {"--sizes", "12,13", "-o", "{dir}/o.bin"}, 2, {"--sizes", "13"}, EStream::Err},
    {"vardelin-mkucfont", {"--codes", "0x41", "--glyph", "0x41=41", "-o", "{dir}/o.bin"}, 2, {"--glyph", "CODE[-LAST]=U+XXXX"}, EStream::Err},
    {"vardelin-mkucfont", {"--codes", "0x41", "--glyph", "0x42=U+41", "-o", "{dir}/o.bin"}, 2, {"--glyph", "66", "not one of --codes"}, EStream::Err},
    {"vardelin-mkucfont", {"--font", "{dir}/missing", "--codes", "0x41", "-o", "{dir}/o.bin"}, 1, {"{dir}/missing", "No such file"}, EStream::Err},
    {"vardelin-mkucfont", {"--font", "{dir}/ok.ini", "-o", "{dir}/o.bin"}, 2, {"--codes is required"}, EStream::Err},
    {"vardelin-mkucfont", {"-o", "{dir}/o.bin"}, 2, {"--codes is required"}, EStream::Err},
    {"vardelin-mkucfont", {"--tables", "{dir}/ok.ini", "-o", "{dir}/o.bin"}, 1, {"{dir}/ok.ini", "line 1"}, EStream::Err},
    // benchmarks
    {"vardelin-bench-datafile", {"--help"}, 0, {"Usage: vardelin-bench-datafile", "--entries"}, EStream::Out},
    {"vardelin-bench-datafile", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-bench-datafile", {"--rounds"}, 2, {"--rounds"}, EStream::Err},
    {"vardelin-bench-datafile", {"--rounds", "0"}, 2, {"--rounds", "0", "1 to 1000"}, EStream::Err},
    {"vardelin-bench-outline", {"--help"}, 0, {"Usage: vardelin-bench-outline", "--seconds"}, EStream::Out},
    {"vardelin-bench-outline", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-bench-outline", {"--seconds"}, 2, {"--seconds"}, EStream::Err},
    {"vardelin-bench-outline", {"--seconds=0"}, 2, {"--seconds", "0", "at most 86400"}, EStream::Err},
    {"vardelin-bench-outline", {"--font", "{dir}/missing"}, 1, {"{dir}/missing: No such file or directory"}, EStream::Err},
    {"vardelin-bench-bmfont", {"--help"}, 0, {"Usage: vardelin-bench-bmfont", "--head-types", "--seconds", "--image", "--no-server"}, EStream::Out},
    {"vardelin-bench-bmfont", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-bench-bmfont", {"--pixels", "200"}, 2, {"--pixels", "200", "8 to 96"}, EStream::Err},
    {"vardelin-bench-bmfont", {"--seconds=0"}, 2, {"--seconds", "0", "at most 86400"}, EStream::Err},
    {"vardelin-bench-bmfont", {"--font", "{dir}/image"}, 1, {"{dir}/image: is a folder"}, EStream::Err},
    {"vardelin-bench-mp3", {"--help"}, 0, {"Usage: vardelin-bench-mp3", "--rounds"}, EStream::Out},
    {"vardelin-bench-mp3", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-bench-mp3", {"--rounds"}, 2, {"--rounds"}, EStream::Err},
    {"vardelin-bench-mp3", {"--rounds", "1001"}, 2, {"--rounds", "1001", "1 to 1000"}, EStream::Err},
    {"vardelin-bench-search", {"--help"}, 0, {"Usage: vardelin-bench-search", "--prefixes", "--image"}, EStream::Out},
    {"vardelin-bench-search", {"--no-such-option"}, 2, {"--no-such-option"}, EStream::Err},
    {"vardelin-bench-search", {"--prefixes"}, 2, {"--prefixes"}, EStream::Err},
    {"vardelin-bench-search", {"--page", "125"}, 2, {"--page", "125", "1 to 124"}, EStream::Err},
    {"vardelin-bench-search", {"--image", "{dir}/missing"}, 1, {"{dir}/missing", "scripts/demo-unit"}, EStream::Err},
};
// clang-format on

std::string Expand(std::string text, const std::string& dir) {
    // Restarts the search from the front after each replacement until no "{dir}" is left. The 5 is
    // the length of "{dir}". For example, "{dir}/image" with dir "/tmp/vardelin-cli-ab12CD"
    // becomes "/tmp/vardelin-cli-ab12CD/image".
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    // The text was taken by value, so the row tables themselves keep their placeholders.
    return text;
}

} // namespace

// Runs every row of kRows against a fresh scratch folder that holds an empty folder image/, a
// small ini file ok.ini and a script bad.txt. Only the folder is removed at the end.
TEST(CommandLines, EveryProgramAnswersTheSameWay) {
    // mkdtemp rewrites the six X's in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/vardelin-cli-XXXXXX";
    // ASSERT ends the test here on failure, so no row ever runs with an unexpanded or nonexistent
    // {dir}.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // image/ serves the rows that need an existing folder, for example --root accepted, or a
    // folder refused where a file is wanted.
    fs::create_directory(dir + "/image");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any program reads it. ok.ini also serves as a non-folder in paths like
    // {dir}/ok.ini/x.png, which gives "Not a directory".
    std::ofstream(dir + "/ok.ini") << "[S]\nk = v\n";
    std::ofstream(dir + "/bad.txt") << "DICT(1)\nINPUT(\"\x82\x20\")\n";
    // Rows are not isolated: they share dir and its contents, and each runs in the order listed.
    for (const TRow& row : kRows) {
        std::vector<std::string> args;
        // The trace shows the unexpanded arguments, so a failure reads the same on every run even
        // though the folder name changes.
        std::string shown = row.program;
        for (const std::string& a : row.args) {
            args.push_back(Expand(a, dir));
            shown += " " + a;
        }
        // SCOPED_TRACE attaches the command line to every failure reported in this iteration of
        // the loop.
        SCOPED_TRACE(shown);
        // The program is taken from the build's binary folder by its bare name, and the expanded
        // arguments are passed as they are.
        const testsupport::TRun run =
            testsupport::RunProgram(std::string(VARDELIN_BIN_DIR "/") + row.program, args);
        // Standard error is printed on a status mismatch because it usually says why the program
        // stopped.
        EXPECT_EQ(run.status, row.status) << run.err;
        // With where == Out, message is standard output and other is standard error. With where ==
        // Err, it is the other way round.
        const std::string& message = row.where == EStream::Out ? run.out : run.err;
        const std::string& other = row.where == EStream::Out ? run.err : run.out;
        // Every expected text must be present. Texts for the same row can overlap or repeat; each
        // is checked on its own.
        for (const std::string& text : row.says)
            EXPECT_NE(message.find(Expand(text, dir)), std::string::npos) << message;
        // The stream not named by the row must be completely empty, not just free of the expected
        // texts.
        EXPECT_EQ(other, "");
        // Only failing rows need the "program: " prefix. rfind(prefix, 0) returns 0 exactly when
        // the message begins with the prefix, and npos otherwise.
        if (row.status != 0) {
            EXPECT_EQ(message.rfind(std::string(row.program) + ": ", 0), 0u)
                << "starts with the program's name";
        }
    }
    // The error_code overload keeps a failed cleanup from throwing and turning a passed test into
    // an error.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// Checks that both sweep scripts in the source tree parse options the way the programs do. The six
// rows run once for each script, which makes twelve runs.
TEST(CommandLines, TheSweepScriptsReadOptionsAsThePrograms) {
    // An unknown option is named as unknown wherever it stands; a value follows its option
    // or an '='. The rows end before a sweep would start: the programs' folder is empty.
    char pattern[] = "/tmp/vardelin-cli-XXXXXX";
    // The folder stays empty, so the last two rows, which point --bin at it, stop with "no
    // {dir}/vardelin" before any sweep starts.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // A local table. says is the exact start of standard error after "script: ", not a substring
    // that can appear anywhere.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } rows[] = {
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--jobs", "2", "--bogus"}, 2, "unknown option --bogus"},
        {{"--bogus=3"}, 2, "unknown option --bogus=3"},
        {{"--jobs"}, 2, "--jobs needs a value"},
        {{"--jobs=4", "--bin={dir}"}, 1, "no {dir}/vardelin"},
        {{"--jobs", "4", "--bin", "{dir}"}, 1, "no {dir}/vardelin"},
    };
    // Both scripts get identical rows, so a parsing difference between them shows up as a failure
    // on only one script name.
    for (const char* script : {"corrupt-sweep", "lost-unit-sweep"})
        for (const auto& row : rows) {
            std::vector<std::string> args;
            std::string shown = script;
            for (const std::string& a : row.args) {
                args.push_back(Expand(a, dir));
                shown += " " + a;
            }
            SCOPED_TRACE(shown);
            // Scripts run straight from the source folder, unlike the programs, which come from
            // the binary folder.
            const testsupport::TRun run = testsupport::RunProgram(
                std::string(VARDELIN_SOURCE_DIR "/scripts/") + script, args);
            EXPECT_EQ(run.status, row.status) << run.err;
            // Stricter than the program table: the expected text must follow the "script: " prefix
            // at once, with "{dir}" expanded, e.g. "corrupt-sweep: no
            // /tmp/vardelin-cli-ab12CD/vardelin".
            EXPECT_EQ(run.err.rfind(std::string(script) + ": " + Expand(row.says, dir), 0), 0u)
                << run.err;
        }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

namespace {

// The programs that take input files, each with the input in place of "{in}"; the rest of
// each command is good, so the input alone decides. "{good}" is good for the program.
struct TInputRow {
    // Bare program name, looked up in the binary folder by FileChecks::Run.
    const char* program;
    // Arguments with "{in}" marking the input under test and "{dir}" the fixture's folder. Every
    // other argument is valid, so a failure can only come from the input.
    std::vector<std::string> args;
    bool formatted; // whether a file of other bytes is refused (a packer takes any bytes)
};

// clang-format off
const TInputRow kInputRows[] = {
    {"vardelin-mkconfig", {"{in}", "{dir}/o.bin"}, true},
    {"vardelin-mkconfig", {"--container", "{dir}/o.bin", "1={in}"}, true},
    {"vardelin-mkunit", {"{in}", "{dir}/o.bin"}, true},
    {"vardelin-dictbuild", {"{in}", "{dir}/o.bin"}, true},
    {"vardelin-dictbuild", {"--headwords", "{in}", "{dir}/ok.src", "{dir}/o.bin"}, true},
    {"vardelin-dictd", {"--source", "{dir}/o.bin", "{in}", "{dir}/ok.dict"}, true},
    {"vardelin-dictd", {"--source", "{dir}/o.bin", "{dir}/ok.index", "{in}"}, true},
    {"vardelin-mkoutline", {"{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkoutline", {"--truetype", "{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkstroke", {"{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkstroke", {VARDELIN_SOURCE_DIR "/tools/outline/demo/stroke-demo.txt", "--append-to", "{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkbmfont", {"--font", "{in}", "--range", "0x2421:U+3041:3", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkucfont", {"--font", "{in}", "--codes", "0x41", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkucfont", {"--tables", "{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkfonttables", {"package", "{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-mkfonttables", {"extimage", "{in}", "-o", "{dir}/o.bin"}, true},
    {"vardelin-pack", {"{dir}/o.bin", "{in}"}, false},
    {"vardelin-dumpview", {"{in}", "--info"}, true},
};

// Commands that succeed, with the output in place of "{out}".
const std::vector<std::vector<std::string>> kOutputRows = {
    {"vardelin-mkconfig", "{dir}/ok.ini", "{out}"},
    {"vardelin-mkconfig", "--container", "{out}", "1={dir}/ok.ini"},
    {"vardelin-dictbuild", "{dir}/ok.src", "{out}"},
    {"vardelin-dictd", "--source", "{out}", "{dir}/ok.index", "{dir}/ok.dict"},
    {"vardelin-mkoutline", "--truetype", IPA_GOTHIC, "--count", "3", "-o", "{out}"},
    {"vardelin-mkstroke", VARDELIN_SOURCE_DIR "/tools/outline/demo/stroke-demo.txt", "-o", "{out}"},
    {"vardelin-mkbmfont", "--font", IPA_GOTHIC, "--range", "0x2421:U+3041:3", "-o", "{out}"},
    {"vardelin-mkucfont", "--font", IPA_GOTHIC, "--codes", "0x41", "--sizes", "12", "-o", "{out}"},
    {"vardelin-mkfonttables", "sjis-table", "-o", "{out}"},
    {"vardelin-pack", "{out}", "{dir}/ok.ini"},
};
// clang-format on

std::string Expand(std::string text, const std::string& dir, const std::string& in,
                   const std::string& out) {
    // Replaces "{in}" and then "{out}", then hands the result to the one-argument Expand for
    // "{dir}". For example, "1={in}" with in "/tmp/x/junk" becomes "1=/tmp/x/junk". An empty value
    // simply deletes its placeholder.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    // Runs last, so a "{dir}" left anywhere in the text is still replaced.
    return Expand(text, dir);
}

// Returns only the file-type bits, or 0 when lstat fails, e.g. for a missing path. lstat does not
// follow links, so a symlink reports S_IFLNK and not the type of its target. That lets the link
// check tell a replaced link from one written through.
mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Each TEST_F gets its own scratch folder from SetUp, with good inputs, one sample of each bad
// kind of input, and a fresh removal in TearDown.
class FileChecks : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-cli-files-XXXXXX";
        // A failing ASSERT in SetUp skips the test body, so no row runs without the folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir + "/folder");
        // Valid inputs that rows use as the "good" companion files. For example, the
        // vardelin-dictd rows pair ok.index with ok.dict, and the vardelin-dictbuild rows read
        // ok.src.
        std::ofstream(dir + "/ok.ini") << "[S]\nk = v\n";
        std::ofstream(dir + "/ok.src") << "entry\n1|hello\n";
        std::ofstream(dir + "/ok.index") << "hello\tA\tF\n";
        std::ofstream(dir + "/ok.dict") << "hello";
        // The explicit length of 10 keeps the bytes after the embedded NUL. The C-string
        // constructor would stop at the NUL and write only "junk".
        std::ofstream(dir + "/junk", std::ios::binary) << std::string("junk\0\x01\xff =\n", 10);
        // Opening a fifo for reading blocks until a writer appears. A program that opens it before
        // checking its type would hang, and the tests detect that through run.timedOut.
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
        // Larger than every program's bound, without taking the space.
        std::ofstream(dir + "/big");
        // (4 << 30) + 1 = 4294967297 bytes, one byte past 4 GiB. Resizing leaves a file of that
        // length without writing its contents.
        fs::resize_file(dir + "/big", (std::uintmax_t{4} << 30) + 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // command[0] is the program name and is not expanded. The rest is expanded with dir, in and
    // out. The extra argument 60 is passed on to RunProgram, and the tests read run.timedOut to
    // catch a program that blocks.
    testsupport::TRun Run(const std::vector<std::string>& command, const std::string& in,
                          const std::string& out) {
        std::vector<std::string> args;
        for (std::size_t i = 1; i < command.size(); ++i)
            args.push_back(Expand(command[i], dir, in, out));
        return testsupport::RunProgram(std::string(VARDELIN_BIN_DIR "/") + command[0], args, 60);
    }
    // Set in SetUp. Every path the tests build starts from it.
    std::string dir;
};

} // namespace

// Every input file goes through one check: a folder, a missing file, a fifo, a file of
// other bytes and an oversized file are each refused with status 1 and a message naming
// the file, without blocking and without writing the output.
TEST_F(FileChecks, EveryInputIsCheckedTheSameWay) {
    // name is the file under dir that is put in place of "{in}". says is the text the error must
    // contain.
    struct TCase {
        const char* name;
        const char* says;
    };
    // "missing" is never created. junk expects "", and find("") always returns 0, so junk is
    // checked only for status 1, the prefix and the file's name. Each format refuses it with its
    // own words.
    const TCase cases[] = {{"folder", "is a folder"},
                           {"missing", "No such file or directory"},
                           {"fifo", "is not a regular file"},
                           {"junk", ""},
                           {"big", "is larger than"}};
    for (const TInputRow& row : kInputRows) {
        for (const TCase& c : cases) {
            // A packer accepts any bytes, so the junk case does not apply to rows with formatted
            // == false.
            if (!row.formatted && std::string(c.name) == "junk")
                continue;
            const std::string in = dir + "/" + c.name;
            // The command is the program name followed by the row's arguments, still holding their
            // placeholders, which Run expands.
            std::vector<std::string> command{row.program};
            command.insert(command.end(), row.args.begin(), row.args.end());
            std::string shown;
            for (const std::string& a : command)
                shown += a + " ";
            // The trace names both the command and the input kind, because each row runs five (or
            // four) times.
            SCOPED_TRACE(shown + "with {in} = " + c.name);
            // These rows have no "{out}", so an empty output value changes nothing.
            const testsupport::TRun run = Run(command, in, "");
            EXPECT_FALSE(run.timedOut) << "blocked";
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err.rfind(std::string(row.program) + ": ", 0), 0u) << run.err;
            // The full path of the input must appear, not just the reason, so the user can tell
            // which of several inputs was refused.
            EXPECT_NE(run.err.find(in), std::string::npos) << "names the file: " << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            // Refusing the input must happen before the output is created.
            EXPECT_FALSE(fs::exists(dir + "/o.bin")) << "nothing written";
            // Removed even after a failed check, so one failure does not cascade into every later
            // case.
            fs::remove(dir + "/o.bin");
        }
    }
}

// Every output goes through one writer: a character device is written through (a full one
// says so), a fifo and a folder are refused and stay as they were, a link is replaced by
// the file and what it pointed to is untouched.
TEST_F(FileChecks, EveryOutputIsWrittenTheSameWay) {
    // Each succeeding command writes its output to five places in turn: /dev/full, /dev/null, the
    // fifo, the folder and a symlink.
    for (const auto& command : kOutputRows) {
        std::string shown;
        for (const std::string& a : command)
            shown += a + " ";
        SCOPED_TRACE(shown);
        // Writes to /dev/full fail with ENOSPC. The program must end with status 1 and the
        // system's text, and /dev/full must still be a character device afterwards.
        testsupport::TRun run = Run(command, "", "/dev/full");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("/dev/full: No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(TypeOf("/dev/full"), S_IFCHR);
        // A character device is written through, not replaced, so writing to /dev/null succeeds
        // and leaves the device as it was.
        run = Run(command, "", "/dev/null");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(TypeOf("/dev/null"), S_IFCHR);

        // Opening a fifo for writing blocks until a reader appears. The refusal must therefore
        // come from a type check made before opening, and the fifo must remain a fifo.
        run = Run(command, "", dir + "/fifo");
        EXPECT_FALSE(run.timedOut) << "blocked";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(dir + "/fifo: is not a regular file"), std::string::npos) << run.err;
        EXPECT_EQ(TypeOf(dir + "/fifo"), S_IFIFO);
        // A folder as output is refused by name, and it is left in place.
        run = Run(command, "", dir + "/folder");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(dir + "/folder: is a folder"), std::string::npos) << run.err;

        // Target gets the content "keep" before each command, and the check below proves that
        // content survived.
        std::ofstream(dir + "/target") << "keep";
        // The previous command left a regular file at link, and create_symlink throws if the path
        // already exists.
        fs::remove(dir + "/link");
        fs::create_symlink(dir + "/target", dir + "/link");
        run = Run(command, "", dir + "/link");
        EXPECT_EQ(run.status, 0) << run.err;
        // After the run, link must be a regular file: the writer replaced the link itself instead
        // of following it.
        EXPECT_EQ(TypeOf(dir + "/link"), S_IFREG);
        std::ifstream target(dir + "/target");
        // The file the link pointed to still reads "keep", so nothing was written through the
        // link.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "keep");
        // Any name containing ".tmp" left in the folder after the five runs counts as a temporary
        // file the writer did not clean up, whether the run succeeded or failed.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".tmp") != std::string::npos)
                left.push_back(e.path().string());
        // left.front() is only streamed when the expectation fails, and then left has at least one
        // entry.
        EXPECT_TRUE(left.empty()) << "no temporary file left: " << left.front();
    }
}
