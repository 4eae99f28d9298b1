// Unit-image builder and the writers of the history, word-collection and
// user-dictionary list files (see tools/UnitImage.h).
#include "tools/UnitImage.h"

#include "KTCommon/HistMemoFormat.h"
#include "tools/ConfigWriter.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace tools {

namespace {

// Turns a text description of a unit into a TUnitImage, then writes that image out as a folder
// tree. The tree holds a unit configuration, placeholder card resource files, dictionary data,
// user-dictionary files and their list, history and word-collection files, and a device ID file.
// ParseUnitDescription fills the TUnitImage and refuses names that would leave the image;
// BuildUnitImage takes the result. BuildUnitImage has LayOutImage write everything into a
// temporary folder beside the target. It then renames that folder into place, or, when the target
// already has contents, hands it to CImageMove, which merges it in file by file and undoes its
// steps on failure.
constexpr const char* kDataPath = "Data";
/// The resource files a unit card of version 2 registers (default names, below DataPath).
constexpr const char* kCardFiles[] = {
    "HypnPick.bin", "S3StdFnt.bin", "S3UIFnt.bin",  "S3PrjFnt.bin", "MI/mfont.mbf",
    "UCFont.bin",   "UCSPFont.bin", "UCGBFont.bin", "MultiIdx.bin", "CPRT.bin"};

// Strips spaces, tabs and carriage returns at both ends, and a string of only those gives an empty
// one; " a b\r" gives b = 1 and e = 3, so three characters "a b".
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Reads decimal, or hexadecimal after a 0x/0X prefix, which stoull accepts in base 16. Empty text,
// an out-of-range value (stoull throws) or a value above max all fail; "0x1F" with max 0xFF gives
// 31, while "12abc" stops with used = 2 of 5 and fails.
bool Number(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty())
        return false;
    std::size_t used = 0;
    try {
        out = std::stoull(text, &used,
                          text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
    } catch (...) {
        return false;
    }
    // The sign test is needed because stoull takes "-1" and wraps it to the largest value, and
    // "+5" would also parse.
    return used == text.size() && text[0] != '-' && text[0] != '+' && out <= max;
}

bool ParseEntry(const std::string& value, TMkEntry& entry) {
    std::istringstream in(value);
    std::string id, no, line;
    in >> id >> no >> line;
    unsigned long long v = 0;
    if (!Number(id, 0xFFFF, v))
        return false;
    entry.dictID = static_cast<std::uint16_t>(v);
    if (!Number(no, 0xFFFFFFFF, v))
        return false;
    entry.entryNo = static_cast<std::uint32_t>(v);
    if (!line.empty()) {
        if (!Number(line, 0xFFFF, v))
            return false;
        entry.line = static_cast<std::uint16_t>(v);
    }
    std::string rest;
    // Any fourth word makes the line fail; only trailing white space may follow.
    return !(in >> rest);
}

// Decodes by lead byte: from 0xF0 four bytes, from 0xE0 three, from 0xC0 two, else one, and each
// following byte adds its low six bits. F0 9F 98 80 builds 0x1F600; minus 0x10000 that is 0xF600,
// which is split into 0xD800 + 0x3D and 0xDC00 + 0x200. A sequence cut short at the end uses only
// the bytes that are there.
std::u16string Utf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int n = 1;
        if (c >= 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            n = 2;
            cp = c & 0x1F;
        }
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Splits on either slash or backslash, then drops the last extension; "/a/b/User.dic" gives
// "User", and a name with no dot is kept whole.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Copies at most kTextTagBytes bytes and zero-fills the rest; a tag of exactly that length gets no
// terminating zero, and a longer one is cut.
void TagBytes(const std::string& tag, BYTE out[ktud::kTextTagBytes]) {
    std::memset(out, 0, ktud::kTextTagBytes);
    std::memcpy(out, tag.data(), std::min<std::size_t>(tag.size(), ktud::kTextTagBytes));
}

// A failure to create the parent folders is not reported itself; it shows up as the open failing.
// The stream state after write catches both a failed open and a short write.
bool WriteFile(const fs::path& path, const Bytes& bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

/// A unit path below the image root ("/a/b" -> root/a/b); empty for paths with "..".
fs::path InImage(const std::string& root, const std::string& unitPath) {
    // Empty and "." parts are skipped, so "//a/./b" maps like "/a/b". Since parts are only ever
    // appended to the root and any ".." gives an empty path, the result never rises above the
    // root, and callers treat empty as refusal.
    fs::path out(root);
    std::istringstream parts(unitPath);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return {};
        out /= part;
    }
    return out;
}

/// Section names separated by commas ("EJ, JE"); none of them empty.
bool IsSectionList(const std::string& value) {
    // getline drops a trailing empty part, so a trailing comma is tested apart: "EJ," would
    // otherwise pass. "EJ,,JE" fails on its empty middle part. `any` is tested first, so back() is
    // never reached on an empty value.
    std::istringstream parts(value);
    std::string part;
    bool any = false;
    while (std::getline(parts, part, ',')) {
        if (Trim(part).empty())
            return false;
        any = true;
    }
    return any && value.back() != ',';
}

/// A search-type keyword of the configuration.
bool IsSearchType(const std::string& value) {
    // The match is exact and case-sensitive against the five keywords.
    for (const char* type :
         {"NormalSearch", "PhraseSearch", "ExampleSearch", "JapExampleSearch", "RecordSearch"})
        if (value == type)
            return true;
    return false;
}

/// Whether a value can be a dictionary's icon label: 1 to 15 UTF-16 units (the icon table keeps
/// no more), without a double quote or a "//" (the configuration reader would cut it there) and
/// not a number (which the reader takes as an icon code, not a label).
bool IsIconLabel(const std::string& value) {
    // Counts UTF-16 units, so a character from 0x10000 up counts two toward the limit of 15.
    const std::size_t units = Utf16(value).size();
    if (units == 0 || units > 15 || value.find('"') != std::string::npos ||
        value.find("//") != std::string::npos)
        return false;
    // A value of only decimal digits, or of 0x/0X followed only by hex digits, counts as a number
    // and is refused. "12a" and "0xG1" pass as labels.
    const bool hex = value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::string digits = hex ? value.substr(2) : value;
    return digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
           std::string::npos;
}

/// Whether a value is a comma-separated list of codes 1-0xFFFF (decimal or 0x-hexadecimal),
/// as the configuration's code-string keys hold them.
bool IsCodeList(const std::string& value) {
    // Each part is trimmed of spaces. Hex needs a digit after the prefix (size > 2), and either
    // base allows at most five digits, so stoul can neither throw nor overflow here. The value
    // must then be 1 to 0xFFFF: "1, 0x20" passes; "0", "70000" and a lone "0x" (read as decimal)
    // fail.
    std::istringstream parts(value);
    std::string part;
    bool any = false;
    while (std::getline(parts, part, ',')) {
        const std::size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        if (a == std::string::npos)
            return false;
        part = part.substr(a, b - a + 1);
        const bool hex = part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
        const std::string digits = hex ? part.substr(2) : part;
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                std::string::npos)
            return false;
        const unsigned long v = std::stoul(digits, nullptr, hex ? 16 : 10);
        if (v == 0 || v > 0xFFFF)
            return false;
        any = true;
    }
    return any;
}

