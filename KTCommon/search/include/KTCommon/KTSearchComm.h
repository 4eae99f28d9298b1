// CKTSearchComm: the index readers every search shares. It finds an index in
// an index container, reads nibble-packed numbers out of memory buffers,
// compares index keys, looks a key up in the two-level (primary and
// secondary) key tables of an index and splits a block of packed words into
// its word records. tagIndexInfo is the header of a chosen headword index as
// read (container values, geometry, addresses made absolute).
//
// File reads go through the engine root's block-cache readers and are checked
// against the file's size: a table that lies outside its file, or geometry
// that does not fit, gives the failure value (0xFFFFFFFF), never a read
// outside a buffer.
#pragma once

#include "platform/types.h"

#include <array>
#include <string>
#include <vector>

class CKTProject;
struct tagNormalSearchInfo;
struct tagAndIndexHeader;
struct tagInflectionInfo;
struct tagPhsInfo;

/// One line-offset table or list of a dictionary of an index.
struct tagLineOffTable {
    WORD wDictID = 0xFFFF;
    DWORD dwCount = 0; // records (tables) or values (lists)
    DWORD dwAddr = 0;  // absolute address of the records
};

/// A number table packed like an entry table: plain records of key and value nibbles (a key of
/// 0 nibbles for a plain value table), or the segment/offset or step scheme. A kanji-pick map's
/// own table of line offsets (key: search number, value: line offset, sorted by key) and the
/// run-base table of a multi-dictionary index (values only) have this form.
struct tagPackedTable {
    BYTE bPresent = 0;
    DWORD dwCount = 0;
    BYTE bPacking = 0; // 0 plain nibbles, 1 segment/offset, 2 step
    BYTE bParams[4]{}; // segment/offset parameters
    BYTE bKeyNibs = 0, bValNibs = 0;
    DWORD dwAddr = 0; // plain records
    DWORD dwScheme1Addr = 0, dwScheme2Addr = 0;
};

/// The header of a chosen headword index.
struct tagIndexInfo {
    WORD wFileNo = 0xFFFF; // file holding the index
    DWORD dwIndexAddr = 0; // absolute address of the header
    BYTE bMultiIndex = 0;  // the index is one of a multi-index file
    BYTE bAttr74 = 0, bAttr75 = 0;
    BYTE bNumWidth = 0;    // bytes of a key-table number
    BYTE bDictCount = 0;   // dictionaries of the container (0xFF read as 10)
    BYTE bInputLang = 0;   // the request's input language
    WORD wKind = 0xFFFF;   // index kind code
    DWORD dwWordCount = 0; // headwords: search numbers 0 .. count - 1
    BYTE bExtension = 0;   // word-length tables, postfix table and reverse index present
    BYTE bHasLineOff = 0;  // line-offset tables present
    BYTE bKept14[9]{};     // bytes 14-22 (marks, derived-word width)
    BYTE bPriKeyLen = 0, bRevPriKeyLen = 0, bSecKeyLen = 0, bRevSecKeyLen = 0;
    WORD wPriCount = 0, wBlockCount = 0, wRevPriCount = 0, wRevBlockCount = 0;
    WORD wGroupStride = 0, wGroupLength = 0;
    BYTE bRevBlockNibs = 0, bRevPosNibs = 0;
    WORD wPostfixCount = 0;
    BYTE bPacking = 0;       // entry table: 0 plain, 1 segment/offset, 2 step
    BYTE bSchemeParams[4]{}; // segment record width, shift, high width, low width
    BYTE bEntryNibs = 0, bLoKeyNibs = 0, bLoValNibs = 0, bHasLineList = 0;
    BYTE bPackWidth = 0;    // nibbles of a word length in a block (0 / 0xFF: 2)
    BYTE bKanjiParams[5]{}; // kanji index: X, T1, T2, T3, T4 of the kanji codes
    DWORD dwPriAddr = 0, dwSecAddr = 0, dwBlockAddr = 0, dwEntryAddr = 0;
    DWORD dwScheme1Addr = 0, dwScheme2Addr = 0, dwDerivedAddr = 0;
    DWORD dwFrontMarkAddr = 0, dwBackMarkAddr = 0, dwLengthAddr = 0;
    DWORD dwRevPriAddr = 0, dwRevSecAddr = 0, dwRevRecAddr = 0;
    DWORD dwPostfixMaskAddr = 0, dwPostfixStrAddr = 0;
    DWORD dwCodePairAddr = 0, dwCodePairCount = 0;
    std::vector<std::array<BYTE, 3>> CodePairs; // (second byte, first byte, 0) per kana code
    std::vector<WORD> KanjiCodes;               // kanji index: character of each code, lead high
    BYTE bIndexDictCount = 0;                   // dictionaries of the index
    std::array<WORD, 10> wDictIDs{};
    std::vector<tagLineOffTable> LineOffTables; // by dictionary
    std::vector<tagLineOffTable> LineOffLists;  // by dictionary
    // Multi-dictionary index only.
    BYTE bWordDictBits = 0;   // bits of a dictionary number in the word-to-dictionary table
    DWORD dwWordDictAddr = 0; // word-to-dictionary table
    BYTE bMultiValues[19]{};  // values of the multi-dictionary index (run order, switches)
    DWORD dwWdnoAddr[2]{};    // the two word-number tables
    tagPackedTable OtherOff;  // kanji-pick map only
    tagPackedTable RunBase;   // multi-dictionary index: run base of each search number
    // Multi-dictionary index: segment tables and code areas of the run counts and run order.
    DWORD dwRunCountSegAddr = 0, dwRunCountDataAddr = 0;
    DWORD dwRunOrderSegAddr = 0, dwRunOrderDataAddr = 0;
    // Multi-dictionary index that stores a word shared by several dictionaries once: its
    // words' runs hold dwRunMembers search numbers, past the word count (0 otherwise: every
    // search number is a word of the blocks).
    DWORD dwRunMembers = 0;
    BYTE bDerivedBits() const { return bKept14[21 - 14]; }
    /// Search numbers the entry table, the line-offset tables and the run order cover.
    DWORD SearchNumbers() const { return dwRunMembers > dwWordCount ? dwRunMembers : dwWordCount; }
    /// Takes the index's place and the four bytes of its directory entry (attributes, number
    /// width, dictionary count: 0xFF counts as 10).
    void SetFromDirectory(WORD fileNo, DWORD addr, const BYTE dir[4]) {
        wFileNo = fileNo;
        dwIndexAddr = addr;
        bAttr74 = dir[0];
        bAttr75 = dir[1];
        bNumWidth = dir[2];
        bDictCount = dir[3] == 0xFF ? 10 : dir[3];
    }
};

