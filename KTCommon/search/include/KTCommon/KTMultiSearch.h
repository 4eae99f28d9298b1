// CKTMultiSearch: the headword search of a multi-dictionary search. One
// alphabetical result list is drawn from three kinds of source at once: the
// system's multi-index file, the SD card's multi-index file (when a card is
// present) and every user dictionary, each walked by the CKTNormalSearch walk
// on an index state of its own. Nothing is merged in advance: every fetch
// decides which source delivers the next record by comparing headword keys.
//
// Slots: slot 0 and slot 1 are the two multi-index files (the system's first
// unless the search-first setting prefers the card), slot 2 the user
// dictionaries in the order of the user-dictionary list. The merge order is
// ascending key; at equal keys slot 0, then slot 1, then the user
// dictionaries in list order; inside one source, index order.
//
// CKTSpellChkSearch derives from this class: the states, SwitchIndex and the
// user-dictionary list are protected for it.
#pragma once

#include "KTCommon/KTNormalSearch.h"

#include <memory>
#include <vector>

class CKTProject;

/// Remembered record positions of one index state (one more slot is unused room).
struct tagMsPosTable {
    DWORD dwCount = 0;
    tagRecordPosInfo Pos[KT_POSITION_RECORDS + 1];
};

/// The current record of one user dictionary in the merge.
struct tagUsrRecordInfo {
    int nMatchCursor = -1;
    int nRunCursor = -1;
    WORD wBlock = 0xFFFF;
    WORD wDictID = 0xFFFF;
    WORD wLineOffset = 0;
    WORD wLineOffset2 = 0xFFFF;
    DWORD dwSearchNo = 0xFFFFFFFF;
    DWORD dwEntryNo = 0xFFFFFFFF;
    BYTE bHasRecord = 0; // 1: the dictionary has a current record; 0: it ran out
    BYTE bReserved[3]{};
    tagEntryInfo EndRecord; // where the dictionary ran out
};

class CKTMultiSearch : public CKTNormalSearch {
public:
    /// Most user dictionaries the merge takes (the rest of a longer list is left out).
    static constexpr int kMaxUserDicts = 101;
    /// Slots of the merge.
    static constexpr int kSlotCount = 3;
    static constexpr BYTE kSlotUser = 2;
    static constexpr BYTE kNoSlot = 255;

    /// The process-wide object, built on the first call.
    static CKTMultiSearch* GetDefaultObject(CKTProject* project = nullptr);
    explicit CKTMultiSearch(CKTProject* project = nullptr);
    ~CKTMultiSearch() override;
    CKTMultiSearch(const CKTMultiSearch&) = delete;
    CKTMultiSearch& operator=(const CKTMultiSearch&) = delete;

    // clang-format off
    /// Copies the request and resets every source; the system index is opened here, the card's
    /// and the user dictionaries' in StartSearch.
    void InitSearch(tagNormalSearchInfo* request) override;                    // 1
    /// Opens every source and fills the first candidate of each.
    void StartSearch() override;                                               // 2
    /// Up to `count` records after `from` into out[0..]; how many were written.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 3
    /// Up to `count` records before `from`, nearest first; how many were written.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 4
    /// Re-positions every source at a record this search delivered earlier (a list restored
    /// from the jump history); the next fetch forward continues after it.
    void msSetRectPosForFontLay8(tagEntryInfo* record) override;               // 6
    /// Puts the open user state at a user-dictionary record; always 1.
    int RestoreCurKeyUsrPosInfo(tagEntryInfo* record, int forward) override;   // 44
    // clang-format on

    /// Fills the base window with up to 124 records from the start and sets its count.
    void PreGetFirstPageRecord();

    /// Order of two search keys under the request's input language: negative, 0, positive.
    int CmpSearchKey(const BYTE* a, const BYTE* b);

    /// Number of user dictionaries in the merge and the ID of one of them.
    int GetUserDictCount() const { return m_wUsrCount; }
    WORD GetUserDictID(int i) const {
        return i >= 0 && i < m_wUsrCount ? m_wUsrDictIDs[i] : 0xFFFF;
    }

protected:
    /// One source of the merge: its state, what it delivers next and where it ran out.
    struct tagMsSource {
        tagNormalIndex* pState = nullptr; // index state (home while not in use)
        tagMsPosTable* pPos = nullptr;    // its position table
        std::vector<DWORD>* pSkip = nullptr;
        BYTE bWhich = 0;       // SwitchIndex selector: 0 system, 1 card, 2 user
        WORD wDictID = 0xFFFF; // user dictionary ID (0xFFF3 for a multi-index file)
        BYTE bOpen = 0;        // the index opened and the block range is set
        BYTE bHas = 0;         // Cand holds the record adjacent to the merge cursor
        tagEntryInfo Cand;     // the next record in the fetch direction
        BYTE Key[504]{};       // key of Cand
        tagEntryInfo First;    // first record at the start (search number -1: none)
        tagEntryInfo Edge;     // record where the source ran out (search number -1: none)
        BYTE EdgeKey[504]{};
    };

