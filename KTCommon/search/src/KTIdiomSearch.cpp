// CKTIdiomSearch: the idioms and phrases of one entry.
//
// Mode 1: the phrase index is the dictionary's example index of language 1;
// its records (entry number, line offset) are sorted by entry number. The
// search takes the run of records of the entry's dictionary (the whole index,
// or the dictionary's run in a multi-index file), finds the first record whose
// entry number is not below the entry's by halving, and keeps the records of
// the entry from there (at most 1,000). An empty run (no records, or a
// dictionary the file does not hold) finds nothing.
//
// Kanji mode: the kanji phrase index holds an entry table of records {entry
// number, first phrase pointer} sorted by entry number, a last record ending
// the pointers, and a table that turns a phrase pointer into the phrase's
// entry number (plain nibbles, segment/offset or step coding).
#include "KTCommon/KTIdiomSearch.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearchComm.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

namespace {

using ktsearch::kFail;
using ktsearch::Le16;
using ktsearch::Le32;

// Each phrase result's flags are built from this base. ResultFlags keeps its low byte 0x10 for
// every result, which is what separates phrase records from kanji records (0x20). For example, the
// first phrase result gets 0x1410, the last gets 0x0810, and any other keeps 0x1010.
constexpr DWORD kFlagPhrase = 0x1010;
constexpr DWORD kFlagKanji = 0x1020;
// A from record with this line offset means "before the first result": FindResult returns -1 for
// it, so GetNextRecord starts at result 0.
constexpr WORD kBeforeFirstLine = 0xFFFF;
/// Most results of one entry's phrases (mode 1).
constexpr DWORD kMaxPhrases = 1000;
/// Most kanji phrase results: the count is 16-bit.
constexpr DWORD kMaxKanjiPhrases = 0xFFFF;

/// The flags of result i of n: the first result gets the first mark (0x400 added, 0x1000 kept),
/// else the last gets the last mark in place of 0x1000.
DWORD ResultFlags(DWORD base, long i, long n) {
    // The first test wins, so a single result (n = 1) gets only the first mark, never the last
    // mark.
    if (i == 0)
        return (base & 0xFF) | 0x1400;
    if (i == n - 1)
        return (base & 0xFF) | 0x0800;
    return base;
}

} // namespace

// One object is shared by every caller. A later call passing a project rebinds it only while it
// holds no project; otherwise it stays bound to its first project.
CKTIdiomSearch* CKTIdiomSearch::GetDefautObject(CKTProject* project) {
    static CKTIdiomSearch object(project);
    if (!object.m_pProject && project) {
        object.m_pProject = project;
        object.m_pMng = CDataMng::GetDefaultObject(project);
        object.m_pComm = CKTSearchComm::GetDefaultObject(project);
    }
    return &object;
}

// With a null project the default project is used, and the data manager and common search object
// are taken from that chosen project.
CKTIdiomSearch::CKTIdiomSearch(CKTProject* project)
    : m_pProject(project ? project : CKTProject::GetDefaultObject()),
      m_pMng(CDataMng::GetDefaultObject(m_pProject)),
      m_pComm(CKTSearchComm::GetDefaultObject(m_pProject)) {
    KTEntryInfoSetNull(&m_Request.Entry);
}

// A null request keeps the previous request; the results are cleared either way, so StartSearch
// must follow before records are read.
void CKTIdiomSearch::InitSearch(tagIdiomSearchInfo* request) {
    m_First.clear();
    m_Second.clear();
    m_wCount = 0;
    if (request)
        m_Request = *request;
}

// The mode is not used. The method builds an example-index request (kind 15, language 1, no search
// numbers) for the entry's dictionary and copies the phrase header and each listed dictionary's
// example count. It returns 1 on success and -1 when the index cannot be mapped.
int CKTIdiomSearch::GetIdiomInfo(const tagEntryInfo* entry, BYTE mode, tagPhsInfo* phs,
                                 tagSumInfo* sum) {
    (void)mode;
    tagNormalSearchInfo r{};
    r.wDictID = entry->wDictID;
    r.bSearchKind = 15;
    r.bInputLang = 1;
    r.wSearchNo = 0xFFFF;
    r.wInflectSearchNo = 0xFFFF;
    tagAndIndexHeader x;
    if (m_pComm->AndCreateDataMap(&r, &x) != 1)
        return -1;
    *phs = x.Phs;
    *sum = tagSumInfo{};
    sum->bMultiIndex = x.bMultiIndex;
    sum->bDictCount = x.bListedDicts;
    for (int k = 0; k < x.bListedDicts; ++k) {
        sum->wDictIDs[k] = x.wDictIDs[k];
        sum->dwCounts[k] = x.dwDictExamples[k];
    }
    return 1;
}

