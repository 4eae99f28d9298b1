// The result-list model. The cache is a double-ended queue of units in index
// order: fetches extend it at the back (GetNextLine) or the front
// (GetPrevLine) with the search's next or previous record, and CheckCacheSize
// then drops units from the other end so that at most 120 are held. The line
// count only grows: a line fetched again after it was dropped keeps its
// index, and a line fetched in front of line 0 shifts every index up by one.
//
// Columns are built when a line is fetched (a restored line: when it is first
// drawn). A line whose text cannot be read (its entry's data is damaged) is not
// taken: the fetch fails there as at the end of the results, so a search whose
// best line cannot be read has no list, and the model says so (IsReadFailed).
// Drawing honours the colour marks and style codes inside a column
// (TextOutput, DrawColorText).
//
// A search the jump history has deleted is never used again: the model asks
// the history before it fetches from its search or re-binds a saved one, and
// takes the project's active search in place of a deleted saved one.
#include "KTCommon/KTListViewDataMng.h"

#include "KTCommon/Canvas.h"
#include "KTCommon/DictSeams.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTColorMark.h"
#include "KTCommon/KTHistory.h"
#include "KTCommon/KTListString.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSpellChkSearch.h"
#include "KTCommon/UserSetting.h"
#include "platform/utf.h"

#include <cstdio>
#include <cstring>

namespace {

// The bit in an entry's dwFlags that marks a hint line. In the spell-check kinds such a line gets
// one hint column, and IsValidLine reports it as not a valid line.
constexpr DWORD kHintFlag = 0x400000;
// The room, in codes, of each column buffer that CheckOneListData reads. The last slot is forced
// to 0, so a column never runs past it.
constexpr unsigned kColumnRoom = CKTListString::kLineRoom;

/// The columns each list kind builds: how many, and where the card mark, the icon string
/// and the list string go (-1: none).
struct TColumns {
    // How many of a unit's columns the kind uses. ColumnCount takes this value.
    BYTE count;
    // Column indexes for the card mark, the icon string and the list string. -1 leaves that part
    // out, and a column named by none of them stays empty.
    int card, icon, list;
};
// Indexed by m_ListKind. Kind 3, for example, uses four columns: column 0 stays empty, the card
// mark goes to 1, the icon to 2 and the list string to 3. ColumnEdges gives column 0 no edge, so
// it is never drawn.
constexpr TColumns kColumns[6] = {{1, -1, -1, 0}, {3, 0, 1, 2},  {2, -1, 0, 1},
                                  {4, 1, 2, 3},   {3, -1, 1, 2}, {2, -1, -1, 1}};

// Kinds 3 to 5 are the ones InitObject maps spell-check searches to (kSpell). Only these kinds
// treat flagged records as hint lines.
bool IsHintKind(WORD kind) {
    return kind >= 3 && kind <= 5;
}

} // namespace

// Both end flags start at 1, so every fetch refuses until InitListData or RestoreHistory sets up a
// window.
CKTListViewDataMng::CKTListViewDataMng(CKTProject* project)
    : m_DictID(0xFFFF), m_ListKind(0), m_ListState(0), m_pSearch(nullptr), m_pDictionary(nullptr),
      m_pProject(project), m_LineCount(0), m_FirstLine(0), m_LastLine(0), m_bAtEnd(1),
      m_bAtBegin(1) {}

CKTListViewDataMng::~CKTListViewDataMng() {
    // Deletes every cached unit.
    EmptySelf();
}

bool CKTListViewDataMng::SoftState() const {
    // A nonzero soft exception state makes fetches, validity checks and page drawing stop early.
    return m_pProject && m_pProject->GetSoftExceptionState() != 0;
}

// ---- Binding and the first window ---------------------------------------------------------

void CKTListViewDataMng::InitObject(unsigned short dictID, CKTSearch* search) {
    // Rebinding always starts from an empty cache and a cleared read fault.
    EmptySelf();
    m_bReadFailed = 0;
    m_ReadFault.clear();
    KTSoftGuard(m_pProject, 0, [&] {
        m_DictID = dictID;
        m_pDictionary = m_pProject ? m_pProject->GetActivedDict() : nullptr;
        const bool spell = m_pProject && m_pProject->IsSplChkSearch();
        WORD kind = 0;
        if (m_pDictionary) {
            // The dictionary's multi-search value 2 gives kind 1. Value 3, or an icon display
            // setting of 1, gives kind 2. Anything else gives kind 0.
            const BYTE multi = m_pDictionary->GetIsMultiSearch();
            if (multi == 2)
                kind = 1;
            else if (multi == 3 || m_pDictionary->GetDisplayIcon() == 1)
                kind = 2;
        }
        static const WORD kSpell[3] = {5, 3, 4};
        // A spell-check search maps 0→5, 1→3 and 2→4. A multi-search-2 dictionary under spell
        // check therefore gets kind 3, with four columns.
        m_ListKind = spell ? kSpell[kind] : kind;
        // State 0 means no list. Only OnSearchEnd sets state 1, which InitListData requires.
        m_ListState = 0;
        m_pSearch = search;
        return 0;
    });
}

