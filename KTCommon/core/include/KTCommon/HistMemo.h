// The history and the word collection: CProxy, the facade the program and the
// record searches use, with CHistProxy (the history, a ring of at most 2000
// entries) and CMemoProxy (the word collection, up to 100 folders of up to
// 3000 entries, of which the current folder is worked on).
//
// Both load their file from the unit at every connect and write it back at
// once after every addition and deletion (UnitFileSave.h: whole file, never a
// half-written one as the only copy). Entries of user dictionaries are
// re-attached at load to the dictionary's ID of this connection, or dropped
// when the dictionary is gone. A word-collection file that fails its checks
// is kept aside on the unit ("<path>.bad") before the default folder
// "単語帳" is written; a history file that fails them gives an empty history
// and stays as it is until the next save, which keeps it aside too.
//
// Entries are handled as their 32 stored bytes (EntryBytes.h).
#pragma once

#include "KTCommon/EntryBytes.h"
#include "KTCommon/HistMemoFormat.h"
#include "platform/types.h"

#include <array>
#include <string>
#include <vector>

struct tagEntryInfo;
class CKTUsbFile;
class CKTSearchUserFile;

/// One list of entries: a ring of `capacity` entries, newest first, that records the user
/// dictionaries its entries belong to.
class CKTEntryRing {
public:
    explicit CKTEntryRing(WORD capacity) : m_wCapacity(capacity) {}

    /// Stores a copy at the newest end, removing the same entry first and the oldest when full.
    void Store(const TKTEntryBytes& entry);
    /// Puts a loaded entry at the newest end (the oldest goes when full).
    void StoreLoaded(const TKTEntryBytes& entry);
    /// True when the list holds the same entry.
    bool Holds(const TKTEntryBytes& entry) const;
    /// Removes the entry at a position; false when there is none.
    bool RemoveAt(WORD position);
    /// Removes every entry of a dictionary; how many went.
    int RemoveDict(WORD dictID);
    /// Empties the list and its user-dictionary table.
    void Clear();
    /// Number of entries.
    WORD Count() const { return static_cast<WORD>(m_Entries.size()); }
    bool Full() const { return m_Entries.size() >= m_wCapacity; }
    /// Entry at a position (0 = newest); null past the end.
    const TKTEntryBytes* At(WORD position) const {
        return position < m_Entries.size() ? &m_Entries[position] : nullptr;
    }
    /// The entries oldest first.
    std::vector<TKTEntryBytes> OldestFirst() const {
        return {m_Entries.rbegin(), m_Entries.rend()};
    }
    /// The user-dictionary table: slot i holds ID 0x3000 + i once an entry of it was stored, else
    /// 0.
    const std::array<WORD, ktud::kMaxUserDicts>& UserDicts() const { return m_UserDicts; }

private:
    void RecordUserDict(WORD id);
    void Renumber();

    WORD m_wCapacity;
    std::vector<TKTEntryBytes> m_Entries; // newest first; each position word holds its index
    std::array<WORD, ktud::kMaxUserDicts> m_UserDicts{};
};

// clang-format off
class CProxy {
public:
    /// Marks the entry as stored, stores it and saves; the number of entries.
    virtual int Add(tagEntryInfo& entry) = 0;                                  // 0
    /// Rebuilds the visible list; its size.
    virtual int Search(int unused) = 0;                                        // 1
    /// 1 when the list is empty.
    virtual int IsEmpty() = 0;                                                 // 2
    /// The newest entry (a copy held by the proxy); null when empty.
    virtual const tagEntryInfo* GetFirst() = 0;                                // 3
    /// The entry after the given one; null past the end.
    virtual const tagEntryInfo* GetNext(const tagEntryInfo& entry) = 0;        // 4
    /// The entry before the given one; null before the first.
    virtual const tagEntryInfo* GetPrev(const tagEntryInfo& entry) = 0;        // 5
    /// Empties the list and saves; 1.
    virtual int DelAll() = 0;                                                  // 6
    /// Removes the entry at the given one's position and saves; 1 when removed.
    virtual int DelOne(const tagEntryInfo& entry) = 0;                         // 7
    /// Writes the file when something changed; 1 when written or unchanged, 0 on failure.
    virtual int Save() = 0;                                                    // 8
    /// Reads the file (see the classes).
    virtual int Load() = 0;                                                    // 9
    /// Size of the visible list (0).
    virtual int GetCount() { return 0; }                                       // 10
    /// The changed state (1).
    virtual int IsChanged() { return 1; }                                      // 11
    /// Keeps the unit path and the signature text (the caller's static data).
    virtual void SetFileInfo(const char* path, const char* signature) { (void)path; (void)signature; } // 12
    /// Removes every entry of a dictionary; how many went (0).
    virtual int DelByDictID(WORD dictID) { (void)dictID; return 0; }           // 13
    virtual ~CProxy() = default;
};
// clang-format on

