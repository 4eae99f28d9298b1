// CFontArchive: the reader of the unit's bitmap font packages, which the glyph
// server (CFontDisplay) owns and calls for every glyph the outline path does
// not supply, for icons and for pictures kept as glyphs of size index 6.
//
// A request (file number, display code, style word) goes through these steps:
// the font set (standard or SD card files), the entrance file, the package
// head of a file, the code's glyph index (index types 0-4), the size record
// of the style's size index, the face (font type) of the style code with its
// fallbacks, the 8-byte font head, and the decoding of the head type (raw,
// byte runs, nibble runs with row delta, packed bytes). The layout is in
// FontArchiveLayout.h. Fixed caches keep unit reads per glyph few: package
// heads per file, LRU caches of size records, direct-index blocks, sorted
// code lists and code/face tables, a hash of 1024 looked-up font heads, the
// last pack header and dictionary, and the last large glyph decoded.
//
// Every unit read goes through IFontArchiveHost, which the glyph server gives
// at ResetObject (CProjectFontArchiveHost reads through the engine's block
// cache). A file that is not registered (number 0xFFFF) or has no package is
// simply skipped; reads outside a file and glyphs larger than the fixed
// output buffers give no glyph; runs never write past their output.
#pragma once

#include "KTCommon/FontArchiveLayout.h"
#include "KTCommon/FontDisplay.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CKTProject;

/// What the archive reader needs of the engine.
class IFontArchiveHost {
public:
    virtual ~IFontArchiveHost() = default;
    /// Copies length bytes at address of the file into buffer; bytes outside
    /// the file read as 0. Returns the number of bytes that lay inside the file.
    virtual DWORD ReadUnit(WORD fileNo, DWORD address, void* buffer, DWORD length) = 0;
    /// Size of the file in bytes; 0 for a number that is not registered.
    virtual DWORD GetFileSize(WORD fileNo) = 0;
    /// Address of the file's font item: 0 for a font file, 0xFFFFFFFF when it has none.
    virtual DWORD GetFontAddr(WORD fileNo) = 0;
    /// File number of a file ID; 0xFFFF when none is registered.
    virtual WORD FileID2No(WORD fileID) = 0;
    /// Non-zero when the unit reported an SD card.
    virtual int ExistSDCard() = 0;
    /// Non-zero for a file of a card.
    virtual int IsCardFileNo(WORD fileNo) = 0;
    /// Non-zero for a user custom dictionary file.
    virtual int IsUserCustomFileNo(WORD fileNo) = 0;
};

/// The host over the engine: its block cache, data manager and unit state.
class CProjectFontArchiveHost : public IFontArchiveHost {
public:
    explicit CProjectFontArchiveHost(CKTProject* project) : m_pProject(project) {}
    DWORD ReadUnit(WORD fileNo, DWORD address, void* buffer, DWORD length) override;
    DWORD GetFileSize(WORD fileNo) override;
    DWORD GetFontAddr(WORD fileNo) override;
    WORD FileID2No(WORD fileID) override;
    int ExistSDCard() override;
    int IsCardFileNo(WORD fileNo) override;
    int IsUserCustomFileNo(WORD fileNo) override;

private:
    CKTProject* m_pProject;
};

/// A host over files held in memory (tests, tools, benchmarks, the fuzz target):
/// file number = position in the list; file IDs map to numbers as registered.
class CMemoryFontArchiveHost : public IFontArchiveHost {
public:
    struct TFile {
        std::vector<BYTE> bytes;
        WORD fileID = 0xFFFF;
        DWORD fontAddr = 0; // where the font item starts; 0xFFFFFFFF: none
        bool card = false;
        bool userCustom = false;
    };
    /// Adds a file; its number.
    WORD AddFile(TFile file) {
        m_files.push_back(std::move(file));
        return WORD(m_files.size() - 1);
    }
    TFile& File(WORD fileNo) { return m_files[fileNo]; }
    void SetSDCard(bool present) { m_bSDCard = present; }
    /// Reads made with each file number so far (every number, registered or not).
    std::uint64_t ReadsOf(WORD fileNo) const;

    DWORD ReadUnit(WORD fileNo, DWORD address, void* buffer, DWORD length) override;
    DWORD GetFileSize(WORD fileNo) override;
    DWORD GetFontAddr(WORD fileNo) override;
    WORD FileID2No(WORD fileID) override;
    int ExistSDCard() override { return m_bSDCard ? 1 : 0; }
    int IsCardFileNo(WORD fileNo) override;
    int IsUserCustomFileNo(WORD fileNo) override;

private:
    std::vector<TFile> m_files;
    std::vector<std::pair<WORD, std::uint64_t>> m_reads;
    bool m_bSDCard = false;
};

