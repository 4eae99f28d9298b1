// CKTProject: the engine's root object, one per process.
//
// It is the desktop program's one entry into the engine. Its constructor
// builds (or fetches) every long-lived engine singleton; every other engine
// object reaches the unit, the block cache, the configuration model, the
// fonts and the player through it. It owns the connection with the unit
// (connect, version check, loading of the unit's configuration, disconnect),
// the soft-exception state with its one report per loss, and the keep-alive
// thread that pings the unit once a second while nothing else uses it.
//
// Threads meet on its flags, not on locks: the user-interface thread (connect,
// disconnect, search start and stop), the search thread (a CKTThread) and the
// keep-alive thread. The flags are atomics so that those plain reads and
// writes are well-defined.
//
// The engine talks to the desktop program only through what the program hands
// over (the main window, the factory and verify-files tables, the history
// paths) and the messages ID_DISCONNECT and WM_DICT_DISCONNECT; it talks to
// the pronunciation player only through CKTMp3Player's GetDefaultObject,
// ResetObject, FreeObject, PlayASentence and MP3_Terminate. The collaborators'
// headers are gathered in KTSeams.h.
//
// The members keep their documented order (the program reads several of them
// through inline accessors).
//
// Search control (KTProjectSearch.cpp), input analysis (KTProjectInput.cpp),
// text windows and the simple-mode menus (KTProjectWindow.cpp) and the jump
// history with the record lists (KTHistory.cpp) have files of their own.
#pragma once

#include "KTApi/KTThread.h"
#include "KTCommon/KTFileCache.h"
#include "KTCommon/KTSeams.h"
#include "KTCommon/KTSoftException.h"
#include "platform/types.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CKTUsbFile;
class CUserSetting;

/// Command of the main window that ends the connection (posted as WM_COMMAND).
inline constexpr UINT ID_DISCONNECT = 32814;
/// Thread message to the user-interface thread: the unit was lost during a search.
inline constexpr UINT WM_DICT_DISCONNECT = 0x0400 + 796; // 1820

/// Pseudo dictionary IDs.
enum ESYSDICTID : WORD {
    SYSDICT_MULTI_1 = 0xF001,
    SYSDICT_MULTI_3 = 0xF003,
    SYSDICT_SD_MULTI_1 = 0xF004,
    SYSDICT_SD_MULTI_EXAMPLE = 0xF005,
    SYSDICT_SD_MULTI_3 = 0xF006,
    SYSDICT_SD_MULTI_FB = 0xF007,
    SYSDICT_MEMO = 0xF008,
    SYSDICT_HISTORY = 0xF009,
    SYSDICT_MULTI_EXAMPLE = 0xFFF2,
    SYSDICT_MULTI_INDEX = 0xFFF3,
    SYSDICT_MULTI_FB = 0xFFFB,
};

/// Factory of one of the program's dictionary classes: a new object, which the engine owns
/// and deletes through its virtual destructor.
using PFNNEWCUSTOMDICT = CKTDictionary* (*)(TKTDictInfo* info, CKTCard* card, CKTProject* project);

/// One row of the program's table of dictionary factories (the program's static data,
/// kept by address); a row with the dictionary ID 0xFFFF ends the table.
struct TCustomDict {
    WORD wDictID;
    PFNNEWCUSTOMDICT pfnNewDictionary;
};

/// Return parameter of a pop-up window: what the user chose there. Made and freed by the
/// engine; the buffer belongs to the parameter.
struct TKTPopParam {
    WORD wCode;    // 0 when made; written by the pop-up
    WORD wSize;    // bytes of the buffer
    BYTE* pBuffer; // wSize bytes
};

/// The saved pick-jump entry: a count (0 or 1) and a copy of one 32-byte entry.
struct TKTReferInfo {
    WORD wCount;
    tagEntryInfo* pEntry;
};

/// One item of a simple-mode menu.
struct TSMMenuItem {
    WORD wDictID;
    const WCHAR* pName; // the dictionary's name (owned by the dictionary)
    DWORD dwSDCard;     // 1 for a dictionary on the SD card
};

/// The two simple-mode menus.
enum EMENUTYPE : DWORD { SMMENU_ALPHA = 0, SMMENU_JAPAN = 1 };

/// A text area: position and size.
struct tagRect {
    WORD x;
    WORD y;
    WORD width;
    WORD height;
};

/// Room of the texts the engine takes from the program (input, last input, picked text):
/// at most 250 units and a terminator.
inline constexpr int KT_INPUT_UNITS = 250;

/// The engine's search-thread procedure.
class CKTProjectSearch {
public:
    /// Runs the active search under a soft-exception guard, then ends the search thread.
    static void SearchThreadProc();
};

class CKTProject {
public:
    /// The one object, built on the first call (that thread becomes the creating thread).
    static CKTProject* GetDefaultObject();
    virtual ~CKTProject();
    CKTProject(const CKTProject&) = delete;
    CKTProject& operator=(const CKTProject&) = delete;

