// The result mask of the example search: one bit per example number (bit b
// of word w is example 32w + b), set from the example lists of the first
// word and narrowed by every later word.
//
// Walking the set bits follows a display-sort table: segments of example
// numbers {first, last} walked in table order, so a multi-index result shows
// the dictionaries in the order of the request's list, not in file order.
// Inside a segment the scan skips empty mask words 32 bits at a time. In the
// per-dictionary mode of the multi-dictionary example search, a start number
// with bit 31 set restricts the walk to the segment holding it and numbers
// are given relative to the segment base.
//
// Intersection with one ascending list (andSetNextMaskByBuf) works in windows
// of 8,192 example numbers: the list's bits of a window are collected in a
// 256-word scratch which is then ANDed into the window's mask words; the mask
// words past the list's last window are cleared. A number lower than the
// current window (a damaged list) closes the windows read so far, restarts at
// window 0 and moves on to that number's window before its bit is set, so the
// scratch is never indexed outside its 256 words.
#include "KTCommon/KTAndSearch.h"

#include "KTCommon/KTProject.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr DWORD kWindowBits = 8192;
constexpr DWORD kWindowWords = kWindowBits / 32;

bool BitSet(const DWORD* mask, DWORD n) {
    return (mask[n >> 5] >> (n & 31)) & 1;
}

} // namespace

// ---- Plain mask operations ----

void CKTAndSearch::andResetMask(int fill, long first, long last) {
    DWORD* m = CurMask();
    if (first < 0) {
        std::memset(m, fill ? 0xFF : 0, KT_AND_MASK_WORDS * 4);
        return;
    }
    last = std::min<long>(last, long(KT_AND_MASK_BITS) - 1);
    for (long b = first; b <= last; ++b) {
        if ((b & 31) == 0 && b + 31 <= last) {
            m[b >> 5] = fill ? 0xFFFFFFFF : 0;
            b += 31;
            continue;
        }
        if (fill)
            m[b >> 5] |= 1u << (b & 31);
        else
            m[b >> 5] &= ~(1u << (b & 31));
    }
}

int CKTAndSearch::andHasMatch() const {
    for (DWORD w : MaskWords())
        if (w)
            return 1;
    return 0;
}

long CKTAndSearch::andGetMinValFromMask() const {
    for (DWORD i = 0; i < KT_AND_MASK_WORDS; ++i)
        if (CurMask()[i])
            return long(i * 32 + std::countr_zero(CurMask()[i]));
    return -1;
}

long CKTAndSearch::andGetMaxValFromMask() const {
    for (DWORD i = KT_AND_MASK_WORDS; i-- > 0;)
        if (CurMask()[i])
            return long(i * 32 + 31 - std::countl_zero(CurMask()[i]));
    return -1;
}

void CKTAndSearch::GetAndMaskMinMax() {
    m_pCurIndex->nMinExam = andGetMinValFromMask();
    m_pCurIndex->nMaxExam = andGetMaxValFromMask();
}

long CKTAndSearch::andMaskSum() const {
    long n = 0;
    for (DWORD w : MaskWords()) {
        n += std::popcount(w);
        if (n > 1000)
            break;
    }
    return n;
}

long CKTAndSearch::andMaskSumEx() const {
    long n = 0;
    for (DWORD w : MaskWords())
        n += std::popcount(w);
    return n;
}

unsigned long CKTAndSearch::GetAndSearchSum() {
    return static_cast<unsigned long>(andMaskSumEx());
}

bool CKTAndSearch::SetExampleBit(DWORD example) {
    const tagAndTables& t = m_pCurIndex->Tables;
    // Numbers carry the segment base in the per-dictionary mode: the index's own examples lie
    // in [base, base + total).
    const std::uint64_t end = std::uint64_t(m_nSegBase > 0 ? m_nSegBase : 0) + t.dwTotal;
    if (example >= KT_AND_MASK_BITS || (t.dwTotal != 0 && example >= end))
        return false;
    CurMask()[example >> 5] |= 1u << (example & 31);
    return true;
}

// ---- Intersection with one range ----

