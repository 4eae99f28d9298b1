// CKTSearchUserFile: reading and writing the user-dictionary list, checking
// user-dictionary files on the unit, scanning unit folders for them and
// making their dictionaries.
#include "KTCommon/UserDict.h"

#include "KTApi/WString.h"
#include "KTCommon/Card.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/EntryBytes.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/TextCodec.h"
#include "KTCommon/UnitFileSave.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A path counts as being on the card when this text appears anywhere in it.
constexpr const char16_t* kSDFolder = u"/mnt/extsd/";
// A folder is opened only while at most this many listings are open, so up to 11 listings can be
// open at once.
constexpr int kMaxOpenFolders = 10;

std::size_t Length16(const WCHAR* s, std::size_t max) {
    std::size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

bool OnCard(const WCHAR* path) {
    return std::u16string_view(path).find(kSDFolder) != std::u16string_view::npos;
}

void CopyPath(WCHAR* out, const WCHAR* in) {
    // Copies at most kPathUnits - 1 units and zero-fills the rest of the field. Longer paths are
    // cut short, and the result is always terminated.
    const std::size_t n = Length16(in, ktud::kPathUnits - 1);
    std::copy(in, in + n, out);
    std::fill(out + n, out + ktud::kPathUnits, WCHAR{0});
}

/// UTF-8 form of a UTF-16 path in a 520-byte field.
void PathToUtf8(const WCHAR* path, char out[ktud::kPathBytes]) {
    // Zero-filling first keeps every byte after the encoded path at zero. A size of kPathBytes
    // keeps the encoder's terminator inside the field.
    std::memset(out, 0, ktud::kPathBytes);
    UnicodeToUtf8(path, out, static_cast<int>(ktud::kPathBytes));
}

/// Closes a wide-file handle at scope end, also when a soft exception passes.
struct CHandleGuard {
    CKTUsbFile* unit;
    int handle;
    ~CHandleGuard() {
        if (handle >= 0)
            unit->ed_wfclose(handle);
    }
};

} // namespace

CKTSearchUserFile* CKTSearchUserFile::GetDefaultObject() {
    CKTProject* project = CKTProject::GetDefaultObject();
    // Built on the first call from the default project's objects; every later call returns the
    // same object.
    static CKTSearchUserFile object(project, project->GetDictionaryApp(), project->GetUsbFileApp());
    return &object;
}

CKTSearchUserFile::CKTSearchUserFile(CKTProject* project, CKTDictionaryApp* dictionaries,
                                     CKTUsbFile* unit)
    : m_UsedFlags(ktud::kMaxUserDicts, 0), m_pProject(project), m_pDictionaries(dictionaries),
      m_pUnit(unit) {}

void CKTSearchUserFile::SetMaxCount(WORD count) {
    m_wMaxCount = count;
    // Changing the count also forgets every ID marked as used.
    m_UsedFlags.assign(count, 0);
}

