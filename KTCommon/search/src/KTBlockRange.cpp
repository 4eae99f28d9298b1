// CKTNormalSearch: the block mask and the block range of a headword search.
//
// Before any word is decoded the search marks, one bit a block, the blocks of
// the index that can hold fitting words, and keeps the lowest and highest
// marked block as its range. The marks come from:
//  - the key tables: the blocks from the first one that can hold a word
//    beginning with a key to the last one that can (KeyBlockRange);
//  - the per-block mark records: a front record has a bit for each character
//    class at each of the first F positions of the block's words, a back
//    record the same counted from the words' ends; a block is kept when every
//    bit the input's known characters ask for is set (IdsSetByMarks);
//  - the per-block length records: bit n - 1 when a word of n characters is
//    there (IdsSetByLength);
//  - the postfix table: a ready mask for a stored word ending;
//  - the reverse index: the headwords sorted by their reversed letters, each
//    record naming the block and place of its word; the records whose
//    reversed word begins with the reversed postfix are found by halving and
//    their blocks marked (IdsEngSetByRevIdx, IdsJapSetByRevIdx).
// A prefix then clears every marked block outside the blocks that can hold
// words beginning with it (FilterBlkByPrefix).
//
// The mask holds 24000 blocks; an index with more blocks is refused when the
// search opens it, and every mask operation ignores blocks outside the mask.
#include "KTApi/DataCommon.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTNormalSearch.h"
#include "KTCommon/KTWordCodes.h"
#include "KTCommon/KTProject.h"
#include "SearchShared.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace kt::hwindex;

namespace {

using ktsearch::kFail;
using ktsearch::Len;

constexpr WORD kNone = 0xFFFF;

/// Byte length of the character at s (two for a lead byte followed by a trail).
std::size_t CharBytes(const BYTE* s) {
    return (s[0] >= 0x80 && s[1]) ? 2 : 1;
}

/// Kana comparison bytes of a double-byte text (one a character).
std::string CompBytes(const BYTE* s) {
    BYTE out[kWordRoom + 8] = {};
    BYTE in[kWordRoom + 8] = {};
    std::memcpy(in, s, std::min<std::size_t>(Len(s), kWordRoom));
    CDataCommon::GetStrCompCode(in, out);
    return std::string(reinterpret_cast<const char*>(out));
}

} // namespace

// ---- Mask ----

void CKTNormalSearch::ResetBlkNo(BYTE fill) {
    std::memset(m_Index.Walk.bBlkMask, fill, sizeof m_Index.Walk.bBlkMask);
}

WORD CKTNormalSearch::LastIndexBlock() const {
    const WORD blocks = m_Index.WalkHeader().wBlockCount;
    if (blocks == 0)
        return 0;
    return static_cast<WORD>(std::min<int>(blocks, KT_BLKMASK_BLOCKS) - 1);
}

void CKTNormalSearch::SetDefaultBlkMask() {
    m_Index.Walk.wFirstBlock = 0;
    m_Index.Walk.wLastBlock = LastIndexBlock();
    ResetBlkNo(0xFF);
}

void CKTNormalSearch::SetBlkNoMask(WORD block, int on) {
    if (block >= KT_BLKMASK_BLOCKS)
        return;
    BYTE& b = m_Index.Walk.bBlkMask[block / 8];
    const BYTE bit = static_cast<BYTE>(1u << (block % 8));
    b = static_cast<BYTE>(on ? (b | bit) : (b & ~bit));
}

int CKTNormalSearch::GetBlkNoMask(WORD block) const {
    if (block >= KT_BLKMASK_BLOCKS)
        return 0;
    return (m_Index.Walk.bBlkMask[block / 8] >> (block % 8)) & 1;
}

void CKTNormalSearch::SetBlkNoGroupMask(BYTE fill, WORD first, WORD last) {
    if (first == 0xFFFF) {
        ResetBlkNo(fill);
        return;
    }
    if (last < first)
        return;
    last = static_cast<WORD>(std::min<int>(last, KT_BLKMASK_BLOCKS - 1));
    for (int b = first; b <= last; ++b)
        SetBlkNoMask(static_cast<WORD>(b), fill != 0);
}