/// Whether a name from the description stays beneath the folder it is put in: relative,
/// its parts neither empty, "." nor "..", no backslash or control character.
bool IsPlainRelativeName(const std::string& name) {
    // "sub/EJ.dat" passes, while "a//b", "./a", "a/../b", "/a" and "a/" fail; DEL and backslash
    // are refused with the control characters.
    if (name.empty() || name.front() == '/' || name.back() == '/')
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\')
            return false;
    std::istringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

/// Moves a built image into a folder that already holds one, as one step that is undone
/// when it fails half-way. First every name is checked against what the folder holds (a
/// built folder needs a real folder or nothing there, a built file anything but a
/// folder), so that the usual failures change nothing. Then files are renamed beneath the
/// target's descriptors (a link found there is replaced, never followed); a file they
/// replace is first moved aside into `backup`, and every step is written down, so that a
/// step that still fails (the disk, a race) is followed by the earlier ones undone in
/// reverse order.
class CImageMove {
public:
    // `backup` is the folder that replaced files wait in; the caller keeps and closes it. `error`
    // is a reference to the caller's string, so that string must outlive the move.
    CImageMove(int backup, std::string& error) : m_backup(backup), m_error(error) {}
    // Closes every descriptor Keep recorded: the two given to Run plus two for each subfolder
    // Check or Move entered, all held until here.
    ~CImageMove() {
        for (int fd : m_fds)
            ::close(fd);
    }
    // A copy would close the same descriptors a second time.
    CImageMove(const CImageMove&) = delete;
    CImageMove& operator=(const CImageMove&) = delete;

    /// Moves the folder `from` into `to` (descriptors owned by the move from here on);
    /// false with the error set, everything undone.
    bool Run(int from, int to, const std::string& shown) {
        // Both descriptors are recorded before anything can fail, so they are closed on every
        // path. Check runs over the whole tree before anything changes; only a failure inside Move
        // needs Undo.
        Keep(from);
        Keep(to);
        if (!Check(from, to, shown))
            return false;
        if (Move(from, to, shown))
            return true;
        Undo();
        return false;
    }

private:
    // Made is a folder created in the target, undone by removing it. Renamed is a built file moved
    // into a free name. Replaced is the same, except that the target's earlier file went into the
    // backup folder under `aside`.
    enum class EStep { Made, Renamed, Replaced };
    struct TStep {
        EStep kind;
        // The descriptors `name` is relative to; Keep holds them open until destruction, so Undo
        // can still use them.
        int from, to;
        std::string name, aside;
    };

    // Returns its argument so that a call can wrap openat directly; negative descriptors are not
    // recorded.
    int Keep(int fd) {
        if (fd >= 0)
            m_fds.push_back(fd);
        return fd;
    }
    // Uses the current errno, so callers set it or keep it untouched before calling.
    bool Fail(const std::string& what) {
        m_error = what + ": " + std::strerror(errno);
        return false;
    }
    /// The names in a folder; false (errno set) when it cannot be read, so that a folder
    /// never passes for an empty one.
    static bool Names(int dirFd, std::vector<std::string>& names) {
        names.clear();
        // A descriptor of its own (a dup would share the read position with `dirFd`).
        const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // On success fdopendir takes over fd, so only the failure path closes it by hand. errno is
        // saved around that close so the message names the open's failure.
        DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!dir) {
            const int saved = errno;
            if (fd >= 0)
                ::close(fd);
            errno = saved;
            return false;
        }
        // readdir returns null both at the end and on error, told apart only by errno, so errno is
        // cleared first and saved before closedir can change it.
        errno = 0;
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        const int saved = errno;
        closedir(dir);
        errno = saved;
        return saved == 0;
    }
    /// One entry of a built folder and what the target holds under its name.
    struct TEntry {
        // `where` is the path shown in messages. `built` and `there` come from fstatat without
        // following links, so a link counts as a non-folder. `present` says whether the target
        // holds anything under the name.
        std::string name, where;
        struct stat built {};
        struct stat there {};
        bool present = false;
    };
    /// The entries of a built folder; false (the error set) when one cannot be read.
    bool Entries(int from, int to, const std::string& shown, std::vector<TEntry>& out) {
        out.clear();
        std::vector<std::string> names;
        if (!Names(from, names))
            return Fail("cannot read the built image at " + shown);
        for (const std::string& name : names) {
            TEntry e;
            e.name = name;
            e.where = shown + "/" + name;
            if (fstatat(from, name.c_str(), &e.built, AT_SYMLINK_NOFOLLOW) != 0)
                return Fail("cannot read the built image at " + e.where);
            // A negative target descriptor counts as holding nothing.
            e.present = to >= 0 && fstatat(to, name.c_str(), &e.there, AT_SYMLINK_NOFOLLOW) == 0;
            out.push_back(std::move(e));
        }
        return true;
    }
    /// Opens a built folder and the target's folder of its name (never through a link);
    /// false (the error set) when either cannot be opened.
    bool Enter(int from, int to, const std::string& name, const std::string& where, int& sub,
               int& target) {
        // Both sides are opened even when the first fails, and Keep records whichever succeeded.
        // O_NOFOLLOW on the target side makes a link where a folder should be fail the open
        // instead of leading elsewhere.
        sub = Keep(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        target = Keep(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return (sub >= 0 && target >= 0) || Fail("cannot put " + where + " in place");
    }
    // Makes the same reads Move will make. A name present on both sides must be a folder on both
    // or a non-folder on both. A built folder "e-dict" facing a target file, or a target link,
    // fails with ENOTDIR. A built file facing a target link passes, and Move later replaces the
    // link itself.
    bool Check(int from, int to, const std::string& shown) {
        std::vector<TEntry> entries;
        if (!Entries(from, to, shown, entries))
            return false;
        for (const TEntry& e : entries) {
            if (!e.present)
                continue;
            if (S_ISDIR(e.built.st_mode) != S_ISDIR(e.there.st_mode)) {
                errno = S_ISDIR(e.built.st_mode) ? ENOTDIR : EISDIR;
                return Fail("cannot put " + e.where + " in place");
            }
            int sub = -1, target = -1;
            if (S_ISDIR(e.built.st_mode) &&
                (!Enter(from, to, e.name, e.where, sub, target) || !Check(sub, target, e.where)))
                return false;
        }
        return true;
    }
    // Lists the built folder again and walks it in the same way as Check. A built folder gets a
    // new 0755 folder in the target when its name is free, recorded as Made before its contents,
    // and its contents are moved by recursion; the emptied built folder stays in the temporary
    // tree. A file or link takes the target's name, after whatever held that name has been moved
    // aside.
    bool Move(int from, int to, const std::string& shown) {
        std::vector<TEntry> entries;
        if (!Entries(from, to, shown, entries))
            return false;
        for (const TEntry& e : entries) {
            const std::string& name = e.name;
            const std::string& where = e.where;
            const bool present = e.present;
            if (S_ISDIR(e.built.st_mode)) {
                if (!present) {
                    if (mkdirat(to, name.c_str(), 0755) != 0)
                        return Fail("cannot put " + where + " in place");
                    m_steps.push_back({EStep::Made, -1, to, name, ""});
                }
                int sub = -1, target = -1;
                if (!Enter(from, to, name, where, sub, target) || !Move(sub, target, where))
                    return false;
                continue;
            }
            std::string aside;
            if (present) {
                // Names the file set aside after the current step count, which only grows, so
                // names never clash; the third recorded step would file the old file as "2".
                aside = std::to_string(m_steps.size());
                if (renameat(to, name.c_str(), m_backup, aside.c_str()) != 0)
                    return Fail("cannot put " + where + " in place");
            }
            if (renameat(from, name.c_str(), to, name.c_str()) != 0) {
                const int saved = errno;
                // Puts the set-aside file back at once and restores errno, so this half-done step
                // needs no record for Undo.
                if (present)
                    renameat(m_backup, aside.c_str(), to, name.c_str());
                errno = saved;
                return Fail("cannot put " + where + " in place");
            }
            // Recorded only after both renames have succeeded.
            m_steps.push_back({present ? EStep::Replaced : EStep::Renamed, from, to, name, aside});
        }
        return true;
    }
    // Goes newest first, so a Made folder is removed only after the files moved into it have gone
    // back out. A renamed file returns to its built folder, and for a Replaced step the backup
    // copy then regains its name. Results are ignored; anything left in the backup folder is
    // reported by BuildUnitImage.
    void Undo() {
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
            const char* name = step->name.c_str();
            if (step->kind == EStep::Made) {
                unlinkat(step->to, name, AT_REMOVEDIR);
                continue;
            }
            renameat(step->to, name, step->from, name);
            if (step->kind == EStep::Replaced)
                renameat(m_backup, step->aside.c_str(), step->to, name);
        }
        m_steps.clear();
    }

    // Not recorded in m_fds, so the move never closes it.
    int m_backup;
    std::string& m_error;
    // Every descriptor the destructor closes.
    std::vector<int> m_fds;
    // Completed steps in order, for Undo to reverse.
    std::vector<TStep> m_steps;
};

/// A search language line: NAME [SEARCHNO].
bool ParseLanguage(const std::string& value, TMkDictionary::TLanguage& lang) {
    // At most three words are read. The name must be one of the four uppercase keywords, and a
    // third word fails. A number up to 0xFFFF sets searchNo; without one, searchNo keeps what lang
    // held. "KANJI 3" gives KANJI and 3.
    std::istringstream in(value);
    std::string number, rest;
    in >> lang.name >> number >> rest;
    static const char* const kNames[] = {"ENGLISH", "JAPANESE", "KANJI", "KOREAN"};
    if (std::find(std::begin(kNames), std::end(kNames), lang.name) == std::end(kNames) ||
        !rest.empty())
        return false;
    unsigned long long n = 0;
    if (!number.empty()) {
        if (!Number(number, 0xFFFF, n))
            return false;
        lang.searchNo = static_cast<std::uint16_t>(n);
    }
    return true;
}

} // namespace

