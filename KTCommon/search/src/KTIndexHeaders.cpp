// CKTSearchComm: the readers of the example (AND), kanji-pick and inflection
// index headers, the example-record reader and the two inflection look-ups.
//
// Each header is found by the container walk (IdsFindIndex), read once and
// checked: the key-table geometry must fit (number width 1-4, at least one
// real primary record, a group that holds a secondary record), every nibble
// width that is read is 1-8, and the example records must lie inside the file.
// A header that fails a check gives -1, as a missing index does.
//
// Inflection look-up (GetInfSearNoSum): the word's block range comes from the
// key tables; each block of the range is decoded word by word (front coding:
// a keep count, 14 repeating the word before, then Latin nibble codes up to
// the end nibble) and compared with the word; equal words are collected until
// the first greater word.
//
// Forms of a word (InflGetForms): the sum table gives word n's forms as the
// form numbers sum[n] .. sum[n + 1] - 1; the block table (first form number of
// each block, ascending) finds a form's block by binary search, and the form's
// text is word (x - first) of that block.
#include "KTCommon/DataMng.h"
#include "KTCommon/ExampleIndexLayout.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTSearchComm.h"
#include "KTCommon/KTWordCodes.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using ktsearch::kFail;
using ktsearch::Le16;
using ktsearch::Le32;

// File number that stands for no file. It is the starting value of each file-number local and is
// rejected after a multi-index look-up, so a look-up that succeeds but names no file still fails.
constexpr WORD kNoFile = 0xFFFF;
// Pseudo dictionary ID of an example request. It selects the system card's multi-index file
// instead of a dictionary's own file.
constexpr WORD kPseudoMultiExample = 0xFFF2;
// Pseudo dictionary ID of a kanji-pick request that selects the multi-index file, as the card
// selector does.
constexpr WORD kPseudoMultiHeadword = 0xFFF3;
// Value of wMultiIndexSel that also sends a kanji-pick request to the multi-index file.
constexpr WORD kCardFileSelector = 0x1008;

/// Header-relative address made absolute; an address past 32 bits is the failure value.
DWORD Abs(DWORD base, const BYTE* p) {
    // The sum is taken in 64 bits, so it cannot wrap. A base of 0x1000 and a stored 0x200 give
    // 0x1200, while any sum at or above kFail comes back as kFail and later range checks reject
    // it.
    const std::uint64_t a = std::uint64_t(base) + Le32(p);
    return a >= kFail ? kFail : static_cast<DWORD>(a);
}

// A zero width is refused as well as an oversized one, because GetNibbleDataEx-style reads of zero
// nibbles would yield no field at all.
bool ValidWidth(BYTE w) {
    return w >= 1 && w <= kt::exindex::kMaxNibbleWidth;
}

/// The key-table geometry of a word list is one the shared readers can walk.
bool ValidGeometry(const tagIndexInfo& h) {
    // A secondary record is a key followed by a number. With bSecKeyLen 6 and bNumWidth 2, for
    // example, each group must be at least 8 bytes long, or even one record would run past its
    // group.
    const DWORD secWidth = DWORD(h.bSecKeyLen) + h.bNumWidth;
    return h.bNumWidth >= 1 && h.bNumWidth <= 4 && h.wPriCount >= 2 && h.bPriKeyLen > 0 &&
           h.bSecKeyLen > 0 && h.wGroupLength >= secWidth;
}

/// Room for a block buffer that a 16-bit nibble cursor cannot leave.
constexpr std::size_t kBlockRoom = 65536 / 2 + 16;

} // namespace

// ---- Example index ----

int CKTSearchComm::andParseIndexInfo(const tagNormalSearchInfo* r, tagAndIndexHeader* out) {
    using namespace kt::exindex;
    *out = tagAndIndexHeader{};
    // The output is reset first, so a caller sees a zeroed header on every failure path.
    if (!m_pProject || !m_pProject->GetFileCacheApp() || !r)
        return -1;
    CDataMng* mng = CDataMng::GetDefaultObject(m_pProject);
    // Whether the multi-index file is used is decided by the pseudo ID alone. A forward found in
    // the header can switch it on later in the loop.
    bool multi = r->wDictID == kPseudoMultiExample;
    WORD fileNo = kNoFile;
    DWORD container = kFail;
    WORD kind = r->wSearchNo;
    if (multi) {
        // For the multi-index file the directory walk starts at address 0 of that file. A
        // dictionary's own file starts at the container address that GetIndexAddr returns.
        if (mng->GetSystemCardMultiIndexAddr(&fileNo, r) == kFail || fileNo == kNoFile)
            return -1;
        container = 0;
        // A search number of 0xFFFF asks for the default kind. Input languages 1 and 9 take the
        // Latin example index, and every other language takes the Japanese one.
        if (kind == 0xFFFF)
            kind = kKindExampleMulti;
    } else {
        fileNo = m_pProject->GetFileCacheApp()->FileID2No(r->wDictID);
        container = mng->GetIndexAddr(fileNo);
        if (kind == 0xFFFF)
            kind = (r->bInputLang == 1 || r->bInputLang == 9) ? kKindExampleLatin
                                                              : kKindExampleJapanese;
    }
    // At most one forward to the multi-index file.
    for (int hop = 0; hop < 2; ++hop) {
        BYTE dir[4];
        // IdsFindIndex gives the header's address and fills the 4-byte directory entry that
        // SetFromDirectory copies into the header info.
        const DWORD addr = IdsFindIndex(fileNo, container, kind, dir);
        if (addr == kFail)
            return -1;
        tagIndexInfo& h = out->Words;
        h.SetFromDirectory(fileNo, addr, dir);
        h.bMultiIndex = multi;
        h.bInputLang = r->bInputLang;
        out->bMultiIndex = multi;
        BYTE head[kt::hwindex::kHeadBytes];
        // Only the head bytes are read here, just enough to see whether this header is real or
        // forwards to another index.
        if (!ReadFileBytes(fileNo, addr, head, sizeof head))
            return -1;
        // With no forward bit, this header is the index itself. The fields set above stay and the
        // caller parses the rest.
        if (!(head[kt::hwindex::kHeadFlags] & kt::hwindex::kHeadForwardBit))
            return 1;
        // A second forward is refused, so a chain of forwards or a loop ends after two passes. A
        // forward also needs the system card's multi-index file to exist.
        if (hop == 1 || mng->GetSystemCardMultiIndexAddr(&fileNo, r) == kFail || fileNo == kNoFile)
            return -1;
        container = 0;
        // The forwarded index is looked up by the kind stored in this head, starting at address 0
        // of the multi-index file, and is then treated as a multi index.
        kind = head[kt::hwindex::kHeadForwardKind];
        multi = true;
    }
    return -1;
}

