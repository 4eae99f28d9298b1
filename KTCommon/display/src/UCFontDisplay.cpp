// CUCFontDisplay: glyphs and per-character tables of the Unicode font files.
//
// Finding a glyph: the style word's plane key chooses the file (standard,
// special characters or plane 1); the code's record in that file's code table
// (a direct table indexed by code in the standard file, a sorted table
// searched by halves in the others) gives a style mask with one bit per face
// and the glyph index of the first face. The style code picks a face bit,
// which falls back along fixed chains while the mask lacks it; the glyph
// entry is the glyph index plus the number of faces stored before that face.
// A code no file holds is drawn as the geta mark 0x3013 of the standard file.
//
// Compressed sizes decode a stream of word numbers (a prefix code read a
// nibble at a time, high nibble first, with the pack header's limits and
// bases) into runs of dictionary values.
//
// Every table address comes from the file's own header and is checked
// against the file's size before anything is read; every copy into a fixed
// buffer (glyph rows, attribute and replacement records) is bounded by it.
#include "KTCommon/UCFontDisplay.h"

#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTProject.h"
#include "platform/utf.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

using namespace ucfont;

namespace {

// Marks an absent table or size in TFile; header address fields holding it are skipped.
constexpr DWORD kNoAddress = 0xFFFFFFFF;
constexpr WORD kGetaCode = 0x3013;
// Size of the picture buffers: m_Picture in UCDispCgBmp and the caller's buffer in
// UCGetBitmapData_UD.
constexpr std::size_t kPictureBytes = 153600;

// Reads an unsigned big-endian value of 1 to 4 bytes; the code, mask and index fields of the code
// tables are stored this way.
DWORD BE(const BYTE* p, int bytes) {
    DWORD v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// Reads a little-endian value of 1 to 4 bytes, used for the font header and the pack header.
DWORD LE(const BYTE* p, int bytes) {
    DWORD v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

/// A nibble stream over bytes in memory, high nibble of a byte first.
class CNibbles {
public:
    // m_n counts nibbles, not bytes; lowFirst starts at the low nibble of the first byte, so a
    // glyph stream beginning at an odd nibble offset is read from the right place.
    CNibbles(const BYTE* data, std::size_t length, bool lowFirst)
        : m_p(data), m_n(length * 2), m_at(lowFirst ? 1 : 0) {}
    bool Next(DWORD* v) {
        if (m_at >= m_n)
            return false;
        // Even positions give the high nibble and odd positions the low one.
        const BYTE b = m_p[m_at / 2];
        *v = (m_at % 2) ? (b & 15u) : (b >> 4);
        ++m_at;
        return true;
    }
    // Two consecutive nibbles form one byte, the first as its high half; it fails if either is
    // missing, so a stream ending mid-byte is reported.
    bool Byte(DWORD* v) {
        DWORD hi = 0, lo = 0;
        if (!Next(&hi) || !Next(&lo))
            return false;
        *v = hi << 4 | lo;
        return true;
    }

private:
    const BYTE* m_p;
    std::size_t m_n;
    std::size_t m_at;
};

/// One word number of the prefix code; false when the stream ends first.
bool WordNo(CNibbles& in, const tagUCFontInfo& pack, DWORD* word) {
    // The first nibble n picks the code length by comparing it with the limits in order: below
    // L[0] it is the word itself; otherwise 1, 2, 3 or 4 more nibbles are appended and the
    // matching base subtracted. For example, with L[0] = 12 and L[1] = 14, nibbles 13 and 5 give
    // 0xD5 - B[1].
    const DWORD* L = pack.m_dwLimit;
    const DWORD* B = pack.m_dwBase;
    DWORD n = 0, a = 0, b = 0;
    if (!in.Next(&n))
        return false;
    if (n < L[0]) {
        *word = n;
    } else if (n < L[1]) {
        if (!in.Next(&a))
            return false;
        *word = (n << 4 | a) - B[1];
    } else if (n < L[2]) {
        if (!in.Byte(&a))
            return false;
        *word = (n << 8 | a) - B[2];
    } else if (n < L[3]) {
        if (!in.Byte(&a) || !in.Next(&b))
            return false;
        *word = (n << 12 | a << 4 | b) - B[3];
    } else {
        if (!in.Byte(&a) || !in.Byte(&b))
            return false;
        *word = (n << 16 | a << 8 | b) - B[4];
    }
    return true;
}

} // namespace

// One font file as read from its header: file number and size, raw header words, the address and
// clipped length of each table (kNoAddress when absent), the glyph layout of each size and the
// extended-attribute records read on demand.
struct CUCFontDisplay::TFile {
    WORD m_wFileNo = 0xFFFF;
    DWORD m_dwSize = 0;
    DWORD m_dwHeader[kHeaderValues] = {};
    DWORD m_dwAddr[kPairCount];
    DWORD m_dwLength[kPairCount];
    tagUCSizeInfo m_Sizes[kSizeCount];
    // Set once ReadUCWrapInfo has tried the file, whether or not records were found, so a failed
    // read is not retried until DelUCWrapInfo.
    bool m_bWrapRead = false;
    DWORD m_dwWrapSize = 0; // bytes of an extended-attribute record
    std::vector<BYTE> m_Wrap;

    // Every table and size starts absent, so a file that is never read answers Has with false
    // everywhere.
    TFile() {
        std::fill(std::begin(m_dwAddr), std::end(m_dwAddr), kNoAddress);
        std::fill(std::begin(m_dwLength), std::end(m_dwLength), 0);
        for (auto& s : m_Sizes)
            s.m_dwData = kNoAddress;
    }
    bool Has(int pair) const { return m_dwAddr[pair] != kNoAddress; }
};

// One shared instance; the project passed on later calls is ignored.
CUCFontDisplay* CUCFontDisplay::GetDefaultObject(CKTProject* project) {
    static CUCFontDisplay object(project);
    return &object;
}

// m_Files holds kFileCount entries, each with file number 0xFFFF until InitUCFontDisplay looks
// them up.
CUCFontDisplay::CUCFontDisplay(CKTProject* project)
    : m_pProject(project), m_Files(new TFile[kFileCount]) {}

CUCFontDisplay::~CUCFontDisplay() {
    CUCFontDisplay::FreeObject();
}

// Returns the previous source so a caller can restore it; picture requests return nothing while
// the source is null.
IUCPackagePictures* CUCFontDisplay::SetPackagePictures(IUCPackagePictures* source) {
    IUCPackagePictures* old = m_pPictures;
    m_pPictures = source;
    return old;
}

WORD CUCFontDisplay::FileNoOf(int file) const {
    return file >= 0 && file < kFileCount ? m_Files[file].m_wFileNo : 0xFFFF;
}

// Null for an index out of range or a size without a usable glyph table, so callers need only
// check the pointer.
const tagUCSizeInfo* CUCFontDisplay::SizeInfo(int file, int sizeIndex) const {
    if (file < 0 || file >= kFileCount || sizeIndex < 0 || sizeIndex >= kSizeCount)
        return nullptr;
    const tagUCSizeInfo& s = m_Files[file].m_Sizes[sizeIndex];
    return s.m_dwData == kNoAddress ? nullptr : &s;
}

// ---------------------------------------------------------------------------
// Life cycle and file reading

void CUCFontDisplay::FreeObject() {
    // Every cache is dropped here; afterwards all lookups fail until ResetObject reads the files
    // again.
    m_DirectCache.clear();
    m_DirectCache.shrink_to_fit();
    m_DirectLoaded.clear();
    for (int i = 0; i < 2; ++i) {
        m_Conv[i].clear();
        m_Conv[i].shrink_to_fit();
        m_bConvLoaded[i] = false;
    }
    for (int f = 0; f < kFileCount; ++f)
        DelUCWrapInfo(f);
    // The files belong to the connection that ends: nothing is read from them
    // until the next reset looks them up again.
    if (m_Files)
        for (int f = 0; f < kFileCount; ++f)
            m_Files[f] = TFile();
    m_Work.clear();
    m_Work.shrink_to_fit();
}

// Must run before any lookup: it takes the data manager and font display from the project and
// rereads every font file.
void CUCFontDisplay::ResetObject() {
    m_pDataMng = m_pProject ? m_pProject->GetDataMng() : nullptr;
    m_pFontDisplay = m_pProject ? m_pProject->GetFontDisplay() : nullptr;
    InitUCFontDisplay();
}

void CUCFontDisplay::InitUCFontDisplay() {
    // File numbers are looked up only when the project has a file cache; otherwise every file
    // stays 0xFFFF and ReadUCFontInfo returns at once.
    for (int f = 0; f < kFileCount; ++f)
        m_Files[f] = TFile();
    for (int f = 0; f < kFileCount; ++f) {
        if (m_pProject && m_pProject->GetFileCacheApp())
            m_Files[f].m_wFileNo = m_pProject->FileID2No(kFileIds[f]);
        ReadUCFontInfo(f);
    }
    // The standard file's direct code table is cached in blocks loaded on demand; ReadDirectBlock
    // fails until this allocation has happened.
    m_DirectCache.assign(kDirectBlocks * kDirectBlockBytes, 0);
    m_DirectLoaded.assign(kDirectBlocks, 0);
    for (int i = 0; i < 2; ++i) {
        m_Conv[i].clear();
        m_bConvLoaded[i] = false;
    }
}

// The 64-bit sum keeps an address near the top of the DWORD range from wrapping past the size
// check; an unread file (number 0xFFFF) contains nothing.
bool CUCFontDisplay::InFile(int file, DWORD address, DWORD length) const {
    const TFile& f = m_Files[file];
    return f.m_wFileNo != 0xFFFF && std::uint64_t(address) + length <= f.m_dwSize;
}

// Reads length bytes at address into out only after the bounds check; a zero length succeeds
// without touching the file.
bool CUCFontDisplay::ReadBytes(int file, DWORD address, DWORD length, BYTE* out) {
    if (!InFile(file, address, length))
        return false;
    if (length == 0)
        return true;
    const WORD no = m_Files[file].m_wFileNo;
    m_pProject->NC_SetAddr(no, address);
    m_pProject->NC_ReadEx(no, out, length);
    return true;
}

// Returns 1 when the header was read and 0 when the file is unknown or shorter than the header.
// Order: raw header words, table addresses clipped to the file, the header checks (which may drop
// tables), then the glyph layout of each size.
int CUCFontDisplay::ReadUCFontInfo(int file) {
    if (file < 0 || file >= kFileCount)
        return 0;
    TFile& f = m_Files[file];
    if (f.m_wFileNo == 0xFFFF)
        return 0;
    m_pProject->NC_SetAddr(f.m_wFileNo, 0); // opens a card file on first use
    const TNCFileUnit* unit = m_pProject->GetFileCacheApp()->GetFileUnit(f.m_wFileNo);
    // The unit's size is taken only after the call above has opened the file.
    f.m_dwSize = unit ? unit->m_dwSize.load() : 0;
    BYTE head[kHeaderBytes];
    if (!ReadBytes(file, 0, kHeaderBytes, head)) {
        // Too short to be a font file: nothing in it is read.
        if (unit)
            std::fprintf(stderr, "Damaged unit data: %s: shorter than the header of a font file\n",
                         plat::Utf16ToUtf8(unit->m_strFileName).c_str());
        // A zero size makes InFile reject every later read and GetUCFontFileNo skip the file.
        f.m_dwSize = 0;
        return 0;
    }
    for (std::size_t i = 0; i < kHeaderValues; ++i)
        f.m_dwHeader[i] = LE(head + 4 * i, 4);
    for (int p = 0; p < kPairCount; ++p) {
        const DWORD addr = LE(head + kPairsOffset + 8 * p, 4);
        const DWORD len = LE(head + kPairsOffset + 8 * p + 4, 4);
        // The header occupies offset 0, so 0 never locates a table; a table
        // reaching past the file's end is cut at the end.
        if (addr == 0 || addr == kNoAddress || addr >= f.m_dwSize)
            continue;
        f.m_dwAddr[p] = addr;
        f.m_dwLength[p] = std::min<DWORD>(len, f.m_dwSize - addr);
    }
    CheckHeader(file, head, unit ? unit->m_strFileName : std::u16string());
    for (int s = 0; s < kSizeCount; ++s) {
        tagUCSizeInfo& z = f.m_Sizes[s];
        z = tagUCSizeInfo();
        z.m_dwData = kNoAddress;
        z.m_nPixels = kPixelSize[s];
        z.m_nPitch = kRowPitch[s];
        // Sizes 0 and 1 have only raw glyph tables, each entry a width byte followed by the rows.
        if (s < 2) {
            const int pair = s == 0 ? kPair12 : kPair16;
            if (f.Has(pair)) {
                z.m_nEntrySize = s == 0 ? kRawEntry12 : kRawEntry16;
                z.m_dwData = f.m_dwAddr[pair];
                z.m_dwDataLength = f.m_dwLength[pair];
            }
            continue;
        }
        // Each larger size has three tables from kPairTriple[s]: offsets, glyphs, pack header.
        // With a pack header the glyphs are compressed and the offsets are required too; without
        // one only size index 2 has raw entries, and any other size is left without glyphs.
        const int t = kPairTriple[s];
        if (!f.Has(t + 1))
            continue;
        if (f.Has(t + 2)) {
            if (!f.Has(t) || !UCReadFont_H_Info(file, s, f.m_dwAddr[t + 2]))
                continue; // unusable: the size has no glyphs
            z.m_nCompressed = 1;
            z.m_dwOffsets = f.m_dwAddr[t];
            z.m_dwOffsetsLength = f.m_dwLength[t];
        } else if (s == 2) {
            z.m_nEntrySize = kRawEntry24;
        } else {
            continue;
        }
        z.m_dwData = f.m_dwAddr[t + 1];
        z.m_dwDataLength = f.m_dwLength[t + 1];
    }
    return 1;
}

// Reports damaged header fields on stderr and disables per-character tables that cannot be used;
// glyph tables are only reported, since ReadUCFontInfo has already clipped them.
void CUCFontDisplay::CheckHeader(int file, const BYTE* head, const std::u16string& name) {
    static const char* const kTables[kPairCount] = {
        "code table",           "12-pixel glyphs",     "16-pixel glyphs",
        "24-pixel offsets",     "24-pixel glyphs",     "24-pixel pack header",
        "32-pixel offsets",     "32-pixel glyphs",     "32-pixel pack header",
        "48-pixel offsets",     "48-pixel glyphs",     "48-pixel pack header",
        "96-pixel offsets",     "96-pixel glyphs",     "96-pixel pack header",
        "common codes",         "character types",     "Shift_JIS to Unicode",
        "Unicode to Shift_JIS", "replacement records", "replacement table",
        "extended attributes"};
    TFile& f = m_Files[file];
    const std::string path = plat::Utf16ToUtf8(name);
    char what[240];
    auto say = [&] { std::fprintf(stderr, "Damaged unit data: %s: %s\n", path.c_str(), what); };
    for (int p = 0; p < kPairCount; ++p) {
        const std::size_t at = kPairsOffset + 8 * std::size_t(p);
        const DWORD addr = LE(head + at, 4), len = LE(head + at + 4, 4);
        // The raw header value is checked, before clipping, so a table cut at the file's end is
        // still reported.
        if (addr == 0 || addr == kNoAddress || std::uint64_t(addr) + len <= f.m_dwSize)
            continue;
        std::snprintf(what, sizeof what,
                      "the %s (table %d, header bytes %zu-%zu): %u bytes at %u reach past the "
                      "file's end (%u bytes)",
                      kTables[p], p, at, at + 7, static_cast<unsigned>(len),
                      static_cast<unsigned>(addr), static_cast<unsigned>(f.m_dwSize));
        say();
    }
    // A per-character table (read by the input analysis of every search) that lies over
    // another table has a damaged address: it is not used, as in a font without it.
    for (int p = kPairCommonCodes; p < kPairCount; ++p) {
        // Has(p) in the loop condition ends the scan of p once an overlap disables it, so each
        // table is reported at most once. Tables overlap when each starts before the other ends:
        // one at 100 with length 20 and one at 120 only touch.
        for (int q = 0; f.Has(p) && f.m_dwLength[p] > 0 && q < kPairCount; ++q) {
            if (q == p || !f.Has(q) || f.m_dwLength[q] == 0 ||
                f.m_dwAddr[p] >= std::uint64_t(f.m_dwAddr[q]) + f.m_dwLength[q] ||
                f.m_dwAddr[q] >= std::uint64_t(f.m_dwAddr[p]) + f.m_dwLength[p])
                continue;
            std::snprintf(what, sizeof what,
                          "the %s (table %d, header bytes %zu-%zu, at %u) overlap the %s "
                          "(table %d, at %u); the table is not used",
                          kTables[p], p, kPairsOffset + 8 * std::size_t(p),
                          kPairsOffset + 8 * std::size_t(p) + 3,
                          static_cast<unsigned>(f.m_dwAddr[p]), kTables[q], q,
                          static_cast<unsigned>(f.m_dwAddr[q]));
            say();
            f.m_dwAddr[p] = kNoAddress;
            f.m_dwLength[p] = 0;
        }
    }
    const DWORD size = f.m_dwHeader[kHdrCodeTypeSize], types = f.m_dwLength[kPairCodeTypes];
    // The record size must be 1 to 64 and divide the table; 6 with 600 bytes gives 100 records,
    // while 7 with 600 disables the table.
    if (f.Has(kPairCodeTypes) && (size == 0 || size > 64 || types % size != 0)) {
        std::snprintf(what, sizeof what,
                      "the size of a character-type record (header bytes 8-11) is %u, which does "
                      "not divide the character types' %u bytes; the table is not used",
                      static_cast<unsigned>(size), static_cast<unsigned>(types));
        say();
        f.m_dwAddr[kPairCodeTypes] = kNoAddress;
        f.m_dwLength[kPairCodeTypes] = 0;
    }
}

// Reads and checks the pack header of a compressed size and stores it in that size's m_Pack,
// returning 1; returns 0 when a field is out of range or a table or the dictionary lies outside
// the file, which leaves the size without glyphs.
int CUCFontDisplay::UCReadFont_H_Info(int file, int sizeIndex, DWORD address) {
    if (file < 0 || file >= kFileCount || sizeIndex < 2 || sizeIndex >= kSizeCount)
        return 0;
    TFile& f = m_Files[file];
    BYTE b[kPackBlock] = {};
    // Fewer than kPackBlock bytes may remain before the file's end; only what exists is read, and
    // the rest of b stays zero.
    const DWORD avail =
        address < f.m_dwSize ? std::min<DWORD>(kPackBlock, f.m_dwSize - address) : 0;
    if (avail < kPackTablesOffset || !ReadBytes(file, address, avail, b))
        return 0;
    tagUCFontInfo p;
    p.m_bLimitWidth = b[0];
    p.m_bEntries = b[1];
    p.m_bBaseWidth = b[2];
    p.m_bCountWidth = b[3];
    p.m_dwWords = LE(b + 4, 4);
    p.m_bValueWidth = b[8];
    const int n = p.m_bEntries, w1 = p.m_bLimitWidth, w2 = p.m_bBaseWidth;
    if (w1 < 1 || w1 > 4 || w2 < 1 || w2 > 4 || n < 1 || n > kPackMaxEntries ||
        p.m_bCountWidth < 1 || p.m_bCountWidth > 4 || p.m_bValueWidth < 1 || p.m_bValueWidth > 2 ||
        p.m_dwWords == 0)
        return 0;
    // The fixed fields are followed by n limits of w1 bytes, then n bases of w2 bytes; with n = 4,
    // w1 = 1 and w2 = 2 they take 12 bytes, and the dictionary starts right after them.
    const std::size_t tables = kPackTablesOffset + std::size_t(n) * (w1 + w2);
    if (tables > avail)
        return 0;
    const std::uint64_t dictBytes =
        std::uint64_t(p.m_dwWords) * (p.m_bCountWidth + p.m_bValueWidth);
    if (dictBytes > kMaxDictionaryBytes)
        return 0;
    // Entries past n: limits above every nibble, bases 0.
    for (int i = 0; i < kPackMaxEntries; ++i) {
        // A limit of 16 exceeds every nibble, so WordNo never reaches a branch past the last
        // stored entry.
        p.m_dwLimit[i] = i < n ? LE(b + kPackTablesOffset + i * w1, w1) : 16;
        p.m_dwBase[i] = i < n ? LE(b + kPackTablesOffset + n * w1 + i * w2, w2) : 0;
    }
    p.m_dwDictAddr = address + static_cast<DWORD>(tables);
    if (!InFile(file, p.m_dwDictAddr, static_cast<DWORD>(dictBytes)))
        return 0;
    p.m_bPairs = p.m_bValueWidth > 1 ? 1 : 0;
    f.m_Sizes[sizeIndex].m_Pack = p;
    return 1;
}

// ---------------------------------------------------------------------------
// Files, faces and code records

int CUCFontDisplay::GetUCFontSysFileIdx(WORD fileNo) {
    // Maps a file number to its index in m_Files, or -1 when no font file has it; 0xFFFF never
    // matches.
    if (fileNo == 0xFFFF)
        return -1;
    for (int f = 0; f < kFileCount; ++f)
        if (m_Files[f].m_wFileNo == fileNo)
            return f;
    return -1;
}

int CUCFontDisplay::GetUCFontFileNo(DWORD style) {
    // The plane-1 bit wins over the other plane bits, and bit 0x80000 is left out of the key. The
    // second pass retries with only the plane-1 bit (0 otherwise), so a missing special file falls
    // back to the file keyed 0 or 0x10000; a file of size 0 is never chosen.
    const DWORD key = (style & 0x10000) ? 0x10000 : (style & 0xF70000);
    for (DWORD k : {key, key & 0x10000u})
        for (int f = 0; f < kFileCount; ++f)
            if (kPlaneKeys[f] == k && m_Files[f].m_dwSize != 0)
                return f;
    return -1;
}

int CUCFontDisplay::GetUCStdFontFileNoIDX() {
    return kStandardFile;
}

int CUCFontDisplay::UCGetNextFontType(int faceBit) {
    return NextFaceBit(faceBit);
}

// Returns how many of the character's faces are stored before the chosen one. The style code (bits
// 8-14) gives a starting face bit, and while the mask lacks it NextFaceBit gives the next. Faces
// are stored from bit 31 down, so the result counts set mask bits above the chosen bit: mask bits
// 31, 29 and 20 with bit 20 give 2. No match gives 0.
int CUCFontDisplay::UCGetFontStyleAddrIdx(DWORD style, DWORD mask) {
    const DWORD styleCode = (style >> 8) & 0x7F;
    int bit = styleCode < 18 ? kFaceBitOfStyle[styleCode] : kFirstFaceBit;
    while (bit >= 0 && !(mask & (1u << bit)))
        bit = UCGetNextFontType(bit);
    if (bit < 0)
        return 0;
    const DWORD faces = mask & 0xFFFFC000u; // bits 31 down to 14
    return bit == 31 ? 0 : std::popcount(faces >> (bit + 1));
}

// Loads one block of the standard file's direct code table into m_DirectCache once; bytes past the
// table's end stay 0xFF.
bool CUCFontDisplay::ReadDirectBlock(std::size_t block) {
    if (block >= kDirectBlocks || m_DirectCache.empty())
        return false;
    if (m_DirectLoaded[block])
        return true;
    const TFile& f = m_Files[kStandardFile];
    const DWORD start = static_cast<DWORD>(block * kDirectBlockBytes);
    // The last block may be shorter than kDirectBlockBytes; callers only ask for blocks whose
    // start lies inside the table.
    const DWORD len = std::min<DWORD>(kDirectBlockBytes, f.m_dwLength[kPairCodeTable] - start);
    BYTE* dst = &m_DirectCache[block * kDirectBlockBytes];
    std::memset(dst, 0xFF, kDirectBlockBytes);
    if (!ReadBytes(kStandardFile, f.m_dwAddr[kPairCodeTable] + start, len, dst))
        return false;
    m_DirectLoaded[block] = 1;
    return true;
}

// The code indexes the direct table, each record a 3-byte big-endian mask and a 4-byte big-endian
// glyph index; the mask is shifted left 8 to line up with face bits 31 down to 8. Returns 1 with
// both, or 0 when the code lies past the table or has no record.
int CUCFontDisplay::GetUCFontIdx_STD(WORD code, DWORD* mask, DWORD* index) {
    const TFile& f = m_Files[kStandardFile];
    if (!f.Has(kPairCodeTable))
        return 0;
    const std::size_t at = kDirectRecord * code;
    if (at + kDirectRecord > f.m_dwLength[kPairCodeTable])
        return 0;
    const std::size_t block = at / kDirectBlockBytes; // records never straddle a block
    if (!ReadDirectBlock(block))
        return 0;
    const BYTE* r = &m_DirectCache[at];
    // Only the absent mask says "not found": a mask without faces still names its glyph,
    // which UCGetFontStyleAddrIdx takes at face index 0.
    const DWORD m = BE(r, 3);
    if (m == kMaskAbsent)
        return 0;
    *mask = m << 8;
    *index = BE(r + 3, 4);
    return 1;
}

// Records are sorted by code: 2-byte code, 3-byte mask, 4-byte index, all big-endian; each halving
// step reads one record from the file. Returns 0 when the code is absent or a read fails.
int CUCFontDisplay::GetUCFontIdx_SP(int file, WORD code, DWORD* mask, DWORD* index) {
    if (file < 0 || file >= kFileCount)
        return 0;
    const TFile& f = m_Files[file];
    if (!f.Has(kPairCodeTable))
        return 0;
    const DWORD base = f.m_dwAddr[kPairCodeTable];
    std::size_t lo = 0, hi = f.m_dwLength[kPairCodeTable] / kSortedRecord;
    BYTE r[kSortedRecord];
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (!ReadBytes(file, static_cast<DWORD>(base + mid * kSortedRecord), kSortedRecord, r))
            return 0;
        const DWORD c = BE(r, 2);
        if (c == code) {
            const DWORD m = BE(r + 2, 3);
            if (m == kMaskAbsent)
                return 0;
            *mask = m << 8;
            *index = BE(r + 5, 4);
            return 1;
        }
        if (c < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// Returns 1 with the file, size index and entry number of code in style. A code missing from a
// special file is tried in the standard file; one missing from the plane-1 or standard file, or
// from both, is drawn as the standard file's geta mark. Fails when even that is missing or the
// size bits are kSizeCount or more.
int CUCFontDisplay::LookupEntry(WORD code, DWORD style, int* file, DWORD* entry, int* sizeIndex) {
    if (code == 0xFFFF)
        code = kGetaCode;
    const DWORD key = (style & 0x10000) ? 0x10000 : (style & 0xF70000);
    auto find = [&](int f, WORD c, DWORD* mask, DWORD* index) {
        if (f < 0)
            return 0;
        return f == kStandardFile ? GetUCFontIdx_STD(c, mask, index)
                                  : GetUCFontIdx_SP(f, c, mask, index);
    };
    DWORD mask = 0, index = 0;
    int f = GetUCFontFileNo(style);
    int found = find(f, code, &mask, &index);
    if (!found && key != 0 && key != 0x10000) {
        f = kStandardFile;
        found = find(f, code, &mask, &index);
    }
    if (!found) {
        f = kStandardFile;
        found = find(f, kGetaCode, &mask, &index);
    }
    const int s = static_cast<int>(style & FONTSTYLE_SIZE_MASK);
    if (!found || s >= kSizeCount)
        return 0;
    *file = f;
    *sizeIndex = s;
    *entry = index + static_cast<DWORD>(UCGetFontStyleAddrIdx(style, mask));
    return 1;
}

// The same lookup, without reporting the size index.
int CUCFontDisplay::GetUCFontIdx(WORD code, DWORD style, int* file, DWORD* entry) {
    int s = 0;
    return LookupEntry(code, style, file, entry, &s);
}

// ---------------------------------------------------------------------------
// Glyphs

int CUCFontDisplay::UCGetCompressFontData(int file, int sizeIndex, DWORD entry, BYTE* buffer) {
    const tagUCSizeInfo* z = SizeInfo(file, sizeIndex);
    if (!z || !z->m_nCompressed)
        return -1;
    const tagUCFontInfo& p = z->m_Pack;
    const std::uint64_t at = std::uint64_t(entry) * kOffsetRecord;
    BYTE rec[kOffsetRecord];
    if (at + kOffsetRecord > z->m_dwOffsetsLength ||
        !ReadBytes(file, static_cast<DWORD>(z->m_dwOffsets + at), kOffsetRecord, rec))
        return -1;
    const int width = rec[0];
    if (width > kMaxWidth)
        return width; // no glyph: nothing to decode
    // Byte 0 is the width and bytes 1-3 the big-endian nibble position of the glyph's stream;
    // nibble / 2 is its byte and nibble & 1 whether it starts at a low nibble.
    const DWORD nibble = BE(rec + 1, 3);
    const int size = z->m_nPixels;
    const std::size_t out = std::size_t(size) * (size / 8);

    const DWORD entryBytes = p.m_bCountWidth + p.m_bValueWidth;
    const DWORD dictBytes = p.m_dwWords * entryBytes;
    const DWORD start = z->m_dwData + nibble / 2;
    if (nibble / 2 >= z->m_dwDataLength)
        return -1;
    // At most 2 * out input bytes are read, bounded by what remains of the glyph table; the stream
    // ends there.
    const DWORD inBytes =
        std::min<DWORD>(static_cast<DWORD>(2 * out), z->m_dwDataLength - nibble / 2);
    // m_Work holds the whole dictionary, reread for each glyph, followed by the input bytes.
    m_Work.resize(dictBytes + inBytes);
    BYTE* dict = m_Work.data();
    BYTE* in = dict + dictBytes;
    if (!ReadBytes(file, p.m_dwDictAddr, dictBytes, dict) || !ReadBytes(file, start, inBytes, in))
        return -1;

    CNibbles stream(in, inBytes, nibble & 1);
    std::size_t made = 0;
    while (made < out) {
        DWORD word = 0;
        if (!WordNo(stream, p, &word) || word >= p.m_dwWords)
            return -1; // a damaged stream: no glyph rather than stray bytes
        // A dictionary entry is a little-endian count then the value; each word number expands to
        // count copies of its value, clipped to the output.
        const BYTE* e = dict + std::size_t(word) * entryBytes;
        DWORD count = LE(e, p.m_bCountWidth);
        const BYTE* v = e + p.m_bCountWidth;
        if (p.m_bValueWidth == 1) {
            const std::size_t n = std::min<std::size_t>(count, out - made);
            std::memset(buffer + made, v[0], n);
            made += n;
        } else {
            // With 2-byte values each repeat writes v[1] then v[0], so a count of 3 yields six
            // bytes unless the output fills first.
            for (; count > 0 && made < out; --count) {
                buffer[made++] = v[1];
                if (made < out)
                    buffer[made++] = v[0];
            }
        }
    }
    return width;
}

// Returns the glyph in the shared m_Record with bits in m_Glyph, both overwritten by the next
// call; null when the lookup or read fails or the width is above kMaxWidth. Style exactly 6 takes
// the picture path instead.
TKTFontUnitInfo* CUCFontDisplay::UCGetFontData(WORD fileNo, WORD code, DWORD style) {
    if (style == 6)
        return UCDispCgBmp(fileNo, code, 6);
    // Bit 0x8000 asks for an underline and is cleared before the lookup so it cannot change the
    // file or face chosen.
    const bool extraUnderline = (style & 0x8000) != 0;
    style &= ~DWORD(0x8000);
    int file = 0, s = 0;
    DWORD entry = 0;
    if (!LookupEntry(code, style, &file, &entry, &s))
        return nullptr;
    const tagUCSizeInfo* z = SizeInfo(file, s);
    if (!z)
        return nullptr;
    const int size = z->m_nPixels;
    const int stored = z->m_nPitch; // bytes of a stored row
    int width = 0;
    if (z->m_nCompressed) {
        width = UCGetCompressFontData(file, s, entry, m_Glyph);
        if (width < 0)
            return nullptr;
    } else {
        // A raw entry is a width byte followed by size rows of stored bytes.
        const std::uint64_t at = std::uint64_t(entry) * z->m_nEntrySize;
        BYTE raw[kRawEntry24];
        if (at + z->m_nEntrySize > z->m_dwDataLength ||
            !ReadBytes(file, static_cast<DWORD>(z->m_dwData + at), z->m_nEntrySize, raw))
            return nullptr;
        width = raw[0];
        if (width <= kMaxWidth)
            std::memcpy(m_Glyph, raw + 1, std::size_t(size) * stored);
    }
    if (width > kMaxWidth)
        return nullptr;
    // A width wider than the stored rows would read past each row.
    width = std::min(width, stored * 8);
    int pitch = stored;
    if (s >= 4) {
        // Large sizes hand out rows just wide enough for the glyph: the stored
        // rows (size / 8 bytes) are packed to that pitch in place.
        pitch = (width + 7) / 8;
        // Row 0 is already in place and every destination lies before its source, so moving rows
        // in order overwrites nothing still needed; for width 20 and stored pitch 6, pitch is 3
        // and row 1 moves from byte 6 to byte 3.
        for (int r = 1; r < size && pitch < stored; ++r)
            std::memmove(m_Glyph + r * pitch, m_Glyph + r * stored, pitch);
    }
    // The underline sets the first width bits of the last row: width 20 gives 0xFF, 0xFF and 0xF0
    // in its first three bytes.
    if (extraUnderline && width > 0) {
        BYTE* last = m_Glyph + (size - 1) * pitch;
        for (int x = 0; x < width; ++x)
            last[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    m_Record = TKTFontUnitInfo{};
    m_Record.m_wWidth = static_cast<WORD>(width);
    m_Record.m_wHeight = static_cast<WORD>(size);
    m_Record.m_bBits = 1;
    m_Record.m_wPitch = static_cast<WORD>(pitch);
    m_Record.m_pBits = m_Glyph;
    return &m_Record;
}

// Reads only the width byte at the start of the glyph's offset record or raw entry; 0 when the
// lookup fails or the glyph has no width, otherwise the width clipped to the stored row.
int CUCFontDisplay::UCGetFontWid(WORD, WORD code, DWORD style) {
    int file = 0, s = 0;
    DWORD entry = 0;
    if (!LookupEntry(code, style & ~DWORD(0x8000), &file, &entry, &s))
        return 0;
    const tagUCSizeInfo* z = SizeInfo(file, s);
    if (!z)
        return 0;
    BYTE b = 0;
    const std::uint64_t at = z->m_nCompressed ? std::uint64_t(entry) * kOffsetRecord
                                              : std::uint64_t(entry) * z->m_nEntrySize;
    const DWORD base = z->m_nCompressed ? z->m_dwOffsets : z->m_dwData;
    const DWORD len = z->m_nCompressed ? z->m_dwOffsetsLength : z->m_dwDataLength;
    if (at >= len || !ReadBytes(file, static_cast<DWORD>(base + at), 1, &b))
        return 0;
    return b > kMaxWidth ? 0 : std::min<int>(b, z->m_nPitch * 8);
}

// The height comes from the size bits alone, 0 for an unknown size; the return value is always 0.
int CUCFontDisplay::UCGetFontInfo(WORD fileNo, WORD code, int* width, int* height, DWORD style) {
    const DWORD s = style & FONTSTYLE_SIZE_MASK;
    if (width)
        *width = UCGetFontWid(fileNo, code, style);
    if (height)
        *height = s < kSizeCount ? kPixelSize[s] : 0;
    return 0;
}

// Swaps the two nibbles of each byte and inverts the result: 0x1F becomes 0xF1 and then 0x0E.
void CUCFontDisplay::SwapNib(BYTE* data, DWORD length) {
    for (DWORD i = 0; i < length; ++i)
        data[i] = static_cast<BYTE>(~(data[i] << 4 | data[i] >> 4));
}

// Decodes the picture through the package source into m_Picture and returns it in m_Record, shared
// with UCGetFontData; null without a source or when decoding fails.
TKTFontUnitInfo* CUCFontDisplay::UCDispCgBmp(WORD fileNo, WORD code, DWORD) {
    if (!m_pPictures)
        return nullptr;
    m_Picture.resize(kPictureBytes);
    int pitch = 0, bits = 0, w = 0, h = 0;
    if (!m_pPictures->DecodePicture(fileNo, code, m_Picture.data(), m_Picture.size(), &pitch, &bits,
                                    &w, &h))
        return nullptr;
    m_Record = TKTFontUnitInfo{};
    m_Record.m_wWidth = static_cast<WORD>(w);
    m_Record.m_wHeight = static_cast<WORD>(h);
    m_Record.m_bBits = static_cast<BYTE>(bits);
    m_Record.m_wPitch = static_cast<WORD>(pitch);
    m_Record.m_pBits = m_Picture.data();
    return &m_Record;
}

// buffer must hold kPictureBytes. Returns 0 or -1; pictures of other than 4 bits have their first
// pitch * height bytes, at most kPictureBytes, nibble-swapped and inverted.
int CUCFontDisplay::UCGetBitmapData_UD(WORD fileNo, WORD index, int* pitch, int* bits,
                                       BYTE* buffer) {
    int p = 0, b = 0, w = 0, h = 0;
    if (!m_pPictures || !buffer ||
        !m_pPictures->DecodePicture(fileNo, index, buffer, kPictureBytes, &p, &b, &w, &h))
        return -1;
    if (b != 4)
        SwapNib(buffer,
                static_cast<DWORD>(std::min<std::size_t>(std::size_t(p) * h, kPictureBytes)));
    if (pitch)
        *pitch = p;
    if (bits)
        *bits = b;
    return 0;
}

// Returns 0 on success and -1 otherwise; width and height receive what the source gave, 0 without
// a source.
int CUCFontDisplay::UCGetBitmapSize_UD(WORD fileNo, WORD index, int* width, int* height) {
    int w = 0, h = 0;
    const int ok = m_pPictures ? m_pPictures->PictureSize(fileNo, index, &w, &h) : 0;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return ok ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Per-character tables of the standard file

int CUCFontDisplay::HasCodeTypeTable(WORD fileNo) {
    // An unknown file number falls back to the standard file, as in the other per-character
    // lookups.
    int f = GetUCFontSysFileIdx(fileNo);
    if (f < 0)
        f = kStandardFile;
    const TFile& t = m_Files[f];
    return t.m_dwHeader[kHdrCodeTypeSize] != 0 && t.Has(kPairCodeTypes) ? 1 : 0;
}

// Copies kCodeTypeBytes bytes into out, zero-padded when the record is shorter; 0xFFFF when there
// is no table or the code lies past it. Records are indexed by code: with 6-byte records, code
// 0x3013 starts 0x3013 * 6 bytes in.
int CUCFontDisplay::GetUCCodeType(WORD fileNo, WORD code, BYTE* out) {
    int f = GetUCFontSysFileIdx(fileNo);
    if (f < 0)
        f = kStandardFile;
    if (code == 0xFFFF)
        code = kGetaCode;
    const TFile& t = m_Files[f];
    const DWORD size = t.m_dwHeader[kHdrCodeTypeSize];
    const std::uint64_t at = std::uint64_t(code) * size;
    if (!out || size == 0 || !t.Has(kPairCodeTypes) || at + size > t.m_dwLength[kPairCodeTypes])
        return 0xFFFF;
    BYTE rec[kCodeTypeBytes] = {};
    const DWORD n = std::min<DWORD>(size, kCodeTypeBytes);
    if (!ReadBytes(f, static_cast<DWORD>(t.m_dwAddr[kPairCodeTypes] + at), n, rec))
        return 0xFFFF;
    std::memcpy(out, rec, kCodeTypeBytes);
    return 0;
}

// Reads the extended-attribute records once per file into m_Wrap and returns 1 when records are
// held. The record size is half the header value; the count is the header's count, limited to what
// the table holds.
int CUCFontDisplay::ReadUCWrapInfo(int file) {
    if (file < 0 || file >= kFileCount)
        return 0;
    TFile& t = m_Files[file];
    if (t.m_bWrapRead)
        return t.m_Wrap.empty() ? 0 : 1;
    t.m_bWrapRead = true;
    const DWORD size = t.m_dwHeader[kHdrExtAttrSize2] / 2;
    if (size < 2 || !t.Has(kPairExtAttr))
        return 0;
    const DWORD count =
        std::min<DWORD>(t.m_dwHeader[kHdrExtAttrCount], t.m_dwLength[kPairExtAttr] / size);
    if (count == 0)
        return 0;
    t.m_Wrap.resize(std::size_t(count) * size);
    if (!ReadBytes(file, t.m_dwAddr[kPairExtAttr], count * size, t.m_Wrap.data())) {
        t.m_Wrap.clear();
        return 0;
    }
    t.m_dwWrapSize = size;
    return 1;
}

void CUCFontDisplay::DelUCWrapInfo(int file) {
    if (file < 0 || file >= kFileCount || !m_Files)
        return;
    m_Files[file].m_Wrap.clear();
    m_Files[file].m_Wrap.shrink_to_fit();
    m_Files[file].m_bWrapRead = false;
    m_Files[file].m_dwWrapSize = 0;
}

// Looks the code up by halves among the sorted records, each a 2-byte big-endian code then the
// attributes, and copies up to kExtAttrBytes of them. The first n bytes of out are cleared
// beforehand, so a missing code leaves them zero and returns 0xFFFF.
int CUCFontDisplay::GetUCExtAttr(WORD fileNo, WORD code, BYTE* out) {
    int f = GetUCFontSysFileIdx(fileNo);
    if (f < 0)
        f = kStandardFile;
    ReadUCWrapInfo(f);
    const TFile& t = m_Files[f];
    const DWORD size = t.m_dwWrapSize;
    const std::size_t n = size > 2 ? std::min<std::size_t>(size - 2, kExtAttrBytes) : 0;
    if (out && n)
        std::memset(out, 0, n);
    if (!out || t.m_Wrap.empty())
        return 0xFFFF;
    std::size_t lo = 0, hi = t.m_Wrap.size() / size;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const BYTE* r = &t.m_Wrap[mid * size];
        const DWORD c = BE(r, 2);
        if (c == code) {
            std::memcpy(out, r + 2, n);
            return 0;
        }
        if (c < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0xFFFF;
}

// Writes the replacement string into out, zero-terminated, and returns its length, or 0xFFFF when
// there is none. The direct table comes first: a 2-byte first code and count, then one 2-byte unit
// per code; first 0x2000 with count 16 puts code 0x2003 at byte 10.
int CUCFontDisplay::UnicodeGetReplaceCode(WORD code, WCHAR* out) {
    if (!out)
        return 0xFFFF;
    out[0] = 0;
    const TFile& t = m_Files[kStandardFile];
    if (t.Has(kPairReplaceDirect) && t.m_dwLength[kPairReplaceDirect] >= 4) {
        BYTE b[4];
        if (ReadBytes(kStandardFile, t.m_dwAddr[kPairReplaceDirect], 4, b)) {
            const DWORD first = BE(b, 2), count = BE(b + 2, 2);
            const DWORD at = 4 + 2 * (DWORD(code) - first);
            if (code >= first && code < first + count &&
                at + 2 <= t.m_dwLength[kPairReplaceDirect] &&
                ReadBytes(kStandardFile, t.m_dwAddr[kPairReplaceDirect] + at, 2, b)) {
                out[0] = static_cast<WCHAR>(BE(b, 2));
                out[1] = 0;
                return 1;
            }
        }
    }
    // Otherwise records are scanned in order; the size is the table's length divided by the
    // header's count, and each holds a 2-byte code then units ending at a 0 unit, the record's end
    // or kReplaceUnits - 1 units.
    const DWORD count = t.m_dwHeader[kHdrReplaceCount];
    if (!t.Has(kPairReplace) || count == 0)
        return 0xFFFF;
    const DWORD size = t.m_dwLength[kPairReplace] / count;
    if (size < 2)
        return 0xFFFF;
    std::vector<BYTE> rec(size);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD at = t.m_dwAddr[kPairReplace] + i * size;
        BYTE c[2];
        if (!ReadBytes(kStandardFile, at, 2, c))
            return 0xFFFF;
        if (BE(c, 2) != code)
            continue;
        if (!ReadBytes(kStandardFile, at, size, rec.data()))
            return 0xFFFF;
        std::size_t n = 0;
        while (n + 1 < kReplaceUnits && 2 + 2 * n + 2 <= size) {
            const WCHAR u = static_cast<WCHAR>(BE(&rec[2 + 2 * n], 2));
            if (u == 0)
                break;
            out[n++] = u;
        }
        out[n] = 0;
        return static_cast<int>(n);
    }
    return 0xFFFF;
}

// One 2-byte big-endian value per code, indexed by code; 0xFFFF when the table is missing or too
// short.
WORD CUCFontDisplay::Unicode2CommonCode(WORD code) {
    if (code == 0xFFFF)
        code = kGetaCode;
    const TFile& t = m_Files[kStandardFile];
    const DWORD at = 2 * DWORD(code);
    BYTE b[2];
    if (!t.Has(kPairCommonCodes) || at + 2 > t.m_dwLength[kPairCommonCodes] ||
        !ReadBytes(kStandardFile, t.m_dwAddr[kPairCommonCodes] + at, 2, b))
        return 0xFFFF;
    return static_cast<WORD>(BE(b, 2));
}

// out needs room for the input's length plus a terminator; a null input gives an empty string.
int CUCFontDisplay::Unicode2CommonCodeString(const WCHAR* in, WCHAR* out) {
    if (!out)
        return 0;
    std::size_t i = 0;
    for (; in && in[i]; ++i)
        out[i] = Unicode2CommonCode(in[i]);
    out[i] = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Style codes and Shift_JIS

int CUCFontDisplay::UCProcessFontStyle(WORD code, DWORD* style) {
    if (code < 0xE000 || code > 0xE0FF)
        return 0;
    DWORD s = style ? *style : 0;
    switch (code) {
    case 0xE012:
    case 0xE042:
        s |= 0x8000;
        break;
    case 0xE013:
    case 0xE043:
        s &= ~DWORD(0x8000);
        break;
    case 0xE01E:
        s |= FONTSTYLE_PLANE1;
        break;
    case 0xE01F:
        s &= ~FONTSTYLE_PLANE1;
        break;
    case 0xE049:
        s &= ~FONTSTYLE_UNICODE;
        break;
    case 0xE04E:
        s &= ~DWORD(0x100 | 0x1000 | 0x8000 | 0x10000 | 0x20000);
        s |= FONTSTYLE_ICON;
        break;
    case 0xE0FE:
        s |= FONTSTYLE_SPECIAL;
        break;
    case 0xE0FF:
        s &= ~FONTSTYLE_SPECIAL;
        break;
    default:
        if (code <= 0xE04F) {
            static const struct {
                WORD code;
                BYTE styleCode;
            } kCodes[] = {{0xE000, 2},  {0xE002, 1},  {0xE004, 3},  {0xE006, 4},  {0xE008, 5},
                          {0xE00A, 6},  {0xE00C, 7},  {0xE00E, 8},  {0xE010, 9},  {0xE014, 11},
                          {0xE016, 12}, {0xE018, 13}, {0xE01A, 16}, {0xE01C, 17}, {0xE040, 14}};
            // Every other code up to E04F replaces the style code in bits 8-14, which
            // UCGetFontStyleAddrIdx reads; a code not in kCodes, such as E001, sets it to 0.
            s &= ~DWORD(0x7F00);
            for (const auto& c : kCodes)
                if (c.code == code)
                    s |= DWORD(c.styleCode) << 8;
        }
        break;
    }
    if (style)
        *style = s;
    return 1;
}

// The loaded flag is set before reading, so a missing or unreadable table is not retried until the
// next reset. Each 4-byte big-endian record holds the source code in its high half and the result
// in its low half; at most kConvMaxRecords are kept.
bool CUCFontDisplay::LoadConvTable(int toShiftJis) {
    const int i = toShiftJis ? 1 : 0;
    if (m_bConvLoaded[i])
        return !m_Conv[i].empty();
    m_bConvLoaded[i] = true;
    const TFile& t = m_Files[kStandardFile];
    const int pair = toShiftJis ? kPairUcToSjis : kPairSjisToUc;
    if (!t.Has(pair))
        return false;
    const DWORD records = std::min<DWORD>(t.m_dwLength[pair] / kConvRecord, kConvMaxRecords);
    std::vector<BYTE> raw(records * kConvRecord);
    if (records == 0 ||
        !ReadBytes(kStandardFile, t.m_dwAddr[pair], records * kConvRecord, raw.data()))
        return false;
    m_Conv[i].resize(records);
    for (DWORD r = 0; r < records; ++r)
        m_Conv[i][r] = BE(&raw[r * kConvRecord], 4);
    return true;
}

// A binary search on the high halves, so the table must be sorted by source code; 0xFFFF when the
// code is missing.
WORD CUCFontDisplay::Shift_JisAndUnicode(WORD code, int toShiftJis) {
    if (!LoadConvTable(toShiftJis))
        return 0xFFFF;
    const std::vector<std::uint32_t>& t = m_Conv[toShiftJis ? 1 : 0];
    std::size_t lo = 0, hi = t.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const WORD key = static_cast<WORD>(t[mid] >> 16);
        if (key == code)
            return static_cast<WORD>(t[mid]);
        if (key < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0xFFFF;
}

WORD CUCFontDisplay::Unicode2Shift_Jis(WORD code) {
    return Shift_JisAndUnicode(code, 1);
}

WORD CUCFontDisplay::Shift_Jis2Unicode(WORD code) {
    return Shift_JisAndUnicode(code, 0);
}

// Digits, letters, '*' and '?' map to full-width codes without the table: '0' (0x30) becomes
// 0x824F, 'A' 0x8260 and 'a' 0x8281. Other characters go through the table, giving 0xFFFF when
// absent; out needs the input's length plus one.
int CUCFontDisplay::Unicode2Shift_JisString(const WCHAR* in, WORD* out) {
    if (!out)
        return 0;
    std::size_t i = 0;
    for (; in && in[i]; ++i) {
        const WCHAR u = in[i];
        WORD v;
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
            v = static_cast<WORD>(u + 0x821F);
        else if (u >= u'a' && u <= u'z')
            v = static_cast<WORD>(u + 0x8220);
        else if (u == u'*')
            v = 0x8196;
        else if (u == u'?')
            v = 0x8148;
        else if (u == u' ')
            v = 0x2000;
        else
            v = Unicode2Shift_Jis(u);
        out[i] = v;
    }
    out[i] = 0;
    return 0;
}

// Returns 0, or -1 when the input ends after a lead byte, once 0xFFFF and the terminator are
// written; out needs one unit per input byte plus one.
int CUCFontDisplay::Shift_Jis2UnicodeString(const BYTE* in, WCHAR* out) {
    if (!out)
        return 0;
    std::size_t o = 0;
    for (std::size_t i = 0; in && in[i]; ++i) {
        const BYTE b = in[i];
        if (b == 9 || (b >= 32 && b <= 126)) {
            out[o++] = b;
        } else if (b >= 0xA0 && b <= 0xDF) {
            // Half-width katakana: 0xA1 becomes 0xFF61 and 0xDF becomes 0xFF9F.
            out[o++] = static_cast<WCHAR>(0xFF60 + (b - 0xA0));
        } else if (b < 32 || b == 127 || b == 128 || b == 255) {
            out[o++] = 0xFFFF;
        } else {
            const BYTE t = in[i + 1];
            if (t == 0) {
                out[o++] = 0xFFFF;
                out[o] = 0;
                return -1;
            }
            ++i;
            // A trail byte outside 0x40-0x7E and 0x80-0xFC, or a pair the table lacks, becomes the
            // geta mark.
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
                const WORD u = Shift_Jis2Unicode(static_cast<WORD>(b << 8 | t));
                out[o++] = u == 0xFFFF ? kGetaCode : u;
            } else {
                out[o++] = kGetaCode;
            }
        }
    }
    out[o] = 0;
    return 0;
}