int CKTSearchUserFile::ReadUCFileInfo(const WCHAR* path) {
    // Everything is cleared before any check, so a failed read leaves an empty list with no IDs
    // marked as used.
    m_Active.clear();
    m_KeptAside.clear();
    m_Unusable.clear();
    m_UsedFlags.assign(m_wMaxCount, 0);
    if (!path || !path[0])
        return 0;
    std::vector<BYTE> bytes;
    // Room for the header, a full set of records, and 4 more bytes.
    const DWORD maxBytes = ktud::kListHeaderBytes + DWORD{m_wMaxCount} * ktud::kRecordBytes + 4;
    if (KTReadUnitFile(m_pUnit, path, bytes, maxBytes) != KT_READFILE_OK)
        return 0;
    ktud::TListFile list;
    if (!ktud::ParseListFile(bytes.data(), bytes.size(), m_wMaxCount, list))
        return 0;

    for (const ktud::TRecordBytes& r : list.records) {
        const WORD id = KTGetU16(&r[ktud::kOffID]);
        const BYTE flags = r[ktud::kOffFlags];
        const bool inRange = id >= m_wBaseID && id - m_wBaseID < m_wMaxCount;
        // Every in-range ID is marked as used, including the IDs of kept-aside records and of
        // files that CheckFile drops below, so GenerateDictID never hands those IDs out again.
        if (inRange)
            m_UsedFlags[id - m_wBaseID] = 1;
        if (flags & ktud::kFlagKeptAside) {
            m_KeptAside.push_back(r);
            continue;
        }
        // A record beyond the format (an ID outside the user range, an unterminated path, a
        // path that does not fit the in-memory field with its terminator) is never offered,
        // but it is written back as it was read.
        const char* utf8 = reinterpret_cast<const char*>(&r[ktud::kOffPath]);
        // Without an output buffer, Utf8ToUnicode returns 2 * units + 2 bytes. The limit of
        // kPathUnits * 2 therefore means the units plus a terminator fit the in-memory field.
        if (!inRange || std::memchr(utf8, 0, ktud::kPathBytes) == nullptr ||
            Utf8ToUnicode(utf8, nullptr, -1) > static_cast<int>(ktud::kPathUnits * 2)) {
            m_Unusable.push_back(r);
            continue;
        }
        tagUCFileInfo info;
        info.m_Stored = r;
        Utf8ToUnicode(utf8, info.m_szPath, static_cast<int>(ktud::kPathUnits - 1));
        GetFileNameNoExtension(info.m_szPath, info.m_szName);
        info.m_wDictID = id;
        info.m_wAttribute = ktud::AttributeOfFlags(flags);
        info.m_dwSize = KTGetU32(&r[ktud::kOffSize]);
        info.m_dwChecked = KTGetU32(&r[ktud::kOffChecked]);
        info.m_bKind = r[ktud::kOffKind];
        std::memcpy(info.m_TextTag, &r[ktud::kOffTextTag], ktud::kTextTagBytes);
        m_Active.push_back(info);
    }

    // An entry whose file now fails CheckFile is removed from m_Active and is not moved to
    // m_Unusable, so the next SaveUCFileInfo drops its record. Paths on the card are checked as
    // kind 2, which needs the card to be present.
    std::vector<tagUCFileInfo> checked;
    for (tagUCFileInfo& info : m_Active) {
        tagUCFileInfo scratch;
        if (CheckFile(info.m_szPath, &scratch, 0, 0, OnCard(info.m_szPath) ? 2 : 1))
            checked.push_back(info);
    }
    m_Active.swap(checked);
    return static_cast<int>(m_Active.size());
}

int CKTSearchUserFile::SaveUCFileInfo(const WCHAR* path) {
    if (!path || !path[0])
        return 0;
    std::vector<ktud::TRecordBytes> active;
    for (const tagUCFileInfo& info : m_Active) {
        // Each active record is rebuilt from the in-memory fields; only the byte ranges below are
        // taken from the record as it was read.
        ktud::TRecordBytes r =
            ktud::BuildActiveRecord(info.m_szName, info.m_szPath, info.m_wDictID, info.m_wAttribute,
                                    info.m_dwSize, info.m_bKind, info.m_TextTag);
        // Fields kept as held.
        std::memcpy(&r[1098], &info.m_Stored[1098], 2);
        std::memcpy(&r[1108], &info.m_Stored[1108], 8);
        std::memcpy(&r[ktud::kOff1132], &info.m_Stored[ktud::kOff1132], 4);
        KTPutU32(&r[ktud::kOffChecked], info.m_dwChecked);
        active.push_back(r);
    }
    // The file holds the kept-aside records passed apart, then the active records in m_Active
    // order, then the unusable records unchanged.
    active.insert(active.end(), m_Unusable.begin(), m_Unusable.end());
    const std::vector<BYTE> bytes = ktud::BuildListFile(m_KeptAside, active);
    if (!KTSaveUnitFile(m_pUnit, path, bytes))
        return 0;
    // Returns the number of records written.
    return static_cast<int>(m_KeptAside.size() + active.size());
}

WORD CKTSearchUserFile::CreateUserDicts() {
    // With no project, dictionaries are still created, but without a card.
    CKTCard* userCard = m_pProject ? m_pProject->GetCardApp()->GetCardByCardType(3) : nullptr;
    WORD handled = 0;
    // Two passes: files not on the card first, then files on the card. Each pass follows m_Active
    // order.
    for (bool card : {false, true}) {
        for (const tagUCFileInfo& info : m_Active) {
            if (OnCard(info.m_szPath) != card)
                continue;
            TKTDictInfo dict;
            dict.m_DictID = info.m_wDictID;
            dict.m_Attribute = info.m_wAttribute;
            dict.m_DictIcon = info.m_bKind;
            dict.m_DictSelectList = 1;
            dict.m_DictName = info.m_szName;
            dict.m_DictFullName = info.m_szName;
            dict.m_FileName = info.m_szPath;
            dict.m_CardType = 3;
            dict.m_Version = 2;
            dict.m_NonsupportFont12 = 1;
            if (m_pDictionaries)
                m_pDictionaries->GetNewDictionary(&dict, userCard);
            // The count includes entries for which no dictionary object exists or
            // GetNewDictionary's result was ignored.
            ++handled;
        }
    }
    return handled;
}