int CKTSearchComm::AndCreateDataMap(const tagNormalSearchInfo* r, tagAndIndexHeader* out) {
    using namespace kt::exindex;
    // Only a located, non-forwarding header is read, so wFileNo and dwIndexAddr name the final
    // index after any forward.
    if (andParseIndexInfo(r, out) != 1)
        return -1;
    tagIndexInfo& w = out->Words;
    std::vector<BYTE> bytes(kHeaderBytes);
    if (!ReadFileBytes(w.wFileNo, w.dwIndexAddr, bytes.data(), kHeaderBytes))
        return -1;
    const BYTE* b = bytes.data();
    const DWORD base = w.dwIndexAddr;
    // m is 0 or 1. In a multi-index header, every field from the word-position packing on sits one
    // byte later, so m is added to their offsets.
    const DWORD m = out->bMultiIndex;
    const bool user = m_pProject->IsUserCustomDictID(r->wDictID) != 0;
    w.wKind = Le16(b + kHdKind);
    out->dwValue5 = Le32(b + kHdValue);
    // The header value is kept both as dwValue5 and as the word count that the shared word-list
    // readers use.
    w.dwWordCount = out->dwValue5;
    w.bInputLang = r->bInputLang;
    // Dictionary IDs: only an index of a multi-index file lists them.
    DWORD R = kHdDictIDs;
    // bDictCount comes from the directory entry. A multi index with no dictionaries, or with more
    // than the ID array holds, is refused before any slot is read.
    if (m) {
        const DWORD d = w.bDictCount;
        if (d == 0 || d > DWORD(kMaxDicts))
            return -1;
        // Unused slots keep the end mark. Listing stops at the first stored end mark, so
        // bListedDicts counts only the IDs in front of it.
        out->wDictIDs.fill(kEndOfIDs);
        for (DWORD k = 0; k < d; ++k) {
            const WORD id = Le16(b + kHdDictIDs + 2 * k);
            if (id == kEndOfIDs)
                break;
            out->wDictIDs[k] = id;
            ++out->bListedDicts;
        }
        // All d slots are skipped even when an end mark came early. With d = 3 and two IDs, for
        // example, bListedDicts is 2 but R still moves 6 bytes.
        R += 2 * d;
    }
    const BYTE* x = b + R;
    w.bExtension = x[kExExtension];
    tagPhsInfo& phs = out->Phs;
    if (m) {
        phs.bHasCode = x[kExCodeFlagMulti];
        phs.bCodeWidth = x[kExCodeWidthMulti];
    }
    out->bWordPosPacking = x[kExWordPosPacking + m];
    std::memcpy(out->bWordPosParams, x + kExWordPosParams + m, 4);
    out->bPosExPacking = x[kExPosExPacking + m];
    std::memcpy(out->bPosExParams, x + kExPosExParams + m, 4);
    std::memcpy(out->bKept13, x + kExKept13 + m, 5);
    out->dwTotalExamples = Le32(x + kExTotal + m);
    out->bWordPosNibs = x[kExWordPosNibs + m];
    out->bPosExNibs = x[kExPosExNibs + m];
    phs.bEntryNibs = x[kExEntryNibs + m];
    phs.bLineNibs = x[kExLineNibs + m];
    // For these lists the stored primary and secondary key lengths are doubled, so a stored 5
    // becomes 10. The reverse key lengths are always kept as stored.
    const bool dbl = w.wKind == 5 || w.wKind == 19 || r->bInputLang == 5 ||
                     (user && r->wSearchNo == kKindUserExampleKana);
    const int f = dbl ? 2 : 1;
    w.bPriKeyLen = static_cast<BYTE>(x[kExPriKeyLen + m] * f);
    w.bRevPriKeyLen = x[kExRevPriKeyLen + m];
    w.bSecKeyLen = static_cast<BYTE>(x[kExSecKeyLen + m] * f);
    w.bRevSecKeyLen = x[kExRevSecKeyLen + m];
    w.wPriCount = Le16(x + kExPriCount + m);
    w.wBlockCount = Le16(x + kExBlockCount + m);
    w.wRevPriCount = Le16(x + kExRevPriCount + m);
    w.wRevBlockCount = Le16(x + kExRevBlockCount + m);
    w.wGroupStride = Le16(x + kExGroupStride + m);
    w.wGroupLength = Le16(x + kExGroupLength + m);
    w.wPostfixCount = Le16(x + kExPostfixCount + m);
    // bKept14 is cleared and only the three mark bytes are placed, at the positions the headword
    // layout uses, so the shared readers find them where they expect.
    std::memset(w.bKept14, 0, sizeof w.bKept14);
    w.bKept14[kt::hwindex::kHdrFrontMarkPos - kt::hwindex::kHdrKept14] = x[kExFrontMarks + m];
    w.bKept14[kt::hwindex::kHdrBackMarkPos - kt::hwindex::kHdrKept14] = x[kExBackMarks + m];
    w.bKept14[kt::hwindex::kHdrLengthBits - kt::hwindex::kHdrKept14] = x[kExLengthBits + m];
    // An example index is described to the shared readers as covering one dictionary, the
    // requested one, with no packed word width.
    w.bPackWidth = 0;
    w.bIndexDictCount = 1;
    w.wDictIDs.fill(kEndOfIDs);
    w.wDictIDs[0] = r->wDictID;

    // ExS gives the start of the section after the extension bytes, which depends on R and on m.
    DWORD S = ExS(R, m);
    if (m) {
        // One example count a listed dictionary.
        if (S + 4 * out->bListedDicts > kHeaderBytes)
            return -1;
        for (DWORD k = 0; k < out->bListedDicts; ++k)
            out->dwDictExamples[k] = Le32(b + S + 4 * k);
        S += 4 * out->bListedDicts;
    } else {
        // An index in a dictionary's own file keeps its code flag and width in its own block,
        // which is then skipped.
        phs.bHasCode = b[S + kExOwnCodeFlag];
        phs.bCodeWidth = b[S + kExOwnCodeWidth];
        S += kExOwnBlockBytes;
    }
    const BYTE* sp = b + S;
    out->bOrder = sp[kSpOrder];
    out->bItemOffNibs = sp[kSpItemOffNibs];
    out->bItemNibs = sp[kSpItemNibs];
    // The kanji parameters are copied only for multi-index, user or kanji (language 5) lists.
    // Otherwise they stay as SetFromDirectory left them.
    if (m || user || r->bInputLang == 5)
        std::memcpy(w.bKanjiParams, sp + kSpKanjiParams, 5);
    if (user)
        out->bUserKept = sp[kSpUserKept];
    out->bStreamFlag = sp[kSpStreamFlag];
    // Stored addresses are relative to the header, so each one is made absolute with the header's
    // own address.
    w.dwPriAddr = Abs(base, sp + kSpPriAddr);
    w.dwSecAddr = Abs(base, sp + kSpSecAddr);
    w.dwBlockAddr = Abs(base, sp + kSpBlockAddr);
    if (m) {
        w.dwFrontMarkAddr = Abs(base, sp + kSpFrontMarkMulti);
        w.dwBackMarkAddr = Abs(base, sp + kSpBackMarkMulti);
        w.dwLengthAddr = Abs(base, sp + kSpLengthMulti);
    }
    // The address table starts at a different offset in the two layouts.
    const BYTE* t = sp + (m ? kSpEndMulti : kSpEndOwn);
    // The end of the own-items address is used as the table's limit. A header too short to hold it
    // is refused before any address is read.
    if (static_cast<std::size_t>(t - b) + kTOwnItems + 4 > kHeaderBytes)
        return -1;
    w.dwRevPriAddr = Abs(base, t + kTRevPri);
    w.dwRevSecAddr = Abs(base, t + kTRevSec);
    w.dwRevRecAddr = Abs(base, t + kTRevRec);
    w.dwPostfixMaskAddr = Abs(base, t + kTPostfixMask);
    w.dwPostfixStrAddr = Abs(base, t + kTPostfixStr);
    out->dwWordPosAddr = Abs(base, t + kTWordPos);
    out->dwWordPosScheme1 = Abs(base, t + kTWordPosScheme1);
    out->dwWordPosScheme2 = Abs(base, t + kTWordPosScheme2);
    out->dwPosExAddr = Abs(base, t + kTPosEx);
    out->dwPosExScheme1 = Abs(base, t + kTPosExScheme1);
    out->dwPosExScheme2 = Abs(base, t + kTPosExScheme2);
    phs.dwRecordAddr = Abs(base, t + kTRecords);
    out->dwKept96 = Abs(base, t + kTKept96);
    out->dwKept104 = Abs(base, t + kTKept104);
    bool codePairs = false;
    if (m) {
        out->dwItemOffAddr = Abs(base, t + kTMultiItemOff);
        out->dwItemsAddr = Abs(base, t + kTMultiItems);
        // A multi index has a code table only for input languages 4 and 5.
        if (r->bInputLang == 4 || r->bInputLang == 5) {
            w.dwCodePairAddr = Abs(base, t + kTMultiCodePair);
            w.dwCodePairCount = Le32(t + kTMultiCodePairCount);
            codePairs = true;
        }
    } else {
        w.dwCodePairAddr = Abs(base, t + kTOwnCodePair);
        w.dwCodePairCount = Le32(t + kTOwnCodePairCount);
        codePairs = true;
        w.dwFrontMarkAddr = Abs(base, t + kTOwnFrontMark);
        w.dwBackMarkAddr = Abs(base, t + kTOwnBackMark);
        w.dwLengthAddr = Abs(base, t + kTOwnLength);
        out->dwItemOffAddr = Abs(base, t + kTOwnItemOff);
        out->dwItemsAddr = Abs(base, t + kTOwnItems);
    }
    w.CodePairs.clear();
    w.KanjiCodes.clear();
    // For every language except 1 and 5 the table is read as 2-byte pairs, and each entry stores
    // the second byte first. The bytes 0x12 0x34, for example, become {0x34, 0x12, 0}. Language 1
    // gets no table.
    if (codePairs && r->bInputLang != 1 && r->bInputLang != 5) {
        // Kana codes are at most 13 + 15 x 4096 + 14: a longer table is corrupt.
        if (w.dwCodePairCount > 0x10000)
            return -1;
        // With at most 0x10000 pairs, this buffer is at most 131072 bytes.
        std::vector<BYTE> pairs(std::size_t(w.dwCodePairCount) * 2);
        if (!ReadFileBytes(w.wFileNo, w.dwCodePairAddr, pairs.data(),
                           static_cast<DWORD>(pairs.size())))
            return -1;
        for (DWORD i = 0; i < w.dwCodePairCount; ++i)
            w.CodePairs.push_back({pairs[2 * i + 1], pairs[2 * i], 0});
    } else if (codePairs && r->bInputLang == 5) {
        // A kanji word list: the character of each compressed code.
        if (w.dwCodePairCount > kt::hwindex::kMaxKanjiCodes)
            return -1;
        std::vector<BYTE> codes(std::size_t(w.dwCodePairCount) * 2);
        if (!ReadFileBytes(w.wFileNo, w.dwCodePairAddr, codes.data(),
                           static_cast<DWORD>(codes.size())))
            return -1;
        w.KanjiCodes.resize(w.dwCodePairCount);
        for (DWORD i = 0; i < w.dwCodePairCount; ++i)
            w.KanjiCodes[i] = Le16(codes.data() + 2 * i);
    }

    // Checks: the word list can be walked, the widths that are read are readable, and the
    // example records lie inside the file.
    phs.wFileNo = w.wFileNo;
    phs.dwTotal = out->dwTotalExamples;
    // The line-offset and code widths may be 0, meaning the field is absent. The entry width must
    // be 1-8, and the packed widths are checked only when their packing byte is 0.
    if (!ValidGeometry(w) || !ValidWidth(phs.bEntryNibs) || phs.bLineNibs > kMaxNibbleWidth ||
        phs.CodeNibs() > kMaxNibbleWidth ||
        (out->bWordPosPacking == 0 && !ValidWidth(out->bWordPosNibs)) ||
        (out->bPosExPacking == 0 && !ValidWidth(out->bPosExNibs)) ||
        (out->bOrder && (!ValidWidth(out->bItemOffNibs) || !ValidWidth(out->bItemNibs))) ||
        (out->bOrder && out->bStreamFlag && out->bItemNibs < 1))
        return -1;
    // Records are rounded up to whole bytes. For example, 1001 records of 7 nibbles are 7007
    // nibbles, which is 3504 bytes.
    const std::uint64_t recordBytes = (std::uint64_t(phs.dwTotal) * phs.RecordNibs() + 1) / 2;
    // The whole record array must end inside the file, so andGetEntryNoByPhNo can read any example
    // below dwTotal.
    if (phs.dwRecordAddr == kFail ||
        std::uint64_t(phs.dwRecordAddr) + recordBytes >
            CDataMng::GetDefaultObject(m_pProject)->FileSize(w.wFileNo))
        return -1;
    return 1;
}

