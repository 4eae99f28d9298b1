// CKTCard and CKTCardApp: the cards of a connection and their list.
//
// A card is a set of resource files that belong together: the unit's own
// contents (type 1), an SD card's (type 2, generations S2 and S3) and the
// user's dictionaries (type 3). The configuration reader makes one card per
// card description; at LoadDictionary the card registers its resource files
// in the block cache under fixed file IDs and makes the dictionary of its
// notices text. Afterwards the card is the factory of the search, layout,
// list and text objects of its dictionaries: it asks the card's own library
// first, when the configuration names one, and falls back to the engine's
// defaults (DictSeams.h). The slot orders are fixed: the program and card
// libraries subclass CKTCard.
#pragma once

#include "KTCommon/CardInfo.h"
#include "KTCommon/KTFileCache.h"
#include "platform/types.h"

#include <vector>

class CKTDllFile;
class CKTProject;
class CKTSearch;
class CKTText;
class CKTTagRuleSet;
class CKTSplitWord;
class CKTListString;
class CKTListViewDataMng;
class CKTTextViewDataMng;

// clang-format off
class CKTCard : public CKTFileObject {
public:
    /// A card with the default description.
    CKTCard();
    /// A card of the description (copied) in the project.
    CKTCard(const TKTCardInfo* cardInfo, CKTProject* project);
    CKTCard(const CKTCard&) = delete;
    CKTCard& operator=(const CKTCard&) = delete;

    /// Deletes the card's library object.
    ~CKTCard() override;                                                            // 0
    /// File name registered for a resource file ID; null for other IDs.
    const WCHAR* GetFileNameByID(WORD fileID) override;                             // 1
    /// 1.
    int GetFileType() override;                                                     // 2
    /// 1 for the Unicode font files (4118-4120) of a unit card of version 2, else 0.
    int IsUnicodeDictID(WORD id) override;                                          // 3
    /// 1 unit, 2 SD card, 3 user.
    virtual WORD GetCardType();                                                     // 4
    /// Card version byte (1 S2, 2 S3); the argument is not used.
    virtual BYTE GetCardVersion(WORD id);                                           // 5
    /// Key CardName.
    virtual const WCHAR* GetCardName();                                             // 6
    /// 1 when the card's tables come from the PC-side card catalogue (key DataMark).
    virtual int ReadDataFromAllCards();                                             // 7
    /// Key SDCardMuliSpellCheckBlockAmout.
    virtual WORD SetSDCardMulSplChckBlockAmout();                                   // 8
    /// Search object of the dictionary: the library's, else the engine's default; null when none.
    virtual CKTSearch* GetSearch(WORD dictID, WORD searchType);                     // 9
    /// Text-layout object for the window (library first); null when none.
    virtual CKTText* GetText(WORD dictID, WORD window);                             // 10
    /// Mark-up rule object for the window (library first); null when none.
    virtual CKTTagRuleSet* GetTagRule(WORD dictID, WORD window);                    // 11
    /// Word splitter (library first); null when none.
    virtual CKTSplitWord* GetSplitWord(WORD dictID);                                // 12
    /// List string, cached in the card from the first answer on; null when none.
    virtual CKTListString* GetListString(WORD dictID);                              // 13
    /// List model, cached in the card from the first answer on; null when none.
    virtual CKTListViewDataMng* GetListViewDataMng(WORD dictID);                    // 14
    /// Text-view model for the window (library first); null when none.
    virtual CKTTextViewDataMng* GetTextViewDataMng(WORD dictID, WORD window);       // 15
    /// Null.
    virtual void* GetCustomedObject(WORD id, void* parameter);                      // 16
    /// Does nothing.
    virtual void DestroyPopWindow(WORD window);                                     // 17
    /// The card's library object for path, made (not loaded) on the first call; null when none.
    virtual CKTDllFile* GetNewDllFile(const WCHAR* path);                           // 18
    /// Registers the card's resource files and makes its notices dictionary; 1.
    virtual int InitialObject();                                                    // 19
    /// The description's next user-dictionary ID, then counts it up.
    virtual WORD GetUserDictID();                                                   // 20
    virtual CKTProject* GetProject();                                               // 21
protected:
    /// Null.
    virtual void* GetDefaultObject(WORD id);                                        // 22
    /// Registers one file under this card; its file number (0xFFFF when refused).
    virtual WORD AddOneFileToFileCache(TKTFileInfo* fileInfo);                      // 23
public:
    virtual int FuncReserve1(void* a, void* b);                                     // 24
    virtual int FuncReserve2(void* a, void* b);                                     // 25
    virtual int FuncReserve3(void* a, void* b);                                     // 26
    virtual int FuncReserve4(void* a, void* b);                                     // 27
    virtual int FuncReserve5(void* a, void* b);                                     // 28

    /// The card's description.
    const TKTCardInfo* GetCardInfo() const { return m_pCardInfo; }

protected:
    /// The library card object, made from the card's library on first use; null when none.
    CKTCard* LibraryCard();

    TKTCardInfo m_CardInfo;
    TKTCardInfo* m_pCardInfo;
    CKTCard* m_pDllCard;
    CKTProject* m_pProject;
    CKTListString* m_pListString;
    CKTListViewDataMng* m_pListViewDataMng;
};

/// One resource file a card registers: the file ID, its attribute word and the
/// description's resource index (map-number and file-name keys).
struct TKTCardFileRow {
    WORD fileID;
    WORD attribute;
    int resource; // EKTCardFile
};

/// The rows a card of this type and version registers, in order (empty for a user card);
/// the last row is the card's notices dictionary.
std::vector<TKTCardFileRow> KTCardFileRows(BYTE cardType, BYTE cardVersion);

class CKTCardApp {
public:
    /// The one card list of the process.
    static CKTCardApp* GetDefaultObject(CKTProject* project);
    explicit CKTCardApp(CKTProject* project);
    CKTCardApp(const CKTCardApp&) = delete;
    CKTCardApp& operator=(const CKTCardApp&) = delete;

    /// Frees every card.
    virtual ~CKTCardApp();                                                          // 0
    /// Makes a card of the description and appends it.
    virtual CKTCard* GetNewCard(const TKTCardInfo* cardInfo);                       // 1
    /// The first card of the type, null when none.
    virtual CKTCard* GetCardByCardType(WORD type);                                  // 2
    /// Null.
    virtual CKTCard* GetCardByDictID(WORD id);                                      // 3
    /// Every card's InitialObject in order; 0 as soon as one gives 0, else 1.
    virtual int InitialObject();                                                    // 4
    /// Deletes every card.
    virtual void FreeObject();                                                      // 5
    /// The version of the card of that type, 0 without one.
    virtual BYTE GetCardVersion(WORD type);                                         // 6

    /// Number of cards.
    std::size_t GetCount() const { return m_Cards.size(); }

private:
    std::vector<CKTCard*> m_Cards;
    CKTProject* m_pProject;
};
// clang-format on
