// The settings file "VARDELIN.dat": the user's preferences, the two window
// placements, list widths, pop-up size, both input histories and the web
// search sites, in one little-endian binary file with its length at the
// start and a byte sum at the end. It lives in the user's configuration
// folder ($XDG_CONFIG_HOME/vardelin, else ~/.config/vardelin), readable by the
// user alone. "VARDELIN.ini" (read from the current folder) gives fixed
// colours and sizes in the automatic test mode instead.
//
// Layout (offsets in bytes): 0 file length L; 4 version length (4); 8 "V1.1";
// 12 seven i32 settings; 40 nine colours; 76 two mini-menu choices; 84 and
// 128 the main and mini placements (44 bytes each); 172 main and mini list
// widths, pop-up width and height; 188 main history, mini history (each a u32
// count, then per entry a u32 length k and k + 1 UTF-16 units); the site
// list's record; at L - 4 the sum of every byte from offset 4 to L - 5.
//
// The reader is strict: any field that does not fit what the writer makes (a
// version length other than 4, a count or length above its bound, a read past
// the stored length, a length field other than the file's size) makes the
// whole file ignored; values are clamped to their ranges before they apply.
// The main window sets a refused file aside (SetSettingsFileAside) before it
// writes its own at the close, so the user's damaged file is never overwritten.
#pragma once

#include "desktop/WebSearch.h"
#include "platform/window.h"

#include <string>
#include <vector>

namespace desk {

inline constexpr char kSettingsFileName[] = "VARDELIN.dat";
inline constexpr char kTestSettingsFileName[] = "VARDELIN.ini";
/// Largest settings file the reader takes (two full histories of the largest limit and many sites
/// fit).
inline constexpr std::size_t kSettingsFileLimit = 64u << 20;

struct TSettingsData {
    int fontSize = 1;
    int miniFontSize = 0;
    int examOrder = 0;
    int examPrio = 0;
    int searchFirst = 0;
    int fullTextMode = 0;
    int cbViewInvalid = 1;
    COLORREF colours[9] = {};
    DWORD miniChoices[2] = {};
    plat::WINDOWPLACEMENT mainPlacement{};
    plat::WINDOWPLACEMENT miniPlacement{};
    int mainListWidth = -1;
    int miniListWidth = -1;
    int popWidth = 0;
    int popHeight = 0;
    std::vector<std::u16string> mainHistory;
    std::vector<std::u16string> miniHistory;
    CWebSearchList sites;

    TSettingsData();
    bool operator==(const TSettingsData& other) const;
};

/// The folder of "VARDELIN.dat": $XDG_CONFIG_HOME/vardelin when that is an absolute path, else
/// $HOME/.config/vardelin (the password entry's home when $HOME is unset); empty when no home
/// is known.
std::string SettingsFolder();
/// The full name of "VARDELIN.dat" in SettingsFolder(); empty when there is none.
std::string SettingsFilePath();
/// Creates the folders leading to `folder` that are missing, each with mode 0700 (folders
/// already there keep theirs); false when one cannot be made.
bool MakeSettingsFolder(const std::string& folder);

/// The file's bytes for the data.
std::vector<BYTE> EncodeSettings(const TSettingsData& data);
/// Parses a whole file; false (out untouched) for a bad file, with the first check it failed in
/// `why` when given. historyLimit bounds each history's count.
bool DecodeSettings(const BYTE* bytes, std::size_t size, int historyLimit, TSettingsData& out,
                    std::string* why = nullptr);
/// Brings every value into its documented range.
void ClampSettings(TSettingsData& data);
/// The file a write of `path` replaces: `path`, or when it is a symbolic link the name its
/// chain of links ends at (which need not exist); empty, errno set, for a loop or an unreadable
/// link.
std::string SettingsFileTarget(const std::string& path);
/// Writes the file through a fresh temporary file beside it (created exclusively,
/// flushed, then renamed over the old one); a link is written through, the temporary file
/// beside its target. False, the old file untouched and errno saying why, on failure.
bool WriteSettingsFile(const std::string& path, const TSettingsData& data);
/// Reads and parses the file; false when it is missing, too large or bad.
bool ReadSettingsFile(const std::string& path, int historyLimit, TSettingsData& out);

/// What reading the settings file found.
enum class ESettingsRead {
    kRead,     // a good file: `out` holds it
    kMissing,  // nothing at the path
    kBad,      // a file that cannot be read or fails a check (`why` says which)
    kNotAFile, // a folder, a fifo or a device at the path (`why` says which)
};
/// ReadSettingsFile that tells a missing file from a bad one and says why a file was refused.
ESettingsRead ReadSettingsFile(const std::string& path, int historyLimit, TSettingsData& out,
                               std::string& why);
/// Renames a refused settings file to a free name beside it that says so ("VARDELIN.dat.damaged",
/// else "VARDELIN.dat.damaged-2" and on), never over another file. The new name, or an empty
/// text with the system's reason in `error`.
std::string SetSettingsFileAside(const std::string& path, std::string& error);

/// A small reader of the test settings file: "[section]" headers and
/// "key=value" lines in UTF-16LE (with its byte-order mark) or UTF-8 text.
/// Names compare ignoring ASCII case; values are cut to 63 units.
class CIniFile {
public:
    /// false when the file cannot be read (or is larger than 1 MB).
    bool Load(const std::string& path);
    /// The value of the first such key in the first such section, else fallback.
    std::u16string Get(const std::u16string& section, const std::u16string& key,
                       const std::u16string& fallback) const;

private:
    struct TEntry {
        std::u16string section, key, value;
    };
    std::vector<TEntry> m_entries;
};

/// What "VARDELIN.ini" sets: colours that parse, both placements' normal
/// rectangles, the main list width and the pop-up size (when both are non-zero).
void ApplyTestSettings(const std::string& path, TSettingsData& data);

} // namespace desk
