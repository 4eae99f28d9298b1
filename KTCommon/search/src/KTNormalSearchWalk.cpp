// CKTNormalSearch: the headword search walk and its record window.
//
// InitSearch copies the request, opens the index and prepares the input;
// StartSearch marks the blocks that can hold fitting words (KTBlockRange.cpp),
// decodes the first marked block with fitting words and fills the window
// with the first 124 records. The walk stands at one fitting word: the
// current block, its match list (the offsets of its fitting words) and the
// cursor in that list. Going forward takes the next entry of the list, or
// decodes the next marked block that has fitting words; going backward is the
// mirror. A block without fitting words loses its mask bit, so no later walk
// decodes it again.
//
// Every delivered record's place in the walk is remembered (up to 247), so a
// later fetch can continue from any record still remembered. Records that
// lead to an entry already delivered under another word (same entry, line,
// second line and dictionary) are repeats: their search numbers go into a
// sorted skip table and they are passed over from then on.
//
// The window keeps the last 124 records delivered, in list order; fetches
// inside it read nothing. At its ends a one-record probe tells whether the
// list goes on, which sets the first (0x400) and last (0x800) marks.
//
// Every read of the walk goes through the block cache, where a stop request
// ends the search thread at its next read.
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

namespace {

using ktsearch::kNoNumber;
using ktsearch::SameRecord;

constexpr int kProbe = 0x80; // a probe mode: nothing is remembered
constexpr int kForward = 1;

tagEntryInfo EmptyRecord() {
    tagEntryInfo r;
    KTEntryInfoSetNull(&r);
    return r;
}

/// Whether the walk delivers the members of each word's run: a multi-dictionary index whose
/// words are shared by several dictionaries (its same-word flag), for input other than kanji.
bool WalksRuns(const tagNormalIndex& state) {
    return state.Header.bMultiIndex && state.bSameComp && state.Request.bInputLang != 5 &&
           !state.bKanjiMap;
}

/// Marks a record as the last of the list.
void MarkLast(tagEntryInfo* r) {
    r->dwFlags = (r->dwFlags | KTENTRY_LAST) & ~KTENTRY_RESULT;
}
void MarkFirst(tagEntryInfo* r) {
    r->dwFlags = (r->dwFlags | KTENTRY_FIRST) & ~KTENTRY_RESULT;
}

} // namespace

// ---- Request and start ----

void CKTNormalSearch::InitSearch(tagNormalSearchInfo* request) {
    tagNormalWalk& w = m_Index.Walk;
    // 2. The request and its dictionary-ID list.
    m_Index.Request = *request;
    std::fill(std::begin(m_wDictList), std::end(m_wDictList), WORD(0xFFFF));
    if (const WORD* list = request->GetDictList()) {
        std::copy(list, list + KT_SEARCH_DICTLIST_IDS + 1, m_wDictList);
        m_Index.Request.SetDictList(m_wDictList);
    } else {
        m_Index.Request.SetDictList(nullptr);
    }
    // 3. Latin letters typed for a dictionary searched by pinyin are a pinyin key.
    if (m_Index.Request.bInputLang == 1 && m_pProject &&
        m_pProject->IsPinyinSearch(m_Index.Request.wDictID)) {
        m_Index.Request.bInputLang = 9;
        ToPinYinSearchStr(m_Index.Request.bInput);
    }
    // 4. The window.
    std::memset(m_Window, 0xFF, sizeof m_Window);
    m_nWindowCount = 0;
    // 5. to 7. The index (for kanji input over a multi-index file or a user dictionary, the
    // kanji-pick map first; a map that cannot be read leaves the search empty).
    w = tagNormalWalk{};
    m_Index.wCurBlock = 0;
    m_Index.Block.wBlock = 0xFFFF;
    const bool kanji = m_Index.Request.bInputLang == 5;
    OpenIndexState();
    // 8. Skip table and positions.
    std::memset(m_dwSkip, 0xFF, sizeof m_dwSkip);
    std::memset(m_PosInfo, 0xFF, sizeof m_PosInfo);
    m_dwPosCount = 0;
    // 9. The input.
    if (kanji)
        KanjiParseInputStr(&m_Index);
    else
        ParseInputStr(&m_Index);
}