void CKTAndSearch::andSetNextMaskByBuf(const long* starts, const long* counts) {
    DWORD* m = CurMask();
    DWORD scratch[kWindowWords];
    std::memset(scratch, 0, sizeof scratch);
    DWORD window = 0; // first example number of the window
    auto andWindow = [&](DWORD base) {
        const DWORD w0 = base / 32;
        for (DWORD i = 0; i < kWindowWords && w0 + i < KT_AND_MASK_WORDS; ++i)
            m[w0 + i] &= scratch[i];
        std::memset(scratch, 0, sizeof scratch);
    };
    auto clearAbove = [&](DWORD base) {
        const DWORD from = std::min<DWORD>(base / 32 + kWindowWords, KT_AND_MASK_WORDS);
        std::fill(m + from, m + KT_AND_MASK_WORDS, 0u);
    };
    if (starts[0] >= 0) {
        const long first = starts[0], last = starts[0] + counts[0];
        for (long p = first; p <= last; ++p) {
            const long g = andGetPhNoBySeqNo(p);
            if (g < 0)
                break;
            // Example numbers at or beyond the capacity set no bit.
            if (DWORD(g) >= KT_AND_MASK_BITS)
                continue;
            if (DWORD(g) < window) {
                // The list starts again lower (only a damaged index does this): close what was
                // read and begin at window 0, then move on to the number's window below.
                andWindow(window);
                clearAbove(window);
                window = 0;
            }
            while (DWORD(g) >= window + kWindowBits) {
                andWindow(window);
                window += kWindowBits;
            }
            const DWORD slot = (DWORD(g) - window) / 32;
            if (slot >= kWindowWords)
                continue;
            scratch[slot] |= 1u << (g & 31);
        }
    }
    andWindow(window);
    clearAbove(window);
}

// ---- Walking set bits ----

int CKTAndSearch::GetNextBitMasks(tagDispSort* t, long from, int count, long* out) {
    if (!t || t->bCount == 0 || count <= 0)
        return 0;
    const DWORD* m = t->pMask ? t->pMask : CurMask();
    const bool perDict = m_Request.bMultiMode == 4;
    bool restricted = false;
    int seg = 0;
    DWORD pos = 0;
    auto findSeg = [&](DWORD n) {
        for (int i = 0; i < t->bCount; ++i)
            if (t->Seg[i][0] <= n && n <= t->Seg[i][1])
                return i;
        return -1;
    };
    if (from == -1 || (from == -2 && !perDict)) {
        pos = t->Seg[0][0];
    } else if (from == -2) {
        seg = findSeg(DWORD(m_nSegBase));
        if (seg < 0)
            return 0;
        pos = DWORD(m_nSegBase);
        restricted = true;
    } else {
        DWORD f = DWORD(from);
        if (perDict && (f & 0x80000000u)) {
            restricted = true;
            f &= 0x7FFFFFFFu;
        }
        seg = findSeg(f);
        if (seg < 0)
            return 0;
        if (f < t->Seg[seg][1]) {
            pos = f + 1;
        } else {
            if (restricted || seg + 1 >= t->bCount)
                return 0;
            pos = t->Seg[++seg][0];
        }
    }
    int found = 0;
    for (;;) {
        const DWORD last = std::min<DWORD>(t->Seg[seg][1], KT_AND_MASK_BITS - 1);
        while (pos <= last) {
            if ((m[pos >> 5] >> (pos & 31)) == 0) {
                pos = (pos | 31) + 1; // the rest of this word is empty
                continue;
            }
            if (BitSet(m, pos)) {
                *out = restricted ? long(pos) - m_nSegBase : long(pos);
                if (++found == count)
                    return found;
            }
            ++pos;
        }
        if (restricted || ++seg >= t->bCount)
            break;
        pos = t->Seg[seg][0];
    }
    return found;
}

