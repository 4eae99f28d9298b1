// CKTMenuSearch: the headword search over a dictionary's menu.
//
// The menu's map fills the same index state a headword index does: the
// menu index header gives the key tables, blocks, reverse index, postfix
// table and entry table their roles, so the walk of CKTNormalSearch runs on a
// menu unchanged. The menu adds:
//  - the class records: one block mask a class, sorted by class number. The
//    block range set-up halves over them for the request's class filter and
//    ANDs the class's mask into the range the input set up, so blocks without
//    a word of the class are never decoded. A filter that names no class
//    leaves the range as the input set it;
//  - the class-type table: the class of each word. With search kind 22 and a
//    class filter every word the walk finds is tested against it and words of
//    other classes are passed over; the record then takes the menu's entry
//    table and, where the menu has them, its list and line offsets. The test
//    sits in the walk's record building (m_RecordHook), so it holds for the
//    first window and for every later fetch alike;
//  - search kind 21 sets up the range and stops: the window stays empty.
//
// Every count and address read from the menu is checked against the file:
// class records, the offset table and the code-pair table are cut to what
// the file holds, widths outside 1-8 nibbles read nothing, and a menu whose
// header does not fit leaves the search empty.
#include "KTCommon/KTMenuSearch.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/DictDataLayout.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using namespace kt::menufile;

namespace {

using ktsearch::kFail;
using ktsearch::Le16;
using ktsearch::Le32;

/// base + offset, or kFail when the sum leaves the reach of an address.
DWORD Absolute(DWORD base, DWORD offset) {
    const std::uint64_t a = std::uint64_t(base) + offset;
    return a >= kFail ? kFail : static_cast<DWORD>(a);
}

/// Records of `nibs` nibbles each that fit between addr and the end of a file of `size` bytes.
DWORD RecordsThatFit(DWORD size, DWORD addr, DWORD nibs) {
    if (nibs == 0 || addr >= size)
        return 0;
    return static_cast<DWORD>((std::uint64_t(size - addr) * 2) / nibs);
}

} // namespace

CKTMenuSearch* CKTMenuSearch::GetDefaultObject(CKTProject* project) {
    static CKTMenuSearch object(project);
    if (!object.m_pMenuProject) {
        object.m_pMenuProject = project;
        object.m_pMenuComm = CKTSearchComm::GetDefaultObject(project);
    }
    return &object;
}

CKTMenuSearch::CKTMenuSearch(CKTProject* project)
    : CKTNormalSearch(project), m_pMenuProject(project),
      m_pMenuComm(CKTSearchComm::GetDefaultObject(project)) {
    m_RecordHook = [this](tagEntryInfo* record) { return MenuRecord(record); };
}

// ---- Nibble reads ----

bool CKTMenuSearch::ReadNibbleBytes(WORD fileNo, DWORD addr, std::uint64_t pos, DWORD n,
                                    BYTE* out) {
    const std::uint64_t at = std::uint64_t(addr) + pos / 2;
    if (n > 4096 || at + n + 1 > kFail)
        return false;
    BYTE buf[4098];
    const DWORD take = (pos & 1) ? n + 1 : n;
    if (!m_pMenuComm->ReadFileBytes(fileNo, static_cast<DWORD>(at), buf, take))
        return false;
    for (DWORD i = 0; i < n; ++i)
        out[i] = (pos & 1) ? static_cast<BYTE>(buf[i] << 4 | buf[i + 1] >> 4) : buf[i];
    return true;
}

// ---- The menu's map ----

