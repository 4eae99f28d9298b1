// CKTNormalSearch: the headword index side of the headword search. This part
// holds the index choice and the reading of the 2048-byte headword index
// header, the mappings from a search number to an entry number and line
// offsets, the decoding of single words of a block of front-coded words
// (Latin letters, kana and kanji), the kana key comparison and wildcard
// matching, and the preparation of the input pattern.
#pragma once

#include "KTCommon/KTSearch.h"
#include "KTCommon/KTNormalWalk.h"
#include "KTCommon/KTSearchComm.h"
#include "KTCommon/KTWordCodes.h"
#include "platform/types.h"

#include <functional>
#include <memory>
#include <vector>

class CKTProject;

/// The block of words the index state is working on.
struct tagCurBlock {
    WORD wBlock = 0xFFFF;    // block number (0xFFFF = none loaded)
    DWORD dwFirstSearNo = 0; // search number of its first word
    BYTE bLastWord = 0;      // words in the block - 1
    DWORD dwOffset = 0;      // offset in the block data
    std::vector<BYTE> Bytes; // one group length, with room for a full 16-bit nibble cursor
};

/// A word-number table of a multi-dictionary index: its head and its values.
struct tagJpnWdnoOffset {
    BYTE bWidth1 = 0, bCount = 0, bWidth2 = 0, bValue3 = 0; // value widths in bytes (1-4)
    DWORD dwValue4 = 0;
    BYTE bValue8 = 0, bKept16 = 0;
    BYTE bFirst[256]{};     // low byte of each first value
    WORD wSecond[256]{};    // low 16 bits of each second value
    DWORD dwValuesAddr = 0; // absolute address of the values (head + 17)
};

/// State of one headword index walk.
struct tagNormalIndex {
    tagNormalSearchInfo Request{};
    tagIndexInfo Header;
    WORD wCurBlock = 0; // block IdsSetCurBlkMsg loads
    tagCurBlock Block;
    BYTE bMatchMode = 0;       // input pattern mode (2, 4, 6, 10, 12, 16 after preparation)
    int nInputLen = 0;         // characters of the input (without the appended '*')
    BYTE bWorkInput[504]{};    // working input the block tests compare with
    BYTE bFilterLongVowel = 0; // the input's long-vowel marks are filtered
    BYTE bSameComp = 0;        // multi-dictionary kana index: same words compared
    BYTE bReverse = 0;         // pattern matched from the end
    std::vector<DWORD> Matches;
    tagNormalWalk Walk; // block mask, range and match list of the search walk
    // Multi-dictionary index: the value tables of the run counts (0) and the run order (1);
    // bCount 0 when the index has none.
    tagJpnWdnoOffset RunValues[2];
    WORD wRunOrder[16]{}; // order values of the walk's run (MultiSetSameItem)
    // Kanji input over a multi-index file: the kanji-pick map (its own kanji headword index,
    // whose entry table leads to search numbers of Header's index) is what the walk decodes.
    // A user dictionary's map and a dictionary's own kanji index are read into Header itself.
    tagIndexInfo KanjiHeader;
    BYTE bKanjiMap = 0; // 1: the walk runs over KanjiHeader

    /// The header of the index whose blocks the walk decodes.
    tagIndexInfo& WalkHeader() { return bKanjiMap ? KanjiHeader : Header; }
    const tagIndexInfo& WalkHeader() const { return bKanjiMap ? KanjiHeader : Header; }
};

