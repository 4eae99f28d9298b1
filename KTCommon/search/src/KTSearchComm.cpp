// CKTSearchComm: nibble readers, key comparisons, the container walk and the
// two-level key lookup shared by every index reader.
//
// Key lookup (IdsReadPriIdx): the primary table holds one record per group of
// secondary records (the group's first key and the number of its first
// secondary record) and a last record that ends the numbering; the secondary
// table holds one record per word block (the block's first key and the search
// number of its first word). The lower bound is the last record below the key
// (or, when none is below, the first equal one), first in the primary table to
// pick a group, then in that group; the upper bound is the last record at or
// below the key, found the same way. The result is the range of blocks that
// can hold words beginning with the key.
#include "KTCommon/KTSearchComm.h"

#include "KTApi/DataCommon.h"
#include "KTCommon/DataMng.h"
#include "KTCommon/HeadwordIndexLayout.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSearch.h"
#include "SearchShared.h"

#include <cstring>
#include <vector>

using namespace kt::hwindex;

namespace {

using ktsearch::kFail;

constexpr int kKeyRoom = 256; // converted keys are at most 255 bytes

bool IsDigit(BYTE c) {
    return c >= '0' && c <= '9';
}

/// Unsigned comparison of two zero-ended keys over at most n bytes.
int KeyCmp(const BYTE* a, const BYTE* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
        if (!a[i])
            return 0;
    }
    return 0;
}

/// Halving over records lo..hi, cmp(i) ordering record i against the key: the last record below
/// the key, or, when none is below, the first equal one; -1 when neither. probed gets the last
/// record looked at.
template <class Cmp> long LastBelowOrFirstEqual(long lo, long hi, Cmp&& cmp, long* probed) {
    long below = -1, equal = -1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        if (probed)
            *probed = mid;
        const int c = cmp(mid);
        if (c < 0) {
            below = mid;
            lo = mid + 1;
        } else {
            if (c == 0)
                equal = mid;
            hi = mid - 1;
        }
    }
    return below >= 0 ? below : equal;
}