    // Singletons and lists.
    CKTCardApp* GetCardApp() const { return m_pCardApp; }
    CKTDictionaryApp* GetDictionaryApp() const { return m_pDictionaryApp; }
    CKTUsbFile* GetUsbFileApp() const { return m_pUsbFileApp; }
    CKTFileCache* GetFileCacheApp() const { return m_pFileCacheApp; }
    CKTMp3Player* GetMp3Player() const { return m_pMp3Player; }
    CFontDisplay* GetFontDisplay() const { return m_pFontDisplay; }
    CKTHistory* GetHistory() const { return m_pHistory; }
    CKTAllCards* GetAllCards() const { return m_pAllCards; }
    CKTDecodeDict* GetDecodeDict() const { return m_pDecodeDict; }
    CDataMng* GetDataMng() const { return m_pDataMng; }
    CUCFontDisplay* GetUCFontDisplay() const { return m_pUCFontDisplay; }
    CS2FontDisplay* GetS2FontDisplay() const { return m_pS2FontDisplay; }
    CUserSetting* GetUserSetting() const { return m_pUserSetting; }

    // Connection, in the order the desktop program calls it.

    /// Hands the history file's unit path and signature (kept by address) to the history proxy.
    void SetHistInfo(const char* path, const char* signature);
    /// Hands the word-collection file's unit path and signature to its proxy.
    void SetMemoInfo(const char* path, const char* signature);
    /// The main window that receives ID_DISCONNECT.
    void SetMainWindowHandle(HWND window) { m_hMainWnd = window; }
    HWND GetMainWindowHandle() const { return m_hMainWnd.load(); }
    /// Keeps the program's table of dictionary factories; 0.
    int LoadCustomDictTbl(const TCustomDict* table) {
        m_pCustomDictTbl = table;
        return 0;
    }
    const TCustomDict* GetCustomDictTbl() const { return m_pCustomDictTbl; }
    void EnableAutoTest() { m_nAutoTest = 1; }
    void DisableAutoTest() { m_nAutoTest = 0; }
    int IsAutoTest() const { return m_nAutoTest; }
    /// Opens the connection: 1 on success, 0 when no unit could be connected or the
    /// unit was lost during the connect (then released; nothing is reported). Never raises.
    int ConnectUSB(const char* productName, DWORD programVersionNo);
    /// 0 when the unit asks for a loader update, else 1 (starts the keep-alive once per process).
    int CheckVersion();
    /// The unit file object's UpdatedVesion (inert: 0).
    int UpdateVersion();
    /// Keeps the program's verify-files table (not copied).
    void SetVerifyFilesTable(const VerifyFilesTable* table) { m_pVerifyFilesTable = table; }
    const VerifyFilesTable* GetVerifyFilesTable() const { return m_pVerifyFilesTable; }
    /// Reads the unit's configuration and builds the model: 1, or 0 on failure
    /// (raises soft exception 0xE0000002 when the configuration cannot be loaded).
    int LoadDictionary();
    /// Why the last LoadDictionary could not load the unit's configuration (the file and what
    /// is wrong with it); empty when it could, so a soft exception then means a lost unit.
    const std::string& GetConfigFault() const { return m_ConfigFault; }
    /// Sets the reason the load fails when a file the configuration names cannot be opened,
    /// and writes it to the log.
    void SetConfigFault(const std::string& fault);
    /// Records damaged unit data found while the connection is made or used: the file, where
    /// in it and what is wrong, for the dictionary whose searches it spoils (0xFFFF: every
    /// dictionary's, such as a damaged character-type table). Written to the log at once;
    /// forgotten at the next LoadDictionary. A text recorded before is not recorded again.
    void AddDataFault(WORD dictID, const std::string& text);
    /// The first damaged data recorded for the dictionary or for every dictionary; empty when
    /// none, so a search that finds nothing there has found nothing.
    std::string GetDataFault(WORD dictID) const;
    /// Ends the connection; 1, also when the unit is gone. Never raises.
    int DisconnectUSB();
    /// 0 while DisconnectUSB runs, else the unit file object's state (1 = connected).
    BYTE GetConnectedState();
    /// The device ID read at connect, empty when there is none.
    const WCHAR* GetUserDeviceID() const { return m_strUserDeviceID.c_str(); }
    DWORD GetProgramVersionNo() const { return m_dwProgramVersionNo; }
    const char* GetProductName() const { return m_szProductName; }
    WORD GetSDCardNo() const { return m_wSDCardNo; }
    void SetSDCardNo(WORD number) { m_wSDCardNo = number; }

    // Soft exceptions and keep-alive.

