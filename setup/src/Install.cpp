// The installation step: destination rules, desktop entries, the uninstall
// record, the text progress bar and the worker's sequence.
#include "setup/Install.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace setup {

const char* const kCaption = "VARDELIN ｾｯﾄｱｯﾌﾟ";
const char* const kArchiveName = "VARDELIN.cab";
const char* const kProgramName = "VARDELIN";
const char* const kUninstallerName = "uninstaller";
const char* const kUninstallLibrary = "libUninstall.so";
const char* const kMenuFolder = "KVN VARDELIN";
const char* const kMsgInvalidPath = "このパスは無効です。";
const char* const kMsgShortcutFailed = "ﾃﾞｽｸﾄｯﾌﾟへｼｮｰﾄｶｯﾄの作成に失敗しました。";
const char* const kMsgDone = " VARDELINのｾｯﾄｱｯﾌﾟが完了しました。";

namespace {

const char* const kProgramShortcut = "KVN VARDELIN";
const char* const kUninstallerShortcut = "KVN uninstaller";
const char* const kDescription = "VARDELIN for HV-R20514";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string DataHome() {
    const std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    return Env("HOME") + "/.local/share";
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path) {
    std::string level;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        level += "/" + part;
        if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (!IsDir(level))
            return false;
    }
    return true;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The regular files of a folder, sorted by name; empty when it cannot be listed.
std::vector<std::string> SortedFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        struct stat st {};
        const std::string full = folder + "/" + e->d_name;
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Desktop-entry string values escape '\\' and control characters; the Exec
// value is one double-quoted argument with '"', '`', '$' and '\\' escaped.
std::string QuoteExec(const std::string& path) {
    std::string arg = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            arg += '\\';
        arg += c;
    }
    arg += '"';
    std::string value;
    for (char c : arg)
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

std::string UnescapeValue(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

std::string FirstArgument(const std::string& exec) {
    if (exec.empty() || exec[0] != '"')
        return exec.substr(0, exec.find(' '));
    std::string arg;
    for (std::size_t i = 1; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size())
            arg += exec[++i];
        else if (exec[i] == '"')
            return arg;
        else
            arg += exec[i];
    }
    return ""; // unterminated quote
}

std::string DesktopEntry(const std::string& name, const std::string& target,
                         const std::string& workingFolder) {
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name +
                       "\nComment=" + kDescription + "\nExec=" + QuoteExec(target) + "\n";
    if (workingFolder.find('\n') == std::string::npos)
        text += "Path=" + workingFolder + "\n";
    return text + "Terminal=false\n";
}

bool InsideFolder(const std::string& path, const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return path.size() > f.size() && path.compare(0, f.size(), f) == 0 && path[f.size()] == '/';
}

// The uninstall record: key=value lines. UninstallString and DisplayIcon name the latest
// installation; one "Installation=FOLDER" line names each installation it knows (a
// record without them names the folder of its UninstallString).
const char* const kUninstallKey = "UninstallString=";
const char* const kIconKey = "DisplayIcon=";
const char* const kInstallationKey = "Installation=";
// Our own: what an installation put in place, so that its uninstaller removes that and
// nothing else. "InstalledFile=PATH" names each file, "CreatedFolder=PATH" the first
// folder level the installer made (removed when it is left empty).
const char* const kFileKey = "InstalledFile=";
const char* const kCreatedKey = "CreatedFolder=";

/// Whether a record line lists a file or folder of the installation in `folder`.
bool ListsFor(const std::string& line, const std::string& folder);

// The record's other lines and its installations; false when there is no readable record.
bool ReadRecord(const TInstallPaths& paths, std::vector<std::string>& lines,
                std::vector<std::string>& folders) {
    lines.clear();
    folders.clear();
    struct stat st {};
    if (lstat(paths.recordPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536)
        return false;
    std::ifstream record(paths.recordPath);
    const std::string tail = std::string("/") + kUninstallerName;
    std::string line, latest;
    while (std::getline(record, line)) {
        if (line.rfind(kInstallationKey, 0) == 0) {
            const std::string folder = line.substr(std::strlen(kInstallationKey));
            if (!folder.empty() && folder[0] == '/' &&
                std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        } else if (line.rfind(kUninstallKey, 0) == 0) {
            const std::string program = line.substr(std::strlen(kUninstallKey));
            if (program.size() > tail.size() + 1 && program[0] == '/' &&
                program.compare(program.size() - tail.size(), tail.size(), tail) == 0)
                latest = program.substr(0, program.size() - tail.size());
        } else if (line.rfind(kIconKey, 0) != 0 && !line.empty()) {
            lines.push_back(line);
        }
    }
    if (folders.empty() && !latest.empty())
        folders.push_back(latest);
    return true;
}

// Writes the record: DisplayName first, the last installation as UninstallString and
// DisplayIcon (the program's file, or the uninstaller's while there is no program, so
// that it names a file that exists), the other lines, then the installations.
bool WriteRecord(const TInstallPaths& paths, const std::vector<std::string>& lines,
                 const std::vector<std::string>& folders) {
    const std::string& latest = folders.back();
    // The program's name is matched without regard to case, as the shortcuts match it.
    std::string icon = latest + "/" + kUninstallerName;
    for (const std::string& name : SortedFiles(latest))
        if (Lower(name) == Lower(kProgramName)) {
            icon = latest + "/" + name;
            break;
        }
    std::string text;
    for (const std::string& line : lines)
        if (line.rfind("DisplayName=", 0) == 0)
            text += line + "\n";
    text += kUninstallKey + latest + "/" + kUninstallerName + "\n" + kIconKey + icon + "\n";
    for (const std::string& line : lines)
        if (line.rfind("DisplayName=", 0) != 0)
            text += line + "\n";
    for (const std::string& folder : folders)
        text += kInstallationKey + folder + "\n";
    return WriteFileReplacing(paths.recordPath, text, 0644);
}

bool InsideOrSame(const std::string& path, const std::string& folder) {
    return path == folder || InsideFolder(path, folder);
}

bool ListsFor(const std::string& line, const std::string& folder) {
    if (line.rfind(kFileKey, 0) == 0) {
        const std::string file = line.substr(std::strlen(kFileKey));
        return InsideFolder(file, folder) && file.rfind('/') == folder.size();
    }
    if (line.rfind(kCreatedKey, 0) == 0)
        return InsideOrSame(folder, line.substr(std::strlen(kCreatedKey)));
    return false;
}

/// Drops the lines that list the installation in `folder`.
void ForgetListed(std::vector<std::string>& lines, const std::string& folder) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return ListsFor(line, folder); }),
                lines.end());
}

} // namespace

