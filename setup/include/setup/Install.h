// The installation step: the destination rules, the worker's sequence (checks,
// extraction, shortcuts, log), the desktop entries that stand for shortcuts,
// the uninstall record and the progress bar that draws its percentage.
//
// Shortcuts are freedesktop ".desktop" entries: the desktop shortcut in the
// user's desktop folder, the menu entries in the "KVN VARDELIN" folder of the
// user's applications folder. The uninstall record is a key=value file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/Archive.h"

namespace setup {

// Fixed texts of the installer.
extern const char* const kCaption;          // "VARDELIN ｾｯﾄｱｯﾌﾟ"
extern const char* const kArchiveName;      // "VARDELIN.cab"
extern const char* const kProgramName;      // the desktop program in the destination
extern const char* const kUninstallerName;  // the uninstaller in the destination
extern const char* const kUninstallLibrary; // the library the uninstaller starts
extern const char* const kMenuFolder;       // "KVN VARDELIN"
extern const char* const kMsgInvalidPath;   // "このパスは無効です。"
extern const char* const kMsgShortcutFailed;
extern const char* const kMsgDone; // " VARDELINのｾｯﾄｱｯﾌﾟが完了しました。"

/// Folders the installation writes outside its destination.
struct TInstallPaths {
    std::string desktopDir;  ///< $XDG_DESKTOP_DIR, else $HOME/Desktop
    std::string programsDir; ///< ${XDG_DATA_HOME:-$HOME/.local/share}/applications
    std::string
        recordPath; ///< ${XDG_DATA_HOME:-$HOME/.local/share}/VARDELIN/uninstall/VARDELIN-HV-R20514
    std::string defaultDestination; ///< ${XDG_DATA_HOME:-$HOME/.local/share}/VARDELIN/HV-R20514
};
/// The paths for the current user, from the environment.
TInstallPaths UserInstallPaths();

// ---- Destination -----------------------------------------------------------

/// Checks and prepares a destination typed by the user (leading white space
/// dropped): it must be absolute, not the root folder, free of control
/// characters, and either a folder that is empty or holds a previous
/// installation that the uninstall record of `paths` (default: the user's) names,
/// or one that can be created level by level (the missing levels plain names,
/// checked before anything is created). On success `folder` is the folder's real
/// path (links resolved) and `created`, when given, the first level this call
/// created ("" when none).
bool PrepareDestination(const std::string& typed, std::string& folder,
                        std::string* created = nullptr, const TInstallPaths* paths = nullptr);
/// Removes the empty folders PrepareDestination created for `folder`, from `folder`
/// up to `created`; a level that is not empty stays.
void RemoveCreatedFolders(const std::string& folder, const std::string& created);
/// Whether a folder is a previous installation: the uninstall record names it (a
/// folder that merely holds files of the program's names is not one).
bool IsPreviousInstallation(const std::string& folder, const TInstallPaths& paths);
/// "必要容量: %0.1f MB" for the archive's length.
std::string RequiredSpaceText(std::uint64_t archiveBytes);
/// "空き容量: %0.1f MB" for the file system of the nearest existing level of
/// the typed path, or "空き容量:" when it is not an absolute path.
std::string FreeSpaceText(const std::string& typed);

// ---- Shortcuts ---------------------------------------------------------------

/// The target program of an existing desktop entry; false when it cannot be read.
bool ReadShortcutTarget(const std::string& path, std::string& target);
/// Writes the shortcut named `base` ("KVN VARDELIN" or "KVN uninstaller") in
/// `folder` for `target`: an entry of that name for the same target is
/// overwritten, one for another target makes "base(2)", "base(3)", ...;
/// returns the file written, or "" when an existing entry cannot be read or
/// the file cannot be written.
std::string CreateShortcut(const std::string& folder, const std::string& base,
                           const std::string& target, const std::string& workingFolder);
/// Creates the program's desktop and menu shortcuts and the uninstaller's menu
/// shortcut for what the destination holds; true when a target was found.
bool CreateShortcuts(const std::string& destination, const TInstallPaths& paths);

// ---- Progress bar ------------------------------------------------------------

/// A progress bar of `width` cells that draws its percentage over itself; it
/// is redrawn only when the filled width changes.
class CTextProgressCtrl {
public:
    explicit CTextProgressCtrl(int width, std::function<void(const std::string&)> draw);
    /// Stores the position, redraws when the filled width changed; the
    /// previous position, or -1 when the control is gone.
    int SetPos(int pos);
    void SetRange(int lower, int upper);
    /// The bar as drawn: filled cells '#', empty cells '.', the text centred.
    std::string Paint() const;
    void Destroy() { m_alive = false; }

private:
    int m_pos = 0;
    int m_lower = 0;
    int m_upper = 100;
    int m_width;
    int m_cachedFilled = -1;
    bool m_alive = true;
    std::function<void(const std::string&)> m_draw;
};

// ---- The installation ----------------------------------------------------------

struct TInstallEvents {
    std::function<void(const std::string&)> log;  ///< appended log text
    std::function<void(int)> progress;            ///< bar position
    std::function<void(const std::string&)> warn; ///< a warning box
};

/// The worker's sequence: "Check Data File...", the archive checks and the
/// extraction, "Create shortcut...", the shortcuts and the closing log line.
/// 0 when installed (shortcut failures included), 1 when a check or the
/// extraction failed. `installed`, when given, receives the names of the files
/// written into the destination.
int RunInstallation(const std::string& archive, const std::string& destination,
                    const TInstallPaths& paths, const TInstallEvents& events,
                    std::vector<std::string>* installed = nullptr);

/// Writes the uninstall record for `destination` (UninstallString, DisplayIcon), with the
/// files installed there (`files`, names in the folder) and the first folder level the
/// installation created (`created`, "" for none), keeping the installations it named
/// before whose folders still exist; false when it cannot be written.
bool WriteUninstallRecord(const TInstallPaths& paths, const std::string& destination,
                          const std::string& publisher, const std::vector<std::string>& files = {},
                          const std::string& created = "");
/// What the record says was installed in `destination`: the full paths of its files
/// and the first level the installation created ("" when none); false when the record
/// lists no files for it.
bool RecordedInstallFiles(const TInstallPaths& paths, const std::string& destination,
                          std::vector<std::string>& files, std::string& created);
/// The installation folders the uninstall record names (the latest last); empty when
/// there is no readable record.
std::vector<std::string> RecordedInstallations(const TInstallPaths& paths);
/// Removes the shortcuts whose targets lie in `destination`, and `destination` from
/// the record's installations: the record goes when it names no other, else it names
/// the latest remaining one.
void RemoveInstallEntries(const TInstallPaths& paths, const std::string& destination);

/// Writes `text` to `path` through a fresh temporary name in the same folder,
/// created exclusively, then renamed into place; false on failure.
bool WriteFileReplacing(const std::string& path, const std::string& text, unsigned mode);

} // namespace setup