int CKTSearchUserFile::CheckValidFileInformation(const WCHAR* path, tagUCFileInfo* info,
                                                 BYTE refuse, BYTE config, BYTE kind) {
    // Runs the check on the shared default object, not on an instance of the caller's choosing.
    return GetDefaultObject()->CheckFile(path, info, refuse, config, kind);
}

int CKTSearchUserFile::CheckFile(const WCHAR* path, tagUCFileInfo* info, BYTE refuse, BYTE config,
                                 BYTE kind) {
    if (!path || !info)
        return 0;
    // With config 1, the path and name already in info are kept.
    if (config != 1) {
        CopyPath(info->m_szPath, path);
        GetFileNameNoExtension(info->m_szPath, info->m_szName);
    }
    // The result fields are reset before any test, so on failure a caller sees size 0, checked
    // 0xFFFFFFFF, attribute 0 and kind 0.
    info->m_dwSize = 0;
    info->m_dwChecked = 0xFFFFFFFF;
    info->m_wAttribute = 0;
    info->m_bKind = 0;
    info->m_Stored[ktud::kOff1132] = 0;
    // Kind 2 means a file on the card; it is refused unless ExistSDCard returns 1.
    if (kind == 2 && m_pUnit->ExistSDCard() != 1)
        return 0;

    CHandleGuard file{m_pUnit, m_pUnit->ed_rb_wfopen(path)};
    if (file.handle < 0)
        return 0;
    // Every read lies inside the file: reading at its end would count as a lost unit.
    const int size = m_pUnit->ed_wfseek(file.handle, 0, 2);
    if (size < static_cast<int>(ktud::kFileHeaderBytes) ||
        m_pUnit->ed_wfseek(file.handle, 0, 0) != 0)
        return 0;
    BYTE header[ktud::kFileHeaderBytes] = {};
    if (m_pUnit->ed_wfread(file.handle, header, sizeof header) != static_cast<int>(sizeof header))
        return 0;
    // Trailer offset = (U16 at header byte 1 + 1) * 16. Example: a value of 3 gives 64, so the
    // file needs at least 64 + kFileTrailerBytes bytes, and the 32 tail bytes are read from offset
    // 96.
    const DWORD trailer = (DWORD{KTGetU16(header + 1)} + 1) * 16;
    if (static_cast<DWORD>(size) < trailer + ktud::kFileTrailerBytes)
        return 0;
    BYTE tail[32] = {};
    // The seek result is compared with the target, since a successful seek returns the new
    // position.
    if (m_pUnit->ed_wfseek(file.handle, static_cast<LONG>(trailer + 32), 0) !=
            static_cast<int>(trailer + 32) ||
        m_pUnit->ed_wfread(file.handle, tail, sizeof tail) != static_cast<int>(sizeof tail))
        return 0;
    bool known = false;
    for (const char* tag : ktud::kFormatTags)
        known = known || std::memcmp(tail + 4, tag, ktud::kFormatTagBytes) == 0;
    if (!known)
        return 0;
    // The text tag is copied once the format tag matches, so it is filled even when the tests
    // after it fail.
    std::memcpy(info->m_TextTag, tail + 16, ktud::kTextTagBytes);
    info->m_TextTag[ktud::kTextTagBytes] = 0;
    // The size stored in the tail must equal the real file size, and bit 0 of header byte 3 must
    // be set. A nonzero refuse rejects the file only after the tag has been filled.
    if (KTGetU32(tail) != static_cast<DWORD>(size) || !(header[3] & 1) || refuse != 0)
        return 0;
    // Example: a card file whose header byte 3 is 0x81, checked with config 0, gets 0x0010 |
    // 0x0400 | 0x0200 = 0x0610.
    info->m_wAttribute = 0x0010;
    info->m_bKind = header[8];
    info->m_dwSize = static_cast<DWORD>(size);
    if (header[3] & 0x80)
        info->m_wAttribute |= 0x0400;
    if (kind == 2)
        info->m_wAttribute |= 0x0200;
    if (config == 1)
        info->m_wAttribute |= 0x1000;
    return 1;
}

