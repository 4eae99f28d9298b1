// CKTNormalSearch, index side: the choice of a headword index, its 2048-byte
// header, the mappings from a search number to entry number, line offsets and
// the derived-word bit, and the rebuilding of single words of a block.
//
// Word rebuilding: the words of a block are front-coded. Each word record
// holds a keep count (characters taken over from the word before; 14 = the
// same word again) and the length of the word's own code in nibbles. To
// rebuild word i with keep count K without decoding the whole block, walk
// forward from word 0 taking, among the words after the last one used, the
// one with the smallest keep count f (the later one on ties): the word used
// last stores exactly the characters from the rebuilt length P on, so the
// characters P..f-1 are decoded from the start of its code. Once P reaches K,
// word i's own code follows.
#include "KTApi/DataCommon.h"
#include "KTCommon/DataMng.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTWordCodes.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>

using namespace kt::hwindex;

namespace {

using ktsearch::kFail;
using ktsearch::Le16;
using ktsearch::Le32;

// The block buffer is allocated once at this size and refilled in place by each load, so every
// decode reads from one buffer of this fixed room.
constexpr std::size_t kBlockRoom = 65536 + 16; // a full 16-bit nibble cursor stays inside

} // namespace

// One function-local object serves every caller. A project is stored only while the object has
// none, so the first non-null project sticks and later calls with another project leave it
// unchanged.
CKTNormalSearch* CKTNormalSearch::GetDefaultObject(CKTProject* project) {
    static CKTNormalSearch object(project);
    if (!object.m_pProject) {
        object.m_pProject = project;
        object.m_pComm = CKTSearchComm::GetDefaultObject(project);
    }
    return &object;
}

// The block buffer is sized here, so LoadBlock normally finds it ready and only zeroes it.
CKTNormalSearch::CKTNormalSearch(CKTProject* project)
    : m_pProject(project), m_pComm(CKTSearchComm::GetDefaultObject(project)) {
    m_Index.Block.Bytes.assign(kBlockRoom, 0);
}

// The dictionary list registered under m_wDictList is released with the object.
CKTNormalSearch::~CKTNormalSearch() {
    KTUnregisterDictList(m_wDictList);
}

// ---- Index choice ----

int CKTNormalSearch::IsUseMultiIndex(const tagNormalIndex* state) {
    // A user custom dictionary never goes through the combined index. For the others, the
    // request's multi-index selector alone decides, by matching one of the two values tested
    // below.
    const tagNormalSearchInfo& r = state->Request;
    if (m_pProject && m_pProject->IsUserCustomDictID(r.wDictID))
        return 0;
    return r.wMultiIndexSel == 0xFFF3 || r.wMultiIndexSel == 0x1008;
}

// Fills Header from Request and returns 1 on success, -1 on any failure. The file and container
// come from the combined-index file (multi) or the dictionary's own file. A default index kind is
// then chosen when none is requested. The index's directory entry is found and its head is read; a
// forward flag in that head redirects to the combined-index file at most once.
int CKTNormalSearch::ParseIndexInfo(tagNormalIndex* state) {
    if (!m_pProject || !m_pProject->GetFileCacheApp())
        return -1;
    const tagNormalSearchInfo& r = state->Request;
    tagIndexInfo& h = state->Header;
    // The header is reset so that no field from an earlier request survives a shorter path.
    h = tagIndexInfo{};
    h.bInputLang = r.bInputLang;
    CDataMng* mng = CDataMng::GetDefaultObject(m_pProject);
    const bool user = m_pProject->IsUserCustomDictID(r.wDictID) != 0;
    // Input languages 1 and 9 take the Latin default kinds below; every other language takes the
    // other branch.
    const bool latin = r.bInputLang == 1 || r.bInputLang == 9;
    // The combined index is used for a non-user dictionary whose ID is 0xFFF3 itself, or when
    // IsUseMultiIndex selects it.
    bool multi = !user && (r.wDictID == 0xFFF3 || IsUseMultiIndex(state));
    WORD fileNo = 0xFFFF;
    DWORD container = kFail;
    if (multi) {
        // In the combined index, the file number comes from the data manager and the container
        // starts at 0. A failed lookup or an unset file number ends the parse.
        if (mng->GetSystemCardMultiIndexAddr(&fileNo, &r) == kFail || fileNo == 0xFFFF)
            return -1;
        container = 0;
    } else {
        // A single dictionary's index lives in its own file, and GetIndexAddr gives the container
        // for IdsFindIndex.
        fileNo = m_pProject->GetFileCacheApp()->FileID2No(r.wDictID);
        // A dictionary file cut short has lost items its hits need (word library, rules):
        // its rows would have no text, so it is not searched.
        if (!user && fileNo != 0xFFFF && mng->IsDictDataCut(fileNo))
            return -1;
        container = mng->GetIndexAddr(fileNo);
    }
    // A search number of 0xFFFF asks for the default kind. alt is a second kind passed to
    // IdsFindIndex, set only for the non-Latin default of a single index.
    WORD kind = r.wSearchNo, alt = 0xFFFF;
    if (kind == 0xFFFF) {
        if (multi)
            kind = latin ? 11 : 12;
        else if (r.bSearchKind == 17 || r.bSearchKind == 18)
            kind = latin ? 6 : 7;
        else if (latin)
            kind = kKindLatin;
        else {
            kind = kKindKana;
            alt = kKindDerived;
        }
    } else if (!multi && kind == 33) {
        h.bMultiIndex = 1;
        h.wKind = 3;
        h.dwIndexAddr = kFail;
        h.bDictCount = mng->GetMultiIndexDictSum(r.wDictID);
        return 1;
    }
    // At most one forward: a forwarded index that forwards again is not followed.
    for (int hop = 0; hop < 2; ++hop) {
        BYTE dir[4];
        // The directory lookup also fills dir, whose 4 bytes SetFromDirectory copies into the
        // header together with the file and address.
        const DWORD addr = m_pComm->IdsFindIndex(fileNo, container, kind, dir, alt);
        if (addr == kFail)
            return -1;
        h.SetFromDirectory(fileNo, addr, dir);
        h.bMultiIndex = multi;
        BYTE head[kHeadBytes];
        // Only the head is read here, to test the forward flag; the full header is read later by
        // NormalCreateDataMap.
        if (!m_pComm->ReadFileBytes(fileNo, addr, head, kHeadBytes))
            return -1;
        if (!(head[kHeadFlags] & kHeadForwardBit))
            return 1;
        // The redirect switches to the combined-index file with the kind named in the head. A
        // second forward (hop 1) or a failed lookup returns -1.
        if (hop == 1 || mng->GetSystemCardMultiIndexAddr(&fileNo, &r) == kFail || fileNo == 0xFFFF)
            return -1;
        container = 0;
        // The forwarded kind replaces the requested one, and alt is dropped so that only that kind
        // is looked up.
        kind = head[kHeadForwardKind];
        alt = 0xFFFF;
        multi = true;
    }
    return -1;
}