/// Halving over records lo..hi: the last record at or below the key; -1 when none.
template <class Cmp> long LastAtOrBelow(long lo, long hi, Cmp&& cmp) {
    long last = -1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        if (cmp(mid) <= 0) {
            last = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return last;
}

DWORD BigEndian(const BYTE* p, int width) {
    DWORD v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

const BYTE CKTSearchComm::m_DispSequTbl[100] = {
    0x5F, 0x20, 0x2F, 'A',  'B',  'C',  'D',  'E',  'F',  'G',  'H',  'I',  'J',  'K',  'L',
    'M',  'N',  'O',  'P',  'Q',  'R',  'S',  'T',  'U',  'V',  'W',  'X',  'Y',  'Z',  'a',
    'b',  'c',  'd',  'e',  'f',  'g',  'h',  'i',  'j',  'k',  'l',  'm',  'n',  'o',  'p',
    'q',  'r',  's',  't',  'u',  'v',  'w',  'x',  'y',  'z',  0x2E, 0x3F, 0xF6, 0x2A, 0x2D,
    0x2B, 0x25, 0x24, 0x27, '0',  '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  0x3A,
    0x2C, 0x7E, 0x3D, 0x22, 0x3B, 0x26, 0x5B, 0x5D, 0x28, 0x29, 0xF9, 0x10, 0xF8, 0x21, 0x19,
    0x18, 0x3E, 0x3C, 0x07, 0xF7, 0xF0, 0,    0,    0,    0};

CKTSearchComm* CKTSearchComm::GetDefaultObject(CKTProject* project) {
    static CKTSearchComm object(project);
    if (!object.m_pProject)
        object.m_pProject = project;
    return &object;
}

CKTSearchComm::CKTSearchComm(CKTProject* project) : m_pProject(project) {
    const WORD sizes[3] = {76, 48, 60};
    for (int t = 0; t < 3; ++t) {
        m_Special[t].wSize = sizes[t];
        m_SpecialDir[t][0] = &m_Special[t];
    }
}

tagSpecialType* CKTSearchComm::IdsGetSpecialTypeEx(int type, int variant) {
    if (type < 0 || type >= 128 || variant < 0 || variant > 1)
        return nullptr;
    tagSpecialType* t = m_SpecialDir[type][variant];
    return t ? t : m_SpecialDir[type][0];
}

DWORD CKTSearchComm::GetKanjiIndexAddr(WORD fileID) {
    if (!m_pProject || !m_pProject->GetFileCacheApp())
        return 0;
    const WORD fileNo = m_pProject->GetFileCacheApp()->FileID2No(fileID);
    const DWORD container = CDataMng::GetDefaultObject(m_pProject)->GetIndexAddr(fileNo);
    BYTE d[kDirBytes];
    if (fileNo == 0xFFFF || container == kFail || !ReadFileBytes(fileNo, container, d, kDirBytes))
        return 0;
    int seen = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const WORD code =
            static_cast<WORD>(d[kDirKinds + 2 * slot] | d[kDirKinds + 2 * slot + 1] << 8);
        if (code == kEmptySlot)
            continue;
        if (code == 2) {
            BYTE off[4], head[5];
            if (!ReadFileBytes(fileNo, container + kDirOffsets + 4 * seen, off, 4))
                return 0;
            const std::uint64_t addr = std::uint64_t(container) +
                                       (off[0] | off[1] << 8 | off[2] << 16 | DWORD(off[3]) << 24);
            if (addr >= kFail || !ReadFileBytes(fileNo, static_cast<DWORD>(addr), head, 5))
                return 0;
            const bool valid =
                (head[0] | head[1] << 8) == slot && head[2] != 0 && (head[3] | head[4] << 8) == 2;
            return valid ? static_cast<DWORD>(addr) : 0;
        }
        ++seen;
    }
    return 0;
}

namespace {

constexpr std::size_t kPinyinRoom = 251;

bool IsTone(BYTE c) {
    return c >= '0' && c <= '4';
}

/// Copies s with '0' put after the characters `after` picks, within 251 characters.
template <class F> void InsertZeros(BYTE* s, F&& after) {
    BYTE out[kPinyinRoom + 1];
    std::size_t o = 0;
    for (std::size_t i = 0; s[i] && o < kPinyinRoom; ++i) {
        out[o++] = s[i];
        if (after(s, i) && o < kPinyinRoom)
            out[o++] = '0';
    }
    out[o] = 0;
    std::memcpy(s, out, o + 1);
}

} // namespace

void CKTSearchComm::AddPinyin(BYTE* s) {
    InsertZeros(
        s, [](const BYTE* t, std::size_t i) { return std::strchr("AEIOUV", t[i]) != nullptr; });
}

void CKTSearchComm::AddFuyin(BYTE* s) {
    InsertZeros(s, [](const BYTE* t, std::size_t i) { return !IsTone(t[i]) && !IsTone(t[i + 1]); });
}

BYTE CKTSearchComm::DispChar(BYTE code) {
    // A code whose display-order entry lies past the table is no character (not an overrun).
    return code + 2 < 100 ? m_DispSequTbl[code + 2] : 0;
}

// ---- Nibbles ----

BYTE CKTSearchComm::IdsGetNib(const BYTE* buffer, WORD* cursor) {
    const WORD c = (*cursor)++;
    const BYTE b = buffer[c >> 1];
    return (c & 1) ? (b & 15) : (b >> 4);
}

BYTE CKTSearchComm::IdsGetByte(const BYTE* buffer, WORD* cursor) {
    return static_cast<BYTE>(IdsGetNibs(buffer, cursor, 2));
}

DWORD CKTSearchComm::IdsGetNibs(const BYTE* buffer, WORD* cursor, int n) {
    if (n > 8)
        n = 8;
    DWORD v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 4 | IdsGetNib(buffer, cursor);
    return v;
}

DWORD CKTSearchComm::GetNibbleDataEx(const BYTE* buffer, DWORD position, int n) {
    if (n > 8)
        n = 8;
    DWORD v = 0;
    for (int i = 0; i < n; ++i, ++position) {
        const BYTE b = buffer[position >> 1];
        v = v << 4 | ((position & 1) ? (b & 15) : (b >> 4));
    }
    return v;
}

// ---- Key comparisons ----

namespace {

/// Positional pass: over n characters of a (n < 0: all of a), '0' in b matching anything.
int Positional(const BYTE* a, const BYTE* b, int n) {
    for (int k = 0; n < 0 ? a[k] != 0 : k < n; ++k) {
        if (b[k] == '0')
            continue;
        if (a[k] != b[k])
            return static_cast<signed char>(a[k]) > static_cast<signed char>(b[k]) ? 1 : -1;
        if (!a[k])
            return 0;
    }
    return 0;
}

} // namespace

namespace {

/// The digit-ignoring walk and then the positional pass, over the first n characters of b
/// (n < 0: all of both).
int EcCompare(const BYTE* a, const BYTE* b, int n) {
    std::size_t i = 0;
    int j = 0;
    auto inB = [&]() { return n < 0 || j < n; };
    while (inB() && a[i] && b[j]) {
        if (IsDigit(a[i])) {
            ++i;
            continue;
        }
        if (IsDigit(b[j])) {
            ++j;
            continue;
        }
        const signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[j]);
        if (x != y)
            return x > y ? 1 : -1;
        ++i;
        ++j;
    }
    if (inB()) {
        // One side ended: one more digit is skipped on each side.
        if (a[i] && IsDigit(a[i]))
            ++i;
        if (b[j] && IsDigit(b[j]))
            ++j;
        const bool bLeft = inB() && b[j];
        if (a[i] && !bLeft)
            return 1;
        if (!a[i] && bLeft)
            return -1;
    }
    return Positional(a, b, n);
}

} // namespace

