// CKTMultiExamSearch: the multi-dictionary example and phrase search over the
// built-in, card and user groups (see KTMultiExamSearch.h).
//
// Search: the groups are searched in list order, each by the base's word loop
// on its own index state and mask, with the budget the earlier groups left.
// Every group remembers its first record; the walk remembers the last record
// it delivered from a group before it moved on.
//
// User group: the dictionaries of the user-dictionary list whose example index
// can be parsed get consecutive segments of one mask ([examples before it,
// + its count - 1]); each dictionary is searched at its segment base (the
// first straight into the user mask, every later one into a scratch mask whose
// words over its segment are then ORed in), and the walk runs in the
// per-dictionary mode, which reopens a dictionary's index when it enters its
// segment.
//
// Walk: one record a call. A record's group comes from its dictionary (a user
// dictionary, a card dictionary, else built-in); after a group's last record
// the walk goes on with the first record of the next group of the order that
// has results, and back from a group's first record to the previous group's
// last. The list's first record carries 0x400 and its last 0x800 (each
// clearing 0x1000), whatever place the record has inside its group.
#include "KTCommon/KTMultiExamSearch.h"

#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kNone = 0xFFFFFFFF;
constexpr WORD kSystemFile = 0xFFF3;
constexpr WORD kCardFile = 0x1008;

/// Budget left by what earlier groups kept: 1 when they kept more than the whole budget.
WORD Rest(long kept) {
    return kept > long(CKTMultiExamSearch::kBudget) ? WORD(1)
                                                    : WORD(CKTMultiExamSearch::kBudget - kept);
}

void ClearFirstLast(tagEntryInfo* r) {
    r->dwFlags &= ~(KTENTRY_FIRST | KTENTRY_LAST);
}

} // namespace

CKTMultiExamSearch* CKTMultiExamSearch::GetDefaultObject(CKTProject* project) {
    static CKTMultiExamSearch object(project);
    if (!object.m_pProject && project) {
        object.m_pProject = project;
        object.m_pDataMng = CDataMng::GetDefaultObject(project);
        object.m_pComm = CKTSearchComm::GetDefaultObject(project);
    }
    return &object;
}

CKTMultiExamSearch::CKTMultiExamSearch(CKTProject* project)
    : CKTAndSearch(project), m_CardMask(KT_AND_MASK_WORDS, 0), m_UsrMask(KT_AND_MASK_WORDS, 0),
      m_Scratch(KT_AND_MASK_WORDS, 0) {
    m_pIndexes[0] = &m_MainIndex;
    m_pIndexes[1] = &m_CardIndex;
    m_pIndexes[2] = &m_UsrIndex;
    std::memset(m_CardIndex.nWordRec, 0xFF, sizeof m_CardIndex.nWordRec);
    std::memset(m_UsrIndex.nWordRec, 0xFF, sizeof m_UsrIndex.nWordRec);
    std::memset(m_GroupRecords, 0xFF, sizeof m_GroupRecords);
    MulExmSrchSwitchAndMaskBuffer();
}

// ---- The engine's answers ----

const WORD* CKTMultiExamSearch::GetAllUserDictList(int& count) {
    count = 0;
    return m_pProject ? m_pProject->GetAllUserDictList(count) : nullptr;
}
int CKTMultiExamSearch::ExistSDCard() {
    return m_pProject ? m_pProject->ExistSDCard() : 0;
}
int CKTMultiExamSearch::IsCardFirst() {
    return m_pProject ? m_pProject->IsCardFirst() : 0;
}
int CKTMultiExamSearch::ReadDataFromAllCards() {
    return m_pProject ? m_pProject->ReadDataFromAllCards() : 0;
}

// ---- States ----

void CKTMultiExamSearch::MulExmSrchSwitchAndMaskBuffer() {
    m_MainIndex.pMask = m_dwMask.data();
    m_CardIndex.pMask = m_CardMask.data();
    m_UsrIndex.pMask = m_UsrMask.data();
    for (tagAndIndex* x : m_pIndexes)
        x->DispSort.pMask = x->pMask;
}