int CKTNormalSearch::OpenIndexState() {
    tagNormalWalk& w = m_Index.Walk;
    w.nStatus = -1;
    m_Index.bKanjiMap = 0;
    m_Index.KanjiHeader = tagIndexInfo{};
    m_Index.Block.wBlock = 0xFFFF;
    const bool kanji = m_Index.Request.bInputLang == 5;
    const bool user = m_pProject && m_pProject->IsUserCustomDictID(m_Index.Request.wDictID);
    if (kanji && IsUseMultiIndex(&m_Index)) {
        // The file's kanji-pick map; its entries are search numbers of the file's kana index.
        if (m_pComm->KjPickCreateDataMap(&m_Index.Request, &m_Index.KanjiHeader) != 1)
            return -1;
        m_Index.bKanjiMap = 1;
        if (NormalCreateDataMap(&m_Index) != 1)
            return -1;
    } else if (kanji && user) {
        // A user dictionary's map is its kanji index: its entries are entry numbers.
        if (m_pComm->KjPickCreateDataMap(&m_Index.Request, &m_Index.Header) != 1)
            return -1;
        m_Index.bSameComp = 0;
        for (tagJpnWdnoOffset& t : m_Index.RunValues)
            t = tagJpnWdnoOffset{};
    } else if (NormalCreateDataMap(&m_Index) != 1) {
        return -1;
    }
    const tagIndexInfo& h = m_Index.WalkHeader();
    if (h.wBlockCount == 0 || h.wBlockCount > KT_BLKMASK_BLOCKS)
        return -1;
    w.nStatus = 1;
    return 1;
}

void CKTNormalSearch::idsInitVar() {
    m_Index.Walk.nRunCursor = -1;
    m_Index.Walk.nRunLast = -1;
    m_Index.Walk.dwRunFloor = 0;
    m_Index.Walk.dwRunCeiling = 0xFFFFFFFF;
}

void CKTNormalSearch::KeepRunInOrder(int direction) {
    tagNormalWalk& w = m_Index.Walk;
    if (w.nRunLast < 0)
        return;
    // The runs of an index follow one another in word order, so a walk's runs come in the
    // order of their search numbers. One of a damaged run table that overlaps the run before
    // it would deliver a search number again, and a walk continued from that record would be
    // put back at the first one and come round to it for ever.
    const DWORD base = DWORD(w.nRunBase);
    const DWORD end = base + DWORD(w.nRunLast) + 1;
    if ((direction > 0 && base < w.dwRunFloor) || (direction < 0 && end > w.dwRunCeiling)) {
        w.nRunBase = w.nRunLast = w.nRunCursor = -1;
        return;
    }
    w.dwRunFloor = end;
    w.dwRunCeiling = base;
}

void CKTNormalSearch::StartSearch() {
    if (m_Index.Walk.nStatus == -1)
        return;
    BeginWalk();
    if (m_Index.Request.bSearchKind == 21)
        return;
    std::memset(m_Window, 0xFF, sizeof m_Window);
    tagEntryInfo empty = EmptyRecord();
    m_nWindowCount = norGetNextRecord(m_Window, &empty, KT_WINDOW_RECORDS);
    if (m_nWindowCount != 0 && norGetNextRecord(nullptr, &m_Window[m_nWindowCount - 1], 1) == 0)
        MarkLast(&m_Window[m_nWindowCount - 1]);
}

void CKTNormalSearch::BeginWalk() {
    tagNormalWalk& w = m_Index.Walk;
    if (w.nStatus == -1)
        return;
    idsInitVar();
    w.nMatchLast = w.nMatchCursor = -1;
    const BYTE lang = m_Index.Request.bInputLang;
    if (m_Index.bMatchMode == 0) {
        // A browse from the word nearest to the input. (The input preparation turns every
        // request into another mode; a caller may set mode 0 after InitSearch.)
        SetDefaultBlkMask();
        if (lang == 1 || lang == 9 || lang == 16)
            EngSetMatchInfo();
        else if (lang == 5)
            KanjiSetMatchInfo();
        else
            JapSetMatchInfo();
    } else {
        if (lang == 5)
            chnSetBlkRange();
        else
            IdsSetBlkRange();
        if (GetMinBlkNoFromMask() != 0xFFFF) {
            m_Index.wCurBlock = w.wFirstBlock;
            IdsForwardSearch(1);
        }
    }
}

