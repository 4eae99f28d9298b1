// CKTConfig: turns the unit's configuration file into the engine's card and
// dictionary model at every connect.
//
// The file ("/e-dict/edData/MI/ProjUnit.bin", scrambled UTF-16 INI text) is read
// through CKTPrivateProfile. Section CARDINFO describes the card, MINIMENUINFO the
// default choices of the simple-mode menus, DICTLIST (or the older DICTIONARYINFO)
// lists the dictionary sections, and every dictionary section describes one
// dictionary with its search languages and list-cleaning rules.
//
// The card list, the dictionary list, the dictionaries' own objects, the
// user-dictionary object and the unit-file object's SD-card state are reached
// through IKTConfigHost, so that the reader depends on nothing but that seam.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KTCommon/CardInfo.h"
#include "KTCommon/DictInfo.h"
#include "platform/types.h"

class CKTCard;
class CKTDictionary;
class CKTDllFile;
class CKTProject;
class CKTSearchInfo;
class CKTCleanListRuleSet;
class CKTPrivateProfile;
class CKTProfileSource;

/// One row of a keyword table: a keyword (matched ignoring case) and its value.
struct TKTStringToWord {
    const WCHAR* keyword;
    BYTE value;
};

/// What the configuration reader needs from the engine around it.
class IKTConfigHost {
public:
    virtual ~IKTConfigHost() = default;

    // The project.
    /// Number of the unit's memory card, 0 without one.
    virtual WORD GetSDCardNo() = 0;
    /// Default choice `selection` of simple-mode menu `menu`.
    virtual void SetDefaultSMMenuSel(int menu, int selection) = 0;
    /// 1 while the engine is in the soft-exception state.
    virtual int GetSoftExceptionState() = 0;

    // The unit-file object.
    /// Non-zero when the unit reports that the dictionary card comes from the SD card.
    virtual int IsDictCardFromSD() = 0;
    /// The number of user dictionaries of the card.
    virtual int GetCardUserDictCnt() = 0;
    /// Marks the SD card disabled.
    virtual void DisableCard() = 0;

    // The card list.
    /// Makes a card from the description; null when none was made.
    virtual CKTCard* GetNewCard(const TKTCardInfo& info) = 0;
    /// The first card of that type, null when none.
    virtual CKTCard* GetCardByCardType(int type) = 0;
    /// The card's library object for `name` (made, not loaded); null on failure.
    virtual CKTDllFile* CardGetNewDllFile(CKTCard* card, const WCHAR* name) = 0;

    // The dictionary list and the dictionaries.
    /// The dictionary of that ID, null when none.
    virtual CKTDictionary* GetDictionary(WORD dictID) = 0;
    /// A plain dictionary from the description.
    virtual CKTDictionary* GetNewDictionary(TKTDictInfo* info, CKTCard* card) = 0;
    /// A dictionary of the unit: the program's subclass when its table names the ID.
    virtual CKTDictionary* GetUnitNewDictionary(TKTDictInfo* info, CKTCard* card) = 0;
    /// A dictionary made by a dictionary library.
    virtual CKTDictionary* GetNewDictionaryEx(TKTDictInfo* info, CKTCard* card, CKTDllFile* library) = 0;
    /// Library object of a dictionary library (what a temporary dictionary's GetNewDllFile gives
    /// and then lets go of); null when none.
    virtual CKTDllFile* LoadDictionaryLibrary(const WCHAR* name) = 0;
    /// The dictionary's search configuration, made on first call; null when none.
    virtual CKTSearchInfo* DictGetNewSearchInfo(CKTDictionary* dict, BYTE multiType, BYTE searchType) = 0;
    /// The dictionary's clean-list rule set, made on first call; null when none.
    virtual CKTCleanListRuleSet* DictGetNewCleanListRule(CKTDictionary* dict) = 0;