void CKTMultiExamSearch::InitSearch(tagNormalSearchInfo* request) {
    if (!request)
        return;
    if (m_nCurGroup == 2)
        MultExmplSrchSwitchAndIndex(0);
    CKTAndSearch::InitSearch(request);
    m_nSwapped = 0;
    InitSD_USRAndIndex();
}

void CKTMultiExamSearch::InitSD_USRAndIndex() {
    MulExmSrchSwitchAndMaskBuffer();
    for (tagAndIndex* x : {&m_CardIndex, &m_UsrIndex}) {
        x->pRequest = &m_Request;
        x->wBatch = KT_AND_FIRST_BATCH;
        x->nVerFirst = x->nVerLast = -1;
        x->nKept = 0;
        x->bOrdered = 0;
        x->wNotParsed = 0xFFFF;
        x->nCurPos = -1;
    }
    // The second request copy: the user dictionaries' example index of the same language, in
    // the per-dictionary mode, with no dictionary list.
    m_UsrRequest = m_Request;
    const BYTE mode = m_Request.bMultiMode;
    if (mode == 3)
        m_UsrRequest.wSearchNo = 4;
    else
        m_UsrRequest.wSearchNo = m_Request.bInputLang == 1 ? 9 : 128;
    m_UsrRequest.bMultiMode = 4;
    m_UsrRequest.wMultiIndexSel = 0xFFFF;
    m_UsrRequest.SetDictList(nullptr);
    m_MainRequest = m_Request;
    m_nCurGroup = 0;
    m_pCurIndex = &m_MainIndex;
}

void CKTMultiExamSearch::MultExmplSrchSwitchAndIndex(int group) {
    if (group < 0 || group > 2)
        return;
    // The user group works on the second request copy; the others share the main one.
    if (group == 2 && m_nCurGroup != 2) {
        m_MainRequest = m_Request;
        m_Request = m_UsrRequest;
    } else if (group != 2 && m_nCurGroup == 2) {
        m_UsrRequest = m_Request;
        m_Request = m_MainRequest;
    }
    m_nCurGroup = group;
    m_pCurIndex = m_pIndexes[group];
    m_pCurIndex->pRequest = &m_Request;
    m_Request.wMultiIndexSel = group == 1 ? kCardFile : kSystemFile;
    m_nSegBase = 0;
}

void CKTMultiExamSearch::MultExmplSrchInitMemo() {
    if (m_nCurGroup != 0)
        MultExmplSrchSwitchAndIndex(0);
    for (int g = 0; g < 3; ++g) {
        m_nGroupFound[g] = 0;
        m_nGroupKept[g] = 0;
        std::fill(m_pIndexes[g]->pMask, m_pIndexes[g]->pMask + KT_AND_MASK_WORDS, 0u);
        m_pIndexes[g]->nMinExam = m_pIndexes[g]->nMaxExam = -1;
        m_pIndexes[g]->DispSort.bCount = 0;
    }
    std::memset(m_GroupRecords, 0xFF, sizeof m_GroupRecords);
}

void CKTMultiExamSearch::MulExmSrchInitVarScrolOutScope() {
    std::memset(m_GroupRecords + 3, 0xFF, 3 * sizeof(tagEntryInfo));
}

void CKTMultiExamSearch::MultExmplSrchAndInitSear(WORD budget) {
    UsrExmplSrchAndInitSear(budget);
    m_nSegBase = 0;
    andResetMask(0, -1, -1);
    m_pCurIndex->DispSort.bCount = 0;
    CreateDispSort();
}

void CKTMultiExamSearch::UsrExmplSrchAndInitSear(WORD budget) {
    tagAndIndex& x = *m_pCurIndex;
    x.nCurPos = -1;
    x.nMinExam = x.nMaxExam = -1;
    x.nVerFirst = x.nVerLast = -1;
    x.nKept = 0;
    x.bOrdered = 0;
    x.wBatch = budget;
}