    /// Sets the soft-exception state and throws CKTSoftException(code); does not return.
    [[noreturn]] void RaiseSoftException(DWORD code);
    /// Filter of every guard: reports the first soft exception of a loss once; 1.
    int FilterSoftException();
    /// Clears the soft-exception state, the reported mark and the error-box state.
    void CleanSoftException();
    signed char GetSoftExceptionState() const { return static_cast<signed char>(m_bSoftException.load()); }
    /// Makes the error box due unless it already is or was taken.
    void SetDisplayErrorBox();
    /// 1 once per loss (and stops the player), else 0.
    int NeedDisplayErrorBox();
    /// One keep-alive step: 1 when skipped or the ping succeeded, else the ping's result
    /// (the loss is then reported once). Never raises.
    int KeepUSBConnection();
    /// The same step without the pause after recent use: the automatic test, which has no
    /// keep-alive thread, asks the unit at fixed points of its script, where a skip that
    /// depends on the time since the last read would make a run depend on its speed.
    int CheckUSBConnection();
    /// The unit file object's idle byte (1 = no unit operation in progress).
    BYTE GetBusyState();
    /// The block cache's read-in-progress byte.
    BYTE GetLockFlag();
    /// Sets the player flag and hands the request to the player.
    void PlayMp3Data(WORD fileNo, DWORD soundIndex);
    /// Stops the player (the player flag is set meanwhile).
    void TerminatedMp3Player();
    /// Cleared by the player when it starts reading sound data.
    void CleanMp3TerminatedFlag() { m_bMp3Terminate = 0; }
    /// The player's read of sound data: the cache's result, -1 when not read (a unit
    /// lost meanwhile is reported once). Never raises.
    int NC_ReadExMp3(WORD fileNo, void* buffer, DWORD length, DWORD address);

    // Search control.

    /// Makes the dictionary active and searches the text: 0 nothing done, 2 dictionary
    /// switched and nothing started, 1 search started, 3 started and switched, 4 run to its
    /// end on the calling thread (automatic-test mode). A search that could not be started
    /// gives 0 or 2. Texts longer than 250 units are cut.
    int SetActivedDict(WORD dictID, const WCHAR* text, WORD inputType);
    /// The search object for the dictionary and search type; null when there is none.
    CKTSearch* GetDefaultSearch(WORD dictID, WORD searchType);
    /// The multi-dictionary headword search singleton; null when none.
    CKTSearch* GetDefaultMultiSearch();
    /// The headword search singleton; null when none.
    CKTSearch* GetDefaultNorSearch();
    /// A new multi-dictionary headword search owned by the caller; null when none.
    CKTSearch* GetNewMultiSearch();
    /// A new headword search owned by the caller; null when none.
    CKTSearch* GetNewNormalSearch();
    /// The current search request.
    tagNormalSearchInfo* GetActSearchInfo() { return &m_ActSearchInfo; }
    /// 1 when the active dictionary is the multi-dictionary example search.
    int IsMultiExampleSearch() const { return m_wActivedDictID == SYSDICT_MULTI_EXAMPLE ? 1 : 0; }
    /// 1 when the active dictionary searches several cards and an SD card is present.
    int IsMultiCardSearch();
    /// Records of the history or word collection when active, else the example hit count.
    int GetRecordSearchCount();
    /// Runs the active search on the search thread (on the calling thread in the automatic-test
    /// mode).
    void StartSearch();
    /// Stops a running search and returns when it has ended.
    void TerminatedSearch();
    /// Stops the search thread, and returns when it has ended, when the thread runs `search`
    /// (the search object is about to be deleted); does nothing otherwise.
    void ReleaseSearch(const CKTSearch* search);
    /// Sets the active search, language and search type at once.
    void RestoreActivedSearch(CKTSearch* search, WORD language, WORD searchType);
    int SearchState() const { return m_nSearchState.load(); }
    BYTE GetStartSearchThread() const { return m_bStartSearchThread.load(); }
    BYTE NeedTerminateSearch() const { return m_bTerminateSearch.load(); }
    CKTThread* GetActivedThread() const { return m_pActivedThread.load(); }
    /// The search thread's handle, null when none runs.
    HANDLE GetCurrentKTThread() const;
    CKTSearch* GetActivedSearch() const { return m_pActivedSearch; }
    WORD GetActivedDictID() const { return m_wActivedDictID; }
    WORD GetActivedLangID() const { return m_wActivedLangID; }
    WORD GetActivedSearchType() const { return m_wActivedSearchType; }
    WORD GetInputType() const { return m_wInputType; }
    /// The active dictionary, null when none.
    CKTDictionary* GetActivedDict() const { return m_pActivedDict; }
    /// The list model of the active dictionary, null when none.
    CKTListViewDataMng* GetActivedListDataMng() const { return m_pActivedListDataMng; }
    /// 1 while the active search is the spelling check.
    int IsSplChkSearch() const { return m_nSplChkSearch; }
    /// The search saved while the spelling check is active.
    CKTSearch* SplChkGetSearch() const { return m_pSplChkSavedSearch; }
    /// Hit count of the current example search.
    int GetAndSearchCount() const { return m_nAndSearchCount; }
    void SetAndSearchCount(int count) { m_nAndSearchCount = count; }