// Example records are a nibble array of code, entry and line-offset fields in that order. With
// widths 2, 4 and 1, example 3 starts at nibble 21. That gives bytes addr+10 through addr+13,
// starting at the second nibble of the first byte.
DWORD CKTSearchComm::andGetEntryNoByPhNo(DWORD example, WORD* lineOffset, DWORD* code,
                                         const tagPhsInfo* phs) {
    const int c = phs->CodeNibs(), e = phs->bEntryNibs, o = phs->bLineNibs;
    // The widths are checked again because the caller's tagPhsInfo may not have passed through
    // AndCreateDataMap. An out-of-range example gives kFail.
    if (example >= phs->dwTotal || e < 1 || e > 8 || c > 8 || o > 8)
        return kFail;
    const std::uint64_t pos = std::uint64_t(example) * (c + e + o);
    const std::uint64_t first = phs->dwRecordAddr + pos / 2;
    const std::uint64_t last = phs->dwRecordAddr + (pos + c + e + o - 1) / 2;
    // At 8 nibbles per field a record spans at most 13 bytes, so 16 bytes are always enough.
    BYTE bytes[16];
    if (last >= kFail || !ReadFileBytes(phs->wFileNo, static_cast<DWORD>(first), bytes,
                                        static_cast<DWORD>(last - first + 1)))
        return kFail;
    DWORD at = static_cast<DWORD>(pos & 1);
    if (code)
        *code = c ? GetNibbleDataEx(bytes, at, c) : 0xFFFF;
    at += c;
    const DWORD entry = GetNibbleDataEx(bytes, at, e);
    at += e;
    if (lineOffset)
        *lineOffset = static_cast<WORD>(o ? GetNibbleDataEx(bytes, at, o) : 0);
    return entry;
}