int CKTNormalSearch::GetNextMatBlkNo() {
    tagNormalWalk& w = m_Index.Walk;
    const int cur = m_Index.wCurBlock;
    if (cur >= w.wLastBlock)
        return 0;
    const int last = std::min<int>(w.wLastBlock, KT_BLKMASK_BLOCKS - 1);
    for (int b = cur + 1; b <= last; ++b) {
        if (b % 8 == 0 && w.bBlkMask[b / 8] == 0) {
            b += 7; // a whole clear byte
            continue;
        }
        if (GetBlkNoMask(static_cast<WORD>(b))) {
            m_Index.wCurBlock = static_cast<WORD>(b);
            return 1;
        }
    }
    return 0;
}

int CKTNormalSearch::GetPreMatBlkNo() {
    tagNormalWalk& w = m_Index.Walk;
    const int cur = std::min<int>(m_Index.wCurBlock, KT_BLKMASK_BLOCKS);
    if (cur <= w.wFirstBlock)
        return 0;
    for (int b = cur - 1; b >= w.wFirstBlock; --b)
        if (GetBlkNoMask(static_cast<WORD>(b))) {
            m_Index.wCurBlock = static_cast<WORD>(b);
            return 1;
        }
    return 0;
}

WORD CKTNormalSearch::GetMinBlkNoFromMask() const {
    for (int i = 0; i < KT_BLKMASK_BYTES; ++i)
        if (const BYTE b = m_Index.Walk.bBlkMask[i])
            for (int k = 0; k < 8; ++k)
                if (b >> k & 1)
                    return static_cast<WORD>(i * 8 + k);
    return kNone;
}

WORD CKTNormalSearch::GetMaxBlkNoFromMask() const {
    for (int i = KT_BLKMASK_BYTES - 1; i >= 0; --i)
        if (const BYTE b = m_Index.Walk.bBlkMask[i])
            for (int k = 7; k >= 0; --k)
                if (b >> k & 1)
                    return static_cast<WORD>(i * 8 + k);
    return kNone;
}

void CKTNormalSearch::RangeFromMask() {
    const WORD lo = GetMinBlkNoFromMask();
    tagNormalWalk& w = m_Index.Walk;
    if (lo == kNone) {
        w.wFirstBlock = w.wLastBlock = 0;
        return;
    }
    w.wFirstBlock = lo;
    w.wLastBlock = GetMaxBlkNoFromMask();
}

int CKTNormalSearch::IsInputStrHaveStar(const BYTE* text) const {
    const bool kanji = m_Index.Request.bInputLang == 5;
    for (std::size_t i = 0; text[i]; i += CharBytes(text + i)) {
        if (kanji ? (text[i] == 0x81 && text[i + 1] == 0x96) : text[i] == '*')
            return 1;
    }
    return 0;
}

int CKTNormalSearch::IsMultNormlSrch(const tagNormalSearchInfo* request) {
    return request->bMultiMode == 1;
}

// ---- Key ranges ----

DWORD CKTNormalSearch::KeyBlockRange(const BYTE* key, int chars) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const BYTE lang = m_Index.Request.bInputLang;
    const DWORD low = m_pComm->IdsReadPriIdx(key, lang, 0, 0, 0, &h);
    if (low == kFail)
        return kFail;
    // The key tables give the last block whose first key is at or below a key; the last block
    // that can hold words beginning with the key is the one for the key filled up with the
    // highest key character.
    BYTE high[kWordRoom + 8] = {};
    DWORD hr = kFail;
    if (lang == 5) {
        // Kanji keys are the words' bytes.
        std::string k(reinterpret_cast<const char*>(key));
        k = k.substr(0, std::size_t(std::max(chars, 0)) * 2);
        k.append(std::max<int>(h.bSecKeyLen, 1), static_cast<char>(kKanjiSentinel));
        std::memcpy(high, k.data(), std::min<std::size_t>(k.size(), kWordRoom));
        hr = m_pComm->IdsReadPriIdx(high, lang, 0, 0, 0, &h);
    } else if (KTIsLatinLang(lang)) {
        std::string k = KTLatinLetters(key).substr(0, std::max(chars, 0));
        k.append(std::max<int>(h.bSecKeyLen, 1), 'Z');
        std::memcpy(high, k.data(), std::min<std::size_t>(k.size(), kWordRoom));
        hr = m_pComm->IdsReadPriIdx(high, lang, 0, 0, 0, &h);
    } else {
        // Stored kana key bytes are the comparison bytes less one; compared as stored.
        std::string k = CompBytes(key).substr(0, std::max(chars, 0));
        for (char& c : k)
            c = static_cast<char>(static_cast<BYTE>(c) - 1);
        k.append(std::max<int>(h.bSecKeyLen, 1), static_cast<char>(kKanaSentinel));
        std::memcpy(high, k.data(), std::min<std::size_t>(k.size(), kWordRoom));
        hr = m_pComm->IdsReadPriIdx(high, lang, 0, 0, 0x80, &h);
    }
    if (hr == kFail)
        return kFail;
    const DWORD first = low & 0xFFFF, last = std::max(first, hr >> 16);
    return first | last << 16;
}