int CKTSearchComm::ec_strcmp(const BYTE* a, const BYTE* b) {
    return EcCompare(a, b, -1);
}

int CKTSearchComm::ec_strncmp(const BYTE* a, const BYTE* b, int n) {
    return n <= 0 ? 0 : EcCompare(a, b, n);
}

void CKTSearchComm::removeNum(BYTE* s) {
    BYTE* out = s;
    for (; *s; ++s)
        if (!IsDigit(*s))
            *out++ = *s;
    *out = 0;
}

int CKTSearchComm::PreMatchWord(const BYTE* list, int length, const BYTE* word) {
    const std::size_t wl = std::strlen(reinterpret_cast<const char*>(word));
    for (int i = 0; i < length;) {
        int e = i;
        while (e < length && list[e] != ' ')
            ++e;
        if (static_cast<std::size_t>(e - i) == wl && std::memcmp(list + i, word, wl) == 0)
            return 1;
        i = e + 1;
    }
    return 0;
}

int CKTSearchComm::JapPreMatchWord(const WORD* list, int length, const WORD* word) {
    std::size_t wl = 0;
    while (word[wl])
        ++wl;
    const int units = length / 2;
    for (int i = 0; i < units;) {
        int e = i;
        while (e < units && list[e] != 0x0020)
            ++e;
        if (static_cast<std::size_t>(e - i) == wl &&
            std::memcmp(list + i, word, wl * sizeof(WORD)) == 0)
            return 1;
        i = e + 1;
    }
    return 0;
}

// ---- Container ----

bool CKTSearchComm::ReadFileBytes(WORD fileNo, DWORD address, void* out, DWORD n) {
    if (!m_pProject)
        return false;
    const DWORD size = CDataMng::GetDefaultObject(m_pProject)->FileSize(fileNo);
    if (std::uint64_t(address) + n > size)
        return false;
    if (n == 0)
        return true;
    m_pProject->NC_SetAddr(fileNo, address);
    m_pProject->NC_ReadEx(fileNo, out, n);
    return true;
}