std::vector<int> CKTMultiExamSearch::Order() {
    if (IsCardFirst() == 1)
        return {1, 0, 2};
    return {0, 1, 2};
}

// ---- The search ----

void CKTMultiExamSearch::SearchGroup(int g, WORD budget) {
    tagAndIndex& x = *m_pIndexes[g];
    andCalcMatchedItem();
    m_nGroupKept[g] = x.nKept;
    tagEntryInfo first, rec;
    KTEntryInfoSetNull(&first);
    if (Walk(&x, &rec, &first, 1, true) == 1) {
        m_nGroupFound[g] = 1;
        x.nVerFirst = long(rec.dwSearchNo);
        m_GroupRecords[g] = rec;
    }
    (void)budget;
}

int CKTMultiExamSearch::MultExmplSrchSearchSDCARD(int navigate, WORD budget) {
    (void)navigate;
    const int card = ExistSDCard();
    if (card >= 3 && card <= 255)
        return m_nGroupFound[1];
    if (card != 1)
        return 0;
    MultExmplSrchSwitchAndIndex(1);
    auto empty = [&]() {
        MultExmplSrchSwitchAndIndex(0);
        return 0;
    };
    // The PC-side card container holds no Japanese example index.
    if (ReadDataFromAllCards() && m_Request.bSearchKind == 16 && m_Request.bInputLang == 4)
        return empty();
    if (ParseIndex(&m_CardIndex) != 1) {
        m_CardIndex.wNotParsed = 0xFFFF;
        m_CardIndex.DispSort.bCount = 0;
        return empty();
    }
    m_CardIndex.wNotParsed = 0;
    MultExmplSrchAndInitSear(budget);
    if (m_CardIndex.DispSort.bCount == 0)
        return empty();
    SearchGroup(1, budget);
    if (IsCardFirst() != 1)
        MultExmplSrchSwitchAndIndex(0);
    return m_nGroupFound[1];
}

int CKTMultiExamSearch::InitAndSrchUsrDictInfo() {
    m_SegDictIDs.clear();
    m_SegTotals.clear();
    int count = 0;
    const WORD* list = GetAllUserDictList(count);
    m_UserList.clear();
    for (int i = 0; list && i < count && list[i] != 0xFFFF; ++i)
        m_UserList.push_back(list[i]);
    std::uint64_t total = 0;
    for (WORD id : m_UserList) {
        if (m_SegDictIDs.size() >= std::size_t(KT_AND_USER_SEGMENTS))
            break;
        m_Request.wDictID = id;
        andJapDefaultKind();
        if (ParseIndex(&m_UsrIndex) != 1)
            continue; // a dictionary without a usable example index is left out
        const DWORD n = m_UsrIndex.Tables.dwTotal;
        if (total + n > kUserExamples)
            break;
        if (n == 0)
            continue; // nothing to find; a segment of its own would be empty
        total += n;
        m_SegDictIDs.push_back(id);
        m_SegTotals.push_back(n);
    }
    m_UsrIndex.Tables.DictIDs = m_SegDictIDs;
    m_UsrIndex.Tables.DictExamples = m_SegTotals;
    UsrCreateDispSort();
    return int(m_SegDictIDs.size());
}

void CKTMultiExamSearch::UsrCreateDispSort() {
    tagDispSort& a = m_UsrIndex.DispSort;
    tagDispSort& b = m_UserSort;
    a.bRoom = b.bRoom = KT_AND_USER_SEGMENTS;
    a.bCount = b.bCount = 0;
    a.pMask = m_UsrMask.data();
    b.pMask = nullptr;
    DWORD base = 0;
    for (std::size_t i = 0; i < m_SegTotals.size(); ++i) {
        const DWORD n = m_SegTotals[i];
        a.Seg[i] = b.Seg[i] = {base, base + n - 1};
        base += n;
        ++a.bCount;
        ++b.bCount;
    }
}

