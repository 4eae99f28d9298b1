// The bitmap font archive reader (CFontArchive) and its decoders.
//
// Decoders. Three compressed schemes share one prefix code of "word numbers"
// read from a nibble stream: the first nibble n picks a class by the pack
// header's limits L0 < L1 < L2 < L3; class 0 is n itself, class k (1-4)
// takes k more nibbles (1, 2, 3, 4) and subtracts the class base Bk. A word
// number selects a dictionary entry {count, value}; the value is written
// count times. Byte runs (head types 1 and 3) have byte-wide entries, nibble
// runs (types 5 and 9) nibble-wide ones and are followed by a row delta: each
// row was stored XORed with the row above, so decoding XORs top to bottom.
// Packed bytes (type 6) need no dictionary: a control byte announces a fill
// run or a literal run. Every decoder stops at the end of its output and at
// the end of its input window, so corrupt data gives a wrong glyph, never a
// write out of bounds or an endless loop.
//
// Lookups. A glyph request walks: font set and entrance file, package head,
// glyph index, size record, face (with its fallbacks), head index, font head,
// decoding. The font-head cache remembers the result of the walk for 1024
// requests (hash of 4096 buckets, entries reused first-in first-out).
#include "KTCommon/FontArchive.h"

#include "KTCommon/DataMng.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"

#include <algorithm>
#include <cstring>

using namespace ktfont;

// ---------------------------------------------------------------------------
// Host over the engine

DWORD CProjectFontArchiveHost::ReadUnit(WORD fileNo, DWORD address, void* buffer, DWORD length) {
    // Zeroing the whole buffer first means bytes past the end of the file read as zero. The return
    // value is the part that lies inside the file. For example, with a size of 100, address 90 and
    // length 32, it returns 10 and bytes 10 to 31 stay zero. An address at or past the end, or a
    // zero length, returns 0 with the buffer still cleared.
    std::memset(buffer, 0, length);
    const DWORD size = GetFileSize(fileNo);
    if (address >= size || length == 0)
        return 0;
    // The length is clamped to the file, so the count returned is the clamped one and never more
    // than `length`.
    const DWORD inside = std::min<DWORD>(length, size - address);
    m_pProject->NC_SetAddr(fileNo, address);
    m_pProject->NC_ReadEx(fileNo, buffer, inside);
    return inside;
}

DWORD CProjectFontArchiveHost::GetFileSize(WORD fileNo) {
    // A missing project or cache, NO_FILE, a number past the cache's file total, or a missing unit
    // all report size 0. Callers treat 0 as "no such file".
    CKTFileCache* cache = m_pProject ? m_pProject->GetFileCacheApp() : nullptr;
    if (!cache || fileNo == NO_FILE || fileNo >= cache->GetFileTotal())
        return 0;
    TNCFileUnit* unit = cache->GetFileUnit(fileNo);
    if (!unit)
        return 0;
    // The opening step comes before the size is loaded, so the size returned is read after the
    // open was asked for.
    if (unit->m_wNeedOpen.load())
        m_pProject->NC_SetAddr(fileNo, 0); // a card file opens on its first read
    return unit->m_dwSize.load();
}

DWORD CProjectFontArchiveHost::GetFontAddr(WORD fileNo) {
    // A file of size zero gets ABSENT_OFFSET without asking the data manager. Calling GetFileSize
    // first also performs its opening step for a card file.
    if (GetFileSize(fileNo) == 0)
        return ABSENT_OFFSET;
    return m_pProject->GetDataMng()->GetFontAddr(fileNo);
}

WORD CProjectFontArchiveHost::FileID2No(WORD fileID) {
    return m_pProject->FileID2No(fileID);
}
int CProjectFontArchiveHost::ExistSDCard() {
    return m_pProject->ExistSDCard();
}
// NO_FILE answers 0 here without asking the project. IsUserCustomFileNo below does the same.
int CProjectFontArchiveHost::IsCardFileNo(WORD fileNo) {
    return fileNo == NO_FILE ? 0 : m_pProject->IsCardFileNo(fileNo);
}
int CProjectFontArchiveHost::IsUserCustomFileNo(WORD fileNo) {
    return fileNo == NO_FILE ? 0 : m_pProject->IsUserCustomFileNo(fileNo);
}

// ---------------------------------------------------------------------------
// Host over memory

std::uint64_t CMemoryFontArchiveHost::ReadsOf(WORD fileNo) const {
    // The read counters are a short list searched linearly. A file that was never read reports 0.
    for (const auto& [no, n] : m_reads)
        if (no == fileNo)
            return n;
    return 0;
}

DWORD CMemoryFontArchiveHost::ReadUnit(WORD fileNo, DWORD address, void* buffer, DWORD length) {
    // Every call is counted, including calls for unknown files and calls past the end. A file's
    // counter is created on its first read.
    auto it = std::find_if(m_reads.begin(), m_reads.end(),
                           [&](const auto& r) { return r.first == fileNo; });
    if (it == m_reads.end())
        m_reads.push_back({fileNo, 1});
    else
        ++it->second;
    // This keeps the engine host's contract: zero-fill the buffer, copy the part inside the file,
    // and return the number of bytes copied.
    std::memset(buffer, 0, length);
    if (fileNo >= m_files.size())
        return 0;
    const std::vector<BYTE>& f = m_files[fileNo].bytes;
    if (address >= f.size())
        return 0;
    const DWORD n = DWORD(std::min<std::size_t>(length, f.size() - address));
    std::memcpy(buffer, f.data() + address, n);
    return n;
}

DWORD CMemoryFontArchiveHost::GetFileSize(WORD fileNo) {
    // An unknown file number reports size 0, and GetFontAddr below reports ABSENT_OFFSET for it,
    // the same answers the engine host gives for a missing file.
    return fileNo < m_files.size() ? DWORD(m_files[fileNo].bytes.size()) : 0;
}

DWORD CMemoryFontArchiveHost::GetFontAddr(WORD fileNo) {
    return fileNo < m_files.size() ? m_files[fileNo].fontAddr : ABSENT_OFFSET;
}

WORD CMemoryFontArchiveHost::FileID2No(WORD fileID) {
    // The first file whose ID matches wins. An ID that no file carries gives NO_FILE.
    for (std::size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i].fileID == fileID)
            return WORD(i);
    return NO_FILE;
}

int CMemoryFontArchiveHost::IsCardFileNo(WORD fileNo) {
    return fileNo < m_files.size() && m_files[fileNo].card ? 1 : 0;
}

