// Code attributes and external images of the glyph server: the 8-byte
// character-type record of a code, its extended-attribute record, its
// replacement string, and the encoded pictures of a dictionary file's
// external-image area.
//
// Which file answers a per-character record: the font set is chosen by the
// file; then, in order, the file itself (unless it is the set's extra or
// primary file), the set's extra file (unless the file is the set's secondary
// or primary file) and, for codes 1-0x2FFF, the set's primary file. Each file
// is asked at the code's glyph index (the extended attributes of the primary
// file at the code itself); a file without package, table or glyph is passed
// over. Unicode files are the Unicode fonts' to answer.
//
// External images: the area's head gives the nibble widths of an index entry
// {number, data offset, width, height}; both indexes are unpacked on the first
// request for a file and searched by halving. An image's data runs from its
// entry's offset to the next entry's, so the last entry only closes the one
// before it and is itself never answered.
#include "KTCommon/FontDisplay.h"

#include "KTCommon/AllCards.h"
#include "KTCommon/DataMng.h"
#include "KTCommon/FontArchive.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/UCFontDisplay.h"

#include <algorithm>
#include <cstring>

using namespace fonttables;

namespace {

constexpr int kNotFound = 0xFFFF;

DWORD LE32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD LE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

/// Largest record width in nibbles that fits the work buffer: 40 even, 37 odd (an odd
/// width can start at a low nibble, which reads one byte more).
bool ExtAttrWidthFits(int w) {
    return w % 2 == 0 ? w <= 2 * static_cast<int>(kExtAttrBufferBytes) : w <= 37;
}

} // namespace

template <class Try>
int CFontDisplay::SearchSet(WORD fileNo, WORD code, bool primaryByCode, Try tryFile) {
    const TFontSet set = SwitchFontArchByFileNo(fileNo);
    if (fileNo != set.m_wExtra && fileNo != set.m_wPrimary) {
        const long index = GetFontIndex(fileNo, code);
        if (index >= 0 && tryFile(fileNo, index))
            return 0;
    }
    if (set.m_wExtra != 0xFFFF && fileNo != set.m_wSecondary && fileNo != set.m_wPrimary) {
        const long index = GetFontIndex(set.m_wExtra, code);
        if (index >= 0 && tryFile(set.m_wExtra, index))
            return 0;
    }
    if (code >= 1 && code <= 0x2FFF && set.m_wPrimary != 0xFFFF) {
        const long index =
            primaryByCode ? static_cast<long>(code) : GetFontIndex(set.m_wPrimary, code);
        if (index >= 0 && tryFile(set.m_wPrimary, index))
            return 0;
    }
    return kNotFound;
}

int CFontDisplay::ReadCodeType(WORD fileNo, long index, BYTE* record) {
    const TFontPackageHead* p = GetFontPackageHead(fileNo);
    const DWORD table = p ? p->m_dwCodeAttrTable : kAbsent;
    if (table == kAbsent)
        return 0;
    return ReadUnit(fileNo, table + kCodeTypeBytes * static_cast<DWORD>(index), record,
                    kCodeTypeBytes)
               ? 1
               : 0;
}

CKTAllCards* CFontDisplay::Catalogue(WORD fileNo) {
    if (!m_pProject || !m_pProject->GetFileCacheApp() || !m_pProject->IsCardFileNo(fileNo) ||
        !m_pProject->ReadDataFromAllCards())
        return nullptr;
    return m_pProject->GetAllCards();
}

int CFontDisplay::GetCodeType(WORD fileNo, WORD code, BYTE* record) {
    if (!record)
        return kNotFound;
    if (CKTAllCards* catalogue = Catalogue(fileNo))
        return catalogue->GetCodeType(fileNo, code, record) == 0 ? 0 : kNotFound;
    if (IsUnicodeFile(fileNo)) {
        CUCFontDisplay* uc = UC();
        return uc ? uc->GetUCCodeType(fileNo, code, record) : kNotFound;
    }
    BYTE found[kCodeTypeBytes] = {};
    const int r = SearchSet(fileNo, code, false, [&](WORD file, long index) {
        return ReadCodeType(file, index, found);
    });
    if (r == 0)
        std::memcpy(record, found, kCodeTypeBytes);
    return r;
}

