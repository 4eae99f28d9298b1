// CKTAndSearch: the example search (the AND search). The user types one or
// more words; the search keeps one bit per example of the dictionary's
// example index, intersects the example lists of the words of the input and
// then walks the set bits to deliver tagEntryInfo records, optionally only
// the examples that hold the words in the order they were typed.
//
// The example index (read by CKTSearchComm::AndCreateDataMap) holds a sorted
// word list with the block geometry of a headword index, for every word the
// ascending list of the examples it occurs in (two packed tables: word to list
// position, list position to example number), a record per example (entry
// number, line offset, optional type codes) and, optionally, the word-order
// data: per example its items (word numbers, possibly marked as groups of
// alternatives) in text order.
//
// Every number read from the index is bounded before it is used: an example
// number at or beyond the mask's capacity (or the index's example count) sets
// no bit, a range is clipped to its table, and the ordered check's
// backtracking stack has a fixed depth.
#pragma once

#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTSearch.h"
#include "KTCommon/KTSearchComm.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CKTProject;
class CDataMng;

/// Words of the result mask: one bit per example number.
inline constexpr DWORD KT_AND_MASK_WORDS = 100000;
/// Examples the mask can hold (numbers 0 .. KT_AND_MASK_BITS - 1).
inline constexpr DWORD KT_AND_MASK_BITS = KT_AND_MASK_WORDS * 32;
/// Entries of the matched-word list and their room (30 bytes and a zero).
inline constexpr int KT_AND_MATCHED = 300;
inline constexpr int KT_AND_MATCHED_BYTES = 31;
/// Ranges of list positions (or word numbers) one input word can give.
inline constexpr int KT_AND_RANGES = 100;
/// Word records of the ordered mode (records 1 .. 30) and their width.
inline constexpr int KT_AND_WORD_RECORDS = 30;
inline constexpr int KT_AND_WORD_RECORD_INTS = 15;
/// Entries of the screen-position list.
inline constexpr int KT_AND_SCREEN_RECORDS = 247;
/// Segments of an index's display-sort table and of the per-dictionary table.
inline constexpr int KT_AND_SEGMENTS = 20;
inline constexpr int KT_AND_USER_SEGMENTS = 101;
/// Saved states of the ordered check's backtracking.
inline constexpr int KT_AND_ORDER_STACK = 100;
/// Results the first ordered batch keeps, and every later one.
inline constexpr WORD KT_AND_FIRST_BATCH = 1000;
inline constexpr WORD KT_AND_NEXT_BATCH = 372;

/// The order in which set bits of a mask are walked: segments of example numbers.
struct tagDispSort {
    DWORD* pMask = nullptr;
    BYTE bCount = 0;                                              // segments in use
    BYTE bRoom = KT_AND_SEGMENTS;                                 // segments the table may hold
    std::array<std::array<DWORD, 2>, KT_AND_USER_SEGMENTS> Seg{}; // {first, last} example
};

/// Our own: a number table of the example index as the search reads it (packing as the
/// entry tables: 0 plain nibbles, 1 segment/offset, 2 step).
struct tagAndTable {
    BYTE bPacking = 0;
    BYTE bParams[4]{};
    BYTE bWidth = 0;  // nibbles of a plain value
    DWORD dwAddr = 0; // plain values
    DWORD dwScheme1 = 0, dwScheme2 = 0;
};

/// Our own: what the search reads of an example index header, made absolute.
struct tagAndTables {
    WORD wFileNo = 0xFFFF;
    WORD wKind = 0xFFFF;   // index kind code (copied into the records)
    BYTE bLang = 1;        // the request's input language
    BYTE bMultiIndex = 0;  // the index lies in a multi-index file
    tagIndexInfo Words;    // geometry of the word list for the shared key readers
    tagAndTable WordStart; // word number -> first list position
    tagAndTable Examples;  // list position -> example number
    DWORD dwTotal = 0;     // examples of the index
    DWORD dwWordCount = 0; // words of the word list
    DWORD dwListCount = 0; // positions of the concatenated lists
    tagPhsInfo Phs;        // example records
    // Word-order data.
    BYTE bOrderData = 0, bMarked = 0, bItemOffWidth = 0, bItemWidth = 0;
    DWORD dwItemOffAddr = 0, dwItemAddr = 0;
    // Multi-index file: its dictionaries in file order and the examples of each.
    std::vector<WORD> DictIDs;
    std::vector<DWORD> DictExamples;
};

