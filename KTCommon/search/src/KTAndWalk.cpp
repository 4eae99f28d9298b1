// The record walk of the example search and its ordered mode.
//
// Records: the walk moves the current position from set bit to set bit of
// the result mask in display-sort order; each example becomes a tagEntryInfo
// from its example record (entry number, line offset). The positions of the
// records delivered last are kept in a screen-position list (247 entries), so
// that a record handed back by the list model finds its mask position again.
//
// Ordered mode: an example stays only when it holds the input words in the
// order they were typed. Word records r = 1..30 belong to the words in the
// order they were processed (right to left), so the leftmost input word has
// the highest record. The test walks the example's items (word numbers in
// text order) and consumes the word records from the highest down. Marked
// item streams carry groups of alternatives: once an alternative inside a
// group has matched, the group's other alternatives are skipped; if the
// remaining words then fail, the search backs up to the saved state and
// tries the group's later items (a bounded stack of 100 states).
//
// Verification is lazy: StartSearch checks a first batch (1,000 kept
// results) and the walk checks further batches (372) before it steps past
// the last verified example. Whether a position is verified is decided by
// its place in walk order, so a verified end whose own example failed (and
// was cleared) still starts the next batch.
#include "KTCommon/KTAndSearch.h"

#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

namespace {

using ktsearch::kFail;

} // namespace

// ---- Word records ----

int CKTAndSearch::IsMatchedWord(long w, int r) {
    if (r < 0 || r >= KT_AND_WORD_RECORDS || w < 0)
        return 0;
    const int* rec = m_pCurIndex->nWordRec[r + 1];
    if (rec[0] >= 0 && w >= rec[0] && w <= rec[1])
        return 1;
    for (int i = 2; i < KT_AND_WORD_RECORD_INTS && rec[i] != -1; ++i)
        if (rec[i] == w)
            return 1;
    return 0;
}

int CKTAndSearch::InOrder(const std::vector<DWORD>& items, int words) {
    int r = words;
    for (DWORD item : items) {
        if (r <= 0)
            break;
        if (IsMatchedWord(long(item), r - 1))
            --r;
    }
    return r <= 0 ? 1 : 0;
}

int CKTAndSearch::FixDataSelectExamplSrch(int width, const BYTE* data, int items, DWORD startNibble,
                                          int words) {
    if (words <= 0)
        return 2;
    if (width <= 0 || width > 8 || !data)
        return 1;
    const DWORD groupMark = 1u << (4 * width - 1);
    const DWORD altMark = 1u << (4 * width - 2);
    struct TSaved {
        int k;
        DWORD pos;
        int i;
        int skip;
    };
    TSaved stack[KT_AND_ORDER_STACK];
    int depth = 0;
    int k = 0, i = 0, inGroup = 0, skip = 0;
    DWORD pos = startNibble;
    auto read = [&]() {
        const DWORD v = CKTSearchComm::GetNibbleDataEx(data, pos, width);
        pos += DWORD(width);
        ++i;
        return v;
    };
    // Every pop resumes strictly after a pushed item, so the walk ends; the step budget is a
    // second guard against a corrupt stream.
    long budget = 4L * items * (KT_AND_ORDER_STACK + 1) + 16;
    for (;;) {
        while (i < items && budget-- > 0) {
            const DWORD item = read();
            if (skip && (item & altMark)) {
                // Skip the rest of the group: up to and including its closing item.
                DWORD it = item;
                while (!(it & groupMark) && i < items)
                    it = read();
                inGroup = 0;
                skip = 0;
                continue;
            }
            if (item & groupMark)
                inGroup ^= 1;
            const long word = long(item & ~(groupMark | altMark));
            if (IsMatchedWord(word, words - k - 1)) {
                if (inGroup) {
                    // A full stack drops the alternative: the example is then judged without it.
                    if (depth < KT_AND_ORDER_STACK)
                        stack[depth++] = {k, pos, i, skip};
                    skip = 1;
                }
                if (++k >= words)
                    return 2;
            }
        }
        if (depth == 0 || budget <= 0)
            return 1;
        const TSaved s = stack[--depth];
        k = s.k;
        pos = s.pos;
        i = s.i;
        skip = s.skip;
        inGroup = 1;
    }
}