int CFontDisplay::HasCodeTypes(WORD fileNo) {
    if (IsUnicodeFile(fileNo)) {
        CUCFontDisplay* uc = UC();
        return uc ? uc->HasCodeTypeTable(fileNo) : 0;
    }
    const TFontPackageHead* p = GetFontPackageHead(fileNo);
    return p && p->m_dwCodeAttrTable != kAbsent ? 1 : 0;
}

int CFontDisplay::ReadExtAttr(WORD fileNo, long record, BYTE* out, int room) {
    const TFontPackageHead* p = GetFontPackageHead(fileNo);
    const DWORD table = p ? p->m_dwExtAttrTable : kAbsent;
    BYTE head[2] = {};
    if (table == kAbsent || !ReadUnit(fileNo, table + kExtAttrWidthAt, head, 2))
        return 0;
    const int w = LE16(head);
    const int bytes = (w + 1) / 2;
    // A width that does not fit the work buffer or the caller's room is no record.
    if (!ExtAttrWidthFits(w) || bytes > room)
        return 0;
    BYTE work[kExtAttrBufferBytes + 1] = {};
    if (w > 0) {
        const std::uint64_t first = static_cast<std::uint64_t>(record) * static_cast<unsigned>(w);
        const std::uint64_t at = table + kExtAttrRecords + first / 2;
        if (at > 0x7FFFFFFFu)
            return 0;
        const bool odd = first % 2 == 1;
        BYTE raw[kExtAttrBufferBytes + 1] = {};
        if (!ReadUnit(fileNo, static_cast<DWORD>(at), raw,
                      static_cast<DWORD>(bytes + (odd ? 1 : 0))))
            return 0;
        ExtractNibbleRecord(raw, odd, w, work);
    }
    std::memcpy(out, work, static_cast<std::size_t>(bytes));
    return 1;
}

int CFontDisplay::GetExtAttr(WORD fileNo, WORD code, BYTE* out, int room) {
    if (!out || room <= 0)
        return kNotFound;
    if (IsUnicodeFile(fileNo)) {
        // The Unicode fonts write at most a work buffer's worth: the caller's room
        // gets what fits of it.
        CUCFontDisplay* uc = UC();
        BYTE work[kExtAttrBufferBytes] = {};
        const int r = uc ? uc->GetUCExtAttr(fileNo, code, work) : kNotFound;
        std::memcpy(out, work, std::min<std::size_t>(static_cast<std::size_t>(room), sizeof work));
        return r;
    }
    if (CKTAllCards* catalogue = Catalogue(fileNo)) {
        BYTE work[kExtAttrBufferBytes] = {};
        if (catalogue->GetCodeExtAttr(fileNo, code, work) != 0)
            return kNotFound;
        std::memcpy(out, work, std::min<std::size_t>(static_cast<std::size_t>(room), sizeof work));
        return 0;
    }
    if (code >= 0xFF00)
        return kNotFound;
    return SearchSet(fileNo, code, true,
                     [&](WORD file, long index) { return ReadExtAttr(file, index, out, room); });
}

int CFontDisplay::ReadRepStr(WORD fileNo, long index, WCHAR* out, int room) {
    const TFontPackageHead* p = GetFontPackageHead(fileNo);
    const DWORD table = p ? p->m_dwStepIndex : kAbsent;
    const DWORD strings = p ? p->m_dwStepStrings : kAbsent;
    BYTE rec[kStepIndexBytes] = {};
    if (table == kAbsent || strings == kAbsent ||
        !ReadUnit(fileNo, table + kStepIndexBytes * static_cast<DWORD>(index), rec,
                  kStepIndexBytes))
        return 0;
    const int n = rec[0];
    if (n == 0)
        return 0;
    const DWORD offset = static_cast<DWORD>(rec[1] << 16 | rec[2] << 8 | rec[3]);
    BYTE be[2 * 255] = {};
    if (!ReadUnit(fileNo, strings + offset, be, static_cast<DWORD>(2 * n)))
        return 0;
    // The caller's room bounds the copy: at most room - 1 units and the terminator.
    const int kept = std::min(n, room - 1);
    int length = kept;
    for (int i = 0; i < kept; ++i) {
        out[i] = static_cast<WCHAR>(be[2 * i] << 8 | be[2 * i + 1]);
        if (out[i] == 0 && length == kept)
            length = i;
    }
    out[kept] = 0;
    return length + 1; // +1: "found" for the search; the caller subtracts it
}

