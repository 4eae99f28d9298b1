// TKTDictInfo: the description of one dictionary, filled by the configuration
// reader from the dictionary's section (or from a user-dictionary record),
// handed to the dictionary factories and copied into every CKTDictionary.
// The member order is shared with the desktop program's dictionary classes.
// A plain record with value semantics: strings are copied; the search
// configuration, clean-list rules and library pointers are taken as they are
// and never owned by the record (they belong to the dictionary holding it).
// Code lists are zero-ended arrays of 16-bit display codes kept in a UTF-16
// string; an empty string means "not set".
#pragma once

#include <string>

#include "platform/types.h"

class CKTSearchInfo;
class CKTCleanListRuleSet;
class CKTDllFile;

struct TKTDictInfo {
    BYTE m_TaskID = 0;                       // TaskID (low byte)
    WORD m_DictID = 0xFFFF;                  // DictID
    WORD m_Spare = 0xFFFF;
    WORD m_FileMapNo = 0xFFFF;               // FileMapNo: file number of the data file
    WORD m_Attribute = 0;                    // user dictionaries: the record's attribute word
    WORD m_DictIcon = 0xFFFF;                // DictIcon; user dictionaries: the record's kind byte
    WORD m_DictSelectList = 0;               // DictSelectList
    std::u16string m_DictName;               // DictName
    std::u16string m_DictFullName;           // DictFullName
    std::u16string m_FileName;               // FileName
    std::u16string m_EnglishName;            // the name of the dictionary's section
    BYTE m_CardType = 0;                     // 1 unit, 2 SD card, 3 user
    BYTE m_Version = 0;                      // the card's version (1 or 2)
    std::u16string m_ExpCode;                // DictExpCode
    std::u16string m_ExmCode;                // DictExmCode
    std::u16string m_QinziCode;              // DictQinziCode
    std::u16string m_ExchangeKanji;          // ExchangeKanjiString
    std::u16string m_BeginWordOfIgnoreExmHead; // BeginWordOfIgnoreExmHeadStr
    std::u16string m_NoDispPairCtrlCodes;    // NoDispPairCtrlCodesInStrHT
    std::u16string m_NoDispCharAtHead;       // NoDispCharAtStringHead
    std::u16string m_NoDispCharAtTail;       // NoDispCharAtStringTail
    std::u16string m_NoDispCodeInExheadInFull; // NoDispCodeInExheadInFull
    std::u16string m_RemoveCodeAfterRefBook; // RemoveCodeAfterRefBook
    WORD m_IgnoreCodeByExpandHeadWord = 0;   // IgnoreCodeByExpandHeadWordInExam
    WORD m_FullText = 0;                     // DictFullText
    WORD m_IdiomType = 0;                    // IdiomType
    WORD m_DisplayIcon = 0;                  // DisplayIcon
    WORD m_PinyinSearch = 0;                 // PinyinSearch
    WORD m_HWAndListFlag = 0;                // HWAndListFlag
    WORD m_ExchangeExmLst = 0;               // ExchangeExmLst
    WORD m_ExchangeJapExmLst = 0;            // ExchangeJapExmLst
    WORD m_NotDisplayHeadStrInExam = 0;      // NotDisplayHeadStrInExam
    WORD m_DisplayAllTextInExam = 0;         // DisplayAllTextInExam
    WORD m_JumpToPhraseShowIcon = 0;         // JumpToPhraseShowIcon
    WORD m_DisplayUnderLineInList = 0;       // DisplayUnderLineInList
    WORD m_ExamListHasMultiLine = 0;         // ExamListHasMultiLine
    WORD m_IsPinyinDictID = 0;               // IsPinyinDictID
    WORD m_NonsupportFont12 = 0;             // NonsupportFont12; 1 for user dictionaries
    CKTSearchInfo* m_pSearchInfo = nullptr;  // made by the dictionary; not owned by the record
    CKTCleanListRuleSet* m_pCleanRules = nullptr; // made by the dictionary; not owned by the record
    CKTDllFile* m_pDllFile = nullptr;        // the dictionary's library; not owned by the record
    WORD m_NormalSearchId = 0;               // NormalSearchId
    WORD m_PhrSearchId = 0;                  // PhrSearchId
    DWORD m_Reserved[10] = {};

    /// A description with every default.
    TKTDictInfo() = default;
    TKTDictInfo(const TKTDictInfo&) = default;
    TKTDictInfo& operator=(const TKTDictInfo&) = default;
    ~TKTDictInfo() = default;
};