    // Input analysis.

    /// Classifies the text (2 alphabetic, 4 kana, 8 kanji or mixed) and writes the cleaned
    /// text into out (room for 252 units); with check non-zero the result follows what the
    /// active dictionary can search. Texts longer than 250 units are cut.
    int CheckInputLanguage(const WCHAR* text, WCHAR* out, int check);
    /// Turns the text into a search key (502 bytes of room) and its class (1 ASCII, 2 kana,
    /// 3 kanji, 0 none); the key's first byte, 0 when the key is empty.
    BYTE CleanInputString(const WCHAR* text, BYTE* key, WORD* outClass);

    // Text windows, pop-up levels, colours and the simple mode.

    /// Opens the next pop-up level for the dictionary and text type; 1, or 0 when all nine
    /// levels are open.
    int CreatePopWindow(WORD dictID, BYTE textType);
    /// Closes the top pop-up level and frees its objects; 1.
    int DestroyPopWindow();
    /// Text type of the current window.
    BYTE GetActivedTextType() const { return m_bTextType[m_wTextType]; }
    /// Stores the current window's text area and recomputes its line count.
    void SetTextScreenSize(BYTE type, WORD width, WORD height);
    /// Writes {1, 1, width, height} of the current window; 0.
    int GetTextScreenSize(tagRect* rect) const;
    /// Font size index of the current window.
    int GetFontSize();
    int GetFontHeight();
    int GetLineHeight();
    /// Makes the canvas the current window's, or makes its owner the current window.
    void SetTextCanvas(CCanvas* canvas);
    CCanvas* GetTextCanvas() const { return m_pCanvas[m_wTextType]; }
    /// Makes the top level the current window again.
    void RestoreTextCanvas();
    /// Forgets a canvas that is going away: every window that has it gets none, so the next
    /// canvas handed over for that window is taken.
    void ForgetTextCanvas(CCanvas* canvas);
    void SetLastTextEntry(tagEntryInfo* entry) { m_pLastEntry[m_wTextType] = entry; }
    tagEntryInfo* GetLastTextEntry() const { return m_pLastEntry[m_wTextType]; }
    /// The text-layout object of the current window (non-zero window) or of the main window.
    CKTText* GetDefaultText(WORD dictID, WORD window);
    /// The mark-up rule object of the current window; with window 0 a new one owned by the caller.
    CKTTagRuleSet* GetDefaultTagRule(WORD dictID, WORD window);
    /// The text-view model of the current window (non-zero window) or of the main window.
    CKTTextViewDataMng* GetDefaultTextViewDataMng(WORD dictID, WORD window);
    /// The word splitter for the dictionary.
    CKTSplitWord* GetDefaultSplitWord(WORD dictID);
    /// The default list-string object, made on the first call.
    CKTListString* GetDefaultListString(WORD dictID);
    /// The default list model, made on the first call.
    CKTListViewDataMng* GetDefaultListViewDataMng(WORD dictID);
    /// A new return parameter with a buffer of size bytes, made current; null when out of memory.
    TKTPopParam* GetNewReturnParameter(WORD size);
    void SetPopReturnParameter(TKTPopParam* parameter) { m_pPopParam = parameter; }
    TKTPopParam* GetPopReturnParameter() const { return m_pPopParam; }
    /// Frees the current return parameter and its buffer.
    void CleanPopReturnParameter();
    /// Saves a copy of the 32-byte entry in the parameter (flag 1) or the current one.
    void SavePickJumpEntry(int flag, TKTPopParam* parameter);
    TKTReferInfo* GetPickJumpEntry() { return &m_PickJumpEntry; }
    /// The colour of an engine colour ID (custom colours from the user settings).
    COLORREF GetColor(DWORD id);
    /// Writes the three-code card mark and a zero; 3.
    int GetCardMarkString(WCHAR* out, WORD dictID);
    int GetFullTextMode();
    /// The previous mode.
    int SetFullTextMode(int mode);
    int IsCardFirst();
    int GetExampleInputOrderFlag();
    void GetDefaultPopWindowSize(int* width, int* height) const {
        *width = m_nDefPopWidth;
        *height = m_nDefPopHeight;
    }
    void SetDefaultPopWindowSize(int width, int height) {
        m_nDefPopWidth = width;
        m_nDefPopHeight = height;
    }
    /// Switches between the main and the simple window mode.
    void SetSimpleMode(int mode);
    /// The menu's items (menu 0 or 1; any other number gives menu 1's).
    std::vector<TSMMenuItem>& GetSMMenuItem(DWORD menu) { return m_SMMenuItem[menu == 0 ? 0 : 1]; }
    /// The selection of menu 0 or 1; 0xFFFFFFFF for another menu.
    DWORD GetSMMenuSel(DWORD menu) const;
    /// Stores the selection; the previous one, or 0xFFFFFFFF when refused.
    DWORD SetSMMenuSel(DWORD menu, DWORD item);
    DWORD GetDefaultSMMenuSel(DWORD menu) const;
    DWORD SetDefaultSMMenuSel(DWORD menu, DWORD item);
    /// Dictionary ID of the selected item; 0xFFFFFFFF for another menu or a selection past the end.
    DWORD GetSMDictID(DWORD menu) const;