// ---- Kanji-pick index ----

int CKTSearchComm::KjPickParseIndexInfo(const tagNormalSearchInfo* r, tagIndexInfo* out) {
    *out = tagIndexInfo{};
    if (!m_pProject || !m_pProject->GetFileCacheApp() || !r)
        return -1;
    CDataMng* mng = CDataMng::GetDefaultObject(m_pProject);
    const bool user = m_pProject->IsUserCustomDictID(r->wDictID) != 0;
    // A user custom dictionary always uses its own file, even when the pseudo ID or the card
    // selector is given.
    const bool inMulti =
        !user && (r->wDictID == kPseudoMultiHeadword || r->wMultiIndexSel == kCardFileSelector);
    WORD fileNo = kNoFile;
    DWORD container = kFail;
    WORD kind = r->wSearchNo;
    // User, multi-index and default (0xFFFF) requests all use the kanji-pick kind, and any other
    // search number is used as given.
    if (user || inMulti || kind == 0xFFFF)
        kind = kt::exindex::kKindKanjiPick;
    if (inMulti) {
        if (mng->GetSystemCardMultiIndexAddr(&fileNo, r) == kFail || fileNo == kNoFile)
            return -1;
        container = 0;
    } else {
        fileNo = m_pProject->GetFileCacheApp()->FileID2No(r->wDictID);
        container = mng->GetIndexAddr(fileNo);
    }
    BYTE dir[4];
    const DWORD addr = IdsFindIndex(fileNo, container, kind, dir);
    if (addr == kFail)
        return -1;
    out->SetFromDirectory(fileNo, addr, dir);
    out->bMultiIndex = inMulti;
    // Kanji-pick lists are always read as kanji input, whatever the request's language.
    out->bInputLang = 5;
    return 1;
}