// Builds the whole header for a request: it parses the index choice, reads and decodes the header,
// sets up the run tables of the combined index and refuses a plain entry table that runs past the
// file's end. Returns 1 or -1.
int CKTNormalSearch::NormalCreateDataMap(tagNormalIndex* state) {
    // Cleared first, so a failed parse leaves no line list claimed.
    state->Header.bHasLineList = 0;
    if (ParseIndexInfo(state) != 1)
        return -1;
    tagIndexInfo& h = state->Header;
    if (h.dwIndexAddr == kFail) // the multi-index file itself
        return 1;
    // The header block is read whole, and each reader below takes its fields at fixed offsets.
    std::vector<BYTE> bytes(kHdrBytes);
    if (!m_pComm->ReadFileBytes(h.wFileNo, h.dwIndexAddr, bytes.data(), kHdrBytes))
        return -1;
    const bool user = m_pProject->IsUserCustomDictID(state->Request.wDictID) != 0;
    // A user custom dictionary found in a combined index is still read with the single-dictionary
    // layout.
    if (h.bMultiIndex && !user ? !ReadMultiHeader(state, bytes.data())
                               : !ReadSingleHeader(state, bytes.data()))
        return -1;
    // bSameComp marks a combined index over non-Latin input (neither 1 nor 9); only such an index
    // sets up runs, here and in MultiSetSameItem.
    state->bSameComp = h.bMultiIndex && h.bInputLang != 1 && h.bInputLang != 9;
    // 0xFFFF means no block is loaded, so the next LoadBlock reads from the new index instead of
    // reusing a block of the previous one.
    state->Block.wBlock = 0xFFFF;
    // The value tables of the run counts and the run order (none: count 0).
    for (int t = 0; t < 2; ++t) {
        state->RunValues[t] = tagJpnWdnoOffset{};
        // A value-table address equal to the index address means the table is absent, and its
        // record keeps a count of 0.
        if (h.bMultiIndex && !user && h.dwWdnoAddr[t] != h.dwIndexAddr)
            GetWdnoOffset(h.wFileNo, h.dwWdnoAddr[t], &state->RunValues[t]);
    }
    // How the index lays its runs out. Stored once per dictionary, a shared word is a run of
    // equal words, so the last word's run ends at the word count; stored once, the runs hold
    // more search numbers than there are words, and the last one ends at their total. The last
    // run starts where the word before it starts (one run) or ends (the next run), the first
    // word's at 0. A damaged base past the end of the run before is taken as that end, so the
    // runs' total is what the other words' runs give and the last word, past it, gives no
    // record; it starts with the run before only when that word lies in an earlier word's run
    // (its base below its own number), which only a file stored once a dictionary has: taken
    // from the lower base, a file storing shared words once could read as the other layout,
    // every word then giving the record of its place. A base below that end counts from the
    // lower of the two bases.
    h.dwRunMembers = 0;
    // Run switch values 1 and 2 turn the run tables off here, as they do in GetMulSearchNum and
    // GetMulSearchOrder.
    const BYTE runSwitch = h.bMultiValues[kMvRunSwitch];
    if (state->bSameComp && !user && h.dwWordCount > 0 && runSwitch != 1 && runSwitch != 2) {
        const DWORD last = h.dwWordCount - 1;
        DWORD base = RunBaseOf(*state, last);
        WORD n = 0;
        // A one-word index has no word before it, so its run starts at 0.
        if (base != kFail && last == 0) {
            base = 0;
        } else if (base != kFail) {
            const DWORD before = RunBaseOf(*state, last - 1);
            WORD counts[2] = {};
            // counts[0] is the run count of the word before the last, read together with the last
            // word's count.
            if (before == kFail || RunValuesOf(*state, 0, last - 1, 2, counts) != 2) {
                base = kFail;
            } else {
                // Example: the word before has base 50 and run count 4, so end = 54. A last base
                // of 54 (the next run) or 50 (the same run) is kept. A base of 52 becomes min(52,
                // 50) = 50; a base of 60 becomes 50 when 51 < last, and 54 otherwise.
                const std::uint64_t end = std::uint64_t(before) + counts[0];
                if (base != before && base != end)
                    base = base < end || before + 1 < last ? std::min(base, before)
                           : end < kFail                   ? static_cast<DWORD>(end)
                                                           : kFail;
            }
        }
        // Example: 100 words, last base 120, run count 2 gives 122 > 100, so dwRunMembers = 122
        // (stored once). A base of 97 with count 2 gives 99, which is not above 100, so the value
        // stays 0 (stored once per dictionary).
        if (base != kFail && RunValuesOf(*state, 0, last, 1, &n) == 1 && n > 0 &&
            std::uint64_t(base) + n > h.dwWordCount && std::uint64_t(base) + n < kFail)
            h.dwRunMembers = base + n;
    }
    // A cut file: the plain entry table of the index's search numbers runs past its end. Its
    // hits would name no entry, so the index is refused instead.
    if (h.bPacking == 0 && h.SearchNumbers() > 0) {
        // For kinds 29 and 30, each entry record also carries the line offset (as read by
        // IdsGetEntryNoBySearNoEx), so a record is wider.
        const int width =
            h.wKind == 29 || h.wKind == 30 ? h.bEntryNibs + h.bLoValNibs : h.bEntryNibs;
        // The table's end, rounded up to whole bytes: width 5 over 3 numbers is 15 nibbles, and
        // (15 + 1) / 2 = 8 bytes.
        const std::uint64_t end =
            std::uint64_t(h.dwEntryAddr) + (std::uint64_t(width) * h.SearchNumbers() + 1) / 2;
        if (end > CDataMng::GetDefaultObject(m_pProject)->FileSize(h.wFileNo))
            return -1;
    }
    return 1;
}

// g points at the primary record count, and each field's offset is taken relative to that. The
// assertion checks that the combined-index block keeps two of these fields at the same relative
// places, so one reader serves both headers.
void CKTNormalSearch::ReadGeometry(tagIndexInfo* h, const BYTE* g) {
    // Both headers lay these out alike, from the primary record count on.
    static_assert(kHdrSchemeParams - kHdrPriCount == kMbSchemeParams - kMbPriCount &&
                  kHdrRevPosNibs - kHdrPriCount == kMbRevPosNibs - kMbPriCount);
    constexpr DWORD at = kHdrPriCount;
    h->wPriCount = Le16(g);
    h->wBlockCount = Le16(g + kHdrBlockCount - at);
    h->wRevPriCount = Le16(g + kHdrRevPriCount - at);
    h->wRevBlockCount = Le16(g + kHdrRevBlockCount - at);
    h->wGroupStride = Le16(g + kHdrGroupStride - at);
    h->wGroupLength = Le16(g + kHdrGroupLength - at);
    h->bRevBlockNibs = g[kHdrRevBlockNibs - at];
    h->bRevPosNibs = g[kHdrRevPosNibs - at];
    h->wPostfixCount = Le16(g + kHdrPostfixCount - at);
    h->bPacking = g[kHdrPacking - at];
    std::memcpy(h->bSchemeParams, g + kHdrSchemeParams - at, 4);
}

