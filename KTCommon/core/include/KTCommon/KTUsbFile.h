// CKTUsbFile / CKTUsbFileApp: the engine's access to files on the unit.
//
// CKTUsbFile is the exported interface (its virtual slots are in their fixed
// order; the base class answers -1 from the opens, 1 from GetBusyState, 0 from
// the other operations with a result). CKTUsbFileApp, its only
// implementation, loads the transport library "UsbTether.Dll" at every
// connect, claims and greets the unit, and turns every file, sector, block
// and folder operation into calls of the transport's DllExportTable and
// WideFileTable.
//
// Failed transport calls are retried (6 tries). Where the engine cannot go
// on, the wrappers raise the engine's soft exception through
// CKTProject::RaiseSoftException. A retried read or write first seeks its
// file back to the start of the step that failed, so a partly done transfer
// is never continued at the wrong place. While the engine's soft-exception
// state is set (the unit was lost), no file, sector, block or folder
// operation reaches the unit: raising operations raise again at once, the
// others give their failure value; this lasts until the next connect.
//
// Every unit operation passes plat::SafePoint() before it talks to the unit,
// so a held or ended search thread stops there.
#pragma once

#include "KTCommon/KTDllFile.h"
#include "platform/types.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>

struct TDllExportTable;
struct TWideFileTable;
class CKTProject;

/// File time: 100 ns intervals since 1601, as two 32-bit halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

/// One entry of a unit folder listing, in the layout of the Windows find record.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[260];
    WCHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAW) == 592);

class CKTUsbFile {
public:
    /// The process-wide unit file object (a CKTUsbFileApp), built on the first call.
    static CKTUsbFile* GetDefaultObject(CKTProject* project);

    CKTUsbFile() = default;
    CKTUsbFile(const CKTUsbFile&) = delete;
    CKTUsbFile& operator=(const CKTUsbFile&) = delete;

