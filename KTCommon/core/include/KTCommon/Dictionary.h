// CKTDictionary and CKTDictionaryApp: the dictionaries of a connection and
// their list.
//
// A dictionary holds its description from the unit's configuration (or from
// a user-dictionary record), its search configuration and list-cleaning rules,
// registers its data file in the block cache, and caches the search, layout,
// list and text objects its card hands out. It also prepares an entry record
// before it goes into the history or the word collection, so that the stored
// record names the search and the character coding it came from.
//
// The dictionary list holds every dictionary in creation order, chooses the
// class of a new dictionary (the program's factory row, a dictionary library,
// or plain CKTDictionary) and answers the project's queries by dictionary ID.
// Slot orders are fixed: the desktop program and dictionary libraries
// subclass CKTDictionary.
#pragma once

#include "KTCommon/DictInfo.h"
#include "KTCommon/KTFileCache.h"
#include "platform/types.h"

#include <vector>

class CKTCard;
class CKTDllFile;
class CKTProject;
class CKTSearch;
class CKTText;
class CKTTagRuleSet;
class CKTSplitWord;
class CKTListString;
class CKTListViewDataMng;
class CKTTextViewDataMng;
class CKTSearchInfo;
class CKTCleanListRuleSet;
struct tagEntryInfo;

/// Number of text windows (0 is the main window, 1-9 the pop-up levels).
inline constexpr int KT_TEXT_WINDOWS = 10;

// clang-format off
class CKTDictionary : public CKTFileObject {
public:
    /// An empty description.
    CKTDictionary();
    /// A dictionary of the description (copied without its search information and library
    /// pointers) on the card in the project.
    CKTDictionary(const TKTDictInfo* dictInfo, CKTCard* card, CKTProject* project);
    CKTDictionary(const CKTDictionary&) = delete;
    CKTDictionary& operator=(const CKTDictionary&) = delete;

