// CKTCard and CKTCardApp: resource files of a card, its factories and the card list.
#include "KTCommon/Card.h"

#include "KTCommon/DictSeams.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTDllFile.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KeyText.h"
#include "KTCommon/UserSetting.h"

namespace {

// File ID of the notices row of the type 1, version 2 table; InitialObject gives the notices
// dictionary card type 1 only when the last row carries this ID.
constexpr WORD kUnitNoticesID = 1024;
// File ID of the notices row shared by the other two tables, whose notices dictionary therefore
// gets card type 2.
constexpr WORD kCardNoticesID = 0x8400;

} // namespace

// Compares from the last character backwards, with '\\' and '/' treated as equal and case kept, so
// the names match when the shorter one ends the longer one; for example "dir\\Font.bin" and
// "/Font.bin" match. A null or empty name never matches.
bool KTFileNamesMatch(const WCHAR* a, const WCHAR* b) {
    if (!a || !b || !a[0] || !b[0])
        return false;
    std::size_t la = 0, lb = 0;
    while (a[la])
        ++la;
    while (b[lb])
        ++lb;
    auto fold = [](WCHAR c) { return c == u'\\' ? u'/' : c; };
    while (la > 0 && lb > 0) {
        if (fold(a[--la]) != fold(b[--lb]))
            return false;
    }
    return true;
}

// Looks up the first verify-table item whose text matches the file name and returns its key as the
// size; a missing project, a missing table or no match gives 0.
DWORD KTVerifiedFileSize(CKTProject* project, const WCHAR* fileName) {
    const VerifyFilesTable* table = project ? project->GetVerifyFilesTable() : nullptr;
    if (!table)
        return 0;
    for (const CKeyTextW* item : *table) {
        if (item && KTFileNamesMatch(item->GetText(), fileName))
            return item->GetKey();
    }
    return 0;
}

// Each row holds a file ID, a file attribute and the card-info slot for the map number and file
// name. The last row is always the notices file: GetFileNameByID skips it and InitialObject turns
// it into a dictionary. Any other type and version pair gives no rows.
std::vector<TKTCardFileRow> KTCardFileRows(BYTE cardType, BYTE cardVersion) {
    if (cardType == 1 && cardVersion == 2) {
        return {{0xFFF4, 1, KT_CARD_HYPNPICK}, {4096, 1, KT_CARD_S3STDFNT},
                {4107, 1, KT_CARD_S3UIFNT},    {4108, 1, KT_CARD_S3PRJFNT},
                {4121, 1, KT_CARD_S3STDMBF},   {4118, 1, KT_CARD_UCFONT},
                {4119, 1, KT_CARD_UCSPFONT},   {4120, 1, KT_CARD_UCGBFONT},
                {4099, 8, KT_CARD_MULTIIDX},   {kUnitNoticesID, 4, KT_CARD_CPRT}};
    }
    if (cardType == 2 && cardVersion == 2) {
        return {{0xFFF5, 513, KT_CARD_HYPNPICK},    {4109, 513, KT_CARD_S3STDFNT},
                {4111, 513, KT_CARD_S3UIFNT},       {4110, 513, KT_CARD_S3PRJFNT},
                {4122, 513, KT_CARD_S3STDMBF},      {4104, 513, KT_CARD_MULTIIDX},
                {kCardNoticesID, 516, KT_CARD_CPRT}};
    }
    // Version 1 uses one table for both card types.
    if ((cardType == 1 || cardType == 2) && cardVersion == 1) {
        return {{0xFFF5, 513, KT_CARD_HYPNPICK},    {4105, 513, KT_CARD_SYSICON},
                {4101, 513, KT_CARD_SYSFONT},       {4102, 513, KT_CARD_SYSSPFNT},
                {4103, 513, KT_CARD_SYSBMP},        {4104, 513, KT_CARD_MULTIIDX},
                {kCardNoticesID, 516, KT_CARD_CPRT}};
    }
    return {};
}