/// Search state of one example index (the main one, or one of the multi-dictionary search's).
struct tagAndIndex {
    tagAndTables Tables;
    tagNormalSearchInfo* pRequest = nullptr;
    // Records 1..30 (0 unused): first word, last word, up to 13 further words ended by -1.
    int nWordRec[KT_AND_WORD_RECORDS + 1][KT_AND_WORD_RECORD_INTS];
    BYTE bWordCount = 0;
    WORD wNotParsed = 0xFFFF;
    long nMinExam = -1, nMaxExam = -1;
    long nVerFirst = -1, nVerLast = -1;
    long nKept = 0;
    BYTE bOrdered = 0;
    WORD wBatch = KT_AND_FIRST_BATCH;
    DWORD* pMask = nullptr;
    long nCurPos = -1;
    tagDispSort DispSort;
};

/// One entry of the screen-position list.
struct tagAndScrPos {
    long nMaskPos;
    WORD wDictID;
    WORD wLineOffset;
    DWORD dwSearchNo;
    DWORD dwEntryNo;
};

class CKTAndSearch : public CKTSearch {
public:
    /// The process-wide object, built on the first call.
    static CKTAndSearch* GetDefaultObject(CKTProject* project = nullptr);
    explicit CKTAndSearch(CKTProject* project = nullptr);
    /// Frees the registry slot of the object's dictionary-ID list.
    ~CKTAndSearch() override;

    // clang-format off
    /// Copies the request and the dictionary list; the next StartSearch parses the index.
    void InitSearch(tagNormalSearchInfo* request) override;                                    // 1
    /// Computes the result mask (an unusable index or a word without match: no results).
    void StartSearch() override;                                                               // 2
    /// Up to count records after `from` into out (null: count only); how many.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 3
    /// Up to count records before `from`, nearest first; how many.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 4
    /// Set bits of the result mask.
    unsigned long GetAndSearchSum() override;                                                  // 5
    void msSetRectPosForFontLay8(tagEntryInfo*) override {}                                    // 6
    /// Bytes of the result mask.
    virtual DWORD IdsAndSearchGetMaskBuffSize() { return KT_AND_MASK_WORDS * 4; }              // 7
    /// Looks a word and its inflected forms up into the word lists and the word record; 1, or 0
    /// when neither is in the word list.
    virtual int andSetWordNoForExam(const BYTE* word);                                         // 8
    /// Word numbers of the inflected forms of a word into starts (counts 0); how many.
    virtual int GetOriginWordNoExam(tagAndIndex* index, const BYTE* word, long* starts, long* counts); // 9
    /// First word number matching the word (prefix unless the exact flag is set); -1 when none.
    virtual long idsGetFirstWdNoByInStrJap(const BYTE* word, tagIndexInfo* info);               // 10
    /// Last word number matching the word; -1 when none.
    virtual long idsGetLastWdNoByInStrJap(const BYTE* word, tagIndexInfo* info);                // 11
    /// Adds a word and its inflected forms to the matched-word list only.
    virtual void GetInflectionWordExam(tagAndIndex* index, const BYTE* word);                  // 12
    /// Mask step after andSetWordNoForExam (word-number lists); 1, or 0 when nothing matched.
    virtual int andSetMaskForMatchExam(const BYTE* word);                                      // 13
    /// Mask step of a pinyin word list; 1, or 0 when nothing matched.
    virtual int andSetMaskForMatchPingYin(const BYTE* word);                                   // 14
    /// Marks every pinyin word number equal to the word in bits; how many.
    virtual int idsGetFirstWdNoByInStrPingYin(const BYTE* word, tagIndexInfo* info, BYTE* bits); // 15
    /// Mask step of the ordinary path; 1, or 0 when nothing matched.
    virtual int andSetMaskForMatch(const BYTE* word);                                          // 16
    /// Clears examples of dictionaries not asked for and of other types.
    virtual void FilterMaskByDispSort();                                                       // 17
    /// Inflected forms of a word as list-position ranges; how many.
    virtual int GetOriginWordNo(tagAndIndex* index, const BYTE* word, long* starts, long* counts); // 18
    /// Sets the bits of every listed range of list positions (until a start of -1).
    virtual void andSetFirstMask(const long* starts, const long* counts);                      // 19
    /// Sets the bits of the examples of the listed word numbers (and `counts` following words).
    virtual void andSetExamFirstMask(const long* words, const long* counts);                   // 20
    /// Moves the current position to the next result; 0 when none.
    virtual int andGetNextMask();                                                              // 21
    /// Up to count set bits after `from` in segment order; how many, out the last one.
    virtual int GetNextBitMasks(tagDispSort* table, long from, int count, long* out);          // 22
    /// Ordered check of one batch forward from an example.
    virtual void andForwardSetExmInpSortMask(long from);                                       // 23
    /// Next set bit after `from` without moving; 1, or 0 when none.
    virtual int andGetNextMaskEx(long from, long* out);                                        // 24
    /// Ordered check of one batch backward from an example.
    virtual void andBackwardSetExmInpSortMask(long from);                                      // 25
    /// 1 when the example holds the words in input order, else 0.
    virtual int andCompareExampleKeyWords(long example);                                       // 26
    /// Previous set bit before `from` without moving; 1, or 0 when none.
    virtual int andGetPreMaskEx(long from, long* out);                                         // 27
    /// Moves the current position to the previous result; 0 when none.
    virtual int andGetPreMask();                                                               // 28
    /// Up to count set bits before `from` in segment order; how many, out the last one.
    virtual int GetPrevBitMasks(tagDispSort* table, long from, int count, long* out);          // 29
    /// 1 when the word number belongs to word record r + 1.
    virtual int IsMatchedWord(long word, int r);                                               // 30
    /// 2 when the marked item stream holds the words in order, 1 when not.
    virtual int FixDataSelectExamplSrch(int width, const BYTE* data, int items, DWORD startNibble,
                                        int words);                                            // 31
    // clang-format on