// Decodes a single-dictionary header. Stored addresses are relative to the index start and get
// base added. Returns false only when the kana code-pair table or the kanji code table cannot be
// read.
bool CKTNormalSearch::ReadSingleHeader(tagNormalIndex* state, const BYTE* b) {
    tagIndexInfo& h = state->Header;
    const tagNormalSearchInfo& r = state->Request;
    const DWORD base = h.dwIndexAddr;
    auto addr = [&](DWORD off) { return base + Le32(b + off); };
    h.wKind = Le16(b + kHdrKind);
    h.dwWordCount = Le32(b + kHdrWordCount);
    h.bInputLang = r.bInputLang;
    h.bExtension = b[kHdrExtension];
    h.bHasLineOff = b[kHdrHasLineOff];
    std::memcpy(h.bKept14, b + kHdrKept14, sizeof h.bKept14);
    // For input language 5, key lengths are doubled, matching DecodeChars, which writes two bytes
    // per character for that script.
    const int dbl = r.bInputLang == 5 ? 2 : 1;
    h.bPriKeyLen = static_cast<BYTE>(b[kHdrPriKeyLen] * dbl);
    h.bRevPriKeyLen = static_cast<BYTE>(b[kHdrRevPriKeyLen] * dbl);
    h.bSecKeyLen = static_cast<BYTE>(b[kHdrSecKeyLen] * dbl);
    h.bRevSecKeyLen = static_cast<BYTE>(b[kHdrRevSecKeyLen] * dbl);
    ReadGeometry(&h, b + kHdrPriCount);
    h.bEntryNibs = b[kHdrEntryNibs];
    h.bLoKeyNibs = b[kHdrLoKeyNibs];
    h.bLoValNibs = b[kHdrLoValNibs];
    h.bHasLineList = b[kHdrHasLineList];
    const bool user = m_pProject->IsUserCustomDictID(r.wDictID) != 0;
    // The pack width is read only for user dictionaries and input languages 5 and 9; otherwise it
    // stays 0.
    h.bPackWidth = (user || r.bInputLang == 5 || r.bInputLang == 9) ? b[kHdrPackWidth] : 0;
    h.dwPriAddr = addr(kHdrPriAddr);
    h.dwSecAddr = addr(kHdrSecAddr);
    h.dwBlockAddr = addr(kHdrBlockAddr);
    h.dwEntryAddr = addr(kHdrEntryAddr);
    h.dwScheme1Addr = addr(kHdrScheme1Addr);
    h.dwScheme2Addr = addr(kHdrScheme2Addr);
    h.dwDerivedAddr = addr(kHdrDerivedAddr);
    h.dwFrontMarkAddr = addr(kHdrFrontMarkAddr);
    h.dwBackMarkAddr = addr(kHdrBackMarkAddr);
    h.dwLengthAddr = addr(kHdrLengthAddr);
    h.dwRevPriAddr = addr(kHdrRevPriAddr);
    h.dwRevSecAddr = addr(kHdrRevSecAddr);
    h.dwRevRecAddr = addr(kHdrRevRecAddr);
    h.dwPostfixMaskAddr = addr(kHdrPostfixMaskAddr);
    h.dwPostfixStrAddr = addr(kHdrPostfixStrAddr);
    h.dwCodePairAddr = addr(kHdrCodePairAddr);
    h.dwCodePairCount = Le32(b + kHdrCodePairCount);
    h.bIndexDictCount = 1;
    h.wDictIDs.fill(0xFFFF);
    h.wDictIDs[0] = r.wDictID;
    // A single dictionary has one line-offset table and one line list. The list holds one value
    // per word, so its count is the word count.
    h.LineOffTables = {
        tagLineOffTable{r.wDictID, Le32(b + kHdrLineOffCount), addr(kHdrLineOffAddr)}};
    h.LineOffLists = {tagLineOffTable{r.wDictID, h.dwWordCount, addr(kHdrLineListAddr)}};
    h.CodePairs.clear();
    h.KanjiCodes.clear();
    // Language 5 decodes through the kanji code table stored at the code-pair address. Languages 1
    // and 9 need no table, and every other language reads kana code pairs.
    if (r.bInputLang == 5) {
        std::memcpy(h.bKanjiParams, b + kHdrKanjiParams, sizeof h.bKanjiParams);
        return ReadKanjiCodes(&h, h.dwCodePairAddr, h.dwCodePairCount);
    }
    if (r.bInputLang != 1 && r.bInputLang != 9)
        return ReadCodePairs(&h);
    return true;
}

// Each stored pair of bytes becomes one entry with the two bytes swapped. DecodeChars writes
// entry[1] then entry[0], so a decoded character has the file's byte order again.
bool CKTNormalSearch::ReadCodePairs(tagIndexInfo* h) {
    h->CodePairs.clear();
    // A kana code is at most 13 + 15 x 4096 + 14 (the reader's run limit).
    if (h->dwCodePairCount > 0x10000)
        return false;
    // Two bytes per pair, read in one call. Any failed read empties nothing further and returns
    // false.
    std::vector<BYTE> pairs(h->dwCodePairCount * 2);
    if (!m_pComm->ReadFileBytes(h->wFileNo, h->dwCodePairAddr, pairs.data(),
                                static_cast<DWORD>(pairs.size())))
        return false;
    for (DWORD i = 0; i < h->dwCodePairCount; ++i)
        h->CodePairs.push_back({pairs[2 * i + 1], pairs[2 * i], 0});
    return true;
}

// Decodes a combined-index header, whose layout depends on the dictionary count n: the ID lists,
// flags, slots and per-dictionary tables move with n. Returns false on a bad count or an
// unreadable code-pair table.
bool CKTNormalSearch::ReadMultiHeader(tagNormalIndex* state, const BYTE* b) {
    tagIndexInfo& h = state->Header;
    const tagNormalSearchInfo& r = state->Request;
    const DWORD n = h.bDictCount; // at most 10 (0xFF reads as 10)
    if (n == 0 || n > 10)
        return false;
    const DWORD base = h.dwIndexAddr;
    auto slot = [&](DWORD off) { return base + Le32(b + off); };
    h.wKind = Le16(b + kHdrKind);
    h.dwWordCount = Le32(b + kHdrWordCount);
    h.bInputLang = r.bInputLang;
    // Dictionaries of the index, and those with line-offset tables and lists.
    auto ids = [&](DWORD off, std::vector<WORD>& out) {
        // At most n IDs are read, and an ID of 0xFFFF ends the list early.
        for (DWORD k = 0; k < n; ++k) {
            const WORD id = Le16(b + off + 2 * k);
            if (id == 0xFFFF)
                break;
            out.push_back(id);
        }
    };
    std::vector<WORD> dicts, tables, lists;
    ids(kMhDictIDs, dicts);
    ids(MhLineOffIDs(n), tables);
    ids(MhListIDs(n), lists);
    h.wDictIDs.fill(0xFFFF);
    std::copy(dicts.begin(), dicts.end(), h.wDictIDs.begin());
    h.bIndexDictCount = static_cast<BYTE>(dicts.size());
    h.bHasLineOff = b[MhLineOffFlag(n)];
    h.bHasLineList = b[MhListFlag(n)];
    const BYTE* m = b + MhBlock(n);
    h.bExtension = m[kMbExtension];
    // The first two kept bytes stay 0, and the block's seven bytes fill the places from index 2
    // on.
    std::memset(h.bKept14, 0, sizeof h.bKept14);
    std::memcpy(h.bKept14 + 2, m + kMbKept16, 7);
    h.bWordDictBits = m[kMbDictBits];
    h.bPriKeyLen = m[kMbPriKeyLen];
    h.bRevPriKeyLen = m[kMbPriKeyLen + 1];
    h.bSecKeyLen = m[kMbPriKeyLen + 2];
    h.bRevSecKeyLen = m[kMbPriKeyLen + 3];
    ReadGeometry(&h, m + kMbPriCount);
    std::memcpy(h.bMultiValues, m + kMbMultiValues, sizeof h.bMultiValues);
    h.bEntryNibs = m[kMbEntryNibs];
    h.bLoKeyNibs = m[kMbLoKeyNibs];
    h.bLoValNibs = m[kMbLoValNibs];
    // A combined index never uses a pack width.
    h.bPackWidth = 0;
    h.dwPriAddr = slot(MhSlot(n, kMsPri));
    h.dwSecAddr = slot(MhSlot(n, kMsSec));
    h.dwBlockAddr = slot(MhSlot(n, kMsBlock));
    h.dwCodePairAddr = slot(MhSlot(n, kMsCodePair));
    // The code-pair count is stored 4 bytes after its address in the same slot.
    h.dwCodePairCount = Le32(b + MhSlot(n, kMsCodePair) + 4);
    h.dwEntryAddr = slot(MhSlot(n, kMsEntry));
    h.dwScheme1Addr = slot(MhSlot(n, kMsScheme1));
    h.dwScheme2Addr = slot(MhSlot(n, kMsScheme2));
    h.dwDerivedAddr = slot(MhSlot(n, kMsDerived));
    h.dwFrontMarkAddr = slot(MhSlot(n, kMsFrontMark));
    h.dwBackMarkAddr = slot(MhSlot(n, kMsBackMark));
    h.dwLengthAddr = slot(MhSlot(n, kMsLength));
    h.dwRevPriAddr = slot(MhSlot(n, kMsRevPri));
    h.dwRevSecAddr = slot(MhSlot(n, kMsRevSec));
    h.dwRevRecAddr = slot(MhSlot(n, kMsRevRec));
    h.dwPostfixMaskAddr = slot(MhSlot(n, kMsPostfixMask));
    h.dwPostfixStrAddr = slot(MhSlot(n, kMsPostfixStr));
    h.dwWordDictAddr = slot(MhSlot(n, kMsWordDict));
    h.dwWdnoAddr[0] = slot(MhSlot(n, kMsWdno1));
    h.dwWdnoAddr[1] = slot(MhSlot(n, kMsWdno2));
    // Word numbering: the run-base table and the run-count and run-order tables.
    const BYTE* mv = h.bMultiValues;
    h.RunBase = tagPackedTable{};
    h.RunBase.bPacking = mv[kMvRunBasePacking];
    h.RunBase.bValNibs = mv[kMvRunBaseNibs];
    // A packed run-base table (1 or 2) counts as present. A plain one counts only with a value
    // width of 1 to 8 nibbles, the range ReadNibbleAt accepts; an absent table makes RunBaseOf
    // return the search number itself.
    h.RunBase.bPresent =
        h.RunBase.bPacking == 1 || h.RunBase.bPacking == 2 ||
        (h.RunBase.bPacking == 0 && h.RunBase.bValNibs >= 1 && h.RunBase.bValNibs <= 8);
    std::memcpy(h.RunBase.bParams, mv + kMvRunBaseParams, 4);
    // For a plain table, the value array starts at the first scheme address.
    h.RunBase.dwAddr = h.RunBase.dwScheme1Addr = slot(MhSlot(n, kMsRunBase));
    h.RunBase.dwScheme2Addr = slot(MhSlot(n, kMsRunBase2));
    h.RunBase.dwCount = h.dwWordCount;
    h.dwRunCountSegAddr = slot(MhSlot(n, kMsRunCountSeg));
    h.dwRunCountDataAddr = slot(MhSlot(n, kMsRunCountData));
    h.dwRunOrderSegAddr = slot(MhSlot(n, kMsRunOrderSeg));
    h.dwRunOrderDataAddr = slot(MhSlot(n, kMsRunOrderData));
    h.LineOffTables.clear();
    // Each record holds a line-offset count at a fixed stride, paired with that dictionary's slot
    // address.
    for (DWORD k = 0; k < tables.size(); ++k)
        h.LineOffTables.push_back({tables[k],
                                   Le32(b + MhLineOffRecords(n) + kMhLineOffRecordBytes * k),
                                   slot(MhLineOffSlot(n, k))});
    h.LineOffLists.clear();
    for (DWORD k = 0; k < lists.size(); ++k)
        h.LineOffLists.push_back(
            {lists[k], Le32(b + MhListCounts(n) + 4 * k), slot(MhListSlot(n, k))});
    h.CodePairs.clear();
    h.KanjiCodes.clear();
    // Only kana input reads code pairs here; the kanji code table is not loaded for a combined
    // index.
    if (r.bInputLang != 1 && r.bInputLang != 5 && r.bInputLang != 9)
        return ReadCodePairs(&h);
    return true;
}