/// A package head as the reader keeps it: offsets made absolute, absent = 0xFFFFFFFF.
struct TFontPackageHead {
    DWORD m_dwHead = ktfont::ABSENT_OFFSET; // address of the head in the file
    BYTE m_bIndexType = 0;
    DWORD m_dwDirectTable = ktfont::ABSENT_OFFSET;
    DWORD m_dwCodeList = ktfont::ABSENT_OFFSET;
    WORD m_wRangeFirst[3] = {};
    WORD m_wRangeLast[3] = {};
    WORD m_wRangeBase[3] = {};
    WORD m_wRangeFlag[3] = {}; // range 1's is the code-list count for index types 2 and 4
    DWORD m_dwSizeTable = ktfont::ABSENT_OFFSET;
    DWORD m_dwExtCharTable = ktfont::ABSENT_OFFSET;
    DWORD m_dwExtAttrTable = ktfont::ABSENT_OFFSET;
    DWORD m_dwCodeAttrTable = ktfont::ABSENT_OFFSET;
    DWORD m_dwStepIndex = ktfont::ABSENT_OFFSET;
    DWORD m_dwStepStrings = ktfont::ABSENT_OFFSET;
    DWORD m_dwUnicodeMap = ktfont::ABSENT_OFFSET;
};

/// One size's record (tagOneSizeFontInfo), offsets made absolute.
struct tagOneSizeFontInfo {
    BYTE m_bCell = 0;
    BYTE m_bMode = 0;
    BYTE m_bSizeIndex = 0; // which size index this is (keys the code/face cache)
    DWORD m_dwHeadCount = 0;
    DWORD m_dwHeadIndex = ktfont::ABSENT_OFFSET;
    DWORD m_dwFaceLists = ktfont::ABSENT_OFFSET;
    DWORD m_dwCodeFace = ktfont::ABSENT_OFFSET;
    DWORD m_dwFontHeads = ktfont::ABSENT_OFFSET;
    DWORD m_dwBase[ktfont::HEAD_TYPE_COUNT] = {};
    DWORD m_dwOffsets[ktfont::HEAD_TYPE_COUNT] = {};
    DWORD m_dwPack[ktfont::HEAD_TYPE_COUNT] = {};
};

/// One 8-byte font head.
struct tagFontHeadInfo {
    BYTE m_bType = 0;   // head type 0-15
    WORD m_wHeight = 0; // rows (12 bits)
    WORD m_wWidth = 0;  // pixels
    DWORD m_dwAddr = 0; // address word
};

/// A pack header (tagPackInfo) with the dictionary's absolute address.
struct tagPackInfo {
    BYTE m_bLimitWidth = 0; // w1
    BYTE m_bCount = 0;      // n
    BYTE m_bBaseWidth = 0;  // w2
    BYTE m_bCountWidth = 0; // h
    DWORD m_dwEntries = 0;  // m
    BYTE m_bValueWidth = 0; // g
    DWORD m_dwLimit[4] = {16, 16, 16, 16};
    DWORD m_dwBase[5] = {};
    DWORD m_dwDict = ktfont::ABSENT_OFFSET;
};

namespace ktfont {

/// A nibble stream over bytes, high nibble first. A source that reaches its
/// end gives -1 from then on (the caller stops decoding).
class CNibbleSource {
public:
    /// Over bytes [data, data + bytes); startLow: begin at the low nibble of the first byte.
    CNibbleSource(const BYTE* data, std::size_t bytes, bool startLow);
    virtual ~CNibbleSource() = default;
    /// The next nibble, or -1 past the end.
    int Next();
    /// The next two nibbles as a byte, or -1 past the end.
    int NextByte();
    /// Nibbles taken so far.
    std::size_t Taken() const { return m_nPos - m_nStart; }

protected:
    /// Makes the byte at absolute index available (m_pData / m_nBase / m_nAvail); false at the end.
    virtual bool Refill(std::size_t byteIndex);
    const BYTE* m_pData;
    std::size_t m_nBase = 0; // absolute byte index of m_pData[0]
    std::size_t m_nAvail;    // bytes at m_pData
    std::size_t m_nEnd;      // absolute end (bytes) of the whole input
    std::size_t m_nPos;      // absolute nibble position
    std::size_t m_nStart;
};

/// A word number of the prefix code of a pack header; -1 when the stream ends.
long GetWordNo(CNibbleSource& in, const tagPackInfo& pack);

/// Byte runs (head types 1 and 3): dictionary entries of h count bytes (LE)
/// and g value bytes; g = 2 writes the pair second byte first. Fills out
/// until outLen bytes are written or the input ends; returns bytes written.
std::size_t DecodeByteRuns(CNibbleSource& in, const tagPackInfo& pack, const BYTE* dict,
                           std::size_t dictBytes, BYTE* out, std::size_t outLen);

/// Nibble runs (head types 5 and 9): dictionary entries are nibble strings
/// of h count nibbles and g value nibbles; the value's low byte is written
/// count times. No row delta here. Returns bytes written.
std::size_t DecodeNibbleRuns(CNibbleSource& in, const tagPackInfo& pack, const BYTE* dict,
                             std::size_t dictBytes, BYTE* out, std::size_t outLen);

/// XORs every byte from the second row on with the byte one row above, top to bottom.
void ApplyRowDelta(BYTE* rows, std::size_t pitch, std::size_t height);

/// Packed bytes (head type 6): 0x80 fill + LE u16 count, 0x81-0xFF fill x (c & 0x7F),
/// 0x00 LE u16 count + literals, 0x01-0x7F literals. Returns bytes written.
std::size_t DecodePackedBytes(const BYTE* in, std::size_t inLen, BYTE* out, std::size_t outLen);

/// Reads a pack header from its first 56 bytes (dictionary address = at + tables);
/// false when its widths or count cannot be a pack header.
bool ParsePackInfo(const BYTE* bytes, DWORD at, tagPackInfo* out);

/// Glyph index of a code by a package head's ranges alone (index type 0 and the
/// range rules of types 3 and 4); -1 when no range holds it.
long RangeIndex(const TFontPackageHead& head, WORD code, bool rangeOneOnly, bool rangeThreeAlways);

} // namespace ktfont

