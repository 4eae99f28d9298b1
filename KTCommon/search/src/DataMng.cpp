// CDataMng: the item directory of dictionary data files, the multi-index
// files, and the two packed forms of monotone number tables.
//
// Segment/offset table: value i lies in segment k = i >> s. The segment's
// record holds the high part H of its first value and a list of nibbles
// n0, n1, ...: the first n0 + 1 values share H, each later group of n values
// has a high part one above the group before (a group of 0 values skips a high
// part). The low w nibbles of every value lie in the offset table, value after
// value. So value i = (H + groups passed before position r = i - (k << s)) << 4w
// | low part of i.
//
// Step table: segments of d values; each segment is found by its nibble
// position and holds a start value and step codes: 0 repeats the previous
// value, 1-7 replace its low c nibbles, 8 repeats it k times, 9-13 add 1 one to
// five times, 14 and 15 add 1 k times (k a nibble or a byte).
//
// Both walks are bounded: a list that never reaches its value (nibbles of 0,
// counts of 0) gives up after a fixed number of reads and reports -1.
#include "KTCommon/DataMng.h"

#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"

using namespace kt::dictfile;

namespace {

/// Nibble reads a packed-table walk may make before the table counts as corrupt.
constexpr int kWalkLimit = 65536;

} // namespace

const DWORD CDataMng::m_gdwDictDataItemID[16] = {
    kItemTags[0],  kItemTags[1],  kItemTags[2],  kItemTags[3], kItemTags[4],  kItemTags[5],
    kItemTags[6],  kItemTags[7],  kItemTags[8],  kItemTags[9], kItemTags[10], kItemTags[11],
    kItemTags[12], kItemTags[13], kItemTags[14], kItemTags[15]};

CDataMng* CDataMng::GetDefaultObject(CKTProject* project) {
    static CDataMng object(project);
    if (!object.m_pProject)
        object.m_pProject = project;
    return &object;
}

DWORD CDataMng::FileSize(WORD fileNo) {
    CKTFileCache* cache = m_pProject ? m_pProject->GetFileCacheApp() : nullptr;
    if (!cache || fileNo >= cache->GetFileTotal())
        return 0;
    TNCFileUnit* unit = cache->GetFileUnit(fileNo);
    if (!unit)
        return 0;
    if (unit->m_wNeedOpen.load())
        m_pProject->NC_SetAddr(fileNo, 0); // a card file opens on its first read
    return unit->m_dwSize.load();
}

// ---------------------------------------------------------------------------
// Item directory

DWORD CDataMng::GetDictDataItemAddr(WORD fileNo, int item) {
    if (item < 0 || item >= kItemCount)
        return kNoAddress;
    const DWORD size = FileSize(fileNo);
    const DWORD record = kLeadBytes + static_cast<DWORD>(item) * kDirRecordBytes;
    if (record + kDirRecAddr + 4 > size)
        return kNoAddress;
    m_pProject->NC_SetAddr(fileNo, record + kDirRecTag);
    const WORD tag = m_pProject->NC_GetWord(fileNo);
    const DWORD addr = m_pProject->NC_GetDWord(fileNo);
    // A tag other than the expected one still names the item, unless it is 0xFFFF.
    const bool tagged = tag == m_gdwDictDataItemID[item] || tag != 0xFFFF;
    if (!tagged || addr == 0 || addr >= size)
        return kNoAddress;
    return addr;
}

bool CDataMng::IsDictDataCut(WORD fileNo) {
    const DWORD size = FileSize(fileNo);
    if (size < kFirstItemOffset)
        return true;
    for (int item = 0; item < kItemCount; ++item) {
        m_pProject->NC_SetAddr(fileNo, kLeadBytes + static_cast<DWORD>(item) * kDirRecordBytes);
        const WORD tag = m_pProject->NC_GetWord(fileNo);
        const DWORD addr = m_pProject->NC_GetDWord(fileNo);
        if (tag != 0xFFFF && addr != 0 && addr >= size)
            return true;
    }
    return false;
}