// Reads line by line: blank and '#' lines are skipped, a bracketed line opens a section, and any
// other line is KEY = VALUE for the latest section. After the text come cross-checks that name no
// line: every user dictionary has a path, every dictionary a nonzero id and a plain file name,
// every searched section exists, and no user-dictionary path leaves the image.
bool ParseUnitDescription(std::string_view text, TUnitImage& out, std::string& error) {
    // Everything returns to its default, baseDir included, so a value wanted there must be set
    // after parsing.
    out = TUnitImage{};
    std::string section;
    std::istringstream in{std::string(text)};
    std::string raw;
    // lineNo counts every raw line, blank and comment lines included, so messages match the file.
    for (int lineNo = 1; std::getline(in, raw); ++lineNo) {
        const std::string line = Trim(raw);
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        // '#' starts a comment only at the start of a trimmed line; later in a line it is part of
        // the value.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("unterminated section");
            // "[dictionary EJ]" gives section "EJ", name "EJ" and file "EJ.dat". Afterwards the
            // section becomes "dictionary", so keys go to the newest entry. A bare "[dictionary]"
            // has no space after the word, so it fails as unknown. A repeated [history] or [memo]
            // emplaces a fresh empty list, dropping earlier entries. [card] creates nothing, and a
            // second [card] sets the same fields.
            section = Trim(line.substr(1, line.size() - 2));
            if (section.rfind("dictionary ", 0) == 0) {
                TMkDictionary d;
                d.section = Trim(section.substr(11));
                if (d.section.empty())
                    return fail("dictionary without a section name");
                d.name = d.section;
                d.file = d.section + ".dat";
                out.dictionaries.push_back(d);
                section = "dictionary";
            } else if (section == "userdict") {
                out.userDicts.emplace_back();
            } else if (section == "history") {
                out.history.emplace();
            } else if (section == "memo") {
                out.memo.emplace();
            } else if (section != "card") {
                return fail("unknown section [" + section + "]");
            }
            continue;
        }
        // Splits at the first '=' only, so a value may hold '='; an empty value reaches the checks
        // as "".
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected KEY = VALUE");
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        unsigned long long n = 0;
        // Leaves the result in n for the branch that called it.
        auto num = [&](unsigned long long max) { return Number(value, max, n); };
        // A known key with a bad value falls through the else-if chain to the same message as an
        // unknown key. "number = 0xFFFF" fails num(0xFFFE) and reports "bad card key or value:
        // number".
        if (section == "card") {
            if (key == "name")
                out.cardName = value;
            else if (key == "number" && num(0xFFFE))
                out.cardNo = static_cast<std::uint16_t>(n);
            else if (key == "device")
                out.deviceID = value;
            else if (key == "menu") {
                // Replaces any earlier list, one value of 0 to 99 per word; "1 5 12" gives {1, 5,
                // 12}.
                out.menuSel.clear();
                std::istringstream words(value);
                for (std::string w; words >> w;) {
                    if (!Number(w, 99, n))
                        return fail("bad menu selection: " + w);
                    out.menuSel.push_back(static_cast<unsigned>(n));
                }
            } else
                return fail("bad card key or value: " + key);
        } else if (section == "dictionary") {
            // back() exists, since the section becomes "dictionary" only right after a push.
            // `lang` is fresh for each line. size allows up to 64u << 20 = 67,108,864.
            TMkDictionary& d = out.dictionaries.back();
            TMkDictionary::TLanguage lang;
            if (key == "id" && num(0xFFFE))
                d.id = static_cast<std::uint16_t>(n);
            else if (key == "name")
                d.name = value;
            else if (key == "file" && IsPlainRelativeName(value))
                d.file = value;
            else if (key == "size" && num(64u << 20))
                d.size = static_cast<std::uint32_t>(n);
            else if (key == "list" && num(1))
                d.selectList = static_cast<int>(n);
            else if (key == "data" && !value.empty())
                d.data = value;
            else if (key == "language" && ParseLanguage(value, lang))
                d.languages.push_back(lang);
            else if (key == "example-code" && IsCodeList(value))
                d.exampleCodes = value;
            else if (key == "multi" &&
                     (value == "SingleDict" || value == "MultiCards" || value == "MultiDicts"))
                d.multi = value;
            else if (key == "search" && IsSectionList(value))
                d.searchList = value;
            else if (key == "type" && IsSearchType(value))
                d.searchType = value;
            else if (key == "multi-index" && num(1))
                d.multiIndex = static_cast<int>(n);
            else if (key == "full-text" && num(0xFFFF))
                d.fullText = static_cast<std::uint16_t>(n);
            else if (key == "icon" && IsIconLabel(value))
                d.icon = value;
            else
                return fail("bad dictionary key or value: " + key);
        } else if (section == "userdict") {
            // back() exists, since the section is "userdict" only after an emplace. The tag limit
            // counts bytes, not characters, and the path must start with '/'.
            TMkUserDict& u = out.userDicts.back();
            if (key == "path" && !value.empty() && value[0] == '/')
                u.path = value;
            else if (key == "id" && num(0xFFFF))
                u.id = static_cast<std::uint16_t>(n);
            else if (key == "tag" && value.size() <= ktud::kTextTagBytes)
                u.tag = value;
            else if (key == "blocks" && num(0xFFFF))
                u.blocks = static_cast<std::uint16_t>(n);
            else if (key == "attribute" && num(0xFF))
                u.attributeByte = static_cast<std::uint8_t>(n);
            else if (key == "kind" && num(0xFF))
                u.kind = static_cast<std::uint8_t>(n);
            else if (key == "kept" && num(1))
                u.keptAside = n == 1;
            else if (key == "file" && num(1))
                u.writeFile = n == 1;
            else if (key == "data" && !value.empty())
                u.data = value;
            else
                return fail("bad userdict key or value: " + key);
        } else if (section == "history" || section == "memo") {
            // The optional was emplaced when the header was read, so it can be dereferenced;
            // entries keep the order of their lines.
            TMkEntry entry;
            if (key != "entry" || !ParseEntry(value, entry))
                return fail("expected entry = DICTID ENTRYNO [LINE]");
            (section == "history" ? *out.history : *out.memo).push_back(entry);
        } else {
            // A key before any header meets an empty section.
            return fail("key outside a section");
        }
    }
    for (const TMkUserDict& u : out.userDicts) {
        if (u.path.empty()) {
            error = "a [userdict] without a path";
            return false;
        }
    }
    // "id = 0" passes num(0xFFFE) but is refused here, so ids end up 1 to 0xFFFE.
    for (const TMkDictionary& d : out.dictionaries) {
        if (d.id == 0) {
            error = "dictionary " + d.section + " without an id";
            return false;
        }
        // Checked again because the default name is never checked at its line: "[dictionary ../x]"
        // gives "../x.dat", whose ".." part fails here.
        if (!IsPlainRelativeName(d.file)) {
            error = "dictionary " + d.section + ": file name " + d.file +
                    " would leave the image's data folder";
            return false;
        }
        // Every section a search covers is a dictionary of the description.
        std::istringstream names(d.searchList);
        // Runs after every dictionary is parsed, so a search may name a later section, or its own.
        for (std::string name; std::getline(names, name, ',');) {
            name = Trim(name);
            if (std::none_of(out.dictionaries.begin(), out.dictionaries.end(),
                             [&](const TMkDictionary& other) { return other.section == name; })) {
                error = "dictionary " + d.section + " searches an unknown section " + name;
                return false;
            }
        }
    }
    for (const TMkUserDict& u : out.userDicts) {
        // The path already starts with '/', so with root "/" this only refuses ".." parts.
        if (InImage("/", u.path).empty()) {
            error = "user dictionary path leaves the image: " + u.path;
            return false;
        }
    }
    return true;
}