// Outside mode 1, m_First receives the entry numbers of the entry's kanji phrases. In mode 1,
// m_First holds each record's line offset and m_Second holds its record number.
void CKTIdiomSearch::StartSearch() {
    m_First.clear();
    m_Second.clear();
    m_wCount = 0;
    const tagEntryInfo& e = m_Request.Entry;
    if (m_Request.bMode != 1) {
        // The common buffer is used both ways: slot 0 carries the entry number in, and the same
        // slots receive the phrases' entry numbers out.
        DWORD* values = reinterpret_cast<DWORD*>(m_gucCommonBuff);
        values[0] = e.dwEntryNo;
        const int n = kjGetPhrasesEntryNo(e.wDictID, values, kMaxKanjiPhrases);
        m_First.assign(values, values + n);
        m_wCount = static_cast<WORD>(n);
        return;
    }
    if (GetIdiomInfo(&e, 1, &m_Phs, &m_Sum) != 1)
        return;
    // The run of records of the entry's dictionary; an empty run is no run.
    std::int64_t lo = 0, hi = std::int64_t(m_Phs.dwTotal) - 1;
    // hi starts at -1, so a dictionary the file does not list yields an empty run. Example: counts
    // {5, 3} with the entry's dictionary second gives lo = 5 and hi = min(8, total) - 1 = 7.
    if (m_Sum.bMultiIndex) {
        hi = -1;
        std::int64_t before = 0;
        for (int k = 0; k < m_Sum.bDictCount; ++k) {
            if (m_Sum.wDictIDs[k] == e.wDictID) {
                lo = before;
                hi = std::min<std::int64_t>(before + m_Sum.dwCounts[k], m_Phs.dwTotal) - 1;
                break;
            }
            before += m_Sum.dwCounts[k];
        }
    }
    if (hi < lo)
        return;
    // The first record whose entry number is not below the entry's.
    std::int64_t a = lo, b = hi + 1;
    // This is a lower-bound search over [lo, hi + 1). With lo = 5 and hi = 7 it ends at the first
    // record in 5..7 whose entry number is at least the entry's, or at 8 if there is none.
    while (a < b) {
        const std::int64_t mid = a + (b - a) / 2;
        const DWORD n =
            m_pComm->andGetEntryNoByPhNo(static_cast<DWORD>(mid), nullptr, nullptr, &m_Phs);
        // A failed read ends the search with no results, since m_wCount is still 0.
        if (n == kFail)
            return;
        if (n < e.dwEntryNo)
            a = mid + 1;
        else
            b = mid;
    }
    // Only the consecutive records carrying exactly the entry's number are kept; the first
    // different number ends the run.
    for (std::int64_t k = a; k <= hi && m_First.size() < kMaxPhrases; ++k) {
        WORD line = 0;
        const DWORD n = m_pComm->andGetEntryNoByPhNo(static_cast<DWORD>(k), &line, nullptr, &m_Phs);
        if (n != e.dwEntryNo)
            break;
        m_First.push_back(line);
        m_Second.push_back(static_cast<DWORD>(k));
    }
    m_wCount = static_cast<WORD>(m_First.size());
}

// The method returns the index of the from record, -1 for "before the first", or m_wCount when
// from matches no result. With duplicate keys, the first match wins.
long CKTIdiomSearch::FindResult(const tagEntryInfo* from, bool kanji) const {
    if (!from)
        return -1;
    if (kanji) {
        // A record delivered here holds the result in its search number; its entry number is the
        // request's. The empty record starts before the first result.
        if (from->dwEntryNo == kFail || from->dwSearchNo == kFail)
            return -1;
        // Kanji records are matched by their search number, which MakeRecord fills from m_First.
        for (long i = 0; i < m_wCount; ++i)
            if (m_First[i] == from->dwSearchNo)
                return i;
        return m_wCount;
    }
    if (from->wLineOffset == kBeforeFirstLine)
        return -1;
    // Only the low 16 bits of each stored line offset are compared, the same width MakeRecord
    // writes.
    for (long i = 0; i < m_wCount; ++i)
        if (static_cast<WORD>(m_First[i]) == from->wLineOffset)
            return i;
    return m_wCount;
}