DWORD CDataMng::GetTextAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_TEXT);
}
DWORD CDataMng::GetMenuAddr(WORD fileNo, WORD n) {
    return n < 4 ? GetDictDataItemAddr(fileNo, ITEM_MENU0 + n) : kNoAddress;
}
DWORD CDataMng::GetEntryTableAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_ENTRYTABLE);
}
DWORD CDataMng::GetIndexAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_INDEX);
}
DWORD CDataMng::GetFontAddr(WORD fileNo) {
    if (m_pProject->GetFileAttr(fileNo) & 1)
        return 0; // a font file: the package starts the file
    return GetDictDataItemAddr(fileNo, ITEM_FONT);
}
DWORD CDataMng::GetBitmapAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_BITMAP);
}
DWORD CDataMng::GetWordLibAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_WORDLIB);
}
DWORD CDataMng::GetTagRuleAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_TAGRULE);
}
DWORD CDataMng::GetPatchAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_PATCH);
}
DWORD CDataMng::GetSoundAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_SOUND);
}
DWORD CDataMng::GetExtImageAddr(WORD fileNo) {
    return GetDictDataItemAddr(fileNo, ITEM_EXTIMAGE);
}

// ---------------------------------------------------------------------------
// Multi-index files

namespace {
constexpr WORD kSystemMultiIndexID = 4099;
constexpr WORD kCardMultiIndexID = 4104;
constexpr DWORD kMultiIndexDictSum = 77;
} // namespace

DWORD CDataMng::GetSystemMultiIndexAddr(WORD* fileNo) {
    if (fileNo)
        *fileNo = m_pProject->GetFileCacheApp()->FileID2No(kSystemMultiIndexID);
    return 0;
}

DWORD CDataMng::GetCardMultiIndexAddr(WORD* fileNo) {
    const WORD no = m_pProject->GetFileCacheApp()->FileID2No(kCardMultiIndexID);
    if (fileNo)
        *fileNo = no;
    return no == 0xFFFF ? kNoAddress : 0;
}

DWORD CDataMng::GetSystemCardMultiIndexAddr(WORD* fileNo, const tagNormalSearchInfo* request) {
    if (!request)
        return GetSystemMultiIndexAddr(fileNo);
    if (request->wMultiIndexSel == 0x1008)
        return GetCardMultiIndexAddr(fileNo);
    if (request->wMultiIndexSel == 0xFFF3)
        return GetSystemMultiIndexAddr(fileNo);
    WORD id = request->wDictID;
    if (id >= 0xFFF1 && id <= 0xFFF5) {
        const WORD* list = request->GetDictList();
        id = list ? list[0] : 0xFFFF;
    }
    if (id != 0xFFFF && m_pProject->IsSDCardDict(id))
        return GetCardMultiIndexAddr(fileNo);
    return GetSystemMultiIndexAddr(fileNo);
}

BYTE CDataMng::GetMultiIndexDictSum(WORD dictID) {
    WORD fileNo = 0xFFFF;
    if (dictID == 0xFFF5)
        GetCardMultiIndexAddr(&fileNo);
    else
        GetSystemMultiIndexAddr(&fileNo);
    if (fileNo == 0xFFFF || FileSize(fileNo) <= kMultiIndexDictSum)
        return 0;
    m_pProject->NC_SetAddr(fileNo, kMultiIndexDictSum);
    const BYTE sum = m_pProject->NC_GetByte(fileNo);
    return sum == 0xFF ? 10 : sum;
}

// ---------------------------------------------------------------------------
// Nibble streams and packed tables

DWORD CDataMng::ReadDataByNibsFromCurAddr(WORD fileNo, BYTE n) {
    if (n > 8)
        return 0;
    DWORD value = 0;
    for (BYTE i = 0; i < n; ++i)
        value = (value << 4) | m_pProject->ED_GetNib(fileNo);
    return value;
}

DWORD CDataMng::Update_uLong(WORD fileNo, DWORD value, BYTE n) {
    if (n == 0 || n > 8)
        return value;
    const DWORD low = ReadDataByNibsFromCurAddr(fileNo, n);
    if (n == 8)
        return low;
    const DWORD mask = (1u << (4 * n)) - 1;
    return (value & ~mask) | low;
}

