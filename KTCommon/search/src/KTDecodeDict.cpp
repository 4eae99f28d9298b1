// CKTDecodeDict: entry lines of dictionary data files.
//
// How an entry is stored (nibbles, high nibble of a byte first):
//  - its tag codes, one per line: a nibble 0-13 is the code; 14 adds the next
//    nibble, repeated while that nibble is 14 too (14, 14, 3 = 31); 15 ends
//    the list, and the rest of that byte is skipped, so line 0 starts on a
//    byte boundary;
//  - its lines, one after another, each a sequence of word numbers ended by 15.
//    A word number's first nibble u picks its class by the selected library's
//    thresholds T1 < ... < T5: below T1 it is u itself; each class above adds
//    a nibble or a byte after u (2 to 6 nibbles in all) and subtracts the
//    class's base.
//  - the library of a line is the one its tag code's selector names.
// A word number w lives in group w / (words per group); the group's pointer
// (3 bytes big-endian) gives the nibble offset of its words in the word data.
// Words of a group are front-coded: each starts with a keep count (characters
// taken over from the word before it), then character indexes (classes by the
// four character thresholds, like word numbers) ended by 15; the index is a
// position in the library's table of 16-bit big-endian codes.
//
// The decoder keeps one current entry with the start of every line passed, so
// a walk through an entry skips each line once; skipping reads the word
// numbers' nibbles only, without looking anything up.
//
// Bounds: every address is checked against the file's size before it is
// read, tables hold to the format's limits, and each public call may read at
// most kNibbleBudget nibbles: once spent, every read gives the end mark 15, so
// every loop ends, and the call reports the failure value.
#include "KTCommon/KTDecodeDict.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace kt::dictfile;

namespace {

using ktsearch::Le16;
using ktsearch::Le32;

/// Largest word library read ahead whole.
constexpr DWORD kMaxPrefetchBytes = 8u << 20;

/// Whether a nibble address lies inside the file.
bool InFile(const tagTextDecodeInfo* info, DWORD nibbleAddr) {
    return nibbleAddr != kNoAddress && (nibbleAddr & ~kNibbleLow) < info->dwFileSize;
}

/// item + offset as an address inside the file, or kNoAddress.
DWORD Within(DWORD item, DWORD offset, DWORD size) {
    const std::uint64_t at = std::uint64_t(item) + offset;
    return at < size ? static_cast<DWORD>(at) : kNoAddress;
}

} // namespace

CKTDecodeDict* CKTDecodeDict::GetDefaultObject(CKTProject* project) {
    static CKTDecodeDict object(project);
    if (!object.m_pProject) {
        object.m_pProject = project;
        object.m_pDataMng = CDataMng::GetDefaultObject(project);
    }
    return &object;
}

CKTDecodeDict::CKTDecodeDict(CKTProject* project)
    : m_pProject(project), m_pDataMng(CDataMng::GetDefaultObject(project)),
      m_pEntry(std::make_unique<TKTEntryCache>()) {}

CKTDecodeDict::~CKTDecodeDict() = default;

void CKTDecodeDict::DropEntry() {
    m_pEntry->dwEntryNo = 0xFFFFFFFF;
    m_pEntry->wFileID = 0xFFFF;
    m_pEntry->wFileNo = 0xFFFF;
    m_pEntry->wLineCount = 0;
    m_pEntry->wLinesPassed = 0;
    m_pEntry->bCorrupt = 0;
}

void CKTDecodeDict::MarkEntryCorrupt() {
    // Kept as the current entry, so asking for it again fails at once.
    m_pEntry->bCorrupt = 1;
    m_pEntry->wLineCount = 0;
    m_pEntry->wLinesPassed = 0;
}

void CKTDecodeDict::FreeObject() {
    m_pInfos.clear();
    m_wFileCount = 0;
    DropEntry();
}

void CKTDecodeDict::ResetObject() {
    m_pDataMng = CDataMng::GetDefaultObject(m_pProject);
    std::fill(std::begin(m_bWordThresh), std::end(m_bWordThresh), 0);
    std::fill(std::begin(m_bCharThresh), std::end(m_bCharThresh), 0);
    m_dwGroupTable = m_dwWordData = m_dwCharTable = 0;
    m_pWordBases = m_pCharBases = nullptr;
    m_dwLastWdNo = 0;
    DropEntry();
    m_pInfos.clear();
    m_wFileCount = m_pProject->GetFileTotal();
    m_pInfos.resize(m_wFileCount);
    for (WORD no = 0; no < m_wFileCount; ++no) {
        // Dictionary data files carry attribute bit 1 or 2; user dictionaries are data files too.
        if ((m_pProject->GetFileAttr(no) & 0x6) || m_pProject->IsUserCustomFileNo(no)) {
            m_pInfos[no] = std::make_unique<tagTextDecodeInfo>();
            m_pInfos[no]->wFileNo = no;
            m_pInfos[no]->pEntryCache = m_pEntry.get();
        }
    }
}