int CKTSearchUserFile::AddNewFile(const WCHAR* path, BYTE refuse, BYTE, BYTE kind) {
    // Returns 0xFFFF when the active, kept-aside and unusable records together already reach the
    // maximum, even when the path is listed already.
    if (m_Active.size() + m_KeptAside.size() + m_Unusable.size() >= m_wMaxCount)
        return 0xFFFF;
    // A path already listed counts as added and returns 1 without a new check.
    if (SearchUCFile(path))
        return 1;
    tagUCFileInfo info;
    if (!CheckFile(path, &info, refuse, 0, kind))
        return 0;
    // An ID is taken only after the file passes its check, so a rejected file uses no ID. Running
    // out of IDs returns 0.
    info.m_wDictID = GenerateDictID();
    if (info.m_wDictID == 0)
        return 0;
    // The new entry goes before the first entry for which WStrCmp against the new name returns 1.
    // When no entry qualifies, it goes at the end.
    auto at = std::find_if(m_Active.begin(), m_Active.end(), [&](const tagUCFileInfo& r) {
        return CWString::WStrCmp(r.m_szName, info.m_szName) == 1;
    });
    m_Active.insert(at, info);
    return 1;
}

tagUCFileInfo* CKTSearchUserFile::SearchUCFile(const WCHAR* path) {
    if (!path)
        return nullptr;
    // The comparison is bounded by the length of path, capped at kPathUnits.
    const DWORD n = static_cast<DWORD>(Length16(path, ktud::kPathUnits));
    for (tagUCFileInfo& info : m_Active) {
        if (CWString::UC_WStrINCmpEx(info.m_szPath, path, n) == 0)
            return &info;
    }
    return nullptr;
}

// Hands out the first free slot and marks it as used. Example: with slots 0 and 1 used, the result
// is m_wBaseID + 2. A return of 0 means every slot is taken.
WORD CKTSearchUserFile::GenerateDictID() {
    for (std::size_t i = 0; i < m_UsedFlags.size(); ++i) {
        if (!m_UsedFlags[i]) {
            m_UsedFlags[i] = 1;
            return static_cast<WORD>(m_wBaseID + i);
        }
    }
    return 0;
}

WORD CKTSearchUserFile::LoadUserDictionaryFile(const WCHAR* folder, BYTE kind, BYTE recursive) {
    // Each return gives the size of m_Active after the scan, not the number of files added by it.
    if (!folder)
        return static_cast<WORD>(m_Active.size());
    // One listing per open folder; depth counts the folders open below the starting one.
    struct TScan {
        std::u16string folder;
        int handle;
    };
    // The last element is the folder being listed now; each element below it is that folder's
    // parent.
    std::vector<TScan> stack;
    WIN32_FIND_DATAW data{};
    auto open = [&](const std::u16string& dir) {
        const int h = m_pUnit->ed_FindFirstFile((dir + u"*.*").c_str(), &data);
        if (h != -1)
            stack.push_back({dir, h});
        return h != -1;
    };
    if (!open(folder))
        return static_cast<WORD>(m_Active.size());
    bool haveEntry = true;
    while (!stack.empty()) {
        // When the current listing runs out, it is closed, the unit changes back to the parent's
        // folder, and the parent's listing moves past the folder just finished.
        if (!haveEntry) {
            m_pUnit->ed_FindClose(stack.back().handle);
            stack.pop_back();
            if (stack.empty())
                break;
            m_pUnit->ChangeToPrevDir(stack.back().folder.c_str());
            haveEntry = m_pUnit->ed_FindNextFile(stack.back().handle, &data) != 0;
            continue;
        }
        // Forces a terminator inside the 260-unit name field before the name is used.
        data.cFileName[259] = 0;
        ClearFileName(data.cFileName);
        std::u16string full = stack.back().folder + data.cFileName;
        // The full path is cut to 260 units.
        if (full.size() > 260)
            full.resize(260);
        const std::u16string_view name(data.cFileName);
        bool entered = false;
        // Attribute 0x10 marks a folder. Folders are entered only in recursive mode, and "." and
        // ".." are never entered.
        if (recursive && (data.dwFileAttributes & 0x10)) {
            if (name != u"." && name != u".." &&
                static_cast<int>(stack.size()) <= kMaxOpenFolders) {
                if (full.empty() || full.back() != u'/')
                    full.push_back(u'/');
                // On success, data already holds the child's first entry, so the loop continues
                // there without calling FindNextFile.
                entered = open(full);
                // If the child cannot be listed, the unit changes back to the current folder.
                if (!entered)
                    m_pUnit->ChangeToPrevDir(stack.back().folder.c_str());
            }
        } else if (CWString::UC_WStrICmp(GetExtFileName(data.cFileName), u"usr") == 0) {
            // A file that fails its check, or a full list, is skipped without ending the scan.
            AddNewFile(full.c_str(), 0, 0, kind);
        }
        haveEntry = entered ? true : m_pUnit->ed_FindNextFile(stack.back().handle, &data) != 0;
    }
    return static_cast<WORD>(m_Active.size());
}