int CKTMenuSearch::MenuInitTextDataSrv(DWORD address, DWORD* headerAddress,
                                       tagTextDecodeInfo* info) {
    using namespace kt::dictfile;
    const WORD no = info->wFileNo;
    BYTE h[kWordLibHeaderBytes];
    if (!m_pMenuComm->ReadFileBytes(no, address, h, kWordLibHeaderBytes))
        return -1;
    const WORD libraries = Le16(h + kWlWordThresh + kWlTabLibs);
    if (libraries > kMaxMenuLibraries)
        return -1;
    const std::uint64_t after = std::uint64_t(address) + Le32(h + kWlCharBases + kWlTabOffset) +
                                Le32(h + kWlCharBases + kWlTabLength);
    const std::uint64_t header = after + 2 + std::uint64_t(libraries) * kWlLibRecordBytes;
    if (header + kMhBytes >= kFail)
        return -1;
    BYTE group[2];
    if (!m_pMenuComm->ReadFileBytes(no, static_cast<DWORD>(after), group, 2))
        return -1;
    info->bGroupPtrWidth = group[0];
    info->bWordsPerGroup = group[1];
    info->wLibraryCount = libraries;
    for (WORD lib = 0; lib < libraries; ++lib) {
        BYTE r[kWlLibRecordBytes];
        if (!m_pMenuComm->ReadFileBytes(no, static_cast<DWORD>(after + 2 + lib * kWlLibRecordBytes),
                                        r, kWlLibRecordBytes))
            return -1;
        info->dwWordData[lib] = Absolute(address, Le32(r + kWlLibWordData));
        info->dwCharTable[lib] = Absolute(address, Le32(r + kWlLibCharTable));
        info->dwGroupTable[lib] = Absolute(address, Le32(r + kWlLibGroupTable));
    }
    *headerAddress = static_cast<DWORD>(header);
    return 0;
}

int CKTMenuSearch::NormalMenuCreateDataMap(tagNormalIndex* state) {
    return NormalMenuCreateDataMap(state, &m_Menu);
}

