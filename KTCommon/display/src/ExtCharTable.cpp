// External-character tables of the glyph server: for every display code of a
// font package, the Unicode string that stands for it. A table is read per
// file number on first use (record by record, two packed entries a record,
// the last record holding one entry when the count is odd) and kept until the
// disconnection; lookups halve over the entries, which are sorted by code.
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
/// Records read from the unit at once.
constexpr DWORD kRecordsPerRead = 256;
} // namespace

bool CMapCodeItem::SetCodeCount(int n) {
    m_pCodes.reset();
    m_nCount = 0;
    if (n <= 0)
        return true;
    m_pCodes.reset(new (std::nothrow) CCodeAttr[static_cast<std::size_t>(n)]);
    if (!m_pCodes)
        return false;
    m_nCount = n;
    return true;
}

bool CMngMapCode::SetItemCount(DWORD n) {
    m_pItems.reset();
    m_dwCount = 0;
    if (n == 0)
        return true;
    m_pItems.reset(new (std::nothrow) CMapCodeItem[n]);
    if (!m_pItems)
        return false;
    m_dwCount = n;
    return true;
}

void CMngMapCode::Clear() {
    m_pItems.reset();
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
    if (count == 0 || !t.SetItemCount(count))
        return;
    const int n = ExtCharUnits(c);
    std::vector<BYTE> chunk;
    for (DWORD r = 0; r * 2 < count; r += kRecordsPerRead) {
        const DWORD inChunk = std::min<DWORD>(kRecordsPerRead, (count + 1) / 2 - r);
        chunk.assign(static_cast<std::size_t>(inChunk) * c, 0);
        if (!ReadUnit(fileNo, static_cast<DWORD>(start + static_cast<std::uint64_t>(r) * c),
                      chunk.data(), static_cast<DWORD>(chunk.size()))) {
            t.SetItemCount(0);
            return;
        }
        for (DWORD k = 0; k < inChunk; ++k) {
            for (int which = 0; which < 2; ++which) {
                const DWORD e = (r + k) * 2 + static_cast<DWORD>(which);
                if (e >= count)
                    break;
                const TExtCharEntry entry =
                    DecodeExtCharEntry(chunk.data() + static_cast<std::size_t>(k) * c, c, which);
                CMapCodeItem& item = t.m_pItems[e];
                item.m_wCode = entry.m_wCode;
                if (!item.SetCodeCount(n)) {
                    t.SetItemCount(0);
                    return;
                }
                for (int u = 0; u < n; ++u) {
                    item.m_pCodes[u].m_bFlag = entry.m_flags[static_cast<std::size_t>(u)];
                    item.m_pCodes[u].m_wCode = entry.m_units[static_cast<std::size_t>(u)];
                }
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
    return item->m_pCodes.get();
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