DWORD CKTSearchComm::IdsFindIndex(WORD fileNo, DWORD container, WORD kind, BYTE dir[4], WORD alt) {
    BYTE d[kDirBytes];
    if (container == kFail || !ReadFileBytes(fileNo, container, d, kDirBytes))
        return kFail;
    const int count = d[kDirCount] | d[kDirCount + 1] << 8;
    int seen = 0;
    for (int slot = 0; slot < kDirSlots && seen < count; ++slot) {
        const WORD code =
            static_cast<WORD>(d[kDirKinds + 2 * slot] | d[kDirKinds + 2 * slot + 1] << 8);
        if (code == kEmptySlot)
            continue;
        if (code == kind || (alt != kEmptySlot && code == alt)) {
            BYTE off[4];
            if (!ReadFileBytes(fileNo, container + kDirOffsets + 4 * seen, off, 4))
                return kFail;
            const std::uint64_t addr = std::uint64_t(container) +
                                       (off[0] | off[1] << 8 | off[2] << 16 | DWORD(off[3]) << 24);
            if (addr >= kFail)
                return kFail;
            if (dir)
                std::memcpy(dir, d + kDirAttr74, 4);
            return static_cast<DWORD>(addr);
        }
        ++seen;
    }
    return kFail;
}

// ---- Key tables ----

void CKTSearchComm::ConvertKey(const BYTE* stored, int length, BYTE kind, BYTE* out) {
    int o = 0;
    for (int i = 0; i < length; ++i) {
        const BYTE c = stored[i];
        if (kind == 1 || kind == 9 || kind == 16) {
            const BYTE ch = DispChar(c);
            const bool keep = kind == 16 ? IsDigit(ch) : (ch >= 'A' && ch <= 'Z');
            if (keep)
                out[o++] = ch;
        } else if (kind == 5) {
            if (!c)
                break;
            out[o++] = c;
        } else if (kind & 0x80) {
            if (c == 0xFF)
                continue;
            if (!c)
                break;
            out[o++] = c;
        } else {
            const BYTE v = static_cast<BYTE>(c + 1);
            if (!v)
                break;
            out[o++] = v;
        }
    }
    out[o] = 0;
}

DWORD CKTSearchComm::GetPriSecBuffer(const BYTE* records, DWORD n, BYTE kind, BYTE keyLength,
                                     BYTE numberWidth, BYTE* key) {
    const BYTE* r = records + std::size_t(n) * (keyLength + numberWidth);
    if (key)
        ConvertKey(r, keyLength, kind, key);
    return BigEndian(r + keyLength, numberWidth > 4 ? 4 : numberWidth);
}

DWORD CKTSearchComm::ReadPriSecBuffer(DWORD address, BYTE kind, BYTE keyLength, BYTE numberWidth,
                                      BYTE* key, WORD fileNo) {
    BYTE r[kKeyRoom + 4];
    if (numberWidth == 0 || numberWidth > 4 ||
        !ReadFileBytes(fileNo, address, r, DWORD(keyLength) + numberWidth))
        return kFail;
    return GetPriSecBuffer(r, 0, kind, keyLength, numberWidth, key);
}

DWORD CKTSearchComm::IdsReadSecIdx(DWORD n, BYTE kind, BYTE* key, DWORD* offset,
                                   const tagIndexInfo* info) {
    const DWORD width = DWORD(info->bSecKeyLen) + info->bNumWidth;
    if (info->bNumWidth == 0 || info->bNumWidth > 4 || width == 0 || n > info->wBlockCount)
        return kFail;
    const DWORD perGroup = info->wGroupLength / width;
    if (perGroup == 0)
        return kFail;
    const std::uint64_t addr = std::uint64_t(info->dwSecAddr) +
                               std::uint64_t(n / perGroup) * info->wGroupStride +
                               (n % perGroup) * width;
    if (addr >= kFail)
        return kFail;
    if (offset)
        *offset = n * info->wGroupLength;
    return ReadPriSecBuffer(static_cast<DWORD>(addr), kind, info->bSecKeyLen, info->bNumWidth, key,
                            info->wFileNo);
}

