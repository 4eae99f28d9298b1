// Test support for the multi-dictionary search: the search with the engine
// answers the test sets (EngineAnswers.h), the request of the program's
// multi-dictionary mode, paging helpers that take any number of records a
// call, and the check of a list paged both ways.
#pragma once

#include "EngineAnswers.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTMultiSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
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

/// Every record after `from` (forward) or before it (backward, nearest first), one at a time.
inline std::vector<tagEntryInfo> OneByOne(CKTSearch& s, tagEntryInfo from, bool forward) {
    std::vector<tagEntryInfo> out;
    tagEntryInfo rec;
    while (out.size() < 50000 &&
           (forward ? s.GetNextRecord(&rec, &from, 1) : s.GetPrevRecord(&rec, &from, 1)) == 1) {
        out.push_back(rec);
        from = rec;
    }
    return out;
}
inline std::vector<tagEntryInfo> After(CKTSearch& s, const tagEntryInfo& from) {
    return OneByOne(s, from, true);
}
inline std::vector<tagEntryInfo> Backward(CKTSearch& s, const tagEntryInfo& from) {
    return OneByOne(s, from, false);
}

/// A step of the jump history saved with the list's record `top`, the list moved away (paged
/// back from its end), then the step taken back: the search the history gives back, put at
/// `top` (null when the history gives none).
inline CKTSearch* JumpBackTo(CKTHistory& history, CKTSearch& search, const tagEntryInfo& top) {
    TKTHistUnit unit;
    unit.ListTopEntry = top;
    unit.ListSearch = &search;
    if (history.PushJumpHistory(&unit) != 1)
        return nullptr;
    tagEntryInfo none;
    KTEntryInfoSetNull(&none);
    Backward(search, none);
    TKTHistUnit back;
    if (history.PopJumpHistory(&back, nullptr) != 1 || !back.ListSearch)
        return nullptr;
    back.ListSearch->msSetRectPosForFontLay8(&back.ListTopEntry);
    return back.ListSearch;
}

/// Makes `r` a request of the program's multi-dictionary mode (pseudo dictionary and
/// multi-index selector 0xFFF3, mode 1) over `dicts`, listed in `list`, which the request
/// points at.
inline tagNormalSearchInfo& AsMultiRequest(tagNormalSearchInfo& r, WORD* list,
                                           std::initializer_list<WORD> dicts) {
    std::fill(list, list + KT_SEARCH_DICTLIST_IDS + 1, WORD(0xFFFF));
    std::copy(dicts.begin(), dicts.end(), list);
    r.wDictID = r.wMultiIndexSel = 0xFFF3;
    r.bMultiMode = 1;
    r.SetDictList(list);
    return r;
}

/// Checks a started search's list against `expect` (records compared by `keyOf`): fetched
/// forward `step` records a call for each step, with the first and last marks, back from its
/// last record, and backwards from its end.
template <class Key, class KeyOf>
void ExpectListBothWays(CKTSearch& s, const std::vector<Key>& expect, KeyOf keyOf,
                        std::initializer_list<int> steps) {
    auto keys = [&](const std::vector<tagEntryInfo>& records) {
        std::vector<Key> out;
        for (const tagEntryInfo& r : records)
            out.push_back(keyOf(r));
        return out;
    };
    for (int step : steps) {
        const std::vector<tagEntryInfo> got = Forward(s, step);
        ASSERT_EQ(keys(got), expect) << "step " << step;
        if (got.empty())
            continue;
        EXPECT_TRUE(got.front().dwFlags & KTENTRY_FIRST);
        EXPECT_TRUE(got.back().dwFlags & KTENTRY_LAST);
        std::vector<tagEntryInfo> back = Backward(s, got.back());
        std::reverse(back.begin(), back.end());
        back.push_back(got.back());
        EXPECT_EQ(keys(back), expect) << "back from the last, step " << step;
    }
    tagEntryInfo none;
    KTEntryInfoSetNull(&none);
    std::vector<tagEntryInfo> back = Backward(s, none);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(keys(back), expect) << "back from the end";
}

} // namespace mssearch
