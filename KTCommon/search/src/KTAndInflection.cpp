// Opening the example index and the inflected forms of an input word.
//
// The index header is read by CKTSearchComm::AndCreateDataMap; the search
// keeps the fields it reads (tagAndTables), including the end of the
// concatenated example lists (the word-to-list-position table's last value).
//
// Inflected forms: the inflection index's word list finds the input word
// (GetInfSearNoSum) and CKTSearchComm::InflGetForms gives its forms. Each form is looked up
// as a whole word in the example index's word list; the forms found give
// further example lists (at most 100) and join the matched-word list.
#include "KTCommon/KTAndSearch.h"

#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

namespace {

using ktsearch::kFail;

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
    std::vector<std::string> forms;
    for (DWORD j = 0; n != kFail && j < equal && found < KT_AND_RANGES; ++j) {
        if (languages && !m_pComm->IdsIsSearchInfLan(n + j))
            continue;
        m_pComm->InflGetForms(&m_Infl, n + j, forms);
        for (std::size_t i = 0; i < forms.size() && found < KT_AND_RANGES; ++i) {
            const BYTE* text = reinterpret_cast<const BYTE*>(forms[i].c_str());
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