int CMemoryFontArchiveHost::IsUserCustomFileNo(WORD fileNo) {
    return fileNo < m_files.size() && m_files[fileNo].userCustom ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Decoders

namespace ktfont {

// The position counts nibbles from the start of the data. `startLow` begins at the low nibble of
// the first byte. `m_nAvail` equal to the whole length makes all of the data one window.
// `m_nStart` keeps the starting nibble.
CNibbleSource::CNibbleSource(const BYTE* data, std::size_t bytes, bool startLow)
    : m_pData(data), m_nAvail(bytes), m_nEnd(bytes), m_nPos(startLow ? 1 : 0), m_nStart(m_nPos) {}

// A plain source has all its data at hand, so asking for a byte outside the window ends the
// stream. CUnitNibbles overrides this to read another window.
bool CNibbleSource::Refill(std::size_t) {
    return false;
}

// The result is 0 to 15, or -1 at the end of the stream or when no refill is possible. Byte index
// = position / 2; even positions give the high nibble. For example, position 3 reads the low
// nibble of byte 1. The position advances only when a nibble is returned.
int CNibbleSource::Next() {
    const std::size_t byte = m_nPos >> 1;
    if (byte >= m_nEnd)
        return -1;
    // Only bytes outside the current window trigger a refill, and the refill is positioned at the
    // byte that is needed.
    if (byte < m_nBase || byte >= m_nBase + m_nAvail) {
        if (!Refill(byte))
            return -1;
    }
    const BYTE b = m_pData[byte - m_nBase];
    const int v = (m_nPos & 1) ? (b & 0x0F) : (b >> 4);
    ++m_nPos;
    return v;
}

// The high nibble comes first. If the second nibble is missing the result is -1, but the first
// nibble has already been consumed.
int CNibbleSource::NextByte() {
    const int hi = Next();
    if (hi < 0)
        return -1;
    const int lo = Next();
    return lo < 0 ? -1 : (hi << 4 | lo);
}

// The first nibble n picks the class: class 0 when n < limit 0, class 1 when n < limit 1, class 2
// when n < limit 2, class 3 when n < limit 3, and class 4 otherwise. Classes 1 to 4 read 1, 2, 3
// or 4 more nibbles, join them after n, and subtract that class's base. For example, n = 9 with
// limits 8 and 12 reads one nibble, 3, giving 0x93 = 147; a base of 128 then yields word 19.
long GetWordNo(CNibbleSource& in, const tagPackInfo& pack) {
    const int n = in.Next();
    if (n < 0)
        return -1;
    std::int64_t code;
    std::int64_t base;
    // A class-0 word is the nibble itself, with no base subtracted.
    if (DWORD(n) < pack.m_dwLimit[0])
        return n;
    if (DWORD(n) < pack.m_dwLimit[1]) {
        const int a = in.Next();
        if (a < 0)
            return -1;
        code = std::int64_t(n) << 4 | a;
        base = pack.m_dwBase[1];
    } else if (DWORD(n) < pack.m_dwLimit[2]) {
        const int b = in.NextByte();
        if (b < 0)
            return -1;
        code = std::int64_t(n) << 8 | b;
        base = pack.m_dwBase[2];
    } else if (DWORD(n) < pack.m_dwLimit[3]) {
        const int b = in.NextByte();
        // A failed read is passed on as -1 so that no further nibble is taken after it.
        const int a = b < 0 ? -1 : in.Next();
        if (a < 0)
            return -1;
        code = std::int64_t(n) << 12 | std::int64_t(b) << 4 | a;
        base = pack.m_dwBase[3];
    } else {
        const int b1 = in.NextByte();
        const int b2 = b1 < 0 ? -1 : in.NextByte();
        if (b2 < 0)
            return -1;
        code = std::int64_t(n) << 16 | std::int64_t(b1) << 8 | b2;
        base = pack.m_dwBase[4];
    }
    // A negative result, or one above 0x7FFFFFFF, becomes -1. The decoders' single `word < 0` test
    // therefore also rejects codes below their class base.
    const std::int64_t word = code - base;
    return word < 0 || word > 0x7FFFFFFF ? -1 : long(word);
}

std::size_t DecodeByteRuns(CNibbleSource& in, const tagPackInfo& pack, const BYTE* dict,
                           std::size_t dictBytes, BYTE* out, std::size_t outLen) {
    // Counts are 1 to 4 little-endian bytes and values are 1 or 2 bytes; any other header returns
    // 0 bytes written.
    const std::size_t h = pack.m_bCountWidth, g = pack.m_bValueWidth;
    if (h < 1 || h > 4 || (g != 1 && g != 2))
        return 0;
    const std::size_t entry = h + g;
    // The usable entries are limited both by the header's count and by how many whole entries the
    // dictionary bytes hold, so an index never reads past the dictionary.
    const std::size_t entries = std::min<std::size_t>(pack.m_dwEntries, dictBytes / entry);
    std::size_t done = 0;
    // Each pass consumes at least one nibble or stops. A zero count writes nothing but still moves
    // on, so the loop ends at the end of the output, at the end of the input, or at an invalid
    // word.
    while (done < outLen) {
        const long word = GetWordNo(in, pack);
        if (word < 0 || std::size_t(word) >= entries)
            break;
        const BYTE* e = dict + std::size_t(word) * entry;
        std::size_t count = GetLEn(e, int(h));
        // For example, with h = 2 and g = 1, the entry {0x05, 0x00, 0xFF} writes five bytes of
        // 0xFF, clipped to the room left.
        if (g == 1) {
            count = std::min(count, outLen - done);
            std::memset(out + done, e[h], count);
            done += count;
        } else {
            // Two-byte values are written as pairs, the second value byte first, `count` times. A
            // pair may be cut off at the end of the output.
            for (std::size_t i = 0; i < count && done < outLen; ++i) {
                out[done++] = e[h + 1];
                if (done < outLen)
                    out[done++] = e[h];
            }
        }
    }
    return done;
}

namespace {
/// n nibbles of a dictionary, most significant first, starting at nibble `at`.
DWORD DictNibbles(const BYTE* dict, std::size_t at, std::size_t n) {
    // Nibbles are read most significant first, the high nibble of each byte first. For example,
    // dictionary bytes 0x12 0x34 with at = 1 and n = 2 give 0x23.
    DWORD v = 0;
    for (std::size_t i = 0; i < n; ++i, ++at) {
        const BYTE b = dict[at >> 1];
        v = v << 4 | ((at & 1) ? (b & 0x0F) : (b >> 4));
    }
    return v;
}
} // namespace

std::size_t DecodeNibbleRuns(CNibbleSource& in, const tagPackInfo& pack, const BYTE* dict,
                             std::size_t dictBytes, BYTE* out, std::size_t outLen) {
    const std::size_t h = pack.m_bCountWidth, g = pack.m_bValueWidth;
    // Counts and values are 1 to 8 nibbles each, so a count can reach 32 bits; any other header
    // returns 0 bytes written.
    if (h < 1 || h > 8 || g < 1 || g > 8)
        return 0;
    const std::size_t entry = h + g;
    // Entries here are measured in nibbles, so the dictionary holds `dictBytes * 2 / entry` whole
    // entries.
    const std::size_t entries = std::min<std::size_t>(pack.m_dwEntries, dictBytes * 2 / entry);
    std::size_t done = 0;
    while (done < outLen) {
        const long word = GetWordNo(in, pack);
        if (word < 0 || std::size_t(word) >= entries)
            break;
        const std::size_t at = std::size_t(word) * entry;
        const std::size_t count = std::min<std::size_t>(DictNibbles(dict, at, h), outLen - done);
        // Only the low 8 bits of the value are written, as whole bytes, `count` times.
        std::memset(out + done, BYTE(DictNibbles(dict, at + h, g)), count);
        done += count;
    }
    return done;
}

void ApplyRowDelta(BYTE* rows, std::size_t pitch, std::size_t height) {
    // Going top to bottom XORs each row with the row above it after that row has already been
    // restored. Going the other way would use rows that are still encoded. For example, stored
    // rows 0x0F, 0x0F, 0x00 become 0x0F, 0x00, 0x00. A height of 0 or 1 changes nothing.
    for (std::size_t y = 1; y < height; ++y) {
        BYTE* row = rows + y * pitch;
        const BYTE* above = row - pitch;
        for (std::size_t x = 0; x < pitch; ++x)
            row[x] ^= above[x];
    }
}

std::size_t DecodePackedBytes(const BYTE* in, std::size_t inLen, BYTE* out, std::size_t outLen) {
    std::size_t i = 0, done = 0;
    while (done < outLen && i < inLen) {
        const BYTE c = in[i++];
        // A control byte of 0x80 or more starts a fill run of `c & 0x7F` copies of the next byte.
        // For example, 0x83 0xAA gives AA AA AA. For 0x80 itself, the count follows the fill byte
        // as two little-endian bytes.
        if (c >= 0x80) {
            if (i >= inLen)
                break;
            const BYTE fill = in[i++];
            std::size_t count = c & 0x7F;
            if (c == 0x80) {
                // A control byte whose fill byte or long count lies past the input stops decoding,
                // rather than reading outside the input.
                if (i + 2 > inLen)
                    break;
                count = GetLE16(in + i);
                i += 2;
            }
            count = std::min(count, outLen - done);
            std::memset(out + done, fill, count);
            done += count;
        } else {
            // A control byte below 0x80 is a literal run of that many bytes. For example, 0x02
            // 0x11 0x22 gives 11 22. A control byte of 0 takes its length from the next two
            // little-endian bytes.
            std::size_t count = c;
            if (c == 0) {
                if (i + 2 > inLen)
                    break;
                count = GetLE16(in + i);
                i += 2;
            }
            // The literal is clipped to both the output room and the input left, so a long count
            // at the end of a truncated glyph copies only what is there.
            count = std::min({count, outLen - done, inLen - i});
            std::memcpy(out + done, in + i, count);
            done += count;
            i += count;
        }
    }
    return done;
}

// The widths of the limit and base tables are 1 to 4 bytes. The limit table (n entries) and the
// base table (n entries) must lie within the PACK_HEADER_READ bytes read. Zeroed input fails these
// checks.
bool ParsePackInfo(const BYTE* b, DWORD at, tagPackInfo* out) {
    tagPackInfo p;
    p.m_bLimitWidth = b[PK_LIMIT_WIDTH];
    p.m_bCount = b[PK_COUNT];
    p.m_bBaseWidth = b[PK_BASE_WIDTH];
    p.m_bCountWidth = b[PK_COUNT_WIDTH];
    p.m_dwEntries = GetLE32(b + PK_ENTRIES);
    p.m_bValueWidth = b[PK_VALUE_WIDTH];
    const int w1 = p.m_bLimitWidth, w2 = p.m_bBaseWidth, n = p.m_bCount;
    if (w1 < 1 || w1 > 4 || w2 < 1 || w2 > 4 || n < 1 ||
        PK_TABLES + std::size_t(n) * std::size_t(w1 + w2) > PACK_HEADER_READ)
        return false;
    // At most 4 limits and 5 bases are kept. When n is smaller, the rest keep the values
    // tagPackInfo starts with.
    for (int i = 0; i < 4 && i < n; ++i)
        p.m_dwLimit[i] = GetLEn(b + PK_TABLES + std::size_t(i) * w1, w1);
    const BYTE* bases = b + PK_TABLES + std::size_t(n) * w1;
    for (int i = 0; i < 5 && i < n; ++i)
        p.m_dwBase[i] = GetLEn(bases + std::size_t(i) * w2, w2);
    // The dictionary begins right after the two tables. For example, w1 = 2, w2 = 2 and n = 5
    // place it PK_TABLES + 20 bytes after the pack header. `*out` is written only when every check
    // passes.
    const DWORD tables = DWORD(PK_TABLES + std::size_t(n) * std::size_t(w1 + w2));
    if (at > 0xFFFFFFFF - tables)
        return false;
    p.m_dwDict = at + tables;
    *out = p;
    return true;
}

long RangeIndex(const TFontPackageHead& head, WORD code, bool rangeOneOnly, bool rangeThreeAlways) {
    // Ranges are scanned in order and the first match wins. A range counts when its flag is
    // non-zero, or, for range 2, when `rangeThreeAlways` is set. For example, first 0x100, base 50
    // and code 0x105 give index 55.
    for (int r = 0; r < (rangeOneOnly ? 1 : RANGE_COUNT); ++r) {
        const bool present = head.m_wRangeFlag[r] != 0 || (r == 2 && rangeThreeAlways);
        if (present && code >= head.m_wRangeFirst[r] && code <= head.m_wRangeLast[r])
            return long(code - head.m_wRangeFirst[r]) + head.m_wRangeBase[r];
    }
    return -1;
}

} // namespace ktfont

// ---------------------------------------------------------------------------
// Caches

/// A fixed LRU cache of blocks by key (tagCacheIdxTblMng).
struct CFontArchive::TLruCache {
    // Keys are linked from oldest to newest through `m_older` and `m_newer`, and `m_block` gives
    // each key its block. NONE marks an empty link, so keys and blocks must stay below 0xFFFF.
    static constexpr WORD NONE = 0xFFFF;
    TLruCache(std::size_t keys, std::size_t blocks, std::size_t blockBytes)
        : m_older(keys), m_newer(keys), m_block(keys), m_owner(blocks), m_nBlocks(blocks),
          m_nBlockBytes(blockBytes), m_data(blocks * blockBytes) {
        Clear();
    }
    void Clear() {
        std::fill(m_older.begin(), m_older.end(), NONE);
        std::fill(m_newer.begin(), m_newer.end(), NONE);
        std::fill(m_block.begin(), m_block.end(), NONE);
        std::fill(m_owner.begin(), m_owner.end(), NONE);
        m_wNewest = m_wOldest = NONE;
        m_nUsed = 0;
    }
    // Detaching a key repairs its neighbours' links, or the list ends when the key was first or
    // last.
    void Unlink(WORD key) {
        const WORD o = m_older[key], n = m_newer[key];
        if (o != NONE)
            m_newer[o] = n;
        else
            m_wOldest = n;
        if (n != NONE)
            m_older[n] = o;
        else
            m_wNewest = o;
        m_older[key] = m_newer[key] = NONE;
    }
    // The key is appended as newest. It must not already be in the list, which is why hits unlink
    // before they call this.
    void MakeNewest(WORD key) {
        m_older[key] = m_wNewest;
        m_newer[key] = NONE;
        if (m_wNewest != NONE)
            m_newer[m_wNewest] = key;
        m_wNewest = key;
        if (m_wOldest == NONE)
            m_wOldest = key;
    }
    /// The block number of a key (GetCacheBlock); fresh when the caller must fill it.
    std::size_t Get(std::size_t keyIndex, bool* fresh) {
        const WORD key = WORD(keyIndex);
        if (m_block[key] != NONE) {
            Unlink(key);
            MakeNewest(key);
            *fresh = false;
            return m_block[key];
        }
        WORD block;
        if (m_nUsed < m_nBlocks) {
            block = WORD(m_nUsed++);
        } else {
            const WORD victim = m_wOldest;
            block = m_block[victim];
            Unlink(victim);
            m_block[victim] = NONE;
        }
        m_block[key] = block;
        m_owner[block] = key;
        MakeNewest(key);
        *fresh = true;
        return block;
    }
    // Blocks lie back to back in one store, `m_nBlockBytes` apart.
    BYTE* Data(std::size_t block) { return m_data.data() + block * m_nBlockBytes; }
    std::size_t Keys() const { return m_block.size(); }

    std::vector<WORD> m_older, m_newer, m_block, m_owner;
    std::size_t m_nBlocks, m_nBlockBytes;
    std::vector<BYTE> m_data;
    WORD m_wNewest = NONE, m_wOldest = NONE;
    std::size_t m_nUsed = 0;
};

/// The font-head cache (FHMng).
struct CFontArchive::THeadCache {
    static constexpr WORD NONE = 0xFFFF;
    // Each entry keeps the result of one head walk. `prev` and `next` link entries of the same
    // bucket both ways, so a reused entry can be unlinked in constant time.
    struct TEntry {
        DWORD addr = 0, key = 0;
        WORD typeHeight = 0, width = 0, next = NONE, prev = NONE;
        BYTE file = 0, fontType = 0;
        bool used = false;
    };
    WORD buckets[kHeadCacheBuckets];
    TEntry entries[kHeadCacheEntries];
    int nextEntry = 0;
    THeadCache() { Clear(); }
    void Clear() {
        std::fill(std::begin(buckets), std::end(buckets), NONE);
        std::fill(std::begin(entries), std::end(entries), TEntry{});
        nextEntry = 0;
    }
    // The key's halves are folded and then its bytes. For example, key 0x00010002 gives s =
    // 0x00010003 and 0x00010103 before the modulo.
    static int Bucket(DWORD key) {
        const DWORD s = key + (key >> 16);
        return int((s + (s >> 8)) % kHeadCacheBuckets);
    }
    // The chain is walked from its head. Add puts new entries first, so a newer entry with the
    // same key is found before an older one.
    const TEntry* Find(DWORD key) const {
        for (WORD e = buckets[Bucket(key)]; e != NONE; e = entries[e].next)
            if (entries[e].key == key)
                return &entries[e];
        return nullptr;
    }
    // Slots are reused in a ring in the order they were filled. A cache hit does not protect an
    // entry from reuse.
    void Add(const TEntry& value) {
        const WORD e = WORD(nextEntry);
        nextEntry = (nextEntry + 1) % kHeadCacheEntries;
        TEntry& slot = entries[e];
        // The reused entry must leave its old bucket's chain before it is relinked, or that chain
        // would lead into the new key's chain.
        if (slot.used) { // unlink the reused entry from its chain
            if (slot.prev != NONE)
                entries[slot.prev].next = slot.next;
            else
                buckets[Bucket(slot.key)] = slot.next;
            if (slot.next != NONE)
                entries[slot.next].prev = slot.prev;
        }
        slot = value;
        slot.used = true;
        const int b = Bucket(value.key);
        slot.prev = NONE;
        slot.next = buckets[b];
        if (slot.next != NONE)
            entries[slot.next].prev = e;
        buckets[b] = e;
    }
};

/// Package head of one file number.
struct CFontArchive::TFileSlot {
    // `read` records that the head was tried even when it failed, so a missing head is not read
    // again until ResetObject. `present` is set only on success.
    bool read = false;
    bool present = false;
    TFontPackageHead head;
};

namespace {
// Cache geometry: keys, blocks, block bytes.
constexpr std::size_t kSizeKeys = CFontArchive::kFileSlots * SIZE_COUNT, kSizeBlocks = 360;
// Index-cache keys are the file number × 48 plus the block. The first 48 blocks of 512 bytes, that
// is 24576 bytes or codes 0 to 12287 of a direct table, can be cached; higher codes are read on
// every lookup.
constexpr std::size_t kIndexBlocksPerFile = 48, kIndexBlockBytes = 512, kIndexBlocks = 200;
constexpr std::size_t kListKeys = CFontArchive::kFileSlots, kListBlocks = 30, kListBytes = 4096;
constexpr std::size_t kFaceBlocks = 4, kFaceBytes = 6144;
// A code list of 2048 two-byte codes is exactly kListBytes (4096), so a cached list always fits
// its block.
constexpr DWORD kFaceCachedRecords = 2048, kListCachedCodes = 2048;
constexpr WORD kStdIDs[3] = {4096, 4107, 4108}, kSDIDs[3] = {4109, 4111, 4110};
constexpr WORD kInterfaceFontID = 4107;
constexpr WORD kFallbackSize5 = 27575, kFallbackCode = 97;
// These index `m_wSlot`. The switches below always give SECONDARY and ICON the same file.
enum { PRIMARY, SECONDARY, ICON, EXTRA };

// Turns an offset relative to `head` into an address. For example, head 0x1000 with offset 0x20
// gives 0x1020. An absent offset, or a sum that would reach ABSENT_OFFSET or wrap, gives
// ABSENT_OFFSET. An offset of 0 gives the head itself, not "absent".
DWORD Absolute(DWORD head, DWORD offset) {
    if (offset == ABSENT_OFFSET || offset > ABSENT_OFFSET - 1 - head)
        return ABSENT_OFFSET;
    return head + offset;
}
int SizeIndexOf(DWORD style) {
    return int(style & FONTSTYLE_SIZE_MASK);
}
// The style code is bits 8 to 15 of the style.
int StyleCodeOf(DWORD style) {
    return int((style >> 8) & 0xFF);
}

/// A nibble stream over a window of a unit file, refilled as decoding moves on.
class CUnitNibbles : public CNibbleSource {
public:
    // The window starts empty, so the first Next calls Refill. `m_nEnd` limits the stream to
    // `bytes`, however far the file goes on.
    CUnitNibbles(IFontArchiveHost* host, WORD file, DWORD address, std::size_t bytes, bool startLow,
                 BYTE* window, std::size_t windowBytes, std::uint64_t* reads)
        : CNibbleSource(window, 0, startLow), m_pHost(host), m_wFile(file), m_dwAddr(address),
          m_pWindow(window), m_nWindow(windowBytes), m_pReads(reads) {
        m_nEnd = bytes;
    }

protected:
    bool Refill(std::size_t byteIndex) override {
        // Each refill reads up to one window starting at the byte needed, and counts the read into
        // the archive's counter. Next only asks for bytes below `m_nEnd`, so `want` is at least 1.
        const std::size_t want = std::min(m_nWindow, m_nEnd - byteIndex);
        if (byteIndex > 0xFFFFFFFFu - m_dwAddr)
            return false;
        ++*m_pReads;
        // The host zero-fills past the end of the file, so a window that is partly past the end
        // decodes as zero nibbles. Only a window starting at or past the end fails.
        if (m_pHost->ReadUnit(m_wFile, DWORD(m_dwAddr + byteIndex), m_pWindow, DWORD(want)) == 0)
            return false;
        m_pData = m_pWindow;
        m_nBase = byteIndex;
        m_nAvail = want;
        return true;
    }

private:
    IFontArchiveHost* m_pHost;
    WORD m_wFile;
    DWORD m_dwAddr;
    BYTE* m_pWindow;
    std::size_t m_nWindow;
    std::uint64_t* m_pReads;
};
} // namespace

// ---------------------------------------------------------------------------
// CFontArchive

CFontArchive::CFontArchive()
    : m_pFiles(new TFileSlot[kFileSlots]),
      m_pSizeCache(new TLruCache(kSizeKeys, kSizeBlocks, SIZE_RECORD_SIZE)),
      m_pIndexCache(
          new TLruCache(kFileSlots * kIndexBlocksPerFile, kIndexBlocks, kIndexBlockBytes)),
      m_pListCache(new TLruCache(kListKeys, kListBlocks, kListBytes)),
      m_pFaceCache(new TLruCache(kSizeKeys, kFaceBlocks, kFaceBytes)), m_pHeads(new THeadCache),
      m_sizeRecords(kSizeBlocks), m_input(kInputBytes), m_oneBit(kOneBitBytes),
      m_fourBit(kFourBitBytes), m_large(kLargeBytes) {
    // Until ResetObject, no set is known and every slot is NO_FILE.
    std::fill(std::begin(m_wStd), std::end(m_wStd), NO_FILE);
    std::fill(std::begin(m_wSD), std::end(m_wSD), NO_FILE);
    std::fill(std::begin(m_wSlot), std::end(m_wSlot), NO_FILE);
}

CFontArchive::~CFontArchive() = default;

// Every cache is keyed by file number, so all of them are emptied when a new host is set.
// `m_bSDCard` is settled before the SD set is resolved, and that set stays NO_FILE without a card.
// The final switch with NO_FILE selects the standard set.
void CFontArchive::ResetObject(IFontArchiveHost* host) {
    m_pHost = host;
    for (int i = 0; i < kFileSlots; ++i)
        m_pFiles[i] = TFileSlot{};
    m_pSizeCache->Clear();
    m_pIndexCache->Clear();
    m_pListCache->Clear();
    m_pFaceCache->Clear();
    // The head cache is made again here because FreeObject releases it.
    if (!m_pHeads)
        m_pHeads.reset(new THeadCache);
    m_pHeads->Clear();
    m_wPackFile = m_wDictFile = NO_FILE;
    m_dwPackAddr = m_dwDictAddr = ABSENT_OFFSET;
    m_dwLargeKey = 0xFFFFFFFF;
    m_nDecodes = m_nReads = 0;
    m_bSDCard = host && host->ExistSDCard() ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        m_wStd[i] = host ? host->FileID2No(kStdIDs[i]) : NO_FILE;
        m_wSD[i] = host && m_bSDCard ? host->FileID2No(kSDIDs[i]) : NO_FILE;
    }
    SwitchFontArchByFileNo(NO_FILE);
}

