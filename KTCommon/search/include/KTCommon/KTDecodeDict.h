// CKTDecodeDict: turns the entries of dictionary data files into lines of
// 16-bit character codes, and tagTextDecodeInfo, the per-file record of the
// addresses and widths it needs.
//
// Per data file the decoder gathers once the text item's, entry table's,
// library selectors', word library's and patch item's headers into a
// tagTextDecodeInfo. An entry is a list of tag codes followed by its lines,
// each line a sequence of word numbers naming words of the file's word
// libraries. The decoder keeps the entry it decoded last, with the start of
// every line it has passed, so a walk through an entry reads each nibble once.
//
// Every public operation checks the file's headers against the limits of the
// format (16 libraries, 300 selectors, 99 patches, 10999 lines, 512-unit
// lines) and works within a budget of nibble reads, so a corrupt file yields
// the failure value (0xFFFF), never an overrun or an endless walk. Unit read
// failures come out as the block cache's soft exceptions.
#pragma once

#include "KTCommon/DictDataLayout.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class CKTProject;
class CDataMng;

/// The decoder's current entry: one for all files.
struct TKTEntryCache {
    DWORD dwEntryNo = 0xFFFFFFFF; // entry held
    WORD wLineCount = 0;          // tag codes of the entry
    WORD wLinesPassed = 0;        // lines whose end is known
    DWORD dwEntryAddr = 0;        // nibble address of the tag-code list
    DWORD dwLineDataAddr = 0;     // byte address of line 0
    WORD wFileID = 0xFFFF;        // file of the entry held
    WORD wFileNo = 0xFFFF;        // our own: the file number it was read through
    BYTE bCorrupt = 0;            // our own: the entry ran past the read budget or its limits
    WORD wTagCode[kt::dictfile::kMaxEntryLines + 1] = {};     // then 0xFFFF
    DWORD dwLineStart[kt::dictfile::kMaxEntryLines + 1] = {}; // nibbles from the line data
};

/// One patch: a replacement line.
struct TKTPatchRecord {
    DWORD dwAddr;    // byte address of the patch data
    DWORD dwEntryNo; // 0xFFFFFFFF ends the table
    WORD wLineNo;
};

/// Per-file record of the decoder (in memory only).
struct tagTextDecodeInfo {
    WORD wFileID = 0xFFFF;
    WORD wFileNo = 0xFFFF;
    BYTE bLoaded = 0;
    BYTE bWordsPerGroup = 0;
    WORD wSelectorCount = 0;
    DWORD dwTextData = 0;
    DWORD dwUrlArea = 0xFFFFFFFF;
    DWORD dwEntryCount = 0;
    DWORD dwPlainTable = 0;
    BYTE bScheme = 0;
    DWORD dwSegTable = 0; // or step table
    DWORD dwOffTable = 0; // or step data
    BYTE bSegRecWidth = 0, bSegShift = 0, bHighWidth = 0, bLowWidth = 0;
    BYTE bAddrWidth = 0, bEntryNoWidth = 0, bLineOffWidth = 0, bGroupPtrWidth = 0;
    BYTE bKept1[5] = {};
    BYTE bKept2 = 0;
    DWORD dwKeptOffsets[3] = {};
    BYTE bQuickFlag = 0;
    DWORD dwQuickLast = 0, dwQuickTable = 0, dwQuickAddrTable = 0;
    BYTE bPatchFlag = 0;
    DWORD dwPatchOffList = 0, dwPatchKeyList = 0, dwPatchData = 0; // last group read
    TKTPatchRecord Patches[kt::dictfile::kMaxPatches + 1] = {};
    TKTEntryCache* pEntryCache = nullptr;
    DWORD dwWordBases[kt::dictfile::kMaxLibraries][kt::dictfile::kLibValues] = {};
    DWORD dwCharBases[kt::dictfile::kMaxLibraries][kt::dictfile::kLibValues] = {};
    DWORD dwCharTable[kt::dictfile::kMaxLibraries] = {};
    DWORD dwWordData[kt::dictfile::kMaxLibraries] = {};
    DWORD dwGroupTable[kt::dictfile::kMaxLibraries] = {};
    BYTE bTagLibrary[kt::dictfile::kMaxSelectors] = {}; // library number minus 1
    BYTE bWordThresh[kt::dictfile::kMaxLibraries][kt::dictfile::kLibValues] = {};
    BYTE bCharThresh[kt::dictfile::kMaxLibraries][kt::dictfile::kLibValues] = {};
    // Our own: libraries in the file, whether the headers hold together (a
    // file whose headers do not is never decoded), and the file's size.
    WORD wLibraryCount = 0;
    BYTE bUsable = 0;
    DWORD dwFileSize = 0;
    // Our own: words already decoded, per library. wordAt[lib].Find(n) is 1 + the position in
    // wordPool of word n's length, followed by its codes; 0 while word n is not decoded.
    // The table is kept in pages of 256 word numbers, made when a word of theirs is first
    // kept, so the scattered words of a few lines cost a few small pages and nothing is
    // cleared or copied when a higher word number comes.
    class TWordTable {
    public:
        DWORD Find(DWORD wordNo) const {
            const std::size_t page = wordNo >> kPageShift;
            return page < m_pages.size() && m_pages[page] ? m_pages[page][wordNo & kPageMask] : 0;
        }
        /// Keeps a position; false when there is no memory for its page.
        bool Set(DWORD wordNo, DWORD at);
        void Clear() { m_pages.clear(); }