/// Common part of the two proxies: the file info, the changed state, the fetch copy
/// and the collaborators (the unit file object and the user-dictionary object).
class CKTProxyBase : public CProxy {
public:
    void SetFileInfo(const char* path, const char* signature) override;
    int IsChanged() override { return m_bChanged ? 1 : 0; }
    const char* GetPath() const { return m_pPath; }
    const char* GetSignature() const { return m_pSignature; }
    /// Uses this unit file object in place of the project's (null: the project's).
    void SetUnitFile(CKTUsbFile* unit) { m_pUnit = unit; }
    /// Uses this user-dictionary object in place of the process's (null: the process's).
    void SetUserFile(CKTSearchUserFile* userFile) { m_pUserFile = userFile; }

protected:
    explicit CKTProxyBase(const char* path) : m_pPath(path) {}
    CKTUsbFile* Unit() const;
    CKTSearchUserFile* UserFile() const;
    /// The copy handed out for a position of a list.
    const tagEntryInfo* Fetch(const CKTEntryRing* ring, int position);
    /// Marks an entry as stored (state 2, flag 0x40000 set, 0x20000 cleared) in both records.
    static TKTEntryBytes Mark(tagEntryInfo& entry);
    /// Remapping of stored user-dictionary IDs: new ID, 0 when removed; stored ID when unknown.
    std::vector<std::pair<WORD, WORD>> RemapOf(const std::vector<TMemoUCFileInfo>& records) const;
    static WORD Remapped(const std::vector<std::pair<WORD, WORD>>& remap, WORD id);
    /// Saves the file's bytes (keeping the file on the unit aside when it failed its checks);
    /// clears the changed state. 1 when saved, else 0.
    int WriteFile(const std::vector<BYTE>& bytes, bool keepAside);
    /// The user-dictionary records for the recorded IDs of the table.
    std::vector<TMemoUCFileInfo>
    UserDictRecords(const std::array<WORD, ktud::kMaxUserDicts>& table) const;

    const char* m_pPath;
    const char* m_pSignature = nullptr;
    bool m_bChanged = false;
    bool m_bKeepAside =
        false; // the file on the unit failed its checks: keep it aside at the next save
    CKTUsbFile* m_pUnit = nullptr;
    CKTSearchUserFile* m_pUserFile = nullptr;
    alignas(8) BYTE m_Fetch[KT_ENTRY_BYTES] = {};
};

class CHistProxy : public CKTProxyBase {
public:
    /// A history on the path (null: "/sdcard/dict/data/hist.bin"); nothing is read.
    explicit CHistProxy(const char* path = nullptr);
    int Add(tagEntryInfo& entry) override;
    int Search(int unused) override;
    int IsEmpty() override;
    const tagEntryInfo* GetFirst() override;
    const tagEntryInfo* GetNext(const tagEntryInfo& entry) override;
    const tagEntryInfo* GetPrev(const tagEntryInfo& entry) override;
    int DelAll() override;
    int DelOne(const tagEntryInfo& entry) override;
    int Save() override;
    /// Reads the file: 1 on success; 0 when it cannot be opened (the list keeps its entries)
    /// or fails its checks (the list is emptied).
    int Load() override;
    int GetCount() override;
    /// Removes the dictionary's entries (marks the list changed, does not save); how many went.
    int DelByDictID(WORD dictID) override;
    ~CHistProxy() override = default; // 14

    /// The list.
    const CKTEntryRing& GetList() const { return m_List; }

private:
    CKTEntryRing m_List{kthm::kHistCapacity};
};

class CMemoProxy : public CKTProxyBase {
public:
    /// A word collection on the path (null: "/sdcard/dict/data/memo.bin") without folders.
    explicit CMemoProxy(const char* path = nullptr);
    /// As the history's, into the current folder; a full folder refuses an entry it does not
    /// hold (the entry is not marked, nothing is saved): 0, as without a folder.
    int Add(tagEntryInfo& entry) override;
    /// Rebuilds the visible list and clears the changed state; its size.
    int Search(int unused) override;
    int IsEmpty() override;
    const tagEntryInfo* GetFirst() override;
    const tagEntryInfo* GetNext(const tagEntryInfo& entry) override;
    const tagEntryInfo* GetPrev(const tagEntryInfo& entry) override;
    int DelAll() override;
    int DelOne(const tagEntryInfo& entry) override;
    int Save() override;
    /// Reads the file; the folder count. A file that cannot be read or fails its checks is
    /// kept aside and replaced by the default folder, written at once (1).
    int Load() override;
    int GetCount() override;
    int DelByDictID(WORD dictID) override;
    ~CMemoProxy() override = default; // 14
    /// 1 when the current folder holds 3000 entries.
    int IsFull();

    /// One folder.
    struct TFolder {
        kthm::TMemoFolder head; // ID, head values, name (its entry list is not used)
        CKTEntryRing list{kthm::kFolderCapacity};
    };
    /// The folders in slot order and the current folder ID.
    const std::vector<TFolder>& GetFolders() const { return m_Folders; }
    WORD GetCurrentFolderID() const { return m_wCurrent; }

private:
    /// The folder whose ID is the current ID (the first when none has it); null without folders.
    TFolder* Current();
    /// Writes the file now; keepAside keeps the file on the unit aside first.
    int Write(bool keepAside);

    std::vector<TFolder> m_Folders;
    WORD m_wCurrent = 0;
};

/// The process-wide history proxy.
CProxy* GetHistProxy();
/// The process-wide word-collection proxy.
CProxy* GetMemoProxy();