class CKTNormalSearch : public CKTSearch {
    // The spelling check walks blocks and words of an index state of its own.
    friend class CKTSpellChkSearch;

public:
    // ==== The search walk (KTNormalSearchWalk.cpp, KTBlockRange.cpp, KTHeadwordMatch.cpp) ====
    // clang-format off
    /// Copies the request, opens its headword index and prepares the input; an index that
    /// cannot be opened leaves the search empty.
    void InitSearch(tagNormalSearchInfo* request) override;                    // 1
    /// Sets up the block range and fills the window with the first records.
    void StartSearch() override;                                               // 2
    /// The record after `from` (one a call); 1, or 0 when there is none.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 3
    /// The record before `from` (one a call); 1, or 0 when there is none.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 4
    // clang-format on
    /// Makes the next marked block current (0 at the last block), then decodes and tests marked
    /// blocks until one has fitting words: 0, or -1 when none is left.
    virtual int IdsForwardSearch(BYTE keep);
    /// The same backwards; the match cursor ends after the block's last match.
    virtual int IdsBackwardSearch(BYTE keep);
    /// Lists the fitting words of the current block; -1 (and its mask bit cleared) when none.
    virtual int IdsSetMatMsgToCurBlk();
    /// Match list of a block of a Latin, pinyin or digit index.
    virtual int IdsEngGetCurBlkMatMsg();
    /// Match list of a block of a kana index.
    virtual int IdsJapGetCurBlkMatMsg();
    /// Dictionary of a search number (the request's in a single-dictionary index).
    virtual WORD GetDictIDBySearNo(DWORD searchNo);
    /// Pattern test of every word of the block for match modes 2, 6 and 16 (Latin, pinyin).
    virtual int EngBlkGetWord();
    /// Match list of a block of a kanji index.
    virtual int IdsKanjiGetCurBlkMatMsg();
    /// Pattern test of every word of a kanji block for match modes 2, 6 and 16.
    virtual int KanjiBlkGetWord();
    /// Block range of kanji input; 1.
    virtual int chnSetBlkRange();
    /// Marks the blocks of the kanji words ending in `text` (postfix table, else reverse index).
    virtual int IdsKanjiSetByRevIdx(BYTE* text);
    /// Block range of the input for every input language but kanji; 1.
    virtual int IdsSetBlkRange();
    /// Marks the key range's blocks holding a word of the input's length.
    virtual int IdsSetByLength();
    /// Marks the key range's blocks whose mark records hold the input's characters.
    virtual int IdsSetByMarks();
    /// Mark test over the blocks already marked.
    virtual int IdsRevSetByMarks();
    /// Copies the postfix table's mask of `postfix` into the state; 1 when the table had it.
    virtual int GetBlknoMaskByPostfix(BYTE* postfix, tagNormalIndex* state, int kanji);
    virtual int GetBlknoMaskByPostfix(BYTE* postfix, tagNormalIndex* state) {
        return GetBlknoMaskByPostfix(postfix, state, 0);
    }
    virtual int KanjiGetBlknoMaskByPostfix(BYTE* postfix, tagNormalIndex* state) {
        return GetBlknoMaskByPostfix(postfix, state, 1);
    }
    /// Marks the blocks of the Latin words ending in `postfix` (reverse index).
    virtual int IdsEngSetByRevIdx(BYTE* postfix);
    /// Marks the blocks of the kana words ending in `postfix` (reverse index).
    virtual int IdsJapSetByRevIdx(BYTE* postfix);
    /// Remembers where the walk delivered `record` (not in probe modes).
    virtual void SaveCurPosInf(tagEntryInfo* record, int mode);
    /// Run cursor and run last to -1.
    virtual void idsInitVar();
    /// Opens the index of the state in use for its request (for kanji input over a multi-index
    /// file or a user dictionary, the kanji-pick map first) and sets its status: 1, or -1 when
    /// the map or the index cannot be opened.
    int OpenIndexState();
    /// Sets up the block range of the state in use and puts its walk before the first fitting
    /// word (nothing when the index is not open).
    void BeginWalk();
    // ---- Nearest-word positioning (match mode 0, KTNearestWord.cpp) ----
    /// Puts the walk of a Latin, pinyin or digit input just before the index word nearest to
    /// the input (every block marked); 1, or 0 when no block can be read.
    virtual int EngSetMatchInfo();
    /// The same for kanji input.
    virtual int KanjiSetMatchInfo();
    /// The same for kana input.
    virtual int JapSetMatchInfo();
    /// Offset of the first word of the loaded kana block not below `input`; -1 when none.
    virtual int IdsJapBlkSearch(const BYTE* input);
    /// Between word n of the loaded block (the first not below the input; the block's word
    /// count when none) and the word before it (across the block border), the one sharing the
    /// longer start with the input, on equal length the lower one; its block becomes current
    /// and the match cursor stands before it. Its offset, or 0xFFFF when there is no word.
    virtual WORD GetNearMatchWordNo(WORD n);
    /// GetNearMatchWordNo for a kana index.
    virtual WORD JapGetNearestWordNo(WORD n);
    /// Characters equal from the start of a Latin word and the input (pinyin: tone digits
    /// removed first).
    int EngGetMatchLen(const BYTE* word, const BYTE* input);