// ---- Items of an example ----

bool CKTAndSearch::ItemRange(long example, DWORD* first, DWORD* end) {
    const tagAndTables& t = m_pCurIndex->Tables;
    if (!t.bOrderData || example < 0 || t.bItemOffWidth == 0 || t.bItemOffWidth > 8)
        return false;
    DWORD a = 0, b = 0;
    const std::uint64_t w = t.bItemOffWidth;
    if (!ReadNibbles(t.dwItemOffAddr, w * DWORD(example), int(w), &a) ||
        !ReadNibbles(t.dwItemOffAddr, w * (DWORD(example) + 1), int(w), &b) || b < a)
        return false;
    *first = a;
    *end = b;
    return true;
}

int CKTAndSearch::ReadItems(long example, std::vector<DWORD>* items) {
    const tagAndTables& t = m_pCurIndex->Tables;
    DWORD a = 0, b = 0;
    if (!ItemRange(example, &a, &b) || t.bItemWidth == 0 || t.bItemWidth > 8)
        return -1;
    // An example with more items than a sentence could hold is corrupt.
    if (b - a > 65536)
        return -1;
    items->clear();
    const DWORD w = t.bItemWidth;
    const std::uint64_t firstNib = std::uint64_t(a) * w;
    const std::uint64_t bytes = (firstNib % 2 + std::uint64_t(b - a) * w + 1) / 2;
    std::vector<BYTE> buf(bytes + 4, 0);
    if (b > a && (t.dwItemAddr + firstNib / 2 >= kFail ||
                  !m_pComm->ReadFileBytes(t.wFileNo, DWORD(t.dwItemAddr + firstNib / 2), buf.data(),
                                          DWORD(bytes))))
        return -1;
    for (DWORD n = 0; n < b - a; ++n)
        items->push_back(CKTSearchComm::GetNibbleDataEx(
            buf.data(), DWORD(firstNib % 2 + std::uint64_t(n) * w), int(w)));
    return int(items->size());
}

int CKTAndSearch::andCompareExampleKeyWords(long a) {
    const tagAndTables& t = m_pCurIndex->Tables;
    std::vector<DWORD> items;
    if (ReadItems(a, &items) < 0)
        return 0;
    const int words = m_pCurIndex->bWordCount;
    if (t.bMarked) {
        // Repack the items as a nibble stream for the marked test.
        const int w = t.bItemWidth;
        std::vector<BYTE> buf((items.size() * w + 1) / 2 + 4, 0);
        for (std::size_t n = 0; n < items.size(); ++n)
            for (int d = 0; d < w; ++d) {
                const std::size_t pos = n * w + d;
                const BYTE nib = BYTE((items[n] >> (4 * (w - 1 - d))) & 15);
                buf[pos / 2] |= pos % 2 ? nib : BYTE(nib << 4);
            }
        return FixDataSelectExamplSrch(w, buf.data(), int(items.size()), 0, words) == 2 ? 1 : 0;
    }
    return InOrder(items, words);
}

// ---- Ordered batches ----

void CKTAndSearch::andForwardSetExmInpSortMask(long from) {
    tagAndIndex& x = *m_pCurIndex;
    const long limit = x.nKept + x.wBatch;
    long a = from;
    if (a < 0 && !andGetNextMaskEx(-1, &a)) {
        x.wBatch = 0;
        return;
    }
    for (;;) {
        const long abs = a + m_nSegBase;
        const bool set = abs >= 0 && DWORD(abs) < KT_AND_MASK_BITS &&
                         ((CurMask()[DWORD(abs) >> 5] >> (abs & 31)) & 1);
        if (set) {
            DWORD first = 0, end = 0;
            bool pass = false;
            if (ItemRange(a, &first, &end) && end - first >= DWORD(x.bWordCount))
                pass = andCompareExampleKeyWords(a) != 0;
            if (!pass) {
                CurMask()[DWORD(abs) >> 5] &= ~(1u << (abs & 31));
            } else if (++x.nKept > limit) {
                break;
            }
        }
        x.nVerLast = abs;
        if (!andGetNextMaskEx(a, &a))
            break;
    }
    x.wBatch = 0;
}