// Sections come in this order: [CARDINFO]; [MINIMENUINFO] only when a menu is given; [DICTLIST]
// turning every dictionary on; then one section per dictionary. Menu {4, 7} gives "MenuCount = 2",
// "MenuSel01 = 4" and "MenuSel02 = 7".
std::string UnitConfigDescription(const TUnitImage& image) {
    std::ostringstream ini;
    ini << "[CARDINFO]\nCardNo = " << image.cardNo << "\nCardName = " << image.cardName
        << "\nCardVersion = VGA\nDataPath = " << kDataPath << "\n\n";
    if (!image.menuSel.empty()) {
        ini << "[MINIMENUINFO]\nMenuCount = " << image.menuSel.size() << "\n";
        for (std::size_t i = 0; i < image.menuSel.size(); ++i) {
            char n[24];
            // Pads to two digits from 01, and the buffer fits any size_t.
            std::snprintf(n, sizeof n, "%02zu", i + 1);
            ini << "MenuSel" << n << " = " << image.menuSel[i] << "\n";
        }
        ini << "\n";
    }
    ini << "[DICTLIST]\n";
    for (const TMkDictionary& d : image.dictionaries)
        ini << d.section << " = On\n";
    for (const TMkDictionary& d : image.dictionaries) {
        // A search over other dictionaries has no data file of its own.
        const bool single = d.multi == "SingleDict";
        ini << "\n[" << d.section << "]\nDictID = " << d.id << "\nDictName = " << d.name
            << "\nIsMulti = " << d.multi << "\nSearchType = " << d.searchType;
        if (single)
            ini << "\nFileName = " << d.file;
        ini << "\nDictSelectList = " << d.selectList;
        std::vector<TMkDictionary::TLanguage> languages = d.languages;
        // With no language line, one ENGLISH line is written whose searchNo 0xFFFF leaves out the
        // SearchNo key.
        if (languages.empty())
            languages.push_back({"ENGLISH", 0xFFFF});
        ini << "\nSearchLangCount = " << languages.size() << "\n";
        for (std::size_t i = 0; i < languages.size(); ++i) {
            char n[24];
            std::snprintf(n, sizeof n, "%02zu", i + 1);
            ini << "SearchLangType" << n << " = " << languages[i].name << "\n";
            if (languages[i].searchNo != 0xFFFF)
                ini << "SearchNo" << n << " = " << languages[i].searchNo << "\n";
            // A nonzero multiIndex adds the key to every language.
            if (d.multiIndex)
                ini << "UseMultiSearch" << n << " = 1\n";
            // One list per language: the search list when set, else the dictionary's own section,
            // as in "SearchDictList0101 = EJ".
            ini << "SearchDictListCount" << n << " = 1\nSearchDictList" << n
                << "01 = " << (d.searchList.empty() ? d.section : d.searchList) << "\n";
        }
        if (!d.exampleCodes.empty())
            ini << "DictExmCode = " << d.exampleCodes << "\n";
        if (d.fullText != 0)
            ini << "DictFullText = " << d.fullText << "\n";
        // IsIconLabel refused labels with quotes, so the value cannot close the quoting early.
        if (!d.icon.empty())
            ini << "DictIcon = \"" << d.icon << "\"\n";
    }
    return ini.str();
}