// Every result starts as a copy of the requested entry, so fields not overwritten here keep the
// request's values.
void CKTIdiomSearch::MakeRecord(long i, bool kanji, tagEntryInfo* out) const {
    *out = m_Request.Entry;
    if (kanji) {
        // The phrase's entry number travels in the search number; the line offsets are set to
        // fixed values.
        out->dwSearchNo = m_First[i];
        out->wLineOffset = 0;
        out->wLineOffset2 = 0xFFFF;
        out->dwFlags = ResultFlags(kFlagKanji, i, m_wCount);
    } else {
        out->wLineOffset = static_cast<WORD>(m_First[i]);
        out->dwSearchNo = m_Second[i];
        out->dwFlags = ResultFlags(kFlagPhrase, i, m_wCount);
    }
}

// A null out still counts the records that would be written. When from is the last result or is
// not found, nothing follows, and with no results -1 >= -1 also returns 0.
unsigned long CKTIdiomSearch::GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                            unsigned short count) {
    if (m_Request.bMode != 1)
        return kwGetNextRecord(out, from, count);
    const long at = FindResult(from, false);
    if (at >= m_wCount - 1)
        return 0;
    unsigned long n = 0;
    for (long i = at + 1; i < m_wCount && n < count; ++i, ++n)
        if (out)
            MakeRecord(i, false, &out[n]);
    return n;
}

// Records are written nearest first, that is, in descending order. Both "before the first" and an
// unknown from start at the last result.
unsigned long CKTIdiomSearch::GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                            unsigned short count) {
    if (m_Request.bMode != 1)
        return kwGetPrevRecord(out, from, count);
    long at = FindResult(from, false);
    if (at < 0)
        at = m_wCount;
    unsigned long n = 0;
    for (long i = at - 1; i >= 0 && n < count; --i, ++n)
        if (out)
            MakeRecord(i, false, &out[n]);
    return n;
}

// This is the same walk as GetNextRecord, but from and the results are matched by search number.
unsigned long CKTIdiomSearch::kwGetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                              unsigned short count) {
    const long at = FindResult(from, true);
    if (at >= m_wCount - 1)
        return 0;
    unsigned long n = 0;
    for (long i = at + 1; i < m_wCount && n < count; ++i, ++n)
        if (out)
            MakeRecord(i, true, &out[n]);
    return n;
}

// This is the same walk as GetPrevRecord, keyed by search number; a from holding kFail starts at
// the last result.
unsigned long CKTIdiomSearch::kwGetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                              unsigned short count) {
    long at = FindResult(from, true);
    if (at < 0)
        at = m_wCount;
    unsigned long n = 0;
    for (long i = at - 1; i >= 0 && n < count; --i, ++n)
        if (out)
            MakeRecord(i, true, &out[n]);
    return n;
}

// ---- Kanji phrase index ----

bool CKTIdiomSearch::ReadNibbles(WORD fileNo, DWORD addr, std::uint64_t pos, int w, DWORD* value) {
    if (w < 1 || w > 8)
        return false;
    // pos counts nibbles from addr. For example, pos = 5 and w = 4 read bytes addr+2..addr+4,
    // starting at nibble 1 of the first byte. At most 5 bytes are ever needed, which fits the
    // 6-byte buffer.
    const std::uint64_t first = addr + pos / 2, last = addr + (pos + w - 1) / 2;
    BYTE bytes[6];
    if (last >= kFail || !m_pComm->ReadFileBytes(fileNo, static_cast<DWORD>(first), bytes,
                                                 static_cast<DWORD>(last - first + 1)))
        return false;
    *value = CKTSearchComm::GetNibbleDataEx(bytes, static_cast<DWORD>(pos & 1), w);
    return true;
}

