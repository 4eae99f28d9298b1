// CKTUsbFileApp: unit files through the transport library.
//
// Connect: the transport "UsbTether.Dll" is loaded afresh (CKTDllFile), its
// DllExportTable fetched, and units are claimed one after another
// (UsbConnectNext) until one answers the version request with a positive count
// and a model part that fits the product name; UsbConnectUnit greets it and
// the wide-file table is fetched. Disconnect releases the unit and frees the
// library.
//
// Transfers: reads and writes move at most 16384 bytes per transport call; a
// step that moves less ends the operation. Every transport call is retried up
// to 6 times. The known file position of every handle opened here is kept, so
// that a retry first seeks back to the start of its step: a failed try may
// have moved the unit's file position, and reading or writing on from there
// would skip or repeat data. When the last try fails the wrapper raises the
// engine's soft exception with the code of its kind.
//
// The idle byte is 0 while any operation of this object runs (the keep-alive
// does not ping then); a count of running operations keeps it right when
// operations of several threads overlap.
#include "KTCommon/KTUsbFile.h"

#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "UsbTether/UsbTether.h"
#include "platform/thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

/// Project code of the units this program serves; the unit's version text is
/// read as this code followed by ",0".
constexpr const char* kProjectCode = "QM27";
constexpr DWORD kVersionBytes = 100;
constexpr DWORD kPageBytes = 4096;
constexpr DWORD kSectorBytes = 512;
constexpr DWORD kMaxPageSectors = kPageBytes / kSectorBytes; // 8
constexpr DWORD kMaxRunSectors = 300; // the largest data phase of one exchange: 153,600 bytes
constexpr std::size_t kFindFolderUnits = 269;
/// Consecutive skipped listing entries after which a listing counts as ended.
constexpr int kMaxSkippedEntries = 65536;
constexpr BYTE kMarkerCardDll[] = "Invalid card dll!";

std::size_t Length16(const WCHAR* s, std::size_t bound) {
    std::size_t n = 0;
    while (n < bound && s[n])
        ++n;
    return n;
}

bool Equals16(const WCHAR* a, const char* b) {
    while (*a && *b && *a == static_cast<unsigned char>(*b)) {
        ++a;
        ++b;
    }
    return *a == 0 && *b == 0;
}

template <class C> bool Holds(const C* s, char lower) {
    for (; *s; ++s)
        if (*s == static_cast<C>(lower) || *s == static_cast<C>(lower - 'a' + 'A'))
            return true;
    return false;
}

template <class C> bool IsMode(const C* s, const char* mode, bool anyCase) {
    for (; *mode; ++s, ++mode) {
        C c = *s;
        if (anyCase && c >= 'A' && c <= 'Z')
            c = static_cast<C>(c - 'A' + 'a');
        if (c != static_cast<C>(*mode))
            return false;
    }
    return *s == 0;
}

/// C run-time open-flag bits that the unit takes literally.
constexpr int kOpenCreate = 0x0100;
constexpr int kOpenTruncate = 0x0200;
/// UTF-16 names that UsbOpenW can narrow: at most this many units.
constexpr std::size_t kMaxNarrowedUnits = 255;

/// Open flags of a C mode text: "rb" (any case) reads, "wb" creates, empties
/// and writes; other texts take read from r, create-empty-and-write from w,
/// and a write-only result becomes read-and-write. A mode that writes asks for
/// the truncate bit as C's "w" means: a unit creates and truncates only when
/// asked, and a save that makes a file shorter must not keep the old tail.
template <class C> int OpenFlagsOfMode(const C* mode) {
    if (!mode)
        return 0;
    if (IsMode(mode, "rb", true))
        return 0x8000;
    if (IsMode(mode, "wb", false))
        return 0x8101 | kOpenTruncate;
    int flags = Holds(mode, 'r') ? 0x8000 : 0;
    if (Holds(mode, 'w'))
        flags |= 0x8101 | kOpenTruncate;
    if (flags & 1)
        flags = (flags & ~1) | 2;
    return flags;
}

/// Wide-file open mode of a mode text: 0 read, 65 write, 66 read and write.
DWORD WideModeOf(const WCHAR* mode) {
    if (!mode)
        return usb::WF_MODE_READ;
    if (IsMode(mode, "rb", false))
        return usb::WF_MODE_READ;
    if (IsMode(mode, "wb", false))
        return usb::WF_MODE_WRITE;
    return Holds(mode, 'w') ? usb::WF_MODE_READ_WRITE : usb::WF_MODE_READ;
}