    private:
        static constexpr unsigned kPageShift = 8;
        static constexpr DWORD kPageMask = (1u << kPageShift) - 1;
        std::vector<std::unique_ptr<DWORD[]>> m_pages;
    };
    TWordTable wordAt[kt::dictfile::kMaxLibraries];
    std::vector<WORD> wordPool;
};

// clang-format off
class CKTDecodeDict {
public:
    /// The process-wide decoder, built on the first call with the project.
    static CKTDecodeDict* GetDefaultObject(CKTProject* project);
    explicit CKTDecodeDict(CKTProject* project);
    CKTDecodeDict(const CKTDecodeDict&) = delete;
    CKTDecodeDict& operator=(const CKTDecodeDict&) = delete;

    virtual ~CKTDecodeDict();                                  // 0
    /// Frees every per-file record.
    virtual void FreeObject();                                 // 1
    /// Takes the data-file readers again, clears the current entry and makes the per-file records
    /// of the connection's dictionary data files.
    virtual void ResetObject();                                // 2

    /// Reads the file's headers once; 0 (a file without a record, or whose headers are corrupt,
    /// is left unusable and every decode of it fails).
    int InitTextDataSrv(WORD fileNo);
    /// The file's record; null for a file that is not a dictionary data file.
    tagTextDecodeInfo* GetTextDecodeInfo(WORD fileNo);
    /// The entry count; 0 when the file cannot be decoded.
    DWORD GetEntryTotal(WORD fileNo);
    /// Entry-number width << 8 | line-offset width (nibbles of a text address); 0 on failure.
    WORD GetEntryNo_LineOffsetWidth(WORD fileNo);
    /// The sum of those widths; 0 on failure.
    WORD GetAddrLen(WORD fileNo);
    /// Nibble address of an entry (bit 31: starts at a low nibble), or -1.
    DWORD GetEntryAddrByEntryNo(tagTextDecodeInfo* info, DWORD entryNo);
    /// Marks every record unread, so the next call reads the headers again.
    void ClearTextDecodeDataStateFlag();
    /// The record of the card's first file number; null when none.
    tagTextDecodeInfo* GetTextDecodeBufForCard();

    /// Line lineNo of an entry into out (512 units) as codes ended by 0; returns its tag code,
    /// or 0xFFFF when the entry has no address, the line is past the end or its tag is 0xFFFF
    /// (out is then left as it was).
    WORD GetAbsLine(WORD fileNo, DWORD entryNo, WORD lineNo, WORD* out);
    /// The tag code of a line (a patch's when the line is patched); 0xFFFF past the last line.
    WORD GetTagCode(WORD fileNo, DWORD entryNo, WORD lineNo);
    /// The entry's line count; 0xFFFF when the entry has no address.
    WORD GetEntryLines(WORD fileNo, DWORD entryNo);
    /// Web address n of the file into out (at most room units with the ending 0, 512 in the
    /// three-argument form); returns 0. A missing or corrupt address gives an empty string.
    int GetURLString(WORD fileNo, DWORD n, WORD* out, DWORD room = kt::dictfile::kLineRoom);
    /// Decodes a one-line entry (a menu line) with library 0 into out (512 units); 0, or 0xFFFF
    /// when the entry has no address.
    WORD menuGetAbsLine(tagTextDecodeInfo* info, DWORD entryNo, WORD lineNo, WORD* out);

