// CHistProxy and CMemoProxy: the history and the word collection, loaded at
// connect and written back at once after every change.
#include "KTCommon/HistMemo.h"

#include "KTCommon/KTProject.h"
#include "KTCommon/UnitFileSave.h"
#include "KTCommon/UserDict.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// History file used when the constructor is given no path.
constexpr const char* kDefaultHistPath = "/sdcard/dict/data/hist.bin";
constexpr const char* kDefaultMemoPath = "/sdcard/dict/data/memo.bin";
// Fetch sets kFlagFirst only on the entry at position 0 and clears both this flag and kFlagLast on
// every entry it hands out.
constexpr DWORD kFlagFirst = 0x400;
constexpr DWORD kFlagLast = 0x800;
// Mark clears kFlagRefer and sets kFlagStored on every entry that Add stores.
constexpr DWORD kFlagRefer = 0x20000;
constexpr DWORD kFlagStored = 0x40000;
constexpr BYTE kStateStored = 2;
// A loaded memo entry carrying this state bit, or given it because its user dictionary is gone, is
// dropped.
constexpr BYTE kStateRemoved = 0x40;

// The range runs from kBaseID to kBaseID + kMaxUserDicts - 1. The first test runs first, so the
// subtraction is never negative.
bool IsUserID(WORD id) {
    return id >= ktud::kBaseID && id - ktud::kBaseID < ktud::kMaxUserDicts;
}

// Reads the position field that Fetch wrote into the raw entry bytes, so GetNext and GetPrev step
// from the entry last handed out.
WORD PositionOf(const tagEntryInfo& entry) {
    return KTGetU16(reinterpret_cast<const BYTE*>(&entry) + TKTEntryBytes::kPosition);
}

} // namespace

// ---------------------------------------------------------------------------
// CKTEntryRing

void CKTEntryRing::RecordUserDict(WORD id) {
    // Each user dictionary has one slot, at id - kBaseID. A repeated ID is skipped, so each
    // dictionary is logged once until Clear empties the table. Any ID that does not name a user
    // dictionary is ignored.
    if (!IsUserID(id) || m_UserDicts[id - ktud::kBaseID] == id)
        return;
    m_UserDicts[id - ktud::kBaseID] = id;
    std::fprintf(stderr, "BackupUserDictID(): 0x%4x\n", id);
}

// Keeps each stored position equal to its index, with the newest entry at 0. PositionOf and
// RemoveAt depend on this.
void CKTEntryRing::Renumber() {
    for (std::size_t i = 0; i < m_Entries.size(); ++i)
        m_Entries[i].SetPosition(static_cast<WORD>(i));
}

bool CKTEntryRing::Holds(const TKTEntryBytes& entry) const {
    return std::any_of(m_Entries.begin(), m_Entries.end(),
                       [&](const TKTEntryBytes& e) { return e.SameEntry(entry); });
}

// An entry already held is moved to the newest end, and only a new entry records its dictionary.
// With capacity 3 holding [C,B,A], storing B gives [B,C,A], and storing D gives [D,C,B] because
// the oldest entry, A, is dropped. With capacity 0 a held entry is only removed.
void CKTEntryRing::Store(const TKTEntryBytes& entry) {
    auto same = std::find_if(m_Entries.begin(), m_Entries.end(),
                             [&](const TKTEntryBytes& e) { return e.SameEntry(entry); });
    if (same != m_Entries.end())
        m_Entries.erase(same);
    else
        RecordUserDict(entry.DictID());
    if (m_wCapacity == 0)
        return;
    if (m_Entries.size() >= m_wCapacity)
        m_Entries.pop_back();
    m_Entries.insert(m_Entries.begin(), entry);
    Renumber();
}

// There is no duplicate check. Save writes entries oldest first, so inserting each one at the
// front during Load rebuilds the newest-first order.
void CKTEntryRing::StoreLoaded(const TKTEntryBytes& entry) {
    RecordUserDict(entry.DictID());
    if (m_wCapacity == 0)
        return;
    if (m_Entries.size() >= m_wCapacity)
        m_Entries.pop_back();
    m_Entries.insert(m_Entries.begin(), entry);
    Renumber();
}