tagTextDecodeInfo* CKTDecodeDict::GetTextDecodeInfo(WORD fileNo) {
    return fileNo < m_pInfos.size() ? m_pInfos[fileNo].get() : nullptr;
}

void CKTDecodeDict::ClearTextDecodeDataStateFlag() {
    for (auto& info : m_pInfos)
        if (info)
            info->bLoaded = 0;
    DropEntry();
}

tagTextDecodeInfo* CKTDecodeDict::GetTextDecodeBufForCard() {
    return GetTextDecodeInfo(m_pProject->GetCardFileNoBgn());
}

// ---------------------------------------------------------------------------
// Headers

int CKTDecodeDict::InitTextDataSrv(WORD fileNo) {
    tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    if (!info || info->bLoaded)
        return 0;
    *info = tagTextDecodeInfo{};
    info->wFileNo = fileNo;
    info->pEntryCache = m_pEntry.get();
    info->Patches[0].dwEntryNo = 0xFFFFFFFF;
    if (m_pEntry->wFileNo == fileNo)
        DropEntry(); // read again from headers that may have changed
    info->dwFileSize = m_pDataMng->FileSize(fileNo);
    bool usable = tdsReadDataAddr(info) && tdsReadTextInfo(info) && tdsReadWordNoInfo(info);
    // The library is brought in before its header is read: the header's page comes with the
    // library's first run instead of in an exchange of its own.
    if (usable)
        PrefetchWordLibrary(fileNo, info->dwFileSize);
    usable = usable && tdsReadWordLibraryInfo(info);
    if (usable && m_pDataMng->GetPatchAddr(fileNo) != kNoAddress && !tdsReadPatchInfo(info)) {
        info->bPatchFlag = 0; // a patch item that does not hold together patches nothing
        info->Patches[0].dwEntryNo = 0xFFFFFFFF;
    }
    info->bQuickFlag = 0;
    info->bLoaded = 1;
    info->bUsable = usable ? 1 : 0;
    info->wFileID = m_pProject->FileNo2ID(fileNo);
    return 0;
}

void CKTDecodeDict::PrefetchWordLibrary(WORD fileNo, DWORD fileSize) {
    // Every line decoded reads words of the library at scattered places; read in runs of
    // pages now, the library costs a few exchanges instead of one for each page a line touches.
    const DWORD from = m_pDataMng->GetWordLibAddr(fileNo);
    if (from == kNoAddress)
        return;
    DWORD to = fileSize; // the library ends where the next item starts
    for (int item = 0; item < kItemCount; ++item) {
        const DWORD at = m_pDataMng->GetDictDataItemAddr(fileNo, item);
        if (at != kNoAddress && at > from && at < to)
            to = at;
    }
    if (to - from <= kMaxPrefetchBytes)
        m_pProject->GetFileCacheApp()->Prefetch(fileNo, from, to - from);
}

bool CKTDecodeDict::tdsReadDataAddr(tagTextDecodeInfo* info) {
    const WORD no = info->wFileNo;
    const DWORD item = m_pDataMng->GetTextAddr(no);
    if (item == kNoAddress || std::uint64_t(item) + kTextHdrBytes > info->dwFileSize)
        return false;
    BYTE h[kTextHdrBytes];
    m_pProject->NC_SetAddr(no, item);
    m_pProject->NC_ReadEx(no, h, kTextHdrBytes);
    info->dwTextData = Within(item, Le32(h + kTextHdrDataOff), info->dwFileSize);
    info->dwUrlArea = Within(item, Le32(h + kTextHdrUrlOff), info->dwFileSize);
    return info->dwTextData != kNoAddress;
}

bool CKTDecodeDict::tdsReadTextInfo(tagTextDecodeInfo* info) {
    const WORD no = info->wFileNo;
    const DWORD item = m_pDataMng->GetEntryTableAddr(no);
    if (item == kNoAddress || std::uint64_t(item) + kEtHeaderBytes > info->dwFileSize)
        return false;
    BYTE h[kEtHeaderBytes];
    m_pProject->NC_SetAddr(no, item);
    m_pProject->NC_ReadEx(no, h, kEtHeaderBytes);
    const DWORD size = info->dwFileSize;
    info->bEntryNoWidth = h[kEtEntryNoWidth];
    info->bLineOffWidth = h[kEtLineOffWidth];
    info->bScheme = h[kEtScheme];
    info->bSegShift = h[kEtSegShift];
    info->bHighWidth = h[kEtHighWidth];
    info->bLowWidth = h[kEtLowWidth];
    info->bSegRecWidth = h[kEtSegRecWidth];
    info->dwEntryCount = Le32(h + kEtEntryCount);
    info->bAddrWidth = h[kEtAddrWidth];
    std::memcpy(info->bKept1, h + kEtKept1, sizeof(info->bKept1));
    info->bKept2 = h[kEtKept2];
    info->bQuickFlag = h[kEtQuickFlag];
    info->dwQuickLast = Le32(h + kEtQuickLast);
    info->dwPlainTable = Within(item, Le32(h + kEtPlainTable), size);
    info->dwSegTable = Within(item, Le32(h + kEtSegOrStepTable), size);
    info->dwOffTable = Within(item, Le32(h + kEtOffOrStepData), size);
    for (int i = 0; i < 3; ++i)
        info->dwKeptOffsets[i] = item + Le32(h + kEtKeptOffsets[i]);
    info->dwQuickTable = item + Le32(h + kEtQuickTable);
    info->dwQuickAddrTable = item + Le32(h + kEtQuickAddrTable);
    // Text addresses and patch keys are read as numbers of at most 8 nibbles.
    return info->bEntryNoWidth <= 8 && info->bLineOffWidth <= 8 && info->bAddrWidth <= 8 &&
           info->bHighWidth <= 8 && info->bLowWidth <= 8;
}