    // User dictionaries.
    /// Checks a user-dictionary file; 1 with its attribute word and kind byte when it is accepted.
    virtual int CheckUserDictFile(const WCHAR* fileName, short configKind, WORD* attribute, BYTE* kind) = 0;
    /// Reads the user-dictionary list, makes the user dictionaries, loads history and word collection.
    virtual void LoadUserDictionaries(const WCHAR* listPath) = 0;

    // The PC side.
    /// The program's plug-in folder (card and dictionary libraries load only from there).
    virtual std::string GetPluginFolder() = 0;
    /// Shows an error message box without owner, caption "VARDELIN".
    virtual void ShowErrorBox(const WCHAR* text) = 0;
};

class CKTConfig {
public:
    /// Size in units of the value buffers.
    static constexpr DWORD kValueUnits = 260;

    /// A reader over the project's unit-file object that builds through `host` (not owned).
    CKTConfig(CKTProject* project, IKTConfigHost* host);
    /// A reader over `source` (the unit's files) that builds through `host`; neither is owned.
    CKTConfig(CKTProject* project, IKTConfigHost* host, CKTProfileSource* source);
    virtual ~CKTConfig();
    CKTConfig(const CKTConfig&) = delete;
    CKTConfig& operator=(const CKTConfig&) = delete;

    /// Reads the configuration of kind `type` (1: the unit's own); 1 on success, 0 on failure.
    int LoadCard(int type);
    /// Makes the card that holds the user's dictionaries; 1 when a card was made.
    int CreateUserCard(int type);
    /// Loads the user dictionaries, the history and the word collection; 1.
    int LoadUserDictionary();

    /// Configuration folder of a card type into out (at most size - 1 units and a 0); its length,
    /// 0 (and "") when the type has no folder.
    static DWORD KTGetConfigFilePath(int type, WCHAR* out, DWORD size, int userFolder, int sdUserFolder);

    /// Version keyword ("QVGA" 1, "VGA" 2); 255 for any other text.
    static BYTE StrToVersionNo(const WCHAR* text);
    /// Language keyword ("ENGLISH" 1, "JAPANESE" 2, "KANJI" 3, "KOREAN" 4); 255 otherwise.
    static BYTE StrToLangID(const WCHAR* text);
    /// Removal keyword ("RemovedCode" 0, "RemovedAttr" 1, "RemovedBetweens" 2); 255 otherwise.
    static BYTE StrToRemovedType(const WCHAR* text);
    /// Search keyword ("NormalSearch" 1 ... "RecordSearch" 6); 255 otherwise.
    static BYTE StrToSearchType(const WCHAR* text);
    /// Multi keyword ("SingleDict" 1, "MultiCards" 2, "MultiDicts" 3, "UserDict" 4); 255 otherwise.
    static BYTE StrToMultiType(const WCHAR* text);
    /// Value of `text` in a keyword table of `count` rows; 255 when no row matches.
    static BYTE StrToType(const TKTStringToWord* table, std::size_t count, const WCHAR* text);

