// Test helpers of the headword index readers: a built index put into a
// dictionary data file on the in-memory unit, and a headword search state
// opened on it.
#pragma once

#include "DataFileTestSupport.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"
#include "tools/IndexBuilder.h"

#include <algorithm>
#include <string>
#include <vector>

inline constexpr WORD kIndexDictID = 0x0123;

/// A data file holding only an index container.
inline Bytes DataFileWithContainer(const Bytes& container) {
    return AssembleDataFile({{6, container}});
}

/// A request for the headword search of a dictionary.
inline tagNormalSearchInfo HeadwordRequest(WORD dictID, BYTE lang, const std::string& input = "",
                                           BYTE kind = 19, WORD searchNo = 0xFFFF) {
    tagNormalSearchInfo r{};
    r.wDictID = dictID;
    r.bSearchKind = kind;
    r.bInputLang = lang;
    r.wSearchNo = searchNo;
    r.wMultiIndexSel = 0;
    std::copy(input.begin(), input.begin() + std::min<std::size_t>(input.size(), 499), r.bInput);
    return r;
}

/// Registers a data file holding `container` and opens a search state on it with `request`.
struct CIndexHost {
    CDataFileHost host;
    CKTNormalSearch search{host.project};
    int opened = -1;
    /// multiIndex: the container is the system's multi-index file itself.
    CIndexHost(const Bytes& container, const tagNormalSearchInfo& request,
               bool multiIndex = false) {
        if (multiIndex)
            host.Add("SYS.IDX", container, 4099, 0);
        else
            host.Add("IDX.DAT", DataFileWithContainer(container), request.wDictID);
        host.Open();
        search.m_Index.Request = request;
        opened = search.NormalCreateDataMap(&search.m_Index);
    }
    tagIndexInfo& Header() { return search.m_Index.Header; }
};

/// Where the plain run-base table (packing 0) of a multi-dictionary index of `dicts`
/// dictionaries lies, read straight from its bytes, and its values' width in nibbles: a value a
/// word, high nibble first.
inline std::size_t PlainRunBaseTable(const std::vector<BYTE>& index, DWORD dicts, int* width) {
    using namespace kt::hwindex;
    *width = index[MhBlock(dicts) + kMbMultiValues + kMvRunBaseNibs];
    const std::size_t slot = MhSlot(dicts, kMsRunBase);
    return index[slot] | index[slot + 1] << 8 | std::size_t(index[slot + 2]) << 16 |
           std::size_t(index[slot + 3]) << 24;
}

/// Word `word`'s run base in that table.
inline DWORD PlainRunBase(const std::vector<BYTE>& index, DWORD dicts, DWORD word) {
    int width = 0;
    const std::size_t table = PlainRunBaseTable(index, dicts, &width);
    DWORD v = 0;
    for (int k = 0; k < width; ++k) {
        const std::size_t nib = std::size_t(word) * width + k;
        v = v << 4 | ((index[table + nib / 2] >> (nib % 2 ? 0 : 4)) & 15);
    }
    return v;
}

/// Writes `value` as word `word`'s run base into that table (a damaged file's table).
inline void SetPlainRunBase(std::vector<BYTE>& index, DWORD dicts, DWORD word, DWORD value) {
    int width = 0;
    const std::size_t table = PlainRunBaseTable(index, dicts, &width);
    for (int k = 0; k < width; ++k) {
        const std::size_t nib = std::size_t(word) * width + k;
        const BYTE v = static_cast<BYTE>((value >> (4 * (width - 1 - k))) & 15);
        BYTE& b = index[table + nib / 2];
        b = static_cast<BYTE>(nib % 2 ? (b & 0xF0) | v : (b & 0x0F) | v << 4);
    }
}

/// Damages a built single-dictionary index (Latin or kana, key lengths in bytes): adds `delta`
/// to the numbers (`width` bytes, the container's number width) of primary records first..last,
/// so those groups no longer start at a multiple of the group's record count. Records past the
/// table are left alone.
inline void ShiftPrimaryNumbers(std::vector<BYTE>& index, DWORD width, DWORD first, DWORD last,
                                DWORD delta) {
    using namespace kt::hwindex;
    if (index.size() < kHdrBytes)
        return;
    auto le = [&](DWORD at, int n) {
        DWORD v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | index[at + i];
        return v;
    };
    const DWORD table = le(kHdrPriAddr, 4);
    const DWORD count = le(kHdrPriCount, 2);
    const DWORD keyLen = index[kHdrPriKeyLen];
    for (DWORD r = first; r <= last && r < count; ++r) {
        const std::size_t at = table + std::size_t(r) * (keyLen + width) + keyLen;
        if (at + width > index.size())
            return;
        DWORD v = 0;
        for (DWORD i = 0; i < width; ++i)
            v = v << 8 | index[at + i];
        v += delta;
        for (DWORD i = 0; i < width; ++i)
            index[at + i] = static_cast<BYTE>(v >> (8 * (width - 1 - i)));
    }
}