// ---- Block walk ----

int CKTNormalSearch::IdsForwardSearch(BYTE keep) {
    tagNormalWalk& w = m_Index.Walk;
    if (keep != 1 && !GetNextMatBlkNo()) {
        w.nMatchLast = w.nMatchCursor = -1;
        return -1;
    }
    for (;;) {
        if (m_Index.wCurBlock > w.wLastBlock || m_Index.wCurBlock == 0xFFFF)
            break;
        if (IdsSetCurBlkMsg() == 1) {
            if (IdsSetMatMsgToCurBlk() == 0) {
                w.nMatchCursor = -1;
                return 0;
            }
        } else {
            SetBlkNoMask(m_Index.wCurBlock, 0); // an unreadable block holds nothing
        }
        if (!GetNextMatBlkNo())
            break;
    }
    w.nMatchLast = w.nMatchCursor = -1;
    return -1;
}

int CKTNormalSearch::IdsBackwardSearch(BYTE keep) {
    tagNormalWalk& w = m_Index.Walk;
    if (keep != 1 && !GetPreMatBlkNo()) {
        w.nMatchLast = w.nMatchCursor = -1;
        return -1;
    }
    for (;;) {
        if (m_Index.wCurBlock < w.wFirstBlock || m_Index.wCurBlock == 0xFFFF)
            break;
        if (IdsSetCurBlkMsg() == 1) {
            if (IdsSetMatMsgToCurBlk() == 0) {
                w.nMatchCursor = w.nMatchLast + 1;
                return 0;
            }
        } else {
            SetBlkNoMask(m_Index.wCurBlock, 0);
        }
        if (!GetPreMatBlkNo())
            break;
    }
    w.nMatchLast = w.nMatchCursor = -1;
    return -1;
}

// ---- Records ----

WORD CKTNormalSearch::GetDictIDBySearNo(DWORD searchNo) {
    const tagIndexInfo& h = m_Index.Header;
    if (!h.bMultiIndex)
        return m_Index.Request.wDictID; // a single-dictionary index
    const BYTE* mv = h.bMultiValues;
    if (m_Index.bSameComp && mv[kt::hwindex::kMvOrderFlag] == 1) {
        // The order value of the search number's place in its run: the walk's run holds it for
        // its current member, the run-order table for any search number.
        const tagNormalWalk& w = m_Index.Walk;
        WORD order = 0xFFFF;
        if (w.nRunCursor >= 0 && w.nRunCursor <= w.nRunLast &&
            w.nRunCursor < int(std::size(m_Index.wRunOrder)) &&
            searchNo == DWORD(w.nRunBase) + DWORD(w.nRunCursor))
            order = m_Index.wRunOrder[w.nRunCursor];
        else if (GetMulSearchOrder(searchNo, 1, &order) != 1)
            order = 0xFFFF;
        const BYTE shift = mv[kt::hwindex::kMvOrderShift];
        if (order != 0xFFFF && shift < 16) {
            const int pos = order >> shift;
            if (pos < h.bIndexDictCount && pos < 10)
                return h.wDictIDs[static_cast<std::size_t>(pos)];
        }
    }
    if (h.bWordDictBits != 0)
        return GetDictOtherIDByLineNo(searchNo, &h);
    return m_Index.Request.wDictID;
}

