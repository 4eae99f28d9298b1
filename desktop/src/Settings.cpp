// The settings file: encoding, strict decoding with clamping (and the reason
// a file is refused), the safe write (fresh temporary file created
// exclusively beside the old one, flushed and synced, renamed over it),
// setting a refused file aside, and the test settings' INI reader.
#include "desktop/Settings.h"

#include "KTCommon/UserSetting.h"
#include "platform/utf.h"
#include "cli/FileIo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace desk {

namespace {

// The version tag is written after its own length and must match byte for byte on reading;
// DecodeSettings refuses any other tag, so a change to the layout needs a new tag here.
constexpr char kVersion[4] = {'V', '1', '.', '1'};
constexpr DWORD kEntryLimit = 250; // the input boxes hold no more
// Bounds every coordinate, width and height taken from a file or the test settings to
// -32767..32767; the list widths and the pop-up size use only the upper bound and zero or -1
// below.
constexpr int kCoordLimit = 32767;

// Writes three unsigned fields, then the eight coordinates as signed values; GetPlacement reads
// them back in exactly this order, so the two must change together.
void PutPlacement(CByteWriter& w, const plat::WINDOWPLACEMENT& p) {
    w.PutU32(p.length);
    w.PutU32(p.flags);
    w.PutU32(p.showCmd);
    for (LONG v : {p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
                   p.rcNormalPosition.left, p.rcNormalPosition.top, p.rcNormalPosition.right,
                   p.rcNormalPosition.bottom})
        w.PutI32(static_cast<int>(v));
}

// Reads without any bounds: a reader that runs out is caught later by Failed() in DecodeSettings,
// and odd values by ClampPlacement.
void GetPlacement(CByteReader& r, plat::WINDOWPLACEMENT& p) {
    p.length = r.GetU32();
    p.flags = r.GetU32();
    p.showCmd = r.GetU32();
    for (LONG* v : {&p.ptMinPosition.x, &p.ptMinPosition.y, &p.ptMaxPosition.x, &p.ptMaxPosition.y,
                    &p.rcNormalPosition.left, &p.rcNormalPosition.top, &p.rcNormalPosition.right,
                    &p.rcNormalPosition.bottom})
        *v = r.GetI32();
}

// Each entry is cut to kEntryLimit characters before writing, so a file written here always passes
// GetHistory's per-entry limit; the count is written uncapped and the reader compares it with its
// own history limit.
void PutHistory(CByteWriter& w, const std::vector<std::u16string>& list) {
    w.PutU32(static_cast<DWORD>(list.size()));
    for (const std::u16string& item : list)
        w.PutText(item.substr(0, kEntryLimit));
}

// The count is checked against limit before any entry is read, so a damaged count cannot start a
// huge loop; a failure partway leaves list partly filled, but DecodeSettings then drops the whole
// TSettingsData.
bool GetHistory(CByteReader& r, DWORD limit, std::vector<std::u16string>& list) {
    const DWORD count = r.GetU32();
    if (r.Failed() || count > limit)
        return false;
    list.clear();
    for (DWORD i = 0; i < count; ++i) {
        std::u16string item;
        if (!r.GetText(item, kEntryLimit))
            return false;
        list.push_back(std::move(item));
    }
    return true;
}

// A length other than the struct's size marks the placement as unusable: it is reset to the
// constructor's state, length -1 and SW_SHOW, with no coordinates kept.
void ClampPlacement(plat::WINDOWPLACEMENT& p) {
    if (p.length != sizeof(plat::WINDOWPLACEMENT)) {
        p = plat::WINDOWPLACEMENT{};
        p.length = static_cast<UINT>(-1);
        p.showCmd = plat::SW_SHOW;
        return;
    }
    if (p.showCmd > 11)
        p.showCmd = plat::SW_SHOWNORMAL;
    // Every coordinate is brought into range first, so the rectangle fixes below compare in-range
    // values; a left of 40000, for example, becomes 32767.
    for (LONG* v : {&p.ptMinPosition.x, &p.ptMinPosition.y, &p.ptMaxPosition.x, &p.ptMaxPosition.y,
                    &p.rcNormalPosition.left, &p.rcNormalPosition.top, &p.rcNormalPosition.right,
                    &p.rcNormalPosition.bottom})
        *v = std::clamp<LONG>(*v, -kCoordLimit, kCoordLimit);
    // An inverted normal rectangle becomes empty rather than negative: left 100 and right 50 give
    // right 100, a width of zero.
    RECT& r = p.rcNormalPosition;
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
}

// Any negative width becomes -1, whatever its size (-5 and INT_MIN both give -1); others are
// capped, so 40000 gives 32767 and 0 stays 0.
int ClampWidth(int w) {
    return w < 0 ? -1 : std::min(w, kCoordLimit);
}

} // namespace