// Returns false for a position past the end and leaves the list unchanged.
bool CKTEntryRing::RemoveAt(WORD position) {
    if (position >= m_Entries.size())
        return false;
    m_Entries.erase(m_Entries.begin() + position);
    Renumber();
    return true;
}

// Returns how many entries were removed. The dictionary's slot in the user-dictionary table stays
// set.
int CKTEntryRing::RemoveDict(WORD dictID) {
    const auto before = m_Entries.size();
    std::erase_if(m_Entries, [dictID](const TKTEntryBytes& e) { return e.DictID() == dictID; });
    Renumber();
    return static_cast<int>(before - m_Entries.size());
}

// Also forgets the recorded dictionaries, so the next Save writes no records for them.
void CKTEntryRing::Clear() {
    m_Entries.clear();
    m_UserDicts.fill(0);
}

// ---------------------------------------------------------------------------
// CKTProxyBase

void CKTProxyBase::SetFileInfo(const char* path, const char* signature) {
    // Only the pointers are kept, so both strings must outlive the proxy.
    m_pPath = path;
    m_pSignature = signature;
}

CKTUsbFile* CKTProxyBase::Unit() const {
    // Without its own unit, the project's default unit file object is used.
    return m_pUnit ? m_pUnit : CKTProject::GetDefaultObject()->GetUsbFileApp();
}

CKTSearchUserFile* CKTProxyBase::UserFile() const {
    return m_pUserFile ? m_pUserFile : CKTSearchUserFile::GetDefaultObject();
}

// The result points into the m_Fetch member, so each call overwrites the previous result. GetPrev
// at position 0 passes -1, and GetNext past 0xFFFF passes 0x10000; both return null, as does a
// position past the end.
const tagEntryInfo* CKTProxyBase::Fetch(const CKTEntryRing* ring, int position) {
    if (!ring || position < 0 || position > 0xFFFF)
        return nullptr;
    const TKTEntryBytes* stored = ring->At(static_cast<WORD>(position));
    if (!stored)
        return nullptr;
    TKTEntryBytes copy = *stored;
    DWORD flags = copy.Flags() & ~(kFlagLast | kFlagFirst);
    if (position == 0)
        flags |= kFlagFirst;
    copy.SetFlags(flags);
    copy.SetPosition(static_cast<WORD>(position));
    copy.To(m_Fetch);
    return reinterpret_cast<const tagEntryInfo*>(m_Fetch);
}

// Changes the caller's entry in place and also returns the marked copy for storing.
TKTEntryBytes CKTProxyBase::Mark(tagEntryInfo& entry) {
    TKTEntryBytes e = TKTEntryBytes::From(&entry);
    e.SetState(kStateStored);
    e.SetFlags((e.Flags() & ~kFlagRefer) | kFlagStored);
    e.To(&entry);
    return e;
}

// Lists only the dictionary IDs that changed, as (old, new) pairs. New ID 0 means the dictionary
// is gone. Without a user-file object every user ID maps to 0. For example, a record for kBaseID+2
// now found as kBaseID+5 yields the pair (kBaseID+2, kBaseID+5).
std::vector<std::pair<WORD, WORD>>
CKTProxyBase::RemapOf(const std::vector<TMemoUCFileInfo>& records) const {
    std::vector<std::pair<WORD, WORD>> remap;
    CKTSearchUserFile* userFile = UserFile();
    for (const TMemoUCFileInfo& r : records) {
        if (!IsUserID(r.m_wDictID))
            continue; // names no user dictionary: nothing to re-attach
        const WORD now = userFile ? userFile->GetNewUserDictID(&r) : 0;
        if (now == r.m_wDictID)
            continue;
        std::fprintf(stderr, "oldDictId = 0x%04x, newDictId = 0x%04x\n", r.m_wDictID, now);
        if (now == 0)
            std::fprintf(stderr, "GIVE UP THIS ITEM!\n"); // its entries cannot be re-attached
        remap.emplace_back(r.m_wDictID, now);
    }
    return remap;
}