    /// The word that identifies word `offset` of the current block, for the merge.
    virtual void GetSearchKey(WORD offset, BYTE* key);
    /// Taken over by the multi-dictionary search; 1 here.
    virtual int RestoreCurKeyUsrPosInfo(tagEntryInfo* record, int forward) {
        (void)record;
        (void)forward;
        return 1;
    }

    // ---- Block mask ----
    /// Every mask byte to `fill`.
    void ResetBlkNo(BYTE fill);
    /// Block range 0 .. last block, every block marked.
    void SetDefaultBlkMask();
    /// Sets or clears the bit of a block (nothing outside the mask).
    void SetBlkNoMask(WORD block, int on);
    /// The bit of a block (0 outside the mask).
    int GetBlkNoMask(WORD block) const;
    /// Bits first..last set (fill 0xFF) or cleared (0); first 0xFFFF fills the whole mask.
    void SetBlkNoGroupMask(BYTE fill, WORD first, WORD last);
    /// The next marked block after the current one becomes current: 1, or 0 (unchanged).
    int GetNextMatBlkNo();
    /// The previous marked block becomes current: 1, or 0 (unchanged).
    int GetPreMatBlkNo();
    /// Lowest and highest marked block; 0xFFFF when none.
    WORD GetMinBlkNoFromMask() const;
    WORD GetMaxBlkNoFromMask() const;
    /// Whether the input holds a '*' (kanji: the full-width one).
    int IsInputStrHaveStar(const BYTE* text) const;
    /// Whether the request is a multi-dictionary headword search.
    static int IsMultNormlSrch(const tagNormalSearchInfo* request);

    // ---- Prefix, postfix and reverse index ----
    /// Clears the marked blocks outside the blocks that can hold words of the prefix.
    void FilterBlkByPrefix();
    /// Postfix narrowing: the postfix table, else the reverse index or the marks.
    int IdsSetByRevIdx(BYTE* postfix);
    /// Block (and position, may be null) of reverse record `record`; 0xFFFF when unreadable.
    WORD RevBlkNo2NorBlkNo(DWORD record, WORD* position);
    WORD GetBlkNoByRevSearNo(DWORD record) { return RevBlkNo2NorBlkNo(record, nullptr); }
    /// Block of a reverse record and, unless skip is 1, its word into text.
    WORD IdsEngReadRecord(DWORD record, BYTE* text, int skip);
    WORD IdsJapReadRecord(DWORD record, BYTE* text, int skip);
    WORD IdsKanjiReadRecord(DWORD record, BYTE* text, int skip = 0);
    /// Secondary record `block` of the reverse set: its key and first reverse record number;
    /// 0xFFFFFFFF when unreadable.
    DWORD IdsRevReadSecIdx(DWORD block, BYTE language, BYTE* key, DWORD* offset,
                           const tagIndexInfo* header);
    /// Among reverse records base..base+last, the first (into *first) and the last whose word's
    /// reversed letters begin with `key`; the last, or 0xFFFFFFFF when none.
    DWORD GetFirstLastWordNo(DWORD last, DWORD base, DWORD* first, const BYTE* key);

