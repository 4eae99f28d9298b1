// CKTMultiSearch: the merge of the multi-dictionary headword search.
//
// Every source (slot 0 and slot 1: the two multi-index files; then each user
// dictionary) is walked by the CKTNormalSearch walk on its own index state,
// position table and repeat table; SwitchIndex moves a state into m_Index
// while it is walked. The merge keeps, for each source, its candidate: the
// record next to the merge cursor in the direction of the last fetch, with its
// key. A fetch takes the best candidate (the smallest in the merge order going
// forward, the greatest going backward) and refills that source by one step.
//
// Re-alignment: when a fetch changes direction, starts from a record other
// than the last one delivered, or a saved record is restored from the jump
// history, every source is moved by stepping (never by a new search) to the
// record that follows (or precedes) that record in the merge order: the
// record's own source to its neighbour, every other source to its first record
// after it (last record before it). A source remembers the record where it
// ran out, so it can be stepped back in again.
//
// Keys compare in the order the indexes are sorted in: Latin words by their
// letters A-Z and then their bytes, kana words by their comparison codes and
// then their bytes, kanji words by their bytes. So the merged list is sorted
// exactly when its sources are, and scrolling back retraces it.
#include "KTCommon/KTMultiSearch.h"

#include "KTApi/DataCommon.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

