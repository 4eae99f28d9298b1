// CKTProject: construction, the connection sequence and the forwarders.
//
// Connect: reset the block cache, the unit file object and the player; the
// unit file object loads the transport and claims a unit; then the device ID
// file is read; a unit lost during the connect makes it fail (0) and lets the
// unit go, while a missing device ID file is only an empty ID. CheckVersion
// starts the keep-alive thread once per process.
// LoadDictionary builds the model from the unit's configuration. Disconnect
// stops the search, saves the history and word collection while the unit is
// still there, frees what the connection loaded, releases the unit and frees
// the transport.
#include "KTCommon/KTProject.h"

#include "KTCommon/Dictionary.h"
#include "KTCommon/FontDisplay.h"
#include "KTCommon/OutlineGlyphs.h"
#include "KTCommon/KTPhases.h"
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/UserSetting.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

/// Unit path of the device ID file.
constexpr const char* kDeviceIDPath = "/mnt/sdcard/Download/DeviceID";
/// Bytes read of the device ID file: at most 63 UTF-16 units.
constexpr DWORD kDeviceIDBytes = 126;
/// File ID of the system multi-dictionary index.
constexpr WORD kMultiIndexFileID = 4099;

} // namespace

CKTProject* CKTProject::GetDefaultObject() {
    static CKTProject object;
    return &object;
}

CKTProject::CKTProject()
    : m_pCardApp(nullptr), m_pDictionaryApp(nullptr), m_pUsbFileApp(nullptr),
      m_pFileCacheApp(nullptr), m_pMp3Player(nullptr), m_pFontDisplay(nullptr),
      m_pHistory(nullptr), m_pAllCards(nullptr), m_pDecodeDict(nullptr), m_pDataMng(nullptr),
      m_pUCFontDisplay(nullptr), m_pS2FontDisplay(nullptr), m_pDefaultSearch{},
      m_pMainText(nullptr), m_pText{}, m_pOtherMainText(nullptr), m_pTagRule{}, m_pSplitWord{},
      m_pDefListString(nullptr), m_pDefListDataMng(nullptr), m_pMainTextDataMng(nullptr),
      m_pTextDataMng{}, m_pOtherMainTextDataMng(nullptr), m_ActSearchInfo{},
      m_wActivedDictID(0xFFFF),
      m_wWindowDictID{}, m_wActivedLangID(0), m_wActivedSearchType(0), m_wSavedSearchType(0),
      m_szSearchKey{}, m_szLastInput{}, m_wSearchDictList{}, m_wUserDictList{},
      m_pActivedDict(nullptr), m_pActivedListDataMng(nullptr), m_pActivedThread(nullptr),
      m_pActivedSearch(nullptr), m_pSplChkSavedSearch(nullptr), m_pUserSetting(nullptr),
      m_wHistoryType(0), m_nExpandText(0), m_nFullTextFlag(1), m_szProductName{},
      m_wSDCardNo(0), m_wActivedTextDictID(0xFFFF), m_nAndSearchCount(0),
      m_bStartSearchThread(0), m_nSplChkSearch(0), m_dwInputCharClass(0), m_wInputType(0xFFFF),
      m_wFileTotal(0), m_wActivedWindow(0), m_wTextWidth{}, m_wOtherTextWidth(100),
      m_wTextHeight{}, m_wOtherTextHeight(100), m_wTextLines(0), m_bTextType{},
      m_bOtherTextType(0), m_nDefPopWidth(0), m_nDefPopHeight(0), m_wListWindowWidth(0),
      m_dwProgramVersionNo(0), m_pPopParam(nullptr), m_PickJumpEntry{},
      m_szPickJumpChar{}, m_nAutoTest(0),
      m_nSearchState(0), m_dwCreatorThreadId(plat::GetCurrentThreadId()), m_bSoftException(0),
      m_hMainWnd(nullptr), m_bSoftExceptionReported(0), m_bErrorBoxState(0),
      m_dwLastActivity(0), m_bTerminateSearch(0), m_bMp3Terminate(0),
      m_hKeepAliveThread(nullptr), m_bDisconnecting(0), m_pCanvas{}, m_pOtherCanvas(nullptr),
      m_pLastEntry{}, m_pOtherLastEntry(nullptr), m_wTextType(0), m_pCustomDictTbl(nullptr),
      m_nPopMsgBox(0), m_pVerifyFilesTable(nullptr), m_nSimpleMode(0),
      m_dwSMMenuSel{0xFFFFFFFF, 0xFFFFFFFF}, m_dwSMMenuDefSel{0, 0} {
    // The singletons, in this order, each handed this project. None of them
    // may call GetDefaultObject() while this object is being built.
    m_pDataMng = CDataMng::GetDefaultObject(this);
    m_pDecodeDict = CKTDecodeDict::GetDefaultObject(this);
    m_pCardApp = CKTCardApp::GetDefaultObject(this);
    m_pDictionaryApp = CKTDictionaryApp::GetDefaultObject(this);
    m_pUsbFileApp = CKTUsbFileApp::GetDefaultObject(this);
    m_pFileCacheApp = CKTFileCache::GetDefaultObject(this);
    m_pUserSetting = CUserSetting::GetInstance();
    m_pHistory = CKTHistory::GetDefaultObject(this);
    m_pMp3Player = CKTMp3Player::GetDefaultObject(this);
    m_pUCFontDisplay = CUCFontDisplay::GetDefaultObject(this);
    m_pS2FontDisplay = CS2FontDisplay::GetDefaultObject(this);
    m_pFontDisplay = CFontDisplay::GetDefaultObject(this);
    m_wTextWidth[0] = 100;
    m_wTextHeight[0] = 100;
    std::fill(std::begin(m_wWindowDictID), std::end(m_wWindowDictID), WORD{0xFFFF});
    InitObject();
}