DWORD GetLE32(const BYTE* p) { return usb::GetU32(p); }

/// Unpacks the transport's 592-byte find record, field by field.
void DecodeFindRecord(const BYTE* rec, WIN32_FIND_DATAW* out) {
    out->dwFileAttributes = GetLE32(rec + usb::kFindAttributes);
    out->ftCreationTime = {GetLE32(rec + 4), GetLE32(rec + 8)};
    out->ftLastAccessTime = {GetLE32(rec + 12), GetLE32(rec + 16)};
    out->ftLastWriteTime = {GetLE32(rec + 20), GetLE32(rec + 24)};
    out->nFileSizeHigh = GetLE32(rec + usb::kFindSizeHigh);
    out->nFileSizeLow = GetLE32(rec + usb::kFindSizeLow);
    out->dwReserved0 = GetLE32(rec + 36);
    out->dwReserved1 = GetLE32(rec + 40);
    for (std::size_t i = 0; i < usb::kFindNameUnits; ++i)
        out->cFileName[i] = usb::GetU16(rec + usb::kFindName + 2 * i);
    for (std::size_t i = 0; i < 14; ++i)
        out->cAlternateFileName[i] = usb::GetU16(rec + usb::kFindAltName + 2 * i);
    // The names come from the unit: always end them inside their arrays.
    out->cFileName[259] = 0;
    out->cAlternateFileName[13] = 0;
}

} // namespace

class CKTUsbFileApp::CBusyScope {
public:
    explicit CBusyScope(CKTUsbFileApp* owner) : m_owner(owner) {
        plat::SafePoint();
        ++m_owner->m_nBusyDepth;
        m_owner->m_bIdle = 0;
    }
    ~CBusyScope() {
        if (--m_owner->m_nBusyDepth == 0)
            m_owner->m_bIdle = 1;
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    CKTUsbFileApp* m_owner;
};

CKTUsbFileApp* CKTUsbFileApp::GetDefaultObject(CKTProject* project) {
    static CKTUsbFileApp object(project);
    return &object;
}

CKTUsbFileApp::CKTUsbFileApp(CKTProject* project)
    : m_pProject(project), m_bUDiskCard(0), m_bSDCardState(0), m_bCardKind(0), m_bCardFromSD(0),
      m_bIdle(1), m_pDllFile(nullptr), m_pExportTable(nullptr), m_bConnected(0),
      m_pWideTable(nullptr), m_nCardUserDictCnt(0), m_nUpdateFile(-1), m_szProgramFolder{},
      m_szFindFolder{}, m_nBusyDepth(0) {}

CKTUsbFileApp::~CKTUsbFileApp() { FreeObject(); }

// ---------------------------------------------------------------------------
// Positions and failures

long long CKTUsbFileApp::KnownPosition(bool wide, int handle) {
    std::lock_guard lock(m_positionLock);
    auto& map = wide ? m_widePositions : m_narrowPositions;
    auto it = map.find(handle);
    return it == map.end() ? -1 : it->second;
}

void CKTUsbFileApp::SetPosition(bool wide, int handle, long long position) {
    std::lock_guard lock(m_positionLock);
    auto& map = wide ? m_widePositions : m_narrowPositions;
    if (position < 0 || position > 0x7FFFFFFF)
        map.erase(handle);
    else
        map[handle] = position;
}

void CKTUsbFileApp::ForgetPosition(bool wide, int handle) {
    std::lock_guard lock(m_positionLock);
    (wide ? m_widePositions : m_narrowPositions).erase(handle);
}

void CKTUsbFileApp::Raise(DWORD code) {
    if (m_pProject)
        m_pProject->RaiseSoftException(code);
    throw CKTSoftException(code);
}

bool CKTUsbFileApp::UnitUnavailable() const {
    return !m_pExportTable.load() || (m_pProject && m_pProject->GetSoftExceptionState() != 0);
}

// ---------------------------------------------------------------------------
// Retried transport calls

int CKTUsbFileApp::RetryTransfer(bool wide, int handle, DWORD length, DWORD failCode,
                                 const std::function<int(LONG)>& seekTo,
                                 const std::function<int()>& move) {
    const long long start = KnownPosition(wide, handle);
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        if (i > 0 && start >= 0 && seekTo(static_cast<LONG>(start)) != start)
            continue; // position unsure: moving now could take the wrong bytes
        int r = move();
        if (r > 0) {
            if (static_cast<DWORD>(r) > length)
                r = static_cast<int>(length);
            if (start >= 0)
                SetPosition(wide, handle, start + r);
            return r;
        }
    }
    ForgetPosition(wide, handle);
    Raise(failCode);
}