// Without a host, UsableFile and the requests refuse every file, so ResetObject must come before
// further use. The LRU caches keep their memory.
void CFontArchive::FreeObject() {
    m_pHost = nullptr;
    m_pHeads.reset();
    m_dict.clear();
    m_dict.shrink_to_fit();
    m_wDictFile = NO_FILE;
    m_dwLargeKey = 0xFFFFFFFF;
}

// `fileNo < kFileSlots` also keeps the `m_pFiles` index in range.
bool CFontArchive::UsableFile(WORD fileNo) const {
    return m_pHost && fileNo != NO_FILE && fileNo < kFileSlots;
}

// Every host read is counted in `m_nReads`. The host pointer is used as it is, so callers check it
// first.
DWORD CFontArchive::Read(WORD fileNo, DWORD address, void* buffer, DWORD length) {
    ++m_nReads;
    return m_pHost->ReadUnit(fileNo, address, buffer, length);
}

// Only a read that lies wholly inside the file succeeds, and ABSENT_OFFSET is refused without a
// read.
bool CFontArchive::ReadAll(WORD fileNo, DWORD address, void* buffer, DWORD length) {
    if (address == ABSENT_OFFSET)
        return false;
    return Read(fileNo, address, buffer, length) == length;
}

// ---- font sets ----

