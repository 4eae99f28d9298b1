// Test support for the multi-dictionary search: the search with the engine
// answers the test sets (EngineAnswers.h), and paging helpers that take any
// number of records a call.
#pragma once

#include "EngineAnswers.h"
#include "KTCommon/KTMultiSearch.h"

#include <vector>

namespace mssearch {

/// A multi search whose engine answers the test sets.
using CTestMultiSearch = CEngineAnswers<CKTMultiSearch>;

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