int CKTUsbFileApp::UF_read(int handle, void* buffer, DWORD length) {
    if (UnitUnavailable())
        Raise(SOFTEXCEPTION_READWRITE);
    const TDllExportTable* t = m_pExportTable;
    return RetryTransfer(
        false, handle, length, SOFTEXCEPTION_READWRITE,
        [&](LONG at) { return t->UsbLseek(handle, at, 0); },
        [&] { return t->UsbRead(handle, buffer, length); });
}

int CKTUsbFileApp::UF_write(int handle, const void* data, DWORD length) {
    if (UnitUnavailable())
        Raise(SOFTEXCEPTION_READWRITE);
    const TDllExportTable* t = m_pExportTable;
    return RetryTransfer(
        false, handle, length, SOFTEXCEPTION_READWRITE,
        [&](LONG at) { return t->UsbLseek(handle, at, 0); },
        [&] { return t->UsbWrite(handle, data, length); });
}

int CKTUsbFileApp::UF_lseek(int handle, LONG offset, int origin) {
    if (UnitUnavailable())
        Raise(SOFTEXCEPTION_SEEK);
    const TDllExportTable* t = m_pExportTable;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        const int r = t->UsbLseek(handle, offset, origin);
        if (r != -1) {
            SetPosition(false, handle, r);
            return r;
        }
    }
    ForgetPosition(false, handle);
    Raise(SOFTEXCEPTION_SEEK);
}

int CKTUsbFileApp::UF_ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) {
    if (UnitUnavailable())
        Raise(SOFTEXCEPTION_SECTOR);
    const TDllExportTable* t = m_pExportTable;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        const int r = t->UsbReadPhySect(a, b, c, buffer, count, d);
        if (r >= 0)
            return r;
    }
    Raise(SOFTEXCEPTION_SECTOR);
}

int CKTUsbFileApp::UF_filetosectors(const char* name, void* bitmap, DWORD n) {
    if (UnitUnavailable())
        Raise(SOFTEXCEPTION_FILETOSECTOR);
    const TDllExportTable* t = m_pExportTable;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        const int r = t->UsbFileToSectors(name, bitmap, n);
        if (r >= 0)
            return r;
    }
    Raise(SOFTEXCEPTION_FILETOSECTOR);
}

int CKTUsbFileApp::UF_SdReadBlk(DWORD block, void* buffer) {
    if (UnitUnavailable())
        Raise(SOFTEXCEPTION_SDBLOCK);
    const TDllExportTable* t = m_pExportTable;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        const int r = t->UsbSdReadBlk(block, buffer);
        if (r >= 0)
            return r;
    }
    Raise(SOFTEXCEPTION_SDBLOCK);
}

int CKTUsbFileApp::UF_wfread(int handle, void* buffer, DWORD length) {
    const TWideFileTable* w = m_pWideTable;
    if (UnitUnavailable() || !w)
        Raise(SOFTEXCEPTION_READWRITE);
    return RetryTransfer(
        true, handle, length, SOFTEXCEPTION_READWRITE,
        [&](LONG at) { return w->UsbWfSeek(handle, at, 0); },
        [&] {
            DWORD count = 0;
            return w->UsbWfReadFile(handle, buffer, length, &count, nullptr) != 0
                       ? static_cast<int>(count)
                       : 0;
        });
}

int CKTUsbFileApp::UF_wfwrite(int handle, const void* data, DWORD length) {
    const TWideFileTable* w = m_pWideTable;
    if (UnitUnavailable() || !w)
        Raise(SOFTEXCEPTION_READWRITE);
    return RetryTransfer(
        true, handle, length, SOFTEXCEPTION_READWRITE,
        [&](LONG at) { return w->UsbWfSeek(handle, at, 0); },
        [&] {
            DWORD count = 0;
            return w->UsbWfWriteFile(handle, data, length, &count, nullptr) != 0
                       ? static_cast<int>(count)
                       : 0;
        });
}

int CKTUsbFileApp::UF_wfseek(int handle, LONG offset, DWORD origin) {
    const TWideFileTable* w = m_pWideTable;
    if (UnitUnavailable() || !w)
        Raise(SOFTEXCEPTION_SEEK);
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        const int r = w->UsbWfSeek(handle, offset, origin);
        if (r != -1) {
            SetPosition(true, handle, r);
            return r;
        }
    }
    ForgetPosition(true, handle);
    Raise(SOFTEXCEPTION_SEEK);
}