    // Jump history and record lists.

    /// Pushes a copy of the step; 1, or 0 when refused.
    int PushJumpHistory(TKTHistUnit* unit);
    /// Pops the top step into unit; 0 when the history is empty.
    int PopJumpHistory(TKTHistUnit* unit);
    void ClearJumpHistory();
    /// The top step's text-pane entry; 0 when the history is empty.
    int GetTopHistoryEntry(tagEntryInfo* entry);
    int JumpHistoryIsEmpty();
    /// Copies the spelling-check mode and the character-class word into the step and back.
    void SplChkCmdSave(TKTHistUnit* unit);
    void SplChkCmdRestor(TKTHistUnit* unit);
    int IsCanAddMemo();
    /// Adds a copy of the entry (prepared by its dictionary) to the history; the proxy's result.
    int AddHistoryItem(const tagEntryInfo* entry);
    /// Adds a copy of the entry (prepared by its dictionary) to the word collection.
    int AddMemo(const tagEntryInfo* entry);
    /// 1 when the entry was deleted.
    int DelHistoryItem(const tagEntryInfo* entry);
    int DelMemoItem(const tagEntryInfo* entry);
    int DelAllHistory();
    int DelAllMemo();
    int HistoryIsEmpty();
    int MemoIsEmpty();
    int MemoIsModified();
    /// 1 when the word collection's current folder is full (it refuses new entries).
    int MemoIsFull();

    // Unit file queries, forwarded to the block cache.

    DWORD NC_GetAddr(WORD fileNo) { return m_pFileCacheApp->NC_GetAddr(fileNo); }
    DWORD NC_SetAddr(WORD fileNo, DWORD address) { return m_pFileCacheApp->NC_SetAddr(fileNo, address); }
    BYTE NC_GetByte(WORD fileNo) { return m_pFileCacheApp->NC_GetByte(fileNo); }
    WORD NC_GetWord(WORD fileNo) { return m_pFileCacheApp->NC_GetWord(fileNo); }
    DWORD NC_GetDWord(WORD fileNo) { return m_pFileCacheApp->NC_GetDWord(fileNo); }
    WORD NC_Get2Byte(WORD fileNo) { return m_pFileCacheApp->NC_Get2Byte(fileNo); }
    DWORD NC_Get4Byte(WORD fileNo) { return m_pFileCacheApp->NC_Get4Byte(fileNo); }
    const BYTE* NC_Read(WORD fileNo, DWORD length) { return m_pFileCacheApp->NC_Read(fileNo, length); }
    int NC_ReadEx(WORD fileNo, void* buffer, DWORD length) {
        return m_pFileCacheApp->NC_ReadEx(fileNo, buffer, length);
    }
    void ED_SaveAddr(WORD fileNo) { m_pFileCacheApp->ED_SaveAddr(fileNo); }
    void ED_RestoreAddr(WORD fileNo) { m_pFileCacheApp->ED_RestoreAddr(fileNo); }
    DWORD ED_SetAddr(WORD fileNo, DWORD address) { return m_pFileCacheApp->ED_SetAddr(fileNo, address); }
    DWORD ED_GetAddr(WORD fileNo) { return m_pFileCacheApp->ED_GetAddr(fileNo); }
    BYTE ED_GetNib(WORD fileNo) { return m_pFileCacheApp->ED_GetNib(fileNo); }
    BYTE ED_GetByte(WORD fileNo) { return m_pFileCacheApp->ED_GetByte(fileNo); }
    WORD ED_Get2Byte(WORD fileNo) { return m_pFileCacheApp->ED_Get2Byte(fileNo); }
    WORD FileNo2ID(WORD fileNo) { return m_pFileCacheApp->FileNo2ID(fileNo); }
    WORD GetFileAttr(WORD fileNo) { return m_pFileCacheApp->GetFileAttr(fileNo); }
    int IsUserCustomFileNo(WORD fileNo) { return m_pFileCacheApp->IsUserCustomFileNo(fileNo); }
    int IsCardFileNo(WORD fileNo) { return m_pFileCacheApp->IsCardFileNo(fileNo); }
    int IsUnicodeFileNo(WORD fileNo) { return m_pFileCacheApp->IsUnicodeFileNo(fileNo); }
    WORD GetCardFileNoBgn() { return m_pFileCacheApp->GetCardFirstFileNo(); }
    WORD GetFileTotal() const { return m_wFileTotal; }
    /// The cache's file number of an ID; the multi-dictionary pseudo IDs map to file 4099's.
    WORD FileID2No(WORD fileID);
    /// 0 for the pseudo IDs of IsSysDictID, else the cache's answer.
    int IsUserCustomDictID(WORD id);
    int IsSDCardUserDict(WORD id);
    int IsSDCardDict(WORD id);
    /// 1 when both bits 0x100 and 0x200 of the ID are set.
    static int IsMenuDictID(WORD id) { return (id & 0x300) == 0x300 ? 1 : 0; }
    /// 1 for 0xF001, 0xF003, 0xF008, 0xF009, 0xFFF2, 0xFFF3 and 0xFFFB.
    static int IsSysDictID(WORD id);