int CKTAndSearch::GetPrevBitMasks(tagDispSort* t, long from, int count, long* out) {
    if (!t || t->bCount == 0 || count <= 0)
        return 0;
    const DWORD* m = t->pMask ? t->pMask : CurMask();
    const bool perDict = m_Request.bMultiMode == 4;
    bool restricted = false;
    int seg = t->bCount - 1;
    long pos = 0;
    auto findSeg = [&](DWORD n) {
        for (int i = 0; i < t->bCount; ++i)
            if (t->Seg[i][0] <= n && n <= t->Seg[i][1])
                return i;
        return -1;
    };
    if (from == -1 || (from == -2 && !perDict)) {
        pos = long(t->Seg[seg][1]);
    } else if (from == -2) {
        seg = findSeg(DWORD(m_nSegBase));
        if (seg < 0)
            return 0;
        pos = long(t->Seg[seg][1]);
        restricted = true;
    } else {
        DWORD f = DWORD(from);
        if (perDict && (f & 0x80000000u)) {
            restricted = true;
            f &= 0x7FFFFFFFu;
        }
        seg = findSeg(f);
        if (seg < 0)
            return 0;
        if (f > t->Seg[seg][0]) {
            pos = long(f) - 1;
        } else {
            if (restricted || seg == 0)
                return 0;
            pos = long(t->Seg[--seg][1]);
        }
    }
    int found = 0;
    for (;;) {
        const long first = long(t->Seg[seg][0]);
        pos = std::min<long>(pos, long(KT_AND_MASK_BITS) - 1);
        while (pos >= first) {
            if ((m[pos >> 5] << (31 - (pos & 31))) == 0) {
                pos = (pos & ~31L) - 1; // nothing below in this word
                continue;
            }
            if (BitSet(m, DWORD(pos))) {
                *out = restricted ? pos - m_nSegBase : pos;
                if (++found == count)
                    return found;
            }
            --pos;
        }
        if (restricted || seg == 0)
            break;
        pos = long(t->Seg[--seg][1]);
    }
    return found;
}

int CKTAndSearch::andGetNextMaskEx(long from, long* out) {
    tagAndIndex& x = *m_pCurIndex;
    if (m_Request.bMultiMode == 4)
        return GetNextBitMasks(
            &m_UserSort, from == -1 ? -2 : long(DWORD(from + m_nSegBase) | 0x80000000u), 1, out);
    if (x.DispSort.bCount)
        return GetNextBitMasks(&x.DispSort, from, 1, out);
    const long last = std::min<long>(x.nMaxExam, long(KT_AND_MASK_BITS) - 1);
    for (long p = from + 1; p <= last; ++p)
        if (BitSet(CurMask(), DWORD(p))) {
            *out = p;
            return 1;
        }
    return 0;
}

int CKTAndSearch::andGetPreMaskEx(long from, long* out) {
    tagAndIndex& x = *m_pCurIndex;
    if (m_Request.bMultiMode == 4)
        return GetPrevBitMasks(
            &m_UserSort, from == -1 ? -2 : long(DWORD(from + m_nSegBase) | 0x80000000u), 1, out);
    if (x.DispSort.bCount)
        return GetPrevBitMasks(&x.DispSort, from, 1, out);
    // -1: from the end.
    for (long p =
             (from < 0 ? long(KT_AND_MASK_BITS) : std::min<long>(from, long(KT_AND_MASK_BITS))) - 1;
         p >= 0; --p)
        if (BitSet(CurMask(), DWORD(p))) {
            *out = p;
            return 1;
        }
    return 0;
}

int CKTAndSearch::andGetNextMask() {
    tagAndIndex& x = *m_pCurIndex;
    long found = -1;
    tagDispSort* t = m_Request.bMultiMode == 4 ? &m_UserSort : &x.DispSort;
    int n = 0;
    if (t->bCount)
        n = GetNextBitMasks(t, x.nCurPos, 1, &found);
    else
        n = andGetNextMaskEx(x.nCurPos, &found);
    if (n == 0)
        return 0;
    x.nCurPos = found;
    return 1;
}

int CKTAndSearch::andGetPreMask() {
    tagAndIndex& x = *m_pCurIndex;
    long found = -1;
    tagDispSort* t = m_Request.bMultiMode == 4 ? &m_UserSort : &x.DispSort;
    // A position past the largest example (the start of a backward walk) means "from the end".
    const long from = x.nCurPos > x.nMaxExam ? -1 : x.nCurPos;
    if (x.nCurPos == -1 || x.nMaxExam < 0)
        return 0;
    int n = 0;
    if (t->bCount)
        n = GetPrevBitMasks(t, from, 1, &found);
    else
        n = andGetPreMaskEx(from, &found);
    if (n == 0)
        return 0;
    x.nCurPos = found;
    return 1;
}