unsigned long CKTListViewDataMng::OnSearchEnd(int* pFirstRow, int* pCount, int nPageLines) {
    int first = 0, count = 0;
    // Null out-pointers are pointed at locals, so every later write through them needs no check.
    if (!pFirstRow)
        pFirstRow = &first;
    if (!pCount)
        pCount = &count;
    EmptySelf();
    // InitListData builds nothing unless the state is 1.
    m_ListState = 1;
    const int ok = KTSoftGuard(m_pProject, 0, [&] {
        // In a soft exception state the search counts as done, with an empty list.
        if (SoftState()) {
            *pCount = 0;
            *pFirstRow = 0;
            return 1;
        }
        if (m_pDictionary) {
            const BYTE type = m_pDictionary->GetSearchType();
            // Only search types 2, 3, 4 and 6 publish the AND-search sum to the project.
            if ((type == 2 || type == 3 || type == 4 || type == 6) && m_pSearch)
                m_pProject->SetAndSearchCount(static_cast<int>(m_pSearch->GetAndSearchSum()));
        }
        InitListData(pFirstRow, pCount, nPageLines);
        return 1;
    });
    // When the guarded block reports failure, the outputs are zeroed so the caller never sees a
    // half-built count.
    if (!ok) {
        *pCount = 0;
        *pFirstRow = 0;
    }
    return static_cast<unsigned long>(*pCount);
}

TKTListUnit* CKTListViewDataMng::NewUnit(tagEntryInfo* record) {
    // The unit's columns are not built yet (Built 0). CheckOneListData builds them on first use.
    auto* unit = new TKTListUnit;
    GetOneListData(unit, record);
    return unit;
}

TKTListUnit* CKTListViewDataMng::NewReadUnit(tagEntryInfo* record) {
    TKTListUnit* unit = NewUnit(record);
    // Columns are built at once, so a line that cannot be read is caught before it joins the
    // cache.
    CheckOneListData(unit);
    if (unit->Built == kUnreadable) {
        m_bReadFailed = 1;
        std::string file = "the data file";
        // The fault names the data file only when FileNo indexes a file the cache holds. Otherwise
        // it uses the generic wording.
        if (CKTFileCache* files = m_pProject ? m_pProject->GetFileCacheApp() : nullptr;
            files && unit->FileNo < files->GetFileTotal())
            file = plat::Utf16ToUtf8(files->GetFileUnit(unit->FileNo)->m_strFileName);
        char where[80];
        // snprintf truncates a message longer than the buffer instead of overrunning it.
        std::snprintf(where, sizeof where, ": the list line of entry %lu cannot be read",
                      static_cast<unsigned long>(unit->EntryInfo.dwEntryNo));
        m_ReadFault = file + where;
        if (m_pProject)
            m_pProject->AddDataFault(m_DictID, m_ReadFault);
        // The unit is freed here. A null return is how callers learn the list ends at this record.
        delete unit;
        return nullptr;
    }
    return unit;
}

void CKTListViewDataMng::GetOneListData(TKTListUnit* unit, tagEntryInfo* record) {
    // The record is copied into the unit, so the unit does not depend on the caller's record
    // afterwards.
    std::memcpy(&unit->EntryInfo, record, sizeof(tagEntryInfo));
    // Without a file cache, FileNo is 0xFFFF, which the list-string code treats as "no file".
    unit->FileNo = m_pProject && m_pProject->GetFileCacheApp()
                       ? m_pProject->FileID2No(record->wDictID)
                       : static_cast<WORD>(0xFFFF);
    unit->Built = 0;
}

