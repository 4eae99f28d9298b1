// Opening the example index and the inflected forms of an input word.
//
// The index header is read by CKTSearchComm::AndCreateDataMap; the search
// keeps the fields it reads (tagAndTables), including the end of the
// concatenated example lists (the word-to-list-position table's last value).
//
// Inflected forms: the inflection index's word list finds the input word
// (GetInfSearNoSum); the sum table gives, for each word number n, its forms
// as the numbers sum[n] .. sum[n + 1] - 1; the block table (first form number
// of each block, ascending) finds the block of a form by binary search, and
// the form's text is word (x - first) of that block. Each form is looked up
// as a whole word in the example index's word list; the forms found give
// further example lists (at most 100) and join the matched-word list.
#include "KTCommon/KTAndSearch.h"

#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kFail = 0xFFFFFFFF;
/// Forms of one inflection word: more would not be a word's inflections.
constexpr DWORD kMaxForms = 1000;

} // namespace

int CKTAndSearch::ParseIndex(tagAndIndex* index) {
    tagAndIndexHeader h;
    if (!m_pComm || m_pComm->AndCreateDataMap(&m_Request, &h) != 1)
        return -1;
    tagAndTables& t = index->Tables;
    t = tagAndTables{};
    t.wFileNo = h.Words.wFileNo;
    t.wKind = h.Words.wKind;
    t.bLang = m_Request.bInputLang;
    t.bMultiIndex = h.bMultiIndex;
    t.Words = h.Words;
    t.WordStart = {
        h.bWordPosPacking,
        {h.bWordPosParams[0], h.bWordPosParams[1], h.bWordPosParams[2], h.bWordPosParams[3]},
        h.bWordPosNibs,
        h.dwWordPosAddr,
        h.dwWordPosScheme1,
        h.dwWordPosScheme2};
    t.Examples = {h.bPosExPacking,
                  {h.bPosExParams[0], h.bPosExParams[1], h.bPosExParams[2], h.bPosExParams[3]},
                  h.bPosExNibs,
                  h.dwPosExAddr,
                  h.dwPosExScheme1,
                  h.dwPosExScheme2};
    t.dwTotal = std::min<DWORD>(h.dwTotalExamples, KT_AND_MASK_BITS);
    t.dwWordCount = h.Words.dwWordCount;
    t.Phs = h.Phs;
    t.bOrderData = h.bOrder;
    t.bMarked = h.bStreamFlag;
    t.bItemOffWidth = h.bItemOffNibs;
    t.bItemWidth = h.bItemNibs;
    t.dwItemOffAddr = h.dwItemOffAddr;
    t.dwItemAddr = h.dwItemsAddr;
    if (t.bMultiIndex) {
        const std::size_t n = std::min<std::size_t>(h.bListedDicts, h.wDictIDs.size());
        t.DictIDs.assign(h.wDictIDs.begin(), h.wDictIDs.begin() + std::ptrdiff_t(n));
        t.DictExamples.assign(h.dwDictExamples.begin(),
                              h.dwDictExamples.begin() + std::ptrdiff_t(n));
    }
    // The end of the example lists: the start value after the last word's.
    m_pCurIndex = index;
    t.dwListCount = 0;
    const long end = andGetWdSequNo(long(t.dwWordCount));
    t.dwListCount = end > 0 ? DWORD(end) : 0;
    return 1;
}

bool CKTAndSearch::InflValue(DWORD addr, DWORD n, DWORD* value) {
    const int w = m_Infl.bValueNibs;
    return ReadNibbles(addr, std::uint64_t(w) * n, w, value, m_Infl.Words.wFileNo);
}

int CKTAndSearch::GetInflSum(DWORD n, DWORD* first) {
    DWORD a = 0, b = 0;
    if (n >= m_Infl.Words.dwWordCount || !InflValue(m_Infl.dwSumTableAddr, n, &a) ||
        !InflValue(m_Infl.dwSumTableAddr, n + 1, &b) || b < a || b - a > kMaxForms)
        return 0;
    *first = a;
    return int(b - a);
}