// Reads a value table: a head with two widths (1 to 4 bytes) and a count, then count first values,
// then count second values. Returns 1 on success. On failure the record stays cleared with count
// 0, which makes RunValuesOf return 0.
int CKTNormalSearch::GetWdnoOffset(WORD fileNo, DWORD address, tagJpnWdnoOffset* record) {
    BYTE head[kWdnoHeadBytes];
    *record = tagJpnWdnoOffset{};
    if (!m_pComm->ReadFileBytes(fileNo, address, head, kWdnoHeadBytes))
        return 0;
    const int w1 = head[0], count = head[1], w2 = head[2];
    if (w1 < 1 || w1 > 4 || w2 < 1 || w2 > 4)
        return 0;
    // The first values all come before the second values, so the second value i starts after count
    // times w1 bytes.
    std::vector<BYTE> values(static_cast<std::size_t>(count) * (w1 + w2));
    const std::uint64_t at = std::uint64_t(address) + kWdnoHeadBytes;
    if (at >= kFail || !m_pComm->ReadFileBytes(fileNo, static_cast<DWORD>(at), values.data(),
                                               static_cast<DWORD>(values.size())))
        return 0;
    record->bWidth1 = head[0];
    record->bCount = head[1];
    record->bWidth2 = head[2];
    record->bValue3 = head[3];
    record->dwValue4 = Le32(head + 4);
    record->bValue8 = head[8];
    record->bKept16 = head[16];
    record->dwValuesAddr = static_cast<DWORD>(at);
    for (int i = 0; i < count; ++i) {
        record->bFirst[i] = values[static_cast<std::size_t>(i) * w1]; // low byte
        const BYTE* v =
            values.data() + static_cast<std::size_t>(count) * w1 + static_cast<std::size_t>(i) * w2;
        // Second values are little-endian and cut to two bytes: w2 = 2 with bytes 34 12 gives
        // 0x1234.
        record->wSecond[i] = static_cast<WORD>(v[0] | (w2 > 1 ? v[1] << 8 : 0));
    }
    return 1;
}

// Each code is a little-endian WORD. A count above kMaxKanjiCodes or a failed read leaves the
// table empty and returns false.
bool CKTNormalSearch::ReadKanjiCodes(tagIndexInfo* h, DWORD addr, DWORD count) {
    h->KanjiCodes.clear();
    if (count > kMaxKanjiCodes)
        return false;
    std::vector<BYTE> codes(count * 2);
    if (!m_pComm->ReadFileBytes(h->wFileNo, addr, codes.data(), static_cast<DWORD>(codes.size())))
        return false;
    h->KanjiCodes.resize(count);
    for (DWORD i = 0; i < count; ++i)
        h->KanjiCodes[i] = Le16(codes.data() + 2 * i);
    return true;
}

// ---- Number mappings ----

bool CKTNormalSearch::ReadNibbleAt(WORD fileNo, DWORD addr, std::uint64_t nibblePos, int w,
                                   DWORD* value) {
    // 1 to 8 nibbles fit a DWORD, and the 6-byte buffer holds the longest span: 8 nibbles from an
    // odd position cover 5 bytes.
    if (w <= 0 || w > 8)
        return false;
    // Example: addr 100, position 5, width 4 covers nibbles 5 to 8, that is bytes 102 to 104.
    // Three bytes are read, and the value starts at the second nibble of the first byte.
    const std::uint64_t first = addr + nibblePos / 2;
    const std::uint64_t last = addr + (nibblePos + w - 1) / 2;
    BYTE bytes[6];
    if (last >= kFail || !m_pComm->ReadFileBytes(fileNo, static_cast<DWORD>(first), bytes,
                                                 static_cast<DWORD>(last - first + 1)))
        return false;
    *value = CKTSearchComm::GetNibbleDataEx(bytes, static_cast<DWORD>(nibblePos & 1), w);
    return true;
}

// Returns the n-th value of a table stored one of three ways: packing 2 and packing 1 go through
// the data manager's unpackers, and any other packing reads a plain array of plainWidth-nibble
// values. The plain path returns kFail when the read fails.
DWORD CKTNormalSearch::UnpackValue(WORD fileNo, DWORD n, BYTE packing, DWORD scheme1, DWORD scheme2,
                                   const BYTE params[4], DWORD plainAddr, int plainWidth) {
    CDataMng* mng = CDataMng::GetDefaultObject(m_pProject);
    if (packing == 2)
        return mng->Y_Step_Unpack(fileNo, n, scheme1, scheme2);
    if (packing == 1) {
        IdxData t{0, 0, scheme1, scheme2, params[0], params[1], params[2], params[3]};
        return mng->Segment_Offset_UnPack(fileNo, n, &t);
    }
    DWORD v = kFail;
    if (!ReadNibbleAt(fileNo, plainAddr, std::uint64_t(plainWidth) * n, plainWidth, &v))
        return kFail;
    return v;
}