bool CKTNormalSearch::FirstCharRange(bool marks, WORD* lo, WORD* hi) {
    const BYTE* work = m_Index.bWorkInput;
    const WORD lastBlock = LastIndexBlock();
    if (work[0] == '?' || (marks && work[0] == '*') || work[0] == 0) {
        *lo = 0;
        *hi = lastBlock;
        return m_Index.WalkHeader().wBlockCount > 0;
    }
    BYTE first[3] = {work[0], 0, 0};
    if (CharBytes(work) == 2)
        first[1] = work[1];
    const DWORD r = KeyBlockRange(first, 1);
    if (r == kFail)
        return false;
    const WORD low = static_cast<WORD>(r & 0xFFFF), high = static_cast<WORD>(r >> 16);
    *lo = low ? static_cast<WORD>(low - 1) : 0;
    *hi = std::min(high, lastBlock);
    return *lo <= *hi;
}

// ---- Length and mark tests ----

int CKTNormalSearch::IdsSetByLength() {
    tagNormalWalk& w = m_Index.Walk;
    const tagIndexInfo& h = m_Index.WalkHeader();
    const int L = h.bKept14[kHdrLengthBits - kHdrKept14];
    const int n = m_Index.nInputLen;
    WORD lo = 0, hi = 0;
    if (n <= 0 || n > L || L % 8 != 0 || !FirstCharRange(false, &lo, &hi)) {
        w.wFirstBlock = 1;
        w.wLastBlock = 0;
        return 0;
    }
    const DWORD rec = static_cast<DWORD>(L / 8);
    std::vector<BYTE> table(std::size_t(hi - lo + 1) * rec);
    const std::uint64_t addr = std::uint64_t(h.dwLengthAddr) + std::uint64_t(lo) * rec;
    if (addr >= kFail || !m_pComm->ReadFileBytes(h.wFileNo, static_cast<DWORD>(addr), table.data(),
                                                 static_cast<DWORD>(table.size()))) {
        w.wFirstBlock = 1;
        w.wLastBlock = 0;
        return 0;
    }
    for (int b = lo; b <= hi; ++b)
        if (table[std::size_t(b - lo) * rec + (n - 1) / 8] >> ((n - 1) % 8) & 1)
            SetBlkNoMask(static_cast<WORD>(b), 1);
    RangeFromMask();
    return 1;
}

void CKTNormalSearch::InputMarkBits(std::vector<int>* front, std::vector<int>* back, int classes) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const BYTE lang = m_Index.Request.bInputLang;
    BYTE copy[sizeof m_Index.bWorkInput];
    std::memcpy(copy, m_Index.bWorkInput, sizeof copy);
    copy[sizeof copy - 1] = 0;
    // Tone digits are taken out of pinyin input only: in Latin input a digit is a character of
    // the word ("C4H9S") and keeps the places of the letters after it.
    if (lang == 9)
        CDataCommon::RemovePinyin(copy);
    // The pattern's characters with their classes ('?' and '*' kept as -2 and -3).
    std::vector<int> cls;
    for (std::size_t i = 0; copy[i]; i += CharBytes(copy + i)) {
        const BYTE c = copy[i];
        int k = -1;
        if (c == '?')
            k = -2;
        else if (c == '*')
            k = -3;
        else if (CharBytes(copy + i) == 2)
            k = KTIsLatinLang(lang)
                    ? -1
                    : CDataCommon::JSC_tran(static_cast<BYTE>(
                          CDataCommon::ToHirakana(static_cast<WORD>(copy[i] << 8 | copy[i + 1])) &
                          0xFF));
        else if (lang == 16)
            k = c - 'A' + 17 >= 0 && c - 'A' + 17 < 10 ? c - 'A' + 17 : -1;
        else if (lang == 1 || lang == 9)
            k = (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
        if (k >= classes)
            k = -1; // no such class in the records: no bit to ask for
        cls.push_back(k);
    }
    const int N =
        std::min<int>(static_cast<int>(cls.size()),
                      m_Index.nInputLen + (IsInputStrHaveStar(m_Index.bWorkInput) ? 1 : 0));
    const int F = h.bKept14[kHdrFrontMarkPos - kHdrKept14];
    const int B = h.bKept14[kHdrBackMarkPos - kHdrKept14];
    for (int i = 0; i < std::min(N, F); ++i) {
        if (cls[i] == -3)
            break;
        if (cls[i] >= 0)
            front->push_back(cls[i] + i * classes);
    }
    for (int i = 0; i < std::min(B, N); ++i) {
        const int k = cls[N - 1 - i];
        if (k == -3)
            break;
        if (k >= 0)
            back->push_back(k + i * classes);
    }
}