int CKTMenuSearch::NormalMenuCreateDataMap(tagNormalIndex* state, tagMenuInfo* menuInfo) {
    tagIndexInfo& h = state->Header;
    const tagNormalSearchInfo& r = state->Request;
    tagMenuInfo& m = *menuInfo;
    h = tagIndexInfo{};
    m = tagMenuInfo{};
    if (!m_pMenuProject || !m_pMenuProject->GetFileCacheApp())
        return -1;
    CDataMng* mng = CDataMng::GetDefaultObject(m_pMenuProject);
    const WORD fileNo = m_pMenuProject->GetFileCacheApp()->FileID2No(r.wDictID);
    if (fileNo == 0xFFFF)
        return -1;
    const DWORD menu = mng->GetMenuAddr(fileNo, r.wMenuNo);
    if (menu == kFail)
        return -1;
    h.wFileNo = fileNo;
    tagTextDecodeInfo lib;
    lib.wFileNo = fileNo;
    DWORD at = 0;
    if (MenuInitTextDataSrv(menu, &at, &lib) != 0)
        return -1;
    std::vector<BYTE> bytes(kMhBytes);
    const BYTE* b = bytes.data();
    if (!m_pMenuComm->ReadFileBytes(fileNo, at, bytes.data(), kMhBytes))
        return -1;
    const DWORD libs = lib.wLibraryCount;
    auto slot = [&](DWORD s) { return Absolute(menu, Le32(b + MenuSlot(libs, s))); };

    m.dwMenuAddr = menu;
    m.dwHeaderAddr = at;
    // The roles of a headword index header.
    h.dwIndexAddr = at;
    h.bNumWidth = kMenuNumWidth;
    h.bDictCount = 1;
    h.bMultiIndex = 0;
    h.bAttr75 = b[kMhPrefixNarrowing] ? 0 : 1; // the prefix narrows only where the menu says so
    h.wKind = 0xFFFF;
    h.bInputLang = r.bInputLang;
    h.dwWordCount = Le32(b + kMhWordCount);
    h.bExtension = b[kMhExtension];
    h.bPriKeyLen = b[kMhPriKeyLen];
    h.bRevPriKeyLen = b[kMhPriKeyLen + 1];
    h.bSecKeyLen = b[kMhPriKeyLen + 2];
    h.bRevSecKeyLen = b[kMhPriKeyLen + 3];
    if (r.bInputLang == 5) // a kanji menu counts its key lengths in characters of two bytes
        for (BYTE* len : {&h.bPriKeyLen, &h.bRevPriKeyLen, &h.bSecKeyLen, &h.bRevSecKeyLen})
            *len = static_cast<BYTE>(*len * 2);
    h.wPriCount = Le16(b + kMhPriCount);
    h.wBlockCount = Le16(b + kMhBlockCount);
    h.wRevPriCount = Le16(b + kMhRevPriCount);
    h.wRevBlockCount = Le16(b + kMhRevBlockCount);
    h.wGroupStride = Le16(b + kMhGroupStride);
    h.wGroupLength = Le16(b + kMhGroupLength);
    h.bRevBlockNibs = b[kMhRevBlockNibs];
    h.bRevPosNibs = b[kMhRevPosNibs];
    h.wPostfixCount = Le16(b + kMhPostfixCount);
    h.bPacking = b[kMhPacking];
    std::memcpy(h.bSchemeParams, b + kMhSchemeParams, 4);
    h.bEntryNibs = b[kMhEntryNibs];
    h.dwEntryAddr = slot(kSlEntry);
    h.dwScheme1Addr = slot(kSlScheme1);
    h.dwScheme2Addr = slot(kSlScheme2);
    h.dwPriAddr = slot(kSlPri);
    h.dwSecAddr = slot(kSlSec);
    h.dwBlockAddr = slot(kSlBlock);
    h.dwRevPriAddr = slot(kSlRevPri);
    h.dwRevSecAddr = slot(kSlRevSec);
    h.dwRevRecAddr = slot(kSlRevRec);
    h.dwPostfixMaskAddr = slot(kSlPostfixMask);
    h.dwPostfixStrAddr = slot(kSlPostfixStr);
    h.dwCodePairAddr = slot(kSlCodePair);
    h.dwCodePairCount = Le32(b + MenuSlot(libs, kSlCodePair) + 4);
    h.bIndexDictCount = 1;
    h.wDictIDs.fill(0xFFFF);
    h.wDictIDs[0] = r.wDictID;
    const DWORD size = mng->FileSize(fileNo);
    if (r.bInputLang == 5) {
        // Kanji menus: the kanji code table in the code-pair slot and its class thresholds.
        std::memcpy(h.bKanjiParams, b + kMhKanjiParams, kMhKanjiParamsLow);
        std::memcpy(h.bKanjiParams + kMhKanjiParamsLow, b + kMhKanjiParams2,
                    sizeof h.bKanjiParams - kMhKanjiParamsLow);
        if (!ReadKanjiCodes(&h, h.dwCodePairAddr, h.dwCodePairCount))
            return -1;
    } else if (r.bInputLang != 1 && r.bInputLang != 9 && !ReadCodePairs(&h)) {
        return -1; // kana menus: the code pairs of their words' codes
    }
    m.wLibraryCount = static_cast<WORD>(libs);
    for (DWORD l = 0; l < libs; ++l)
        for (DWORD k = 0; k < 3; ++k)
            m.dwLibAddr[l][k] = slot(kSlLibraries + 3 * l + k);

    // Classes.
    m.bClassKeyNibs = b[kMhClassKeyNibs];
    m.bMaskLayout = b[kMhMaskLayout];
    m.bClassesPresent = b[kMhClassesPresent];
    m.bPrefixNarrowing = b[kMhPrefixNarrowing];
    m.dwClassRecAddr = slot(kSlClassRec);
    const DWORD keyNibs = m.bClassKeyNibs;
    const DWORD recNibs = ClassRecordNibs(keyNibs, h.wBlockCount, m.bMaskLayout);
    m.wClassCount = static_cast<WORD>(
        std::min<DWORD>(Le16(b + kMhClassCount), RecordsThatFit(size, m.dwClassRecAddr, recNibs)));
    tagIndexInfo& t = m.ClsType;
    t.wFileNo = fileNo;
    t.dwWordCount = h.dwWordCount;
    t.bPacking = b[kMhClsTypePacking];
    t.bEntryNibs = b[kMhClsTypeNibs];
    std::memcpy(t.bSchemeParams, b + kMhClsTypeParams, 4);
    t.dwEntryAddr = slot(kSlClsType);
    t.dwScheme1Addr = slot(kSlClsScheme1);
    t.dwScheme2Addr = slot(kSlClsScheme2);

    // The special class description.
    tagClassInfoEx& s = m.Special;
    s.wFileNo = fileNo;
    s.dwWordCount = h.dwWordCount;
    s.bSpecialMode = b[kMhSpecialMode];
    if (s.bSpecialMode == 1) {
        // Class lists: the class-type slot names the bounds, the class-record slot the values.
        s.dwBoundsAddr = slot(kSlClsType);
        s.dwValueAddr = slot(kSlClassRec);
        s.dwValueCount = std::min<DWORD>(Le16(b + kMhClassCount),
                                         RecordsThatFit(size, s.dwValueAddr, kClassValueNibs));
    }
    s.bOfsNibs = b[kMhOfsNibs];
    const bool width = s.bOfsNibs >= 1 && s.bOfsNibs <= 8;
    s.bHasListOfs = b[kMhHasListOfs] == 1 && width;
    s.dwListAddr = slot(kSlListOfs);
    s.bOffKeyNibs = b[kMhOffKeyNibs];
    s.dwOffAddr = slot(kSlOffTable);
    s.bHasOffTable = b[kMhHasOffTable] == 1 && width && s.bOffKeyNibs >= 1 && s.bOffKeyNibs <= 8;
    const DWORD last = Le32(b + kMhOffLast);
    if (s.bHasOffTable && last != kFail)
        s.dwOffCount = std::min<DWORD>(
            last + 1, RecordsThatFit(size, s.dwOffAddr, s.bOffKeyNibs + s.bOfsNibs));
    state->bSameComp = 0;
    state->Block.wBlock = 0xFFFF;
    return 1;
}