DWORD CKTSearchComm::IdsReadPriIdx(const BYTE* key, BYTE kind, int reverse, int strict, BYTE flags,
                                   const tagIndexInfo* info) {
    // 1. The key in the stored keys' converted form.
    BYTE in[504] = {};
    std::size_t len = 0;
    while (len < sizeof(in) - 2 && key[len])
        ++len;
    std::memcpy(in, key, len);
    BYTE prepared[504] = {};
    if (kind == 1 || kind == 9 || kind == 16) {
        std::size_t o = 0;
        for (std::size_t i = 0; i < len; ++i) {
            BYTE c = in[i];
            if (kind != 16 && c >= 'a' && c <= 'z')
                c = static_cast<BYTE>(c - 32);
            if (kind == 16 ? IsDigit(c) : (c >= 'A' && c <= 'Z'))
                prepared[o++] = c;
        }
    } else if (kind == 5 || (flags & 0x80)) {
        std::memcpy(prepared, in, len);
    } else {
        CDataCommon::GetStrCompCode(in, prepared);
    }
    const BYTE cmpKind = static_cast<BYTE>(kind | flags);

    // 2. The primary table of the chosen set.
    const BYTE priLen = reverse ? info->bRevPriKeyLen : info->bPriKeyLen;
    const BYTE secLen = reverse ? info->bRevSecKeyLen : info->bSecKeyLen;
    const DWORD priCount = reverse ? info->wRevPriCount : info->wPriCount;
    const DWORD priAddr = reverse ? info->dwRevPriAddr : info->dwPriAddr;
    const DWORD secAddr = reverse ? info->dwRevSecAddr : info->dwSecAddr;
    const DWORD groups = reverse ? info->wRevBlockCount : info->wBlockCount;
    const BYTE nw = info->bNumWidth;
    const DWORD priWidth = DWORD(priLen) + nw;
    const DWORD secWidth = DWORD(secLen) + nw;
    // A table without a real record and its end record finds nothing.
    if (priCount < 2 || nw == 0 || nw > 4 || secWidth == 0 || info->wGroupLength < secWidth)
        return kFail;
    std::vector<BYTE> pri(std::size_t(priCount) * priWidth);
    if (!ReadFileBytes(info->wFileNo, priAddr, pri.data(), static_cast<DWORD>(pri.size())))
        return kFail;
    BYTE rk[kKeyRoom];

    // 3. Lower bound in the primary table.
    auto priKey = [&](DWORD i) { return GetPriSecBuffer(pri.data(), i, cmpKind, priLen, nw, rk); };
    auto priCmp = [&](long i) {
        priKey(static_cast<DWORD>(i));
        return KeyCmp(rk, prepared, priLen);
    };
    long probed = 0;
    long kept = LastBelowOrFirstEqual(0, static_cast<long>(priCount) - 1, priCmp, &probed);
    if (kept < 0) {
        if (strict)
            return kFail;
        kept = probed;
    }
    const DWORD group = std::min<DWORD>(static_cast<DWORD>(kept), priCount - 2);
    const DWORD base = priKey(group);
    const DWORD next = priKey(group + 1);

    // 5. Upper bound: the last primary record from that group on at or below the key.
    const long up =
        LastAtOrBelow(static_cast<long>(group), static_cast<long>(priCount) - 1, priCmp);
    DWORD upper = up < 0 ? group : static_cast<DWORD>(up);
    upper = std::min<DWORD>(upper, priCount - 2);
    const DWORD ubase = priKey(upper);
    const DWORD unext = priKey(upper + 1);
    const DWORD perGroup = info->wGroupLength / secWidth;
    // A group's records must lie inside the one secondary group read for it: a damaged table
    // whose numbers are off the group starts would otherwise run past the group's end.
    if (next < base || unext < ubase || next - base > perGroup || unext - ubase > perGroup ||
        base % perGroup + (next - base) > perGroup ||
        ubase % perGroup + (unext - ubase) > perGroup || base > groups || ubase > groups)
        return kFail;

    // 6. and 7. Within the lower and the upper group.
    std::vector<BYTE> grp(info->wGroupLength);
    auto readGroup = [&](DWORD g) {
        const std::uint64_t addr = std::uint64_t(secAddr) + std::uint64_t(g) * info->wGroupStride;
        return addr < kFail && ReadFileBytes(info->wFileNo, static_cast<DWORD>(addr), grp.data(),
                                             info->wGroupLength);
    };
    if (!readGroup(base / perGroup))
        return kFail;
    auto secCmp = [&](DWORD groupBase) {
        return [&, groupBase](long i) {
            GetPriSecBuffer(grp.data(), groupBase % perGroup + i, cmpKind, secLen, nw, rk);
            return KeyCmp(rk, prepared, secLen);
        };
    };
    long first =
        LastBelowOrFirstEqual(0, static_cast<long>(next - base) - 1, secCmp(base), nullptr);
    if (first < 0) {
        if (strict)
            return kFail;
        first = 0;
    }
    const DWORD firstBlock = base + static_cast<DWORD>(first);
    if (!readGroup(ubase / perGroup))
        return kFail;
    const long last = LastAtOrBelow(0, static_cast<long>(unext - ubase) - 1, secCmp(ubase));
    // An upper group whose first record is above the key (its primary key was cut equal) ends
    // the range with the block before it, not with the first block: words of the key may fill
    // every block up to there.
    DWORD lastBlock =
        last >= 0 ? ubase + static_cast<DWORD>(last) : (ubase > 0 ? ubase - 1 : firstBlock);
    if (lastBlock < firstBlock)
        lastBlock = firstBlock;
    if (firstBlock > 0xFFFF || lastBlock > 0xFFFF)
        return kFail;
    return firstBlock | lastBlock << 16;
}