TInstallPaths UserInstallPaths() {
    TInstallPaths p;
    const std::string data = DataHome();
    const std::string desktop = Env("XDG_DESKTOP_DIR");
    p.desktopDir = !desktop.empty() && desktop[0] == '/' ? desktop : Env("HOME") + "/Desktop";
    p.programsDir = data + "/applications";
    p.recordPath = data + "/VARDELIN/uninstall/VARDELIN-HV-R20514";
    p.defaultDestination = data + "/VARDELIN/HV-R20514";
    return p;
}

bool WriteFileReplacing(const std::string& path, const std::string& text, unsigned mode) {
    static std::mt19937_64 rng{std::random_device{}()};
    const std::string temp = path + "." + std::to_string(rng() & 0xFFFFFFFFFFull) + ".part";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

// ---- Destination -----------------------------------------------------------

bool IsPreviousInstallation(const std::string& folder, const TInstallPaths& paths) {
    struct stat wanted {};
    if (stat(folder.c_str(), &wanted) != 0 || !S_ISDIR(wanted.st_mode))
        return false;
    for (const std::string& installation : RecordedInstallations(paths)) {
        struct stat st {};
        if (stat(installation.c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
            st.st_ino == wanted.st_ino)
            return true;
    }
    return false;
}

bool PrepareDestination(const std::string& typed, std::string& folder, std::string* created,
                        const TInstallPaths* paths) {
    if (created)
        created->clear();
    std::size_t start = 0;
    while (start < typed.size() && std::isspace(static_cast<unsigned char>(typed[start])))
        ++start;
    std::string path = typed.substr(start);
    if (path.empty() || path[0] != '/')
        return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F)
            return false;
    // Repeated '/' count as one; a trailing '/' is dropped.
    std::string clean;
    for (char c : path)
        if (!(c == '/' && !clean.empty() && clean.back() == '/'))
            clean += c;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    if (clean == "/")
        return false;
    // Everything is checked before anything is created: the nearest level that exists
    // must be a folder, and the levels still missing plain names ("new/.." would
    // otherwise create "new" and then name its parent).
    std::string existing = clean;
    std::vector<std::string> missing;
    struct stat st {};
    while (stat(existing.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        const std::size_t slash = existing.rfind('/');
        const std::string name = existing.substr(slash + 1);
        if (name == "." || name == "..")
            return false;
        missing.insert(missing.begin(), name);
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    if (!S_ISDIR(st.st_mode))
        return false;
    char* real = realpath(existing.c_str(), nullptr);
    if (!real)
        return false;
    std::string resolved = real;
    std::free(real);
    for (const std::string& name : missing)
        resolved += (resolved == "/" ? "" : "/") + name;
    if (resolved == "/")
        return false; // "/.", "/tmp/.." and the like
    if (missing.empty()) {
        DIR* dir = opendir(resolved.c_str());
        if (!dir)
            return false;
        bool empty = true;
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                empty = false;
        closedir(dir);
        // A folder with files is taken only when the record says it is an installation:
        // the uninstaller removes what lies in it.
        if (!empty && !IsPreviousInstallation(resolved, paths ? *paths : UserInstallPaths()))
            return false;
    } else {
        std::string level = resolved;
        for (std::size_t i = 1; i < missing.size(); ++i)
            level.erase(level.rfind('/'));
        if (!MakeDirs(resolved))
            return false;
        if (created)
            *created = level; // the first level this call made
    }
    // The folder is kept by its real name, so the entries and the record name what the
    // uninstaller (which finds its folder by its own real path) removes.
    folder = resolved;
    return true;
}

void RemoveCreatedFolders(const std::string& folder, const std::string& created) {
    if (created.empty() || !InsideOrSame(folder, created))
        return;
    std::string level = folder;
    while (level.size() >= created.size()) {
        if (rmdir(level.c_str()) != 0)
            return; // not empty: something else lies there
        const std::size_t slash = level.rfind('/');
        if (slash == 0 || slash == std::string::npos)
            return;
        level.erase(slash);
    }
}

std::string RequiredSpaceText(std::uint64_t archiveBytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "必要容量: %0.1f MB", archiveBytes / 1048576.0);
    return buf;
}

std::string FreeSpaceText(const std::string& typed) {
    std::size_t start = 0;
    while (start < typed.size() && std::isspace(static_cast<unsigned char>(typed[start])))
        ++start;
    std::string path = typed.substr(start);
    if (path.empty() || path[0] != '/')
        return "空き容量:";
    // The nearest level that exists decides the file system.
    while (!IsDir(path) && path.size() > 1) {
        const std::size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return "空き容量:";
    char buf[64];
    std::snprintf(buf, sizeof buf, "空き容量: %0.1f MB",
                  static_cast<double>(fs.f_bfree) * static_cast<double>(fs.f_frsize) / 1048576.0);
    return buf;
}

// ---- Shortcuts ---------------------------------------------------------------

bool ReadShortcutTarget(const std::string& path, std::string& target) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536)
        return false;
    std::ifstream in(path);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.rfind("Exec=", 0) == 0) {
            target = FirstArgument(UnescapeValue(line.substr(5)));
            return !target.empty();
        }
    }
    return false;
}