namespace {

int MarkClasses(BYTE lang) {
    return lang == 16 ? 10 : (lang == 1 || lang == 9) ? 26 : 85;
}

/// Reads the mark records of blocks lo..hi; empty when the table is absent or unreadable.
std::vector<BYTE> ReadRecords(CKTSearchComm* comm, const tagIndexInfo& h, DWORD addr, DWORD rec,
                              int lo, int hi) {
    std::vector<BYTE> out(std::size_t(hi - lo + 1) * rec);
    const std::uint64_t at = std::uint64_t(addr) + std::uint64_t(lo) * rec;
    if (rec == 0 || at >= kFail ||
        !comm->ReadFileBytes(h.wFileNo, static_cast<DWORD>(at), out.data(),
                             static_cast<DWORD>(out.size())))
        out.clear();
    return out;
}

bool HasBits(const BYTE* record, const std::vector<int>& bits) {
    for (int b : bits)
        if (!(record[b / 8] >> (b % 8) & 1))
            return false;
    return true;
}

} // namespace

bool CKTNormalSearch::BlockHasMarks(WORD block, const std::vector<int>& front,
                                    const std::vector<int>& back) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const int A = MarkClasses(m_Index.Request.bInputLang);
    const DWORD fr = (DWORD(h.bKept14[kHdrFrontMarkPos - kHdrKept14]) * A + 7) / 8;
    const DWORD br = (DWORD(h.bKept14[kHdrBackMarkPos - kHdrKept14]) * A + 7) / 8;
    if (!front.empty()) {
        const std::vector<BYTE> r = ReadRecords(m_pComm, h, h.dwFrontMarkAddr, fr, block, block);
        if (!r.empty() && !HasBits(r.data(), front))
            return false;
    }
    if (!back.empty()) {
        const std::vector<BYTE> r = ReadRecords(m_pComm, h, h.dwBackMarkAddr, br, block, block);
        if (!r.empty() && !HasBits(r.data(), back))
            return false;
    }
    return true;
}

int CKTNormalSearch::IdsSetByMarks() {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const int A = MarkClasses(m_Index.Request.bInputLang);
    std::vector<int> front, back;
    InputMarkBits(&front, &back, A);
    WORD lo = 0, hi = 0;
    if (!FirstCharRange(true, &lo, &hi)) {
        RangeFromMask();
        return 0;
    }
    const DWORD fr = (DWORD(h.bKept14[kHdrFrontMarkPos - kHdrKept14]) * A + 7) / 8;
    const DWORD br = (DWORD(h.bKept14[kHdrBackMarkPos - kHdrKept14]) * A + 7) / 8;
    // A table that cannot be read narrows nothing (every block of the key range stays).
    const std::vector<BYTE> fronts = front.empty()
                                         ? std::vector<BYTE>()
                                         : ReadRecords(m_pComm, h, h.dwFrontMarkAddr, fr, lo, hi);
    const std::vector<BYTE> backs =
        back.empty() ? std::vector<BYTE>() : ReadRecords(m_pComm, h, h.dwBackMarkAddr, br, lo, hi);
    for (int b = lo; b <= hi; ++b) {
        if (!fronts.empty() && !HasBits(fronts.data() + std::size_t(b - lo) * fr, front))
            continue;
        if (!backs.empty() && !HasBits(backs.data() + std::size_t(b - lo) * br, back))
            continue;
        SetBlkNoMask(static_cast<WORD>(b), 1);
    }
    RangeFromMask();
    return 1;
}