bool CKTNormalSearch::BuildRecord(tagEntryInfo* rec, bool forward) {
    const tagNormalWalk& w = m_Index.Walk;
    const tagIndexInfo& h = m_Index.Header;
    const tagNormalSearchInfo& r = m_Index.Request;
    std::memset(rec, 0xFF, sizeof *rec);
    rec->wIndexKind = 0xFFFF;
    rec->wLineOffset2 = 0xFFFF;
    rec->dwSearchNo2 = kNoNumber;
    if (w.nMatchCursor < 0 || w.nMatchCursor > w.nMatchLast)
        return false;
    rec->dwSearchNo = m_Index.Block.dwFirstSearNo + w.bMatch[w.nMatchCursor];
    const WORD* list = m_Index.Request.GetDictList();
    auto notInList = [&]() { return IsNotNeedID(list, rec->wDictID) != 0; };
    if (WalksRuns(m_Index)) {
        // The member of the word's run at the run cursor: a search number of one dictionary.
        if (w.nRunCursor < 0 || w.nRunCursor > w.nRunLast)
            return false;
        rec->dwSearchNo = DWORD(w.nRunBase) + DWORD(w.nRunCursor);
        rec->wDictID = GetDictIDBySearNo(rec->dwSearchNo);
        // Only a dictionary the request's list names: in a multi-dictionary index this one test
        // is the list filter of every request kind, and the narrower filter of a request for
        // one dictionary (its list names it alone) then always passes.
        if (notInList())
            return false;
        rec->dwEntryNo = IdsGetEntryNoBySearNo(rec->dwSearchNo, &h);
        if (rec->dwEntryNo == kNoNumber)
            return false;
        // The flags are set before the line offsets are looked up, so that the second line
        // offset's mark (0x80) stays.
        rec->dwFlags = KTENTRY_RESULT;
        idsSearNo2Off(rec, &h);
        rec->dwFlags &= ~KTENTRY_INNERLINE;
        if (rec->wLineOffset != 0)
            rec->dwFlags |= KTENTRY_INNERLINE;
        return !m_RecordHook || m_RecordHook(rec);
    }
    if (m_Index.bKanjiMap) {
        // A word of the kanji-pick map: its number stays as the second search number; the
        // map's own offset table, else its entry (a search number of the file's kana index),
        // names the entry, line and dictionary.
        rec->dwSearchNo2 = rec->dwSearchNo;
        if (idsGetOtherDataOff(rec, &m_Index.KanjiHeader) != 1) {
            const DWORD target = IdsGetEntryNoBySearNo(rec->dwSearchNo, &m_Index.KanjiHeader);
            if (target == kNoNumber || target >= h.SearchNumbers())
                return false;
            rec->dwSearchNo = target;
            rec->dwEntryNo = IdsGetEntryNoBySearNo(target, &h);
            rec->wDictID = GetDictIDBySearNo(target);
            idsSearNo2Off(rec, &h);
        }
        if (rec->dwEntryNo == kNoNumber || (h.bMultiIndex && notInList()))
            return false;
    } else if (h.wKind == 29 || h.wKind == 30) {
        WORD line = 0;
        rec->wDictID = r.wDictID;
        rec->dwEntryNo = IdsGetEntryNoBySearNoEx(rec->dwSearchNo, &line, &h);
        rec->wLineOffset = line;
        rec->wLineOffset2 = 0xFFFF;
        // A word that is not a derived form shows its entry from the top, its line (0 too)
        // as the second line offset.
        if (forward && r.bInputLang == 1 && !IsDeriveSearNo(rec, &h)) {
            rec->wLineOffset2 = line;
            rec->wLineOffset = 0;
        }
    } else {
        rec->wDictID = GetDictIDBySearNo(rec->dwSearchNo);
        if (((IsMultNormlSrch(&r) || (forward && r.bSearchKind == 21)) && notInList()) ||
            (h.bMultiIndex && notInList()))
            return false;
        rec->dwEntryNo = IdsGetEntryNoBySearNo(rec->dwSearchNo, &h);
        idsSearNo2Off(rec, &h);
    }
    // A word whose entry number cannot be read (a damaged index) names no entry: no row.
    if (rec->dwEntryNo == kNoNumber)
        return false;
    rec->dwFlags = h.wKind == kt::hwindex::kKindDerived ? 0x1020 : KTENTRY_RESULT;
    if (rec->wLineOffset != 0)
        rec->dwFlags |= KTENTRY_INNERLINE;
    return !m_RecordHook || m_RecordHook(rec);
}