namespace {

using ktsearch::kNoNumber;
using ktsearch::SameRecord;

constexpr WORD kMultiID = 0xFFF3;
constexpr WORD kCardSelector = 0x1008;

bool IsNull(const tagEntryInfo& r) {
    return r.dwSearchNo == kNoNumber;
}

tagEntryInfo NullRecord() {
    tagEntryInfo r;
    KTEntryInfoSetNull(&r);
    return r;
}

/// Letters A-Z of a Latin key, upper-cased.
std::size_t LatinLetters(const BYTE* k, BYTE* out, std::size_t room) {
    std::size_t n = 0;
    for (; *k && n + 1 < room; ++k) {
        BYTE c = *k;
        if (c >= 'a' && c <= 'z')
            c = static_cast<BYTE>(c - 32);
        if (c >= 'A' && c <= 'Z')
            out[n++] = c;
    }
    out[n] = 0;
    return n;
}

int ByteCmp(const BYTE* a, const BYTE* b) {
    const int c = std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CopyKey(BYTE* to, const BYTE* from) {
    std::size_t n = 0;
    while (n < 503 && from[n]) {
        to[n] = from[n];
        ++n;
    }
    to[n] = 0;
}

} // namespace

CKTMultiSearch* CKTMultiSearch::GetDefaultObject(CKTProject* project) {
    static CKTMultiSearch object(project);
    if (!object.m_pMsProject && project)
        object.m_pMsProject = project;
    return &object;
}

CKTMultiSearch::CKTMultiSearch(CKTProject* project)
    : CKTNormalSearch(project), m_pMsProject(project) {
    m_SysIndex = tagNormalIndex{};
    m_SDCardIndex = tagNormalIndex{};
    m_UsrIndex = tagNormalIndex{};
    for (std::vector<DWORD>* skip : {&m_SysSkip, &m_SDCardSkip, &m_UsrSkip})
        skip->assign(KT_SKIP_RECORDS + 1, kNoNumber);
    m_pInUse = &m_SysIndex;
    KTEntryInfoSetNull(&m_Last);
    std::memset(m_MsPosInfo, 0xFF, sizeof m_MsPosInfo);
    m_MsSkip.assign(KT_SKIP_RECORDS + 1, kNoNumber);
}

CKTMultiSearch::~CKTMultiSearch() = default;

// ---- Engine answers (overridden by tests) ----

const WORD* CKTMultiSearch::GetAllUserDictList(int& count) {
    count = 0;
    return m_pMsProject ? m_pMsProject->GetAllUserDictList(count) : nullptr;
}
int CKTMultiSearch::ExistSDCard() {
    return m_pMsProject && m_pMsProject->ExistSDCard() == 1 ? 1 : 0;
}
int CKTMultiSearch::IsCardFirst() {
    return m_pMsProject ? m_pMsProject->IsCardFirst() : 0;
}

// ---- States ----

void CKTMultiSearch::SwitchIndex(int which, tagNormalIndex* state) {
    auto tables = [&](tagNormalIndex* s, tagMsPosTable** pos, std::vector<DWORD>** skip) {
        *pos = nullptr;
        *skip = nullptr;
        if (s == &m_SysIndex) {
            *pos = &m_SysPos;
            *skip = &m_SysSkip;
        } else if (s == &m_SDCardIndex) {
            *pos = &m_SDCardPos;
            *skip = &m_SDCardSkip;
        } else if (s == &m_UsrIndex) {
            *pos = &m_UsrPos;
            *skip = &m_UsrSkip;
        } else {
            for (std::size_t i = 0; i < m_UsrStates.size(); ++i)
                if (m_UsrStates[i].get() == s) {
                    *pos = m_UsrPosTables[i].get();
                    *skip = m_UsrSkipTables[i].get();
                }
        }
    };
    if (state && state != m_pInUse) {
        tagMsPosTable* pos = nullptr;
        std::vector<DWORD>* skip = nullptr;
        tables(state, &pos, &skip);
        if (!pos || !skip)
            return; // not one of this object's states
        tagMsPosTable* oldPos = nullptr;
        std::vector<DWORD>* oldSkip = nullptr;
        tables(m_pInUse, &oldPos, &oldSkip);
        // The state in use goes home; the new one comes in.
        std::swap(m_Index, *m_pInUse);
        std::swap(oldPos->dwCount, m_dwPosCount);
        std::swap_ranges(oldPos->Pos, oldPos->Pos + KT_POSITION_RECORDS + 1, m_PosInfo);
        std::swap_ranges(oldSkip->begin(), oldSkip->end(), m_dwSkip);
        std::swap(m_Index, *state);
        std::swap(pos->dwCount, m_dwPosCount);
        std::swap_ranges(pos->Pos, pos->Pos + KT_POSITION_RECORDS + 1, m_PosInfo);
        std::swap_ranges(skip->begin(), skip->end(), m_dwSkip);
        m_pInUse = state;
    }
    tagNormalSearchInfo& r = m_Index.Request;
    if (m_bOneDict && which == 0)
        return; // the request's own dictionary and selector stay
    if (which == 0 || which == 1) {
        r.wDictID = kMultiID;
        r.wMultiIndexSel = which == 0 ? kMultiID : kCardSelector;
    } else {
        r.wMultiIndexSel = kMultiID;
    }
}

int CKTMultiSearch::RestoreCurKeyUsrPosInfo(tagEntryInfo* record, int forward) {
    // The user state in use holds the record's dictionary: its own position table places it.
    tagNormalSearchInfo& r = m_Index.Request;
    const WORD selector = r.wMultiIndexSel;
    r.wMultiIndexSel = 0;
    CKTNormalSearch::RestoreCurKeyPosInfo(record, forward);
    r.wMultiIndexSel = selector;
    return 1;
}

// ---- Request and start ----

void CKTMultiSearch::InitSearch(tagNormalSearchInfo* request) {
    // A jump in one dictionary makes an object of this class too (every jump has its own
    // search object): its request keeps the dictionary and opens the dictionary's own index,
    // as the ordinary search of that dictionary does.
    m_bOneDict = request->bMultiMode == 0 && request->wDictID != kMultiID;
    SwitchIndex(0, &m_SysIndex);
    tagNormalSearchInfo r = *request;
    if (!m_bOneDict) {
        r.wDictID = kMultiID;
        r.wMultiIndexSel = kMultiID;
        r.bMultiMode = 1;
    }
    CKTNormalSearch::InitSearch(&r);
    // Merge state.
    m_Sources.clear();
    m_bWinSlot = kNoSlot;
    m_bStartFlag = 0;
    m_bDirection = 1;
    KTEntryInfoSetNull(&m_Last);
    m_dwMsPosCount = 0;
    std::memset(m_MsPosInfo, 0xFF, sizeof m_MsPosInfo);
    m_MsSkip.assign(KT_SKIP_RECORDS + 1, kNoNumber);
    // The card's state and the user states serve the same request.
    m_SDCardIndex = tagNormalIndex{};
    m_SDCardIndex.Request = m_Index.Request;
    m_SDCardPos.dwCount = 0;
    m_UsrIndex = tagNormalIndex{};
    m_UsrIndex.Request = m_Index.Request;
    m_UsrPos.dwCount = 0;
    m_wUsrCount = 0;
    m_wUsrBest = 0xFFFF;
    m_wUsrOpenID = 0xFFFF;
    std::fill(std::begin(m_wUsrDictIDs), std::end(m_wUsrDictIDs), WORD(0xFFFF));
    for (tagUsrRecordInfo& u : m_UsrRecInfo)
        u = tagUsrRecordInfo{};
}

void CKTMultiSearch::StartSearch() {
    SwitchIndex(0, &m_SysIndex);
    const tagNormalSearchInfo request = m_Index.Request;
    auto source = [](tagNormalIndex* state, BYTE which, WORD dictID) {
        tagMsSource s;
        s.pState = state;
        s.bWhich = which;
        s.wDictID = dictID;
        KTEntryInfoSetNull(&s.Cand);
        KTEntryInfoSetNull(&s.First);
        KTEntryInfoSetNull(&s.Edge);
        return s;
    };
    m_Sources.clear();
    const bool card = !m_bOneDict && ExistSDCard() == 1;
    const bool cardFirst = card && IsCardFirst() == 1;
    if (cardFirst)
        m_Sources.push_back(source(&m_SDCardIndex, 1, kMultiID));
    m_Sources.push_back(source(&m_SysIndex, 0, kMultiID));
    if (card && !cardFirst)
        m_Sources.push_back(source(&m_SDCardIndex, 1, kMultiID));
    // The user dictionaries, in list order, at most as many as the merge has room for.
    int count = 0;
    const WORD* list = m_bOneDict ? nullptr : GetAllUserDictList(count);
    count = list ? std::min(count, int(kMaxUserDicts)) : 0;
    for (int i = 0; i < count && list[i] != 0xFFFF; ++i) {
        if (static_cast<std::size_t>(i) >= m_UsrStates.size()) {
            m_UsrStates.push_back(std::make_unique<tagNormalIndex>());
            m_UsrPosTables.push_back(std::make_unique<tagMsPosTable>());
            m_UsrSkipTables.push_back(
                std::make_unique<std::vector<DWORD>>(KT_SKIP_RECORDS + 1, kNoNumber));
        }
        tagNormalIndex* state = m_UsrStates[static_cast<std::size_t>(i)].get();
        if (state == m_pInUse)
            SwitchIndex(0, &m_SysIndex);
        *state = tagNormalIndex{};
        state->Request = request;
        state->Request.wDictID = list[i];
        state->Request.bMultiMode = 0; // the walk treats each user dictionary as one dictionary
        m_Sources.push_back(source(state, 2, list[i]));
    }
    if (cardFirst || card) {
        m_SDCardIndex = tagNormalIndex{};
        m_SDCardIndex.Request = request;
    }
    for (tagMsSource& s : m_Sources)
        StartSource(s);
    // Sources without a first record never compete.
    m_Sources.erase(std::remove_if(m_Sources.begin(), m_Sources.end(),
                                   [](const tagMsSource& s) { return s.bWhich == 2 && !s.bHas; }),
                    m_Sources.end());
    m_wUsrCount = 0;
    for (const tagMsSource& s : m_Sources)
        if (s.bWhich == 2 && m_wUsrCount < kMaxUserDicts) {
            tagUsrRecordInfo& u = m_UsrRecInfo[m_wUsrCount];
            u.wDictID = s.wDictID;
            u.dwSearchNo = s.First.dwSearchNo;
            u.dwEntryNo = s.First.dwEntryNo;
            u.wLineOffset = s.First.wLineOffset;
            u.wLineOffset2 = s.First.wLineOffset2;
            u.bHasRecord = 1;
            m_wUsrDictIDs[m_wUsrCount++] = s.wDictID;
        }
    m_bDirection = 1;
    m_bStartFlag = 0;
    KTEntryInfoSetNull(&m_Last);
    SwitchIndex(0, &m_SysIndex);
}

void CKTMultiSearch::StartSource(tagMsSource& s) {
    SwitchIndex(s.bWhich, s.pState);
    tagNormalWalk& w = m_Index.Walk;
    if (s.bWhich != 0) {
        // A fresh state: open its index and prepare the input as InitSearch does the system's.
        w = tagNormalWalk{};
        m_Index.wCurBlock = 0;
        m_Index.Block.wBlock = 0xFFFF;
        const bool kanji = m_Index.Request.bInputLang == 5;
        // Kanji input opens the source's kanji-pick map (a source without one is passed
        // over). A listed user dictionary that is not a user file opens nothing (its request
        // would otherwise fall to the multi-index file).
        const bool userFile =
            s.bWhich != 2 ||
            (m_pMsProject && m_pMsProject->IsUserCustomDictID(m_Index.Request.wDictID));
        if (userFile)
            OpenIndexState();
        std::fill(m_dwSkip, m_dwSkip + KT_SKIP_RECORDS + 1, kNoNumber);
        std::memset(m_PosInfo, 0xFF, sizeof m_PosInfo);
        m_dwPosCount = 0;
        if (kanji)
            KanjiParseInputStr(&m_Index);
        else
            ParseInputStr(&m_Index);
    }
    s.bOpen = w.nStatus == 1;
    s.bHas = 0;
    KTEntryInfoSetNull(&s.First);
    KTEntryInfoSetNull(&s.Edge);
    if (!s.bOpen)
        return;
    tagEntryInfo rec;
    if (StepSource(s, NullRecord(), true, &rec, s.Key)) {
        s.First = rec;
        s.Cand = rec;
        s.bHas = 1;
        if (s.bWhich == 2)
            m_wUsrOpenID = s.wDictID;
    }
}

// ---- Stepping one source ----

bool CKTMultiSearch::SeekRecord(tagMsSource& s, const tagEntryInfo& rec) {
    (void)s;
    BeginWalk();
    std::memset(m_PosInfo, 0xFF, sizeof m_PosInfo);
    m_dwPosCount = 0;
    tagEntryInfo cur = NullRecord();
    // Every record of the source at most once: the walk delivers each search number once.
    const DWORD limit = m_Index.WalkHeader().SearchNumbers() + 1;
    for (DWORD i = 0; i < limit; ++i) {
        tagEntryInfo next;
        if (norGetNextRecord(&next, &cur, 1) != 1)
            return false;
        if (SameRecord(next, rec))
            return true;
        cur = next;
    }
    return false;
}

bool CKTMultiSearch::StepSource(tagMsSource& s, const tagEntryInfo& from, bool forward,
                                tagEntryInfo* out, BYTE* key) {
    if (!s.bOpen)
        return false;
    SwitchIndex(s.bWhich, s.pState);
    tagEntryInfo start = from;
    if (IsNull(start)) {
        if (forward)
            BeginWalk();
    } else if (IsInScrBuf(&start) < 0 && !SeekRecord(s, start)) {
        return false;
    }
    const int n = forward ? norGetNextRecord(out, &start, 1) : norGetPrevRecord(out, &start, 1);
    if (n != 1)
        return false;
    const tagNormalWalk& w = m_Index.Walk;
    if (key) {
        key[0] = 0;
        if (w.nMatchCursor >= 0 && w.nMatchCursor <= w.nMatchLast)
            GetSearchKey(w.bMatch[w.nMatchCursor], key);
    }
    if (s.bWhich == 2)
        m_wUsrOpenID = s.wDictID;
    return true;
}

// ---- Merge order ----

int CKTMultiSearch::CmpSearchKey(const BYTE* a, const BYTE* b) {
    const BYTE lang = m_Index.Request.bInputLang;
    if (lang == 5)
        return ByteCmp(a, b);
    BYTE ka[504], kb[504];
    if (lang == 1 || lang == 9 || lang == 16) {
        LatinLetters(a, ka, sizeof ka);
        LatinLetters(b, kb, sizeof kb);
    } else {
        BYTE ca[504] = {}, cb[504] = {};
        CopyKey(ca, a);
        CopyKey(cb, b);
        std::memset(ka, 0, sizeof ka);
        std::memset(kb, 0, sizeof kb);
        CDataCommon::GetStrCompCode(ca, ka);
        CDataCommon::GetStrCompCode(cb, kb);
    }
    const int c = ByteCmp(ka, kb);
    return c ? c : ByteCmp(a, b);
}

bool CKTMultiSearch::MergeBefore(const BYTE* keyA, int a, const BYTE* keyB, int b) {
    const int c = CmpSearchKey(keyA, keyB);
    return c < 0 || (c == 0 && a < b);
}

int CKTMultiSearch::Rank(const tagMsSource& s) const {
    return static_cast<int>(&s - m_Sources.data());
}

std::vector<int> CKTMultiSearch::SourcesOf(const tagEntryInfo& rec) const {
    // Damaged or ill-made files can name one dictionary in both the system's and the card's
    // index: the card's sources come first when the project places the dictionary there.
    const bool card = m_pMsProject && m_pMsProject->IsSDCardDict(rec.wDictID) != 0;
    std::vector<int> out;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < m_Sources.size(); ++i) {
            const tagMsSource& s = m_Sources[i];
            if ((s.bWhich == 1) != (pass == 0 ? card : !card))
                continue;
            bool names = false;
            if (s.bWhich == 2) {
                names = s.wDictID == rec.wDictID;
            } else {
                const tagIndexInfo& h = s.pState == m_pInUse ? m_Index.Header : s.pState->Header;
                for (int k = 0; k < h.bIndexDictCount && k < 10 && !names; ++k)
                    names = h.wDictIDs[static_cast<std::size_t>(k)] == rec.wDictID;
            }
            if (names)
                out.push_back(static_cast<int>(i));
        }
    }
    return out;
}