DWORD CDataMng::Segment_Offset_UnPack(WORD fileNo, DWORD index, const IdxData* table) {
    if (!table || table->bHighWidth > 8 || table->bLowWidth > 8 || table->bSegShift > 31)
        return kNoAddress;
    const DWORD size = FileSize(fileNo);
    const DWORD segment = index >> table->bSegShift;
    const DWORD segAddr =
        NibbleAddr(table->dwSegTable, std::uint64_t(segment) * table->bSegRecWidth);
    if ((segAddr & ~kNibbleLow) >= size)
        return kNoAddress;
    m_pProject->ED_SetAddr(fileNo, segAddr);
    DWORD high = ReadDataByNibsFromCurAddr(fileNo, table->bHighWidth);
    const BYTE r = static_cast<BYTE>(index - (segment << table->bSegShift));
    if (r > 0) {
        DWORD t = static_cast<DWORD>(m_pProject->ED_GetNib(fileNo)) + 1;
        int reads = 0;
        while (t <= r) {
            if (++reads > kWalkLimit)
                return kNoAddress; // a list of zeros that never reaches the value
            t += m_pProject->ED_GetNib(fileNo);
            ++high;
        }
    }
    const DWORD offAddr = NibbleAddr(table->dwOffTable, std::uint64_t(index) * table->bLowWidth);
    if ((offAddr & ~kNibbleLow) >= size)
        return kNoAddress;
    m_pProject->ED_SetAddr(fileNo, offAddr);
    const DWORD low = ReadDataByNibsFromCurAddr(fileNo, table->bLowWidth);
    if (table->bLowWidth >= 8)
        return low;
    return (high << (4 * table->bLowWidth)) | low;
}

DWORD CDataMng::Y_Step_Unpack(WORD fileNo, DWORD index, DWORD tableAddr, DWORD dataAddr) {
    const DWORD size = FileSize(fileNo);
    if (tableAddr >= size || tableAddr + 2 > size)
        return kNoAddress;
    m_pProject->NC_SetAddr(fileNo, tableAddr);
    const BYTE d = m_pProject->NC_GetByte(fileNo);
    const BYTE widths = m_pProject->NC_GetByte(fileNo);
    const BYTE h = widths >> 4;
    const BYTE l = widths & 0x0F;
    if (d == 0 || h > 8 || l > 8)
        return kNoAddress;
    const DWORD segment = index / d;
    const DWORD posAddr = NibbleAddr(tableAddr + 2, std::uint64_t(segment) * h);
    if ((posAddr & ~kNibbleLow) >= size)
        return kNoAddress;
    m_pProject->ED_SetAddr(fileNo, posAddr);
    const DWORD position = ReadDataByNibsFromCurAddr(fileNo, h);
    const DWORD startAddr = NibbleAddr(dataAddr, position);
    if ((startAddr & ~kNibbleLow) >= size)
        return kNoAddress;
    m_pProject->ED_SetAddr(fileNo, startAddr);
    DWORD value = ReadDataByNibsFromCurAddr(fileNo, l);
    DWORD r = index % d;
    for (int steps = 0; r > 0; ++steps) {
        if (steps > kWalkLimit)
            return kNoAddress; // counts of 0 that never use the steps up
        const BYTE code = m_pProject->ED_GetNib(fileNo);
        if (code == 0) {
            --r;
        } else if (code <= 7) {
            value = Update_uLong(fileNo, value, code);
            --r;
        } else if (code == 8) {
            DWORD k = m_pProject->ED_GetNib(fileNo);
            if (k == 15)
                k = ReadDataByNibsFromCurAddr(fileNo, 2);
            if (k >= r)
                return value;
            r -= k;
        } else {
            DWORD k = code - 8; // 9-13: one to five values
            if (code == 14)
                k = m_pProject->ED_GetNib(fileNo);
            else if (code == 15)
                k = ReadDataByNibsFromCurAddr(fileNo, 2);
            if (k >= r)
                return value + r;
            value += k;
            r -= k;
        }
    }
    return value;
}