// Starts from the custom colours' reset values and gives both placements the same length -1 and
// SW_SHOW that ClampPlacement gives a placement with a bad length.
TSettingsData::TSettingsData() {
    CUserSetting::ResetCustomColor(colours);
    mainPlacement.length = miniPlacement.length = static_cast<UINT>(-1);
    mainPlacement.showCmd = miniPlacement.showCmd = plat::SW_SHOW;
}

// Equal means encoding to the same bytes: every field EncodeSettings writes takes part, any field
// it leaves out does not, and a history entry longer than kEntryLimit equals its cut form.
bool TSettingsData::operator==(const TSettingsData& o) const {
    return EncodeSettings(*this) == EncodeSettings(o);
}

// Layout: the total length, the version as a length-prefixed raw block, the integer fields,
// colours, mini choices, placements, widths, both histories and the sites, then a sum of every
// byte between the length field and the sum.
std::vector<BYTE> EncodeSettings(const TSettingsData& d) {
    CByteWriter w;
    w.PutU32(0); // the length, filled in at the end
    // The running sum after the zero placeholder; subtracting it below leaves the sum of the bytes
    // written after the length field only.
    const DWORD lengthBytes = w.Sum();
    w.PutU32(sizeof kVersion);
    w.PutRaw(kVersion, sizeof kVersion);
    for (int v : {d.fontSize, d.miniFontSize, d.examOrder, d.examPrio, d.searchFirst,
                  d.fullTextMode, d.cbViewInvalid})
        w.PutI32(v);
    for (COLORREF c : d.colours)
        w.PutU32(c);
    w.PutU32(d.miniChoices[0]);
    w.PutU32(d.miniChoices[1]);
    PutPlacement(w, d.mainPlacement);
    PutPlacement(w, d.miniPlacement);
    for (int v : {d.mainListWidth, d.miniListWidth, d.popWidth, d.popHeight})
        w.PutI32(v);
    PutHistory(w, d.mainHistory);
    PutHistory(w, d.miniHistory);
    d.sites.Save(w);
    // The sum covers the version through the sites, the same bytes DecodeSettings adds from offset
    // 4 up to the last four; it is appended after being taken, so it never counts itself.
    const DWORD sum = w.Sum() - lengthBytes;
    w.PutU32(sum);
    std::vector<BYTE>& bytes = w.Bytes();
    // The total length, sum included, is written low byte first over the zero placeholder; the
    // placeholder never added to the sum, so patching it now leaves the sum valid.
    const DWORD length = static_cast<DWORD>(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<BYTE>(length >> (8 * i));
    return std::move(bytes);
}

// Checks run cheapest first: size, declared length, check sum, then field by field; each refusal
// stores its reason when why is not null and leaves out untouched.
bool DecodeSettings(const BYTE* bytes, std::size_t size, int historyLimit, TSettingsData& out,
                    std::string* why) {
    const auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    // Checked before anything is read, so the length read and the sum loop below stay within the
    // buffer.
    if (!bytes || size < 12)
        return refuse("it is too short to be a settings file (" + std::to_string(size) + " bytes)");
    if (size > kSettingsFileLimit)
        return refuse("it is larger than " + std::to_string(kSettingsFileLimit >> 20) + " MiB");
    CByteReader head(bytes, size);
    const DWORD length = head.GetU32();
    // A file cut short or padded fails here, before the sum is computed.
    if (length != size)
        return refuse("its length field says " + std::to_string(length) + " bytes but it has " +
                      std::to_string(size) + " (cut short or lengthened)");
    // A plain byte sum in a DWORD, wrapping as an unsigned value, as the writer's running sum is
    // compared with it.
    DWORD sum = 0;
    for (std::size_t i = 4; i < size - 4; ++i)
        sum += bytes[i];
    CByteReader tail(bytes + size - 4, 4);
    if (tail.GetU32() != sum)
        return refuse("its check sum does not match its bytes");

    // Everything between the length and the sum; reading past it is a bad file.
    CByteReader r(bytes + 4, size - 8);
    // Fields go into a fresh TSettingsData, so a refusal partway leaves out as it was.
    TSettingsData d;
    char version[4];
    // The version block's own length must be 4 before the four bytes are read and compared.
    if (r.GetU32() != sizeof version || !r.GetRaw(version, sizeof version) ||
        std::memcmp(version, kVersion, sizeof version) != 0)
        return refuse("it is not of version V1.1");
    // Integers are read without checks here; running out is caught by the Failed() checks in
    // GetHistory and after the sites, and out-of-range values by ClampSettings.
    for (int* v : {&d.fontSize, &d.miniFontSize, &d.examOrder, &d.examPrio, &d.searchFirst,
                   &d.fullTextMode, &d.cbViewInvalid})
        *v = r.GetI32();
    for (COLORREF& c : d.colours)
        c = r.GetU32();
    d.miniChoices[0] = r.GetU32();
    d.miniChoices[1] = r.GetU32();
    GetPlacement(r, d.mainPlacement);
    GetPlacement(r, d.miniPlacement);
    for (int* v : {&d.mainListWidth, &d.miniListWidth, &d.popWidth, &d.popHeight})
        *v = r.GetI32();
    // A negative historyLimit counts as zero, so any file holding a non-empty history is then
    // refused.
    const DWORD limit = static_cast<DWORD>(std::max(0, historyLimit));
    if (!GetHistory(r, limit, d.mainHistory) || !GetHistory(r, limit, d.miniHistory))
        return refuse("an input history in it is damaged");
    // Failed() here also catches a read past the end in the colours, choices, placements or widths
    // that no earlier check saw.
    if (!d.sites.Load(r) || r.Failed())
        return refuse("its web-search sites are damaged");
    // Bytes left over before the sum are refused too, so only the exact layout is accepted.
    if (r.Remaining() != 0)
        return refuse("bytes follow its web-search sites");
    // Values are clamped only after every structural check has passed.
    ClampSettings(d);
    out = std::move(d);
    return true;
}

// Brings each field into a fixed range instead of refusing the file: a font size of 9 becomes 4
// and 0 becomes 1, while the mini font size may be 0.
void ClampSettings(TSettingsData& d) {
    d.fontSize = std::clamp(d.fontSize, 1, 4);
    d.miniFontSize = std::clamp(d.miniFontSize, 0, 4);
    d.examOrder = std::clamp(d.examOrder, 0, 1);
    d.examPrio = std::clamp(d.examPrio, 0, 2);
    d.searchFirst = std::clamp(d.searchFirst, 0, 1);
    d.fullTextMode = std::clamp(d.fullTextMode, 0, 1);
    d.cbViewInvalid = std::clamp(d.cbViewInvalid, 0, 1);
    // Colours keep only their low three bytes, the red, green and blue that ParseRgb also builds.
    for (COLORREF& c : d.colours)
        c &= 0x00FFFFFFu;
    for (DWORD& m : d.miniChoices)
        m = std::min<DWORD>(m, 255);
    ClampPlacement(d.mainPlacement);
    ClampPlacement(d.miniPlacement);
    d.mainListWidth = ClampWidth(d.mainListWidth);
    d.miniListWidth = ClampWidth(d.miniListWidth);
    d.popWidth = std::clamp(d.popWidth, 0, kCoordLimit);
    d.popHeight = std::clamp(d.popHeight, 0, kCoordLimit);
}

// Order of choice: an absolute $XDG_CONFIG_HOME, then an absolute $HOME, then the password entry's
// home folder; an empty result means no folder was found.
std::string SettingsFolder() {
    // A relative $XDG_CONFIG_HOME is ignored, as the desktop's base-folder rules say, so the
    // file never follows the current folder.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/vardelin";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        home = h;
    else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        home = pw->pw_dir;
    if (home.empty())
        return {};
    return home + "/.config/vardelin";
}

// Empty when no folder was found, never a bare file name that would land in the current folder.
std::string SettingsFilePath() {
    const std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : folder + "/" + kSettingsFileName;
}

// Creates each ancestor in turn, for /a/b/c first /a, then /a/b, then /a/b/c, with mode 0700;
// existing folders are accepted, and the final stat makes sure the last part is a folder and not a
// file of that name.
bool MakeSettingsFolder(const std::string& folder) {
    if (folder.empty() || folder[0] != '/')
        return false;
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Follows a chain of symbolic links to the name really written; returns empty with errno set when
// a link cannot be read or the chain is too long, so the write fails instead of replacing a link.
std::string SettingsFileTarget(const std::string& path) {
    std::string at = path;
    // As many links as the system itself follows in one path.
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        // Nothing there (a dangling link's target, a first start) or no way to look: the name
        // itself, and the write says what stands in its way.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        // readlink adds no terminating null; the string is cut to the count it returns.
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0)
            return {};
        target.resize(static_cast<std::size_t>(n));
        // A relative target is taken from the link's own folder.
        at = target[0] == '/' ? target : at.substr(0, at.rfind('/') + 1) + target;
    }
    errno = ELOOP;
    return {};
}

