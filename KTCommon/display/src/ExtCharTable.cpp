// External-character tables of the glyph server: for every display code of a
// font package, the Unicode string that stands for it. A table is read per
// file number on first use (record by record, two packed entries a record,
// the last record holding one entry when the count is odd) and kept until the
// disconnection; lookups halve over the entries, which are sorted by code.
// The records are asked of the block cache in runs as long as one exchange
// carries, so that a table costs one exchange where it fits one (and the pages
// it shares with the package's next tables come with it), and the units of all
// entries are made in one store: a standard font's table has thousands of
// entries and is read on the first key.
// Codes 1-0x2FFF are looked up in the table of the font set's primary file,
// other codes in the file's own table.
#include "KTCommon/FontDisplay.h"

#include "SJisTable.h"

#include "KTCommon/AllCards.h"
#include "KTCommon/FontArchive.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <new>

using namespace fonttables;

namespace {
constexpr WCHAR kGeta = 0x3013;
/// Bytes of records read at once: 36 pages, so that a run that starts inside a page still fits
/// the 37 pages the block cache reads in one exchange.
constexpr DWORD kReadBytes = 36 * 4096;
} // namespace

bool CMapCodeItem::SetCodeCount(int n) {
    m_pOwnCodes.reset();
    m_pCodes = nullptr;
    m_nCount = 0;
    if (n <= 0)
        return true;
    m_pOwnCodes.reset(new (std::nothrow) CCodeAttr[static_cast<std::size_t>(n)]);
    if (!m_pOwnCodes)
        return false;
    m_pCodes = m_pOwnCodes.get();
    m_nCount = n;
    return true;
}

bool CMngMapCode::SetItemCount(DWORD n) {
    m_pItems.reset();
    m_pUnits.reset();
    m_dwCount = 0;
    if (n == 0)
        return true;
    m_pItems.reset(new (std::nothrow) CMapCodeItem[n]);
    if (!m_pItems)
        return false;
    m_dwCount = n;
    return true;
}

bool CMngMapCode::SetItemCount(DWORD n, int units) {
    if (!SetItemCount(n))
        return false;
    if (n == 0 || units <= 0)
        return true;
    const std::size_t each = static_cast<std::size_t>(units);
    m_pUnits.reset(new (std::nothrow) CCodeAttr[static_cast<std::size_t>(n) * each]);
    if (!m_pUnits) {
        SetItemCount(0);
        return false;
    }
    for (DWORD i = 0; i < n; ++i) {
        m_pItems[i].m_pCodes = m_pUnits.get() + i * each;
        m_pItems[i].m_nCount = units;
    }
    return true;
}

void CMngMapCode::Clear() {
    m_pItems.reset();
    m_pUnits.reset();
    m_dwCount = 0;
    m_wRecordBytes = 0;
    m_bRead = 0;
}

void CFontDisplay::InitWaizi2UCTbl() {
    for (int i = 0; i < kTableSlots; ++i) {
        m_pWaiziTables[i].Clear();
        m_pWaiziTables[i].m_wFileNo = static_cast<WORD>(i);
    }
}

void CFontDisplay::DelWaizi2UCTbl() {
    for (int i = 0; i < kTableSlots; ++i)
        m_pWaiziTables[i].Clear();
}

CMngMapCode* CFontDisplay::ExtCharTable(WORD fileNo) {
    if (fileNo >= kTableSlots)
        return nullptr;
    ReadWaizi2UCTbl(fileNo);
    return &m_pWaiziTables[fileNo];
}

