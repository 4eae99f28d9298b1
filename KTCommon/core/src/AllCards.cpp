// CKTAllCards: reads the card catalogue "AllCard.bin" (layout in AllCards.h).
//
// Which table a code is read from:
//   0x0001-0x2FFF  the catalogue's shared dictionary 0xA002, index = code
//   0x3000-0x7FFF  the file's dictionary, index = code - 0x3000
//   0xE000-0xEFFF  the file's dictionary, index = code - 0xE000 + the table's base
// Other codes have no record here.
#include "KTCommon/AllCards.h"

#include "KTCommon/EntryBytes.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/KTMessageBox.h"
#include "KTCommon/KTProject.h"
#include "platform/clipboard.h"
#include "platform/message.h"

#include <atomic>
#include <cstring>

namespace {

constexpr WORD kSharedDict = 0xA002;
// Directory entries start at offset 16, after the 4-byte entry count. Each entry holds a name of
// up to 27 characters and, at +28, the index of its first record.
constexpr DWORD kDirEntryBytes = 32;
constexpr DWORD kRecordBytes = 32;
// Upper bound on directory entries and on records per card, so a damaged count cannot drive a huge
// loop or allocation.
constexpr DWORD kMaxDirEntries = 0x10000;

void DefaultMessage(const char* text) {
    KTMessageBox(text, plat::MB_ICONWARNING);
}
// The pointer is atomic, so SetMessageProc on one thread and Report on another each see the old or
// the new function whole.
std::atomic<CKTAllCards::MessageProc> g_message{&DefaultMessage};

/// Index of a code's record in a table with this base for 0xE000-0xEFFF; false for codes
/// outside the table's ranges.
bool TableIndex(WORD code, WORD base, DWORD& index) {
    // Example: code 0x0042 gives index 0x42, code 0x3010 gives 0x10, and code 0xE005 with base
    // 0x0100 gives 0x0105. Codes 0, 0x8000-0xDFFF and 0xF000 up fail.
    if (code >= 0x0001 && code < 0x3000)
        index = code;
    else if (code >= 0x3000 && code < 0x8000)
        index = code - 0x3000u;
    else if (code >= 0xE000 && code < 0xF000)
        index = code - 0xE000u + base;
    else
        return false;
    return true;
}

} // namespace

// A null proc restores the warning box, so Report never calls a null pointer.
void CKTAllCards::SetMessageProc(MessageProc proc) {
    g_message = proc ? proc : &DefaultMessage;
}

CKTAllCards::CKTAllCards(const WCHAR* cardName, CKTProject* project)
    : CKTAllCards(cardName, project, kFileName) {}

CKTAllCards::CKTAllCards(const WCHAR* cardName, CKTProject* project, const std::string& path)
    : m_pProject(project) {
    // The file stays open for the object's life, and every later read seeks in it through ReadAt.
    m_pFile = std::fopen(path.c_str(), "rb");
    if (!m_pFile) {
        Report("Can't open file \"AllCard.bin\"");
        return;
    }
    if (std::fseek(m_pFile, 0, SEEK_END) == 0)
        m_lFileSize = std::ftell(m_pFile);
    // Each UTF-16 unit of the card name is cut to its low byte. Copying stops at the terminator or
    // one byte before the end of m_szCardName, leaving room for a terminator.
    for (std::size_t i = 0; cardName && cardName[i] && i < sizeof m_szCardName - 1; ++i)
        m_szCardName[i] = static_cast<char>(cardName[i]);
    // Records already taken from a partly read card are dropped, so lookups find nothing rather
    // than a partial list.
    if (!GetCardInfo()) {
        m_Records.clear();
        Report("Read file \"AllCard.bin\" error!");
    }
}

CKTAllCards::~CKTAllCards() {
    if (m_pFile)
        std::fclose(m_pFile);
}

void CKTAllCards::Report(const char* text) {
    // The message proc runs first, then a disconnect command is posted, not sent, to the main
    // window when the project has one.
    g_message.load()(text);
    if (m_pProject && m_pProject->GetMainWindowHandle())
        plat::PostMessageW(m_pProject->GetMainWindowHandle(), plat::WM_COMMAND, ID_DISCONNECT, 0);
}

