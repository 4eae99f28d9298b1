// Test helpers of the data-file readers: a block cache over in-memory unit
// files put in place of the engine root's cache (so CDataMng and
// CKTDecodeDict read through the real cache), hand assembly of data files
// from raw item bytes, and nibble packing for hand-written vectors.
#pragma once

#include "KTCommon/DataMng.h"
#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTDecodeDict.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTFileCacheFakeUnit.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Reaches the engine root's members that only the engine itself writes.
struct CKTProjectTestAccess {
    static CKTFileCache*& Cache(CKTProject* p) { return p->m_pFileCacheApp; }
    static WORD& FileTotal(CKTProject* p) { return p->m_wFileTotal; }
    static std::atomic<CKTThread*>& Thread(CKTProject* p) { return p->m_pActivedThread; }
    static CKTAllCards*& AllCards(CKTProject* p) { return p->m_pAllCards; }
    static void FreeWindowObjects(CKTProject* p) { p->FreeWindowObjects(); }
};

using Bytes = std::vector<BYTE>;

/// Attribute of a registered dictionary data file (bit 1: the decoder keeps a record for it).
inline constexpr WORD kDataFileAttr = 0x2;

/// The engine root reading unit files from memory: a cache of its own over an
/// in-memory unit file object stands in the root's place while this lives.
class CDataFileHost {
public:
    explicit CDataFileHost(DWORD blocks = 256)
        : project(CKTProject::GetDefaultObject()), m_unit(project),
          m_cache(std::make_unique<CKTFileCacheApp>(project, &m_unit, blocks)) {
        project->CleanSoftException();
        m_saved = CKTProjectTestAccess::Cache(project);
        m_cache->ResetObject();
        CKTProjectTestAccess::Cache(project) = m_cache.get();
        mng = CDataMng::GetDefaultObject(project);
        decoder = CKTDecodeDict::GetDefaultObject(project);
    }
    ~CDataFileHost() {
        decoder->FreeObject();
        m_cache->FreeObject();
        CKTProjectTestAccess::Cache(project) = m_saved;
        CKTProjectTestAccess::FileTotal(project) = 0;
        project->CleanSoftException();
    }
    CDataFileHost(const CDataFileHost&) = delete;
    CDataFileHost& operator=(const CDataFileHost&) = delete;

    /// Puts a file on the in-memory unit and registers it (for `owner` when given: the
    /// card or dictionary that answers for it); its file number.
    WORD Add(const std::string& name, const Bytes& data, WORD id, WORD attr = kDataFileAttr,
             CKTFileObject* owner = nullptr) {
        m_unit.PutNarrow(name, data);
        TKTFileInfo info;
        info.m_wFileID = id;
        info.m_wAttr = attr;
        info.m_pOwner = owner;
        info.m_strFileName.assign(name.begin(), name.end());
        return m_cache->AddOneDictFile(&info);
    }
    /// Puts a user dictionary file on the unit under its name and its UTF-16 name too (user
    /// files are opened by their wide names) and registers it; its file number.
    WORD AddUser(const std::string& name, const Bytes& data, WORD id, WORD attr) {
        m_unit.PutWide(std::u16string(name.begin(), name.end()), data);
        return Add(name, data, id, attr);
    }
    /// Opens the files and resets the decoder, as a connection's load does.
    void Open() {
        m_cache->InitialObject();
        CKTProjectTestAccess::FileTotal(project) = m_cache->GetFileTotal();
        decoder->ResetObject();
    }
    CFakeUnitFile& Unit() { return m_unit; }
    CKTFileCacheApp& Cache() { return *m_cache; }

    CKTProject* project;
    CDataMng* mng = nullptr;
    CKTDecodeDict* decoder = nullptr;

private:
    CFakeUnitFile m_unit;
    std::unique_ptr<CKTFileCacheApp> m_cache;
    CKTFileCache* m_saved = nullptr;
};

/// Packs nibbles, high nibble of a byte first; an odd count leaves the last low nibble 0.
inline Bytes PackNibbles(std::initializer_list<int> nibbles) {
    Bytes out;
    int n = 0;
    for (int v : nibbles) {
        if (n++ % 2 == 0)
            out.push_back(static_cast<BYTE>((v & 15) << 4));
        else
            out.back() |= static_cast<BYTE>(v & 15);
    }
    return out;
}

inline void PutLe16(Bytes& b, std::size_t at, DWORD v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
inline void PutLe32(Bytes& b, std::size_t at, DWORD v) {
    PutLe16(b, at, v & 0xFFFF);
    PutLe16(b, at + 2, v >> 16);
}
inline void PutBytes(Bytes& b, std::size_t at, const Bytes& v) {
    if (b.size() < at + v.size())
        b.resize(at + v.size());
    std::copy(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

/// A data file assembled by hand: the directory written from item numbers
/// (with their expected tags unless a tag is given) and the items' bytes,
/// each item at a 16-byte boundary.
inline Bytes AssembleDataFile(const std::map<int, Bytes>& items,
                              const std::map<int, WORD>& tags = {}) {
    using namespace kt::dictfile;
    Bytes file(kFirstItemOffset, 0);
    for (int i = 0; i < kItemCount; ++i)
        PutLe16(file, kLeadBytes + i * kDirRecordBytes, 0xFFFF);
    for (const auto& [item, bytes] : items) {
        while (file.size() % 16)
            file.push_back(0);
        const auto tag = tags.count(item) ? tags.at(item) : static_cast<WORD>(kItemTags[item]);
        PutLe16(file, kLeadBytes + item * kDirRecordBytes, tag);
        PutLe32(file, kLeadBytes + item * kDirRecordBytes + 2, static_cast<DWORD>(file.size()));
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    while (file.size() % 16)
        file.push_back(0);
    return file;
}

/// The 16-bit codes of a string (ASCII or UTF-16), as the decoder writes them.
inline std::vector<WORD> Codes(const std::u16string& s) {
    return {s.begin(), s.end()};
}
/// The zero-ended line in a decoder buffer.
inline std::vector<WORD> LineOf(const WORD* out) {
    std::vector<WORD> v;
    for (int i = 0; i < kt::dictfile::kLineRoom && out[i]; ++i)
        v.push_back(out[i]);
    return v;
}