int CFontDisplay::Code2RepStr_Cmn(WORD fileNo, WORD code, WCHAR* out, int room) {
    if (!out || room < 2) {
        if (out && room == 1)
            out[0] = 0;
        return 0;
    }
    if (IsUnicodeFile(fileNo)) {
        // The Unicode fonts' replacement codes, cut to the caller's room.
        CUCFontDisplay* uc = UC();
        WCHAR work[ucfont::kReplaceUnits] = {};
        const int r = uc ? uc->UnicodeGetReplaceCode(code, work) : kNotFound;
        if (r == kNotFound) {
            out[0] = 0;
            return kNotFound;
        }
        const int kept = std::min(r, room - 1);
        std::memcpy(out, work, sizeof(WCHAR) * static_cast<std::size_t>(kept));
        out[kept] = 0;
        return kept;
    }
    int length = 0;
    const int r = SearchSet(fileNo, code, false, [&](WORD file, long index) {
        const int found = ReadRepStr(file, index, out, room);
        if (found > 0)
            length = found - 1;
        return found > 0;
    });
    if (r != 0) {
        out[0] = code;
        out[1] = 0;
        return 1;
    }
    return length;
}

// ---------------------------------------------------------------------------
// External images

tagExtImageMng* CFontDisplay::ExtImages(WORD fileNo) {
    if (fileNo >= kTableSlots || !m_pProject || !m_pProject->GetFileCacheApp() ||
        fileNo >= m_pProject->GetFileCacheApp()->GetFileTotal())
        return nullptr;
    tagExtImageMng& m = m_pExtImages[fileNo];
    if (m.m_bRead)
        return &m;
    m = tagExtImageMng{};
    m.m_bRead = 1;
    m.m_wFileNo = fileNo;
    CDataMng* mng = m_pDataMng ? m_pDataMng : m_pProject->GetDataMng();
    m.m_dwAddr = mng ? mng->GetExtImageAddr(fileNo) : kAbsent;
    BYTE head[kExtImageHeadBytes] = {};
    if (m.m_dwAddr == kAbsent || !ReadUnit(fileNo, m.m_dwAddr, head, kExtImageHeadBytes))
        return &m;
    m.m_Head.m_bLarge = head[kExtImageLargeFlag];
    m.m_Head.m_wN1 = LE16(head + kExtImageN1);
    m.m_Head.m_wN2 = LE16(head + kExtImageN2);
    m.m_Head.m_wN3 = LE16(head + kExtImageN3);
    const DWORD at[4] = {kExtImageSmallIndex, kExtImageSmallData, kExtImageLargeIndex,
                         kExtImageLargeData};
    const int sets = m.m_Head.m_bLarge ? 4 : 2;
    for (int k = 0; k < sets; ++k) {
        const DWORD off = LE32(head + at[k]);
        m.m_dwOffset[k] = off > 0x7FFFFFFFu - m.m_dwAddr ? kAbsent : m.m_dwAddr + off;
        m.m_dwLength[k] = LE32(head + at[k] + 4);
    }
    // An index is read whole, but never past the end of its file.
    const DWORD fileSize = FileSize(fileNo);
    for (int k = 0; k < sets; k += 2) {
        std::vector<tagExtImageIdx>& index = k == 0 ? m.m_Small : m.m_Large;
        if (m.m_dwOffset[k] == kAbsent || m.m_dwOffset[k] >= fileSize)
            continue;
        const DWORD length =
            std::min({m.m_dwLength[k], fileSize - m.m_dwOffset[k], kExtImageIndexMaxBytes});
        const std::size_t count =
            ExtImageIndexCount(length, m.m_Head.m_wN1, m.m_Head.m_wN2, m.m_Head.m_wN3);
        if (count == 0)
            continue;
        std::vector<BYTE> bytes(length);
        if (ReadUnit(fileNo, m.m_dwOffset[k], bytes.data(), length))
            index = UnpackExtImageIndex(bytes.data(), bytes.size(), count, m.m_Head.m_wN1,
                                        m.m_Head.m_wN2, m.m_Head.m_wN3);
    }
    return &m;
}