// ---- Class sets of the special class mode ----

namespace {

/// Registered filter records by handle; handles count up and are never given twice.
std::mutex g_setsLock;
std::map<DWORD, std::shared_ptr<const tagMenuClassSetFilter>> g_sets;
DWORD g_nextSets = 1;
constexpr std::size_t kMaxRegisteredSets = 256;

} // namespace

DWORD tagMenuClassSetFilter::SetsOf(WORD value) const {
    const auto it =
        std::lower_bound(SetsOfValue.begin(), SetsOfValue.end(), std::make_pair(value, DWORD(0)));
    return it != SetsOfValue.end() && it->first == value ? it->second : 0;
}

bool tagMenuClassSetFilter::Passes(const std::vector<WORD>& classes) const {
    DWORD held = 0;
    for (WORD v : classes)
        held |= SetsOf(v);
    return (held & dwSelected) == dwSelected;
}

DWORD KTRegisterMenuClassSets(const tagMenuClassSets& record) {
    auto f = std::make_shared<tagMenuClassSetFilter>();
    f->dwSelected = record.dwSetMask;
    std::map<WORD, DWORD> sets;
    const int count = std::min<int>(record.wSetCount, KT_MENU_CLASS_SETS);
    for (int i = 0; i < count; ++i) {
        const int values = std::min<int>(record.wValueCount[i], KT_MENU_CLASS_SET_VALUES);
        for (int k = 0; k < values; ++k)
            sets[record.wValues[i][k]] |= DWORD(1) << i;
    }
    f->SetsOfValue.assign(sets.begin(), sets.end());
    std::lock_guard lock(g_setsLock);
    if (g_sets.size() >= kMaxRegisteredSets)
        return 0;
    while (g_nextSets == 0 || g_nextSets == kFail || g_sets.count(g_nextSets))
        ++g_nextSets;
    const DWORD handle = g_nextSets++;
    g_sets[handle] = std::move(f);
    return handle;
}

void KTReleaseMenuClassSets(DWORD handle) {
    std::lock_guard lock(g_setsLock);
    g_sets.erase(handle);
}

std::shared_ptr<const tagMenuClassSetFilter> KTMenuClassSetsFromHandle(DWORD handle) {
    std::lock_guard lock(g_setsLock);
    const auto it = g_sets.find(handle);
    return it == g_sets.end() ? nullptr : it->second;
}

// ---- Request and block range ----

void CKTMenuSearch::InitSearch(tagNormalSearchInfo* request) {
    // The headword search takes the request (a copy: the state outlives no caller's record),
    // clears the window and the position tables and opens the dictionary's own index; the
    // menu's map then takes the index's place. It is read at every request, since the
    // dictionary or the menu may differ from the last.
    CKTNormalSearch::InitSearch(request);
    // A menu is searched by the input as typed: the headword search's rewrite of Latin letters
    // into a pinyin key (for a dictionary searched by pinyin) does not apply to its words.
    m_Index.Request.bInputLang = request->bInputLang;
    std::memcpy(m_Index.Request.bInput, request->bInput, sizeof m_Index.Request.bInput);
    tagNormalWalk& w = m_Index.Walk;
    w = tagNormalWalk{};
    m_Index.wCurBlock = 0;
    m_Index.Block.wBlock = 0xFFFF;
    if (NormalMenuCreateDataMap(&m_Index) == 1 && m_Index.Header.wBlockCount > 0 &&
        m_Index.Header.wBlockCount <= KT_BLKMASK_BLOCKS)
        w.nStatus = 1;
    // The input again, over the menu's header.
    if (m_Index.Request.bInputLang == 5)
        KanjiParseInputStr(&m_Index);
    else
        ParseInputStr(&m_Index);
}

