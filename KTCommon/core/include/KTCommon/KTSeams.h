// Stand-ins for the engine's collaborators that later work builds.
//
// The engine root calls the objects below at construction, connect, load and
// disconnect. Each is declared here with only the operations the engine root
// needs, and has a minimal body in KTSeams.cpp that does no unit work of its
// own. The work that builds a collaborator moves its class to its own header
// (with its full slot order), deletes its block here and in KTSeams.cpp, and
// the engine root keeps calling it through the same operations:
//
//   CKTCard, CKTCardApp, CKTDictionaryApp  cards and dictionary list
//   KTRunUnitConfiguration ................ the configuration steps (CKTConfig)
//   CKTAllCards ........................... card catalogue file
//   CKTHistory ............................ jump history
//   CProxy, GetHistProxy, GetMemoProxy .... history and word-collection files
//   CFontDisplay, CUCFontDisplay, CS2FontDisplay  glyph servers
//   CKTMp3Player .......................... pronunciation player (plays nothing here)
//
// Nothing here reads the unit, draws or plays sound.
#pragma once

#include "KTCommon/DataMng.h"      // CDataMng (search module)
#include "KTCommon/KTDecodeDict.h" // CKTDecodeDict (search module)
#include "KTCommon/KTSearch.h"     // CKTSearch and its records (search module)
#include "platform/types.h"

#include <deque>

class CKTProject;
struct TKTDictInfo;         // dictionary description from the configuration
class CKTDictionary;
class CKTText;
class CKTTagRuleSet;
class CKTSplitWord;
class CKTListString;
class CKTListViewDataMng;
class CKTTextViewDataMng;
class CCanvas;
struct TKTPopParam;
struct TCustomDict;         // the program's factory rows, ended by dictionary ID 0xFFFF
class CKeyTextW;            // {expected size, unit file name} item of the program
/// The program's verify-files table: expected sizes of unit files by name.
using VerifyFilesTable = std::deque<CKeyTextW*>;

/// One card (stand-in: the operations the engine root asks).
class CKTCard {
public:
    virtual ~CKTCard() = default;
    /// Card type: 1 unit, 2 SD card, 3 user.
    virtual WORD GetCardType() = 0;
    /// Value of the configuration key CardName.
    virtual const WCHAR* GetCardName() = 0;
    /// 1 when the card's tables come from the PC-side card catalogue.
    virtual int ReadDataFromAllCards() = 0;
};

/// Card list (stand-in: holds no cards).
class CKTCardApp {
public:
    static CKTCardApp* GetDefaultObject(CKTProject* project);
    virtual ~CKTCardApp() = default;
    /// The first card of the type, null when none.
    virtual CKTCard* GetCardByCardType(WORD type) { (void)type; return nullptr; }
    /// Registers the cards' files; 1.
    virtual int InitialObject() { return 1; }
    /// Frees every card.
    virtual void FreeObject() {}
};

/// Dictionary list (stand-in: holds no dictionaries).
class CKTDictionaryApp {
public:
    static CKTDictionaryApp* GetDefaultObject(CKTProject* project);
    virtual ~CKTDictionaryApp() = default;
    /// Sets the list up (pass 0 before the cards, 1 after); 1.
    virtual int InitialObject(int pass) { (void)pass; return 1; }
    /// Frees every dictionary.
    virtual void FreeObject() {}
};

/// The configuration steps of LoadDictionary: the unit's own card
/// (CKTConfig::LoadCard(1)), the user card (CreateUserCard(3)) and the user
/// dictionaries with history and word collection (LoadUserDictionary()).
/// Returns -1 when the unit's own card could not be loaded, else the result of
/// LoadUserDictionary (1). Stand-in until CKTConfig is joined to the card and
/// dictionary lists through its IKTConfigHost: no card loads, -1.
int KTRunUnitConfiguration(CKTProject* project);

/// Card catalogue file (stand-in).
class CKTAllCards {
public:
    CKTAllCards(const WCHAR* cardName, CKTProject* project);
    virtual ~CKTAllCards() = default;
};

/// Jump history (stand-in).
class CKTHistory {
public:
    static CKTHistory* GetDefaultObject(CKTProject* project);
    virtual ~CKTHistory() = default;
    /// Drops the jump steps of a connection.
    virtual void FreeObject() {}
};

/// History and word-collection file facade (stand-in: keeps the file info only).
class CProxy {
public:
    virtual ~CProxy() = default;
    /// Writes the list back to the unit; 1 when written (stand-in: 0).
    virtual int Save() { return 0; }
    /// Reads the list from the unit; 1 when read (stand-in: 0).
    virtual int Load() { return 0; }
    /// Keeps the unit path and the signature text (the caller's static data).
    virtual void SetFileInfo(const char* path, const char* signature) {
        m_pPath = path;
        m_pSignature = signature;
    }
    const char* GetPath() const { return m_pPath; }
    const char* GetSignature() const { return m_pSignature; }

protected:
    const char* m_pPath = nullptr;
    const char* m_pSignature = nullptr;
};
/// The process-wide history proxy.
CProxy* GetHistProxy();
/// The process-wide word-collection proxy.
CProxy* GetMemoProxy();

/// Glyph server (stand-in).
class CFontDisplay {
public:
    static CFontDisplay* GetDefaultObject(CKTProject* project);
    virtual ~CFontDisplay() = default;
    /// Prepares for a new connection.
    virtual void ResetObject() {}
    /// Releases what a connection loaded.
    virtual void FreeObject() {}
};

/// Fonts of Unicode dictionaries (stand-in).
class CUCFontDisplay {
public:
    static CUCFontDisplay* GetDefaultObject(CKTProject* project);
};

/// Fonts of S2 cards (stand-in).
class CS2FontDisplay {
public:
    static CS2FontDisplay* GetDefaultObject(CKTProject* project);
};

// Pronunciation player: CKTMp3Player is built in KTCommon/Mp3Player.
#include "KTCommon/KTMp3Player.h"