/// The keep count and nibble offset of one word of a block.
struct tagBlkWordOff {
    BYTE bKeep = 0;
    WORD wOffset = 0;
};

/// A special table that searches fill and consult (0: menu classes, 1: inflection languages,
/// 2: not filled by any search).
struct tagSpecialType {
    WORD wSize = 0;            // bytes of the built-in descriptor (76, 48 or 60)
    WORD wFileNo = 0xFFFF;     // file of the table
    DWORD dwAddr = 0xFFFFFFFF; // absolute address of the table
    DWORD dwCount = 0;         // entries
    std::vector<BYTE> Data;    // a table kept in memory
};

class CKTSearchComm {
public:
    /// The process-wide object, built on the first call.
    static CKTSearchComm* GetDefaultObject(CKTProject* project = nullptr);
    explicit CKTSearchComm(CKTProject* project = nullptr);
    virtual ~CKTSearchComm() = default;

    /// Display-order characters of Latin key codes (a code c stands for entry c + 2).
    static const BYTE m_DispSequTbl[100];
    /// Character of a Latin key code; 0 for a code whose entry lies past the table.
    static BYTE DispChar(BYTE code);

    // ---- Nibble readers over memory (even cursor = high nibble) ----
    /// One nibble; the cursor advances by one.
    static BYTE IdsGetNib(const BYTE* buffer, WORD* cursor);
    /// Two nibbles as a byte.
    static BYTE IdsGetByte(const BYTE* buffer, WORD* cursor);
    /// n nibbles (n <= 8) as a number, most significant first; n > 8 reads 8.
    static DWORD IdsGetNibs(const BYTE* buffer, WORD* cursor, int n);
    static DWORD IdsGetNibsEx(const BYTE* buffer, WORD* cursor, int n) {
        return IdsGetNibs(buffer, cursor, n);
    }
    static DWORD IdsGet1Nib(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 1); }
    static DWORD IdsGet2Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 2); }
    static DWORD IdsGet3Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 3); }
    static DWORD IdsGet4Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 4); }
    static DWORD IdsGet5Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 5); }
    static DWORD IdsGet6Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 6); }
    static DWORD IdsGet7Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 7); }
    static DWORD IdsGet8Nibs(const BYTE* b, WORD* c) { return IdsGetNibs(b, c, 8); }
    /// n nibbles from a nibble position, without a cursor.
    static DWORD GetNibbleDataEx(const BYTE* buffer, DWORD position, int n);
    static DWORD GetNibbleData(const BYTE* buffer, DWORD position, int n) {
        return GetNibbleDataEx(buffer, position, n);
    }

    // ---- Key comparisons (8-bit strings) ----
    /// Digits-ignored order, then positional with '0' in b matching anything: -1, 0 or 1.
    static int ec_strcmp(const BYTE* a, const BYTE* b);
    /// The same over the first n characters of b.
    static int ec_strncmp(const BYTE* a, const BYTE* b, int n);
    /// Removes the digits 0-9 in place.
    static void removeNum(BYTE* s);
    /// 1 when word equals one of the space-separated words of list (length bytes).
    static int PreMatchWord(const BYTE* list, int length, const BYTE* word);
    /// The same for 16-bit strings separated by 0x0020 (length in bytes).
    static int JapPreMatchWord(const WORD* list, int length, const WORD* word);

    // ---- Index choice ----
    /// Walks a container's directory for the first slot of `kind` (or of `alt`, unless it is
    /// 0xFFFF): the header's absolute address, and the directory bytes 74-77 into dir (may be
    /// null); -1 when no such slot comes within the count of indexes or the directory lies
    /// outside the file.
    DWORD IdsFindIndex(WORD fileNo, DWORD container, WORD kind, BYTE dir[4], WORD alt = 0xFFFF);

    // ---- Index tables ----
    /// Converts a stored key of `length` bytes by kind into a zero-ended key (at most length
    /// bytes).
    static void ConvertKey(const BYTE* stored, int length, BYTE kind, BYTE* out);
    /// Key of record n of an in-memory table (converted, zero-ended) and its number.
    static DWORD GetPriSecBuffer(const BYTE* records, DWORD n, BYTE kind, BYTE keyLength,
                                 BYTE numberWidth, BYTE* key);
    /// The same for one record read at an address; key may be null; -1 when the read fails.
    DWORD ReadPriSecBuffer(DWORD address, BYTE kind, BYTE keyLength, BYTE numberWidth, BYTE* key,
                           WORD fileNo);
    /// Range of word blocks where key's words lie: first | last << 16, or -1.
    DWORD IdsReadPriIdx(const BYTE* key, BYTE kind, int reverse, int strict, BYTE flags,
                        const tagIndexInfo* info);
    /// Secondary record n of the forward set: key (may be null) and number; offset gets
    /// n x group length. -1 when n lies past the table or the read fails.
    DWORD IdsReadSecIdx(DWORD n, BYTE kind, BYTE* key, DWORD* offset, const tagIndexInfo* info);
    /// Keep counts and nibble offsets of the c + 1 words of a block.
    static void GetBlkY_OffsetInfo(const BYTE* block, int c, tagBlkWordOff* out, int extension,
                                   int w);
    /// Nibbles of a word record's length value: the pack width unless 0 or 0xFF, else 2.
    static int IdsGetPackWordLen(const tagIndexInfo* info);

    // ---- Pinyin masks (4096 bits) ----
    static int GetPinYinMask(const BYTE* mask, int n);
    static void SetPinYinMask(BYTE* mask, int n);
    static int GetPinYinMinMask(const BYTE* mask);
    static int GetPinYinMaxMask(const BYTE* mask);

    // ---- Request tests ----
    static int IsMultExamSrch(const tagNormalSearchInfo* r);
    static int IsMultPhrSrch(const tagNormalSearchInfo* r);
    static int IsMultUsrExamSrch(const tagNormalSearchInfo* r);
    static int IsMultExamOrPhrSrch(const tagNormalSearchInfo* r);

    // ---- Special tables ----
    /// Special table `type` (variant 0 or 1; an empty variant 1 falls back to 0); null for
    /// types of 128 and above, variants above 1 and empty entries.
    tagSpecialType* IdsGetSpecialTypeEx(int type, int variant);

    // ---- Further exported readers ----
    /// Address of the kanji phrase index (kind 2 among the first three slots of the
    /// dictionary's container, its header starting with its slot, a non-zero byte and kind 2);
    /// 0 when there is none.
    DWORD GetKanjiIndexAddr(WORD fileID);
    /// Puts '0' after each A, E, I, O, U and V of an upper-case pinyin string; s holds 252
    /// bytes and the result at most 251 characters.
    static void AddPinyin(BYTE* s);
    /// Puts '0' after every character that is neither a tone digit 0-4 nor followed by one;
    /// the same bound.
    static void AddFuyin(BYTE* s);

    /// Second-line-offset tables of the card's and the system's files (width in nibbles, 0
    /// until the kanji-pick reader fills it; absolute address, 0xFFFFFFFF until then).
    BYTE m_bCardLine2Width = 0, m_bSysLine2Width = 0;
    DWORD m_dwCardLine2Addr = 0xFFFFFFFF, m_dwSysLine2Addr = 0xFFFFFFFF;

    // ---- Example, kanji-pick and inflection index headers (KTIndexHeaders.cpp) ----
    /// Chooses the example index of a request (pseudo ID 0xFFF2: the request's multi-index file,
    /// kind = the search number or 16; otherwise the dictionary's container, kind = the search
    /// number or 4/5 by input language; one forward to a multi-index file is followed) and fills
    /// the container values of `out`; 1, or -1.
    int andParseIndexInfo(const tagNormalSearchInfo* request, tagAndIndexHeader* out);
    /// andParseIndexInfo, then reads the 2048-byte header; 1, or -1 when no index fits or the
    /// header's counts, widths or tables do not fit its file.
    int AndCreateDataMap(const tagNormalSearchInfo* request, tagAndIndexHeader* out);
    /// Chooses the kanji-pick index (kind 22 for a user custom dictionary, pseudo ID 0xFFF3 or
    /// the card file selector, in the multi-index file for the last two; kind 22 in the
    /// dictionary's container for a request without search number; else the search number);
    /// fills the container values of `out`; 1, or -1.
    int KjPickParseIndexInfo(const tagNormalSearchInfo* request, tagIndexInfo* out);
    /// KjPickParseIndexInfo, then reads the 2048-byte header into `out` (the second-line-offset
    /// width and table go to the card's or the system's members); 1, or -1.
    int KjPickCreateDataMap(const tagNormalSearchInfo* request, tagIndexInfo* out);
    /// Chooses inflection index `kind` in the dictionary's container (user custom dictionaries)
    /// or in the request's multi-index file; 1, or -1.
    int inflParseInfo(const tagNormalSearchInfo* request, tagInflectionInfo* out, WORD kind);
    /// inflParseInfo, then reads the 512-byte header and sets special table 1 (the language
    /// table); 1, or -1.
    int CreateInflDataMap(const tagNormalSearchInfo* request, tagInflectionInfo* out, WORD kind);
    /// 1 when there is no language table, or the table's byte of the search number equals the
    /// current inflection language (set by GetInfSearNoSum); else 0.
    int IdsIsSearchInfLan(DWORD searchNumber);
    /// Word `word` of inflection block `block` (of count + 1 words) into out (at least 500
    /// bytes, zero-ended; empty when it cannot be read).
    void InflEngGetWord(const tagInflectionInfo* inflection, DWORD block, int word, int count,
                        BYTE* out);
    /// The forms of inflection word `word` in stored order (empty texts where a block cannot
    /// be read); how many (0 when the word lies outside the index or its tables cannot be
    /// read).
    int InflGetForms(const tagInflectionInfo* inflection, DWORD word,
                     std::vector<std::string>& forms);
    /// The first word number of the inflection index whose word equals `word` (unsigned bytes),
    /// and in count how many equal words follow one another (at most 500); -1 when none.
    DWORD GetInfSearNoSum(const tagNormalSearchInfo* request, tagInflectionInfo* inflection,
                          const BYTE* word, DWORD* count, WORD kind);
    /// Example record `example`: its entry number; the line offset and code (0xFFFF without
    /// codes) into the pointers (may be null). 0xFFFFFFFF when the record lies outside the
    /// index or cannot be read.
    DWORD andGetEntryNoByPhNo(DWORD example, WORD* lineOffset, DWORD* code, const tagPhsInfo* phs);
    /// Language of the inflection search (GetInfSearNoSum; 0 = none set).
    BYTE m_bInfSearchLang = 0;

    /// Value n (w nibbles, 1-8) of an inflection table at addr; false outside the file.
    bool InflValue(const tagInflectionInfo* inflection, DWORD addr, DWORD n, int w, DWORD* value);
    /// The inflection block holding form number x: its number (-1 when none), its word count
    /// and its first form number.
    long InflGetBlkNo(const tagInflectionInfo* inflection, DWORD x, DWORD* count,
                      DWORD* blockFirst);

    /// Our own: reads n bytes at an absolute address; false when they lie outside the file.
    bool ReadFileBytes(WORD fileNo, DWORD address, void* out, DWORD n);
    CKTProject* GetProject() const { return m_pProject; }

private:
    CKTProject* m_pProject;
    tagSpecialType m_Special[3];
    std::array<std::array<tagSpecialType*, 2>, 128> m_SpecialDir{};
};