bool CKTDecodeDict::tdsReadWordNoInfo(tagTextDecodeInfo* info) {
    const WORD no = info->wFileNo;
    const DWORD item = m_pDataMng->GetTagRuleAddr(no);
    info->wSelectorCount = 0;
    if (item == kNoAddress || std::uint64_t(item) + 2 > info->dwFileSize)
        return true; // no selectors: every line takes library 0
    m_pProject->NC_SetAddr(no, item + kSelCount);
    std::uint64_t n = std::min<WORD>(m_pProject->NC_GetWord(no), kMaxSelectors);
    const std::uint64_t records = std::uint64_t(item) + kSelRecords;
    if (records >= info->dwFileSize)
        return true;
    n = std::min<std::uint64_t>(n, (info->dwFileSize - records) / kSelRecordBytes);
    m_pProject->NC_SetAddr(no, static_cast<DWORD>(records));
    for (std::uint64_t i = 0; i < n; ++i) {
        m_pProject->NC_GetWord(no);
        const WORD library = m_pProject->NC_GetWord(no);
        info->bTagLibrary[i] =
            library >= 1 && library <= kMaxLibraries ? static_cast<BYTE>(library - 1) : 0;
    }
    info->wSelectorCount = static_cast<WORD>(n);
    return true;
}

bool CKTDecodeDict::tdsReadWordLibraryInfo(tagTextDecodeInfo* info) {
    const WORD no = info->wFileNo;
    const DWORD size = info->dwFileSize;
    const DWORD item = m_pDataMng->GetWordLibAddr(no);
    if (item == kNoAddress || std::uint64_t(item) + kWlHeaderBytes > size)
        return false;
    BYTE h[kWlHeaderBytes];
    m_pProject->NC_SetAddr(no, item);
    m_pProject->NC_ReadEx(no, h, kWlHeaderBytes);
    const WORD libraries = Le16(h + kWlWordThresh + kWlTabLibs);
    if (libraries == 0)
        return false;
    info->wLibraryCount = std::min<WORD>(libraries, kMaxLibraries);

    // Reads one table of per-library values: bytes (thresholds) or u32 (bases).
    auto readTable = [&](DWORD tab, bool wide, auto store) {
        const DWORD off = Le32(h + tab + kWlTabOffset);
        const WORD libs = std::min<WORD>(Le16(h + tab + kWlTabLibs), info->wLibraryCount);
        const BYTE per = h[tab + kWlTabPerLib];
        if (per > kLibValues)
            return false;
        const DWORD width = wide ? 4 : 1;
        const std::uint64_t end = std::uint64_t(item) + off + std::uint64_t(libs) * per * width;
        if (end > size)
            return false;
        m_pProject->NC_SetAddr(no, item + off);
        for (int lib = 0; lib < libs; ++lib)
            for (int k = 0; k < per; ++k)
                store(lib, k, wide ? m_pProject->NC_GetDWord(no) : m_pProject->NC_GetByte(no));
        return true;
    };
    if (!readTable(
            kWlWordThresh, false,
            [&](int l, int k, DWORD v) { info->bWordThresh[l][k] = static_cast<BYTE>(v); }) ||
        !readTable(kWlWordBases, true,
                   [&](int l, int k, DWORD v) { info->dwWordBases[l][k] = v; }) ||
        !readTable(
            kWlCharThresh, false,
            [&](int l, int k, DWORD v) { info->bCharThresh[l][k] = static_cast<BYTE>(v); }) ||
        !readTable(kWlCharBases, true, [&](int l, int k, DWORD v) { info->dwCharBases[l][k] = v; }))
        return false;

    // The two bytes after the character class bases, then the library records.
    const std::uint64_t after = std::uint64_t(item) + Le32(h + kWlCharBases + kWlTabOffset) +
                                Le32(h + kWlCharBases + kWlTabLength);
    const std::uint64_t recordsEnd = after + 2 + std::uint64_t(libraries) * kWlLibRecordBytes;
    if (recordsEnd > size)
        return false;
    m_pProject->NC_SetAddr(no, static_cast<DWORD>(after));
    info->bGroupPtrWidth = m_pProject->NC_GetByte(no);
    info->bWordsPerGroup = m_pProject->NC_GetByte(no);
    if (info->bWordsPerGroup == 0)
        return false;
    for (int lib = 0; lib < info->wLibraryCount; ++lib) {
        BYTE r[kWlLibRecordBytes];
        m_pProject->NC_ReadEx(no, r, kWlLibRecordBytes);
        info->dwWordData[lib] = Within(item, Le32(r + kWlLibWordData), size);
        info->dwCharTable[lib] = Within(item, Le32(r + kWlLibCharTable), size);
        info->dwGroupTable[lib] = Within(item, Le32(r + kWlLibGroupTable), size);
        if (info->dwWordData[lib] == kNoAddress || info->dwCharTable[lib] == kNoAddress ||
            info->dwGroupTable[lib] == kNoAddress)
            return false;
    }
    return true;
}

