// Reader and builder of the history and word-collection files (layouts in
// HistMemoFormat.h). The reader walks the file with a cursor that refuses any
// read past the end, so a short file fails instead of reading beyond it.
#include "KTCommon/HistMemoFormat.h"

#include "KTCommon/TextCodec.h"

#include <algorithm>
#include <cstring>

namespace kthm {

namespace {

class CCursor {
public:
    CCursor(const BYTE* data, std::size_t size) : m_pData(data), m_Size(size) {}
    // m_At never exceeds m_Size, so the subtraction cannot wrap. A failed take leaves the position
    // where it was.
    bool Take(std::size_t n, const BYTE*& out) {
        if (m_Size - m_At < n)
            return false;
        out = m_pData + m_At;
        m_At += n;
        return true;
    }
    bool U16(WORD& v) {
        const BYTE* p;
        if (!Take(2, p))
            return false;
        v = KTGetU16(p);
        return true;
    }
    bool U32(DWORD& v) {
        const BYTE* p;
        if (!Take(4, p))
            return false;
        v = KTGetU32(p);
        return true;
    }
    // The offset read so far. ParseSum uses it as the length its checksum covers.
    std::size_t At() const { return m_At; }

private:
    const BYTE* m_pData;
    std::size_t m_Size;
    std::size_t m_At = 0;
};

// Counts the terminating zero too, so a three-character signature takes four bytes. A null
// signature takes none.
std::size_t SignatureBytes(const char* signature) {
    return signature ? std::strlen(signature) + 1 : 0;
}

/// Signature and user-dictionary sections.
bool ParseHead(CCursor& c, const char* signature, std::vector<TMemoUCFileInfo>& userDicts) {
    // The signature is compared together with its terminator. There may be at most kMaxUserDicts
    // dictionary records, each kMemoRecordBytes long.
    const BYTE* p;
    const std::size_t n = SignatureBytes(signature);
    // Without a signature the section is empty and there is nothing to compare.
    if (n > kMaxSignatureBytes || !c.Take(n, p) || (n != 0 && std::memcmp(p, signature, n) != 0))
        return false;
    DWORD count = 0;
    if (!c.U32(count) || count > ktud::kMaxUserDicts)
        return false;
    for (DWORD i = 0; i < count; ++i) {
        if (!c.Take(ktud::kMemoRecordBytes, p))
            return false;
        userDicts.push_back(TMemoUCFileInfo::From(p));
    }
    return true;
}

// The stored sum must equal CheckSum over every byte before it, from the start of the file.
bool ParseSum(CCursor& c, const BYTE* data) {
    const std::size_t end = c.At();
    DWORD sum = 0;
    return c.U32(sum) && sum == CheckSum(data, static_cast<DWORD>(end));
}

// Writes the same sections in the same order that ParseHead reads them.
void PutHead(std::vector<BYTE>& out, const char* signature,
             const std::vector<TMemoUCFileInfo>& userDicts) {
    const std::size_t n = SignatureBytes(signature);
    out.insert(out.end(), signature, signature + n);
    BYTE count[4];
    KTPutU32(count, static_cast<DWORD>(userDicts.size()));
    out.insert(out.end(), count, count + 4);
    for (const TMemoUCFileInfo& r : userDicts) {
        BYTE bytes[ktud::kMemoRecordBytes];
        r.To(bytes);
        out.insert(out.end(), bytes, bytes + sizeof bytes);
    }
}

// Covers everything written so far, matching what ParseSum checks.
void PutSum(std::vector<BYTE>& out) {
    BYTE sum[4];
    KTPutU32(sum, CheckSum(out.data(), static_cast<DWORD>(out.size())));
    out.insert(out.end(), sum, sum + 4);
}

} // namespace

// Upper bound on the file size, passed as the read limit. Both kinds share the header. A memo file
// adds 4 bytes for the folder count and current ID, then the folder records and a 4-byte sum. A
// history file adds a 4-byte count, kHistCapacity entries and the sum.
DWORD MaxFileBytes(const char* signature, bool memo) {
    const DWORD head = static_cast<DWORD>(SignatureBytes(signature)) + 4 +
                       ktud::kMaxUserDicts * ktud::kMemoRecordBytes;
    return memo ? head + 4 + kMaxFolders * kFolderRecordBytes + 4
                : head + 4 + kHistCapacity * KT_ENTRY_BYTES + 4;
}

// out is emptied first and again on any failure, so a caller never sees half a file. More than
// kHistCapacity entries fails.
int ParseHistFile(const BYTE* data, std::size_t size, const char* signature, THistFile& out) {
    out = THistFile{};
    if (!data)
        return 0;
    CCursor c(data, size);
    DWORD count = 0;
    bool ok = ParseHead(c, signature, out.userDicts) && c.U32(count) && count <= kHistCapacity;
    for (DWORD i = 0; ok && i < count; ++i) {
        const BYTE* p;
        ok = c.Take(KT_ENTRY_BYTES, p);
        if (ok)
            out.entries.push_back(TKTEntryBytes::From(p));
    }
    if (!(ok && ParseSum(c, data))) {
        out = THistFile{};
        return 0;
    }
    return 1;
}

std::vector<BYTE> BuildHistFile(const char* signature, const THistFile& file) {
    std::vector<BYTE> out;
    PutHead(out, signature, file.userDicts);
    BYTE count[4];
    KTPutU32(count, static_cast<DWORD>(file.entries.size()));
    out.insert(out.end(), count, count + 4);
    for (const TKTEntryBytes& e : file.entries)
        out.insert(out.end(), e.b.begin(), e.b.end());
    PutSum(out);
    return out;
}

// Needs from 1 to kMaxFolders folders. Each folder record has a fixed size: id, count and two
// extra words at offsets 0, 2, 4 and 6, the name at 8, and entries from kFolderHeadBytes on. Only
// the first count entries are read.
int ParseMemoFile(const BYTE* data, std::size_t size, const char* signature, TMemoFile& out) {
    out = TMemoFile{};
    if (!data)
        return 0;
    CCursor c(data, size);
    WORD folders = 0;
    bool ok = ParseHead(c, signature, out.userDicts) && c.U16(folders) && c.U16(out.current) &&
              folders >= 1 && folders <= kMaxFolders;
    for (WORD f = 0; ok && f < folders; ++f) {
        const BYTE* p;
        ok = c.Take(kFolderRecordBytes, p);
        if (!ok)
            break;
        TMemoFolder folder;
        folder.id = KTGetU16(p);
        const WORD count = KTGetU16(p + 2);
        folder.extra1 = KTGetU16(p + 4);
        folder.extra2 = KTGetU16(p + 6);
        std::memcpy(folder.name.data(), p + 8, kFolderNameBytes);
        ok = count <= kFolderCapacity;
        for (WORD i = 0; ok && i < count; ++i)
            folder.entries.push_back(
                TKTEntryBytes::From(p + kFolderHeadBytes + std::size_t{i} * KT_ENTRY_BYTES));
        out.folders.push_back(std::move(folder));
    }
    if (!(ok && ParseSum(c, data))) {
        out = TMemoFile{};
        return 0;
    }
    return 1;
}

// Each record is zero-filled to kFolderRecordBytes. A folder holding more than kFolderCapacity
// entries is cut to that many, and the count written matches the cut. Unused entry slots are
// filled with the empty entry.
std::vector<BYTE> BuildMemoFile(const char* signature, const TMemoFile& file) {
    std::vector<BYTE> out;
    PutHead(out, signature, file.userDicts);
    BYTE head[4];
    KTPutU16(head, static_cast<WORD>(file.folders.size()));
    KTPutU16(head + 2, file.current);
    out.insert(out.end(), head, head + 4);
    const TKTEntryBytes empty = TKTEntryBytes::Empty();
    for (const TMemoFolder& folder : file.folders) {
        const std::size_t at = out.size();
        out.resize(at + kFolderRecordBytes, 0);
        BYTE* p = &out[at];
        const std::size_t count = std::min<std::size_t>(folder.entries.size(), kFolderCapacity);
        KTPutU16(p, folder.id);
        KTPutU16(p + 2, static_cast<WORD>(count));
        KTPutU16(p + 4, folder.extra1);
        KTPutU16(p + 6, folder.extra2);
        std::memcpy(p + 8, folder.name.data(), kFolderNameBytes);
        for (std::size_t i = 0; i < kFolderCapacity; ++i) {
            const TKTEntryBytes& e = i < count ? folder.entries[i] : empty;
            std::memcpy(p + kFolderHeadBytes + i * KT_ENTRY_BYTES, e.b.data(), KT_ENTRY_BYTES);
        }
    }
    PutSum(out);
    return out;
}

// Copies the default name's characters without its terminator.
TMemoFolder DefaultFolder() {
    TMemoFolder folder;
    std::memcpy(folder.name.data(), kDefaultFolderName, std::strlen(kDefaultFolderName));
    return folder;
}

} // namespace kthm
