// Unit-image builder: lays out a complete unit folder for vardelin-unit from a
// readable description: the unit's configuration (through the configuration
// writer), the card's resource files, dictionary data files, user
// dictionaries with their list file, the history and word-collection files
// and the device ID. Also the writers of the history, word-collection and
// user-dictionary list files (over the engine's format headers).
//
// Until the font builders exist, resource files are placeholders of 512 zero
// bytes. A dictionary's data file is copied from a built one (`data`), or is a
// file of the given size with a fixed byte pattern.
//
// Description (UTF-8; '#' starts a comment line; values are trimmed):
//   [card]            name = TEXT, number = N, device = TEXT (the device ID),
//                     menu = N ... (the default selections of the simple-mode
//                     menus, counted from 1, 0 for none: a MINIMENUINFO section)
//   [dictionary SEC]  id = N, name = TEXT, file = NAME, size = N, list = 0|1,
//                     data = PATH (a built data file to copy in; a relative path
//                     is taken from the description's folder),
//                     language = ENGLISH|JAPANESE|KANJI|KOREAN [SEARCHNO]
//                     (one line a search language, in order; SEARCHNO is the
//                     index kind the search opens, default 0xFFFF: the index
//                     of the language; without any line: ENGLISH)
//                     example-code = CODES (the codes after an exhead begin code that
//                     mark an example reference, "0x25B8" or a comma-separated list)
//                     multi = SingleDict|MultiCards|MultiDicts (default SingleDict; a
//                     search over other dictionaries, which gets no data file),
//                     search = SEC, SEC ... (the dictionary sections its searches cover,
//                     in every language; default: the section itself)
//                     type = NormalSearch|PhraseSearch|ExampleSearch|JapExampleSearch|
//                     RecordSearch (the search the dictionary runs; default NormalSearch)
//                     multi-index = 0|1 (1: its searches read the multi-index file)
//                     full-text = N (the full-text mode, "DictFullText"; default 0)
//                     icon = LABEL (the icon label the lists show the dictionary's rows
//                     with, "DictIcon": 1 to 15 characters, no '"', no "//", not a number)
//   [userdict]        path = UNIT PATH, id = N, tag = TEXT (at most 16 bytes),
//                     blocks = N, attribute = N (header byte 3), kind = N,
//                     kept = 0|1 (a record kept aside), file = 0|1 (write the file),
//                     data = PATH (a built user-dictionary file to copy in, as
//                     vardelin-dictbuild --user-dict writes it; its header and
//                     trailer give blocks, attribute, kind and tag)
//   [history]         entry = DICTID ENTRYNO [LINE]   (oldest first)
//   [memo]            entry = DICTID ENTRYNO [LINE]   (the default folder, oldest first)
// Numbers are decimal or 0x-hexadecimal. A [history] or [memo] section, even
// empty, writes its file; without one the file is left out.
#pragma once

#include "KTCommon/EntryBytes.h"
#include "KTCommon/UserDictFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

using Bytes = std::vector<std::uint8_t>;

struct TMkDictionary {
    std::string section;
    std::uint16_t id = 0;
    std::string name;
    std::string file;
    std::uint32_t size = 4096;
    int selectList = 1;
    std::string data; // a built data file to copy in (empty: a patterned file of `size` bytes)
    struct TLanguage {
        std::string name;                // ENGLISH, JAPANESE, KANJI or KOREAN
        std::uint16_t searchNo = 0xFFFF; // the index kind the search opens
    };
    std::vector<TLanguage> languages; // empty: ENGLISH
    /// The codes that mark an exhead reference as an example reference (the section's
    /// "DictExmCode"), written as given ("0x25B8" or a comma-separated list); empty: none.
    std::string exampleCodes;
    /// The multi type ("SingleDict", "MultiCards" or "MultiDicts"); other than SingleDict the
    /// dictionary searches the sections of `searchList` and has no data file.
    std::string multi = "SingleDict";
    /// The sections a search covers, comma-separated (empty: the section itself).
    std::string searchList;
    /// The search type keyword ("NormalSearch", "PhraseSearch", "ExampleSearch",
    /// "JapExampleSearch" or "RecordSearch").
    std::string searchType = "NormalSearch";
    /// 1: every search language reads the multi-index file ("UseMultiSearch").
    int multiIndex = 0;
    /// The full-text mode ("DictFullText"); 0 writes nothing.
    std::uint16_t fullText = 0;
    /// The icon label ("DictIcon", written in double quotes); empty writes nothing.
    std::string icon;
};

struct TMkUserDict {
    std::string path;
    std::uint16_t id = 0x3000;
    std::string tag = "USERDICT00000001";
    std::uint16_t blocks = 1;
    std::uint8_t attributeByte = 1;
    std::uint8_t kind = 1;
    bool keptAside = false;
    bool writeFile = true;
    std::string data{}; // a built user-dictionary file to copy in (empty: a shell file)
};

struct TMkEntry {
    std::uint16_t dictID = 0;
    std::uint32_t entryNo = 0;
    std::uint16_t line = 0;
};

struct TUnitImage {
    std::string cardName = "VARDELIN";
    std::uint16_t cardNo = 0x0201;
    std::string deviceID = "VARDELIN-0001";
    std::vector<unsigned> menuSel; // MenuSel01, MenuSel02, ... (empty: no MINIMENUINFO)
    std::vector<TMkDictionary> dictionaries;
    std::vector<TMkUserDict> userDicts;
    std::optional<std::vector<TMkEntry>> history;
    std::optional<std::vector<TMkEntry>> memo;
    std::string baseDir; // folder of relative `data` paths (the description's folder)
};

/// Parses a description; false with a message naming the line on error.
bool ParseUnitDescription(std::string_view text, TUnitImage& out, std::string& error);
/// The configuration description (INI for the configuration writer) of the image.
std::string UnitConfigDescription(const TUnitImage& image);
/// Largest description vardelin-mkunit reads (4 MiB).
inline constexpr std::uint64_t kMaxUnitDescriptionBytes = 4u << 20;
/// Largest built file (`data = PATH`) the image takes (1 GiB).
inline constexpr std::uint64_t kMaxDataFileBytes = 1u << 30;
/// Writes the image below root (created when missing) through a fresh folder beside it,
/// so a failed build leaves root as it was; every name of the description stays beneath
/// root (ParseUnitDescription refuses the others). False with a message on error.
bool BuildUnitImage(const TUnitImage& image, const std::string& root, std::string& error);

/// A stored history or word-collection record of an entry (as the program adds one).
TKTEntryBytes MakeEntryRecord(const TMkEntry& entry);
/// The history file of these entries (oldest first) naming these user dictionaries.
Bytes BuildHistoryFile(const std::vector<TKTEntryBytes>& entries,
                       const std::vector<TMemoUCFileInfo>& userDicts);
/// The word-collection file with the default folder holding these entries (oldest first).
Bytes BuildWordCollectionFile(const std::vector<TKTEntryBytes>& entries,
                              const std::vector<TMemoUCFileInfo>& userDicts);
/// The user-dictionary list file of these dictionaries.
Bytes BuildUserDictListFile(const std::vector<TMkUserDict>& userDicts);
/// The user-dictionary file of a description.
Bytes BuildUserDictFile(const TMkUserDict& userDict);
/// How the history and word collection name a user dictionary of the description.
TMemoUCFileInfo UserDictReference(const TMkUserDict& userDict);

} // namespace tools
