// CDictIconTable: icon labels for icon codes 0xE101 upward. Codes are handed
// out in ascending order and entries are appended, so the entry array stays
// sorted by code and lookups are a binary search.
#include "KTCommon/DictIcon.h"

#include <algorithm>

CDictIconTable& CDictIconTable::GetInstance() {
    static CDictIconTable table;
    return table;
}

WORD CDictIconTable::CreateIcon(const WCHAR* label) {
    if (m_Entries.empty() && AddIcon(u"ユーザー") == 0xFFFF) return 0xFFFF;
    return AddIcon(label);
}

WORD CDictIconTable::AddIcon(const WCHAR* label) {
    if (m_NextCode > kLastCode) return 0xFFFF;
    auto entry = std::make_unique<TDictIconEntry>();
    entry->m_Code = m_NextCode;
    for (int i = 0; label != nullptr && i < 15 && label[i] != 0; ++i) entry->m_Label[i] = label[i];
    m_Entries.push_back(std::move(entry));
    return m_NextCode++;
}

const TDictIconEntry* CDictIconTable::FindEntry(WORD code) const {
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), code,
                               [](const std::unique_ptr<TDictIconEntry>& e, WORD c) { return e->m_Code < c; });
    return (it != m_Entries.end() && (*it)->m_Code == code) ? it->get() : nullptr;
}

const WCHAR* CDictIconTable::FindLabel(WORD code) const {
    const TDictIconEntry* entry = FindEntry(code);
    return entry != nullptr ? entry->m_Label : nullptr;
}

int CDictIconTable::SetDictID(WORD code, WORD dictID) {
    auto* entry = const_cast<TDictIconEntry*>(FindEntry(code));
    if (entry == nullptr) return 0;
    entry->m_DictID = dictID;
    return 1;
}

void CDictIconTable::Clear() {
    m_Entries.clear();
    m_NextCode = kFirstCode;
}