bool CKTDecodeDict::tdsReadPatchInfo(tagTextDecodeInfo* info) {
    const WORD no = info->wFileNo;
    const DWORD size = info->dwFileSize;
    const DWORD item = m_pDataMng->GetPatchAddr(no);
    if (std::uint64_t(item) + kPatHeaderBytes > size)
        return false;
    m_pProject->NC_SetAddr(no, item + kPatFlag);
    info->bPatchFlag = m_pProject->NC_GetByte(no);
    if (!info->bPatchFlag)
        return true;
    const BYTE groups = m_pProject->NC_GetByte(no);
    const BYTE width = m_pProject->NC_GetByte(no);
    const int keyWidth = info->bEntryNoWidth + info->bLineOffWidth;
    if (width == 0 || width > 8 || info->bEntryNoWidth == 0 || info->bLineOffWidth == 0)
        return false;
    if (std::uint64_t(item) + kPatHeaderBytes + std::uint64_t(groups) * kPatGroupBytes > size)
        return false;
    int total = 0;
    for (int g = 0; g < groups && total < kMaxPatches; ++g) {
        BYTE r[kPatGroupBytes];
        m_pProject->NC_SetAddr(no, item + kPatHeaderBytes + g * kPatGroupBytes);
        m_pProject->NC_ReadEx(no, r, kPatGroupBytes);
        const DWORD offList = Within(item, Le32(r + kPatGrpOffList), size);
        const DWORD offLen = Le32(r + kPatGrpOffListLen);
        const DWORD keyList = Within(item, Le32(r + kPatGrpKeyList), size);
        const DWORD keyLen = Le32(r + kPatGrpKeyListLen);
        const DWORD data = Within(item, Le32(r + kPatGrpData), size);
        if (offList == kNoAddress || keyList == kNoAddress || data == kNoAddress ||
            std::uint64_t(offList) + offLen > size || std::uint64_t(keyList) + keyLen > size)
            return false;
        info->dwPatchOffList = offList;
        info->dwPatchKeyList = keyList;
        info->dwPatchData = data;
        const std::uint64_t offsets = std::uint64_t(offLen) * 2 / width;
        const std::uint64_t keys = std::uint64_t(keyLen) * 2 / keyWidth;
        const int count = static_cast<int>(
            std::min<std::uint64_t>({offsets, keys, std::uint64_t(kMaxPatches - total)}));
        m_pProject->ED_SetAddr(no, offList);
        for (int i = 0; i < count; ++i) {
            const DWORD off = m_pDataMng->ReadDataByNibsFromCurAddr(no, width);
            info->Patches[total + i].dwAddr = Within(data, off, size);
        }
        m_pProject->ED_SetAddr(no, keyList);
        for (int i = 0; i < count; ++i) {
            info->Patches[total + i].dwEntryNo =
                m_pDataMng->ReadDataByNibsFromCurAddr(no, info->bEntryNoWidth);
            info->Patches[total + i].wLineNo =
                static_cast<WORD>(m_pDataMng->ReadDataByNibsFromCurAddr(no, info->bLineOffWidth));
        }
        // A patch whose data lies outside the file is dropped.
        const int first = total;
        for (int i = 0; i < count; ++i) {
            const TKTPatchRecord patch = info->Patches[first + i];
            if (patch.dwAddr != kNoAddress && patch.dwEntryNo != 0xFFFFFFFF)
                info->Patches[total++] = patch;
        }
    }
    info->Patches[total].dwEntryNo = 0xFFFFFFFF;
    return true;
}

// ---------------------------------------------------------------------------
// Small queries

DWORD CKTDecodeDict::GetEntryTotal(WORD fileNo) {
    InitTextDataSrv(fileNo);
    const tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    return info && info->bUsable ? info->dwEntryCount : 0;
}

WORD CKTDecodeDict::GetEntryNo_LineOffsetWidth(WORD fileNo) {
    InitTextDataSrv(fileNo);
    const tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    return info && info->bUsable ? static_cast<WORD>(info->bEntryNoWidth << 8 | info->bLineOffWidth)
                                 : 0;
}

WORD CKTDecodeDict::GetAddrLen(WORD fileNo) {
    InitTextDataSrv(fileNo);
    const tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    return info && info->bUsable ? static_cast<WORD>(info->bEntryNoWidth + info->bLineOffWidth) : 0;
}