void CFontArchive::SwitchFontArchForDisp(WORD fileNo, DWORD style) {
    // The SD set is used only when a card exists and the style does not ask for the standard set.
    // Then the style's SD flag or the file being a card file selects it.
    bool sd = false;
    if (m_bSDCard && !(style & FONTSTYLE_STDSET))
        sd = (style & FONTSTYLE_SDSET) ||
             (m_pHost && fileNo != NO_FILE && m_pHost->IsCardFileNo(fileNo));
    const WORD* set = sd ? m_wSD : m_wStd;
    m_wSlot[PRIMARY] = set[0];
    m_wSlot[SECONDARY] = m_wSlot[ICON] = set[1];
    m_wSlot[EXTRA] = set[2];
}

void CFontArchive::SwitchFontArchByFileNo(WORD fileNo) {
    // Unlike SwitchFontArchForDisp, this looks only at the file. The SD set is taken when its
    // primary file was found and the file is a card file.
    const bool sd =
        m_wSD[0] != NO_FILE && m_pHost && fileNo != NO_FILE && m_pHost->IsCardFileNo(fileNo);
    const WORD* set = sd ? m_wSD : m_wStd;
    m_wSlot[PRIMARY] = set[0];
    m_wSlot[SECONDARY] = m_wSlot[ICON] = set[1];
    m_wSlot[EXTRA] = set[2];
}

// The standard set's primary and secondary files are replaced by the current set's slots, and
// codes 0xE000 to 0xEFFF of the standard secondary file go to the ICON slot. Any other file is its
// own entrance. With the icon style, codes above 0x2FFF and the picture size use the secondary
// slot, and the rest the primary; for example, 0x3000 goes to the secondary slot.
WORD CFontArchive::GetEntranceOfFontArch(WORD fileNo, WORD code, DWORD style) const {
    WORD entrance = fileNo;
    if (fileNo != NO_FILE) {
        if (fileNo == m_wStd[1] && code >= 0xE000 && code <= 0xEFFF)
            entrance = m_wSlot[ICON];
        else if (fileNo == m_wStd[0])
            entrance = m_wSlot[PRIMARY];
        else if (fileNo == m_wStd[1])
            entrance = m_wSlot[SECONDARY];
    }
    if (style & FONTSTYLE_ICON)
        entrance = (code > 0x2FFF || SizeIndexOf(style) == PICTURE_SIZE_INDEX) ? m_wSlot[SECONDARY]
                                                                               : m_wSlot[PRIMARY];
    return entrance;
}

// ---- package head, index, size records ----