int CKTSearchComm::KjPickCreateDataMap(const tagNormalSearchInfo* r, tagIndexInfo* out) {
    using namespace kt::kjpick;
    if (KjPickParseIndexInfo(r, out) != 1)
        return -1;
    tagIndexInfo& h = *out;
    std::vector<BYTE> bytes(kt::exindex::kHeaderBytes);
    if (!ReadFileBytes(h.wFileNo, h.dwIndexAddr, bytes.data(), kt::exindex::kHeaderBytes))
        return -1;
    const BYTE* b = bytes.data();
    const DWORD base = h.dwIndexAddr;
    const bool user = m_pProject->IsUserCustomDictID(r->wDictID) != 0;
    WORD cardNo = kNoFile;
    CDataMng* mng = CDataMng::GetDefaultObject(m_pProject);
    // When this header lies in the card's multi-index file, the card layout is used. It carries no
    // pack width, extension, reverse counts or postfix count, so those stay 0.
    const bool card = !user && mng->GetCardMultiIndexAddr(&cardNo) != kFail && cardNo == h.wFileNo;
    h.wKind = Le16(b + kt::exindex::kHdKind);
    h.dwWordCount = Le32(b + kt::exindex::kHdValue);
    // The dictionary IDs take all D slots, except in a user custom dictionary, whose header
    // goes on right after the end mark.
    const DWORD d = h.bDictCount;
    // Unlike the example index, d may be 0 here. The ID list is never copied, only skipped.
    if (d > DWORD(kt::exindex::kMaxDicts))
        return -1;
    DWORD R = kt::exindex::kHdDictIDs;
    if (user) {
        DWORD k = 0;
        // A user header holds the IDs, then an end mark, then its fields. With d = 4 and IDs A, B
        // and an end mark, k = 2 and R moves 6 bytes. With no end mark it moves all 8.
        while (k < d && Le16(b + R + 2 * k) != kt::exindex::kEndOfIDs)
            ++k;
        R += 2 * std::min(d, k + 1);
    } else {
        R += 2 * d;
    }
    const BYTE* x = b + R;
    // Kanji-pick keys are stored in half lengths and doubled here. The reverse tables use the same
    // lengths as the forward ones.
    h.bPriKeyLen = h.bRevPriKeyLen = static_cast<BYTE>(x[kPriKeyLen] * 2);
    h.bSecKeyLen = h.bRevSecKeyLen = static_cast<BYTE>(x[kSecKeyLen] * 2);
    h.wPriCount = Le16(x + kPriCount);
    h.wGroupStride = Le16(x + kGroupStride);
    h.wGroupLength = Le16(x + kGroupLength);
    h.wBlockCount = Le16(x + kBlockCount);
    h.bPacking = x[kPacking];
    std::memcpy(h.bSchemeParams, x + kParams, 4);
    h.bEntryNibs = x[kEntryNibs];
    std::memcpy(h.bKanjiParams, x + kKanjiParams, 5);
    h.bPackWidth = card ? 0 : x[kPackWidth];
    h.bExtension = card ? 0 : x[kExtension];
    if (!card) {
        h.wRevPriCount = Le16(x + kRevPriCount);
        h.wRevBlockCount = Le16(x + kRevBlockCount);
        h.wPostfixCount = Le16(x + kPostfixCount);
    }
    h.dwPriAddr = Abs(base, x + kPriAddr);
    h.dwSecAddr = Abs(base, x + kSecAddr);
    h.dwBlockAddr = Abs(base, x + kBlockAddr);
    h.dwCodePairAddr = Abs(base, x + kKanjiCodeAddr);
    h.dwCodePairCount = Le32(x + kKanjiCodeCount);
    h.dwEntryAddr = Abs(base, x + kEntryAddr);
    h.dwScheme1Addr = Abs(base, x + kScheme1Addr);
    h.dwScheme2Addr = Abs(base, x + kScheme2Addr);
    const DWORD wordDict = Abs(base, x + kWordDictAddr);
    // A stored offset of 0 resolves to the header address itself and is recorded as 0, meaning the
    // list has no word-dictionary table.
    h.dwWordDictAddr = wordDict == base ? 0 : wordDict;
    h.dwDerivedAddr = Abs(base, x + kDerivedAddr);
    h.dwRevPriAddr = Abs(base, x + kRevPriAddr);
    h.dwRevSecAddr = Abs(base, x + kRevSecAddr);
    h.dwRevRecAddr = Abs(base, x + kRevRecAddr);
    h.dwPostfixMaskAddr = Abs(base, x + kPostfixMaskAddr);
    h.dwPostfixStrAddr = Abs(base, x + kPostfixStrAddr);
    h.bIndexDictCount = 1;
    h.wDictIDs.fill(kt::exindex::kEndOfIDs);
    h.wDictIDs[0] = r->wDictID;
    h.bInputLang = 5;
    // The entry width is checked only for unpacked entries. The kanji code count is capped before
    // the buffer is sized from it.
    if (!ValidGeometry(h) || (h.bPacking == 0 && !ValidWidth(h.bEntryNibs)) ||
        h.dwCodePairCount > kt::hwindex::kMaxKanjiCodes)
        return -1;
    std::vector<BYTE> codes(std::size_t(h.dwCodePairCount) * 2);
    if (!ReadFileBytes(h.wFileNo, h.dwCodePairAddr, codes.data(), static_cast<DWORD>(codes.size())))
        return -1;
    h.KanjiCodes.resize(h.dwCodePairCount);
    for (DWORD i = 0; i < h.dwCodePairCount; ++i)
        h.KanjiCodes[i] = Le16(codes.data() + 2 * i);
    // The second-line-offset table belongs to the card's or the system's files.
    if (!user) {
        const BYTE width = x[kLine2Nibs];
        const DWORD table = Abs(base, x + kLine2Addr);
        if (card) {
            m_bCardLine2Width = width;
            m_dwCardLine2Addr = table;
        } else {
            m_bSysLine2Width = width;
            m_dwSysLine2Addr = table;
        }
    }
    return 1;
}