std::string CreateShortcut(const std::string& folder, const std::string& base,
                           const std::string& target, const std::string& workingFolder) {
    std::string path;
    for (int n = 1;; ++n) {
        path = folder + "/" + base;
        if (n > 1) {
            path += '(';
            path += std::to_string(n);
            path += ')';
        }
        path += ".desktop";
        if (n > 1000)
            break; // used whether or not it exists
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0)
            break;
        std::string existing;
        if (!ReadShortcutTarget(path, existing))
            return "";
        if (existing == target)
            break; // the same program: overwritten
    }
    return WriteFileReplacing(path, DesktopEntry(base, target, workingFolder), 0755) ? path : "";
}

bool CreateShortcuts(const std::string& destination, const TInstallPaths& paths) {
    const std::string menu = paths.programsDir + "/" + kMenuFolder;
    bool found = false;
    // Every file is looked at: the uninstaller does not end the scan, so the
    // program's shortcuts never depend on the order the folder lists its files in.
    for (const std::string& name : SortedFiles(destination)) {
        const std::string full = destination + "/" + name;
        if (Lower(name) == Lower(kProgramName)) {
            found = true;
            if (MakeDirs(paths.desktopDir))
                CreateShortcut(paths.desktopDir, kProgramShortcut, full, destination);
            if (MakeDirs(menu))
                CreateShortcut(menu, kProgramShortcut, full, destination);
        } else if (Lower(name) == Lower(kUninstallerName)) {
            found = true;
            if (MakeDirs(menu))
                CreateShortcut(menu, kUninstallerShortcut, full, destination);
        }
    }
    return found;
}

