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
// Every read is checked against the file's length: a catalogue that ends
// early is a read error, never an overrun.
#pragma once

#include "platform/types.h"

#include <cstdio>
#include <string>
#include <vector>

class CKTProject;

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
    /// The extended-attribute record of a code ((width + 1) / 2 bytes, at most 16) into out;
    /// its length, 0xFFFF when there is none.
    WORD GetCodeExtAttrByDict(WORD dictID, WORD code, BYTE* out, std::size_t outSize);
    /// The external-character table of a dictionary (0xA002's for file IDs 4101 and 4109).
    std::vector<TKTWaiziRow> ReadWaiziTable(WORD dictID);
    /// Number of the card's dictionary records.
    std::size_t GetRecordCount() const { return m_Records.size(); }
    /// The card's record with that ID, null when none.
    const tagCardDictInfoMng* GetDictInfo(WORD dictID) const;

protected:
    /// Reads the card's dictionary records; false on a read error.
    bool GetCardInfo();
    bool ReadAt(DWORD offset, void* out, std::size_t n);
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