const TFontPackageHead* CFontArchive::GetFontPackageHead(WORD fileNo) {
    if (!UsableFile(fileNo))
        return nullptr;
    TFileSlot& slot = m_pFiles[fileNo];
    if (slot.read)
        return slot.present ? &slot.head : nullptr;
    // The slot is marked read before anything is read, so a failed head is not tried again until
    // ResetObject.
    slot.read = true;
    const DWORD item = m_pHost->GetFontAddr(fileNo);
    // The guard keeps `item + PREFACE_HEAD_OFFSET` and the 4 bytes read there within 32 bits.
    if (item == ABSENT_OFFSET || item > ABSENT_OFFSET - PREFACE_HEAD_OFFSET - 4)
        return nullptr;
    // The buffer is sized for the whole head, and the same buffer first takes the 4-byte offset
    // that leads to it.
    BYTE b[PACKAGE_HEAD_SIZE];
    if (!ReadAll(fileNo, item + DWORD(PREFACE_HEAD_OFFSET), b, 4))
        return nullptr;
    const DWORD offset = GetLE32(b);
    const DWORD at = Absolute(item, offset);
    // An offset of 0 means the package has no head. Every table address below is relative to the
    // head and goes through Absolute.
    if (offset == 0 || at == ABSENT_OFFSET || !ReadAll(fileNo, at, b, PACKAGE_HEAD_SIZE))
        return nullptr;
    TFontPackageHead& h = slot.head;
    h.m_dwHead = at;
    h.m_bIndexType = b[PH_INDEX_TYPE];
    h.m_dwDirectTable = Absolute(at, GetLE32(b + PH_DIRECT_TABLE));
    h.m_dwCodeList = Absolute(at, GetLE32(b + PH_CODE_LIST));
    for (int r = 0; r < RANGE_COUNT; ++r) {
        // Each range has a 4-byte pair of first and last codes in one table, and a 4-byte pair of
        // base and flag in another.
        h.m_wRangeFirst[r] = GetLE16(b + PH_RANGE_CODES + 4 * r);
        h.m_wRangeLast[r] = GetLE16(b + PH_RANGE_CODES + 4 * r + 2);
        h.m_wRangeBase[r] = GetLE16(b + PH_RANGE_BASES + 4 * r);
        h.m_wRangeFlag[r] = GetLE16(b + PH_RANGE_BASES + 4 * r + 2);
    }
    h.m_dwSizeTable = Absolute(at, GetLE32(b + PH_SIZE_TABLE));
    h.m_dwExtCharTable = Absolute(at, GetLE32(b + PH_EXTCHAR_TABLE));
    h.m_dwExtAttrTable = Absolute(at, GetLE32(b + PH_EXTATTR_TABLE));
    h.m_dwCodeAttrTable = Absolute(at, GetLE32(b + PH_CODEATTR_TABLE));
    h.m_dwStepIndex = Absolute(at, GetLE32(b + PH_STEP_INDEX));
    h.m_dwStepStrings = Absolute(at, GetLE32(b + PH_STEP_STRINGS));
    h.m_dwUnicodeMap = Absolute(at, GetLE32(b + PH_UNICODE_MAP));
    slot.present = true;
    return &h;
}

long CFontArchive::DirectIndex(WORD fileNo, const TFontPackageHead& head, WORD code) {
    if (head.m_dwDirectTable == ABSENT_OFFSET)
        return -1;
    // The direct table holds one big-endian 2-byte index per code. For example, code 0x1234 (4660)
    // lies at byte 9320, which is block 18, offset 104.
    const DWORD byte = DWORD(code) * 2;
    const DWORD block = byte / kIndexBlockBytes;
    const DWORD at = head.m_dwDirectTable + block * kIndexBlockBytes;
    // An address that wrapped past 32 bits is refused.
    if (at < head.m_dwDirectTable)
        return -1;
    BYTE own[kIndexBlockBytes];
    const BYTE* data = own;
    if (block < kIndexBlocksPerFile) {
        bool fresh = false;
        // A freshly assigned block is filled before its data is used, because it may still hold
        // another key's bytes.
        const std::size_t b = m_pIndexCache->Get(fileNo * kIndexBlocksPerFile + block, &fresh);
        BYTE* cached = m_pIndexCache->Data(b);
        if (fresh)
            Read(fileNo, at, cached, kIndexBlockBytes);
        data = cached;
    } else {
        // Keys hold 48 blocks a file; later blocks are read without the cache.
        Read(fileNo, at, own, kIndexBlockBytes);
    }
    const WORD index = GetBE16(data + byte % kIndexBlockBytes);
    // 0xFFFF in the table means the code has no glyph.
    return index == 0xFFFF ? -1 : long(index);
}