int CKTMultiExamSearch::MultExmplSrchSearchUsr(int navigate, WORD budget) {
    (void)navigate;
    MultExmplSrchSwitchAndIndex(2);
    auto done = [&](int result) {
        m_UsrIndex.pMask = m_UsrMask.data();
        m_UsrIndex.DispSort.pMask = m_UsrMask.data();
        MultExmplSrchSwitchAndIndex(Order()[0]);
        return result;
    };
    // A Japanese search moves the request between the kana and the kanji word index word by
    // word: every dictionary starts again on its language's index, and the walk reopens the
    // indexes of the segments with that kind, which each kept dictionary could parse.
    const BYTE lang = m_Request.bInputLang;
    const WORD kind = m_Request.wSearchNo;
    auto startOn = [&](WORD id) {
        m_Request.wDictID = id;
        m_Request.bInputLang = lang;
        m_Request.wSearchNo = kind;
        andJapDefaultKind();
    };
    InitAndSrchUsrDictInfo();
    std::fill(m_UsrMask.begin(), m_UsrMask.end(), 0u);
    for (std::size_t i = 0; i < m_SegDictIDs.size(); ++i) {
        const DWORD segFirst = m_UserSort.Seg[i][0];
        startOn(m_SegDictIDs[i]);
        m_nSegBase = 0;
        if (ParseIndex(&m_UsrIndex) != 1)
            return done(0);
        UsrExmplSrchAndInitSear(budget);
        m_nSegBase = long(segFirst);
        // The first dictionary straight into the user mask, every later one into the scratch.
        m_UsrIndex.pMask = i == 0 ? m_UsrMask.data() : m_Scratch.data();
        andCalcMatchedItem();
        if (i > 0 && m_UsrIndex.nKept > 0) {
            const DWORD len = m_SegTotals[i];
            const DWORD w0 = segFirst / 32;
            const DWORD w1 = std::min<DWORD>(w0 + len / 32 + 2, KT_AND_MASK_WORDS);
            for (DWORD w = w0; w < w1; ++w)
                m_UsrMask[w] |= m_Scratch[w];
        }
        m_UsrIndex.pMask = m_UsrMask.data();
    }
    if (!m_SegDictIDs.empty()) {
        startOn(m_SegDictIDs.back());
        if (ParseIndex(&m_UsrIndex) != 1)
            return done(0);
    }
    m_UsrIndex.Tables.DictIDs = m_SegDictIDs;
    m_UsrIndex.Tables.DictExamples = m_SegTotals;
    m_UsrIndex.DispSort.pMask = m_UsrMask.data();
    if (m_UserSort.bCount == 0)
        return done(0);
    tagAndIndex& x = m_UsrIndex;
    GetAndMaskMinMax();
    x.nVerFirst = x.nMinExam;
    x.nVerLast = x.nMaxExam;
    x.nKept = andMaskSum();
    x.nCurPos = -1;
    m_nGroupKept[2] = x.nKept;
    tagEntryInfo first, rec;
    KTEntryInfoSetNull(&first);
    if (Walk(&x, &rec, &first, 1, true) == 1) {
        m_nGroupFound[2] = 1;
        m_GroupRecords[2] = rec;
    }
    return done(m_nGroupFound[2]);
}