// Search numbers at or past the header's total give kFail without a read.
DWORD CKTNormalSearch::IdsGetEntryNoBySearNo(DWORD searchNo, const tagIndexInfo* h) {
    if (searchNo >= h->SearchNumbers())
        return kFail;
    return UnpackValue(h->wFileNo, searchNo, h->bPacking, h->dwScheme1Addr, h->dwScheme2Addr,
                       h->bSchemeParams, h->dwEntryAddr, h->bEntryNibs);
}

DWORD CKTNormalSearch::IdsGetEntryNoBySearNoEx(DWORD searchNo, WORD* lineOffset,
                                               const tagIndexInfo* h) {
    const int lw = h->bLoValNibs;
    if (searchNo >= h->SearchNumbers() || lw <= 0 || lw > 4)
        return kFail;
    if (h->bPacking == 1 || h->bPacking == 2) {
        const DWORD v = IdsGetEntryNoBySearNo(searchNo, h);
        if (v == kFail)
            return kFail;
        if (lineOffset)
            *lineOffset = static_cast<WORD>(v & ((1u << (4 * lw)) - 1));
        return v >> (4 * lw);
    }
    const int ew = h->bEntryNibs;
    DWORD entry = kFail, line = 0;
    const std::uint64_t pos = std::uint64_t(ew + lw) * searchNo;
    if (!ReadNibbleAt(h->wFileNo, h->dwEntryAddr, pos, ew, &entry) ||
        !ReadNibbleAt(h->wFileNo, h->dwEntryAddr, pos + ew, lw, &line))
        return kFail;
    if (lineOffset)
        *lineOffset = static_cast<WORD>(line);
    return entry;
}

namespace {

/// Halves over sorted (key, value) nibble records; the value of the record whose key is
/// `key`, or 0 when there is none or a record cannot be read.
template <class Read> DWORD FindKeyed(DWORD count, int kw, int vw, DWORD key, Read&& read) {
    // Binary search over records of key nibbles followed by value nibbles, sorted by key. The read
    // callback receives nibble positions from the table's start. A found value of 0 cannot be told
    // apart from a missing key.
    if (kw <= 0 || kw > 8 || vw <= 0 || vw > 8)
        return 0;
    std::int64_t lo = 0, hi = std::int64_t(count) - 1;
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2;
        DWORD k = 0;
        if (!read(std::uint64_t(mid) * (kw + vw), kw, &k))
            return 0;
        if (k == key) {
            DWORD v = 0;
            return read(std::uint64_t(mid) * (kw + vw) + kw, vw, &v) ? v : 0;
        }
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// Returns the first table of that dictionary, or null.
const tagLineOffTable* TableOf(const std::vector<tagLineOffTable>& tables, WORD dictID) {
    for (const tagLineOffTable& t : tables)
        if (t.wDictID == dictID)
            return &t;
    return nullptr;
}

} // namespace

// Returns the second line offset of a record, or 0 when there is none. A single index keeps one
// value per word, addressed by search number. A combined index keeps keyed records searched by
// search number. KTENTRY_LINE2 is set once a list exists for the dictionary, even when the read
// after it fails.
WORD CKTNormalSearch::idsSearNo2ListOff(tagEntryInfo* record, const tagIndexInfo* h) {
    if (!h->bHasLineList)
        return 0;
    const tagLineOffTable* list = TableOf(h->LineOffLists, record->wDictID);
    if (!list)
        return 0;
    DWORD v = 0;
    if (!h->bMultiIndex) {
        record->dwFlags |= KTENTRY_LINE2;
        if (record->dwSearchNo >= h->dwWordCount ||
            !ReadNibbleAt(h->wFileNo, list->dwAddr,
                          std::uint64_t(h->bLoValNibs) * record->dwSearchNo, h->bLoValNibs, &v))
            return 0;
        return static_cast<WORD>(v);
    }
    if (list->dwCount == 0)
        return 0;
    record->dwFlags |= KTENTRY_LINE2;
    return static_cast<WORD>(
        FindKeyed(list->dwCount, h->bLoKeyNibs, h->bLoValNibs, record->dwSearchNo,
                  [&](std::uint64_t pos, int w, DWORD* out) {
                      return ReadNibbleAt(h->wFileNo, list->dwAddr, pos, w, out);
                  }));
}

void CKTNormalSearch::idsSearNo2Off(tagEntryInfo* record, const tagIndexInfo* h) {
    const WORD second = idsSearNo2ListOff(record, h);
    // A second offset of 0 is stored as 0xFFFF. The first offset starts at 0 and is replaced only
    // when a keyed table holds it.
    record->wLineOffset2 = second ? second : 0xFFFF;
    record->wLineOffset = 0;
    if (!h->bHasLineOff)
        return;
    const tagLineOffTable* t = TableOf(h->LineOffTables, record->wDictID);
    if (!t || t->dwCount == 0)
        return;
    bool found = false;
    const DWORD v = FindKeyed(t->dwCount, h->bLoKeyNibs, h->bLoValNibs, record->dwSearchNo,
                              [&](std::uint64_t pos, int w, DWORD* out) {
                                  const bool ok = ReadNibbleAt(h->wFileNo, t->dwAddr, pos, w, out);
                                  // FindKeyed reads a value position, one not aligned to a record,
                                  // only after an equal key. So this test records that the key was
                                  // found even when its value is 0.
                                  if (ok && pos % (h->bLoKeyNibs + h->bLoValNibs) != 0)
                                      found = true; // the value of an equal key was read
                                  return ok;
                              });
    record->wLineOffset = static_cast<WORD>(v);
    if (found)
        record->dwFlags |= KTENTRY_INNERLINE;
}

// Returns the search number's derived-word field, b bits wide (1, 2, 4 or 8), packed from the high
// bit down. Example: b = 2 and search number 5 give bit 10, so byte 1 is shifted right by 8 - 2 -
// 2 = 4 and masked with 3.
int CKTNormalSearch::IsDeriveSearNo(const tagEntryInfo* record, const tagIndexInfo* h) {
    const int b = h->bDerivedBits();
    if (!h->bHasLineOff || (b != 1 && b != 2 && b != 4 && b != 8) ||
        record->dwSearchNo >= h->SearchNumbers())
        return 0;
    const std::uint64_t bit = std::uint64_t(record->dwSearchNo) * b;
    BYTE byte = 0;
    if (h->dwDerivedAddr + bit / 8 >= kFail ||
        !m_pComm->ReadFileBytes(h->wFileNo, static_cast<DWORD>(h->dwDerivedAddr + bit / 8), &byte,
                                1))
        return 0;
    return (byte >> (8 - b - bit % 8)) & ((1 << b) - 1);
}

// Returns the dictionary of position n. Without a table (its address equals the index address),
// the third listed ID is returned. Otherwise a b-bit field packed as in IsDeriveSearNo indexes
// wDictIDs. An unreadable field or a position of 10 or more falls back to the request's
// dictionary.
WORD CKTNormalSearch::DictOfPosition(const tagIndexInfo* h, DWORD n) {
    const WORD request = m_Index.Request.wDictID;
    if (h->dwWordDictAddr == h->dwIndexAddr) // no table: the list's third dictionary
        return h->wDictIDs[2];
    const int b = h->bWordDictBits;
    if (b != 1 && b != 2 && b != 4 && b != 8)
        return request;
    const std::uint64_t bit = std::uint64_t(n) * b;
    BYTE byte = 0;
    if (h->dwWordDictAddr + bit / 8 >= kFail ||
        !m_pComm->ReadFileBytes(h->wFileNo, static_cast<DWORD>(h->dwWordDictAddr + bit / 8), &byte,
                                1))
        return request;
    const int pos = (byte >> (8 - b - bit % 8)) & ((1 << b) - 1);
    return pos < 10 ? h->wDictIDs[pos] : request;
}

// Finds the record keyed by the search number in a packed table and fills the record's line
// offsets, entry number and dictionary. Returns 1 when found and 0 otherwise. With at most 8
// nibbles, a key and value fit one DWORD.
int CKTNormalSearch::idsGetOtherDataOff(tagEntryInfo* record, const tagIndexInfo* kh) {
    const tagPackedTable& t = kh->OtherOff;
    const int kw = t.bKeyNibs, vw = t.bValNibs;
    if (!t.bPresent || t.dwCount == 0 || kw <= 0 || vw <= 0 || kw + vw > 8)
        return 0;
    // Halve over the records: a record is its key (the search number) above its value.
    std::int64_t lo = 0, hi = std::int64_t(t.dwCount) - 1;
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2;
        const DWORD v = UnpackValue(kh->wFileNo, static_cast<DWORD>(mid), t.bPacking,
                                    t.dwScheme1Addr, t.dwScheme2Addr, t.bParams, t.dwAddr, kw + vw);
        if (v == kFail)
            return 0;
        // Example: vw = 2 and record 0x1A2B3 give key 0x1A2 and line offset 0xB3.
        const DWORD key = static_cast<DWORD>(std::uint64_t(v) >> (4 * vw));
        if (key < record->dwSearchNo) {
            lo = mid + 1;
            continue;
        }
        if (key > record->dwSearchNo) {
            hi = mid - 1;
            continue;
        }
        record->wLineOffset = static_cast<WORD>(v & ((1u << (4 * vw)) - 1));
        // The second line offset from the card's or the system's table of the shared readers.
        const bool card = m_pProject && m_pProject->IsCardFileNo(kh->wFileNo);
        const int w2 = card ? m_pComm->m_bCardLine2Width : m_pComm->m_bSysLine2Width;
        const DWORD addr2 = card ? m_pComm->m_dwCardLine2Addr : m_pComm->m_dwSysLine2Addr;
        DWORD second = 0xFFFF;
        // The second offset stays 0xFFFF when the shared table has no usable width or address,
        // when its read fails, or when it holds the all-ones value (0xFF for width 2).
        if (w2 >= 1 && w2 <= 4 && addr2 != kFail &&
            (!ReadNibbleAt(kh->wFileNo, addr2, std::uint64_t(w2) * record->dwSearchNo, w2,
                           &second) ||
             second == (1u << (4 * w2)) - 1))
            second = 0xFFFF;
        record->wLineOffset2 = static_cast<WORD>(second);
        record->dwEntryNo = IdsGetEntryNoBySearNo(record->dwSearchNo, kh);
        // The dictionary is looked up by the record's place in the table, mid, not by its search
        // number.
        record->wDictID = DictOfPosition(kh, static_cast<DWORD>(mid));
        return 1;
    }
    return 0;
}