bool CKTAllCards::ReadAt(DWORD offset, void* out, std::size_t n) {
    // Comparing n with size - offset, not offset + n with size, cannot wrap. With size 100, offset
    // 96 and n 8, the read is refused because 8 > 4.
    if (!m_pFile || offset > static_cast<unsigned long>(m_lFileSize) ||
        n > static_cast<unsigned long>(m_lFileSize) - offset)
        return false;
    return std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, n, m_pFile) == n;
}

bool CKTAllCards::GetCardInfo() {
    BYTE head[4];
    if (!ReadAt(0, head, 4))
        return false;
    const DWORD entries = KTGetU32(head);
    if (entries == 0 || entries > kMaxDirEntries)
        return false;
    for (DWORD n = 0; n < entries; ++n) {
        BYTE entry[kDirEntryBytes];
        if (!ReadAt(16 + n * kDirEntryBytes, entry, sizeof entry))
            return false;
        char name[28] = {};
        // Only the first 27 bytes of an entry's name count. The 28th byte of name stays 0, so a
        // name filling all 27 still compares.
        std::memcpy(name, entry, 27); // at most 27 characters count
        if (std::strncmp(name, m_szCardName, 27) != 0)
            continue;
        // A match counts only when another entry follows it.
        if (n + 1 >= entries)
            return false;
        BYTE next[kDirEntryBytes];
        if (!ReadAt(16 + (n + 1) * kDirEntryBytes, next, sizeof next))
            return false;
        // A card's records run from its entry's first index up to the next entry's. For example,
        // 10 and 14 give four records.
        const DWORD first = KTGetU32(entry + 28);
        const DWORD end = KTGetU32(next + 28);
        if (end < first || end - first > kMaxDirEntries)
            return false;
        m_dwFirstRecord = first;
        m_dwRecordCount = end - first;
        // Records follow the directory. With 3 entries, a match at n = 1 and first = 10, they
        // start at 16 + 96 + (10 + 5) x 32 = 592.
        const unsigned long long at = 16ull + 32ull * entries + (first + 5ull * n) * kRecordBytes;
        for (DWORD i = 0; i < m_dwRecordCount; ++i) {
            BYTE r[kRecordBytes];
            const unsigned long long offset = at + 1ull * i * kRecordBytes;
            // The 64-bit offset is checked against 32 bits before the cast, so a large first index
            // cannot wrap to a small offset.
            if (offset > 0xFFFFFFFFull || !ReadAt(static_cast<DWORD>(offset), r, sizeof r))
                return false;
            // Of each 32-byte record only the first 18 bytes are read: the ID at 0, then four u32
            // table addresses.
            tagCardDictInfoMng info;
            info.m_wDictID = KTGetU16(r);
            info.m_dwTagRuleAddr = KTGetU32(r + 2);
            info.m_dwExtAttrAddr = KTGetU32(r + 6);
            info.m_dwWaiziAddr = KTGetU32(r + 10);
            info.m_dwCodeTypeAddr = KTGetU32(r + 14);
            m_Records.push_back(info);
        }
        return true;
    }
    return false;
}

const tagCardDictInfoMng* CKTAllCards::GetDictInfo(WORD dictID) const {
    // Linear scan for the first record with the ID. The pointer stays valid only while m_Records
    // is not changed.
    for (const tagCardDictInfoMng& r : m_Records) {
        if (r.m_wDictID == dictID)
            return &r;
    }
    return nullptr;
}

WORD CKTAllCards::GetCodeType(WORD fileNo, WORD code, BYTE out[8]) {
    // Without a project the ID 0xFFFF is used, which finds a record only if one carries that ID.
    return GetCodeTypeByDict(m_pProject ? m_pProject->FileNo2ID(fileNo) : 0xFFFF, code, out);
}