// The offset table holds one entry per non-empty directory slot, in order, so seen indexes it.
// With kinds {A, empty, K}, K uses offset entry 1. The function returns 0 on any read failure, a
// failed check, or when the kind is absent.
DWORD CKTIdiomSearch::GetKanjiIndexAddr(WORD fileNo, WORD kind, int slots, bool anySlot) {
    using namespace kt::hwindex;
    const DWORD container = m_pMng->GetIndexAddr(fileNo);
    BYTE d[kDirBytes];
    if (fileNo == 0xFFFF || container == kFail ||
        !m_pComm->ReadFileBytes(fileNo, container, d, kDirBytes))
        return 0;
    int seen = 0;
    for (int slot = 0; slot < slots; ++slot) {
        const WORD code = Le16(d + kDirKinds + 2 * slot);
        if (code == kEmptySlot)
            continue;
        if (code == kind) {
            BYTE off[4], head[5];
            if (!m_pComm->ReadFileBytes(fileNo, container + kDirOffsets + 4 * seen, off, 4))
                return 0;
            const std::uint64_t addr = std::uint64_t(container) + Le32(off);
            if (addr >= kFail || !m_pComm->ReadFileBytes(fileNo, static_cast<DWORD>(addr), head, 5))
                return 0;
            // The target's head must name the slot (unless anySlot is set), have a nonzero byte 2,
            // and repeat the kind.
            const bool valid =
                (anySlot || Le16(head) == slot) && head[2] != 0 && Le16(head + 3) == kind;
            return valid ? static_cast<DWORD>(addr) : 0;
        }
        ++seen;
    }
    return 0;
}

int CKTIdiomSearch::KjSetDictIndexData(WORD dictionary) {
    using namespace kt::kjphrase;
    // The index is reset first, so any failure below leaves no kanji index selected, and
    // kjSetDictData will retry next time.
    m_Kanji = tagKanjiPhrase{};
    m_wKanjiFileNo = 0xFFFF;
    if (!m_pProject || !m_pProject->GetFileCacheApp())
        return 0;
    const WORD fileNo = m_pProject->GetFileCacheApp()->FileID2No(dictionary);
    CKTDictionary* dict =
        m_pProject->GetDictionaryApp() ? m_pProject->GetDictionaryByDictID(dictionary) : nullptr;
    const bool pinyin = dict && dict->IsPinyinSearch();
    const DWORD addr = pinyin
                           ? GetKanjiIndexAddr(fileNo, kt::exindex::kKindKanjiPhrasePinyin, 4, true)
                           : GetKanjiIndexAddr(fileNo, kt::exindex::kKindKanjiPhrase, 3);
    if (!addr)
        return 0;
    std::vector<BYTE> h(kHeaderBytes);
    if (!m_pComm->ReadFileBytes(fileNo, addr, h.data(), kHeaderBytes))
        return 0;
    // The required marks must be set, and a header flagged as pinyin is refused for a dictionary
    // without pinyin search.
    if (h[kMark2] == 0 || h[kMark12] == 0 || h[kMark15] == 0 || (h[kPinyin] != 0 && !pinyin))
        return 0;
    tagKanjiPhrase k;
    k.bPlainNibs = h[kPlainNibs];
    k.bEntryNibs = h[kEntryNibs];
    k.bPtrNibs = h[kPtrNibs];
    k.bTableKind = h[kTableKind];
    std::memcpy(k.bSegParams, h.data() + kSegParams, 4);
    // Header offsets are relative to the index start; a sum reaching kFail becomes kFail.
    auto abs = [&](DWORD off) {
        const std::uint64_t a = std::uint64_t(addr) + Le32(h.data() + off);
        return a >= kFail ? kFail : static_cast<DWORD>(a);
    };
    k.dwEntryTableAddr = abs(kEntryTableOff);
    const DWORD size = Le32(h.data() + kEntryTableSize);
    k.dwPlainAddr = abs(kPlainOff);
    k.dwScheme1 = abs(kScheme1Off);
    k.dwScheme2 = abs(kScheme2Off);
    const int ab = k.bEntryNibs + k.bPtrNibs;
    if (k.bEntryNibs < 1 || k.bEntryNibs > 8 || k.bPtrNibs < 1 || k.bPtrNibs > 8 ||
        (k.bTableKind != 1 && k.bTableKind != 2 && (k.bPlainNibs < 1 || k.bPlainNibs > 8)) ||
        k.dwEntryTableAddr == kFail ||
        std::uint64_t(k.dwEntryTableAddr) + size > m_pMng->FileSize(fileNo))
        return 0;
    // The last record only ends the pointers, so it is not searchable. For example, 30 bytes with
    // ab = 6 gives 10 records, and 9 of them are searchable.
    const std::uint64_t records = std::uint64_t(size) * 2 / ab;
    if (records < 1)
        return 0;
    k.dwRecords = static_cast<DWORD>(records - 1);
    m_Kanji = k;
    m_wKanjiFileNo = fileNo;
    return 1;
}