// ---- Inflection index ----

int CKTSearchComm::inflParseInfo(const tagNormalSearchInfo* r, tagInflectionInfo* out, WORD kind) {
    *out = tagInflectionInfo{};
    if (!m_pProject || !m_pProject->GetFileCacheApp() || !r)
        return -1;
    CDataMng* mng = CDataMng::GetDefaultObject(m_pProject);
    const bool user = m_pProject->IsUserCustomDictID(r->wDictID) != 0;
    WORD fileNo = kNoFile;
    DWORD container = kFail;
    // A user dictionary's inflection index is in its own file. Any other request uses the system
    // card's multi-index file or fails.
    if (user) {
        fileNo = m_pProject->GetFileCacheApp()->FileID2No(r->wDictID);
        container = mng->GetIndexAddr(fileNo);
    } else {
        if (mng->GetSystemCardMultiIndexAddr(&fileNo, r) == kFail || fileNo == kNoFile)
            return -1;
        container = 0;
    }
    BYTE dir[4];
    const DWORD addr = IdsFindIndex(fileNo, container, kind, dir);
    if (addr == kFail)
        return -1;
    tagIndexInfo& h = out->Words;
    h.SetFromDirectory(fileNo, addr, dir);
    h.bMultiIndex = !user;
    // Inflection words are front-coded Latin, so the list is marked as Latin input.
    h.bInputLang = 1;
    return 1;
}

int CKTSearchComm::CreateInflDataMap(const tagNormalSearchInfo* r, tagInflectionInfo* out,
                                     WORD kind) {
    using namespace kt::inflindex;
    if (inflParseInfo(r, out, kind) != 1)
        return -1;
    tagIndexInfo& h = out->Words;
    BYTE b[kHeaderBytes];
    if (!ReadFileBytes(h.wFileNo, h.dwIndexAddr, b, kHeaderBytes))
        return -1;
    const DWORD base = h.dwIndexAddr;
    const DWORD d = h.bDictCount;
    const DWORD R = kt::exindex::kHdDictIDs + 2 * d;
    // The ID slots and every field up to kEnd must fit in the header buffer before x is used.
    if (d > DWORD(kt::exindex::kMaxDicts) || R + kEnd > kHeaderBytes)
        return -1;
    h.wKind = Le16(b + kt::exindex::kHdKind);
    h.dwWordCount = Le32(b + kt::exindex::kHdValue);
    const BYTE* x = b + R;
    // The inflection key lengths are used as stored, not doubled.
    h.bPriKeyLen = x[kPriKeyLen];
    h.wPriCount = Le16(x + kPriCount);
    h.wGroupStride = Le16(x + kGroupStride);
    h.bSecKeyLen = x[kSecKeyLen];
    h.wBlockCount = Le16(x + kBlockCount);
    h.wGroupLength = Le16(x + kGroupLength);
    std::memcpy(out->bEntryPacking, x + kPacking, 5);
    out->bValueNibs = x[kValueNibs];
    out->bKept16 = x[kKept16];
    out->wKept17 = Le16(x + kKept17);
    out->dwBlockTableCount = Le32(x + kBlockTableCount);
    out->bHasLangTable = x[kHasLangTable];
    h.dwPriAddr = Abs(base, x + kPriAddr);
    h.dwSecAddr = Abs(base, x + kSecAddr);
    h.dwBlockAddr = Abs(base, x + kBlockAddr);
    out->dwEntryAddr = Abs(base, x + kEntryAddr);
    out->dwScheme1Addr = Abs(base, x + kScheme1Addr);
    out->dwScheme2Addr = Abs(base, x + kScheme2Addr);
    out->dwInflBlockAddr = Abs(base, x + kInflBlockAddr);
    out->dwBlockTableAddr = Abs(base, x + kBlockTableAddr);
    out->dwSumTableAddr = Abs(base, x + kSumTableAddr);
    out->dwLangTableAddr = Abs(base, x + kLangTableAddr);
    h.bPackWidth = 0;
    h.bIndexDictCount = 1;
    h.wDictIDs.fill(kt::exindex::kEndOfIDs);
    h.wDictIDs[0] = r->wDictID;
    // The language table descriptor (special table 1).
    tagSpecialType* lang = IdsGetSpecialTypeEx(1, 0);
    lang->wFileNo = h.wFileNo;
    lang->dwAddr = out->bHasLangTable == 1 ? out->dwLangTableAddr : kFail;
    lang->dwCount = out->bHasLangTable == 1 ? h.dwWordCount : 0;
    if (!ValidGeometry(h) || !ValidWidth(out->bValueNibs))
        return -1;
    return 1;
}

// The language table has one byte per search number, and the byte is compared with the language
// chosen in GetInfSearNoSum. No table means every number matches, while a number past the table or
// a failed read gives 0.
int CKTSearchComm::IdsIsSearchInfLan(DWORD searchNumber) {
    const tagSpecialType* lang = IdsGetSpecialTypeEx(1, 0);
    if (!lang || lang->dwAddr == kFail)
        return 1;
    BYTE v = 0;
    const std::uint64_t at = std::uint64_t(lang->dwAddr) + searchNumber;
    if (searchNumber >= lang->dwCount || at >= kFail ||
        !ReadFileBytes(lang->wFileNo, static_cast<DWORD>(at), &v, 1))
        return 0;
    return v == m_bInfSearchLang ? 1 : 0;
}