int CKTListViewDataMng::InitListData(int* pFirstRow, int* pCount, int nPageLines) {
    m_bReadFailed = 0;
    m_ReadFault.clear();
    // Counters and end flags are reset before any early return, so a refused call leaves an empty,
    // closed list.
    m_LineCount = m_FirstLine = m_LastLine = 0;
    m_bAtBegin = 1;
    m_bAtEnd = 1;
    if (pFirstRow && pCount)
        *pFirstRow = *pCount = 0;
    if (m_ListState != 1 || SoftState() || !m_pSearch)
        return 0;
    tagEntryInfo from, first;
    KTEntryInfoSetNull(&from);
    KTEntryInfoSetNull(&first);
    // A null "from" entry asks the search for its first (best) record. None means no list at all.
    if (m_pSearch->GetNextRecord(&first, &from, 1) == 0) {
        m_ListState = 0;
        return 0;
    }
    // A record whose line cannot be read ends the list there, as a failed fetch does; when
    // that is the first record, the search has no list.
    auto append = [&](tagEntryInfo* record) {
        TKTListUnit* unit = NewReadUnit(record);
        if (!unit)
            return false;
        m_Cache.push_back(unit);
        ++m_LineCount;
        DumpTextLineInfo(m_Cache.back());
        return true;
    };
    tagEntryInfo prev;
    bool hasPrev = false;
    // The best record is read before its predecessor. If it cannot be read, nothing has been
    // cached yet.
    TKTListUnit* best = NewReadUnit(&first);
    if (!best) {
        m_ListState = 0;
        return 0;
    }
    // At most one earlier record is held, in front of the best line. When it exists, the best line
    // is index 1 and pFirstRow reports 1.
    if (m_pSearch->GetPrevRecord(&prev, &first, 1) == 1 && append(&prev)) {
        hasPrev = true;
        m_bAtBegin = 0;
    }
    m_Cache.push_back(best);
    ++m_LineCount;
    DumpTextLineInfo(best);
    m_bAtEnd = 0;
    tagEntryInfo current = first, next;
    for (int i = 0; i < nPageLines + 5; ++i) {
        if (i > 0 && !append(&current)) {
            m_bAtEnd = 1;
            break;
        }
        if (m_pSearch->GetNextRecord(&next, &current, 1) != 1) {
            m_bAtEnd = 1;
            break;
        }
        current = next;
    }
    if (!m_bAtEnd && !append(&current))
        m_bAtEnd = 1;
    if (pFirstRow && pCount) {
        *pFirstRow = hasPrev ? 1 : 0;
        *pCount = m_LineCount;
    }
    // After the first fill, the window covers every known line.
    m_FirstLine = 0;
    m_LastLine = m_LineCount - 1;
    return 1;
}

void CKTListViewDataMng::SetListState(unsigned short state) {
    // Any other state keeps the cache. State 0 also drops it.
    m_ListState = static_cast<short>(state);
    if (state == 0)
        EmptySelf();
}

int CKTListViewDataMng::GetItemCount() const {
    return m_LineCount;
}

unsigned short CKTListViewDataMng::GetDictID() {
    return m_DictID;
}

void CKTListViewDataMng::EmptySelf() {
    // The end flags are left as they are. Callers that need them reset set them themselves.
    for (TKTListUnit* unit : m_Cache)
        delete unit;
    m_Cache.clear();
    m_LineCount = m_FirstLine = m_LastLine = 0;
}

// ---- Line fetches -------------------------------------------------------------------------

int CKTListViewDataMng::GetNextLine(int index, int* pAdded, int* pCount) {
    // The public fetches run their _try versions inside KTSoftGuard. IsValidLine passes 1 where
    // the fetches pass 0.
    return KTSoftGuard(m_pProject, 0, [&] { return GetNextLine_try(index, pAdded, pCount); });
}
int CKTListViewDataMng::GetNextPage(int lastIndex, int* pAdded, int* pCount, int nPageLines) {
    return KTSoftGuard(m_pProject, 0,
                       [&] { return GetNextPage_try(lastIndex, pAdded, pCount, nPageLines); });
}
int CKTListViewDataMng::GetPrevLine(int index, int* pAdded, int* pCount) {
    return KTSoftGuard(m_pProject, 0, [&] { return GetPrevLine_try(index, pAdded, pCount); });
}
int CKTListViewDataMng::GetPrevPage(int index, int* pAdded, int* pCount, int nPageLines) {
    return KTSoftGuard(m_pProject, 0,
                       [&] { return GetPrevPage_try(index, pAdded, pCount, nPageLines); });
}
int CKTListViewDataMng::IsValidLine(int index) {
    return KTSoftGuard(m_pProject, 1, [&] { return IsValidLine_try(index); });
}

namespace {

/// Whether the jump history has deleted the search (null counts as deleted).
bool Deleted(CKTProject* project, const CKTSearch* search) {
    // A null search counts as deleted, and without a history nothing counts as deleted. Both
    // follow from the two returns below.
    if (!search)
        return true;
    CKTHistory* history = project ? project->GetHistory() : nullptr;
    return history && history->IsDeletedSearch(search);
}

} // namespace