DWORD CKTNormalSearch::GetMulSearchBase(DWORD searchNo) {
    return RunBaseOf(m_Index, searchNo);
}

// Without a run-base table, each search number is its own base.
DWORD CKTNormalSearch::RunBaseOf(const tagNormalIndex& state, DWORD searchNo) {
    const tagIndexInfo& h = state.Header;
    const tagPackedTable& t = h.RunBase;
    if (!t.bPresent)
        return searchNo;
    return UnpackValue(h.wFileNo, searchNo, t.bPacking, t.dwScheme1Addr, t.dwScheme2Addr, t.bParams,
                       t.dwAddr, t.bValNibs);
}

// Entry n of a value table gives a repeat count (the first value) and the value repeated (the
// second).
bool CKTNormalSearch::GetCodeData(const tagJpnWdnoOffset* table, int n, int* count, DWORD* value) {
    if (!table || n < 0 || n >= table->bCount)
        return false;
    *count = table->bFirst[n];
    *value = table->wSecond[n];
    return true;
}

// Reads up to count run values for number s from a run-length coded table and returns how many
// were written. A segment table gives the starting nibble of every per-word segment. Each
// variable-length code then picks a (repeat, value) entry of the value table, and the values for
// earlier numbers in the segment are skipped.
int CKTNormalSearch::RunValuesOf(const tagNormalIndex& state, int table, DWORD s, int count,
                                 WORD* out) {
    const tagIndexInfo& h = state.Header;
    const tagJpnWdnoOffset& values = state.RunValues[table];
    const BYTE* mv = h.bMultiValues;
    const int per = mv[kMvSegmentWords];
    // The run counts are a word's, the run order a search number's of a run.
    const DWORD numbers = table == 0 ? h.dwWordCount : h.SearchNumbers();
    if (!h.bMultiIndex || values.bCount == 0 || per <= 0 || count <= 0 || s >= numbers)
        return 0;
    const DWORD segAddr = table == 0 ? h.dwRunCountSegAddr : h.dwRunOrderSegAddr;
    const DWORD dataAddr = table == 0 ? h.dwRunCountDataAddr : h.dwRunOrderDataAddr;
    DWORD pos = 0;
    if (!ReadNibbleAt(h.wFileNo, segAddr, std::uint64_t(s / per) * kRunSegmentPosNibs,
                      kRunSegmentPosNibs, &pos))
        return 0;
    std::uint64_t at = pos;
    auto nib = [&](DWORD* v) { return ReadNibbleAt(h.wFileNo, dataAddr, at++, 1, v); };
    const BYTE t1 = mv[kMvThresholds], t2 = mv[kMvThresholds + 1], t3 = mv[kMvThresholds + 2];
    const DWORD b1 = mv[kMvBase1], b2 = Le16(mv + kMvBase2), b3 = Le16(mv + kMvBase3);
    DWORD skip = s % kRunSegmentWords;
    int written = 0;
    // A corrupt table ends the walk: at most one code a value still wanted or skipped.
    const DWORD codes = skip + DWORD(count) + 1;
    for (DWORD guard = 0; written < count && guard < codes; ++guard) {
        DWORD u = 0, a = 0, b = 0, c = 0;
        if (!nib(&u))
            break;
        DWORD code;
        // A code takes one nibble when the first nibble is below t1, two below t2, four from t3
        // on, and three otherwise. The longer forms subtract b1, b3 or b2: with t1 = 12 and t2 =
        // 14, first nibble 13 and next nibble 2 give 0xD2 - b1.
        if (u < t1) {
            code = u;
        } else if (u < t2) {
            if (!nib(&a))
                break;
            code = (u << 4 | a) - b1;
        } else if (u >= t3) {
            if (!nib(&a) || !nib(&b) || !nib(&c))
                break;
            code = ((u << 4 | a) << 8 | b << 4 | c) - b3;
        } else {
            if (!nib(&a) || !nib(&b))
                break;
            code = (u << 8 | a << 4 | b) - b2;
        }
        int repeat = 0;
        DWORD value = 0;
        if (code > 0xFFFF || !GetCodeData(&values, static_cast<int>(code), &repeat, &value) ||
            repeat <= 0)
            break;
        // Skipped values use up repeats first: a skip of 3 and a repeat of 5 leave 2 values to
        // write.
        if (skip > 0) {
            const DWORD taken = std::min<DWORD>(skip, DWORD(repeat));
            skip -= taken;
            repeat -= static_cast<int>(taken);
        }
        for (; repeat > 0 && written < count; --repeat)
            out[written++] = static_cast<WORD>(value);
    }
    return written;
}

// Run counts of word base; switch values 1 and 2 turn the table off and give 0.
int CKTNormalSearch::GetMulSearchNum(DWORD base, int count, WORD* out) {
    const BYTE sw = m_Index.Header.bMultiValues[kMvRunSwitch];
    if (sw == 1 || sw == 2)
        return 0;
    return RunValuesOf(m_Index, 0, base, count, out);
}

// The run order is read only when its flag is 1 and runs are not switched off.
int CKTNormalSearch::GetMulSearchOrder(DWORD runBase, int count, WORD* out) {
    const BYTE* mv = m_Index.Header.bMultiValues;
    if (mv[kMvOrderFlag] != 1 || mv[kMvRunSwitch] == 1 || mv[kMvRunSwitch] == 2)
        return 0;
    return RunValuesOf(m_Index, 1, runBase, count, out);
}