WORD CKTAllCards::GetCodeTypeByDict(WORD dictID, WORD code, BYTE out[8]) {
    if (code >= 0xFF00 || code == 0)
        return 0xFFFF;
    const tagCardDictInfoMng* d = GetDictInfo(code < 0x3000 ? kSharedDict : dictID);
    if (!d)
        return 0xFFFF;
    BYTE head[8];
    if (!ReadAt(d->m_dwCodeTypeAddr, head, sizeof head))
        return 0xFFFF;
    DWORD index = 0;
    if (!TableIndex(code, KTGetU16(head + 6), index))
        return 0xFFFF;
    // Records are 8 bytes after a 12-byte header. Code 0x3002 in a non-shared dictionary reads 8
    // bytes at the table address + 12 + 16.
    const unsigned long long at = d->m_dwCodeTypeAddr + 12ull + 8ull * index;
    if (at > 0xFFFFFFFFull || !ReadAt(static_cast<DWORD>(at), out, 8))
        return 0xFFFF;
    return 0;
}

WORD CKTAllCards::GetCodeExtAttr(WORD fileNo, WORD code, BYTE out[16]) {
    return GetCodeExtAttrByDict(m_pProject ? m_pProject->FileNo2ID(fileNo) : 0xFFFF, code, out);
}

WORD CKTAllCards::GetCodeExtAttrByDict(WORD dictID, WORD code, BYTE out[16]) {
    if ((code >> 8) == 0xFF || code == 0 || !out)
        return 0xFFFF;
    const tagCardDictInfoMng* d = GetDictInfo(code < 0x3000 ? kSharedDict : dictID);
    if (!d)
        return 0xFFFF;
    BYTE head[12];
    if (!ReadAt(d->m_dwExtAttrAddr, head, sizeof head))
        return 0xFFFF;
    const WORD width = KTGetU16(head + 4); // in nibbles
    DWORD index = 0;
    if (!TableIndex(code, KTGetU16(head + 6), index))
        return 0xFFFF;
    // The width counts nibbles, so the output size rounds up. A width needing more than
    // kExtAttrRecordBytes is refused before out is written.
    const std::size_t bytes = (width + 1u) / 2u;
    if (bytes > kExtAttrRecordBytes)
        return 0xFFFF;
    // Record i starts at nibble i x width; the high nibble of a byte comes first.
    const unsigned long long nibble = 1ull * index * width;
    const unsigned long long start = d->m_dwExtAttrAddr + 12ull + nibble / 2;
    BYTE raw[17] = {};
    // Example: width 5 and index 3 give nibble 15, so start is the table address + 12 + 7. need =
    // (1 + 5 + 1) / 2 = 3 bytes, and the record sits at nibble positions 1-5 of raw.
    const std::size_t need = (nibble % 2 + width + 1) / 2;
    if (start > 0xFFFFFFFFull || !ReadAt(static_cast<DWORD>(start), raw, need))
        return 0xFFFF;
    std::memset(out, 0, bytes);
    // Nibbles are repacked from position 0 of out, so an odd-aligned record comes out
    // left-aligned. With an odd width the last byte's low nibble stays 0 from the memset.
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = nibble % 2 + i;
        const BYTE nib = (at % 2 == 0) ? raw[at / 2] >> 4 : raw[at / 2] & 0x0F;
        out[i / 2] |= (i % 2 == 0) ? static_cast<BYTE>(nib << 4) : nib;
    }
    return 0;
}