CKTProject::~CKTProject() {
    if (m_hKeepAliveThread) {
        // The thread ends at its next safe point (it passes one every 50 ms).
        // It is waited for before anything is freed, so that it never runs on
        // over freed objects.
        plat::TerminateThread(m_hKeepAliveThread, 0xFFFFFFFF);
        plat::WaitForSingleObject(m_hKeepAliveThread, 30000);
        plat::CloseHandle(m_hKeepAliveThread);
        m_hKeepAliveThread = nullptr;
    }
    FreeObject();
    m_strUserDeviceID.clear();
    KTUnregisterDictList(m_wSearchDictList);
}

void CKTProject::InitObject() {
    m_wActivedDictID = 0xFFFF;
    m_wActivedTextDictID = 0xFFFF;
    m_wSDCardNo = 0;
    m_wActivedLangID = 0;
    m_wHistoryType = 0;
    m_nExpandText = 0;
    m_nAndSearchCount = 0;
    m_wFileTotal = 0;
    m_wTextType = 0;
    m_wActivedWindow = 0;
    m_pActivedDict = nullptr;
    m_pActivedListDataMng = nullptr;
    m_pActivedSearch = nullptr;
    m_pSplChkSavedSearch = nullptr;
    m_bTerminateSearch = 0;
    m_bMp3Terminate = 0;
    m_bDisconnecting = 0;
    m_bStartSearchThread = 0;
    std::fill(std::begin(m_bTextType), std::end(m_bTextType), BYTE{0});
    m_bOtherTextType = 0;
}

void CKTProject::FreeObject() {
    m_pVerifyFilesTable = nullptr;
    FreeWindowObjects();
    std::fill(std::begin(m_wWindowDictID), std::end(m_wWindowDictID), WORD{0xFFFF});
    if (m_pActivedThread.load()) {
        TerminatedSearch();
        delete m_pActivedThread.exchange(nullptr);
    }
    CleanPopReturnParameter();
    FreePickJumpEntry();
    delete m_pAllCards;
    m_pAllCards = nullptr;
    InitObject();
}

void CKTProject::SetHistInfo(const char* path, const char* signature) {
    GetHistProxy()->SetFileInfo(path, signature);
}

void CKTProject::SetMemoInfo(const char* path, const char* signature) {
    GetMemoProxy()->SetFileInfo(path, signature);
}

int CKTProject::ConnectUSB(const char* productName, DWORD programVersionNo) {
    kt::CPhaseScope phase("connect");
    std::memset(m_szProductName, 0, sizeof m_szProductName);
    if (productName)
        std::strncpy(m_szProductName, productName, sizeof m_szProductName - 1);
    m_dwProgramVersionNo = programVersionNo;
    m_pFileCacheApp->ResetObject();
    m_pUsbFileApp->ResetObject();
    m_pMp3Player->ResetObject();
    if (!m_pUsbFileApp->ConnectUSB())
        return 0;
    // The program calls this outside any guard, and a unit lost here is a
    // failed connect, not a session to end later: the soft exception of a
    // step is caught, nothing is reported, and the unit is let go so that the
    // next connect starts clean.
    bool linked = false;
    try {
        linked = LoadUserDeviceID();
    } catch (const CKTSoftException&) {
        linked = false;
    }
    if (linked)
        return 1;
    m_strUserDeviceID.clear();
    m_pUsbFileApp->DisConnectUSB();
    CleanSoftException();
    return 0;
}