long CFontArchive::CodeListIndex(WORD fileNo, const TFontPackageHead& head, WORD code) {
    // For this index type, range 0's flag field holds the number of codes in the list.
    const DWORD count = head.m_wRangeFlag[0];
    if (head.m_dwCodeList == ABSENT_OFFSET || count == 0)
        return -1;
    BYTE local[kListBytes];
    const BYTE* list = nullptr;
    // A list of up to 2048 codes is cached whole per file. A longer list is read two bytes at a
    // time, once for each step of the search.
    if (count <= kListCachedCodes) {
        bool fresh = false;
        BYTE* cached = m_pListCache->Data(m_pListCache->Get(fileNo, &fresh));
        if (fresh)
            Read(fileNo, head.m_dwCodeList, cached, count * 2);
        list = cached;
    }
    // The bounds are signed so that `hi` can drop to -1 when the code is below the first entry.
    // The list must be sorted ascending.
    long lo = 0, hi = long(count) - 1;
    while (lo <= hi) {
        const long mid = (lo + hi) / 2;
        WORD v;
        if (list) {
            v = GetBE16(list + 2 * mid);
        } else {
            Read(fileNo, head.m_dwCodeList + DWORD(2 * mid), local, 2);
            v = GetBE16(local);
        }
        if (v == code)
            return mid;
        if (v < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

long CFontArchive::GetFontIndex(WORD fileNo, WORD code) {
    const TFontPackageHead* head = GetFontPackageHead(fileNo);
    if (!head)
        return -1;
    // Type 0 uses ranges alone. Type 1 uses the direct table up to range 0's last code. Type 2
    // uses the code list. Type 3 uses the direct table inside range 0 and the other ranges
    // elsewhere. Type 4 sends codes up to 0x2FFF to the code list when it has codes, and the rest
    // to the ranges. Any other type finds nothing.
    switch (head->m_bIndexType) {
    case 0:
        return RangeIndex(*head, code, false, false);
    case 1:
        return code <= head->m_wRangeLast[0] ? DirectIndex(fileNo, *head, code) : -1;
    case 2:
        return CodeListIndex(fileNo, *head, code);
    case 3: {
        if (code >= head->m_wRangeFirst[0] && code <= head->m_wRangeLast[0])
            return DirectIndex(fileNo, *head, code);
        // A copy with range 0 switched off is searched, so the cached package head keeps its
        // flags.
        TFontPackageHead rest = *head;
        rest.m_wRangeFlag[0] = 0;
        return RangeIndex(rest, code, false, true);
    }
    case 4: {
        if (code <= 0x2FFF && head->m_wRangeFlag[0] != 0)
            return CodeListIndex(fileNo, *head, code);
        TFontPackageHead rest = *head;
        rest.m_wRangeFlag[0] = 0;
        return RangeIndex(rest, code, false, false);
    }
    default:
        return -1;
    }
}

const tagOneSizeFontInfo* CFontArchive::GetOneSizeFontInfo(WORD fileNo, int sizeIndex) {
    if (sizeIndex < 0 || sizeIndex >= SIZE_COUNT)
        return nullptr;
    const TFontPackageHead* head = GetFontPackageHead(fileNo);
    if (!head || head->m_dwSizeTable == ABSENT_OFFSET)
        return nullptr;
    bool fresh = false;
    // Records are cached per file and size. The parsed record lives in `m_sizeRecords[block]`, so
    // an eviction rewrites the record behind earlier pointers. Callers that go on to other lookups
    // copy it.
    const std::size_t block = m_pSizeCache->Get(fileNo * SIZE_COUNT + sizeIndex, &fresh);
    tagOneSizeFontInfo& record = m_sizeRecords[block];
    if (!fresh)
        return &record;
    BYTE* b = m_pSizeCache->Data(block);
    const DWORD at = head->m_dwSizeTable + DWORD(SizeRecordOffset(sizeIndex));
    if (at < head->m_dwSizeTable || !ReadAll(fileNo, at, b, SIZE_RECORD_SIZE))
        std::memset(b, 0, SIZE_RECORD_SIZE); // unreadable: no heads
    const DWORD h = head->m_dwHead;
    record = tagOneSizeFontInfo{};
    record.m_bCell = b[SR_CELL];
    record.m_bMode = b[SR_MODE];
    record.m_bSizeIndex = BYTE(sizeIndex);
    record.m_dwHeadCount = GetLE32(b + SR_HEAD_COUNT);
    record.m_dwHeadIndex = Absolute(h, GetLE32(b + SR_HEAD_INDEX));
    record.m_dwFaceLists = Absolute(h, GetLE32(b + SR_FACE_LISTS));
    record.m_dwCodeFace = Absolute(h, GetLE32(b + SR_CODE_FACE));
    record.m_dwFontHeads = Absolute(h, GetLE32(b + SR_FONT_HEADS));
    for (int t = 0; t < HEAD_TYPE_COUNT; ++t) {
        const TTypeFields& f = kTypeFields[t];
        // A head type whose field position in kTypeFields is 0 has no data of that kind and is
        // marked absent.
        record.m_dwBase[t] = f.base ? Absolute(h, GetLE32(b + f.base)) : ABSENT_OFFSET;
        record.m_dwOffsets[t] = f.offsets ? Absolute(h, GetLE32(b + f.offsets)) : ABSENT_OFFSET;
        record.m_dwPack[t] = f.pack ? Absolute(h, GetLE32(b + f.pack)) : ABSENT_OFFSET;
    }
    return &record;
}

// ---- faces and heads ----

long CFontArchive::CodeFaceHead(WORD fileNo, const tagOneSizeFontInfo& size, int sizeIndex,
                                WORD code, int fontType) {
    const DWORD count = size.m_dwHeadCount;
    if (size.m_dwCodeFace == ABSENT_OFFSET || count == 0)
        return -1;
    const BYTE* table = nullptr;
    // Tables of up to 2048 records are cached per file and size. The face cache has only 4 blocks,
    // so tables are read again as sizes alternate. Larger tables are read one record per probe.
    if (count <= kFaceCachedRecords) {
        bool fresh = false;
        BYTE* cached =
            m_pFaceCache->Data(m_pFaceCache->Get(fileNo * SIZE_COUNT + sizeIndex, &fresh));
        if (fresh)
            Read(fileNo, size.m_dwCodeFace, cached, count * CODE_FACE_RECORD_SIZE);
        table = cached;
    }
    BYTE local[CODE_FACE_RECORD_SIZE];
    auto record = [&](DWORD i) -> const BYTE* {
        if (table)
            return table + std::size_t(i) * CODE_FACE_RECORD_SIZE;
        Read(fileNo, size.m_dwCodeFace + i * DWORD(CODE_FACE_RECORD_SIZE), local,
             CODE_FACE_RECORD_SIZE);
        return local;
    };
    // first record whose code is not below the wanted one
    DWORD lo = 0, hi = count;
    while (lo < hi) {
        const DWORD mid = lo + (hi - lo) / 2;
        if (GetBE16(record(mid)) < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Records of the same code follow one another. At most MODE2_SCAN of them are checked for the
    // wanted face in byte 2.
    for (DWORD i = lo; i < count && i < lo + DWORD(MODE2_SCAN); ++i) {
        const BYTE* r = record(i);
        if (GetBE16(r) != code)
            break;
        if (r[2] == fontType)
            return long(i);
    }
    return -1;
}

long CFontArchive::GetFontHeadIndex(WORD fileNo, const tagOneSizeFontInfo& size, long glyphIndex,
                                    WORD code, int fontType) {
    if (fontType < 0 || fontType > MAX_FONT_TYPE)
        return -1;
    long head = -1;
    // Mode 2 finds the head by code alone, so it does not need the glyph index or the head index
    // table.
    if (size.m_bMode == 2) {
        head = CodeFaceHead(fileNo, size, size.m_bSizeIndex, code, fontType);
    } else if (glyphIndex >= 0 && size.m_dwHeadIndex != ABSENT_OFFSET) {
        if (size.m_bMode == 0) {
            BYTE r[MODE0_RECORD_SIZE];
            if (!ReadAll(fileNo, size.m_dwHeadIndex + DWORD(glyphIndex) * DWORD(MODE0_RECORD_SIZE),
                         r, MODE0_RECORD_SIZE))
                return -1;
            // A mode-0 record is a 4-byte big-endian first head, followed by a bitset of the faces
            // present, most significant bit first. The head is the first head plus the number of
            // present faces before the wanted one. For example, bits 10110000 and face 2: face 2
            // is present and one face (face 0) comes before it, so head = first + 1.
            const BYTE* set = r + 4;
            const int byte = fontType / 8, bit = 7 - fontType % 8;
            if (!(set[byte] >> bit & 1))
                return -1;
            int lower = 0;
            for (int i = 0; i < byte; ++i)
                lower += __builtin_popcount(set[i]);
            lower += __builtin_popcount(unsigned(set[byte]) >> (bit + 1));
            head = long(GetBE32(r)) + lower;
        } else if (size.m_bMode == 1) {
            BYTE r[8];
            // Two adjacent 4-byte starts are read: this glyph's start and the next one. Their
            // difference, kept to 8 bits, is the length of its face list.
            if (!ReadAll(fileNo, size.m_dwHeadIndex + DWORD(glyphIndex) * 4, r, 8))
                return -1;
            const DWORD first = GetBE32(r);
            const DWORD len = (GetBE32(r + 4) - first) & 0xFF;
            if (len == 0 || size.m_dwFaceLists == ABSENT_OFFSET)
                return -1;
            BYTE list[256];
            if (!ReadAll(fileNo, size.m_dwFaceLists + first, list, len))
                return -1;
            // A face missing from the list falls back to the glyph's first head.
            head = long(first);
            for (DWORD i = 0; i < len; ++i)
                if (list[i] == fontType) {
                    head = long(first + i);
                    break;
                }
        }
    }
    // Every mode ends with the same check, so an index outside the size's heads counts as not
    // found.
    if (head < 0 || DWORD(head) >= size.m_dwHeadCount)
        return -1;
    return head;
}

bool CFontArchive::TryFile(WORD fileNo, WORD code, int sizeIndex, int fontType,
                           const tagOneSizeFontInfo** sizeOut, long* headIndex) {
    if (!GetFontPackageHead(fileNo))
        return false;
    const long index = GetFontIndex(fileNo, code);
    if (index < 0)
        return false;
    const tagOneSizeFontInfo* size = GetOneSizeFontInfo(fileNo, sizeIndex);
    if (!size || size->m_dwHeadCount == 0)
        return false;
    const long head = GetFontHeadIndex(fileNo, *size, index, code, fontType);
    if (head < 0)
        return false;
    *sizeOut = GetOneSizeFontInfo(fileNo, sizeIndex);
    *headIndex = head;
    return true;
}

bool CFontArchive::CheckFontInfo(WORD entrance, WORD code, DWORD style, WORD* fileOut,
                                 int* fontTypeOut, const tagOneSizeFontInfo** sizeOut,
                                 long* headIndex) {
    const int sizeIndex = SizeIndexOf(style);
    // The picture size takes the code as the head index in the entrance file, with face 0 and no
    // fallback files.
    if (sizeIndex == PICTURE_SIZE_INDEX) {
        const tagOneSizeFontInfo* size = GetOneSizeFontInfo(entrance, sizeIndex);
        if (!size || DWORD(code) >= size->m_dwHeadCount)
            return false;
        *fileOut = entrance;
        *fontTypeOut = 0;
        *sizeOut = size;
        *headIndex = code;
        return true;
    }
    const WORD primary = m_wSlot[PRIMARY], secondary = m_wSlot[SECONDARY], extra = m_wSlot[EXTRA];
    WORD files[3];
    int n = 0;
    // For example, entrance = secondary with code 0x0041 tries [secondary, primary], and some
    // other file X with code 0x4000 tries [X, extra]. The primary file is tried only for codes 1
    // to 0x2FFF.
    if (entrance != extra && entrance != primary)
        files[n++] = entrance;
    if (entrance != secondary && entrance != primary)
        files[n++] = extra;
    if (code >= 1 && code <= 0x2FFF)
        files[n++] = primary;
    // Faces form the outer loop, starting with the style's face and moving through NextFontType
    // until it is negative. Every file is tried with a face before the next face is tried.
    for (int t = kStyleFontType[StyleCodeOf(style) & 0x0F]; t >= 0; t = NextFontType(t)) {
        for (int i = 0; i < n; ++i) {
            if (TryFile(files[i], code, sizeIndex, t, sizeOut, headIndex)) {
                *fileOut = files[i];
                *fontTypeOut = t;
                return true;
            }
        }
    }
    return false;
}

bool CFontArchive::GetFontHeadInfo(WORD fileNo, const tagOneSizeFontInfo& size, long headIndex,
                                   tagFontHeadInfo* head) {
    BYTE b[FONT_HEAD_SIZE];
    if (size.m_dwFontHeads == ABSENT_OFFSET ||
        !ReadAll(fileNo, size.m_dwFontHeads + DWORD(headIndex) * DWORD(FONT_HEAD_SIZE), b,
                 FONT_HEAD_SIZE))
        return false;
    // The head is big-endian. The top 4 bits of the first word are the type, and the bits kept by
    // MAX_GLYPH_HEIGHT are the height. GetFontDataEd reads the 32-bit address either as a data
    // offset or as an index into an offset table.
    head->m_bType = BYTE(b[0] >> 4);
    head->m_wHeight = WORD(GetBE16(b) & MAX_GLYPH_HEIGHT);
    head->m_wWidth = GetBE16(b + 2);
    head->m_dwAddr = GetBE32(b + 4);
    return true;
}

bool CFontArchive::FHMngGetFontHeadInfo(WORD entrance, WORD code, DWORD style,
                                        tagFontHeadInfo* head, WORD* fileOut, int* fontTypeOut,
                                        const tagOneSizeFontInfo** sizeOut) {
    if (!m_pHost || !m_pHeads)
        return false;
    const int sizeIndex = SizeIndexOf(style);
    // The result is cached only when the entrance is below 256 and style bits 12 to 15 are clear.
    // The style code is then below 16, so the entrance and the style code fit their key fields
    // exactly. Key layout: code in bits 0 to 15, entrance in 16 to 23, style code in 24 to 27,
    // size index in 28 to 31.
    const bool cacheable = entrance < 256 && (style & 0xF000) == 0;
    const DWORD key = DWORD(code) | DWORD(entrance & 0xFF) << 16 |
                      DWORD(StyleCodeOf(style) % 16) << 24 | DWORD(sizeIndex % 16) << 28;
    if (cacheable) {
        if (const THeadCache::TEntry* e = m_pHeads->Find(key)) {
            // A hit still needs the file's size record. If that is missing, the walk is done in
            // full.
            const tagOneSizeFontInfo* size = GetOneSizeFontInfo(e->file, sizeIndex);
            if (size) {
                head->m_bType = BYTE(e->typeHeight >> 12);
                head->m_wHeight = WORD(e->typeHeight & MAX_GLYPH_HEIGHT);
                head->m_wWidth = e->width;
                head->m_dwAddr = e->addr;
                *fileOut = e->file;
                *fontTypeOut = e->fontType;
                *sizeOut = size;
                return true;
            }
        }
    }
    WORD file = NO_FILE;
    int fontType = 0;
    const tagOneSizeFontInfo* size = nullptr;
    long index = -1;
    if (!CheckFontInfo(entrance, code, style, &file, &fontType, &size, &index)) {
        // When no glyph is found, a fixed replacement code is tried: size index 5 keeps the
        // entrance, and the other sizes use the primary slot. The code bits of the style are
        // dropped. The replacement's head is cached under the original key.
        const bool large = sizeIndex == 5;
        const WORD retryCode = large ? kFallbackSize5 : kFallbackCode;
        const WORD retryEntrance = large ? entrance : m_wSlot[PRIMARY];
        if (!CheckFontInfo(retryEntrance, retryCode, style & ~FONTSTYLE_CODE_MASK, &file, &fontType,
                           &size, &index))
            return false;
    }
    if (!GetFontHeadInfo(file, *size, index, head))
        return false;
    if (cacheable) {
        THeadCache::TEntry e;
        e.addr = head->m_dwAddr;
        e.key = key;
        // The type goes into the top 4 bits, above the height. The hit path above splits the two
        // the same way.
        e.typeHeight = WORD(head->m_bType << 12 | head->m_wHeight);
        e.width = head->m_wWidth;
        e.file = BYTE(file);
        e.fontType = BYTE(fontType);
        m_pHeads->Add(e);
    }
    *fileOut = file;
    *fontTypeOut = fontType;
    *sizeOut = GetOneSizeFontInfo(file, sizeIndex);
    return *sizeOut != nullptr;
}

// ---- decoding ----

DWORD CFontArchive::OffsetEntry(WORD fileNo, DWORD table, DWORD index, bool* ok) {
    BYTE b[4];
    // Entries are 4-byte big-endian values. The `index` limit keeps `index * 4` within 32 bits,
    // and `at >= table` rejects a wrapped sum. Failure gives 0 with `*ok` false.
    const DWORD at = table + index * 4;
    *ok = index < 0x40000000 && at >= table && ReadAll(fileNo, at, b, 4);
    return *ok ? GetBE32(b) : 0;
}

bool CFontArchive::GetPackInfo(WORD fileNo, DWORD address, tagPackInfo* pack) {
    if (address == ABSENT_OFFSET)
        return false;
    // Only the last pack header is remembered, by file and address.
    if (fileNo == m_wPackFile && address == m_dwPackAddr) {
        *pack = m_pack;
        return true;
    }
    BYTE b[PACK_HEADER_READ];
    // A short read leaves zeros, which ParsePackInfo rejects because the table widths must be at
    // least 1.
    Read(fileNo, address, b, PACK_HEADER_READ);
    if (!ParsePackInfo(b, address, pack))
        return false;
    m_pack = *pack;
    m_wPackFile = fileNo;
    m_dwPackAddr = address;
    return true;
}

const BYTE* CFontArchive::GetDictionary(WORD fileNo, const tagPackInfo& pack, std::size_t bytes) {
    // Only one dictionary is kept. It is reused for the same file and address when no more bytes
    // are asked for than were read.
    if (fileNo == m_wDictFile && pack.m_dwDict == m_dwDictAddr && bytes <= m_nDictBytes)
        return m_dict.data();
    // The whole dictionary must lie in the file, which also bounds the memory taken.
    const DWORD size = m_pHost->GetFileSize(fileNo);
    if (pack.m_dwDict >= size || bytes > size - pack.m_dwDict)
        return nullptr;
    // The store never shrinks below kDictBytes, so smaller dictionaries reuse it without
    // reallocating.
    m_dict.resize(std::max(bytes, kDictBytes));
    if (!ReadAll(fileNo, pack.m_dwDict, m_dict.data(), DWORD(bytes)))
        return nullptr;
    m_wDictFile = fileNo;
    m_dwDictAddr = pack.m_dwDict;
    m_nDictBytes = bytes;
    return m_dict.data();
}

bool CFontArchive::GetFontDataEd(WORD fileNo, const tagOneSizeFontInfo& size,
                                 const tagFontHeadInfo& head, BYTE* out, std::size_t outLen,
                                 int* pitchOut, int* bitsOut) {
    const int type = head.m_bType;
    const int bits = HeadTypeBits(type);
    const std::size_t width = head.m_wWidth, height = head.m_wHeight;
    // For example, width 13 gives a pitch of 2 bytes at 1 bit and 7 bytes at 4 bits. Type 0 uses
    // the cell's width instead, and type 1 uses the cell width for cells up to 32 and the glyph
    // width above that.
    std::size_t pitch = bits == 4 ? (width + 1) / 2 : (width + 7) / 8;
    if (type == 0)
        pitch = (std::size_t(size.m_bCell) + 7) / 8;
    else if (type == 1)
        pitch = ((size.m_bCell > 32 ? width : size.m_bCell) + 7) / 8;
    *pitchOut = int(pitch);
    *bitsOut = bits ? bits : 1;
    const std::size_t total = pitch * height;
    // The glyph must fit the caller's buffer as a whole, or nothing is decoded.
    if (total > outLen)
        return false;
    ++m_nDecodes;
    // The output is cleared first, so whatever a decoder does not reach stays blank.
    std::memset(out, 0, total);
    if (bits == 0 || total == 0)
        return true; // nothing stored for this type: a blank glyph
    const DWORD base = size.m_dwBase[type];
    const DWORD table = size.m_dwOffsets[type];
    if (base == ABSENT_OFFSET)
        return false;
    bool ok = true;
    // Without an offset table, the head's address is the glyph's entry itself. With one, the
    // address indexes the table.
    const DWORD entry =
        table == ABSENT_OFFSET ? head.m_dwAddr : OffsetEntry(fileNo, table, head.m_dwAddr, &ok);
    if (!ok)
        return false;
    auto raw = [&](DWORD offset, std::size_t bytes) {
        // Raw copies never exceed `total`, the size that was checked against the buffer.
        const std::size_t n = std::min(bytes, total);
        if (offset > ABSENT_OFFSET - base)
            return false;
        Read(fileNo, base + offset, out, DWORD(n));
        return true;
    };
    switch (type) {
    case 0:
        return raw(head.m_dwAddr, total);
    case 2:
        // Types 2, 4 and 8 each pack their offset differently in a table entry: shifted right by
        // 1, shifted by 5, or the low 24 bits shifted by 1.
        return raw(table == ABSENT_OFFSET ? entry : entry >> 1, pitch * size.m_bCell);
    case 4:
        return raw(table == ABSENT_OFFSET ? entry : entry >> 5, total);
    case 8:
        return raw(table == ABSENT_OFFSET ? entry : (entry & 0xFFFFFF) >> 1, total);
    case 6: {
        if (table == ABSENT_OFFSET)
            return false;
        const DWORD next = OffsetEntry(fileNo, table, head.m_dwAddr + 1, &ok);
        // A packed glyph runs from its entry to the next glyph's entry, both shifted right by 4.
        // Its length must lie inside the file before the input buffer is grown to hold it.
        const DWORD start = entry >> 4, end = next >> 4;
        if (!ok || end < start || start > ABSENT_OFFSET - base)
            return false;
        const DWORD fileSize = m_pHost->GetFileSize(fileNo);
        const DWORD len = end - start;
        if (base + start >= fileSize || len > fileSize - (base + start))
            return false;
        if (m_input.size() < len)
            m_input.resize(len);
        Read(fileNo, base + start, m_input.data(), len);
        DecodePackedBytes(m_input.data(), len, out, total);
        // The input buffer goes back to kInputBytes after a large glyph, because the nibble stream
        // below uses exactly kInputBytes of it as its window.
        if (m_input.size() > kInputBytes) {
            m_input.resize(kInputBytes);
            m_input.shrink_to_fit();
        }
        return true;
    }
    case 1:
    case 3:
    case 5:
    case 9: {
        tagPackInfo pack;
        if (!GetPackInfo(fileNo, size.m_dwPack[type], &pack))
            return false;
        const bool byteRuns = type == 1 || type == 3;
        DWORD start; // in nibbles from the data base
        // Without a better bound, the input window is allowed twice the output's bytes. `start`
        // counts nibbles from the data base.
        std::size_t inputBytes = 2 * total;
        if (byteRuns) {
            start = table == ABSENT_OFFSET ? entry : entry & 0xFFFFFF;
        } else if (bits == 4 && table != ABSENT_OFFSET) {
            start = entry >> 4;
            if (pack.m_bCountWidth == 4 && pack.m_bValueWidth == 2) {
                const DWORD next = OffsetEntry(fileNo, table, head.m_dwAddr + 1, &ok);
                if (!ok || (next >> 4) < start)
                    return false;
                // For 4-bit glyphs whose pack has 4-nibble counts and 2-nibble values, the next
                // glyph's start bounds the input. For example, starts 100 and 130 give (30 + 2) /
                // 2 = 16 bytes.
                inputBytes = std::min<std::size_t>(inputBytes, ((next >> 4) - start + 2) / 2);
            }
        } else {
            start = entry;
        }
        // Both branches give count + value width, but byte runs measure it in bytes and nibble
        // runs in nibbles. That is why the nibble dictionary's size is halved, rounding up; for
        // example, 100 entries of 3 nibbles take 150 bytes.
        const std::size_t entryBytes = byteRuns
                                           ? std::size_t(pack.m_bCountWidth) + pack.m_bValueWidth
                                           : std::size_t(pack.m_bCountWidth) + pack.m_bValueWidth;
        const std::size_t dictBytes = byteRuns
                                          ? std::size_t(pack.m_dwEntries) * entryBytes
                                          : (std::size_t(pack.m_dwEntries) * entryBytes + 1) / 2;
        const BYTE* dict = GetDictionary(fileNo, pack, dictBytes);
        if (!dict)
            return false;
        const DWORD startByte = start / 2;
        if (startByte > ABSENT_OFFSET - base)
            return false;
        // An odd start begins at the low nibble of its byte, and that byte is counted as one extra
        // byte of input.
        CUnitNibbles in(m_pHost, fileNo, base + startByte, inputBytes + (start & 1), start & 1,
                        m_input.data(), kInputBytes, &m_nReads);
        if (byteRuns) {
            DecodeByteRuns(in, pack, dict, dictBytes, out, total);
        } else {
            DecodeNibbleRuns(in, pack, dict, dictBytes, out, total);
            // Only nibble runs are stored as row deltas, so only they are XORed back.
            ApplyRowDelta(out, pitch, height);
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- requests ----

TKTFontUnitInfo* CFontArchive::GetRomFontData(WORD fileNo, WORD code, DWORD style) {
    if (!m_pHost)
        return nullptr;
    // Icon glyphs always come from the interface font file, whatever file was asked for.
    if (style & FONTSTYLE_ICON)
        fileNo = m_pHost->FileID2No(kInterfaceFontID);
    bool extraUnderline = false;
    // Style code 15 is a plain face with an added underline. The flag is kept and the code cleared
    // before the lookup.
    if (StyleCodeOf(style) == 15) {
        extraUnderline = true;
        style &= ~DWORD(0xF00);
    }
    SwitchFontArchForDisp(fileNo, style);
    const WORD entrance = GetEntranceOfFontArch(fileNo, code, style);
    tagFontHeadInfo head;
    WORD file = NO_FILE;
    int fontType = 0;
    const tagOneSizeFontInfo* size = nullptr;
    if (!FHMngGetFontHeadInfo(entrance, code, style, &head, &file, &fontType, &size))
        return nullptr;
    // The size record is copied before decoding, because the pointer's cache block may be
    // rewritten by later lookups.
    const tagOneSizeFontInfo sizeRecord = *size;
    const int wantBits = HeadTypeBits(head.m_bType) == 4 ? 4 : 1;
    BYTE* out = wantBits == 4 ? m_fourBit.data() : m_oneBit.data();
    std::size_t outLen = wantBits == 4 ? m_fourBit.size() : m_oneBit.size();
    int pitch = 0, bits = 0;
    bool decoded = false;
    // Large cacheable glyphs are decoded into `m_large` and remembered for one glyph. The key
    // packs the entrance, style bits 8 to 11 and the size index above the code.
    if (entrance < 256 && (style & 0xF000) == 0 &&
        DWORD(head.m_wWidth) * head.m_wHeight > kLargePixels) {
        const DWORD key =
            (DWORD(entrance & 0xFF) | (style & 0xF00) | (DWORD(SizeIndexOf(style) & 0xF) << 12))
                << 16 |
            code;
        out = m_large.data();
        outLen = m_large.size();
        // The underline is drawn into the buffer in place, so the memo matches only when the
        // underline flag matches too.
        if (key == m_dwLargeKey && extraUnderline == m_bLargeUnderlined) {
            pitch = m_nLargePitch;
            bits = m_nLargeBits;
            decoded = true;
        } else {
            // The memo is cleared before decoding, so a failed decode leaves no key pointing at
            // half-written pixels.
            m_dwLargeKey = 0xFFFFFFFF;
            if (!GetFontDataEd(file, sizeRecord, head, out, outLen, &pitch, &bits))
                return nullptr;
            m_dwLargeKey = key;
            m_nLargePitch = pitch;
            m_nLargeBits = bits;
            m_bLargeUnderlined = extraUnderline;
            decoded = true;
        }
    }
    if (!decoded && !GetFontDataEd(file, sizeRecord, head, out, outLen, &pitch, &bits))
        return nullptr;
    const int styleCode = StyleCodeOf(style);
    const bool underlineFace = fontType == 5 || fontType == 6 || fontType == 7;
    // The line goes on the last row of 1-bit glyphs only. It is drawn for style code 15, or for
    // style codes 10 to 12 when the face found is not face 5, 6 or 7. Bits are set most
    // significant first, up to the glyph's width.
    if (bits == 1 && head.m_wHeight > 0 &&
        (extraUnderline ||
         ((styleCode == 10 || styleCode == 11 || styleCode == 12) && !underlineFace))) {
        BYTE* row = out + std::size_t(pitch) * (head.m_wHeight - 1);
        const int w = std::min<int>(head.m_wWidth, pitch * 8);
        for (int x = 0; x < w; ++x)
            row[x / 8] |= BYTE(0x80 >> (x % 8));
    }
    // The record and its pixel buffer are members, so they stay valid only until the next request
    // overwrites them.
    m_record = TKTFontUnitInfo{};
    m_record.m_wWidth = head.m_wWidth;
    m_record.m_wHeight = head.m_wHeight;
    m_record.m_bBits = BYTE(bits);
    m_record.m_bPaletteKind = 0;
    m_record.m_wPitch = WORD(pitch);
    m_record.m_pBits = out;
    return &m_record;
}

int CFontArchive::GetFontSize(WORD fileNo, WORD code, DWORD style, int* width, int* height) {
    if (!m_pHost)
        return -1;
    if (style & FONTSTYLE_ICON)
        fileNo = m_pHost->FileID2No(kInterfaceFontID);
    SwitchFontArchForDisp(fileNo, style);
    const WORD entrance = GetEntranceOfFontArch(fileNo, code, style);
    tagFontHeadInfo head;
    WORD file;
    int fontType;
    const tagOneSizeFontInfo* size;
    // The size comes from the same head walk as the pixels, without decoding. On failure the
    // outputs are left untouched.
    if (!FHMngGetFontHeadInfo(entrance, code, style, &head, &file, &fontType, &size))
        return -1;
    *width = head.m_wWidth;
    *height = head.m_wHeight;
    return 0;
}

int CFontArchive::GetBitmapData(WORD fileNo, WORD code, int* pitch, int* bits, BYTE* buffer,
                                std::size_t bufferSize) {
    if (!m_pHost || !buffer)
        return -1;
    // Picture glyphs use the picture size index alone as the style.
    const DWORD style = PICTURE_SIZE_INDEX;
    SwitchFontArchForDisp(fileNo, style);
    const WORD entrance = GetEntranceOfFontArch(fileNo, code, style);
    tagFontHeadInfo head;
    WORD file;
    int fontType;
    const tagOneSizeFontInfo* size;
    if (!FHMngGetFontHeadInfo(entrance, code, style, &head, &file, &fontType, &size))
        return -1;
    const tagOneSizeFontInfo sizeRecord = *size;
    if (!GetFontDataEd(file, sizeRecord, head, buffer, bufferSize, pitch, bits))
        return -1;
    // Each byte that is not 4-bit has its nibbles swapped and then its bits inverted. For example,
    // 0x1F becomes 0xF1 and then 0x0E.
    if (*bits != 4) {
        const std::size_t n = std::size_t(*pitch) * head.m_wHeight;
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = BYTE(~(buffer[i] << 4 | buffer[i] >> 4));
    }
    return 0;
}

int CFontArchive::GetBitmapSize(WORD fileNo, WORD code, int* width, int* height) {
    return GetFontSize(fileNo, code, PICTURE_SIZE_INDEX, width, height);
}

// The picture is addressed by head index in this file directly, without font sets, entrance or
// head cache. A null buffer asks only for the sizes. The result is 1 on success and 0 otherwise.
int CFontArchive::GetOwnPicture(WORD fileNo, WORD index, BYTE* buffer, std::size_t capacity,
                                int* pitch, int* bits, int* width, int* height) {
    if (!UsableFile(fileNo) || !GetFontPackageHead(fileNo))
        return 0;
    const tagOneSizeFontInfo* found = GetOneSizeFontInfo(fileNo, PICTURE_SIZE_INDEX);
    if (!found || DWORD(index) >= found->m_dwHeadCount)
        return 0;
    const tagOneSizeFontInfo size = *found; // the size cache may move while decoding
    tagFontHeadInfo head;
    if (!GetFontHeadInfo(fileNo, size, index, &head))
        return 0;
    int p = 0, b = 0;
    if (buffer && !GetFontDataEd(fileNo, size, head, buffer, capacity, &p, &b))
        return 0;
    if (pitch)
        *pitch = p;
    if (bits)
        *bits = b;
    if (width)
        *width = head.m_wWidth;
    if (height)
        *height = head.m_wHeight;
    return 1;
}