void CKTAndSearch::andBackwardSetExmInpSortMask(long from) {
    tagAndIndex& x = *m_pCurIndex;
    const long start = x.nKept;
    long a = from;
    while (x.nKept <= start + x.wBatch) {
        const long abs = a + m_nSegBase;
        if (andCompareExampleKeyWords(a))
            ++x.nKept;
        else if (abs >= 0 && DWORD(abs) < KT_AND_MASK_BITS)
            CurMask()[DWORD(abs) >> 5] &= ~(1u << (abs & 31));
        x.nVerFirst = abs;
        if (!andGetPreMaskEx(a, &a))
            break;
    }
    x.wBatch = 0;
}

void CKTAndSearch::IdsAndForwardSearch(tagAndIndex* index) {
    index->wBatch = KT_AND_NEXT_BATCH;
    andForwardSetExmInpSortMask(index->nVerLast - m_nSegBase);
}

void CKTAndSearch::IdsAndBackwardSearch(tagAndIndex* index) {
    index->wBatch = KT_AND_NEXT_BATCH;
    andBackwardSetExmInpSortMask(index->nVerFirst - m_nSegBase);
}

// ---- Records ----

WORD CKTAndSearch::SegDictID(int i) const {
    if (!m_SegDictIDs.empty())
        return i >= 0 && std::size_t(i) < m_SegDictIDs.size() ? m_SegDictIDs[std::size_t(i)]
                                                              : WORD(0xFFFF);
    return i >= 0 && i < KT_SEARCH_DICTLIST_IDS ? m_wDictList[i] : WORD(0xFFFF);
}

long CKTAndSearch::GetActualSearchNo(long n) {
    if (m_Request.bMultiMode != 4) {
        m_nSegBase = 0;
        return n;
    }
    int seg = -1;
    for (int i = 0; i < m_UserSort.bCount; ++i)
        if (long(m_UserSort.Seg[i][0]) <= n)
            seg = i;
    if (seg < 0)
        return n;
    m_nSegBase = long(m_UserSort.Seg[seg][0]);
    const WORD id = SegDictID(seg);
    if (id != 0xFFFF && id != m_Request.wDictID) {
        m_Request.wDictID = id;
        ParseIndex(m_pCurIndex);
    }
    return n - m_nSegBase;
}