int CKTMultiSearch::Decide(bool forward) {
    int best = -1;
    for (std::size_t i = 0; i < m_Sources.size(); ++i) {
        const tagMsSource& s = m_Sources[i];
        if (!s.bHas)
            continue;
        if (best < 0) {
            best = static_cast<int>(i);
            continue;
        }
        const tagMsSource& b = m_Sources[static_cast<std::size_t>(best)];
        const bool before = MergeBefore(s.Key, static_cast<int>(i), b.Key, best);
        if (before == forward)
            best = static_cast<int>(i);
    }
    if (best >= 0) {
        const tagMsSource& s = m_Sources[static_cast<std::size_t>(best)];
        m_bWinSlot = s.bWhich == 2 ? kSlotUser : static_cast<BYTE>(best);
        m_wUsrBest = 0xFFFF;
        for (WORD u = 0; u < m_wUsrCount; ++u)
            if (s.bWhich == 2 && m_wUsrDictIDs[u] == s.wDictID)
                m_wUsrBest = u;
    } else {
        m_bWinSlot = kNoSlot;
    }
    return best;
}

// ---- Re-alignment ----

void CKTMultiSearch::Realign(const tagEntryInfo& from, bool forward) {
    m_Last = from;
    m_bDirection = forward ? 1 : 0;
    // The source of `from`: the first of those naming its dictionary that holds the record.
    int own = -1;
    BYTE fromKey[504] = {};
    for (const int c : SourcesOf(from)) {
        // The key of `from`, read where its own source's walk delivers it.
        tagMsSource& s = m_Sources[static_cast<std::size_t>(c)];
        SwitchIndex(s.bWhich, s.pState);
        tagEntryInfo at = from;
        if (IsInScrBuf(&at) < 0 && !SeekRecord(s, at))
            continue;
        own = c;
        RestoreCurKeyPosInfo(&at, forward ? 1 : 0);
        const tagNormalWalk& w = m_Index.Walk;
        if (w.nMatchCursor >= 0 && w.nMatchCursor <= w.nMatchLast)
            GetSearchKey(w.bMatch[w.nMatchCursor], fromKey);
        break;
    }
    if (own < 0)
        return;
    tagMsSource& o = m_Sources[static_cast<std::size_t>(own)];
    tagEntryInfo rec;
    BYTE key[504];
    if (StepSource(o, from, forward, &rec, key)) {
        o.Cand = rec;
        CopyKey(o.Key, key);
        o.bHas = 1;
    } else {
        o.bHas = 0;
        o.Edge = from;
        CopyKey(o.EdgeKey, fromKey);
    }
    for (std::size_t i = 0; i < m_Sources.size(); ++i) {
        if (static_cast<int>(i) == own)
            continue;
        tagMsSource& s = m_Sources[i];
        const int rank = static_cast<int>(i);
        // after: the record comes after `from` in the merge order; before: it comes before.
        auto after = [&](const BYTE* k) { return MergeBefore(fromKey, own, k, rank); };
        auto before = [&](const BYTE* k) { return MergeBefore(k, rank, fromKey, own); };
        tagEntryInfo anchor;
        BYTE anchorKey[504];
        if (s.bHas) {
            anchor = s.Cand;
            CopyKey(anchorKey, s.Key);
        } else if (!IsNull(s.Edge)) {
            anchor = s.Edge;
            CopyKey(anchorKey, s.EdgeKey);
        } else {
            continue; // the source never had a record
        }
        bool found = false;
        if (forward ? after(anchorKey) : before(anchorKey)) {
            // Step back towards `from` while the neighbour is still on the far side.
            found = true;
            while (StepSource(s, anchor, !forward, &rec, key) &&
                   (forward ? after(key) : before(key))) {
                anchor = rec;
                CopyKey(anchorKey, key);
            }
        } else {
            // Step away from `from` until the first record on the far side.
            while (StepSource(s, anchor, forward, &rec, key)) {
                anchor = rec;
                CopyKey(anchorKey, key);
                if (forward ? after(key) : before(key)) {
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            s.Cand = anchor;
            CopyKey(s.Key, anchorKey);
            s.bHas = 1;
        } else {
            s.bHas = 0;
            s.Edge = anchor;
            CopyKey(s.EdgeKey, anchorKey);
        }
    }
}

void CKTMultiSearch::msSetRectPosForFontLay8(tagEntryInfo* record) {
    if (!record || IsNull(*record) || m_Sources.empty())
        return;
    Realign(*record, true);
}

// ---- Repeats and positions ----

bool CKTMultiSearch::msIsRepeatWordForSort(const tagEntryInfo& rec, int source) {
    // One entry line reached from several headwords (spelling variants, derived forms, or the
    // same entry in two files) is shown once: a saved record of the same line under another
    // search number makes this one a repeat, whichever source delivered it, and its number
    // goes into the skip table. The record itself met again (after a change of direction) is
    // no repeat.
    const DWORD number = SkipNumber(rec, source);
    DWORD* begin = m_MsSkip.data();
    DWORD* end = begin + KT_SKIP_RECORDS;
    if (number != kNoNumber && std::binary_search(begin, end, number))
        return true;
    const DWORD mark = MarkOfSource(source);
    for (DWORD i = 0; i < m_dwMsPosCount && i < DWORD(KT_POSITION_RECORDS); ++i) {
        const tagRecordPosInfo& p = m_MsPosInfo[i];
        if (p.wDictID != rec.wDictID || p.dwEntryNo != rec.dwEntryNo ||
            p.wLineOffset != rec.wLineOffset || p.wLineOffset2 != rec.wLineOffset2)
            continue;
        if (p.dwSearchNo == (rec.dwSearchNo | mark) && p.dwSearchNo2 == rec.dwSearchNo2)
            return false;
        if (number != kNoNumber)
            KTSkipInsert(begin, number);
        return true;
    }
    return false;
}

DWORD CKTMultiSearch::SkipNumber(const tagEntryInfo& rec, int source) const {
    // Kanji words of a multi-index file are known by their number in the kanji-pick map.
    const bool map =
        m_Index.Request.bInputLang == 5 && m_Sources[static_cast<std::size_t>(source)].bWhich != 2;
    const DWORD n = map ? rec.dwSearchNo2 : rec.dwSearchNo;
    return n == kNoNumber ? kNoNumber : n | MarkOfSource(source);
}

DWORD CKTMultiSearch::MarkOfSource(int source) const {
    const tagMsSource& s = m_Sources[static_cast<std::size_t>(source)];
    return s.bWhich == 1 ? 0x80000000u : s.bWhich == 2 ? 0x40000000u : 0;
}

void CKTMultiSearch::msSaveCurPosInfForSort(const tagEntryInfo& rec, int source, bool forward) {
    for (DWORD i = 0; i < m_dwMsPosCount && i < DWORD(KT_POSITION_RECORDS); ++i)
        if (m_MsPosSource[i] == source &&
            m_MsPosInfo[i].dwSearchNo == (rec.dwSearchNo | MarkOfSource(source)) &&
            m_MsPosInfo[i].dwSearchNo2 == rec.dwSearchNo2 &&
            m_MsPosInfo[i].wDictID == rec.wDictID && m_MsPosInfo[i].dwEntryNo == rec.dwEntryNo)
            return;
    tagRecordPosInfo p;
    std::memset(&p, 0xFF, sizeof p);
    p.wDictID = rec.wDictID;
    p.wLineOffset = rec.wLineOffset;
    p.wLineOffset2 = rec.wLineOffset2;
    // Equal numbers from different files stay apart: card and user records are marked.
    p.dwSearchNo = rec.dwSearchNo | MarkOfSource(source);
    p.dwSearchNo2 = rec.dwSearchNo2;
    p.dwEntryNo = rec.dwEntryNo;
    const DWORD full = KT_POSITION_RECORDS;
    if (forward) {
        if (m_dwMsPosCount >= full) {
            std::memmove(m_MsPosInfo, m_MsPosInfo + 1, sizeof(tagRecordPosInfo) * (full - 1));
            std::memmove(m_MsPosSource, m_MsPosSource + 1, sizeof(int) * (full - 1));
            m_dwMsPosCount = full - 1;
        }
        m_MsPosInfo[m_dwMsPosCount] = p;
        m_MsPosSource[m_dwMsPosCount++] = source;
    } else {
        const DWORD kept = std::min<DWORD>(m_dwMsPosCount, full - 1);
        std::memmove(m_MsPosInfo + 1, m_MsPosInfo, sizeof(tagRecordPosInfo) * kept);
        std::memmove(m_MsPosSource + 1, m_MsPosSource, sizeof(int) * kept);
        m_MsPosInfo[0] = p;
        m_MsPosSource[0] = source;
        m_dwMsPosCount = kept + 1;
    }
}

// ---- Fetches ----

unsigned long CKTMultiSearch::Fetch(tagEntryInfo* out, const tagEntryInfo& start,
                                    unsigned short count, bool forward) {
    if (m_Sources.empty() || count == 0)
        return 0;
    const bool fromEnd = IsNull(start);
    m_bStartFlag = fromEnd && forward ? 1 : 0;
    if (fromEnd) {
        // From the start (forward) or the end (backward): every source at its first or last
        // record.
        for (tagMsSource& s : m_Sources) {
            s.bHas = 0;
            if (IsNull(s.First))
                continue;
            tagEntryInfo rec;
            if (StepSource(s, NullRecord(), forward, &rec, s.Key)) {
                s.Cand = rec;
                s.bHas = 1;
            }
        }
        KTEntryInfoSetNull(&m_Last);
    } else if (!(SameRecord(start, m_Last) && m_bDirection == (forward ? 1 : 0))) {
        Realign(start, forward);
    }
    m_bDirection = forward ? 1 : 0;
    unsigned long written = 0;
    while (written < count) {
        const int w = Decide(forward);
        if (w < 0)
            break;
        tagMsSource& s = m_Sources[static_cast<std::size_t>(w)];
        const tagEntryInfo rec = s.Cand;
        Advance(s, forward);
        if (msIsRepeatWordForSort(rec, w))
            continue; // consumed, not delivered
        m_Last = rec;
        msSaveCurPosInfForSort(rec, w, forward);
        out[written++] = rec;
    }
    if (written == 0)
        return 0;
    if (m_bStartFlag)
        out[0].dwFlags = (out[0].dwFlags | KTENTRY_FIRST) & ~KTENTRY_RESULT;
    // Nothing but repeats left in the direction: the list ends (forward) or begins (backward)
    // here.
    if (!AnyAhead(forward))
        out[written - 1].dwFlags =
            (out[written - 1].dwFlags | (forward ? KTENTRY_LAST : KTENTRY_FIRST)) & ~KTENTRY_RESULT;
    m_bStartFlag = 0;
    return written;
}

bool CKTMultiSearch::AnyAhead(bool forward) {
    // The candidates stand next to the last record delivered: a repeat among them would be
    // passed over by the next fetch, so it is consumed now; the first other record ends the
    // look and stays the candidate of its source.
    for (;;) {
        const int w = Decide(forward);
        if (w < 0)
            return false;
        tagMsSource& s = m_Sources[static_cast<std::size_t>(w)];
        if (!msIsRepeatWordForSort(s.Cand, w))
            return true;
        Advance(s, forward);
    }
}

void CKTMultiSearch::Advance(tagMsSource& s, bool forward) {
    const tagEntryInfo rec = s.Cand;
    tagEntryInfo next;
    BYTE key[504];
    if (StepSource(s, rec, forward, &next, key)) {
        s.Cand = next;
        CopyKey(s.Key, key);
    } else {
        s.bHas = 0;
        s.Edge = rec;
        CopyKey(s.EdgeKey, s.Key);
    }
}

unsigned long CKTMultiSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                            unsigned short count) {
    const tagEntryInfo start = *from; // out may be from
    return Fetch(out, start, count, true);
}

unsigned long CKTMultiSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                            unsigned short count) {
    const tagEntryInfo start = *from;
    return Fetch(out, start, count, false);
}

void CKTMultiSearch::PreGetFirstPageRecord() {
    std::memset(m_Window, 0xFF, sizeof m_Window);
    tagEntryInfo from = NullRecord();
    m_nWindowCount = static_cast<int>(GetNextRecord(m_Window, &from, KT_WINDOW_RECORDS));
}