// Steps: encode, resolve the link target, create a temporary file beside it, write every byte, set
// mode 0600, fsync, close, rename over the target; on failure the temporary file is removed and
// errno is kept as it was at the failure.
bool WriteSettingsFile(const std::string& path, const TSettingsData& data) {
    const std::vector<BYTE> bytes = EncodeSettings(data);
    // A file kept as a link (a user's dotfiles) is written through it: the new file goes
    // beside the link's target and replaces the target, and the link stays.
    const std::string target = SettingsFileTarget(path);
    if (target.empty())
        return false;
    // mkstemp creates the name exclusively (O_EXCL), so nothing placed there
    // beforehand (a link, another file) is written through.
    std::string temp = target + ".XXXXXX";
    // mkstemp replaces the six X characters in temp itself, so the name removed or renamed later
    // is the one it created.
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    // Loops over short writes and retries on EINTR; a write of zero bytes counts as failure so the
    // loop cannot spin.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // fsync comes before the rename so the new bytes are on disk before the target's name points
    // at them.
    ok = ok && fchmod(fd, 0600) == 0 && fsync(fd) == 0; // the user's alone
    // close runs even after a failed write so the descriptor is not leaked, and its own failure
    // also fails the write.
    ok = (::close(fd) == 0) && ok;
    // rename replaces the target in one step within the one folder, so a reader sees either the
    // old file or the new one.
    if (ok)
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno; // the caller tells the user why
        ::unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

// Only tells whether the file was read: missing, not-a-file and bad cases all give false and the
// reason is dropped.
bool ReadSettingsFile(const std::string& path, int historyLimit, TSettingsData& out) {
    std::string why;
    return ReadSettingsFile(path, historyLimit, out, why) == ESettingsRead::kRead;
}

ESettingsRead ReadSettingsFile(const std::string& path, int historyLimit, TSettingsData& out,
                               std::string& why) {
    // A regular file of bounded size only (a fifo in its place never holds the start).
    std::vector<BYTE> bytes;
    // ReadInputFile bounds the size at kSettingsFileLimit; its reason text is reused in why below.
    if (!tools::files::ReadInputFile(path, kSettingsFileLimit, bytes, why)) {
        // Only a failed read asks what stands at the path: nothing (a first start), or not a file.
        struct stat st {};
        // Any stat failure other than a loop is taken as nothing at the path, the first-start
        // case.
        if (::stat(path.c_str(), &st) != 0) {
            if (errno != ELOOP)
                return ESettingsRead::kMissing;
            why = "is a link that loops"; // said, and the close cannot write through it either
            return ESettingsRead::kNotAFile;
        }
        if (!S_ISREG(st.st_mode))
            return ESettingsRead::kNotAFile; // why: "is a folder, not a file" and the like
        // A reason beginning with "is " becomes a sentence with "it" in front; any other is
        // wrapped as "it cannot be read (...)".
        why = why.rfind("is ", 0) == 0 ? "it " + why : "it cannot be read (" + why + ")";
        return ESettingsRead::kBad;
    }
    // A readable file that does not decode is kBad, with DecodeSettings' reason in why.
    return DecodeSettings(bytes.data(), bytes.size(), historyLimit, out, &why)
               ? ESettingsRead::kRead
               : ESettingsRead::kBad;
}

// Tries path.damaged, then path.damaged-2 up to path.damaged-100, returning the name used, or an
// empty string with error set.
std::string SetSettingsFileAside(const std::string& path, std::string& error) {
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = path + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
        // Never over another file: an older damaged file set aside stays.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean RENAME_NOREPLACE is not available here, so the link-then-unlink
        // way is tried for this same name; any other error ends the search.
        if (errno != EINVAL && errno != ENOSYS) {
            error = std::strerror(errno);
            return {};
        }
        // A file system that cannot rename without replacing: a second link, then the old
        // name goes (link refuses a name that is taken).
        if (::link(path.c_str(), aside.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            error = std::strerror(errno);
            return {};
        }
        // If the old name cannot be removed, the new link is taken away again, leaving the file
        // under its first name only.
        if (::unlink(path.c_str()) != 0) {
            error = std::strerror(errno);
            ::unlink(aside.c_str());
            return {};
        }
        return aside;
    }
    error = "every name for it beside the file is taken";
    return {};
}

// ---- the test settings ----

namespace {

// Folds only A to Z, so names compare without case for ASCII letters and exactly for every other
// character.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// Strips spaces, tabs and carriage returns from both ends, which also removes the carriage return
// of CRLF lines.
std::u16string Trim(const std::u16string& s) {
    const auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    std::size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

/// The value of "%d"-style reading: optional sign and digits; false when none.
bool ReadInt(const std::u16string& s, std::size_t& pos, int& value) {
    // Leading blanks are skipped, so ParseRgb also accepts a space after a comma or the opening
    // parenthesis.
    while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t'))
        ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == u'-' || s[pos] == u'+'))
        negative = s[pos++] == u'-';
    long long v = 0;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
        // The running value stops at 2^32 so long digit strings cannot overflow; the clamp below
        // then gives INT32_MAX, or INT32_MIN when negative.
        v = std::min<long long>(v * 10 + (s[pos++] - u'0'), 1LL << 32);
        ++digits;
    }
    if (!digits)
        return false;
    v = negative ? -v : v;
    value = static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return true;
}