std::vector<TKTWaiziRow> CKTAllCards::ReadWaiziTable(WORD dictID) {
    std::vector<TKTWaiziRow> rows;
    const tagCardDictInfoMng* d =
        GetDictInfo(dictID == 4101 || dictID == 4109 ? kSharedDict : dictID);
    if (!d)
        return rows;
    BYTE head[12];
    if (!ReadAt(d->m_dwWaiziAddr, head, sizeof head))
        return rows;
    const DWORD count = KTGetU32(head);
    const WORD pairWidth = KTGetU16(head + 4);
    if (count == 0 || pairWidth < 4)
        return rows;
    // A row is a 4-nibble code and perRecord 5-nibble values; pairWidth 14 gives two values and
    // 14-nibble rows. When pairWidth - 4 is not a multiple of 5, rows are packed by 4 + 5 x
    // perRecord nibbles, not by pairWidth.
    const DWORD perRecord = (pairWidth - 4u) / 5u;
    const unsigned long long nibbles = count * (4ull + 5ull * perRecord);
    // The size is checked before the buffer is allocated, so a damaged count cannot request more
    // memory than the file holds. ReadAt then refuses anything past the end.
    if (nibbles / 2 > static_cast<unsigned long long>(m_lFileSize))
        return rows;
    std::vector<BYTE> data((nibbles + 1) / 2);
    if (!ReadAt(d->m_dwWaiziAddr + 12, data.data(), data.size()))
        return rows;
    std::size_t at = 0;
    // nib yields the high nibble of a byte before its low one, and take joins n nibbles, most
    // significant first.
    auto nib = [&]() -> DWORD {
        const BYTE b = data[at / 2];
        const DWORD v = at % 2 == 0 ? b >> 4 : b & 0x0F;
        ++at;
        return v;
    };
    auto take = [&](int n) {
        DWORD v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 4) | nib();
        return v;
    };
    for (DWORD r = 0; r < count; ++r) {
        TKTWaiziRow row;
        row.m_wCode = static_cast<WORD>(take(4));
        for (DWORD u = 0; u < perRecord; ++u)
            row.m_Unicode.push_back(take(5));
        rows.push_back(std::move(row));
    }
    return rows;
}

void CKTAllCards::ReadWaizi2UCTbl(WORD fileNo, CMngMapCode* map) {
    // A map marked read is left as it is. m_bRead is set before reading, so a failed or empty
    // table is not read again.
    if (!map || map->m_bRead)
        return;
    map->Clear();
    map->m_bRead = 1;
    // Without a project, fileNo is used as the dictionary ID directly.
    const WORD id = m_pProject ? m_pProject->FileNo2ID(fileNo) : fileNo;
    const std::vector<TKTWaiziRow> rows = ReadWaiziTable(id);
    if (rows.empty())
        return;
    const tagCardDictInfoMng* d = GetDictInfo(id == 4101 || id == 4109 ? kSharedDict : id);
    BYTE head[12];
    if (!d || !ReadAt(d->m_dwWaiziAddr, head, sizeof head))
        return;
    // The header is read again for the record width, since ReadWaiziTable returns only the rows.
    map->m_wRecordBytes = KTGetU16(head + 4);
    if (!map->SetItemCount(static_cast<DWORD>(rows.size())))
        return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CMapCodeItem& item = map->m_pItems[i];
        item.m_wCode = rows[i].m_wCode;
        if (!item.SetCodeCount(static_cast<int>(rows[i].m_Unicode.size()))) {
            // If one item cannot get space, the whole map is emptied, so it never holds part of
            // the table.
            map->SetItemCount(0);
            return;
        }
        for (std::size_t u = 0; u < rows[i].m_Unicode.size(); ++u) {
            // Bits above 16 go to m_bFlag and the low 16 to m_wCode. For example, 0x1F600 gives
            // flag 1 and code 0xF600.
            item.m_pCodes[u].m_bFlag = static_cast<BYTE>(rows[i].m_Unicode[u] >> 16);
            item.m_pCodes[u].m_wCode = static_cast<WORD>(rows[i].m_Unicode[u]);
        }
    }
}

int CKTAllCards::GetTagRuleInfo(TKTCardTagRuleInfo* info, WORD dictID) {
    if (!info)
        return 0;
    *info = TKTCardTagRuleInfo{};
    // The file number and loaded flag are set before reading, so a failed read still leaves them
    // with empty tables.
    info->wFileNo = m_pProject ? m_pProject->FileID2No(dictID) : 0xFFFF;
    info->bLoaded = 1;
    const tagCardDictInfoMng* d = GetDictInfo(dictID);
    return d && ReadTagRuleInfo(d->m_dwTagRuleAddr, *info) ? 1 : 0;
}