int CKTNormalSearch::norGetNextRecord(tagEntryInfo* out, tagEntryInfo* from, int n) {
    tagNormalWalk& w = m_Index.Walk;
    if (n <= 0 || w.nStatus == -1)
        return 0;
    const int mode = out ? kForward : (kForward | kProbe);
    tagEntryInfo fromCopy = *from; // out may be from
    RestoreCurKeyPosInfo(&fromCopy, 1);
    const bool runs = WalksRuns(m_Index);
    int count = 0;
    while (count < n) {
        // The next word once its run is used up (a walk without runs: every time).
        if (w.nRunCursor >= w.nRunLast) {
            if (w.nMatchCursor >= w.nMatchLast && IdsForwardSearch(0) == -1)
                break;
            ++w.nMatchCursor;
            if (runs) {
                MultiSetSameItem(w.bMatch[w.nMatchCursor]);
                KeepRunInOrder(1);
            }
        }
        if (runs) {
            if (w.nRunCursor >= w.nRunLast)
                continue; // a word without a run gives nothing
            ++w.nRunCursor;
        }
        tagEntryInfo rec;
        if (!BuildRecord(&rec, true))
            continue;
        if (IsRepeatWord(&rec, mode) == 0) {
            if (out)
                out[count] = rec;
            ++count;
        }
    }
    return count;
}

int CKTNormalSearch::norGetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, int n) {
    tagNormalWalk& w = m_Index.Walk;
    if (n <= 0 || w.nStatus == -1)
        return 0;
    const int mode = out ? 0 : kProbe;
    tagEntryInfo fromCopy = *from;
    RestoreCurKeyPosInfo(&fromCopy, 0);
    const bool runs = WalksRuns(m_Index);
    int count = 0;
    while (count < n) {
        // The word before once the run is used up, entered at its last member.
        if (w.nRunCursor <= 0) {
            if (w.nMatchCursor < 1 && IdsBackwardSearch(0) == -1)
                break;
            --w.nMatchCursor;
            if (runs) {
                MultiSetSameItem(w.bMatch[w.nMatchCursor]);
                KeepRunInOrder(-1);
                if (w.nRunLast < 0)
                    continue; // a word without a run gives nothing
                w.nRunCursor = w.nRunLast + 1;
            }
        }
        if (runs)
            --w.nRunCursor;
        tagEntryInfo rec;
        if (!BuildRecord(&rec, false))
            continue;
        if (IsRepeatWord(&rec, mode) == 0) {
            if (out)
                out[count] = rec;
            ++count;
        }
    }
    return count;
}

// ---- Positions ----

int CKTNormalSearch::IsInScrBuf(const tagEntryInfo* record) const {
    for (DWORD i = 0; i < m_dwPosCount && i < DWORD(KT_POSITION_RECORDS); ++i) {
        const tagRecordPosInfo& p = m_PosInfo[i];
        if (p.dwSearchNo == record->dwSearchNo && p.dwSearchNo2 == record->dwSearchNo2 &&
            p.dwEntryNo == record->dwEntryNo && p.wLineOffset == record->wLineOffset &&
            p.wLineOffset2 == record->wLineOffset2 && p.wDictID == record->wDictID)
            return static_cast<int>(i);
    }
    return -1;
}

void CKTNormalSearch::SaveCurPosInf(tagEntryInfo* record, int mode) {
    if ((mode & kProbe) || IsInScrBuf(record) >= 0)
        return;
    const tagNormalWalk& w = m_Index.Walk;
    tagRecordPosInfo p;
    p.nMatchCursor = w.nMatchCursor;
    p.nRunCursor = w.nRunCursor;
    p.wBlock = m_Index.wCurBlock;
    p.wDictID = record->wDictID;
    p.wLineOffset = record->wLineOffset;
    p.wLineOffset2 = record->wLineOffset2;
    p.dwSearchNo = record->dwSearchNo;
    p.dwSearchNo2 = record->dwSearchNo2;
    p.dwEntryNo = record->dwEntryNo;
    const DWORD full = KT_POSITION_RECORDS;
    if (mode != 0) {
        if (m_dwPosCount >= full) {
            std::memmove(m_PosInfo, m_PosInfo + 1, sizeof(tagRecordPosInfo) * (full - 1));
            m_dwPosCount = full - 1;
        }
        m_PosInfo[m_dwPosCount++] = p;
    } else {
        const DWORD kept = std::min<DWORD>(m_dwPosCount, full - 1);
        std::memmove(m_PosInfo + 1, m_PosInfo, sizeof(tagRecordPosInfo) * kept);
        m_PosInfo[0] = p;
        m_dwPosCount = kept + 1;
    }
}