/// The bitmap font archives of the connected unit.
class CFontArchive {
public:
    // Fixed sizes of the work buffers and caches.
    static constexpr std::size_t kInputBytes = 61440;
    static constexpr std::size_t kDictBytes = 40960;
    static constexpr std::size_t kOneBitBytes = 38400;
    static constexpr std::size_t kFourBitBytes = 153600;
    static constexpr std::size_t kLargeBytes = 153600;
    static constexpr DWORD kLargePixels = 102399;
    static constexpr int kFileSlots = 128;
    static constexpr int kHeadCacheEntries = 1024;
    static constexpr int kHeadCacheBuckets = 4096;

    CFontArchive();
    ~CFontArchive();
    CFontArchive(const CFontArchive&) = delete;
    CFontArchive& operator=(const CFontArchive&) = delete;

    /// Prepares for a connection: forgets package heads, empties the caches,
    /// reads the font files' numbers and the SD card flag through the host.
    void ResetObject(IFontArchiveHost* host);
    /// Releases what a connection loaded (the font-head cache); no reads until ResetObject.
    void FreeObject();

    /// The bitmap glyph of a code (style bit 28 sends it to the file of ID 4107;
    /// Unicode requests are the glyph server's); null when the code has no glyph
    /// anywhere, not even its fallback. Valid until the next request.
    TKTFontUnitInfo* GetRomFontData(WORD fileNo, WORD code, DWORD style);
    /// Width and height of a glyph's font head (no decoding); 0, or -1 without a glyph.
    int GetFontSize(WORD fileNo, WORD code, DWORD style, int* width, int* height);
    /// Picture `code` of size index 6 decoded into buffer (bufferSize bytes); 1-bit
    /// pictures come out with nibbles swapped and bits complemented. 0, or -1 when
    /// there is no such picture or it does not fit the buffer.
    int GetBitmapData(WORD fileNo, WORD code, int* pitch, int* bits, BYTE* buffer,
                      std::size_t bufferSize);
    /// Width and height of picture `code`; 0, or -1 when there is none.
    int GetBitmapSize(WORD fileNo, WORD code, int* width, int* height);
    /// Picture `index` of size index 6 in the file's own package (user dictionary
    /// pictures): no font set, no fallback code, the head read afresh; decoded as
    /// stored into buffer (capacity bytes; a null buffer asks only the size). 1 with
    /// pitch, bits, width and height, else 0 (none, corrupt, or too large).
    int GetOwnPicture(WORD fileNo, WORD index, BYTE* buffer, std::size_t capacity, int* pitch,
                      int* bits, int* width, int* height);

    /// The package head of a file, read once per connection; null when the file
    /// is not registered or has no package.
    const TFontPackageHead* GetFontPackageHead(WORD fileNo);