    /// The profile reader.
    CKTPrivateProfile* GetProfile() const { return m_pProfile; }
    /// The card made from CARDINFO, null before.
    CKTCard* GetCard() const { return m_pCard; }
    /// Configuration folder + DataPath, once the card is read.
    const std::u16string& GetCardDataFolder() const { return m_CardDataFolder; }
    /// The CardVersion value once the card is read, -1 before.
    short GetCardVersion() const { return m_CardVersion; }
    /// Configuration kind: 1 the unit's own, 2 an SD card's; -1 before LoadCard.
    short GetConfigKind() const { return m_ConfigKind; }
    /// Why the last LoadCard failed, naming the file and what is wrong with it; empty after a
    /// success or before any load.
    const std::string& GetFault() const { return m_Fault; }
    /// Damaged values the last load met, each with the dictionary ID it spoils (0xFFFF when
    /// not known) and a text naming the file, the section and key, and what is wrong.
    const std::vector<std::pair<WORD, std::string>>& GetValueFaults() const {
        return m_ValueFaults;
    }

protected:
    /// LoadCard steps 2-4 for a configuration folder: sets the kind and paths, reads the card,
    /// the dictionary list and the mini-menu defaults; 1 on success, 0 on failure.
    int LoadCardFrom(int type, const std::u16string& folder);
    /// Section CARDINFO into a card; 1 when made, 2 when the file cannot be opened, else 0.
    int ReadCardInfo(int type);
    /// DICTLIST, or DICTIONARYINFO when there is no DICTLIST; 0 when no list could be read.
    int ReadAllDictionary();
    /// Every section named in DICTLIST that is not "Off", until one fails; 0 without DICTLIST.
    int ReadAllDictNewFormat();
    /// The DictCount sections of DICTIONARYINFO; 0 when one is missing or fails.
    int ReadAllDictOldFormat();
    /// One dictionary section into a dictionary with its search configuration and rules; 1 or 0.
    int ReadDictionaryInfo(const WCHAR* section);
    /// Search language n of a section into the search configuration; 1 or 0.
    int ReadOneLangInfo(const WCHAR* section, int n, CKTSearchInfo* searchInfo);
    /// Clean-list rule n of a section into the rule set; 1 or 0.
    int ReadOneListInfo(const WCHAR* section, int n, CKTCleanListRuleSet* rules);
    /// Section MINIMENUINFO into the project's default menu choices; 0.
    int ReadSMMenuInfo();
    /// Checks that the library `name` (a bare name, "X.Dll") has its shared object ("libX.so")
    /// in the plug-in folder; 1 with the name's full path there in `resolved`, else 0 after an
    /// error box.
    int CheckDllFile(const WCHAR* name, std::u16string& resolved);

    /// Records why the load failed: the configuration file's path, ": " and what.
    void SetFault(const char* what);
    /// Records a damaged value: "PATH: [section] key: what" (key may be null).
    void AddValueFault(WORD dictID, const WCHAR* section, const WCHAR* key,
                       const std::string& what);
    /// The configuration file's path as the faults name it.
    std::string FaultPath() const;

    /// Value of a key (default when missing), cut at "//" and trimmed; its length.
    DWORD KTGetPrivateProfileString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD size);
    /// Number value of a key into out (an icon label for DictIcon); the default's number when
    /// the value is not a number.
    void ReadOneItemToWord(const WCHAR* section, const WCHAR* key, const WCHAR* def, WORD* out);
    /// String value of a key (at most 259 units).
    std::u16string ReadOneItemToString(const WCHAR* section, const WCHAR* key, const WCHAR* def);
    /// Code list of a comma list: the codes up to the first 0, as a zero-ended UTF-16 string.
    static std::u16string WStrToWordStr(const WCHAR* value);

private:
    DWORD m_Unused = 0;
    std::u16string m_ConfigFilePath;
    int m_ProbeHandle = -1;
    short m_ContainerFlag = 0;
    std::u16string m_CardDataFolder;
    std::u16string m_ConfigFolder;
    std::u16string m_UserDictListPath = u"/data/data/com.malvorin.dict/QM27User.bin";
    CKTCard* m_pCard = nullptr;
    CKTCard* m_pUserCard = nullptr;
    CKTPrivateProfile* m_pProfile = nullptr;
    IKTConfigHost* m_pHost = nullptr;      // in place of the card list, dictionary list and unit-file object
    CKTProfileSource* m_pSource = nullptr; // the unit's files
    CKTProject* m_pProject = nullptr;
    short m_CardVersion = -1;
    short m_ConfigKind = -1;
    std::string m_Fault;                              // see GetFault
    std::vector<std::pair<WORD, std::string>> m_ValueFaults; // see GetValueFaults
    WORD m_FaultDictID = 0xFFFF;                      // the dictionary whose section is being read
    std::unique_ptr<CKTProfileSource> m_pOwnedSource; // the project's unit files, when no source was given
};