int CKTUsbFileApp::UF_GetUnitVersion(char* buffer, DWORD length) {
    const TDllExportTable* t = m_pExportTable;
    int r = -1;
    for (int i = 0; t && i < kTries; ++i) {
        r = t->UsbGetUnitVersion(buffer, length);
        if (r >= 0)
            break;
    }
    return r;
}

int CKTUsbFileApp::UF_ConnectUnit() {
    const TDllExportTable* t = m_pExportTable;
    int r = -1;
    for (int i = 0; t && i < kTries; ++i) {
        r = t->UsbConnectUnit();
        if (r >= 0)
            break;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Set-up and connection

void CKTUsbFileApp::FreeObject() {
    std::lock_guard lock(m_libraryLock);
    m_pExportTable = nullptr;
    m_pWideTable = nullptr;
    delete m_pDllFile; // frees the transport library
    m_pDllFile = nullptr;
    std::lock_guard positions(m_positionLock);
    m_narrowPositions.clear();
    m_widePositions.clear();
}

void CKTUsbFileApp::ResetObject() {
    FreeObject();
    m_nBusyDepth = 0;
    m_bIdle = 1;
    m_bConnected = 0;
    m_bUDiskCard = 0;
    m_bSDCardState = 0;
    m_bCardKind = 0;
    m_bCardFromSD = 0;
    m_nUpdateFile = -1;
    m_pProject = CKTProject::GetDefaultObject();
}

int CKTUsbFileApp::ConnectUSB() {
    std::lock_guard lock(m_libraryLock);
    CBusyScope busy(this);
    DeleteTempFile();
    if (!m_pDllFile) {
        m_pDllFile = new CKTDllFile(u"UsbTether.Dll", 1);
        const TDllExportTable* table = m_pDllFile->GetUsbDllExportTable();
        if (!table) {
            delete m_pDllFile;
            m_pDllFile = nullptr;
            return 0;
        }
        m_pExportTable = table;
    }
    const TDllExportTable* t = m_pExportTable;
    // One claim per device index at most; a transport that kept answering
    // "claimed" would otherwise hold the connect for ever.
    for (int claims = 0; claims < usb::kUnitCount && t->UsbConnectNext() == 0; ++claims) {
        char version[kVersionBytes + 1] = {};
        const int count = UF_GetUnitVersion(version, kVersionBytes);
        // The unit's own text is not used: the model part is the project code.
        std::snprintf(version, sizeof version, "%s,0", kProjectCode);
        if (count <= 0)
            continue;
        char* comma = std::strchr(version, ',');
        DWORD sdNumber = 0;
        if (comma) {
            *comma = 0;
            sdNumber = static_cast<DWORD>(std::strtoul(comma + 1, nullptr, 16));
        }
        const char* product = m_pProject ? m_pProject->GetProductName() : "";
        if (std::strncmp(version, product, std::strlen(version)) != 0)
            continue;
        if (m_pProject)
            m_pProject->SetSDCardNo(static_cast<WORD>(sdNumber));
        if (UF_ConnectUnit() == 0) {
            m_pWideTable = t->UsbGetWideFileTable();
            m_bConnected = 1;
            break;
        }
    }
    return m_bConnected ? 1 : 0;
}

int CKTUsbFileApp::KeepUSBConnection() {
    std::lock_guard lock(m_libraryLock);
    const TDllExportTable* t = m_pExportTable;
    if (!t || !m_bConnected || m_bIdle != 1)
        return 1;
    ++m_nBusyDepth;
    m_bIdle = 0;
    const int r = t->UsbKeepConnection();
    if (--m_nBusyDepth == 0)
        m_bIdle = 1;
    return r;
}

int CKTUsbFileApp::DisConnectUSB() {
    if (m_bConnected) {
        {
            std::lock_guard lock(m_libraryLock);
            if (const TDllExportTable* t = m_pExportTable)
                t->UsbRelease();
        }
        FreeObject();
        m_bConnected = 0;
    }
    return m_bConnected ? 0 : 1;
}

BYTE CKTUsbFileApp::GetConnectedState() { return m_bConnected; }
BYTE CKTUsbFileApp::ExistSDCard() { return m_bSDCardState; }
BYTE CKTUsbFileApp::ExistUDiskCard() { return m_bUDiskCard; }
BYTE CKTUsbFileApp::IsS2Card() { return m_bCardKind == 1 ? 1 : 0; }
BYTE CKTUsbFileApp::IsS3Card() { return m_bCardKind == 2 ? 1 : 0; }
BYTE CKTUsbFileApp::IsDictCardFromSD() { return m_bCardFromSD; }
BYTE CKTUsbFileApp::GetBusyState() { return m_bIdle; }
int CKTUsbFileApp::GetCardUserDictCnt() { return m_nCardUserDictCnt; }
void CKTUsbFileApp::SetCardUserDictCnt(int count) { m_nCardUserDictCnt = count; }
int CKTUsbFileApp::DirectoryExists_App(const WCHAR*) { return 1; }
int CKTUsbFileApp::Unused19() { return 0; }

void CKTUsbFileApp::DisableCard() {
    m_bSDCardState = 2;
    m_bCardKind = 0;
}

int CKTUsbFileApp::GetUsbState() {
    const TDllExportTable* t = m_pExportTable;
    if (!m_bConnected || !t)
        return 1;
    return t->UsbWaitNotBusy() == 0 ? 1 : 0;
}

int CKTUsbFileApp::SDCardDetect() {
    CBusyScope busy(this);
    const int r = UnitUnavailable() ? -1 : m_pExportTable.load()->UsbSDCardDetect();
    m_bUDiskCard = m_bSDCardState = (r == 1) ? 1 : 0;
    m_bCardKind = 0;
    return r;
}

// ---------------------------------------------------------------------------
// Files by handle

int CKTUsbFileApp::OpenNarrow(const char* name, int flags) {
    if (!name || !name[0] || UnitUnavailable())
        return -1;
    const TDllExportTable* t = m_pExportTable;
    int r = -1;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        r = t->UsbOpen(name, flags);
        if (r >= 0) {
            SetPosition(false, r, 0);
            break;
        }
    }
    return r;
}

int CKTUsbFileApp::ed_rb_open(const char* name) {
    CBusyScope busy(this);
    return OpenNarrow(name, 0x8000);
}

int CKTUsbFileApp::ed_wb_open(const char* name) {
    CBusyScope busy(this);
    return OpenNarrow(name, 0x8101 | kOpenTruncate);
}

int CKTUsbFileApp::ed_open_NoEncrypt(const char* name, const char* mode) {
    CBusyScope busy(this);
    return OpenNarrow(name, OpenFlagsOfMode(mode));
}

int CKTUsbFileApp::ed_open_NoEncrypt(const WCHAR* name, const WCHAR* mode) {
    CBusyScope busy(this);
    if (!name || !name[0] || UnitUnavailable())
        return -1;
    const int flags = OpenFlagsOfMode(mode);
    if (flags & (kOpenCreate | kOpenTruncate)) {
        // UsbOpenW sends only the low byte of the flags, which loses the create
        // and truncate bits: such an open narrows the name as UsbOpenW does (the
        // low byte of each unit, at most 255 units) and sends the whole flag word
        // through UsbOpen.
        const std::size_t units = Length16(name, kMaxNarrowedUnits + 1);
        if (units > kMaxNarrowedUnits)
            return -1;
        std::string narrow;
        for (std::size_t i = 0; i < units && (name[i] & 0xFF) != 0; ++i)
            narrow.push_back(static_cast<char>(name[i] & 0xFF));
        return OpenNarrow(narrow.c_str(), flags);
    }
    const TDllExportTable* t = m_pExportTable;
    int r = -1;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        r = t->UsbOpenW(name, flags);
        if (r >= 0) {
            SetPosition(false, r, 0);
            break;
        }
    }
    return r;
}