int CKTNormalSearch::IdsRevSetByMarks() {
    const int A = MarkClasses(m_Index.Request.bInputLang);
    std::vector<int> front, back;
    InputMarkBits(&front, &back, A);
    const WORD saved = m_Index.wCurBlock;
    tagNormalWalk& w = m_Index.Walk;
    WORD first = kNone, last = 0;
    const WORD lo = GetMinBlkNoFromMask(), hi = GetMaxBlkNoFromMask();
    if (lo != kNone) {
        for (int b = lo; b <= hi; ++b) {
            if (!GetBlkNoMask(static_cast<WORD>(b)))
                continue;
            if (!BlockHasMarks(static_cast<WORD>(b), front, back)) {
                SetBlkNoMask(static_cast<WORD>(b), 0);
                continue;
            }
            if (first == kNone)
                first = static_cast<WORD>(b);
            last = static_cast<WORD>(b);
        }
    }
    w.wFirstBlock = first == kNone ? 0 : first;
    w.wLastBlock = last;
    m_Index.wCurBlock = saved;
    return 1;
}

// ---- Range set-up ----

int CKTNormalSearch::IdsSetBlkRange() {
    tagNormalWalk& w = m_Index.Walk;
    const tagIndexInfo& h = m_Index.WalkHeader();
    const BYTE lang = m_Index.Request.bInputLang;
    const BYTE* work = m_Index.bWorkInput;
    ResetBlkNo(0);
    w.wFirstBlock = w.wLastBlock = 0;
    const int F = h.bKept14[kHdrFrontMarkPos - kHdrKept14];
    const int L = h.bKept14[kHdrLengthBits - kHdrKept14];
    switch (m_Index.bMatchMode) {
    case 2:
        if (work[0] == '*') {
            if (CDataCommon::DByteStrLength(m_Postfix) <= 1)
                IdsSetByMarks();
            else
                IdsSetByRevIdx(m_Postfix);
        } else if (!h.bExtension || !GetBlknoMaskByPostfix(m_Postfix, &m_Index)) {
            IdsSetByMarks();
        }
        break;
    case 4:
        if (m_Index.Request.bSearchKind == 21 && m_Index.nInputLen > F && m_Index.nInputLen <= L)
            IdsSetByLength();
        else
            IdsSetByMarks();
        break;
    case 6:
        if (h.bExtension && lang != 9) {
            // The postfix's last segment: what follows its last '?'.
            const BYTE* seg = m_Postfix;
            for (std::size_t i = 0; m_Postfix[i]; i += CharBytes(m_Postfix + i))
                if (m_Postfix[i] == '?')
                    seg = m_Postfix + i + 1;
            BYTE segment[sizeof m_Postfix];
            std::memcpy(segment, seg, Len(seg) + 1);
            if (CDataCommon::DByteStrLength(segment) < 2)
                IdsSetByMarks();
            else if (GetBlknoMaskByPostfix(segment, &m_Index))
                IdsRevSetByMarks();
            else if (lang != 1)
                IdsSetByRevIdx(segment);
            else
                IdsSetByMarks();
        } else {
            IdsSetByMarks();
        }
        break;
    case 10:
    case 16:
        if (h.wBlockCount) {
            SetBlkNoGroupMask(0xFF, 0, LastIndexBlock());
            w.wFirstBlock = 0;
            w.wLastBlock = LastIndexBlock();
        }
        return 1;
    case 12:
        IdsSetByLength();
        return 1;
    default:
        return 1;
    }
    FilterBlkByPrefix();
    return 1;
}

// ---- Prefix ----

void CKTNormalSearch::FilterBlkByPrefix() {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const BYTE lang = m_Index.Request.bInputLang;
    if (!m_Prefix[0] || h.bAttr75 != 0 || lang == 9)
        return;
    // The prefix before its first '?', cut to the primary key length.
    BYTE cut[sizeof m_Prefix] = {};
    std::size_t n = 0;
    int chars = 0;
    const bool kanji = lang == 5;
    const int room = kanji ? h.bPriKeyLen / 2 : h.bPriKeyLen; // kanji key lengths are bytes
    for (std::size_t i = 0; m_Prefix[i] && m_Prefix[i] != '?' && chars < room;
         i += CharBytes(m_Prefix + i), ++chars) {
        const std::size_t cb = CharBytes(m_Prefix + i);
        if (kanji && m_Prefix[i] == 0x81 && m_Prefix[i + 1] == 0x48)
            break; // the full-width '?'

        std::memcpy(cut + n, m_Prefix + i, cb);
        n += cb;
    }
    cut[n] = 0;
    if (n == 0)
        return;
    const DWORD r = KeyBlockRange(cut, chars);
    if (r == kFail)
        return; // no key tables to narrow by
    const int low = static_cast<int>(r & 0xFFFF), high = static_cast<int>(r >> 16);
    const int lo = low ? low - 1 : 0;
    const int hi = std::min<int>(high + 1, LastIndexBlock());
    const WORD mlo = GetMinBlkNoFromMask(), mhi = GetMaxBlkNoFromMask();
    if (mlo != kNone) {
        const int keepLo = std::max<int>(lo, mlo), keepHi = std::min<int>(hi, mhi);
        for (int b = mlo; b <= mhi; ++b)
            if (b < keepLo || b > keepHi)
                SetBlkNoMask(static_cast<WORD>(b), 0);
    }
    RangeFromMask();
}