int CKTListViewDataMng::GetNextLine_try(int, int* pAdded, int* pCount) {
    // The index argument is ignored: the next line always follows the back of the cache.
    if (m_bAtEnd || SoftState() || m_Cache.empty() || Deleted(m_pProject, m_pSearch))
        return 0;
    tagEntryInfo next;
    TKTListUnit* unit = nullptr;
    if (m_pSearch->GetNextRecord(&next, &m_Cache.back()->EntryInfo, 1) != 1 ||
        !(unit = NewReadUnit(&next))) {
        m_bAtEnd = 1;
        return 0;
    }
    m_LastLine += 1;
    if (m_LastLine == m_LineCount)
        m_LineCount += 1; // a line never seen before
    m_Cache.push_back(unit);
    DumpTextLineInfo(m_Cache.back());
    if (pAdded)
        *pAdded = 1;
    if (pCount)
        *pCount = m_LineCount;
    // Appending at the back trims from the front.
    CheckCacheSize(1);
    return 1;
}

int CKTListViewDataMng::GetPrevLine_try(int, int* pAdded, int* pCount) {
    // The previous line always comes before the front unit of the cache, whatever index is given.
    if (m_bAtBegin || m_Cache.empty() || Deleted(m_pProject, m_pSearch))
        return 0;
    tagEntryInfo prev;
    TKTListUnit* unit = nullptr;
    if (m_pSearch->GetPrevRecord(&prev, &m_Cache.front()->EntryInfo, 1) != 1 ||
        !(unit = NewReadUnit(&prev))) {
        m_bAtBegin = 1;
        return 0;
    }
    // m_FirstLine above 0 means the line had been dropped earlier, so it takes back its old index.
    if (m_FirstLine > 0) {
        m_FirstLine -= 1; // a line fetched again
    } else {
        // The new line becomes line 0: every index moves up by one.
        m_LineCount += 1;
        m_LastLine += 1;
    }
    m_Cache.push_front(unit);
    if (pAdded)
        *pAdded = 1;
    if (pCount)
        *pCount = m_LineCount;
    // Prepending trims from the back.
    CheckCacheSize(0);
    return 1;
}

void CKTListViewDataMng::CheckCacheSize(unsigned short appended) {
    if (appended == 1) {
        // Each unit dropped from the front moves m_FirstLine up by one, keeping index =
        // m_FirstLine + position true.
        while (m_Cache.size() > kCacheLines) {
            delete m_Cache.front();
            m_Cache.pop_front();
            m_FirstLine += 1;
        }
        // Lines were dropped in front, so a previous-line fetch can bring them back.
        if (m_FirstLine > 0)
            m_bAtBegin = 0;
    } else {
        // Dropping at the back lowers m_LastLine and reopens the end, since those lines can be
        // fetched again.
        while (m_Cache.size() > kCacheLines) {
            delete m_Cache.back();
            m_Cache.pop_back();
            m_LastLine -= 1;
            m_bAtEnd = 0;
        }
    }
}

int CKTListViewDataMng::GetNextPage_try(int lastIndex, int* pAdded, int* pCount, int nPageLines) {
    if (m_bAtEnd)
        return 0;
    int added = 0, count = 0;
    int calls = 0;
    // Both phases together make at most nPageLines + 2 fetch calls.
    const int limit = nPageLines + 2;
    // Catch-up phase: single fetches until the window reaches lastIndex. These lines are not
    // counted in pAdded.
    while (m_LastLine < lastIndex) {
        ++calls;
        if (!GetNextLine(m_LastLine + 1, &added, &count))
            break;
    }
    // If catch-up used the whole allowance, the call reports 0 even though lines were added.
    if (calls >= limit)
        return 0;
    int step = 0;
    // Example: nPageLines 10, with lastIndex three beyond m_LastLine. Catch-up takes 3 calls,
    // which leaves 9, so pAdded is at most 9.
    while (calls < limit) {
        ++calls;
        if (!GetNextLine(m_LastLine + 1, &added, &count))
            break;
        ++step;
    }
    if (step == 0)
        return 0;
    if (pAdded)
        *pAdded = step;
    if (pCount)
        *pCount = m_LineCount;
    return 1;
}

int CKTListViewDataMng::GetPrevPage_try(int, int* pAdded, int* pCount, int nPageLines) {
    if (m_bAtBegin)
        return 0;
    int added = 0, count = 0;
    int calls = 0;
    const int limit = nPageLines + 2;
    while (m_FirstLine > 0) {
        ++calls;
        if (!GetPrevLine(1, &added, &count))
            break;
    }
    if (calls >= limit)
        return 0;
    int step = 0;
    while (calls < limit) {
        ++calls;
        if (!GetPrevLine(1, &added, &count))
            break;
        ++step;
    }
    if (step == 0)
        return 0;
    if (pAdded)
        *pAdded = step;
    if (pCount)
        *pCount = m_LineCount;
    return 1;
}

