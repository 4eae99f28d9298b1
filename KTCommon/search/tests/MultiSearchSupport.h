// Test support for the searches over the engine's sources (the multi-index
// files and the user dictionaries): a search whose engine answers (card
// present, card first, user dictionaries) are set by the test, and paging
// helpers that take any number of records a call.
#pragma once

#include "KTCommon/KTMultiSearch.h"

#include <vector>

namespace mssearch {

/// A search over the engine's sources (the multi search, the spelling check, the multi example
/// search) whose engine answers (card present, card first, user dictionaries) the test sets.
template <class Base> class CTestSources : public Base {
public:
    using Base::Base;
    std::vector<WORD> users;
    int card = 1, cardFirst = 0;

protected:
    const WORD* GetAllUserDictList(int& count) override {
        m_List = users;
        m_List.push_back(0xFFFF);
        count = static_cast<int>(users.size());
        return m_List.data();
    }
    int ExistSDCard() override { return card; }
    int IsCardFirst() override { return cardFirst; }

private:
    std::vector<WORD> m_List;
};

using CTestMultiSearch = CTestSources<CKTMultiSearch>;

/// Every record forward, `step` at a time.
inline std::vector<tagEntryInfo> Forward(CKTSearch& s, int step) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo from;
    KTEntryInfoSetNull(&from);
    std::vector<tagEntryInfo> page(static_cast<std::size_t>(step));
    while (out.size() < 50000) {
        const unsigned long n = s.GetNextRecord(page.data(), &from, static_cast<WORD>(step));
        if (n == 0)
            break;
        out.insert(out.end(), page.begin(), page.begin() + static_cast<long>(n));
        from = out.back();
    }
    return out;
}

/// Every record backward from `from` (nearest first), one at a time.
inline std::vector<tagEntryInfo> Backward(CKTSearch& s, tagEntryInfo from) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo rec;
    while (out.size() < 50000 && s.GetPrevRecord(&rec, &from, 1) == 1) {
        out.push_back(rec);
        from = rec;
    }
    return out;
}

} // namespace mssearch