    /// The walks over one index state (records after / before `from`); how many.
    unsigned long aGetNextRecord(tagAndIndex* index, tagEntryInfo* out, tagEntryInfo* from,
                                 unsigned short count);
    unsigned long aGetPrevRecord(tagAndIndex* index, tagEntryInfo* out, tagEntryInfo* from,
                                 unsigned short count);

    // Read access for tests and the multi-dictionary example search.
    const tagAndIndex& Index() const { return *m_pCurIndex; }
    const DWORD* Mask() const { return m_pCurIndex->pMask; }
    /// The matched-word list: the used entries as texts ("\xFF" closes a group).
    std::vector<std::vector<BYTE>> MatchedWords() const;

protected:
    /// The first (or last) word number of the word list matching the word; -1 when none.
    long FindWordNo(const BYTE* word, tagIndexInfo* info, bool last);

    // ---- Mask operations ----
    /// The result mask of the current index state (each state has its own).
    DWORD* CurMask() const { return m_pCurIndex->pMask; }
    std::span<DWORD> MaskWords() const { return {m_pCurIndex->pMask, KT_AND_MASK_WORDS}; }
    /// Sets (fill 1) or clears the bits first..last, the whole mask when first is -1.
    void andResetMask(int fill, long first, long last);
    /// 1 when any bit is set.
    int andHasMatch() const;
    /// Lowest / highest set bit; -1 when none.
    long andGetMinValFromMask() const;
    long andGetMaxValFromMask() const;
    /// Smallest and largest example into the current index.
    void GetAndMaskMinMax();
    /// Set bits, stopping once the count passes 1,000.
    long andMaskSum() const;
    /// All set bits.
    long andMaskSumEx() const;
    DWORD IdsAndGetMaskBuffArraySize() const { return KT_AND_MASK_WORDS; }
    /// Sets one example's bit; false (nothing set) at or beyond the capacity or the index's
    /// example count.
    bool SetExampleBit(DWORD example);
    /// Keeps only the examples of one range of list positions (an intersection).
    void andSetNextMaskByBuf(const long* starts, const long* counts);
    /// First list position of word w; -1 when unreadable.
    long andGetWdSequNo(long w);
    /// Example number at list position p (shifted by the segment base); -1 when unreadable.
    long andGetPhNoBySeqNo(long p);

    // ---- Words ----
    /// The word loop over the current index state (already parsed): words right to left, mask
    /// steps, then smallest/largest, kept count and the first ordered batch (up to the state's
    /// batch size). Keeps the segment base.
    void andCalcMatchedItem();
    /// Whether a Shift-JIS word is made of double-byte kana only (hiragana, katakana, the
    /// long-vowel mark): such a word is searched in the kana word index.
    static bool IsFullJapStr(const BYTE* sjis);
    /// A Japanese example search over a multi-index file without an index kind asked for
    /// starts on kind 19 (language 4) or 20 (language 5); one over a user dictionary's Japanese
    /// example indexes (kind 128 or 129 asked for) on 128 (language 4) or 129 (language 5).
    void andJapDefaultKind();
    /// Japanese example search: makes the index of language `lang` (4 kana words, kind 19; 5
    /// kanji words, kind 20; 128/129 for a user dictionary) the current one, parsing it the
    /// first time and swapping the two states afterwards; false when it cannot be parsed.
    bool andSwitchJapIndex(BYTE lang, bool user);
    /// Clears the current state's mask, positions, verified range and kept count.
    void ClearResult();
    /// Resets the current index for a new search: mask, positions, display-sort table.
    void AndInit();
    /// Builds the display-sort table of the current index.
    void CreateDispSort();
    /// Adds a text to the matched-word list (mode 0 a new word, 1 a form, 2 closes the group).
    void AddInflWords(const BYTE* text, int first, int mode, tagAndIndex* index);
    /// The inflected forms of a word, each looked up in the word list: calls f(word number,
    /// text) for each form found; how many forms were found.
    /// languages: only words of the search languages.
    template <class F>
    int ForEachInflection(tagAndIndex* index, const BYTE* word, bool languages, F&& f);
    /// Dictionary of per-dictionary segment i (the segment list's, else the request list's);
    /// 0xFFFF when none.
    WORD SegDictID(int i) const;
    /// Example number inside its own dictionary (per-dictionary mode), else n.
    long GetActualSearchNo(long n);

