// CKTRecordSearch: the history and the word collection as a search. The
// proxies keep the records; this object only chooses one and walks it.
#include "KTCommon/KTRecordSearch.h"

#include "KTCommon/HistMemo.h"

#include <cstring>

namespace {
constexpr WORD kHistoryID = 0xF009;
} // namespace

CKTSearch* CKTRecordSearch::GetDefaultObject() {
    static CKTRecordSearch object;
    return &object;
}

int CKTRecordSearch::IsNull(const tagEntryInfo* record) {
    return record && record->wDictID == 0xFFFF && record->dwEntryNo == 0xFFFFFFFF ? 1 : 0;
}

CProxy* CKTRecordSearch::Proxy() {
    // Before any request the word collection is walked, as for any ID but the history's.
    if (!m_pProxy)
        m_pProxy = GetMemoProxy();
    return m_pProxy;
}

void CKTRecordSearch::InitSearch(tagNormalSearchInfo* request) {
    m_pProxy = request && request->wDictID == kHistoryID ? GetHistProxy() : GetMemoProxy();
}

void CKTRecordSearch::StartSearch() {
    const int n = Proxy()->Search(0);
    m_dwCount = n > 0 ? static_cast<DWORD>(n) : 0;
}

unsigned long CKTRecordSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                             unsigned short count) {
    if (count == 0 || !out || !from)
        return 0;
    const tagEntryInfo* found = IsNull(from) ? Proxy()->GetFirst() : Proxy()->GetNext(*from);
    if (!found)
        return 0;
    std::memcpy(out, found, sizeof(tagEntryInfo));
    return 1;
}

unsigned long CKTRecordSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                             unsigned short count) {
    if (count == 0 || !out || !from)
        return 0;
    const tagEntryInfo* found = Proxy()->GetPrev(*from);
    if (!found)
        return 0;
    std::memcpy(out, found, sizeof(tagEntryInfo));
    return 1;
}