// ---- Line access --------------------------------------------------------------------------

TKTListUnit* CKTListViewDataMng::UnitAt(int index) {
    // The index becomes a cache position relative to the window start. With m_FirstLine 30, index
    // 35 is m_Cache[5], and index 29 is outside the window and gives null.
    const long at = static_cast<long>(index) - m_FirstLine;
    if (at < 0 || static_cast<std::size_t>(at) >= m_Cache.size())
        return nullptr;
    return m_Cache[static_cast<std::size_t>(at)];
}

tagEntryInfo* CKTListViewDataMng::GetEntryInfo(int index) {
    TKTListUnit* unit = UnitAt(index);
    return unit ? &unit->EntryInfo : nullptr;
}

int CKTListViewDataMng::IsValidLine_try(int index) {
    // During a soft exception every line reports valid.
    if (SoftState())
        return 1;
    TKTListUnit* unit = UnitAt(index);
    if (!unit)
        return 0;
    // A hint line is held but is not a valid entry line.
    return (unit->EntryInfo.dwFlags & kHintFlag) ? 0 : 1;
}

const TKTListUnit* CKTListViewDataMng::GetBuiltUnit(int index) {
    TKTListUnit* unit = UnitAt(index);
    // A restored unit is built here on first access. An unreadable one stays cached but is never
    // handed out.
    if (unit)
        CheckOneListData(unit);
    return unit && unit->Built != kUnreadable ? unit : nullptr;
}

// ---- Columns ------------------------------------------------------------------------------

void CKTListViewDataMng::CheckOneListData(TKTListUnit* unit) {
    // Built 0 means not built yet. Both 1 and kUnreadable skip, so each unit is built at most
    // once.
    if (!unit || unit->Built != 0)
        return;
    // Built is set before building, so a cut-off build is never retried. The guard's 0 result then
    // marks the unit kUnreadable below.
    unit->Built = 1;
    // A line the dictionary gives no text for, or whose building was cut off, could not be
    // read: its entry's data is damaged (or the unit was lost).
    const int read = KTSoftGuard(m_pProject, 0, [&] {
        tagEntryInfo* record = &unit->EntryInfo;
        const WORD id = record->wDictID;
        CKTDictionary* own = m_pProject->GetDictionaryByDictID(id);
        auto listString = [&](std::basic_string<WORD>& column) {
            column.clear();
            CKTListString* ls = own ? own->GetListString(id) : nullptr;
            // An entry whose dictionary has no list-string object counts as read, with an empty
            // column.
            if (!ls)
                return 1; // no list strings to read: the column stays empty
            WORD buf[kColumnRoom] = {};
            const unsigned short length = ls->GetIdxListStr(record, buf, kColumnRoom);
            // The buffer is zeroed and its last slot forced to 0, so the copy below always stops
            // inside it.
            buf[kColumnRoom - 1] = 0;
            column = buf;
            // Only the list column decides readability: no length reported, or an empty text,
            // makes the line unreadable.
            return length != 0 && !column.empty() ? 1 : 0;
        };
        auto iconString = [&](std::basic_string<WORD>& column) {
            column.clear();
            // The icon string falls back to the active dictionary. Its outcome never affects
            // whether the line is read.
            CKTDictionary* d = own ? own : m_pDictionary;
            WCHAR buf[kColumnRoom] = {};
            if (d && d->GetDictIconString(buf, record) != 0) {
                buf[kColumnRoom - 1] = 0;
                for (const WCHAR* p = buf; *p; ++p)
                    column.push_back(static_cast<WORD>(*p));
            }
        };
        auto cardMark = [&](std::basic_string<WORD>& column) {
            column.clear();
            WCHAR buf[16] = {};
            // A card mark is produced only for entries of SD-card dictionaries or SD-card user
            // dictionaries.
            if ((m_pProject->IsSDCardDict(id) || m_pProject->IsSDCardUserDict(id)) &&
                m_pProject->GetCardMarkString(buf, id) != 0) {
                buf[15] = 0;
                for (const WCHAR* p = buf; *p; ++p)
                    column.push_back(static_cast<WORD>(*p));
            }
        };
        // All columns are cleared first, so a column the kind does not use stays empty.
        for (auto& c : unit->Columns)
            c.clear();
        // A hint record gets only the hint string, built from its flags and the requested input
        // language. It is always read.
        if (IsHintKind(m_ListKind) && (record->dwFlags & kHintFlag)) {
            unit->ColumnCount = 1;
            std::basic_string<unsigned short> hint;
            CKTSpellChkSearch::GetHintString(hint, record->dwFlags,
                                             KTGetRequestInputLanguage(m_pProject));
            unit->Columns[0] = hint;
            return 1;
        }
        // A kind outside the table uses kind 0's layout.
        const TColumns& k = kColumns[m_ListKind <= 5 ? m_ListKind : 0];
        unit->ColumnCount = k.count;
        if (k.card >= 0)
            cardMark(unit->Columns[k.card]);
        if (k.icon >= 0)
            iconString(unit->Columns[k.icon]);
        return listString(unit->Columns[k.list]);
    });
    if (!read)
        unit->Built = kUnreadable;
}