// ---- Postfix table ----

int CKTNormalSearch::GetBlknoMaskByPostfix(BYTE* postfix, tagNormalIndex* state, int kanji) {
    (void)kanji; // the kanji-pick header is not read yet: the state's own header serves
    const tagIndexInfo& h = state->WalkHeader();
    const DWORD count = h.wPostfixCount;
    if (count == 0 || !postfix || !postfix[0] || !h.bExtension)
        return 0;
    const BYTE lang = state->Request.bInputLang;
    const DWORD width = KTIsLatinLang(lang) ? 5 : 10;
    // An entry is a whole word ending of at most its width: a longer postfix has no entry (its
    // cut start would name the blocks of another ending).
    if (Len(postfix) > width)
        return 0;
    long lo = 0, hi = static_cast<long>(count) - 1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        BYTE entry[10];
        if (!m_pComm->ReadFileBytes(h.wFileNo, static_cast<DWORD>(h.dwPostfixStrAddr + mid * width),
                                    entry, width))
            return 0;
        const int c = std::strncmp(reinterpret_cast<const char*>(entry),
                                   reinterpret_cast<const char*>(postfix), width);
        if (c == 0) {
            // A record holds (blocks + 7) / 8 + 1 bytes; only what the mask has room for is taken.
            const DWORD rec = (DWORD(h.wBlockCount) + 7) / 8 + 1;
            const DWORD take = std::min<DWORD>(rec, KT_BLKMASK_BYTES);
            const std::uint64_t at = std::uint64_t(h.dwPostfixMaskAddr) + std::uint64_t(mid) * rec;
            std::vector<BYTE> mask(take);
            if (at >= kFail ||
                !m_pComm->ReadFileBytes(h.wFileNo, static_cast<DWORD>(at), mask.data(), take))
                return 0;
            tagNormalWalk& w = state->Walk;
            std::memset(w.bBlkMask, 0, sizeof w.bBlkMask);
            std::memcpy(w.bBlkMask, mask.data(), take);
            // Bits past the index's last block mark nothing.
            for (int b = h.wBlockCount; b < KT_BLKMASK_BLOCKS && b < int(take) * 8; ++b)
                w.bBlkMask[b / 8] = static_cast<BYTE>(w.bBlkMask[b / 8] & ~(1u << (b % 8)));
            if (state == &m_Index)
                RangeFromMask();
            return 1;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// ---- Reverse index ----

int CKTNormalSearch::IdsSetByRevIdx(BYTE* postfix) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const BYTE lang = m_Index.Request.bInputLang;
    if (h.bExtension && GetBlknoMaskByPostfix(postfix, &m_Index))
        return 1;
    if (lang == 9)
        return IdsSetByMarks();
    if (lang == 1)
        return IdsEngSetByRevIdx(postfix);
    if (h.bExtension)
        return IdsJapSetByRevIdx(postfix);
    return IdsSetByMarks();
}

bool CKTNormalSearch::ReverseRecordShape(int* recNibs, DWORD* perGroup) const {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const int bn = h.bRevBlockNibs, pn = h.bRevPosNibs;
    if (bn < 1 || pn < 1 || bn + pn > 8 || h.wGroupStride == 0)
        return false;
    *recNibs = bn + pn;
    *perGroup = 2u * h.wGroupStride / DWORD(bn + pn);
    return *perGroup > 0;
}

WORD CKTNormalSearch::RevBlkNo2NorBlkNo(DWORD record, WORD* position) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    int recNibs = 0;
    DWORD perGroup = 0;
    if (record >= h.dwWordCount || !ReverseRecordShape(&recNibs, &perGroup))
        return kNone;
    const std::uint64_t nib =
        std::uint64_t(record / perGroup) * 2 * h.wGroupStride + (record % perGroup) * recNibs;
    const std::uint64_t first = h.dwRevRecAddr + nib / 2;
    const std::uint64_t last = h.dwRevRecAddr + (nib + recNibs - 1) / 2;
    BYTE bytes[6];
    if (last >= kFail || !m_pComm->ReadFileBytes(h.wFileNo, static_cast<DWORD>(first), bytes,
                                                 static_cast<DWORD>(last - first + 1)))
        return kNone;
    const DWORD v = CKTSearchComm::GetNibbleDataEx(bytes, static_cast<DWORD>(nib & 1), recNibs);
    const DWORD block = v >> (4 * h.bRevPosNibs);
    if (position)
        *position = static_cast<WORD>(v & ((1u << (4 * h.bRevPosNibs)) - 1));
    if (block == 0 || block > h.wBlockCount)
        return kNone;
    return static_cast<WORD>(block - 1);
}