// Only dictID, entryNo and line come from the description; every other field gets a fixed value.
TKTEntryBytes MakeEntryRecord(const TMkEntry& entry) {
    TKTEntryBytes e;
    e.SetDictID(entry.dictID);
    KTPutU16(&e.b[TKTEntryBytes::kIndexKind], 0xFFFF);
    // The cast comes before the shift because a promoted int would overflow for IDs from 0x8000.
    // dictID 3 gives 0x00030000.
    KTPutU32(&e.b[TKTEntryBytes::kHistKey], static_cast<DWORD>(entry.dictID) << 16);
    e.SetFlags(0x40000);
    KTPutU16(&e.b[TKTEntryBytes::kLine], entry.line);
    KTPutU16(&e.b[TKTEntryBytes::kLine2], 0xFFFF);
    KTPutU32(&e.b[TKTEntryBytes::kSearchNo], 0xFFFFFFFF);
    KTPutU32(&e.b[TKTEntryBytes::kSearchNo2], 0xFFFFFFFF);
    KTPutU32(&e.b[TKTEntryBytes::kEntryNo], entry.entryNo);
    e.b[TKTEntryBytes::kCodeType] = 1;
    e.SetState(2);
    return e;
}

Bytes BuildHistoryFile(const std::vector<TKTEntryBytes>& entries,
                       const std::vector<TMemoUCFileInfo>& userDicts) {
    // The records and the user-dictionary references go into one structure that kthm serializes
    // under the history signature.
    kthm::THistFile file;
    file.entries = entries;
    file.userDicts = userDicts;
    return kthm::BuildHistFile(kthm::kHistSignature, file);
}