// Sets the walk's run for the word at offset in the loaded block. The base and last member index
// are set only when the run is readable, and the first order values are cached in wRunOrder
// (0xFFFF where none are read).
void CKTNormalSearch::MultiSetSameItem(int offset) {
    tagNormalWalk& w = m_Index.Walk;
    if (!m_Index.Header.bMultiIndex || !m_Index.bSameComp)
        return;
    // No run until one is read: a word whose run cannot be read gives no record.
    w.nRunBase = w.nRunLast = w.nRunCursor = -1;
    std::fill(std::begin(m_Index.wRunOrder), std::end(m_Index.wRunOrder), WORD(0xFFFF));
    if (m_Index.Block.wBlock == 0xFFFF || offset < 0 || offset > m_Index.Block.bLastWord)
        return;
    // The word's search number is the block's first search number plus its offset.
    const DWORD s = m_Index.Block.dwFirstSearNo + static_cast<DWORD>(offset);
    DWORD base = s;
    WORD n = 1;
    // dwRunMembers > 0 selects the stored-once layout found in NormalCreateDataMap. Otherwise the
    // word is a run of one based at its own number.
    if (m_Index.Header.dwRunMembers > 0) {
        // A word stored once: its run lists the search numbers of its dictionaries.
        base = GetMulSearchBase(s);
        // The run must end within the run members: a base of 120 with 3 members needs dwRunMembers
        // of 123 or more.
        if (base == kFail || GetMulSearchNum(s, 1, &n) != 1 || n == 0 ||
            std::uint64_t(base) + n > m_Index.Header.dwRunMembers)
            return;
    }
    // Stored once per dictionary, the word is its own dictionary's member of its run: the
    // other members are words of their own. The order values of the run's first members are
    // kept at hand; those of a longer run's further members are read by search number.
    w.nRunBase = static_cast<int>(base);
    w.nRunLast = n - 1;
    GetMulSearchOrder(base, std::min<int>(n, int(std::size(m_Index.wRunOrder))), m_Index.wRunOrder);
}

WORD CKTNormalSearch::GetDictOtherIDByLineNo(DWORD searchNo, const tagIndexInfo* header) {
    return DictOfPosition(header, searchNo);
}

// Returns 1 when id is not needed: there is no list, or id is absent from it. The list ends at
// 0xFFFF or after KT_SEARCH_DICTLIST_IDS IDs.
int CKTNormalSearch::IsNotNeedID(const WORD* list, WORD id) {
    if (!list)
        return 1;
    for (int i = 0; i < KT_SEARCH_DICTLIST_IDS && list[i] != 0xFFFF; ++i)
        if (list[i] == id)
            return 0;
    return 1;
}

int CKTNormalSearch::MultJapSearchFilterDictID(const tagNormalIndex* state, WORD id) {
    // With a list and a combined index, a listed dictionary passes. Otherwise only the request's
    // own dictionary passes.
    const WORD* list = state->Request.GetDictList();
    if (list && state->Header.bMultiIndex)
        return IsNotNeedID(list, id) ? 0 : 1;
    return id == state->Request.wDictID ? 1 : 0;
}

// Binary search over the loaded block's search numbers for one whose run base equals base exactly.
// Returns kFail when there is none or a base cannot be read.
DWORD CKTNormalSearch::GetSearNoByBase(DWORD base) {
    const tagCurBlock& cur = m_Index.Block;
    if (cur.wBlock == 0xFFFF)
        return kFail;
    // Run bases rise with the search numbers: halve over the block's words.
    std::int64_t lo = cur.dwFirstSearNo, hi = std::int64_t(cur.dwFirstSearNo) + cur.bLastWord;
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2;
        const DWORD b = GetMulSearchBase(static_cast<DWORD>(mid));
        if (b == kFail)
            return kFail;
        if (b == base)
            return static_cast<DWORD>(mid);
        if (b < base)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return kFail;
}

// ---- Blocks and words ----

int CKTNormalSearch::GetListStrNibOff(int c, const tagIndexInfo* h) {
    // The word codes start after one head record per word: w nibbles (twice that with the
    // extension) plus one nibble. Example: w = 3 and 10 words (c = 9) give 10 x 4 = 40 nibbles, or
    // 10 x 7 = 70 with the extension.
    const int w = CKTSearchComm::IdsGetPackWordLen(h);
    const int e = h->bExtension ? 1 : 0;
    return (c + 1) * (w * (e + 1) + 1);
}

// Loads block into the shared buffer and records its first search number, last word offset and
// byte offset. A block already loaded is kept without a read.
bool CKTNormalSearch::LoadBlock(WORD block) {
    tagIndexInfo& h = m_Index.WalkHeader();
    tagCurBlock& cur = m_Index.Block;
    if (cur.wBlock == block && block != 0xFFFF)
        return true;
    // Marked empty before reading, so any failure below leaves no block loaded rather than a stale
    // one.
    cur.wBlock = 0xFFFF;
    if (block >= h.wBlockCount)
        return false;
    DWORD offset = 0;
    const DWORD first = m_pComm->IdsReadSecIdx(block, 0x80, nullptr, &offset, &h);
    // The next block's first search number bounds this one. The word count next - first must be 1
    // to kMaxBlockWords and must not pass the index's word count.
    const DWORD next = m_pComm->IdsReadSecIdx(block + 1u, 0x80, nullptr, nullptr, &h);
    if (first == kFail || next == kFail || next <= first || next - first > kMaxBlockWords ||
        next > h.dwWordCount)
        return false;
    if (cur.Bytes.size() != kBlockRoom)
        cur.Bytes.assign(kBlockRoom, 0);
    // The buffer is zeroed, so bytes past the group's length read as 0.
    std::fill(cur.Bytes.begin(), cur.Bytes.end(), 0);
    if (std::uint64_t(h.dwBlockAddr) + offset >= kFail ||
        !m_pComm->ReadFileBytes(h.wFileNo, h.dwBlockAddr + offset, cur.Bytes.data(),
                                h.wGroupLength))
        return false;
    cur.wBlock = block;
    cur.dwFirstSearNo = first;
    // Example: first 200 and next 232 give 32 words, so the last word offset is 31.
    cur.bLastWord = static_cast<BYTE>(next - first - 1);
    cur.dwOffset = offset;
    return true;
}

// Loads the block named by wCurBlock and reports 1 or 0.
int CKTNormalSearch::IdsSetCurBlkMsg() {
    return LoadBlock(m_Index.wCurBlock) ? 1 : 0;
}

// Appends decoded characters to out from position len and returns the new length. Decoding stops
// after count characters, at a code outside its table, or when another character would leave no
// byte for the terminator; a count of -1 stops only at those limits. Kana and kanji give two bytes
// per character, and Latin gives one byte out of 46 codes.
int CKTNormalSearch::DecodeChars(const BYTE* buf, WORD* cursor, WordScript script, int count,
                                 BYTE* out, int len, int room) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    auto next = [&]() { return CKTSearchComm::IdsGetNib(buf, cursor); };
    const int charBytes = script == WordScript::Latin ? 1 : 2;
    for (int k = 0; count < 0 || k < count; ++k) {
        // One byte of room is always kept, since callers write the terminator at out[len].
        if (len + charBytes > room - 1)
            break;
        if (script == WordScript::Kana) {
            const int code = KTReadKanaCode(next);
            if (code < 0 || static_cast<std::size_t>(code) >= h.CodePairs.size())
                break;
            out[len++] = h.CodePairs[code][1];
            out[len++] = h.CodePairs[code][0];
        } else if (script == WordScript::Kanji) {
            const std::int64_t code = KTReadKanjiCode(KanjiParams(h), next);
            if (code < 0 || code >= static_cast<std::int64_t>(h.KanjiCodes.size()))
                break;
            const WORD ch = h.KanjiCodes[static_cast<std::size_t>(code)];
            // Kanji characters are written high byte first.
            out[len++] = static_cast<BYTE>(ch >> 8);
            out[len++] = static_cast<BYTE>(ch & 0xFF);
        } else {
            const int code = KTReadLatinCode(next);
            if (code < 0 || code >= 46)
                break;
            out[len++] = kKTCompresCharSequ[code];
        }
    }
    return len;
}