DWORD CKTDecodeDict::GetEntryAddrByEntryNo(tagTextDecodeInfo* info, DWORD entryNo) {
    if (!info || !info->bUsable || entryNo >= info->dwEntryCount)
        return kNoAddress;
    const WORD no = info->wFileNo;
    DWORD value = kNoAddress;
    switch (info->bScheme) {
    case SCHEME_PLAIN: {
        if (info->dwPlainTable == kNoAddress)
            return kNoAddress;
        const DWORD at = NibbleAddr(info->dwPlainTable, std::uint64_t(entryNo) * info->bAddrWidth);
        if (!InFile(info, at))
            return kNoAddress;
        m_pProject->ED_SetAddr(no, at);
        value = m_pDataMng->ReadDataByNibsFromCurAddr(no, info->bAddrWidth);
        break;
    }
    case SCHEME_SEGMENT: {
        if (info->dwSegTable == kNoAddress || info->dwOffTable == kNoAddress)
            return kNoAddress;
        const IdxData table{0,
                            0,
                            info->dwSegTable,
                            info->dwOffTable,
                            info->bSegRecWidth,
                            info->bSegShift,
                            info->bHighWidth,
                            info->bLowWidth};
        value = m_pDataMng->Segment_Offset_UnPack(no, entryNo, &table);
        break;
    }
    case SCHEME_STEP:
        if (info->dwSegTable == kNoAddress || info->dwOffTable == kNoAddress)
            return kNoAddress;
        value = m_pDataMng->Y_Step_Unpack(no, entryNo, info->dwSegTable, info->dwOffTable);
        break;
    default:
        return kNoAddress;
    }
    if (value == kNoAddress)
        return kNoAddress;
    const DWORD at = NibbleAddr(info->dwTextData, value);
    return InFile(info, at) ? at : kNoAddress;
}

// ---------------------------------------------------------------------------
// Nibble reading

BYTE CKTDecodeDict::Nib(WORD fileNo) {
    if (m_dwBudget == 0)
        return 15;
    --m_dwBudget;
    return m_pProject->ED_GetNib(fileNo);
}

DWORD CKTDecodeDict::Nibs(WORD fileNo, int n) {
    DWORD value = 0;
    for (int i = 0; i < n; ++i)
        value = (value << 4) | Nib(fileNo);
    return value;
}

bool CKTDecodeDict::SetNibAddr(const tagTextDecodeInfo* info, DWORD nibbleAddr) {
    if (!InFile(info, nibbleAddr))
        return false;
    m_pProject->ED_SetAddr(info->wFileNo, nibbleAddr);
    return true;
}

DWORD CKTDecodeDict::NibOffsetFrom(WORD fileNo, DWORD byteAddr) {
    const DWORD at = m_pProject->ED_GetAddr(fileNo);
    return ((at & ~kNibbleLow) - byteAddr) * 2 + ((at & kNibbleLow) ? 1 : 0);
}

DWORD CKTDecodeDict::SkipTagList(const tagTextDecodeInfo* info, DWORD entryAddr, WORD* codes,
                                 WORD* count) {
    const WORD no = info->wFileNo;
    if (!SetNibAddr(info, entryAddr))
        return kNoAddress;
    DWORD nibbles = 0;
    WORD n = 0;
    for (;;) {
        const BYTE first = Nib(no);
        ++nibbles;
        if (first == 15)
            break;
        DWORD code = first;
        if (first == 14) {
            BYTE next;
            do {
                next = Nib(no);
                ++nibbles;
                code = std::min<DWORD>(code + next, 0xFFFF);
            } while (next == 14);
        }
        if (n >= kMaxEntryLines || m_dwBudget == 0)
            return kNoAddress; // more lines than an entry can have, or no end in sight
        if (codes)
            codes[n] = static_cast<WORD>(code);
        ++n;
    }
    if (codes)
        codes[n] = 0xFFFF;
    if (count)
        *count = n;
    // Lines start on a byte boundary; an odd start skipped the high nibble of its byte.
    const DWORD odd = (entryAddr & kNibbleLow) ? 1 : 0;
    return (entryAddr & ~kNibbleLow) + (nibbles + odd + 1) / 2;
}

bool CKTDecodeDict::GetAllTagCode(WORD fileNo) {
    const tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    const DWORD lineData =
        SkipTagList(info, m_pEntry->dwEntryAddr, m_pEntry->wTagCode, &m_pEntry->wLineCount);
    if (lineData == kNoAddress)
        return false;
    m_pEntry->dwLineDataAddr = lineData;
    return true;
}