void RemoveInstallEntries(const TInstallPaths& paths, const std::string& destination) {
    const std::string menu = paths.programsDir + "/" + kMenuFolder;
    for (const std::string& folder : {paths.desktopDir, menu}) {
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (dirent* e = readdir(dir))
            names.push_back(e->d_name);
        closedir(dir);
        for (const std::string& name : names) {
            if (name.size() < 8 || name.compare(name.size() - 8, 8, ".desktop") != 0)
                continue;
            std::string target;
            const std::string path = folder + "/" + name;
            if (ReadShortcutTarget(path, target) && InsideFolder(target, destination))
                unlink(path.c_str());
        }
    }
    rmdir(menu.c_str()); // only when nothing else is left in it
    // The record forgets this installation; it goes when it names no other.
    std::vector<std::string> lines;
    std::vector<std::string> folders;
    if (!ReadRecord(paths, lines, folders))
        return;
    const auto named = std::find(folders.begin(), folders.end(), destination);
    if (named == folders.end())
        return;
    folders.erase(named);
    ForgetListed(lines, destination);
    if (folders.empty())
        unlink(paths.recordPath.c_str());
    else
        WriteRecord(paths, lines, folders);
}

bool RecordedInstallFiles(const TInstallPaths& paths, const std::string& destination,
                          std::vector<std::string>& files, std::string& created) {
    files.clear();
    created.clear();
    std::vector<std::string> lines, folders;
    if (!ReadRecord(paths, lines, folders))
        return false;
    for (const std::string& line : lines) {
        if (!ListsFor(line, destination))
            continue;
        if (line.rfind(kFileKey, 0) == 0)
            files.push_back(line.substr(std::strlen(kFileKey)));
        else
            created = line.substr(std::strlen(kCreatedKey));
    }
    return !files.empty();
}

std::vector<std::string> RecordedInstallations(const TInstallPaths& paths) {
    std::vector<std::string> lines, folders;
    ReadRecord(paths, lines, folders);
    return folders;
}