int CKTMenuSearch::IdsSetBlkRange() {
    // The input's range, then, where there is one, the class filter's blocks.
    CKTNormalSearch::IdsSetBlkRange();
    if (GetMinBlkNoFromMask() != 0xFFFF && m_Index.Request.dwClassFilter != 0xFFFFFFFF)
        SetClassInf(1);
    return 1;
}

// ---- Classes ----

int CKTMenuSearch::SetClassInf(int combine) {
    tagNormalWalk& w = m_Index.Walk;
    const tagMenuInfo& m = m_Menu;
    const DWORD keyNibs = m.bClassKeyNibs;
    const DWORD span = m.bMaskLayout ? keyNibs : (keyNibs + 1) / 2 * 2;
    const DWORD blocks = m_Index.Header.wBlockCount;
    const DWORD maskBytes = ClassMaskBytes(blocks);
    if (m.wClassCount == 0 || !m.bClassesPresent || m.Special.bSpecialMode == 1 || keyNibs < 1 ||
        span > 8 || maskBytes > KT_BLKMASK_BYTES)
        return 0;
    const DWORD rec = ClassRecordNibs(keyNibs, blocks, m.bMaskLayout);
    const DWORD filter = m_Index.Request.dwClassFilter;
    long lo = 0, hi = long(m.wClassCount) - 1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        DWORD key = 0;
        if (!ReadNibbleAt(m_Index.Header.wFileNo, m.dwClassRecAddr, std::uint64_t(mid) * rec,
                          static_cast<int>(span), &key))
            break;
        if (key < filter) {
            lo = mid + 1;
            continue;
        }
        if (key > filter) {
            hi = mid - 1;
            continue;
        }
        BYTE mask[KT_BLKMASK_BYTES] = {};
        if (!ReadNibbleBytes(m_Index.Header.wFileNo, m.dwClassRecAddr,
                             std::uint64_t(mid) * rec + span, maskBytes, mask))
            break;
        if (blocks % 8) // bits past the last block are not blocks
            mask[maskBytes - 1] &= static_cast<BYTE>((1u << (blocks % 8)) - 1);
        for (int i = 0; i < KT_BLKMASK_BYTES; ++i)
            w.bBlkMask[i] = combine == 1 ? static_cast<BYTE>(w.bBlkMask[i] & mask[i]) : mask[i];
        const WORD first = GetMinBlkNoFromMask();
        w.wFirstBlock = first == 0xFFFF ? 0 : first;
        w.wLastBlock = first == 0xFFFF ? 0 : GetMaxBlkNoFromMask();
        return 1;
    }
    if (combine == 0)
        SetDefaultBlkMask();
    return 0;
}

DWORD CKTMenuSearch::GetMenuClsType(DWORD searchNo) {
    return GetMenuClsTypeEx(m_Menu, searchNo, m_Index.Request.dwClassFilter);
}

DWORD CKTMenuSearch::GetMenuClsTypeEx(const tagMenuInfo& menu, DWORD searchNo, DWORD classFilter) {
    if (menu.Special.bSpecialMode == 1)
        return IdsGetMenuClsTypeEx(menu.Special, searchNo, classFilter);
    const tagIndexInfo& t = menu.ClsType;
    if (t.bPacking != 1 && t.bPacking != 2 && (t.bEntryNibs < 1 || t.bEntryNibs > 8))
        return kFail;
    return IdsGetEntryNoBySearNo(searchNo, &t);
}

std::vector<WORD> CKTMenuSearch::MenuClassList(const tagClassInfoEx& info, DWORD searchNo) {
    std::vector<WORD> out;
    DWORD bounds = 0;
    if (info.bSpecialMode != 1 || searchNo >= info.dwWordCount ||
        !ReadNibbleAt(info.wFileNo, info.dwBoundsAddr,
                      std::uint64_t(searchNo) * 2 * kClassValueNibs, 2 * kClassValueNibs, &bounds))
        return out;
    const DWORD first = bounds >> 16, end = std::min<DWORD>(bounds & 0xFFFF, info.dwValueCount);
    if (first >= end)
        return out;
    // Values of four nibbles are whole byte pairs, high byte first.
    std::vector<BYTE> bytes(std::size_t(end - first) * 2);
    if (!m_pMenuComm->ReadFileBytes(info.wFileNo, info.dwValueAddr + 2 * first, bytes.data(),
                                    static_cast<DWORD>(bytes.size())))
        return out;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        out.push_back(static_cast<WORD>(bytes[i] << 8 | bytes[i + 1]));
    return out;
}