WORD CKTNormalSearch::ReadRecordWord(DWORD record, BYTE* text, int skip,
                                     void (CKTNormalSearch::*get)(WORD, WORD, BYTE*)) {
    WORD pos = 0;
    const WORD block = RevBlkNo2NorBlkNo(record, &pos);
    if (skip != 1 && text) {
        text[0] = 0;
        if (block != kNone)
            (this->*get)(block, pos, text);
    }
    return block;
}

WORD CKTNormalSearch::IdsEngReadRecord(DWORD record, BYTE* text, int skip) {
    return ReadRecordWord(record, text, skip, &CKTNormalSearch::OneEngGetWord);
}

WORD CKTNormalSearch::IdsJapReadRecord(DWORD record, BYTE* text, int skip) {
    return ReadRecordWord(record, text, skip, &CKTNormalSearch::OneJapGetWord);
}

WORD CKTNormalSearch::IdsKanjiReadRecord(DWORD record, BYTE* text, int skip) {
    return ReadRecordWord(record, text, skip, &CKTNormalSearch::OneKanjiGetWord);
}

DWORD CKTNormalSearch::IdsRevReadSecIdx(DWORD block, BYTE language, BYTE* key, DWORD* offset,
                                        const tagIndexInfo* header) {
    // The reverse set's secondary table, read like the forward one.
    tagIndexInfo rev;
    rev.wFileNo = header->wFileNo;
    rev.bNumWidth = header->bNumWidth;
    rev.bSecKeyLen = header->bRevSecKeyLen;
    rev.wBlockCount = header->wRevBlockCount;
    rev.wGroupLength = header->wGroupLength;
    rev.wGroupStride = header->wGroupStride;
    rev.dwSecAddr = header->dwRevSecAddr;
    const BYTE kind = (KTIsLatinLang(language) || language == 5) ? language : 0x80;
    return m_pComm->IdsReadSecIdx(block, kind, key, offset, &rev);
}

DWORD CKTNormalSearch::GetFirstLastWordNo(DWORD last, DWORD base, DWORD* first, const BYTE* key) {
    // Records are sorted by their words' reversed letters (kana: reversed comparison bytes), so
    // the halving compares in that order: the reversed word's start of the key's length.
    const bool latin = KTIsLatinLang(m_Index.Request.bInputLang);
    const std::string k(reinterpret_cast<const char*>(key));
    BYTE word[kWordRoom + 8];
    auto cmp = [&](DWORD r) {
        std::string s;
        if (m_Index.Request.bInputLang == 5) {
            // Kanji: the word's characters (two bytes each) in reverse, compared as bytes.
            IdsKanjiReadRecord(r, word);
            const std::string w(reinterpret_cast<const char*>(word));
            for (std::size_t i = 0; i + 1 < w.size(); i += 2)
                s.insert(0, w.substr(i, 2));
            return s.compare(0, k.size(), k);
        }
        if (latin) {
            IdsEngReadRecord(r, word, 0);
            s = KTLatinLetters(word);
        } else {
            IdsJapReadRecord(r, word, 0);
            s = CompBytes(word);
        }
        std::reverse(s.begin(), s.end());
        return s.compare(0, k.size(), k);
    };
    long lo = static_cast<long>(base), hi = static_cast<long>(base + last), found = -1;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const int c = cmp(static_cast<DWORD>(mid));
        if (c < 0) {
            lo = mid + 1;
        } else {
            if (c == 0)
                found = mid;
            hi = mid - 1;
        }
    }
    if (found < 0)
        return kFail;
    *first = static_cast<DWORD>(found);
    lo = found;
    hi = static_cast<long>(base + last);
    long top = found;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        if (cmp(static_cast<DWORD>(mid)) == 0) {
            top = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return static_cast<DWORD>(top);
}