// ---------------------------------------------------------------------------
// CKTCard

CKTCard::CKTCard()
    : m_pCardInfo(&m_CardInfo), m_pDllCard(nullptr), m_pProject(nullptr), m_pListString(nullptr),
      m_pListViewDataMng(nullptr) {
    m_bFileType = 1;
}

// A null card info keeps the defaults from the delegated constructor.
CKTCard::CKTCard(const TKTCardInfo* cardInfo, CKTProject* project) : CKTCard() {
    if (cardInfo)
        m_CardInfo = *cardInfo;
    m_pProject = project;
}

CKTCard::~CKTCard() {
    // The library card object belongs to its library, which goes with the library object.
    delete m_CardInfo.m_pDllFile;
    m_CardInfo.m_pDllFile = nullptr;
}

const WCHAR* CKTCard::GetFileNameByID(WORD fileID) {
    // The S2 generation answers only on SD cards; the notices file answers for itself.
    if (m_CardInfo.m_CardVersion == 1 && m_CardInfo.m_CardType != 2)
        return nullptr;
    const auto rows = KTCardFileRows(m_CardInfo.m_CardType, m_CardInfo.m_CardVersion);
    // Stops before the last row, so its ID gives null. For example, type 2 version 2 with ID 4111
    // returns the KT_CARD_S3UIFNT file name, while 0x8400 returns null.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].fileID == fileID)
            return m_CardInfo.m_FileName[rows[i].resource].c_str();
    }
    return nullptr;
}

int CKTCard::GetFileType() {
    return 1;
}

// 4118 to 4120 are the three UC font rows of the type 1, version 2 table.
int CKTCard::IsUnicodeDictID(WORD id) {
    return m_CardInfo.m_CardType == 1 && m_CardInfo.m_CardVersion == 2 && id >= 4118 && id <= 4120
               ? 1
               : 0;
}

WORD CKTCard::GetCardType() {
    return m_CardInfo.m_CardType;
}
BYTE CKTCard::GetCardVersion(WORD) {
    return m_CardInfo.m_CardVersion;
}
const WCHAR* CKTCard::GetCardName() {
    return m_CardInfo.m_CardName.c_str();
}
int CKTCard::ReadDataFromAllCards() {
    return m_CardInfo.m_ReadFromAllCards;
}
WORD CKTCard::SetSDCardMulSplChckBlockAmout() {
    return m_CardInfo.m_SDSpellCheckBlocks;
}

// Asks the library for its card once and keeps the result. A null answer leaves m_pDllCard null,
// so the next call asks again.
CKTCard* CKTCard::LibraryCard() {
    if (!m_pDllCard && m_CardInfo.m_pDllFile)
        m_pDllCard = m_CardInfo.m_pDllFile->GetCustomedCard(m_pProject);
    return m_pDllCard;
}

CKTSearch* CKTCard::GetSearch(WORD dictID, WORD searchType) {
    // Each factory below tries the library card first and falls back to the project default when
    // there is no library card or it returns null.
    CKTSearch* search = LibraryCard() ? m_pDllCard->GetSearch(dictID, searchType) : nullptr;
    return search ? search : KTGetDefaultSearch(m_pProject, dictID, searchType);
}

CKTText* CKTCard::GetText(WORD dictID, WORD window) {
    CKTText* text = LibraryCard() ? m_pDllCard->GetText(dictID, window) : nullptr;
    return text ? text : KTGetDefaultText(m_pProject, dictID, window);
}

CKTTagRuleSet* CKTCard::GetTagRule(WORD dictID, WORD window) {
    CKTTagRuleSet* rule = LibraryCard() ? m_pDllCard->GetTagRule(dictID, window) : nullptr;
    return rule ? rule : KTGetDefaultTagRule(m_pProject, dictID, window);
}