DWORD CKTMenuSearch::IdsGetMenuClsTypeEx(const tagClassInfoEx& info, DWORD searchNo,
                                         DWORD classFilter) {
    // The filter names a registered record; one it does not name lets no word pass.
    const std::shared_ptr<const tagMenuClassSetFilter> sets =
        classFilter == kFail ? nullptr : KTMenuClassSetsFromHandle(classFilter);
    if (sets && sets->Passes(MenuClassList(info, searchNo)))
        return classFilter;
    return ~classFilter;
}

DWORD CKTMenuSearch::MenuGetEntryNoBySearNo(DWORD searchNo) {
    return MenuGetEntryNoBySearNoEx(m_Index.Header, searchNo);
}

DWORD CKTMenuSearch::MenuGetEntryNoBySearNoEx(const tagIndexInfo& h, DWORD searchNo) {
    if (h.bPacking != 1 && h.bPacking != 2 && (h.bEntryNibs < 1 || h.bEntryNibs > 8))
        return kFail;
    return IdsGetEntryNoBySearNo(searchNo, &h);
}

WORD CKTMenuSearch::IdsMenuGetListOfsBySearNo(DWORD searchNo, const tagClassInfoEx* info) {
    if (!info->bHasListOfs || searchNo >= info->dwWordCount)
        return 0;
    DWORD v = 0;
    if (!ReadNibbleAt(info->wFileNo, info->dwListAddr, std::uint64_t(searchNo) * info->bOfsNibs,
                      info->bOfsNibs, &v))
        return 0;
    return static_cast<WORD>(v);
}

WORD CKTMenuSearch::IdsMenuGetOffsetBySearNo(DWORD searchNo, const tagClassInfoEx* info) {
    if (!info->bHasOffTable || info->dwOffCount == 0)
        return 0;
    // The offset table read as the line-offset table of a one-dictionary index.
    tagIndexInfo t;
    t.wFileNo = info->wFileNo;
    t.bHasLineOff = 1;
    t.bLoKeyNibs = info->bOffKeyNibs;
    t.bLoValNibs = info->bOfsNibs;
    t.LineOffTables = {tagLineOffTable{0, info->dwOffCount, info->dwOffAddr}};
    tagEntryInfo probe;
    KTEntryInfoSetNull(&probe);
    probe.wDictID = 0;
    probe.dwSearchNo = searchNo;
    idsSearNo2Off(&probe, &t);
    return probe.wLineOffset;
}

// ---- Records ----

bool CKTMenuSearch::MenuRecord(tagEntryInfo* record) {
    const tagNormalSearchInfo& r = m_Index.Request;
    if (r.bSearchKind != 22 || r.dwClassFilter == 0xFFFFFFFF)
        return true;
    if (GetMenuClsType(record->dwSearchNo) != r.dwClassFilter)
        return false;
    record->wDictID = r.wDictID;
    record->dwEntryNo = MenuGetEntryNoBySearNo(record->dwSearchNo);
    record->dwFlags = KTENTRY_RESULT;
    record->wLineOffset = 0;
    record->wLineOffset2 = 0xFFFF;
    const tagClassInfoEx& s = m_Menu.Special;
    if (s.bHasListOfs) {
        record->wLineOffset2 = IdsMenuGetListOfsBySearNo(record->dwSearchNo, &s);
        record->wLineOffset = IdsMenuGetOffsetBySearNo(record->dwSearchNo, &s);
        if (record->wLineOffset != 0)
            record->dwFlags |= KTENTRY_INNERLINE;
    }
    return true;
}

int CKTMenuSearch::norGetNextRecord(tagNormalIndex* state, tagEntryInfo* out, tagEntryInfo* from,
                                    unsigned short n) {
    // The walk works on the object's own state; the class test is in the record building.
    if (state != &m_Index)
        return 0;
    return CKTNormalSearch::norGetNextRecord(out, from, n);
}

int CKTMenuSearch::norGetPrevRecord(tagNormalIndex* state, tagEntryInfo* out, tagEntryInfo* from,
                                    unsigned short n) {
    if (state != &m_Index)
        return 0;
    return CKTNormalSearch::norGetPrevRecord(out, from, n);
}