int CKTNormalSearch::RestoreCurKeyPosInfo(tagEntryInfo* from, int forward) {
    tagNormalWalk& w = m_Index.Walk;
    if (from->dwSearchNo == kNoNumber) {
        if (forward)
            return 1;
        // After the last match; the backward walk enters its run at the last member.
        idsInitVar();
        m_Index.wCurBlock = w.wLastBlock;
        if (GetMinBlkNoFromMask() != 0xFFFF && IdsForwardSearch(1) == 0)
            w.nMatchCursor = w.nMatchLast + 1;
        return 1;
    }
    if (m_Index.Request.wMultiIndexSel == 0xFFF3 && m_pProject &&
        m_pProject->IsUserCustomDictID(from->wDictID))
        return RestoreCurKeyUsrPosInfo(from, forward);
    for (DWORD i = 0; i < m_dwPosCount && i < DWORD(KT_POSITION_RECORDS); ++i) {
        const tagRecordPosInfo& p = m_PosInfo[i];
        if (p.dwSearchNo != from->dwSearchNo || p.dwSearchNo2 != from->dwSearchNo2 ||
            p.dwEntryNo != from->dwEntryNo || p.wDictID != from->wDictID)
            continue;
        if (p.wBlock != m_Index.Block.wBlock || p.wBlock != m_Index.wCurBlock || w.nMatchLast < 0) {
            m_Index.wCurBlock = p.wBlock;
            w.nMatchLast = w.nMatchCursor = -1;
            if (IdsSetCurBlkMsg() != 1 || IdsSetMatMsgToCurBlk() != 0)
                return 0;
        }
        if (p.nMatchCursor < 0 || p.nMatchCursor > w.nMatchLast)
            return 0;
        w.nMatchCursor = p.nMatchCursor;
        if (WalksRuns(m_Index)) {
            // The run of the record's word, with its cursor on the record.
            MultiSetSameItem(w.bMatch[w.nMatchCursor]);
            KeepRunInOrder(0);
            if (p.nRunCursor < 0 || p.nRunCursor > w.nRunLast)
                return 0;
        }
        w.nRunCursor = p.nRunCursor;
        return 1;
    }
    return 0;
}

int CKTNormalSearch::IsRepeatWord(tagEntryInfo* record, int mode) {
    const tagNormalSearchInfo& r = m_Index.Request;
    // 1. Multi-dictionary lists keep every record, and so does a user dictionary walked for
    // the multi-dictionary merge (selector 0xFFF3), whose repeats the merge decides.
    if (IsMultNormlSrch(&r) || (r.wMultiIndexSel == 0xFFF3 && m_pProject &&
                                m_pProject->IsUserCustomDictID(record->wDictID))) {
        SaveCurPosInf(record, mode);
        return 0;
    }
    // 2. Known repeats (a kanji-pick map's words by their number in the map).
    const bool map = m_Index.bKanjiMap != 0;
    const DWORD number = map ? record->dwSearchNo2 : record->dwSearchNo;
    if (r.bSearchKind != 21 && std::binary_search(m_dwSkip, m_dwSkip + KT_SKIP_RECORDS, number) &&
        number != kNoNumber)
        return 1;
    // 3. The walk came back to the record at the far end of the remembered ones.
    if (m_dwPosCount > 0) {
        const tagRecordPosInfo& end = (mode == kForward || mode == (kForward | kProbe))
                                          ? m_PosInfo[0]
                                          : m_PosInfo[m_dwPosCount - 1];
        if (end.dwSearchNo == record->dwSearchNo && end.dwSearchNo2 == record->dwSearchNo2 &&
            IsInScrBuf(record) < 0)
            return 1;
        if (IsInScrBuf(record) >= 0)
            return 0;
    }
    // 4. The same entry delivered under another search number.
    for (DWORD i = 0; i < m_dwPosCount && i < DWORD(KT_POSITION_RECORDS); ++i) {
        const tagRecordPosInfo& p = m_PosInfo[i];
        if ((map ? p.dwSearchNo2 : p.dwSearchNo) != number && p.dwEntryNo == record->dwEntryNo &&
            p.wLineOffset == record->wLineOffset && p.wLineOffset2 == record->wLineOffset2 &&
            p.wDictID == record->wDictID) {
            if (r.bSearchKind != 21)
                KTSkipInsert(m_dwSkip, number);
            return 1;
        }
    }
    // 5. A new record.
    SaveCurPosInf(record, mode);
    return 0;
}