    // Forwarded to the unit file object and the card list.

    BYTE ExistSDCard();
    BYTE ExistUDiskCard();
    BYTE IsS2Card();
    BYTE IsS3Card();
    CKTCard* GetCardByCardType(WORD type) { return m_pCardApp->GetCardByCardType(type); }
    /// The SD card's read-from-catalogue flag; 0 without an SD card.
    int ReadDataFromAllCards();
    /// The SD card's spelling-check block amount; 3 without an SD card.
    WORD SetSDCardMulSplChckBlockAmout();
    /// The dictionary of the ID, null when none.
    CKTDictionary* GetDictionaryByDictID(WORD id) { return m_pDictionaryApp->GetDictionary(id); }
    /// Number of dictionaries offered in the dictionary list.
    int GetDictListCount() { return m_pDictionaryApp->GetDictListCount(); }
    /// The n-th (from 1) offered dictionary's ID and name; 0 past the end.
    int GetDictListItem(int n, WORD* outID, const WCHAR** outName) {
        return m_pDictionaryApp->GetDictListItem(n, outID, outName);
    }
    /// The user dictionaries' IDs (search-first setting applied), closed by 0xFFFF; their number in count.
    const WORD* GetAllUserDictList(int& count);
    CKTSearch* GetSearch(WORD id, WORD searchType) { return m_pDictionaryApp->GetSearch(id, searchType); }
    CKTText* GetText(WORD id, WORD window) { return m_pDictionaryApp->GetText(id, window); }
    CKTTagRuleSet* GetTagRule(WORD id, WORD window) { return m_pDictionaryApp->GetTagRule(id, window); }
    CKTSplitWord* GetSplitWord(WORD id) { return m_pDictionaryApp->GetSplitWord(id); }
    CKTListString* GetListString(WORD id) { return m_pDictionaryApp->GetListString(id); }
    CKTListViewDataMng* GetListViewDataMng(WORD id) { return m_pDictionaryApp->GetListViewDataMng(id); }
    CKTTextViewDataMng* GetTextViewDataMng(WORD id, WORD window) {
        return m_pDictionaryApp->GetTextViewDataMng(id, window);
    }
    /// The dictionary's IsPinyinSearch; 0 for an ID of no loaded dictionary.
    WORD IsPinyinSearch(WORD id);
    /// Called by the program's list view; does nothing.
    void UpdateListOk() {}

    // Code conversions, forwarded to the glyph server (CFontDisplay).

    /// The Shift_JIS code of a code point; 0xFFFF when there is none.
    WORD Unicode2Shift_Jis(WORD code);
    /// A zero-ended Shift_JIS search string, one code per character; 0.
    int Unicode2Shift_JisString(const WCHAR* in, WORD* out);
    /// The code point of a Shift_JIS code; 0xFFFF when there is none.
    WORD Shift_Jis2Unicode(WORD code);
    /// Zero-ended Shift_JIS bytes to Unicode; 0, or -1 when a lead byte has no trail byte.
    int Shift_Jis2UnicodeString(const BYTE* in, WCHAR* out);
    /// Every unit of a zero-ended string to the unit's display code, zero-ended; 0.
    int Unicode2CommonCodeString(const WCHAR* in, WCHAR* out);

    // Members the program reads and writes through inline accessors.