bool CKTProject::LoadUserDeviceID() {
    m_strUserDeviceID.clear();
    CKTUsbFile* usb = m_pUsbFileApp;
    const int handle = usb->ed_open_NoEncrypt(kDeviceIDPath, "rb");
    if (handle < 0) {
        // A missing file and a lost link fail the open alike; one ping tells
        // them apart (a connected unit answers it with 1).
        return usb->KeepUSBConnection() == 1;
    }
    std::u16string id;
    try {
        id = ReadDeviceID(handle);
    } catch (const CKTSoftException&) {
        usb->ed_close_NoEncrypt(handle); // refused at once when the link is gone
        throw;
    }
    // Closing a file just opened fails only when the link does.
    if (usb->ed_close_NoEncrypt(handle) < 0)
        return false;
    m_strUserDeviceID = std::move(id);
    return true;
}

std::u16string CKTProject::ReadDeviceID(int handle) {
    CKTUsbFile* usb = m_pUsbFileApp;
    // The size is asked first: an empty file is an empty ID, not a failed
    // read (a read that finds nothing counts as a lost unit).
    const int size = usb->ed_seek_NoEncrypt(handle, 0, 2);
    if (size <= 0 || usb->ed_seek_NoEncrypt(handle, 0, 0) != 0)
        return {};
    BYTE bytes[kDeviceIDBytes] = {};
    const DWORD want = std::min<DWORD>(kDeviceIDBytes, static_cast<DWORD>(size));
    const int got = usb->ed_read_NoEncrypt(handle, bytes, want);
    const DWORD units = static_cast<DWORD>(std::clamp(got, 0, static_cast<int>(want))) / 2;
    std::u16string id;
    for (DWORD i = 0; i < units; ++i) {
        const WCHAR unit = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (!unit)
            break;
        id.push_back(unit);
    }
    return id;
}

int CKTProject::CheckVersion() {
    kt::CPhaseScope phase("connect");
    if (m_pUsbFileApp->CheckHWVersion() == 1)
        return 0;
    StartKeepAliveThread();
    return 1;
}

int CKTProject::UpdateVersion() { return m_pUsbFileApp->UpdatedVesion(); }

int CKTProject::LoadDictionary() {
    int result = 0;
    {
        std::lock_guard lock(m_dataFaultLock);
        m_DataFaults.clear();
    }
    {
        kt::CPhaseScope phase("configuration");
        m_pUsbFileApp->SDCardDetect();
        result = KTRunUnitConfiguration(this, m_ConfigFault);
    }
    if (result < 0)
        RaiseSoftException(SOFTEXCEPTION_READWRITE); // the configuration could not be loaded
    {
        kt::CPhaseScope phase("dictionary list");
        m_pDictionaryApp->InitialObject(0);
        m_pCardApp->InitialObject();
        m_pDictionaryApp->InitialObject(1);
    }
    {
        kt::CPhaseScope phase("file opens");
        m_pFileCacheApp->InitialObject();
    }
    m_wFileTotal = m_pFileCacheApp->GetFileTotal();
    m_pDecodeDict->ResetObject();
    if (!m_pFontDisplay)
        m_pFontDisplay = CFontDisplay::GetDefaultObject(this);
    {
        kt::CPhaseScope phase("glyph server");
        m_pFontDisplay->ResetObject();
        // The outline font draws the first screen's text: it is read now, in runs of pages,
        // rather than on the first key.
        if (COutlineGlyphs* outline = m_pFontDisplay->GetOutlineGlyphs())
            outline->HasFont();
    }
    if (!m_pActivedThread.load()) {
        // Made on this thread, which therefore receives WM_DICT_SEARCHDONE.
        m_pActivedThread = new (std::nothrow) CKTThread;
        if (!m_pActivedThread.load())
            result = 0;
    }
    if (ExistSDCard() == 1 && !m_pAllCards) {
        CKTCard* card = GetCardByCardType(2);
        if (card && card->ReadDataFromAllCards() == 1)
            m_pAllCards = new CKTAllCards(card->GetCardName(), this);
    }
    if (result != 0)
        InitSMMenuItem();
    return result;
}

void CKTProject::SetConfigFault(const std::string& fault) {
    m_ConfigFault = fault;
    if (!fault.empty())
        std::fprintf(stderr, "Load configuration failure: %s\n", fault.c_str());
}

void CKTProject::AddDataFault(WORD dictID, const std::string& text) {
    {
        std::lock_guard lock(m_dataFaultLock);
        for (const auto& fault : m_DataFaults)
            if (fault.first == dictID && fault.second == text)
                return;
        m_DataFaults.emplace_back(dictID, text);
    }
    std::fprintf(stderr, "Damaged unit data: %s\n", text.c_str());
}