    /// Makes `state` the state in use (its contents move into m_Index, with its position and
    /// skip tables) and sets the request's selectors: which 0 system (0xFFF3, 0xFFF3), 1 card
    /// (0xFFF3, 4104), 2 user (selector 0xFFF3, the request's dictionary ID kept).
    void SwitchIndex(int which, tagNormalIndex* state);
    /// The user-dictionary list of the engine (at most kMaxUserDicts are taken); null when none.
    virtual const WORD* GetAllUserDictList(int& count);
    /// Whether a card is present and whether it is searched first.
    virtual int ExistSDCard();
    virtual int IsCardFirst();

    /// Opens source `s`, sets its block range and takes its first record.
    void StartSource(tagMsSource& s);
    /// The record after (forward) or before `from` in source s (empty `from`: its first or last
    /// record) with its key; false when there is none.
    bool StepSource(tagMsSource& s, const tagEntryInfo& from, bool forward, tagEntryInfo* out,
                    BYTE* key);
    /// Puts the walk of the source in use at `rec` (seeking from the start when the position
    /// table lost it); false when the source does not hold it.
    bool SeekRecord(tagMsSource& s, const tagEntryInfo& rec);
    /// Re-aligns every source to the merge cursor at `from` for a fetch in the direction.
    void Realign(const tagEntryInfo& from, bool forward);
    /// The sources whose index names a record's dictionary, the card's first when the project
    /// places the dictionary on the card.
    std::vector<int> SourcesOf(const tagEntryInfo& rec) const;
    /// Whether (keyA, rank a) comes before (keyB, rank b) in the merge order.
    bool MergeBefore(const BYTE* keyA, int a, const BYTE* keyB, int b);
    /// Up to `count` records after (forward) or before `start` into out[0..]; how many.
    unsigned long Fetch(tagEntryInfo* out, const tagEntryInfo& start, unsigned short count,
                        bool forward);
    /// Consumes the candidate of source s: its next record in the direction becomes the
    /// candidate, or the source ran out there.
    void Advance(tagMsSource& s, bool forward);
    /// One decision: the source that delivers the next record; -1 when none.
    int Decide(bool forward);
    /// The rank of a source in the merge (its place in m_Sources).
    int Rank(const tagMsSource& s) const;
    /// Whether a record leads to an entry line the merge already delivered under another
    /// search number (from any source). A number found to repeat is remembered in the merge's
    /// skip table, so that it stays a repeat after its first record left the position table
    /// (paging back over a long list passes over the same records as paging forward).
    bool msIsRepeatWordForSort(const tagEntryInfo& rec, int source);
    /// The number a record is known by in the merge's skip table (marked by its file).
    DWORD SkipNumber(const tagEntryInfo& rec, int source) const;
    /// Whether a record lies ahead of the last one delivered in the direction (repeats ahead
    /// are consumed on the way).
    bool AnyAhead(bool forward);
    /// The mark a source's search numbers carry in the merge's position table (0x80000000
    /// card, 0x40000000 user dictionary, 0 system).
    DWORD MarkOfSource(int source) const;
    /// Remembers a delivered record in the merge's position table.
    void msSaveCurPosInfForSort(const tagEntryInfo& rec, int source, bool forward);

    // ---- Index states ----
    tagNormalIndex m_SysIndex;    // home of the system state while another is in use
    tagNormalIndex m_SDCardIndex; // the card's multi-index file
    tagNormalIndex m_UsrIndex;    // the user state (one user dictionary at a time)
    tagMsPosTable m_SysPos, m_SDCardPos, m_UsrPos;
    std::vector<DWORD> m_SysSkip, m_SDCardSkip, m_UsrSkip;
    tagNormalIndex* m_pInUse = nullptr; // state whose contents are in m_Index
    // The request names one dictionary (not the multi-dictionary pseudo dictionary): the system
    // state serves it as given, from the dictionary's own index, and is the only source.
    bool m_bOneDict = false;

    // ---- Merge state ----
    std::vector<tagMsSource> m_Sources; // slot 0, slot 1, then the user dictionaries
    BYTE m_bWinSlot = kNoSlot;          // slot of the last decision
    BYTE m_bStartFlag = 0;              // a fetch from the empty record is in progress
    BYTE m_bDirection = 1;              // last fetch: 1 forward, 0 backward
    tagEntryInfo m_Last;                // the record the merge cursor stands at
    DWORD m_dwMsPosCount = 0;           // the merge's position table
    tagRecordPosInfo m_MsPosInfo[KT_POSITION_RECORDS + 1];
    int m_MsPosSource[KT_POSITION_RECORDS + 1]{};
    // The merge's skip table: marked numbers known to repeat a delivered entry line, ascending
    // (0xFFFFFFFF empty); one more slot takes what is pushed out.
    std::vector<DWORD> m_MsSkip;

    // ---- User dictionaries ----
    WORD m_wUsrCount = 0;     // user dictionaries with a first record
    WORD m_wUsrBest = 0xFFFF; // index of the best one of the last decision (0xFFFF none)
    WORD m_wUsrOpenID = 0xFFFF;
    WORD m_wUsrDictIDs[kMaxUserDicts]{};
    tagUsrRecordInfo m_UsrRecInfo[kMaxUserDicts];
    std::vector<std::unique_ptr<tagNormalIndex>> m_UsrStates; // one state a user dictionary
    std::vector<std::unique_ptr<tagMsPosTable>> m_UsrPosTables;
    std::vector<std::unique_ptr<std::vector<DWORD>>> m_UsrSkipTables;

private:
    CKTProject* m_pMsProject;
};