TKanjiCodeParams CKTNormalSearch::KanjiParams(const tagIndexInfo& h) {
    return {h.bKanjiParams[0], h.bKanjiParams[1], h.bKanjiParams[2], h.bKanjiParams[3],
            h.bKanjiParams[4]};
}

// A count of 255 decodes the whole word. The output is always terminated, and the return value is
// always 0.
int CKTNormalSearch::GetKanSearch(const BYTE* buffer, WORD* cursor, BYTE* out, int count) {
    const int len = DecodeChars(buffer, cursor, WordScript::Kanji, count == 255 ? -1 : count, out,
                                0, kWordRoom);
    out[len] = 0;
    return 0;
}

WORD CKTNormalSearch::GetKanCompressCode(DWORD n) {
    const std::vector<WORD>& codes = m_Index.WalkHeader().KanjiCodes;
    // A code past the table gives 0.
    return n < codes.size() ? codes[n] : 0;
}

// Rebuilds word n of a block into out, as described in the file's opening comment. Block 0xFFFF
// uses the block already loaded, and n is cut down to the block's last word. The result is empty
// when no block can be loaded.
void CKTNormalSearch::GetWord(WORD block, WORD n, BYTE* out, WordScript script) {
    out[0] = 0;
    if (block != 0xFFFF && !LoadBlock(block))
        return;
    const tagCurBlock& cur = m_Index.Block;
    if (cur.wBlock == 0xFFFF)
        return;
    const tagIndexInfo& h = m_Index.WalkHeader();
    const BYTE* buf = cur.Bytes.data();
    const int c = cur.bLastWord;
    if (n > c)
        n = static_cast<WORD>(c);
    const int w = CKTSearchComm::IdsGetPackWordLen(&h);
    tagBlkWordOff offs[kMaxBlockWords];
    CKTSearchComm::GetBlkY_OffsetInfo(buf, c, offs, h.bExtension, w);
    const DWORD codes = static_cast<DWORD>(GetListStrNibOff(c, &h));
    int len = 0;
    // Decodes up to `count` characters (-1: to the end) of word s's code.
    auto decode = [&](int s, int count) {
        WORD cursor = static_cast<WORD>(codes + offs[s].wOffset);
        len = DecodeChars(buf, &cursor, script, count, out, len, kWordRoom);
    };
    int i = n;
    // A word with the same-word keep count repeats the one before it, so the search steps back to
    // the first word that stores its own code.
    while (i > 0 && offs[i].bKeep == kKeepSame)
        --i;
    const int K = i == 0 ? 0 : offs[i].bKeep;
    int P = 0, s = 0, j = 1;
    // Example: words 1 to 3 have keep counts 3, 1 and 4, with i = 3. The smallest is 1 at word 2,
    // so one character is decoded from word 0 and P = 1. Next, 4 at word 3 takes three characters
    // from word 2, giving P = 4 = K. Word 3's own code then follows.
    while (P < K && j <= i) {
        int f = offs[j].bKeep, m = j;
        for (int k = j + 1; k <= i; ++k)
            if (offs[k].bKeep <= f) {
                f = offs[k].bKeep;
                m = k;
            }
        if (f > P)
            decode(s, f - P);
        P = f;
        s = m;
        j = m + 1;
    }
    decode(i, -1);
    out[len] = 0;
}

void CKTNormalSearch::OneEngGetWord(WORD block, WORD n, BYTE* out) {
    GetWord(block, n, out, WordScript::Latin);
}
void CKTNormalSearch::OneJapGetWord(WORD block, WORD n, BYTE* out) {
    GetWord(block, n, out, WordScript::Kana);
}
void CKTNormalSearch::OneKanjiGetWord(WORD block, WORD n, BYTE* out) {
    GetWord(block, n, out, WordScript::Kanji);
}

// The block argument is ignored and the loaded block is used. Languages 1, 9 and 16 decode as
// Latin, 5 as kanji, and all others as kana.
void CKTNormalSearch::IdsGetWord(WORD block, WORD n, BYTE* out) {
    (void)block;
    const BYTE lang = m_Index.Request.bInputLang;
    GetWord(0xFFFF, n, out,
            lang == 1 || lang == 9 || lang == 16 ? WordScript::Latin
            : lang == 5                          ? WordScript::Kanji
                                                 : WordScript::Kana);
}

// Block numbers past the index give an empty word; otherwise the first word is decoded as kana.
void CKTNormalSearch::GetBlkFirstWord(WORD block, BYTE* out) {
    out[0] = 0;
    if (block >= m_Index.WalkHeader().wBlockCount)
        return;
    OneJapGetWord(block, 0, out);
}

// Adds to Matches the offset of each word in the loaded block that is long enough and matches the
// work input under JpStrMatch. The words are rebuilt in order by overwriting one text buffer.
void CKTNormalSearch::JapBlkGetWord() {
    const tagCurBlock& cur = m_Index.Block;
    if (cur.wBlock == 0xFFFF)
        return;
    const tagIndexInfo& h = m_Index.WalkHeader();
    const tagNormalSearchInfo& r = m_Index.Request;
    // A typed '*' stands for at least one character, the one the preparation appended for none.
    bool typedStar = false;
    for (std::size_t i = 0; i < sizeof r.bInput && r.bInput[i]; ++i)
        typedStar |= r.bInput[i] == '*';
    // Example: an input length of 3 with no typed '*' gives minLen 2. Kind 20 then needs at least
    // 2 characters, and other kinds need more than 2.
    const int minLen = m_Index.nInputLen - (typedStar ? 0 : 1);
    const BYTE* buf = cur.Bytes.data();
    const int c = cur.bLastWord;
    const int w = CKTSearchComm::IdsGetPackWordLen(&h);
    tagBlkWordOff offs[kMaxBlockWords];
    CKTSearchComm::GetBlkY_OffsetInfo(buf, c, offs, h.bExtension, w);
    const DWORD codes = static_cast<DWORD>(GetListStrNibOff(c, &h));
    BYTE text[kWordRoom] = {};
    int len = 0;
    for (int k = 0; k <= c; ++k) {
        // Each word writes its characters from keep x 2 over the previous word's text.
        if (offs[k].bKeep != kKeepSame) {
            // The previous word's first keep x 2 bytes (two per kana character) stay in place, and
            // this word's code is decoded after them. The first word starts from empty, and a
            // same-word entry keeps the text unchanged.
            len = std::min(len, k == 0 ? 0 : offs[k].bKeep * 2);
            WORD cursor = static_cast<WORD>(codes + offs[k].wOffset);
            len = DecodeChars(buf, &cursor, WordScript::Kana, -1, text, len, kWordRoom);
            text[len] = 0;
        }
        int stored;
        if (h.bExtension) {
            // With the extension, the word's stored length is read from the w nibbles at its place
            // in the head records; otherwise the rebuilt text's double-byte characters are
            // counted.
            WORD at = static_cast<WORD>(k * w);
            stored = static_cast<int>(CKTSearchComm::IdsGetNibs(buf, &at, w));
        } else {
            stored = CDataCommon::DByteStrLength(text);
        }
        const bool longEnough = r.bSearchKind == 20 ? stored >= minLen : stored > minLen;
        if (longEnough && JpStrMatch(m_Index.bWorkInput, text) == 0)
            m_Index.Matches.push_back(static_cast<DWORD>(k));
    }
}