Bytes BuildWordCollectionFile(const std::vector<TKTEntryBytes>& entries,
                              const std::vector<TMemoUCFileInfo>& userDicts) {
    // As the history file, but the records go into a single default folder.
    kthm::TMemoFile file;
    file.userDicts = userDicts;
    file.folders.push_back(kthm::DefaultFolder());
    file.folders.back().entries = entries;
    return kthm::BuildMemoFile(kthm::kMemoSignature, file);
}

Bytes BuildUserDictFile(const TMkUserDict& u) {
    BYTE tag[ktud::kTextTagBytes];
    // Builds a file with the description's blocks, attribute, kind and tag.
    TagBytes(u.tag, tag);
    return ktud::BuildUserDictFile(u.blocks, u.attributeByte, u.kind, 0, tag);
}

Bytes BuildUserDictListFile(const std::vector<TMkUserDict>& userDicts) {
    std::vector<ktud::TRecordBytes> kept, active;
    // Each record has the path's base name and the full path, both in UTF-16. Input order is kept
    // within the kept and active lists.
    for (const TMkUserDict& u : userDicts) {
        BYTE tag[ktud::kTextTagBytes];
        TagBytes(u.tag, tag);
        const WORD attribute = static_cast<WORD>(
            0x0010 | (u.path.find("/mnt/extsd/") != std::string::npos ? 0x0200 : 0));
        // The same length LayOutImage demands of a given file; blocks 3 gives 64 +
        // kFileTrailerBytes.
        const DWORD size = static_cast<DWORD>((u.blocks + 1u) * 16u + ktud::kFileTrailerBytes);
        ktud::TRecordBytes r = ktud::BuildActiveRecord(Utf16(BaseName(u.path)), Utf16(u.path), u.id,
                                                       attribute, size, u.kind, tag);
        if (u.keptAside) {
            r[ktud::kOffFlags] |= ktud::kFlagKeptAside;
            kept.push_back(r);
        } else {
            active.push_back(r);
        }
    }
    return ktud::BuildListFile(kept, active);
}