    /// Deletes the search information, the main-window rule object and the clean-list rules.
    ~CKTDictionary() override;                                                      // 0
    /// Key FileName (the argument is not used).
    const WCHAR* GetFileNameByID(WORD id) override;                                 // 1
    /// 0.
    int GetFileType() override;                                                     // 2
    /// Attribute bit 0x10 (a user custom dictionary); the argument is not used.
    int IsUnicodeDictID(WORD id) override;                                          // 3
protected:
    /// Moves the line offset to the first key line of the phrase the entry lies in.
    virtual void AdjustPhraseOffset(tagEntryInfo* entry);                           // 4
    /// Subtracts 1 from the line offset.
    virtual void AdjustDerivativeOffset(tagEntryInfo* entry);                       // 5
    /// Search number of the entry's phrase; 0xFFFFFFFF when none.
    virtual DWORD GetPhrNoByEntryInfo(tagEntryInfo* entry);                         // 6
    /// Kind of the entry's line: 0x400 for an example entry, else its domain's attribute.
    virtual WORD GetDataTypeByEntryInfo(tagEntryInfo* entry);                       // 7
public:
    /// Prepares a record for the history.
    virtual void ModifyHistEntryInfo(tagEntryInfo* entry, int flag);                // 8
    /// Prepares a record for the word collection.
    virtual void ModifyMemoEntryInfo(tagEntryInfo* entry, int flag);                // 9
    virtual WORD GetDictionaryDictID();                                             // 10
    virtual BYTE GetDictionaryCardType(WORD id);                                    // 11
    virtual BYTE GetDictionaryVersion(WORD id);                                     // 12
    virtual const WCHAR* GetDictionaryName(WORD id);                                // 13
    virtual const WCHAR* GetDictEnglishName();                                      // 14
    virtual const WCHAR* GetDictFullName();                                         // 15
    /// Cleans the list text with the rule set; without one, the text's length. The new length.
    virtual WORD CleanListString(WORD length, BYTE language, BYTE search, WCHAR* text); // 16
    /// 1 when key DictSelectList is 1.
    virtual int SupportSearchList();                                                // 17
    virtual BYTE GetDictCardType();                                                 // 18
    virtual WORD GetDictAttribute();                                                // 19
    virtual WORD GetDisplayIcon();                                                  // 20
    /// Icon code of the dictionary; for a user custom dictionary by kind (0xFFFF when none).
    virtual WORD GetDictIconID(WORD kind, tagEntryInfo* entry);                     // 21
    /// Writes the icon string and a zero into out; its length (5 or 3).
    virtual int GetDictIconString(WCHAR* out, tagEntryInfo* entry);                 // 22
    virtual BYTE GetIsMultiSearch();                                                // 23
    virtual BYTE GetSearchType();                                                   // 24
    virtual WORD IsPinyinSearch();                                                  // 25
    virtual WORD GetHWAndListFlag();                                                // 26
    virtual WORD GetExchageExamListFlag();                                          // 27
    virtual WORD GetExchageJapExamListFlag();                                       // 28
    virtual WORD GetNotDisplayHeadStrInExam();                                      // 29
    virtual WORD GetDisplayAllTextInExam();                                         // 30
    virtual WORD GetJumpToPhraseShowIcon();                                         // 31
    virtual const WCHAR* GetBeginWordOfIgnoreExmHeadStr();                          // 32
    virtual WORD GetDisplayUnderLineInList();                                       // 33
    virtual WORD GetCodeByExpandHeadWordInExam();                                   // 34
    virtual const WCHAR* GetNoDisplayPariCtrlCodesInStrHeadTail();                  // 35
    virtual const WCHAR* GetNoDisplayCharAtStringHead();                            // 36
    virtual const WCHAR* GetNoDisplayCharAtStringTail();                            // 37
    virtual const WCHAR* GetNoDispCodeInExheadInFull();                             // 38
    virtual const WCHAR* GetRemoveCodeAfterRefBook();                               // 39
    virtual WORD GetHasMultiLineInExamList();                                       // 40
    virtual WORD IsPinyinDictID();                                                  // 41
    virtual WORD IsNonspportFont12();                                               // 42
    virtual int SupportSearch(BYTE language);                                       // 43
    virtual int SupportSplChck(BYTE language);                                      // 44
    virtual WORD GetSpllChckBlockAmout(BYTE language);                              // 45
    virtual WORD GetSearchNo(BYTE language);                                        // 46
    virtual WORD GetSearchInfNo(BYTE language);                                     // 47
    virtual WORD GetMultiFlag(BYTE language);                                       // 48
    /// Writes the dictionary IDs searched together, ended by 0xFFFF; their number.
    virtual WORD GetSearchDictList(BYTE language, BYTE listIndex, WORD* out);       // 49
    virtual int SupportFullTextMode();                                              // 50
    virtual const WCHAR* GetExampleCodeStr();                                       // 51
    virtual const WCHAR* GetExplainCodeStr();                                       // 52
    virtual const WCHAR* GetQinziCodeStr();                                         // 53
    virtual const WCHAR* GetExchangeKanjiStr();                                     // 54
    virtual WORD GetIdiomType();                                                    // 55
    /// Cached search object (the card's on the first call); null when none.
    virtual CKTSearch* GetSearch(WORD dictID, WORD searchType);                     // 56
    /// Cached spelling-check search (the card's for search type 5); null when none.
    virtual CKTSearch* GetSplChkSearch(WORD dictID);                                // 57
    /// Cached text object of the window; null when none or the window is out of range.
    virtual CKTText* GetText(WORD dictID, WORD window);                             // 58
    /// Cached rule object of the window, bound to the data file; null when none.
    virtual CKTTagRuleSet* GetTagRule(WORD dictID, WORD window);                    // 59
    virtual CKTSplitWord* GetSplitWord(WORD dictID);                                // 60
    /// Cached list string, re-bound to dictID when it was bound to another ID.
    virtual CKTListString* GetListString(WORD dictID);                              // 61
    virtual CKTListViewDataMng* GetListViewDataMng(WORD dictID);                    // 62
    virtual CKTTextViewDataMng* GetTextViewDataMng(WORD dictID, WORD window);       // 63
    /// Null.
    virtual void* GetCustomedObject(WORD id, void* parameter);                      // 64
    /// Forgets the window's objects (the project deletes them) and tells the card.
    virtual void DestroyPopWindow(WORD window);                                     // 65
protected:
    virtual void* GetDefaultObject(WORD id);                                        // 66
    /// Registers the data file; the file number is kept in the description.
    virtual WORD AddOneDictToFileCache(TKTDictInfo* dictInfo);                      // 67
public:
    virtual CKTDllFile* GetNewDllFile(const WCHAR* path);                           // 68
    virtual CKTSearchInfo* GetNewSearchInfo(BYTE multiKind, BYTE searchType);       // 69
    /// Registers the data file and resolves the search lists; 0 on failure.
    virtual int InitialObject();                                                    // 70
    virtual CKTCleanListRuleSet* GetNewCleanListRule();                             // 71
    virtual CKTProject* GetProject();                                               // 72
    /// Sets the library object; the previous one.
    virtual CKTDllFile* SetDllInfo(CKTDllFile* library);                            // 73
    /// Detaches the library object and returns it.
    virtual CKTDllFile* ClearDllInfo();                                             // 74
    virtual CKTDllFile* GetDllInfo();                                               // 75
    virtual BYTE GetSearchID(tagEntryInfo* entry, BYTE language);                   // 76
    virtual WORD GetPickNormalSearchID(tagEntryInfo* entry);                        // 77
    virtual WORD GetPickPhrSearchID(tagEntryInfo* entry);                           // 78
    virtual int FuncReserve1(void* a, void* b);                                     // 79
    virtual int FuncReserve2(void* a, void* b);                                     // 80
    virtual int FuncReserve3(void* a, void* b);                                     // 81
    virtual int FuncReserve4(void* a, void* b);                                     // 82
    virtual int FuncReserve5(void* a, void* b);                                     // 83