    WORD GetHistoryType() const { return m_wHistoryType; }
    /// Sets the history type; the previous value.
    WORD SetHistoryType(WORD type) { return std::exchange(m_wHistoryType, type); }
    int IsExpandText() const { return m_nExpandText; }
    void SetExpandTextMark(int mark) { m_nExpandText = mark; }
    int GetFullTextFlag() const { return m_nFullTextFlag; }
    void SetFullTextFlag(int flag) { m_nFullTextFlag = flag; }
    int IsPopMsgBox() const { return m_nPopMsgBox; }
    void SetPopMsgBoxFlag(int flag) { m_nPopMsgBox = flag; }
    int IsSimpleMode() const { return m_nSimpleMode; }
    /// Dictionary ID of the entry shown in the active text window, 0xFFFF when none.
    WORD GetActivedTextDictID() const { return m_wActivedTextDictID; }
    void SetActivedTextDictID(WORD id) { m_wActivedTextDictID = id; }
    /// Top text window level: 0 the main window, 1-9 the pop-up levels.
    WORD GetActivedWindow() const { return m_wActivedWindow; }
    /// The text window the calls act on.
    WORD GetTextType() const { return m_wTextType; }
    /// Number of text lines of the current window.
    WORD GetTextLines() const { return m_wTextLines; }
    /// Width of the list pane, as the program last gave it.
    WORD GetListWindowWidth() const { return m_wListWindowWidth; }
    void SetListWindowWidth(WORD width) { m_wListWindowWidth = width; }
    /// The picked-text buffer (251 units, zero-ended).
    WCHAR* GetPickJumpChar() { return m_szPickJumpChar; }

protected:
    CKTProject();
    /// Reads the device ID file of the unit (at most 63 UTF-16 units; empty when the
    /// file is missing or empty); false when the unit was lost. May raise a soft exception.
    bool LoadUserDeviceID();
    /// The device ID in the open device ID file; may raise a soft exception.
    std::u16string ReadDeviceID(int handle);
    /// Frees what the project itself made for a connection, then InitObject.
    void FreeObject();
    /// Puts the per-connection state back to its start values.
    void InitObject();
    /// Builds the simple-mode menus from the dictionary list.
    void InitSMMenuItem();
    /// Empties the simple-mode menus.
    void ResetSMMenuItem();
    /// Recomputes the current window's line count from its height.
    void RestoreTextParameter();
    /// Frees the saved pick-jump entry.
    void FreePickJumpEntry();
    /// Deletes the per-window objects the project made.
    void FreeWindowObjects();

    // Search control steps.
    void SetActivedSearch(WORD dictID, WORD inputType, int restored, int* result);
    void SetActivedSearchInfo(WORD dictID, BYTE multiKind);
    void SetActivedLanguage(WORD cls);
    /// Fills the search dictionary list; its length with the end mark.
    int GetSearchDictList();
    void GetSearchDictList(WORD sdID, BYTE listIndex, WORD* unitList, WORD* sdList);
    /// Starts the search thread; false when no worker could be made.
    bool StartSearchThread();

    // Input analysis steps.
    int GetCharType(WCHAR code);
    int CheckInputRule(WCHAR* text, int language);
    int CleanInputRule(const WCHAR* text, WCHAR* out, int language);
    int UcStrToAscii(const WCHAR* text, BYTE* out, int upper);
    int UcStrToJanpanStr(const WCHAR* text, BYTE* out);
    int UcStrToKanjiStr(const WCHAR* text, BYTE* out);
    int UcStrToReleaceStr(const WCHAR* text, WCHAR* out);
    /// Starts the keep-alive thread unless it runs or the automatic-test mode is on.
    void StartKeepAliveThread();
    static DWORD KeepAliveThreadProc(void* parameter);
    /// Pings a connected, idle unit (optionally not within 800 ms of its last use); a failed
    /// ping is reported once.
    int PingIdleUnit(bool skipRecentlyUsed);

    friend struct CKTProjectTestAccess;
    friend class CKTProjectSearch;

