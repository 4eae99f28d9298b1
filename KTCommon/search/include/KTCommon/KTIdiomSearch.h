// CKTIdiomSearch: the idioms and phrases of one entry. In mode 1 it lists the
// records of the dictionary's phrase index (its example index of language 1)
// whose entry number is the entry's; in kanji mode it lists the phrase entries
// that the dictionary's kanji phrase index gives for the entry.
#pragma once

#include "KTCommon/KTExampleIndex.h"
#include "KTCommon/KTSearch.h"
#include "platform/types.h"

#include <array>
#include <vector>

class CKTProject;
class CDataMng;
class CKTSearchComm;

/// The phrase index's dictionaries (a multi-index file) and their record counts.
struct tagSumInfo {
    BYTE bMultiIndex = 0;
    BYTE bDictCount = 0;
    std::array<WORD, 100> wDictIDs{};
    std::array<DWORD, 100> dwCounts{};
};

/// The kanji phrase index of a dictionary as read from its header.
struct tagKanjiPhrase {
    BYTE bTableKind = 0;   // phrase-to-entry table: 2 step, 1 segment/offset, else plain
    DWORD dwPlainAddr = 0; // plain table (absolute)
    BYTE bPlainNibs = 0;   // its value width
    DWORD dwScheme1 = 0, dwScheme2 = 0;
    BYTE bSegParams[4]{};
    BYTE bEntryNibs = 0; // A: entry number of an entry-table record
    BYTE bPtrNibs = 0;   // B: its first phrase pointer
    DWORD dwEntryTableAddr = 0;
    DWORD dwRecords = 0; // entry-table records (a further record ends the last one)
};

class CKTIdiomSearch : public CKTSearch {
public:
    /// The process-wide object (no part of the system uses it).
    static CKTIdiomSearch* GetDefautObject(CKTProject* project = nullptr);
    explicit CKTIdiomSearch(CKTProject* project = nullptr);
    ~CKTIdiomSearch() override = default;

    using CKTSearch::InitSearch;
    // clang-format off
    /// Lists the phrases of the request's entry (mode 1) or its kanji phrases.
    void StartSearch() override;                                                          // 2
    /// Up to count results after `from` (line offset 0xFFFF, kanji mode: the empty record, from
    /// the start); 0 when `from` is the last result or not a result.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 3
    /// Up to count results before `from`, nearest first (from the end for the empty record or a
    /// record that is not a result); 0 at the first result.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count) override; // 4
    void msSetRectPosForFontLay8(tagEntryInfo*) override {}                               // 6
    /// Frees the results and copies the request.
    virtual void InitSearch(tagIdiomSearchInfo* request);                                 // 7
    // clang-format on

    /// Opens the phrase index of the entry's dictionary (language 1, search kind 15, the default
    /// index kind) and copies its record description and dictionary summary; 1, or -1.
    int GetIdiomInfo(const tagEntryInfo* entry, BYTE mode, tagPhsInfo* phs, tagSumInfo* sum);
    /// Entry numbers of the kanji phrases of the entry number in values[0] into values; their
    /// number (the limit is not applied; at most 65535 are kept).
    int kjGetPhrasesEntryNo(WORD dictionary, DWORD* values, DWORD limit);
    /// Sets up the kanji phrase index of a dictionary unless it is the one set up.
    int kjSetDictData(WORD dictionary);
    /// Finds and checks the kanji phrase index of a dictionary; 1, or 0 (left unset).
    int KjSetDictIndexData(WORD dictionary);
    /// Address of the kanji phrase index of kind `kind` among the first `slots` indexes of a
    /// file's container whose header begins with its slot (unless `anySlot`); 0 when none.
    DWORD GetKanjiIndexAddr(WORD fileNo, WORD kind = 2, int slots = 3, bool anySlot = false);
    /// Entry-table record of an entry number; -1 when none.
    long kjGetPniIdbyQzEntryNo(DWORD entry);
    /// Entry number of entry-table record n (0xFFFFFFFF when unreadable).
    DWORD kjGetPhrQzEntryNoById(DWORD record);
    /// First phrase pointer and number of phrases of entry-table record n; false when unreadable.
    bool kjGetPhrPtrAndNumByPniId(DWORD record, DWORD* first, DWORD* count);
    /// Entry number of phrase pointer p (0xFFFFFFFF when unreadable).
    DWORD kjGetEntryNoBySearNo(DWORD pointer, const tagKanjiPhrase* info);

    /// Results (mode 1: line offsets and record numbers; kanji mode: entry numbers).
    WORD GetCount() const { return m_wCount; }

protected:
    WORD m_wCount = 0; // results of the last search (a stand-in search sets its own)

private:
    unsigned long kwGetNextRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count);
    unsigned long kwGetPrevRecord(tagEntryInfo* out, tagEntryInfo* from, unsigned short count);
    /// Index of `from` among the results (-1: before the first; count: not found).
    long FindResult(const tagEntryInfo* from, bool kanji) const;
    /// Result i as a record.
    void MakeRecord(long i, bool kanji, tagEntryInfo* out) const;
    /// w nibbles (1-8) at nibble position pos from an absolute address.
    bool ReadNibbles(WORD fileNo, DWORD addr, std::uint64_t pos, int w, DWORD* value);

    CKTProject* m_pProject;
    CDataMng* m_pMng;
    CKTSearchComm* m_pComm;
    std::vector<DWORD> m_First;  // line offsets (mode 1) or entry numbers (kanji mode)
    std::vector<DWORD> m_Second; // record numbers (mode 1)
    tagPhsInfo m_Phs;
    tagSumInfo m_Sum;
    tagKanjiPhrase m_Kanji;
    WORD m_wKanjiFileNo = 0xFFFF;
    WORD m_wKanjiDict = 0; // dictionary the kanji index was set up for (0 = none)
    tagIdiomSearchInfo m_Request{};
};