    // ---- Word tests ----
    /// Length of word `offset` from a block's length table.
    static WORD IdsGetSearLen(const BYTE* lengths, WORD offset, int width);
    /// 0 when the word fits a pattern with at most one '*', else -1.
    static int StrMatch(const BYTE* pattern, const BYTE* word);
    /// 0 when the word fits a pattern with any number of '*', else -1.
    static int StrMatchEx(const BYTE* pattern, const BYTE* word);
    /// StrMatch, then the tone digits of a pinyin word.
    static int PinyinStrMatch(const BYTE* pattern, const BYTE* word);
    /// StrMatchEx on pinyin: each pattern letter's tone digit must fit the word letter's (a
    /// digit 1-4 fits itself and itself plus 5, 0 fits any); "?0" is one wildcard character.
    /// Either both texts run forwards or both are reversed (digit before its letter).
    static int PinyinStrMatchEx(const BYTE* pattern, const BYTE* word);
    /// First place in `text` where `key` occurs by the same tone rule ('?' any letter), or null.
    static const BYTE* PinyinStrStr(const BYTE* text, const BYTE* key);
    /// StrMatchEx on double-byte text with the full-width wildcards; 0 or -1.
    static int KanjiStrMatchEx(const BYTE* pattern, const BYTE* word);
    /// Removes the colon codes of a text; 0 when it holds none.
    static int ParseSpCode(BYTE* text, int mode);

    // ---- Record production ----
    /// Up to n records after `from` into out (null: count only); how many.
    int norGetNextRecord(tagEntryInfo* out, tagEntryInfo* from, int n);
    /// Up to n records before `from` (out[0] the nearest); how many.
    int norGetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, int n);
    /// Puts the walk at `from`; 1 when it was found (or is the empty record), else 0.
    int RestoreCurKeyPosInfo(tagEntryInfo* from, int forward);
    /// Place of a record in the position table, -1 when absent.
    int IsInScrBuf(const tagEntryInfo* record) const;
    /// 1 when the record repeats an entry already delivered (and is skipped), else 0.
    int IsRepeatWord(tagEntryInfo* record, int mode);

    /// Records in the window (0-124), and record i of it.
    int GetWindowCount() const { return m_nWindowCount; }
    const tagEntryInfo& GetWindowRecord(int i) const { return m_Window[i]; }

    /// Our own: a derived search's last word on each record the walk builds (null: none). It may
    /// rewrite the record, or return false to pass the word over (the menu search's class test).
    std::function<bool(tagEntryInfo*)> m_RecordHook;

    WORD m_wDictList[KT_SEARCH_DICTLIST_IDS + 1]{}; // copy of the request's list
    DWORD m_dwPosCount = 0;
    tagRecordPosInfo m_PosInfo[KT_POSITION_RECORDS + 1];
    DWORD m_dwSkip[KT_SKIP_RECORDS + 1];
    tagEntryInfo m_Window[KT_WINDOW_RECORDS + 1];
    int m_nWindowCount = 0;

private:
    /// Blocks from the first holding `key` to the last that can hold words beginning with it
    /// (first | last << 16), or 0xFFFFFFFF.
    DWORD KeyBlockRange(const BYTE* key, int chars);
    /// Key range of the input's first character for the length and mark tests.
    bool FirstCharRange(bool marks, WORD* lo, WORD* hi);
    /// First and last block from the mask (0, 0 when empty).
    void RangeFromMask();
    /// Front and back bits of the input for the mark tests.
    void InputMarkBits(std::vector<int>* front, std::vector<int>* back, int classes);
    /// Whether a block's mark records hold every bit.
    bool BlockHasMarks(WORD block, const std::vector<int>& front, const std::vector<int>& back);
    /// The record of search number `searchNo` of the current block (0 when it is skipped).
    bool BuildRecord(tagEntryInfo* rec, bool forward);
    /// Place after (before) `from` in the window, -1 when none.
    int HaveNextIndex(const tagEntryInfo* from) const;
    int HavePrevIndex(const tagEntryInfo* from) const;
    /// Walks the words of the loaded block in order: f(k, text, stored length) until it says
    /// false; the length comes from the block's length table, else from the decoded word.
    void ForEachBlockWord(BYTE lang, const std::function<bool(int, BYTE*, int)>& f);
    /// Marks the blocks of the reverse records whose reversed key begins with `rev` (the
    /// reversed postfix in key form), walking the reverse blocks that can hold it.
    void MarkByReverseKey(const std::string& rev, BYTE kind, BYTE fill);
    /// Appends word k of the current block to the match list (never past its room).
    void AddMatch(int k);
    /// Block of a reverse record and, unless skip is 1, its word by `get` into text.
    WORD ReadRecordWord(DWORD record, BYTE* text, int skip,
                        void (CKTNormalSearch::*get)(WORD, WORD, BYTE*));
    /// Block-number and position widths of reverse records, or false.
    bool ReverseRecordShape(int* recNibs, DWORD* perGroup) const;
    /// The last-block limit of the mask: the index's last block.
    WORD LastIndexBlock() const;
    /// The nearest-word step of every language (KTNearestWord.cpp).
    int SetMatchInfo();
    /// Order of an index word against the input by the language's index order.
    int NearCompare(const BYTE* word, const BYTE* input);
    /// Common start of an index word and the input by the language's characters.
    int NearMatchLen(const BYTE* word, const BYTE* input);