bool CKTDecodeDict::LoadEntry(tagTextDecodeInfo* info, DWORD entryNo) {
    TKTEntryCache& e = *m_pEntry;
    if (e.dwEntryNo == entryNo && e.wFileNo == info->wFileNo && e.wFileID == info->wFileID)
        return !e.bCorrupt;
    const DWORD addr = GetEntryAddrByEntryNo(info, entryNo);
    if (addr == kNoAddress)
        return false;
    e.dwEntryNo = entryNo;
    e.dwEntryAddr = addr;
    e.wFileID = info->wFileID;
    e.wFileNo = info->wFileNo;
    e.wLinesPassed = 0;
    e.dwLineStart[0] = 0;
    e.bCorrupt = 0;
    if (!GetAllTagCode(info->wFileNo)) {
        MarkEntryCorrupt();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Libraries and words

void CKTDecodeDict::UseLibrary(const tagTextDecodeInfo* info, int library) {
    if (library < 0 || library >= info->wLibraryCount)
        library = 0;
    m_nLibrary = library;
    std::copy_n(info->bWordThresh[library], 5, m_bWordThresh);
    std::copy_n(info->bCharThresh[library], 4, m_bCharThresh);
    m_pWordBases = info->dwWordBases[library];
    m_pCharBases = info->dwCharBases[library];
    m_dwGroupTable = info->dwGroupTable[library];
    m_dwWordData = info->dwWordData[library];
    m_dwCharTable = info->dwCharTable[library];
}

void CKTDecodeDict::SelectLibrary(tagTextDecodeInfo* info, WORD tagCode) {
    // A tag code beyond the selectors takes library 0.
    UseLibrary(info, tagCode < info->wSelectorCount ? info->bTagLibrary[tagCode] : 0);
}

bool CKTDecodeDict::gdGetWdNo(WORD fileNo) {
    const DWORD u = Nib(fileNo);
    if (u == 15)
        return false;
    const BYTE* t = m_bWordThresh;
    const DWORD* b = m_pWordBases;
    DWORD v;
    if (u < t[0])
        v = u;
    else if (u < t[1])
        v = ((u << 4) | Nibs(fileNo, 1)) - b[1];
    else if (u < t[2])
        v = ((u << 8) | Nibs(fileNo, 2)) - b[2];
    else if (u < t[3])
        v = ((u << 12) | Nibs(fileNo, 3)) - b[3];
    else if (u < t[4])
        v = ((u << 16) | Nibs(fileNo, 4)) - b[4];
    else
        v = ((u << 20) | Nibs(fileNo, 5)) - b[5];
    m_dwLastWdNo = v;
    return true;
}

void CKTDecodeDict::txtdecSkipALine(WORD fileNo, const tagTextDecodeInfo* info) {
    const BYTE* t = m_bWordThresh;
    // Past the file's end the reads give no end mark: without this check the walk would read
    // the whole budget, at every line asked for, whatever the file's size. Looked at every
    // 64 word numbers (at most 64 * 6 nibbles past the end).
    for (unsigned n = 1;; ++n) {
        if (info && n % 64 == 0 && !InFile(info, m_pProject->ED_GetAddr(fileNo))) {
            m_dwBudget = 0;
            return;
        }
        const BYTE u = Nib(fileNo);
        if (u == 15)
            return;
        const int extra = u < t[0]   ? 0
                          : u < t[1] ? 1
                          : u < t[2] ? 2
                          : u < t[3] ? 3
                          : u < t[4] ? 4
                                     : 5;
        Nibs(fileNo, extra);
    }
}

bool tagTextDecodeInfo::TWordTable::Set(DWORD wordNo, DWORD at) {
    const std::size_t page = wordNo >> kPageShift;
    if (page >= m_pages.size())
        m_pages.resize(page + 1);
    if (!m_pages[page])
        m_pages[page].reset(new (std::nothrow) DWORD[kPageMask + 1]());
    if (!m_pages[page])
        return false;
    m_pages[page][wordNo & kPageMask] = at;
    return true;
}

int CKTDecodeDict::GetWdByWdNo(tagTextDecodeInfo* info, WORD* out, int room) {
    out[0] = 0;
    if (room < 1)
        return 0;
    // A word decoded before is copied from the file's record.
    tagTextDecodeInfo::TWordTable& known = info->wordAt[m_nLibrary];
    const DWORD wordNo = m_dwLastWdNo;
    if (const DWORD at = wordNo < kCachedWords ? known.Find(wordNo) : 0) {
        const WORD* word = info->wordPool.data() + at - 1;
        const int n = std::min<int>(word[0], room - 1);
        std::copy_n(word + 1, n, out);
        out[n] = 0;
        return n;
    }
    WORD codes[kWordScratch];
    const int length = DecodeWord(info, codes);
    if (wordNo < kCachedWords) {
        if (info->wordPool.size() + length + 1 > kWordPoolUnits) {
            info->wordPool.clear(); // full: start again
            for (auto& at : info->wordAt)
                at.Clear();
        }
        if (known.Set(wordNo, static_cast<DWORD>(info->wordPool.size() + 1))) {
            info->wordPool.push_back(static_cast<WORD>(length));
            info->wordPool.insert(info->wordPool.end(), codes, codes + length);
        }
    }
    const int n = std::min(length, room - 1);
    std::copy_n(codes, n, out);
    out[n] = 0;
    return n;
}

int CKTDecodeDict::DecodeWord(tagTextDecodeInfo* info, WORD* codes) {
    const WORD no = info->wFileNo;
    const DWORD group = m_dwLastWdNo / info->bWordsPerGroup;
    const DWORD index = m_dwLastWdNo % info->bWordsPerGroup;
    const std::uint64_t pointerAt =
        std::uint64_t(m_dwGroupTable) + std::uint64_t(group) * (info->bGroupPtrWidth / 2);
    if (pointerAt + kGroupPointerBytes > info->dwFileSize)
        return 0; // a word number past the library: no word
    m_pProject->ED_SaveAddr(no);
    m_pProject->NC_SetAddr(no, static_cast<DWORD>(pointerAt));
    DWORD pointer = 0;
    for (DWORD i = 0; i < kGroupPointerBytes; ++i)
        pointer = (pointer << 8) | m_pProject->NC_GetByte(no);
    int length = 0;
    WORD scratch[kWordScratch] = {};
    if (SetNibAddr(info, NibbleAddr(m_dwWordData, pointer))) {
        const BYTE* c = m_bCharThresh;
        const DWORD* d = m_pCharBases;
        bool full = false;
        for (DWORD w = 0; w <= index && !full; ++w) {
            int pos = Nib(no); // characters kept from the word before
            for (;;) {
                const DWORD first = Nib(no);
                if (first == 15)
                    break;
                DWORD v;
                if (first < c[0])
                    v = first;
                else if (first < c[1])
                    v = ((first << 4) | Nibs(no, 1)) - d[1];
                else if (first < c[2])
                    v = ((first << 8) | Nibs(no, 2)) - d[2];
                else if (first < c[3])
                    v = ((first << 12) | Nibs(no, 3)) - d[3];
                else
                    v = first;
                scratch[pos++] = static_cast<WORD>(v);
                if (pos >= kWordScratch - 1) {
                    full = true; // the word ends here and is the last one decoded
                    break;
                }
            }
            length = pos;
        }
    }
    int written = 0;
    for (int i = 0; i < length; ++i) {
        const std::uint64_t at = std::uint64_t(m_dwCharTable) + 2u * scratch[i];
        if (at + 2 > info->dwFileSize)
            continue; // an index past the character table names no character
        m_pProject->NC_SetAddr(no, static_cast<DWORD>(at));
        codes[written++] = m_pProject->NC_Get2Byte(no);
    }
    m_pProject->ED_RestoreAddr(no);
    return written;
}

int CKTDecodeDict::GetAbsLineSelf(WORD fileNo, tagTextDecodeInfo* info, WORD* out, int room) {
    int length = 0;
    out[0] = 0;
    for (unsigned words = 1; gdGetWdNo(fileNo); ++words) {
        // A line read past the end of the file is damaged (see txtdecSkipALine).
        if (words % 64 == 0 && !InFile(info, m_pProject->ED_GetAddr(fileNo))) {
            m_dwBudget = 0;
            break;
        }
        const int n = GetWdByWdNo(info, out + length, room - length);
        if (length + n >= room - 1) {
            // The word does not fit: the line ends before it. The rest of the
            // line is read past, so the next line's start is where it belongs.
            out[length] = 0;
            txtdecSkipALine(fileNo, info);
            break;
        }
        length += n;
    }
    out[length] = 0;
    return length;
}

// ---------------------------------------------------------------------------
// Patches

const TKTPatchRecord* CKTDecodeDict::FindPatch(tagTextDecodeInfo* info, DWORD entryNo,
                                               WORD lineNo) {
    if (!info->bPatchFlag)
        return nullptr;
    for (int i = 0; i <= kMaxPatches && info->Patches[i].dwEntryNo != 0xFFFFFFFF; ++i)
        if (info->Patches[i].dwEntryNo == entryNo && info->Patches[i].wLineNo == lineNo)
            return &info->Patches[i];
    return nullptr;
}

WORD CKTDecodeDict::GetPatchedDataTag(WORD fileNo, const TKTPatchRecord* patch) {
    m_pProject->NC_SetAddr(fileNo, patch->dwAddr);
    return m_pProject->NC_Get2Byte(fileNo);
}

WORD CKTDecodeDict::GetPatchedData(WORD fileNo, const TKTPatchRecord* patch, WORD* out, int room) {
    const WORD tag = GetPatchedDataTag(fileNo, patch);
    int n = 0;
    while (n < room - 1) {
        const WORD code = m_pProject->NC_Get2Byte(fileNo);
        if (code == 0)
            break;
        out[n++] = code;
    }
    out[n] = 0;
    return tag;
}

// ---------------------------------------------------------------------------
// Lines

WORD CKTDecodeDict::GetAbsLine(WORD fileNo, DWORD entryNo, WORD lineNo, WORD* out) {
    StartBudget();
    InitTextDataSrv(fileNo);
    tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    if (!info || !info->bUsable || !out)
        return 0xFFFF;
    if (const TKTPatchRecord* patch = FindPatch(info, entryNo, lineNo))
        return GetPatchedData(fileNo, patch, out, kLineRoom);
    if (!LoadEntry(info, entryNo))
        return 0xFFFF;
    TKTEntryCache& e = *m_pEntry;
    if (lineNo >= e.wLineCount)
        return 0xFFFF;
    const DWORD lineData = e.dwLineDataAddr;
    auto lineAddr = [lineData](DWORD start) {
        return (lineData + start / 2) | ((start & 1) ? kNibbleLow : 0);
    };
    const bool walked = lineNo >= e.wLinesPassed;
    if (!walked) {
        if (!SetNibAddr(info, lineAddr(e.dwLineStart[lineNo])))
            return 0xFFFF;
    } else {
        if (!SetNibAddr(info, lineAddr(e.dwLineStart[e.wLinesPassed])))
            return 0xFFFF;
        while (e.wLinesPassed < lineNo) {
            SelectLibrary(info, e.wTagCode[e.wLinesPassed]);
            txtdecSkipALine(fileNo, info);
            if (m_dwBudget == 0) {
                MarkEntryCorrupt();
                return 0xFFFF;
            }
            ++e.wLinesPassed;
            e.dwLineStart[e.wLinesPassed] = NibOffsetFrom(fileNo, lineData);
        }
    }
    const WORD tag = e.wTagCode[lineNo];
    if (tag == 0xFFFF)
        return 0xFFFF;
    SelectLibrary(info, tag);
    WORD line[kLineRoom];
    const int length = GetAbsLineSelf(fileNo, info, line, kLineRoom);
    if (m_dwBudget == 0) {
        MarkEntryCorrupt();
        return 0xFFFF;
    }
    if (walked) {
        e.wLinesPassed = static_cast<WORD>(lineNo + 1);
        e.dwLineStart[lineNo + 1] = NibOffsetFrom(fileNo, lineData);
    }
    std::copy_n(line, length + 1, out);
    return tag;
}

WORD CKTDecodeDict::GetTagCode(WORD fileNo, DWORD entryNo, WORD lineNo) {
    StartBudget();
    InitTextDataSrv(fileNo);
    tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    if (!info || !info->bUsable || !LoadEntry(info, entryNo))
        return 0xFFFF;
    if (lineNo >= m_pEntry->wLineCount)
        return 0xFFFF;
    if (const TKTPatchRecord* patch = FindPatch(info, entryNo, lineNo))
        return GetPatchedDataTag(fileNo, patch);
    return m_pEntry->wTagCode[lineNo];
}

WORD CKTDecodeDict::GetEntryLines(WORD fileNo, DWORD entryNo) {
    StartBudget();
    InitTextDataSrv(fileNo);
    tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    if (!info || !info->bUsable || !LoadEntry(info, entryNo))
        return 0xFFFF;
    return m_pEntry->wLineCount;
}

WORD CKTDecodeDict::menuGetAbsLine(tagTextDecodeInfo* info, DWORD entryNo, WORD lineNo, WORD* out) {
    (void)lineNo; // a menu entry has one line
    StartBudget();
    if (!info || !out)
        return 0xFFFF;
    InitTextDataSrv(info->wFileNo);
    const DWORD addr = GetEntryAddrByEntryNo(info, entryNo);
    if (addr == kNoAddress)
        return 0xFFFF;
    const DWORD lineData = SkipTagList(info, addr, nullptr, nullptr);
    if (lineData == kNoAddress || !SetNibAddr(info, lineData))
        return 0xFFFF;
    UseLibrary(info, 0);
    WORD line[kLineRoom];
    const int length = GetAbsLineSelf(info->wFileNo, info, line, kLineRoom);
    if (m_dwBudget == 0)
        return 0xFFFF;
    std::copy_n(line, length + 1, out);
    return 0;
}

// ---------------------------------------------------------------------------
// Web addresses

int CKTDecodeDict::GetURLString(WORD fileNo, DWORD n, WORD* out, DWORD room) {
    InitTextDataSrv(fileNo);
    if (!out || room == 0)
        return 0;
    out[0] = 0;
    const tagTextDecodeInfo* info = GetTextDecodeInfo(fileNo);
    if (!info || !info->bUsable || info->dwUrlArea == kNoAddress)
        return 0;
    const DWORD size = info->dwFileSize;
    const std::uint64_t area = info->dwUrlArea;
    if (area + 4 > size)
        return 0;
    m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(area));
    const DWORD count = m_pProject->NC_Get4Byte(fileNo);
    if (n >= count || area + 4 + 4 * (std::uint64_t(n) + 2) > size)
        return 0;
    m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(area + 4 + 4 * std::uint64_t(n)));
    const DWORD from = m_pProject->NC_Get4Byte(fileNo);
    const DWORD to = m_pProject->NC_Get4Byte(fileNo);
    const std::uint64_t start = area + 4 + from;
    if (to < from || start + (to - from) > size)
        return 0; // offsets only grow, and the text lies inside the file
    const DWORD units = std::min<DWORD>((to - from) / 2, room - 1);
    m_pProject->NC_SetAddr(fileNo, static_cast<DWORD>(start));
    for (DWORD i = 0; i < units; ++i)
        out[i] = m_pProject->NC_GetWord(fileNo); // the bytes as they are, little-endian units
    out[units] = 0;
    return 0;
}