    virtual ~CKTUsbFile();                                                          // 0
    /// Frees the transport library.
    virtual void FreeObject();                                                      // 1
    /// Forgets the connection before a new one.
    virtual void ResetObject();                                                     // 2
    /// Opens a unit file for reading by 8-bit name; the handle, negative on failure.
    virtual int ed_rb_open(const char* name);                                       // 3
    /// Opens a unit file with the given flags; the handle, negative on failure.
    virtual int ed_wb_open(const char* name, int flags);                            // 4
    /// Reads up to length bytes; bytes read (raises 0xE0000002 when the unit fails).
    virtual int ed_read(int handle, void* buffer, DWORD length);                    // 5
    /// Writes length bytes; bytes written (raises 0xE0000002 when the unit fails).
    virtual int ed_write(int handle, const void* data, DWORD length);               // 6
    /// Moves the file position; the new position (raises 0xE0000004 when the unit fails).
    virtual int ed_seek(int handle, LONG offset, int origin);                       // 7
    /// Closes a file; the transport's result.
    virtual int ed_close(int handle);                                               // 8
    /// Opens by UTF-16 name and C mode text ("rb", "wb", ...; a mode that writes empties the
    /// file); the handle, negative on failure.
    virtual int ed_open_NoEncrypt(const WCHAR* name, const WCHAR* mode);            // 9
    /// Opens by 8-bit name and C mode text; the handle, negative on failure.
    virtual int ed_open_NoEncrypt(const char* name, const char* mode);              // 10
    /// As ed_read.
    virtual int ed_read_NoEncrypt(int handle, void* buffer, DWORD length);          // 11
    /// As ed_write.
    virtual int ed_write_NoEncrypt(int handle, const void* data, DWORD length);     // 12
    /// As ed_seek.
    virtual int ed_seek_NoEncrypt(int handle, LONG offset, int origin);             // 13
    /// As ed_close.
    virtual int ed_close_NoEncrypt(int handle);                                     // 14
    /// Reads up to 8 sectors (a 4096-byte page) and copies 4096 bytes to buffer
    /// (raises 0xE0000003 when the unit fails); the transport's result.
    virtual int ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d); // 15
    /// Bitmap of the sectors a file occupies (raises 0xE0000005 when the unit fails).
    virtual int FileToSectors(const char* name, void* bitmap, DWORD n);             // 16
    /// Reads one 512-byte SD block (raises 0xE0000007 when the unit fails).
    virtual int SdReadBlk(DWORD block, void* buffer);                               // 17
    /// Asks for an SD card; the transport's result (1 = present).
    virtual int SDCardDetect();                                                     // 18
    virtual int Unused19();                                                         // 19
    /// Ends a folder listing.
    virtual int ed_FindClose(int findHandle);                                       // 20
    /// Starts a folder listing; the find handle, -1 when nothing is listed.
    virtual int ed_FindFirstFile(const WCHAR* pattern, WIN32_FIND_DATAW* data);     // 21
    /// Next listed entry; non-zero when one was found, 0 at the end.
    virtual int ed_FindNextFile(int findHandle, WIN32_FIND_DATAW* data);            // 22
    /// Opens by UTF-16 name for reading (wide-file commands); the handle, -1 on failure.
    virtual int ed_rb_wfopen(const WCHAR* name);                                    // 23
    /// Opens by UTF-16 name for writing; the handle, -1 on failure.
    virtual int ed_wb_wfopen(const WCHAR* name);                                    // 24
    /// Opens by UTF-16 name and mode; the handle (raises 0xE0000001 when the unit fails).
    virtual int ed_wfopen(const WCHAR* name, const WCHAR* mode);                    // 25
    /// Closes a wide-file handle; the transport's result.
    virtual int ed_wfclose(int handle);                                             // 26
    /// Reads up to length bytes; bytes read (raises 0xE0000002 when the unit fails).
    virtual int ed_wfread(int handle, void* buffer, DWORD length);                  // 27
    /// Writes length bytes; bytes written (raises 0xE0000002 when the unit fails).
    virtual int ed_wfwrite(int handle, const void* data, DWORD length);             // 28
    /// Moves a wide-file position; the new position (raises 0xE0000004 when the unit fails).
    virtual int ed_wfseek(int handle, LONG offset, DWORD origin);                   // 29
    /// Current wide-file position (raises 0xE0000004 when the unit fails).
    virtual int ed_wftell(int handle);                                              // 30
    /// Loads the transport and claims a unit; 1 when connected, else 0.
    virtual int ConnectUSB();                                                       // 31
    /// One keep-alive ping; the unit's answer (1 = alive), 1 when skipped.
    virtual int KeepUSBConnection();                                                // 32
    /// Releases the unit and frees the transport; 1.
    virtual int DisConnectUSB();                                                    // 33
    /// 1 while connected.
    virtual BYTE GetConnectedState();                                               // 34
    virtual BYTE ExistSDCard();                                                     // 35
    virtual BYTE ExistUDiskCard();                                                  // 36
    virtual BYTE IsS2Card();                                                        // 37
    virtual BYTE IsS3Card();                                                        // 38
    virtual void DisableCard();                                                     // 39
    /// Starts the loader program; 1 when started (never: the update path is inert).
    virtual int CallKTLoader();                                                     // 40
    virtual int CheckProjectName();                                                 // 41
    virtual int CheckPackageVersion();                                              // 42
    virtual int CheckProgramVersion();                                              // 43
    virtual int CheckCRC();                                                         // 44
    /// 1 when the unit asks for a loader update (never: 0).
    virtual int CheckHWVersion();                                                   // 45
    /// Runs a loader update; 1 on success (never: the update path is inert).
    virtual int UpdatedVesion();                                                    // 46
    virtual void DeleteTempFile();                                                  // 47
    /// 1 when not connected or the transport is idle, 0 when it is busy or failed.
    virtual int GetUsbState();                                                      // 48
    /// Idle byte: 1 when no operation of this object is running.
    virtual BYTE GetBusyState();                                                    // 49
    /// Tells the listing that the scan went back to the parent of path.
    virtual void ChangeToPrevDir(const WCHAR* path);                                // 50
    /// Copies a unit file to the PC; 1 copied, 0/2/3 failures (copies nothing: see the class).
    virtual int CopyDllFile(const WCHAR* unitPath, const WCHAR* pcPath);            // 51
    virtual BYTE IsDictCardFromSD();                                                // 52
    virtual int GetCardUserDictCnt();                                               // 53
    virtual void SetCardUserDictCnt(int count);                                     // 54

    // Our own, after the documented slots: the two wide-file commands that let a
    // save replace a unit file without ever leaving a half-written copy as the only one.
    /// Deletes a unit file by UTF-16 name; 1 when deleted, 0 otherwise (this class: 0).
    virtual int ed_wfdelete(const WCHAR* name);                                     // 55
    /// Renames a unit file, never over an existing one; 1 when moved, 0 otherwise (this class: 0).
    virtual int ed_wfmove(const WCHAR* from, const WCHAR* to);                      // 56
    // Our own: a run of whole pages in one exchange, as far as the wire's data phase allows.
    /// Reads count sectors (1 to 300) from the 4096-byte page a/c/d of file b into
    /// buffer (count x 512 bytes); the bytes read, -1 on failure (this class: -1).
    virtual int ReadPhySectRun(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d); // 57
};