TMemoUCFileInfo UserDictReference(const TMkUserDict& u) {
    TMemoUCFileInfo r;
    // Copies at most kPathBytes - 1 bytes, leaving the field's last byte for a terminating zero.
    // The tag may fill its whole field, and only path, tag and id are set.
    std::memcpy(r.m_szPath, u.path.data(),
                std::min<std::size_t>(u.path.size(), ktud::kPathBytes - 1));
    std::memcpy(r.m_TextTag, u.tag.data(),
                std::min<std::size_t>(u.tag.size(), ktud::kTextTagBytes));
    r.m_wDictID = u.id;
    return r;
}

namespace {

// Lays the image out in `root`, a fresh folder of its own.
bool LayOutImage(const TUnitImage& image, const std::string& root, std::string& error) {
    // Writes in this order: configuration, card files, dictionary data, user dictionaries and
    // their list, history and memo, device ID. A failure returns at once and leaves the partial
    // folder for the caller to remove.
    const fs::path data = fs::path(root) / "e-dict" / kDataPath;
    if (!WriteFile(fs::path(root) / "e-dict/edData/MI/ProjUnit.bin",
                   BuildUnitConfig(UnitConfigDescription(image)), error))
        return false;
    // Each card file is a 512-byte zero placeholder; WriteFile creates folders such as "MI".
    for (const char* name : kCardFiles) {
        if (!WriteFile(data / name, Bytes(512, 0), error))
            return false;
    }
    for (const TMkDictionary& d : image.dictionaries) {
        if (d.multi != "SingleDict")
            continue;
        // A relative data path is read from baseDir when one is set, else from the working folder.
        // It is checked against kMaxDataFileBytes, then copied over any file already there.
        if (!d.data.empty()) {
            fs::path from(d.data);
            if (from.is_relative() && !image.baseDir.empty())
                from = fs::path(image.baseDir) / from;
            if (!files::CheckInputFile(from.string(), kMaxDataFileBytes, error)) {
                error = from.string() + ": " + error;
                return false;
            }
            std::error_code ec;
            fs::create_directories((data / d.file).parent_path(), ec);
            if (!fs::copy_file(from, data / d.file, fs::copy_options::overwrite_existing, ec)) {
                error = "cannot copy " + from.string() + " to " + (data / d.file).string() + ": " +
                        ec.message();
                return false;
            }
            continue;
        }
        // Without a data file, byte i is (i * 7 + id) mod 256; id 2 gives 2, 9, 16, 23…, and size
        // 0 gives an empty file.
        Bytes bytes(d.size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + d.id);
        if (!WriteFile(data / d.file, bytes, error))
            return false;
    }
    std::vector<TMemoUCFileInfo> references;
    // Works on a copy because a given file overwrites blocks, attribute, kind and tag, and the
    // list and references must use those values.
    std::vector<TMkUserDict> userDicts = image.userDicts;
    for (TMkUserDict& u : userDicts) {
        // Checked again for a TUnitImage that did not pass through ParseUnitDescription.
        const fs::path file = InImage(root, u.path);
        if (file.empty()) {
            error = "user dictionary path leaves the image: " + u.path;
            return false;
        }
        if (!u.data.empty()) {
            // A built user-dictionary file: its header and trailer describe it in the list.
            fs::path from(u.data);
            if (from.is_relative() && !image.baseDir.empty())
                from = fs::path(image.baseDir) / from;
            Bytes bytes;
            if (!files::ReadInputFile(from.string(), kMaxDataFileBytes, bytes, error)) {
                error = from.string() + ": " + error;
                return false;
            }
            // Blocks come from bytes 1–2, little-endian; with 3 and 0 that is 3 blocks, so the
            // trailer starts at 64 and the file must be 64 + kFileTrailerBytes long. A file under
            // 3 bytes counts 0 blocks and fails the length test.
            const std::size_t blocks =
                bytes.size() >= 3 ? std::size_t(bytes[1] | bytes[2] << 8) : 0;
            const std::size_t trailer = (blocks + 1) * 16;
            if (bytes.size() != trailer + ktud::kFileTrailerBytes) {
                error = from.string() + " is not a user-dictionary file";
                return false;
            }
            u.blocks = static_cast<std::uint16_t>(blocks);
            u.attributeByte = bytes[3];
            u.kind = bytes[8];
            u.tag.assign(reinterpret_cast<const char*>(bytes.data()) + trailer + 48,
                         ktud::kTextTagBytes);
            // For an all-zero tag, find_last_not_of returns npos, which wraps to 0 when one is
            // added, so the tag becomes empty.
            u.tag.erase(u.tag.find_last_not_of('\0') + 1);
            // A given file is copied unchanged; otherwise one is built from the description's
            // fields, and only when writeFile is set.
            if (u.writeFile && !WriteFile(file, bytes, error))
                return false;
        } else if (u.writeFile && !WriteFile(file, BuildUserDictFile(u), error)) {
            return false;
        }
        // Kept-aside dictionaries get no reference, so the history and memo files never name them.
        if (!u.keptAside)
            references.push_back(UserDictReference(u));
    }
    const fs::path app = fs::path(root) / "data/data/com.malvorin.dict";
    // The list file is written only when there is at least one user dictionary.
    if (!userDicts.empty() &&
        !WriteFile(app / "QM27User.bin", BuildUserDictListFile(userDicts), error))
        return false;
    auto records = [](const std::vector<TMkEntry>& entries) {
        std::vector<TKTEntryBytes> out;
        for (const TMkEntry& e : entries)
            out.push_back(MakeEntryRecord(e));
        return out;
    };
    // Keeps each reference whose id some entry uses, once each, in reference order; references for
    // ids {5, 9} and entries for {9, 9, 2} keep only id 9.
    auto named = [&](const std::vector<TMkEntry>& entries) {
        std::vector<TMemoUCFileInfo> out;
        for (const TMemoUCFileInfo& r : references) {
            for (const TMkEntry& e : entries) {
                if (e.dictID == r.m_wDictID) {
                    out.push_back(r);
                    break;
                }
            }
        }
        return out;
    };
    // Written whenever the section appeared, even with no entries.
    if (image.history &&
        !WriteFile(app / "QM27Hist.bin",
                   BuildHistoryFile(records(*image.history), named(*image.history)), error))
        return false;
    if (image.memo &&
        !WriteFile(app / "QM27Memo.bin",
                   BuildWordCollectionFile(records(*image.memo), named(*image.memo)), error))
        return false;
    // UTF-16 little-endian with no terminator or byte-order mark: "AB" gives 41 00 42 00, and an
    // empty ID gives an empty file.
    Bytes id;
    for (char16_t u : Utf16(image.deviceID)) {
        id.push_back(static_cast<std::uint8_t>(u));
        id.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    std::error_code ec;
    fs::create_directories(fs::path(root) / "mnt/sdcard/Download", ec);
    return WriteFile(fs::path(root) / "mnt/sdcard/Download/DeviceID", id, error);
}

/// Removes a folder of the build with everything in it, holding one folder open at a time,
/// so that it still goes when the process has nearly run out of descriptors (the usual
/// removal holds one for each level it descends).
void RemoveTree(const std::string& path) {
    // FTW_DEPTH reports a folder after its contents (as FTW_DP), so rmdir finds it empty. FTW_PHYS
    // reports links as themselves, so unlink removes a link rather than its target. Failures are
    // ignored and the walk goes on.
    nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int type, FTW*) {
            if (type == FTW_DP)
                ::rmdir(name);
            else
                ::unlink(name);
            return 0;
        },
        1, FTW_DEPTH | FTW_PHYS);
}

} // namespace