    /// The task byte; user dictionaries 0x58.
    BYTE GetTaskID();
    /// Code type for the language; user dictionaries: the request's input language. 0xFF: none.
    BYTE GetCodeType(tagEntryInfo* entry, BYTE language);
    /// The description.
    const TKTDictInfo* GetDictInfo() const { return m_pDictInfo; }
    CKTCard* GetCard() const { return m_pCard; }
    /// Forgets every cached pointer to a rule object that its owner is deleting (a pop-up
    /// level's object, which the dictionaries shown at that level share).
    void ForgetTagRule(const CKTTagRuleSet* rule);
    /// The same for a text view model (the project's model of a text window, shared by the
    /// dictionaries shown in it).
    void ForgetTextViewDataMng(const CKTTextViewDataMng* model);
    /// The same for a text object (the project's object of a text window, shared by the
    /// dictionaries shown in it).
    void ForgetText(const CKTText* text);

protected:
    /// True for a user dictionary (card type 3).
    bool IsUserDict() const { return m_DictInfo.m_CardType == 3; }
    /// The code string, null when empty.
    static const WCHAR* CodeStr(const std::u16string& s) { return s.empty() ? nullptr : s.c_str(); }
    /// True when the window index is one of the ten windows.
    static bool ValidWindow(WORD window) { return window < KT_TEXT_WINDOWS; }

    TKTDictInfo m_DictInfo;
    TKTDictInfo* m_pDictInfo;
    CKTCard* m_pCard;
    CKTProject* m_pProject;
    CKTSearch* m_pSearch;
    CKTSearch* m_pSplChkSearch;
    CKTText* m_pMainText;
    CKTText* m_pText[KT_TEXT_WINDOWS];
    CKTTagRuleSet* m_pMainTagRule;
    CKTTagRuleSet* m_pTagRule[KT_TEXT_WINDOWS];
    CKTSplitWord* m_pSplitWord;
    CKTListString* m_pListString;
    CKTListViewDataMng* m_pListViewDataMng;
    CKTTextViewDataMng* m_pMainTextViewDataMng;
    CKTTextViewDataMng* m_pTextViewDataMng[KT_TEXT_WINDOWS];
};

class CKTDictionaryApp {
public:
    /// The one dictionary list of the process.
    static CKTDictionaryApp* GetDefaultObject(CKTProject* project);
    explicit CKTDictionaryApp(CKTProject* project);
    CKTDictionaryApp(const CKTDictionaryApp&) = delete;
    CKTDictionaryApp& operator=(const CKTDictionaryApp&) = delete;

    /// Frees every dictionary.
    virtual ~CKTDictionaryApp();                                                    // 0
    /// Deletes every dictionary, each before its library object.
    virtual void FreeObject();                                                      // 1

    /// A plain dictionary of the description, appended.
    CKTDictionary* GetNewDictionary(const TKTDictInfo* dictInfo, CKTCard* card);
    /// The program's subclass when its factory table names the ID, else plain; appended.
    CKTDictionary* GetUnitNewDictionary(TKTDictInfo* dictInfo, CKTCard* card);
    /// The library's dictionary object (given the library), or plain without a library;
    /// null when the library yields none (nothing is appended then).
    CKTDictionary* GetNewDictionaryEx(TKTDictInfo* dictInfo, CKTCard* card, CKTDllFile* library);

    /// The first dictionary with the ID, null when none.
    CKTDictionary* GetDictionary(WORD id);
    BYTE GetDictionaryCardType(WORD id);
    BYTE GetDictionaryVersion(WORD id);
    const WCHAR* GetDictionaryName(WORD id);
    CKTSearch* GetSearch(WORD id, WORD searchType);
    CKTText* GetText(WORD id, WORD window);
    CKTTagRuleSet* GetTagRule(WORD id, WORD window);
    CKTSplitWord* GetSplitWord(WORD id);
    CKTListString* GetListString(WORD id);
    CKTListViewDataMng* GetListViewDataMng(WORD id);
    CKTTextViewDataMng* GetTextViewDataMng(WORD id, WORD window);
    void* GetCustomedObject(WORD id, void* parameter);
    /// ID of the first non-user dictionary whose English name equals name (case ignored); 0xFFFF.
    WORD GetDictIDByEngName(const WCHAR* name);
    /// Number of dictionaries offered in the dictionary list.
    int GetDictListCount();
    /// The n-th (from 1) offered dictionary's ID and name; 0 when n is out of range.
    int GetDictListItem(int n, WORD* outID, const WCHAR** outName);
    /// IDs of the user dictionaries and a closing 0xFFFF into out (room for 201); their number.
    int GetAllUserDictList(WORD* out, int searchFirst);
    /// Pass 1: the user custom dictionaries' InitialObject, else all the others'; 0 at the first failure.
    int InitialObject(int pass);

    /// Number of dictionaries.
    std::size_t GetCount() const { return m_Dicts.size(); }
    /// Dictionary n in creation order (null past the end).
    CKTDictionary* GetAt(std::size_t n) const { return n < m_Dicts.size() ? m_Dicts[n] : nullptr; }

private:
    CKTDictionary* Append(CKTDictionary* dict);

    std::vector<CKTDictionary*> m_Dicts;
    CKTProject* m_pProject;
};
// clang-format on