int CFontDisplay::FindExtImage(WORD fileNo, DWORD number, bool large, const tagExtImageIdx** entry,
                               DWORD* length, DWORD* dataAddr) {
    tagExtImageMng* m = ExtImages(fileNo);
    if (!m)
        return kNotFound;
    const std::vector<tagExtImageIdx>& index = large ? m->m_Large : m->m_Small;
    const auto it =
        std::lower_bound(index.begin(), index.end(), number,
                         [](const tagExtImageIdx& e, DWORD n) { return e.m_dwNumber < n; });
    // The entry after the asked one closes its data; without it nothing is answered.
    if (it == index.end() || it->m_dwNumber != number || it + 1 == index.end())
        return kNotFound;
    const DWORD base = m->m_dwOffset[large ? 3 : 1];
    const DWORD next = (it + 1)->m_dwOffset;
    if (next < it->m_dwOffset || base == kAbsent || it->m_dwOffset > 0x7FFFFFFFu - base)
        return kNotFound;
    if (entry)
        *entry = &*it;
    if (length)
        *length = next - it->m_dwOffset;
    if (dataAddr)
        *dataAddr = base + it->m_dwOffset;
    return 0;
}

namespace {

/// Copies image data when it fits the caller's room (*length on entry).
template <class Read>
int CopyImage(int found, DWORD size, DWORD addr, BYTE* buffer, DWORD* length, Read read) {
    if (!length)
        return kNotFound;
    if (found != 0) {
        *length = 0;
        return kNotFound;
    }
    if (buffer) {
        if (size > *length)
            return kNotFound; // the buffer is too small: nothing copied, room unchanged
        if (size > 0 && !read(addr, buffer, size))
            return kNotFound;
    }
    *length = size;
    return 0;
}

} // namespace

int CFontDisplay::GetExtImageData(WORD fileNo, DWORD number, BYTE* buffer, DWORD* length) {
    DWORD size = 0, addr = 0;
    const int found = FindExtImage(fileNo, number, false, nullptr, &size, &addr);
    return CopyImage(found, size, addr, buffer, length,
                     [&](DWORD a, BYTE* b, DWORD n) { return ReadUnit(fileNo, a, b, n); });
}

int CFontDisplay::GetExtLargeImgData(WORD fileNo, DWORD number, BYTE* buffer, DWORD* length) {
    DWORD size = 0, addr = 0;
    const int found = FindExtImage(fileNo, number, true, nullptr, &size, &addr);
    return CopyImage(found, size, addr, buffer, length,
                     [&](DWORD a, BYTE* b, DWORD n) { return ReadUnit(fileNo, a, b, n); });
}

int CFontDisplay::GetExtLargeImgDataSize(WORD fileNo, DWORD number, DWORD* length) {
    DWORD size = 0;
    const int found = FindExtImage(fileNo, number, true, nullptr, &size, nullptr);
    if (length)
        *length = found == 0 ? size : 0;
    return found;
}

int CFontDisplay::ExtImageSize(WORD fileNo, DWORD number, bool large, WORD* width, WORD* height) {
    const tagExtImageIdx* e = nullptr;
    const int found = FindExtImage(fileNo, number, large, &e, nullptr, nullptr);
    if (width)
        *width = found == 0 ? static_cast<WORD>(e->m_dwWidth) : 0;
    if (height)
        *height = found == 0 ? static_cast<WORD>(e->m_dwHeight) : 0;
    return found;
}

int CFontDisplay::GetExtImageSize(WORD fileNo, DWORD number, WORD* width, WORD* height) {
    return ExtImageSize(fileNo, number, false, width, height);
}

int CFontDisplay::GetExtLargeImgSize(WORD fileNo, DWORD number, WORD* width, WORD* height) {
    return ExtImageSize(fileNo, number, true, width, height);
}