void CFontDisplay::ReadWaizi2UCTbl(WORD fileNo) {
    if (fileNo >= kTableSlots)
        return;
    CMngMapCode& t = m_pWaiziTables[fileNo];
    if (CKTAllCards* catalogue = Catalogue(fileNo)) {
        catalogue->ReadWaizi2UCTbl(fileNo, &t);
        return;
    }
    if (t.m_bRead)
        return;
    t.Clear();
    t.m_bRead = 1;
    const TFontPackageHead* p = GetFontPackageHead(fileNo);
    const DWORD table = p ? p->m_dwExtCharTable : kAbsent;
    BYTE head[kExtCharRecords] = {};
    if (table == kAbsent || !ReadUnit(fileNo, table, head, kExtCharRecords))
        return;
    DWORD count = head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<DWORD>(head[3]) << 24);
    const WORD c = static_cast<WORD>(head[kExtCharRecordAt] | (head[kExtCharRecordAt + 1] << 8));
    t.m_wRecordBytes = c;
    // A record must hold two display codes; a shorter one makes the table empty.
    if (count == 0 || c < 4)
        return;
    // Entries that would lie past the end of the file are not there.
    const DWORD fileSize = FileSize(fileNo);
    const std::uint64_t start = static_cast<std::uint64_t>(table) + kExtCharRecords;
    const std::uint64_t room = fileSize > start ? fileSize - start : 0;
    const std::uint64_t records = room / c;
    count = static_cast<DWORD>(std::min<std::uint64_t>(count, records * 2));
    const int n = ExtCharUnits(c);
    if (count == 0 || !t.SetItemCount(count, n))
        return;
    const DWORD inTable = (count + 1) / 2;
    const DWORD perRead = std::max<DWORD>(1, kReadBytes / c);
    std::vector<BYTE> chunk;
    std::vector<BYTE> flags(static_cast<std::size_t>(n));
    std::vector<WORD> units(static_cast<std::size_t>(n));
    for (DWORD r = 0; r < inTable; r += perRead) {
        const DWORD inChunk = std::min(perRead, inTable - r);
        chunk.resize(static_cast<std::size_t>(inChunk) * c);
        const std::uint64_t at = start + static_cast<std::uint64_t>(r) * c;
        if (!ReadUnit(fileNo, static_cast<DWORD>(at), chunk.data(),
                      static_cast<DWORD>(chunk.size()))) {
            t.SetItemCount(0);
            return;
        }
        for (DWORD k = 0; k < inChunk; ++k) {
            for (int which = 0; which < 2; ++which) {
                const DWORD e = (r + k) * 2 + static_cast<DWORD>(which);
                if (e >= count)
                    break;
                CMapCodeItem& item = t.m_pItems[e];
                item.m_wCode = DecodeExtCharEntryTo(chunk.data() + static_cast<std::size_t>(k) * c,
                                                    c, which, flags.data(), units.data());
                for (int u = 0; u < n; ++u)
                    item.m_pCodes[u] = {flags[static_cast<std::size_t>(u)],
                                        units[static_cast<std::size_t>(u)]};
            }
        }
    }
}

const CMapCodeItem* CFontDisplay::SearchUCByWaiziTbl(WORD code, const CMngMapCode* table) {
    if (!table || table->m_dwCount == 0 || table->m_wRecordBytes == 0 || !table->m_pItems)
        return nullptr;
    const CMapCodeItem* first = table->m_pItems.get();
    const CMapCodeItem* last = first + table->m_dwCount;
    if (code < first->m_wCode || code > (last - 1)->m_wCode)
        return nullptr;
    const CMapCodeItem* it = std::lower_bound(
        first, last, code, [](const CMapCodeItem& e, WORD c) { return e.m_wCode < c; });
    if (it == last || it->m_wCode != code || it->m_nCount == 0)
        return nullptr;
    return it;
}

const CCodeAttr* CFontDisplay::Dispcode2Unicode(WORD fileNo, WORD code, int* count) {
    if (count)
        *count = 0;
    const TFontSet set = SwitchFontArchByFileNo(fileNo);
    const WORD file = (code >= 1 && code <= 0x2FFF) ? set.m_wPrimary : fileNo;
    const CMapCodeItem* item = SearchUCByWaiziTbl(code, ExtCharTable(file));
    if (!item)
        return nullptr;
    if (count)
        *count = item->m_nCount;
    return item->m_pCodes;
}

int CFontDisplay::GetUCTblWidth(WORD fileNo) {
    const CMngMapCode* t = ExtCharTable(fileNo);
    if (!t || t->m_wRecordBytes < 9)
        return 1;
    return ExtCharUnits(t->m_wRecordBytes);
}

WCHAR CFontDisplay::MapToUnicode(WORD fileNo, WORD code, DWORD style) {
    if ((style & FONTSTYLE_UNICODE) || code < 1 || code > 0x2FFF)
        return kGeta;
    const CCodeAttr* units = Dispcode2Unicode(fileNo, code);
    return units ? units[0].m_wCode : kGeta;
}

int CFontDisplay::DispCodeToUnicodeString(WORD fileNo, const WORD* in, WCHAR* out) {
    if (!out)
        return 0;
    out[0] = 0; // an empty input still gets its terminator
    if (!in || in[0] == 0)
        return 0;
    // The caller's room is the documented one: the file's width per input code plus one.
    // Entries of the primary file may be wider; their units stop at that room.
    std::size_t inputCodes = 0;
    while (in[inputCodes] != 0)
        ++inputCodes;
    const std::size_t room = inputCodes * static_cast<std::size_t>(GetUCTblWidth(fileNo));
    std::size_t n = 0;
    auto put = [&](WCHAR u) {
        if (n < room)
            out[n++] = u;
    };
    for (const WORD* p = in; *p; ++p) {
        if (*p == 0xFFFF) {
            put(13);
            put(10);
            if (p[1] == 0)
                break; // a line break at the very end has no code after it to take
            ++p;
            continue;
        }
        int units = 0;
        const CCodeAttr* codes = Dispcode2Unicode(fileNo, *p, &units);
        if (!codes || codes[0].m_bFlag != 1) {
            put(kGeta);
            continue;
        }
        for (int u = 0; u < units && codes[u].m_bFlag == 1; ++u)
            put(codes[u].m_wCode);
    }
    out[n] = 0;
    return static_cast<int>(n);
}

WORD CFontDisplay::GetSJisTblCode(int i) {
    return i >= 0 && i < kSJisTableEntries ? g_SJisTable[i] : 0x81AC;
}