public:
    // ==== Index side ====
    /// The process-wide object, built on the first call.
    static CKTNormalSearch* GetDefaultObject(CKTProject* project = nullptr);
    explicit CKTNormalSearch(CKTProject* project = nullptr);
    /// Frees the registry slot of the object's dictionary-ID list.
    virtual ~CKTNormalSearch();

    // ---- Index choice and header ----
    /// Whether the request uses a multi-index file (selector 0xFFF3 or 0x1008, not for a user
    /// custom dictionary).
    int IsUseMultiIndex(const tagNormalIndex* state);
    /// Chooses the index and fills the container values of the header; 1, or -1 when none fits.
    int ParseIndexInfo(tagNormalIndex* state);
    /// Chooses the index and reads its header (single- or multi-dictionary); 1, or -1 when no
    /// index could be chosen or its header does not fit its file.
    int NormalCreateDataMap(tagNormalIndex* state);
    /// Reads a word-number table of a multi-dictionary index at an absolute address; 1, or 0
    /// when it lies outside the file or a value width is not 1-4.
    int GetWdnoOffset(WORD fileNo, DWORD address, tagJpnWdnoOffset* record);

    // ---- Number mappings ----
    /// Entry number of a search number; 0xFFFFFFFF when the table is unreadable.
    DWORD IdsGetEntryNoBySearNo(DWORD searchNo, const tagIndexInfo* header);
    /// Entry number and line offset from one record of an entry table with line offsets.
    DWORD IdsGetEntryNoBySearNoEx(DWORD searchNo, WORD* lineOffset, const tagIndexInfo* header);
    /// Line offset (0 when none) and second line offset of a record.
    void idsSearNo2Off(tagEntryInfo* record, const tagIndexInfo* header);
    /// Second line offset of a record (0xFFFF when none); sets KTENTRY_LINE2 where a list exists.
    WORD idsSearNo2ListOff(tagEntryInfo* record, const tagIndexInfo* header);
    /// The derived-word bit of a record's search number (0 without tables).
    int IsDeriveSearNo(const tagEntryInfo* record, const tagIndexInfo* header);
    /// Run base of a search number by the run-base table (the number itself without one);
    /// 0xFFFFFFFF when the table cannot be read.
    DWORD GetMulSearchBase(DWORD searchNo);
    /// For `count` search numbers from `base`, the number of dictionaries sharing each one's
    /// word, one value each into out; how many were written (0 when the index has no run
    /// counts, its run-count switch is 1 or 2, or the table cannot be read).
    int GetMulSearchNum(DWORD base, int count, WORD* out);
    /// For `count` members of the run from `runBase`, the order values (dictionary place above
    /// the shift); how many were written (0 without the order flag or with the switch 1 or 2).
    int GetMulSearchOrder(DWORD runBase, int count, WORD* out);
    /// Record n of a word-number value table: repeat count and value; false past the table.
    static bool GetCodeData(const tagJpnWdnoOffset* table, int n, int* count, DWORD* value);
    /// With the multi-index and same-word flags: the run of word `offset` of the current block
    /// becomes the walk's run (base, last member, order values), run cursor -1. A word stored
    /// once per dictionary (an index without shared words) is a run of its own search number;
    /// a word whose run cannot be read leaves run last -1 (no record).
    void MultiSetSameItem(int offset);
    /// The walk's run just loaded, met going forward (1), backward (-1) or at a restored record
    /// (0): a run that lies behind the one loaded before it in the walk's direction is dropped
    /// (run last -1), so the walk delivers search numbers in order and never one twice; a run
    /// kept bounds the next.
    void KeepRunInOrder(int direction);
    /// The same look-up as GetDictIDBySearNo in a kanji-pick header's word-to-dictionary table.
    WORD GetDictOtherIDByLineNo(DWORD searchNo, const tagIndexInfo* header);
    /// 1 when `list` (ended by 0xFFFF) is null or does not hold `id`, else 0.
    static int IsNotNeedID(const WORD* list, WORD id);
    /// With a request list and the multi-index flag: whether `id` is in the list; otherwise
    /// whether it is the request's dictionary.
    int MultJapSearchFilterDictID(const tagNormalIndex* state, WORD id);
    /// The search number of the current block whose run base is `base`; 0xFFFFFFFF when none.
    DWORD GetSearNoByBase(DWORD base);
    /// Line offset, second line offset, entry number and dictionary of a record from a
    /// kanji-pick map's own table; 1 when its search number is there, else 0 (record unchanged).
    int idsGetOtherDataOff(tagEntryInfo* record, const tagIndexInfo* kanjiHeader);

    // ---- Blocks and words ----
    /// Loads the state's current block; 1, or 0 when it lies past the index or is unreadable.
    int IdsSetCurBlkMsg();
    /// Nibble position of the word codes in a block of c + 1 words.
    int GetListStrNibOff(int c, const tagIndexInfo* header);
    /// Word n (cut to the block's last word) of a block of a Latin index; block 0xFFFF is the
    /// loaded one. An empty string when the block cannot be loaded.
    void OneEngGetWord(WORD block, WORD n, BYTE* out);
    /// The same for a kana index (two bytes a character).
    void OneJapGetWord(WORD block, WORD n, BYTE* out);
    /// The same for a kanji index (two bytes a character, lead byte first).
    void OneKanjiGetWord(WORD block, WORD n, BYTE* out);
    /// Word n of the current block by the request's input language.
    void IdsGetWord(WORD block, WORD n, BYTE* out);
    /// The first word of a block by the kana getter, empty past the last block.
    void GetBlkFirstWord(WORD block, BYTE* out);
    /// Appends the words of the current block of a kana index that fit the working input to
    /// the match list.
    void JapBlkGetWord();
    /// Decodes kanji codes (count of them, or up to the end nibble when count is 255) from a
    /// nibble buffer into two-byte characters, at most kWordRoom bytes with the zero; returns 0.
    int GetKanSearch(const BYTE* buffer, WORD* cursor, BYTE* out, int count);
    /// Character n of the kanji index's code table (lead byte high); 0 past the table.
    WORD GetKanCompressCode(DWORD n);

    // ---- Kana comparison ----
    /// Key, sub-attributes and kind of a double-byte code; 0xFFFF for a code outside the tables.
    static WORD GetKeyValue(WORD code, BYTE* first, BYTE* second, BYTE* kind);
    /// Order of two kana strings under the flags (1: no second sub-attribute, 2: no first,
    /// 4: no long-vowel tie-break): negative, 0 or positive.
    static int CompJpStr(const BYTE* a, const BYTE* b, int flags);
    /// Bytes of the common start of two strings under the same rules.
    static int GetMatchLen(const BYTE* a, const BYTE* b, int flags);
    /// The kana index's order: flags 7, then 5, 4 and 0 while equal.
    int CompInpStr(const BYTE* input, const BYTE* word, int length);
    /// 0 for equal codes, 1 when either is the long-vowel mark, else the key difference.
    static int JpCharCmp(WORD a, WORD b);
    /// First place in text where part occurs under JpCharCmp; text for an empty part, null
    /// when none.
    static const WORD* JpnStrstr(const WORD* text, const WORD* part);
    /// Kana wildcard match of 8-bit strings (at most 250 characters each), reversed and by
    /// JpuzStrMatchEx when the state's reverse flag is set: 0 match, -1 none.
    int JpStrMatch(const BYTE* pattern, const BYTE* word);
    /// '?' one character, one '*' between a matched start and a matched end: 0 or -1.
    static int JpuzStrMatch(const WORD* pattern, const WORD* word);
    /// Any number of '*' (each at least one character): 0 or -1 (also -1 when a pattern needs
    /// more steps than a bounded budget).
    static int JpuzStrMatchEx(const WORD* pattern, const WORD* word);

    // ---- Input patterns ----
    /// Sets match mode, input length, working input, prefix and postfix.
    void ParseInputStr(tagNormalIndex* state);
    /// The same for kanji input (full-width wildcards, double-byte characters).
    void KanjiParseInputStr(tagNormalIndex* state);
    /// The part of text after its last '*'.
    static void GetPostStr(BYTE* target, const BYTE* text);
    /// The part of a double-byte text after its last full-width asterisk (0x81 0x96).
    static void KanjiGetPostStr(BYTE* target, const BYTE* text);
    /// Puts '0' after every '?' of a pinyin input without a tone digit behind it.
    static void AddQuesTone(BYTE* text);
    /// Keeps A-Z (each followed by '0'), '?' and '*'; drops the rest; bounded to 499 bytes.
    static void ToPinYinSearchStr(BYTE* text);

    tagNormalIndex m_Index;
    BYTE m_Prefix[504]{};
    BYTE m_Postfix[504]{};
    BYTE m_bMoreStars = 0;