bool CKTAllCards::ReadTagRuleInfo(DWORD offset, TKTCardTagRuleInfo& out) {
    // A cursor over the file: every read is bounded by the file's length, so a count that
    // runs past the end fails the read instead of growing a table from nothing.
    unsigned long long at = offset;
    // ok is sticky: after a failed read, bytes reads nothing more, word yields 0 and words an
    // empty list. Every later count is then 0 and every loop ends.
    bool ok = true;
    auto bytes = [&](void* to, std::size_t n) {
        ok = ok && at + n <= 0xFFFFFFFFull && ReadAt(static_cast<DWORD>(at), to, n);
        at += n;
        return ok;
    };
    auto word = [&]() {
        BYTE b[2] = {};
        bytes(b, 2);
        return KTGetU16(b);
    };
    auto words = [&](std::size_t n) {
        std::vector<WORD> v;
        std::vector<BYTE> b(2 * n);
        if (n && bytes(b.data(), b.size()))
            for (std::size_t i = 0; i < n; ++i)
                v.push_back(KTGetU16(&b[2 * i]));
        return v;
    };
    // A list is a count word followed by that many words.
    auto list = [&]() { return words(word()); };

    const WORD tags = word();
    // Tag codes and tag rules each hold one word per tag.
    out.TagCodes = words(tags);
    out.TagRules = words(tags);
    const WORD rules = word();
    for (WORD i = 0; ok && i < rules; ++i) {
        // Each rule is 22 bytes: domain, u32 attribute, six words and a u32 reserved field.
        BYTE r[22];
        if (!bytes(r, sizeof r))
            break;
        TKTCardTagRule rule;
        rule.wDomain = KTGetU16(r);
        rule.dwAttr = KTGetU32(r + 2);
        for (int k = 0; k < 6; ++k)
            rule.wWords[k] = KTGetU16(r + 6 + 2 * k);
        rule.dwReserved = KTGetU32(r + 18);
        out.Rules.push_back(rule);
    }
    const WORD tables = word();
    for (WORD i = 0; ok && i < tables; ++i)
        out.ListTables.push_back(words(tags));
    for (auto& l : out.WordLists)
        l = list();
    const WORD heights = word();
    for (WORD i = 0; ok && i < heights; ++i) {
        out.FontHeights.push_back(word());
        // Each font table has as many words as the first word list.
        out.FontTables.push_back(words(out.WordLists[0].size()));
    }
    out.LastList = list();
    const WORD strings = word();
    // The four unused bytes are present only when there is at least one string.
    if (strings) {
        BYTE unused[4];
        bytes(unused, sizeof unused);
    }
    for (WORD i = 0; ok && i < strings; ++i) {
        std::array<WORD, KT_CONSTSTR_WORDS> rec{};
        std::size_t n = 0;
        // The first word holds flags. Each set bit from 0x8000 down to 0x0800 adds one word, so at
        // most six words precede a string.
        const WORD flags = rec[n++] = word();
        for (WORD bit = 0x8000; bit >= 0x0800; bit >>= 1)
            if (flags & bit)
                rec[n++] = word();
        if (flags & 0x0400) {
            // The string up to and including its 0; a record holds at most 128 words.
            WORD unit;
            // Every unit, including the terminating 0, is stored. A string that would overflow the
            // record fails the whole read.
            do {
                unit = word();
                if (n == rec.size())
                    ok = false;
                else
                    rec[n++] = unit;
            } while (ok && unit != 0);
        }
        out.ConstStrings.push_back(rec);
    }
    // On failure every table is dropped, but the file number and loaded flag that GetTagRuleInfo
    // set are kept.
    if (!ok) {
        const WORD fileNo = out.wFileNo;
        const BYTE loaded = out.bLoaded;
        out = TKTCardTagRuleInfo{};
        out.wFileNo = fileNo;
        out.bLoaded = loaded;
    }
    return ok;
}