namespace {

/// Decodes the words of a block of c + 1 front-coded Latin words in order, calling
/// f(k, word) for each until it returns false. The block's records stand at its start.
template <class F> void ForEachLatinWord(const BYTE* block, int c, int w, F&& f) {
    // GetBlkY_OffsetInfo fills one keep/offset record per word from the block's start.
    std::vector<tagBlkWordOff> recs(static_cast<std::size_t>(c) + 1);
    CKTSearchComm::GetBlkY_OffsetInfo(block, c, recs.data(), 0, w);
    // Each record takes 1 + w nibbles, so the text starts after (c + 1) x (1 + w) nibbles. With c
    // = 3 and w = 2, word k's text starts at nibble 12 + its offset.
    const DWORD codes = DWORD(c + 1) * DWORD(1 + w);
    BYTE word[kt::hwindex::kWordRoom] = {};
    int len = 0;
    for (int k = 0; k <= c; ++k) {
        const int keep = recs[k].bKeep;
        // A word marked kKeepSame repeats the word before it unchanged, so len and the buffer are
        // left as they are.
        if (keep != kt::hwindex::kKeepSame) {
            // A keep count longer than the previous word is cut to that word's length, so no stale
            // bytes past it are kept.
            len = std::min(keep, len);
            // The cursor is a WORD, so callers give a buffer of at least kBlockRoom bytes and no
            // cursor value reads past it.
            WORD cursor = static_cast<WORD>(codes + recs[k].wOffset);
            auto next = [&]() { return int(CKTSearchComm::IdsGetNib(block, &cursor)); };
            // One byte is always left for the terminating zero.
            while (len < kt::hwindex::kWordRoom - 1) {
                const int code = KTReadLatinCode(next);
                // Codes 0-45 index kKTCompresCharSequ. Any other value, including a negative one
                // from KTReadLatinCode, ends the word.
                if (code < 0 || code >= 46)
                    break;
                word[len++] = kKTCompresCharSequ[code];
            }
        }
        word[len] = 0;
        // The callback sees the text only for the duration of the call, because the buffer is
        // reused for the next word.
        if (!f(k, word))
            return;
    }
}

} // namespace

void CKTSearchComm::InflEngGetWord(const tagInflectionInfo* infl, DWORD block, int word, int count,
                                   BYTE* out) {
    // Every early return leaves an empty string. out must hold kWordRoom bytes, as InflGetForms
    // gives it.
    out[0] = 0;
    const tagIndexInfo& h = infl->Words;
    // count is the index of the block's last word, so the block holds count + 1 words and word may
    // equal count.
    if (block >= infl->dwBlockTableCount || word < 0 || word > count ||
        count >= kt::hwindex::kMaxBlockWords || h.wGroupLength == 0)
        return;
    // The buffer is zeroed and larger than the group, so the bytes after the group read as zero
    // nibbles.
    std::vector<BYTE> buf(std::max<std::size_t>(kBlockRoom, h.wGroupLength + 16), 0);
    const std::uint64_t at =
        std::uint64_t(infl->dwInflBlockAddr) + std::uint64_t(block) * h.wGroupLength;
    if (at >= kFail ||
        !ReadFileBytes(h.wFileNo, static_cast<DWORD>(at), buf.data(), h.wGroupLength))
        return;
    ForEachLatinWord(buf.data(), count, IdsGetPackWordLen(&h), [&](int k, const BYTE* text) {
        if (k < word)
            return true;
        std::strcpy(reinterpret_cast<char*>(out), reinterpret_cast<const char*>(text));
        return false;
    });
}

bool CKTSearchComm::InflValue(const tagInflectionInfo* infl, DWORD addr, DWORD n, int w,
                              DWORD* value) {
    if (w < 1 || w > 8)
        return false;
    // Entry n of a table of w-nibble values starts at nibble n x w. With w = 3 and n = 5, that is
    // nibble 15: bytes addr+7 and addr+8, from the second nibble.
    const std::uint64_t pos = std::uint64_t(w) * n;
    const std::uint64_t first = addr + pos / 2;
    const std::uint64_t last = addr + (pos + DWORD(w) - 1) / 2;
    // At most 8 nibbles span 5 bytes, which fits the 6-byte buffer.
    BYTE bytes[6];
    if (last >= kFail ||
        !ReadFileBytes(infl->Words.wFileNo, DWORD(first), bytes, DWORD(last - first + 1)))
        return false;
    *value = GetNibbleDataEx(bytes, DWORD(pos & 1), w);
    return true;
}