void CKTMultiExamSearch::StartSearch() {
    m_nKeepList = 0;
    const bool cardFirst = IsCardFirst() == 1;
    WORD b = 1;
    if (cardFirst) {
        MultExmplSrchInitMemo();
        MultExmplSrchSearchSDCARD(0, kBudget);
        b = Rest(m_nGroupKept[1]);
        // The card group's search leaves its request on the card file when it found results.
        if (m_nGroupKept[1] > 0 && m_Request.wMultiIndexSel == kCardFile)
            m_nKeepList = 1;
    }
    MultExmplSrchSwitchAndIndex(0);
    if (!cardFirst)
        MultExmplSrchInitMemo();
    const WORD budget = cardFirst ? b : kBudget;
    m_MainIndex.pRequest = &m_Request;
    andJapDefaultKind();
    if (ParseIndex(&m_MainIndex) == 1) {
        m_MainIndex.wNotParsed = 0;
        MultExmplSrchAndInitSear(budget);
        if (m_MainIndex.DispSort.bCount)
            SearchGroup(0, budget);
    } else {
        m_MainIndex.wNotParsed = 0xFFFF;
        m_MainIndex.Tables = tagAndTables{};
        m_MainIndex.DispSort.bCount = 0;
    }
    if (!cardFirst) {
        m_nKeepList = 1;
        MultExmplSrchSearchSDCARD(0, Rest(m_nGroupKept[0]));
    }
    const WORD kind = m_MainIndex.Tables.wKind;
    if (kind != 13 && kind != 14 && kind != 15) {
        if (cardFirst) {
            if (m_nGroupKept[0] > 0)
                m_nKeepList = 1;
        } else {
            m_nKeepList = m_nGroupKept[0] > 0 || m_nGroupKept[1] > 0 ? 1 : 0;
        }
        MultExmplSrchSearchUsr(0, Rest(m_nGroupKept[0] + m_nGroupKept[1]));
    }
    MultExmplSrchSwitchAndIndex(Order()[0]);
    m_nKeepList = 0;
}

unsigned long CKTMultiExamSearch::GetAndSearchSum() {
    const int saved = m_nCurGroup;
    unsigned long n = 0;
    for (int g = 0; g < 3; ++g) {
        m_pCurIndex = m_pIndexes[g];
        n += static_cast<unsigned long>(andMaskSumEx());
    }
    m_pCurIndex = m_pIndexes[saved];
    return n;
}

// ---- The walk ----

int CKTMultiExamSearch::MultExmplSrchRectIsEqual(const tagEntryInfo* a, const tagEntryInfo* b) {
    return a->dwSearchNo == b->dwSearchNo && a->dwEntryNo == b->dwEntryNo &&
                   a->wDictID == b->wDictID && a->wLineOffset2 == b->wLineOffset2 &&
                   a->wLineOffset == b->wLineOffset
               ? 1
               : 0;
}

int CKTMultiExamSearch::MultExmplSrchAndGetSegNoByPhNo(long n) const {
    for (int i = 0; i < m_UserSort.bCount; ++i)
        if (long(m_UserSort.Seg[i][0]) <= n && n <= long(m_UserSort.Seg[i][1]))
            return i;
    return -1;
}

bool CKTMultiExamSearch::GroupHasResults(int g) {
    if (g < 0 || g > 2 || !m_nGroupFound[g])
        return false;
    return g != 1 || ExistSDCard() == 1;
}

int CKTMultiExamSearch::GroupOfRecord(const tagEntryInfo& r) {
    if (m_pProject && m_pProject->IsUserCustomDictID(r.wDictID))
        return 2;
    const int card = m_pProject ? m_pProject->IsSDCardDict(r.wDictID) : 0;
    if (card == 1)
        return 1;
    return card == 0 ? 0 : -1;
}

int CKTMultiExamSearch::MulExmSrchAndSwitchIndexByRect(const tagEntryInfo* record) {
    if (record->dwSearchNo == kNone) {
        const int g = NextGroupWithResults(-1, true);
        if (g < 0)
            return 1;
        MultExmplSrchSwitchAndIndex(g);
        return 0;
    }
    const int g = GroupOfRecord(*record);
    if (g >= 0)
        MultExmplSrchSwitchAndIndex(g);
    return 0;
}

bool CKTMultiExamSearch::GroupStep(int g, const tagEntryInfo& from, bool forward,
                                   tagEntryInfo* out) {
    if (!GroupHasResults(g))
        return false;
    MultExmplSrchSwitchAndIndex(g);
    tagEntryInfo origin = from;
    if (Walk(m_pIndexes[g], out, &origin, 1, forward) != 1)
        return false;
    ClearFirstLast(out);
    return true;
}