// The first matching pair wins. An ID that is not listed comes back unchanged.
WORD CKTProxyBase::Remapped(const std::vector<std::pair<WORD, WORD>>& remap, WORD id) {
    for (const auto& [from, to] : remap) {
        if (from == id)
            return to;
    }
    return id;
}

// Returns 1 on success and 0 on failure. Only success clears m_bChanged and m_bKeepAside, so after
// a failure the next Save tries again with the same keep-aside request.
int CKTProxyBase::WriteFile(const std::vector<BYTE>& bytes, bool keepAside) {
    std::u16string kept;
    const int saved = KTSaveUnitFile(Unit(), KTWidePath(m_pPath), bytes, keepAside, &kept);
    // The user's old list is not lost: say once where it lies (the flag is cleared below).
    if (!kept.empty())
        std::fprintf(stderr, "The damaged file [%s] was kept as [%s]; a new one was started.\n",
                     m_pPath, plat::Utf16ToUtf8(kept).c_str());
    if (!saved) {
        std::fprintf(stderr, "Write file [%s] failure!\n", m_pPath);
        return 0;
    }
    m_bChanged = false;
    m_bKeepAside = false;
    return 1;
}

// Makes one record per nonzero slot, in slot order.
std::vector<TMemoUCFileInfo>
CKTProxyBase::UserDictRecords(const std::array<WORD, ktud::kMaxUserDicts>& table) const {
    std::vector<TMemoUCFileInfo> records;
    CKTSearchUserFile* userFile = UserFile();
    for (WORD id : table) {
        if (!id)
            continue;
        TMemoUCFileInfo r;
        if (!userFile || !userFile->SearchUCFile(id, r)) {
            // A dictionary no longer listed still names its ID; no path will find it again.
            std::fprintf(stderr, "CHistSearch::SaveUDInfo() No find dictid = 0x%4x\n", id);
            r = TMemoUCFileInfo{};
            r.m_wDictID = id;
        }
        records.push_back(r);
    }
    return records;
}

// ---------------------------------------------------------------------------
// CHistProxy

CHistProxy::CHistProxy(const char* path) : CKTProxyBase(path ? path : kDefaultHistPath) {}

// Marks and stores the entry, then writes the file at once. Returns the count after storing.
int CHistProxy::Add(tagEntryInfo& entry) {
    m_List.Store(Mark(entry));
    m_bChanged = true;
    Save();
    return m_List.Count();
}

// The argument is ignored.
int CHistProxy::Search(int) {
    return m_List.Count();
}
int CHistProxy::IsEmpty() {
    return m_List.Count() == 0 ? 1 : 0;
}
int CHistProxy::GetCount() {
    return m_List.Count();
}
const tagEntryInfo* CHistProxy::GetFirst() {
    return Fetch(&m_List, 0);
}
const tagEntryInfo* CHistProxy::GetNext(const tagEntryInfo& entry) {
    return Fetch(&m_List, PositionOf(entry) + 1);
}
const tagEntryInfo* CHistProxy::GetPrev(const tagEntryInfo& entry) {
    return Fetch(&m_List, PositionOf(entry) - 1);
}

int CHistProxy::DelAll() {
    m_List.Clear();
    m_bChanged = true;
    Save();
    return 1;
}

int CHistProxy::DelOne(const tagEntryInfo& entry) {
    if (!m_List.RemoveAt(PositionOf(entry)))
        return 0;
    m_bChanged = true;
    Save();
    return 1;
}

// Sets the changed flag only when something was removed. The file is written by the next Save, not
// here.
int CHistProxy::DelByDictID(WORD dictID) {
    const int removed = m_List.RemoveDict(dictID);
    if (removed > 0)
        m_bChanged = true;
    return removed;
}

// Returns 1 without writing when nothing changed. The dictionary records come from the list's
// recorded IDs, and the entries are written oldest first.
int CHistProxy::Save() {
    if (!m_bChanged)
        return 1;
    kthm::THistFile file;
    file.userDicts = UserDictRecords(m_List.UserDicts());
    file.entries = m_List.OldestFirst();
    return WriteFile(kthm::BuildHistFile(m_pSignature, file), m_bKeepAside);
}