    // ---- Walk ----
    void AndRestoreCurKeyPosInfo(tagEntryInfo* from, int forward);
    void AndSaveCurPosInf(const tagEntryInfo* record, int forward);
    int IsInScrBuf(const tagEntryInfo* record) const;
    void IdsAndForwardSearch(tagAndIndex* index);
    void IdsAndBackwardSearch(tagAndIndex* index);
    /// Builds the record of the current position; false when the example is skipped.
    bool BuildRecord(tagAndIndex* index, tagEntryInfo* rec);
    /// The walk in one direction (forward 1), without the first and last marks.
    unsigned long Walk(tagAndIndex* index, tagEntryInfo* out, tagEntryInfo* from,
                       unsigned short count, bool forward);
    /// Items of an example into the item buffer: how many, or -1 when unreadable.
    int ReadItems(long example, std::vector<DWORD>* items);
    /// Item range of an example; false when unreadable.
    bool ItemRange(long example, DWORD* first, DWORD* end);
    /// The in-order test of unmarked items.
    int InOrder(const std::vector<DWORD>& items, int words);
    /// 1 when the example's type codes hold `type`.
    int andGetTypeBySearNo_EJC(long example, int type);
    /// Dictionary of an example.
    WORD andGetTypeBySearNo(long example, tagAndIndex* index);
    /// Entry number, line offset and code of example record n; -1 when unreadable.
    DWORD ReadExampleRecord(long n, WORD* lineOffset, WORD* code);
    /// Reads n nibbles (1-8) at a nibble position from an absolute address of a file (0xFFFF:
    /// the index's); false outside the file.
    bool ReadNibbles(DWORD addr, std::uint64_t nibblePos, int n, DWORD* value,
                     WORD fileNo = 0xFFFF);
    /// Value n of a number table; -1 when unreadable.
    DWORD TableValue(const tagAndTable& t, DWORD n);
    /// Parses the index of the request into the current index; 1, or -1.
    int ParseIndex(tagAndIndex* index);
    /// Decodes the words of block b of the word list: f(word number, text) until it says false;
    /// false when the block cannot be read.
    template <class F> bool ForEachBlockWord(const tagIndexInfo& h, DWORD b, F&& f);
    /// Compares a word of the list with the input: <0, 0, >0 (prefix words over their length).
    int CompareWord(const BYTE* listWord, const BYTE* input, bool exact) const;

    // ---- Members (in the documented order) ----
    CKTProject* m_pProject;
    CDataMng* m_pDataMng;
    CKTSearchComm* m_pComm;
    const BYTE* m_pMatched[KT_AND_MATCHED + 1];
    BYTE m_bMatched[KT_AND_MATCHED][KT_AND_MATCHED_BYTES];
    int m_nMatched = 0;
    tagAndIndex* m_pCurIndex;
    tagAndIndex m_MainIndex;
    BYTE m_bExactWord = 0;
    std::vector<DWORD> m_dwMask; // KT_AND_MASK_WORDS
    long m_nWordCounter = -1;
    int m_nKeepList = 0;
    int m_nWordDone = 0;
    long m_nRangeCounts[KT_AND_RANGES + 1];
    long m_nRangeStarts[KT_AND_RANGES + 1];
    // Inflection index (opened by each look-up).
    tagInflectionInfo m_Infl;
    long m_nSegBase = 0;
    tagDispSort m_UserSort;
    // Our own: the dictionary of each per-dictionary segment (empty: the request's list).
    std::vector<WORD> m_SegDictIDs;
    tagNormalSearchInfo m_Request{};
    WORD m_wDictList[KT_SEARCH_DICTLIST_IDS + 1]{};
    int m_nCurGroup = 0;
    int m_nGroupFound[3]{};
    long m_nGroupKept[3]{};
    tagEntryInfo m_GroupRecords[6]{};
    tagAndTables m_SavedTables;
    int m_nSwapped = 0;
    // Our own: mask steps done in this search (the first one sets the mask, later ones narrow
    // it; a repeated word takes no step, so the word counter cannot tell).
    int m_nMaskSteps = 0;
    // Screen-position list.
    int m_nScrCount = 0;
    tagAndScrPos m_Scr[KT_AND_SCREEN_RECORDS];
};