    // ---- the steps, public for the glyph server and the tests ----
    /// Puts the font set of a request in place (standard, or the SD card's).
    void SwitchFontArchForDisp(WORD fileNo, DWORD style);
    /// Puts the font set of a file in place.
    void SwitchFontArchByFileNo(WORD fileNo);
    /// The file a request enters the current font set by.
    WORD GetEntranceOfFontArch(WORD fileNo, WORD code, DWORD style) const;
    /// Glyph index of a code in a file's package; -1 when it has none.
    long GetFontIndex(WORD fileNo, WORD code);
    /// The record of a size index (0-6); null when absent or unreadable.
    const tagOneSizeFontInfo* GetOneSizeFontInfo(WORD fileNo, int sizeIndex);
    /// Head number of glyph index (or code, mode 2) for a font type; -1 when none.
    long GetFontHeadIndex(WORD fileNo, const tagOneSizeFontInfo& size, long glyphIndex, WORD code,
                          int fontType);
    /// The font head of a request after the fallbacks; false when there is none.
    /// fileOut, fontTypeOut and sizeOut say where it was found.
    bool FHMngGetFontHeadInfo(WORD entrance, WORD code, DWORD style, tagFontHeadInfo* head,
                              WORD* fileOut, int* fontTypeOut, const tagOneSizeFontInfo** sizeOut);
    /// Decodes a font head's bitmap into out (outLen bytes); false when the glyph
    /// is corrupt or does not fit. pitch and bits are reported.
    bool GetFontDataEd(WORD fileNo, const tagOneSizeFontInfo& size, const tagFontHeadInfo& head,
                       BYTE* out, std::size_t outLen, int* pitch, int* bits);

    /// Font files of the current set: primary, secondary, icon, extra.
    WORD GetSlotFile(int slot) const { return m_wSlot[slot]; }
    /// Glyph decodings made since the last ResetObject (for tests and benchmarks).
    std::uint64_t GetDecodeCount() const { return m_nDecodes; }
    /// Unit reads made since the last ResetObject.
    std::uint64_t GetReadCount() const { return m_nReads; }

private:
    struct TLruCache;
    struct THeadCache;
    struct TFileSlot;

    DWORD Read(WORD fileNo, DWORD address, void* buffer, DWORD length);
    bool ReadAll(WORD fileNo, DWORD address, void* buffer, DWORD length);
    bool CheckFontInfo(WORD entrance, WORD code, DWORD style, WORD* fileOut, int* fontTypeOut,
                       const tagOneSizeFontInfo** sizeOut, long* headIndex);
    bool TryFile(WORD fileNo, WORD code, int sizeIndex, int fontType,
                 const tagOneSizeFontInfo** sizeOut, long* headIndex);
    bool GetFontHeadInfo(WORD fileNo, const tagOneSizeFontInfo& size, long headIndex,
                         tagFontHeadInfo* head);
    long DirectIndex(WORD fileNo, const TFontPackageHead& head, WORD code);
    long CodeListIndex(WORD fileNo, const TFontPackageHead& head, WORD code);
    long CodeFaceHead(WORD fileNo, const tagOneSizeFontInfo& size, int sizeIndex, WORD code,
                      int fontType);
    bool GetPackInfo(WORD fileNo, DWORD address, tagPackInfo* pack);
    const BYTE* GetDictionary(WORD fileNo, const tagPackInfo& pack, std::size_t bytes);
    DWORD OffsetEntry(WORD fileNo, DWORD table, DWORD index, bool* ok);
    bool UsableFile(WORD fileNo) const;

    IFontArchiveHost* m_pHost = nullptr;
    // font files by set: standard primary, secondary, extra; SD primary, secondary, extra
    WORD m_wStd[3];
    WORD m_wSD[3];
    BYTE m_bSDCard = 0;
    WORD m_wSlot[4]; // primary, secondary, icon, extra

    std::unique_ptr<TFileSlot[]> m_pFiles;
    std::unique_ptr<TLruCache> m_pSizeCache, m_pIndexCache, m_pListCache, m_pFaceCache;
    std::unique_ptr<THeadCache> m_pHeads;
    std::vector<tagOneSizeFontInfo> m_sizeRecords; // parsed, one per size-cache block

    tagPackInfo m_pack;
    WORD m_wPackFile = 0xFFFF;
    DWORD m_dwPackAddr = ktfont::ABSENT_OFFSET;
    std::vector<BYTE> m_dict;
    WORD m_wDictFile = 0xFFFF;
    DWORD m_dwDictAddr = ktfont::ABSENT_OFFSET;
    std::size_t m_nDictBytes = 0;

    std::vector<BYTE> m_input;
    std::vector<BYTE> m_oneBit, m_fourBit, m_large;
    DWORD m_dwLargeKey = 0xFFFFFFFF;
    int m_nLargePitch = 0, m_nLargeBits = 0;
    // The kept large glyph carries the extra underline of a style-15 request, which the key
    // (style code 0) does not tell from a plain request's.
    bool m_bLargeUnderlined = false;
    TKTFontUnitInfo m_record{};
    std::uint64_t m_nDecodes = 0, m_nReads = 0;
};