long CKTSearchComm::InflGetBlkNo(const tagInflectionInfo* infl, DWORD x, DWORD* count,
                                 DWORD* blockFirst) {
    const int w = infl->bValueNibs;
    const DWORD blocks = infl->dwBlockTableCount;
    // This binary search finds the last block whose first form number is at most x. With the table
    // 0, 40, 85 and x = 50, it finds block 1 with first form 40.
    long lo = 0, hi = long(blocks) - 1, found = -1;
    DWORD foundFirst = 0;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        DWORD v = 0;
        if (!InflValue(infl, infl->dwBlockTableAddr, DWORD(mid), w, &v))
            return -1;
        if (v <= x) {
            found = mid;
            foundFirst = v;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // x below the first block's first form, or an empty table, finds nothing.
    if (found < 0)
        return -1;
    DWORD next = 0;
    // The last block ends at the total form count, which is sum-table entry dwWordCount. Other
    // blocks end where the next block starts. In the example block 1 gets 85 - 40 = 45 forms.
    if (DWORD(found) + 1 < blocks) {
        if (!InflValue(infl, infl->dwBlockTableAddr, DWORD(found) + 1, w, &next))
            return -1;
    } else if (!InflValue(infl, infl->dwSumTableAddr, infl->Words.dwWordCount, w, &next)) {
        return -1;
    }
    // Block starts that do not ascend, or blocks over kMaxBlockWords forms, are refused.
    if (next <= foundFirst || next - foundFirst > DWORD(kt::hwindex::kMaxBlockWords))
        return -1;
    *count = next - foundFirst;
    *blockFirst = foundFirst;
    return found;
}

int CKTSearchComm::InflGetForms(const tagInflectionInfo* infl, DWORD word,
                                std::vector<std::string>& forms) {
    using kt::inflindex::kMaxForms;
    forms.clear();
    const int w = infl->bValueNibs;
    DWORD a = 0, b = 0;
    // Word n's forms run from sum[n] up to sum[n + 1] - 1. With sum[7] = 120 and sum[8] = 123,
    // word 7 has forms 120, 121 and 122. More than kMaxForms gives no forms.
    if (word >= infl->Words.dwWordCount || !InflValue(infl, infl->dwSumTableAddr, word, w, &a) ||
        !InflValue(infl, infl->dwSumTableAddr, word + 1, w, &b) || b < a || b - a > kMaxForms)
        return 0;
    // Each form is looked up on its own. A form whose block cannot be found ends the list, and the
    // forms already collected are kept.
    for (DWORD x = a; x < b; ++x) {
        DWORD count = 0, first = 0;
        const long blk = InflGetBlkNo(infl, x, &count, &first);
        if (blk < 0)
            break;
        BYTE text[kt::hwindex::kWordRoom] = {};
        // count - 1 is passed because InflEngGetWord takes the block's last word index.
        InflEngGetWord(infl, DWORD(blk), int(x - first), int(count) - 1, text);
        forms.emplace_back(reinterpret_cast<const char*>(text));
    }
    // The return value is the number of forms collected, which may be fewer than b - a.
    return static_cast<int>(forms.size());
}

DWORD CKTSearchComm::GetInfSearNoSum(const tagNormalSearchInfo* r, tagInflectionInfo* infl,
                                     const BYTE* word, DWORD* count, WORD kind) {
    using kt::exindex::kKindInflectionLang;
    *count = 0;
    // A kind above the language kind carries a language: kKindInflectionLang + 3 sets language 3
    // for IdsIsSearchInfLan. Otherwise the earlier language stays.
    if (kind > kKindInflectionLang && r && r->wInflectSearchNo != 0xFFFF) {
        m_bInfSearchLang = static_cast<BYTE>(kind - kKindInflectionLang);
        kind = kKindInflectionLang;
    }
    if (CreateInflDataMap(r, infl, kind) != 1 || !word || !word[0])
        return kFail;
    const tagIndexInfo& h = infl->Words;
    // The primary keys give a packed block range, with the first block in the low 16 bits and the
    // last block in the high 16 bits.
    const DWORD range = IdsReadPriIdx(word, 1, 0, 1, 0, &h);
    if (range == kFail || h.wBlockCount == 0)
        return kFail;
    DWORD first = range & 0xFFFF, last = range >> 16;
    // The block before the range is searched too, since equal words may start before the key-table
    // hit. The last block is clamped to the list's end.
    if (first > 0)
        --first;
    last = std::min<DWORD>(last, h.wBlockCount - 1u);
    std::vector<BYTE> buf(std::max<std::size_t>(kBlockRoom, h.wGroupLength + 16), 0);
    const int w = IdsGetPackWordLen(&h);
    DWORD found = kFail, equal = 0;
    bool done = false;
    for (DWORD blk = first; blk <= last && !done; ++blk) {
        // The secondary table gives each block's first word number, so the block holds next - base
        // words and its last index is next - base - 1.
        const DWORD base = IdsReadSecIdx(blk, 1, nullptr, nullptr, &h);
        const DWORD next = IdsReadSecIdx(blk + 1, 1, nullptr, nullptr, &h);
        if (base == kFail || next == kFail || next <= base ||
            next - base > DWORD(kt::hwindex::kMaxBlockWords))
            break;
        const std::uint64_t at = std::uint64_t(h.dwBlockAddr) + std::uint64_t(blk) * h.wGroupLength;
        // The buffer is cleared each time so a shorter group does not leave a previous block's
        // bytes behind it.
        std::fill(buf.begin(), buf.end(), 0);
        if (at >= kFail ||
            !ReadFileBytes(h.wFileNo, static_cast<DWORD>(at), buf.data(), h.wGroupLength))
            break;
        // Words are sorted, so the first greater word ends both this block and the block loop.
        ForEachLatinWord(buf.data(), static_cast<int>(next - base - 1), w,
                         [&](int k, const BYTE* text) {
                             const int c = std::strcmp(reinterpret_cast<const char*>(text),
                                                       reinterpret_cast<const char*>(word));
                             if (c > 0) {
                                 done = true;
                                 return false;
                             }
                             // The first equal word's global number, base + k, is the result.
                             // Equal words are counted up to kMaxEqualWords, and the scan goes on
                             // until a greater word.
                             if (c == 0 && equal < DWORD(kt::inflindex::kMaxEqualWords)) {
                                 if (found == kFail)
                                     found = base + static_cast<DWORD>(k);
                                 ++equal;
                             }
                             return true;
                         });
    }
    *count = equal;
    // No equal word gives kFail with a count of 0. An error in a later block keeps what the
    // earlier blocks found.
    return found;
}