bool BuildUnitImage(const TUnitImage& image, const std::string& root, std::string& error) {
    // Built in a fresh folder beside `root` (so every name the description gives lands
    // beneath it, where nothing else can plant a link), then put in place: renamed when
    // `root` is missing or empty, else moved in file by file beneath it. A failed build
    // removes the fresh folder, leaving `root` as it was.
    fs::path target = fs::path(root).lexically_normal();
    // "out/" normalizes with an empty filename, so the parent step drops it and "out" names the
    // temporary folder.
    if (target.has_filename() == false)
        target = target.parent_path();
    // A bare name such as "out" has no parent, so the folder goes in ".".
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Root "img" gives ".img.mkunit-XXXXXX", where mkdtemp fills in the X's and creates a 0700
    // folder. Being beside the target keeps the later renames on one file system.
    std::string pattern = (parent / ("." + target.filename().string() + ".mkunit-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a folder beside " + root + ": " + std::strerror(errno);
        return false;
    }
    const std::string temp = pattern;
    auto discard = [&] {
        RemoveTree(temp);
        return false;
    };
    if (!LayOutImage(image, temp, error))
        return discard();
    ::chmod(temp.c_str(), 0755);
    // Succeeds when the target is missing or an empty folder. A folder with contents gives
    // ENOTEMPTY or EEXIST and leads to the merge; any other failure discards the build.
    if (::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    if (errno != ENOTEMPTY && errno != EEXIST) {
        error = "cannot put the image in place at " + root + ": " + std::strerror(errno);
        return discard();
    }
    const int from = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // CImageMove has not taken these yet, so each open one is closed by hand.
    if (from < 0 || to < 0) {
        error = "cannot open " + root + ": " + std::strerror(errno);
        if (from >= 0)
            ::close(from);
        if (to >= 0)
            ::close(to);
        return discard();
    }
    // The files the new image replaces wait beside it until the move is done.
    std::string aside = temp + ".previous";
    // If mkdir fails, backup stays -1 and the message shows mkdir's errno.
    const bool madeAside = ::mkdir(aside.c_str(), 0700) == 0;
    const int backup = madeAside ? ::open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    bool ok = false;
    if (backup < 0) {
        error = "cannot create a folder beside " + root + ": " + std::strerror(errno);
        ::close(from);
        ::close(to);
    } else {
        // The temporary move closes from and to when the statement ends; backup is not its own, so
        // it is closed here.
        ok = CImageMove(backup, error).Run(from, to, root);
        ::close(backup);
    }
    // After a move the folder holds the replaced files, after an undone one nothing; files
    // an undo could not put back stay there, named in the error.
    if (ok)
        RemoveTree(aside);
    else if (madeAside && ::rmdir(aside.c_str()) != 0 && errno != ENOENT)
        error += "; the files it replaced are kept in " + aside;
    // Removes the temporary tree either way: after a move only emptied built folders remain; after
    // a failure, the undone files.
    discard();
    return ok;
}

} // namespace tools