CKTSplitWord* CKTCard::GetSplitWord(WORD dictID) {
    CKTSplitWord* split = LibraryCard() ? m_pDllCard->GetSplitWord(dictID) : nullptr;
    return split ? split : KTGetDefaultSplitWord(m_pProject, dictID);
}

CKTListString* CKTCard::GetListString(WORD dictID) {
    // The first object found is cached whatever the dictID, so later calls with another dictID
    // return that same object.
    if (!m_pListString) {
        m_pListString = LibraryCard() ? m_pDllCard->GetListString(dictID) : nullptr;
        if (!m_pListString)
            m_pListString = KTGetDefaultListString(m_pProject, dictID);
    }
    return m_pListString;
}

CKTListViewDataMng* CKTCard::GetListViewDataMng(WORD dictID) {
    // Cached like the list string: the first dictID decides the object for all later calls.
    if (!m_pListViewDataMng) {
        m_pListViewDataMng = LibraryCard() ? m_pDllCard->GetListViewDataMng(dictID) : nullptr;
        if (!m_pListViewDataMng)
            m_pListViewDataMng = KTGetDefaultListViewDataMng(m_pProject, dictID);
    }
    return m_pListViewDataMng;
}

CKTTextViewDataMng* CKTCard::GetTextViewDataMng(WORD dictID, WORD window) {
    CKTTextViewDataMng* model =
        LibraryCard() ? m_pDllCard->GetTextViewDataMng(dictID, window) : nullptr;
    return model ? model : KTGetDefaultTextViewDataMng(m_pProject, dictID, window);
}

void* CKTCard::GetCustomedObject(WORD, void*) {
    return nullptr;
}
void CKTCard::DestroyPopWindow(WORD) {}

CKTDllFile* CKTCard::GetNewDllFile(const WCHAR* path) {
    // Creates the library object only once, so a later path is ignored. A null or empty path
    // returns the current object, which may be null. The destructor deletes it.
    if (!m_CardInfo.m_pDllFile && path && path[0])
        m_CardInfo.m_pDllFile = new CKTDllFile(path, 0);
    return m_CardInfo.m_pDllFile;
}

int CKTCard::InitialObject() {
    const BYTE type = m_CardInfo.m_CardType;
    // Cards of other types register no files and still report success.
    if (type != 1 && type != 2)
        return 1;
    const auto rows = KTCardFileRows(type, m_CardInfo.m_CardVersion);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TKTFileInfo file;
        file.m_wFileID = rows[i].fileID;
        // The map number and file name come from the card-info slot named by the row.
        file.m_wMapNo = m_CardInfo.m_MapNo[rows[i].resource];
        file.m_strFileName = m_CardInfo.m_FileName[rows[i].resource];
        file.m_wAttr = rows[i].attribute;
        // This is 0xFFFF without a project, and the notices dictionary then takes that number too.
        const WORD fileNo = AddOneFileToFileCache(&file);
        // Only the last row, the notices file, also becomes a dictionary.
        if (i + 1 < rows.size())
            continue;
        TKTDictInfo notices;
        notices.m_DictID = rows[i].fileID;
        notices.m_FileMapNo = fileNo;
        notices.m_FileName = file.m_strFileName;
        // For example, type 1 version 2 ends with ID 1024 and gets card type 1; the 0x8400 tables
        // get type 2.
        notices.m_CardType = rows[i].fileID == kUnitNoticesID ? 1 : 2;
        notices.m_Version = 2;
        // Without a project the files are still prepared, but no dictionary is made.
        if (m_pProject)
            m_pProject->GetDictionaryApp()->GetNewDictionary(&notices, this);
    }
    return 1;
}

WORD CKTCard::GetUserDictID() {
    // Returns the current ID and then advances it: 5 returns 5 and the next call gets 6. The WORD
    // wraps to 0 after 0xFFFF.
    return m_CardInfo.m_NextUserDictID++;
}
CKTProject* CKTCard::GetProject() {
    return m_pProject;
}
void* CKTCard::GetDefaultObject(WORD) {
    return nullptr;
}