// ---- The window ----

int CKTNormalSearch::HaveNextIndex(const tagEntryInfo* from) const {
    if (from->dwSearchNo == kNoNumber)
        return m_nWindowCount > 0 ? 0 : -1;
    for (int i = 0; i < m_nWindowCount; ++i)
        if (SameRecord(m_Window[i], *from))
            return i + 1 < m_nWindowCount ? i + 1 : -1;
    return -1;
}

int CKTNormalSearch::HavePrevIndex(const tagEntryInfo* from) const {
    for (int i = 0; i < m_nWindowCount; ++i)
        if (SameRecord(m_Window[i], *from))
            return i - 1;
    return m_nWindowCount - 1;
}

unsigned long CKTNormalSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                             unsigned short count) {
    (void)count;
    if (m_nWindowCount <= 0)
        return 0;
    const tagEntryInfo start = *from;
    const int at = HaveNextIndex(&start);
    if (at >= 0) {
        *out = m_Window[at];
        if (at == m_nWindowCount - 1 && !(m_Window[at].dwFlags & (KTENTRY_LAST | KTENTRY_RESULT)) &&
            norGetNextRecord(nullptr, &m_Window[at], 1) == 0) {
            MarkLast(out);
            MarkLast(&m_Window[at]);
        }
        if (at == 0) {
            tagEntryInfo first = m_Window[0];
            if (norGetPrevRecord(nullptr, &first, 1) == 0)
                MarkFirst(out);
        }
        return 1;
    }
    tagEntryInfo last = m_Window[m_nWindowCount - 1];
    tagEntryInfo rec;
    if (norGetNextRecord(&rec, &last, 1) == 0)
        return 0;
    if (m_nWindowCount >= KT_WINDOW_RECORDS) {
        std::memmove(m_Window, m_Window + 1, sizeof(tagEntryInfo) * (KT_WINDOW_RECORDS - 1));
        m_nWindowCount = KT_WINDOW_RECORDS - 1;
    }
    m_Window[m_nWindowCount++] = rec;
    if (norGetNextRecord(nullptr, &rec, 1) == 0) {
        MarkLast(&rec);
        MarkLast(&m_Window[m_nWindowCount - 1]);
    }
    *out = rec;
    return 1;
}

unsigned long CKTNormalSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                             unsigned short count) {
    (void)count;
    if (m_nWindowCount <= 0)
        return 0;
    const tagEntryInfo start = *from;
    const int at = HavePrevIndex(&start);
    if (at >= 0) {
        *out = m_Window[at];
        if (at == 0) {
            tagEntryInfo first = m_Window[0];
            if (norGetPrevRecord(nullptr, &first, 1) == 0)
                MarkFirst(out);
        }
        return 1;
    }
    tagEntryInfo first = m_Window[0];
    tagEntryInfo rec;
    if (norGetPrevRecord(&rec, &first, 1) == 0)
        return 0;
    if (m_nWindowCount >= KT_WINDOW_RECORDS)
        m_nWindowCount = KT_WINDOW_RECORDS - 1;
    std::memmove(m_Window + 1, m_Window, sizeof(tagEntryInfo) * std::size_t(m_nWindowCount));
    m_Window[0] = rec;
    ++m_nWindowCount;
    tagEntryInfo probe = rec;
    if (norGetPrevRecord(nullptr, &probe, 1) == 0)
        MarkFirst(&rec);
    *out = rec;
    return 1;
}