class CKTUsbFileApp : public CKTUsbFile {
public:
    /// The process-wide object, built on the first call with the project.
    static CKTUsbFileApp* GetDefaultObject(CKTProject* project);

    /// Made with the project (also the test fixtures make their own).
    explicit CKTUsbFileApp(CKTProject* project);
    ~CKTUsbFileApp() override;

    using CKTUsbFile::ed_wb_open;

    void FreeObject() override;
    void ResetObject() override;
    int ed_rb_open(const char* name) override;
    int ed_read(int handle, void* buffer, DWORD length) override;
    int ed_write(int handle, const void* data, DWORD length) override;
    int ed_seek(int handle, LONG offset, int origin) override;
    int ed_close(int handle) override;
    int ed_open_NoEncrypt(const WCHAR* name, const WCHAR* mode) override;
    int ed_open_NoEncrypt(const char* name, const char* mode) override;
    int ed_read_NoEncrypt(int handle, void* buffer, DWORD length) override;
    int ed_write_NoEncrypt(int handle, const void* data, DWORD length) override;
    int ed_seek_NoEncrypt(int handle, LONG offset, int origin) override;
    int ed_close_NoEncrypt(int handle) override;
    int ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) override;
    int ReadPhySectRun(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d) override;
    int FileToSectors(const char* name, void* bitmap, DWORD n) override;
    int SdReadBlk(DWORD block, void* buffer) override;
    int SDCardDetect() override;
    int Unused19() override;
    int ed_FindClose(int findHandle) override;
    int ed_FindFirstFile(const WCHAR* pattern, WIN32_FIND_DATAW* data) override;
    int ed_FindNextFile(int findHandle, WIN32_FIND_DATAW* data) override;
    int ed_rb_wfopen(const WCHAR* name) override;
    int ed_wb_wfopen(const WCHAR* name) override;
    int ed_wfopen(const WCHAR* name, const WCHAR* mode) override;
    int ed_wfclose(int handle) override;
    int ed_wfread(int handle, void* buffer, DWORD length) override;
    int ed_wfwrite(int handle, const void* data, DWORD length) override;
    int ed_wfseek(int handle, LONG offset, DWORD origin) override;
    int ed_wftell(int handle) override;
    int ConnectUSB() override;
    int KeepUSBConnection() override;
    int DisConnectUSB() override;
    BYTE GetConnectedState() override;
    BYTE ExistSDCard() override;
    BYTE ExistUDiskCard() override;
    BYTE IsS2Card() override;
    BYTE IsS3Card() override;
    void DisableCard() override;
    int CallKTLoader() override;
    int CheckProjectName() override;
    int CheckPackageVersion() override;
    int CheckProgramVersion() override;
    int CheckCRC() override;
    int CheckHWVersion() override;
    int UpdatedVesion() override;
    void DeleteTempFile() override;
    int GetUsbState() override;
    BYTE GetBusyState() override;
    void ChangeToPrevDir(const WCHAR* path) override;
    int CopyDllFile(const WCHAR* unitPath, const WCHAR* pcPath) override;
    BYTE IsDictCardFromSD() override;
    int GetCardUserDictCnt() override;
    void SetCardUserDictCnt(int count) override;
    int ed_wfdelete(const WCHAR* name) override;
    int ed_wfmove(const WCHAR* from, const WCHAR* to) override;

    /// Opens a unit file for writing by 8-bit name, created or emptied; the handle, negative on
    /// failure.
    virtual int ed_wb_open(const char* name);                                       // 58
    /// Whether a unit folder exists: always 1.
    virtual int DirectoryExists_App(const WCHAR* path);                             // 59
    /// Card kind found below a unit folder: 2 S3 card, 1 S2 card, 0 neither.
    virtual int CheckCardType(const WCHAR* path);                                   // 60

    /// The loader of the transport library, null while none is held.
    const CKTDllFile* GetDllFile() const { return m_pDllFile; }
    /// Folder of the current unit folder listing (what the long-name rule measures).
    const WCHAR* GetFindFolder() const { return m_szFindFolder; }

    /// CRC-16/X.25 register update (reflected polynomial 0x8408, no final inversion).
    static WORD Crc16X25Update(WORD crc, const BYTE* data, DWORD length);

    /// Tries of every retried transport call.
    static constexpr int kTries = 6;
    /// Bytes moved per transport call by the reads and writes.
    static constexpr DWORD kStepBytes = 16384;