    /// Nibble reads one public call may make before the data counts as corrupt.
    static constexpr DWORD kNibbleBudget = 1u << 22;
    /// Word numbers below this are kept once decoded, in at most kWordPoolUnits units a file.
    static constexpr DWORD kCachedWords = 1u << 20;
    static constexpr std::size_t kWordPoolUnits = 1u << 20;

private:
    /// Reads the tag codes of the current entry; false when the list is corrupt.
    bool GetAllTagCode(WORD fileNo);
    /// Makes (file, entry) the current entry; false when it has no address.
    bool LoadEntry(tagTextDecodeInfo* info, DWORD entryNo);
    /// Selects the word library of a tag code.
    void SelectLibrary(tagTextDecodeInfo* info, WORD tagCode);
    /// Reads the next word number of the selected library into m_dwLastWdNo; false at the
    /// line's end.
    bool gdGetWdNo(WORD fileNo);
    /// Appends word m_dwLastWdNo to out (room units with its 0); the position of the 0.
    int GetWdByWdNo(tagTextDecodeInfo* info, WORD* out, int room);
    /// Rebuilds word m_dwLastWdNo from its group into codes (room for 511); its length.
    int DecodeWord(tagTextDecodeInfo* info, WORD* codes);
    /// Skips one line without decoding it.
    /// Reads past the rest of a line's word numbers. A line that runs past the end of the file
    /// (`info`, when given) is damaged: the walk stops there and the call's budget is spent.
    void txtdecSkipALine(WORD fileNo, const tagTextDecodeInfo* info = nullptr);
    /// Decodes the line at the nibble position into out; its length.
    int GetAbsLineSelf(WORD fileNo, tagTextDecodeInfo* info, WORD* out, int room);
    /// The patch record of a line; null when none.
    const TKTPatchRecord* FindPatch(tagTextDecodeInfo* info, DWORD entryNo, WORD lineNo);
    /// Copies a patch's codes into out (room units with the 0); the patch's tag code.
    WORD GetPatchedData(WORD fileNo, const TKTPatchRecord* patch, WORD* out, int room);
    /// The patch's tag code.
    WORD GetPatchedDataTag(WORD fileNo, const TKTPatchRecord* patch);

    // Header readers, one per item.
    bool tdsReadDataAddr(tagTextDecodeInfo* info);
    bool tdsReadTextInfo(tagTextDecodeInfo* info);
    bool tdsReadWordNoInfo(tagTextDecodeInfo* info);
    bool tdsReadWordLibraryInfo(tagTextDecodeInfo* info);
    bool tdsReadPatchInfo(tagTextDecodeInfo* info);
    /// Brings the file's word library into the block cache in runs of pages (up to 8 MiB).
    void PrefetchWordLibrary(WORD fileNo, DWORD fileSize);

    /// One nibble within the call's budget; 15 (an end mark) once the budget is spent.
    BYTE Nib(WORD fileNo);
    /// n nibbles (at most 8) as a number.
    DWORD Nibs(WORD fileNo, int n);
    /// Sets the nibble address; false when it lies outside the file.
    bool SetNibAddr(const tagTextDecodeInfo* info, DWORD nibbleAddr);
    /// The nibble offset of the read position from a byte address.
    DWORD NibOffsetFrom(WORD fileNo, DWORD byteAddr);
    /// Skips a tag-code list at the read position; the line data's byte address, or -1.
    DWORD SkipTagList(const tagTextDecodeInfo* info, DWORD entryAddr, WORD* codes, WORD* count);
    /// Selects library `library` (its index) of the record.
    void UseLibrary(const tagTextDecodeInfo* info, int library);
    /// Forgets the current entry.
    void DropEntry();
    /// Keeps the current entry as one that cannot be decoded.
    void MarkEntryCorrupt();
    /// Starts a public call's budget.
    void StartBudget() { m_dwBudget = kNibbleBudget; }

    CKTProject* m_pProject;
    CDataMng* m_pDataMng;
    // The selected library.
    BYTE m_bWordThresh[5] = {};
    BYTE m_bCharThresh[4] = {};
    DWORD m_dwGroupTable = 0, m_dwWordData = 0, m_dwCharTable = 0;
    const DWORD* m_pWordBases = nullptr; // bases 1-5 at [1..5]
    const DWORD* m_pCharBases = nullptr; // bases 1-3 at [1..3]
    int m_nLibrary = 0;                  // our own: index of the selected library
    DWORD m_dwLastWdNo = 0;
    WORD m_wFileCount = 0;
    std::vector<std::unique_ptr<tagTextDecodeInfo>> m_pInfos;
    std::unique_ptr<TKTEntryCache> m_pEntry;
    // Our own: the nibble budget of the running call and the file's end in nibbles.
    DWORD m_dwBudget = kNibbleBudget;
};
// clang-format on