int CKTIdiomSearch::kjSetDictData(WORD dictionary) {
    // The cached index is reused only when it loaded successfully for this same dictionary.
    if (dictionary == m_wKanjiDict && m_wKanjiFileNo != 0xFFFF)
        return 1;
    m_wKanjiDict = dictionary;
    return KjSetDictIndexData(dictionary);
}

DWORD CKTIdiomSearch::kjGetPhrQzEntryNoById(DWORD record) {
    DWORD v = kFail;
    // The bound allows record dwRecords, the ending record, to be read.
    if (record > m_Kanji.dwRecords ||
        !ReadNibbles(m_wKanjiFileNo, m_Kanji.dwEntryTableAddr,
                     std::uint64_t(record) * (m_Kanji.bEntryNibs + m_Kanji.bPtrNibs),
                     m_Kanji.bEntryNibs, &v))
        return kFail;
    return v;
}

long CKTIdiomSearch::kjGetPniIdbyQzEntryNo(DWORD entry) {
    // This is an exact-match halving search over the sorted entry numbers, excluding the ending
    // record. A miss or a read failure gives -1.
    long lo = 0, hi = static_cast<long>(m_Kanji.dwRecords) - 1;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const DWORD v = kjGetPhrQzEntryNoById(static_cast<DWORD>(mid));
        if (v == kFail)
            return -1;
        if (v == entry)
            return mid;
        if (v < entry)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

bool CKTIdiomSearch::kjGetPhrPtrAndNumByPniId(DWORD record, DWORD* first, DWORD* count) {
    const int ab = m_Kanji.bEntryNibs + m_Kanji.bPtrNibs;
    DWORD p = 0, next = 0;
    // Record + 1 always exists because record < dwRecords. A count of 0 results when the pointers
    // do not increase.
    if (record >= m_Kanji.dwRecords ||
        !ReadNibbles(m_wKanjiFileNo, m_Kanji.dwEntryTableAddr,
                     std::uint64_t(record) * ab + m_Kanji.bEntryNibs, m_Kanji.bPtrNibs, &p) ||
        !ReadNibbles(m_wKanjiFileNo, m_Kanji.dwEntryTableAddr,
                     std::uint64_t(record + 1) * ab + m_Kanji.bEntryNibs, m_Kanji.bPtrNibs, &next))
        return false;
    *first = p;
    *count = next > p ? next - p : 0;
    return true;
}

DWORD CKTIdiomSearch::kjGetEntryNoBySearNo(DWORD pointer, const tagKanjiPhrase* k) {
    // Table kind 2 uses step coding, kind 1 uses segment/offset coding with the header's four
    // parameters, and any other kind reads plain nibbles at pointer × width.
    if (k->bTableKind == 2)
        return m_pMng->Y_Step_Unpack(m_wKanjiFileNo, pointer, k->dwScheme1, k->dwScheme2);
    if (k->bTableKind == 1) {
        const IdxData t{0,
                        0,
                        k->dwScheme1,
                        k->dwScheme2,
                        k->bSegParams[0],
                        k->bSegParams[1],
                        k->bSegParams[2],
                        k->bSegParams[3]};
        return m_pMng->Segment_Offset_UnPack(m_wKanjiFileNo, pointer, &t);
    }
    DWORD v = kFail;
    if (!ReadNibbles(m_wKanjiFileNo, k->dwPlainAddr, std::uint64_t(pointer) * k->bPlainNibs,
                     k->bPlainNibs, &v))
        return kFail;
    return v;
}

// The entry number comes in through values[0] and is overwritten by the results; 0 is returned
// when the index or the entry is not found.
int CKTIdiomSearch::kjGetPhrasesEntryNo(WORD dictionary, DWORD* values, DWORD limit) {
    (void)limit; // every phrase of the entry is written
    if (kjSetDictData(dictionary) != 1)
        return 0;
    const long record = kjGetPniIdbyQzEntryNo(values[0]);
    DWORD first = 0, count = 0;
    if (record < 0 || !kjGetPhrPtrAndNumByPniId(static_cast<DWORD>(record), &first, &count))
        return 0;
    // The shared buffer and the 16-bit result count bound what is kept.
    count = std::min<DWORD>({count, kMaxKanjiPhrases, DWORD(kCommonBuffBytes / sizeof(DWORD))});
    DWORD n = 0;
    for (; n < count; ++n) {
        const DWORD v = kjGetEntryNoBySearNo(first + n, &m_Kanji);
        // The first unreadable pointer stops the list, and the count read so far is returned.
        if (v == kFail)
            break;
        values[n] = v;
    }
    return static_cast<int>(n);
}