private:
    class CBusyScope;

    // Retried transport calls; the raising ones do not return when the unit fails.
    int UF_read(int handle, void* buffer, DWORD length);
    int UF_write(int handle, const void* data, DWORD length);
    int UF_lseek(int handle, LONG offset, int origin);
    int UF_ReadPhySect(BYTE a, WORD b, BYTE c, void* buffer, DWORD count, BYTE d);
    int UF_filetosectors(const char* name, void* bitmap, DWORD n);
    int UF_SdReadBlk(DWORD block, void* buffer);
    int UF_wfread(int handle, void* buffer, DWORD length);
    int UF_wfwrite(int handle, const void* data, DWORD length);
    int UF_wfseek(int handle, LONG offset, DWORD origin);
    int UF_GetUnitVersion(char* buffer, DWORD length);
    int UF_ConnectUnit();

    /// Raises a soft exception through the project; does not return.
    [[noreturn]] void Raise(DWORD code);
    /// True when the unit was lost (soft-exception state set) or no transport is loaded.
    bool UnitUnavailable() const;
    /// Reads or writes in 16 KiB steps; wide selects the wide-file commands.
    int MoveInSteps(int handle, BYTE* buffer, DWORD length, bool write, bool wide);
    /// Opens by 8-bit name with 6 tries; the last result.
    int OpenNarrow(const char* name, int flags);
    /// Opens by wide name and mode with 6 tries; the last result.
    int OpenWide(const WCHAR* name, DWORD mode);
    /// Whether a listed entry is skipped (dots, volume labels, too long a name).
    bool SkipFindEntry(const WIN32_FIND_DATAW& data) const;
    /// Known file position of a handle (-1 when unknown).
    long long KnownPosition(bool wide, int handle);
    void SetPosition(bool wide, int handle, long long position);
    void ForgetPosition(bool wide, int handle);
    /// Runs move() up to six times until it moves something (a count > 0); before
    /// every retry seekTo(start) puts the file back where the transfer began.
    /// Raises `failCode` when every try was fruitless.
    int RetryTransfer(bool wide, int handle, DWORD length, DWORD failCode,
                      const std::function<int(LONG)>& seekTo, const std::function<int()>& move);

    // Documented members, in order.
    CKTProject* m_pProject;
    BYTE m_bUDiskCard;
    BYTE m_bSDCardState;
    BYTE m_bCardKind;
    BYTE m_bCardFromSD;
    std::atomic<BYTE> m_bIdle;
    CKTDllFile* m_pDllFile;
    std::atomic<const TDllExportTable*> m_pExportTable;
    std::atomic<BYTE> m_bConnected;
    std::atomic<const TWideFileTable*> m_pWideTable;
    int m_nCardUserDictCnt;
    int m_nUpdateFile;
    [[maybe_unused]] WCHAR m_szProgramFolder[260]; // kept for the layout; never read
    WCHAR m_szFindFolder[270];

    // Our own: the lock that keeps the keep-alive out of the library while it
    // is loaded or freed, the count of operations in progress behind the idle
    // byte (operations of several threads may overlap), and the known file
    // positions that let a retried transfer seek back to its step's start.
    std::mutex m_libraryLock;
    std::atomic<int> m_nBusyDepth;
    std::mutex m_positionLock;
    std::unordered_map<int, long long> m_narrowPositions;
    std::unordered_map<int, long long> m_widePositions;
};