WORD CKTCard::AddOneFileToFileCache(TKTFileInfo* fileInfo) {
    // The size is 0 when the verify table does not list the file.
    fileInfo->m_dwSize = KTVerifiedFileSize(m_pProject, fileInfo->m_strFileName.c_str());
    fileInfo->m_pOwner = this;
    return m_pProject ? m_pProject->GetFileCacheApp()->AddOneDictFile(fileInfo) : 0xFFFF;
}

int CKTCard::FuncReserve1(void*, void*) {
    return 0;
}
int CKTCard::FuncReserve2(void*, void*) {
    return 0;
}
int CKTCard::FuncReserve3(void*, void*) {
    return 0;
}
int CKTCard::FuncReserve4(void*, void*) {
    return 0;
}
int CKTCard::FuncReserve5(void*, void*) {
    return 0;
}

// ---------------------------------------------------------------------------
// CKTCardApp

CKTCardApp* CKTCardApp::GetDefaultObject(CKTProject* project) {
    // A function-local static: only the project of the first call is used, and later arguments are
    // ignored.
    static CKTCardApp object(project);
    return &object;
}

CKTCardApp::CKTCardApp(CKTProject* project) : m_pProject(project) {}

CKTCardApp::~CKTCardApp() {
    FreeObject();
}

CKTCard* CKTCardApp::GetNewCard(const TKTCardInfo* cardInfo) {
    // The list owns the card until FreeObject deletes it.
    auto* card = new CKTCard(cardInfo, m_pProject);
    m_Cards.push_back(card);
    return card;
}

CKTCard* CKTCardApp::GetCardByCardType(WORD type) {
    // Returns the first card of that type in the order the cards were added.
    for (CKTCard* card : m_Cards) {
        if (card->GetCardType() == type)
            return card;
    }
    return nullptr;
}

CKTCard* CKTCardApp::GetCardByDictID(WORD) {
    return nullptr;
}

int CKTCardApp::InitialObject() {
    // Stops at the first card that returns 0, leaving the later cards uninitialised.
    for (CKTCard* card : m_Cards) {
        if (card->InitialObject() == 0)
            return 0;
    }
    return 1;
}

void CKTCardApp::FreeObject() {
    std::vector<CKTCard*> cards;
    // m_Cards is already empty while the cards are deleted, so a second call, such as the one from
    // the destructor, deletes nothing.
    cards.swap(m_Cards);
    for (CKTCard* card : cards)
        delete card;
}

BYTE CKTCardApp::GetCardVersion(WORD type) {
    CKTCard* card = GetCardByCardType(type);
    // Returns 0 when no card of that type exists.
    return card ? card->GetCardVersion(type) : 0;
}

// ---------------------------------------------------------------------------
// Forwarding of the engine root to the cards and the dictionary list

int CKTProject::ReadDataFromAllCards() {
    // Only a card of type 2 supplies this value; without one the answer is 0.
    CKTCard* card = m_pCardApp->GetCardByCardType(2);
    return card ? card->ReadDataFromAllCards() : 0;
}

WORD CKTProject::SetSDCardMulSplChckBlockAmout() {
    CKTCard* card = m_pCardApp->GetCardByCardType(2);
    // Without a type 2 card the block amount is 3, the same default the configuration reader uses
    // for SDCardMuliSpellCheckBlockAmout.
    return card ? card->SetSDCardMulSplChckBlockAmout() : 3;
}

const WORD* CKTProject::GetAllUserDictList(int& count) {
    // The first two entries are seeded with 0xFFFF and 0 before the dictionary list fills the
    // buffer. The search-first setting is passed as 0 when there is no user setting.
    m_wUserDictList[0] = 0xFFFF;
    m_wUserDictList[1] = 0;
    count = m_pDictionaryApp->GetAllUserDictList(
        m_wUserDictList, m_pUserSetting ? m_pUserSetting->GetSearchFirst() : 0);
    return m_wUserDictList;
}
