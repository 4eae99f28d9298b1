// CKTSearchUserFile: the user dictionaries of the unit.
//
// User dictionaries are "*.usr" files the user keeps on the unit. The list
// file "/data/data/com.malvorin.dict/QM27User.bin" gives each a stable ID from
// 0x3000 up; at every connect the list is read, each listed file is checked on
// the unit, and one dictionary per valid file is made on the user card. The
// history and word-collection files name a user dictionary by its path and
// text tag (TMemoUCFileInfo) so that their entries find it again under the ID
// it has at the next connect. Records kept aside (flag bit 0x02) are never
// checked or offered and are written back unchanged.
//
// Every record read is bounds-checked: an ID outside the user range or past the
// maximum count, an unterminated path field or a path longer than 259 UTF-16
// units leaves the record out; a file's header and trailer are read only
// inside the file's size.
#pragma once

#include "KTCommon/UserDictFormat.h"
#include "platform/types.h"

#include <string>
#include <vector>

class CKTDictionaryApp;
class CKTUsbFile;
class CKTProject;

/// One user dictionary in memory (the list record's fields).
struct tagUCFileInfo {
    WCHAR m_szName[ktud::kPathUnits] = {}; // file name without folder and extension
    WCHAR m_szPath[ktud::kPathUnits] = {}; // path on the unit
    WORD m_wDictID = 0;
    WORD m_wAttribute = 0;
    DWORD m_dwSize = 0;
    DWORD m_dwChecked = 0;
    BYTE m_bKind = 0;
    BYTE m_TextTag[ktud::kTextTagBytes + 1] = {};
    ktud::TRecordBytes m_Stored{}; // the bytes it was read from (the fields kept as held)
};

class CKTSearchUserFile {
public:
    /// The one object of the process (over the project's dictionary list and unit file object).
    static CKTSearchUserFile* GetDefaultObject();
    /// An object over this dictionary list and unit file object (tests make their own).
    CKTSearchUserFile(CKTProject* project, CKTDictionaryApp* dictionaries, CKTUsbFile* unit);
    CKTSearchUserFile(const CKTSearchUserFile&) = delete;
    CKTSearchUserFile& operator=(const CKTSearchUserFile&) = delete;

    /// Sets the maximum count; the used-ID flags become that many cleared flags.
    void SetMaxCount(WORD count);
    /// Reads the list file and checks its files; the number of active records, 0 when the
    /// file is missing or invalid.
    int ReadUCFileInfo(const WCHAR* path);
    /// Writes the list file; the total number of records, 0 when it cannot be written.
    int SaveUCFileInfo(const WCHAR* path);
    /// Makes the dictionaries of the active records on the user card (those outside
    /// "/mnt/extsd/" first); their number.
    WORD CreateUserDicts();
    /// Checks a user-dictionary file on the project's unit into info; 1 when valid.
    static int CheckValidFileInformation(const WCHAR* path, tagUCFileInfo* info, BYTE refuse,
                                         BYTE config, BYTE kind);
    /// Checks a user-dictionary file on this object's unit; 1 when valid.
    int CheckFile(const WCHAR* path, tagUCFileInfo* info, BYTE refuse, BYTE config, BYTE kind);
    /// Adds every "usr" file of a unit folder (ending in "/"); the number of active records.
    WORD LoadUserDictionaryFile(const WCHAR* folder, BYTE kind, BYTE recursive);
    /// ID of the active record with the same path and text tag; 0 when none.
    WORD GetNewUserDictID(const TMemoUCFileInfo* reference);
    /// Fills the reference of the active record with that ID; 1 when found, else 0.
    int SearchUCFile(WORD dictID, TMemoUCFileInfo& reference);

    /// Removes trailing spaces in place.
    static void ClearFileName(WCHAR* name);
    /// The text after the last "." (the whole name without one).
    static const WCHAR* GetExtFileName(const WCHAR* name);
    /// Writes the part between the last separator and the last "." after it; 1, or 0 with out
    /// unchanged when there is no separator or no "." after it.
    static int GetFileNameNoExtension(const WCHAR* path, WCHAR* out);

    /// The active records.
    const std::vector<tagUCFileInfo>& GetActive() const { return m_Active; }
    /// The records kept aside.
    const std::vector<ktud::TRecordBytes>& GetKeptAside() const { return m_KeptAside; }

protected:
    /// Adds one file (refuse flag, unused byte, kind): 1 added or already listed, 0 invalid,
    /// 0xFFFF when the list is full.
    int AddNewFile(const WCHAR* path, BYTE refuse, BYTE unused, BYTE kind);
    /// The first active record whose path begins with path (case ignored); null when none.
    tagUCFileInfo* SearchUCFile(const WCHAR* path);
    /// The first free ID (base + index of the first cleared flag), marked used; 0 when none.
    WORD GenerateDictID();

private:
    std::vector<tagUCFileInfo> m_Active;
    std::vector<ktud::TRecordBytes> m_KeptAside;
    // Active records the program cannot use (see ReadUCFileInfo), written back unchanged.
    std::vector<ktud::TRecordBytes> m_Unusable;
    std::vector<BYTE> m_UsedFlags;
    WORD m_wBaseID = ktud::kBaseID;
    WORD m_wMaxCount = ktud::kMaxUserDicts;
    CKTProject* m_pProject;
    CKTDictionaryApp* m_pDictionaries;
    CKTUsbFile* m_pUnit;
};