/// "RGB(r,g,b" as the colour r | g << 8 | b << 16 (each value's low byte); false unless three
/// numbers.
bool ParseRgb(const std::u16string& s, COLORREF& colour) {
    // Only the prefix and three comma-separated numbers are checked; whatever follows the third
    // number, a closing parenthesis or nothing, is ignored, so RGB(0,128,0 gives 0x008000.
    if (s.compare(0, 4, u"RGB(") != 0)
        return false;
    std::size_t pos = 4;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= s.size() || s[pos] != u',')
                return false;
            ++pos;
        }
        if (!ReadInt(s, pos, v[i]))
            return false;
    }
    // Each number keeps only its low byte, so 256 gives 0 and -1 gives 255.
    colour = (static_cast<DWORD>(v[0]) & 0xFF) | (static_cast<DWORD>(v[1]) & 0xFF) << 8 |
             (static_cast<DWORD>(v[2]) & 0xFF) << 16;
    return true;
}

} // namespace

// Reads up to 1 MiB; a file starting with FF FE is read as UTF-16 little-endian (an odd last byte
// is dropped), any other as UTF-8 with its byte order mark removed.
bool CIniFile::Load(const std::string& path) {
    m_entries.clear();
    std::string raw, why;
    if (!tools::files::ReadInputFile(path, 1u << 20, raw, why))
        return false;
    std::u16string text;
    if (raw.size() >= 2 && static_cast<BYTE>(raw[0]) == 0xFF && static_cast<BYTE>(raw[1]) == 0xFE) {
        for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<BYTE>(raw[i]) |
                                                 static_cast<BYTE>(raw[i + 1]) << 8));
    } else {
        if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        text = plat::Utf8ToUtf16(raw);
    }
    std::u16string section;
    std::size_t start = 0;
    // Runs while start <= size so a last line without a newline is still read; start then becomes
    // size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == u';')
            continue;
        // A header without a closing bracket takes the rest of the line as its section name.
        if (line[0] == u'[') {
            const std::size_t close = line.find(u']');
            section = Trim(
                line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
            continue;
        }
        const std::size_t eq = line.find(u'=');
        if (eq == std::u16string::npos)
            continue;
        // Values are cut to 63 characters after trimming; entries stay in file order, so Get
        // returns the first of a repeated key.
        m_entries.push_back(
            TEntry{section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)).substr(0, 63)});
    }
    return true;
}