bool WriteUninstallRecord(const TInstallPaths& paths, const std::string& destination,
                          const std::string& publisher, const std::vector<std::string>& files,
                          const std::string& created) {
    const std::size_t slash = paths.recordPath.rfind('/');
    if (slash == std::string::npos || !MakeDirs(paths.recordPath.substr(0, slash)))
        return false;
    // Installations the record already names stay in it while their folders exist.
    std::vector<std::string> lines, folders, kept;
    ReadRecord(paths, lines, folders);
    for (const std::string& folder : folders)
        if (folder != destination && IsDir(folder))
            kept.push_back(folder);
    kept.push_back(destination);
    // The kept installations keep their lists; this one's is made anew (an installation
    // over a previous one keeps the first level that one created).
    std::vector<std::string> listed;
    std::string createdBefore;
    for (const std::string& line : lines) {
        if (ListsFor(line, destination)) {
            if (line.rfind(kCreatedKey, 0) == 0)
                createdBefore = line.substr(std::strlen(kCreatedKey));
            continue;
        }
        for (const std::string& folder : kept)
            if (ListsFor(line, folder)) {
                listed.push_back(line);
                break;
            }
    }
    lines = {"DisplayName=KVN VARDELIN(HV-R20514)", "Publisher=" + publisher};
    for (const std::string& name : files)
        lines.push_back(kFileKey + destination + "/" + name);
    const std::string& made = created.empty() ? createdBefore : created;
    if (!made.empty() && InsideOrSame(destination, made))
        lines.push_back(kCreatedKey + made);
    lines.insert(lines.end(), listed.begin(), listed.end());
    return WriteRecord(paths, lines, kept);
}

// ---- Progress bar ------------------------------------------------------------

CTextProgressCtrl::CTextProgressCtrl(int width, std::function<void(const std::string&)> draw)
    : m_width(width), m_draw(std::move(draw)) {}

void CTextProgressCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    m_cachedFilled = -1;
}

int CTextProgressCtrl::SetPos(int pos) {
    if (!m_alive)
        return -1;
    const int previous = m_pos;
    m_pos = pos;
    if (m_upper > m_lower) {
        const long long filled =
            static_cast<long long>(pos - m_lower) * m_width / (m_upper - m_lower);
        if (filled != m_cachedFilled) {
            m_cachedFilled = static_cast<int>(filled);
            if (m_draw)
                m_draw(Paint());
        }
    }
    return previous;
}

std::string CTextProgressCtrl::Paint() const {
    if (m_lower >= m_upper)
        return "";
    const double f = static_cast<double>(m_pos - m_lower) / (m_upper - m_lower);
    const int filled = std::clamp(static_cast<int>(m_width * f), 0, m_width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(m_width - filled), '.');
    const std::string text = std::to_string(static_cast<int>(f * 100)) + "%";
    if (static_cast<int>(text.size()) <= m_width)
        bar.replace(static_cast<std::size_t>((m_width - static_cast<int>(text.size())) / 2),
                    text.size(), text);
    return "[" + bar + "]";
}

// ---- The installation ----------------------------------------------------------

int RunInstallation(const std::string& archive, const std::string& destination,
                    const TInstallPaths& paths, const TInstallEvents& events,
                    std::vector<std::string>* installed) {
    std::string log = "Check Data File...";
    if (events.log)
        events.log(log);
    TArchiveEvents ae;
    ae.progress = events.progress;
    ae.warn = events.warn;
    ae.log = [&](const std::string& line) {
        log += line;
        if (events.log)
            events.log(line);
    };
    CArchiveReader reader(archive, ae);
    // No system folder and no driver set-up here: the unit is reached through its socket.
    if (!reader.CheckSignature() || !reader.CheckVersion() || !reader.CheckCrc() ||
        !reader.Extract(destination, std::string(), kLinuxKind))
        return 1;
    if (installed)
        *installed = reader.ExtractedNames();
    if (events.log)
        events.log("\nCreate shortcut...");
    if (CreateShortcuts(destination, paths)) {
        if (events.log)
            events.log("\nInstall successfully!");
    } else {
        if (events.warn)
            events.warn(kMsgShortcutFailed);
        if (events.log)
            events.log("\nInstall successfully, but create shortcut failed! ");
    }
    return 0;
}

} // namespace setup