int CKTMultiExamSearch::NextGroupWithResults(int g, bool forward) {
    const std::vector<int> order = Order();
    // g = -1: from before the first group (forward) or after the last (backward).
    int i = -1;
    if (g >= 0) {
        const auto at = std::find(order.begin(), order.end(), g);
        if (at == order.end())
            return -1;
        i = int(at - order.begin());
    } else if (!forward) {
        i = int(order.size());
    }
    for (i += forward ? 1 : -1; i >= 0 && i < int(order.size()); i += forward ? 1 : -1)
        if (GroupHasResults(order[std::size_t(i)]))
            return order[std::size_t(i)];
    return -1;
}

int CKTMultiExamSearch::HaveAdjacentRecord(tagEntryInfo* record, bool forward) {
    const int g = GroupOfRecord(*record);
    if (g < 0)
        return 0;
    tagEntryInfo probe;
    if (GroupStep(g, *record, forward, &probe))
        return 1;
    // The walk leaves group g (forward: its last record is remembered) and goes on at the start
    // (or end) of the adjacent group of the order that has results.
    if (forward)
        m_GroupRecords[3 + g] = *record;
    const int next = NextGroupWithResults(g, forward);
    if (next < 0)
        return 0;
    MultExmplSrchSwitchAndIndex(next);
    record->dwSearchNo = kNone;
    return 1;
}

int CKTMultiExamSearch::MultExmplSrchnorHaveNextRecord(tagEntryInfo* record) {
    return HaveAdjacentRecord(record, true);
}

int CKTMultiExamSearch::MultExmplSrchnorHavePrevRecord(tagEntryInfo* record) {
    return HaveAdjacentRecord(record, false);
}

void CKTMultiExamSearch::MarkEnds(tagEntryInfo* r) {
    tagEntryInfo a = *r, b = *r;
    const int saved = m_nCurGroup;
    if (!MultExmplSrchnorHaveNextRecord(&a)) {
        r->dwFlags |= KTENTRY_LAST;
        r->dwFlags &= ~KTENTRY_RESULT;
    }
    if (!MultExmplSrchnorHavePrevRecord(&b)) {
        r->dwFlags |= KTENTRY_FIRST;
        r->dwFlags &= ~KTENTRY_RESULT;
    }
    MultExmplSrchSwitchAndIndex(saved);
}

unsigned long CKTMultiExamSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                                unsigned short count) {
    if (!out || !from || count == 0)
        return 0;
    tagEntryInfo rec;
    if (from->dwSearchNo == kNone) {
        if (MulExmSrchAndSwitchIndexByRect(from) == 1)
            return 0;
        rec = m_GroupRecords[m_nCurGroup];
    } else {
        tagEntryInfo at = *from;
        if (!MultExmplSrchnorHaveNextRecord(&at))
            return 0;
        if (at.dwSearchNo == kNone)
            rec = m_GroupRecords[m_nCurGroup]; // the next group's first record
        else if (!GroupStep(m_nCurGroup, at, true, &rec))
            return 0;
    }
    ClearFirstLast(&rec);
    MarkEnds(&rec);
    *out = rec;
    return 1;
}

unsigned long CKTMultiExamSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                                unsigned short count) {
    if (!out || !from || count == 0)
        return 0;
    tagEntryInfo rec;
    int g = -1;
    tagEntryInfo at = *from;
    if (from->dwSearchNo == kNone) {
        // From the end: the last group of the order with results.
        g = NextGroupWithResults(-1, false);
        if (g < 0)
            return 0;
    } else {
        if (!MultExmplSrchnorHavePrevRecord(&at))
            return 0;
        g = m_nCurGroup;
    }
    // A search number of -1: the last record of group g (walked back from its end).
    if (!GroupStep(g, at, false, &rec) || rec.dwSearchNo == kNone)
        return 0;
    if (at.dwSearchNo == kNone)
        m_GroupRecords[3 + g] = rec;
    ClearFirstLast(&rec);
    MarkEnds(&rec);
    *out = rec;
    return 1;
}