private:
    enum class WordScript { Latin, Kana, Kanji };
    /// Reads the header of a single-dictionary index into the state.
    bool ReadSingleHeader(tagNormalIndex* state, const BYTE* h);
    /// Reads the key-table and block geometry, the reverse index widths, the postfix count and
    /// the entry table packing, laid out alike in both headers from the primary record count.
    static void ReadGeometry(tagIndexInfo* h, const BYTE* g);
    /// Reads the header of a multi-dictionary index into the state; false when the dictionary
    /// count is not 1-10 or a table it names cannot be read.
    bool ReadMultiHeader(tagNormalIndex* state, const BYTE* h);

protected:
    /// Reads the kana code-pair table the header names; false when it is too long or outside
    /// the file.
    bool ReadCodePairs(tagIndexInfo* h);
    /// Reads a kanji code table of `count` u16 codes into the header; false when it is longer
    /// than kMaxKanjiCodes or lies outside the file.
    bool ReadKanjiCodes(tagIndexInfo* h, DWORD addr, DWORD count);
    /// w nibbles (1-8) at a nibble position counted from an absolute address; false when they
    /// lie outside the file.
    bool ReadNibbleAt(WORD fileNo, DWORD addr, std::uint64_t nibblePos, int w, DWORD* value);

private:
    static TKanjiCodeParams KanjiParams(const tagIndexInfo& h);
    /// Decodes up to count characters (-1: to the end nibble) at the cursor, appending them to
    /// out from len within room bytes (with the zero); returns the new length.
    int DecodeChars(const BYTE* buf, WORD* cursor, WordScript script, int count, BYTE* out, int len,
                    int room);
    /// Loads block b into the current block (unless loaded); false when it cannot be read.
    bool LoadBlock(WORD block);
    /// Shared word rebuild; `script` picks the character decoder.
    void GetWord(WORD block, WORD n, BYTE* out, WordScript script);
    /// Value n of a number table by its packing (2 step, 1 segment/offset, else w-nibble plain
    /// values at plainAddr); 0xFFFFFFFF when it cannot be read.
    DWORD UnpackValue(WORD fileNo, DWORD n, BYTE packing, DWORD scheme1, DWORD scheme2,
                      const BYTE params[4], DWORD plainAddr, int plainWidth);
    /// The dictionary of position n by a header's word-to-dictionary table.
    WORD DictOfPosition(const tagIndexInfo* h, DWORD n);
    /// Values of a run-count (0: by word) or run-order (1: by member of a run) table of a state's
    /// index for `count` numbers from s; how many were written.
    int RunValuesOf(const tagNormalIndex& state, int table, DWORD s, int count, WORD* out);
    /// Run base of word `searchNo` of a state's index (the number itself without a table).
    DWORD RunBaseOf(const tagNormalIndex& state, DWORD searchNo);

    CKTProject* m_pProject;
    CKTSearchComm* m_pComm;
};