std::string CKTProject::GetDataFault(WORD dictID) const {
    std::lock_guard lock(m_dataFaultLock);
    for (const auto& fault : m_DataFaults)
        if (fault.first == dictID || fault.first == 0xFFFF)
            return fault.second;
    return {};
}

int CKTProject::DisconnectUSB() {
    m_bDisconnecting = 1;
    {
        // A keep-alive step that began before the flag was set ends first;
        // every later one sees the flag and skips.
        std::lock_guard wait(m_keepAliveLock);
    }
    TerminatedSearch();
    if (m_pUsbFileApp->GetConnectedState()) {
        // The unit may be gone by now: a failed save is reported like any
        // other loss and the disconnect goes on.
        KTSoftGuard(this, 0, [] { return GetHistProxy()->Save(); });
        KTSoftGuard(this, 0, [] { return GetMemoProxy()->Save(); });
    }
    m_pMp3Player->FreeObject();
    m_pCardApp->FreeObject();
    m_pDictionaryApp->FreeObject();
    m_pFileCacheApp->FreeObject();
    m_pHistory->FreeObject();
    if (m_pFontDisplay)
        m_pFontDisplay->FreeObject();
    m_pDecodeDict->FreeObject();
    m_pUsbFileApp->DisConnectUSB();
    ResetSMMenuItem();
    FreeObject();
    m_bDisconnecting = 0;
    return 1;
}

BYTE CKTProject::GetConnectedState() {
    if (m_bDisconnecting)
        return 0;
    return m_pUsbFileApp->GetConnectedState();
}

// ---------------------------------------------------------------------------
// Forwarders

int CKTProject::IsSysDictID(WORD id) {
    switch (id) {
    case SYSDICT_MULTI_1:
    case SYSDICT_MULTI_3:
    case SYSDICT_MEMO:
    case SYSDICT_HISTORY:
    case SYSDICT_MULTI_EXAMPLE:
    case SYSDICT_MULTI_INDEX:
    case SYSDICT_MULTI_FB:
        return 1;
    default:
        return 0;
    }
}

WORD CKTProject::FileID2No(WORD fileID) {
    if (fileID == SYSDICT_MULTI_3 || fileID == SYSDICT_MULTI_EXAMPLE ||
        fileID == SYSDICT_MULTI_INDEX || fileID == SYSDICT_MULTI_FB)
        fileID = kMultiIndexFileID;
    return m_pFileCacheApp->FileID2No(fileID);
}

int CKTProject::IsUserCustomDictID(WORD id) {
    return IsSysDictID(id) ? 0 : m_pFileCacheApp->IsUserCustomDictID(id);
}

int CKTProject::IsSDCardUserDict(WORD id) {
    return IsSysDictID(id) ? 0 : m_pFileCacheApp->IsSDCardUserDict(id);
}

int CKTProject::IsSDCardDict(WORD id) {
    return IsSysDictID(id) ? 0 : m_pFileCacheApp->IsSDCardDict(id);
}

WORD CKTProject::IsPinyinSearch(WORD id) {
    CKTDictionary* dict = GetDictionaryByDictID(id);
    return dict ? dict->IsPinyinSearch() : 0;
}

WORD CKTProject::Unicode2Shift_Jis(WORD code) { return m_pFontDisplay->Unicode2Shift_Jis(code); }
int CKTProject::Unicode2Shift_JisString(const WCHAR* in, WORD* out) {
    return m_pFontDisplay->Unicode2Shift_JisString(in, out);
}
WORD CKTProject::Shift_Jis2Unicode(WORD code) { return m_pFontDisplay->Shift_Jis2Unicode(code); }
int CKTProject::Shift_Jis2UnicodeString(const BYTE* in, WCHAR* out) {
    return m_pFontDisplay->Shift_Jis2UnicodeString(in, out);
}
int CKTProject::Unicode2CommonCodeString(const WCHAR* in, WCHAR* out) {
    return m_pFontDisplay->Unicode2CommonCodeString(in, out);
}

BYTE CKTProject::ExistSDCard() { return m_pUsbFileApp->ExistSDCard(); }
BYTE CKTProject::ExistUDiskCard() { return m_pUsbFileApp->ExistUDiskCard(); }
BYTE CKTProject::IsS2Card() { return m_pUsbFileApp->IsS2Card(); }
BYTE CKTProject::IsS3Card() { return m_pUsbFileApp->IsS3Card(); }
BYTE CKTProject::GetBusyState() { return m_pUsbFileApp->GetBusyState(); }
BYTE CKTProject::GetLockFlag() { return m_pFileCacheApp->GetLockFlag(); }