// Returns the ID of the first active entry whose UTF-8 path equals the reference path byte for
// byte and whose text tag matches. Returns 0 when none does.
WORD CKTSearchUserFile::GetNewUserDictID(const TMemoUCFileInfo* reference) {
    if (!reference)
        return 0;
    // Both texts are compared only inside their fields: an unterminated field matches nothing.
    const std::size_t refPath = strnlen(reference->m_szPath, ktud::kPathBytes);
    const std::size_t refTag =
        strnlen(reinterpret_cast<const char*>(reference->m_TextTag), sizeof reference->m_TextTag);
    if (refPath == ktud::kPathBytes || refTag == sizeof reference->m_TextTag)
        return 0;
    for (const tagUCFileInfo& info : m_Active) {
        char path[ktud::kPathBytes];
        PathToUtf8(info.m_szPath, path);
        const std::size_t tag =
            strnlen(reinterpret_cast<const char*>(info.m_TextTag), sizeof info.m_TextTag);
        if (std::strcmp(path, reference->m_szPath) == 0 && tag == refTag &&
            std::memcmp(info.m_TextTag, reference->m_TextTag, tag) == 0)
            return info.m_wDictID;
    }
    return 0;
}

int CKTSearchUserFile::SearchUCFile(WORD dictID, TMemoUCFileInfo& reference) {
    for (const tagUCFileInfo& info : m_Active) {
        if (info.m_wDictID != dictID)
            continue;
        // The reference is zeroed first, so any field not set below reads as zero.
        reference = TMemoUCFileInfo{};
        PathToUtf8(info.m_szPath, reference.m_szPath);
        std::memcpy(reference.m_TextTag, info.m_TextTag, ktud::kTextTagBytes);
        reference.m_wDictID = dictID;
        return 1;
    }
    return 0;
}

void CKTSearchUserFile::ClearFileName(WCHAR* name) {
    if (!name)
        return;
    std::size_t n = Length16(name, SIZE_MAX);
    // Trailing spaces are removed in place.
    while (n > 0 && name[n - 1] == u' ')
        name[--n] = 0;
}

// Returns the text after the last dot. A name without a dot is returned whole, so "a.b.usr" and
// "usr" both give "usr".
const WCHAR* CKTSearchUserFile::GetExtFileName(const WCHAR* name) {
    if (!name)
        return u"";
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = name; *p; ++p) {
        if (*p == u'.')
            dot = p;
    }
    return dot ? dot + 1 : name;
}

// The name lies between the last '/' or '\\' and the last dot after it, cut to kPathUnits - 1
// units. Example: "/mnt/extsd/dic/my.usr" gives "my". With no separator or no dot, the call
// returns 0 and out is not written.
int CKTSearchUserFile::GetFileNameNoExtension(const WCHAR* path, WCHAR* out) {
    if (!path || !out)
        return 0;
    const WCHAR* sep = nullptr;
    for (const WCHAR* p = path; *p; ++p) {
        if (*p == u'/' || *p == u'\\')
            sep = p;
    }
    if (!sep)
        return 0;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = sep + 1; *p; ++p) {
        if (*p == u'.')
            dot = p;
    }
    if (!dot)
        return 0;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(dot - sep - 1), ktud::kPathUnits - 1);
    std::copy(sep + 1, sep + 1 + n, out);
    out[n] = 0;
    return 1;
}
