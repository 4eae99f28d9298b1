// CKTAllCards: the PC-side card catalogue "AllCard.bin" of an SD card whose
// description sets the read-from-catalogue flag (key DataMark). The catalogue
// holds, per card and dictionary, the character attribute tables and the
// external-character table that such a card does not carry itself.
//
// "AllCard.bin" (little-endian):
//   0    u32 E, directory entries (the cards and one closing entry)
//   16   E x 32 bytes: a card name (at most 27 characters, 0-ended, in 28
//        bytes), then u32 index of the card's first dictionary record; the
//        closing entry's index is the total number of records
//   16 + 32E  per card its dictionary records (32 bytes each: u16 ID, u32
//        addresses of the mark-up rule, extended-attribute, external-character
//        and code-type tables), then 5 records that are not read
// A dictionary's mark-up rule tables at its record's address, in this order
// (u16 counts, u16 words unless said):
//   n, n tag codes, n rule numbers; r, r rules of 22 bytes (u16 domain code,
//   u32 attribute bits, 6 u16, u32); m, m list-type tables of n words; four
//   word lists (each a count and its words); q, q font-height tables (a pixel
//   height, then as many words as the first word list holds); one more word
//   list; s, and when s is not 0 a u32 (not read) and s constant strings: a
//   flag word, one parameter word per set bit of 0x8000..0x0800, and with bit
//   0x0400 a string up to and including its 0 (at most 128 words a record).
// Every read is checked against the file's length: a catalogue that ends
// early is a read error, never an overrun.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

class CKTProject;
struct CMngMapCode;

/// One dictionary record of the catalogue (addresses are byte offsets in the file).
struct tagCardDictInfoMng {
    WORD m_wDictID = 0;
    DWORD m_dwTagRuleAddr = 0;
    DWORD m_dwExtAttrAddr = 0;
    DWORD m_dwWaiziAddr = 0;
    DWORD m_dwCodeTypeAddr = 0;
};

/// One record of an external-character table: the display code and its Unicode values.
struct TKTWaiziRow {
    WORD m_wCode = 0;
    std::vector<DWORD> m_Unicode;
};

/// One mark-up rule of the catalogue (22 bytes on file).
struct TKTCardTagRule {
    WORD wDomain = 0;    // domain code
    DWORD dwAttr = 0;    // attribute bits
    WORD wWords[6] = {}; // reserved, override table, prefix, postfix, indent, wrap indent
    DWORD dwReserved = 0;
};

/// Words of one constant-string record: flag word, parameter words, string and its 0.
inline constexpr std::size_t KT_CONSTSTR_WORDS = 128;

/// A dictionary's mark-up rule tables as the catalogue holds them (file order); the rule
/// object turns them into its own tables.
struct TKTCardTagRuleInfo {
    WORD wFileNo = 0xFFFF;                     // file number of the dictionary
    BYTE bLoaded = 0;                          // 1 once read (also when nothing could be read)
    std::vector<WORD> TagCodes;                // n tag codes
    std::vector<WORD> TagRules;                // their n rule numbers
    std::vector<TKTCardTagRule> Rules;         // r rules
    std::vector<std::vector<WORD>> ListTables; // m tables of n rule numbers
    std::vector<WORD> WordLists[4];            // the four word lists
    std::vector<WORD> FontHeights;             // q pixel heights
    std::vector<std::vector<WORD>> FontTables; // q tables, WordLists[0].size() words each
    std::vector<WORD> LastList;                // the word list after the font tables
    std::vector<std::array<WORD, KT_CONSTSTR_WORDS>> ConstStrings; // s records, cleared to 0
};

class CKTAllCards {
public:
    /// The catalogue's file name, in the program's working folder.
    static constexpr const char* kFileName = "AllCard.bin";
    /// Shows a message box (text, caption "VARDELIN"); the default is KTMessageBox with the
    /// warning icon. Tests replace it.
    using MessageProc = void (*)(const char* text);
    static void SetMessageProc(MessageProc proc);

    /// Opens "AllCard.bin" and reads the card's records; a missing or unreadable catalogue
    /// is reported (message box and ID_DISCONNECT) and leaves the object without records.
    CKTAllCards(const WCHAR* cardName, CKTProject* project);
    /// The same over the catalogue at path (tests).
    CKTAllCards(const WCHAR* cardName, CKTProject* project, const std::string& path);
    virtual ~CKTAllCards();
    CKTAllCards(const CKTAllCards&) = delete;
    CKTAllCards& operator=(const CKTAllCards&) = delete;

    /// The 8-byte code-type record of a display code of the file's dictionary; 0, or 0xFFFF for
    /// codes from 0xFF00 up, codes outside the tables and dictionaries the card lacks.
    WORD GetCodeType(WORD fileNo, WORD code, BYTE out[8]);
    /// As GetCodeType by dictionary ID (the file number already mapped).
    WORD GetCodeTypeByDict(WORD dictID, WORD code, BYTE out[8]);
    /// The extended-attribute record of a display code of the file's dictionary into out
    /// ((width + 1) / 2 bytes, at most kExtAttrRecordBytes); 0, or 0xFFFF for codes whose high
    /// byte is 0xFF, codes outside the tables, records wider than out and dictionaries the card
    /// lacks.
    WORD GetCodeExtAttr(WORD fileNo, WORD code, BYTE out[16]);
    /// As GetCodeExtAttr by dictionary ID (the file number already mapped).
    WORD GetCodeExtAttrByDict(WORD dictID, WORD code, BYTE out[16]);
    /// Bytes of the widest extended-attribute record the catalogue serves.
    static constexpr std::size_t kExtAttrRecordBytes = 16;
    /// The external-character table of a dictionary (0xA002's for file IDs 4101 and 4109).
    std::vector<TKTWaiziRow> ReadWaiziTable(WORD dictID);
    /// The external-character table of the file's dictionary into map (0xA002's for the file
    /// IDs 4101 and 4109): one item per record, each Unicode value as a flag (bits 16-19) and
    /// a unit. An empty table leaves the map empty; the map is marked read in every case and a
    /// map already read is left alone.
    void ReadWaizi2UCTbl(WORD fileNo, CMngMapCode* map);
    /// The dictionary's mark-up rule tables: file number FileID2No(dictID), the tables, the
    /// loaded mark; 1, or 0 (no tables) when the card lacks the dictionary or the tables end
    /// early.
    int GetTagRuleInfo(TKTCardTagRuleInfo* info, WORD dictID);
    /// Number of the card's dictionary records.
    std::size_t GetRecordCount() const { return m_Records.size(); }
    /// The card's record with that ID, null when none.
    const tagCardDictInfoMng* GetDictInfo(WORD dictID) const;

protected:
    /// Reads the card's dictionary records; false on a read error.
    bool GetCardInfo();
    bool ReadAt(DWORD offset, void* out, std::size_t n);
    /// Reads the rule tables at a file offset; false when they end early (out then empty).
    bool ReadTagRuleInfo(DWORD offset, TKTCardTagRuleInfo& out);
    void Report(const char* text);

private:
    CKTProject* m_pProject;
    char m_szCardName[40] = {};
    DWORD m_dwFirstRecord = 0;
    DWORD m_dwRecordCount = 0;
    std::vector<tagCardDictInfoMng> m_Records;
    std::FILE* m_pFile = nullptr;
    long m_lFileSize = 0;
};