long CKTAndSearch::GetInflBlkNo(DWORD x, DWORD* count, DWORD* blockFirst) {
    const DWORD blocks = m_Infl.dwBlockTableCount;
    long lo = 0, hi = long(blocks) - 1, found = -1;
    DWORD foundFirst = 0;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        DWORD v = 0;
        if (!InflValue(m_Infl.dwBlockTableAddr, DWORD(mid), &v))
            return -1;
        if (v <= x) {
            found = mid;
            foundFirst = v;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (found < 0)
        return -1;
    DWORD next = 0;
    if (DWORD(found) + 1 < blocks) {
        if (!InflValue(m_Infl.dwBlockTableAddr, DWORD(found) + 1, &next))
            return -1;
    } else if (!InflValue(m_Infl.dwSumTableAddr, m_Infl.Words.dwWordCount, &next)) {
        return -1;
    }
    if (next <= foundFirst || next - foundFirst > DWORD(kt::hwindex::kMaxBlockWords))
        return -1;
    *count = next - foundFirst;
    *blockFirst = foundFirst;
    return found;
}

template <class F>
int CKTAndSearch::ForEachInflection(tagAndIndex* index, const BYTE* word, bool languages, F&& f) {
    AddInflWords(word, 0, 0, index);
    const WORD kind = m_Request.wInflectSearchNo == 0xFFFF ? kt::exindex::kKindInflection
                                                           : m_Request.wInflectSearchNo;
    DWORD equal = 0;
    const DWORD n =
        m_pComm ? m_pComm->GetInfSearNoSum(&m_Request, &m_Infl, word, &equal, kind) : kFail;
    int found = 0;
    long prev = -1;
    const BYTE exact = m_bExactWord;
    m_bExactWord = 1;
    for (DWORD j = 0; n != kFail && j < equal && found < KT_AND_RANGES; ++j) {
        if (languages && !m_pComm->IdsIsSearchInfLan(n + j))
            continue;
        DWORD x0 = 0;
        const int forms = GetInflSum(n + j, &x0);
        for (int i = 0; i < forms && found < KT_AND_RANGES; ++i) {
            DWORD count = 0, first = 0;
            const DWORD x = x0 + DWORD(i);
            const long blk = GetInflBlkNo(x, &count, &first);
            if (blk < 0)
                break;
            BYTE text[kt::hwindex::kWordRoom] = {};
            m_pComm->InflEngGetWord(&m_Infl, DWORD(blk), int(x - first), int(count) - 1, text);
            if (!text[0])
                continue;
            const long w = idsGetFirstWdNoByInStrJap(text, &index->Tables.Words);
            if (w < 0 || w == prev)
                continue;
            prev = w;
            f(w);
            AddInflWords(text, 0, 1, index);
            ++found;
        }
    }
    m_bExactWord = exact;
    AddInflWords(nullptr, 0, 2, index);
    return found;
}

int CKTAndSearch::GetOriginWordNo(tagAndIndex* index, const BYTE* word, long* starts,
                                  long* counts) {
    int k = 0;
    ForEachInflection(index, word, true, [&](long w) {
        const long a = andGetWdSequNo(w), b = andGetWdSequNo(w + 1);
        if (a >= 0 && b > a && k < KT_AND_RANGES) {
            starts[k] = a;
            counts[k] = b - a - 1;
            ++k;
        }
    });
    starts[k] = counts[k] = -1;
    return k;
}

int CKTAndSearch::GetOriginWordNoExam(tagAndIndex* index, const BYTE* word, long* starts,
                                      long* counts) {
    int k = 0;
    ForEachInflection(index, word, false, [&](long w) {
        if (k < KT_AND_RANGES) {
            starts[k] = w;
            counts[k] = 0;
            ++k;
        }
    });
    starts[k] = counts[k] = -1;
    return k;
}

void CKTAndSearch::GetInflectionWordExam(tagAndIndex* index, const BYTE* word) {
    ForEachInflection(index, word, false, [](long) {});
}