void CKTListViewDataMng::ColumnEdges(const TKTListUnit& unit, int h, int edges[4]) const {
    // -1 marks a column that is not drawn.
    for (int i = 0; i < 4; ++i)
        edges[i] = -1;
    if (IsHintKind(m_ListKind) && (unit.EntryInfo.dwFlags & kHintFlag)) {
        edges[0] = 1;
        return;
    }
    // Edges are x positions in multiples of the font height. With h 16, kind 1 draws at 1, 17 and
    // 64 + 1 + 8 = 73.
    const int half = h / 2;
    switch (m_ListKind) {
    case 1:
        edges[0] = 1;
        edges[1] = h + 1;
        edges[2] = 4 * h + 1 + half;
        break;
    case 2:
        edges[0] = 1;
        edges[1] = 3 * h + 1 + half;
        break;
    case 3:
        // Kind 3 leaves column 0 (empty in kColumns) without an edge.
        edges[1] = h + 1;
        edges[2] = 2 * h + 1;
        edges[3] = 5 * h + 1 + half;
        break;
    case 4:
        edges[1] = h + 1;
        edges[2] = 4 * h + 1 + half;
        break;
    case 5:
        edges[1] = h + 1;
        break;
    default:
        edges[0] = 1;
        break;
    }
}

// ---- Drawing ------------------------------------------------------------------------------

int CKTListViewDataMng::DispListLine(CCanvas* canvas, int index, unsigned short y, unsigned short) {
    int result = 0;
    const CGlyphRun run;
    KTSoftGuard(m_pProject, 0, [&] {
        if (!canvas)
            return 0;
        CUserSetting* user = m_pProject->GetUserSetting();
        const bool simple = m_pProject->IsSimpleMode() != 0;
        // The low byte of the style carries the font size. In simple mode, a size of 0 on a
        // dictionary that does not support font 12 becomes 1.
        int size = user ? (simple ? user->GetSMFontSize() : user->GetFontSize()) : 0;
        if (simple && size == 0) {
            CKTDictionary* active = m_pProject->GetActivedDict();
            if (active && active->IsNonspportFont12())
                size = 1;
        }
        const DWORD style = static_cast<DWORD>(size) & 0xFF;
        int added = 0, count = 0;
        // A line at or before the window start pulls in one previous line. The drawn index then
        // moves to the new start, which is returned so the caller can resync.
        if (m_FirstLine > 0 && index <= m_FirstLine) {
            if (GetPrevLine(1, &added, &count)) {
                index = m_FirstLine;
                result = index;
            }
        } else if (index >= m_LastLine) {
            GetNextLine(m_LastLine + 1, &added, &count);
        }
        TKTListUnit* unit = UnitAt(index);
        if (!unit)
            return 0; // outside the window: nothing to draw
        CheckOneListData(unit);
        // Without user settings the height is taken as 16.
        const int h = user ? (simple ? user->GetSMFontHeight() : user->GetFontHeight()) : 16;
        int edges[4];
        ColumnEdges(*unit, h, edges);
        if (IsHintKind(m_ListKind) && (unit->EntryInfo.dwFlags & kHintFlag)) {
            canvas->MoveCursorTo(1, static_cast<short>(y));
            // A hint line is drawn in one piece from x 1, using the file number of ID 0x1000.
            TextOutput(canvas, unit->Columns[0].c_str(), m_pProject->FileID2No(0x1000), style);
            return 0;
        }
        // The icon column per kind, as in kColumns. Only that column gets the card-file style bit.
        const int iconColumn = m_ListKind == 1 ? 1 : m_ListKind == 3 ? 2 : -1;
        for (int c = 0; c < 4; ++c) {
            if (edges[c] < 0)
                continue;
            DWORD s = style;
            if (c == iconColumn && m_pProject->IsCardFileNo(unit->FileNo))
                s |= 0x40000000;
            canvas->MoveCursorTo(static_cast<short>(edges[c]), static_cast<short>(y));
            TextOutput(canvas, unit->Columns[c].c_str(), unit->FileNo, s);
        }
        return 0;
    });
    return result;
}