bool CKTAndSearch::BuildRecord(tagAndIndex* index, tagEntryInfo* rec) {
    const tagAndTables& t = index->Tables;
    const tagNormalSearchInfo& r = m_Request;
    const long cur = index->nCurPos;
    const long n = GetActualSearchNo(cur);
    WORD line = 0, code = 0xFFFF;
    const DWORD entry = ReadExampleRecord(n, &line, &code);
    if (entry == kFail)
        return false;
    const DWORD option = r.dwClassFilter;
    const bool user = m_pProject && m_pProject->IsUserCustomDictID(r.wDictID);
    WORD dict = r.wDictID;
    if (user) {
        dict = r.wDictID;
    } else if (option != 0xFFFFFFFF && (option & 0xFF) && !t.bMultiIndex) {
        if (r.bSearchKind == 17 || r.bSearchKind == 18)
            dict = andGetTypeBySearNo(n, index);
        else if (!andGetTypeBySearNo_EJC(n, int(option & 0xFF)))
            return false;
    } else if (code == 0xFFFF || t.bMultiIndex) {
        dict = andGetTypeBySearNo(n, index);
    } // else a record of a dictionary's own index with a type code: the code is a class to filter
      // by, not a dictionary ID, and the record keeps the request's dictionary
    DWORD flags;
    if (r.bInputLang == 1) {
        const bool userRec = m_pProject && m_pProject->IsUserCustomDictID(dict);
        flags = r.wDictID == 0xFFF2 || (userRec && r.wSearchNo == 9) ? 0x3000 : 0x1010;
        if (r.bMultiMode == 3)
            flags |= KTENTRY_IDIOMLAYOUT;
    } else if (r.bInputLang == 4 || r.bInputLang == 5) {
        flags = r.bSearchKind == 16 && r.wDictID == 0xFFF2 ? 0x3000 : 0x1040;
    } else {
        flags = 0x1040;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->wDictID = dict;
    rec->wIndexKind = t.wKind;
    rec->dwFlags = flags;
    rec->wLineOffset = line;
    rec->wLineOffset2 = 0xFFFF;
    rec->dwSearchNo = DWORD(cur);
    rec->dwEntryNo = entry;
    return true;
}

WORD CKTAndSearch::andGetTypeBySearNo(long example, tagAndIndex* index) {
    const tagAndTables& t = index->Tables;
    if (t.bMultiIndex) {
        DWORD base = 0;
        for (std::size_t d = 0; d < t.DictIDs.size(); ++d) {
            const DWORD n = d < t.DictExamples.size() ? t.DictExamples[d] : 0;
            if (DWORD(example) < base + n)
                return t.DictIDs[d];
            base += n;
        }
        return m_Request.wDictID;
    }
    if (t.Phs.CodeNibs()) {
        WORD line = 0, code = 0xFFFF;
        if (ReadExampleRecord(example, &line, &code) != kFail && code != 0xFFFF)
            return code;
    }
    return m_Request.wDictID;
}

int CKTAndSearch::andGetTypeBySearNo_EJC(long example, int type) {
    const tagPhsInfo& phs = m_pCurIndex->Tables.Phs;
    const int width = phs.CodeNibs();
    if (width == 0 || example < 0)
        return 0;
    // The field holds width / k codes of k nibbles each, the first in the high nibbles.
    const int k = phs.bCodeWidth >= 16 ? phs.bCodeWidth >> 4 : width == 4 ? 2 : 1;
    DWORD field = 0;
    WORD line = 0;
    if (m_pComm->andGetEntryNoByPhNo(DWORD(example), &line, &field, &phs) == kFail)
        return 0;
    for (int c = 0; c + k <= width; c += k) {
        const DWORD mask = k >= 8 ? 0xFFFFFFFFu : (1u << (4 * k)) - 1;
        const DWORD v = (field >> (4 * (width - c - k))) & mask;
        if (int(v) == type)
            return 1;
    }
    return 0;
}

// ---- Screen-position list ----

int CKTAndSearch::IsInScrBuf(const tagEntryInfo* r) const {
    for (int i = 0; i < m_nScrCount; ++i)
        if (m_Scr[i].dwSearchNo == r->dwSearchNo && m_Scr[i].dwEntryNo == r->dwEntryNo &&
            m_Scr[i].wLineOffset == r->wLineOffset && m_Scr[i].wDictID == r->wDictID)
            return i;
    return -1;
}

void CKTAndSearch::AndSaveCurPosInf(const tagEntryInfo* r, int forward) {
    const BYTE mode = m_Request.bMultiMode;
    if (mode == 2 || mode == 3 || mode == 4 || IsInScrBuf(r) >= 0)
        return;
    const tagAndScrPos e{m_pCurIndex->nCurPos, r->wDictID, r->wLineOffset, r->dwSearchNo,
                         r->dwEntryNo};
    if (forward) {
        if (m_nScrCount == KT_AND_SCREEN_RECORDS) {
            std::memmove(m_Scr, m_Scr + 1, sizeof(tagAndScrPos) * (KT_AND_SCREEN_RECORDS - 1));
            --m_nScrCount;
        }
        m_Scr[m_nScrCount++] = e;
    } else {
        const int keep = std::min(m_nScrCount, KT_AND_SCREEN_RECORDS - 1);
        std::memmove(m_Scr + 1, m_Scr, sizeof(tagAndScrPos) * std::size_t(keep));
        m_Scr[0] = e;
        m_nScrCount = keep + 1;
    }
}

void CKTAndSearch::AndRestoreCurKeyPosInfo(tagEntryInfo* from, int forward) {
    tagAndIndex& x = *m_pCurIndex;
    const BYTE mode = m_Request.bMultiMode;
    if (from->dwSearchNo == kFail) {
        x.nCurPos = forward ? -1 : x.nMaxExam + 1;
        return;
    }
    if (mode == 2 || mode == 3) {
        x.nCurPos = long(from->dwSearchNo);
        return;
    }
    if (mode == 4) {
        for (int i = 0; i < m_UserSort.bCount; ++i)
            if (SegDictID(i) == from->wDictID) {
                m_nSegBase = long(m_UserSort.Seg[i][0]);
                break;
            }
        x.nCurPos = long(from->dwSearchNo);
        return;
    }
    const int i = IsInScrBuf(from);
    if (i >= 0)
        x.nCurPos = m_Scr[i].nMaskPos;
}

namespace {

/// Place of an example number in walk order: its segment, then the number.
std::uint64_t WalkKey(const tagDispSort& t, long pos) {
    for (int i = 0; i < t.bCount; ++i)
        if (long(t.Seg[i][0]) <= pos && pos <= long(t.Seg[i][1]))
            return std::uint64_t(i) << 32 | DWORD(pos);
    return std::uint64_t(t.bCount) << 32 | DWORD(pos);
}

} // namespace

unsigned long CKTAndSearch::Walk(tagAndIndex* index, tagEntryInfo* out, tagEntryInfo* from,
                                 unsigned short count, bool forward) {
    m_pCurIndex = index;
    AndRestoreCurKeyPosInfo(from, forward);
    unsigned long n = 0;
    const bool perDict = m_Request.bMultiMode == 4;
    while (n < count) {
        if (index->bOrdered && !perDict) {
            // Verify further batches until the next result lies inside the verified span.
            for (int guard = 0; guard < 100000; ++guard) {
                long next = -1;
                const int has =
                    forward ? andGetNextMaskEx(index->nCurPos, &next)
                            : andGetPreMaskEx(
                                  index->nCurPos > index->nMaxExam ? -1 : index->nCurPos, &next);
                if (!has || index->nVerLast < 0 ||
                    WalkKey(index->DispSort, next) <= WalkKey(index->DispSort, index->nVerLast))
                    break;
                const long before = index->nVerLast;
                IdsAndForwardSearch(index);
                if (index->nVerLast == before)
                    break;
            }
        }
        if (!(forward ? andGetNextMask() : andGetPreMask()))
            break;
        tagEntryInfo rec;
        if (!BuildRecord(index, &rec))
            continue;
        if (out) {
            out[n] = rec;
            AndSaveCurPosInf(&rec, forward);
        }
        ++n;
    }
    return n;
}

unsigned long CKTAndSearch::aGetNextRecord(tagAndIndex* index, tagEntryInfo* out,
                                           tagEntryInfo* from, unsigned short count) {
    if (!from || count == 0)
        return 0;
    const tagEntryInfo start = *from;
    tagEntryInfo origin = start;
    const unsigned long n = Walk(index, out, &origin, count, true);
    if (n == 0 || !out)
        return n;
    tagEntryInfo probe;
    auto mark = [](tagEntryInfo& r, DWORD bit) {
        r.dwFlags |= bit;
        r.dwFlags &= ~KTENTRY_RESULT;
    };
    if (n < count || Walk(index, nullptr, &(probe = out[n - 1]), 1, true) == 0)
        mark(out[n - 1], KTENTRY_LAST);
    if (Walk(index, nullptr, &(probe = out[0]), 1, false) == 0)
        mark(out[0], KTENTRY_FIRST);
    return n;
}

unsigned long CKTAndSearch::aGetPrevRecord(tagAndIndex* index, tagEntryInfo* out,
                                           tagEntryInfo* from, unsigned short count) {
    if (!from || count == 0)
        return 0;
    tagEntryInfo origin = *from;
    const unsigned long n = Walk(index, out, &origin, count, false);
    if (n == 0 || !out)
        return n;
    tagEntryInfo probe;
    auto mark = [](tagEntryInfo& r, DWORD bit) {
        r.dwFlags |= bit;
        r.dwFlags &= ~KTENTRY_RESULT;
    };
    if (n < count || Walk(index, nullptr, &(probe = out[n - 1]), 1, false) == 0)
        mark(out[n - 1], KTENTRY_FIRST);
    if (Walk(index, nullptr, &(probe = out[0]), 1, true) == 0)
        mark(out[0], KTENTRY_LAST);
    return n;
}

unsigned long CKTAndSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                          unsigned short count) {
    return aGetNextRecord(&m_MainIndex, out, from, count);
}

unsigned long CKTAndSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                          unsigned short count) {
    return aGetPrevRecord(&m_MainIndex, out, from, count);
}