int CKTUsbFileApp::MoveInSteps(int handle, BYTE* buffer, DWORD length, bool write, bool wide) {
    DWORD total = 0;
    while (total < length) {
        const DWORD step = std::min<DWORD>(kStepBytes, length - total);
        int r;
        if (wide)
            r = write ? UF_wfwrite(handle, buffer + total, step) : UF_wfread(handle, buffer + total, step);
        else
            r = write ? UF_write(handle, buffer + total, step) : UF_read(handle, buffer + total, step);
        total += static_cast<DWORD>(r);
        if (static_cast<DWORD>(r) < step)
            break;
    }
    return static_cast<int>(total);
}

int CKTUsbFileApp::ed_read(int handle, void* buffer, DWORD length) {
    CBusyScope busy(this);
    return MoveInSteps(handle, static_cast<BYTE*>(buffer), length, false, false);
}

int CKTUsbFileApp::ed_write(int handle, const void* data, DWORD length) {
    CBusyScope busy(this);
    return MoveInSteps(handle, static_cast<BYTE*>(const_cast<void*>(data)), length, true, false);
}

int CKTUsbFileApp::ed_seek(int handle, LONG offset, int origin) {
    CBusyScope busy(this);
    return UF_lseek(handle, offset, origin);
}

int CKTUsbFileApp::ed_close(int handle) {
    CBusyScope busy(this);
    ForgetPosition(false, handle);
    if (UnitUnavailable())
        return -1;
    return m_pExportTable.load()->UsbClose(handle);
}