int CKTListViewDataMng::DispListPage(CCanvas* canvas, int firstIndex, unsigned short y,
                                     unsigned short nLines, unsigned short lineHeight) {
    int result = 0;
    // The page's lines are drawn from the same few dozen glyphs, most of them past the pane's
    // right edge, where only their advances count.
    const CGlyphRun run;
    int added = 0, count = 0;
    // Fetches back until the window reaches firstIndex. If the start cannot be reached, drawing
    // begins at the window start, which is returned.
    while (m_FirstLine > firstIndex) {
        if (!GetPrevLine(1, &added, &count)) {
            firstIndex = m_FirstLine;
            result = firstIndex;
            break;
        }
    }
    // Then fetches forward until the page's lines are held or the results end.
    while (m_LastLine < firstIndex + nLines)
        if (!GetNextLine(m_LastLine + 1, &added, &count))
            break;
    // Drawing stops at the last held line, so a short list draws fewer than nLines lines.
    for (int index = firstIndex; index <= m_LastLine && index < firstIndex + nLines; ++index) {
        if (SoftState())
            break;
        DispListLine(canvas, index, y, lineHeight);
        y = static_cast<unsigned short>(y + lineHeight);
    }
    return result;
}

int CKTListViewDataMng::TextOutput(CCanvas* canvas, const unsigned short* text,
                                   unsigned long fileNo, unsigned long style) {
    if (!canvas || !text)
        return 0;
    const WORD no = static_cast<WORD>(fileNo);
    const bool unicode = m_pProject->GetFileCacheApp() && m_pProject->IsUnicodeFileNo(no);
    // Unicode files use 0xE0xx control codes and get the top style bit. Other files use 0xFFxx
    // codes.
    if (unicode)
        style |= 0x80000000;
    const WORD begin = unicode ? 0xE066 : 0xFF66;
    const WORD end = unicode ? 0xE067 : 0xFF67;
    const WORD* p = text;
    while (*p && *p != begin)
        ++p;
    // Text with no colour mark is drawn by the canvas in one call.
    if (!*p)
        return canvas->TextOutput(text, no, static_cast<DWORD>(style));
    CFontDisplay* font = m_pProject->GetFontDisplay();
    int sum = 0;
    DWORD s = static_cast<DWORD>(style);
    for (p = text; *p; ++p) {
        if (*p == begin) {
            const WORD* q = p + 1;
            while (*q && *q != end)
                ++q;
            // A colour span runs from its begin code to its end code. An unclosed span runs to the
            // terminator and ends the text.
            sum += DrawColorText(canvas, p, q, fileNo, s, 1);
            if (!*q)
                break;
            p = q;
            continue;
        }
        // A code the font takes as a style code changes s and is not drawn.
        if (font && font->ProcessFontStyleBoth(no, *p, &s) != 0) {
            // The list draws the style byte's bold and underline forms in their plain partners.
            DWORD byte = s >> 8 & 0xFF;
            switch (byte) {
            case 0x01:
                byte = 0x00;
                break;
            case 0x06:
                byte = 0x03;
                break;
            case 0x08:
                byte = 0x02;
                break;
            case 0x0C:
                byte = 0x0A;
                break;
            default:
                break;
            }
            // Only bits 8 to 15 change. For example, s 0x0612 becomes 0x0312.
            s = (s & ~0xFF00u) | byte << 8;
        } else if (*p != end) {
            sum += canvas->CharOutput(*p, s, no, 1);
        }
    }
    return sum;
}

int CKTListViewDataMng::DrawColorText(CCanvas* canvas, const unsigned short* from,
                                      const unsigned short* to, unsigned long fileNo,
                                      unsigned long style, int span) {
    if (!canvas || !from)
        return 0;
    const WORD no = static_cast<WORD>(fileNo);
    const bool unicode = m_pProject->GetFileCacheApp() && m_pProject->IsUnicodeFileNo(no);
    const COLORREF savedBk = canvas->GetBkColor();
    const COLORREF savedColour = canvas->GetCurrColor();
    int sum = 0;
    if (span == 1) {
        const short x = static_cast<short>(canvas->GetCursorX());
        const short y = static_cast<short>(canvas->GetCursorY());
        // The mark sets the span's colours. Its length (at least 1, clamped to "to") is skipped so
        // the mark itself is not drawn.
        ApplyColorMark(canvas, from, unicode ? 1 : 0);
        const DWORD len = GetColorMarkLen(from, unicode ? 1 : 0);
        from += len ? len : 1;
        if (from > to)
            from = to;
        // The span is first drawn masked against the mark's background. The cursor then returns so
        // the text can be drawn again over it.
        DrawColorText(canvas, from, to, fileNo, style, 0);
        canvas->MoveCursorTo(x, y);
        CUserSetting* user = m_pProject->GetUserSetting();
        COLORREF colour = savedColour;
        // The foreground is inverted when the old background is user colour 1 or equals the
        // foreground. For example, black on black becomes 0xFFFFFF.
        if (user && savedBk == user->GetCustomColor(1))
            colour = ~colour & 0xFFFFFF;
        if (colour == savedBk)
            colour = ~colour & 0xFFFFFF;
        canvas->SetCurrColor(colour);
    }
    CFontDisplay* font = m_pProject->GetFontDisplay();
    const COLORREF background = canvas->GetBkColor();
    DWORD s = static_cast<DWORD>(style);
    for (const WORD* p = from; p < to && *p; ++p) {
        if (font && font->ProcessFontStyleBoth(no, *p, &s) != 0)
            continue;
        // Only the second pass's advances are summed. The masked pass's return value is discarded.
        sum += span == 1 ? canvas->CharOutput(*p, s, no, 1)
                         : canvas->CharMaskOutput(*p, s, no, background);
    }
    // The colours saved before the mark are restored, so text after the span uses them.
    if (span == 1) {
        canvas->SetBkColor(savedBk);
        canvas->SetCurrColor(savedColour);
    }
    return sum;
}