int CKTNormalSearch::IdsEngSetByRevIdx(BYTE* postfix) {
    std::string rev = KTLatinLetters(postfix);
    std::reverse(rev.begin(), rev.end());
    MarkByReverseKey(rev, 1, 'Z');
    return 1;
}

void CKTNormalSearch::MarkByReverseKey(const std::string& revKey, BYTE kind, BYTE fill) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    const std::string rev = revKey.substr(0, kWordRoom);
    if (rev.empty() || h.wRevBlockCount == 0) {
        // Nothing to look up: every block may hold such words.
        SetBlkNoGroupMask(0xFF, 0, LastIndexBlock());
        RangeFromMask();
        return;
    }
    // Reverse blocks that can hold the reversed postfix: from the one below the first holding
    // it to the last that can hold words beginning with it.
    BYTE key[kWordRoom + 8] = {};
    std::memcpy(key, rev.data(), std::min<std::size_t>(rev.size(), h.bRevSecKeyLen));
    const DWORD low = m_pComm->IdsReadPriIdx(key, kind, 1, 0, 0, &h);
    std::string up = rev.substr(0, h.bRevSecKeyLen) + std::string(h.bRevSecKeyLen, char(fill));
    BYTE upKey[kWordRoom + 8] = {};
    std::memcpy(upKey, up.data(), std::min<std::size_t>(up.size(), kWordRoom));
    const DWORD high = m_pComm->IdsReadPriIdx(upKey, kind, 1, 0, 0, &h);
    if (low == kFail || high == kFail || (low & 0xFFFF) == 0xFFFF) {
        RangeFromMask();
        return;
    }
    const DWORD lastRev = std::min<DWORD>((high >> 16) + 1, DWORD(h.wRevBlockCount) - 1);
    DWORD rb = (low & 0xFFFF) ? (low & 0xFFFF) - 1 : 0;
    BYTE nextKey[kWordRoom + 8];
    for (; rb <= lastRev; ++rb) {
        const DWORD base = IdsRevReadSecIdx(rb, kind, nullptr, nullptr, &h);
        const DWORD next = IdsRevReadSecIdx(rb + 1, kind, nextKey, nullptr, &h);
        if (base == kFail || next == kFail || next <= base || next > h.dwWordCount)
            break;
        DWORD firstRec = 0;
        const DWORD lastRec = GetFirstLastWordNo(next - base - 1, base, &firstRec,
                                                 reinterpret_cast<const BYTE*>(rev.c_str()));
        if (lastRec != kFail) {
            for (DWORD r = firstRec; r <= lastRec; ++r)
                SetBlkNoMask(GetBlkNoByRevSearNo(r), 1);
            if (lastRec + 2 <= next - 1)
                break; // the matching records end inside this block
        }
        if (rb == lastRev)
            break;
        // Stop once the next block's first key, cut to the postfix's length, sorts after it.
        const std::string nk(reinterpret_cast<const char*>(nextKey));
        const std::size_t m = std::min(nk.size(), rev.size());
        if (nk.compare(0, m, rev, 0, m) > 0)
            break;
    }
    RangeFromMask();
}

int CKTNormalSearch::IdsJapSetByRevIdx(BYTE* postfix) {
    const tagIndexInfo& h = m_Index.WalkHeader();
    std::string rev = CompBytes(postfix);
    // A long-vowel mark at the postfix's start takes the vowel of a character the postfix does
    // not hold: it is left out of the key (the block test still asks for it).
    for (const BYTE* p = postfix; p[0] == 0x81 && p[1] == 0x5B && !rev.empty(); p += 2)
        rev.erase(0, 1);
    std::reverse(rev.begin(), rev.end());
    if (rev.empty() || h.dwWordCount == 0) {
        SetBlkNoGroupMask(0xFF, 0, LastIndexBlock());
        RangeFromMask();
        return 1;
    }
    DWORD firstRec = 0;
    const DWORD lastRec = GetFirstLastWordNo(h.dwWordCount - 1, 0, &firstRec,
                                             reinterpret_cast<const BYTE*>(rev.c_str()));
    if (lastRec != kFail)
        for (DWORD r = firstRec; r <= lastRec; ++r)
            SetBlkNoMask(GetBlkNoByRevSearNo(r), 1);
    RangeFromMask();
    return 1;
}