// A linear search, ignoring ASCII case in both section and key; the fallback is returned when
// nothing matches, also when Load failed and left no entries.
std::u16string CIniFile::Get(const std::u16string& section, const std::u16string& key,
                             const std::u16string& fallback) const {
    for (const TEntry& e : m_entries)
        if (SameName(e.section, section) && SameName(e.key, key))
            return e.value;
    return fallback;
}

// Each colour comes from the file or its default text; a value ParseRgb refuses leaves that colour
// as it was in d.
void ApplyTestSettings(const std::string& path, TSettingsData& d) {
    CIniFile ini;
    ini.Load(path); // a missing file leaves every key at its default
    static const char16_t* const colourKeys[9] = {u"Backupground", u"Forground",    u"Refjump",
                                                  u"Example",      u"Explanation",  u"Speaker",
                                                  u"Selection",    u"SelectedText", u"Oyaji"};
    static const char16_t* const colourDefaults[9] = {
        u"RGB(255,255,255)", u"RGB(0,0,0)", u"RGB(0,0,255",     u"RGB(0,128,0", u"RGB(128,0,128",
        u"RGB(255,0,0",      u"RGB(0,0,0",  u"RGB(255,255,255", u"RGB(128,0,0"};
    for (int i = 0; i < 9; ++i) {
        COLORREF c;
        if (ParseRgb(ini.Get(u"ColorSetting", colourKeys[i], colourDefaults[i]), c))
            d.colours[i] = c;
    }
    // Reads the key or its fallback and clamps it to plus or minus 32767; a value with no digits
    // leaves the target unchanged.
    auto number = [&](const char16_t* section, const char16_t* key, const char16_t* fallback,
                      int& value) {
        std::size_t pos = 0;
        int v;
        if (ReadInt(ini.Get(section, key, fallback), pos, v))
            value = std::clamp(v, -kCoordLimit, kCoordLimit);
    };
    // Marks both placements valid so ClampPlacement keeps the coordinates set below instead of
    // resetting them.
    d.mainPlacement.length = d.miniPlacement.length = sizeof(plat::WINDOWPLACEMENT);
    int left = 137, top = 100, width = 800, height = 600;
    number(u"MainFrame", u"Left", u"137", left);
    number(u"MainFrame", u"Top", u"100", top);
    number(u"MainFrame", u"CurrWidth", u"800", width);
    number(u"MainFrame", u"CurrHeight", u"600", height);
    // Both windows get the same normal rectangle; a negative width or height gives an empty one,
    // so Left 137 with CurrWidth -5 gives left and right both 137.
    for (plat::WINDOWPLACEMENT* p : {&d.mainPlacement, &d.miniPlacement})
        p->rcNormalPosition = RECT{left, top, left + std::max(0, width), top + std::max(0, height)};
    d.mainPlacement.showCmd = plat::SW_SHOW;
    number(u"ListView", u"CurrWidth", u"244", d.mainListWidth);
    int pw = 500, ph = 500;
    number(u"PopupView", u"CurrWidth", u"500", pw);
    number(u"PopupView", u"CurrHeight", u"500", ph);
    // A zero pop-up width or height keeps both existing values.
    if (pw != 0 && ph != 0) {
        d.popWidth = pw;
        d.popHeight = ph;
    }
    // The list width and everything else are then brought into range as for a decoded file.
    ClampSettings(d);
}

} // namespace desk