    // Documented members, in order.
    CKTCardApp* m_pCardApp;                       // 1
    CKTDictionaryApp* m_pDictionaryApp;           // 2
    CKTUsbFile* m_pUsbFileApp;                    // 3
    CKTFileCache* m_pFileCacheApp;                // 4
    CKTMp3Player* m_pMp3Player;                   // 5
    CFontDisplay* m_pFontDisplay;                 // 6
    CKTHistory* m_pHistory;                       // 7
    CKTAllCards* m_pAllCards;                     // 8
    CKTDecodeDict* m_pDecodeDict;                 // 9
    CDataMng* m_pDataMng;                         // 10
    CUCFontDisplay* m_pUCFontDisplay;             // 11
    CS2FontDisplay* m_pS2FontDisplay;             // 12
    CKTSearch* m_pDefaultSearch[5];               // 13 headword, example, multi headword, multi example, spelling
    CKTText* m_pMainText;                         // 14
    CKTText* m_pText[10];                         // 15
    CKTText* m_pOtherMainText;                    // 16
    CKTTagRuleSet* m_pTagRule[10];                // 17
    CKTSplitWord* m_pSplitWord[3];                // 18
    CKTListString* m_pDefListString;              // 19
    CKTListViewDataMng* m_pDefListDataMng;        // 20
    CKTTextViewDataMng* m_pMainTextDataMng;       // 21
    CKTTextViewDataMng* m_pTextDataMng[10];       // 22
    CKTTextViewDataMng* m_pOtherMainTextDataMng;  // 23
    tagNormalSearchInfo m_ActSearchInfo;          // 24
    WORD m_wActivedDictID;                        // 25
    WORD m_wWindowDictID[10];                     // 26
    WORD m_wActivedLangID;                        // 27
    WORD m_wActivedSearchType;                    // 28
    WORD m_wSavedSearchType;                      // 29
    BYTE m_szSearchKey[502];                      // 30
    WCHAR m_szLastInput[251];                     // 31
    WORD m_wSearchDictList[250];                  // 32
    WORD m_wUserDictList[250];                    // 33
    CKTDictionary* m_pActivedDict;                // 34
    CKTListViewDataMng* m_pActivedListDataMng;    // 35
    std::atomic<CKTThread*> m_pActivedThread;     // 36
    CKTSearch* m_pActivedSearch;                  // 37
    CKTSearch* m_pSplChkSavedSearch;              // 38
    CUserSetting* m_pUserSetting;                 // 39
    WORD m_wHistoryType;                          // 40
    int m_nExpandText;                            // 41
    int m_nFullTextFlag;                          // 42
    char m_szProductName[21];                     // 43
    WORD m_wSDCardNo;                             // 44
    WORD m_wActivedTextDictID;                    // 45
    int m_nAndSearchCount;                        // 46
    std::atomic<BYTE> m_bStartSearchThread;       // 47
    int m_nSplChkSearch;                          // 48
    DWORD m_dwInputCharClass;                     // 49
    WORD m_wInputType;                            // 50
    WORD m_wFileTotal;                            // 51
    WORD m_wActivedWindow;                        // 52
    WORD m_wTextWidth[10];                        // 53
    WORD m_wOtherTextWidth;
    WORD m_wTextHeight[10];                       // 54
    WORD m_wOtherTextHeight;
    WORD m_wTextLines;                            // 55
    BYTE m_bTextType[10];                         // 56
    BYTE m_bOtherTextType;
    int m_nDefPopWidth;                           // 57
    int m_nDefPopHeight;
    WORD m_wListWindowWidth;                      // 58
    DWORD m_dwProgramVersionNo;                   // 59
    TKTPopParam* m_pPopParam;                     // 60
    TKTReferInfo m_PickJumpEntry;                 // 61
    WCHAR m_szPickJumpChar[251];                  // 62
    int m_nAutoTest;                              // 63
    std::atomic<int> m_nSearchState;              // 64
    DWORD m_dwCreatorThreadId;                    // 65
    std::atomic<BYTE> m_bSoftException;           // 66
    std::atomic<HWND> m_hMainWnd;                 // 67
    std::atomic<BYTE> m_bSoftExceptionReported;   // 68
    std::atomic<BYTE> m_bErrorBoxState;           // 69
    std::atomic<DWORD> m_dwLastActivity;          // 70
    std::atomic<BYTE> m_bTerminateSearch;         // 71
    std::atomic<BYTE> m_bMp3Terminate;            // 72
    HANDLE m_hKeepAliveThread;                    // 73
    std::atomic<BYTE> m_bDisconnecting;           // 74
    std::u16string m_strUserDeviceID;             // 75
    CCanvas* m_pCanvas[10];                       // 76
    CCanvas* m_pOtherCanvas;
    tagEntryInfo* m_pLastEntry[10];               // 77
    tagEntryInfo* m_pOtherLastEntry;
    WORD m_wTextType;                             // 78
    const TCustomDict* m_pCustomDictTbl;          // 79
    int m_nPopMsgBox;                             // 80
    const VerifyFilesTable* m_pVerifyFilesTable;  // 81
    int m_nSimpleMode;                            // 82
    std::vector<TSMMenuItem> m_SMMenuItem[2];     // 83
    DWORD m_dwSMMenuSel[2];                       // 84
    DWORD m_dwSMMenuDefSel[2];

    // Our own: held by a keep-alive step from its first test to its end, and
    // taken once by DisconnectUSB after it sets the disconnecting flag, so
    // that nothing the step uses (the search thread object, the transport) is
    // freed under it.
    std::mutex m_keepAliveLock;
    // Our own: taken by the search thread while it decides how it ends and
    // tells of it, and by the stop while it sets the terminate flag, so that a
    // stopped search never posts its done message after the stop returned.
    std::mutex m_searchEndLock;
    // Our own: the search object the search thread was started on (the active search at the
    // start), so that an object about to be deleted can be told from the one running.
    std::atomic<CKTSearch*> m_pThreadSearch{nullptr};
    // Our own: see GetConfigFault.
    std::string m_ConfigFault;
    // Our own: see AddDataFault (dictionary ID, text), guarded by m_dataFaultLock.
    std::vector<std::pair<WORD, std::string>> m_DataFaults;
    mutable std::mutex m_dataFaultLock;
};

/// Runs body() inside a soft-exception guard: a soft exception is filtered
/// through project->FilterSoftException() and the guard returns failValue.
/// Only CKTSoftException is caught.
template <class R, class F> R KTSoftGuard(CKTProject* project, R failValue, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const CKTSoftException&) {
        if (project)
            project->FilterSoftException();
        return failValue;
    }
}

/// Whether a keep-alive step finds the unit used too recently to ping: the
/// last activity (0 = never) lies 800 ms or less before now (wrapping tick counts).
inline bool KTUnitUsedRecently(DWORD now, DWORD lastActivity) {
    return lastActivity != 0 && static_cast<std::int32_t>(now - lastActivity) <= 800;
}
