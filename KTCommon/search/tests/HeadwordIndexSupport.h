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