// ---- Jump history -------------------------------------------------------------------------

int CKTListViewDataMng::SaveHistory(TKTHistUnit* unit) {
    if (!unit)
        return 0;
    // The top entry is taken from ListTopLine when that line is held. Otherwise a null entry is
    // saved.
    const tagEntryInfo* top = m_LineCount ? GetEntryInfo(unit->ListTopLine) : nullptr;
    if (top)
        std::memcpy(&unit->ListTopEntry, top, sizeof(tagEntryInfo));
    else
        KTEntryInfoSetNull(&unit->ListTopEntry);
    unit->ListAtEnd = m_bAtEnd;
    unit->ListAtBegin = m_bAtBegin;
    unit->ListLineCount = m_LineCount;
    unit->ListFirstLine = m_FirstLine;
    unit->ListSearch = m_pSearch;
    return 1;
}

int CKTListViewDataMng::RestoreHistory(TKTHistUnit* unit) {
    if (!unit || !m_pProject)
        return 0;
    // A saved search that the jump history deleted since is never bound again: the
    // project's active search takes its place.
    CKTSearch* search = unit->ListSearch;
    // The fallback search is checked again, and null is bound when it too was deleted.
    if (Deleted(m_pProject, search))
        search = m_pProject->GetActivedSearch();
    if (Deleted(m_pProject, search))
        search = nullptr;
    // When the model already shows this list state with a non-empty cache, nothing is rebuilt.
    if (unit->ListLineCount == m_LineCount && unit->ListFirstLine == m_FirstLine &&
        search == m_pSearch && search == unit->ListSearch && unit->ListAtEnd == m_bAtEnd &&
        unit->ListAtBegin == m_bAtBegin && !m_Cache.empty())
        return 1;
    m_pProject->RestoreActivedSearch(search, unit->ListLangID, unit->ListSearchType);
    // InitObject empties the cache and recomputes the kind for the saved dictionary. The saved
    // counters are applied after it.
    InitObject(unit->ListDictID, search);
    m_LineCount = unit->ListLineCount;
    m_bAtBegin = unit->ListAtBegin;
    m_bAtEnd = unit->ListAtEnd;
    // The window restarts at the saved top line, not the saved first line. Only that line and the
    // one after it are fetched.
    m_FirstLine = unit->ListTopLine;
    m_LastLine = m_FirstLine;
    if (m_FirstLine > 0)
        m_bAtBegin = 0;
    if (m_LineCount == 0 || !m_pSearch)
        return 1;
    return KTSoftGuard(m_pProject, 0, [&] {
        tagEntryInfo top = unit->ListTopEntry;
        // Called with the saved top entry before the next record is asked for.
        m_pSearch->msSetRectPosForFontLay8(&top);
        // NewUnit, not NewReadUnit: restored lines are built when first drawn, so an unreadable
        // one is found only then.
        m_Cache.push_back(NewUnit(&top));
        tagEntryInfo next;
        if (m_pSearch->GetNextRecord(&next, &top, 1) == 1) {
            m_Cache.push_back(NewUnit(&next));
            m_LastLine = m_FirstLine + 1;
            if (m_FirstLine + 1 < m_LineCount - 1)
                m_bAtEnd = 0;
        } else {
            m_LastLine = m_FirstLine;
        }
        // A saved count below the restored window would let the count shrink later.
        if (m_LineCount < m_LastLine + 1)
            m_LineCount = m_LastLine + 1;
        return 1;
    });
}