void CKTSearchComm::GetBlkY_OffsetInfo(const BYTE* block, int c, tagBlkWordOff* out, int extension,
                                       int w) {
    WORD cursor = static_cast<WORD>(extension ? (c + 1) * w : 0);
    WORD offset = 0;
    for (int k = 0; k <= c; ++k) {
        out[k].bKeep = IdsGetNib(block, &cursor);
        out[k].wOffset = offset;
        offset = static_cast<WORD>(offset + IdsGetNibs(block, &cursor, w));
    }
}

int CKTSearchComm::IdsGetPackWordLen(const tagIndexInfo* info) {
    const BYTE w = info->bPackWidth;
    return (w == 0 || w == 0xFF) ? 2 : w;
}

// ---- Pinyin masks ----

int CKTSearchComm::GetPinYinMask(const BYTE* mask, int n) {
    if (n < 0 || n >= 4096)
        return 0;
    return (mask[n / 8] >> (n % 8)) & 1;
}

void CKTSearchComm::SetPinYinMask(BYTE* mask, int n) {
    if (n >= 0 && n < 4096)
        mask[n / 8] = static_cast<BYTE>(mask[n / 8] | 1 << (n % 8));
}

int CKTSearchComm::GetPinYinMinMask(const BYTE* mask) {
    for (int n = 0; n < 4096; ++n)
        if (GetPinYinMask(mask, n))
            return n;
    return 0;
}

int CKTSearchComm::GetPinYinMaxMask(const BYTE* mask) {
    for (int n = 4095; n >= 0; --n)
        if (GetPinYinMask(mask, n))
            return n;
    return 0;
}

// ---- Request tests ----

int CKTSearchComm::IsMultExamSrch(const tagNormalSearchInfo* r) {
    return r->bMultiMode == 2;
}
int CKTSearchComm::IsMultPhrSrch(const tagNormalSearchInfo* r) {
    return r->bMultiMode == 3;
}
int CKTSearchComm::IsMultUsrExamSrch(const tagNormalSearchInfo* r) {
    return r->bMultiMode == 4;
}
int CKTSearchComm::IsMultExamOrPhrSrch(const tagNormalSearchInfo* r) {
    return r->bMultiMode == 2 || r->bMultiMode == 3;
}