// ---- Display-sort table and the dictionary filter ----

void CKTAndSearch::CreateDispSort() {
    tagAndIndex& x = *m_pCurIndex;
    tagDispSort& t = x.DispSort;
    t.pMask = CurMask();
    t.bCount = 0;
    t.bRoom = KT_AND_SEGMENTS;
    const tagAndTables& tb = x.Tables;
    if (!tb.bMultiIndex) {
        t.Seg[0] = {0, tb.dwTotal ? tb.dwTotal - 1 : 0};
        t.bCount = 1;
        return;
    }
    const WORD* list = m_wDictList;
    for (int i = 0; i < KT_SEARCH_DICTLIST_IDS && list[i] != 0xFFFF && t.bCount < t.bRoom; ++i) {
        DWORD base = 0;
        for (std::size_t d = 0; d < tb.DictIDs.size(); ++d) {
            const DWORD n = d < tb.DictExamples.size() ? tb.DictExamples[d] : 0;
            if (tb.DictIDs[d] == list[i]) {
                // A dictionary without examples gives no segment (its run would be empty).
                if (n)
                    t.Seg[t.bCount++] = {base, base + n - 1};
                break;
            }
            base += n;
        }
    }
}

void CKTAndSearch::FilterMaskByDispSort() {
    tagAndIndex& x = *m_pCurIndex;
    const tagAndTables& tb = x.Tables;
    // The dictionaries asked for; the multi-dictionary example and phrase searches keep the
    // group being searched only (built-in or card dictionaries).
    std::vector<WORD> list;
    for (int i = 0; i < KT_SEARCH_DICTLIST_IDS && m_wDictList[i] != 0xFFFF; ++i)
        list.push_back(m_wDictList[i]);
    if ((m_Request.bMultiMode == 2 || m_Request.bMultiMode == 3) && m_pProject && m_nCurGroup < 2) {
        std::erase_if(list, [&](WORD id) {
            const bool card = m_pProject->IsSDCardDict(id) != 0;
            return m_nCurGroup == 0 ? card : !card;
        });
    }
    if (tb.bMultiIndex) {
        const std::size_t d = tb.DictIDs.size();
        std::vector<char> marked(d, 0);
        std::size_t nMarked = 0;
        for (std::size_t i = 0; i < d; ++i)
            if (std::find(list.begin(), list.end(), tb.DictIDs[i]) != list.end()) {
                marked[i] = 1;
                ++nMarked;
            }
        // Nothing to clear only when every dictionary of the file was asked for: a list as long
        // as the file's but naming another dictionary still drops the file's missing one.
        if (nMarked == d)
            return;
        DWORD base = 0;
        for (std::size_t i = 0; i < d; ++i) {
            const DWORD n = i < tb.DictExamples.size() ? tb.DictExamples[i] : 0;
            if (!marked[i] && n)
                andResetMask(0, long(base), long(base) + long(n) - 1);
            base += n;
        }
        if (base < KT_AND_MASK_BITS)
            andResetMask(0, long(base), long(KT_AND_MASK_BITS) - 1);
        return;
    }
    const DWORD option = m_Request.dwClassFilter;
    if (!tb.Phs.CodeNibs() || option == 0xFFFFFFFF || (option & 0xFF) == 0)
        return;
    const long saved = x.nCurPos;
    x.nCurPos = -1;
    const long savedMax = x.nMaxExam;
    x.nMaxExam = long(KT_AND_MASK_BITS) - 1;
    while (andGetNextMask())
        if (!andGetTypeBySearNo_EJC(x.nCurPos, int(option & 0xFF)))
            CurMask()[DWORD(x.nCurPos) >> 5] &= ~(1u << (x.nCurPos & 31));
    x.nCurPos = saved;
    x.nMaxExam = savedMax;
}