int CKTUsbFileApp::ed_read_NoEncrypt(int handle, void* buffer, DWORD length) {
    return ed_read(handle, buffer, length);
}
int CKTUsbFileApp::ed_write_NoEncrypt(int handle, const void* data, DWORD length) {
    return ed_write(handle, data, length);
}
int CKTUsbFileApp::ed_seek_NoEncrypt(int handle, LONG offset, int origin) {
    return ed_seek(handle, offset, origin);
}
int CKTUsbFileApp::ed_close_NoEncrypt(int handle) { return ed_close(handle); }

// ---------------------------------------------------------------------------
// Sectors and blocks

int CKTUsbFileApp::ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) {
    CBusyScope busy(this);
    // The work area holds one 4096-byte page: more than 8 sectors never fit.
    if (!buffer || count == 0 || count > kMaxPageSectors)
        return -1;
    alignas(4096) BYTE work[kPageBytes] = {};
    const int r = UF_ReadPhySect(a, b, c, work, count, d);
    std::memcpy(buffer, work, kPageBytes);
    return r;
}

int CKTUsbFileApp::ReadPhySectRun(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) {
    CBusyScope busy(this);
    if (!buffer || count == 0 || count > kMaxRunSectors)
        return -1;
    return UF_ReadPhySect(a, b, c, buffer, count, d);
}

int CKTUsbFileApp::FileToSectors(const char* name, void* bitmap, DWORD n) {
    CBusyScope busy(this);
    return UF_filetosectors(name, bitmap, n);
}

int CKTUsbFileApp::SdReadBlk(DWORD block, void* buffer) {
    CBusyScope busy(this);
    if (!buffer)
        return -1;
    alignas(4096) BYTE work[kPageBytes] = {};
    const int r = UF_SdReadBlk(block, work);
    std::memcpy(buffer, work, kSectorBytes);
    return r;
}

// ---------------------------------------------------------------------------
// Files by wide name

int CKTUsbFileApp::OpenWide(const WCHAR* name, DWORD mode) {
    const TWideFileTable* w = m_pWideTable;
    if (!name || !name[0] || UnitUnavailable() || !w)
        return -1;
    BYTE record[136] = {};
    int r = -1;
    for (int i = 0; i < kTries; ++i) {
        plat::SafePoint();
        r = w->UsbWfOpenFile(name, record, mode);
        if (r >= 0) {
            SetPosition(true, r, 0);
            break;
        }
    }
    return r;
}

int CKTUsbFileApp::ed_rb_wfopen(const WCHAR* name) {
    CBusyScope busy(this);
    return OpenWide(name, usb::WF_MODE_READ);
}

int CKTUsbFileApp::ed_wb_wfopen(const WCHAR* name) {
    CBusyScope busy(this);
    return OpenWide(name, usb::WF_MODE_WRITE);
}

int CKTUsbFileApp::ed_wfopen(const WCHAR* name, const WCHAR* mode) {
    CBusyScope busy(this);
    if (!name || !name[0])
        return -1; // a bad argument, not a lost unit
    const int r = OpenWide(name, WideModeOf(mode));
    if (r < 0)
        Raise(SOFTEXCEPTION_OPEN);
    return r;
}

int CKTUsbFileApp::ed_wfclose(int handle) {
    CBusyScope busy(this);
    ForgetPosition(true, handle);
    const TWideFileTable* w = m_pWideTable;
    if (UnitUnavailable() || !w)
        return 0;
    return w->UsbWfCloseFile(handle);
}

int CKTUsbFileApp::ed_wfread(int handle, void* buffer, DWORD length) {
    CBusyScope busy(this);
    return MoveInSteps(handle, static_cast<BYTE*>(buffer), length, false, true);
}

int CKTUsbFileApp::ed_wfwrite(int handle, const void* data, DWORD length) {
    CBusyScope busy(this);
    return MoveInSteps(handle, static_cast<BYTE*>(const_cast<void*>(data)), length, true, true);
}