// A missing file returns 0 and leaves the list and flags as they were. A read or parse failure
// empties the list and sets m_bKeepAside, so the first later write keeps the bad file aside.
// Because m_bChanged stays false, nothing is written until a change.
int CHistProxy::Load() {
    std::vector<BYTE> bytes;
    const int read =
        KTReadUnitFile(Unit(), KTWidePath(m_pPath), bytes, kthm::MaxFileBytes(m_pSignature, false));
    if (read == KT_READFILE_MISSING) {
        std::fprintf(stderr, "Load file [%s] failure!\n", m_pPath);
        return 0;
    }
    kthm::THistFile file;
    if (read != KT_READFILE_OK ||
        !kthm::ParseHistFile(bytes.data(), bytes.size(), m_pSignature, file)) {
        std::fprintf(stderr, "Read file [%s] failed!\n", m_pPath);
        m_List.Clear();
        m_bKeepAside = true;
        m_bChanged = false;
        return 0;
    }
    // The remap is built from the file's records before the list is cleared. Entries whose
    // dictionary maps to 0 are skipped; the rest get their new ID and are recorded again through
    // StoreLoaded.
    const auto remap = RemapOf(file.userDicts);
    m_List.Clear();
    for (TKTEntryBytes e : file.entries) {
        const WORD id = Remapped(remap, e.DictID());
        if (id == 0) { // its user dictionary is gone
            std::fprintf(stderr, "remove item : 0x%04x\n", e.DictID());
            continue;
        }
        e.SetDictID(id);
        m_List.StoreLoaded(e);
    }
    m_bKeepAside = false;
    m_bChanged = false;
    return 1;
}

// ---------------------------------------------------------------------------
// CMemoProxy

CMemoProxy::CMemoProxy(const char* path) : CKTProxyBase(path ? path : kDefaultMemoPath) {}

// Picks the folder whose id equals m_wCurrent, or else the first folder. It is null only when
// there are no folders.
CMemoProxy::TFolder* CMemoProxy::Current() {
    for (TFolder& f : m_Folders) {
        if (f.head.id == m_wCurrent)
            return &f;
    }
    return m_Folders.empty() ? nullptr : &m_Folders.front();
}

int CMemoProxy::Add(tagEntryInfo& entry) {
    TFolder* folder = Current();
    if (!folder)
        return 0; // no folder takes the entry: nothing changes
    // A full folder refuses a new entry, unmarked and unsaved: the user's oldest word stays.
    // An entry it holds already only moves to the newest end.
    if (folder->list.Full() && !folder->list.Holds(TKTEntryBytes::From(&entry)))
        return 0;
    folder->list.Store(Mark(entry));
    m_bChanged = true;
    Save();
    return folder->list.Count();
}

// Clears the changed flag, so a following Save writes nothing until the next change.
int CMemoProxy::Search(int) {
    m_bChanged = false;
    return GetCount();
}

int CMemoProxy::IsEmpty() {
    return GetCount() == 0 ? 1 : 0;
}

int CMemoProxy::GetCount() {
    TFolder* folder = Current();
    return folder ? folder->list.Count() : 0;
}

int CMemoProxy::IsFull() {
    TFolder* folder = Current();
    return folder && folder->list.Full() ? 1 : 0;
}

const tagEntryInfo* CMemoProxy::GetFirst() {
    TFolder* f = Current();
    return Fetch(f ? &f->list : nullptr, 0);
}
const tagEntryInfo* CMemoProxy::GetNext(const tagEntryInfo& entry) {
    TFolder* f = Current();
    return Fetch(f ? &f->list : nullptr, PositionOf(entry) + 1);
}
const tagEntryInfo* CMemoProxy::GetPrev(const tagEntryInfo& entry) {
    TFolder* f = Current();
    return Fetch(f ? &f->list : nullptr, PositionOf(entry) - 1);
}