int CKTUsbFileApp::ed_wfseek(int handle, LONG offset, DWORD origin) {
    CBusyScope busy(this);
    return UF_wfseek(handle, offset, origin);
}

int CKTUsbFileApp::ed_wftell(int handle) {
    CBusyScope busy(this);
    return UF_wfseek(handle, 0, 1);
}

// ---------------------------------------------------------------------------
// Unit folder listings

bool CKTUsbFileApp::SkipFindEntry(const WIN32_FIND_DATAW& data) const {
    const DWORD attributes = data.dwFileAttributes;
    const bool dots = Equals16(data.cFileName, ".") || Equals16(data.cFileName, "..");
    if ((dots || (attributes & 0x08)) && (attributes & 0x3E) != 0x3E)
        return true;
    const std::size_t total = Length16(data.cFileName, 260) + Length16(m_szFindFolder, 270);
    return !(attributes & usb::FILE_ATTRIBUTE_DIRECTORY) && total >= 260;
}

int CKTUsbFileApp::ed_FindFirstFile(const WCHAR* pattern, WIN32_FIND_DATAW* data) {
    CBusyScope busy(this);
    if (!pattern || !data)
        return -1;
    const std::size_t n = Length16(pattern, kFindFolderUnits);
    std::memcpy(m_szFindFolder, pattern, n * sizeof(WCHAR));
    m_szFindFolder[n] = 0;
    if (n >= 3 && m_szFindFolder[n - 3] == u'*' && m_szFindFolder[n - 2] == u'.' &&
        m_szFindFolder[n - 1] == u'*')
        m_szFindFolder[n - 3] = 0;
    const TWideFileTable* w = m_pWideTable;
    if (UnitUnavailable() || !w)
        return -1;
    BYTE record[usb::kFindRecordBytes] = {};
    const int handle = w->UsbWfFindFirstFile(pattern, record);
    if (handle == -1)
        return -1;
    DecodeFindRecord(record, data);
    for (int skipped = 0; SkipFindEntry(*data); ++skipped) {
        if (skipped >= kMaxSkippedEntries || w->UsbWfFindNextFile(handle, record) == 0) {
            w->UsbWfFindClose(handle);
            return -1;
        }
        DecodeFindRecord(record, data);
    }
    return handle;
}

int CKTUsbFileApp::ed_FindNextFile(int findHandle, WIN32_FIND_DATAW* data) {
    CBusyScope busy(this);
    const TWideFileTable* w = m_pWideTable;
    if (!data || UnitUnavailable() || !w)
        return 0;
    BYTE record[usb::kFindRecordBytes] = {};
    for (int skipped = 0; skipped < kMaxSkippedEntries; ++skipped) {
        const int r = w->UsbWfFindNextFile(findHandle, record);
        if (r == 0)
            return 0;
        DecodeFindRecord(record, data);
        if (!SkipFindEntry(*data))
            return r;
    }
    return 0;
}

int CKTUsbFileApp::ed_FindClose(int findHandle) {
    CBusyScope busy(this);
    const TWideFileTable* w = m_pWideTable;
    if (UnitUnavailable() || !w)
        return 0;
    return w->UsbWfFindClose(findHandle);
}

int CKTUsbFileApp::ed_wfdelete(const WCHAR* name) {
    CBusyScope busy(this);
    const TWideFileTable* w = m_pWideTable;
    if (!name || !name[0] || UnitUnavailable() || !w)
        return 0;
    plat::SafePoint();
    return w->UsbWfDeleteFile(name) ? 1 : 0;
}

int CKTUsbFileApp::ed_wfmove(const WCHAR* from, const WCHAR* to) {
    CBusyScope busy(this);
    const TWideFileTable* w = m_pWideTable;
    if (!from || !from[0] || !to || !to[0] || UnitUnavailable() || !w)
        return 0;
    plat::SafePoint();
    return w->UsbWfMoveFile(from, to) ? 1 : 0;
}

void CKTUsbFileApp::ChangeToPrevDir(const WCHAR* path) {
    if (!path)
        return;
    WCHAR cut[kFindFolderUnits + 1];
    const std::size_t n = Length16(path, kFindFolderUnits);
    std::memcpy(cut, path, n * sizeof(WCHAR));
    cut[n] = 0;
    for (std::size_t i = n > 1 ? n - 1 : 0; i-- > 0;) {
        if (cut[i] == u'\\') {
            cut[i + 1] = 0;
            break;
        }
    }
    std::memcpy(m_szFindFolder, cut, sizeof cut);
}

// ---------------------------------------------------------------------------
// Card type

int CKTUsbFileApp::CheckCardType(const WCHAR* path) {
    CBusyScope busy(this);
    std::string folder;
    for (std::size_t i = 0; path && path[i] && i < 259; ++i)
        folder.push_back(static_cast<char>(path[i] & 0xFF));
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    int kind = 0;
    int handle = ed_rb_open((folder + "\\S3Bin\\S3Card.dll").c_str());
    if (handle >= 0) {
        BYTE head[20] = {};
        const int n = ed_read(handle, head, sizeof head);
        ed_close(handle);
        if (n < 17 || std::memcmp(head, kMarkerCardDll, 17) != 0)
            kind = 2;
    }
    if (kind == 0) {
        handle = ed_rb_open((folder + "\\Bin\\Card.dll").c_str());
        if (handle >= 0) {
            ed_close(handle);
            kind = 1;
        }
    }
    m_bCardKind = static_cast<BYTE>(kind);
    return kind;
}

// ---------------------------------------------------------------------------
// Loader update.
//
// The update path copied the transport library and a loader program from the
// program folder and started the copy. Nothing copied from the unit is ever
// placed as code or run here: CopyDllFile copies nothing, UpdatedVesion and
// CallKTLoader start nothing, and DeleteTempFile has nothing to delete since
// no temporary copies are made. CheckHWVersion never asks for an update, so
// the program never offers one. The package checks below read an update file
// when one is open (none is: nothing in the system opens it).

int CKTUsbFileApp::CopyDllFile(const WCHAR*, const WCHAR*) {
    std::fputs("VARDELIN: copying library files from the unit is disabled; nothing copied\n",
               stderr);
    return 0;
}

int CKTUsbFileApp::UpdatedVesion() {
    std::fputs("VARDELIN: loader updates from the unit are disabled\n", stderr);
    return 0;
}

int CKTUsbFileApp::CallKTLoader() { return 0; }
void CKTUsbFileApp::DeleteTempFile() {}
int CKTUsbFileApp::CheckHWVersion() { return 0; }

int CKTUsbFileApp::CheckProjectName() {
    if (m_nUpdateFile < 0)
        return 0;
    char head[4] = {};
    ed_wfseek(m_nUpdateFile, 0, 0);
    if (ed_wfread(m_nUpdateFile, head, 4) != 4)
        return 0;
    const char* product = m_pProject ? m_pProject->GetProductName() : "";
    return std::strlen(product) >= 4 && std::memcmp(head, product, 4) == 0 ? 1 : 0;
}

int CKTUsbFileApp::CheckPackageVersion() {
    if (m_nUpdateFile < 0)
        return 0;
    char tag[4] = {};
    ed_wfseek(m_nUpdateFile, 16, 0);
    return ed_wfread(m_nUpdateFile, tag, 4) == 4 && std::memcmp(tag, "V1.0", 4) == 0 ? 1 : 0;
}

int CKTUsbFileApp::CheckProgramVersion() {
    if (m_nUpdateFile < 0)
        return 0;
    BYTE number[4] = {};
    ed_wfseek(m_nUpdateFile, 20, 0);
    if (ed_wfread(m_nUpdateFile, number, 4) != 4)
        return 0;
    const DWORD ours = m_pProject ? m_pProject->GetProgramVersionNo() : 0;
    return usb::GetU32(number) != ours ? 1 : 0;
}

WORD CKTUsbFileApp::Crc16X25Update(WORD crc, const BYTE* data, DWORD length) {
    for (DWORD i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ 0x8408) : static_cast<WORD>(crc >> 1);
    }
    return crc;
}

int CKTUsbFileApp::CheckCRC() {
    if (m_nUpdateFile < 0)
        return 0;
    ed_wfseek(m_nUpdateFile, 0, 2);
    const int size = ed_wftell(m_nUpdateFile);
    ed_wfseek(m_nUpdateFile, 0, 0);
    WORD crc = 0xFFFF;
    static thread_local BYTE chunk[kStepBytes];
    for (int done = 0; done < size;) {
        const DWORD want = std::min<DWORD>(kStepBytes, static_cast<DWORD>(size - done));
        const int got = ed_wfread(m_nUpdateFile, chunk, want);
        if (got <= 0)
            return 0;
        crc = Crc16X25Update(crc, chunk, static_cast<DWORD>(got));
        done += got;
    }
    // A file that ends with its own CRC-16/X.25 (low byte first) leaves this residue.
    return crc == 0xF0B8 ? 1 : 0;
}