int CMemoProxy::DelAll() {
    if (TFolder* f = Current())
        f->list.Clear();
    m_bChanged = true;
    Save();
    return 1;
}

int CMemoProxy::DelOne(const tagEntryInfo& entry) {
    TFolder* f = Current();
    if (!f || !f->list.RemoveAt(PositionOf(entry)))
        return 0;
    m_bChanged = true;
    Save();
    return 1;
}

// Only the current folder is searched. The changed flag is left as it was, and the file is not
// written.
int CMemoProxy::DelByDictID(WORD dictID) {
    TFolder* f = Current();
    return f ? f->list.RemoveDict(dictID) : 0;
}

int CMemoProxy::Save() {
    return m_bChanged ? Write(m_bKeepAside) : 1;
}

// Writes even when nothing changed. Load's failure path relies on this.
int CMemoProxy::Write(bool keepAside) {
    kthm::TMemoFile file;
    std::array<WORD, ktud::kMaxUserDicts> table{};
    // A dictionary ID always sits in slot id - kBaseID, so every folder's slot holds either that
    // ID or 0. Taking the first nonzero value per slot therefore gives the union of all folders'
    // dictionaries.
    for (const TFolder& f : m_Folders) {
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = table[i] ? table[i] : f.list.UserDicts()[i];
    }
    file.userDicts = UserDictRecords(table);
    file.current = m_wCurrent;
    for (const TFolder& f : m_Folders) {
        kthm::TMemoFolder folder = f.head;
        folder.entries = f.list.OldestFirst();
        file.folders.push_back(std::move(folder));
    }
    return WriteFile(kthm::BuildMemoFile(m_pSignature, file), keepAside);
}

// Any failure, including a missing file, replaces the folders with one default folder, writes it
// at once and returns 1. The bad file is kept aside only when it existed. On success the result is
// the folder count.
int CMemoProxy::Load() {
    std::vector<BYTE> bytes;
    const int read =
        KTReadUnitFile(Unit(), KTWidePath(m_pPath), bytes, kthm::MaxFileBytes(m_pSignature, true));
    kthm::TMemoFile file;
    if (read != KT_READFILE_OK ||
        !kthm::ParseMemoFile(bytes.data(), bytes.size(), m_pSignature, file)) {
        std::fprintf(stderr, "Load file [%s] failure!\n", m_pPath);
        m_Folders.clear();
        TFolder folder;
        folder.head = kthm::DefaultFolder();
        m_Folders.push_back(std::move(folder));
        m_wCurrent = 0;
        m_bChanged = true;
        // A file that is there but failed its checks is kept aside, never overwritten.
        m_bKeepAside = read != KT_READFILE_MISSING;
        Write(m_bKeepAside);
        return 1;
    }
    const auto remap = RemapOf(file.userDicts);
    m_Folders.clear();
    for (kthm::TMemoFolder& stored : file.folders) {
        TFolder folder;
        for (TKTEntryBytes e : stored.entries) {
            const WORD id = Remapped(remap, e.DictID());
            if (id == 0)
                e.SetState(static_cast<BYTE>(e.State() | kStateRemoved));
            else
                e.SetDictID(id);
            if (e.State() & kStateRemoved) {
                std::fprintf(stderr, "CMemoIdxMng::LoadBody remove item : 0x%04x\n", e.DictID());
                continue;
            }
            folder.list.StoreLoaded(e);
        }
        // The entries are cleared before the folder record moves into head, so head keeps no
        // second copy of them.
        stored.entries.clear();
        folder.head = std::move(stored);
        m_Folders.push_back(std::move(folder));
    }
    // This ID may match no folder; Current then falls back to the first folder.
    m_wCurrent = file.current;
    m_bKeepAside = false;
    m_bChanged = false;
    return static_cast<int>(m_Folders.size());
}

// ---------------------------------------------------------------------------

CProxy* GetHistProxy() {
    // One history proxy per process, made on the first call.
    static CHistProxy proxy;
    return &proxy;
}

CProxy* GetMemoProxy() {
    // One memo proxy per process, made on the first call.
    static CMemoProxy proxy;
    return &proxy;
}
